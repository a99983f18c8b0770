#pragma once
// The one top-level window: an MDI area in its centre holds every device window, a dock
// on the left the device tree (or, while the tree is collapsed, a narrow strip with a
// button that opens it again), the file, device and window menus with their tool bars
// above, a status bar below. Its slots carry out the project commands.

#include "framework/gui/device_tree/device_tree.h"
#include "ui_main_window.h"

#include <QMainWindow>
#include <QStringList>

class ActivityIndicatorControl;
class DeviceTree;
class MdiChild;
class QAction;
class QDockWidget;
class QMdiArea;
class QPushButton;
class QSignalMapper;
class StoredTraceViewer;

namespace mko::core::iface {
class DeviceInfo;
}

class MainWindow : public QMainWindow, private Ui::MainWindowClass {
    Q_OBJECT
public:
    // Throws std::runtime_error when a main window exists already.
    MainWindow();
    ~MainWindow() override;

    // Reopens the devices that were open when the project was saved and, when the user is
    // asked and agrees, runs again those that were running.
    void autostart(DeviceTree::RestartQuestion question = DeviceTree::RestartQuestion::ask);

    QMdiArea* workspace() const { return workspace_; }
    ActivityIndicatorControl* activityControl() const { return activityControl_; }
    // The active window of the MDI area, or null.
    MdiChild* activeMdiChild() const;
    // The first window of the MDI area, in creation order, with this title.
    MdiChild* findMdiChild(const QString& title) const;

    DeviceTree* deviceTree() const { return deviceTree_; }
    mko::core::iface::DeviceInfo* selectedDev() const { return selectedDev_; }
    QAction* treeAction() const { return treeAction_; }

    void readSettings();
    void writeSettings();

    // True when the current project may be given up: asks when a device runs, stores
    // the devices' states, saves (asking whether to go on when that fails) and switches
    // every open device off. `saved` tells whether the save succeeded.
    bool confirmProjectClose(bool* saved = nullptr);
    // The first half of it: asks when a device runs, stores the devices' states and saves
    // (asking whether to go on when that fails). False when the user keeps the project.
    bool storeProjectBeforeLeaving(bool* saved);

    // What switching the open devices off came to.
    struct DevicesSwitchedOff {
        QStringList left_open;          // the names of the devices still open
        bool some_switched_off = false; // at least one device was open and is closed now
    };
    // The second half: switches every open device off, also one opened without a window
    // unless a running script holds it.
    DevicesSwitchedOff switchOffDevices();
    // Whether the user's close of this window (Файл → Выход, its key, the close button)
    // wrote the project: false when the user went on without it, and before any close.
    bool projectKeptAtClose() const { return projectKeptAtClose_; }

    // A project file held by another program: offers a copy, the return to the
    // previous project or leaving, and carries out the choice. The current project is
    // given up only for the copy.
    void loadFile(const QString& busy_file);

public slots:
    void setSelectedDev(mko::core::iface::DeviceInfo* device);
    // Puts the window into the MDI area when it is not there yet, and shows it.
    void addMdiChild(MdiChild* child);
    // Shows the window and its frame (even a frame the user closed) and makes it active.
    void showChild(QWidget* window);

private slots:
    void newFile();
    void open();
    void save();
    void saveAs();
    void updateMenus();
    void updateWindowMenu();
    void openRecentFile() {}
    void updateRecentFiles() {}
    void import();
    void Export();
    void applyFavor() {}
    void setSelectedWindow(QWidget* window);
    void showTree(bool open);
    void showTree();
    void treeVisibleToggled(bool visible);
    void showStat(bool visible);
    void open_file_with_trace();
    void close_show_trace_window(StoredTraceViewer* viewer);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void createActions();
    void createDockWindows();
    void createMenus();
    void createToolBars();
    void createStatusBar();
    void updateTitle();
    void show_tree_now(bool open);
    // Connects the action to the slot so that no exception leaves the command.
    void connect_command(QAction* action, void (MainWindow::*slot)());
    // One checkable entry of the window menu that activates `window`.
    QAction* add_window_entry(QMenu* menu, const QString& text, QWidget* window, const QString& tip);
    void add_several_terminals_menu(int number, mko::core::iface::DeviceInfo* device);
    // What follows a project that is now open: the tree, the enabling, the title.
    void project_opened(bool set_title);
    void show_status(const QString& text);
    // The box of a project file that did not open: the code's text, the file and the reason.
    void tell_open_failure(int code, const QString& file);
    // The box of a project file that could not be written (the file and the reason, and
    // when `devices_switched_off` that the devices were switched off for it, which the
    // project still open is then written with), then the status.
    void tell_write_failure(const QString& file, const QString& status, bool devices_switched_off = false);
    // A project command, or the program's end, gave up after it had switched devices off:
    // the project that stays open is written with every device as it now is, so that no
    // end of this run (a signal, a crash) opens again a device the user switched off.
    void recordDevicesSwitchedOff();
    // Whether a project command, or closing the main window, may switch the devices off:
    // not while a running script holds one, which is told with `not_done`, the command's
    // outcome ("Проект … не создан").
    bool devicesFreeToSwitchOff(const QString& not_done);
    // Switches every open device off for a project command; a device that stays open
    // abandons the command, told with `not_done`. `switched_off`: whether any device was.
    bool switchOffForCommand(const QString& not_done, bool* switched_off = nullptr);
    // A project command up to the point where the current project is given up: the devices
    // free to be switched off, the question and the save, every device switched off. False,
    // told with `not_done`, when the command is abandoned; `saved` and `switched_off` as above.
    bool leaveProjectForCommand(const QString& not_done, bool* saved, bool* switched_off = nullptr);
    // The first steps of Save as and New project: the file chosen in the save dialog, with
    // the project suffix, checked as the project's new file (the open project's own file
    // only when `open_project_allowed`); empty when none was chosen or it was refused, which
    // is told with `status`.
    QString chooseProjectTarget(const QString& caption, bool open_project_allowed, const QString& status);
    // Brings the window inside the available area of its screen, its size kept where it fits.
    void fitToScreen();

    ActivityIndicatorControl* activityControl_ = nullptr;
    mko::core::iface::DeviceInfo* selectedDev_ = nullptr; // not owned
    bool projectLoaded_ = false;
    bool projectKeptAtClose_ = false;
    QMdiArea* workspace_ = nullptr;
    QSignalMapper* windowMapper_ = nullptr;
    QAction* recentFileActs_[5] = {};
    QAction* windowSeparatorAct_ = nullptr;
    QDockWidget* treeDock_ = nullptr;
    DeviceTree* deviceTree_ = nullptr;
    QAction* treeAction_ = nullptr;
    QDockWidget* shadowDock_ = nullptr;
    QPushButton* openTreeButton_ = nullptr;
    QRect restored_; // the place read from the settings, until the first show
};
