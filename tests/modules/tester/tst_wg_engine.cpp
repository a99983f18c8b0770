// The word-generator engine on the emulated bus: the image a frame compiles to, what the
// compiler refuses, the calls start() makes, and whole runs against a scripted responder.
#include "modules/tester/engine/image_words.h"
#include "modules/tester/engine/wg_engine.h"
#include "modules/tester/model/program_check.h"
#include "tests/modules/tester/generator_fixture.h"
#include "tests/modules/tester/program_fixture.h"
#include "tests/framework/core/adapter_fixture.h"
#include "tests/support/files.h"
#include "tests/support/overrides.h"
#include "tests/support/test_main.h"

#include "framework/core/base/text.h"
#include "framework/io/archive.h"

#include "framework/core/settings_group.h"

#include <QBuffer>
#include <QSettings>
#include <QTemporaryDir>

using namespace Tester;

namespace {

using Words = std::vector<ushort>;
using FrameBuilder = SFrame (*)();

// Defaults describe a command or status word sent with no gap before it. Tests that care about the
// low bits of the image code pass DataWord: on channel A an unfaulted gapless word compiles to
// 0x001A with the default sync and to 0x0012 with DataWord.
WordGSW word(uint16_t value, unsigned gap = 0, Synchro sync = Com_StatWord)
{
    WordGSW w;
    w.value = value;
    w.gap = gap;
    w.sync = sync;
    return w;
}

// Builds a data word with its fault switched on. The fault sits in two places: `error` enables it
// and `error_def` describes it, so a test can turn the fault off by clearing `error` and leaving
// the description as it is.
WordGSW faulty(uint16_t value, ErrorDetail detail, int x = 0, double y = 0.0)
{
    WordGSW w = word(value, 0, DataWord);
    w.error = true;
    w.error_def.detail = detail;
    w.error_def.x = x;
    w.error_def.y = y;
    return w;
}

// The comma fold appends the words in argument order, which is the order they take in the image.
// `overload` is left alone; a test that wants an overlaid block sets it afterwards.
template <class... Ws>
BlockGenerate generated(Channel channel, const Ws&... words)
{
    BlockGenerate block;
    block.channel = channel;
    (block.appendChild(&words), ...);
    return block;
}

// `timeOut` is in microseconds. It plays no part in the image when `infinite` is set: the compiled
// block then has no time word.
BlockMonitor monitored(unsigned timeOut, bool infinite = false, int templateWords = 0,
                       WordSeqCheckType check = Presense)
{
    BlockMonitor block = fixture::monitoredBlock(templateWords);
    block.time_out = timeOut;
    block.infinity = infinite;
    block.check_type = check;
    return block;
}

MessageTerminal terminal(CodeTermMess code, unsigned time)
{
    MessageTerminal m;
    m.code = code;
    m.time = time;
    return m;
}

// setParents() runs once, after the last message is in. A test that appends another message later
// has to call it again, as thirdOverlaidMessageIsCompiledAlone() does.
template <class... Ms>
SFrame frameOf(const Ms&... messages)
{
    SFrame frame;
    (frame.appendChild(&messages), ...);
    frame.setParents();
    return frame;
}

// The overlaid pair of the compiler's rules: L (3 data words on A), G (2 data words on B,
// the first 30 us after L starts).
SFrame overlaidPair()
{
    const BlockGenerate l = generated(A, word(0xA0, 0, DataWord), word(0xA1, 0, DataWord), word(0xA2, 0, DataWord));
    BlockGenerate g = generated(B, word(0xB0, 30, DataWord), word(0xB1, 0, DataWord));
    g.overload = true;
    return frameOf(fixture::message(l), fixture::message(g));
}

// `image` is filled whether or not compile() succeeded, so check `ok` before trusting the words.
struct Compiled {
    Words image;
    bool ok = false;
};

// Takes the frame by value because the engine is given its address: the copy lives until the
// function returns, and the caller's frame stays out of reach. `words` is how many words to read
// back from the start of the generator's memory, and may run past the end of the program.
Compiled compile(SFrame frame, int words)
{
    const int h = fixture::openGenerator();
    ResSer results;
    tst::WGEngine engine(h, &frame, &results);
    Compiled out;
    out.ok = engine.compile();
    // Must come before msp_Close(), since the image is read through the same handle.
    out.image = fixture::image(h, words);
    msp_Close(h);
    return out;
}

QByteArray documentOf(BaseType& object)
{
    mko::io::DOMArchive archive;
    archive.write(object);
    return archive.to_bytes();
}

// Sends a frame through its saved form and back. Failures go to qFatal() because QVERIFY returns
// without a value and so cannot be used in a function that returns a frame.
SFrame reread(SFrame& frame)
{
    QByteArray bytes = documentOf(frame);
    // QBuffer works on `bytes` itself, not on a copy, so the array has to be a named variable that
    // outlives the buffer.
    QBuffer buffer(&bytes);
    mko::io::DOMArchive archive;
    if (archive.load_device(buffer) != 0)
        qFatal("frame document not loaded");
    SFrame read;
    if (!readFrame(archive, read).empty())
        qFatal("frame document not read");
    return read;
}

} // namespace

