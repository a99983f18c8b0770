#pragma once
// The simulated machine behind the stand-in routines: framework objects, cards, kernel
// objects, mappings, the captured log and the broken-rule list. Internal to sys/kmdf.

#include "sys/kmdf/bench.h"

#include <atomic>
#include <cstdarg>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace kmdf {

// ---- framework objects ----
struct Object {
    static constexpr uint32_t Alive = 0x4B4D4446;
    virtual ~Object() { magic = 0; }
    uint32_t magic = Alive;  // checked without a lock, so that the bench adds no ordering of its own
    Object* parent = nullptr;
    std::vector<Object*> children;
    struct Context {
        PCWDF_OBJECT_CONTEXT_TYPE_INFO type;
        std::unique_ptr<unsigned char[]> memory;
        PFN_WDF_OBJECT_CONTEXT_CLEANUP cleanup;
    };
    std::vector<Context> contexts;
};

}  // namespace kmdf

struct WdfDriver_ : kmdf::Object {
    WDF_DRIVER_CONFIG config{};
};
struct WdfCollection_ : kmdf::Object {
    std::vector<WDFOBJECT> items;
};
struct WdfSpinLock_ : kmdf::Object {
    std::mutex mutex;
    KIRQL previousIrql = PASSIVE_LEVEL;
};
struct WdfWaitLock_ : kmdf::Object {
    std::mutex mutex;
};
struct WdfQueue_ : kmdf::Object {
    WDF_IO_QUEUE_CONFIG config{};
    WdfDevice_* device = nullptr;
};
struct WdfInterrupt_ : kmdf::Object {
    WDF_INTERRUPT_CONFIG config{};
    WdfDevice_* device = nullptr;
    std::mutex isrLock;  // the interrupt's level: one service routine at a time
    std::atomic<bool> dpcQueued{false};
    std::atomic<bool> connected{false};
};
struct WdfCmResList_ : kmdf::Object {
    std::vector<CM_PARTIAL_RESOURCE_DESCRIPTOR> descriptors;
};
struct WdfFileObject_ : kmdf::Object {
    WdfDevice_* device = nullptr;
    ULONG64 opener = 0;
};
struct WdfMemory_ {
    unsigned char* data = nullptr;
    size_t length = 0;
};
struct WdfRequest_ {
    WDF_REQUEST_TYPE type = WdfRequestTypeDeviceControl;
    USHORT shareAccess = 0;
    ULONG code = 0;
    std::vector<unsigned char> input;
    unsigned char* output = nullptr;
    size_t outputLength = 0;
    WdfFileObject_* file = nullptr;
    WdfQueue_* queue = nullptr;
    WdfMemory_ inputMemory, outputMemory;
    bool completed = false;
    NTSTATUS status = STATUS_PENDING;
    ULONG_PTR information = 0;
};

struct WDFDEVICE_INIT {
    kmdf::Card* card = nullptr;
    WDF_DEVICE_IO_TYPE ioType = WdfDeviceIoBuffered;
    EVT_WDF_IO_IN_CALLER_CONTEXT* inCallerContext = nullptr;
    WDF_PNPPOWER_EVENT_CALLBACKS pnp{};
    WDF_FILEOBJECT_CONFIG file{};
    bool fileConfigured = false;
};

struct WdfDevice_ : kmdf::Object {
    WDFDEVICE_INIT init;
    kmdf::Card* card = nullptr;
    std::mutex syncLock;  // the device's synchronization scope
    WdfQueue_* deviceControlQueue = nullptr;
    WdfInterrupt_* interrupt = nullptr;
    std::vector<GUID> interfaces;
    std::u16string symbolicLink;
};

struct _DEVICE_OBJECT {
    kmdf::Card* card = nullptr;
    std::atomic<int> references{0};
};

struct _KPROCESS {
    ULONG64 id = 0;
    std::atomic<int> references{0};
};

