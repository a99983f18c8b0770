/*
 * Ties the monitor's widgets, its configuration and its trace control together. syncWithConfig
 * pushes the configuration into the widgets, and edits come back through slots, the stack-size
 * controller and the views bound to parts of it. The run command's enabled state stands for a
 * stopped monitor and, with the current tab and the presence of a trace, decides whether import
 * and export are open. The constructor fills the widgets before it makes its connections, so the
 * first fill does not come back as edits.
 */
#include "modules/mt/mt_window.h"

#include "framework/core/MKOApplication.h"
#include "framework/core/Output.h"
#include "framework/core/base/check.h"
#include "framework/core/base/text.h"
#include "framework/core/core_device.h"
#include "framework/core/device_info.h"
#include "framework/core/model/mode_flags.h"
#include "modules/mt/mt_config.h"
#include "modules/mt/mt_config_file.h"
#include "modules/mt/mt_control.h"
#include "modules/mt/stack_sizes_controller.h"
#include "shared/gui/config_export.h"
#include "shared/gui/file_dialogs.h"
#include "shared/trace/gui/trace_control.h"

#include <QFileInfo>
#include <QSignalBlocker>

namespace {

constexpr int kChecked = Qt::Checked;
constexpr int kUnchecked = Qt::Unchecked;
constexpr int kBusTypeUsb = 2;
constexpr int kMaxCmdIndex = mt::StackSizes::MT_CSTACK_SIZE_4096;
constexpr int kMaxDataIndex = mt::StackSizes::MT_DSTACK_SIZE_64K;
constexpr int kCutDataIndex = mt::StackSizes::MT_DSTACK_SIZE_4K;

QString config_filter()
{
    return MTWindow::tr("Конфигурации МТ (*.mtcfg);;Конфигурации МТ (*.mtxml);;Все файлы (*.*)");
}

// Halves rounded up, as the running time is shown.
int rounded_div(int value, int divisor)
{
    // Adding half the divisor first rounds to nearest: 89 by 60 is 119 / 60 = 1, while 90 by 60 is
    // 120 / 60 = 2.
    return (value + divisor / 2) / divisor;
}

} // namespace