// Lets the data tables carry these types through QVariant. The declarations have to stand at
// global scope, outside the unnamed namespace, and before the first QFETCH or addColumn that uses
// the types.
Q_DECLARE_METATYPE(FrameBuilder)
Q_DECLARE_METATYPE(Words)

class TestWgEngine : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and again before each data row, so bus time,
    // trace and generator memory do not carry over from one row to the next.
    void init() { fixture::startEmulatedBus(); }
    void cleanupTestCase() { vx3emu_reset_library(); }

    void compilesToTheImage_data();
    void compilesToTheImage();
    void errorWords_data();
    void errorWords();
    void impossibleFaultIsRefused_data();
    void impossibleFaultIsRefused();
    void faultPositionSurvivesSaveAndLoad();
    void editedTimesRunAsWrittenOrAreRefused_data();
    void editedTimesRunAsWrittenOrAreRefused();
    void overlaidPairRecordsTheFollowersPlace();
    void refusedOverlayClearsTheFlagInTheRunCopy();
    void thirdOverlaidMessageIsCompiledAlone();
    void emptyFrameMakesOnlyTheStatusRead();
    void busyGeneratorLeavesTheResults();
    void dumpWritesRegistersAndProgram();
    void runEndsOnTheRealClock();
};

// Rows hold a function that builds the frame rather than the frame itself, so it is built while
// the row runs, after init(). The lambdas capture nothing, which is what allows their conversion
// to the plain function pointer FrameBuilder.
void TestWgEngine::compilesToTheImage_data()
{
    QTest::addColumn<FrameBuilder>("build");
    QTest::addColumn<Words>("expected");
    // Each plain word takes two image words, a code and the value. The code keeps the gap in its
    // upper ten bits, 0 here, and flags in the lower six. 0xFFC0 closes the program.
    QTest::newRow("two plain words") << FrameBuilder([] {
        return frameOf(fixture::message(generated(A, word(0x1234), word(0x5678))));
    }) << Words{0x001A, 0x1234, 0x001A, 0x5678, 0xFFC0};
    // The gap code is (4 + 15.5) * 4 = 78, and 78 << 6 is 0x1380. The low bits are 0x18 instead of
    // 0x1A: bit 1 is set only for a word without a gap.
    QTest::newRow("gap 4 us") << FrameBuilder([] {
        return frameOf(fixture::message(generated(A, word(0x1234, 4))));
    }) << Words{0x1398, 0x1234, 0xFFC0};
    // A faulty word takes three image words: the code, the error word from errorWord() (0xC003
    // here) and the value.
    QTest::newRow("shortened data word on B") << FrameBuilder([] {
        return frameOf(fixture::message(generated(B, faulty(0x0F0F, SHORTING_1_BIT))));
    }) << Words{0x0006, 0xC003, 0x0F0F, 0xFFC0};
    // The 14 us must not show up anywhere: an infinite block has no time word, so it is one word
    // shorter than the timed block in the next row.
    QTest::newRow("infinite monitored block") << FrameBuilder([] {
        return frameOf(fixture::message(monitored(14, true)));
    }) << Words{0x0001, 0x0000, 0xFFC0};
    // The time word is (100 + 1) * 4 = 404, in quarters of a microsecond.
    QTest::newRow("monitored block of 100 us") << FrameBuilder([] {
        return frameOf(fixture::message(monitored(100)));
    }) << Words{0x0007, 404, 0x0000, 0xFFC0};
    // Control message times are coded as (time - 5) * 4: the loop's 100 us gives 380 and the
    // pause's 5 us gives 0. Stop adds 0xFFC0 in the middle of the image, so that word alone does
    // not mark where the image ends.
    QTest::newRow("loop, pause, stop") << FrameBuilder([] {
        return frameOf(terminal(Loop, 100), terminal(Pause, 5), terminal(Stop, 0));
    }) << Words{0x0020, 380, 0x0003, 0, 0xFFC0, 0xFFEC, 0xFFC0};
    // The words are interleaved by their start on the bus: 0xB0 starts at 30 us, after 0xA1 at 20
    // us and before 0xA2 at 40 us. The code of 0xB0 carries 26 in its gap bits, not the code of a
    // plain 30 us gap.
    QTest::newRow("overlaid pair") << FrameBuilder(overlaidPair)
                                   << Words{0x0012, 0xA0, 0x0012, 0xA1, 0x0694, 0xB0, 0x0012, 0xA2, 0x0016, 0xB1,
                                            0xFFC0};
}

