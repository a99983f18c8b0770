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

private:
    struct Rule { std::string function; int32_t code; int remaining; int sys_errno; };
    std::atomic<int> armed_{0};
    std::vector<Rule> rules_;
};

} // namespace vx3
