// The program tree and the results tree as item models: consistent for Qt's model tester
// while messages come and go, the root never a row, selection requests and headers.
#include "modules/tester/gui/results_model.h"
#include "modules/tester/gui/tree_model.h"
#include "tests/modules/tester/program_fixture.h"
#include "tests/modules/tester/results_fixture.h"
#include "tests/support/test_main.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTreeView>

using namespace Tester;

namespace {

// Builds the frame most tree tests start from: message i has a generated block of i + 1 words and
// a monitored block of two, so rows can be told apart by their words. Each message is a loop
// local, so the frame must not depend on its address. Parents are set once, after the last append.
SFrame threeMessages()
{
    SFrame frame;
    for (int i = 0; i < 3; ++i) {
        const MessageUsual message = fixture::message(fixture::generatedBlock(i + 1), fixture::monitoredBlock(2));
        frame.appendChild(&message);
    }
    frame.setParents();
    return frame;
}

// The node of the row the model asked the view to make current.
BaseType* requested(const QSignalSpy& spy)
{
    return static_cast<BaseType*>(spy.last().at(0).value<QModelIndex>().internalPointer());
}

} // namespace

// Each test builds its own frame or results, puts a model over it and changes the data through the
// model's notify calls or removeRows. The outcome is read both from the model and from the data
// underneath, since the model works on the test's own object. Signals are caught with QSignalSpy,
// and the two consistency tests also attach Qt's model tester and an expanded tree view.
class TestTesterModels : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void treeStaysConsistentWhileMessagesComeAndGo();
    void treeRootIsNoRow();
    void treeRemovesNoMonitoredBlockAndOnlyMessagesByRows();
    void treeSelectionFollowsComplexIndexes();
    void resultsStayConsistentWhileMessagesComeAndGo();
    void resultsHeadersSayWhetherResultsAreAwaited();
    void resultsRemoveRowsAndReset();
};

void TestTesterModels::initTestCase()
{
    // QSignalSpy stores arguments as QVariant, so the flags type has to be registered before a spy
    // can record the selection requests. Qt Test runs this function once, ahead of the tests.
    qRegisterMetaType<QItemSelectionModel::SelectionFlags>();
}

void TestTesterModels::treeStaysConsistentWhileMessagesComeAndGo()
{
    SFrame frame = threeMessages();
    tst::tree::Model model(nullptr, &frame);
    // The tester rechecks the model on its signals and reports a broken rule as a test failure, so
    // the steps below are checked even where no QCOMPARE follows.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QTreeView view;
    view.setModel(&model);
    view.expandAll();

    const MessageUsual added = fixture::message(fixture::generatedBlock(4));
    // For an insertion the caller changes the frame itself, between the begin and end calls. The
    // begin call names the parent and the row the new child will get.
    model.notifyInsBegin(ComplexIndex(&frame), 1);
    frame.insertChild(&added, 1);
    model.notifyInsEnd();
    QCOMPARE(model.rowCount(), 4);
    // The added message has one block where the others have two, which shows that it really landed
    // at row 1.
    QCOMPARE(model.rowCount(model.index(1, 0)), 1);
    view.expandAll();

    // Unlike an insertion, a deletion needs no change to the frame by the caller: the begin and
    // end pair removes the node. Four rows lose the first, then the last of the remaining three,
    // which leaves the added message at row 0 and the former second one after it.
    model.notifyDelBegin(ComplexIndex(frame.child(0)));
    model.notifyDelEnd();
    model.notifyDelBegin(ComplexIndex(frame.child(2)));
    model.notifyDelEnd();
    QCOMPARE(model.rowCount(), 2);
    // A block goes the same way.
    model.notifyDelBegin(ComplexIndex(frame.child(0)->child(0)));
    model.notifyDelEnd();
    QCOMPARE(frame.child(0)->childCount(), 0);
    QVERIFY(model.removeRows(0, 2));
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.columnCount(), 1);
    // The frame is empty here, so this covers inserting the first row under a root that has no
    // children.
    model.notifyInsBegin(ComplexIndex(&frame), 0);
    frame.appendChild(&added);
    model.notifyInsEnd();
    QCOMPARE(model.rowCount(), 1);
}

