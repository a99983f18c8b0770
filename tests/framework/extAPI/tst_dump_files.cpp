// Memory and register dump files of simulated adapters: the lines, the file modes, the
// refused ranges and the failures of the read and of the file.

#include "framework/core/base/text.h"
#include "framework/core/core_device.h"
#include "framework/core/device_mgr.h"
#include "framework/core/msp_error.h"
#include "framework/extAPI/devices.h"
#include "framework/io/file_errors.h"
#include "tests/framework/core/adapter_fixture.h"
#include "tests/support/files.h"
#include "tests/support/full_disk.h"
#include "tests/support/open_project.h"
#include "tests/support/test_main.h"

#include <QDir>
#include <QTemporaryDir>

#include <functional>
#include <stdexcept>

#include <sys/stat.h>

#include "varnix3_emu.h"

using mko::extAPI::Device;

namespace {

// The first present adapter of the type, opened; null when there is none.
mko::core::iface::DeviceInfo* open_adapter_of_type(int type_id)
{
    // The manager comes from the global application, so a project must be open and initialised
    // before this is called; init() below does both.
    mko::core::DeviceMgr* manager = mko::core::application().device_mgr();
    for (int i = 0; i < manager->device_count(); ++i) {
        mko::core::iface::DeviceInfo* device = manager->device_at(i);
        // The class is tested first, so mko_dev_info() is reached just for records of class dcMKO.
        // The first match decides: if its open(0) fails the result is null, and a second adapter
        // of the same type is not tried.
        if (device->dev_class() == mko::core::dcMKO && device->mko_dev_info()->is_present()
            && device->mko_dev_info()->dev_type_id() == type_id)
            return device->mko_dev()->open(0) ? device : nullptr;
    }
    return nullptr;
}

// Runs the call and gives back the text of its exception, or an empty string when nothing was
// thrown. Comparing the result with a non-empty message therefore also proves that the call threw.
// An exception not derived from std::exception passes through.
QString error_of(const std::function<void()>& call)
{
    try {
        call();
    } catch (const std::exception& error) {
        return to_qstring(error.what());
    }
    return QString();
}

constexpr int kBusAdapter = 0x2604;  // 4096 words of memory, no generator
constexpr int kTesterAdapter = 0x2619; // 65536 words of generator memory

// Memory words 0xab00 + offset from `address` on (default bank), or in the generator's memory.
void fill_memory(int handle, unsigned address, int count, Device::MemoryBank bank)
{
    // A QCOMPARE that fails here records the failure but returns from this helper alone, so the
    // calling test still goes on to its dump.
    for (int i = 0; i < count; ++i) {
        // The word depends on the offset and not on the address, so a dump from 0x100 and one from
        // 0x200 show the same words: offset 16 is ab10 in both.
        const unsigned short word = static_cast<unsigned short>(0xab00 + i);
        // The two memories are written by different driver calls. Both take a 16-bit address, so a
        // range running past 0xffff would wrap round to 0; the callers keep within it, the highest
        // being 0xfffc + 3 = 0xffff.
        if (bank == Device::DefaultBank)
            QCOMPARE(msp_WriteRamW(handle, static_cast<unsigned short>(address + i), word), 0);
        else
            QCOMPARE(msp_WGWriteRamW(handle, static_cast<unsigned short>(address + i), word), 0);
    }
}

} // namespace

// addColumn and QFETCH find a column's type through Qt's metatype system, so both types have to be
// declared at global scope before the first data function uses them.
Q_DECLARE_METATYPE(Device::MemoryBank)
Q_DECLARE_METATYPE(QIODevice::OpenMode)

class DumpFilesTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init() before and cleanup() after each data row, so a row never sees the
    // project or the dump file of the row before.
    void init();
    void cleanup();
    void memory_dump_has_a_header_and_lines_of_sixteen_words_data();
    void memory_dump_has_a_header_and_lines_of_sixteen_words();
    void file_modes_append_or_truncate_data();
    void file_modes_append_or_truncate();
    void register_dump_has_sixteen_named_lines();
    void ranges_beyond_the_bank_are_refused_data();
    void ranges_beyond_the_bank_are_refused();
    void failed_read_leaves_the_file_as_it_was_data();
    void failed_read_leaves_the_file_as_it_was();
    void failed_write_leaves_the_file_as_it_was_data();
    void failed_write_leaves_the_file_as_it_was();
    void dump_into_other_than_a_file_is_refused_data();
    void dump_into_other_than_a_file_is_refused();

