// Judging a run's results: records against their template words, block verdicts, message
// errors by the first monitored block; reading the captured words back from the adapter;
// and whole runs on the emulated bus against present, absent and wrong-word responders.
#include "modules/tester/engine/wg_engine.h"
#include "modules/tester/results/judging.h"
#include "tests/modules/tester/generator_fixture.h"
#include "tests/modules/tester/program_fixture.h"
#include "tests/support/test_main.h"

using namespace Tester;

namespace {

WordMon templateWord(uint16_t value, uint16_t mask, Synchro sync)
{
    WordMon w;
    w.value = value;
    w.mask = mask;
    w.sync = sync;
    return w;
}

// The order of `words` is the order of the template places, so record k is later judged against
// words[k].
BlockMonitor monitoredOf(Channel channel, WordSeqCheckType check, std::vector<WordMon> words)
{
    BlockMonitor block;
    block.channel = channel;
    block.check_type = check;
    for (const WordMon& w : words)
        block.appendChild(&w);
    return block;
}

// Results bound to a one-message frame holding `blocks`, each block entry with `records`.
struct Judged {
    // The links inside point into this object's own frame and entries, which is why the blocks are
    // reached through block() and not through the arguments of the constructor.
    ResSer results;

    template <class... Blocks>
    explicit Judged(const Blocks&... blocks)
    {
        MessageUsual message = fixture::message(blocks...);
        results.fm.appendChild(&message);
        results.fm.setParents();
        // The entry is built from the frame's own message, not from the local `message`, which is
        // gone when the constructor ends. The entries start without records; capture() adds them.
        results.atf.addMessage(results.fm.child(0), 0);
        results.bindToFrame();
    }
    ATF_infoBlk& block(int i) { return results.atf.infoMess[0].blocks[size_t(i)]; }
    void capture(int i, std::vector<std::pair<uint16_t, uint16_t>> pairs)
    {
        for (const auto& p : pairs)
            block(i).records.push_back(MT_RECORDS(p.first, p.second));
        // Set again after the additions: push_back may have moved the records, and a record finds
        // its template word through its parent block.
        results.atf.setParents();
    }
};

} // namespace

class TestResultsJudging : public QObject {
    Q_OBJECT
private slots:
    void recordFlags_data();
    void recordFlags();
    void blockVerdicts_data();
    void blockVerdicts();
    void messageErrorByCheckType_data();
    void messageErrorByCheckType();
    void onlyTheFirstMonitoredBlockCounts();
    void skeletonAddresses_data();
    void skeletonAddresses();
    void clearEmptiesAndStopsWaiting();
    void entriesWithoutCounterpartAreHarmless();

    void readingStopsAfter101Records();
    void readingPadsToTheTemplate();
    void unreachedBlockHasNoAnswer();
    void runAgainstResponders_data();
    void runAgainstResponders();
};

void TestResultsJudging::recordFlags_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("sync");
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("word");
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("flags");
    // Only the masked bits count: 0x12AB & 0xFF00 is 0x1200, as expected. In the next row 0x13AB
    // gives 0x1300, which sets 0x04.
    QTest::newRow("masked value matches") << int(A) << int(DataWord) << 0xFF00 << 0x12AB << 0x0001 << 0;
    QTest::newRow("masked value differs") << int(A) << int(DataWord) << 0xFF00 << 0x13AB << 0x0001 << 0x04;
    QTest::newRow("mask 0 compares nothing") << int(A) << int(DataWord) << 0 << 0x9999 << 0x0001 << 0;
    QTest::newRow("command word expected, data seen") << int(A) << int(Com_StatWord) << 0 << 0x1234 << 0 << 0x02;
    // Word and id are those of the row above; asking for `any` instead of A adds 0x01 to its 0x02.
    // The flags are bits and several may be set at once.
    QTest::newRow("channel any expects B") << int(any) << int(Com_StatWord) << 0 << 0x1234 << 0 << 0x03;
    QTest::newRow("channel B seen on B") << int(B) << int(DataWord) << 0 << 0x1234 << 0x0005 << 0;
    QTest::newRow("faulty word") << int(A) << int(DataWord) << 0 << 0x1234 << 0x0010 << 0x08;
    // Word and id both 0 mean an empty record. It gets its own flag, 0x10, even though mask 0
    // would let any value pass.
    QTest::newRow("nothing captured") << int(A) << int(DataWord) << 0 << 0 << 0 << 0x10;
}

