#pragma once
// The emulated bus's own record of a program run (tavrin_bus_recorded) in a file: one line a
// bus item, "start_us end_us kind source_device word..." with the words in hexadecimal, in the
// order the bus carried them. The program writes it at its end; the tests read it back.

#include "tests/support/bus_judge.h"

#include "varnix3_emu.h"

#include <QFile>
#include <QList>
#include <QString>

#include <chrono>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace fixture {

// The variable that names the file of a recorded run; unset, nothing is recorded.
constexpr char kBusRecordVariable[] = "TAVRIN_BUS_RECORD";

// Writes bus 0's record into `file`; false when it could not be written whole.
inline bool write_bus_record(const char* file)
{
    FILE* out = std::fopen(file, "w");
    if (out == nullptr)
        return false;
    bool written = true;
    const int count = vx3emu_bus_trace_count(0);
    for (int i = 0; i < count && written; ++i) {
        vx3emu_bus_item item{};
        written = vx3emu_bus_trace_get(0, i, &item) == 0 &&
                  std::fprintf(out, "%llu %llu %d %d", static_cast<unsigned long long>(item.start_us),
                               static_cast<unsigned long long>(item.end_us), item.kind, item.source_device) > 0;
        for (int w = 0; w < item.nwords && written; ++w)
            written = std::fprintf(out, " %04x", unsigned(item.words[w])) > 0;
        written = written && std::fputc('\n', out) != EOF;
    }
    return std::fclose(out) == 0 && written;
}

// The bus's clock and the wall clock (microseconds, as `busNow` and `wallNow` read them) read
// together: the bus's between two readings of the wall, the pair read closest together of a few
// standing for the moment between them. Read one after the other once, a thread held between the
// two (a loaded machine holds it for milliseconds) would set every time of the bus that far from
// the wall clock's.
template <typename BusNow, typename WallNow>
inline void read_bus_and_wall(BusNow&& busNow, WallNow&& wallNow, uint64_t& busUs, int64_t& wallUs)
{
    constexpr int kAttempts = 8;
    constexpr int64_t kCloseUs = 20;
    int64_t closest = -1; // the span of the closest pair so far
    for (int attempt = 0; attempt < kAttempts && (closest < 0 || closest > kCloseUs); ++attempt) {
        const int64_t before = wallNow();
        const uint64_t bus = busNow();
        const int64_t after = wallNow();
        // A wall clock set back between the two readings bounds nothing; held, the pair is wide.
        const int64_t span = after >= before ? after - before : std::numeric_limits<int64_t>::max();
        if (closest >= 0 && span >= closest)
            continue;
        closest = span;
        busUs = bus;
        wallUs = after >= before ? before + span / 2 : after;
    }
}

// Beside the record, in `file` + ".wall": the bus's clock and the wall clock (microseconds since
// the epoch) read together, and how often the bus's clock was cut to two seconds of replay since
// the library started (a stretch without calls while events fell due): "bus_us wall_us cuts", so
// that the bus's times can be set beside the absolute times of a trace. False when it could not
// be written.
inline bool write_bus_wall_anchor(const char* file)
{
    FILE* out = std::fopen((std::string(file) + ".wall").c_str(), "w");
    if (out == nullptr)
        return false;
    uint64_t busUs = 0;
    int64_t wallUs = 0;
    read_bus_and_wall([] { return vx3emu_now(); },
                      [] {
                          return int64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                                             std::chrono::system_clock::now().time_since_epoch())
                                             .count());
                      },
                      busUs, wallUs);
    const auto cuts = static_cast<unsigned long long>(vx3emu_clock_cuts());
    const bool written = std::fprintf(out, "%llu %lld %llu\n", static_cast<unsigned long long>(busUs),
                                      static_cast<long long>(wallUs), cuts) > 0;
    return std::fclose(out) == 0 && written;
}

// The wall time (microseconds since the epoch) of the bus's time 0, from the record in `file`'s
// anchor; false with `failure` where there is none, or where the bus's clock was cut: the anchor,
// read after the cut, then sets the bus's times before it later than the wall saw them, and no
// one anchor holds.
inline bool read_bus_wall_origin(const QString& file, int64_t& wallUsAtBusZero, QString& failure)
{
    QFile in(file + QStringLiteral(".wall"));
    const QList<QByteArray> fields = in.open(QIODevice::ReadOnly) ? in.readAll().trimmed().split(' ') : QList<QByteArray>();
    bool busRead = false;
    bool wallRead = false;
    bool cutsRead = false;
    const qint64 busUs = fields.size() == 3 ? fields[0].toLongLong(&busRead) : 0;
    const qint64 wallUs = fields.size() == 3 ? fields[1].toLongLong(&wallRead) : 0;
    const qint64 cuts = fields.size() == 3 ? fields[2].toLongLong(&cutsRead) : 0;
    if (!busRead || !wallRead || !cutsRead || cuts < 0) {
        failure = QStringLiteral("no wall anchor beside the bus record %1").arg(file);
        return false;
    }
    if (cuts != 0) {
        failure = QStringLiteral("the emulated bus's clock was cut %1 time(s) to two seconds of replay (the program "
                                 "went over two seconds without a call of the adapter library while the bus ran): "
                                 "its times do not stand at the wall clock's")
                      .arg(cuts);
        return false;
    }
    wallUsAtBusZero = wallUs - busUs;
    return true;
}

// The messages (the controllers' transactions) of the record in `file`, in order; empty with
// `failure` when the file cannot be read or a line is no bus item.
inline BusMessages read_bus_record(const QString& file, QString& failure)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        failure = QStringLiteral("no bus record %1: %2").arg(file, in.errorString());
        return {};
    }
    BusMessages sent;
    int line = 0;
    while (!in.atEnd()) {
        ++line;
        const QList<QByteArray> fields = in.readLine().trimmed().split(' ');
        bool timeRead = false;
        bool kindRead = false;
        bool commandRead = false;
        const qint64 start = fields.size() >= 5 ? fields[0].toLongLong(&timeRead) : 0;
        const int kind = fields.size() >= 5 ? fields[2].toInt(&kindRead) : 0;
        const uint16_t command = fields.size() >= 5 ? uint16_t(fields[4].toUShort(&commandRead, 16)) : 0;
        if (!timeRead || !kindRead || !commandRead) {
            failure = QStringLiteral("line %1 of the bus record %2 is no bus item").arg(line).arg(file);
            return {};
        }
        if (kind == 1) {
            std::vector<uint16_t> words;
            for (int w = 4; w < fields.size(); ++w)
                words.push_back(uint16_t(fields[w].toUShort(nullptr, 16)));
            sent.push_back({command, start, std::move(words)});
        }
    }
    if (sent.empty())
        failure = QStringLiteral("the bus record %1 holds no message").arg(file);
    return sent;
}

} // namespace fixture
