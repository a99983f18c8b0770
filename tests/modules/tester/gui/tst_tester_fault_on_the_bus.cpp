// A fault the tester injects, set up in the tester window as a user sets it up, while a
// terminal 5 and a monitor (opened with its window through the monitor module, counted by
// the activity statistics) run on the same emulated bus: the monitor marks the message whose
// word it could not take, shows why, and the statistics count it as an invalid message.
#include "framework/core/MKOApplication.h"
#include "framework/core/core_device.h"
#include "framework/core/device_info.h"
#include "framework/core/device_mgr.h"
#include "modules/mt/mt_control.h"
#include "modules/mt/mt_module.h"
#include "modules/mt/mt_window.h"
#include "modules/tester/control/tst_ctl.h"
#include "modules/tester/gui/editors/tester_err_edit.h"
#include "modules/tester/gui/editors/tst_block_edit.h"
#include "modules/tester/gui/editors/tst_block_edit_form.h"
#include "modules/tester/gui/tree_model.h"
#include "modules/tester/gui/tst_window.h"
#include "modules/tester/model/program_nodes.h"
#include "modules/tester/model/tst_config.h"
#include "modules/tester/tst_module.h"
#include "shared/activity/collector.h"
#include "shared/activity/statwindow.h"
#include "shared/trace/gui/trace_control.h"
#include "shared/trace/render/message_errors.h"
#include "shared/trace/trace.h"
#include "tests/framework/core/adapter_fixture.h"
#include "tests/modules/tester/generator_fixture.h"
#include "tests/support/files.h"
#include "tests/support/overrides.h"
#include "tests/support/recorded_messages.h"
#include "tests/support/test_main.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QTreeWidget>

namespace {

constexpr int kMonitorAdapter = 3;

// Typed as the user types: the field emptied, digits, then Return.
void type(QLineEdit* field, const QString& text)
{
    field->clear();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

// The lines of the statistics window's tree, depth first.
QStringList statisticsLines(ActivityStatWindow& window)
{
    QStringList texts;
    auto* tree = window.findChild<QTreeWidget*>(QStringLiteral("statTree_"));
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* item) {
        texts << item->text(0);
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i));
    };
    for (int i = 0; tree && i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i));
    return texts;
}

// One project of the simulated adapters on the manual clock: the tester on the word
// generator's adapter and a monitor, each opened with its window through its module.
class TesterBesideMonitor {
public:
    TesterBesideMonitor()
    {
        fixture::start_simulated_bus(fixture::BusClock::manual);
        if (!project_.is_open() || !project_.application().init())
            return;
        mko::core::DeviceMgr& devices = *project_.application().device_mgr();
        mko::core::DeviceInfo* monitor = fixture::record_of_adapter(devices, kMonitorAdapter);
        tester_record_ = fixture::record_of_adapter(devices, fixture::kGeneratorDevice);
        if (!monitor || !tester_record_ || !monitor->mko_dev()->open(0) || !tester_record_->mko_dev()->open(0))
            return;
        monitor_ = dynamic_cast<MTControl*>(
            MTModule::instance()->open(monitor->mko_dev(), monitor, nullptr, mko::core::WithWindow::yes));
        TstModule module;
        tester_ = dynamic_cast<TstCtl*>(
            module.open(tester_record_->mko_dev(), tester_record_, nullptr, mko::core::WithWindow::yes));
    }
    ~TesterBesideMonitor()
    {
        delete tester_;
        delete monitor_;
        set_cash_option(CashOption::automatic);
    }
    TesterBesideMonitor(const TesterBesideMonitor&) = delete;
    TesterBesideMonitor& operator=(const TesterBesideMonitor&) = delete;

    bool ready() const { return monitor_ && tester_ && testerWindow() && monitorWindow(); }
    MTControl* monitor() const { return monitor_; }
    MTWindow* monitorWindow() const { return dynamic_cast<MTWindow*>(monitor_->window()); }
    TstWindow* testerWindow() const { return dynamic_cast<TstWindow*>(tester_->window()); }
    Tester::SFrame& frame() const { return tester_->tstConfig()->frame; }
    bool testerRuns() const { return tester_record_->is_running(); }

private:
    fixture::OpenProject project_;
    mko::core::DeviceInfo* tester_record_ = nullptr;
    MTControl* monitor_ = nullptr;
    TstCtl* tester_ = nullptr;
};

