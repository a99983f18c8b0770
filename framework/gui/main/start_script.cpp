#include "framework/gui/main/start_script.h"

#include "framework/core/run_files.h"
#include "framework/extAPI/script_runner.h"
#include "framework/extAPI/script_text.h"
#include "framework/io/regular_file.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>
#include <list>

bool start_script(const char* path, const std::vector<std::string>& script_args)
{
    QFile file(QFile::decodeName(path));
    // A pipe would be waited on for a writer, and a device read without end, before the
    // event loop runs: nothing, not even a termination signal, would end the start.
    switch (mko::io::open_regular_file_for_reading(file)) {
    case mko::io::ReadOpen::opened: break;
    case mko::io::ReadOpen::not_regular:
        std::fprintf(stderr, "Error: Can not open for reading: %s: %s\n", path,
                     mko::io::not_regular_file_reason().toLocal8Bit().constData());
        return false;
    case mko::io::ReadOpen::failed:
        std::fprintf(stderr, "Error: Can not open for reading: %s\n", path);
        return false;
    }
    const QString script = mko::extAPI::script_text(file.readAll());
    file.close();
    // The script's own writes must not replace it, also where it is named relative to a
    // current folder that changes later.
    mko::core::set_script_file(QFileInfo(file).absoluteFilePath());

    const std::list<std::string> arguments(script_args.begin(), script_args.end());
    auto* runner = new mko::extAPI::ScriptRunner(script, arguments, QCoreApplication::instance());
    QTimer::singleShot(0, runner, &mko::extAPI::ScriptRunner::run);
    return true;
}
