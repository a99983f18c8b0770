/*
 * Checks how the device manager brings the device records kept in a project together with the
 * adapters found at start-up, and how records are later rebound, removed, transferred or remapped.
 * A typical test puts records and configurations into a temporary project, scripts the adapters,
 * and calls init(), which does the merging. That order matters, because init() has to find both
 * sides in place. The outcome is read twice: from the manager's list in memory through listed(),
 * and from the XML of the project file through stored_keys().
 */
#include "framework/core/MKOApplication.h"
#include "framework/core/Output.h"
#include "framework/core/base/text.h"
#include "framework/core/model/device_config.h"
#include "framework/core/device_info.h"
#include "framework/core/device_mgr.h"
#include "framework/core/temp_trace_files.h"
#include "framework/io/project/workspace.h"
#include "modules/mt/mt_config.h"
#include "simul/device_simulator.h"
#include "tests/framework/core/adapter_fixture.h"
#include "tests/framework/core/scripted_adapters.h"
#include "tests/support/files.h"
#include "tests/support/frame_config.h"
#include "tests/support/open_project.h"
#include "tests/support/overrides.h"
#include "tests/support/recorded_messages.h"
#include "tests/support/test_main.h"

#include <optional>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

using fixture::file_bytes;
using namespace mko::core;

namespace {

// What a stored record remembers of its adapter.
class RememberedAdapter : public ICoreDevInfoMKO {
public:
    RememberedAdapter(CoreDeviceId id, int32_t type_id, int16_t modes) : id_(id), type_id_(type_id), modes_(modes) {}
    CoreDeviceId dev_id() const override { return id_; }
    int32_t dev_type_id() const override { return type_id_; }
    std::string dev_type() const override { return "remembered"; }
    int16_t modes() const override { return modes_; }
    int32_t dev_no() const override { return -1; }
    // Says present although the record is meant to be loaded as an absent one: whether a record
    // shows as present is settled when adapters are bound at start-up, not by this object.
    bool is_present() const override { return true; }
    bool is_busy() const override { return false; }

private:
    CoreDeviceId id_;
    int32_t type_id_;
    int16_t modes_;
};

// Writes records "PCI#2#8/2604@27" (identity, type number, mode flags, all hexadecimal
// but the identity) into the project, as an earlier run would have left them.
void store_records(fixture::OpenProject& project, const QStringList& specs, const QString& user_name = QString())
{
    // The records in this list belong to this function from creation to deletion; the workspace
    // holds them just between store_devices() and close().
    mko::io::Workspace::DeviceList records;
    for (const QString& spec : specs) {
        // For "PCI#2#8/2604@27" the part before '@' is "PCI#2#8/2604", which splits at '/' into
        // the identity "PCI#2#8" and the type number 0x2604. The part after '@' gives the mode
        // flags 0x27. A spec without '@' would yield an empty section and so flags of 0.
        const QString device = spec.section(QLatin1Char('@'), 0, 0);
        RememberedAdapter remembered(fixture::parse_identity(device.section(QLatin1Char('/'), 0, 0)),
                                     int32_t(device.section(QLatin1Char('/'), 1, 1).toUInt(nullptr, 16)),
                                     int16_t(spec.section(QLatin1Char('@'), 1, 1).toUInt(nullptr, 16)));
        auto* record = new DeviceInfo();
        // Binding the record to the adapter makes it take over identity, type number and flags.
        // The second call unbinds it again, because `remembered` dies at the end of this loop pass
        // while the record lives on until the project is saved.
        record->set_mko_dev_info(&remembered);
        record->set_mko_dev_info(nullptr);
        record->set_user_name(to_std_string(user_name));
        records.push_back(record);
    }
    // The order from here on is fixed: store, save, close, delete. Deleting the records before
    // close() would leave the workspace with pointers to freed objects.
    project.workspace().store_devices(records);
    QVERIFY(project.workspace().save());
    project.workspace().close(); // detaches our list
    for (mko::core::DeviceRecord* record : records)
        delete record;
    // Opening the file again makes the workspace build its own records from the XML, so the test
    // starts from what was really saved. open() returns 0 on success.
    QCOMPARE(project.workspace().open(project.file(), false), 0);
}

// "dev.PCI#2#8/2604+" for a present adapter, "-" for an absent one, the name for others.
QStringList listed(const DeviceMgr& manager)
{
    QStringList list;
    for (int i = 0; i < manager.device_count(); ++i) {
        iface::DeviceInfo* record = manager.device_at(i);
        // Adapters carry the sign for presence, so one string comparison checks identity, type
        // number, presence and position in the list together. Records of another class have no
        // such sign and are listed by name alone.
        if (record->dev_class() == dcMKO)
            list << to_qstring(record->id()) + (record->mko_dev_info()->is_present() ? "+" : "-");
        else
            list << to_qstring(record->name());
    }
    return list;
}

// The keys of the device records in the project file, as saved now.
QStringList stored_keys(fixture::OpenProject& project)
{
    // Saving first makes the file match the current state. Calling this function therefore writes
    // the project, which matters to a test that wants to see what was on disk before.
    project.workspace().save();
    QFile file(project.file());
    QDomDocument document;
    // An unreadable file gives a list with one odd entry instead of an empty list, so it cannot
    // pass for a project without records.
    if (!file.open(QIODevice::ReadOnly) || !document.setContent(&file))
        return {QStringLiteral("unreadable")};
    // Keys are collected in document order and duplicates are kept, since two records of one
    // adapter with different modes share the same key.
    QStringList keys;
    const QDomElement devices = document.documentElement().firstChildElement(QStringLiteral("devices"));
    const QDomNodeList records = devices.elementsByTagName(QStringLiteral("DeviceInfo"));
    for (int i = 0; i < records.count(); ++i)
        keys << records.at(i).toElement().attribute(QStringLiteral("id"));
    return keys;
}

// Stores configuration `number` of `device`, saved at `saved` seconds after 1970.
void store_config(mko::io::Workspace& workspace, const std::string& device, int number, uint32_t saved)
{
    fixture::FrameConfig config;
    config.set_device_id(device);
    mko::DevConfigDesc description;
    // The identifier joins mode, device and number, so the same number may be used for several
    // devices. The save time set below it is what transfer() varies to decide which configuration
    // becomes the last one.
    description.confId = mko::DevConfigID(mode_flags_to_text(1), device, number);
    description.lastSaved = saved;
    config.set_desc(description);
    workspace.store_config(config);
}

// A monitor configuration of `device` whose window's last trace was `trace_file`.
void store_trace_config(mko::io::Workspace& workspace, const std::string& device, int number,
                        const QString& trace_file)
{
    MTConfig config;
    config.set_device_id(device);
    mko::DevConfigDesc description;
    // The monitor's mode flag 4 goes into the identifier here, where store_config() uses 1. The
    // save time is left alone, as the removal tests do not look at it.
    description.confId = mko::DevConfigID(mode_flags_to_text(4), device, number);
    config.set_desc(description);
    config.traceFileName_ = to_std_string(trace_file);
    workspace.store_config(config);
}

} // namespace

