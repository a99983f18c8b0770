/*
 * Tests small GUI helpers: popup menus, text fitting, two-digit fields, the critical message box,
 * and file dialogs with their filters. Menus and dialogs would block a test waiting for a user, so
 * replaceable runners answer in their place and record what they were asked. The menu runner is
 * installed before and removed after every test by init() and cleanup(), and it works through the
 * shared script pointer; the other replacements last only for the scope of a local object.
 */
#include "framework/core/base/app_paths.h"
#include "framework/core/base/text.h"
#include "framework/core/critical_box.h"
#include "shared/gui/dialog_runner.h"
#include "shared/gui/file_dialogs.h"
#include "shared/gui/gui_utils.h"
#include "shared/gui/popup_menu.h"
#include "tests/support/overrides.h"
#include "tests/support/test_main.h"

#include <QAction>
#include <QDir>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>

namespace {

// What a replaced menu runner saw, and which entry it picks (-1: closes the menu).
struct MenuScript {
    // Index into the menu's actions, set by the test before it opens the menu.
    int pick = -1;
    QStringList texts;
    QList<bool> enabled;
    QPoint where;
};

// The runner is a plain function and gets no context of its own, so its script is reached through
// this pointer, which must be set for as long as the runner is installed.
MenuScript* script = nullptr;

// Stands in for showing the menu: notes position, texts and enabled states, then returns the
// scripted action, or null as a menu closed without a choice does. The notes are appended, so a
// second menu in the same test adds to those of the first.
QAction* scripted_menu(QMenu& menu, const QPoint& global_pos)
{
    script->where = global_pos;
    for (QAction* action : menu.actions()) {
        script->texts << action->text();
        script->enabled << action->isEnabled();
    }
    return script->pick >= 0 ? menu.actions().value(script->pick) : nullptr;
}

} // namespace

class GuiUtilsTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test, and before each row of a table, so no script carries over notes from
    // an earlier run.
    void init()
    {
        script = new MenuScript;
        set_menu_runner(scripted_menu);
    }
    void cleanup()
    {
        // The runner goes first, so that no menu can reach the script once it is deleted.
        set_menu_runner(nullptr);
        delete script;
        script = nullptr;
    }

    void popup_menu_choice_returns_the_chosen_index_data()
    {
        QTest::addColumn<int>("pick");
        QTest::addColumn<int>("result");
        QTest::newRow("first") << 0 << 0;
        QTest::newRow("last") << 2 << 2;
        QTest::newRow("closed without a choice") << -1 << -1;
    }
    void popup_menu_choice_returns_the_chosen_index()
    {
        QFETCH(int, pick);
        QFETCH(int, result);
        // Must outlive the array below, which holds only a pointer to its cp1251 bytes; the menu
        // is expected to show the text decoded.
        const std::string second = cp1251("Второй");
        const char* const items[] = {"first", second.c_str(), "third", nullptr};
        script->pick = pick;
        QCOMPARE(popup_menu_choice(QPoint(5, 7), items), result);
        QCOMPARE(script->texts, QStringList({"first", "Второй", "third"}));
        QCOMPARE(script->where, QPoint(5, 7));
    }

    void popup_menu_choice_without_items()
    {
        // A list holding only the terminator and a null list both give -1, the same answer as a
        // menu closed without a choice.
        const char* const empty[] = {nullptr};
        QCOMPARE(popup_menu_choice(QPoint(), empty), -1);
        QVERIFY(script->texts.isEmpty());
        script->texts << "untouched";
        QCOMPARE(popup_menu_choice(QPoint(), nullptr), -1);
        QCOMPARE(script->texts, QStringList({"untouched"})); // no menu at all
    }

    void popup_menu_choice_ex_never_returns_a_disabled_entry()
    {
        const PopupMenuEntry entries[] = {
            {"on", true, true, true}, {"off", false, false, false}, {nullptr, false, false, false}};
        // Picks the disabled entry, which a user could not do in a real menu, to show that the
        // function checks the entry itself.
        script->pick = 1;
        QCOMPARE(popup_menu_choice_ex(QPoint(), entries), -1);
        // Compared before the second call, which would append two more states.
        QCOMPARE(script->enabled, QList<bool>({true, false}));
        script->pick = 0;
        QCOMPARE(popup_menu_choice_ex(QPoint(), entries), 0);
    }

    void fitting_prefix_length_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");  // in multiples of the width of "W"; -1 for 0 pixels
        QTest::addColumn<int>("result"); // -1 for npos
        // npos means that nothing has to be cut, so it is the result for an empty text as well as
        // for one that fits whole.
        QTest::newRow("empty text") << "" << 5 << -1;
        QTest::newRow("zero width") << "WWW" << -1 << 0;
        QTest::newRow("whole text fits") << "WWW" << 10 << -1;
        QTest::newRow("two of five") << "WWWWW" << 2 << 2;
        QTest::newRow("Cyrillic counts characters") << "ЖЖЖЖЖ" << 0 << 0;
    }
    void fitting_prefix_length()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(int, result);
        QFont font(QStringLiteral("Courier New"));
        font.setStyleHint(QFont::TypeWriter);
        const QFontMetrics metrics(font);
        // The unit is measured on the text's own first character, so the Cyrillic row is scaled by
        // its own letter and not by "W".
        const int unit = metrics.boundingRect(text.isEmpty() ? QStringLiteral("W") : text.left(1)).width();
        // The extra half unit keeps the limit away from a character boundary, where a pixel of
        // rounding could change the result. With a unit of 10, width 2 gives 25 pixels: two
        // characters take 20, a third would need 30. Width 0 gives 5 pixels, too few for one
        // character.
        const int pixels = width < 0 ? 0 : width == 0 ? unit / 2 : width * unit + unit / 2;
        // The leading colons are needed: the test method has the same name and would hide the
        // function.
        const std::string::size_type length = ::fitting_prefix_length(metrics, to_std_string(text), pixels);
        QCOMPARE(length, result < 0 ? std::string::npos : std::string::size_type(result));
    }

    void set_two_digit_text_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << "00";
        QTest::newRow("7") << 7 << "07";
        QTest::newRow("12") << 12 << "12";
        // Two digits are a minimum, not a limit: a longer number is neither padded nor cut.
        QTest::newRow("123") << 123 << "123";
    }
    void set_two_digit_text()
    {
        QFETCH(int, number);
        QFETCH(QString, text);
        QLineEdit edit;
        ::set_two_digit_text(&edit, number);
        QCOMPARE(edit.text(), text);
    }

    void critical_box_bears_the_display_name()
    {
        // Static because the name stays set after this test ends, so the bytes must live as long
        // as the program.
        static const std::string display_name = cp1251("ТАВРИН"); // kept by pointer
    set_app_display_name(display_name.c_str());
        QStringList seen;
        {
            fixture::ScopedCriticalBox box(
                [&](QWidget*, const QString& title, const QString& text) { seen << title << text; });
            show_critical_std(nullptr, std::string());
            show_critical_std(nullptr, cp1251("Нет связи"));
            show_critical_tr(nullptr, cp1251("Сбой").c_str());
        }
        // Title and text alternate, one pair per call; the empty message still opens a box with
        // the display name as its title.
        QCOMPARE(seen, QStringList({"ТАВРИН", "", "ТАВРИН", "Нет связи", "ТАВРИН", "Сбой"}));
    }

    void popup_point_is_below_the_widget()
    {
        QWidget widget;
        widget.setGeometry(100, 50, 40, 30);
        // With a height of 30 the rows are 0 to 29, so y = 30 is the first row below the widget,
        // given in screen coordinates.
        QCOMPARE(popup_point_below(&widget), widget.mapToGlobal(QPoint(0, 30)));
    }

    void replaced_runners_answer_and_real_ones_come_back()
    {
        {
            fixture::ScopedDialogRunner accept([](QDialog&) { return int(QDialog::Accepted); });
            QDialog dialog;
            QCOMPARE(run_dialog(dialog), int(QDialog::Accepted));
        }

        QString asked;
        fixture::ScopedSaveFileDialog save([&](QWidget*, const QString& caption, const QString& directory,
                                                    const QString&, QString*, QFileDialog::Options) {
            // Joined into one string so that a single comparison covers both the caption and the
            // folder.
            asked = caption + QLatin1Char('|') + directory;
            return QStringLiteral("/tmp/x.bctrc");
        });
        QCOMPARE(fileDialogGetSaveFileName(nullptr, QStringLiteral("Сохранить"), QStringLiteral("/tmp"), QString()),
                 QStringLiteral("/tmp/x.bctrc"));
        QCOMPARE(asked, QStringLiteral("Сохранить|/tmp"));
    }

    // "*.*" would hide names without a dot on Linux: the real dialogs get "*", the text
    // stays, and the filter the user chose comes back in the program's own text.
    void all_files_filter_matches_every_name_data()
    {
        // The columns hold the program's filter, the form given to the platform's dialog, the
        // entry the user picks in the program's text, and whether that entry lets a name without a
        // dot through.
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("chosen_matches_plan"); // a name without a dot
        QTest::newRow("frame export, all files")
            << "Кадры КШ (*.bcfrm);;Текстовые файлы (*.txt);;Все файлы (*.*)"
            << "Кадры КШ (*.bcfrm);;Текстовые файлы (*.txt);;Все файлы (*)" << "Все файлы (*.*)" << true;
        QTest::newRow("own filter untouched") << "Кадры КШ (*.bcfrm);;Все файлы (*.*)"
                                              << "Кадры КШ (*.bcfrm);;Все файлы (*)" << "Кадры КШ (*.bcfrm)" << false;
        // Only a pattern that is exactly "*.*" becomes "*"; its neighbour in the same brackets
        // stays as it is.
        QTest::newRow("several patterns") << "Все (*.* *.mkows)" << "Все (* *.mkows)" << "Все (*.* *.mkows)" << true;
        QTest::newRow("bare patterns") << "*.*" << "*" << "*.*" << true;
        QTest::newRow("dot pattern inside a name kept")
            << "Копии (*.*.bak)" << "Копии (*.*.bak)" << "Копии (*.*.bak)" << false;
        QTest::newRow("no filter") << "" << "" << "" << false;
    }
    void all_files_filter_matches_every_name()
    {
        QFETCH(QString, filter);
        QFETCH(QString, platform);
        QFETCH(QString, chosen);
        QCOMPARE(platform_file_filter(filter), platform);
        // Plays the dialog's part: it hands back the chosen entry in the platform form, which must
        // be turned back into the program's text.
        const QString chosen_platform = platform_file_filter(chosen);
        QCOMPARE(caller_file_filter(filter, chosen_platform), chosen);
        // The patterns a dialog reads: those in the last brackets, else the whole entry.
        const int open = chosen_platform.lastIndexOf(QLatin1Char('('));
        // For an entry ending in "(*)" the part after the bracket is "*)", and dropping the last
        // character leaves "*".
        const QString patterns = open >= 0 ? chosen_platform.mid(open + 1).chopped(1) : chosen_platform;
        QTEST(QDir::match(patterns.split(QLatin1Char(' '), Qt::SkipEmptyParts), QStringLiteral("plan")),
              "chosen_matches_plan");
    }
};

TAVRIN_TEST_MAIN(GuiUtilsTest)
#include "tst_gui_utils.moc"
