/*
 * Checks how module configurations are saved to files of their own and loaded again, through the
 * envelope that adds a description. Small configuration classes with metaobjects take the place of
 * real ones, and describe() and fill() give them known values. Most tests save into a temporary
 * folder, some then edit the XML, and after loading they compare the fields and the description
 * separately, since one can change without the other.
 */
#include "framework/core/base/text.h"
#include "framework/core/model/device_config.h"
#include "framework/io/archive.h"
#include "framework/io/file_errors.h"
#include "framework/io/project/config_file.h"
#include "framework/io/project/device_config_envelope.h"
#include "tests/support/file_test_main.h"
#include "tests/support/files.h"

#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>

using fixture::file_bytes;
using fixture::write_file;
using mko::core::DeviceConfig;
using mko::io::DeviceConfig_envelope;

namespace {

// A part of a configuration whose class a file names by its tag.
struct Part : mko::io::ISerializableImpl<Part, mko::io::ISerializableImplBase> {
    int size = 0;
};

class Part_metaobject : public mko::io::IMetaobjectImpl<Part> {
    mko::io::Metafield<Part, int> size_{&Part::size, "size"};

public:
    Part_metaobject()
    {
        set_tag("Part");
        append_field(size_);
    }
};

mko::io::IMetaobject* instance(const Part*)
{
    static Part_metaobject metaobject;
    return &metaobject;
}

// Stands in for Part where a file names it.
struct Gear : mko::io::ISerializableImpl<Gear, Part> {
    int teeth = 0;
};

class Gear_metaobject : public mko::io::IMetaobjectImpl<Gear> {
    mko::io::Metafield<Gear, int> teeth_{&Gear::teeth, "teeth"};

public:
    Gear_metaobject()
    {
        set_tag("Gear");
        // Part's fields are taken over before Gear adds its own, so "size" comes ahead of "teeth".
        // The null pointer just selects the instance() overload for Part.
        inherit_fields(*instance(static_cast<const Part*>(nullptr)));
        append_field(teeth_);
        // The registration happens in this constructor, so Gear is known as a replacement only
        // once its instance() has been called; initTestCase() does that.
        register_as_replacement_of(*instance(static_cast<const Part*>(nullptr)));
    }
    bool is_derived() const override { return true; }
};

mko::io::IMetaobject* instance(const Gear*)
{
    static Gear_metaobject metaobject;
    return &metaobject;
}

// A bus-controller-like module configuration.
class BcLikeConfig : public mko::io::ISerializableImpl<BcLikeConfig, DeviceConfig> {
public:
    BcLikeConfig()
    {
        // The mode is set before init_id(); the tests expect the identity of this mode to read
        // "КШ" and the file's MODE attribute "BC".
        mode = 0x1;
        init_id();
    }
    // The configuration owns its part through a plain pointer, so two configurations must not hold
    // the same one.
    ~BcLikeConfig() override { delete part; }
    // Leaves a mark that no file here contains. A test that finds 12 or 31 in `frames` after
    // loading knows that the value was read, or that loading never got as far as this hook.
    void before_load() override { frames = -1; }

