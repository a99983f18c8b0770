#pragma once
// The critical message box of the program, behind a replaceable function so that
// tests answer it instead of blocking on a real box.

#include <QString>

#include <functional>

class QWidget;

namespace mko::core {

using CriticalBoxFunction =
    std::function<void(QWidget* parent, const QString& title, const QString& text)>;

// Shows a critical box with one OK button and no default button; returns once it is closed,
// except while a script runs or before the script of the run starts: then the box is left on
// the screen and the call returns at once (before the script, it is also printed on the
// console). Where no screen shows it, it is printed on standard error and never waits.
void show_critical_box(QWidget* parent, const QString& title, const QString& text);

// Whether a box shown now would be answered: by a user, unless the platform draws on no
// screen (offscreen, minimal), or by the function that stands in for the box.
bool critical_box_can_be_answered();

// Replaces the function behind show_critical_box and returns the previous one.
// An empty function brings the real box back.
CriticalBoxFunction set_critical_box_function(CriticalBoxFunction function);

} // namespace mko::core
