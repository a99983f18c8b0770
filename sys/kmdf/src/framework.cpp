// The framework part of the stand-in: the object tree with typed contexts, the driver,
// collections, locks, device set-up, queues, requests, file objects, interrupts and
// resource lists.

#include "sys/kmdf/src/machine.h"

#include <cstring>

using kmdf::machine;

namespace kmdf {

// Links a new object into the tree that deleteObject later walks. An explicit ParentObject
// replaces the default parent, and with neither the object becomes a root. The creating routines
// hand over a raw pointer from new; from here on the tree owns it, and deleteObject frees it.
void registerObject(Object* object, PWDF_OBJECT_ATTRIBUTES attributes, Object* defaultParent)
{
    auto& m = machine();
    std::lock_guard<std::recursive_mutex> guard(m.lock);
    Object* parent = defaultParent;
    if (attributes && attributes->ParentObject)
        parent = m.checked<Object>(attributes->ParentObject, "ParentObject");
    object->parent = parent;
    if (parent)
        parent->children.push_back(object);
    m.objects.insert(object);
    if (attributes) {
        // The entry carries the cleanup callback along with the context type, so one pass over
        // contexts in deleteObject finds each callback to run.
        Object::Context context{attributes->ContextTypeInfo, nullptr, attributes->EvtCleanupCallback};
        if (attributes->ContextTypeInfo) {
            size_t size = attributes->ContextSizeOverride ? attributes->ContextSizeOverride
                                                          : attributes->ContextTypeInfo->ContextSize;
            // The trailing parentheses zero the memory, so a driver sees a cleared context before
            // it writes its own fields.
            context.memory.reset(new unsigned char[size]());
        }
        // An entry without a type is still kept when it has a cleanup callback, since the callback
        // must run even for an object without context memory.
        if (context.type || context.cleanup)
            object->contexts.push_back(std::move(context));
    }
}

// Deletes an object and its children: cleanup callbacks first (children before their
// parent, outside the machine's lock, since they take the driver's locks), then memory.
void Machine::deleteObject(Object* object)
{
    std::vector<Object*> order;
    // A std::function is used because the lambda calls itself. An object is pushed after its
    // children: a device with a queue and an interrupt gives queue, interrupt, device.
    std::function<void(Object*)> collect = [&](Object* o) {
        for (Object* child : o->children)
            collect(child);
        order.push_back(o);
    };
    {
        // The lock covers the collecting only and is released at the end of this block, before the
        // callbacks run.
        std::lock_guard<std::recursive_mutex> guard(lock);
        collect(object);
    }
    // The callbacks for the whole subtree finish before the first delete, so a child's cleanup can
    // still reach the context of its parent.
    for (Object* o : order)
        for (auto& context : o->contexts)
            if (context.cleanup)
                context.cleanup(o);
    std::lock_guard<std::recursive_mutex> guard(lock);
    // Only the top object has to leave its parent's list; the parents of the others are deleted in
    // the same pass.
    if (object->parent) {
        auto& siblings = object->parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), object), siblings.end());
    }
    for (Object* o : order) {
        objects.erase(o);
        // Clearing the pointer lets a later WdfDriverCreate pass its test for an existing driver.
        if (driver == o)
            driver = nullptr;
        delete o;
    }
}

}  // namespace kmdf

// ---- objects and contexts ----
VOID WDF_OBJECT_ATTRIBUTES_INIT(PWDF_OBJECT_ATTRIBUTES attributes)
{
    // Clearing comes first, so fields the caller leaves alone read as null in registerObject. Set
    // the parent, context type or callback after this call, or they are wiped.
    std::memset(attributes, 0, sizeof *attributes);
    attributes->Size = sizeof *attributes;
    attributes->ExecutionLevel = WdfExecutionLevelInheritFromParent;
    attributes->SynchronizationScope = WdfSynchronizationScopeInheritFromParent;
}

// A context type is identified by the address of its type info, not by its name or size. An object
// without that type gives null.
PVOID WdfObjectGetTypedContextWorker(WDFOBJECT handle, PCWDF_OBJECT_CONTEXT_TYPE_INFO typeInfo)
{
    auto* object = machine().checked<kmdf::Object>(handle, "WdfObjectGetTypedContextWorker");
    if (!object)
        return nullptr;
    for (auto& context : object->contexts)
        if (context.type == typeInfo)
            return context.memory.get();
    return nullptr;
}

