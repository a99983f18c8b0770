#pragma once
// A project the program wrote itself, with three stored configurations: a controller that
// sends 2822 1111 2222 to terminal 5, left running; a second controller with 2843 3333 4444
// 5555, left closed, whose block the program never touches; and terminal 5, left running.
// And its run by the real program on the emulated bus with a script that runs the devices the
// project opens again: the bus's own record, the program's output and log.

#include "framework/core/base/text.h"
#include "modules/bc/bc_config.h"
#include "modules/rt/config/rt_config.h"
#include "tests/framework/gui/main/left_open_project.h"
#include "tests/framework/gui/main/program_runs.h"
#include "tests/support/bus_record_file.h"
#include "tests/support/files.h"
#include "tests/support/stored_configurations.h"

#include <QDir>
#include <QTest>

namespace fixture {

// Adapters of the emulated bus: the two controllers' keys sort before the terminal's, the
// closed controller's between the other two.
constexpr char kController[] = "PCI#2#10";
constexpr char kClosedController[] = "PCI#2#8";
constexpr char kTerminal[] = "PCI#2#11";

// What the controller sends to terminal 5 (subaddress 1, receive of two words), and the
// terminal's answer.
constexpr char kSent[] = "2822 1111 2222";
constexpr char kAnswer[] = " 2800";

// Runs the terminal and the controller (args[0], args[1]) the start opened again, the frame
// once; says when either is not open, and when the controller opened without a frame.
constexpr char kRunBothScript[] = "function numbered(name) {\n"
                                  "  for (var i = 0; i < Devices.ndevices(); ++i)\n"
                                  "    if (Devices.get_info(i).name == name && Devices.get_info(i).state == 3)\n"
                                  "      return i;\n"
                                  "  return -1;\n"
                                  "}\n"
                                  "function ScriptMain(args) {\n"
                                  "  var bc = numbered(args[0]);\n"
                                  "  var rt = numbered(args[1]);\n"
                                  "  if (bc < 0 || rt < 0) {\n"
                                  "    Runtime.log('not open');\n"
                                  "    return ScriptReturnValue.ExitSuccess;\n"
                                  "  }\n"
                                  "  var terminal = Devices.open_already_opened(rt);\n"
                                  "  terminal.run();\n"
                                  "  var controller = Devices.open_already_opened(bc);\n"
                                  "  try {\n"
                                  "    controller.run();\n"
                                  "    controller.wait_for_end();\n"
                                  "  } catch (error) {\n"
                                  "    Runtime.log('not run: ' + error);\n"
                                  "  }\n"
                                  "  terminal.stop();\n"
                                  "  Runtime.log('ran');\n"
                                  "  return ScriptReturnValue.ExitSuccess;\n"
                                  "}\n";

// `bytes` with the first `from` after `after` (from the start when empty) replaced by `to`;
// empty when either is not there.
inline QByteArray replaced_once(QByteArray bytes, const QByteArray& from, const QByteArray& to,
                                const QByteArray& after = {})
{
    const int start = after.isEmpty() ? 0 : bytes.indexOf(after);
    const int at = start < 0 ? -1 : bytes.indexOf(from, start);
    if (at < 0)
        return QByteArray();
    return bytes.replace(at, from.size(), to);
}

// The controller's messages as the bus carried them, each as its words in hexadecimal.
inline QStringList bus_words(const BusMessages& sent)
{
    QStringList words;
    for (const BusMessage& message : sent) {
        QStringList message_words;
        for (const uint16_t word : message.words)
            message_words << QString::number(word, 16);
        words << message_words.join(QLatin1Char(' '));
    }
    return words;
}

struct ProjectRun {
    int status = -1;
    QByteArray printed;
    QByteArray log;
    BusMessages sent;
};

class ThreeBlockProject {
public:
    // Made by the program in `folder`, which keeps the scripts and the runs' files.
    bool make(const QString& folder)
    {
        folder_ = folder;
        if (!write_file(path(QStringLiteral("end.js")),
                        "function ScriptMain(args) { return ScriptReturnValue.ExitSuccess; }\n") ||
            !write_file(path(QStringLiteral("run.js")), kRunBothScript))
            return false;
        const QString project = path(QStringLiteral("made.mkows"));
        const QStringList on_made{QStringLiteral("--sim=only"), QStringLiteral("-c"), project,
                                  QStringLiteral("--run-script=") + path(QStringLiteral("end.js"))};
        if (run_program_process(on_made, folder_, path(QStringLiteral("made.log"))).status != 0)
            return false;

        BcConfig controller;
        set_frame(controller, 1, {0x1111, 0x2222});
        const mko::DevConfigID controller_id = store_config_of(project, controller, kController);
        BcConfig closed;
        set_frame(closed, 2, {0x3333, 0x4444, 0x5555});
        const mko::DevConfigID closed_id = store_config_of(project, closed, kClosedController);
        RTConfig terminal;
        terminal.AllConf_.set_rtAddrv(5);
        const mko::DevConfigID terminal_id = store_config_of(project, terminal, kTerminal);
        if (controller_id.confno < 0 || closed_id.confno < 0 || terminal_id.confno < 0 ||
            !mark_left_open(project, 1, kController, controller_id, 5) ||
            !mark_left_open(project, 2, kTerminal, terminal_id, 5))
            return false;
        // The program opens both again and writes the project as it writes it.
        if (run_program_process(on_made, folder_, path(QStringLiteral("made.log"))).status != 0)
            return false;

        saved = file_bytes(project);
        const QString text = QString::fromUtf8(saved);
        controller_key = to_qstring(controller_id.key());
        closed_key = to_qstring(closed_id.key());
        terminal_key = to_qstring(terminal_id.key());
        controller_block = stored_block_text(text, controller_key).toUtf8();
        closed_block = stored_block_text(text, closed_key).toUtf8();
        terminal_block = stored_block_text(text, terminal_key).toUtf8();
        // In this order in the file.
        return closed_block.contains("<cmd>2843</cmd>") && saved.indexOf(controller_block) >= 0 &&
               saved.indexOf(controller_block) < saved.indexOf(closed_block) &&
               saved.indexOf(closed_block) < saved.indexOf(terminal_block);
    }

