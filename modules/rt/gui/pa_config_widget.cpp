/*
 * Connects the subaddress buttons, the word-count and address fields and the two hex editors with
 * the PAConfig and AllConf records. A buffer is addressed by one number, kind * 32 + subaddress,
 * with kinds in the order receive, transmit, broadcast receive: 37 is transmit subaddress 5. User
 * actions write the record first, then emit a change signal where one is due, and
 * updateWidgetView() refills the fields from the record. PAConfig::curPA is the selection that
 * nearly every slot works on. The constructor resets the PAConfig record, so values must be loaded
 * after it and then shown with refresh().
 */
#include "modules/rt/gui/pa_config_widget.h"

#include "framework/core/base/check.h"
#include "framework/core/com_conf_controller.h"
#include "modules/rt/config/rt_config.h"
#include "modules/rt/gui/big_num_pad.h"
#include "modules/rt/gui/mini_button.h"
#include "shared/gui/cw_num_pad.h"
#include "shared/gui/gui_utils.h"
#include "shared/gui/hex_editor.h"
#include "shared/gui/hex_editor_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTime>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>

namespace {

constexpr int kButtonSize = 20;
constexpr int kRows = 4;
constexpr int kColumns = 8;
constexpr int kFirstSa = 1;
constexpr int kLastSa = 30;
constexpr int kPadButtons = 32;
constexpr int kPadColumns = 8;
constexpr int kBroadcastItem = 2;

template <class T>
T* form_widget(QWidget** widgets, int index)
{
    // The cast gives null both for a missing entry and for a widget of another class, so the check
    // catches a form array filled in the wrong order.
    auto* widget = qobject_cast<T*>(widgets[index]);
    MKO_CHECK(widget != NULL);
    return widget;
}

// The decimal value of a masked field: blanks are not digits; no number counts 0.
int field_value(const QLineEdit* field)
{
    // A field showing "7 " gives 7 and an empty one gives 0. Callers clamp the result to their own
    // range.
    return field->text().remove(QLatin1Char(' ')).toInt();
}

// Eight 20-pixel buttons are narrower than "Буферы группового приёма" in most fonts, and
// the grids' size constraint holds each box to its buttons, which cuts that title. Centre
// every grid in a box as wide as the widest title: all titles show whole, the buttons stay
// packed and the boxes keep one width.
void fit_titles(std::initializer_list<QGroupBox*> gridBoxes, const QGroupBox* otherBox)
{
    // The widest hint is found before any margin changes, because margins enlarge the hints.
    int width = otherBox->minimumSizeHint().width();
    for (const QGroupBox* box : gridBoxes)
        width = std::max(width, box->minimumSizeHint().width());
    for (QGroupBox* box : gridBoxes) {
        // An odd remainder goes to the right: 11 spare pixels become 5 on the left and 6 on the
        // right.
        const int extra = width - box->layout()->totalMinimumSize().width();
        if (extra > 0)
            box->layout()->setContentsMargins(extra / 2, 0, extra - extra / 2, 0);
    }
}

// Subaddresses 0 and 31 have buffers in the record but blank buttons, so they cannot become
// current: 63 is transmit subaddress 31 and is refused, 62 is accepted.
bool is_selectable(int pa)
{
    const int sa = pa % PAConfig::kSubaddresses;
    return PAConfig::is_valid_pa(pa) && sa >= kFirstSa && sa <= kLastSa;
}

} // namespace

