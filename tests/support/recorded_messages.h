#pragma once
// Collects what the program reports through its message output during a test; install it
// with mko::core::Output::ScopedHandler and compare `texts`.

#include "framework/core/message_handler.h"

#include <QStringList>

namespace fixture {

class RecordedMessages : public mko::core::IMessageHandler {
public:
    void message(const QString& text) override { texts << text; }
    QStringList texts;
};

} // namespace fixture
