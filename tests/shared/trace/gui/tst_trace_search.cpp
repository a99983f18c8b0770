// The trace search: the criteria over a small fixture, and the dialog's presses in a view.

#include "shared/trace/gui/information_box.h"
#include "shared/trace/gui/search_msg_dlg.h"
#include "shared/trace/gui/trace_view.h"
#include "shared/trace/search_criteria.h"
#include "tests/shared/trace/render/memory_trace.h"
#include "tests/support/overrides.h"
#include "tests/support/test_main.h"

#include <QtTest>

using fixture::cmd;
using fixture::Msg;
using trace::SearchMsgParams;

namespace {

using ScopedInformationBox = fixture::ScopedOverride<InformationBoxFunction, &set_information_box_function>;

// Eight messages: format, command, status, errors, time, data, command2, status2.
std::unique_ptr<fixture::MemoryTrace> search_fixture(uint16_t mode)
{
    // The same eight messages serve every mode; the mode only decides how they are judged. Row
    // names in criteria_data tie 1 to BC, 2 to RT and 4 to monitor.
    auto trace = std::make_unique<fixture::MemoryTrace>(mode, QDateTime(QDate(2026, 2, 3), QTime(9, 0), Qt::UTC));
    // A message's place in this list is the index the tests expect as a hit, so inserting or
    // reordering entries shifts the expected lists below. New messages at the end still have to be
    // added to the rows they match.
    const QList<Msg> messages{
        // 0: BC to RT 5, receive command word (T/R 0), clean
        {1, cmd(5, 0, 3, 4), 0x2800, 0, 0, fixture::words(4)},
        // 1: RT 0 to RT 6: the second command word addresses RT 0 (transmit, T/R 1)
        {3, cmd(6, 0, 1, 2), 0x3000, 0, 100, fixture::words(2), cmd(0, 1, 3, 2), 0x0000},
        // 2: RT 0 to BC, clean
        {2, cmd(0, 1, 4, 2), 0x0000, 0, 200, fixture::words(2)},
        // 3: BC to RT 7, status with message error
        {1, cmd(7, 0, 2, 2), 0x3C00, 0, 300, fixture::words(2)},
        // 4: RT 7 to BC without an answer
        {2, cmd(7, 1, 2, 1), 0x0000, 0x0200, 400, {}},
        // 5: mode command to RT 5
        {4, cmd(5, 1, 0, 2), 0x2800, 0, 500, {}},
        // 6: broadcast: the status is not judged
        {9, cmd(31, 0, 7, 3), 0x0405, 0, 600, fixture::words(3)},
        // 7: clean status, but an error bit of the adapter's table (0x0008 in every mode)
        {1, cmd(8, 0, 4, 3), 0x4000, 0x0008, 700, fixture::words(3)},
    };
    for (const Msg& m : messages)
        trace->add(m.record());
    return trace;
}

// Collects the hits by starting each search one past the last, until findMessage gives -1. After a
// hit on the last message, 7, the next search starts at 8, the size of the fixture, and must also
// give -1 for the loop to end.
QList<int> all_hits(trace::Trace& trace, uint16_t mode, const SearchMsgParams& params)
{
    const auto criterion = trace::make_criteria(mode, params);
    QList<int> hits;
    for (int found = trace.findMessage(0, *criterion); found != -1;
         found = trace.findMessage(unsigned(found + 1), *criterion))
        hits << found;
    return hits;
}

// For rt and sa, -1 means any, since 0 is a real address. For direction, type and result, 0 means
// any: direction 1 takes T/R 1 and 2 takes T/R 0, type 1 is mode commands and 2 ordinary messages,
// result 1 is success and 2 error.
SearchMsgParams params(int rt, int sa, int direction, int type, int result, bool extended = false)
{
    SearchMsgParams p;
    p.rt = rt;
    p.subaddress = sa;
    p.direction = direction;
    p.msgType = type;
    p.result = result;
    p.useExtended = extended;
    return p;
}

// Goes through a mouse click rather than a direct call, so a disabled button would swallow the
// press and the search would not run.
void press(SearchMsgDlg& dialog)
{
    QTest::mouseClick(dialog.form().btFindNext_, Qt::LeftButton);
}

} // namespace

