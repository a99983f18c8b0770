// The BC module: what create makes of a device (configuration identity by the stored
// configuration named, window always bound), a failing create leaving nothing behind, and
// the script-side control running a frame to its end and saving the trace as text.

#include "framework/core/Output.h"
#include "framework/core/base/text.h"
#include "framework/core/model/mode_flags.h"
#include "framework/core/config_in_workspace.h"
#include "framework/core/core_device.h"
#include "framework/core/device_cash.h"
#include "framework/core/device_info.h"
#include "framework/core/device_mgr.h"
#include "framework/io/metadata.h"
#include "framework/io/project/workspace.h"
#include "modules/bc/bc_ctl.h"
#include "modules/bc/bc_module.h"
#include "modules/bc/bcdlg.h"
#include "modules/bc/trview.h"
#include "shared/trace/trace.h"
#include "tests/framework/core/adapter_fixture.h"
#include "tests/shared/trace/emulated_adapters.h"
#include "tests/support/files.h"
#include "tests/support/open_project.h"
#include "tests/support/recorded_messages.h"
#include "tests/support/test_main.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QTimer>

#include <memory>

namespace {

// The project of the simulated adapters on the emulated bus (manual clock) and the record
// of the BC adapter, opened.
class Bench {
public:
    Bench()
    {
        fixture::start_simulated_bus();
        record = fixture::open_adapter_in(project, fixture::kBcDevice);
    }
    ~Bench()
    {
        if (record)
            record->set_control(nullptr);
        control.reset();
        set_cash_option(CashOption::automatic);
    }

    bool ready() const { return record != nullptr; }
    mko::core::CoreDevice* adapter() const { return record->mko_dev(); }
    std::string adapter_id() const { return adapter()->id_string(); }

    // Opens the device as the tree and the scripts do (commands bound to the window).
    void open(mko::DevConfigID* id, mko::core::WithWindow with_window = mko::core::WithWindow::yes)
    {
        control.reset(module.open(adapter(), record, id, with_window));
        record->set_control(control.get());
    }
    BcCtl* bc() const { return dynamic_cast<BcCtl*>(control.get()); }
    bc::Dlg* window() const { return dynamic_cast<bc::Dlg*>(control->window()); }
    BcConfig* config() const { return dynamic_cast<BcConfig*>(control->config()); }

    fixture::OpenProject project;
    mko::core::DeviceInfo* record = nullptr;
    BcModule module;
    std::unique_ptr<mko::core::DeviceControl> control;
};

int bc_windows()
{
    int count = 0;
    for (QWidget* widget : QApplication::allWidgets())
        count += qobject_cast<bc::Dlg*>(widget) != nullptr;
    return count;
}

// A stored configuration that claims to be a BC configuration but holds a message no reader
// takes (a data sequence beyond the readers' item limit).
struct ForeignMessage : mko::io::ISerializableImpl<ForeignMessage, mko::io::ISerializableImplBase> {
    std::vector<int> data = std::vector<int>(1000001, 0);
};
class ForeignMessage_metaobject : public mko::io::IMetaobjectImpl<ForeignMessage> {
    mko::io::Metafield<ForeignMessage, std::vector<int>> data_{&ForeignMessage::data, "data"};

public:
    ForeignMessage_metaobject()
    {
        set_tag("Message");
        append_field(data_);
    }
};
mko::io::IMetaobject* instance(const ForeignMessage*)
{
    static ForeignMessage_metaobject metaobject;
    return &metaobject;
}
struct Foreign : mko::io::ISerializableImpl<Foreign, mko::io::ISerializableImplBase> {
    std::vector<ForeignMessage> messages = std::vector<ForeignMessage>(1);
};
class Foreign_metaobject : public mko::io::IMetaobjectImpl<Foreign> {
    mko::io::Metafield<Foreign, std::vector<ForeignMessage>> messages_{&Foreign::messages, "messages"};

public:
    Foreign_metaobject()
    {
        set_tag("BcFrame");
        append_field(messages_);
    }
};
mko::io::IMetaobject* instance(const Foreign*)
{
    static Foreign_metaobject metaobject;
    return &metaobject;
}
struct BrokenBcConfig : mko::io::ISerializableImpl<BrokenBcConfig, mko::core::DeviceConfig> {
    Foreign frame;
};
class BrokenBcConfig_metaobject : public mko::io::IMetaobjectImpl<BrokenBcConfig> {
    mko::io::Metafield<BrokenBcConfig, Foreign> frame_{&BrokenBcConfig::frame, "frame"};

public:
    BrokenBcConfig_metaobject()
    {
        set_tag("BcConfig");
        append_field(frame_);
    }
};
mko::io::IMetaobject* instance(const BrokenBcConfig*)
{
    static BrokenBcConfig_metaobject metaobject;
    return &metaobject;
}

// A receive of 3 words to terminal 5, a transmit of 4 words from it and mode code 2.
void three_message_frame(BcConfig& config)
{
    BcMessageList& list = config.frame.messages;
    frame_insert_message(list, list.end(), bc::AceMsg(bc::MsgWords::compose(5, 1, 3, 0), 0x0080, 20));
    frame_insert_message(list, list.end(), bc::AceMsg(bc::MsgWords::compose(5, 2, 4, 1), 0x0080, 20));
    frame_insert_message(list, list.end(), bc::AceMsg(bc::MsgWords::compose(5, 0, 2, 1), 0x0080, 0));
}

} // namespace

