/*
 * Checks the dialog that picks a mode and configuration for a device, against a real project and a
 * fake device. Tests store configurations first, then build the dialog, drive its tree and
 * buttons, and read back mode() and config_id(). The tree has one group per mode, holding stored
 * configurations followed by an entry for a new one. Entries are found by their exact visible
 * text, so a change of wording breaks many tests at once. Questions to the user and error messages
 * are caught by scoped replacements, so no test waits for an answer.
 */
#include "framework/core/base/text.h"
#include "framework/core/device_window.h"
#include "framework/gui/dialogs/select_config_dialog.h"
#include "tests/framework/gui/dialogs/dialog_test_helpers.h"
#include "tests/framework/gui/dialogs/fake_device.h"
#include "tests/framework/gui/dialogs/stored_configs.h"
#include "tests/support/files.h"
#include "tests/support/open_project.h"
#include "tests/support/clipped_texts.h"
#include "tests/support/overrides.h"
#include "tests/support/recorded_messages.h"
#include "tests/support/test_main.h"

#include "framework/core/Output.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeWidget>

#include <cerrno>

using fixture::file_bytes;
using fixture::child;
using fixture::FakeDevice;
using fixture::StoredConfig;
using mko::core::CoreDeviceId;

namespace {

// The constants go in pairs: a configuration stored under kDeviceText belongs to a fake built from
// kDevice because both give the same text.
const CoreDeviceId kDevice = CoreDeviceId::pci(CoreDeviceId::pci_number(2, 8), -1); // "PCI#2#8"
const CoreDeviceId kOtherDevice = CoreDeviceId::usb(11);                            // "USB#11"
const std::string kDeviceText = "PCI#2#8";
const std::string kOtherText = "USB#11";

// Far enough apart that sorting by save time has one clear answer.
constexpr uint32_t k2017 = 1500000000; // 14-07-2017 02:40:00 UTC
constexpr uint32_t k2020 = 1600000000; // 13-09-2020 12:26:40 UTC
constexpr uint32_t k2023 = 1700000000; // 14-11-2023 22:13:20 UTC

QTreeWidget& tree(const SelectConfigDialog& dialog)
{
    return *child<QTreeWidget>(dialog, "treeWidget");
}

QStringList top_level_texts(const QTreeWidget& tree)
{
    QStringList texts;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        texts << tree.topLevelItem(i)->text(0);
    return texts;
}

// Looks at the top level only, so an entry inside a group is never taken for a group. Null when
// the mode has no group.
QTreeWidgetItem* group(const QTreeWidget& tree, const QString& text)
{
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        if (tree.topLevelItem(i)->text(0) == text)
            return tree.topLevelItem(i);
    return nullptr;
}

// A missing group and an empty one both give an empty list; tests that care about the group itself
// compare top_level_texts.
QStringList child_texts(const QTreeWidget& tree, const QString& group_text)
{
    QStringList texts;
    if (QTreeWidgetItem* found = group(tree, group_text))
        for (int i = 0; i < found->childCount(); ++i)
            texts << found->child(i)->text(0);
    return texts;
}

// The first item, group or entry, with this text.
QTreeWidgetItem* item(const QTreeWidget& tree, const QString& text)
{
    // Entries sit below their groups, hence the recursive search. With equal texts only the first
    // can be reached this way; the others need their row within the group.
    const auto found = tree.findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// Splits an identifier into mode, device and number, so a failed comparison prints readable
// values.
QStringList id_list(const mko::DevConfigID& id)
{
    return {to_qstring(id.mode), to_qstring(id.devId), QString::number(id.confno)};
}

// The mode is the group's label in UTF-8, as in new_entry("КШ").
QString new_entry(const char* mode)
{
    return QStringLiteral("новая конфигурация %1 (стандартные настройки)").arg(QString::fromUtf8(mode));
}

// Searches the raw bytes of the saved file, not the workspace in memory. The quotes on both sides
// make the whole key match, so a longer key that begins the same way does not count.
bool file_holds_config(const QString& file, const mko::DevConfigID& id)
{
    return file_bytes(file).contains("id=\"" + to_qstring(id.key()).toUtf8() + "\"");
}

} // namespace

class SelectConfigDialogTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void groups_follow_adapter_and_module_modes_data();
    void groups_follow_adapter_and_module_modes();
    void entry_text_data();
    void entry_text();
    void last_used_configuration_comes_first_and_is_current();
    void nothing_is_current_without_a_stored_last_used_configuration_data();
    void nothing_is_current_without_a_stored_last_used_configuration();
    void buttons_and_results_follow_the_current_entry_data();
    void buttons_and_results_follow_the_current_entry();
    void equal_texts_stay_separate_entries();
    void more_adds_other_devices_configurations_once();
    void delete_asks_first_data();
    void delete_asks_first();
    void failed_save_after_deleting_is_reported();
    void double_click_acts_as_ok_data();
    void double_click_acts_as_ok();
    void texts_show_whole();
};

