/*
 * Checks the XML text that DOMArchive makes of fixture objects. A test fills an object, writes it
 * to a fresh archive and compares either the whole output or one element, which element_text
 * re-serialises with two-space indentation, so the expected strings depend on blanks and line ends
 * too. The rows of forms_data() all describe the one object that forms() builds. The escaping test
 * also reads its bytes back into a second object.
 */
#include "framework/core/base/text.h"
#include "framework/io/archive.h"
#include "tests/framework/io/fixtures.h"
#include "tests/framework/io/xml_text.h"
#include "tests/support/file_test_main.h"

using fixture::element_text;

class XmlFormsTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this once before the first test, so the fixture classes are registered by the
    // time an archive is used.
    void initTestCase() { fixture::register_fixture_classes(); }
    void message_record_lines();
    void window_parameters_record();
    void forms_data();
    void forms();
    void object_without_fields_is_empty();
    void skipped_field_leaves_nothing();
    void identity_attribute_only_when_asked_and_not_empty();
    void special_characters_are_escaped();
    void polymorphic_pointee_takes_its_own_tag();
};

// Compares the raw output of to_bytes(), not a re-serialised element, so this pins the layout of a
// whole record. gaptime is expected in decimal, while the other numbers are four-digit upper-case
// hex: 0x80 becomes 0080.
void XmlFormsTest::message_record_lines()
{
    fixture::Message message;
    message.gaptime = 0;
    message.bccw = 0x80;
    message.cmd = 0x821;
    message.cmd2 = 0;
    // A blank follows each item of the sequence, the last one included, hence "ABCD " before the
    // closing tag.
    message.data = {1, 2, 0xABCD};
    mko::io::DOMArchive archive;
    archive.write(message);

    QCOMPARE(QString::fromUtf8(archive.to_bytes()),
             QStringLiteral("<Message>\n"
                            "  <gaptime>0</gaptime>\n"
                            "  <bccw>0080</bccw>\n"
                            "  <cmd>0821</cmd>\n"
                            "  <cmd2>0000</cmd2>\n"
                            "  <data>\n"
                            "    <sequence>0001 0002 ABCD </sequence>\n"
                            "  </data>\n"
                            "</Message>\n"));
}

// The root tag is expected to be DeviceWindowParameters although the C++ type is WindowParameters,
// so the tag cannot be derived from the type's name in the source.
void XmlFormsTest::window_parameters_record()
{
    fixture::WindowParameters parameters;
    parameters.left = 10;
    parameters.top = 20;
    parameters.visible = true;
    parameters.state = 2;
    mko::io::DOMArchive archive;
    archive.write(parameters);
    QCOMPARE(element_text(archive),
             QStringLiteral("<DeviceWindowParameters>\n  <Left>10</Left>\n  <Top>20</Top>\n"
                            "  <Visible>TRUE</Visible>\n  <State>2</State>\n</DeviceWindowParameters>\n"));
}

// A row pairs a field name with the text expected for that field's element. The values behind the
// text are set in forms(), so a change there has to be matched here.
void XmlFormsTest::forms_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("xml");

    QTest::newRow("atom") << "word" << "<word>BEEF</word>\n";
    // This field writes ON where Visible in the record above writes TRUE: the words for a bool
    // belong to the field.
    QTest::newRow("bool with word pair") << "power" << "<power>ON</power>\n";
    QTest::newRow("enumeration name") << "bus" << "<bus>USB</bus>\n";
    QTest::newRow("enumeration without names") << "plain" << "<plain>1</plain>\n";
    // The field's element wraps a second one named after the class; label sits on that inner
    // element as an attribute, number as a child.
    QTest::newRow("nested object") << "inner" << "<inner>\n  <Inner label=\"in\">\n    <number>7</number>\n  </Inner>\n</inner>\n";
    // forms() does not assign this field, so the row relies on a fresh object holding a null
    // pointer there.
    QTest::newRow("null pointer") << "absent" << "<absent>NULL</absent>\n";
    QTest::newRow("pointer to an object") << "shape" << "<shape>\n  <Square>\n    <colour>3</colour>\n    <corners>4</corners>\n    <side>9</side>\n  </Square>\n</shape>\n";
    QTest::newRow("pointer to a sequence") << "numbers_owned" << "<numbers_owned>\n  <sequence>5 6 </sequence>\n</numbers_owned>\n";
    QTest::newRow("sequence of strings") << "strings" << "<strings>\n  <sequence>\n    <string>a</string>\n    <string>b c</string>\n  </sequence>\n</strings>\n";
    QTest::newRow("sequence of other atoms") << "words" << "<words>\n  <sequence>0001 00FF </sequence>\n</words>\n";
    QTest::newRow("sequence of objects") << "inners" << "<inners>\n  <sequence>\n    <Inner label=\"x\">\n      <number>1</number>\n    </Inner>\n  </sequence>\n</inners>\n";
    // A null entry keeps its own ptr element, so the Circle still reads as the second item. The
    // radius 1.5 is expected with six decimals.
    QTest::newRow("sequence of pointers") << "shapes" << "<shapes>\n  <sequence>\n    <ptr>NULL</ptr>\n    <ptr>\n      <Circle>\n        <colour>0</colour>\n        <radius>1.500000</radius>\n      </Circle>\n    </ptr>\n  </sequence>\n</shapes>\n";
    // The empty inner row is expected as an opening and a closing tag, not as the short form
    // <sequence/>.
    QTest::newRow("sequence of sequences") << "rows" << "<rows>\n  <sequence>\n    <container>\n      <sequence>1 2 </sequence>\n    </container>\n    <container>\n      <sequence></sequence>\n    </container>\n  </sequence>\n</rows>\n";
    QTest::newRow("fixed array") << "table" << "<table>\n  <sequence>0 1 2 3 4 5 </sequence>\n</table>\n";
}