// The records and editors are kept as plain pointers and used by later slots, so they must stay
// alive as long as this object reacts to signals. The `widgets` array itself is read only during
// construction.
PAConfigWidget::PAConfigWidget(ComConfController* comConf, AllConf* allConf, RTConf* rtConf, PAConfig* paConfig,
                               HexEditor* hexEditor1, HexEditor* hexEditor2, QWidget** widgets, QWidget* parent)
    : QObject(parent),
      hexEditor1(hexEditor1),
      hexEditor2(hexEditor2),
      allConf(allConf),
      rtConf(rtConf),
      paConfig(paConfig),
      comConf(comConf),
      rowsAnchor_(std::make_shared<int>(0))
{
    MKO_CHECK(comConf != NULL && allConf != NULL && rtConf != NULL && paConfig != NULL);
    MKO_CHECK(hexEditor1 != NULL && hexEditor2 != NULL && widgets != NULL);

    gBox_RX = new QGroupBox(tr("Буферы приёма"));
    gBox_RX->setObjectName(QStringLiteral("gBox_RX"));
    gBox_TX = new QGroupBox(tr("Буферы передачи"));
    gBox_TX->setObjectName(QStringLiteral("gBox_TX"));
    gBox_BC = new QGroupBox(tr("Буферы группового приёма"));
    gBox_BC->setObjectName(QStringLiteral("gBox_BC"));
    gBox_FakeBC = new QGroupBox(tr("Буферы группового приёма"));
    gBox_FakeBC->setObjectName(QStringLiteral("gBox_FakeBC"));
    auto* fakeLayout = new QVBoxLayout(gBox_FakeBC);
    fakeLayout->addStretch();
    gBox_FakeBC->setEnabled(false);

    auto* mainLayout = new QVBoxLayout;
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    // Buffer 0 is a placeholder that setcurPA() would refuse; it stays current until a real
    // subaddress is selected or a record is loaded.
    paConfig->curPA = 0;

    for (int pa = 0; pa < PAConfig::kBuffers; ++pa)
        paConfig->rcvCount[pa] = 0;
    std::fill(&paConfig->rcvBuf[0][0], &paConfig->rcvBuf[0][0] + PAConfig::kBuffers * PAConfig::kWords, 0);
    std::fill(&paConfig->sndBuf[0][0], &paConfig->sndBuf[0][0] + PAConfig::kSubaddresses * PAConfig::kWords, 0);
    // Buffers 32 to 63 are the transmit ones. Their rows are complete from the start, while a
    // receive row has no words until some arrive.
    for (int pa = PAConfig::kSubaddresses; pa < 2 * PAConfig::kSubaddresses; ++pa)
        paConfig->rcvCount[pa] = PAConfig::kWords;
    // Gives both editors a valid row with no words in it, so they have a buffer before anything is
    // selected.
    showWords(0, 0);
    hexEditor1->setReadOnly(false);
    hexEditor2->setReadOnly(false);

    QGridLayout* grids[PAConfig::kKinds];
    for (int kind = 0; kind < PAConfig::kKinds; ++kind) {
        // The groups serve as a lookup from subaddress to button. Exclusive groups would allow one
        // legal subaddress per kind.
        groups[kind].setExclusive(false);
        grids[kind] = new QGridLayout;
        grids[kind]->setSpacing(0);
        grids[kind]->setContentsMargins(0, 0, 0, 0);
        for (int sa = 0; sa < PAConfig::kSubaddresses; ++sa) {
            const int pa = kind * PAConfig::kSubaddresses + sa;
            auto* b = new miniButton(sa, kButtonSize, miniButton::kEnabled, miniButton::kNotBusy);
            b->setFlat(true);
            // The button must be in its group before setState() runs, since setState() finds it
            // through the group.
            groups[kind].addButton(b, sa);
            setState(pa, false);
            // A click selects a buffer and can change its legality, while arriving by Tab selects
            // it and leaves the legality alone.
            connect(b, &QPushButton::clicked, this, [this, pa] { changeState(pa); });
            connect(b, &miniButton::gotFocus, this, [this, pa] { setcurPA(pa); });
            // Eight buttons to a row: subaddress 13 lands in row 1, column 5.
            grids[kind]->addWidget(b, sa / kColumns, sa % kColumns);
        }
        // The first and last buttons are kept as disabled blanks so that the others hold their
        // places in the grid.
        for (int sa : {0, PAConfig::kSubaddresses - 1}) {
            auto* blank = static_cast<miniButton*>(groups[kind].button(sa));
            blank->setEnabled(false);
            blank->setLook(miniButton::kBlank);
        }
    }
    static_assert(kRows * kColumns == PAConfig::kSubaddresses, "four rows of eight");

    // The order must follow the kind numbers, because the box is picked with the same index as its
    // grid.
    QGroupBox* boxes[] = {gBox_RX, gBox_TX, gBox_BC};
    for (int kind = 0; kind < PAConfig::kKinds; ++kind) {
        grids[kind]->setSizeConstraint(QLayout::SetMinAndMaxSize);
        boxes[kind]->setLayout(grids[kind]);
    }
    mainLayout->addWidget(gBox_RX);
    mainLayout->addWidget(gBox_TX);
    // The disabled box sits just above the broadcast box and stands in for it while separate
    // broadcast buffers are off.
    mainLayout->addWidget(gBox_FakeBC);
    gBox_FakeBC->hide();
    mainLayout->addWidget(gBox_BC);
    mainLayout->addStretch();
    mainLayout->setSizeConstraint(QLayout::SetMinAndMaxSize);
    frame_Buffers = widgets[frame_Buffers_];
    MKO_CHECK(frame_Buffers != NULL);
    // Setting the layout makes the frame the parent of the boxes and, through them, of the
    // buttons.
    frame_Buffers->setLayout(mainLayout);
    // Done once the boxes are in the frame, because their size hints depend on the font they take
    // from it.
    fit_titles({gBox_RX, gBox_TX, gBox_BC}, gBox_FakeBC);
    if (!rtConf->separateBcBuffers_())
        gBox_BC->hide();

    // By default every word count is legal. The limits still get usable values, so choosing
    // another rule starts from the full range.
    for (int pa = 0; pa < PAConfig::kBuffers; ++pa) {
        paConfig->busy[pa] = false;
        paConfig->illegType[pa] = 0;
        paConfig->center[pa] = PAConfig::kWords;
        paConfig->left[pa] = 1;
        paConfig->right[pa] = PAConfig::kWords;
        std::fill(paConfig->pWCount[pa], paConfig->pWCount[pa] + PAConfig::kWords, false);
    }
    running_ = false;

    rb_WC_any = form_widget<QRadioButton>(widgets, rb_WC_any_);
    rb_WC_exactly = form_widget<QRadioButton>(widgets, rb_WC_exactly_);
    rb_WC_from = form_widget<QRadioButton>(widgets, rb_WC_from_);
    rb_WC_given = form_widget<QRadioButton>(widgets, rb_WC_given_);
    le_WC_exactly = form_widget<QLineEdit>(widgets, le_WC_exactly_);
    le_WC_from = form_widget<QLineEdit>(widgets, le_WC_from_);
    le_WC_to = form_widget<QLineEdit>(widgets, le_WC_to_);
    bt_WC_busy = form_widget<QPushButton>(widgets, bt_WC_busy_);
    cb_busy = form_widget<QCheckBox>(widgets, cb_busy_);
    label_PAState = form_widget<QLabel>(widgets, label_PAState_);
    CallRTNumPadButton = form_widget<QToolButton>(widgets, CallRTNumPad_);
    EditRT = form_widget<QLineEdit>(widgets, EditRT_);
    CallRTNumPad2Button = form_widget<QToolButton>(widgets, CallRTNumPad2_);
    EditRT2 = form_widget<QLineEdit>(widgets, EditRT2_);
    CallPANumPadButton = form_widget<QToolButton>(widgets, CallPANumPad_);
    EditPA = form_widget<QLineEdit>(widgets, EditPA_);
    comboBufType = form_widget<QComboBox>(widgets, comboBufType_);
    hexEditorPanel = form_widget<HexEditorPanel>(widgets, hexEditorPanel_);
    bt_FakeApply = form_widget<QPushButton>(widgets, bt_FakeApply_);
    RTNumberLabel1 = form_widget<QLabel>(widgets, RTNumberLabel1_);
    RTNumberLabel2 = form_widget<QLabel>(widgets, RTNumberLabel2_);
    numPad = new BigNumPad(kPadButtons, kPadColumns, parent);

    // The clicked signal is used because setChecked() does not emit it: updateWidgetView() can set
    // these buttons without writing the record back. The busy box below relies on the same.
    for (QRadioButton* rb : {rb_WC_any, rb_WC_exactly, rb_WC_from, rb_WC_given})
        connect(rb, &QRadioButton::clicked, this, &PAConfigWidget::updateConfig);
    for (QLineEdit* le : {le_WC_exactly, le_WC_from, le_WC_to})
        connect(le, &QLineEdit::editingFinished, this, &PAConfigWidget::updateConfig);
    connect(bt_WC_busy, &QPushButton::clicked, this, &PAConfigWidget::restore_wpad);
    // Slots run in the order they are connected. The fields are refilled from the record first, so
    // updateConfig() then reads back the stored rule.
    connect(numPad, &BigNumPad::flagsChanged, this, &PAConfigWidget::updateWidgetView);
    connect(numPad, &BigNumPad::flagsChanged, this, &PAConfigWidget::updateConfig);
    // updateConfig() relies on this connection to recolour the button after a rule change.
    connect(this, &PAConfigWidget::wordCountChanged, this, &PAConfigWidget::colorCurPA);
    connect(cb_busy, &QCheckBox::clicked, this, &PAConfigWidget::updateConfig);
    connect(CallRTNumPadButton, &QToolButton::clicked, this, &PAConfigWidget::CallRTNumPad);
    connect(CallRTNumPad2Button, &QToolButton::clicked, this, &PAConfigWidget::CallRTNumPad2);
    connect(CallPANumPadButton, &QToolButton::clicked, this, &PAConfigWidget::CallPANumPad);
    // Unlike the clicked signals, this one also fires when code changes the index, so
    // updateWidgetView() can re-enter setcurPA() through it.
    connect(comboBufType, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &PAConfigWidget::setCurPAW);
    connect(EditRT, &QLineEdit::editingFinished, this, &PAConfigWidget::setRTAddrW);
    connect(EditRT2, &QLineEdit::editingFinished, this, &PAConfigWidget::setRTAddrW2);
    connect(EditPA, &QLineEdit::editingFinished, this, &PAConfigWidget::setCurPAW);
    connect(rtConf, &RTConfDataController::separateBcBuffers__changed, this, &PAConfigWidget::separateBcBuffers);
    connect(hexEditorPanel, &HexEditorPanel::fillRand, this, &PAConfigWidget::he_FillRand);
    connect(hexEditorPanel, &HexEditorPanel::fillSeq, this, &PAConfigWidget::he_FillSeq);
    connect(this, &PAConfigWidget::viewChanged, paConfig, &PAConfig::viewChanged);
    connect(this, &PAConfigWidget::wordCountChanged, paConfig, &PAConfig::wordCountChanged);
    connect(this, &PAConfigWidget::rtAddrChanged, paConfig, &PAConfig::rtAddrChanged);
    // The record hears of the end of editing before setHEUnModified(), connected below, clears the
    // editors' modified flags.
    connect(hexEditor1, &HexEditor::editingFinished, paConfig, &PAConfig::heEditingFinished);
    connect(hexEditor2, &HexEditor::editingFinished, paConfig, &PAConfig::heEditingFinished);
    connect(hexEditor1, &HexEditor::editingFinished, this, &PAConfigWidget::setHEUnModified);
    connect(hexEditor2, &HexEditor::editingFinished, this, &PAConfigWidget::setHEUnModified);
    connect(paConfig, &PAConfig::setHEReadonly, this, &PAConfigWidget::setHEReadonly);
    connect(paConfig, &PAConfig::setHEBuffer, this, &PAConfigWidget::setHEBuffer);
    connect(comConf, &ComConfController::notUseGroupMsgs_changed, this, &PAConfigWidget::setRTAddrCC);
}

