/*
 * Owns the objects a session creates on an adapter: frames, messages, stacks and buffers. The
 * create functions pass through adopt(), which gives an object its block of RAM, its handle and
 * its place in session.objects; destroy() undoes this for one object and reclaim() for the whole
 * session. begin() must come first, since it lays out the allocator for the mode. The BC, RT and
 * MT engines hold raw pointers to these objects, so their references are cleared before an object
 * is freed.
 */
#include "session.h"

#include "bc.h"
#include "port.h"
#include "word_bus.h"

#include <algorithm>

namespace vx3::session {

namespace {

// RAM words taken by one stack entry; block sizes and clear_ring() both depend on it.
constexpr uint32_t kEntryWords = 4;

// Areas at fixed addresses that the program fills itself; never handed out.
std::vector<Range> reserved_areas(Mode mode)
{
    // The end of a range is exclusive: {576, 584} covers the eight words of the busy table.
    std::vector<Range> areas{{0, 16}};
    if (mode == Mode::rt) {
        areas.push_back({576, 584});    // busy table
        areas.push_back({768, 1024});   // legality table
    } else if (mode == Mode::mt) {
        areas.push_back({640, 768});    // selection table
    }
    return areas;
}

int32_t fill(Library &lib, Adapter &adapter, uint32_t address, uint32_t n, uint16_t value)
{
    // Stops at the first failing write; the words before it keep the new value.
    for (uint32_t i = 0; i < n; ++i)
        if (const int32_t error = port::write(lib, adapter, NULL_SPACE_RAM, address + i, value))
            return error;
    return 0;
}

// Allocates the block, zeroes it and issues the handle; the object joins the session.
int32_t adopt(Library &lib, Adapter &adapter, std::unique_ptr<Object> object, Kind kind, uint32_t words,
              int &handle)
{
    uint32_t address = 0;
    if (!adapter.session.allocator.allocate(words, address))
        return MSP_ERR_NO_FREE_MEMORY;
    // A reused block may still hold an earlier object's words. If zeroing fails, the block is
    // given back and no handle has been issued yet.
    if (const int32_t error = fill(lib, adapter, address, words, 0)) {
        adapter.session.allocator.release(address);
        return error;
    }
    object->kind = kind;
    object->address = address;
    object->words = words;
    // Making room first means the push_back below cannot fail for lack of memory after the handle
    // is out.
    adapter.session.objects.reserve(adapter.session.objects.size() + 1);
    Handle h;
    h.kind = kind;
    h.device = adapter.index;
    // Stays valid when the unique_ptr moves into the list, because the object itself does not
    // move.
    h.object = object.get();
    object->handle = lib.handles.issue(h);
    handle = object->handle;
    adapter.session.objects.push_back(std::move(object));
    return 0;
}

void size_ring(CommandRing &ring, uint32_t base, uint32_t entries)
{
    ring.base = base;
    // The create functions reserve this capacity before adopt(), so no allocation is needed here
    // once the object has joined the session.
    ring.entries.assign(entries, StackEntry{});
    ring.write_index = 0;
    ring.read_index = 0;
}

// Clears every engine reference to the object before it goes.
void unhook(Adapter &adapter, Object &object)
{
    BcState &bc = adapter.bc;
    // Frames refer to messages by raw pointer. Those using this one are marked broken, and the
    // loaded one is halted; their slots are not edited.
    if (object.kind == Kind::message) {
        for (auto &other : adapter.session.objects) {
            if (other->kind != Kind::frame)
                continue;
            auto &frame = static_cast<Frame &>(*other);
            for (const FrameSlot &slot : frame.slots)
                if (slot.message == &object)
                    frame.broken = true;
            if (frame.broken && bc.loaded == &frame)
                bc::halt(adapter);
        }
    }
    if (bc.loaded == &object) {
        bc::halt(adapter);
        bc.loaded = nullptr;
    }
    if (adapter.rt.stack == &object)
        adapter.rt.stack = nullptr;
    // One buffer can be bound to several subaddresses and directions, so the search goes through
    // the whole table.
    for (auto &kind : adapter.rt.bindings)
        for (auto &bound : kind)
            if (bound == &object)
                bound = nullptr;
    // Recording stops when either of its two stacks goes; the other one stays attached.
    if (adapter.mt.commands == &object || adapter.mt.data == &object) {
        adapter.mt.recording = false;
        if (adapter.mt.commands == &object)
            adapter.mt.commands = nullptr;
        if (adapter.mt.data == &object)
            adapter.mt.data = nullptr;
    }
}

} // namespace

void reclaim(Library &lib, Adapter &adapter)
{
    // The engines are stopped and their states replaced while the objects still exist, because
    // those states point into them.
    bc::halt(adapter);
    adapter.bc = BcState{};
    adapter.rt = RtState{};
    adapter.mt = MtState{};
    adapter.wg = WgState{};
    adapter.rt_words = RtWordState{};
    words::drop_from(lib, adapter.index);
    bc::terminal_gone(lib, adapter.index);
    // Handles carry raw object pointers, so they are retired before the list frees the objects.
    for (auto &object : adapter.session.objects)
        lib.handles.retire(object->handle);
    adapter.session.objects.clear();
    adapter.session.allocator.clear();
}

void begin(Library &lib, Adapter &adapter, Mode mode, uint32_t window)
{
    // Objects of the previous session go first, since the reset below replaces the layout their
    // blocks came from.
    reclaim(lib, adapter);
    adapter.session_window = window;
    adapter.session.allocator.reset(window, reserved_areas(mode));
}

int32_t create_frame(Library &lib, Adapter &adapter, uint16_t period, uint32_t count, int &handle)
{
    auto frame = std::make_unique<Frame>();
    frame->period = period;
    frame->capacity = count;
    frame->slots.reserve(count);
    frame->ring.entries.reserve(count);
    // adopt() takes ownership, so this pointer is good only if it returns 0; on an error the frame
    // is already gone.
    Frame *raw = frame.get();
    const int32_t error =
        adopt(lib, adapter, std::move(frame), Kind::frame, Frame::kHeaderWords + kEntryWords * count, handle);
    // The ring follows the header in the same block and starts with no entries, although RAM and
    // capacity for `count` are set aside.
    if (error == 0)
        size_ring(raw->ring, raw->address + Frame::kHeaderWords, 0);
    return error;
}

int32_t create_message(Library &lib, Adapter &adapter, const Message &prototype, int &handle)
{
    auto message = std::make_unique<Message>(prototype);
    Message *raw = message.get();
    const int32_t error = adopt(lib, adapter, std::move(message), Kind::message,
                                Message::kDataOffset + prototype.data_words, handle);
    // `raw` must not be used past this point on an error: adopt() has freed the message.
    if (error != 0)
        return error;
    // The block as the adapter would hold it: control word, commands, then data.
    const uint16_t head[3] = {raw->control, raw->command, raw->command2};
    for (uint32_t i = 0; i < 3; ++i)
        if (const int32_t e = port::write(lib, adapter, NULL_SPACE_RAM, raw->address + i, head[i]))
            return e;
    for (uint32_t i = 0; i < raw->data_words; ++i)
        if (const int32_t e =
                port::write(lib, adapter, NULL_SPACE_RAM, raw->address + Message::kDataOffset + i, raw->data[i]))
            return e;
    return 0;
}

int32_t create_stack(Library &lib, Adapter &adapter, Kind kind, uint32_t entries, int &handle)
{
    auto stack = std::make_unique<StackObject>();
    stack->ring.entries.reserve(entries);
    StackObject *raw = stack.get();
    const int32_t error = adopt(lib, adapter, std::move(stack), kind, kEntryWords * entries, handle);
    // Unlike a frame's ring, a stack has its full number of entries from the start.
    if (error == 0)
        size_ring(raw->ring, raw->address, entries);
    return error;
}

int32_t create_data_ring(Library &lib, Adapter &adapter, uint32_t words, int &handle)
{
    return adopt(lib, adapter, std::make_unique<DataRing>(), Kind::mt_data, words, handle);
}

int32_t create_buffer(Library &lib, Adapter &adapter, int &handle)
{
    return adopt(lib, adapter, std::make_unique<Buffer>(), Kind::buffer, Buffer::kWords, handle);
}

void destroy(Library &lib, Adapter &adapter, Object &object)
{
    // Has to come before the erase, while the engines' pointers can still be compared with a live
    // object.
    unhook(adapter, object);
    // An RtDecision points straight at its buffer, so the BC side is told before that buffer is
    // freed.
    if (object.kind == Kind::buffer || object.kind == Kind::rt_stack)
        bc::terminal_gone(lib, adapter.index);
    lib.handles.retire(object.handle);
    adapter.session.allocator.release(object.address);
    auto &objects = adapter.session.objects;
    // Frees the object, so the reference passed in is dead afterwards; the handle and address were
    // used above for that reason.
    objects.erase(std::remove_if(objects.begin(), objects.end(),
                                 [&](const std::unique_ptr<Object> &o) { return o.get() == &object; }),
                  objects.end());
}

int32_t clear_ring(Library &lib, Adapter &adapter, CommandRing &ring)
{
    // Entries are reset but their number is kept. A ring of 64 zeroes 256 RAM words; an empty one
    // writes nothing.
    for (StackEntry &entry : ring.entries)
        entry = StackEntry{};
    ring.write_index = 0;
    ring.read_index = 0;
    return fill(lib, adapter, ring.base, kEntryWords * ring.size(), 0);
}

CommandRing *ring_of(Object *object)
{
    if (object == nullptr)
        return nullptr;
    switch (object->kind) {
    case Kind::frame: return &static_cast<Frame *>(object)->ring;
    case Kind::rt_stack:
    case Kind::mt_stack: return &static_cast<StackObject *>(object)->ring;
    // Messages, buffers and MT data rings have no command ring, so callers must expect null.
    default: return nullptr;
    }
}

} // namespace vx3::session
