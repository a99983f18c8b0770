/*
 * Builds and drives the window of one remote terminal: it creates the configuration boxes and the
 * subaddress editor, puts a configuration onto the widgets, and follows the run state. Edits go
 * from the widgets into the RTConfig owned through control_, while syncWidgets carries a replaced
 * configuration the other way. Start, stop, import and export buttons ask the device's commands
 * instead of calling this window directly. The run command's enabled state comes back through
 * set_not_running, which locks the panes and recomputes what may be imported or exported. The
 * panes must exist before defaults are set or widgets synchronised, since both work through them.
 */
#include "modules/rt/gui/rt_window.h"

#include "framework/core/MKOApplication.h"
#include "framework/core/Output.h"
#include "framework/core/base/check.h"
#include "framework/core/base/text.h"
#include "framework/core/core_device.h"
#include "framework/core/device_commands.h"
#include "framework/core/device_info.h"
#include "modules/rt/config/rt_config.h"
#include "modules/rt/config/rt_config_file.h"
#include "modules/rt/gui/big_num_pad.h"
#include "modules/rt/gui/boxes/ctrl_cmd_conf_input_box.h"
#include "modules/rt/gui/boxes/os_conf_input_box.h"
#include "modules/rt/gui/boxes/rt_conf_input_box.h"
#include "modules/rt/gui/mini_button.h"
#include "modules/rt/gui/pa_config_widget.h"
#include "modules/rt/rt_device.h"
#include "modules/rt/rt_device_control.h"
#include "shared/gui/comconf_input_box.h"
#include "shared/gui/config_export.h"
#include "shared/gui/file_dialogs.h"
#include "shared/gui/gui_utils.h"
#include "shared/gui/masked_field.h"
#include "shared/trace/gui/trace_control.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// These are both the indexes of the DetailedView combo box and the values kept in the
// configuration's guilevel, so reordering the combo entries changes the meaning of saved
// configurations.
constexpr int kBrief = 0;
constexpr int kDetailed = 1;
// Data subaddresses only: in MIL-STD-1553 the values 0 and 31 mark mode commands.
constexpr int kFirstSa = 1;
constexpr int kLastSa = 30;

// A free function has no tr of its own, so it borrows the window's translation context. Qt
// separates the filters by a double semicolon.
QString config_filter()
{
    return RTWindow::tr("Конфигурации ОУ (*.rtcfg);;Конфигурации ОУ (*.rtxml);;Все файлы (*.*)");
}

// The lowest clock the adapter offers, or -1 when it offers none of the four.
int lowest_offered_freq(int mask)
{
    // Bit n of the mask stands for frequency n, so a mask of binary 1100 gives 2.
    for (int freq = 0; freq < 4; ++freq)
        if (mask & (1 << freq))
            return freq;
    return -1;
}

} // namespace