// Each test builds its own project, so records do not pass from one test to the next. The adapter
// library is shared by the whole process and has to be reset between them.
class DeviceMgrTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this after every test function and after every data row, also when a check has
    // failed, so the next case does not meet adapters scripted by the last one.
    void cleanup() { vx3emu_reset_library(); }

    void merge_data();
    void merge();
    void absent_record_keeps_its_configurations();
    void two_starts_keep_the_number_of_records();
    void usb_adapter_is_reattached_once_it_reports_its_model();
    void periodic_check_is_idle_while_busy();
    void failed_own_saves_are_reported_once();
    void simulated_instruments_join_the_list();
    void remove_refuses_a_present_device();
    void remove_takes_an_absent_device_out();
    void remove_takes_the_trace_files_only_the_device_named_data();
    void remove_takes_the_trace_files_only_the_device_named();
    void transfer_data();
    void transfer();
    void remap_needs_an_absent_source_and_a_present_destination();
};

// `stored` and `adapters` are the two inputs of the merge, `listed` is the expected list in memory
// and `in_file` the expected keys on disk. The comparison covers the order of entries too: records
// come out sorted by identity, whether they were stored or newly made.
void DeviceMgrTest::merge_data()
{
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QStringList>("adapters");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("in_file");

    QTest::newRow("empty project, no adapters") << QStringList() << QStringList() << QStringList() << QStringList();
    QTest::newRow("new adapter gets a stored record")
        << QStringList() << QStringList({"PCI#2#8/2604"}) << QStringList({"dev.PCI#2#8/2604+"})
        << QStringList({"dev.PCI#2#8/2604"});
    QTest::newRow("stored record finds its adapter")
        << QStringList({"PCI#2#8/2604@7"}) << QStringList({"PCI#2#8/2604"}) << QStringList({"dev.PCI#2#8/2604+"})
        << QStringList({"dev.PCI#2#8/2604"});
    QTest::newRow("absent record is kept")
        << QStringList({"PCI#1#7/1101@7"}) << QStringList({"PCI#2#8/2604"})
        << QStringList({"dev.PCI#1#7/1101-", "dev.PCI#2#8/2604+"})
        << QStringList({"dev.PCI#1#7/1101", "dev.PCI#2#8/2604"});
    // The stored flags 0x27 include 0x20, which the flags 7 of the matching rows lack, so this
    // record is not bound to the adapter. The adapter gets a new record, listed as present ahead
    // of the absent one, and the file then holds two records with equal keys.
    QTest::newRow("mode superset gives a second record")
        << QStringList({"PCI#2#8/2604@27"}) << QStringList({"PCI#2#8/2604"})
        << QStringList({"dev.PCI#2#8/2604+", "dev.PCI#2#8/2604-"})
        << QStringList({"dev.PCI#2#8/2604", "dev.PCI#2#8/2604"});
    // Identity and mode flags are enough for a match. The type number is not part of it: the
    // record goes from 0x2604 to 0x2614 and no second record appears.
    QTest::newRow("changed type number is stored")
        << QStringList({"PCI#2#8/2604@7"}) << QStringList({"PCI#2#8/2614"}) << QStringList({"dev.PCI#2#8/2614+"})
        << QStringList({"dev.PCI#2#8/2614"});
    // The adapter reporting 0x2621 is left out of both lists, while the one reporting 0x2620 gets
    // a record as usual.
    QTest::newRow("USB adapter of another model gets none")
        << QStringList() << QStringList({"USB#11/2621", "USB#12/2620"}) << QStringList({"dev.USB#12/2620+"})
        << QStringList({"dev.USB#12/2620"});
    // The stored record lies between the two new ones, so new records must be inserted at their
    // sorted place and not appended. The third identity is spelled with a hexadecimal c in the
    // expected lists; merge() turns it into 12 before comparing.
    QTest::newRow("adapters before and after stored ones")
        << QStringList({"PCI#2#8/2604@7"}) << QStringList({"PCI#1#7/1101", "PCI#2#8/2604", "PCI#3#12/2617"})
        << QStringList({"dev.PCI#1#7/1101+", "dev.PCI#2#8/2604+", "dev.PCI#3#c/2617+"})
        << QStringList({"dev.PCI#1#7/1101", "dev.PCI#2#8/2604", "dev.PCI#3#c/2617"});
}

