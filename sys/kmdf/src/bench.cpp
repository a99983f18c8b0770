// The test bench: plugs simulated cards into the machine and plays the platform's part
// (plug and play, clients' opens and requests, interrupts) against the loaded driver.

#include "sys/kmdf/bench.h"
#include "sys/kmdf/src/machine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace kmdf {

void installMachine(Machine* m);
bool waitFor(PKEVENT event, int timeoutMs);
void dropIfUnused(NamedEvent* named);

// Record of one client's open handle, made by open() once the driver has accepted the create. It
// outlives the close: close() deletes the object behind it but leaves the record listed until
// ~Bench, so a late request through it is reported instead of reaching a deleted object.
struct File {
    WdfFileObject_* object = nullptr;
    Card* card = nullptr;
    // Process that opened the file. Requests, cleanup and close run in it when the caller passes 0
    // as the process.
    ULONG64 opener = 0;
    bool cleanedUp = false;
    bool closed = false;
    // Written before the record is published in the list and left alone afterwards, which is what
    // lets the list be walked without a lock.
    File* next = nullptr;
};

namespace {

// The one simulated machine behind the Bench methods here: set by the constructor, null again
// after the destructor.
Machine* bench = nullptr;
// Files are listed without a lock, so that the bench adds no ordering between client threads.
std::atomic<File*> files{nullptr};

// A file object is no child in the object tree here: the bench deletes it at close.
void destroyFileObject(WdfFileObject_* object)
{
    // The cleanup callbacks receive the object itself, so they have to run before it is deleted.
    for (auto& context : object->contexts)
        if (context.cleanup)
            context.cleanup(object);
    delete object;
}

// Copying with memcpy permits offsets that are not aligned for the type and keeps the host's
// little-endian order, which is also that of PCI configuration space.
void putDword(unsigned char* config, ULONG offset, ULONG value) { std::memcpy(config + offset, &value, 4); }
void putWord(unsigned char* config, ULONG offset, USHORT value) { std::memcpy(config + offset, &value, 2); }

// Builds one descriptor per resource, in the order of the card's spec. prepare() calls it twice,
// for the raw and the translated list, which therefore hold the same addresses; release() or a
// failed prepare() deletes them.
WdfCmResList_* resourceList(Card* card)
{
    auto* list = new WdfCmResList_;
    // Counts memory resources only, because barBases has no entries for ports or interrupts. On
    // the standard card the fourth resource is memory index 2, since the port before it is
    // skipped.
    size_t memory = 0;
    for (const Resource& r : card->spec.resources) {
        CM_PARTIAL_RESOURCE_DESCRIPTOR d{};
        d.Type = r.type;
        d.ShareDisposition = CmResourceShareDeviceExclusive;
        if (r.type == CmResourceTypeInterrupt) {
            d.u.Interrupt.Level = ULONG(r.start);
            d.u.Interrupt.Vector = ULONG(r.start);
            d.u.Interrupt.Affinity = 1;
        } else {
            // Memory addresses are taken from barBases rather than the spec, so the list follows
            // the card's current table of bases.
            d.u.Generic.Start.QuadPart = LONGLONG(r.type == CmResourceTypeMemory ? card->barBases[memory++] : r.start);
            d.u.Generic.Length = r.length;
        }
        list->descriptors.push_back(d);
    }
    registerObject(list, nullptr, card->device);
    return list;
}

// The card loses its device and the device's link first, as at the platform's removal, so
// a device added meanwhile may take the link's name; then the object tree goes.
void deleteDevice(Card* card)
{
    // Kept in a local because card->device is nulled before the deletion. The caller must make
    // sure the card has a device: it is used here without a test.
    WdfDevice_* device;
    {
        std::lock_guard<std::recursive_mutex> guard(bench->lock);
        device = card->device;
        card->device = nullptr;
        device->symbolicLink.clear();
    }
    bench->deleteObject(device);
}

// Common path of ioctl, read and write. The request lives on the caller's stack and its result is
// read as soon as the driver returns, so the driver has to complete it before this function ends.
IoResult dispatch(File* file, WdfRequest_& request, ULONG64 processId, size_t outputLength)
{
    IoResult result;
    // Must come before any use of file->object, which close() sets to null.
    if (file->closed) {
        machine().violation("a request on a closed file");
        result.status = 0xC0000008L;  // STATUS_INVALID_HANDLE
        return result;
    }
    // Prefilled so that output bytes the driver leaves alone can be recognised by their value
    // afterwards.
    result.output.assign(outputLength, Bench::Untouched);
    // A zero length passes null, because data() of an empty vector need not be null.
    request.output = outputLength ? result.output.data() : nullptr;
    request.outputLength = outputLength;
    request.file = file->object;
    WdfDevice_* device = file->object->device;
    // Stays in force to the end of the function, so the driver's callback and the completion both
    // run in the requesting process.
    InProcess process(processId ? processId : file->opener);
    // A driver with this callback sees the request first, in the caller's context, and has to
    // complete it or queue it itself. Without the callback the bench queues it, and completes it
    // here if queueing fails, since nobody else would.
    if (device->init.inCallerContext) {
        device->init.inCallerContext(device, &request);
    } else {
        NTSTATUS status = WdfDeviceEnqueueRequest(device, &request);
        if (!NT_SUCCESS(status))
            WdfRequestComplete(&request, status);
    }
    if (!request.completed)
        machine().violation("a request was never completed");
    result.status = request.status;
    result.information = request.information;
    return result;
}

}  // namespace

