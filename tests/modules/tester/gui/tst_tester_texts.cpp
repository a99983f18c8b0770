// The one text form of each program item and of each result cell: the examples of the
// program tree and of the results tree, each field's variants, and their colours.
#include "modules/tester/model/program_nodes.h"
#include "modules/tester/model/result_records.h"
#include "modules/tester/text/item_texts.h"
#include "modules/tester/text/result_texts.h"
#include "tests/modules/tester/gui/text_fixture.h"
#include "tests/modules/tester/program_fixture.h"
#include "tests/support/test_main.h"

using namespace Tester;

namespace {

// Width of the text block wherever a test compares a line as a whole. The wrapping test uses 25
// and 28 instead, to force line breaks.
constexpr int kWide = 86;

// A frame of `count` plain messages (one generated word each) followed by `last`.
SFrame frameEndingWith(const BaseType& last, int before)
{
    SFrame frame;
    const MessageUsual filler = fixture::message(fixture::generatedBlock(1));
    // With before = 3 the fillers take places 0 to 2 and the message under test becomes child 3,
    // which is why the expected message lines begin with 0003.
    for (int i = 0; i < before; ++i)
        frame.appendChild(&filler);
    frame.appendChild(&last);
    frame.setParents();
    return frame;
}

// The error flags and the fault definition keep their defaults; tests that need a fault set them
// on the returned word.
WordGSW generatedWord(uint16_t value, Synchro sync = DataWord)
{
    WordGSW word;
    word.value = value;
    word.sync = sync;
    return word;
}

// A generated block holding one word, inside a message of the given class.
template <class Message>
SFrame oneWordFrame(const WordGSW& word)
{
    // Built from the inside out: each node is filled before it is handed to its parent, because
    // the word, block and message here are locals that end with this function.
    BlockGenerate block;
    block.appendChild(&word);
    Message message;
    message.appendChild(&block);
    SFrame frame;
    frame.appendChild(&message);
    frame.setParents();
    return frame;
}

// Follows the first child from message to block to word. The cast is unchecked, so the frame must
// start with a generated word, and the pointer is good only as long as the frame lives.
const WordGSW* firstWord(const SFrame& frame)
{
    return static_cast<const WordGSW*>(frame.child(0)->child(0)->child(0));
}

} // namespace

// The tests share one path: build a program node or a bound set of results, render it into a
// TextBlock, then compare the plain text and the coloured ranges. A range is written as its text,
// an equals sign and the colour, for example "1a2b=blue", and the order in the list counts. The
// first half covers messages, blocks and words of the program; the second half covers the two
// columns of the results tree, using the judged() and cell() helpers defined between them.
class TestTesterTexts : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs a function with the one of the same name plus _data, and runs it once for each
    // row of that table. Values are fetched by column name, so a renamed column must be renamed in
    // both.
    void messageLine_data();
    void messageLine();
    void blockLine_data();
    void blockLine();
    void generatedWordLine_data();
    void generatedWordLine();
    void monitoredWordLine_data();
    void monitoredWordLine();
    void formatMarkOnlyInsideFormattedMessages();
    void wrappedLinesIndentWordsAndBlocks();
    void renderItemDispatchesByLevel();

    void resultMessageCell_data();
    void resultMessageCell();
    void resultBlockCell_data();
    void resultBlockCell();
    void resultRecordCell_data();
    void resultRecordCell();
    void overlaidFollowerIsMarkedAcrossMessages();
};

// ---- program items

