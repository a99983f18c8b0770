/*
 * Checks the run-time class descriptions behind the archive code: the fields of a class, its
 * replacement classes, the choice of a class by tag and the creation of objects. meta() fetches a
 * description through the overloaded instance() function, and initTestCase() registers the fixture
 * classes before the first test, on which the later ones depend. The descriptions are shared by
 * all tests in the process, so registering a second time must leave them as they were. The last
 * test takes Persistent_envelope from creation through loading with a DOMArchive.
 */
#include "framework/core/base/text.h"
#include "framework/io/archive.h"
#include "framework/io/metadata.h"
#include "framework/io/persistent_envelope.h"
#include "tests/framework/io/fixtures.h"
#include "tests/support/test_main.h"

#include <QBuffer>

using namespace mko::io;

namespace {

// The null pointer only carries the type that selects the instance() overload. The static_cast
// makes no run-time check, so the description of T must really be a MetaobjectBase.
template <class T>
MetaobjectBase* meta()
{
    return static_cast<MetaobjectBase*>(instance(static_cast<const T*>(nullptr)));
}

// Keeps the order of the list, so comparisons check order too. A null list gives the same empty
// result as a list without entries.
QStringList tags(const std::vector<IMetaobject*>* list)
{
    QStringList result;
    if (list)
        for (IMetaobject* m : *list)
            result << to_qstring(m->tag());
    return result;
}

QStringList field_names(const IMetaobject* m)
{
    QStringList result;
    for (auto f = m->fields_begin(); f != m->fields_end(); ++f)
        result << to_qstring((*f)->name());
    return result;
}

} // namespace

class MetaobjectTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { fixture::register_fixture_classes(); }
    void fields_in_order_base_first();
    void field_lookup();
    void replacement_lists_in_registration_order();
    void registering_again_builds_nothing_twice();
    void resolve_data();
    void resolve();
    void resolve_must_find_throws();
    void create();
    void default_identity_is_empty();
    void persistent_envelope();
};

// Square's own "side" comes after the two fields that it shares with Triangle.
void MetaobjectTest::fields_in_order_base_first()
{
    QCOMPARE(field_names(meta<fixture::Square>()), QStringList({"colour", "corners", "side"}));
    QCOMPARE(field_names(meta<fixture::Triangle>()), QStringList({"colour", "corners"}));
    // Equal iterators mean an empty range, so a loop over the fields does not run at all.
    QVERIFY(meta<fixture::NoFields>()->fields_begin() == meta<fixture::NoFields>()->fields_end());
}

void MetaobjectTest::field_lookup()
{
    // A field belongs to the class, not to an object: address() takes the object and gives the
    // place of the member in it. The cast to int* is right only because the kind is kInteger.
    IField* side = meta<fixture::Square>()->find_field("side");
    QVERIFY(side);
    QCOMPARE(side->kind(), int(kInteger));
    fixture::Square square;
    square.side = 6;
    QCOMPARE(*static_cast<int*>(side->address(square)), 6);
    // A base field reaches the member of a derived object.
    square.colour = 2;
    QCOMPARE(*static_cast<int*>(meta<fixture::Shape>()->find_field("colour")->address(square)), 2);
    // An unknown name gives null rather than an exception, so callers have to test the result.
    QVERIFY(meta<fixture::Square>()->find_field("nothing") == nullptr);
}

// A list holds direct replacements only: Square and Triangle appear under Polygon and not under
// Shape.
void MetaobjectTest::replacement_lists_in_registration_order()
{
    QCOMPARE(tags(meta<fixture::Shape>()->replacements()), QStringList({"Polygon", "Circle"}));
    QCOMPARE(tags(meta<fixture::Polygon>()->replacements()), QStringList({"Square", "Triangle"}));
    QVERIFY(!meta<fixture::Circle>()->has_replacements());
    QVERIFY(meta<fixture::Shape>()->has_replacements());
}

// A description built anew would change the pointer, and a repeated entry would make Shape's list
// longer than Polygon, Circle.
void MetaobjectTest::registering_again_builds_nothing_twice()
{
    IMetaobject* before = meta<fixture::Polygon>();
    fixture::register_fixture_classes();
    run_startup_registrations();
    QCOMPARE(static_cast<IMetaobject*>(meta<fixture::Polygon>()), before);
    QCOMPARE(tags(meta<fixture::Shape>()->replacements()), QStringList({"Polygon", "Circle"}));
}

