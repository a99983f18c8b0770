/*
 * Drives the device naming dialog and the adapter remapping dialog through their widgets' object
 * names and checks what they leave behind. In the naming tests a runner set by set_dialog_runner
 * receives the dialog that DevName2Dlg::edit_names opens, fills or inspects its fields and returns
 * the result code; the caller's strings are compared afterwards. The remapping tests build
 * RemapDevicesDlg directly over a RemapProject, work its lists and buttons, and then look up the
 * records in the device manager. The runner is shared state and has to be cleared between tests.
 */
#include "framework/core/MKOApplication.h"
#include "framework/core/base/text.h"
#include "framework/gui/device_tree/dev_name2_dlg.h"
#include "framework/gui/device_tree/remap_devices_dlg.h"
#include "shared/gui/dialog_runner.h"
#include "tests/framework/core/scripted_adapters.h"
#include "tests/framework/gui/device_fixture.h"
#include "tests/support/clipped_texts.h"
#include "tests/support/test_main.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

using namespace mko::core;

namespace {

// Gives null when no child has that name and type; most callers use the result unchecked, so a
// renamed widget stops the test program instead of failing a comparison.
template <typename Widget>
Widget* child(QWidget& dialog, const char* name)
{
    return dialog.findChild<Widget*>(QLatin1String(name));
}

// A project with the absent adapters PCI#1#7 ("Первый") and PCI#1#9 ("Второй") and the
// present PCI#2#8 and USB#12.
struct RemapProject {
    // The remembered adapters and the scripted ones must be in place before init(), which builds
    // the device records from them. The user names come last because they are set on those
    // records.
    RemapProject()
    {
        fixture::store_remembered_adapters(project, {"PCI#1#7/1101", "PCI#1#9/1101"});
        fixture::ScriptedAdapters::start({"PCI#2#8/2604", "USB#12/2620"});
        initialised = project.application().init();
        record("PCI#1#7")->set_user_name(cp1251("Первый"));
        record("PCI#1#9")->set_user_name(cp1251("Второй"));
    }
    // Looks the record up afresh on each call and gives null once a remapping has removed it. The
    // tests rely on that, and no record pointer should be kept across an accepted dialog.
    DeviceInfo* record(const char* name) { return fixture::record_of(*project.application().device_mgr(), name); }
    QString user_name(const char* name) { return to_qstring(record(name)->user_name()); }

    fixture::OpenProject project;
    // Holds the result of init(), because a constructor cannot use QVERIFY; a test checks it
    // itself.
    bool initialised = false;
};

QStringList texts(QListWidget* list)
{
    QStringList all;
    for (int i = 0; i < list->count(); ++i)
        all << list->item(i)->text();
    return all;
}

// Makes the matching row current, which the dialog sees as a selection. Without a match the
// current row stays; with several the last one wins, so the prefix must identify one entry.
void pick(QListWidget* list, const QString& prefix)
{
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text().startsWith(prefix))
            list->setCurrentRow(i);
}

} // namespace

class DeviceDialogsTest : public QObject {
    Q_OBJECT
private slots:
    // The runners capture local variables of a test by reference, so none may stay installed after
    // its test has returned.
    void cleanup() { set_dialog_runner(nullptr); }

    void names_are_trimmed_on_ok_data();
    void names_are_trimmed_on_ok();
    void cancel_keeps_the_names_and_a_missing_configuration_disables_its_field();
    void keys_in_a_name_field_data();
    void keys_in_a_name_field();
    void remap_lists_absent_and_present_adapters();
    void remap_ok_with_a_selected_pair_transfers_exactly_that_pair();
    void remap_transfers_pairs_in_the_order_recorded();
    void remap_cancel_changes_nothing();
    void remap_texts_show_whole();
};