void TestTesterTexts::messageLine_data()
{
    QTest::addColumn<int>("kind");      // object type
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("broadcast");
    // The role is a set of bits, as the rows show: 0x40 gives КШ, 0x60 adds ОУ, 0x70 adds ОУ2, and
    // 0 gives a dash.
    QTest::addColumn<int>("role");
    QTest::addColumn<int>("code");      // terminal messages
    QTest::addColumn<bool>("overload"); // of the first (generated) block
    // The gap of the first block. It prints as ПАУЗА, or as ЗАДЕРЖКА when the block is overlaid,
    // and 0 leaves that part out.
    QTest::addColumn<int>("gap");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("ranges");

    const QStringList none;
    QTest::newRow("example") << int(MessageUsualType) << int(BCtoRT) << true << 0x40 << 0 << false << 20
                             << QStringLiteral("0003: КШОУ (ГРУППОВАЯ) (КШ), ПАУЗА 20 МКС") << none;
    // The broadcast flag is set here, yet ГРУППОВАЯ must not appear for this format. The results
    // tree differs: its cell for the same format does show the flag.
    QTest::newRow("RT to BC never broadcast") << int(MessageUsualType) << int(RTtoBC) << true << 0 << 0 << false << 0
                                              << QStringLiteral("0003: ОУКШ (-)") << none;
    QTest::newRow("two roles") << int(MessageUsualType) << int(RTtoRT) << false << 0x60 << 0 << false << 0
                               << QStringLiteral("0003: ОУОУ (КШ,ОУ)") << none;
    QTest::newRow("mode code all roles") << int(MessageUsualType) << int(ModeCode) << false
                                         << 0x70 << 0 << false << 0 << QStringLiteral("0003: КУ (КШ,ОУ,ОУ2)") << none;
    QTest::newRow("overlay without delay") << int(MessageUsualType) << int(BCtoRT) << false << 0x40 << 0 << true << 0
                                           << QStringLiteral("0003: КШОУ (КШ), !НАЛОЖЕНИЕ")
                                           << QStringList{QStringLiteral("!НАЛОЖЕНИЕ=red")};
    QTest::newRow("overlay with delay") << int(MessageUsualType) << int(BCtoRT) << false << 0x40 << 0 << true << 8
                                        << QStringLiteral("0003: КШОУ (КШ), !НАЛОЖЕНИЕ, ЗАДЕРЖКА 8 МКС")
                                        << QStringList{QStringLiteral("!НАЛОЖЕНИЕ=red")};
    QTest::newRow("free") << int(MessageFreeType) << 0 << false << 0 << 0 << false << 12
                          << QStringLiteral("0003: НЕФОРМАТ, ПАУЗА 12 МКС") << none;
    // Terminal messages are given time 75 in the test body, but only the pause row prints it; the
    // loop text must leave it out.
    QTest::newRow("loop") << int(MessageTerminalType) << 0 << false << 0 << int(Loop) << false << 0
                          << QStringLiteral("0003: ЗАЦИКЛИТЬ") << none;
    QTest::newRow("pause") << int(MessageTerminalType) << 0 << false << 0 << int(Pause) << false << 0
                           << QStringLiteral("0003: ПАУЗА 75 МКС") << none;
    // Stop has no wording of its own in the program tree, so the line shows the message number and
    // question marks.
    QTest::newRow("stop has no text") << int(MessageTerminalType) << 0 << false << 0 << int(Stop) << false << 0
                                      << QStringLiteral("0003: ???") << none;
}

void TestTesterTexts::messageLine()
{
    QFETCH(int, kind);
    QFETCH(int, format);
    QFETCH(bool, broadcast);
    QFETCH(int, role);
    QFETCH(int, code);
    QFETCH(bool, overload);
    QFETCH(int, gap);
    QFETCH(QString, text);
    QFETCH(QStringList, ranges);

    // The message line takes its gap and overlay from the first block, so both are set here before
    // the block goes into a message. A terminal message gets no block and ignores them.
    BlockGenerate first = fixture::generatedBlock(1, A, unsigned(gap));
    first.overload = overload;
    // One base pointer holds any of the three message classes, so the framing and rendering below
    // are the same for each kind.
    std::unique_ptr<BaseType> message;
    if (kind == MessageUsualType) {
        auto usual = std::make_unique<MessageUsual>(fixture::message(first));
        usual->format = MessageFormats(format);
        usual->broadcast = broadcast;
        usual->role = role;
        message = std::move(usual);
    } else if (kind == MessageFreeType) {
        auto free = std::make_unique<MessageFree>();
        free->appendChild(&first);
        message = std::move(free);
    } else {
        auto terminal = std::make_unique<MessageTerminal>();
        terminal->code = CodeTermMess(code);
        terminal->time = 75;
        message = std::move(terminal);
    }
    // Three fillers go in front, and the rendered node is the frame's child rather than the local
    // message: the number 0003 comes from its place in the frame.
    const SFrame frame = frameEndingWith(*message, 3);
    TextBlock block(kWide);
    tst::render_message(block, frame.child(3));
    QCOMPARE(fixture::blockText(block), text);
    QCOMPARE(fixture::blockRanges(block), ranges);
}

