// PCI services of the stand-in: device properties, configuration requests through the
// device stack, configuration space by bus and slot (device and function), resource claims
// and bus-address translation, all answered by the simulated cards.

#include "sys/kmdf/src/machine.h"

#include <cstdlib>
#include <cstring>

using kmdf::machine;

namespace {

// The card's function as the platform addresses it on its bus.
ULONG slotNumberOf(const kmdf::Card& card)
{
    // The whole ULONG is cleared first because cardAt compares all of it, including bits that
    // neither field covers. Device 3, function 1 gives 3 | 1 << 5 = 0x23.
    PCI_SLOT_NUMBER slot;
    slot.u.AsULONG = 0;
    slot.u.bits.DeviceNumber = card.spec.slot;
    slot.u.bits.FunctionNumber = card.spec.function;
    return slot.u.AsULONG;
}

// The caller holds the machine's lock, since this walks the card list and returns a bare pointer
// to a card the machine owns. Null means that no card sits at that bus and slot.
kmdf::Card* cardAt(ULONG busNumber, ULONG slotNumber)
{
    auto& m = machine();
    for (auto& card : m.cards)
        if (card->spec.bus == busNumber && slotNumberOf(*card) == slotNumber)
            return card.get();
    return nullptr;
}

// A configuration write; BAR0 answers as the card was told to, and moves its window.
ULONG writeConfig(kmdf::Card* card, const unsigned char* data, ULONG offset, ULONG length)
{
    // Only a write of exactly four bytes at 0x10 is treated as a BAR0 update; a write of another
    // size or offset is plain bytes to the code below.
    if (offset == 0x10 && length == 4) {
        // A short write admits its failure by returning 0.
        if (card->bar0Rewrite == kmdf::Bar0Rewrite::Short)
            return 0;
        // An ignored write claims full success and changes nothing, so a caller finds out only by
        // reading the register back.
        if (card->bar0Rewrite == kmdf::Bar0Rewrite::Ignored)
            return 4;
        ULONG value;
        // The bytes are copied because the caller's buffer need not be aligned for a ULONG.
        std::memcpy(&value, data, 4);
        // Writing 0xF8000008, for example, stores 0xF8000000.
        value &= ~0xFu;  // the type bits of a memory BAR are read-only (zero: 32-bit, not prefetchable)
        std::memcpy(card->config + 0x10, &value, 4);
        // The register and the decoded base have to change together: readConfig reports the first,
        // while MmMapIoSpace matches addresses against the second.
        card->barBases[0] = value;
        return 4;
    }
    // This test has to precede the subtraction below, which would wrap around for an offset past
    // the end.
    if (offset >= sizeof card->config)
        return 0;
    // A write that runs over the end is cut, not refused: 8 bytes at 0xFC become 4, and the return
    // value tells the caller so.
    if (length > sizeof card->config - offset)
        length = sizeof card->config - offset;
    std::memcpy(card->config + offset, data, length);
    return length;
}

// Returns the number of bytes copied, clipped as in writeConfig. The part of the buffer beyond
// that count is left as it was.
ULONG readConfig(kmdf::Card* card, unsigned char* data, ULONG offset, ULONG length)
{
    if (offset >= sizeof card->config)
        return 0;
    if (length > sizeof card->config - offset)
        length = sizeof card->config - offset;
    std::memcpy(data, card->config + offset, length);
    return length;
}

}  // namespace

NTSTATUS IoGetDeviceProperty(PDEVICE_OBJECT deviceObject, DEVICE_REGISTRY_PROPERTY property, ULONG bufferLength,
                             PVOID propertyBuffer, PULONG resultLength)
{
    auto& m = machine();
    NTSTATUS status;
    // A property other than the bus number is looked up under the Address name, even one that is
    // rejected further down.
    const char* routine = property == DevicePropertyBusNumber ? "IoGetDeviceProperty.BusNumber"
                                                              : "IoGetDeviceProperty.Address";
    if (m.fails(routine, &status))
        return status;
    kmdf::Card* card = m.cardOf(deviceObject);
    // The card's fdo is turned away as well: bus number and address belong to the bus driver's
    // object.
    if (!card || &card->pdo != deviceObject) {
        m.violation("IoGetDeviceProperty: not a physical device object");
        return STATUS_INVALID_PARAMETER;
    }
    // The address holds the device in the high half and the function in the low half, so device 3,
    // function 1 is 0x30001. This is not the packing slotNumberOf uses; the two must not be mixed.
    ULONG value;
    if (property == DevicePropertyBusNumber)
        value = card->spec.bus;
    else if (property == DevicePropertyAddress)
        value = card->spec.slot << 16 | card->spec.function;
    else
        return STATUS_INVALID_PARAMETER;
    *resultLength = sizeof value;
    // The needed size has already been stored, so a caller with too small a buffer learns that it
    // needs 4 bytes.
    if (bufferLength < sizeof value)
        return STATUS_BUFFER_TOO_SMALL;
    std::memcpy(propertyBuffer, &value, sizeof value);
    return STATUS_SUCCESS;
}

