#include "shared/gui/hex_editor_panel.h"
#include "shared/gui/masked_field.h"

#include <QFontMetrics>
#include <QRegularExpressionValidator>

namespace {

// The step: a sign and up to four hexadecimal digits. The field's input mask hands the
// validator its text with a blank in every position not typed yet (all of them after the
// text was selected and typed over), so the blanks are left out before the text is judged,
// and a text whose sign is still to come is only unfinished: otherwise the field would
// refuse every key after a select-all.
class MaskedStepValidator : public QRegularExpressionValidator {
public:
    explicit MaskedStepValidator(QObject* parent)
        : QRegularExpressionValidator(QRegularExpression(QStringLiteral("^[-+][0-9A-F]{0,4}$")), parent)
    {
    }

    State validate(QString& input, int& pos) const override
    {
        QString typed = input;
        typed.remove(QLatin1Char(' '));
        int typedPos = pos;
        const State state = QRegularExpressionValidator::validate(typed, typedPos);
        if (state != Invalid)
            return state;
        static const QRegularExpression unsigned_digits(QStringLiteral("^[0-9A-F]{0,4}$"));
        return unsigned_digits.match(typed).hasMatch() ? Intermediate : Invalid;
    }
};

} // namespace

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
    le_Seq2->setValidator(new MaskedStepValidator(le_Seq2));
    fill_gaps_when_edit_ends(le_Seq1); // "F FF" is F0FF, "FF" is 00FF
    connect(bt_Apply, &QPushButton::clicked, this, &HexEditorPanel::apply);
}

void HexEditorPanel::apply()
{
    if (rb_Rand->isChecked()) {
        emit fillRand();
    } else if (rb_Seq->isChecked()) {
        const int from = masked_number(le_Seq1).toInt(nullptr, 16);
        const int step = le_Seq2->text().toInt(nullptr, 16); // the sign leads; not a number: 0
        emit fillSeq(from, step);
    }
}