// Adds a further context to an object that already exists, next to those registerObject made from
// the creation attributes. Each type may occur once per object, which keeps the lookup by type
// unambiguous.
NTSTATUS WdfObjectAllocateContext(WDFOBJECT handle, PWDF_OBJECT_ATTRIBUTES attributes, PVOID* context)
{
    auto& m = machine();
    NTSTATUS status;
    if (m.fails("WdfObjectAllocateContext", &status))
        return status;
    auto* object = m.checked<kmdf::Object>(handle, "WdfObjectAllocateContext");
    if (!object || !attributes || !attributes->ContextTypeInfo)
        return STATUS_INVALID_PARAMETER;
    // A second context of the same type is refused before anything is allocated, so the existing
    // memory and the caller's pointer stay as they were.
    for (auto& existing : object->contexts)
        if (existing.type == attributes->ContextTypeInfo)
            return STATUS_OBJECT_NAME_NOT_FOUND + 1;  // STATUS_OBJECT_NAME_EXISTS' failing form
    kmdf::Object::Context created{attributes->ContextTypeInfo,
                                  std::unique_ptr<unsigned char[]>(
                                      new unsigned char[attributes->ContextTypeInfo->ContextSize]()),
                                  attributes->EvtCleanupCallback};
    *context = created.memory.get();
    // The caller's pointer is taken before this move. It stays valid when the vector grows,
    // because only the unique_ptr moves and the heap block keeps its address.
    object->contexts.push_back(std::move(created));
    return STATUS_SUCCESS;
}

// Deletes the whole subtree, so handles to the object's children are invalid afterwards too.
VOID WdfObjectDelete(WDFOBJECT object)
{
    if (auto* o = machine().checked<kmdf::Object>(object, "WdfObjectDelete"))
        machine().deleteObject(o);
}

// ---- driver ----
VOID WDF_DRIVER_CONFIG_INIT(PWDF_DRIVER_CONFIG config, PFN_WDF_DRIVER_DEVICE_ADD evtDriverDeviceAdd)
{
    std::memset(config, 0, sizeof *config);
    config->Size = sizeof *config;
    config->EvtDriverDeviceAdd = evtDriverDeviceAdd;
}

// Must succeed before the other create routines, which use m.driver as the default parent. The
// config is copied, so the caller's structure may go out of scope.
NTSTATUS WdfDriverCreate(PDRIVER_OBJECT driverObject, PUNICODE_STRING registryPath,
                         PWDF_OBJECT_ATTRIBUTES driverAttributes, PWDF_DRIVER_CONFIG driverConfig, WDFDRIVER* driver)
{
    auto& m = machine();
    NTSTATUS status;
    if (m.fails("WdfDriverCreate", &status))
        return status;
    // The arguments are compared by address: the driver has to pass on the very pointers that
    // belong to the machine. A second driver is refused while one is still registered.
    if (driverObject != &m.driverObject || registryPath != &m.registryPath || m.driver) {
        m.violation("WdfDriverCreate: not the loading driver's object");
        return STATUS_INVALID_PARAMETER;
    }
    auto* created = new WdfDriver_;
    created->config = *driverConfig;
    // No default parent: the driver is the root, and deleting it takes the devices, locks and
    // collections below it along.
    kmdf::registerObject(created, driverAttributes, nullptr);
    m.driver = created;
    if (driver)
        *driver = created;
    return STATUS_SUCCESS;
}

// Null until WdfDriverCreate has succeeded, and again once the driver object is deleted.
WDFDRIVER WdfGetDriver() { return machine().driver; }
PDRIVER_OBJECT WdfDriverWdmGetDriverObject(WDFDRIVER) { return &machine().driverObject; }
PUNICODE_STRING WdfDriverGetRegistryPath(WDFDRIVER) { return &machine().registryPath; }