    int frames = 0;
    std::string label;
    std::vector<unsigned short> words;
    Part* part = nullptr;
};

class BcLikeConfig_metaobject : public mko::io::IMetaobjectImpl<BcLikeConfig> {
    mko::io::Metafield<BcLikeConfig, int> frames_{&BcLikeConfig::frames, "frames"};
    mko::io::Metafield<BcLikeConfig, std::string> label_{&BcLikeConfig::label, "label"};
    // As a printf format this turns 0x0001 into "0001" and 0xFFFF into "FFFF", the two values
    // fill() uses.
    mko::io::Metafield<BcLikeConfig, std::vector<unsigned short>> words_{&BcLikeConfig::words, "words", "%04X"};
    mko::io::Metafield<BcLikeConfig, Part*> part_{&BcLikeConfig::part, "part"};

public:
    BcLikeConfig_metaobject()
    {
        set_tag("BcLikeConfig");
        append_field(frames_);
        append_field(label_);
        append_field(words_);
        append_field(part_);
    }
};

mko::io::IMetaobject* instance(const BcLikeConfig*)
{
    static BcLikeConfig_metaobject metaobject;
    return &metaobject;
}

// A terminal-like configuration that shares one field name with the one above.
class RtLikeConfig : public mko::io::ISerializableImpl<RtLikeConfig, DeviceConfig> {
public:
    RtLikeConfig()
    {
        // Two bits, and the tests expect two names for them: "RT|MRT" in the attribute and
        // "ОУ|31ОУ" in the identity.
        mode = 0x2 | 0x40;
        init_id();
    }
    int frames = 0;
    int address = 0;
};

class RtLikeConfig_metaobject : public mko::io::IMetaobjectImpl<RtLikeConfig> {
    mko::io::Metafield<RtLikeConfig, int> frames_{&RtLikeConfig::frames, "frames"};
    mko::io::Metafield<RtLikeConfig, int> address_{&RtLikeConfig::address, "address"};

public:
    RtLikeConfig_metaobject()
    {
        set_tag("RtLikeConfig");
        append_field(frames_);
        append_field(address_);
    }
};

mko::io::IMetaobject* instance(const RtLikeConfig*)
{
    static RtLikeConfig_metaobject metaobject;
    return &metaobject;
}

// A configuration class that never got a metaobject.
class Undescribed : public DeviceConfig {};

// The save time is set through a local description that goes back with set_desc(); identity and
// name are in place before it is fetched. Names are passed as UTF-8 literals and kept in
// Windows-1251.
void describe(DeviceConfig& config, const char* device, int number, const char* name, uint32_t saved)
{
    config.set_device_id(device);
    config.id.confno = number;
    config.name = cp1251(name);
    mko::DevConfigDesc description = config.desc();
    description.lastSaved = saved;
    config.set_desc(description);
}

void fill(BcLikeConfig& config)
{
    describe(config, "PCI#1#2", 3, "Кадр опроса", 1700000000);
    config.frames = 12;
    // Markup characters, quotes and Cyrillic letters together test both escaping and encoding.
    config.label = cp1251("метка <1> & \"2\"");
    config.words = {0x0001, 0xFFFF};
    // Overwrites the pointer without deleting, so fill() is meant for a configuration that has no
    // part yet.
    config.part = new Part;
    config.part->size = 7;
}

QDomDocument parsed(const QString& file_name)
{
    QFile file(file_name);
    file.open(QIODevice::ReadOnly);
    QDomDocument document;
    document.setContent(&file);
    return document;
}

// The key covers mode, device and number in one comparison. A mismatch is recorded as a failure
// but leaves only this helper, so the calling test goes on.
void compare_descriptions(DeviceConfig& actual, DeviceConfig& expected)
{
    QCOMPARE(actual.id.key(), expected.id.key());
    QCOMPARE(actual.name, expected.name);
    QCOMPARE(actual.last_saved(), expected.last_saved());
}

} // namespace

class ConfigFileTest : public QObject {
    Q_OBJECT
private slots:
    // Builds Gear's metaobject, and with it the registration for Part, before the first test loads
    // anything.
    void initTestCase() { instance(static_cast<const Gear*>(nullptr)); }
    void round_trip_restores_fields_and_description();
    void file_form();
    void file_form_inside_the_project_carries_the_key();
    void envelope_key_data();
    void envelope_key();
    void null_config_keeps_the_fields_and_takes_the_description();
    void envelope_without_configuration_reads_only_the_description();
    void foreign_xml_changes_nothing();
    void mode_attribute_is_not_checked_data();
    void mode_attribute_is_not_checked();
    void file_of_another_mode_fills_matching_fields();
    void unreadable_files_leave_the_configuration_untouched_data();
    void unreadable_files_leave_the_configuration_untouched();
    void failure_inside_the_configuration_keeps_the_old_description();
    void unwritable_file();
    void class_without_metaobject();

private:
    QString path(const char* name) const { return dir_.filePath(QLatin1String(name)); }
    // One folder for all tests of the class, deleted with its files when the object goes. Tests
    // that use the same file name must write the file before reading it.
    QTemporaryDir dir_;
};

