/*
 * Checks the limits that keep a document from costing too much memory or stack: file size,
 * nesting, number of elements, items in a sequence and size of the text written back.
 * check_xml_document() looks at the raw bytes and returns an empty string for an accepted document
 * or a message for a refused one. read_bounded() stops at the size, and DOMArchive reports a
 * refusal as an error code or an exception. Item counts are checked later, when an object is read
 * from a loaded archive. Rows sit on both sides of a limit, so changing a figure in small_limits()
 * means recalculating them.
 */
#include "framework/core/base/text.h"
#include "framework/io/archive.h"
#include "framework/io/reader_limits.h"
#include "tests/framework/io/fixtures.h"
#include "tests/support/test_main.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QTextCodec>

using namespace mko::io;

namespace {

// nested(2) gives <a><a></a></a>. The depth is also the number of elements, so nested(9) stays
// under the limit of 20 elements and is refused for its depth alone.
QByteArray nested(int depth, const QByteArray& tag = "a")
{
    return QByteArray("<" + tag + ">").repeated(depth) + QByteArray("</" + tag + ">").repeated(depth);
}

// Small figures, so a test needs no large document to reach them.
ReaderLimits small_limits()
{
    // The fields not set here keep their defaults.
    ReaderLimits limits;
    limits.max_file_bytes = 4096;
    limits.max_depth = 8;
    limits.max_elements = 20;
    limits.max_items = 5;
    limits.max_written_bytes = 2000;
    return limits;
}

// An empty message means that the document is accepted.
bool refused(const QByteArray& document)
{
    return !check_xml_document(document, small_limits()).empty();
}

} // namespace

class ReaderLimitsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { fixture::register_fixture_classes(); }
    void documents_data();
    void documents();
    void refusal_names_the_limit();
    void defaults_hold_what_the_program_writes();
    void file_beyond_the_size_is_not_read();
    void deep_document_is_refused_before_parsing();
    void long_sequences_are_refused_before_allocation_data();
    void long_sequences_are_refused_before_allocation();
    void character_references_are_kept_only_when_written_back_data();
    void character_references_are_kept_only_when_written_back();
};