void TestTesterTexts::blockLine_data()
{
    // This column also decides how to read two others: for -1 the flag is the overlay and the time
    // is the first gap; for a check type they are the endless flag and the time-out.
    QTest::addColumn<int>("check");     // -1: a generated block
    QTest::addColumn<int>("channel");
    QTest::addColumn<bool>("flag");     // overload (generated) or infinity (monitored)
    QTest::addColumn<int>("time");      // first gap or time-out
    QTest::addColumn<bool>("faults");   // one word with a fault and one with a format error
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("ranges");

    QTest::newRow("generated example") << -1 << int(A) << false << 20 << false
                                       << QStringLiteral("ГСП: БЛОК А (СЛОВ 3), ПАУЗА 20 МКС") << QStringList();
    // A generated block shows Б for the channel value any, while a monitored word shows X for the
    // same value.
    QTest::newRow("channel any shows Б") << -1 << int(any) << false << 0 << false
                                         << QStringLiteral("ГСП: БЛОК Б (СЛОВ 3)") << QStringList();
    QTest::newRow("overlaid with delay") << -1 << int(B) << true << 6 << false
                                         << QStringLiteral("ГСП: БЛОК Б (СЛОВ 3), !НАЛОЖЕНИЕ, ЗАДЕРЖКА 6 МКС")
                                         << QStringList{QStringLiteral("!НАЛОЖЕНИЕ=red")};
    // Two different marks stand side by side before БЛОК: red for a word with a fault, magenta for
    // a word with a format error.
    QTest::newRow("fault marks") << -1 << int(A) << false << 0 << true << QStringLiteral("ГСП: !!БЛОК А (СЛОВ 3)")
                                 << QStringList{QStringLiteral("!=red"), QStringLiteral("!=magenta")};
    QTest::newRow("monitored example") << int(Structure) << int(A) << false << 14 << false
                                       << QStringLiteral("СМТ:  ШАБЛОН:СО (СЛОВ 2), ВРЕМЯ НАБЛЮДЕНИЯ 14 МКС")
                                       << QStringList();
    // The time 14 is given but must not be printed, since the endless flag takes its place.
    QTest::newRow("presence, endless") << int(Presense) << int(A) << true << 14 << false
                                       << QStringLiteral("СМТ:  ШАБЛОН:ПО (СЛОВ 2), ВРЕМЯ НАБЛЮДЕНИЯ НЕ ОГРАНИЧЕНО")
                                       << QStringList();
    // A time-out of 0 without the endless flag drops the whole time part, not just the number.
    QTest::newRow("absence, no time") << int(Absense) << int(A) << false << 0 << false
                                      << QStringLiteral("СМТ:  ШАБЛОН:ОО (СЛОВ 2)") << QStringList();
    // Without a template the word count disappears too, while the observation time stays.
    QTest::newRow("ignored") << int(Ignore) << int(A) << false << 3 << false
                             << QStringLiteral("СМТ:  ШАБЛОН НЕ ЗАДАН, ВРЕМЯ НАБЛЮДЕНИЯ 3 МКС") << QStringList();
    // A check number of no value cannot be held by the enumeration; a program file that names
    // one is refused (tst_module_file_values).
}

void TestTesterTexts::blockLine()
{
    QFETCH(int, check);
    QFETCH(int, channel);
    QFETCH(bool, flag);
    QFETCH(int, time);
    QFETCH(bool, faults);
    QFETCH(QString, text);
    QFETCH(QStringList, ranges);

    TextBlock block(kWide);
    if (check < 0) {
        BlockGenerate generated = fixture::generatedBlock(3, Channel(channel), unsigned(time));
        generated.overload = flag;
        // Word 1 gets the fault and word 2 the format error, so each mark has its own cause. The
        // three words of the generated block make both places valid.
        if (faults) {
            static_cast<WordGSW*>(generated.child(1))->error = true;
            static_cast<WordGSW*>(generated.child(2))->format_error = true;
        }
        // The block is rendered on its own, with no message around it, and the format mark must
        // still appear. In a word line that mark depends on the kind of message.
        tst::render_block(block, &generated);
    } else {
        BlockMonitor monitored = fixture::monitoredBlock(2);
        monitored.check_type = WordSeqCheckType(check);
        monitored.infinity = flag;
        monitored.time_out = uint32_t(time);
        tst::render_block(block, &monitored);
    }
    QCOMPARE(fixture::blockText(block), text);
    QCOMPARE(fixture::blockRanges(block), ranges);
}

