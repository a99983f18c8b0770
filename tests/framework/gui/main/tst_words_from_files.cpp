// A bus controller's configuration whose command or data word is no hexadecimal number, run
// by a script in the real program on the emulated bus: the load is refused with the message
// that names the element, and nothing goes on the bus (the bus's own record). A word that is
// a number goes on the bus as the file names it, which shows that the record sees the run.

#include "framework/io/project/config_file.h"
#include "modules/bc/bc_config.h"
#include "tests/framework/gui/main/bus_commands.h"
#include "tests/framework/gui/main/one_message_frame.h"
#include "tests/framework/gui/main/program_in_process.h"
#include "tests/support/files.h"
#include "tests/support/test_main.h"

#include <QDir>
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

} // namespace

class WordsFromFilesTest : public QObject {
    Q_OBJECT
private slots:
    void word_that_is_no_number_goes_nowhere_data();
    void word_that_is_no_number_goes_nowhere();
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
    const QString script = folder.filePath(QStringLiteral("run.js"));
    QVERIFY(fixture::write_file(script, loading_script(config).toUtf8()));
    const QString output = folder.filePath(QStringLiteral("out.txt"));

    QCOMPARE(vx3emu_bus_trace(0, 1), 0); // and forgets what an earlier run sent
    const int status = fixture::run_in_process(
        {QStringLiteral("--sim=only"), QStringLiteral("--temporary-workspace"),
         QStringLiteral("--tempdir=") + folder.path(), QStringLiteral("--output-to-file=") + output,
         QStringLiteral("--run-script=") + script},
        [] { return false; }, {});
    const QString printed = QString::fromUtf8(fixture::file_bytes(output));
    QVERIFY2(status == 0, qPrintable(printed));
    QCOMPARE(fixture::file_bytes(config), edited);
    if (refusal.isEmpty()) {
        QVERIFY2(printed.contains(QStringLiteral("ran")), qPrintable(printed));
        QCOMPARE(fixture::commands_on_the_bus(), QList<quint16>{kCommand});
        return;
    }
    QVERIFY2(printed.contains(QStringLiteral("refused: ")) && printed.contains(refusal), qPrintable(printed));
    QCOMPARE(fixture::commands_on_the_bus(), QList<quint16>());
}

TAVRIN_TEST_MAIN(WordsFromFilesTest)
#include "tst_words_from_files.moc"
