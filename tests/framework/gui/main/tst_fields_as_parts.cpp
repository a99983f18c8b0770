// Fields and editors that take what the user types the way it reads: a control message's time
// typed as a real number, a short word typed into a word field, a word count of 0, the cursor
// keys of a data-word editor beside a trace view, and the notice of an overlay whose start was
// moved. The real program in the test's own process, driven by key and mouse events; judged on
// the project file it saves and on the boxes it shows.

#include "framework/core/unseen_box.h"
#include "framework/core/device_control.h"
#include "framework/core/device_info.h"
#include "framework/core/device_window.h"
#include "framework/gui/main_window.h"
#include "shared/gui/hex_editor.h"
#include "tests/framework/gui/main/ready_adapters.h"
#include "tests/framework/gui/main/typing_in_program.h"
#include "tests/support/files.h"
#include "tests/support/open_project.h"
#include "tests/support/test_main.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <cstdio>
#include <unistd.h>

namespace {

constexpr uint16_t kController = 1;
constexpr uint16_t kTerminal = 2;
constexpr uint16_t kTester = 0x20;

// TAVRIN_FIELDS_PICTURES=<folder> keeps pictures of the program as the user sees it: the
// screen under xvfb-run with QT_QPA_PLATFORM=xcb, else the device's window.
void keep_picture(const QString& name, QWidget* device = nullptr)
{
    const QString pictures = qEnvironmentVariable("TAVRIN_FIELDS_PICTURES");
    if (pictures.isEmpty())
        return;
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    const QString file = QDir(pictures).filePath(name + QStringLiteral(".png"));
    // On a screen, the screen with the box; without one, the device's window as it draws
    // itself.
    if (mko::core::boxes_are_seen())
        QGuiApplication::primaryScreen()->grabWindow(0).save(file);
    else if (device)
        device->grab().save(file);
}

// The boxes titled `title` the program shows while this lives, each as "title: text". On a
// screen they are caught as they open and closed with their default button; where no screen
// shows them (offscreen), the program prints them on standard error in their place, and they
// are read from there.
class ShownBoxes {
public:
    explicit ShownBoxes(const QString& title) : title_(title)
    {
        if (mko::core::boxes_are_seen()) {
            QObject::connect(&watch_, &QTimer::timeout, [this] { catchBox(); });
            watch_.start(50);
            return;
        }
        if (!printed_.open())
            return;
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        dup2(printed_.handle(), STDERR_FILENO);
    }
    ~ShownBoxes() { stopPrinting(); }

    QStringList boxes()
    {
        stopPrinting();
        if (!printed_.isOpen())
            return caught_;
        printed_.seek(0);
        const QString text = QString::fromLocal8Bit(printed_.readAll());
        // A box printed is its title, ": " and its text (which may hold line breaks), then a
        // line break.
        QStringList boxes;
        const QString start = title_ + QStringLiteral(": ");
        for (int at = text.indexOf(start); at >= 0;) {
            const int next = text.indexOf(start, at + 1);
            QString box = text.mid(at, next < 0 ? -1 : next - at);
            if (box.endsWith(QLatin1Char('\n')))
                box.chop(1);
            boxes << box;
            at = next;
        }
        return boxes;
    }

private:
    void catchBox()
    {
        auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!shown || !shown->isVisible() || shown->windowTitle() != title_)
            return;
        keep_picture(QStringLiteral("box-%1").arg(caught_.size() + 1));
        caught_ << shown->windowTitle() + QStringLiteral(": ") + shown->text();
        shown->defaultButton() ? shown->defaultButton()->click() : shown->accept();
    }

    void stopPrinting()
    {
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        saved_ = -1;
    }

    QString title_;
    QTimer watch_;
    QStringList caught_;
    QTemporaryFile printed_;
    int saved_ = -1;
};

template <class T = QWidget>
T* part(QWidget* window, const char* name)
{
    return window->findChild<T*>(QLatin1String(name));
}

void click(QWidget* window, const char* name)
{
    QTest::mouseClick(part(window, name), Qt::LeftButton);
}

// Chooses the tab titled `title` of the tab widget `name` by a click on it.
void choose_tab(QWidget* window, const char* name, const QString& title)
{
    QTabBar* bar = part<QTabWidget>(window, name)->tabBar();
    for (int i = 0; i < bar->count(); ++i)
        if (bar->tabText(i) == title)
            QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(i).center());
}

