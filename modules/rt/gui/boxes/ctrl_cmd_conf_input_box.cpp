/*
 * Ties a form's check boxes and line edits to the accessors of an AllConf through two tables of
 * member function pointers, indexed by row and by Word. A click goes straight from a box to its
 * setter. A typed word is read from its field, stored and shown again in normal form, started
 * either by the end of editing or by the event filter. Received words travel the other way, from
 * the record's change signals to the fields. set() fills the widgets from a record and then copies
 * the mode-command data without these paths.
 */
#include "modules/rt/gui/boxes/ctrl_cmd_conf_input_box.h"

#include "modules/rt/config/rt_config.h"

#include <QCheckBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

namespace {

using C = AllConfDataController;

// The two legality flags of each mode command, in row order.
struct Legality {
    bool (C::*get00)() const;
    void (C::*set00)(bool);
    bool (C::*get31)() const;
    void (C::*set31)(bool);
};

// The rows come out in the order of RT_MODE_CODES. Clicks use that position while the set slots
// use row_of(code), so the macro must list the codes in the order row_of() gives them, or a click
// and a slot would reach different boxes for one flag.
const Legality kLegality[CtrlCmdConfInputBox::kCommandCount] = {
#define RT_LEGALITY_ROW(Y, code, answer, stem, Stem, field00, field31) \
    {&C::stem##_, &C::set_##stem##_, &C::stem##_1_, &C::set_##stem##_1_},
    RT_MODE_CODES(RT_LEGALITY_ROW, -)
#undef RT_LEGALITY_ROW
};

// The data words in the order of the box's fields.
struct DataWord {
    uint (C::*get)() const;
    void (C::*set)(uint);
};

// Indexed by Word: a row moved here without moving the enumerator would store one word under
// another word's field.
const DataWord kWords[CtrlCmdConfInputBox::kWordCount] = {
    {&C::SendVectWordval, &C::set_SendVectWordval},
    {&C::SendVSKval, &C::set_SendVSKval},
    {&C::Syncval, &C::set_Syncval},
    {&C::BlockGTransmitterval, &C::set_BlockGTransmitterval},
    {&C::UnblockGTransmitterval, &C::set_UnblockGTransmitterval},
    {&C::SyncvalBC, &C::set_SyncvalBC},
    {&C::BlockGTransmittervalBC, &C::set_BlockGTransmittervalBC},
    {&C::UnblockGTransmittervalBC, &C::set_UnblockGTransmittervalBC},
};

// The page's row of a mode code: codes 0-8 are rows 0-8, codes 16-21 rows 9-14.
constexpr int row_of(int code)
{
    // Codes 9-15 must not be passed, since they would land on rows already taken: 9 gives 2 and 15
    // gives 8.
    return code <= 8 ? code : code - 7;
}

// What a line edit needs beside its text: 2 pixels on each side, one for the cursor, and
// its frame. Without it four digits would not fit and the text would scroll.
int chrome_width(const QLineEdit& field)
{
    QStyleOptionFrame option;
    option.initFrom(&field);
    const int frame = field.hasFrame() ? field.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &field) : 0;
    // With a style frame of 2 pixels this is 4 + 1 + 4 = 9; a field without a frame gets 5.
    return 2 * 2 + 1 + 2 * frame;
}

} // namespace

CtrlCmdConfInputBox::CtrlCmdConfInputBox(AllConf* conf, QWidget* const widgets[kWidgetCount], QObject* parent)
    : QObject(parent), conf_(conf)
{
    // Binding shows nothing yet: the widgets keep the form's contents until syncWidgets() or set()
    // fills them.
    bindWidgets(widgets);
}