void TestTesterModels::treeRootIsNoRow()
{
    // The frame and the invalid index stand for each other in both directions, so a message,
    // though its parent node is the frame, reports an invalid parent index.
    SFrame frame = threeMessages();
    tst::tree::Model model(nullptr, &frame);
    QVERIFY(!model.indexForItem(&frame).isValid());
    const QModelIndex message = model.index(2, 0);
    QVERIFY(!model.parent(message).isValid());
    QCOMPARE(model.itemForIndex(message), frame.child(2));
    QCOMPARE(model.itemForIndex(QModelIndex()), static_cast<BaseType*>(&frame));
    // Goes from message 2 to its first block and that block's first word; two parent steps must
    // lead back to the same message.
    const QModelIndex word = model.index(0, 0, model.index(0, 0, message));
    QCOMPARE(model.parent(model.parent(word)), message);
    QCOMPARE(model.data(word, Qt::UserRole).value<ComplexIndex>().item(), frame.child(2)->child(0)->child(0));
    // The model gives no display text for a word; the node itself is reached through the
    // ComplexIndex under Qt::UserRole.
    QVERIFY(!model.data(word, Qt::DisplayRole).isValid());
    QCOMPARE(model.data(word, Qt::FontRole).value<QFont>().bold(), true);

    SFrame empty;
    tst::tree::Model none(nullptr, &empty);
    QCOMPARE(none.rowCount(), 0);
    QCOMPARE(none.columnCount(), 1);
    QVERIFY(!none.index(0, 0).isValid());
}

void TestTesterModels::treeRemovesNoMonitoredBlockAndOnlyMessagesByRows()
{
    SFrame frame = threeMessages();
    tst::tree::Model model(nullptr, &frame);
    QSignalSpy removals(&model, &QAbstractItemModel::rowsAboutToBeRemoved);
    // Child 1 is the monitored block. The same call pair that removes a generated block must do
    // nothing here: no removal signal, and both blocks still in place.
    model.notifyDelBegin(ComplexIndex(frame.child(0)->child(1)));
    model.notifyDelEnd();
    QCOMPARE(removals.count(), 0);
    QCOMPARE(frame.child(0)->childCount(), 2);
    // With a message as parent, removeRows refuses and returns false, even though row 0 is a
    // generated block that the notify calls could delete.
    QVERIFY(!model.removeRows(0, 1, model.index(0, 0)));
    QCOMPARE(frame.child(0)->childCount(), 2);
}

void TestTesterModels::treeSelectionFollowsComplexIndexes()
{
    SFrame frame = threeMessages();
    tst::tree::Model model(nullptr, &frame);
    // The name setCurrentIndex is overloaded, so QOverload picks the signal that carries a model
    // index and selection flags.
    QSignalSpy requests(&model, QOverload<const QModelIndex&, QItemSelectionModel::SelectionFlags>::of(
                                    &tst::tree::Model::setCurrentIndex));
    QSignalSpy current(&model, QOverload<ComplexIndex>::of(&tst::tree::Model::currentChanged));

    // An insertion announced at row 1 selects the message then at row 1.
    const MessageUsual added = fixture::message(fixture::generatedBlock(4));
    model.notifyInsBegin(ComplexIndex(&frame), 1);
    frame.insertChild(&added, 1);
    model.notifyInsEnd();
    QCOMPARE(requests.count(), 1);
    QCOMPARE(requested(requests), frame.child(1));
    QCOMPARE(requests.last().at(1).value<QItemSelectionModel::SelectionFlags>(),
             QItemSelectionModel::SelectionFlags(QItemSelectionModel::ClearAndSelect));

    // After the insertion the former third message is at row 3, so this asks for a block below it,
    // and the request must carry that block's node.
    model.setCurrentIndex(frame.child(3)->child(0));
    QCOMPARE(requested(requests), frame.child(3)->child(0));

    // The view's current row comes back as the element's index; no row is the frame.
    model.currentChanged(model.index(0, 0, model.index(2, 0)), QModelIndex());
    QCOMPARE(current.last().at(0).value<ComplexIndex>().item(), frame.child(2)->child(0));
    model.currentChanged(QModelIndex(), QModelIndex());
    QCOMPARE(current.last().at(0).value<ComplexIndex>().item(), static_cast<BaseType*>(&frame));

    // A changed element redraws its own row only.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.dataChanged(ComplexIndex(frame.child(1)));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.last().at(0).value<QModelIndex>(), model.index(1, 0));
}

