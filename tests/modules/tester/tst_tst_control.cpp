// The tester's device control on the emulated bus: opening resets once, a windowless run
// ends by itself with its results read, refusals are reported, switching off detaches,
// the tester's files round-trip, failed loads change nothing, and the text exports.
#include "modules/tester/control/tst_ctl.h"
#include "modules/tester/engine/wg_engine.h"
#include "modules/tester/model/tst_config.h"
#include "modules/tester/tst_module.h"
#include "tests/framework/core/adapter_fixture.h"
#include "tests/modules/tester/generator_fixture.h"
#include "tests/modules/tester/program_fixture.h"
#include "tests/support/files.h"
#include "tests/support/open_project.h"
#include "tests/support/recorded_messages.h"
#include "tests/support/stub_device_info.h"
#include "tests/support/test_main.h"

#include "framework/core/Output.h"
#include "framework/core/base/text.h"
#include "framework/core/config_in_workspace.h"
#include "framework/core/core_device.h"
#include "framework/core/device_info.h"
#include "framework/core/device_mgr.h"
#include "framework/io/project/config_file.h"

#include <QMap>
#include <QTemporaryDir>

#include <fstream>
#include <memory>

using namespace Tester;

namespace {

// A device record that remembers what the control did to it.
class Record : public fixture::StubDeviceInfo {
public:
    bool is_running() const override { return running; }
    void set_running(bool on) override { running = on; }
    mko::core::DeviceState state() const override
    {
        return running ? mko::core::dsRunning : mko::core::dsPaused;
    }
    mko::core::DeviceControl* control() const override { return control_; }
    void set_control(mko::core::DeviceControl* control) override { control_ = control; }
    void set_lastConfigId(const mko::DevConfigID& id) override { config = id; }
    // Kept as one flag that is false only when both import and export are off.
    void set_import_export_enabled(bool import, bool exported) override { importExport = import || exported; }
    void notify_state_changed() override { ++stateChanges; }
    void save() override { ++saves; }
    // Whether the device was still open (had its control) at each store.
    void store_state() override { stores << (control_ != nullptr); }

    bool running = false;
    // Not owned by the record: its destructor leaves the control alone, and cleanup() deletes
    // whatever is still noted here.
    mko::core::DeviceControl* control_ = nullptr;
    mko::DevConfigID config;
    bool importExport = true;
    int stateChanges = 0;
    int saves = 0;
    // One entry per store_state() call, in order, so a test can check both how often and at which
    // moment the state was stored.
    QList<bool> stores;
};

// A test program: a transmit command to terminal 5 and a monitored block for its answer.
SFrame commandAndAnswer()
{
    SFrame frame;
    MessageUsual message = fixture::commandAndAnswerMessage();
    frame.appendChild(&message);
    // The pause is a second child of the frame, so tests see two messages, and two result entries
    // after a run.
    MessageTerminal pause;
    pause.code = Pause;
    pause.time = 50;
    frame.appendChild(&pause);
    frame.setParents();
    return frame;
}

// Compares the whole logged call, so commands with another code or for another handle are not
// counted. The count covers the time since the log was last started.
int resetCommands(int handle)
{
    int count = 0;
    for (const QString& call : fixture::logged_calls())
        if (call == QStringLiteral("msp_Command(%1, 1)").arg(handle))
            ++count;
    return count;
}

// The words written to the generator's memory, by address, as the adapter library logged them.
QMap<uint, uint> generatorWrites()
{
    QMap<uint, uint> words;
    for (QString call : fixture::logged_calls()) {
        if (!call.startsWith(QStringLiteral("msp_WGWriteRamW(")))
            continue;
        // Cuts out what stands between the first opening and the first closing bracket, leaving
        // handle, address and value.
        call = call.section(QLatin1Char('('), 1).section(QLatin1Char(')'), 0, 0);
        const QStringList args = call.split(QStringLiteral(", "));
        // Base 0 lets toUInt follow the prefix, so decimal and 0x numbers both work. insert()
        // replaces, so for an address written twice the last value remains.
        if (args.size() == 3)
            words.insert(args[1].toUInt(nullptr, 0), args[2].toUInt(nullptr, 0));
    }
    return words;
}

QString goldenPath(const char* name)
{
    return QStringLiteral(TAVRIN_TESTER_GOLDEN_DIR "/") + QLatin1String(name);
}

} // namespace