// Lets the parameters travel through QVariant, which addColumn and QFETCH need. It has to stand at
// global scope and before the first use; QList<int> needs no such line.
Q_DECLARE_METATYPE(SearchMsgParams)

class TraceSearchTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs the slot with the _data suffix first, then its partner once for each row, so
    // the two names must stay paired.
    void criteria_data();
    void criteria();
    void unreadableMessageEndsTheScan();
    void dialogStartsWithRt0AndFindsInOrderThenStartsOver();
    void changedCriterionStartsAgain();
    void everyCriterionAnyDisablesFind();
    void addressFieldsTakeTypedNumbers_data();
    void addressFieldsTakeTypedNumbers();
    void terminalWithoutExtendedInformationHidesTheResult();
    void nothingToFindIsReported_data();
    void nothingToFindIsReported();
    void hitIsShownWhileFollowing();
};

void TraceSearchTest::criteria_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<SearchMsgParams>("params");
    QTest::addColumn<QList<int>>("hits");
    // Message 1 matches through its second command word and message 2 through its only one. The
    // others must stay out: an unused second command word does not count as address 0.
    QTest::newRow("RT 0, either command word") << 1 << params(0, -1, 0, 0, 0) << QList<int>{1, 2};
    QTest::newRow("RT 0, monitor") << 4 << params(0, -1, 0, 0, 0) << QList<int>{1, 2};
    QTest::newRow("subaddress 2") << 1 << params(-1, 2, 0, 0, 0) << QList<int>{3, 4};
    QTest::newRow("receive: T/R 1") << 1 << params(-1, -1, 1, 0, 0) << QList<int>{1, 2, 4, 5};
    // Message 1 is in this row and in the one above, because its first command word has T/R 0 and
    // its second T/R 1.
    QTest::newRow("transmit: T/R 0") << 1 << params(-1, -1, 2, 0, 0) << QList<int>{0, 1, 3, 6, 7};
    // Message 3 counts for the 0x0400 bit in its status: 0x3C00 is 0x3800 for RT 7 plus 0x0400.
    // Message 6 has the same bit set but is a broadcast, and the error bit 0x0008 of message 7
    // counts only with extended information.
    QTest::newRow("error, BC") << 1 << params(-1, -1, 0, 0, 2) << QList<int>{3, 4};
    QTest::newRow("error, monitor") << 4 << params(-1, -1, 0, 0, 2) << QList<int>{3, 4};
    QTest::newRow("error, BC, extended") << 1 << params(-1, -1, 0, 0, 2, true) << QList<int>{3, 4, 7};
    // The exact complement of the error row without extended information, so messages 6 and 7
    // count as successes here.
    QTest::newRow("success, BC") << 1 << params(-1, -1, 0, 0, 1) << QList<int>{0, 1, 2, 5, 6, 7};
    // In RT mode the status of message 3 does not make it an error, with or without extended
    // information. Only the error fields of 4 and 7 do, and those are looked at only when extended
    // is set.
    QTest::newRow("error, RT, not extended") << 2 << params(-1, -1, 0, 0, 2) << QList<int>{};
    QTest::newRow("error, RT, extended") << 2 << params(-1, -1, 0, 0, 2, true) << QList<int>{4, 7};
    QTest::newRow("mode commands") << 1 << params(-1, -1, 0, 1, 0) << QList<int>{5};
    QTest::newRow("ordinary messages") << 1 << params(-1, -1, 0, 2, 0) << QList<int>{0, 1, 2, 3, 4, 6, 7};
    QTest::newRow("RT 7 and error") << 1 << params(7, -1, 0, 0, 2) << QList<int>{3, 4};
    QTest::newRow("RT 5 and mode command") << 1 << params(5, -1, 0, 1, 0) << QList<int>{5};
    // Criteria are joined by "and": messages of RT 7 exist and so does a mode command, but the
    // mode command belongs to RT 5.
    QTest::newRow("RT 7 and mode command") << 1 << params(7, -1, 0, 1, 0) << QList<int>{};
    QTest::newRow("all any") << 1 << params(-1, -1, 0, 0, 0) << QList<int>{0, 1, 2, 3, 4, 5, 6, 7};
}