void DeviceMgrTest::merge()
{
    QFETCH(QStringList, stored);
    QFETCH(QStringList, adapters);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, in_file);
    // Identities are printed with decimal numbers, so "dev.PCI#3#c/2617+" becomes
    // "dev.PCI#3#12/2617+". Rows without "#3#c" pass through unchanged.
    for (QString& key : listed)
        key.replace(QStringLiteral("#3#c"), QStringLiteral("#3#12"));
    for (QString& key : in_file)
        key.replace(QStringLiteral("#3#c"), QStringLiteral("#3#12"));

    // Records first, then adapters, then init(): the merge happens inside init(), so anything set
    // up later would not take part in it.
    fixture::OpenProject project;
    store_records(project, stored);
    fixture::ScriptedAdapters::start(adapters);
    QVERIFY(project.application().init());
    // The leading :: is needed because the fetched variable `listed` hides the helper function of
    // the same name.
    QCOMPARE(::listed(*project.application().device_mgr()), listed);
    // The file is compared after the list, as stored_keys() saves the project. A record bound in
    // memory but not handed to the workspace would show up as a difference here.
    QCOMPARE(stored_keys(project), in_file);
}

// An adapter that is unplugged for one run must not cost the user its configurations: its record
// stays listed as absent and configuration 5 can still be found by its identity.
void DeviceMgrTest::absent_record_keeps_its_configurations()
{
    fixture::OpenProject project;
    store_records(project, {"PCI#1#7/1101@7"});
    store_config(project.workspace(), "PCI#1#7", 5, 100);
    fixture::ScriptedAdapters::start({"PCI#2#8/2604"});
    QVERIFY(project.application().init());
    // The workspace is closed and read again, so the checks below look at what came from the file.
    // rebind_devices() then ties the manager to the newly loaded records, since the earlier ones
    // went with the closed project.
    project.workspace().close();
    QCOMPARE(project.workspace().open(project.file(), false), 0);
    project.application().device_mgr()->rebind_devices();
    QVERIFY(listed(*project.application().device_mgr()).contains(QStringLiteral("dev.PCI#1#7/1101-")));
    const CoreDeviceId absent = fixture::parse_identity(QStringLiteral("PCI#1#7"));
    QCOMPARE(project.workspace().list_configs(nullptr, &absent).size(), size_t(1));
}

