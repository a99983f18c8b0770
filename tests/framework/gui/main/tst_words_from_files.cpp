// A bus controller's configuration whose command or data word is no hexadecimal number, run
// by a script in the real program on the emulated bus: the load is refused with the message
// that names the element, and nothing goes on the bus (the bus's own record). A word that is
// a number goes on the bus as the file names it, which shows that the record sees the run.
// The same for a file touched up in an editor: a name or a truth word that names nothing, an
// element standing where a list of messages belongs, are refused the same way; a file that
// lacks the attribute MODE, or gives it as an element, runs as the configuration's class says.

#include "framework/io/project/config_file.h"
#include "modules/bc/bc_config.h"
#include "tests/framework/gui/main/bus_commands.h"
#include "tests/framework/gui/main/left_open_project.h"
#include "tests/framework/gui/main/one_message_frame.h"
#include "tests/framework/gui/main/program_in_process.h"
#include "tests/support/files.h"
#include "tests/support/stored_configurations.h"
#include "tests/support/test_main.h"

#include <QDir>
#include <QDomDocument>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "varnix3_emu.h"

namespace {

const quint16 kCommand = fixture::kOneMessageCommand;

QByteArray one_message_config()
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("frame.bccfg"));
    BcConfig config;
    fixture::set_one_message_frame(config);
    mko::io::save_device_config(&config, file);
    return fixture::file_bytes(file);
}

// The bytes with the text of the first element `name` that holds only text replaced.
QByteArray with_element_text(const QByteArray& bytes, const QString& name, const QString& text)
{
    QString document = QString::fromUtf8(bytes);
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("<%1>([^<]*)</%1>").arg(name)).match(document);
    if (!match.hasMatch())
        return QByteArray();
    return document.replace(match.capturedStart(1), match.capturedLength(1), text).toUtf8();
}

// Loads the configuration into a controller and runs its frame once; a refused load is
// printed and ends the script.
QString loading_script(const QString& config)
{
    return QStringLiteral("function ScriptMain(args) {\n"
                          "  var bc = Devices.open(Devices.find_device_which_support_such_mode(1), 'BC');\n"
                          "  try {\n"
                          "    bc.load_config_from_file('%1');\n"
                          "  } catch (e) {\n"
                          "    Runtime.log('refused: ' + e);\n"
                          "    return ScriptReturnValue.ExitSuccess;\n"
                          "  }\n"
                          "  bc.run();\n"
                          "  bc.wait_for_end();\n"
                          "  Runtime.log('ran');\n"
                          "  return ScriptReturnValue.ExitSuccess;\n"
                          "}\n")
        .arg(config);
}

// Runs the controller the program opened again from its project (the second device of the
// list, the first a controller can be); a refused run is printed and ends the script.
const char kRunningScript[] = "function ScriptMain(args) {\n"
                              "  try {\n"
                              "    var bc = Devices.open_already_opened(1);\n"
                              "    bc.run();\n"
                              "    bc.wait_for_end();\n"
                              "  } catch (e) {\n"
                              "    Runtime.log('refused: ' + e);\n"
                              "    return ScriptReturnValue.ExitSuccess;\n"
                              "  }\n"
                              "  Runtime.log('ran');\n"
                              "  return ScriptReturnValue.ExitSuccess;\n"
                              "}\n";

// The program, on the emulated bus, runs `script` with `project` (a temporary one when
// empty); what it printed, or the exit status and that. The bus's record is emptied first.
QString run_script(const QString& folder, const QString& script_text, const QString& project = QString())
{
    const QString script = QDir(folder).filePath(QStringLiteral("run.js"));
    const QString output = QDir(folder).filePath(QStringLiteral("out.txt"));
    QFile::remove(output);
    if (!fixture::write_file(script, script_text.toUtf8()) || vx3emu_bus_trace(0, 1) != 0)
        return QStringLiteral("not started");
    const QString workspace =
        project.isEmpty() ? QStringLiteral("--temporary-workspace") : QStringLiteral("--workspace=") + project;
    const int status = fixture::run_in_process({QStringLiteral("--sim=only"), workspace,
                                                QStringLiteral("--tempdir=") + folder,
                                                QStringLiteral("--output-to-file=") + output,
                                                QStringLiteral("--run-script=") + script},
                                               [] { return false; }, {});
    const QString printed = QString::fromUtf8(fixture::file_bytes(output));
    return status == 0 ? printed : QStringLiteral("status %1: %2").arg(status).arg(printed);
}

