/*
 * Encodes one generated word for the generator's image. gapCode() turns the gap into quarter
 * microseconds, controlWord() packs that code with the channel, sync and error flags, and
 * errorWord() maps the fault definition to a bit pattern, using faultSteps() for positions given
 * in nanoseconds. The functions are pure: they keep no state and touch no adapter.
 */
#include "modules/tester/engine/image_words.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include "framework/core/base/text.h"

#include <stdexcept>

namespace tst {

namespace {

constexpr double kStepNs = 41.66;
constexpr uint16_t kControlContiguous = 0x0002;
constexpr uint16_t kControlChannelB = 0x0004;
constexpr uint16_t kControlCommandSync = 0x0008;
constexpr uint16_t kControlNoErrorWord = 0x0010;

// Upper ends of the step range for sign and parity faults. The left-hand forms count back from
// them, so clamping to the same value keeps the difference from going negative.
constexpr int kLastSignStep = 11;
constexpr int kLastParityStep = 12;

// Any bit of `value` from position `s` upwards.
bool anyBitFrom(uint16_t value, int s)
{
    return (uint32_t(value) >> s) != 0;
}

} // namespace

int faultSteps(double nanoseconds, int last)
{
    // Written as a negated comparison because NaN fails every comparison and must not reach
    // lround().
    if (!(nanoseconds > 0))   // also NaN
        return 0;
    const long steps = std::lround(nanoseconds / kStepNs);
    return int(std::clamp<long>(steps, 0, last));
}

int gapCode(const Tester::WordGSW& word)
{
    if (word.gap == 0)
        return 0;
    // Gap 10 gives (10 + 15.5) * 4 = 102 without an error word and (10 + 16) * 4 = 104 with one.
    const double lead = word.error ? 16.0 : 15.5;
    // Every 32-bit gap's code fits 64 bits; beyond an int it is no code the generator takes.
    const auto code = static_cast<int64_t>(std::trunc((double(word.gap) + lead) * 4.0));
    return int(std::min<int64_t>(code, std::numeric_limits<int>::max()));
}

uint16_t controlWord(const Tester::WordGSW& word, int channel, bool firstOfBlock, int code)
{
    uint16_t control = 0;
    if (!firstOfBlock || word.gap == 0)
        control |= kControlContiguous;
    if (channel == Tester::B)
        control |= kControlChannelB;
    if (word.sync == Tester::Com_StatWord)
        control |= kControlCommandSync;
    if (!word.error)
        control |= kControlNoErrorWord;
    // The code lands in bits 6-15: 102 becomes 0x1980. The mask drops higher bits, so a code above
    // 0x3FF would come out as a different, shorter gap.
    control |= uint16_t((code & kMaxGapCode) << 6);
    return control;
}

uint16_t errorWord(const Tester::WordGSW& word)
{
    using namespace Tester;
    const ErrorDef& def = word.error_def;
    const int x = def.x;
    switch (def.detail) {
    case None: return 0x0000;
    case SYNCHRO_A: case SYNCHRO_111100: case SYNCHRO_000011: return 0x4303;
    case SYNCHRO_B: case SYNCHRO_110000: case SYNCHRO_001111: return 0x4302;
    case SYNCHRO_C: case SYNCHRO_111001: case SYNCHRO_000110: return 0x4305;
    case SYNCHRO_D: case SYNCHRO_011000: case SYNCHRO_100111: return 0x4300;
    case SIGN_LEFT:
        // With x = 5 and y = 100 ns there are 2 steps, so the field is 11 - 2 = 9 and the result
        // is 4 | 0x240 = 0x244.
        return uint16_t((x - 1) | ((kLastSignStep - faultSteps(def.y, kLastSignStep)) << 6));
    case SIGN_RIGHT: return uint16_t(x | 0x4000 | (faultSteps(def.y, kLastSignStep) << 6));
    case SIGN_INVERT: return uint16_t(x | 0x4600);
    case PARITY_LEFT: return uint16_t(((kLastParityStep - faultSteps(def.y, kLastParityStep)) << 6) | 0x0026);
    case PARITY_RIGHT: return uint16_t((faultSteps(def.y, kLastParityStep) << 6) | 0x4027);
    case PARITY_INVERT: return 0x4626;
    case SHORTING_1_BIT: return 0xC003;
    case SHORTING_2_BIT: return 0xC002;
    case SHORTING_3_BIT: return 0xC001;
    case LENGTHENING_1_BIT: return 0xC004;
    case LENGTHENING_2_BIT: return 0xC005;
    case LENGTHENING_3_BIT: return 0xC006;
    case RECTIFY: {
        // The mask keeps the shift within 0..31. For x = 10, s is 13: value 0x2000 has a bit
        // there, so the result is 10 when `high` is set and 11 when it is not.
        const int s = (18 - x / 2) & 31;
        const bool b = anyBitFrom(word.value, s);
        return uint16_t(x + (b != def.high ? 1 : 0));
    }
    case SKIP: return uint16_t(x | 0x8600);
    default: break;   // the two synchronisation forms without a generator code, and unknown codes
    }
    throw std::runtime_error(cp1251("Некорректный тип ошибки!"));
}

} // namespace tst