PAConfigWidget::~PAConfigWidget()
{
    // The buttons may already be gone with their frame; the groups list only live ones.
    for (QButtonGroup& group : groups)
        qDeleteAll(group.buttons());
}

miniButton* PAConfigWidget::button(int pa) const
{
    // Returns null for a number outside the table, which callers with unchecked numbers have to
    // test.
    if (!PAConfig::is_valid_pa(pa))
        return nullptr;
    return static_cast<miniButton*>(groups[PAConfig::kind_of(pa)].button(PAConfig::subaddress_of(pa)));
}

// ---- the table's view ---------------------------------------------------------------------

void PAConfigWidget::showWords(int pa, int count)
{
    if (!PAConfig::is_valid_pa(pa))
        return;
    count = qBound(0, count, int(PAConfig::kWords));
    // Transmit rows are indexed by subaddress alone, the others by the full buffer number: 37
    // shows sndBuf[5], 69 shows rcvBuf[69].
    quint16* row = PAConfig::kind_of(pa) == PAConfig::kTransmit ? paConfig->sndBuf[PAConfig::subaddress_of(pa)]
                                                                 : paConfig->rcvBuf[pa];
    // The pointer shares ownership of a dummy integer and points at the row, so releasing it does
    // not delete the row. Both editors see the record's own memory, and edits in either need no
    // copying back.
    const std::shared_ptr<quint16> words(rowsAnchor_, row);
    hexEditor1->setBuffer(words, unsigned(count));
    hexEditor2->setBuffer(words, unsigned(count));
}

