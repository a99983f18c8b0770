/*
 * Checks the dialog shown for a busy project file, the naming of the copy it offers and the
 * function that puts the question. Some tests build WSCloneDlg directly and read its widgets by
 * object name. Others go through ask_busy_project, either with the real modal dialog driven from a
 * timer or with an answer function put in its place. Slots ending in _data supply the rows for the
 * slot of the same name, which Qt Test then runs once per row. Widget names and Russian texts are
 * compared literally, so a change in the form needs the same change here.
 */
#include "framework/gui/busy_project_question.h"
#include "framework/gui/free_file_name.h"
#include "framework/gui/ws_clone_dlg.h"
#include "tests/support/clipped_texts.h"
#include "tests/support/test_main.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

namespace {

// Leaves an empty file behind; QFile closes it on leaving the function. A failed QVERIFY2 returns
// from this helper only, so the calling test is marked as failed but runs on.
void create_file(const QString& name)
{
    QFile file(name);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(name));
}

// Searches children at any depth. The result is null when no widget has both this name and the
// type T, and the callers dereference it at once, so the name must match the form exactly.
template <typename T>
T* child(QWidget& parent, const char* name)
{
    return parent.findChild<T*>(QLatin1String(name));
}

// Runs `action` on the modal dialog once the real ask_busy_project shows it.
void when_dialog_shows(std::function<void(QWidget&)> action)
{
    // Must be set up before ask_busy_project is called, because that call blocks until the dialog
    // is answered. The zero timer fires in the event loop the modal dialog runs. The action is
    // captured by value, since this function has returned by then.
    QTimer::singleShot(0, [action] {
        QWidget* dialog = QApplication::activeModalWidget();
        // Returns from the lambda alone when no modal dialog is active, so the action is never run
        // on a null widget.
        QVERIFY(dialog);
        action(*dialog);
    });
}

} // namespace

class WSCloneDlgTest : public QObject {
    Q_OBJECT
private slots:
    void free_name_data();
    void free_name();
    void offers_only_copy_and_exit_without_previous_project();
    void shows_the_previous_project();
    void choice_follows_the_ticked_button_data();
    void choice_follows_the_ticked_button();
    void keys_and_closing_give_the_answer_data();
    void keys_and_closing_give_the_answer();
    void question_can_be_answered_by_a_test();
    void texts_show_whole_data();
    void texts_show_whole();
};

void WSCloneDlgTest::free_name_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("existing"); // files, and folders ending in "/"
    QTest::addColumn<QString>("expected");

    QTest::newRow("first copy") << "stand.mkows" << QStringList() << "stand.1.mkows";
    // Numbers 1 to 5 are taken, so the search has to go on past several hits before it settles on
    // 6.
    QTest::newRow("next free number")
        << "stand.mkows"
        << QStringList{"stand.1.mkows", "stand.2.mkows", "stand.3.mkows", "stand.4.mkows", "stand.5.mkows"}
        << "stand.6.mkows";
    // The search starts at 1 and not after the highest number in use: 2 is taken, 1 is free, so 1
    // is the answer.
    QTest::newRow("gap is reused") << "stand.mkows" << QStringList{"stand.2.mkows"} << "stand.1.mkows";
    // The number goes before the last point only: "a.b" and "mkows" become "a.b.1.mkows".
    QTest::newRow("several points") << "a.b.mkows" << QStringList() << "a.b.1.mkows";
    // Without a suffix the point that would precede it is still written, so the expected name ends
    // in a point.
    QTest::newRow("no suffix") << "stand" << QStringList() << "stand.1.";
    // A folder blocks a name just as a file does, because the two cannot share one name in a
    // folder.
    QTest::newRow("a folder takes the name") << "stand.mkows" << QStringList{"stand.1.mkows/"} << "stand.2.mkows";
    QTest::newRow("Cyrillic name") << "стенд.mkows" << QStringList{"стенд.1.mkows"} << "стенд.2.mkows";
}

