/*
 * Checks what reading an XML document does to the members of an object. Most tests parse a
 * document into one DOMArchive, read it into a fixture object, then write that object through a
 * second archive and compare the text of a single element, so a row shows reading and writing
 * together. The rest look at the members directly, or at the exception that a refused document
 * throws. Class registration runs first, and each test builds its own archives and objects, so no
 * state passes from one test or row to the next.
 */
#include "framework/core/base/text.h"
#include "framework/io/archive.h"
#include "tests/framework/io/fixtures.h"
#include "tests/framework/io/xml_text.h"
#include "tests/support/file_test_main.h"

#include "tests/support/files.h"

#include <QBuffer>
#include <QTemporaryDir>

using fixture::element_text;

namespace {

// Parses a document given as text into a fresh archive.
void load_text(mko::io::DOMArchive& archive, const QString& xml)
{
    // The document goes through a memory buffer, so these tests need no file on disk. load_device
    // answers 0 for a document it could parse, and the tests go on from there to read().
    QBuffer buffer;
    buffer.setData(xml.toUtf8());
    QCOMPARE(archive.load_device(buffer), 0);
}

// An object in a known state before reading, so every row shows what reading changed.
void fill_before(fixture::Everything& object)
{
    // The values differ from what the rows put in the XML, so a member that reading left alone is
    // told from one it set. For example, 0x1111 comes out as "1111" where word is absent from the
    // document.
    object.word = 0x1111;
    object.count = 5;
    object.inner.number = 5;
    object.inner.label = "before";
    // A real object has to be here first: the rows with NULL in this field show that it is taken
    // away again.
    object.absent = new fixture::Inner;
    // Written again, the two items are "0007 0007 ", which the row for an absent vector expects
    // unchanged.
    object.words = {7, 7};
    // Nines mark the cells that a short sequence does not reach.
    for (int& cell : object.table)
        cell = 9;
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name without that ending, which then runs once for each row, so the two names must be
// changed together.
class ArchiveReadingTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this slot once before the first test, so the registration is done before a tag
    // such as Square or Circle has to be turned into a class.
    void initTestCase() { fixture::register_fixture_classes(); }
    void lenient_reading_data();
    void lenient_reading();
    void absent_nested_field_takes_before_load_default();
    void null_leaves_non_owning_pointer_alone();
    void polymorphic_pointer_classes_from_tags();
    void unknown_or_abstract_tag_fails_data();
    void unknown_or_abstract_tag_fails();
    void empty_document_only_resets();
    void hand_written_file_reads_as_written_data();
    void hand_written_file_reads_as_written();
    void blank_text_survives_save_and_reopen_data();
    void blank_text_survives_save_and_reopen();
};

// Rows for input that is accepted although it differs from what the archive itself writes. The
// column written_again holds the field's element as the second archive writes it, indentation and
// closing line break included.
void ArchiveReadingTest::lenient_reading_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("written_again");