int PAConfigWidget::lookOf(int pa) const
{
    // Illegality takes precedence over the word-count rule: an illegal subaddress is red whatever
    // counts it allows.
    if (!paConfig->state(pa))
        return miniButton::kDisabled;
    return paConfig->allCountsLegal(pa) ? miniButton::kEnabled : miniButton::kSemiEnabled;
}

void PAConfigWidget::applyTransmitRule()
{
    const int pa = paConfig->curPA;
    // Received words are not the user's to fill. This path leaves the editors' read-only state as
    // it was, since setHEReadonly() governs it for receive buffers.
    if (PAConfig::kind_of(pa) != PAConfig::kTransmit) {
        hexEditorPanel->setEnabled(false);
        bt_FakeApply->setEnabled(false);
        return;
    }
    const bool legal = paConfig->state(pa);
    hexEditorPanel->setEnabled(legal);
    // Words can be typed here when the transmit subaddress is legal and the terminal is stopped.
    hexEditor1->setReadOnly(running_ || !legal);
}

// Refills the fields from the records and may be called at any time. It makes the current button
// bold but does not clear the previous one; setcurPA() and refresh() do that.
void PAConfigWidget::updateWidgetView()
{
    const int address = allConf->rtAddrv();
    QFont bold = RTNumberLabel1->font();
    bold.setBold(true);
    for (QLabel* label : {RTNumberLabel1, RTNumberLabel2}) {
        label->setFont(bold);
        label->setText(tr("ОУ: %1").arg(address));
    }
    set_two_digit_text(EditRT, address);
    set_two_digit_text(EditRT2, address);

    const int pa = paConfig->curPA;
    const int kind = PAConfig::kind_of(pa);
    const int sa = PAConfig::subaddress_of(pa);
    // The number must be written before the type. Changing the type runs setCurPAW(), which
    // combines it with this field; with the old number still there it would select another buffer.
    // In this order it computes the current buffer again and changes nothing.
    set_two_digit_text(EditPA, sa);
    comboBufType->setCurrentIndex(kind);

    switch (paConfig->illegType[pa]) {
    case 1:
        rb_WC_exactly->setChecked(true);
        break;
    case 2:
        rb_WC_from->setChecked(true);
        break;
    case 3:
        rb_WC_given->setChecked(true);
        break;
    // Any unknown rule code is shown as "any count", the same as code 0.
    default:
        rb_WC_any->setChecked(true);
        break;
    }
    le_WC_exactly->setText(QString::number(paConfig->center[pa]));
    le_WC_from->setText(QString::number(paConfig->left[pa]));
    le_WC_to->setText(QString::number(paConfig->right[pa]));
    cb_busy->setChecked(paConfig->busy[pa]);

    applyTransmitRule();

    // An illegal buffer shows no words though its row keeps them, so they reappear once it is
    // legal again. A receive buffer shows as many words as have been received.
    const bool legal = paConfig->state(pa);
    if (!legal)
        showWords(pa, 0);
    else if (kind == PAConfig::kTransmit)
        showWords(pa, PAConfig::kWords);
    else
        showWords(pa, paConfig->rcvCount[pa]);

    QFont stateFont = label_PAState->font();
    stateFont.setBold(legal);
    label_PAState->setFont(stateFont);
    QString direction;
    QString legality;
    if (kind == PAConfig::kTransmit) {
        direction = tr("передача ");
        legality = legal ? tr("законна") : tr("незаконна");
    } else {
        direction = kind == PAConfig::kReceive ? tr("приём ") : tr("групповой приём ");
        legality = legal ? tr("законен") : tr("незаконен");
    }
    label_PAState->setText(tr("Подадрес ") + QString::number(sa) + tr(": ") + direction + legality + QLatin1Char('\n'));

    if (miniButton* current = button(pa))
        current->setCurrent(true);
}

