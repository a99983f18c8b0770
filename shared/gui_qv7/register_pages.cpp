/*
 * Holds the table that gives each register field its column, caption and address, and turns it
 * into rows of caption and field in the inspector form. build_register_pages walks register_fields
 * in order, finds the column layout by object name, has make_field create a 16-bit or 32-bit edit
 * and inserts the row above what the column already holds. The table order is therefore the order
 * on screen. The form must have been applied to the window first, because a row whose column is
 * not found is left out.
 */
#include "shared/gui_qv7/register_pages.h"

#include "shared/gui_qv7/smarty_line_edit.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QVBoxLayout>

namespace qv7 {

namespace {

constexpr FieldWidth W16 = FieldWidth::bits16;
constexpr FieldWidth W32 = FieldWidth::bits32;
// These choose the setter through which make_field passes the address; the number stored in the
// field is the same in each case.
constexpr AddressTexts decimal = AddressTexts::decimal;
constexpr AddressTexts hex = AddressTexts::hex;
constexpr AddressTexts both = AddressTexts::both;

// Fields whose width follows the column rather than their text.
bool stretches(const QString& object)
{
    // Matched by exact object name, so a renamed field in the table must be renamed here too, or
    // it falls back to the normal size policy of a line edit.
    return object == QLatin1String("SmartyLEdit32_17") || object == QLatin1String("SmartyLEdit32_24");
}

QString translated(const char* text)
{
    // The context is the class name of the form (Ui::MainWindow), so captions are looked up beside
    // the form's own texts. Without a translation Qt returns the source text.
    return QCoreApplication::translate("MainWindow", text);
}

// Builds one field from its table row. The result has no parent yet; it gets an owner when
// build_register_pages inserts its row into a column of the window.
SmartyLineEdit* make_field(const RegisterField& field)
{
    SmartyLineEdit* edit = nullptr;
    // The width decides the class, and with it the value signals (update_value32 or
    // update_value16) and the number of digits shown, so the mask has to match the class.
    if (field.width == FieldWidth::bits32) {
        edit = new SmartyLineEdit32;
        // H demands a hexadecimal digit at each position, and the underscore marks an empty one.
        // Qt emits returnPressed only when the mask is satisfied, so Enter writes 000000FF but
        // does nothing while only FF is filled in.
        edit->setInputMask(QStringLiteral("HHHHHHHH;_"));
    } else {
        edit = new SmartyLineEdit16;
        edit->setInputMask(QStringLiteral("HHHH;_"));
    }
    // Must come before the call of stretches below, which reads the name back from the widget.
    edit->setObjectName(QLatin1String(field.object));
    QFont font(QStringLiteral("Courier New"), 10, QFont::Bold);
    // Where Courier New is not installed, the hint asks Qt for another typewriter-style font.
    font.setStyleHint(QFont::TypeWriter);
    edit->setFont(font);
    edit->setToolTip(translated("line edit"));
    edit->setWhatsThis(translated("The smarty line edit widget  for pretty edit memory blocks."));
    // Minimum makes the size hint the least width and still lets the field grow; Fixed keeps its
    // height.
    if (stretches(edit->objectName()))
        edit->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    // Runs for decimal and both. setAddrValue parses the text back into a number: 0x20000 goes in
    // as 131072.
    if (field.texts != AddressTexts::hex)
        edit->setAddrValue(QString::number(field.address));
    // Runs for hex and both. With both, the second call stores the same number again: 0x20001 is
    // passed first as 131073 and then as 20001 in base 16.
    if (field.texts != AddressTexts::decimal)
        edit->setAddrValue16(QString::number(field.address, 16));
    return edit;
}

} // namespace

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference. Its char pointers refer to string literals and need no owner.
const QVector<RegisterField>& register_fields()
{
    // The index rule differs per page. A bridge register uses its offset divided by 4: caption 4C
    // gives 0x4C / 4 = 0x13, hence 0x20013. The PCI page counts positions instead, so caption 3C
    // has index 0x0D and not 0x0F. Numbers in the object names do not follow the addresses
    // (SmartyLEdit16_8 is register 06, SmartyLEdit16_7 is 07), so go by the address when changing
    // a row.
    static const QVector<RegisterField> fields = {
        // Page "PCI conf" (bank 1, PCI configuration registers): index = position on the page.
        {"column_pciconf_1", "SmartyLEdit32", "00  Device ID |  Vendor ID  ", 0x10000, W32, decimal},
        {"column_pciconf_1", "SmartyLEdit32_2", "04  Status | Command   .....", 0x10001, W32, hex},
        {"column_pciconf_1", "SmartyLEdit32_3", "08  Class Code | Revision ID  ", 0x10002, W32, hex},
        {"column_pciconf_1", "SmartyLEdit32_4", "0C  BIST | HDR | LAT | CALN ", 0x10003, W32, hex},
        {"column_pciconf_1", "SmartyLEdit32_5", "10  BADDR 0    ..................", 0x10004, W32, hex},
        {"column_pciconf_1", "SmartyLEdit32_6", "14  BADDR 1    ..................", 0x10005, W32, hex},
        {"column_pciconf_1", "SmartyLEdit32_7", "18  BADDR 2    .................", 0x10006, W32, hex},
        {"column_pciconf_1", "SmartyLEdit32_8", "1C  BADDR 3    ..................", 0x10007, W32, hex},
        {"column_pciconf_2", "SmartyLEdit32_9", "20  BADDR 4    ......................", 0x10008, W32, hex},
        {"column_pciconf_2", "SmartyLEdit32_10", "24  BADDR 5    .......................", 0x10009, W32, hex},
        {"column_pciconf_2", "SmartyLEdit32_11", "28  CIS    ............................", 0x1000A, W32, hex},
        {"column_pciconf_2", "SmartyLEdit32_12", "2C  Subsys ID | Subs Vend ID    ....\n", 0x1000B, W32, hex},
        {"column_pciconf_2", "SmartyLEdit32_13", "30  EXROM    ........................", 0x1000C, W32, hex},
        {"column_pciconf_2", "SmartyLEdit32_14", "3C  MAXLAT | MINGNT | IPIN | ILINE", 0x1000D, W32, hex},
        // Page "PLX 9050" (bank 2, bridge local registers): index = register offset / 4.
        {"column_plx9050_1", "SmartyLEdit32_17", "00 LAS0RR", 0x20000, W32, decimal},
        {"column_plx9050_1", "SmartyLEdit32_18", "04 LAS1RR", 0x20001, W32, both},
        {"column_plx9050_1", "SmartyLEdit32_19", "08 LAS2RR", 0x20002, W32, both},
        {"column_plx9050_1", "SmartyLEdit32_20", "0C LAS3RR", 0x20003, W32, both},
        {"column_plx9050_1", "SmartyLEdit32_21", "10 EROMRR", 0x20004, W32, decimal},
        {"column_plx9050_1", "SmartyLEdit32_22", "14 LAS0BA", 0x20005, W32, both},
        {"column_plx9050_1", "SmartyLEdit32_23", "18 LAS1BA", 0x20006, W32, both},
        {"column_plx9050_1", "SmartyLEdit32_24", "1C LAS2BA", 0x20007, W32, both},
        {"column_plx9050_2", "SmartyLEdit32_53", "20 LAS3BA", 0x20008, W32, decimal},
        {"column_plx9050_2", "SmartyLEdit32_55", "24 EROMBA", 0x20009, W32, both},
        {"column_plx9050_2", "SmartyLEdit32_51", "28 LAS0BRD", 0x2000A, W32, both},
        {"column_plx9050_2", "SmartyLEdit32_49", "2C LAS1BRD", 0x2000B, W32, both},
        {"column_plx9050_2", "SmartyLEdit32_50", "30 LAS2BRD", 0x2000C, W32, both},
        {"column_plx9050_2", "SmartyLEdit32_54", "34 LAS3BRD", 0x2000D, W32, both},
        {"column_plx9050_2", "SmartyLEdit32_52", "38 EROMBRD", 0x2000E, W32, both},
        {"column_plx9050_2", "SmartyLEdit32_56", "3C CS0BASE", 0x2000F, W32, both},
        {"column_plx9050_3", "SmartyLEdit32_63", "40 CS1BASE", 0x20010, W32, decimal},
        {"column_plx9050_3", "SmartyLEdit32_64", "44 CS2BASE", 0x20011, W32, both},
        {"column_plx9050_3", "SmartyLEdit32_57", "48 CS3BASE", 0x20012, W32, both},
        {"column_plx9050_3", "SmartyLEdit32_61", "4C INTCSR", 0x20013, W32, both},
        {"column_plx9050_3", "SmartyLEdit32_62", "50 CNTRL", 0x20014, W32, both},
        // Page "RGS" (bank 3, bus-chip registers 0x00-0x0F): index = the caption's register number.
        {"column_rgs_1", "SmartyLEdit16", "00 INTERRUPT MASK", 0x30000, W16, decimal},
        {"column_rgs_1", "SmartyLEdit16_2", "01 CONFIG", 0x30001, W16, both},
        {"column_rgs_1", "SmartyLEdit16_3", "02 CONFIG2", 0x30002, W16, both},
        {"column_rgs_1", "SmartyLEdit16_4", "03 COMMAND\n03 COMMAND STACK POINTER", 0x30003, W16, both},
        {"column_rgs_1", "SmartyLEdit16_5", "04 CONTROL WORD ", 0x30004, W16, both},
        {"column_rgs_1", "SmartyLEdit16_6", "05 TIME TAG ..........", 0x30005, W16, both},
        {"column_rgs_1", "SmartyLEdit16_8", "06 INTERRUPT STATUS ......", 0x30006, W16, both},
        {"column_rgs_1", "SmartyLEdit16_7", "07 CONFIG3   ...........", 0x30007, W16, both},
        {"column_rgs_2", "SmartyLEdit16_10", "08 CONFIG4   ..........................", 0x30008, W16, both},
        {"column_rgs_2", "SmartyLEdit16_12", "09 CONFIG5   ..........................", 0x30009, W16, both},
        {"column_rgs_2", "SmartyLEdit16_11", "0A DATA STACK ADDRESS ......", 0x3000A, W16, both},
        {"column_rgs_2", "SmartyLEdit16_9", "0B FRAME_TIME_REMAINING ..", 0x3000B, W16, both},
        {"column_rgs_2", "SmartyLEdit16_15", "0C MESSAGE_TIME_REMAINING", 0x3000C, W16, both},
        {"column_rgs_2", "SmartyLEdit16_14", "0D BC FRAME TIME ...............\n0D RT LAST COMMAND .........\n0D MT TRIGGER ...................", 0x3000D, W16, both},
        {"column_rgs_2", "SmartyLEdit16_16", "0E RT STATUS_WORD .........", 0x3000E, W16, both},
        {"column_rgs_2", "SmartyLEdit16_13", "0F RT BIT WORD ............", 0x3000F, W16, both},
        // Page "MRT" (bank 3).
        {"column_mrt_1", "SmartyLEdit16_17", "10 MRT ADDRESS", 0x30010, W16, decimal},
        {"column_mrt_1", "SmartyLEdit16_18", "11 MRT CONFIG1", 0x30011, W16, both},
        {"column_mrt_1", "SmartyLEdit16_20", "15 MRT STATUS", 0x30015, W16, decimal},
        {"column_mrt_1", "SmartyLEdit16_19", "16 MRT INTERRUPT STATUS", 0x30016, W16, decimal},
        {"column_mrt_1", "SmartyLEdit16_21", "1D MRT COMMAND WORD", 0x3001D, W16, both},
        {"column_mrt_1", "SmartyLEdit16_22", "1E MRT STATUS WORD", 0x3001E, W16, both},
        // Page "ERGS" (bank 3).
        {"column_ergs_1", "SmartyLEdit16_23", "20 EXTERNAL CONFIG", 0x30020, W16, decimal},
        {"column_ergs_1", "SmartyLEdit16_24", "21 EXTERNAL RT ADDRESS", 0x30021, W16, both},
    };
    return fields;
}

// Meant to run once per window: the row counters start from zero in each call, so a second call
// would insert the whole set again above the first.
void build_register_pages(QWidget* window)
{
    // Rows go above whatever the column holds already (its closing stretch, the
    // information labels of "ERGS").
    QHash<QString, int> rows_in_column;
    for (const RegisterField& field : register_fields()) {
        const QString column_name = QLatin1String(field.column);
        // The search goes by type and object name through all nested children, so a column has to
        // be a QVBoxLayout in the form.
        auto* column = window->findChild<QVBoxLayout*>(column_name);
        // Checked before anything is allocated, so a skipped row leaves no widgets without an
        // owner.
        if (!column)
            continue;
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        auto* caption = new QLabel(translated(field.caption));
        SmartyLineEdit* edit = make_field(field);
        caption->setBuddy(edit);
        row->addWidget(caption);
        row->addWidget(edit);
        // operator[] creates a missing counter as 0, so the first row of a column goes to position
        // 0 and the next to 1, each pushing the stretch or labels down. Inserting also hands the
        // row and its two widgets over to the window.
        column->insertLayout(rows_in_column[column_name]++, row);
    }
}

} // namespace qv7