void TraceSearchTest::criteria()
{
    QFETCH(int, mode);
    QFETCH(SearchMsgParams, params);
    QFETCH(QList<int>, hits);
    auto trace = search_fixture(uint16_t(mode));
    QCOMPARE(all_hits(*trace, uint16_t(mode), params), hits);
}

void TraceSearchTest::unreadableMessageEndsTheScan()
{
    auto trace = search_fixture(1);
    // Message 3 is also the first one for RT 7, so that search has to read it before it can return
    // anything, while the search for RT 0 stops at 1.
    trace->failAt(3);
    const auto rt7 = trace::make_criteria(1, params(7, -1, 0, 0, 0));
    QVERIFY_EXCEPTION_THROWN(trace->findMessage(0, *rt7), std::runtime_error);
    const auto rt0 = trace::make_criteria(1, params(0, -1, 0, 0, 0));
    QCOMPARE(trace->findMessage(0, *rt0), 1); // matches before the damaged one are found
}

void TraceSearchTest::dialogStartsWithRt0AndFindsInOrderThenStartsOver()
{
    auto trace = search_fixture(1);
    TraceView view;
    view.setMode(TraceView::BCMode);
    view.setTrace(trace.get());
    QStringList infos;
    // Takes the place of the message box while it is in scope, so the text is recorded and no box
    // waits for a user.
    ScopedInformationBox info([&](QWidget*, const QString& title, const QString& text) {
        infos << title + QLatin1Char('|') + text;
    });
    QList<int> selections;
    fixture::ScopedDialogRunner runner([&](QDialog& d) {
        auto& dialog = dynamic_cast<SearchMsgDlg&>(d);
        const Ui::SearchMsgDlg& form = dialog.form();
        // On failure QVERIFY and QCOMPARE leave the function with a bare return, which a lambda
        // returning int cannot have. The inner void lambda gives them one to leave; the presses
        // below still run after a failed check.
        [&] {
            QVERIFY(form.rbRTNum_->isChecked());
            QCOMPARE(form.leRT_->text(), QStringLiteral("00"));
            QVERIFY(form.rbSubRTAny_->isChecked());
            QVERIFY(form.btFindNext_->isEnabled());
        }();
        // The presses find 1, then 2; the third finds nothing more, reports it and leaves 2
        // selected; the fourth starts over at 1.
        for (int i = 0; i < 4; ++i) {
            press(dialog);
            selections << view.selected();
        }
        return int(QDialog::Rejected);
    });
    view.search_msg();
    QCOMPARE(selections, (QList<int>{1, 2, 2, 1}));
    // One entry for four presses: only the third may report, and the start over is silent.
    QCOMPARE(infos, QStringList{QStringLiteral("Информация|Больше сообщений удволетворяющих данному критерию не найдено")});
}

void TraceSearchTest::changedCriterionStartsAgain()
{
    auto trace = search_fixture(4);
    TraceView view;
    view.setTrace(trace.get());
    QList<int> selections;
    fixture::ScopedDialogRunner runner([&](QDialog& d) {
        auto& dialog = dynamic_cast<SearchMsgDlg&>(d);
        press(dialog); // RT 0: message 1
        press(dialog); // message 2
        selections << view.selected();
        // With RT set to any, every criterion is any and the find button is disabled, so the
        // direction has to be chosen before the next press.
        QTest::mouseClick(dialog.form().rbRTAny_, Qt::LeftButton);
        dialog.form().cbTransDirection_->setCurrentIndex(1); // receive
        press(dialog); // from the first message again: 1, not 4
        selections << view.selected();
        press(dialog);
        selections << view.selected();
        return int(QDialog::Rejected);
    });
    view.search_msg();
    QCOMPARE(selections, (QList<int>{2, 1, 2}));
}

