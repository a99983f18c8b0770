/*
 * Drives a workspace through storing, listing, moving and removing configurations, then checks the
 * result in memory, in the file's bytes, or after reading the file back. The common path is that a
 * fixture project opens, store_config() gives a configuration its number, save() writes the file,
 * close() lets it go and open() parses it again. Tests of damaged or older files edit the bytes
 * between close() and the next open(), because open() is where they are read. Each test function
 * builds its own fixture project. save_to_workspace() and load_from_workspace() take no workspace
 * argument and work on the project that the fixture has open.
 */
#include "framework/core/config_in_workspace.h"
#include "framework/core/base/text.h"
#include "framework/core/model/device_config.h"
#include "framework/core/device_info.h"
#include "framework/io/project/workspace.h"
#include "tests/support/files.h"
#include "tests/support/frame_config.h"
#include "tests/support/open_project.h"
#include "tests/support/test_main.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTextCodec>

#include <sys/stat.h>

using fixture::file_bytes;
using fixture::write_file;
using mko::DevConfigID;
using mko::core::CoreDeviceId;
using fixture::FrameConfig;
using mko::core::DeviceConfig;

namespace {

// The two identities differ in both PCI numbers, so a configuration filed under one is not listed
// under the other. Transfers that move something go from kOld to kNew.
const CoreDeviceId kOld = CoreDeviceId::pci(CoreDeviceId::pci_number(1, 7), -1);
const CoreDeviceId kNew = CoreDeviceId::pci(CoreDeviceId::pci_number(2, 8), -1);

// The file's inode number, 0 when it cannot be found.
ino_t inode_of(const QString& name)
{
    struct stat status {};
    // stat follows symbolic links, so the number belongs to the file the name finally leads to.
    // Two failed calls would both give 0 and compare as equal, so a caller has to rule out 0
    // before comparing.
    return ::stat(QFile::encodeName(name).constData(), &status) == 0 ? status.st_ino : 0;
}

// Stores a configuration of `device` with `frames`, saved `saved` seconds after 1970.
DevConfigID store(mko::io::Workspace& workspace, const CoreDeviceId& device, int frames)
{
    // The identifier starts with number -1, and store_config() writes the number it assigned into
    // this object. Returning config.id before storing would give a key that finds nothing.
    FrameConfig config;
    config.set_device_id(device.to_string());
    config.frames = frames;
    workspace.store_config(config);
    return config.id;
}

} // namespace

// Qt Test runs each private slot as a test function. The slot ending in _data fills a table for
// the slot with the same name without that ending, which then runs once for each row.
class WorkspaceTest : public QObject {
    Q_OBJECT
private slots:
    void stored_configuration_survives_reopening();
    void storing_again_replaces_in_place();
    void counter_never_hands_out_a_stored_number_data();
    void counter_never_hands_out_a_stored_number();
    void negative_counter_hands_out_zero();
    void removing_without_description_still_removes_the_block();
    void transfer_between_equal_identities_changes_nothing();
    void transfer_without_configurations_writes_nothing();
    void transfer_moves_blocks_under_new_keys();
    void save_if_modified_after_opening_writes_nothing();
    void failed_save_keeps_the_project_modified();
    void device_records_are_handed_over();
    void null_device_list_in_a_file_reads_as_empty();
    void project_settings_keep_their_types();
    void assignments_survive_open_and_save();
    void whole_workspace_is_never_written();
    void windows_1251_project_keeps_its_configurations();
};

void WorkspaceTest::stored_configuration_survives_reopening()
{
    fixture::OpenProject project;
    QVERIFY(project.is_open());
    FrameConfig config;
    config.set_device_id(kOld.to_string());
    config.name = cp1251("Кадр 1");
    config.frames = 12;
    // The number -1 marks a configuration that has not been stored. Storing replaces it with the
    // counter's value, 0 in a new project, and moves the counter on to 1.
    QCOMPARE(config.id.confno, -1);
    mko::core::save_to_workspace(config);
    QCOMPARE(config.id.confno, 0);
    QCOMPARE(project.workspace().free_config_number(), 1);
    QVERIFY(project.workspace().is_modified());
    QVERIFY(project.workspace().save());
    QVERIFY(!project.workspace().is_modified());
    project.workspace().close();

    // Closing and opening again makes the values below come from the file and not from objects
    // left in memory.
    QCOMPARE(project.workspace().open(project.file(), false), 0);
    const auto listed = project.workspace().list_configs(nullptr, &kOld);
    QCOMPARE(listed.size(), size_t(1));
    QCOMPARE(listed.front().description.name, cp1251("Кадр 1"));
    // A null pointer leaves its filter out, and a filter that matches nothing gives an empty list.
    // The configuration above is not filed under 4, so it is missing here although any device is
    // accepted.
    uint16_t monitor = 4;
    QVERIFY(project.workspace().list_configs(&monitor, nullptr).empty());

    FrameConfig loaded;
    mko::core::load_from_workspace(loaded, config.id);
    QCOMPARE(loaded.frames, 12);
    QCOMPARE(loaded.name, config.name);
    QCOMPARE(loaded.id.key(), config.id.key());
    QCOMPARE(loaded.last_saved(), config.last_saved());
}

