/*
 * Keeps one plain pointer that every caller shares, with no ownership and no locking.
 */
#include "framework/core/base/main_window.h"

namespace mko::core {

namespace {
QWidget* current_main_window = nullptr;
}

QWidget* main_window()
{
    return current_main_window;
}

void set_main_window(QWidget* window)
{
    current_main_window = window;
}

} // namespace mko::core
