/*
 * Checks where WSArchive files an object inside a project document, how it finds that object again
 * by id, and what it refuses to take. The small structs below reach the archive through their
 * instance() overloads, which give each class its tag and its list of stored fields. init() makes
 * a new archive for each run, and the tests pass objects through update() and retrieve(), then
 * look at the resulting XML directly. The last two tests cover a file that is closed and opened
 * again, and a single field that is rewritten where it stands in the document.
 */
#include "framework/core/base/text.h"
#include "framework/core/model/device_config.h"
#include "framework/io/project/assignment.h"
#include "framework/io/project/device_config_envelope.h"
#include "framework/io/project/ws_archive.h"
#include "tests/support/file_test_main.h"

#include <QTemporaryDir>

#include <functional>
#include <memory>

using mko::io::ISerializable;
using mko::io::WSArchive;

namespace {

// Small stand-ins for the stored objects of a project; the archive knows device records
// by their tags.
struct Device : mko::io::ISerializableImpl<Device, mko::io::ISerializableImplBase> {
    // The identity is not among the fields listed in instance(), so retrieve() cannot fill it in.
    // It has to be set beforehand, and the archive writes it as the id attribute of the stored
    // element.
    std::string identity;
    std::string label;
    std::string id() const override { return identity; }
};

struct VirtualTerminal : mko::io::ISerializableImpl<VirtualTerminal, mko::io::ISerializableImplBase> {
    std::string identity;
    std::string label;
    std::string id() const override { return identity; }
};

struct WindowParameters : mko::io::ISerializableImpl<WindowParameters, mko::io::ISerializableImplBase> {
    std::string identity;
    int left = 0;
    std::string id() const override { return identity; }
};

// Has no id of its own, so it is used with the in-place field calls and not with update() or
// retrieve().
struct Counter : mko::io::ISerializableImpl<Counter, mko::io::ISerializableImplBase> {
    int freeconfno = 0;
};

struct PlainConfig : mko::io::ISerializableImpl<PlainConfig, mko::core::DeviceConfig> {
    // The qualified name is needed because this method hides the data member of the same name in
    // the base.
    std::string id() const override { return DeviceConfig::id.key(); }
};

// Lets a test choose the tag and the fields from outside the class. The calls go through this->
// because the base depends on T, and a plain name would not be looked up there.
template <class T>
class NamedMetaobject : public mko::io::IMetaobjectImpl<T> {
public:
    explicit NamedMetaobject(const char* tag) { this->set_tag(tag); }
    void add(mko::io::IField& field) { this->append_field(field); }
};

// The overload is picked by the pointer's type and the pointer itself is not read. The field and
// the metaobject are static, so the returned address stays valid and is the same at each call.
mko::io::IMetaobject* instance(const Device*)
{
    static mko::io::Metafield<Device, std::string> label{&Device::label, "label"};
    static NamedMetaobject<Device> metaobject("DeviceInfo");
    // A static initializer runs once, so the field is appended once however many times instance()
    // is called. Appending in the function body would add it again at each call.
    static bool built = (metaobject.add(label), true);
    (void)built;
    return &metaobject;
}

mko::io::IMetaobject* instance(const VirtualTerminal*)
{
    static mko::io::Metafield<VirtualTerminal, std::string> label{&VirtualTerminal::label, "label"};
    static NamedMetaobject<VirtualTerminal> metaobject("VRTDeviceInfo");
    static bool built = (metaobject.add(label), true);
    (void)built;
    return &metaobject;
}

mko::io::IMetaobject* instance(const WindowParameters*)
{
    static mko::io::Metafield<WindowParameters, int> left{&WindowParameters::left, "Left"};
    static NamedMetaobject<WindowParameters> metaobject("DeviceWindowParameters");
    static bool built = (metaobject.add(left), true);
    (void)built;
    return &metaobject;
}

mko::io::IMetaobject* instance(const Counter*)
{
    static mko::io::Metafield<Counter, int> freeconfno{&Counter::freeconfno, "freeconfno"};
    static NamedMetaobject<Counter> metaobject("Counter");
    static bool built = (metaobject.add(freeconfno), true);
    (void)built;
    return &metaobject;
}

mko::io::IMetaobject* instance(const PlainConfig*)
{
    static NamedMetaobject<PlainConfig> metaobject("PlainConfig");
    return &metaobject;
}

// Walks the XML itself and does not ask the archive, so a test can check the placing
// independently. A missing section gives a null element, whose child count is 0, and the caller's
// comparison then fails cleanly.
QDomElement sequence_of(WSArchive& archive, const char* section)
{
    return archive.documentElement()
        .firstChildElement(QLatin1String(section))
        .firstChildElement(QStringLiteral("sequence"));
}

// Builds an object with an id for each kind named in the data table. A kind that is not matched
// ends up as WindowParameters, which is how the "window parameters" row gets its object.
std::unique_ptr<ISerializable> make(const QString& kind)
{
    if (kind == QLatin1String("device")) {
        auto device = std::make_unique<Device>();
        device->identity = "PCI#1#2";
        return device;
    }
    if (kind == QLatin1String("virtual terminal")) {
        auto terminal = std::make_unique<VirtualTerminal>();
        terminal->identity = "PCI#1#2:5";
        return terminal;
    }
    if (kind == QLatin1String("assignment")) {
        auto assignment = std::make_unique<mko::io::Assignment>();
        assignment->device_id = mko::core::CoreDeviceId::usb(4);
        return assignment;
    }
    auto parameters = std::make_unique<WindowParameters>();
    parameters->identity = "win.PCI#1#2";
    return parameters;
}

} // namespace

class WSArchiveObjectsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void objects_go_to_the_section_of_their_class_data();
    void objects_go_to_the_section_of_their_class();
    void configurations_are_never_stored_directly_data();
    void configurations_are_never_stored_directly();
    void empty_id_is_refused();
    void device_update_replaces_inside_its_ptr();
    void update_replaces_by_id_in_plain_sections();
    void retrieve();
    void sections_are_indexed_when_opened();
    void field_written_in_place();

private:
    // One folder serves the whole run, so init() creates its archive at the same path again and
    // again.
    QTemporaryDir dir_;
    std::unique_ptr<WSArchive> archive_;
};

// QTest calls this before each test function and each data row, so no test sees objects stored by
// another. The assignment destroys the previous archive before create() takes the same path.
void WSArchiveObjectsTest::init()
{
    archive_ = std::make_unique<WSArchive>();
    QCOMPARE(archive_->create(dir_.filePath(QStringLiteral("objects.mkows"))), 0);
}

// The item column is the tag expected directly under the sequence. A device is wrapped in ptr,
// while the other kinds stand there under their own class tag.
void WSArchiveObjectsTest::objects_go_to_the_section_of_their_class_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("item");
    QTest::newRow("device") << "device" << "devices" << "ptr";
    QTest::newRow("virtual terminal") << "virtual terminal" << "virtual-devices" << "VRTDeviceInfo";
    QTest::newRow("assignment") << "assignment" << "assignments" << "Assignment";
    QTest::newRow("anything else") << "window parameters" << "unidentified-objects" << "DeviceWindowParameters";
}

void WSArchiveObjectsTest::objects_go_to_the_section_of_their_class()
{
    QFETCH(QString, kind);
    QFETCH(QString, section);
    QFETCH(QString, item);
    const std::unique_ptr<ISerializable> object = make(kind);
    archive_->update(*object);
    // The pointer from qPrintable lives until the end of this statement, which is long enough
    // because sequence_of() does not keep it.
    const QDomElement sequence = sequence_of(*archive_, qPrintable(section));
    QCOMPARE(sequence.childNodes().count(), 1);
    QCOMPARE(sequence.firstChildElement().tagName(), item);
    QCOMPARE(archive_->section(*object).element().tagName(), section);
    // The id must also lead back to the element through the section's own lookup, not just be
    // present in the XML.
    QVERIFY(!archive_->section(*object).find(to_qstring(object->id())).isNull());
}

void WSArchiveObjectsTest::configurations_are_never_stored_directly_data()
{
    QTest::addColumn<bool>("envelope");
    QTest::newRow("configuration") << false;
    QTest::newRow("envelope") << true;
}

void WSArchiveObjectsTest::configurations_are_never_stored_directly()
{
    QFETCH(bool, envelope);
    PlainConfig config;
    config.set_device_id("PCI#1#2");
    mko::io::DeviceConfig_envelope wrapped(&config);
    // The two branches have unrelated types, so both are cast to the common base for the
    // conditional to compile. The reference points to one of the locals above, which outlive the
    // loop.
    ISerializable& object = envelope ? static_cast<ISerializable&>(wrapped) : static_cast<ISerializable&>(config);
    for (const auto& operation : std::vector<std::function<void()>>{[&] { archive_->update(object); },
                                                                    [&] { archive_->retrieve(object); }}) {
        try {
            operation();
            // Reached when the operation did not throw. QFAIL records the failure and returns from
            // the test, so the handler below does not see it.
            QFAIL("a configuration must not be stored as an object");
        } catch (const mko::io::exception& error) {
            QCOMPARE(std::string(error.what()),
                     std::string("WSArchive::section: direct save/retrieve of this class is not allowed"));
        }
    }
}

void WSArchiveObjectsTest::empty_id_is_refused()
{
    Device device;
    for (const auto& operation : std::vector<std::function<void()>>{[&] { archive_->update(device); },
                                                                    [&] { archive_->retrieve(device); }}) {
        try {
            operation();
            QFAIL("an object without id must be refused");
        } catch (const mko::io::exception& error) {
            // The text names update for both operations, so a refused retrieve() reports the same
            // words.
            QCOMPARE(std::string(error.what()), std::string("WSArchive::update: empty id"));
        }
    }
}

