// The result document (".tstres") and the tester configuration: their stored form, how the
// schema reads odd documents, and damaged documents refused with the live results unchanged.

#include "framework/core/base/text.h"
#include "framework/io/archive.h"
#include "framework/io/project/config_file.h"
#include "modules/tester/model/result_records.h"
#include "modules/tester/model/results_check.h"
#include "modules/tester/model/tst_config.h"
#include "tests/modules/tester/results_fixture.h"
#include "tests/support/files.h"
#include "tests/support/test_main.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <memory>
#include <stdexcept>

using namespace Tester;

namespace {

// Gives the stored form of an object as bytes. Many tests compare two such forms to show that
// objects match or that a failed read changed nothing. Links from results into the frame are not
// part of this form and need their own checks.
QByteArray documentOf(mko::io::ISerializable& object)
{
    mko::io::DOMArchive archive;
    archive.write(object);
    return archive.to_bytes();
}

// Parses the bytes into the archive without filling an object yet. load_device() reports success
// as 0, which becomes true here.
bool load(mko::io::DOMArchive& archive, const QByteArray& bytes)
{
    // QBuffer wants a pointer to a non-const array, so it gets a local copy.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    return archive.load_device(buffer) == 0;
}

// The schema alone: reads `bytes` straight into `object`.
void rawRead(const QByteArray& bytes, mko::io::ISerializable& object)
{
    mko::io::DOMArchive archive;
    // On failure QVERIFY returns from the function it stands in, which must therefore return void.
    // Exceptions from read() are not caught here, so the calling test can expect them.
    QVERIFY(load(archive, bytes));
    archive.read(object);
}

// The result file reader: the error text, empty on success.
std::string readInto(const QByteArray& bytes, ResSer& live)
{
    mko::io::DOMArchive archive;
    // Input that does not parse gets a text of its own, so it cannot be mistaken for success,
    // which is the empty string.
    if (!load(archive, bytes))
        return "not loaded";
    return readResults(archive, live);
}

// A document of one captured word whose "word" or "id" element holds `text`.
MT_RECORDS recordReadFrom(const QByteArray& field, const QByteArray& text)
{
    MT_RECORDS record;
    // Both fields hold 7, and the element name in the search pattern decides which of them is
    // replaced. With field "id" and text "70000", <id>7</id> becomes <id>70000</id> while word
    // stays 7.
    record.word = 7;
    record.id = 7;
    QByteArray document = documentOf(record);
    document.replace("<" + field + ">7</" + field + ">", "<" + field + ">" + text + "</" + field + ">");
    MT_RECORDS read;
    rawRead(document, read);
    return read;
}

} // namespace

// The tests work at two depths. rawRead() runs the schema alone and lets its exceptions through,
// while readInto() goes through readResults(), which adds checks on the finished document and
// reports an error as text. Most documents are made by writing a fixture object and then editing
// the bytes, so the edits depend on the writer's exact tags and sometimes on its layout.
class ResultFileTest : public QObject {
    Q_OBJECT

private slots:
    // Tags and field order of every class; none has replacements, so any tag resolves to itself.
    void metaobjects_data()
    {
        QTest::addColumn<void*>("metaobject");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QStringList>("fields");
        // The typed null pointer only selects the overload of instance() and is never
        // dereferenced. The result travels through the table as void* and is cast back in
        // metaobjects().
        const auto meta = [](auto* null) { return static_cast<void*>(instance(null)); };
        QTest::newRow("ATF_BaseType") << meta(static_cast<const ATF_BaseType*>(nullptr)) << "ATF_BaseType"
                                      << QStringList{"type"};
        QTest::newRow("MT_RECORDS") << meta(static_cast<const MT_RECORDS*>(nullptr)) << "MT_RECORDS"
                                    << QStringList{"type", "word", "id"};
        QTest::newRow("ATF_infoBlk") << meta(static_cast<const ATF_infoBlk*>(nullptr)) << "ATF_infoBlk"
                                     << QStringList{"type", "address_mon", "address_gsw", "records"};
        QTest::newRow("ATF_infoMess") << meta(static_cast<const ATF_infoMess*>(nullptr)) << "ATF_infoMess"
                                      << QStringList{"type", "blocks"};
        QTest::newRow("AddingToFrame") << meta(static_cast<const AddingToFrame*>(nullptr)) << "AddingToFrame"
                                       << QStringList{"type", "infoMess"};
        // The two outer documents have no "type" field, so the shared-descriptor check below skips
        // them.
        QTest::newRow("ResSer") << meta(static_cast<const ResSer*>(nullptr)) << "ResSer" << QStringList{"atf", "fm"};
        QTest::newRow("TstConfig") << meta(static_cast<const TstConfig*>(nullptr)) << "TstConfig"
                                   << QStringList{"frame", "results"};
    }
    void metaobjects()
    {
        QFETCH(void*, metaobject);
        QFETCH(QString, tag);
        QFETCH(QStringList, fields);
        auto* meta = static_cast<mko::io::IMetaobject*>(metaobject);
        QCOMPARE(QString::fromLatin1(meta->tag().c_str()), tag);
        QStringList names;
        for (auto field = meta->fields_begin(); field != meta->fields_end(); ++field)
            names << QString::fromLatin1((*field)->name().c_str());
        // The order counts as well as the names, because a list comparison fails on a swap, and
        // the stored documents show fields in this order.
        QCOMPARE(names, fields);
        QVERIFY(!meta->has_replacements());
        QCOMPARE(meta->resolve("SomethingElse", true), meta);
        // create() hands over a new object, which the unique_ptr deletes at the end of the row. It
        // must report the metaobject that made it.
        std::unique_ptr<mko::io::ISerializable> created(meta->create());
        QCOMPARE(created->metaobject(), meta);
        // the one "type" descriptor is shared by every record class
        if (fields.first() == "type")
            QCOMPARE(*meta->fields_begin(), *instance(static_cast<const ATF_BaseType*>(nullptr))->fields_begin());
    }