private:
    std::unique_ptr<fixture::OpenProject> project_;
    // Replaced by the next init(); destroying the old QTemporaryDir removes its folder with
    // whatever the row left there.
    std::unique_ptr<QTemporaryDir> dir_;
    // Just a path: init() creates nothing there, which leaves a test free to put a file, a pipe or
    // a folder in its place.
    QString file_;
};

void DumpFilesTest::init()
{
    // Started ahead of the project, so the simulated adapters are already there when
    // application().init() runs.
    fixture::start_simulated_adapters();
    project_ = std::make_unique<fixture::OpenProject>();
    QVERIFY(project_->application().init());
    dir_ = std::make_unique<QTemporaryDir>();
    file_ = dir_->filePath(QStringLiteral("dump.txt"));
}

void DumpFilesTest::cleanup()
{
    // The project goes first and the faults are cleared after it, so a fault still set in the
    // emulator does not carry over into the next row.
    project_.reset();
    vx3emu_clear_faults();
}

void DumpFilesTest::memory_dump_has_a_header_and_lines_of_sixteen_words_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<Device::MemoryBank>("bank");
    QTest::addColumn<uint>("address");
    QTest::addColumn<uint>("size");
    QTest::addColumn<QByteArray>("text");

    // Begins with a space because the separator stands before each word; it can be joined straight
    // to the colon after the address.
    const QByteArray sixteen = " ab00 ab01 ab02 ab03 ab04 ab05 ab06 ab07 ab08 ab09 ab0a ab0b ab0c ab0d ab0e ab0f";
    // 20 words are a full line and four more. The address counts words, not bytes, so the second
    // line starts at 0x100 + 16 = 0x110 and holds offsets 16 to 19, ab10 to ab13.
    QTest::newRow("20 words from 0x100") << kBusAdapter << Device::DefaultBank << 0x100u << 20u
                                         << "Bank: DefaultBank\n00000100:" + sixteen
                                                + "\n00000110: ab10 ab11 ab12 ab13\n";
    // An exact multiple of sixteen must not be followed by a line with an address and no words.
    QTest::newRow("16 words: one line") << kBusAdapter << Device::DefaultBank << 0x100u << 16u
                                        << "Bank: DefaultBank\n00000100:" + sixteen + "\n";
    QTest::newRow("17 words: the second line has one") << kBusAdapter << Device::DefaultBank << 0x200u << 17u
                                                       << "Bank: DefaultBank\n00000200:" + sixteen
                                                              + "\n00000210: ab10\n";
    // Nothing is written to memory and no address line is expected, yet the file has to be created
    // with its header.
    QTest::newRow("size 0: the header only") << kBusAdapter << Device::DefaultBank << 0x100u << 0u
                                             << QByteArray("Bank: DefaultBank\n");
    // 0xfffc + 4 = 0x10000, so the last word read is 0xffff, the end of the 65536 words. One word
    // more is the refused case in the range test.
    QTest::newRow("generator memory, to its last word")
        << kTesterAdapter << Device::AdditionalTesterBank << 0xfffcu << 4u
        << QByteArray("Bank: AdditionalTesterBank\n0000fffc: ab00 ab01 ab02 ab03\n");
}

void DumpFilesTest::memory_dump_has_a_header_and_lines_of_sixteen_words()
{
    QFETCH(int, type);
    QFETCH(Device::MemoryBank, bank);
    QFETCH(uint, address);
    QFETCH(uint, size);
    QFETCH(QByteArray, text);

    mko::core::iface::DeviceInfo* adapter = open_adapter_of_type(type);
    QVERIFY(adapter);
    fill_memory(adapter->mko_dev()->handle(), address, int(size), bank);
    Device device(adapter, false);
    // The mode carries just the choice between truncating and appending: WriteOnly is not passed
    // by the caller here or in the other tests.
    device.dump(file_, QIODevice::Truncate, address, size, bank);
    QCOMPARE(fixture::file_bytes(file_), text);
}

void DumpFilesTest::file_modes_append_or_truncate_data()
{
    QTest::addColumn<QIODevice::OpenMode>("mode");
    QTest::addColumn<QByteArray>("text"); // after two dumps into a file holding "old\n"

    const QByteArray dump = "Bank: DefaultBank\n00000100: ab00 ab01\n";
    QTest::newRow("Truncate: only the last dump") << QIODevice::OpenMode(QIODevice::Truncate) << dump;
    // Each appended dump brings its own header, and the text already in the file stays in front.
    QTest::newRow("Append: one after the other") << QIODevice::OpenMode(QIODevice::Append) << "old\n" + dump + dump;
    // With both flags Truncate wins, and it does so on each call: the second dump replaces the
    // first as well as the old text.
    QTest::newRow("Append+Truncate") << (QIODevice::Append | QIODevice::Truncate) << dump;
}

