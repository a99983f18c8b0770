// The adapter's interrupt and the named event that tells clients about it.

#include "sys/kordan.h"

NTSTATUS MKOInterruptCreate(PDEVICE_EXTENSION devExt)
{
    WDF_INTERRUPT_CONFIG config;
    WDF_INTERRUPT_CONFIG_INIT(&config, MKOEvtInterruptIsr, MKOEvtInterruptDpc);
    config.ShareVector = WdfTrue;
    config.AutomaticSerialization = TRUE;
    config.FloatingSave = FALSE;
    NTSTATUS status = WdfInterruptCreate(devExt->Device, &config, WDF_NO_OBJECT_ATTRIBUTES, &devExt->Interrupt);
    if (!NT_SUCCESS(status))
        DbgPrint("MKO%u: error WdfInterruptCreate\n", devExt->devNo);
    return status;
}

// Claims the interrupts of this adapter (the line may be shared) and clears bit 6.
BOOLEAN MKOEvtInterruptIsr(WDFINTERRUPT Interrupt, ULONG MessageID)
{
    UNREFERENCED_PARAMETER(MessageID);
    PDEVICE_EXTENSION devExt = MKOGetDeviceExtension(WdfInterruptGetDevice(Interrupt));
    // The preparation refuses a first window without the whole register; checked here as
    // well, the read never leaves the window.
    if (devExt->barVirt[0] == 0 || devExt->barLen[0] < KORDAN_INTERRUPT_REGISTER + sizeof(ULONG))
        return FALSE;
    volatile ULONG* reg = reinterpret_cast<volatile ULONG*>(uintptr_t(devExt->barVirt[0]) + KORDAN_INTERRUPT_REGISTER);
    if ((READ_REGISTER_ULONG(reg) & KORDAN_INTERRUPT_MINE) == 0)
        return FALSE;
    WRITE_REGISTER_ULONG(reg, READ_REGISTER_ULONG(reg) & ~ULONG(KORDAN_INTERRUPT_CLEAR));
    WdfInterruptQueueDpcForIsr(Interrupt);
    return TRUE;
}

VOID MKOEvtInterruptDpc(WDFINTERRUPT Interrupt, WDFOBJECT AssociatedObject)
{
    UNREFERENCED_PARAMETER(AssociatedObject);
    PDEVICE_EXTENSION devExt = MKOGetDeviceExtension(WdfInterruptGetDevice(Interrupt));
    DbgPrint("MKO%u: INTERRUPT_DPC\n", devExt->devNo);
    if (!MKOPulseEvent(devExt))
        DbgPrint("MKO%u: INTERRUPT_DPC ERROR\n", devExt->devNo);
}

// Releases the threads waiting on the event; a wait that starts later finds it clear.
// False when no file is open, so there is no event.
BOOLEAN MKOPulseEvent(PDEVICE_EXTENSION devExt)
{
    WdfSpinLockAcquire(devExt->spinLock);
    PKEVENT event = devExt->event;
    if (event != NULL) {
        KeSetEvent(event, 0, FALSE);
        KeClearEvent(event);
    }
    WdfSpinLockRelease(devExt->spinLock);
    return event != NULL;
}

// At the first open, under waitLock. The driver keeps a reference of its own to the event
// object, so a pulse never reaches a released one.
NTSTATUS MKOCreateEvent(PDEVICE_EXTENSION devExt)
{
    HANDLE handle = NULL;
    PKEVENT event = IoCreateNotificationEvent(&devExt->evtName, &handle);
    if (event == NULL)
        return STATUS_INSTANCE_NOT_AVAILABLE;
    KeClearEvent(event);  // it may have existed, signalled, before
    ObReferenceObject(event);
    devExt->hEvent = handle;
    WdfSpinLockAcquire(devExt->spinLock);
    devExt->event = event;
    WdfSpinLockRelease(devExt->spinLock);
    return STATUS_SUCCESS;
}

// At the last close, under waitLock: the pointer is taken away under the spin lock first,
// so no pulse can be under way when the handle and the reference go.
VOID MKOReleaseEvent(PDEVICE_EXTENSION devExt)
{
    WdfSpinLockAcquire(devExt->spinLock);
    PKEVENT event = devExt->event;
    devExt->event = NULL;
    WdfSpinLockRelease(devExt->spinLock);
    if (event == NULL)
        return;
    KeClearEvent(event);
    ZwClose(devExt->hEvent);
    devExt->hEvent = NULL;
    ObDereferenceObject(event);
}