// Entry texts contain save times in local time; with UTC fixed, the dates written next to the
// constants hold on every machine.
void SelectConfigDialogTest::initTestCase()
{
    fixture::use_utc_local_time();
}

void SelectConfigDialogTest::groups_follow_adapter_and_module_modes_data()
{
    QTest::addColumn<int>("adapter_modes");
    QTest::addColumn<QStringList>("groups");
    // No module offers the multiple-RT mode (0x40), so it never has a group.
    QTest::newRow("every mode") << 0x7F << QStringList{"КШ", "ОУ", "MT", "ТСТ"};
    // 0x06 is 0x02 | 0x04, the terminal and the monitor flag, so two groups appear in the order of
    // their flags.
    QTest::newRow("terminal and monitor") << 0x06 << QStringList{"ОУ", "MT"};
    QTest::newRow("tester alone") << 0x20 << QStringList{"ТСТ"};
    QTest::newRow("no registered mode") << 0x40 << QStringList();
}

void SelectConfigDialogTest::groups_follow_adapter_and_module_modes()
{
    QFETCH(int, adapter_modes);
    QFETCH(QStringList, groups);

    fixture::OpenProject project;
    FakeDevice device(kDevice, uint16_t(adapter_modes));
    // Nothing is stored in this project, so each group holds just its entry for a new
    // configuration and no last-used one can become current.
    SelectConfigDialog dialog(&device, nullptr);

    QCOMPARE(dialog.windowTitle(), QStringLiteral("Подключить устройство PCI#2#8"));
    QCOMPARE(tree(dialog).headerItem()->text(0), QStringLiteral("Выберите режим и конфигурацию"));
    QCOMPARE(top_level_texts(tree(dialog)), groups);
    for (const QString& mode : groups)
        QCOMPARE(child_texts(tree(dialog), mode), QStringList(new_entry(mode.toUtf8().constData())));
    QVERIFY(!tree(dialog).currentItem());
    QVERIFY(!child<QPushButton>(dialog, "okButton")->isEnabled());
    QVERIFY(!child<QPushButton>(dialog, "DeleteButton")->isEnabled());
    QVERIFY(!child<QCheckBox>(dialog, "chbClone")->isChecked());
    // Until an entry has been chosen the mode is 0, which is no valid choice; OK is disabled in
    // that state.
    QCOMPARE(dialog.mode(), uint16_t(0));
}

void SelectConfigDialogTest::entry_text_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("terminal");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("text");

    // Order of the parts: mode, terminal address, quoted name, save time, device. The name
    // disappears together with its quotes when it is empty.
    QTest::newRow("named BC") << 1 << "Кадр 1" << 0 << "КШ" << "КШ \"Кадр 1\" 13-09-2020 12:26:40 на PCI#2#8";
    QTest::newRow("nameless BC") << 1 << "" << 0 << "КШ" << "КШ 13-09-2020 12:26:40 на PCI#2#8";
    QTest::newRow("named RT 5") << 2 << "Борт" << 5 << "ОУ" << "ОУ 5 \"Борт\" 13-09-2020 12:26:40 на PCI#2#8";
    QTest::newRow("nameless RT 0") << 2 << "" << 0 << "ОУ" << "ОУ 0 13-09-2020 12:26:40 на PCI#2#8";
    QTest::newRow("RT 31") << 2 << "" << 31 << "ОУ" << "ОУ 31 13-09-2020 12:26:40 на PCI#2#8";
    // Addresses 0 to 31 are shown, both ends included. 32 and -1 fall just outside and are left
    // out, while the rest of the entry stays as it is.
    QTest::newRow("RT address above 31") << 2 << "x" << 32 << "ОУ" << "ОУ \"x\" 13-09-2020 12:26:40 на PCI#2#8";
    QTest::newRow("RT address below 0") << 2 << "" << -1 << "ОУ" << "ОУ 13-09-2020 12:26:40 на PCI#2#8";
    // The stored address 7 is a valid one, yet it does not appear: the address belongs to mode 2
    // alone.
    QTest::newRow("monitor, address ignored") << 4 << "" << 7 << "MT" << "MT 13-09-2020 12:26:40 на PCI#2#8";
    QTest::newRow("tester") << 0x20 << "Тест" << 0 << "ТСТ" << "ТСТ \"Тест\" 13-09-2020 12:26:40 на PCI#2#8";
}

