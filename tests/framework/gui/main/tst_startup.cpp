// The start-up routine run in the test's own process: boxes and the busy-project question
// are answered here, and the running program is inspected once its main window exists.

#include "framework/core/MKOApplication.h"
#include "framework/core/Output.h"
#include "framework/core/base/main_window.h"
#include "framework/core/critical_box.h"
#include "framework/core/device_cash.h"
#include "framework/core/settings_group.h"
#include "framework/gui/busy_project_question.h"
#include "framework/gui/ws_clone_dlg.h"
#include "tests/framework/gui/main/program_in_process.h"
#include "tests/framework/gui/main/program_runs.h"
#include "tests/support/test_main.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

#include <vector>

using mko::core::MKOApplication;
using mko::core::Output;

namespace {

// One call of the critical box hook, kept in the order of the calls; the parent widget passed
// along is dropped.
struct ShownBox {
    QString title;
    QString text;
};

// Lives outside the class because a Qt message handler is a plain function and can't capture the
// test object. `init` empties it, so a check sees just the messages of its own row.
QStringList debug_messages;

// Stands in for the previous handler without forwarding to it: debug texts are kept whole, one
// list entry per message, and other types are dropped while a test runs.
void record_message(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtDebugMsg)
        debug_messages << text;
}

} // namespace

// Qt Test calls `init` and `cleanup` around every data row, so each row starts with empty records
// and with the process-wide hooks pointing at this object. The tests then run the program to its
// end and compare what the hooks and the inspecting callback collected.
class StartupTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void refused_command_line_data();
    void refused_command_line();
    void unopenable_output_file_is_shown_in_a_box();
    void busy_project_copied_when_the_user_chooses_so_data();
    void busy_project_copied_when_the_user_chooses_so();
    void busy_project_not_copied_ends_the_start_data();
    void busy_project_not_copied_ends_the_start();
    void relative_project_goes_into_the_working_folder();
    void program_icon_comes_from_the_resources();
    void register_cache_follows_the_option_data();
    void register_cache_follows_the_option();
    void unmakeable_temporary_project_names_its_folder();
    void qt_texts_read_russian();

private:
    std::vector<ShownBox> boxes_;
    // Three entries per question: the busy file, the proposed copy and the previous name.
    // Comparing the whole list therefore also proves how often the user was asked.
    QStringList asked_;
    // This and the two members after it hold what `init` replaced, for `cleanup` to put back.
    mko::core::CriticalBoxFunction real_box_;
    BusyProjectQuestion real_question_;
    QtMessageHandler previous_handler_ = nullptr;
    QString start_folder_;
};

void StartupTest::init()
{
    boxes_.clear();
    asked_.clear();
    debug_messages.clear();
    start_folder_ = QDir::currentPath();
    real_box_ = mko::core::set_critical_box_function(
        [this](QWidget*, const QString& title, const QString& text) { boxes_.push_back({title, text}); });
    // The default answer is to exit, so a test that installs no question of its own gets neither a
    // waiting dialog nor a copied project.
    real_question_ = set_busy_project_question(
        [](const QString&, const QString&, const QString&, QWidget*) { return int(WSCloneDlg::chExit); });
    previous_handler_ = qInstallMessageHandler(record_message);
}

// Runs after a failed check too. A failing QCOMPARE merely returns from the test function, so
// state shared by the whole process is undone here and not at the end of each test.
void StartupTest::cleanup()
{
    qInstallMessageHandler(previous_handler_);
    set_busy_project_question(real_question_);
    mko::core::set_critical_box_function(real_box_);
    // The output handler, the console stream and the working folder override belong to the
    // process, not to a run; anything a run set there would carry over into the next test.
    Output::set_handler(nullptr);
    Output::console()->set_stream(nullptr);
    SettingsGroup::set_workdir_override(QString());
    // A test may have moved into its temporary folder, which is already removed by now because its
    // QTemporaryDir was a local of the test function.
    QDir::setCurrent(start_folder_);
}

void StartupTest::refused_command_line_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("boxed"); // else printed: a script run has nobody to close a box

    QTest::newRow("unknown option") << QStringList{"--bogus"} << "Опции: (bogus) не приняты.\n" << true;
    QTest::newRow("bare file name") << QStringList{"stand.mkows"} << "Лишние аргументы: (stand.mkows).\n" << true;
    // This error has no line break of its own, so the usage text starts on the very next line; in
    // the other rows a blank line separates the two.
    QTest::newRow("bad simulation mode")
        << QStringList{"--sim=maybe"} << "Опция `sim' может принимать аргументы on|off|only|shortset" << true;
    QTest::newRow("script run") << QStringList{"--run-script=s.js", "-bogus"} << "Опции: (bogus) не приняты.\n"
                                << false;
    // Both errors are reported together, the missing argument first although `-bogus` comes first
    // on the command line. One dash or two makes no difference to the name shown.
    QTest::newRow("script run without its file")
        << QStringList{"-bogus", "--run-script"} << "Опция `run-script' требует аргумент.\nОпции: (bogus) не приняты.\n"
        << false;
}

