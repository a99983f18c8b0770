#include "shared/activity/filters.h"

namespace {

constexpr uint16_t kModeBusController = 0x1;
constexpr uint16_t kModeMonitor = 0x4;

constexpr uint16_t kLoopbackError = 0x100;      // BC: "ОШИБКА ПРОВЕРОЧНОГО ВОЗВРАТА"
constexpr uint16_t kBadCommandWord = 0x001;     // MT: "КС НЕ СООТВЕТСТВУЕТ СТАНДАРТУ"
constexpr uint16_t kBadSecondCommand = 0x002;   // MT: "ОШИБКА КС2 В ФОРМАТЕ ОУ-ОУ"

} // namespace

bool commandWordFailed(uint16_t mode, int commandWordNumber, uint16_t errors)
{
    switch (mode) {
    case kModeBusController:
        return errors & kLoopbackError;
    case kModeMonitor:
        return errors & (commandWordNumber == 0 ? kBadCommandWord : kBadSecondCommand);
    default:
        // Statistics are collected from bus controllers and monitors only.
        return false;
    }
}
