// The result records in memory: the tree operations, binding to the frame by position,
// the capture of a monitored block's words (cap and padding) and copies.

#include "modules/tester/model/result_records.h"
#include "tests/modules/tester/program_fixture.h"
#include "tests/support/test_main.h"

#include <vector>

using namespace Tester;

namespace {

// A frame of two messages: [generated(2), monitored(3)] and [monitored(1)].
SFrame twoMessageFrame()
{
    // The frame is returned while `first` and `second` die here, so this relies on appendChild
    // taking its own copies of what the pointers name.
    SFrame frame;
    const MessageUsual first = fixture::message(fixture::generatedBlock(2), fixture::monitoredBlock(3));
    const MessageUsual second = fixture::message(fixture::monitoredBlock(1));
    frame.appendChild(&first);
    frame.appendChild(&second);
    return frame;
}

// Entries shaped like `frame` (one per message and block), with `records` records in every block.
AddingToFrame entriesLike(const SFrame& frame, int records)
{
    // Parents and frame links are not set here. A caller that needs indexInParent or frameElement
    // has to run bindToFrame once the entries sit in their final place.
    AddingToFrame run;
    for (int i = 0; i < frame.childCount(); ++i) {
        ATF_infoMess messageEntry;
        for (int j = 0; j < frame.child(i)->childCount(); ++j) {
            ATF_infoBlk blockEntry;
            // The word tells where a record was made: 100 * message + 10 * block + record. Record
            // 1 of block 0 in message 1 holds 101, which removeChildKeepsLinks uses to see which
            // record moved up.
            for (int k = 0; k < records; ++k)
                blockEntry.records.emplace_back(static_cast<uint16_t>(100 * i + 10 * j + k), 0);
            messageEntry.blocks.push_back(blockEntry);
        }
        run.infoMess.push_back(messageEntry);
    }
    return run;
}

// Builds monitor memory from bare words. A nonzero word gets id 0x08; a 0 gets id 0 as well, so it
// becomes the pair of zeros at which a capture stops.
std::vector<CapturedWord> pairs(const QList<int>& words)
{
    std::vector<CapturedWord> result;
    for (int word : words)
        result.push_back({static_cast<uint16_t>(word), static_cast<uint16_t>(word ? 0x08 : 0)});
    return result;
}

} // namespace

class TestResultRecords : public QObject {
    Q_OBJECT

private slots:
    void defaults()
    {
        const ResSer results;
        QVERIFY(results.atf.infoMess.empty());
        QCOMPARE(results.atf.type, AFrame);
        QVERIFY(!results.atf.waiting);
        QCOMPARE(results.fm.childCount(), 0);
        QCOMPARE(results.fm.name_frame, std::string("default frame"));

        const MT_RECORDS record;
        QCOMPARE(record.type, ARecord);
        QCOMPARE(int(record.word) + int(record.id) + record.failed, 0);
        const ATF_infoBlk blockEntry;
        QCOMPARE(blockEntry.type, ABlock);
        QCOMPARE(blockEntry.address_mon + blockEntry.address_gsw, 0);
        QVERIFY(!blockEntry.block && !blockEntry.parent);
        QCOMPARE(ATF_infoMess().type, AMess);
        QCOMPARE(ATF_BaseType().type, AUndef);
    }

    // before_load restores the class values but leaves the lists to the reader.
    void beforeLoadKeepsLists()
    {
        ATF_infoBlk blockEntry;
        // The values are moved away from their defaults first, so that a before_load that failed
        // to restore one of them would be noticed.
        blockEntry.type = AMess;
        blockEntry.address_mon = 7;
        blockEntry.records.resize(2);
        SFrame frame = twoMessageFrame();
        blockEntry.block = frame.child(0);
        blockEntry.before_load();
        QCOMPARE(blockEntry.type, ABlock);
        QCOMPARE(blockEntry.address_mon, 0);
        QVERIFY(!blockEntry.block);
        QCOMPARE(blockEntry.records.size(), size_t(2));

        AddingToFrame run;
        run.waiting = true;
        run.infoMess.resize(3);
        run.before_load();
        QCOMPARE(run.infoMess.size(), size_t(3));
    }

