// The BC window: construction, binding to the device's commands and to a configuration,
// frame editing, stop mode, import/export by tab, user level, tabs and view widths.

#include "modules/bc/bcdlg.h"

#include "framework/core/MKOApplication.h"
#include "framework/core/Output.h"
#include "framework/core/base/text.h"
#include "framework/core/core_device.h"
#include "framework/core/device_commands.h"
#include "framework/core/device_control.h"
#include "framework/core/device_info.h"
#include "framework/gui/gui_resources.h"
#include "modules/bc/bc_ace.h"
#include "modules/bc/bc_poll.h"
#include "modules/bc/bcmsge.h"
#include "modules/bc/int_validator.h"
#include "modules/bc/navigator.h"
#include "modules/bc/trview.h"
#include "shared/gui/gui_utils.h"
#include "shared/gui/popup_menu.h"
#include "shared/trace/gui/trace_view.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QSpacerItem>

#include <algorithm>
#include <iterator>

// The window's own icons (the stop modes) live in this static library: register them once.
static void init_bc_icons()
{
    // The macro declares a function by its global name, so this helper has to stand outside
    // namespace bc; called from inside the namespace, it would look for a symbol that does not
    // exist.
    Q_INIT_RESOURCE(bc_icons);
}

namespace bc {

namespace {

// Bit of the message's control word that selects channel A; with the bit clear the form shows
// channel B. It is also the whole control word a message starts with when there is nothing to copy
// it from.
constexpr quint16 kChannelA = 0x0080;

// The three texts take different roads: the menu entry is converted to Windows-1251 for the popup
// menu, the button text is only marked here and translated when setStopMode shows it, and the icon
// is a resource path.
struct StopModeLook {
    const char* menuEntry; // UTF-8
    const char* buttonText;
    const char* icon;
};

// By stop mode (Dlg::StopMode).
const StopModeLook kStopModes[3] = {
    {"Кадр", QT_TRANSLATE_NOOP("bc::Dlg", "Стоп (кадр)"), ":/icon/verb/stopfar"},
    {"Сообщение", QT_TRANSLATE_NOOP("bc::Dlg", "Стоп (сообщ)"), ":/icon/verb/stopnear"},
    {"Сброс", QT_TRANSLATE_NOOP("bc::Dlg", "Стоп (сброс)"), ":/icon/verb/stop"},
};

// Place of a width in the table of line widths, or -1 for a width that is not in it. The callers
// count on the -1: a step up from it lands on place 0, and a step down from it does nothing.
int width_place(int width)
{
    const int* end = std::end(Dlg::kLineWidths);
    const int* found = std::find(std::begin(Dlg::kLineWidths), end, width);
    return found == end ? -1 : int(found - std::begin(Dlg::kLineWidths));
}

// The cast is unchecked. It holds because the constructor gives task_vwr_ a NavTaskList as its
// navigator; a view built on another kind of navigator must not be passed through here.
NavTaskList* task_list(Navigator* navigator)
{
    return static_cast<NavTaskList*>(navigator);
}

} // namespace

// The order of the steps matters: the form has to exist before the editors and views are hung into
// it, and the stop mode and the current message are shown before connectForm connects its slots,
// so filling the form runs none of them. While no configuration is bound, the list being edited is
// the window's own. The clipboard starts without words, which keeps Paste disabled until a message
// is copied.
Dlg::Dlg(mko::core::DeviceControl* control)
    : DeviceWindow(control),
      traceControl_(TraceView::BCMode, this),
      clipboard_(nullptr, kChannelA, 0),
      dirSettings_(QStringLiteral("module/bc/"), *mko::core::application().settings())
{
    init_gui_resources(); // run, stop and the frame editing buttons
    init_bc_icons();
    counterTimer_.setParent(this);
    ui_.setupUi(this);
    QFont font(QStringLiteral("Courier New"), 8);

    msged_ = new BcMsgEditor(ui_.msged_box, 0);
    msged_->move(5, 17);
    msged_->setFocusPolicy(Qt::WheelFocus);
    setTabOrder(ui_.msg_down, msged_);

    syncWithAdapter();

    auto formatter = std::make_unique<draw::AceDisplayFormatter>();
    task_vwr_ = new TraceVwr(ui_.tab_editor, {}, std::make_unique<NavTaskList>(&messages(), std::move(formatter)));
    task_vwr_->setObjectName(QStringLiteral("task_vwr"));
    font.setWeight(QFont::Bold);
    task_vwr_->setFont(font);
    task_vwr_->setFocusPolicy(Qt::WheelFocus);
    setTabOrder(ui_.tabWidget, task_vwr_);
    task_vwr_->setFocus();
    task_vwr_->setLineLen(lineLength_);

    tr_vwr_ = new TraceView(ui_.tab_trace);
    tr_vwr_->setObjectName(QStringLiteral("tr_vwr"));
    font.setWeight(QFont::Normal);
    tr_vwr_->setFont(font);
    tr_vwr_->setFocusPolicy(Qt::WheelFocus);
    tr_vwr_->setMode(TraceView::BCMode);
    // Set before lineLenChanged is connected on the next line, so this first width does not come
    // back through traceViewWidthChanged and overwrite lineLength_.
    tr_vwr_->setLineLen(kLineWidths[0]);
    connect(tr_vwr_, &TraceView::lineLenChanged, this, &Dlg::traceViewWidthChanged);
    setTabOrder(ui_.btnTempFiles, tr_vwr_);
    connect(ui_.btnTempFiles, &QPushButton::clicked, &traceControl_, &TraceControl::chooseDirForTempFiles);

    // The trace files this window's runs write are the device's own, noted under its identity.
    if (control && control->device)
        traceControl_.setOwner(to_qstring(control->device->id_string()),
                               [this] { return config_ ? config_->id.key() : std::string(); });
    traceControl_.attachTo(ui_.tab_trace);

    placeBeside(ui_.tab_editor, task_vwr_, ui_.frameEditor);
    placeBeside(ui_.tab_trace, tr_vwr_, ui_.traceEditor);
    // The window takes exactly the size its layout asks for and cannot be resized by hand. This is
    // why fitWidth only has to fix the width of the tab widget: the window follows.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    // The gap may be 0, while the frame count and the frame time start at 1. The upper limit is
    // the largest value of a quint16, the type in which the message stores its gap.
    ui_.gaptime->setValidator(new IntValidator(0, 65535, this));
    auto* countValidator = new IntValidator(1, 65535, this);
    ui_.framecount->setValidator(countValidator);
    ui_.frametime->setValidator(countValidator);

    ui_.frameIncrement->setArrowType(Qt::RightArrow);
    ui_.frameDecrement->setArrowType(Qt::LeftArrow);
    ui_.new_msg->setIcon(QIcon(QStringLiteral(":/icon/item/edit/new")));
    ui_.copy_msg->setIcon(QIcon(QStringLiteral(":/icon/item/manip/copy")));
    ui_.paste_msg->setIcon(QIcon(QStringLiteral(":/icon/item/manip/paste")));
    ui_.del_msg->setIcon(QIcon(QStringLiteral(":/icon/item/manip/delete")));
    ui_.msg_up->setIcon(QIcon(QStringLiteral(":/icon/item/row/up")));
    ui_.msg_down->setIcon(QIcon(QStringLiteral(":/icon/item/row/down")));
    ui_.start->setIcon(QIcon(QStringLiteral(":/icon/verb/run")));

    setStopMode(StopAfterFrame);
    changeEditee();

    connectForm();
    connectSettings();
    showTimeout();
    fitWidth();
    change_gui_level(ui_.devWinBottomPanel->mode());

    // A QObject pointer knows no changed(), so these connections go by signal name and are
    // resolved at run time: a renamed signal would still compile and only leave a warning in the
    // log. Each part's change is passed on as a change of configCtl_, which leads to
    // notify_config_changes, so one connection below serves them all.
    for (QObject* part : std::initializer_list<QObject*>{&settingsCtl_, &behaviourCtl_, &operationalCtl_})
        connect(part, SIGNAL(changed()), &configCtl_, SIGNAL(changed()));
    connect(&comConfCtl_, &ComConfController::changed, &configCtl_, &BcConfigController::changed);
    connect(&configCtl_, &BcConfigController::changed, this, &Dlg::notify_config_changes);
    connect(&configCtl_, &BcConfigController::need_resync, this, &Dlg::sync_config_up);
}

// Two kinds of signal are used on purpose here. clicked and textEdited come from the user alone,
// so filling the form from code does not set off an estimate through them; toggled and
// stateChanged also come when code sets a button, and the slots behind them must bear that. The
// start button is absent because bind_commands binds it to the device's run command.
void Dlg::connectForm()
{
    connect(task_vwr_, &TraceVwr::selectionChanged, this, &Dlg::changeEditee);
    connect(ui_.bccw_cw_re, &QCheckBox::stateChanged, this, &Dlg::bccw_cw_re_change);
    connect(ui_.bccw_mem, &QCheckBox::stateChanged, this, &Dlg::bccw_mem_change);
    connect(ui_.bccw_srbm, &QCheckBox::stateChanged, this, &Dlg::bccw_srbm_change);
    connect(ui_.bccw_rbm, &QCheckBox::stateChanged, this, &Dlg::bccw_rbm_change);
    connect(ui_.bccw_mbb, &QCheckBox::stateChanged, this, &Dlg::bccw_mbb_change);
    connect(ui_.bccw_sbbm, &QCheckBox::stateChanged, this, &Dlg::bccw_sbbm_change);
    connect(ui_.bccw_sfbm, &QCheckBox::stateChanged, this, &Dlg::bccw_sfbm_change);
    connect(ui_.bccw_tfbm, &QCheckBox::stateChanged, this, &Dlg::bccw_tfbm_change);
    connect(ui_.chan_a, &QRadioButton::toggled, this, &Dlg::chan_a_toggled);
    connect(ui_.gaptime, &QLineEdit::editingFinished, this, &Dlg::gaptime_edfinish);
    ui_.paste_msg->setEnabled(false);
    connect(msged_, &BcMsgEditor::editeeChanged, this, &Dlg::msgedChanged);
    connect(ui_.tabWidget, &QTabWidget::currentChanged, this, &Dlg::tabChanged);
    connect(ui_.frameIncrement, &QToolButton::clicked, this, &Dlg::frameIncrementClick);
    connect(ui_.frameDecrement, &QToolButton::clicked, this, &Dlg::frameDecrementClick);
    connect(ui_.new_msg, &QToolButton::clicked, this, &Dlg::new_msg_clicked);
    connect(ui_.del_msg, &QToolButton::clicked, this, &Dlg::del_msg_clicked);
    connect(ui_.copy_msg, &QToolButton::clicked, this, &Dlg::copy_msg_clicked);
    connect(ui_.paste_msg, &QToolButton::clicked, this, &Dlg::paste_msg_clicked);
    connect(ui_.msg_up, &QToolButton::clicked, this, &Dlg::msg_up_clicked);
    connect(ui_.msg_down, &QToolButton::clicked, this, &Dlg::msg_down_clicked);
    connect(ui_.stopsel, &QToolButton::clicked, this, &Dlg::stop_select_clicked);
    connect(ui_.stop, &QPushButton::clicked, this, &Dlg::stop_by_hand);
    connect(ui_.devWinBottomPanel, &DevWinBottomPanel::closeWin, this, &QWidget::close);
    connect(ui_.devWinBottomPanel, &DevWinBottomPanel::modeChanged, this, &Dlg::change_gui_level);
    // The remaining-time estimate depends on these choices.
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(ui_.chEstRetry),
                                    static_cast<QAbstractButton*>(ui_.singleFrame),
                                    static_cast<QAbstractButton*>(ui_.limitedRepeat),
                                    static_cast<QAbstractButton*>(ui_.unlimitedRepeat)})
        connect(button, &QAbstractButton::clicked, this, &Dlg::estimate_frame_time);
    connect(ui_.frametime, &QLineEdit::textEdited, this, &Dlg::estimate_frame_time);
    connect(ui_.cbExtendedTrace, &QCheckBox::toggled, this, &Dlg::extendedTraceClicked);
    // Moving from one of these buttons to another emits toggled twice, once from the button going
    // off and once from the one going on, so the slot runs twice for one choice.
    for (QRadioButton* button : {ui_.singleFrame, ui_.limitedRepeat, ui_.unlimitedRepeat})
        connect(button, &QRadioButton::toggled, this, &Dlg::onFramePlayChaged);
    connect(ui_.useBrdRam, &QRadioButton::toggled, this, &Dlg::ramSelectChanged);
    connect(ui_.noBcast, &QCheckBox::toggled, this, &Dlg::noBcastChanged);
    connect(ui_.noBcast, &QCheckBox::toggled, msged_, &BcMsgEditor::setBroadcastDisabled);
    connect(ui_.newMcodeSa, QOverload<int>::of(&QComboBox::currentIndexChanged), msged_,
            &BcMsgEditor::setDefaultModeSa);
    connect(&counterTimer_, &QTimer::timeout, this, &Dlg::updateCounters);
    // A recording that stopped during a run is the exception of the script's next call.
    connect(&traceControl_, &TraceControl::recordingFailed, this, [this](const QString& text) {
        if (control_)
            control_->set_pending_failure(text);
    });
}

