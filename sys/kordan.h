#pragma once
// The KORDAN driver's own state and routines, shared by its source files.

#include "sys/kmdf/ntstrsafe.h"
#include "sys/kmdf/wdf.h"
#include "sys/kordan_interface.h"

#define KORDAN_INTERRUPT_REGISTER 0x4C  // 32 bits in window 0
#define KORDAN_LTYPE_REGISTER 6         // 16 bits in window 4
#define KORDAN_INTERRUPT_MINE 0x24      // bits 2 and 5: the interrupt is the adapter's
#define KORDAN_INTERRUPT_CLEAR 0x40     // bit 6, cleared when an interrupt is claimed
#define KORDAN_RELOCATED_DEVICE_ID 0x430
#define KORDAN_DEVICE_NAME_CHARS 24     // "\DosDevices\kordan65535" and its terminator
#define KORDAN_EVENT_NAME_CHARS 36      // "\BaseNamedObjects\KORDAN65535_INTR" and its terminator

static_assert(sizeof(u"\\DosDevices\\kordan65535") / sizeof(WCHAR) <= KORDAN_DEVICE_NAME_CHARS,
              "the link name of every 16-bit device number fits");
static_assert(sizeof(u"\\BaseNamedObjects\\KORDAN65535_INTR") / sizeof(WCHAR) <= KORDAN_EVENT_NAME_CHARS,
              "the event name of every 16-bit device number fits");

typedef struct _DEVICE_EXTENSION {
    WDFDEVICE Device;
    WDFINTERRUPT Interrupt;
    WDFQUEUE Queue;
    USHORT VendID;
    USHORT DeviceID;
    USHORT SubVendID;
    USHORT SubSysID;
    ULONG InstanceId;
    ULONG64 ProcessId;  // changed under waitLock, read interlocked
    ULONG LType;
    USHORT barCount;
    ULONG barPhys[KORDAN_MAX_BARS];
    ULONG64 barVirt[KORDAN_MAX_BARS];
    ULONG barLen[KORDAN_MAX_BARS];
    USHORT IRQ;
    USHORT devNo;
    USHORT pciSlot;
    USHORT pciFunction;  // with pciSlot, the card's own function on its bus
    ULONG busNumber;
    UNICODE_STRING devName;
    WCHAR devNameBuffer[KORDAN_DEVICE_NAME_CHARS];
    HANDLE hEvent;
    UNICODE_STRING evtName;
    WCHAR evtNameBuffer[KORDAN_EVENT_NAME_CHARS];
    PKEVENT event;  // set and cleared under spinLock and waitLock
    WDFSPINLOCK spinLock;
    WDFWAITLOCK waitLock;
    ULONG64 openCount;  // under waitLock; 64 bits, so no number of opens brings it back to 0
    PMDL mdl[KORDAN_MAX_BARS];
    LIST_ENTRY sessions;  // the open files, under waitLock: their mappings go when the hardware does
} DEVICE_EXTENSION, *PDEVICE_EXTENSION;

WDF_DECLARE_CONTEXT_TYPE_WITH_NAME(DEVICE_EXTENSION, MKOGetDeviceExtension)

typedef struct _SESSION_CONTEXT {
    PDEVICE_EXTENSION devExt;
    UCHAR backdoor;
    ULONG refCount;
    ULONG64 addr[KORDAN_MAX_BARS];
    ULONG64 processId;  // the opener: the only process the file maps windows into
    PEPROCESS process;  // referenced, so the mappings can be removed in its address space
    LIST_ENTRY link;    // in the device's sessions from the open until the cleanup
    BOOLEAN cleanedUp;  // under waitLock: set by the cleanup, after which nothing is mapped
} SESSION_CONTEXT, *PSESSION_CONTEXT;

WDF_DECLARE_CONTEXT_TYPE_WITH_NAME(SESSION_CONTEXT, MKOGetSessionContext)

// The device collection and the lock that serializes every use of it.
extern WDFCOLLECTION DevCollection;
extern WDFSPINLOCK DevCollectionLock;

extern "C" DRIVER_INITIALIZE DriverEntry;
EVT_WDF_DRIVER_DEVICE_ADD MKOEvtDeviceAdd;
EVT_WDF_OBJECT_CONTEXT_CLEANUP MKOEvtDriverContextCleanup;
EVT_WDF_OBJECT_CONTEXT_CLEANUP MKOEvtDeviceContextCleanup;
USHORT MKOGetFreeDevNo();
ULONG64 MKOReadProcessId(PDEVICE_EXTENSION devExt);

EVT_WDF_DEVICE_PREPARE_HARDWARE MKOPrepareHardware;
EVT_WDF_DEVICE_RELEASE_HARDWARE MKOEvtDeviceReleaseHardware;
NTSTATUS MKOReadWriteConfig(PDEVICE_OBJECT DeviceObject, ULONG ReadOrWrite, PVOID Buffer, ULONG Offset, ULONG Length);
// What a move of the first window changed, so that a start failing after it can undo it.
typedef struct _BAR0_MOVE {
    BOOLEAN moved;   // BAR0 was written with the new base, whose range the device claims
    ULONG foundBar0; // BAR0 as the card had it
} BAR0_MOVE, *PBAR0_MOVE;

NTSTATUS MKORelocateBar0(PDEVICE_EXTENSION devExt, PPHYSICAL_ADDRESS Start, PBAR0_MOVE Move);

EVT_WDF_DEVICE_FILE_CREATE MKOEvtDeviceFileCreate;
VOID MKOUnmapFileWindows(PSESSION_CONTEXT session);
EVT_WDF_FILE_CLEANUP MKOEvtFileCleanup;
EVT_WDF_FILE_CLOSE MKOEvtFileClose;
EVT_WDF_IO_IN_CALLER_CONTEXT MKOEvtIoInCallerContext;
EVT_WDF_IO_QUEUE_IO_DEVICE_CONTROL MKOEvtIoDeviceControl;

NTSTATUS MKOInterruptCreate(PDEVICE_EXTENSION devExt);
EVT_WDF_INTERRUPT_ISR MKOEvtInterruptIsr;
EVT_WDF_INTERRUPT_DPC MKOEvtInterruptDpc;
NTSTATUS MKOCreateEvent(PDEVICE_EXTENSION devExt);
VOID MKOReleaseEvent(PDEVICE_EXTENSION devExt);
BOOLEAN MKOPulseEvent(PDEVICE_EXTENSION devExt);

// Logs "MKO<n>: <status name>" for a status among `named`, else "MKO<n>: <unknownText>".
VOID MKOLogStatusName(PDEVICE_EXTENSION devExt, NTSTATUS status, const NTSTATUS* named, ULONG namedCount,
                      PCSTR unknownText);
