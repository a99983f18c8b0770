// Entry points: command stacks and retrieval, the monitor's rings and selection,
// and the destruction of session objects.
#include "api_support.h"
#include "entry.h"
#include "mt.h"
#include "ring.h"
#include "session.h"
#include "port.h"

using namespace vx3;

namespace {

uint16_t config3(Library &lib, Adapter &adapter, int32_t &error)
{
    uint16_t value = 0;
    // The status goes out through error, so the returned value may be used only after error has
    // been found to be 0.
    error = port::read(lib, adapter, NULL_SPACE_REGS, mspRR_CONFIG3, value);
    return value;
}

// The pointer is dereferenced without a test, so this helper is only for handles whose object has
// a ring. Its callers ask for Expect::stack; msp_AddressOf accepts other objects and tests for
// null instead.
CommandRing &ring_of(Handle &h) { return *session::ring_of(h.object); }

template <typename Create>
int create_in_mode(const char *name, int h, Mode mode, Create &&create)
{
    return handle_entry(
        name, 0, h, Expect::adapter,
        [&](Library &lib, Adapter &adapter, Handle &, int &result) -> int32_t {
            // The mode is checked before the register is read, and create runs only if both steps
            // succeed. The size bits are therefore taken from the register as it stands at
            // creation, so the configuration has to be written first.
            if (const int32_t error = need_mode(adapter, mode))
                return error;
            int32_t error = 0;
            const uint16_t reg7 = config3(lib, adapter, error);
            if (error != 0)
                return error;
            return create(lib, adapter, reg7, result);
        });
}

} // namespace

