/*
 * Shows one bus message as editable fields and builds a new message from them. setEditee unpacks
 * the command words into the members, setFormat arranges and fills the frames for the message
 * kind, and editee packs the members back into words. In between, the handlers of typed values,
 * number pads and menus store a value and emit editeeChanged. The kinds share the address,
 * subaddress and broadcast members, so these survive a switch of kind. While the editor changes
 * its own widgets it holds updating_, which keeps their toggle and index signals from being taken
 * for user input.
 */
#include "modules/bc/bcmsge.h"

#include "framework/core/base/text.h"
#include "framework/core/bus_words.h"
#include "shared/gui/cw_num_pad.h"
#include "shared/gui/gui_utils.h"
#include "shared/gui/hex_editor.h"
#include "shared/gui/masked_field.h"
#include "shared/gui/popup_menu.h"

#include <QCheckBox>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>
#include <vector>

using bc::MsgKind;
using bc::MsgWords;

namespace {

// Shown in msgFormat and offered in the kind menu, by kind.
const char* const kKindNames[] = {"КШ -> ОУ", "ОУ -> КШ", "ОУ -> ОУ", "Команда управления"};
// Frames a kind shows, bit 0 = rxTitleFrame … bit 5 = wcFrame.
const int kKindFrames[] = {0x22, 0x28, 0x2F, 0x10};

constexpr int kPadFromOne = mko::gui::CWNumPad::FromOne;

// Pixels QLineEdit keeps free on either side of its text, besides its text margins.
constexpr int kLineEditSideGap = 2;

bool two_digits_fit(const QFont& font, int room)
{
    const QFontMetricsF metrics(font);
    // Digits may differ in width, so the pairs 00 to 99 of equal digits are measured and the
    // widest one decides.
    qreal widest = 0;
    for (char digit = '0'; digit <= '9'; ++digit)
        widest = std::max(widest, metrics.horizontalAdvance(QString(2, QLatin1Char(digit))));
    return qRound(widest) + 1 <= room; // QLineEdit scrolls text wider than this (1 px: cursor)
}

// The two-digit fields are 18 pixels wide: with QLineEdit's side gaps the window font's two
// digits do not fit, the text scrolls and the first digit is cut off. The gaps are given back
// (negative text margins), and a font still too wide for the field is made smaller.
void show_two_digits_whole(QLineEdit* edit)
{
    edit->setTextMargins(-kLineEditSideGap, 0, -kLineEditSideGap, 0);
    const int room = edit->contentsRect().width();
    QFont font = edit->font();
    if (two_digits_fit(font, room))
        return;
    // Tries one pixel less at a time and stops at the first size that fits: a 13 pixel font goes
    // to 12, 11 and so on. Sizes of 6 and below are not tried, so if nothing fits the field ends
    // up with 7.
    for (int pixels = QFontInfo(font).pixelSize() - 1; pixels > 6; --pixels) {
        font.setPixelSize(pixels);
        if (two_digits_fit(font, room))
            break;
    }
    edit->setFont(font);
}

} // namespace

// ---- RtAddrField -------------------------------------------------------------------------

void RtAddrField::create(QWidget* parent, int y, const QString& name)
{
    // The three widgets belong to the Qt parent, which deletes them; this struct just keeps the
    // pointers.
    edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setGeometry(22, y, 18, 16);
    edit->setFrame(false);
    // Both places of the mask demand a digit, so a single digit counts as unfinished input until
    // its gap is filled. The editor's constructor arranges that with fill_gaps_in_masked_fields.
    edit->setInputMask(QStringLiteral("99;_"));
    button = new QToolButton(parent);
    button->setObjectName(name + QStringLiteral("_b"));
    button->setGeometry(41, y, 16, 16);
    button->setArrowType(Qt::DownArrow);
    button->setFocusPolicy(Qt::NoFocus);
    box = new QCheckBox(to_qstring(cp1251("Групповое")), parent);
    box->setObjectName(name + QStringLiteral("_bcast"));
    box->setGeometry(60, y, 100, 19);
}

