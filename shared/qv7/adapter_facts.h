#pragma once
// What the inspector window shows of an adapter's description, and how the window fits
// itself to it: which RAM banks it offers, which register pages it keeps, its title and
// its logic-type label.

#include <QString>

#include <array>
#include <cstdint>

class BackDoorAccess;

namespace qv7 {

struct AdapterFacts {
    bool known = false;    // false: the library gave no description; the texts show "?"
    int logic_type = -1;   // logic type of the bus chip (0..4 or 255)
    int bus_type = 0;      // 1 PCI, 2 USB, 3 NULL, 4 VXI
    uint32_t bus_address = 0;
    QString serial;        // USB adapters
    uint32_t type_id = 0;
    QString type_name;
};

// The description of adapter `device`; an unknown one when the library's call fails
// (the record is never read unfilled).
AdapterFacts read_adapter_facts(const BackDoorAccess& access, int device);

enum Bank { kBankInt, kBankExtA, kBankExtB, kBankMonitor, kBankGsw, kBankCount };

// Which bank buttons of the RAM page are enabled, in the order of `Bank`.
std::array<bool, kBankCount> enabled_banks(const AdapterFacts& facts);

bool shows_bridge_page(const AdapterFacts& facts);
bool shows_multi_terminal_page(const AdapterFacts& facts);
bool shows_extension_page(const AdapterFacts& facts);

// "PCI#2#9", "USB#<serial>", "NULL#5", "VXI#1#2#4"; "?" when unknown.
QString device_descriptor(const AdapterFacts& facts);
// The type name, "?" when unknown.
QString type_name_text(const AdapterFacts& facts);
// "<type name> <logic-type name padded to 15>"; "? ?" when unknown.
QString logic_label_text(const AdapterFacts& facts);

} // namespace qv7
