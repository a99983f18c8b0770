// The tester window: its form, the editor page of each element, edits that write only
// what the user changed, the message commands, the checks after an edit, the run on the
// emulated bus with its results, and the frame and results files.
#include "framework/core/Output.h"
#include "framework/core/base/text.h"
#include "shared/gui/edit_end.h"
#include "shared/gui/num_edit.h"
#include "modules/tester/gui/editors/tst_block_edit.h"
#include "modules/tester/gui/editors/tst_block_edit_form.h"
#include "modules/tester/gui/results_model.h"
#include "modules/tester/gui/tree_model.h"
#include "modules/tester/model/program_nodes.h"
#include "modules/tester/rules/frame_rules.h"
#include "modules/tester/text/item_texts.h"
#include "shared/text/text_block.h"
#include "modules/tester/control/tst_files.h"
#include "tests/modules/tester/gui/tester_stand.h"
#include "tests/modules/tester/program_fixture.h"
#include "tests/support/files.h"
#include "tests/support/overrides.h"
#include "tests/support/recorded_messages.h"
#include "tests/support/test_main.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QShortcut>
#include <QDir>
#include <QLabel>
#include <QTabWidget>
#include <QFile>
#include <QTemporaryDir>

using namespace Tester;

namespace {

// Three messages told apart by their first word: 0x000A, 0x000B, 0x000C.
SFrame threeMessages()
{
    // Each message holds one generated block with one word, so the whole program can be written as
    // a short string: order() turns this frame into "ABC", and the command tests compare such
    // strings after a move, a deletion or a paste.
    SFrame frame;
    for (uint16_t value : {0x000A, 0x000B, 0x000C}) {
        BlockGenerate block = fixture::generatedBlock(1);
        static_cast<WordGSW*>(block.child(0))->value = value;
        // The message lives for one pass of the loop only, so the tests rely on the appended
        // element being independent of this local once the frame is returned.
        const MessageUsual message = fixture::message(block);
        frame.appendChild(&message);
    }
    // Called once the tree is complete. load() calls it again after assigning the frame into the
    // stand, because the assigned nodes have addresses of their own.
    frame.setParents();
    return frame;
}

QString order(const SFrame& frame)
{
    // Reads the first word of the first block of each message and writes it in hex: 0x000A gives
    // "a", then "A". Each value has to be a single hex digit, since messageCommands() takes the
    // string's length as the number of messages. Each message must still have a block with a word,
    // so a frame with an emptied message is passed here only after that message has gone.
    QString letters;
    for (const BaseType* message : frame.Subelements)
        letters += QString::number(static_cast<const WordGSW*>(message->child(0)->child(0))->value, 16).toUpper();
    return letters;
}

// A frame with every kind of element: a formatted message [generated block [word],
// monitored block [word]], a control message and an unformatted message [generated block].
SFrame everyKind()
{
    // The path of this block in the finished frame is {0, 1}. Its time of 30 is the number
    // elementPicksTheEditorPage() expects in the time field, and a check type other than Ignore
    // leaves the judging switch on for monitoredBlockAndWordSwitches().
    BlockMonitor answer = fixture::monitoredBlock(1);
    answer.check_type = Structure;
    answer.time_out = 30;
    // A mask other than 0 makes the word page start with its mask switch on, which the switch test
    // then turns off to store 0.
    static_cast<WordMon*>(answer.child(0))->mask = 0x0F0F;
    SFrame frame;
    // The 6 given here is the time expected on the page of message {0} and also on the page of its
    // block {0, 0}. The 10 of the unformatted message further down serves in the same way for {2}.
    MessageUsual usual = fixture::message(fixture::generatedBlock(1, A, 6), answer);
    usual.role = 0x40;
    frame.appendChild(&usual);
    MessageTerminal pause;
    pause.code = Pause;
    pause.time = 40;
    frame.appendChild(&pause);
    MessageFree free;
    const BlockGenerate block = fixture::generatedBlock(2, B, 10);
    free.appendChild(&block);
    frame.appendChild(&free);
    frame.setParents();
    return frame;
}

// A node found by its path of child positions from the frame.
BaseType* at(SFrame& frame, const QList<int>& path)
{
    // An empty path gives the frame itself; {0, 1, 0} goes to message 0, its block 1, then that
    // block's word 0. The path must exist in the frame. The pointer belongs to the frame passed
    // in, so after load() the node has to be looked up again in the stand's frame.
    BaseType* node = &frame;
    for (int position : path)
        node = node->child(position);
    return node;
}

void select(TstWindow* window, BaseType* node)
{
    // Goes through the tree model, as a choice in the tree does, so the window changes its editor
    // page and also runs its checks on the frame. The node must belong to the stand's frame, not
    // to a local frame that was loaded from.
    window->treeModel()->setCurrentIndex(node);
}

// The command to terminal 5 (transmit, subaddress 1, 2 words) and a template of its answer.
SFrame commandAndAnswer(uint16_t secondWord)
{
    BlockMonitor answer = fixture::answerOfTerminal5(secondWord);
    // With all 16 mask bits set, a difference in any bit of an answered word counts. A responder
    // that sends 0x0303 where the template holds 0x0202 therefore makes the message wrong.
    for (BaseType* word : answer.Subelements)
        static_cast<WordMon*>(word)->mask = 0xFFFF;
    SFrame frame;
    MessageUsual message = fixture::commandAndAnswerMessage(answer);
    frame.appendChild(&message);
    // The same message goes in twice, so a finished run gives two result rows, and one wrong word
    // from the responder is counted as two messages with errors.
    frame.appendChild(&message);
    frame.setParents();
    return frame;
}

// Lets the emulated bus run and polls as the window's timer does.
void pollUntilIdle(TstWindow* window)
{
    // Twenty steps of 300 us give 6 ms of emulated time. The loop doesn't look whether the run has
    // ended, so the callers check that themselves, and a longer frame needs more steps, as in
    // largestTimesOfTheBlockEditorRun().
    for (int i = 0; i < 20; ++i) {
        vx3emu_advance(300);
        // The slot is found by its name at run time and, being in the same thread, is called at
        // once, without an event loop. A slot renamed in the window would still compile here, but
        // the poll would no longer reach it.
        QMetaObject::invokeMethod(window, "timeUpdt");
    }
}

} // namespace

// QtTest calls init() before and cleanup() after each test function, and again for each row of a
// _data function, so every row gets a new stand and window. A test usually builds a local frame,
// copies it in with load(), selects an element with select(), acts on the widgets, and then
// compares the stand's frame, the tree and the results. Only folder_ keeps its content from one
// test to the next.
class TestTstWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void formObjectNames_data();
    void formObjectNames();
    void formStartsOnTheLastTabAndTheEmptyPage();
    void windowStartsOnTheBlockEditorInTheBriefLevel();
    void buttonsShowTheirIcons_data();
    void buttonsShowTheirIcons();

    void elementPicksTheEditorPage_data();
    void elementPicksTheEditorPage();
    void selectingNeverWritesIntoTheFrame();
    void pageEditsStoreWhatWasTyped();
    void monitoredBlockAndWordSwitches();
    void typedTimeIsRefusedOrShownAsKept_data();
    void typedTimeIsRefusedOrShownAsKept();
    void wordFieldGapIsStoredWhereItStands_data();
    void wordFieldGapIsStoredWhereItStands();
    void wordEditorIsWholeInsideItsBox_data();
    void wordEditorIsWholeInsideItsBox();
    void blockAndFaultPagesShowTheirTextsWhole_data();
    void blockAndFaultPagesShowTheirTextsWhole();
    void channelAnyIsRefusedForAGeneratedBlock();

    void messageCommands_data();
    void messageCommands();
    void commandsOnAnEmptyFrameDoNothing();
    void pastingTwiceInsertsIndependentCopies();
    void emptiedMessageIsRemovedAtTheNextEdit();
    void unofferedFaultFromAFileDoesNotAbort();
    void faultEditorEditsTheGeneratedWordOnly();
    void commandTakesTheShiftBeingTyped();
    void blockEditorAddsAMessage();

    void runShowsTheJudgedResults_data();
    void runShowsTheJudgedResults();
    void stopByTheUserStillReadsResults();
    void resultsColumnShowsItsLongestEntry();
    void loopingProgramRunsUntilStopped();
    void largestTimesOfTheBlockEditorRun();
    void editedTimesRunOrAreRefusedBeforeTheStart_data();
    void editedTimesRunOrAreRefusedBeforeTheStart();
    void refusedStartShowsAnErrorAndNoResults();
    void editingDuringARunIsSafe();
    void importExportFollowTabsAndRunState();

    void exportSuffixFollowsTheFilter_data();
    void exportSuffixFollowsTheFilter();
    void resultsRoundTripThroughTheirFile();
    void damagedResultsFileKeepsTheShownResults();
    void resultSelectionFollowsInTheProgramTree();

private:
    // Owns the window and the frame, results, record and control that the tests reach through it.
    // It is built anew for each row, so pointers into its frame or results must not be kept from
    // one test to another.
    std::unique_ptr<fixture::TesterStand> stand_;
    // Borrowed from stand_, never deleted here. It is null between cleanup() and the next init().
    TstWindow* window_ = nullptr;
    // Receives the program's messages through sink_. Many tests require it to be empty, so a
    // message nobody expected fails them. It is declared before sink_ and so outlives it when the
    // test object is destroyed.
    fixture::RecordedMessages messages_;
    std::unique_ptr<mko::core::Output::ScopedHandler> sink_;
    // Texts of the critical boxes raised since init(), in order. critical_ fills the list instead
    // of opening a box that would wait for a user.
    QStringList boxes_;
    std::unique_ptr<fixture::ScopedCriticalBox> critical_;
    // One folder for the whole test object, removed with it. Files stay in it between tests: two
    // tests write run.tstres there, each writing the file before it reads it.
    QTemporaryDir folder_;

    void load(const SFrame& frame)
    {
        // The assignment replaces the nodes of the stand's frame, so pointers taken from it before
        // are no longer usable. The parents are set before resyncTree(), so the tree is rebuilt
        // over a frame whose links are complete.
        stand_->frame() = frame;
        stand_->frame().setParents();
        window_->resyncTree();
    }
};

