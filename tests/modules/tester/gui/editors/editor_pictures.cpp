// Draws the tester's editors into PNG files, for a look at them, and lists any text a widget
// shows only in part:
//   tester_editor_pictures out-folder   (under xvfb-run)

#include "modules/tester/gui/editors/tester_err_edit.h"
#include "modules/tester/gui/editors/tst_block_edit.h"
#include "modules/tester/model/program_nodes.h"
#include "tests/support/clipped_texts.h"
#include "tests/support/test_environment.h"

#include "modules/tester/gui/editors/tst_block_edit_form.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>

#include <cstdio>

namespace {

// Set once in main() before the first picture() call, because each picture goes into this folder.
QString folder;

void picture(QWidget& widget, const QString& name)
{
    fixture::save_picture(widget, folder, name);
}

} // namespace

int main(int argc, char** argv)
{
    // Comes before QApplication, which reads the process environment while it is being
    // constructed.
    fixture::isolate_environment();
    QApplication app(argc, argv);
    // The argument arrives in the local 8-bit encoding; with no argument the pictures go to the
    // current folder.
    folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");

    TesterErrEdit faults;
    picture(faults, QStringLiteral("fault_editor_new"));
    // A right shift at x = 9, the middle of bit 5, by 83.32, which is two steps of 41.66.
    Tester::ErrorDefWidget shift;
    shift.detail = Tester::SIGN_RIGHT;
    shift.x = 9;
    shift.y = 83.32;
    faults.setValue(shift);
    picture(faults, QStringLiteral("fault_editor_shift"));

    Tester::SFrame frame;
    TstBlockEdit blocks(nullptr, &frame);
    blocks.resize(400, 690);
    // The order must match the block type list: the loop index picks both the type and the
    // picture's name.
    const char* pages[] = {"block_editor_free", "block_editor_bc_rt", "block_editor_rt_bc", "block_editor_rt_rt",
                           "block_editor_mode", "block_editor_special"};
    for (int type = 0; type < 6; ++type) {
        blocks.form().co_blockType->setCurrentIndex(type);
        picture(blocks, QString::fromLatin1(pages[type]));
    }
    // The loop leaves type 5 selected, so the free block is chosen again before its other variant
    // is drawn.
    blocks.form().co_blockType->setCurrentIndex(0);
    blocks.form().ra_Block_GSW->setChecked(true);
    picture(blocks, QStringLiteral("block_editor_free_generated"));
    return 0;
}
