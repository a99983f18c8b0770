// Controller configuration and frame files written or touched up by hand in an editor, read
// from disk by the program's own readers: each either reads as the words it holds say, or is
// refused with the element named and changes nothing. The expected frames are the words the
// file itself names.

#include "framework/core/base/text.h"
#include "modules/bc/bc_config.h"
#include "modules/bc/bc_files.h"
#include "tests/support/files.h"
#include "tests/support/test_main.h"

#include <QTemporaryDir>

#include <stdexcept>

using bc::AceMsg;
using bc::MsgWords;

namespace {

// A receive of two words to terminal 5 (2982 AAAA BBBB), then a transmit of one word from
// terminal 6 (35A1), once, every 2 ms.
const char kCleanConfig[] = R"(<CONFIGURATION MODE="BC">
  <config>
    <BcConfig>
      <frame>
        <FRAME TYPE="BC">
          <messages>
            <sequence>
              <Message>
                <gaptime>100</gaptime>
                <bccw>0080</bccw>
                <cmd>2982</cmd>
                <data>
                  <sequence>AAAA BBBB </sequence>
                </data>
              </Message>
              <Message>
                <bccw>0080</bccw>
                <cmd>35A1</cmd>
              </Message>
            </sequence>
          </messages>
        </FRAME>
      </frame>
      <behaviour>
        <BcLoopSettings>
          <repeatePassCount>1</repeatePassCount>
          <period>20</period>
        </BcLoopSettings>
      </behaviour>
    </BcConfig>
  </config>
</CONFIGURATION>
)";

// The same frame alone, as a frame file holds it.
const char kCleanFrame[] = R"(<FRAME TYPE="BC">
  <messages>
    <sequence>
      <Message>
        <gaptime>100</gaptime>
        <bccw>0080</bccw>
        <cmd>2982</cmd>
        <data>
          <sequence>AAAA BBBB </sequence>
        </data>
      </Message>
      <Message>
        <bccw>0080</bccw>
        <cmd>35A1</cmd>
      </Message>
    </sequence>
  </messages>
</FRAME>
)";

// In the form frame_words() produces. 2982 is 00101 0 01100 00010, a receive with two data words;
// 35A1 has its T/R bit set and so no data words here.
const char kCleanWords[] = "0:2982 AAAA BBBB|1:35A1";

// The frame as "index:command data...", messages joined by "|".
QString frame_words(const BcFrame& frame)
{
    QStringList messages;
    for (const AceMsg& message : frame.messages) {
        // Pads with zeros to four hexadecimal digits, so a word such as 0x1 reads 0001.
        QString text = QStringLiteral("%1:%2").arg(message.index).arg(message.words->cmd(), 4, 16, QLatin1Char('0'));
        for (int i = 0; i < message.words->data_count(); ++i)
            text += QStringLiteral(" %1").arg(message.words->data()[i], 4, 16, QLatin1Char('0'));
        // QString::arg writes hexadecimal digits in lower case; the expected texts use capitals.
        messages << text.toUpper();
    }
    return messages.join(QLatin1Char('|'));
}

// What the device held before the file: two messages of its own, three passes.
void fill_before(BcConfig& config)
{
    // Address 1, subaddress 1, one word, receive: 2048 + 32 + 1 = 0x0821, the first word of
    // kBeforeWords.
    auto words = MsgWords::compose(1, 1, 1, 0);
    words->data()[0] = 0x1234;
    BcMessageList& list = config.frame.messages;
    // No index is given here; the numbers 0 and 1 that kBeforeWords expects come from the
    // insertion.
    frame_insert_message(list, list.end(), AceMsg(std::move(words), 0x0080, 7));
    frame_insert_message(list, list.end(), AceMsg(MsgWords::compose(2, 3, 0, 1), 0x0080, 0));
    // Three passes and a period of 50 differ from the 1 and 20 in the clean file, so a value that
    // was read can be told from one that was left alone.
    config.behaviour.repeatePassCount = 3;
    config.behaviour.period = 50;
}