void TraceSearchTest::everyCriterionAnyDisablesFind()
{
    SearchMsgDlg dialog;
    const Ui::SearchMsgDlg& form = dialog.form();
    QTest::mouseClick(form.rbRTAny_, Qt::LeftButton);
    QVERIFY(!form.btFindNext_->isEnabled());
    QVERIFY(!form.leRT_->isEnabled());
    form.cbMsgType_->setCurrentIndex(2);
    QVERIFY(form.btFindNext_->isEnabled());
    form.cbMsgType_->setCurrentIndex(0);
    QVERIFY(!form.btFindNext_->isEnabled());
    // Choosing a number is enough to enable the search, even before one is typed, since 0 is a
    // valid subaddress.
    QTest::mouseClick(form.rbSubRTNum_, Qt::LeftButton);
    QVERIFY(form.btFindNext_->isEnabled());
    QVERIFY(form.leSubRT_->isEnabled());
    form.leSubRT_->setText(QStringLiteral("12"));
    QCOMPARE(dialog.params().subaddress, 12);
    QCOMPARE(dialog.params().rt, -1);
}

// The RT and subaddress fields keep their two-place mask and the range 0..31, and take a
// number typed as into any other number field: over a selection, after Backspace or
// Delete. Keys: '*' selects all, '<' is Backspace, '>' Delete, '^' Home; any other
// character is typed. The field starts with "00" and the cursor at its end.
void TraceSearchTest::addressFieldsTakeTypedNumbers_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("value"); // what the search then looks for

    // With "*5" the second place stays blank, so the value is 5 and not 50. With "^>1" the first 0
    // is deleted and the 1 takes its place before the remaining 0, giving 10; with "^>4" that
    // would give 40, so the key is refused and the 0 remains.
    const struct {
        const char* name;
        const char* keys;
        int value;
    } rows[] = {
        {"over all, 05", "*05", 5},
        {"over all, 5", "*5", 5},
        {"over all, 31", "*31", 31},
        {"over all, 32: the 2 is refused", "*32", 3},
        {"over all, 79: the 9 is refused", "*79", 7},
        {"over all, a letter is refused", "*x1", 1},
        {"Backspace, 5", "<5", 5},
        {"two Backspaces, 12", "<<12", 12},
        {"Home, Delete, 1", "^>1", 10},
        {"Home, Delete, 4: 40 is refused", "^>4", 0},
    };
    // Both fields go through the same ten rows, twenty in all. The field is passed as an object
    // name, which the test looks up in the dialog.
    for (const char* field : {"leRT_", "leSubRT_"})
        for (const auto& row : rows)
            QTest::addRow("%s: %s", field, row.name)
                << QString::fromLatin1(field) << QString::fromLatin1(row.keys) << row.value;
}

void TraceSearchTest::addressFieldsTakeTypedNumbers()
{
    QFETCH(QString, field);
    QFETCH(QString, keys);
    QFETCH(int, value);
    SearchMsgDlg dialog;
    // The subaddress starts as any, with its field disabled; the RT field is usable from the
    // start. The click leaves the RT choice alone, so one setup serves both.
    QTest::mouseClick(dialog.findChild<QRadioButton*>(QStringLiteral("rbSubRTNum_")), Qt::LeftButton);
    auto* edit = dialog.findChild<QLineEdit*>(field);
    QVERIFY(edit && edit->isEnabled());
    QCOMPARE(edit->inputMask(), QStringLiteral("09")); // "09; ": the blank is the default one
    QCOMPARE(edit->text(), QStringLiteral("00"));
    // Without a selection, and at the end, so that the first Backspace removes the second digit.
    edit->end(false);
    for (const QChar key : keys) {
        switch (key.unicode()) {
        case '*': QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier); break;
        case '<': QTest::keyClick(edit, Qt::Key_Backspace); break;
        case '>': QTest::keyClick(edit, Qt::Key_Delete); break;
        case '^': QTest::keyClick(edit, Qt::Key_Home); break;
        default: QTest::keyClicks(edit, QString(key)); break;
        }
    }
    const trace::SearchMsgParams params = dialog.params();
    // What the search would use and what the field displays must agree, also after a refused key.
    QCOMPARE(field == QLatin1String("leRT_") ? params.rt : params.subaddress, value);
    QCOMPARE(edit->text().toInt(), value);
}

