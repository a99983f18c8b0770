// Memory services of the stand-in: I/O space mappings onto the cards' BAR memory, MDLs,
// per-process user mappings of an MDL, and register access.

#include "sys/kmdf/src/machine.h"

using kmdf::machine;

PVOID MmMapIoSpace(PHYSICAL_ADDRESS physicalAddress, SIZE_T numberOfBytes, MEMORY_CACHING_TYPE)
{
    // Failure injection is asked about before the range is looked at, so an injected failure gives
    // null even for a range that a card decodes.
    auto& m = machine();
    if (m.fails("MmMapIoSpace"))
        return nullptr;
    std::lock_guard<std::recursive_mutex> guard(m.lock);
    const uint64_t start = uint64_t(physicalAddress.QuadPart);
    for (auto& card : m.cards)
        for (size_t i = 0; i < card->barBases.size(); ++i) {
            const uint64_t base = card->barBases[i];
            // The range must lie wholly inside one BAR. With a base of 0xF8000000 and a length of
            // 0x80, 0x40 bytes from 0xF8000040 just fit and 0x41 bytes do not; a zero length never
            // matches.
            if (start >= base && start + numberOfBytes <= base + card->barLengths[i] && numberOfBytes > 0) {
                // The result points into the card's own BAR memory, so driver and card see the
                // same registers, and a pointer handed out stays put when BAR0 is rewritten later.
                auto* va = reinterpret_cast<unsigned char*>(card->bars[i].get()) + (start - base);
                if (m.ioMappings.count(va)) {
                    m.violation("MmMapIoSpace: the stand-in maps a range once at a time");
                    return nullptr;
                }
                m.ioMappings[va] = numberOfBytes;
                return va;
            }
        }
    return nullptr;  // no device decodes that range
}

VOID MmUnmapIoSpace(PVOID baseAddress, SIZE_T numberOfBytes)
{
    auto& m = machine();
    std::lock_guard<std::recursive_mutex> guard(m.lock);
    auto found = m.ioMappings.find(baseAddress);
    // The length must equal the one given at mapping time. A mismatch is reported and leaves the
    // mapping in the table.
    if (found == m.ioMappings.end() || found->second != numberOfBytes) {
        m.violation("MmUnmapIoSpace: no such mapping");
        return;
    }
    m.ioMappings.erase(found);
}

PMDL IoAllocateMdl(PVOID virtualAddress, ULONG length, BOOLEAN, BOOLEAN, PIRP)
{
    auto& m = machine();
    if (m.fails("IoAllocateMdl"))
        return nullptr;
    std::lock_guard<std::recursive_mutex> guard(m.lock);
    // The MDL starts unbuilt, and MmMapLockedPagesSpecifyCache refuses it until
    // MmBuildMdlForNonPagedPool has set the flag.
    auto* mdl = new MDL{virtualAddress, length, false};
    m.mdls.insert(mdl);
    return mdl;
}

VOID MmBuildMdlForNonPagedPool(PMDL mdl)
{
    auto& m = machine();
    std::lock_guard<std::recursive_mutex> guard(m.lock);
    // The set is searched by pointer value alone, so an MDL that is not listed is reported without
    // being dereferenced.
    if (!m.mdls.count(mdl)) {
        m.violation("MmBuildMdlForNonPagedPool: unknown MDL");
        return;
    }
    mdl->built = true;
}

VOID IoFreeMdl(PMDL mdl)
{
    auto& m = machine();
    std::lock_guard<std::recursive_mutex> guard(m.lock);
    if (!m.mdls.erase(mdl)) {
        m.violation("IoFreeMdl: unknown MDL");
        return;
    }
    // An MDL still mapped twice gives two violations, and it is freed all the same.
    for (auto& mapping : m.userMappings)
        if (mapping.second.mdl == mdl)
            m.violation("IoFreeMdl: the MDL is still mapped into a process");
    delete mdl;
}

PVOID MmMapLockedPagesSpecifyCache(PMDL mdl, KPROCESSOR_MODE accessMode, MEMORY_CACHING_TYPE, PVOID requestedAddress,
                                   ULONG, ULONG)
{
    auto& m = machine();
    // PASSIVE_LEVEL + 1 is APC level. Breaking the rule is only logged, and the call goes on.
    if (kmdf::thread().irql > PASSIVE_LEVEL + 1)
        m.violation("MmMapLockedPagesSpecifyCache above APC level");
    // User-mode mapping can fail in two ways, and a caller has to handle both: an exception
    // carrying a status, or a null return.
    NTSTATUS raised = STATUS_SUCCESS;
    if (m.fails("MmMapLockedPagesSpecifyCache.raise", &raised))
        throw kmdf::StructuredException{raised};
    if (m.fails("MmMapLockedPagesSpecifyCache"))
        return nullptr;
    std::lock_guard<std::recursive_mutex> guard(m.lock);
    // Membership is tested first, so the built flag is read only from a listed MDL.
    if (!m.mdls.count(mdl) || !mdl->built) {
        m.violation("MmMapLockedPagesSpecifyCache: unknown or unbuilt MDL");
        return nullptr;
    }
    if (accessMode != UserMode || requestedAddress) {
        m.violation("MmMapLockedPagesSpecifyCache: the stand-in maps only into user mode, anywhere");
        return nullptr;
    }
    // The address is a token, not memory that can be read through. The first mapping gets
    // 0x7FF600000000 and the next 0x7FF600010000.
    const ULONG64 address = m.nextUserAddress;
    m.nextUserAddress += 0x10000;  // aliases never overlap, in any process
    // The current process becomes the owner, and MmUnmapLockedPages compares against it.
    m.userMappings[address] = {PsGetCurrentProcess()->id, mdl, static_cast<unsigned char*>(mdl->StartVa),
                               mdl->ByteCount};
    return reinterpret_cast<PVOID>(uintptr_t(address));
}

VOID MmUnmapLockedPages(PVOID baseAddress, PMDL mdl)
{
    auto& m = machine();
    std::lock_guard<std::recursive_mutex> guard(m.lock);
    auto found = m.userMappings.find(ULONG64(uintptr_t(baseAddress)));
    if (found == m.userMappings.end() || found->second.mdl != mdl) {
        m.violation("MmUnmapLockedPages: no such mapping");
        return;
    }
    // A user address means something only in its own process. The entry survives a refusal, so the
    // owning process can still unmap it.
    if (found->second.process != PsGetCurrentProcess()->id) {
        m.violation("MmUnmapLockedPages: the mapping belongs to process " + std::to_string(found->second.process) +
                    ", not to the current process " + std::to_string(PsGetCurrentProcess()->id));
        return;
    }
    m.userMappings.erase(found);
}

// Atomic access keeps register polling by one thread from being a data race with writes by
// another.
ULONG READ_REGISTER_ULONG(volatile ULONG* reg) { return __atomic_load_n(reg, __ATOMIC_SEQ_CST); }

VOID WRITE_REGISTER_ULONG(volatile ULONG* reg, ULONG value) { __atomic_store_n(reg, value, __ATOMIC_SEQ_CST); }

USHORT READ_REGISTER_USHORT(volatile USHORT* reg) { return __atomic_load_n(reg, __ATOMIC_SEQ_CST); }