MTWindow::MTWindow(mko::core::DeviceControl* control, TraceControl* traceControl)
    : DeviceWindow(control),
      dirSettings_(QStringLiteral("module/mt/"), *mko::core::application().settings()),
      stackSizesCtrl_(std::make_unique<StackSizesController>()),
      traceControl_(traceControl)
{
    traceControl_->set_gui(this);
    // A plain view of the configuration: binding the sizes does not mark it modified.
    stackSizesCtrl_->bind(&const_cast<MTConfig&>(config()).stackSizes_);
    // The widgets exist only from here on, and the sizes must be bound by now, because
    // syncWithConfig reaches fillStackSizes, which reads them through the controller.
    setupUi(this);
    syncWithConfig();
    // Called by hand: the check box is connected further down, so setting it in syncWithConfig did
    // not reach the trace view.
    showBSWChanged(config().traceCtrlPref_.showExtendedInfo_ ? kChecked : kUnchecked);

    mko::core::DeviceCommands* commands = control_->info->commands();
    connect(cbCmdStackSize_, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MTWindow::currentCmdStackSizeChanged);
    connect(cbDataStackSize_, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MTWindow::currentDataStackSizeChanged);
    // Through the commands' exec, which refuses what must wait (an export of the trace).
    connect(startBtn_, &QPushButton::released, commands->run_command(), &mko::core::DeviceCommand::exec);
    connect(stopBtn_, &QPushButton::released, commands->stop_command(), &mko::core::DeviceCommand::exec);
    connect(commands->run_command(), &mko::core::DeviceCommand::enabled_changed, startBtn_, &QPushButton::setEnabled);
    connect(commands->stop_command(), &mko::core::DeviceCommand::enabled_changed, stopBtn_, &QPushButton::setEnabled);
    connect(chooseTmpDest_, &QPushButton::released, traceControl_, &TraceControl::chooseDirForTempFiles);
    connect(tabWidget_, &QTabWidget::currentChanged, this, &MTWindow::currentTabChanged);
    connect(devWinBottomPanel_, &DevWinBottomPanel::modeChanged, this, &MTWindow::changeUserLevel);
    connect(devWinBottomPanel_, &DevWinBottomPanel::import, commands->import_command(), &mko::core::DeviceCommand::exec);
    connect(devWinBottomPanel_, &DevWinBottomPanel::Export, commands->export_command(), &mko::core::DeviceCommand::exec);

    commands->switch_off_command()->bind(devWinBottomPanel_, SIGNAL(switchOff()), SLOT(setSwitchOffEnabled(bool)));

    const bool usb = control_->info->busType() == kBusTypeUsb;
    configForWriting().comConf_.controlPower = usb;
    devWinBottomPanel_->setPowerVisible(usb);
    connect(devWinBottomPanel_, &DevWinBottomPanel::closeWin, this, &QWidget::close);

    ComConfController& controller = comConfView_->controller();
    connect(&controller, &ComConfController::changed, this, &MTWindow::markConfAsModified);
    connect(&controller, &ComConfController::externalPower_changed, devWinBottomPanel_, &DevWinBottomPanel::setPower);
    connect(stackSizesCtrl_.get(), &StackSizesController::changed, this, &MTWindow::markConfAsModified);
    connect(&controller, &ComConfController::ramLocation_changed, this, &MTWindow::comConfRamLocationChanged);
    connect(&controller, &ComConfController::ramCutTo4kw_changed, this, &MTWindow::comConfRamCutTo4kwChanged);
    connect(showBSW_, &QCheckBox::stateChanged, this, &MTWindow::showBSWChanged);
    connect(selectMask_, &RtSelectAddr::dataChanged, this, &MTWindow::markConfAsModified);

    set_not_running(true);
    connect(&controller, &ComConfController::timeout_changed, this, &MTWindow::timeoutChanged);
    updateTraceStat(0, 0);
    traceControl_->attachTo(tab);

    QLayout* myLayout = layout();
    MKO_CHECK(myLayout != NULL);
    // With SetFixedSize Qt holds the window at its layout's size hint, so the user cannot resize
    // it.
    myLayout->setSizeConstraint(QLayout::SetFixedSize);

    connect(saveTrace_, &QCheckBox::stateChanged, this, &MTWindow::saveTraceChanged);
    connect(commands->run_command(), &mko::core::DeviceCommand::enabled_changed, this, &MTWindow::set_not_running);
}

// Defined here, where StackSizesController is a complete type; the header only declares it, and
// unique_ptr could not delete it there.
MTWindow::~MTWindow() = default;

const MTConfig& MTWindow::config() const
{
    return mt_config(control_->config());
}

MTConfig& MTWindow::configForWriting()
{
    return mt_config_for_writing(control_->config());
}

MTControl* MTWindow::mtControl() const
{
    auto* ctrl = dynamic_cast<MTControl*>(control_);
    MKO_CHECK(ctrl != NULL);
    return ctrl;
}

bool MTWindow::saveTraceChecked() const
{
    return saveTrace_->checkState() == Qt::Checked;
}

// The communication view must get its settings first, because timeoutChanged ignores its argument
// and takes the text from that view. Running this again in the same user level moves no tabs: in
// brief mode only the first is left, and in detailed mode hiddenTabs_ is empty.
void MTWindow::syncWithConfig()
{
    comConfView_->set(&configForWriting().comConf_);
    fillStackSizes();
    selectMask_->setModel(&configForWriting().addrMask_);
    updateWindowTitle();
    const int level = config().guilevel_;
    userLevelChanged(level);
    devWinBottomPanel_->setMode(DevWinBottomPanel::Mode(level));
    devWinBottomPanel_->setPower(config().comConf_.externalPower);
    timeoutChanged(config().comConf_.timeout);
    saveTrace_->setChecked(config().traceCtrlPref_.saveAll_);
    showBSW_->setChecked(config().traceCtrlPref_.showExtendedInfo_);
}

