// Draws the RT window's editor boxes into PNG files, for a look at them, and lists any text
// a widget shows only in part:
//   rt_boxes_pictures out-folder   (under xvfb-run)

#include "modules/rt/config/rt_config.h"
#include "modules/rt/gui/boxes/ctrl_cmd_conf_input_box.h"
#include "modules/rt/gui/boxes/os_conf_input_box.h"
#include "modules/rt/gui/boxes/rt_conf_input_box.h"
#include "tests/support/clipped_texts.h"
#include "tests/support/test_environment.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGridLayout>
#include <QLineEdit>
#include <QPixmap>

#include <cstdio>

namespace {

// Set once by main() before the first picture() call, as each picture is saved into it.
QString folder;

void picture(QWidget& widget, const QString& name)
{
    fixture::save_picture(widget, folder, name);
}

} // namespace

int main(int argc, char** argv)
{
    // Comes before QApplication, which reads environment variables while it is being constructed.
    fixture::isolate_environment();
    QApplication app(argc, argv);
    // Without an argument the pictures go to the current directory.
    folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");

    RTConf options;
    options.Data.cmdStackSize = 0x4000;
    options.Data.rewriteErrorData = true;
    options.Data.separateBcBuffers = true;
    RTConfInputBox optionsBox(&options);
    optionsBox.setSeparateBcBuffersEnabled(false);
    picture(optionsBox, QStringLiteral("rt_conf_input_box"));

    for (bool extended : {true, false}) {
        AllConf status;
        status.data_.extendedOS = extended;
        status.data_.errorInMessage = true;
        status.data_.busy = true;
        status.data_.rtFail = true;
        // Declared after the status, so it is destroyed first, while the record its box was given
        // still exists.
        QWidget page;
        page.resize(420, 330);
        new OSConfInputBox(&status, &page);
        picture(page, extended ? QStringLiteral("os_conf_input_box_extended") : QStringLiteral("os_conf_input_box_plain"));
    }

    // The mode-command rows as a plain grid (the window form lays them out for real).
    AllConf modes;
    modes.data_.transmitVectorWord = true;
    modes.data_.TransmitVectorWord_Data = 0x1F;
    modes.data_.Sync_Data = 0xABCD;
    QWidget page;
    auto* grid = new QGridLayout(&page);
    // Starts as all nulls, so an entry that neither loop below fills stays null.
    QWidget* table[CtrlCmdConfInputBox::kWidgetCount] = {};
    for (int row = 0; row < 15; ++row) {
        table[row] = new QCheckBox(&page);
        table[CtrlCmdConfInputBox::kFirst31 + row] = new QCheckBox(QStringLiteral("команда %1").arg(row + 1), &page);
        grid->addWidget(table[row], row, 0);
        grid->addWidget(table[CtrlCmdConfInputBox::kFirst31 + row], row, 1);
    }
    for (int word = 0; word < CtrlCmdConfInputBox::kWordCount; ++word) {
        auto* field = new QLineEdit(&page);
        // Four hexadecimal digits, upper-cased, with a space as the blank. H makes a digit
        // required, so a short word such as 1F does not count as acceptable input to QLineEdit.
        field->setInputMask(QStringLiteral(">HHHH; "));
        field->setText(QStringLiteral("0000"));
        field->setMaximumSize(32, 18);
        // Words 0 and 1 can be edited; the other six are received words and stay disabled.
        field->setEnabled(word < 2);
        grid->addWidget(field, word, 2);
        table[CtrlCmdConfInputBox::kFirstWord + word] = field;
    }
    // Takes the finished table, so both loops must have run before this.
    CtrlCmdConfInputBox modesBox(&modes, table);
    // Puts the record into the widgets, replacing the initial 0000: 0x1F appears as 1F, 0xABCD as
    // ABCD and a zero word as 0.
    modesBox.syncWidgets();
    picture(page, QStringLiteral("ctrl_cmd_conf_input_box"));
    return 0;
}