void TraceSearchTest::terminalWithoutExtendedInformationHidesTheResult()
{
    auto trace = search_fixture(2);
    for (bool extended : {false, true}) {
        TraceView view;
        view.setMode(TraceView::RTMode);
        view.setShowExtendedInfo(extended);
        view.setTrace(trace.get());
        // Starts as the opposite of what is expected, so the test fails if the dialog never opens.
        bool resultShown = !extended;
        fixture::ScopedDialogRunner runner([&](QDialog& d) {
            auto& dialog = dynamic_cast<SearchMsgDlg&>(d);
            // isVisible() is false for a child of a window that is not shown, whatever its own
            // setting, so the dialog must be shown before the question means anything.
            dialog.show();
            resultShown = dialog.form().cbMsgResType_->isVisible();
            return int(QDialog::Rejected);
        });
        view.search_msg();
        QCOMPARE(resultShown, extended);
    }
}

void TraceSearchTest::nothingToFindIsReported_data()
{
    QTest::addColumn<bool>("empty");
    QTest::addColumn<QString>("box");
    QTest::newRow("empty trace") << true << "critical|Ошибка|Трасса не содержит ни одного сообщения!";
    // Differs from the text after an earlier hit, which begins with "Больше": this one is for a
    // search that has found nothing at all.
    QTest::newRow("no match at all")
        << false << "information|Информация|Сообщений удволетворяющих данному критерию не найдено";
}

void TraceSearchTest::nothingToFindIsReported()
{
    QFETCH(bool, empty);
    QFETCH(QString, box);
    auto trace = empty ? std::make_unique<fixture::MemoryTrace>(4, QDateTime::currentDateTime()) : search_fixture(4);
    TraceView view;
    view.setTrace(trace.get());
    QStringList boxes;
    // Both overrides write to one list with the kind of box in front, so a box of the wrong kind
    // or a second box fails the comparison.
    ScopedInformationBox info([&](QWidget*, const QString& title, const QString& text) {
        boxes << QStringLiteral("information|") + title + QLatin1Char('|') + text;
    });
    fixture::ScopedCriticalBox critical([&](QWidget*, const QString& title, const QString& text) {
        boxes << QStringLiteral("critical|") + title + QLatin1Char('|') + text;
    });
    fixture::ScopedDialogRunner runner([&](QDialog& d) {
        auto& dialog = dynamic_cast<SearchMsgDlg&>(d);
        // No command word of the fixture, first or second, addresses RT 30.
        dialog.form().leRT_->setText(QStringLiteral("30"));
        press(dialog);
        return int(QDialog::Rejected);
    });
    view.search_msg();
    QCOMPARE(boxes, QStringList{box});
    QCOMPARE(view.selected(), -1);
}

// A view following its trace to the end: the hit near the start comes into view and stays
// there, because the search ends the following.
void TraceSearchTest::hitIsShownWhileFollowing()
{
    auto trace = search_fixture(1);
    // All for RT 5 and clean, so 1 and 2 remain the only hits for RT 0. The times run on from the
    // fixture's last, 700, in steps of 10: 800 to 2790.
    for (int i = 0; i < 200; ++i)
        trace->add(Msg{1, cmd(5, 0, 3, 4), 0x2800, 0, uint64_t(800 + 10 * i), fixture::words(4)}.record());
    TraceView view;
    view.setMode(TraceView::BCMode);
    view.setTrace(trace.get());
    // A low window keeps the early messages off the screen once the view is at the end.
    view.resize(view.sizeHint().width(), 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.triggerAction(6); // to the end, following
    QVERIFY(view.follow());
    // Makes sure that message 1 is out of view before the search; otherwise the last check would
    // prove nothing.
    QVERIFY(view.firstMessage() > 100);

    fixture::ScopedDialogRunner runner([&](QDialog& d) {
        press(dynamic_cast<SearchMsgDlg&>(d)); // RT 0: message 1
        return int(QDialog::Rejected);
    });
    view.search_msg();
    QCOMPARE(view.selected(), 1);
    // If the view were still following, the timer would have taken it back to the end by now and
    // message 1 would be gone from the screen.
    QTest::qWait(600); // several turns of the follow timer
    QVERIFY(!view.follow());
    QList<int> shown;
    // A message can take several lines, so an index may appear more than once; one visible line of
    // message 1 is enough.
    for (int line = 0; line < view.visibleLineCount(); ++line)
        shown << view.messageAtLine(line);
    QVERIFY2(shown.contains(1), qPrintable(QStringLiteral("first message shown: %1").arg(view.firstMessage())));
}

TAVRIN_TEST_MAIN(TraceSearchTest)
#include "tst_trace_search.moc"