// ---- collections ----
NTSTATUS WdfCollectionCreate(PWDF_OBJECT_ATTRIBUTES attributes, WDFCOLLECTION* collection)
{
    auto& m = machine();
    NTSTATUS status;
    if (m.fails("WdfCollectionCreate", &status))
        return status;
    auto* created = new WdfCollection_;
    kmdf::registerObject(created, attributes, m.driver);  // owned by the driver unless told otherwise
    *collection = created;
    return STATUS_SUCCESS;
}

// Stores the handle only. The item keeps its own parent, so deleting the collection does not
// delete its items. Duplicates are accepted.
NTSTATUS WdfCollectionAdd(WDFCOLLECTION collection, WDFOBJECT object)
{
    NTSTATUS status;
    if (machine().fails("WdfCollectionAdd", &status))
        return status;
    auto* c = machine().checked<WdfCollection_>(collection, "WdfCollectionAdd");
    if (!c || !machine().checked<kmdf::Object>(object, "WdfCollectionAdd item"))
        return STATUS_INVALID_PARAMETER;
    c->items.push_back(object);
    return STATUS_SUCCESS;
}

VOID WdfCollectionRemove(WDFCOLLECTION collection, WDFOBJECT item)
{
    auto* c = machine().checked<WdfCollection_>(collection, "WdfCollectionRemove");
    if (!c)
        return;
    // Removes the first match only, so an item added twice needs two removals.
    auto found = std::find(c->items.begin(), c->items.end(), item);
    if (found == c->items.end()) {
        machine().violation("WdfCollectionRemove: the item is not in the collection");
        return;
    }
    c->items.erase(found);
}

VOID WdfCollectionRemoveItem(WDFCOLLECTION collection, ULONG index)
{
    auto* c = machine().checked<WdfCollection_>(collection, "WdfCollectionRemoveItem");
    if (!c)
        return;
    if (index >= c->items.size()) {
        machine().violation("WdfCollectionRemoveItem: index past the end");
        return;
    }
    // Later items move down by one: after removing index 0 from A, B, C, item B is at 0. A loop
    // that empties the collection should keep removing index 0 or run backwards.
    c->items.erase(c->items.begin() + index);
}

ULONG WdfCollectionGetCount(WDFCOLLECTION collection)
{
    auto* c = machine().checked<WdfCollection_>(collection, "WdfCollectionGetCount");
    return c ? ULONG(c->items.size()) : 0;
}

// An index past the end gives null and is not recorded as a violation, unlike in
// WdfCollectionRemoveItem, so a caller may walk the items until null.
WDFOBJECT WdfCollectionGetItem(WDFCOLLECTION collection, ULONG index)
{
    auto* c = machine().checked<WdfCollection_>(collection, "WdfCollectionGetItem");
    return c && index < c->items.size() ? c->items[index] : nullptr;
}

// ---- locks ----
NTSTATUS WdfSpinLockCreate(PWDF_OBJECT_ATTRIBUTES attributes, WDFSPINLOCK* spinLock)
{
    NTSTATUS status;
    if (machine().fails("WdfSpinLockCreate", &status))
        return status;
    auto* created = new WdfSpinLock_;
    kmdf::registerObject(created, attributes, machine().driver);
    *spinLock = created;
    return STATUS_SUCCESS;
}

VOID WdfSpinLockAcquire(WDFSPINLOCK spinLock)
{
    auto* lock = machine().checked<WdfSpinLock_>(spinLock, "WdfSpinLockAcquire");
    if (!lock)
        return;
    // The level is read before the lock is taken but stored in the lock only afterwards.
    // previousIrql belongs to the holder, and an earlier store would overwrite the level the
    // holder needs on release.
    KIRQL previous = kmdf::thread().irql;
    lock->mutex.lock();
    lock->previousIrql = previous;
    // The level is only ever raised here; a thread already above dispatch level keeps its level.
    if (kmdf::thread().irql < DISPATCH_LEVEL)
        kmdf::thread().irql = DISPATCH_LEVEL;
}