// The order matters: setupUi creates the form widgets, buildPanes creates the boxes around them,
// and only then can setInitialValues write defaults.
RTWindow::RTWindow(rt::DeviceControl* control, TraceControl* traceControl)
    : DeviceWindow(control),
      dirSettings_(QStringLiteral("module/rt/"), *mko::core::application().settings()),
      traceControl_(traceControl)
{
    MKO_CHECK(control != NULL && traceControl != NULL);
    traceControl_->set_gui(this);
    setupUi(this);
    fill_gaps_in_masked_fields(this); // "5" in a two-digit field is 5, not the old value

    connect(DetailedView, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &RTWindow::chDetailedView);
    connect(chooseTmpDest_, &QPushButton::released, traceControl_, &TraceControl::chooseDirForTempFiles);
    // The buttons ask the device's commands, which reach this window's slots once their
    // checks let them through (an export running, a script holding the device).
    mko::core::DeviceCommands* commands = control->info->commands();
    connect(importTrace_, &QPushButton::released, commands->import_command(), &mko::core::DeviceCommand::exec);
    connect(exportTrace_, &QPushButton::released, commands->export_command(), &mko::core::DeviceCommand::exec);
    connect(showBSW_, &QCheckBox::stateChanged, this, &RTWindow::showBSWChanged);
    connect(saveTrace_, &QCheckBox::stateChanged, this, &RTWindow::saveAllTraceChanged);

    {
        // The combo is already connected to chDetailedView, which would store the brief level in
        // the configuration. The signal is held back and the level is applied below without
        // storing.
        const QSignalBlocker quiet(DetailedView);
        DetailedView->setCurrentIndex(kBrief);
    }
    applyDetailLevel(false);

    RTConfig& rt = config();
    // These pointers reach into the configuration object and are not fetched again later, so
    // loading a file has to fill the same object in place, as importConfig does by passing
    // config() by reference.
    allConf_ = &rt.AllConf_;
    rtConf_ = rt.RTConf_;
    comConf_ = rt.ComConf_;
    paConfig_ = &rt.PAConf_;
    MKO_CHECK(rtConf_ != NULL && comConf_ != NULL);

    buildPanes();
    setInitialValues();
    traceControl_->attachTo(Start);

    QLayout* myLayout = layout();
    MKO_CHECK(myLayout != NULL);
    // The window takes exactly the layout's size hint and cannot be resized by hand, so it follows
    // when widgets are shown or hidden.
    myLayout->setSizeConstraint(QLayout::SetFixedSize);

    onRtAddrChanged();
    // Queued, so the title and the device information are updated from the event loop, after the
    // code that changed the address has returned.
    connect(allConf_, &AllConfDataController::rtAddrv_changed, this, &RTWindow::onRtAddrChanged, Qt::QueuedConnection);
    connect(tabWidget, &QTabWidget::currentChanged, this, &RTWindow::currentTabChanged);
    // The run command being enabled is taken to mean that the terminal is stopped, so this one
    // signal switches every control that depends on the run state.
    connect(control_->info->commands()->run_command(), &mko::core::DeviceCommand::enabled_changed, this,
            &RTWindow::set_not_running);
    // The argument is ignored; the call only sets the first state of the import and export
    // buttons.
    currentTabChanged(0);
    updateTraceStat(0, 0);

    // Edits made from now on are the user's: the project asks to be saved.
    connect(allConf_, &AllConfDataController::changed, this, &RTWindow::markModified);
    connect(rtConf_, &RTConfDataController::changed, this, &RTWindow::markModified);
    connect(&comConfBox_->controller(), &ComConfController::changed, this, &RTWindow::markModified);
    connect(paConfig_, &PAConfig::viewChanged, this, &RTWindow::markModified);
    connect(paConfig_, &PAConfig::wordCountChanged, this, &RTWindow::markModified);
    connect(paConfig_, &PAConfig::heEditingFinished, this, &RTWindow::markModified);
}

RTWindow::~RTWindow()
{
    // The editor goes first because it was given the controller obtained from comConfBox_. All of
    // them are released here, while the form's widgets still exist.
    paEditor_.reset();
    comConfBox_.reset();
    rtConfBox_.reset();
    osBox_.reset();
    ctrlCmdBox_.reset();
    // The view lets go of the trace before the trace control may drop it.
    traceView_->setTrace(nullptr);
}

// The base window keeps the control under its general type; this recovers the terminal's own
// interface and checks that the cast succeeded.
rt::DeviceControl* RTWindow::rtControl() const
{
    auto* control = dynamic_cast<rt::DeviceControl*>(control_);
    MKO_CHECK(control != NULL);
    return control;
}

// Checks that a configuration is present and is an RTConfig, so code that may run without one
// tests control_->config() before calling this.
RTConfig& RTWindow::config() const
{
    auto* rt = dynamic_cast<RTConfig*>(control_->config());
    MKO_CHECK(rt != NULL);
    return *rt;
}

// Without a device record the terminal counts as stopped.
bool RTWindow::isRunning() const
{
    return control_->info && control_->info->is_running();
}

// ---- construction ---------------------------------------------------------------------------

