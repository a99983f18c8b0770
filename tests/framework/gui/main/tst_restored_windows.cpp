// A device window the start brings back as the project left it: one the project keeps hidden
// (its window closed, or a device a script opened) stays out of sight, with no frame of it in
// the work area; one kept shown is drawn whole, also maximised or minimised; and the tree's
// double click brings a hidden one back whole. The real program in the test's own process on
// a screen of its own (Xvfb), judged on what that screen shows.

#include "framework/core/device_control.h"
#include "framework/core/device_info.h"
#include "framework/core/device_mgr.h"
#include "framework/core/device_window.h"
#include "framework/core/MKOApplication.h"
#include "framework/core/base/main_window.h"
#include "framework/gui/device_tree/device_item.h"
#include "framework/gui/dialogs/restart_dlg.h"
#include "framework/gui/main/startup_registration.h"
#include "framework/gui/main_window.h"
#include "framework/gui/mdi/mdi_sub_window.h"
#include "shared/gui/dialog_runner.h"
#include "tests/framework/gui/main/left_open_project.h"
#include "tests/framework/gui/main/program_in_process.h"
#include "tests/framework/gui/main/program_runs.h"
#include "tests/framework/gui/main/ready_adapters.h"
#include "tests/support/files.h"
#include "tests/support/overrides.h"
#include "tests/support/test_environment.h"

#include <QApplication>
#include <QDir>
#include <QMdiArea>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <cstdio>
#include <memory>

using fixture::file_bytes;
using fixture::write_file;

namespace {

// Simulated adapters: one that works as controller, terminal or monitor, one the tester takes.
const char kAdapter[] = "PCI#2#10";
const char kTesterAdapter[] = "VXI#1#2#4";

const char* adapter_of(int mode)
{
    return mode == 0x20 ? kTesterAdapter : kAdapter;
}

// TAVRIN_RESTORED_PICTURES=<folder> keeps the screen as the user sees it at each judgement.
void keep_picture(const QString& name)
{
    const QString pictures = qEnvironmentVariable("TAVRIN_RESTORED_PICTURES");
    if (pictures.isEmpty())
        return;
    QString file = name;
    file.replace(QRegularExpression(QStringLiteral("[^\\p{L}\\p{N}]+")), QStringLiteral("-"));
    QGuiApplication::primaryScreen()->grabWindow(0).save(QDir(pictures).filePath(file + QStringLiteral(".png")));
}

// What the screen shows at `rect` (global coordinates).
QImage on_screen(const QRect& rect)
{
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, rect.x(), rect.y(), rect.width(), rect.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

QRect global_rect(const QWidget* widget)
{
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

int colours(const QImage& image)
{
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            seen.insert(image.pixel(x, y));
    return seen.size();
}

// Whether the screen shows `widget` as it draws itself, in the part of it the work area
// leaves in sight: a few pixels may differ (a blinking cursor, a counter that moved on), and
// what is shown holds more than one colour (a body left empty is the frame's one colour).
bool drawn_whole(QWidget* widget, QMdiArea& area)
{
    const QRect seen = global_rect(widget).intersected(global_rect(area.viewport()));
    if (!widget->isVisible() || seen.isEmpty())
        return false;
    const QImage own = widget->grab().toImage().convertToFormat(QImage::Format_RGB32).copy(
        QRect(seen.topLeft() - global_rect(widget).topLeft(), seen.size()));
    const QImage shown = on_screen(seen);
    if (own.size() != shown.size() || colours(shown) < 2)
        return false;
    qint64 differing = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            differing += own.pixel(x, y) != shown.pixel(x, y);
    return differing * 100 < qint64(shown.width()) * shown.height() * 3;
}

// Nothing stands in the work area: no frame is shown there, and the screen shows the area's
// background alone.
bool area_empty(QMdiArea& area)
{
    for (QMdiSubWindow* frame : area.subWindowList())
        if (frame->isVisible())
            return false;
    return colours(on_screen(global_rect(area.viewport()))) == 1;
}

// A project the program wrote on the simulated adapters, with the device of `adapter` left
// open (4) or running (5) in `mode` and the window record `window` as the project keeps it.
bool make_project(const QString& project, const QByteArray& clean, int mode, int state, const QByteArray& window)
{
    if (!write_file(project, clean))
        return false;
    const std::unique_ptr<mko::core::DeviceConfig> config = fixture::module_config(uint16_t(mode));
    config->mode = uint16_t(mode);
    const mko::DevConfigID stored = fixture::store_config_of(project, *config, adapter_of(mode));
    if (stored.confno < 0 || !fixture::mark_left_open(project, uint16_t(mode), adapter_of(mode), stored, state))
        return false;
    QByteArray bytes = file_bytes(project);
    const QByteArray empty = "<unidentified-objects>\n    <sequence/>";
    if (!bytes.contains(empty))
        return false;
    bytes.replace(empty, "<unidentified-objects>\n    <sequence>\n      " + window + "\n    </sequence>");
    return write_file(project, bytes);
}

// The record as the program writes it: the state in hexadecimal capitals.
QByteArray window_record(int mode, bool visible, int state)
{
    return QStringLiteral("<DeviceWindowParameters id=\"win.%1\"><Left>30</Left><Top>20</Top>"
                          "<Visible>%2</Visible><State>%3</State></DeviceWindowParameters>")
        .arg(QLatin1String(adapter_of(mode)), visible ? QStringLiteral("TRUE") : QStringLiteral("FALSE"),
             QString::number(state, 16).toUpper())
        .toUtf8();
}

mko::core::DeviceInfo* device_of(int mode)
{
    mko::core::DeviceMgr& devices = *mko::core::MKOApplication::instance()->device_mgr();
    for (int i = 0; i < devices.device_count(); ++i)
        if (devices.device_at(i)->name() == adapter_of(mode))
            return dynamic_cast<mko::core::DeviceInfo*>(devices.device_at(i));
    return nullptr;
}

MainWindow& main_window()
{
    return *qobject_cast<MainWindow*>(mko::core::main_window());
}

// The user's double click on the device's row of the tree.
bool double_click_in_tree(mko::core::DeviceInfo* device)
{
    DeviceTree& tree = *main_window().deviceTree();
    QTreeWidgetItem* item = tree.findItem(device);
    if (!item || !tree.isVisible())
        return false;
    tree.scrollToItem(item);
    const QPoint at = tree.visualItemRect(item).center();
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier, at);
    return true;
}

} // namespace

class RestoredWindowsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void window_comes_back_as_the_project_keeps_it_data();
    void window_comes_back_as_the_project_keeps_it();
    void window_left_so_comes_back_so_data();
    void window_left_so_comes_back_so();

private:
    QTemporaryDir dir_;
    QByteArray clean_; // a project the program wrote, every device closed
};