    QTest::newRow("root of another tag is read")
        << "<Other><word>ABCD</word></Other>" << "word" << "<word>ABCD</word>\n";
    // With both forms present the element decides: 3333 is kept and the attribute's 2222 is
    // dropped.
    QTest::newRow("element wins over attribute")
        << "<Everything word=\"2222\"><word>3333</word></Everything>" << "word" << "<word>3333</word>\n";
    // An attribute serves when there is no element of that name. Writing does not keep the form:
    // the value comes back as an element.
    QTest::newRow("atom read from an attribute")
        << "<Everything word=\"2222\"/>" << "word" << "<word>2222</word>\n";
    QTest::newRow("absent atom keeps its value")
        << "<Everything/>" << "word" << "<word>1111</word>\n";
    QTest::newRow("unknown elements are ignored")
        << "<Everything><nothing>1</nothing><word>0042</word></Everything>" << "word" << "<word>0042</word>\n";
    // An empty number is 0; a text that is no number is refused (tst_field_types).
    QTest::newRow("empty number is 0")
        << "<Everything><count></count></Everything>" << "count" << "<count>0</count>\n";
    // An element that is present but empty means no items, so the two sevens of fill_before go.
    // The next row is the counterpart: without the element they stay.
    QTest::newRow("empty element empties a vector")
        << "<Everything><words/></Everything>" << "words" << "<words>\n  <sequence></sequence>\n</words>\n";
    QTest::newRow("absent element keeps a vector")
        << "<Everything/>" << "words" << "<words>\n  <sequence>0007 0007 </sequence>\n</words>\n";
    // If each blank ended an item, an empty item would appear between 1 and 2. The written form
    // also shows the format of the items: four hexadecimal digits and a blank after each one, the
    // last included.
    QTest::newRow("two blanks are one separator")
        << "<Everything><words><sequence>1  2</sequence></words></Everything>" << "words"
        << "<words>\n  <sequence>0001 0002 </sequence>\n</words>\n";
    QTest::newRow("line break separates items")
        << "<Everything><words><sequence>1\n2 3</sequence></words></Everything>" << "words"
        << "<words>\n  <sequence>0001 0002 0003 </sequence>\n</words>\n";
    // An array has a fixed size, so three items fill the first three of six cells and the others
    // keep their 9. A vector given three items ends with exactly three.
    QTest::newRow("short sequence keeps the rest of an array")
        << "<Everything><table><sequence>1 2 3</sequence></table></Everything>" << "table"
        << "<table>\n  <sequence>1 2 3 9 9 9 </sequence>\n</table>\n";
    // The items 7 and 8 have no cell to go to. They are passed over without an exception.
    QTest::newRow("long sequence fills the array and ignores the rest")
        << "<Everything><table><sequence>1 2 3 4 5 6 7 8</sequence></table></Everything>" << "table"
        << "<table>\n  <sequence>1 2 3 4 5 6 </sequence>\n</table>\n";
    // The field held an object from fill_before. The word NULL as the element's text clears the
    // pointer, and a null pointer is written as the same word.
    QTest::newRow("NULL deletes an owned object")
        << "<Everything><absent>NULL</absent></Everything>" << "absent" << "<absent>NULL</absent>\n";
    // The class of a nested object is fixed by its member, so the tag Whatever is not looked at
    // and the object is written under Inner. Here label comes from an attribute and number from an
    // element.
    QTest::newRow("nested object of any tag")
        << "<Everything><inner><Whatever label=\"z\"><number>3</number></Whatever></inner></Everything>" << "inner"
        << "<inner>\n  <Inner label=\"z\">\n    <number>3</number>\n  </Inner>\n</inner>\n";
    // fill_before does not touch this pointer, so the container it leads to has to come from
    // reading the element.
    QTest::newRow("pointer to a sequence is created")
        << "<Everything><numbers_owned><sequence>4 5</sequence></numbers_owned></Everything>" << "numbers_owned"
        << "<numbers_owned>\n  <sequence>4 5 </sequence>\n</numbers_owned>\n";
    // Each item sits in its own ptr element, so a null item keeps its place in the sequence. The
    // second item's class follows from the tag inside it, and the members that the document does
    // not give are written as 0.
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

    // The object is filled before the read and not after it, since the rows compare what reading
    // changed with what it left.
    mko::io::DOMArchive reader;
    load_text(reader, xml);
    fixture::Everything object;
    fill_before(object);
    reader.read(object);

    // A separate archive writes the object, so the compared text can come only from its members
    // and not from the document that was loaded.
    mko::io::DOMArchive writer;
    writer.write(object);
    QCOMPARE(element_text(writer, field), written_again);
}

// A nested object whose element is present is reset before its fields are read. The document gives
// number but no label, so label becomes "default" and does not keep the "before" of fill_before.
// An absent field of the outer object does keep its value, as the rows of lenient_reading show.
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
    // Declared before the object that points to it, so it is destroyed after that object. It lives
    // on the stack: if reading NULL deleted what the pointer leads to, the delete would hit memory
    // that was never allocated with new.
    fixture::Borrowed borrowed;
    fixture::Everything object;
    object.borrowed = &borrowed;
    reader.read(object);
    // For an owned pointer NULL clears the member; here the address must be the same as before the
    // read.
    QCOMPARE(object.borrowed, &borrowed);
}