// Nested spin locks must be released in reverse order. From passive level, lock A saves passive
// and lock B saves dispatch; releasing B and then A ends at passive, while the other order would
// leave the thread at dispatch.
VOID WdfSpinLockRelease(WDFSPINLOCK spinLock)
{
    auto* lock = machine().checked<WdfSpinLock_>(spinLock, "WdfSpinLockRelease");
    if (!lock)
        return;
    // Read while the lock is still held, since the next holder may overwrite previousIrql as soon
    // as unlock returns.
    KIRQL previous = lock->previousIrql;
    lock->mutex.unlock();
    kmdf::thread().irql = previous;
}

NTSTATUS WdfWaitLockCreate(PWDF_OBJECT_ATTRIBUTES attributes, WDFWAITLOCK* lock)
{
    NTSTATUS status;
    if (machine().fails("WdfWaitLockCreate", &status))
        return status;
    auto* created = new WdfWaitLock_;
    kmdf::registerObject(created, attributes, machine().driver);
    *lock = created;
    return STATUS_SUCCESS;
}

// Misuse is recorded but does not stop the call: the lock is still taken, so the caller must
// release it after STATUS_SUCCESS. Unlike a spin lock, it leaves the thread's level unchanged.
NTSTATUS WdfWaitLockAcquire(WDFWAITLOCK lock, PLONGLONG timeout)
{
    auto* l = machine().checked<WdfWaitLock_>(lock, "WdfWaitLockAcquire");
    if (!l)
        return STATUS_INVALID_PARAMETER;
    if (kmdf::thread().irql > PASSIVE_LEVEL)
        machine().violation("WdfWaitLockAcquire above passive level");
    if (timeout)
        machine().violation("WdfWaitLockAcquire: the stand-in waits without a time-out only");
    l->mutex.lock();
    return STATUS_SUCCESS;
}

VOID WdfWaitLockRelease(WDFWAITLOCK lock)
{
    if (auto* l = machine().checked<WdfWaitLock_>(lock, "WdfWaitLockRelease"))
        l->mutex.unlock();
}

// ---- device initialization ----
VOID WDF_PNPPOWER_EVENT_CALLBACKS_INIT(PWDF_PNPPOWER_EVENT_CALLBACKS callbacks)
{
    std::memset(callbacks, 0, sizeof *callbacks);
    callbacks->Size = sizeof *callbacks;
}

// Callbacks may be null when the driver does not handle that event. The clearing has to come
// before the assignments, which it would otherwise undo.
VOID WDF_FILEOBJECT_CONFIG_INIT(PWDF_FILEOBJECT_CONFIG config, EVT_WDF_DEVICE_FILE_CREATE* create,
                                EVT_WDF_FILE_CLOSE* close, EVT_WDF_FILE_CLEANUP* cleanup)
{
    std::memset(config, 0, sizeof *config);
    config->Size = sizeof *config;
    config->EvtDeviceFileCreate = create;
    config->EvtFileClose = close;
    config->EvtFileCleanup = cleanup;
    config->AutoForwardCleanupClose = WdfUseDefault;
    config->FileObjectClass = WdfFileObjectWdfCannotUseFsContexts;
}

// The setters here change the init structure only. WdfDeviceCreate copies it into the device and
// nulls the caller's pointer, so they must be called before it.
VOID WdfDeviceInitSetIoType(PWDFDEVICE_INIT deviceInit, WDF_DEVICE_IO_TYPE ioType) { deviceInit->ioType = ioType; }

VOID WdfDeviceInitSetIoInCallerContextCallback(PWDFDEVICE_INIT deviceInit, EVT_WDF_IO_IN_CALLER_CONTEXT* callback)
{
    deviceInit->inCallerContext = callback;
}

VOID WdfDeviceInitSetPnpPowerEventCallbacks(PWDFDEVICE_INIT deviceInit, PWDF_PNPPOWER_EVENT_CALLBACKS callbacks)
{
    deviceInit->pnp = *callbacks;
}

VOID WdfDeviceInitSetFileObjectConfig(PWDFDEVICE_INIT deviceInit, PWDF_FILEOBJECT_CONFIG config,
                                      PWDF_OBJECT_ATTRIBUTES fileObjectAttributes)
{
    deviceInit->file = *config;
    // Tells a device that set a file configuration apart from one whose file member merely holds
    // its initial value.
    deviceInit->fileConfigured = true;
    if (fileObjectAttributes && fileObjectAttributes->ContextTypeInfo)
        machine().violation("WdfDeviceInitSetFileObjectConfig: the stand-in allocates file contexts at create only");
}

