// Loading time of the tester's frame and result files by their size: files of 1, 10, 100
// and 1000 times the messages of the largest golden file (one_message.tstres, one message),
// each read through the tester's own import. Prints, per file, its size, the CPU time of
// one load and that time per megabyte: a cost that grows with the file alone keeps the
// last column flat. Run in a Release build folder:
//   ctest -L perf -R bench_tester_files -V

#include "modules/tester/control/tst_files.h"
#include "tests/modules/tester/results_fixture.h"
#include "tests/support/bench_measures.h"
#include "tests/support/files.h"
#include "tests/support/test_main.h"

#include <QTemporaryDir>

namespace {

// The golden file's results with its one message (and its entries) `copies` times.
Tester::ResSer results_of(int copies)
{
    const Tester::ResSer one = fixture::oneMessageResults();
    Tester::ResSer results;
    for (int i = 0; i < copies; ++i) {
        results.fm.appendChild(one.fm.child(0));
        results.atf.infoMess.push_back(one.atf.infoMess.front());
    }
    results.bindToFrame();
    return results;
}

// CPU seconds of one call of `load`, averaged over at least half a second of calls.
template <class Load>
double seconds_per_load(Load load)
{
    int calls = 0;
    const double start = fixture::process_cpu_seconds();
    double spent = 0;
    do {
        load();
        ++calls;
        spent = fixture::process_cpu_seconds() - start;
    } while (spent < 0.5);
    return spent / calls;
}

} // namespace

class TesterFilesBench : public QObject {
    Q_OBJECT

private slots:
    void load_data()
    {
        QTest::addColumn<bool>("frame_only");
        QTest::addColumn<int>("copies");
        for (int copies : {1, 10, 100, 1000}) {
            QTest::addRow("frame x%d", copies) << true << copies;
            QTest::addRow("results x%d", copies) << false << copies;
        }
    }

    void load()
    {
        QFETCH(bool, frame_only);
        QFETCH(int, copies);
        QTemporaryDir dir;
        Tester::ResSer written = results_of(copies);
        const QString file = dir.filePath(frame_only ? QStringLiteral("bench.tstfrm") : QStringLiteral("bench.tstres"));
        if (frame_only)
            tst::saveFrame(written.fm, file);
        else
            tst::saveResults(written, file);
        const qint64 bytes = fixture::file_bytes(file).size();

        Tester::ResSer read;
        const double seconds = frame_only ? seconds_per_load([&] { tst::loadFrame(read.fm, file); })
                                          : seconds_per_load([&] { tst::loadResults(read, file); });
        QCOMPARE(read.fm.childCount(), copies);
        if (!frame_only)
            QCOMPARE(int(read.atf.infoMess.size()), copies);
        qInfo("%-7s x%-5d %9lld bytes %10.2f ms a load %8.1f ms/MB", frame_only ? "frame" : "results", copies,
              bytes, seconds * 1e3, seconds * 1e3 / (double(bytes) / (1 << 20)));
    }
};

TAVRIN_TEST_MAIN(TesterFilesBench)
#include "bench_tester_files.moc"