Dlg::~Dlg()
{
    // Never leave the polling thread calling into a freed window.
    if (runState_ != Idle || poll_)
        stopImmediately();
    traceControl_.stop();
    // Takes the pointer to configCtl_, a member of this window, out of the configuration, and
    // unbinds the controllers and the formatter, before any of them is destroyed.
    set_config(nullptr);
    // The view goes with the form (Qt parenting) after the trace control: detach it first.
    tr_vwr_->setTrace(nullptr);
}

// Run is bound to its button directly, but Stop is not: the command only drives whether the button
// is enabled, while the click goes to stop_by_hand, which needs the command kept in stopCommand_
// to carry out the window's own stop.
void Dlg::bind_commands(mko::core::DeviceCommands* commands)
{
    commands->run_command()->bind_button(ui_.start);
    stopCommand_ = commands->stop_command();
    connect(commands->stop_command(), &mko::core::DeviceCommand::enabled_changed, ui_.stop, &QWidget::setEnabled);
    commands->import_command()->bind(ui_.devWinBottomPanel, SIGNAL(import()), SLOT(setImportEnabled(bool)));
    commands->export_command()->bind(ui_.devWinBottomPanel, SIGNAL(Export()), SLOT(setExportEnabled(bool)));
    commands->switch_off_command()->bind(ui_.devWinBottomPanel, SIGNAL(switchOff()), SLOT(setSwitchOffEnabled(bool)));
}

