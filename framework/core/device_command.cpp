/*
 * Lets a request through to the slots connected to executed(), after asking the refusal function
 * where the entry point calls for it. A user's refused request is told through Output, a script's
 * is thrown, and exec_admitted() asks nothing. The clean-up set for the user's work follows exec()
 * and exec_by_hand() only, and not when they were refused.
 */
#include "framework/core/device_command.h"

#include "framework/core/Output.h"
#include "framework/core/base/text.h"
#include "framework/core/by_hand.h"

#include <QScopeGuard>

#include <optional>
#include <stdexcept>

namespace mko::core {

namespace {

// Runs `after`, when set, once the scope ends, however it ends.
auto at_scope_end(std::function<void()> after)
{
    // The guard owns its copy of the function, so the work may replace the command's own one
    // meanwhile.
    return qScopeGuard([after = std::move(after)] {
        if (after)
            after();
    });
}

} // namespace

DeviceCommand::DeviceCommand(QObject* parent)
    : QObject(parent)
{
}

void DeviceCommand::bind(QObject* target, const char* signal, const char* slot)
{
    connect(this, SIGNAL(enabled_changed(bool)), target, slot);
    connect(target, signal, this, SLOT(exec()));
    emit enabled_changed(enabled_);
}

void DeviceCommand::bind_button(QObject* button)
{
    bind(button, SIGNAL(released()), SLOT(setEnabled(bool)));
}

void DeviceCommand::set_enabled(bool val)
{
    enabled_ = val;
    emit enabled_changed(val);
}

QString DeviceCommand::refusal(Caller caller) const
{
    return refusal_ ? refusal_(caller) : QString();
}

void DeviceCommand::exec()
{
    // A button's or an action's signal: the user pressed it.
    std::optional<ByHand> by_hand;
    // A direct call from code has no sender and does not count as by hand. Declared before the
    // guard below, the mark outlives it and covers the clean-up too.
    if (sender())
        by_hand.emplace();
    const QString refused = refusal(Caller::user);
    if (!refused.isEmpty()) {
        Output::error(refused);
        return;
    }
    const auto after = at_scope_end(after_users_work_);
    emit executed();
}

void DeviceCommand::exec_by_hand(const std::function<void()>& work)
{
    const ByHand user;
    const QString refused = refusal(Caller::user);
    if (!refused.isEmpty()) {
        Output::error(refused);
        return;
    }
    const auto after = at_scope_end(after_users_work_);
    work();
}

void DeviceCommand::exec_for_script()
{
    const QString refused = refusal(Caller::script);
    if (!refused.isEmpty())
        throw std::runtime_error(to_std_string(refused));
    emit executed();
}

void DeviceCommand::exec_admitted()
{
    emit executed();
}

} // namespace mko::core
