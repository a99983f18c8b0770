// A project the program wrote itself, with three stored configurations (a controller that
// sends 2822 1234 5678 to terminal 5, a second controller left closed, whose block the program
// never touches, and terminal 5), damaged in an editor and started by the real program on the
// emulated bus with a script that runs the devices the project opens again. Judged by the
// bus's own record, the program's log and the project's bytes after the save: damage that one
// block confines takes that block alone (the log names it), a block with its own end tag stays
// on disk as it was written, and damage no block confines, or an entity nobody defined,
// refuses the project with the place, leaving the file as it was.

#include "framework/core/base/text.h"
#include "modules/bc/bc_config.h"
#include "modules/rt/config/rt_config.h"
#include "tests/framework/gui/main/left_open_project.h"
#include "tests/framework/gui/main/program_runs.h"
#include "tests/support/bus_record_file.h"
#include "tests/support/files.h"
#include "tests/support/stored_configurations.h"
#include "tests/support/test_main.h"

#include <QTemporaryDir>

using fixture::file_bytes;
using fixture::write_file;

namespace {

// Adapters of the emulated bus: the two controllers' keys sort before the terminal's, the
// closed controller's between the other two.
const char kController[] = "PCI#2#10";
const char kClosedController[] = "PCI#2#8";
const char kTerminal[] = "PCI#2#11";

const quint16 kCommand = 0x2822;    // terminal 5, subaddress 1, receive of two words
const quint16 kStatusWord = 0x2800; // terminal 5's answer

const char kEndScript[] = "function ScriptMain(args) { return ScriptReturnValue.ExitSuccess; }\n";

// Runs the terminal and the controller (args[0], args[1]) the start opened again, the frame
// once; says when either is not open.
const char kRunScript[] = "function numbered(name) {\n"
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
                          "  controller.run();\n"
                          "  controller.wait_for_end();\n"
                          "  terminal.stop();\n"
                          "  Runtime.log('ran');\n"
                          "  return ScriptReturnValue.ExitSuccess;\n"
                          "}\n";

// A frame of one receive to terminal 5, run once.
void set_frame(BcConfig& config, int subaddress, const std::vector<quint16>& data)
{
    auto words = bc::MsgWords::compose(5, subaddress, int(data.size()), 0);
    for (size_t i = 0; i < data.size(); ++i)
        words->data()[i] = data[i];
    frame_insert_message(config.frame.messages, config.frame.messages.end(), bc::AceMsg(std::move(words), 0x0080, 20));
    config.behaviour.repeatePassCount = 1;
}

// `bytes` with the first `from` after `after` (from the start when empty) replaced by `to`;
// empty when either is not there.
QByteArray damaged(QByteArray bytes, const QByteArray& from, const QByteArray& to, const QByteArray& after = {})
{
    const int start = after.isEmpty() ? 0 : bytes.indexOf(after);
    const int at = start < 0 ? -1 : bytes.indexOf(from, start);
    if (at < 0)
        return QByteArray();
    return bytes.replace(at, from.size(), to);
}

QByteArray id_of(const QString& key)
{
    return "id=\"" + key.toUtf8() + '"';
}

struct Run {
    int status = -1;
    QByteArray printed;
    QByteArray log;
    fixture::BusMessages sent;
};

} // namespace

class DamagedProjectBlocksTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void damage_takes_no_intact_block_data();
    void damage_takes_no_intact_block();

private:
    QString path(const QString& name) const { return dir_.filePath(name); }
    Run run(const QString& project);

    QTemporaryDir dir_;
    QByteArray saved_;  // the project as the program wrote it
    QByteArray closed_; // the closed controller's block in it
    QString closed_key_;
    QString controller_key_;
    QString terminal_key_;
};

Run DamagedProjectBlocksTest::run(const QString& project)
{
    const QString record = path(QStringLiteral("bus.txt"));
    const QString log = path(QStringLiteral("run.log"));
    QFile::remove(record);
    QFile::remove(log);
    QProcessEnvironment recorded;
    recorded.insert(QString::fromLatin1(fixture::kBusRecordVariable), record);
    fixture::ProgramProcess program({QStringLiteral("--sim=only"), QStringLiteral("--workspace=") + project,
                                     QStringLiteral("--run-script=") + path(QStringLiteral("run.js")),
                                     QStringLiteral("--script-arg"), QLatin1String(kController),
                                     QStringLiteral("--script-arg"), QLatin1String(kTerminal)},
                                    log, dir_.path(), recorded);
    const fixture::ProgramResult ended = program.wait_for_end();
    Run result;
    result.status = ended.status;
    result.printed = ended.standard_output + ended.standard_error;
    result.log = file_bytes(log);
    QString failure;
    result.sent = fixture::read_bus_record(record, failure);
    return result;
}

