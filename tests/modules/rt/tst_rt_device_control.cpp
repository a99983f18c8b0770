// The RT device control and module: the run and stop state table, the memory check,
// failures and what they leave, switch-off, and creation from a stored configuration.

#include "framework/core/Output.h"
#include "framework/core/base/text.h"
#include "framework/core/config_in_workspace.h"
#include "framework/core/msp_error.h"
#include "framework/io/metadata.h"
#include "framework/io/project/workspace.h"
#include "modules/rt/rt_device_control.h"
#include "modules/rt/rt_errors.h"
#include "modules/rt/rt_module.h"
#include "shared/trace/gui/trace_control.h"
#include "tests/modules/rt/rt_bus_fixture.h"
#include "tests/support/open_project.h"
#include "tests/support/recorded_messages.h"
#include "tests/support/stub_device_info.h"
#include "tests/support/test_main.h"

using fixture::BusController;
using fixture::kRtAddress;

namespace {

// The library calls this thread made since the log was cleared; ends the log. The running
// terminal's trace watcher polls the adapter from its own thread meanwhile: those calls are
// not this thread's. A call only this thread makes, made last, tells its number in the log.
int calls_of_this_thread_logged()
{
    msp_GetNumberOfDevices();
    vx3emu_log_enable(0);
    const auto line_of = [](int i) {
        char line[512];
        return vx3emu_log_line(i, line, int(sizeof line)) < 0 ? QString() : QString::fromLatin1(line);
    };
    // "seq thread t_us name(args) = result err=e"
    const auto thread_of = [&](int i) { return line_of(i).section(QLatin1Char(' '), 1, 1); };
    int marker = vx3emu_log_count() - 1;
    while (marker > 0 && !line_of(marker).contains(QLatin1String(" msp_GetNumberOfDevices(")))
        --marker;
    const QString thread = thread_of(marker);
    int calls = 0;
    for (int i = 0; i < marker; ++i)
        calls += thread_of(i) == thread ? 1 : 0;
    return calls;
}

// A device record that keeps what the control tells it.
class Record : public fixture::StubDeviceInfo {
public:
    bool is_running() const override { return running; }
    void set_running(bool value) override { running = value; }
    void save() override { ++saves; }
    mko::core::DeviceControl* control() const override { return control_; }
    void set_control(mko::core::DeviceControl* control) override { control_ = control; }
    void set_import_export_enabled(bool import_enabled, bool export_enabled) override
    {
        import_export = import_enabled || export_enabled;
    }
    void notify_state_changed() override { ++state_changes; }

    bool running = false;
    int saves = 0;
    bool import_export = true;
    int state_changes = 0;
    mko::core::DeviceControl* control_ = nullptr;
};

// A control whose adapter reports the memory a test wants.
class Control : public rt::DeviceControl {
public:
    using rt::DeviceControl::DeviceControl;
    unsigned total_ram() override { return reported_ram ? reported_ram : rt::DeviceControl::total_ram(); }
    unsigned reported_ram = 0;
};

// A control over an opened adapter with a fresh RT configuration at address 5.
struct Terminal {
    explicit Terminal(int adapter = fixture::kRtAdapter) : device(adapter)
    {
        if (!device.open(0))
            qFatal("open failed");
        control = std::make_unique<Control>(&device, &record);
        auto owned = std::make_unique<RTConfig>();
        config = owned.get();
        config->adapt_to_device(device);
        config->AllConf_.set_rtAddrv(kRtAddress);
        control->set_config(std::move(owned));
    }

