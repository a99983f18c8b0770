/*
 * Checks how the inspector's form is built and how the window trims it to the adapter it opens.
 * Two of the tests lay the form out on a bare QWidget with setupUi() followed by
 * build_register_pages(), and need no adapter. The others start simulated or scripted adapters
 * first and then construct MyWidget, whose constructor opens and describes the device. Helpers
 * turn tabs, captions and bank buttons into plain lists or strings, so that a data row can state
 * the expected look in a few words.
 */
#include "shared/gui_qv7/mind_center_widget.h"
#include "shared/gui_qv7/my_widget.h"
#include "shared/gui_qv7/register_pages.h"
#include "shared/gui_qv7/smarty_line_edit.h"
#include "tests/framework/core/adapter_fixture.h"
#include "tests/framework/core/scripted_adapters.h"
#include "tests/support/test_main.h"
#include "ui_mainwnd.h"

#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTabWidget>

namespace {

// Lists the titles in tab order; a page that was taken out of the tab widget does not appear.
QStringList page_titles(const QTabWidget* pages)
{
    QStringList titles;
    for (int i = 0; i < pages->count(); ++i)
        titles << pages->tabText(i);
    return titles;
}

// The captioned fields of a page in layout order: column by column, row by row.
QList<QLabel*> captions_in_order(QLayout* layout)
{
    // Nested layouts are entered where they stand, which keeps the captions in reading order. Only
    // labels with a buddy count; spacers have no widget and plain labels no buddy, so both are
    // passed over.
    QList<QLabel*> captions;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QLayout* inner = item->layout())
            captions << captions_in_order(inner);
        else if (auto* label = qobject_cast<QLabel*>(item->widget()); label && label->buddy())
            captions << label;
    }
    return captions;
}

// The bank buttons Int, Ext A, Ext B, Monitor, GSW: "+" enabled, "-" disabled.
QString enabled_banks(const MyWidget& window)
{
    // "++---" reads as Int and Ext A enabled, the rest disabled. The order of names in the loop
    // fixes the meaning of each position in the test rows.
    QString flags;
    for (const char* name : {"pushButtonI", "pushButtonEA", "pushButtonEB", "pushButtonMON", "pushButtonGSW"})
        flags += window.findChild<QPushButton*>(QLatin1String(name))->isEnabled() ? QLatin1Char('+')
                                                                                  : QLatin1Char('-');
    return flags;
}

} // namespace

class InspectorFormTest : public QObject {
    Q_OBJECT
private slots:
    // Runs after the window of the test has been destroyed, as each window here is a local of its
    // test function.
    void cleanup() { vx3emu_reset_library(); }

    void form_starts_on_the_chip_registers();
    void every_field_has_the_address_its_caption_names_data();
    void every_field_has_the_address_its_caption_names();
    void ext_b_checks_itself_and_switches_the_bank();
    void window_fits_itself_to_the_adapter_data();
    void window_fits_itself_to_the_adapter();
    void fields_of_removed_pages_are_still_polled();
};

void InspectorFormTest::form_starts_on_the_chip_registers()
{
    QWidget window;
    Ui::MainWindow form;
    form.setupUi(&window);
    // Comes after setupUi(), which creates the widgets that the register pages are added to.
    qv7::build_register_pages(&window);
    QCOMPARE(window.objectName(), QStringLiteral("MainWindow"));
    QCOMPARE(page_titles(form.tabWidget),
             QStringList({"PCI conf", "PLX 9050", "RGS", "MRT", "ERGS", "RAM"}));
    // The form opens on the page titled RGS, the third tab and not the first.
    QCOMPARE(form.tabWidget->currentWidget(), form.tatata);
    QVERIFY(form.pushButtonI->isChecked());
    // Both labels depend on the adapter, so the bare form leaves them empty.
    QVERIFY(form.labelLogic->text().isEmpty());
    QVERIFY(form.labelFreq->text().isEmpty());
    QCOMPARE(form.tableWidget->rowCount(), 8);
    QCOMPARE(form.tableWidget->columnCount(), 8);
    QCOMPARE(form.SmartyLEditMEMPAGE->address(), MindCenterWidget::kPageAddress);
    QCOMPARE(form.MainMC->size(), QSize(10, 10));
}

void InspectorFormTest::every_field_has_the_address_its_caption_names_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("bank");
    QTest::addColumn<QString>("registers"); // the caption's register numbers, in page order
    // The captions jump from 30 to 3C, so the last field has position 13, while 0x3C / 4 would
    // give 15. This is why bank 1 is counted by position and not by offset.
    QTest::newRow("PCI conf") << "tab_pciconf" << 1 << "00 04 08 0C 10 14 18 1C 20 24 28 2C 30 3C";
    QTest::newRow("PLX 9050") << "tab_plx9050" << 2
                              << "00 04 08 0C 10 14 18 1C 20 24 28 2C 30 34 38 3C 40 44 48 4C 50";
    QTest::newRow("RGS") << "tatata" << 3 << "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F";
    // These numbers have gaps, and the index is the caption's own number: 1D means register 0x1D
    // of bank 3.
    QTest::newRow("MRT") << "tab_mrt" << 3 << "10 11 15 16 1D 1E";
    QTest::newRow("ERGS") << "tab_ergs" << 3 << "20 21";
}

