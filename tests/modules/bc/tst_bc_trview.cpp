/*
 * Checks the widget that draws a bus controller's frame as text: its width, scroll bar, clicks,
 * reaction to list changes, paging and text export. The helper View builds a real, painted widget
 * over a message list that the test also holds, so both work on the same list through a pointer. A
 * test edits that list directly, tells the widget with notify(), then reads back the selection,
 * the top message and the selectionChanged count. Clicks are aimed by computing a message's place
 * from the widget's own line spacing and gap. The export tests compare text written to a string
 * stream and need no painting.
 */
#include "modules/bc/trview.h"
#include "tests/support/test_main.h"

#include <QFontMetrics>
#include <QScrollBar>
#include <QSignalSpy>

#include <sstream>

using bc::AceMsg;
using bc::MsgWords;
using bc::NavTaskList;
using bc::TraceVwr;

namespace {

// A receive message of one word on channel A: three lines ("0000 А 0821 (...)", "КШОУ", data)
// that fit a view of 26 characters.
AceMsg small_message(int rt)
{
    // The terminal address is the caller's number, so it can mark a message for the test: the
    // address stays with the message when its place in the list changes.
    return AceMsg(MsgWords::compose(rt, 1, 1, 0), 0x80, 0);
}

// The window's set-up of the view over a frame.
struct View {
    // The widget must be shown and painted before a test clicks or asks for the visible count.
    // With the default height the five-message tests click by list position without scrolling; 120
    // gives a page shorter than twelve messages.
    explicit View(int messages, int height = 400)
    {
        // Address and starting position are the same number here. Messages inserted later use
        // address 20, which no starting message has.
        for (int i = 0; i < messages; ++i)
            frame_insert_message(list, list.end(), small_message(i));
        view = std::make_unique<TraceVwr>(nullptr, Qt::WindowFlags(),
                                          std::make_unique<NavTaskList>(&list, std::make_unique<bc::draw::AceDisplayFormatter>()));
        view->setObjectName(QStringLiteral("task_vwr"));
        // Weight 75 has to give a bold font, which lineLengthGivesTheWidth checks. The font is set
        // before the line length so that the 26 characters are measured in it.
        view->setFont(QFont(QStringLiteral("Courier New"), 8, 75));
        view->setLineLen(26);
        // Only the height changes: the width is the one that the line length has just given.
        view->resize(view->width(), height);
        view->show();
        view->grab(); // paints once: the visible count is known
    }

    // The middle of message k's zone (every message has three lines).
    int yOf(int k) const
    {
        // With a line spacing of 10 and a gap of 2, a zone is 34 high and message 2 has its middle
        // at 2 + 68 + 17 = 87. The number k counts from the top of the page, so it equals the list
        // position only while message 0 is on top. A k past the last message gives a point below
        // the text.
        const int zone = 3 * view->lineSpacing() + 2 * view->gap();
        return view->gap() + k * zone + zone / 2;
    }
    int selected() const
    {
        return view->selection() ? int(view->selection()->position()) : -1;
    }
    // The rt address of the selected message (which message it is, not where).
    int selectedRt() const
    {
        // Call this only with a selection, since the cursor is used without a check. The cast
        // relies on the widget having been built over a NavTaskList.
        auto* cursor = static_cast<NavTaskList*>(view->selection());
        // The address is the top five bits of the 16-bit command word: 0x0821 >> 11 is 1.
        return cursor->iterator()->words->cmd() >> 11;
    }
    void click(int y, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mouseClick(view.get(), button, modifiers, QPoint(20, y));
    }