void WSCloneDlgTest::free_name()
{
    QFETCH(QString, file);
    QFETCH(QStringList, existing);
    QFETCH(QString, expected);

    // Each row gets its own empty folder, removed when the function ends, so names made for one
    // row cannot disturb the next.
    QTemporaryDir dir;
    const QDir folder(dir.path());
    for (const QString& name : existing) {
        if (name.endsWith(QLatin1Char('/')))
            QVERIFY(folder.mkpath(name));
        else
            create_file(folder.filePath(name));
    }
    // The argument is a full path and the result is compared as one, so the proposal must stay in
    // the folder of the original file.
    const QString proposal = make_free_file_name(folder.filePath(file));
    QCOMPARE(proposal, folder.filePath(expected));
    // The two functions have to agree: a proposed name counts as free, and each name created above
    // counts as taken, the folder with its trailing slash included.
    QVERIFY(is_free_file_name(proposal));
    for (const QString& name : existing)
        QVERIFY(!is_free_file_name(folder.filePath(name)));
}

void WSCloneDlgTest::offers_only_copy_and_exit_without_previous_project()
{
    WSCloneDlg dialog(QStringLiteral("/data/projects/stand.mkows"), QStringLiteral("/data/projects/stand.1.mkows"),
                      QString(), nullptr);
    // isVisible() is true only for a widget whose window is shown. Without this call the checks
    // for visible buttons would fail, and the checks for hidden ones would pass whatever the
    // dialog did.
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("stand.mkows - Ошибка: файл занят - TAVRIN"));
    QCOMPARE(child<QLabel>(dialog, "lb_wsname")->text(), QStringLiteral("stand.mkows"));
    QCOMPARE(child<QLabel>(dialog, "lb_newname")->text(), QStringLiteral("stand.1.mkows"));
    QVERIFY(child<QRadioButton>(dialog, "rb_Clone")->isVisible());
    QVERIFY(child<QRadioButton>(dialog, "rb_Exit")->isVisible());
    QVERIFY(!child<QRadioButton>(dialog, "rb_Return")->isVisible());
    QVERIFY(!child<QLabel>(dialog, "lb_return_ws_name")->isVisible());
    // Nothing has been clicked yet, so this is the choice the dialog starts with.
    QCOMPARE(dialog.choice(), int(WSCloneDlg::chClone));
}

void WSCloneDlgTest::shows_the_previous_project()
{
    // The previous project lies in another folder, yet the label is expected to carry its file
    // name alone.
    WSCloneDlg dialog(QStringLiteral("/p/busy.mkows"), QStringLiteral("/p/busy.1.mkows"),
                      QStringLiteral("/q/прежний.mkows"), nullptr);
    dialog.show();
    QVERIFY(child<QRadioButton>(dialog, "rb_Return")->isVisible());
    QCOMPARE(child<QLabel>(dialog, "lb_return_ws_name")->text(), QStringLiteral("прежний.mkows"));
}

void WSCloneDlgTest::choice_follows_the_ticked_button_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("choice");
    QTest::newRow("copy") << "rb_Clone" << int(WSCloneDlg::chClone);
    QTest::newRow("exit") << "rb_Exit" << int(WSCloneDlg::chExit);
    QTest::newRow("return") << "rb_Return" << int(WSCloneDlg::chReturn);
}

void WSCloneDlgTest::choice_follows_the_ticked_button()
{
    QFETCH(QString, button);
    QFETCH(int, choice);
    // A previous project is given in each row, because the return button is hidden without one and
    // could not be clicked.
    WSCloneDlg dialog(QStringLiteral("/p/a.mkows"), QStringLiteral("/p/a.1.mkows"), QStringLiteral("/p/b.mkows"),
                      nullptr);
    dialog.show();
    QTest::mouseClick(dialog.findChild<QRadioButton*>(button), Qt::LeftButton);
    QCOMPARE(dialog.choice(), choice);
}

