#pragma once
// One row of the device tree: it renders its device (two lines of text, an icon, grey for
// devices that cannot be used) and keeps nothing of its own, so every update reads the
// device afresh.

#include <QString>
#include <QTreeWidgetItem>

class QMenu;
class QPoint;

namespace mko::core::iface {
class DeviceInfo;
}

// The state names the tree shows, indexed by DeviceState.
QString device_state_name(int state);

class DeviceItem : public QTreeWidgetItem {
public:
    // The device and the menu stay owned by others.
    DeviceItem(mko::core::iface::DeviceInfo* device, QMenu* menu);
    ~DeviceItem() override = default;

    mko::core::iface::DeviceInfo* device() const { return device_; }

    // Text, icon and colour from the device as it is now.
    virtual void update();
    // Rows of virtual terminals are never deleted by the tree's delete command.
    virtual bool isVirtual() const { return false; }

    QString describeDevice() const;
    QString iconPath() const;

    // Shows the tree's item menu without blocking.
    void popupMenu(const QPoint& global_pos);
    void properties() {}
    void selected(bool) {}

    // The device order: adapters by identity, then type; instruments after them.
    bool operator<(const QTreeWidgetItem& other) const override;

protected:
    mko::core::iface::DeviceInfo* device_;
    QMenu* menu_;
};
