/*
 * Triggers the main window's project and trace commands through their actions, then checks what
 * the user would see and what is on disk: the project in use, titles, status text, messages and
 * files. A test opens a project fixture, builds the window, installs scripted answers for dialogs
 * and questions, and triggers the command, which finishes inside trigger(). The scripted answers
 * refer to locals declared before them, so declaration order matters. The busy-project question
 * and the trace viewer factory are not scoped: tests put them back by hand right after the
 * command. Failures come from missing or renamed folders, a full disk, or another program holding
 * the file.
 */
#include "framework/core/MKOApplication.h"
#include "framework/core/Output.h"
#include "framework/core/base/app_paths.h"
#include "framework/core/base/text.h"
#include "framework/core/device_mgr.h"
#include "framework/core/settings_group.h"
#include "framework/gui/busy_project_question.h"
#include "framework/gui/device_tree/device_tree.h"
#include "framework/gui/main_window.h"
#include "framework/gui/project_files.h"
#include "framework/gui/stored_trace_viewers.h"
#include "framework/gui/ws_clone_dlg.h"
#include "framework/io/project/workspace.h"
#include "shared/gui/num_edit.h"
#include "tests/framework/core/scripted_adapters.h"
#include "tests/framework/gui/device_fixture.h"
#include "tests/framework/gui/fake_module.h"
#include "tests/framework/gui/fake_windows.h"
#include "tests/support/files.h"
#include "tests/support/full_disk.h"
#include "tests/support/other_program.h"
#include "tests/support/overrides.h"
#include "tests/support/recorded_messages.h"
#include "tests/support/test_main.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QTimer>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QVBoxLayout>
#include <QPointer>
#include <QStatusBar>
#include <QTemporaryDir>

#include <cerrno>
#include <functional>
#include <stdexcept>

using namespace mko::core;
using fixture::ScopedCriticalBox;
using fixture::ScopedOpenFileDialog;
using fixture::ScopedOutputSink;
using fixture::ScopedQuestion;
using fixture::ScopedSaveFileDialog;

namespace {

// A file dialog that answers `answer` and notes the folder it was to start in.
struct FileAnswer {
    // Without arguments the answer is a null string, which is what Qt's file name functions return
    // for a cancelled dialog.
    explicit FileAnswer(QString answer = QString(), QString filter = QString())
        : answer(std::move(answer)), filter(std::move(filter)) {}
    // Returned exactly as given, so a suffix that later shows up in the project's file name was
    // added by the command and not by the dialog.
    QString answer;
    QString filter;
    QString folder;
    // Counts the calls of all functions made by dialog(), so one object can serve the save and the
    // open dialog together.
    int asked = 0;
    // The returned function keeps a pointer to this object, so the object must outlive the scoped
    // dialog that holds the function. Declaring it first ensures that, since locals are destroyed
    // in reverse order.
    FileNameDialog dialog()
    {
        return [this](QWidget*, const QString&, const QString& directory, const QString& filters, QString* selected,
                      QFileDialog::Options) {
            ++asked;
            folder = directory;
            // As with Qt's own functions, the caller may pass no place for the chosen filter.
            if (selected)
                *selected = filter;
            return answer;
        };
    }
};

// `action` is the object name of a QAction below the window, and it must exist, since the lookup
// result is used directly. The command runs synchronously, including any modal dialog, so its
// results can be checked as soon as this returns.
void trigger(MainWindow& window, const char* action)
{
    window.findChild<QAction*>(QLatin1String(action))->trigger();
}

// Builds "old - <application name>" from "old". Question boxes carry the same pattern, with their
// own heading in place of the project.
QString title_of(const QString& project)
{
    return project + QStringLiteral(" - ") + to_qstring(app_display_name());
}

// The device panel's title, which names the project as well.
QString dock_title(MainWindow& window)
{
    auto* dock = window.findChild<QDockWidget*>(QStringLiteral("dock_tree_device"));
    // A missing dock gives an empty string, so the caller's comparison fails with a readable
    // message instead of crashing.
    return dock ? dock->windowTitle() : QString();
}

// A project the main window can open: written by a second application object's workspace.
void write_project(const QString& file)
{
    // The workspace is destroyed when the function returns, before the command under test or
    // another program opens the file.
    mko::io::Workspace other;
    // With true the file need not exist yet; 0 means success. A failed check leaves only this
    // function: the calling test is marked as failed but still runs on.
    QCOMPARE(other.open(file, true), 0);
    QVERIFY(other.save());
}

} // namespace

