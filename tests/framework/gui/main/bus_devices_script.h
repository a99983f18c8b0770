#pragma once
// A script run of the program with its devices running on the simulated bus: a terminal, a
// monitor and a controller in an endless frame, and what their trace files hold afterwards.

#include "framework/core/base/text.h"
#include "tests/support/files.h"
#include "framework/io/project/config_file.h"
#include "modules/bc/bc_config.h"
#include "modules/rt/config/rt_config.h"
#include "shared/trace/file_trace.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTextCodec>

#include <exception>

namespace fixture {

// Opens a terminal, a monitor and a controller (on the first free adapters able to), loads
// the controller's endless frame and the terminal's address, starts all three and says so;
// then `%1` decides how the script goes on.
inline const char kBusDevicesScript[] =
    "var names = {};\n" // each device's name, as the script's device list gives it
    "function open_in(mode, name) {\n"
    "  var device = Devices.find_device_which_support_such_mode(mode);\n"
    "  names[name] = Devices.get_info(device).name;\n"
    "  return Devices.open(device, name);\n"
    "}\n"
    "function ScriptMain(args) {\n"
    "  var rt = open_in(2, 'RT');\n"
    "  rt.load_config_from_file(args[1]);\n"
    "  rt.run();\n"
    "  var mt = open_in(4, 'MM');\n"
    "  mt.run();\n"
    "  var bc = open_in(1, 'BC');\n"
    "  bc.load_config_from_file(args[0]);\n"
    "  bc.run();\n"
    "  Runtime.wait(300);\n"
    "  Runtime.log('running');\n"
    "%1\n"
    "}\n";

// A receive of 3 words to terminal 5 and a transmit of 4 words from it, without end.
inline void write_bc_config(const QString& file)
{
    BcConfig config;
    BcMessageList& list = config.frame.messages;
    frame_insert_message(list, list.end(), bc::AceMsg(bc::MsgWords::compose(5, 1, 3, 0), 0x0080, 20));
    frame_insert_message(list, list.end(), bc::AceMsg(bc::MsgWords::compose(5, 2, 4, 1), 0x0080, 20));
    config.behaviour.repeatePassCount = 0;
    config.behaviour.period = 5;
    mko::io::save_device_config(&config, file);
}

inline void write_rt_config(const QString& file)
{
    RTConfig config;
    config.AllConf_.set_rtAddrv(5);
    mko::io::save_device_config(&config, file);
}

// Every trace file the devices left in `folder`: "name: count" for each that opens as a
// complete trace, "name: <what is wrong>" for each that does not.
inline QStringList trace_files_in(const QString& folder)
{
    QStringList seen;
    for (const QFileInfo& info : QDir(folder).entryInfoList({QStringLiteral("mkotrace*")}, QDir::Files)) {
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly)) {
            seen << info.fileName() + QStringLiteral(": cannot open");
            continue;
        }
        try {
            trace::FileTrace trace(file, 0);
            seen << info.fileName() + QStringLiteral(": ")
                    + (trace.openWarning().isEmpty() ? QString::number(trace.size()) : trace.openWarning());
        } catch (const std::exception& error) {
            seen << info.fileName() + QStringLiteral(": ") + to_qstring(error.what());
        }
    }
    return seen;
}

// Writes the script with `rest` in it into `folder` and gives the command line that runs it
// on the simulated bus with the configurations as its arguments, its trace files in
// `traces`. A kept project (`folder`/kept.mkows) keeps the devices' trace files after the
// end; a temporary one takes them along. Empty when the script cannot be written.
inline QStringList bus_script_run(const QString& folder, const QString& rest, bool temporary_project,
                                  const QString& traces, const QString& bc_config, const QString& rt_config)
{
    const QString script = QDir(folder).filePath(QStringLiteral("script.js"));
    if (!write_file(script, cp1251_codec()->fromUnicode(QString::fromLatin1(kBusDevicesScript).arg(rest))))
        return QStringList();
    const QStringList project_options =
        temporary_project ? QStringList{QStringLiteral("--temporary-workspace")}
                          : QStringList{QStringLiteral("-c"), QDir(folder).filePath(QStringLiteral("kept.mkows"))};
    return QStringList{QStringLiteral("--sim=on")} + project_options
           + QStringList{QStringLiteral("--tempdir=") + traces, QStringLiteral("--run-script=") + script,
                         QStringLiteral("--script-arg=") + bc_config, QStringLiteral("--script-arg=") + rt_config};
}

} // namespace fixture
