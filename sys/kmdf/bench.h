#pragma once
// The test bench of the kernel-framework stand-in: one simulated machine with PCI cards,
// the platform's plug-and-play steps, client processes that open files and send requests,
// interrupts with their deferred calls, named events as clients see them, injected
// failures, and the counts and captured log a test checks. One bench exists at a time;
// its operations may be called from several threads at once.

#include "sys/kmdf/wdf.h"

#include <memory>
#include <string>
#include <vector>

namespace kmdf {

struct Resource {
    UCHAR type = CmResourceTypeNull;
    uint64_t start = 0;
    uint32_t length = 0;
    static Resource memory(uint64_t start, uint32_t length) { return {CmResourceTypeMemory, start, length}; }
    static Resource port(uint64_t start, uint32_t length) { return {CmResourceTypePort, start, length}; }
    static Resource interrupt(uint32_t vector) { return {CmResourceTypeInterrupt, vector, 0}; }
};

struct CardSpec {
    USHORT vendorId = 0x10B5;
    USHORT deviceId = 0x9030;
    USHORT subVendorId = 0x1556;
    USHORT subSystemId = 0x0430;
    UCHAR irqLine = 11;
    ULONG bus = 2;
    ULONG slot = 5;
    ULONG function = 0;
    std::vector<Resource> resources;  // the translated list, in its order

    // A card with five memory windows (the first 128 bytes at 0xF7000000, the others
    // 4 KiB each), one port range between windows 1 and 2, and an interrupt; a
    // different slot gives different bases.
    static CardSpec standard(ULONG slot = 5);
};

// How the card answers a rewrite of BAR0 in its configuration space.
enum class Bar0Rewrite { Accepted, Short, Ignored };

struct Card;
struct File;
using EventHandle = int;  // a client's handle of a named event; 0 is none

struct IoResult {
    NTSTATUS status = STATUS_PENDING;
    ULONG_PTR information = ~ULONG_PTR(0);
    std::vector<uint8_t> output;  // the caller's buffer; bytes not written stay 0xCC
};

class Bench {
public:
    static constexpr ULONG64 SystemProcess = 4;
    static constexpr uint8_t Untouched = 0xCC;

    Bench();
    ~Bench();
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;

    // ---- platform ----
    void setWindowsVersion(ULONG ntddiVersion);  // Windows 7 unless set
    NTSTATUS loadDriver(PDRIVER_INITIALIZE driverEntry);
    bool driverLoaded() const;

    // ---- plug and play ----
    Card* addCard(const CardSpec& spec, NTSTATUS* status = nullptr);  // plugs the card, runs device add
    NTSTATUS prepare(Card* card);  // prepare-hardware, then the interrupt is connected
    NTSTATUS release(Card* card);  // the interrupt is disconnected, then release-hardware
    void remove(Card* card);       // release when prepared, then the device object is deleted
    WDFDEVICE device(Card* card) const;  // null when device add failed or after removal
    std::u16string symbolicLink(Card* card) const;
    bool hasInterface(Card* card, const GUID& interfaceClass) const;

    // ---- card hardware ----
    ULONG configDword(Card* card, ULONG offset) const;
    uint8_t* barMemory(Card* card, int memoryIndex) const;  // in resource-list order
    uint64_t barBase(Card* card, int memoryIndex) const;
    ULONG registerValue(Card* card, int memoryIndex, ULONG offset) const;
    void setRegister(Card* card, int memoryIndex, ULONG offset, ULONG value);
    void setBar0Rewrite(Card* card, Bar0Rewrite behaviour);
    // The answer of the next resource assignments: a status and the base given on success.
    void setAssignment(NTSTATUS status, uint64_t base);
    uint64_t claimedRange(Card* card) const;  // the base of the range the card's device claims, 0 if none
    void setConfigRequestsPend(bool pend);  // configuration requests answer "pending" first

    // ---- clients ----
    File* open(Card* card, ULONG64 processId, USHORT shareAccess, NTSTATUS* status = nullptr);
    // The last handle of the file closes: the cleanup step runs in `process` (0 means the
    // opener). A request already under way holds the file, not a handle, so ioctl() may
    // still deliver one until close().
    void cleanup(File* file, ULONG64 process = 0);
    // The last reference goes: the cleanup step first unless cleanup() ran, then the close.
    // Cleanup runs in cleanupProcess, close in closeProcess; 0 means the opener.
    void close(File* file, ULONG64 cleanupProcess = 0, ULONG64 closeProcess = 0);
    IoResult ioctl(File* file, ULONG code, const std::vector<uint8_t>& input, size_t outputLength,
                   ULONG64 processId = 0);
    NTSTATUS read(File* file, size_t length);
    NTSTATUS write(File* file, size_t length);
    // The kernel address a user address of a process reaches, null when nothing is mapped.
    uint8_t* userMemory(ULONG64 processId, ULONG64 userAddress) const;

    // ---- interrupts ----
    bool raiseInterrupt(Card* card);  // true when the driver claimed it
    int runDpcs();                    // runs the queued deferred calls; how many ran

    // ---- named events as a client sees them ----
    EventHandle openEvent(const std::u16string& name);
    bool waitEvent(EventHandle handle, int timeoutMs);  // true when released by a set
    void closeEvent(EventHandle handle);
    void setEvent(EventHandle handle);  // a client may set the event itself
    int liveNamedEvents() const;
    uint64_t eventSets(const std::u16string& name) const;  // how often the event was set (pulsed)
    int eventWaiters(const std::u16string& name) const;    // threads waiting on it now
    bool eventSignalled(const std::u16string& name) const;

    // ---- failures ----
    // The call to `routine` after `skip` more calls fails once with `status`.
    void failNext(const std::string& routine, NTSTATUS status = STATUS_UNSUCCESSFUL, int skip = 0);

    // ---- what a test checks ----
    int liveIoSpaceMappings() const;
    int liveMdls() const;
    int liveUserMappings(ULONG64 processId = 0) const;  // 0: of every process
    int livePoolBlocks() const;
    std::string log() const;
    std::vector<std::string> logLines() const;  // the log split at line ends
    void clearLog();
    // Broken platform rules (a lock at the wrong level, an unmapping in the wrong process,
    // a request completed twice, an unknown handle, ...). Empty when the driver behaved.
    std::vector<std::string> violations() const;
};

}  // namespace kmdf
