/*
 * Checks a cursor that walks a message list and offers a formatter for the message it stands on.
 * Places run from 0 to the list's size, the last being past the final message, where a move
 * returns no formatter. Most checks compare the cursor's place with the index in the formatted
 * header, so list numbering, cursor and formatter have to agree.
 */
#include "modules/bc/navigator.h"
#include "tests/support/test_main.h"

using bc::AceMsg;
using bc::MsgWords;
using bc::NavTaskList;

namespace {

// Message i gets terminal address i, which identifies it even after an insertion renumbers the
// list. The address has five bits, so it is unique only up to 32 messages.
BcMessageList frame_of(int count)
{
    BcMessageList list;
    for (int i = 0; i < count; ++i)
        frame_insert_message(list, list.end(), AceMsg(MsgWords::compose(i, 1, 1, 1), 0x80, 0));
    return list;
}

// The cursor works on the caller's list through a pointer, so the list has to outlive it; the
// formatter is handed over to the cursor.
std::unique_ptr<NavTaskList> cursor_on(BcMessageList& list)
{
    return std::make_unique<NavTaskList>(&list, std::make_unique<bc::draw::AceDisplayFormatter>());
}

// The message index in the header the cursor's formatter produces.
int shown_index(bc::draw::Formatter* formatter)
{
    // Rewinds first, so that the next line is the header whatever was read before. Its first four
    // characters must contain the number, since stoi throws when it finds no digits.
    formatter->reset();
    return std::stoi(formatter->nextLine()->text.substr(0, 4));
}

} // namespace

class TestBcNavigator : public QObject {
    Q_OBJECT

private slots:
    void emptyList()
    {
        BcMessageList list;
        auto cursor = cursor_on(list);
        // Without messages, place 0 is both the first place and the one past the last, so both
        // ends hold at once.
        QVERIFY(cursor->atBegin());
        QVERIFY(cursor->atEnd());
        QVERIFY(bc::isEmpty(cursor.get()));
        QCOMPARE(cursor->count(), 0u);
        QCOMPARE(cursor->position(), 0u);
        QVERIFY(!cursor->toLast());
        QVERIFY(!cursor->move(1));
        QVERIFY(!cursor->move(-1));
        QVERIFY(!cursor->toBegin());
    }

    void moves_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("by");
        QTest::addColumn<int>("to");
        QTest::newRow("+1") << 3 << 1 << 4;
        // With messages 0 to 4, place 5 is a real resting place: 3 + 2 lands there and 3 + 7 is
        // cut back to it.
        QTest::newRow("+2 ends past the last") << 3 << 2 << 5;
        QTest::newRow("+7 ends past the last") << 3 << 7 << 5;
        QTest::newRow("-7 stops at the first") << 3 << -7 << 0;
        QTest::newRow("-3 reaches the first") << 3 << -3 << 0;
        QTest::newRow("-2") << 3 << -2 << 1;
        QTest::newRow("0 stays") << 3 << 0 << 3;
        QTest::newRow("back from past the last") << 5 << -1 << 4;
    }
    // In a list of 5.
    void moves()
    {
        QFETCH(int, from);
        QFETCH(int, by);
        QFETCH(int, to);
        BcMessageList list = frame_of(5);
        auto cursor = cursor_on(list);
        // A new cursor stands at place 0, so moving by the start value lands on it, 5 included.
        cursor->move(from);
        QCOMPARE(int(cursor->position()), from);
        bc::draw::Formatter* formatter = cursor->move(by);
        QCOMPARE(int(cursor->position()), to);
        QCOMPARE(cursor->atEnd(), to == 5);
        QCOMPARE(cursor->atBegin(), to == 0);
        // Past the last message there is nothing to format, and the iterator must not be
        // dereferenced.
        if (to == 5) {
            QVERIFY(!formatter);
        } else {
            QVERIFY(formatter);
            QCOMPARE(shown_index(formatter), to);
            QCOMPARE(cursor->iterator()->index, to);
        }
    }

    void lastAndBegin()
    {
        BcMessageList list = frame_of(5);
        auto cursor = cursor_on(list);
        QCOMPARE(shown_index(cursor->toLast()), 4);
        QCOMPARE(cursor->position(), 4u);
        QCOMPARE(shown_index(cursor->toBegin()), 0);
        QVERIFY(cursor->atBegin());
    }

    void clonesEqualUntilOneMoves()
    {
        BcMessageList list = frame_of(5);
        BcMessageList other = frame_of(5);
        auto cursor = cursor_on(list);
        cursor->move(2);
        auto copy = cursor->clone();
        QVERIFY(copy->equals(cursor.get()));
        QVERIFY(cursor->equals(copy.get()));
        QVERIFY(copy->formatter() != cursor->formatter());
        QCOMPARE(shown_index(copy->formatter()), 2);
        copy->move(1);
        QVERIFY(!copy->equals(cursor.get()));
        // Equality depends on the list and the place, not on the moves made: 2 + 1 - 1 is equal
        // again.
        copy->move(-1);
        QVERIFY(copy->equals(cursor.get()));
        // Same place number in another list is another place.
        auto elsewhere = cursor_on(other);
        elsewhere->move(2);
        QVERIFY(!elsewhere->equals(cursor.get()));
    }

    // A cursor stays on its message when others are inserted before it.
    void insertBeforeKeepsTheCursor()
    {
        BcMessageList list = frame_of(3);
        auto cursor = cursor_on(list);
        cursor->move(2);
        frame_insert_message(list, list.begin(), AceMsg(MsgWords::compose(20, 1, 1, 1), 0x80, 0));
        QCOMPARE(cursor->position(), 3u);
        QCOMPARE(cursor->count(), 4u);
        // The top five bits are the terminal address: 2 is the message the cursor stood on, while
        // the inserted one carries 20.
        QCOMPARE(cursor->iterator()->words->cmd() >> 11, 2);
    }
};

TAVRIN_TEST_MAIN(TestBcNavigator)
#include "tst_bc_navigator.moc"