// Blanks, tabs and line breaks go at both ends only: "a  b" keeps its two inner blanks, and a name
// of blanks alone becomes empty.
void DeviceDialogsTest::names_are_trimmed_on_ok_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("blanks around two words") << "  два слова " << "два слова";
    QTest::newRow("tabs and line breaks") << "\t\nСтенд\r\n" << "Стенд";
    QTest::newRow("blanks only") << "   " << "";
    QTest::newRow("inner blanks stay") << "a  b" << "a  b";
}

// The runner stands in for the user: it sets both fields and returns Accepted without showing the
// dialog, so only the handling of the texts is tested.
void DeviceDialogsTest::names_are_trimmed_on_ok()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QString title;
    set_dialog_runner([&](QDialog& dialog) {
        title = dialog.windowTitle();
        child<QLineEdit>(dialog, "ledDevice")->setText(typed);
        // One more leading blank makes the two fields differ before trimming, yet both must end as
        // the same stored text: "a  b" is entered here as " a  b" and comes back as "a  b".
        child<QLineEdit>(dialog, "ledConf")->setText(QLatin1Char(' ') + typed);
        return int(QDialog::Accepted);
    });
    std::string device_name = cp1251("старое");
    std::string config_name = cp1251("конф");
    QVERIFY(DevName2Dlg::edit_names("PCI#2#8", nullptr, &device_name, &config_name));
    QCOMPARE(to_qstring(device_name), stored);
    QCOMPARE(to_qstring(config_name), stored);
    QCOMPARE(title, QStringLiteral("Имя устройства PCI#2#8"));

    // OK without editing writes back what it was given, trimmed.
    set_dialog_runner([](QDialog&) { return int(QDialog::Accepted); });
    device_name = cp1251(" без правки ");
    // A null configuration name is allowed and means there is no configuration to rename.
    QVERIFY(DevName2Dlg::edit_names("PCI#2#8", nullptr, &device_name, nullptr));
    QCOMPARE(to_qstring(device_name), QStringLiteral("без правки"));
}

// Return and the keypad's Enter are different key codes in Qt, so each has its own row; both must
// accept the dialog, while Escape must reject it.
void DeviceDialogsTest::keys_in_a_name_field_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("Enter in the device name") << "ledDevice" << int(Qt::Key_Return) << true;
    QTest::newRow("keypad Enter in the configuration name") << "ledConf" << int(Qt::Key_Enter) << true;
    QTest::newRow("Escape") << "ledDevice" << int(Qt::Key_Escape) << false;
}

// Only the field named in the row is edited, so the test also shows that the other name comes back
// unchanged when the dialog is accepted.
void DeviceDialogsTest::keys_in_a_name_field()
{
    QFETCH(QString, field);
    QFETCH(int, key);
    QFETCH(bool, accepted);
    // The dialog runs for real: shown, typed into and answered by a key, as a user does.
    set_dialog_runner([&](QDialog& dialog) {
        dialog.show();
        QLineEdit* edit = dialog.findChild<QLineEdit*>(field);
        edit->setFocus();
        edit->setText(QStringLiteral("Новое имя"));
        QTest::keyClick(edit, Qt::Key(key));
        // A dialog still visible did not react to the key. The -1 is neither Accepted (1) nor
        // Rejected (0), which keeps that case apart from a real answer.
        return dialog.isVisible() ? -1 : dialog.result();
    });
    std::string device_name = cp1251("старое");
    std::string config_name = cp1251("старая");
    QCOMPARE(DevName2Dlg::edit_names("PCI#2#8", nullptr, &device_name, &config_name), accepted);
    // The new name is expected only if the dialog was accepted and this was the edited field. In
    // the "Enter in the device name" row the device becomes "Новое имя" and the configuration
    // stays "старая"; after Escape both keep their old names.
    const QString device_expected = accepted && field == QLatin1String("ledDevice") ? QStringLiteral("Новое имя") : QStringLiteral("старое");
    const QString config_expected = accepted && field == QLatin1String("ledConf") ? QStringLiteral("Новое имя") : QStringLiteral("старая");
    QCOMPARE(to_qstring(device_name), device_expected);
    QCOMPARE(to_qstring(config_name), config_expected);
}