QString run_loading_script(const QString& folder, const QString& config, const QString& project = QString())
{
    return run_script(folder, loading_script(config), project);
}

// `bytes` with each pattern of `edits` (pattern, replacement, pattern, ...) replaced; empty
// when a pattern is not found.
QByteArray edited(const QByteArray& bytes, const QStringList& edits)
{
    QString text = QString::fromUtf8(bytes);
    for (int i = 0; i + 1 < edits.size(); i += 2) {
        const QRegularExpression pattern(edits[i]);
        if (!pattern.match(text).hasMatch())
            return QByteArray();
        text.replace(pattern, edits[i + 1]);
    }
    return text.toUtf8();
}

// Runs the script of the controller's file `config` (holding `bytes`): the file stays as it
// was, and either the frame ran, its command word on the bus, or the load was refused with
// `refusal` and nothing went on the bus.
void judge_run(const QString& folder, const QString& config, const QByteArray& bytes, const QString& refusal)
{
    const QString printed = run_loading_script(folder, config);
    QVERIFY2(!printed.startsWith(QLatin1String("status")), qPrintable(printed));
    QCOMPARE(fixture::file_bytes(config), bytes);
    if (refusal.isEmpty()) {
        QVERIFY2(printed.contains(QStringLiteral("ran")), qPrintable(printed));
        QCOMPARE(fixture::commands_on_the_bus(), QList<quint16>{kCommand});
        return;
    }
    QVERIFY2(printed.contains(QStringLiteral("refused: ")) && printed.contains(refusal), qPrintable(printed));
    QCOMPARE(fixture::commands_on_the_bus(), QList<quint16>());
}

} // namespace

class WordsFromFilesTest : public QObject {
    Q_OBJECT
private slots:
    void word_that_is_no_number_goes_nowhere_data();
    void word_that_is_no_number_goes_nowhere();
    void configuration_edited_by_hand_data();
    void configuration_edited_by_hand();
    void project_edited_by_hand_data();
    void project_edited_by_hand();
};

void WordsFromFilesTest::word_that_is_no_number_goes_nowhere_data()
{
    QTest::addColumn<QString>("element");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("refusal"); // empty: the file is loaded and its frame runs

    const auto refused = [](const char* element, const char* shown) {
        return QStringLiteral("Недопустимое значение элемента %1: \"%2\"")
            .arg(QLatin1String(element), QString::fromUtf8(shown));
    };
    QTest::newRow("command word as written") << "cmd" << "2822" << QString();
    QTest::newRow("command word ZZZZ") << "cmd" << "ZZZZ" << refused("cmd", "ZZZZ");
    QTest::newRow("command word empty") << "cmd" << "" << refused("cmd", "");
    QTest::newRow("command word 28G3") << "cmd" << "28G3" << refused("cmd", "28G3");
    QTest::newRow("data word 00G2") << "sequence" << "0001 00G2 " << refused("data", "00G2");
    QTest::newRow("control word") << "bccw" << "0080h" << refused("bccw", "0080h");
}

void WordsFromFilesTest::word_that_is_no_number_goes_nowhere()
{
    QFETCH(QString, element);
    QFETCH(QString, text);
    QFETCH(QString, refusal);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QByteArray edited = with_element_text(one_message_config(), element, text);
    QVERIFY2(!edited.isEmpty(), "the saved file has no such element");
    const QString config = folder.filePath(QStringLiteral("frame.bccfg"));
    QVERIFY(fixture::write_file(config, edited));

    judge_run(folder.path(), config, edited, refusal);
}