// Qt Test runs the private slots in the order declared here. A slot ending in _data only fills the
// table for the slot of the same name without that ending, which then runs once per row.
class ProjectCommandsTest : public QObject {
    Q_OBJECT
private slots:
    void new_project_gets_the_default_suffix_data();
    void new_project_gets_the_default_suffix();
    void save_dialog_itself_appends_the_suffix();
    void cancelled_dialogs_change_nothing_data();
    void cancelled_dialogs_change_nothing();
    void open_tells_its_results_and_keeps_the_project_on_failure_data();
    void open_tells_its_results_and_keeps_the_project_on_failure();
    void save_and_save_as_tell_their_results_data();
    void save_and_save_as_tell_their_results();
    void commands_end_the_edit_of_a_word_field_data();
    void commands_end_the_edit_of_a_word_field();
    void failed_save_keeps_the_last_good_copy();
    void failed_creation_keeps_the_project_it_was_to_replace();
    void busy_project_opens_as_a_numbered_copy();
    void rejected_busy_dialog_returns_to_the_previous_project();
    void opening_while_a_controller_runs_asks_first_data();
    void opening_while_a_controller_runs_asks_first();
    void failed_save_before_giving_up_asks_whether_to_go_on_data();
    void failed_save_before_giving_up_asks_whether_to_go_on();
    void import_and_export_reach_the_selected_device();
    void stored_trace_opens_in_the_mode_of_its_filter_data();
    void stored_trace_opens_in_the_mode_of_its_filter();
    void stored_trace_that_cannot_be_shown_is_reported();
};

// The suffix is added only when the file name itself has no point. Any point in the name, even a
// last one with nothing after it, counts as a suffix the user chose.
void ProjectCommandsTest::new_project_gets_the_default_suffix_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("created");
    QTest::newRow("no point") << "stand" << "stand.mkows";
    // The point belongs to the folder, so "stand" still counts as having no suffix and becomes
    // "stand.mkows".
    QTest::newRow("point in a folder only") << "d.x/stand" << "d.x/stand.mkows";
    QTest::newRow("another suffix") << "stand.xml" << "stand.xml";
    QTest::newRow("point at the end") << "stand." << "stand.";
}

void ProjectCommandsTest::new_project_gets_the_default_suffix()
{
    QFETCH(QString, chosen);
    QFETCH(QString, created);
    fixture::OpenProject project;
    // Made for all rows, though only one uses it: the new project is written straight into the
    // chosen folder, which has to be there.
    QVERIFY(QDir(project.folder()).mkpath(QStringLiteral("d.x")));
    MainWindow window;
    FileAnswer save_dialog(QDir(project.folder()).filePath(chosen));
    ScopedSaveFileDialog answer(save_dialog.dialog());

    trigger(window, "newAct_");
    const QString expected = QDir(project.folder()).filePath(created);
    QCOMPARE(project.application().project_file(), expected);
    QVERIFY(QFile::exists(expected));
    // The dialog was to start in the folder of the project that was open when the command was
    // given.
    QCOMPARE(save_dialog.folder, project.folder());
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Проект создан"));
    // completeBaseName() cuts at the last point, so "stand.xml" and "stand." both give the title
    // "stand".
    QCOMPARE(window.windowTitle(), title_of(QFileInfo(expected).completeBaseName()));
}

// Installs no replacement for the save dialog, so the command opens a real QFileDialog. This
// covers the dialog's own default suffix, which the scripted answers of the test above bypass.
void ProjectCommandsTest::save_dialog_itself_appends_the_suffix()
{
    fixture::OpenProject project;
    MainWindow window;
    QString suffix;
    // Has to be queued before the command: the modal dialog blocks trigger() in its own event
    // loop, and the timer fires inside that loop.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // Leaves only the lambda when it fails, not the test function.
        QVERIFY(dialog);
        // Copied out before accept(), because the dialog belongs to the command and may be gone by
        // the time trigger() returns.
        suffix = dialog->defaultSuffix();
        dialog->selectFile(QDir(project.folder()).filePath(QStringLiteral("stand")));
        // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the
        // file dialog's own version still runs.
        static_cast<QDialog*>(dialog)->accept();
    });

    trigger(window, "newAct_");
    QCOMPARE(suffix, QStringLiteral("mkows"));
    QCOMPARE(project.application().project_file(), QDir(project.folder()).filePath(QStringLiteral("stand.mkows")));
}

void ProjectCommandsTest::cancelled_dialogs_change_nothing_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("new") << "newAct_";
    QTest::newRow("open") << "openAct_";
    QTest::newRow("save as") << "saveAsAct_";
}