    mko::core::CoreDevice device;
    Record record;
    std::unique_ptr<Control> control;
    RTConfig* config = nullptr;
};

QString library_text(int code)
{
    return to_qstring(msp::error_text(code));
}

// A stored configuration that claims to be an RT configuration but holds a subaddress
// table no reader takes (a sequence beyond the readers' item limit).
struct Foreign : mko::io::ISerializableImpl<Foreign, mko::io::ISerializableImplBase> {
    std::vector<int> sndBuf = std::vector<int>(1000001, 0);
};
class Foreign_metaobject : public mko::io::IMetaobjectImpl<Foreign> {
    mko::io::Metafield<Foreign, std::vector<int>> words_{&Foreign::sndBuf, "sndBuf"};

public:
    Foreign_metaobject()
    {
        set_tag("PAConfig");
        append_field(words_);
    }
};
mko::io::IMetaobject* instance(const Foreign*)
{
    static Foreign_metaobject metaobject;
    return &metaobject;
}
struct BrokenRTConfig : mko::io::ISerializableImpl<BrokenRTConfig, mko::core::DeviceConfig> {
    Foreign PAConf_;
};
class BrokenRTConfig_metaobject : public mko::io::IMetaobjectImpl<BrokenRTConfig> {
    mko::io::Metafield<BrokenRTConfig, Foreign> part_{&BrokenRTConfig::PAConf_, "PAConf_"};

public:
    BrokenRTConfig_metaobject()
    {
        set_tag("RTConfig");
        append_field(part_);
    }
};
mko::io::IMetaobject* instance(const BrokenRTConfig*)
{
    static BrokenRTConfig_metaobject metaobject;
    return &metaobject;
}

// Any configuration but an RT one.
struct OtherConfig : mko::io::ISerializableImpl<OtherConfig, mko::core::DeviceConfig> {};
mko::io::IMetaobject* instance(const OtherConfig*) { return nullptr; }

// What a refused run throws to its caller (a script, the window); empty when it runs.
template <class Control>
QString refusal_of(Control& control)
{
    try {
        control.run();
    } catch (const std::exception& e) {
        return to_qstring(e.what());
    }
    return QString();
}

} // namespace