void InspectorFormTest::every_field_has_the_address_its_caption_names()
{
    QFETCH(QString, page);
    QFETCH(int, bank);
    QFETCH(QString, registers);
    QWidget window;
    Ui::MainWindow form;
    form.setupUi(&window);
    qv7::build_register_pages(&window);

    const QList<QLabel*> captions = captions_in_order(window.findChild<QWidget*>(page)->layout());
    QStringList numbers;
    for (int position = 0; position < captions.size(); ++position) {
        const QString caption = captions[position]->text();
        // The first two characters of a caption are its hexadecimal number: "3C" gives 60, which
        // for bank 2 means index 15.
        const int offset = caption.left(2).toInt(nullptr, 16);
        numbers << caption.left(2);
        // Bank 1 numbers its registers by position, bank 2 by offset / 4, bank 3 by number.
        const int index = bank == 1 ? position : bank == 2 ? offset / 4 : offset;
        auto* field = qobject_cast<SmartyLineEdit*>(captions[position]->buddy());
        // Checked before the field is used, as a caption whose buddy is of another class would
        // give null here.
        QVERIFY2(field, qPrintable(caption));
        QVERIFY2(field->hasValidAddress(), qPrintable(caption));
        // The shift binds tighter than the or, so bridge caption 3C gives 2 << 16 | 15 = 0x2000F.
        QCOMPARE(field->address(), bank << 16 | index);
        const bool wide = qobject_cast<SmartyLineEdit32*>(field) != nullptr;
        // Chip registers, bank 3, are 16 bits wide and get four hex digits; the other two banks
        // are 32 bits wide and get eight.
        QCOMPARE(wide, bank != 3);
        QCOMPARE(field->inputMask(), wide ? QStringLiteral("HHHHHHHH;_") : QStringLiteral("HHHH;_"));
    }
    // Catches missing, extra or reordered captions, and also a page with no captions at all, for
    // which the loop above checks nothing.
    QCOMPARE(numbers.join(QLatin1Char(' ')), registers);
}

void InspectorFormTest::ext_b_checks_itself_and_switches_the_bank()
{
    fixture::start_simulated_adapters();
    MyWidget window(0); // logic type 0: the external banks are offered
    QVERIFY(window.accessHandle() != 0);
    auto* ext_b = window.findChild<QPushButton*>(QStringLiteral("pushButtonEB"));
    QVERIFY(ext_b->isEnabled());
    // Started after the window is built, so only the calls caused by the click are in the log.
    fixture::start_call_log();
    QTest::mouseClick(ext_b, Qt::LeftButton);
    QVERIFY(ext_b->isChecked());
    // The bank buttons exclude each other, so checking Ext B must release Int.
    QVERIFY(!window.findChild<QPushButton*>(QStringLiteral("pushButtonI"))->isChecked());
    // Ext B is bank 2 for the library, and one click must switch exactly once.
    QCOMPARE(fixture::logged_calls().filter(QStringLiteral("mspi_SwitchBackDoorBank(%1, 2)").arg(window.accessHandle())).size(),
             1);
}

