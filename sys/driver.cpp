// Driver entry, device add with the device numbering, and the device's removal.

#include "sys/kordan.h"

// Brings up the driver and its devices, and takes a device out again. DriverEntry creates the
// collection and its lock, which MKOEvtDeviceAdd needs for each adapter: it creates the device
// object, takes a number, makes the locks and the interrupt, reads the PCI identity, sets up the
// queue and builds the link and event names from the number. Joining DevCollection comes last,
// once identity and names are set. MKOEvtDeviceContextCleanup undoes the two shared steps, the
// listing and the number, and also serves an add that failed partway.
WDFCOLLECTION DevCollection = NULL;
WDFSPINLOCK DevCollectionLock = NULL;

// Numbers held by devices in the collection or being added; guarded by DevCollectionLock.
static UCHAR DevNoInUse[0x10000 / 8];

// These arrays hold the statuses that are logged by name for one kind of call. Their lengths are
// passed as plain numbers at the calls, so a new entry needs a new count there.
static const NTSTATUS PropertyStatuses[] = {STATUS_INVALID_PARAMETER, STATUS_INVALID_DEVICE_REQUEST,
                                            STATUS_BUFFER_TOO_SMALL};
static const NTSTATUS DispatchingStatuses[] = {STATUS_INVALID_PARAMETER, STATUS_INSUFFICIENT_RESOURCES,
                                               STATUS_WDF_BUSY};
static const NTSTATUS LinkStatuses[] = {STATUS_INSUFFICIENT_RESOURCES};

// A status is printed by name only if it is both in the caller's list and in the switch; otherwise
// unknownText stands. STATUS_WDF_BUSY, for example, is named with DispatchingStatuses but not with
// LinkStatuses.
VOID MKOLogStatusName(PDEVICE_EXTENSION devExt, NTSTATUS status, const NTSTATUS* named, ULONG namedCount,
                      PCSTR unknownText)
{
    PCSTR name = unknownText;
    for (ULONG i = 0; i < namedCount; ++i) {
        if (named[i] != status)
            continue;
        switch (status) {
        case STATUS_INVALID_PARAMETER: name = "STATUS_INVALID_PARAMETER"; break;
        case STATUS_INVALID_DEVICE_REQUEST: name = "STATUS_INVALID_DEVICE_REQUEST"; break;
        case STATUS_BUFFER_TOO_SMALL: name = "STATUS_BUFFER_TOO_SMALL"; break;
        case STATUS_INSUFFICIENT_RESOURCES: name = "STATUS_INSUFFICIENT_RESOURCES"; break;
        case STATUS_WDF_BUSY: name = "STATUS_WDF_BUSY"; break;
        default: break;
        }
    }
    DbgPrint("MKO%u: %s\n", devExt->devNo, name);
}

ULONG64 MKOReadProcessId(PDEVICE_EXTENSION devExt)
{
    // Comparing with 0 and storing 0 never changes the value, yet returns it in one atomic step. A
    // plain 64-bit read could be torn into two halves on a 32-bit system.
    return ULONG64(InterlockedCompareExchange64(reinterpret_cast<LONG64 volatile*>(&devExt->ProcessId), 0, 0));
}

// The version test comes before WdfDriverCreate, so a refusal leaves nothing to undo. After that
// call a failure simply returns, and WDF deletes the driver object with the objects under it.
extern "C" NTSTATUS DriverEntry(PDRIVER_OBJECT DriverObject, PUNICODE_STRING RegistryPath)
{
    WDF_DRIVER_CONFIG config;
    WDF_DRIVER_CONFIG_INIT(&config, MKOEvtDeviceAdd);
    WDF_OBJECT_ATTRIBUTES attributes;
    WDF_OBJECT_ATTRIBUTES_INIT(&attributes);
    attributes.EvtCleanupCallback = MKOEvtDriverContextCleanup;

    // The driver was written for the platforms before Windows 8 and refuses to load there.
    if (RtlIsNtDdiVersionAvailable(NTDDI_WIN8))
        return STATUS_INCOMPATIBLE_DRIVER_BLOCKED;

    NTSTATUS status = WdfDriverCreate(DriverObject, RegistryPath, &attributes, &config, WDF_NO_HANDLE);
    if (!NT_SUCCESS(status)) {
        DbgPrint("MKO: Cannot create driver\n");
        return status;
    }
    // With no attributes given, the driver object becomes the parent of the collection and of the
    // lock below, so both live as long as the driver.
    status = WdfCollectionCreate(WDF_NO_OBJECT_ATTRIBUTES, &DevCollection);
    if (!NT_SUCCESS(status))
        return status;
    status = WdfSpinLockCreate(WDF_NO_OBJECT_ATTRIBUTES, &DevCollectionLock);
    if (!NT_SUCCESS(status)) {
        DbgPrint("MKO: Cannot create the device list lock\n");
        return status;
    }
    RtlZeroMemory(DevNoInUse, sizeof DevNoInUse);
    DbgPrint("MKO: KORDAN driver loaded\n");
    return STATUS_SUCCESS;
}

