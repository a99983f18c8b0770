// Opening a project of about 5 MB (640 stored configurations of a frame of messages each),
// sound and damaged: the time the workspace takes to hold, read and cut the file and load its
// descriptions, the best of several opens. Measure in a Release build folder:
//   ctest -L perf -R bench_project_open -V

#include "framework/io/project/workspace.h"
#include "tests/support/file_test_main.h"
#include "tests/support/files.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>

namespace {

// Also serves as the expected count for the sound project and as the free number written at its
// end.
constexpr int kBlocks = 640;
constexpr int kMessages = 40;
constexpr int kOpens = 5;

// Builds the text of one stored configuration. The number goes into the id, the confno and the
// name, so no two blocks share an id, while the 40 messages are the same in each block.
QByteArray block(int number)
{
    const QByteArray n = QByteArray::number(number);
    QByteArray text = "<CONFIGURATION id=\"cfg.BC.PCI#2#8." + n + "\" MODE=\"BC\">\n"
                      "  <description>\n    <DevConfigDesc>\n      <confId>\n        <DevConfigID>\n"
                      "          <mode>BC</mode>\n          <devId>PCI#2#8</devId>\n"
                      "          <confno>" + n + "</confno>\n        </DevConfigID>\n      </confId>\n"
                      "      <devtype></devtype>\n      <name>\xD0\x9A\xD0\xB0\xD0\xB4\xD1\x80 " + n + "</name>\n"
                      "      <lastSaved>0</lastSaved>\n      <rt>0</rt>\n    </DevConfigDesc>\n  </description>\n"
                      "  <config>\n    <BCConfig>\n      <frame>\n        <sequence>\n";
    for (int m = 0; m < kMessages; ++m)
        text += "          <msg>\n            <cmd>2822</cmd>\n            <gap>20</gap>\n"
                "            <data>\n              <sequence>1111 2222 3333 4444 5555 6666</sequence>\n"
                "            </data>\n          </msg>\n";
    text += "        </sequence>\n      </frame>\n    </BCConfig>\n  </config>\n</CONFIGURATION>";
    return text;
}

// An empty argument leaves its block sound. Damage can go into block 0 and into block 320, half of
// 640.
QByteArray project(const QByteArray& damage_in_first, const QByteArray& damage_in_middle)
{
    QByteArray text = "<TAVRIN_WORKSPACE>\n  <devices>\n    <sequence/>\n  </devices>\n"
                      "  <configurations>\n    <sequence>\n";
    for (int number = 0; number < kBlocks; ++number) {
        QByteArray one = block(number);
        // replace() changes each occurrence, so the damage is repeated in all 40 messages of the
        // block and not in the first alone.
        if (number == 0 && !damage_in_first.isEmpty())
            one.replace("<cmd>2822</cmd>", damage_in_first);
        if (number == kBlocks / 2 && !damage_in_middle.isEmpty())
            one.replace("<cmd>2822</cmd>", damage_in_middle);
        text += one + '\n';
    }
    // The blocks are numbered 0 to 639, so 640 is the first number not in use.
    text += "    </sequence>\n  </configurations>\n  <freeconfno>" + QByteArray::number(kBlocks) +
            "</freeconfno>\n</TAVRIN_WORKSPACE>\n";
    return text;
}

} // namespace

class BenchProjectOpen : public QObject {
    Q_OBJECT
private slots:
    void open_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("configurations"); // listed after the open
        QTest::newRow("sound") << project({}, {}) << kBlocks;
        // One configuration may be lost to the damage, which leaves 639 of 640.
        QTest::newRow("an inner tag misspelt in the middle block")
            << project({}, "<cmdd>2822</cmd>") << kBlocks - 1;
        // Read as one piece of XML, the comment would run from block 0 to the first --> in block
        // 320 and hide the blocks between. The expected 639 demands that only one configuration is
        // lost.
        QTest::newRow("a comment left open in the first block, closed by a later name")
            << project("<!-- left open <cmd>2822</cmd>", "<cmd>28--></cmd>") << kBlocks - 1;
    }

    void open()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, configurations);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("large.mkows"));
        QVERIFY(fixture::write_file(file, bytes));
        // A negative value marks that nothing has been measured yet; 0 would not do, as an open
        // may take less than a millisecond.
        qint64 best = -1;
        int listed = -1;
        for (int i = 0; i < kOpens; ++i) {
            // A new workspace for each pass, so that no open profits from what an earlier one left
            // in the object.
            mko::io::Workspace workspace;
            QElapsedTimer timer;
            timer.start();
            QCOMPARE(workspace.open(file, false), 0);
            // Read before the listing and the close, which keeps both out of the measured time.
            const qint64 elapsed = timer.elapsed();
            best = best < 0 ? elapsed : std::min(best, elapsed);
            listed = int(workspace.list_configs(nullptr, nullptr).size());
            workspace.close();
            // Puts the row's own bytes back, so the next pass meets the same damage and not the
            // saved form.
            QVERIFY(fixture::write_file(file, bytes)); // the close wrote it
        }
        // Dividing by 1 << 20 gives units of 1048576 bytes.
        qInfo("%s: %.1f MB opened in %lld ms (best of %d)", QTest::currentDataTag(), double(bytes.size()) / (1 << 20),
              best, kOpens);
        // Checks the count from the last pass; those of the earlier passes have been overwritten.
        QCOMPARE(listed, configurations);
    }
};

TAVRIN_FILE_TEST_MAIN(BenchProjectOpen)
#include "bench_project_open.moc"
