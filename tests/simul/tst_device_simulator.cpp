/*
 * Checks the simulated adapters through two doors: the msp_ library calls and CoreDevice on one
 * side, and direct open, read, write and close calls on the DeviceSimulator singleton on the
 * other. Devices are addressed by index, and an index has to be opened before its registers and
 * memories answer. Because the simulator is one shared instance, init() resets the library and
 * starts the full set before each test, and cleanup() resets it again. Refusal has a fixed form
 * throughout: a write returns 2 and a read gives 0xFFFF.
 */
#include "framework/core/base/text.h"
#include "framework/core/core_device.h"
#include "simul/device_simulator.h"
#include "tests/support/test_main.h"

#include "varnix3_emu.h"

using mko::core::CoreDevice;
using simul::DeviceSimulator;

namespace {

struct ExpectedAdapter {
    const char* id;
    int bus_type;
    bool busy;
};

// A row's place is the device index: adapters() compares device i with row i, so the order matters
// as much as the contents.
const ExpectedAdapter kAdapters[] = {
    {"PCI#1#7", msp_Bus_PCI, true},  {"PCI#2#8", msp_Bus_PCI, false},  {"PCI#2#10", msp_Bus_PCI, false},
    {"PCI#2#11", msp_Bus_PCI, false}, {"PCI#3#12", msp_Bus_PCI, false}, {"PCI#3#13", msp_Bus_PCI, false},
    {"USB#11", msp_Bus_USB, false},  {"USB#12", msp_Bus_USB, false},   {"VXI#1#2#4", msp_Bus_VXI, false},
};

// Gives the first index whose record has this type, or -1 when none has; the caller notices a miss
// only through the open that follows.
int index_of_type(uint32_t type_id)
{
    for (int i = 0; i < simul::kMaxSimulatedDevices; ++i)
        if (simul::simulated_device_record(i).type_id == type_id)
            return i;
    return -1;
}

} // namespace

class DeviceSimulatorTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        vx3emu_reset_library();
        DeviceSimulator::instance().start(simul::kMaxSimulatedDevices);
    }
    // QtTest also runs this after a failed check, which returns from the test before its own
    // close.
    void cleanup() { vx3emu_reset_library(); }

    void adapters_data();
    void adapters();
    void power_off_clears_the_chip_registers();
    void command_register_holds_nothing();
    void vxi_type_has_only_register_33_above_31();
    void opens_share_one_register_set();
    void out_of_range_requests_are_refused_data();
    void out_of_range_requests_are_refused();
    void other_spaces();
    void multi_terminal_type_gets_four_times_the_ram();
};

void DeviceSimulatorTest::adapters_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("shortset") << 3;
    QTest::newRow("full set") << 9;
    // Asking for 12 must yield the 9 that exist, not an error.
    QTest::newRow("more than there are") << 12;
}

void DeviceSimulatorTest::adapters()
{
    QFETCH(int, count);
    // init() has already started the full set, so the library is reset again before starting with
    // the row's count.
    vx3emu_reset_library();
    DeviceSimulator::instance().start(count);
    // The cap also keeps the loop inside kAdapters, so the 9 has to follow the table's length.
    const int expected = std::min(count, 9);
    QCOMPARE(msp_GetNumberOfDevices(), expected);
    for (int i = 0; i < expected; ++i) {
        CoreDevice device(i);
        QCOMPARE(to_qstring(device.id_string()), QString::fromLatin1(kAdapters[i].id));
        QCOMPARE(int(device.bus_type()), kAdapters[i].bus_type);
        QCOMPARE(device.is_busy(), kAdapters[i].busy);
        QCOMPARE(device.dev_no(), i);
        QVERIFY(device.is_present());
    }
}

void DeviceSimulatorTest::power_off_clears_the_chip_registers()
{
    const int handle = msp_OpenEx(1, 0);
    QVERIFY(handle != 0);
    QCOMPARE(msp_WriteReg(handle, 7, 0x1234), 0);
    QCOMPARE(msp_WriteReg(handle, 40, 0x5678), 0);
    // Writing 1 to register 3 is the power-off: register 7 falls back to 0 while register 40 keeps
    // 0x5678.
    QCOMPARE(msp_WriteReg(handle, 3, 1), 0);
    QCOMPARE(msp_ReadReg(handle, 7), 0);
    QCOMPARE(msp_ReadReg(handle, 40), 0x5678);
    msp_Close(handle);
}

void DeviceSimulatorTest::command_register_holds_nothing()
{
    DeviceSimulator& simulator = DeviceSimulator::instance();
    QCOMPARE(simulator.open(1), 0);
    simulator.write(1, NULL_SPACE_REGS, 7, 0x1234);
    QCOMPARE(simulator.write(1, NULL_SPACE_REGS, 3, 2), 0);
    QCOMPARE(int(simulator.read(1, NULL_SPACE_REGS, 3)), 0);
    QCOMPARE(int(simulator.read(1, NULL_SPACE_REGS, 7)), 0x1234); // 2 is no power-off
    simulator.close(1);
}

