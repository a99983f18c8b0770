// The test program tree: defaults, deep-copy insertion, removal, navigation and equality.

#include "modules/tester/model/complex_index.h"
#include "modules/tester/model/program_nodes.h"
#include "tests/modules/tester/program_fixture.h"
#include "tests/support/test_main.h"

using namespace Tester;

namespace {

// Counts live nodes, to see that destroying a holder destroys its subtree.
int g_live_words = 0;
} // namespace

// Each slot builds its own small tree, mostly from fixture blocks and messages, so no state passes
// between tests except the live-word counter. Adding a node stores a deep copy. The tests
// therefore reach into the tree through child() and never expect the object they passed in to be
// part of it. A slot ending in _data fills the table that Qt Test feeds row by row to the slot of
// the same name.
class ProgramModelTest : public QObject {
    Q_OBJECT

private slots:
    void defaults()
    {
        WordGSW gsw;
        QCOMPARE(gsw.sync, DataWord);
        QCOMPARE(gsw.value, uint16_t(0));
        QCOMPARE(gsw.gap, 4u);
        QVERIFY(!gsw.error && !gsw.format_error);
        QCOMPARE(gsw.error_def, ErrorDef());
        QCOMPARE(gsw.object_type, WordGenerator);
        // Levels rise from the leaves: 1 for a word, 2 for a block, 3 for a message and 4 for the
        // frame, as the later checks of this test show.
        QCOMPARE(gsw.level, 1);
        WordMon mon;
        QCOMPARE(mon.mask, uint16_t(0xFFFF));
        QCOMPARE(mon.object_type, WordMonitor);
        BlockMonitor block;
        QCOMPARE(block.check_type, Presense);
        QCOMPARE(block.time_out, 14u);
        QVERIFY(!block.infinity);
        QCOMPARE(block.level, 2);
        MessageTerminal terminal;
        QCOMPARE(terminal.code, Pause);
        QCOMPARE(terminal.time, 0u);
        QCOMPARE(terminal.level, 3);
        MessageFree free;
        QVERIFY(free.metka);
        SFrame frame;
        QCOMPARE(frame.name_frame, std::string("default frame"));
        QCOMPARE(frame.TYPE, std::string("TST"));
        QCOMPARE(frame.object_type, Frame);
        QCOMPARE(frame.level, 4);
        QCOMPARE(frame.childCount(), 0);
    }