void ReaderLimitsTest::documents_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<bool>("refused");

    // The limits are inclusive: eight levels pass and nine do not.
    QTest::newRow("depth at the limit") << nested(8) << false;
    QTest::newRow("one level too deep") << nested(9) << true;
    QTest::newRow("empty elements do not nest") << QByteArray("<r>" + QByteArray("<a/>").repeated(10) + "</r>") << false;
    // One <r> and two branches of seven make a depth of 8 and 15 elements, both within the limits.
    // A depth that did not fall again at end tags would reach 15.
    QTest::newRow("siblings do not nest") << QByteArray("<r>" + nested(7).repeated(2) + "</r>") << false;
    // <r> and 19 children make exactly 20 elements; the next row has 21. The limit of five items
    // plays no part in this check, or 19 siblings would fail.
    QTest::newRow("elements at the limit") << QByteArray("<r>" + QByteArray("<a/>").repeated(19) + "</r>") << false;
    QTest::newRow("too many elements") << QByteArray("<r>" + QByteArray("<a/>").repeated(20) + "</r>") << true;
    // Markup inside comments, sections and quoted values is not markup.
    QTest::newRow("tags in a comment") << QByteArray("<r><!--" + QByteArray("<a>").repeated(50) + "--></r>") << false;
    QTest::newRow("tags in CDATA") << QByteArray("<r><![CDATA[" + QByteArray("<a>").repeated(50) + "]]></r>") << false;
    // <r> and seven levels reach the limit of 8 exactly. The '>' characters inside the quotes must
    // not end the tag early.
    QTest::newRow("'>' in an attribute") << QByteArray("<r x='>>'>" + nested(7) + "</r>") << false;
    // A quote that a comment or instruction holds must not hide the elements behind it.
    QTest::newRow("quote in a DTD comment") << QByteArray("<!DOCTYPE r [<!-- ' -->]>" + nested(9)) << true;
    QTest::newRow("quote in a DTD instruction") << QByteArray("<!DOCTYPE r [<?p \" ?>]>" + nested(9)) << true;
    QTest::newRow("quote in a comment") << QByteArray("<!-- \" -->" + nested(9)) << true;
    // The declaration alone is enough for a refusal, although the document is tiny: expanding &e;
    // would add an element that is not in the raw text. The next row shows that a DTD as such is
    // accepted.
    QTest::newRow("declared entity") << QByteArray("<!DOCTYPE r [<!ENTITY e \"<a/>\">]><r>&e;</r>") << true;
    QTest::newRow("DTD without entities") << QByteArray("<!DOCTYPE r [<!ELEMENT r ANY>]><r/>") << false;
    // The parser reads these encodings; their markup is found in the decoded text.
    const QString deep = QString::fromLatin1(nested(9));
    QTest::newRow("UTF-16 without a mark") << QTextCodec::codecForName("UTF-16LE")->fromUnicode(deep) << true;
    QTest::newRow("UTF-16 with a mark")
        << QByteArray("\xff\xfe" + QTextCodec::codecForName("UTF-16LE")->fromUnicode(deep)) << true;
    QTest::newRow("declared UTF-16BE")
        << QByteArray(QTextCodec::codecForName("UTF-16BE")->fromUnicode(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16BE\"?>") + deep))
        << true;
    QTest::newRow("Windows-1251 declared")
        << QByteArray("<?xml version=\"1.0\" encoding=\"windows-1251\"?><r>\xcf\xf0\xe8\xe2\xe5\xf2</r>") << false;
    // Left open at the end: the parser refuses it too.
    QTest::newRow("open comment") << QByteArray("<r><!-- ") << true;
    // The quote is never closed, so the '>' belongs to the value and the tag stays open to the
    // end.
    QTest::newRow("open tag") << QByteArray("<r x='1>") << true;
    QTest::newRow("open DTD") << QByteArray("<!DOCTYPE r [") << true;
    // Escapes and indentation make the text written back longer than the file.
    QTest::newRow("written text too large") << QByteArray("<r>" + QByteArray("&quot;").repeated(300) + "</r>") << true;
    // One byte more than max_file_bytes.
    QTest::newRow("larger than the file limit") << QByteArray(4097, ' ') << true;
}

void ReaderLimitsTest::documents()
{
    QFETCH(QByteArray, document);
    QFETCH(bool, refused);
    // The local variable from QFETCH hides the function of the same name, hence the leading "::".
    QCOMPARE(::refused(document), refused);
}

void ReaderLimitsTest::refusal_names_the_limit()
{
    // No limits are passed, so the default depth of 256 applies and must appear in the message,
    // next to the Russian word for nesting.
    const QString depth = to_qstring(check_xml_document(nested(300)));
    QVERIFY2(depth.contains(QStringLiteral("вложенность")) && depth.contains(QStringLiteral("256")),
             qPrintable(depth));
    ReaderLimits few = small_limits();
    // 22 elements against a limit of 20; the message has to give the limit.
    const QString items = to_qstring(check_xml_document("<r>" + QByteArray("<a/>").repeated(21) + "</r>", few));
    QVERIFY2(items.contains(QStringLiteral("20")), qPrintable(items));
    try {
        require_item_count(6, few);
        QFAIL("six items passed a limit of five");
    } catch (const limit_exceeded& error) {
        QVERIFY(to_qstring(error.what()).contains(QStringLiteral("5")));
    }
    // Five items are still allowed. The call returns nothing, so passing means that it does not
    // throw.
    require_item_count(5, few);
}

