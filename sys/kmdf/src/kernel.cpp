// The kernel services of the stand-in: the machine's bookkeeping, events and the object
// manager, processes, pool, levels and interlocked operations.

#include "sys/kmdf/src/machine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace kmdf {

namespace {
// Shared by all threads and not owned here. It is a plain pointer, so change it only while no
// other thread is in a kernel call.
Machine* current = nullptr;
}

// Aborts without an installed machine, so its callers need no null test. Code that may run outside
// a machine's lifetime asks hasMachine() first, as DbgPrint does.
Machine& machine()
{
    if (!current) {
        std::fprintf(stderr, "kmdf: no bench\n");
        std::abort();
    }
    return *current;
}

bool hasMachine() { return current != nullptr; }

void installMachine(Machine* m) { current = m; }

// Each thread has its own level, process and attachment. They belong to the thread, not the
// machine, and installing another machine does not reset them.
ThreadState& thread()
{
    static thread_local ThreadState state;
    return state;
}

namespace {
std::atomic<uint64_t> machines{0};
}

// Ids start at 1, which leaves 0 free to mean "no owner yet" in appendLog.
Machine::Machine() : id(++machines) {}

// Answers whether this call of the routine should fail. Each routine has a queue of pairs, calls
// to let pass and the status to return: with a count of 2, two calls pass, the third fails, and
// the entry is removed. The next entry starts counting after that.
bool Machine::fails(const char* routine, NTSTATUS* status)
{
    // Skips the lock and the map lookup while no failures are set up.
    if (!failuresPending.load(std::memory_order_relaxed))
        return false;
    std::lock_guard<std::recursive_mutex> guard(lock);
    auto found = failures.find(routine);
    if (found == failures.end() || found->second.empty())
        return false;
    auto& next = found->second.front();
    if (next.first > 0) {
        --next.first;
        return false;
    }
    if (status)
        *status = next.second;
    found->second.pop_front();
    return true;
}

// Uses logLock rather than the machine's main lock, and callers such as ZwClose already hold the
// main lock. Code holding logLock must therefore not take the main lock, or the two orders could
// deadlock.
void Machine::violation(const std::string& text)
{
    std::lock_guard<std::mutex> guard(logLock);
    violations.push_back(text);
}

void Machine::appendLog(const std::string& text)
{
    struct Local {
        uint64_t owner = 0;
        std::shared_ptr<ThreadLog> log;
    };
    static thread_local Local local;
    // The owner is compared by id, because a new machine could be placed at the address of an old
    // one. A thread's first message to a machine registers a fresh log; later ones need no lock.
    if (local.owner != id || !local.log) {
        local.owner = id;
        local.log = std::make_shared<ThreadLog>();
        std::lock_guard<std::mutex> guard(logLock);
        // Shared ownership keeps the entries readable for mergedLog after the thread has ended.
        threadLogs.push_back(local.log);
    }
    // The shared counter gives each message a unique number, from which mergedLog restores the
    // order across threads.
    local.log->entries.emplace_back(logSequence.fetch_add(1, std::memory_order_relaxed), text);
    if (std::getenv("KMDF_ECHO_LOG"))
        std::fputs(text.c_str(), stderr);
}

// logLock protects the list of logs, not their entries, which appendLog adds without it. Call this
// when no thread is logging.
std::string Machine::mergedLog() const
{
    std::vector<std::pair<uint64_t, std::string>> all;
    {
        std::lock_guard<std::mutex> guard(logLock);
        for (auto& log : threadLogs)
            all.insert(all.end(), log->entries.begin(), log->entries.end());
    }
    std::sort(all.begin(), all.end());
    std::string text;
    for (auto& entry : all)
        text += entry.second;
    return text;
}

Card* Machine::cardOf(PDEVICE_OBJECT deviceObject)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    for (auto& card : cards)
        if (&card->pdo == deviceObject || &card->fdo == deviceObject)
            return card.get();
    return nullptr;
}

// Creates the process on first request. The unique_ptr keeps its address fixed while the map
// changes, which lets ObfReferenceObject find it by address.
_KPROCESS* Machine::process(ULONG64 id)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    auto& slot = processes[id];
    if (!slot) {
        slot = std::make_unique<_KPROCESS>();
        slot->id = id;
    }
    return slot.get();
}

}  // namespace kmdf

