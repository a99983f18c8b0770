#pragma once
// The editing front of one communication configuration: widgets and windows edit a
// configuration that lives elsewhere (bound) or, when none is given, the controller's own.

#include "framework/core/model/com_conf.h"

#include <QObject>

class ComConfController : public QObject {
    Q_OBJECT

public:
    // Binds the configuration, or the controller's own when null. The holder keeps the
    // bound configuration alive as long as it stays bound. Sends no signal.
    explicit ComConfController(ComConf* conf = nullptr);

    // Binds another configuration (the controller's own when null) without copying or
    // changing either, then asks the widgets to resync.
    void bind(ComConf* conf);

    bool check2usecInterval() const { return conf_->check2usecInterval; }
    bool enableChec2userInterval() const { return conf_->enableChec2userInterval; }
    bool notUseGroupMsgs() const { return conf_->notUseGroupMsgs; }
    Conf::RamLocation ramLocation() const { return conf_->ramLocation; }
    bool ramCutTo4kw() const { return conf_->ramCutTo4kw; }
    int ramOnCrystalSize() const { return conf_->ramOnCrystalSize; }
    int ramOnBoardSize() const { return conf_->ramOnBoardSize; }
    Conf::AvailableFreq availableFreq() const { return conf_->availableFreq; }
    Conf::Freq freq() const { return conf_->freq; }
    Conf::TimeQuant timeQuant() const { return conf_->timeQuant; }
    Conf::Timeout timeout() const { return conf_->timeout; }
    bool externalPower() const { return conf_->externalPower; }
    bool controlPower() const { return conf_->controlPower; }

signals:
    // After any field's own signal: the configuration was modified.
    void changed();
    // The bound configuration was replaced: widgets reread every field.
    void need_resync();
    void check2usecInterval_changed(bool);
    void enableChec2userInterval_changed(bool);
    void notUseGroupMsgs_changed(bool);
    void ramLocation_changed(Conf::RamLocation);
    void ramCutTo4kw_changed(bool);
    void ramOnCrystalSize_changed(int);
    void ramOnBoardSize_changed(int);
    void availableFreq_changed(Conf::AvailableFreq);
    void freq_changed(Conf::Freq);
    void timeQuant_changed(Conf::TimeQuant);
    void timeout_changed(Conf::Timeout);
    void externalPower_changed(bool);
    void controlPower_changed(bool);

public slots:
    void force_resync();
    // Each setter stores a new value and sends the field's signal, then changed();
    // the value already held sends nothing.
    void set_check2usecInterval(bool value);
    void set_enableChec2userInterval(bool value);
    void set_notUseGroupMsgs(bool value);
    void set_ramLocation(Conf::RamLocation value);
    void set_ramCutTo4kw(bool value);
    void set_ramOnCrystalSize(int value);
    void set_ramOnBoardSize(int value);
    void set_availableFreq(Conf::AvailableFreq value);
    void set_freq(Conf::Freq value);
    void set_timeQuant(Conf::TimeQuant value);
    void set_timeout(Conf::Timeout value);
    void set_externalPower(bool value);
    void set_controlPower(bool value);

private:
    template <class V>
    void store(V ComConf::*field, V value, void (ComConfController::*field_changed)(V));

    ComConf* conf_; // never null
    ComConf own_;
};
