// The trace control with a fake device window: runs into the stack ring and into a
// temporary file, the temporary file outliving the control, export as trace file and as
// text, imports, and the search refused while a run is prepared.

#include "shared/trace/gui/trace_control.h"
#include "shared/trace/gui/search_msg_dlg.h"
#include "shared/trace/progress.h"
#include "shared/trace/trace_text_export.h"
#include "shared/trace/trace_watcher.h"
#include "tests/shared/trace/emulated_adapters.h"
#include "tests/shared/trace/gui/fake_trace_window.h"
#include "tests/shared/trace/render/fixture_trace.h"
#include "tests/support/files.h"
#include "tests/support/overrides.h"
#include "tests/support/test_main.h"

#include <QAction>
#include <QTemporaryDir>

using namespace fixture;

namespace {

// A save dialog that answers `name` with the filter of index `filter` (0 trace file, 1 text).
FileNameDialog answer_save(const QString& name, int filter, int* calls = nullptr)
{
    return [=](QWidget*, const QString&, const QString&, const QString& filters, QString* selected,
               QFileDialog::Options) {
        if (calls)
            ++*calls;
        if (selected)
            *selected = filters.split(QStringLiteral(";;")).value(filter);
        return name;
    };
}

// A text export of the trace as the text filter should write it.
QByteArray expected_text(trace::Trace& trace, uint16_t mode, int width, bool extended, const QString& path)
{
    struct : trace::IProgress {
        void setRange(int, int) override {}
        void setValue(int) override {}
        bool wasCanceled() override { return false; }
    } progress;
    export_trace_as_text(trace, mode, width, extended, path, progress);
    return file_bytes(path);
}

QAction* search_action(QWidget& window)
{
    for (QAction* action : window.actions())
        if (action->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_F))
            return action;
    return nullptr;
}

} // namespace

class TraceControlTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanupTestCase() { vx3emu_reset_library(); }
    void exportByFilter_data();
    void exportByFilter();
    void suffixAppendedAfterTheDialogAsksBeforeReplacing();
    void exportOfNoMessagesIsRefused_data();
    void exportOfNoMessagesIsRefused();
    void exportOntoTheSourceLeavesItAsItWas_data();
    void exportOntoTheSourceLeavesItAsItWas();
    void scriptTextHasLinesOf46();
    void unwritableTemporaryFolderIsReported();
    void wholeTraceRunOutlivesTheControl();
    void stackRunRemovesThePreviousTemporaryFile();
    void importOfANonTraceKeepsTheTrace();
    void searchIsRefusedWhileARunIsPrepared();
    void keysReachTheView();

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString path(const QString& name) const { return dir_->filePath(name); }
    std::unique_ptr<FakeTraceWindow> window(uint16_t mode)
    {
        return std::make_unique<FakeTraceWindow>(mode, path(QStringLiteral("settings.ini")));
    }
    // A monitor trace file of the fixture's messages, loaded into the control.
    QString loadFixture(TraceControl& control, uint16_t mode = 4)
    {
        const QString source = path(QStringLiteral("source.mttrc"));
        auto fixtureTrace = fixture_trace(mode);
        write_trace_file(source, *fixtureTrace);
        control.loadTraceFile(source, false);
        return source;
    }
};

void TraceControlTest::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    startLibrary();
}

void TraceControlTest::exportByFilter_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("filter");
    QTest::addColumn<QString>("written");
    QTest::newRow("trace filter, no suffix") << "run" << 0 << "run.mttrc";
    QTest::newRow("trace filter, own suffix") << "run.mttrc" << 0 << "run.mttrc";
    QTest::newRow("text filter, other suffix") << "run.log" << 1 << "run.log.txt";
    QTest::newRow("text filter, .txt") << "run.txt" << 1 << "run.txt";
}