void ArchiveReadingTest::polymorphic_pointer_classes_from_tags()
{
    // One object takes both reads. The second read therefore finds a Triangle in place and has to
    // put a Circle there, which a fresh object would not test.
    fixture::Everything object;
    {
        mko::io::DOMArchive reader;
        load_text(reader, QStringLiteral("<Everything><shape><Triangle><corners>3</corners></Triangle></shape></Everything>"));
        reader.read(object);
    }
    // The check comes after the archive of the first read is gone, so the new object must not
    // depend on it. This pointer must not be used after the second read, which replaces the
    // object.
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
    // An unknown tag and the abstract base give the same message, as neither leads to a class to
    // create. Polygon differs: its class is found, but an object of it can not be made, and this
    // gives the other message.
    QTest::newRow("unknown") << "Hexagon" << "Can not find a class for a tagname Hexagon";
    QTest::newRow("abstract base itself") << "Shape" << "Can not find a class for a tagname Shape";
    QTest::newRow("abstract replacement") << "Polygon" << "Action not supported";
}

void ArchiveReadingTest::unknown_or_abstract_tag_fails()
{
    QFETCH(QString, tag);
    QFETCH(QString, message);
    mko::io::DOMArchive reader;
    // The failing shape stands between two good fields on purpose: word shows what happens before
    // the failure and words what happens after it.
    load_text(reader, QStringLiteral("<Everything><word>00AA</word><shape><%1/></shape><words><sequence>5</sequence>"
                                     "</words></Everything>").arg(tag));
    fixture::Everything object;
    // Three items against the single one in the document: the size tells whether this field was
    // reached.
    object.words = {1, 2, 3};
    try {
        reader.read(object);
        QFAIL("reading must fail");
    } catch (const mko::io::exception& e) {
        // The catch takes the common base, since the rows fail with different exception types. The
        // message tells them apart.
        QCOMPARE(QString::fromLatin1(e.what()), message);
    }
    // Fields before the failure were read; the rest were not reached.
    QCOMPARE(object.word, (unsigned short)0x00AA);
    // A failed creation leaves the pointer null, not pointing to a half-made object.
    QVERIFY(object.shape == nullptr);
    QCOMPARE(object.words.size(), size_t(3));
}

// Reading from an archive into which nothing was loaded is no error. The object gets its defaults
// as before any read, so number goes from 8 to -1, and no field is set after that.
void ArchiveReadingTest::empty_document_only_resets()
{
    mko::io::DOMArchive empty;
    fixture::Inner object;
    object.number = 8;
    empty.read(object);
    QCOMPARE(object.number, -1);
    QCOMPARE(object.label, std::string("default"));
}