void TestWgEngine::compilesToTheImage()
{
    QFETCH(FrameBuilder, build);
    QFETCH(Words, expected);
    // Exactly as many words are read as the row expects, so the closing 0xFFC0 in each row is what
    // catches a program that came out too long.
    const Compiled compiled = compile(build(), int(expected.size()));
    QVERIFY(compiled.ok);
    QCOMPARE(compiled.image, expected);
}

// Tests the error word by itself, without a bus. `x` and `y` mean different things for different
// faults, and rows pass 0 where the fault has no use for them.
void TestWgEngine::errorWords_data()
{
    QTest::addColumn<int>("detail");
    QTest::addColumn<int>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<bool>("high");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("expected");
    QTest::newRow("synchro A") << int(SYNCHRO_A) << 0 << 0.0 << false << 0 << 0x4303;
    QTest::newRow("synchro 100111") << int(SYNCHRO_100111) << 0 << 0.0 << false << 0 << 0x4300;
    QTest::newRow("sign left") << int(SIGN_LEFT) << 5 << 83.32 << false << 0 << 0x0244;
    // `y` is a time that is turned into steps of 41.66 ns-sized units of the table: 2 * 41.66
    // gives 2, stored from bit 6 up. Bit 14 (0x4000) is set for the shift to the right.
    QTest::newRow("sign right") << int(SIGN_RIGHT) << 4 << 2 * 41.66 << false << 0 << (4 | 0x4000 | 2 << 6);
    // 900 / 41.66 is about 21.6 steps, which is more than the field may hold here, so the result
    // is held at 11.
    QTest::newRow("sign right beyond the word") << int(SIGN_RIGHT) << 4 << 900.0 << false << 0 << (4 | 0x4000 | 11 << 6);
    QTest::newRow("parity left") << int(PARITY_LEFT) << 0 << 41.66 << false << 0 << (11 << 6 | 0x26);
    QTest::newRow("parity right") << int(PARITY_RIGHT) << 0 << 3 * 41.66 << false << 0 << (3 << 6 | 0x4027);
    QTest::newRow("parity invert") << int(PARITY_INVERT) << 0 << 0.0 << false << 0 << 0x4626;
    QTest::newRow("lengthened 3") << int(LENGTHENING_3_BIT) << 0 << 0.0 << false << 0 << 0xC006;
    // For RECTIFY the result is `x` or `x` + 1. The four cases with `x` 36 and 38 show that `high`
    // reverses the choice: a value of 1 gives 37 with `high` off and 36 with it on.
    QTest::newRow("rectify, s 0, value") << int(RECTIFY) << 36 << 0.0 << false << 1 << 37;
    QTest::newRow("rectify, s 0, no value") << int(RECTIFY) << 36 << 0.0 << false << 0 << 36;
    QTest::newRow("rectify, s 0, high") << int(RECTIFY) << 36 << 0.0 << true << 1 << 36;
    // A 16-bit value has nothing at bit 31, so even 0xFFFF counts as no value. With `high` set
    // that gives 39, not 38.
    QTest::newRow("rectify, s 31") << int(RECTIFY) << 38 << 0.0 << true << 0xFFFF << 39;
    // 0x0100 has one bit set, and it lies above s. It still counts as a value, so the test is on
    // all bits from s upward, not on bit s alone.
    QTest::newRow("rectify, bits above s") << int(RECTIFY) << 30 << 0.0 << false << 0x0100 << 31;
    QTest::newRow("skip") << int(SKIP) << 6 << 0.0 << false << 0 << (6 | 0x8600);
}

