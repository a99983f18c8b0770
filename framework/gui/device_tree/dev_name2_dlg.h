#pragma once
// The small dialog in which the user names a device and its open configuration after what
// they do in the project.

#include "ui_dev_name2_dlg.h"

#include <QDialog>

#include <string>

class DevName2Dlg : public QDialog, private Ui::DevName2Dlg {
    Q_OBJECT
public:
    explicit DevName2Dlg(QWidget* parent = nullptr);

    // Shows the names (Windows-1251; a null pointer disables its field) under a title
    // with the device's identity. On OK writes the trimmed names back and returns true;
    // otherwise changes nothing.
    static bool edit_names(const std::string& device_identity, QWidget* parent, std::string* device_name,
                           std::string* config_name);
};

// The name without white space at its start and end.
QString trim_name(QString name);
