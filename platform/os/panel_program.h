#pragma once
// A separate program that the user works with beside ours (an instrument's front panel):
// started by absolute path from a fixed folder with an argument list (no shell, no
// search path), watched, and asked to close.

#include <QString>
#include <QStringList>

#include <memory>

class QProcess;

namespace mko::os {

class PanelProgram {
public:
    PanelProgram();
    // Asks a running program to close and gives it a moment; one that still runs then ends.
    ~PanelProgram();
    PanelProgram(const PanelProgram&) = delete;
    PanelProgram& operator=(const PanelProgram&) = delete;

    // Starts "<folder>/<program>" with the arguments; true once it runs. A program that
    // is still running is kept and no second one is started.
    bool start(const QString& folder, const QString& program, const QStringList& arguments);

    // True while the program runs; a program seen finished is forgotten.
    bool running();

    // Asks the program to close (SIGTERM), as closing its window would; does not wait.
    void ask_to_close();

private:
    std::unique_ptr<QProcess> process_;
};

} // namespace mko::os
