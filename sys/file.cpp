// Opens and closes: one regular owner per adapter, any number of backdoor files beside
// it, the named event while any file is open, and each file's window mappings.

#include "sys/kordan.h"

VOID MKOEvtDeviceFileCreate(WDFDEVICE Device, WDFREQUEST Request, WDFFILEOBJECT FileObject)
{
    PDEVICE_EXTENSION devExt = MKOGetDeviceExtension(Device);
    WDF_REQUEST_PARAMETERS parameters;
    WDF_REQUEST_PARAMETERS_INIT(&parameters);
    WdfRequestGetParameters(Request, &parameters);
    const USHORT shareAccess = parameters.Parameters.Create.ShareAccess;
    DbgPrint("MKO%u: ShareAccess = 0x%x, ProcessId = %llu\n", devExt->devNo, shareAccess, MKOReadProcessId(devExt));

    WDF_OBJECT_ATTRIBUTES attributes;
    WDF_OBJECT_ATTRIBUTES_INIT_CONTEXT_TYPE(&attributes, SESSION_CONTEXT);
    PSESSION_CONTEXT session = NULL;
    NTSTATUS status = WdfObjectAllocateContext(FileObject, &attributes, reinterpret_cast<PVOID*>(&session));
    if (!NT_SUCCESS(status)) {
        DbgPrint("MKO%u: Cannot allocate fileObject context\n", devExt->devNo);
        WdfRequestCompleteWithInformation(Request, status, 0);
        return;
    }
    RtlZeroMemory(session, sizeof *session);
    session->devExt = devExt;
    session->processId = ULONG64(uintptr_t(PsGetCurrentProcessId()));
    const BOOLEAN regular = shareAccess == 0;

    // The owner test and claim, the event's creation and the count are one step for
    // concurrent opens and closes.
    WdfWaitLockAcquire(devExt->waitLock, NULL);
    if (regular) {
        if (MKOReadProcessId(devExt) != 0) {
            WdfWaitLockRelease(devExt->waitLock);
            DbgPrint("MKO%u: Device is busy\n", devExt->devNo);
            WdfRequestCompleteWithInformation(Request, STATUS_SHARING_VIOLATION, 0);
            return;
        }
        session->backdoor = 0;
        InterlockedExchange64(reinterpret_cast<LONG64 volatile*>(&devExt->ProcessId), LONG64(session->processId));
    } else {
        session->backdoor = 1;
    }
    if (devExt->event == NULL && !NT_SUCCESS(MKOCreateEvent(devExt))) {
        if (regular)
            InterlockedExchange64(reinterpret_cast<LONG64 volatile*>(&devExt->ProcessId), 0);
        WdfWaitLockRelease(devExt->waitLock);
        WdfRequestCompleteWithInformation(Request, STATUS_INSTANCE_NOT_AVAILABLE, 0);
        return;
    }
    devExt->openCount++;
    session->refCount++;
    session->process = PsGetCurrentProcess();
    ObReferenceObject(session->process);
    InsertTailList(&devExt->sessions, &session->link);
    const ULONG64 owner = MKOReadProcessId(devExt);
    WdfWaitLockRelease(devExt->waitLock);

    DbgPrint("MKO%u: %s fileObjectCtx->refCount = %lu\n", devExt->devNo, session->backdoor ? "backdoor" : "regular",
             session->refCount);
    DbgPrint("MKO%u: File opened in %s mode by %llu\n", devExt->devNo, regular ? "regular" : "backdoor", owner);
    WdfRequestCompleteWithInformation(Request, STATUS_SUCCESS, 0);
}

// Removes the file's window mappings from the address space they were made in, the
// opener's, attaching to it when another process runs this. Called under waitLock.
VOID MKOUnmapFileWindows(PSESSION_CONTEXT session)
{
    PDEVICE_EXTENSION devExt = session->devExt;
    const BOOLEAN attach = PsGetCurrentProcess() != session->process;
    KAPC_STATE apcState;
    if (attach)
        KeStackAttachProcess(session->process, &apcState);
    for (ULONG w = 0; w < KORDAN_MAX_BARS; ++w) {
        if (session->addr[w] == 0)
            continue;
        MmUnmapLockedPages(reinterpret_cast<PVOID>(uintptr_t(session->addr[w])), devExt->mdl[w]);
        session->addr[w] = 0;
    }
    if (attach)
        KeUnstackDetachProcess(&apcState);
}

// The cleanup step, not the close, removes the mappings: the close may come in any process.
// A request already under way may still reach the file after this; marked cleaned up under
// the same lock, the file maps nothing more, so no mapping outlives it.
VOID MKOEvtFileCleanup(WDFFILEOBJECT FileObject)
{
    PSESSION_CONTEXT session = MKOGetSessionContext(FileObject);
    if (session == NULL || session->devExt == NULL)
        return;
    PDEVICE_EXTENSION devExt = session->devExt;
    WdfWaitLockAcquire(devExt->waitLock, NULL);
    session->cleanedUp = TRUE;
    MKOUnmapFileWindows(session);
    if (session->link.Flink != NULL) {
        RemoveEntryList(&session->link);
        session->link.Flink = session->link.Blink = NULL;
    }
    WdfWaitLockRelease(devExt->waitLock);
}

VOID MKOEvtFileClose(WDFFILEOBJECT FileObject)
{
    PSESSION_CONTEXT session = MKOGetSessionContext(FileObject);
    if (session == NULL || session->devExt == NULL)
        return;
    PDEVICE_EXTENSION devExt = session->devExt;
    WdfWaitLockAcquire(devExt->waitLock, NULL);
    if (session->backdoor) {
        DbgPrint("MKO%u: Closing file at backdoor mode\n", devExt->devNo);
    } else {
        DbgPrint("MKO%u: Closing file at regular mode\n", devExt->devNo);
        InterlockedExchange64(reinterpret_cast<LONG64 volatile*>(&devExt->ProcessId), 0);
    }
    devExt->openCount--;
    if (devExt->openCount == 0 && devExt->event != NULL)
        MKOReleaseEvent(devExt);
    WdfWaitLockRelease(devExt->waitLock);

    if (session->process) {
        ObDereferenceObject(session->process);
        session->process = NULL;
    }
    DbgPrint("MKO%u: File in %s mode closed for dev No. %u\n", devExt->devNo,
             session->backdoor ? "backdoor" : "regular", devExt->devNo);
}