CardSpec CardSpec::standard(ULONG slot)
{
    CardSpec spec;
    spec.slot = slot;
    // Slots lie 0x10000 apart and a card uses only the first 0x5000 of its range, so neighbours do
    // not overlap. Slot 1 gets base 0xF7010000, ports from 0xE100 and interrupt 0x31. Port ranges
    // stay below 0x10000 up to slot 31.
    const uint64_t base = 0xF7000000ULL + uint64_t(slot) * 0x10000;
    // Order matters: memory indexes count only the memory entries here. Index 0 is base, index 1
    // is base + 0x1000, and index 2 is base + 0x2000, past the port.
    spec.resources = {Resource::memory(base, 0x80),
                      Resource::memory(base + 0x1000, 0x1000),
                      Resource::port(0xE000 + slot * 0x100, 0x80),
                      Resource::memory(base + 0x2000, 0x1000),
                      Resource::memory(base + 0x3000, 0x1000),
                      Resource::memory(base + 0x4000, 0x1000),
                      Resource::interrupt(0x30 + slot)};
    return spec;
}

Bench::Bench()
{
    // The machine and the file list are shared by the whole process, so a second bench would
    // overwrite the state of the first.
    if (bench) {
        std::fprintf(stderr, "kmdf: one bench at a time\n");
        std::abort();
    }
    bench = new Machine;
    installMachine(bench);
    // The UNICODE_STRING points at registryPathText without copying it, so that text must stay
    // unchanged while the path is in use.
    RtlInitUnicodeString(&bench->registryPath, bench->registryPathText.c_str());
}

// Tears down in dependency order: open files, then devices, then the driver, so that driver
// callbacks still find what they rely on. Raw storage is freed only after the last of those steps.
Bench::~Bench()
{
    Machine& m = *bench;
    for (File* f = files.load(std::memory_order_relaxed); f; f = f->next)
        if (!f->closed)
            close(f);
    for (auto& card : m.cards)
        if (card->device)
            remove(card.get());
    if (m.driver)
        m.deleteObject(m.driver);
    // The records can go only now, because close() and remove() above still walk or update them.
    for (File* f = files.exchange(nullptr, std::memory_order_relaxed); f;) {
        File* next = f->next;
        delete f;
        f = next;
    }
    // MDLs, pool blocks and named events still listed here were not released by the driver or the
    // clients. The live counts must be read before destruction to notice them.
    for (PMDL mdl : m.mdls)
        delete mdl;
    for (void* block : m.pool)
        std::free(block);
    for (auto& named : m.namedEvents)
        delete named.second;
    // Detached before the delete, so the installed pointer does not outlast the machine.
    installMachine(nullptr);
    delete bench;
    bench = nullptr;
}

