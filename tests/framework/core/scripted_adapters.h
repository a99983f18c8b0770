#pragma once
// Adapters whose description a test writes and changes at will, behind the adapter
// library's null driver: "PCI#2#8/2604" is a PCI adapter on bus 2, slot 8 of type 0x2604,
// "USB#11/2621" a USB adapter with serial 11 of type 0x2621, "NULL#5/2604" an adapter of
// bus type NULL numbered 5.

#include "framework/core/model/core_device_id.h"

#include "varnix3_emu.h"

#include <QStringList>

#include <string>
#include <vector>

namespace fixture {

class ScriptedAdapters {
public:
    // Starts the library afresh with these adapters.
    static void start(const QStringList& adapters);
    // Gives adapter `index` another type number; the library reports it from now on.
    static void set_type(int index, uint32_t type_id);
    // Adapter `index` is held by another program from now on (or free again).
    static void set_busy(int index, bool busy);
    // Gives adapter `index` another logic type (the bus chip's kind).
    static void set_logic_type(int index, uint32_t logic_type);

private:
    struct Adapter {
        msp_DeviceInfoEx record{};
        std::wstring serial;
    };
    static std::vector<Adapter>& adapters();
    static int open(int);
    static int close(int);
    static uint16_t read(int, int, uint32_t);
    static int write(int, int, uint32_t, uint16_t);
    static int count();
    static int device_info(int index, const msp_DeviceInfoEx** record, const null_DeviceTypeInfo** type);
};

// "PCI#2#8" → the identity; "USB#11" → serial 11; "NULL#5" → number 5.
mko::core::CoreDeviceId parse_identity(const QString& text);

} // namespace fixture
