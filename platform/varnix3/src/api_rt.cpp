// Entry points: RT buffers, the legality and busy tables, mode-code data.
#include "api_support.h"
#include "command_word.h"
#include "entry.h"
#include "register_bits.h"
#include "rt.h"
#include "session.h"
#include "port.h"

#include <algorithm>

using namespace vx3;

namespace {

// The box of two command words: every class, T/R, subaddress and word-count
// field lying between theirs. The address range counts as "own" when it
// touches 0..30 and as "broadcast" when it touches 31.
struct Box {
    // The two flags do not exclude each other. Addresses 5 and 31 set both, so the box then covers
    // entries of both classes.
    bool own = false, broadcast = false;
    // Lower and upper bounds are both inclusive, so two equal command words still make a box with
    // one value per field.
    uint32_t tr0 = 0, tr1 = 0, sa0 = 0, sa1 = 0, field0 = 0, field1 = 0;

    Box(uint16_t cw0, uint16_t cw1)
    {
        // Each field gets its own minimum and maximum, so the order of the two words does not
        // matter. The box is not a numeric range of command words: subaddress 2 with count 10 and
        // subaddress 4 with count 3 cover counts 3 to 10 on each of the subaddresses 2, 3 and 4.
        const CommandWord a(cw0), b(cw1);
        own = std::min(a.rt, b.rt) <= 30;
        broadcast = std::max(a.rt, b.rt) == 31;
        tr0 = std::min(a.tr, b.tr);
        tr1 = std::max(a.tr, b.tr);
        sa0 = std::min(a.sa, b.sa);
        sa1 = std::max(a.sa, b.sa);
        field0 = std::min(a.field, b.field);
        field1 = std::max(a.field, b.field);
    }
    uint32_t field_bits() const
    {
        // Bit k stands for word-count field k. Fields 3 to 5 give 0x38, and the full range 0 to 31
        // gives 0xFFFFFFFF.
        uint32_t bits = 0;
        for (uint32_t k = field0; k <= field1; ++k)
            bits |= 1u << k;
        return bits;
    }
    template <typename F>
    int32_t for_each_entry(F &&f) const
    {
        // Class 0 is the terminal's own address and class 1 is broadcast; a class that the address
        // range does not touch is skipped.
        for (uint32_t cls = 0; cls < 2; ++cls) {
            if ((cls == 0 && !own) || (cls == 1 && !broadcast))
                continue;
            for (uint32_t tr = tr0; tr <= tr1; ++tr)
                for (uint32_t sa = sa0; sa <= sa1; ++sa)
                    if (const int32_t error = f(cls << 6 | tr << 5 | sa))
                        return error;
        }
        return 0;
    }
};

// The legality/busy entries a buffer serves through its bindings.
template <typename F>
int32_t for_each_served_entry(Library &lib, Adapter &adapter, const Buffer &buffer, F &&f)
{
    uint16_t config2 = 0;
    // The register is read on each call because the set of served entries depends on the current
    // broadcast setting. A failed read ends the call before f sees an entry.
    if (const int32_t error = port::read(lib, adapter, NULL_SPACE_REGS, mspRR_CONFIG2, config2))
        return error;
    const bool separate = (config2 & kConfig2SeparateBroadcast) != 0;
    for (uint32_t sa = 0; sa < 32; ++sa) {
        int32_t error = 0;
        // While broadcast is not separate, the receive buffer also takes broadcast data, so the
        // entry 64 + sa has to follow it. Without this step a limit on subaddress 5 would reach
        // entry 5 but not entry 69.
        if (adapter.rt.bindings[MSP_SA_RX][sa] == &buffer) {
            error = f(sa);
            if (error == 0 && !separate)
                error = f(1u << 6 | sa);
        }
        if (error == 0 && adapter.rt.bindings[MSP_SA_TX][sa] == &buffer)
            error = f(1u << 5 | sa);
        // A broadcast binding is honoured whatever the separate setting is. If the same buffer is
        // also the receive binding and broadcast is not separate, f gets this entry twice, so f
        // must tolerate repetition; the callers here write the same value again.
        if (error == 0 && adapter.rt.bindings[MSP_SA_BCAST_RX][sa] == &buffer)
            error = f(1u << 6 | sa);
        if (error != 0)
            return error;
    }
    return 0;
}

bool transmit_buffer(const Adapter &adapter, const Buffer &buffer)
{
    // A buffer counts as a transmit buffer as soon as one subaddress has it as its transmit
    // binding, even if it is bound for receiving too. The comparison is by address of the object,
    // not by content.
    const auto &tx = adapter.rt.bindings[MSP_SA_TX];
    return std::find(std::begin(tx), std::end(tx), &buffer) != std::end(tx);
}

template <typename Body>
int32_t on_buffer(int buf, Body &&body)
{
    Adapter *adapter = nullptr;
    Buffer *buffer = nullptr;
    // Resolves the handle to the buffer and its owning adapter, and runs body only if that worked.
    // It uses the shared library object directly, so it is called from inside an entry wrapper.
    if (const int32_t error = object_of(library(), buf, Expect::object, Kind::buffer, adapter, buffer))
        return error;
    return body(library(), *adapter, *buffer);
}

} // namespace

