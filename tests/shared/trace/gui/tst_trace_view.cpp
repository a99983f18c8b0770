// The trace view: line lengths, the top position under scrolling, selection by mouse,
// coalesced refreshes and the follow mode.

#include "shared/text/text_block.h"
#include "shared/trace/file_trace.h"
#include "shared/trace/gui/trace_view.h"
#include "shared/trace/message_renderer.h"
#include "tests/shared/trace/render/fixture_trace.h"
#include "tests/support/full_disk.h"
#include "tests/support/overrides.h"
#include "tests/support/test_main.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>

#include <algorithm>
#include <climits>

namespace {

// A trace in memory that counts its message reads.
class CountingTrace : public fixture::MemoryTrace {
public:
    using MemoryTrace::MemoryTrace;
    int reads = 0;

protected:
    bool getMessage(unsigned index, trace::Message& out) override
    {
        ++reads;
        return MemoryTrace::getMessage(index, out);
    }
};

// A trace file whose buffered records fail to reach the disk just as the view reads the
// message at `shrinkAt`: a recording on a full disk keeps only the records on disk, and it
// may find so between the view's count of the messages and its read of one.
class ShrinkingFileTrace : public trace::FileTrace {
public:
    using FileTrace::FileTrace;
    unsigned shrinkAt = UINT_MAX;

protected:
    bool getMessage(unsigned index, trace::Message& out) override
    {
        if (index >= shrinkAt) {
            shrinkAt = UINT_MAX;
            flush();
        }
        return FileTrace::getMessage(index, out);
    }
};

// A monitor trace of `count` messages of the fixture's kinds.
std::unique_ptr<CountingTrace> long_trace(int count)
{
    auto trace = std::make_unique<CountingTrace>(4, QDateTime(QDate(2026, 2, 3), QTime(9, 0), Qt::UTC));
    const auto kinds = fixture::fixture_trace(4);
    for (int i = 0; i < count; ++i) {
        trace::Message m;
        kinds->message(unsigned(i % int(kinds->size())), m);
        m.time = uint64_t(i) * 1000;
        trace->add(m);
    }
    return trace;
}

// The lines message `index` takes alone at the view's settings.
int lines_of(trace::Trace& trace, unsigned index, int len = 46)
{
    TextBlock block(len);
    MessageRenderer renderer(&block, 4);
    return renderer.render_trace_message(trace, index);
}

// The scroll column clicks its button with a 100 ms press animation, during which the same
// button takes no further press: wait until it is up again.
void press(TraceView& view, int code)
{
    view.triggerAction(code);
    const QList<QToolButton*> buttons = view.findChildren<QToolButton*>();
    QTRY_VERIFY_WITH_TIMEOUT(std::none_of(buttons.begin(), buttons.end(), [](QToolButton* b) { return b->isDown(); }),
                             10000);
}

QToolButton* button(TraceView& view, const QString& tip)
{
    for (QToolButton* b : view.findChildren<QToolButton*>())
        if (b->toolTip() == tip)
            return b;
    return nullptr;
}

} // namespace

class TraceViewTest : public QObject {
    Q_OBJECT
private slots:
    void otherLineLengthsAreThrown_data();
    void otherLineLengthsAreThrown();
    void lengthButtonsFollowTheLength_data();
    void lengthButtonsFollowTheLength();
    void shortTraceStaysAtTheTop();
    void emptyTraceScrollsNowhere();
    void lineUpFromAMessageStartGoesToThePreviousMessagesLastLine();
    void lineDownWalksThroughAMessage();
    void endShowsTheLastMessageAtTheBottom();
    void burstOfChangesGivesOneRelayout();
    void followTracksAGrowingTraceUntilTheFirstUp();
    void clicksSelectMessages();
    void selectingBeyondTheEndOnlyWarns();
    void renderErrorIsShownOncePerTrace();
    void traceCutShortUnderTheViewIsNoError();
};

void TraceViewTest::otherLineLengthsAreThrown_data()
{
    QTest::addColumn<int>("len");
    QTest::newRow("50") << 50;
    QTest::newRow("0") << 0;
    QTest::newRow("-46") << -46;
    QTest::newRow("45") << 45;
}

void TraceViewTest::otherLineLengthsAreThrown()
{
    QFETCH(int, len);
    TraceView view;
    const int width = view.width();
    QSignalSpy changed(&view, &TraceView::lineLenChanged);
    try {
        view.setLineLen(len);
        QFAIL("no exception");
    } catch (int thrown) {
        QCOMPARE(thrown, len);
    }
    QCOMPARE(view.lineLen(), 46);
    QCOMPARE(view.width(), width);
    QCOMPARE(changed.count(), 0);
}

