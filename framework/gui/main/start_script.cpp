#include "framework/gui/main/start_script.h"

#include "framework/extAPI/script_runner.h"
#include "framework/extAPI/script_text.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <list>

bool start_script(const char* path, const std::vector<std::string>& script_args)
{
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "Error: Can not open for reading: %s\n", path);
        return false;
    }
    const QString script = mko::extAPI::script_text(file.readAll());
    file.close();

    const std::list<std::string> arguments(script_args.begin(), script_args.end());
    auto* runner = new mko::extAPI::ScriptRunner(script, arguments, QCoreApplication::instance());
    QTimer::singleShot(0, runner, &mko::extAPI::ScriptRunner::run);
    return true;
}
