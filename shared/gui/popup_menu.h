#pragma once
// Pop-up menus that return the index of the chosen entry. A menu runs modally through a
// replaceable function, so tests choose an entry instead of waiting for a mouse.

#include <QPoint>

#include <functional>

class QAction;
class QMenu;

// Runs the menu at the global position; the chosen action, or null when none was chosen.
using MenuRunner = std::function<QAction*(QMenu& menu, const QPoint& global_pos)>;
// Returns the previous runner; an empty function brings the real QMenu::exec back.
MenuRunner set_menu_runner(MenuRunner runner);
QAction* run_menu(QMenu& menu, const QPoint& global_pos);

// Shows a menu that stays open without blocking (QMenu::popup); replaceable the same way,
// so tests see which menu would open.
using MenuPopper = std::function<void(QMenu& menu, const QPoint& global_pos)>;
MenuPopper set_menu_popper(MenuPopper popper);
void popup_menu(QMenu& menu, const QPoint& global_pos);

// `items`: zero-terminated Windows-1251 texts, ended by a null pointer. -1 when nothing
// was chosen or `items` is null.
int popup_menu_choice(const QPoint& global_pos, const char* const* items);

struct PopupMenuEntry {
    const char* text; // Windows-1251; null ends the array
    bool enabled;
    bool checkable;
    bool checked;
};

// As popup_menu_choice; a disabled entry can never be chosen.
int popup_menu_choice_ex(const QPoint& global_pos, const PopupMenuEntry* entries);