void TestResultsJudging::recordFlags()
{
    QFETCH(int, channel);
    QFETCH(int, sync);
    QFETCH(int, mask);
    QFETCH(int, word);
    QFETCH(int, id);
    QFETCH(int, flags);
    // The template expects 0x1200 (under the mask).
    Judged judged(monitoredOf(Channel(channel), Presense, {templateWord(0x1200, uint16_t(mask), Synchro(sync))}));
    judged.capture(0, {{uint16_t(word), uint16_t(id)}});
    MT_RECORDS& record = judged.block(0).records[0];
    // Started at the opposite of the expected result, so a check() that left the field alone would
    // fail in each row.
    record.failed = flags == 0 ? 1 : 0;   // judging rewrites it
    QCOMPARE(record.check(), flags);
    QCOMPARE(record.failed, flags != 0 ? 1 : 0);
}

void TestResultsJudging::blockVerdicts_data()
{
    QTest::addColumn<int>("templateWords");
    QTest::addColumn<std::vector<int>>("words");   // captured data words on A (id 1); 0 = empty record
    QTest::addColumn<int>("verdict");
    QTest::newRow("all as expected") << 2 << std::vector<int>{0x0001, 0x0002} << int(Correct);
    QTest::newRow("one empty place") << 2 << std::vector<int>{0x0001, 0} << int(NoAnswer);
    // Place 0 is empty and there is one record more than the template has words. Both verdicts
    // would fit; the missing answer wins, so it must be looked for first.
    QTest::newRow("empty place beats extra words") << 1 << std::vector<int>{0, 0x0002} << int(NoAnswer);
    QTest::newRow("extra words") << 1 << std::vector<int>{0x0001, 0x0002} << int(ExtraWords);
    QTest::newRow("wrong value") << 2 << std::vector<int>{0x0001, 0x0003} << int(Mismatch);
    // With nothing expected and nothing captured there is no place left unanswered, so an empty
    // block passes.
    QTest::newRow("no records") << 0 << std::vector<int>{} << int(Correct);
}

void TestResultsJudging::blockVerdicts()
{
    QFETCH(int, templateWords);
    QFETCH(std::vector<int>, words);
    QFETCH(int, verdict);
    std::vector<WordMon> expected;
    // Place i expects i + 1 under a full mask. The words 1 and 3 therefore fail at place 1, which
    // wants 2.
    for (int i = 0; i < templateWords; ++i)
        expected.push_back(templateWord(uint16_t(i + 1), 0xFFFF, DataWord));
    Judged judged(monitoredOf(A, Structure, expected));
    std::vector<std::pair<uint16_t, uint16_t>> pairs;
    // An empty place needs id 0 as well; a word of 0 with an id set would be a captured word.
    for (int w : words)
        pairs.emplace_back(uint16_t(w), uint16_t(w == 0 ? 0 : 1));
    judged.capture(0, pairs);
    QCOMPARE(judged.block(0).verdict(), verdict);
}

void TestResultsJudging::messageErrorByCheckType_data()
{
    QTest::addColumn<int>("check");
    QTest::addColumn<int>("templateWords");
    QTest::addColumn<bool>("answered");   // the captured word in each template place, or nothing
    QTest::addColumn<bool>("error");
    QTest::newRow("presence, answered") << int(Presense) << 1 << true << false;
    QTest::newRow("presence, silent") << int(Presense) << 1 << false << true;
    QTest::newRow("absence, silent") << int(Absense) << 1 << false << false;
    QTest::newRow("absence, answered") << int(Absense) << 1 << true << true;
    // An empty template has no place to answer or to leave silent, so absence and presence both
    // pass without records.
    QTest::newRow("absence, empty template, silent") << int(Absense) << 0 << false << false;
    QTest::newRow("presence, empty template, silent") << int(Presense) << 0 << false << false;
    QTest::newRow("structure, answered") << int(Structure) << 1 << true << false;
    QTest::newRow("ignore, silent") << int(Ignore) << 1 << false << false;
    // A check number of no value cannot be held by the enumeration (its four values fill its
    // range); a program file that names one is refused (tst_module_file_values).
}

