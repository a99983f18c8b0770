// Registers (stored and computed), the command decoder, modes, flags and virtual registers.
#include "fixture.h"

#include <vector>

using namespace fixture;

// Checks the register model of an adapter through the different ways of reaching it: whole
// registers, single flags, masked fields (virtual registers) and lists of these. Some registers
// just store what is written, while others are computed from the clock, the pending interrupts or
// the selected mode, so what is read can differ from what was written. Commands and mode selection
// change that state, and several tests depend on the order of the two. Table-driven tests open an
// adapter anew for each row.
class TestRegisters : public QObject {
    Q_OBJECT
private slots:
    void init() { startStandardLibrary(); }
    void cleanupTestCase() { vx3emu_reset_library(); }

    void fieldsReadBackThroughOtherPaths_data();
    void fieldsReadBackThroughOtherPaths();
    void invalidCodes_data();
    void invalidCodes();
    void configureAppliesTheRtSequence_data();
    void configureAppliesTheRtSequence();
    void listCallsStopAtTheFirstFailure();
    void registerNumbersAreChecked();
    void vxiRefusesHighRegistersExcept33();
    void resetZeroesLowRegistersAndLeavesTheMode();
    void timeTagCountsInTheConfiguredUnit_data();
    void timeTagCountsInTheConfiguredUnit();
    void interruptStatusLatchesArePerHandle();
    void modesAndStart_data();
    void modesAndStart();
    void engineRegistersReadIdleValuesWhileNothingRuns();
};

void TestRegisters::fieldsReadBackThroughOtherPaths_data()
{
    QTest::addColumn<int>("presetReg");      // -1: none
    QTest::addColumn<int>("presetValue");
    QTest::addColumn<QString>("write");      // flag, flag-off, vreg, reg
    QTest::addColumn<uint>("code");          // flag/vreg code, or register number
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("read");       // vreg, reg, flag
    QTest::addColumn<uint>("readCode");
    QTest::addColumn<int>("readMask");
    QTest::addColumn<int>("expected");

    // A code holds the register number from bit 16 up and a bit mask in the low 16 bits, so
    // 0x20001 is bit 0x0001 of register 2.
    QTest::newRow("separate broadcast flag shows in CONFIG2")
        << -1 << 0 << "flag" << 0x20001u << 1 << "vreg" << uint(MSPV_CONFIG2) << 0x0001 << 1;
    QTest::newRow("RT address vreg shows in register 33")
        << -1 << 0 << "vreg" << uint(MSPV_RT_ADDRESS) << 5 << "reg" << 33u << 0x1F << 5;
    // The top bit of the code marks an inverted flag: setting it clears the bit. The preset 0xFFFF
    // makes the cleared bit visible.
    QTest::newRow("inverted flag clears its bit")
        << 1 << 0xFFFF << "flag" << 0x80010400u << 1 << "reg" << 1u << 0x0400 << 0;
    QTest::newRow("inverted flag switched off sets its bit")
        << 1 << 0 << "flag-off" << 0x80010400u << 0 << "reg" << 1u << 0x0400 << 0x0400;
    // Register 1 is 0, so bit 0x0800 is clear and the inverted flag reads as 1.
    QTest::newRow("inverted flag reads inverted")
        << 1 << 0 << "reg" << 1u << 0 << "flag" << 0x80010800u << 1 << 1;
    // Bits next to the field are written too, and the field read must leave them out: of 0x0698
    // only 0x0280 remains.
    QTest::newRow("time-tag unit written directly")
        << -1 << 0 << "reg" << 2u << (0x0400 | 0x0018 | 0x0280) << "vreg" << uint(MSPV_TIME_TAG_UNIT) << 0xFFFF << 0x0280;
    QTest::newRow("stack size written directly")
        << -1 << 0 << "reg" << 7u << (0x8000 | 0x4000) << "vreg" << uint(mspR_COMMAND_STACK_SIZE) << 0xFFFF << 0x4000;
    QTest::newRow("response time-out written directly")
        << -1 << 0 << "reg" << 9u << (0x0800 | 0x0600) << "vreg" << uint(MSPV_RESPONSE_TIMEOUT) << 0xFFFF << 0x0600;
    // Field values are given in their register position and not shifted down. The preset bit
    // 0x8000 survives, so the result is 0x8000 | 0x2000 = 0xA000.
    QTest::newRow("vreg value is in position and keeps other bits")
        << 7 << 0x8000 << "vreg" << uint(mspR_COMMAND_STACK_SIZE) << 0x2000 << "reg" << 7u << 0xFFFF << 0xA000;
    // Writing 0xFFFF to a field with mask 0x0380 sets just these bits and reports no error.
    QTest::newRow("vreg value outside the mask is ignored")
        << -1 << 0 << "vreg" << uint(MSPV_TIME_TAG_UNIT) << 0xFFFF << "reg" << 2u << 0xFFFF << 0x0380;
    // Number 0xFF selects the library's switches. They are reached with flag and field codes,
    // while a plain register read of 0xFF is refused.
    QTest::newRow("library switches live outside the simulator")
        << -1 << 0 << "flag" << 0xFF0002u << 1 << "vreg" << 0xFF0007u << 0xFFFF << 0x0002;
}

