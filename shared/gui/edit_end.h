#pragma once
// A tool bar button, a key shortcut or a window's close button takes no focus from the
// field being typed in, so the field would not end its edit before the command acts and the
// command would store, save or run the value held before the typing. These functions end
// that edit first, the way leaving the field ends it.

// Ends the edit of the widget that has the keyboard focus (a line edit, a masked or number
// field, a spin box, an item editor) as leaving it does, then gives the focus back.
void end_focused_edit();

// Installs, once, an application-wide filter that runs end_focused_edit() before a command
// acts: a key shortcut, a mouse press on a button that takes no focus when clicked (the tool
// bars' buttons), a menu closing before its entry acts, and closing the window that holds
// the focus.
void end_edits_before_commands();