void TraceViewTest::lengthButtonsFollowTheLength_data()
{
    QTest::addColumn<int>("len");
    QTest::addColumn<bool>("narrow");
    QTest::addColumn<bool>("widen");
    QTest::newRow("26") << 26 << false << true;
    QTest::newRow("46") << 46 << true << true;
    QTest::newRow("86") << 86 << true << false;
}

void TraceViewTest::lengthButtonsFollowTheLength()
{
    QFETCH(int, len);
    QFETCH(bool, narrow);
    QFETCH(bool, widen);
    TraceView view;
    const int width46 = view.width();
    QSignalSpy changed(&view, &TraceView::lineLenChanged);
    view.setLineLen(len);
    QCOMPARE(view.lineLen(), len);
    QCOMPARE(button(view, QStringLiteral("Уже"))->isEnabled(), narrow);
    QCOMPARE(button(view, QStringLiteral("Шире"))->isEnabled(), widen);
    QCOMPARE(changed.count(), len == 46 ? 0 : 1);
    // The width follows the length: wider lines, wider view.
    QCOMPARE(view.width() > width46, len > 46);
    QCOMPARE(view.width() < width46, len < 46);
}

void TraceViewTest::shortTraceStaysAtTheTop()
{
    auto trace = long_trace(2);
    TraceView view;
    view.setTrace(trace.get());
    QVERIFY(lines_of(*trace, 0) + lines_of(*trace, 1) < view.visibleLineCount());
    for (int code : {1, 3, 6}) { // line down, page down, end
        view.triggerAction(code);
        QCOMPARE(view.firstMessage(), 0);
        QCOMPARE(view.lineOffset(), 0);
    }
}

void TraceViewTest::emptyTraceScrollsNowhere()
{
    TraceView view;
    view.setTrace(nullptr);
    for (int code : {1, 2, 3, 4, 5, 6}) {
        view.triggerAction(code);
        QCOMPARE(view.firstMessage(), 0);
        QCOMPARE(view.lineOffset(), 0);
    }
    QCOMPARE(view.selected(), -1);
    QCOMPARE(view.messageAtLine(0), -1);
}

void TraceViewTest::lineUpFromAMessageStartGoesToThePreviousMessagesLastLine()
{
    auto trace = long_trace(200);
    TraceView view;
    view.setTrace(trace.get());
    view.scrollToMessage(50);
    QCOMPARE(view.firstMessage(), 50);
    QCOMPARE(view.lineOffset(), 0);
    view.triggerAction(2);
    QCOMPARE(view.firstMessage(), 49);
    QCOMPARE(view.lineOffset(), lines_of(*trace, 49) - 1);
    // Home, then up: nothing moves.
    view.triggerAction(5);
    view.triggerAction(2);
    QCOMPARE(view.firstMessage(), 0);
    QCOMPARE(view.lineOffset(), 0);
}

void TraceViewTest::lineDownWalksThroughAMessage()
{
    auto trace = long_trace(200);
    TraceView view;
    view.setTrace(trace.get());
    const int first = lines_of(*trace, 0);
    for (int i = 1; i < first; ++i) {
        press(view, 1);
        QCOMPARE(view.firstMessage(), 0);
        QCOMPARE(view.lineOffset(), i);
    }
    press(view, 1);
    QCOMPARE(view.firstMessage(), 1);
    QCOMPARE(view.lineOffset(), 0);
    QCOMPARE(view.messageAtLine(0), 1);
}

void TraceViewTest::endShowsTheLastMessageAtTheBottom()
{
    auto trace = long_trace(200);
    TraceView view;
    view.setTrace(trace.get());
    view.triggerAction(6);
    const int visible = view.visibleLineCount();
    QCOMPARE(view.messageAtLine(visible - 1), 199);
    // Exactly full: the lines from the top position to the end fill the screen.
    int lines = -view.lineOffset();
    for (int i = view.firstMessage(); i < 200; ++i)
        lines += lines_of(*trace, unsigned(i));
    QCOMPARE(lines, visible);
    // Further down is no further.
    const int top = view.firstMessage();
    const int offset = view.lineOffset();
    view.triggerAction(1);
    QCOMPARE(view.firstMessage(), top);
    QCOMPARE(view.lineOffset(), offset);
    QVERIFY(view.follow());
}

void TraceViewTest::burstOfChangesGivesOneRelayout()
{
    auto trace = long_trace(200);
    TraceView view;
    view.setTrace(trace.get());
    view.scrollToMessage(20);

    // One change: the reads of one refresh.
    trace->reads = 0;
    emit trace->dataChanged();
    QTRY_VERIFY(trace->reads > 0);
    QTest::qWait(150);
    const int one = trace->reads;

    trace->reads = 0;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 50; ++i)
        emit trace->dataChanged();
    QVERIFY(clock.elapsed() < 100);
    QCOMPARE(trace->reads, 0); // nothing yet: the refresh waits for its timer
    QTRY_VERIFY(trace->reads > 0);
    QTest::qWait(150); // as long as above: no second refresh follows
    QCOMPARE(trace->reads, one);
}