void StartupTest::refused_command_line()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    QFETCH(bool, boxed);

    // The status is the same whether the refusal is boxed or printed.
    QCOMPARE(fixture::run_in_process(arguments), 64);

    const QString expected = error
        + QStringLiteral("\nВызов: tavrin [опции Qt] [ОПЦИИ]\nОПЦИИ\n  -c <config>\n"
                         "  [-]-sim=[on|off|only|shortset]   вкл/выкл симулятора\n"
                         "  [-]-wd\t     запись помощи\n");
    QCOMPARE(boxes_.size(), size_t(boxed ? 1 : 0));
    if (boxed) {
        QCOMPARE(boxes_[0].title, QStringLiteral("TAVRIN"));
        QCOMPARE(boxes_[0].text, expected);
    }
    // The refusal is logged in both cases. `contains` on a string list matches a whole entry, so
    // the logged text must equal the prefix plus the full expected text.
    QVERIFY(debug_messages.contains(QStringLiteral("Parse options error: ") + expected));
    QVERIFY(!mko::core::main_window());
}

// The option itself is well formed, so the start gets past the parser and fails later: status 1
// instead of 64, and a box title of its own.
void StartupTest::unopenable_output_file_is_shown_in_a_box()
{
    const QString file = QStringLiteral("/no/such/folder/out.txt");
    QCOMPARE(fixture::run_in_process({QStringLiteral("--output-to-file=") + file}), 1);
    QCOMPARE(boxes_.size(), size_t(1));
    QCOMPARE(boxes_[0].title, QStringLiteral("TAVRIN - ошибка инициализации"));
    QCOMPARE(boxes_[0].text, QStringLiteral("Не могу открыть %1: No such file or directory").arg(file));
}

void StartupTest::busy_project_copied_when_the_user_chooses_so_data()
{
    QTest::addColumn<QStringList>("existing");        // copies present before the start
    QTest::addColumn<QString>("taken_while_asking");  // a name that comes into existence meanwhile
    QTest::addColumn<QString>("proposed");
    QTest::addColumn<QString>("opened");

    QTest::newRow("first copy") << QStringList() << QString() << "stand.1.mkows" << "stand.1.mkows";
    QTest::newRow("next free number") << QStringList{"stand.1.mkows"} << QString() << "stand.2.mkows"
                                      << "stand.2.mkows";
    // Nothing exists at first, so stand.1.mkows is proposed; the question's callback then creates
    // that file, and the program has to move on to stand.2.mkows without asking again.
    QTest::newRow("name taken while asking") << QStringList() << "stand.1.mkows" << "stand.1.mkows"
                                             << "stand.2.mkows";
}

void StartupTest::busy_project_copied_when_the_user_chooses_so()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, taken_while_asking);
    QFETCH(QString, proposed);
    QFETCH(QString, opened);

    QTemporaryDir dir;
    const QDir folder(dir.path());
    const QString busy = folder.filePath(QStringLiteral("stand.mkows"));
    // Empty files are enough here, as they are just there to occupy the names. Each is closed when
    // its QFile leaves the loop body.
    for (const QString& name : existing) {
        QFile file(folder.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // Must stay alive across the run: the project counts as busy for as long as this object holds
    // it.
    fixture::ProgramHoldingProject other_program(busy);
    QVERIFY(other_program.holds());

    // Replaces the default answer from `init`. The lambda refers to locals of this function, so it
    // must not be called once the test has returned.
    set_busy_project_question([&](const QString& busy_file, const QString& copy, const QString& previous, QWidget*) {
        asked_ << busy_file << copy << previous;
        // The file appears before the answer is given, so the name just proposed is already taken
        // when the program acts on the choice.
        if (!taken_while_asking.isEmpty()) {
            QFile file(folder.filePath(taken_while_asking));
            file.open(QIODevice::WriteOnly);
        }
        return int(WSCloneDlg::chClone);
    });
    QString open_project;
    QString window_title;
    // The callback copies values out and the checks follow after the run, because a failing
    // QCOMPARE inside the lambda would leave just the lambda and the test would go on.
    const int status = fixture::run_in_process({QStringLiteral("-c"), busy}, [&] {
        open_project = MKOApplication::instance()->project_file();
        window_title = mko::core::main_window()->windowTitle();
    });

    QCOMPARE(status, 0);
    QCOMPARE(asked_, (QStringList{busy, folder.filePath(proposed), QString()}));
    QCOMPARE(open_project, folder.filePath(opened));
    // `completeBaseName` cuts off the last suffix alone: stand.1.mkows gives "stand.1", so the
    // title must begin with "stand.1 - ". `baseName` would give "stand" and lose the number.
    QVERIFY2(window_title.startsWith(QFileInfo(opened).completeBaseName() + QStringLiteral(" - ")),
             qPrintable(window_title));
    QVERIFY(boxes_.empty());
    // Only the project commands remember a project; start-up never does.
    QSettings settings(QStringLiteral("VANTERIX"), QStringLiteral("TAVRIN"));
    QVERIFY(!settings.contains(QStringLiteral("project")));
}

void StartupTest::busy_project_not_copied_ends_the_start_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("exit chosen") << int(WSCloneDlg::chExit);
    QTest::newRow("dialog closed") << kBusyProjectRejected;
}

