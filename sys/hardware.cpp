// Configuration-space access, hardware preparation with the relocation of the first
// window, and the release of the hardware.

#include "sys/kordan.h"

// The bytes each window must hold: the registers the driver reads and writes (the interrupt
// register in the first window, the logic type in the fifth), and at least one in every
// window, since each is mapped and a mapping of no bytes is none.
static const ULONG WindowBytesNeeded[KORDAN_MAX_BARS] = {KORDAN_INTERRUPT_REGISTER + sizeof(ULONG), 1, 1, 1,
                                                         KORDAN_LTYPE_REGISTER + sizeof(USHORT)};

// False, with a log line, when a window is empty or too short for the registers the driver uses.
static BOOLEAN MKOWindowsHoldRegisters(PDEVICE_EXTENSION devExt, const ULONG* len)
{
    for (ULONG w = 0; w < KORDAN_MAX_BARS; ++w) {
        if (len[w] >= WindowBytesNeeded[w])
            continue;
        DbgPrint("MKO%u: memory resource %u is 0x%x bytes, shorter than the 0x%x the driver uses\n", devExt->devNo,
                 w, len[w], WindowBytesNeeded[w]);
        return FALSE;
    }
    return TRUE;
}

NTSTATUS MKOReadWriteConfig(PDEVICE_OBJECT DeviceObject, ULONG ReadOrWrite, PVOID Buffer, ULONG Offset, ULONG Length)
{
    KEVENT event;
    KeInitializeEvent(&event, NotificationEvent, FALSE);
    PDEVICE_OBJECT targetObject = IoGetAttachedDeviceReference(DeviceObject);
    IO_STATUS_BLOCK ioStatusBlock;
    NTSTATUS status;
    PIRP irp = IoBuildSynchronousFsdRequest(IRP_MJ_PNP, targetObject, NULL, 0, NULL, &event, &ioStatusBlock);
    if (irp == NULL) {
        DbgPrint("MKO: error while IoBuildSynchronousFsdRequest\n");
        status = STATUS_INSUFFICIENT_RESOURCES;
    } else {
        PIO_STACK_LOCATION stack = IoGetNextIrpStackLocation(irp);
        stack->MinorFunction = ReadOrWrite ? IRP_MN_WRITE_CONFIG : IRP_MN_READ_CONFIG;
        stack->Parameters.ReadWriteConfig.WhichSpace = PCI_WHICHSPACE_CONFIG;
        stack->Parameters.ReadWriteConfig.Buffer = Buffer;
        stack->Parameters.ReadWriteConfig.Offset = Offset;
        stack->Parameters.ReadWriteConfig.Length = Length;
        irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
        status = IoCallDriver(targetObject, irp);
        if (status == STATUS_PENDING) {
            KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, NULL);
            status = ioStatusBlock.Status;
        }
    }
    ObDereferenceObject(targetObject);
    return status;
}

// The card's own function as the platform's configuration routines and resource claims
// address it. The device number alone names function 0 of the slot, which on a card of
// several functions is another device.
static ULONG MKOSlotNumber(PDEVICE_EXTENSION devExt)
{
    PCI_SLOT_NUMBER slot;
    slot.u.AsULONG = 0;
    slot.u.bits.DeviceNumber = devExt->pciSlot;
    slot.u.bits.FunctionNumber = devExt->pciFunction;
    return slot.u.AsULONG;
}

// Gives up the range claimed for the first window, which the card does not decode.
static VOID MKOGiveUpClaimedRange(PDEVICE_EXTENSION devExt)
{
    WDFDRIVER driver = WdfGetDriver();
    PCM_RESOURCE_LIST none = NULL;
    const NTSTATUS status = IoAssignResources(WdfDriverGetRegistryPath(driver), NULL,
                                              WdfDriverWdmGetDriverObject(driver),
                                              WdfDeviceWdmGetDeviceObject(devExt->Device), NULL, &none);
    if (!NT_SUCCESS(status))
        DbgPrint("MKO%u: the range claimed for BAR0 not given up: 0x%x\n", devExt->devNo, status);
}