class TestBcModule : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { vx3emu_reset_library(); }

    // The configuration a device gets by the id it is opened with; the window is made and
    // bound whether a window was asked for or not.
    void createIdentity_data()
    {
        QTest::addColumn<QString>("given");     // none, this, other: whose id is given
        QTest::addColumn<bool>("stored");       // the project holds a configuration under it
        QTest::addColumn<bool>("withWindow");
        QTest::addColumn<bool>("keepsNumber");  // the configuration goes on under the given number
        QTest::newRow("no id") << "none" << false << true << false;
        QTest::newRow("no id, no window asked") << "none" << false << false << false;
        QTest::newRow("this device's id, nothing stored") << "this" << false << true << true;
        QTest::newRow("this device's id, stored") << "this" << true << false << true;
        QTest::newRow("another device's id, stored") << "other" << true << true << false;
    }
    void createIdentity()
    {
        QFETCH(QString, given);
        QFETCH(bool, stored);
        QFETCH(bool, withWindow);
        QFETCH(bool, keepsNumber);
        Bench bench;
        QVERIFY(bench.ready());

        mko::DevConfigID id;
        if (given != "none") {
            BcConfig saved;
            saved.set_device_id(given == "this" ? bench.adapter_id() : std::string("USB#9#9"));
            saved.behaviour.period = 250;
            if (stored)
                mko::core::save_to_workspace(saved);
            else
                saved.id.confno = 4;
            id = saved.id;
        }
        bench.open(given == "none" ? nullptr : &id,
                   withWindow ? mko::core::WithWindow::yes : mko::core::WithWindow::no);

        QVERIFY(bench.bc() != nullptr);
        QVERIFY(bench.window() != nullptr);
        QCOMPARE(bench.window()->config(), bench.config());
        QCOMPARE(bench.window()->control(), bench.control.get());
        BcConfig& config = *bench.config();
        QCOMPARE(config.id.mode, mode_flags_to_text(mko::core::mfBC));
        QCOMPARE(config.id.devId, bench.adapter_id());
        QCOMPARE(config.device_id(), bench.adapter_id());
        QCOMPARE(config.id.confno, keepsNumber ? id.confno : -1);
        QCOMPARE(config.behaviour.period, stored ? 250u : 10000u);
        QCOMPARE(to_qstring(bench.record->lastConfigId().key()), to_qstring(config.id.key()));
        // The window shows what was loaded.
        QCOMPARE(bench.window()->behaviourController().period(), config.behaviour.period);
    }

    // A stored configuration that cannot be read: the exception passes on, the adapter is
    // closed, no window stays and the record keeps no control (each object freed once:
    // the sanitizer build checks that).
    void failedCreateLeavesNothing()
    {
        Bench bench;
        QVERIFY(bench.ready());
        const int windows_before = bc_windows();
        BrokenBcConfig broken;
        broken.mode = mko::core::mfBC;
        broken.set_device_id(bench.adapter_id());
        mko::core::save_to_workspace(broken);
        mko::DevConfigID id = broken.id;

        QVERIFY_EXCEPTION_THROWN(bench.open(&id), std::exception);
        QVERIFY(bench.control == nullptr);
        QVERIFY(bench.record->control() == nullptr);
        QVERIFY(!bench.adapter()->is_open());
        QCOMPARE(bc_windows(), windows_before);
    }

    // The device's commands reach the window even when the user could not press them.
    void commandsReachTheWindow()
    {
        Bench bench;
        QVERIFY(bench.ready());
        bench.open(nullptr);
        bench.record->commands()->run_command()->set_enabled(false);
        bench.window()->form().useChipRam->setChecked(false);
        bench.window()->form().useBrdRam->setChecked(false);
        fixture::RecordedMessages shown;
        mko::core::Output::ScopedHandler sink(&shown);
        bench.record->commands()->run_command()->exec(); // the window refuses: nothing to run
        QCOMPARE(shown.texts.size(), 1);
        // Through the control, as a script runs it, the refusal is the caller's error.
        QString thrown;
        try {
            bench.control->run();
        } catch (const std::exception& e) {
            thrown = to_qstring(e.what());
        }
        QCOMPARE(thrown, shown.texts.front());
        QCOMPARE(shown.texts.size(), 1);
    }

    // A script runs a single pass through the control: wait_for_end returns once the pass
    // is done, and the trace saved as text is Windows-1251 with the three messages.
    void scriptRunsOnePass()
    {
        Bench bench;
        QVERIFY(bench.ready());
        const fixture::Rt rt = fixture::openRt(5);
        QVERIFY(rt.handle != 0);
        bench.open(nullptr, mko::core::WithWindow::no);
        three_message_frame(*bench.config());
        bench.config()->behaviour.repeatePassCount = 1;
        bench.config()->behaviour.period = 20;
        bench.window()->frameView()->notify(bc::kListReplaced);
        bench.window()->configController().force_resync();
        bench.window()->form().useChipRam->setChecked(true);

        // The bus's clock moves while the script waits.
        QTimer clock;
        QObject::connect(&clock, &QTimer::timeout, [] { vx3emu_advance(200); });
        clock.start(2);
        mko::extAPI::IDeviceControl& script_side = *bench.control;
        script_side.run();
        QCOMPARE(bench.record->state(), mko::core::dsRunning);
        script_side.wait_for_end();
        clock.stop();
        QVERIFY(bench.record->state() != mko::core::dsRunning);
        QCOMPARE(bench.window()->runState(), 0);
        QCOMPARE(bench.window()->passCount(), 1u);
        QCOMPARE(bench.window()->traceControl().trace()->size(), 3u);

        QTemporaryDir dir;
        const QString file = dir.filePath("trace.txt");
        script_side.save_trace_as_text(file);
        const QByteArray bytes = fixture::file_bytes(file);
        QVERIFY(!bytes.isEmpty());
        const QString text = QTextCodec::codecForName("Windows-1251")->toUnicode(bytes);
        QVERIFY2(text.contains(QStringLiteral("2823")), qPrintable(text)); // 05-0-01-03: the receive
        QVERIFY2(text.contains(QStringLiteral("2C44")), qPrintable(text)); // 05-1-02-04: the transmit
        QVERIFY2(text.contains(QStringLiteral("2C02")), qPrintable(text)); // 05-1-00-02: the mode code
        // Cyrillic, when there is, is one byte a letter (no UTF-8 sequences).
        QCOMPARE(QString::fromUtf8(bytes).contains(QChar(0xFFFD)), bytes != text.toUtf8());
    }
};

TAVRIN_TEST_MAIN(TestBcModule)
#include "tst_bc_module.moc"