void DumpFilesTest::file_modes_append_or_truncate()
{
    QFETCH(QIODevice::OpenMode, mode);
    QFETCH(QByteArray, text);

    mko::core::iface::DeviceInfo* adapter = open_adapter_of_type(kBusAdapter);
    QVERIFY(adapter);
    fill_memory(adapter->mko_dev()->handle(), 0x100, 2, Device::DefaultBank);
    QVERIFY(fixture::write_file(file_, "old\n"));
    Device device(adapter, false);
    // Two calls on one Device: the second shows that the mode is applied anew each time and not
    // just when the file is first written.
    device.dump(file_, mode, 0x100, 2, Device::DefaultBank);
    device.dump(file_, mode, 0x100, 2, Device::DefaultBank);
    QCOMPARE(fixture::file_bytes(file_), text);
}

void DumpFilesTest::register_dump_has_sixteen_named_lines()
{
    mko::core::iface::DeviceInfo* adapter = open_adapter_of_type(kBusAdapter);
    QVERIFY(adapter);
    // Gives register 0 a known value, to be found in the first line. The other registers hold
    // whatever the adapter has, so they are checked by form alone.
    QCOMPARE(msp_WriteReg(adapter->mko_dev()->handle(), 0, 0xbeef), 0);
    QVERIFY(fixture::write_file(file_, "old\n"));

    Device(adapter, false).dump_registers(file_, QIODevice::Truncate);
    // Splitting at the line ends leaves an empty piece after the last one, hence 17 pieces for 16
    // lines. The size is compared before the loop, which indexes the list without a check of its
    // own.
    const QList<QByteArray> lines = fixture::file_bytes(file_).split('\n');
    const QByteArrayList names{"mspRR_INTERRUPT_MASK", "mspRR_CONFIG1", "mspRR_CONFIG2",
                               "mspRR_COMMAND (mspRR_COMMAND_STACK_POINTER)", "mspRR_CONTROL_WORD",
                               "mspRR_TIME_TAG", "mspRR_INTERRUPT_STATUS", "mspRR_CONFIG3", "mspRR_CONFIG4",
                               "mspRR_CONFIG5", "mspRR_DATA_STACK_ADDRESS", "mspRR_FRAME_TIME_REMAINING",
                               "mspRR_MESSAGE_TIME_REMAINING",
                               "mspRR_BC_FRAME_TIME(mspRR_RT_LAST_COMMAND, mspRR_MT_TRIGGER)",
                               "mspRR_RT_STATUS_WORD", "mspRR_RT_BIT_WORD"};
    QCOMPARE(lines.size(), 17); // sixteen lines, each ended
    QCOMPARE(lines.last(), QByteArray());
    QCOMPARE(lines.first(), QByteArray("mspRR_INTERRUPT_MASK: beef"));
    // Anchored at both ends: a colon, a space and exactly four lowercase hex digits, with nothing
    // after them.
    const QRegularExpression value(QStringLiteral("^: [0-9a-f]{4}$"));
    for (int i = 0; i < names.size(); ++i) {
        QVERIFY2(lines[i].startsWith(names[i]), lines[i].constData());
        // The name is cut off by its length and not put in the pattern, so the brackets in some
        // names need no escaping.
        QVERIFY2(value.match(QString::fromLatin1(lines[i].mid(names[i].size()))).hasMatch(), lines[i].constData());
    }
}