void WorkspaceTest::storing_again_replaces_in_place()
{
    fixture::OpenProject project;
    FrameConfig config;
    config.set_device_id(kOld.to_string());
    config.frames = 1;
    project.workspace().store_config(config);
    // The key is taken between the two stores. By now config.id carries a number, so the second
    // store finds the block with that key and replaces it; a new number would leave two entries in
    // the list.
    const std::string key = config.id.key();
    config.frames = 2;
    config.name = "renamed";
    project.workspace().store_config(config);
    QCOMPARE(config.id.key(), key);
    QCOMPARE(project.workspace().list_configs(nullptr, nullptr).size(), size_t(1));
    // A number given elsewhere is never handed out again.
    FrameConfig numbered;
    // A configuration that brings its own number keeps it and pushes the counter past it. The
    // first store left the counter at 1, and storing number 7 raises it to 8, so the numbers in
    // between are skipped.
    numbered.set_device_id(kNew.to_string());
    numbered.id.confno = 7;
    project.workspace().store_config(numbered);
    QCOMPARE(project.workspace().free_config_number(), 8);
    // The description used for listing and the block holding the data are looked up separately.
    // The new name is checked through find_config() and the new frame count through load_config(),
    // so neither may keep the first version.
    QCOMPARE(project.workspace().find_config(config.id)->description.name, std::string("renamed"));
    FrameConfig loaded;
    project.workspace().load_config(loaded, config.id);
    QCOMPARE(loaded.frames, 2);
}

// Each row replaces the whole counter element with something absent, unreadable or too low.
// Numbers 0, 1 and 2 are stored by then, so open() has to work out 3 from the configurations
// themselves.
void WorkspaceTest::counter_never_hands_out_a_stored_number_data()
{
    QTest::addColumn<QString>("counter_element");
    QTest::newRow("missing") << "";
    QTest::newRow("empty") << "<freeconfno></freeconfno>";
    QTest::newRow("damaged") << "<freeconfno>x</freeconfno>";
    QTest::newRow("too small") << "<freeconfno>1</freeconfno>";
}

void WorkspaceTest::counter_never_hands_out_a_stored_number()
{
    QFETCH(QString, counter_element);
    fixture::OpenProject project;
    store(project.workspace(), kOld, 1);
    store(project.workspace(), kOld, 2);
    store(project.workspace(), kOld, 3); // numbers 0, 1, 2
    QVERIFY(project.workspace().save());
    project.workspace().close();
    QByteArray bytes = file_bytes(project.file());
    const int start = bytes.indexOf("<freeconfno>");
    // The end lies behind the closing tag. A missing tag would give -1 + 13 = 12, which the check
    // below rejects as long as the opening tag starts at 12 or later.
    const int end = bytes.indexOf("</freeconfno>") + int(qstrlen("</freeconfno>"));
    QVERIFY(start > 0 && end > start);
    bytes.replace(start, end - start, counter_element.toUtf8());
    QVERIFY(write_file(project.file(), bytes));

    QCOMPARE(project.workspace().open(project.file(), false), 0);
    QCOMPARE(project.workspace().free_config_number(), 3);
    const DevConfigID next = store(project.workspace(), kOld, 4);
    QCOMPARE(next.confno, 3);
    // A reused number would have replaced an existing configuration and left three entries. Four
    // entries show that the new one was added beside the others.
    QCOMPARE(project.workspace().list_configs(nullptr, nullptr).size(), size_t(4));
}

