#pragma once
// Runs of the real program for the start-up tests: as a second process (TAVRIN_BINARY),
// either to completion or kept running as the "other program" that holds a project.

#include "framework/io/project/workspace.h"

#include <QProcess>
#include <QTest>

namespace fixture {

struct ProgramResult {
    int status = -1;
    bool finished = false;
    QByteArray standard_output;
    QByteArray standard_error;
};

// Runs the program in `folder` with a log of its own (TAVRIN_LOG) and waits for its end.
inline ProgramResult run_program_process(const QStringList& arguments, const QString& folder, const QString& log)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TAVRIN_LOG"), log);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral(TAVRIN_BINARY), arguments);
    ProgramResult result;
    result.finished = process.waitForFinished(30000);
    if (!result.finished) {
        process.kill();
        process.waitForFinished();
    }
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.standard_output = process.readAllStandardOutput();
    result.standard_error = process.readAllStandardError();
    return result;
}

// The program running on `project_file`, which it holds until the end. A script that
// keeps the program running tells when the start-up is complete: only then is the
// project file no longer written by the start.
class ProgramHoldingProject {
public:
    explicit ProgramHoldingProject(const QString& project_file)
    {
        const QString script = project_file + QStringLiteral(".hold.js");
        QFile file(script);
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write("function ScriptMain(args) { Runtime.log('holding'); return ScriptReturnValue.ContinueExecution; }\n");
        file.close();

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("TAVRIN_LOG"), project_file + QStringLiteral(".holder.log"));
        process_.setProcessEnvironment(environment);
        process_.start(QStringLiteral(TAVRIN_BINARY),
                       {QStringLiteral("-c"), project_file, QStringLiteral("--run-script=") + script});
        while (!process_.canReadLine() && process_.waitForReadyRead(20000)) {
        }
        holds_ = process_.readLine().trimmed() == "holding" && mko::io::Workspace::is_file_busy(project_file);
    }
    ~ProgramHoldingProject()
    {
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    ProgramHoldingProject(const ProgramHoldingProject&) = delete;
    ProgramHoldingProject& operator=(const ProgramHoldingProject&) = delete;

    bool holds() const { return holds_; }

private:
    QProcess process_;
    bool holds_ = false;
};

} // namespace fixture