void RtAddrField::setBroadcast(bool on)
{
    // A change of state emits toggled, which is connected to the editor's broadcast handlers. They
    // return at once while updating_ is set, so set that flag before calling this from the editor.
    box->setChecked(on);
    edit->setEnabled(!on);
    button->setEnabled(!on);
}

void RtAddrField::setAddress(int address)
{
    setBroadcast(false);
    set_two_digit_text(edit, address);
}

void RtAddrField::setBroadcastAddress()
{
    // The 31 is for display; the editor's address_ keeps the terminal address that returns when
    // the box is unchecked. setBroadcastDisabled also looks for this text when it turns broadcast
    // back on.
    setBroadcast(true);
    edit->setText(QStringLiteral("31"));
}

void RtAddrField::set(bool broadcast, int address)
{
    if (broadcast)
        setBroadcastAddress();
    else
        setAddress(address);
}

// ---- construction ------------------------------------------------------------------------

BcMsgEditor::BcMsgEditor(QWidget* parent, int kind) : QWidget(parent)
{
    // Has to come first, as it creates the frames that the two address fields are then placed in.
    setupUi(this);
    rxField_.create(rxFrame, 2, QStringLiteral("rxRt"));
    srvField_.create(srvFrame, 2, QStringLiteral("srvRt"));
    for (QLineEdit* edit : {rxField_.edit, rxSa, txRt, txSa, srvField_.edit, wc_cnt2, wc_code2})
        show_two_digits_whole(edit);
    hexed_ = new HexEditor(this);
    hexed_->setObjectName(QStringLiteral("hexed"));
    hexed_->resize(hexed_->sizeHint());
    apply_ = new QPushButton(this);
    apply_->setObjectName(QStringLiteral("apply"));
    apply_->resize(20, 20);
    apply_->setIcon(QIcon(QStringLiteral(":/icon/bcmsge/apply")));
    apply_->setToolTip(tr("Применить изменения слов данных"));
    apply_->setEnabled(false);

    // Each call places its second widget right after its first, so the chain must be built in
    // order from start to end.
    setTabOrder(msgFormat, rxField_.edit);
    setTabOrder(rxField_.edit, rxField_.box);
    setTabOrder(rxField_.box, rxSa);
    setTabOrder(rxSa, txRt);
    setTabOrder(txRt, txSa);
    setTabOrder(txSa, srvField_.edit);
    setTabOrder(srvField_.edit, srvField_.box);
    setTabOrder(srvField_.box, srvModeSelect);
    setTabOrder(srvModeSelect, srvCmd_b);
    setTabOrder(srvCmd_b, srvCmd);
    setTabOrder(srvCmd, srvDw);
    setTabOrder(srvDw, wc_cnt2);
    setTabOrder(wc_cnt2, hexed_);
    setTabOrder(hexed_, apply_);

    copy_palette_brush(wc_code2, QPalette::Active, QPalette::Window, QPalette::Base);

    connect(hexed_, &HexEditor::editingFinished, this, &BcMsgEditor::hexedChanged);
    connect(hexed_, &HexEditor::isModifiedChanged, apply_, &QPushButton::setEnabled);
    connect(rxField_.button, &QToolButton::clicked, this, &BcMsgEditor::rxRt_popup_btn_clicked);
    connect(srvField_.button, &QToolButton::clicked, this, &BcMsgEditor::srvRt_popup_btn_clicked);
    connect(rxField_.box, &QCheckBox::toggled, this, &BcMsgEditor::rxrt_bcast_toggled);
    connect(srvField_.box, &QCheckBox::toggled, this, &BcMsgEditor::svrt_bcast_toggled);
    // currentIndexChanged also fires when the code sets the index, which is why mode_changed tests
    // updating_.
    connect(srvModeSelect, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &BcMsgEditor::mode_changed);
    connect(wc_cnt2, &QLineEdit::editingFinished, this, &BcMsgEditor::wc_edit_end);
    connect(rxSa, &QLineEdit::editingFinished, this, &BcMsgEditor::rxsa_edit_end);
    connect(txSa, &QLineEdit::editingFinished, this, &BcMsgEditor::txsa_edit_end);
    connect(rxField_.edit, &QLineEdit::editingFinished, this, &BcMsgEditor::rxrt_edit_end);
    connect(txRt, &QLineEdit::editingFinished, this, &BcMsgEditor::txrt_edit_end);
    connect(srvField_.edit, &QLineEdit::editingFinished, this, &BcMsgEditor::svrt_edit_end);
    connect(srvDw, &QLineEdit::editingFinished, this, &BcMsgEditor::svdw_edit_end);
    // "5" in a two-digit field is 5, and a deleted digit's place in a word reads as 0.
    fill_gaps_in_masked_fields(this);

    setWordCount(1);
    set_two_digit_text(rxSa, subaddress_);
    set_two_digit_text(txSa, transmitSubaddress_);
    set_two_digit_text(txRt, transmitAddress_);
    rxField_.setAddress(address_);
    srvField_.setAddress(address_);
    // The kind indexes the tables of names and frames, so it is limited to 0..3; a 7 becomes 3.
    // Passing true for loading keeps the address and broadcast rules out of the first display.
    setFormat(MsgKind(qBound(0, kind, 3)), true);
    updating_ = false;
}