// With nothing stored, no existing number raises the counter, so -5 has to be lifted to 0, the
// lowest number a stored configuration can have here.
void WorkspaceTest::negative_counter_hands_out_zero()
{
    fixture::OpenProject project;
    QVERIFY(project.workspace().save());
    project.workspace().close();
    QByteArray bytes = file_bytes(project.file());
    // The replacement on the next line would do nothing if this text were absent, and the test
    // would then run on an undamaged counter.
    QVERIFY(bytes.contains("<freeconfno>0</freeconfno>"));
    QVERIFY(write_file(project.file(), bytes.replace("<freeconfno>0</freeconfno>", "<freeconfno>-5</freeconfno>")));

    QCOMPARE(project.workspace().open(project.file(), false), 0);
    QCOMPARE(project.workspace().free_config_number(), 0);
    // A negative number would mean "not stored yet", and be stored again as another one.
    QCOMPARE(store(project.workspace(), kOld, 1).confno, 0);
}

void WorkspaceTest::removing_without_description_still_removes_the_block()
{
    fixture::OpenProject project;
    const DevConfigID id = store(project.workspace(), kOld, 1);
    QVERIFY(project.workspace().save());
    // No configuration has number 77, yet the call marks the project as modified, since removal
    // works on the key and does not depend on finding a description. The configuration that does
    // exist has to stay.
    project.workspace().remove_config(DevConfigID(id.mode, id.devId, 77));
    QVERIFY(project.workspace().is_modified());
    QVERIFY(project.workspace().find_config(id));
    project.workspace().remove_config(id);
    QVERIFY(!project.workspace().find_config(id));
    FrameConfig loaded;
    // The value -5 is a marker. Loading a key that has no block leaves the object as it was, so
    // the marker is still there afterwards.
    loaded.frames = -5;
    project.workspace().load_config(loaded, id);
    QCOMPARE(loaded.frames, -5);
}

void WorkspaceTest::transfer_between_equal_identities_changes_nothing()
{
    fixture::OpenProject project;
    store(project.workspace(), kOld, 1);
    QVERIFY(project.workspace().save());
    // Equal identities count as success, unlike a source without configurations, which gives
    // false. The configuration must stay listed once and not gain a second entry under a new
    // number.
    QVERIFY(project.workspace().transfer_configs(kOld, kOld, nullptr));
    QVERIFY(!project.workspace().is_modified());
    QCOMPARE(project.workspace().list_configs(nullptr, &kOld).size(), size_t(1));
}

void WorkspaceTest::transfer_without_configurations_writes_nothing()
{
    fixture::OpenProject project;
    store(project.workspace(), kNew, 1);
    QVERIFY(project.workspace().save());
    const QByteArray before = file_bytes(project.file());
    // There is nothing to move from kOld, so the result is false. The file is compared because a
    // transfer that moves something saves the project by itself. A null third argument means that
    // no current identifier has to follow the move.
    QVERIFY(!project.workspace().transfer_configs(kOld, kNew, nullptr));
    QCOMPARE(file_bytes(project.file()), before);
}

// A moved configuration takes a new number from the counter instead of keeping its old one.
// Numbers 0, 1 and 2 are in use, so the counter stands at 3: the first configuration becomes 3 and
// the second becomes 4.
void WorkspaceTest::transfer_moves_blocks_under_new_keys()
{
    fixture::OpenProject project;
    const DevConfigID first = store(project.workspace(), kOld, 1);  // 0
    const DevConfigID second = store(project.workspace(), kOld, 2); // 1
    store(project.workspace(), kNew, 3);                             // 2
    // This is a copy because the transfer rewrites the identifier it is given when that
    // configuration moves. The old key in second is still needed to show that it has left the
    // file.
    DevConfigID current = second;
    QVERIFY(project.workspace().transfer_configs(kOld, kNew, &current));

    QVERIFY(project.workspace().list_configs(nullptr, &kOld).empty());
    QCOMPARE(project.workspace().list_configs(nullptr, &kNew).size(), size_t(3));
    QCOMPARE(current.devId, kNew.to_string());
    QCOMPARE(current.confno, 4); // the counter's value when the second moved
    QVERIFY(!project.workspace().is_modified()); // saved

    const QByteArray bytes = file_bytes(project.file());
    // A block carries its key in the id attribute. Finding the new key is not enough: a block left
    // under the old key would come back as an extra configuration at the next open.
    QVERIFY(bytes.contains("id=\"" + to_qstring(current.key()).toUtf8() + "\""));
    QVERIFY(!bytes.contains("id=\"" + to_qstring(second.key()).toUtf8() + "\""));

    project.workspace().close();
    QCOMPARE(project.workspace().open(project.file(), false), 0);
    FrameConfig moved;
    mko::core::load_from_workspace(moved, current);
    QCOMPARE(moved.frames, 2);
    QCOMPARE(moved.id.key(), current.key());
    FrameConfig gone;
    // The marker stays at -1 if the old key no longer leads to a block, just as in a load after
    // removal.
    gone.frames = -1;
    mko::core::load_from_workspace(gone, first);
    QCOMPARE(gone.frames, -1);
}