// ---- devices ----
NTSTATUS WdfDeviceCreate(PWDFDEVICE_INIT* deviceInit, PWDF_OBJECT_ATTRIBUTES deviceAttributes, WDFDEVICE* device)
{
    auto& m = machine();
    NTSTATUS status;
    if (m.fails("WdfDeviceCreate", &status))
        return status;
    auto* created = new WdfDevice_;
    // Copied by value, so later changes to the init structure do not reach the device.
    created->init = **deviceInit;
    created->card = (*deviceInit)->card;
    kmdf::registerObject(created, deviceAttributes, m.driver);
    {
        // WdfDeviceCreateSymbolicLink reads card->device under this same lock when it compares
        // names.
        std::lock_guard<std::recursive_mutex> guard(m.lock);
        created->card->device = created;
    }
    *deviceInit = nullptr;  // the framework owns it from now on
    *device = created;
    return STATUS_SUCCESS;
}

// Appends the class GUID to the device's list. The reference string is ignored, and registering a
// GUID twice leaves two entries.
NTSTATUS WdfDeviceCreateDeviceInterface(WDFDEVICE device, const GUID* interfaceClassGuid, PCUNICODE_STRING)
{
    NTSTATUS status;
    if (machine().fails("WdfDeviceCreateDeviceInterface", &status))
        return status;
    auto* d = machine().checked<WdfDevice_>(device, "WdfDeviceCreateDeviceInterface");
    if (!d)
        return STATUS_INVALID_PARAMETER;
    d->interfaces.push_back(*interfaceClassGuid);
    return STATUS_SUCCESS;
}

NTSTATUS WdfDeviceCreateSymbolicLink(WDFDEVICE device, PCUNICODE_STRING symbolicLinkName)
{
    auto& m = machine();
    NTSTATUS status;
    if (m.fails("WdfDeviceCreateSymbolicLink", &status))
        return status;
    auto* d = m.checked<WdfDevice_>(device, "WdfDeviceCreateSymbolicLink");
    if (!d)
        return STATUS_INVALID_PARAMETER;
    // Built from the byte count, since a counted string need not be terminated.
    std::u16string name(symbolicLinkName->Buffer, symbolicLinkName->Length / sizeof(WCHAR));
    // Held over both the search and the assignment, so two devices cannot claim one name at the
    // same time.
    std::lock_guard<std::recursive_mutex> guard(m.lock);
    // The device itself is skipped, so it may set its own name again or replace it. Cards without
    // a device have no name to compare.
    for (auto& card : m.cards)
        if (card->device && card->device != d && card->device->symbolicLink == name)
            return 0xC0000035L;  // STATUS_OBJECT_NAME_COLLISION
    d->symbolicLink = name;
    return STATUS_SUCCESS;
}

// The result points into the card, not to a copy. Machine::cardOf maps this address, or that of
// the functional device object, back to the card.
PDEVICE_OBJECT WdfDeviceWdmGetPhysicalDevice(WDFDEVICE device)
{
    auto* d = machine().checked<WdfDevice_>(device, "WdfDeviceWdmGetPhysicalDevice");
    return d ? &d->card->pdo : nullptr;
}

PDEVICE_OBJECT WdfDeviceWdmGetDeviceObject(WDFDEVICE device)
{
    auto* d = machine().checked<WdfDevice_>(device, "WdfDeviceWdmGetDeviceObject");
    return d ? &d->card->fdo : nullptr;
}

WDFDRIVER WdfDeviceGetDriver(WDFDEVICE) { return machine().driver; }

// ---- queues ----
VOID WDF_IO_QUEUE_CONFIG_INIT(PWDF_IO_QUEUE_CONFIG config, WDF_IO_QUEUE_DISPATCH_TYPE dispatchType)
{
    std::memset(config, 0, sizeof *config);
    config->Size = sizeof *config;
    config->DispatchType = dispatchType;
    config->PowerManaged = WdfUseDefault;
}

