// The settings panes of the BC window: filling the widgets from the attached
// configuration, writing the user's changes through the controllers, what the adapter
// allows, and the frame time estimate.

#include "modules/bc/bcdlg.h"

#include "framework/core/base/text.h"
#include "framework/core/core_device.h"
#include "framework/core/device_control.h"
#include "framework/core/device_info.h"
#include "framework/core/format.h"
#include "modules/bc/adapter_fit.h"
#include "modules/bc/bcmsge.h"
#include "modules/bc/frame_time_estimate.h"
#include "modules/bc/trview.h"

#include <QPalette>

namespace bc {

namespace {

constexpr int kTimeQuantStep = 128; // Conf::TimeQuant of combo item i: 128 x i
constexpr int kTimeoutStep = 512;   // Conf::Timeout of combo item i: 512 x i
constexpr int kCutRamK = 4;         // cutting to 4K words needs more on-chip RAM than 4K
constexpr int kWordsPerK = 1024;

// The frame sizes of the size combo, by item.
constexpr BcSettings::FrameSize kFrameSizes[] = {BcSettings::FrameSize_512_msg, BcSettings::FrameSize_256_msg,
                                                 BcSettings::FrameSize_128_msg, BcSettings::FrameSize_64_msg};

// Item index of a stored size, found by linear search, so FrameSize_128_msg gives 2. The result -1
// marks a size the combo does not offer; sync_config_up then replaces the stored size.
int frame_size_index(BcSettings::FrameSize size)
{
    for (int i = 0; i < 4; ++i)
        if (kFrameSizes[i] == size)
            return i;
    return -1;
}

// The clock buttons by Conf::Freq value.
QRadioButton* clock_button(Ui::BcDlgForm& ui, int freq)
{
    // A null result tells sync_config_up that the stored clock is none of the four. The loop in
    // syncWithAdapter uses the result unchecked, so every value from Freq16MHz to Freq48MHz needs
    // its case here.
    switch (freq) {
    case Conf::Freq16MHz: return ui.clk16M;
    case Conf::Freq12MHz: return ui.clk12M;
    case Conf::Freq24MHz: return ui.clk24M;
    case Conf::Freq48MHz: return ui.clk48M;
    default: return nullptr;
    }
}

// The options that only the full-options adapter type knows, with their continuation labels.
QList<QWidget*> type_specific_widgets(Ui::BcDlgForm& ui)
{
    // Each option box listed here has its setting cleared in syncWithAdapter when the adapter
    // lacks the full options. Keep the two lists in step: a box hidden without clearing its
    // setting would leave the option on with nothing to click.
    return {ui.cfg4vmend, ui.cfg4vmend_cont, ui.cfg4vbnd, ui.cfg4vbnd_cont, ui.cfg4_1r_asb,
            ui.cfg4_2r_asb, ui.cfg4riss,      ui.cfg1som,  ui.cfg1sof,       ui.cfg1soe};
}

void show_duration(QLabel* label, unsigned duration, bool red)
{
    // Black is set explicitly, because the same label may still be red from an earlier estimate.
    label->setText(QString::number(duration));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, red ? Qt::red : Qt::black);
    label->setPalette(palette);
}

} // namespace