// Passing null detaches the window and returns it to its own message list; passing the
// configuration already bound does nothing. The old configuration is released completely,
// formatter included, before the new one is bound, so no controller is left holding a part of the
// configuration that is going. The window does not delete either of them here.
void Dlg::set_config(BcConfig* config)
{
    if (config == config_)
        return;
    draw::AceNumMessageFormatter* formatter = task_list(task_vwr_->top())->messageFormatter();
    if (config_) {
        config_->set_controller(nullptr);
        configCtl_.bind(nullptr);
        settingsCtl_.bind(nullptr);
        behaviourCtl_.bind(nullptr);
        operationalCtl_.bind(nullptr);
        comConfCtl_.bind(nullptr);
        formatter->setSettings(nullptr);
        formatter->setComConf(nullptr);
    }
    config_ = config;
    // The position is an iterator into the list being left, so it is dropped before the view turns
    // to the new one. config_ is already changed at this point, and it has to be, since messages()
    // in the next line chooses the list by it.
    editeePos_.reset();
    task_list(task_vwr_->top())->setList(&messages());
    task_vwr_->notify(kListReplaced);
    if (config_) {
        settingsCtl_.bind(&config_->settings);
        behaviourCtl_.bind(&config_->behaviour);
        operationalCtl_.bind(&config_->operational);
        comConfCtl_.bind(&config_->commonconf);
        configCtl_.bind(config_);
        config_->set_controller(&configCtl_);
        formatter->setSettings(&config_->settings);
        formatter->setComConf(&config_->commonconf);
    }
}