void TestRegisters::fieldsReadBackThroughOtherPaths()
{
    QFETCH(int, presetReg);
    QFETCH(int, presetValue);
    QFETCH(QString, write);
    QFETCH(uint, code);
    QFETCH(int, value);
    QFETCH(QString, read);
    QFETCH(uint, readCode);
    QFETCH(int, readMask);
    QFETCH(int, expected);

    const int h = openAdapter(k2604);
    // The preset goes in before the write under test, so that both changed and preserved bits can
    // be seen.
    if (presetReg >= 0)
        QCOMPARE(msp_WriteReg(h, uchar(presetReg), ushort(presetValue)), 0);

    if (write == QLatin1String("flag"))
        QCOMPARE(msp_SetFlag(h, code, 1), 0);
    else if (write == QLatin1String("flag-off"))
        QCOMPARE(msp_SetFlag(h, code, 0), 0);
    else if (write == QLatin1String("vreg"))
        QCOMPARE(msp_SetVReg(h, code, ushort(value)), 0);
    else
        QCOMPARE(msp_WriteReg(h, uchar(code), ushort(value)), 0);

    int got = -1;
    if (read == QLatin1String("vreg"))
        got = msp_GetVReg(h, readCode);
    else if (read == QLatin1String("reg"))
        got = msp_ReadReg(h, uchar(readCode));
    else
        got = msp_GetFlag(h, readCode);
    // Needed besides the value check: a failed read gives 0xFFFF, and 0xFFFF & 0x0001 = 1 would
    // match the first row's expected value.
    QCOMPARE(msp_GetLastError(), 0);
    QCOMPARE(got & readMask, expected);
}

void TestRegisters::invalidCodes_data()
{
    QTest::addColumn<uint>("code");
    QTest::addColumn<bool>("validAsFlag");
    QTest::newRow("empty mask") << 0x20000u << false;
    // 0x30001 names register 3, which takes commands and has no stored bits to set or clear.
    QTest::newRow("command register") << 0x30001u << false;
    // 0x40 is 64, one past the last register number, 63.
    QTest::newRow("register 64") << 0x400001u << false;
    QTest::newRow("register 254") << 0xFE0001u << false;
    // Bit 24 lies above the register number and is not the inversion mark, so the code is refused
    // instead of being cut down to register 2.
    QTest::newRow("stray bits above the register") << 0x01020001u << false;
    QTest::newRow("inverted: a flag, never a vreg") << 0x80020001u << true;
}

void TestRegisters::invalidCodes()
{
    QFETCH(uint, code);
    QFETCH(bool, validAsFlag);
    const int h = openAdapter(k2604);
    const int flagError = validAsFlag ? 0 : int(MSP_ERR_INVALID_FLAG);
    QCOMPARE(msp_SetFlag(h, code, 1), flagError);
    // The value is ignored, since the last error is what shows whether the code was accepted.
    msp_GetFlag(h, code);
    QCOMPARE(msp_GetLastError(), flagError);
    QCOMPARE(msp_SetVReg(h, code, 1), int(MSP_ERR_INVALID_VREG));
    QCOMPARE(msp_GetVReg(h, code), 0xFFFF);
    QCOMPARE(msp_GetLastError(), int(MSP_ERR_INVALID_VREG));
}