    // The list is declared before the widget, so it is destroyed after it; the widget's cursors
    // point into it.
    BcMessageList list;
    std::unique_ptr<TraceVwr> view;
};

// A formatter with one line of a single 200-character word.
class LongWordFormatter : public bc::draw::AceDisplayFormatter {
public:
    // Gives the long line once, then null as the end of the message, until reset() starts it
    // again.
    std::unique_ptr<bc::draw::TextItem> nextLine() override
    {
        if (done_)
            return nullptr;
        done_ = true;
        return std::make_unique<bc::draw::TextItem>(bc::draw::TextItem{std::string(200, 'W'), 0});
    }
    std::unique_ptr<bc::draw::TextItem> nextItem() override { return nullptr; }
    void reset() override { done_ = false; }
    // The copy starts fresh and does not take over how far this one has read.
    std::unique_ptr<bc::draw::Formatter> clone() const override { return std::make_unique<LongWordFormatter>(); }

private:
    bool done_ = false;
};

// Latin-1 turns one byte into one character, so size() is the line's length in bytes whatever the
// code page of the Cyrillic text. The empty piece after the last line feed is dropped.
QStringList lines_of(const std::string& text)
{
    return QString::fromLatin1(text.c_str()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

// Qt Test runs the private slots as tests, and a slot with the suffix _data supplies the rows for
// the test of that name. Each test, or row of it, builds its own View, so no selection or scroll
// position carries over.
class TestBcTrview : public QObject {
    Q_OBJECT

private slots:
    void lineLengthGivesTheWidth()
    {
        View v(0);
        // The expected width is computed apart from the widget: 26 zeros in its font, a margin on
        // both sides and the scroll bar.
        const int text = QFontMetrics(v.view->font()).boundingRect(QString(26, QLatin1Char('0'))).width();
        QCOMPARE(v.view->width(), text + 2 * v.view->leftMargin() + v.view->scrollBar()->width());
        QVERIFY(v.view->font().bold());
    }

    void scrollBarNeedsTwoMessages_data()
    {
        QTest::addColumn<int>("messages");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("empty") << 0 << false;
        QTest::newRow("one") << 1 << false;
        QTest::newRow("two") << 2 << true;
    }
    // The range has one step fewer than there are messages, so a single message leaves nothing to
    // scroll.
    void scrollBarNeedsTwoMessages()
    {
        QFETCH(int, messages);
        View v(messages);
        QTEST(v.view->scrollBar()->isEnabled(), "enabled");
    }

    void clicks_data()
    {
        QTest::addColumn<int>("before");  // selected before, -1 none
        QTest::addColumn<int>("target");  // message clicked, 5 = below the last
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("after");
        QTest::addColumn<int>("signals");
        QTest::newRow("left selects") << -1 << 2 << int(Qt::LeftButton) << 0 << 2 << 1;
        QTest::newRow("left on another") << 1 << 3 << int(Qt::LeftButton) << 0 << 3 << 1;
        QTest::newRow("left on the selected") << 2 << 2 << int(Qt::LeftButton) << 0 << 2 << 0;
        // In a frame of five, target 5 is one zone past the last message. Clearing counts as one
        // change; the next row has nothing to clear and expects no signal.
        QTest::newRow("below the last clears") << 2 << 5 << int(Qt::LeftButton) << 0 << -1 << 1;
        QTest::newRow("below the last, none selected") << -1 << 5 << int(Qt::LeftButton) << 0 << -1 << 0;
        QTest::newRow("right does nothing") << 1 << 3 << int(Qt::RightButton) << 0 << 1 << 0;
        QTest::newRow("ctrl does nothing") << 1 << 3 << int(Qt::LeftButton) << int(Qt::ControlModifier) << 1 << 0;
    }
    void clicks()
    {
        QFETCH(int, before);
        QFETCH(int, target);
        QFETCH(int, button);
        QFETCH(int, modifiers);
        View v(5);
        if (before >= 0)
            v.click(v.yOf(before));
        QCOMPARE(v.selected(), before);
        // The spy starts after the preparing click, so only the click under test is counted.
        QSignalSpy changed(v.view.get(), &TraceVwr::selectionChanged);
        v.click(v.yOf(target), Qt::MouseButton(button), Qt::KeyboardModifiers(modifiers));
        QTEST(v.selected(), "after");
        QTEST(int(changed.count()), "signals");
    }

    void clickOnEmptyFrame()
    {
        View v(0);
        QSignalSpy changed(v.view.get(), &TraceVwr::selectionChanged);
        // Aims at where a first message would be drawn.
        v.click(v.yOf(0));
        QVERIFY(!v.view->selection());
        QCOMPARE(changed.count(), 0);
    }

    // The window's list operations with their notifications: the selection stays on a
    // message of the list (or is cleared when none is left).
    void notifications_data()
    {
        QTest::addColumn<int>("messages");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("afterPosition"); // -1 no selection
        QTest::addColumn<int>("afterRt");       // which message (its address), -1 none
        QTest::newRow("0: first into the empty list") << 0 << -1 << "insert" << 0 << 20;
        QTest::newRow("0: after the selected") << 5 << 2 << "insert" << 3 << 20;
        // Position and address together tell a right selection from a merely plausible one: with
        // message 2 gone, message 3 moves up to position 2, so 2 and 3 are expected.
        QTest::newRow("1+2: middle deleted selects the next") << 5 << 2 << "delete" << 2 << 3;
        QTest::newRow("1+2: last deleted selects the previous") << 5 << 4 << "delete" << 3 << 3;
        QTest::newRow("1+2: the only one deleted") << 1 << 0 << "delete" << -1 << -1;
        QTest::newRow("3: words changed") << 5 << 1 << "change" << 1 << 1;
        QTest::newRow("4: moved up") << 5 << 3 << "up" << 2 << 3;
        QTest::newRow("5: the top message moved down") << 5 << 0 << "top down" << 1 << 0;
        QTest::newRow("6: list replaced") << 5 << 3 << "replace" << -1 << -1;
    }
    void notifications()
    {
        QFETCH(int, messages);
        QFETCH(int, selected);
        QFETCH(QString, operation);
        View v(messages);
        if (selected >= 0)
            v.click(v.yOf(selected));
        QCOMPARE(v.selected(), selected);
        QSignalSpy changed(v.view.get(), &TraceVwr::selectionChanged);
        auto* cursor = static_cast<NavTaskList*>(v.view->selection());
        BcMessageList replacement;
        if (operation == QLatin1String("insert")) {
            // Without a selection the cursor is null and the message goes to the end, which in the
            // empty list makes it the first.
            const auto where = cursor ? std::next(cursor->iterator()) : v.list.end();
            frame_insert_message(v.list, where, small_message(20));
            v.view->notify(bc::kInsertedAfterSelection);
        } else if (operation == QLatin1String("delete")) {
            // The iterator is copied first because the notification moves the selection off this
            // message. That notification must come before the erase, while the message and its
            // neighbours can still be reached.
            const auto doomed = cursor->iterator();
            v.view->notify(bc::kSelectedAboutToGo);
            frame_erase_message(v.list, doomed);
            v.view->notify(bc::kRemoved);
        } else if (operation == QLatin1String("change")) {
            cursor->iterator()->words = MsgWords::compose(1, 2, 2, 0);
            v.view->notify(bc::kSelectedChanged);
        } else if (operation == QLatin1String("up")) {
            const auto moved = cursor->iterator();
            // Splicing relinks the message without copying it, so the cursor's iterator still
            // refers to it. The numbers are out of date until the renumbering, which therefore
            // precedes the notification.
            v.list.splice(std::prev(moved), v.list, moved);
            frame_renumber(0, v.list.begin(), v.list.end());
            v.view->notify(bc::kSelectedMoved);
        } else if (operation == QLatin1String("top down")) {
            const auto moved = cursor->iterator(); // the selected message is also the top one
            // The message goes in front of the element two further on: 0 1 2 becomes 1 0 2. One
            // step further on would leave it where it is.
            v.list.splice(std::next(moved, 2), v.list, moved);
            frame_renumber(0, v.list.begin(), v.list.end());
            // Two cursors stand on the moved message, the page's top and the selection, and each
            // has its own notification. The top returns to position 0 while the selection follows
            // the message to 1.
            v.view->notify(bc::kTopMovedDown);
            v.view->notify(bc::kSelectedMoved);
            QCOMPARE(v.view->top()->position(), 0u);
        } else if (operation == QLatin1String("replace")) {
            // The swap leaves v.list empty and moves the messages to the replacement. The top
            // cursor is given the new list before the widget is told.
            replacement.swap(v.list);
            static_cast<NavTaskList*>(v.view->top())->setList(&replacement);
            v.view->notify(bc::kListReplaced);
        }
        QTEST(v.selected(), "afterPosition");
        QFETCH(int, afterRt);
        if (afterRt >= 0)
            QCOMPARE(v.selectedRt(), afterRt);
        QVERIFY(v.view->grab().width() > 0); // paints without touching a removed message
        // A deletion sends two notifications but must signal once. Changing or moving the selected
        // message keeps the same selection, so no signal is due.
        const bool selectionReplaced = operation != QLatin1String("change") && operation != QLatin1String("up") &&
                                       operation != QLatin1String("top down");
        QCOMPARE(changed.count(), selectionReplaced ? 1 : 0);
    }

    // A selection below the page makes the page follow it.
    void insertedSelectionIsMadeVisible()
    {
        View v(12, 120);
        const int visible = v.view->visibleCount();
        QVERIFY(visible >= 1 && visible < 12);
        // Selecting the last visible message puts the inserted one just below the page: with three
        // visible, 2 is clicked and the new selection is 3.
        v.click(v.yOf(visible - 1));
        auto* cursor = static_cast<NavTaskList*>(v.view->selection());
        frame_insert_message(v.list, std::next(cursor->iterator()), small_message(20));
        v.view->notify(bc::kInsertedAfterSelection);
        v.view->grab();
        const int top = int(v.view->top()->position());
        const int sel = v.selected();
        QVERIFY2(top <= sel && sel < top + v.view->visibleCount(), qPrintable(QStringLiteral("top %1 sel %2").arg(top).arg(sel)));
    }

    // One scroll step is one message; the slider's release decides where a drag ends.
    void scrolling()
    {
        View v(12, 120);
        QScrollBar* bar = v.view->scrollBar();
        QCOMPARE(bar->maximum() - bar->minimum(), 11);
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        QCOMPARE(v.view->top()->position(), 1u);
        QCOMPARE(bar->value(), 1);
        bar->triggerAction(QAbstractSlider::SliderToMaximum);
        QCOMPARE(v.view->top()->position(), 11u);
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd); // the last one stays on top
        QCOMPARE(v.view->top()->position(), 11u);
        v.view->grab();
        bar->triggerAction(QAbstractSlider::SliderPageStepSub); // page up: 11 becomes the last whole message
        const int top = int(v.view->top()->position());
        QVERIFY(top < 10);
        // Painting again brings the visible count up to date for the new page. With three messages
        // visible the top would be 8 and the page would show 8, 9 and 10, ending just before the
        // former top.
        v.view->grab();
        QCOMPARE(top + v.view->visibleCount() - 1, 10);
        bar->triggerAction(QAbstractSlider::SliderToMinimum);
        QCOMPARE(v.view->top()->position(), 0u);
        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
        QCOMPARE(v.view->top()->position(), 0u);
        QCOMPARE(bar->value(), bar->minimum());
        bar->setSliderPosition(bar->minimum() + 7);
        // No mouse drags the slider here, so the release is signalled by hand.
        emit bar->sliderReleased();
        QCOMPARE(v.view->top()->position(), 7u);
    }

    void exportLines_data()
    {
        QTest::addColumn<int>("length");
        QTest::newRow("26") << 26;
        QTest::newRow("46") << 46;
        QTest::newRow("86") << 86;
    }
    // No line longer than the length; nothing lost but the blanks where lines were broken.
    void exportLines()
    {
        QFETCH(int, length);
        View v(0);
        auto words = MsgWords::compose(3, 4, 0, 0); // 32 data words
        frame_insert_message(v.list, v.list.end(), AceMsg(std::move(words), 0x7FA0, 250));
        frame_insert_message(v.list, v.list.end(), AceMsg(MsgWords::compose_rt_to_rt(1, 2, 3, 4, 5), 0x80, 0));
        // The messages went into the list behind the widget's back, so it has to be told before
        // the export.
        v.view->notify(bc::kListReplaced);
        v.view->setLineLen(length);
        std::ostringstream out;
        v.view->exportText(out);
        const QStringList lines = lines_of(out.str());
        QVERIFY(lines.size() > 6);
        for (const QString& line : lines)
            QVERIFY2(line.size() <= length, qPrintable(line));
        QVERIFY(lines.first().startsWith(QLatin1String("0000 ")));
        std::ostringstream whole;
        // Length 0 supplies the unbroken text for reference. Joining with blanks and collapsing
        // runs of them removes breaks and indents from the comparison, while a lost character or a
        // word cut in two would still show.
        v.view->setLineLen(0);
        v.view->exportText(whole);
        QCOMPARE(lines.join(QLatin1Char(' ')).simplified(), lines_of(whole.str()).join(QLatin1Char(' ')).simplified());
    }

    void exportCutsAWordLongerThanTheLine()
    {
        View v(0);
        frame_insert_message(v.list, v.list.end(), small_message(1));
        TraceVwr view(nullptr, Qt::WindowFlags(), std::make_unique<NavTaskList>(&v.list, std::make_unique<LongWordFormatter>()));
        view.setLineLen(26);
        std::ostringstream out;
        view.exportText(out);
        const QStringList lines = lines_of(out.str());
        QString joined;
        for (const QString& line : lines) {
            QVERIFY2(line.size() <= 26, qPrintable(line));
            // Trimming takes off the indent of the continuation lines, so the pieces must add up
            // to exactly 200 letters.
            joined += line.trimmed();
        }
        QCOMPARE(joined, QString(200, QLatin1Char('W')));
    }

    void exportLineBreaks_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("indent");
        QTest::addColumn<QString>("expected");
        QTest::newRow("fits") << "0001 A 0821" << 26 << "       " << "0001 A 0821\n";
        // The text up to the closing bracket is 24 characters and the next word would make it 29,
        // so the break falls at the space before 1234.
        QTest::newRow("at the last space") << "0001 A 0821 (01-0-01-01) 1234" << 26 << "       "
                                           << "0001 A 0821 (01-0-01-01)\n       1234\n";
        // The first line takes four letters; later ones take three, as the indent uses one of the
        // four places.
        QTest::newRow("word longer than the line") << "ABCDEFGHIJ" << 4 << " " << "ABCD\n EFG\n HIJ\n";
        // The indent is cut to two of the three places, which leaves room for one letter a line.
        // Used whole, it would leave none and the writing could not advance.
        QTest::newRow("indent as wide as the line") << "ab cdefgh" << 3 << "     " << "ab\n  c\n  d\n  e\n  f\n  g\n  h\n";
    }
    void exportLineBreaks()
    {
        QFETCH(QString, line);
        QFETCH(int, length);
        QFETCH(QString, indent);
        std::ostringstream out;
        bc::write_export_line(out, line.toStdString(), length, indent.toStdString());
        QTEST(QString::fromStdString(out.str()), "expected");
    }

    // A view narrower than the wrap indent shows grey bars, and still ends.
    void narrowViewClips()
    {
        View v(3);
        v.view->setMinimumWidth(0);
        // Beside the scroll bar only three margins' width remains, less than the wrapped text's
        // indent.
        v.view->setFixedWidth(v.view->scrollBar()->width() + 3 * v.view->leftMargin());
        QVERIFY(v.view->rightLimit() < 7 * v.view->leftMargin());
        QVERIFY(!v.view->grab().isNull());
        // Finding the clicked message must also come to an end at this width; the resulting
        // selection is not checked.
        v.click(v.yOf(0));
    }
};

// The class is declared in a source file, so its meta-object code is included below, after the
// class it describes.
TAVRIN_TEST_MAIN(TestBcTrview)
#include "tst_bc_trview.moc"