// Puts BAR0 back where the card had it and gives up the range claimed for the move, so that
// a card whose window does not end up moved, or that does not start, is left as found.
static VOID MKOUndoBar0Move(PDEVICE_EXTENSION devExt, PBAR0_MOVE Move)
{
    if (!Move->moved)
        return;
    ULONG bar0 = Move->foundBar0;
    const ULONG written =
        HalSetBusDataByOffset(PCIConfiguration, devExt->busNumber, MKOSlotNumber(devExt), &bar0, 0x10, 4);
    if (written < 4)
        DbgPrint("MKO%u: HalSetBusData failed: 0x%x\n", devExt->devNo, written);
    else
        DbgPrint("MKO%u: BAR0 back at base = 0x%x\n", devExt->devNo, Move->foundBar0);
    MKOGiveUpClaimedRange(devExt);
    Move->moved = FALSE;
}

// Moves the first window to a base the platform assigns (128 bytes, 256-byte aligned,
// below 4 GB). Only a device of id 0x430 fails to start when the window cannot move;
// any other stays where it is. Whatever does not end in a move leaves BAR0 as found and
// holds no range; after a move, Move tells how to undo it.
NTSTATUS MKORelocateBar0(PDEVICE_EXTENSION devExt, PPHYSICAL_ADDRESS Start, PBAR0_MOVE Move)
{
    Move->moved = FALSE;
    const BOOLEAN mustMove = devExt->DeviceID == KORDAN_RELOCATED_DEVICE_ID;
    const ULONG slot = MKOSlotNumber(devExt);
    // BAR0 as found, to write back should the start fail after the move.
    ULONG found = 0;
    const ULONG foundRead = HalGetBusDataByOffset(PCIConfiguration, devExt->busNumber, slot, &found, 0x10, 4);
    if (foundRead < 4) {
        DbgPrint("MKO%u: HalGetBusData failed: 0x%x\n", devExt->devNo, foundRead);
        DbgPrint("MKO%u: BAR0 not moved, base stays 0x%x\n", devExt->devNo, Start->LowPart);
        return mustMove ? STATUS_DEVICE_CONFIGURATION_ERROR : STATUS_SUCCESS;
    }

    IO_RESOURCE_REQUIREMENTS_LIST requirements;
    RtlZeroMemory(&requirements, sizeof requirements);
    requirements.ListSize = sizeof requirements;
    requirements.InterfaceType = PCIBus;
    requirements.BusNumber = devExt->busNumber;
    requirements.SlotNumber = slot;
    requirements.AlternativeLists = 1;
    requirements.List[0].Version = 1;
    requirements.List[0].Revision = 1;
    requirements.List[0].Count = 1;
    IO_RESOURCE_DESCRIPTOR& descriptor = requirements.List[0].Descriptors[0];
    descriptor.Option = IO_RESOURCE_PREFERRED;
    descriptor.Type = CmResourceTypeMemory;
    descriptor.ShareDisposition = CmResourceShareDeviceExclusive;
    descriptor.Flags = 0;
    descriptor.u.Memory.Length = 0x80;
    descriptor.u.Memory.Alignment = 0x100;
    descriptor.u.Memory.MinimumAddress.QuadPart = 0;
    descriptor.u.Memory.MaximumAddress.QuadPart = 0xFFFFFFFF;

    WDFDRIVER driver = WdfGetDriver();
    PCM_RESOURCE_LIST allocated = NULL;
    NTSTATUS status = IoAssignResources(WdfDriverGetRegistryPath(driver), NULL, WdfDriverWdmGetDriverObject(driver),
                                        WdfDeviceWdmGetDeviceObject(devExt->Device), &requirements, &allocated);
    if (!NT_SUCCESS(status)) {
        DbgPrint("MKO%u: IoAssignResources failed: 0x%x\n", devExt->devNo, status);
        return mustMove ? status : STATUS_SUCCESS;
    }

    const PHYSICAL_ADDRESS newBase = allocated->List[0].PartialResourceList.PartialDescriptors[0].u.Memory.Start;
    DbgPrint("MKO%u: Will relocate at base = 0x%x\n", devExt->devNo, newBase.LowPart);

    ULONG addressSpace = 0;  // memory space
    PHYSICAL_ADDRESS translated;
    if (!HalTranslateBusAddress(PCIBus, devExt->busNumber, newBase, &addressSpace, &translated)) {
        DbgPrint("MKO%u: Failed to translate bus address\n", devExt->devNo);
        ExFreePoolWithTag(allocated, 0);
        MKOGiveUpClaimedRange(devExt);
        return STATUS_UNSUCCESSFUL;
    }

    Move->moved = TRUE;  // from the write on, BAR0 may hold the new base
    Move->foundBar0 = found;
    ULONG bar0 = newBase.LowPart;
    const ULONG written = HalSetBusDataByOffset(PCIConfiguration, devExt->busNumber, slot, &bar0, 0x10, 4);
    if (written < 4)
        DbgPrint("MKO%u: HalSetBusData failed: 0x%x\n", devExt->devNo, written);
    ULONG readBack = 0;
    const ULONG read = HalGetBusDataByOffset(PCIConfiguration, devExt->busNumber, slot, &readBack, 0x10, 4);
    if (read < 4)
        DbgPrint("MKO%u: HalGetBusData failed: 0x%x\n", devExt->devNo, read);
    DbgPrint("MKO%u: Relocated at base = 0x%x\n", devExt->devNo, readBack);
    ExFreePoolWithTag(allocated, 0);

    // The card decodes the window where its BAR0 says: map the new base only when it took it.
    const ULONG baseMask = ~0xFu;  // the low bits of a memory BAR are its type, not its base
    if (written < 4 || read < 4 || (readBack & baseMask) != (newBase.LowPart & baseMask)) {
        DbgPrint("MKO%u: BAR0 not moved, base stays 0x%x\n", devExt->devNo, Start->LowPart);
        MKOUndoBar0Move(devExt, Move);  // a write that was not read back may still have landed
        return mustMove ? STATUS_DEVICE_CONFIGURATION_ERROR : STATUS_SUCCESS;
    }
    *Start = translated;
    return STATUS_SUCCESS;
}