// Chooses the entry `index` of a closed-list box by keys: Home, then Down.
void choose_entry(QComboBox* box, int index)
{
    box->setFocus(Qt::TabFocusReason);
    QTest::keyClick(box, Qt::Key_Home);
    for (int i = 0; i < index; ++i)
        QTest::keyClick(box, Qt::Key_Down);
}

// Chooses the entry `index` of a closed-list box by mouse: a click opens its list, a click
// on the entry chooses it. (The keys would not do on a page whose trace view takes Up and
// Down as its own shortcuts.)
void click_entry(QComboBox* box, int index)
{
    QTest::mouseClick(box, Qt::LeftButton);
    QAbstractItemView* list = box->view();
    if (!QTest::qWaitForWindowExposed(list->window()))
        return;
    // The list takes no click at once after it opened: that would be the opening click's
    // release.
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    const QRect entry = list->visualRect(box->model()->index(index, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, entry.center());
}

// Clicks the row of the tester's program tree at `path` (child positions from the top).
void click_tree_row(QWidget* window, const QList<int>& path)
{
    auto* tree = part<QTreeView>(window, "tree");
    QModelIndex row;
    for (int position : path) {
        if (row.isValid())
            tree->expand(row);
        row = tree->model()->index(position, 0, row);
    }
    tree->scrollTo(row);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualRect(row).center());
}

// The tester's block editor adds, below the current message, a free block of `words`
// generated words (or monitored ones) on `channel` («А» or «Б») with `gap` before it, overlaid
// on the message before it when `overlay` holds.
void add_free_block(QWidget* tester, const QString& words, bool monitored, const char* channel = "ra_Block_Ch_A",
                    const QString& gap = QString(), bool overlay = false)
{
    choose_tab(tester, "tabs", QStringLiteral("Добавить"));
    choose_entry(part<QComboBox>(tester, "co_blockType"), 0);
    click(tester, monitored ? "ra_Block_Mon" : "ra_Block_GSW");
    fixture::type_over(part<QLineEdit>(tester, "ed_Block_WC"), words);
    click(tester, channel);
    if (!gap.isEmpty())
        fixture::type_over(part<QLineEdit>(tester, "ed_Block_Interval"), gap);
    if (overlay)
        click(tester, "ch_Block_Overrun");
    click(tester, "btn_AddBelow");
}

// The tester's window of the ready tester adapter, opened in the main window; null when it
// did not open.
QWidget* open_tester_window(MainWindow& window)
{
    mko::core::DeviceInfo* record = fixture::ready_adapter(kTester);
    if (!fixture::open_in_window(window, record, kTester))
        return nullptr;
    return record->control()->window();
}

// A free block of one word added, its word selected and «Изменить» shown.
void edit_word_of_a_new_block(QWidget* tester, bool monitored)
{
    add_free_block(tester, QStringLiteral("1"), monitored);
    click_tree_row(tester, {0, 0, 0}); // the block's word
    choose_tab(tester, "tabs", QStringLiteral("Изменить"));
}

void save_by_key()
{
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
}

// Every match of `pattern`'s first group in the saved project.
QStringList saved(const QString& project, const QString& pattern)
{
    QStringList found;
    const QString file = QString::fromUtf8(fixture::file_bytes(project));
    for (auto match = QRegularExpression(pattern).globalMatch(file); match.hasNext();)
        found << match.next().captured(1);
    return found;
}

// A project used before, in a folder of its own, for one row.
struct Stand {
    QTemporaryDir dir;
    QString project = dir.filePath(QStringLiteral("stand.mkows"));
    bool ready = dir.isValid() && fixture::write_used_project(project);
};

// The window of the first adapter ready for `mode`, opened in the main window; a controller's
// frame gets the new message its button adds (terminal 0 sends one word from subaddress 1,
// 0421). Null when it did not open.
QWidget* open_device_window(MainWindow& window, uint16_t mode)
{
    if (mode == kTester)
        return open_tester_window(window);
    mko::core::DeviceInfo* record = fixture::ready_adapter(mode);
    if (!fixture::open_in_window(window, record, mode))
        return nullptr;
    QWidget* device = record->control()->window();
    if (mode == kController)
        click(device, "new_msg");
    return device;
}

