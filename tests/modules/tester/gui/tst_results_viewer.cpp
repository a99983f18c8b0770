// A tester results file in the stored-trace viewer: the results tree with its model, and
// a damaged file refused before any window is shown.
#include "framework/core/base/text.h"
#include "framework/gui/main_window.h"
#include "framework/gui/show_trace_window.h"
#include "framework/gui/stored_trace_viewers.h"
#include "modules/tester/gui/results_model.h"
#include "modules/tester/gui/results_viewer.h"
#include "tests/support/files.h"
#include "tests/support/open_project.h"
#include "tests/support/overrides.h"
#include "tests/support/test_main.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTreeView>

namespace {

QString golden()
{
    return QStringLiteral(TAVRIN_TESTER_GOLDEN_DIR "/one_message.tstres");
}

// The tester's shower registered for one test.
struct ResultsShower {
    // Registering returns the shower that was set before; it is kept here and put back by the
    // destructor, so a test that fails and returns early leaves no trace for the next one.
    ShowTraceWindow::ResultsShower previous = ShowTraceWindow::set_results_shower(tst::showResultsInTree);
    ~ResultsShower() { ShowTraceWindow::set_results_shower(previous); }
};

} // namespace

// Two tests construct the trace window directly, once on a good file and once on damaged ones; the
// third goes through the main window's open action, where a refusal has to become a message box
// instead of an exception.
class TestResultsViewer : public QObject {
    Q_OBJECT
private slots:
    void resultsFileShowsItsTree();
    void damagedFilesAreRefused_data();
    void damagedFilesAreRefused();
    void mainWindowOpensResultsOrSaysWhyNot_data();
    void mainWindowOpensResultsOrSaysWhyNot();
};

void TestResultsViewer::resultsFileShowsItsTree()
{
    // Declared before the window so that the shower is in place during construction and is
    // restored only after the window is gone.
    ResultsShower registered;
    ShowTraceWindow window(golden(), ShowTraceWindow::kTesterResults);
    window.show();
    QTreeView* tree = window.form().treeView_;
    QVERIFY(tree->isVisible());
    // The form holds both views; for tester results the tree takes the place of the other one.
    QVERIFY(!window.form().tv_->isVisible());
    auto* model = qobject_cast<tst::results::Model*>(tree->model());
    QVERIFY(model);
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(model->columnCount(), 2);
    QCOMPARE(tree->columnWidth(0), 180);
    // Bound to the frame of the file: the message entry names its program message.
    const QModelIndex message = model->index(0, 0);
    QVERIFY(model->itemForIndex(message)->frameElement() != nullptr);
    QCOMPARE(window.form().lbMode_->text(), QStringLiteral("Трасса собрана в режиме: Тестера"));
}

void TestResultsViewer::damagedFilesAreRefused_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no file
    QTest::newRow("missing") << QByteArray();
    QTest::newRow("not XML") << QByteArray("this is no result file");
    // Relies on the stored file being longer than 200 bytes; otherwise this row would hold the
    // complete, valid file.
    QTest::newRow("cut short") << fixture::file_bytes(golden()).left(200);
    // Well-formed XML, so the refusal has to come from its content and not from a syntax error.
    QTest::newRow("a frame, not results") << QByteArray("<SFrame><TYPE>x</TYPE></SFrame>");
}

void TestResultsViewer::damagedFilesAreRefused()
{
    QFETCH(QByteArray, content);
    ResultsShower registered;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("run.tstres"));
    // For the "missing" row nothing is written, and the path in the fresh directory names no file.
    if (!content.isEmpty())
        fixture::write_file(file, content);
    // The refusal is an exception from the constructor, so no window object exists to be shown;
    // reaching the next line fails the test.
    try {
        ShowTraceWindow window(file, ShowTraceWindow::kTesterResults);
        QFAIL("a damaged file was shown");
    } catch (const std::exception& error) {
        // The text is what a user would be told, so an empty one counts as a failure too.
        QVERIFY(!to_qstring(error.what()).isEmpty());
    }
}

void TestResultsViewer::mainWindowOpensResultsOrSaysWhyNot_data()
{
    QTest::addColumn<bool>("damaged");
    QTest::newRow("results file") << false;
    QTest::newRow("damaged results file") << true;
}

void TestResultsViewer::mainWindowOpensResultsOrSaysWhyNot()
{
    QFETCH(bool, damaged);
    fixture::OpenProject project;
    MainWindow main;
    ResultsShower registered;
    // Same swap and restore as ResultsShower, here for the factory through which the main window
    // gets its viewer.
    struct Registered {
        StoredTraceViewerFactory previous = set_stored_trace_viewer_factory(make_show_trace_window);
        ~Registered() { set_stored_trace_viewer_factory(previous); }
    } factory;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("run.tstres"));
    // The damaged content starts with a results element but leaves both tags unclosed, so parsing
    // fails.
    fixture::write_file(file, damaged ? QByteArray("<ResSer><atf>") : fixture::file_bytes(golden()));
    // Answers in place of the file dialog with the file just written and the tester's filter, so
    // the test does not wait for a user.
    fixture::ScopedOpenFileDialog dialog([&](QWidget*, const QString&, const QString&, const QString&,
                                             QString* selected, QFileDialog::Options) {
        if (selected)
            *selected = QStringLiteral("Трасса тестера(*.tstres)");
        return file;
    });
    QStringList boxes;
    // Collects the texts instead of showing a modal box, which would block the test.
    fixture::ScopedCriticalBox critical([&](QWidget*, const QString&, const QString& text) { boxes << text; });
    // The action is found by its object name, and trigger() returns after its directly connected
    // slots have run, so the counts can be checked at once.
    main.findChild<QAction*>(QStringLiteral("openTraceAct_"))->trigger();
    const QList<QMdiSubWindow*> frames = main.workspace()->subWindowList();
    // A good file gives one subwindow and no box; a damaged one gives no subwindow, not even an
    // empty one, and exactly one box.
    QCOMPARE(frames.size(), damaged ? 0 : 1);
    QCOMPARE(boxes.size(), damaged ? 1 : 0);
}

TAVRIN_TEST_MAIN(TestResultsViewer)
#include "tst_results_viewer.moc"