void WorkspaceTest::save_if_modified_after_opening_writes_nothing()
{
    fixture::OpenProject project;
    store(project.workspace(), kOld, 1);
    QVERIFY(project.workspace().save());
    project.workspace().close();
    QCOMPARE(project.workspace().open(project.file(), false), 0);
    // Saving replaces the file, so an untouched file keeps its inode.
    const ino_t inode_before = inode_of(project.file());
    QVERIFY(inode_before != 0);
    const QByteArray before = file_bytes(project.file());
    // Both comparisons are needed. A file replaced by one with equal text would pass the byte
    // check, and a file changed where it stands would keep its inode.
    QVERIFY(project.workspace().save_if_modified());
    QCOMPARE(inode_of(project.file()), inode_before);
    QCOMPARE(file_bytes(project.file()), before);
}

void WorkspaceTest::failed_save_keeps_the_project_modified()
{
    auto project = std::make_unique<fixture::OpenProject>();
    store(project->workspace(), kOld, 1);
    // The new file is written beside the old one: without its folder the write must fail.
    const QString moved_away = project->folder() + QStringLiteral("-gone");
    QVERIFY(QDir().rename(project->folder(), moved_away));
    QVERIFY(!project->workspace().save());
    // The modified mark has to outlive the failure. If it were cleared, save_if_modified() below
    // would find nothing to do and the configuration would not reach the disk.
    QVERIFY(project->workspace().is_modified());
    QVERIFY(QDir().rename(moved_away, project->folder()));
    QVERIFY(project->workspace().save_if_modified());
    QVERIFY(!project->workspace().is_modified());
}

void WorkspaceTest::device_records_are_handed_over()
{
    fixture::OpenProject project;
    std::vector<std::unique_ptr<mko::core::DeviceInfo>> stored;
    stored.push_back(std::make_unique<mko::core::DeviceInfo>());
    stored.push_back(std::make_unique<mko::core::DeviceInfo>());
    // The workspace gets plain pointers while the vector keeps ownership, so the records live
    // until the test ends.
    project.workspace().store_devices({stored[0].get(), stored[1].get()});
    QVERIFY(project.workspace().save());
    // Every read hands over new records of its own: nothing of an earlier read is kept.
    QCOMPARE(project.workspace().read_devices().size(), size_t(2));
    const mko::io::Workspace::DeviceRecords records = project.workspace().read_devices();
    QCOMPARE(records.size(), size_t(2));
    // The records are handed over through a base type. The cast gives null if a record came back
    // as something other than the type that was stored.
    for (const auto& record : records)
        QVERIFY(dynamic_cast<mko::core::DeviceInfo*>(record.get()) != nullptr);
}

// The word NULL stands as plain text where the list element belongs. Reading it gives no records
// instead of failing.
void WorkspaceTest::null_device_list_in_a_file_reads_as_empty()
{
    fixture::OpenProject project;
    QVERIFY(project.workspace().save());
    project.workspace().close();
    QByteArray bytes = file_bytes(project.file());
    const int start = bytes.indexOf("<devices>");
    const int end = bytes.indexOf("</devices>") + int(qstrlen("</devices>"));
    QVERIFY(start > 0 && end > start);
    bytes.replace(start, end - start, "<devices>NULL</devices>");
    QVERIFY(write_file(project.file(), bytes));
    QCOMPARE(project.workspace().open(project.file(), false), 0);

    QVERIFY(project.workspace().read_devices().empty());
}

void WorkspaceTest::project_settings_keep_their_types()
{
    fixture::OpenProject project;
    QSettings* settings = project.application().projectSettings();
    // The type is checked apart from the value below, because a setting that came back as the text
    // "false" would also convert to false.
    settings->setValue(QStringLiteral("devicetree/visible"), false);
    settings->setValue(QStringLiteral("name"), QStringLiteral("Стенд №1"));
    project.workspace().close(); // saves
    // The live settings are emptied after the project was saved, so values seen after the next
    // open come from its file. Emptying them before close() would save an empty set.
    settings->clear();
    QCOMPARE(project.workspace().open(project.file(), false), 0);
    QCOMPARE(settings->value(QStringLiteral("devicetree/visible")).type(), QVariant::Bool);
    QCOMPARE(settings->value(QStringLiteral("devicetree/visible")).toBool(), false);
    QCOMPARE(settings->value(QStringLiteral("name")).toString(), QStringLiteral("Стенд №1"));
}