PDEVICE_OBJECT IoGetAttachedDeviceReference(PDEVICE_OBJECT deviceObject)
{
    // The caller receives a reference of its own and has to drop it when done with the device
    // object.
    ObReferenceObject(deviceObject);
    return deviceObject;
}

PIRP IoBuildSynchronousFsdRequest(ULONG majorFunction, PDEVICE_OBJECT, PVOID, ULONG, PLARGE_INTEGER, PKEVENT event,
                                  PIO_STATUS_BLOCK ioStatusBlock)
{
    if (machine().fails("IoBuildSynchronousFsdRequest"))
        return nullptr;
    // IofCallDriver frees this packet. The event and the status block stay the caller's and have
    // to outlive that call.
    auto* irp = new IRP{};
    irp->Stack.MajorFunction = UCHAR(majorFunction);
    irp->UserEvent = event;
    irp->UserIosb = ioStatusBlock;
    // A request that IofCallDriver does not recognise ends with this status unless the sender
    // stores another one before sending.
    irp->IoStatus.Status = STATUS_PENDING;
    return irp;
}

// The packet has a single stack location, which the sender fills with the minor function and the
// parameters before calling IofCallDriver.
PIO_STACK_LOCATION IoGetNextIrpStackLocation(PIRP irp) { return &irp->Stack; }

NTSTATUS IofCallDriver(PDEVICE_OBJECT deviceObject, PIRP irp)
{
    auto& m = machine();
    NTSTATUS status = irp->IoStatus.Status;
    ULONG moved = 0;
    {
        // The lock covers the card access only and is released before the event wakes a waiter.
        std::lock_guard<std::recursive_mutex> guard(m.lock);
        kmdf::Card* card = m.cardOf(deviceObject);
        const auto& stack = irp->Stack;
        const auto& rw = stack.Parameters.ReadWriteConfig;
        NTSTATUS injected;
        // An injected failure comes before any transfer, so configuration space is untouched and
        // the count stays 0.
        if (m.fails("IofCallDriver", &injected)) {
            status = injected;
        } else if (card && stack.MajorFunction == IRP_MJ_PNP && rw.WhichSpace == PCI_WHICHSPACE_CONFIG &&
                   (stack.MinorFunction == IRP_MN_READ_CONFIG || stack.MinorFunction == IRP_MN_WRITE_CONFIG)) {
            auto* data = static_cast<unsigned char*>(rw.Buffer);
            moved = stack.MinorFunction == IRP_MN_READ_CONFIG ? readConfig(card, data, rw.Offset, rw.Length)
                                                              : writeConfig(card, data, rw.Offset, rw.Length);
            // A clipped transfer counts as a failure although its bytes have moved: 8 bytes at
            // 0xFC report STATUS_INVALID_PARAMETER with 4 as the information.
            status = moved == rw.Length ? STATUS_SUCCESS : STATUS_INVALID_PARAMETER;
        }
        // anything else keeps the status preset by the sender, as a bus driver does
    }
    // The pending answer is about the return value alone, as the request is finished before this
    // function returns. The caller still has to wait for the event and take the result from the
    // status block.
    const bool pend = m.configRequestsPend;
    // The block is filled before the event is set, because a woken waiter reads it at once.
    if (irp->UserIosb) {
        irp->UserIosb->Status = status;
        irp->UserIosb->Information = moved;
    }
    if (irp->UserEvent)
        KeSetEvent(irp->UserEvent, 0, FALSE);
    // The packet is gone for pending and immediate answers alike, so the sender must not touch it
    // after the call.
    delete irp;
    return pend ? STATUS_PENDING : status;
}

ULONG HalGetBusDataByOffset(BUS_DATA_TYPE busDataType, ULONG busNumber, ULONG slotNumber, PVOID buffer, ULONG offset,
                            ULONG length)
{
    auto& m = machine();
    // Another bus type returns before failure injection is consulted. Zero bytes is the answer in
    // both cases, and also when no card matches.
    if (busDataType != PCIConfiguration || m.fails("HalGetBusDataByOffset"))
        return 0;
    std::lock_guard<std::recursive_mutex> guard(m.lock);
    kmdf::Card* card = cardAt(busNumber, slotNumber);
    return card ? readConfig(card, static_cast<unsigned char*>(buffer), offset, length) : 0;
}