namespace {

// The flag list a remote terminal is programmed with (extended status layout).
std::vector<uint32_t> rtFlagList(bool withExtConfigFlag)
{
    std::vector<uint32_t> flags = {0x90800, 0x20400, 0x22000, 0x21000, 0x20002, 0xFF0004, 0x70001, 0x28000};
    // 0x200080 is a bit of register 32, which the VXI adapter refuses. That is why the list is
    // built with and without it.
    if (withExtConfigFlag)
        flags.push_back(0x200080);
    flags.push_back(0x90800);
    // MSP_FLAG_OFF marks an entry that is to be cleared, while the rest of the list is set, so one
    // list can do both.
    for (uint32_t code : {0x90100u, 0x90080u | MSP_FLAG_OFF, 0x98000u})
        flags.push_back(code);
    for (uint32_t code : {0x20800u, 0x20040u, 0x20020u, 0x20004u, 0x70040u, 0x70008u, 0x70010u, 0x70004u,
                          0x84000u, 0x82000u, 0x20001u, 0x88000u | MSP_FLAG_OFF})
        flags.push_back(code);
    flags.push_back(0x70020);
    for (uint32_t code : {0x10004u, 0x10010u, 0x10200u, 0x10008u, 0x10002u, 0x10800u, 0x10020u, 0x10100u,
                          0x10080u, 0x10040u})
        flags.push_back(code);
    // A code of 0 ends the list. Without it the library would read past the vector.
    flags.push_back(0);
    return flags;
}

} // namespace

void TestRegisters::configureAppliesTheRtSequence_data()
{
    QTest::addColumn<int>("dev");
    QTest::addColumn<bool>("withExtConfigFlag");
    QTest::addColumn<int>("expected");
    QTest::newRow("PCI") << int(k2614) << true << 0;
    QTest::newRow("VXI without the extended-config flag") << int(kVxi8347) << false << 0;
    QTest::newRow("VXI refuses the extended-config flag") << int(kVxi8347) << true << int(MSP_ERR_INVALID_PARAMETER);
}

void TestRegisters::configureAppliesTheRtSequence()
{
    QFETCH(int, dev);
    QFETCH(bool, withExtConfigFlag);
    QFETCH(int, expected);
    const int h = openAdapter(dev);
    const std::vector<uint32_t> flags = rtFlagList(withExtConfigFlag);
    const msp_REGVALUE regs[] = {{MSPV_TIME_TAG_UNIT, 0x0100}, {MSPV_RESPONSE_TIMEOUT, 0x0400},
                                 {mspR_COMMAND_STACK_SIZE, 0x2000}, {0, 0}};
    // One call selects the mode, then applies the flag list and the field list. A refused flag
    // makes the whole call return that error.
    QCOMPARE(msp_Configure(h, MSP_MODE_RT, flags.data(), regs), expected);
    QCOMPARE(msp_GetLastError(), expected);
    if (expected != 0)
        return;
    // The loop stops at the same {0, 0} entry that ends the list for the library. Values come back
    // as they were given, since both directions use the register position.
    for (const msp_REGVALUE &r : regs) {
        if (r.code == 0)
            break;
        QCOMPARE(msp_GetVReg(h, r.code), int(r.value));
    }
    QCOMPARE(int(msp_GetFlag(h, 0x70020)), 1);
    QCOMPARE(int(msp_GetFlag(h, 0x90080)), 0);   // applied "off"
    QCOMPARE(int(msp_GetFlag(h, 0x88000)), 0);
    QCOMPARE(int(msp_GetFlag(h, 0x20001)), 1);
    // 7 is the mask of the three switches together, so each of them must be on.
    QCOMPARE(msp_GetVReg(h, 0xFF0007), 7);       // RT selection switched the terminal on
}

