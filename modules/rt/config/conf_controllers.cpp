/*
 * Generates the setters of two record controllers from the field tables and routes them all
 * through one template. Each controller's data_ points at the bound record or at its own copy,
 * never at null, and binding asks views to read again instead of reporting single fields.
 */
#include "modules/rt/config/conf_controllers.h"

namespace {

// The set-slot rule shared by both controllers: store a differing value, then announce it.
template <class Controller, class Record, class T>
void store(Controller* controller, Record& record, T Record::*field, T value,
           void (Controller::*field_changed)(T))
{
    // Ends a loop between a view and its controller, since setting the same value again sends
    // nothing.
    if (record.*field == value)
        return;
    // Stored first, so slots of either signal read the new value through the getters.
    record.*field = value;
    emit(controller->*field_changed)(value);
    emit controller->changed();
}

} // namespace

// ---- RTConfDataController --------------------------------------------------------------

RTConfDataController::RTConfDataController(RTConfData* data) : data_(data ? data : &own_) {}

void RTConfDataController::bind(RTConfData* data)
{
    data_ = data ? data : &own_;
    emit need_resync();
}

void RTConfDataController::force_resync()
{
    emit need_resync();
}

// T is deduced from the member, the value and the signal alike, so a table row whose type differs
// from the member's does not compile.
#define RT_SETTER(type, field, stem, format)                                          \
    void RTConfDataController::set_##stem(type value)                                 \
    {                                                                                 \
        store(this, *data_, &RTConfData::field, value, &RTConfDataController::stem##_changed); \
    }
RT_CONF_DATA_FIELDS(RT_SETTER)
#undef RT_SETTER

// ---- AllConfDataController -------------------------------------------------------------

AllConfDataController::AllConfDataController(AllConfData* data) : data_(data ? data : &own_) {}

void AllConfDataController::bind(AllConfData* data)
{
    data_ = data ? data : &own_;
    emit need_resync();
}

void AllConfDataController::force_resync()
{
    emit need_resync();
}

#define RT_SETTER(type, field, stem, format)                                          \
    void AllConfDataController::set_##stem(type value)                                \
    {                                                                                 \
        store(this, *data_, &AllConfData::field, value, &AllConfDataController::stem##_changed); \
    }
RT_ALL_CONF_DATA_FIELDS(RT_SETTER)
#undef RT_SETTER
