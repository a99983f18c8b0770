#pragma once
// The entries of the main window's Окно menu as the user sees them when it opens.

#include "framework/gui/main_window.h"

#include <QAction>
#include <QMenu>
#include <QStringList>

namespace fixture {

inline QStringList window_menu_entries(MainWindow& window)
{
    auto* menu = window.findChild<QMenu*>(QStringLiteral("mw_windowMenu"));
    emit menu->aboutToShow(); // the menu is rebuilt each time it opens
    QStringList texts;
    for (QAction* entry : menu->actions())
        if (entry->isVisible() && !entry->isSeparator())
            texts << entry->text();
    return texts;
}

} // namespace fixture