// Steps a row takes in a device's window: "tab:<tab widget>:<title>" chooses a page,
// "entry:<box>:<n>" an entry of a closed list by keys, "pick:<box>:<n>" by mouse,
// "click:<button>" clicks a button.
void take_steps(QWidget* device, const QStringList& steps)
{
    for (const QString& step : steps) {
        const QStringList parts = step.split(QLatin1Char(':'));
        const QByteArray name = parts.value(1).toUtf8();
        if (parts.at(0) == QLatin1String("tab"))
            choose_tab(device, name.constData(), parts.value(2));
        else if (parts.at(0) == QLatin1String("entry"))
            choose_entry(part<QComboBox>(device, name.constData()), parts.value(2).toInt());
        else if (parts.at(0) == QLatin1String("pick"))
            click_entry(part<QComboBox>(device, name.constData()), parts.value(2).toInt());
        else
            click(device, name.constData());
    }
}

} // namespace

class FieldsAsPartsTest : public QObject {
    Q_OBJECT
private slots:
    void control_message_time_keeps_its_whole_part_data();
    void control_message_time_keeps_its_whole_part();
    void word_field_reads_the_number_typed_data();
    void word_field_reads_the_number_typed();
    void word_count_0_shows_32_data();
    void word_count_0_shows_32();
    void data_word_editor_moves_up_and_down_data();
    void data_word_editor_moves_up_and_down();
    void moved_overlay_start_is_told_data();
    void moved_overlay_start_is_told();
    void emptied_field_shows_the_value_held_data();
    void emptied_field_shows_the_value_held();
};

// A pause typed as a real number keeps its whole part with its sign, then its field's range:
// in the message's editor («Изменить») no time is below 0, in the block editor («Добавить»)
// no pause is below 5. The field shows the time kept once the command has acted.
void FieldsAsPartsTest::control_message_time_keeps_its_whole_part_data()
{
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("stored");
    QTest::newRow("«Изменить», 12.7") << "Изменить" << "12.7" << "12" << "12";
    QTest::newRow("«Изменить», -3.9") << "Изменить" << "-3.9" << "0" << "0";
    QTest::newRow("«Изменить», 40") << "Изменить" << "40" << "40" << "40";
    QTest::newRow("«Добавить», 12.7") << "Добавить" << "12.7" << "12" << "12";
    QTest::newRow("«Добавить», -3.9") << "Добавить" << "-3.9" << "5" << "5";
}

void FieldsAsPartsTest::control_message_time_keeps_its_whole_part()
{
    QFETCH(QString, tab);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, stored);
    Stand stand;
    QVERIFY(stand.ready);

    bool opened = false;
    QString whileTyping;
    QString kept;
    fixture::run_program(stand.project, stand.dir.path(), [&](MainWindow& window) {
        QWidget* tester = open_tester_window(window);
        if (!tester)
            return;
        choose_tab(tester, "tabs", QStringLiteral("Добавить"));
        choose_entry(part<QComboBox>(tester, "co_blockType"), 5); // «Спецкоманда»
        click(tester, "radio_Pause");
        const bool editing = tab == QStringLiteral("Изменить");
        if (editing) {
            click(tester, "btn_AddBelow"); // a pause of the default 100
            click_tree_row(tester, {0});
            choose_tab(tester, "tabs", tab);
        }
        auto* field = part<QLineEdit>(tester, editing ? "specTime" : "ed_Pause");
        fixture::type_over(field, typed);
        opened = field->isVisible() && field->hasFocus();
        whileTyping = field->displayText();
        if (!editing)
            click(tester, "btn_AddBelow");
        keep_picture(QStringLiteral("tester-time-%1-%2").arg(editing ? QStringLiteral("edit") : QStringLiteral("add"), typed),
                     tester);
        save_by_key();
        kept = field->displayText();
    });
    QVERIFY2(opened, "the tester's window or its time field did not open");
    QCOMPARE(whileTyping, typed);
    QCOMPARE(kept, shown);
    QCOMPARE(saved(stand.project, QStringLiteral("<time>([^<]*)</time>")).join(QLatin1Char(' ')), stored);
}

