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
#include "tests/shared/trace/long_trace_file.h"
#include "tests/shared/trace/render/fixture_trace.h"
#include "tests/support/files.h"
#include "tests/support/overrides.h"
#include "tests/support/test_main.h"

#include <QAction>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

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

// Every file of a folder, hidden ones included, with its size.
QStringList folder_listing(const QString& folder)
{
    QStringList listing;
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name))
        listing << QStringLiteral("%1 %2").arg(info.fileName()).arg(info.size());
    return listing;
}

QAction* search_action(QWidget& window)
{
    for (QAction* action : window.actions())
        if (action->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_F))
            return action;
    return nullptr;
}

// A window whose trace the control hands over as it prepares a run, before it runs the trace's
// thread: there the thread is made late at its start by `lateUs` of the bus, which goes on
// meanwhile (a loaded machine ran a new thread up to 480 ms after its start).
class LateThreadWindow : public FakeTraceWindow {
public:
    using FakeTraceWindow::FakeTraceWindow;
    void setTrace(trace::Trace* trace) override
    {
        FakeTraceWindow::setTrace(trace);
        if (trace != nullptr && control != nullptr && control->watcher() != nullptr)
            QObject::connect(control->watcher(), &QThread::started, control->watcher(),
                             [this] { vx3emu_advance(lateUs); }, Qt::DirectConnection);
    }
    TraceControl* control = nullptr;
    uint64_t lateUs = 0;
};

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
    void threadRunLateKeepsTheControllersFirstPasses();
    void stackRunRemovesThePreviousTemporaryFile();
    void importOfANonTraceKeepsTheTrace();
    void searchIsRefusedWhileARunIsPrepared();
    void keysReachTheView();
    void shownProgressTurnsTheEventLoopSeldom_data();
    void shownProgressTurnsTheEventLoopSeldom();
    void cancelStopsAndLeavesNoFileThatLooksComplete_data();
    void cancelStopsAndLeavesNoFileThatLooksComplete();
    void progressBoxShowsAtOnceAndTakesTheInput_data();
    void progressBoxShowsAtOnceAndTakesTheInput();
    void traceIsNotReplacedDuringItsExport_data();
    void traceIsNotReplacedDuringItsExport();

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