// From i = 1 on, entry i stands for 2^(i-1) K words, and the loop looks for the first entry that
// reaches k. When the memory is exactly that size, the entry below is returned, which is half of
// it: k = 16 stops at i = 5 (b = 16) and gives 4, the 8K entry. A k above 64 runs through the loop
// and gets the last entry.
int MTWindow::maxDataStackIndex(int k)
{
    for (int i = 1; i <= kMaxDataIndex; ++i) {
        const int b = 1 << (i - 1);
        if (b >= k)
            return b == k ? i - 1 : i;
    }
    return kMaxDataIndex;
}

// The cut to 4K takes precedence over the memory location, and a location other than the two
// tested leaves the full list. Stored sizes are brought into range before entries are added, so
// that the final selection exists.
void MTWindow::fillStackSizes()
{
    const ComConf& conf = config().comConf_;
    int maxData = kMaxDataIndex;
    if (conf.ramCutTo4kw)
        maxData = kCutDataIndex;
    else if (conf.ramLocation == Conf::RamOnCrystal)
        maxData = maxDataStackIndex(conf.ramOnCrystalSize);
    else if (conf.ramLocation == Conf::RamOnBoard)
        maxData = maxDataStackIndex(conf.ramOnBoardSize);

    // clear() and the first addItem move the current index to -1 and then 0; unblocked, the
    // connected slots would write those numbers into the configuration as sizes.
    const QSignalBlocker blockCmd(cbCmdStackSize_);
    const QSignalBlocker blockData(cbDataStackSize_);
    cbCmdStackSize_->clear();
    cbDataStackSize_->clear();
    // A hand-edited file may hold a negative index, which no list entry shows: the default
    // size stands in for it, and the log says so.
    if (stackSizesCtrl_->cmd() < 0) {
        qWarning("Monitor command stack size %d is not a size: the default is used", int(stackSizesCtrl_->cmd()));
        stackSizesCtrl_->set_cmd(mt::StackSizes().cmd);
    }
    if (stackSizesCtrl_->data() < 0) {
        qWarning("Monitor data stack size %d is not a size: the default is used", int(stackSizesCtrl_->data()));
        stackSizesCtrl_->set_data(mt::StackSizes().data);
    }
    // A size above the limit is lowered in the configuration too, not just on screen. With the 4K
    // cut, a stored 64K (7) becomes 4K (3), and once the constructor has connected the controller
    // this marks the configuration as modified.
    if (stackSizesCtrl_->cmd() > kMaxCmdIndex)
        stackSizesCtrl_->set_cmd(mt::StackSizes::Cmd(kMaxCmdIndex));
    if (stackSizesCtrl_->data() > maxData)
        stackSizesCtrl_->set_data(mt::StackSizes::Data(maxData));
    for (int i = 0; i <= kMaxCmdIndex; ++i) {
        // Each entry is four times the previous: 64, 256, 1024, 4096 messages; at 4 words each the
        // last takes 16384 words.
        const int messages = 64 << (2 * i);
        cbCmdStackSize_->addItem(tr("%1 сообщений (%2 слов)").arg(messages).arg(4 * messages));
    }
    for (int j = 0; j <= maxData; ++j) {
        const int words = 512 << j;
        cbDataStackSize_->addItem(words < 1024 ? QString::number(words) : QStringLiteral("%1K").arg(words / 1024));
    }
    cbCmdStackSize_->setCurrentIndex(stackSizesCtrl_->cmd());
    cbDataStackSize_->setCurrentIndex(stackSizesCtrl_->data());
}