void TestTstWindow::init()
{
    // The lists are emptied before the handlers are installed, and the handlers are installed
    // before the stand is built, so what is reported while the window is being created already
    // counts for this test.
    messages_.texts.clear();
    boxes_.clear();
    sink_ = std::make_unique<mko::core::Output::ScopedHandler>(&messages_);
    critical_ = std::make_unique<fixture::ScopedCriticalBox>(
        [this](QWidget*, const QString&, const QString& text) { boxes_ << text; });
    stand_ = std::make_unique<fixture::TesterStand>();
    // A failure here ends init(), and QtTest then skips the test function, so no test runs with a
    // null window_.
    QVERIFY(stand_->ready());
    window_ = stand_->window();
}

void TestTstWindow::cleanup()
{
    // The borrowed pointer is dropped first, then its owner. The box and message handlers go last,
    // so whatever the window reports while it is being destroyed still lands in the lists and
    // opens no box.
    window_ = nullptr;
    stand_.reset();
    critical_.reset();
    sink_.reset();
}

// ---- form

void TestTstWindow::formObjectNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    // Names are paired with classes because the name alone can mislead: horizontalLayout and
    // verticalLayout are plain widgets, the layouts are hboxLayout and vboxLayout, and labelMask
    // is a group box.
    const QList<QPair<const char*, const char*>> widgets = {
        {"btnDelete", "QToolButton"}, {"btnUp", "QToolButton"}, {"btnDown", "QToolButton"},
        {"devWinBottomPanel", "DevWinBottomPanel"}, {"tree", "QTreeView"}, {"btnCopy", "QToolButton"},
        {"btnPaste", "QToolButton"}, {"tabs", "QTabWidget"}, {"tab_Add", "QWidget"}, {"tab_Edit", "QWidget"},
        {"stk_Edit", "QStackedWidget"}, {"page_Word", "QWidget"}, {"boxSync", "QGroupBox"},
        {"rbSyncData", "QRadioButton"}, {"rbSyncCmd", "QRadioButton"}, {"boxWordContent", "QGroupBox"},
        {"wordEdit", "WordContentEdit"}, {"labelMask", "QGroupBox"}, {"horizontalLayout", "QWidget"},
        {"hboxLayout", "QHBoxLayout"}, {"wrdMask", "HexWordEdit"}, {"chb_maskEnable", "QCheckBox"},
        {"page_Block", "QWidget"}, {"label", "QLabel"}, {"line", "QFrame"}, {"groupBox", "QGroupBox"},
        {"blkA", "QRadioButton"}, {"blkB", "QRadioButton"}, {"blkAny", "QRadioButton"},
        {"blkgroupBox", "QGroupBox"}, {"verticalLayout", "QWidget"}, {"vboxLayout", "QVBoxLayout"},
        {"blkResponse", "QRadioButton"}, {"blkTemplate", "QRadioButton"}, {"blkNoResponse", "QRadioButton"},
        {"blkRes", "QCheckBox"}, {"label_5", "QLabel"}, {"blkTime", "QLineEdit"}, {"label_4", "QLabel"},
        {"timeOut", "QCheckBox"}, {"page_Message", "QWidget"}, {"label_2", "QLabel"}, {"line_2", "QFrame"},
        {"label_7", "QLabel"}, {"msgOverlay", "QCheckBox"}, {"msgTime", "QLineEdit"}, {"label_8", "QLabel"},
        {"page_Spec", "QWidget"}, {"label_3", "QLabel"}, {"line_3", "QFrame"}, {"label_9", "QLabel"},
        {"label_10", "QLabel"}, {"specTime", "QLineEdit"}, {"page_Empty", "QWidget"}, {"tab_Error", "QWidget"},
        {"wordErrEdit", "TesterErrEdit"}, {"wordErrPresent", "QCheckBox"}, {"tab_Res", "QWidget"},
        {"RunBut", "QPushButton"}, {"StopBut", "QPushButton"}, {"allErrors", "QLineEdit"},
        {"chbSynFrame", "QCheckBox"}, {"ViewRes", "QTreeView"}, {"tab_Adding", "QWidget"},
        {"groupBox_2", "QGroupBox"}, {"generBut", "QPushButton"}, {"groupBox_3", "QGroupBox"},
        {"dumpBut", "QPushButton"}};
    for (const auto& widget : widgets)
        QTest::newRow(widget.first) << QString::fromLatin1(widget.first) << QString::fromLatin1(widget.second);
}

void TestTstWindow::formObjectNames()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    // The form is set up on a bare widget, so the test sees what setupUi() builds, before the
    // window class changes any of it.
    QWidget form;
    Ui::TstWindow ui;
    ui.setupUi(&form);
    // The search is for QObject, not QWidget, because two of the names belong to layouts.
    QObject* found = form.findChild<QObject*>(name);
    QVERIFY2(found, qPrintable(name));
    // inherits() also accepts a derived class, so a widget may be promoted to a more special type
    // without breaking the test. On failure the real class name is printed.
    QVERIFY2(found->inherits(className.toLatin1().constData()), found->metaObject()->className());
}

void TestTstWindow::formStartsOnTheLastTabAndTheEmptyPage()
{
    QWidget form;
    Ui::TstWindow ui;
    ui.setupUi(&form);
    QCOMPARE(form.objectName(), QStringLiteral("TstWindow"));
    QCOMPARE(form.size(), QSize(732, 500));
    // This is the state of the bare form: five tabs with the last one open. The window changes it
    // when it starts, to four tabs with the first one open, as
    // windowStartsOnTheBlockEditorInTheBriefLevel() checks.
    QCOMPARE(ui.tabs->currentIndex(), 4);
    QCOMPARE(ui.tabs->currentWidget(), ui.tab_Adding);
    QCOMPARE(ui.stk_Edit->currentWidget(), ui.page_Empty);
    QStringList tabTexts;
    for (int i = 0; i < ui.tabs->count(); ++i)
        tabTexts << ui.tabs->tabText(i);
    QCOMPARE(tabTexts, QStringList({QStringLiteral("Добавить"), QStringLiteral("Изменить"), QStringLiteral("Ошибки"),
                                    QStringLiteral("Пуск"), QStringLiteral("Дополнительно")}));
    QVERIFY(!ui.wordErrEdit->isEnabled());
    QVERIFY(ui.msgTime->isReadOnly());
    QVERIFY(ui.allErrors->isReadOnly());
    QCOMPARE(ui.groupBox->title(), QStringLiteral(" Канал : "));
}

// The item and run buttons show the program's shared icons even in a process that loads
// nothing but this module (as here): the window itself makes sure they are registered.
void TestTstWindow::buttonsShowTheirIcons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("resource");
    QTest::newRow("delete") << "btnDelete" << ":/icon/item/manip/delete";
    QTest::newRow("copy") << "btnCopy" << ":/icon/item/manip/copy";
    QTest::newRow("paste") << "btnPaste" << ":/icon/item/manip/paste";
    QTest::newRow("up") << "btnUp" << ":/icon/item/row/up";
    QTest::newRow("down") << "btnDown" << ":/icon/item/row/down";
    QTest::newRow("run") << "RunBut" << ":/icon/verb/run";
    QTest::newRow("stop") << "StopBut" << ":/icon/verb/stop";
}

void TestTstWindow::buttonsShowTheirIcons()
{
    QFETCH(QString, button);
    QFETCH(QString, resource);
    // Checking the resource by itself tells two failures apart: icons that were never registered,
    // and a button that was given no icon.
    QVERIFY2(QFile::exists(resource), qPrintable(resource));
    const QAbstractButton* found = window_->findChild<QAbstractButton*>(button);
    QVERIFY2(found, qPrintable(button));
    // An icon made from a missing resource gives a null pixmap. The test proves that the button
    // has a picture, not which picture it is.
    QVERIFY(!found->icon().pixmap(16).isNull());
}

void TestTstWindow::windowStartsOnTheBlockEditorInTheBriefLevel()
{
    QCOMPARE(window_->tabs->count(), 4);
    QCOMPARE(window_->tabs->currentWidget(), window_->tab_Add);
    QCOMPARE(window_->stk_Edit->currentWidget(), window_->page_Empty);
    // The form's size, or larger where the word editor needs more room with this system's
    // fonts; the user cannot resize it.
    QVERIFY(window_->width() >= 732 && window_->height() >= 500);
    // Equal minimum and maximum sizes are what fix the window's size.
    QCOMPARE(window_->minimumSize(), window_->size());
    QCOMPARE(window_->maximumSize(), window_->size());
    // The results column starts at 180, the width resultsColumnShowsItsLongestEntry() takes as the
    // least it may shrink to.
    QCOMPARE(window_->ViewRes->columnWidth(0), 180);
    QVERIFY(window_->blkResponse->isChecked());
    QVERIFY(!window_->blkResponse->isEnabled());
    // An empty frame: nothing to run, nothing to export.
    QVERIFY(!window_->RunBut->isEnabled());
    QVERIFY(!window_->StopBut->isEnabled());
    QVERIFY(!stand_->record()->is_export_enabled());
    QVERIFY(stand_->record()->is_import_enabled());
    // The detailed level brings the fifth tab back at the end, so positions 0 to 3 mean the same
    // tabs in both levels. importExportFollowTabsAndRunState() relies on those positions.
    window_->devWinBottomPanel->setMode(DevWinBottomPanel::stDETAILED);
    QCOMPARE(window_->tabs->count(), 5);
    QCOMPARE(window_->tabs->tabText(4), QStringLiteral("Дополнительно"));
    window_->devWinBottomPanel->setMode(DevWinBottomPanel::stBRIEF);
    QCOMPARE(window_->tabs->count(), 4);
}

// ---- editing