void Bench::setWindowsVersion(ULONG ntddiVersion) { bench->windowsVersion = ntddiVersion; }

// Runs the entry point in the system process. The returned status is the driver's own;
// driverLoaded() looks for a driver object instead.
NTSTATUS Bench::loadDriver(PDRIVER_INITIALIZE driverEntry)
{
    InProcess system(SystemProcess);
    return driverEntry(&bench->driverObject, &bench->registryPath);
}

bool Bench::driverLoaded() const { return bench->driver != nullptr; }

// Plugs the card in and offers it to the driver. The card is returned even if no driver is loaded
// or the add fails, so callers must look at status, which may be null. The machine owns the card;
// the pointer stays good while the machine lists it.
Card* Bench::addCard(const CardSpec& spec, NTSTATUS* status)
{
    Machine& m = *bench;
    auto card = std::make_unique<Card>();
    card->spec = spec;
    // The offsets are those of the standard PCI configuration header.
    putWord(card->config, 0x00, spec.vendorId);
    putWord(card->config, 0x02, spec.deviceId);
    putWord(card->config, 0x2C, spec.subVendorId);
    putWord(card->config, 0x2E, spec.subSystemId);
    card->config[0x3C] = spec.irqLine;
    card->config[0x3D] = 1;  // INTA
    ULONG bar = 0;
    for (const Resource& r : spec.resources) {
        if (r.type != CmResourceTypeMemory)
            continue;
        // The length is rounded up to whole 8-byte words: 0x80 bytes take 16 words, 0x81 would
        // take 17. The trailing parentheses zero the memory, and the word type aligns it for
        // register access.
        card->bars.emplace_back(new uint64_t[(r.length + 7) / 8]());
        card->barLengths.push_back(r.length);
        card->barBases.push_back(r.start);
        // The header has room for six base addresses, at 0x10 to 0x24, and each holds the low 32
        // bits. Ports take no slot here, so the standard card's third memory range lands at 0x18.
        // Further ranges still get backing memory.
        if (bar < 6)
            putDword(card->config, 0x10 + 4 * bar++, ULONG(r.start));
    }
    // Taken before the move below empties the unique_ptr. Growth of the card list moves the owning
    // pointers, not the card.
    Card* plugged = card.get();
    {
        // The lock covers the insertion only and is released before the driver's add callback
        // runs.
        std::lock_guard<std::recursive_mutex> guard(m.lock);
        m.cards.push_back(std::move(card));
    }
    NTSTATUS result = STATUS_UNSUCCESSFUL;  // no driver: nothing binds to the card
    if (m.driver && m.driver->config.EvtDriverDeviceAdd) {
        InProcess system(SystemProcess);
        WDFDEVICE_INIT init;
        init.card = plugged;
        PWDFDEVICE_INIT pointer = &init;
        result = m.driver->config.EvtDriverDeviceAdd(m.driver, pointer);
        if (!NT_SUCCESS(result) && plugged->device)
            deleteDevice(plugged);  // the framework deletes a device whose add failed
        if (NT_SUCCESS(result) && !plugged->device)
            m.violation("device add succeeded without a device");
    }
    if (status)
        *status = result;
    return plugged;
}