void InspectorFormTest::window_fits_itself_to_the_adapter_data()
{
    QTest::addColumn<QString>("adapter"); // as fixture::ScriptedAdapters takes it
    QTest::addColumn<int>("logicType");
    QTest::addColumn<bool>("described"); // false: the description call fails
    QTest::addColumn<QString>("pages");
    QTest::addColumn<QString>("banks");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("logic");
    const QString ram = QStringLiteral(" ОЗУ и регистры");
    // The adapter string splits at the slash: the part before it opens the title, the number after
    // it ends the name. Logic type 4 is the only one here that keeps the MRT page, and it enables
    // no bank button. PCI conf is missing from the page list in each row.
    QTest::newRow("PCI, multiple terminals") << "PCI#2#9/2617" << 4 << true << "PLX 9050,RGS,MRT,ERGS,RAM" << "-----"
                                             << "PCI#2#9 MKO PCI 2617" + ram << "MKO PCI 2617 BC/RT/MT/31RT  ";
    // A USB adapter has no PLX 9050 page. The logic text is padded with spaces to 15 characters,
    // so the trailing blanks in these rows are part of the comparison.
    QTest::newRow("USB") << "USB#11/2620" << 1 << true << "RGS,ERGS,RAM" << "++---" << "USB#11 MKO USB 2620" + ram
                         << "MKO USB 2620 BC/RT/MT       ";
    // Type 8347 loses the ERGS page and Ext B; the next row has the same logic type with another
    // adapter type and keeps both.
    QTest::newRow("VXI 8347") << "VXI#1#2#4/8347" << 3 << true << "RGS,RAM" << "+--++" << "VXI#1#2#4 MKO VXI 8347" + ram
                              << "MKO VXI 8347 TESTER/BC/RT/MT";
    // The name says PCI, yet the address starts with NULL and there is no PLX 9050 page, so the
    // page does not follow from the name.
    QTest::newRow("tester and terminal, not 8347") << "NULL#5/2604" << 3 << true << "RGS,ERGS,RAM" << "+-+++"
                                                   << "NULL#5 MKO PCI 2604" + ram << "MKO PCI 2604 TESTER/BC/RT/MT";
    QTest::newRow("logic type 0") << "PCI#1#7/1101" << 0 << true << "PLX 9050,RGS,ERGS,RAM" << "+++--"
                                  << "PCI#1#7 MKO PCI 1101" + ram << "MKO PCI 1101 BC/RT/MT       ";
    QTest::newRow("tester") << "PCI#3#1/2619" << 2 << true << "PLX 9050,RGS,ERGS,RAM" << "---++"
                            << "PCI#3#1 MKO PCI 2619" + ram << "MKO PCI 2619 TESTER         ";
    QTest::newRow("logic type 5") << "PCI#2#8/2604" << 5 << true << "PLX 9050,RGS,ERGS,RAM" << "-----"
                                  << "PCI#2#8 MKO PCI 2604" + ram << "MKO PCI 2604 OTHER          ";
    // The same adapter as in the row above, but without its description: the bridge page goes, no
    // bank is offered and question marks stand in for the name.
    QTest::newRow("no description") << "PCI#2#8/2604" << 1 << false << "RGS,ERGS,RAM" << "-----" << "? ?" + ram
                                    << "? ?";
}

void InspectorFormTest::window_fits_itself_to_the_adapter()
{
    QFETCH(QString, adapter);
    QFETCH(int, logicType);
    QFETCH(bool, described);
    QFETCH(QString, pages);
    QFETCH(QString, banks);
    QFETCH(QString, title);
    QFETCH(QString, logic);
    fixture::ScriptedAdapters::start({adapter});
    // Index 0 is the one scripted adapter, the same that MyWidget opens below. Its logic type has
    // to be in place before the constructor asks for it.
    fixture::ScriptedAdapters::set_logic_type(0, uint32_t(logicType));
    // Only the description fails; the back door still opens, as the handle check below confirms.
    if (!described)
        vx3emu_fail_call("msp_GetDeviceInfoEx", 2, 1, 0);
    MyWidget window(0);
    QVERIFY(window.accessHandle() != 0);
    QCOMPARE(page_titles(window.findChild<QTabWidget*>(QStringLiteral("tabWidget"))).join(QLatin1Char(',')), pages);
    QCOMPARE(window.findChild<QTabWidget*>(QStringLiteral("tabWidget"))->currentWidget()->objectName(),
             QStringLiteral("tatata"));
    QCOMPARE(enabled_banks(window), banks);
    // Int stays checked even in the rows where its button is disabled.
    QVERIFY(window.findChild<QPushButton*>(QStringLiteral("pushButtonI"))->isChecked());
    // isHidden() reports an explicit hide, so it means something although the window is never
    // shown; isVisible() would be false for each child here.
    QVERIFY(window.findChild<QPushButton*>(QStringLiteral("buttonAnother"))->isHidden());
    QVERIFY(window.findChild<QPushButton*>(QStringLiteral("buttonClose"))->isHidden());
    QCOMPARE(window.windowTitle(), title);
    QCOMPARE(window.findChild<QLabel*>(QStringLiteral("labelLogic"))->text(), logic);
}

void InspectorFormTest::fields_of_removed_pages_are_still_polled()
{
    fixture::start_simulated_adapters();
    MyWidget window(6); // USB: no bridge page, no PCI configuration page
    // Taking a tab out does not delete its page, so the fields remain children of the window:
    // findChild() still finds them and the poll still fills them. A read answered with -1 shows as
    // FFFFFFFF in a 32-bit field.
    window.hub()->updateSlot();
    QCOMPARE(window.findChild<SmartyLineEdit32*>(QStringLiteral("SmartyLEdit32"))->text(),
             QStringLiteral("FFFFFFFF"));
    // The bridge registers of a USB adapter: the library refuses them, which reads as all ones.
    QCOMPARE(window.findChild<SmartyLineEdit32*>(QStringLiteral("SmartyLEdit32_17"))->text(),
             QStringLiteral("FFFFFFFF"));
}

TAVRIN_TEST_MAIN(InspectorFormTest)
#include "tst_inspector_form.moc"