// The new queue is a child of the device unless the attributes name another parent, and so goes
// when the device is deleted. It receives no requests until WdfDeviceConfigureRequestDispatching
// selects it.
NTSTATUS WdfIoQueueCreate(WDFDEVICE device, PWDF_IO_QUEUE_CONFIG config, PWDF_OBJECT_ATTRIBUTES queueAttributes,
                          WDFQUEUE* queue)
{
    NTSTATUS status;
    if (machine().fails("WdfIoQueueCreate", &status))
        return status;
    auto* d = machine().checked<WdfDevice_>(device, "WdfIoQueueCreate");
    if (!d)
        return STATUS_INVALID_PARAMETER;
    auto* created = new WdfQueue_;
    created->config = *config;
    created->device = d;
    kmdf::registerObject(created, queueAttributes, d);
    *queue = created;
    return STATUS_SUCCESS;
}

NTSTATUS WdfDeviceConfigureRequestDispatching(WDFDEVICE device, WDFQUEUE queue, WDF_REQUEST_TYPE requestType)
{
    NTSTATUS status;
    if (machine().fails("WdfDeviceConfigureRequestDispatching", &status))
        return status;
    auto* d = machine().checked<WdfDevice_>(device, "WdfDeviceConfigureRequestDispatching");
    auto* q = machine().checked<WdfQueue_>(queue, "WdfDeviceConfigureRequestDispatching");
    // Device control is the only type that can be routed; others are refused, and the current
    // queue stays in place. A later successful call replaces the queue chosen before.
    if (!d || !q || requestType != WdfRequestTypeDeviceControl)
        return STATUS_INVALID_PARAMETER;
    d->deviceControlQueue = q;
    return STATUS_SUCCESS;
}

WDFDEVICE WdfIoQueueGetDevice(WDFQUEUE queue)
{
    auto* q = machine().checked<WdfQueue_>(queue, "WdfIoQueueGetDevice");
    return q ? q->device : nullptr;
}

// Device controls go to the device-control queue; the device's synchronization scope runs
// its handler one request at a time, at dispatch level, like the interrupt's deferred call.
NTSTATUS WdfDeviceEnqueueRequest(WDFDEVICE device, WDFREQUEST request)
{
    auto* d = machine().checked<WdfDevice_>(device, "WdfDeviceEnqueueRequest");
    if (!d)
        return STATUS_INVALID_PARAMETER;
    if (request->type != WdfRequestTypeDeviceControl || !d->deviceControlQueue ||
        !d->deviceControlQueue->config.EvtIoDeviceControl)
        return STATUS_INVALID_DEVICE_REQUEST;
    WdfQueue_* q = d->deviceControlQueue;
    // Set before the handler runs, so that WdfRequestGetIoQueue works inside it.
    request->queue = q;
    // This mutex is not recursive, so a handler must not enqueue another request to the same
    // device while it runs.
    std::lock_guard<std::mutex> scope(d->syncLock);
    kmdf::AtLevel dispatch(DISPATCH_LEVEL);
    q->config.EvtIoDeviceControl(q, request, request->outputLength, request->input.size(), request->code);
    return STATUS_SUCCESS;
}

// ---- requests ----
VOID WDF_REQUEST_PARAMETERS_INIT(PWDF_REQUEST_PARAMETERS parameters)
{
    std::memset(parameters, 0, sizeof *parameters);
    parameters->Size = sizeof *parameters;
}

// Fills in the type and the members that belong to it. The rest keeps what it held, so run
// WDF_REQUEST_PARAMETERS_INIT first to have it zero.
VOID WdfRequestGetParameters(WDFREQUEST request, PWDF_REQUEST_PARAMETERS parameters)
{
    parameters->Type = request->type;
    switch (request->type) {
    case WdfRequestTypeCreate:
        parameters->Parameters.Create.ShareAccess = request->shareAccess;
        break;
    case WdfRequestTypeRead:
    case WdfRequestTypeWrite:
        parameters->Parameters.Read.Length = request->outputLength;
        break;
    case WdfRequestTypeDeviceControl:
        parameters->Parameters.DeviceIoControl.IoControlCode = request->code;
        parameters->Parameters.DeviceIoControl.InputBufferLength = request->input.size();
        parameters->Parameters.DeviceIoControl.OutputBufferLength = request->outputLength;
        break;
    default:
        break;
    }
}

