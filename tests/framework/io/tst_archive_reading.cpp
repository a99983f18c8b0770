#include "framework/core/base/text.h"
#include "framework/io/archive.h"
#include "tests/framework/io/fixtures.h"
#include "tests/framework/io/xml_text.h"
#include "tests/support/file_test_main.h"

#include <QBuffer>

using fixture::element_text;

namespace {

// Parses a document given as text into a fresh archive.
void load_text(mko::io::DOMArchive& archive, const QString& xml)
{
    QBuffer buffer;
    buffer.setData(xml.toUtf8());
    QCOMPARE(archive.load_device(buffer), 0);
}

// An object in a known state before reading, so every row shows what reading changed.
void fill_before(fixture::Everything& object)
{
    object.word = 0x1111;
    object.count = 5;
    object.inner.number = 5;
    object.inner.label = "before";
    object.absent = new fixture::Inner;
    object.words = {7, 7};
    for (int& cell : object.table)
        cell = 9;
}

} // namespace

class ArchiveReadingTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { fixture::register_fixture_classes(); }
    void lenient_reading_data();
    void lenient_reading();
    void absent_nested_field_takes_before_load_default();
    void null_leaves_non_owning_pointer_alone();
    void polymorphic_pointer_classes_from_tags();
    void unknown_or_abstract_tag_fails_data();
    void unknown_or_abstract_tag_fails();
    void empty_document_only_resets();
};

void ArchiveReadingTest::lenient_reading_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("written_again");

    QTest::newRow("root of another tag is read")
        << "<Other><word>ABCD</word></Other>" << "word" << "<word>ABCD</word>\n";
    QTest::newRow("element wins over attribute")
        << "<Everything word=\"2222\"><word>3333</word></Everything>" << "word" << "<word>3333</word>\n";
    QTest::newRow("atom read from an attribute")
        << "<Everything word=\"2222\"/>" << "word" << "<word>2222</word>\n";
    QTest::newRow("absent atom keeps its value")
        << "<Everything/>" << "word" << "<word>1111</word>\n";
    QTest::newRow("unknown elements are ignored")
        << "<Everything><nothing>1</nothing><word>0042</word></Everything>" << "word" << "<word>0042</word>\n";
    // An empty number is 0; a text that is no number is refused (tst_field_types).
    QTest::newRow("empty number is 0")
        << "<Everything><count></count></Everything>" << "count" << "<count>0</count>\n";
    QTest::newRow("empty element empties a vector")
        << "<Everything><words/></Everything>" << "words" << "<words>\n  <sequence></sequence>\n</words>\n";
    QTest::newRow("absent element keeps a vector")
        << "<Everything/>" << "words" << "<words>\n  <sequence>0007 0007 </sequence>\n</words>\n";
    QTest::newRow("two blanks are one separator")
        << "<Everything><words><sequence>1  2</sequence></words></Everything>" << "words"
        << "<words>\n  <sequence>0001 0002 </sequence>\n</words>\n";
    QTest::newRow("line break joins numbers into one item")
        << "<Everything><words><sequence>1\n2 3</sequence></words></Everything>" << "words"
        << "<words>\n  <sequence>0001 0003 </sequence>\n</words>\n";
    QTest::newRow("short sequence keeps the rest of an array")
        << "<Everything><table><sequence>1 2 3</sequence></table></Everything>" << "table"
        << "<table>\n  <sequence>1 2 3 9 9 9 </sequence>\n</table>\n";
    QTest::newRow("long sequence fills the array and ignores the rest")
        << "<Everything><table><sequence>1 2 3 4 5 6 7 8</sequence></table></Everything>" << "table"
        << "<table>\n  <sequence>1 2 3 4 5 6 </sequence>\n</table>\n";
    QTest::newRow("NULL deletes an owned object")
        << "<Everything><absent>NULL</absent></Everything>" << "absent" << "<absent>NULL</absent>\n";
    QTest::newRow("nested object of any tag")
        << "<Everything><inner><Whatever label=\"z\"><number>3</number></Whatever></inner></Everything>" << "inner"
        << "<inner>\n  <Inner label=\"z\">\n    <number>3</number>\n  </Inner>\n</inner>\n";
    QTest::newRow("pointer to a sequence is created")
        << "<Everything><numbers_owned><sequence>4 5</sequence></numbers_owned></Everything>" << "numbers_owned"
        << "<numbers_owned>\n  <sequence>4 5 </sequence>\n</numbers_owned>\n";
    QTest::newRow("sequence of pointers with NULL")
        << "<Everything><shapes><sequence><ptr>NULL</ptr><ptr><Square><side>2</side></Square></ptr></sequence>"
           "</shapes></Everything>"
        << "shapes"
        << "<shapes>\n  <sequence>\n    <ptr>NULL</ptr>\n    <ptr>\n      <Square>\n        <colour>0</colour>\n"
           "        <corners>0</corners>\n        <side>2</side>\n      </Square>\n    </ptr>\n  </sequence>\n</shapes>\n";
}