void TraceViewTest::followTracksAGrowingTraceUntilTheFirstUp()
{
    auto trace = long_trace(100);
    TraceView view;
    view.setTrace(trace.get());
    view.triggerAction(6);
    QVERIFY(view.follow());
    const auto grow = [&](int count) {
        const auto more = long_trace(trace->size() + count);
        for (int i = int(trace->size()); i < int(more->size()); ++i) {
            trace::Message m;
            more->message(unsigned(i), m);
            trace->add(m);
        }
        emit trace->dataChanged();
    };
    grow(30);
    const int visible = view.visibleLineCount();
    QTRY_COMPARE(view.messageAtLine(visible - 1), 129);

    view.triggerAction(2); // line up ends the follow mode
    QVERIFY(!view.follow());
    const int top = view.firstMessage();
    const int offset = view.lineOffset();
    grow(30);
    QTest::qWait(450);
    QCOMPARE(view.firstMessage(), top);
    QCOMPARE(view.lineOffset(), offset);
}

void TraceViewTest::clicksSelectMessages()
{
    auto trace = long_trace(3);
    TraceView view;
    view.resize(view.width(), 800);
    view.setTrace(trace.get());
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const int spacing = QFontMetrics(view.font()).lineSpacing();
    const auto yOfLine = [&](int line) { return 3 + line * spacing + spacing / 2; };
    const int firstLines = lines_of(*trace, 0);

    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(20, yOfLine(firstLines)));
    QCOMPARE(view.selected(), 1);
    // In the scroll column: no change.
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(view.width() - 5, yOfLine(0)));
    QCOMPARE(view.selected(), 1);
    // Below the last rendered line: no change.
    const int all = firstLines + lines_of(*trace, 1) + lines_of(*trace, 2);
    QVERIFY(all + 1 < view.visibleLineCount());
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(20, yOfLine(all + 1)));
    QCOMPARE(view.selected(), 1);
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(20, yOfLine(0)));
    QCOMPARE(view.selected(), 0);
}

void TraceViewTest::selectingBeyondTheEndOnlyWarns()
{
    auto trace = long_trace(3);
    TraceView view;
    view.setTrace(trace.get());
    view.setSelected(2);
    QTest::ignoreMessage(QtWarningMsg, "TraceView::setSelected: index to big, idx 3, trace size: 3");
    view.setSelected(3);
    QCOMPARE(view.selected(), 2);
}

void TraceViewTest::renderErrorIsShownOncePerTrace()
{
    auto trace = long_trace(200);
    trace->failAt(1);
    QStringList boxes;
    fixture::ScopedCriticalBox box([&](QWidget*, const QString& title, const QString& text) {
        boxes << title + QLatin1Char('|') + text;
    });
    TraceView view;
    view.setTrace(trace.get());
    QCOMPARE(boxes, QStringList{QStringLiteral("Ошибка|Не могу прочитать сообщение 1")});
    QCOMPARE(view.messageAtLine(0), 0); // what was rendered before the error stays
    press(view, 1);
    press(view, 3);
    QCOMPARE(boxes.size(), 1);
    view.setTrace(trace.get()); // attached again: one more box is allowed
    QCOMPARE(boxes.size(), 2);
}

void TraceViewTest::traceCutShortUnderTheViewIsNoError()
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("cut.mkotrace")));
    QVERIFY(file.open(QIODevice::ReadWrite));
    ShrinkingFileTrace trace(file, 4);
    const auto kinds = fixture::fixture_trace(4);
    trace::Message m;
    QVERIFY(kinds->message(0, m));
    // Three records on disk, 200 in the trace's buffer: more than the file object buffers
    // itself, so they go to the disk in one write, as a recording's batch does.
    for (int i = 0; i < 203; ++i) {
        QVERIFY(trace.write(m));
        if (i == 2)
            QVERIFY(trace.flush());
    }
    QStringList boxes;
    fixture::ScopedCriticalBox box([&](QWidget*, const QString&, const QString& text) { boxes << text; });
    {
        fixture::FullDisk full(rlim_t(file.size()));
        QVERIFY(full.set());
        // The view counts 203 messages and reads them in turn; its read of the second finds
        // the buffer lost, the trace down to the three records on disk.
        trace.shrinkAt = 1;
        TraceView view;
        view.resize(view.width(), 800);
        view.setTrace(&trace);
    }
    QCOMPARE(trace.size(), 3u);
    QCOMPARE(boxes, QStringList());
}

TAVRIN_TEST_MAIN(TraceViewTest)
#include "tst_trace_view.moc"