// ---- loading and building ----------------------------------------------------------------

void BcMsgEditor::setEditee(const MsgWords& words)
{
    // A command word holds the address in bits 15..11, the direction in bit 10, the subaddress in
    // bits 9..5 and the word count or mode code in bits 4..0. For example, 0x2C41 is address 5,
    // direction 1, subaddress 2, count 1.
    const quint16 first = words.cmd();
    const quint16 second = words.cmd2();
    updating_ = true;
    kind_ = words.kind();
    // The default set by setDefaultModeSa prepares a later switch to a mode command. A loaded mode
    // command overrides it below with its own subaddress.
    srvModeSelect->setCurrentIndex(modeSa31_ ? 1 : 0);

    // A terminal-to-controller message has no broadcast form: its address is loaded as it is.
    broadcast_ = kind_ != bc::RtToBc && words.is_broadcast() && !broadcastDisabled_;
    if (broadcast_)
        address_ = 0; // shown when the user unchecks the box
    else
        address_ = quint8(first >> 11);

    if (kind_ == bc::ModeCommand) {
        // Both subaddresses 0 and 31 mark a mode command; item 1 stands for 31, and editee turns
        // the item back into that number.
        srvModeSelect->setCurrentIndex(((first >> 5) & 0x1F) != 0 ? 1 : 0);
        modeCodeValue_ = first & 0x1F;
        modeTr_ = (first >> 10) & 1;
        // Its data word, when the record has one (also for a code the table does not know).
        if (words.data_count() > 0) {
            modeDataWord_ = words.data()[0];
            srvDw->setText(QStringLiteral("%1").arg(modeDataWord_, 4, 16, QLatin1Char('0')));
        }
        // The result is null for a code outside the table. modeCodeValue_ and modeTr_ still hold
        // the command's own values, so editee can give it back unchanged.
        modeCode_ = find_mode_code(modeCodeValue_);
        showModeCode();
    } else {
        subaddress_ = quint8((first >> 5) & 0x1F);
        const int count = first & 0x1F;
        // Five bits cannot hold 32, so the word carries 0 for it.
        setWordCount(count == 0 ? 32 : count);
    }
    if (kind_ == bc::BcToRt) {
        // The smaller number is used because the record may hold fewer words than its command
        // announces.
        const int n = std::min<int>(wordCount_, words.data_count());
        std::copy(words.data(), words.data() + n, data_->begin());
        // setWordCount attached the buffer before the new words were copied in, so it is attached
        // again for the hex editor to take up the new content.
        attachWords();
    } else if (kind_ == bc::RtToRt) {
        // In a terminal-to-terminal message the second command addresses the transmitter; the
        // first one, already unpacked above, addresses the receiver.
        transmitAddress_ = quint8(second >> 11);
        transmitSubaddress_ = quint8((second >> 5) & 0x1F);
    }
    setFormat(kind_, true);
    rxField_.box->setEnabled(!broadcastDisabled_);
    srvField_.box->setEnabled(!broadcastDisabled_);
    updating_ = false;
}

