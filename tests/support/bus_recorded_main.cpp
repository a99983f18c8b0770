// The program as it is, on the adapter library's build with the test hooks, which keeps the
// emulated bus's own record of what it carried: from before any adapter is opened to the end,
// written when the program ends (every orderly end returns from run_program) to the file
// TAVRIN_BUS_RECORD names, with the wall time of the bus's clock beside it (".wall"). Without
// that variable it records nothing. TAVRIN_CALL_LOG names a
// file for the adapter library's log of every call (thread, time, arguments, result): where a
// reader went wrong, the order of its calls against the bus's record shows how.
// TAVRIN_FAIL_CALL ("function:code:nth", say "msp_OpenEx:13:2") makes the nth call of that
// library function from the start fail with that code, as the adapter would refuse it.
// TAVRIN_HOLD_CALL ("function:us:nth", say "msp_WriteReg:100000:12") holds the nth call of that
// library function from the start for us microseconds before it runs (the library's delay
// hook), as a loaded machine holds the thread that makes it.
// TAVRIN_LIVE_CONTROLS names a file for the number of device controls still alive once the
// program has ended: one no device held any more and nobody deleted.
// TAVRIN_HOLD_AFTER_FIRST_MESSAGE="FUNCTION:US:COUNT[:MS]" holds, once the bus carried its first
// message (and MS milliseconds more, where given), each of the next COUNT calls of the library's
// FUNCTION for US microseconds before it runs (the library's delay hook), as a loaded machine
// holds the threads that make them: the watchers' first polls after the bus began are held then,
// or polls in the middle of the run.

#include "framework/core/device_control.h"
#include "framework/gui/main/run_program.h"
#include "tests/support/bus_record_file.h"

#include "varnix3_emu.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

// Arms the holds of TAVRIN_HOLD_AFTER_FIRST_MESSAGE from a thread of its own once the bus's record
// holds a message; stopped and joined at the end.
class HoldAfterFirstMessage {
public:
    HoldAfterFirstMessage()
    {
        const char* given = std::getenv("TAVRIN_HOLD_AFTER_FIRST_MESSAGE");
        char function[64] = {};
        unsigned long long us = 0;
        int count = 0;
        int laterMs = 0;
        if (given == nullptr || std::sscanf(given, "%63[^:]:%llu:%d:%d", function, &us, &count, &laterMs) < 3 ||
            count < 1)
            return;
        function_ = function;
        thread_ = std::thread([this, us, count, laterMs] {
            while (!stop_.load() && vx3emu_bus_trace_count(0) == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            const auto armAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(laterMs);
            while (!stop_.load() && std::chrono::steady_clock::now() < armAt)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            for (int nth = 1; nth <= count && !stop_.load(); ++nth)
                vx3emu_delay_call(function_.c_str(), nth, us);
        });
    }
    ~HoldAfterFirstMessage()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }

private:
    std::string function_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace

int main(int argc, char** argv)
{
    const char* record = std::getenv(fixture::kBusRecordVariable);
    const bool recorded = record != nullptr && *record != '\0';
    if (recorded && vx3emu_bus_trace(0, 1) != 0)
        return 1;
    const char* callLog = std::getenv("TAVRIN_CALL_LOG");
    const bool logged = callLog != nullptr && *callLog != '\0';
    if (logged)
        vx3emu_log_enable(1);
    const char* failCall = std::getenv("TAVRIN_FAIL_CALL");
    if (failCall != nullptr && *failCall != '\0') {
        char function[64] = {};
        int code = 0;
        int nth = 0;
        if (std::sscanf(failCall, "%63[^:]:%d:%d", function, &code, &nth) != 3
            || vx3emu_fail_call(function, code, nth, 0) != 0) {
            std::fprintf(stderr, "TAVRIN_FAIL_CALL=%s could not be armed\n", failCall);
            return 1;
        }
    }
    const char* holdCall = std::getenv("TAVRIN_HOLD_CALL");
    if (holdCall != nullptr && *holdCall != '\0') {
        char function[64] = {};
        unsigned long long us = 0;
        int nth = 0;
        if (std::sscanf(holdCall, "%63[^:]:%llu:%d", function, &us, &nth) != 3
            || vx3emu_delay_call(function, nth, us) != 0) {
            std::fprintf(stderr, "TAVRIN_HOLD_CALL=%s could not be armed\n", holdCall);
            return 1;
        }
    }
    int status = 0;
    {
        const HoldAfterFirstMessage holds;
        status = run_program(argc, argv);
    }
    if (logged) {
        if (std::FILE* f = std::fopen(callLog, "w")) {
            char line[512];
            for (int i = 0, n = vx3emu_log_count(); i < n; ++i)
                if (vx3emu_log_line(i, line, sizeof line) >= 0)
                    std::fprintf(f, "%s\n", line);
            std::fclose(f);
        }
    }
    const char* liveControls = std::getenv("TAVRIN_LIVE_CONTROLS");
    if (liveControls != nullptr && *liveControls != '\0') {
        if (std::FILE* f = std::fopen(liveControls, "w")) {
            std::fprintf(f, "%d\n", mko::core::DeviceControl::live_count());
            std::fclose(f);
        }
    }
    // The status stays the program's own: a test that finds no record says so.
    if (recorded && !(fixture::write_bus_record(record) && fixture::write_bus_wall_anchor(record)))
        std::fprintf(stderr, "the bus record %s could not be written\n", record);
    return status;
}
