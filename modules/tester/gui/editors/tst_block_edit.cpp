/*
 * Builds a new element of the test frame from the form's fields and inserts it next to the current
 * message. A change of type or option runs enableWidgets, which shows the matching page and
 * recomputes sizes and command words; calculate writes those words into labels, and the build
 * methods read them back from there. Adding therefore first brings the fields into range, then
 * recalculates, then builds blocks, and only then inserts. The data editors share one word buffer,
 * and each type keeps its own interval text. After insertion the overlay rules are applied and the
 * user is told of a corrected or dropped overlay.
 */
#include "modules/tester/gui/editors/tst_block_edit.h"

#include "framework/core/bus_words.h"
#include "framework/core/unseen_box.h"
#include "modules/tester/engine/image_limits.h"
#include "modules/tester/model/program_nodes.h"
#include "modules/tester/rules/frame_rules.h"
#include "shared/gui/cw_num_pad.h"
#include "shared/gui/gui_utils.h"
#include "shared/gui/hex_editor.h"
#include "shared/gui/masked_field.h"
#include "shared/gui/strict_int_validator.h"

#include "ui_tst_block_edit.h"

#include <QIntValidator>
#include <QKeyEvent>
#include <QMessageBox>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QScrollArea>

#include <algorithm>
#include <climits>
#include <cmath>

using namespace Tester;

namespace {

constexpr int kWordMicroseconds = 20;
// A monitored part of 33 words is observed for 20 * 33 + 14 = 674 us.
constexpr int kObservationSlack = 14; // added to a monitored part's words
constexpr int kReplyGap = 4;          // a reply after a generated part starts 4 us later
// Lies outside the 0 to 30 range of the address validators, so it enters a field through the
// broadcast option and not as a finished typed entry.
constexpr int kBroadcastAddress = 31;

// A field's number: 0 when its text is no number. A real number (a pause typed as 12.7)
// keeps its whole part and its sign: 12.7 is 12 and -3.9 is -3.
int number(const QLineEdit* field)
{
    bool ok = false;
    const double value = field->text().trimmed().toDouble(&ok);
    if (!ok)
        return 0;
    // The value is limited while still a double, because converting a double that does not fit
    // into int is undefined behaviour.
    return int(std::clamp(std::trunc(value), double(INT_MIN), double(INT_MAX)));
}

// The field's number within its validator's range: what the field will hold once its
// editing finishes.
int boundedNumber(const QLineEdit* field)
{
    // Lets calculations run during typing: an emptied word count reads as 0 and comes back as 1,
    // the bottom of its range, while the field itself stays empty. A field without an integer
    // validator gives its plain number.
    const int value = number(field);
    const auto* range = qobject_cast<const QIntValidator*>(field->validator());
    return range ? std::clamp(value, range->bottom(), range->top()) : value;
}

// The range of a number field. The two-digit fields also carry the input mask "99; ", whose
// blank positions reach the validator as spaces: without looking past them, a field could
// never be emptied or hold one digit (Backspace and Delete would be refused).
class RangeValidator : public QIntValidator {
public:
    RangeValidator(int bottom, int top, QObject* parent) : QIntValidator(bottom, top, parent) {}
    State validate(QString& input, int& position) const override
    {
        return validate_without_mask_blanks<QIntValidator>(*this, input, position);
    }
};

// The range of the pause, which may also be typed as a real number with a sign: its whole
// part is judged as the other number fields judge theirs, and a negative one is below the
// range, which applies when the edit ends (see clampToRange).
class PauseValidator : public QIntValidator {
public:
    PauseValidator(int bottom, int top, QObject* parent) : QIntValidator(bottom, top, parent) {}
    State validate(QString& input, int& position) const override
    {
        // Allows one leading minus, digits and one point. Empty text also matches and is sorted
        // out below.
        static const QRegularExpression shape(QStringLiteral("^-?[0-9]*(\\.[0-9]*)?$"));
        if (!shape.match(input).hasMatch())
            return Invalid;
        QString whole = input.section(QLatin1Char('.'), 0, 0);
        const bool negative = whole.startsWith(QLatin1Char('-'));
        if (negative)
            whole.remove(0, 1);
        if (whole.isEmpty())
            return Intermediate; // nothing, a sign or a point typed yet
        // Judges a copy without sign and fraction. "12.7" is judged as 12; "-7" is judged as 7 and
        // then lowered to Intermediate, so it can be typed but is not accepted, and clampToRange
        // makes it 5.
        const State state = QIntValidator::validate(whole, position);
        return negative && state != Invalid ? Intermediate : state;
    }
};

// Text that is no hexadecimal number gives 0, and the mask keeps the result within one 16-bit
// word.
unsigned hexNumber(const QString& text) { return text.trimmed().toUInt(nullptr, 16) & 0xFFFFu; }

// Packs address, transmit bit, subaddress and count from the top bits down. Address 5, transmit 1,
// subaddress 2 and 32 words give 10240 + 1024 + 64 + 0 = 11328, hex 2C40. A count of 32 is coded
// as 0 by the remainder; a mode code goes into the same five bits.
unsigned commandWord(int address, int transmit, int subaddress, int count)
{
    return unsigned(address) * 2048 + unsigned(transmit) * 1024 + unsigned(subaddress % 32) * 32 + unsigned(count % 32);
}

// Four upper-case hexadecimal digits with leading zeros. The build methods parse this text again
// with hexNumber, so the format has to stay readable for it.
QString wordText(unsigned word) { return QStringLiteral("%1").arg(word & 0xFFFFu, 4, 16, QLatin1Char('0')).toUpper(); }

} // namespace