// A controller's frame of 10 messages, a pass every 20 ms, recorded whole while the trace's
// thread runs late twice: it first runs 45 ms of the bus after it was started (a loaded machine
// ran a new thread up to 480 ms late), and once woken by the device's start, its first poll
// comes 15 ms of the bus after that start, as a thread held off the processor. The frame
// holds one pass: a thread started with the controller would find the first two passes
// written over. Every message the bus carried is kept, at the time the bus carried it.
void TraceControlTest::threadRunLateKeepsTheControllersFirstPasses()
{
    LateThreadWindow win(1, path(QStringLiteral("settings.ini")));
    win.dirSettings()->set_temp_files_dir(dir_->path());
    TraceControl control(1, &win);
    win.control = &control;
    win.lateUs = 45000;
    fixture::RecordedMessages told;
    ScopedOutputSink output(&told);
    const Bc bc = openBc(10, 200);
    for (int i = 0; i < 10; ++i)
        addMessage(bc, 1, 5, 1, 0, 3, {}, 200);
    QCOMPARE(msp_LoadFrame(bc.frame, MSP_BC_REPEAT), 0);
    QVERIFY(control.prepare(bc.handle, bc.frame, nullptr, true));
    QCOMPARE(vx3emu_bus_trace(0, 1), 0);
    const uint64_t started = vx3emu_now();
    QCOMPARE(msp_WriteReg(bc.handle, 0, 0x0008), 0);
    QCOMPARE(msp_WriteReg(bc.handle, 3, 0x000A), 0);
    // The thread's first look at the adapter (a register read) waits while the bus runs on;
    // start() itself reads nothing of a controller.
    QCOMPARE(vx3emu_delay_call("msp_ReadReg", 1, 15000), 0);
    control.start();
    // Three passes and a half. Past its first poll the thread follows the bus, which moves
    // on only once the trace holds what it carried: a loaded machine may hold the thread up
    // again, which would be another test.
    vx3emu_stats sent{};
    while (vx3emu_now() - started < 70000) {
        vx3emu_advance(200);
        QCOMPARE(vx3emu_get_stats(kBcDevice, &sent), 0);
        QElapsedTimer waited;
        waited.start();
        while (control.trace()->size() < sent.bc_messages && !waited.hasExpired(10000))
            QTest::qWait(1);
        QVERIFY2(control.trace()->size() >= sent.bc_messages,
                 qPrintable(QStringLiteral("the trace holds %1 of the %2 messages the bus carried")
                                .arg(control.trace()->size())
                                .arg(sent.bc_messages)));
    }
    control.stop();
    QCOMPARE(vx3emu_get_stats(kBcDevice, &sent), 0);
    QVERIFY(sent.bc_messages >= 30);
    QCOMPARE(quint64(control.trace()->size()), quint64(sent.bc_messages));
    QCOMPARE(told.texts, QStringList()); // no pass missed
    // Each message at the time the bus carried it, counted from the device's start. The bus
    // runs on the test's clock, not the wall's: the whole rounds of the controller's 2 us timer
    // (131,072 us), which a trace counts by the wall clock, say nothing here (a process held
    // still counts rounds the bus never made) and are left out.
    constexpr int64_t kTimerRoundUs = 65536 * 2;
    QCOMPARE(quint64(vx3emu_bus_trace_count(0)), sent.bc_messages);
    for (unsigned i = 0; i < control.trace()->size(); ++i) {
        trace::Message message;
        vx3emu_bus_item item{};
        QVERIFY(control.trace()->message(i, message));
        QCOMPARE(vx3emu_bus_trace_get(0, int(i), &item), 0);
        const int64_t carried = int64_t(item.start_us - started);
        const int64_t off = ((int64_t(message.time) - carried) % kTimerRoundUs + kTimerRoundUs) % kTimerRoundUs;
        QVERIFY2(qMin(off, kTimerRoundUs - off) <= 64,
                 qPrintable(QStringLiteral("message %1 at %2 us, carried at %3 us").arg(i).arg(message.time).arg(carried)));
    }
    vx3emu_bus_trace(0, 0);
    win.setTrace(nullptr);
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

// Long exports through the window's command: as text and as a trace file.
void TraceControlTest::shownProgressTurnsTheEventLoopSeldom_data()
{
    QTest::addColumn<int>("filter");
    QTest::addColumn<QString>("written");
    QTest::newRow("text") << 1 << "long.txt";
    QTest::newRow("trace file") << 0 << "long.mttrc";
}

// Once the progress dialog shows, the export must not hand the event loop a turn per
// message: that costs more than the message's own work.
void TraceControlTest::shownProgressTurnsTheEventLoopSeldom()
{
    QFETCH(int, filter);
    QFETCH(QString, written);
    const int count = 50000;
    write_long_trace(path(QStringLiteral("long-source.mttrc")), count);
    auto win = window(4);
    TraceControl control(4, win.get());
    control.loadTraceFile(path(QStringLiteral("long-source.mttrc")), false);
    QCOMPARE(int(control.trace()->size()), count);

    // A timer due at every turn of the event loop counts the turns; at the first one it
    // shows the dialog at once, as the dialog does itself after its minimum duration.
    int turns = 0;
    bool shown = false;
    QTimer everyTurn;
    everyTurn.setInterval(0);
    connect(&everyTurn, &QTimer::timeout, [&] {
        ++turns;
        auto* dialog = win->findChild<QProgressDialog*>();
        if (dialog && !shown) {
            QVERIFY(QMetaObject::invokeMethod(dialog, "forceShow"));
            shown = dialog->isVisible();
        }
    });
    everyTurn.start();
    fixture::RecordedMessages sink;
    ScopedOutputSink output(&sink);
    ScopedSaveFileDialog dialog(answer_save(path(written), filter));
    control.Export();
    everyTurn.stop();

    QCOMPARE(sink.texts, QStringList());
    QVERIFY(shown);
    QVERIFY2(turns < count / 100, qPrintable(QStringLiteral("%1 turns for %2 messages").arg(turns).arg(count)));
    QVERIFY(turns >= 2); // the dialog was kept alive
    const QByteArray out = file_bytes(path(written));
    if (filter == 0)
        QCOMPARE(out.size(), 48 + 88 * count);
    else
        QCOMPARE(out, expected_text(*control.trace(), 4, win->traceView()->lineLen(),
                                    win->traceView()->showExtendedInfo(), path(QStringLiteral("expected.txt"))));
}

void TraceControlTest::cancelStopsAndLeavesNoFileThatLooksComplete_data()
{
    QTest::addColumn<int>("filter");
    QTest::addColumn<QString>("written");
    QTest::addColumn<bool>("earlier");
    QTest::newRow("text, new file") << 1 << "cancelled.txt" << false;
    QTest::newRow("text over an earlier file") << 1 << "cancelled.txt" << true;
    QTest::newRow("trace file, new file") << 0 << "cancelled.mttrc" << false;
    QTest::newRow("trace file over an earlier file") << 0 << "cancelled.mttrc" << true;
}

// The user presses the dialog's cancel button in the middle of a long export: the export
// stops there, and the folder holds what it held before (no partial file, no leftovers).
void TraceControlTest::cancelStopsAndLeavesNoFileThatLooksComplete()
{
    QFETCH(int, filter);
    QFETCH(QString, written);
    QFETCH(bool, earlier);
    const int count = 200000;
    write_long_trace(path(QStringLiteral("long-source.mttrc")), count);
    // The target's own folder, apart from the window's settings file.
    QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("out")));
    const QString folder = path(QStringLiteral("out"));
    const QString target = folder + QLatin1Char('/') + written;
    if (earlier)
        write_file(target, "earlier export\n");
    auto win = window(4);
    TraceControl control(4, win.get());
    control.loadTraceFile(path(QStringLiteral("long-source.mttrc")), false);
    const QStringList before = folder_listing(folder);

    // Pressed once the dialog has heard of the export's progress.
    int pressedAt = -1;
    QTimer everyTurn;
    everyTurn.setInterval(0);
    connect(&everyTurn, &QTimer::timeout, [&] {
        auto* dialog = win->findChild<QProgressDialog*>();
        if (pressedAt >= 0 || !dialog || dialog->value() < dialog->minimum())
            return;
        auto* cancel = dialog->findChild<QPushButton*>();
        QVERIFY(cancel != nullptr);
        QCOMPARE(cancel->text(), QStringLiteral("Прервать"));
        pressedAt = dialog->value();
        cancel->click();
    });
    everyTurn.start();
    fixture::RecordedMessages sink;
    ScopedOutputSink output(&sink);
    ScopedSaveFileDialog dialog(answer_save(target, filter));
    control.Export();
    everyTurn.stop();

    QVERIFY2(pressedAt >= 1 && pressedAt < count, qPrintable(QString::number(pressedAt)));
    QCOMPARE(sink.texts, QStringList());
    QCOMPARE(folder_listing(folder), before);
    if (earlier)
        QCOMPARE(file_bytes(target), QByteArray("earlier export\n"));
}

