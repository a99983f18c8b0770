#pragma once
// Fields with an input mask (a word in hex digits, a two-digit address). Deleting a digit
// leaves a blank in the mask, and typing fewer digits than the mask has places leaves blanks
// after them; QLineEdit::text() drops every blank, and the line edit reports the end of an
// edit (editingFinished) only for a complete text. These helpers read such a text as the
// number the user sees and end its edit the way a complete one ends.

class QLineEdit;
class QString;
class QWidget;

// The number the field shows: the blanks after the last digit are places not typed yet and
// are left out ("5 " reads 5, "FF  " reads FF, "a" typed over a word's selection reads A);
// a blank before a digit is a deleted digit and reads as 0 in its place ("F FF" reads F0FF).
// Empty when no digit is shown. Every word and number field reads its text this way.
QString masked_number(const QLineEdit* field);

// Whether losing the focus for `reason` ends the field's edit: it does not when the focus
// only goes to a pop-up of the field itself, such as its context menu.
bool focus_loss_ends_edit(const QLineEdit* field, int reason);

// When the user leaves the field or presses Return with an incomplete text, the field first
// takes the number it shows (masked_number), with leading zeros to fill the mask, so the edit
// ends as a complete one and the field's own handlers read and show the value kept. A field
// left with no digit shows the number the program holds at that moment: the last one it set
// in the field or the field's last edit that ended (a value entered with Return included),
// never a text older than that.
void fill_gaps_when_edit_ends(QLineEdit* field);

// fill_gaps_when_edit_ends for every line edit in `form` whose mask holds only digit places
// (fields with literal characters or a sign place keep their own handling; the word edits
// end their edits themselves).
void fill_gaps_in_masked_fields(QWidget* form);