void TraceControlTest::exportByFilter()
{
    QFETCH(QString, typed);
    QFETCH(int, filter);
    QFETCH(QString, written);
    auto win = window(4);
    win->traceView()->setLineLen(86);
    win->traceView()->setShowExtendedInfo(true);
    TraceControl control(4, win.get());
    const QString source = loadFixture(control);
    QCOMPARE(int(control.trace()->size()), 17);

    fixture::RecordedMessages sink;
    ScopedOutputSink output(&sink);
    ScopedSaveFileDialog dialog(answer_save(path(typed), filter));
    control.Export();
    QCOMPARE(sink.texts, QStringList());
    QCOMPARE(QDir(dir_->path()).entryList({QStringLiteral("run*"), QStringLiteral(".run*")}, QDir::Files | QDir::Hidden),
             QStringList{written});

    const QByteArray out = file_bytes(path(written));
    if (filter == 0) {
        const QByteArray in = file_bytes(source);
        QCOMPARE(out.size(), in.size());
        QCOMPARE(out.mid(48), in.mid(48)); // every record
        QCOMPARE(out.mid(0, 24), in.mid(0, 24)); // magic, mode, version
    } else {
        QCOMPARE(out, expected_text(*control.trace(), 4, 86, true, path(QStringLiteral("expected.txt"))));
    }
}

void TraceControlTest::suffixAppendedAfterTheDialogAsksBeforeReplacing()
{
    auto win = window(4);
    TraceControl control(4, win.get());
    loadFixture(control);
    write_file(path(QStringLiteral("run.log.txt")), "keep");
    QStringList questions;
    ScopedQuestion no([&](QWidget*, const QString&, const QString& text) {
        questions << text;
        return false;
    });
    ScopedSaveFileDialog dialog(answer_save(path(QStringLiteral("run.log")), 1));
    control.Export();
    QCOMPARE(questions.size(), 1);
    QVERIFY(questions[0].contains(QStringLiteral("run.log.txt")));
    QCOMPARE(file_bytes(path(QStringLiteral("run.log.txt"))), QByteArray("keep"));
}

void TraceControlTest::exportOfNoMessagesIsRefused_data()
{
    QTest::addColumn<bool>("loadEmptyFile");
    QTest::newRow("no trace yet") << false;
    QTest::newRow("trace file without messages") << true;
}

void TraceControlTest::exportOfNoMessagesIsRefused()
{
    QFETCH(bool, loadEmptyFile);
    auto win = window(4);
    TraceControl control(4, win.get());
    if (loadEmptyFile) {
        fixture::MemoryTrace none(4, QDateTime::currentDateTime());
        write_trace_file(path(QStringLiteral("empty.mttrc")), none);
        control.loadTraceFile(path(QStringLiteral("empty.mttrc")), true);
        QVERIFY(control.trace() != nullptr);
    }
    fixture::RecordedMessages sink;
    ScopedOutputSink output(&sink);
    int dialogs = 0;
    ScopedSaveFileDialog dialog(answer_save(path(QStringLiteral("run")), 0, &dialogs));
    control.Export();
    QCOMPARE(sink.texts, QStringList{QStringLiteral("Трасса не содержит сообщений")});
    QCOMPARE(dialogs, 0);
}

void TraceControlTest::exportOntoTheSourceLeavesItAsItWas_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("the same name") << "source.mttrc";
    QTest::newRow("without its suffix") << "source";
}

void TraceControlTest::exportOntoTheSourceLeavesItAsItWas()
{
    QFETCH(QString, typed);
    auto win = window(4);
    TraceControl control(4, win.get());
    const QString source = loadFixture(control);
    const QByteArray before = file_bytes(source);
    fixture::RecordedMessages sink;
    ScopedOutputSink output(&sink);
    ScopedQuestion yes([](QWidget*, const QString&, const QString&) { return true; });
    ScopedSaveFileDialog dialog(answer_save(path(typed), 0));
    control.Export();
    QCOMPARE(sink.texts.size(), 1);
    QVERIFY(sink.texts[0].contains(QStringLiteral("source.mttrc")));
    QCOMPARE(file_bytes(source), before);
    QCOMPARE(int(control.trace()->size()), 17);
}