// Whether the card's resource list gives the driver what it needs: every descriptor, five
// memory windows, none empty and each long enough for the registers the driver uses. Asked
// before anything is moved or mapped, so that a card refused is left as it was found (a move
// of its first window would rewrite its BAR0 and take a range from the platform for nothing).
static NTSTATUS MKOCheckResources(PDEVICE_EXTENSION devExt, WDFCMRESLIST ResourcesTranslated)
{
    ULONG len[KORDAN_MAX_BARS] = {};
    ULONG windows = 0;
    const ULONG count = WdfCmResourceListGetCount(ResourcesTranslated);
    for (ULONG i = 0; i < count; ++i) {
        PCM_PARTIAL_RESOURCE_DESCRIPTOR descriptor = WdfCmResourceListGetDescriptor(ResourcesTranslated, i);
        if (descriptor == NULL) {
            DbgPrint("MKO%u: WdfResourceCmGetDescriptor failed\n", devExt->devNo);
            return STATUS_DEVICE_CONFIGURATION_ERROR;
        }
        if (descriptor->Type == CmResourceTypeMemory && windows < KORDAN_MAX_BARS)
            len[windows++] = descriptor->u.Memory.Length;
    }
    if (windows < KORDAN_MAX_BARS || !MKOWindowsHoldRegisters(devExt, len))
        return STATUS_DEVICE_CONFIGURATION_ERROR;
    return STATUS_SUCCESS;
}