void RestoredWindowsTest::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QVERIFY(dir_.isValid());
    const QString made = dir_.filePath(QStringLiteral("made.mkows"));
    QCOMPARE(fixture::run_in_process({QStringLiteral("--sim=only"), QStringLiteral("-c"), made}), 0);
    clean_ = file_bytes(made);
    QVERIFY(clean_.contains("dev.PCI#2#10/") && clean_.contains("dev.VXI#1#2#4/"));
}

void RestoredWindowsTest::window_comes_back_as_the_project_keeps_it_data()
{
    QTest::addColumn<int>("mode");      // the module of the device left open
    QTest::addColumn<int>("state");     // 4 left open, 5 left running
    QTest::addColumn<bool>("run_again"); // the autostart's question answered «Да», else «Отмена»
    QTest::addColumn<bool>("visible");  // the window record's Visible
    QTest::addColumn<int>("window_state");
    QTest::addColumn<bool>("by_open");  // opened with «Открыть проект», else by the start

    // As after «Закрыть окно», or a device a script opened and the project kept open.
    QTest::newRow("controller, hidden") << 1 << 4 << false << false << 0 << false;
    QTest::newRow("terminal, hidden") << 2 << 4 << false << false << 0 << false;
    QTest::newRow("monitor, hidden") << 4 << 4 << false << false << 0 << false;
    QTest::newRow("tester, hidden") << 0x20 << 4 << false << false << 0 << false;
    QTest::newRow("monitor, hidden once maximised and active") << 4 << 4 << false << false << 0xA << false;
    QTest::newRow("terminal, hidden once minimised") << 2 << 4 << false << false << 1 << false;
    QTest::newRow("monitor left running, hidden, «Да»") << 4 << 5 << true << false << 0 << false;
    QTest::newRow("controller left running, hidden, «Отмена»") << 1 << 5 << false << false << 0 << false;
    QTest::newRow("controller, shown") << 1 << 4 << false << true << 0 << false;
    QTest::newRow("terminal, shown maximised") << 2 << 4 << false << true << 2 << false;
    QTest::newRow("tester, shown minimised") << 0x20 << 4 << false << true << 1 << false;
    QTest::newRow("terminal left running, shown, «Да»") << 2 << 5 << true << true << 8 << false;
    QTest::newRow("monitor, hidden, «Открыть проект»") << 4 << 4 << false << false << 0 << true;
    QTest::newRow("controller, shown, «Открыть проект»") << 1 << 4 << false << true << 0 << true;
}