// Files written or touched up by hand: comments and processing instructions carry nothing,
// any white space separates the items of a sequence, and what cannot be read as written (a
// number its field cannot hold, text among elements) is refused with the element named.
// Each row's expected field is what the file says, as the archive writes it.
void ArchiveReadingTest::hand_written_file_reads_as_written_data()
{
    // An empty written_again marks a refused document, so a row that expects a value must give its
    // text here, and only refused rows fill the column named.
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("written_again"); // empty: refused
    QTest::addColumn<QString>("named");         // the element the refusal names

    // The rows that differ only in a comment or a processing instruction share this text: the two
    // objects must come out in order and with none added or lost.
    const QString two_inners = "<inners>\n  <sequence>\n    <Inner label=\"a\">\n      <number>1</number>\n"
                               "    </Inner>\n    <Inner label=\"b\">\n      <number>2</number>\n    </Inner>\n"
                               "  </sequence>\n</inners>\n";
    const QString inner_a = "<Inner label=\"a\"><number>1</number></Inner>";
    const QString inner_b = "<Inner label=\"b\"><number>2</number></Inner>";
    // A sequence of objects.
    QTest::newRow("objects: comment before the first")
        << "<Everything><inners><sequence><!-- c -->" + inner_a + inner_b + "</sequence></inners></Everything>"
        << "inners" << two_inners << QString();
    QTest::newRow("objects: comment after the last")
        << "<Everything><inners><sequence>" + inner_a + inner_b + "<!-- c --></sequence></inners></Everything>"
        << "inners" << two_inners << QString();
    QTest::newRow("objects: processing instruction between")
        << "<Everything><inners><sequence>" + inner_a + "<?pi x?>" + inner_b + "</sequence></inners></Everything>"
        << "inners" << two_inners << QString();
    QTest::newRow("objects: comment first in the field")
        << "<Everything><inners><!-- c --><sequence>" + inner_a + inner_b + "</sequence></inners></Everything>"
        << "inners" << two_inners << QString();
    // Blank text between objects would be layout, but x is content with no place to go. The
    // refusal names the element directly around the text, so it is sequence here and Inner in the
    // next row.
    QTest::newRow("objects: stray text between")
        << "<Everything><inners><sequence>" + inner_a + " x " + inner_b + "</sequence></inners></Everything>"
        << "inners" << QString() << "sequence";
    QTest::newRow("objects: stray text in an object")
        << "<Everything><inners><sequence><Inner>7<number>1</number></Inner></sequence></inners></Everything>"
        << "inners" << QString() << "Inner";
    // The comment must not be taken for the object. The label is "default" and not "before"
    // because the nested object is reset before it is read.
    QTest::newRow("object: comment first in the field")
        << "<Everything><inner><!-- c --><Inner><number>3</number></Inner></inner></Everything>"
        << "inner" << "<inner>\n  <Inner label=\"default\">\n    <number>3</number>\n  </Inner>\n</inner>\n"
        << QString();
    QTest::newRow("pointer: comment before its object")
        << "<Everything><shape><!-- c --><Square><side>2</side></Square></shape></Everything>" << "shape"
        << "<shape>\n  <Square>\n    <colour>0</colour>\n    <corners>0</corners>\n    <side>2</side>\n"
           "  </Square>\n</shape>\n"
        << QString();
    // White space around the word does not count, so this still means a null pointer and not stray
    // text.
    QTest::newRow("pointer: NULL on a line of its own")
        << "<Everything><absent>\n  NULL\n</absent></Everything>" << "absent" << "<absent>NULL</absent>\n"
        << QString();

    // A sequence of words.
    const QString three_words = "<words>\n  <sequence>0001 0002 0003 </sequence>\n</words>\n";
    QTest::newRow("words: comment first") << "<Everything><words><sequence><!-- c -->1 2 3</sequence></words>"
                                             "</Everything>"
                                          << "words" << three_words << QString();
    // The comment splits the text into two nodes, "1 " and " 2 3". All the text of the element has
    // to be put together before it is cut into items, or the words after the comment would be
    // lost.
    QTest::newRow("words: comment between")
        << "<Everything><words><sequence>1 <!-- c --> 2 3</sequence></words></Everything>" << "words" << three_words
        << QString();
    QTest::newRow("words: tabs") << "<Everything><words><sequence>1\t2\t3</sequence></words></Everything>"
                                 << "words" << three_words << QString();
    // Both kinds of line ending separate items, and the blanks and breaks before the first and
    // after the last add no empty items.
    QTest::newRow("words: a line each")
        << "<Everything><words><sequence>\n 1\n 2\r\n 3\n</sequence></words></Everything>" << "words"
        << three_words << QString();
    // CDATA is text like any other: "1 2" and " 3" join to three items.
    QTest::newRow("words: CDATA") << "<Everything><words><sequence><![CDATA[1 2]]> 3</sequence></words></Everything>"
                                  << "words" << three_words << QString();
    QTest::newRow("words: comment first in the field")
        << "<Everything><words><!-- c --><sequence>1 2 3</sequence></words></Everything>" << "words" << three_words
        << QString();
    // The items are hexadecimal, so 10000 is 65536, one more than 16 bits hold. For a bad item the
    // refusal names the field, words, and not the sequence element around it.
    QTest::newRow("words: a word beyond 16 bits")
        << "<Everything><words><sequence>1 10000 3</sequence></words></Everything>" << "words" << QString() << "words";
    // Text outside the sequence is refused even though a good sequence follows. Taking only the
    // sequence would drop the 1 and 2 without a word.
    QTest::newRow("words: text beside the sequence")
        << "<Everything><words>1 2<sequence>3</sequence></words></Everything>" << "words" << QString() << "words";
    QTest::newRow("words: text instead of the sequence")
        << "<Everything><words>1 2 3</words></Everything>" << "words" << QString() << "words";
    QTest::newRow("numbers: beyond 32 bits")
        << "<Everything><table><sequence>1 99999999999</sequence></table></Everything>" << "table" << QString()
        << "table";

    // A single value.
    QTest::newRow("value: comment inside") << "<Everything><word>00<!-- c -->AB</word></Everything>" << "word"
                                           << "<word>00AB</word>\n" << QString();
    // The text after the comment is the value. Looking at the first child node alone would find no
    // text, and an empty number is read as 0.
    QTest::newRow("value: comment first") << "<Everything><count><!-- c -->3000</count></Everything>" << "count"
                                          << "<count>3000</count>\n" << QString();
    QTest::newRow("value: processing instruction first")
        << "<Everything><count><?pi x?>3000</count></Everything>" << "count" << "<count>3000</count>\n" << QString();
    // The two pieces "30" and "00" join without a gap to 3000. Compare the row of two numbers,
    // where a blank between the same digits gets the text refused.
    QTest::newRow("value: CDATA") << "<Everything><count><![CDATA[30]]>00</count></Everything>" << "count"
                                  << "<count>3000</count>\n" << QString();
    QTest::newRow("value: on lines of its own") << "<Everything><count>\n  3000\n</count></Everything>" << "count"
                                                << "<count>3000</count>\n" << QString();
    QTest::newRow("value: a word of a pair on a line of its own")
        << "<Everything><power>\n  ON\n</power></Everything>" << "power" << "<power>ON</power>\n" << QString();
    QTest::newRow("value: an enumeration's name on a line of its own")
        << "<Everything><bus>\n  USB\n</bus></Everything>" << "bus" << "<bus>USB</bus>\n" << QString();
    QTest::newRow("value: two numbers") << "<Everything><count>30 00</count></Everything>" << "count" << QString()
                                        << "count";
    QTest::newRow("value: beyond 32 bits") << "<Everything><count>99999999999</count></Everything>" << "count"
                                           << QString() << "count";
    // One less than the smallest 32-bit number, -2147483648.
    QTest::newRow("value: below 32 bits") << "<Everything><count>-2147483649</count></Everything>" << "count"
                                          << QString() << "count";
    // Cut to its low 16 bits this would be FFFF, a valid word that the file does not say.
    QTest::newRow("value: a 16-bit word beyond FFFF") << "<Everything><word>1FFFF</word></Everything>" << "word"
                                                      << QString() << "word";
    QTest::newRow("value: enumeration beyond 32 bits") << "<Everything><bus>99999999999</bus></Everything>" << "bus"
                                                       << QString() << "bus";
    // The digit 3 could be read on its own, but an element beside it means the field is not a
    // plain value, so the whole is refused.
    QTest::newRow("value: text beside an element")
        << "<Everything><count>3<x/></count></Everything>" << "count" << QString() << "count";
    // The limits hold for attributes too, and the refusal then gives the attribute's name. The
    // number is 2 to the power 32: its low 32 bits are all zero, so a cut would turn it into 0.
    QTest::newRow("attribute: beyond 32 bits") << "<Everything attribute=\"4294967296\"/>" << "attribute"
                                               << QString() << "attribute";
}