// A word field reads digits followed only by blanks as the number they spell, and a blank
// before a digit as a deleted 0 where it stood; once the command has acted the field shows
// the word kept with all its digits.
void FieldsAsPartsTest::word_field_reads_the_number_typed_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed"); // over the whole text
    QTest::addColumn<int>("deleted");   // then Delete at this place, or -1
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("element"); // of the saved word
    QTest::addColumn<QString>("stored");
    QTest::newRow("hex, a") << "hexWordEdit" << "a" << -1 << "000a" << "value" << "000A";
    QTest::newRow("hex, ab") << "hexWordEdit" << "ab" << -1 << "00ab" << "value" << "00AB";
    QTest::newRow("hex, 123") << "hexWordEdit" << "123" << -1 << "0123" << "value" << "0123";
    QTest::newRow("hex, ffff with its second digit deleted")
        << "hexWordEdit" << "ffff" << 1 << "f0ff" << "value" << "F0FF";
    QTest::newRow("binary, 1") << "binWordEdit" << "1" << -1 << "0000000000000001" << "value" << "0001";
    QTest::newRow("binary, 1111 with its first digit deleted")
        << "binWordEdit" << "1111" << 0 << "0000000000000111" << "value" << "0007";
    QTest::newRow("mask, ab") << "wrdMask" << "ab" << -1 << "00ab" << "mask" << "00AB";
}

void FieldsAsPartsTest::word_field_reads_the_number_typed()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(int, deleted);
    QFETCH(QString, shown);
    QFETCH(QString, element);
    QFETCH(QString, stored);
    Stand stand;
    QVERIFY(stand.ready);

    bool opened = false;
    QString kept;
    fixture::run_program(stand.project, stand.dir.path(), [&](MainWindow& window) {
        QWidget* tester = open_tester_window(window);
        if (!tester)
            return;
        edit_word_of_a_new_block(tester, element == QLatin1String("mask"));
        auto* edit = tester->findChild<QLineEdit*>(field);
        if (!edit || !edit->isVisible() || !edit->isEnabled())
            return;
        opened = true;
        fixture::type_over(edit, typed);
        if (deleted >= 0) {
            QTest::keyClick(edit, Qt::Key_Home);
            for (int i = 0; i < deleted; ++i)
                QTest::keyClick(edit, Qt::Key_Right);
            QTest::keyClick(edit, Qt::Key_Delete);
        }
        keep_picture(QStringLiteral("tester-word-%1-%2").arg(field, typed), tester);
        save_by_key();
        kept = edit->displayText();
    });
    QVERIFY2(opened, "the tester's window or its word field did not open");
    QCOMPARE(kept, shown);
    QCOMPARE(saved(stand.project, QStringLiteral("<%1>([^<]*)</%1>").arg(element)).join(QLatin1Char(' ')), stored);
}

// «Количество слов данных» of a command word typed as 0 keeps 32 words (coded as 0) and
// shows 32 once the user leaves it or a command acts.
void FieldsAsPartsTest::word_count_0_shows_32_data()
{
    QTest::addColumn<int>("leave"); // a key, or 0 for Ctrl+S at once
    QTest::newRow("Ctrl+S") << 0;
    QTest::newRow("Tab") << int(Qt::Key_Tab);
    QTest::newRow("Return") << int(Qt::Key_Return);
}

void FieldsAsPartsTest::word_count_0_shows_32()
{
    QFETCH(int, leave);
    Stand stand;
    QVERIFY(stand.ready);

    bool opened = false;
    QString kept;
    fixture::run_program(stand.project, stand.dir.path(), [&](MainWindow& window) {
        QWidget* tester = open_tester_window(window);
        if (!tester)
            return;
        edit_word_of_a_new_block(tester, false);
        click(tester, "rbSyncCmd"); // a command word: its fields can be edited
        fixture::type_over(part<QLineEdit>(tester, "hexWordEdit"), QStringLiteral("2823"));
        QWidget* count = part(tester, "dataCntEdit");
        auto* digits = count ? count->findChild<QLineEdit*>() : nullptr;
        if (!digits || !digits->isEnabled())
            return;
        fixture::type_over(digits, QStringLiteral("0")); // its click ends the hex field's edit
        opened = digits->hasFocus();
        if (leave)
            QTest::keyClick(digits, Qt::Key(leave));
        keep_picture(QStringLiteral("tester-count-%1").arg(QLatin1String(QTest::currentDataTag())), tester);
        save_by_key();
        kept = digits->displayText();
    });
    QVERIFY2(opened, "the tester's window or its word count did not open");
    QCOMPARE(kept, QStringLiteral("32"));
    QCOMPARE(saved(stand.project, QStringLiteral("<value>([^<]*)</value>")).join(QLatin1Char(' ')), QStringLiteral("2820"));
}