    void insertPosition_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("landsAt");
        // The block under test starts with two words, so landing at 2 means appended. Positions
        // outside the list fall back to appending and do not fail.
        QTest::newRow("past the end appends") << 5 << 2;
        QTest::newRow("negative appends") << -7 << 2;
        QTest::newRow("-1 appends") << -1 << 2;
        QTest::newRow("0 goes first") << 0 << 0;
        QTest::newRow("1 goes between") << 1 << 1;
    }
    void insertPosition()
    {
        QFETCH(int, position);
        QFETCH(int, landsAt);
        BlockGenerate block = fixture::generatedBlock(2);
        WordGSW inserted;
        inserted.value = 0xBEEF;
        // The inserted word is a local variable, so the block must keep a clone; owning this
        // address would mean deleting a stack object later.
        QVERIFY(block.insertChild(&inserted, position));
        QCOMPARE(block.childCount(), 3);
        QCOMPARE(static_cast<WordGSW*>(block.child(landsAt))->value, uint16_t(0xBEEF));
        QVERIFY(block.child(landsAt) != &inserted);
        // The clone has to point at its new holder, since indexInParent() is meaningful only
        // relative to that parent.
        QCOMPARE(block.child(landsAt)->parent, static_cast<BaseType*>(&block));
        QCOMPARE(block.child(landsAt)->indexInParent(), landsAt);
    }

    void insertedCopyIsIndependent()
    {
        BlockGenerate source = fixture::generatedBlock(3);
        MessageUsual message;
        message.appendChild(&source);
        // The source is changed in two ways after the insertion: one value is overwritten and one
        // word is removed. A copy that shared children would show 0x7777 or a count of 2.
        static_cast<WordGSW*>(source.child(1))->value = 0x7777;
        source.removeChild(0);

        BaseType* copy = message.child(0);
        QCOMPARE(copy->childCount(), 3);
        // The fixture gives the second word 0x200, so this value proves that the copy was taken
        // before the edit.
        QCOMPARE(static_cast<WordGSW*>(copy->child(1))->value, uint16_t(0x200));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(copy->child(i)->parent, copy);
        QCOMPARE(copy->parent, static_cast<BaseType*>(&message));
        // A freshly built block stands in for the source as it was, because the source itself has
        // been altered by now.
        const BlockGenerate expected = fixture::generatedBlock(3);
        QVERIFY(sameNode(copy, &expected));
    }

    void childAndRemoveOutOfRange()
    {
        BlockGenerate block = fixture::generatedBlock(2);
        // With two words the valid indexes are 0 and 1, so 2 is the first one past the end. A bad
        // index gives null from child() and false from removeChild(), with nothing removed.
        QVERIFY(block.child(2) == nullptr);
        QVERIFY(block.child(-1) == nullptr);
        QVERIFY(!block.removeChild(2));
        QVERIFY(!block.removeChild(-1));
        QCOMPARE(block.childCount(), 2);
        QVERIFY(block.removeChild(0));
        QCOMPARE(block.childCount(), 1);
        // Removing the first word moves the second down, so 0x200 is now found at index 0 and
        // reports that index itself.
        QCOMPARE(static_cast<WordGSW*>(block.child(0))->value, uint16_t(0x200));
        QCOMPARE(block.child(0)->indexInParent(), 0);
    }

    void cloneOfUnknownTypeIsNull()
    {
        WordGSW word;
        // clone() depends on object_type, so a node whose tag names no class gives null, not a
        // partial copy.
        word.object_type = Undef;
        QVERIFY(BaseType::clone(&word) == nullptr);
        QVERIFY(BaseType::clone(nullptr) == nullptr);
        word.object_type = Frame; // names a class the node is not
        QVERIFY(BaseType::clone(&word) == nullptr);
        // Insertion stores a clone, so a node that cannot be cloned is refused with false.
        QVERIFY(!SFrame().appendChild(&word));
    }

    void assignmentReplacesChildren()
    {
        MessageUsual target = fixture::message(fixture::generatedBlock(4));
        MessageUsual source = fixture::message(fixture::generatedBlock(1), fixture::monitoredBlock(2));
        source.format = RTtoRT;
        // The target starts with one block of four words and must end with the source's two
        // blocks, so old children are replaced and not added to.
        target = source;
        QVERIFY(sameNode(&target, &source));
        QCOMPARE(target.childCount(), 2);
        QVERIFY(target.child(0) != source.child(0));
        // Parent links must be right below the first level too: the copied word points at the
        // copied block, not at the source's block.
        QCOMPARE(target.child(1)->child(0)->parent, target.child(1));
    }

    void frameAssignmentKeepsType()
    {
        SFrame source;
        source.TYPE = "OTHER";
        source.name_frame = "named";
        SFrame target;
        // Assignment copies the name but leaves TYPE as the target had it, so "OTHER" does not
        // spread from one frame to another.
        target = source;
        QCOMPARE(target.TYPE, std::string("TST"));
        QCOMPARE(target.name_frame, std::string("named"));
    }

    void navigation()
    {
        SFrame frame;
        const MessageUsual first = fixture::message(fixture::generatedBlock(2), fixture::monitoredBlock(3));
        const MessageUsual second = fixture::message(fixture::generatedBlock(1));
        frame.appendChild(&first);
        frame.appendChild(&second);
        // Take the nodes from the frame: first and second are only the originals of the copies and
        // have no place in this tree.
        BaseType* m1 = frame.child(0);
        BaseType* m2 = frame.child(1);

        // previous crosses one boundary: block 2's first word -> block 1's last word
        ComplexIndex previous = ComplexIndex(m1->child(1)->child(0)).previous();
        QCOMPARE(previous.item(), m1->child(0)->child(1));
        // ...but not two: the message's first word has none
        QVERIFY(!ComplexIndex(m1->child(0)->child(0)).previous().isValid());
        QVERIFY(!frame.makeIndex().previous().isValid());
        // next crosses any number
        QCOMPARE(ComplexIndex(m1->child(1)->child(2)).next().item(), m2->child(0)->child(0));
        // The second message has a single word, which is the last of the whole frame, so nothing
        // follows it.
        QVERIFY(!ComplexIndex(m2->child(0)->child(0)).next().isValid());
        QVERIFY(!frame.makeIndex().next().isValid());
        // a block's previous in another message is the last block of the message before
        QCOMPARE(ComplexIndex(m2->child(0)).previous().item(), m1->child(1));
    }

    void toLevel()
    {
        SFrame frame;
        const MessageUsual message = fixture::message(fixture::generatedBlock(2));
        frame.appendChild(&message);
        BaseType* word = frame.child(0)->child(0)->child(1);
        QCOMPARE(ComplexIndex(word).toLevel(FrameLevel).item(), static_cast<BaseType*>(&frame));
        QCOMPARE(ComplexIndex(word).frame().item(), static_cast<BaseType*>(&frame));
        QCOMPARE(ComplexIndex(word).toLevel(MessageLevel).item(), frame.child(0));
        QCOMPARE(ComplexIndex(word).toLevel(WordLevel).item(), word);
        // 5 lies above the frame's level 4, so climbing runs out of parents and gives an invalid
        // index.
        QVERIFY(!ComplexIndex(word).toLevel(5).isValid());
        // Going down takes the first child at each step, so the frame leads to word 0 and not to
        // the word at index 1 used above.
        QCOMPARE(frame.makeIndex().toLevel(WordLevel).item(), frame.child(0)->child(0)->child(0));
        QVERIFY(!ComplexIndex().toLevel(WordLevel).isValid());

        // Going down needs a child at every level; a message without blocks ends the descent with
        // an invalid index.
        SFrame blockless;
        const MessageUsual empty;
        blockless.appendChild(&empty);
        QVERIFY(!blockless.makeIndex().toLevel(WordLevel).isValid());
    }

    void findAndRemoveThroughIndex()
    {
        SFrame frame;
        const MessageUsual message = fixture::message(fixture::generatedBlock(3));
        frame.appendChild(&message);
        BaseType* block = frame.child(0)->child(0);
        ComplexIndex index = frame.find(block->child(1));
        QVERIFY(index.isValid());
        QCOMPARE(index.row(), 1);
        QVERIFY(index.remove());
        // Removal destroys the node, so the index that named it must become invalid too.
        QVERIFY(!index.isValid());
        QCOMPARE(block->childCount(), 2);
        // The third word, 0x300, has moved from index 2 to index 1.
        QCOMPARE(static_cast<WordGSW*>(block->child(1))->value, uint16_t(0x300));
        QVERIFY(!frame.makeIndex().remove()); // the frame has no parent
        QVERIFY(!ComplexIndex().remove());
        // A node that was never put in the tree is not found, and the result is an invalid index.
        WordGSW outside;
        QVERIFY(!frame.find(&outside).isValid());
    }

    void typedViews()
    {
        MessageUsual message = fixture::message(fixture::monitoredBlock(1));
        ComplexIndex index(message.child(0));
        // A typed view answers for the node's own class and for its base class, and is null for
        // other classes.
        QVERIFY(index.asBlockMonitor() && index.asBlock());
        QVERIFY(!index.asBlockGenerate() && !index.asMessage() && !index.asWordMon());
        QVERIFY(ComplexIndex(&message).asMessageUsual() && !ComplexIndex(&message).asMessageFree());
        QVERIFY(!message.startsWithGenerate());
        QVERIFY(fixture::message(fixture::generatedBlock(1)).startsWithGenerate());
    }

    void wordEquality_data()
    {
        QTest::addColumn<int>("detail");
        QTest::addColumn<int>("x");
        QTest::addColumn<bool>("high");
        QTest::addColumn<bool>("equal");
        // Without a fault, x is ignored: 3 against the default still counts as equal. With SKIP
        // set, the same difference makes the words unequal.
        QTest::newRow("x differs without fault") << int(None) << 3 << false << true;
        QTest::newRow("x differs with fault") << int(SKIP) << 3 << false << false;
        // A difference in high alone does not matter, even with a fault set.
        QTest::newRow("only high differs") << int(RECTIFY) << 0 << true << true;
    }
    void wordEquality()
    {
        QFETCH(int, detail);
        QFETCH(int, x);
        QFETCH(bool, high);
        QFETCH(bool, equal);
        WordGSW a;
        a.error_def.detail = static_cast<ErrorDetail>(detail);
        // b starts as a copy of a, so x and high are the only fields that can differ.
        WordGSW b = a;
        b.error_def.x = x;
        b.error_def.high = high;
        QCOMPARE(a == b, equal);
        QCOMPARE(a != b, !equal);
    }

    void fieldsAndClassDecideEquality()
    {
        QVERIFY(BlockMonitor() == BlockMonitor());
        BlockMonitor timed;
        // The default time_out is 14, so 15 is enough to make two monitor blocks unequal.
        timed.time_out = 15;
        QVERIFY(BlockMonitor() != timed);
        // The class counts as well as the fields, so two default messages of different classes are
        // unequal.
        QVERIFY(!(MessageFree() == MessageUsual()));
        QVERIFY(!(static_cast<const BaseType&>(SFrame()) == MessageUsual()));
        MessageFree unmarked;
        // metka is true by default. It takes no part in equality, and neither does name_frame
        // below, whereas overload does.
        unmarked.metka = false;
        QVERIFY(MessageFree() == unmarked);
        QVERIFY(fixture::generatedBlock(2) != fixture::generatedBlock(3));
        BlockGenerate overlaid = fixture::generatedBlock(2);
        overlaid.overload = true;
        QVERIFY(fixture::generatedBlock(2) != overlaid);
        SFrame renamed;
        renamed.name_frame = "other";
        QVERIFY(SFrame() == renamed);
    }

    void destroyingAHolderDestroysItsSubtree()
    {
        // Counts up on default construction and down on destruction, so the counter returns to
        // zero only if each word is destroyed through its virtual destructor.
        struct CountedWord : WordGSW {
            CountedWord() { ++g_live_words; }
            ~CountedWord() override { --g_live_words; }
        };
        {
            MessageUsual message;
            for (int b = 0; b < 5; ++b) {
                auto* block = new BlockGenerate;
                // Nodes go straight into Subelements because appendChild() would store clones, and
                // the holder would then not own these counted words. Five blocks of three words
                // give 15.
                for (int w = 0; w < 3; ++w)
                    block->Subelements.push_back(new CountedWord);
                message.Subelements.push_back(block);
            }
            QCOMPARE(g_live_words, 15);
        }
        QCOMPARE(g_live_words, 0);
    }
};

TAVRIN_TEST_MAIN(ProgramModelTest)
#include "tst_program_model.moc"
