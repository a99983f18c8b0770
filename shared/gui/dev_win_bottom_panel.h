#pragma once
// The bar along the bottom of a device window: the detail level, the adapter's power source
// and the import, export, switch-off and close buttons. It keeps no state: it turns the
// user's actions into signals, and the window enables its buttons and shows the power.

#include "ui_dev_win_bottom_panel.h"

#include <QWidget>

class DevWinBottomPanel : public QWidget, private Ui::DevWinBottomPanel {
    Q_OBJECT
public:
    enum Mode { stBRIEF = 0, stDETAILED = 1 };
    Q_ENUM(Mode)

    explicit DevWinBottomPanel(QWidget* parent = nullptr);

    // Selects the level's entry; a change emits modeChanged once.
    void setMode(Mode mode);
    Mode mode() const;
    void setPowerVisible(bool visible);

signals:
    void modeChanged(DevWinBottomPanel::Mode mode);
    void import();
    void Export();
    void switchOff();
    void closeWin();

public slots:
    void setImportEnabled(bool enabled);
    void setExportEnabled(bool enabled);
    void setSwitchOffEnabled(bool enabled);
    // "ВНЕШН" for external power, "ВНУТР" for internal.
    void setPower(bool external);

private slots:
    void userLevelChanged(int index);
};
