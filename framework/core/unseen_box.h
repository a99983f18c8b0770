#pragma once
// Where the platform draws on no screen (offscreen, minimal), a box is seen by nobody and
// closed by nobody. An unattended run prints what the box would have said or asked, and
// goes on as the box's default button would have it.

class QString;

namespace mko::core {

// Whether the platform draws on a screen, where a user could see and answer a box.
bool boxes_are_seen();

// Prints a box nobody sees on standard error: its title, then its text.
void print_unseen_box(const QString& title, const QString& text);

// Where no screen shows a box, prints it and returns true: the caller then goes on as the
// box's default button would have it. False where the box can be shown.
bool printed_where_unseen(const QString& title, const QString& text);

} // namespace mko::core