using kmdf::machine;

// ---- levels ----
KIRQL KeGetCurrentIrql() { return kmdf::thread().irql; }

// ---- platform version ----
BOOLEAN RtlIsNtDdiVersionAvailable(ULONG version) { return machine().windowsVersion >= version; }

// ---- events ----
VOID KeInitializeEvent(PRKEVENT event, EVENT_TYPE type, BOOLEAN state)
{
    std::lock_guard<std::mutex> guard(event->lock);
    event->type = type;
    event->signalled = state != FALSE;
    event->sets = 0;
}

LONG KeSetEvent(PRKEVENT event, KPRIORITY, BOOLEAN)
{
    std::lock_guard<std::mutex> guard(event->lock);
    LONG previous = event->signalled ? 1 : 0;
    event->signalled = true;
    // Counts each set, so that a waiter notices it even if KeClearEvent runs before the waiter
    // wakes.
    ++event->sets;
    event->changed.notify_all();
    return previous;
}

VOID KeClearEvent(PRKEVENT event)
{
    std::lock_guard<std::mutex> guard(event->lock);
    event->signalled = false;
}

namespace kmdf {
// Waits until the event is signalled or set anew; false on time-out (negative: none).
bool waitFor(PKEVENT event, int timeoutMs)
{
    std::unique_lock<std::mutex> guard(event->lock);
    // Taken under the event's lock before waiting. If sets is 4 here and the event is set and
    // cleared at once, signalled is false again, but 5 differs from 4 and the wait ends.
    const uint64_t sets = event->sets;
    auto released = [&] { return event->signalled || event->sets != sets; };
    ++event->waiters;
    bool result = true;
    if (timeoutMs < 0)
        event->changed.wait(guard, released);
    else
        result = event->changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), released);
    --event->waiters;
    return result;
}
}  // namespace kmdf

NTSTATUS KeWaitForSingleObject(PVOID object, KWAIT_REASON, KPROCESSOR_MODE, BOOLEAN, PLARGE_INTEGER timeout)
{
    if (timeout && kmdf::thread().irql > PASSIVE_LEVEL)
        machine().violation("KeWaitForSingleObject above passive level");
    // A relative time-out is negative, in units of 100 ns: -50,000,000 gives 5000 ms. Less than
    // one millisecond rounds to 0, which only polls, and no time-out becomes -1, an endless wait.
    int ms = timeout ? int(-timeout->QuadPart / 10000) : -1;
    return kmdf::waitFor(static_cast<PKEVENT>(object), ms) ? STATUS_SUCCESS : 0x00000102L /* timeout */;
}

// Opening the same name again returns the same event with a new handle. The handle keeps the event
// alive, not the returned pointer: to use it after ZwClose, take a reference first.
PKEVENT IoCreateNotificationEvent(PUNICODE_STRING eventName, PHANDLE eventHandle)
{
    auto& m = machine();
    if (kmdf::thread().irql > PASSIVE_LEVEL)
        m.violation("IoCreateNotificationEvent above passive level");
    if (m.fails("IoCreateNotificationEvent"))
        return nullptr;
    std::lock_guard<std::recursive_mutex> guard(m.lock);
    std::u16string name(eventName->Buffer, eventName->Length / sizeof(WCHAR));
    // A reference to the map slot, so assigning to it below also enters the new event in
    // namedEvents.
    auto*& named = m.namedEvents[name];
    if (!named) {
        named = new kmdf::NamedEvent;
        named->name = name;
        m.eventObjects[&named->event] = named;
    }
    ++named->handles;
    HANDLE handle = reinterpret_cast<HANDLE>(m.nextKernelHandle);
    m.nextKernelHandle += 4;
    m.kernelHandles[handle] = named;
    *eventHandle = handle;
    return &named->event;
}

namespace kmdf {
// Deletes a named event once no handle and no reference keeps it.
void dropIfUnused(NamedEvent* named)
{
    auto& m = machine();
    if (named->handles > 0 || named->references > 0)
        return;
    // Both map entries go before the delete, since their keys are read from the event itself.
    m.namedEvents.erase(named->name);
    m.eventObjects.erase(&named->event);
    delete named;
}
}  // namespace kmdf