// The buffer's 100 words cover the largest count a field accepts, 99 for a free block. The
// interval texts are indexed by block type: 0 for a free block, 1 to 3 for the formatted messages,
// 4 for a mode command and 5 for the pause.
TstBlockEdit::TstBlockEdit(QWidget* parent, BaseType* frame)
    : QWidget(parent),
      current_(frame),
      frame_(frame),
      ui_(std::make_unique<Ui::TstBlockEditClass>()),
      data_words_(std::make_shared<std::array<quint16, 100>>()),
      interval_texts_{QStringLiteral("4"), QStringLiteral("4"), QStringLiteral("4"), QStringLiteral("4"),
                      QStringLiteral("4"), QStringLiteral("100")}
{
    ui_->setupUi(this);
    Ui::TstBlockEditClass& f = *ui_;

    // Puts the stack of pages into a scroll area at the stack's old place. Size and position have
    // to be read before the stack is moved to 0,0 and handed over; the 20 extra pixels of width
    // leave room for the vertical scroll bar.
    scroll_ = new QScrollArea(this);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setFixedSize(f.stackw->width() + 20, f.stackw->height());
    scroll_->move(f.stackw->pos());
    adjustSize();
    f.stackw->move(0, 0);
    scroll_->setWidget(f.stackw);
    adjustSize();

    // Both distances are taken from the layout as designed, before placeAddBox first moves
    // anything. Later resizes keep to them.
    bottom_margin_ = height() - (f.groupbox_Add->y() + f.groupbox_Add->height());
    scroll_gap_ = f.groupbox_Add->y() - (scroll_->y() + scroll_->height());
    placeAddBox();
    clearData();

    auto* addresses = new RangeValidator(0, 30, this);
    auto* subaddresses = new RangeValidator(1, 30, this);
    auto* wordCounts = new RangeValidator(1, 32, this);
    auto* blockCounts = new RangeValidator(1, 99, this);
    // The times reach no further than the generator's image holds, so whatever is added
    // here runs as it was typed.
    auto* intervals = new RangeValidator(0, int(tst::kMaxPlainGap), this);
    auto* observation = new RangeValidator(0, int(tst::kMaxTimeOut), this);
    auto* pauses = new PauseValidator(5, int(tst::kMaxControlTime), this);
    for (QLineEdit* field : {f.ed_RTr, f.ed_RTt, f.ed_MC_RT})
        field->setValidator(addresses);
    for (QLineEdit* field : {f.ed_SAr, f.ed_SAt})
        field->setValidator(subaddresses);
    f.ed_WC->setValidator(wordCounts);
    f.ed_Block_WC->setValidator(blockCounts);
    for (QLineEdit* field : {f.ed_Interval, f.ed_MC_Interval, f.ed_Block_Interval})
        field->setValidator(intervals);
    f.ed_Block_ResponseTimeout->setValidator(observation);
    f.ed_Pause->setValidator(pauses);

    f.ed_Block_Data->setSizeMode(2);
    f.radio_Pause->setChecked(true);
    // Called by hand because the signals are connected further down; the first layout thus runs
    // once, with no slot reacting to the texts it sets.
    enableWidgets();

    for (QComboBox* box : {f.co_blockType, f.co_MC})
        connect(box, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &TstBlockEdit::enableWidgets);
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(f.ch_Broadcast),
                                    static_cast<QAbstractButton*>(f.ch_MC_Broadcast),
                                    static_cast<QAbstractButton*>(f.ra_BC_Mon), static_cast<QAbstractButton*>(f.ra_RTt_Mon),
                                    static_cast<QAbstractButton*>(f.ra_RTr_Mon),
                                    static_cast<QAbstractButton*>(f.ra_MC_BC_Mon),
                                    static_cast<QAbstractButton*>(f.ra_MC_RT_Mon),
                                    static_cast<QAbstractButton*>(f.ra_Block_Mon),
                                    static_cast<QAbstractButton*>(f.ch_Block_et),
                                    static_cast<QAbstractButton*>(f.ch_Block_ResponseTimeout)})
        connect(button, &QAbstractButton::toggled, this, &TstBlockEdit::enableWidgets);
    for (QToolButton* button : {f.btn_RTr, f.btn_SAr, f.btn_RTt, f.btn_SAt, f.btn_WC, f.btn_MC_RT, f.btn_Block_WC})
        connect(button, &QToolButton::clicked, this, &TstBlockEdit::numberBtnClicked);
    // A deleted digit's place in a mode-code data word reads as 0. (The number fields bring
    // their text into range themselves when their edit ends: see eventFilter.)
    fill_gaps_when_edit_ends(f.ed_MC_BC_DW);
    fill_gaps_when_edit_ends(f.ed_MC_RT_DW);
    // textChanged also fires when the program sets the text, so a count corrected by clampToRange
    // resizes the data editors and updates the command words as well.
    connect(f.ed_WC, &QLineEdit::textChanged, this, &TstBlockEdit::setDataSize);
    connect(f.ed_WC, &QLineEdit::textChanged, this, &TstBlockEdit::calculate);
    connect(f.ed_Block_WC, &QLineEdit::textChanged, this, &TstBlockEdit::setBlockDataSize);
    for (QToolButton* button : {f.btn_BC_clearData, f.btn_RT_clearData, f.btn_Block_clearData})
        connect(button, &QToolButton::clicked, this, &TstBlockEdit::clearData);
    for (QLineEdit* field : {f.ed_Interval, f.ed_MC_Interval, f.ed_Block_Interval, f.ed_Pause})
        connect(field, &QLineEdit::textChanged, this, &TstBlockEdit::IntervalChanged);
    for (QLineEdit* field : {f.ed_RTt, f.ed_SAt, f.ed_RTr, f.ed_SAr, f.ed_MC_RT})
        connect(field, &QLineEdit::textChanged, this, &TstBlockEdit::calculate);
    connect(f.co_MC_SA, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &TstBlockEdit::calculate);
    connect(f.btn_AddAbove, &QPushButton::clicked, this, &TstBlockEdit::AddAboveClick);
    connect(f.btn_AddBelow, &QPushButton::clicked, this, &TstBlockEdit::AddBelowClick);
    for (HexEditor* editor : {f.ed_BCData, f.ed_RTData, f.ed_Block_Data})
        connect(editor, &HexEditor::isModifiedChanged, this, &TstBlockEdit::resetEdModified);
    // A typed number is brought into range once its editing is finished: a field whose
    // minimum is 5 must still take "12" typed digit by digit. (A field's own editingFinished
    // comes only for a number already in range, hence the filter.)
    for (QLineEdit* field : numberFields())
        field->installEventFilter(this);
}