// Keeps a controller running during the command. The question about running devices must come only
// after a file has been chosen, so cancelling the file dialog has to leave the device, the project
// and the title alone.
void ProjectCommandsTest::cancelled_dialogs_change_nothing()
{
    QFETCH(QString, command);
    fixture::OpenProject project;
    fixture::ScriptedAdapters::start({"PCI#2#8/2604"});
    QVERIFY(project.application().init());
    fixture::stand_in_module(0x1);
    MainWindow window;
    // The record is looked up by the adapter's name without the part after the slash that the
    // scripted list above carries.
    DeviceInfo* device = fixture::record_of(*project.application().device_mgr(), "PCI#2#8");
    mko::DevConfigID standard("", "", -1);
    QVERIFY(window.deviceTree()->openDevice(device, 0x1, &standard, false));
    device->commands()->run_command()->exec();
    const QString title = window.windowTitle();
    FileAnswer cancel;
    ScopedSaveFileDialog save_cancel(cancel.dialog());
    ScopedOpenFileDialog open_cancel(cancel.dialog());
    int questions = 0;
    // The comma expression counts the question and answers yes, so a command that asked too early
    // would also go on and be caught by the later checks.
    ScopedQuestion count([&](QWidget*, const QString&, const QString&) { return ++questions, true; });

    // The temporary byte array lives until the end of this statement, and so for the whole run of
    // the command.
    trigger(window, command.toLatin1().constData());
    // Both dialogs share this counter, so 1 means that just one of them was shown, once.
    QCOMPARE(cancel.asked, 1);
    QCOMPARE(questions, 0);
    QCOMPARE(project.application().project_file(), project.file());
    QCOMPARE(window.windowTitle(), title);
    QVERIFY(device->is_running());
}

void ProjectCommandsTest::open_tells_its_results_and_keeps_the_project_on_failure_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("error");
    // An empty error marks the row that must succeed without any message.
    QTest::newRow("a project") << "project" << QString();
    // %1 is filled in by the test with the full path, which is known only once the project's
    // temporary folder exists.
    QTest::newRow("not a project") << "text"
                                   << QStringLiteral("Неверный формат файла %1\nПричина: не является файлом проекта");
    // The + binds tighter than <<, so both parts form one cell. The reason is the system's own
    // text for EISDIR, so the expectation follows the platform's wording.
    QTest::newRow("a folder") << "folder"
                              << QStringLiteral("Ошибка чтения файла %1\nПричина: ") + qt_error_string(EISDIR);
}

// The dialog answers "other" without a suffix, while the file made here is "other.mkows". The
// command must add the suffix before it opens the file or names it in a message.
void ProjectCommandsTest::open_tells_its_results_and_keeps_the_project_on_failure()
{
    QFETCH(QString, kind);
    QFETCH(QString, error);
    fixture::OpenProject project(QStringLiteral("old.mkows"));
    MainWindow window;
    const QString other = QDir(project.folder()).filePath(QStringLiteral("other.mkows"));
    if (kind == QLatin1String("project")) {
        write_project(other);
    } else if (kind == QLatin1String("folder")) {
        // Creates a folder under the very name the project file would have.
        QVERIFY(QDir().mkpath(other));
    } else {
        QFile text(other);
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not a project\n");
    }
    FileAnswer open_dialog(QDir(project.folder()).filePath(QStringLiteral("other"))); // suffix added
    ScopedOpenFileDialog answer(open_dialog.dialog());
    fixture::RecordedMessages sink;
    ScopedOutputSink recording(&sink);

    trigger(window, "openAct_");
    if (error.isEmpty()) {
        QVERIFY(sink.texts.isEmpty());
        QCOMPARE(project.application().project_file(), other);
        QCOMPARE(window.windowTitle(), title_of(QStringLiteral("other")));
        QCOMPARE(dock_title(window), QStringLiteral("Проект other"));
    } else {
        // Comparing the whole list also proves that the failure is told once and not repeated by
        // another layer.
        QCOMPARE(sink.texts, QStringList({error.arg(other)}));
        QCOMPARE(project.application().project_file(), project.file());
        // The path alone would not show it: the old project must still be open, not merely
        // remembered by name.
        QVERIFY(project.workspace().is_open());
        QCOMPARE(window.windowTitle(), title_of(QStringLiteral("old")));
        QCOMPARE(dock_title(window), QStringLiteral("Проект old"));
    }
    // Holds for both outcomes, since a project is open either way.
    QVERIFY(window.findChild<QAction*>(QStringLiteral("saveAct_"))->isEnabled());
}