ULONG HalSetBusDataByOffset(BUS_DATA_TYPE busDataType, ULONG busNumber, ULONG slotNumber, PVOID buffer, ULONG offset,
                            ULONG length)
{
    auto& m = machine();
    if (busDataType != PCIConfiguration || m.fails("HalSetBusDataByOffset"))
        return 0;
    std::lock_guard<std::recursive_mutex> guard(m.lock);
    kmdf::Card* card = cardAt(busNumber, slotNumber);
    // Writes by bus and slot share writeConfig with requests through the device stack, so the BAR0
    // behaviour is the same on both paths.
    return card ? writeConfig(card, static_cast<const unsigned char*>(buffer), offset, length) : 0;
}

BOOLEAN HalTranslateBusAddress(INTERFACE_TYPE, ULONG, PHYSICAL_ADDRESS busAddress, PULONG,
                               PPHYSICAL_ADDRESS translatedAddress)
{
    // A failed translation leaves the caller's output unwritten.
    if (machine().fails("HalTranslateBusAddress"))
        return FALSE;
    *translatedAddress = busAddress;  // bus and processor addresses are the same here
    return TRUE;
}

NTSTATUS IoAssignResources(PUNICODE_STRING registryPath, PUNICODE_STRING, PDRIVER_OBJECT driverObject,
                           PDEVICE_OBJECT deviceObject, PIO_RESOURCE_REQUIREMENTS_LIST requested,
                           PCM_RESOURCE_LIST* allocated)
{
    auto& m = machine();
    std::lock_guard<std::recursive_mutex> guard(m.lock);
    kmdf::Card* card = m.cardOf(deviceObject);
    // A null requirements list gives the claim up instead of making one.
    if (!requested) {
        if (!registryPath || driverObject != &m.driverObject || !card) {
            m.violation("IoAssignResources: a claim given up for no device of the driver");
            return STATUS_INVALID_PARAMETER;
        }
        // Erasing an absent claim does nothing, so giving up twice succeeds both times.
        m.claims.erase(card);
        *allocated = nullptr;
        return STATUS_SUCCESS;
    }
    const IO_RESOURCE_DESCRIPTOR& d = requested->List[0].Descriptors[0];
    // The card is tested before the terms that read its spec. The size of 72 is a 32-byte header,
    // 8 bytes of list header and one 32-byte descriptor; the descriptor asks for 0x80 bytes,
    // aligned to 0x100, anywhere below 4 GB.
    const bool wellFormed =
        registryPath && driverObject == &m.driverObject && card && requested->ListSize == 72 &&
        requested->InterfaceType == PCIBus && requested->BusNumber == card->spec.bus &&
        requested->SlotNumber == slotNumberOf(*card) && requested->AlternativeLists == 1 &&
        requested->List[0].Version == 1 && requested->List[0].Revision == 1 && requested->List[0].Count == 1 &&
        d.Option == IO_RESOURCE_PREFERRED && d.Type == CmResourceTypeMemory &&
        d.ShareDisposition == CmResourceShareDeviceExclusive && d.u.Memory.Length == 0x80 &&
        d.u.Memory.Alignment == 0x100 && d.u.Memory.MinimumAddress.QuadPart == 0 &&
        d.u.Memory.MaximumAddress.QuadPart == 0xFFFFFFFF;
    if (!wellFormed) {
        m.violation("IoAssignResources: malformed requirements list");
        return STATUS_INVALID_PARAMETER;
    }
    // The configured failure comes after the form check, so a malformed list is reported even when
    // the assignment would have been refused.
    if (!NT_SUCCESS(m.assignmentStatus))
        return m.assignmentStatus;
    auto* list = static_cast<PCM_RESOURCE_LIST>(std::calloc(1, sizeof(CM_RESOURCE_LIST)));
    // Entering the block in the pool set makes it count as a pool allocation, which now belongs to
    // the caller.
    m.pool.insert(list);
    list->Count = 1;
    list->List[0].InterfaceType = PCIBus;
    list->List[0].BusNumber = card->spec.bus;
    list->List[0].PartialResourceList.Version = 1;
    list->List[0].PartialResourceList.Revision = 1;
    list->List[0].PartialResourceList.Count = 1;
    auto& partial = list->List[0].PartialResourceList.PartialDescriptors[0];
    partial.Type = CmResourceTypeMemory;
    partial.ShareDisposition = CmResourceShareDeviceExclusive;
    partial.u.Memory.Start.QuadPart = LONGLONG(m.assignmentBase);
    partial.u.Memory.Length = 0x80;
    // A new claim replaces the card's earlier one. It does not move the window: the card decodes
    // the new base only once BAR0 has been written with it.
    m.claims[card] = m.assignmentBase;
    *allocated = list;
    return STATUS_SUCCESS;
}
