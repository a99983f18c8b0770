/*
 * Exports traces to text files and compares the bytes with golden files, with MessageRenderer's
 * own lines and with the program's Windows-1251 codec. save_trace_as_text() writes to an open
 * file; export_trace_as_text() takes a name and, when cancelled, leaves the place as it was. The
 * text is gathered and written in blocks of whole messages, with a progress call after each
 * message. The Progress class records those calls and can cancel, so the tests see when text
 * reaches the file. Other tests cover empty traces, unreadable messages and failed writes.
 */
#include "framework/core/base/text.h"
#include "framework/io/file_errors.h"
#include "shared/text/text_block.h"
#include "shared/trace/file_trace.h"
#include "shared/trace/message_renderer.h"
#include "shared/trace/progress.h"
#include "shared/trace/trace_text_export.h"
#include "tests/shared/trace/render/fixture_trace.h"
#include "tests/support/files.h"
#include "tests/support/test_main.h"

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextCodec>

#include <csignal>
#include <sys/resource.h>

using fixture::file_bytes;
using fixture::cmd;
using fixture::MemoryTrace;
using fixture::Msg;
using fixture::words;

namespace {

// Records the progress calls and the bytes the file has taken at each step; cancels once
// the value reaches cancelAt.
class Progress : public trace::IProgress {
public:
    // A negative cancelAt never cancels, and 1 cancels once the first message is reported. The
    // file is not owned and must outlive this object; without a file the recorded positions are 0.
    explicit Progress(const QFileDevice* file = nullptr, int cancelAt = -1) : file_(file), cancelAt_(cancelAt) {}
    void setRange(int minimum, int maximum) override { range = {minimum, maximum}; }
    void setValue(int v) override
    {
        value = v;
        // The position counts only what has been handed to the file. Text that the export still
        // holds in its own buffer does not show, and batches() relies on that.
        written << (file_ ? file_->pos() : 0);
    }
    bool wasCanceled() override { return cancelAt_ >= 0 && value >= cancelAt_; }

    QPair<int, int> range{-1, -1};
    int value = 0;
    QList<qint64> written;

private:
    const QFileDevice* file_;
    int cancelAt_;
};

QString decoded(const QByteArray& bytes)
{
    return cp1251_codec()->toUnicode(bytes);
}

// RT-mode messages of 3 lines (no data) or 4 lines (one data word) each.
std::unique_ptr<MemoryTrace> lines_trace(int threeLine, int fourLine)
{
    auto trace = std::make_unique<MemoryTrace>(2, QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC));
    // The messages with a data word come first. One without has just the header, command and type
    // lines; mode 2 prints no status line.
    for (int i = 0; i < threeLine + fourLine; ++i)
        trace->add(Msg{1, cmd(1, 0, 1, 1), 0, 0, uint64_t(i), i < fourLine ? words(1) : QVector<uint16_t>()}.record());
    return trace;
}

// The fixture's messages over and over, so the export runs through several batches.
std::unique_ptr<MemoryTrace> repeated_fixture(uint16_t mode, int times)
{
    auto once = fixture::fixture_trace(mode);
    auto trace = std::make_unique<MemoryTrace>(mode, once->baseTime());
    for (int r = 0; r < times; ++r) {
        for (unsigned i = 0; i < once->size(); ++i) {
            trace::Message m;
            once->message(i, m);
            // Each round is moved on by 20000 microseconds, so the header of a repeated message
            // differs from round to round and a message taken from the wrong round would be
            // noticed.
            m.time += uint64_t(r) * 20000;
            trace->add(m);
        }
    }
    return trace;
}

} // namespace

class TraceTextExportTest : public QObject {
    Q_OBJECT

private:
    // One folder serves the whole test object and is deleted with it. Tests therefore use
    // different file names, while the rows of one test overwrite the same file.
    QTemporaryDir dir_;

    QString path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }

