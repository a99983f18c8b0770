#pragma once
// One thing a user or a script can ask of a device (run, stop, export, import, switch off).
// Buttons and menu actions bind to it: they follow its enabled flag and execute it. Every
// entry point (a window's button, the tree, the main window's menus, a script) goes through
// the command, so that its checks hold whoever asks.

#include <QObject>
#include <QString>

#include <functional>

namespace mko::core {

class DeviceCommand : public QObject {
    Q_OBJECT
public:
    // Who asks: a running script may do with the device it holds what nobody else may.
    enum class Caller { user, script };

    explicit DeviceCommand(QObject* parent = nullptr);

    bool is_enabled() const { return enabled_; }

    // Connects our enabled_changed(bool) to the target's slot and the target's signal to
    // exec(), then tells the target the current flag so it shows it at once. Signal and
    // slot come in Qt's SIGNAL()/SLOT() form.
    void bind(QObject* target, const char* signal, const char* slot);

    // bind() with the button's released() and setEnabled(bool).
    void bind_button(QObject* button);

    // Asked before the command runs: why it must not run now for that caller, as the text
    // "<not done>\nПричина: <why>" naming the device; empty when it may run.
    void set_refusal(std::function<QString(Caller)> refusal) { refusal_ = std::move(refusal); }
    QString refusal(Caller caller) const;

    // Called after the user's command has done its work (exec(), exec_by_hand()), also when
    // the work threw: the device may have to be tidied up once it is done.
    void set_after_users_work(std::function<void()> after) { after_users_work_ = std::move(after); }

    // For a script: executes the command unless it is refused, and then throws
    // std::runtime_error with the refusal's text (the script's error).
    void exec_for_script();

    // For a window whose own button or menu does the command's work itself: the checks
    // exec() makes for the user's button, told the same way, then `work`. All of it, the
    // work's own errors included, counts as given by hand.
    void exec_by_hand(const std::function<void()>& work);

    // Executes a command that is a step of one already let through its checks (the stop
    // within a switch-off, the stops of the program's end).
    void exec_admitted();

signals:
    void executed();
    void enabled_changed(bool val);

public slots:
    // Emits enabled_changed on every call, also when the flag stays the same: the flags
    // carry the device's running state, and listeners refresh from each announcement.
    void set_enabled(bool val);

    // The user's command: emits executed() whatever the flag (disabled buttons cannot be
    // pressed, and the tree and the main window execute commands directly), unless it is
    // refused; a refusal is told through Output. Reached from a bound button or action,
    // it counts as given by hand.
    void exec();

private:
    bool enabled_ = false;
    std::function<QString(Caller)> refusal_;
    std::function<void()> after_users_work_;
};

} // namespace mko::core