void TraceControlTest::scriptTextHasLinesOf46()
{
    auto win = window(1);
    win->traceView()->setLineLen(86);
    TraceControl control(1, win.get());
    loadFixture(control, 1);
    control.saveAsText(path(QStringLiteral("script.txt")), true);
    const bool extended = win->traceView()->showExtendedInfo();
    QCOMPARE(file_bytes(path(QStringLiteral("script.txt"))),
             expected_text(*control.trace(), 1, 46, extended, path(QStringLiteral("expected.txt"))));
}

void TraceControlTest::unwritableTemporaryFolderIsReported()
{
    auto win = window(4);
    const QString notAFolder = path(QStringLiteral("plain-file"));
    write_file(notAFolder, "x");
    win->dirSettings()->set_temp_files_dir(notAFolder);
    TraceControl control(4, win.get());
    fixture::RecordedMessages sink;
    ScopedOutputSink output(&sink);
    const Mt mt = openMt();
    QVERIFY(!control.prepare(mt.handle, mt.commands, nullptr, true));
    QCOMPARE(sink.texts.size(), 1);
    QVERIFY2(sink.texts[0].startsWith(QStringLiteral("Не могу создать временный файл в %1: ").arg(notAFolder)),
             qPrintable(sink.texts[0]));
    QVERIFY(control.watcher() == nullptr);
    QVERIFY(win->shown == nullptr);
    QCOMPARE(win->traceFile, QString());
}

void TraceControlTest::wholeTraceRunOutlivesTheControl()
{
    auto win = window(4);
    win->dirSettings()->set_temp_files_dir(dir_->path());
    QString tempName;
    int recorded = 0;
    {
        TraceControl control(4, win.get());
        const Mt mt = openMt();
        QVERIFY(control.prepare(mt.handle, mt.commands, nullptr, true));
        tempName = win->traceFile;
        QVERIFY(QFileInfo(tempName).fileName().startsWith(QStringLiteral("mkotrace")));
        QCOMPARE(QFileInfo(tempName).absolutePath(), QFileInfo(dir_->path()).absoluteFilePath());
        QVERIFY(QFile::exists(tempName)); // named at once
        QCOMPARE(win->shown, control.trace());

        const Bc bc = openBc(12);
        for (int i = 0; i < 12; ++i)
            addMessage(bc, 1, 5, i + 1, 0, 2);
        startBc(bc, MSP_BC_ONCE);
        control.watcher()->startClocks();
        for (int ms = 0; ms < 4; ++ms) {
            vx3emu_advance(1000);
            control.watcher()->pollOnce();
        }
        control.stop();
        recorded = int(control.trace()->size());
        QCOMPARE(recorded, 12);
        QCOMPARE(win->lastCount, 12);
        QVERIFY(!control.incomplete());
        win->setTrace(nullptr); // the window lets go of the trace before its control goes
    }
    QVERIFY(QFile::exists(tempName));
    QCOMPARE(QFileInfo(tempName).size(), qint64(48 + 88 * recorded));

    auto next = window(4);
    next->traceFile = tempName; // the configuration keeps the name
    TraceControl control(4, next.get());
    control.attachTo(next.get());
    QVERIFY(control.trace() != nullptr);
    QCOMPARE(int(control.trace()->size()), recorded);
    QCOMPARE(next->shown, control.trace());
}

void TraceControlTest::stackRunRemovesThePreviousTemporaryFile()
{
    auto win = window(4);
    win->dirSettings()->set_temp_files_dir(dir_->path());
    TraceControl control(4, win.get());
    const Mt mt = openMt();
    QVERIFY(control.prepare(mt.handle, mt.commands, nullptr, true));
    const QString tempName = win->traceFile;
    control.stop();
    QVERIFY(QFile::exists(tempName));
    QVERIFY(control.prepare(mt.handle, mt.commands, nullptr, false));
    QVERIFY(!QFile::exists(tempName));
    QCOMPARE(win->traceFile, QString());
    QCOMPARE(win->shown, control.trace());
}