std::unique_ptr<MsgWords> BcMsgEditor::editee() const
{
    // Broadcast is kept as a flag beside the address, and 31 takes its place only here, when the
    // words are built.
    const int target = broadcast_ ? 31 : address_;
    switch (kind_) {
    case bc::BcToRt: {
        auto words = MsgWords::compose(target, subaddress_, wordCountField_, 0);
        // The count passed on is the field form, 0 for 32, while the copy goes by the real count
        // and is also limited to the room in the new message.
        std::copy(data_->begin(), data_->begin() + std::min<int>(wordCount_, words->data_count()), words->data());
        return words;
    }
    case bc::RtToBc:
        // Uses address_ and not target, because this kind has no broadcast form even if broadcast_
        // is still set from another kind.
        return MsgWords::compose(address_, subaddress_, wordCountField_, 1);
    case bc::RtToRt:
        return MsgWords::compose_rt_to_rt(transmitAddress_, transmitSubaddress_, target, subaddress_, wordCountField_);
    case bc::ModeCommand:
    default: {
        // Broadcast only with a code that allows it: the user's check box selects such a code;
        // a loaded broadcast command is given back as it was.
        auto words = MsgWords::compose(target, srvModeSelect->currentIndex() == 1 ? 31 : 0,
                                       modeCodeValue_ < 0 ? 0 : modeCodeValue_, modeTr_);
        // Not every mode command carries a word, so the composed message decides whether
        // modeDataWord_ has a place to go.
        if (words->data_count() > 0)
            words->data()[0] = modeDataWord_;
        return words;
    }
    }
}

// ---- showing -----------------------------------------------------------------------------

void BcMsgEditor::setFormat(MsgKind kind, bool loading)
{
    kind_ = kind;
    msgFormat->setText(to_qstring(cp1251(kKindNames[kind])));
    msgFormat->setCursorPosition(0);
    // The frames are stacked from below the kind field. Only a shown frame moves y on, so hidden
    // ones leave no gap.
    int y = msgFormat->frameGeometry().bottom() + 6;
    QFrame* const frames[] = {rxTitleFrame, rxFrame, txTitleFrame, txFrame, srvFrame, wcFrame};
    for (int i = 0; i < 6; ++i) {
        // For terminal to controller the mask 0x28 has bits 3 and 5 set, which shows txFrame and
        // wcFrame. The order of the frames array must match the bits.
        const bool shown = (kKindFrames[kind] >> i) & 1;
        frames[i]->setVisible(shown);
        if (shown) {
            frames[i]->move(0, y);
            y += frames[i]->frameGeometry().height() + 4;
        }
    }
    // Only a controller-to-terminal message has data words to type in; in the other two data kinds
    // a terminal supplies them.
    const bool words = kind == bc::BcToRt;
    hexed_->setVisible(words);
    apply_->setVisible(words);
    if (words) {
        hexed_->move(0, y);
        apply_->move(hexed_->geometry().right() + 4, hexed_->geometry().top());
    }

    switch (kind) {
    // The only terminal here is the transmitter, so the shared address_ and subaddress_ appear in
    // the transmit fields. txrt_edit_end and txsa_edit_end choose their targets by the same rule.
    case bc::RtToBc:
        set_two_digit_text(txRt, address_);
        set_two_digit_text(txSa, subaddress_);
        break;
    case bc::RtToRt:
        set_two_digit_text(txRt, transmitAddress_);
        set_two_digit_text(txSa, transmitSubaddress_);
        // A terminal-to-terminal message fills the receive side as well, exactly as the next case
        // does.
        [[fallthrough]];
    case bc::BcToRt:
        rxField_.set(broadcast_, address_);
        set_two_digit_text(rxSa, subaddress_);
        // A loaded message is shown as it is; the rule applies to the user's switch of kind.
        if (!loading && fixRtRtClash(false))
            emit editeeChanged();
        break;
    case bc::ModeCommand:
        // A negative value means no mode code has been chosen yet. The first table row is then
        // taken, and selectModeCode fills the address field itself.
        if (modeCodeValue_ < 0)
            selectModeCode(&mode_code_table().front());
        else
            srvField_.set(broadcast_, address_);
        // The user turned a broadcast message into a mode command: a code that may be broadcast.
        if (!loading && broadcast_)
            applyBroadcastRule();
        break;
    }
}

