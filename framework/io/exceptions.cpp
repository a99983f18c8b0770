/*
 * Builds the texts of the refusals raised while reading and throws the range errors. The bad_value
 * classes keep the raw value, so rethrow_named() can build a fresh error of the same type once the
 * element is known. Phrases written as UTF-8 literals pass through cp1251(); element names and
 * values are joined on unchanged.
 */
#include "framework/io/exceptions.h"

#include "framework/core/base/text.h"
#include "framework/io/serializable.h"

namespace mko::io {

namespace {

// The value as the message quotes it: a damaged file may hold a whole page in one element.
std::string quoted_value(const std::string& text)
{
    // Counts bytes: 40 are quoted whole, 41 become the first 40 and three dots. text() still
    // returns the full value.
    constexpr size_t kShown = 40;
    return '"' + (text.size() > kShown ? text.substr(0, kShown) + "..." : text) + '"';
}

std::string bad_value_text(const std::string& element, const std::string& text, const char* utf8_message,
                           const std::string& after)
{
    std::string message = cp1251(utf8_message);
    if (!element.empty())
        message += cp1251(" элемента ") + element;
    return message + ": " + quoted_value(text) + after;
}

} // namespace

const char* exception::what() const noexcept
{
    return placed_.empty() ? std::runtime_error::what() : placed_.c_str();
}

void exception::set_place(const std::string& place)
{
    // Starts from the base text, not from what(), so a second place replaces the first instead of
    // piling up. No separator is added: `place` must end with its own.
    placed_ = place + std::runtime_error::what();
}

bad_value::bad_value(const std::string& element, const std::string& text)
    : bad_value(element, text, "Недопустимое значение")
{
}

bad_value::bad_value(const std::string& element, const std::string& text, const char* utf8_message,
                     const std::string& cp1251_after)
    : exception(bad_value_text(element, text, utf8_message, cp1251_after)), element_(element), text_(text)
{
}

void bad_value::rethrow_named(const std::string& element) const
{
    throw bad_value(element, text_);
}

// With the range "0..31" the parentheses after the value name the allowed range; an empty range
// leaves only the general out-of-range phrase.
number_out_of_range::number_out_of_range(const std::string& text, const std::string& element, const std::string& range)
    : bad_value(element, text, "Недопустимое значение",
                " (" + cp1251(range.empty() ? "число вне допустимого диапазона" : "допустимо ") + range + ")"),
      range_(range)
{
}

void number_out_of_range::rethrow_named(const std::string& element) const
{
    throw number_out_of_range(text(), element, range_);
}

stray_text::stray_text(const std::string& element, const std::string& text)
    : bad_value(element, text, "Текст среди вложенных элементов")
{
}

void stray_text::rethrow_named(const std::string& element) const
{
    throw stray_text(element, text());
}

// The tag found takes the role of the value, so text() returns it and rethrow_named() passes it on
// as the item.
unexpected_item::unexpected_item(const std::string& list, const std::string& item, const std::string& expected)
    : bad_value(list, item, "Посторонний элемент в списке", " (" + cp1251("ожидается ") + expected + ")"),
      expected_(expected)
{
}

void unexpected_item::rethrow_named(const std::string& element) const
{
    throw unexpected_item(element, text(), expected_);
}

void require_in_range(const std::string& element, long long value, long long min, long long max)
{
    if (value < min || value > max)
        throw number_out_of_range(std::to_string(value), element, std::to_string(min) + ".." + std::to_string(max));
}

void require_in_range(const IArchiveNode& node, const std::string& element, long long value, long long min,
                      long long max)
{
    if (value >= min && value <= max)
        return;
    // Quotes the number as the file spells it; the parsed value stands in when the node gives no
    // text.
    const std::string text = node.text_of(element);
    throw number_out_of_range(text.empty() ? std::to_string(value) : text, element,
                              std::to_string(min) + ".." + std::to_string(max));
}

} // namespace mko::io