void Dlg::sync_config_up()
{
    // Without a configuration the widgets keep what they show, and updating_ is not touched.
    if (!config_)
        return;
    updating_ = true;
    // The adapter comes first because it may change the clock, the RAM location and the options in
    // the controllers. The lines below read those controllers, so the widgets show the adjusted
    // values.
    syncWithAdapter();

    // The pass count holds both the mode and the number: 0 is unlimited, 1 a single frame, and 5,
    // say, checks the limited button and shows 5. In the first two cases the count field gets 10,
    // so that a later switch to limited starts from a usable number.
    const uint passes = behaviourCtl_.repeatePassCount();
    ui_.framecount->setText(QStringLiteral("10"));
    if (passes == 0) {
        ui_.unlimitedRepeat->setChecked(true);
    } else if (passes == 1) {
        ui_.singleFrame->setChecked(true);
    } else {
        ui_.limitedRepeat->setChecked(true);
        ui_.framecount->setText(QString::number(passes));
    }
    // A period of 0 is replaced in the controller as well, not just on the screen. Filling the
    // widgets can therefore change the configuration, as it also does for an unknown clock or
    // frame size.
    if (behaviourCtl_.period() == 0)
        behaviourCtl_.set_period(1);
    ui_.frametime->setText(QString::number(behaviourCtl_.period()));
    ui_.cbStoreWholeTrace->setChecked(operationalCtl_.storeWholeTrace());
    ui_.cbExtendedTrace->setChecked(operationalCtl_.extendedTraceInfo());

    // The clock is read again here, after syncWithAdapter may have changed it. With no adapter
    // attached, this check alone catches a stored value that has no button.
    if (QRadioButton* clock = clock_button(ui_, comConfCtl_.freq())) {
        clock->setChecked(true);
    } else {
        comConfCtl_.set_freq(Conf::Freq16MHz);
        ui_.clk16M->setChecked(true);
    }
    if (comConfCtl_.ramLocation() == Conf::RamOnBoard)
        ui_.useBrdRam->setChecked(true);
    else if (comConfCtl_.ramLocation() == Conf::RamOnCrystal)
        ui_.useChipRam->setChecked(true);
    ui_.ram4K->setChecked(comConfCtl_.ramCutTo4kw());
    ui_.cfg5gce->setChecked(comConfCtl_.check2usecInterval());
    // Reverses timeQuant_changed: a stored 384 gives item 3. The division drops any remainder, so
    // a value between two steps shows the lower item. The timeout below works the same way with
    // its own step.
    ui_.cfg2ttRsl->setCurrentIndex(int(comConfCtl_.timeQuant()) / kTimeQuantStep);
    ui_.cfg5rts->setCurrentIndex(int(comConfCtl_.timeout()) / kTimeoutStep);
    ui_.noBcast->setChecked(comConfCtl_.notUseGroupMsgs());
    ui_.extPower->setChecked(comConfCtl_.externalPower());
    ui_.devWinBottomPanel->setPower(comConfCtl_.externalPower());

    int size = frame_size_index(settingsCtl_.maxFrameSize());
    // The fallback is stored too, so the combo and the controller agree on the size from here on.
    if (size < 0) {
        settingsCtl_.set_maxFrameSize(BcSettings::FrameSize_64_msg);
        size = frame_size_index(BcSettings::FrameSize_64_msg);
    }
    ui_.cfg3csz->setCurrentIndex(size);
    ui_.cfg1soe->setChecked(settingsCtl_.messageStopOnError());
    ui_.cfg1fsoe->setChecked(settingsCtl_.frameStopOnError());
    ui_.cfg1som->setChecked(settingsCtl_.messageStopOnStatus());
    ui_.cfg1sof->setChecked(settingsCtl_.frameStopOnStatus());
    ui_.cfg1re->setChecked(settingsCtl_.retryEnable());
    ui_.cfg1dsr->setChecked(settingsCtl_.doubleRetry());
    ui_.cfg4_1r_asb->setChecked(settingsCtl_.retry1AltBus());
    ui_.cfg4_2r_asb->setChecked(settingsCtl_.retry2AltBus());
    ui_.cfg4riss->setChecked(settingsCtl_.retryOnStatus());
    ui_.cfg4vmend->setChecked(settingsCtl_.validNoDataOnError());
    ui_.cfg4vbnd->setChecked(settingsCtl_.validNoDataOnBusy());
    ui_.newMcodeSa->setCurrentIndex(settingsCtl_.newModeCodeSa() != 0 ? 1 : 0);
    ui_.includeFrame->setChecked(operationalCtl_.exportConfigIncludeFrame());
    ui_.chEstRetry->setChecked(operationalCtl_.estimateWithRetry());
    // A level above 0 means the detailed view; zero and negative levels mean the brief one.
    const auto level = DevWinBottomPanel::Mode(operationalCtl_.guilevel() > 0 ? DevWinBottomPanel::stDETAILED
                                                                               : DevWinBottomPanel::stBRIEF);
    change_gui_level(level);
    ui_.devWinBottomPanel->setMode(level);

    task_vwr_->notify(kListReplaced);
    traceControl_.syncWithTracFileNameVal();
    updateImportExport();
    // These calls read widgets and controller values set above: the timeout label takes the
    // combo's current text, and the estimate takes the period text and the repeat buttons. Moved
    // further up, they would work from the previous configuration.
    showTimeout();
    estimate_frame_time();
    onFramePlayChaged();
    ramSelectChanged();
    // The message editor needs this default before it loads its next message, since setEditee
    // starts from it for kinds other than mode commands.
    msged_->setDefaultModeSa(int(settingsCtl_.newModeCodeSa()));
    updating_ = false;
}