// Writes the same fully filled object for each row and picks out the row's field, so the attribute
// checks at the end are repeated with each row as well.
void XmlFormsTest::forms()
{
    QFETCH(QString, field);
    QFETCH(QString, xml);

    fixture::Everything object;
    object.attribute = 42;
    object.word = 0xBEEF;
    object.power = true;
    object.bus = fixture::BusType::USB;
    object.plain = fixture::Plain::B;
    object.inner.number = 7;
    object.inner.label = "in";
    auto* square = new fixture::Square;
    square->colour = 3;
    square->corners = 4;
    square->side = 9;
    object.shape = square;
    object.numbers_owned = new std::vector<int>{5, 6};
    object.strings = {"a", "b c"};
    object.words = {1, 0xFF};
    object.inners.resize(1);
    object.inners[0].number = 1;
    object.inners[0].label = "x";
    auto* circle = new fixture::Circle;
    circle->radius = 1.5;
    object.shapes = {nullptr, circle};
    object.rows = {{1, 2}, {}};
    for (int i = 0; i < 6; ++i)
        object.table[i] = i;

    mko::io::DOMArchive archive;
    archive.write(object);
    QCOMPARE(element_text(archive, field), xml);
    // Atoms flagged as attributes sit on the object's element instead.
    QCOMPARE(archive.documentElement().attribute(QStringLiteral("attribute")), QStringLiteral("42"));
    // Looks for a child too, since a value written in both places would pass the attribute check
    // alone.
    QVERIFY(archive.documentElement().firstChildElement(QStringLiteral("attribute")).isNull());
}

// A class with no fields gets the text EMPTY, unlike an object whose fields are all skipped, which
// gives a bare <Inner/> in the next test.
void XmlFormsTest::object_without_fields_is_empty()
{
    fixture::NoFields object;
    mko::io::DOMArchive archive;
    archive.write(object);
    QCOMPARE(element_text(archive), QStringLiteral("<NoFields>EMPTY</NoFields>\n"));
}

// Skips one field written as an attribute and one written as a child, so both ways of writing are
// covered.
void XmlFormsTest::skipped_field_leaves_nothing()
{
    fixture::Inner object;
    object.label = "hidden";
    mko::io::IMetaobject* meta = object.metaobject();
    meta->find_field("label")->set_skipped(true);
    meta->find_field("number")->set_skipped(true);
    mko::io::DOMArchive archive;
    archive.write(object);
    // Cleared before the comparisons because a failing QCOMPARE returns at once and would leave
    // the marks set.
    meta->clear_skip_marks();
    QCOMPARE(element_text(archive), QStringLiteral("<Inner/>\n"));
    QVERIFY(!meta->find_field("label")->skipped());
}

namespace {
// Turns on the inherited write_ids_ flag from a constructor, which leaves a plain DOMArchive as
// the case with ids off.
class ArchiveWithIds : public mko::io::DOMArchive {
public:
    ArchiveWithIds() { write_ids_ = true; }
};
} // namespace

void XmlFormsTest::identity_attribute_only_when_asked_and_not_empty()
{
    fixture::Inner object;
    object.identity = "cfg.1";
    {
        mko::io::DOMArchive plain;
        plain.write(object);
        QVERIFY(!plain.documentElement().hasAttribute(QStringLiteral("id")));
    }
    {
        ArchiveWithIds with_ids;
        with_ids.write(object);
        QCOMPARE(with_ids.documentElement().attribute(QStringLiteral("id")), QStringLiteral("cfg.1"));
    }
    {
        // Same object and same archive type as above; only the identity is now empty, so its
        // absence from the output comes from that alone.
        object.identity.clear();
        ArchiveWithIds with_ids;
        with_ids.write(object);
        QVERIFY(!with_ids.documentElement().hasAttribute(QStringLiteral("id")));
    }
}

void XmlFormsTest::special_characters_are_escaped()
{
    fixture::Inner object;
    object.label = cp1251("a<b & \"ОУ\"");
    mko::io::DOMArchive archive;
    archive.write(object);
    const QByteArray bytes = archive.to_bytes();
    // The two Cyrillic letters must come out as the UTF-8 pairs D0 9E and D0 A3, with the markup
    // characters around them as entities.
    QVERIFY(bytes.contains("a&lt;b &amp; &quot;\xD0\x9E\xD0\xA3&quot;"));

    // The way back: load_device() must return 0, and the label read must equal the original, with
    // entities and encoding both undone.
    mko::io::DOMArchive reader;
    QBuffer buffer;
    buffer.setData(bytes);
    QCOMPARE(reader.load_device(buffer), 0);
    fixture::Inner back;
    reader.read(back);
    QCOMPARE(back.label, object.label);
}

// The test assigns a Triangle where forms() assigns a Square, and the inner tag must follow the
// object actually pointed to.
void XmlFormsTest::polymorphic_pointee_takes_its_own_tag()
{
    fixture::Everything object;
    object.shape = new fixture::Triangle;
    mko::io::DOMArchive archive;
    archive.write(object);
    QCOMPARE(archive.documentElement().firstChildElement(QStringLiteral("shape")).firstChildElement().tagName(),
             QStringLiteral("Triangle"));
}

// The .moc include below belongs to this: a Q_OBJECT class defined in a .cpp needs its generated
// code in the same translation unit.
TAVRIN_FILE_TEST_MAIN(XmlFormsTest)
#include "tst_xml_forms.moc"
