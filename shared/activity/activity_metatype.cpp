#include "shared/activity/activity_metatype.h"

#include "shared/trace/bus_stat.h"

void ActivityClasses_metatype_registrar()
{
    qRegisterMetaType<ActivityClasses>("ActivityClasses");
}
