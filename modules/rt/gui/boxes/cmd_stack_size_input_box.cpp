/*
 * Shows a stack-size code as a row of a combo box and turns a chosen row back into its code. The
 * position in one code table is the link, so that table and the list of combo items must keep the
 * same order.
 */
#include "modules/rt/gui/boxes/cmd_stack_size_input_box.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>

#include <array>

namespace {

constexpr std::array<int, 4> kCodes{0x0000, 0x2000, 0x4000, 0x6000};

} // namespace

CmdStackSizeInputBox::CmdStackSizeInputBox(int code, QWidget* parent)
    : QWidget(parent), label_(new QLabel(tr("Размер стека команд"))), combo_(new QComboBox)
{
    combo_->setObjectName(QStringLiteral("cmdStackSizeCombo"));
    combo_->setFrame(false);
    combo_->addItem(tr("64 сообщения (256 слов)"));
    combo_->addItem(tr("128 сообщений (512 слов)"));
    combo_->addItem(tr("256 сообщений (1024 слова)"));
    combo_->addItem(tr("512 сообщений (2048 слов)"));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addSpacing(18);
    row->addWidget(label_);
    row->addWidget(combo_);

    setValue(code);
    // Connected only now, so that the initial selection is not reported.
    connect(combo_, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &CmdStackSizeInputBox::valueChanged);
}

int CmdStackSizeInputBox::indexOfCode(int code)
{
    // Starts at 1 because 0 is also the answer for an unknown code: 0x4000 gives 2, while 0x1000
    // matches no entry and gives 0.
    for (int index = 1; index < int(kCodes.size()); ++index)
        if (kCodes[index] == code)
            return index;
    return 0;
}

int CmdStackSizeInputBox::codeAtIndex(int index)
{
    return index > 0 && index < int(kCodes.size()) ? kCodes[index] : 0x0000;
}

bool CmdStackSizeInputBox::isValidCode(int code)
{
    // indexOfCode() gives 0 for 0x0000 and for an unknown code alike, so 0x0000 is tested by
    // itself.
    return code == 0x0000 || indexOfCode(code) != 0;
}

void CmdStackSizeInputBox::setValue(int code)
{
    combo_->setCurrentIndex(indexOfCode(code));
}