void DeviceDialogsTest::cancel_keeps_the_names_and_a_missing_configuration_disables_its_field()
{
    // Both start with values that the checks below refuse, so the test fails if the runner is
    // never called.
    bool config_enabled = true;
    QString config_text = QStringLiteral("x");
    set_dialog_runner([&](QDialog& dialog) {
        config_enabled = child<QLineEdit>(dialog, "ledConf")->isEnabled();
        config_text = child<QLineEdit>(dialog, "ledConf")->text();
        // The edit is made before rejecting, to show that typed text is dropped and not written
        // through the pointer.
        child<QLineEdit>(dialog, "ledDevice")->setText(QStringLiteral("новое"));
        return int(QDialog::Rejected);
    });
    std::string device_name = cp1251("старое");
    QVERIFY(!DevName2Dlg::edit_names("USB#12", nullptr, &device_name, nullptr));
    QCOMPARE(to_qstring(device_name), QStringLiteral("старое"));
    QVERIFY(!config_enabled);
    QVERIFY(config_text.isEmpty());
}

// Checks the state right after construction, for a current device on either side; nothing is
// picked by hand here.
void DeviceDialogsTest::remap_lists_absent_and_present_adapters()
{
    RemapProject devices;
    QVERIFY(devices.initialised);
    RemapDevicesDlg dialog(nullptr, devices.record("PCI#1#9"));
    auto* missing = child<QListWidget>(dialog, "lsMissing");
    auto* present = child<QListWidget>(dialog, "lsPresent");
    QCOMPARE(texts(missing), QStringList({"PCI#1#7 remembered Первый", "PCI#1#9 remembered Второй"}));
    // Without a user name an entry ends in a blank.
    QCOMPARE(texts(present), QStringList({"PCI#2#8 MKO PCI 2604 ", "USB#12 MKO USB 2620 "}));
    // The record given to the constructor is preselected in the list it belongs to, here the
    // second of the absent adapters.
    QCOMPARE(missing->currentItem()->text(), QStringLiteral("PCI#1#9 remembered Второй"));
    QCOMPARE(child<QLabel>(dialog, "labDevFrom")->text(), QStringLiteral("PCI#1#9 remembered Второй"));
    // Only one half of a pair is selected, so there is nothing to record or to carry out yet.
    QVERIFY(!child<QPushButton>(dialog, "remapButton")->isEnabled());
    QVERIFY(!child<QPushButton>(dialog, "okButton")->isEnabled());
    // The dialog is never shown, and isVisible() would be false for its children in any case.
    // isHidden() tells whether the widget itself was hidden.
    QVERIFY(child<QWidget>(dialog, "frAction")->isHidden());

    // A present device current in the tree is preselected on the right.
    RemapDevicesDlg from_present(nullptr, devices.record("USB#12"));
    QVERIFY(child<QListWidget>(from_present, "lsPresent")->currentItem()->text().startsWith(QStringLiteral("USB#12")));
    QVERIFY(child<QListWidget>(from_present, "lsMissing")->currentItem() == nullptr);
}

// OK takes the pair that is merely selected, without a press of remapButton first.
void DeviceDialogsTest::remap_ok_with_a_selected_pair_transfers_exactly_that_pair()
{
    RemapProject devices;
    RemapDevicesDlg dialog(nullptr, nullptr);
    QVERIFY(!child<QPushButton>(dialog, "okButton")->isEnabled());
    pick(child<QListWidget>(dialog, "lsMissing"), QStringLiteral("PCI#1#9"));
    pick(child<QListWidget>(dialog, "lsPresent"), QStringLiteral("USB#12"));
    QVERIFY(child<QPushButton>(dialog, "okButton")->isEnabled());
    QVERIFY(!child<QWidget>(dialog, "frAction")->isHidden());
    QCOMPARE(child<QLabel>(dialog, "labDevTo")->text(), QStringLiteral("USB#12 MKO USB 2620 "));
    QTest::mouseClick(child<QPushButton>(dialog, "okButton"), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));

    // The absent adapter's record is gone after the transfer and its user name now belongs to the
    // USB adapter; the other absent and the other present adapter are untouched.
    QVERIFY(devices.record("PCI#1#9") == nullptr);
    QVERIFY(devices.record("PCI#1#7") != nullptr);
    QCOMPARE(devices.user_name("USB#12"), QStringLiteral("Второй"));
    QCOMPARE(devices.user_name("PCI#2#8"), QString());
}