void BcMsgEditor::selectModeCode(const ModeCodeDesc* row)
{
    // The row must point into mode_code_table(), because rows are compared by address here and in
    // the menu. Selecting the current row again changes nothing and leaves the address field
    // alone.
    if (row == modeCode_ && modeCodeValue_ >= 0)
        return;
    modeCode_ = row;
    modeCodeValue_ = row->code;
    modeTr_ = row->tr;
    showModeCode();
    srvField_.set(broadcast_, address_);
}

void BcMsgEditor::showModeCode()
{
    if (modeCode_) {
        srvCmd->setPlainText(to_qstring(modeCode_->name));
        // The word can be edited when the controller sends it, which is direction 0. With
        // direction 1 it would come from the terminal.
        srvDwFrame->setVisible(modeCode_->data && modeCode_->tr == 0);
    } else {
        // A code the table does not know is kept; its data word is shown when it has one.
        srvCmd->setPlainText(to_qstring(cp1251("(неизвестная команда)")));
        // Codes from 16 up carry a data word: an unknown 18 with direction 0 shows the field, an
        // unknown 9 does not.
        srvDwFrame->setVisible(modeTr_ == 0 && modeCodeValue_ >= 16);
    }
}

void BcMsgEditor::setWordCount(int n)
{
    // Expects 1..32 and keeps both forms: 32 gives a count of 32 and a field of 0, 5 gives 5 in
    // both. The buffer is attached last because its length is taken from wordCount_.
    wordCount_ = quint8(n);
    wordCountField_ = quint8(n == 32 ? 0 : n);
    set_two_digit_text(wc_cnt2, wordCount_);
    set_two_digit_text(wc_code2, wordCountField_);
    attachWords();
}

void BcMsgEditor::attachWords()
{
    // This shared pointer points at the first word but shares ownership of the whole array, so the
    // array lives as long as anyone holds it.
    hexed_->setBuffer(std::shared_ptr<quint16>(data_, data_->data()), wordCount_);
}

// ---- broadcast ---------------------------------------------------------------------------

void BcMsgEditor::setDefaultModeSa(int nonZero)
{
    // Just remembered here; the combo takes it up the next time setEditee runs.
    modeSa31_ = nonZero != 0;
}