    void treeOperations()
    {
        ResSer results;
        results.fm = twoMessageFrame();
        results.atf = entriesLike(results.fm, 3);
        // Binding comes before the walk below: until it has run, the records have no frame element
        // to answer with.
        results.bindToFrame();
        AddingToFrame& run = results.atf;

        QCOMPARE(run.childCount(), 2);
        // child() hands out the address of the vector element itself, not of a copy. Such a
        // pointer is good only until infoMess grows or loses an entry.
        QCOMPARE(run.child(1), &run.infoMess[1]);
        // An index past the end and a negative one both give null, so a caller can probe without
        // checking childCount first.
        QVERIFY(!run.child(2) && !run.child(-1));
        // The run is the root of the tree; without a parent to search, its index is 0.
        QCOMPARE(run.indexInParent(), 0);
        QCOMPARE(run.frameElement(), static_cast<BaseType*>(&results.fm));

        ATF_BaseType* messageEntry = run.child(1);
        QCOMPARE(messageEntry->indexInParent(), 1);
        QCOMPARE(messageEntry->childCount(), 1);
        QCOMPARE(messageEntry->frameElement(), results.fm.child(1));
        QVERIFY(!messageEntry->child(1));

        ATF_BaseType* blockEntry = run.child(0)->child(1);
        QCOMPARE(blockEntry->indexInParent(), 1);
        QCOMPARE(blockEntry->childCount(), 3);
        QCOMPARE(blockEntry->frameElement(), results.fm.child(0)->child(1));
        QVERIFY(!blockEntry->child(3));

        ATF_BaseType* record = blockEntry->child(2);
        QCOMPARE(record->indexInParent(), 2);
        QCOMPARE(record->childCount(), 0);
        QVERIFY(!record->child(0));
        // A record is a leaf: it refuses a removal, whatever was asked of the levels above it.
        QVERIFY(!record->removeChild(0));
        QCOMPARE(record->parent, blockEntry);

        // The plain base type answers true to removing index 5 although it was given no children,
        // the opposite of a record. Code that relies on the returned value has to know which type
        // it holds.
        QVERIFY(ATF_BaseType().removeChild(5));
        QVERIFY(!ATF_BaseType().frameElement());
        QVERIFY(!AddingToFrame().frameElement());
    }

    // Record k of a block entry is template word k of the block at the same position.
    void bindToFrameByPosition()
    {
        ResSer results;
        results.fm = twoMessageFrame();
        results.atf = entriesLike(results.fm, 3);
        for (const ATF_infoMess& messageEntry : results.atf.infoMess)
            for (const ATF_infoBlk& blockEntry : messageEntry.blocks)
                for (const MT_RECORDS& record : blockEntry.records)
                    QVERIFY(!record.frameElement());

        results.bindToFrame();
        const ATF_infoBlk& monitored = results.atf.infoMess[0].blocks[1];
        for (int k = 0; k < 3; ++k) {
            BaseType* expected = results.fm.child(0)->child(1)->child(k);
            QCOMPARE(monitored.records[size_t(k)].frameElement(), expected);
            // The fixture numbers its monitored words from 1, so record k must lead to the word
            // with value k + 1. This proves that the position matches, not merely that some word
            // was found.
            QCOMPARE(static_cast<WordMon*>(expected)->value, uint16_t(k + 1));
        }
        // Only one template word in the second message's block: records 1 and 2 have none.
        const ATF_infoBlk& shortBlock = results.atf.infoMess[1].blocks[0];
        QVERIFY(shortBlock.records[0].frameElement());
        QVERIFY(!shortBlock.records[1].frameElement());
        QVERIFY(!shortBlock.records[2].frameElement());
    }

