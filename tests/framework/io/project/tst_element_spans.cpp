#include "framework/io/project/element_spans.h"
#include "tests/support/file_test_main.h"

class ElementSpansTest : public QObject {
    Q_OBJECT
private slots:
    void markup_elements_data();
    void markup_elements();
    void markup_blocks_data();
    void markup_blocks();
    void xml_elements_data();
    void xml_elements();
};

void ElementSpansTest::markup_elements_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("from");
    QTest::addColumn<QByteArray>("span"); // null: none found
    QTest::addColumn<bool>("closed");
    QTest::addColumn<bool>("whole");

    const auto row = [](const char* name, const QByteArray& data, const QByteArray& span, bool closed = true,
                        bool whole = true, int from = 0) { QTest::newRow(name) << data << from << span << closed << whole; };
    row("element", "<a><c x=\"1\">t</c><d/></a>", "<c x=\"1\">t</c>");
    row("empty form", "<a>\n  <c/>\n</a>", "<c/>");
    row("empty form with attributes", "<c id=\"1\"/><c>2</c>", "<c id=\"1\"/>");
    row("longer name is another element", "<cc>1</cc><c>2</c>", "<c>2</c>");
    row("first in document order", "<c>1</c><c/>", "<c>1</c>");
    row("from a later place", "<c>1</c><c>2</c>", "<c>2</c>", true, true, 8);
    row("nested in itself", "<c><c/><c>x</c></c>", "<c><c/><c>x</c></c>");
    row("none", "<a><b/></a>", QByteArray(), false, false);
    row("empty data", "", QByteArray(), false, false);
    // No markup, whatever it holds.
    row("a comment that names one", "<a><!-- <c>old</c> --><c>new</c></a>", "<c>new</c>");
    row("a comment holding its end tag", "<c><!-- </c> -->x</c>", "<c><!-- </c> -->x</c>");
    row("CDATA that names one", "<a><![CDATA[<c>]]><c>1</c></a>", "<c>1</c>");
    row("CDATA holding its end tag", "<c><![CDATA[a</c>b]]></c>", "<c><![CDATA[a</c>b]]></c>");
    row("a processing instruction", "<?p <c>?><c>1</c>", "<c>1</c>");
    row("an attribute value holding '>' and '/'", "<a t='c>'/><c b=\"/c>\">1</c>", "<c b=\"/c>\">1</c>");
    row("a document type with declarations",
        "<!DOCTYPE a [<!ENTITY e \"<c>\"><!-- ]> <c> -->]><a><c>1</c></a>", "<c>1</c>");
    row("single quotes and blanks", "<c  id = '1' >x</c >", "<c  id = '1' >x</c >");
    // Damage: where the element stops, and whether it is whole.
    row("unclosed runs to the end", "<c><b/>", "<c><b/>", false, false);
    row("an element inside left unclosed", "<c><b>1</c><c>2</c>", "<c><b>1</c>", true, false);
    row("an end tag misspelt inside", "<a><c><b>1</bb></c></a>", "<c><b>1</bb></c>", true, false);
    row("its own end tag misspelt", "<a><c><b>1</b></cc></a><c>2</c>", "<c><b>1</b></cc></a><c>2</c>", false, false);
    row("an unfinished comment", "<c><!-- x</c>", "<c><!-- x</c>", false, false);
    row("a '<' that opens no tag", "<c>a < b</c>", "<c>a < b</c>");
    // A tag broken off by the next '<' takes nothing after it.
    row("a stray '<x' before it", "<a><x\n<c>1</c></a>", "<c>1</c>");
    row("a stray '<1' before it", "<a><1\n  <c>1</c></a>", "<c>1</c>");
    row("a quote in a broken tag", "<a><x it's\n<c>1</c>'</a>", "<c>1</c>");
    // XML allows no '<' in an attribute value: one left open ends there, with its tag.
    row("a value left open before it", "<a t='x\n<c>1</c>'</a>", "<c>1</c>");
}

