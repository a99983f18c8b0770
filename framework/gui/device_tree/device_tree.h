#pragma once
// The device manager's view: one row per device of the project, kept current as devices
// change, a 5-second poll of the device manager, the device the user picked, and the
// context menu with the device commands.

#include <QTreeWidget>

#include <functional>

class DeviceItem;
class MainWindow;
class QAction;
class QMdiArea;
class QMenu;
class QTimer;

namespace mko {
class DevConfigID;
}
namespace mko::core::iface {
class DeviceInfo;
}

class DeviceTree : public QTreeWidget {
    Q_OBJECT
public:
    // Milliseconds on a monotonic clock; tests give their own.
    using Clock = std::function<qint64()>;

    // `main_window` may be null (then no window is activated and boxes have no parent).
    explicit DeviceTree(MainWindow* main_window, QWidget* parent = nullptr);

    DeviceItem* current() const { return current_; }
    DeviceItem* findItem(mko::core::iface::DeviceInfo* device) const;
    // True when some adapter of the tree is absent.
    bool hasAbsentDevice() const;
    void set_clock(Clock clock);

    // Whether the autostart asks which reopened devices to run again. A script run does
    // not: nobody may be there to answer, and the script decides what runs.
    enum class RestartQuestion { ask, never };

    // Reopens the devices that were open when the project was saved; asks which of them to
    // run again unless `question` is never (then they stay open, as after a Cancel). Where
    // no screen shows the question, it is printed on standard error and answered with OK.
    void autostart(RestartQuestion question = RestartQuestion::ask);

    // Opens adapter `device` in `mode` with the stored configuration `config` (confno -1:
    // a new one), as a copy when `clone`; true when the device is open afterwards.
    bool openDevice(mko::core::iface::DeviceInfo* device, unsigned short mode, mko::DevConfigID* config,
                    bool clone);
    // Opens the device after asking for mode and configuration where needed.
    bool openWithDialog(mko::core::iface::DeviceInfo* device);
    // Opens the item's device when it is closed and brings its window to the front.
    bool openItem(DeviceItem* item);

    QMenu* item_menu() const { return menu_item_; }
    // The entries the main window puts into its device menu and tool bar.
    QAction* connect_action() const { return act_connect_; }
    QAction* disconnect_action() const { return act_disconnect_; }
    QAction* changemode_action() const { return act_changemode_; }
    QAction* devname_action() const { return act_devname_; }
    QAction* remap_action() const { return act_remap_; }
    QAction* start_action() const { return act_start_; }
    QAction* stop_action() const { return act_stop_; }
    QAction* inspect_action() const { return act_inspect_; }
    QMenu* background_menu() const { return menu_background_; }

signals:
    void tellSelectedDev(mko::core::iface::DeviceInfo* device);

public slots:
    void setSelectedDev(mko::core::iface::DeviceInfo* device);
    void reload();
    void refresh();
    void refresh(mko::core::iface::DeviceInfo* device);
    void updateMenus();

private slots:
    void treeItemDoubleClicked(QTreeWidgetItem* item, int column);
    void itemProperties();
    void deleteItem();
    void connectItem();
    void disconnectItem();
    void changemodeItem();
    void editDeviceName();
    void remapDevices();
    void start();
    void stop();
    void toggleQv7Item();
    void timeout5s();

    // Wide enough for every row of the devices listed now, so that the dock that holds the
    // tree opens showing each adapter's type, modes and name whole.
    QSize sizeHint() const override;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    // A text in the main window's status bar, drawn at once (empty: the bar is cleared).
    void showProgress(const QString& text);
    QAction* create_action(const QString& icon, const QString& text, const QString& tip, const char* name,
                           void (DeviceTree::*slot)());
    void select(DeviceItem* item);
    void deselect();
    void remove_children(QTreeWidgetItem* item);
    void update_inspect_text(mko::core::iface::DeviceInfo* device);
    // Creates the device's inspector window and shows it, or reports a back door that did
    // not open and deletes the window unseen.
    void openInspector(mko::core::iface::DeviceInfo* device, int adapter_number);
    void showInspector(QWidget* inspector, QMdiArea* workspace);
    // Adds the rows of the 32 virtual terminals under the item of a device open as
    // several terminals.
    void add_virtual_items(DeviceItem* item);
    bool open_virtual_terminal(mko::core::iface::DeviceInfo* device, mko::DevConfigID* config, bool clone);
    void restoreWindowParameters(mko::core::iface::DeviceInfo* device);
    // True while the item is a row of the tree (rows of virtual terminals come and go).
    bool holds(QTreeWidgetItem* item) const;
    QWidget* box_parent() const;

    qint64 last_refresh_ = -1; // start of the last full refresh by a device event; -1 none yet
    Clock clock_;
    QAction* act_connect_;
    QAction* act_disconnect_;
    QAction* act_changemode_;
    QAction* act_devname_;
    QAction* act_delete_;
    QAction* act_remap_;
    QAction* act_start_;
    QAction* act_stop_;
    QAction* act_inspect_;
    QMenu* menu_background_;
    QMenu* menu_item_;
    MainWindow* main_window_;
    DeviceItem* current_ = nullptr;
    QTimer* timer_;
};
