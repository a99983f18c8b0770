// Trace files: the header, the checks on opening, records, copies and large files.
#include "framework/core/base/text.h"
#include "framework/io/file_errors.h"
#include "shared/trace/file_trace.h"
#include "shared/trace/progress.h"
#include "tests/shared/trace/render/memory_trace.h"
#include "tests/shared/trace/trace_files.h"
#include "tests/support/files.h"
#include "tests/support/full_disk.h"
#include "tests/support/test_main.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

using namespace fixture;

namespace {

// Drives a copy from the test side and remembers what the copy reported. Cancelling depends on the
// last value passed to setValue, so CancelAfter(1) lets one message through and then answers true.
// A negative limit never cancels, and a limit of 0 would cancel before anything is reported,
// because value starts at 0.
class CancelAfter : public trace::IProgress {
public:
    explicit CancelAfter(int last) : last_(last) {}
    // The range starts at -1 so that a copy which never calls setRange can't pass for one that
    // reported a range of 1 to 10.
    int minimum = -1, maximum = -1, value = 0;
    void setRange(int lo, int hi) override { minimum = lo, maximum = hi; }
    void setValue(int v) override { value = v; }
    bool wasCanceled() override { return last_ >= 0 && value >= last_; }

private:
    int last_;
};

// Turns the exception's text into a QString, so the Cyrillic messages can be compared with
// QStringLiteral constants.
QString text(const std::exception& e)
{
    return to_qstring(e.what());
}

} // namespace

// Qt Test runs the private slots in declaration order, and a slot ending in _data fills the rows
// for the slot of the same name. A single object serves the whole run, so dir_ and the files in it
// outlive each test and row. A test that reuses a file name therefore has to overwrite, truncate
// or remove the old file first. Q_OBJECT in a .cpp file is also why the .moc file is included at
// the end, below the class.
class TestFileTrace : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test function and every data row. Without a usable temporary directory the
    // test stops here instead of failing later on some open().
    void init() { QVERIFY(dir_.isValid()); }
    void newTraceWritesItsHeader();
    void existingTraceOpens_data();
    void existingTraceOpens();
    void openingChecksInOrder_data();
    void openingChecksInOrder();
    void shortFileIsANewTrace();
    void partialLastRecordOpensWithAWarning();
    void recordRoundTripKeepsUnstoredBytes();
    void recordsHaveTheFileLayout();
    void indexesOutsideTheRecordsAreRefused();
    void appendedRecordsAreReadableBeforeTheyReachTheFile();
    void blockReadsMatchSingleReads_data();
    void blockReadsMatchSingleReads();
    void copyFromKeepsEverything();
    void copyFromStopsWhenCancelled();
    void copyFromAcrossReadBlocks_data();
    void copyFromAcrossReadBlocks();
    void copyOfATraceFile_data();
    void copyOfATraceFile();
    void recordBeyondFourGiB();
    void fullDeviceRefusesTheHeader();
    void failedWriteKeepsCompleteRecords_data();
    void failedWriteKeepsCompleteRecords();

private:
    QString path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir_;
};

// An empty file opened for writing becomes a new trace. Its header has to be in the file as soon
// as the constructor returns, because the test reads the file by name while the trace is still
// open and has flushed nothing.
void TestFileTrace::newTraceWritesItsHeader()
{
    QFile file(path("new.mttrc"));
    QVERIFY(file.open(QIODevice::ReadWrite));
    trace::FileTrace trace(file, 4);
    QCOMPARE(trace.mode(), uint16_t(4));
    QCOMPARE(trace.size(), 0u);
    QCOMPARE(file_bytes(file.fileName()), header(4, 7)); // no time until one is set

    const QDateTime when(QDate(2025, 11, 3), QTime(9, 8, 7, 65));
    {
        QMutexLocker lock(trace.mutex());
        QVERIFY(trace.setBaseTime(when));
    }
    // The time text has 23 characters and fills bytes 24 to 46. Byte 47 stays zero, which matters
    // because a header with another value there is refused on opening.
    QCOMPARE(file_bytes(file.fileName()), header(4, 7, "09:08:07.065 03-11-2025"));
}