// The reference is good only until set_config changes the configuration: code that keeps it, or an
// iterator from it, across such a change would go on working in the wrong list.
BcMessageList& Dlg::messages()
{
    return config_ ? config_->frame.messages : ownMessages_;
}

bool Dlg::storeWholeTrace()
{
    return operationalCtl_.storeWholeTrace();
}

// The first dereference opens the optional, the second the list iterator. Null means that no
// message is current.
const AceMsg* Dlg::editee() const
{
    return editeePos_ ? &**editeePos_ : nullptr;
}

// ---- selection and the editors ------------------------------------------------------------

std::optional<BcMessageList::iterator> Dlg::selectedPosition() const
{
    // No selection and a selection past the last message both give an empty result, so a position
    // that is present can be dereferenced without asking again.
    Navigator* selection = task_vwr_->selection();
    if (!selection || selection->atEnd())
        return std::nullopt;
    return task_list(selection)->iterator();
}

// Runs at each change of the selection and once from the constructor. Editing, copying, deleting
// and moving need a current message; New and Paste also work in an empty frame, where there is
// nothing to select, or no first message could be added. With nothing current the editors are
// disabled and keep their last contents.
void Dlg::changeEditee()
{
    editeePos_ = selectedPosition();
    const bool current = editeePos_.has_value();
    const bool empty = messages().empty();
    ui_.msged_box->setEnabled(current);
    ui_.bccw_box->setEnabled(current);
    ui_.new_msg->setEnabled(current || empty);
    ui_.paste_msg->setEnabled(clipboard_.words && (current || empty));
    ui_.del_msg->setEnabled(current);
    ui_.copy_msg->setEnabled(current);
    ui_.msg_up->setEnabled(current);
    ui_.msg_down->setEnabled(current);
    if (!current)
        return;
    const AceMsg& message = **editeePos_;
    showControlWord(message.bccw, message.gaptime);
    if (message.words)
        msged_->setEditee(*message.words);
}