// Starts the device. It needs a device that is not yet prepared, otherwise it fails without
// calling the driver.
NTSTATUS Bench::prepare(Card* card)
{
    WdfDevice_* device = card->device;
    if (!device || card->prepared)
        return STATUS_INVALID_PARAMETER;
    InProcess system(SystemProcess);
    card->raw = resourceList(card);
    card->translated = resourceList(card);
    NTSTATUS status = STATUS_SUCCESS;
    if (device->init.pnp.EvtDevicePrepareHardware)
        status = device->init.pnp.EvtDevicePrepareHardware(device, card->raw, card->translated);
    if (NT_SUCCESS(status)) {
        // The interrupt is connected only after the driver has prepared its hardware; until then
        // raiseInterrupt() returns false without calling the ISR.
        card->prepared = true;
        if (device->interrupt)
            device->interrupt->connected = true;
    } else {
        // After a failure the lists are gone and prepared is still false, so a later prepare()
        // starts afresh with new lists.
        bench->deleteObject(card->raw);
        bench->deleteObject(card->translated);
        card->raw = card->translated = nullptr;
    }
    return status;
}

NTSTATUS Bench::release(Card* card)
{
    WdfDevice_* device = card->device;
    if (!device || !card->prepared)
        return STATUS_INVALID_PARAMETER;
    InProcess system(SystemProcess);
    // Disconnected before the callback, so no interrupt is delivered once the driver starts giving
    // up its hardware.
    if (device->interrupt)
        device->interrupt->connected = false;
    NTSTATUS status = STATUS_SUCCESS;
    if (device->init.pnp.EvtDeviceReleaseHardware)
        status = device->init.pnp.EvtDeviceReleaseHardware(device, card->translated);
    // Cleared whatever the driver returned: its status is passed on but does not keep the device
    // prepared.
    card->prepared = false;
    bench->deleteObject(card->raw);
    bench->deleteObject(card->translated);
    card->raw = card->translated = nullptr;
    return status;
}

// Closes the card's files, releases its hardware if prepared, then deletes the device. Without a
// device it does nothing, so a repeated call is harmless. The card itself stays listed.
void Bench::remove(Card* card)
{
    if (!card->device)
        return;
    for (File* f = files.load(std::memory_order_relaxed); f; f = f->next)
        if (!f->closed && f->card == card)
            close(f);  // the clients' handles go before the device does
    if (card->prepared)
        release(card);
    InProcess system(SystemProcess);
    deleteDevice(card);
}

WDFDEVICE Bench::device(Card* card) const { return card->device; }

// Empty both when the card has no device and when its device has no link.
std::u16string Bench::symbolicLink(Card* card) const { return card->device ? card->device->symbolicLink : u""; }

bool Bench::hasInterface(Card* card, const GUID& interfaceClass) const
{
    if (!card->device)
        return false;
    for (const GUID& g : card->device->interfaces)
        if (std::memcmp(&g, &interfaceClass, sizeof g) == 0)
            return true;
    return false;
}

// Reads four bytes at any alignment, and the caller keeps offset + 4 within the configuration
// space. At 0x2C the result has subVendorId in the low half and subSystemId in the high half.
ULONG Bench::configDword(Card* card, ULONG offset) const
{
    ULONG value;
    std::memcpy(&value, card->config + offset, 4);
    return value;
}

// The index counts memory resources, not all resources; at() throws std::out_of_range for a bad
// one. Offsets that callers add to the pointer are not checked.
uint8_t* Bench::barMemory(Card* card, int memoryIndex) const
{
    return reinterpret_cast<uint8_t*>(card->bars.at(memoryIndex).get());
}

uint64_t Bench::barBase(Card* card, int memoryIndex) const { return card->barBases.at(memoryIndex); }

ULONG Bench::registerValue(Card* card, int memoryIndex, ULONG offset) const
{
    return READ_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(barMemory(card, memoryIndex) + offset));
}

void Bench::setRegister(Card* card, int memoryIndex, ULONG offset, ULONG value)
{
    WRITE_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(barMemory(card, memoryIndex) + offset), value);
}

void Bench::setBar0Rewrite(Card* card, Bar0Rewrite behaviour) { card->bar0Rewrite = behaviour; }

void Bench::setAssignment(NTSTATUS status, uint64_t base)
{
    bench->assignmentStatus = status;
    bench->assignmentBase = base;
}

// Returns 0 when the card holds no claim.
uint64_t Bench::claimedRange(Card* card) const
{
    std::lock_guard<std::recursive_mutex> guard(bench->lock);
    auto found = bench->claims.find(card);
    return found == bench->claims.end() ? 0 : found->second;
}