void ArchiveReadingTest::hand_written_file_reads_as_written()
{
    QFETCH(QString, xml);
    QFETCH(QString, field);
    QFETCH(QString, written_again);
    QFETCH(QString, named);

    // These documents go through a real file and load(), unlike the rows of lenient_reading. The
    // directory and the file in it are removed when dir goes out of scope.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("hand.xml"));
    QVERIFY(fixture::write_file(file, xml.toUtf8()));
    mko::io::DOMArchive reader;
    QCOMPARE(reader.load(file), 0);
    fixture::Everything object;
    fill_before(object);
    // Stays empty when reading succeeds. Both branches below rely on that: a refused row needs
    // text in it, the others need none.
    QString refusal;
    try {
        reader.read(object);
    } catch (const mko::io::bad_value& error) {
        refusal = to_qstring(error.what());
        // Only bad_value carries an element's name. Other exceptions are not caught here, so they
        // fail the test. A row that should be read has an empty name, so an unexpected refusal
        // that names an element already fails at this check.
        QCOMPARE(QString::fromStdString(error.element()), named);
    }
    if (written_again.isEmpty()) {
        // The message shown to the user must name the element as well, not just the exception's
        // own field.
        QVERIFY2(refusal.contains(QStringLiteral("элемента %1: ").arg(named)), qPrintable(refusal));
        return;
    }
    QVERIFY2(refusal.isEmpty(), qPrintable(refusal));
    mko::io::DOMArchive writer;
    writer.write(object);
    if (field == QLatin1String("attribute"))
        QCOMPARE(writer.documentElement().attribute(field), written_again);
    else
        QCOMPARE(element_text(writer, field), written_again);
}