// The record count follows from the file size alone: (48 + 2 x 88 - 48) / 88 = 2, so the filler
// bytes of the records need no meaning. The version 6 row stores 4 in the mode field and still
// expects 0, since that field counts from version 7 on. A header without time text yields the
// start of the year 2000.
void TestFileTrace::existingTraceOpens_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QDateTime>("baseTime");
    QTest::addColumn<uint>("count");
    const QDateTime set(QDate(2024, 2, 29), QTime(23, 59, 58, 999));
    const QDateTime never(QDate(2000, 1, 1), QTime(0, 0));
    QByteArray two = header(2, 7, "23:59:58.999 29-02-2024");
    two.append(QByteArray(2 * 88, '\x11'));
    QTest::newRow("header only") << header(1, 7, "23:59:58.999 29-02-2024") << 1 << set << 0u;
    QTest::newRow("two records") << two << 2 << set << 2u;
    QTest::newRow("version 6 has no mode") << header(4, 6, "23:59:58.999 29-02-2024") << 0 << set << 0u;
    QTest::newRow("time never set") << header(4, 7) << 4 << never << 0u;
}

// Opens the file read-only, since a file with a complete header must open without anything being
// written to it.
void TestFileTrace::existingTraceOpens()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(write_file(path("t.rttrc"), bytes));
    QFile file(path("t.rttrc"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    trace::FileTrace trace(file, 1); // the mode of an existing trace comes from its header
    QTEST(int(trace.mode()), "mode");
    QTEST(trace.baseTime(), "baseTime");
    QTEST(trace.size(), "count");
    QVERIFY(trace.openWarning().isEmpty());
}

// Rows with two faults fix the order of the checks by the message that wins. Magic MKOX with
// version 5 reports the magic, and version 8 with a non-zero byte 47 reports the version. A check
// moved out of order would still refuse these files, but with the other text.
void TestFileTrace::openingChecksInOrder_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    QByteArray tail = header(4, 7);
    tail[47] = 1;
    QByteArray magicAndVersion = header(4, 5, nullptr, "MKOX");
    QByteArray versionAndTail = header(4, 8);
    versionAndTail[47] = 1;
    QTest::newRow("magic") << header(4, 7, nullptr, "MKOQ") << QStringLiteral("Файл %1 поврежден или не содержит трассы");
    QTest::newRow("magic before version") << magicAndVersion << QStringLiteral("Файл %1 поврежден или не содержит трассы");
    QTest::newRow("version 5") << header(4, 5) << QStringLiteral("Файл %1 имеет слишком старую версию, не могу прочитать");
    QTest::newRow("version before byte 47") << versionAndTail
                                            << QStringLiteral("Файл %1 имеет слишком старую версию, не могу прочитать");
    QTest::newRow("byte 47 not zero") << tail << QStringLiteral("Файл %1 поврежден или не содержит трассы");
}

// The file is opened for writing, so the constructor could change it. The final comparison makes
// sure that a refused file keeps its bytes and is not restarted as a new trace.
void TestFileTrace::openingChecksInOrder()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    QVERIFY(write_file(path("bad.bctrc"), bytes));
    QFile file(path("bad.bctrc"));
    QVERIFY(file.open(QIODevice::ReadWrite));
    try {
        trace::FileTrace trace(file, 4);
        // QFAIL records the failure and returns from the function; it throws nothing, so the
        // handler below can't swallow it.
        QFAIL("the file was accepted");
    } catch (const std::runtime_error& e) {
        QCOMPARE(text(e), error.arg(file.fileName()));
    }
    QVERIFY(file.isOpen()); // the caller still owns it
    QCOMPARE(file_bytes(file.fileName()), bytes);
}

