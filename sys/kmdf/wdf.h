/*
 * Declares the framework surface a driver is built against, roughly in the order it is used.
 * Handles point to structs left incomplete here, so driver code can pass them around but not look
 * inside. Settings travel in structs that an INIT routine fills and the driver then adjusts before
 * a create call. Control comes back through the registered callbacks: device add receives a
 * PWDFDEVICE_INIT to configure, prepare hardware receives the resource lists, and queue callbacks
 * receive requests that have to be completed. The driver's own state hangs on the objects as typed
 * contexts.
 */
#pragma once
// User-mode stand-in for the kernel-mode driver framework: the objects, contexts,
// collections, locks, queues, requests, file objects, interrupts and resource lists the
// KORDAN driver uses, under the framework's names. Objects form a parent/child tree and
// are deleted with their parent; cleanup callbacks run children first.

#include "sys/kmdf/ntddk.h"

// As a void pointer it accepts a handle of the wrong kind without a compiler error, so a mix-up
// shows only at run time.
typedef PVOID WDFOBJECT;  // every framework handle converts to it
typedef struct WdfDriver_* WDFDRIVER;
typedef struct WdfDevice_* WDFDEVICE;
typedef struct WdfCollection_* WDFCOLLECTION;
typedef struct WdfSpinLock_* WDFSPINLOCK;
typedef struct WdfWaitLock_* WDFWAITLOCK;
typedef struct WdfQueue_* WDFQUEUE;
// Requests, like memory handles, point to structs that do not derive from kmdf::Object. They have
// no magic, parent or contexts, so they must not reach code that checks handles through
// Machine::checked.
typedef struct WdfRequest_* WDFREQUEST;
typedef struct WdfFileObject_* WDFFILEOBJECT;
typedef struct WdfInterrupt_* WDFINTERRUPT;
typedef struct WdfMemory_* WDFMEMORY;
typedef struct WdfCmResList_* WDFCMRESLIST;
typedef struct WDFDEVICE_INIT* PWDFDEVICE_INIT;

#define WDF_NO_HANDLE nullptr
#define WDF_NO_OBJECT_ATTRIBUTES nullptr

// Compare with the named values: a plain truth test would take WdfUseDefault for true.
typedef enum _WDF_TRI_STATE { WdfFalse = 0, WdfTrue = 1, WdfUseDefault = 2 } WDF_TRI_STATE;
typedef enum _WDF_EXECUTION_LEVEL {
    // Zero is invalid on purpose, so a zeroed structure that skipped its INIT routine can be told
    // from a deliberate choice.
    WdfExecutionLevelInvalid = 0,
    WdfExecutionLevelInheritFromParent,
    WdfExecutionLevelPassive,
    WdfExecutionLevelDispatch
} WDF_EXECUTION_LEVEL;
typedef enum _WDF_SYNCHRONIZATION_SCOPE {
    WdfSynchronizationScopeInvalid = 0,
    WdfSynchronizationScopeInheritFromParent,
    // Callbacks in this scope are serialized by one lock for the whole device, so they can share
    // device state without a lock of their own.
    WdfSynchronizationScopeDevice,
    WdfSynchronizationScopeQueue,
    WdfSynchronizationScopeNone
} WDF_SYNCHRONIZATION_SCOPE;

// ---- object attributes and typed contexts ----
typedef struct _WDF_OBJECT_CONTEXT_TYPE_INFO {
    const char* ContextName;
    size_t ContextSize;
} WDF_OBJECT_CONTEXT_TYPE_INFO;
// The declaring macro defines the object as inline, so a context type declared in a header has one
// type information object, at one address, across all sources that include it.
typedef const WDF_OBJECT_CONTEXT_TYPE_INFO* PCWDF_OBJECT_CONTEXT_TYPE_INFO;

// The object's contexts can still be read here. Release what a context refers to, but not the
// context memory, which the object owns.
typedef VOID EVT_WDF_OBJECT_CONTEXT_CLEANUP(WDFOBJECT object);
typedef EVT_WDF_OBJECT_CONTEXT_CLEANUP* PFN_WDF_OBJECT_CONTEXT_CLEANUP;

