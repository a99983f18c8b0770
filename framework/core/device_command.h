#pragma once
// One thing a user or a script can ask of a device (run, stop, export, import, switch off).
// Buttons and menu actions bind to it: they follow its enabled flag and execute it.

#include <QObject>

#include <functional>

namespace mko::core {

class DeviceCommand : public QObject {
    Q_OBJECT
public:
    explicit DeviceCommand(QObject* parent = nullptr);

    bool is_enabled() const { return enabled_; }

    // Connects our enabled_changed(bool) to the target's slot and the target's signal to
    // exec(), then tells the target the current flag so it shows it at once. Signal and
    // slot come in Qt's SIGNAL()/SLOT() form.
    void bind(QObject* target, const char* signal, const char* slot);

    // bind() with the button's released() and setEnabled(bool).
    void bind_button(QObject* button);

    // Asked by exec() first: true when the command must not be executed now (it has told
    // the user why).
    void set_refusal(std::function<bool()> refused) { refused_ = std::move(refused); }

signals:
    void executed();
    void enabled_changed(bool val);

public slots:
    // Emits enabled_changed on every call, also when the flag stays the same: the flags
    // carry the device's running state, and listeners refresh from each announcement.
    void set_enabled(bool val);

    // Emits executed() whatever the flag: disabled buttons cannot be pressed, and the code
    // that executes commands directly (device control, tree, main window) relies on it.
    // Only a refusal (set_refusal) stops it.
    void exec();

private:
    bool enabled_ = false;
    std::function<bool()> refused_;
};

} // namespace mko::core
