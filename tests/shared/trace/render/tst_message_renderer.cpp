/*
 * Renders messages of in-memory traces with MessageRenderer and compares the TextBlock lines with
 * literal expected text. A table row gives a mode, a width and a Msg; render_second() puts that
 * message after a fixed one, renders both and returns the lines of the second. Other tests keep
 * the block and check header times, text formats, line counts and the state after a failed read.
 * They lean on one rule: the block ends in an empty line, the next message starts on that line,
 * and render_trace_message() returns the number of lines added, or -1.
 */
#include "shared/text/text_block.h"
#include "shared/trace/message_renderer.h"
#include "shared/trace/render/message_names.h"
#include "tests/shared/trace/render/memory_trace.h"
#include "tests/support/test_main.h"

#include <QTimeZone>

using fixture::cmd;
using fixture::MemoryTrace;
using fixture::Msg;
using fixture::words;

// Qt needs this before Msg can be the type of a test table column. The macro must stand at global
// scope, ahead of the first addColumn<Msg>().
Q_DECLARE_METATYPE(fixture::Msg)

namespace {

// UTC keeps the expected clock times the same in whatever time zone the tests run.
const QDateTime kBase(QDate(2026, 1, 15), QTime(12, 0, 0), Qt::UTC);

// Collects the texts of count lines beginning at from. The range must lie inside the block,
// because at() does not accept an index past the end.
QStringList texts(const TextBlock& block, int from, int count)
{
    QStringList out;
    for (int i = from; i < from + count; ++i)
        out << block.lines().at(i).text;
    return out;
}

// The lines of message 1 of a trace of message 0 (a plain BC-to-RT message at time 0)
// and the given message at 1.5 ms.
QStringList render_second(uint16_t mode, int width, bool extended, Msg second)
{
    MemoryTrace trace(mode, kBase);
    trace.add(Msg{1, cmd(5, 0, 3, 1), 0x2800, 0x0010, 0, words(1)}.record());
    // Times are microseconds after the trace's base, so 1500 shows as 12:00:00.001.500. The
    // parameter is a copy, so the row's own message keeps its time.
    second.time = 1500;
    trace.add(second.record());
    TextBlock block(width);
    MessageRenderer renderer(&block, mode);
    renderer.setShowExtendedInfo(extended);
    const int first = renderer.render_trace_message(trace, 0);
    const int count = renderer.render_trace_message(trace, 1);
    // A failure comes back as a one-entry list, so the comparison in the calling test prints the
    // renderer's error text.
    if (first < 0 || count < 0)
        return {QStringLiteral("failed: ") + renderer.errorText()};
    return texts(block, first, count);
}

} // namespace

class MessageRendererTest : public QObject {
    Q_OBJECT

private slots:
    void lines_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("extended");
        QTest::addColumn<Msg>("message");
        QTest::addColumn<QStringList>("lines");

        // The clock and the interval both come from the 1500 microseconds between the two
        // messages. The line is 41 characters long, so it stays whole at widths 46 and 86.
        const QString header = QStringLiteral("0001 : 12:00:00.001.500 ИНТЕРВАЛ 1500 МКС");
        using L = QStringList;