class TestTstControl : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void openingResetsOnceAndJoinsTheRecord();
    void openingWithAStoredConfigurationShowsIt();
    void moduleOpensTheDeviceAndWiresItsCommands();
    void windowlessRunEndsByItselfWithResults();
    void refusedStartReachesTheCallerAndLeavesTheDeviceIdle_data();
    void refusedStartReachesTheCallerAndLeavesTheDeviceIdle();
    void gapFromAFileRunsAsWrittenOrIsRefused_data();
    void gapFromAFileRunsAsWrittenOrIsRefused();
    void stopOnAnIdleDeviceStillResets();
    void switchOffStopsAndDetaches();
    void frameAndResultsFilesRoundTrip();
    void configurationFileBindsTheResults();
    void failedLoadsChangeNothing_data();
    void failedLoadsChangeNothing();
    void textExportsMatchTheGoldens();
    void textExportToAMissingFolderThrows();

private:
    TstCtl* open(mko::DevConfigID* config = nullptr);

    // These depend on each other from top to bottom. cleanup() releases them explicitly, as the
    // fixtures are rebuilt for each test while this object lives on.
    std::unique_ptr<fixture::OpenProject> project_;
    std::unique_ptr<mko::core::CoreDevice> adapter_;
    std::unique_ptr<Record> record_;
    // Held directly and not through a pointer, so it outlives the handler that refers to it; its
    // texts therefore have to be cleared in init().
    fixture::RecordedMessages messages_;
    std::unique_ptr<mko::core::Output::ScopedHandler> sink_;
    QTemporaryDir folder_;
};

void TestTstControl::init()
{
    // The project comes first and the bus before the adapter: the adapter is opened on the
    // emulated bus, and a control later needs it open.
    project_ = std::make_unique<fixture::OpenProject>();
    QVERIFY(project_->is_open());
    fixture::startEmulatedBus();
    adapter_ = std::make_unique<mko::core::CoreDevice>(fixture::kGeneratorDevice);
    QVERIFY(adapter_->open(0));
    record_ = std::make_unique<Record>();
    // The same object served the previous test, whose texts would otherwise be taken for messages
    // of this one.
    messages_.texts.clear();
    sink_ = std::make_unique<mko::core::Output::ScopedHandler>(&messages_);
}

void TestTstControl::cleanup()
{
    // The control goes first, while the record and the adapter it was built on still exist. After
    // a switch-off the pointer is null and the delete does nothing.
    delete record_->control_;
    record_.reset();
    sink_.reset();
    adapter_.reset();
    project_.reset();
}

// The returned pointer is not for the test to keep: the control enters itself in the record, and
// cleanup() deletes it from there. A null `config` means no stored configuration is asked for.
TstCtl* TestTstControl::open(mko::DevConfigID* config)
{
    return new TstCtl(adapter_.get(), record_.get(), config, mko::core::WithWindow::yes);
}

void TestTstControl::openingResetsOnceAndJoinsTheRecord()
{
    // The log is started before the control is built, so a reset sent by its constructor is
    // counted.
    fixture::start_call_log();
    TstCtl* control = open();
    QCOMPARE(resetCommands(adapter_->handle()), 1);
    QCOMPARE(record_->control_, static_cast<mko::core::DeviceControl*>(control));
    QCOMPARE(record_->config.key(), control->tstConfig()->id.key());
    QCOMPARE(control->tstConfig()->mode, uint16_t(0x20));
    QCOMPARE(control->tstConfig()->frame.name_frame, std::string("default frame"));
    QCOMPARE(control->tstConfig()->results.atf.childCount(), 0);
    // A window was allowed in open(), but none is made in this program, so the tests below work
    // without one.
    QVERIFY(control->window() == nullptr);
}

