#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace vx3 {

// Armed failures for named API calls. Used under the library lock; when nothing
// is armed, checking costs one relaxed atomic load.
class FaultInjection {
public:
    struct Fault { int32_t code; int sys_errno; };

    bool arm(const char *function, int code, int nth, int sys_errno);
    void clear();
    // True when this call of `function` must fail; counts down the armed rules.
    bool take(const char *function, Fault &fault);

    // Delays: the nth next call of `function` is held back by `us` before it runs.
    bool arm_delay(const char *function, int nth, uint64_t us);
    bool delays_armed() const { return delays_armed_.load(std::memory_order_relaxed) != 0; }
    // Sum of the delays due on this call of `function`; counts down the armed ones.
    uint64_t take_delay(const char *function);

private:
    struct Rule { std::string function; int32_t code; int remaining; int sys_errno; };
    std::atomic<int> armed_{0};
    std::vector<Rule> rules_;

    struct Delay { std::string function; int remaining; uint64_t us; };
    std::atomic<int> delays_armed_{0};
    std::vector<Delay> delays_;
};

} // namespace vx3
