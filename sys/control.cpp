// Requests: the pulse and the window mapping in the caller's context, and the device-control
// queue's codes (version, count, list, owner).

#include "sys/kordan.h"

// Answers device-control requests along two paths. MKOEvtIoInCallerContext sees a request first,
// still in the caller's thread; it completes the event pulse and the window mapping itself and
// passes other requests on to the device's queue, which hands them to MKOEvtIoDeviceControl. The
// mapping needs that early path because it lands in the current process, and it updates the file's
// session under the device's waitLock. The queue path reads the shared DevCollection under
// DevCollectionLock, so positions can't shift while a request uses them. The owner query takes a
// position in that same collection.
static const NTSTATUS CopyStatuses[] = {STATUS_INVALID_PARAMETER, STATUS_BUFFER_TOO_SMALL};

// The count passed on is the length of CopyStatuses and has to change with it.
static VOID MKOLogCopyFailure(PDEVICE_EXTENSION devExt, NTSTATUS status)
{
    MKOLogStatusName(devExt, status, CopyStatuses, 2, "STATUS_UNKNOWN");
    DbgPrint("MKO%u: Cannot copy to buffer\n", devExt->devNo);
}

// Maps window barNo's MDL into the calling process for this file, once per file.
static NTSTATUS MKOMapBar(PDEVICE_EXTENSION devExt, WDFREQUEST Request)
{
    WDFFILEOBJECT fileObject = WdfRequestGetFileObject(Request);
    // The session is the context MKOEvtDeviceFileCreate attached to the file; it holds the
    // opener's process id and one address per window.
    PSESSION_CONTEXT session = fileObject ? MKOGetSessionContext(fileObject) : NULL;
    if (session == NULL) {
        DbgPrint("MKO%u: Cannot access file object\n", devExt->devNo);
        return STATUS_INTERNAL_ERROR;
    }
    // A handle passed to another process must not map windows there: the mappings are
    // removed in the opener's address space.
    const ULONG64 caller = ULONG64(uintptr_t(PsGetCurrentProcessId()));
    if (caller != session->processId) {
        DbgPrint("MKO%u: MAP_BAR refused to process %llu, the file was opened by %llu\n", devExt->devNo, caller,
                 session->processId);
        return STATUS_ACCESS_DENIED;
    }

    WDFMEMORY memory;
    NTSTATUS status = WdfRequestRetrieveInputMemory(Request, &memory);
    if (!NT_SUCCESS(status)) {
        DbgPrint("MKO%u: Cannot retrieve input memory\n", devExt->devNo);
        return status;
    }
    // The copy takes exactly the four bytes of barNo, so a shorter input fails here and no window
    // is touched.
    ULONG barNo = 0;
    status = WdfMemoryCopyToBuffer(memory, 0, &barNo, sizeof barNo);
    if (!NT_SUCCESS(status)) {
        MKOLogCopyFailure(devExt, status);
        return status;
    }

    // Only the low 16 bits choose the window: 0x00010002 maps window 2. The range test below works
    // on this masked value, so it also guards the indexing of mdl and addr.
    const ULONG index = barNo & 0xFFFF;
    // The lock keeps the test of cleanedUp, the mapping and its record in one step against
    // MKOEvtFileCleanup. A wait lock fits because user mappings can't be made at the raised level
    // a spin lock brings.
    WdfWaitLockAcquire(devExt->waitLock, NULL);
    if (session->cleanedUp) {
        // A request that was under way when the last handle closed: a mapping made now
        // would outlive the file, since the cleanup has removed its mappings already.
        DbgPrint("MKO%u: MAP_BAR refused, the file is closing\n", devExt->devNo);
        status = STATUS_FILE_CLOSED;
    } else if (index >= KORDAN_MAX_BARS) {
        DbgPrint("MKO%u: Odd barNo %u\n", devExt->devNo, index);
        status = STATUS_INVALID_PARAMETER;
    } else if (devExt->mdl[index] == NULL) {
        DbgPrint("MKO%u: ERROR: mdl[%u] == NULL\n", devExt->devNo, index);
        status = STATUS_INSUFFICIENT_RESOURCES;
    } else if (session->addr[index] == 0) {
        // For a user-mode mapping this call reports failure by raising an exception rather than by
        // returning NULL, so the handler is what keeps a shortage of address space from stopping
        // the system. It also leaves addr at 0, so a later request may try again.
        try {
            PVOID address = MmMapLockedPagesSpecifyCache(devExt->mdl[index], UserMode, MmNonCached, NULL, FALSE,
                                                         HighPagePriority | MdlMappingNoExecute);
            if (address == NULL) {
                DbgPrint("MKO%u: MmMapLockedPagesSpecifyCache failed\n", devExt->devNo);
                status = STATUS_INSUFFICIENT_RESOURCES;
            } else {
                // The recorded address serves two purposes: a repeated request gets the same
                // address without a second mapping, and MKOUnmapFileWindows finds what it has to
                // remove.
                session->addr[index] = ULONG64(uintptr_t(address));
            }
        } catch (const kmdf::StructuredException&) {
            status = STATUS_INSUFFICIENT_RESOURCES;
        }
    }
    // Copied while the lock is held, since the cleanup sets addr back to 0 under the same lock.
    const ULONG64 address = NT_SUCCESS(status) ? session->addr[index] : 0;
    WdfWaitLockRelease(devExt->waitLock);
    if (!NT_SUCCESS(status))
        return status;

    // A failure from here on leaves the mapping in place. It is already recorded in the session,
    // so the next request returns it and the cleanup removes it.
    status = WdfRequestRetrieveOutputMemory(Request, &memory);
    if (!NT_SUCCESS(status)) {
        DbgPrint("MKO%u: Cannot retrieve output memory\n", devExt->devNo);
        return status;
    }
    ULONG64 userAddress = address;
    status = WdfMemoryCopyFromBuffer(memory, 0, &userAddress, sizeof userAddress);
    if (!NT_SUCCESS(status)) {
        MKOLogCopyFailure(devExt, status);
        return status;
    }
    DbgPrint("MKO%u: ID = 0x%x, ctx->addr[%u] = 0x%08llx\n", devExt->devNo, devExt->InstanceId, index, address);
    return STATUS_SUCCESS;
}

