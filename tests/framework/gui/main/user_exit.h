#pragma once
// The program in the test's own process ended as the user ends it.

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QMainWindow>
#include <QString>
#include <QTest>
#include <QWindow>

namespace fixture {

// Ends the program as the user does: Файл → Выход ("menu"), Ctrl+Q ("keys"), or the window's
// close button (any other route: the window system's close request, which reaches the main
// window through its native window).
inline void end_by_user(const QString& route, QMainWindow& window)
{
    if (route == QLatin1String("menu")) {
        window.findChild<QAction*>(QStringLiteral("exitAct_"))->trigger();
    } else if (route == QLatin1String("keys")) {
        window.activateWindow();
        static_cast<void>(QTest::qWaitForWindowActive(&window));
        QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
    } else {
        QCloseEvent request;
        QCoreApplication::sendEvent(window.windowHandle(), &request);
    }
}

} // namespace fixture