void BcMsgEditor::setBroadcastDisabled(bool disabled)
{
    broadcastDisabled_ = disabled;
    RtAddrField* const fields[] = {&srvField_, &rxField_};
    // The call may come while updating_ is already set, so the old state is restored at the end; a
    // plain false would end the outer update too early.
    const bool wasUpdating = updating_;
    updating_ = true; // the boxes change from here, not by the user
    if (disabled) {
        broadcast_ = false;
        for (RtAddrField* field : fields) {
            field->box->setEnabled(false);
            if (field->box->isChecked()) {
                field->setBroadcast(false);
                // What was a broadcast is kept as number 31, so the command word still has the
                // same address. address_ follows only for the field of the current kind, since the
                // other field is not the one being edited.
                field->edit->setText(QStringLiteral("31"));
                if (field == &kindField())
                    address_ = 31; // now an ordinary terminal address
            }
        }
    } else {
        for (RtAddrField* field : fields) {
            field->box->setEnabled(true);
            if (field->edit->text().toInt() == 31) {
                // Must come before the next line: choosing another code makes selectModeCode
                // refill this field from broadcast_ and address_, which would undo the broadcast
                // display.
                if (field == &srvField_)
                    applyBroadcastRule();
                field->setBroadcastAddress();
                if (field == &kindField()) {
                    broadcast_ = true;
                    // 31 now means broadcast, so it cannot remain as the terminal address that
                    // appears when the box is unchecked.
                    address_ = 0;
                }
            }
        }
        // A transmitter cannot be a broadcast, so its 31 falls back to 0. The text is changed only
        // for terminal to terminal, because otherwise txRt does not show this member.
        if (transmitAddress_ == 31) {
            transmitAddress_ = 0;
            if (kind_ == bc::RtToRt)
                txRt->setText(QStringLiteral("0"));
        }
    }
    updating_ = wasUpdating;
    emit editeeChanged();
}

// A broadcast mode command needs a mode code that may be broadcast: the first such row.
void BcMsgEditor::applyBroadcastRule()
{
    // With an unknown code modeCode_ is null, so the search runs and the code is replaced by one
    // from the table.
    if (modeCode_ && modeCode_->broadcast)
        return;
    for (const ModeCodeDesc& row : mode_code_table())
        if (row.broadcast) {
            selectModeCode(&row);
            return;
        }
}

void BcMsgEditor::rxrt_bcast_toggled(bool on)
{
    if (updating_)
        return;
    // Setting the field may toggle the box again, and the flag keeps that from re-entering this
    // handler.
    updating_ = true;
    broadcast_ = on;
    rxField_.set(on, address_); // unchecking shows the stored address again
    updating_ = false;
    emit editeeChanged();
}

void BcMsgEditor::svrt_bcast_toggled(bool on)
{
    if (updating_)
        return; // filled by the editor itself: a loaded command keeps its code
    updating_ = true;
    // Selecting a code refills the field with the old broadcast_ and may uncheck the box for a
    // moment. That is why broadcast_ and the field are set only afterwards.
    if (on)
        applyBroadcastRule();
    broadcast_ = on;
    srvField_.set(on, address_);
    updating_ = false;
    emit editeeChanged();
}

void BcMsgEditor::mode_changed(int)
{
    if (!updating_)
        emit editeeChanged();
}

// ---- typed values ------------------------------------------------------------------------

int BcMsgEditor::clampedAddress(const QString& text) const
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    // Text that is not a number gives 0, and larger numbers stop at the current address limit.
    return ok ? qBound(0, value, addressLimit()) : 0;
}

bool BcMsgEditor::storeAddress(quint8& target, int value, QLineEdit* edit)
{
    // The text is rewritten even when the value is the same, so that a clamped or oddly typed
    // entry shows what is really stored. The result tells the caller whether to emit
    // editeeChanged.
    set_two_digit_text(edit, value);
    if (target == value)
        return false;
    target = quint8(value);
    return true;
}

bool BcMsgEditor::storeSubaddress(quint8& target, const QString& text, QLineEdit* edit)
{
    bool ok = false;
    int value = text.trimmed().toInt(&ok);
    // Subaddresses 0 and 31 would turn the message into a mode command, so the range is 1..30: a
    // typed 0 or an empty field becomes 1, and 31 becomes 30.
    value = ok && value > 0 ? qMin(value, 30) : 1;
    set_two_digit_text(edit, value);
    if (target == value)
        return false;
    target = quint8(value);
    return true;
}

bool BcMsgEditor::fixRtRtClash(bool transmitEdited)
{
    if (kind_ != bc::RtToRt || address_ != transmitAddress_)
        return false;
    // The address just edited stays and the other one moves on: 5 gives 6, 29 wraps to 0 and 30
    // gives 1. The result always differs from the address it started from.
    const quint8 next = quint8((address_ + 1) % 30);
    if (transmitEdited) {
        address_ = next;
        set_two_digit_text(rxField_.edit, next);
    } else {
        transmitAddress_ = next;
        set_two_digit_text(txRt, next);
    }
    return true;
}

