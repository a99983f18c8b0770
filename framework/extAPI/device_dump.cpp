// Memory and register dump files: a script copies a stretch of an adapter's memory, or
// its first sixteen registers, into a text file. The adapter is read directly through the
// adapter library, not through the device's control; register 6 through the keeper of its
// latches, so that a dump of a running device takes nothing from its trace.

#include "framework/extAPI/devices.h"

#include "framework/core/base/text.h"
#include "framework/core/core_device.h"
#include "framework/core/device_info.h"
#include "framework/core/msp_error.h"
#include "framework/core/status_latches.h"
#include "framework/io/file_errors.h"
#include "framework/io/read_only_file.h"
#include "framework/io/regular_file.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "varnix3.h"

namespace mko::extAPI {

namespace {

constexpr unsigned long kWordsPerLine = 16;
// The library takes 16-bit addresses and counts: the last word 0xffff, at most 0xffff words.
constexpr uint64_t kDefaultBankEnd = 0x10000;
constexpr unsigned long kDefaultBankMostWords = 0xffff;
constexpr uint64_t kTesterBankAddresses = uint64_t(1) << 32;
constexpr int kAddressOutOfRam = 8;

const char* const kRegisterNames[] = {
    "mspRR_INTERRUPT_MASK",
    "mspRR_CONFIG1",
    "mspRR_CONFIG2",
    "mspRR_COMMAND (mspRR_COMMAND_STACK_POINTER)",
    "mspRR_CONTROL_WORD",
    "mspRR_TIME_TAG",
    "mspRR_INTERRUPT_STATUS",
    "mspRR_CONFIG3",
    "mspRR_CONFIG4",
    "mspRR_CONFIG5",
    "mspRR_DATA_STACK_ADDRESS",
    "mspRR_FRAME_TIME_REMAINING",
    "mspRR_MESSAGE_TIME_REMAINING",
    "mspRR_BC_FRAME_TIME(mspRR_RT_LAST_COMMAND, mspRR_MT_TRIGGER)",
    "mspRR_RT_STATUS_WORD",
    "mspRR_RT_BIT_WORD",
};

[[noreturn]] void fail(const QString& text)
{
    throw std::runtime_error(to_std_string(text));
}

QString range_text(unsigned long address, unsigned long size)
{
    return QStringLiteral("0x%1, %2").arg(address, 0, 16).arg(size);
}

// A range the library cannot read whole is refused before a buffer of its size exists:
// the default bank takes 16-bit addresses and counts, the tester bank ends where the
// generator's memory ends (a one-word read of the range's last word tells). Returns the
// library's code when that read failed otherwise (no generator memory at all, say).
int check_range(int handle, unsigned long address, unsigned long size, Device::MemoryBank bank)
{
    if (size == 0)
        return 0;
    const uint64_t end = uint64_t(address) + size;
    if (bank == Device::DefaultBank) {
        if (end > kDefaultBankEnd || size > kDefaultBankMostWords)
            fail(QCoreApplication::translate("mko::extAPI::Device",
                                             "Диапазон дампа (адрес, слов: %1) не умещается в 16-разрядные адреса "
                                             "(не более 65535 слов, до адреса 0xffff)")
                     .arg(range_text(address, size)));
        return 0;
    }
    if (bank != Device::AdditionalTesterBank)
        return 0; // refused below
    unsigned short last_word = 0;
    const int code = end > kTesterBankAddresses ? kAddressOutOfRam
                                                : msp_WGReadRamBLK(handle, uint32_t(end - 1), &last_word, 1);
    if (code == kAddressOutOfRam)
        fail(QCoreApplication::translate("mko::extAPI::Device",
                                         "Диапазон дампа (адрес, слов: %1) выходит за пределы памяти генератора")
                 .arg(range_text(address, size)));
    return code;
}

// The text of a read that failed, in words; the library's name of the code stays for the expert.
QString read_failure_text(int code, unsigned long address, unsigned long size)
{
    const QString library = to_qstring(msp::error_text(code));
    if (code == kAddressOutOfRam)
        return QCoreApplication::translate("mko::extAPI::Device",
                                           "Диапазон дампа (адрес, слов: %1) выходит за пределы памяти адаптера (%2)")
            .arg(range_text(address, size), library);
    return QCoreApplication::translate("mko::extAPI::Device",
                                       "Не удалось прочитать память адаптера для дампа (адрес, слов: %1): %2")
        .arg(range_text(address, size), library);
}

void add_line(QByteArray& text, const QString& line)
{
    text += line.toLocal8Bit();
    text += '\n';
}

// A write cut short (a full disk) may leave no error on the file.
mko::utils::QFileError write_error(const QFileDevice& file)
{
    if (file.error() != QFileDevice::NoError)
        return mko::utils::QFileError(file);
    return mko::utils::QFileError(QFileDevice::WriteError, file.fileName());
}

// Writes the whole dump at once, so a failure leaves the file as it was. "Truncate" writes
// a new file and puts it in the place of the named one only when it is complete; "Append"
// takes back what it added when the write fails.
void write_dump_file(const QString& file_name, QIODevice::OpenMode mode, const QByteArray& text)
{
    // A new file would take the place of a device or a pipe, and writing into a pipe waits
    // for a reader: a dump goes into a regular file only.
    if (mko::io::is_other_than_regular_file(file_name))
        fail(mko::io::not_regular_file_text(file_name));
    if (mode & QIODevice::Truncate) {
        // A new file would replace a read-only one: for the user it cannot be opened.
        if (mko::io::is_read_only_file(file_name))
            throw mko::utils::QFileError(QFileDevice::OpenError, file_name);
        // Flushed before the commit: a commit does not look at a failure of its own flush.
        QSaveFile file(file_name);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Text) || file.write(text) != text.size() || !file.flush() ||
            !file.commit())
            throw write_error(file);
        return;
    }
    // Without a mode part (no script gives that) the words go over the file's first bytes.
    // Unbuffered: nothing of a failed write is left to be written when the file closes.
    QFile file(file_name);
    if (!file.open(mode | QIODevice::ReadWrite | QIODevice::Text | QIODevice::Unbuffered))
        throw mko::utils::QFileError(file);
    const qint64 size_before = file.size();
    if (file.write(text) != text.size()) {
        const mko::utils::QFileError error = write_error(file);
        if (mode & QIODevice::Append)
            file.resize(size_before);
        throw error;
    }
}