void TestResultsJudging::messageErrorByCheckType()
{
    QFETCH(int, check);
    QFETCH(int, templateWords);
    QFETCH(bool, answered);
    QFETCH(bool, error);
    std::vector<WordMon> expected(size_t(templateWords), templateWord(0x0001, 0xFFFF, DataWord));
    // The generated block comes first, so the monitored one has index 1: the message must look
    // past blocks that expect no answer to find the one that decides.
    Judged judged(fixture::generatedBlock(1), monitoredOf(A, WordSeqCheckType(check), expected));
    // One record per template word; with an empty template the loop adds nothing and the block
    // stays without records.
    for (int i = 0; i < templateWords; ++i)
        judged.capture(1, {{uint16_t(answered ? 1 : 0), uint16_t(answered ? 1 : 0)}});
    QCOMPARE(judged.results.atf.infoMess[0].hasError(), error);
    // errorCount counts messages in error, and there is one message here, so it can be 0 or 1.
    QCOMPARE(judged.results.atf.errorCount(), error ? 1 : 0);
}

void TestResultsJudging::onlyTheFirstMonitoredBlockCounts()
{
    const WordMon expected = templateWord(1, 0xFFFF, DataWord);
    // The second block would be an error by itself, as the row "presence, silent" shows. The first
    // one ignores its answer and settles the message.
    Judged judged(monitoredOf(A, Ignore, {expected}), monitoredOf(A, Presense, {expected}));
    judged.capture(0, {{0, 0}});
    judged.capture(1, {{0, 0}});
    QVERIFY(!judged.results.atf.infoMess[0].hasError());
}

void TestResultsJudging::skeletonAddresses_data()
{
    QTest::addColumn<bool>("infinite");
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("next");
    // Counted from address 10. A finite block takes three words (image, time-out, slot), so its
    // slot is 12 and the next block starts at 13. An infinite one has no time-out: slot 11, next
    // 12.
    QTest::newRow("infinite block") << true << 11 << 12;
    QTest::newRow("finite block") << false << 12 << 13;
}

void TestResultsJudging::skeletonAddresses()
{
    QFETCH(bool, infinite);
    QFETCH(int, slot);
    QFETCH(int, next);
    BlockMonitor block = fixture::monitoredBlock(1);
    block.infinity = infinite;
    BlockGenerate three = fixture::generatedBlock(3);
    // A word with an error takes three words of generator memory instead of two, which moves
    // whatever follows it by one.
    static_cast<WordGSW*>(three.child(1))->error = true;
    MessageUsual message = fixture::message(block, three, fixture::generatedBlock(1));
    AddingToFrame results;
    QVERIFY(results.addMessage(&message, 10));
    QCOMPARE(results.infoMess[0].blocks[0].address_gsw, slot);
    QCOMPARE(results.infoMess[0].blocks[1].address_gsw, next);
    // The third block starts at 19 after the infinite block and at 20 after the finite one. A
    // wrong word size would put its address out of step with the compiled frame.
    QCOMPARE(results.infoMess[0].blocks[2].address_gsw, next + 7);   // 2 + 3 + 2 words
    // A null message is refused with false rather than added as an empty entry.
    QVERIFY(!results.addMessage(nullptr, 0));
}

void TestResultsJudging::clearEmptiesAndStopsWaiting()
{
    AddingToFrame results;
    MessageUsual message = fixture::message(fixture::generatedBlock(1));
    for (int i = 0; i < 5; ++i)
        results.addMessage(&message, 0);
    results.waiting = true;
    // clear() drops the entries and the waiting mark together, so an emptied run does not go on
    // waiting for results.
    results.clear();
    QCOMPARE(results.childCount(), 0);
    QVERIFY(!results.waiting);
}