void ElementSpansTest::markup_blocks_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArrayList>("blocks"); // each block's bytes, and "+" when closed
    QTest::addColumn<bool>("closed");           // the section

    const auto row = [](const char* name, const QByteArray& data, const QByteArrayList& blocks, bool closed = true) {
        QTest::newRow(name) << data << blocks << closed;
    };
    row("blocks", "<r><s><c id=\"1\">a</c>\n<c id=\"2\"/></s></r>", {"<c id=\"1\">a</c>+", "<c id=\"2\"/>+"});
    row("no section", "<r><c>1</c></r>", {}, false);
    row("an empty section", "<s/><c>1</c>", {});
    row("a comment between", "<s><c>1</c><!-- <c>old</c> --><c>2</c></s>", {"<c>1</c>+", "<c>2</c>+"});
    // Damage inside a block: it ends at its own end tag.
    row("an inner end tag misspelt", "<s><c><b>1</bb></c><c>2</c></s>", {"<c><b>1</bb></c>+", "<c>2</c>+"});
    row("an inner element left unclosed", "<s><c><b>1</c><c>2</c></s>", {"<c><b>1</c>+", "<c>2</c>+"});
    row("a stray '<x' inside", "<s><c>1<x\n</c><c>2</c></s>", {"<c>1<x\n</c>+", "<c>2</c>+"});
    row("its end tag in CDATA", "<s><c><![CDATA[</c><c>]]></c></s>", {"<c><![CDATA[</c><c>]]></c>+"});
    row("its end tag in a comment", "<s><c><!-- </c><c> -->1</c><c>2</c></s>", {"<c><!-- </c><c> -->1</c>+", "<c>2</c>+"});
    row("its end tag in a processing instruction", "<s><c><?p </c>?>1</c></s>", {"<c><?p </c>?>1</c>+"});
    row("a start tag misspelt inside", "<s><q><c><qq>1</q></c><c>2</c></q></s>", {"<c><qq>1</q></c>+", "<c>2</c>+"});
    row("an end tag doubled inside", "<s><q><c><q>1</q></q></c><c>2</c></q></s>",
        {"<c><q>1</q></q></c>+", "<c>2</c>+"});
    // A construct left open inside a block ends with the block, also where the next block
    // holds one of its kind that would close it.
    row("a tag left open inside", "<s><c><b t=\"1\"</c><c>2</c></s>", {"<c><b t=\"1\"</c>+", "<c>2</c>+"});
    row("a double quote left open inside", "<s><c><b t=\"1>x</b></c><c t=\"2\">2</c></s>",
        {"<c><b t=\"1>x</b></c>+", "<c t=\"2\">2</c>+"});
    row("a single quote left open inside", "<s><c><b t='1>x</b></c><c t='2'>2</c></s>",
        {"<c><b t='1>x</b></c>+", "<c t='2'>2</c>+"});
    row("a comment left open inside", "<s><c><!-- x</c><c>2</c></s>", {"<c><!-- x</c>+", "<c>2</c>+"});
    row("a comment left open inside, one after", "<s><c><!-- x</c><c><!-- y -->2</c></s>",
        {"<c><!-- x</c>+", "<c><!-- y -->2</c>+"});
    row("a CDATA section left open inside", "<s><c><![CDATA[x</c><c>2</c></s>", {"<c><![CDATA[x</c>+", "<c>2</c>+"});
    // Where the text reads as XML with the next start tag inside the construct, it is read so.
    row("a CDATA section left open inside, one after, reading as XML", "<s><c><![CDATA[x</c><c><![CDATA[y]]>2</c></s>",
        {"<c><![CDATA[x</c><c><![CDATA[y]]>2</c>+"});
    row("a processing instruction left open inside", "<s><c><?p x</c><c>2</c></s>", {"<c><?p x</c>+", "<c>2</c>+"});
    row("a processing instruction left open inside, one after, reading as XML", "<s><c><?p x</c><c><?p y?>2</c></s>",
        {"<c><?p x</c><c><?p y?>2</c>+"});
    row("a document type left open inside", "<s><c><!DOCTYPE c [</c><c>2</c></s>",
        {"<c><!DOCTYPE c [</c>+", "<c>2</c>+"});
    row("a declaration left open inside", "<s><c><!ENTITY e \"x</c><c t=\"2\">2</c></s>",
        {"<c><!ENTITY e \"x</c>+", "<c t=\"2\">2</c>+"});
    row("its start tag left open", "<s><c id=\"1\n<b/></c><c>2</c></s>", {"<c id=\"1\n<b/></c>+", "<c>2</c>+"});
    // A construct left open that a later block closes, past a block that reads: each block ends
    // before the next one's start tag, whatever holds it.
    row("a comment left open inside, a later text closing it", "<s><c><!-- x</c>\n<c>2</c>\n<c><n>A-->B</n></c></s>",
        {"<c><!-- x</c>+", "<c>2</c>+", "<c><n>A-->B</n></c>+"});
    row("a comment left open inside, a later CDATA section closing it",
        "<s><c><!-- x</c>\n<c>2</c>\n<c><![CDATA[A-->B]]></c></s>",
        {"<c><!-- x</c>+", "<c>2</c>+", "<c><![CDATA[A-->B]]></c>+"});
    row("a processing instruction left open inside, a later text closing it",
        "<s><c><?p x</c>\n<c>2</c>\n<c><n>A?>B</n></c></s>", {"<c><?p x</c>+", "<c>2</c>+", "<c><n>A?>B</n></c>+"});
    row("a comment left open inside, a later block's comment holding a start tag",
        "<s><c><!-- x</c><c>2</c><c><!-- </c><c> -->3</c></s>",
        {"<c><!-- x</c>+", "<c>2</c>+", "<c><!-- </c><c> -->3</c>+"});
    // A start tag inside a damaged block that begins no block that reads is its damage.
    row("a start tag left in a comment left open inside", "<s><c>1<!-- <c id=\"x\"></c><c>2</c></s>",
        {"<c>1<!-- <c id=\"x\"></c>+", "<c>2</c>+"});
    row("a stray start tag inside", "<s><c>1<c </c><c>2</c></s>", {"<c>1<c </c>+", "<c>2</c>+"});
    row("blocks in a row, each with a comment left open",
        "<s><c id=\"1\"><!-- x</c>\n<c id=\"2\"><!-- y</c>\n<c id=\"3\">3</c></s>",
        {"<c id=\"1\"><!-- x</c>+", "<c id=\"2\"><!-- y</c>+", "<c id=\"3\">3</c>+"});
    // A block that reads with its first end tag ends there, whatever stands after it.
    row("its end tag doubled", "<s><c>1</c></c>\n<c>2</c></s>", {"<c>1</c>+", "<c>2</c>+"});
    row("the next one's start tag misspelt", "<s><c>1</c>\n<cc id=\"2\">2</c>\n<c>3</c></s>", {"<c>1</c>+", "<c>3</c>+"});
    row("the next one's start tag without its '<'", "<s><c>1</c>\nc id=\"2\">2</c>\n<c>3</c></s>", {"<c>1</c>+", "<c>3</c>+"});
    row("the next one's start tag a declaration", "<s><c>1</c>\n<!c id=\"2\">2</c>\n<c>3</c></s>",
        {"<c>1</c>+", "<c>3</c>+"});
    row("its comment holding its end tag, the next one's start tag misspelt",
        "<s><c><!-- </c> -->1</c>\n<cc id=\"2\">2</c>\n<c>3</c></s>", {"<c><!-- </c> -->1</c>+", "<c>3</c>+"});
    row("a CDATA section between, holding an end tag, the block before damaged",
        "<s><c><b>1</bb></c>\n<![CDATA[</c>]]>\n<c>2</c></s>", {"<c><b>1</bb></c>+", "<c>2</c>+"});
    // No stray end tag inside a block ends it or the section.
    row("the section's end tag inside", "<s><c>1</s></c><c>2</c></s>", {"<c>1</s></c>+", "<c>2</c>+"});
    row("the section's end tag inside the last", "<r><s><c>1</s></c></s></r>", {"<c>1</s></c>+"});
    // Without its own end tag a block ends, not closed, where the next one starts or where the
    // section ends; what follows is read as it stands.
    row("its end tag misspelt", "<s><c><b>1</b></cc>\n<c>2</c></s>", {"<c><b>1</b></cc>\n", "<c>2</c>+"});
    row("its end tag deleted", "<s><c><b>1</b>\n<c>2</c></s>", {"<c><b>1</b>\n", "<c>2</c>+"});
    row("the last one's end tag deleted", "<s><q><c>1<b>2</b>\n</q></s><t/>", {"<c>1<b>2</b>\n"});
    row("the last one's end tag deleted, CDATA inside holding one", "<s><q><c>1<![CDATA[</c>]]>\n</q></s>",
        {"<c>1<![CDATA[</c>]]>\n"});
    row("its end tag deleted, a comment inside holding a start tag", "<s><c>1<!-- <c id=\"x\"> -->\n<c>2</c></s>",
        {"<c>1<!-- <c id=\"x\"> -->\n", "<c>2</c>+"});
    // A start tag damaged on its own line: the block ends with its own end tag, whatever its
    // constructs hold.
    row("its start tag broken, a comment inside holding tags", "<s><c <x> id=\"1\">\n<!-- </c> <c id=\"x\"> -->1</c><c>2</c></s>",
        {"<c <x> id=\"1\">\n<!-- </c> <c id=\"x\"> -->1</c>+", "<c>2</c>+"});
    row("the last one's end tag deleted, an element inside named as one around it", "<s><q><c>1<q>2</q>\n</q></s>",
        {"<c>1<q>2</q>\n"});
    // Damage between blocks is no block's.
    row("a stray '<x' between", "<s><c>1</c>\n<x\n<c>2</c></s>", {"<c>1</c>+", "<c>2</c>+"});
    row("a stray end tag between", "<s><c>1</c></x><c>2</c></s>", {"<c>1</c>+", "<c>2</c>+"});
    row("the section never ends", "<s><c>1</c><c>2", {"<c>1</c>+", "<c>2"}, false);
}