// Brings the buttons and fields into line with records changed from outside, for example after
// loading. The colours are set for all buffers, not just the current one.
void PAConfigWidget::refresh()
{
    for (int pa = 0; pa < PAConfig::kBuffers; ++pa) {
        colorPA(pa);
        miniButton* b = button(pa);
        b->setCurrent(false);
        // The next click on the current subaddress toggles from the loaded legality.
        b->setChecked(paConfig->state(pa));
    }
    // Must come before the selection: a broadcast buffer needs the third entry of the type list.
    // With separate buffers off, this also moves the selection away from a broadcast buffer.
    separateBcBuffers(rtConf->separateBcBuffers_());
    // Setting the address to its own value is deliberate: it emits rtAddrChanged, so listeners
    // learn the loaded address.
    applyRTAddr(allConf->rtAddrv());
    setcurPA(paConfig->curPA);
}

void PAConfigWidget::setRunning(bool running)
{
    const bool changed = running != running_;
    running_ = running;
    // While it runs the terminal makes the editors read-only for the buffers it shows; once
    // it stops they are the user's again, as before the run.
    if (changed && !running)
        setHEReadonly(false);
    // Has to follow the unlocking above. That opens both editors, and this closes the first one
    // again if the current transmit subaddress is illegal.
    if (changed)
        applyTransmitRule();
}

