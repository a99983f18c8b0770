/*
 * Feeds the adapter library's null driver from a list of records that tests can rewrite. `start`
 * parses the textual specs into that list, registers a table of callbacks and starts the driver;
 * the library then asks `count` and `device_info` for what it should see. The setters change the
 * same records, so they need a preceding `start`, and an index outside the list throws.
 */
#include "tests/framework/core/scripted_adapters.h"

namespace fixture {

std::vector<ScriptedAdapters::Adapter>& ScriptedAdapters::adapters()
{
    // One list for the whole process, created on first use: the library's callbacks are static and
    // have no object to find it through.
    static std::vector<Adapter> all;
    return all;
}

int ScriptedAdapters::open(int) { return 0; }
int ScriptedAdapters::close(int) { return 0; }
uint16_t ScriptedAdapters::read(int, int, uint32_t) { return 0; }
int ScriptedAdapters::write(int, int, uint32_t, uint16_t) { return 0; }
int ScriptedAdapters::count() { return int(adapters().size()); }

int ScriptedAdapters::device_info(int index, const msp_DeviceInfoEx** record, const null_DeviceTypeInfo** type)
{
    Adapter& adapter = adapters().at(size_t(index));
    // The pointer is set anew on each call, because copying an Adapter into the list, or the list
    // growing, moves the string and would leave an earlier pointer dangling.
    adapter.record.serial = adapter.serial.c_str();
    *record = &adapter.record;
    *type = null_GetDeviceTypeInfo(adapter.record.type_id);
    return 0;
}

mko::core::CoreDeviceId parse_identity(const QString& text)
{
    // "PCI#2#8" splits into "PCI", "2" and "8". A prefix other than USB, NULL or VXI is taken as
    // PCI, and a missing fourth VXI part counts as 0.
    const QStringList parts = text.split(QLatin1Char('#'));
    if (parts[0] == QLatin1String("USB"))
        return mko::core::CoreDeviceId::usb(parts[1].toUInt());
    if (parts[0] == QLatin1String("NULL"))
        return mko::core::CoreDeviceId::null_device(parts[1].toUInt());
    if (parts[0] == QLatin1String("VXI"))
        return mko::core::CoreDeviceId::vxi(parts[1].toUInt(), parts[2].toUInt(), parts.value(3).toUInt());
    return mko::core::CoreDeviceId::pci(mko::core::CoreDeviceId::pci_number(parts[1].toUInt(), parts[2].toUInt()), -1);
}

void ScriptedAdapters::start(const QStringList& specs)
{
    vx3emu_reset_library();
    adapters().clear();
    for (const QString& spec : specs) {
        // For "PCI#2#8/2604" the identity is "PCI#2#8", and the type "2604" is read as
        // hexadecimal, 0x2604.
        const mko::core::CoreDeviceId id = parse_identity(spec.section(QLatin1Char('/'), 0, 0));
        Adapter adapter;
        adapter.record.bus_type = id.bus_type();
        adapter.record.type_id = spec.section(QLatin1Char('/'), 1, 1).toUInt(nullptr, 16);
        // A USB adapter is told apart by its serial text, the others by their instance number.
        if (id.bus_type() == msp_Bus_USB)
            adapter.serial = std::to_wstring(id.number());
        else
            adapter.record.instance = id.number();
        adapters().push_back(adapter);
    }
    // Static, so the table outlives this call; it has to be registered before the driver starts on
    // the next lines.
    static const null_SimulatorTable table = {open, close, read, write, count, nullptr, device_info};
    null_SetSimulator(&table);
    msp_StartupDrv(MSP_DRIVER_NULL);
}

void ScriptedAdapters::set_type(int index, uint32_t type_id)
{
    adapters().at(size_t(index)).record.type_id = type_id;
}

void ScriptedAdapters::set_busy(int index, bool busy)
{
    adapters().at(size_t(index)).record.busy = busy ? 1 : 0;
}

void ScriptedAdapters::set_logic_type(int index, uint32_t logic_type)
{
    adapters().at(size_t(index)).record.logic_type = logic_type;
}

} // namespace fixture
