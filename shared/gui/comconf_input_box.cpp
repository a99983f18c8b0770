/*
 * Builds the column of editors for one communication configuration and keeps it in step with the
 * record held by the owned controller. Edits travel from a widget's signal straight to a
 * controller setter; values travel back through syncWidgets(), which runs once during construction
 * and again on each need_resync. The widgets are created in the constructor, so the other methods
 * use their pointers without checking them.
 */
#include "shared/gui/comconf_input_box.h"

#include "shared/gui/comconf_boxes.h"

#include <QCheckBox>
#include <QVBoxLayout>

// controller_ is built from conf before the body runs, so createWidgets() can already read the
// record's values through it.
ComConfInputBox::ComConfInputBox(ComConf* conf, QWidget* parent)
    : QGroupBox(tr("Параметры общего назначения"), parent), controller_(conf)
{
    createWidgets();
}

ComConfInputBox::ComConfInputBox(QWidget* parent) : ComConfInputBox(nullptr, parent) {}

void ComConfInputBox::createWidgets()
{
    setAlignment(Qt::AlignHCenter);
    const ComConfController& c = controller_;
    freqBox_ = new FreqInputBox(c.freq(), c.availableFreq(), this);
    ramUseBox_ = new RamUseInputBox(c.ramLocation(), c.ramOnCrystalSize(), c.ramOnBoardSize(), this);
    check2usecChBox_ = new QCheckBox(tr("Проверять интервал 2 мкс"), this);
    timeQuantBox_ = new TimeQuantInputBox(c.timeQuant(), this);
    timeoutBox_ = new TimeoutInputBox(c.timeout(), this);
    notUseGroupMsgsChBox_ = new QCheckBox(tr("Групповые собщения\n не используются"), this);
    externalPowerChBox_ = new QCheckBox(tr("Внешнее питание"), this);
    check2usecChBox_->setObjectName(QStringLiteral("check2usecChBox"));
    notUseGroupMsgsChBox_->setObjectName(QStringLiteral("notUseGroupMsgsChBox"));
    externalPowerChBox_->setObjectName(QStringLiteral("externalPowerChBox"));

    // Filled before the connections below exist, so no signal from this first filling can reach a
    // setter of the controller.
    syncWidgets();

    auto* column = new QVBoxLayout(this);
    column->setSpacing(0);
    column->setContentsMargins(2, 2, 2, 2);
    // The stretch factors add up to 12: freqBox_ has 3 parts and ramUseBox_ 4, against 1 for each
    // other row.
    column->addWidget(freqBox_, 3);
    column->addWidget(ramUseBox_, 4);
    column->addWidget(check2usecChBox_, 1);
    column->addWidget(timeQuantBox_, 1);
    column->addWidget(timeoutBox_, 1);
    column->addWidget(notUseGroupMsgsChBox_, 1);
    column->addWidget(externalPowerChBox_, 1);

    ComConfController* target = &controller_;
    // clicked comes from a user's action and not from setChecked(), so syncWidgets() can set the
    // check boxes without calling these setters back.
    connect(check2usecChBox_, &QCheckBox::clicked, target, &ComConfController::set_check2usecInterval);
    connect(notUseGroupMsgsChBox_, &QCheckBox::clicked, target, &ComConfController::set_notUseGroupMsgs);
    connect(freqBox_, &FreqInputBox::valueChanged, target, &ComConfController::set_freq);
    connect(ramUseBox_, &RamUseInputBox::locationChanged, target, &ComConfController::set_ramLocation);
    connect(ramUseBox_, &RamUseInputBox::cutTo4kwChanged, target, &ComConfController::set_ramCutTo4kw);
    connect(timeQuantBox_, &TimeQuantInputBox::valueChanged, target, &ComConfController::set_timeQuant);
    connect(timeoutBox_, &TimeoutInputBox::valueChanged, target, &ComConfController::set_timeout);
    connect(externalPowerChBox_, &QCheckBox::clicked, target, &ComConfController::set_externalPower);
    connect(target, &ComConfController::need_resync, this, &ComConfInputBox::syncWidgets);
}

void ComConfInputBox::syncWidgets()
{
    const ComConfController& c = controller_;
    check2usecChBox_->setChecked(c.check2usecInterval());
    check2usecChBox_->setEnabled(c.enableChec2userInterval());
    notUseGroupMsgsChBox_->setChecked(c.notUseGroupMsgs());
    // A value without an entry (an old or edited file) shows no selection: an exception
    // leaving this slot would end the program, and the record must stay as it was read.
    ramUseBox_->showLocation(c.ramLocation());
    ramUseBox_->setRamOnCrystalSize(c.ramOnCrystalSize());
    ramUseBox_->setRamOnBoardSize(c.ramOnBoardSize());
    ramUseBox_->setCutTo4kw(c.ramCutTo4kw());
    // The choices are replaced before the value is shown, so that the value is looked up among the
    // entries of the record bound now.
    freqBox_->setAvailable(c.availableFreq());
    freqBox_->showValue(c.freq());
    timeQuantBox_->showValue(c.timeQuant());
    timeoutBox_->showValue(c.timeout());
    externalPowerChBox_->setChecked(c.externalPower());
    // A hidden box also gives up its row, because a layout skips hidden widgets.
    externalPowerChBox_->setVisible(c.controlPower());
}

void ComConfInputBox::set(ComConf* conf)
{
    // No direct syncWidgets() call is needed: the refresh comes back through need_resync, as it
    // does for a rebinding made through controller().
    controller_.bind(conf);
}

QString ComConfInputBox::timeoutText() const
{
    return timeoutBox_->currentText();
}

void ComConfInputBox::setRamUseEnabled(bool enabled)
{
    ramUseBox_->setEnabled(enabled);
}

void ComConfInputBox::setGroupMsgsEnabled(bool enabled)
{
    notUseGroupMsgsChBox_->setEnabled(enabled);
}
