#pragma once
// The frame every device window shares: title and icon from the device, the five slots
// the device's commands drive, the switch-off sequence that closes a device for good, and
// the window's position, visibility and state kept per device in the project.

#include "framework/gui/mdi/mdi_child.h"
#include "framework/io/metadata.h"

#include <functional>
#include <string>

namespace mko::core {

class DeviceControl;

// Asks a Yes/No question (No the default); true for Yes. Replaceable, so tests answer it.
using QuestionFunction = std::function<bool(QWidget* parent, const QString& title, const QString& text)>;
QuestionFunction set_question_function(QuestionFunction function);
bool ask_question(QWidget* parent, const QString& title, const QString& text);

namespace iface {
class DeviceInfo;
}

// The window icon of a device: the white USB picture for USB adapters, else the ready one.
QString device_icon_path(iface::DeviceInfo& record);

class DeviceWindow : public MdiChild {
    Q_OBJECT
public:
    explicit DeviceWindow(DeviceControl* control);

    // The window's title for a control; usable before the window exists.
    virtual QString makeWindowTitle(DeviceControl* control);
    virtual void storeParameters();
    virtual void restoreParameters();

    DeviceControl* control() const { return control_; }

public slots:
    virtual void run() {}
    virtual void stop() {}
    // Stores the configuration and the state, stops, asks when the device still runs,
    // then resets and closes the adapter and deletes the control with this window.
    void switchOff();
    virtual void import() {}
    virtual void Export() {}
    virtual void updateWindowTitle();

protected:
    virtual bool confirmSwitchOff();
    virtual bool doSwitchOff();

    DeviceControl* control_;
};

// A device window's position, visibility and state as the project keeps them, under
// "win." and the device's identity.
class DeviceWindowParameters
    : public mko::io::ISerializableImpl<DeviceWindowParameters, mko::io::ISerializableImplBase> {
public:
    DeviceWindowParameters() { before_load(); }
    explicit DeviceWindowParameters(DeviceWindow* window);

    void before_load() override;
    std::string id() const override { return id_; }

    void apply(QWidget* window) const;
    void store();
    // Keeps the current values when the project has none for this device.
    void retrieve();

    int32_t Left = 0;
    int32_t Top = 0;
    bool Visible = true;
    int32_t State = 0;

private:
    std::string id_;
};

mko::io::IMetaobject* instance(const DeviceWindowParameters*);

// Builds the "DeviceWindowParameters" metaobject at start-up.
void DeviceWindowParameters_metaobject_registrar();

} // namespace mko::core
