#include "framework/core/base/error_causes.h"

std::string text_with_causes(const std::exception& error)
{
    std::string text = error.what();
    try {
        std::rethrow_if_nested(error);
    } catch (const std::exception& cause) {
        text += '\n' + text_with_causes(cause);
    } catch (...) {
        // A cause that is no standard error has no text to add.
    }
    return text;
}
