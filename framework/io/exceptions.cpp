#include "framework/io/exceptions.h"

#include "framework/core/base/text.h"

namespace mko::io {

namespace {

// The value as the message quotes it: a damaged file may hold a whole page in one element.
std::string quoted_value(const std::string& text)
{
    constexpr size_t kShown = 40;
    return '"' + (text.size() > kShown ? text.substr(0, kShown) + "..." : text) + '"';
}

std::string bad_value_text(const std::string& element, const std::string& text)
{
    std::string message = cp1251("Недопустимое значение");
    if (!element.empty())
        message += cp1251(" элемента ") + element;
    return message + ": " + quoted_value(text);
}

} // namespace

const char* exception::what() const noexcept
{
    return placed_.empty() ? std::runtime_error::what() : placed_.c_str();
}

void exception::set_place(const std::string& place)
{
    placed_ = place + std::runtime_error::what();
}

bad_value::bad_value(const std::string& element, const std::string& text)
    : exception(bad_value_text(element, text)), element_(element), text_(text)
{
}

} // namespace mko::io