void TestWgEngine::errorWords()
{
    QFETCH(int, detail);
    QFETCH(int, x);
    QFETCH(double, y);
    QFETCH(bool, high);
    QFETCH(int, value);
    QFETCH(int, expected);
    WordGSW w = faulty(uint16_t(value), ErrorDetail(detail), x, y);
    w.error_def.high = high;
    // errorWord() never looks at `error` as far as these rows go; faulty() sets it because the
    // compiler needs it.
    QCOMPARE(int(tst::errorWord(w)), expected);
}

void TestWgEngine::impossibleFaultIsRefused_data()
{
    QTest::addColumn<int>("detail");
    QTest::newRow("synchro 000111") << int(SYNCHRO_000111);
    QTest::newRow("synchro 111000") << int(SYNCHRO_111000);
    // 29 is outside the named fault kinds, so this row covers a number that a damaged or foreign
    // document could bring in through the cast.
    QTest::newRow("above skip") << 29;
}

// An impossible fault is reported by an exception from start(), not by a false result. The engine
// must stay usable afterwards: the same object starts once the fault is switched off.
void TestWgEngine::impossibleFaultIsRefused()
{
    QFETCH(int, detail);
    SFrame frame = frameOf(fixture::message(generated(A, faulty(1, ErrorDetail(detail)))));
    const int h = fixture::openGenerator();
    ResSer results;
    tst::WGEngine engine(h, &frame, &results);
    try {
        engine.start();
        QFAIL("no refusal");
    } catch (const std::runtime_error& e) {
        QCOMPARE(to_qstring(e.what()), QStringLiteral("Некорректный тип ошибки!"));
    }
    QVERIFY(!engine.busy());
    // A fault kind on a word without `error` does no harm.
    static_cast<WordGSW*>(frame.child(0)->child(0)->child(0))->error = false;
    // The engine reads the frame through the pointer it was given, so the edit above is seen
    // without building a new engine.
    QVERIFY(engine.start());
}

