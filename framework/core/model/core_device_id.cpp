/*
 * Packs a device's bus coordinates into one 32-bit number, kept beside a bus type and a channel,
 * and converts that identity to text and to a stored record. Saving goes through a temporary
 * CoreDeviceId_io: from_id() unpacks the number and the record's metaobject writes the fields that
 * suit the bus. Loading runs the other way, with to_id() packing the coordinates again through the
 * factory functions. The skip marks used in writing sit in one shared metaobject, so two writes
 * must not overlap.
 */
#include "framework/core/model/core_device_id.h"

#include <sstream>

namespace mko::core {

using mko::io::IMetaobject;
using mko::io::IMetaobjectImpl;
using mko::io::Metafield;

// ---- the identity ----------------------------------------------------------------------

CoreDeviceId CoreDeviceId::pci(uint32_t number, int32_t channel)
{
    return CoreDeviceId(btPCI, number, channel);
}

CoreDeviceId CoreDeviceId::usb(uint32_t serial)
{
    return CoreDeviceId(btUSB, serial, -1);
}

CoreDeviceId CoreDeviceId::vxi(uint32_t crate, uint32_t slot, uint32_t mezzanine)
{
    // Each coordinate gets one byte: crate 1, slot 2, mezzanine 5 give 0x10205. Higher bits are
    // cut off, so crate 257 would be stored as 1.
    return vxi((crate & 0xFF) << 16 | (slot & 0xFF) << 8 | (mezzanine & 0xFF));
}

CoreDeviceId CoreDeviceId::vxi(uint32_t number)
{
    return CoreDeviceId(btVXI, number, -1);
}

CoreDeviceId CoreDeviceId::null_device(uint32_t number)
{
    return CoreDeviceId(btNULL, number, -1);
}

uint32_t CoreDeviceId::pci_number(uint32_t bus, uint32_t slot)
{
    // The bus goes to bits 16-23 and the slot to bits 11-15, where pci_bus() and pci_slot() look
    // for them: bus 3, slot 4 gives 0x30000 | 0x2000 = 0x32000.
    return (bus & 0xFF) << 16 | (slot & 0x1F) << 11;
}

std::string CoreDeviceId::to_string() const
{
    std::ostringstream text;
    switch (bus_type_) {
    case btPCI:
        text << "PCI#" << int32_t(pci_bus()) << '#' << int32_t(pci_slot());
        break;
    case btUSB:
        // The serial prints as a signed number, matching the record's int32_t field, so a number
        // above 0x7FFFFFFF comes out negative.
        text << "USB#" << serial();
        break;
    case btNULL:
        text << "NULL#" << number_;
        break;
    case btVXI:
        text << "VXI#" << vxi_crate() << '#' << vxi_slot();
        // Mezzanine 0 is left out: 0x10200 reads VXI#1#2, while 0x10205 reads VXI#1#2#5.
        if (vxi_mezzanine() != 0)
            text << '#' << vxi_mezzanine();
        break;
    default:
        text << "XXX#" << number_;
        break;
    }
    // Channel 0 is a real channel and is printed, as in PCI#3#4:0; a negative one adds nothing.
    if (channel_ >= 0)
        text << ':' << channel_;
    return text.str();
}

IMetaobject* CoreDeviceId::metaobject() const
{
    // Hands out the record's metaobject, which has the fields, and not the fieldless one that
    // instance() returns for CoreDeviceId itself.
    return instance(static_cast<const CoreDeviceId_io*>(nullptr));
}

void CoreDeviceId::serialize(mko::io::IArchiveNode& node)
{
    CoreDeviceId_io record;
    record.from_id(*this);
    record.serialize(node);
}

void CoreDeviceId::deserialize(mko::io::IArchiveNode& node)
{
    // A fresh record supplies the defaults for fields that were left out when writing, such as
    // mezonine 0 and subdevice -1.
    CoreDeviceId_io record;
    record.deserialize(node);
    record.to_id(*this);
}

bool operator==(const CoreDeviceId& a, const CoreDeviceId& b)
{
    return a.bus_type() == b.bus_type() && a.number() == b.number() && a.channel() == b.channel();
}

bool operator<(const CoreDeviceId& a, const CoreDeviceId& b)
{
    // Compares the same three values as operator==, so two identities of which neither is less are
    // equal, as ordered containers expect.
    if (a.bus_type() != b.bus_type())
        return a.bus_type() < b.bus_type();
    if (a.number() != b.number())
        return a.number() < b.number();
    return a.channel() < b.channel();
}

// ---- the record ------------------------------------------------------------------------

void CoreDeviceId_io::before_load()
{
    *this = CoreDeviceId_io();
}

void CoreDeviceId_io::from_id(const CoreDeviceId& id)
{
    // Clearing first keeps the coordinates of an earlier identity on another bus out of a reused
    // record.
    before_load();
    bustype = static_cast<BusTypeId>(id.bus_type());
    switch (id.bus_type()) {
    case btPCI:
        bus = int32_t(id.pci_bus());
        device = int32_t(id.pci_slot());
        // Only PCI copies a channel: the USB and VXI factories set -1, which is also the record's
        // default.
        subdevice = id.channel();
        break;
    case btUSB:
        serial = id.serial();
        break;
    case btVXI:
        crate = int32_t(id.vxi_crate());
        slot = int32_t(id.vxi_slot());
        mezonine = int32_t(id.vxi_mezzanine());
        break;
    default:
        break;
    }
}

void CoreDeviceId_io::to_id(CoreDeviceId& id) const
{
    switch (bustype) {
    case btPCI:
        // pci_number() masks the coordinates, so a stored device of 36 would come back as slot 4.
        id = CoreDeviceId::pci(CoreDeviceId::pci_number(uint32_t(bus), uint32_t(device)), subdevice);
        break;
    case btUSB:
        id = CoreDeviceId::usb(uint32_t(serial));
        break;
    case btVXI:
        id = CoreDeviceId::vxi(uint32_t(crate), uint32_t(slot), uint32_t(mezonine));
        break;
    default:
        break;
    }
}

// Describes the record's fields under their stored names. They are public so that
// SkipForeignFields can mark them one by one.
class CoreDeviceId_io_metaobject : public IMetaobjectImpl<CoreDeviceId_io> {
    using R = CoreDeviceId_io;

public:
    Metafield<R, BusTypeId> bustype{&R::bustype, "bustype"};
    Metafield<R, int32_t> bus{&R::bus, "bus"};
    Metafield<R, int32_t> device{&R::device, "device"};
    Metafield<R, int32_t> serial{&R::serial, "serial"};
    Metafield<R, int32_t> crate{&R::crate, "crate"};
    Metafield<R, int32_t> slot{&R::slot, "slot"};
    Metafield<R, int32_t> mezonine{&R::mezonine, "mezonine"};
    Metafield<R, int32_t> subdevice{&R::subdevice, "subdevice"};