        // cmd() packs address, T/R bit, subaddress and word count: 5 << 11 | 1 << 10 | 3 << 5 | 4
        // is 0x2C64. A transmitting terminal sends its status before the data, so the status line
        // stands above the data here and below it in the receive rows.
        QTest::newRow("bc format 2, clean status, data, extended: the worked layout")
            << 1 << 46 << true << Msg{2, cmd(5, 1, 3, 4), 0x2800, 0x0010, 0, words(4)}
            << L{header, "     A 2C64 (05-1-03-04)", "       ОУКШ", "     О 2800 (НС)", "       1000 1001 1002 1003",
                 "     * 0010"};
        // Bit 0x2000 of the error word selects the bus: it turns the letter A into Б and has no
        // other effect on the lines.
        QTest::newRow("bus B")
            << 1 << 46 << false << Msg{1, cmd(5, 0, 3, 1), 0x2800, 0x2010, 0, words(1)}
            << L{header, "     Б 2861 (05-0-03-01)", "       КШОУ", "       1000", "     О 2800 (НС)"};
        // 0x2901 is address 5 (0x2800) with bits 0x0100 and 0x0001. Bit 0x0001 makes the status a
        // flagged one, so the "!" takes column 0 and the data line is left out.
        QTest::newRow("flagged status hides the data and is red from column 0")
            << 1 << 46 << true << Msg{1, cmd(5, 0, 3, 4), 0x2901, 0x0010, 0, words(4)}
            << L{header, "     A 2864 (05-0-03-04)", "       КШОУ", "!    О 2901 (ЗО,НОУ)", "     * 0010"};
        // Bits 0x0100, 0x0010, 0x0008 and 0x0002 are listed by name but leave the status clean, so
        // НС stays in front and the data is shown.
        QTest::newRow("clean status lists its flags after НС")
            << 1 << 46 << false << Msg{2, cmd(5, 1, 3, 1), 0x291A, 0x0010, 0, words(1)}
            << L{header, "     A 2C61 (05-1-03-01)", "       ОУКШ", "     О 291A (НС,ЗО,ПГК,АЗ,ПУИ)", "       1000"};
        QTest::newRow("bc no answer: no data, status line from column 0, error texts")
            << 1 << 86 << true << Msg{2, cmd(5, 1, 3, 2), 0x0000, 0x1200, 0, words(2)}
            << L{header, "     A 2C62 (05-1-03-02)", "       ОУКШ", "!      ---- (ОО)",
                 "!    * 1200 (ПРИЗНАК ОШИБКИ, ИСТЕЧЕНИЕ ВРЕМЕНИ ОЖИДАНИЯ ОС)"};
        // The busy bit 0x0008 in the status forgives the word-count error 0x0004, so there is no
        // "!" and no text. The extended line still prints the error word as recorded, 0014, and
        // not what is left after forgiving.
        QTest::newRow("bc busy explains the word-count error: black, raw word, no texts")
            << 1 << 86 << true << Msg{2, cmd(5, 1, 3, 1), 0x2808, 0x0014, 0, words(1)}
            << L{header, "     A 2C61 (05-1-03-01)", "       ОУКШ", "     О 2808 (НС,АЗ)", "       1000",
                 "     * 0014"};
        QTest::newRow("format 7: no command line, type from column 5")
            << 1 << 46 << false << Msg{7, cmd(5, 0, 3, 1), 0x2800, 0x0010, 0, {}}
            << L{header, "     Тип сообщения                7 ?? "};
        // The T/R bit takes part in the lookup of the name: code 17 with T/R 1 has none, while the
        // next row finds one for the same code with T/R 0.
        QTest::newRow("mode code with a wrong T/R bit is code 31")
            << 1 << 46 << false << Msg{4, cmd(5, 1, 0, 17), 0x2800, 0x0010, 0, {}}
            << L{header, "     A 2C11 (05-1-00-17)", "       КУ \"НЕОПРЕДЕЛЕННЫЙ КОД КУ\"", "     О 2800 (НС)"};
        QTest::newRow("mode code 17 received with data")
            << 1 << 46 << false << Msg{5, cmd(5, 0, 0, 17), 0x2800, 0x0010, 0, words(1, 0x0042)}
            << L{header, "     A 2811 (05-0-00-17)", "       КУ \"СИНХРОНИЗАЦИЯ (С СД)\"", "       0042",
                 "     О 2800 (НС)"};
        // Code 18 is the exception to the rule that a flagged status hides the data: ABCD is
        // shown, while the next row has the same status and data with code 16 and loses the data
        // line.
        QTest::newRow("mode code 18 shows its data word under a flagged status")
            << 1 << 46 << false << Msg{6, cmd(5, 1, 0, 18), 0x2C00, 0x0010, 0, words(1, 0xABCD)}
            << L{header, "     A 2C12 (05-1-00-18)", "       КУ \"ПЕРЕДАТЬ ПОСЛЕДНЮЮ КОМАНДУ\"", "!    О 2C00 (ОШС)",
                 "       ABCD"};
        QTest::newRow("other mode code under a flagged status hides the data")
            << 1 << 46 << false << Msg{6, cmd(5, 1, 0, 16), 0x2C00, 0x0010, 0, words(1, 0xABCD)}
            << L{header, "     A 2C10 (05-1-00-16)", "       КУ \"ПЕРЕДАТЬ ВЕКТОРНОЕ СЛОВО\"", "!    О 2C00 (ОШС)"};
        // 0x0050 is the good bit 0x0010 plus 0x0040, which shows as a retry count of 2.
        QTest::newRow("bc retry line follows the type line")
            << 1 << 46 << true << Msg{1, cmd(5, 0, 3, 1), 0x2800, 0x0050, 0, words(1)}
            << L{header, "     A 2861 (05-0-03-01)", "       КШОУ", "     * ВПС 2", "       1000", "     О 2800 (НС)",
                 "     * 0050"};
        // The lines follow the order on the bus: terminal 5 transmits, so its status 2800 comes
        // first, then the data, then the status 3000 of the receiving terminal 6.
        QTest::newRow("bc rt-to-rt shows both commands and both status words")
            << 1 << 46 << false
            << Msg{3, cmd(6, 0, 1, 2), 0x2800, 0x0010, 0, words(2), cmd(5, 1, 3, 2), 0x3000}
            << L{header, "     A 3022 (06-0-01-02)", "       2C62 (05-1-03-02)", "       ОУОУ", "     О 2800 (НС)",
                 "       1000 1001", "     О 3000 (НС)"};
        // The same message as in the row above except for its status and error words. Although
        // 0x2C00 would be flagged in mode 1, it neither appears here nor hides the data.
        QTest::newRow("rt mode: no second command, no status lines")
            << 2 << 46 << false
            << Msg{3, cmd(6, 0, 1, 2), 0x2C00, 0x0000, 0, words(2), cmd(5, 1, 3, 2), 0x3000}
            << L{header, "     A 3022 (06-0-01-02)", "       ОУОУ", "       1000 1001"};
        // Bit 0x0100 in the last field marks the superseded buffer; the two words are present in
        // the record but must not be shown.
        QTest::newRow("rt mode: a superseded buffer shows no data")
            << 2 << 46 << false << Msg{1, cmd(5, 0, 3, 2), 0x2800, 0x0000, 0, words(2), 0, 0, 0x100}
            << L{header, "     A 2862 (05-0-03-02)", "       КШОУ"};
        // A broadcast command gets no status reply, so the status field prints no line, and its
        // bits 0x0400 and 0x0001 must not hide the data.
        QTest::newRow("broadcast keeps data under a flagged status")
            << 1 << 46 << false << Msg{9, cmd(31, 0, 3, 1), 0x0401, 0x0010, 0, words(1)}
            << L{header, "     A F861 (31-0-03-01)", "       КШОУ (ГРУППОВАЯ)", "       1000"};
        // Without 0x0100 in the error word a monitor's data is not shown, however clean the status
        // is.
        QTest::newRow("mt without transfer good shows status, no data")
            << 4 << 46 << false << Msg{2, cmd(5, 1, 3, 1), 0x2800, 0x0000, 0, words(1)}
            << L{header, "     A 2C61 (05-1-03-01)", "       ОУКШ", "     О 2800 (НС)"};
        // Here the status line is missing along with the data, unlike in the row above.
        QTest::newRow("mt mode command with data needs transfer good")
            << 4 << 46 << false << Msg{5, cmd(5, 0, 0, 17), 0x2800, 0x0000, 0, words(1)}
            << L{header, "     A 2811 (05-0-00-17)", "       КУ \"СИНХРОНИЗАЦИЯ (С СД)\""};
        QTest::newRow("width 26: the header breaks before ИНТЕРВАЛ")
            << 1 << 26 << false << Msg{1, cmd(5, 0, 3, 1), 0x2800, 0x0010, 0, words(1)}
            << L{"0001 : 12:00:00.001.500", "       ИНТЕРВАЛ 1500 МКС", "     A 2861 (05-0-03-01)", "       КШОУ",
                 "       1000", "     О 2800 (НС)"};
        // The last field claims 0x3F, that is 63 words, but a message holds at most 32, so the
        // output has to stop at 101F.
        QTest::newRow("a record claiming more than 32 words shows 32")
            << 2 << 86 << false << Msg{1, cmd(5, 0, 3, 0), 0x2800, 0x0000, 0, words(32), 0, 0, 0x3F}
            << L{header, "     A 2860 (05-0-03-00)", "       КШОУ",
                 "       1000 1001 1002 1003 1004 1005 1006 1007 1008 1009 100A 100B 100C 100D 100E 100F",
                 "       1010 1011 1012 1013 1014 1015 1016 1017 1018 1019 101A 101B 101C 101D 101E 101F"};
    }

    void lines()
    {
        QFETCH(int, mode);
        QFETCH(int, width);
        QFETCH(bool, extended);
        QFETCH(Msg, message);
        QFETCH(QStringList, lines);
        QCOMPARE(render_second(uint16_t(mode), width, extended, message), lines);
    }

    void dataWordsPerLine_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("perLine");
        // The words start at column 7 and take four digits and a space each, with no space after
        // the last. Four words end at 7 + 4 * 5 - 1 = 26, eight at 46 and sixteen at 86, so each
        // width is filled exactly.
        QTest::newRow("26") << 26 << 4;
        QTest::newRow("46") << 46 << 8;
        QTest::newRow("86") << 86 << 16;
    }

    void dataWordsPerLine()
    {
        QFETCH(int, width);
        QFETCH(int, perLine);
        // A word count of 0 in the command stands for 32 words. Values from 0xA000 up make the
        // data lines begin with seven spaces and an A, which the filter below looks for; the bus
        // letter A of the command line stands at column 5 and does not match.
        const QStringList lines =
            render_second(2, width, false, Msg{1, cmd(5, 0, 3, 0), 0x2800, 0, 0, words(32, 0xA000)});
        QStringList data;
        for (const QString& line : lines) {
            if (line.startsWith(QLatin1String("       A")))
                data << line;
        }
        QCOMPARE(data.size(), 32 / perLine);
        for (const QString& line : data) {
            QVERIFY(line.size() <= width);
            QCOMPARE(line.mid(7).split(QLatin1Char(' ')).size(), perLine);
        }
    }

    void firstMessageShowsItsTimeAndDate_data()
    {
        QTest::addColumn<QTime>("base");
        QTest::addColumn<qulonglong>("time"); // message 0's, after the base
        QTest::addColumn<QString>("header");
        // A trace that begins with its first message (a terminal's, a monitor's).
        QTest::newRow("at the base") << QTime(7, 5, 4, 250) << 0ULL << "0000 : 07:05:04.250.000 09-03-2026";
        // A controller's, whose times count from its start, its first passes lost.
        QTest::newRow("after the base") << QTime(7, 5, 4, 250) << 299968ULL << "0000 : 07:05:04.549.968 09-03-2026";
        // 100.777 ms after 23:59:59.900 is 0.777 ms into the next day, so the date has to move on
        // together with the clock.
        QTest::newRow("past midnight") << QTime(23, 59, 59, 900) << 100777ULL << "0000 : 00:00:00.000.777 10-03-2026";
    }

    void firstMessageShowsItsTimeAndDate()
    {
        QFETCH(QTime, base);
        QFETCH(qulonglong, time);
        QFETCH(QString, header);
        MemoryTrace trace(1, QDateTime(QDate(2026, 3, 9), base, Qt::UTC));
        trace.add(Msg{1, cmd(5, 0, 3, 1), 0x2800, 0x0010, time, words(1)}.record());
        TextBlock block(46);
        MessageRenderer renderer(&block, 1);
        QCOMPARE(renderer.render_trace_message(trace, 0), 5); // header, command, type, data, status
        QCOMPARE(block.lines().first().text, header);
    }

    // Every message stands at the base time plus its own time, also where message 0's is not 0.
    void headerTimesCountFromTheBase_data()
    {
        QTest::addColumn<qulonglong>("first"); // message 0's time
        QTest::newRow("message 0 at the base") << 0ULL;
        QTest::newRow("message 0 a second after the base") << 1000000ULL;
    }

    void headerTimesCountFromTheBase()
    {
        QFETCH(qulonglong, first);
        // The base a second earlier where message 0 stands a second after it: the same times of day.
        const QDateTime base = QDateTime(QDate(2026, 1, 15), QTime(23, 59, 59, 999), Qt::UTC).addMSecs(-qint64(first / 1000));
        MemoryTrace trace(2, base);
        for (uint64_t t : {uint64_t(0), uint64_t(999), uint64_t(2500), uint64_t(2499)})
            trace.add(Msg{1, cmd(1, 0, 1, 1), 0, 0, first + t, {}}.record());
        TextBlock block(86);
        MessageRenderer renderer(&block, 2);
        QStringList headers;
        for (unsigned i = 0; i < 4; ++i) {
            // The next header is written on the block's last, still empty line, so its index is
            // taken before rendering.
            const int before = block.lines().size() - 1;
            QVERIFY(renderer.render_trace_message(trace, i) > 0);
            headers << block.lines().at(before).text;
        }
        // Elapsed 2.5 ms after a base 1 ms before midnight wraps to the next day; time going
        // backwards gives a wrapped unsigned interval.
        QCOMPARE(headers,
                 (QStringList{"0000 : 23:59:59.999.000 15-01-2026",
                              "0001 : 23:59:59.999.999 ИНТЕРВАЛ 999 МКС",
                              "0002 : 00:00:00.001.500 ИНТЕРВАЛ 1501 МКС",
                              "0003 : 00:00:00.001.499 ИНТЕРВАЛ 18446744073709551615 МКС"}));
    }

    // Across a change of the zone's offset the time of day follows the zone, as adding the
    // elapsed time to the base date and time does.
    void timeOfDayFollowsOffsetChanges()
    {
        const QTimeZone berlin("Europe/Berlin");
        if (!berlin.isValid())
            QSKIP("no time zone data");
        // Clocks in Berlin go from 02:00 straight to 03:00 on this date, one minute after the
        // base. Two minutes after 01:59:00 is therefore 03:01:00.
        const QDateTime base(QDate(2025, 3, 30), QTime(1, 59, 0), berlin);
        MemoryTrace trace(2, base);
        const uint64_t us_per_minute = 60000000;
        for (uint64_t t : {uint64_t(0), us_per_minute / 2, 2 * us_per_minute, 3 * us_per_minute})
            trace.add(Msg{1, cmd(1, 0, 1, 1), 0, 0, t, {}}.record());
        TextBlock block(86);
        MessageRenderer renderer(&block, 2);
        QStringList clocks;
        for (unsigned i = 0; i < 4; ++i) {
            const int before = block.lines().size() - 1;
            QVERIFY(renderer.render_trace_message(trace, i) > 0);
            // Skips the seven characters "0000 : " and takes hh:mm:ss.mmm, without the
            // microseconds and the rest of the header.
            clocks << block.lines().at(before).text.mid(7, 12);
        }
        QCOMPARE(clocks, (QStringList{"01:59:00.000", "01:59:30.000", "03:01:00.000", "03:02:00.000"}));
    }

    void formatsOfThePieces()
    {
        MemoryTrace trace(1, kBase);
        // Status bit 0x0001 and the error flag 0x1000 turn both the status line and the error line
        // red. The flagged status also hides the data, which leaves five lines: header, command,
        // type, status and errors.
        trace.add(Msg{2, cmd(5, 1, 3, 1), 0x2801, 0x1010, 0, words(1)}.record());
        TextBlock block(46);
        MessageRenderer renderer(&block, 1);
        renderer.setShowExtendedInfo(true);
        QCOMPARE(renderer.render_trace_message(trace, 0), 5);

        auto range = [&](int line, int index) { return block.lines().at(line).ranges.at(index); };
        const TextFormat header = range(0, 0).format;
        QVERIFY(header.bold() && header.topRule() && !header.colorSet());
        QCOMPARE(range(1, 0).format, TextFormat(TextFormat::Bold, Qt::black)); // bus letter
        QCOMPARE(range(1, 1).format, TextFormat(TextFormat::Bold, Qt::blue));  // command word
        QCOMPARE(block.lines().at(1).text.mid(range(1, 1).start, range(1, 1).length), QStringLiteral("2C61"));
        QCOMPARE(range(1, 2).format, TextFormat(TextFormat::Bold, Qt::black)); // its fields
        QCOMPARE(block.lines().at(3).text, QStringLiteral("!    О 2801 (НОУ)"));
        QCOMPARE(range(3, 0).format, TextFormat(TextFormat::Bold, Qt::red));
        QCOMPARE(block.lines().at(4).text, QStringLiteral("!    * 1010 (ПРИЗНАК ОШИБКИ)"));
        QCOMPARE(range(4, 0).format, TextFormat(TextFormat::Bold, Qt::red));
        // The rule above the text separates messages, so only the header line may carry it.
        for (int line = 1; line < 5; ++line)
            QVERIFY(!range(line, 0).format.topRule());
    }

    void countsAddUpAndTheBlockEndsEmpty()
    {
        MemoryTrace trace(4, kBase);
        trace.add(Msg{1, cmd(5, 0, 3, 2), 0x2800, 0x0100, 0, words(2)}.record());
        // Nine words at width 26 need three data lines (4 + 4 + 1), so the returned count has to
        // include lines made by wrapping.
        trace.add(Msg{2, cmd(5, 1, 3, 9), 0x2800, 0x0100, 10, words(9)}.record());
        TextBlock block(26);
        MessageRenderer renderer(&block, 4);
        const int a = renderer.render_trace_message(trace, 0);
        const int b = renderer.render_trace_message(trace, 1);
        QVERIFY(a > 0 && b > 0);
        // The extra line is the empty one that waits for the next message. The indent must be back
        // at 0, or the next header would start too far right.
        QCOMPARE(block.lines().size(), a + b + 1);
        QCOMPARE(block.lines().last().text, QString());
        QCOMPARE(block.indent(), 0);
    }

    void unreadableMessageAppendsNothing_data()
    {
        QTest::addColumn<int>("failing");
        QTest::addColumn<int>("index");
        QTest::newRow("the message itself") << 2 << 2;
        // Message 2 needs the time of message 1 for its interval, so a failed read of message 1
        // fails the whole call, and the error names message 1 and not 2.
        QTest::newRow("the one before") << 1 << 2;
        // No read is set to fail here. Index 5 lies past the three messages, and the error names
        // the index that was asked for.
        QTest::newRow("beyond the end") << -1 << 5;
    }

    void unreadableMessageAppendsNothing()
    {
        QFETCH(int, failing);
        QFETCH(int, index);
        MemoryTrace trace(1, kBase);
        for (int i = 0; i < 3; ++i)
            trace.add(Msg{1, cmd(5, 0, 3, 1), 0x2800, 0x0010, uint64_t(i), words(1)}.record());
        trace.failAt(failing);
        TextBlock block(46);
        MessageRenderer renderer(&block, 1);
        QCOMPARE(renderer.render_trace_message(trace, unsigned(index)), -1);
        QCOMPARE(renderer.errorText(), QStringLiteral("Не могу прочитать сообщение %1").arg(failing < 0 ? index : failing));
        // Nothing may be left half written: the block still has just its first, empty line,
        // without format ranges.
        QCOMPARE(block.lines().size(), 1);
        QCOMPARE(block.lines().first().text, QString());
        QVERIFY(block.lines().first().ranges.isEmpty());
    }

    void typeNames_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("name");
        QTest::newRow("9") << 9 << 0 << "КШОУ (ГРУППОВАЯ)";
        QTest::newRow("11") << 11 << 0 << "ОУОУ (ГРУППОВАЯ)";
        QTest::newRow("12 code 1") << 12 << int(cmd(31, 1, 0, 1)) << "КУ (ГРУППОВАЯ) \"СИНХРОНИЗАЦИЯ\"";
        // The code is the low five bits of the command, 20 here; subaddress 31 marks a mode
        // command just as 0 does.
        QTest::newRow("13 code 20 T/R 0") << 13 << int(cmd(31, 0, 31, 20)) << "КУ (ГРУППОВАЯ) \"БЛОКИРОВАТЬ I-Й ПЕРЕДАТЧИК\"";
        QTest::newRow("4 code 9") << 4 << int(cmd(1, 1, 0, 9)) << "КУ \"НЕОПРЕДЕЛЕННЫЙ КОД КУ\"";
        QTest::newRow("0") << 0 << 0 << "Тип сообщения                0 ?? ";
        QTest::newRow("14") << 14 << 0 << "Тип сообщения               14 ?? ";
        QTest::newRow("65535") << 65535 << 0 << "Тип сообщения            65535 ?? ";
    }

    void typeNames()
    {
        QFETCH(int, format);
        QFETCH(int, command);
        QFETCH(QString, name);
        QCOMPARE(message_type_name(uint16_t(format), uint16_t(command)), name);
    }

    void adapterInformationNames()
    {
        // The logic type names are padded with spaces to 15 characters, and the spaces belong to
        // the expected text. Type 255 gives the same name as type 0.
        QCOMPARE(QString::fromLatin1(logic_type_name(0)), QStringLiteral("BC/RT/MT       "));
        QCOMPARE(QString::fromLatin1(logic_type_name(255)), QStringLiteral("BC/RT/MT       "));
        QCOMPARE(QString::fromLatin1(logic_type_name(3)), QStringLiteral("TESTER/BC/RT/MT"));
        QCOMPARE(QString::fromLatin1(logic_type_name(4)), QStringLiteral("BC/RT/MT/31RT  "));
        QCOMPARE(QString::fromLatin1(logic_type_name(7)), QStringLiteral("OTHER          "));
        QCOMPARE(QString::fromLatin1(bus_type_name(3)), QStringLiteral("NULL"));
        QCOMPARE(QString::fromLatin1(bus_type_name(9)), QStringLiteral("XXX"));
        QCOMPARE(QString::fromLatin1(ready_busy_name(0)), QStringLiteral("READY"));
        // The value 2 shows that busy is not tied to the value 1.
        QCOMPARE(QString::fromLatin1(ready_busy_name(2)), QStringLiteral("BUSY"));
    }
};

TAVRIN_TEST_MAIN(MessageRendererTest)
#include "tst_message_renderer.moc"