void WordsFromFilesTest::configuration_edited_by_hand_data()
{
    QTest::addColumn<QStringList>("edits"); // pattern, replacement, ...
    QTest::addColumn<QString>("refusal");   // empty: the file is loaded and its frame runs

    const auto row = [](const char* name, const QStringList& edits, const QString& refusal = QString()) {
        QTest::newRow(name) << edits << refusal;
    };
    const auto bad_value = [](const char* element, const char* shown) {
        return QStringLiteral("Недопустимое значение элемента %1: \"%2\"").arg(QLatin1String(element), QLatin1String(shown));
    };
    row("as saved", {});
    // The configuration's class says what the file holds; the attribute only repeats it.
    row("MODE left out", {QStringLiteral(" MODE=\"BC\""), QString()});
    row("MODE as a child element",
        {QStringLiteral("<CONFIGURATION MODE=\"BC\">"), QStringLiteral("<CONFIGURATION>\n  <MODE>BC</MODE>")});
    // Without the list's wrapper the message's own fields stood for four messages.
    row("message without the list wrapper",
        {QStringLiteral("<messages>\\s*<sequence>"), QStringLiteral("<messages>"),
         QStringLiteral("</sequence>\\s*</messages>"), QStringLiteral("</messages>")},
        QStringLiteral("Посторонний элемент в списке элемента messages: \"gaptime\" (ожидается Message)"));
    row("message under another name", {QStringLiteral("<Message>"), QStringLiteral("<Msg>"),
                                       QStringLiteral("</Message>"), QStringLiteral("</Msg>")},
        QStringLiteral("Посторонний элемент в списке элемента messages: \"Msg\" (ожидается Message)"));
    // Names that name nothing: read as 0 they were the shortest time-out and the other clock.
    row("time-out misspelt",
        {QStringLiteral(">Timeout_18_5usec<"), QStringLiteral(">Timeout_130us<")},
        bad_value("Response_Timeout", "Timeout_130us"));
    row("clock misspelt", {QStringLiteral(">Freq16MHz<"), QStringLiteral(">Freq12Mhz<")},
        bad_value("freq", "Freq12Mhz"));
    row("truth word in lower case", {QStringLiteral("<retryEnable>FALSE<"), QStringLiteral("<retryEnable>true<")},
        bad_value("retryEnable", "true"));
    row("truth word NO", {QStringLiteral("<retryEnable>FALSE<"), QStringLiteral("<retryEnable>NO<")});
    // Quoted as written: the field holds it as 4294967295.
    row("negative period", {QStringLiteral("<period>[^<]*<"), QStringLiteral("<period>-1<")}, bad_value("period", "-1"));
    // Read without the reference to an entity nobody defined, the word was 2823.
    const QByteArray saved = one_message_config();
    const int line = saved.left(saved.indexOf("<cmd>")).count('\n') + 1;
    row("an entity nobody defined in a word", {QStringLiteral("<cmd>2822<"), QStringLiteral("<cmd>28&x;23<")},
        QStringLiteral("Ссылка на сущность &x;, которая нигде не определена (строка %1)").arg(line));
}

// A controller's file touched up in an editor, loaded by a script and run once: what it
// names goes on the bus (the bus's own record), and what names nothing is refused with the
// element named, nothing on the bus.
void WordsFromFilesTest::configuration_edited_by_hand()
{
    QFETCH(QStringList, edits);
    QFETCH(QString, refusal);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QByteArray bytes = edited(one_message_config(), edits);
    QVERIFY2(!bytes.isEmpty(), "the saved file has no such text");
    const QString config = folder.filePath(QStringLiteral("frame.bccfg"));
    QVERIFY(fixture::write_file(config, bytes));

    judge_run(folder.path(), config, bytes, refusal);
}

void WordsFromFilesTest::project_edited_by_hand_data()
{
    QTest::addColumn<QString>("edit"); // of fixture::edited_project
    QTest::addColumn<bool>("runs");    // the stored frame runs; else the controller has none

    QTest::newRow("as saved") << "" << true;
    QTest::newRow("block commented out") << "comment out" << false;
    QTest::newRow("old copy commented out after the block") << "old copy" << true;
    QTest::newRow("comment naming the element before the block") << "comment before" << true;
    QTest::newRow("id in single quotes") << "single quotes" << true;
    QTest::newRow("blanks around the equals sign") << "blanks around =" << true;
    QTest::newRow("blank in the end tag") << "blank in end tag" << true;
    QTest::newRow("comment naming the section near the top") << "section in comment" << true;
    QTest::newRow("name a CDATA section holding the end tag") << "CDATA name" << true;
    QTest::newRow("document type line") << "document type" << true;
    QTest::newRow("document type, block commented out") << "document type+comment out" << false;
    QTest::newRow("document type, old copy commented out") << "document type+old copy" << true;
    QTest::newRow("document type, id in single quotes") << "document type+single quotes" << true;
    QTest::newRow("document type, name a CDATA section") << "document type+CDATA name" << true;
    // Damaged in a block of its own (which is not loaded), the project still opens.
    QTest::newRow("damaged elsewhere") << "damaged copy" << true;
    QTest::newRow("damaged elsewhere, block commented out") << "damaged copy+comment out" << false;
    QTest::newRow("damaged elsewhere, old copy commented out") << "damaged copy+old copy" << true;
    QTest::newRow("damaged elsewhere, id in single quotes") << "damaged copy+single quotes" << true;
    QTest::newRow("damaged elsewhere, name a CDATA section") << "damaged copy+CDATA name" << true;
    QTest::newRow("document type, damaged elsewhere, old copy") << "document type+damaged copy+old copy" << true;
}

