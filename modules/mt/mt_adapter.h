#pragma once
// The adapter side of one bus-monitor device: it programs the adapter as monitor (mode,
// communication settings, stack sizes, the two stacks, the address filter), starts and
// stops recording, and owns the two stack handles and the register cache.

#include "framework/core/device_cash.h"

struct ComConf;

namespace mko::core {
class CoreDevice;
}
namespace mt {
class AddrMaskModel;
class StackSizes;
} // namespace mt

class MTAdapter {
public:
    // No stacks, not running.
    explicit MTAdapter(mko::core::CoreDevice* device);
    // Stops when running, destroys the stacks and releases the cache.
    ~MTAdapter();
    MTAdapter(const MTAdapter&) = delete;
    MTAdapter& operator=(const MTAdapter&) = delete;

    // Programs the adapter as monitor. Stacks left over by an earlier start or a failed stop
    // are destroyed first. Throws std::runtime_error "<step text>: <library text>" at the
    // first step that fails.
    void start(const ComConf& conf, const mt::AddrMaskModel& filter, const mt::StackSizes& sizes);
    // Steps of start; they throw the same way.
    void configure(const ComConf& conf);
    void apply_filter(const mt::AddrMaskModel& filter);

    // Start and stop recording: 0 or the library's error code. stop() destroys the stacks.
    int go();
    int stop();
    // Both stacks are destroyed and forgotten; the data stack's error first, else the command stack's.
    int destroy_stacks();

    // The device's current handle (it changes when start reopens the device).
    int handle() const;
    int cmd_stack() const { return cmdStack_; }
    int data_stack() const { return dataStack_; }
    DeviceCash* cash() { return &cash_; }
    bool running() const { return running_; }

private:
    mko::core::CoreDevice* device_;
    DeviceCash cash_;
    int cmdStack_ = 0;
    int dataStack_ = 0;
    bool running_ = false;
};
