/*
 * Types into the inspector window and calls its slots on simulated adapters, then compares what
 * the fields show with what the adapter holds. Each test gets a new window from init(); values are
 * planted and checked through Adapter, a second handle to the same device, so the window is not
 * judged by its own reads. Polls are made by hand with hub->updateSlot(), so the tests need no
 * waiting. Where the final value alone would not show how it came about, the library's call log is
 * started just before the action and searched afterwards.
 */
#include "shared/gui_qv7/mind_center_widget.h"
#include "shared/gui_qv7/my_widget.h"
#include "shared/gui_qv7/smarty_line_edit.h"
#include "tests/framework/core/adapter_fixture.h"
#include "tests/support/test_main.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include <memory>

namespace {

constexpr int kPciAdapter = 1; // type 0x2604, logic type 1: bridge and 64 chip registers
constexpr int kChipRegisterCount = 64;

// A second back door beside the window's, to set and look at what the adapter holds.
class Adapter {
public:
    // The handle is held for the object's whole life. As a local of a test it is closed at the end
    // of the test function, before cleanup() resets the library.
    explicit Adapter(int device) : handle_(mspi_OpenBackDoor(device)) {}
    ~Adapter() { mspi_CloseAccess(handle_); }
    // The library takes an 8-bit register number and a 16-bit value, so higher bits of either
    // argument are dropped here.
    void set_register(int index, int value) { msp_WriteReg(handle_, uchar(index), ushort(value)); }
    // The mask keeps the low 16 bits, so an answer of -1 would come out as 0xFFFF.
    int chip_register(int index) const { return msp_ReadReg(handle_, uchar(index)) & 0xFFFF; }
    // Bridge registers are 32 bits wide, so the value is returned unmasked and unsigned.
    uint32_t bridge_register(int index) const { return msp_LPCI_ReadReg(handle_, uchar(index)); }
    int ram_word(int address) const { return msp_ReadRamW(handle_, ushort(address)) & 0xFFFF; }
    void set_ram_word(int address, int value) { msp_WriteRamW(handle_, ushort(address), ushort(value)); }

private:
    int handle_;
};

// Red marks text that has been typed but not yet written to the device.
bool is_red(const QLineEdit* field)
{
    return field->palette().color(QPalette::Text) == QColor(Qt::red);
}

// Blue marks a value that came from the device, by a poll or by the read back after a write.
bool is_blue(const QLineEdit* field)
{
    return field->palette().color(QPalette::Text) == QColor(Qt::blue);
}

// Compares whole names, so a register write is not counted as a RAM write. Callers start the log
// right before the step under test, which keeps the writes of their own set-up out of the count.
int writes_logged(const char* name)
{
    int count = 0;
    for (const QString& call : fixture::logged_names())
        count += call == QLatin1String(name) ? 1 : 0;
    return count;
}

} // namespace

class InspectorFieldsTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // The adapters must exist before the window is built, because its constructor opens the
        // back door; a handle of 0 would mean that failed.
        fixture::start_simulated_adapters();
        window = std::make_unique<MyWidget>(kPciAdapter);
        QVERIFY(window->accessHandle() != 0);
        // The hub and the table belong to the window, so both pointers are valid only until the
        // window is reset or replaced.
        hub = window->hub();
        table = window->findChild<QTableWidget*>(QStringLiteral("tableWidget"));
    }
    void cleanup()
    {
        // The window goes first, so that it closes its handle while the library still knows it.
        window.reset();
        vx3emu_reset_library();
    }

    void locked_field_keeps_its_text_until_escape();
    void enter_writes_and_shows_the_read_back_value_data();
    void enter_writes_and_shows_the_read_back_value();
    void frequency_label_follows_the_two_low_bits_data();
    void frequency_label_follows_the_two_low_bits();
    void page_moves_wrap_and_label_the_table();
    void go_moves_the_table_to_the_typed_page();
    void typed_ram_cell_is_written_once_and_read_back();
    void editor_committed_after_moving_on_writes_its_own_cell();
    void activating_a_cell_only_colours_it();
    void without_a_back_door_every_read_shows_all_ones();
    void hidden_window_stops_polling();
    void closing_the_window_closes_the_back_door();