void RTWindow::buildPanes()
{
    auto* columns = new QHBoxLayout(Configuration);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    // The box has a Qt parent and a unique_ptr as well. The unique_ptr deletes it in the
    // destructor, and a destroyed QObject leaves its parent's child list, so the parent does not
    // delete it a second time.
    comConfBox_ = std::make_unique<ComConfInputBox>(comConf_, Configuration);
    comConfBox_->setObjectName(QStringLiteral("ComConfInputBoxW"));
    left->addWidget(comConfBox_.get());
    left->addStretch();
    rtConfBox_ = std::make_unique<RTConfInputBox>(rtConf_, Configuration);
    rtConfBox_->setObjectName(QStringLiteral("RTConfInputBoxW"));
    right->addWidget(rtConfBox_.get());
    right->addStretch();
    columns->addLayout(left);
    columns->addLayout(right);
    columns->addStretch();

    // Only the starting state; later changes arrive through set_not_running.
    const bool running = isRunning();
    startButton->setEnabled(!running);
    stopButton->setEnabled(running);
    startButton->setIcon(QIcon(QStringLiteral(":/icon/verb/run")));
    stopButton->setIcon(QIcon(QStringLiteral(":/icon/verb/stop")));
    mko::core::DeviceCommands* device_commands = control_->info->commands();
    connect(startButton, &QPushButton::clicked, device_commands->run_command(), &mko::core::DeviceCommand::exec);
    connect(stopButton, &QPushButton::clicked, device_commands->stop_command(), &mko::core::DeviceCommand::exec);
    connect(switchOff_Button, &QPushButton::clicked, device_commands->switch_off_command(),
            &mko::core::DeviceCommand::exec);

    const QFontMetrics editorMetrics(hexEditor1->font());
    // Never smaller than the editor's own size for 32 words: the margins and the last row of
    // digits would be cut off.
    const QSize editorSize =
        QSize(20 * editorMetrics.horizontalAdvance(QLatin1Char('A')), 8 * editorMetrics.lineSpacing())
            .expandedTo(hexEditor1->sizeHint());
    // Width and height are chosen separately: a font giving 160x128 and a size hint of 200x120
    // result in 200x128.
    hexEditor1->setFixedSize(editorSize);
    hexEditor2->setFixedSize(editorSize);
    // The button is available only while the second editor holds changes.
    connect(hexEditor2, &HexEditor::isModifiedChanged, bt_FakeApply, &QPushButton::setEnabled);

    const QFontMetrics timeMetrics(label_RunTime->font());
    // Room for six digits and the unit, that is up to 999999 ms or about 16 minutes, so the label
    // and the fixed-size window around it keep their width while the time grows.
    label_RunTime->setMinimumWidth(6 * timeMetrics.horizontalAdvance(QLatin1Char('9')) +
                                   timeMetrics.horizontalAdvance(tr(" мс")));

    tuneTimeoutLabel();
    ComConfController& controller = comConfBox_->controller();
    connect(&controller, &ComConfController::timeout_changed, this, &RTWindow::tuneTimeoutLabel);
    connect(&controller, &ComConfController::externalPower_changed, this, &RTWindow::setPower);

    // The order must follow PAConfigWidget::FormWidget entry by entry: cb_busy, for instance, is
    // at index 8, the value of cb_busy_. All entries are plain QWidget pointers, so the compiler
    // cannot notice two that are swapped. The array itself lives only until this function returns.
    QWidget* widgets[PAConfigWidget::kFormWidgets] = {
        rb_WC_any,     rb_WC_exactly, rb_WC_from,   rb_WC_given,    le_WC_exactly,  le_WC_from,
        le_WC_to,      bt_WC_busy,    cb_busy,      frame_Buffers,  label_PAState,  CallRTNumPad,
        EditRT,        CallRTNumPad2, EditRT2,      CallPANumPad,   EditPA,         comboBufType,
        hexEditorPanel, bt_FakeApply, RTNumberLabel1, RTNumberLabel2};
    paEditor_ = std::make_unique<PAConfigWidget>(&controller, allConf_, rtConf_, paConfig_, hexEditor1, hexEditor2,
                                                 widgets, this);

    RTControlContainer1->setCurrentIndex(0);
    RTControlContainer2->setCurrentIndex(0);
    // The pad is created by the editor, so this connection has to follow the editor's
    // construction.
    connect(paEditor_->numPad, &BigNumPad::needMoveWCNumPad, this, &RTWindow::moveWCNumPad);
    paEditor_->updateWidgetView();

    // Positions carry the meaning: 0..14 are the terminal's own commands, 15 and 16 stay empty,
    // 17..31 are the broadcast twins, so a twin sits 17 places after its partner, and the value
    // fields start at 32.
    QWidget* commands[CtrlCmdConfInputBox::kWidgetCount] = {
        checkBox_cmd1,    checkBox_cmd2,    checkBox_cmd3,    checkBox_cmd4,    checkBox_cmd5,
        checkBox_cmd6,    checkBox_cmd7,    checkBox_cmd8,    checkBox_cmd9,    checkBox_cmd10,
        checkBox_cmd11,   checkBox_cmd12,   checkBox_cmd13,   checkBox_cmd14,   checkBox_cmd15,
        nullptr,          nullptr,
        checkBox_cmd1_1,  checkBox_cmd2_1,  checkBox_cmd3_1,  checkBox_cmd4_1,  checkBox_cmd5_1,
        checkBox_cmd6_1,  checkBox_cmd7_1,  checkBox_cmd8_1,  checkBox_cmd9_1,  checkBox_cmd10_1,
        checkBox_cmd11_1, checkBox_cmd12_1, checkBox_cmd13_1, checkBox_cmd14_1, checkBox_cmd15_1,
        lineEdit_SendVectWord, lineEdit_SendVSK, lineEdit_SyncVal, lineEdit_BlockGTransmitter,
        lineEdit_UnblockGTransmitter, lineEdit_SyncValBC, lineEdit_BlockGTransmitterBC,
        lineEdit_UnblockGTransmitterBC};
    ctrlCmdBox_ = std::make_unique<CtrlCmdConfInputBox>(allConf_, commands, nullptr);
    osBox_ = std::make_unique<OSConfInputBox>(allConf_, OS);

    connect(&controller, &ComConfController::notUseGroupMsgs_changed, this, &RTWindow::tuneSeparateBcBuffers);
    // The field is shown only while the external word is in use; fitComConfToAdapter applies the
    // same rule when the widgets are synchronised.
    connect(rtConf_, &RTConfDataController::externalBitWord__changed, lineEdit_SendVSK, &QLineEdit::setVisible);

    // Needs the subaddress buttons and the osBox_ flags, hence the last step.
    setTabOrder();
}