    // Entries beyond the frame (more messages, more blocks) have no counterpart: null links.
    void entriesWithoutCounterpart()
    {
        const SFrame full = twoMessageFrame();
        ResSer results;
        results.fm.appendChild(full.child(0)); // the frame has lost its second message
        results.atf = entriesLike(full, 2);
        // The added entry has no records and sits at position 2, while the frame's first message
        // has blocks 0 and 1 only.
        results.atf.infoMess[0].blocks.resize(3); // and its first message has only two blocks
        results.bindToFrame();

        QVERIFY(results.atf.infoMess[0].message);
        QVERIFY(results.atf.infoMess[0].blocks[1].block);
        QVERIFY(!results.atf.infoMess[0].blocks[2].block);
        QVERIFY(!results.atf.infoMess[1].message);
        // A missing message leaves its blocks unlinked too, and through them the records: the null
        // is passed down the tree, so no level keeps a link to something else.
        QVERIFY(!results.atf.infoMess[1].blocks[0].block);
        QVERIFY(!results.atf.infoMess[1].blocks[0].records[0].frameElement());
        QVERIFY(!results.atf.infoMess[1].frameElement());

        // A frame without messages: the run has no frame either.
        results.fm.deleteChildren();
        // Binding has to be repeated after the frame changes, because the links set earlier still
        // point at the blocks that were just deleted.
        results.bindToFrame();
        // results.fm itself still exists here, yet the run answers null: its link to the frame
        // depends on the frame having messages.
        QVERIFY(!results.atf.frameElement());
        QVERIFY(!results.atf.infoMess[0].blocks[1].records[1].frameElement());
    }

    void captureRecords_data()
    {
        QTest::addColumn<QList<int>>("monitor");   // words in monitor memory, 0 = empty pair
        QTest::addColumn<int>("templateWords");    // -1: no frame block
        QTest::addColumn<QList<int>>("expected");  // words of the records, 0 = zero record

        // The pair of zeros ends the capture after one word; two zero records are then added to
        // reach the template's three.
        QTest::newRow("one of three captured") << QList<int>{0x1234, 0} << 3 << QList<int>{0x1234, 0, 0};
        QTest::newRow("all captured") << QList<int>{1, 2, 3, 0} << 3 << QList<int>{1, 2, 3};
        // The template sets a minimum, not a limit: three captured words are kept although one was
        // expected.
        QTest::newRow("more than the template") << QList<int>{1, 2, 3, 0} << 1 << QList<int>{1, 2, 3};
        QTest::newRow("nothing captured") << QList<int>{0} << 2 << QList<int>{0, 0};
        QTest::newRow("no frame block") << QList<int>{5, 0} << -1 << QList<int>{5};
        // 150 nonzero words without a closing pair of zeros, so only the cap can end the reading.
        QList<int> endless;
        for (int i = 1; i <= 150; ++i)
            endless << i;
        // The cap lets 101 records through: words 1 to 101 are kept and 102 to 150 are never
        // stored.
        QTest::newRow("a monitor that never stops") << endless << 3 << endless.mid(0, 101);
        // 101 captured words and four zero records make the template's 105. Padding comes after
        // the cap and may therefore exceed it.
        QList<int> bigTemplate = endless.mid(0, 101);
        bigTemplate << 0 << 0 << 0 << 0;
        QTest::newRow("capped, then padded to a longer template") << endless << 105 << bigTemplate;
    }

    void captureRecords()
    {
        QFETCH(QList<int>, monitor);
        QFETCH(int, templateWords);
        QFETCH(QList<int>, expected);

        const std::vector<CapturedWord> memory = pairs(monitor);
        // The row with -1 still needs some block object to be built, hence the lower bound of 0;
        // it is simply not linked to the entry below.
        const BlockMonitor block = fixture::monitoredBlock(std::max(templateWords, 0));
        ATF_infoBlk blockEntry;
        if (templateWords >= 0)
            blockEntry.block = const_cast<BlockMonitor*>(&block);
        blockEntry.records.resize(7); // whatever an earlier read left goes
        int reads = 0;
        // Past the end of the memory the reader returns a nonzero pair. Reading on after the
        // closing zeros would thus add a 0xDEAD record and fail the comparison, instead of looking
        // like another end.
        blockEntry.captureRecords([&](int offset) {
            ++reads;
            return offset < int(memory.size()) ? memory[size_t(offset)] : CapturedWord{0xDEAD, 1};
        });

        QList<int> words;
        for (const MT_RECORDS& record : blockEntry.records) {
            words << record.word;
            QCOMPARE(record.id, uint16_t(record.word ? 0x08 : 0));
            // Nothing here calls setParents or bindToFrame, so captureRecords must set the parents
            // itself, for the padding records as well.
            QCOMPARE(record.parent, static_cast<ATF_BaseType*>(&blockEntry));
        }
        QCOMPARE(words, expected);
        // The cap has to hold for the number of reads, not just for the records kept, since each
        // read is a call to the supplied function.
        QVERIFY(reads <= ATF_infoBlk::kMaxCapturedWords);
    }