void Bench::setConfigRequestsPend(bool pend) { bench->configRequestsPend = pend; }

// Sends a create request in the client's process and returns a file only if its status is a
// success. A refused create destroys the file object without the driver's cleanup or close
// callbacks, because no handle ever existed.
File* Bench::open(Card* card, ULONG64 processId, USHORT shareAccess, NTSTATUS* status)
{
    WdfDevice_* device = card->device;
    if (!device) {
        if (status)
            *status = 0xC000000EL;  // STATUS_NO_SUCH_DEVICE
        return nullptr;
    }
    auto* object = new WdfFileObject_;
    object->device = device;
    object->opener = processId;
    WdfRequest_ request;
    request.type = WdfRequestTypeCreate;
    request.shareAccess = shareAccess;
    request.file = object;
    {
        InProcess process(processId);
        // A driver without a create callback accepts every open.
        if (device->init.file.EvtDeviceFileCreate)
            device->init.file.EvtDeviceFileCreate(device, &request, object);
        else
            WdfRequestComplete(&request, STATUS_SUCCESS);
    }
    if (!request.completed) {
        bench->violation("a create request was never completed");
        request.status = STATUS_PENDING;
    }
    if (status)
        *status = request.status;
    if (!NT_SUCCESS(request.status)) {
        destroyFileObject(object);
        return nullptr;
    }
    auto* file = new File;
    file->object = object;
    file->card = card;
    file->opener = processId;
    file->next = files.load(std::memory_order_relaxed);
    // A failed exchange stores the current head in file->next, so the loop needs no body: the next
    // attempt already links to the newer head.
    while (!files.compare_exchange_weak(file->next, file, std::memory_order_relaxed))
        ;
    return file;
}

// Plays the closing of the last handle, which may happen in another process than the opener's.
// Calling it apart from close() leaves a state where requests still reach the driver, since
// dispatch() refuses only closed files.
void Bench::cleanup(File* file, ULONG64 process)
{
    if (!file || file->closed || file->cleanedUp) {
        bench->violation("cleanup of a file without an open handle");
        return;
    }
    // Set before the callback, so a second cleanup is reported rather than delivered twice.
    file->cleanedUp = true;
    WdfDevice_* device = file->object->device;
    InProcess in(process ? process : file->opener);
    if (device->init.file.EvtFileCleanup)
        device->init.file.EvtFileCleanup(file->object);
}

void Bench::close(File* file, ULONG64 cleanupProcess, ULONG64 closeProcess)
{
    if (!file || file->closed) {
        bench->violation("close of a file that is not open");
        return;
    }
    // Makes sure the driver sees cleanup before close, and only once if the caller has already run
    // it.
    if (!file->cleanedUp)
        cleanup(file, cleanupProcess);
    // Set before the callback, so a request made while the file is closing is refused by
    // dispatch().
    file->closed = true;
    WdfDevice_* device = file->object->device;
    {
        InProcess process(closeProcess ? closeProcess : file->opener);
        if (device->init.file.EvtFileClose)
            device->init.file.EvtFileClose(file->object);
    }
    destroyFileObject(file->object);
    // The record stays in the list with a null object; the closed flag is what other methods test
    // before touching it.
    file->object = nullptr;
}

IoResult Bench::ioctl(File* file, ULONG code, const std::vector<uint8_t>& input, size_t outputLength, ULONG64 processId)
{
    WdfRequest_ request;
    request.type = WdfRequestTypeDeviceControl;
    request.code = code;
    request.input = input;
    return dispatch(file, request, processId, outputLength);
}

// Runs in the opener's process, as 0 stands for it. Only the status comes back; the buffer and the
// byte count are dropped.
NTSTATUS Bench::read(File* file, size_t length)
{
    WdfRequest_ request;
    request.type = WdfRequestTypeRead;
    return dispatch(file, request, 0, length).status;
}