// A tool bar button or the key of a command takes no focus from the word field being typed
// in: the command itself ends its edit, so the field shows the word the project is saved with.
void ProjectCommandsTest::commands_end_the_edit_of_a_word_field_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("save") << "saveAct_";
    QTest::newRow("save as") << "saveAsAct_";
}

void ProjectCommandsTest::commands_end_the_edit_of_a_word_field()
{
    QFETCH(QString, command);
    fixture::OpenProject project(QStringLiteral("old.mkows"));
    MainWindow window;
    FileAnswer save_dialog(QDir(project.folder()).filePath(QStringLiteral("new")));
    ScopedSaveFileDialog answer(save_dialog.dialog());
    fixture::RecordedMessages sink;
    ScopedOutputSink recording(&sink);
    // Not deleted here: addSubWindow() puts the page into a subwindow that owns it, and the field
    // and the layout are children of the page, so all of them go with the main window.
    auto* page = new QWidget;
    auto* field = new HexWordEdit(page);
    (new QVBoxLayout(page))->addWidget(field);
    window.findChild<QMdiArea*>()->addSubWindow(page);
    field->setValue(0x1234);
    window.show();
    // A widget has keyboard focus only in an active window, so the window is activated and waited
    // for before the field is focused.
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    page->show();
    field->setFocus();
    QVERIFY(field->hasFocus());
    // With "1234" shown and the cursor after the "1", Delete removes the "2" and leaves a gap: "1
    // 34". Ending the edit turns the gap into a zero, which gives 0x1034.
    field->setCursorPosition(1);
    QTest::keyClick(field, Qt::Key_Delete);
    // The gap proves that the edit is still open when the command starts; otherwise the checks
    // below would show nothing about the command.
    QCOMPARE(field->displayText(), QStringLiteral("1 34"));

    trigger(window, command.toLatin1().constData());
    // The field never lost focus through a click or a key, so the completed word can only come
    // from the command ending the edit.
    QCOMPARE(field->displayText(), QStringLiteral("1034"));
    QCOMPARE(field->value(), 0x1034);
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Проект сохранен"));
}

void ProjectCommandsTest::save_and_save_as_tell_their_results_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("writable");
    QTest::newRow("save") << "saveAct_" << true;
    QTest::newRow("save fails") << "saveAct_" << false;
    QTest::newRow("save as") << "saveAsAct_" << true;
    QTest::newRow("save as fails") << "saveAsAct_" << false;
}

// Runs both commands with a successful and a failing write. The two failures are provoked
// differently but end in the same system error, ENOENT, so they share one expected message and
// differ only in the file named.
void ProjectCommandsTest::save_and_save_as_tell_their_results()
{
    QFETCH(QString, command);
    QFETCH(bool, writable);
    fixture::OpenProject project(QStringLiteral("old.mkows"));
    MainWindow window;
    const bool save_as = command == QLatin1String("saveAsAct_");
    // Save as into a folder that does not exist; save while the project's folder is away.
    FileAnswer save_dialog(QDir(project.folder()).filePath(writable ? QStringLiteral("new") : QStringLiteral("none/new")));
    ScopedSaveFileDialog answer(save_dialog.dialog());
    fixture::RecordedMessages sink;
    ScopedOutputSink recording(&sink);
    // Answers yes to any question, so that the command cannot stop and wait for a user.
    ScopedQuestion go_on([](QWidget*, const QString&, const QString&) { return true; });
    const QString away = project.folder() + QStringLiteral("-away");
    if (!writable && !save_as)
        QVERIFY(QDir().rename(project.folder(), away));

    trigger(window, command.toLatin1().constData());
    // Put back before the results are checked: a failed check returns at once and would leave the
    // folder under its other name. The expected paths also refer to the original name.
    if (!writable && !save_as)
        QVERIFY(QDir().rename(away, project.folder()));

    if (writable) {
        QVERIFY(sink.texts.isEmpty());
        QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Проект сохранен"));
    } else {
        // The project's folder is away, or the new one's folder does not exist.
        const QString file = save_as ? QDir(project.folder()).filePath(QStringLiteral("none/new.mkows")) : project.file();
        // The two-argument arg() replaces both places in one pass, so a percent sign in the path
        // is not taken for a placeholder.
        QCOMPARE(sink.texts, QStringList({QStringLiteral("Ошибка записи в файл %1\nПричина: %2")
                                              .arg(file, qt_error_string(ENOENT))}));
        QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Ошибка. Проект не сохранен"));
    }
    // Only a successful "save as" moves the application to another file. After a failed one the
    // old project stays current, in the title and the device panel too.
    const QString expected = save_as && writable ? QDir(project.folder()).filePath(QStringLiteral("new.mkows"))
                                                 : project.file();
    QCOMPARE(project.application().project_file(), expected);
    QCOMPARE(window.windowTitle(), title_of(QFileInfo(expected).completeBaseName()));
    QCOMPARE(dock_title(window), QStringLiteral("Проект ") + QFileInfo(expected).completeBaseName());
}