void BcMsgEditor::rxrt_edit_end()
{
    if (storeAddress(address_, clampedAddress(rxField_.edit->text()), rxField_.edit))
        emit editeeChanged();
    // Runs even when the address did not change, and reports a moved transmitter with a signal of
    // its own.
    if (fixRtRtClash(false))
        emit editeeChanged();
}

void BcMsgEditor::svrt_edit_end()
{
    if (storeAddress(address_, clampedAddress(srvField_.edit->text()), srvField_.edit))
        emit editeeChanged();
}

void BcMsgEditor::txrt_edit_end()
{
    // For terminal to controller this field shows the shared address_, so the edit must go there
    // and not to the transmitter member.
    quint8& target = kind_ == bc::RtToRt ? transmitAddress_ : address_;
    if (storeAddress(target, clampedAddress(txRt->text()), txRt))
        emit editeeChanged();
    if (kind_ == bc::RtToRt && fixRtRtClash(true))
        emit editeeChanged();
}

void BcMsgEditor::rxsa_edit_end()
{
    if (storeSubaddress(subaddress_, rxSa->text(), rxSa))
        emit editeeChanged();
}

void BcMsgEditor::txsa_edit_end()
{
    quint8& target = kind_ == bc::RtToRt ? transmitSubaddress_ : subaddress_;
    if (storeSubaddress(target, txSa->text(), txSa))
        emit editeeChanged();
}

void BcMsgEditor::wc_edit_end()
{
    bool ok = false;
    int value = wc_cnt2->text().trimmed().toInt(&ok);
    value = ok && value > 0 ? qMin(value, 32) : 1;
    // An unchanged count just has its text tidied, without attaching the data buffer again. A
    // typed 0 counts as 1 and 40 as 32.
    if (value == wordCount_) {
        set_two_digit_text(wc_cnt2, value);
        return;
    }
    setWordCount(value);
    emit editeeChanged();
}