// Guards against a list that grows with each start. The record with flags 0x27 does not match its
// adapter, so the first start adds another one; the second start has to find that one and add
// nothing.
void DeviceMgrTest::two_starts_keep_the_number_of_records()
{
    fixture::OpenProject project;
    store_records(project, {"PCI#2#8/2604@27", "PCI#1#7/1101@7"});
    fixture::ScriptedAdapters::start({"PCI#2#8/2604", "USB#11/2620"});
    QVERIFY(project.application().init());
    const QStringList first = stored_keys(project);
    project.workspace().close();
    QCOMPARE(project.workspace().open(project.file(), false), 0);
    // Stands for the second start: it merges the reloaded records with the same adapters, without
    // a second init().
    project.application().device_mgr()->rebind_devices();
    QCOMPARE(stored_keys(project), first);
    // Two stored records, plus one for PCI#2#8 with the adapter's own flags, plus one for USB#11,
    // make 4.
    QCOMPARE(first.size(), 4);
}

// A USB adapter may report another type number at first. Its stored record then waits as absent
// until a periodic check sees the expected number.
void DeviceMgrTest::usb_adapter_is_reattached_once_it_reports_its_model()
{
    fixture::OpenProject project;
    store_records(project, {"USB#11/2620@7"});
    fixture::ScriptedAdapters::start({"USB#11/2621"});
    DeviceMgr& manager = *project.application().device_mgr();
    QVERIFY(project.application().init());
    QCOMPARE(listed(manager), QStringList({"dev.USB#11/2620-"}));

    // The spy is created after init(), so signals from start-up are not counted. The first check
    // finds the type number still at 0x2621 and must stay silent.
    QSignalSpy states(project.application().events(), &QMKOEvents::DeviceStateChanged);
    manager.periodic_check();
    QCOMPARE(states.count(), 0);
    // Index 0 is the single adapter scripted above. With 0x2620 it fits the stored record, so the
    // next check binds it, sends one state change and leaves the record ready.
    fixture::ScriptedAdapters::set_type(0, 0x2620);
    manager.periodic_check();
    QCOMPARE(listed(manager), QStringList({"dev.USB#11/2620+"}));
    QCOMPARE(states.count(), 1);
    QCOMPARE(int(manager.device_at(0)->state()), int(dsReady));
}

// The manager counts as busy until init() has finished. A periodic check in that time must not
// touch the adapter library at all, which the empty call log shows.
void DeviceMgrTest::periodic_check_is_idle_while_busy()
{
    fixture::OpenProject project;
    fixture::ScriptedAdapters::start({"PCI#2#8/2604"});
    DeviceMgr& manager = *project.application().device_mgr();
    QVERIFY(manager.is_busy());
    fixture::start_call_log();
    manager.periodic_check();
    QCOMPARE(fixture::logged_names(), QStringList());
    QVERIFY(project.application().init());
    QVERIFY(!manager.is_busy());
    // The log is started anew, so the call found below comes from the periodic check and not from
    // init().
    fixture::start_call_log();
    manager.periodic_check();
    QVERIFY(fixture::logged_names().contains(QStringLiteral("msp_GetDeviceInfoEx")));
}