void RTWindow::setTabOrder()
{
    QList<QWidget*> chain = {tabWidget, traceView_, EditRT2,    CallRTNumPad2, startButton, stopButton, EditPA,
                             CallPANumPad, comboBufType, hexEditor1, showBSW_, saveTrace_, chooseTmpDest_, EditRT,
                             CallRTNumPad};
    // Buttons 0..63 come before the second editor in the chain and 64..95 after it. Both loops
    // stay within 0..95, outside which button() returns null.
    for (int pa = 0; pa < 64; ++pa)
        chain << paEditor_->button(pa);
    chain << hexEditor2 << bt_FakeApply << hexEditorPanel;
    for (int pa = 64; pa < 96; ++pa)
        chain << paEditor_->button(pa);
    chain << rb_WC_any << rb_WC_exactly << le_WC_exactly << rb_WC_from << le_WC_from << le_WC_to << rb_WC_given
          << bt_WC_busy << cb_busy;
    QCheckBox* own[] = {checkBox_cmd1,  checkBox_cmd2,  checkBox_cmd3,  checkBox_cmd4,  checkBox_cmd5,
                        checkBox_cmd6,  checkBox_cmd7,  checkBox_cmd8,  checkBox_cmd9,  checkBox_cmd10,
                        checkBox_cmd11, checkBox_cmd12, checkBox_cmd13, checkBox_cmd14, checkBox_cmd15};
    QCheckBox* broadcast[] = {checkBox_cmd1_1,  checkBox_cmd2_1,  checkBox_cmd3_1,  checkBox_cmd4_1,
                              checkBox_cmd5_1,  checkBox_cmd6_1,  checkBox_cmd7_1,  checkBox_cmd8_1,
                              checkBox_cmd9_1,  checkBox_cmd10_1, checkBox_cmd11_1, checkBox_cmd12_1,
                              checkBox_cmd13_1, checkBox_cmd14_1, checkBox_cmd15_1};
    // Walks the command table row by row, own box, then broadcast box, then the value fields of
    // that row. Rows count from zero, so row 9 is checkBox_cmd10, followed by
    // lineEdit_SendVectWord.
    for (int row = 0; row < 15; ++row) {
        chain << own[row] << broadcast[row];
        if (row == 9)
            chain << lineEdit_SendVectWord;
        else if (row == 10)
            chain << lineEdit_SyncVal << lineEdit_SyncValBC;
        else if (row == 12)
            chain << lineEdit_SendVSK;
        else if (row == 13)
            chain << lineEdit_BlockGTransmitter << lineEdit_BlockGTransmitterBC;
        else if (row == 14)
            chain << lineEdit_UnblockGTransmitter << lineEdit_UnblockGTransmitterBC;
    }
    // Some places may have no widget; these are skipped, because the pairs linked below need real
    // widgets on both sides.
    for (int i = 0; i < 12; ++i)
        if (QWidget* flag = osBox_->widgetAt(i))
            chain << flag;
    chain << DetailedView << importTrace_ << exportTrace_ << switchOff_Button << closeWindow_bt;
    // Qt places the second widget after the first, so the pairs must be linked from the front: for
    // A, B, C that is A-B, then B-C.
    for (int i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

// Writes the defaults through the boxes and the editor, so buildPanes must have run.
void RTWindow::setInitialValues()
{
    rtConfBox_->setRewriteErrorData(true);
    rtConfBox_->setSeparateBcBuffers(true);
    rtConfBox_->setExternalBitWord(true);
    rtConfBox_->setResetTimeStamp(false);
    rtConfBox_->setSetTimestamp(false);
    rtConfBox_->setResetServiceRequest(false);
    rtConfBox_->setUnknownCommandsExtensions(false);
    rtConfBox_->setIgnoreRcvWhenBusy(false);
    rtConfBox_->setIgnoreRcvForForbidden(false);
    rtConfBox_->setSelftestInReplyWord(false);
    rtConfBox_->setNotTransmitVSKIfBusy(false);
    rtConfBox_->setNotTransmitDWIfBusy(false);

    // The table index is the kind times the subaddresses per kind plus the subaddress: with 32 per
    // kind, kind 1 and subaddress 5 give 37. The editor starts with everything illegal, so 0 and
    // 31 of each kind stay illegal here.
    for (int kind = 0; kind < PAConfig::kKinds; ++kind)
        for (int sa = kFirstSa; sa <= kLastSa; ++sa)
            paEditor_->setState(kind * PAConfig::kSubaddresses + sa, true);
    paEditor_->applyRTAddr(0);
    paEditor_->setcurPA(kFirstSa);

// Expanded once for each mode code: Stem is pasted into the names of two setters, the plain one
// for the terminal's own command and the one ending in _1 for its broadcast twin. The other
// parameters are not used here.
#define RT_LEGAL(Y, code, answer, stem, Stem, field00, field31) \
    ctrlCmdBox_->set##Stem(true);                              \
    ctrlCmdBox_->set##Stem##_1(true);
    RT_MODE_CODES(RT_LEGAL, -)
#undef RT_LEGAL
    ctrlCmdBox_->setSendVectWordval(0);
    ctrlCmdBox_->setSendVSKval(0);
    ctrlCmdBox_->setSyncval(0);
    ctrlCmdBox_->setBlockGTransmitterval(0);
    ctrlCmdBox_->setUnblockGTransmitterval(0);
}

// ---- synchronisation ------------------------------------------------------------------------

void RTWindow::syncWidgets()
{
    // From here on the configuration is the source and the widgets follow. The communication box
    // is synchronised before fitComConfToAdapter, which may then correct values the present
    // adapter does not offer.
    paEditor_->refresh();
    osBox_->syncWidgets();
    ctrlCmdBox_->syncWidgets();
    rtConfBox_->syncWidgets();
    comConfBox_->syncWidgets();
    fitComConfToAdapter();
    tuneTimeoutLabel();
    traceControl_->syncWithTracFileNameVal();

    const RTConfig& rt = config();
    showBSW_->setChecked(rt.traceCtrlPref_.showExtendedInfo_);
    saveTrace_->setChecked(rt.traceCtrlPref_.saveAll_);
    // Any stored level other than the detailed one is shown as brief. If the index changes,
    // chDetailedView runs and shows or hides the tabs.
    DetailedView->setCurrentIndex(rt.guilevel == kDetailed ? kDetailed : kBrief);
}

// Adjusts a configuration, possibly made for another adapter, to what this one offers, then
// refreshes the widgets that depend on it.
void RTWindow::fitComConfToAdapter()
{
    ComConfController& conf = comConfBox_->controller();
    const int mask = conf.availableFreq();
    const int freq = conf.freq();
    // Frequencies 1..3 test their own bit; 0 and values out of range test bit 0, which keeps the
    // shift in range. With frequency 2 the bit is 4; a mask of 3 lacks it, so the frequency
    // becomes 0.
    const int bit = freq >= 1 && freq <= 3 ? 1 << freq : 1;
    if (!(mask & bit)) {
        const int lowest = lowest_offered_freq(mask);
        // When the mask offers nothing, the frequency stays as it was.
        if (lowest >= 0)
            conf.set_freq(Conf::Freq(lowest));
    }
    // Moves away from a memory of size zero. The else allows one move at most, so two empty
    // memories do not switch the choice there and back.
    if (conf.ramLocation() == Conf::RamOnCrystal && conf.ramOnCrystalSize() == 0)
        conf.set_ramLocation(Conf::RamOnBoard);
    else if (conf.ramLocation() == Conf::RamOnBoard && conf.ramOnBoardSize() == 0)
        conf.set_ramLocation(Conf::RamOnCrystal);
    // The cut needs on-crystal memory larger than 4, so size 8 keeps the setting and size 4 clears
    // it. The location is read again here because the step above may have changed it.
    if (conf.ramOnCrystalSize() <= 4 || conf.ramLocation() == Conf::RamOnBoard)
        conf.set_ramCutTo4kw(false);
    // Set directly, without waiting for change signals, so that the labels and fields are right
    // even when the values did not change.
    setPower(conf.externalPower());
    lbPower->setVisible(conf.controlPower());
    lbPowerTitle->setVisible(conf.controlPower());
    tuneSeparateBcBuffers(conf.notUseGroupMsgs());
    lineEdit_SendVSK->setVisible(rtConf_->externalBitWord_());
}

// Separate broadcast buffers depend on group messages. Without them the option is cleared and
// locked; with them it is unlocked and switched on, whatever it was before.
void RTWindow::tuneSeparateBcBuffers(bool notUseGroupMsgs)
{
    if (notUseGroupMsgs) {
        if (rtConf_->separateBcBuffers_())
            rtConfBox_->setSeparateBcBuffers(false);
        rtConfBox_->setSeparateBcBuffersEnabled(false);
    } else {
        rtConfBox_->setSeparateBcBuffersEnabled(true);
        if (!rtConf_->separateBcBuffers_())
            rtConfBox_->setSeparateBcBuffers(true);
    }
}

void RTWindow::tuneTimeoutLabel()
{
    label_Timeout->setText(comConfBox_->timeoutText());
}

void RTWindow::setPower(bool external)
{
    lbPower->setText(external ? tr("ВНЕШН") : tr("ВНУТР"));
}

void RTWindow::moveWCNumPad()
{
    // Runs when the pad asks for a position, so it opens under the button wherever the window is
    // now.
    paEditor_->numPad->move(popup_point_below(bt_WC_busy));
}

void RTWindow::onRtAddrChanged()
{
    // The title is updated first, then listeners of the device record are told, if there is a
    // record.
    if (!control_)
        return;
    updateWindowTitle();
    if (control_->info)
        control_->info->notify_info_changed();
}

// Joins the parts that are present, each followed by a space: a record named "A" of type "B", with
// no user name and address 5, gives "A B ОУ 5", and a configuration name follows if set.
QString RTWindow::makeWindowTitle(mko::core::DeviceControl* control)
{
    if (!control || !control->info)
        return DeviceWindow::makeWindowTitle(control);
    mko::core::iface::DeviceInfo* record = control->info;
    std::string title = record->name() + ' ';
    // The hardware description may be absent, in which case the type is left out.
    if (const mko::core::ICoreDevInfoMKO* hardware = record->mko_dev_info())
        title += hardware->dev_type() + ' ';
    if (!record->user_name().empty())
        title += record->user_name() + ' ';
    QString text = to_qstring(title) + tr("ОУ") + QStringLiteral(" %1").arg(config().AllConf_.rtAddrv());
    if (!config().name.empty())
        text += QLatin1Char(' ') + to_qstring(config().name);
    return text;
}

void RTWindow::updateWindowTitle()
{
    setWindowTitle(makeWindowTitle(control_));
}

// ---- detail level -----------------------------------------------------------------------------

void RTWindow::chDetailedView()
{
    applyDetailLevel(true);
}

// Moves every tab but the first between tabWidget and hiddenTabs_. Repeating a level is harmless:
// there is nothing left to move. With store false the level is shown but not written to the
// configuration.
void RTWindow::applyDetailLevel(bool store)
{
    if (DetailedView->currentIndex() == kDetailed) {
        while (!hiddenTabs_.isEmpty()) {
            // The stack returns the pages in their original order: with tabs 0..3 they were pushed
            // as 3, 2, 1 and come back as 1, 2, 3.
            const QPair<QString, QWidget*> page = hiddenTabs_.pop();
            tabWidget->addTab(page.second, page.first);
        }
        showBSW_->show();
    } else {
        showBSW_->hide();
        // Goes backwards because removing a tab shifts the ones after it. Qt does not delete a
        // removed page, so the stored pointer stays usable.
        for (int i = tabWidget->count() - 1; i >= 1; --i) {
            hiddenTabs_.push(qMakePair(tabWidget->tabText(i), tabWidget->widget(i)));
            tabWidget->removeTab(i);
        }
    }
    if (store && control_ && control_->config())
        config().guilevel = DetailedView->currentIndex();
}

// ---- run state and trace ----------------------------------------------------------------------

void RTWindow::run()
{
    // Exceptions end here because they must not travel through Qt's event loop. TraceNotPrepared
    // is caught ahead of the general case so the user does not get a second message.
    try {
        rtControl()->run();
    } catch (const TraceNotPrepared&) {
        // The trace control has told the user why.
    } catch (const std::exception& e) {
        mko::core::Output::error(to_qstring(e.what()));
    }
}

void RTWindow::stop()
{
    rtControl()->stop();
}

bool RTWindow::doSwitchOff()
{
    rtControl()->switch_off_adapter();
    return true;
}

// Takes the opposite sense of most helpers: paneEnabled, the editor and updateTraceCommands expect
// true while running, hence the negations.
void RTWindow::set_not_running(bool notRunning)
{
    saveTraceGrp_->setEnabled(notRunning);
    startButton->setEnabled(notRunning);
    switchOff_Button->setEnabled(notRunning);
    stopButton->setEnabled(!notRunning);
    const bool editable = paneEnabled(!notRunning);
    comConfBox_->setEnabled(editable);
    rtConfBox_->setEnabled(editable);
    PA->setEnabled(editable);
    ControlCommands->setEnabled(editable);
    OS->setEnabled(editable);
    RTControlContainer1->setEnabled(editable);
    paEditor_->setRunning(!notRunning);
    updateTraceCommands(!notRunning);
}

void RTWindow::currentTabChanged(int)
{
    updateTraceCommands(isRunning());
}

// Both actions are off while running. When stopped, import is on; export is on too, except on the
// Start tab without a trace, where there is nothing to write.
void RTWindow::updateTraceCommands(bool running)
{
    bool importOn = false;
    bool exportOn = false;
    if (!running) {
        importOn = true;
        exportOn = tabWidget->currentWidget() != Start || traceControl_->trace() != nullptr;
    }
    // Both the commands and the buttons are updated, since the buttons only forward to the
    // commands.
    if (control_->info)
        control_->info->set_import_export_enabled(importOn, exportOn);
    importTrace_->setEnabled(importOn);
    exportTrace_->setEnabled(exportOn);
}

void RTWindow::showBSWChanged(int state)
{
    // A check box can also report a partially checked state, which changes neither the view nor
    // the configuration.
    if (state == Qt::Unchecked)
        qDebug("%s: show BSW off", "RTWindow::showBSWChanged");
    else if (state == Qt::Checked)
        qDebug("%s: show BSW on", "RTWindow::showBSWChanged");
    else
        return;
    traceView_->setShowExtendedInfo(state == Qt::Checked);
    config().traceCtrlPref_.showExtendedInfo_ = state == Qt::Checked;
}

void RTWindow::saveAllTraceChanged(int state)
{
    if (state == Qt::Unchecked || state == Qt::Checked)
        config().traceCtrlPref_.saveAll_ = state == Qt::Checked;
}

void RTWindow::markModified()
{
    if (control_->config())
        control_->config()->set_modified();
}

void RTWindow::setTrace(trace::Trace* trace)
{
    // updateTraceCommands asks traceControl_->trace(), not the pointer given here, so the trace
    // control must already hold the new trace when it calls this.
    traceView_->setTrace(trace);
    updateTraceCommands(isRunning());
}

void RTWindow::updateTraceStat(int messageCount, int elapsedMs)
{
    // Without a trace the count is shown as five zeros. The cast prints a count that has passed
    // the int range as a positive number.
    label_TraceSize->setText(traceControl_->trace() ? QStringLiteral("%1").arg(unsigned(messageCount))
                                                    : QStringLiteral("00000"));
    label_RunTime->setText(QString::number(elapsedMs) + tr(" мс"));
    // The same call also refreshes the device from the adapter during a run, provided the device
    // exists.
    if (isRunning())
        if (RTDevice* device = rtControl()->rt_device())
            device->refreshFromAdapter();
}

void RTWindow::setTraceFileName(const QString& name)
{
    qDebug("%s: traceFileName_ %s", "RTWindow::setTraceFileName", name.toLocal8Bit().constData());
    config().traceFileName_ = to_std_string_checked(name);
}

QString RTWindow::traceFileName()
{
    return to_qstring(config().traceFileName_);
}

void RTWindow::saveAsText(const QString& fileName)
{
    traceControl_->saveAsText(fileName, true);
}

// ---- import and export ------------------------------------------------------------------------

void RTWindow::import()
{
    // The run state is tested here as well, so the rule does not depend on the buttons having been
    // disabled in time.
    if (isRunning())
        return;
    // The open tab decides what is meant: the trace on Start, the configuration on any other tab.
    // Export follows the same rule.
    if (tabWidget->currentWidget() == Start)
        traceControl_->import();
    else
        importConfig();
}

void RTWindow::Export()
{
    if (isRunning())
        return;
    if (tabWidget->currentWidget() == Start)
        traceControl_->Export();
    else
        exportConfig();
}

void RTWindow::importConfig()
{
    const QString name = fileDialogGetOpenFileName(this, tr("Загрузить конфигурацию ОУ"),
                                                   dirSettings_.dir_for_import_config(), config_filter());
    // An empty name means the dialog was cancelled.
    if (name.isEmpty())
        return;
    // Remembered before reading, so the next dialog opens in this folder even if the file turns
    // out to be bad.
    dirSettings_.set_dir_for_import_config(QFileInfo(name).absolutePath());
    try {
        MKO_CHECK(control_->device != NULL);
        // A file that cannot be taken whole changes nothing.
        import_rt_config(config(), name, *control_->device);
    } catch (const std::exception& e) {
        mko::core::Output::error(tr("Ошибка ввода - вывода: %1").arg(to_qstring(e.what())));
        return;
    }
    // Reached only after a successful import; the widgets still show the old values until this
    // call.
    syncWidgets();
    updateWindowTitle();
    if (control_->info)
        control_->info->notify_info_changed();
}

void RTWindow::exportConfig()
{
    export_device_config(this, control_->config(), dirSettings_, tr("Сохранить конфигурацию ОУ"), config_filter(),
                         QStringLiteral("rtcfg"), QStringLiteral("rtxml"));
}
