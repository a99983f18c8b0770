#include "framework/io/project/element_spans.h"
#include "tests/support/file_test_main.h"

class ElementSpansTest : public QObject {
    Q_OBJECT
private slots:
    void spans_data();
    void spans();
    void replacing();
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

TAVRIN_FILE_TEST_MAIN(ElementSpansTest)
#include "tst_element_spans.moc"
