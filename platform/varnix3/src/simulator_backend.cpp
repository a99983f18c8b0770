// The null driver's backend: the only caller of the simulator's callbacks. Each call
// clears the callback-error slot, calls, and turns a refusal into the error code of the
// call. It refuses (with 90) to pass an index, register or address the simulator would
// not expect, because the simulator checks nothing.
#include "backend.h"

#include "last_error.h"
#include "library.h"
#include "port.h"

namespace vx3 {

namespace {

constexpr int kMaxSimulatedAdapters = 16;

// Runs one callback and returns its error: the slot null_SetError filled, else `result`.
template <typename Call>
int32_t guarded(Library &lib, int index, Call &&call)
{
    begin_callback();
    const int32_t returned = call();
    int32_t error = end_callback();
    if (error == 0)
        error = returned;
    if (error != 0 && index >= 0 && size_t(index) < lib.adapters.size())
        ++lib.adapters[size_t(index)].stats.callback_errors;
    return error;
}

bool address_ok(const Adapter &adapter, int space, uint32_t address)
{
    return !adapter.open_handles.empty() && address < port::space_words(adapter, space);
}

bool index_ok(const Library &lib, int index)
{
    return lib.have_simulator && index >= 0 && size_t(index) < lib.adapters.size();
}

class SimulatorBackend final : public Backend {
public:
    int32_t count(Library &lib, int &out) override
    {
        out = 0;
        if (!lib.have_simulator)
            return 0;
        int n = 0;
        const int32_t error = guarded(lib, -1, [&] { n = lib.simulator.count(); return 0; });
        if (error != 0)
            return error;
        out = n < 0 ? 0 : (n > kMaxSimulatedAdapters ? kMaxSimulatedAdapters : n);
        return 0;
    }

    int32_t device_info(Library &lib, int index, const msp_DeviceInfoEx *&record) override
    {
        record = nullptr;
        if (!index_ok(lib, index))
            return MSP_ERR_INTERNAL_ALGORITHM;
        const null_DeviceTypeInfo *type = nullptr;
        return guarded(lib, index, [&] { return lib.simulator.device_info(index, &record, &type); });
    }

    int32_t open(Library &lib, int index) override
    {
        if (!index_ok(lib, index))
            return MSP_ERR_INTERNAL_ALGORITHM;
        return guarded(lib, index, [&] { return lib.simulator.open(index); });
    }

    int32_t close(Library &lib, int index) override
    {
        if (!index_ok(lib, index))
            return MSP_ERR_INTERNAL_ALGORITHM;
        return guarded(lib, index, [&] { return lib.simulator.close(index); });
    }

    int32_t read(Library &lib, Adapter &adapter, int space, uint32_t address, uint16_t &value) override
    {
        value = 0xFFFF;
        if (!lib.have_simulator || !address_ok(adapter, space, address))
            return MSP_ERR_INTERNAL_ALGORITHM;
        return guarded(lib, adapter.index, [&] {
            value = lib.simulator.read(adapter.index, space, address);
            return 0;
        });
    }

    int32_t write(Library &lib, Adapter &adapter, int space, uint32_t address, uint16_t value) override
    {
        if (!lib.have_simulator || !address_ok(adapter, space, address))
            return MSP_ERR_INTERNAL_ALGORITHM;
        return guarded(lib, adapter.index,
                       [&] { return lib.simulator.write(adapter.index, space, address, value); });
    }
};

} // namespace

Backend &simulator_backend()
{
    static SimulatorBackend backend;
    return backend;
}

} // namespace vx3
