#include "framework/core/MKOApplication.h"

#include "framework/core/base/check.h"
#include "framework/core/device_info.h"

namespace mko::core {

namespace {
MKOApplication* current_application = nullptr;
}

MKOApplication::MKOApplication()
    : settings_(QStringLiteral("VANTERIX"), QStringLiteral("TAVRIN")), events_(std::make_unique<QMKOEvents>())
{
    // The device signals may cross threads and be recorded by spies.
    qRegisterMetaType<iface::DeviceInfo*>("mko::core::iface::DeviceInfo*");
    current_application = this;
}

MKOApplication::~MKOApplication()
{
    if (current_application == this)
        current_application = nullptr;
}

MKOApplication* MKOApplication::instance()
{
    return current_application;
}

QMKOEvents* MKOApplication::events()
{
    MKO_CHECK(events_.get() != NULL);
    return events_.get();
}

} // namespace mko::core