void ConfigFileTest::round_trip_restores_fields_and_description()
{
    BcLikeConfig original;
    fill(original);
    const QString file = path("frame.bccfg");
    mko::io::save_device_config(&original, file);
    // Saving must leave the configuration itself as it was.
    QCOMPARE(original.frames, 12);

    BcLikeConfig loaded;
    mko::io::load_device_config(&loaded, file);
    QCOMPARE(loaded.frames, 12);
    QCOMPARE(loaded.label, original.label);
    QCOMPARE(loaded.words, original.words);
    // The part starts out null here, so the object was created by loading, and the destructor of
    // `loaded` deletes it.
    QVERIFY(loaded.part != nullptr);
    QCOMPARE(loaded.part->size, 7);
    compare_descriptions(loaded, original);
    QCOMPARE(loaded.id.mode, cp1251("КШ"));
    QCOMPARE(loaded.id.devId, std::string("PCI#1#2"));
    QCOMPARE(loaded.id.confno, 3);

    // The same through a Windows-1251 file name.
    BcLikeConfig again;
    mko::io::load_device_config(&again, to_std_string(file));
    QCOMPARE(again.frames, 12);
}

void ConfigFileTest::file_form()
{
    RtLikeConfig config;
    describe(config, "USB#77", 0, "ОУ", 5);
    config.frames = 4;
    const QString file = path("terminal.rtcfg");
    mko::io::save_device_config(&config, to_std_string(file));

    const QByteArray bytes = file_bytes(file);
    QVERIFY(!bytes.startsWith("<?xml"));
    // The leading space limits the search to attributes. Identities belong to the project's
    // archive; the next test switches them on.
    QVERIFY(!bytes.contains(" id="));

    const QDomElement root = parsed(file).documentElement();
    QCOMPARE(root.tagName(), QStringLiteral("CONFIGURATION"));
    QCOMPARE(root.attribute(QStringLiteral("MODE")), QStringLiteral("RT|MRT"));
    // The description comes first, the configuration second, and nothing may follow. Stepping by
    // position checks the order along with the names.
    const QDomElement description = root.firstChildElement();
    QCOMPARE(description.tagName(), QStringLiteral("description"));
    QCOMPARE(description.firstChildElement().tagName(), QStringLiteral("DevConfigDesc"));
    const QDomElement config_element = description.nextSiblingElement();
    QCOMPARE(config_element.tagName(), QStringLiteral("config"));
    QCOMPARE(config_element.firstChildElement().tagName(), QStringLiteral("RtLikeConfig"));
    QVERIFY(config_element.nextSiblingElement().isNull());
}

void ConfigFileTest::file_form_inside_the_project_carries_the_key()
{
    // The project's archive writes identities: the envelope's element carries its key.
    class IdentityArchive : public mko::io::DOMArchive {
    public:
        IdentityArchive() { write_ids_ = true; }
    };
    BcLikeConfig config;
    fill(config);
    DeviceConfig_envelope envelope(&config);
    IdentityArchive archive;
    archive.write(envelope);
    QCOMPARE(archive.documentElement().attribute(QStringLiteral("id")),
             to_qstring(cp1251("cfg.КШ.PCI#1#2.3")));
}

void ConfigFileTest::envelope_key_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("key");
    QTest::newRow("stored") << "X" << "Y" << 3 << "cfg.X.Y.3";
    // A number of -1 appears in the key with its sign, after the dot. Mode and device go in as
    // given, even when they are no real names like the "X" and "Y" above.
    QTest::newRow("not stored yet") << "ОУ" << "PCI#1#2:0" << -1 << "cfg.ОУ.PCI#1#2:0.-1";
    QTest::newRow("large number") << "MT" << "NULL#5" << 123456 << "cfg.MT.NULL#5.123456";
}

void ConfigFileTest::envelope_key()
{
    QFETCH(QString, mode);
    QFETCH(QString, device);
    QFETCH(int, number);
    QFETCH(QString, key);
    DeviceConfig_envelope envelope;
    envelope.description.confId = mko::DevConfigID(to_std_string(mode), to_std_string(device), number);
    QCOMPARE(to_qstring(envelope.id()), key);
}

