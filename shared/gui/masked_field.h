#pragma once
// Fields with an input mask (a word in hex digits, say). Deleting a digit leaves a blank in
// the mask, and QLineEdit::text() drops that blank, so every later digit would take the
// weight of the one before it. These helpers read a blank as 0 in its own place, and end an
// edit with such a gap the way a complete one ends.

class QLineEdit;
class QString;

// The field's text as shown, each blank of its mask read as '0' (the text as it is for a
// field without a mask).
QString masked_digits(const QLineEdit* field);

// Whether losing the focus for `reason` ends the field's edit: it does not when the focus
// only goes to a pop-up of the field itself, such as its context menu.
bool focus_loss_ends_edit(const QLineEdit* field, int reason);

// A masked field reports the end of an edit (editingFinished) only for a complete text.
// With this, leaving the field or pressing Return first fills each gap with '0' where it
// stands, so the edit ends as a complete one: the field's own handlers read and show the
// value again.
void fill_gaps_when_edit_ends(QLineEdit* field);