// Blocks found in damaged markup: the bytes of each, and whether its own end tag ends it.
void ElementSpansTest::markup_blocks()
{
    QFETCH(QByteArray, data);
    QFETCH(QByteArrayList, blocks);
    QFETCH(bool, closed);
    const mko::io::MarkupSection section = mko::io::find_markup_blocks(data, "s", "c");
    QByteArrayList found;
    for (const mko::io::MarkupBlock& block : section.blocks) {
        found << data.mid(block.start, block.end - block.start) + (block.closed ? "+" : "");
        // Its start tag ends with its '>', or where one left open broke off.
        QVERIFY(data.at(block.start_tag_end - 1) == '>' || data.at(block.start_tag_end) == '<');
    }
    QCOMPARE(found, blocks);
    QCOMPARE(section.closed, closed);
    if (section.closed)
        QVERIFY(data.mid(section.start, section.end - section.start).endsWith(data.contains("<s/>") ? "<s/>" : "</s>"));
}

// Elements found in the markup as it stands: the bytes of each, and how it ended.
void ElementSpansTest::markup_elements()
{
    QFETCH(QByteArray, data);
    QFETCH(int, from);
    QFETCH(QByteArray, span);
    QFETCH(bool, closed);
    QFETCH(bool, whole);
    mko::io::MarkupSpan found;
    QCOMPARE(mko::io::find_markup_element(data, "c", from, found), !span.isNull());
    if (span.isNull())
        return;
    QCOMPARE(data.mid(found.start, found.end - found.start), span);
    QCOMPARE(found.closed, closed);
    QCOMPARE(found.whole, whole);
}