void StartupTest::busy_project_not_copied_ends_the_start()
{
    QFETCH(int, answer);
    QTemporaryDir dir;
    // Not named on the command line: the report is still the short one, as the user was asked.
    const QString busy = QDir(dir.path()).filePath(QStringLiteral("remembered.mkows"));
    // The run below gets no arguments, so the stored setting is what leads it to this project.
    QSettings(QStringLiteral("VANTERIX"), QStringLiteral("TAVRIN")).setValue(QStringLiteral("project"), busy);
    fixture::ProgramHoldingProject other_program(busy);
    QVERIFY(other_program.holds());
    set_busy_project_question([answer](const QString&, const QString&, const QString&, QWidget*) { return answer; });

    const int status = fixture::run_in_process({});
    // Removed before the first check, since a failing one would return and leave the key behind
    // for other tests, one of which requires it to be absent.
    QSettings(QStringLiteral("VANTERIX"), QStringLiteral("TAVRIN")).remove(QStringLiteral("project"));

    QCOMPARE(status, 1);
    QCOMPARE(boxes_.size(), size_t(1));
    QCOMPARE(boxes_[0].text, QStringLiteral("Ошибка инициализации: Не удается открыть проект %1.\n"
                                            "Причина: проект открыт другой программой\n")
                                 .arg(busy));
    // A copy would have received this name, so its absence shows that neither answer made one.
    QVERIFY(!QFile::exists(QDir(dir.path()).filePath(QStringLiteral("remembered.1.mkows"))));
}

void StartupTest::relative_project_goes_into_the_working_folder()
{
    QTemporaryDir dir;
    QVERIFY(QDir::setCurrent(dir.path()));
    // The test never creates this folder; the run has to make both levels of it.
    const QString workdir = QDir(dir.path()).filePath(QStringLiteral("work/here"));

    QString current_folder;
    QString open_project;
    const int status = fixture::run_in_process({QStringLiteral("-c"), QStringLiteral("x.mkows"),
                                       QStringLiteral("--workdir=work/here")},
                                      [&] {
                                          current_folder = QDir::currentPath();
                                          open_project = MKOApplication::instance()->project_file();
                                      });

    QCOMPARE(status, 0);
    QCOMPARE(current_folder, workdir);
    // The relative name is resolved against the new working folder, not the folder the program was
    // started from: x.mkows ends up in work/here, and the last check makes sure none was left in
    // the start folder.
    QCOMPARE(open_project, QDir(workdir).filePath(QStringLiteral("x.mkows")));
    QVERIFY(QFile::exists(open_project));
    QVERIFY(!QFile::exists(QDir(dir.path()).filePath(QStringLiteral("x.mkows"))));
}

void StartupTest::program_icon_comes_from_the_resources()
{
    QImage icon;
    QImage resource;
    const int status = fixture::run_in_process({QStringLiteral("--temporary-workspace")}, [&] {
        const QIcon window_icon = QApplication::windowIcon();
        // With no sizes available, `value(0)` yields an invalid size instead of failing, the image
        // comes out null and the comparison below reports it.
        icon = window_icon.pixmap(window_icon.availableSizes().value(0)).toImage();
        resource = QImage(QStringLiteral(":/images/dev/ready.png"));
    });
    QCOMPARE(status, 0);
    // Needed because two null images compare equal, so a missing resource and a missing icon would
    // otherwise pass.
    QVERIFY(!resource.isNull());
    // QImage comparison takes the pixel format into account, so both sides are brought to the same
    // one first.
    QCOMPARE(icon.convertToFormat(QImage::Format_ARGB32), resource.convertToFormat(QImage::Format_ARGB32));
}