void TestResultsJudging::entriesWithoutCounterpartAreHarmless()
{
    Judged judged(monitoredOf(A, Presense, {templateWord(1, 0xFFFF, DataWord)}));
    // The copy brings along the link to message 0. Binding again, below, is what finds that
    // position 1 has no message and sets the link to null.
    judged.results.atf.infoMess.push_back(judged.results.atf.infoMess[0]);   // one more entry than messages
    judged.results.bindToFrame();
    ATF_infoMess& extra = judged.results.atf.infoMess[1];
    QVERIFY(extra.message == nullptr);
    extra.blocks[0].records.push_back(MT_RECORDS(1, 1));
    judged.results.atf.setParents();
    // Without a frame block the entry does not count as monitored, so the message has nothing to
    // judge and reports no error.
    QVERIFY(!extra.blocks[0].isMonitored());
    QVERIFY(!extra.hasError());
    // A record without a template word gets the separate flag 0x20; there is no value, mask or
    // channel to compare it with.
    QCOMPARE(extra.blocks[0].records[0].check(), 0x20);
}

// Reading back: a generator whose block slot and capture list the test writes itself.
namespace {

// The engine is given pointers to `frame` and `results`. It is declared after them and so
// destroyed before them.
struct ReadBack {
    int h = 0;
    SFrame frame;
    ResSer results;
    std::unique_ptr<tst::WGEngine> engine;

    explicit ReadBack(int templateWords)
    {
        // The emulated bus has to be running before the generator is opened on it.
        fixture::startEmulatedBus();
        h = fixture::openGenerator();
        MessageUsual message = fixture::message(fixture::monitoredBlock(templateWords));
        frame.appendChild(&message);
        frame.setParents();
        // `results` starts empty and the tests add nothing to it: the entries that records()
        // returns are built by the engine.
        engine = std::make_unique<tst::WGEngine>(h, &frame, &results);
        if (!engine->compile())
            qFatal("frame not compiled");
    }
    // Slot of the only block (image 7, time-out, slot) points at `address`, which holds `pairs`.
    void captured(uint16_t address, const std::vector<std::pair<uint16_t, uint16_t>>& pairs)
    {
        // The only block starts at address 0, so its slot, the third word, is at address 2.
        msp_WGWriteRamW(h, 2, address);
        for (size_t i = 0; i < pairs.size(); ++i) {
            // A captured word takes two cells, the word and then its id. With address 0x0200, pair
            // 1 goes to 0x0202 and 0x0203.
            msp_WriteRamW(h, uint16_t(address + 2 * i), pairs[i].first);
            msp_WriteRamW(h, uint16_t(address + 2 * i + 1), pairs[i].second);
        }
    }
    std::vector<MT_RECORDS>& records() { return results.atf.infoMess[0].blocks[0].records; }
};

} // namespace

void TestResultsJudging::readingStopsAfter101Records()
{
    ReadBack back(1);
    // No pair of zeros among the 150, so the reading can end only at its cap.
    back.captured(0x0200, std::vector<std::pair<uint16_t, uint16_t>>(150, {0x1111, 0x0001}));
    back.engine->readResults();
    QCOMPARE(int(back.records().size()), 101);
    // The content of the slot is kept in the entry as the place where the captured words begin.
    QCOMPARE(back.results.atf.infoMess[0].blocks[0].address_mon, 0x0200);
}

void TestResultsJudging::readingPadsToTheTemplate()
{
    ReadBack back(3);
    // One word, then the closing pair; the two records that are still missing come from padding to
    // the three template words.
    back.captured(0x0200, {{0x1234, 0x0008}, {0, 0}});
    back.engine->readResults();
    QCOMPARE(int(back.records().size()), 3);
    QCOMPARE(int(back.records()[0].word), 0x1234);
    QCOMPARE(int(back.records()[0].id), 0x0008);
    QCOMPARE(int(back.records()[2].word), 0);
    // The records know their block (parents set after reading).
    QVERIFY(back.records()[1].frameElement() == back.results.fm.child(0)->child(0)->child(1));
}

