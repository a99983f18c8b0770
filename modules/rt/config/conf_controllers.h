#pragma once
// The editing fronts of the terminal's data records. A controller is bound to one record
// (its own embedded copy when given none); its set slots store a value only when it
// differs, then emit the field's change signal and changed(). need_resync() asks views to
// read everything again. Getters, signals and slots come from the tables of conf_fields.h,
// so `busControlAccepted` is read by deviceControlAcceptedv(), set by
// set_deviceControlAcceptedv(bool) and announced by deviceControlAcceptedv_changed(bool).

#include "modules/rt/config/conf_data.h"

#include <QObject>

class RTConfDataController : public QObject {
    Q_OBJECT

public:
    explicit RTConfDataController(RTConfData* data = nullptr);

    // Edits `data` from now on (the own record when null), then emits need_resync().
    void bind(RTConfData* data);
    const RTConfData& data() const { return *data_; }

#define RT_GETTER(type, field, stem, format) \
    type stem() const { return data_->field; }
    RT_CONF_DATA_FIELDS(RT_GETTER)
#undef RT_GETTER

signals:
    void changed();
    void need_resync();
#define RT_SIGNAL(type, field, stem, format) void stem##_changed(type value);
    RT_CONF_DATA_FIELDS(RT_SIGNAL)
#undef RT_SIGNAL

public slots:
    void force_resync();
#define RT_SETTER(type, field, stem, format) void set_##stem(type value);
    RT_CONF_DATA_FIELDS(RT_SETTER)
#undef RT_SETTER

private:
    RTConfData* data_;
    RTConfData own_;
};

class AllConfDataController : public QObject {
    Q_OBJECT

public:
    explicit AllConfDataController(AllConfData* data = nullptr);

    // Edits `data` from now on (the own record when null), then emits need_resync().
    void bind(AllConfData* data);
    const AllConfData& data() const { return *data_; }

#define RT_GETTER(type, field, stem, format) \
    type stem() const { return data_->field; }
    RT_ALL_CONF_DATA_FIELDS(RT_GETTER)
#undef RT_GETTER

signals:
    void changed();
    void need_resync();
#define RT_SIGNAL(type, field, stem, format) void stem##_changed(type value);
    RT_ALL_CONF_DATA_FIELDS(RT_SIGNAL)
#undef RT_SIGNAL

public slots:
    void force_resync();
#define RT_SETTER(type, field, stem, format) void set_##stem(type value);
    RT_ALL_CONF_DATA_FIELDS(RT_SETTER)
#undef RT_SETTER

private:
    AllConfData* data_;
    AllConfData own_;
};