// The buffer is passed through the request's output fields too, so the driver finds it filled with
// the Untouched value.
NTSTATUS Bench::write(File* file, size_t length)
{
    WdfRequest_ request;
    request.type = WdfRequestTypeWrite;
    return dispatch(file, request, 0, length).status;
}

// Translates a client's address to the kernel-side memory behind it, or null if that process has
// no mapping there. A mapping at 0x10000 of length 0x1000 covers 0x10FFF but not 0x11000. The
// pointer is used after the lock is released, so it lasts only as long as the mapping.
uint8_t* Bench::userMemory(ULONG64 processId, ULONG64 userAddress) const
{
    std::lock_guard<std::recursive_mutex> guard(bench->lock);
    for (auto& mapping : bench->userMappings) {
        const UserMapping& u = mapping.second;
        if (u.process == processId && userAddress >= mapping.first && userAddress < mapping.first + u.length)
            return u.kernel + (userAddress - mapping.first);
    }
    return nullptr;
}

// Plug and play is not run concurrently with interrupts, so the card list is read unlocked.
bool Bench::raiseInterrupt(Card* card)
{
    // The result is the ISR's answer, whether it claimed the interrupt; false also means that no
    // connected interrupt exists. A DPC queued by the ISR waits for runDpcs().
    WdfDevice_* device = card->device;
    WdfInterrupt_* interrupt = device ? device->interrupt : nullptr;
    if (!interrupt || !interrupt->connected)
        return false;
    // Keeps two threads from running the same ISR at once. The level is set after the lock is
    // taken and so is restored before the lock is released.
    std::lock_guard<std::mutex> level(interrupt->isrLock);
    AtLevel deviceLevel(DISPATCH_LEVEL + 3);
    return interrupt->config.EvtInterruptIsr(interrupt, 0) != FALSE;
}

// Makes one pass over the cards and returns how many queued DPCs it took, including those without
// a callback.
int Bench::runDpcs()
{
    int ran = 0;
    for (auto& card : bench->cards) {
        WdfDevice_* device = card->device;
        WdfInterrupt_* interrupt = device ? device->interrupt : nullptr;
        // The flag is cleared before the callback, so a DPC queued while it runs is kept for a
        // later pass. Several queueings before a pass count as one.
        if (!interrupt || !interrupt->dpcQueued.exchange(false))
            continue;
        ++ran;
        if (!interrupt->config.EvtInterruptDpc)
            continue;
        // Taken only if the driver asked for automatic serialization; otherwise the callback runs
        // without the device's lock.
        std::unique_lock<std::mutex> scope(device->syncLock, std::defer_lock);
        if (interrupt->config.AutomaticSerialization)
            scope.lock();
        AtLevel dispatchLevel(DISPATCH_LEVEL);
        interrupt->config.EvtInterruptDpc(interrupt, device);
    }
    return ran;
}

// Returns 0 if no event has that name. Each successful open gets a handle of its own and is
// counted on the event, so it needs its own closeEvent().
EventHandle Bench::openEvent(const std::u16string& name)
{
    std::lock_guard<std::recursive_mutex> guard(bench->lock);
    auto found = bench->namedEvents.find(name);
    if (found == bench->namedEvents.end())
        return 0;
    ++found->second->handles;
    EventHandle handle = bench->nextClientHandle++;
    bench->clientHandles[handle] = found->second;
    return handle;
}

bool Bench::waitEvent(EventHandle handle, int timeoutMs)
{
    NamedEvent* named;
    {
        // Covers the lookup only. Waiting under this lock would block setEvent(), which needs it
        // to signal. An unknown handle returns false without waiting.
        std::lock_guard<std::recursive_mutex> guard(bench->lock);
        auto found = bench->clientHandles.find(handle);
        if (found == bench->clientHandles.end())
            return false;
        named = found->second;
    }
    return waitFor(&named->event, timeoutMs);  // the client's handle keeps the event alive
}

