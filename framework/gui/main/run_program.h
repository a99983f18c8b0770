#pragma once
// The program from start to end. `main` only calls run_program; tests call
// run_application in their own process, under their own QApplication.

// Sets up the log, creates the QApplication from the arguments (which takes the toolkit's
// options out of them) and runs run_application. Returns the process exit status.
int run_program(int& argc, char** argv);

// Everything after the QApplication exists: options, message output, application object,
// project, adapter library, simulation, main window, script and event loop, then the
// teardown in reverse order. Returns 64 for a refused command line, 1 for any other
// start-up failure, else the event loop's status: in script mode the script's (0 or 1),
// 2 (mko::core::kScriptInterruptedStatus) when the user closed the main window while the
// script still ran, 74 when the program's output could not be written (a full disk, a pipe
// whose reader left), 128 + n after the termination signal n.
int run_application(int argc, char** argv);