void TestTesterTexts::generatedWordLine_data()
{
    QTest::addColumn<int>("detail");
    // Position inside the word, counted in half bits. The rows fit x / 2 + 1 in whole numbers: a
    // hold at 9 is bit 5, a skip at 7 is bit 4. For a shift, 4 is the start of bit 3 and 5 its
    // middle, while 3 still belongs to the sync signal.
    QTest::addColumn<int>("x");
    // Size of the shift in nanoseconds. It is printed without needless zeros: 20.0 gives 20, while
    // 20.5 and 41.66 keep their fractions.
    QTest::addColumn<double>("y");
    QTest::addColumn<bool>("high");
    QTest::addColumn<int>("sync");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("text");

    // Kept as int because a streamed value must have exactly the type of its column; the int(...)
    // casts in the rows serve the same purpose.
    const int data = DataWord;
    const int command = Com_StatWord;
    QTest::newRow("example") << int(PARITY_INVERT) << 0 << 0.0 << false << data << 0 << 0
                             << QStringLiteral("00 !1a2b А (СД) (!ЧЕТНОСТЬ)");
    QTest::newRow("sync A data") << int(SYNCHRO_A) << 0 << 0.0 << false << data << 1 << 0
                                 << QStringLiteral("01 !1a2b А (СД) (!СИНХРО 000011)");
    QTest::newRow("sync D command") << int(SYNCHRO_D) << 0 << 0.0 << false << command << 1 << 1
                                    << QStringLiteral("01 !1a2b Б (КС/ОС) (!СИНХРО 011000)");
    QTest::newRow("shift of the sync signal") << int(SIGN_LEFT) << 3 << 20.0 << false << data << 2 << 0
                                              << QStringLiteral("02 !1a2b А (СД) (!СДВИГ ВЛЕВО СИНХРОСИГНАЛА НА 20 НС)");
    QTest::newRow("shift at a bit start") << int(SIGN_RIGHT) << 4 << 20.5 << false << data << 2 << 0
                                          << QStringLiteral("02 !1a2b А (СД) (!СДВИГ ВПРАВО НАЧ. 3 Р. НА 20.5 НС)");
    QTest::newRow("shift mid bit") << int(SIGN_LEFT) << 5 << 41.66 << false << data << 2 << 0
                                   << QStringLiteral("02 !1a2b А (СД) (!СДВИГ ВЛЕВО СЕРЕД. 3 Р. НА 41.66 НС)");
    QTest::newRow("shorter") << int(SHORTING_2_BIT) << 0 << 0.0 << false << data << 3 << 0
                             << QStringLiteral("03 !1a2b А (СД) (!ДЛИНА -2 Р.)");
    QTest::newRow("longer") << int(LENGTHENING_3_BIT) << 0 << 0.0 << false << data << 3 << 0
                            << QStringLiteral("03 !1a2b А (СД) (!ДЛИНА +3 Р.)");
    // The high flag chooses between ВЫС. and НИЗ. in the text of a held level; this row and the
    // next cover both.
    QTest::newRow("held high") << int(RECTIFY) << 9 << 0.0 << true << data << 3 << 0
                               << QStringLiteral("03 !1a2b А (СД) (!УДЕРЖАНИЕ 5 Р. ВЫС.)");
    QTest::newRow("held low") << int(RECTIFY) << 0 << 0.0 << false << data << 3 << 0
                              << QStringLiteral("03 !1a2b А (СД) (!УДЕРЖАНИЕ 1 Р. НИЗ.)");
    QTest::newRow("skip") << int(SKIP) << 7 << 0.0 << false << data << 3 << 0
                          << QStringLiteral("03 !1a2b А (СД) (!ПРОСКОК В 4 Р.)");
    // The test body sets the error flag in each row, so this shows that the kind None alone
    // suppresses the mark. The trailing space is part of the expected text.
    QTest::newRow("fault None: no mark, empty text") << int(None) << 0 << 0.0 << false << data << 4 << 0
                                                     << QStringLiteral("04  1a2b А (СД) ");
    // The number matches no fault with a wording, but since it is not None the mark stays,
    // followed by an empty description.
    QTest::newRow("fault 17: mark, empty text") << 17 << 0 << 0.0 << false << data << 4 << 0
                                                << QStringLiteral("04 !1a2b А (СД) ");
    // Row numbers are padded to two digits, and a longer number is printed in full instead of
    // being cut.
    QTest::newRow("row 100 has three digits") << int(PARITY_INVERT) << 0 << 0.0 << false << data << 100 << 0
                                              << QStringLiteral("100 !1a2b А (СД) (!ЧЕТНОСТЬ)");
}

void TestTesterTexts::generatedWordLine()
{
    QFETCH(int, detail);
    QFETCH(int, x);
    QFETCH(double, y);
    QFETCH(bool, high);
    QFETCH(int, sync);
    QFETCH(int, row);
    QFETCH(int, channel);
    QFETCH(QString, text);

    // The word stays outside any block; its row number and channel reach the renderer as
    // arguments, so no parents are needed.
    WordGSW word = generatedWord(0x1A2B, Synchro(sync));
    word.error = true;
    // The cast lets a row carry a number that has no wording, such as 17.
    word.error_def.detail = ErrorDetail(detail);
    word.error_def.x = x;
    word.error_def.y = y;
    word.error_def.high = high;
    TextBlock block(kWide);
    tst::render_generated_word(block, &word, row, channel);
    QCOMPARE(fixture::blockText(block), text);
    // The value is blue; the mark and the fault text red.
    const QStringList ranges = fixture::blockRanges(block);
    QVERIFY(ranges.contains(QStringLiteral("1a2b=blue")));
    // The mark comes before the value in the line, so its range must be the first one; with None
    // there is no mark to look for.
    if (detail != None)
        QCOMPARE(ranges.first(), QStringLiteral("!=red"));
    // An expected text that ends in a space has no fault description. Otherwise the last range
    // must run from the bracket to the end: searching for a space, a bracket and an exclamation
    // mark passes over (СД), and the + 1 drops the space, giving for example "(!ЧЕТНОСТЬ)=red".
    if (!text.endsWith(QLatin1Char(' ')))
        QCOMPARE(ranges.last(), text.mid(text.indexOf(QStringLiteral(" (!")) + 1) + QStringLiteral("=red"));
}

void TestTesterTexts::monitoredWordLine_data()
{
    QTest::addColumn<int>("check");
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("sync");
    QTest::addColumn<QString>("text");

    QTest::newRow("example") << int(Structure) << int(B) << int(Com_StatWord)
                             << QStringLiteral("01  00ff:ffff   Б (КС/ОС)");
    // For a check other than a template the value is hidden behind XXXX, though the word holds
    // 0x00FF; the mask is still printed.
    QTest::newRow("not a template: XXXX") << int(Presense) << int(A) << int(DataWord)
                                          << QStringLiteral("01  XXXX:ffff   А (СД)");
    QTest::newRow("channel any shows X") << int(Structure) << int(any) << int(DataWord)
                                         << QStringLiteral("01  00ff:ffff   X (СД)");
}