NTSTATUS MKOPrepareHardware(WDFDEVICE Device, WDFCMRESLIST ResourcesRaw, WDFCMRESLIST ResourcesTranslated)
{
    UNREFERENCED_PARAMETER(ResourcesRaw);
    PDEVICE_EXTENSION devExt = MKOGetDeviceExtension(Device);
    NTSTATUS status = STATUS_SUCCESS;
    ULONG phys[KORDAN_MAX_BARS] = {};
    ULONG64 virt[KORDAN_MAX_BARS] = {};
    ULONG len[KORDAN_MAX_BARS] = {};
    PMDL mdl[KORDAN_MAX_BARS] = {};
    ULONG lType = 0;
    USHORT n = 0;
    BAR0_MOVE move = {};
    PCM_PARTIAL_RESOURCE_DESCRIPTOR firstWindow = NULL;  // its start is rewritten by a move
    PHYSICAL_ADDRESS firstWindowFound = {};

    status = MKOCheckResources(devExt, ResourcesTranslated);
    const ULONG count = NT_SUCCESS(status) ? WdfCmResourceListGetCount(ResourcesTranslated) : 0;
    for (ULONG i = 0; i < count && NT_SUCCESS(status); ++i) {
        PCM_PARTIAL_RESOURCE_DESCRIPTOR descriptor = WdfCmResourceListGetDescriptor(ResourcesTranslated, i);
        if (descriptor == NULL) {
            DbgPrint("MKO%u: WdfResourceCmGetDescriptor failed\n", devExt->devNo);
            status = STATUS_DEVICE_CONFIGURATION_ERROR;
            break;
        }
        if (descriptor->Type == CmResourceTypePort) {
            const LONGLONG start = descriptor->u.Port.Start.QuadPart;
            DbgPrint("MKO%u: port resource [%08I64x-%08I64x]\n", devExt->devNo, start,
                     start + descriptor->u.Port.Length - 1);
            continue;
        }
        if (descriptor->Type != CmResourceTypeMemory)
            continue;  // the interrupt is the framework's

        PHYSICAL_ADDRESS start = descriptor->u.Memory.Start;
        const ULONG length = descriptor->u.Memory.Length;
        if (n >= KORDAN_MAX_BARS) {
            // The record has five windows; a further range is left alone.
            DbgPrint("MKO%u: memory resource [%08I64x:%08I64x] ignored, five windows are mapped\n", devExt->devNo,
                     start.QuadPart, start.QuadPart + length - 1);
            continue;
        }
        if (n == 0 && (start.LowPart & 0x80)) {
            firstWindow = descriptor;
            firstWindowFound = start;
            status = MKORelocateBar0(devExt, &start, &move);
            if (!NT_SUCCESS(status))
                break;
            descriptor->u.Memory.Start = start;
        }
        PVOID address = MmMapIoSpace(start, length, MmNonCached);
        if (address == NULL) {
            DbgPrint("MKO%u: error mapping memory resource %u [%08I64x:%08I64x]\n", devExt->devNo, n, start.QuadPart,
                     start.QuadPart + length - 1);
            status = STATUS_INSUFFICIENT_RESOURCES;
            break;
        }
        virt[n] = ULONG64(uintptr_t(address));
        phys[n] = start.LowPart;
        len[n] = length;
        // The debug output is readable outside the kernel: the line keeps its form, but the
        // kernel address is shown as 0, as in the device record.
        const ULONG64 shownAddress = 0;
        DbgPrint("MKO%u: memory resource %u [%08I64x:%08I64x] mapped on [%016llx:%016llx]\n", devExt->devNo, n,
                 start.QuadPart, start.QuadPart + length - 1, shownAddress, shownAddress + length - 1);
        mdl[n] = IoAllocateMdl(address, length, FALSE, FALSE, NULL);
        if (mdl[n] == NULL) {
            DbgPrint("MKO%u: ERROR, STATUS_INSUFFICIENT_RESOURCES\n", devExt->devNo);
            status = STATUS_INSUFFICIENT_RESOURCES;
            break;
        }
        MmBuildMdlForNonPagedPool(mdl[n]);
        n++;
    }

    if (NT_SUCCESS(status)) {
        if (n < KORDAN_MAX_BARS) {
            status = STATUS_DEVICE_CONFIGURATION_ERROR;
        } else {
            auto lTypeRegister = reinterpret_cast<volatile USHORT*>(uintptr_t(virt[4]) + KORDAN_LTYPE_REGISTER);
            lType = READ_REGISTER_USHORT(lTypeRegister) & 0xFF;
            DbgPrint("MKO%u: LType = %u\n", devExt->devNo, lType);
        }
    }

    if (!NT_SUCCESS(status)) {
        for (ULONG w = 0; w < KORDAN_MAX_BARS; ++w) {
            if (virt[w])
                MmUnmapIoSpace(reinterpret_cast<PVOID>(uintptr_t(virt[w])), len[w]);
            if (mdl[w])
                IoFreeMdl(mdl[w]);
            virt[w] = 0;
            mdl[w] = NULL;
        }
        // Only once nothing maps the new base does the card leave it.
        if (move.moved) {
            MKOUndoBar0Move(devExt, &move);
            firstWindow->u.Memory.Start = firstWindowFound;
            if (phys[0] != 0)
                phys[0] = firstWindowFound.LowPart;  // the record names no base the card left
        }
    }

    // Windows are used under waitLock (mappings for clients), the record's fields under the
    // collection's lock (the device list): publish them under both.
    WdfWaitLockAcquire(devExt->waitLock, NULL);
    WdfSpinLockAcquire(DevCollectionLock);
    devExt->barCount = n;
    for (ULONG w = 0; w < KORDAN_MAX_BARS; ++w) {
        devExt->barPhys[w] = phys[w];
        devExt->barLen[w] = len[w];
        devExt->barVirt[w] = virt[w];
        devExt->mdl[w] = mdl[w];
    }
    if (NT_SUCCESS(status))
        devExt->LType = lType;
    WdfSpinLockRelease(DevCollectionLock);
    WdfWaitLockRelease(devExt->waitLock);

    if (!NT_SUCCESS(status))
        DbgPrint("MKO%u: cannot MKOPrepareHardware, errcode = %ld\n", devExt->devNo, status);
    return status;
}