void TestTstControl::openingWithAStoredConfigurationShowsIt()
{
    TstCtl* first = open();
    first->tstConfig()->frame = commandAndAnswer();
    first->tstConfig()->frame.name_frame = "stored";
    // A separate copy from the edited frame above: the results keep the frame that was run, and
    // editing one must not touch the other.
    first->tstConfig()->results.fm = commandAndAnswer();
    first->tstConfig()->results.atf.addMessage(first->tstConfig()->results.fm.child(0), 0);
    mko::core::save_to_workspace(*first->tstConfig());
    // Copied before the delete, since the id lives inside the configuration that the control takes
    // with it.
    mko::DevConfigID id = first->tstConfig()->id;
    delete first;
    // Reset by hand so that nothing can reach the deleted control through the record.
    record_->control_ = nullptr;
    // The adapter has to be open again before the second control is built on it, as init() did for
    // the first.
    QVERIFY(adapter_->open(0));

    TstCtl* second = open(&id);
    QCOMPARE(second->tstConfig()->frame.name_frame, std::string("stored"));
    QCOMPARE(second->tstConfig()->frame.childCount(), 2);
    // The results are bound to their frame copy.
    QVERIFY(second->tstConfig()->results.atf.infoMess[0].message == second->tstConfig()->results.fm.child(0));
}

void TestTstControl::moduleOpensTheDeviceAndWiresItsCommands()
{
    // The same device is opened again below through the application's device manager, so this
    // fixture's own hold on it is given up first.
    adapter_->close();
    QVERIFY(project_->application().init());
    mko::core::DeviceMgr& devices = *project_->application().device_mgr();
    mko::core::DeviceInfo* record = fixture::record_of_adapter(devices, fixture::kGeneratorDevice);
    QVERIFY(record);
    mko::core::CoreDevice* adapter = record->mko_dev();
    QVERIFY(adapter->open(0));
    // Started after the adapter is open, so what is counted comes from the module's opening of the
    // control.
    fixture::start_call_log();
    TstModule module;
    mko::core::DeviceControl* control =
        module.open(adapter, record, nullptr, mko::core::WithWindow::yes);
    QVERIFY(dynamic_cast<TstCtl*>(control));
    QCOMPARE(record->control(), control);
    QCOMPARE(resetCommands(adapter->handle()), 1);
    // The device's run command reaches the control: an empty frame is refused aloud.
    record->commands()->run_command()->exec();
    // Run through the command, the refusal ends up among the messages shown. A direct call of
    // run() throws it to the caller instead, which the refusal test below checks.
    QCOMPARE(messages_.texts, QStringList{QStringLiteral("Не удалось запустить генератор: в кадре нет сообщений")});
    QVERIFY(!record->is_running());
    record->commands()->switch_off_command()->exec();
    // Switching off by command must leave nothing behind: no control in the record and no open
    // adapter.
    QVERIFY(record->control() == nullptr);
    QVERIFY(!adapter->is_open());
}

void TestTstControl::windowlessRunEndsByItselfWithResults()
{
    fixture::startResponder({0x0101, 0x0202});
    TstCtl* control = open();
    control->tstConfig()->frame = commandAndAnswer();
    control->tstConfig()->frame.setParents();
    control->run();
    QVERIFY(record_->running);
    QCOMPARE(record_->saves, 1);
    // Moves the emulated bus on, so that the command and its answer have passed before the control
    // is asked to wait.
    vx3emu_advance(1000);
    control->wait_for_end();   // returns once the control's own poll has ended the run
    QVERIFY(!record_->running);
    ResSer& results = control->tstConfig()->results;
    // One entry for each message of the frame; the pause has one too, although it captures
    // nothing.
    QCOMPARE(int(results.atf.infoMess.size()), 2);
    const std::vector<MT_RECORDS>& records = results.atf.infoMess[0].blocks[1].records;
    QCOMPARE(int(records.size()), 3);
    QCOMPARE(int(records[0].word), 0x2800);
    QCOMPARE(int(records[1].word), 0x0101);
    QCOMPARE(results.atf.errorCount(), 0);
    // A run that went well says nothing, so any text here would be an unexpected report.
    QVERIFY(messages_.texts.isEmpty());
}

