// Entry points: BC frames and messages.
#include "api_support.h"
#include "bc.h"
#include "entry.h"
#include "message_format.h"
#include "session.h"
#include "port.h"

#include <cstring>

using namespace vx3;

namespace {

// BC stack capacity: 64 << the frame-size code of register 7.
uint32_t bc_capacity(Library &lib, Adapter &adapter, int32_t &error)
{
    // The read status goes out through error and the return value only carries the size, so
    // msp_CreateFrame tests error before it compares anything with the capacity.
    uint16_t config3 = 0;
    error = port::read(lib, adapter, NULL_SPACE_REGS, mspRR_CONFIG3, config3);
    // Bits 14 and 13 hold the code, so the result is one of 64, 128, 256 or 512. A config3 of
    // 0x4000 has code 2 and gives 64 << 2 = 256.
    return 64u << ((config3 >> 13) & 3);
}

} // namespace

extern "C" {

int msp_CreateFrame(int h, unsigned short period, int count)
{
    return handle_entry(
        "msp_CreateFrame", 0, h, Expect::adapter,
        [&](Library &lib, Adapter &adapter, Handle &, int &result) -> int32_t {
            if (const int32_t error = need_mode(adapter, Mode::bc))
                return error;
            // This has to come before the conversion to uint32_t below: 0 would pass the capacity
            // test, and -1 would turn into 4294967295 and be reported as a size limit error
            // instead of a bad parameter.
            if (count < 1)
                return MSP_ERR_INVALID_PARAMETER;
            int32_t error = 0;
            const uint32_t capacity = bc_capacity(lib, adapter, error);
            if (error != 0)
                return error;
            // A count equal to the capacity is still accepted. With frame-size code 0, 64 entries
            // pass and 65 are refused.
            if (uint32_t(count) > capacity)
                return MSP_ERR_FRAME_EXCEEDS_SIZE_LIMIT;
            return session::create_frame(lib, adapter, period, uint32_t(count), result);
        },
        period, count);
}

msp_ERROR msp_FormatMessage(msp_Message *rec, int type, unsigned char rt, unsigned char sa, unsigned char a5,
                            unsigned short a6, unsigned char wc, const unsigned short *data, uint32_t flags)
{
    // A pure function: it never takes the library lock.
    int32_t error = MSP_ERR_INVALID_PARAMETER;
    // A null rec skips the whole block and leaves error at its initial MSP_ERR_INVALID_PARAMETER.
    if (rec != nullptr) {
        // The record is built in a local copy and assigned to *rec on success alone, so a failed
        // call leaves the caller's record as it was.
        msp_Message filled;
        std::memset(&filled, 0, sizeof filled);
        error = message_format::format(filled, type, rt, sa, a5, a6, wc, data, flags);
        if (error == 0)
            *rec = filled;
    }
    // This call does not run through the entry wrappers, so it records its own status, and it does
    // so for success as well as for failure.
    set_last_error(error);
    return error;
}

int msp_CreateMessage(int h, const msp_Message *rec)
{
    return handle_entry(
        "msp_CreateMessage", 0, h, Expect::adapter,
        [&](Library &lib, Adapter &adapter, Handle &, int &result) -> int32_t {
            if (const int32_t error = need_mode(adapter, Mode::bc))
                return error;
            if (rec == nullptr)
                return MSP_ERR_INVALID_MESSAGE_FORMAT;
            Message message;
            // Conversion comes before session::create_message, so a record that cannot be
            // converted ends the call before a message object is asked for.
            if (const int32_t error = message_format::to_message(*rec, message))
                return error;
            return session::create_message(lib, adapter, message, result);
        },
        rec);
}

msp_ERROR msp_AddMessage(int frame, int msg, unsigned short gap_us)
{
    return status_entry(
        "msp_AddMessage", Needs::started,
        [&]() -> int32_t {
            Library &lib = library();
            Adapter *frame_adapter = nullptr;
            Adapter *message_adapter = nullptr;
            Frame *f = nullptr;
            Message *m = nullptr;
            // The frame is resolved first, so when both handles are bad the caller sees the error
            // for the frame.
            if (const int32_t error = object_of(lib, frame, Expect::frame, Kind::frame, frame_adapter, f))
                return error;
            if (const int32_t error = object_of(lib, msg, Expect::message, Kind::message, message_adapter, m))
                return error;
            // Frame and message must belong to the same adapter, because the frame keeps a pointer
            // to the message object.
            if (message_adapter != frame_adapter)
                return MSP_ERR_ILLEGAL_HANDLE_TYPE;
            // The frame that the bus controller currently has loaded is closed to changes; other
            // frames of the adapter can still grow.
            if (frame_adapter->bc.loaded == f)
                return MSP_ERR_HANDLE_IN_USE;
            if (f->slots.size() >= f->capacity)
                return MSP_ERR_INDEX_OUT_OF_RANGE;
            // One slot and one blank stack entry are appended together, so slot k and ring entry k
            // belong to the same position. Adding to one list alone would shift that pairing. The
            // same message may be added repeatedly, each time with its own gap.
            f->slots.push_back(FrameSlot{m, gap_us});
            f->ring.entries.push_back(StackEntry{});
            return 0;
        },
        frame, msg, gap_us);
}

msp_ERROR msp_LoadFrame(int frame, int mode)
{
    return handle_status_entry("msp_LoadFrame", frame, Expect::frame,
                               [&](Library &lib, Adapter &adapter, Handle &h) {
                                   // The cast is unchecked and relies on Expect::frame having let
                                   // frame handles through and nothing else.
                                   return bc::load(lib, adapter, *static_cast<Frame *>(h.object), mode);
                               },
                               mode);
}

int msp_GetFrameProp(int frame, int prop)
{
    return handle_entry(
        "msp_GetFrameProp", 0, frame, Expect::frame,
        [&](Library &, Adapter &, Handle &h, int &result) -> int32_t {
            const auto &f = *static_cast<const Frame *>(h.object);
            switch (prop) {
            case MSP_FRAMEPROP_PERIOD: result = f.period; return 0;
            // This is the number of messages added so far, not the capacity of the frame, so it
            // starts to count with the first msp_AddMessage.
            case MSP_FRAMEPROP_ENTRIES: result = int(f.slots.size()); return 0;
            default: return MSP_ERR_INVALID_PARAMETER;
            }
        },
        prop);
}

} // extern "C"