void Bench::setEvent(EventHandle handle)
{
    // Held across the set, so closeEvent() cannot drop the event in between.
    std::lock_guard<std::recursive_mutex> guard(bench->lock);
    auto found = bench->clientHandles.find(handle);
    if (found != bench->clientHandles.end())
        KeSetEvent(&found->second->event, 0, FALSE);
}

void Bench::closeEvent(EventHandle handle)
{
    std::lock_guard<std::recursive_mutex> guard(bench->lock);
    auto found = bench->clientHandles.find(handle);
    if (found == bench->clientHandles.end())
        return;
    // Read before the erase invalidates the iterator. The count must then go down before
    // dropIfUnused() looks at the event.
    NamedEvent* named = found->second;
    bench->clientHandles.erase(found);
    --named->handles;
    dropIfUnused(named);
}

int Bench::liveNamedEvents() const
{
    std::lock_guard<std::recursive_mutex> guard(bench->lock);
    return int(bench->namedEvents.size());
}

namespace {
// Applies read to the named event with both locks held, the machine's first and then the event's.
// An unknown name yields a value-initialised result, 0 or false, so callers cannot tell it from an
// event that was never set.
template <class F>
auto withEvent(const std::u16string& name, F read) -> decltype(read(std::declval<KEVENT&>()))
{
    std::lock_guard<std::recursive_mutex> guard(bench->lock);
    auto found = bench->namedEvents.find(name);
    if (found == bench->namedEvents.end())
        return {};
    KEVENT& event = found->second->event;
    std::lock_guard<std::mutex> eventGuard(event.lock);
    return read(event);
}
}  // namespace

uint64_t Bench::eventSets(const std::u16string& name) const
{
    return withEvent(name, [](KEVENT& e) { return e.sets; });
}

int Bench::eventWaiters(const std::u16string& name) const
{
    return withEvent(name, [](KEVENT& e) { return e.waiters; });
}

bool Bench::eventSignalled(const std::u16string& name) const
{
    return withEvent(name, [](KEVENT& e) { return e.signalled; });
}

void Bench::failNext(const std::string& routine, NTSTATUS status, int skip)
{
    std::lock_guard<std::recursive_mutex> guard(bench->lock);
    // Appends, so repeated calls for one routine line up in call order instead of replacing each
    // other.
    bench->failures[routine].push_back({skip, status});
    bench->failuresPending = true;
}

int Bench::liveIoSpaceMappings() const
{
    std::lock_guard<std::recursive_mutex> guard(bench->lock);
    return int(bench->ioMappings.size());
}

int Bench::liveMdls() const
{
    std::lock_guard<std::recursive_mutex> guard(bench->lock);
    return int(bench->mdls.size());
}

// Process 0 counts the mappings of all processes.
int Bench::liveUserMappings(ULONG64 processId) const
{
    std::lock_guard<std::recursive_mutex> guard(bench->lock);
    return int(std::count_if(bench->userMappings.begin(), bench->userMappings.end(), [&](const auto& mapping) {
        return processId == 0 || mapping.second.process == processId;
    }));
}

int Bench::livePoolBlocks() const
{
    std::lock_guard<std::recursive_mutex> guard(bench->lock);
    return int(bench->pool.size());
}

std::string Bench::log() const { return bench->mergedLog(); }

// Splits the log at newlines. Empty lines inside are kept, but a final newline adds none: "a\n\nb"
// gives "a", "" and "b", while "a\n" gives only "a".
std::vector<std::string> Bench::logLines() const
{
    std::vector<std::string> lines;
    std::string text = log();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

void Bench::clearLog()
{
    std::lock_guard<std::mutex> guard(bench->logLock);
    // Only the entries go; the per-thread logs stay listed.
    for (auto& log : bench->threadLogs)
        log->entries.clear();
}

std::vector<std::string> Bench::violations() const
{
    std::lock_guard<std::mutex> guard(bench->logLock);
    // Returned by value and copied under the lock, so the caller can read it while other threads
    // report more.
    return bench->violations;
}

}  // namespace kmdf
