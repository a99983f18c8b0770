#include "platform/os/panel_program.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace mko::os {

namespace {
constexpr int kStartTimeoutMs = 5000;
constexpr int kCloseGraceMs = 3000;
} // namespace

PanelProgram::PanelProgram() = default;

PanelProgram::~PanelProgram()
{
    if (!process_)
        return;
    // QProcess kills a program it still owns when destroyed; give it the chance to
    // close itself first.
    if (process_->state() != QProcess::NotRunning) {
        process_->terminate();
        process_->waitForFinished(kCloseGraceMs);
    }
}

bool PanelProgram::start(const QString& folder, const QString& program, const QStringList& arguments)
{
    if (running())
        return true;
    if (folder.isEmpty() || program.isEmpty() || program.contains(QLatin1Char('/')))
        return false;
    const QString path = QFileInfo(QDir(folder).filePath(program)).absoluteFilePath();
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start(path, arguments);
    if (!process->waitForStarted(kStartTimeoutMs))
        return false;
    process_ = std::move(process);
    return true;
}

bool PanelProgram::running()
{
    if (!process_)
        return false;
    // Lets QProcess notice an ended program without waiting for the event loop.
    if (process_->state() == QProcess::Running)
        process_->waitForFinished(0);
    if (process_->state() != QProcess::NotRunning)
        return true;
    process_.reset();
    return false;
}

void PanelProgram::ask_to_close()
{
    if (process_ && process_->state() != QProcess::NotRunning)
        process_->terminate();
}

} // namespace mko::os
