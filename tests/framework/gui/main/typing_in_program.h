#pragma once
// The real program in the test's own process with its main window active, and a field typed
// over as the user types: a click into it, Ctrl+A, then the keys.

#include "framework/core/base/main_window.h"
#include "framework/gui/main_window.h"
#include "tests/framework/gui/main/program_in_process.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <functional>

namespace fixture {

// The program on `project`, its main window active; `while_running` as run_in_process calls it.
inline void run_program(const QString& project, const QString& folder,
                        const std::function<void(MainWindow&)>& while_running)
{
    run_in_process({QStringLiteral("--sim=only"), QStringLiteral("--workspace=") + project,
                    QStringLiteral("--tempdir=") + folder},
                   [&] {
                       auto* window = static_cast<MainWindow*>(mko::core::main_window());
                       QApplication::setActiveWindow(window);
                       if (QTest::qWaitForWindowActive(window))
                           while_running(*window);
                   });
}

// Clicks into the field and types `text` over its whole text.
inline void type_over(QLineEdit* field, const QString& text)
{
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, text);
}

} // namespace fixture