// A project that cannot be written is tried again at each periodic check. The user gets one
// message for a run of failures, and a further one only if a save has succeeded in between.
void DeviceMgrTest::failed_own_saves_are_reported_once()
{
    fixture::OpenProject project;
    fixture::ScriptedAdapters::start({"PCI#2#8/2604"});
    DeviceMgr& manager = *project.application().device_mgr();
    fixture::RecordedMessages sink;
    // The sink is declared before the recording, so it outlives it. The optional allows the
    // recording to end before the final checks, whose own output then does not land in the sink.
    std::optional<fixture::ScopedOutputSink> recording(std::in_place, &sink);
    // Without its folder the project can be written neither beside itself nor in place.
    const QString away = project.folder() + QStringLiteral("-away");
    QVERIFY(QDir().rename(project.folder(), away));

    // The result is kept and checked at the end: a failing QVERIFY here would leave the test at
    // once, with the project folder still under its other name.
    const bool started = project.application().init(); // the start-up save
    // Marking the project as modified gives the check something to save, so its silence is due to
    // the repeated failure and not to having nothing to do.
    project.workspace().set_modified();
    manager.periodic_check();
    project.workspace().set_modified();
    manager.periodic_check();
    const QStringList while_away = sink.texts;

    QVERIFY(QDir().rename(away, project.folder()));
    manager.periodic_check(); // succeeds: a later failure is news again
    project.workspace().set_modified();
    QVERIFY(QDir().rename(project.folder(), away));
    manager.periodic_check();
    const QStringList after_success = sink.texts;
    QVERIFY(QDir().rename(away, project.folder()));
    recording.reset();

    QVERIFY(started);
    QCOMPARE(while_away.size(), 1); // from the start-up save; the periodic ones stay quiet
    // The start of the message is compared, up to the line break; whatever reason follows is left
    // open.
    QVERIFY2(while_away.front().startsWith(QStringLiteral("Проект %1 не сохранен.\n").arg(project.file())),
             qPrintable(while_away.front()));
    // One message from the start-up save and one from the failure after the successful save make
    // 2.
    QCOMPARE(after_success.size(), 2);
}

// Only once per process: the simulator is started once.
void DeviceMgrTest::simulated_instruments_join_the_list()
{
    fixture::OpenProject project;
    vx3emu_reset_library();
    simulate_devices(true);
    QVERIFY(project.application().init());
    const QStringList list = listed(*project.application().device_mgr());
    // The list holds five entries: three adapters with their sign for presence, then two
    // instruments that appear by plain name because their class is not dcMKO. Three of the five
    // reach the file.
    QCOMPARE(list, QStringList({"dev.PCI#1#7/1101+", "dev.PCI#2#8/2604+", "dev.PCI#2#10/2614+", "VXI#1#2", "VXI#1#3"}));
    QCOMPARE(int(project.application().device_mgr()->device_at(0)->state()), int(dsBusy));
    QCOMPARE(stored_keys(project).size(), 3); // instruments are never stored
    project.application().device_mgr()->sync_devices(7); // an instrument's state would be fatal here
    QCOMPARE(stored_keys(project).size(), 3);
}

// A present device cannot be removed. The refusal must leave both the list and the file as they
// were.
void DeviceMgrTest::remove_refuses_a_present_device()
{
    fixture::OpenProject project;
    fixture::ScriptedAdapters::start({"PCI#2#8/2604"});
    QVERIFY(project.application().init());
    // This save brings the file up to date, so that comparing it byte by byte later shows nothing
    // but the effect of remove_device().
    project.workspace().save();
    const QByteArray before = file_bytes(project.file());
    DeviceMgr& manager = *project.application().device_mgr();
    QVERIFY(!manager.remove_device(manager.device_at(0)));
    QCOMPARE(manager.device_count(), 1);
    QCOMPARE(file_bytes(project.file()), before);
}

void DeviceMgrTest::remove_takes_an_absent_device_out()
{
    fixture::OpenProject project;
    store_records(project, {"PCI#1#7/1101@7"});
    fixture::ScriptedAdapters::start({"PCI#2#8/2604"});
    QVERIFY(project.application().init());
    DeviceMgr& manager = *project.application().device_mgr();
    // Records are sorted by identity, so the absent PCI#1#7 is at index 0, ahead of the present
    // PCI#2#8.
    QVERIFY(manager.remove_device(manager.device_at(0)));
    QCOMPARE(listed(manager), QStringList({"dev.PCI#2#8/2604+"}));
    // The project is read back from its file before the keys are compared, so the record must be
    // gone from there and not just from the manager's list.
    project.workspace().close();
    QCOMPARE(project.workspace().open(project.file(), false), 0);
    QCOMPARE(stored_keys(project), QStringList({"dev.PCI#2#8/2604"}));
}