// Runs in the thread that sent the request, before any queue. A request must leave here either
// completed or enqueued, exactly once.
VOID MKOEvtIoInCallerContext(WDFDEVICE Device, WDFREQUEST Request)
{
    PDEVICE_EXTENSION devExt = MKOGetDeviceExtension(Device);
    WDF_REQUEST_PARAMETERS parameters;
    WDF_REQUEST_PARAMETERS_INIT(&parameters);
    WdfRequestGetParameters(Request, &parameters);
    const BOOLEAN control = parameters.Type == WdfRequestTypeDeviceControl;
    // The code is read only for device-control requests, because the parameters are a union whose
    // meaning depends on the request type.
    const ULONG code = control ? parameters.Parameters.DeviceIoControl.IoControlCode : 0;

    // Completed without the queue, so a pulse doesn't wait behind queued requests or for the
    // power-managed queue to run.
    if (control && code == KORDAN_IOCTL_PULSE_EVENT) {
        MKOPulseEvent(devExt);
        WdfRequestCompleteWithInformation(Request, STATUS_SUCCESS, 0);
        return;
    }
    // Once enqueued, the request could be handled in an arbitrary process, and the window would
    // then be mapped into the wrong address space.
    if (control && code == KORDAN_IOCTL_MAP_BAR) {
        WdfRequestCompleteWithInformation(Request, MKOMapBar(devExt, Request), 0);
        return;
    }
    // When enqueuing fails the request still belongs to the driver, which has to complete it or
    // the caller would wait for ever.
    NTSTATUS status = WdfDeviceEnqueueRequest(Device, Request);
    if (!NT_SUCCESS(status))
        WdfRequestCompleteWithInformation(Request, status, 0);
}

// The record of a device as clients see it, without kernel addresses.
static VOID MKOFillDeviceRecord(PDEVICE_EXTENSION devExt, PDEVICE_RECORD record)
{
    // Clearing the whole record also clears padding between the fields, so no leftover stack bytes
    // reach the client.
    RtlZeroMemory(record, sizeof *record);
    record->VendID = devExt->VendID;
    record->DeviceID = devExt->DeviceID;
    record->SubVendID = devExt->SubVendID;
    record->SubSysID = devExt->SubSysID;
    record->InstanceId = devExt->InstanceId;
    // Read atomically, because opens and closes change the owner under waitLock, which isn't held
    // here. Zero means that no regular file is open.
    record->ProcessId = MKOReadProcessId(devExt);
    record->LType = devExt->LType;
    record->barCount = devExt->barCount;
    for (ULONG w = 0; w < KORDAN_MAX_BARS; ++w) {
        record->barPhys[w] = devExt->barPhys[w];
        record->barLen[w] = devExt->barLen[w];
    }
    record->IRQ = devExt->IRQ;
    record->devNo = devExt->devNo;
}

// Runs with DevCollectionLock held by MKOEvtIoDeviceControl, which also supplies the count, so the
// size check and the walk see the same collection.
static NTSTATUS MKOGetDeviceList(PDEVICE_EXTENSION devExt, WDFREQUEST Request, ULONG count)
{
    const USHORT devCount = USHORT(count);
    DbgPrint("MKO%u: devCount = %u\n", devExt->devNo, devCount);
    if (devCount == 0)
        return STATUS_SUCCESS;
    PVOID buffer;
    // The buffer must have room for the full list: with three devices, anything shorter than three
    // records fails before a single one is written.
    NTSTATUS status = WdfRequestRetrieveOutputBuffer(Request, size_t(devCount) * sizeof(DEVICE_RECORD), &buffer, NULL);
    if (!NT_SUCCESS(status)) {
        DbgPrint("MKO%u: Cannot retrieve output buffer\n", devExt->devNo);
        return status;
    }
    PUCHAR out = static_cast<PUCHAR>(buffer);
    for (ULONG i = 0; i < devCount; ++i) {
        WDFDEVICE device = static_cast<WDFDEVICE>(WdfCollectionGetItem(DevCollection, i));
        if (device == NULL)
            break;
        PDEVICE_EXTENSION listed = MKOGetDeviceExtension(device);
        // Built locally and then copied as bytes, so the output buffer needs no particular
        // alignment.
        DEVICE_RECORD record;
        MKOFillDeviceRecord(listed, &record);
        RtlCopyMemory(out + i * sizeof(DEVICE_RECORD), &record, sizeof record);
        DbgPrint("MKO%u: InstanceId(%u) = %x\n", listed->devNo, i, listed->InstanceId);
    }
    return STATUS_SUCCESS;
}