void ConfigFileTest::null_config_keeps_the_fields_and_takes_the_description()
{
    // An envelope without configuration writes "NULL" in place of the configuration.
    BcLikeConfig source;
    describe(source, "VXI#1#2#3", 9, "из файла", 42);
    // The envelope is built around the source to take over its description; setting the pointer to
    // null afterwards leaves that description in place.
    DeviceConfig_envelope envelope(&source);
    envelope.config = nullptr;
    mko::io::DOMArchive archive;
    archive.write(envelope);
    const QString file = path("null.bccfg");
    QCOMPARE(archive.save(file), 0);
    QCOMPARE(archive.documentElement().firstChildElement(QStringLiteral("config")).text(), QStringLiteral("NULL"));

    BcLikeConfig target;
    fill(target);
    mko::io::load_device_config(&target, file);
    // The value from fill() and not the -1 of before_load(): with "NULL" in the file the
    // configuration is not prepared for loading at all.
    QCOMPARE(target.frames, 12);
    QCOMPARE(target.label, cp1251("метка <1> & \"2\""));
    compare_descriptions(target, source);
}

void ConfigFileTest::envelope_without_configuration_reads_only_the_description()
{
    BcLikeConfig original;
    fill(original);
    const QString file = path("listed.bccfg");
    mko::io::save_device_config(&original, file);
    mko::io::DOMArchive archive;
    QCOMPARE(archive.load(file), 0);

    DeviceConfig_envelope listed;
    archive.read(listed);
    // The attribute carries the Latin name of the mode, while the identity compared next holds the
    // Cyrillic one.
    QCOMPARE(listed.mode_text, std::string("BC"));
    QCOMPARE(listed.id(), original.id.key());
    QCOMPARE(listed.description.name, original.name);
    QVERIFY(listed.config == nullptr);

    // The configuration field is read again by the next envelope that has a configuration.
    BcLikeConfig loaded;
    DeviceConfig_envelope wrapping(&loaded);
    archive.read(wrapping);
    QCOMPARE(loaded.frames, 12);
}

void ConfigFileTest::foreign_xml_changes_nothing()
{
    // Well-formed XML with a different root: loading raises no error and does not reach
    // before_load(), as the unchanged 12 shows.
    const QString file = path("foreign.xml");
    QVERIFY(write_file(file, "<catalog><book title=\"x\"/></catalog>"));
    BcLikeConfig config;
    fill(config);
    BcLikeConfig before;
    fill(before);
    mko::io::load_device_config(&config, file);
    QCOMPARE(config.frames, 12);
    QCOMPARE(config.words, before.words);
    compare_descriptions(config, before);
}

void ConfigFileTest::mode_attribute_is_not_checked_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("right") << "BC";
    QTest::newRow("other mode") << "MT";
    QTest::newRow("nonsense") << "??";
    // A null string, unlike an empty one, tells the test to remove the attribute.
    QTest::newRow("missing") << QString();
}

void ConfigFileTest::mode_attribute_is_not_checked()
{
    QFETCH(QString, mode);
    BcLikeConfig original;
    fill(original);
    const QString file = path("mode.bccfg");
    mko::io::save_device_config(&original, file);
    QDomDocument document = parsed(file);
    QDomElement root = document.documentElement();
    if (mode.isNull())
        root.removeAttribute(QStringLiteral("MODE"));
    else
        root.setAttribute(QStringLiteral("MODE"), mode);
    QVERIFY(write_file(file, document.toByteArray(2)));

    BcLikeConfig loaded;
    mko::io::load_device_config(&loaded, file);
    QCOMPARE(loaded.frames, 12);
    // The key includes the mode, so this also shows that the identity comes from the description
    // and not from the altered attribute.
    compare_descriptions(loaded, original);
}

// Fields are matched by name although the element is tagged RtLikeConfig: `frames` takes 31, and
// `address` has no counterpart and is passed over.
void ConfigFileTest::file_of_another_mode_fills_matching_fields()
{
    RtLikeConfig terminal;
    describe(terminal, "PCI#4#0:1", 2, "терминал", 99);
    terminal.frames = 31;
    terminal.address = 17;
    const QString file = path("terminal.rtcfg");
    mko::io::save_device_config(&terminal, file);

    BcLikeConfig controller;
    fill(controller);
    mko::io::load_device_config(&controller, file);
    QCOMPARE(controller.frames, 31);
    // Fields the file lacks keep what the configuration's before_load() left.
    QCOMPARE(controller.label, cp1251("метка <1> & \"2\""));
    compare_descriptions(controller, terminal);
    // The description is taken over whole, so the controller's identity now names the terminal's
    // mode.
    QCOMPARE(controller.id.mode, cp1251("ОУ|31ОУ"));
}