void DeviceMgrTest::remove_takes_the_trace_files_only_the_device_named_data()
{
    QTest::addColumn<QString>("file");        // named by the removed device's configuration
    QTest::addColumn<QString>("writer");      // the device that wrote it for this project, if any
    QTest::addColumn<bool>("namedElsewhere"); // by another device's configuration too
    QTest::addColumn<bool>("shown");          // a program shows it
    QTest::addColumn<bool>("removed");
    const QString device = QStringLiteral("PCI#1#7");
    // This is the one row in which the file goes. Each later row changes a single condition of it:
    // a second device naming the file, a program showing it, another file name, no writer, or a
    // different writer. Any one of these is enough to keep the file.
    QTest::newRow("last run's file of the device") << "mkotrace.a1B2c3" << device << false << false << true;
    QTest::newRow("named by another device too") << "mkotrace.a1B2c3" << device << true << false << false;
    QTest::newRow("shown by a program") << "mkotrace.a1B2c3" << device << false << true << false;
    QTest::newRow("a trace file of the user's") << "run.mttrc" << device << false << false << false;
    // Named by a configuration file the device loaded, or by a copy of another project.
    QTest::newRow("a file the device did not write") << "mkotrace.a1B2c3" << QString() << false << false << false;
    QTest::newRow("written by another device") << "mkotrace.a1B2c3" << QStringLiteral("PCI#3#12") << false << false
                                               << false;
}

void DeviceMgrTest::remove_takes_the_trace_files_only_the_device_named()
{
    QFETCH(QString, file);
    QFETCH(QString, writer);
    QFETCH(bool, namedElsewhere);
    QFETCH(bool, shown);
    QFETCH(bool, removed);
    QTemporaryDir dir;
    const QString path = dir.filePath(file);
    QVERIFY(fixture::write_file(path, QByteArray(48, 'x')));
    fixture::OpenProject project;
    store_records(project, {"PCI#1#7/1101@7", "PCI#3#12/2604@7"});
    // Notes who wrote the file. A configuration naming it does not prove that, as the rows with no
    // writer or a different one show.
    note_trace_file_written(path, writer);
    store_trace_config(project.workspace(), "PCI#1#7", 1, path);
    // This second file is never created, so the removal also meets a configuration whose trace
    // file is already gone and still has to succeed.
    store_trace_config(project.workspace(), "PCI#1#7", 2, dir.filePath(QStringLiteral("mkotrace.older")));
    if (namedElsewhere)
        store_trace_config(project.workspace(), "PCI#3#12", 1, path);
    // Declared outside the condition so that the file stays open and held until remove_device()
    // has run.
    QFile viewer(path);
    if (shown) {
        QVERIFY(viewer.open(QIODevice::ReadOnly));
        hold_trace_file(viewer);
    }
    fixture::ScriptedAdapters::start({"PCI#2#8/2604"});
    QVERIFY(project.application().init());
    DeviceMgr& manager = *project.application().device_mgr();
    const CoreDeviceId removed_id = fixture::parse_identity(QStringLiteral("PCI#1#7"));
    // The record is looked up by identity, as the list also holds PCI#2#8 and PCI#3#12. Entries
    // that are not a DeviceInfo or have no adapter information are passed over.
    DeviceInfo* absent = nullptr;
    for (int i = 0; i < manager.device_count(); ++i) {
        auto* record = dynamic_cast<DeviceInfo*>(manager.device_at(i));
        if (record && record->mko_dev_info() && record->mko_dev_info()->dev_id() == removed_id)
            absent = record;
    }
    QVERIFY(absent);

    QVERIFY(manager.remove_device(absent));
    QCOMPARE(!QFile::exists(path), removed);
    // The configurations of the removed device go in every row, also when the trace file is kept.
    // Those of the other device stay: one if it names the file, otherwise none.
    QCOMPARE(project.workspace().list_configs(nullptr, &removed_id).size(), size_t(0));
    const CoreDeviceId other_id = fixture::parse_identity(QStringLiteral("PCI#3#12"));
    QCOMPARE(project.workspace().list_configs(nullptr, &other_id).size(), size_t(namedElsewhere ? 1 : 0));
}