void DumpFilesTest::ranges_beyond_the_bank_are_refused_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<Device::MemoryBank>("bank");
    QTest::addColumn<uint>("address");
    QTest::addColumn<uint>("size");
    QTest::addColumn<QString>("error");

    const QString beyond_addresses =
        QStringLiteral("Диапазон дампа (адрес, слов: %1) не умещается в 16-разрядные адреса "
                       "(не более 65535 слов, до адреса 0xffff)");
    const QString beyond_generator = QStringLiteral("Диапазон дампа (адрес, слов: %1) выходит за пределы памяти генератора");
    // 0xfff0 + 0x11 = 0x10001, so the last word would be at 0x10000, one past the highest 16-bit
    // address. The message gives the address in hex and the size in decimal, 17.
    QTest::newRow("default bank past 0xffff") << kBusAdapter << Device::DefaultBank << 0xfff0u << 0x11u
                                              << beyond_addresses.arg(QStringLiteral("0xfff0, 17"));
    // The words 0 to 0xffff would all have 16-bit addresses, but the count 65536 itself does not
    // fit in 16 bits, so it is the size that is refused here.
    QTest::newRow("default bank, more than 16-bit count") << kBusAdapter << Device::DefaultBank << 0u << 0x10000u
                                                          << beyond_addresses.arg(QStringLiteral("0x0, 65536"));
    // The size has to be treated and printed as unsigned: as a signed 32-bit number it would be -1
    // and could slip under an upper limit.
    QTest::newRow("default bank, the largest size") << kBusAdapter << Device::DefaultBank << 0u << 0xffffffffu
                                                    << beyond_addresses.arg(QStringLiteral("0x0, 4294967295"));
    QTest::newRow("generator memory past its end") << kTesterAdapter << Device::AdditionalTesterBank << 0xfffcu << 5u
                                                   << beyond_generator.arg(QStringLiteral("0xfffc, 5"));
    // 0xffffffff + 2 wraps to 1 in 32 bits, which would look like a range inside the memory. The
    // refusal must not rest on such a sum.
    QTest::newRow("generator memory, 32-bit end overflows")
        << kTesterAdapter << Device::AdditionalTesterBank << 0xffffffffu << 2u
        << beyond_generator.arg(QStringLiteral("0xffffffff, 2"));
}

void DumpFilesTest::ranges_beyond_the_bank_are_refused()
{
    QFETCH(int, type);
    QFETCH(Device::MemoryBank, bank);
    QFETCH(uint, address);
    QFETCH(uint, size);
    QFETCH(QString, error);

    mko::core::iface::DeviceInfo* adapter = open_adapter_of_type(type);
    QVERIFY(adapter);
    // The dump is asked for with Truncate, so merely opening the file would already empty it; the
    // old text shows whether that happened.
    QVERIFY(fixture::write_file(file_, "old\n"));
    Device device(adapter, false);
    QCOMPARE(error_of([&] { device.dump(file_, QIODevice::Truncate, address, size, bank); }), error);
    QCOMPARE(fixture::file_bytes(file_), QByteArray("old\n")); // refused before the file was opened
}

void DumpFilesTest::failed_read_leaves_the_file_as_it_was_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<Device::MemoryBank>("bank");
    QTest::addColumn<uint>("address");
    QTest::addColumn<QIODevice::OpenMode>("mode");
    QTest::addColumn<QString>("error");

    // 0xff0 + 32 = 0x1010 lies within the 16-bit addresses but past the adapter's 4096 words
    // (0x1000). The range is thus not refused beforehand, and it is the read that fails.
    const QString beyond = QStringLiteral("Диапазон дампа (адрес, слов: 0xff0, 32) выходит за пределы памяти адаптера "
                                          "(ADDRESS_OUT_OF_RAM)");
    QTest::newRow("default bank past the adapter's window, Truncate")
        << kBusAdapter << Device::DefaultBank << 0xff0u << QIODevice::OpenMode(QIODevice::Truncate) << beyond;
    // In Append mode a header written before the read would stay behind the old text, so this row
    // catches a different mistake from the Truncate one.
    QTest::newRow("default bank past the adapter's window, Append")
        << kBusAdapter << Device::DefaultBank << 0xff0u << QIODevice::OpenMode(QIODevice::Append) << beyond;
    // Words 0 to 31 would fit a generator's memory, so the range is no obstacle; the adapter has
    // no such memory and the driver's error name ends up in the message.
    QTest::newRow("adapter without generator memory")
        << kBusAdapter << Device::AdditionalTesterBank << 0u << QIODevice::OpenMode(QIODevice::Truncate)
        << QStringLiteral("Не удалось прочитать память адаптера для дампа (адрес, слов: 0x0, 32): UNSUPPORTED_FUNCTION");
}

void DumpFilesTest::failed_read_leaves_the_file_as_it_was()
{
    QFETCH(int, type);
    QFETCH(Device::MemoryBank, bank);
    QFETCH(uint, address);
    QFETCH(QIODevice::OpenMode, mode);
    QFETCH(QString, error);

    mko::core::iface::DeviceInfo* adapter = open_adapter_of_type(type);
    QVERIFY(adapter);
    QVERIFY(fixture::write_file(file_, "old\n"));
    Device device(adapter, false);
    // The size 32 is fixed because the expected messages of the data rows contain it.
    QCOMPARE(error_of([&] { device.dump(file_, mode, address, 32, bank); }), error);
    QCOMPARE(fixture::file_bytes(file_), QByteArray("old\n"));
}

