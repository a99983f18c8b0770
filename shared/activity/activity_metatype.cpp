/*
 * Registers ActivityClasses with Qt's meta-type system under that name.
 */
#include "shared/activity/activity_metatype.h"

#include "framework/core/bus_stat.h"

void ActivityClasses_metatype_registrar()
{
    qRegisterMetaType<ActivityClasses>("ActivityClasses");
}