void Dlg::syncWithAdapter()
{
    // Without a device the controllers and widgets stay as they are, and only the width is fitted.
    mko::core::CoreDevice* adapter = control_ ? control_->device : nullptr;
    if (adapter) {
        // The bus type from the device information takes precedence; the device's own answer
        // serves when there is no information object.
        const int32_t bus_type = control_->info ? control_->info->busType() : adapter->bus_type();
        const AdapterFit fit = fit_to_adapter(capabilities_of(*adapter, bus_type), comConfCtl_.freq());

        // Walks the enum by number, so the four clock values have to stay consecutive and within
        // the size of clockAvailable.
        for (int freq = Conf::Freq16MHz; freq <= Conf::Freq48MHz; ++freq)
            clock_button(ui_, freq)->setEnabled(fit.clockAvailable[freq]);
        if (QRadioButton* clock = clock_button(ui_, fit.freq))
            clock->setChecked(true); // the buttons are exclusive: the others go off
        // setChecked does not emit clicked, so freq_changed does not run for the button set above
        // and the clock must be stored here.
        comConfCtl_.set_freq(fit.freq);

        const uint32_t on_chip = adapter->ram_on_crystal_size(), on_board = adapter->ram_on_board_size();
        showRamSize(ui_.chipRam, int(on_chip));
        showRamSize(ui_.brdRam, int(on_board));
        ui_.useChipRam->setEnabled(fit.chipRamUsable);
        ui_.useBrdRam->setEnabled(fit.boardRamUsable);
        // The controller holds whole K words, with the remainder dropped: 4096 words become 4,
        // which ramSelectChanged does not count as more than 4K.
        comConfCtl_.set_ramOnCrystalSize(int(on_chip / kWordsPerK)); // K words
        comConfCtl_.set_ramOnBoardSize(int(on_board / kWordsPerK));
        // As with the clock, checking the button does not reach ramLocation_changed, so the new
        // location is written to the controller separately.
        if (fit.moveToBoardRam) {
            ui_.useBrdRam->setChecked(true);
            comConfCtl_.set_ramLocation(Conf::RamOnBoard);
        }

        for (QWidget* widget : type_specific_widgets(ui_))
            widget->setVisible(fit.fullOptions);
        // The boxes of these options are hidden now, so the user could not switch off a setting
        // that came with the configuration. Frame stop on error and the two general retry settings
        // are left alone, as their boxes stay visible.
        if (!fit.fullOptions) {
            settingsCtl_.set_validNoDataOnError(false);
            settingsCtl_.set_validNoDataOnBusy(false);
            settingsCtl_.set_retry1AltBus(false);
            settingsCtl_.set_retry2AltBus(false);
            settingsCtl_.set_retryOnStatus(false);
            settingsCtl_.set_messageStopOnStatus(false);
            settingsCtl_.set_frameStopOnStatus(false);
            settingsCtl_.set_messageStopOnError(false);
        }

        comConfCtl_.set_controlPower(fit.powerControl);
        ui_.devWinBottomPanel->setPowerVisible(fit.powerControl);
        ui_.extPower->setVisible(fit.powerControl);
    }
    // Comes after the widgets are shown or hidden, so the width is fitted to the final set.
    fitWidth();
}

void Dlg::showRamSize(QLabel* label, int size)
{
    label->setText(QLatin1Char('(') + to_qstring(size_to_string(size)) + QLatin1Char(')'));
}

