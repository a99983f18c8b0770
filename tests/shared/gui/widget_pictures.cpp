// Draws every shared input widget into PNG files, for a look at them, and lists any text
// a widget shows only in part:
//   shared_gui_pictures out-folder   (under xvfb-run)

#include "shared/gui/cmd_word_fields_edit.h"
#include "shared/gui/comconf_input_box.h"
#include "shared/gui/cw_num_pad.h"
#include "shared/gui/dev_win_bottom_panel.h"
#include "shared/gui/hex_editor.h"
#include "shared/gui/hex_editor_panel.h"
#include "shared/gui/hexeditor_multibuf.h"
#include "shared/gui/num5bit_edit.h"
#include "shared/gui/num_edit.h"
#include "shared/gui/num_select_panel.h"
#include "shared/gui/real_num_edits.h"
#include "shared/gui/sel_num_table.h"
#include "shared/gui/stat_word_fields_edit.h"
#include "shared/gui/text_switch.h"
#include "shared/gui/word_content_edit.h"
#include "tests/support/clipped_texts.h"
#include "tests/support/test_environment.h"

#include <QApplication>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QTabWidget>
#include <QTextStream>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Set once in main() before the first picture() call, which hands it to save_picture() together
// with the file name.
QString folder;

// Showing the widget first polishes it and activates its layout, so adjustSize() works from final
// size hints. The widget stays shown afterwards, so the same one can be changed and drawn again,
// as the two tabs of WordContentEdit are.
void picture(QWidget& widget, const QString& name)
{
    widget.show();
    widget.adjustSize();
    fixture::save_picture(widget, folder, name);
}

} // namespace

int main(int argc, char** argv)
{
    // Runs before the QApplication is made, because its constructor already reads environment
    // variables.
    fixture::isolate_environment();
    QApplication app(argc, argv);
    folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");

    // Number edits in a small form.
    QWidget edits;
    // The layout is installed on `edits`, and addRow() makes each edit a child of that widget. The
    // edits made with plain new are therefore deleted with it at the end of main().
    auto* form = new QFormLayout(&edits);
    auto* hex = new HexWordEdit;
    hex->setValue(0xABCD);
    auto* binary = new BinWordEdit;
    binary->setValue(5);
    auto* integer = new IntEdit;
    integer->setRange(-100, 50);
    integer->setValue(-42);
    auto* undefined = new HexWordEdit;
    undefined->setUndefValueText(QStringLiteral("----"));
    undefined->setValueUndefined(true);
    auto* real = new DoubleEdit;
    real->setFloatingDecimals(2);
    real->setValue(3.14);
    auto* toggle = new TextSwitch;
    toggle->setItems({QStringLiteral("ВКЛ"), QStringLiteral("ВЫКЛ")});
    auto* five = new Num5BitEdit;
    five->setValue(17);
    auto* count = new Num5BitEdit;
    // The range comes before the value, since 32 lies outside the 0..31 that the row label gives
    // for the plain edit.
    count->setRange(1, 32);
    count->setValue(32);
    form->addRow(QStringLiteral("HexWordEdit"), hex);
    form->addRow(QStringLiteral("BinWordEdit"), binary);
    form->addRow(QStringLiteral("IntEdit -100..50"), integer);
    form->addRow(QStringLiteral("undefined"), undefined);
    form->addRow(QStringLiteral("DoubleEdit"), real);
    form->addRow(QStringLiteral("TextSwitch"), toggle);
    form->addRow(QStringLiteral("Num5BitEdit 0..31"), five);
    form->addRow(QStringLiteral("Num5BitEdit 1..32"), count);
    picture(edits, QStringLiteral("number_edits"));

    // One pad per mode, destroyed at the end of each turn; the mode number in the name keeps the
    // three files apart.
    for (int mode : {0, 5, 12}) {
        mko::gui::CWNumPad pad(nullptr, mode, 5);
        picture(pad, QStringLiteral("num_pad_mode_%1").arg(mode));
    }
    Num5BitSelectPanel panel(9, 0, 31, nullptr);
    picture(panel, QStringLiteral("num_select_panel"));

    CmdWordFieldsEdit command;
    // 0x0C00 is 1 << 11 | 1 << 10: the top five bits hold 1, bit 10 is set and all lower bits are
    // zero.
    command.setValue(0x0C00);
    picture(command, QStringLiteral("cmd_word_mode_command"));
    CmdWordFieldsEdit data;
    // Gives 0xF862: 31 in the top five bits, bit 10 clear, 3 in bits 5 to 9 and 2 in the low five.
    // The shifts are done in int, hence the cast back to 16 bits.
    data.setValue(quint16(31 << 11 | 3 << 5 | 2));
    picture(data, QStringLiteral("cmd_word_data"));
    StatWordFieldsEdit status;
    // 0x0809 is 1 << 11 with bits 3 and 0 set.
    status.setValue(0x0809);
    picture(status, QStringLiteral("stat_word"));
    WordContentEdit content;
    content.setValue(0xABCD);
    picture(content, QStringLiteral("word_content_cmd_tab"));
    // The tab widget is found by type alone, so this takes the first one inside the edit. The word
    // stays 0xABCD, and only the tab differs between the two pictures.
    content.findChild<QTabWidget*>()->setCurrentIndex(1);
    picture(content, QStringLiteral("word_content_stat_tab"));

    // Declared before the box that receives its address, so it is destroyed after the box.
    ComConf conf;
    conf.controlPower = true;
    conf.ramOnCrystalSize = 8;
    ComConfInputBox comconf(&conf);
    picture(comconf, QStringLiteral("comconf_input_box"));

    auto block = std::make_shared<std::vector<quint16>>();
    // Words run 0x0000, 0x1111 up to 0xFFFF for i = 15, then start again, so the last one, i = 21,
    // is 0x5555. The remainder keeps the product within 16 bits.
    for (int i = 0; i < 22; ++i)
        block->push_back(quint16(0x1111 * (i % 16)));
    QWidget hexWindow;
    auto* hexRow = new QHBoxLayout(&hexWindow);
    auto* editor = new HexEditor;
    // This shared_ptr points at the first word but shares ownership of the whole vector, so the
    // words live as long as the editor holds it. The vector must not grow after this line, as a
    // reallocation would leave the pointer stale.
    editor->setBuffer(std::shared_ptr<quint16>(block, block->data()), unsigned(block->size()));
    editor->setModified(true);
    hexRow->addWidget(editor);
    hexRow->addWidget(new HexEditorPanel, 0, Qt::AlignTop);
    picture(hexWindow, QStringLiteral("hex_editor"));
    HexeditorMultibuf multibuf;
    multibuf.setMode(1);
    multibuf.setBuffersNumber(12);
    picture(multibuf, QStringLiteral("hexeditor_multibuf"));

    DevWinBottomPanel bottom;
    bottom.setPower(true);
    bottom.setSwitchOffEnabled(false);
    picture(bottom, QStringLiteral("dev_win_bottom_panel"));
    SelNumTable table;
    bool states[32] = {};
    // The initialiser above cleared all 32 flags, so these three are the only ones set.
    states[1] = states[7] = states[30] = true;
    table.setCheckedStates(states);
    table.setButtonColor(12, Qt::yellow);
    picture(table, QStringLiteral("sel_num_table"));
    return 0;
}
