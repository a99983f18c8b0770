#pragma once
// The identity of one device, independent of the order in which the adapter library or
// VISA list devices: its text form is the key of device records, window parameters and
// configurations in the project file.

#include "framework/io/metadata.h"

#include <cstdint>
#include <string>

namespace mko::core {

// Bus types, numbered as the adapter library and the project files number them.
// Other values are carried unchanged.
enum BusTypeId : int32_t { btPCI = 1, btUSB = 2, btNULL = 3, btVXI = 4 };

class CoreDeviceId : public mko::io::ISerializableImpl<CoreDeviceId, mko::io::ISerializableImplBase> {
public:
    CoreDeviceId() = default;

    static CoreDeviceId pci(uint32_t number, int32_t channel);
    static CoreDeviceId usb(uint32_t serial);
    static CoreDeviceId vxi(uint32_t crate, uint32_t slot, uint32_t mezzanine);
    static CoreDeviceId vxi(uint32_t number);
    static CoreDeviceId null_device(uint32_t number);
    static uint32_t pci_number(uint32_t bus, uint32_t slot);

    int32_t bus_type() const { return bus_type_; }
    uint32_t number() const { return number_; }
    int32_t channel() const { return channel_; }
    int32_t serial() const { return static_cast<int32_t>(number_); }
    uint32_t pci_bus() const { return number_ >> 16 & 0xFF; }
    uint32_t pci_slot() const { return number_ >> 11 & 0x1F; }
    uint32_t vxi_crate() const { return number_ >> 16 & 0xFF; }
    uint32_t vxi_slot() const { return number_ >> 8 & 0xFF; }
    uint32_t vxi_mezzanine() const { return number_ & 0xFF; }

    // "PCI#3#4", "USB#1234", "NULL#5", "VXI#1#2#5", "XXX#9", each with ":<channel>" for a channel.
    std::string to_string() const;

    // Stored as the "Device-Id" record, which keeps the bus coordinates readable.
    mko::io::IMetaobject* metaobject() const override;
    void serialize(mko::io::IArchiveNode& node) override;
    void deserialize(mko::io::IArchiveNode& node) override;

private:
    CoreDeviceId(int32_t bus_type, uint32_t number, int32_t channel)
        : bus_type_(bus_type), number_(number), channel_(channel) {}

    int32_t bus_type_ = btPCI;
    uint32_t number_ = 0;
    int32_t channel_ = -1; // -1: the whole device
};

bool operator==(const CoreDeviceId& a, const CoreDeviceId& b);
inline bool operator!=(const CoreDeviceId& a, const CoreDeviceId& b) { return !(a == b); }
// By bus type, then number (unsigned), then channel (-1 first).
bool operator<(const CoreDeviceId& a, const CoreDeviceId& b);

// An identity with no fields of its own; it takes its tag from the "Device-Id" record.
mko::io::IMetaobject* instance(const CoreDeviceId*);

// The record form of an identity: only the fields of its bus type are written.
struct CoreDeviceId_io : mko::io::ISerializableImpl<CoreDeviceId_io, mko::io::ISerializableImplBase> {
    BusTypeId bustype = btPCI;
    int32_t bus = 0;
    int32_t device = 0;
    int32_t serial = 0;
    int32_t crate = 0;
    int32_t slot = 0;
    int32_t mezonine = 0;
    int32_t subdevice = -1;

    void before_load() override;
    void serialize(mko::io::IArchiveNode& node) override;

    void from_id(const CoreDeviceId& id);
    // Leaves the identity as it was for a bus type other than PCI, USB and VXI.
    void to_id(CoreDeviceId& id) const;
};

mko::io::IMetaobject* instance(const CoreDeviceId_io*);

// Builds the "Device-Id" metaobject at start-up.
void CoreDeviceId_io_metaobject_registrar();

} // namespace mko::core

MKO_ENUM_NAMES(mko::core::BusTypeId, {1, "PCI"}, {2, "USB"}, {3, "NULL"}, {4, "VXI"});
