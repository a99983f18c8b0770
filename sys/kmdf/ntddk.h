#pragma once
// User-mode stand-in for the kernel services the KORDAN driver uses: basic types, statuses,
// counted strings, events, the object manager, processes, pool, memory mapping with MDLs,
// PCI configuration access, resource lists and the debug output. Each routine keeps the
// name, arguments and documented behaviour the driver relies on; the "hardware" behind
// them is the simulated machine of sys/kmdf/bench.h.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <condition_variable>
#include <mutex>

// ---- basic types (ULONG is 32-bit, WCHAR 16-bit, as on Windows) ----
typedef void VOID;
typedef void* PVOID;
typedef unsigned char UCHAR;
typedef UCHAR* PUCHAR;
typedef UCHAR BOOLEAN;
typedef char CHAR;
typedef CHAR* PCHAR;
typedef const CHAR* PCSTR;
typedef uint16_t USHORT;
typedef USHORT* PUSHORT;
typedef int16_t SHORT;
typedef uint32_t ULONG;
typedef ULONG* PULONG;
typedef int32_t LONG;
typedef LONG* PLONG;
typedef int64_t LONG64;
typedef int64_t LONGLONG;
typedef LONGLONG* PLONGLONG;
typedef uint64_t ULONG64;
typedef uint64_t ULONGLONG;
typedef ULONG64* PULONG64;
typedef uintptr_t ULONG_PTR;
typedef intptr_t LONG_PTR;
typedef size_t SIZE_T;
typedef char16_t WCHAR;
typedef WCHAR* PWCHAR;
typedef WCHAR* PWSTR;
typedef const WCHAR* PCWSTR;
typedef void* HANDLE;
typedef HANDLE* PHANDLE;
typedef LONG NTSTATUS;
typedef ULONG_PTR KAFFINITY;
typedef UCHAR KIRQL;
typedef struct _GUID {
    ULONG Data1;
    USHORT Data2;
    USHORT Data3;
    UCHAR Data4[8];
} GUID;
typedef const GUID* LPCGUID;
static_assert(sizeof(ULONG) == 4 && sizeof(USHORT) == 2 && sizeof(ULONG64) == 8 && sizeof(WCHAR) == 2,
              "Windows widths: the driver's records and names depend on them");

#define TRUE 1
#define FALSE 0
#ifndef NULL
#define NULL nullptr
#endif
#define IN
#define OUT
#define _In_
#define _Out_
#define UNREFERENCED_PARAMETER(p) ((void)(p))

typedef union _LARGE_INTEGER {
    struct {
        ULONG LowPart;
        LONG HighPart;
    };
    LONGLONG QuadPart;
} LARGE_INTEGER, *PLARGE_INTEGER;
typedef LARGE_INTEGER PHYSICAL_ADDRESS;
typedef PHYSICAL_ADDRESS* PPHYSICAL_ADDRESS;

// ---- statuses ----
#define NT_SUCCESS(s) (((NTSTATUS)(s)) >= 0)
#define STATUS_SUCCESS ((NTSTATUS)0x00000000L)
#define STATUS_PENDING ((NTSTATUS)0x00000103L)
#define STATUS_BUFFER_OVERFLOW ((NTSTATUS)0x80000005L)
#define STATUS_UNSUCCESSFUL ((NTSTATUS)0xC0000001L)
#define STATUS_INVALID_PARAMETER ((NTSTATUS)0xC000000DL)
#define STATUS_INVALID_DEVICE_REQUEST ((NTSTATUS)0xC0000010L)
#define STATUS_ACCESS_DENIED ((NTSTATUS)0xC0000022L)
#define STATUS_BUFFER_TOO_SMALL ((NTSTATUS)0xC0000023L)
#define STATUS_OBJECT_NAME_NOT_FOUND ((NTSTATUS)0xC0000034L)
#define STATUS_SHARING_VIOLATION ((NTSTATUS)0xC0000043L)
#define STATUS_INSUFFICIENT_RESOURCES ((NTSTATUS)0xC000009AL)
#define STATUS_INSTANCE_NOT_AVAILABLE ((NTSTATUS)0xC00000ABL)
#define STATUS_NOT_SUPPORTED ((NTSTATUS)0xC00000BBL)
#define STATUS_INTERNAL_ERROR ((NTSTATUS)0xC00000E5L)
#define STATUS_FILE_CLOSED ((NTSTATUS)0xC0000128L)
#define STATUS_DEVICE_CONFIGURATION_ERROR ((NTSTATUS)0xC0000182L)
#define STATUS_INCOMPATIBLE_DRIVER_BLOCKED ((NTSTATUS)0xC0000424L)
#define STATUS_WDF_BUSY ((NTSTATUS)0xC0200204L)