NTSTATUS MKOEvtDeviceReleaseHardware(WDFDEVICE Device, WDFCMRESLIST ResourcesTranslated)
{
    UNREFERENCED_PARAMETER(ResourcesTranslated);
    PDEVICE_EXTENSION devExt = MKOGetDeviceExtension(Device);
    WdfWaitLockAcquire(devExt->waitLock, NULL);
    // Files may outlive the hardware (a stop while they are open): their mappings of the
    // windows go first, so no process keeps an alias of ranges the card no longer decodes
    // and no MDL is freed while it is mapped.
    for (PLIST_ENTRY entry = devExt->sessions.Flink; entry != &devExt->sessions; entry = entry->Flink) {
        PSESSION_CONTEXT session = CONTAINING_RECORD(entry, SESSION_CONTEXT, link);
        BOOLEAN mapped = FALSE;
        for (ULONG w = 0; w < KORDAN_MAX_BARS; ++w)
            mapped = mapped || session->addr[w] != 0;
        if (!mapped)
            continue;
        DbgPrint("MKO%u: windows of a file of process %llu unmapped\n", devExt->devNo, session->processId);
        MKOUnmapFileWindows(session);
    }
    for (ULONG w = 0; w < KORDAN_MAX_BARS; ++w) {
        if (devExt->barVirt[w]) {
            MmUnmapIoSpace(reinterpret_cast<PVOID>(uintptr_t(devExt->barVirt[w])), devExt->barLen[w]);
            devExt->barVirt[w] = 0;
        }
        if (devExt->mdl[w]) {
            IoFreeMdl(devExt->mdl[w]);
            devExt->mdl[w] = NULL;
        }
    }
    WdfWaitLockRelease(devExt->waitLock);
    DbgPrint("MKO%u: MKOEvtDeviceReleaseHardware", devExt->devNo);
    return STATUS_SUCCESS;
}