TstBlockEdit::~TstBlockEdit() = default;

// The frame itself becomes the current index, which insertPosition reads as "append at the end".
// With a null frame addElement does nothing.
void TstBlockEdit::setFrame(BaseType* frame)
{
    frame_ = frame;
    current_ = ComplexIndex(frame);
}

void TstBlockEdit::setOverlayNotifier(OverlayNotifier notifier) { notifier_ = std::move(notifier); }

void TstBlockEdit::currentChanged(ComplexIndex current) { current_ = current; }

int TstBlockEdit::blockType() const { return ui_->co_blockType->currentIndex(); }

int TstBlockEdit::modeCode() const
{
    const int index = ui_->co_MC->currentIndex();
    return index <= 8 ? index : index + 7; // items 9-14 are the codes 16-21
}

// ---- layout

void TstBlockEdit::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeAddBox();
}

// Keeps the box with the add buttons at its designed distance from the bottom edge and gives the
// scroll area the height left above it, down to zero in a very low window. The null check covers a
// resize before the constructor has made the scroll area.
void TstBlockEdit::placeAddBox()
{
    QGroupBox* add = ui_->groupbox_Add;
    add->move(add->x(), height() - bottom_margin_ - add->height());
    if (scroll_)
        scroll_->setFixedHeight(std::max(0, add->y() - scroll_gap_ - scroll_->y()));
}

// Resizes a page to the panels it shows at present, then the stack to the page, so the scroll area
// offers no empty space. A null page stands for the one on show.
void TstBlockEdit::adjustPage(QWidget* page)
{
    Ui::TstBlockEditClass& f = *ui_;
    if (!page)
        page = f.stackw->currentWidget();
    QWidget* container = page == f.page_Message ? f.vl_Message : page == f.page_MC ? f.vl_MC : nullptr;
    if (container) {
        int height = 0;
        int shown = 0;
        for (QWidget* panel : container->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            // isHidden() tells whether the panel itself was hidden. isVisible() would be false for
            // every panel here while the page is not yet on show, as when enableWidgets calls.
            if (panel->isHidden())
                continue;
            height += std::max(panel->minimumHeight(), panel->sizeHint().height());
            ++shown;
        }
        // Gaps lie between panels: three shown panels add two spacings, and none or one adds
        // nothing.
        height += std::max(0, shown - 1) * container->layout()->spacing();
        container->resize(container->width(), height);
    } else if (page == f.page_Block) {
        f.pan_Block->setFixedSize(f.pan_Block->width(), f.ed_Block_Data->y() + f.ed_Block_Data->height() + 40);
    }
    // childrenRect() leaves out hidden children, so the page shrinks with them; 4 pixels remain as
    // a margin.
    const QRect content = page->childrenRect();
    page->resize(content.x() + content.width() + 4, content.y() + content.height() + 4);
    f.stackw->resize(page->size());
}

// ---- fields

void TstBlockEdit::clampToRange(QLineEdit* field)
{
    const auto* range = qobject_cast<const QIntValidator*>(field->validator());
    // A real number (a pause) shows its whole part once its edit ends, as it is kept.
    const bool whole = !field->text().contains(QLatin1Char('.'));
    // A pause of "12.7" is acceptable to its validator but goes on, because its fraction has to be
    // dropped from the display.
    if (!range || (field->hasAcceptableInput() && whole))
        return;
    // The terminal address fields show 31 while broadcast is on; that is no typing error.
    const bool broadcastAddress = (field == ui_->ed_RTr || field == ui_->ed_MC_RT) && ui_->ch_Broadcast->isChecked();
    if (broadcastAddress)
        return;
    const int value = number(field);
    const int clamped = std::clamp(value, range->bottom(), range->top());
    // Text is set just when it has to change: "12.7" becomes 12, "-3.9" becomes 5 in the pause,
    // and an empty address becomes 0 although its number was already in range.
    if (clamped != value || !whole || field->text().trimmed().isEmpty())
        field->setText(QString::number(clamped));
}

// This list drives both the event filter and clampAllFields. A number field left out of it would
// not be brought into range when its editing ends or when an element is added.
QList<QLineEdit*> TstBlockEdit::numberFields() const
{
    const Ui::TstBlockEditClass& f = *ui_;
    return {f.ed_RTr,         f.ed_SAr,         f.ed_RTt,           f.ed_SAt,
            f.ed_WC,          f.ed_MC_RT,       f.ed_Block_WC,      f.ed_Interval,
            f.ed_MC_Interval, f.ed_Block_Interval, f.ed_Block_ResponseTimeout, f.ed_Pause};
}

// Covers a field whose editing has not ended when the element is added, for example when the
// button was triggered without taking the focus.
void TstBlockEdit::clampAllFields()
{
    for (QLineEdit* field : numberFields())
        clampToRange(field);
}

// Leaving a field or pressing Return or Enter counts as the end of editing. The event is not
// consumed, so the field still handles it afterwards, with the corrected text.
bool TstBlockEdit::eventFilter(QObject* watched, QEvent* event)
{
    auto* field = qobject_cast<QLineEdit*>(watched);
    if (field && numberFields().contains(field)) {
        const auto* key = event->type() == QEvent::KeyPress ? static_cast<QKeyEvent*>(event) : nullptr;
        if (event->type() == QEvent::FocusOut || (key && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)))
            clampToRange(field);
    }
    return QWidget::eventFilter(watched, event);
}