void TestWgEngine::faultPositionSurvivesSaveAndLoad()
{
    // The positions are whole multiples of 41.66, so the smallest loss in the saved number could
    // drop a step when it is divided again and change the error word.
    SFrame frame = frameOf(fixture::message(generated(A, faulty(1, SIGN_RIGHT, 2, 5 * 41.66),
                                                      faulty(2, PARITY_LEFT, 0, 7 * 41.66))));
    SFrame read = reread(frame);
    // Two faulty words of three image words each and the closing word make 7, so 8 covers the
    // whole program and one word beyond it.
    const Compiled before = compile(frame, 8);
    const Compiled after = compile(read, 8);
    QCOMPARE(after.image, before.image);
    // Comparing two images would also pass if both had lost the position. This checks the first
    // word's error word directly: x = 2 and 5 steps to the right.
    QCOMPARE(int(before.image[1]), 2 | 0x4000 | 5 << 6);
}

// The frame of one edge row: `value` in the place `kind` names, and a marker word 0x0ABC
// whose start on the bus shows that the time went into the run as written.
SFrame edgeFrame(const QString& kind, unsigned value)
{
    const WordGSW marker = word(0x0ABC, 0, DataWord);
    if (kind == QLatin1String("gap"))
        return frameOf(fixture::message(generated(A, word(0x0ABC, value, DataWord))));
    if (kind == QLatin1String("gap of a faulty word")) {
        WordGSW faultyMarker = faulty(0x0ABC, PARITY_INVERT);
        faultyMarker.gap = value;
        return frameOf(fixture::message(generated(A, faultyMarker)));
    }
    if (kind == QLatin1String("time-out"))
        return frameOf(fixture::message(monitored(value)), fixture::message(generated(A, marker)));
    if (kind == QLatin1String("pause"))
        return frameOf(terminal(Pause, value), fixture::message(generated(A, marker)));
    if (kind == QLatin1String("loop"))   // the second pass starts after the first word and the loop's time
        return frameOf(fixture::message(generated(A, marker)), terminal(Loop, value));
    if (kind == QLatin1String("gap of the frame's first message")) {
        BlockGenerate block = generated(A, word(0x0ABC, value, DataWord));
        block.overload = true;   // nothing before it to overlay: its own gap counts
        return frameOf(fixture::message(block));
    }
    // A follower overlaid on a long block starts at an offset into it: its gap is no code.
    BlockGenerate longBlock;
    // 20 words of 20 us make a 400 us block, so an offset of 290 us falls inside it. The values
    // run from 0xA00 to 0xA13 and cannot be mistaken for the marker 0x0ABC.
    for (int i = 0; i < 20; ++i) {
        const WordGSW w = word(ushort(0xA00 + i), 0, DataWord);
        longBlock.appendChild(&w);
    }
    BlockGenerate follower = generated(B, word(0x0ABC, value, DataWord));
    follower.overload = true;
    return frameOf(fixture::message(longBlock), fixture::message(follower));
}

// Start of the n-th (from 0) marker word on the bus; -1 when there is none.
qlonglong markerStart(int n)
{
    for (int i = 0; i < vx3emu_bus_trace_count(0); ++i) {
        vx3emu_bus_item item{};
        vx3emu_bus_trace_get(0, i, &item);
        if (item.kind == 2 && item.nwords > 0 && item.words[0] == 0x0ABC && n-- == 0)
            return qlonglong(item.start_us);
    }
    return -1;
}