// The value -1 stands for a device without a last configuration. The present device's own
// configuration is saved at 150, so 200 is later, 100 earlier and 150 a tie, which the present
// device wins. If it has no last configuration it takes the moved one even at 100.
void DeviceMgrTest::transfer_data()
{
    QTest::addColumn<int>("from_last");        // number of the absent device's last configuration
    QTest::addColumn<int>("to_last");          // the same for the present device
    QTest::addColumn<uint>("moved_saved");     // save time of the moved configuration
    QTest::addColumn<bool>("takes_moved");
    QTest::newRow("absent device has none") << -1 << 1 << 200u << false;
    QTest::newRow("present device has none") << 2 << -1 << 100u << true;
    QTest::newRow("moved one is later") << 2 << 1 << 200u << true;
    QTest::newRow("moved one is earlier") << 2 << 1 << 100u << false;
    QTest::newRow("saved at the same time") << 2 << 1 << 150u << false;
}

void DeviceMgrTest::transfer()
{
    QFETCH(int, from_last);
    QFETCH(int, to_last);
    QFETCH(uint, moved_saved);
    QFETCH(bool, takes_moved);

    fixture::OpenProject project;
    store_records(project, {"PCI#1#7/1101@7"}, QStringLiteral("old name"));
    store_config(project.workspace(), "PCI#1#7", 2, moved_saved);
    store_config(project.workspace(), "PCI#2#8", 1, 150);
    fixture::ScriptedAdapters::start({"PCI#2#8/2604"});
    QVERIFY(project.application().init());
    DeviceMgr& manager = *project.application().device_mgr();
    // Sorted by identity, the absent PCI#1#7 comes first and the present PCI#2#8 second.
    auto* from = dynamic_cast<DeviceInfo*>(manager.device_at(0));
    auto* to = dynamic_cast<DeviceInfo*>(manager.device_at(1));
    // The last configurations are set after init(), directly on the records the manager now holds,
    // and so decide the outcome together with the save times.
    from->set_lastConfigId(mko::DevConfigID(mode_flags_to_text(1), "PCI#1#7", from_last));
    const mko::DevConfigID own(mode_flags_to_text(1), "PCI#2#8", to_last);
    to->set_lastConfigId(own);

    QVERIFY(manager.transfer_device(from, to));
    QCOMPARE(listed(manager), QStringList({"dev.PCI#2#8/2604+"}));
    QCOMPARE(to->user_name(), std::string("old name"));
    const CoreDeviceId present = fixture::parse_identity(QStringLiteral("PCI#2#8"));
    // The present device had one configuration and receives one, in every row: configurations move
    // even if the target's last one stays what it was.
    QCOMPARE(project.workspace().list_configs(nullptr, &present).size(), size_t(2));
    if (takes_moved) {
        QCOMPARE(to->lastConfigId().devId, std::string("PCI#2#8"));
        // Number 1 was the target's and number 2 the moved one's, so the moved configuration gets
        // a new number above both. The look-up below makes sure that the record points to a
        // configuration that exists under that new identifier.
        QVERIFY(to->lastConfigId().confno >= 3);
        QVERIFY(project.workspace().find_config(to->lastConfigId()));
    } else {
        QCOMPARE(to->lastConfigId().key(), own.key());
    }
}

void DeviceMgrTest::remap_needs_an_absent_source_and_a_present_destination()
{
    fixture::OpenProject project;
    store_records(project, {"PCI#1#7/1101@7"}, QStringLiteral("bench"));
    fixture::ScriptedAdapters::start({"PCI#2#8/2604"});
    QVERIFY(project.application().init());
    DeviceMgr& manager = *project.application().device_mgr();
    // The three refusals come first and must change nothing, since the last call relies on both
    // records still being there. Keys have the form that listed() shows, without the sign.
    QVERIFY(!manager.remap_device("dev.PCI#2#8/2604", "dev.PCI#2#8/2604")); // present source
    QVERIFY(!manager.remap_device("dev.PCI#1#7/1101", "dev.PCI#1#7/1101")); // absent destination
    QVERIFY(!manager.remap_device("dev.PCI#9#9/1", "dev.PCI#2#8/2604"));
    QVERIFY(manager.remap_device("dev.PCI#1#7/1101", "dev.PCI#2#8/2604"));
    QCOMPARE(listed(manager), QStringList({"dev.PCI#2#8/2604+"}));
    // The absent record is gone, so index 0 is now the present device, which has taken over the
    // user name.
    QCOMPARE(manager.device_at(0)->user_name(), std::string("bench"));
}

TAVRIN_TEST_MAIN(DeviceMgrTest)
#include "tst_device_mgr.moc"