// Meant to run once per window: a second call would connect each signal again, and every click
// would then be handled twice.
void Dlg::connectSettings()
{
    // Flags: the box's click goes straight to the field's setter.
    const auto flag = [](QAbstractButton* box, auto* controller, auto setter) {
        // clicked carries the new checked state, which becomes the setter's argument. It is not
        // emitted by setChecked, so sync_config_up can fill the boxes without calling the setters.
        connect(box, &QAbstractButton::clicked, controller, setter);
    };
    flag(ui_.cbStoreWholeTrace, &operationalCtl_, &BcOperationalSettingsController::set_storeWholeTrace);
    flag(ui_.cbExtendedTrace, &operationalCtl_, &BcOperationalSettingsController::set_extendedTraceInfo);
    flag(ui_.includeFrame, &operationalCtl_, &BcOperationalSettingsController::set_exportConfigIncludeFrame);
    flag(ui_.chEstRetry, &operationalCtl_, &BcOperationalSettingsController::set_estimateWithRetry);
    flag(ui_.ram4K, &comConfCtl_, &ComConfController::set_ramCutTo4kw);
    flag(ui_.cfg5gce, &comConfCtl_, &ComConfController::set_check2usecInterval);
    flag(ui_.extPower, &comConfCtl_, &ComConfController::set_externalPower);
    flag(ui_.noBcast, &comConfCtl_, &ComConfController::set_notUseGroupMsgs);
    flag(ui_.cfg1soe, &settingsCtl_, &BcSettingsController::set_messageStopOnError);
    flag(ui_.cfg1fsoe, &settingsCtl_, &BcSettingsController::set_frameStopOnError);
    flag(ui_.cfg1som, &settingsCtl_, &BcSettingsController::set_messageStopOnStatus);
    flag(ui_.cfg1sof, &settingsCtl_, &BcSettingsController::set_frameStopOnStatus);
    flag(ui_.cfg1re, &settingsCtl_, &BcSettingsController::set_retryEnable);
    flag(ui_.cfg1dsr, &settingsCtl_, &BcSettingsController::set_doubleRetry);
    flag(ui_.cfg4_1r_asb, &settingsCtl_, &BcSettingsController::set_retry1AltBus);
    flag(ui_.cfg4_2r_asb, &settingsCtl_, &BcSettingsController::set_retry2AltBus);
    flag(ui_.cfg4riss, &settingsCtl_, &BcSettingsController::set_retryOnStatus);
    flag(ui_.cfg4vmend, &settingsCtl_, &BcSettingsController::set_validNoDataOnError);
    flag(ui_.cfg4vbnd, &settingsCtl_, &BcSettingsController::set_validNoDataOnBusy);
    // The panel listens to the controller and not to the box, so it follows a change of the power
    // setting from any source that makes the controller emit.
    connect(&comConfCtl_, &ComConfController::externalPower_changed, ui_.devWinBottomPanel,
            &DevWinBottomPanel::setPower);

    // Values the window converts: clicks, chosen items and finished entries only, so that
    // filling the widgets from the configuration never writes it back.
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(ui_.singleFrame), static_cast<QAbstractButton*>(ui_.limitedRepeat),
                                    static_cast<QAbstractButton*>(ui_.unlimitedRepeat)})
        connect(button, &QAbstractButton::clicked, this, &Dlg::repeatePassCount_changed);
    // editingFinished comes with Enter or the loss of focus, and setText does not emit it. A
    // half-typed number is therefore not stored.
    connect(ui_.framecount, &QLineEdit::editingFinished, this, &Dlg::repeatePassCount_changed);
    connect(ui_.frametime, &QLineEdit::editingFinished, this, &Dlg::frametime_changed);
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(ui_.clk12M), static_cast<QAbstractButton*>(ui_.clk16M),
                                    static_cast<QAbstractButton*>(ui_.clk24M), static_cast<QAbstractButton*>(ui_.clk48M)})
        connect(button, &QAbstractButton::clicked, this, &Dlg::freq_changed);
    connect(ui_.useChipRam, &QAbstractButton::clicked, this, &Dlg::ramLocation_changed);
    connect(ui_.useBrdRam, &QAbstractButton::clicked, this, &Dlg::ramLocation_changed);
    // activated reports a choice by the user. currentIndexChanged would also fire from the
    // setCurrentIndex calls in sync_config_up.
    connect(ui_.cfg2ttRsl, QOverload<int>::of(&QComboBox::activated), this, &Dlg::timeQuant_changed);
    connect(ui_.cfg5rts, QOverload<int>::of(&QComboBox::activated), this, &Dlg::timeout_changed);
    connect(ui_.cfg3csz, QOverload<int>::of(&QComboBox::activated), this, &Dlg::maxFrameSize_changed);
    connect(ui_.newMcodeSa, QOverload<int>::of(&QComboBox::activated), this, &Dlg::newModeCodeSa_changed);
    connect(ui_.devWinBottomPanel, &DevWinBottomPanel::modeChanged, this, &Dlg::guilevel_changed);
}

void Dlg::repeatePassCount_changed()
{
    // Mirror of the split in sync_config_up: the initial 0 stays for unlimited, a single frame
    // gives 1, and limited takes the typed count.
    uint passes = 0;
    if (ui_.singleFrame->isChecked())
        passes = 1;
    else if (ui_.limitedRepeat->isChecked())
        passes = ui_.framecount->text().toUInt(); // 0 when not a number
    behaviourCtl_.set_repeatePassCount(passes);
}

void Dlg::frametime_changed()
{
    // Text that is not a number is stored as 0, which sync_config_up turns into 1 at its next
    // fill.
    behaviourCtl_.set_period(ui_.frametime->text().toUInt());
}