void ConfigFileTest::unreadable_files_leave_the_configuration_untouched_data()
{
    QTest::addColumn<QByteArray>("content"); // null: no file at all
    QTest::addColumn<bool>("file_error");
    QTest::newRow("missing") << QByteArray() << true;
    QTest::newRow("not well-formed") << QByteArray("<CONFIGURATION MODE=\"BC\"><description>") << false;
    // An empty but non-null array, so the file is created with zero bytes; the null one in the
    // first row means that no file is written.
    QTest::newRow("empty") << QByteArray("") << false;
}

void ConfigFileTest::unreadable_files_leave_the_configuration_untouched()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, file_error);
    const QString file = path("unreadable.bccfg");
    // The rows share one file name, so a file left by another row must go first.
    QFile::remove(file);
    if (!content.isNull())
        QVERIFY(write_file(file, content));

    BcLikeConfig config;
    fill(config);
    BcLikeConfig before;
    fill(before);
    // Becomes true only when the kind of error fits the row: a file error for the missing file,
    // another runtime error for bad content. The wrong kind leaves it false and fails below.
    bool thrown = false;
    try {
        mko::io::load_device_config(&config, file);
    } catch (const mko::utils::QFileError& error) {
        thrown = file_error;
        QVERIFY(to_qstring(error.what()).contains(file));
    } catch (const std::runtime_error&) {
        thrown = !file_error;
    }
    QVERIFY(thrown);
    QCOMPARE(config.frames, 12);
    compare_descriptions(config, before);
}

void ConfigFileTest::failure_inside_the_configuration_keeps_the_old_description()
{
    BcLikeConfig original;
    fill(original);
    const QString file = path("unknown-part.bccfg");
    mko::io::save_device_config(&original, file);
    QDomDocument document = parsed(file);
    QDomElement part = document.documentElement().elementsByTagName(QStringLiteral("Part")).at(0).toElement();
    // No class is known by this tag. The part is the last field of the configuration, so the
    // fields before it have been read when the failure comes.
    part.setTagName(QStringLiteral("Cog"));
    QVERIFY(write_file(file, document.toByteArray(2)));

    BcLikeConfig config;
    describe(config, "NULL#1", 0, "своя", 1);
    try {
        mko::io::load_device_config(&config, file);
        QFAIL("an unknown class tag must be refused");
    } catch (const mko::io::class_replacement_resolution_failed& error) {
        QCOMPARE(std::string(error.what()), std::string("Can not find a class for a tagname Cog"));
    }
    QCOMPARE(config.frames, 12); // read before the failing field
    // The description stands ahead of the configuration in the file, yet the old name and device
    // remain: it is handed over only after the configuration was read in full. The fields already
    // read are not put back.
    QCOMPARE(config.name, cp1251("своя"));
    QCOMPARE(config.id.devId, std::string("NULL#1"));
}

void ConfigFileTest::unwritable_file()
{
    BcLikeConfig config;
    fill(config);
    // The folder does not exist and saving is not expected to create it; the error must name the
    // full path.
    const QString file = path("no-such-folder/frame.bccfg");
    try {
        mko::io::save_device_config(&config, file);
        QFAIL("saving into a missing folder must fail");
    } catch (const mko::utils::QFileError& error) {
        QVERIFY(to_qstring(error.what()).contains(file));
    }
}

void ConfigFileTest::class_without_metaobject()
{
    // There is no instance() overload for this class itself, so the attempt to save it must end in
    // an error rather than in a file without its fields.
    Undescribed config;
    try {
        mko::io::save_device_config(&config, path("undescribed.cfg"));
        QFAIL("a configuration without metaobject cannot be written");
    } catch (const std::runtime_error& error) {
        QCOMPARE(std::string(error.what()), std::string("Serialization method is not defined"));
    }
}

TAVRIN_FILE_TEST_MAIN(ConfigFileTest)
#include "tst_config_file.moc"
