/*
 * Passes reads and edits through to whichever configuration is bound. Every setter goes through
 * store(), which compares, writes and then signals, so widgets can stay in step without polling.
 * Replacing the configuration sends only need_resync, not the field signals, so a listener must
 * handle both routes.
 */
#include "framework/core/com_conf_controller.h"

// Only the address of own_ is taken here: conf_ is declared first, so own_ is not yet constructed.
ComConfController::ComConfController(ComConf* conf) : conf_(conf ? conf : &own_) {}

void ComConfController::bind(ComConf* conf)
{
    // own_ is not reset, so binding null again brings back the values it held before.
    conf_ = conf ? conf : &own_;
    emit need_resync();
}

void ComConfController::force_resync()
{
    // Serves code that wrote to the bound ComConf directly, since such writes pass by store() and
    // send nothing.
    emit need_resync();
}

template <class V>
void ComConfController::store(V ComConf::*field, V value, void (ComConfController::*field_changed)(V))
{
    // This also ends the loop between a widget and the controller: a widget that answers the
    // signal by setting the same value back stops here.
    if (conf_->*field == value)
        return;
    // The value is written before either signal, so a slot that calls the getters sees the new
    // state. With direct connections, a slot that sets another field has that field's signals,
    // changed() included, sent before this call's changed().
    conf_->*field = value;
    emit(this->*field_changed)(value);
    emit changed();
}

void ComConfController::set_check2usecInterval(bool value)
{
    store(&ComConf::check2usecInterval, value, &ComConfController::check2usecInterval_changed);
}

void ComConfController::set_enableChec2userInterval(bool value)
{
    store(&ComConf::enableChec2userInterval, value, &ComConfController::enableChec2userInterval_changed);
}

void ComConfController::set_notUseGroupMsgs(bool value)
{
    store(&ComConf::notUseGroupMsgs, value, &ComConfController::notUseGroupMsgs_changed);
}

void ComConfController::set_ramLocation(Conf::RamLocation value)
{
    store(&ComConf::ramLocation, value, &ComConfController::ramLocation_changed);
}

void ComConfController::set_ramCutTo4kw(bool value)
{
    store(&ComConf::ramCutTo4kw, value, &ComConfController::ramCutTo4kw_changed);
}

void ComConfController::set_ramOnCrystalSize(int value)
{
    store(&ComConf::ramOnCrystalSize, value, &ComConfController::ramOnCrystalSize_changed);
}

void ComConfController::set_ramOnBoardSize(int value)
{
    store(&ComConf::ramOnBoardSize, value, &ComConfController::ramOnBoardSize_changed);
}

void ComConfController::set_availableFreq(Conf::AvailableFreq value)
{
    store(&ComConf::availableFreq, value, &ComConfController::availableFreq_changed);
}

void ComConfController::set_freq(Conf::Freq value)
{
    store(&ComConf::freq, value, &ComConfController::freq_changed);
}

void ComConfController::set_timeQuant(Conf::TimeQuant value)
{
    store(&ComConf::timeQuant, value, &ComConfController::timeQuant_changed);
}

void ComConfController::set_timeout(Conf::Timeout value)
{
    store(&ComConf::timeout, value, &ComConfController::timeout_changed);
}

void ComConfController::set_externalPower(bool value)
{
    store(&ComConf::externalPower, value, &ComConfController::externalPower_changed);
}

void ComConfController::set_controlPower(bool value)
{
    store(&ComConf::controlPower, value, &ComConfController::controlPower_changed);
}