void TraceControlTest::progressBoxShowsAtOnceAndTakesTheInput_data()
{
    QTest::addColumn<int>("filter");
    QTest::addColumn<QString>("written");
    QTest::newRow("text") << 1 << "long.txt";
    QTest::newRow("trace file") << 0 << "long.mttrc";
}

// From the first turn of the event loop inside the export, the user sees its box with
// «Прервать», and the box takes the program's input: no click reaches another window,
// whose command would run inside the export.
void TraceControlTest::progressBoxShowsAtOnceAndTakesTheInput()
{
    QFETCH(int, filter);
    QFETCH(QString, written);
    const int count = 20000;
    write_long_trace(path(QStringLiteral("long-source.mttrc")), count);
    auto win = window(4);
    win->show();
    TraceControl control(4, win.get());
    control.loadTraceFile(path(QStringLiteral("long-source.mttrc")), false);

    bool looked = false;
    bool shown = false;
    QString modality;
    QString cancel;
    QTimer::singleShot(0, [&] {
        looked = true;
        auto* dialog = win->findChild<QProgressDialog*>();
        if (!dialog)
            return;
        shown = dialog->isVisible();
        modality = QString::number(int(dialog->windowModality()));
        if (auto* button = dialog->findChild<QPushButton*>())
            cancel = button->text();
    });
    fixture::RecordedMessages sink;
    ScopedOutputSink output(&sink);
    ScopedSaveFileDialog dialog(answer_save(path(written), filter));
    control.Export();

    QVERIFY(looked);
    QVERIFY(shown);
    QCOMPARE(modality, QString::number(int(Qt::ApplicationModal)));
    QCOMPARE(cancel, QStringLiteral("Прервать"));
    QCOMPARE(sink.texts, QStringList());
    // The box goes with the export.
    QCOMPARE(win->findChild<QProgressDialog*>(), static_cast<QProgressDialog*>(nullptr));
}