void DeviceSimulatorTest::vxi_type_has_only_register_33_above_31()
{
    const int vxi = index_of_type(0x8347);
    const int handle = msp_OpenEx(vxi, 0);
    QVERIFY(handle != 0);
    QCOMPARE(msp_WriteReg(handle, 33, 0x21), 0);
    QCOMPARE(msp_ReadReg(handle, 33), 0x21);
    // Register 32 is refused though its neighbour 33 works. Only the low 16 bits of the read are
    // compared, and the error code is fetched straight after it.
    QCOMPARE(msp_WriteReg(handle, 32, 0x20), 2);
    QCOMPARE(msp_ReadReg(handle, 32) & 0xFFFF, 0xFFFF);
    QCOMPARE(msp_GetLastError(), 2);
    msp_Close(handle);
}

void DeviceSimulatorTest::opens_share_one_register_set()
{
    DeviceSimulator& simulator = DeviceSimulator::instance();
    QCOMPARE(simulator.open(2), 0);
    QCOMPARE(simulator.open(2), 0);
    simulator.write(2, NULL_SPACE_REGS, 9, 0xAA);
    simulator.write(2, NULL_SPACE_RAM, 100, 0xBB);
    // Two opens need two closes: this first one must leave the memories alone, and the second
    // frees them.
    simulator.close(2);
    QCOMPARE(int(simulator.read(2, NULL_SPACE_REGS, 9)), 0xAA); // still the same set
    QCOMPARE(int(simulator.read(2, NULL_SPACE_RAM, 100)), 0xBB);
    simulator.close(2);
    QCOMPARE(int(simulator.read(2, NULL_SPACE_REGS, 9)), 0xFFFF); // freed: refused
    QCOMPARE(simulator.open(2), 0);
    QCOMPARE(int(simulator.read(2, NULL_SPACE_REGS, 9)), 0); // fresh, zeroed memories
    simulator.close(2);
}

void DeviceSimulatorTest::out_of_range_requests_are_refused_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("space");
    QTest::addColumn<uint>("address");
    QTest::addColumn<bool>("opened");
    // Valid indexes run from 0 to 8, so 9 is the first one past the end.
    QTest::newRow("index at the count") << 9 << 0 << 1u << false;
    QTest::newRow("negative index") << -1 << 0 << 1u << false;
    QTest::newRow("unopened slot") << 4 << 0 << 1u << false;
    // Register 63 is the last one, read back as 0 after the refusal.
    QTest::newRow("register 64") << 1 << 0 << 64u << true;
    QTest::newRow("address past the RAM") << 1 << 1 << 0x7FFFFFFFu << true;
    QTest::newRow("external RAM of a non-tester type") << 1 << 2 << 0u << true;
}

void DeviceSimulatorTest::out_of_range_requests_are_refused()
{
    QFETCH(int, index);
    QFETCH(int, space);
    QFETCH(uint, address);
    QFETCH(bool, opened);
    DeviceSimulator& simulator = DeviceSimulator::instance();
    if (opened)
        QCOMPARE(simulator.open(index), 0);
    QCOMPARE(simulator.write(index, space, address, 0x55), 2);
    QCOMPARE(int(simulator.read(index, space, address)), 0xFFFF);
    if (opened) {
        // Nothing nearby was corrupted.
        QCOMPARE(int(simulator.read(index, NULL_SPACE_REGS, 63)), 0);
        simulator.close(index);
    }
}

void DeviceSimulatorTest::other_spaces()
{
    DeviceSimulator& simulator = DeviceSimulator::instance();
    QCOMPARE(simulator.open(1), 0);
    // Unlike the refused requests, a write to space 3 reports success, yet nothing is stored and
    // the read gives 0.
    QCOMPARE(simulator.write(1, 3, 0, 0x77), 0);
    QCOMPARE(int(simulator.read(1, 3, 0)), 0);
    simulator.close(1);
}

void DeviceSimulatorTest::multi_terminal_type_gets_four_times_the_ram()
{
    for (int index = 0; index < simul::kMaxSimulatedDevices; ++index) {
        const null_DeviceTypeInfo* type = null_GetDeviceTypeInfo(simul::simulated_device_record(index).type_id);
        QVERIFY(type);
        uint16_t modes = 0;
        // The list of mode sets ends at a zero entry and may be null; all its bits are gathered
        // into one mask.
        for (const int16_t* set = type->mode_sets; set && *set; ++set)
            modes |= uint16_t(*set);
        const uint32_t larger = std::max(type->ram_words_a, type->ram_words_b);
        // With a larger size of 4096 words and bit 0x40 set, 16384 words are expected: address
        // 16383 reads 0 and 16384 is refused.
        const uint32_t expected = (modes & 0x40) ? larger * 4 : larger;
        DeviceSimulator& simulator = DeviceSimulator::instance();
        QCOMPARE(simulator.open(index), 0);
        QCOMPARE(int(simulator.read(index, NULL_SPACE_RAM, expected - 1)), 0);
        QCOMPARE(int(simulator.read(index, NULL_SPACE_RAM, expected)), 0xFFFF);
        const bool tester = modes & 0x20;
        // Compares two truths, so external RAM must answer on a type with bit 0x20 and a nonzero
        // size, and must be refused on the others.
        QCOMPARE(simulator.read(index, NULL_SPACE_EXT, 0) == 0, tester && type->ext_ram_words > 0);
        simulator.close(index);
    }
}

TAVRIN_TEST_MAIN(DeviceSimulatorTest)
#include "tst_device_simulator.moc"