void ElementSpansTest::xml_elements_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("depth");
    QTest::addColumn<QByteArrayList>("found"); // each element's bytes, in order
    QTest::addColumn<bool>("read");            // false: the XML reader could not tell

    const auto row = [](const char* name, const QByteArray& data, int depth, const QByteArrayList& found,
                        bool read = true) { QTest::newRow(name) << data << depth << found << read; };
    row("two elements", "<r><c id=\"1\">x</c>\n<c/></r>", 1, {"<c id=\"1\">x</c>", "<c/>"});
    row("a comment that names one", "<r><!-- <c>old</c> --><c>new</c></r>", 1, {"<c>new</c>"});
    row("CDATA that names one", "<r><b><![CDATA[<c>]]></b><c>1</c></r>", -1, {"<c>1</c>"});
    row("single quotes, blanks", "<r><c  id = '1' >x</c ></r>", 1, {"<c  id = '1' >x</c >"});
    row("a '>' in an attribute", "<r><c a=\"x>y\">1</c></r>", 1, {"<c a=\"x>y\">1</c>"});
    row("nested in itself: the outermost", "<r><c><c/></c><c>2</c></r>", -1, {"<c><c/></c>", "<c>2</c>"});
    row("at another depth", "<r><b><c/></b><c>1</c></r>", 1, {"<c>1</c>"});
    // Offsets in bytes: letters of two bytes and a character beyond U+FFFF before the element.
    row("after Cyrillic and beyond U+FFFF", "<r>Ж\xF0\x9F\x98\x80<c>Щ</c></r>", 1, {"<c>\xD0\xA9</c>"});
    row("after a byte-order mark", "\xEF\xBB\xBF<r><c>1</c></r>", 1, {"<c>1</c>"});
    row("none", "<r><b/></r>", 1, {});
    row("not well-formed", "<r><c>1</r>", 1, {}, false);
    row("not UTF-8", "<r>\xC6<c>1</c></r>", 1, {}, false);
    row("a document type line", "<!DOCTYPE r>\n<r><c>1</c></r>", 1, {"<c>1</c>"});
    row("a document type naming its definition", "<!DOCTYPE r SYSTEM \"r.dtd\"><r><c>1</c></r>", 1, {"<c>1</c>"});
    row("a document type with an empty internal part", "<!DOCTYPE r []>\n<r><c>1</c></r>", 1, {"<c>1</c>"});
    row("a document type declaring elements, with a comment",
        "<!DOCTYPE r [<!-- ]> --><!ELEMENT r ANY>]><r><c>1</c></r>", 1, {"<c>1</c>"});
    row("a document type with declarations", "<!DOCTYPE r [<!ENTITY e \"x\">]><r><c>&e;</c></r>", 1, {}, false);
    row("a document type giving an attribute by default", "<!DOCTYPE r [<!ATTLIST c a CDATA \"d\">]><r><c>1</c></r>", 1,
        {}, false);
    row("an entity not defined", "<!DOCTYPE r SYSTEM \"r.dtd\"><r><c>&e;</c></r>", 1, {}, false);
}

// Elements found by the XML reader: the bytes of each, as the data holds them.
void ElementSpansTest::xml_elements()
{
    QFETCH(QByteArray, data);
    QFETCH(int, depth);
    QFETCH(QByteArrayList, found);
    QFETCH(bool, read);
    std::vector<mko::io::XmlElementSpan> spans;
    QCOMPARE(mko::io::find_xml_elements(data, QStringLiteral("c"), depth, spans), read);
    QByteArrayList bytes;
    for (const mko::io::XmlElementSpan& span : spans) {
        bytes << data.mid(span.start, span.end - span.start);
        QCOMPARE(data.at(span.start_tag_end - 1), '>');
    }
    QCOMPARE(bytes, found);
}

TAVRIN_FILE_TEST_MAIN(ElementSpansTest)
#include "tst_element_spans.moc"
