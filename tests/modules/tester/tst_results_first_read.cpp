// A program whose first use of the tester is reading a result file: everything the reader
// needs (the classes a tag may name inside the frame) comes from the start-up list alone.
// Nothing else may run in this executable before the read.

#include "framework/io/archive.h"
#include "modules/tester/model/result_records.h"
#include "modules/tester/model/results_check.h"
#include "tests/support/test_main.h"

using namespace Tester;

class ResultsFirstReadTest : public QObject {
    Q_OBJECT

private slots:
    void resultFileIsTheFirstThingRead()
    {
        mko::io::DOMArchive archive;
        QCOMPARE(archive.load(QStringLiteral(TAVRIN_TESTER_GOLDEN_DIR "/one_message.tstres")), 0);
        ResSer results;
        QCOMPARE(readResults(archive, results), std::string());
        results.bindToFrame();

        const ATF_infoBlk& monitored = results.atf.infoMess.at(0).blocks.at(1);
        QCOMPARE(monitored.records.at(0).word, uint16_t(0xFFFF));
        QVERIFY(dynamic_cast<BlockMonitor*>(monitored.block));
        QVERIFY(dynamic_cast<WordMon*>(monitored.records.at(1).frameElement()));
        QVERIFY(dynamic_cast<WordGSW*>(results.fm.child(0)->child(0)->child(0)));
    }
};

TAVRIN_TEST_MAIN(ResultsFirstReadTest)
#include "tst_results_first_read.moc"
