/*
 * Wraps the adapter library's handle-based calls and splits a register address into bank and index
 * to choose between bridge and chip access. The register, RAM and bank calls need the handle that
 * open obtains, and the page set here shifts later RAM accesses. The object owns the handle and
 * releases it in close or on destruction.
 */
#include "shared/qv7/backdoor_access.h"

#include "varnix3.h"

#include <cerrno>
#include <cstdio>

namespace {

constexpr int kPageMask = 0xFFFF;
constexpr int kPageStep = 32;

int bank_of(int address)
{
    return address >> 16;
}

unsigned char index_of(int address)
{
    return static_cast<unsigned char>(address & 0xFF);
}

} // namespace

BackDoorAccess::~BackDoorAccess()
{
    close();
}

int BackDoorAccess::open(int device)
{
    // The system error means something only for what this open did.
    errno = 0;
    // Replaces the stored handle, so call close before opening again.
    m_handle = mspi_OpenBackDoor(device);
    m_libraryError = msp_GetLastError();
    // Saved before the printing below, which may itself change errno.
    m_systemError = errno;
    if (m_libraryError == 0)
        return 0;
    std::printf("open device error=%d\n", m_libraryError);
    std::fflush(stdout);
    return 2;
}

int BackDoorAccess::close()
{
    if (!m_handle)
        return 0;
    const int result = mspi_CloseAccess(m_handle);
    // Cleared so that a second close, such as the destructor's, makes no library call.
    m_handle = 0;
    return result;
}

int BackDoorAccess::switchBank(int bank)
{
    return m_handle ? mspi_SwitchBackDoorBank(m_handle, bank) : 0;
}

int BackDoorAccess::readReg(int address)
{
    if (!m_handle)
        return -1;
    // Tested before the bank, because 0x22 has bank 0 and would end in the default case.
    if (address == kFrequencyRegister)
        return msp_ReadReg(m_handle, kFrequencyRegister) & 0xFFFF;
    switch (bank_of(address)) {
    // A bridge register holding FFFFFFFF also reads as -1; chip values are masked to 0..0xFFFF and
    // cannot be mistaken for it.
    case kBridgeBank: return static_cast<int>(msp_LPCI_ReadReg(m_handle, index_of(address)));
    case kChipBank: return msp_ReadReg(m_handle, index_of(address)) & 0xFFFF;
    default: return -1;
    }
}

int BackDoorAccess::writeReg(int address, int value)
{
    if (!m_handle)
        return 0;
    switch (bank_of(address)) {
    case kBridgeBank: return msp_LPCI_WriteReg(m_handle, index_of(address), static_cast<uint32_t>(value));
    case kChipBank:
        return msp_WriteReg(m_handle, index_of(address), static_cast<unsigned short>(value & 0xFFFF));
    default: return 0; // the frequency register 0x22 (bank 0) included
    }
}

int BackDoorAccess::readRam(int address)
{
    if (!m_handle)
        return -1;
    // The sum wraps within 16 bits: page 0xFFF0 plus address 0x20 reaches word 0x0010.
    return msp_ReadRamW(m_handle, static_cast<unsigned short>((m_page + address) & kPageMask)) & 0xFFFF;
}

int BackDoorAccess::writeRam(int address, int value)
{
    if (!m_handle)
        return -1;
    msp_WriteRamW(m_handle, static_cast<unsigned short>((m_page + address) & kPageMask),
                  static_cast<unsigned short>(value & 0xFFFF));
    return 0;
}

int BackDoorAccess::setPage(int page)
{
    if (m_handle)
        m_page = page & kPageMask;
    return 0;
}

int BackDoorAccess::nextPage()
{
    return setPage(m_page + kPageStep);
}

int BackDoorAccess::previousPage()
{
    // Stepping back from page 0 gives -32, which the mask in setPage turns into 0xFFE0.
    return setPage(m_page - kPageStep);
}

int BackDoorAccess::page() const
{
    return m_handle ? m_page : 0;
}

int BackDoorAccess::deviceCount() const
{
    return msp_GetNumberOfDevices();
}

int BackDoorAccess::deviceInfo(int device, msp_DeviceInfoEx* record) const
{
    return msp_GetDeviceInfoEx(device, record);
}