private:
    // Looks up a child by class and object name together, and gives null if either does not match.
    template <class Field>
    Field* field(const char* name) const
    {
        return window->findChild<Field*>(QLatin1String(name));
    }

    std::unique_ptr<MyWidget> window;
    MindCenterWidget* hub = nullptr;
    QTableWidget* table = nullptr;
};

void InspectorFieldsTest::locked_field_keeps_its_text_until_escape()
{
    Adapter adapter(kPciAdapter);
    adapter.set_register(0, 0x1234);
    auto* mask = field<SmartyLineEdit16>("SmartyLEdit16"); // "00 INTERRUPT MASK"
    // Stands in for one turn of the polling timer.
    hub->updateSlot();
    QCOMPARE(mask->text(), QStringLiteral("1234"));
    QVERIFY(is_blue(mask));

    // The input mask makes typing overwrite, so with the cursor at the start a single 9 turns 1234
    // into 9234 and locks the field.
    mask->home(false);
    QTest::keyClicks(mask, QStringLiteral("9"));
    QCOMPARE(mask->text(), QStringLiteral("9234"));
    QVERIFY(mask->isLocked());
    QVERIFY(is_red(mask));
    // The device changes under the locked field, and two polls follow to show that the lock lasts
    // for more than one.
    adapter.set_register(0, 0x4321);
    hub->updateSlot();
    hub->updateSlot();
    QCOMPARE(mask->text(), QStringLiteral("9234"));
    QCOMPARE(adapter.chip_register(0), 0x4321); // nothing was written

    // Escape drops the typed text, and the current register value must appear without another
    // updateSlot() call here.
    QTest::keyClick(mask, Qt::Key_Escape);
    QCOMPARE(mask->text(), QStringLiteral("4321"));
    QVERIFY(!mask->isLocked());
    QVERIFY(is_blue(mask));
}

void InspectorFieldsTest::enter_writes_and_shows_the_read_back_value_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("bank");
    QTest::addColumn<int>("index");
    QTest::addColumn<uint>("stored");
    QTest::addColumn<QString>("shown");
    // Lower case is typed and upper case expected, so the shown text must come from the read back
    // and not from the keys.
    QTest::newRow("chip register, lower case") << "SmartyLEdit16_5" << "abcd" << 3 << 4 << 0xABCDu << "ABCD";
    // This value needs all 32 bits and has the top one set, so cutting it to 16 bits or
    // mishandling the sign would show.
    QTest::newRow("bridge register, top bit set") << "SmartyLEdit32_22" << "fedcba98" << 2 << 5 << 0xFEDCBA98u
                                                  << "FEDCBA98";
}

void InspectorFieldsTest::enter_writes_and_shows_the_read_back_value()
{
    QFETCH(QString, name);
    QFETCH(QString, typed);
    QFETCH(int, bank);
    QFETCH(int, index);
    QFETCH(uint, stored);
    QFETCH(QString, shown);
    Adapter adapter(kPciAdapter);
    // Looked up by the common base class, so one test body serves both the 16-bit and the 32-bit
    // fields.
    auto* edit = window->findChild<SmartyLineEdit*>(name);
    hub->updateSlot();
    edit->selectAll();
    QTest::keyClicks(edit, typed);
    QVERIFY(edit->isLocked());
    QTest::keyClick(edit, Qt::Key_Return);
    // Bank 2 is the bridge; the other row uses bank 3, the chip registers.
    const uint held = bank == 2 ? adapter.bridge_register(index) : uint(adapter.chip_register(index));
    QCOMPARE(held, stored);
    QCOMPARE(edit->text(), shown);
    QVERIFY(is_blue(edit));
}

void InspectorFieldsTest::frequency_label_follows_the_two_low_bits_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("label");
    // The upper bits differ from row to row to show that they have no effect: 0xFFFC ends in 00,
    // 0xABC5 in 01, 0x0002 in 10 and 0x0103 in 11.
    QTest::newRow("00") << 0xFFFC << "16 MHz";
    QTest::newRow("01") << 0xABC5 << "12 MHz";
    QTest::newRow("10") << 0x0002 << "24 MHz";
    QTest::newRow("11") << 0x0103 << "48 MHz";
}