void TestTstControl::refusedStartReachesTheCallerAndLeavesTheDeviceIdle_data()
{
    QTest::addColumn<QString>("why");
    QTest::newRow("empty frame") << QStringLiteral("Не удалось запустить генератор: в кадре нет сообщений");
    QTest::newRow("busy") << QStringLiteral("Не удалось запустить генератор: генератор ещё работает");
    QTest::newRow("start command fails")
        << QStringLiteral("Не удалось запустить генератор: ошибка библиотеки адаптера 4");
    // Messages and words are numbered from 0 in this text but blocks from 1: the word changed by
    // the test is word 0 of block 0 in message 0.
    QTest::newRow("compiler refuses")
        << QStringLiteral("Сообщение 0000, блок 1, слово 00: интервал 300 мкс перед словом слишком велик: "
                          "генератор допускает не более 240 мкс");
}

void TestTstControl::refusedStartReachesTheCallerAndLeavesTheDeviceIdle()
{
    QFETCH(QString, why);
    TstCtl* control = open();
    SFrame& frame = control->tstConfig()->frame;
    // The row's name selects the preparation below, so renaming a row here or in the data function
    // alone would silently skip its setup.
    const QString row = QString::fromLatin1(QTest::currentDataTag());
    if (row != QStringLiteral("empty frame"))
        frame = commandAndAnswer();
    if (row == QStringLiteral("busy")) {
        // Nobody answers an infinite block: the generator stays busy.
        static_cast<BlockMonitor*>(frame.child(0)->child(1))->infinity = true;
        control->run();
        QVERIFY(record_->running);
        // Marks the results of the run in progress. The refused second start must not replace
        // them, which the last check looks for.
        control->tstConfig()->results.fm.name_frame = "the run";
        // The record is made to say that the device is idle, so the refusal has to come from the
        // generator's own state and not from this flag.
        record_->running = false;
    }
    // The error number 4 given here is the one the expected text ends with.
    if (row == QStringLiteral("start command fails"))
        vx3emu_fail_call("msp_Command", 4, 1, EIO);   // the start command
    if (row == QStringLiteral("compiler refuses"))
        static_cast<WordGSW*>(frame.child(0)->child(0)->child(0))->gap = 300;
    // Drops whatever the first run of the busy row may have shown; only the refused start is of
    // interest.
    messages_.texts.clear();
    // The caller (a script, the window) hears why; the control itself shows nothing.
    QString thrown;
    // Caught by hand rather than with a macro, because the text has to be compared too. If nothing
    // is thrown, `thrown` stays empty and the comparison fails.
    try {
        control->run();
    } catch (const std::exception& e) {
        thrown = to_qstring(e.what());
    }
    QCOMPARE(thrown, why);
    QVERIFY(messages_.texts.isEmpty());
    QVERIFY(!record_->running);
    if (row == QStringLiteral("busy"))
        QCOMPARE(control->tstConfig()->results.fm.name_frame, std::string("the run"));
}

void TestTstControl::gapFromAFileRunsAsWrittenOrIsRefused_data()
{
    QTest::addColumn<QString>("gap");      // as the file writes it
    QTest::addColumn<int>("controlWord");  // the first word the generator is given; -1: refused
    QTest::addColumn<QString>("shown");    // the gap the refusal names
    QTest::newRow("240 us") << "240" << 0xFF98 << QString();
    // The first value past the limit: 240 still runs and 241 is refused.
    QTest::newRow("241 us") << "241" << -1 << "241";
    // Gaps this large must be judged by their full size. 2^29 times 8, for one, is 0 in 32 bits
    // and would look like no gap at all.
    QTest::newRow("2^29 us") << "536870912" << -1 << "536870912";
    QTest::newRow("600000000 us") << "600000000" << -1 << "600000000";
    QTest::newRow("2^32-1 us") << "4294967295" << -1 << "4294967295";
    // As this program writes the gap of 2^32-1.
    QTest::newRow("-1 us") << "-1" << -1 << "4294967295";
}