// ---- counted wide strings ----
typedef struct _UNICODE_STRING {
    USHORT Length;         // bytes, terminator excluded
    USHORT MaximumLength;  // bytes
    PWSTR Buffer;
} UNICODE_STRING, *PUNICODE_STRING;
typedef const UNICODE_STRING* PCUNICODE_STRING;

VOID RtlInitUnicodeString(PUNICODE_STRING destination, PCWSTR source);
#define NTDDI_WIN8 0x06020000
#define NTDDI_WIN7 0x06010000
BOOLEAN RtlIsNtDdiVersionAvailable(ULONG version);

// Debug output: printf forms plus %wZ (a PUNICODE_STRING) and the I64 length prefix.
ULONG DbgPrint(PCSTR format, ...);

// ---- processor level ----
#define PASSIVE_LEVEL 0
#define DISPATCH_LEVEL 2
KIRQL KeGetCurrentIrql();

// ---- kernel objects, processes, events ----
typedef enum _KPROCESSOR_MODE { KernelMode, UserMode } KPROCESSOR_MODE, MODE;
typedef enum _KWAIT_REASON { Executive } KWAIT_REASON;
typedef enum _EVENT_TYPE { NotificationEvent, SynchronizationEvent } EVENT_TYPE;
typedef LONG KPRIORITY;

// An event object. Waiters are released by a set even when the event is cleared at once
// afterwards (a pulse): they wait for the state or for a new set, whichever comes first.
typedef struct _KEVENT {
    std::mutex lock;
    std::condition_variable changed;
    bool signalled = false;
    uint64_t sets = 0;
    int waiters = 0;
    EVENT_TYPE type = NotificationEvent;
} KEVENT, *PKEVENT, *PRKEVENT;

VOID KeInitializeEvent(PRKEVENT event, EVENT_TYPE type, BOOLEAN state);
LONG KeSetEvent(PRKEVENT event, KPRIORITY increment, BOOLEAN wait);
VOID KeClearEvent(PRKEVENT event);
NTSTATUS KeWaitForSingleObject(PVOID object, KWAIT_REASON reason, KPROCESSOR_MODE mode,
                               BOOLEAN alertable, PLARGE_INTEGER timeout);
PKEVENT IoCreateNotificationEvent(PUNICODE_STRING eventName, PHANDLE eventHandle);
NTSTATUS ZwClose(HANDLE handle);

VOID ObfReferenceObject(PVOID object);
VOID ObfDereferenceObject(PVOID object);
#define ObReferenceObject(o) ObfReferenceObject(o)
#define ObDereferenceObject(o) ObfDereferenceObject(o)

typedef struct _KPROCESS* PEPROCESS;
typedef struct _KPROCESS* PRKPROCESS;
typedef struct _KAPC_STATE {
    PRKPROCESS previous;
} KAPC_STATE, *PKAPC_STATE, *PRKAPC_STATE;
HANDLE PsGetCurrentProcessId();
PEPROCESS PsGetCurrentProcess();
VOID KeStackAttachProcess(PRKPROCESS process, PRKAPC_STATE apcState);
VOID KeUnstackDetachProcess(PRKAPC_STATE apcState);