// Each unit is rounded from the already rounded smaller one, and the limit is tested after
// rounding, so seconds and minutes never read 60: 59500 ms gives s = 60, which falls through to
// minutes and is shown as 1.
QString MTWindow::durationText(int ms)
{
    if (ms < 1000)
        return tr("%1мс").arg(ms);
    const int s = rounded_div(ms, 1000);
    if (s < 60)
        return tr("%1с").arg(s);
    const int m = rounded_div(s, 60);
    if (m < 60)
        return tr("%1мин").arg(m);
    // Hours go on counting: a monitor may record for days.
    return tr("%1ч").arg(rounded_div(m, 60));
}

QString MTWindow::configFileName(const QString& chosen, const QString& selectedFilter)
{
    return config_file_name(chosen, selectedFilter, QStringLiteral("mtcfg"), QStringLiteral("mtxml"));
}

// ---- slots ---------------------------------------------------------------------------

void MTWindow::userLevelChanged(int mode)
{
    changeUserLevel(DevWinBottomPanel::Mode(mode));
}

// Brief mode keeps only the first tab. The others go onto a stack from the last to the second, so
// popping restores their order: of tabs A, B, C, C is pushed first, then B, and B comes back
// first. removeTab does not delete the page, so the stored widget pointers stay usable.
void MTWindow::changeUserLevel(DevWinBottomPanel::Mode mode)
{
    if (mode == DevWinBottomPanel::stBRIEF) {
        showBSW_->hide();
        // Counting down keeps the remaining indexes valid, since removeTab shifts every tab after
        // the removed one.
        for (int i = tabWidget_->count() - 1; i >= 1; --i) {
            hiddenTabs_.push(qMakePair(tabWidget_->tabText(i), tabWidget_->widget(i)));
            tabWidget_->removeTab(i);
        }
    } else if (mode == DevWinBottomPanel::stDETAILED) {
        while (!hiddenTabs_.isEmpty()) {
            const QPair<QString, QWidget*> page = hiddenTabs_.pop();
            tabWidget_->addTab(page.second, page.first);
        }
        showBSW_->show();
    }
    configForWriting().guilevel_ = mode;
}

void MTWindow::currentTabChanged(int)
{
    updateImportExport(control_->info->is_running());
}

void MTWindow::currentCmdStackSizeChanged(int index)
{
    stackSizesCtrl_->set_cmd(mt::StackSizes::Cmd(index));
}

void MTWindow::currentDataStackSizeChanged(int index)
{
    stackSizesCtrl_->set_data(mt::StackSizes::Data(index));
}

// The argument goes unused because fillStackSizes reads the configuration, which must hold the new
// location before the signal arrives.
void MTWindow::comConfRamLocationChanged(Conf::RamLocation)
{
    fillStackSizes();
}

void MTWindow::comConfRamCutTo4kwChanged(bool)
{
    fillStackSizes();
}

void MTWindow::timeoutChanged(Conf::Timeout)
{
    lbResponseTimeout_->setText(comConfView_->timeoutText());
}

void MTWindow::showBSWChanged(int state)
{
    if (state != kChecked && state != kUnchecked)
        return;
    traceView_->setShowExtendedInfo(state == kChecked);
    configForWriting().traceCtrlPref_.showExtendedInfo_ = state == kChecked;
}

void MTWindow::saveTraceChanged(int state)
{
    if (state != kChecked && state != kUnchecked)
        return;
    configForWriting().traceCtrlPref_.saveAll_ = state == kChecked;
}

void MTWindow::markConfAsModified()
{
    control_->config()->set_modified();
}

// Locks tab_2, tab_3 and the trace-saving group for the length of a run, with the run command's
// enabled state as its argument.
void MTWindow::set_not_running(bool isNotRunning)
{
    saveTraceGrp_->setEnabled(isNotRunning);
    tab_2->setEnabled(isNotRunning);
    tab_3->setEnabled(isNotRunning);
    updateImportExport(!isNotRunning);
}

