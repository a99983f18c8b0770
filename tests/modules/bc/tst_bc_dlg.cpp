// The BC window's construction and frame editing.

#include "modules/bc/bcmsge.h"
#include "modules/bc/navigator.h"
#include "shared/gui/popup_menu.h"
#include "shared/trace/gui/trace_view.h"
#include "modules/bc/trview.h"
#include "tests/modules/bc/bc_stand.h"
#include "tests/support/test_main.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QToolButton>

namespace {

// Command words of the list, in order, and checks the indexes run 0..n-1.
QList<int> commands_of(const BcMessageList& list)
{
    QList<int> words;
    int index = 0;
    for (const bc::AceMsg& message : list) {
        if (message.index != index++)
            return {-1};
        words << (message.words ? message.words->cmd() : -2);
    }
    return words;
}

// Selects the message at `position` with left clicks down the frame view, as a user would.
bool select(fixture::BcStand& stand, int position)
{
    stand.window()->show();
    bc::TraceVwr* view = stand.window()->frameView();
    view->grab();
    const bc::AceMsg* target = &*std::next(stand.config().frame.messages.begin(), position);
    for (int y = 1; y < view->height(); y += 3) {
        if (stand.window()->editee() == target)
            return true;
        QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(20, y));
    }
    return stand.window()->editee() == target;
}

// Three messages to terminals 1, 2 and 3 (receive, sa 1, one word), gaps 10, 20, 30.
void three_messages(BcConfig& config)
{
    for (int rt = 1; rt <= 3; ++rt)
        frame_insert_message(config.frame.messages, config.frame.messages.end(),
                             bc::AceMsg(bc::MsgWords::compose(rt, 1, 1, 0), 0x0080, quint16(10 * rt)));
}

} // namespace

