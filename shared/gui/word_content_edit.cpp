/*
 * Passes one 16-bit word between four editors. A value from outside goes through setValue() to all
 * of them; a user edit arrives in the slot of its own view, which stores the word, updates the
 * other views and then emits valueModified(). Views never talk to one another directly, so word_
 * is the single meeting point.
 */
#include "shared/gui/word_content_edit.h"

WordContentEdit::WordContentEdit(QWidget* parent) : QWidget(parent)
{
    init();
}

void WordContentEdit::init()
{
    setupUi(this);
    // The views get their first value before the connections exist, so start-up reports no edit.
    hexWordEdit->setValue(word_);
    binWordEdit->setValue(word_);
    cmdWordEdit->setValue(word_);
    statWordEdit->setValue(word_);
    setMinimumSize(minimumSizeHint());
    connect(hexWordEdit, &IntEdit::valueEdited, this, &WordContentEdit::hexWord_modified);
    connect(binWordEdit, &IntEdit::valueEdited, this, &WordContentEdit::binWord_modified);
    connect(cmdWordEdit, &CmdWordFieldsEdit::valueModified, this, &WordContentEdit::cmdWord_modified);
    connect(statWordEdit, &StatWordFieldsEdit::valueModified, this, &WordContentEdit::statWord_modified);
}

void WordContentEdit::setFieldTabsDisabled(bool disabled)
{
    fieldTabsDisabled_ = disabled;
    // Disabling stops only user input: setValue() still reaches both editors, so they go on
    // showing the current word.
    cmdWordEdit->setEnabled(!disabled);
    statWordEdit->setEnabled(!disabled);
}

void WordContentEdit::setValue(quint16 word)
{
    word_ = word;
    hexWordEdit->setValue(word);
    binWordEdit->setValue(word);
    cmdWordEdit->setValue(word);
    statWordEdit->setValue(word);
}

// The view that reported the edit is not written back: its text and cursor stay as the
// user left them.
void WordContentEdit::hexWord_modified(int word)
{
    // The number editors report an int, of which the low 16 bits are kept.
    word_ = quint16(word);
    binWordEdit->setValue(word_);
    cmdWordEdit->setValue(word_);
    statWordEdit->setValue(word_);
    emit valueModified(word_);
}

void WordContentEdit::binWord_modified(int word)
{
    word_ = quint16(word);
    hexWordEdit->setValue(word_);
    cmdWordEdit->setValue(word_);
    statWordEdit->setValue(word_);
    emit valueModified(word_);
}

void WordContentEdit::cmdWord_modified(quint16 word)
{
    word_ = word;
    hexWordEdit->setValue(word_);
    binWordEdit->setValue(word_);
    statWordEdit->setValue(word_);
    emit valueModified(word_);
}

void WordContentEdit::statWord_modified(quint16 word)
{
    word_ = word;
    hexWordEdit->setValue(word_);
    binWordEdit->setValue(word_);
    cmdWordEdit->setValue(word_);
    // Emitted last, so a receiver that calls value() gets the new word and finds the views already
    // in agreement.
    emit valueModified(word_);
}