// Builds in the tester window, as the user does: a BC to RT message to terminal 05,
// subaddress 01, two data words, both parts "Передать"; "ПАУЗА 100 МКС"; "ЗАЦИКЛИТЬ".
void buildTheProgram(TstWindow* window)
{
    TstBlockEdit* editor = window->blockEditor();
    QVERIFY(editor);
    editor->setOverlayNotifier([](const QString&, const QString&) {});
    const auto& f = editor->form();
    window->tabs->setCurrentWidget(window->tab_Add);
    f.co_blockType->setCurrentIndex(1); // КШ-ОУ
    type(f.ed_RTr, QStringLiteral("05"));
    type(f.ed_SAr, QStringLiteral("01"));
    type(f.ed_WC, QStringLiteral("02"));
    QCOMPARE(f.lab_CW1->text(), QStringLiteral("2822"));
    f.btn_AddBelow->click();
    f.co_blockType->setCurrentIndex(5);
    f.radio_Pause->setChecked(true);
    type(f.ed_Pause, QStringLiteral("100"));
    f.btn_AddBelow->click();
    f.radio_Loop->setChecked(true);
    f.btn_AddBelow->click();
}

// On the "Ошибки" tab: "Внести ошибку", the kind's radio button, then its parameter (a list
// item the user picks or a spin box value) when the row names one.
void chooseFault(TstWindow* window, const QString& kind, const QString& parameter, double value)
{
    window->tabs->setCurrentWidget(window->tab_Error);
    QVERIFY(window->wordErrPresent->isEnabled());
    window->wordErrPresent->click();
    auto* button = window->wordErrEdit->findChild<QRadioButton*>(kind);
    QVERIFY(button);
    button->click();
    if (parameter.isEmpty())
        return;
    if (auto* list = window->wordErrEdit->findChild<QComboBox*>(parameter)) {
        list->setCurrentIndex(int(value));
        emit list->activated(int(value));
    } else if (auto* number = window->wordErrEdit->findChild<QSpinBox*>(parameter)) {
        number->setValue(int(value));
    } else if (auto* shift = window->wordErrEdit->findChild<QDoubleSpinBox*>(parameter)) {
        shift->setValue(value);
    } else {
        QFAIL(qPrintable(parameter));
    }
}

} // namespace

class TestTesterFaultOnTheBus : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { vx3emu_reset_library(); }

    void monitorMarksAndCountsTheFaultyMessage_data();
    void monitorMarksAndCountsTheFaultyMessage();
};

void TestTesterFaultOnTheBus::monitorMarksAndCountsTheFaultyMessage_data()
{
    QTest::addColumn<QString>("kind");      // the fault editor's radio button
    QTest::addColumn<QString>("parameter"); // its parameter control, if the row sets one
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("detail"); // what the word then carries
    QTest::addColumn<int>("onTheBus"); // the fault the generated word has on the bus
    QTest::newRow("parity inverted") << "invParityRB" << "" << 0.0 << int(Tester::PARITY_INVERT)
                                     << int(VX3EMU_FAULT_PARITY);
    QTest::newRow("lengthened by 1 bit") << "lengthRB" << "lengthCmBox" << 3.0 << int(Tester::LENGTHENING_1_BIT)
                                         << int(VX3EMU_FAULT_BITS_HIGH);
    QTest::newRow("shortened by 3 bits") << "lengthRB" << "lengthCmBox" << 0.0 << int(Tester::SHORTING_3_BIT)
                                         << int(VX3EMU_FAULT_BITS_LOW);
    QTest::newRow("sync form") << "syncFormRB" << "syncFormCmBox" << 2.0 << int(Tester::SYNCHRO_D)
                               << int(VX3EMU_FAULT_SYNC);
    QTest::newRow("no zero crossing") << "noJumpRB" << "noJumpSpBox" << 9.0 << int(Tester::RECTIFY)
                                      << int(VX3EMU_FAULT_MANCHESTER);
    QTest::newRow("zero crossing moved") << "shiftJumpRB" << "shiftJumpSpBox_By" << 499.92 << int(Tester::SIGN_LEFT)
                                         << int(VX3EMU_FAULT_MANCHESTER);
    QTest::newRow("skipped bit") << "skipBit" << "skipBitnumber" << 12.0 << int(Tester::SKIP)
                                 << int(VX3EMU_FAULT_MANCHESTER);
}