void TestTstWindow::elementPicksTheEditorPage_data()
{
    QTest::addColumn<QList<int>>("path");
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("deletable");
    QTest::addColumn<bool>("maskShown");    // words
    QTest::addColumn<bool>("judgeShown");   // blocks
    // Left empty for the word pages, which have no time field; the test doesn't compare it there.
    QTest::addColumn<QString>("time");      // the page's time field

    // Only messages can be deleted: the rows with a path of one position have the delete button
    // enabled, those of blocks and words have it disabled.
    QTest::newRow("formatted message") << QList<int>{0} << "page_Message" << true << false << false << "6";
    QTest::newRow("generated block") << QList<int>{0, 0} << "page_Block" << false << false << false << "6";
    QTest::newRow("generated word") << QList<int>{0, 0, 0} << "page_Word" << false << false << false << "";
    QTest::newRow("monitored block") << QList<int>{0, 1} << "page_Block" << false << false << true << "30";
    QTest::newRow("monitored word") << QList<int>{0, 1, 0} << "page_Word" << false << true << false << "";
    QTest::newRow("control message") << QList<int>{1} << "page_Spec" << true << false << false << "40";
    QTest::newRow("unformatted message") << QList<int>{2} << "page_Message" << true << false << false << "10";
}

void TestTstWindow::elementPicksTheEditorPage()
{
    QFETCH(QList<int>, path);
    QFETCH(QString, page);
    QFETCH(bool, deletable);
    QFETCH(bool, maskShown);
    QFETCH(bool, judgeShown);
    QFETCH(QString, time);

    load(everyKind());
    BaseType* node = at(stand_->frame(), path);
    select(window_, node);
    // Compares addresses, not contents: the window must work on the stand's own node, or its edits
    // would never reach the frame.
    QCOMPARE(window_->currentElement().item(), node);
    QCOMPARE(window_->stk_Edit->currentWidget()->objectName(), page);
    QCOMPARE(window_->btnDelete->isEnabled(), deletable);
    if (page == QStringLiteral("page_Word")) {
        // isHidden() tells whether the widget itself was hidden. isVisible() would be false for
        // every widget here, because this test never shows the window.
        QCOMPARE(!window_->wrdMask->isHidden(), maskShown);
        // Mask and fault exclude each other: a monitored word has a mask and takes no fault, a
        // generated word the reverse.
        QCOMPARE(window_->wordErrPresent->isEnabled(), !maskShown);
        QCOMPARE(int(window_->wordEdit->value()), int(static_cast<SWord*>(node)->value));
    }
    if (page == QStringLiteral("page_Block")) {
        QCOMPARE(!window_->blkRes->isHidden(), judgeShown);
        QCOMPARE(window_->blkTime->text(), time);
    }
    if (page == QStringLiteral("page_Message"))
        QCOMPARE(window_->msgTime->text(), time);
    if (page == QStringLiteral("page_Spec"))
        QCOMPARE(window_->specTime->text(), time);
}

void TestTstWindow::selectingNeverWritesIntoTheFrame()
{
    SFrame frame = everyKind();
    // A monitored word without a mask and a generated word with a fault.
    static_cast<WordMon*>(at(frame, {0, 1, 0}))->mask = 0;
    auto* faulty = static_cast<WordGSW*>(at(frame, {2, 0, 1}));
    faulty->error = true;
    faulty->error_def.detail = PARITY_INVERT;
    load(frame);
    // Copied after load(), so the comparison at the end sees only what the selections themselves
    // changed.
    const SFrame before = stand_->frame();
    // The list returns to {0, 1, 0} and {0} after visiting the faulty word, so pages that were
    // filled before are filled again with other values. Filling a field raises the same change
    // signals as typing does, and a page that took them for edits would write the previous
    // element's values into the new one.
    for (const QList<int>& path : QList<QList<int>>{{0}, {0, 0}, {0, 0, 0}, {0, 1}, {0, 1, 0}, {1}, {2}, {2, 0},
                                                    {2, 0, 1}, {0, 1, 0}, {0}})
        select(window_, at(stand_->frame(), path));
    // The two frames are separate objects with different addresses, so they are compared by
    // content.
    QVERIFY(sameNode(&before, &stand_->frame()));
}

void TestTstWindow::pageEditsStoreWhatWasTyped()
{
    load(everyKind());
    SFrame& frame = stand_->frame();
    auto* pause = static_cast<MessageTerminal*>(frame.child(1));
    pause->Subelements.clear();
    select(window_, pause);
    // setText() sends no end-of-editing signal, so the value has to be stored at the change of the
    // text itself. The fraction is cut off, not rounded: 12.7 gives 12.
    window_->specTime->setText(QStringLiteral("12.7"));
    QCOMPARE(pause->time, 12u);
    // Time fields take no negative values.
    window_->specTime->setText(QStringLiteral("-3.9"));
    QCOMPARE(pause->time, 0u);

    BaseType* block = frame.child(0)->child(0);
    select(window_, block);
    window_->blkTime->setText(QStringLiteral("15"));
    // A generated block has no time of its own here: what is typed on the block's page is stored
    // as the gap of its first word.
    QCOMPARE(static_cast<WordGSW*>(block->child(0))->gap, 15u);
    // setText() goes past the checks that apply to typed keys, so even letters can get into the
    // field. Text that is no number is stored as 0.
    window_->blkTime->setText(QStringLiteral("abc"));
    QCOMPARE(static_cast<WordGSW*>(block->child(0))->gap, 0u);

    auto* word = static_cast<WordGSW*>(block->child(0));
    select(window_, word);
    // The signal is sent in the editor's name, which tests how the window stores a word without
    // depending on how the hex and binary fields are typed into.
    emit window_->wordEdit->valueModified(0x1234);
    QCOMPARE(int(word->value), 0x1234);
    // With the command sync the word can be read as a command or status word, so the tabs with its
    // fields must be open.
    window_->rbSyncCmd->click();
    QCOMPARE(word->sync, Com_StatWord);
    QVERIFY(!window_->wordEdit->fieldTabsDisabled());
    window_->wordErrPresent->click();
    QVERIFY(word->error);
    QVERIFY(window_->wordErrEdit->isEnabled());
}

void TestTstWindow::monitoredBlockAndWordSwitches()
{
    load(everyKind());
    auto* block = static_cast<BlockMonitor*>(stand_->frame().child(0)->child(1));
    select(window_, block);
    QVERIFY(window_->timeOut->isChecked());
    // The switch is on when the block has a time limit, so this click turns the limit off: the
    // block waits without end and its time field has nothing to say.
    window_->timeOut->click();
    QVERIFY(block->infinity);
    QVERIFY(!window_->blkTime->isEnabled());
    // Switching the judging off stores Ignore and disables the kinds of check. The second click
    // below switches it on again, because the choice of "no answer" can be clicked only while the
    // kinds are enabled.
    window_->blkRes->click();
    QCOMPARE(block->check_type, Ignore);
    QVERIFY(!window_->blkTemplate->isEnabled());
    window_->blkRes->click();
    window_->blkNoResponse->click();
    QCOMPARE(block->check_type, Absense);

    auto* word = static_cast<WordMon*>(block->child(0));
    select(window_, word);
    QVERIFY(window_->chb_maskEnable->isChecked());
    // There is no separate flag for a mask that is off: it is stored as mask 0, and the mask field
    // is disabled.
    window_->chb_maskEnable->click();
    QCOMPARE(int(word->mask), 0);
    QVERIFY(!window_->wrdMask->isEnabled());
}

// A time is whole microseconds that the project file keeps: a block time takes no sign or
// fraction, and a time beyond the longest one shows the time kept once the edit ends, the
// same the saved project holds.
void TestTstWindow::typedTimeIsRefusedOrShownAsKept_data()
{
    QTest::addColumn<QList<int>>("path"); // of the element edited
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("whileTyping");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<QByteArray>("stored");
    const QList<int> block{0, 0}, pause{1};
    // The minus sign is refused as it is typed, so the field shows 5 from the start and there is
    // nothing to correct at the end.
    QTest::newRow("block time -5") << block << "blkTime" << "-5" << "5" << "5" << QByteArray("<gap>5</gap>");
    // The field takes ten digits, so the eleventh 9 is dropped. The ten left are still above the
    // largest time kept, 2147483647, and the field comes down to it when the edit ends.
    QTest::newRow("block time of 11 digits")
        << block << "blkTime" << "99999999999" << "9999999999" << "2147483647" << QByteArray("<gap>2147483647</gap>");
    // One above the largest time kept, the nearest number that has to be brought down.
    QTest::newRow("block time 2147483648")
        << block << "blkTime" << "2147483648" << "2147483648" << "2147483647" << QByteArray("<gap>2147483647</gap>");
    // A control message's time is typed as a real number: its whole part is kept, with its
    // sign, then its range (no time is below 0).
    QTest::newRow("pause 12.7") << pause << "specTime" << "12.7" << "12.7" << "12" << QByteArray("<time>12</time>");
    QTest::newRow("pause -3.9") << pause << "specTime" << "-3.9" << "-3.9" << "0" << QByteArray("<time>0</time>");
    QTest::newRow("pause 4294967295")
        << pause << "specTime" << "4294967295" << "4294967295" << "2147483647" << QByteArray("<time>2147483647</time>");
}

void TestTstWindow::typedTimeIsRefusedOrShownAsKept()
{
    QFETCH(QList<int>, path);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, whileTyping);
    QFETCH(QString, kept);
    QFETCH(QByteArray, stored);
    load(everyKind());
    // Real key events need a shown and active window: without it the field gets no focus, and Tab
    // would not end the edit.
    window_->show();
    QApplication::setActiveWindow(window_);
    QVERIFY(QTest::qWaitForWindowActive(window_));
    select(window_, at(stand_->frame(), path));
    window_->tabs->setCurrentWidget(window_->tab_Edit);
    auto* edit = window_->findChild<QLineEdit*>(field);
    QVERIFY(edit && edit->isVisible() && edit->isEnabled());
    QTest::mouseClick(edit, Qt::LeftButton);
    // Selects the old time, so that the typed digits replace it instead of being added to it.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, typed);
    // Checked before Tab, so that what the keys refuse is seen apart from what the end of the edit
    // corrects.
    QCOMPARE(edit->text(), whileTyping);
    QTest::keyClick(edit, Qt::Key_Tab);
    QCOMPARE(edit->text(), kept);

    // Two steps, in this order: the devices' configurations are brought up to date, then the
    // workspace is written. Without the first the file could hold the time from before the edit.
    mko::core::application().device_mgr()->sync_devices(mko::core::DeviceMgr::syncConfigs);
    QVERIFY(mko::core::application().save_workspace());
    const QByteArray saved = fixture::file_bytes(mko::core::application().workspace()->file_name());
    QVERIFY2(saved.contains(stored), saved.constData());
    // Selected again, the element shows the same time.
    select(window_, at(stand_->frame(), {2}));
    select(window_, at(stand_->frame(), path));
    QCOMPARE(edit->text(), kept);
}

