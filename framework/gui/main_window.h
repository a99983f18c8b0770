#pragma once
// The one top-level window: an MDI area in its centre holds every device window, a dock
// on the left the device tree (or, while the tree is collapsed, a narrow strip with a
// button that opens it again), a status bar below.

#include <QMainWindow>

class DeviceTree;
class MdiChild;
class QAction;
class QDockWidget;
class QMdiArea;
class QPushButton;

namespace mko::core::iface {
class DeviceInfo;
}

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
    // The first window of the MDI area, in creation order, with this title.
    MdiChild* findMdiChild(const QString& title) const;

    DeviceTree* deviceTree() const { return deviceTree_; }
    mko::core::iface::DeviceInfo* selectedDev() const { return selectedDev_; }
    QAction* treeAction() const { return treeAction_; }

    void readSettings();
    void writeSettings();

public slots:
    void setSelectedDev(mko::core::iface::DeviceInfo* device);
    // Puts the window into the MDI area when it is not there yet, and shows it.
    void addMdiChild(MdiChild* child);

private slots:
    void updateMenus();
    void setSelectedWindow(QWidget* window);
    void showChild(QWidget* window);
    void showTree(bool open);
    void showTree();
    void treeVisibleToggled(bool visible);
    void showStat(bool visible);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void createActions();
    void createDockWindows();
    void createStatusBar();
    void updateTitle();
    void show_tree_now(bool open);

    mko::core::iface::DeviceInfo* selectedDev_ = nullptr; // not owned
    bool projectLoaded_ = false;
    QMdiArea* workspace_ = nullptr;
    QDockWidget* treeDock_ = nullptr;
    DeviceTree* deviceTree_ = nullptr;
    QAction* treeAction_ = nullptr;
    QDockWidget* shadowDock_ = nullptr;
    QPushButton* openTreeButton_ = nullptr;
    QAction* statAction_ = nullptr;
    // The statistics window arrives with the activity indicators; its wish is kept meanwhile.
    bool statVisible_ = false;
};
