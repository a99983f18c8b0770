/*
 * Shows the shortened names of the files in a form and translates its radio buttons into a Choice.
 */
#include "framework/gui/ws_clone_dlg.h"

#include "framework/core/base/app_paths.h"
#include "framework/core/base/text.h"
#include "framework/gui/free_file_name.h"

#include "ui_ws_clone_dlg.h"

WSCloneDlg::WSCloneDlg(QString busy_file, QString copy_name, QString previous_project, QWidget* parent)
    : QDialog(parent),
      ui_(std::make_unique<Ui::WSCloneDlgClass>())
{
    ui_->setupUi(this);
    setWindowTitle(short_file_name(busy_file) + tr(" - Ошибка: файл занят - ") + to_qstring(app_display_name()));
    ui_->lb_wsname->setText(short_file_name(busy_file));
    ui_->lb_newname->setText(short_file_name(copy_name));
    // The button is hidden rather than deleted, so choice() can still query it when there is no
    // previous project.
    if (previous_project.isEmpty()) {
        ui_->rb_Return->hide();
        ui_->lb_return_ws_name->hide();
    } else {
        ui_->lb_return_ws_name->setText(short_file_name(previous_project));
    }
    // Enter continues with the ticked choice.
    ui_->pushButton->setFocus();
}

WSCloneDlg::~WSCloneDlg() = default;

int WSCloneDlg::choice() const
{
    // Leaving is the fallback: chExit is returned whenever neither of the two tested buttons is
    // ticked.
    if (ui_->rb_Clone->isChecked())
        return chClone;
    if (ui_->rb_Return->isChecked())
        return chReturn;
    return chExit;
}
