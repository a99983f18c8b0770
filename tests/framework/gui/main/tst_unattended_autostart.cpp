// A project saved with a device open, whose stored configuration or device record was
// changed by hand into something the reader refuses, started by the real program without
// a screen and with a script, as a scheduler starts a rig: the refusal is printed with the
// project file and the element, the program never waits on a box nobody sees, and the script
// runs where the start goes on. A start that gives up leaves the project file as it was; a run
// that went on ends writing it as Выход does, the refused configuration in it as it was
// written.

#include "tests/framework/gui/main/left_open_project.h"
#include "tests/framework/gui/main/program_runs.h"
#include "tests/support/files.h"
#include "tests/support/stored_configurations.h"
#include "tests/support/test_main.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>

using fixture::file_bytes;
using fixture::write_file;

namespace {

// Lists the devices that are open (script state 3) or running, then says it ran.
const char kScript[] = "function ScriptMain(args) {\n"
                       "  for (var i = 0; i < Devices.ndevices(); ++i)\n"
                       "    if (Devices.get_info(i).state > 2)\n"
                       "      Runtime.log(Devices.get_info(i).name + ' ' + Devices.get_info(i).state);\n"
                       "  Runtime.log('script ran');\n"
                       "  return ScriptReturnValue.ExitSuccess;\n"
                       "}\n";

// A simulated adapter of every module but the tester's, and one the tester's module takes.
const char kAdapter[] = "PCI#2#10";
const char kTesterAdapter[] = "VXI#1#2#4";

// The bytes with the first element `name` given the text `text`, or taken out when `text`
// is null; empty when the file holds no such element.
QByteArray with_element(const QByteArray& bytes, const QString& name, const QString& text)
{
    QString document = QString::fromUtf8(bytes);
    const QRegularExpression element(QStringLiteral("\\n *<%1>([^<]*)</%1>").arg(name));
    const QRegularExpressionMatch match = element.match(document);
    if (!match.hasMatch())
        return QByteArray();
    if (text.isNull())
        return document.remove(match.capturedStart(), match.capturedLength()).toUtf8();
    return document.replace(match.capturedStart(1), match.capturedLength(1), text).toUtf8();
}

// The bytes of the project's one stored configuration, as the file holds them.
QString stored_block(const QByteArray& project)
{
    const QString text = QString::fromUtf8(project);
    const QString key = QRegularExpression(QStringLiteral("<CONFIGURATION [^>]*id=\"([^\"]*)\"")).match(text).captured(1);
    return key.isEmpty() ? QString() : fixture::stored_block_text(text, key);
}

} // namespace

class UnattendedAutostartTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void damaged_project_is_told_and_the_run_goes_on_data();
    void damaged_project_is_told_and_the_run_goes_on();

private:
    QTemporaryDir dir_;
    QString script_;
    QMap<int, QByteArray> left_open_; // by mode: a project the program saved with that device open
};

void UnattendedAutostartTest::initTestCase()
{
    QVERIFY(dir_.isValid());
    script_ = dir_.filePath(QStringLiteral("list.js"));
    QVERIFY(write_file(script_, kScript));
    const QString log = dir_.filePath(QStringLiteral("made.log"));
    const QString made = dir_.filePath(QStringLiteral("made.mkows"));
    const QStringList on_made{QStringLiteral("--sim=on"), QStringLiteral("-c"), made,
                              QStringLiteral("--run-script=") + script_};
    QCOMPARE(fixture::run_program_process(on_made, dir_.path(), log).status, 0);
    const QByteArray clean = file_bytes(made);

    const struct {
        uint16_t mode;
        const char* adapter;
    } modules[] = {{1, kAdapter}, {2, kAdapter}, {4, kAdapter}, {0x20, kTesterAdapter}};
    for (const auto& module : modules) {
        QVERIFY(write_file(made, clean));
        const std::unique_ptr<mko::core::DeviceConfig> config = fixture::module_config(module.mode);
        config->mode = module.mode;
        const mko::DevConfigID stored = fixture::store_config_of(made, *config, module.adapter);
        QVERIFY(stored.confno >= 0);
        QVERIFY(fixture::mark_left_open(made, module.mode, module.adapter, stored));
        // The program reopens the device and saves the project as it writes it.
        const fixture::ProgramResult reopened = fixture::run_program_process(on_made, dir_.path(), log);
        QCOMPARE(reopened.status, 0);
        QCOMPARE(reopened.standard_output, QByteArray(module.adapter) + " 3\nscript ran\n");
        left_open_[module.mode] = file_bytes(made);
    }
}