void TraceControlTest::traceIsNotReplacedDuringItsExport_data()
{
    QTest::addColumn<int>("filter");
    QTest::addColumn<QString>("command");
    for (int filter : {1, 0}) {
        const QString kind = filter == 1 ? QStringLiteral("text, ") : QStringLiteral("trace file, ");
        QTest::newRow(qPrintable(kind + QStringLiteral("another trace loaded"))) << filter << "load";
        QTest::newRow(qPrintable(kind + QStringLiteral("exported again"))) << filter << "export";
    }
}

// What would replace the trace an export still reads, or start a second export inside the
// first, waits for its end: refused with the reason, and the export is whole.
void TraceControlTest::traceIsNotReplacedDuringItsExport()
{
    QFETCH(int, filter);
    QFETCH(QString, command);
    const int count = 20000;
    write_long_trace(path(QStringLiteral("long-source.mttrc")), count);
    write_long_trace(path(QStringLiteral("other.mttrc")), 10);
    auto win = window(4);
    TraceControl control(4, win.get());
    control.loadTraceFile(path(QStringLiteral("long-source.mttrc")), false);
    const QString written = path(filter == 1 ? QStringLiteral("long.txt") : QStringLiteral("long.mttrc"));

    QTimer::singleShot(0, [&] {
        if (command == QLatin1String("load"))
            control.loadTraceFile(path(QStringLiteral("other.mttrc")), true);
        else
            control.Export();
    });
    fixture::RecordedMessages sink;
    ScopedOutputSink output(&sink);
    ScopedSaveFileDialog dialog(answer_save(written, filter));
    control.Export();

    const QString reason = QStringLiteral("\nПричина: выполняется экспорт трассы");
    QCOMPARE(sink.texts, QStringList({command == QLatin1String("load")
                                          ? QStringLiteral("Трасса %1 не загружена").arg(path(QStringLiteral("other.mttrc"))) + reason
                                          : QStringLiteral("Трасса не сохранена") + reason}));
    QCOMPARE(int(control.trace()->size()), count);
    const QByteArray out = file_bytes(written);
    if (filter == 0)
        QCOMPARE(out.size(), 48 + 88 * count);
    else
        QCOMPARE(out, expected_text(*control.trace(), 4, win->traceView()->lineLen(),
                                    win->traceView()->showExtendedInfo(), path(QStringLiteral("expected.txt"))));
}

TAVRIN_TEST_MAIN(TraceControlTest)
#include "tst_trace_control.moc"
