#pragma once
// The one top-level window: an MDI area in its centre holds every device window.

#include <QMainWindow>

class QMdiArea;
class MdiChild;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // Throws std::runtime_error when a main window exists already.
    MainWindow();
    ~MainWindow() override;

    // Restarts the devices that were running when the project was saved.
    void autostart();

    QMdiArea* workspace() const { return workspace_; }
    // The active window of the MDI area, or null.
    MdiChild* activeMdiChild() const;

public slots:
    // Puts the window into the MDI area when it is not there yet, and shows it.
    void addMdiChild(MdiChild* child);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void updateTitle();

    QMdiArea* workspace_ = nullptr;
};