void RestoredWindowsTest::window_comes_back_as_the_project_keeps_it()
{
    QFETCH(int, mode);
    QFETCH(int, state);
    QFETCH(bool, run_again);
    QFETCH(bool, visible);
    QFETCH(int, window_state);
    QFETCH(bool, by_open);
    const QString project = dir_.filePath(QStringLiteral("restored.mkows"));
    QVERIFY(make_project(project, clean_, mode, state, window_record(mode, visible, window_state)));
    const QString before = dir_.filePath(QStringLiteral("before.mkows"));
    QVERIFY(write_file(before, clean_));
    fixture::ScopedOpenFileDialog chosen(
        [&](QWidget*, const QString&, const QString&, const QString&, QString*, QFileDialog::Options) {
            return project;
        });

    int asked = 0;
    fixture::ScopedDialogRunner restart([&](QDialog& dialog) {
        if (!qobject_cast<RestartDlg*>(&dialog))
            return int(QDialog::Rejected);
        ++asked;
        run_again ? dialog.accept() : dialog.reject();
        return dialog.result();
    });
    bool judged = false;
    const int status = fixture::run_in_process(
        {QStringLiteral("--sim=only"), QStringLiteral("-c"), by_open ? before : project}, [&] {
            [&] {
                MainWindow& window = main_window();
                QVERIFY(QTest::qWaitForWindowExposed(&window));
                if (by_open)
                    QVERIFY(QMetaObject::invokeMethod(&window, "open"));
                mko::core::DeviceInfo* device = device_of(mode);
                QVERIFY(device && device->control() && device->control()->window());
                QCOMPARE(device->is_running(), state == 5 && run_again);
                mko::core::DeviceWindow* shown = device->control()->window();
                QMdiArea& area = *window.workspace();
                const QString row = QString::fromUtf8(QTest::currentDataTag());
                if (!visible) {
                    (void)QTest::qWaitFor([&] { return area_empty(area); }, 10000);
                    keep_picture(row + QStringLiteral(" at the start"));
                    QVERIFY2(area_empty(area), "a frame stands in the work area");
                } else if (window_state & Qt::WindowMinimized) {
                    // Only the minimised frame's bar is drawn, as the user left it.
                    QVERIFY(shown->frame()->isVisible() && shown->frame()->isMinimized());
                    QTRY_VERIFY_WITH_TIMEOUT(drawn_whole(shown->frame(), area), 10000);
                    keep_picture(row + QStringLiteral(" at the start"));
                } else {
                    QCOMPARE(shown->frame()->isMaximized(), bool(window_state & Qt::WindowMaximized));
                    QTRY_VERIFY_WITH_TIMEOUT(drawn_whole(shown, area), 10000);
                    keep_picture(row + QStringLiteral(" at the start"));
                }
                // Opened as always: the window comes back whole.
                QVERIFY(double_click_in_tree(device));
                QTRY_VERIFY_WITH_TIMEOUT(drawn_whole(shown, area), 10000);
                keep_picture(row + QStringLiteral(" after a double click"));
                judged = true;
            }();
        });
    QCOMPARE(status, 0);
    QVERIFY(judged);
    QCOMPARE(asked, 1); // a device left open is offered too
}