void InspectorFieldsTest::frequency_label_follows_the_two_low_bits()
{
    QFETCH(int, value);
    QFETCH(QString, label);
    Adapter adapter(kPciAdapter);
    adapter.set_register(0x22, value);
    hub->updateSlot();
    QCOMPARE(window->findChild<QLabel*>(QStringLiteral("labelFreq"))->text(), label);
}

void InspectorFieldsTest::page_moves_wrap_and_label_the_table()
{
    auto* page_field = field<SmartyLineEdit16>("SmartyLEditMEMPAGE");
    // A page move is 0x20 words, half of the 8 by 8 table. Going up from 0 wraps to 0x10000 - 0x20
    // = 0xFFE0, and going down from there returns to 0.
    hub->PageUp();
    QCOMPARE(hub->page(), 0xFFE0);
    QCOMPARE(page_field->text(), QStringLiteral("FFE0"));
    hub->PageDown();
    QCOMPARE(hub->page(), 0);

    Adapter adapter(kPciAdapter);
    // A cell's address is page + 8 * row + column, so row 1, column 2 on page 5 is word 0x000F.
    // Row headers show the address of the row's first word, 5 + 8 = 000d, and column headers that
    // of the first row, 5 + 7 = 000c.
    adapter.set_ram_word(0x0005 + 8 + 2, 0xbeef);
    hub->PageSet(5);
    QCOMPARE(table->verticalHeaderItem(0)->text(), QStringLiteral("0005"));
    QCOMPARE(table->verticalHeaderItem(1)->text(), QStringLiteral("000d"));
    QCOMPARE(table->horizontalHeaderItem(7)->text(), QStringLiteral("000c"));
    QCOMPARE(table->item(1, 2)->text(), QStringLiteral("BEEF"));
    QCOMPARE(page_field->text(), QStringLiteral("0005"));
}

void InspectorFieldsTest::go_moves_the_table_to_the_typed_page()
{
    auto* page_field = field<SmartyLineEdit16>("SmartyLEditMEMPAGE");
    page_field->selectAll();
    QTest::keyClicks(page_field, QStringLiteral("0a40"));
    // Enter is not pressed before this, so the button itself has to take the text from the field.
    window->findChild<QPushButton*>(QStringLiteral("pushButton_go"))->click();
    QCOMPARE(hub->page(), 0x0A40);
    QCOMPARE(table->verticalHeaderItem(0)->text(), QStringLiteral("0a40"));
    QCOMPARE(page_field->text(), QStringLiteral("0A40"));
}

void InspectorFieldsTest::typed_ram_cell_is_written_once_and_read_back()
{
    Adapter adapter(kPciAdapter);
    hub->PageSet(0x100);
    table->setCurrentCell(1, 2);
    table->editItem(table->item(1, 2));
    // The cell editor is a child of the table's viewport and exists only while a cell is being
    // edited, so it has to be looked up after editItem().
    auto* editor = table->viewport()->findChild<QLineEdit*>();
    QVERIFY(editor);
    QCOMPARE(editor->palette().color(QPalette::Text), QColor(Qt::red));
    // Started once the editor is open, so that only the writes made by the commit are counted.
    fixture::start_call_log();
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("abcd"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the delegate commits a pressed Enter a moment later
    // Page 0x100, row 1, column 2 is word 0x10A.
    QCOMPARE(adapter.ram_word(0x100 + 8 + 2), 0xABCD);
    QCOMPARE(table->item(1, 2)->text(), QStringLiteral("ABCD"));
    QCOMPARE(table->item(1, 2)->foreground().color(), QColor(Qt::blue));
    QCOMPARE(writes_logged("msp_WriteRamW"), 1);
}

void InspectorFieldsTest::editor_committed_after_moving_on_writes_its_own_cell()
{
    Adapter adapter(kPciAdapter);
    // The neighbouring word gets a value of its own, so a commit that used the current cell
    // instead of the edited one would be seen to overwrite it.
    adapter.set_ram_word(1, 0x2222);
    hub->updateSlot();
    table->setCurrentCell(0, 0);
    table->editItem(table->item(0, 0));
    auto* editor = table->viewport()->findChild<QLineEdit*>();
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("1111"));
    table->setCurrentCell(0, 1); // the view commits the editor after the current cell moved
    QCOMPARE(adapter.ram_word(0), 0x1111);
    QCOMPARE(adapter.ram_word(1), 0x2222);
    QCOMPARE(table->item(0, 0)->text(), QStringLiteral("1111"));
}