class TestRtDeviceControl : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        set_cash_option(CashOption::off);
        fixture::start_emulated_bus();
    }
    void cleanup()
    {
        vx3emu_clear_faults();
        set_cash_option(CashOption::automatic);
        vx3emu_reset_library();
    }

    // 520 + command stack + 1920 (+ 960 with separate broadcast buffers) words.
    void requiredRam_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("separate");
        QTest::addColumn<unsigned>("words");
        QTest::newRow("64 entries") << 0 << false << 2696u;
        QTest::newRow("64 entries, separate") << 0 << true << 3656u;
        QTest::newRow("128 entries") << 0x2000 << false << 2952u;
        QTest::newRow("256 entries, separate") << 0x4000 << true << 4424u;
        QTest::newRow("512 entries") << 0x6000 << false << 4488u;
        QTest::newRow("512 entries, separate") << 0x6000 << true << 5448u;
        QTest::newRow("other code, separate") << 0x1234 << true << 5448u;
    }
    void requiredRam()
    {
        QFETCH(int, code);
        QFETCH(bool, separate);
        Terminal terminal;
        terminal.config->RTConf_->set_cmdStackSizev(code);
        terminal.config->RTConf_->set_separateBcBuffers_(separate);
        QTEST(terminal.control->required_ram(), "words");
    }

    // The check is total >= required: equal runs, less is refused before any
    // programming, and the device stays open with its new open flags.
    void memoryCheck_data()
    {
        QTest::addColumn<unsigned>("reported");
        QTest::addColumn<bool>("runs");
        QTest::newRow("exactly enough") << 5448u << true;
        QTest::newRow("one word less") << 5447u << false;
        QTest::newRow("4096") << 4096u << false;
        QTest::newRow("8192") << 8192u << true;
    }
    void memoryCheck()
    {
        QFETCH(unsigned, reported);
        QFETCH(bool, runs);
        Terminal terminal;
        terminal.config->RTConf_->set_cmdStackSizev(0x6000);
        terminal.config->RTConf_->set_separateBcBuffers_(true);
        terminal.config->ComConf_->ramLocation = Conf::RamOnBoard; // 64K words behind the reported figure
        terminal.control->reported_ram = reported;
        fixture::RecordedMessages sink;
        mko::core::Output::ScopedHandler output(&sink);
        QCOMPARE(refusal_of(*terminal.control),
                 runs ? QString() : QStringLiteral("Критическая ошибка: Недостаточно памяти для указанной конфигурации"));
        QCOMPARE(terminal.record.running, runs);
        QCOMPARE(terminal.device.mode(), 1);
        QCOMPARE(terminal.control->rt_device() != nullptr, runs);
        QVERIFY(sink.texts.isEmpty());
        if (runs) {
            BusController bc;
            QCOMPARE(bc.transmit(kRtAddress, 1, 1).status, fixture::own_status());
            terminal.control->stop();
        }
    }

    // Run and stop follow the record's state: a second run and a stop of a stopped
    // device do nothing; a stop that cannot leave terminal mode still ends the run.
    void runStopStates()
    {
        Terminal terminal;
        fixture::RecordedMessages sink;
        mko::core::Output::ScopedHandler output(&sink);
        terminal.control->stop();
        QVERIFY(sink.texts.isEmpty());

        terminal.control->run();
        QVERIFY(terminal.record.running);
        QCOMPARE(terminal.record.saves, 1);
        RTDevice* first = terminal.control->rt_device();
        vx3emu_log_clear();
        vx3emu_log_enable(1);
        terminal.control->run();
        QCOMPARE(calls_of_this_thread_logged(), 0);
        QCOMPARE(terminal.control->rt_device(), first);

        QCOMPARE(vx3emu_fail_call("msp_SelectMode", 23, 1, 0), 0);
        terminal.control->stop();
        QVERIFY(!terminal.record.running);
        QCOMPARE(sink.texts, QStringList{"Критическая ошибка при остановке устройства: " + library_text(23)});

        // The next run makes a new terminal and programs it again.
        terminal.control->run();
        QVERIFY(terminal.record.running);
        QVERIFY(terminal.control->rt_device() != nullptr);
        terminal.control->stop();
    }

    // A reset or programming step that fails ends the run with the library's text;
    // the new terminal stays, the device is not running, and the next run starts afresh.
    void configurationFailures_data()
    {
        QTest::addColumn<QString>("function");
        QTest::newRow("reset") << "msp_Command";
        QTest::newRow("command stack") << "msp_CreateStack";
    }
    void configurationFailures()
    {
        QFETCH(QString, function);
        Terminal terminal;
        fixture::RecordedMessages sink;
        mko::core::Output::ScopedHandler output(&sink);
        QCOMPARE(vx3emu_fail_call(function.toLatin1().constData(), 20, 1, 0), 0);
        QCOMPARE(refusal_of(*terminal.control),
                 "Критическая ошибка: Не удалось сконфигурировать устройство: " + library_text(20));
        QVERIFY(!terminal.record.running);
        QVERIFY(terminal.control->rt_device() != nullptr);
        QVERIFY(sink.texts.isEmpty());
        QCOMPARE(terminal.record.saves, 0);
        terminal.control->run();
        QVERIFY(terminal.record.running);
        terminal.control->stop();
    }

    // An adapter that cannot be reopened for the memory the configuration asks for ends
    // the run before the memory check.
    void lostDevice()
    {
        Terminal terminal(fixture::kUsbRtAdapter); // no on-board memory
        terminal.config->ComConf_->ramLocation = Conf::RamOnBoard;
        fixture::RecordedMessages sink;
        mko::core::Output::ScopedHandler output(&sink);
        const QString refusal = refusal_of(*terminal.control);
        QVERIFY(!terminal.record.running);
        QVERIFY(sink.texts.isEmpty());
        QVERIFY2(refusal.startsWith("Устройство потеряно.\nOpen("), qPrintable(refusal));
        QVERIFY(terminal.control->rt_device() == nullptr);
    }

    // A trace that cannot be prepared leaves nothing answering on the bus.
    void failedTracePreparationLeavesTerminalMode()
    {
        Terminal terminal;
        fixture::RecordedMessages sink;
        mko::core::Output::ScopedHandler output(&sink);
        QCOMPARE(vx3emu_fail_call("msp_GetVReg", 31, 1, 0), 0); // the trace's first read
        QVERIFY_EXCEPTION_THROWN(terminal.control->run(), TraceNotPrepared);
        QVERIFY(!terminal.record.running);
        QCOMPARE(sink.texts.size(), 1);
        QCOMPARE(terminal.record.saves, 0);
        BusController bc;
        QCOMPARE(int(bc.transmit(kRtAddress, 1, 1).errors & 0x0200), 0x0200);
    }

    void rtAddress()
    {
        Terminal terminal;
        QCOMPARE(terminal.control->rt_address(), kRtAddress);
        terminal.control->set_config(std::make_unique<OtherConfig>());
        QCOMPARE(terminal.control->rt_address(), -1);
    }

    // The script's switch-off: stops, stores, resets and closes, and the record is left
    // without a control and without import and export.
    void switchOff()
    {
        fixture::OpenProject project;
        QVERIFY(project.is_open());
        auto* terminal = new Terminal;
        terminal->record.set_control(terminal->control.get());
        terminal->control->run();
        QVERIFY(terminal->record.running);
        Record& record = terminal->record;
        terminal->control.release()->switch_off(); // deletes the control
        QVERIFY(!record.running);
        QVERIFY(record.control() == nullptr);
        QVERIFY(!record.import_export);
        QVERIFY(!terminal->device.is_open());
        QCOMPARE(project.workspace().list_configs(nullptr, nullptr).size(), size_t(1));
        delete terminal;
    }

    // Creation: a device opened with standard settings gets a control with the adapter's
    // capabilities; a stored configuration that cannot be read leaves no control.
    void createFromStoredConfiguration()
    {
        fixture::OpenProject project;
        QVERIFY(project.is_open());
        mko::core::CoreDevice adapter(fixture::kUsbRtAdapter);
        QVERIFY(adapter.open(0));
        mko::core::DeviceInfo record;
        RTModule module;
        std::unique_ptr<mko::core::DeviceControl> control(
            module.create(&adapter, &record, nullptr, mko::core::WithWindow::no));
        auto* rt_control = dynamic_cast<rt::DeviceControl*>(control.get());
        QVERIFY(rt_control != nullptr);
        QCOMPARE(record.control(), control.get());
        QCOMPARE(rt_control->rt_config()->ComConf_->controlPower, true);
        QCOMPARE(rt_control->rt_config()->device_id(), adapter.id_string());

        // Stored, then created again from the store.
        rt_control->rt_config()->AllConf_.set_rtAddrv(12);
        mko::core::save_to_workspace(*rt_control->rt_config());
        mko::DevConfigID stored = rt_control->rt_config()->id;
        control.reset();
        QVERIFY(adapter.open(0));
        control.reset(module.create(&adapter, &record, &stored, mko::core::WithWindow::no));
        QCOMPARE(dynamic_cast<rt::DeviceControl*>(control.get())->rt_address(), 12);
        control.reset();

        BrokenRTConfig broken;
        broken.id = mko::DevConfigID("ОУ", adapter.id_string(), -1);
        project.workspace().store_config(broken);
        QVERIFY(adapter.open(0));
        try {
            module.create(&adapter, &record, &broken.id, mko::core::WithWindow::no);
            QFAIL("no exception");
        } catch (const mko::invalid_confno& e) {
            QCOMPARE(to_qstring(e.what()), QStringLiteral("Неверный номер конфигурации."));
        }
        QVERIFY(record.control() == nullptr);
        QVERIFY(!adapter.is_open());
    }
};

TAVRIN_TEST_MAIN(TestRtDeviceControl)
#include "tst_rt_device_control.moc"
