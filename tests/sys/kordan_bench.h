#pragma once
// Shared set-up of the driver tests: a bench with the driver loaded, prepared cards, the
// client's requests the tests send most, and conversions for comparing.

#include "sys/kmdf/bench.h"
#include "sys/kordan_interface.h"

#include <QStringList>
#include <QtTest>

#include <cstring>

extern "C" DRIVER_INITIALIZE DriverEntry;  // the platform loads the driver through it

namespace fixture {

using kmdf::Bench;
using kmdf::Card;
using kmdf::CardSpec;
using kmdf::File;
using kmdf::IoResult;

constexpr ULONG64 ClientA = 1200;
constexpr ULONG64 ClientB = 1300;
constexpr USHORT Exclusive = 0;  // share access 0: a regular open
constexpr USHORT Shared = 3;     // read and write sharing: a backdoor open

inline std::vector<uint8_t> u32(ULONG value)
{
    std::vector<uint8_t> bytes(4);
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

template <class T>
T read(const std::vector<uint8_t>& bytes, size_t offset = 0)
{
    T value{};
    if (offset + sizeof value <= bytes.size())
        std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

inline QStringList lines(const Bench& bench)
{
    QStringList out;
    for (const std::string& line : bench.logLines())
        out << QString::fromStdString(line);
    return out;
}

inline QString text(const std::u16string& s) { return QString::fromUtf16(s.data(), int(s.size())); }

inline QStringList violations(const Bench& bench)
{
    QStringList out;
    for (const std::string& v : bench.violations())
        out << QString::fromStdString(v);
    return out;
}

inline bool allUntouched(const std::vector<uint8_t>& bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == Bench::Untouched; });
}

// A spec of the standard card whose memory ranges start at the given bases.
inline CardSpec withMemory(std::vector<kmdf::Resource> memory, USHORT deviceId = 0x9030)
{
    CardSpec spec = CardSpec::standard();
    spec.deviceId = deviceId;
    memory.push_back(kmdf::Resource::interrupt(0x35));
    spec.resources = memory;
    return spec;
}

// The driver loaded on a fresh bench.
class Machine {
public:
    Bench bench;

    Machine()
    {
        if (bench.loadDriver(DriverEntry) != STATUS_SUCCESS)
            qFatal("the driver did not load");
    }

    // A card added and prepared; null when either step failed.
    Card* ready(const CardSpec& spec = CardSpec::standard())
    {
        NTSTATUS status = STATUS_UNSUCCESSFUL;
        Card* card = bench.addCard(spec, &status);
        if (status != STATUS_SUCCESS || bench.prepare(card) != STATUS_SUCCESS)
            return nullptr;
        return card;
    }

    // The device records, fetched as a client does: the count first, then the list.
    std::vector<DEVICE_RECORD> records(File* file)
    {
        IoResult count = bench.ioctl(file, KORDAN_IOCTL_GET_DEVICE_COUNT, {}, 2);
        const USHORT n = read<USHORT>(count.output);
        IoResult list = bench.ioctl(file, KORDAN_IOCTL_GET_DEVICE_LIST, {}, n * sizeof(DEVICE_RECORD));
        std::vector<DEVICE_RECORD> out(n);
        if (list.status == STATUS_SUCCESS && n)
            std::memcpy(out.data(), list.output.data(), n * sizeof(DEVICE_RECORD));
        return out;
    }

    ULONG64 owner(File* file, ULONG position)
    {
        return read<ULONG64>(bench.ioctl(file, KORDAN_IOCTL_CWP_ID, u32(position), 8).output);
    }
};

}  // namespace fixture
