// A controller configuration written by hand in an editor (comments among the messages and
// inside values, data words over several lines, tabs, Windows line breaks), loaded by a script
// of the program and run once beside terminals 5 and 6: the emulated bus's own record of the
// run holds exactly the words the file names, in its order.

#include "framework/io/project/config_file.h"
#include "modules/rt/config/rt_config.h"
#include "tests/framework/extAPI/trace_script_run.h"
#include "tests/support/bus_record_file.h"
#include "tests/support/files.h"
#include "tests/support/test_main.h"

#include <QTemporaryDir>

namespace {

// Terminals 5 and 6 and the controller on the first free adapters that can be them, with the
// configurations args[1], args[2], args[0], started in that order.
const char kRoles[] = "[[2, 'RT', 1], [2, 'RT', 2], [1, 'BC', 0]]";

constexpr int kRunMs = 300;

// A receive of two words to terminal 5, a transmit of one word from terminal 6, a receive of
// 32 words to terminal 5, once: as a user touches up a file by hand.
const char kHandWritten[] = R"(<!-- bench frame, edited by hand -->
<CONFIGURATION MODE="BC">
  <config>
    <!-- the controller -->
    <BcConfig>
      <frame>
        <FRAME TYPE="BC">
          <messages>
            <!-- three messages -->
            <sequence>
              <!-- to terminal 5 -->
              <Message>
                <gaptime><!-- us -->300</gaptime>
                <bccw>0080</bccw>
                <cmd>29<!-- rt 5, sa 12 -->82</cmd>
                <data>
                  <sequence><!-- d -->AAAA	<!-- x --> BBBB </sequence>
                </data>
              </Message>
              <?editor mark?>
              <Message>
                <gaptime>300</gaptime>
                <bccw>0080</bccw>
                <cmd>
                  35A1
                </cmd>
              </Message>
              <Message>
                <bccw>0080</bccw>
                <cmd><![CDATA[2980]]></cmd>
                <data>
                  <sequence>
                    0001 0002 0003 0004 0005 0006 0007 0008
                    0009 000A 000B 000C 000D 000E 000F 0010
                    0011 0012 0013 0014 0015 0016 0017 0018
                    0019 001A 001B 001C 001D 001E 001F 0020
                  </sequence>
                </data>
              </Message>
              <!-- end of the frame -->
            </sequence>
          </messages>
        </FRAME>
      </frame>
      <behaviour>
        <BcLoopSettings>
          <repeatePassCount><!-- once -->1</repeatePassCount>
          <period>20</period>
        </BcLoopSettings>
      </behaviour>
    </BcConfig>
  </config>
</CONFIGURATION>
)";

// The words the file names, a message a line: the command word and the data words the
// controller sends.
const QStringList kNamed{
    QStringLiteral("2982 AAAA BBBB"), QStringLiteral("35A1"),
    QStringLiteral("2980 0001 0002 0003 0004 0005 0006 0007 0008 0009 000A 000B 000C 000D 000E 000F 0010 0011 0012 "
                   "0013 0014 0015 0016 0017 0018 0019 001A 001B 001C 001D 001E 001F 0020")};

// The controller's words of each message on the bus: its command word, then, for a receive,
// the data words that follow it (the terminal's status word comes after them).
QStringList controller_words(const fixture::BusMessages& sent)
{
    QStringList messages;
    for (const fixture::BusMessage& message : sent) {
        const bool receive = (message.command & 0x0400) == 0;
        const int subaddress = (message.command >> 5) & 31;
        const int count = receive && subaddress != 0 && subaddress != 31 ? ((message.command & 31) ? message.command & 31 : 32) : 0;
        QStringList words;
        for (size_t i = 0; i < message.words.size() && int(i) <= count; ++i)
            words << QStringLiteral("%1").arg(message.words[i], 4, 16, QLatin1Char('0')).toUpper();
        messages << words.join(QLatin1Char(' '));
    }
    return messages;
}

QStringList write_configs(const QString& folder, const QByteArray& frame)
{
    const QStringList files{folder + QStringLiteral("/hand.bccfg"), folder + QStringLiteral("/rt5.rtcfg"),
                            folder + QStringLiteral("/rt6.rtcfg")};
    fixture::write_file(files[0], frame);
    for (const int address : {5, 6}) {
        RTConfig terminal;
        terminal.AllConf_.set_rtAddrv(address);
        mko::io::save_device_config(&terminal, files[address - 4]);
    }
    return files;
}

} // namespace

class ScriptHandWrittenFrameTest : public QObject {
    Q_OBJECT
private slots:
    void frame_runs_exactly_its_words_data();
    void frame_runs_exactly_its_words();
};

void ScriptHandWrittenFrameTest::frame_runs_exactly_its_words_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("comments, a tab, words over several lines") << QByteArray(kHandWritten);
    QTest::newRow("the same with Windows line breaks") << QByteArray(kHandWritten).replace("\n", "\r\n");
}

void ScriptHandWrittenFrameTest::frame_runs_exactly_its_words()
{
    QFETCH(QByteArray, frame);
    QTemporaryDir dir;
    const QString traces = dir.filePath(QStringLiteral("traces"));
    const fixture::TraceScriptRun run =
        fixture::run_trace_script(dir.path(), traces, fixture::devices_script(kRoles), write_configs(dir.path(), frame),
                                  kRunMs, false, fixture::held_now_and_then(false));
    QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
    QString failure;
    const fixture::BusMessages sent = fixture::read_bus_record(run.busRecord, failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QCOMPARE(controller_words(sent), kNamed);
    // Each message was answered: the status word of its terminal follows its words.
    for (const fixture::BusMessage& message : sent)
        QVERIFY2(std::find(message.words.begin(), message.words.end(), uint16_t(message.command & 0xF800)) !=
                     message.words.end(),
                 qPrintable(QString::number(message.command, 16)));
}

TAVRIN_TEST_MAIN(ScriptHandWrittenFrameTest)
#include "tst_script_hand_written_frame.moc"