// Returns the process id of the regular owner of the device at a given position, or 0 when it has
// none. Like the list, it relies on the caller holding DevCollectionLock.
static NTSTATUS MKOGetOwner(PDEVICE_EXTENSION devExt, WDFREQUEST Request, ULONG count)
{
    PVOID input;
    NTSTATUS status = WdfRequestRetrieveInputBuffer(Request, sizeof(ULONG), &input, NULL);
    if (!NT_SUCCESS(status)) {
        DbgPrint("MKO%u: Cannot retrieve input buffer\n", devExt->devNo);
        return status;
    }
    // The position is saved before the output is written, because a buffered request uses one
    // block of memory for both directions.
    ULONG position;
    RtlCopyMemory(&position, input, sizeof position);
    PVOID output;
    status = WdfRequestRetrieveOutputBuffer(Request, sizeof(ULONG64), &output, NULL);
    if (!NT_SUCCESS(status)) {
        DbgPrint("MKO%u: Cannot retrieve output buffer\n", devExt->devNo);
        return status;
    }
    // Valid positions run from 0 to count - 1; with three devices, 3 is refused without asking the
    // collection.
    WDFDEVICE device = position < count ? static_cast<WDFDEVICE>(WdfCollectionGetItem(DevCollection, position)) : NULL;
    if (device == NULL) {
        DbgPrint("MKO%u: KORDAN_IOCTL_CWP_ID[%lu]: no such device\n", devExt->devNo, position);
        return STATUS_INVALID_PARAMETER;
    }
    PDEVICE_EXTENSION listed = MKOGetDeviceExtension(device);
    const ULONG64 processId = MKOReadProcessId(listed);
    RtlCopyMemory(output, &processId, sizeof processId);
    DbgPrint("MKO%u: KORDAN_IOCTL_CWP_ID[%lu] = %llu\n", listed->devNo, position, processId);
    return STATUS_SUCCESS;
}

// Each case only sets status; the request is completed once, at the end, whichever way the switch
// goes.
VOID MKOEvtIoDeviceControl(WDFQUEUE Queue, WDFREQUEST Request, size_t OutputBufferLength, size_t InputBufferLength,
                           ULONG IoControlCode)
{
    UNREFERENCED_PARAMETER(OutputBufferLength);
    UNREFERENCED_PARAMETER(InputBufferLength);
    PDEVICE_EXTENSION devExt = MKOGetDeviceExtension(WdfIoQueueGetDevice(Queue));
    NTSTATUS status = STATUS_SUCCESS;
    PVOID buffer;

    // The collection stays as counted while a request walks it.
    WdfSpinLockAcquire(DevCollectionLock);
    // Counted after the lock is taken. The spin lock raises the interrupt level until its release,
    // so nothing called from the switch may wait or touch pageable memory.
    const ULONG count = WdfCollectionGetCount(DevCollection);
    switch (IoControlCode) {
    case KORDAN_IOCTL_GET_VERSION:
        status = WdfRequestRetrieveOutputBuffer(Request, sizeof(ULONG), &buffer, NULL);
        if (NT_SUCCESS(status)) {
            const ULONG version = KORDAN_INTERFACE_VERSION;
            RtlCopyMemory(buffer, &version, sizeof version);
        } else {
            DbgPrint("MKO%u: Cannot retrieve output buffer\n", devExt->devNo);
        }
        break;
    case KORDAN_IOCTL_GET_DEVICE_COUNT:
        DbgPrint("MKO%u: %u elements in collection\n", devExt->devNo, count);
        status = WdfRequestRetrieveOutputBuffer(Request, sizeof(USHORT), &buffer, NULL);
        if (NT_SUCCESS(status)) {
            const USHORT devCount = USHORT(count);
            RtlCopyMemory(buffer, &devCount, sizeof devCount);
        } else {
            DbgPrint("MKO%u: Cannot retrieve output buffer\n", devExt->devNo);
        }
        break;
    case KORDAN_IOCTL_GET_DEVICE_LIST:
        status = MKOGetDeviceList(devExt, Request, count);
        break;
    case KORDAN_IOCTL_CWP_ID:
        status = MKOGetOwner(devExt, Request, count);
        break;
    default:
        status = STATUS_INVALID_DEVICE_REQUEST;
        break;
    }
    // Released before completion, so that no completion work runs while other requests and device
    // adds spin on this lock.
    WdfSpinLockRelease(DevCollectionLock);
    WdfRequestCompleteWithInformation(Request, status, 0);
}
