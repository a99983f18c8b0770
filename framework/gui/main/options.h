#pragma once
// The program's own command-line options, parsed once at start-up after QApplication
// has taken the toolkit's options out of the argument vector.

#include "framework/core/device_cash.h"

#include <string>
#include <vector>

// The "sim" option: whether the simulator stands in for adapters, beside the hardware
// (on) or alone (only, shortset: the short set of simulated devices).
enum class SimOption { on = 0, off = 1, only = 2, shortset = 3 };

class Options {
public:
    // The one options object of the process.
    static Options& instance();

    // Parses the arguments (getopt_long_only: "-name", "--name", "=value" or the next
    // argument) into the fields. Returns every problem of the command line in one
    // Windows-1251 text followed by the usage text, or an empty text on success.
    // Fields are filled as parsing goes, also on failure. Can be called again on
    // another vector: the parser's state is reset first.
    std::string parse(int argc, char** argv);

    // Text fields point into the argument vector (it lives as long as the process);
    // null when the option is absent. They are file names in the local 8-bit encoding;
    // parse refuses one that encoding does not read back as it stands.
    bool wd = false;                       // accepted and stored, nothing reads it
    SimOption sim = SimOption::off;
    const char* workspace = nullptr;       // the project file
    const char* workdir = nullptr;         // folder of relative names and of the file dialogs
    const char* tempdir = nullptr;         // folder for temporary files
    const char* run_script = nullptr;      // script to run instead of waiting for the user
    bool script_run = false;               // "run-script" given, also without its value: nobody waits at the screen
    std::vector<std::string> script_args;  // Windows-1251, in command-line order
    bool temporary_workspace = false;
    CashOption cash = CashOption::automatic; // register cache
    const char* output_file = nullptr;     // file that receives the console lines
    bool cleardevices = false;
};