void ReaderLimitsTest::defaults_hold_what_the_program_writes()
{
    // Far above real use: a document as deep as the limit, written indented, and a long
    // configuration-sized document.
    QVERIFY(check_xml_document(nested(256)).empty());
    QVERIFY(!check_xml_document(nested(257)).empty());
    // Each message has four elements and 88 bytes, so the document comes to 80001 elements and
    // about 1.76 MB. Lowering a default below what this needs breaks the test.
    QByteArray large = "<r>";
    for (int i = 0; i < 20000; ++i)
        large += "<Message><gaptime>0</gaptime><data><sequence>0001 0002 ABCD </sequence></data></Message>";
    large += "</r>";
    QVERIFY(check_xml_document(large).empty());
}

void ReaderLimitsTest::file_beyond_the_size_is_not_read()
{
    QByteArray data(5000, 'x');
    // QBuffer works on data itself and not on a copy, so the array has to outlive the device.
    QBuffer device(&data);
    QVERIFY(device.open(QIODevice::ReadOnly));
    QByteArray bytes;
    std::string error;
    QVERIFY(!read_bounded(device, bytes, error, small_limits()));
    QVERIFY(bytes.isEmpty());
    QVERIFY(!error.empty());

    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("big")));
    QVERIFY(file.open(QIODevice::ReadWrite));
    // resize() makes a file of 5000 bytes without moving the position, so a position of 0 after
    // the call shows that nothing was read.
    QVERIFY(file.resize(5000));
    QVERIFY(!read_bounded(file, bytes, error, small_limits()));
    QCOMPARE(file.pos(), qint64(0)); // refused by its size, nothing read

    QByteArray within(4096, 'y');
    QBuffer small(&within);
    QVERIFY(small.open(QIODevice::ReadOnly));
    // Exactly 4096 bytes are accepted and arrive complete.
    QVERIFY(read_bounded(small, bytes, error, small_limits()));
    QCOMPARE(bytes, within);
}

void ReaderLimitsTest::deep_document_is_refused_before_parsing()
{
    // Deep enough to overflow the stack of the DOM's parser.
    QByteArray deep = nested(30000, "Message");
    QBuffer buffer(&deep);
    DOMArchive archive;
    // Must come before the load: QtTest then expects a matching warning, and the test fails if
    // none is logged.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("refused")));
    QCOMPARE(archive.load_device(buffer), int(kArchiveNotWellFormed));
    QVERIFY(archive.documentElement().isNull());
    QVERIFY(to_qstring(archive.load_error()).contains(QStringLiteral("256")));

    DOMArchive throwing;
    // The same document again, now by file name and with errors thrown instead of returned.
    throwing.set_throw_on_error(true);
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("deep.xml")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(deep);
    // Closing flushes the buffered bytes, so load() sees the whole file.
    file.close();
    try {
        throwing.load(file.fileName());
        QFAIL("a deep file was parsed");
    } catch (const std::runtime_error& error) {
        QVERIFY(to_qstring(error.what()).contains(QStringLiteral("вложенность")));
    }
}

void ReaderLimitsTest::long_sequences_are_refused_before_allocation_data()
{
    QTest::addColumn<QByteArray>("sequence");
    QTest::addColumn<bool>("refused");
    QTest::newRow("numbers at the limit") << QByteArray("<words><sequence>1 2 3 4 5 </sequence></words>") << false;
    // The double blank does not make an empty item; six numbers are counted against a limit of
    // five.
    QTest::newRow("numbers past the limit") << QByteArray("<words><sequence>1 2  3 4 5 6</sequence></words>") << true;
    // With its wrappers this document has nine elements, so it passes the limit of 20 on loading
    // and fails only on the item count.
    QTest::newRow("objects past the limit")
        << QByteArray("<inners><sequence>" + QByteArray("<Inner/>").repeated(6) + "</sequence></inners>") << true;
    QTest::newRow("strings at the limit")
        << QByteArray("<strings><sequence>" + QByteArray("<string>s</string>").repeated(5) + "</sequence></strings>")
        << false;
}

