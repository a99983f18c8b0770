// The frame document: exact round trip, the stored form of a generated word, and damaged
// or hostile documents refused with the live frame unchanged.

#include "framework/core/base/text.h"
#include "framework/io/archive.h"
#include "modules/tester/model/program_check.h"
#include "modules/tester/model/program_nodes.h"
#include "tests/modules/tester/program_fixture.h"
#include "tests/support/test_main.h"

#include <QBuffer>

using namespace Tester;

namespace {

// Taking the base type lets the tests write a single word as well as a whole frame. A new archive
// is used per call, so two results can be compared byte for byte.
QByteArray documentOf(BaseType& object)
{
    mko::io::DOMArchive archive;
    archive.write(object);
    return archive.to_bytes();
}

// Reads `bytes` as a frame into `live`; the error text, empty on success.
std::string readInto(const QByteArray& bytes, SFrame& live)
{
    // QBuffer needs a non-const array and keeps a pointer to it, so the copy has to live as long
    // as the buffer.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    mko::io::DOMArchive archive;
    // A failed load must return some text, because callers take an empty string as success.
    if (archive.load_device(buffer) != 0)
        return "not loaded";
    return readFrame(archive, live);
}

// A frame that uses every class, every enumeration value and both values of every bool.
SFrame everything()
{
    SFrame frame;
    frame.TYPE = "XYZ";
    frame.name_frame = cp1251("всё сразу");
    // One pass per fault kind from 0 to SKIP; the smaller enumerations are cycled with a
    // remainder. A kind added after SKIP would not be covered until this bound is moved.
    for (int i = 0; i <= int(SKIP); ++i) {
        BlockGenerate block;
        block.channel = static_cast<Channel>(i % 2);
        block.overload = i % 2 == 1;
        WordGSW word;
        word.sync = static_cast<Synchro>(i % 2);
        word.value = static_cast<uint16_t>(0xF00D + i);
        word.error = i % 2 == 0;
        word.format_error = i % 3 == 0;
        word.error_def.detail = static_cast<ErrorDetail>(i);
        // Starts at -3, so negative numbers are stored too.
        word.error_def.x = i - 3;
        // Multiples of 1.25 need at most two decimals, so the six decimals of the stored form lose
        // nothing and the value reads back exactly.
        word.error_def.y = i * 1.25;
        word.error_def.high = i % 2 == 1;
        word.gap = 1000u * static_cast<unsigned>(i) + 7u;
        block.appendChild(&word);
        BlockMonitor monitored;
        monitored.channel = static_cast<Channel>(i % 3);
        monitored.check_type = static_cast<WordSeqCheckType>(i % 4);
        monitored.time_out = static_cast<uint32_t>(i) * 3u;
        monitored.infinity = i % 2 == 0;
        WordMon expected;
        expected.sync = static_cast<Synchro>((i + 1) % 2);
        expected.value = static_cast<uint16_t>(i);
        expected.mask = static_cast<uint16_t>(0xFF00 | i);
        monitored.appendChild(&expected);
        MessageUsual message;
        message.format = static_cast<MessageFormats>(i % 4);
        message.broadcast = i % 2 == 1;
        message.role = 0x40 | (i % 2 ? 0x20 : 0x10);
        // Blocks are filled before they go into the message, and the message before it goes into
        // the frame, since appending copies; a later change to the local object would not reach
        // the frame.
        message.appendChild(&block);
        message.appendChild(&monitored);
        frame.appendChild(&message);
        MessageTerminal terminal;
        terminal.code = static_cast<CodeTermMess>(i % 3);
        // Above 2147483647 on purpose, so the time is stored as a negative number: 4000000000 -
        // 4294967296 = -294967296.
        terminal.time = 4000000000u + static_cast<unsigned>(i);
        frame.appendChild(&terminal);
    }
    MessageFree marked;
    const BlockGenerate block = fixture::generatedBlock(2);
    marked.appendChild(&block);
    frame.appendChild(&marked);
    MessageFree unmarked;
    unmarked.metka = false;
    // Goes straight into the list instead of through appendChild, whose copy would lose the
    // cleared metka. It must stay the last element, because the round trip test looks for it
    // there.
    frame.Subelements.push_back(new MessageFree(unmarked));
    static_cast<MessageFree*>(frame.Subelements.back())->metka = false; // copies do not carry it
    // The element pushed directly has not been linked to the frame by that push, so the parent
    // links are set for the whole tree at the end.
    frame.setParents();
    return frame;
}

} // namespace

