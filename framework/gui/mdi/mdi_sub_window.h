#pragma once
// The frame of every window inside the main window's MDI area. Closing the frame only
// hides it: the window's owner decides when the window goes, and deleting the window
// removes its frame.

#include <QMdiSubWindow>

class MdiSubWindow : public QMdiSubWindow {
    Q_OBJECT
public:
    explicit MdiSubWindow(QWidget* parent = nullptr);

protected:
    void closeEvent(QCloseEvent* event) override;
};
