#pragma once
// The information message box of the trace windows, behind a replaceable function so
// that tests answer it instead of blocking on a real box.

#include <QString>

#include <functional>

class QWidget;

using InformationBoxFunction = std::function<void(QWidget* parent, const QString& title, const QString& text)>;

// An information box with one OK button; returns once it is closed.
void show_information_box(QWidget* parent, const QString& title, const QString& text);
// Returns the previous function; an empty function brings the real box back.
InformationBoxFunction set_information_box_function(InformationBoxFunction function);