extern "C" {

int msp_CreateBuffer(int h, int type, int option)
{
    return handle_entry(
        "msp_CreateBuffer", 0, h, Expect::adapter,
        [&](Library &lib, Adapter &adapter, Handle &, int &result) -> int32_t {
            if (const int32_t error = need_mode(adapter, Mode::rt))
                return error;
            if (type != MSP_BUFFER_32)
                return MSP_ERR_INVALID_PARAMETER;
            return session::create_buffer(lib, adapter, result);
        },
        type, option);
}

msp_ERROR msp_SetSABuffer(int h, int sa, int kind, int buf, int mode)
{
    return handle_status_entry(
        "msp_SetSABuffer", h, Expect::adapter,
        [&](Library &lib, Adapter &adapter, Handle &) -> int32_t {
            if (const int32_t error = need_mode(adapter, Mode::rt))
                return error;
            // Both values index the bindings table below, so they must be checked before it is
            // touched. The three kinds are treated as one contiguous range from MSP_SA_RX to
            // MSP_SA_BCAST_RX.
            if (sa < 0 || sa > 31 || kind < MSP_SA_RX || kind > MSP_SA_BCAST_RX)
                return MSP_ERR_INVALID_PARAMETER;
            Adapter *owner = nullptr;
            Buffer *buffer = nullptr;
            if (const int32_t error = object_of(lib, buf, Expect::object, Kind::buffer, owner, buffer))
                return error;
            // The table keeps a bare pointer to the buffer, so a buffer of another adapter is
            // refused.
            if (owner != &adapter)
                return MSP_ERR_ILLEGAL_HANDLE_TYPE;
            // The new binding replaces the old one. One buffer may sit in several places, and
            // for_each_served_entry finds them all. Busy and legality settings made earlier
            // through the buffer are not carried over to the new entry here.
            adapter.rt.bindings[kind][sa] = buffer;
            return 0;
        },
        sa, kind, buf, mode);
}

int msp_GetSABuffer(int h, int sa, int kind, int index)
{
    return handle_entry(
        "msp_GetSABuffer", 0, h, Expect::adapter,
        [&](Library &, Adapter &adapter, Handle &, int &result) -> int32_t {
            // Each subaddress and kind has a single binding, so 0 is the only valid index.
            if (sa < 0 || sa > 31 || kind < MSP_SA_RX || kind > MSP_SA_BCAST_RX || index != 0)
                return MSP_ERR_INVALID_PARAMETER;
            const Buffer *buffer = adapter.rt.bindings[kind][sa];
            // An empty binding is an error and not a result of 0, so the caller can tell it from a
            // bad parameter by the status.
            if (buffer == nullptr)
                return MSP_ERR_BUFFER_NOT_CONNECTED;
            result = buffer->handle;
            return 0;
        },
        sa, kind, index);
}

int msp_AddressOf(int object)
{
    return handle_entry("msp_AddressOf", -1, object, Expect::object,
                        [&](Library &, Adapter &, Handle &h, int &result) {
                            // For objects that own a command ring the interesting address is the
                            // base of the ring; for the others, such as buffers, ring_of gives
                            // null and the object's own address is used.
                            const CommandRing *ring = session::ring_of(h.object);
                            result = int(ring != nullptr ? ring->base : h.object->address);
                            return 0;
                        });
}

msp_ERROR msp_SetBufferFlag(int buf, int flag, int v)
{
    return status_entry(
        "msp_SetBufferFlag", Needs::started,
        [&]() {
            return on_buffer(buf, [&](Library &lib, Adapter &adapter, Buffer &buffer) -> int32_t {
                if (flag != MSP_BUFFLAG_BUSY)
                    return MSP_ERR_INVALID_FLAG;
                // The flag is written to the entries that the buffer serves at this moment. Bind
                // the buffer with msp_SetSABuffer first: an unbound buffer has no entries, so the
                // call succeeds without changing one.
                return for_each_served_entry(lib, adapter, buffer, [&](uint32_t e) {
                    return rt::set_busy_bit(lib, adapter, e, v != 0);
                });
            });
        },
        buf, flag, v);
}

msp_ERROR msp_SetBusySA(int h, unsigned short cw0, unsigned short cw1, int busy)
{
    return handle_status_entry(
        "msp_SetBusySA", h, Expect::adapter,
        [&](Library &lib, Adapter &adapter, Handle &) {
            // Only class, T/R and subaddress of the two words matter here; their word-count fields
            // are never looked at.
            return Box(cw0, cw1).for_each_entry([&](uint32_t e) { return rt::set_busy_bit(lib, adapter, e, busy != 0); });
        },
        cw0, cw1, busy);
}

msp_ERROR msp_WriteSAData(int buf, const unsigned short *w, int first, int n, int mode)
{
    return status_entry(
        "msp_WriteSAData", Needs::started,
        [&]() {
            return on_buffer(buf, [&](Library &lib, Adapter &adapter, Buffer &buffer) -> int32_t {
                if (first < 0 || n < 0 || first + n > int(Buffer::kWords) || (w == nullptr && n > 0))
                    return MSP_ERR_INVALID_PARAMETER;
                // Words are written one at a time, starting at offset first in the buffer. If a
                // write fails, the words before it have already been replaced.
                for (int i = 0; i < n; ++i)
                    if (const int32_t error =
                            port::write(lib, adapter, NULL_SPACE_RAM, buffer.address + uint32_t(first + i), w[i]))
                        return error;
                return 0;
            });
        },
        buf, w, first, n, mode);
}

int msp_ReadSAData(int buf, unsigned short *w, int first, int max, int mode)
{
    return api_entry(
        "msp_ReadSAData", 0, Needs::started,
        [&](int &result) {
            return on_buffer(buf, [&](Library &lib, Adapter &adapter, Buffer &buffer) -> int32_t {
                // Unlike in msp_WriteSAData, a null pointer is refused even for an empty request.
                // A first equal to kWords is allowed and copies nothing.
                if (w == nullptr || first < 0 || max < 0 || first > int(Buffer::kWords))
                    return MSP_ERR_INVALID_PARAMETER;
                // The request is cut at the end of the buffer instead of being rejected: with
                // first = 4, at most kWords - 4 words are copied.
                const int n = std::min(max, int(Buffer::kWords) - first);
                for (int i = 0; i < n; ++i)
                    if (const int32_t error =
                            port::read(lib, adapter, NULL_SPACE_RAM, buffer.address + uint32_t(first + i), w[i]))
                        return error;
                // The number of words copied does not depend on what was received. The result
                // does: a transmit buffer counts as full, and other buffers report last_count,
                // limited to max. A last_count of 10 with max = 20 returns 10.
                const int received = transmit_buffer(adapter, buffer) ? int(Buffer::kWords) : buffer.last_count;
                result = std::min(received, max);
                return 0;
            });
        },
        buf, w, first, max, mode);
}

msp_ERROR msp_IllegalizeForBuffer(int buf, unsigned char lo, unsigned char hi)
{
    return status_entry(
        "msp_IllegalizeForBuffer", Needs::started,
        [&]() {
            return on_buffer(buf, [&](Library &lib, Adapter &adapter, Buffer &buffer) -> int32_t {
                // The limits are word counts from 1 to 32, not field codes, so 0 is invalid and 32
                // is written as 32.
                if (lo == 0 || hi > 32 || lo > hi)
                    return MSP_ERR_INVALID_PARAMETER;
                uint32_t illegal = 0;
                for (uint32_t k = 0; k < 32; ++k) {
                    // A word-count field of 0 stands for 32 words. With lo = 1 and hi = 4 only
                    // fields 1 to 4 stay legal, so illegal becomes 0xFFFFFFE1; with lo = hi = 32
                    // only bit 0 stays clear, giving 0xFFFFFFFE.
                    const uint32_t words = k == 0 ? 32 : k;
                    if (words < lo || words > hi)
                        illegal |= 1u << k;
                }
                return for_each_served_entry(lib, adapter, buffer, [&](uint32_t e) {
                    // The mask of all ones covers all 32 word counts, so the new limits replace
                    // earlier ones for the entry instead of adding to them.
                    return rt::set_legality_bits(lib, adapter, e, illegal, 0xFFFFFFFFu);
                });
            });
        },
        buf, lo, hi);
}

msp_ERROR msp_SetIllegalCommands(int h, unsigned short cw0, unsigned short cw1, int illegal)
{
    return handle_status_entry(
        "msp_SetIllegalCommands", h, Expect::adapter,
        [&](Library &lib, Adapter &adapter, Handle &) {
            const Box box(cw0, cw1);
            const uint32_t touched = box.field_bits();
            return box.for_each_entry([&](uint32_t e) {
                // The mask limits the change to the word counts inside the box. For fields 1 to 4
                // touched is 0x1E: making them illegal passes 0x1E under mask 0x1E, and making
                // them legal passes 0 under the same mask.
                return rt::set_legality_bits(lib, adapter, e, illegal != 0 ? touched : 0, touched);
            });
        },
        cw0, cw1, illegal);
}

msp_ERROR msp_SetIllegalCommandsDW(int h, unsigned short cw0, unsigned short cw1, uint32_t mask)
{
    return handle_status_entry(
        "msp_SetIllegalCommandsDW", h, Expect::adapter,
        [&](Library &lib, Adapter &adapter, Handle &) {
            return Box(cw0, cw1).for_each_entry(
                [&](uint32_t e) { return rt::set_legality_bits(lib, adapter, e, mask, 0xFFFFFFFFu); });
        },
        cw0, cw1, mask);
}

msp_ERROR msp_SetModeCodeData(int h, unsigned short cw, unsigned short v)
{
    return handle_status_entry(
        "msp_SetModeCodeData", h, Expect::adapter,
        [&](Library &, Adapter &adapter, Handle &) -> int32_t {
            const CommandWord c(cw);
            // Only data that the terminal transmits can be preset, so receive mode codes are
            // refused along with those that carry no data word.
            if (!c.tr || !c.mode_with_data())
                return MSP_ERR_INVALID_PARAMETER;
            // The first index separates own from broadcast address. The T/R bit is known to be 1
            // here, so 32 | field is the slot that msp_GetModeCodeData computes for a transmit
            // code: field 16 lands in slot 48.
            adapter.rt.mode_store[c.broadcast_address() ? 1 : 0][32 | c.field] = v;
            return 0;
        },
        cw, v);
}

int msp_GetModeCodeData(int h, unsigned short cw)
{
    return handle_entry(
        "msp_GetModeCodeData", 0xFFFF, h, Expect::adapter,
        [&](Library &, Adapter &adapter, Handle &, int &result) -> int32_t {
            const CommandWord c(cw);
            if (!c.mode_with_data())
                return MSP_ERR_INVALID_PARAMETER;
            // Reading works for both directions: receive codes use slots 0 to 31 and transmit
            // codes 32 to 63. Field 17 is found in slot 17 for receive, and field 18 in slot 50
            // for transmit.
            result = adapter.rt.mode_store[c.broadcast_address() ? 1 : 0][c.tr << 5 | c.field];
            return 0;
        },
        cw);
}

} // extern "C"