void DumpFilesTest::failed_write_leaves_the_file_as_it_was_data()
{
    QTest::addColumn<bool>("registers"); // a register dump, else 64 words of memory
    QTest::addColumn<QIODevice::OpenMode>("mode");
    QTest::newRow("memory, Truncate") << false << QIODevice::OpenMode(QIODevice::Truncate);
    QTest::newRow("memory, Append") << false << QIODevice::OpenMode(QIODevice::Append);
    QTest::newRow("registers, Truncate") << true << QIODevice::OpenMode(QIODevice::Truncate);
    QTest::newRow("registers, Append") << true << QIODevice::OpenMode(QIODevice::Append);
}

void DumpFilesTest::failed_write_leaves_the_file_as_it_was()
{
    QFETCH(bool, registers);
    QFETCH(QIODevice::OpenMode, mode);

    mko::core::iface::DeviceInfo* adapter = open_adapter_of_type(kBusAdapter);
    QVERIFY(adapter);
    QVERIFY(fixture::write_file(file_, "old\n"));
    Device device(adapter, false);
    // Declared outside the block so that the text outlives the disk limit, which ends with the
    // block, before the file is read back and the folder listed.
    QString error;
    {
        // The memory dump is a header of 18 bytes and four lines of 90, 378 in all, so the limit
        // is reached inside its first line of words.
        const fixture::FullDisk disk(100); // a dump is longer: its write fails part of the way
        QVERIFY(disk.set());
        error = error_of([&] {
            if (registers)
                device.dump_registers(file_, mode);
            else
                device.dump(file_, mode, 0, 64, Device::DefaultBank);
        });
    }
    // The message names the file the caller asked for.
    QCOMPARE(error, QStringLiteral("Не могу записать данные в файл %1").arg(file_));
    QCOMPARE(fixture::file_bytes(file_), QByteArray("old\n"));
    // Hidden entries are listed too, so a leftover whose name starts with a dot would also fail
    // the comparison.
    QCOMPARE(QDir(dir_->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("dump.txt")}); // no new file left beside it
}

void DumpFilesTest::dump_into_other_than_a_file_is_refused_data()
{
    QTest::addColumn<bool>("pipe"); // else a folder
    QTest::addColumn<QIODevice::OpenMode>("mode");
    QTest::newRow("pipe, Truncate") << true << QIODevice::OpenMode(QIODevice::Truncate);
    QTest::newRow("pipe, Append") << true << QIODevice::OpenMode(QIODevice::Append);
    QTest::newRow("folder, Truncate") << false << QIODevice::OpenMode(QIODevice::Truncate);
}

void DumpFilesTest::dump_into_other_than_a_file_is_refused()
{
    QFETCH(bool, pipe);
    QFETCH(QIODevice::OpenMode, mode);

    // encodeName turns the path into the bytes the system call expects. mkfifo fails on an
    // existing name, and nothing has been created at file_ yet.
    if (pipe)
        QVERIFY(::mkfifo(QFile::encodeName(file_).constData(), 0600) == 0);
    else
        QVERIFY(QDir().mkpath(file_));
    mko::core::iface::DeviceInfo* adapter = open_adapter_of_type(kBusAdapter);
    QVERIFY(adapter);
    Device device(adapter, false);
    const QString refusal =
        QStringLiteral("Не могу открыть файл %1: это не обычный файл (канал, устройство или папка)").arg(file_);
    // Opening a pipe for writing normally blocks until someone reads it, and there is no reader
    // here. The refusal has to come from the kind of the path, or the test would hang instead of
    // failing.
    QCOMPARE(error_of([&] { device.dump(file_, mode, 0, 4, Device::DefaultBank); }), refusal);
    QCOMPARE(error_of([&] { device.dump_registers(file_, mode); }), refusal);
    // Built after both dumps because QFileInfo may cache what it has read. The path must still be
    // what it was: a pipe not replaced by an ordinary file, or a folder.
    const QFileInfo after(file_);
    QVERIFY(pipe ? !after.isFile() && !after.isDir() && after.exists() : after.isDir());
}

TAVRIN_TEST_MAIN(DumpFilesTest)
#include "tst_dump_files.moc"