VOID MKOEvtDriverContextCleanup(WDFOBJECT)
{
    DbgPrint("MKO: MKOEvtDriverContextCleanup\n");
    // WDF deletes the two objects together with their parent, the driver; only the handles are
    // cleared here.
    DevCollection = NULL;
    DevCollectionLock = NULL;
}

// The smallest number no device holds; the number is taken at once, under the collection's
// lock, so two devices added together never get the same one.
USHORT MKOGetFreeDevNo()
{
    USHORT devNo = 0;
    WdfSpinLockAcquire(DevCollectionLock);
    for (ULONG n = 0; n < 0x10000; ++n) {
        // One bit per number, eight to a byte: number 10 is bit 2 of byte 1, mask 0x04. Scanning
        // from 0 means a freed number is the first to be reused.
        if (!(DevNoInUse[n / 8] & (1u << (n % 8)))) {
            DevNoInUse[n / 8] |= UCHAR(1u << (n % 8));
            devNo = USHORT(n);
            break;
        }
    }
    WdfSpinLockRelease(DevCollectionLock);
    return devNo;
}

// Once the device object exists, a failing step needs no undoing here: WDF deletes the device when
// the add fails, and MKOEvtDeviceContextCleanup then gives the number back.
NTSTATUS MKOEvtDeviceAdd(WDFDRIVER Driver, PWDFDEVICE_INIT DeviceInit)
{
    UNREFERENCED_PARAMETER(Driver);
    DbgPrint("MKO: Trying to add MKO device\n");

    // Settings on DeviceInit have to come before WdfDeviceCreate, which consumes it. This one
    // concerns reads and writes; for device control the code itself fixes how buffers are passed.
    WdfDeviceInitSetIoType(DeviceInit, WdfDeviceIoDirect);
    WdfDeviceInitSetIoInCallerContextCallback(DeviceInit, MKOEvtIoInCallerContext);

    WDF_PNPPOWER_EVENT_CALLBACKS pnpCallbacks;
    WDF_PNPPOWER_EVENT_CALLBACKS_INIT(&pnpCallbacks);
    pnpCallbacks.EvtDevicePrepareHardware = MKOPrepareHardware;
    pnpCallbacks.EvtDeviceReleaseHardware = MKOEvtDeviceReleaseHardware;
    WdfDeviceInitSetPnpPowerEventCallbacks(DeviceInit, &pnpCallbacks);

    // The cleanup step runs in the process that closes the file, where its mappings live.
    WDF_FILEOBJECT_CONFIG fileConfig;
    WDF_FILEOBJECT_CONFIG_INIT(&fileConfig, MKOEvtDeviceFileCreate, MKOEvtFileClose, MKOEvtFileCleanup);
    fileConfig.AutoForwardCleanupClose = WdfUseDefault;
    // WDF then keeps its own file handle out of the system file object's context fields. The
    // session isn't declared here either: MKOEvtDeviceFileCreate allocates it for each file.
    fileConfig.FileObjectClass = WdfFileObjectWdfCannotUseFsContexts;
    WdfDeviceInitSetFileObjectConfig(DeviceInit, &fileConfig, WDF_NO_OBJECT_ATTRIBUTES);

    WDF_OBJECT_ATTRIBUTES attributes;
    WDF_OBJECT_ATTRIBUTES_INIT_CONTEXT_TYPE(&attributes, DEVICE_EXTENSION);
    // The queue inherits this scope, so WDF runs its callbacks for one device one at a time even
    // though it dispatches in parallel. Requests to different devices still overlap, hence the
    // separate lock on the collection.
    attributes.SynchronizationScope = WdfSynchronizationScopeDevice;
    attributes.EvtCleanupCallback = MKOEvtDeviceContextCleanup;

    WDFDEVICE device;
    NTSTATUS status = WdfDeviceCreate(&DeviceInit, &attributes, &device);
    if (!NT_SUCCESS(status)) {
        DbgPrint("MKO: WdfDeviceCreate failed %d\n", status);
        return status;
    }

    PDEVICE_EXTENSION devExt = MKOGetDeviceExtension(device);
    // Clearing must come before the list head and the number are set, or it would wipe them.
    RtlZeroMemory(devExt, sizeof *devExt);
    InitializeListHead(&devExt->sessions);
    devExt->devNo = MKOGetFreeDevNo();
    devExt->Device = device;  // from here on the device holds its number until its cleanup

    status = WdfDeviceCreateDeviceInterface(device, &GUID_DEVINTERFACE_KORDAN, NULL);
    if (!NT_SUCCESS(status)) {
        DbgPrint("MKO: WdfDeviceCreateDeviceInterface failed %d\n", status);
        return status;
    }

    WDF_OBJECT_ATTRIBUTES lockAttributes;
    WDF_OBJECT_ATTRIBUTES_INIT(&lockAttributes);
    // As children of the device, the locks are deleted with it, also when a later step fails.
    lockAttributes.ParentObject = device;
    status = WdfSpinLockCreate(&lockAttributes, &devExt->spinLock);
    if (!NT_SUCCESS(status)) {
        DbgPrint("MKO%u: Cannot create spinlock, status = %d\n", devExt->devNo, status);
        return status;
    }
    // Initialising the attributes again drops the parent, so it has to be set once more.
    WDF_OBJECT_ATTRIBUTES_INIT(&lockAttributes);
    lockAttributes.ParentObject = device;
    status = WdfWaitLockCreate(&lockAttributes, &devExt->waitLock);
    if (!NT_SUCCESS(status)) {
        DbgPrint("MKO%u: Cannot create waitlock, status = %d\n", devExt->devNo, status);
        return status;
    }

    status = MKOInterruptCreate(devExt);
    if (!NT_SUCCESS(status)) {
        DbgPrint("MKO%u: MKOInterruptCreate failed\n", devExt->devNo);
        return status;
    }

    // Bus number and address are properties of the bus driver's device object, so the queries go
    // to that object and not to this driver's own.
    PDEVICE_OBJECT physicalDevice = WdfDeviceWdmGetPhysicalDevice(device);
    ULONG busNumber = 0;
    ULONG resultLength = 0;
    status = IoGetDeviceProperty(physicalDevice, DevicePropertyBusNumber, sizeof busNumber, &busNumber,
                                 &resultLength);
    if (!NT_SUCCESS(status)) {
        DbgPrint("MKO%u: Cannot get BusAddress\n", devExt->devNo);
        MKOLogStatusName(devExt, status, PropertyStatuses, 3, "Unknown error");
        return status;
    }
    ULONG address = 0;
    status = IoGetDeviceProperty(physicalDevice, DevicePropertyAddress, sizeof address, &address, &resultLength);
    if (!NT_SUCCESS(status)) {
        DbgPrint("MKO%u: Cannot property address\n", devExt->devNo);
        return status;
    }
    // The address packs the device number in the high half and the function in the low half:
    // 0x00050001 is device 5, function 1.
    const ULONG deviceNumber = address >> 16;
    const ULONG functionNumber = address & 0xFFFF;

    // One read fetches the first 64 bytes, the standard PCI header. The offsets below are fixed by
    // that layout.
    UCHAR header[64];
    status = MKOReadWriteConfig(physicalDevice, 0, header, 0, sizeof header);
    if (!NT_SUCCESS(status)) {
        DbgPrint("MKO%u: Cannot read configuration space\n", devExt->devNo);
        return status;
    }
    RtlCopyMemory(&devExt->VendID, header + 0x00, 2);
    RtlCopyMemory(&devExt->DeviceID, header + 0x02, 2);
    RtlCopyMemory(&devExt->SubVendID, header + 0x2C, 2);
    RtlCopyMemory(&devExt->SubSysID, header + 0x2E, 2);
    devExt->IRQ = header[0x3C];
    // Bus in bits 16 to 23, device in bits 11 to 15, function in bits 8 to 10. Bus 3, device 5,
    // function 1 gives 0x29 for device and function, and 0x32900 in all.
    devExt->InstanceId = (((deviceNumber & 0x1F) << 3 | (functionNumber & 7)) << 8) | (busNumber & 0xFF) << 16;
    devExt->pciSlot = USHORT(deviceNumber);
    devExt->pciFunction = USHORT(functionNumber);
    devExt->busNumber = busNumber;
    DbgPrint("MKO%u: VendID = 0x%x, DeviceID = 0x%x, IRQ = %u, PCI addr = 0x%x\n", devExt->devNo, devExt->VendID,
             devExt->DeviceID, devExt->IRQ, devExt->InstanceId);

    WDF_IO_QUEUE_CONFIG queueConfig;
    WDF_IO_QUEUE_CONFIG_INIT(&queueConfig, WdfIoQueueDispatchParallel);
    // A power-managed queue holds its requests back while the device is not in its working state.
    queueConfig.PowerManaged = WdfTrue;
    // Not being the default queue, it receives only the request type assigned to it below, device
    // control.
    queueConfig.DefaultQueue = FALSE;
    queueConfig.EvtIoDeviceControl = MKOEvtIoDeviceControl;
    status = WdfIoQueueCreate(device, &queueConfig, WDF_NO_OBJECT_ATTRIBUTES, &devExt->Queue);
    if (!NT_SUCCESS(status))
        return status;
    status = WdfDeviceConfigureRequestDispatching(device, devExt->Queue, WdfRequestTypeDeviceControl);
    if (!NT_SUCCESS(status)) {
        MKOLogStatusName(devExt, status, DispatchingStatuses, 3, "Unknown error");
        return status;
    }

    // The size is in bytes, not characters. A name that doesn't fit makes the call fail, so a
    // shortened link is never created.
    status = RtlStringCbPrintfW(devExt->devNameBuffer, sizeof devExt->devNameBuffer, KORDAN_LINK_FORMAT,
                                devExt->devNo);
    if (!NT_SUCCESS(status)) {
        DbgPrint("MKO%u: Cannot format the device name\n", devExt->devNo);
        return status;
    }
    // The string only points at the buffer, which is why the buffer sits in the device extension
    // and not on the stack.
    RtlInitUnicodeString(&devExt->devName, devExt->devNameBuffer);
    DbgPrint("MKO%u: devName = '%wZ'\n", devExt->devNo, &devExt->devName);
    status = WdfDeviceCreateSymbolicLink(device, &devExt->devName);
    if (!NT_SUCCESS(status)) {
        DbgPrint("MKO%u: Cannot assign device name, status = %d\n", devExt->devNo, status);
        MKOLogStatusName(devExt, status, LinkStatuses, 1, "Unknown error");
        return status;
    }

    // Clients derive the event's name from the device number: it must never be cut.
    status = RtlStringCbPrintfW(devExt->evtNameBuffer, sizeof devExt->evtNameBuffer, KORDAN_EVENT_FORMAT,
                                devExt->devNo);
    if (!NT_SUCCESS(status)) {
        DbgPrint("MKO%u: Cannot format the event name\n", devExt->devNo);
        return status;
    }
    RtlInitUnicodeString(&devExt->evtName, devExt->evtNameBuffer);
    DbgPrint("MKO%u: evtName = '%wZ'\n", devExt->devNo, &devExt->evtName);

    WdfSpinLockAcquire(DevCollectionLock);
    // If this fails, the cleanup finds no entry to remove and only frees the number.
    status = WdfCollectionAdd(DevCollection, device);
    WdfSpinLockRelease(DevCollectionLock);
    return status;
}

// The device leaves the collection and frees its number only when the device object goes,
// so a device stopped and started again keeps both.
VOID MKOEvtDeviceContextCleanup(WDFOBJECT Object)
{
    WDFDEVICE device = static_cast<WDFDEVICE>(Object);
    PDEVICE_EXTENSION devExt = MKOGetDeviceExtension(device);
    if (devExt->Device != device)
        return;  // the add failed before the device took a number
    WdfSpinLockAcquire(DevCollectionLock);
    const ULONG count = WdfCollectionGetCount(DevCollection);
    for (ULONG i = 0; i < count; ++i) {
        // The search stops at the first match, since the add lists a device once and removal
        // shifts the later positions.
        if (WdfCollectionGetItem(DevCollection, i) == device) {
            WdfCollectionRemoveItem(DevCollection, i);
            break;
        }
    }
    // Clears just this device's bit: for number 10, byte 1 is masked with 0xFB. Removal and
    // release share one hold of the lock, so a new device can't take the number while the old one
    // is still listed.
    DevNoInUse[devExt->devNo / 8] &= UCHAR(~(1u << (devExt->devNo % 8)));
    WdfSpinLockRelease(DevCollectionLock);
}