LONG64 InterlockedExchange64(LONG64 volatile* target, LONG64 value);
LONG64 InterlockedCompareExchange64(LONG64 volatile* target, LONG64 exchange, LONG64 comparand);

// ---- doubly-linked lists, as the kernel's run-time library has them ----
typedef struct _LIST_ENTRY {
    struct _LIST_ENTRY* Flink;
    struct _LIST_ENTRY* Blink;
} LIST_ENTRY, *PLIST_ENTRY;
#define CONTAINING_RECORD(address, type, field) \
    (reinterpret_cast<type*>(reinterpret_cast<char*>(address) - offsetof(type, field)))
inline VOID InitializeListHead(PLIST_ENTRY head) { head->Flink = head->Blink = head; }
inline BOOLEAN IsListEmpty(const LIST_ENTRY* head) { return head->Flink == head; }
inline VOID InsertTailList(PLIST_ENTRY head, PLIST_ENTRY entry)
{
    entry->Flink = head;
    entry->Blink = head->Blink;
    head->Blink->Flink = entry;
    head->Blink = entry;
}
// True when the list is empty afterwards.
inline BOOLEAN RemoveEntryList(PLIST_ENTRY entry)
{
    PLIST_ENTRY next = entry->Flink;
    PLIST_ENTRY previous = entry->Blink;
    previous->Flink = next;
    next->Blink = previous;
    return next == previous;
}

// ---- pool ----
typedef enum _POOL_TYPE { NonPagedPool, PagedPool } POOL_TYPE;
VOID ExFreePoolWithTag(PVOID block, ULONG tag);

// ---- memory mapping and MDLs ----
typedef enum _MEMORY_CACHING_TYPE { MmNonCached = 0, MmCached = 1 } MEMORY_CACHING_TYPE;
typedef enum _MM_PAGE_PRIORITY { LowPagePriority = 0, NormalPagePriority = 16, HighPagePriority = 32 } MM_PAGE_PRIORITY;
#define MdlMappingNoExecute 0x40000000
typedef struct _MDL {
    PVOID StartVa;
    ULONG ByteCount;
    bool built;
} MDL, *PMDL;
typedef struct _IRP* PIRP;

PVOID MmMapIoSpace(PHYSICAL_ADDRESS physicalAddress, SIZE_T numberOfBytes, MEMORY_CACHING_TYPE cacheType);
VOID MmUnmapIoSpace(PVOID baseAddress, SIZE_T numberOfBytes);
PMDL IoAllocateMdl(PVOID virtualAddress, ULONG length, BOOLEAN secondaryBuffer, BOOLEAN chargeQuota, PIRP irp);
VOID MmBuildMdlForNonPagedPool(PMDL mdl);
VOID IoFreeMdl(PMDL mdl);
// Maps an MDL into the current process. A failure may come as a null result or be raised;
// the stand-in raises it as kmdf::StructuredException, which drivers catch around the call.
PVOID MmMapLockedPagesSpecifyCache(PMDL mdl, KPROCESSOR_MODE accessMode, MEMORY_CACHING_TYPE cacheType,
                                   PVOID requestedAddress, ULONG bugCheckOnFailure, ULONG priority);
VOID MmUnmapLockedPages(PVOID baseAddress, PMDL mdl);

namespace kmdf {
struct StructuredException {
    NTSTATUS status;
};
}  // namespace kmdf

ULONG READ_REGISTER_ULONG(volatile ULONG* reg);
VOID WRITE_REGISTER_ULONG(volatile ULONG* reg, ULONG value);
USHORT READ_REGISTER_USHORT(volatile USHORT* reg);

// ---- device objects, IRPs, properties ----
typedef struct _DEVICE_OBJECT DEVICE_OBJECT, *PDEVICE_OBJECT;
typedef struct _DRIVER_OBJECT {
    PVOID DriverExtension;
} DRIVER_OBJECT, *PDRIVER_OBJECT;

