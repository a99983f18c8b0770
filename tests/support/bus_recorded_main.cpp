// The program as it is, on the adapter library's build with the test hooks, which keeps the
// emulated bus's own record of what it carried: from before any adapter is opened to the end,
// written when the program ends (every orderly end returns from run_program) to the file
// TAVRIN_BUS_RECORD names. Without that variable it records nothing. TAVRIN_CALL_LOG names a
// file for the adapter library's log of every call (thread, time, arguments, result): where a
// reader went wrong, the order of its calls against the bus's record shows how.

#include "framework/gui/main/run_program.h"
#include "tests/support/bus_record_file.h"

#include "varnix3_emu.h"

#include <cstdio>
#include <cstdlib>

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
    const int status = run_program(argc, argv);
    if (logged) {
        if (std::FILE* f = std::fopen(callLog, "w")) {
            char line[512];
            for (int i = 0, n = vx3emu_log_count(); i < n; ++i)
                if (vx3emu_log_line(i, line, sizeof line) >= 0)
                    std::fprintf(f, "%s\n", line);
            std::fclose(f);
        }
    }
    // The status stays the program's own: a test that finds no record says so.
    if (recorded && !fixture::write_bus_record(record))
        std::fprintf(stderr, "the bus record %s could not be written\n", record);
    return status;
}
