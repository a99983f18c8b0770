#include "framework/core/Output.h"

#include "framework/core/base/app_paths.h"
#include "framework/core/base/check.h"
#include "framework/core/base/text.h"
#include "framework/core/by_hand.h"
#include "framework/core/critical_box.h"
#include "framework/core/running_script.h"
#include "framework/core/base/main_window.h"

namespace mko::core {

namespace {

class GuiMessageHandler : public IMessageHandler {
public:
    void message(const QString& text) override
    {
        show_critical_box(main_window(), to_qstring(app_display_name()), text);
    }
};

IMessageHandler* default_handler()
{
    static GuiMessageHandler handler;
    return &handler;
}

} // namespace

Output::Output()
    : msg_handler_(default_handler())
{
}

Output& Output::instance()
{
    static Output output;
    return output;
}

void Output::error(const QString& text)
{
    Output& self = instance();
    qDebug("%s: msg %s", Q_FUNC_INFO, text.toLocal8Bit().constData());
    MKO_CHECK(self.msg_handler_ != NULL);
    // The answer to the user's own command goes where the user looks, also while a
    // script's messages go to the console; the box does not wait for its OK then.
    if (given_by_hand() && script_running()) {
        default_handler()->message(text);
        return;
    }
    self.msg_handler_->message(text);
}

bool Output::shows_boxes()
{
    return instance().msg_handler_ == default_handler();
}

ConsoleMsgHandler* Output::console()
{
    return &instance().console_;
}

IMessageHandler* Output::set_handler(IMessageHandler* handler)
{
    Output& self = instance();
    IMessageHandler* previous = self.msg_handler_;
    self.msg_handler_ = handler ? handler : default_handler();
    return previous;
}

} // namespace mko::core