typedef struct _IO_STATUS_BLOCK {
    NTSTATUS Status;
    ULONG_PTR Information;
} IO_STATUS_BLOCK, *PIO_STATUS_BLOCK;

#define IRP_MJ_PNP 0x1B
#define IRP_MN_READ_CONFIG 0x0F
#define IRP_MN_WRITE_CONFIG 0x10
#define PCI_WHICHSPACE_CONFIG 0x0

typedef struct _IO_STACK_LOCATION {
    UCHAR MajorFunction;
    UCHAR MinorFunction;
    union {
        struct {
            ULONG WhichSpace;
            PVOID Buffer;
            ULONG Offset;
            ULONG Length;
        } ReadWriteConfig;
    } Parameters;
} IO_STACK_LOCATION, *PIO_STACK_LOCATION;

typedef struct _IRP {
    IO_STATUS_BLOCK IoStatus;
    PIO_STATUS_BLOCK UserIosb;
    PKEVENT UserEvent;
    IO_STACK_LOCATION Stack;
} IRP;

PDEVICE_OBJECT IoGetAttachedDeviceReference(PDEVICE_OBJECT deviceObject);
PIRP IoBuildSynchronousFsdRequest(ULONG majorFunction, PDEVICE_OBJECT deviceObject, PVOID buffer,
                                  ULONG length, PLARGE_INTEGER startingOffset, PKEVENT event,
                                  PIO_STATUS_BLOCK ioStatusBlock);
PIO_STACK_LOCATION IoGetNextIrpStackLocation(PIRP irp);
NTSTATUS IofCallDriver(PDEVICE_OBJECT deviceObject, PIRP irp);
#define IoCallDriver(d, i) IofCallDriver(d, i)

typedef enum _DEVICE_REGISTRY_PROPERTY {
    DevicePropertyBusNumber = 14,
    DevicePropertyAddress = 16,
} DEVICE_REGISTRY_PROPERTY;
NTSTATUS IoGetDeviceProperty(PDEVICE_OBJECT deviceObject, DEVICE_REGISTRY_PROPERTY property,
                             ULONG bufferLength, PVOID propertyBuffer, PULONG resultLength);

// ---- resources ----
typedef enum _INTERFACE_TYPE { Internal = 0, Isa = 1, PCIBus = 5 } INTERFACE_TYPE;
typedef enum _BUS_DATA_TYPE { PCIConfiguration = 4 } BUS_DATA_TYPE;

#define CmResourceTypeNull 0
#define CmResourceTypePort 1
#define CmResourceTypeInterrupt 2
#define CmResourceTypeMemory 3
#define CmResourceShareDeviceExclusive 1
#define IO_RESOURCE_PREFERRED 0x01

#pragma pack(push, 4)
typedef struct _CM_PARTIAL_RESOURCE_DESCRIPTOR {
    UCHAR Type;
    UCHAR ShareDisposition;
    USHORT Flags;
    union {
        struct {
            PHYSICAL_ADDRESS Start;
            ULONG Length;
        } Generic, Port, Memory;
        struct {
            ULONG Level;
            ULONG Vector;
            KAFFINITY Affinity;
        } Interrupt;
    } u;
} CM_PARTIAL_RESOURCE_DESCRIPTOR, *PCM_PARTIAL_RESOURCE_DESCRIPTOR;
#pragma pack(pop)

typedef struct _CM_PARTIAL_RESOURCE_LIST {
    USHORT Version;
    USHORT Revision;
    ULONG Count;
    CM_PARTIAL_RESOURCE_DESCRIPTOR PartialDescriptors[1];
} CM_PARTIAL_RESOURCE_LIST;

