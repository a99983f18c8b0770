/*
 * Translates between the widgets of the generated form and the panel's signals and setters. The
 * form's widgets exist only after setupUi(), so the constructor calls it before making any
 * connection.
 */
#include "shared/gui/dev_win_bottom_panel.h"

DevWinBottomPanel::DevWinBottomPanel(QWidget* parent) : QWidget(parent)
{
    qRegisterMetaType<DevWinBottomPanel::Mode>("DevWinBottomPanel::Mode"); // for queued connections
    setupUi(this);
    // The fixed vertical policy keeps the bar at its hinted height when the window grows.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(cbChangeUserLevel_, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &DevWinBottomPanel::userLevelChanged);
    // released(), not clicked(): a press dragged off the button still gives the command.
    connect(import_, &QPushButton::released, this, &DevWinBottomPanel::import);
    connect(export_, &QPushButton::released, this, &DevWinBottomPanel::Export);
    connect(switchOffBtn_, &QPushButton::released, this, &DevWinBottomPanel::switchOff);
    connect(closeWinBtn_, &QPushButton::released, this, &DevWinBottomPanel::closeWin);
}

void DevWinBottomPanel::setMode(Mode mode)
{
    // Goes through the combo box, so a change made by the program emits modeChanged just as the
    // user's choice does.
    cbChangeUserLevel_->setCurrentIndex(mode);
}

DevWinBottomPanel::Mode DevWinBottomPanel::mode() const
{
    // The index is cast directly, so the entries have to stand in the order of the enum: brief at
    // 0, detailed at 1.
    return Mode(cbChangeUserLevel_->currentIndex());
}

void DevWinBottomPanel::setPowerVisible(bool visible)
{
    lbPowerTitle->setVisible(visible);
    lbPower->setVisible(visible);
}

void DevWinBottomPanel::setImportEnabled(bool enabled)
{
    import_->setEnabled(enabled);
}

void DevWinBottomPanel::setExportEnabled(bool enabled)
{
    export_->setEnabled(enabled);
}

void DevWinBottomPanel::setSwitchOffEnabled(bool enabled)
{
    switchOffBtn_->setEnabled(enabled);
}

void DevWinBottomPanel::setPower(bool external)
{
    lbPower->setText(external ? tr("ВНЕШН") : tr("ВНУТР"));
}

void DevWinBottomPanel::userLevelChanged(int index)
{
    emit modeChanged(Mode(index));
}