void WSCloneDlgTest::keys_and_closing_give_the_answer_data()
{
    QTest::addColumn<QString>("previous_project");
    QTest::addColumn<QString>("ticked"); // radio button clicked first, or empty
    // A row uses one way of answering: close_window is looked at first, then a nonzero key, and
    // the button is pressed when neither is set.
    QTest::addColumn<int>("key");        // key pressed on the dialog, or 0 to press "Продолжить"
    QTest::addColumn<bool>("close_window");
    QTest::addColumn<int>("answer");

    // The rows use both Key_Return and Key_Enter, the main key and the one on the keypad, which Qt
    // reports as different keys.
    QTest::newRow("Enter at once copies") << QString() << QString() << int(Qt::Key_Return) << false
                                          << int(WSCloneDlg::chClone);
    QTest::newRow("Enter with a previous project copies") << "/p/b.mkows" << QString() << int(Qt::Key_Enter)
                                                          << false << int(WSCloneDlg::chClone);
    QTest::newRow("Escape rejects") << QString() << QString() << int(Qt::Key_Escape) << false
                                    << kBusyProjectRejected;
    // Closing gives the same answer as Escape, although the copy button is the one ticked at that
    // moment.
    QTest::newRow("closing the window rejects") << "/p/b.mkows" << QString() << 0 << true << kBusyProjectRejected;
    QTest::newRow("exit, then continue") << QString() << "rb_Exit" << 0 << false << int(WSCloneDlg::chExit);
    QTest::newRow("return, then Enter") << "/p/b.mkows" << "rb_Return" << int(Qt::Key_Return) << false
                                        << int(WSCloneDlg::chReturn);
}

void WSCloneDlgTest::keys_and_closing_give_the_answer()
{
    QFETCH(QString, previous_project);
    QFETCH(QString, ticked);
    QFETCH(int, key);
    QFETCH(bool, close_window);
    QFETCH(int, answer);

    // The values are copied into the lambda, which runs later, inside ask_busy_project. The radio
    // button is clicked before the dialog is answered, since the answer is taken from the button
    // ticked at that time.
    when_dialog_shows([=](QWidget& dialog) {
        if (!ticked.isEmpty())
            QTest::mouseClick(dialog.findChild<QRadioButton*>(ticked), Qt::LeftButton);
        if (close_window)
            dialog.close();
        else if (key != 0)
            QTest::keyClick(&dialog, Qt::Key(key));
        else
            QTest::mouseClick(child<QPushButton>(dialog, "pushButton"), Qt::LeftButton);
    });
    // Returns only after the action above has ended the dialog; an action that left it open would
    // make the test hang here.
    QCOMPARE(ask_busy_project(QStringLiteral("/p/a.mkows"), QStringLiteral("/p/a.1.mkows"), previous_project, nullptr),
             answer);
}

void WSCloneDlgTest::question_can_be_answered_by_a_test()
{
    QStringList asked;
    // The substitute stays in force after this test unless it is put back, so the function it
    // replaced is kept.
    const BusyProjectQuestion previous = set_busy_project_question(
        [&asked](const QString& busy, const QString& copy, const QString& before, QWidget*) {
            asked << busy << copy << before;
            return int(WSCloneDlg::chReturn);
        });
    const int answer = ask_busy_project(QStringLiteral("/p/a.mkows"), QStringLiteral("/p/a.1.mkows"),
                                        QStringLiteral("/p/b.mkows"), nullptr);
    // Restored before the comparisons, because a failed QCOMPARE returns at once. The substitute
    // would then remain in place with a reference to the destroyed list, and later tests would not
    // get the real dialog.
    set_busy_project_question(previous);
    QCOMPARE(answer, int(WSCloneDlg::chReturn));
    // The outer parentheses keep the commas inside the braces from being read as further arguments
    // of the macro.
    QCOMPARE(asked, (QStringList{"/p/a.mkows", "/p/a.1.mkows", "/p/b.mkows"}));
}

void WSCloneDlgTest::texts_show_whole_data()
{
    QTest::addColumn<QString>("previous_project");
    QTest::newRow("at start-up") << QString();
    QTest::newRow("with a project to return to") << QStringLiteral("/q/прежний проект.mkows");
}

void WSCloneDlgTest::texts_show_whole()
{
    QFETCH(QString, previous_project);
    // The names hold spaces and are longer than in the other tests, which gives the labels more
    // text to fit.
    WSCloneDlg dialog(QStringLiteral("/p/испытания стенда.mkows"), QStringLiteral("/p/испытания стенда.1.mkows"),
                      previous_project, nullptr);
    dialog.show();
    // Sizes are measured only once the window is on the screen, when the layout has placed the
    // widgets. An empty list means that no text was cut.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(fixture::clipped_texts(dialog), QStringList());
}

TAVRIN_TEST_MAIN(WSCloneDlgTest)
#include "tst_ws_clone_dlg.moc"