// Setting the buttons emits the same signals as a user's click. updating_ makes setControlWordBit
// ignore them; otherwise showing a message would count as editing it. For a control word of
// 0x4180, chan_a (0x0080), bccw_cw_re (0x0100) and bccw_mem (0x4000) come out checked and the
// other boxes clear.
void Dlg::showControlWord(quint16 bccw, quint16 gaptime)
{
    updating_ = true;
    (bccw & kChannelA ? ui_.chan_a : ui_.chan_b)->setChecked(true);
    ui_.gaptime->setText(QString::number(gaptime));
    // These masks must agree with those in the bccw_..._change slots below: a box read with one
    // mask and written with another would show one bit and change a different one.
    const std::pair<QCheckBox*, quint16> boxes[] = {
        {ui_.bccw_mbb, 0x0020},  {ui_.bccw_cw_re, 0x0100}, {ui_.bccw_rbm, 0x0200},  {ui_.bccw_tfbm, 0x0400},
        {ui_.bccw_sfbm, 0x0800}, {ui_.bccw_sbbm, 0x1000},  {ui_.bccw_srbm, 0x2000}, {ui_.bccw_mem, 0x4000},
    };
    for (const auto& [box, mask] : boxes)
        box->setChecked(bccw & mask);
    updating_ = false;
}

// All control word slots end here. Only the bit in the mask changes: clearing 0x0100 in 0x4180
// leaves 0x4080. The inversion is done in int, so the result is cast back to 16 bits. Nothing is
// written while showControlWord fills the form or when no message is current.
void Dlg::setControlWordBit(quint16 mask, bool on)
{
    if (updating_ || !editeePos_)
        return;
    quint16& bccw = (*editeePos_)->bccw;
    bccw = on ? quint16(bccw | mask) : quint16(bccw & ~mask);
    messageChanged();
}

// One slot serves both channels: choosing channel B switches this button off, which clears the
// bit.
void Dlg::chan_a_toggled(bool on)
{
    setControlWordBit(kChannelA, on);
}

// The state is a Qt::CheckState, 0 for unchecked and 2 for checked, hence the comparison with 0 in
// this slot and in those that follow.
void Dlg::bccw_cw_re_change(int state)
{
    setControlWordBit(0x0100, state != 0);
}

void Dlg::bccw_mem_change(int state)
{
    setControlWordBit(0x4000, state != 0);
}

void Dlg::bccw_srbm_change(int state)
{
    setControlWordBit(0x2000, state != 0);
}

void Dlg::bccw_rbm_change(int state)
{
    setControlWordBit(0x0200, state != 0);
}

void Dlg::bccw_mbb_change(int state)
{
    setControlWordBit(0x0020, state != 0);
}

void Dlg::bccw_sbbm_change(int state)
{
    setControlWordBit(0x1000, state != 0);
}

void Dlg::bccw_sfbm_change(int state)
{
    setControlWordBit(0x0800, state != 0);
}

void Dlg::bccw_tfbm_change(int state)
{
    setControlWordBit(0x0400, state != 0);
}

// The field's validator allows 0 to 65535, which is why the cast to quint16 loses nothing. Text
// that is no number would be stored as 0.
void Dlg::gaptime_edfinish()
{
    if (updating_ || !editeePos_)
        return;
    (*editeePos_)->gaptime = quint16(ui_.gaptime->text().toUInt());
    messageChanged();
}

void Dlg::msgedChanged()
{
    if (!editeePos_)
        return;
    if (!ui_.msged_box->isEnabled()) {
        // A change that ends after the editor was shut (a run started): the message keeps its
        // words, and the editor shows them again rather than a value it did not store.
        if ((*editeePos_)->words)
            msged_->setEditee(*(*editeePos_)->words);
        return;
    }
    (*editeePos_)->words = msged_->editee();
    messageChanged();
}

// Common end of each edit of the current message, to be called after the message has been written:
// the view redraws from the message itself, and the time estimate follows its new contents.
void Dlg::messageChanged()
{
    task_vwr_->notify(kSelectedChanged);
    notify_config_changes();
    estimate_frame_time();
}

// ---- frame commands ------------------------------------------------------------------------

void Dlg::insertMessage(AceMsg& message)
{
    BcMessageList& list = messages();
    // The new message goes behind the current one; with an empty list or nothing current it goes
    // to the end. The argument is moved from, so the caller must not use its message afterwards.
    BcMessageList::iterator position = list.end();
    if (!list.empty() && editeePos_)
        position = std::next(*editeePos_);
    frame_insert_message(list, position, std::move(message));
    // The first message of an empty frame is what makes export possible, so the buttons are worked
    // out again.
    updateImportExport();
    task_vwr_->notify(kInsertedAfterSelection);
    notify_config_changes();
    estimate_frame_time();
}

// In an empty frame New makes a default message on channel A with gap 0; otherwise it repeats the
// current message, control word and gap included, directly behind it.
void Dlg::new_msg_clicked()
{
    AceMsg message(nullptr, kChannelA, 0);
    if (messages().empty())
        message.words = MsgWords::create_default();
    else if (editeePos_)
        message = **editeePos_;
    else
        return; // disabled: nothing current in a non-empty frame
    insertMessage(message);
}

