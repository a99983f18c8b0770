/*
 * Lets the user edit up to two names in one modal dialog. The caller's strings fill the fields
 * before the dialog runs and are written back, trimmed, only after it is accepted.
 */
#include "framework/gui/device_tree/dev_name2_dlg.h"

#include "framework/core/base/text.h"
#include "shared/gui/dialog_runner.h"

#include <QRegularExpression>

DevName2Dlg::DevName2Dlg(QWidget* parent) : QDialog(parent)
{
    setupUi(this);
}

QString trim_name(QString name)
{
    // \s here must also take tabs, line breaks and the other Unicode blanks.
    static const QRegularExpression leading(QStringLiteral("^\\s*"), QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression trailing(QStringLiteral("\\s*$"), QRegularExpression::UseUnicodePropertiesOption);
    // Only the ends are cut: "  a b " becomes "a b", and a name of blanks alone becomes empty.
    name.remove(leading);
    name.remove(trailing);
    return name;
}

namespace {

void show_name(QLineEdit* edit, const std::string* name)
{
    if (name)
        edit->setText(to_qstring(*name));
    else
        edit->setEnabled(false);
}

void take_name(const QLineEdit* edit, std::string* name)
{
    // A null pointer marks a name that was not offered for editing, so its disabled field is
    // skipped here too.
    if (name)
        *name = to_std_string(trim_name(edit->text()));
}

} // namespace

bool DevName2Dlg::edit_names(const std::string& device_identity, QWidget* parent, std::string* device_name,
                             std::string* config_name)
{
    DevName2Dlg dialog(parent);
    dialog.setWindowTitle(dialog.windowTitle() + QLatin1Char(' ') + to_qstring(device_identity));
    show_name(dialog.ledDevice, device_name);
    show_name(dialog.ledConf, config_name);
    // Returning before either take_name() keeps both strings untouched on cancel.
    if (run_dialog(dialog) != QDialog::Accepted)
        return false;
    take_name(dialog.ledDevice, device_name);
    take_name(dialog.ledConf, config_name);
    return true;
}