extern "C" {

msp_ERROR msp_RetrieveMessage(int stack, unsigned short index, msp_Message *out)
{
    return handle_status_entry(
        "msp_RetrieveMessage", stack, Expect::stack,
        [&](Library &lib, Adapter &adapter, Handle &h) -> int32_t {
            // The null test has to come first, because out is dereferenced to form the reference
            // passed to ring::retrieve.
            if (out == nullptr)
                return MSP_ERR_INVALID_PARAMETER;
            return ring::retrieve(lib, adapter, ring_of(h), index, *out);
        },
        index, out);
}

int msp_ReadStackWord(int stack, int entry, int word)
{
    return handle_entry(
        "msp_ReadStackWord", 0xFFFF, stack, Expect::stack,
        [&](Library &, Adapter &, Handle &h, int &result) {
            uint16_t value = 0xFFFF;
            // The word comes from the ring object; neither the library nor the adapter is handed
            // on. A lookup that stores nothing leaves 0xFFFF as the result.
            const int32_t error = ring::read_word(ring_of(h), entry, word, value);
            result = value;
            return error;
        },
        entry, word);
}

int msp_GetMessageStatus(int stack, int entry)
{
    return handle_entry(
        "msp_GetMessageStatus", -1, stack, Expect::stack,
        [&](Library &, Adapter &, Handle &h, int &result) { return ring::entry_status(ring_of(h), entry, result); },
        entry);
}

int msp_CreateStack(int h)
{
    return create_in_mode("msp_CreateStack", h, Mode::rt,
                          [](Library &lib, Adapter &adapter, uint16_t reg7, int &result) {
                              // Bits 14 and 13 select 64, 128, 256 or 512, the same formula that
                              // bc_capacity uses for frames.
                              return session::create_stack(lib, adapter, Kind::rt_stack, 64u << ((reg7 >> 13) & 3),
                                                           result);
                          });
}

int msp_MTCreateStack(int h)
{
    return create_in_mode("msp_MTCreateStack", h, Mode::mt,
                          [](Library &lib, Adapter &adapter, uint16_t reg7, int &result) {
                              // Bits 12 and 11 hold the code, and each step multiplies the size by
                              // four: codes 0 to 3 give 64, 256, 1024 and 4096. Code 2, for
                              // example, is 64 << 4.
                              return session::create_stack(lib, adapter, Kind::mt_stack,
                                                           64u << (2 * ((reg7 >> 11) & 3)), result);
                          });
}

int msp_MTCreateDataStack(int h)
{
    return create_in_mode("msp_MTCreateDataStack", h, Mode::mt,
                          [](Library &lib, Adapter &adapter, uint16_t reg7, int &result) {
                              // Bits 10 to 8 hold the code, and here a larger code means a smaller
                              // ring: code 0 gives 65536, code 1 gives 32768 and code 7 gives 512.
                              return session::create_data_ring(lib, adapter, 65536u >> ((reg7 >> 8) & 7), result);
                          });
}

msp_ERROR msp_RTLoadStack(int stack, int area)
{
    return status_entry(
        "msp_RTLoadStack", Needs::started,
        [&]() -> int32_t {
            Adapter *adapter = nullptr;
            StackObject *object = nullptr;
            // No adapter handle is passed in, so the adapter comes from the stack object itself. A
            // stack can only be loaded on the adapter that owns it.
            if (const int32_t error = object_of(library(), stack, Expect::object, Kind::rt_stack, adapter, object))
                return error;
            if (area != 0)
                return MSP_ERR_INVALID_PARAMETER;
            // The new stack replaces the current one and its ring is then cleared, so entries kept
            // from an earlier use are not mixed with new ones. If clearing fails, the stack is
            // already attached.
            adapter->rt.stack = object;
            return session::clear_ring(library(), *adapter, object->ring);
        },
        stack, area);
}

msp_ERROR msp_MTLoadStack(int stack, int area)
{
    return status_entry(
        "msp_MTLoadStack", Needs::started,
        [&]() -> int32_t {
            Adapter *adapter = nullptr;
            StackObject *object = nullptr;
            if (const int32_t error = object_of(library(), stack, Expect::object, Kind::mt_stack, adapter, object))
                return error;
            if (area != 0)
                return MSP_ERR_INVALID_PARAMETER;
            // Only the pointer is switched here. Unlike msp_RTLoadStack this does not clear the
            // ring; msp_ResetStack does that.
            adapter->mt.commands = object;
            return 0;
        },
        stack, area);
}

msp_ERROR msp_MTLoadDataStack(int stack, int area)
{
    return status_entry(
        "msp_MTLoadDataStack", Needs::started,
        [&]() -> int32_t {
            Adapter *adapter = nullptr;
            DataRing *object = nullptr;
            if (const int32_t error = object_of(library(), stack, Expect::object, Kind::mt_data, adapter, object))
                return error;
            if (area != 0)
                return MSP_ERR_INVALID_PARAMETER;
            adapter->mt.data = object;
            // Attaching rewinds the ring to its first word, also when the same ring was attached
            // before.
            object->next = 0;
            return 0;
        },
        stack, area);
}

msp_ERROR msp_ResetStack(int stack, int area)
{
    return handle_status_entry(
        "msp_ResetStack", stack, Expect::object,
        [&](Library &lib, Adapter &adapter, Handle &h) -> int32_t {
            // Expect::object admits other kinds of object as well, so this test is what makes the
            // cast to StackObject below valid.
            if (h.kind != Kind::rt_stack && h.kind != Kind::mt_stack)
                return MSP_ERR_ILLEGAL_HANDLE_TYPE;
            if (area != 0)
                return MSP_ERR_INVALID_PARAMETER;
            auto *object = static_cast<StackObject *>(h.object);
            // The monitor's data ring is rewound together with its command stack, so both start
            // again from the beginning. This happens only for the stack that is currently loaded;
            // resetting another stack must not disturb the data position in use.
            if (adapter.mt.commands == object && adapter.mt.data != nullptr)
                adapter.mt.data->next = 0;
            return session::clear_ring(lib, adapter, object->ring);
        },
        area);
}

msp_ERROR msp_DestroyHandle(int object)
{
    return handle_status_entry("msp_DestroyHandle", object, Expect::object,
                               [&](Library &lib, Adapter &adapter, Handle &h) {
                                   // The object may be gone once this returns, so h.object must
                                   // not be used after this line.
                                   session::destroy(lib, adapter, *h.object);
                                   return 0;
                               });
}

msp_ERROR msp_MTSelectMessages(int h, unsigned short cw0, unsigned short cw1, int on)
{
    return handle_status_entry(
        "msp_MTSelectMessages", h, Expect::adapter,
        [&](Library &lib, Adapter &adapter, Handle &) -> int32_t {
            // Selection is tied to monitor mode, so the adapter has to be switched to it before
            // messages are selected.
            if (const int32_t error = need_mode(adapter, Mode::mt))
                return error;
            // Both command words are handed on unchanged, and every nonzero value of on selects
            // while 0 deselects.
            return mt::select(lib, adapter, cw0, cw1, on != 0);
        },
        cw0, cw1, on);
}

} // extern "C"