void Dlg::freq_changed()
{
    // 16 MHz is the result when none of the other three buttons is checked, the same default as
    // for an unknown stored clock.
    Conf::Freq freq = Conf::Freq16MHz;
    if (ui_.clk12M->isChecked())
        freq = Conf::Freq12MHz;
    else if (ui_.clk24M->isChecked())
        freq = Conf::Freq24MHz;
    else if (ui_.clk48M->isChecked())
        freq = Conf::Freq48MHz;
    comConfCtl_.set_freq(freq);
}

void Dlg::ramLocation_changed()
{
    comConfCtl_.set_ramLocation(ui_.useBrdRam->isChecked() ? Conf::RamOnBoard : Conf::RamOnCrystal);
}

void Dlg::timeQuant_changed()
{
    // Item 3 stores 384. The conversion relies on the combo items being in ascending steps from 0.
    comConfCtl_.set_timeQuant(Conf::TimeQuant(ui_.cfg2ttRsl->currentIndex() * kTimeQuantStep));
}

void Dlg::timeout_changed()
{
    comConfCtl_.set_timeout(Conf::Timeout(ui_.cfg5rts->currentIndex() * kTimeoutStep));
}

void Dlg::maxFrameSize_changed()
{
    const int index = ui_.cfg3csz->currentIndex();
    // The last item, 64 messages, shares the fallback: index 3 and the -1 of an empty selection
    // both end there, which is why the test stops at 3 and not at 4.
    settingsCtl_.set_maxFrameSize(index >= 0 && index < 3 ? kFrameSizes[index] : BcSettings::FrameSize_64_msg);
}

void Dlg::newModeCodeSa_changed()
{
    settingsCtl_.set_newModeCodeSa(ui_.newMcodeSa->currentIndex() != 0 ? BcSettings::SA_31 : BcSettings::SA_00);
}

void Dlg::guilevel_changed()
{
    operationalCtl_.set_guilevel(int(ui_.devWinBottomPanel->mode()));
}

void Dlg::notify_config_changes()
{
    if (config_)
        config_->set_modified();
}

void Dlg::onFramePlayChaged()
{
    // The count matters only for a limited repeat, and the period for both repeating modes, since
    // a single frame has no next one to wait for.
    ui_.framecount->setEnabled(ui_.limitedRepeat->isChecked());
    ui_.frametime->setEnabled(!ui_.singleFrame->isChecked());
}

void Dlg::ramSelectChanged()
{
    // Cutting needs a chip with something to cut: with 4 K words the box is disabled, with 64 it
    // is enabled. The size is the one syncWithAdapter stored, so this must run after it.
    const bool can_cut = ui_.useChipRam->isChecked() && comConfCtl_.ramOnCrystalSize() > kCutRamK;
    ui_.ram4K->setEnabled(can_cut);
    if (!can_cut)
        ui_.ram4K->setChecked(false); // the widget only: the controller follows clicks
}

void Dlg::noBcastChanged()
{
    task_vwr_->update(); // the message texts show group messages by this setting
}

void Dlg::showTimeout()
{
    ui_.lbResponseTimeout->setText(ui_.cfg5rts->currentText());
}

unsigned Dlg::estimateFrameTime(bool withTimeouts, unsigned retries)
{
    // The conditions come from the controllers, so a widget change has to be stored before the
    // estimate sees it.
    EstimateConditions conditions;
    conditions.timeout = comConfCtl_.timeout();
    conditions.notUseGroupMsgs = comConfCtl_.notUseGroupMsgs();
    conditions.withTimeouts = withTimeouts;
    conditions.retries = retries;
    // The bc:: is needed: inside the class the plain name finds the member estimate_frame_time(),
    // which takes no arguments and hides the free function.
    return bc::estimate_frame_time(messages(), conditions);
}

void Dlg::estimate_frame_time()
{
    // Shows two limits: the shortest time with neither timeouts nor retries, and the longest with
    // both. Each is compared with the period on its own, so the shortest can be black while the
    // longest is red.
    const bool repeats = !ui_.singleFrame->isChecked();
    const QString period = ui_.frametime->text();
    const unsigned shortest = estimateFrameTime(false, 0);
    show_duration(ui_.lbMinDurat, shortest, frame_exceeds_period(repeats, period, shortest));
    // The box alone does not add retries; the retry settings of the configuration go into the
    // number too.
    const unsigned retries =
        estimate_retries(ui_.chEstRetry->isChecked(), settingsCtl_.retryEnable(), settingsCtl_.doubleRetry());
    const unsigned longest = estimateFrameTime(true, retries);
    show_duration(ui_.lbMaxDurat, longest, frame_exceeds_period(repeats, period, longest));
}

} // namespace bc
