#pragma once
// The editing fronts of a BC configuration's settings. A controller edits a settings record
// that lives elsewhere (bound) or, until one is bound, its own default one. Every field has
// a getter, a setter slot "set_<field>" and a signal "<field>_changed"; a setter that gets
// the value already held does nothing, a new value is stored, announced by the field's
// signal and then by changed(). bind() re-points the controller and emits need_resync().

#include "modules/bc/bc_config.h"

#include <QObject>

#include <string>

// What every controller has: the bound record, changed(), need_resync(), force_resync(),
// bind(). `Self` is the controller, `Data` the record it edits.
#define BC_CONTROLLER_COMMON(Self, DataClass)                                                           \
public:                                                                                                 \
    using Data = DataClass;                                                                             \
    /* Edits `data`, or its own record when null. The holder keeps a bound record alive. */             \
    explicit Self(Data* data = nullptr) : data_(data ? data : &own_) {}                                 \
    /* Re-points the controller (its own record when null), then asks the widgets to resync. */         \
    void bind(Data* data)                                                                               \
    {                                                                                                   \
        data_ = data ? data : &own_;                                                                    \
        emit need_resync();                                                                             \
    }                                                                                                   \
    Q_SIGNAL void changed();                                                                            \
    Q_SIGNAL void need_resync();                                                                        \
    Q_SLOT void force_resync() { emit need_resync(); }                                                  \
                                                                                                        \
private:                                                                                                \
    template <class V>                                                                                  \
    void store(V Data::*field, const V& value, void (Self::*field_changed)(V))                          \
    {                                                                                                   \
        if (data_->*field == value)                                                                     \
            return;                                                                                     \
        data_->*field = value;                                                                          \
        emit(this->*field_changed)(value);                                                              \
        emit changed();                                                                                 \
    }                                                                                                   \
    Data own_;                                                                                          \
    Data* data_; /* never null */

// One field: getter, change signal and setter slot.
#define BC_CONTROLLER_FIELD(Self, Type, name)                                                           \
public:                                                                                                 \
    Type name() const { return data_->name; }                                                           \
    Q_SIGNAL void name##_changed(Type value);                                                           \
    Q_SLOT void set_##name(Type value) { store(&Data::name, value, &Self::name##_changed); }

class BcSettingsController : public QObject {
    Q_OBJECT
    BC_CONTROLLER_COMMON(BcSettingsController, BcSettings)
    BC_CONTROLLER_FIELD(BcSettingsController, BcSettings::FrameSize, maxFrameSize)
    BC_CONTROLLER_FIELD(BcSettingsController, bool, messageStopOnError)
    BC_CONTROLLER_FIELD(BcSettingsController, bool, frameStopOnError)
    BC_CONTROLLER_FIELD(BcSettingsController, bool, messageStopOnStatus)
    BC_CONTROLLER_FIELD(BcSettingsController, bool, frameStopOnStatus)
    BC_CONTROLLER_FIELD(BcSettingsController, bool, retryEnable)
    BC_CONTROLLER_FIELD(BcSettingsController, bool, doubleRetry)
    BC_CONTROLLER_FIELD(BcSettingsController, bool, retry1AltBus)
    BC_CONTROLLER_FIELD(BcSettingsController, bool, retry2AltBus)
    BC_CONTROLLER_FIELD(BcSettingsController, bool, retryOnStatus)
    BC_CONTROLLER_FIELD(BcSettingsController, bool, validNoDataOnError)
    BC_CONTROLLER_FIELD(BcSettingsController, bool, validNoDataOnBusy)
    BC_CONTROLLER_FIELD(BcSettingsController, BcSettings::ModeCodeSa, newModeCodeSa)
};

class BcBehaviourSettingsController : public QObject {
    Q_OBJECT
    BC_CONTROLLER_COMMON(BcBehaviourSettingsController, BcBehaviourSettings)
    BC_CONTROLLER_FIELD(BcBehaviourSettingsController, uint, repeatePassCount)
    BC_CONTROLLER_FIELD(BcBehaviourSettingsController, uint, period)
};

class BcOperationalSettingsController : public QObject {
    Q_OBJECT
    BC_CONTROLLER_COMMON(BcOperationalSettingsController, BcOperationalSettings)
    BC_CONTROLLER_FIELD(BcOperationalSettingsController, bool, storeWholeTrace)
    BC_CONTROLLER_FIELD(BcOperationalSettingsController, bool, extendedTraceInfo)
    BC_CONTROLLER_FIELD(BcOperationalSettingsController, bool, exportConfigIncludeFrame)
    BC_CONTROLLER_FIELD(BcOperationalSettingsController, int, guilevel)
    BC_CONTROLLER_FIELD(BcOperationalSettingsController, bool, estimateWithRetry)
    BC_CONTROLLER_FIELD(BcOperationalSettingsController, std::string, traceFileName)
};

// Stands for the configuration as a whole: the window forwards the other controllers'
// changed() into this one's and refreshes every widget on its need_resync(), which the
// configuration also asks for after it has been read (BcConfig::set_controller).
class BcConfigController : public QObject {
    Q_OBJECT
    BC_CONTROLLER_COMMON(BcConfigController, BcConfig)
};

#undef BC_CONTROLLER_COMMON
#undef BC_CONTROLLER_FIELD