void SelectConfigDialogTest::entry_text()
{
    QFETCH(int, mode);
    QFETCH(QString, name);
    QFETCH(int, terminal);
    QFETCH(QString, group);
    QFETCH(QString, text);

    fixture::OpenProject project;
    StoredConfig stored;
    stored.mode = uint16_t(mode);
    stored.device = kDeviceText;
    stored.name = to_std_string(name);
    stored.saved = k2020;
    stored.terminal = terminal;
    fixture::store(project.workspace(), stored);

    FakeDevice device(kDevice);
    SelectConfigDialog dialog(&device, nullptr);
    // The fake supports all the modes used in the rows, so the group exists; the stored entry
    // comes before the one for a new configuration.
    QCOMPARE(child_texts(tree(dialog), group), (QStringList{text, new_entry(group.toUtf8().constData())}));
}

void SelectConfigDialogTest::last_used_configuration_comes_first_and_is_current()
{
    fixture::OpenProject project;
    // The braces fill StoredConfig in its order: mode, device, name, save time, terminal. The
    // last-used configuration is deliberately not the newest, so its first place cannot come from
    // sorting by date.
    const auto older = fixture::store(project.workspace(), {1, kDeviceText, cp1251("старая"), k2017, 0});
    fixture::store(project.workspace(), {1, kDeviceText, cp1251("новая"), k2023, 0});
    // Save time 0 means never saved; it sorts last and is shown as the start of 1970 instead of
    // being left out.
    fixture::store(project.workspace(), {1, kDeviceText, cp1251("без даты"), 0, 0});
    fixture::store(project.workspace(), {1, kDeviceText, cp1251("средняя"), k2020, 0});

    FakeDevice device(kDevice);
    device.last_config = older;
    SelectConfigDialog dialog(&device, nullptr);

    QCOMPARE(child_texts(tree(dialog), QStringLiteral("КШ")),
             (QStringList{"КШ \"старая\" 14-07-2017 02:40:00 на PCI#2#8",
                          "КШ \"новая\" 14-11-2023 22:13:20 на PCI#2#8",
                          "КШ \"средняя\" 13-09-2020 12:26:40 на PCI#2#8",
                          "КШ \"без даты\" 01-01-1970 00:00:00 на PCI#2#8", new_entry("КШ")}));
    // Current from the start, so OK and Delete are usable and the results filled in without a
    // click.
    QCOMPARE(tree(dialog).currentItem(), group(tree(dialog), QStringLiteral("КШ"))->child(0));
    QVERIFY(child<QPushButton>(dialog, "okButton")->isEnabled());
    QVERIFY(child<QPushButton>(dialog, "DeleteButton")->isEnabled());
    QCOMPARE(dialog.mode(), uint16_t(1));
    QCOMPARE(id_list(dialog.config_id()), id_list(older));
}

void SelectConfigDialogTest::nothing_is_current_without_a_stored_last_used_configuration_data()
{
    QTest::addColumn<int>("last_confno");
    QTest::newRow("never opened") << -1;
    // The project holds a single configuration, and numbering starts at 0, so number 7 leads
    // nowhere.
    QTest::newRow("no longer stored") << 7;
}

void SelectConfigDialogTest::nothing_is_current_without_a_stored_last_used_configuration()
{
    QFETCH(int, last_confno);
    fixture::OpenProject project;
    fixture::store(project.workspace(), {1, kDeviceText, "", k2020, 0});
    FakeDevice device(kDevice);
    // Mode and device match the stored configuration and only the number differs; a dialog that
    // matched less than the whole identifier would wrongly select that entry.
    device.last_config = mko::DevConfigID(mode_flags_to_text(1), kDeviceText, last_confno);
    SelectConfigDialog dialog(&device, nullptr);

    QVERIFY(!tree(dialog).currentItem());
    QVERIFY(!child<QPushButton>(dialog, "okButton")->isEnabled());
    QCOMPARE(dialog.mode(), uint16_t(0));
}