void TstBlockEdit::IntervalChanged(const QString& text)
{
    // Stores the text under the type chosen now. The check skips an empty selection, whose index
    // is -1, and a type without an interval of its own.
    const int type = blockType();
    if (type >= 0 && type < int(interval_texts_.size()))
        interval_texts_[size_t(type)] = text;
}

void TstBlockEdit::setDataSize(const QString&)
{
    const unsigned count = unsigned(boundedNumber(ui_->ed_WC));
    // Points at the first word but shares ownership of the whole array. Both editors get the same
    // pointer, so data typed for the controller is also the terminal's data when the type changes.
    const std::shared_ptr<quint16> words(data_words_, data_words_->data());
    ui_->ed_BCData->setBuffer(words, count);
    ui_->ed_RTData->setBuffer(words, count);
}

void TstBlockEdit::setBlockDataSize(const QString&)
{
    const int count = boundedNumber(ui_->ed_Block_WC);
    ui_->ed_Block_Data->setBuffer(std::shared_ptr<quint16>(data_words_, data_words_->data()), unsigned(count));
    // The time follows the count: 3 words give 20 * 3 + 14 = 74 us. Setting it here replaces a
    // time typed earlier.
    ui_->ed_Block_ResponseTimeout->setText(QString::number(kWordMicroseconds * count + kObservationSlack));
    // The data editor's size may have changed with the count, so the page on show is measured
    // again.
    adjustPage(nullptr);
}

// One buffer stands behind the three editors, so any of the clear buttons empties it for every
// block type. The editors are repainted because the words change behind their backs.
void TstBlockEdit::clearData()
{
    data_words_->fill(0);
    for (HexEditor* editor : {ui_->ed_BCData, ui_->ed_RTData, ui_->ed_Block_Data})
        editor->update();
}

// Takes the modified mark back as soon as an editor sets it. The signal that may follow carries
// false and ends at the test, so this does not loop.
void TstBlockEdit::resetEdModified(bool modified)
{
    auto* editor = qobject_cast<HexEditor*>(sender());
    if (modified && editor && editor->isModified())
        editor->setModified(false);
}

void TstBlockEdit::numberBtnClicked()
{
    Ui::TstBlockEditClass& f = *ui_;
    struct Pad {
        QToolButton* button;
        QLineEdit* field;
        int mode;
    };
    const Pad pads[] = {{f.btn_RTr, f.ed_RTr, 0},  {f.btn_SAr, f.ed_SAr, 1},       {f.btn_RTt, f.ed_RTt, 0},
                        {f.btn_SAt, f.ed_SAt, 1},  {f.btn_WC, f.ed_WC, 5},         {f.btn_MC_RT, f.ed_MC_RT, 0},
                        {f.btn_Block_WC, f.ed_Block_WC, 12}};
    // One slot serves seven buttons; the sender selects the field and the pad's mode from the
    // table.
    const auto pad = std::find_if(std::begin(pads), std::end(pads), [this](const Pad& p) { return p.button == sender(); });
    if (pad == std::end(pads))
        return;
    QLineEdit* field = pad->field;
    // A negative result leaves the field's text as it was. For the block's word count, kOthers
    // moves the cursor to the start of the field so a number can be typed there.
    const int result = mko::gui::CWNumPad::ask_number(popup_point_below(field), pad->mode, -1);
    if (result >= 0) {
        set_two_digit_text(field, result);
        clampToRange(field); // a pad choice is a finished entry: 0 words becomes 1
        field->setFocus(Qt::TabFocusReason);
    } else if (result == mko::gui::CWNumPad::kOthers && field == f.ed_Block_WC) {
        field->setCursorPosition(0);
        field->setFocus(Qt::OtherFocusReason);
    }
}

// ---- showing the parts of the chosen type