void TraceControlTest::importOfANonTraceKeepsTheTrace()
{
    auto win = window(4);
    TraceControl control(4, win.get());
    loadFixture(control);
    trace::Trace* before = control.trace();
    const QString notATrace = path(QStringLiteral("notes.mttrc"));
    write_file(notATrace, QByteArray(100, 'x'));
    fixture::RecordedMessages sink;
    ScopedOutputSink output(&sink);
    ScopedOpenFileDialog dialog([&](QWidget*, const QString&, const QString&, const QString&, QString*,
                                    QFileDialog::Options) { return notATrace; });
    control.import();
    QCOMPARE(sink.texts, QStringList{QStringLiteral("Файл %1 поврежден или не содержит трассы").arg(notATrace)});
    QCOMPARE(control.trace(), before);
    QCOMPARE(win->shown, before);
    QCOMPARE(win->dirSettings()->dir_for_import_trace(), QFileInfo(dir_->path()).absoluteFilePath());
}

void TraceControlTest::searchIsRefusedWhileARunIsPrepared()
{
    auto win = window(4);
    TraceControl control(4, win.get());
    control.attachTo(win.get());
    QStringList boxes;
    ScopedCriticalBox box([&](QWidget*, const QString& title, const QString& text) {
        boxes << title + QLatin1Char('|') + text;
    });
    int dialogs = 0;
    ScopedDialogRunner runner([&](QDialog& dialog) {
        dialogs += qobject_cast<SearchMsgDlg*>(&dialog) != nullptr ? 1 : 0;
        return int(QDialog::Rejected);
    });
    const Mt mt = openMt();
    QVERIFY(control.prepare(mt.handle, mt.commands, nullptr, false));
    search_action(*win)->trigger();
    QCOMPARE(boxes, QStringList{QStringLiteral("Ошибка|Поиск невозможен при запущенном устройстве!")});
    QCOMPARE(dialogs, 0);

    control.stop();
    emit win->traceView()->search(); // the view's search button reaches the same command
    QCOMPARE(dialogs, 1);
    QCOMPARE(boxes.size(), 1);
}

void TraceControlTest::keysReachTheView()
{
    auto win = window(4);
    TraceControl control(4, win.get());
    control.attachTo(win.get());
    auto big = std::make_unique<fixture::MemoryTrace>(4, QDateTime::currentDateTime());
    const auto kinds = fixture_trace(4);
    for (int i = 0; i < 300; ++i) {
        trace::Message m;
        kinds->message(unsigned(i % 17), m);
        big->add(m);
    }
    write_trace_file(path(QStringLiteral("big.mttrc")), *big);
    control.loadTraceFile(path(QStringLiteral("big.mttrc")), false);
    TraceView* view = win->traceView();
    const auto press = [&](QKeySequence key) {
        for (QAction* action : win->actions())
            if (action->shortcut() == key)
                action->trigger();
    };
    press(QKeySequence(Qt::CTRL | Qt::Key_PageDown));
    QCOMPARE(view->messageAtLine(view->visibleLineCount() - 1), 299);
    press(QKeySequence(Qt::CTRL | Qt::Key_PageUp));
    QCOMPARE(view->firstMessage(), 0);
    press(QKeySequence(Qt::Key_PageDown));
    QVERIFY(view->firstMessage() > 0);
    const int afterPage = view->firstMessage();
    press(QKeySequence(Qt::Key_PageUp));
    QCOMPARE(view->firstMessage(), 0);
    press(QKeySequence(Qt::Key_Down));
    QVERIFY(view->lineOffset() == 1 || view->firstMessage() == 1);
    QVERIFY(afterPage > 1);
}

TAVRIN_TEST_MAIN(TraceControlTest)
#include "tst_trace_control.moc"