void UnattendedAutostartTest::damaged_project_is_told_and_the_run_goes_on_data()
{
    QTest::addColumn<int>("mode");          // the module of the device left open
    QTest::addColumn<QString>("element");   // the element changed by hand
    QTest::addColumn<QString>("text");      // its new text; null: the element taken out
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("refused");      // the reader refuses the file, naming it
    QTest::addColumn<QByteArray>("listed"); // what the script lists; empty: it never ran

    const QByteArray closed = "script ran\n";
    const QByteArray open = QByteArray(kAdapter) + " 3\nscript ran\n";
    QTest::newRow("controller, period no number") << 1 << "period" << "abc" << 0 << true << closed;
    QTest::newRow("controller, timeout out of range") << 1 << "Response_Timeout" << "256" << 0 << true << closed;
    QTest::newRow("terminal, data word no number") << 2 << "Sync_Data" << "ZZZZ" << 0 << true << closed;
    QTest::newRow("terminal, timeout out of range") << 2 << "Response_Timeout" << "256" << 0 << true << closed;
    QTest::newRow("monitor, level no number") << 4 << "guilevel_" << "abc" << 0 << true << closed;
    QTest::newRow("monitor, frequency out of range") << 4 << "freq" << "9" << 0 << true << closed;
    QTest::newRow("tester, object type out of range") << 0x20 << "object_type" << "99" << 0 << true << closed;
    // A terminal address is five bits: the adapter would answer 32 as terminal 0.
    QTest::newRow("terminal, address 32") << 2 << "rtAddr" << "32" << 0 << true << closed;
    QTest::newRow("terminal, address -1") << 2 << "rtAddr" << "-1" << 0 << true << closed;
    // A number beyond 32 bits is refused, never clamped.
    QTest::newRow("controller, pass count beyond 32 bits")
        << 1 << "repeatePassCount" << "99999999999" << 0 << true << closed;
    QTest::newRow("device record, mode beyond 32 bits") << 1 << "demand_mode" << "99999999999" << 1 << true
                                                        << QByteArray();
    // An element the file lacks keeps its standard value, as in every file the program
    // reads (those written before the element existed): the device opens.
    QTest::newRow("controller, period missing") << 1 << "period" << QString() << 0 << false << open;
    // A device record the device manager cannot read: the start ends before any script.
    QTest::newRow("device record, mode no number") << 1 << "demand_mode" << "abc" << 1 << true << QByteArray();
    // A stored configuration's description that does not read sets that configuration aside
    // (the log names it): the device opens with a new one, and the run goes on.
    QTest::newRow("description, save time no number") << 1 << "lastSaved" << "abc" << 0 << false << open;
}

// Started as a scheduler starts a rig: no screen, a script, its output in a file.
void UnattendedAutostartTest::damaged_project_is_told_and_the_run_goes_on()
{
    QFETCH(int, mode);
    QFETCH(QString, element);
    QFETCH(QString, text);
    QFETCH(int, status);
    QFETCH(bool, refused);
    QFETCH(QByteArray, listed);

    const QString project = dir_.filePath(QStringLiteral("stand.mkows"));
    const QByteArray damaged = with_element(left_open_.value(mode), element, text);
    QVERIFY2(!damaged.isEmpty(), "the saved project has no such element");
    QVERIFY(write_file(project, damaged));
    const QString output = dir_.filePath(QStringLiteral("output.txt"));

    fixture::ProgramProcess program({QStringLiteral("--sim=on"), QStringLiteral("--workspace=") + project,
                                     QStringLiteral("--output-to-file=") + output,
                                     QStringLiteral("--run-script=") + script_},
                                    dir_.filePath(QStringLiteral("run.log")), dir_.path());
    const fixture::ProgramResult run = program.wait_for_end(30000);
    const QString printed = QString::fromLocal8Bit(file_bytes(output));
    const QString on_error = QString::fromLocal8Bit(run.standard_error);

    QVERIFY2(run.finished, "the program waited for ever"); // killed after 30 s
    QCOMPARE(run.status, status);
    if (status != 0) {
        QCOMPARE(file_bytes(project), damaged);
    } else {
        // Written as Выход writes it: the device as the run left it (closed when its
        // configuration was refused), and that configuration as the user wrote it, to mend.
        const char* adapter = mode == 0x20 ? kTesterAdapter : kAdapter;
        QCOMPARE(fixture::stored_demand_state(project, QLatin1String(adapter)), refused ? 2 : 4);
        if (refused) {
            QVERIFY(!stored_block(damaged).isEmpty());
            QCOMPARE(stored_block(file_bytes(project)), stored_block(damaged));
        }
    }
    const QString named = QStringLiteral("Файл проекта %1").arg(project);
    const QString value = QStringLiteral("элемента %1: \"%2\"").arg(element, text);
    if (!refused) {
        QCOMPARE(on_error, QString());
    } else if (status == 0) {
        // A box of the start-up: on standard error (no screen shows it) and on the console.
        QVERIFY2(on_error.contains(named) && on_error.contains(value), qPrintable(on_error));
        QVERIFY2(printed.contains(named) && printed.contains(value), qPrintable(printed));
    } else {
        // A failed start of a script run is printed where its errors go: the console.
        QVERIFY2(printed.contains(named) && printed.contains(value), qPrintable(printed));
    }
    if (listed.isEmpty())
        QVERIFY2(!printed.contains(QStringLiteral("script ran")), qPrintable(printed));
    else
        QVERIFY2(printed.endsWith(QString::fromUtf8(listed)), qPrintable(printed));
}

TAVRIN_TEST_MAIN(UnattendedAutostartTest)
#include "tst_unattended_autostart.moc"