void SelectConfigDialogTest::buttons_and_results_follow_the_current_entry_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("ok_enabled");
    QTest::addColumn<bool>("delete_enabled");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("config_id");

    // Before each row the MT entry of a new configuration is current.
    QTest::newRow("stored configuration") << "КШ \"A\" 13-09-2020 12:26:40 на PCI#2#8" << true << true << 1
                                          << QStringList{"КШ", "PCI#2#8", "0"};
    QTest::newRow("stored without save time") << "ОУ 3 01-01-1970 00:00:00 на PCI#2#8" << true << true << 2
                                              << QStringList{"ОУ", "PCI#2#8", "1"};
    // A new configuration has number -1 and nothing stored behind it, so OK is possible but Delete
    // is not.
    QTest::newRow("new configuration") << new_entry("КШ") << true << false << 1
                                       << QStringList{"КШ", "PCI#2#8", "-1"};
    // A group is not a choice: both buttons go off, while mode() and config_id() still tell the MT
    // entry that was current before.
    QTest::newRow("mode group keeps the results") << "ТСТ" << false << false << 4
                                                  << QStringList{"MT", "PCI#2#8", "-1"};
}

void SelectConfigDialogTest::buttons_and_results_follow_the_current_entry()
{
    QFETCH(QString, entry);
    QFETCH(bool, ok_enabled);
    QFETCH(bool, delete_enabled);
    QFETCH(int, mode);
    QFETCH(QStringList, config_id);

    fixture::OpenProject project;
    fixture::store(project.workspace(), {1, kDeviceText, cp1251("A"), k2020, 0});
    fixture::store(project.workspace(), {2, kDeviceText, "", 0, 3});
    FakeDevice device(kDevice);
    SelectConfigDialog dialog(&device, nullptr);

    // Starts every row from a known choice. Without it the group row could not tell results that
    // were kept from results that were never set.
    tree(dialog).setCurrentItem(item(tree(dialog), new_entry("MT")));
    QTreeWidgetItem* chosen = item(tree(dialog), entry);
    QVERIFY(chosen);
    tree(dialog).setCurrentItem(chosen);

    QCOMPARE(child<QPushButton>(dialog, "okButton")->isEnabled(), ok_enabled);
    QCOMPARE(child<QPushButton>(dialog, "DeleteButton")->isEnabled(), delete_enabled);
    QCOMPARE(int(dialog.mode()), mode);
    QCOMPARE(id_list(dialog.config_id()), config_id);
}

void SelectConfigDialogTest::equal_texts_stay_separate_entries()
{
    fixture::OpenProject project;
    // Mode, device, name and save time are all the same, so the two entries differ in nothing but
    // their number.
    const auto first = fixture::store(project.workspace(), {1, kDeviceText, cp1251("Кадр"), k2020, 0});
    const auto second = fixture::store(project.workspace(), {1, kDeviceText, cp1251("Кадр"), k2020, 0});
    FakeDevice device(kDevice);
    SelectConfigDialog dialog(&device, nullptr);

    const QString text = QStringLiteral("КШ \"Кадр\" 13-09-2020 12:26:40 на PCI#2#8");
    QCOMPARE(child_texts(tree(dialog), QStringLiteral("КШ")), (QStringList{text, text, new_entry("КШ")}));
    // Items are taken by row, since a search by text would return the first one both times. With
    // equal save times the entry stored first stays first.
    QTreeWidgetItem* bc = group(tree(dialog), QStringLiteral("КШ"));
    tree(dialog).setCurrentItem(bc->child(0));
    QCOMPARE(id_list(dialog.config_id()), id_list(first));
    tree(dialog).setCurrentItem(bc->child(1));
    QCOMPARE(id_list(dialog.config_id()), id_list(second));
}