NTSTATUS ZwClose(HANDLE handle)
{
    auto& m = machine();
    if (kmdf::thread().irql > PASSIVE_LEVEL)
        m.violation("ZwClose above passive level");
    std::lock_guard<std::recursive_mutex> guard(m.lock);
    auto found = m.kernelHandles.find(handle);
    if (found == m.kernelHandles.end()) {
        m.violation("ZwClose: unknown handle");
        return STATUS_INVALID_PARAMETER;
    }
    // Copied out first, because the erase below invalidates the iterator.
    kmdf::NamedEvent* named = found->second;
    m.kernelHandles.erase(found);
    --named->handles;
    kmdf::dropIfUnused(named);
    return STATUS_SUCCESS;
}

// ---- object references ----
VOID ObfReferenceObject(PVOID object)
{
    auto& m = machine();
    std::lock_guard<std::recursive_mutex> guard(m.lock);
    auto event = m.eventObjects.find(static_cast<PKEVENT>(object));
    if (event != m.eventObjects.end()) {
        ++event->second->references;
        return;
    }
    for (auto& process : m.processes)
        if (process.second.get() == object) {
            ++process.second->references;
            return;
        }
    for (auto& card : m.cards)
        if (&card->pdo == object) {
            ++card->pdo.references;
            return;
        }
    m.violation("ObReferenceObject: unknown object");
}

VOID ObfDereferenceObject(PVOID object)
{
    auto& m = machine();
    std::lock_guard<std::recursive_mutex> guard(m.lock);
    auto event = m.eventObjects.find(static_cast<PKEVENT>(object));
    if (event != m.eventObjects.end()) {
        kmdf::NamedEvent* named = event->second;
        if (--named->references < 0)
            m.violation("ObDereferenceObject: event released once too often");
        kmdf::dropIfUnused(named);
        return;
    }
    for (auto& process : m.processes)
        if (process.second.get() == object) {
            // For processes and device objects the count only checks the balance; reaching zero
            // frees nothing, unlike for events.
            if (--process.second->references < 0)
                m.violation("ObDereferenceObject: process released once too often");
            return;
        }
    for (auto& card : m.cards)
        if (&card->pdo == object) {
            if (--card->pdo.references < 0)
                m.violation("ObDereferenceObject: device object released once too often");
            return;
        }
    m.violation("ObDereferenceObject: unknown object");
}

// ---- processes ----
HANDLE PsGetCurrentProcessId() { return reinterpret_cast<HANDLE>(uintptr_t(kmdf::thread().process)); }

// An attached process takes precedence, while PsGetCurrentProcessId keeps reporting the thread's
// own.
PEPROCESS PsGetCurrentProcess()
{
    auto& state = kmdf::thread();
    return state.attached ? state.attached : machine().process(state.process);
}

// Saves the previous attachment in apcState, so attachments can nest. Detach in reverse order,
// each time with the state from the matching attach.
VOID KeStackAttachProcess(PRKPROCESS process, PRKAPC_STATE apcState)
{
    if (kmdf::thread().irql > DISPATCH_LEVEL)
        machine().violation("KeStackAttachProcess above dispatch level");
    apcState->previous = kmdf::thread().attached;
    kmdf::thread().attached = process;
}

VOID KeUnstackDetachProcess(PRKAPC_STATE apcState) { kmdf::thread().attached = apcState->previous; }

LONG64 InterlockedExchange64(LONG64 volatile* target, LONG64 value)
{
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}

LONG64 InterlockedCompareExchange64(LONG64 volatile* target, LONG64 exchange, LONG64 comparand)
{
    // On a mismatch the builtin writes the value it found into comparand, so the return value is
    // the old one either way. With target 7 and comparand 5, the target stays 7 and 7 is returned.
    __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}

// ---- pool ----
VOID ExFreePoolWithTag(PVOID block, ULONG)
{
    auto& m = machine();
    std::lock_guard<std::recursive_mutex> guard(m.lock);
    // Erasing first makes a repeated free show up as an unknown block, which is recorded and does
    // not reach std::free.
    if (!m.pool.erase(block)) {
        m.violation("ExFreePoolWithTag: not a pool block");
        return;
    }
    std::free(block);
}