void TestWgEngine::editedTimesRunAsWrittenOrAreRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<uint>("value");
    QTest::addColumn<qlonglong>("start");   // of the marker when it runs (the second one for a loop)
    QTest::addColumn<QString>("refusal");
    // The arguments are the message number, the gap and the largest gap allowed. Messages are
    // numbered from 0000 and words from 00, but blocks from 1.
    const QString gapTooLong =
        QStringLiteral("Сообщение %1, блок 1, слово 00: интервал %2 мкс перед словом слишком велик: "
                       "генератор допускает не более %3 мкс");
    // The gap code has ten bits, at most 1023. 240 us gives (240 + 15.5) * 4 = 1022; 241 us gives
    // 1026 and has to be refused.
    QTest::newRow("gap 240 us") << "gap" << 240u << 240LL << QString();
    QTest::newRow("gap 241 us") << "gap" << 241u << -1LL << gapTooLong.arg(QStringLiteral("0000")).arg(241).arg(240);
    // A faulty word's limit is 1 us lower than a plain word's, so the two need separate rows.
    QTest::newRow("faulty word's gap 239 us") << "gap of a faulty word" << 239u << 239LL << QString();
    QTest::newRow("faulty word's gap 240 us")
        << "gap of a faulty word" << 240u << -1LL << gapTooLong.arg(QStringLiteral("0000")).arg(240).arg(239);
    // (16382 + 1) * 4 = 65532 still fits a 16-bit time word. One microsecond more gives 65536,
    // which would wrap to 0.
    QTest::newRow("time-out 16382 us") << "time-out" << 16382u << 16382LL << QString();
    QTest::newRow("time-out 16383 us")
        << "time-out" << 16383u << -1LL
        << QStringLiteral("Сообщение 0000, блок 1: время ожидания ответа 16383 мкс слишком велико: "
                          "генератор допускает не более 16382 мкс");
    // Below 5 us the formula (time - 5) * 4 would go negative, so 0 and 4 us are the cases where a
    // wrapped code would turn a short pause into a very long one.
    QTest::newRow("pause 0 us") << "pause" << 0u << 0LL << QString();
    QTest::newRow("pause 4 us") << "pause" << 4u << 4LL << QString();
    QTest::newRow("pause 16383 us") << "pause" << 16383u << 16383LL << QString();
    QTest::newRow("pause 16384 us")
        << "pause" << 16384u << -1LL
        << QStringLiteral("Сообщение 0000: время 16384 мкс управляющего сообщения слишком велико: "
                          "генератор допускает не более 16383 мкс");
    // The second marker starts after the first word's 20 us plus the loop's time: 20 for a loop of
    // 0, and 20 + 16383 = 16403 for the longest.
    QTest::newRow("loop 0 us") << "loop" << 0u << 20LL << QString();
    QTest::newRow("loop 16383 us") << "loop" << 16383u << 20LL + 16383 << QString();
    // 16389 is the first time for which (time - 5) * 4 reaches 65536 and would wrap to 0. The
    // limit in the message is lower, 16383.
    QTest::newRow("loop 16389 us")
        << "loop" << 16389u << -1LL
        << QStringLiteral("Сообщение 0001: время 16389 мкс управляющего сообщения слишком велико: "
                          "генератор допускает не более 16383 мкс");
    QTest::newRow("first message's gap 241 us")
        << "gap of the frame's first message" << 241u << -1LL << gapTooLong.arg(QStringLiteral("0000")).arg(241).arg(240);
    // 290 us is over the 240 us limit of an ordinary gap, yet it must run, because for a follower
    // it is an offset into the block before it.
    QTest::newRow("overlaid follower's gap 290 us") << "overlaid follower" << 290u << 290LL << QString();
}

void TestWgEngine::editedTimesRunAsWrittenOrAreRefused()
{
    QFETCH(QString, kind);
    QFETCH(uint, value);
    QFETCH(qlonglong, start);
    QFETCH(QString, refusal);
    SFrame frame = edgeFrame(kind, value);
    const int h = fixture::openGenerator();
    ResSer results;
    // A mark to recognise later: if a refused start() had already replaced the results, this name
    // would be gone.
    results.fm.name_frame = "previous run";
    tst::WGEngine engine(h, &frame, &results);
    // Tracing has to be on before start(), and the call log begins after the generator is opened,
    // so that it holds only the calls start() makes.
    vx3emu_bus_trace(0, 1);
    fixture::start_call_log();
    if (refusal.isEmpty()) {
        QVERIFY(engine.start());
        // Longer than the latest start in the table, 16403 us, so a missing marker means it was
        // not sent rather than not yet sent.
        vx3emu_advance(2 * 16383 + 100);
        QCOMPARE(markerStart(kind == QLatin1String("loop") ? 1 : 0), start);
        engine.stop();
        return;
    }
    try {
        engine.start();
        QFAIL("no refusal");
    } catch (const std::runtime_error& e) {
        QCOMPARE(to_qstring(e.what()), refusal);
    }
    // Nothing reached the adapter beyond the status read, and the last results stay.
    QCOMPARE(fixture::logged_names(), QStringList{QStringLiteral("msp_ReadReg")});
    QCOMPARE(results.fm.name_frame, std::string("previous run"));
}

