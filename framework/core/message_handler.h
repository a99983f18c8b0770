#pragma once

#include <QString>

namespace mko::core {

// A sink for user-visible messages: a message box, a console line and the like.
class IMessageHandler {
public:
    virtual ~IMessageHandler() = default;
    virtual void message(const QString& text) = 0;
};

} // namespace mko::core