void MetaobjectTest::resolve_data()
{
    QTest::addColumn<QString>("declared");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("found"); // empty: null

    // Inner is returned whatever the tag says, even for "Whatever".
    QTest::newRow("plain class, any tag") << "Inner" << "Whatever" << "Inner";
    QTest::newRow("plain class, empty tag") << "Inner" << "" << "Inner";
    QTest::newRow("direct replacement") << "Shape" << "Circle" << "Circle";
    // The search goes down the lists: Shape leads to Polygon, and Polygon's own list holds
    // Triangle.
    QTest::newRow("replacement of a replacement") << "Shape" << "Triangle" << "Triangle";
    QTest::newRow("abstract replacement by direct tag") << "Shape" << "Polygon" << "Polygon";
    // Shape cannot be created, so its own tag finds nothing. Polygon cannot be created either, yet
    // the row above finds it, as a replacement of Shape.
    QTest::newRow("abstract base, own tag") << "Shape" << "Shape" << "";
    QTest::newRow("unknown tag") << "Shape" << "Hexagon" << "";
    QTest::newRow("derived class, own tag") << "Polygon" << "Square" << "Square";
    // Unlike Inner, Circle accepts its own tag only, although it has no replacements.
    QTest::newRow("derived class without replacements, other tag") << "Circle" << "Square" << "";
    QTest::newRow("derived class, its own tag") << "Circle" << "Circle" << "Circle";
}

void MetaobjectTest::resolve()
{
    QFETCH(QString, declared);
    QFETCH(QString, tag);
    QFETCH(QString, found);
    // at() throws for a name that is not in this map, so a row with a new declared class needs an
    // entry here.
    const std::map<QString, IMetaobject*> classes = {
        {"Inner", meta<fixture::Inner>()}, {"Shape", meta<fixture::Shape>()},
        {"Polygon", meta<fixture::Polygon>()}, {"Circle", meta<fixture::Circle>()}};
    // With false, a failed search gives null; the next line turns that into a null QString, which
    // equals the empty "found" column.
    IMetaobject* result = classes.at(declared)->resolve(to_std_string(tag), false);
    QCOMPARE(result ? to_qstring(result->tag()) : QString(), found);
}

void MetaobjectTest::resolve_must_find_throws()
{
    try {
        meta<fixture::Shape>()->resolve("Hexagon", true);
        QFAIL("must throw");
    } catch (const class_replacement_resolution_failed& e) {
        QCOMPARE(std::string(e.what()), std::string("Can not find a class for a tagname Hexagon"));
    }
    // An empty tag fails in the same way, and the message then ends with the blank after
    // "tagname".
    try {
        meta<fixture::Shape>()->resolve("", true);
        QFAIL("must throw");
    } catch (const exception& e) {
        QCOMPARE(std::string(e.what()), std::string("Can not find a class for a tagname "));
    }
}

void MetaobjectTest::create()
{
    // create() hands over a raw pointer that the caller owns.
    std::unique_ptr<ISerializable> square(meta<fixture::Square>()->create());
    QVERIFY(dynamic_cast<fixture::Square*>(square.get()));
    QCOMPARE(square->metaobject(), static_cast<IMetaobject*>(meta<fixture::Square>()));
    QVERIFY_EXCEPTION_THROWN(meta<fixture::Shape>()->create(), not_sup);
    QVERIFY_EXCEPTION_THROWN(meta<fixture::Polygon>()->create(), not_sup);
    // The macro above checks only the type of the exception, so the call is repeated to compare
    // its text.
    try {
        meta<fixture::Shape>()->create();
    } catch (const not_sup& e) {
        QCOMPARE(std::string(e.what()), std::string("Action not supported"));
    }
}

void MetaobjectTest::default_identity_is_empty()
{
    fixture::Square square;
    QCOMPARE(square.id(), std::string());
}

void MetaobjectTest::persistent_envelope()
{
    // Built by the start-up registrations.
    IMetaobject* m = instance(static_cast<const Persistent_envelope*>(nullptr));
    QCOMPARE(m->tag(), std::string("class-serialized-with-boost"));
    std::unique_ptr<ISerializable> created(m->create());
    auto* envelope = dynamic_cast<Persistent_envelope*>(created.get());
    QVERIFY(envelope);
    QCOMPARE(envelope->id(), std::string());
    QCOMPARE(envelope->stream(), std::string());

    DOMArchive reader;
    QBuffer buffer;
    // The buffer is passed on without being opened; load_device() has to cope with that.
    buffer.setData("<class-serialized-with-boost><stream>abc</stream></class-serialized-with-boost>");
    QCOMPARE(reader.load_device(buffer), 0);
    reader.read(*envelope);
    QCOMPARE(envelope->stream(), std::string("abc"));

    DOMArchive without_stream;
    QBuffer empty;
    empty.setData("<class-serialized-with-boost/>");
    QCOMPARE(without_stream.load_device(empty), 0);
    // The envelope still holds "abc" from the first read, so an empty stream shows a reset and not
    // merely an untouched object.
    without_stream.read(*envelope);
    QCOMPARE(envelope->stream(), std::string()); // before_load emptied it
}

TAVRIN_TEST_MAIN(MetaobjectTest)
#include "tst_metaobject.moc"