// The terminal window's data-word editors move their cursor with Up and Down, also on the
// «Пуск» page, whose trace view takes these keys where no editor has the focus: 1 typed into
// word 0, Down, 2 typed: word 4 (the next row) gets 0200, and the edit goes on; Up goes back
// to word 0, at the digit after the one typed.
void FieldsAsPartsTest::data_word_editor_moves_up_and_down_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QStringList>("keys"); // after the click on word 0's first digit
    QTest::addColumn<QStringList>("words"); // "place: word", the place after the first word changed
    const QStringList down{"0: 1000", "4: 0200"};
    QTest::newRow("«Пуск», Down") << "Пуск" << "hexEditor1" << QStringList{"1", "Down", "2"} << down;
    QTest::newRow("«Подадрес», Down") << "Подадрес" << "hexEditor2" << QStringList{"1", "Down", "2"} << down;
    QTest::newRow("«Пуск», Down, then Up")
        << "Пуск" << "hexEditor1" << QStringList{"1", "Down", "2", "Up", "3"} << QStringList{"0: 1030", "4: 0200"};
}

void FieldsAsPartsTest::data_word_editor_moves_up_and_down()
{
    QFETCH(QString, page);
    QFETCH(QString, editor);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, words);
    Stand stand;
    QVERIFY(stand.ready);

    bool typed = false;
    bool stillModified = false;
    fixture::run_program(stand.project, stand.dir.path(), [&](MainWindow& window) {
        mko::core::DeviceInfo* record = fixture::ready_adapter(kTerminal);
        if (!fixture::open_in_window(window, record, kTerminal))
            return;
        QWidget* terminal = record->control()->window();
        // «Буфер»: «Передачи», whose words the editors of both pages show and edit.
        choose_tab(terminal, "tabWidget", QStringLiteral("Пуск"));
        click_entry(part<QComboBox>(terminal, "comboBufType"), 1);
        choose_tab(terminal, "tabWidget", page);
        QWidget* words = terminal->findChild<QWidget*>(editor);
        QTest::mouseClick(words, Qt::LeftButton, Qt::NoModifier, QPoint(6, 6)); // word 0's first digit
        for (const QString& key : keys) {
            if (key == QLatin1String("Down"))
                QTest::keyClick(words, Qt::Key_Down);
            else if (key == QLatin1String("Up"))
                QTest::keyClick(words, Qt::Key_Up);
            else
                QTest::keyClicks(words, key);
        }
        typed = words->hasFocus();
        auto* hex = qobject_cast<HexEditor*>(words);
        stillModified = hex && hex->isModified(); // the edit goes on
        keep_picture(QStringLiteral("terminal-") + editor, terminal);
        save_by_key();
    });
    QVERIFY2(typed, "the data words' editor did not keep the focus");
    QVERIFY2(stillModified, "the edit ended before it was saved");
    // The words of every buffer the project keeps, from the first one typed.
    QStringList changed;
    int first = -1;
    int place = 0;
    for (const QString& buffer : saved(stand.project, QStringLiteral("<(?:sndBuf|rcvBuf)>\\s*<sequence>([^<]*)<")))
        for (const QString& word : buffer.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (word != QLatin1String("0")) {
                if (first < 0)
                    first = place;
                changed << QStringLiteral("%1: %2").arg(place - first).arg(word.toInt(), 4, 16, QLatin1Char('0'));
            }
            ++place;
        }
    QCOMPARE(changed.join(QLatin1String(", ")), words.join(QLatin1String(", ")));
}