const char kBeforeWords[] = "0:0821 1234|1:1460";

// Replaces every occurrence, which the row with Windows line breaks relies on; the other rows need
// a text specific enough to hit just the intended place.
QString replaced(const char* clean, const QString& from, const QString& to)
{
    return QString::fromUtf8(clean).replace(from, to);
}

} // namespace

// One test with many rows: a row is an edit of the clean texts, tried on the configuration file
// and on the frame file where the edited text occurs in both.
class BcHandWrittenFilesTest : public QObject {
    Q_OBJECT
private slots:
    void file_runs_as_written_or_is_refused_data();
    void file_runs_as_written_or_is_refused();
};

void BcHandWrittenFilesTest::file_runs_as_written_or_is_refused_data()
{
    // Must match a clean text exactly, indentation included. A text found in neither file fails
    // the row.
    QTest::addColumn<QString>("from");      // the text of the clean file that is changed
    QTest::addColumn<QString>("to");        // what stands there instead
    // Doubles as the switch between the two outcomes, so a row that expects a frame can never
    // leave it empty.
    QTest::addColumn<QString>("words");     // the frame read; empty: the file is refused
    QTest::addColumn<QString>("gaptime");   // of the first message read, or the refused element
    // Compared only when a whole configuration is accepted; rows that expect a refusal carry 0.
    QTest::addColumn<int>("passes");        // repeatePassCount read

    // The leading spaces match the configuration only. The frame file is indented less, so rows
    // built on this text or on the next one skip it.
    const QString first = QStringLiteral("              <Message>\n                <gaptime>");
    const QString last = QStringLiteral("              </Message>\n            </sequence>");
    const QString words = QStringLiteral("<sequence>AAAA BBBB </sequence>");
    const QString clean = QString::fromLatin1(kCleanWords);

    // Comments and processing instructions carry nothing, wherever they stand.
    QTest::newRow("comment before the first message")
        << first << "<!-- a comment -->\n" + first << clean << "100" << 1;
    QTest::newRow("comment after the last message")
        << last << "              </Message>\n<!-- a comment -->\n            </sequence>" << clean << "100" << 1;
    QTest::newRow("processing instruction among the messages")
        << last << "              </Message>\n<?pi something?>\n            </sequence>" << clean << "100" << 1;
    QTest::newRow("comment first in messages")
        << "<messages>" << "<messages><!-- m -->" << clean << "100" << 1;
    QTest::newRow("comment first in config") << "<config>" << "<config><!-- c -->" << clean << "100" << 1;
    QTest::newRow("comment first in the frame's field") << "<frame>" << "<frame><!-- f -->" << clean << "100" << 1;
    // The text on both sides of the comment joins to 2982, as if the comment were not there.
    QTest::newRow("comment inside a command word")
        << "<cmd>2982</cmd>" << "<cmd>29<!-- x -->82</cmd>" << clean << "100" << 1;
    QTest::newRow("comment first in the data words")
        << words << "<sequence><!-- d -->AAAA BBBB </sequence>" << clean << "100" << 1;
    // The spaces around the comment keep the words apart. The last row of this table has no spaces
    // there and is refused.
    QTest::newRow("comment between the data words")
        << words << "<sequence>AAAA <!-- x --> BBBB</sequence>" << clean << "100" << 1;
    QTest::newRow("comment first in the gap") << "<gaptime>100</gaptime>" << "<gaptime><!-- us -->3000</gaptime>"
                                              << clean << "3000" << 1;
    // 7 differs both from the file's 1 and from the 3 the device held, so it can only come from
    // this element.
    QTest::newRow("comment first in the pass count")
        << "<repeatePassCount>1</repeatePassCount>" << "<repeatePassCount><!-- seven -->7</repeatePassCount>" << clean
        << "100" << 7;
    QTest::newRow("CDATA command word") << "<cmd>2982</cmd>" << "<cmd><![CDATA[2982]]></cmd>" << clean << "100" << 1;
    QTest::newRow("values on lines of their own")
        << "<cmd>2982</cmd>" << "<cmd>\n   2982\n</cmd>" << clean << "100" << 1;

    // A configuration without a frame keeps the device's, numbered as it was.
    const QString config = QString::fromUtf8(kCleanConfig);
    // Cuts out the whole element from its indentation to its line break. The search is
    // case-sensitive, so the inner FRAME tags do not match, and 9 is the length of "</frame>" with
    // the line break.
    const int frame_at = config.indexOf(QLatin1String("      <frame>"));
    const QString frame = config.mid(frame_at, config.indexOf(QLatin1String("</frame>\n")) + 9 - frame_at);
    // The frame and its gap of 7 stay from before, while the pass count of 1 comes from the file:
    // the missing part alone is left as it was.
    QTest::newRow("configuration without a frame") << frame << QString() << QString::fromLatin1(kBeforeWords) << "7"
                                                   << 1;

    // Any white space separates data words.
    QTest::newRow("a tab between data words") << words << "<sequence>AAAA\tBBBB</sequence>" << clean << "100" << 1;
    QTest::newRow("data words on lines of their own")
        << words << "<sequence>\n  AAAA\n  BBBB\n</sequence>" << clean << "100" << 1;
    QTest::newRow("Windows line breaks") << "\n" << "\r\n" << clean << "100" << 1;
    // In 2980 the count field is 0, which means 32 words, so the list must hold exactly 32 to
    // agree with the command.
    QTest::newRow("32 data words, eight to a line")
        << "<cmd>2982</cmd>\n                <data>\n                  " + words
        << "<cmd>2980</cmd>\n<data><sequence>\n"
           "0001 0002 0003 0004 0005 0006 0007 0008\n"
           "0009 000A 000B 000C 000D 000E 000F 0010\n"
           "0011 0012 0013 0014 0015 0016 0017 0018\n"
           "0019 001A 001B 001C 001D 001E 001F 0020\n"
           "</sequence>"
        << "0:2980 0001 0002 0003 0004 0005 0006 0007 0008 0009 000A 000B 000C 000D 000E 000F 0010 0011 0012 0013 "
           "0014 0015 0016 0017 0018 0019 001A 001B 001C 001D 001E 001F 0020|1:35A1"
        << "100" << 1;

    // Text among elements says something the reader cannot tell: refused, the element named.
    QTest::newRow("stray text among the messages")
        << last << "              </Message>\nstray\n            </sequence>" << QString() << "sequence" << 0;
    QTest::newRow("stray text among a message's fields")
        << "<bccw>0080</bccw>\n                <cmd>2982</cmd>" << "<bccw>0080</bccw> 35A1 <cmd>2982</cmd>"
        << QString() << "Message" << 0;
    QTest::newRow("data words beside their sequence")
        << "<data>\n                  " + words << "<data>AAAA " + words << QString() << "data" << 0;

    // A number its field cannot hold: refused, never clamped or wrapped.
    QTest::newRow("gap beyond 16 bits") << "<gaptime>100</gaptime>" << "<gaptime>70000</gaptime>" << QString()
                                        << "gaptime" << 0;
    // The field is an unsigned 16-bit number; -1 must not wrap round to 65535.
    QTest::newRow("negative gap") << "<gaptime>100</gaptime>" << "<gaptime>-1</gaptime>" << QString() << "gaptime"
                                  << 0;
    QTest::newRow("pass count beyond 32 bits")
        << "<repeatePassCount>1</repeatePassCount>" << "<repeatePassCount>99999999999</repeatePassCount>" << QString()
        << "repeatePassCount" << 0;
    QTest::newRow("period beyond 32 bits") << "<period>20</period>" << "<period>99999999999</period>" << QString()
                                           << "period" << 0;
    // 65536 would fit a 32-bit number, so the size of the type does not catch it; the limit of
    // 65535 has to be checked separately.
    QTest::newRow("period beyond its 16-bit register") << "<period>20</period>" << "<period>65536</period>"
                                                       << QString() << "period" << 0;
    // Command words are hexadecimal, and five digits exceed FFFF.
    QTest::newRow("command word beyond 16 bits") << "<cmd>2982</cmd>" << "<cmd>29820</cmd>" << QString() << "cmd"
                                                 << 0;
    QTest::newRow("two numbers in one value") << "<gaptime>100</gaptime>" << "<gaptime>100 200</gaptime>"
                                              << QString() << "gaptime" << 0;
    // The comment carries nothing, not even a separator, so the reader sees AAAABBBB, eight digits
    // that no 16-bit word can hold. The element named is data, not the sequence inside it.
    QTest::newRow("a comment joins two data words into one")
        << words << "<sequence>AAAA<!-- x -->BBBB</sequence>" << QString() << "data" << 0;
}

