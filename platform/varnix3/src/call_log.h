#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace vx3 {

// One text line per API call, for tests that check facts with no visible effect
// (call order, calls that must not happen). Used under the library lock.
class CallLog {
public:
    bool enabled() const { return enabled_.load(std::memory_order_relaxed); }
    void set_enabled(bool on) { enabled_.store(on, std::memory_order_relaxed); }

    // `call` is "name(args) = result err=e"; the log adds sequence, thread and time.
    void append(uint64_t t_us, const std::string &call);
    int count() const { return int(lines_.size()); }
    const std::string *line(int i) const;
    void clear();

private:
    std::atomic<bool> enabled_{false};
    std::vector<std::string> lines_;
    uint64_t next_seq_ = 1;
};

// Small per-thread number for log lines (1 for the first thread that logs).
int thread_number();

} // namespace vx3