// Must run once per box, because a second call would add each connection again.
void CtrlCmdConfInputBox::bindWidgets(QWidget* const widgets[kWidgetCount])
{
    // qobject_cast gives null for an entry of another class, so the array must hold check boxes at
    // row and at 17 + row: row 14 reads entries 14 and 31.
    for (int row = 0; row < kCommandCount; ++row) {
        legal00_[row] = qobject_cast<QCheckBox*>(widgets[row]);
        legal31_[row] = qobject_cast<QCheckBox*>(widgets[kFirst31 + row]);
        Q_ASSERT(legal00_[row] && legal31_[row]);
    }
    for (int word = 0; word < kWordCount; ++word) {
        words_[word] = qobject_cast<QLineEdit*>(widgets[kFirstWord + word]);
        Q_ASSERT(words_[word]);
    }

    for (QLineEdit* field : words_) {
        QFont font(QStringLiteral("Courier New"));
        font.setItalic(false);
        field->setFont(font);
        field->setAlignment(Qt::AlignLeft);
        // Measured after setFont(), as the width of four digits depends on the font just set.
        field->setFixedWidth(4 * field->fontMetrics().horizontalAdvance(QLatin1Char('A')) + chrome_width(*field));
    }

    // clicked() passes the box's new state to the setter. With toggled() instead, set() would send
    // each changed flag through the controller before its silent copy.
    for (int row = 0; row < kCommandCount; ++row)
        connect(legal00_[row], &QCheckBox::clicked, conf_, kLegality[row].set00);
    for (int row = 0; row < kCommandCount; ++row)
        connect(legal31_[row], &QCheckBox::clicked, conf_, kLegality[row].set31);

    connect(words_[SendVectWord], &QLineEdit::editingFinished, this, &CtrlCmdConfInputBox::updateSendVectWordval_);
    connect(words_[SendVSK], &QLineEdit::editingFinished, this, &CtrlCmdConfInputBox::updateSendVSKval_);
    words_[SendVectWord]->installEventFilter(this);
    words_[SendVSK]->installEventFilter(this);

    // Only the received words follow the record by signal. The two typed words are refreshed by
    // set(), syncWidgets() or their own slots.
    connect(conf_, &C::Syncval_changed, this, &CtrlCmdConfInputBox::updateSyncvalLineEdit);
    connect(conf_, &C::BlockGTransmitterval_changed, this, &CtrlCmdConfInputBox::updateBlockGTransmittervalLineEdit);
    connect(conf_, &C::UnblockGTransmitterval_changed, this,
            &CtrlCmdConfInputBox::updateUnblockGTransmittervalLineEdit);
    connect(conf_, &C::SyncvalBC_changed, this, &CtrlCmdConfInputBox::updateSyncvalBCLineEdit);
    connect(conf_, &C::BlockGTransmittervalBC_changed, this,
            &CtrlCmdConfInputBox::updateBlockGTransmittervalBCLineEdit);
    connect(conf_, &C::UnblockGTransmittervalBC_changed, this,
            &CtrlCmdConfInputBox::updateUnblockGTransmittervalBCLineEdit);
}

QString CtrlCmdConfInputBox::wordText(uint value)
{
    // 0x00A5 becomes "A5", and 0 becomes "0" rather than an empty text.
    return QString::number(value, 16).toUpper();
}

void CtrlCmdConfInputBox::syncWidgets()
{
    set(*conf_);
}

// syncWidgets() passes the record itself; the address test at the end then skips a copy onto
// itself.
void CtrlCmdConfInputBox::set(const AllConf& other)
{
    for (int row = 0; row < kCommandCount; ++row)
        legal00_[row]->setChecked((other.*kLegality[row].get00)());
    for (int row = 0; row < kCommandCount; ++row)
        legal31_[row]->setChecked((other.*kLegality[row].get31)());
    // setText() does not emit editingFinished(), so showing a word does not store it.
    for (int word = 0; word < kWordCount; ++word)
        showWord(Word(word), (other.*kWords[word].get)());
    // Straight into the record: no change signal (the running terminal must not see one).
    if (&other != conf_)
        conf_->data_.copy_mode_codes(other.data());
}

uint CtrlCmdConfInputBox::typedWord(Word word) const
{
    // The field shows its word without leading zeros, so blanks after the last digit are
    // places not typed. A blank left between digits by a deleted one reads as 0 where it
    // stands: dropping it would shift every digit after it to another weight.
    QString digits = words_[word]->displayText();
    // Written with _ for a blank, 1_F_ loses its last place here and then becomes 10F, that is
    // 0x10F.
    while (digits.endsWith(QLatin1Char(' ')))
        digits.chop(1);
    digits.replace(QLatin1Char(' '), QLatin1Char('0'));
    bool ok = false;
    const uint value = digits.toUInt(&ok, 16);
    // A field of blanks only has become an empty string, which toUInt() rejects, so it counts as
    // 0.
    return ok ? value : 0;
}