// Writes programs to their document form, reads them back and compares. Most tests start from
// everything() or a small fixture frame, turn it into bytes with documentOf, sometimes edit those
// bytes, and pass them to readInto. An empty string from readInto means the frame was read;
// otherwise it is the error text, and the target frame must be as it was before.
class ProgramFileTest : public QObject {
    Q_OBJECT

private slots:
    // Writing, reading and writing again must give the same bytes, and the trees must also compare
    // equal. The byte comparison covers whatever is stored, even a field that == might not look
    // at.
    void roundTripIsByteIdentical()
    {
        SFrame original = everything();
        const QByteArray written = documentOf(original);
        SFrame read;
        QCOMPARE(readInto(written, read), std::string());
        QCOMPARE(documentOf(read), written);
        QVERIFY(read == original);
        QCOMPARE(read.TYPE, std::string("XYZ"));
        QVERIFY(!static_cast<MessageFree*>(read.child(read.childCount() - 1))->metka);
        // the parent links of the read tree are set
        BaseType* word = read.child(0)->child(1)->child(0);
        // Three steps up from a monitored word: its block, the message, the frame.
        QCOMPARE(word->parent->parent->parent, static_cast<BaseType*>(&read));
    }

    // Fixes the exact text, including element order and indentation. The value is four upper-case
    // hex digits, so 0xAB becomes 00AB; enumerators are written by name, bools as YES or NO, and
    // 2.5 as 2.500000. The tag carries the class name, while object_type holds a different name
    // for the same word.
    void generatedWordStoredForm()
    {
        WordGSW word;
        word.sync = Com_StatWord;
        word.value = 0xAB;
        word.error = true;
        word.error_def.detail = SIGN_LEFT;
        word.error_def.x = 5;
        word.error_def.y = 2.5;
        word.gap = 12;
        const QByteArray expected = "<WordGSW>\n"
                                    "  <object_type>WordGenerator</object_type>\n"
                                    "  <sync>Com_StatWord</sync>\n"
                                    "  <value>00AB</value>\n"
                                    "  <error>YES</error>\n"
                                    "  <format_error>NO</format_error>\n"
                                    "  <error_def>\n"
                                    "    <ErrorDescription>\n"
                                    "      <detail>SIGN_LEFT</detail>\n"
                                    "      <x>5</x>\n"
                                    "      <y>2.500000</y>\n"
                                    "      <high>NO</high>\n"
                                    "    </ErrorDescription>\n"
                                    "  </error_def>\n"
                                    "  <gap>12</gap>\n"
                                    "</WordGSW>\n";
        QCOMPARE(documentOf(word), expected);
    }

    void emptyPartsAreLeftOut()
    {
        SFrame empty;
        QVERIFY(!documentOf(empty).contains("Subelements"));
        QVERIFY(documentOf(empty).startsWith("<FRAME TYPE=\"TST\">"));
        // `high` alone does not make a fault worth storing: with the other fields at their
        // defaults the whole error_def is dropped, and this flag with it.
        WordGSW onlyHigh;
        onlyHigh.error_def.high = true;
        QVERIFY(!documentOf(onlyHigh).contains("error_def"));
        // hiding is per object: a word with a fault written after one without still shows it
        SFrame frame;
        BlockGenerate block = fixture::generatedBlock(1);
        WordGSW faulty;
        faulty.error_def.detail = SKIP;
        block.appendChild(&faulty);
        const MessageUsual message = fixture::message(block);
        frame.appendChild(&message);
        QCOMPARE(documentOf(frame).count("<error_def>"), 1);
        // One list each for the frame, the message and the block; the words have none.
        QCOMPARE(documentOf(frame).count("<Subelements>"), 3);
    }