// A project touched up by hand whose controller was open when it was saved: the program opens
// the controller again with its stored configuration, and a script runs it. What the block
// holds goes on the bus (the bus's own record), a block in a comment does not, and the save
// at the end leaves no live block the user did not write: a damaged one stays as it was
// written, and the rest is well-formed.
void WordsFromFilesTest::project_edited_by_hand()
{
    QFETCH(QString, edit);
    QFETCH(bool, runs);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString config = folder.filePath(QStringLiteral("frame.bccfg"));
    QVERIFY(fixture::write_file(config, one_message_config()));
    const QString project = folder.filePath(QStringLiteral("project.mkows"));
    const QString made = run_loading_script(folder.path(), config, project);
    QVERIFY2(made.contains(QStringLiteral("ran")), qPrintable(made));

    // The controller's record names the stored configuration and was open when saved.
    QDomDocument document;
    const QList<QDomElement> blocks = fixture::stored_block_elements(fixture::file_bytes(project), document);
    QCOMPARE(blocks.size(), 1);
    const QString key = blocks.front().attribute(QStringLiteral("id"));
    const QDomElement id = blocks.front().firstChildElement(QStringLiteral("description")).firstChildElement()
                               .firstChildElement(QStringLiteral("confId")).firstChildElement();
    const QString device = id.firstChildElement(QStringLiteral("devId")).text();
    // The script's end wrote the controller it left open as open, in its mode: the next start
    // opens it again.
    QCOMPARE(fixture::stored_record_field(project, device, QStringLiteral("demand_state")),
             std::optional<QString>(QStringLiteral("4")));
    QCOMPARE(fixture::stored_record_field(project, device, QStringLiteral("demand_mode")),
             std::optional<QString>(QStringLiteral("1")));
    const QString text = QString::fromUtf8(fixture::file_bytes(project));
    const fixture::EditedProject edited = fixture::edited_project(text, key, edit);
    QVERIFY(fixture::write_file(project, edited.text.toUtf8()));

    const QString printed = run_script(folder.path(), QLatin1String(kRunningScript), project);
    QVERIFY2(!printed.startsWith(QLatin1String("status")), qPrintable(printed));
    // A damaged block stays as the file spelt it, and the save around it is well-formed.
    QByteArray saved = fixture::file_bytes(project);
    if (!edited.damaged.isEmpty()) {
        QCOMPARE(saved.count(edited.damaged.toUtf8()), 1);
        saved.replace(edited.damaged.toUtf8(), QByteArray());
    }
    QString not_read;
    QVERIFY2(document.setContent(saved, &not_read),
             qPrintable(QStringLiteral("the saved project is not well-formed: ") + not_read));
    QStringList live;
    for (const QDomElement& block : fixture::stored_block_elements(saved, document))
        live << block.elementsByTagName(QStringLiteral("cmd")).at(0).toElement().text();
    if (runs) {
        QVERIFY2(printed.contains(QStringLiteral("ran")), qPrintable(printed));
        QCOMPARE(fixture::commands_on_the_bus(), QList<quint16>{kCommand});
        QCOMPARE(live, QStringList{QStringLiteral("2822")});
        return;
    }
    QVERIFY2(printed.contains(QStringLiteral("refused: ")), qPrintable(printed));
    QCOMPARE(fixture::commands_on_the_bus(), QList<quint16>());
    QVERIFY2(!live.contains(QStringLiteral("2822")), qPrintable(live.join(QLatin1Char(' '))));
}

TAVRIN_TEST_MAIN(WordsFromFilesTest)
#include "tst_words_from_files.moc"