void InspectorFieldsTest::activating_a_cell_only_colours_it()
{
    Adapter adapter(kPciAdapter);
    hub->updateSlot();
    adapter.set_ram_word(3, 0x5A5A); // changed since the last poll
    fixture::start_call_log();
    // The table still shows the old word while the device holds 0x5A5A, so writing the cell's text
    // back on activation would lose the new value.
    hub->TableStartEdit(0, 3);
    QCOMPARE(table->item(0, 3)->foreground().color(), QColor(Qt::red));
    QCOMPARE(writes_logged("msp_WriteRamW"), 0);
    QCOMPARE(adapter.ram_word(3), 0x5A5A);
}

void InspectorFieldsTest::without_a_back_door_every_read_shows_all_ones()
{
    window.reset();
    // Armed after the window of init() is gone and before the new one opens its back door, so the
    // failure hits the new window. From here on the members `hub` and `table` no longer point at
    // live objects, hence the fresh lookups below.
    vx3emu_fail_call("mspi_OpenBackDoor", 2, 1, 0);
    window = std::make_unique<MyWidget>(kPciAdapter);
    QCOMPARE(window->accessHandle(), 0);
    window->hub()->updateSlot();
    const QList<SmartyLineEdit16*> narrow = window->findChildren<SmartyLineEdit16*>();
    const QList<SmartyLineEdit32*> wide = window->findChildren<SmartyLineEdit32*>();
    // Makes sure the loops below have something to check; with empty lists they would pass without
    // comparing anything.
    QVERIFY(narrow.size() > 1 && wide.size() > 1);
    // The page field is left out because it shows the table's page and not a register read from
    // the device.
    for (SmartyLineEdit16* edit : narrow)
        if (edit->objectName() != QLatin1String("SmartyLEditMEMPAGE"))
            QCOMPARE(edit->text(), QStringLiteral("FFFF"));
    for (SmartyLineEdit32* edit : wide)
        QCOMPARE(edit->text(), QStringLiteral("FFFFFFFF"));
    // All ones end in 11, which is the 48 MHz case.
    QCOMPARE(window->findChild<QLabel*>(QStringLiteral("labelFreq"))->text(), QStringLiteral("48 MHz"));
    auto* cells = window->findChild<QTableWidget*>(QStringLiteral("tableWidget"));
    // The last cell of the 8 by 8 table, so the refresh must have reached the end.
    QCOMPARE(cells->item(7, 7)->text(), QStringLiteral("FFFF"));

    // Typing a value writes nothing and shows the same answer.
    auto* control = window->findChild<SmartyLineEdit16*>(QStringLiteral("SmartyLEdit16_5"));
    control->selectAll();
    QTest::keyClicks(control, QStringLiteral("1234"));
    QTest::keyClick(control, Qt::Key_Return);
    QCOMPARE(control->text(), QStringLiteral("FFFF"));
}

void InspectorFieldsTest::hidden_window_stops_polling()
{
    QVERIFY(!hub->isPolling()); // never shown yet
    window->show();
    // Checked straight after show() with no event loop run between, so polling has to start within
    // the call itself.
    QVERIFY(hub->isPolling());
    window->close(); // the user closes it: hidden, not destroyed
    QVERIFY(!hub->isPolling());
    window->show();
    QVERIFY(hub->isPolling());
}

void InspectorFieldsTest::closing_the_window_closes_the_back_door()
{
    // The number is saved first, since the window is gone by the time the log is searched.
    const int handle = window->accessHandle();
    fixture::start_call_log();
    window.reset();
    // The filter names this very handle and expects one match, so both a missing and a repeated
    // close fail.
    QCOMPARE(fixture::logged_calls().filter(QStringLiteral("mspi_CloseAccess(%1)").arg(handle)).size(), 1);
}

// The include after this brings in the meta-object code that moc generates, needed because the
// Q_OBJECT class is defined in a .cpp file.
TAVRIN_TEST_MAIN(InspectorFieldsTest)
#include "tst_inspector_fields.moc"