void TestWgEngine::overlaidPairRecordsTheFollowersPlace()
{
    SFrame frame = overlaidPair();
    const int h = fixture::openGenerator();
    ResSer results;
    tst::WGEngine engine(h, &frame, &results);
    QVERIFY(engine.compile());
    QCOMPARE(int(results.atf.infoMess.size()), 2);
    // Addresses count image words. Each unfaulted word takes two, so the follower, placed after
    // two words of the first message, begins at 4.
    QCOMPARE(results.atf.infoMess[0].blocks[0].address_gsw, 0);
    QCOMPARE(results.atf.infoMess[1].blocks[0].address_gsw, 4);
    // The run copy carries the placed gap; the edited frame does not change.
    QCOMPARE(static_cast<WordGSW*>(results.fm.child(1)->child(0)->child(0))->gap, 30u);
    QVERIFY(results.fm == frame);
}

// An overlay that cannot be made is a softer refusal than a bad time or fault: start() returns
// false and leaves a reason in whyNotStarted(). The cleared flag appears in the results' copy of
// the frame, while the edited frame keeps what the user set.
void TestWgEngine::refusedOverlayClearsTheFlagInTheRunCopy()
{
    const BlockGenerate l = generated(A, word(1), word(2));
    BlockGenerate g = generated(A, word(3, 10));
    g.overload = true;
    SFrame frame = frameOf(fixture::message(l), fixture::message(g));
    const int h = fixture::openGenerator();
    ResSer results;
    tst::WGEngine engine(h, &frame, &results);
    QVERIFY(!engine.start());
    QVERIFY(!engine.busy());
    QVERIFY(!static_cast<BlockGenerate*>(results.fm.child(1)->child(0))->overload);
    QVERIFY(static_cast<BlockGenerate*>(frame.child(1)->child(0))->overload);
    QVERIFY(!engine.whyNotStarted().isEmpty());
}

void TestWgEngine::thirdOverlaidMessageIsCompiledAlone()
{
    SFrame frame = overlaidPair();
    BlockGenerate third = generated(A, word(0xC0, 10, DataWord));
    third.overload = true;
    MessageUsual message = fixture::message(third);
    frame.appendChild(&message);
    frame.setParents();
    // The pair takes words 0 to 9, the third message 10 and 11, and the closing word 12. Word 13
    // is read to show that nothing follows.
    const Compiled compiled = compile(frame, 14);
    QVERIFY(compiled.ok);
    // After the interleaved pair: the third message's word with its own gap code ((10 + 15.5) * 4 = 102).
    QCOMPARE(Words(compiled.image.begin() + 10, compiled.image.end()), (Words{ushort(102 << 6 | 0x10), 0xC0, 0xFFC0, 0}));
}

void TestWgEngine::emptyFrameMakesOnlyTheStatusRead()
{
    SFrame frame;
    const int h = fixture::openGenerator();
    ResSer results;
    tst::WGEngine engine(h, &frame, &results);
    fixture::start_call_log();
    QVERIFY(!engine.start());
    // The status is read before the frame is judged, so even an empty frame costs one register
    // read and nothing else.
    QCOMPARE(fixture::logged_names(), QStringList{QStringLiteral("msp_ReadReg")});
}

