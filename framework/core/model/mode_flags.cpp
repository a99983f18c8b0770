/*
 * Spells a set of mode bits as words joined by "|", in table order whatever the bits' values, with
 * an empty result when no known bit is set.
 */
#include "framework/core/model/mode_flags.h"

#include "framework/core/base/text.h"

using namespace mko::core;

std::string mode_flags_to_text(uint16_t mode_flags)
{
    static const struct {
        uint16_t flag;
        std::string word;
    } words[] = {
        {mfBC, cp1251("КШ")}, {mfRT, cp1251("ОУ")}, {mfMT, "MT"}, {mfTester, cp1251("ТСТ")}, {mfMultipleRT, cp1251("31ОУ")},
    };
    std::string text;
    // Each word brings its own separator, so the last one is cut off below: 0x05 builds "КШ|MT|"
    // and returns "КШ|MT".
    for (const auto& w : words)
        if (mode_flags & w.flag)
            text += w.word + '|';
    if (!text.empty())
        text.pop_back();
    return text;
}

std::string mode_flags_to_ascii(unsigned mode_flags)
{
    static const struct {
        unsigned flag;
        // The separator is part of each name here: 0x22 builds "RT|TST|" and returns "RT|TST".
        const char* name;
    } names[] = {{mfBC, "BC|"}, {mfRT, "RT|"}, {mfMT, "MT|"}, {mfTester, "TST|"}, {mfMultipleRT, "MRT|"}};
    std::string text;
    for (const auto& entry : names) {
        if (mode_flags & entry.flag)
            text += entry.name;
    }
    if (!text.empty())
        text.pop_back();
    return text;
}