// ---- import and export -------------------------------------------------------------

void MTWindow::updateImportExport(bool running)
{
    if (running) {
        setImportEnabled(false);
        setExportEnabled(false);
        return;
    }
    setImportEnabled(true);
    // The trace tab has something to export only once a trace exists; the other tabs export the
    // configuration, which needs no such test.
    setExportEnabled(tabWidget_->currentWidget() != tab || traceControl_->trace() != nullptr);
}

void MTWindow::setImportEnabled(bool enabled)
{
    control_->info->set_import_enabled(enabled);
    devWinBottomPanel_->setImportEnabled(enabled);
}

void MTWindow::setExportEnabled(bool enabled)
{
    control_->info->set_export_enabled(enabled);
    devWinBottomPanel_->setExportEnabled(enabled);
}

// The state is tested again because the slot is public and can be reached without the panel's
// button. The current tab picks the target, the trace or the configuration.
void MTWindow::import()
{
    mko::core::iface::DeviceInfo* record = control_->info;
    if (record->is_running() || !record->is_import_enabled())
        return;
    if (tabWidget_->currentWidget() != tab)
        loadConfig();
    else
        traceControl_->import();
}

void MTWindow::Export()
{
    mko::core::iface::DeviceInfo* record = control_->info;
    if (record->is_running() || !record->is_export_enabled())
        return;
    if (tabWidget_->currentWidget() != tab)
        saveConfig();
    else
        traceControl_->Export();
}

void MTWindow::loadConfig()
{
    const QString name = fileDialogGetOpenFileName(this, tr("Загрузить конфигурацию МТ"),
                                                   dirSettings_.dir_for_import_config(), config_filter());
    if (name.isEmpty())
        return;
    dirSettings_.set_dir_for_import_config(QFileInfo(name).absolutePath());
    try {
        // The file is read into the existing configuration object, because the stack-size
        // controller holds a raw pointer into it. Adapting comes before the sync so that the
        // widgets show the adapted values; an exception skips the remaining steps and is reported
        // as an error.
        read_mt_config_file(configForWriting(), name);
        if (control_->device)
            configForWriting().adapt_to_device(*control_->device);
        syncWithConfig();
        traceControl_->syncWithTracFileNameVal(); // the trace the configuration names
        control_->info->notify_info_changed();
    } catch (const std::exception& e) {
        mko::core::Output::error(tr("Ошибка ввода - вывода: %1").arg(to_qstring(e.what())));
    }
}

void MTWindow::saveConfig()
{
    export_device_config(this, control_->config(), dirSettings_, tr("Сохранить конфигурацию МТ"), config_filter(),
                         QStringLiteral("mtcfg"), QStringLiteral("mtxml"));
}

// ---- trace::IControlledWin --------------------------------------------------------

void MTWindow::setTrace(trace::Trace* trace)
{
    traceView_->setTrace(trace);
    updateImportExport(control_->info->is_running());
}

void MTWindow::updateTraceStat(int messageCount, int elapsedMs)
{
    workTime_->setText(durationText(elapsedMs));
    mesAmount_->setText(traceControl_->trace() ? QString::number(messageCount) : QStringLiteral("0"));
}

TraceView* MTWindow::traceView()
{
    return traceView_;
}

void MTWindow::setTraceFileName(const QString& name)
{
    configForWriting().traceFileName_ = to_std_string_checked(name);
}

QString MTWindow::traceFileName()
{
    return to_qstring(config().traceFileName_);
}

StatCollectorHolder* MTWindow::statCollectorHolder()
{
    return mtControl()->collectorHolder();
}

// The monitor's control is told before the base class carries out the switch-off, whose result is
// returned.
bool MTWindow::doSwitchOff()
{
    mtControl()->on_switch_off();
    return DeviceWindow::doSwitchOff();
}
