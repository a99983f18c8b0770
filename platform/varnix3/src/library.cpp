/*
 * Keeps the adapter list in step with the simulator and hands out the integer handles through
 * which calls reach an adapter. Enumeration comes first, since it sizes the list and sets
 * `started`. An open fetches the device record, issues a handle, calls the simulator's open and
 * starts the chip session if it is the adapter's first handle. Later calls turn the integer back
 * into a Handle and its Adapter through Library::resolve. Closing the regular holder ends the
 * session, and a closed handle is remembered as stale.
 */
#include "library.h"

#include "chip.h"
#include "port.h"

#include <cstring>

namespace vx3 {

// ---- Type table ----------------------------------------------------------------

namespace {

constexpr int16_t kSetsBcRtMt[] = {7, 0};
constexpr int16_t kSetsMultiRt[] = {0x47, 0};
constexpr int16_t kSetsTester[] = {0x20, 0};
constexpr int16_t kSetsVxi[] = {7, 0x20, 0};

constexpr null_DeviceTypeInfo kTypes[] = {
    {0x1101, 0, 0, kSetsBcRtMt, 4096, 0, 0, "MKO PCI 1101", 0x1, 0, kBridgeRegisters},
    {0x2604, 0, 0, kSetsBcRtMt, 4096, 65536, 0, "MKO PCI 2604", 0xF, 0, kBridgeRegisters},
    {0x2614, 0, 0, kSetsBcRtMt, 4096, 65536, 0, "MKO PCI 2614", 0xF, 0, kBridgeRegisters},
    {0x2617, 0, 0, kSetsMultiRt, 4096, 16384, 0, "MKO PCI 2617", 0xF, 0, kBridgeRegisters},
    {0x2619, 0, 0, kSetsTester, 4096, 0, 65536, "MKO PCI 2619", 0x1, 0, kBridgeRegisters},
    {0x2620, 0, 0, kSetsBcRtMt, 4096, 0, 0, "MKO USB 2620", 0x3, 10, 0},
    {0x8347, 0, 0, kSetsVxi, 4096, 0, 65536, "MKO VXI 8347", 0x1, 0, 0},
};

} // namespace

const null_DeviceTypeInfo *find_type(uint32_t type_id)
{
    for (const auto &type : kTypes)
        if (type.type_id == type_id)
            return &type;
    return nullptr;
}

// ORs a zero-terminated list into one mask: {7, 0x20, 0} gives 0x27, and a null list gives 0.
int16_t type_modes(const null_DeviceTypeInfo &type)
{
    int16_t modes = 0;
    for (const int16_t *set = type.mode_sets; set != nullptr && *set != 0; ++set)
        modes = int16_t(modes | *set);
    return modes;
}

// Takes the larger of the two RAM sizes, not their sum: 4096 and 16384 give 16384, or 65536 when
// the multi-RT flag is set.
uint32_t simulator_ram_words(const null_DeviceTypeInfo &type)
{
    const uint32_t larger = type.ram_words_a > type.ram_words_b ? type.ram_words_a : type.ram_words_b;
    return (type_modes(type) & MSP_MODEFLAG_MULTI_RT) ? 4 * larger : larger;
}

// ---- Handle table ---------------------------------------------------------------

namespace {

constexpr int kKindShift = 24;
constexpr uint32_t kSerialMask = 0xFFFFFF;

bool accepts(Expect expect, Kind kind)
{
    switch (expect) {
    case Expect::device: return kind == Kind::adapter || kind == Kind::access;
    case Expect::adapter: return kind == Kind::adapter;
    case Expect::access: return kind == Kind::access;
    case Expect::frame: return kind == Kind::frame;
    case Expect::message: return kind == Kind::message;
    case Expect::stack: return kind == Kind::frame || kind == Kind::rt_stack || kind == Kind::mt_stack;
    // Relies on the order of the Kind enumerators: frame to buffer must stay contiguous, with
    // adapter and access outside the range.
    case Expect::object: return kind >= Kind::frame && kind <= Kind::buffer;
    }
    return false;
}

int32_t unknown_handle_error(Expect expect)
{
    switch (expect) {
    case Expect::device:
    case Expect::adapter:
    case Expect::access: return MSP_ERR_INVALID_DEVICE_HANDLE;
    case Expect::frame: return MSP_ERR_INVALID_FRAME_HANDLE;
    case Expect::message: return MSP_ERR_INVALID_MESSAGE_HANDLE;
    default: return MSP_ERR_INVALID_RAM_HANDLE;
    }
}

} // namespace

// Packs kind and serial into one positive int: a frame (kind 3) with serial 5 becomes 0x03000005.
// Serial 0 is skipped on a wrap, because find treats it as never issued.
int HandleTable::issue(const Handle &h)
{
    uint32_t serial = next_serial_;
    while (live_.count(serial) != 0)   // only after a wrap
        serial = serial == kSerialMask ? 1 : serial + 1;
    next_serial_ = serial == kSerialMask ? 1 : serial + 1;

    live_[serial] = h;
    if (issued_kind_.size() <= serial)
        issued_kind_.resize(serial + 1, uint8_t(Kind::none));
    // This entry outlives the handle; find needs it to tell a closed handle from a made-up one.
    issued_kind_[serial] = uint8_t(h.kind);
    return int(uint32_t(h.kind) << kKindShift | serial);
}

// The kind bits must match as well as the serial, so 0x04000005 does not reach the frame
// 0x03000005. The pointer survives other issues and retirements, since unordered_map keeps its
// elements in place, but not the retirement of this handle.
Handle *HandleTable::live(int value)
{
    if (value <= 0)
        return nullptr;
    const uint32_t kind = uint32_t(value) >> kKindShift;
    auto it = live_.find(uint32_t(value) & kSerialMask);
    if (it == live_.end() || uint32_t(it->second.kind) != kind)
        return nullptr;
    return &it->second;
}

int32_t HandleTable::find(int value, Expect expect, Handle *&out)
{
    out = live(value);
    if (out != nullptr)
        return accepts(expect, out->kind) ? 0 : MSP_ERR_ILLEGAL_HANDLE_TYPE;

    const uint32_t kind = value > 0 ? uint32_t(value) >> kKindShift : 0;
    const uint32_t serial = value > 0 ? uint32_t(value) & kSerialMask : 0;
    // After the frame 0x03000005 is closed, issued_kind_[5] is still 3, so that value is out of
    // scope, while 0x04000005 gets the unknown-handle error that fits `expect`.
    const bool was_issued = kind != 0 && serial != 0 && serial < issued_kind_.size()
                            && issued_kind_[serial] == kind;
    return was_issued ? MSP_ERR_HANDLE_OUT_OF_SCOPE : unknown_handle_error(expect);
}

void HandleTable::retire(int value)
{
    // A value that is not live is ignored, so retiring twice does no harm.
    if (live(value) != nullptr)
        live_.erase(uint32_t(value) & kSerialMask);
}

// Forgets the stale handles too: an old value is then unknown rather than out of scope, until its
// serial is issued again.
void HandleTable::forget_all()
{
    live_.clear();
    issued_kind_.clear();
    next_serial_ = 1;
}

int32_t Library::resolve(int value, Expect expect, Handle *&handle, Adapter *&adapter)
{
    adapter = nullptr;
    const int32_t error = handles.find(value, expect, handle);
    if (error != 0)
        return error;
    // A live handle's device must index an existing adapter; otherwise at() throws, and inside an
    // API call run_body turns that into MSP_ERR_INTERNAL_ALGORITHM.
    adapter = &adapters.at(size_t(handle->device));
    return 0;
}

Library &library()
{
    // Never destroyed: threads of the program may still call in during exit.
    static Library *instance = new Library;
    return *instance;
}

// ---- Start-up and enumeration ------------------------------------------------

namespace {

// Closes every handle of the adapter. The simulator hears about it only when
// it still knows the adapter.
void close_all_handles(Library &lib, Adapter &adapter, bool tell_simulator)
{
    // Both branches must shrink open_handles or the loop would not end. close_handle does so only
    // for a value that still resolves, so each listed value has to be live.
    while (!adapter.open_handles.empty()) {
        const int value = adapter.open_handles.back();
        if (tell_simulator) {
            close_handle(lib, value);
        } else {
            if (adapter.regular_holder == value) {
                chip::end_session(lib, adapter);
                adapter.regular_holder = 0;
            }
            adapter.open_handles.pop_back();
            lib.handles.retire(value);
        }
    }
}

bool same_table(const null_SimulatorTable &a, const null_SimulatorTable &b)
{
    // A bytewise equal table counts as the same simulator, so installing it again keeps the
    // adapters and their handles.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

int32_t enumerate_null_driver(Library &lib)
{
    // A newly installed simulator replaces the old one: its adapters are gone.
    if (lib.have_pending_simulator
        && (!lib.have_simulator || !same_table(lib.pending_simulator, lib.simulator))) {
        // Handles are closed before lib.simulator is overwritten, while the old simulator is still
        // in place. On the first installation there is none to tell.
        for (auto &adapter : lib.adapters)
            close_all_handles(lib, adapter, lib.have_simulator);
        lib.adapters.clear();
        lib.simulator = lib.pending_simulator;
        lib.have_simulator = true;
    }

    int n = 0;
    // If counting fails, `started` keeps its value, but a simulator switch made above stays in
    // effect.
    const int32_t error = port::count(lib, n);
    if (error != 0)
        return error;
    // Adapters beyond the new count vanished; the simulator no longer knows their index.
    for (size_t i = size_t(n); i < lib.adapters.size(); ++i)
        close_all_handles(lib, lib.adapters[i], false);
    const size_t old_size = lib.adapters.size();
    // Surviving adapters keep their state and handles: going from 3 to 5 adds only 3 and 4. The
    // resize may move the elements, so no Adapter pointer or reference may be held across an
    // enumeration.
    lib.adapters.resize(size_t(n));
    for (size_t i = old_size; i < lib.adapters.size(); ++i)
        lib.adapters[i].index = int(i);
    lib.started = true;
    lib.ever_started = true;
    return 0;
}

void cleanup(Library &lib)
{
    // Handles are closed while their adapters still exist. The handle table itself is kept, so
    // after a restart old values are still recognised as stale, and ever_started stays set, which
    // keeps the clock mode fixed.
    for (auto &adapter : lib.adapters)
        close_all_handles(lib, adapter, true);
    lib.adapters.clear();
    for (auto &pending : lib.bus_words)
        pending.clear();
    lib.started = false;
}

int32_t fetch_device_record(Library &lib, int device, msp_DeviceInfoEx &out)
{
    out = msp_DeviceInfoEx{};
    if (device < 0 || size_t(device) >= lib.adapters.size())
        return MSP_ERR_INVALID_PARAMETER;
    const msp_DeviceInfoEx *record = nullptr;
    const int32_t error = port::device_info(lib, device, record);
    if (error != 0)
        return error;
    if (record == nullptr)
        return MSP_ERR_UNKNOWN_DEVICE_TYPE;

    // The simulator owns the fields up to type_id; the rest comes from the type table.
    out.vendor_id = record->vendor_id;
    out.device_id = record->device_id;
    out.subsys_vendor_id = record->subsys_vendor_id;
    out.subsys_id = record->subsys_id;
    out.instance = record->instance;
    out.pid = record->pid;
    out.logic_type = record->logic_type;
    out.bus_type = record->bus_type;
    out.busy = record->busy;
    out.serial = record->serial != nullptr ? record->serial : L"";
    out.type_id = record->type_id;

    // Success promises a type that find_type knows; open_adapter and open_access dereference its
    // result without a check of their own. On this failure `out` already holds the simulator's
    // fields.
    const null_DeviceTypeInfo *type = find_type(record->type_id);
    if (type == nullptr)
        return MSP_ERR_UNKNOWN_DEVICE_TYPE;
    out.cache_kind = type->cache_kind;
    out.type_name = type->type_name;
    out.freq_mask = type->freq_mask;
    out.modes = type_modes(*type);
    out.ram_on_chip_words = type->ram_words_a;
    out.ram_on_board_words = type->ram_words_b;
    return 0;
}

// ---- Open and close ------------------------------------------------------------

namespace {

// With the flag set, 65536 becomes 4096, while sizes up to 4096 stay as they are.
uint32_t cut_to_4k(uint32_t words, int flags)
{
    return (flags & MSP_OPEN_CUT_4K) && words > 4096 ? 4096 : words;
}

// Registers the handle with its adapter and calls the simulator's open. The
// handle is issued first: if that runs out of memory, the simulator has not
// been opened, so no open is left without its close.
int32_t attach(Library &lib, Adapter &adapter, const msp_DeviceInfoEx &record, Handle h, int &value)
{
    // Reserving here means the push_back after port::open cannot throw, which would leave the
    // simulator open without a listed handle.
    adapter.open_handles.reserve(adapter.open_handles.size() + 1);
    const int issued = lib.handles.issue(h);
    if (const int32_t error = port::open(lib, adapter.index)) {
        lib.handles.retire(issued);
        return error;
    }
    const bool first = adapter.open_handles.empty();
    // Type and bus type are stored before start_session runs. Later handles join the existing
    // session and leave these fields alone.
    if (first) {
        adapter.type = find_type(record.type_id);
        adapter.bus_type = record.bus_type;
    }
    adapter.open_handles.push_back(issued);
    if (first)
        chip::start_session(lib, adapter);
    value = issued;
    return 0;
}

} // namespace

int32_t open_adapter(Library &lib, int device, int flags, int &value)
{
    msp_DeviceInfoEx record;
    const int32_t error = fetch_device_record(lib, device, record);
    if (error != 0)
        return error;
    Adapter &adapter = lib.adapters[size_t(device)];
    // An adapter has at most one regular handle. Access handles do not set regular_holder and so
    // do not block this open.
    if (record.busy != 0 || adapter.regular_holder != 0)
        return MSP_ERR_DEVICE_BUSY;
    const null_DeviceTypeInfo &type = *find_type(record.type_id);

    Handle h;
    h.kind = Kind::adapter;
    h.device = device;
    // Type 0x2614 gets a window of 65536 board words here, or 4096 with the cut flag; type 0x1101
    // has no board RAM and is refused before the simulator is called.
    if (flags & MSP_OPEN_BOARD_RAM) {
        if (type.ram_words_b == 0)
            return MSP_ERR_UNSUPPORTED_FUNCTION;
        h.window.words = cut_to_4k(type.ram_words_b, flags);
    } else {
        h.window.words = cut_to_4k(type.ram_words_a, flags);
    }
    const int32_t attach_error = attach(lib, adapter, record, h, value);
    // Set only on success, so a failed open leaves the adapter free for another try.
    if (attach_error == 0)
        adapter.regular_holder = value;
    return attach_error;
}

// Skips the busy check, so it also works beside a regular handle. The window is the whole on-chip
// RAM.
int32_t open_access(Library &lib, int device, int &value)
{
    msp_DeviceInfoEx record;
    const int32_t error = fetch_device_record(lib, device, record);
    if (error != 0)
        return error;
    Handle h;
    h.kind = Kind::access;
    h.device = device;
    h.bank = MSP_BANK_INT;
    h.window.words = find_type(record.type_id)->ram_words_a;
    return attach(lib, lib.adapters[size_t(device)], record, h, value);
}

int32_t close_handle(Library &lib, int value)
{
    Handle *h = nullptr;
    Adapter *adapter = nullptr;
    const int32_t error = lib.resolve(value, Expect::device, h, adapter);
    if (error != 0)
        return error;
    // Only the regular holder ends the session, and it does so while its handle is still live;
    // closing an access handle leaves the session running.
    if (adapter->regular_holder == value) {
        chip::end_session(lib, *adapter);
        adapter->regular_holder = 0;
    }
    // The handle is stale from here on, even when the simulator's close complains.
    auto &open = adapter->open_handles;
    for (auto it = open.begin(); it != open.end(); ++it)
        if (*it == value) {
            open.erase(it);
            break;
        }
    // `h` points into the handle table and dangles after this; only `adapter` may be used from
    // here on.
    lib.handles.retire(value);
    return port::close(lib, adapter->index);
}

} // namespace vx3
