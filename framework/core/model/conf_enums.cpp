/*
 * Registers the configuration enumerations with Qt; repeating the call is harmless, as Qt returns
 * the existing ids.
 */
#include "framework/core/model/conf_enums.h"

#include <QMetaType>

void register_conf_metatypes()
{
    qRegisterMetaType<Conf::Freq>();
    qRegisterMetaType<Conf::AvailableFreq>();
    qRegisterMetaType<Conf::RamLocation>();
    qRegisterMetaType<Conf::TimeQuant>();
    qRegisterMetaType<Conf::Timeout>();
}
