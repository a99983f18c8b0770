#pragma once
// The question asked when a project file is held by another program, behind a
// replaceable function so that tests answer it instead of a real dialog.

#include <QString>

#include <functional>

class QWidget;

// The answer: a WSCloneDlg choice when the dialog was accepted, else kBusyProjectRejected.
constexpr int kBusyProjectRejected = -1;

using BusyProjectQuestion = std::function<int(const QString& busy_file, const QString& copy_name,
                                              const QString& previous_project, QWidget* parent)>;

// Shows WSCloneDlg modally (or whatever function a test installed) and returns the answer.
int ask_busy_project(const QString& busy_file, const QString& copy_name, const QString& previous_project,
                     QWidget* parent);

// Replaces the function behind ask_busy_project and returns the previous one;
// an empty function brings the real dialog back.
BusyProjectQuestion set_busy_project_question(BusyProjectQuestion question);