class TestBcDlg : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { vx3emu_reset_library(); }

    // On an empty frame "new" adds RT 0 transmitting one word from subaddress 1 on bus A.
    void newOnEmptyFrame()
    {
        fixture::BcStand stand;
        QVERIFY(stand.ready());
        QVERIFY(stand.form().new_msg->isEnabled());
        QVERIFY(!stand.form().del_msg->isEnabled());
        stand.form().new_msg->click();
        const BcMessageList& list = stand.config().frame.messages;
        QCOMPARE(commands_of(list), QList<int>({0x0421}));
        QCOMPARE(list.front().bccw, quint16(0x0080));
        QCOMPARE(list.front().gaptime, quint16(0));
        QCOMPARE(stand.window()->editee(), &list.front());
    }

    // On a non-empty frame "new" inserts a copy of the current message right after it, with
    // a record of its own, and the copy becomes current.
    void newCopiesCurrent()
    {
        fixture::BcStand stand;
        QVERIFY(stand.ready());
        three_messages(stand.config());
        stand.window()->frameView()->notify(bc::kListReplaced);
        QVERIFY(!stand.form().new_msg->isEnabled()); // nothing current in a non-empty frame
        QVERIFY(select(stand, 1));
        stand.form().bccw_mem->click();
        stand.form().new_msg->click();
        const BcMessageList& list = stand.config().frame.messages;
        QCOMPARE(commands_of(list), QList<int>({0x0821, 0x1021, 0x1021, 0x1821}));
        const bc::AceMsg& source = *std::next(list.begin(), 1);
        const bc::AceMsg& copy = *std::next(list.begin(), 2);
        QCOMPARE(copy.bccw, quint16(0x4080));
        QCOMPARE(copy.gaptime, quint16(20));
        QVERIFY(copy.words.get() != source.words.get());
        QCOMPARE(stand.window()->editee(), &copy);
    }

    // One clipboard pasted twice gives two messages whose records are their own.
    void pasteTwiceGivesIndependentRecords()
    {
        fixture::BcStand stand;
        QVERIFY(stand.ready());
        three_messages(stand.config());
        stand.window()->frameView()->notify(bc::kListReplaced);
        QVERIFY(!stand.form().paste_msg->isEnabled());
        QVERIFY(select(stand, 0));
        stand.form().copy_msg->click();
        QVERIFY(select(stand, 2));
        stand.form().paste_msg->click();
        stand.form().paste_msg->click();
        BcMessageList& list = stand.config().frame.messages;
        QCOMPARE(commands_of(list), QList<int>({0x0821, 0x1021, 0x1821, 0x0821, 0x0821}));
        bc::AceMsg& first = *std::next(list.begin(), 3);
        bc::AceMsg& second = *std::next(list.begin(), 4);
        QVERIFY(first.words.get() != second.words.get());
        QVERIFY(first.words.get() != stand.window()->clipboard().words.get());
        first.words->data()[0] = 0x1234;
        QCOMPARE(second.words->data()[0], quint16(0));
        QCOMPARE(list.front().words->data()[0], quint16(0));
        QCOMPARE(stand.window()->clipboard().words->data()[0], quint16(0));
    }

    // Moves and deletions keep the list order and the indexes 0..n-1; the ends do nothing.
    void moveAndDelete_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QList<int>>("order");
        QTest::addColumn<int>("current"); // the rt of the message current afterwards, 0: none
        QTest::newRow("up from the middle") << 1 << "msg_up" << QList<int>({2, 1, 3}) << 2;
        QTest::newRow("up from the first") << 0 << "msg_up" << QList<int>({1, 2, 3}) << 1;
        QTest::newRow("down from the first") << 0 << "msg_down" << QList<int>({2, 1, 3}) << 1;
        QTest::newRow("down from the middle") << 1 << "msg_down" << QList<int>({1, 3, 2}) << 2;
        QTest::newRow("down from the last") << 2 << "msg_down" << QList<int>({1, 2, 3}) << 3;
        QTest::newRow("delete the first") << 0 << "del_msg" << QList<int>({2, 3}) << 2;
        QTest::newRow("delete the middle") << 1 << "del_msg" << QList<int>({1, 3}) << 3;
        QTest::newRow("delete the last") << 2 << "del_msg" << QList<int>({1, 2}) << 2;
    }
    void moveAndDelete()
    {
        QFETCH(int, position);
        QFETCH(QString, button);
        QFETCH(QList<int>, order);
        QFETCH(int, current);
        fixture::BcStand stand;
        QVERIFY(stand.ready());
        three_messages(stand.config());
        stand.window()->frameView()->notify(bc::kListReplaced);
        QVERIFY(select(stand, position));
        stand.window()->findChild<QToolButton*>(button)->click();
        QList<int> expected;
        for (int rt : order)
            expected << ((rt << 11) | 0x0021);
        QCOMPARE(commands_of(stand.config().frame.messages), expected);
        const bc::AceMsg* editee = stand.window()->editee();
        QCOMPARE(editee ? editee->words->cmd() >> 11 : 0, current);
    }

    // Deleting the only message leaves "new" usable and "paste" off until something is copied.
    void deletingTheOnlyMessage()
    {
        fixture::BcStand stand;
        QVERIFY(stand.ready());
        stand.form().new_msg->click();
        stand.form().del_msg->click();
        QVERIFY(stand.config().frame.messages.empty());
        QCOMPARE(stand.window()->editee(), nullptr);
        QVERIFY(stand.form().new_msg->isEnabled());
        QVERIFY(!stand.form().paste_msg->isEnabled());
        QVERIFY(!stand.form().del_msg->isEnabled());
        QVERIFY(!stand.form().bccw_box->isEnabled());
    }

    // Each box edits its bit of the current message's control word; showing a message writes
    // the boxes without touching the message.
    void controlWordBoxes_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("mask");
        QTest::newRow("ПГК") << "bccw_mbb" << 0x0020;
        QTest::newRow("ВПС") << "bccw_cw_re" << 0x0100;
        QTest::newRow("РЕЗ") << "bccw_rbm" << 0x0200;
        QTest::newRow("НОУ") << "bccw_tfbm" << 0x0400;
        QTest::newRow("НА") << "bccw_sfbm" << 0x0800;
        QTest::newRow("АЗ") << "bccw_sbbm" << 0x1000;
        QTest::newRow("ЗО") << "bccw_srbm" << 0x2000;
        QTest::newRow("ОШС") << "bccw_mem" << 0x4000;
        QTest::newRow("bus Б") << "chan_b" << 0x0080;
    }
    void controlWordBoxes()
    {
        QFETCH(QString, box);
        QFETCH(int, mask);
        fixture::BcStand stand;
        QVERIFY(stand.ready());
        three_messages(stand.config());
        BcMessageList& list = stand.config().frame.messages;
        list.back().bccw = quint16(0x0080 | 0x7F20); // every bit set
        stand.window()->frameView()->notify(bc::kListReplaced);
        stand.config().clear_modified();
        QVERIFY(select(stand, 2));
        QCOMPARE(list.back().bccw, quint16(0x7FA0));
        QVERIFY(select(stand, 0));
        QCOMPARE(list.front().bccw, quint16(0x0080));
        stand.window()->findChild<QAbstractButton*>(box)->click();
        QCOMPARE(int(list.front().bccw), 0x0080 ^ mask);
        QCOMPARE(list.back().bccw, quint16(0x7FA0));
    }

    // The gap is written when the entry is finished; a selection alone writes nothing back.
    void gapAndWordsWrittenOnEditsOnly()
    {
        fixture::BcStand stand;
        QVERIFY(stand.ready());
        three_messages(stand.config());
        stand.window()->frameView()->notify(bc::kListReplaced);
        BcMessageList& list = stand.config().frame.messages;
        const bc::MsgWords* record = list.front().words.get();
        QVERIFY(select(stand, 0));
        QCOMPARE(list.front().words.get(), record);
        QCOMPARE(stand.form().gaptime->text(), QStringLiteral("10"));
        stand.form().gaptime->setText(QStringLiteral("1500"));
        emit stand.form().gaptime->editingFinished();
        QCOMPARE(list.front().gaptime, quint16(1500));
        emit stand.window()->messageEditor()->editeeChanged();
        QVERIFY(list.front().words.get() != record);
        QCOMPARE(list.front().words->cmd(), quint16(0x0821));
    }

    // Brief level removes the configuration tab, unticks extended trace and hides the retry
    // estimate unless it is ticked; detailed brings the tab back.
    void userLevel_data()
    {
        QTest::addColumn<bool>("retryTicked");
        QTest::newRow("retry estimate unticked") << false;
        QTest::newRow("retry estimate ticked") << true;
    }
    void userLevel()
    {
        QFETCH(bool, retryTicked);
        fixture::BcStand stand;
        QVERIFY(stand.ready());
        Ui::BcDlgForm& form = stand.form();
        stand.window()->change_gui_level(DevWinBottomPanel::stDETAILED);
        stand.window()->show();
        form.cbExtendedTrace->setChecked(true);
        form.chEstRetry->setChecked(retryTicked);
        stand.window()->change_gui_level(DevWinBottomPanel::stBRIEF);
        QCOMPARE(form.tabWidget->count(), 2);
        QCOMPARE(form.tabWidget->indexOf(form.tab_config), -1);
        QVERIFY(!form.cbExtendedTrace->isChecked());
        QVERIFY(form.cbExtendedTrace->isHidden());
        QVERIFY(form.bccw_extra->isHidden());
        QCOMPARE(form.chEstRetry->isHidden(), !retryTicked);
        QCOMPARE(form.devWinBottomPanel->mode(), DevWinBottomPanel::stBRIEF);
        stand.window()->change_gui_level(DevWinBottomPanel::stDETAILED);
        QCOMPARE(form.tabWidget->count(), 3);
        QCOMPARE(form.tabWidget->tabText(2), QStringLiteral("Конфигурация"));
        QVERIFY(!form.cbExtendedTrace->isHidden());
        QVERIFY(!form.chEstRetry->isHidden());
    }

    // The editing and trace panels stay at the top of their pages at either user level (the
    // detailed level's configuration page makes every page taller).
    void panelsKeepTheirPlaceAtEitherLevel()
    {
        fixture::BcStand stand;
        QVERIFY(stand.ready());
        Ui::BcDlgForm& form = stand.form();
        stand.window()->show();
        for (auto level : {DevWinBottomPanel::stBRIEF, DevWinBottomPanel::stDETAILED, DevWinBottomPanel::stBRIEF}) {
            stand.window()->change_gui_level(level);
            form.tabWidget->setCurrentIndex(bc::Dlg::EditorTab);
            QApplication::processEvents();
            QCOMPARE(form.frameEditor->y(), 0);
            form.tabWidget->setCurrentIndex(bc::Dlg::TraceTab);
            QApplication::processEvents();
            QCOMPARE(form.traceEditor->y(), 0);
        }
    }

    // Import is possible on every tab while idle; export needs messages on the editor tab
    // and a trace on the run tab (no trace before the first run).
    void importExportByTab_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<bool>("messages");
        QTest::addColumn<bool>("exportEnabled");
        QTest::newRow("editor, empty") << 0 << false << false;
        QTest::newRow("editor, messages") << 0 << true << true;
        QTest::newRow("run, no trace") << 1 << true << false;
        QTest::newRow("configuration, empty") << 2 << false << true;
    }
    void importExportByTab()
    {
        QFETCH(int, tab);
        QFETCH(bool, messages);
        QFETCH(bool, exportEnabled);
        fixture::BcStand stand;
        QVERIFY(stand.ready());
        stand.window()->change_gui_level(DevWinBottomPanel::stDETAILED);
        stand.form().tabWidget->setCurrentIndex((tab + 1) % 3);
        stand.form().tabWidget->setCurrentIndex(tab);
        if (messages)
            stand.form().new_msg->click();
        QVERIFY(stand.record()->is_import_enabled());
        QCOMPARE(stand.record()->is_export_enabled(), exportEnabled);
    }

    // Choosing a stop mode while idle changes only the button.
    void stopModeWhileIdle_data()
    {
        QTest::addColumn<int>("entry");
        QTest::addColumn<QString>("text");
        QTest::newRow("frame") << 0 << "Стоп (кадр)";
        QTest::newRow("message") << 1 << "Стоп (сообщ)";
        QTest::newRow("reset") << 2 << "Стоп (сброс)";
        QTest::newRow("nothing chosen") << -1 << "Стоп (кадр)";
    }
    void stopModeWhileIdle()
    {
        QFETCH(int, entry);
        QFETCH(QString, text);
        fixture::BcStand stand;
        QVERIFY(stand.ready());
        QCOMPARE(stand.form().stop->text(), QStringLiteral("Стоп (кадр)"));
        QStringList offered;
        const MenuRunner previous = set_menu_runner([&](QMenu& menu, const QPoint&) -> QAction* {
            for (QAction* action : menu.actions())
                offered << action->text();
            return entry >= 0 ? menu.actions().value(entry) : nullptr;
        });
        stand.form().stopsel->click();
        set_menu_runner(previous);
        QCOMPARE(offered, QStringList({"Кадр", "Сообщение", "Сброс"}));
        QCOMPARE(stand.form().stop->text(), text);
        QCOMPARE(stand.window()->runState(), 0);
    }

    // The buttons show the program's shared icons even in a process that loads nothing but
    // this module (as here): the window itself makes sure they are registered.
    void buttonsShowTheirIcons_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("resource");
        QTest::newRow("new") << "new_msg" << ":/icon/item/edit/new";
        QTest::newRow("copy") << "copy_msg" << ":/icon/item/manip/copy";
        QTest::newRow("paste") << "paste_msg" << ":/icon/item/manip/paste";
        QTest::newRow("delete") << "del_msg" << ":/icon/item/manip/delete";
        QTest::newRow("up") << "msg_up" << ":/icon/item/row/up";
        QTest::newRow("down") << "msg_down" << ":/icon/item/row/down";
        QTest::newRow("run") << "start" << ":/icon/verb/run";
        QTest::newRow("stop at the frame's end") << "stop" << ":/icon/verb/stopfar";
    }
    void buttonsShowTheirIcons()
    {
        QFETCH(QString, button);
        QFETCH(QString, resource);
        fixture::BcStand stand;
        QVERIFY(stand.ready());
        QVERIFY2(QFile::exists(resource), qPrintable(resource));
        const QAbstractButton* found = stand.window()->findChild<QAbstractButton*>(button);
        QVERIFY2(found, qPrintable(button));
        QVERIFY(!found->icon().pixmap(16).isNull());
    }

    // The views widen and narrow in three steps; the buttons go off at the ends.
    void lineWidths()
    {
        fixture::BcStand stand;
        QVERIFY(stand.ready());
        Ui::BcDlgForm& form = stand.form();
        QCOMPARE(stand.window()->lineLength(), 26);
        form.frameIncrement->click();
        QCOMPARE(stand.window()->lineLength(), 46);
        QVERIFY(form.frameIncrement->isEnabled());
        form.frameIncrement->click();
        QCOMPARE(stand.window()->lineLength(), 86);
        QCOMPARE(stand.window()->frameView()->lineLen(), 86);
        QCOMPARE(stand.window()->traceViewWidget()->lineLen(), 86);
        QVERIFY(!form.frameIncrement->isEnabled());
        form.frameDecrement->click();
        form.frameDecrement->click();
        QCOMPARE(stand.window()->lineLength(), 26);
        QVERIFY(!form.frameDecrement->isEnabled());
        QVERIFY(form.frameIncrement->isEnabled());
    }
};

TAVRIN_TEST_MAIN(TestBcDlg)
#include "tst_bc_dlg.moc"