void TestTesterTexts::monitoredWordLine()
{
    QFETCH(int, check);
    QFETCH(int, channel);
    QFETCH(int, sync);
    QFETCH(QString, text);

    BlockMonitor monitored = fixture::monitoredBlock(2);
    // The check type and the channel belong to the block, not to the word. They decide whether the
    // value is shown and which channel letter appears.
    monitored.check_type = WordSeqCheckType(check);
    monitored.channel = Channel(channel);
    auto* word = static_cast<WordMon*>(monitored.child(1));
    word->value = 0x00FF;
    word->mask = 0xFFFF;
    word->sync = Synchro(sync);
    // The renderer receives only the word and its row number, so it has to reach the block's check
    // and channel through the parent link set here.
    monitored.setParents();
    TextBlock block(kWide);
    tst::render_monitored_word(block, word, 1);
    QCOMPARE(fixture::blockText(block), text);
    // Characters 4 to 7 follow the two-digit row number and two spaces, so this picks 00ff or
    // XXXX, and the first range must be exactly that in dark green.
    QCOMPARE(fixture::blockRanges(block).value(0), text.mid(4, 4) + QStringLiteral("=darkGreen"));
}

void TestTesterTexts::formatMarkOnlyInsideFormattedMessages()
{
    WordGSW word = generatedWord(0x0001);
    word.format_error = true;
    // Both frames take the word while it has only the format error. The fault is added afterwards
    // for the third frame, so these lines must stay in this order.
    const SFrame usual = oneWordFrame<MessageUsual>(word);
    const SFrame free = oneWordFrame<MessageFree>(word);
    word.error = true;
    word.error_def.detail = PARITY_INVERT;
    const SFrame both = oneWordFrame<MessageUsual>(word);

    TextBlock block(kWide);
    tst::render_generated_word(block, firstWord(usual), 0, 0);
    QCOMPARE(fixture::blockText(block), QStringLiteral("00  0001 А (СД) (!ФОРМАТ)"));
    QCOMPARE(fixture::blockRanges(block).last(), QStringLiteral("(!ФОРМАТ)=magenta"));
    // The same text block is used three times; clearing it keeps the earlier line out of the next
    // comparison.
    block.clear();
    tst::render_generated_word(block, firstWord(free), 0, 0);
    QCOMPARE(fixture::blockText(block), QStringLiteral("00  0001 А (СД)"));
    block.clear();
    // With both errors set, the fault text takes the place of the format text instead of standing
    // beside it.
    tst::render_generated_word(block, firstWord(both), 0, 0);
    QCOMPARE(fixture::blockText(block), QStringLiteral("00 !0001 А (СД) (!ЧЕТНОСТЬ)"));
}

void TestTesterTexts::wrappedLinesIndentWordsAndBlocks()
{
    WordGSW word = generatedWord(0x1A2B);
    word.error = true;
    word.error_def.detail = SIGN_LEFT;
    word.error_def.x = 3;
    word.error_def.y = 20;
    // The shift description makes this line far longer than 25, so it has to break.
    TextBlock wordBlock(25);
    tst::render_generated_word(wordBlock, &word, 0, 0);
    const QVector<TextBlock::Line>& wordLines = wordBlock.lines();
    QVERIFY(wordLines.size() > 1);
    // Continuation lines start with exactly four spaces, as wide as the row number, space and mark
    // of the first line. The second condition rules out a deeper indent, and a failure prints the
    // line concerned.
    for (int i = 1; i < wordLines.size(); ++i)
        QVERIFY2(wordLines[i].text.startsWith(QStringLiteral("    ")) && wordLines[i].text.at(4) != QLatin1Char(' '),
                 qPrintable(wordLines[i].text));

    BlockMonitor monitored = fixture::monitoredBlock(2);
    monitored.check_type = Structure;
    monitored.time_out = 14;
    // A block line continues under six spaces, the width of "СМТ:  ", so its indent differs from
    // that of a word line. Only the first continuation line is looked at here.
    TextBlock blockBlock(28);
    tst::render_block(blockBlock, &monitored);
    QVERIFY(blockBlock.lines().size() > 1);
    QVERIFY(blockBlock.lines()[1].text.startsWith(QStringLiteral("      ")));
}