// The terminal keeps silent on a message with a word it cannot take; the monitor stores the
// good word only, marks the entry (shown with the window's extended information) and the
// statistics count the message as invalid. The status word after the data is the tester's
// own ("Передать" for the terminal's part): terminal 5 takes it, a command-sync word with
// its address after a gap, for a command (receive mode code 0) and answers that.
void TestTesterFaultOnTheBus::monitorMarksAndCountsTheFaultyMessage()
{
    QFETCH(QString, kind);
    QFETCH(QString, parameter);
    QFETCH(double, value);
    QFETCH(int, detail);
    QFETCH(int, onTheBus);
    fixture::RecordedMessages told;
    fixture::ScopedOutputSink sink(&told);
    fixture::ScopedCriticalBox boxes([&](QWidget*, const QString&, const QString& text) { told.texts << text; });
    TesterBesideMonitor stand;
    QVERIFY(stand.ready());
    fixture::startResponder({}); // terminal 5

    TstWindow* window = stand.testerWindow();
    buildTheProgram(window);
    QCOMPARE(stand.frame().childCount(), 3);
    Tester::BaseType* word = stand.frame().child(0)->child(0)->child(1); // "01" of the first block
    window->treeModel()->setCurrentIndex(word);
    chooseFault(window, kind, parameter, value);
    auto* faulty = dynamic_cast<Tester::WordGSW*>(word);
    QVERIFY(faulty && faulty->error);
    QCOMPARE(int(faulty->error_def.detail), detail);

    ActivityCollector collector(nullptr);
    collector.setDevice(QStringLiteral("monitor"), 4);
    collector.stateChanged(0);
    stand.monitor()->attachCollector(&collector);
    ActivityStatWindow statistics(&collector.busStat(), nullptr);
    stand.monitorWindow()->showBSW_->setChecked(true); // "Расширенная информация"
    stand.monitor()->run();
    QCOMPARE(vx3emu_bus_trace(0, 1), 0);
    window->tabs->setCurrentWidget(window->tab_Res);
    window->RunBut->click();
    QVERIFY(stand.testerRuns());
    for (int i = 0; i < 4; ++i) { // four passes of about 190 us
        vx3emu_advance(200);
        QMetaObject::invokeMethod(window, "timeUpdt");
    }
    window->StopBut->click();
    vx3emu_advance(2000);
    trace::Trace* trace = stand.monitor()->traceControl()->trace();
    QTRY_VERIFY(trace->size() >= 7);
    stand.monitor()->stop();
    stand.monitor()->detachCollector(&collector);
    collector.evaluateAll();

    int commands = 0, strays = 0;
    for (unsigned i = 0; i < trace->size(); ++i) {
        trace::Message message;
        QVERIFY(trace->message(i, message));
        if (message.command == 0x2800) { // the terminal's answer to the tester's status word
            ++strays;
            continue;
        }
        QCOMPARE(int(message.command), 0x2822);
        ++commands;
        QCOMPARE(int(message.errors) & 0x1408, 0x1408);
        // The faulty word is not stored, the good one is (unless the tester's stop cut the
        // last message short: no stray status follows that one).
        if (i + 1 < trace->size())
            QCOMPARE(int(message.wordCount), 1);
        QStringList texts;
        bool isError = false;
        error_texts(kModeMonitor, message.errors, texts, isError);
        QVERIFY2(isError && texts.contains(QStringLiteral("НЕДОСТОВЕРНОЕ СЛОВО")), qPrintable(texts.join(',')));
    }
    QVERIFY(commands >= 4);
    // On the bus the fault is on word 01, the first data word, and on it only.
    int faultyWords = 0;
    const int events = vx3emu_bus_trace_count(0);
    for (int i = 0; i + 1 < events; ++i) {
        vx3emu_bus_item command{}, first{}, second{};
        QCOMPARE(vx3emu_bus_trace_get(0, i, &command), 0);
        if (command.kind != 2 || command.words[0] != 0x2822)
            continue;
        QCOMPARE(command.fault, int(VX3EMU_FAULT_NONE));
        QCOMPARE(vx3emu_bus_trace_get(0, i + 1, &first), 0);
        QCOMPARE(first.fault, onTheBus);
        ++faultyWords;
        if (i + 2 < events) { // the stop may have cut the last message after its faulty word
            QCOMPARE(vx3emu_bus_trace_get(0, i + 2, &second), 0);
            QCOMPARE(second.fault, int(VX3EMU_FAULT_NONE));
        }
    }
    QCOMPARE(faultyWords, commands);
    // Terminal 5 answered the tester's stray status words only, never the faulty message.
    vx3emu_stats terminal{};
    QCOMPARE(vx3emu_get_stats(fixture::kResponderDevice, &terminal), 0);
    QCOMPARE(int(terminal.rt_answers), strays);

    QTemporaryDir dir;
    const QString textFile = dir.filePath(QStringLiteral("monitor.txt"));
    stand.monitor()->save_trace_as_text(textFile);
    const QString text = QTextCodec::codecForName("Windows-1251")->toUnicode(fixture::file_bytes(textFile));
    QVERIFY2(text.contains(QStringLiteral("       0000\n     О 2800 (НС)\n!    * 1408 (ПРИЗНАК ОШИБКИ, ОШИБОЧНЫЙ")),
             qPrintable(text));
    const QStringList lines = statisticsLines(statistics);
    QVERIFY2(lines.contains(QStringLiteral("Недостоверные сообщения: %1, %2%")
                                .arg(commands)
                                .arg(qRound(100.0 * commands / (commands + strays)))),
             qPrintable(lines.join('\n')));
    QVERIFY2(lines.contains(QStringLiteral("Достоверные сообщения: 0, 0%")), qPrintable(lines.join('\n')));
    QCOMPARE(told.texts, QStringList());
}

TAVRIN_TEST_MAIN(TestTesterFaultOnTheBus)
#include "tst_tester_fault_on_the_bus.moc"