    void newResultsDocument()
    {
        ResSer results;
        // An empty list is still written, as an empty sequence inside its element, while a frame
        // without messages gets no element for its children.
        const QByteArray expected = "<ResSer>\n"
                                    "  <atf>\n"
                                    "    <AddingToFrame>\n"
                                    "      <type>AFrame</type>\n"
                                    "      <infoMess>\n"
                                    "        <sequence/>\n"
                                    "      </infoMess>\n"
                                    "    </AddingToFrame>\n"
                                    "  </atf>\n"
                                    "  <fm>\n"
                                    "    <FRAME TYPE=\"TST\">\n"
                                    "      <object_type>Frame</object_type>\n"
                                    "      <name_frame>default frame</name_frame>\n"
                                    "    </FRAME>\n"
                                    "  </fm>\n"
                                    "</ResSer>\n";
        QCOMPARE(documentOf(results), expected);
        ResSer read;
        // Two entries are put in first, so the list can end up empty only if reading the empty
        // sequence clears it.
        read.atf.infoMess.resize(2);
        QCOMPARE(readInto(expected, read), std::string());
        QVERIFY(read.atf.infoMess.empty());
    }

    // The committed file is what the program writes for these results, byte for byte.
    void goldenResultFile()
    {
        ResSer results = fixture::oneMessageResults();
        const QByteArray written = documentOf(results);
        const QByteArray golden = fixture::file_bytes(QStringLiteral(TAVRIN_TESTER_GOLDEN_DIR "/one_message.tstres"));
        // On a mismatch the actual bytes are saved before QCOMPARE ends the test, so the two files
        // can be compared side by side.
        if (written != golden)
            fixture::write_file(QStringLiteral("one_message.tstres.written"), written);
        QCOMPARE(written, golden);
    }

    // Read back: the same document, every frame link null until bindToFrame, then record k
    // is template word k.
    void readThenBind()
    {
        ResSer original = fixture::oneMessageResults();
        const QByteArray written = documentOf(original);
        ResSer read = fixture::oneMessageResults(); // bound links that must not survive the read
        // Three entries stand against one in the document. The size check below then shows that
        // reading replaces the list and does not merge into it.
        read.atf.infoMess.resize(3);
        QCOMPARE(readInto(written, read), std::string());
        QCOMPARE(documentOf(read), written);
        QCOMPARE(read.atf.infoMess.size(), size_t(1));
        // The message's second block is the monitored one. The reference is used again after
        // bindToFrame(), so it relies on binding to leave the vectors in place.
        const ATF_infoBlk& monitored = read.atf.infoMess[0].blocks[1];
        QVERIFY(!read.atf.infoMess[0].message);
        QVERIFY(!monitored.block);
        QVERIFY(!monitored.records[0].frameElement());
        // Parent links inside the results are restored by the read itself; only links into the
        // frame wait for bindToFrame().
        QCOMPARE(monitored.records[1].parent, static_cast<const ATF_BaseType*>(&monitored));
        QCOMPARE(monitored.records[0].word, uint16_t(0xFFFF));
        QCOMPARE(monitored.records[0].id, uint16_t(0x10));

        read.bindToFrame();
        // Records are matched to words by position: record 0 goes to the first word of the
        // monitored block and record 1 to the second.
        for (int k = 0; k < 2; ++k)
            QCOMPARE(monitored.records[size_t(k)].frameElement(), read.fm.child(0)->child(1)->child(k));
        // Neither reading nor binding leaves the results waiting.
        QVERIFY(!read.atf.waiting);
    }