void PAConfigWidget::applyRTAddr(int a)
{
    // Stored first, because updateWidgetView() reads the address back from the record. The value
    // is stored unchecked, so callers clamp it.
    allConf->set_rtAddrv(a);
    updateWidgetView();
    emit rtAddrChanged(a);
}

// ---- selection and legality ----------------------------------------------------------------

void PAConfigWidget::setState(int pa, bool newstate)
{
    if (!PAConfig::is_valid_pa(pa))
        return;
    // Changes the record and the button's checked state together, without recolouring or emitting;
    // the caller does both. setChecked() does not emit clicked, so this cannot start
    // changeState().
    paConfig->statePA[PAConfig::kind_of(pa)][PAConfig::subaddress_of(pa)] = newstate;
    button(pa)->setChecked(newstate);
}

void PAConfigWidget::setcurPA(int n)
{
    // An unselectable number leaves the current selection untouched.
    if (!is_selectable(n))
        return;
    if (miniButton* old = button(paConfig->curPA))
        old->setCurrent(false);
    // Selecting the current buffer again refreshes the widgets but sends no signal. This ends the
    // re-entry through the type box. curPA is stored before the signal so that receivers find the
    // new selection.
    if (n != paConfig->curPA) {
        paConfig->curPA = n;
        emit viewChanged(n, paConfig->state(n));
    }
    const bool transmit = PAConfig::kind_of(n) == PAConfig::kTransmit;
    showWords(n, transmit ? int(PAConfig::kWords) : paConfig->rcvCount[n]);
    // The editors accept keyboard focus just for a legal transmit buffer, so Tab passes them by
    // otherwise.
    const Qt::FocusPolicy policy = transmit && paConfig->state(n) ? Qt::StrongFocus : Qt::NoFocus;
    hexEditor1->setFocusPolicy(policy);
    hexEditor2->setFocusPolicy(policy);
    updateWidgetView();
}

void PAConfigWidget::changeState(int pa)
{
    if (!is_selectable(pa))
        return;
    miniButton* b = button(pa);
    // The first click on another subaddress selects it and makes it legal; a further click toggles
    // it. Clicking legal subaddress 5 while 7 is current has already unchecked button 5, and
    // setState() checks it again, so nothing is switched off by mere selection.
    if (pa != paConfig->curPA) {
        setcurPA(pa);
        setState(pa, true);
        b->setLook(lookOf(pa));
        // setcurPA() has already reported the selection with the legality before the click; this
        // second signal carries the final one.
        emit viewChanged(pa, true);
    } else {
        // Qt has toggled the button before the click is handled, so its checked state is already
        // the new legality.
        paConfig->statePA[PAConfig::kind_of(pa)][PAConfig::subaddress_of(pa)] = b->isChecked();
        b->setLook(lookOf(pa));
        emit viewChanged(pa, paConfig->state(pa));
    }
    // A transmit subaddress made legal with another than the left mouse button goes
    // straight on to its words.
    if (PAConfig::kind_of(pa) == PAConfig::kTransmit && paConfig->state(pa) && b->pressedWithOtherButton()) {
        hexEditor2->setFocus();
        b->clearPressedWithOtherButton();
    }
    updateWidgetView();
}

void PAConfigWidget::colorPA(int pa)
{
    const int sa = PAConfig::subaddress_of(pa);
    // The first and last subaddresses keep their blank look; giving them a state colour would make
    // the unused buttons look active.
    if (!PAConfig::is_valid_pa(pa) || sa == 0 || sa == PAConfig::kSubaddresses - 1)
        return;
    miniButton* b = button(pa);
    b->setBusyLook(paConfig->busy[pa] ? miniButton::kBusy : miniButton::kNotBusy);
    b->setLook(lookOf(pa));
}

void PAConfigWidget::colorCurPA()
{
    colorPA(paConfig->curPA);
}

// ---- word-count rule and busy -----------------------------------------------------------