// A configuration file whose first generated word has the gap it names, loaded as a script
// loads it and run: the generator is given the control word of that gap (the adapter
// library's own log), or the run is refused with the word named and the generator is given
// nothing, whatever the size of the gap.
void TestTstControl::gapFromAFileRunsAsWrittenOrIsRefused()
{
    QFETCH(QString, gap);
    QFETCH(int, controlWord);
    QFETCH(QString, shown);
    TstCtl* control = open();
    TstConfig& config = *control->tstConfig();
    config.frame = commandAndAnswer();
    // Makes the gap easy to find in the saved file. The count below makes sure that exactly one
    // place will be replaced, in the first generated word.
    static_cast<WordGSW*>(config.frame.child(0)->child(0)->child(0))->gap = 240;
    const QString file = folder_.filePath(QStringLiteral("gap.tstcfg"));
    mko::io::save_device_config(&config, file);
    QByteArray bytes = fixture::file_bytes(file);
    QCOMPARE(bytes.count("<gap>240</gap>"), 1);
    bytes.replace("<gap>240</gap>", "<gap>" + gap.toLatin1() + "</gap>");
    QVERIFY(fixture::write_file(file, bytes));
    // The frame in memory is emptied, so what runs afterwards can have come only from the file.
    config.frame = SFrame();

    control->load_config_from_file(file);
    // Started after the load, so that the map holds just what run() writes.
    fixture::start_call_log();
    QString thrown;
    try {
        control->run();
    } catch (const std::exception& e) {
        thrown = to_qstring(e.what());
    }
    const QMap<uint, uint> written = generatorWrites();
    if (controlWord >= 0) {
        QVERIFY2(thrown.isEmpty(), qPrintable(thrown));
        // The fallback 0x10000 does not fit in a 16-bit word, so a run that never wrote address 0
        // cannot pass by accident.
        QCOMPARE(written.value(0, 0x10000), uint(controlWord));
        control->stop();
        return;
    }
    QCOMPARE(thrown, QStringLiteral("Сообщение 0000, блок 1, слово 00: интервал %1 мкс перед словом слишком велик: "
                                    "генератор допускает не более 240 мкс")
                         .arg(shown));
    // The refusal has to come before the first write: a frame with an unusable gap must not be
    // left half loaded in the generator.
    QCOMPARE(written, (QMap<uint, uint>()));
    QVERIFY(!record_->running);
}

void TestTstControl::stopOnAnIdleDeviceStillResets()
{
    TstCtl* control = open();
    // The log is restarted after opening, whose own reset would otherwise make the count 2.
    fixture::start_call_log();
    // Only the flag is set; no run was started. stop() must still send its reset and take the flag
    // back.
    record_->running = true;
    control->stop();
    QCOMPARE(resetCommands(adapter_->handle()), 1);
    QVERIFY(!record_->running);
}

void TestTstControl::switchOffStopsAndDetaches()
{
    fixture::startResponder({});
    TstCtl* control = open();
    control->tstConfig()->frame = commandAndAnswer();
    // An infinite block does not time out, so the run is still going when the device is switched
    // off.
    static_cast<BlockMonitor*>(control->tstConfig()->frame.child(0)->child(1))->infinity = true;
    control->run();
    QVERIFY(record_->running);
    // Noted now, because the adapter is closed by the switch-off and the log is searched by handle
    // afterwards.
    const int handle = adapter_->handle();
    fixture::start_call_log();
    // From here on the test asks the record and the adapter and leaves `control` alone, as the
    // control has detached itself.
    control->switch_off();
    QCOMPARE(record_->control_, static_cast<mko::core::DeviceControl*>(nullptr));
    QVERIFY(!record_->running);
    QVERIFY(!record_->importExport);
    QVERIFY(record_->stateChanges > 0);
    // The state it ran in, then, once it is closed, the closed state.
    QCOMPARE(record_->stores, (QList<bool>{true, false}));
    // One reset for the whole sequence: stopping and closing must not each send their own.
    QCOMPARE(resetCommands(handle), 1);
    QVERIFY(!adapter_->is_open());
}