// A digit deleted in the middle of the word's hex or binary field leaves a blank that reads as
// 0 in its place. Once the user leaves the field, it shows the word the tree, the other view
// and the saved project hold.
void TestTstWindow::wordFieldGapIsStoredWhereItStands_data()
{
    QTest::addColumn<QString>("field");
    // The position, counted from 0 at the left, in front of the digit to delete: 1 in "1234"
    // stands before the 2.
    QTest::addColumn<int>("cursor");
    QTest::addColumn<int>("leave");
    QTest::addColumn<QString>("hex");
    QTest::addColumn<QString>("binary");
    QTest::addColumn<QByteArray>("stored");
    // The word is 1234: its 2 deleted; its bit 12 deleted.
    QTest::newRow("hex, Tab") << "hexWordEdit" << 1 << int(Qt::Key_Tab) << "1034" << "0001000000110100"
                              << QByteArray("<value>1034</value>");
    // Position 3 stands before the fourth binary digit, bit 15 - 3 = 12. The word 0001001000110100
    // loses that 1 and becomes 0000001000110100, which is 0234.
    QTest::newRow("binary, Return") << "binWordEdit" << 3 << int(Qt::Key_Return) << "0234" << "0000001000110100"
                                    << QByteArray("<value>0234</value>");
}

void TestTstWindow::wordFieldGapIsStoredWhereItStands()
{
    QFETCH(QString, field);
    QFETCH(int, cursor);
    QFETCH(int, leave);
    QFETCH(QString, hex);
    QFETCH(QString, binary);
    QFETCH(QByteArray, stored);
    SFrame frame = everyKind();
    auto* word = static_cast<SWord*>(at(frame, {0, 0, 0}));
    word->value = 0x1234;
    load(frame);
    // The first pointer leads into the local frame, which the window never sees. The edited word
    // is the one at the same path in the stand's frame.
    word = static_cast<SWord*>(at(stand_->frame(), {0, 0, 0}));
    window_->show();
    QApplication::setActiveWindow(window_);
    QVERIFY(QTest::qWaitForWindowActive(window_));
    select(window_, word);
    window_->tabs->setCurrentWidget(window_->tab_Edit);
    QCOMPARE(window_->stk_Edit->currentWidget(), window_->page_Word);
    auto* edit = window_->wordEdit->findChild<IntEdit*>(field);
    QVERIFY(edit);
    // The focus is set directly, not by a mouse click, so that the cursor stands exactly where the
    // row puts it.
    edit->setFocus();
    QVERIFY(edit->hasFocus());
    edit->setCursorPosition(cursor);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClick(edit, Qt::Key(leave));

    const int value = hex.toInt(nullptr, 16);
    QCOMPARE(int(word->value), value);
    // displayText() is what the user sees. Both views are compared, so the field that was not
    // edited must follow the one that was.
    QCOMPARE(window_->wordEdit->findChild<HexWordEdit*>("hexWordEdit")->displayText(), hex);
    QCOMPARE(window_->wordEdit->findChild<BinWordEdit*>("binWordEdit")->displayText(), binary);
    // The tree's line of the word.
    TextBlock line(80);
    tst::render_item(line, ComplexIndex(word));
    QString shown;
    // The line may be made of several parts, so they are joined first; the search then doesn't
    // depend on where one part ends.
    for (const TextBlock::Line& part : line.lines())
        shown += part.text;
    QVERIFY2(shown.contains(hex, Qt::CaseInsensitive), qPrintable(shown));

    mko::core::application().device_mgr()->sync_devices(mko::core::DeviceMgr::syncConfigs);
    QVERIFY(mko::core::application().save_workspace());
    const QByteArray saved = fixture::file_bytes(mko::core::application().workspace()->file_name());
    QVERIFY2(saved.contains(stored), saved.constData());
    // The old word must be gone as well: finding the new value alone would not show that it
    // replaced 1234.
    QVERIFY(!saved.contains("<value>1234</value>"));
}

// Every field and label of the word editor lies whole inside "Содержимое слова", also those
// of a mode command such as 0C00 (terminal 1, subaddress 0), and those of the status tab.
void TestTstWindow::wordEditorIsWholeInsideItsBox_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("name");
    for (const char* name : {"hexWordLabel", "hexWordEdit", "binWordLabel", "binWordEdit", "specFieldsLabel",
                             "rtAddressLabel", "rtAddressEdit", "trLabel", "trCmBox", "subAddressEdit",
                             "subAddressLabel", "modeCmdChBox", "dataCntLabel", "dataCntEdit", "modeCmdLabel",
                             "modeCmdCmBox", "modeCmdWithDataChBox"})
        QTest::newRow(QByteArray(QByteArray("command word: ") + name).constData()) << 0 << QString::fromLatin1(name);
    for (const char* name : {"rtAddressLabel", "rtAddressEdit", "errorChBox", "instrChBox", "srvReqChBox", "reserv1ChBox", "reserv2ChBox", "reserv3ChBox",
                             "reservLabel", "broadcastChBox", "busyChBox", "subsysChBox", "dynBCAcceptChBox",
                             "terminalChBox"})
        QTest::newRow(QByteArray(QByteArray("status word: ") + name).constData()) << 1 << QString::fromLatin1(name);
}

void TestTstWindow::wordEditorIsWholeInsideItsBox()
{
    QFETCH(int, tab);
    QFETCH(QString, name);
    SFrame frame = everyKind();
    auto* word = static_cast<SWord*>(at(frame, {0, 0, 0}));
    // In binary 00001 1 00000 00000: terminal 1, the transmit bit, subaddress 0 and count 0.
    // Subaddress 0 makes it a mode command, so the mode command list is in use and is checked
    // together with the ordinary fields.
    word->value = 0x0C00;
    word->sync = Com_StatWord;
    load(frame);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_));
    select(window_, at(stand_->frame(), {0, 0, 0}));
    window_->tabs->setCurrentWidget(window_->tab_Edit);
    QCOMPARE(window_->stk_Edit->currentWidget(), window_->page_Word);
    window_->wordEdit->findChild<QTabWidget*>("tabWidget")->setCurrentIndex(tab);
    // Lets the pending layout work finish, because positions and sizes are read right after this.
    QCoreApplication::processEvents();

    // The two field editors both have an address label and field: each is looked up in its tab.
    const char* const tabs[] = {"cmdWordTab", "statWordTab"};
    auto* page = window_->wordEdit->findChild<QWidget*>(QLatin1String(tabs[tab]));
    QVERIFY(page);
    auto* widget = page->findChild<QWidget*>(name);
    // Names that are not inside the tab are looked for in the whole word editor. The tab comes
    // first because a search of the whole editor could return the address field of the other tab.
    if (!widget)
        widget = window_->wordEdit->findChild<QWidget*>(name);
    QVERIFY(widget);
    QVERIFY(widget->isVisible());
    // Nothing of it is cut off by the box or any widget between.
    QCOMPARE(widget->visibleRegion().boundingRect(), widget->rect());
    QGroupBox* box = window_->boxWordContent;
    // The widget can lie several parents deep, so its corner is carried over into the box's own
    // coordinates before it is compared with the box's inner area.
    const QRect inBox(widget->mapTo(box, QPoint(0, 0)), widget->size());
    QVERIFY2(box->contentsRect().contains(inBox),
             qPrintable(QStringLiteral("%1 at %2,%3 %4x%5").arg(name).arg(inBox.x()).arg(inBox.y()).arg(inBox.width()).arg(inBox.height())));
    // A label or a check box shows its whole text.
    if (qobject_cast<QLabel*>(widget) || qobject_cast<QAbstractButton*>(widget))
        QVERIFY2(widget->width() >= widget->sizeHint().width(), qPrintable(name));
    if (name == QLatin1String("modeCmdCmBox"))
        QVERIFY(widget->isEnabled()); // a mode command
}

// At the window's default size: the monitored block's delay label beside its field, and the
// fault editor's sync-form list beside its radio button, each whole and apart.
void TestTstWindow::blockAndFaultPagesShowTheirTextsWhole_data()
{
    QTest::addColumn<QList<int>>("path"); // the element selected
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("label");  // shown whole
    QTest::addColumn<QString>("field");  // beside it, not over it, and whole in the window
    const QList<int> monitored{0, 1}, word{0, 0, 0};
    QTest::newRow("delay of a monitored block") << monitored << "tab_Edit" << "label_4" << "blkTime";
    QTest::newRow("sync form of a fault") << word << "tab_Error" << "syncFormRB" << "syncFormCmBox";
}