void SelectConfigDialogTest::more_adds_other_devices_configurations_once()
{
    fixture::OpenProject project;
    const auto own = fixture::store(project.workspace(), {1, kDeviceText, cp1251("своя"), k2020, 0});
    const auto foreign = fixture::store(project.workspace(), {1, kOtherText, cp1251("чужая"), k2023, 0});
    fixture::store(project.workspace(), {4, kOtherText, cp1251("монитор"), k2017, 0});
    // 0x05 is 0x01 | 0x04. The other device has a configuration in each of these modes, so both
    // groups grow later.
    FakeDevice device(kDevice, 0x05); // BC and MT
    device.last_config = own;
    SelectConfigDialog dialog(&device, nullptr);

    const QString own_text = QStringLiteral("КШ \"своя\" 13-09-2020 12:26:40 на PCI#2#8");
    const QString foreign_text = QStringLiteral("КШ \"чужая\" 14-11-2023 22:13:20 на USB#11");
    // Before the button is pressed, configurations of other devices are not listed, even where
    // their mode fits.
    QCOMPARE(child_texts(tree(dialog), QStringLiteral("КШ")), (QStringList{own_text, new_entry("КШ")}));
    QCOMPARE(child_texts(tree(dialog), QStringLiteral("MT")), QStringList{new_entry("MT")});

    // The user's choice survives the widening.
    QTreeWidgetItem* chosen = item(tree(dialog), new_entry("MT"));
    // Picks something other than the last-used entry; otherwise a dialog that fell back to its
    // initial choice would pass too.
    tree(dialog).setCurrentItem(chosen);
    auto* more = child<QPushButton>(dialog, "moreButton");
    QTest::mouseClick(more, Qt::LeftButton);

    // Disabled after one use, so the same configurations cannot be added a second time.
    QVERIFY(!more->isEnabled());
    // The newer foreign configuration sorts first, then the last-used one moves to the top again.
    QCOMPARE(child_texts(tree(dialog), QStringLiteral("КШ")),
             (QStringList{own_text, foreign_text, new_entry("КШ")}));
    QCOMPARE(child_texts(tree(dialog), QStringLiteral("MT")),
             (QStringList{"MT \"монитор\" 14-07-2017 02:40:00 на USB#11", new_entry("MT")}));
    // Compares pointers: the very same item has to survive, so new entries must be inserted into
    // the tree and not lead to rebuilding it.
    QCOMPARE(tree(dialog).currentItem(), chosen);
    QCOMPARE(dialog.mode(), uint16_t(4));

    // The result names the configuration's own device, USB#11, and not the one the dialog was
    // opened for.
    tree(dialog).setCurrentItem(item(tree(dialog), foreign_text));
    QCOMPARE(id_list(dialog.config_id()), id_list(foreign));
}

void SelectConfigDialogTest::delete_asks_first_data()
{
    QTest::addColumn<bool>("answer");
    QTest::newRow("yes") << true;
    QTest::newRow("no") << false;
}

void SelectConfigDialogTest::delete_asks_first()
{
    QFETCH(bool, answer);
    const bool deleted = answer;

    fixture::OpenProject project;
    const auto doomed = fixture::store(project.workspace(), {1, kDeviceText, cp1251("A"), k2023, 0});
    const auto kept = fixture::store(project.workspace(), {1, kDeviceText, cp1251("B"), k2020, 0});
    // Both configurations must be in the file beforehand. The test never saves again, so a key
    // missing later can only be the work of the dialog.
    QVERIFY(project.workspace().save());
    QVERIFY(file_holds_config(project.file(), doomed));

    FakeDevice device(kDevice, 0x01);
    device.last_config = doomed;
    SelectConfigDialog dialog(&device, nullptr);
    const QString doomed_text = QStringLiteral("КШ \"A\" 14-11-2023 22:13:20 на PCI#2#8");
    const QString kept_text = QStringLiteral("КШ \"B\" 13-09-2020 12:26:40 на PCI#2#8");

    QStringList asked;
    {
        // Takes the place of the message box: records title and text and returns the row's answer.
        // It is in force only within this block, which has to enclose the click.
        fixture::ScopedQuestion question([&](QWidget*, const QString& title, const QString& text) {
            asked << title << text;
            return answer;
        });
        QTest::mouseClick(child<QPushButton>(dialog, "DeleteButton"), Qt::LeftButton);
    }

    // Exactly one title and one text: the question comes up once and quotes the entry as the tree
    // shows it.
    QCOMPARE(asked, (QStringList{"Удаление конфигурации",
                                 "Вы действительно хотите удалить конфигурацию\n" + doomed_text}));
    const QStringList remaining = deleted ? QStringList{kept_text, new_entry("КШ")}
                                          : QStringList{doomed_text, kept_text, new_entry("КШ")};
    QCOMPARE(child_texts(tree(dialog), QStringLiteral("КШ")), remaining);
    // Tree, workspace and file are compared one after another, since each could be left behind by
    // itself. After "no" all three still hold the configuration.
    QCOMPARE(project.workspace().find_config(doomed) == nullptr, deleted);
    QCOMPARE(file_holds_config(project.file(), doomed), !deleted);
    QVERIFY(file_holds_config(project.file(), kept));

    // Whatever is current now, OK never hands out the deleted configuration.
    if (deleted && child<QPushButton>(dialog, "okButton")->isEnabled())
        QVERIFY(id_list(dialog.config_id()) != id_list(doomed));

    // A second dialog builds its tree from the project anew, so this shows that the first tree was
    // not merely changed on the surface.
    SelectConfigDialog reopened(&device, nullptr);
    QCOMPARE(child_texts(tree(reopened), QStringLiteral("КШ")), remaining);
}

