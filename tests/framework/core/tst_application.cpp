/*
 * Exercises the application object over whole projects: its lifetime, creating, opening and saving
 * under another name, and the scratch store behind the project settings. The tests work on an open
 * project in a folder of its own and look at both the application's answers and the files on disk.
 * Several check a refusal, where the project already open has to remain as it was. The last one
 * runs two helper processes side by side.
 */
#include "framework/core/MKOApplication.h"
#include "framework/core/device_mgr.h"
#include "framework/io/project/workspace.h"
#include "tests/framework/core/scripted_adapters.h"
#include "tests/support/files.h"
#include "tests/support/open_project.h"
#include "tests/support/other_program.h"
#include "tests/support/test_main.h"

#include <QFile>

using fixture::file_bytes;
using fixture::write_file;
using mko::core::MKOApplication;

class ApplicationTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test, so each starts with one PCI adapter; `cleanup` resets the library
    // even after a failed test.
    void init() { fixture::ScriptedAdapters::start({"PCI#2#8/2604"}); }
    void cleanup() { vx3emu_reset_library(); }

    void instance_lives_with_the_object();
    void new_project_on_the_open_project_is_refused();
    void new_project_replaces_another_file();
    void invalid_project_leaves_the_previous_one_open();
    void save_as_remembers_the_new_name();
    void two_processes_have_their_own_scratch_files();
};

void ApplicationTest::instance_lives_with_the_object()
{
    // Also shows that no application object is left over from an earlier test.
    QVERIFY(MKOApplication::instance() == nullptr);
    {
        MKOApplication application;
        QCOMPARE(MKOApplication::instance(), &application);
        QVERIFY(QFile::exists(application.projectSettings()->fileName()));
    }
    // The closing brace has destroyed the object, and the destructor has to clear the pointer, or
    // later code would reach a dead application.
    QVERIFY(MKOApplication::instance() == nullptr);
}

void ApplicationTest::new_project_on_the_open_project_is_refused()
{
    fixture::OpenProject project;
    QVERIFY(project.application().init());
    // Saved first, so that there is content on disk which a wrongly accepted call would overwrite.
    QVERIFY(project.workspace().save());
    const QByteArray before = file_bytes(project.file());

    QVERIFY(!project.application().new_project(project.file()));
    QVERIFY(project.workspace().is_open());
    QCOMPARE(project.application().project_file(), project.file());
    QCOMPARE(file_bytes(project.file()), before);
}

void ApplicationTest::new_project_replaces_another_file()
{
    fixture::OpenProject project;
    QVERIFY(project.application().init());
    const QString other = project.folder() + QStringLiteral("/other.mkows");
    // The target already exists and is no valid project; creating a new one there replaces it
    // without reading it as a project.
    QVERIFY(write_file(other, "not a project"));
    QVERIFY(project.application().new_project(other));
    QCOMPARE(project.application().project_file(), other);
    QCOMPARE(project.application().project_name(), QStringLiteral("other"));
    // The new project holds the one adapter that `init` set up.
    QCOMPARE(project.application().device_mgr()->device_count(), 1);
}

void ApplicationTest::invalid_project_leaves_the_previous_one_open()
{
    fixture::OpenProject project;
    QVERIFY(project.application().init());
    const QString broken = project.folder() + QStringLiteral("/broken.mkows");
    // Neither element is closed, so the XML is not well formed and the load fails.
    QVERIFY(write_file(broken, "<TAVRIN_WORKSPACE><devices>"));
    QCOMPARE(project.application().open_project(broken), 100);
    QVERIFY(project.workspace().is_open());
    QCOMPARE(project.application().project_file(), project.file());
    // A file that failed to open must not end up in the `project` setting.
    QVERIFY(project.application().settings()->value(QStringLiteral("project")).toString() != broken);
}

void ApplicationTest::save_as_remembers_the_new_name()
{
    fixture::OpenProject project;
    QVERIFY(project.application().init());
    const QString copy = project.folder() + QStringLiteral("/copy.mkows");
    QVERIFY(project.application().save_project_as(copy));
    QCOMPARE(project.application().project_file(), copy);
    // A separate settings object on the same store, so the value is checked outside the
    // application's own object.
    QSettings stored(QStringLiteral("VANTERIX"), QStringLiteral("TAVRIN"));
    QCOMPARE(stored.value(QStringLiteral("project")).toString(), copy);
    QVERIFY(QFile::exists(project.file())); // the old file stays
}

void ApplicationTest::two_processes_have_their_own_scratch_files()
{
    // Each prints the file of its store and keeps it until its input closes.
    fixture::OtherProgram first(QStringLiteral(APP_SCRATCH_HELPER), {});
    // Started before the first one is told to finish, so the two stores exist at the same time;
    // one after the other, they could share a name unnoticed.
    fixture::OtherProgram second(QStringLiteral(APP_SCRATCH_HELPER), {});
    const QString first_file = first.answer(10000);
    const QString second_file = second.answer(10000);
    QVERIFY(!first_file.isEmpty());
    // An empty second answer would pass here as different, but the existence check that follows
    // catches it.
    QVERIFY(first_file != second_file);
    QVERIFY(QFile::exists(first_file) && QFile::exists(second_file));
    // Keeps the read bits of group and others alone; none may be set, so other users cannot read
    // the store.
    QCOMPARE(QFile::permissions(first_file) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    first.finish();
    second.finish();
    // The helper's application object is destroyed as its `main` returns, and the file has to go
    // with it.
    QVERIFY(!QFile::exists(first_file));
    QVERIFY(!QFile::exists(second_file));
}

TAVRIN_TEST_MAIN(ApplicationTest)
#include "tst_application.moc"