// Writes the edited text to disk, loads it over a device that already holds a frame, and compares
// what is left with the row. A refusal is an exception from the reader; its text is kept so that
// both outcomes are checked after the same steps.
void BcHandWrittenFilesTest::file_runs_as_written_or_is_refused()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, words);
    QFETCH(QString, gaptime);
    QFETCH(int, passes);

    QTemporaryDir dir;
    const struct {
        const char* clean;
        const char* name;
        // Selects the reader, and whether the pass count and period can be compared, since a frame
        // file holds neither.
        bool whole_config;
    } kinds[] = {{kCleanConfig, "hand.bccfg", true}, {kCleanFrame, "hand.bcfrm", false}};
    // Counts the files in which the edit applied. Without the check after the loop, a row whose
    // text matches neither file would skip both and pass without testing anything.
    int files_read = 0;
    for (const auto& kind : kinds) {
        if (!QString::fromUtf8(kind.clean).contains(from))
            continue; // a part a frame file does not hold
        ++files_read;
        const QString file = dir.filePath(QLatin1String(kind.name));
        const QByteArray bytes = replaced(kind.clean, from, to).toUtf8();
        QVERIFY(fixture::write_file(file, bytes));

        // Made anew for each file, so the second load cannot pass on a frame left by the first.
        BcConfig config;
        fill_before(config);
        QString refusal;
        try {
            if (kind.whole_config)
                bc::load_config_file(config, file);
            else
                bc::load_frame_xml(config.frame, file);
        } catch (const std::exception& error) {
            // Stays empty when the load succeeds, which is how the two outcomes are told apart
            // below.
            refusal = to_qstring(error.what());
        }
        // Holds for accepted and refused files alike: reading must not write the file back.
        QCOMPARE(fixture::file_bytes(file), bytes);
        if (words.isEmpty()) {
            // Named, and nothing the device held is changed.
            QVERIFY2(refusal.contains(QStringLiteral("элемента %1: ").arg(gaptime)), qPrintable(QLatin1String(kind.name) + refusal));
            // The bad element may come after good ones, as the period does after the frame, so a
            // reader that stored values as it went would fail here.
            QCOMPARE(frame_words(config.frame), QString::fromLatin1(kBeforeWords));
            QCOMPARE(int(config.behaviour.repeatePassCount), 3);
            QCOMPARE(int(config.behaviour.period), 50);
            continue;
        }
        QVERIFY2(refusal.isEmpty(), qPrintable(QLatin1String(kind.name) + QStringLiteral(": ") + refusal));
        QCOMPARE(frame_words(config.frame), words);
        // front() needs a message to exist; the comparison above has already ensured that, as the
        // expected words are not empty.
        QCOMPARE(QString::number(config.frame.messages.front().gaptime), gaptime);
        if (kind.whole_config) {
            QCOMPARE(int(config.behaviour.repeatePassCount), passes);
            // No accepted row edits the period, so it is the clean file's 20 and not the 50 held
            // before.
            QCOMPARE(int(config.behaviour.period), 20);
        }
    }
    QVERIFY(files_read > 0);
}

TAVRIN_TEST_MAIN(BcHandWrittenFilesTest)
#include "tst_bc_hand_written_files.moc"