// The view is told twice. The first notice comes while the message still exists, so that the view
// can step off it; the second comes when the list is already shorter. Sending the first one after
// the erase would leave the view with an iterator to a freed message.
void Dlg::del_msg_clicked()
{
    if (!editeePos_)
        return;
    const BcMessageList::iterator doomed = *editeePos_;
    task_vwr_->notify(kSelectedAboutToGo);
    frame_erase_message(messages(), doomed);
    // If the first notice changed the selection, changeEditee has already put another position
    // here, and that one stays. A position that still names the erased message would dangle and is
    // dropped.
    if (editeePos_ && *editeePos_ == doomed)
        editeePos_.reset();
    // Neither button needs a current message if the frame has just become empty.
    ui_.new_msg->setEnabled(true);
    ui_.paste_msg->setEnabled(clipboard_.words != nullptr);
    updateImportExport();
    task_vwr_->notify(kRemoved);
    notify_config_changes();
    estimate_frame_time();
}

void Dlg::copy_msg_clicked()
{
    if (!editeePos_)
        return;
    clipboard_ = **editeePos_;
    ui_.paste_msg->setEnabled(true);
}

void Dlg::paste_msg_clicked()
{
    if (!clipboard_.words)
        return;
    // The new message gets a record of its own: one clipboard pastes many times.
    AceMsg pasted;
    pasted = clipboard_;
    insertMessage(pasted);
}

// The splice relinks the list node instead of copying the message, so editeePos_ stays valid and
// still names the same message. The indexes are then swapped back into list order: with 3 before
// 4, the message with 4 moves in front, and the swap gives it 3 and its neighbour 4. The first
// message stays where it is.
void Dlg::msg_up_clicked()
{
    if (!editeePos_)
        return;
    BcMessageList& list = messages();
    const BcMessageList::iterator current = *editeePos_;
    if (current == list.begin())
        return;
    const BcMessageList::iterator previous = std::prev(current);
    list.splice(previous, list, current);
    std::swap(current->index, previous->index);
    task_vwr_->notify(kSelectedMoved);
    notify_config_changes();
    estimate_frame_time();
}

void Dlg::msg_down_clicked()
{
    if (!editeePos_)
        return;
    BcMessageList& list = messages();
    const BcMessageList::iterator current = *editeePos_;
    const BcMessageList::iterator next = std::next(current);
    if (next == list.end())
        return;
    // Has to be found out before the splice. An iterator stays with its message when the node
    // moves, so a view whose top line is this message would be carried down with it, and it gets a
    // notice of its own for that case.
    const bool onTop = task_vwr_->top() && !task_vwr_->top()->atEnd() && task_list(task_vwr_->top())->iterator() == current;
    // Moving the next message in front of the current one gives the same order as moving the
    // current one down.
    list.splice(current, list, next);
    std::swap(current->index, next->index);
    task_vwr_->notify(onTop ? kTopMovedDown : kSelectedMoved);
    notify_config_changes();
    estimate_frame_time();
}

// ---- stop mode -----------------------------------------------------------------------------

void Dlg::stop_select_clicked()
{
    // The menu takes Windows-1251 texts.
    static const std::string texts[3] = {cp1251(kStopModes[0].menuEntry), cp1251(kStopModes[1].menuEntry),
                                         cp1251(kStopModes[2].menuEntry)};
    PopupMenuEntry entries[4] = {};
    for (int i = 0; i < 3; ++i)
        entries[i] = {texts[i].c_str(), true, false, false};
    // The entry without text ends the list. The other entries only point into the static texts,
    // which therefore have to outlive the menu.
    entries[3] = {nullptr, false, false, false};
    const int choice = popup_menu_choice_ex(popup_point_below(ui_.stop), entries);
    // The entries stand in the order of kStopModes, so the number of the chosen entry, 0 to 2, is
    // the stop mode itself. A negative number leaves the mode as it was.
    if (choice >= 0)
        setStopMode(choice);
    stop_by_hand();
}

// The window's own Stop (its button, an entry of its stop-mode menu) is the user's stop
// command, as the tool bar's is: refused while a script holds the controller, and its
// errors answered on the screen. With nothing running there is nothing to stop or refuse.
void Dlg::stop_by_hand()
{
    if (runState_ == Idle)
        return;
    if (stopCommand_)
        stopCommand_->exec_by_hand([this] { stop_clicked(); });
    else
        stop_clicked(); // a window bound to no device record
}