namespace kmdf {

struct Card {
    CardSpec spec;
    unsigned char config[256] = {};
    std::vector<std::unique_ptr<uint64_t[]>> bars;  // memory per memory range, 8-byte aligned
    std::vector<uint32_t> barLengths;
    std::vector<uint64_t> barBases;
    _DEVICE_OBJECT pdo;  // the bus driver's device object, also the top of the stack here
    _DEVICE_OBJECT fdo;  // the framework device's own
    WdfDevice_* device = nullptr;
    Bar0Rewrite bar0Rewrite = Bar0Rewrite::Accepted;
    bool prepared = false;
    WdfCmResList_* raw = nullptr;
    WdfCmResList_* translated = nullptr;
};

struct NamedEvent {
    KEVENT event;
    std::u16string name;
    int handles = 0;
    int references = 0;
};

struct UserMapping {
    ULONG64 process;
    PMDL mdl;
    unsigned char* kernel;
    size_t length;
};

// Thread state: the process a thread runs in, a process it is attached to, its level.
struct ThreadState {
    ULONG64 process = Bench::SystemProcess;
    PRKPROCESS attached = nullptr;
    KIRQL irql = PASSIVE_LEVEL;
};
ThreadState& thread();

// Sets the thread's process for a scope.
class InProcess {
public:
    explicit InProcess(ULONG64 process) : saved_(thread().process) { thread().process = process; }
    ~InProcess() { thread().process = saved_; }

private:
    ULONG64 saved_;
};

// Sets the thread's level for a scope.
class AtLevel {
public:
    explicit AtLevel(KIRQL irql) : saved_(thread().irql) { thread().irql = irql; }
    ~AtLevel() { thread().irql = saved_; }

private:
    KIRQL saved_;
};

struct Machine {
    Machine();
    const uint64_t id;                  // distinct for every machine of the process
    mutable std::recursive_mutex lock;  // everything below but the log

    ULONG windowsVersion = NTDDI_WIN7;
    DRIVER_OBJECT driverObject{};
    std::u16string registryPathText = u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\kordan";
    UNICODE_STRING registryPath{};
    WdfDriver_* driver = nullptr;

    std::set<Object*> objects;  // live framework objects
    std::vector<std::unique_ptr<Card>> cards;

    std::map<std::string, std::deque<std::pair<int, NTSTATUS>>> failures;

    std::map<void*, size_t> ioMappings;
    std::set<PMDL> mdls;
    std::map<ULONG64, UserMapping> userMappings;  // by user address (unique across processes)
    ULONG64 nextUserAddress = 0x7FF600000000ULL;
    std::set<void*> pool;
    std::map<ULONG64, std::unique_ptr<_KPROCESS>> processes;

    std::map<std::u16string, NamedEvent*> namedEvents;
    std::map<PKEVENT, NamedEvent*> eventObjects;
    std::map<HANDLE, NamedEvent*> kernelHandles;
    std::map<EventHandle, NamedEvent*> clientHandles;
    uintptr_t nextKernelHandle = 0x80000004;
    EventHandle nextClientHandle = 1;

    NTSTATUS assignmentStatus = STATUS_SUCCESS;
    uint64_t assignmentBase = 0xF8000000;
    std::map<Card*, uint64_t> claims;  // the base of the range each card's device claimed
    bool configRequestsPend = false;

    // The log is kept per thread and merged by a relaxed sequence number, so that logging
    // adds no ordering between threads that a race detector would take for synchronization.
    struct ThreadLog {
        std::vector<std::pair<uint64_t, std::string>> entries;
    };
    std::atomic<uint64_t> logSequence{0};
    mutable std::mutex logLock;  // the list of thread logs and the violations
    std::vector<std::shared_ptr<ThreadLog>> threadLogs;
    std::vector<std::string> violations;
    std::atomic<bool> failuresPending{false};

    bool fails(const char* routine, NTSTATUS* status = nullptr);
    void violation(const std::string& text);
    void appendLog(const std::string& text);
    Card* cardOf(PDEVICE_OBJECT deviceObject);
    _KPROCESS* process(ULONG64 id);
    void deleteObject(Object* object);
    std::string mergedLog() const;
    template <class T>
    T* checked(void* handle, const char* routine)
    {
        auto* object = static_cast<Object*>(handle);
        T* typed = handle && object->magic == Object::Alive ? dynamic_cast<T*>(object) : nullptr;
        if (!typed)
            violation(std::string(routine) + ": invalid handle");
        return typed;
    }
};

Machine& machine();
bool hasMachine();
void registerObject(Object* object, PWDF_OBJECT_ATTRIBUTES attributes, Object* defaultParent);

// Formats a printf-style text with the kernel's conventions (32-bit %l, %I64, %wZ, %ws).
std::u16string formatKernel(const std::u16string& format, va_list args);
std::string toUtf8(const std::u16string& text);
std::u16string widen(const char* text);

}  // namespace kmdf