void WSArchiveObjectsTest::device_update_replaces_inside_its_ptr()
{
    Device first;
    first.identity = "PCI#1#2";
    first.label = "old";
    Device second;
    second.identity = "USB#7";
    archive_->update(first);
    // The second device is stored between the two updates of the first. If an update removed the
    // old entry and appended the new one, PCI#1#2 would end up behind USB#7 and the checks below
    // would fail.
    archive_->update(second);
    // Strings in the objects hold Windows-1251 bytes, while the document holds Unicode; the label
    // is therefore converted here and compared as a QString below.
    first.label = cp1251("новое");
    archive_->update(first);

    const QDomElement sequence = sequence_of(*archive_, "devices");
    QCOMPARE(sequence.childNodes().count(), 2);
    const QDomElement stored = sequence.firstChildElement(QStringLiteral("ptr")).firstChildElement();
    QCOMPARE(stored.attribute(QStringLiteral("id")), QStringLiteral("PCI#1#2"));
    QCOMPARE(stored.firstChildElement(QStringLiteral("label")).text(), QStringLiteral("новое"));
    QCOMPARE(sequence.lastChildElement().firstChildElement().attribute(QStringLiteral("id")),
             QStringLiteral("USB#7"));
}

// Without a ptr wrapper the item itself is matched by id. Storing 10 and then 20 under one id must
// leave a single item that reads 20.
void WSArchiveObjectsTest::update_replaces_by_id_in_plain_sections()
{
    WindowParameters parameters;
    parameters.identity = "win.PCI#1#2";
    parameters.left = 10;
    archive_->update(parameters);
    parameters.left = 20;
    archive_->update(parameters);
    const QDomElement sequence = sequence_of(*archive_, "unidentified-objects");
    QCOMPARE(sequence.childNodes().count(), 1);
    QCOMPARE(sequence.firstChildElement().firstChildElement(QStringLiteral("Left")).text(), QStringLiteral("20"));
}

void WSArchiveObjectsTest::retrieve()
{
    WindowParameters stored;
    stored.identity = "win.PCI#1#2";
    stored.left = 33;
    archive_->update(stored);

    WindowParameters known;
    known.identity = "win.PCI#1#2";
    archive_->retrieve(known);
    QCOMPARE(known.left, 33);

    WindowParameters unknown;
    unknown.identity = "win.USB#1";
    // The value 5 differs from the default 0 and from the stored 33, so a reset or a match with
    // the wrong id would both show. An unknown id leaves the object as it was and raises no error.
    unknown.left = 5;
    archive_->retrieve(unknown);
    QCOMPARE(unknown.left, 5);
}

void WSArchiveObjectsTest::sections_are_indexed_when_opened()
{
    Device device;
    device.identity = "PCI#1#2";
    device.label = "stored";
    archive_->update(device);
    QCOMPARE(archive_->rewrite_file(), 0);

    WSArchive reopened;
    // The first archive is closed before the second opens the same file. Its file_name() is read
    // after that, so close() has to leave the name in place.
    archive_->close();
    QCOMPARE(reopened.open(archive_->file_name()), 0);
    Device read;
    read.identity = "PCI#1#2";
    reopened.retrieve(read);
    QCOMPARE(read.label, std::string("stored"));
    QVERIFY(reopened.devices_section().wrapped());
    QVERIFY(!reopened.assignments_section().wrapped());
}

void WSArchiveObjectsTest::field_written_in_place()
{
    Counter counter;
    counter.freeconfno = 17;
    // The field belongs to the static metaobject of Counter, so a flag set through this pointer
    // lasts beyond the call that uses it.
    mko::io::IField* field = instance(&counter)->find_field("freeconfno");
    // Taken by reference because the write may replace the element. The checks below then look at
    // what the archive now holds, at the same place after the same sibling.
    QDomElement& element = archive_->freeconfno_element();
    const QDomElement before = element.previousSiblingElement();
    archive_->write_field_in_place(element, counter, *field);

    QCOMPARE(element.text(), QStringLiteral("17"));
    QCOMPARE(element.previousSiblingElement(), before);
    QCOMPARE(archive_->documentElement().elementsByTagName(QStringLiteral("freeconfno")).count(), 1);

    Counter read;
    archive_->read_field_in_place(element, read, *field);
    QCOMPARE(read.freeconfno, 17);

    // A skipped field leaves the element where it is.
    field->set_skipped(true);
    QDomElement& kept = archive_->freeconfno_element();
    archive_->write_field_in_place(kept, counter, *field);
    // Put back before the checks, because a failing QCOMPARE returns at once and would leave the
    // shared field skipped.
    field->set_skipped(false);
    QCOMPARE(kept.tagName(), QStringLiteral("freeconfno"));
    // The last section is still the last child, so the skipped write did not append anything to
    // the end of the document.
    QCOMPARE(archive_->documentElement().lastChildElement().tagName(), QStringLiteral("unidentified-objects"));
}

// The moc output is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
TAVRIN_FILE_TEST_MAIN(WSArchiveObjectsTest)
#include "tst_ws_archive_objects.moc"