void RestoredWindowsTest::window_left_so_comes_back_so_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("left");          // how the user left the window
    QTest::addColumn<QByteArray>("kept");       // the project file's record of it afterwards

    QTest::newRow("monitor, «Закрыть окно»") << 4 << "closed" << QByteArray("<Visible>FALSE</Visible>");
    QTest::newRow("terminal, minimised") << 2 << "minimised" << QByteArray("<Visible>TRUE</Visible>");
    QTest::newRow("controller, maximised") << 1 << "maximised" << QByteArray("<Visible>TRUE</Visible>");
}

// The user opens the device in its window, leaves the window so and ends the program; the
// next start shows it as he left it.
void RestoredWindowsTest::window_left_so_comes_back_so()
{
    QFETCH(int, mode);
    QFETCH(QString, left);
    QFETCH(QByteArray, kept);
    const QString project = dir_.filePath(QStringLiteral("left.mkows"));
    QVERIFY(write_file(project, clean_));
    const QStringList on_project{QStringLiteral("--sim=only"), QStringLiteral("-c"), project};

    bool done = false;
    QCOMPARE(fixture::run_in_process(on_project, [&] {
                 [&] {
                     mko::core::DeviceInfo* device = device_of(mode);
                     QVERIFY(fixture::open_in_window(main_window(), device, uint16_t(mode)));
                     mko::core::DeviceWindow* shown = device->control()->window();
                     QVERIFY(shown->isVisible());
                     if (left == QLatin1String("closed")) {
                         QPushButton* close = nullptr;
                         for (QPushButton* button : shown->findChildren<QPushButton*>())
                             if (button->text() == QStringLiteral("Закрыть окно"))
                                 close = button;
                         QVERIFY(close);
                         QTest::mouseClick(close, Qt::LeftButton);
                         QTRY_VERIFY(!shown->frame()->isVisible());
                     } else if (left == QLatin1String("minimised")) {
                         shown->frame()->showMinimized();
                     } else {
                         shown->frame()->showMaximized();
                     }
                     QTest::qWait(100);
                     done = true;
                 }();
             }),
             0);
    QVERIFY(done);
    const QByteArray saved = file_bytes(project);
    const int record = saved.indexOf(QByteArray("<DeviceWindowParameters id=\"win.") + adapter_of(mode) + "\">");
    QVERIFY(record > 0);
    const QByteArray window = saved.mid(record, saved.indexOf("</DeviceWindowParameters>", record) - record);
    QVERIFY2(window.contains(kept), window.constData());

    bool judged = false;
    fixture::ScopedDialogRunner restart([](QDialog& dialog) {
        dialog.reject();
        return dialog.result();
    });
    QCOMPARE(fixture::run_in_process(on_project, [&] {
                 [&] {
                     MainWindow& window = main_window();
                     QVERIFY(QTest::qWaitForWindowExposed(&window));
                     mko::core::DeviceInfo* device = device_of(mode);
                     QVERIFY(device && device->control() && device->control()->window());
                     mko::core::DeviceWindow* shown = device->control()->window();
                     QMdiArea& area = *window.workspace();
                     const QString row = QString::fromUtf8(QTest::currentDataTag());
                     if (left == QLatin1String("closed")) {
                         QTRY_VERIFY_WITH_TIMEOUT(area_empty(area), 10000);
                     } else if (left == QLatin1String("minimised")) {
                         QVERIFY(shown->frame()->isVisible() && shown->frame()->isMinimized());
                         QTRY_VERIFY_WITH_TIMEOUT(drawn_whole(shown->frame(), area), 10000);
                     } else {
                         QVERIFY(shown->frame()->isMaximized());
                         QTRY_VERIFY_WITH_TIMEOUT(drawn_whole(shown, area), 10000);
                     }
                     keep_picture(row + QStringLiteral(" at the next start"));
                     judged = true;
                 }();
             }),
             0);
    QVERIFY(judged);
}

// On a screen of its own: the windows are judged as the user sees them, which the offscreen
// platform of the other tests does not show.
int main(int argc, char** argv)
{
    fixture::isolate_environment();
    run_startup_registrations();
    const fixture::VirtualScreen screen;
    if (screen.display().isEmpty()) {
        std::fprintf(stderr, "no virtual screen (Xvfb)\n");
        return 1;
    }
    qputenv("DISPLAY", screen.display().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    RestoredWindowsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_restored_windows.moc"
