#pragma once
// A wait cursor (or another shape) for as long as a block runs: on one widget, or on the
// whole application when no widget is given.

#include <QPointer>
#include <QWidget>

class OverrideCursorGuard {
public:
    OverrideCursorGuard(QWidget* widget, Qt::CursorShape shape);
    ~OverrideCursorGuard();
    OverrideCursorGuard(const OverrideCursorGuard&) = delete;
    OverrideCursorGuard& operator=(const OverrideCursorGuard&) = delete;

private:
    // The widget may go while the block runs (a window closed by the command).
    QPointer<QWidget> widget_;
    bool on_application_;
};
