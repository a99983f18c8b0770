#pragma once
// The ways a user picks an entry of a closed list without opening it: an arrow key while the
// list has the focus, or a turn of the mouse wheel over it. Both go through the real events.

#include <QApplication>
#include <QComboBox>
#include <QWheelEvent>
#include <QtTest>

namespace fixture {

enum class ListChoice { Key, Wheel };

// One step to the next entry (down) or the previous one (up).
inline void step_closed_list(QComboBox* list, ListChoice how, bool down)
{
    if (how == ListChoice::Key) {
        QTest::keyClick(list, down ? Qt::Key_Down : Qt::Key_Up);
        return;
    }
    const QPointF inside(list->width() / 2.0, list->height() / 2.0);
    // A notch of the wheel turned towards the user steps down the list.
    QWheelEvent turn(inside, list->mapToGlobal(inside.toPoint()), QPoint(), QPoint(0, down ? -120 : 120),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(list, &turn);
}

inline const char* choice_name(ListChoice how)
{
    return how == ListChoice::Key ? "key" : "wheel";
}

} // namespace fixture

Q_DECLARE_METATYPE(fixture::ListChoice)
