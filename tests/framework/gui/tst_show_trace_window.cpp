// The stored-trace viewer: the mode shown (the file's own wins, the caller's for files
// that record none), refusals with their texts, and opening through the main window.

#include "framework/core/base/text.h"
#include "framework/gui/main_window.h"
#include "framework/gui/show_trace_window.h"
#include "framework/gui/stored_trace_viewers.h"
#include "shared/trace/file_trace.h"
#include "shared/trace/gui/trace_view.h"
#include "tests/shared/trace/gui/fake_trace_window.h"
#include "tests/shared/trace/render/fixture_trace.h"
#include "tests/support/files.h"
#include "tests/support/open_project.h"
#include "tests/support/overrides.h"
#include "tests/support/recorded_messages.h"
#include "tests/support/test_main.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>

#include <stdexcept>

#include <sys/stat.h>

namespace {

enum class Kind { monitorFile, version6File, missing, notATrace, namedPipe };

// Writes a file of the kind into the folder and returns its path.
QString make_file(const QTemporaryDir& dir, Kind kind)
{
    const QString path = dir.filePath(QStringLiteral("run.mttrc"));
    switch (kind) {
    case Kind::monitorFile:
    case Kind::version6File: {
        auto trace = fixture::fixture_trace(4);
        fixture::write_trace_file(path, *trace);
        if (kind == Kind::version6File) {
            QByteArray bytes = fixture::file_bytes(path);
            bytes[20] = 6; // the older version records no mode
            bytes[4] = 0;
            fixture::write_file(path, bytes);
        }
        break;
    }
    case Kind::notATrace: fixture::write_file(path, QByteArray(48 + 88, 'x')); break;
    case Kind::missing: break;
    case Kind::namedPipe: ::mkfifo(QFile::encodeName(path).constData(), 0600); break;
    }
    return path;
}

} // namespace

class ShowTraceWindowTest : public QObject {
    Q_OBJECT
private slots:
    void modeOfTheFile_data();
    void modeOfTheFile();
    void refusals_data();
    void refusals();
    void traceShowsOnlyTheViewAndItsExtendedInformation();
    void mainWindowOpensTheViewer_data();
    void mainWindowOpensTheViewer();
    void cutShortFileOpensWithAWarning();
};

void ShowTraceWindowTest::modeOfTheFile_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("asked");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("viewMode");
    QTest::newRow("monitor file, BC filter") << int(Kind::monitorFile) << 1 << "Трасса собрана в режиме: Монитора" << 4;
    QTest::newRow("monitor file, all files") << int(Kind::monitorFile) << 0 << "Трасса собрана в режиме: Монитора" << 4;
    QTest::newRow("old file, RT filter") << int(Kind::version6File) << 2 << "Трасса собрана в режиме: ОУ" << 2;
    QTest::newRow("old file, BC filter") << int(Kind::version6File) << 1 << "Трасса собрана в режиме: КШ" << 1;
}

void ShowTraceWindowTest::modeOfTheFile()
{
    QFETCH(int, kind);
    QFETCH(int, asked);
    QFETCH(QString, label);
    QFETCH(int, viewMode);
    QTemporaryDir dir;
    const QString file = make_file(dir, Kind(kind));
    ShowTraceWindow window(file, ushort(asked));
    QCOMPARE(window.form().lbMode_->text(), label);
    QCOMPARE(int(window.form().tv_->mode()), viewMode);
    QCOMPARE(window.form().tv_->trace()->size(), 17u);
    QCOMPARE(window.fileName(), QStringLiteral("run.mttrc"));
    QCOMPARE(window.windowTitle(), QStringLiteral("Просмотр трассы"));
}

void ShowTraceWindowTest::refusals_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("asked");
    QTest::addColumn<QString>("text"); // %1: the file
    QTest::newRow("old file, all files")
        << int(Kind::version6File) << 0 << "Трасса собрана в неизвестном или не поддерживаемом режиме";
    QTest::newRow("not a trace") << int(Kind::notATrace) << 4 << "Файл %1 поврежден или не содержит трассы";
    QTest::newRow("tester results without the tester")
        << int(Kind::monitorFile) << 0x20 << "Просмотр результатов тестера недоступен";
}

void ShowTraceWindowTest::refusals()
{
    QFETCH(int, kind);
    QFETCH(int, asked);
    QFETCH(QString, text);
    QTemporaryDir dir;
    const QString file = make_file(dir, Kind(kind));
    try {
        ShowTraceWindow window(file, ushort(asked));
        QFAIL("no exception");
    } catch (const std::exception& e) {
        QCOMPARE(to_qstring(e.what()), text.arg(file));
    }
}