void WorkspaceTest::assignments_survive_open_and_save()
{
    fixture::OpenProject project;
    QVERIFY(project.workspace().save());
    project.workspace().close();
    QByteArray bytes = file_bytes(project.file());
    // The line breaks and the two spaces per level match the layout in which the element is
    // written, because the checks below look for these exact bytes.
    const QByteArray assignments =
        "<assignments>\n    <sequence>\n      <Assignment>\n        <device_id>\n          <Device-Id>\n"
        "            <bustype>USB</bustype>\n            <serial>11</serial>\n          </Device-Id>\n"
        "        </device_id>\n      </Assignment>\n    </sequence>\n  </assignments>";
    const int start = bytes.indexOf("<assignments>");
    const int end = bytes.indexOf("</assignments>") + int(qstrlen("</assignments>"));
    QVERIFY(start > 0 && end > start);
    bytes.replace(start, end - start, assignments);
    QVERIFY(write_file(project.file(), bytes));

    QCOMPARE(project.workspace().open(project.file(), false), 0);
    // Nothing was edited, so the mark is set by hand. The element found afterwards is what the
    // save wrote back, not the text the test put there.
    project.workspace().set_modified();
    QVERIFY(project.workspace().save());
    project.workspace().close();
    QVERIFY(file_bytes(project.file()).contains(assignments));
    QCOMPARE(project.workspace().open(project.file(), false), 0);
    QVERIFY(file_bytes(project.file()).contains(assignments));
}

// Writing a workspace object as a whole into a document is refused with an exception. Its contents
// reach the file through save() instead.
void WorkspaceTest::whole_workspace_is_never_written()
{
    fixture::OpenProject project;
    mko::io::DOMArchive archive;
    QVERIFY_EXCEPTION_THROWN(archive.write(project.workspace()), mko::io::not_sup);
}

void WorkspaceTest::windows_1251_project_keeps_its_configurations()
{
    fixture::OpenProject project;
    FrameConfig config;
    config.set_device_id(kOld.to_string());
    config.name = cp1251("Контроль шины");
    config.frames = 5;
    mko::core::save_to_workspace(config);
    QVERIFY(project.workspace().save());
    project.workspace().close();
    // As an older program wrote it: declared and encoded as Windows-1251.
    const QString text = QString::fromUtf8(file_bytes(project.file()));
    // The key has to contain Cyrillic letters, so that the change of encoding below touches the
    // identifier as well as the name.
    QVERIFY(text.contains(QStringLiteral("cfg.КШ.")));
    QVERIFY(write_file(project.file(), "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n" +
                                   QTextCodec::codecForName("windows-1251")->fromUnicode(text)));

    // The first round reads the Windows-1251 bytes and saves them, and the second reads the
    // result. The same config.id is used in both, so the key found must not depend on how the file
    // was encoded.
    for (int round = 0; round < 2; ++round) { // as the older program left it, then as rewritten here
        QCOMPARE(project.workspace().open(project.file(), false), 0);
        const mko::io::DeviceConfig_envelope* stored = project.workspace().find_config(config.id);
        QVERIFY(stored);
        QCOMPARE(stored->description.name, cp1251("Контроль шины"));
        FrameConfig loaded;
        mko::core::load_from_workspace(loaded, config.id);
        QCOMPARE(loaded.frames, 5);
        QCOMPARE(loaded.name, config.name);
        project.workspace().set_modified();
        QVERIFY(project.workspace().save());
        project.workspace().close();
        const QByteArray written = file_bytes(project.file());
        QVERIFY(!written.startsWith("<?xml"));
        // Invalid UTF-8 turns into replacement characters when decoded, so it would not encode
        // back to the same bytes. Equality shows that no Windows-1251 text was left in the file.
        QCOMPARE(QString::fromUtf8(written).toUtf8(), written);
        QVERIFY(QString::fromUtf8(written).contains(QStringLiteral("cfg.КШ.")));
    }
}

// The class with Q_OBJECT is defined in this source file and not in a header, so the code moc
// generates for it has to be included after the definition.
TAVRIN_TEST_MAIN(WorkspaceTest)
#include "tst_workspace.moc"
