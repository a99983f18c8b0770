/*
 * Copies the library's description of an adapter into AdapterFacts and derives from it what the
 * window offers and prints. read_adapter_facts comes first; the other functions look at nothing
 * but its result. For an unknown adapter the default values flow through them and the texts become
 * question marks.
 */
#include "shared/qv7/adapter_facts.h"

#include "framework/core/base/text.h"
#include "shared/qv7/backdoor_access.h"
#include "shared/trace/render/message_names.h"

#include "varnix3.h"

namespace qv7 {

namespace {

constexpr uint32_t kVxiTypeWithoutExtensions = 0x8347;
constexpr int kMultiTerminalLogic = 4;
const QString kUnknown = QStringLiteral("?");

} // namespace

AdapterFacts read_adapter_facts(const BackDoorAccess& access, int device)
{
    // Zeroed, so that the null checks below also hold for string fields the library leaves
    // untouched.
    msp_DeviceInfoEx record{};
    AdapterFacts facts;
    if (access.deviceInfo(device, &record) != 0)
        return facts;
    facts.known = true;
    facts.logic_type = static_cast<int>(record.logic_type);
    facts.bus_type = record.bus_type;
    facts.bus_address = record.instance;
    if (record.serial)
        facts.serial = QString::fromWCharArray(record.serial);
    facts.type_id = record.type_id;
    if (record.type_name)
        facts.type_name = to_qstring(record.type_name);
    return facts;
}

std::array<bool, kBankCount> enabled_banks(const AdapterFacts& facts)
{
    //                   Int    Ext A  Ext B  Monitor GSW
    switch (facts.logic_type) {
    case 0:
    case 255: return {true, true, true, false, false};
    case 1: return {true, true, false, false, false};
    case 2: return {false, false, false, true, true};
    // Ext B depends on the type id as well: 0x8347 loses it, other ids keep it.
    case 3: return {true, false, facts.type_id != kVxiTypeWithoutExtensions, true, true};
    // Logic type 4 and the -1 of an unknown adapter end here, with no bank enabled.
    default: return {false, false, false, false, false};
    }
}

bool shows_bridge_page(const AdapterFacts& facts)
{
    return facts.bus_type == msp_Bus_PCI;
}

bool shows_multi_terminal_page(const AdapterFacts& facts)
{
    return facts.logic_type == kMultiTerminalLogic;
}

bool shows_extension_page(const AdapterFacts& facts)
{
    // An unknown adapter has type id 0 and so keeps the page.
    return facts.type_id != kVxiTypeWithoutExtensions;
}

QString device_descriptor(const AdapterFacts& facts)
{
    if (!facts.known)
        return kUnknown;
    const uint32_t a = facts.bus_address;
    QString bus_part;
    switch (facts.bus_type) {
    // Bus number in bits 16 to 23, device number in bits 11 to 15: 0x24800 gives 2#9.
    case msp_Bus_PCI: bus_part = QStringLiteral("%1#%2").arg((a >> 16) & 0xFF).arg((a >> 11) & 0x1F); break;
    case msp_Bus_USB: bus_part = facts.serial; break;
    case msp_Bus_VXI:
        // Four bits per part: 0x10204 gives 1#2#4.
        bus_part = QStringLiteral("%1#%2#%3").arg((a >> 16) & 0xF).arg((a >> 8) & 0xF).arg(a & 0xF);
        break;
    default: bus_part = QString::number(a); break;
    }
    // Both texts go in with one arg call, so a percent sign in a serial is not taken for a place
    // marker.
    return QStringLiteral("%1#%2").arg(QLatin1String(bus_type_name(facts.bus_type)), bus_part);
}

QString type_name_text(const AdapterFacts& facts)
{
    return facts.known ? facts.type_name : kUnknown;
}

QString logic_label_text(const AdapterFacts& facts)
{
    if (!facts.known)
        return QStringLiteral("? ?");
    return QStringLiteral("%1 %2").arg(facts.type_name, QLatin1String(logic_type_name(facts.logic_type)));
}

} // namespace qv7