    void numberTexts_data()
    {
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("expected");
        // Both 16-bit fields get the same four rows. 65535 is the largest value that fits.
        // Wrapping would have turned -1 into 65535 and 70000 into 4464.
        for (const QByteArray& field : {QByteArray("word"), QByteArray("id")}) {
            QTest::addRow("%s 65535", field.constData()) << field << QByteArray("65535") << 0xFFFF;
            // A number the 16-bit field cannot hold is refused, never wrapped to its low bits.
            QTest::addRow("%s -1", field.constData()) << field << QByteArray("-1") << -1;
            QTest::addRow("%s 70000", field.constData()) << field << QByteArray("70000") << -1;
            QTest::addRow("%s not a number", field.constData()) << field << QByteArray("x12") << -1;
        }
    }
    void numberTexts()
    {
        QFETCH(QByteArray, field);
        QFETCH(QByteArray, text);
        QFETCH(int, expected); // -1: refused
        if (expected < 0) {
            // The exception must come from reading the edited document, since writing the original
            // record with 7 in it is valid.
            QVERIFY_EXCEPTION_THROWN(recordReadFrom(field, text), mko::io::bad_value);
            return;
        }
        const MT_RECORDS read = recordReadFrom(field, text);
        QCOMPARE(int(field == "word" ? read.word : read.id), expected);
    }

    void recordWrittenAsDecimal()
    {
        // The constructor takes the word first and the id second, so 0xFFFF is stored as 65535 and
        // 0x10 as 16.
        MT_RECORDS record(0xFFFF, 0x10);
        const QByteArray document = documentOf(record);
        QVERIFY(document.contains("<word>65535</word>"));
        QVERIFY(document.contains("<id>16</id>"));
        QVERIFY(!document.contains("id=")); // no object-id attribute
        QVERIFY(document.startsWith("<MT_RECORDS>\n  <type>ARecord</type>\n  <word>"));
    }

