#pragma once

class QWidget;

namespace mko::core {

// The main window while it exists (the parent of error boxes and device windows), else null.
QWidget* main_window();

// Called by the main window's constructor with itself and by its destructor with null.
void set_main_window(QWidget* window);

} // namespace mko::core