// Only sets the mode and the look of the button; stopping is up to the caller. The mode is used as
// an index without a check and must be 0 to 2. The button texts are marked for the context
// bc::Dlg, the one in which tr() of this class looks them up.
void Dlg::setStopMode(int mode)
{
    stopMode_ = mode;
    ui_.stop->setText(tr(kStopModes[mode].buttonText));
    ui_.stop->setIcon(QIcon(QString::fromLatin1(kStopModes[mode].icon)));
}

// ---- import and export ---------------------------------------------------------------------

void Dlg::import()
{
    switch (ui_.tabWidget->currentIndex()) {
    case EditorTab:
        import_frame();
        break;
    case TraceTab:
        traceControl_.import();
        break;
    case ConfigTab:
        import_config();
        break;
    default:
        break;
    }
}

// The capital letter is needed because export is a C++ keyword.
void Dlg::Export()
{
    switch (ui_.tabWidget->currentIndex()) {
    case EditorTab:
        export_frame();
        break;
    case TraceTab:
        traceControl_.Export();
        break;
    case ConfigTab:
        export_config();
        break;
    default:
        break;
    }
}

// The answer depends on the run state, the current tab and whether there is anything to export, so
// it has to be worked out again when one of them changes. During a run both are off. An idle
// window on the editor tab with an empty frame allows import but not export.
void Dlg::updateImportExport()
{
    bool importEnabled = false;
    bool exportEnabled = false;
    if (runState_ != Running) {
        switch (ui_.tabWidget->currentIndex()) {
        case EditorTab:
            importEnabled = true;
            exportEnabled = !messages().empty();
            break;
        case TraceTab:
            importEnabled = true;
            exportEnabled = traceControl_.trace() != nullptr;
            break;
        case ConfigTab:
            importEnabled = exportEnabled = true;
            break;
        default:
            break;
        }
    }
    setImportExport(exportEnabled, importEnabled);
}

// The flags are kept in the device's record, not in the window, and are written only when they
// differ, so repeated calls set nothing anew. A window without such a record has nowhere to put
// them.
void Dlg::setImportExport(bool exportEnabled, bool importEnabled)
{
    if (!control_ || !control_->info)
        return;
    mko::core::iface::DeviceInfo* info = control_->info;
    if (info->is_import_enabled() != importEnabled)
        info->set_import_enabled(importEnabled);
    if (info->is_export_enabled() != exportEnabled)
        info->set_export_enabled(exportEnabled);
}

// ---- user level and tabs -------------------------------------------------------------------

void Dlg::change_gui_level(DevWinBottomPanel::Mode level)
{
    // Level 0 is the simple form and any higher one is detailed. The form is rebuilt only when
    // this changes, so going from one detailed level to another leaves it alone.
    const bool detailed = level > 0;
    if (detailed != configTabShown_) {
        configTabShown_ = detailed;
        // addTab appends the page, so it comes back behind the others, where the import and export
        // code expects it under the index ConfigTab.
        if (detailed)
            ui_.tabWidget->addTab(ui_.tab_config, tr("Конфигурация"));
        else
            ui_.tabWidget->removeTab(ui_.tabWidget->indexOf(ui_.tab_config));

        ui_.bccw_extra->setVisible(detailed);
        // A checked box stays visible at the simple level, so a setting in force is not hidden.
        // The extended trace box is treated the other way: it is hidden there and also unchecked,
        // which switches the extended view off through extendedTraceClicked.
        ui_.chEstRetry->setVisible(detailed || ui_.chEstRetry->isChecked());
        ui_.cbExtendedTrace->setVisible(detailed);

        // Positions are counted from the extended trace box, which itself never moves here, so
        // repeated switching does not add up. With that box at height y, the two controls below it
        // go to y + 20 and y + 43 at the detailed level, and to y and y + 23 at the simple one,
        // where they take its place.
        QPoint p = ui_.cbExtendedTrace->pos();
        if (detailed)
            p.ry() += 20;
        else
            ui_.cbExtendedTrace->setChecked(false);
        ui_.cbStoreWholeTrace->move(p);
        p.ry() += 23;
        ui_.btnTempFiles->move(p);
        // The group's layout places the boxes in the end; its size hint keeps them from being
        // squeezed when the fonts are taller than the positions allow.
        QGroupBox* group = ui_.groupBox_traceCtrl;
        group->layout()->invalidate();
        group->resize(group->width(), std::max(ui_.btnTempFiles->geometry().bottom() + 8, group->sizeHint().height()));
    }
    // The panel's modeChanged leads back to this method, so the panel is set only when it shows
    // another level; this keeps the two from calling each other in turn.
    if (ui_.devWinBottomPanel->mode() != level)
        ui_.devWinBottomPanel->setMode(level);
}