void TstBlockEdit::enableWidgets()
{
    // Brings the whole form in line with the chosen type and options. It may run again inside
    // itself when it clears a broadcast box, and that ends there, because toggled fires only on a
    // real change.
    Ui::TstBlockEditClass& f = *ui_;
    const int type = blockType();
    QWidget* page = nullptr;
    // An empty page is shown while the panels of the next page are hidden, shown and measured; the
    // finished page replaces it below.
    if (type >= BcToRt && type <= ModeCommand)
        f.stackw->setCurrentWidget(f.page_Empty);

    if (type == FreeBlock) {
        f.ed_Block_Interval->setText(interval_texts_[0]);
        page = f.page_Block;
    } else if (type >= BcToRt && type <= RtToRt) {
        // Three message types share this field, so it gets the text kept for the chosen one.
        // IntervalChanged then stores the same text under the same type, and the texts of the
        // other types stay as they were.
        f.ed_Interval->setText(interval_texts_[size_t(type)]);
        // A message to the controller has no broadcast form. The box is cleared before its state
        // is read below, so the panels are laid out for the corrected state.
        if (type == RtToBc)
            f.ch_Broadcast->setChecked(false);
        f.ch_Broadcast->setEnabled(type != RtToBc);
        const bool broadcast = f.ch_Broadcast->isChecked();
        for (QWidget* data : {static_cast<QWidget*>(f.lab_BCData), static_cast<QWidget*>(f.ed_BCData),
                              static_cast<QWidget*>(f.btn_BC_clearData)})
            data->setVisible(type == BcToRt);
        f.pan_BC->setFixedHeight(type == BcToRt ? 168 : 90);
        f.pan_RTSAr->setVisible(type != RtToBc);
        f.pan_RTSAt->setVisible(type != BcToRt);
        // No terminal answers a broadcast, so the receiver's panel disappears along with its
        // options.
        f.pan_RTr->setVisible(type != RtToBc && !broadcast);
        f.pan_RTt->setVisible(type != BcToRt);
        f.lab_CW2->setVisible(type == RtToRt);
        page = f.page_Message;
    } else if (type == ModeCommand) {
        f.ed_MC_Interval->setText(interval_texts_[4]);
        const int code = modeCode();
        bool broadcastAllowed = true;
        // Starting assumption for a code without a description: codes with the 0x10 bit, 16 and
        // up, carry a data word from the controller. A found description replaces it, and its tr
        // then tells who sends the data: 0 the controller, 1 the terminal.
        bool controllerData = (code & 0x10) != 0;
        bool terminalData = false;
        if (const ModeCodeDesc* desc = find_mode_code(code)) {
            broadcastAllowed = desc->broadcast != 0;
            controllerData = desc->data && desc->tr == 0;
            terminalData = desc->data && desc->tr == 1;
        }
        if (!broadcastAllowed)
            f.ch_MC_Broadcast->setChecked(false);
        f.ch_MC_Broadcast->setEnabled(broadcastAllowed);
        f.pan_MC_RT->setVisible(!f.ch_MC_Broadcast->isChecked());
        // Visibility is more than display here: the mode-command builders add a data word exactly
        // when its field is not hidden.
        f.ed_MC_BC_DW->setVisible(controllerData);
        f.lab_MC_BC_DW->setVisible(controllerData);
        f.ed_MC_RT_DW->setVisible(terminalData);
        f.lab_MC_RT_DW->setVisible(terminalData);
        page = f.page_MC;
    } else if (type == Special) {
        f.stackw->setCurrentWidget(f.page_Spec);
        f.ed_Pause->setText(interval_texts_[5]);
    }
    if (page) {
        adjustPage(page);
        f.stackw->setCurrentWidget(page);
    }

    const bool broadcast = f.ch_Broadcast->isChecked();
    for (QWidget* address : {static_cast<QWidget*>(f.ed_RTr), static_cast<QWidget*>(f.btn_RTr),
                             static_cast<QWidget*>(f.ed_MC_RT), static_cast<QWidget*>(f.btn_MC_RT)})
        address->setEnabled(!broadcast);
    if (broadcast) {
        f.ed_RTr->setText(QString::number(kBroadcastAddress));
        f.ed_MC_RT->setText(QString::number(kBroadcastAddress));
    }

    // These boxes decide whether a monitored part gets a template, so they appear just while the
    // part is set to be monitored.
    f.ch_BC_et->setVisible(f.ra_BC_Mon->isChecked());
    f.ch_RTt_et->setVisible(f.ra_RTt_Mon->isChecked());
    f.ch_RTr_et->setVisible(f.ra_RTr_Mon->isChecked());
    f.ch_MC_BC_et->setVisible(f.ra_MC_BC_Mon->isChecked());
    f.ch_MC_RT_et->setVisible(f.ra_MC_RT_Mon->isChecked());

    const bool monitored = f.ra_Block_Mon->isChecked();
    f.stackw_Block_Type->setCurrentIndex(monitored ? 1 : 0);
    // "Either channel" makes sense for monitoring alone. If X stayed checked for a generated
    // block, addElement would see that A is not checked and build the block on channel B.
    if (!monitored && f.ra_Block_Ch_X->isChecked())
        f.ra_Block_Ch_A->setChecked(true);
    f.ra_Block_Ch_X->setEnabled(monitored);
    // Comparing values needs the template, so without it this option is cleared as well as
    // disabled.
    if (!f.ch_Block_et->isChecked())
        f.ch_Block_CheckValues->setChecked(false);
    f.ch_Block_CheckValues->setEnabled(f.ch_Block_et->isChecked());
    f.ed_Block_ResponseTimeout->setEnabled(f.ch_Block_ResponseTimeout->isChecked());

    // Run at the end, when type, broadcast and the page on show are settled, because all three
    // calls depend on them.
    setDataSize(f.ed_WC->text());
    setBlockDataSize(f.ed_Block_WC->text());
    calculate();
}

// Writes the command and status words into the labels, from which the build methods take them. The
// fields are read within their ranges, so the display is already right while a number is half
// typed.
void TstBlockEdit::calculate()
{
    Ui::TstBlockEditClass& f = *ui_;
    const bool broadcast = f.ch_Broadcast->isChecked();
    const int receiver = broadcast ? kBroadcastAddress : boundedNumber(f.ed_RTr);
    const int transmitter = boundedNumber(f.ed_RTt);
    const int count = boundedNumber(f.ed_WC);
    const int type = blockType();
    if (type >= BcToRt && type <= RtToRt) {
        // Example: receiver 3, subaddress 4, 2 words give 6144 + 128 + 2 = 6274, hex 1882.
        const unsigned receive = commandWord(receiver, 0, boundedNumber(f.ed_SAr), count);
        const unsigned transmit = commandWord(transmitter, 1, boundedNumber(f.ed_SAt), count);
        // The first command is the receive command, except for a message to the controller, which
        // has just the transmit one. Between two terminals the receive command goes first and the
        // transmit command second.
        f.lab_CW1->setText(wordText(type == RtToBc ? transmit : receive));
        f.lab_CW2->setText(wordText(type == RtToRt ? transmit : 0));
        // A status word holds the terminal's address in its top five bits and zeros elsewhere:
        // address 3 gives 1800.
        f.lab_SWt->setText(wordText(unsigned(transmitter) * 2048));
        f.lab_SWr->setText(wordText(unsigned(receiver) * 2048));
    } else if (type == ModeCommand) {
        const int address = broadcast ? kBroadcastAddress : boundedNumber(f.ed_MC_RT);
        const int code = modeCode();
        const ModeCodeDesc* desc = find_mode_code(code);
        const int transmit = desc ? desc->tr : 1;
        const int subaddress = f.co_MC_SA->currentText().toInt();
        f.lab_MC_CW->setText(wordText(commandWord(address, transmit, subaddress, code)));
        f.lab_MC_SW->setText(wordText(unsigned(address) * 2048));
    }
}