void DamagedProjectBlocksTest::initTestCase()
{
    QVERIFY(dir_.isValid());
    QVERIFY(write_file(path(QStringLiteral("end.js")), kEndScript));
    QVERIFY(write_file(path(QStringLiteral("run.js")), kRunScript));
    const QString project = path(QStringLiteral("made.mkows"));
    const QStringList on_made{QStringLiteral("--sim=only"), QStringLiteral("-c"), project,
                              QStringLiteral("--run-script=") + path(QStringLiteral("end.js"))};
    QCOMPARE(fixture::run_program_process(on_made, dir_.path(), path(QStringLiteral("made.log"))).status, 0);

    BcConfig controller;
    set_frame(controller, 1, {0x1234, 0x5678});
    const mko::DevConfigID controller_id = fixture::store_config_of(project, controller, kController);
    BcConfig closed;
    set_frame(closed, 2, {0x4444, 0x5555});
    const mko::DevConfigID closed_id = fixture::store_config_of(project, closed, kClosedController);
    RTConfig terminal;
    terminal.AllConf_.set_rtAddrv(5);
    const mko::DevConfigID terminal_id = fixture::store_config_of(project, terminal, kTerminal);
    QVERIFY(controller_id.confno >= 0 && closed_id.confno >= 0 && terminal_id.confno >= 0);
    QVERIFY(fixture::mark_left_open(project, 1, kController, controller_id));
    QVERIFY(fixture::mark_left_open(project, 2, kTerminal, terminal_id));
    // The program opens both again and writes the project as it writes it.
    QCOMPARE(fixture::run_program_process(on_made, dir_.path(), path(QStringLiteral("made.log"))).status, 0);

    saved_ = file_bytes(project);
    const QString text = QString::fromUtf8(saved_);
    controller_key_ = to_qstring(controller_id.key());
    closed_key_ = to_qstring(closed_id.key());
    terminal_key_ = to_qstring(terminal_id.key());
    closed_ = fixture::stored_block_text(text, closed_key_).toUtf8();
    QVERIFY(!closed_.isEmpty());
    // In this order in the file: the closed controller's block stands between the others.
    QVERIFY(saved_.indexOf(id_of(controller_key_)) < saved_.indexOf(closed_));
    QVERIFY(saved_.indexOf(closed_) < saved_.indexOf(id_of(terminal_key_)));
}

void DamagedProjectBlocksTest::damage_takes_no_intact_block_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("closed"); // the closed controller's block on disk after the run; empty: gone
    QTest::addColumn<QString>("logged");    // what the log says; empty: nothing of a stored configuration
    QTest::addColumn<QString>("refusal");   // the project is refused with this reason; empty: it opens

    const QString dropped = QStringLiteral("without its closing tag is dropped: \"%1\"").arg(closed_key_);
    const QString kept = QStringLiteral("the stored configuration \"%1\" is not well-formed XML").arg(closed_key_);
    const auto row = [&](const char* name, const QByteArray& bytes, const QByteArray& closed, const QString& logged,
                         const QString& refusal = QString()) {
        QVERIFY2(!bytes.isEmpty(), name);
        QTest::newRow(name) << bytes << closed << logged << refusal;
    };
    // The controls: the project as the program wrote it, and damage inside the closed block.
    row("as saved", saved_, closed_, QString());
    const QByteArray misspelt_inside = damaged(closed_, "</cmd>", "</cmdd>");
    row("an inner end tag misspelt in the closed block", damaged(saved_, closed_, misspelt_inside), misspelt_inside,
        kept);
    const QByteArray entity_inside = damaged(closed_, "</cmd>", "&bogus;</cmd>");
    row("an undefined entity in the closed block", damaged(saved_, closed_, entity_inside), entity_inside,
        kept + QStringLiteral(" (line %1: ").arg(saved_.left(saved_.indexOf(closed_)).count('\n') + 1 +
                                                   closed_.left(closed_.indexOf("</cmd>")).count('\n')));
    // The closed block loses its end tag: it alone is dropped.
    row("the closed block's end tag misspelt",
        damaged(saved_, "</CONFIGURATION>", "</CONFIGURATON>", closed_key_.toUtf8()), QByteArray(), dropped);
    row("the closed block's end tag deleted", damaged(saved_, "</CONFIGURATION>", "", closed_key_.toUtf8()), QByteArray(),
        dropped);
    // Markup between blocks is damage no block confines.
    // The reader stops where the tag "<x" cannot go on: at the '<' on the line after it.
    const int stray_line = saved_.left(saved_.indexOf(closed_)).count('\n') + 1;
    const QString place = QStringLiteral("файл проекта поврежден: ошибка в строке %1");
    row("a stray '<x' between the blocks", damaged(saved_, closed_, "<x\n    " + closed_), closed_, QString(),
        place.arg(stray_line + 1));
    row("a stray '<1' between the blocks", damaged(saved_, closed_, "<1\n    " + closed_), closed_, QString(),
        place.arg(stray_line));
    // An entity nobody defined, in the device records.
    QByteArray named = saved_;
    named.replace("<user-defined-name></user-defined-name>",
                  "<user-defined-name>\xD0\xA1\xD1\x82\xD0\xB5\xD0\xBD\xD0\xB4 &laquo;1&raquo;</user-defined-name>");
    const int first_name = named.indexOf("&laquo;");
    row("device names with an undefined entity", named, closed_, QString(),
        QStringLiteral("файл проекта поврежден: ошибка в строке %1").arg(named.left(first_name).count('\n') + 1));
    QByteArray alone = saved_;
    alone.replace("<user-defined-name></user-defined-name>", "<user-defined-name>&co;</user-defined-name>");
    row("device names an undefined entity alone", alone, closed_, QString(),
        QStringLiteral("файл проекта поврежден: ошибка в строке %1").arg(alone.left(alone.indexOf("&co;")).count('\n') + 1));
}