void TestTstWindow::blockAndFaultPagesShowTheirTextsWhole()
{
    QFETCH(QList<int>, path);
    QFETCH(QString, tab);
    QFETCH(QString, label);
    QFETCH(QString, field);
    load(everyKind());
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_));
    select(window_, at(stand_->frame(), path));
    // The row names the tab, because the two pairs of widgets are on different tabs and only those
    // on the open one have a visible area to measure.
    window_->tabs->setCurrentWidget(window_->findChild<QWidget*>(tab));
    QCoreApplication::processEvents();
    // TAVRIN_TESTER_PICTURES=<folder> keeps the page as the user sees it.
    const QString pictures = qEnvironmentVariable("TAVRIN_TESTER_PICTURES");
    if (!pictures.isEmpty())
        window_->grab().save(QDir(pictures).filePath(QString::fromLatin1(QTest::currentDataTag()) + ".png"));

    // Looked up in the tab shown: the block editor of another tab has a label of the same name.
    auto* page = window_->findChild<QWidget*>(tab);
    auto* text = page->findChild<QWidget*>(label);
    auto* beside = page->findChild<QWidget*>(field);
    QVERIFY(text && text->isVisible() && beside && beside->isVisible());
    QVERIFY2(text->width() >= text->sizeHint().width(),
             qPrintable(QStringLiteral("%1 wide, %2 needed").arg(text->width()).arg(text->sizeHint().width())));
    // Both areas are taken in the window's coordinates, since a label and its field may have
    // different parents and their own positions could not be compared.
    const QRect textArea(text->mapTo(window_, QPoint(0, 0)), text->size());
    const QRect fieldArea(beside->mapTo(window_, QPoint(0, 0)), beside->size());
    QVERIFY2(!textArea.intersects(fieldArea), qPrintable(QStringLiteral("%1 over %2").arg(field, label)));
    // The visible region is what remains of a widget after its parents have clipped it, so it
    // equals the full rectangle only when nothing is cut off.
    for (QWidget* widget : {text, beside})
        QCOMPARE(widget->visibleRegion().boundingRect(), widget->rect());
    // A list shows its longest entry whole.
    if (qobject_cast<QComboBox*>(beside))
        QVERIFY2(beside->width() >= beside->sizeHint().width(),
             qPrintable(QStringLiteral("%1 wide, %2 needed").arg(beside->width()).arg(beside->sizeHint().width())));
}

void TestTstWindow::channelAnyIsRefusedForAGeneratedBlock()
{
    load(everyKind());
    auto* generated = static_cast<BlockGenerate*>(stand_->frame().child(2)->child(0));
    select(window_, generated);
    QVERIFY(window_->blkB->isChecked());
    // setChecked() works even on a disabled button, where click() would do nothing, so the refusal
    // itself is tested. The block must keep channel B, and the page must go back to showing B.
    window_->blkAny->setChecked(true);
    QCOMPARE(generated->channel, B);
    QVERIFY(window_->blkB->isChecked());
    window_->blkA->click();
    QCOMPARE(generated->channel, A);

    // The same choice is accepted for a monitored block, so the refusal depends on the kind of
    // block and not on the button.
    auto* monitored = static_cast<BlockMonitor*>(stand_->frame().child(0)->child(1));
    select(window_, monitored);
    window_->blkAny->click();
    QCOMPARE(monitored->channel, any);
}

void TestTstWindow::messageCommands_data()
{
    QTest::addColumn<QString>("commands"); // letters: d delete, c copy, p paste, u up, n down
    QTest::addColumn<int>("row");          // the current message before
    QTest::addColumn<QString>("order");
    QTest::addColumn<int>("currentRow");

    QTest::newRow("delete first") << "d" << 0 << "BC" << 0;
    // The current row keeps its number and so passes to the message that moved up: without B, row
    // 1 is C. Only after the last message is deleted does it step back, from 2 to 1.
    QTest::newRow("delete middle") << "d" << 1 << "AC" << 1;
    QTest::newRow("delete last") << "d" << 2 << "AB" << 1;
    // The copy of B is put in at the current row, and the row number stays 1.
    QTest::newRow("copy, paste") << "cp" << 1 << "ABBC" << 1;
    QTest::newRow("up") << "u" << 1 << "BAC" << 0;
    QTest::newRow("up the last") << "u" << 2 << "ACB" << 1;
    QTest::newRow("up the first: nothing") << "u" << 0 << "ABC" << 0;
    QTest::newRow("down the first") << "n" << 0 << "BAC" << 1;
    QTest::newRow("down the middle") << "n" << 1 << "ACB" << 2;
    QTest::newRow("down the last stays last") << "n" << 2 << "ABC" << 2;
    // From ABC with B current, "u" gives BAC with row 0 current and leaves B ready to paste; "p"
    // then puts another B at row 0, which gives BBAC. No copy command is needed.
    QTest::newRow("a move leaves the moved message to paste") << "up" << 1 << "BBAC" << 0;
}