void TestTstControl::frameAndResultsFilesRoundTrip()
{
    TstCtl* control = open();
    TstConfig& config = *control->tstConfig();
    config.frame = commandAndAnswer();
    config.results.fm = commandAndAnswer();
    config.results.atf.addMessage(config.results.fm.child(0), 0);
    config.results.atf.infoMess[0].blocks[1].records.push_back(MT_RECORDS(0x2800, 9));
    const QString frameFile = folder_.filePath(QStringLiteral("a.tstfrm"));
    const QString resultsFile = folder_.filePath(QStringLiteral("a.tstres"));
    control->save_frame(frameFile);
    control->save_results(resultsFile);
    // Read now, since the second control saves under the same names and would overwrite what it is
    // to be compared with.
    const QByteArray frameBytes = fixture::file_bytes(frameFile);
    const QByteArray resultsBytes = fixture::file_bytes(resultsFile);

    // A new control with an empty configuration, so the content checked below comes from the files
    // and not from memory. The old one is deleted and the adapter reopened first, in that order.
    TstCtl* other = [&] {
        delete control;
        record_->control_ = nullptr;
        adapter_->open(0);
        return open();
    }();
    other->load_frame(frameFile);
    QVERIFY(other->tstConfig()->frame == commandAndAnswer());
    other->load_results(resultsFile);
    // The edited frame becomes the frame that was run, and the records are bound to it.
    QVERIFY(other->tstConfig()->frame == other->tstConfig()->results.fm);
    QCOMPARE(int(other->tstConfig()->results.atf.infoMess[0].blocks[1].records[0].id), 9);
    // The file holds no pointers to rely on: load_results itself has to bind the records to the
    // frame it read.
    QVERIFY(other->tstConfig()->results.atf.infoMess[0].blocks[1].records[0].frameElement() != nullptr);
    other->save_frame(frameFile);
    other->save_results(resultsFile);
    // Comparing the bytes also catches a field that is written but not read back, which would
    // return to its default in the second file.
    QCOMPARE(fixture::file_bytes(frameFile), frameBytes);
    QCOMPARE(fixture::file_bytes(resultsFile), resultsBytes);
}

void TestTstControl::configurationFileBindsTheResults()
{
    TstCtl* control = open();
    TstConfig& config = *control->tstConfig();
    config.frame = commandAndAnswer();
    config.results.fm = commandAndAnswer();
    config.results.atf.addMessage(config.results.fm.child(0), 0);
    config.results.atf.infoMess[0].blocks[1].records.push_back(MT_RECORDS(0x2800, 9));
    const QString file = folder_.filePath(QStringLiteral("tester.cfg"));
    mko::io::save_device_config(&config, file);
    // Emptied after saving, so that the frame and results found below must have been loaded. The
    // reference stays in use: loading fills the same TstConfig object.
    config.frame.deleteChildren();
    config.results.atf.clear();
    // Created before the load, as it counts only signals sent after it. One load must announce the
    // new results once.
    QSignalSpy resultsReplaced(control, &TstCtl::resultsReplaced);

    control->load_config_from_file(file);
    QVERIFY(config.frame == commandAndAnswer());
    QCOMPARE(resultsReplaced.count(), 1);
    // Judging reaches the template: the record is bound to word 0 of the monitored block.
    MT_RECORDS& record = config.results.atf.infoMess[0].blocks[1].records[0];
    QVERIFY(record.frameElement() == config.results.fm.child(0)->child(1)->child(0));
    // 0x2800 with id 9 is what the template's first word expects. An unbound record would give
    // 0x20 here instead of 0.
    QCOMPARE(record.check(), 0);
}

void TestTstControl::failedLoadsChangeNothing_data()
{
    QTest::addColumn<QByteArray>("content");   // empty: no file at all
    // This row has to stay first: folder_ is shared by the rows, and the ones after it leave a
    // file named `broken` behind.
    QTest::newRow("missing file") << QByteArray();
    QTest::newRow("not XML") << QByteArray("this is not a document");
    // Well-formed XML, but with a generator word directly under the frame, where a message
    // belongs. The failure therefore comes late, after the reader has already accepted the frame's
    // name.
    QTest::newRow("wrong nesting") << QByteArray(
        "<FRAME TYPE=\"TST\"><object_type>Frame</object_type><name_frame>x</name_frame><Subelements>"
        "<WordGSW><object_type>WordGenerator</object_type></WordGSW></Subelements></FRAME>");
}