// 47 bytes are one short of a header, so the file counts as having none and a new trace is started
// over it. That needs a write, which is why the read-only attempt must throw, with a text
// different from the one for a bad header.
void TestFileTrace::shortFileIsANewTrace()
{
    QVERIFY(write_file(path("short.mttrc"), QByteArray(47, 'x')));
    {
        QFile file(path("short.mttrc"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        try {
            trace::FileTrace trace(file, 4);
            QFAIL("a new trace was started on a read-only file");
        } catch (const std::runtime_error& e) {
            QCOMPARE(text(e), QStringLiteral("%1 : файл поврежден или не содержит трассу").arg(file.fileName()));
        }
    }
    QFile file(path("short.mttrc"));
    QVERIFY(file.open(QIODevice::ReadWrite));
    trace::FileTrace trace(file, 2);
    QCOMPARE(trace.size(), 0u);
    // The new 48-byte header covers all 47 old bytes, so no x may be left over.
    QCOMPARE(file_bytes(file.fileName()), header(2, 7));
}

// The file has 48 + 3 x 88 + 1 = 313 bytes. The three whole records count, and the odd byte gives
// a warning instead of an exception. The next append starts at offset 48 + 3 x 88 = 312, on top of
// that byte.
void TestFileTrace::partialLastRecordOpensWithAWarning()
{
    QByteArray bytes = header(4, 7, "10:00:00.000 01-01-2025");
    for (uint16_t i = 0; i < 3; ++i) {
        char r[88];
        trace::FileTrace::pack(sample(i), r);
        bytes.append(r, 88);
    }
    bytes.append(QByteArray(1, '\x7F')); // 48 + 3 x 88 + 1: cut during the fourth record
    QVERIFY(write_file(path("cut.mttrc"), bytes));
    QFile file(path("cut.mttrc"));
    QVERIFY(file.open(QIODevice::ReadWrite));
    {
        trace::FileTrace trace(file, 4);
        QCOMPARE(trace.size(), 3u);
        QVERIFY(trace.openWarning().contains(file.fileName()));
        trace::Message m;
        QVERIFY(trace.message(2, m));
        QCOMPARE(m.command, sample(2).command);
        // Recording on overwrites the partial record.
        QVERIFY(trace.append(sample(3)));
    }
    // Nothing flushed the trace, so the appended record must be in the file by the time the trace
    // is destroyed. A size of 401 would mean the stray byte had been kept in front of the record.
    QCOMPARE(file.size(), qint64(48 + 4 * 88));
}

// Checks that message() sets the stored fields and leaves the other bytes of the caller's
// structure alone. Two records are appended and the second is read, so a read that ignores the
// index fails too.
void TestFileTrace::recordRoundTripKeepsUnstoredBytes()
{
    QFile file(path("round.bctrc"));
    QVERIFY(file.open(QIODevice::ReadWrite));
    trace::FileTrace trace(file, 1);
    QVERIFY(trace.append(sample(7)));
    QVERIFY(trace.append(sample(8)));
    QVERIFY(trace.flush());

    trace::Message back;
    auto* raw = reinterpret_cast<unsigned char*>(static_cast<msp_Message*>(&back));
    // A fill pattern instead of zeros: a reader that cleared the structure or copied a whole block
    // over it would change the pattern.
    std::memset(raw, 0xA5, sizeof(msp_Message));
    QVERIFY(trace.message(1, back));
    const trace::Message expected = sample(8);
    QCOMPARE(back.wordCount, uint16_t(0x183)); // both marks kept
    QCOMPARE(back.time, expected.time);
    QCOMPARE(std::memcmp(back.data, expected.data, sizeof back.data), 0);
    QCOMPARE(back.status2, expected.status2);
    QCOMPARE(back.timeTag, expected.timeTag);
    // These are offsets in the msp_Message structure in memory, not in the file record. In the
    // file, bytes 4 and 5 hold the command and 78 and 79 the time tag, so the two layouts must not
    // be mixed up.
    for (int offset : {4, 5, 78, 79, 84, 85, 86, 87})
        QCOMPARE(int(raw[offset]), 0xA5);
}

// Pins the record byte by byte, because existing files depend on it: the fields follow each other
// without gaps, little-endian. The 32 data words take bytes 8 to 71, so the last one is at 8 + 62,
// and the time fills bytes 80 to 87. The sample time needs more than 32 bits, so a time cut to its
// lower half shows up.
void TestFileTrace::recordsHaveTheFileLayout()
{
    QFile file(path("layout.rttrc"));
    QVERIFY(file.open(QIODevice::ReadWrite));
    {
        trace::FileTrace trace(file, 2);
        QVERIFY(trace.append(sample(1)));
    }
    const QByteArray bytes = file_bytes(file.fileName());
    QCOMPARE(bytes.size(), 48 + 88);
    const char* r = bytes.constData() + 48;
    const trace::Message m = sample(1);
    QCOMPARE(qFromLittleEndian<uint16_t>(r + 0), m.format);
    QCOMPARE(qFromLittleEndian<uint16_t>(r + 2), m.wordCount);
    QCOMPARE(qFromLittleEndian<uint16_t>(r + 4), m.command);
    QCOMPARE(qFromLittleEndian<uint16_t>(r + 6), m.command2);
    QCOMPARE(qFromLittleEndian<uint16_t>(r + 8 + 62), m.data[31]);
    QCOMPARE(qFromLittleEndian<uint16_t>(r + 72), m.status);
    QCOMPARE(qFromLittleEndian<uint16_t>(r + 74), m.status2);
    QCOMPARE(qFromLittleEndian<uint16_t>(r + 76), m.errors);
    QCOMPARE(qFromLittleEndian<uint16_t>(r + 78), m.timeTag);
    QCOMPARE(qFromLittleEndian<uint64_t>(r + 80), m.time);
}

// With one record, index 1 is the first one outside. The upper bound named in the read error is
// the record count, not the last valid index.
void TestFileTrace::indexesOutsideTheRecordsAreRefused()
{
    QFile file(path("idx.mttrc"));
    QVERIFY(file.open(QIODevice::ReadWrite));
    trace::FileTrace trace(file, 4);
    QVERIFY(trace.append(sample(0)));
    trace::Message m;
    QVERIFY(!trace.message(1, m));
    QCOMPARE(trace.errorText(), QStringLiteral("Внутренняя ошибка, не валидный индекс 1, должно быть от 0 до 1"));
    QMutexLocker lock(trace.mutex());
    QVERIFY(!trace.setMessageWithoutLockAndSig(5, m));
    QCOMPARE(trace.errorText(),
             QStringLiteral("trace::FileTrace::setMessageWithoutLockAndSig: Невалидный индекс, idx(5), count_(1)"));
}

// Follows records through both places they can live. Record 2 is changed before the flush and
// record 0 after it, and both changes must be seen by later reads.
void TestFileTrace::appendedRecordsAreReadableBeforeTheyReachTheFile()
{
    QFile file(path("buffered.mttrc"));
    QVERIFY(file.open(QIODevice::ReadWrite));
    trace::FileTrace trace(file, 4);
    QSignalSpy changed(&trace, &trace::Trace::dataChanged);
    // Held to the end of the test, so message() is called here under a lock the same thread
    // already owns, while other tests call it with no lock. Both ways have to keep working; if
    // message() locks, the mutex has to be recursive.
    QMutexLocker lock(trace.mutex());
    for (uint16_t i = 0; i < 5; ++i)
        QVERIFY(trace.write(sample(i)));
    QCOMPARE(changed.count(), 0); // a writer signals once per batch, not per record
    trace::Message m = sample(2);
    m.setSuperseded();
    m.wordCount = 1;
    QVERIFY(trace.setMessageWithoutLockAndSig(2, m));
    QVERIFY(trace.message(4, m));
    QCOMPARE(m.command, sample(4).command);
    QVERIFY(trace.flush());
    QCOMPARE(file.size(), qint64(48 + 5 * 88));
    // A record already in the file is overwritten in place.
    m = sample(9);
    QVERIFY(trace.setMessageWithoutLockAndSig(0, m));
    trace::Message back;
    QVERIFY(trace.message(0, back));
    QCOMPARE(back.command, sample(9).command);
    // Reading record 2 again after the flush shows that the change made before it went out with
    // the record. The sample's own word count is 0x183, so 1 can come only from that change.
    QVERIFY(trace.message(2, back));
    QCOMPARE(back.wordCount, uint16_t(1));
}

// With 6 records in the file and 4 after them, a block of 6 from index 3 takes 3 to 5 from the
// file and 6 to 8 from the buffer. An empty block starting right at the end is allowed. A block
// that runs over the end is refused as a whole, naming the first index outside: 2 + 5 passes 6
// records, so index 6. The start of 4000000000 doesn't fit a signed 32-bit number and must appear
// unchanged in the text.
void TestFileTrace::blockReadsMatchSingleReads_data()
{
    QTest::addColumn<int>("inFile");   // records written to the file
    QTest::addColumn<int>("buffered"); // records appended after them, not yet written
    QTest::addColumn<uint>("first");
    QTest::addColumn<uint>("count");
    QTest::addColumn<QString>("error"); // empty: the block is read
    QTest::newRow("all in the file") << 10 << 0 << 0u << 10u << QString();
    QTest::newRow("across the file and the buffer") << 6 << 4 << 3u << 6u << QString();
    QTest::newRow("only buffered") << 2 << 5 << 3u << 4u << QString();
    QTest::newRow("more than one read") << 4100 << 3 << 1u << 4101u << QString();
    QTest::newRow("nothing") << 3 << 0 << 3u << 0u << QString();
    QTest::newRow("past the end") << 4 << 2 << 2u << 5u
                                  << QStringLiteral("Внутренняя ошибка, не валидный индекс 6, должно быть от 0 до 6");
    QTest::newRow("first far beyond") << 4 << 0 << 4000000000u << 2u
                                      << QStringLiteral(
                                             "Внутренняя ошибка, не валидный индекс 4000000000, должно быть от 0 до 4");
}

void TestFileTrace::blockReadsMatchSingleReads()
{
    QFETCH(int, inFile);
    QFETCH(int, buffered);
    QFETCH(uint, first);
    QFETCH(uint, count);
    QFETCH(QString, error);
    QFile::remove(path("block.mttrc")); // a new trace for every row
    QFile file(path("block.mttrc"));
    QVERIFY(file.open(QIODevice::ReadWrite));
    trace::FileTrace trace(file, 4);
    QMutexLocker lock(trace.mutex());
    for (int i = 0; i < inFile + buffered; ++i) {
        QVERIFY(trace.write(sample(uint16_t(i))));
        // Flushes once, after the last record meant for the file, so the ones written later are
        // still waiting when the block is read.
        if (i + 1 == inFile)
            QVERIFY(trace.flush());
    }
    // For the row with a count of 0 the vector is empty and data() may be null, so readMessages
    // must not touch the pointer then.
    std::vector<trace::Message> block(count);
    const bool read = trace.readMessages(first, count, block.data());
    QCOMPARE(read, error.isEmpty());
    if (!read) {
        QCOMPARE(trace.errorText(), error);
        return;
    }
    for (uint k = 0; k < count; ++k) {
        trace::Message one;
        QVERIFY(trace.message(first + k, one));
        QCOMPARE(block[k].command, one.command);
        QCOMPARE(block[k].time, one.time);
        QCOMPARE(block[k].wordCount, one.wordCount);
        QCOMPARE(std::memcmp(block[k].data, one.data, sizeof one.data), 0);
    }
}

// The copy is created with mode 4 but must take over mode 2 and the base time from its source, or
// the headers would differ. Its file is compared without a flush by the test, so copyFrom has to
// write out its records before it returns.
void TestFileTrace::copyFromKeepsEverything()
{
    QFile source(path("source.rttrc"));
    QVERIFY(source.open(QIODevice::ReadWrite));
    trace::FileTrace from(source, 2);
    const QDateTime when(QDate(2023, 7, 14), QTime(1, 2, 3, 4));
    from.setBaseTime(when);
    for (uint16_t i = 0; i < 10; ++i)
        QVERIFY(from.append(sample(i)));
    {
        QMutexLocker lock(from.mutex());
        QVERIFY(from.flush());
    }

    QFile target(path("copy.rttrc"));
    QVERIFY(target.open(QIODevice::ReadWrite));
    trace::FileTrace copy(target, 4);
    CancelAfter progress(-1);
    copy.copyFrom(from, progress);
    QCOMPARE(progress.minimum, 1);
    QCOMPARE(progress.maximum, 10);
    QCOMPARE(progress.value, 10);
    QCOMPARE(copy.mode(), uint16_t(2));
    QCOMPARE(copy.size(), 10u);
    QCOMPARE(file_bytes(target.fileName()), file_bytes(source.fileName()));
}

// A cancel is not an error: copyFrom returns without throwing, and the message already copied
// stays as a valid trace of one record.
void TestFileTrace::copyFromStopsWhenCancelled()
{
    QFile source(path("many.mttrc"));
    QVERIFY(source.open(QIODevice::ReadWrite));
    trace::FileTrace from(source, 4);
    for (uint16_t i = 0; i < 5; ++i)
        QVERIFY(from.append(sample(i)));
    QFile target(path("one.mttrc"));
    QVERIFY(target.open(QIODevice::ReadWrite));
    {
        trace::FileTrace copy(target, 4);
        CancelAfter progress(1);
        copy.copyFrom(from, progress);
        QCOMPARE(copy.size(), 1u);
    }
    QCOMPARE(target.size(), qint64(48 + 88));
}

// Message 5000 lies past the boundary at 4096 that the test probes, so the messages before it in
// its block have to be kept although the block can't be read whole.
void TestFileTrace::copyFromAcrossReadBlocks_data()
{
    QTest::addColumn<int>("failAt");
    QTest::newRow("every message readable") << -1;
    QTest::newRow("unreadable message inside the second block") << 5000;
}

// The copy reads its source in blocks; every message arrives in order, and an unreadable
// one stops the copy after exactly the messages before it.
void TestFileTrace::copyFromAcrossReadBlocks()
{
    QFETCH(int, failAt);
    const int count = 9000;
    fixture::MemoryTrace from(4, QDateTime(QDate(2024, 3, 4), QTime(5, 6, 7)));
    // The samples repeat every 30 messages, so the time is what tells one message from another and
    // reveals a swapped or repeated block.
    for (int i = 0; i < count; ++i) {
        trace::Message m = sample(uint16_t(i % 30));
        m.time = uint64_t(i) * 3;
        from.add(m);
    }
    from.failAt(failAt);
    QFile target(path("blocks.mttrc"));
    QVERIFY(target.open(QIODevice::ReadWrite | QIODevice::Truncate));
    trace::FileTrace copy(target, 4);
    CancelAfter progress(-1);
    QString error;
    try {
        copy.copyFrom(from, progress);
    } catch (const std::runtime_error& e) {
        error = to_qstring(e.what());
    }
    const int copied = failAt < 0 ? count : failAt;
    QCOMPARE(error, failAt < 0 ? QString() : QStringLiteral("Не могу прочитать сообщение %1").arg(failAt));
    QCOMPARE(int(copy.size()), copied);
    QCOMPARE(progress.value, copied);
    // Compares both sides of the block boundary, 4095 and 4096, and the two ends. All of these are
    // below 5000, so the source can still read them in the failing row.
    for (int i : {0, 4095, 4096, copied - 1}) {
        trace::Message original;
        trace::Message copiedMessage;
        QVERIFY(from.message(unsigned(i), original));
        QVERIFY(copy.message(unsigned(i), copiedMessage));
        QCOMPARE(copiedMessage.time, original.time);
        QCOMPARE(copiedMessage.command, original.command);
        QCOMPARE(std::memcmp(copiedMessage.data, original.data, sizeof original.data), 0);
    }
}

// The numbers fit blocks of 8192 records: 9000 and 10000 lie in the second block, and 8192
// messages end the first. If the block size changes, the rows would still run but no longer hit
// these places, so change them with it.
void TestFileTrace::copyOfATraceFile_data()
{
    QTest::addColumn<int>("cancelAt"); // the progress value that cancels; -1 none
    QTest::addColumn<int>("cutAt");    // whole records left in the source's file; -1 all
    QTest::addColumn<int>("copied");
    QTest::newRow("whole, across blocks and the source's buffered records") << -1 << -1 << 20000;
    QTest::newRow("cancelled inside the second block") << 9000 << -1 << 9000;
    QTest::newRow("cancelled at the last message of a block") << 8192 << -1 << 8192;
    QTest::newRow("source file cut short inside the second block") << -1 << 10000 << 10000;
}

// Another trace file is copied record by record as it is, its buffered records
// included: the copy's file is the source's, byte for byte, up to where a cancel or an
// unreadable message stopped it.
void TestFileTrace::copyOfATraceFile()
{
    QFETCH(int, cancelAt);
    QFETCH(int, cutAt);
    QFETCH(int, copied);
    const int count = 20000;
    QFile source(path("source.mttrc"));
    QVERIFY(source.open(QIODevice::ReadWrite | QIODevice::Truncate));
    trace::FileTrace from(source, 4);
    from.setBaseTime(QDateTime(QDate(2024, 3, 4), QTime(5, 6, 7)));
    {
        QMutexLocker lock(from.mutex());
        for (int i = 0; i < count; ++i) {
            trace::Message m = sample(uint16_t(i % 30));
            m.time = uint64_t(i) * 7;
            m.data[0] = uint16_t(i);
            QVERIFY(from.write(m));
            // Records 0 to 15000 go to the file and the last 4999 wait in the buffer. The block
            // from 8192 to 16383 thus takes its records from both.
            if (i == 15000)
                QVERIFY(from.flush()); // the rest stays in the source's buffer
        }
    }
    // Shortens the file through a second handle, behind the back of the source trace, which still
    // counts 20000 records. Reading record 10000 then fails, and the copy must throw after keeping
    // the 10000 before it.
    if (cutAt >= 0) {
        QFile other(source.fileName());
        QVERIFY(other.open(QIODevice::ReadWrite));
        QVERIFY(other.resize(trace::FileTrace::kHeaderSize + qint64(cutAt) * trace::FileTrace::kRecordSize));
    }

    QFile target(path("copy.mttrc"));
    QVERIFY(target.open(QIODevice::ReadWrite | QIODevice::Truncate));
    QString error;
    {
        trace::FileTrace copy(target, 1);
        CancelAfter progress(cancelAt);
        try {
            copy.copyFrom(from, progress);
        } catch (const std::runtime_error& e) {
            error = text(e);
        }
        QCOMPARE(int(copy.size()), copied);
        QCOMPARE(progress.value, copied);
        QCOMPARE(copy.mode(), uint16_t(4));
    }
    QCOMPARE(error.isEmpty(), cutAt < 0);
    {
        QMutexLocker lock(from.mutex());
        // Flushed only after the copy, so the copy had to find the buffered records itself. In the
        // row with the shortened file the result of the flush doesn't matter, since the buffered
        // records start at 15001, past the 10000 compared.
        QVERIFY(from.flush() || cutAt >= 0);
    }
    const QByteArray expected = file_bytes(source.fileName());
    const QByteArray got = file_bytes(target.fileName());
    QCOMPARE(got.size(), trace::FileTrace::kHeaderSize + copied * trace::FileTrace::kRecordSize);
    QVERIFY(got == expected.left(got.size()));
}

// Guards the 64-bit arithmetic on file offsets. Cut to 32 bits, 4,400,000,048 would become
// 105,032,752, a place inside the hole that reads as zeros, and the command would not match.
void TestFileTrace::recordBeyondFourGiB()
{
    constexpr uint32_t kIndex = 50000000; // starts at 4,400,000,048 bytes
    const QString name = path("sparse.mttrc");
    {
        QFile f(name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.write(header(4, 7, "00:00:00.000 01-01-2024")) == 48);
        char r[88];
        trace::FileTrace::pack(sample(5), r);
        // Seeking past the end and writing there leaves a hole, so the file takes little real
        // space where the file system supports it. Elsewhere the test is skipped.
        if (!f.seek(48 + qint64(kIndex) * 88) || f.write(r, 88) != 88)
            QSKIP("the temporary folder's file system keeps no sparse file of 4.4 GB");
    }
    QFile file(name);
    QVERIFY(file.open(QIODevice::ReadWrite));
    trace::FileTrace trace(file, 4);
    QCOMPARE(trace.size(), kIndex + 1);
    trace::Message m;
    QVERIFY(trace.message(kIndex, m));
    QCOMPARE(m.command, sample(5).command);
    QCOMPARE(m.time, sample(5).time);
    QVERIFY(trace.append(sample(6)));
    QVERIFY(trace.flush());
    QCOMPARE(file.size(), 48 + qint64(kIndex + 2) * 88);
    QVERIFY(trace.message(kIndex + 1, m));
    QCOMPARE(m.command, sample(6).command);
}

// On Linux each write to /dev/full fails for lack of space, and the device reports no size, so the
// constructor starts a new trace and fails on its header. It must throw instead of handing out a
// trace without one.
void TestFileTrace::fullDeviceRefusesTheHeader()
{
    QFile full(QStringLiteral("/dev/full"));
    if (!full.open(QIODevice::ReadWrite))
        QSKIP("no /dev/full here");
    QVERIFY_EXCEPTION_THROWN(trace::FileTrace(full, 4), mko::utils::QFileError);
}

// The limit is 48 + 10 x 88 = 928 bytes plus the cut, so 929, 968, 1015 or 928. The first three
// leave part of the 11th record behind; the last stops exactly between two records.
void TestFileTrace::failedWriteKeepsCompleteRecords_data()
{
    QTest::addColumn<int>("cut"); // bytes of the 11th record the full disk let through
    QTest::newRow("one byte") << 1;
    QTest::newRow("40 bytes") << 40;
    QTest::newRow("87 bytes") << 87;
    QTest::newRow("at a record's end") << 0;
}

void TestFileTrace::failedWriteKeepsCompleteRecords()
{
    QFETCH(int, cut);
    const QString name = dir_.filePath(QStringLiteral("limited-%1.mttrc").arg(cut));
    QFile file(name);
    // Unbuffered, as the trace control records: bytes the disk refused stay nowhere.
    QVERIFY(file.open(QIODevice::ReadWrite | QIODevice::Unbuffered));
    trace::FileTrace trace(file, 4);
    const qint64 whole = trace::FileTrace::kHeaderSize + 10 * trace::FileTrace::kRecordSize;
    bool written = true;
    {
        // A file-size limit stands in for a full disk: writes beyond it fail (EFBIG).
        fixture::FullDisk full(rlim_t(whole + cut));
        QVERIFY(full.set());
        QMutexLocker lock(trace.mutex());
        for (uint16_t i = 0; i < 25; ++i)
            written = trace.write(sample(i)) && written;
        written = trace.flush() && written;
    }
    QVERIFY(!written);
    QVERIFY(!trace.errorText().isEmpty());
    // Of the 25 records offered, the count must fall back to those that are whole in the file, so
    // indexes of lost records are not served.
    QCOMPARE(trace.size(), 10u);
    trace::Message m;
    QVERIFY(trace.message(9, m));
    QCOMPARE(m.command, sample(9).command);

    // The file the recording stopped on ends at its last whole record and reads as a
    // finished trace, not as one cut short.
    QCOMPARE(QFileInfo(name).size(), whole);
    QFile again(name);
    QVERIFY(again.open(QIODevice::ReadOnly));
    trace::FileTrace reread(again, 0);
    QCOMPARE(reread.openWarning(), QString());
    QCOMPARE(reread.size(), 10u);
    QVERIFY(reread.message(9, m));
    QCOMPARE(m.command, sample(9).command);
}

TAVRIN_TEST_MAIN(TestFileTrace)
#include "tst_file_trace.moc"
