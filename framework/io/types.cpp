#include "framework/io/types.h"

namespace mko::io {

void AtomTypeBool::split_word_pair() const
{
    if (!format_ || !true_word_.empty())
        return;
    const std::string pair = format_;
    const size_t blank = pair.find(' ');
    MKO_CHECK(blank != std::string::npos);
    true_word_ = pair.substr(0, blank);
    false_word_ = pair.substr(blank + 1);
}

std::string AtomTypeBool::to_text(const void* member) const
{
    const bool value = *static_cast<const bool*>(member);
    if (format_) {
        split_word_pair();
        return value ? true_word_ : false_word_;
    }
    return value ? "TRUE" : "FALSE";
}

void AtomTypeBool::from_text(void* member, const std::string& text) const
{
    if (format_)
        split_word_pair();
    const std::string word = trimmed_word(text);
    *static_cast<bool*>(member) =
        (format_ && word == true_word_) || word == "TRUE" || word == "YES" || word == "ON";
}

} // namespace mko::io
