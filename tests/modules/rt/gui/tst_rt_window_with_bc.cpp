// End to end in one project: the BC window runs a frame that sends three words to RT 5,
// SA 1, and the RT window of another adapter shows them and counts the messages.

#include "framework/core/MKOApplication.h"
#include "framework/core/device_cash.h"
#include "framework/core/device_mgr.h"
#include "modules/bc/bc_ctl.h"
#include "modules/bc/bcdlg.h"
#include "modules/bc/trview.h"
#include "modules/rt/config/rt_config.h"
#include "modules/rt/gui/pa_config_widget.h"
#include "modules/rt/gui/rt_window.h"
#include "modules/rt/rt_device_control.h"
#include "modules/rt/rt_module.h"
#include "shared/gui/hex_editor.h"
#include "tests/framework/core/adapter_fixture.h"
#include "tests/modules/bc/bc_stand.h"
#include "tests/shared/trace/emulated_adapters.h"
#include "tests/support/open_project.h"
#include "tests/support/test_main.h"

#include <memory>

namespace {

// Passes counted by the emulated BC adapter itself, independent of the window, so the test can
// tell how far the window lags behind the bus.
quint64 bus_passes()
{
    vx3emu_stats stats{};
    vx3emu_get_stats(fixture::kBcDevice, &stats);
    return stats.bc_passes;
}

} // namespace

// The terminal is started first, then the controller is assembled by hand and its frame run in
// small steps of emulated time. The results are read from the RT window and its configuration
// before both sides are taken down.
class TestRtWindowWithBc : public QObject {
    Q_OBJECT

private slots:
    void wordsOfABcFrame()
    {
        fixture::start_simulated_bus();
        fixture::OpenProject project;
        QVERIFY(project.is_open() && project.application().init());
        mko::core::DeviceMgr& manager = *project.application().device_mgr();

        // The remote terminal, opened as the device tree opens it.
        mko::core::DeviceInfo* rtRecord = fixture::record_of_adapter(manager, fixture::kRtDevice);
        QVERIFY(rtRecord && rtRecord->mko_dev()->open(0));
        std::unique_ptr<rt::DeviceControl> terminal(dynamic_cast<rt::DeviceControl*>(
            RTModule::instance()->open(rtRecord->mko_dev(), rtRecord, nullptr, mko::core::WithWindow::yes)));
        auto* rtWindow = dynamic_cast<RTWindow*>(terminal->window());
        QVERIFY(rtWindow);
        // The address must match the one in the BC message below, and is set before the start so
        // that the terminal already answers to 5 when the frame runs.
        rtWindow->paEditor()->applyRTAddr(5);
        rtWindow->startButton->click();
        QVERIFY(rtRecord->is_running());

        // The bus controller with its window and a frame of one message: 3 words to RT 5, SA 1.
        mko::core::DeviceInfo* bcRecord = fixture::record_of_adapter(manager, fixture::kBcDevice);
        QVERIFY(bcRecord && bcRecord->mko_dev()->open(0));
        auto owned = std::make_unique<BcConfig>();
        // Ownership moves into BcCtl on the next line; this pointer stays for filling in the frame
        // and is usable only while the controller lives.
        BcConfig* config = owned.get();
        auto controller = std::make_unique<BcCtl>(bcRecord->mko_dev(), bcRecord, std::move(owned));
        // The record gets a plain pointer while the unique_ptr here keeps ownership, so it has to
        // be cleared before the controller is destroyed.
        bcRecord->set_control(controller.get());
        auto owned_window = std::make_unique<bc::Dlg>(controller.get());
        bc::Dlg* bcWindow = owned_window.get();
        controller->set_window(std::move(owned_window));
        bcWindow->bind_commands(bcRecord->commands());
        bcWindow->set_config(config);
        bcRecord->set_running(false);
        // The data words are filled in before the message is built, because words is moved into it
        // and is null afterwards.
        auto words = bc::MsgWords::compose(5, 1, 3, 0);
        words->data()[0] = 0x1111;
        words->data()[1] = 0x2222;
        words->data()[2] = 0x3333;
        BcMessageList& list = config->frame.messages;
        frame_insert_message(list, list.end(), bc::AceMsg(std::move(words), 0x0080, 20));
        // Two passes of a one-message frame give the pass count of 2 and the two counted messages
        // checked below.
        config->behaviour.repeatePassCount = 2;
        config->behaviour.period = 20;
        // The message went straight into the list, so the view has to be told that its contents
        // changed.
        bcWindow->frameView()->notify(bc::kListReplaced);
        bcWindow->configController().force_resync();
        bcWindow->form().useChipRam->setChecked(true);

        bcWindow->run();
        QCOMPARE(bcWindow->runState(), 1);
        // Moves emulated time on in steps of 100, at most 500 times. Before each step the window
        // must have caught up with the passes on the bus and the trace must hold every message.
        // Both waits also accept a finished run, since it may end while they are waiting.
        for (int i = 0; i < 500 && bcWindow->runState() != 0; ++i) {
            // Read once before the waits, so they aim at a fixed target.
            const quint64 passes = bus_passes();
            QTRY_VERIFY_WITH_TIMEOUT(bcWindow->passCount() >= passes || bcWindow->runState() == 0, 10000);
            QTRY_VERIFY_WITH_TIMEOUT(fixture::trace_took_every_message(*bcWindow) || bcWindow->runState() == 0, 10000);
            vx3emu_advance(100);
            QCoreApplication::processEvents();
        }
        // The loop can also end by using up its 500 steps, so the stop is checked here in its own
        // right.
        QTRY_COMPARE(bcWindow->runState(), 0);
        QCOMPARE(bcWindow->passCount(), 2u);

        // After the next statistics tick: the words in receive SA 1, two messages counted.
        QTRY_COMPARE(rtWindow->label_TraceSize->text(), QStringLiteral("2"));
        QTRY_COMPARE(rtWindow->hexEditor1->wordCount(), 3u);
        // Refers into the terminal's configuration, so it must not be used after terminal.reset().
        const PAConfig& table = terminal->rt_config()->PAConf_;
        QCOMPARE(table.curPA, 1);
        // The first index is the subaddress and the second the word within it: word 0 of SA 1 is
        // 0x1111.
        QCOMPARE(table.rcvBuf[1][0], quint16(0x1111));
        QCOMPARE(table.rcvBuf[1][1], quint16(0x2222));
        QCOMPARE(table.rcvBuf[1][2], quint16(0x3333));

        rtWindow->stopButton->click();
        QVERIFY(!rtRecord->is_running());
        // The record must let go of the controller before it is destroyed, or it would keep a
        // dangling pointer.
        bcRecord->set_control(nullptr);
        controller.reset();
        terminal.reset();
        set_cash_option(CashOption::automatic);
    }
};

TAVRIN_TEST_MAIN(TestRtWindowWithBc)
#include "tst_rt_window_with_bc.moc"