// In each row `before` differs from `expected`; a start that left the setting alone would
// therefore fail, including the row without the option.
void StartupTest::register_cache_follows_the_option_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("before"); // what an earlier run left
    QTest::addColumn<int>("expected");
    QTest::newRow("off") << QStringList{"--cash=off"} << int(CashOption::automatic) << int(CashOption::off);
    QTest::newRow("on") << QStringList{"-cash", "on"} << int(CashOption::automatic) << int(CashOption::on);
    QTest::newRow("auto") << QStringList{"--cash=auto"} << int(CashOption::on) << int(CashOption::automatic);
    QTest::newRow("no option is auto") << QStringList() << int(CashOption::off) << int(CashOption::automatic);
}

void StartupTest::register_cache_follows_the_option()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, before);
    QFETCH(int, expected);

    set_cash_option(CashOption(before));
    // Stays -1 if the callback is not reached.
    int while_running = -1;
    const int status = fixture::run_in_process(arguments + QStringList{QStringLiteral("--temporary-workspace")},
                                      [&] { while_running = int(cash_option()); });
    // The option is process-wide and `cleanup` does not touch it, so it is reset here, ahead of
    // the checks that may return early.
    set_cash_option(CashOption::automatic);
    QCOMPARE(status, 0);
    QCOMPARE(while_running, expected);
}

void StartupTest::unmakeable_temporary_project_names_its_folder()
{
    // A file where the temporary folder should be: nothing can be made inside it.
    QTemporaryDir dir;
    const QString folder = QDir(dir.path()).filePath(QStringLiteral("not-a-folder"));
    QFile blocker(folder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QByteArray previous = qgetenv("TMPDIR");
    // Qt reads TMPDIR when it looks up the temporary folder on Unix, so it is changed after `dir`
    // has been created and changed again before the checks.
    qputenv("TMPDIR", QFile::encodeName(folder));
    const int status = fixture::run_in_process({QStringLiteral("--temporary-workspace")});
    qputenv("TMPDIR", previous);

    QCOMPARE(status, 1);
    QCOMPARE(boxes_.size(), size_t(1));
    // The message names the folder, not a file inside it.
    QCOMPARE(boxes_[0].text,
             QStringLiteral("Ошибка инициализации: Не могу создать временный файл: Не могу открыть файл %1").arg(folder));
}

// The standard buttons of a question and the texts of Qt's file dialog are Russian once the
// program runs.
void StartupTest::qt_texts_read_russian()
{
    QStringList buttons;
    QStringList dialogTexts;
    const int status = fixture::run_in_process({QStringLiteral("--temporary-workspace")}, [&] {
        QMessageBox question(QMessageBox::Question, QStringLiteral("?"), QStringLiteral("?"),
                             QMessageBox::Yes | QMessageBox::No);
        buttons << question.button(QMessageBox::Yes)->text() << question.button(QMessageBox::No)->text();
        QFileDialog dialog;
        // A native dialog has no Qt labels or buttons to search, so Qt's own widgets are requested
        // before the children are read.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        // Save mode gives the accept button its "Save" text, one of the English words looked for
        // below.
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        for (QLabel* label : dialog.findChildren<QLabel*>())
            dialogTexts << label->text();
        for (QPushButton* button : dialog.findChild<QDialogButtonBox*>()->findChildren<QPushButton*>())
            dialogTexts << button->text();
    });
    QCOMPARE(status, 0);
    QCOMPARE(buttons, (QStringList{QStringLiteral("&Да"), QStringLiteral("&Нет")}));
    const QString all = dialogTexts.join(QLatin1Char('|'));
    QVERIFY2(!all.contains(QStringLiteral("File name")) && !all.contains(QStringLiteral("Look in"))
                 && !all.contains(QStringLiteral("Cancel")) && !all.contains(QStringLiteral("Save")),
             qPrintable(all));
    // The check for missing English words would also pass on an empty list; this one proves that
    // texts were collected and translated.
    QVERIFY2(all.contains(QStringLiteral("Имя файла")), qPrintable(all));
}

TAVRIN_TEST_MAIN(StartupTest)
#include "tst_startup.moc"