// A free block on channel Б overlaid on a block of 2 words on channel А: a start the rules
// move is told in a box with the time typed and the time kept; one they keep is not told; one
// that cannot overlay is told as refused. The project keeps the start as moved.
void FieldsAsPartsTest::moved_overlay_start_is_told_data()
{
    QTest::addColumn<QString>("gap");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QStringList>("gaps"); // saved: the two words of the block on А, then the one on Б
    QTest::addColumn<QStringList>("overload");
    QTest::newRow("22, moved to 24") << "22" << QStringList{"НАЛОЖЕНИЕ!: Время наложения было скорректировано c 22 до 24 мкс!"}
                                     << QStringList{"10", "4", "24"} << QStringList{"NO", "YES"};
    QTest::newRow("30, kept") << "30" << QStringList() << QStringList{"10", "4", "30"} << QStringList{"NO", "YES"};
    QTest::newRow("100, refused")
        << "100"
        << QStringList{"НАЛОЖЕНИЕ!: Сообщение не может быть наложенно на предыдущее!\nНаложение было сброшено."}
        << QStringList{"10", "4", "100"} << QStringList{"NO", "NO"};
}

void FieldsAsPartsTest::moved_overlay_start_is_told()
{
    QFETCH(QString, gap);
    QFETCH(QStringList, boxes);
    QFETCH(QStringList, gaps);
    QFETCH(QStringList, overload);
    Stand stand;
    QVERIFY(stand.ready);

    bool opened = false;
    QStringList shown;
    fixture::run_program(stand.project, stand.dir.path(), [&](MainWindow& window) {
        QWidget* tester = open_tester_window(window);
        if (!tester)
            return;
        opened = true;
        add_free_block(tester, QStringLiteral("2"), false, "ra_Block_Ch_A", QStringLiteral("10"));
        ShownBoxes notices(QStringLiteral("НАЛОЖЕНИЕ!"));
        add_free_block(tester, QStringLiteral("1"), false, "ra_Block_Ch_B", gap, true);
        QTest::qWait(300); // a box on a screen is caught within this
        shown = notices.boxes();
        keep_picture(QStringLiteral("tester-overlay-") + gap, tester);
        save_by_key();
    });
    QVERIFY2(opened, "the tester's window did not open");
    QCOMPARE(shown.join(QLatin1Char('|')), boxes.join(QLatin1Char('|')));
    QCOMPARE(saved(stand.project, QStringLiteral("<gap>([^<]*)</gap>")).join(QLatin1Char(' ')), gaps.join(QLatin1Char(' ')));
    QCOMPARE(saved(stand.project, QStringLiteral("<overload>([^<]*)</overload>")).join(QLatin1Char(' ')),
             overload.join(QLatin1Char(' ')));
}