void PAConfigWidget::updateConfig()
{
    // Copies the fields of the current buffer into the record. Each branch writes just the limits
    // of its own rule, so switching to "any" and back brings the earlier limits into view again.
    const int pa = paConfig->curPA;
    if (!PAConfig::is_valid_pa(pa))
        return;
    bool changed = false;
    int& rule = paConfig->illegType[pa];
    if (rb_WC_any->isChecked()) {
        changed = rule != 0;
        rule = 0;
    } else if (rb_WC_exactly->isChecked()) {
        changed = rule != 1;
        rule = 1;
        // An empty field or 0 becomes 1, and a number that is too large becomes the full word
        // count. The final updateWidgetView() puts the corrected value back into the field.
        const int v = qBound(1, field_value(le_WC_exactly), int(PAConfig::kWords));
        changed = changed || paConfig->center[pa] != v;
        paConfig->center[pa] = v;
    } else if (rb_WC_from->isChecked()) {
        changed = rule != 2;
        rule = 2;
        const int l = qBound(1, field_value(le_WC_from), int(PAConfig::kWords));
        const int r = qBound(1, field_value(le_WC_to), int(PAConfig::kWords));
        changed = changed || paConfig->left[pa] != l || paConfig->right[pa] != r;
        paConfig->left[pa] = l;
        // A reversed range collapses to its lower limit: from 10 to 4 is stored as 10 to 10, so
        // the upper limit is at least the lower one.
        paConfig->right[pa] = qMax(l, r);
    } else if (rb_WC_given->isChecked()) {
        changed = rule != 3;
        rule = 3;
    }
    const bool busy = cb_busy->isChecked();
    changed = changed || paConfig->busy[pa] != busy;
    paConfig->busy[pa] = busy;
    if (miniButton* b = button(pa))
        b->setBusyLook(busy ? miniButton::kBusy : miniButton::kNotBusy);
    // Compared before and after so that leaving a field without editing it does not report a
    // change of view.
    if (changed)
        emit viewChanged(pa, paConfig->state(pa));
    // Sent even when nothing compared above has changed. A change of the pad's flags also leads
    // here, and the "given" rule has no value to compare, yet the button's colour may need
    // updating.
    emit wordCountChanged(pa);
    updateWidgetView();
}

void PAConfigWidget::restore_wpad(bool)
{
    if (PAConfig::is_valid_pa(paConfig->curPA))
        numPad->restore(paConfig->pWCount[paConfig->curPA]);
}

// ---- address and subaddress fields --------------------------------------------------------

int PAConfigWidget::maxRTAddr() const
{
    // Address 31 is the broadcast address of the bus, so a terminal may have it only when group
    // messages are not used.
    return comConf->notUseGroupMsgs() ? 31 : 30;
}

void PAConfigWidget::askRTAddr(QToolButton* under)
{
    const int mode = comConf->notUseGroupMsgs() ? mko::gui::CWNumPad::Last31 : mko::gui::CWNumPad::Last30;
    const int result = mko::gui::CWNumPad::ask_number(popup_point_below(under), mode, allConf->rtAddrv());
    // A negative result means no number was chosen, and the address stays. The limit is read again
    // here rather than relying on the pad's mode.
    if (result >= 0)
        applyRTAddr(qMin(result, maxRTAddr()));
}

void PAConfigWidget::CallRTNumPad()
{
    askRTAddr(CallRTNumPadButton);
}

void PAConfigWidget::CallRTNumPad2()
{
    askRTAddr(CallRTNumPad2Button);
}

void PAConfigWidget::CallPANumPad()
{
    // List entries are in kind order, so the index serves as the kind; -1 means there is no
    // current entry.
    const int index = comboBufType->currentIndex();
    if (index < 0)
        return;
    // The pad starts at the current subaddress: buffer 37 with the transmit entry chosen gives 37
    // - 32 = 5. This holds because updateWidgetView() keeps the list on the current buffer's kind.
    const int result = mko::gui::CWNumPad::ask_number(popup_point_below(CallPANumPadButton), mko::gui::CWNumPad::FromOne,
                                                      paConfig->curPA - PAConfig::kSubaddresses * index);
    if (result < 0)
        return;
    setcurPA(PAConfig::kSubaddresses * index + result);
    if (index == PAConfig::kTransmit)
        hexEditor1->setFocus();
}

void PAConfigWidget::setRTAddrFrom(QLineEdit* field)
{
    // With group messages in use, 45 becomes 30, and an empty field becomes address 0. The address
    // fields are then rewritten with the stored value.
    applyRTAddr(qBound(0, field_value(field), maxRTAddr()));
}