void TestTstControl::failedLoadsChangeNothing()
{
    QFETCH(QByteArray, content);
    TstCtl* control = open();
    TstConfig& config = *control->tstConfig();
    config.frame = commandAndAnswer();
    config.results.fm = commandAndAnswer();
    // Gives the results' frame a name different from the default and from the one in the file, so
    // that a partial load would show.
    config.results.fm.name_frame = "the run";
    config.results.atf.addMessage(config.results.fm.child(0), 0);
    const QString file = folder_.filePath(QStringLiteral("broken"));
    if (!content.isEmpty())
        fixture::write_file(file, content);
    // Both loaders must fail with an exception before they touch the configuration; the three
    // comparisons below look at the frame, the frame that was run and its entries.
    QVERIFY_EXCEPTION_THROWN(control->load_frame(file), std::runtime_error);
    QVERIFY_EXCEPTION_THROWN(control->load_results(file), std::runtime_error);
    QVERIFY(config.frame == commandAndAnswer());
    QCOMPARE(config.results.fm.name_frame, std::string("the run"));
    QCOMPARE(int(config.results.atf.infoMess.size()), 1);
}

void TestTstControl::textExportsMatchTheGoldens()
{
    fixture::startResponder({0x0101, 0x0303});
    TstCtl* control = open();
    TstConfig& config = *control->tstConfig();
    config.frame = commandAndAnswer();
    // A second, overlaid message with a faulty word: its lines show the overlay and the fault.
    BlockGenerate first = fixture::generatedBlock(2, A, 0);
    BlockGenerate overlaid = fixture::generatedBlock(2, B, 10);
    overlaid.overload = true;
    WordGSW* faultyWord = static_cast<WordGSW*>(overlaid.child(1));
    // The fault sits in the second word of the overlaid block, so its first word shows how a
    // faultless line of the same block is written.
    faultyWord->error = true;
    faultyWord->error_def.detail = PARITY_INVERT;
    MessageUsual m1 = fixture::message(first);
    MessageUsual m2 = fixture::message(overlaid);
    m2.format = RTtoBC;
    // Placed between the command message and the pause, which ends up at position 3. The order
    // matters, as the stored export was written from it.
    config.frame.insertChild(&m1, 1);
    config.frame.insertChild(&m2, 2);
    // Repeated after the insertions, so that the new messages and their words know their place in
    // the frame.
    config.frame.setParents();
    control->run();
    vx3emu_advance(2000);
    control->wait_for_end();

    const QString frameText = folder_.filePath(QStringLiteral("frame.txt"));
    const QString resultsText = folder_.filePath(QStringLiteral("results.txt"));
    control->save_frame_as_text(frameText);
    control->save_trace_as_text(resultsText);
    // With this variable set the stored exports are replaced by the present output, so the
    // comparisons below pass whatever was written. Set it only to accept a deliberate change, and
    // look at the difference.
    if (qEnvironmentVariableIsSet("TAVRIN_WRITE_GOLDENS")) {
        fixture::write_file(goldenPath("frame_export.txt"), fixture::file_bytes(frameText));
        fixture::write_file(goldenPath("results_export.txt"), fixture::file_bytes(resultsText));
    }
    QCOMPARE(fixture::file_bytes(frameText), fixture::file_bytes(goldenPath("frame_export.txt")));
    QCOMPARE(fixture::file_bytes(resultsText), fixture::file_bytes(goldenPath("results_export.txt")));

    // A frame without messages exports to an empty file.
    config.frame.deleteChildren();
    control->save_frame_as_text(frameText);
    // The file from the export above is still there under the same name, so this also shows that
    // old content is cut off and not left standing.
    QCOMPARE(fixture::file_bytes(frameText), QByteArray());
}

void TestTstControl::textExportToAMissingFolderThrows()
{
    TstCtl* control = open();
    // The folder is not created for the caller; opening the file fails, and the export has to
    // report that instead of losing the text silently.
    const QString file = folder_.filePath(QStringLiteral("no such folder/out.txt"));
    QVERIFY_EXCEPTION_THROWN(control->save_frame_as_text(file), std::ios_base::failure);
    QVERIFY_EXCEPTION_THROWN(control->save_trace_as_text(file), std::ios_base::failure);
    QVERIFY(!QFile::exists(file));
}

TAVRIN_TEST_MAIN(TestTstControl)
#include "tst_tst_control.moc"