// A masked field given a value with Return, then emptied and left (by Tab, by a click on
// another field, or by a command, Ctrl+S): it shows the value the program holds, the one
// entered with Return, and the project keeps that value, not the text the field had when the
// user last came into it.
void FieldsAsPartsTest::emptied_field_shows_the_value_held_data()
{
    QTest::addColumn<int>("mode");          // the device opened in its window
    QTest::addColumn<QStringList>("setup"); // steps before the typing (take_steps)
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("first");     // typed over the field, then Tab
    QTest::addColumn<QString>("entered");   // typed over it again, then Return
    QTest::addColumn<QString>("leave");     // once emptied: "Tab", "click <field>" or "Ctrl+S"
    QTest::addColumn<QStringList>("after"); // steps once left (a block added, a fill applied)
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("saved");     // a pattern the saved project holds

    struct Field {
        const char* name;
        int mode;
        QStringList setup;
        const char* field;
        const char* first;
        const char* entered;
        const char* other; // a field clicked to leave this one
        QStringList after;
        const char* shown;
        const char* saved;
    };
    // The controller's new message is 0421 (terminal 0 sends one word from subaddress 1): 3
    // words make it 0423, terminal 7 makes it 3C21. The terminal's fill of its transmit buffer
    // of subaddress 1 (words 32 to 63 of the saved buffers) steps by 0 from the start, 2222 in
    // decimal 8738. The tester's block keeps its mode command's data word (the controller's,
    // or the terminal's vector word) as a value.
    const QString editor = QStringLiteral("tab:tabWidget:Редактор кадра");
    const QString start = QStringLiteral("tab:tabWidget:Пуск");
    const QStringList buffers{"entry:DetailedView:1", "tab:tabWidget:Подадрес"};
    const Field fields[] = {
        {"controller's word count", kController, {editor}, "wc_cnt2", "08", "3", "txSa", {}, "03", "<cmd>0423</cmd>"},
        {"controller's sending terminal", kController, {editor}, "txRt", "05", "7", "wc_cnt2", {}, "07",
         "<cmd>3C21</cmd>"},
        {"terminal's address on «Пуск»", kTerminal, {start}, "EditRT2", "20", "12", "EditPA", {}, "12",
         "<rtAddr>12</rtAddr>"},
        {"terminal's subaddress", kTerminal, {start}, "EditPA", "05", "9", "EditRT2", {}, "09", "<curPA>9</curPA>"},
        {"terminal's exact word count", kTerminal, buffers + QStringList{"click:rb_WC_exactly"}, "le_WC_exactly", "20",
         "12", "EditRT", {}, "12", "<center>\\s*<sequence>32 12 "},
        {"terminal's fill start", kTerminal, QStringList{"pick:comboBufType:1"} + buffers + QStringList{"click:rb_Seq"},
         "le_Seq1", "1111", "2222", "EditRT", {"click:bt_Apply"}, "2222",
         "<sndBuf>\\s*<sequence>(?:0 ){32}(?:8738 ){32}0 "},
        {"terminal's address on «Подадрес»", kTerminal, buffers, "EditRT", "20", "12", "le_WC_exactly", {}, "12",
         "<rtAddr>12</rtAddr>"},
        {"tester's mode command data word", kTester, {"tab:tabs:Добавить", "entry:co_blockType:4", "entry:co_MC:10"},
         "ed_MC_BC_DW", "1111", "abcd", "ed_MC_Interval", {"click:btn_AddBelow"}, "abcd", "<value>ABCD</value>"},
        {"tester's vector word", kTester, {"tab:tabs:Добавить", "entry:co_blockType:4", "entry:co_MC:9"}, "ed_MC_RT_DW",
         "1111", "abcd", "ed_MC_Interval", {"click:btn_AddBelow"}, "abcd", "<value>ABCD</value>"},
    };
    for (const Field& f : fields)
        for (const QString& leave :
             {QStringLiteral("Tab"), QStringLiteral("click ") + QLatin1String(f.other), QStringLiteral("Ctrl+S")})
            QTest::addRow("%s, %s", f.name, qPrintable(leave))
                << f.mode << f.setup << f.field << f.first << f.entered << leave << f.after << f.shown << f.saved;
}

void FieldsAsPartsTest::emptied_field_shows_the_value_held()
{
    QFETCH(int, mode);
    QFETCH(QStringList, setup);
    QFETCH(QString, field);
    QFETCH(QString, first);
    QFETCH(QString, entered);
    QFETCH(QString, leave);
    QFETCH(QStringList, after);
    QFETCH(QString, shown);
    QFETCH(QString, saved);
    Stand stand;
    QVERIFY(stand.ready);

    bool opened = false;
    QString emptied;
    QString left;
    fixture::run_program(stand.project, stand.dir.path(), [&](MainWindow& window) {
        QWidget* device = open_device_window(window, uint16_t(mode));
        if (!device)
            return;
        take_steps(device, setup);
        auto* edit = device->findChild<QLineEdit*>(field);
        if (!edit || !QTest::qWaitFor([edit] { return edit->isVisible(); }, 5000) || !edit->isEnabled())
            return;
        fixture::type_over(edit, first);
        QTest::keyClick(edit, Qt::Key_Tab);
        fixture::type_over(edit, entered);
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Backspace);
        opened = edit->hasFocus();
        emptied = edit->text();
        if (leave == QLatin1String("Tab"))
            QTest::keyClick(edit, Qt::Key_Tab);
        else if (leave == QLatin1String("Ctrl+S"))
            save_by_key();
        else
            QTest::mouseClick(part(device, leave.section(QLatin1Char(' '), 1).toUtf8().constData()), Qt::LeftButton);
        left = edit->displayText();
        keep_picture(QStringLiteral("emptied-%1-%2").arg(field, leave.section(QLatin1Char(' '), 0, 0)), device);
        take_steps(device, after);
        save_by_key();
    });
    QVERIFY2(opened, "the device's window or its field did not open");
    QCOMPARE(emptied, QString());
    QCOMPARE(left, shown);
    const QString file = QString::fromUtf8(fixture::file_bytes(stand.project));
    QVERIFY2(file.contains(QRegularExpression(saved)), qPrintable(saved));
}

TAVRIN_TEST_MAIN(FieldsAsPartsTest)
#include "tst_fields_as_parts.moc"