void BcMsgEditor::svdw_edit_end()
{
    bool ok = false;
    // The field is read as hexadecimal, and text that does not parse gives 0. The value is written
    // back as four digits, so 1a shows as 001a.
    const quint16 value = quint16(masked_number(srvDw).toUInt(&ok, 16));
    srvDw->setText(QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')));
    if (value == modeDataWord_)
        return;
    modeDataWord_ = value;
    emit editeeChanged();
}

// The fields are destroyed after this editor: a field that has the focus then ends its edit,
// and its handler must not run on an editor that is already gone.
BcMsgEditor::~BcMsgEditor()
{
    // Only the connections to this editor are cut, and it happens in the destructor body, while
    // the child widgets still exist.
    for (QLineEdit* field : findChildren<QLineEdit*>())
        field->disconnect(this);
}

// ---- number pads -------------------------------------------------------------------------

int BcMsgEditor::askNumber(QLineEdit* edit, int mode, int current)
{
    // Taking the focus ends an edit still open in another field, so its handler stores that value
    // before the pad appears.
    edit->setFocus(Qt::TabFocusReason);
    return mko::gui::CWNumPad::ask_number(popup_point_below(edit), mode, current);
}

void BcMsgEditor::rxRt_popup_btn_clicked()
{
    const int value = askNumber(rxField_.edit, broadcastDisabled_ ? 2 : 0, address_);
    // A negative answer or the present address leaves the message as it is, without a signal.
    if (value < 0 || value == address_)
        return;
    storeAddress(address_, qMin(value, addressLimit()), rxField_.edit);
    // Follows the store because it compares the stored addresses; the single signal below then
    // covers both changes.
    fixRtRtClash(false);
    emit editeeChanged();
}

void BcMsgEditor::srvRt_popup_btn_clicked()
{
    const int value = askNumber(srvField_.edit, broadcastDisabled_ ? 2 : 0, address_);
    if (value < 0 || value == address_)
        return;
    storeAddress(address_, qMin(value, addressLimit()), srvField_.edit);
    emit editeeChanged();
}

void BcMsgEditor::on_txRt_b_clicked()
{
    // The reference fixes the member once, so the pad's start value, the comparison and the store
    // all concern the same address.
    quint8& target = kind_ == bc::RtToRt ? transmitAddress_ : address_;
    const int value = askNumber(txRt, broadcastDisabled_ ? 2 : 0, target);
    if (value < 0 || value == target)
        return;
    storeAddress(target, qMin(value, addressLimit()), txRt);
    if (kind_ == bc::RtToRt)
        fixRtRtClash(true);
    emit editeeChanged();
}

void BcMsgEditor::on_rxSa_b_clicked()
{
    const int value = askNumber(rxSa, kPadFromOne, subaddress_);
    if (value < 0 || value == subaddress_)
        return;
    // Goes through text to use the same 1..30 limits as a typed subaddress.
    storeSubaddress(subaddress_, QString::number(value), rxSa);
    emit editeeChanged();
}

void BcMsgEditor::on_txSa_b_clicked()
{
    quint8& target = kind_ == bc::RtToRt ? transmitSubaddress_ : subaddress_;
    const int value = askNumber(txSa, kPadFromOne, target);
    if (value < 0 || value == target)
        return;
    storeSubaddress(target, QString::number(value), txSa);
    emit editeeChanged();
}

void BcMsgEditor::on_wc_btn_clicked()
{
    const int value = askNumber(wc_cnt2, 5, wordCount_);
    if (value < 0 || value == wordCount_)
        return;
    setWordCount(qBound(1, value, 32));
    emit editeeChanged();
}

// ---- menus and data words ----------------------------------------------------------------

void BcMsgEditor::on_changeMsgFormatBtn_clicked()
{
    // Held during the whole menu, because setFormat may toggle the broadcast boxes and that must
    // not count as a click by the user.
    updating_ = true;
    msgFormat->setFocus();
    std::vector<std::string> names;
    for (const char* name : kKindNames)
        names.push_back(cp1251(name));
    // The pointers are taken after all names are stored, since a growing vector could move the
    // strings. names has to outlive the menu call; the null ends the list.
    const char* const items[] = {names[0].c_str(), names[1].c_str(), names[2].c_str(), names[3].c_str(), nullptr};
    const int choice = popup_menu_choice(popup_point_below(msgFormat), items);
    if (choice >= 0 && choice <= 3 && choice != kind_) {
        setFormat(MsgKind(choice));
        emit editeeChanged();
    }
    updating_ = false;
}

void BcMsgEditor::on_srvCmd_b_clicked()
{
    updating_ = true;
    srvCmd->setFocus();
    const auto& table = mode_code_table();
    std::vector<PopupMenuEntry> entries;
    // The second value is true for a row that may be broadcast, and for every row while the
    // broadcast box is unchecked. The last one marks the current code, found by its address in the
    // table.
    for (const ModeCodeDesc& row : table)
        entries.push_back({row.name.c_str(), row.broadcast || !srvField_.box->isChecked(), true, &row == modeCode_});
    entries.push_back({nullptr, false, false, false});
    const int choice = popup_menu_choice_ex(popup_point_below(srvCmd), entries.data());
    // The range is tested before the table is indexed, so a cancelled menu or an odd answer
    // changes nothing.
    if (choice >= 0 && choice < int(table.size()) && &table[choice] != modeCode_) {
        selectModeCode(&table[choice]);
        emit editeeChanged();
    }
    updating_ = false;
}

void BcMsgEditor::hexedChanged()
{
    // Marks the words as applied before the signal goes out, so a listener already finds the
    // editor unmodified and the apply button disabled.
    hexed_->setModified(false);
    apply_->setEnabled(false);
    emit editeeChanged();
}
