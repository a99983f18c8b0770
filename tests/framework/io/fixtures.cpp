/*
 * Describes the fixture structs to the archive: each has a metaobject that ties its members to the
 * names used in the file. The Metafield objects are members of the metaobject, whose constructor
 * sets the tag and appends them. The instance() overloads are picked by pointer type and create
 * their metaobject on the first call, as a function-local static. Derived shapes ask for their
 * base's metaobject while being constructed, so the base is complete before they inherit from it
 * and register with it. register_fixture_classes() settles the order for the whole set.
 */
#include "tests/framework/io/fixtures.h"

using mko::io::IMetaobject;
using mko::io::IMetaobjectImpl;
using mko::io::Metafield;

namespace fixture {

class Message_metaobject : public IMetaobjectImpl<Message> {
    Metafield<Message, unsigned short> gaptime_{&Message::gaptime, "gaptime"};
    // The third argument is a printf-style pattern. %04X stands for at least four upper-case
    // hexadecimal digits, so 255 becomes 00FF; gaptime has no pattern.
    Metafield<Message, unsigned short> bccw_{&Message::bccw, "bccw", "%04X"};
    Metafield<Message, unsigned short> cmd_{&Message::cmd, "cmd", "%04X"};
    Metafield<Message, unsigned short> cmd2_{&Message::cmd2, "cmd2", "%04X"};
    Metafield<Message, std::vector<unsigned short>> data_{&Message::data, "data", "%04X"};

public:
    Message_metaobject()
    {
        set_tag("Message");
        // The fields are of different Metafield types, so the list must name their common base
        // pointer for the loop to compile. Fields are appended in list order.
        for (mko::io::IField* field : std::initializer_list<mko::io::IField*>{&gaptime_, &bccw_, &cmd_, &cmd2_, &data_})
            append_field(*field);
    }
};
// The argument is never read and may be null; its type alone selects the overload. Each call
// returns the same object, which lives until the program ends and must not be deleted.
IMetaobject* instance(const Message*)
{
    static Message_metaobject m;
    return &m;
}

class WindowParameters_metaobject : public IMetaobjectImpl<WindowParameters> {
    Metafield<WindowParameters, int> left_{&WindowParameters::left, "Left"};
    Metafield<WindowParameters, int> top_{&WindowParameters::top, "Top"};
    Metafield<WindowParameters, bool> visible_{&WindowParameters::visible, "Visible"};
    // Unlike %04X, this pattern does not pad: 10 becomes A, not 000A.
    Metafield<WindowParameters, int> state_{&WindowParameters::state, "State", "%X"};

public:
    WindowParameters_metaobject()
    {
        // The tag differs from the name of the struct, so a search for the struct's name will not
        // find it in a file.
        set_tag("DeviceWindowParameters");
        append_field(left_);
        append_field(top_);
        append_field(visible_);
        append_field(state_);
    }
};
IMetaobject* instance(const WindowParameters*)
{
    static WindowParameters_metaobject m;
    return &m;
}

// A record without fields: the tag is set and append_field is never called.
class NoFields_metaobject : public IMetaobjectImpl<NoFields> {
public:
    NoFields_metaobject() { set_tag("NoFields"); }
};
IMetaobject* instance(const NoFields*)
{
    static NoFields_metaobject m;
    return &m;
}

class Inner_metaobject : public IMetaobjectImpl<Inner> {
    Metafield<Inner, int> number_{&Inner::number, "number"};
    // The null takes the place of the pattern so that the fourth argument can be given.
    // Everything's attribute field is declared in the same way.
    Metafield<Inner, std::string> label_{&Inner::label, "label", nullptr, true};

public:
    Inner_metaobject()
    {
        set_tag("Inner");
        append_field(number_);
        append_field(label_);
    }
};
IMetaobject* instance(const Inner*)
{
    static Inner_metaobject m;
    return &m;
}

class Shape_metaobject : public IMetaobjectImpl<Shape> {
    Metafield<Shape, int> colour_{&Shape::colour, "colour"};

public:
    Shape_metaobject()
    {
        set_tag("Shape");
        append_field(colour_);
    }
    // Shape and Polygon answer true here, while Circle, Square and Triangle do not override this
    // and keep the inherited answer.
    bool is_abstract() const override { return true; }
};
IMetaobject* instance(const Shape*)
{
    static Shape_metaobject m;
    return &m;
}

class Polygon_metaobject : public IMetaobjectImpl<Polygon> {
    Metafield<Polygon, int> corners_{&Polygon::corners, "corners"};

public:
    Polygon_metaobject()
    {
        set_tag("Polygon");
        // Asking for Shape's metaobject builds it if it does not exist yet. The inherited fields
        // are taken over before the struct's own field is appended, so colour is dealt with ahead
        // of corners.
        inherit_fields(*instance(static_cast<const Shape*>(nullptr)));
        append_field(corners_);
        // Registers with the direct base only. Polygon and Circle register with Shape, Square and
        // Triangle with Polygon, and the order of registration is the order in which the
        // constructors run.
        register_as_replacement_of(*instance(static_cast<const Shape*>(nullptr)));
    }
    // A class in the middle of the tree is both: it derives from Shape and is itself abstract.
    bool is_abstract() const override { return true; }
    bool is_derived() const override { return true; }
};
IMetaobject* instance(const Polygon*)
{
    static Polygon_metaobject m;
    return &m;
}

class Circle_metaobject : public IMetaobjectImpl<Circle> {
    Metafield<Circle, double> radius_{&Circle::radius, "radius"};

public:
    Circle_metaobject()
    {
        set_tag("Circle");
        inherit_fields(*instance(static_cast<const Shape*>(nullptr)));
        append_field(radius_);
        register_as_replacement_of(*instance(static_cast<const Shape*>(nullptr)));
    }
    bool is_derived() const override { return true; }
};
IMetaobject* instance(const Circle*)
{
    static Circle_metaobject m;
    return &m;
}

class Square_metaobject : public IMetaobjectImpl<Square> {
    Metafield<Square, int> side_{&Square::side, "side"};

public:
    Square_metaobject()
    {
        set_tag("Square");
        // Building Polygon's metaobject in turn builds Shape's, so one request for Square prepares
        // the whole chain in the order Shape, Polygon, Square.
        inherit_fields(*instance(static_cast<const Polygon*>(nullptr)));
        append_field(side_);
        register_as_replacement_of(*instance(static_cast<const Polygon*>(nullptr)));
    }
    bool is_derived() const override { return true; }
};
IMetaobject* instance(const Square*)
{
    static Square_metaobject m;
    return &m;
}

// Adds no field of its own, so the data it has comes from its bases alone.
class Triangle_metaobject : public IMetaobjectImpl<Triangle> {
public:
    Triangle_metaobject()
    {
        set_tag("Triangle");
        inherit_fields(*instance(static_cast<const Polygon*>(nullptr)));
        register_as_replacement_of(*instance(static_cast<const Polygon*>(nullptr)));
    }
    bool is_derived() const override { return true; }
};
IMetaobject* instance(const Triangle*)
{
    static Triangle_metaobject m;
    return &m;
}

class Borrowed_metaobject : public IMetaobjectImpl<Borrowed> {
    Metafield<Borrowed, int> value_{&Borrowed::value, "value"};

public:
    Borrowed_metaobject()
    {
        set_tag("Borrowed");
        append_field(value_);
    }
};
IMetaobject* instance(const Borrowed*)
{
    static Borrowed_metaobject m;
    return &m;
}

// Frees what the record owns. The borrowed pointer is left out because its target belongs to
// someone else. Deleting null does nothing, so unset pointers need no check, but one shape must
// not be held twice, in the list or in both places, or it would be deleted twice.
Everything::~Everything()
{
    delete absent;
    delete shape;
    delete numbers_owned;
    for (Shape* s : shapes)
        delete s;
}

class Everything_metaobject : public IMetaobjectImpl<Everything> {
    using E = Everything;
    Metafield<E, int> attribute_{&E::attribute, "attribute", nullptr, true};
    Metafield<E, unsigned short> word_{&E::word, "word", "%04X"};
    Metafield<E, long> count_{&E::count, "count"};
    Metafield<E, double> ratio_{&E::ratio, "ratio"};
    Metafield<E, std::string> name_{&E::name, "name"};
    // For this bool the third argument is a pair of words rather than a printf pattern; the flag
    // field below goes without one.
    Metafield<E, bool> power_{&E::power, "power", "ON OFF"};
    Metafield<E, bool> flag_{&E::flag, "flag"};
    // The two enum fields differ in kind: the header gives names to the values of BusType through
    // MKO_ENUM_NAMES and none to those of Plain.
    Metafield<E, BusType> bus_{&E::bus, "bus"};
    Metafield<E, Plain> plain_{&E::plain, "plain"};
    Metafield<E, Inner> inner_{&E::inner, "inner"};
    Metafield<E, Inner*> absent_{&E::absent, "absent"};
    Metafield<E, Shape*> shape_{&E::shape, "shape"};
    Metafield<E, Borrowed*> borrowed_{&E::borrowed, "borrowed"};
    Metafield<E, std::vector<int>*> numbers_owned_{&E::numbers_owned, "numbers_owned"};
    Metafield<E, std::vector<unsigned short>> words_{&E::words, "words", "%04X"};
    Metafield<E, std::list<std::string>> strings_{&E::strings, "strings"};
    Metafield<E, std::vector<Inner>> inners_{&E::inners, "inners"};
    Metafield<E, std::list<Shape*>> shapes_{&E::shapes, "shapes"};
    Metafield<E, std::vector<std::vector<int>>> rows_{&E::rows, "rows"};
    // The array bounds belong to the type and must match the member exactly: three rows of 32
    // bools here, six ints in the table below.
    Metafield<E, bool[3][32]> bits_{&E::bits, "bits"};
    Metafield<E, int[6]> table_{&E::table, "table"};

public:
    Everything_metaobject()
    {
        set_tag("Everything");
        // A new field needs two changes: the member above and its address in this list. A member
        // missing from the list is never appended.
        for (mko::io::IField* f : std::initializer_list<mko::io::IField*>{
                 &attribute_, &word_, &count_, &ratio_, &name_, &power_, &flag_, &bus_, &plain_, &inner_, &absent_,
                 &shape_, &borrowed_, &numbers_owned_, &words_, &strings_, &inners_, &shapes_, &rows_, &bits_, &table_})
            append_field(*f);
    }
};
IMetaobject* instance(const Everything*)
{
    static Everything_metaobject m;
    return &m;
}

// Call this before anything else asks for a metaobject. An earlier request for Circle, say, would
// register it with Shape ahead of Polygon. Repeated calls change nothing, since each metaobject is
// built only once.
void register_fixture_classes()
{
    instance(static_cast<const Message*>(nullptr));
    instance(static_cast<const WindowParameters*>(nullptr));
    instance(static_cast<const NoFields*>(nullptr));
    instance(static_cast<const Inner*>(nullptr));
    instance(static_cast<const Shape*>(nullptr));
    instance(static_cast<const Polygon*>(nullptr));
    instance(static_cast<const Circle*>(nullptr));
    instance(static_cast<const Square*>(nullptr));
    instance(static_cast<const Triangle*>(nullptr));
    instance(static_cast<const Borrowed*>(nullptr));
    instance(static_cast<const Everything*>(nullptr));
}

} // namespace fixture