void TestTesterModels::resultsStayConsistentWhileMessagesComeAndGo()
{
    ResSer results = fixture::oneMessageResults();
    tst::results::Model model(nullptr, &results);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QTreeView view;
    view.setModel(&model);
    view.expandAll();
    QCOMPARE(model.columnCount(), 2);
    // Message 0, its monitored block at row 1, then record 1, taken in column 1. The parent must
    // still be in column 0, by Qt's convention that children hang under the first column.
    const QModelIndex record = model.index(1, 1, model.index(1, 0, model.index(0, 0)));
    QVERIFY(record.isValid());
    QCOMPARE(model.itemForIndex(record), static_cast<ATF_BaseType*>(&results.atf.infoMess[0].blocks[1].records[1]));
    QCOMPARE(model.parent(record).column(), 0);

    // Message entries inserted one by one, as a run builds them.
    for (int i = 0; i < 3; ++i) {
        // The new row number is the current row count, read before the entry is appended. The
        // record index above is not used past this point, because push_back may move the entries
        // it points into.
        model.notifyInsBegin(model.rowCount());
        results.atf.infoMess.push_back(results.atf.infoMess[0]);
        model.notifyInsEnd();
    }
    QCOMPARE(model.rowCount(), 4);
    view.expandAll();
    QVERIFY(model.removeRows(1, 2));
    QCOMPARE(model.rowCount(), 2);
    QVERIFY(model.removeRows(0, 1, model.index(0, 0, model.index(0, 0))) == false); // a generated block has no records
    // Records can be removed by rows here, whereas the program tree accepts only messages: the
    // monitored block goes from two records to one.
    QVERIFY(model.removeRows(0, 1, model.index(1, 0, model.index(0, 0))));
    QCOMPARE(int(results.atf.infoMess[0].blocks[1].records.size()), 1);
    model.resetResults();
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(!model.index(0, 0).isValid());
}

void TestTesterModels::resultsHeadersSayWhetherResultsAreAwaited()
{
    ResSer results = fixture::oneMessageResults();
    tst::results::Model model(nullptr, &results);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral(" Кадр"));
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral(" Принято"));
    QCOMPARE(model.headerData(0, Qt::Vertical).toString(), QStringLiteral("+"));
    // No signal follows the change of the flag; the next headerData call must already see it.
    results.atf.waiting = true;
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral(" Ожидание ..."));
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QString());
    QCOMPARE(model.headerData(0, Qt::Vertical).toString(), QStringLiteral("?"));
    QVERIFY(!model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
}

void TestTesterModels::resultsRemoveRowsAndReset()
{
    ResSer results = fixture::oneMessageResults();
    for (int i = 0; i < 3; ++i)
        results.atf.infoMess.push_back(results.atf.infoMess[0]);
    // Binding comes after the last push_back, once the entries have their final places.
    results.bindToFrame();
    tst::results::Model model(nullptr, &results);
    QSignalSpy requests(&model, QOverload<const QModelIndex&, QItemSelectionModel::SelectionFlags>::of(
                                    &tst::results::Model::setCurrentIndex));
    model.setCurrentIndex(&results.atf.infoMess[2]);
    // One call makes two requests, for column 0 and then column 1 of the same row, so both cells
    // are covered.
    QCOMPARE(requests.count(), 2);
    QCOMPARE(requests.at(0).at(0).value<QModelIndex>(), model.index(2, 0));
    QCOMPARE(requests.at(1).at(0).value<QModelIndex>(), model.index(2, 1));
    QSignalSpy current(&model, QOverload<ATF_BaseType*>::of(&tst::results::Model::currentChanged));
    // The current cell is in column 1, yet the entry itself is reported, so the column does not
    // matter.
    model.currentChanged(model.index(3, 1), QModelIndex());
    QCOMPARE(current.last().at(0).value<ATF_BaseType*>(), static_cast<ATF_BaseType*>(&results.atf.infoMess[3]));
    QVERIFY(model.removeRows(0, 4));
    QCOMPARE(model.rowCount(), 0);
    // With no rows left, removeRows must return false.
    QVERIFY(!model.removeRows(0, 1));
}

TAVRIN_TEST_MAIN(TestTesterModels)
#include "tst_tester_models.moc"