    CoreDeviceId_io_metaobject()
    {
        set_tag("Device-Id");
        for (mko::io::IField* field : std::initializer_list<mko::io::IField*>{
                 &bustype, &bus, &device, &serial, &crate, &slot, &mezonine, &subdevice})
            append_field(*field);
    }
};

namespace {
CoreDeviceId_io_metaobject& record_metaobject()
{
    static CoreDeviceId_io_metaobject metaobject;
    return metaobject;
}

// Marks the fields that do not belong to the record's bus type for one write and clears
// the marks afterwards, even when the write throws, so they never reach the next record.
class SkipForeignFields {
public:
    explicit SkipForeignFields(const CoreDeviceId_io& record) : meta_(record_metaobject())
    {
        meta_.bus.set_skipped(record.bustype != btPCI);
        meta_.device.set_skipped(record.bustype != btPCI);
        meta_.serial.set_skipped(record.bustype != btUSB);
        meta_.crate.set_skipped(record.bustype != btVXI);
        meta_.slot.set_skipped(record.bustype != btVXI);
        // A mezzanine of 0 is not written, just as to_string() does not print it.
        meta_.mezonine.set_skipped(record.bustype != btVXI || record.mezonine <= 0);
        // This depends on the value and not on the bus type: -1 is skipped, channel 0 is written.
        meta_.subdevice.set_skipped(record.subdevice < 0);
    }
    ~SkipForeignFields() { meta_.clear_skip_marks(); }
    SkipForeignFields(const SkipForeignFields&) = delete;
    SkipForeignFields& operator=(const SkipForeignFields&) = delete;

private:
    CoreDeviceId_io_metaobject& meta_;
};
} // namespace

void CoreDeviceId_io::serialize(mko::io::IArchiveNode& node)
{
    SkipForeignFields skip(*this);
    node.write(*this, record_metaobject());
}

IMetaobject* instance(const CoreDeviceId_io*)
{
    return &record_metaobject();
}

class CoreDeviceId_metaobject : public IMetaobjectImpl<CoreDeviceId> {
public:
    // Asking for the tag builds the record's metaobject if need be, so both carry the same tag
    // whichever is requested first.
    CoreDeviceId_metaobject() { set_tag(record_metaobject().tag()); }
};

IMetaobject* instance(const CoreDeviceId*)
{
    static CoreDeviceId_metaobject metaobject;
    return &metaobject;
}

void CoreDeviceId_io_metaobject_registrar()
{
    // The null pointer only selects the overload; the call is made to construct the static
    // metaobject.
    instance(static_cast<const CoreDeviceId_io*>(nullptr));
}

} // namespace mko::core