// A text of blanks or tabs alone (a device name of one blank) is written so that it comes
// back as it was: in an element, in a sequence of texts, in an attribute. The file the
// program writes again is the file it read.
void ArchiveReadingTest::blank_text_survives_save_and_reopen_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("one blank") << " ";
    // By the XML standard a raw tab or line break in an attribute value is read as a blank. This
    // row and the one with the line break therefore come back only if the writer puts such
    // characters as character references.
    QTest::newRow("a tab") << "\t";
    QTest::newRow("blanks and a tab") << "  \t ";
    QTest::newRow("a line break") << "\n";
    QTest::newRow("blanks around a word") << "  a  ";
}

void ArchiveReadingTest::blank_text_survives_save_and_reopen()
{
    QFETCH(QString, text);
    const std::string value = to_std_string(text);
    fixture::Everything object;
    // The same text goes to three places that are written differently: name is an element, strings
    // a sequence of texts, and label an attribute of the nested object. The item "x" shows that
    // the end of the first text is still found.
    object.name = value;
    object.strings = {value, "x"};
    object.inner.label = value;

    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("first.xml"));
    const QString second = dir.filePath(QStringLiteral("second.xml"));
    mko::io::DOMArchive writer;
    writer.write(object);
    QCOMPARE(writer.save(first), 0);

    mko::io::DOMArchive reader;
    QCOMPARE(reader.load(first), 0);
    // A fresh object, so the values compared below come from the file and not from the object that
    // was saved.
    fixture::Everything read;
    reader.read(read);
    QCOMPARE(read.name, value);
    QCOMPARE(read.strings, (std::list<std::string>{value, "x"}));
    QCOMPARE(read.inner.label, value);

    mko::io::DOMArchive again;
    again.write(read);
    QCOMPARE(again.save(second), 0);
    // Comparing bytes also covers the members that were not compared above: if one had changed on
    // the way, the second file would differ.
    QCOMPARE(fixture::file_bytes(second), fixture::file_bytes(first));
}

// The moc output is included after this line because the class with Q_OBJECT is declared in this
// source and not in a header.
TAVRIN_FILE_TEST_MAIN(ArchiveReadingTest)
#include "tst_archive_reading.moc"