// Файл → Сохранить on a full disk: the box names the file and the system's reason, and the
// file on disk is the last good copy, whole.
void ProjectCommandsTest::failed_save_keeps_the_last_good_copy()
{
    fixture::OpenProject project(QStringLiteral("old.mkows"));
    MainWindow window;
    // Gives the file on disk a known good content to compare with after the failed save.
    QVERIFY(project.application().save_workspace());
    const QByteArray saved = fixture::file_bytes(project.file());
    // The disk below has room for 100 bytes, so a smaller project would be written without any
    // failure and the test would prove nothing.
    QVERIFY(saved.size() > 100);
    // The next save would write other bytes.
    project.application().projectSettings()->setValue(QStringLiteral("test/changed"), 1);
    fixture::RecordedMessages sink;
    ScopedOutputSink recording(&sink);
    {
        // Lives only in this block: the room is back before the files are compared and before the
        // later save.
        fixture::FullDisk full(100); // smaller than the project
        QVERIFY(full.set());
        trigger(window, "saveAct_");
    }

    // The refused write reports EFBIG, so the expected reason is built from that code.
    QCOMPARE(sink.texts, QStringList({QStringLiteral("Ошибка записи в файл %1\nПричина: %2")
                                          .arg(project.file(), qt_error_string(EFBIG))}));
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Ошибка. Проект не сохранен"));
    QCOMPARE(fixture::file_bytes(project.file()), saved);
    // Nothing half-written is left beside it either.
    QCOMPARE(QDir(project.folder()).entryList(QDir::Files | QDir::Hidden), QStringList({QStringLiteral("old.mkows")}));
    QCOMPARE(project.application().project_file(), project.file());
    // A later save tries again and succeeds.
    trigger(window, "saveAct_");
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Проект сохранен"));
}

// A new project whose write over an existing project fails (a full disk) while the room
// comes back right after: the existing project keeps its bytes, as the box says that no
// project was created, and nothing half-written is left beside it.
void ProjectCommandsTest::failed_creation_keeps_the_project_it_was_to_replace()
{
    fixture::OpenProject project(QStringLiteral("old.mkows"));
    MainWindow window;
    const QString other = QDir(project.folder()).filePath(QStringLiteral("other.mkows"));
    {
        mko::io::Workspace existing;
        QCOMPARE(existing.open(other, true), 0);
        // Stores a configuration so that the existing project differs from a newly created empty
        // one. Otherwise equal bytes at the end would not show that the file was spared.
        fixture::FrameConfig config;
        config.set_device_id("PCI#2#8");
        config.init_id();
        config.name = "stored";
        existing.store_config(config);
        existing.close();
    }
    // Read after the workspace above has been closed and destroyed, so these are the final bytes
    // on disk.
    const QByteArray before = fixture::file_bytes(other);
    QVERIFY(before.contains("CONFIGURATION"));
    FileAnswer save_dialog(other);
    ScopedSaveFileDialog answer(save_dialog.dialog());
    fixture::RecordedMessages sink;
    ScopedOutputSink recording(&sink);
    // A project write is refused twice before it fails: the program flushes its bytes a
    // second time. The disk is full from the start, so the open project's own save fails
    // first and the user goes on without it, while the disk fills up again; the room comes
    // back as soon as the new project's write has failed.
    constexpr int kRefusalsOfAFailedWrite = 2;
    fixture::MomentaryFullDisk disk(100, kRefusalsOfAFailedWrite); // smaller than any project
    QVERIFY(disk.set());
    QStringList questions;
    // Called between the two writes. The open project's save has been refused twice and has
    // failed; arm() makes the disk full again, so the new project's write is refused twice as
    // well, after which there is room.
    ScopedQuestion go_on([&](QWidget*, const QString&, const QString& text) {
        questions << text;
        disk.arm();
        return true;
    });
    const QString title = window.windowTitle();

    trigger(window, "newAct_");

    // Checked before the first element is used, since a failed check ends the test there.
    QCOMPARE(questions.size(), 1);
    QVERIFY(questions[0].endsWith(QStringLiteral("Продолжить без сохранения?")));
    QCOMPARE(disk.refused_writes(), kRefusalsOfAFailedWrite); // the room came back right after it
    QCOMPARE(fixture::file_bytes(other), before);
    // Names only the new project's file. The failed save of the open project was told in the
    // question and must not appear as a message too.
    QCOMPARE(sink.texts, QStringList({QStringLiteral("Ошибка записи в файл %1\nПричина: %2")
                                          .arg(other, qt_error_string(EFBIG))}));
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Ошибка. Проект не создан"));
    QCOMPARE(project.application().project_file(), project.file());
    QVERIFY(project.workspace().is_open());
    QCOMPARE(window.windowTitle(), title);
    QCOMPARE(QDir(project.folder()).entryList(QDir::Files | QDir::Hidden),
             QStringList({QStringLiteral("old.mkows"), QStringLiteral("other.mkows")}));
}