VOID WdfRequestCompleteWithInformation(WDFREQUEST request, NTSTATUS status, ULONG_PTR information)
{
    // The first completion wins: a second one is recorded as a violation, and status and
    // information keep their first values.
    if (request->completed) {
        machine().violation("WdfRequestComplete: the request was completed before");
        return;
    }
    request->completed = true;
    request->status = status;
    request->information = information;
}

// Completes with an information value of 0, meaning that no bytes are reported as transferred.
VOID WdfRequestComplete(WDFREQUEST request, NTSTATUS status) { WdfRequestCompleteWithInformation(request, status, 0); }

WDFFILEOBJECT WdfRequestGetFileObject(WDFREQUEST request) { return request->file; }
WDFQUEUE WdfRequestGetIoQueue(WDFREQUEST request) { return request->queue; }

// Hands out a pointer into the request's own input, not a copy, so it must not be used after the
// request is gone. The length argument is optional and receives the full size, not the minimum.
NTSTATUS WdfRequestRetrieveInputBuffer(WDFREQUEST request, size_t minimumRequiredLength, PVOID* buffer, size_t* length)
{
    NTSTATUS status;
    if (machine().fails("WdfRequestRetrieveInputBuffer", &status))
        return status;
    // Empty input fails even for a minimum of 0. With 16 bytes of input, a minimum of 8 succeeds
    // and reports 16, while 24 is too small.
    if (request->input.empty() || request->input.size() < minimumRequiredLength)
        return STATUS_BUFFER_TOO_SMALL;
    *buffer = request->input.data();
    if (length)
        *length = request->input.size();
    return STATUS_SUCCESS;
}

NTSTATUS WdfRequestRetrieveOutputBuffer(WDFREQUEST request, size_t minimumRequiredSize, PVOID* buffer, size_t* length)
{
    NTSTATUS status;
    if (machine().fails("WdfRequestRetrieveOutputBuffer", &status))
        return status;
    // Same rule as for input: a zero-length output buffer fails whatever the minimum.
    if (request->outputLength == 0 || request->outputLength < minimumRequiredSize)
        return STATUS_BUFFER_TOO_SMALL;
    *buffer = request->output;
    if (length)
        *length = request->outputLength;
    return STATUS_SUCCESS;
}

NTSTATUS WdfRequestRetrieveInputMemory(WDFREQUEST request, WDFMEMORY* memory)
{
    NTSTATUS status;
    if (machine().fails("WdfRequestRetrieveInputMemory", &status))
        return status;
    if (request->input.empty())
        return STATUS_BUFFER_TOO_SMALL;
    // The descriptor lives in the request, so the handle is valid as long as the request is.
    // Calling again refills the same descriptor and returns the same handle.
    request->inputMemory = {request->input.data(), request->input.size()};
    *memory = &request->inputMemory;
    return STATUS_SUCCESS;
}

NTSTATUS WdfRequestRetrieveOutputMemory(WDFREQUEST request, WDFMEMORY* memory)
{
    NTSTATUS status;
    if (machine().fails("WdfRequestRetrieveOutputMemory", &status))
        return status;
    if (request->outputLength == 0)
        return STATUS_BUFFER_TOO_SMALL;
    request->outputMemory = {request->output, request->outputLength};
    *memory = &request->outputMemory;
    return STATUS_SUCCESS;
}

NTSTATUS WdfMemoryCopyToBuffer(WDFMEMORY sourceMemory, size_t sourceOffset, PVOID buffer, size_t numBytesToCopyTo)
{
    // Comparing with the remainder avoids the overflow that offset plus count could have. For
    // length 16 and offset 12 the remainder is 4, so copying 8 bytes is refused. The offset test
    // must come first, or the subtraction could wrap.
    if (sourceOffset > sourceMemory->length || numBytesToCopyTo > sourceMemory->length - sourceOffset)
        return STATUS_BUFFER_TOO_SMALL;
    std::memcpy(buffer, sourceMemory->data + sourceOffset, numBytesToCopyTo);
    return STATUS_SUCCESS;
}