// ---- building and inserting elements

namespace {

// The words of one part of a formatted message, in bus order.
struct PartWords {
    // Two lists of equal length, matched by index. Words go in through add, which extends both;
    // filling one directly would break appendPart, which walks them together.
    std::vector<quint16> values;
    std::vector<Synchro> syncs;
    void add(unsigned value, Synchro sync)
    {
        values.push_back(quint16(value));
        syncs.push_back(sync);
    }
    void addData(const quint16* words, int count)
    {
        for (int i = 0; i < count; ++i)
            add(words[i], DataWord);
    }
};

enum Purpose { Generate, Monitor, Skip };

Purpose purposeOf(const QRadioButton* generate, const QRadioButton* monitor)
{
    // With neither button checked the part is skipped, and appendPart then adds no block.
    return generate->isChecked() ? Generate : monitor->isChecked() ? Monitor : Skip;
}

// Appends the part's block to the message: generated (with the start gap and overlay of its
// first word) or monitored (observing 20 us per word + 14, with or without a template).
void appendPart(MessageUsual& message, Purpose purpose, const PartWords& part, Channel channel, bool overload,
                unsigned gap, bool withTemplate)
{
    if (purpose == Generate) {
        BlockGenerate block;
        block.channel = channel;
        block.overload = overload;
        for (size_t i = 0; i < part.values.size(); ++i) {
            WordGSW word;
            word.sync = part.syncs[i];
            word.value = part.values[i];
            word.error = false;
            // The start gap belongs to the block's first word; the following words keep the
            // default gap of a new word.
            if (i == 0)
                word.gap = gap;
            block.appendChild(&word);
        }
        message.appendChild(&block);
    } else if (purpose == Monitor) {
        // Without a template the block accepts any channel and ignores the structure. The expected
        // words are stored all the same, and their number still sets the observation time.
        BlockMonitor block;
        block.channel = withTemplate ? channel : any;
        block.check_type = withTemplate ? Structure : Ignore;
        block.time_out = uint32_t(kWordMicroseconds * int(part.values.size()) + kObservationSlack);
        for (size_t i = 0; i < part.values.size(); ++i) {
            WordMon word;
            word.sync = part.syncs[i];
            word.value = part.values[i];
            block.appendChild(&word);
        }
        message.appendChild(&block);
    }
}

} // namespace

// Adds plain data words without a fault or a gap. The caller sets the gap of the first word
// afterwards.
void TstBlockEdit::addGeneratedWords(BlockGenerate& block, int count, const quint16* words)
{
    for (int i = 0; i < count; ++i) {
        WordGSW word;
        word.sync = DataWord;
        word.value = words[i];
        word.error = false;
        block.appendChild(&word);
    }
}

// `checkValues` is the state of "значения"; what it should change is not settled, so the
// words keep their full mask and expected value either way.
void TstBlockEdit::addMonitoredWords(BlockMonitor& block, int count, const quint16* words, bool checkValues)
{
    Q_UNUSED(checkValues)
    for (int i = 0; i < count; ++i) {
        WordMon word;
        word.sync = DataWord;
        word.value = words[i];
        block.appendChild(&word);
    }
}

// Builds what the controller sends: one command word, a second one between two terminals, or
// command and data when it sends to a terminal.
void TstBlockEdit::buildControllerPart(MessageUsual& message)
{
    Ui::TstBlockEditClass& f = *ui_;
    const int type = blockType();
    PartWords part;
    part.add(hexNumber(f.lab_CW1->text()), Com_StatWord);
    if (type == RtToRt)
        part.add(hexNumber(f.lab_CW2->text()), Com_StatWord);
    if (type == BcToRt)
        part.addData(data_words_->data(), boundedNumber(f.ed_WC));
    // The interval is read without limits because addElement has already brought the field into
    // its range, so the conversion to unsigned meets no negative number.
    appendPart(message, purposeOf(f.ra_BC_GSW, f.ra_BC_Mon), part, f.ra_Ch_A->isChecked() ? A : B,
               f.ch_Overrun->isChecked(), unsigned(number(f.ed_Interval)), f.ch_BC_et->isChecked());
}

void TstBlockEdit::buildTransmitterPart(MessageUsual& message)
{
    Ui::TstBlockEditClass& f = *ui_;
    PartWords part;
    part.add(hexNumber(f.lab_SWt->text()), Com_StatWord);
    part.addData(data_words_->data(), boundedNumber(f.ed_WC));
    // The 4 us reply gap applies when this program also generates the command. After a monitored
    // or skipped command the gap is 0.
    const unsigned gap = f.ra_BC_GSW->isChecked() ? kReplyGap : 0;
    appendPart(message, purposeOf(f.ra_RTt_GSW, f.ra_RTt_Mon), part, f.ra_Ch_A->isChecked() ? A : B, false, gap,
               f.ch_RTt_et->isChecked());
}

// The receiver answers with its status word alone, so there are no data words to add.
void TstBlockEdit::buildReceiverPart(MessageUsual& message)
{
    Ui::TstBlockEditClass& f = *ui_;
    PartWords part;
    part.add(hexNumber(f.lab_SWr->text()), Com_StatWord);
    // Between two terminals the transmitter's data comes just before this status; otherwise the
    // controller's part does. The reply gap depends on whether that preceding part is generated.
    const QRadioButton* before = blockType() == RtToRt ? f.ra_RTt_GSW : f.ra_BC_GSW;
    const unsigned gap = before->isChecked() ? kReplyGap : 0;
    appendPart(message, purposeOf(f.ra_RTr_GSW, f.ra_RTr_Mon), part, f.ra_Ch_A->isChecked() ? A : B, false, gap,
               f.ch_RTr_et->isChecked());
}