void ProjectCommandsTest::busy_project_opens_as_a_numbered_copy()
{
    fixture::OpenProject project(QStringLiteral("old.mkows"));
    MainWindow window;
    const QString busy = QDir(project.folder()).filePath(QStringLiteral("stand.mkows"));
    write_project(busy);
    // Started after write_project() has closed the file, so that the other program can take hold
    // of it.
    fixture::OtherProgram holder(QStringLiteral(PROJECT_HOLDER), {busy});
    // Waits for the holder's report before the command is given; the file has to be held by then
    // for the question to be asked.
    QCOMPARE(holder.answer(), QStringLiteral("0"));
    FileAnswer open_dialog(busy);
    ScopedOpenFileDialog answer(open_dialog.dialog());
    QStringList offered;
    // The setter returns the question used before, which has to be kept in order to put it back.
    const BusyProjectQuestion previous = set_busy_project_question(
        [&](const QString& file, const QString& copy, const QString& back, QWidget*) {
            offered << file << copy << back;
            return int(WSCloneDlg::chClone);
        });

    trigger(window, "openAct_");
    // Done before any check: a failed check returns early, and the installed lambda would then
    // refer to locals that no longer exist.
    set_busy_project_question(previous);
    // The number goes between the name and the suffix: stand.mkows becomes stand.1.mkows.
    const QString copy = QDir(project.folder()).filePath(QStringLiteral("stand.1.mkows"));
    // The question gets the held file, the name proposed for the copy, and the project it can go
    // back to.
    QCOMPARE(offered, QStringList({busy, copy, project.file()}));
    QCOMPARE(project.application().project_file(), copy);
    QVERIFY(QFile::exists(copy));
    QCOMPARE(window.windowTitle(), title_of(QStringLiteral("stand.1")));
    QCOMPARE(dock_title(window), QStringLiteral("Проект stand.1"));
}

void ProjectCommandsTest::rejected_busy_dialog_returns_to_the_previous_project()
{
    fixture::OpenProject project(QStringLiteral("old.mkows"));
    MainWindow window;
    const QString busy = QDir(project.folder()).filePath(QStringLiteral("stand.mkows"));
    write_project(busy);
    fixture::OtherProgram holder(QStringLiteral(PROJECT_HOLDER), {busy});
    QCOMPARE(holder.answer(), QStringLiteral("0"));
    FileAnswer open_dialog(busy);
    ScopedOpenFileDialog answer(open_dialog.dialog());
    // The lambda answers as if the dialog had been dismissed, a result of its own beside the
    // choices of WSCloneDlg.
    const BusyProjectQuestion previous =
        set_busy_project_question([](const QString&, const QString&, const QString&, QWidget*) { return kBusyProjectRejected; });

    trigger(window, "openAct_");
    set_busy_project_question(previous);
    QCOMPARE(project.application().project_file(), project.file());
    QVERIFY(project.workspace().is_open());
    QCOMPARE(window.windowTitle(), title_of(QStringLiteral("old")));
    // The copy must not be made just because its name was offered.
    QVERIFY(!QFile::exists(QDir(project.folder()).filePath(QStringLiteral("stand.1.mkows"))));
}

void ProjectCommandsTest::opening_while_a_controller_runs_asks_first_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("no keeps it running") << false;
    QTest::newRow("yes switches it off") << true;
}

