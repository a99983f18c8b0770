#pragma once
// Library-wide state: start-up, the adapter list, the handle table and the type table.
// Everything here is guarded by Library::mutex.

#include "varnix3.h"

#include "backend.h"
#include "call_log.h"
#include "clock.h"
#include "engine_state.h"
#include "fault_injection.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace vx3 {

enum class Kind : uint8_t {
    none = 0, adapter = 1, access = 2, frame = 3, message = 4,
    rt_stack = 5, mt_stack = 6, mt_data = 7, buffer = 8
};

enum class Mode : uint8_t { none, bc, rt, mt, wg };

// What a call accepts in a handle argument; decides the error codes of a bad handle.
enum class Expect { device, adapter, access, frame, message, stack, object };

// A contiguous piece of simulator memory a handle's RAM calls reach.
struct Window {
    int space = NULL_SPACE_RAM;
    uint32_t words = 0;
};

struct Handle {
    Kind kind = Kind::none;
    int device = -1;
    Window window;
    int bank = MSP_BANK_INT;           // access handles
    uint16_t pending_status = 0;       // register-6 latches not yet read through this handle
    bool cache_active = false;         // adapter handles: cash_* bookkeeping
    bool cache_auto = false;
    Object *object = nullptr;          // kinds 3-8: the session object
};

constexpr int kBridgeRegisters = 21;

// What an adapter's engines have done; the test build's hooks report it.
struct Counters {
    uint64_t bc_messages = 0, bc_passes = 0, rt_answers = 0, rt_entries = 0, mt_entries = 0, wg_words = 0,
             wg_captures = 0, ring_wraps = 0, time_clamps = 0, callback_errors = 0;
};

// One completed transaction or word event on a bus, as the test build's bus trace keeps it.
struct BusTraceItem {
    uint64_t start_us = 0, end_us = 0;
    int kind = 0;          // 1 BC transaction, 2 word event
    int channel = 0;       // 0 A, 1 B
    int source_device = 0;
    uint16_t words[40] = {};
    int nwords = 0;
    uint64_t valid_mask = 0; // bit i: words[i] valid
    int fault = 0;           // word event: the WordFault kind, as a number
};

struct Adapter {
    int index = 0;                             // simulator index = device number
    const null_DeviceTypeInfo *type = nullptr; // known from the first open on
    msp_BusType bus_type = 0;
    int regular_holder = 0;
    std::vector<int> open_handles;
    Mode mode = Mode::none;
    uint64_t t0 = 0;                           // time base of register 5
    uint16_t pseudo_ff = 0;                    // library switches, register 0xFF
    std::array<uint32_t, kBridgeRegisters> bridge{};
    int bus = 0;
    bool drop_bc_enable = false;
    Counters stats;
    uint32_t session_window = 0;               // window of the handle that selected the mode
    Session session;
    BcState bc;
    RtState rt;
    MtState mt;
    WgState wg;
    RtWordState rt_words;
};

// Handles are kind << 24 | serial. Serials increase and are not reused while
// any handle with that serial lives; a closed handle stays recognisable as stale.
class HandleTable {
public:
    int issue(const Handle &h);
    // Finds a live handle of an accepted kind; otherwise returns the error code.
    int32_t find(int value, Expect expect, Handle *&out);
    Handle *live(int value);
    void retire(int value);
    void forget_all();

private:
    std::unordered_map<uint32_t, Handle> live_;   // by serial
    std::vector<uint8_t> issued_kind_;            // by serial: the kind last issued
    uint32_t next_serial_ = 1;
};

struct Library {
    std::mutex mutex;
    bool started = false;
    bool ever_started = false;               // the clock mode can no longer change

    // What the adapters stand on; only port.h calls it.
    Backend *backend = &simulator_backend();

    bool have_pending_simulator = false;     // set by null_SetSimulator
    null_SimulatorTable pending_simulator{};
    bool have_simulator = false;             // in use since the last enumeration
    null_SimulatorTable simulator{};

    std::vector<Adapter> adapters;           // index = device number
    HandleTable handles;
    Clock clock;
    CallLog log;
    FaultInjection faults;

    // Bus traces of the test hooks, by bus number; filled only while enabled.
    struct BusTrace {
        bool enabled = false;
        std::vector<BusTraceItem> items;
    };
    std::array<BusTrace, 8> bus_traces;
    // Words announced on each bus whose start has not come yet (word level).
    std::array<std::vector<BusWord>, 8> bus_words;

    // Brings the clock to "now" and runs every engine event due until then.
    void advance();

    // A live handle with its adapter, or the error code of a bad handle.
    int32_t resolve(int value, Expect expect, Handle *&handle, Adapter *&adapter);
};

Library &library();

// Type table: the adapter types the library knows.
const null_DeviceTypeInfo *find_type(uint32_t type_id);
int16_t type_modes(const null_DeviceTypeInfo &type);
uint32_t simulator_ram_words(const null_DeviceTypeInfo &type);

// Start-up, enumeration, open and close (library.cpp).
int32_t enumerate_null_driver(Library &lib);
void cleanup(Library &lib);
int32_t fetch_device_record(Library &lib, int device, msp_DeviceInfoEx &out);
int32_t open_adapter(Library &lib, int device, int flags, int &handle);
int32_t open_access(Library &lib, int device, int &handle);
int32_t close_handle(Library &lib, int value);

} // namespace vx3