    QString path(const QString& name) const { return QDir(folder_).filePath(name); }

    // The real program started on `project` with the script that runs both devices.
    ProjectRun run(const QString& project) const
    {
        const QString record = path(QStringLiteral("bus.txt"));
        const QString log = path(QStringLiteral("run.log"));
        QFile::remove(record);
        QFile::remove(log);
        QProcessEnvironment recorded;
        recorded.insert(QString::fromLatin1(kBusRecordVariable), record);
        ProgramProcess program({QStringLiteral("--sim=only"), QStringLiteral("--workspace=") + project,
                                QStringLiteral("--run-script=") + path(QStringLiteral("run.js")),
                                QStringLiteral("--script-arg"), QLatin1String(kController),
                                QStringLiteral("--script-arg"), QLatin1String(kTerminal)},
                               log, folder_, recorded);
        const ProgramResult ended = program.wait_for_end();
        ProjectRun result;
        result.status = ended.status;
        result.printed = ended.standard_output + ended.standard_error;
        result.log = file_bytes(log);
        QString failure;
        result.sent = read_bus_record(record, failure);
        return result;
    }

    QByteArray saved; // the project as the program wrote it
    QByteArray controller_block; // the blocks in it, in their order in the file
    QByteArray closed_block;
    QByteArray terminal_block;
    QString controller_key;
    QString closed_key;
    QString terminal_key;

private:
    // A frame of one receive to terminal 5, run once.
    static void set_frame(BcConfig& config, int subaddress, const std::vector<quint16>& data)
    {
        auto words = bc::MsgWords::compose(5, subaddress, int(data.size()), 0);
        for (size_t i = 0; i < data.size(); ++i)
            words->data()[i] = data[i];
        frame_insert_message(config.frame.messages, config.frame.messages.end(),
                             bc::AceMsg(std::move(words), 0x0080, 20));
        config.behaviour.repeatePassCount = 1;
    }

    QString folder_;
};

} // namespace fixture