void TestResultsJudging::unreachedBlockHasNoAnswer()
{
    ReadBack back(1);
    // Address 0 holds something, but a slot still 0 means the block was never reached.
    msp_WriteRamW(back.h, 0, 0x7777);
    // Following a slot of 0 as if it were an address would bring back 0x7777 as an answer. The
    // record must come from padding instead.
    msp_WriteRamW(back.h, 1, 0x0001);
    back.engine->readResults();
    QCOMPARE(int(back.records().size()), 1);
    QCOMPARE(int(back.records()[0].word), 0);
    // The padded zero record is what makes the verdict "no answer": without it an unreached block
    // would have no records to judge.
    QCOMPARE(back.results.atf.infoMess[0].blocks[0].verdict(), int(NoAnswer));
}

void TestResultsJudging::runAgainstResponders_data()
{
    QTest::addColumn<bool>("responderPresent");
    QTest::addColumn<int>("secondWord");   // what the responder sends as its second data word
    QTest::addColumn<int>("check");
    QTest::addColumn<int>("errors");
    QTest::newRow("present, presence") << true << 0x2222 << int(Presense) << 0;
    QTest::newRow("present, structure") << true << 0x2222 << int(Structure) << 0;
    // 0x2223 against the template's 0x2222 under a full mask: one bit is enough for an error when
    // the structure is checked.
    QTest::newRow("wrong word, structure") << true << 0x2223 << int(Structure) << 1;
    QTest::newRow("absent, presence") << false << 0x2222 << int(Presense) << 1;
    QTest::newRow("absent, absence") << false << 0x2222 << int(Absense) << 0;
    QTest::newRow("present, absence") << true << 0x2222 << int(Absense) << 1;
}

void TestResultsJudging::runAgainstResponders()
{
    QFETCH(bool, responderPresent);
    QFETCH(int, secondWord);
    QFETCH(int, check);
    QFETCH(int, errors);
    // The bus is started first, then the responder on it, and the generator is opened last, before
    // the run.
    fixture::startEmulatedBus();
    if (responderPresent)
        fixture::startResponder({0x1111, uint16_t(secondWord)});
    // Transmit command to terminal 5, subaddress 1, two words; then the answer expected:
    // status 0x2800 and the two data words.
    BlockGenerate command;
    WordGSW cw;
    cw.sync = Com_StatWord;
    // Terminal 5 << 11 is 0x2800, the transmit bit is 0x0400, subaddress 1 << 5 is 0x0020 and the
    // word count is 2: together 0x2C22. The status answered carries the same terminal address,
    // hence 0x2800.
    cw.value = 0x2C22;
    cw.gap = 0;
    command.appendChild(&cw);
    BlockMonitor answer = monitoredOf(A, WordSeqCheckType(check),
                                      {templateWord(0x2800, 0xFFFF, Com_StatWord), templateWord(0x1111, 0xFFFF, DataWord),
                                       templateWord(0x2222, 0xFFFF, DataWord)});
    answer.time_out = 100;
    SFrame frame;
    MessageUsual message = fixture::message(command, answer);
    frame.appendChild(&message);
    frame.setParents();
    const int h = fixture::openGenerator();
    ResSer results;
    tst::WGEngine engine(h, &frame, &results);
    QVERIFY(fixture::runToEnd(engine));
    // Block 0 is the command and has no answer of its own; the captured words belong to block 1.
    const std::vector<MT_RECORDS>& records = results.atf.infoMess[0].blocks[1].records;
    // Three records in both cases: the status and two data words when the terminal answers, three
    // zero records when nobody does.
    QCOMPARE(int(records.size()), 3);
    if (responderPresent) {
        QCOMPARE(int(records[0].word), 0x2800);
        QCOMPARE(int(records[0].id), 0x0009);
        QCOMPARE(int(records[2].word), secondWord);
    } else {
        QCOMPARE(int(records[0].word), 0);
    }
    QCOMPARE(results.atf.errorCount(), errors);
}

TAVRIN_TEST_MAIN(TestResultsJudging)
#include "tst_results_judging.moc"
