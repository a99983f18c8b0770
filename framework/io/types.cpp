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
    // A word that is neither true nor false is refused rather than read as false: a
    // hand-edited "true" or "1" would otherwise switch the setting off without a word.
    // An empty text is false, as files of earlier programs leave it.
    const std::string word = trimmed_word(text);
    bool value = false;
    if ((format_ && word == true_word_) || word == "TRUE" || word == "YES" || word == "ON")
        value = true;
    else if (!word.empty() && !(format_ && word == false_word_) && word != "FALSE" && word != "NO" && word != "OFF")
        throw bad_value(std::string(), text);
    *static_cast<bool*>(member) = value;
}

} // namespace mko::io