    // A pair with only the id set is a captured word, not the end.
    void captureStopsOnlyAtTwoZeros()
    {
        const std::vector<CapturedWord> memory{{0, 0x10}, {0x55, 0}, {0, 0}};
        ATF_infoBlk blockEntry;
        // The reader has no bounds check: the capture must stop at the third pair, as a fourth
        // read would run off the vector.
        blockEntry.captureRecords([&](int offset) { return memory[size_t(offset)]; });
        QCOMPARE(blockEntry.records.size(), size_t(2));
        QCOMPARE(blockEntry.records[0].id, uint16_t(0x10));
        QCOMPARE(blockEntry.records[1].word, uint16_t(0x55));
    }

    // Copies are deep for the lists and keep the frame links as they are.
    void copyIsIndependent()
    {
        SFrame frame = twoMessageFrame();
        ATF_infoBlk source;
        source.block = frame.child(0)->child(1);
        source.records.emplace_back(0x1111, 0x08);
        source.records.emplace_back(0x2222, 0x04);
        // The parents are set once both records are in place, because a growing vector may move
        // the records it already holds.
        source.setParents();

        ATF_infoBlk copy = source;
        // The block pointer is shared, not cloned: source and copy refer to the same block of
        // `frame`, which must outlive both.
        QCOMPARE(copy.block, source.block);
        QCOMPARE(copy.records.size(), size_t(2));
        copy.records[0].word = 0x9999;
        copy.records.pop_back();
        QCOMPARE(source.records[0].word, uint16_t(0x1111));
        QCOMPARE(source.records.size(), size_t(2));

        ATF_infoMess messageEntry;
        messageEntry.blocks.push_back(source);
        // Created first and assigned afterwards, so that assignment is exercised here and not the
        // copy constructor used above.
        ATF_infoMess messageCopy;
        messageCopy = messageEntry;
        messageCopy.blocks[0].records[1].id = 0;
        QCOMPARE(messageEntry.blocks[0].records[1].id, uint16_t(0x04));
    }

    // Removing an entry moves the ones behind it; their records still find their holder.
    void removeChildKeepsLinks()
    {
        ResSer results;
        results.fm = twoMessageFrame();
        results.atf = entriesLike(results.fm, 3);
        results.bindToFrame();

        // Refused indexes return false and take nothing away; the count of 1 below is the result
        // of the one valid removal.
        QVERIFY(!results.atf.removeChild(2));
        QVERIFY(!results.atf.removeChild(-1));
        QVERIFY(results.atf.removeChild(0));
        QCOMPARE(results.atf.childCount(), 1);
        // This entry was block 0 of message 1 and moved when the vector closed the gap. A parent
        // pointer kept from before would now be wrong, both in the block and in its records.
        const ATF_infoBlk& moved = results.atf.infoMess[0].blocks[0];
        QCOMPARE(moved.parent, static_cast<ATF_BaseType*>(&results.atf.infoMess[0]));
        QCOMPARE(moved.records[2].parent, static_cast<const ATF_BaseType*>(&moved));
        QCOMPARE(moved.records[2].indexInParent(), 2);
        // The entry now has index 0 but still belongs to the frame's message 1: removal keeps the
        // links as bound. Calling bindToFrame again would match by position and tie it to message
        // 0.
        QCOMPARE(moved.records[0].frameElement(), results.fm.child(1)->child(0)->child(0));

        ATF_infoBlk& blockEntry = results.atf.infoMess[0].blocks[0];
        QVERIFY(blockEntry.removeChild(0));
        // The records held 100, 101 and 102; with the first gone, 101 leads and 102 has index 1.
        QCOMPARE(blockEntry.records[0].word, uint16_t(101));
        QCOMPARE(blockEntry.records[1].indexInParent(), 1);
    }
};

TAVRIN_TEST_MAIN(TestResultRecords)
#include "tst_result_records.moc"