void CtrlCmdConfInputBox::showWord(Word word, uint value)
{
    words_[word]->setText(wordText(value));
}

// Showing the word after storing it also tidies what was typed: 001f turns into 1F.
void CtrlCmdConfInputBox::setWord(Word word, uint value)
{
    (conf_->*kWords[word].set)(value);
    showWord(word, value);
}

void CtrlCmdConfInputBox::updateSendVectWordval_()
{
    setWord(SendVectWord, typedWord(SendVectWord));
}

void CtrlCmdConfInputBox::updateSendVSKval_()
{
    setWord(SendVSK, typedWord(SendVSK));
}

void CtrlCmdConfInputBox::updateSyncvalLineEdit(uint value) { showWord(Sync, value); }
void CtrlCmdConfInputBox::updateBlockGTransmittervalLineEdit(uint value) { showWord(BlockGTransmitter, value); }
void CtrlCmdConfInputBox::updateUnblockGTransmittervalLineEdit(uint value) { showWord(UnblockGTransmitter, value); }
void CtrlCmdConfInputBox::updateSyncvalBCLineEdit(uint value) { showWord(SyncBC, value); }
void CtrlCmdConfInputBox::updateBlockGTransmittervalBCLineEdit(uint value) { showWord(BlockGTransmitterBC, value); }
void CtrlCmdConfInputBox::updateUnblockGTransmittervalBCLineEdit(uint value)
{
    showWord(UnblockGTransmitterBC, value);
}

// Each mode code gets two slots, one per legality column. They store the flag and then tick the
// box; setChecked() emits no clicked(), so the setter is not called a second time. Code 17 works
// on row 10.
#define RT_BOX_LEGALITY_SLOTS(Y, code, answer, stem, Stem, field00, field31) \
    void CtrlCmdConfInputBox::set##Stem(bool legal)                         \
    {                                                                       \
        conf_->set_##stem##_(legal);                                        \
        legal00_[row_of(code)]->setChecked(legal);                          \
    }                                                                       \
    void CtrlCmdConfInputBox::set##Stem##_1(bool legal)                     \
    {                                                                       \
        conf_->set_##stem##_1_(legal);                                      \
        legal31_[row_of(code)]->setChecked(legal);                          \
    }
RT_MODE_CODES(RT_BOX_LEGALITY_SLOTS, -)
#undef RT_BOX_LEGALITY_SLOTS

void CtrlCmdConfInputBox::setSendVectWordval(uint value) { setWord(SendVectWord, value); }
void CtrlCmdConfInputBox::setSendVSKval(uint value) { setWord(SendVSK, value); }
void CtrlCmdConfInputBox::setSyncval(uint value) { setWord(Sync, value); }
void CtrlCmdConfInputBox::setBlockGTransmitterval(uint value) { setWord(BlockGTransmitter, value); }
void CtrlCmdConfInputBox::setUnblockGTransmitterval(uint value) { setWord(UnblockGTransmitter, value); }
void CtrlCmdConfInputBox::setSyncvalBC(uint value) { setWord(SyncBC, value); }
void CtrlCmdConfInputBox::setBlockGTransmittervalBC(uint value) { setWord(BlockGTransmitterBC, value); }
void CtrlCmdConfInputBox::setUnblockGTransmittervalBC(uint value) { setWord(UnblockGTransmitterBC, value); }

bool CtrlCmdConfInputBox::eventFilter(QObject* watched, QEvent* event)
{
    // QLineEdit ends editing only on text its mask accepts, and the form's mask asks for
    // four digits: a short number ("1F") would never reach the record otherwise.
    auto* field = qobject_cast<QLineEdit*>(watched);
    bool ends = event->type() == QEvent::FocusOut;
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        ends = key == Qt::Key_Return || key == Qt::Key_Enter;
    }
    // Acceptable input is left to editingFinished(), so one end of editing is not stored twice.
    // The filter takes over only for text such as "1F", which is short of the mask's four digits.
    if (field && ends && !field->hasAcceptableInput()) {
        if (field == words_[SendVectWord])
            updateSendVectWordval_();
        else if (field == words_[SendVSK])
            updateSendVSKval_();
    }
    // The base class does not consume the event, so the field still handles the key or the loss of
    // focus itself.
    return QObject::eventFilter(watched, event);
}