void ShowTraceWindowTest::traceShowsOnlyTheViewAndItsExtendedInformation()
{
    QTemporaryDir dir;
    ShowTraceWindow window(make_file(dir, Kind::monitorFile), 4);
    window.show();
    const Ui::ShowTraceClass& form = window.form();
    QVERIFY(form.tv_->isVisible());
    QVERIFY(!form.treeView_->isVisible());
    QCOMPARE(window.layout()->sizeConstraint(), QLayout::SetFixedSize);
    QVERIFY(!form.tv_->showExtendedInfo());
    form.cbShowBSW_->setChecked(true);
    QVERIFY(form.tv_->showExtendedInfo());
    form.cbShowBSW_->setChecked(false);
    QVERIFY(!form.tv_->showExtendedInfo());
}

void ShowTraceWindowTest::mainWindowOpensTheViewer_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("shown");
    QTest::newRow("trace file") << int(Kind::monitorFile) << true;
    QTest::newRow("missing file") << int(Kind::missing) << false;
    QTest::newRow("damaged file") << int(Kind::notATrace) << false;
    // Nobody writes into it: the viewer must not wait for a writer.
    QTest::newRow("named pipe") << int(Kind::namedPipe) << false;
}

void ShowTraceWindowTest::mainWindowOpensTheViewer()
{
    QFETCH(int, kind);
    QFETCH(bool, shown);
    fixture::OpenProject project;
    MainWindow main;
    struct Registered {
        StoredTraceViewerFactory previous = set_stored_trace_viewer_factory(make_show_trace_window);
        ~Registered() { set_stored_trace_viewer_factory(previous); }
    } registered;
    QTemporaryDir dir;
    const QString file = make_file(dir, Kind(kind));
    fixture::ScopedOpenFileDialog dialog([&](QWidget*, const QString&, const QString&, const QString&,
                                             QString* selected, QFileDialog::Options) {
        if (selected)
            *selected = QStringLiteral("Трасса КШ (*.bctrc)");
        return file;
    });
    QStringList boxes;
    fixture::ScopedCriticalBox critical([&](QWidget*, const QString& title, const QString& text) {
        boxes << title + QLatin1Char('|') + text;
    });
    main.findChild<QAction*>(QStringLiteral("openTraceAct_"))->trigger();
    const QList<QMdiSubWindow*> frames = main.workspace()->subWindowList();
    if (shown) {
        QCOMPARE(boxes, QStringList());
        QCOMPARE(frames.size(), 1);
        auto* viewer = qobject_cast<ShowTraceWindow*>(frames[0]->widget());
        QVERIFY(viewer);
        QCOMPARE(viewer->form().lbMode_->text(), QStringLiteral("Трасса собрана в режиме: Монитора"));
        QTest::mouseClick(viewer->form().pbClose_, Qt::LeftButton);
        QTRY_VERIFY(main.workspace()->subWindowList().isEmpty());
    } else {
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes[0].startsWith(QStringLiteral("Ошибка|")), qPrintable(boxes[0]));
        QVERIFY2(boxes[0].contains(file), qPrintable(boxes[0]));
        if (Kind(kind) == Kind::namedPipe)
            QVERIFY2(boxes[0].endsWith(QStringLiteral(": это не обычный файл (канал, устройство или папка)")),
                     qPrintable(boxes[0]));
        QVERIFY(frames.isEmpty());
    }
}

// A file whose last record was cut short (the program was killed as it wrote it) shows
// its whole records, and the user is told through the program's output.
void ShowTraceWindowTest::cutShortFileOpensWithAWarning()
{
    fixture::OpenProject project;
    MainWindow main;
    struct Registered {
        StoredTraceViewerFactory previous = set_stored_trace_viewer_factory(make_show_trace_window);
        ~Registered() { set_stored_trace_viewer_factory(previous); }
    } registered;
    QTemporaryDir dir;
    const QString file = make_file(dir, Kind::monitorFile);
    const QByteArray whole = fixture::file_bytes(file);
    QVERIFY(fixture::write_file(file, whole.left(whole.size() - 40)));
    fixture::ScopedOpenFileDialog dialog([&](QWidget*, const QString&, const QString&, const QString&,
                                             QString* selected, QFileDialog::Options) {
        if (selected)
            *selected = QStringLiteral("Трасса монитора (*.mttrc)");
        return file;
    });
    QStringList boxes;
    fixture::ScopedCriticalBox critical([&](QWidget*, const QString&, const QString& text) { boxes << text; });
    fixture::RecordedMessages told;
    fixture::ScopedOutputSink sink(&told);

    main.findChild<QAction*>(QStringLiteral("openTraceAct_"))->trigger();
    QCOMPARE(boxes, QStringList());
    const QList<QMdiSubWindow*> frames = main.workspace()->subWindowList();
    QCOMPARE(frames.size(), 1);
    auto* viewer = qobject_cast<ShowTraceWindow*>(frames[0]->widget());
    QVERIFY(viewer);
    QCOMPARE(int(viewer->form().tv_->trace()->size()), 16);
    QCOMPARE(told.texts.size(), 1);
    QVERIFY2(told.texts[0].contains(QStringLiteral("run.mttrc")) && told.texts[0].contains(QStringLiteral("неполная")),
             qPrintable(told.texts[0]));
}

TAVRIN_TEST_MAIN(ShowTraceWindowTest)
#include "tst_show_trace_window.moc"