void TestRegisters::listCallsStopAtTheFirstFailure()
{
    const int h = openAdapter(k2604);
    // The second code names the command register and fails. The flag before it stays set, with no
    // rollback, and the one after it is never applied.
    const uint32_t flags[] = {0x20001, 0x30001, 0x20002, 0};
    QCOMPARE(msp_SetFlagsIndirect(h, flags, 1), int(MSP_ERR_INVALID_FLAG));
    QCOMPARE(int(msp_GetFlag(h, 0x20001)), 1);
    QCOMPARE(int(msp_GetFlag(h, 0x20002)), 0);

    // The empty mask in the second entry stops this list. Register 33 keeps the 7 from the first
    // entry, and the field in register 9 stays 0.
    const msp_REGVALUE regs[] = {{0x21001F, 7}, {0x20000, 1}, {0x90600, 0x600}, {0, 0}};
    QCOMPARE(msp_SetVRegsIndirect(h, regs), int(MSP_ERR_INVALID_VREG));
    QCOMPARE(msp_GetVReg(h, 0x21001F), 7);
    QCOMPARE(msp_GetVReg(h, 0x90600), 0);

    // Null lists are empty lists.
    QCOMPARE(msp_Configure(h, MSP_MODE_BC, nullptr, nullptr), 0);
    QCOMPARE(msp_SetFlagsIndirect(h, nullptr, 1), 0);
    QCOMPARE(msp_SetVRegsIndirect(h, nullptr), 0);
}

void TestRegisters::registerNumbersAreChecked()
{
    const int h = openAdapter(k2604);
    QCOMPARE(msp_ReadReg(h, 64), 0xFFFF);
    QCOMPARE(msp_GetLastError(), int(MSP_ERR_INVALID_PARAMETER));
    QCOMPARE(msp_WriteReg(h, 64, 1), int(MSP_ERR_INVALID_PARAMETER));
    QCOMPARE(msp_ReadReg(h, 0xFF), 0xFFFF);   // the library switches are reached through flags only
    QCOMPARE(msp_GetLastError(), int(MSP_ERR_INVALID_PARAMETER));
    // 63 is the highest register number, and it stores all 16 bits.
    QCOMPARE(msp_WriteReg(h, 63, 0x1234), 0);
    QCOMPARE(msp_ReadReg(h, 63), 0x1234);
}

void TestRegisters::vxiRefusesHighRegistersExcept33()
{
    const int h = openAdapter(kVxi8347);
    QCOMPARE(msp_ReadReg(h, 32), 0xFFFF);
    QCOMPARE(msp_GetLastError(), int(MSP_ERR_INVALID_PARAMETER));
    QCOMPARE(msp_WriteReg(h, 32, 1), int(MSP_ERR_INVALID_PARAMETER));
    QCOMPARE(msp_WriteReg(h, 34, 1), int(MSP_ERR_INVALID_PARAMETER));
    QCOMPARE(msp_WriteReg(h, 33, 5), 0);
    QCOMPARE(msp_ReadReg(h, 33), 5);
    QCOMPARE(msp_GetLastError(), 0);
    // The terminal address field lives in register 33, so it stays usable on this adapter although
    // the registers around it are refused.
    QCOMPARE(msp_SetVReg(h, MSPV_RT_ADDRESS, 9), 0);
    QCOMPARE(msp_GetVReg(h, MSPV_RT_ADDRESS), 9);
}

void TestRegisters::resetZeroesLowRegistersAndLeavesTheMode()
{
    const int h = openAdapter(k2604);
    // These registers are not plain storage: 3 takes commands, 5 counts time and 6 shows pending
    // interrupts. Filling or comparing them would prove nothing about the reset.
    const QList<int> computed = {3, 5, 6};
    for (int reg = 0; reg < 64; ++reg)
        if (!computed.contains(reg))
            QCOMPARE(msp_WriteReg(h, uchar(reg), ushort(0x100 + reg)), 0);
    QCOMPARE(msp_SelectMode(h, MSP_MODE_RT), 0);
    QCOMPARE(msp_GetVReg(h, 0xFF0007), 7);

    // Written to register 3 rather than sent with msp_Command(), to show that the reset works by
    // this path as well.
    QCOMPARE(msp_WriteReg(h, 3, MSP_CMD_RESET), 0);
    for (int reg = 0; reg < 64; ++reg) {
        if (computed.contains(reg))
            continue;
        // Registers 0 to 31 are cleared and 32 to 63 keep their values; register 40 still reads
        // 0x100 + 40 = 0x128.
        QCOMPARE(msp_ReadReg(h, uchar(reg)), reg < 32 ? 0 : 0x100 + reg);
    }
    QCOMPARE(msp_GetVReg(h, 0xFF0007), 0);
    // No mode after a reset: a start has nothing to start.
    QCOMPARE(msp_Command(h, MSP_CMD_START), int(MSP_ERR_MODE_NOT_SELECTED));
}

