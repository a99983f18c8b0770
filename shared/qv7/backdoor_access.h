#pragma once
// One adapter reached through the adapter library's back door: the local registers of its
// PCI bridge, the registers of its bus chip and single words of its RAM.
//
// A register address carries its bank in the upper half and the register index in its low
// byte (bits 8 to 15 are ignored):
//   bank 2: bridge local registers (32 bits), index = register offset / 4;
//   bank 3: bus-chip registers (16 bits), index = chip register number;
//   exactly 0x22: chip register 0x22, which tells the adapter's clock frequency.
// Every other address, bank 1 (PCI configuration) included, is neither read nor written.
// RAM word addresses are offset by a page: (page + address) & 0xFFFF.
//
// Every operation on a closed object (no handle) makes no library call. GUI thread only.

struct msp_DeviceInfoEx;

class BackDoorAccess {
public:
    static constexpr int kFrequencyRegister = 0x22;
    static constexpr int kBridgeBank = 2;
    static constexpr int kChipBank = 3;

    BackDoorAccess() = default;
    ~BackDoorAccess();
    BackDoorAccess(const BackDoorAccess&) = delete;
    BackDoorAccess& operator=(const BackDoorAccess&) = delete;

    // Opens the back door of adapter `device` (the library's 0-based index) and keeps the
    // handle whatever the outcome. When the library reports an error it prints
    // "open device error=<code>" to the standard output and answers 2; else 0.
    int open(int device);
    // Releases the handle; the library's answer, 0 when there was none.
    int close();
    // Later RAM word calls reach bank 0..4 (Int, Ext A, Ext B, Monitor, GSW).
    int switchBank(int bank);

    // The register's value (16-bit registers in the low half), or -1 for an address that
    // is not served or without a handle.
    int readReg(int address);
    // The library's answer; 0 when nothing was written.
    int writeReg(int address, int value);

    // The word 0..0xFFFF at page + address, or -1 without a handle.
    int readRam(int address);
    // 0 when written (the library's answer is not passed on), -1 without a handle.
    int writeRam(int address, int value);

    // The page changes only while the object is open; it survives a close but reads 0 then.
    int setPage(int page);
    int nextPage();
    int previousPage();
    int page() const;

    int deviceCount() const;
    // Fills `record` for adapter `device`; needs no handle. The library's answer.
    int deviceInfo(int device, msp_DeviceInfoEx* record) const;

    int handle() const { return m_handle; }
    int libraryError() const { return m_libraryError; }
    // The system's error number right after the last open (errno).
    int systemError() const { return m_systemError; }

private:
    int m_page = 0;
    int m_handle = 0;
    int m_libraryError = 0;
    int m_systemError = 0;
};
