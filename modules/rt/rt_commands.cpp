/*
 * Turns a terminal configuration into the flag codes, register pairs, command-word ranges and
 * count masks that programming the adapter needs. Everything is computed from the arguments: no
 * function here calls the adapter or keeps state between calls. The lists come back without a
 * closing zero entry, so the caller can join them before ending them itself. The two range
 * functions split the same buffer number pa into kind and subaddress, and differ in whether the
 * word-count field is spanned or left at 0.
 */
#include "modules/rt/rt_commands.h"

#include "framework/core/model/com_conf.h"
#include "modules/rt/config/pa_config.h"
#include "modules/rt/rt_slot_tables.h"

#include <algorithm>

namespace rt {

namespace {
// Flags the terminal sets whatever its configuration says (0x90800 twice, as sent).
constexpr uint32_t kFixedFlags[] = {0x90800, 0x20400, 0x22000, 0x21000, 0x20002, 0xFF0004, 0x70001, 0x28000};
constexpr uint32_t kClockRegisterFlag = 0x200080;
constexpr uint32_t kFixedLastFlag = 0x90800;
constexpr uint32_t kCheck2usInterval = 0x90100;
constexpr uint32_t kNoGroupMessages = 0x90080;
constexpr uint32_t kLowerClock = 0x98000;
constexpr uint32_t kExtendedStatus = 0x70020;
constexpr uint32_t kTimeQuantRegister = 0x20380;
constexpr uint32_t kTimeoutRegister = 0x90600;
constexpr uint32_t kCommandStackRegister = 0x76000;

constexpr uint16_t kTransmit = 0x0400;
constexpr uint16_t kBroadcast = 0xF800;
constexpr uint16_t kAnyAddressTransmit = 0xFC00;
constexpr uint16_t kCountField = 0x001F;
} // namespace

std::vector<uint32_t> general_flags(const ComConf& com, const RTConfData& options, bool has_clock_register)
{
    std::vector<uint32_t> flags(std::begin(kFixedFlags), std::end(kFixedFlags));
    // An adapter without the register gets a list one entry shorter; the order of the other codes
    // stays the same.
    if (has_clock_register)
        flags.push_back(kClockRegisterFlag);
    flags.push_back(kFixedLastFlag);
    flags.push_back(flag_entry(kCheck2usInterval, com.check2usecInterval));
    flags.push_back(flag_entry(kNoGroupMessages, com.notUseGroupMsgs));
    flags.push_back(flag_entry(kLowerClock, com.freq == Conf::Freq12MHz));
    const std::pair<bool, uint32_t> option_codes[] = {
        {options.rewriteErrorData, 0x20800},         {options.resetTimeStamp, 0x20040},
        {options.setTimestamp, 0x20020},             {options.resetServiceRequest, 0x20004},
        {options.unknownCommandsExtensions, 0x70040}, {options.ignoreRcvWhenBusy, 0x70008},
        {options.ignoreRcvForForbidden, 0x70010},    {options.selftestInReplyWord, 0x70004},
        {options.notTransmitBITWordIfBusy, 0x84000}, {options.notTransmitDataWordIfBusy, 0x82000},
        {options.separateBcBuffers, 0x20001},        {options.externalBitWord, 0x88000},
    };
    // Options that are off are sent too, so a setting left over from an earlier run is cleared:
    // setTimestamp false gives 0x80020020.
    for (const auto& [on, code] : option_codes)
        flags.push_back(flag_entry(code, on));
    return flags;
}

std::vector<uint32_t> status_flags(const AllConfData& data)
{
    std::vector<uint32_t> flags{flag_entry(kExtendedStatus, data.extendedOS)};
    // Basic codes are active low: a set bit is sent as "off".
#define RT_STATUS_ENTRY(slot, field, stem, extended_code, basic_code) \
    if (data.extendedOS)                                              \
        flags.push_back(flag_entry(extended_code, data.field));       \
    else if (basic_code != 0)                                         \
        flags.push_back(flag_entry(basic_code, !data.field));
    // Each slot adds one entry at most. In the basic layout a slot whose basic code is 0 adds
    // none.
    RT_STATUS_BIT_SLOTS(RT_STATUS_ENTRY)
#undef RT_STATUS_ENTRY
    return flags;
}

std::vector<std::pair<uint32_t, uint16_t>> register_values(const ComConf& com, const RTConfData& options)
{
    return {{kTimeQuantRegister, uint16_t(com.timeQuant)},
            {kTimeoutRegister, uint16_t(com.timeout)},
            {kCommandStackRegister, uint16_t(options.cmdStackSize)}};
}

uint32_t status_slot_code(uint32_t extended_code, uint32_t basic_code, bool extended)
{
    if (extended)
        return extended_code;
    // The basic code comes back with bit 31 already set, the form that raises an active-low bit.
    return basic_code == 0 ? 0 : (basic_code | kFlagOff);
}

CommandRange pa_state_range(int pa, bool separate_bc_buffers)
{
    const uint16_t s = uint16_t(PAConfig::subaddress_of(pa) << 5);
    switch (PAConfig::kind_of(pa)) {
    case PAConfig::kReceive:
        // A shared buffer also serves broadcast, so its range reaches up to address 31. For pa 5,
        // s is 0x00A0: separate buffers give 0x00A0 to 0x00BF, a shared one 0x00A0 to 0xF8BF.
        return separate_bc_buffers ? CommandRange{s, uint16_t(s | kCountField)}
                                   : CommandRange{s, uint16_t(kBroadcast | s | kCountField)};
    case PAConfig::kTransmit:
        // For pa 37 this is 0x04A0 to 0xFCBF.
        return {uint16_t(kTransmit | s), uint16_t(kAnyAddressTransmit | s | kCountField)};
    default:
        return {uint16_t(kBroadcast | s), uint16_t(kBroadcast | s | kCountField)};
    }
}

CommandRange word_count_range(int pa, bool separate_bc_buffers)
{
    const uint16_t s = uint16_t(PAConfig::subaddress_of(pa) << 5);
    switch (PAConfig::kind_of(pa)) {
    case PAConfig::kReceive:
        // The count field stays 0 in both ends, because the mask that goes with this range carries
        // the counts.
        return separate_bc_buffers ? CommandRange{s, s} : CommandRange{s, uint16_t(kBroadcast | s)};
    case PAConfig::kTransmit:
        return {uint16_t(kTransmit | s), uint16_t(kTransmit | s)};
    default:
        return {uint16_t(kBroadcast | s), uint16_t(kBroadcast | s)};
    }
}

uint32_t illegal_word_count_mask(const bool (&legal)[32])
{
    uint32_t legal_mask = 0;
    // The modulo moves 32 words, legal[31], to bit 0. With only 1 and 32 words legal, the legal
    // mask is 0x00000003 and the result 0xFFFFFFFC.
    for (int i = 0; i < 32; ++i)
        if (legal[i])
            legal_mask |= 1u << ((i + 1) % 32);
    return ~legal_mask;
}

int bounded_word_count(int count)
{
    // 0 becomes 1 and 40 becomes 32.
    return std::clamp(count, 1, 32);
}

} // namespace rt