void SelectConfigDialogTest::failed_save_after_deleting_is_reported()
{
    fixture::OpenProject project;
    const auto doomed = fixture::store(project.workspace(), {1, kDeviceText, "A", k2023, 0});
    FakeDevice device(kDevice, 0x01);
    device.last_config = doomed;
    SelectConfigDialog dialog(&device, nullptr);
    // Without its folder the project file cannot be written again.
    QVERIFY(QFile::remove(project.file()));
    // Removing the folder as well matters: with the file alone gone, saving could simply create it
    // again.
    QVERIFY(QDir(project.folder()).removeRecursively());

    fixture::RecordedMessages sink;
    {
        // Both replacements last until the end of the block. The sink is declared outside so that
        // its messages can be read afterwards.
        fixture::ScopedOutputSink recording(&sink);
        fixture::ScopedQuestion yes([](QWidget*, const QString&, const QString&) { return true; });
        QTest::mouseClick(child<QPushButton>(dialog, "DeleteButton"), Qt::LeftButton);
    }

    // One message is expected, with the project's path and the system's text for ENOENT, the error
    // of opening a file in a folder that does not exist.
    QCOMPARE(sink.texts, QStringList(QStringLiteral("Ошибка записи в файл %1\nПричина: %2")
                                         .arg(project.file(), qt_error_string(ENOENT))));
    // The failed write does not bring the configuration back: it stays deleted in memory, and the
    // modified flag keeps the difference from the file known.
    QVERIFY(!project.workspace().find_config(doomed));
    QVERIFY(project.workspace().is_modified()); // a later save tries again
}

void SelectConfigDialogTest::double_click_acts_as_ok_data()
{
    QTest::addColumn<QString>("clicked");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("mode");
    QTest::newRow("configuration entry") << new_entry("MT") << true << 4;
    // The clicks make the group current, but the mode remains 2 from the "ОУ" entry chosen at the
    // start, and the dialog stays open.
    QTest::newRow("mode group") << "MT" << false << 2;
}

void SelectConfigDialogTest::double_click_acts_as_ok()
{
    QFETCH(QString, clicked);
    QFETCH(bool, accepted);
    QFETCH(int, mode);

    fixture::OpenProject project;
    FakeDevice device(kDevice, 0x06);
    SelectConfigDialog dialog(&device, nullptr);
    tree(dialog).setCurrentItem(item(tree(dialog), new_entry("ОУ")));
    dialog.show();
    // Item rectangles are meaningful only after the window has been laid out, so the test waits
    // for it to be exposed.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    QSignalSpy accepts(&dialog, &QDialog::accepted);
    // The rectangle is in viewport coordinates, which is why the clicks go to the viewport and not
    // to the tree itself.
    const QRect place = tree(dialog).visualItemRect(item(tree(dialog), clicked));
    // A real double click: the first click makes the item current, the second one doubles it.
    QTest::mouseClick(tree(dialog).viewport(), Qt::LeftButton, Qt::NoModifier, place.center());
    QTest::mouseDClick(tree(dialog).viewport(), Qt::LeftButton, Qt::NoModifier, place.center());

    // Counting signals also catches a dialog that accepts on the first click or accepts twice.
    QCOMPARE(accepts.count(), accepted ? 1 : 0);
    QCOMPARE(int(dialog.mode()), mode);
}

void SelectConfigDialogTest::texts_show_whole()
{
    fixture::OpenProject project;
    FakeDevice device(kDevice);
    SelectConfigDialog dialog(&device, nullptr);
    // Sizes are settled when the dialog is shown, so clipped texts can be looked for only after
    // that. An empty list means that none were found.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(fixture::clipped_texts(dialog), QStringList());
}

// The moc output follows because the class with Q_OBJECT is declared in this .cpp file.
TAVRIN_TEST_MAIN(SelectConfigDialogTest)
#include "tst_select_config_dialog.moc"