void TstBlockEdit::buildModeControllerPart(MessageUsual& message)
{
    Ui::TstBlockEditClass& f = *ui_;
    PartWords part;
    part.add(hexNumber(f.lab_MC_CW->text()), Com_StatWord);
    // enableWidgets has hidden the field for codes without controller data. isHidden() gives that
    // decision even when the form itself is not on screen.
    if (!f.ed_MC_BC_DW->isHidden())
        part.add(hexNumber(masked_number(f.ed_MC_BC_DW)), DataWord);
    appendPart(message, purposeOf(f.ra_MC_BC_GSW, f.ra_MC_BC_Mon), part, f.ra_MC_Ch_A->isChecked() ? A : B,
               f.ch_MC_Overrun->isChecked(), unsigned(number(f.ed_MC_Interval)), f.ch_MC_BC_et->isChecked());
}

void TstBlockEdit::buildModeTerminalPart(MessageUsual& message)
{
    Ui::TstBlockEditClass& f = *ui_;
    PartWords part;
    part.add(hexNumber(f.lab_MC_SW->text()), Com_StatWord);
    if (!f.ed_MC_RT_DW->isHidden())
        part.add(hexNumber(masked_number(f.ed_MC_RT_DW)), DataWord);
    // Same rule as for the other replies: the gap is used when the command before it is generated.
    const unsigned gap = f.ra_MC_BC_GSW->isChecked() ? kReplyGap : 0;
    appendPart(message, purposeOf(f.ra_MC_RT_GSW, f.ra_MC_RT_Mon), part, f.ra_MC_Ch_A->isChecked() ? A : B, false,
               gap, f.ch_MC_RT_et->isChecked());
}

// One bit for each generated part: 0x40 for the controller, 0x20 for the terminal that replies, or
// transmits between two terminals, and 0x10 for the receiver there. With controller and receiver
// generated and the transmitter monitored the result is 0x50. A broadcast receiver does not count,
// since its panel is hidden and its button may be left over from before.
int TstBlockEdit::roleBits(int type) const
{
    const Ui::TstBlockEditClass& f = *ui_;
    const bool broadcast = f.ch_Broadcast->isChecked();
    int role = 0;
    switch (type) {
    case BcToRt:
    case RtToBc:
    case RtToRt:
        if (f.ra_BC_GSW->isChecked())
            role |= 0x40;
        if (type == BcToRt ? (!broadcast && f.ra_RTr_GSW->isChecked()) : f.ra_RTt_GSW->isChecked())
            role |= 0x20;
        if (type == RtToRt && !broadcast && f.ra_RTr_GSW->isChecked())
            role |= 0x10;
        break;
    case ModeCommand:
        if (f.ra_MC_BC_GSW->isChecked())
            role |= 0x40;
        if (!f.ch_MC_Broadcast->isChecked() && f.ra_MC_RT_GSW->isChecked())
            role |= 0x20;
        break;
    default: break;
    }
    return role;
}

// Only the parts the message type shows count: a "Пропустить" left on a hidden panel (the
// receiving terminal of a broadcast, the transmitter of a BC to RT message) changes nothing.
bool TstBlockEdit::skipsAShownPart(int type) const
{
    const Ui::TstBlockEditClass& f = *ui_;
    const bool broadcast = f.ch_Broadcast->isChecked();
    switch (type) {
    case BcToRt: return f.ra_BC_skip->isChecked() || (!broadcast && f.ra_RTr_skip->isChecked());
    case RtToBc: return f.ra_BC_skip->isChecked() || f.ra_RTt_skip->isChecked();
    case RtToRt:
        return f.ra_BC_skip->isChecked() || f.ra_RTt_skip->isChecked() || (!broadcast && f.ra_RTr_skip->isChecked());
    case ModeCommand:
        return f.ra_MC_BC_skip->isChecked() || (!f.ch_MC_Broadcast->isChecked() && f.ra_MC_RT_skip->isChecked());
    default: return false;
    }
}

// Turns the current index into a row of the frame. With the selection inside message 2, on a block
// or a word, "above" gives 2 and "below" gives 3. Without a usable selection the element goes to
// the end.
int TstBlockEdit::insertPosition(int where)
{
    // An index the window left on a node no longer in the frame counts as none.
    if (!current_.isValid() || current_.item() == frame_ || !frame_->find(current_.item()).isValid())
        return frame_->childCount();
    const ComplexIndex message = current_.toLevel(MessageLevel);
    if (!message.isValid())
        return 0;
    return message.row() + (where == 1 ? 1 : 0);
}

void TstBlockEdit::AddAboveClick() { addElement(0); }

void TstBlockEdit::AddBelowClick() { addElement(1); }