void DamagedProjectBlocksTest::damage_takes_no_intact_block()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, closed);
    QFETCH(QString, logged);
    QFETCH(QString, refusal);

    const QString project = path(QStringLiteral("damaged.mkows"));
    QVERIFY(write_file(project, bytes));
    const Run ran = run(project);
    const QString log = QString::fromUtf8(ran.log);

    if (!refusal.isEmpty()) {
        QVERIFY2(ran.status != 0, ran.printed.constData());
        QVERIFY2(QString::fromUtf8(ran.printed).contains(refusal), ran.printed.constData());
        // An entity is named in the reader's words that follow the place.
        for (const char* entity : {"laquo", "co"})
            if (bytes.contains(QByteArray("&") + entity + ';'))
                QVERIFY2(ran.printed.contains(QByteArray("\xC2\xAB") + entity + "\xC2\xBB") ||
                             ran.printed.contains(QByteArray("'") + entity + "'"),
                         ran.printed.constData());
        QVERIFY2(log.contains(refusal), qPrintable(log));
        QVERIFY(ran.sent.empty());
        QCOMPARE(file_bytes(project), bytes); // refused, and never changed
        return;
    }
    QVERIFY2(ran.status == 0 && ran.printed.contains("ran"), ran.printed.constData());
    // The controller sent its frame, and terminal 5 answered it with its configuration.
    QCOMPARE(ran.sent.size(), size_t(1));
    QStringList words;
    for (const uint16_t word : ran.sent.front().words)
        words << QString::number(word, 16);
    QCOMPARE(words.join(QLatin1Char(' ')), QStringLiteral("%1 1234 5678 %2").arg(kCommand, 0, 16).arg(kStatusWord, 0, 16));
    if (logged.isEmpty())
        QVERIFY2(!log.contains(QStringLiteral("stored configuration")), qPrintable(log));
    else
        QVERIFY2(log.contains(logged), qPrintable(log));

    // The closed controller's block as the file wrote it (or gone, as the log said), the
    // open devices' blocks under their keys (the program stores them again as it ends), and
    // no other block.
    const QByteArray saved = file_bytes(project);
    if (closed.isEmpty())
        QVERIFY(!saved.contains(closed_key_.toUtf8()));
    else
        QCOMPARE(saved.count(closed), 1);
    QCOMPARE(saved.count(id_of(controller_key_)), 1);
    QCOMPARE(saved.count(id_of(terminal_key_)), 1);
    QCOMPARE(saved.count("<CONFIGURATION"), closed.isEmpty() ? 2 : 3);
}

TAVRIN_TEST_MAIN(DamagedProjectBlocksTest)
#include "tst_damaged_project_blocks.moc"
