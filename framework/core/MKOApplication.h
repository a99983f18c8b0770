#pragma once
// The one application object: it owns the settings store and the hub of device signals,
// and every subsystem reaches it through MKOApplication::instance().

#include "framework/core/MKOSettings.h"
#include "framework/core/qmko_events.h"

#include <memory>

namespace mko::core {

class MKOApplication {
public:
    MKOApplication();
    ~MKOApplication();
    MKOApplication(const MKOApplication&) = delete;
    MKOApplication& operator=(const MKOApplication&) = delete;

    // The application object, or null before it is built and once its destruction began
    // (late notifications then see no application).
    static MKOApplication* instance();

    QSettings* settings() { return &settings_; }
    QMKOEvents* events();

private:
    MKOSettings settings_;
    std::unique_ptr<QMKOEvents> events_;
};

} // namespace mko::core