void TestRegisters::timeTagCountsInTheConfiguredUnit_data()
{
    QTest::addColumn<int>("unitCode");
    QTest::addColumn<int>("unitUs");
    // Each step of 0x080 halves the unit, from 64 us down to 2 us at 0x280. The two codes after
    // that fall back to 64 us.
    QTest::newRow("0x000: 64 us") << 0x000 << 64;
    QTest::newRow("0x080: 32 us") << 0x080 << 32;
    QTest::newRow("0x100: 16 us") << 0x100 << 16;
    QTest::newRow("0x180: 8 us") << 0x180 << 8;
    QTest::newRow("0x200: 4 us") << 0x200 << 4;
    QTest::newRow("0x280: 2 us") << 0x280 << 2;
    QTest::newRow("0x300 counts as 64 us") << 0x300 << 64;
    QTest::newRow("0x380 counts as 64 us") << 0x380 << 64;
}

void TestRegisters::timeTagCountsInTheConfiguredUnit()
{
    QFETCH(int, unitCode);
    QFETCH(int, unitUs);
    const int h = openAdapter(k2604);
    QCOMPARE(msp_WriteReg(h, 2, ushort(0x0400 | unitCode)), 0);
    // Gives the counter something to lose: at 64 us it stands at 5000 / 64 = 78 before the reset,
    // so the 0 below comes from the command.
    vx3emu_advance(5000);
    QCOMPARE(msp_Command(h, MSP_CMD_TIMER_RESET), 0);
    QCOMPARE(msp_ReadReg(h, 5), 0);
    vx3emu_advance(1000);
    // Unfinished units are dropped: 1000 us are 15 counts of 64 us, or 500 counts of 2 us.
    QCOMPARE(msp_ReadReg(h, 5), 1000 / unitUs);
    // Counts modulo 65536.
    vx3emu_advance(uint64_t(65536) * uint64_t(unitUs));
    QCOMPARE(msp_ReadReg(h, 5), 1000 / unitUs);
    // 0x000A is timer reset plus start: the timer restarts before the start is judged.
    QCOMPARE(msp_Command(h, MSP_CMD_TIMER_RESET | MSP_CMD_START), int(MSP_ERR_MODE_NOT_SELECTED));
    QCOMPARE(msp_ReadReg(h, 5), 0);
}

void TestRegisters::interruptStatusLatchesArePerHandle()
{
    const int h = openAdapter(k2604);
    const int inspector = openBackDoor(k2604);

    QCOMPARE(vx3emu_force(k2604, VX3EMU_RAISE_STATUS15, 1), 0);
    QCOMPARE(msp_ReadReg(h, 6), 0x8000);
    QCOMPARE(msp_ReadReg(h, 6), 0);            // seen once per handle
    QCOMPARE(msp_ReadReg(inspector, 6), 0x8000); // the other reader still sees it

    // A field read consumes only the bits inside its mask.
    QCOMPARE(vx3emu_force(k2604, VX3EMU_RAISE_STATUS15, 1), 0);
    // The mask 0x0008 does not cover the pending 0x8000, so this read gives 0 and leaves that bit
    // for the next one.
    QCOMPARE(msp_GetVReg(h, 0x60008), 0);
    QCOMPARE(msp_GetVReg(h, MSPV_INTERRUPT_STATUS), 0x8000);
    QCOMPARE(msp_GetVReg(h, MSPV_INTERRUPT_STATUS), 0);

    // Acknowledge (0x0004), reset and mode selection clear it on every handle.
    const QList<int> clearingSteps = {0, 1, 2};
    for (const int step : clearingSteps) {
        // Raised again in each round, because the step before has already cleared it.
        QCOMPARE(vx3emu_force(k2604, VX3EMU_RAISE_STATUS15, 1), 0);
        if (step == 0)
            QCOMPARE(msp_Command(h, MSP_CMD_ACK), 0);
        else if (step == 1)
            QCOMPARE(msp_Command(h, MSP_CMD_RESET), 0);
        else
            QCOMPARE(msp_SelectMode(h, MSP_MODE_BC), 0);
        // The inspector has not read the bit since it was raised, so a 0 here can only come from
        // the clearing step.
        QCOMPARE(msp_ReadReg(inspector, 6), 0);
        QCOMPARE(msp_ReadReg(h, 6), 0);
    }
}