void ReaderLimitsTest::long_sequences_are_refused_before_allocation()
{
    QFETCH(QByteArray, sequence);
    QFETCH(bool, refused);
    QByteArray document = "<Everything>" + sequence + "</Everything>";
    QBuffer buffer(&document);
    DOMArchive archive;
    // Has to precede the load and the read, since both work with these limits.
    archive.set_limits(small_limits());
    // Loading succeeds for the refused rows as well; the item count is checked only by read().
    QCOMPARE(archive.load_device(buffer), 0);
    fixture::Everything object;
    // A value set beforehand tells an untouched vector from one that was cleared or partly filled
    // before the exception.
    object.words = {7};
    bool thrown = false;
    try {
        archive.read(object);
    } catch (const limit_exceeded&) {
        thrown = true;
    }
    QCOMPARE(thrown, refused);
    if (refused)
        QCOMPARE(object.words, std::vector<unsigned short>{7}); // nothing taken from the refused sequence
}


void ReaderLimitsTest::character_references_are_kept_only_when_written_back_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<bool>("refused");
    // Written back as the characters themselves, which the parser refuses.
    QTest::newRow("U+FFFF in text") << QByteArray("<r>x&#xFFFF;y</r>") << true;
    QTest::newRow("U+FFFF in decimal") << QByteArray("<r>&#65535;</r>") << true;
    QTest::newRow("U+FFFE in an attribute") << QByteArray("<r a='x&#xfffe;'/>") << true;
    // The parser keeps 16 bits: another character, or U+FFFF.
    QTest::newRow("beyond U+FFFF") << QByteArray("<r>&#x1F600;</r>") << true;
    QTest::newRow("cut to U+FFFF") << QByteArray("<r>&#x1FFFF;</r>") << true;
    // The number does not fit into 32 bits, so it must not wrap round to an acceptable value.
    QTest::newRow("beyond Unicode") << QByteArray("<r>&#99999999999;</r>") << true;
    QTest::newRow("surrogate") << QByteArray("<r>&#xD800;</r>") << true;

    // U+FFFD is the last character before U+FFFE, and 55295 is 0xD7FF, the last one before the
    // surrogates.
    QTest::newRow("last character before them") << QByteArray("<r a='&#xFFFD;'>&#xFFFD;&#55295;</r>") << false;
    QTest::newRow("blanks as the writer puts them") << QByteArray("<r a='&#x9;&#xa;&#xd;'>&#xd;</r>") << false;
    // What decides is whether the text can be read again after writing, not the character range of
    // XML 1.0, which leaves out U+0001.
    QTest::newRow("control character") << QByteArray("<r>&#1;</r>") << false;
    // Inside a comment or CDATA the characters are plain text and not a reference, so they are not
    // checked as one.
    QTest::newRow("in a comment") << QByteArray("<r><!-- &#xFFFF; --></r>") << false;
    QTest::newRow("in CDATA") << QByteArray("<r><![CDATA[&#xFFFF;]]></r>") << false;
}

void ReaderLimitsTest::character_references_are_kept_only_when_written_back()
{
    QFETCH(QByteArray, document);
    QFETCH(bool, refused);
    QBuffer buffer;
    buffer.setData(document);
    DOMArchive archive;
    if (refused) {
        // The warning and the stored error both have to show the reference itself, recognised by
        // "&#".
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("&#")));
        QCOMPARE(archive.load_device(buffer), int(kArchiveNotWellFormed));
        QVERIFY(to_qstring(archive.load_error()).contains(QStringLiteral("&#")));
        return;
    }
    // What is kept is written back into a document that reads the same.
    QCOMPARE(archive.load_device(buffer), int(kArchiveOk));
    QBuffer written;
    written.setData(archive.to_bytes());
    DOMArchive again;
    QCOMPARE(again.load_device(written), int(kArchiveOk));
    // The second writing is compared with the first and not with the source, whose quotes and
    // layout the writer need not keep.
    QCOMPARE(again.to_bytes(), archive.to_bytes());
}

TAVRIN_TEST_MAIN(ReaderLimitsTest)
#include "tst_reader_limits.moc"