private slots:
    void goldenFiles_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("width");
        for (int mode : {1, 2, 4}) {
            for (int width : {26, 46, 86}) {
                // The row name is also the name of the golden file: mode 2 at width 46 becomes
                // rt_46 and is compared with rt_46.txt. Renaming a row means renaming its file.
                const QString name = QStringLiteral("%1_%2").arg(mode == 1 ? "bc" : mode == 2 ? "rt" : "mt").arg(width);
                QTest::newRow(qPrintable(name)) << mode << width;
            }
        }
    }

    // The goldens are UTF-8; the export is Windows-1251 with "\n" line ends.
    void goldenFiles()
    {
        QFETCH(int, mode);
        QFETCH(int, width);
        auto trace = fixture::fixture_trace(uint16_t(mode));
        const QString out = path("golden.txt");
        Progress progress;
        QVERIFY(export_trace_as_text(*trace, uint16_t(mode), width, true, out, progress));
        const QByteArray bytes = file_bytes(out);
        QVERIFY(!bytes.contains('\r'));
        QVERIFY(bytes.endsWith('\n'));

        const QString golden = QStringLiteral(TAVRIN_GOLDEN_DIR "/%1.txt").arg(QString::fromLatin1(QTest::currentDataTag()));
        // With this variable set, the golden is replaced by the present output before the
        // comparison, which then reads the new text back. The end of the block closes g, so its
        // text has left the buffer before the file is read.
        if (qEnvironmentVariableIsSet("TAVRIN_UPDATE_GOLDEN")) {
            QFile g(golden);
            QVERIFY(g.open(QIODevice::WriteOnly));
            g.write(decoded(bytes).toUtf8());
        }
        QCOMPARE(decoded(bytes), QString::fromUtf8(file_bytes(golden)));
        // A line may be at most one character longer than the width.
        for (const QString& line : decoded(bytes).split(QLatin1Char('\n')))
            QVERIFY2(line.size() <= width + 1, qPrintable(line));
    }

    // The export hands the renderer message 0 and the message before from its own reads;
    // its text must be that of rendering every message alone with a fresh block.
    void exportEqualsRenderingEachMessageAlone_data() { goldenFiles_data(); }

    void exportEqualsRenderingEachMessageAlone()
    {
        QFETCH(int, mode);
        QFETCH(int, width);
        auto trace = repeated_fixture(uint16_t(mode), 5);
        const QString out = path("alone.txt");
        Progress progress;
        QVERIFY(export_trace_as_text(*trace, uint16_t(mode), width, true, out, progress));

        QString alone;
        for (unsigned i = 0; i < trace->size(); ++i) {
            // A new block and renderer for each message leave nothing to carry over, so a value
            // that the export wrongly kept from an earlier message would show as a difference.
            TextBlock block(width);
            MessageRenderer renderer(&block, uint16_t(mode));
            renderer.setShowExtendedInfo(true);
            const int count = renderer.render_trace_message(*trace, i);
            // The block's last line is the empty one for the next message; it is not part of the
            // text and is left out of the loop below.
            QCOMPARE(block.lines().size(), count + 1);
            for (int k = 0; k < count; ++k)
                alone += block.lines().at(k).text + QLatin1Char('\n');
        }
        QCOMPARE(decoded(file_bytes(out)), alone);
    }

    void exportEqualsTheViewsBlockAtEveryWidth_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("bus controller") << 1;
        QTest::newRow("remote terminal") << 2;
        QTest::newRow("monitor") << 4;
    }

    // The export wraps its lines itself; at every width from the narrowest the view allows,
    // for messages of every kind with random words, its text is the view's block's.
    void exportEqualsTheViewsBlockAtEveryWidth()
    {
        QFETCH(int, mode);
        // A fixed seed for each mode gives the same messages on every run, so a width that fails
        // will fail again.
        QRandomGenerator random{quint32(mode)};
        MemoryTrace trace(uint16_t(mode), QDateTime(QDate(2026, 5, 6), QTime(23, 59, 58), Qt::UTC));
        for (int i = 0; i < 120; ++i) {
            trace::Message m;
            // The range 0 to 17 also takes in numbers without a type name, such as 0, 7 and 14.
            m.format = uint16_t(random.bounded(18));
            m.command = uint16_t(random.generate());
            m.command2 = uint16_t(random.generate());
            m.wordCount = uint16_t(random.bounded(33));
            for (uint16_t& word : m.data)
                word = uint16_t(random.generate());
            // A random status often has a flag that hides the data, so about half of the messages
            // get the clean 0x2800 and keep their data lines in the test.
            m.status = uint16_t(random.bounded(2) ? random.generate() : 0x2800);
            m.status2 = uint16_t(random.generate());
            m.errors = uint16_t(random.generate());
            // The step is 997 but the random part goes up to 4999, so a message can stand before
            // the one ahead of it. Its unsigned interval then wraps to a 20-digit number, which is
            // hard to fit at narrow widths.
            m.time = uint64_t(i) * 997 + uint64_t(random.bounded(5000));
            trace.add(m);
        }
        // 89 widths, each with and without the extended lines, make 178 exports of the same 120
        // messages.
        for (int width = 12; width <= 100; ++width) {
            for (bool extended : {false, true}) {
                Progress progress;
                QFile file(path("widths.txt"));
                QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                QVERIFY(save_trace_as_text(trace, uint16_t(mode), width, extended, file, progress));
                // Closing the file writes out what QFile still buffers; the file is read again by
                // name below.
                file.close();
                QString view;
                TextBlock block(width);
                MessageRenderer renderer(&block, uint16_t(mode));
                renderer.setShowExtendedInfo(extended);
                for (unsigned i = 0; i < trace.size(); ++i) {
                    // Clearing puts the lines of each message at index 0 and up, which the loop
                    // over k needs.
                    block.clear();
                    const int count = renderer.render_trace_message(trace, i);
                    for (int k = 0; k < count; ++k)
                        view += block.lines().at(k).text + QLatin1Char('\n');
                }
                const QString exported = decoded(file_bytes(path("widths.txt")));
                // The texts are long, so a failure reports the width and does not print them.
                QVERIFY2(exported == view, qPrintable(QStringLiteral("width %1").arg(width)));
            }
        }
    }

    // A trace file gives the export its messages in blocks; the text is that of the same
    // messages read one by one, across block boundaries and the records not yet flushed.
    void traceFileExportsAsReadOneByOne()
    {
        auto pattern = repeated_fixture(4, 1);
        QFile file(path("blocks.mttrc"));
        QVERIFY(file.open(QIODevice::ReadWrite | QIODevice::Truncate));
        trace::FileTrace fileTrace(file, 4);
        {
            // The trace's mutex is held for the writes and the flush, and is released at the end
            // of this block, before the trace is read and exported.
            QMutexLocker lock(fileTrace.mutex());
            for (unsigned i = 0; i < 9000; ++i) {
                trace::Message m;
                QVERIFY(pattern->message(i % pattern->size(), m));
                // Replaces the pattern's own time, so the messages stand 700 microseconds apart
                // even where the pattern starts over.
                m.time = uint64_t(i) * 700;
                QVERIFY(fileTrace.write(m));
                // This flush covers the records 0 to 8000; the 999 written after it are the ones
                // that may not be in the file yet when the export reads them.
                if (i == 8000)
                    QVERIFY(fileTrace.flush());
            }
        }
        // The headers print the base time plus the message time, so the copy needs the same base
        // to give the same text.
        MemoryTrace copy(4, fileTrace.baseTime());
        for (unsigned i = 0; i < fileTrace.size(); ++i) {
            trace::Message m;
            QVERIFY(fileTrace.message(i, m));
            copy.add(m);
        }
        Progress fromFile;
        Progress fromCopy;
        QVERIFY(export_trace_as_text(fileTrace, 4, 46, true, path("file.txt"), fromFile));
        QVERIFY(export_trace_as_text(copy, 4, 46, true, path("copy.txt"), fromCopy));
        const QByteArray text = file_bytes(path("file.txt"));
        // Comparing the line counts first gives a short message with two numbers when messages are
        // lost or repeated.
        QCOMPARE(text.count('\n'), file_bytes(path("copy.txt")).count('\n'));
        QVERIFY(text == file_bytes(path("copy.txt")));
    }

    void textIsWindows1251()
    {
        auto trace = fixture::fixture_trace(1);
        const QString out = path("cp1251.txt");
        Progress progress;
        QVERIFY(export_trace_as_text(*trace, 1, 46, true, out, progress));
        const QByteArray bytes = file_bytes(out);
        QVERIFY(bytes.contains(cp1251("ИНТЕРВАЛ 1250 МКС\n").c_str()));
        QVERIFY(bytes.startsWith("0000 : 09:15:30.125.000 03-02-2026\n"));
        // The progress range runs from 1 to the number of messages, and the last value reported is
        // that number, 17 for this trace.
        QCOMPARE(progress.range, qMakePair(1, 17));
        QCOMPARE(progress.value, 17);
    }

    // Every UTF-16 code unit but the surrogates and '\n', each in a line of 64 characters
    // (the export encodes runs of 64 at once) among ASCII and Cyrillic letters: each
    // character becomes the byte the program's codec gives it, or '?' where it gives none.
    void everyCharacterIsEncodedAsTheCodecDoes()
    {
        // Gives the byte expected for one character. A result that is not exactly one byte counts
        // as not encodable and becomes '?'.
        auto encoded = [](QChar c) {
            const QByteArray one = cp1251_codec()->fromUnicode(QString(c));
            return one.size() == 1 ? one.at(0) : '?';
        };
        QString around;
        QByteArray aroundBytes;
        for (int k = 0; k < 64; ++k) {
            // Even places hold ASCII from '!' to '_', odd ones Cyrillic from U+0411 to U+044F, so
            // each run of 64 mixes characters of one and two UTF-8 bytes.
            const QChar c = k % 2 ? QChar(ushort(0x410 + k)) : QChar(ushort('!' + k));
            around.append(c);
            aroundBytes.append(encoded(c));
        }
        QVector<TextBlock::Line> lines;
        QByteArray expected;
        for (int u = 0; u < 0x10000; ++u) {
            if (QChar::isSurrogate(uint(u)) || u == '\n')
                continue;
            QString line = around;
            QByteArray bytes = aroundBytes;
            // The place moves with the code unit: U+0416 is 1046, and 1046 % 64 puts it at place
            // 22. Different characters are thus tried at every place of the run. Both line and
            // bytes are copies, so the pattern itself stays unchanged.
            line[u % 64] = QChar(ushort(u));
            bytes[u % 64] = encoded(QChar(ushort(u)));
            lines.append(TextBlock::Line{line, {}});
            expected.append(bytes).append('\n');
        }
        QFile out(path("all.txt"));
        QVERIFY(out.open(QIODevice::WriteOnly));
        write_text_lines(lines, lines.size(), out);
        out.close();
        const QByteArray bytes = file_bytes(out.fileName());
        QCOMPARE(bytes.size(), expected.size());
        for (int i = 0; i < bytes.size(); ++i)
            QVERIFY2(bytes[i] == expected[i], qPrintable(QStringLiteral("line %1").arg(i / 65)));
    }

    void batches_data()
    {
        QTest::addColumn<int>("messages");
        QTest::addColumn<bool>("writtenInLoop");
        QTest::newRow("less than a block: one write after the loop") << 33 << false;
        // Every message has more than 40 bytes of text.
        QTest::newRow("more than a block: blocks of whole messages during the loop")
            << kTextExportWriteBytes / 40 << true;
    }

    void batches()
    {
        QFETCH(int, messages);
        QFETCH(bool, writtenInLoop);
        auto trace = lines_trace(messages, 0);
        QFile file(path("batches.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        Progress progress(&file);
        QVERIFY(save_trace_as_text(*trace, 2, 86, false, file, progress));
        file.close();
        const QByteArray bytes = file_bytes(file.fileName());

        // One entry for each message: how much the file had taken when that message was reported.
        QCOMPARE(progress.written.size(), messages);
        // The first message is still in the export's buffer when it is reported, so nothing has
        // been written by then.
        QCOMPARE(progress.written.first(), qint64(0));
        QCOMPARE(bytes.count('\n'), messages * 3);
        qint64 block = 0;
        int blocks = 0;
        for (qint64 written : progress.written) {
            // An unchanged position means that the message was only gathered; a change marks a
            // block written since the last report.
            if (written == block)
                continue;
            ++blocks;
            // A block goes out only once enough text has been gathered, so none written during the
            // loop may be shorter than the limit.
            QVERIFY(written - block >= kTextExportWriteBytes);
            // A block ends after a whole message: the next header follows.
            const QString next = QString::fromLatin1(bytes.mid(int(written), 12));
            QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4,} : ")).match(next).hasMatch(), qPrintable(next));
            block = written;
        }
        // What remains after the last message is written when no further report follows, so it is
        // not counted; a short trace therefore shows no blocks at all.
        QCOMPARE(blocks > 0, writtenInLoop);
    }

    void emptyTraceWritesNothing()
    {
        MemoryTrace trace(1, QDateTime::currentDateTime());
        const QString out = path("empty.txt");
        Progress progress;
        QVERIFY(export_trace_as_text(trace, 1, 46, true, out, progress));
        // The upper end is the number of messages, so an empty trace gives 1 to 0, and the export
        // still returns true.
        QCOMPARE(progress.range, qMakePair(1, 0));
        QCOMPARE(file_bytes(out), QByteArray());
    }

    void cancelAfterTheFirstMessage()
    {
        auto trace = fixture::fixture_trace(1);
        QFile file(path("cancel_plain.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        Progress plain(&file, 1);
        // Cancelling drops the text gathered so far: message 1 was rendered and reported, but its
        // lines never reach the file.
        QVERIFY(!save_trace_as_text(*trace, 1, 46, true, file, plain));
        file.close();
        QCOMPARE(plain.value, 1);
        QCOMPARE(file_bytes(file.fileName()), QByteArray());

        // Through the export to a name: nothing appears, and an earlier file stays as it was.
        const QString fresh = path("cancel_fresh.txt");
        Progress first(nullptr, 1);
        QVERIFY(!export_trace_as_text(*trace, 1, 46, true, fresh, first));
        QVERIFY(!QFile::exists(fresh));
        // Hidden files are listed too, so a temporary file left behind under a name that begins
        // like the target's is found as well.
        QCOMPARE(QDir(dir_.path()).entryList({QStringLiteral("cancel_fresh*")}, QDir::Files | QDir::Hidden),
                 QStringList());

        const QString earlier = path("cancel_earlier.txt");
        {
            QFile f(earlier);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("earlier export\n");
        }
        // Ten messages are rendered before this cancel, and even then the earlier file must not
        // have been replaced or shortened.
        Progress later(nullptr, 10);
        QVERIFY(!export_trace_as_text(*trace, 1, 26, true, earlier, later));
        QCOMPARE(file_bytes(earlier), QByteArray("earlier export\n"));
    }

    // The file keeps the messages before the unreadable one, whole.
    void unreadableMessageThrowsAfterTheMessagesBeforeIt()
    {
        auto trace = lines_trace(60, 0);
        // Messages 0 to 49 can be read. Their text may still be in the export's buffer when
        // message 50 fails, so it has to be written out before the exception leaves.
        trace->failAt(50);
        QFile file(path("unreadable.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        Progress progress;
        try {
            save_trace_as_text(*trace, 2, 86, false, file, progress);
            QFAIL("no exception");
        } catch (const std::runtime_error& e) {
            QCOMPARE(to_qstring(e.what()), QStringLiteral("Не могу прочитать сообщение 50"));
        }
        file.close();
        QCOMPARE(file_bytes(file.fileName()).count('\n'), 150); // 50 messages of 3 lines
    }

    void fullDeviceIsAnError()
    {
        // This device opens like a file but fails each write with ENOSPC. QFile buffers small
        // writes, so the error may show only when the buffer is flushed, and the export has to
        // check that step too.
        QFile file(QStringLiteral("/dev/full"));
        if (!file.open(QIODevice::WriteOnly))
            QSKIP("no /dev/full here");
        auto trace = lines_trace(5, 0);
        Progress progress;
        try {
            save_trace_as_text(*trace, 2, 46, false, file, progress);
            QFAIL("a full device reported success");
        } catch (const mko::utils::QFileError& e) {
            QCOMPARE(to_qstring(e.what()),
                     QStringLiteral("Ошибка при работе с файлом /dev/full: Недостаточно места на диске"));
        }
    }

    // A file size limit fails writes the way a full disk does (EFBIG instead of ENOSPC).
    void fullFilesystemLeavesNothingThatLooksComplete()
    {
        // Each message takes more than 40 bytes, so 3000 of them come to over 120000 bytes, far
        // past the limit of 4096 set below.
        auto trace = lines_trace(3000, 0);
        const QString out = path("full.txt");
        struct sigaction ignore = {}, old = {};
        // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
        // write fail with an error that the export can report.
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &old);
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit small = saved;
        // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft
        // one again without special rights.
        small.rlim_cur = 4096;
        QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);

        QString error;
        bool returned = false;
        try {
            Progress progress;
            returned = export_trace_as_text(*trace, 2, 46, false, out, progress);
        } catch (const mko::utils::QFileError& e) {
            error = to_qstring(e.what());
        }
        // The limit and the signal handler are put back before the checks, because a failing
        // QVERIFY leaves the function at once and later tests would run under the small limit.
        setrlimit(RLIMIT_FSIZE, &saved);
        sigaction(SIGXFSZ, &old, nullptr);

        QVERIFY(!returned);
        // The error must name the file the caller asked for, not some temporary name.
        QVERIFY2(error.contains(out), qPrintable(error));
        QVERIFY(!QFile::exists(out));
    }

    void unwritablePlaceIsAnError()
    {
        auto trace = lines_trace(1, 0);
        Progress progress;
        // The export does not create missing folders; a file that cannot be opened raises
        // QFileError and is not reported by returning false, which is what a cancelled export
        // does.
        QVERIFY_EXCEPTION_THROWN(
            export_trace_as_text(*trace, 2, 46, false, path("no/such/folder/x.txt"), progress),
            mko::utils::QFileError);
    }
};

TAVRIN_TEST_MAIN(TraceTextExportTest)
#include "tst_trace_text_export.moc"
