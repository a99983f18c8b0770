#include "shared/trace/monitor_data_ring.h"

#include "framework/core/msp_wrappers.h"
#include "shared/trace/device_registers.h"

namespace trace {

namespace {

// The most data words one message carries.
constexpr uint64_t kMostWords = 32;

} // namespace

MonitorDataRing::MonitorDataRing(int handle) : handle_(handle) {}

bool MonitorDataRing::lookAtTheWriter()
{
    if (words_ == 0) {
        msp_GetLastError();
        const int field = msp_GetVReg(handle_, registers::kMtDataStackSize);
        if (msp_GetLastError() != 0)
            return false;
        words_ = registers::mtDataStackWordsOf(uint16_t(field));
    }
    msp_GetLastError();
    writer_ = uint16_t(msp_ReadReg(handle_, registers::kMtDataStackWriter));
    return msp_GetLastError() == 0;
}

bool MonitorDataRing::startsWanted(uint32_t storedSince) const
{
    return kMostWords * storedSince >= words_;
}

uint32_t MonitorDataRing::wordsFrom(uint32_t from, uint32_t to) const
{
    // Ring addresses are 16-bit, and every ring's size divides 65536.
    return (to + 65536u - from % 65536u) % 65536u % words_;
}

size_t MonitorDataRing::writtenOver(const std::vector<Area>& areas, const std::vector<uint16_t>& laterStarts,
                                    uint32_t storedSince) const
{
    size_t newest = areas.size();
    while (newest > 0 && areas[newest - 1].words == 0)
        --newest;
    if (newest == 0)
        return 0; // no data to be written over
    // The words written after the newest message's, up to the look: the ring's places tell them,
    // unless the messages stored since may have taken a whole ring more. Those messages took at
    // most their most words each, or, where it is known where each one's data begin (a message
    // takes less than the ring from one start to the next), up to the last one's start and then
    // its most words. More than they could take, and the count of them is not to be trusted.
    const uint32_t end = uint32_t(areas[newest - 1].address) + areas[newest - 1].words;
    const uint64_t afterNewest = wordsFrom(end, writer_);
    uint64_t most = kMostWords * storedSince;
    if (storedSince > 0 && laterStarts.size() == storedSince) {
        most = kMostWords;
        uint32_t from = end;
        for (const uint16_t start : laterStarts) {
            most += wordsFrom(from, start);
            from = start;
        }
    }
    if (afterNewest > most)
        return areas.size();
    const uint64_t since = most < words_ ? afterNewest : most;
    // A message's words stand as long as no more than the ring's size were written from their
    // start on; the older a message, the more were.
    uint64_t fromStart = since;
    for (size_t i = newest; i-- > 0;) {
        fromStart += areas[i].words;
        if (fromStart > words_)
            return i + 1;
    }
    return 0;
}

} // namespace trace
