#include "shared/gui/hex_editor_panel.h"

#include <QFontMetrics>
#include <QRegularExpressionValidator>

HexEditorPanel::HexEditorPanel(QWidget* parent) : QWidget(parent)
{
    setupUi(this);
    QFont fixed(QStringLiteral("Courier New"), 8);
    fixed.setStyleHint(QFont::TypeWriter);
    le_Seq1->setFont(fixed);
    le_Seq2->setFont(fixed);
    // Room for the digits and the line edit's own frame and margins (the text must not be
    // clipped under this system's fonts).
    const QFontMetrics metrics(fixed);
    const int frame = le_Seq1->sizeHint().width() - le_Seq1->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 17;
    const int letter = metrics.horizontalAdvance(QLatin1Char('A'));
    le_Seq1->setFixedWidth(std::max(5 * letter, 4 * letter + frame));
    le_Seq2->setFixedWidth(std::max(6 * letter, 5 * letter + frame));
    le_Seq2->setInputMask(QStringLiteral(">#HHHH"));
    le_Seq2->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("^[-+][0-9A-F]{0,4}$")), le_Seq2));
    connect(bt_Apply, &QPushButton::clicked, this, &HexEditorPanel::apply);
}

void HexEditorPanel::apply()
{
    if (rb_Rand->isChecked()) {
        emit fillRand();
    } else if (rb_Seq->isChecked()) {
        const int from = le_Seq1->text().toInt(nullptr, 16);
        const int step = le_Seq2->text().toInt(nullptr, 16); // the sign leads; not a number: 0
        emit fillSeq(from, step);
    }
}