typedef struct _CM_FULL_RESOURCE_DESCRIPTOR {
    INTERFACE_TYPE InterfaceType;
    ULONG BusNumber;
    CM_PARTIAL_RESOURCE_LIST PartialResourceList;
} CM_FULL_RESOURCE_DESCRIPTOR;

typedef struct _CM_RESOURCE_LIST {
    ULONG Count;
    CM_FULL_RESOURCE_DESCRIPTOR List[1];
} CM_RESOURCE_LIST, *PCM_RESOURCE_LIST;

typedef struct _IO_RESOURCE_DESCRIPTOR {
    UCHAR Option;
    UCHAR Type;
    UCHAR ShareDisposition;
    UCHAR Spare1;
    USHORT Flags;
    USHORT Spare2;
    union {
        struct {
            ULONG Length;
            ULONG Alignment;
            PHYSICAL_ADDRESS MinimumAddress;
            PHYSICAL_ADDRESS MaximumAddress;
        } Memory;
    } u;
} IO_RESOURCE_DESCRIPTOR;

typedef struct _IO_RESOURCE_LIST {
    USHORT Version;
    USHORT Revision;
    ULONG Count;
    IO_RESOURCE_DESCRIPTOR Descriptors[1];
} IO_RESOURCE_LIST;

typedef struct _IO_RESOURCE_REQUIREMENTS_LIST {
    ULONG ListSize;
    INTERFACE_TYPE InterfaceType;
    ULONG BusNumber;
    ULONG SlotNumber;
    ULONG Reserved[3];
    ULONG AlternativeLists;
    IO_RESOURCE_LIST List[1];
} IO_RESOURCE_REQUIREMENTS_LIST, *PIO_RESOURCE_REQUIREMENTS_LIST;

// The platform's published sizes, which the driver builds its request in.
static_assert(sizeof(IO_RESOURCE_DESCRIPTOR) == 32, "resource descriptor layout");
static_assert(sizeof(IO_RESOURCE_REQUIREMENTS_LIST) == 72, "requirements list layout");
static_assert(sizeof(CM_PARTIAL_RESOURCE_DESCRIPTOR) == 20, "partial descriptor layout");

// A PCI function's address on its bus, as the configuration routines and resource requests
// take it: the device number in bits 0-4, the function number in bits 5-7.
typedef struct _PCI_SLOT_NUMBER {
    union {
        struct {
            ULONG DeviceNumber : 5;
            ULONG FunctionNumber : 3;
            ULONG Reserved : 24;
        } bits;
        ULONG AsULONG;
    } u;
} PCI_SLOT_NUMBER, *PPCI_SLOT_NUMBER;

// Claims resources for a device; the allocated list is pool the caller frees with tag 0.
// A new claim replaces the device's earlier one; no requested list gives the claim up.
NTSTATUS IoAssignResources(PUNICODE_STRING registryPath, PUNICODE_STRING driverClassName,
                           PDRIVER_OBJECT driverObject, PDEVICE_OBJECT deviceObject,
                           PIO_RESOURCE_REQUIREMENTS_LIST requestedResources,
                           PCM_RESOURCE_LIST* allocatedResources);
// PCI configuration space by bus and slot; both return the number of bytes moved.
ULONG HalGetBusDataByOffset(BUS_DATA_TYPE busDataType, ULONG busNumber, ULONG slotNumber, PVOID buffer,
                            ULONG offset, ULONG length);
ULONG HalSetBusDataByOffset(BUS_DATA_TYPE busDataType, ULONG busNumber, ULONG slotNumber, PVOID buffer,
                            ULONG offset, ULONG length);
BOOLEAN HalTranslateBusAddress(INTERFACE_TYPE interfaceType, ULONG busNumber, PHYSICAL_ADDRESS busAddress,
                               PULONG addressSpace, PPHYSICAL_ADDRESS translatedAddress);

#define RtlZeroMemory(destination, length) std::memset((destination), 0, (length))
#define RtlCopyMemory(destination, source, length) std::memcpy((destination), (source), (length))
