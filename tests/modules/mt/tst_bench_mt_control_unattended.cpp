// The monitor's benchmark run as nobody watches it: held still now and then while the bus
// runs on (as on a loaded build machine), its monitor loses messages; the benchmark still
// ends by itself and tells the loss in its output, the stop's report of it included.
#include "tests/support/test_main.h"

#include <QElapsedTimer>
#include <QProcess>

#include <signal.h>

class TestBenchMtControlUnattended : public QObject {
    Q_OBJECT
private slots:
    void benchmarkThatLosesEndsAndPrintsTheLoss();
};

void TestBenchMtControlUnattended::benchmarkThatLosesEndsAndPrintsTheLoss()
{
    QProcess bench;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TAVRIN_MT_BENCH_SECONDS"), QStringLiteral("3"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    bench.setProcessEnvironment(environment);
    bench.setProcessChannelMode(QProcess::MergedChannels);
    bench.start(QStringLiteral(BENCH_MT_CONTROL), {QStringLiteral("intoTheStackRing")});
    QVERIFY(bench.waitForStarted());
    const pid_t pid = pid_t(bench.processId());

    // Holds of 0.7 s while it runs: the emulated bus catches up on each, at 41,667 messages a
    // second, far more than the adapter's stack of 4096 entries holds. Two minutes are
    // plenty for a run of 3 s; a benchmark waiting on a box nobody closes never ends.
    QElapsedTimer clock;
    clock.start();
    while (!bench.waitForFinished(500) && clock.elapsed() < 120000) {
        ::kill(pid, SIGSTOP);
        QTest::qSleep(700);
        ::kill(pid, SIGCONT);
    }
    const QString output = QString::fromUtf8(bench.readAll());
    if (bench.state() != QProcess::NotRunning) {
        bench.kill();
        bench.waitForFinished();
        QFAIL(qPrintable(QStringLiteral("the benchmark did not end:\n") + output.right(3000)));
    }
    QVERIFY2(bench.exitStatus() == QProcess::NormalExit && bench.exitCode() == 0, qPrintable(output.right(3000)));
    QVERIFY2(output.contains(QStringLiteral("reported: Число переполнений стека адаптера за время записи трассы")),
             qPrintable(output.right(3000)));
    QVERIFY2(output.contains(QStringLiteral("zero loss: missed")), qPrintable(output.right(3000)));
}

TAVRIN_TEST_MAIN(TestBenchMtControlUnattended)
#include "tst_bench_mt_control_unattended.moc"