void PAConfigWidget::setRTAddrW()
{
    setRTAddrFrom(EditRT);
}

void PAConfigWidget::setRTAddrW2()
{
    setRTAddrFrom(EditRT2);
}

void PAConfigWidget::setRTAddrCC()
{
    // Turning group messages on takes address 31 away, so a terminal that has it moves to 30.
    // Other addresses stay as they are, without a signal.
    if (!comConf->notUseGroupMsgs() && allConf->rtAddrv() > 30)
        applyRTAddr(30);
}

void PAConfigWidget::setCurPAW()
{
    const int index = comboBufType->currentIndex();
    if (index < 0)
        return;
    // Serves both the number field and the type list. With the transmit entry and 40 typed, the
    // number is limited to 30 and buffer 62 is selected.
    setcurPA(PAConfig::kSubaddresses * index + qBound(kFirstSa, field_value(EditPA), kLastSa));
}

void PAConfigWidget::separateBcBuffers(bool on)
{
    if (!on) {
        // A broadcast buffer can be neither shown nor chosen any more: the receive buffer of
        // the same subaddress becomes the current one first, so the type box keeps an entry
        // (taking away the current entry would make the next one, the transmit buffer, current).
        const int pa = paConfig->curPA;
        // The broadcast buffer of subaddress 5 is 69, and its subaddress number is also the number
        // of the receive buffer, 5.
        if (PAConfig::kind_of(pa) == PAConfig::kBroadcastReceive)
            setcurPA(PAConfig::subaddress_of(pa));
        // Testing the number of entries makes repeated calls harmless, which matters because
        // refresh() calls this whether or not the option has changed.
        if (comboBufType->count() >= 3) {
            comboBufType->removeItem(kBroadcastItem);
            gBox_BC->hide();
            gBox_FakeBC->show();
        }
    } else if (comboBufType->count() <= 2) {
        // Appended as the third entry, index 2, which equals the broadcast kind number that the
        // rest of the class expects.
        comboBufType->addItem(tr("Групп. приём"), QVariant());
        gBox_FakeBC->hide();
        gBox_BC->show();
    }
}

// ---- transmit words ---------------------------------------------------------------------------

void PAConfigWidget::he_FillRand()
{
    const int pa = paConfig->curPA;
    if (PAConfig::kind_of(pa) != PAConfig::kTransmit)
        return;
    quint16* words = paConfig->sndBuf[PAConfig::subaddress_of(pa)];
    // The seed is the millisecond within the second, 0 to 999. Each word then seeds the next one,
    // so the first seed determines the whole row.
    std::srand(unsigned(QTime::currentTime().msec()));
    for (int i = 0; i < PAConfig::kWords; ++i) {
        // Masked to 15 bits: the formula keeps within 16 bits whatever rand() spans.
        const int r = std::rand() & 0x7FFF;
        // Stretches 0..32767 over nearly the whole 16-bit range: 16384 gives 32767, and the
        // largest value, 32767, gives 65533.
        words[i] = quint16(int(r / 32768.0 * 65535.0));
        std::srand(words[i]);
    }
    // Repainting is enough, as the editors show this very row. The words did not come through an
    // editor, so the modified flag is set by hand.
    hexEditor1->update();
    hexEditor2->update();
    hexEditor2->setModified(true);
    hexEditor2->setFocus();
}

void PAConfigWidget::he_FillSeq(int start, int step)
{
    const int pa = paConfig->curPA;
    if (PAConfig::kind_of(pa) != PAConfig::kTransmit)
        return;
    quint16* words = paConfig->sndBuf[PAConfig::subaddress_of(pa)];
    for (int i = 0; i < PAConfig::kWords; ++i)
        words[i] = quint16(start + step * i);
    hexEditor1->update();
    hexEditor2->update();
    hexEditor2->setModified(true);
    hexEditor2->setFocus();
}

void PAConfigWidget::setHEReadonly(bool readonly)
{
    hexEditor1->setReadOnly(readonly);
    hexEditor2->setReadOnly(readonly);
}

void PAConfigWidget::setHEBuffer(int pa, int, int wordnum)
{
    // The second argument is not used. showWords() ignores an invalid buffer number and limits the
    // count, so neither needs checking here.
    showWords(pa, wordnum);
}

void PAConfigWidget::setHEUnModified()
{
    // Both flags are cleared whichever editor finished, since the two show the same words.
    hexEditor1->setModified(false);
    hexEditor2->setModified(false);
}
