// A project saved with a bus controller running, started without a screen and without a
// script, as a scheduler starts a rig: the question which devices to run again is printed on
// standard error and answered as its default button (OK) answers it, so the controller runs
// its frame again, on the emulated bus's own record of the run.

#include "tests/framework/gui/main/left_open_project.h"
#include "tests/framework/gui/main/one_message_frame.h"
#include "tests/framework/gui/main/program_runs.h"
#include "tests/support/bus_record_file.h"
#include "tests/support/files.h"
#include "tests/support/test_main.h"

#include <QTemporaryDir>

#include <csignal>

namespace {

const char kScript[] = "function ScriptMain(args) { return ScriptReturnValue.ExitSuccess; }\n";

// An adapter of the emulated bus that takes the controller.
const char kController[] = "PCI#2#10";

} // namespace

class UnattendedRestartTest : public QObject {
    Q_OBJECT
private slots:
    void device_left_running_runs_again_without_a_screen();
};

void UnattendedRestartTest::device_left_running_runs_again_without_a_screen()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString project = dir.filePath(QStringLiteral("stand.mkows"));
    const QString script = dir.filePath(QStringLiteral("end.js"));
    const QString log = dir.filePath(QStringLiteral("run.log"));
    QVERIFY(fixture::write_file(script, kScript));
    QCOMPARE(fixture::run_program_process({QStringLiteral("--sim=only"), QStringLiteral("-c"), project,
                                           QStringLiteral("--run-script=") + script},
                                          dir.path(), log)
                 .status,
             0);
    BcConfig config;
    fixture::set_one_message_frame(config);
    const mko::DevConfigID stored = fixture::store_config_of(project, config, kController);
    QVERIFY(stored.confno >= 0);
    QVERIFY(fixture::mark_left_open(project, 1, kController, stored, 5));

    const QString record = dir.filePath(QStringLiteral("bus.txt"));
    QProcessEnvironment recorded;
    recorded.insert(QString::fromLatin1(fixture::kBusRecordVariable), record);
    fixture::ProgramProcess program({QStringLiteral("--sim=only"), QStringLiteral("--workspace=") + project},
                                    log, dir.path(), recorded);
    const QString asked = QString::fromLocal8Bit(program.next_error_line_with("Автозапуск"));
    QCOMPARE(asked, QStringLiteral("stand - Автозапуск - TAVRIN: Перечисленные устройства готовы к работе\n"));
    const QString listed = QString::fromLocal8Bit(program.next_error_line_with("PCI"));
    QVERIFY2(listed.startsWith(QStringLiteral("[x] %1 КШ ").arg(QLatin1String(kController))), qPrintable(listed));
    // The frame of one message is sent at once; a second is plenty before the end.
    QTest::qWait(1000);
    const fixture::ProgramResult ended = program.terminate(30000);
    QVERIFY(ended.finished);
    QCOMPARE(ended.status, 128 + SIGTERM);

    QString failure;
    const fixture::BusMessages sent = fixture::read_bus_record(record, failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QCOMPARE(sent.size(), size_t(1));
    QCOMPARE(sent.front().command, fixture::kOneMessageCommand);
}

TAVRIN_TEST_MAIN(UnattendedRestartTest)
#include "tst_unattended_restart.moc"