void TestTesterTexts::renderItemDispatchesByLevel()
{
    BlockMonitor monitored = fixture::monitoredBlock(1);
    monitored.check_type = Structure;
    monitored.channel = B;
    const MessageUsual message = fixture::message(fixture::generatedBlock(2, B), monitored);
    SFrame frame;
    frame.appendChild(&message);
    frame.setParents();
    // Read from the frame rather than from the local message, because the node needs its place in
    // the tree for the word lines below.
    BaseType* generated = frame.child(0)->child(0);
    // Each call gets a fresh text block, so the results cannot run together.
    auto text = [](BaseType* node) {
        TextBlock block(kWide);
        tst::render_item(block, ComplexIndex(node));
        return fixture::blockText(block);
    };
    // The frame is the root and has no line of its own, so the answer is an empty text rather than
    // a message line.
    QCOMPARE(text(&frame), QString());
    // The pause of 4 is the first gap of the generated block, so the same number appears in the
    // message line and in the block line after it.
    QCOMPARE(text(frame.child(0)), QStringLiteral("0000: КШОУ (-), ПАУЗА 4 МКС"));
    QCOMPARE(text(generated), QStringLiteral("ГСП: БЛОК Б (СЛОВ 2), ПАУЗА 4 МКС"));
    // A generated word takes its block's channel; a monitored word its block's check.
    QCOMPARE(text(generated->child(1)), QStringLiteral("01  0200 Б (СД)"));
    QCOMPARE(text(frame.child(0)->child(1)->child(0)), QStringLiteral("00  0001:ffff   Б (СД)"));
}

// ---- result cells

namespace {

// A frame of [plain message, the tested message, overlaid message] with results bound;
// the tested message has a generated block and a monitored block of two template words.
struct Judged {
    ResSer results;
    // Entry 1 is the message under test. The reference is good only while the list of entries is
    // not changed.
    ATF_infoMess& tested() { return results.atf.infoMess[1]; }
};

// The format, broadcast flag, check type and records apply to the middle message. followerOverlaid
// marks the block of the third message, which lets a test see how an overlay shows on the message
// before it.
std::unique_ptr<Judged> judged(int format, bool broadcast, int check, std::vector<MT_RECORDS> records,
                               bool followerOverlaid = false)
{
    // The results live on the heap, so handing the pointer back leaves them at the address they
    // had when they were bound.
    auto out = std::make_unique<Judged>();
    BlockMonitor monitored = fixture::monitoredBlock(2);
    monitored.check_type = WordSeqCheckType(check);
    // Only template word 0 is set here: value 0x00FF, full mask, data word. Word 1 keeps what the
    // fixture gives it, which the record 0x0002 matches.
    auto* template0 = static_cast<WordMon*>(monitored.child(0));
    template0->value = 0x00FF;
    template0->mask = 0xFFFF;
    template0->sync = DataWord;
    MessageUsual tested = fixture::message(fixture::generatedBlock(1, A, 0), monitored);
    tested.format = MessageFormats(format);
    tested.broadcast = broadcast;
    const MessageUsual plain = fixture::message(fixture::generatedBlock(1, A, 0));
    // The delay of 4 on channel B is there whether or not the block is overlaid; the overlay test
    // later expects it in the cell text.
    BlockGenerate overlaid = fixture::generatedBlock(1, B, 4);
    overlaid.overload = followerOverlaid;
    const MessageUsual last = fixture::message(overlaid);
    out->results.fm.appendChild(&plain);
    out->results.fm.appendChild(&tested);
    out->results.fm.appendChild(&last);
    for (int m = 0; m < 3; ++m) {
        ATF_infoMess entry;
        // Each entry gets as many blocks as its message has: one, two and one. The results and the
        // program must have the same shape before they are bound.
        entry.blocks.resize(size_t(out->results.fm.child(m)->childCount()));
        out->results.atf.infoMess.push_back(entry);
    }
    // The records go into block 1, the monitored one, and must be in place before the binding that
    // follows.
    out->tested().blocks[1].records = std::move(records);
    out->results.bindToFrame();
    return out;
}

// Renders one cell of the results tree, column 0 for the item and column 1 for the outcome. The
// ranges are optional and left alone when no list is passed.
QString cell(ATF_BaseType* node, int column, QStringList* ranges = nullptr)
{
    TextBlock block(kWide);
    tst::render_result(block, node, column);
    if (ranges)
        *ranges = fixture::blockRanges(block);
    return fixture::blockText(block);
}

// Matches both template words, 0x00FF and 0x0002, with an id of 0; tests copy it and spoil one
// word when they need a wrong answer.
const std::vector<MT_RECORDS> kRightAnswer = {MT_RECORDS(0x00FF, 0), MT_RECORDS(0x0002, 0)};

} // namespace

void TestTesterTexts::resultMessageCell_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("broadcast");
    QTest::addColumn<bool>("wrong");
    QTest::addColumn<bool>("followerOverlaid");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("ranges");

    // The red star marks a wrong message and the dark red arrows an overlaid follower. The number
    // is 0001 because the message under test has one plain message before it.
    QTest::newRow("example") << int(RTtoRT) << true << true << true << QStringLiteral("0001: *ОУОУ (ГРУП.) >>")
                             << QStringList{QStringLiteral("*=red"), QStringLiteral(" >>=darkRed")};
    QTest::newRow("RT to BC broadcast shows (ГРУП.)") << int(RTtoBC) << true << false << false
                                                     << QStringLiteral("0001:  ОУКШ (ГРУП.)") << QStringList();
    // The star's place is filled with a space when the message is right, so the format name keeps
    // its position.
    QTest::newRow("correct") << int(BCtoRT) << false << false << false << QStringLiteral("0001:  КШОУ")
                             << QStringList();
}