// The editor and trace pages share one group of frame controls, which is moved to whichever of
// them is shown, so its settings exist only once. On the configuration tab the group stays on the
// page it was on last.
void Dlg::tabChanged(int index)
{
    QGroupBox* group = ui_.frameHandling;
    const int height = group->height();
    QWidget* chainStart = nullptr;
    if (index == EditorTab) {
        const QRect editor = ui_.msged_box->geometry();
        group->setParent(ui_.frameEditor);
        group->setGeometry(editor.left(), editor.bottom(), editor.width(), height);
        chainStart = ui_.bccw_tfbm;
    } else if (index == TraceTab) {
        group->setParent(ui_.traceEditor);
        group->setGeometry(0, 0, ui_.groupBox_Stat->width(), height);
        chainStart = ui_.chEstRetry;
    }
    if (chainStart) {
        // The group now follows other widgets than before, so the tab order is rebuilt from the
        // page's own starting widget. The pairs must be linked from front to back, as each call
        // puts the second widget behind the first.
        QWidget* chain[] = {chainStart, ui_.singleFrame, ui_.limitedRepeat, ui_.unlimitedRepeat, ui_.framecount,
                            ui_.frametime};
        for (size_t i = 1; i < std::size(chain); ++i)
            setTabOrder(chain[i - 1], chain[i]);
    }
    // Changing a widget's parent hides it, so the group has to be shown again.
    group->show();
    updateImportExport();
    if (index == EditorTab) {
        showTimeout();
        estimate_frame_time();
    }
    fitWidth();
}

// ---- view widths ---------------------------------------------------------------------------

void Dlg::traceViewWidthChanged(int width)
{
    // The trace view is the sender here and already has this width; only the task view is brought
    // in line, which keeps the two views from setting each other in a circle.
    lineLength_ = width;
    task_vwr_->setLineLen(width);
    ui_.frameIncrement->setEnabled(width < kLineWidths[2]);
    ui_.frameDecrement->setEnabled(width > kLineWidths[0]);
    fitWidth();
}

void Dlg::setLineLength(int width)
{
    lineLength_ = width;
    task_vwr_->setLineLen(width);
    tr_vwr_->setLineLen(width);
}

// Goes one place up in the table of widths. From place 1 it reaches place 2, the widest, and the
// button is disabled, since 2 < 2 is false; from place 0 it reaches 1 and stays enabled.
void Dlg::frameIncrementClick()
{
    const int i = width_place(lineLength_);
    if (i > 1)
        return;
    setLineLength(kLineWidths[i + 1]);
    ui_.frameIncrement->setEnabled(i + 1 < 2);
    ui_.frameDecrement->setEnabled(true);
    fitWidth();
}

// The early return covers both the narrowest width, place 0, and a width not in the table, -1.
// From place 2 the button stays enabled; from place 1 it reaches 0 and is disabled.
void Dlg::frameDecrementClick()
{
    const int i = width_place(lineLength_);
    if (i < 1)
        return;
    setLineLength(kLineWidths[i - 1]);
    ui_.frameIncrement->setEnabled(true);
    ui_.frameDecrement->setEnabled(i - 1 > 0);
    fitWidth();
}

// Call this after anything that changes the width of the current page. The bottom panel's own
// width is the lower limit, so a narrow page does not cut off its buttons.
void Dlg::fitWidth()
{
    QWidget* page = ui_.tabWidget->currentWidget();
    const int pageWidth = page ? page->sizeHint().width() : 0;
    ui_.tabWidget->setFixedWidth(std::max(ui_.devWinBottomPanel->sizeHint().width(), pageWidth));
}

void Dlg::placeBeside(QWidget* page, QWidget* view, QWidget* panel)
{
    auto* row = new QHBoxLayout(page);
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    // The panel is frozen at the size it has in the form before the layout takes it over; the
    // layout could otherwise stretch or squeeze its hand-placed controls.
    panel->setFixedSize(panel->frameSize());
    row->addWidget(view);
    // These 4 pixels are a fixed gap between view and panel. The expanding item after them takes
    // the spare width, which keeps the panel at the right edge.
    row->addSpacing(4);
    row->addItem(new QSpacerItem(4, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
    // The page is as tall as the tallest page of the tab widget (the configuration page at the
    // detailed level): the panel keeps its place at the top instead of moving down into the
    // middle with blank bands above and below it.
    row->addWidget(panel, 0, Qt::AlignTop);
}

void Dlg::extendedTraceClicked(bool on)
{
    tr_vwr_->setShowExtendedInfo(on);
}

// ---- messages ------------------------------------------------------------------------------

void Dlg::showError(const QString& text)
{
    mko::core::Output::error(text);
}

// 8-bit texts (exception and library texts) are Windows-1251.
void Dlg::showError(const std::string& text)
{
    showError(to_qstring(text));
}

void Dlg::showError(const char* text)
{
    showError(to_qstring(text));
}

} // namespace bc