// Two absent adapters are mapped to the same present one, so the order in which the pairs are
// carried out decides which name it ends with.
void DeviceDialogsTest::remap_transfers_pairs_in_the_order_recorded()
{
    RemapProject devices;
    RemapDevicesDlg dialog(nullptr, nullptr);
    auto* missing = child<QListWidget>(dialog, "lsMissing");
    auto* remap = child<QPushButton>(dialog, "remapButton");
    // Picked once and used for both pairs: this entry has to stay in its list and stay current
    // after the first remapButton press.
    pick(child<QListWidget>(dialog, "lsPresent"), QStringLiteral("PCI#2#8"));
    pick(missing, QStringLiteral("PCI#1#9"));
    QTest::mouseClick(remap, Qt::LeftButton);
    pick(missing, QStringLiteral("PCI#1#7"));
    QTest::mouseClick(remap, Qt::LeftButton);
    // Nothing is carried out before OK.
    QVERIFY(devices.record("PCI#1#9") != nullptr);

    // A recorded pair takes its absent adapter out of the list, so none is left to select and
    // remapButton goes off. OK stays enabled because the recorded pairs still wait to be carried
    // out.
    QCOMPARE(missing->count(), 0);
    QVERIFY(child<QWidget>(dialog, "frAction")->isHidden());
    QVERIFY(!remap->isEnabled());
    QVERIFY(child<QPushButton>(dialog, "okButton")->isEnabled());
    dialog.accept();
    QVERIFY(devices.record("PCI#1#9") == nullptr);
    QVERIFY(devices.record("PCI#1#7") == nullptr);
    // The first pair gave its name; the second found one there already.
    QCOMPARE(devices.user_name("PCI#2#8"), QStringLiteral("Второй"));
}

// The pair is really recorded with remapButton before cancelling, so this covers the dropping of
// recorded pairs and not just of a selection.
void DeviceDialogsTest::remap_cancel_changes_nothing()
{
    RemapProject devices;
    RemapDevicesDlg dialog(nullptr, devices.record("PCI#1#7"));
    pick(child<QListWidget>(dialog, "lsPresent"), QStringLiteral("PCI#2#8"));
    QTest::mouseClick(child<QPushButton>(dialog, "remapButton"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(dialog, "cancelButton"), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(devices.record("PCI#1#7") != nullptr);
    QCOMPARE(devices.user_name("PCI#2#8"), QString());
}

// Uses a user name longer than those of the other tests and expects an empty list of clipped
// texts; on failure the comparison shows how many there were.
void DeviceDialogsTest::remap_texts_show_whole()
{
    RemapProject devices;
    QVERIFY(devices.initialised);
    // Set before the dialog is built, so that its list entries and labels are made with the long
    // name.
    devices.record("PCI#1#7")->set_user_name(cp1251("Стенд бортовой аппаратуры"));
    RemapDevicesDlg dialog(nullptr, devices.record("PCI#1#7"));
    pick(child<QListWidget>(dialog, "lsPresent"), QStringLiteral("PCI#2#8"));
    dialog.show();
    // Widget sizes are settled only once the window is shown and laid out, so measuring texts
    // earlier would judge provisional sizes.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(child<QWidget>(dialog, "frAction")->isVisible());
    QCOMPARE(fixture::clipped_texts(dialog), QStringList());
}

TAVRIN_TEST_MAIN(DeviceDialogsTest)
#include "tst_device_dialogs.moc"
