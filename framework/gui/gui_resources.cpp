/*
 * Registers the icon resources with Qt through a macro that must stay outside namespaces.
 */
#include "framework/gui/gui_resources.h"

#include <QtGlobal>

void init_gui_resources()
{
    Q_INIT_RESOURCE(images);
}