void TestTesterTexts::resultMessageCell()
{
    QFETCH(int, format);
    QFETCH(bool, broadcast);
    QFETCH(bool, wrong);
    QFETCH(bool, followerOverlaid);
    QFETCH(QString, text);
    QFETCH(QStringList, ranges);

    // A copy is taken because the shared answer is constant. Changing record 1 from 0x0002 to
    // 0x0003 breaks one template word, and that is enough to mark the whole message.
    std::vector<MT_RECORDS> answer = kRightAnswer;
    if (wrong)
        answer[1].word = 0x0003;
    auto run = judged(format, broadcast, Structure, answer, followerOverlaid);
    QStringList shown;
    QCOMPARE(cell(&run->tested(), 0, &shown), text);
    QCOMPARE(shown, ranges);
    QCOMPARE(cell(&run->tested(), 1), QString()); // no start delay
}

void TestTesterTexts::resultBlockCell_data()
{
    QTest::addColumn<int>("check");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<QString>("column0");
    QTest::addColumn<QString>("column1");
    QTest::addColumn<QString>("verdictColour");

    // The star in column 0 and the verdict in column 1 are separate results. With an absence check
    // they part: silence gives a star together with OK!, and an answer gives ОШИБКА! without a
    // star. An ignored block has neither, just a dash.
    QTest::newRow("ignored never marked") << int(Ignore) << false << QStringLiteral("CMT: ИГНОРОВАТЬ")
                                          << QStringLiteral("-") << QStringLiteral("darkBlue");
    QTest::newRow("presence answered") << int(Presense) << true << QStringLiteral("CMT: ФАКТ ОТВЕТА")
                                       << QStringLiteral("OK!") << QStringLiteral("darkBlue");
    QTest::newRow("presence unanswered") << int(Presense) << false << QStringLiteral("*CMT: ФАКТ ОТВЕТА")
                                         << QStringLiteral("ОШИБКА!") << QStringLiteral("red");
    QTest::newRow("absence unanswered") << int(Absense) << false << QStringLiteral("*CMT: НЕТ ОТВЕТА")
                                        << QStringLiteral("OK!") << QStringLiteral("darkBlue");
    QTest::newRow("absence answered") << int(Absense) << true << QStringLiteral("CMT: НЕТ ОТВЕТА")
                                      << QStringLiteral("ОШИБКА!") << QStringLiteral("red");
    QTest::newRow("template matched") << int(Structure) << true << QStringLiteral("CMT: ШАБЛОН")
                                      << QStringLiteral("OK!") << QStringLiteral("darkBlue");
}

void TestTesterTexts::resultBlockCell()
{
    QFETCH(int, check);
    QFETCH(bool, answered);
    QFETCH(QString, column0);
    QFETCH(QString, column1);
    QFETCH(QString, verdictColour);

    // Silence is given as two records with word 0 and id 0, not as an empty list, so there is
    // still one record for each template word.
    const std::vector<MT_RECORDS> nothing = {MT_RECORDS(0, 0), MT_RECORDS(0, 0)};
    auto run = judged(BCtoRT, false, check, answered ? kRightAnswer : nothing);
    QCOMPARE(cell(&run->tested().blocks[1], 0), column0);
    QStringList ranges;
    QCOMPARE(cell(&run->tested().blocks[1], 1, &ranges), column1);
    // The verdict is a single range over the whole cell, so its text and colour can be checked
    // together.
    QCOMPARE(ranges, QStringList{column1 + QLatin1Char('=') + verdictColour});
    // The generated block beside it.
    QCOMPARE(cell(&run->tested().blocks[0], 0), QStringLiteral("ГСП: А (1 слов) "));
}

void TestTesterTexts::resultRecordCell_data()
{
    QTest::addColumn<int>("word");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("column0");
    QTest::addColumn<QString>("column1");
    QTest::addColumn<QStringList>("ranges1");

    // The template word is 00ff on channel А, a data word. The record differs in value, channel
    // and type, and each part is coloured red by itself.
    QTest::newRow("example: value, channel and type differ")
        << 0x1234 << 0x000C << QStringLiteral("* 0 00ff А (СД)") << QStringLiteral("1234 [000c: Б (КС)]")
        << QStringList{QStringLiteral("1234 =red"), QStringLiteral("Б =red"), QStringLiteral("(КС)=red")};
    QTest::newRow("right word") << 0x00FF << 0x0000 << QStringLiteral("  0 00ff А (СД)")
                                << QStringLiteral("00ff [0000: А (СД)]")
                                << QStringList{QStringLiteral("00ff =darkBlue"), QStringLiteral("А =black"),
                                               QStringLiteral("(СД)=black")};
    // The value is right and stays dark blue; the star comes from the id 0x0010, which adds the
    // red Ош. at the end.
    QTest::newRow("failed word") << 0x00FF << 0x0010 << QStringLiteral("* 0 00ff А (СД)")
                                 << QStringLiteral("00ff [0010: А (СД) Ош.]")
                                 << QStringList{QStringLiteral("00ff =darkBlue"), QStringLiteral("А =black"),
                                                QStringLiteral("(СД)=black"), QStringLiteral(" Ош.=red")};
    // A record with word 0 and id 0 counts as nothing received: column 1 says нет without any
    // colour, and column 0 still gets its star.
    QTest::newRow("nothing captured") << 0 << 0 << QStringLiteral("* 0 00ff А (СД)") << QStringLiteral("нет")
                                      << QStringList();
}

