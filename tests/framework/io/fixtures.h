#pragma once
// Small persistent classes that exercise every kind of field the archive knows.

#include "framework/io/metadata.h"

#include <list>
#include <string>
#include <vector>

namespace fixture {

// The bus-controller message record in its file form.
struct Message : mko::io::ISerializableImpl<Message, mko::io::ISerializableImplBase> {
    unsigned short gaptime = 0;
    unsigned short bccw = 0;
    unsigned short cmd = 0;
    unsigned short cmd2 = 0;
    std::vector<unsigned short> data;
};
mko::io::IMetaobject* instance(const Message*);

struct WindowParameters : mko::io::ISerializableImpl<WindowParameters, mko::io::ISerializableImplBase> {
    int left = 0;
    int top = 0;
    bool visible = false;
    int state = 0;
};
mko::io::IMetaobject* instance(const WindowParameters*);

struct NoFields : mko::io::ISerializableImpl<NoFields, mko::io::ISerializableImplBase> {};
mko::io::IMetaobject* instance(const NoFields*);

// A nested record; before_load() gives it recognisable defaults.
struct Inner : mko::io::ISerializableImpl<Inner, mko::io::ISerializableImplBase> {
    int number = 0;
    std::string label;
    std::string identity;
    void before_load() override
    {
        number = -1;
        label = "default";
    }
    std::string id() const override { return identity; }
};
mko::io::IMetaobject* instance(const Inner*);

// A polymorphic tree: Shape and Polygon are abstract; a file names the concrete class.
struct Shape : mko::io::ISerializableImpl<Shape, mko::io::ISerializableImplBase> {
    int colour = 0;
};
mko::io::IMetaobject* instance(const Shape*);
struct Polygon : mko::io::ISerializableImpl<Polygon, Shape> {
    int corners = 0;
};
mko::io::IMetaobject* instance(const Polygon*);
struct Circle : mko::io::ISerializableImpl<Circle, Shape> {
    double radius = 0;
};
mko::io::IMetaobject* instance(const Circle*);
struct Square : mko::io::ISerializableImpl<Square, Polygon> {
    int side = 0;
};
mko::io::IMetaobject* instance(const Square*);
struct Triangle : mko::io::ISerializableImpl<Triangle, Polygon> {};
mko::io::IMetaobject* instance(const Triangle*);

// Pointed to, never owned: reading "NULL" leaves such a pointer alone.
struct Borrowed : mko::io::ISerializableImpl<Borrowed, mko::io::ISerializableImplBase> {
    int value = 0;
};
mko::io::IMetaobject* instance(const Borrowed*);

enum class BusType { PCI = 1, USB = 2, NULL_ = 3, VXI = 4 };
enum class Plain { A, B };
// Without a fixed underlying type: only its enumerators are values a file may give it.
enum Size { Small = 64, Large = 128 };

// One field of every kind.
struct Everything : mko::io::ISerializableImpl<Everything, mko::io::ISerializableImplBase> {
    Everything() = default;
    Everything(const Everything&) = delete;
    Everything& operator=(const Everything&) = delete;
    ~Everything() override;

    int attribute = 0;
    unsigned short word = 0;
    long count = 0;
    double ratio = 0;
    std::string name;
    bool power = false;
    bool flag = false;
    BusType bus = BusType::PCI;
    Plain plain = Plain::A;
    Inner inner;
    Inner* absent = nullptr;
    Shape* shape = nullptr;
    Borrowed* borrowed = nullptr;
    std::vector<int>* numbers_owned = nullptr;
    std::vector<unsigned short> words;
    std::list<std::string> strings;
    std::vector<Inner> inners;
    std::list<Shape*> shapes;
    std::vector<std::vector<int>> rows;
    bool bits[3][32] = {};
    int table[6] = {};
};
mko::io::IMetaobject* instance(const Everything*);

// Builds the fixture metaobjects in a fixed order (Shape's replacements: Polygon, Circle).
void register_fixture_classes();

} // namespace fixture

MKO_POINTER_POLICY(fixture::Borrowed, false, false);
MKO_ENUM_NAMES(fixture::BusType, {1, "PCI"}, {2, "USB"}, {3, "NULL"}, {4, "VXI"});
MKO_ENUM_NAMES(fixture::Size, {64, "Small"}, {128, "Large"});