// The answer decides between two outcomes. No leaves the project and the running controller
// untouched; yes switches it off, closes its window and opens the other project, while the old
// file keeps the state from before the switch-off.
void ProjectCommandsTest::opening_while_a_controller_runs_asks_first()
{
    QFETCH(bool, yes);
    fixture::OpenProject project(QStringLiteral("old.mkows"));
    fixture::ScriptedAdapters::start({"PCI#2#8/2604"});
    QVERIFY(project.application().init());
    fixture::stand_in_module(0x1);
    MainWindow window;
    DeviceInfo* device = fixture::record_of(*project.application().device_mgr(), "PCI#2#8");
    mko::DevConfigID standard("", "", -1);
    QVERIFY(window.deviceTree()->openDevice(device, 0x1, &standard, false));
    device->commands()->run_command()->exec();
    const QString other = QDir(project.folder()).filePath(QStringLiteral("other.mkows"));
    write_project(other);
    FileAnswer open_dialog(other);
    ScopedOpenFileDialog answer(open_dialog.dialog());
    QStringList questions;
    ScopedQuestion ask([&](QWidget*, const QString& title, const QString& text) {
        questions << title << text;
        return yes;
    });

    trigger(window, "openAct_");
    QCOMPARE(questions, QStringList({title_of(QStringLiteral("Подтверждение")),
                                     QStringLiteral("Имеются работающие устройства,\nвы уверены, что хотите "
                                                    "закрыть текущий проект ?")}));
    if (!yes) {
        QCOMPARE(project.application().project_file(), project.file());
        QVERIFY(device->is_running());
        // The device must still have its control object, not just a state that says running.
        QVERIFY(device->control());
        return;
    }
    QCOMPARE(project.application().project_file(), other);
    QVERIFY(window.workspace()->subWindowList().isEmpty());
    // The old project remembers the controller as running, for its next autostart.
    mko::io::Workspace old;
    // Reads the old project back from disk through a separate workspace, without creating
    // anything. This works only if the application has let go of the file.
    QCOMPARE(old.open(project.file(), false), 0);
    const auto records = old.read_devices();
    // Guards the front() below, which needs at least one record.
    QCOMPARE(records.size(), size_t(1));
    QCOMPARE(int(static_cast<DeviceInfo&>(*records.front()).demand_state()), int(dsRunning));
}

void ProjectCommandsTest::failed_save_before_giving_up_asks_whether_to_go_on_data()
{
    QTest::addColumn<bool>("go_on");
    QTest::newRow("no abandons the command") << false;
    QTest::newRow("yes opens the other project") << true;
}

void ProjectCommandsTest::failed_save_before_giving_up_asks_whether_to_go_on()
{
    QFETCH(bool, go_on);
    fixture::OpenProject project(QStringLiteral("old.mkows"));
    MainWindow window;
    // A separate folder, because the project's own folder is renamed during the command and the
    // project to open must stay reachable.
    QTemporaryDir elsewhere;
    const QString other = QDir(elsewhere.path()).filePath(QStringLiteral("other.mkows"));
    write_project(other);
    FileAnswer open_dialog(other);
    ScopedOpenFileDialog answer(open_dialog.dialog());
    QStringList questions;
    ScopedQuestion ask([&](QWidget*, const QString&, const QString& text) {
        questions << text;
        return go_on;
    });
    fixture::RecordedMessages sink;
    ScopedOutputSink recording(&sink);
    const QString away = project.folder() + QStringLiteral("-away");
    QVERIFY(QDir().rename(project.folder(), away));

    trigger(window, "openAct_");
    // Comes back before the checks, so that an early return cannot leave the folder renamed.
    QVERIFY(QDir().rename(away, project.folder()));
    QCOMPARE(questions.size(), 1);
    QVERIFY2(questions.front().startsWith(QStringLiteral("Ошибка записи в файл\n")), qPrintable(questions.front()));
    // The question already tells of the failed write, so no separate message may follow, whichever
    // answer is given.
    QVERIFY(sink.texts.isEmpty());
    QCOMPARE(project.application().project_file(), go_on ? other : project.file());
    QCOMPARE(window.windowTitle(), title_of(go_on ? QStringLiteral("other") : QStringLiteral("old")));
}