// Collects the element in the order the helpers need. It returns without a change when there is no
// frame, when no special command is chosen, or when nothing was left to insert.
void TstBlockEdit::addElement(int where)
{
    if (!frame_)
        return;
    Ui::TstBlockEditClass& f = *ui_;
    // Must come before building: the builders read raw numbers from the fields and command words
    // from the labels. The call to calculate then renews the labels even if no text had to change.
    clampAllFields();
    calculate();
    insert_pos_ = insertPosition(where);

    const int type = blockType();
    std::unique_ptr<BaseType> element;
    if (type == FreeBlock) {
        const int count = boundedNumber(f.ed_Block_WC);
        if (count <= 0)
            return;
        auto message = std::make_unique<MessageFree>();
        if (f.ra_Block_GSW->isChecked()) {
            BlockGenerate block;
            block.channel = f.ra_Block_Ch_A->isChecked() ? A : B;
            block.overload = f.ch_Block_Overrun->isChecked();
            addGeneratedWords(block, count, data_words_->data());
            // The first word exists because an empty count has already returned, and
            // addGeneratedWords adds nothing but WordGSW words, so the cast holds.
            static_cast<WordGSW*>(block.child(0))->gap = uint32_t(number(f.ed_Block_Interval));
            message->appendChild(&block);
        } else {
            BlockMonitor block;
            block.check_type = Structure;
            block.channel = f.ra_Block_Ch_A->isChecked() ? A : f.ra_Block_Ch_B->isChecked() ? B : any;
            addMonitoredWords(block, count, data_words_->data(), f.ch_Block_CheckValues->isChecked());
            const bool limited = f.ch_Block_ResponseTimeout->isChecked();
            // Without a limit the time is 0 and infinity marks the block as open-ended; the two
            // are set together.
            block.time_out = limited ? uint32_t(number(f.ed_Block_ResponseTimeout)) : 0;
            block.infinity = !limited;
            // Without a template the channel chosen above is dropped as well. The time limit set
            // just before still holds.
            if (!f.ch_Block_et->isChecked()) {
                block.check_type = Ignore;
                block.channel = any;
            }
            message->appendChild(&block);
        }
        element = std::move(message);
    } else if (type >= BcToRt && type <= ModeCommand) {
        auto message = std::make_unique<MessageUsual>();
        const bool broadcast = f.ch_Broadcast->isChecked();
        // The list of types has the free block ahead of the formatted ones, hence the shift by
        // one. Types and formats have to stay in the same order.
        message->format = MessageFormats(type - 1);
        message->broadcast = type == RtToBc ? false : type == ModeCommand ? f.ch_MC_Broadcast->isChecked() : broadcast;
        if (type == ModeCommand) {
            buildModeControllerPart(*message);
            if (!message->broadcast)
                buildModeTerminalPart(*message);
        } else {
            // Blocks are appended in bus order: controller, transmitting terminal, receiving
            // terminal. The reply gaps computed in the builders rely on this order.
            buildControllerPart(*message);
            if (type != BcToRt)
                buildTransmitterPart(*message);
            if (type != RtToBc && !broadcast)
                buildReceiverPart(*message);
        }
        message->role = roleBits(type);
        // A message with a skipped part no longer has the full shape of its format, so its
        // remaining blocks go into a free message, without format, broadcast or role. If every
        // part was skipped, that message is empty and is dropped below.
        if (skipsAShownPart(type)) {
            auto plain = std::make_unique<MessageFree>();
            for (const BaseType* block : message->Subelements)
                plain->appendChild(block);
            element = std::move(plain);
        } else {
            element = std::move(message);
        }
    } else if (type == Special) {
        if (!f.radio_Pause->isChecked() && !f.radio_Loop->isChecked())
            return;
        auto terminal = std::make_unique<MessageTerminal>();
        terminal->code = f.radio_Pause->isChecked() ? Pause : Loop;
        if (terminal->code == Pause)
            terminal->time = uint32_t(number(f.ed_Pause));
        element = std::move(terminal);
    }
    // A pause or loop has no blocks by nature, so the test for an empty element leaves it out.
    if (!element || (element->childCount() == 0 && element->object_type != MessageTerminalType))
        return;
    insertElement(*element);
}

void TstBlockEdit::checkOverlay(BaseType* message) { FrameRules().updateOverlay(message); }

void TstBlockEdit::insertElement(const BaseType& element)
{
    const FrameRules rules;
    // The start as typed: once the insertion is told, the window's own checks may already
    // move an overlaid start, and the notice must still say from what to what.
    const unsigned typed = rules.messageTime(&element);
    // The two signals enclose the change, with the row known beforehand, so listeners can prepare
    // and then refresh.
    emit beginInsert(insert_pos_);
    frame_->insertChild(&element, insert_pos_);
    // From here on the work is done on the frame's own node, since the overlay check depends on
    // what stands before it.
    BaseType* message = frame_->child(insert_pos_);
    bool reset = false;
    // reset becomes true just when the message was overlaid on arrival and the check took that
    // away. This is remembered because the later state alone would look like an ordinary message.
    if (message && rules.startsOverlaid(message)) {
        checkOverlay(message);
        reset = !rules.startsOverlaid(message);
    }
    emit endInsert();

    // Fetched again because the listeners of endInsert have run in between and may have changed
    // the frame, or set none.
    message = frame_ ? frame_->child(insert_pos_) : nullptr;
    if (message && message->startsWithGenerate()) {
        const QString title = QStringLiteral("НАЛОЖЕНИЕ!");
        if (rules.startsOverlaid(message)) {
            BaseType* first = message->child(0);
            // Gives null when the block before is missing or is not a generated one.
            auto* earlier = dynamic_cast<BlockGenerate*>(ComplexIndex(first).previous().item());
            int generatorOffset = 0; // the compiler's business, not the editor's
            rules.placeOverlay(generatorOffset, earlier, first);
            const unsigned after = rules.messageTime(message);
            // The user hears of it just when the start really moved, for example from a typed 10
            // us to another value; an overlay that fits is inserted without a notice.
            if (after != typed)
                notify(title, QStringLiteral("Время наложения было скорректировано c %1 до %2 мкс!").arg(typed).arg(after));
        } else if (reset) {
            notify(title, QStringLiteral("Сообщение не может быть наложенно на предыдущее!\nНаложение было сброшено."));
        }
    }
    if (ui_->ch_SwitchToEditor->isChecked())
        emit swEdit();
}

// A notifier set from outside takes the message first. Otherwise a message box opens, unless
// printed_where_unseen reports that it has already dealt with the text, so a run without a user is
// not held up by a dialog.
void TstBlockEdit::notify(const QString& title, const QString& text)
{
    if (notifier_)
        notifier_(title, text);
    else if (!mko::core::printed_where_unseen(title, text))
        QMessageBox::warning(nullptr, title, text);
}