typedef struct _WDF_OBJECT_ATTRIBUTES {
    ULONG Size;
    PFN_WDF_OBJECT_CONTEXT_CLEANUP EvtCleanupCallback;
    PFN_WDF_OBJECT_CONTEXT_CLEANUP EvtDestroyCallback;
    WDF_EXECUTION_LEVEL ExecutionLevel;
    WDF_SYNCHRONIZATION_SCOPE SynchronizationScope;
    // Null leaves the choice of parent to the create routine. The parent decides the lifetime, so
    // an object must not be needed after its parent is gone.
    WDFOBJECT ParentObject;
    size_t ContextSizeOverride;
    // Null means that the object gets no context.
    PCWDF_OBJECT_CONTEXT_TYPE_INFO ContextTypeInfo;
} WDF_OBJECT_ATTRIBUTES, *PWDF_OBJECT_ATTRIBUTES;

// Call this before setting any member, since it overwrites the whole structure.
VOID WDF_OBJECT_ATTRIBUTES_INIT(PWDF_OBJECT_ATTRIBUTES attributes);

// Declares the type information of a context type and a typed accessor for it.
#define WDF_DECLARE_CONTEXT_TYPE_WITH_NAME(type, accessor)                                   \
    inline const WDF_OBJECT_CONTEXT_TYPE_INFO WDF_##type##_TYPE_INFO = {#type, sizeof(type)}; \
    inline type* accessor(WDFOBJECT handle)                                                   \
    {                                                                                         \
        return static_cast<type*>(WdfObjectGetTypedContextWorker(handle, &WDF_##type##_TYPE_INFO)); \
    }
// The name is pasted together, so Foo yields &WDF_Foo_TYPE_INFO. The argument must be the very
// identifier used in the declaration, not an alias of it.
#define WDF_GET_CONTEXT_TYPE_INFO(type) (&WDF_##type##_TYPE_INFO)
#define WDF_OBJECT_ATTRIBUTES_SET_CONTEXT_TYPE(attributes, type) \
    ((attributes)->ContextTypeInfo = WDF_GET_CONTEXT_TYPE_INFO(type))
// The comma operator fixes the order: initializing second would wipe the context type again. The
// attributes argument is evaluated twice, so it should have no side effects.
#define WDF_OBJECT_ATTRIBUTES_INIT_CONTEXT_TYPE(attributes, type) \
    (WDF_OBJECT_ATTRIBUTES_INIT(attributes), WDF_OBJECT_ATTRIBUTES_SET_CONTEXT_TYPE(attributes, type))

// The generated accessors cast the result without looking at it. Code that cannot be sure the
// context was attached has to test for null.
PVOID WdfObjectGetTypedContextWorker(WDFOBJECT handle, PCWDF_OBJECT_CONTEXT_TYPE_INFO typeInfo);
// Adds a context to an object that already exists, which lets one object carry contexts of several
// types.
NTSTATUS WdfObjectAllocateContext(WDFOBJECT handle, PWDF_OBJECT_ATTRIBUTES attributes, PVOID* context);
// Children and contexts go with the object, so handles and context pointers kept elsewhere become
// invalid too.
VOID WdfObjectDelete(WDFOBJECT object);

// ---- driver ----
typedef NTSTATUS EVT_WDF_DRIVER_DEVICE_ADD(WDFDRIVER driver, PWDFDEVICE_INIT deviceInit);
typedef EVT_WDF_DRIVER_DEVICE_ADD* PFN_WDF_DRIVER_DEVICE_ADD;
typedef VOID EVT_WDF_DRIVER_UNLOAD(WDFDRIVER driver);
// The type of the driver's entry point, which has to create the driver object before any other
// framework object.
typedef NTSTATUS DRIVER_INITIALIZE(PDRIVER_OBJECT driverObject, PUNICODE_STRING registryPath);
typedef DRIVER_INITIALIZE* PDRIVER_INITIALIZE;

typedef struct _WDF_DRIVER_CONFIG {
    ULONG Size;
    PFN_WDF_DRIVER_DEVICE_ADD EvtDriverDeviceAdd;
    EVT_WDF_DRIVER_UNLOAD* EvtDriverUnload;
    ULONG DriverInitFlags;
    ULONG DriverPoolTag;
} WDF_DRIVER_CONFIG, *PWDF_DRIVER_CONFIG;

// Takes the device-add callback only; an unload callback is stored in the structure afterwards,
// before WdfDriverCreate.
VOID WDF_DRIVER_CONFIG_INIT(PWDF_DRIVER_CONFIG config, PFN_WDF_DRIVER_DEVICE_ADD evtDriverDeviceAdd);
NTSTATUS WdfDriverCreate(PDRIVER_OBJECT driverObject, PUNICODE_STRING registryPath,
                         PWDF_OBJECT_ATTRIBUTES driverAttributes, PWDF_DRIVER_CONFIG driverConfig,
                         WDFDRIVER* driver);
PDRIVER_OBJECT WdfDriverWdmGetDriverObject(WDFDRIVER driver);
PUNICODE_STRING WdfDriverGetRegistryPath(WDFDRIVER driver);
WDFDRIVER WdfGetDriver();

// ---- collections (not synchronized: the caller serializes access) ----
NTSTATUS WdfCollectionCreate(PWDF_OBJECT_ATTRIBUTES attributes, WDFCOLLECTION* collection);
NTSTATUS WdfCollectionAdd(WDFCOLLECTION collection, WDFOBJECT object);
VOID WdfCollectionRemove(WDFCOLLECTION collection, WDFOBJECT item);
// Later items move down: removing index 1 of A, B, C leaves C at index 1. A loop that removes has
// to run backwards or keep its index.
VOID WdfCollectionRemoveItem(WDFCOLLECTION collection, ULONG index);
ULONG WdfCollectionGetCount(WDFCOLLECTION collection);
// An index at or past the count gives null, so a loop can also end on that.
WDFOBJECT WdfCollectionGetItem(WDFCOLLECTION collection, ULONG index);

// ---- locks ----
NTSTATUS WdfSpinLockCreate(PWDF_OBJECT_ATTRIBUTES attributes, WDFSPINLOCK* spinLock);
// Raises the thread to dispatch level until the release restores the earlier level, so code in
// between must not block or touch pageable memory.
VOID WdfSpinLockAcquire(WDFSPINLOCK spinLock);
VOID WdfSpinLockRelease(WDFSPINLOCK spinLock);
NTSTATUS WdfWaitLockCreate(PWDF_OBJECT_ATTRIBUTES attributes, WDFWAITLOCK* lock);
// A null timeout waits without limit and zero only tries. Negative values are relative, in units
// of 100 ns, so -10000 is one millisecond. STATUS_TIMEOUT passes NT_SUCCESS, so a caller with a
// timeout has to compare for it.
NTSTATUS WdfWaitLockAcquire(WDFWAITLOCK lock, PLONGLONG timeout);
VOID WdfWaitLockRelease(WDFWAITLOCK lock);

// ---- device initialization ----
typedef enum _WDF_DEVICE_IO_TYPE {
    WdfDeviceIoUndefined = 0,
    // The driver gets the caller's raw addresses, which mean something only in the caller's
    // process.
    WdfDeviceIoNeither,
    WdfDeviceIoBuffered,
    WdfDeviceIoDirect
} WDF_DEVICE_IO_TYPE;
typedef enum _WDF_FILEOBJECT_CLASS {
    WdfFileObjectInvalid = 0,
    WdfFileObjectNotRequired = 1,
    WdfFileObjectWdfCanUseFsContext = 2,
    WdfFileObjectWdfCanUseFsContext2 = 3,
    WdfFileObjectWdfCannotUseFsContexts = 4
} WDF_FILEOBJECT_CLASS;

// Runs in the calling thread's process before the request is queued, the place to use addresses of
// that process. It has to end by enqueuing the request or completing it.
typedef VOID EVT_WDF_IO_IN_CALLER_CONTEXT(WDFDEVICE device, WDFREQUEST request);
// Both lists describe the same resources in the same order: raw as the bus sees them, translated
// as the processor does. Mapping needs the translated address.
typedef NTSTATUS EVT_WDF_DEVICE_PREPARE_HARDWARE(WDFDEVICE device, WDFCMRESLIST resourcesRaw,
                                                  WDFCMRESLIST resourcesTranslated);
// Has to cope with a preparation that stopped halfway, and so releases only what was really
// acquired.
typedef NTSTATUS EVT_WDF_DEVICE_RELEASE_HARDWARE(WDFDEVICE device, WDFCMRESLIST resourcesTranslated);
// The callback has to complete the create request; until then the opener waits.
typedef VOID EVT_WDF_DEVICE_FILE_CREATE(WDFDEVICE device, WDFREQUEST request, WDFFILEOBJECT fileObject);
typedef VOID EVT_WDF_FILE_CLOSE(WDFFILEOBJECT fileObject);
// Cleanup runs when the last handle is closed, close when the last reference is gone, so cleanup
// comes first and requests may still be outstanding then.
typedef VOID EVT_WDF_FILE_CLEANUP(WDFFILEOBJECT fileObject);

typedef struct _WDF_PNPPOWER_EVENT_CALLBACKS {
    ULONG Size;
    EVT_WDF_DEVICE_PREPARE_HARDWARE* EvtDevicePrepareHardware;
    EVT_WDF_DEVICE_RELEASE_HARDWARE* EvtDeviceReleaseHardware;
} WDF_PNPPOWER_EVENT_CALLBACKS, *PWDF_PNPPOWER_EVENT_CALLBACKS;
VOID WDF_PNPPOWER_EVENT_CALLBACKS_INIT(PWDF_PNPPOWER_EVENT_CALLBACKS callbacks);

typedef struct _WDF_FILEOBJECT_CONFIG {
    ULONG Size;
    EVT_WDF_DEVICE_FILE_CREATE* EvtDeviceFileCreate;
    EVT_WDF_FILE_CLOSE* EvtFileClose;
    EVT_WDF_FILE_CLEANUP* EvtFileCleanup;
    WDF_TRI_STATE AutoForwardCleanupClose;
    WDF_FILEOBJECT_CLASS FileObjectClass;
} WDF_FILEOBJECT_CONFIG, *PWDF_FILEOBJECT_CONFIG;
// Close stands before cleanup here, against the order in which they run. Both have the same
// signature, so swapped arguments compile.
VOID WDF_FILEOBJECT_CONFIG_INIT(PWDF_FILEOBJECT_CONFIG config, EVT_WDF_DEVICE_FILE_CREATE* create,
                                EVT_WDF_FILE_CLOSE* close, EVT_WDF_FILE_CLEANUP* cleanup);

// This and the other init setters work only before WdfDeviceCreate, which uses the settings up.
VOID WdfDeviceInitSetIoType(PWDFDEVICE_INIT deviceInit, WDF_DEVICE_IO_TYPE ioType);
VOID WdfDeviceInitSetIoInCallerContextCallback(PWDFDEVICE_INIT deviceInit, EVT_WDF_IO_IN_CALLER_CONTEXT* callback);
VOID WdfDeviceInitSetPnpPowerEventCallbacks(PWDFDEVICE_INIT deviceInit, PWDF_PNPPOWER_EVENT_CALLBACKS callbacks);
VOID WdfDeviceInitSetFileObjectConfig(PWDFDEVICE_INIT deviceInit, PWDF_FILEOBJECT_CONFIG config,
                                      PWDF_OBJECT_ATTRIBUTES fileObjectAttributes);

// ---- devices ----
NTSTATUS WdfDeviceCreate(PWDFDEVICE_INIT* deviceInit, PWDF_OBJECT_ATTRIBUTES deviceAttributes, WDFDEVICE* device);
NTSTATUS WdfDeviceCreateDeviceInterface(WDFDEVICE device, const GUID* interfaceClassGuid,
                                        PCUNICODE_STRING referenceString);
NTSTATUS WdfDeviceCreateSymbolicLink(WDFDEVICE device, PCUNICODE_STRING symbolicLinkName);
// The bus driver's device object, the one IoGetDeviceProperty accepts; the framework device's own
// object from the next function is refused there.
PDEVICE_OBJECT WdfDeviceWdmGetPhysicalDevice(WDFDEVICE device);
PDEVICE_OBJECT WdfDeviceWdmGetDeviceObject(WDFDEVICE device);
WDFDRIVER WdfDeviceGetDriver(WDFDEVICE device);

// ---- queues and requests ----
typedef enum _WDF_IO_QUEUE_DISPATCH_TYPE {
    WdfIoQueueDispatchInvalid = 0,
    // The next request is delivered only after the current one is completed, not merely when the
    // callback returns.
    WdfIoQueueDispatchSequential,
    // Requests are delivered as they arrive, so callbacks can overlap and need locks for shared
    // state.
    WdfIoQueueDispatchParallel,
    WdfIoQueueDispatchManual
} WDF_IO_QUEUE_DISPATCH_TYPE;
// The values are the platform's major function codes, which explains the gaps.
typedef enum _WDF_REQUEST_TYPE {
    WdfRequestTypeCreate = 0x0,
    WdfRequestTypeClose = 0x2,
    WdfRequestTypeRead = 0x3,
    WdfRequestTypeWrite = 0x4,
    WdfRequestTypeDeviceControl = 0xE,
} WDF_REQUEST_TYPE;

// The output length comes before the input length. Both are size_t, so exchanging them compiles.
typedef VOID EVT_WDF_IO_QUEUE_IO_DEVICE_CONTROL(WDFQUEUE queue, WDFREQUEST request, size_t outputBufferLength,
                                                size_t inputBufferLength, ULONG ioControlCode);
typedef struct _WDF_IO_QUEUE_CONFIG {
    ULONG Size;
    WDF_IO_QUEUE_DISPATCH_TYPE DispatchType;
    WDF_TRI_STATE PowerManaged;
    BOOLEAN AllowZeroLengthRequests;
    // The default queue takes the request types that were not directed to another queue.
    BOOLEAN DefaultQueue;
    EVT_WDF_IO_QUEUE_IO_DEVICE_CONTROL* EvtIoDeviceControl;
} WDF_IO_QUEUE_CONFIG, *PWDF_IO_QUEUE_CONFIG;
VOID WDF_IO_QUEUE_CONFIG_INIT(PWDF_IO_QUEUE_CONFIG config, WDF_IO_QUEUE_DISPATCH_TYPE dispatchType);

NTSTATUS WdfIoQueueCreate(WDFDEVICE device, PWDF_IO_QUEUE_CONFIG config, PWDF_OBJECT_ATTRIBUTES queueAttributes,
                          WDFQUEUE* queue);
// Directs one request type to a queue, which a queue that is not the default needs in order to
// receive requests by itself.
NTSTATUS WdfDeviceConfigureRequestDispatching(WDFDEVICE device, WDFQUEUE queue, WDF_REQUEST_TYPE requestType);
WDFDEVICE WdfIoQueueGetDevice(WDFQUEUE queue);
// If this fails, the request still belongs to the caller, who has to complete it with the status.
NTSTATUS WdfDeviceEnqueueRequest(WDFDEVICE device, WDFREQUEST request);

typedef struct _WDF_REQUEST_PARAMETERS {
    USHORT Size;
    UCHAR MinorFunction;
    WDF_REQUEST_TYPE Type;
    // Type tells which member is valid; the others overlay the same bytes.
    union {
        struct {
            PVOID SecurityContext;
            ULONG Options;
            USHORT FileAttributes;
            USHORT ShareAccess;
            ULONG EaLength;
        } Create;
        struct {
            size_t Length;
            ULONG Key;
            LONGLONG DeviceOffset;
        } Read, Write;
        struct {
            size_t OutputBufferLength;
            size_t InputBufferLength;
            ULONG IoControlCode;
            PVOID Type3InputBuffer;
        } DeviceIoControl;
    } Parameters;
} WDF_REQUEST_PARAMETERS, *PWDF_REQUEST_PARAMETERS;
// Sets the size that WdfRequestGetParameters relies on, so it comes first.
VOID WDF_REQUEST_PARAMETERS_INIT(PWDF_REQUEST_PARAMETERS parameters);

VOID WdfRequestGetParameters(WDFREQUEST request, PWDF_REQUEST_PARAMETERS parameters);
VOID WdfRequestComplete(WDFREQUEST request, NTSTATUS status);
// For a device control the information is the number of output bytes to hand back, so it must not
// exceed the output buffer. The request and its buffers are off limits after completion.
VOID WdfRequestCompleteWithInformation(WDFREQUEST request, NTSTATUS status, ULONG_PTR information);
WDFFILEOBJECT WdfRequestGetFileObject(WDFREQUEST request);
WDFQUEUE WdfRequestGetIoQueue(WDFREQUEST request);
// Fails when the buffer is shorter than the minimum, so passing the size of a structure makes its
// fields readable. With buffered I/O the platform uses one buffer for both directions: take the
// input out before writing output.
NTSTATUS WdfRequestRetrieveInputBuffer(WDFREQUEST request, size_t minimumRequiredLength, PVOID* buffer,
                                       size_t* length);
NTSTATUS WdfRequestRetrieveOutputBuffer(WDFREQUEST request, size_t minimumRequiredSize, PVOID* buffer,
                                        size_t* length);
// The memory object is part of the request and ends with it, so the handle must not be kept past
// completion.
NTSTATUS WdfRequestRetrieveInputMemory(WDFREQUEST request, WDFMEMORY* memory);
NTSTATUS WdfRequestRetrieveOutputMemory(WDFREQUEST request, WDFMEMORY* memory);
// Copy from a memory object into a driver buffer, and from a driver buffer into a memory object.
NTSTATUS WdfMemoryCopyToBuffer(WDFMEMORY sourceMemory, size_t sourceOffset, PVOID buffer, size_t numBytesToCopyTo);
NTSTATUS WdfMemoryCopyFromBuffer(WDFMEMORY destinationMemory, size_t destinationOffset, PVOID buffer,
                                 size_t numBytesToCopyFrom);

// ---- file objects ----
WDFDEVICE WdfFileObjectGetDevice(WDFFILEOBJECT fileObject);

// ---- interrupts ----
typedef BOOLEAN EVT_WDF_INTERRUPT_ISR(WDFINTERRUPT interrupt, ULONG messageId);
// Runs at dispatch level after the service routine has queued it. One run may stand for several
// interrupts, so it has to handle all the work found, not one item.
typedef VOID EVT_WDF_INTERRUPT_DPC(WDFINTERRUPT interrupt, WDFOBJECT associatedObject);
typedef struct _WDF_INTERRUPT_CONFIG {
    ULONG Size;
    WDFSPINLOCK SpinLock;
    WDF_TRI_STATE ShareVector;
    BOOLEAN FloatingSave;
    // Runs the deferred routine under the parent object's synchronization lock, so it cannot
    // overlap with callbacks in that scope.
    BOOLEAN AutomaticSerialization;
    // Returns whether its own device raised the interrupt. On a shared vector a wrong TRUE can
    // hide another device's interrupt.
    EVT_WDF_INTERRUPT_ISR* EvtInterruptIsr;
    EVT_WDF_INTERRUPT_DPC* EvtInterruptDpc;
    PVOID EvtInterruptEnable;
    PVOID EvtInterruptDisable;
} WDF_INTERRUPT_CONFIG, *PWDF_INTERRUPT_CONFIG;
VOID WDF_INTERRUPT_CONFIG_INIT(PWDF_INTERRUPT_CONFIG config, EVT_WDF_INTERRUPT_ISR* isr, EVT_WDF_INTERRUPT_DPC* dpc);
NTSTATUS WdfInterruptCreate(WDFDEVICE device, PWDF_INTERRUPT_CONFIG configuration,
                            PWDF_OBJECT_ATTRIBUTES attributes, WDFINTERRUPT* interrupt);
WDFDEVICE WdfInterruptGetDevice(WDFINTERRUPT interrupt);
// Queues the deferred routine; calls made before it runs queue it only once (FALSE then).
BOOLEAN WdfInterruptQueueDpcForIsr(WDFINTERRUPT interrupt);

// ---- resource lists ----
ULONG WdfCmResourceListGetCount(WDFCMRESLIST list);
// An index past the end gives null. Descriptors of different types are mixed in one list, so check
// the type before reading the union.
PCM_PARTIAL_RESOURCE_DESCRIPTOR WdfCmResourceListGetDescriptor(WDFCMRESLIST list, ULONG index);
