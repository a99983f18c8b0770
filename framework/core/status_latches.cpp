#include "framework/core/status_latches.h"

#include "varnix3.h"

#include <mutex>
#include <unordered_map>
#include <vector>

namespace mko::core {

namespace {

// The bits each reader of a handle has not taken yet, of those it holds.
struct Share {
    int reader;
    uint16_t held;
    uint16_t bits;
};

class Keeper {
public:
    int join(int handle, uint16_t held)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const int reader = ++last_reader_;
        handles_[handle].push_back({reader, held, 0});
        return reader;
    }

    void leave(int handle, int reader)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = handles_.find(handle);
        if (found == handles_.end())
            return;
        std::vector<Share>& shares = found->second;
        for (auto s = shares.begin(); s != shares.end(); ++s)
            if (s->reader == reader) {
                shares.erase(s);
                break;
            }
        if (shares.empty())
            handles_.erase(found); // a handle's number may come again for another adapter
    }

    uint16_t take(int handle, int reader, uint16_t mask, int& error)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        int value = 0;
        error = readLocked(handle, value);
        const auto found = handles_.find(handle);
        if (error != 0 || found == handles_.end())
            return 0;
        for (Share& share : found->second)
            if (share.reader == reader) {
                // The held bits of this read are in the share already; the others are this read's.
                const uint16_t taken = uint16_t((share.bits | uint16_t(value)) & mask);
                share.bits = uint16_t(share.bits & ~mask);
                return taken;
            }
        return 0;
    }

    int look(int handle)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        int value = 0;
        if (readLocked(handle, value) != 0)
            return value;
        uint16_t unread = uint16_t(value);
        const auto found = handles_.find(handle);
        if (found != handles_.end())
            for (const Share& share : found->second)
                unread = uint16_t(unread | share.bits);
        return unread;
    }

private:
    // One read of the whole register; its bits go to every reader of the handle that holds
    // them. Returns the library's code of a failed read (`value` is then the library's
    // failure value).
    int readLocked(int handle, int& value)
    {
        value = msp_GetVReg(handle, MSPV_INTERRUPT_STATUS);
        if (const int code = msp_GetLastError())
            return code;
        const auto found = handles_.find(handle);
        if (found != handles_.end())
            for (Share& share : found->second)
                share.bits = uint16_t(share.bits | (uint16_t(value) & share.held));
        return 0;
    }

    std::mutex mutex_;
    int last_reader_ = 0;
    std::unordered_map<int, std::vector<Share>> handles_;
};

Keeper& keeper()
{
    static Keeper instance;
    return instance;
}

} // namespace

StatusLatchReader::StatusLatchReader(int handle, uint16_t heldBits)
    : handle_(handle), id_(keeper().join(handle, heldBits))
{
}

StatusLatchReader::~StatusLatchReader()
{
    keeper().leave(handle_, id_);
}

uint16_t StatusLatchReader::take(uint16_t mask, int& error)
{
    return keeper().take(handle_, id_, mask, error);
}

int look_at_register(int handle, unsigned char reg)
{
    if (reg != kInterruptStatusRegister)
        return msp_ReadReg(handle, reg);
    return keeper().look(handle);
}

} // namespace mko::core