void ArchiveReadingTest::lenient_reading()
{
    QFETCH(QString, xml);
    QFETCH(QString, field);
    QFETCH(QString, written_again);

    mko::io::DOMArchive reader;
    load_text(reader, xml);
    fixture::Everything object;
    fill_before(object);
    reader.read(object);

    mko::io::DOMArchive writer;
    writer.write(object);
    QCOMPARE(element_text(writer, field), written_again);
}

void ArchiveReadingTest::absent_nested_field_takes_before_load_default()
{
    mko::io::DOMArchive reader;
    load_text(reader, QStringLiteral("<Everything><inner><Inner><number>4</number></Inner></inner></Everything>"));
    fixture::Everything object;
    fill_before(object);
    reader.read(object);
    QCOMPARE(object.inner.number, 4);
    QCOMPARE(object.inner.label, std::string("default")); // from Inner::before_load
}

void ArchiveReadingTest::null_leaves_non_owning_pointer_alone()
{
    mko::io::DOMArchive reader;
    load_text(reader, QStringLiteral("<Everything><borrowed>NULL</borrowed></Everything>"));
    fixture::Borrowed borrowed;
    fixture::Everything object;
    object.borrowed = &borrowed;
    reader.read(object);
    QCOMPARE(object.borrowed, &borrowed);
}

void ArchiveReadingTest::polymorphic_pointer_classes_from_tags()
{
    fixture::Everything object;
    {
        mko::io::DOMArchive reader;
        load_text(reader, QStringLiteral("<Everything><shape><Triangle><corners>3</corners></Triangle></shape></Everything>"));
        reader.read(object);
    }
    auto* triangle = dynamic_cast<fixture::Triangle*>(object.shape);
    QVERIFY(triangle);
    QCOMPARE(triangle->corners, 3);
    {
        mko::io::DOMArchive reader;
        load_text(reader, QStringLiteral("<Everything><shape><Circle><radius>2.5</radius></Circle></shape></Everything>"));
        reader.read(object);
    }
    auto* circle = dynamic_cast<fixture::Circle*>(object.shape);
    QVERIFY(circle);
    QCOMPARE(circle->radius, 2.5);
}

void ArchiveReadingTest::unknown_or_abstract_tag_fails_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown") << "Hexagon" << "Can not find a class for a tagname Hexagon";
    QTest::newRow("abstract base itself") << "Shape" << "Can not find a class for a tagname Shape";
    QTest::newRow("abstract replacement") << "Polygon" << "Action not supported";
}

void ArchiveReadingTest::unknown_or_abstract_tag_fails()
{
    QFETCH(QString, tag);
    QFETCH(QString, message);
    mko::io::DOMArchive reader;
    load_text(reader, QStringLiteral("<Everything><word>00AA</word><shape><%1/></shape><words><sequence>5</sequence>"
                                     "</words></Everything>").arg(tag));
    fixture::Everything object;
    object.words = {1, 2, 3};
    try {
        reader.read(object);
        QFAIL("reading must fail");
    } catch (const mko::io::exception& e) {
        QCOMPARE(QString::fromLatin1(e.what()), message);
    }
    // Fields before the failure were read; the rest were not reached.
    QCOMPARE(object.word, (unsigned short)0x00AA);
    QVERIFY(object.shape == nullptr);
    QCOMPARE(object.words.size(), size_t(3));
}

void ArchiveReadingTest::empty_document_only_resets()
{
    mko::io::DOMArchive empty;
    fixture::Inner object;
    object.number = 8;
    empty.read(object);
    QCOMPARE(object.number, -1);
    QCOMPARE(object.label, std::string("default"));
}

TAVRIN_FILE_TEST_MAIN(ArchiveReadingTest)
#include "tst_archive_reading.moc"
