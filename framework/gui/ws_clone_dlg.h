#pragma once
// Asks what to do with a project file that another program holds: open a copy under a
// free name, return to the project open before, or leave the application. The dialog
// only asks; its caller carries out the choice.

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class WSCloneDlgClass;
}

class WSCloneDlg : public QDialog {
    Q_OBJECT
public:
    enum Choice { chClone = 0, chExit = 1, chReturn = 2 };

    // Paths of the busy file, of the proposed copy and of the previous project; without
    // a previous project only copying and leaving are offered.
    WSCloneDlg(QString busy_file, QString copy_name, QString previous_project, QWidget* parent);
    ~WSCloneDlg() override;

    // The ticked choice; meaningful once exec() returned Accepted.
    int choice() const;

private:
    std::unique_ptr<Ui::WSCloneDlgClass> ui_;
};