// "00000100: 0001 0002 …": the address of the line's first word, then its words.
QString data_line(uint32_t address, const unsigned short* words, unsigned long count)
{
    QString line = QStringLiteral("%1:").arg(address, 8, 16, QLatin1Char('0'));
    for (unsigned long i = 0; i < count; ++i)
        line += QStringLiteral(" %1").arg(words[i], 4, 16, QLatin1Char('0'));
    return line;
}

} // namespace

int Device::open_adapter_handle() const
{
    const mko::core::iface::DeviceInfo& device = record();
    if (device.dev_class() != mko::core::dcMKO)
        throw std::runtime_error("Not supported operation for not MKO devices");
    mko::core::CoreDevice* adapter = device.mko_dev();
    // An object of an earlier opening never reads the adapter of a later one.
    if (!adapter || !adapter->is_open() || !hold_->in_force())
        fail_not_open();
    return adapter->handle();
}

void Device::dump(const QString& file_name, QIODevice::OpenMode mode, unsigned long address, unsigned long size,
                  MemoryBank bank)
{
    qDebug("(%s, %d): begin", Q_FUNC_INFO, __LINE__);
    const int handle = open_adapter_handle();
    int code = check_range(handle, address, size, bank);

    std::vector<unsigned short> words;
    QString header;
    switch (bank) {
    case DefaultBank:
        header = QStringLiteral("Bank: DefaultBank");
        if (size > 0) {
            words.assign(size, 0);
            code = msp_ReadRamBLK(handle, static_cast<unsigned short>(address), words.data(),
                                  static_cast<unsigned short>(size));
        }
        break;
    case AdditionalTesterBank:
        header = QStringLiteral("Bank: AdditionalTesterBank");
        if (size > 0 && code == 0) {
            words.assign(size, 0);
            code = msp_WGReadRamBLK(handle, uint32_t(address), words.data(), uint32_t(size));
        }
        break;
    default:
        throw std::runtime_error(cp1251("Неизвестный банк памяти"));
    }
    // Words the library did not read are never printed as memory contents; the file is
    // touched only once the read succeeded.
    if (code != 0)
        fail(read_failure_text(code, address, size));
    QByteArray text;
    add_line(text, header);
    for (unsigned long offset = 0; offset < size; offset += kWordsPerLine) {
        const unsigned long count = std::min(kWordsPerLine, size - offset);
        add_line(text, data_line(uint32_t(address + offset), words.data() + offset, count));
    }
    write_dump_file(file_name, mode, text);
}

void Device::dump_registers(const QString& file_name, QIODevice::OpenMode mode)
{
    qDebug("(%s, %d): begin", Q_FUNC_INFO, __LINE__);
    const int handle = open_adapter_handle();
    QByteArray text;
    for (unsigned char reg = 0; reg < 16; ++reg) {
        const unsigned value = unsigned(mko::core::look_at_register(handle, reg)) & 0xFFFFu;
        add_line(text, QStringLiteral("%1: %2")
                           .arg(QLatin1String(kRegisterNames[reg]))
                           .arg(value, 4, 16, QLatin1Char('0')));
    }
    write_dump_file(file_name, mode, text);
}

} // namespace mko::extAPI