    // The schema reads any kind text; names exactly, other text as a number, else AUndef.
    void kindTexts_data()
    {
        // An expected value of -1 means the text is refused; writtenBack is then left empty and
        // not looked at.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QByteArray>("writtenBack");
        // The schema accepts any known kind here, even one that does not suit a captured word.
        // Matching the kind to the class is left to readResults().
        QTest::newRow("another class's name") << QByteArray("AMess") << 3 << QByteArray("AMess");
        QTest::newRow("a number without a name is refused") << QByteArray("7") << -1 << QByteArray();
        // A text that names no kind is refused, not read as the kind numbered 0.
        QTest::newRow("not a name") << QByteArray("Frame") << -1 << QByteArray();
        // Names are matched with regard to case, so "ablock" is not taken for ABlock.
        QTest::newRow("wrong case") << QByteArray("ablock") << -1 << QByteArray();
    }
    void kindTexts()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, expected);
        QFETCH(QByteArray, writtenBack);
        MT_RECORDS record;
        QByteArray document = documentOf(record);
        document.replace("<type>ARecord</type>", "<type>" + text + "</type>");
        MT_RECORDS read;
        if (expected < 0) { // no value of the kinds: the member would hold what no code expects
            QVERIFY_EXCEPTION_THROWN(rawRead(document, read), mko::io::bad_value);
            return;
        }
        rawRead(document, read);
        QCOMPARE(int(read.type), expected);
        // The kind goes back out as its name, not as the number 3.
        QVERIFY(documentOf(read).contains("<type>" + writtenBack + "</type>"));
    }

    // Odd shapes of a block entry's records, read by the schema into an entry of 3 records.
    void recordsShapes_data()
    {
        QTest::addColumn<QByteArray>("records"); // the "records" element, or empty for none
        // A word is an unsigned 16-bit number, so no record can give -1 or -2. This leaves {-1}
        // free to mean refused as stray text and {-2} refused as an unexpected item.
        QTest::addColumn<QList<int>>("words");
        // The first record has no id and neither has a type, so this row also covers records with
        // elements left out.
        const QByteArray two = "<records><sequence><MT_RECORDS><word>5</word></MT_RECORDS>"
                               "<MT_RECORDS><word>6</word><id>2</id></MT_RECORDS></sequence></records>";
        QTest::newRow("two records") << two << QList<int>{5, 6};
        // A missing element and an empty one differ: without "records" the entry keeps 1, 2, 3,
        // while <records/> below empties it.
        QTest::newRow("no records element keeps what was there") << QByteArray() << QList<int>{1, 2, 3};
        QTest::newRow("empty records") << QByteArray("<records/>") << QList<int>();
        // Text where records belong says nothing the reader can tell: refused ({-1}).
        QTest::newRow("records with text only") << QByteArray("<records>abc</records>") << QList<int>{-1};
        QTest::newRow("empty sequence") << QByteArray("<records><sequence/></records>") << QList<int>();
        // An element of another class where a record belongs would be a record nobody wrote:
        // refused ({-2}).
        QTest::newRow("elements of another name")
            << QByteArray("<records><sequence><ATF_infoBlk><word>9</word><address_mon>4</address_mon></ATF_infoBlk>"
                          "</sequence></records>")
            << QList<int>{-2};
        // Records must stand inside a sequence element. Directly under "records", even the right
        // class is refused.
        QTest::newRow("records without their sequence")
            << QByteArray("<records><MT_RECORDS><word>9</word></MT_RECORDS></records>") << QList<int>{-2};
    }
    void recordsShapes()
    {
        QFETCH(QByteArray, records);
        QFETCH(QList<int>, words);
        ATF_infoBlk entry;
        // The entry starts with words 1, 2 and 3, so records that were kept can be told from
        // records that were read.
        for (uint16_t word : {1, 2, 3})
            entry.records.emplace_back(word, 0);
        if (words == QList<int>{-1}) {
            QVERIFY_EXCEPTION_THROWN(rawRead("<ATF_infoBlk><type>ABlock</type>" + records + "</ATF_infoBlk>", entry),
                                     mko::io::stray_text);
            return;
        }
        if (words == QList<int>{-2}) {
            QVERIFY_EXCEPTION_THROWN(rawRead("<ATF_infoBlk><type>ABlock</type>" + records + "</ATF_infoBlk>", entry),
                                     mko::io::unexpected_item);
            return;
        }
        rawRead("<ATF_infoBlk><type>ABlock</type>" + records + "</ATF_infoBlk>", entry);
        QList<int> read;
        for (const MT_RECORDS& record : entry.records) {
            read << record.word;
            // The test documents give no type for their records, so ARecord has to come from the
            // record's own default.
            QCOMPARE(record.type, ARecord);
        }
        QCOMPARE(read, words);
    }

    // A missing "id" element reads as 0, or from an attribute of that name.
    void missingId()
    {
        // The id starts at 1, so reading 0 shows that a missing id resets the field. This differs
        // from a missing "records", which leaves the old list alone.
        MT_RECORDS read(1, 1);
        rawRead("<MT_RECORDS><word>3</word></MT_RECORDS>", read);
        QCOMPARE(read.id, uint16_t(0));
        QCOMPARE(read.type, ARecord);
        // With no id element present, the attribute supplies the value; the record held 0 just
        // before, so 12 can only come from there.
        rawRead("<MT_RECORDS id=\"12\"><word>3</word></MT_RECORDS>", read);
        QCOMPARE(read.id, uint16_t(12));
    }

    // The result file reader refuses what the schema would take but the program cannot use.
    void badDocumentsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<QString>("error");
        // Shared by the rows where the kind is a known one but belongs to another class. The
        // schema accepts such a document, and the check after it does not.
        const QString kindMismatch = QStringLiteral("Тип записи результатов теста не совпадает с ее классом");
        // A bare name renames one element (its start and end tag); other rows replace text.
        QTest::newRow("abstract word in the frame") << QByteArray("WordGSW") << QByteArray("SWord")
                                                    << "Action not supported";
        QTest::newRow("base tag in the frame") << QByteArray("WordMon") << QByteArray("BaseType")
                                               << "Can not find a class for a tagname BaseType";
        // The pattern includes the writer's line break and indentation. If that layout changes,
        // the contains() check in the test fails, so the row cannot pass on an undamaged document.
        QTest::newRow("NULL item in the frame") << QByteArray("<ptr>\n            <MessageUsual>")
                                                << QByteArray("<ptr>NULL</ptr><ptr><MessageUsual>")
                                                << "Пустой элемент в программе теста";
        // A monitor word is a valid class in itself, so the schema can build it; what is refused
        // is its place in the tree.
        QTest::newRow("wrong nesting in the frame") << QByteArray("WordGSW") << QByteArray("WordMon")
                                                    << "Неверная вложенность элементов программы теста";
        QTest::newRow("record of another kind") << QByteArray("<type>ARecord</type>")
                                                << QByteArray("<type>AMess</type>") << kindMismatch;
        // This text names no kind, so the schema refuses it before classes are compared, and the
        // message quotes the offending text. readInto() catches nothing, so the error has to come
        // back as a returned string.
        QTest::newRow("block entry of no kind") << QByteArray("<type>ABlock</type>")
                                                << QByteArray("<type>ablock</type>")
                                                << QStringLiteral("Недопустимое значение элемента type: \"ablock\"");
        QTest::newRow("message entry of kind 7") << QByteArray("<type>AMess</type>")
                                                 << QByteArray("<type>7</type>")
                                                 << QStringLiteral("Недопустимое значение элемента type: \"7\"");
        QTest::newRow("run of another kind") << QByteArray("<type>AFrame</type>")
                                             << QByteArray("<type>ARecord</type>") << kindMismatch;
    }
    void badDocumentsAreRefused()
    {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(QString, error);
        ResSer source = fixture::oneMessageResults();
        QByteArray document = documentOf(source);
        if (!from.startsWith('<')) {
            for (const QByteArray& prefix : {QByteArray("<"), QByteArray("</")}) {
                // Only the first start tag and the first end tag are changed, and the closing
                // bracket stays. For WordGSW and SWord, the end tag has the 9 characters
                // "</WordGSW" replaced by "</SWord". Renaming just one of the two would leave a
                // document that does not parse.
                const int at = document.indexOf(prefix + from + ">");
                QVERIFY(at >= 0);
                document.replace(at, prefix.size() + from.size(), prefix + to);
            }
        } else {
            QVERIFY2(document.contains(from), from.constData());
            // Only the first match is replaced, so exactly one place in the document is damaged.
            document.replace(document.indexOf(from), from.size(), to);
        }

        // The live results are made to differ from the document in the frame name and in one word,
        // so a partly applied read would show in either half.
        ResSer live = fixture::oneMessageResults();
        live.fm.name_frame = cp1251("живой");
        live.atf.infoMess[0].blocks[1].records[1].word = 0x4242;
        const QByteArray before = documentOf(live);
        const BaseType* boundBlock = live.atf.infoMess[0].blocks[1].block;
        QCOMPARE(to_qstring(readInto(document, live)), error);
        QCOMPARE(documentOf(live), before);
        // The stored form holds no links, so the bound pointer is compared separately. It would
        // differ if the live results had been rebuilt or unbound by the failed read.
        QCOMPARE(live.atf.infoMess[0].blocks[1].block, boundBlock);
    }

    void configurationDefaults()
    {
        const TstConfig config;
        // mode is not among the stored fields of TstConfig, so its default is checked on the
        // object itself.
        QCOMPARE(int(config.mode), 0x20);
        QCOMPARE(config.frame.childCount(), 0);
        QCOMPARE(config.frame.name_frame, std::string("default frame"));
        QVERIFY(config.results.atf.infoMess.empty());
    }

    // The configuration in its envelope (configuration file and project block alike).
    void configurationRoundTripInEnvelope()
    {
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("tester.cfg"));
        TstConfig config;
        config.name = cp1251("стенд");
        const MessageUsual message = fixture::message(fixture::generatedBlock(2), fixture::monitoredBlock(1));
        config.frame.appendChild(&message);
        config.frame.name_frame = cp1251("правка");
        // The configuration now holds two separate programs: the edited frame and the one kept
        // with the results. They differ, so a mix-up between them would show in the comparisons
        // below.
        config.results = fixture::oneMessageResults();
        mko::io::save_device_config(&config, file);

        const QByteArray stored = fixture::file_bytes(file);
        QVERIFY(stored.startsWith("<CONFIGURATION"));
        const int element = stored.indexOf("<TstConfig>");
        QVERIFY(element > 0);
        // Both searches start at the TstConfig element, so text in the envelope before it cannot
        // match. The frame must be stored ahead of the results.
        QVERIFY(stored.indexOf("<frame>", element) < stored.indexOf("<results>", element));
        QVERIFY(stored.indexOf("<ResSer>", element) > stored.indexOf("<results>", element));

        TstConfig read;
        mko::io::load_device_config(&read, file);
        // The name is not a field of the TstConfig element, so it has to travel in the envelope.
        QCOMPARE(read.name, config.name);
        QCOMPARE(documentOf(read.frame), documentOf(config.frame));
        QCOMPARE(documentOf(read.results), documentOf(config.results));
        QCOMPARE(read.frame.child(0)->child(0)->parent, read.frame.child(0));
        // Loading a configuration does not bind the results, so bindToFrame() must be called
        // before records can be traced to their words. They are bound to the frame inside the
        // results, not to the edited one.
        QVERIFY(!read.results.atf.infoMess[0].message);
        read.results.bindToFrame();
        QCOMPARE(read.results.atf.infoMess[0].blocks[1].records[1].frameElement(),
                 read.results.fm.child(0)->child(1)->child(1));

        // Save again: the same file, apart from the save time stamped into the envelope.
        const QString again = folder.filePath(QStringLiteral("again.cfg"));
        mko::io::save_device_config(&read, again);
        const int stored_config = stored.indexOf("<TstConfig>");
        const QByteArray saved_again = fixture::file_bytes(again);
        // Both files are compared from the TstConfig tag to the end, which covers the closing part
        // of the envelope as well.
        QCOMPARE(saved_again.mid(saved_again.indexOf("<TstConfig>")), stored.mid(stored_config));
    }

    // A damaged configuration changes nothing (and says why); a missing "results" keeps the results.
    void configurationReadIsSafe()
    {
        TstConfig source;
        const MessageUsual message = fixture::message(fixture::generatedBlock(1));
        source.frame.appendChild(&message);
        source.results = fixture::oneMessageResults();
        const QByteArray document = documentOf(source);

        TstConfig live;
        live.results = fixture::oneMessageResults();
        // 77 marks the live results, so it can be seen later whether they were kept or replaced.
        live.results.atf.infoMess[0].blocks[1].address_mon = 77;
        const QByteArray before = documentOf(live);
        QByteArray damaged = document;
        // AFrame is a known kind, so the text itself is readable and the refusal comes from the
        // kind not matching the class. Read this way, the error arrives as an exception and not as
        // a returned text.
        damaged.replace("<type>ARecord</type>", "<type>AFrame</type>");
        QVERIFY_EXCEPTION_THROWN(rawRead(damaged, live), std::runtime_error);
        // The frame comes before the results and is undamaged here. Finding nothing changed shows
        // that it is not taken over until the results have been accepted too.
        QCOMPARE(documentOf(live), before);
        damaged = document;
        // The pattern has no opening bracket, so it matches start and end tags alike and the
        // document still parses. Every generated block in it is renamed, in both programs.
        damaged.replace("BlockGenerate>", "SBlock>");
        QVERIFY_EXCEPTION_THROWN(rawRead(damaged, live), std::exception);
        QCOMPARE(documentOf(live), before);

        QByteArray withoutResults = document;
        withoutResults.truncate(withoutResults.indexOf("  <results>"));
        // The cut also removes the closing tag, which is added back so that the document is well
        // formed and lacks only its results.
        withoutResults += "</TstConfig>\n";
        rawRead(withoutResults, live);
        // The marker 77 is still there, while the frame has been replaced by the document's single
        // message, so each of the two fields is read independently.
        QCOMPARE(live.results.atf.infoMess[0].blocks[1].address_mon, 77);
        QCOMPARE(live.frame.childCount(), 1);
    }
};

TAVRIN_TEST_MAIN(ResultFileTest)
#include "tst_result_file.moc"