void TestTesterTexts::resultRecordCell()
{
    QFETCH(int, word);
    QFETCH(int, id);
    QFETCH(QString, column0);
    QFETCH(QString, column1);
    QFETCH(QStringList, ranges1);

    // Three records stand against two template words. Record 0 is under test, record 1 matches its
    // word, and record 2 has no template word to be compared with.
    auto run = judged(BCtoRT, false, Structure, {MT_RECORDS(uint16_t(word), uint16_t(id)), MT_RECORDS(2, 0),
                                                 MT_RECORDS(7, 0)});
    MT_RECORDS& record = run->tested().blocks[1].records[0];
    QStringList ranges0;
    QCOMPARE(cell(&record, 0, &ranges0), column0);
    // A star may or may not add a range in front, so the template value is looked up as the last
    // one.
    QCOMPARE(ranges0.value(ranges0.size() - 1), QStringLiteral("00ff =darkGreen"));
    QStringList ranges;
    QCOMPARE(cell(&record, 1, &ranges), column1);
    QCOMPARE(ranges, ranges1);
    // Rendering judges again and gives the same text.
    const int failed = record.failed;
    QCOMPARE(cell(&record, 0), column0);
    QCOMPARE(record.failed, failed);
    // The star and the stored state must agree: a star appears exactly when failed is not 0.
    QCOMPARE(record.failed != 0, column0.startsWith(QLatin1Char('*')));
    // A record beyond the template's words.
    MT_RECORDS& extra = run->tested().blocks[1].records[2];
    // Without a template word neither column shows the captured value 7, only dashes.
    QCOMPARE(cell(&extra, 0), QStringLiteral("---"));
    QCOMPARE(cell(&extra, 1), QStringLiteral("---"));
}

void TestTesterTexts::overlaidFollowerIsMarkedAcrossMessages()
{
    auto run = judged(BCtoRT, false, Structure, kRightAnswer, true);
    // The tested message's last block is monitored: the plain message before it is not
    // followed by an overlay; the monitored block's follower (next message) is.
    ATF_infoMess& plain = run->results.atf.infoMess[0];
    QCOMPARE(cell(&plain.blocks[0], 1), QString());
    ATF_infoMess& last = run->results.atf.infoMess[2];
    QStringList ranges;
    // The overlaid block shows its own delay, the 4 given to it in judged().
    QCOMPARE(cell(&last.blocks[0], 1, &ranges), QStringLiteral("НАЛОЖЕНИЕ (4 мкс)"));
    // The overlaid message points back with <<, and the message before it points forward with >>.
    QCOMPARE(cell(&last, 0), QStringLiteral("0002:  КШОУ <<"));

    // A generated block directly before an overlaid message shows "ПЕРЕКРЫТО ".
    ResSer pair;
    // The pair is built by hand because in judged() a monitored block stands directly before the
    // overlaid message; here a generated block has to.
    BlockGenerate overlaid = fixture::generatedBlock(1, B, 4);
    overlaid.overload = true;
    const MessageUsual first = fixture::message(fixture::generatedBlock(2, A, 0));
    const MessageUsual second = fixture::message(overlaid);
    pair.fm.appendChild(&first);
    pair.fm.appendChild(&second);
    for (int m = 0; m < 2; ++m) {
        ATF_infoMess entry;
        // Both messages have a single generated block, so one block entry each is enough.
        entry.blocks.resize(1);
        pair.atf.infoMess.push_back(entry);
    }
    // Called after both entries are in place, in the same order as in judged().
    pair.bindToFrame();
    // The trailing space belongs to the text and to its range.
    QCOMPARE(cell(&pair.atf.infoMess[0].blocks[0], 1, &ranges), QStringLiteral("ПЕРЕКРЫТО "));
    QCOMPARE(ranges, QStringList{QStringLiteral("ПЕРЕКРЫТО =darkRed")});
    QCOMPARE(cell(&pair.atf.infoMess[0], 0, &ranges), QStringLiteral("0000:  КШОУ >>"));
}

// The include after this line brings in the code that moc generates for the Q_OBJECT class, which
// is needed because the class is declared in a source file.
TAVRIN_TEST_MAIN(TestTesterTexts)
#include "tst_tester_texts.moc"