void TestTstWindow::messageCommands()
{
    QFETCH(QString, commands);
    QFETCH(int, row);
    QFETCH(QString, order);
    QFETCH(int, currentRow);

    load(threeMessages());
    // Watches the model's signals during the commands and fails the test if rows are inserted,
    // removed or moved without the announcements a view depends on. It is made after load(), so it
    // follows only the commands.
    QAbstractItemModelTester tester(window_->treeModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    select(window_, stand_->frame().child(row));
    for (QChar command : commands) {
        switch (command.toLatin1()) {
        case 'd': window_->btnDelete->click(); break;
        case 'c': window_->btnCopy->click(); break;
        case 'p': window_->btnPaste->click(); break;
        case 'u': window_->btnUp->click(); break;
        case 'n': window_->btnDown->click(); break;
        default: QFAIL("unknown command");
        }
    }
    // The local "order" fetched from the row hides the function of that name, which is why the
    // function is called with the leading colons.
    QCOMPARE(::order(stand_->frame()), order);
    QCOMPARE(window_->treeModel()->rowCount(), order.size());
    QCOMPARE(window_->currentElement().item(), stand_->frame().child(currentRow));
    // The element being edited and the highlighted line are checked separately, because a command
    // could update one and leave the other behind.
    QCOMPARE(window_->tree->currentIndex(), window_->treeModel()->index(currentRow, 0));
}

void TestTstWindow::commandsOnAnEmptyFrameDoNothing()
{
    // No frame was loaded, so these clicks meet the empty frame of a new stand, with nothing
    // current and nothing copied.
    window_->btnDelete->click();
    window_->btnCopy->click();
    window_->btnPaste->click();
    window_->btnUp->click();
    window_->btnDown->click();
    QCOMPARE(stand_->frame().childCount(), 0);

    // Deleting the only message leaves nothing current.
    SFrame one;
    const MessageUsual message = fixture::message(fixture::generatedBlock(1));
    one.appendChild(&message);
    load(one);
    select(window_, stand_->frame().child(0));
    window_->btnDelete->click();
    QCOMPARE(stand_->frame().childCount(), 0);
    // With no message left to step to, the current element becomes invalid, and running and
    // exporting are switched off as they are in a new window.
    QVERIFY(!window_->currentElement().isValid());
    QVERIFY(!window_->RunBut->isEnabled());
    QVERIFY(!stand_->record()->is_export_enabled());
}

void TestTstWindow::pastingTwiceInsertsIndependentCopies()
{
    load(threeMessages());
    select(window_, stand_->frame().child(0));
    window_->btnPaste->click(); // nothing copied yet
    QCOMPARE(stand_->frame().childCount(), 3);
    window_->btnCopy->click();
    window_->btnPaste->click();
    window_->btnPaste->click();
    QCOMPARE(::order(stand_->frame()), QStringLiteral("AAABC"));
    // Changes the word in the first message only. The string starts with D and the two other A's
    // stay, so neither paste shares its word with the copy or with the message it came from.
    static_cast<WordGSW*>(stand_->frame().child(0)->child(0)->child(0))->value = 0xD;
    QCOMPARE(::order(stand_->frame()), QStringLiteral("DAABC"));
}

void TestTstWindow::emptiedMessageIsRemovedAtTheNextEdit()
{
    SFrame frame = threeMessages();
    frame.child(1)->deleteChildren(); // B loses its blocks
    load(frame);
    QAbstractItemModelTester tester(window_->treeModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    // An edit of a neighbour's word removes the empty message; the edited word stays current.
    auto* word = static_cast<WordGSW*>(stand_->frame().child(0)->child(0)->child(0));
    // Selecting is enough to make the window check the frame; no value is changed here. The
    // emptied message B goes, which leaves two messages.
    select(window_, word);
    QCOMPARE(stand_->frame().childCount(), 2);
    // The address is still the same, so removing a neighbour neither replaced the edited word nor
    // moved the selection away from it.
    QCOMPARE(window_->currentElement().item(), static_cast<BaseType*>(word));
    QVERIFY(window_->lastReport().contains(QStringLiteral("Сообщение не содержало блоков и было удалено.")));

    // The empty message itself current: it goes, and a neighbour becomes current.
    SFrame again = threeMessages();
    again.child(2)->deleteChildren();
    load(again);
    // Here the selected element is itself the one to be removed. Row 2 disappears, and the
    // selection steps back to row 1, message B.
    select(window_, stand_->frame().child(2));
    QCOMPARE(::order(stand_->frame()), QStringLiteral("AB"));
    QCOMPARE(window_->currentElement().item(), stand_->frame().child(1));
    QCOMPARE(window_->tree->currentIndex(), window_->treeModel()->index(1, 0));
    emit window_->wordEdit->valueModified(0x0001); // not a word: nothing to store, nothing breaks
    QCOMPARE(stand_->frame().childCount(), 2);
}

void TestTstWindow::unofferedFaultFromAFileDoesNotAbort()
{
    SFrame frame = threeMessages();
    auto* word = static_cast<WordGSW*>(frame.child(1)->child(0)->child(0));
    word->error = true;
    // A fault kind that the fault editor cannot show as editable. It is written to a file and read
    // back, so the value takes the path by which such a kind would reach the window.
    word->error_def.detail = ErrorDetail(17);
    const QString file = folder_.filePath(QStringLiteral("fault17.tstfrm"));
    tst::saveFrame(frame, file);
    stand_->control()->load_frame(file);
    auto* loaded = static_cast<WordGSW*>(stand_->frame().child(1)->child(0)->child(0));
    select(window_, loaded);
    QCOMPARE(window_->stk_Edit->currentWidget(), window_->page_Word);
    QVERIFY(window_->wordErrPresent->isChecked());
    // The fault switch shows that the word has a fault, but the editor doesn't offer it for
    // editing, and the number 17 stays in the word. A window that put an offered kind in its place
    // would change the user's program merely by showing it.
    QVERIFY(!window_->wordErrEdit->showsEditable());
    QCOMPARE(int(loaded->error_def.detail), 17);
    QVERIFY(messages_.texts.isEmpty());
}

void TestTstWindow::faultEditorEditsTheGeneratedWordOnly()
{
    SFrame frame = everyKind();
    auto* word = static_cast<WordGSW*>(at(frame, {2, 0, 1}));
    word->error = true;
    word->error_def.detail = PARITY_INVERT;
    load(frame);
    auto* shown = static_cast<WordGSW*>(at(stand_->frame(), {2, 0, 1}));
    select(window_, shown);
    QVERIFY(window_->wordErrEdit->isEnabled());
    QCOMPARE(window_->wordErrEdit->value().detail, int(PARITY_INVERT));
    ErrorDefWidget skip;
    skip.detail = SKIP;
    skip.x = 6;
    // The editor's signal is sent with a whole new fault, and both the kind and the shift count
    // must reach the word.
    emit window_->wordErrEdit->valueChanged(skip);
    QCOMPARE(shown->error_def.detail, SKIP);
    QCOMPARE(shown->error_def.x, 6);
    // A monitored word takes no fault.
    auto* monitored = static_cast<WordMon*>(at(stand_->frame(), {0, 1, 0}));
    select(window_, monitored);
    QVERIFY(!window_->wordErrEdit->isEnabled());
    const SFrame before = stand_->frame();
    // The same signal with a monitored word current must change nothing. The frame is compared as
    // a whole, so a fault written to the word selected before would be noticed too.
    emit window_->wordErrEdit->valueChanged(skip);
    QVERIFY(sameNode(&before, &stand_->frame()));
}

// The shift of a fault is taken when its typing ends: a command's key pressed while it is
// typed (here one that saves the project) first ends that edit, so the project holds the
// shift the field shows.
void TestTstWindow::commandTakesTheShiftBeingTyped()
{
    SFrame frame = everyKind();
    auto* word = static_cast<WordGSW*>(at(frame, {2, 0, 1}));
    word->error = true;
    // A kind of fault that uses the shift, so its field is enabled.
    word->error_def.detail = SIGN_LEFT;
    load(frame);
    window_->show();
    QApplication::setActiveWindow(window_);
    QVERIFY(QTest::qWaitForWindowActive(window_));
    select(window_, at(stand_->frame(), {2, 0, 1}));
    window_->tabs->setCurrentWidget(window_->tab_Error);
    // Must be in force before the key is pressed: it makes a command's key end the edit in
    // progress first.
    end_edits_before_commands();
    QByteArray saved;
    QShortcut save(QKeySequence(Qt::CTRL | Qt::Key_S), window_);
    // The file is read inside the command, so "saved" holds what the project contained at the
    // moment the command ran. If the shortcut never fires, it stays empty and the check at the end
    // fails.
    connect(&save, &QShortcut::activated, [&] {
        mko::core::application().device_mgr()->sync_devices(mko::core::DeviceMgr::syncConfigs);
        if (mko::core::application().save_workspace())
            saved = fixture::file_bytes(mko::core::application().workspace()->file_name());
    });

    auto* shift = window_->wordErrEdit->findChild<QDoubleSpinBox*>(QStringLiteral("shiftJumpSpBox_By"));
    QVERIFY(shift->isEnabled());
    QTest::mouseClick(shift, Qt::LeftButton);
    QTest::keyClick(shift, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(shift, QStringLiteral("125"));
    // The field still has the focus, so the typed 125 has not been taken yet; the end of the edit
    // can only come from the Ctrl+S that follows.
    QVERIFY(shift->hasFocus());
    QTest::keyClick(shift, Qt::Key_S, Qt::ControlModifier);
    // Three whole steps of the generator's 41.66 ns.
    QCOMPARE(shift->text(), QStringLiteral("124.98"));
    QVERIFY2(saved.contains("<y>124.980000</y>"), saved.constData());
}

void TestTstWindow::blockEditorAddsAMessage()
{
    load(threeMessages());
    select(window_, stand_->frame().child(1));
    TstBlockEdit* editor = window_->blockEditor();
    QVERIFY(editor);
    QCOMPARE(editor->parentWidget(), window_->tab_Add);
    // A notifier that does nothing, so a notice from the block editor cannot stop the test.
    editor->setOverlayNotifier([](const QString&, const QString&) {});
    editor->form().co_blockType->setCurrentIndex(1); // КШ-ОУ
    // "Below" means after the current message: row 1 is current, so the new one becomes row 2, and
    // the old row 2 moves to row 3.
    editor->form().btn_AddBelow->click();
    QCOMPARE(stand_->frame().childCount(), 4);
    QCOMPARE(window_->treeModel()->rowCount(), 4);
    auto* added = dynamic_cast<MessageUsual*>(stand_->frame().child(2));
    QVERIFY(added);
    QCOMPARE(added->format, BCtoRT);
    QCOMPARE(window_->currentElement().item(), static_cast<BaseType*>(added));
    QCOMPARE(window_->tree->currentIndex(), window_->treeModel()->index(2, 0));
}

// ---- run

void TestTstWindow::runShowsTheJudgedResults_data()
{
    QTest::addColumn<int>("answered"); // the responder's second data word
    QTest::addColumn<int>("errors");
    QTest::newRow("answers as expected") << 0x0202 << 0;
    QTest::newRow("a wrong word in both messages") << 0x0303 << 2;
}

void TestTstWindow::runShowsTheJudgedResults()
{
    QFETCH(int, answered);
    QFETCH(int, errors);
    // The responder must be on the bus before the start, or the first command would go unanswered.
    // Its first data word always fits the template; only the second varies by row.
    fixture::startResponder({0x0101, uint16_t(answered)});
    load(commandAndAnswer(0x0202));
    window_->tabs->setCurrentWidget(window_->tab_Res);
    QVERIFY(window_->RunBut->isEnabled());
    window_->RunBut->click();
    // From here to the poll the window is in its running state: the start button is off and the
    // stop button on, import and export are closed, and no result is current until the results
    // have been read.
    QCOMPARE(window_->allErrors->text(), QStringLiteral("Ожидание окончания работы"));
    QVERIFY(!window_->RunBut->isEnabled());
    QVERIFY(window_->StopBut->isEnabled());
    QVERIFY(stand_->record()->is_running());
    QVERIFY(!stand_->record()->is_import_enabled() && !stand_->record()->is_export_enabled());
    QVERIFY(window_->currentResult() == nullptr);
    pollUntilIdle(window_);
    QCOMPARE(window_->allErrors->text(), QStringLiteral("Сообщений с ошибками : %1").arg(errors));
    QVERIFY(!stand_->record()->is_running());
    QVERIFY(window_->RunBut->isEnabled());
    QVERIFY(!window_->StopBut->isEnabled());
    QCOMPARE(window_->ViewRes->model(), static_cast<QAbstractItemModel*>(window_->resultsModel()));
    QCOMPARE(window_->resultsModel()->rowCount(), 2);
    // Once the results are in, the first message becomes the current result without a click.
    QCOMPARE(window_->currentResult(), static_cast<ATF_BaseType*>(&stand_->results().atf.infoMess[0]));
    QCOMPARE(window_->resultsModel()->headerData(0, Qt::Horizontal).toString(), QStringLiteral(" Кадр"));
    QVERIFY(messages_.texts.isEmpty());
}

void TestTstWindow::stopByTheUserStillReadsResults()
{
    fixture::startResponder({0x0101, 0x0202});
    // Two messages that the responder answers as expected, so an error in the total can come only
    // from the third one added below.
    SFrame frame = commandAndAnswer(0x0202);
    // Nobody ends an endless block of the second message: the run goes on until stopped.
    BlockMonitor endless = fixture::monitoredBlock(1);
    endless.infinity = true;
    endless.check_type = Presense;
    const MessageUsual waiting = fixture::message(fixture::generatedBlock(1, B), endless);
    frame.appendChild(&waiting);
    load(frame);
    window_->RunBut->click();
    pollUntilIdle(window_);
    // After the 6 ms of polling the stop button is still enabled, which shows that the endless
    // block does keep the run going.
    QVERIFY(window_->StopBut->isEnabled());
    window_->StopBut->click();
    QVERIFY(!stand_->record()->is_running());
    QVERIFY(window_->RunBut->isEnabled());
    // All three messages have a row, including the one that was cut short while waiting.
    QCOMPARE(window_->resultsModel()->rowCount(), 3);
    // Record 0 of the answer is the status word, so record 1 is the first data word.
    QCOMPARE(int(stand_->results().atf.infoMess[0].blocks[1].records[1].word), 0x0101);
    QCOMPARE(window_->allErrors->text(), QStringLiteral("Сообщений с ошибками : 1"));
}

// Cells of the results' first column that are narrower than their text: "path: width < needed".
static QStringList cutResultCells(QTreeView* view, const QModelIndex& parent = QModelIndex(), const QString& path = QString())
{
    // Walks the tree depth first and names a cut cell by its rows from the top: "/0/1" is the
    // second entry under the first message. An empty list means that nothing is cut.
    QStringList cut;
    QAbstractItemModel* model = view->model();
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        const QString here = path + QLatin1Char('/') + QString::number(row);
        QStyleOptionViewItem option;
        // Takes the view's font and style, so the needed width is measured as the view would draw
        // it.
        option.initFrom(view);
        const int needed = view->itemDelegate(index)->sizeHint(option, index).width();
        // The rectangle starts after the indentation, so a deeper entry has less room in a column
        // of the same width.
        const int shown = view->visualRect(index).width();
        if (shown < needed)
            cut << QStringLiteral("%1: %2 < %3").arg(here).arg(shown).arg(needed);
        // Entries under a collapsed branch have no place on the screen and would be reported as
        // cut, so only open branches are followed.
        if (view->isExpanded(index))
            cut += cutResultCells(view, index, here);
    }
    return cut;
}

void TestTstWindow::resultsColumnShowsItsLongestEntry()
{
    fixture::startResponder({0x0101, 0x0303});
    load(commandAndAnswer(0x0202));
    window_->show();
    window_->tabs->setCurrentWidget(window_->tab_Res);
    window_->RunBut->click();
    pollUntilIdle(window_);
    QCOMPARE(window_->resultsModel()->rowCount(), 2);
    // Collapsed: the messages' lines only.
    const int collapsed = window_->ViewRes->columnWidth(0);
    QVERIFY(collapsed >= 180);
    QCOMPARE(cutResultCells(window_->ViewRes), QStringList());
    // Expanded down to the captured words ("2800 (КС/ОС)" and the like), it grows to them.
    window_->ViewRes->expandAll();
    // Waits with the event loop running, because the new width need not be there as soon as
    // expandAll() returns.
    QTRY_VERIFY(window_->ViewRes->columnWidth(0) > collapsed);
    QCOMPARE(cutResultCells(window_->ViewRes), QStringList());
    window_->ViewRes->collapseAll();
    // The column must shrink back too, and not stay at the widest entry it has ever shown.
    QTRY_COMPARE(window_->ViewRes->columnWidth(0), collapsed);
    // One branch opened by itself, as a click opens it.
    window_->ViewRes->expand(window_->resultsModel()->index(0, 0));
    // Message 0, then its second block, the one with the captured answer.
    window_->ViewRes->expand(window_->resultsModel()->index(1, 0, window_->resultsModel()->index(0, 0)));
    QTRY_VERIFY(window_->ViewRes->columnWidth(0) > collapsed);
    QCOMPARE(cutResultCells(window_->ViewRes), QStringList());
    // The widths hold again for results read back from their file.
    const QString file = folder_.filePath(QStringLiteral("run.tstres"));
    stand_->control()->save_results(file);
    stand_->control()->load_results(file);
    window_->ViewRes->expandAll();
    QTRY_VERIFY(window_->ViewRes->columnWidth(0) > collapsed);
    QCOMPARE(cutResultCells(window_->ViewRes), QStringList());
}

void TestTstWindow::loopingProgramRunsUntilStopped()
{
    fixture::startResponder({0x0101, 0x0202});
    SFrame frame;
    const MessageUsual message = fixture::commandAndAnswerMessage();
    frame.appendChild(&message);
    load(frame);
    // "ЗАЦИКЛИТЬ" from the block editor, below the command.
    select(window_, stand_->frame().child(0));
    TstBlockEdit* editor = window_->blockEditor();
    // Entry 5 of the list is the control message; the button chosen next makes it a loop and not a
    // pause.
    editor->form().co_blockType->setCurrentIndex(5);
    editor->form().radio_Loop->setChecked(true);
    editor->form().btn_AddBelow->click();
    auto* loop = dynamic_cast<MessageTerminal*>(stand_->frame().child(1));
    QVERIFY(loop);
    QCOMPARE(loop->code, Loop);
    QCOMPARE(loop->time, 0u);

    window_->tabs->setCurrentWidget(window_->tab_Res);
    window_->RunBut->click();
    QVERIFY(messages_.texts.isEmpty());
    pollUntilIdle(window_);
    // Still running after 6 ms, and the terminal has answered pass after pass (one takes
    // about 124 us: the command, the answer and the rest of the 100 us observation).
    QVERIFY(stand_->record()->is_running());
    QVERIFY(window_->StopBut->isEnabled());
    vx3emu_stats terminal{};
    QCOMPARE(vx3emu_get_stats(fixture::kResponderDevice, &terminal), 0);
    // Passes of about 124 us fit some 48 times into 6 ms, so 40 answers leave a little slack,
    // while a program that ran once would give only one.
    QVERIFY2(terminal.rt_answers >= 40, qPrintable(QString::number(terminal.rt_answers)));
    // A second stretch of 6 ms shows that the count is still growing, so the loop has not ended
    // after a number of passes.
    pollUntilIdle(window_);
    vx3emu_stats later{};
    vx3emu_get_stats(fixture::kResponderDevice, &later);
    QVERIFY(later.rt_answers > terminal.rt_answers);

    window_->StopBut->click();
    QVERIFY(!stand_->record()->is_running());
    QVERIFY(window_->RunBut->isEnabled());
    // The generator sends nothing more (an answer to its last command may still follow).
    vx3emu_stats stopped{};
    vx3emu_get_stats(fixture::kGeneratorDevice, &stopped);
    QVERIFY(stopped.wg_words >= 40);
    // 3 ms would hold more than twenty passes, so a generator still running would clearly change
    // the count.
    vx3emu_advance(3000);
    vx3emu_stats after{};
    vx3emu_get_stats(fixture::kGeneratorDevice, &after);
    QCOMPARE(after.wg_words, stopped.wg_words);
    // The results hold what the last complete pass captured: the answer, judged right.
    QCOMPARE(window_->resultsModel()->rowCount(), 2);
    const std::vector<MT_RECORDS>& records = stand_->results().atf.infoMess[0].blocks[1].records;
    QCOMPARE(int(records.size()), 3);
    // The status word of terminal 5: its top five bits, 00101, hold the address, and the rest is
    // 0.
    QCOMPARE(int(records[0].word), 0x2800);
    QCOMPARE(int(records[1].word), 0x0101);
    QCOMPARE(int(records[2].word), 0x0202);
    QCOMPARE(window_->allErrors->text(), QStringLiteral("Сообщений с ошибками : 0"));
    QVERIFY(messages_.texts.isEmpty());
}

// Typed as the user types: digits, then Return (a number above the field's top comes down to it).
static void type(QLineEdit* field, const QString& text)
{
    // Clearing first keeps the default number from being mixed with the typed digits. Return ends
    // the edit, and with it the value is brought into range.
    field->clear();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

void TestTstWindow::largestTimesOfTheBlockEditorRun()
{
    fixture::startResponder({0x0101, 0x0202});
    TstBlockEdit* editor = window_->blockEditor();
    const auto& f = editor->form();
    // A BC-to-RT message whose start gap is typed one above the top, a monitored free block
    // observing that long, and a pause that long: each field holds its largest time.
    f.co_blockType->setCurrentIndex(1);
    type(f.ed_Interval, QStringLiteral("241"));
    QCOMPARE(f.ed_Interval->text(), QStringLiteral("240"));
    f.btn_AddBelow->click();
    f.co_blockType->setCurrentIndex(0);
    f.ra_Block_Mon->setChecked(true);
    // Turns the time limit on, so the observation lasts the typed time.
    f.ch_Block_ResponseTimeout->setChecked(true);
    type(f.ed_Block_ResponseTimeout, QStringLiteral("16383"));
    QCOMPARE(f.ed_Block_ResponseTimeout->text(), QStringLiteral("16382"));
    f.btn_AddBelow->click();
    // An added message becomes the current one, so each "below" goes after the one before, and the
    // three stand in the order in which they were added.
    f.co_blockType->setCurrentIndex(5);
    f.radio_Pause->setChecked(true);
    type(f.ed_Pause, QStringLiteral("16384"));
    QCOMPARE(f.ed_Pause->text(), QStringLiteral("16383"));
    f.btn_AddBelow->click();
    const SFrame& frame = stand_->frame();
    QCOMPARE(frame.childCount(), 3);
    // The rules read the times from the frame itself, which shows that the corrected numbers were
    // stored and not only displayed.
    const FrameRules rules;
    QCOMPARE(rules.messageTime(frame.child(0)), 240u);
    QCOMPARE(rules.messageTime(frame.child(1)), 16382u);
    QCOMPARE(rules.messageTime(frame.child(2)), 16383u);

    window_->tabs->setCurrentWidget(window_->tab_Res);
    window_->RunBut->click();
    QCOMPARE(messages_.texts, QStringList());
    QVERIFY(stand_->record()->is_running());
    // The times add up to 240 + 16382 + 16383 = 33005 us, far beyond the 6 ms of pollUntilIdle(),
    // so the test has its own longer loop: 120 steps of 300 us.
    for (int i = 0; i < 120; ++i) {   // 36 ms: the frame takes about 33
        vx3emu_advance(300);
        QMetaObject::invokeMethod(window_, "timeUpdt");
    }
    QVERIFY(!stand_->record()->is_running());
    QCOMPARE(window_->resultsModel()->rowCount(), 3);
}

// What the window's pages take either runs or is refused, named, before the generator starts.
void TestTstWindow::editedTimesRunOrAreRefusedBeforeTheStart_data()
{
    QTest::addColumn<QList<int>>("path");   // of the element edited
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("refusal");   // empty: it runs
    const QList<int> message{0}, answer{0, 1}, pause{1};
    // Each limit is tried with a pair of neighbours: the largest value that runs and the next one,
    // which is refused.
    QTest::newRow("start gap 240 us") << message << "msgTime" << "240" << QString();
    QTest::newRow("start gap 241 us")
        << message << "msgTime" << "241"
        << QStringLiteral("Сообщение 0000, блок 1, слово 00: интервал 241 мкс перед словом слишком велик: "
                          "генератор допускает не более 240 мкс");
    QTest::newRow("observation 16382 us") << answer << "blkTime" << "16382" << QString();
    // The refusal counts messages from 0000 but blocks from 1, so the path {0, 1} is named as
    // message 0000, block 2.
    QTest::newRow("observation 16383 us")
        << answer << "blkTime" << "16383"
        << QStringLiteral("Сообщение 0000, блок 2: время ожидания ответа 16383 мкс слишком велико: "
                          "генератор допускает не более 16382 мкс");
    QTest::newRow("pause 16383 us") << pause << "specTime" << "16383" << QString();
    QTest::newRow("pause 16384 us")
        << pause << "specTime" << "16384"
        << QStringLiteral("Сообщение 0001: время 16384 мкс управляющего сообщения слишком велико: "
                          "генератор допускает не более 16383 мкс");
}

void TestTstWindow::editedTimesRunOrAreRefusedBeforeTheStart()
{
    QFETCH(QList<int>, path);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, refusal);
    fixture::startResponder({0x0101, 0x0202});
    SFrame frame;
    MessageUsual message = fixture::commandAndAnswerMessage();
    // The gap and the pause start well inside the limits, so the edited time alone decides whether
    // the frame runs.
    static_cast<WordGSW*>(message.child(0)->child(0))->gap = 4;
    frame.appendChild(&message);
    MessageTerminal pause;
    pause.time = 50;
    frame.appendChild(&pause);
    load(frame);
    window_->tabs->setCurrentWidget(window_->tab_Edit);
    select(window_, at(stand_->frame(), path));
    window_->findChild<QLineEdit*>(field)->setText(typed);
    const BaseType* edited = at(stand_->frame(), path);
    const FrameRules rules;
    // The window's pages, unlike the block editor's fields, accept the number as typed. Checking
    // that it was stored proves that the refusal comes from the start and not from the field.
    QCOMPARE(edited->level == BlockLevel ? rules.blockTime(edited) : rules.messageTime(edited), typed.toUInt());
    window_->tabs->setCurrentWidget(window_->tab_Res);
    window_->RunBut->click();
    if (refusal.isEmpty()) {
        QVERIFY(messages_.texts.isEmpty());
        QVERIFY(stand_->record()->is_running());
        // It is enough that the run has started, so it is stopped at once instead of being played
        // to its end.
        window_->StopBut->click();
        return;
    }
    QCOMPARE(messages_.texts, QStringList{refusal});
    QVERIFY(!stand_->record()->is_running());
    QVERIFY(window_->RunBut->isEnabled());
    // A refused start must not leave rows behind for a run that never took place.
    QCOMPARE(stand_->results().atf.childCount(), 0);
}

void TestTstWindow::refusedStartShowsAnErrorAndNoResults()
{
    load(commandAndAnswer(0x0202));
    vx3emu_fail_call("msp_Command", 4, 1, EIO); // the start command
    window_->RunBut->click();
    QCOMPARE(messages_.texts, QStringList{QStringLiteral("Не удалось запустить генератор: ошибка библиотеки адаптера 4")});
    // After the failed start the window is back as it was before the click: no results, no waiting
    // text, start possible again and stop not.
    QCOMPARE(stand_->results().atf.childCount(), 0);
    QCOMPARE(window_->resultsModel()->rowCount(), 0);
    QVERIFY(window_->allErrors->text().isEmpty());
    QVERIFY(window_->RunBut->isEnabled());
    QVERIFY(!window_->StopBut->isEnabled());
    QVERIFY(!stand_->record()->is_running());
}

void TestTstWindow::editingDuringARunIsSafe()
{
    fixture::startResponder({0x0101, 0x0202});
    load(commandAndAnswer(0x0202));
    window_->RunBut->click();
    // The third word of the expected answer, after the status word and 0x0101; it holds 0x0202 and
    // is changed to 0x0404 while the run is on.
    select(window_, stand_->frame().child(0)->child(1)->child(2));
    emit window_->wordEdit->valueModified(0x0404);
    select(window_, stand_->frame().child(0));
    window_->btnCopy->click();
    window_->btnPaste->click();
    window_->btnDelete->click();
    window_->btnDelete->click();
    // The paste makes three messages and the two deletions leave one, so the edited frame no
    // longer matches the one being run.
    QCOMPARE(stand_->frame().childCount(), 1);
    pollUntilIdle(window_);
    // The results belong to the frame that was run.
    QCOMPARE(window_->resultsModel()->rowCount(), 2);
    // The responder sends 0x0202. Judged by the edited template with its 0x0404, the answer would
    // be an error, so 0 shows that the judging uses the frame as it was at the start.
    QCOMPARE(window_->allErrors->text(), QStringLiteral("Сообщений с ошибками : 0"));
    window_->chbSynFrame->setChecked(true);
    // Choosing a result asks the program tree to follow. The frame has changed since the run, so
    // the window turns the following off instead of selecting a wrong element.
    window_->setCurrentItem(&stand_->results().atf.infoMess[1]);
    QVERIFY(!window_->chbSynFrame->isChecked()); // the results belong to another frame
}

void TestTstWindow::importExportFollowTabsAndRunState()
{
    load(threeMessages());
    mko::core::DeviceInfo* record = stand_->record();
    // The brief level's positions: 0 adds, 1 edits, 3 runs. Position 2, the faults tab, has
    // neither import nor export.
    for (int tab : {0, 1, 3}) {
        window_->tabs->setCurrentIndex(tab);
        QVERIFY(record->is_import_enabled() && record->is_export_enabled());
    }
    window_->tabs->setCurrentIndex(2);
    QVERIFY(!record->is_import_enabled() && !record->is_export_enabled());
    QVERIFY(!window_->devWinBottomPanel->findChildren<QPushButton*>().isEmpty());
}

// ---- files

void TestTstWindow::exportSuffixFollowsTheFilter_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("written");
    QTest::addColumn<bool>("text");

    QTest::newRow("frame filter adds .tstfrm") << "run" << "Кадры Тестера (*.tstfrm)" << "run.tstfrm" << false;
    QTest::newRow("text filter adds .txt") << "run" << "Текстовые файлы (*.txt)" << "run.txt" << true;
    QTest::newRow("all files: no suffix") << "run" << "Все файлы (*.*)" << "run" << false;
    // The filter decides the content and the typed name only the suffix: with the text filter,
    // run.xml keeps its name and still holds text.
    QTest::newRow("a suffix of its own stays") << "run.xml" << "Текстовые файлы (*.txt)" << "run.xml" << true;
}

void TestTstWindow::exportSuffixFollowsTheFilter()
{
    QFETCH(QString, typed);
    QFETCH(QString, filter);
    QFETCH(QString, written);
    QFETCH(bool, text);

    load(threeMessages());
    window_->tabs->setCurrentWidget(window_->tab_Edit);
    QTemporaryDir dir;
    QString startFolder;
    // Answers in place of the system's dialog: it returns the typed name without a suffix, sets
    // the filter that "the user" chose, and notes the folder it was asked to open in.
    fixture::ScopedSaveFileDialog dialog([&](QWidget*, const QString&, const QString& folder, const QString&,
                                             QString* selected, QFileDialog::Options) {
        startFolder = folder;
        *selected = filter;
        return dir.filePath(typed);
    });
    stand_->record()->commands()->export_command()->exec();
    const QByteArray bytes = fixture::file_bytes(dir.filePath(written));
    QVERIFY(!bytes.isEmpty());
    // A frame file is XML and starts with "<", the text export doesn't.
    QCOMPARE(bytes.startsWith("<"), !text);
    QVERIFY(boxes_.isEmpty());
    // The results export starts in the folder the frame export used.
    window_->tabs->setCurrentWidget(window_->tab_Res);
    stand_->record()->commands()->export_command()->exec();
    // Canonical paths are compared because the temporary folder may be reached through a symbolic
    // link, which would make two spellings of one folder look different.
    QCOMPARE(QDir(startFolder).canonicalPath(), QDir(dir.path()).canonicalPath());
}

void TestTstWindow::resultsRoundTripThroughTheirFile()
{
    // The wrong second word gives two errors, so the count read back from the file cannot be
    // mistaken for that of empty or clean results.
    fixture::startResponder({0x0101, 0x0303});
    load(commandAndAnswer(0x0202));
    window_->RunBut->click();
    pollUntilIdle(window_);
    const QString file = folder_.filePath(QStringLiteral("run.tstres"));
    window_->tabs->setCurrentWidget(window_->tab_Res);
    {
        // The inner blocks limit how long each replaced dialog is in force, so the save dialog is
        // back to normal before the open dialog is replaced.
        fixture::ScopedSaveFileDialog dialog([&](QWidget*, const QString&, const QString&, const QString&,
                                                 QString* selected, QFileDialog::Options) {
            *selected = QStringLiteral("Результирующая трасса (*.tstres)");
            return file;
        });
        window_->Export();
    }
    load(threeMessages()); // another frame is edited
    {
        fixture::ScopedOpenFileDialog dialog([&](QWidget*, const QString&, const QString&, const QString&, QString*,
                                                 QFileDialog::Options) { return file; });
        window_->import();
    }
    QVERIFY(boxes_.isEmpty());
    // Three messages were loaded just before the import, so a count of 2 can only come from the
    // frame stored in the results file.
    QCOMPARE(stand_->frame().childCount(), 2); // the frame that was run
    QCOMPARE(window_->treeModel()->rowCount(), 2);
    QCOMPARE(window_->resultsModel()->rowCount(), 2);
    QCOMPARE(window_->allErrors->text(), QStringLiteral("Сообщений с ошибками : 2"));
    QCOMPARE(window_->currentResult(), static_cast<ATF_BaseType*>(&stand_->results().atf.infoMess[0]));
}

void TestTstWindow::damagedResultsFileKeepsTheShownResults()
{
    fixture::startResponder({0x0101, 0x0202});
    load(commandAndAnswer(0x0202));
    window_->RunBut->click();
    pollUntilIdle(window_);
    const QString file = folder_.filePath(QStringLiteral("damaged.tstres"));
    // The text breaks off inside an open element, so the reading fails partway, after a beginning
    // that looks right.
    fixture::write_file(file, QByteArray("<ResSer><atf type=\"4\"><infoMess>"));
    window_->tabs->setCurrentWidget(window_->tab_Res);
    fixture::ScopedOpenFileDialog dialog([&](QWidget*, const QString&, const QString&, const QString&, QString*,
                                             QFileDialog::Options) { return file; });
    window_->import();
    // The user is told once, and everything checked below is as the run left it: the rows, the
    // view's model, the current result and the frame.
    QCOMPARE(boxes_.size(), 1);
    QCOMPARE(window_->resultsModel()->rowCount(), 2);
    QCOMPARE(window_->ViewRes->model(), static_cast<QAbstractItemModel*>(window_->resultsModel()));
    QCOMPARE(window_->currentResult(), static_cast<ATF_BaseType*>(&stand_->results().atf.infoMess[0]));
    QCOMPARE(stand_->frame().childCount(), 2);
}

void TestTstWindow::resultSelectionFollowsInTheProgramTree()
{
    fixture::startResponder({0x0101, 0x0202});
    load(commandAndAnswer(0x0202));
    window_->RunBut->click();
    pollUntilIdle(window_);
    window_->chbSynFrame->setChecked(true);
    // The second message's second block. The matching element in the program tree has the same
    // positions, child 1 of child 1.
    ATF_infoBlk& answer = stand_->results().atf.infoMess[1].blocks[1];
    window_->setCurrentItem(&answer);
    // The frame is still the one that was run, so following stays on, unlike in
    // editingDuringARunIsSafe().
    QVERIFY(window_->chbSynFrame->isChecked());
    QCOMPARE(window_->currentElement().item(), stand_->frame().child(1)->child(1));
}

// The test class is declared in this source file, so moc's output for it is included below, where
// the class is already defined.
TAVRIN_TEST_MAIN(TestTstWindow)
#include "tst_tst_window.moc"