    // Each row is a text replacement on a valid document. A pattern such as `WordGSW>` has no
    // opening bracket, so it matches both the start and the end tag and the XML stays well formed;
    // `<sequence>` matches the start tag only, which puts a NULL item at the head of the list.
    void badDocumentsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<QString>("error");
        QTest::newRow("abstract word") << QByteArray("WordGSW>") << QByteArray("SWord>") << "Action not supported";
        QTest::newRow("base tag") << QByteArray("WordMon>") << QByteArray("BaseType>")
                                  << "Can not find a class for a tagname BaseType";
        QTest::newRow("NULL items") << QByteArray("<sequence>")
                                    << QByteArray("<sequence><ptr>NULL</ptr>")
                                      << "Пустой элемент в программе теста";
        QTest::newRow("stored type contradicts class")
            << QByteArray("<object_type>WordMonitor<") << QByteArray("<object_type>WordGenerator<")
            << "Тип элемента программы не совпадает с его классом";
        QTest::newRow("monitored word in generated block")
            << QByteArray("WordGSW>") << QByteArray("WordMon>") << "mixed";
        QTest::newRow("word straight under message")
            << QByteArray("BlockMonitor>") << QByteArray("WordMon>") << "mixed";
        QTest::newRow("frame inside a frame") << QByteArray("MessageTerminal>") << QByteArray("FRAME>") << "mixed";
    }
    void badDocumentsAreRefused()
    {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(QString, error);
        SFrame source = everything();
        QByteArray document = documentOf(source);
        // If the pattern were absent, the replacement would change nothing and the row would be
        // testing a valid document.
        QVERIFY2(document.contains(from), from.constData());
        if (error == "mixed") // a whole element renamed (both tags), its content unchanged
            error = "Неверная вложенность элементов программы теста";
        document.replace(from, to);

        // The target already has content and a name of its own, so a read that fails halfway,
        // after replacing or clearing part of it, would differ from the bytes taken before.
        SFrame live = everything();
        live.name_frame = cp1251("живой");
        const QByteArray before = documentOf(live);
        const std::string result = readInto(document, live);
        QVERIFY2(!result.empty(), document.left(300).constData());
        QCOMPARE(to_qstring(result), error);
        QCOMPARE(documentOf(live), before);
    }

    // Times are written in the signed form of their 32 bits; files written earlier in the
    // unsigned form read to the same times. A number beyond both forms, or a text that is no
    // number, is refused with the element named (expected -1), never clamped or read as 0.
    void timesAreWrittenSignedAndReadInBothForms_data()
    {
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QByteArray>("text");
        // 64 bits wide, so that 4294967295 and the marker -1 stay different values; in 32 bits
        // they would be the same pattern.
        QTest::addColumn<qlonglong>("expected");
        QTest::addColumn<QByteArray>("written");
        // The same rows run for all three time fields. A negative text stands for itself plus
        // 4294967296, so -1294967296 and 3000000000 are the same time, and both are written back
        // as -1294967296.
        for (const QByteArray& field : {QByteArray("gap"), QByteArray("time_out"), QByteArray("time")}) {
            QTest::addRow("%s -1", field.constData()) << field << QByteArray("-1") << 4294967295LL << QByteArray("-1");
            QTest::addRow("%s -2147483648", field.constData())
                << field << QByteArray("-2147483648") << 2147483648LL << QByteArray("-2147483648");
            QTest::addRow("%s -1294967296", field.constData())
                << field << QByteArray("-1294967296") << 3000000000LL << QByteArray("-1294967296");
            QTest::addRow("%s unsigned 3000000000", field.constData())
                << field << QByteArray("3000000000") << 3000000000LL << QByteArray("-1294967296");
            QTest::addRow("%s unsigned largest", field.constData())
                << field << QByteArray("4294967295") << 4294967295LL << QByteArray("-1");
            QTest::addRow("%s 2147483647", field.constData())
                << field << QByteArray("2147483647") << 2147483647LL << QByteArray("2147483647");
            QTest::addRow("%s beyond 32 bits", field.constData())
                << field << QByteArray("99999999999") << -1LL << QByteArray();
            QTest::addRow("%s one beyond the unsigned form", field.constData())
                << field << QByteArray("4294967296") << -1LL << QByteArray();
            QTest::addRow("%s below the signed form", field.constData())
                << field << QByteArray("-99999999999") << -1LL << QByteArray();
            QTest::addRow("%s not a number", field.constData()) << field << QByteArray("soon") << -1LL << QByteArray();
            // Empty text is the exception among texts that are no number: it is accepted as 0 and
            // written back as 0.
            QTest::addRow("%s empty", field.constData()) << field << QByteArray("") << 0LL << QByteArray("0");
        }
    }
    // Puts the row's text into one field of a valid document, then either expects a refusal that
    // names the field, or checks the value read, the form written back and a second reading.
    void timesAreWrittenSignedAndReadInBothForms()
    {
        QFETCH(QByteArray, field);
        QFETCH(QByteArray, text);
        QFETCH(qlonglong, expected);
        QFETCH(QByteArray, written);
        SFrame frame;
        // 77 marks the three places to edit. With a single generated word there is one gap
        // element, which the count of 1 below relies on.
        const MessageUsual message = fixture::message(fixture::generatedBlock(1, A, 77), fixture::monitoredBlock(1));
        MessageTerminal pause;
        pause.time = 77;
        frame.appendChild(&message);
        frame.appendChild(&pause);
        // Set on the frame's own copy, since the message has already been appended.
        static_cast<BlockMonitor*>(frame.child(0)->child(1))->time_out = 77;
        QByteArray document = documentOf(frame);
        // The brackets are part of the pattern, so `<time>77` cannot match inside `<time_out>77`.
        const QByteArray stored = "<" + field + ">77</" + field + ">";
        QCOMPARE(document.count(stored), 1);
        document.replace(stored, "<" + field + ">" + text + "</" + field + ">");

        SFrame read;
        // For a refused row only the error text matters; the `written` column is empty and is not
        // used.
        if (expected < 0) {
            const std::string refusal = readInto(document, read);
            QVERIFY2(refusal.find(cp1251(" элемента ") + field.constData() + ": ") != std::string::npos,
                     refusal.c_str());
            return;
        }
        QCOMPARE(readInto(document, read), std::string());
        // The casts rely on the shape built above: message 0 holds the generated block and then
        // the monitored one, and element 1 is the pause. The order of this array must match the
        // indexes chosen for `which`.
        const uint32_t times[] = {static_cast<WordGSW*>(read.child(0)->child(0)->child(0))->gap,
                                  static_cast<BlockMonitor*>(read.child(0)->child(1))->time_out,
                                  static_cast<MessageTerminal*>(read.child(1))->time};
        const int which = field == "gap" ? 0 : field == "time_out" ? 1 : 2;
        QCOMPARE(qlonglong(times[which]), expected);
        // and it is written back in the signed form, which reads to the same time again
        const QByteArray again = documentOf(read);
        // The closing `</` makes the whole number match, so an expected -1 is not satisfied by
        // -1294967296.
        QVERIFY2(again.contains("<" + field + ">" + written + "</"), again.constData());
        SFrame reread;
        QCOMPARE(readInto(again, reread), std::string());
        QVERIFY(reread == read);
    }
};

TAVRIN_TEST_MAIN(ProgramFileTest)
#include "tst_program_file.moc"