void TestWgEngine::busyGeneratorLeavesTheResults()
{
    // An infinite block with nobody answering keeps the generator busy.
    SFrame frame = frameOf(fixture::message(generated(A, word(0x2C22)), monitored(0, true, 1)));
    const int h = fixture::openGenerator();
    ResSer results;
    tst::WGEngine engine(h, &frame, &results);
    QVERIFY(engine.start());
    vx3emu_advance(1000);
    QVERIFY(engine.busy());
    SFrame other = frameOf(terminal(Pause, 10));
    // Assigns into the object the engine points to, so a second start() that ignored the busy
    // state would load the pause instead.
    frame = other;
    fixture::start_call_log();
    QVERIFY(!engine.start());
    QCOMPARE(fixture::logged_names(), QStringList{QStringLiteral("msp_ReadReg")});
    QCOMPARE(results.fm.childCount(), 1);
    QCOMPARE(int(results.atf.infoMess.size()), 1);
    // An infinite block does not end by itself here, so stop() is the only way back to an idle
    // generator.
    engine.stop();
    QVERIFY(!engine.busy());
}

void TestWgEngine::dumpWritesRegistersAndProgram()
{
    SFrame frame = frameOf(fixture::message(generated(A, word(0x1234), word(0x5678))));
    const int h = fixture::openGenerator();
    ResSer results;
    tst::WGEngine engine(h, &frame, &results);
    QVERIFY(engine.compile());
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("dump.txt"));
    QString askedCaption;
    // Answers the save dialog with a path in the temporary folder, so no window opens. The lambda
    // refers to `file` and `askedCaption`, which therefore have to be declared before the dialog.
    fixture::ScopedSaveFileDialog dialog(
        [&](QWidget*, const QString& caption, const QString&, const QString&, QString*, QFileDialog::Options) {
            askedCaption = caption;
            return file;
        });
    // The settings live in the temporary folder too, which keeps the test away from the user's
    // own.
    QSettings store(folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    engine.dump(SettingsGroup(QStringLiteral("tester"), store));
    QCOMPARE(askedCaption, QStringLiteral("Дамп ОЗУ и регистров"));
    const QByteArray text = fixture::file_bytes(file);
    // Rows hold eight words in hex, and the words after the program are expected to be 0. The row
    // at 0ff8 below shows the dump goes on to the end of 4096 words rather than stopping at the
    // program's end.
    QVERIFY(text.contains("GENERATOR RAM\n0000: 001a 1234 001a 5678 ffc0 0000 0000 0000\n"));
    QVERIFY(text.contains("0ff8: "));
}

void TestWgEngine::runEndsOnTheRealClock()
{
    // The program's own clock: the generator advances whenever the engine asks the adapter.
    vx3emu_reset_library();
    QCOMPARE(vx3emu_use_test_simulator(9, nullptr), 0);
    QCOMPARE(msp_StartupDrv(MSP_DRIVER_NULL), 0);
    SFrame frame = frameOf(fixture::message(generated(A, word(0x2C22)), monitored(100, false, 1)),
                           terminal(Pause, 2000));
    const int h = fixture::openGenerator();
    ResSer results;
    tst::WGEngine engine(h, &frame, &results);
    QVERIFY(engine.start());
    // Polling busy() is what moves the generator on here, so the wait both drives the run and
    // checks that it ends.
    QTRY_VERIFY_WITH_TIMEOUT(!engine.busy(), 2000);
    engine.readResults();
    // Results are looked up by message and block: block 1 is the monitored one, and a single pass
    // must leave exactly one record in it.
    QCOMPARE(int(results.atf.infoMess[0].blocks[1].records.size()), 1);
    QCOMPARE(results.atf.infoMess[0].blocks[1].address_mon, 0x0100);
}

// The class with Q_OBJECT is defined in a .cpp file, so the generated moc code has to be included
// below it, where the full class is known.
TAVRIN_TEST_MAIN(TestWgEngine)
#include "tst_wg_engine.moc"