void ProjectCommandsTest::import_and_export_reach_the_selected_device()
{
    fixture::OpenProject project;
    fixture::ScriptedAdapters::start({"PCI#2#8/2604"});
    QVERIFY(project.application().init());
    fixture::FakeModule* module = fixture::stand_in_module(0x1);
    MainWindow window;
    // Nothing selected: nothing happens.
    QVERIFY(QMetaObject::invokeMethod(&window, "import"));
    // Both are invoked by name and not through their actions, so they run whatever the state of
    // the actions. The result is true only if the window has such a method that can be invoked.
    QVERIFY(QMetaObject::invokeMethod(&window, "Export"));

    DeviceInfo* device = fixture::record_of(*project.application().device_mgr(), "PCI#2#8");
    mko::DevConfigID standard("", "", -1);
    QVERIFY(window.deviceTree()->openDevice(device, 0x1, &standard, false));
    window.setSelectedDev(device);
    // Read only after openDevice(), which makes the module create the window. The cast is
    // unchecked and relies on the fake module creating windows of this type.
    auto* opened = static_cast<fixture::RecordingWindow*>(module->last_window.data());
    device->set_import_export_enabled(true, true);
    trigger(window, "importAct_");
    trigger(window, "exportAct_");
    // Export runs twice and import once, so the counts 1 and 2 would reveal the commands being
    // swapped.
    trigger(window, "exportAct_");
    QCOMPARE(opened->imports, 1);
    QCOMPARE(opened->exports, 2);
}

void ProjectCommandsTest::stored_trace_opens_in_the_mode_of_its_filter_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<int>("mode");
    QTest::newRow("controller") << "Трасса КШ (*.bctrc)" << 0x1;
    QTest::newRow("terminal") << "Трасса ОУ (*.rttrc)" << 0x2;
    QTest::newRow("monitor") << "Трасса Монитора (*.mttrc)" << 0x4;
    QTest::newRow("tester") << "Трасса тестера(*.tstres)" << 0x20;
    // Names no kind of trace, so the viewer is asked for mode 0 and nothing is derived from the
    // file's own suffix.
    QTest::newRow("all files") << "Все файлы (*)" << 0;
}

void ProjectCommandsTest::stored_trace_opens_in_the_mode_of_its_filter()
{
    QFETCH(QString, filter);
    QFETCH(int, mode);
    fixture::OpenProject project;
    MainWindow window;
    QPointer<fixture::FakeTraceViewer> viewer;
    const StoredTraceViewerFactory previous = set_stored_trace_viewer_factory([&](const QString& file, int asked) {
        viewer = new fixture::FakeTraceViewer(file, asked);
        return viewer.data();
    });
    // The name ends in .mttrc in all rows, yet the row "controller" expects 0x1: the chosen filter
    // decides the mode, not the suffix. The file is never created, since the fake viewer is only
    // handed its path.
    const QString file = QDir(project.folder()).filePath(QStringLiteral("traces/run.mttrc"));
    FileAnswer open_dialog(file, filter);
    ScopedOpenFileDialog answer(open_dialog.dialog());

    trigger(window, "openTraceAct_");
    // Restored before the checks, because the lambda refers to locals of this test and a failed
    // check returns early.
    set_stored_trace_viewer_factory(previous);
    QVERIFY(viewer);
    QCOMPARE(viewer->mode, mode);
    QCOMPARE(viewer->file, file);
    QCOMPARE(window.activeMdiChild(), static_cast<MdiChild*>(viewer.data()));
    // The folder of the chosen file, here "traces", is remembered for the next import even though
    // the project lies one level higher.
    QCOMPARE(show_trace_dir_settings().dir_for_import_trace(), QFileInfo(file).absolutePath());

    viewer->ask_to_close();
    // Processes events while it waits, so a deletion put off to the event loop can take place; the
    // QPointer turns null once the viewer is destroyed.
    QTRY_VERIFY(viewer.isNull());
}

void ProjectCommandsTest::stored_trace_that_cannot_be_shown_is_reported()
{
    fixture::OpenProject project;
    MainWindow window;
    // The return type is spelled out because the body only throws, which would otherwise make it
    // void. The exception carries its text in Windows-1251, and the box must show it decoded.
    const StoredTraceViewerFactory previous = set_stored_trace_viewer_factory(
        [](const QString&, int) -> StoredTraceViewer* { throw std::runtime_error(cp1251("Файл повреждён")); });
    FileAnswer open_dialog(QDir(project.folder()).filePath(QStringLiteral("run.bctrc")));
    ScopedOpenFileDialog answer(open_dialog.dialog());
    QStringList boxes;
    ScopedCriticalBox record([&](QWidget*, const QString& title, const QString& text) { boxes << title << text; });

    trigger(window, "openTraceAct_");
    set_stored_trace_viewer_factory(previous);
    QCOMPARE(boxes, QStringList({"Ошибка", "Файл повреждён"}));
    // The failed viewer must not leave an empty subwindow behind.
    QVERIFY(window.workspace()->subWindowList().isEmpty());
}

// The moc output is included after this because the class with Q_OBJECT is defined in a source
// file, not in a header.
TAVRIN_TEST_MAIN(ProjectCommandsTest)
#include "tst_project_commands.moc"
