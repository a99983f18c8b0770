/*
 * Builds a menu from an array, stores each entry's index as the object name of its action and
 * turns the chosen action back into that index. Modal and non-blocking display go through two
 * separate replaceable functions, each held in a static variable, so a replacement stays in force
 * for later calls until another one is set.
 */
#include "shared/gui/popup_menu.h"

#include "framework/core/base/text.h"

#include <QMenu>

namespace {

QAction* real_menu_runner(QMenu& menu, const QPoint& global_pos)
{
    return menu.exec(global_pos);
}

void real_menu_popper(QMenu& menu, const QPoint& global_pos)
{
    menu.popup(global_pos);
}

MenuRunner& current_runner()
{
    static MenuRunner runner = real_menu_runner;
    return runner;
}

MenuPopper& current_popper()
{
    static MenuPopper popper = real_menu_popper;
    return popper;
}

// The index that the chosen action carries as its object name, or -1.
int chosen_index(QMenu& menu, const QPoint& global_pos)
{
    QAction* chosen = run_menu(menu, global_pos);
    // A replaced runner can return a disabled action, which a user could not trigger in the real
    // menu; it counts as no choice.
    if (!chosen || !chosen->isEnabled())
        return -1;
    bool ok = false;
    const int index = chosen->objectName().toInt(&ok);
    return ok ? index : -1;
}

} // namespace

MenuRunner set_menu_runner(MenuRunner runner)
{
    MenuRunner previous = current_runner();
    current_runner() = runner ? std::move(runner) : MenuRunner(real_menu_runner);
    return previous;
}

QAction* run_menu(QMenu& menu, const QPoint& global_pos)
{
    // The copy keeps the callable alive even if it calls set_menu_runner while it runs.
    const MenuRunner runner = current_runner();
    return runner(menu, global_pos);
}

MenuPopper set_menu_popper(MenuPopper popper)
{
    MenuPopper previous = current_popper();
    current_popper() = popper ? std::move(popper) : MenuPopper(real_menu_popper);
    return previous;
}

// The call may return while the menu is still open, so the caller must keep the menu alive beyond
// it.
void popup_menu(QMenu& menu, const QPoint& global_pos)
{
    const MenuPopper popper = current_popper();
    popper(menu, global_pos);
}

int popup_menu_choice(const QPoint& global_pos, const char* const* items)
{
    if (!items)
        return -1;
    QMenu menu;
    for (int i = 0; items[i]; ++i)
        menu.addAction(to_qstring(items[i]))->setObjectName(QString::number(i));
    return chosen_index(menu, global_pos);
}

int popup_menu_choice_ex(const QPoint& global_pos, const PopupMenuEntry* entries)
{
    QMenu menu;
    for (int i = 0; entries[i].text; ++i) {
        QAction* action = menu.addAction(to_qstring(entries[i].text));
        action->setObjectName(QString::number(i));
        action->setEnabled(entries[i].enabled);
        action->setCheckable(entries[i].checkable);
        action->setChecked(entries[i].checked);
    }
    return chosen_index(menu, global_pos);
}
