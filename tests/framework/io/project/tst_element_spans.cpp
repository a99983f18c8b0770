#include "framework/io/project/element_spans.h"
#include "tests/support/file_test_main.h"

class ElementSpansTest : public QObject {
    Q_OBJECT
private slots:
    void spans_data();
    void spans();
    void replacing();
    void xml_elements_data();
    void xml_elements();
};

void ElementSpansTest::spans_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("span"); // null: none found
    QTest::addColumn<bool>("complete");
    QTest::newRow("element") << QByteArray("<a><c x=\"1\">t</c><d/></a>") << QByteArray("<c x=\"1\">t</c>") << true;
    QTest::newRow("empty form") << QByteArray("<a>\n  <c/>\n</a>") << QByteArray("<c/>") << true;
    QTest::newRow("empty form with attributes") << QByteArray("<c id=\"1\"/><c>2</c>") << QByteArray("<c id=\"1\"/>") << true;
    QTest::newRow("unclosed runs to the end") << QByteArray("<a><c><b/>") << QByteArray("<c><b/>") << false;
    QTest::newRow("longer name is another element") << QByteArray("<cc>1</cc><c>2</c>") << QByteArray("<c>2</c>") << true;
    QTest::newRow("first in document order") << QByteArray("<c>1</c><c/>") << QByteArray("<c>1</c>") << true;
    QTest::newRow("none") << QByteArray("<a><b/></a>") << QByteArray() << false;
    QTest::newRow("empty data") << QByteArray("") << QByteArray() << false;
}

void ElementSpansTest::spans()
{
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, span);
    QFETCH(bool, complete);
    int start = -1;
    int end = -1;
    QCOMPARE(mko::io::find_element_span(data, "c", start, end), !span.isNull());
    QCOMPARE(mko::io::cut_element(data, "c"), span.isNull() ? QByteArray() : span);
    if (!span.isNull())
        QCOMPARE(data.mid(start, end - start), span);
    QCOMPARE(mko::io::is_complete_element(span, "c"), complete);
}

void ElementSpansTest::replacing()
{
    QByteArray data = "  <configurations/>\n  <next/>";
    QVERIFY(mko::io::replace_element(data, "configurations", "<configurations>X</configurations>"));
    QCOMPARE(data, QByteArray("  <configurations>X</configurations>\n  <next/>"));
    QVERIFY(!mko::io::replace_element(data, "missing", "Y"));
    QCOMPARE(data, QByteArray("  <configurations>X</configurations>\n  <next/>"));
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
    row("a document type", "<!DOCTYPE r [<!ENTITY e \"x\">]><r><c>&e;</c></r>", 1, {}, false);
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