void TestRegisters::modesAndStart_data()
{
    QTest::addColumn<int>("dev");
    QTest::addColumn<int>("mode");   // 0: no selection
    QTest::addColumn<int>("selectError");
    QTest::addColumn<int>("startError");
    QTest::newRow("no mode") << int(k2604) << 0 << 0 << int(MSP_ERR_MODE_NOT_SELECTED);
    QTest::newRow("BC without a loaded frame") << int(k2604) << int(MSP_MODE_BC) << 0 << int(MSP_ERR_NOT_LOADED);
    QTest::newRow("RT start is a no-op") << int(k2604) << int(MSP_MODE_RT) << 0 << 0;
    QTest::newRow("MT without loaded rings") << int(k2604) << int(MSP_MODE_MT) << 0 << int(MSP_ERR_NOT_LOADED);
    // Selecting the off mode succeeds but leaves no mode selected, so the start fails as it does
    // without any selection.
    QTest::newRow("RT off ends in no mode") << int(k2604) << int(MSP_MODE_RT_OFF) << 0 << int(MSP_ERR_MODE_NOT_SELECTED);
    QTest::newRow("multi-RT type offers RT") << int(k2617) << int(MSP_MODE_RT) << 0 << 0;
    // A refused selection leaves the adapter without a mode, so the start reports the missing mode
    // and not the unsupported one.
    QTest::newRow("tester type offers no BC") << int(kTester2619) << int(MSP_MODE_BC) << int(MSP_ERR_UNSUPPORTED_MODE) << int(MSP_ERR_MODE_NOT_SELECTED);
    QTest::newRow("unknown mode") << int(k2604) << 0x8008 << int(MSP_ERR_UNSUPPORTED_MODE) << int(MSP_ERR_MODE_NOT_SELECTED);
}

void TestRegisters::modesAndStart()
{
    QFETCH(int, dev);
    QFETCH(int, mode);
    QFETCH(int, selectError);
    QFETCH(int, startError);
    const int h = openAdapter(dev);
    // The row with mode 0 skips the selection to test a start straight after opening.
    if (mode != 0)
        QCOMPARE(msp_SelectMode(h, mode), selectError);
    QCOMPARE(msp_Command(h, MSP_CMD_START), startError);
    QCOMPARE(msp_GetLastError(), startError);
}

void TestRegisters::engineRegistersReadIdleValuesWhileNothingRuns()
{
    const int h = openAdapter(k2604);
    // These values are stored before any mode is chosen, so the reads below show which bits an
    // engine replaces with its own.
    QCOMPARE(msp_WriteReg(h, 1, 0x0066), 0);
    QCOMPARE(msp_WriteReg(h, 11, 0x0055), 0);
    QCOMPARE(msp_WriteReg(h, 13, 0x0077), 0);
    QCOMPARE(msp_ReadReg(h, 1), 0x0066);   // no mode: stored values only
    QCOMPARE(msp_ReadReg(h, 11), 0x0055);

    QCOMPARE(msp_SelectMode(h, MSP_MODE_BC), 0);
    // In BC mode the bits 0x0006 come from the engine and read 0 while it is idle, leaving 0x0066
    // & ~0x0006 = 0x0060 of the stored value.
    QCOMPARE(msp_ReadReg(h, 1), 0x0060);   // enabled and pass bits belong to the (idle) BC
    QCOMPARE(int(msp_GetFlag(h, MSPF_BC_PASS_IN_PROGRESS)), 0);
    QCOMPARE(msp_ReadReg(h, 3), 0);
    QCOMPARE(msp_ReadReg(h, 11), 0);
    QCOMPARE(msp_ReadReg(h, 13), 0);

    QCOMPARE(msp_SelectMode(h, MSP_MODE_RT), 0);
    // The stored values were only hidden and return in RT mode. Register 13 does not, because
    // there it belongs to the terminal.
    QCOMPARE(msp_ReadReg(h, 1), 0x0066);
    QCOMPARE(msp_ReadReg(h, 13), 0);       // no command received yet
    QCOMPARE(msp_ReadReg(h, 11), 0x0055);
}

QTEST_GUILESS_MAIN(TestRegisters)
#include "tst_varnix3_registers.moc"