NTSTATUS WdfMemoryCopyFromBuffer(WDFMEMORY destinationMemory, size_t destinationOffset, PVOID buffer,
                                 size_t numBytesToCopyFrom)
{
    // Same bounds rule as WdfMemoryCopyToBuffer. A copy that does not fit is refused as a whole,
    // and the destination stays unchanged.
    if (destinationOffset > destinationMemory->length ||
        numBytesToCopyFrom > destinationMemory->length - destinationOffset)
        return STATUS_BUFFER_TOO_SMALL;
    std::memcpy(destinationMemory->data + destinationOffset, buffer, numBytesToCopyFrom);
    return STATUS_SUCCESS;
}

// ---- file objects ----
WDFDEVICE WdfFileObjectGetDevice(WDFFILEOBJECT fileObject)
{
    auto* f = machine().checked<WdfFileObject_>(fileObject, "WdfFileObjectGetDevice");
    return f ? f->device : nullptr;
}

// ---- interrupts ----
VOID WDF_INTERRUPT_CONFIG_INIT(PWDF_INTERRUPT_CONFIG config, EVT_WDF_INTERRUPT_ISR* isr, EVT_WDF_INTERRUPT_DPC* dpc)
{
    std::memset(config, 0, sizeof *config);
    config->Size = sizeof *config;
    config->ShareVector = WdfUseDefault;
    config->EvtInterruptIsr = isr;
    config->EvtInterruptDpc = dpc;
}

NTSTATUS WdfInterruptCreate(WDFDEVICE device, PWDF_INTERRUPT_CONFIG configuration, PWDF_OBJECT_ATTRIBUTES attributes,
                            WDFINTERRUPT* interrupt)
{
    NTSTATUS status;
    if (machine().fails("WdfInterruptCreate", &status))
        return status;
    auto* d = machine().checked<WdfDevice_>(device, "WdfInterruptCreate");
    // The interrupt service routine is required, while the deferred routine may be null.
    if (!d || !configuration->EvtInterruptIsr)
        return STATUS_INVALID_PARAMETER;
    auto* created = new WdfInterrupt_;
    created->config = *configuration;
    created->device = d;
    kmdf::registerObject(created, attributes, d);
    // The device keeps one interrupt pointer, so a later interrupt takes the place of the earlier
    // one here.
    d->interrupt = created;
    *interrupt = created;
    return STATUS_SUCCESS;
}

WDFDEVICE WdfInterruptGetDevice(WDFINTERRUPT interrupt)
{
    auto* i = machine().checked<WdfInterrupt_>(interrupt, "WdfInterruptGetDevice");
    return i ? i->device : nullptr;
}

BOOLEAN WdfInterruptQueueDpcForIsr(WDFINTERRUPT interrupt)
{
    auto* i = machine().checked<WdfInterrupt_>(interrupt, "WdfInterruptQueueDpcForIsr");
    if (!i)
        return FALSE;
    // The exchange sets the flag and reads its old value in one step, so of several concurrent
    // callers just one gets TRUE. Until the flag is cleared, further calls return FALSE and are
    // merged into the deferred call already queued.
    return i->dpcQueued.exchange(true) ? FALSE : TRUE;
}

// ---- resource lists ----
ULONG WdfCmResourceListGetCount(WDFCMRESLIST list)
{
    auto* l = machine().checked<WdfCmResList_>(list, "WdfCmResourceListGetCount");
    return l ? ULONG(l->descriptors.size()) : 0;
}

// Null stands for an injected failure, a bad list or an index past the end, so callers must test
// it even when the index is below the count. The pointer refers to the list's own entry.
PCM_PARTIAL_RESOURCE_DESCRIPTOR WdfCmResourceListGetDescriptor(WDFCMRESLIST list, ULONG index)
{
    if (machine().fails("WdfCmResourceListGetDescriptor"))
        return nullptr;
    auto* l = machine().checked<WdfCmResList_>(list, "WdfCmResourceListGetDescriptor");
    return l && index < l->descriptors.size() ? &l->descriptors[index] : nullptr;
}
