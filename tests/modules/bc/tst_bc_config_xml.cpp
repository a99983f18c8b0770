/*
 * Checks how the BC configuration, its frame and its messages are written to XML, read back and
 * renumbered. Objects are built or filled by hand, turned into text by xml_of, and then either
 * inspected as a DOM tree or passed to read_xml, which loads into an existing object. That target
 * is usually filled with other values first, so a field the read leaves alone shows up. The
 * message list is tested directly as well, because its indexes must run from 0 in list order after
 * an insert, an erase or a read. The last test goes through real files and compares the bytes with
 * a stored golden file.
 */
#include "framework/io/archive.h"
#include "framework/io/project/config_file.h"
#include "modules/bc/bc_config.h"
#include "tests/support/files.h"
#include "tests/support/test_main.h"
#include "tests/support/xml.h"

#include <QTemporaryDir>

using bc::AceMsg;
using bc::MsgWords;

namespace {

using fixture::xml_of;
using fixture::read_xml;
using fixture::child_names;

// QDom handles share reference-counted nodes, so the returned element stays usable after the local
// document is gone.
QDomElement element_of(const QString& xml)
{
    QDomDocument document;
    document.setContent(xml);
    return document.documentElement();
}

// An RtToBc message with gap 0, an RtToRt message and a BcToRt message with word count 0.
void fill_three_kinds(BcFrame& frame)
{
    // The arguments are terminal, subaddress, word count and direction, 1 meaning transmit. The
    // command word packs them as 5, 1, 5 and 5 bits (terminal, direction, subaddress, count): 5,
    // 1, 1, 4 gives 2C24, which messageElementShapes expects.
    frame_insert_message(frame.messages, frame.messages.end(), AceMsg(MsgWords::compose(5, 1, 4, 1), 0x0080, 0));
    // Terminal 3, subaddress 2 sends to terminal 31, subaddress 4. The receive command becomes cmd
    // (F880) and the transmit command cmd2 (1C40); both carry count 0, which stands for 32 words.
    frame_insert_message(frame.messages, frame.messages.end(),
                         AceMsg(MsgWords::compose_rt_to_rt(3, 2, 31, 4, 0), 0x0180, 12));
    // The five-bit count cannot hold 32, so 0 stands for it, and the loop below has 32 words to
    // fill.
    auto words = MsgWords::compose(5, 3, 0, 0);
    // Each word holds its own position, so a lost or shifted word is noticed. Word 1 is 255
    // instead, which shows in the text as 00FF and so proves upper-case hexadecimal padded to four
    // digits.
    for (int i = 0; i < 32; ++i)
        words->data()[i] = quint16(i == 1 ? 255 : i);
    frame_insert_message(frame.messages, frame.messages.end(), AceMsg(std::move(words), 0x0080, 100));
}

// Collects the stored indexes in list order, so one comparison checks both the number of messages
// and their numbering.
std::vector<int> indexes(const BcMessageList& list)
{
    std::vector<int> result;
    for (const AceMsg& message : list)
        result.push_back(message.index);
    return result;
}

} // namespace

// Qt Test runs the private slots as tests; a slot ending in _data supplies the rows for the slot
// of the same name, which runs once per row and takes its values with QFETCH.
class TestBcConfigXml : public QObject {
    Q_OBJECT

private slots:
    void defaults()
    {
        const BcConfig config;
        QCOMPARE(int(config.mode), 1);
        QCOMPARE(config.frame.TYPE, std::string("BC"));
        QVERIFY(config.frame.messages.empty());
        QCOMPARE(int(config.settings.maxFrameSize), 64);
        for (bool off : {config.settings.messageStopOnError, config.settings.frameStopOnError,
                         config.settings.messageStopOnStatus, config.settings.frameStopOnStatus,
                         config.settings.retryEnable, config.settings.doubleRetry, config.settings.retry1AltBus,
                         config.settings.retry2AltBus, config.settings.retryOnStatus})
            QVERIFY(!off);
        QVERIFY(config.settings.validNoDataOnError && config.settings.validNoDataOnBusy);
        QCOMPARE(int(config.settings.newModeCodeSa), 31);
        QCOMPARE(config.behaviour.repeatePassCount, 1u);
        QCOMPARE(config.behaviour.period, 10000u);
        QVERIFY(config.operational.storeWholeTrace && config.operational.exportConfigIncludeFrame);
        QVERIFY(!config.operational.extendedTraceInfo && !config.operational.estimateWithRetry);
        QCOMPARE(config.operational.guilevel, 0);
        QVERIFY(config.operational.traceFileName.empty());
    }

    void messageElementShapes()
    {
        BcConfig config;
        fill_three_kinds(config.frame);
        const QDomElement root = element_of(xml_of(config));
        QCOMPARE(root.tagName(), QStringLiteral("BcConfig"));
        QCOMPARE(child_names(root),
                 QStringList({"frame", "commonconf", "settings", "behaviour", "operational"}));
        QCOMPARE(child_names(root.firstChildElement("settings")), QStringList({"BcSettings"}));
        QCOMPARE(child_names(root.firstChildElement("behaviour")), QStringList({"BcLoopSettings"}));
        const QDomElement frame = root.firstChildElement("frame").firstChildElement("FRAME");
        QCOMPARE(frame.attribute("TYPE"), QStringLiteral("BC"));
        const QDomElement sequence = frame.firstChildElement("messages").firstChildElement("sequence");
        QCOMPARE(child_names(sequence), QStringList({"Message", "Message", "Message"}));

        const QDomElement rt_to_bc = sequence.firstChildElement();
        // Optional elements are left out when they have nothing to say: the gap is 0, there is no
        // second command, and a transmitting terminal gets no data from the controller.
        QCOMPARE(child_names(rt_to_bc), QStringList({"bccw", "cmd"}));
        QCOMPARE(rt_to_bc.firstChildElement("bccw").text(), QStringLiteral("0080"));
        QCOMPARE(rt_to_bc.firstChildElement("cmd").text(), QStringLiteral("2C24"));

        const QDomElement rt_to_rt = rt_to_bc.nextSiblingElement();
        QCOMPARE(child_names(rt_to_rt), QStringList({"gaptime", "bccw", "cmd", "cmd2"}));
        // The gap is written in decimal, unlike the control, command and data words, which are
        // hexadecimal.
        QCOMPARE(rt_to_rt.firstChildElement("gaptime").text(), QStringLiteral("12"));
        QCOMPARE(rt_to_rt.firstChildElement("cmd").text(), QStringLiteral("F880"));
        QCOMPARE(rt_to_rt.firstChildElement("cmd2").text(), QStringLiteral("1C40"));

        const QDomElement bc_to_rt = rt_to_rt.nextSiblingElement();
        QCOMPARE(child_names(bc_to_rt), QStringList({"gaptime", "bccw", "cmd", "data"}));
        const QString data = bc_to_rt.firstChildElement("data").firstChildElement("sequence").text();
        QVERIFY2(data.startsWith(QStringLiteral("0000 00FF 0002 ")), qPrintable(data));
        QVERIFY(data.endsWith(QStringLiteral("001F ")));
        // Each word is followed by a space, the last one too, so a plain split would yield an
        // empty 33rd part.
        QCOMPARE(data.split(' ', Qt::SkipEmptyParts).size(), 32);

        // The skip marks were cleared: a lone message written afterwards is whole.
        AceMsg later(MsgWords::compose(1, 1, 1, 0), 0x0080, 0);
        // A whole message still has no gaptime, since its gap is 0, and no cmd2, since it is not
        // RT to RT. Its one word to terminal 1 brings the data element that the first message
        // above lacked.
        QCOMPARE(child_names(element_of(xml_of(later))), QStringList({"bccw", "cmd", "data"}));
    }

    void roundTrip()
    {
        BcConfig config;
        fill_three_kinds(config.frame);
        // Every value set from here on differs from its default, so a field that is written but
        // not read back changes the second XML text.
        config.settings.maxFrameSize = BcSettings::FrameSize_256_msg;
        config.settings.retryOnStatus = true;
        config.settings.validNoDataOnBusy = false;
        config.settings.newModeCodeSa = BcSettings::SA_00;
        config.behaviour.repeatePassCount = 0;
        config.behaviour.period = 250;
        config.operational.guilevel = 2;
        config.operational.traceFileName = "trace.bin";
        const QString xml = xml_of(config);
        QVERIFY(xml.contains("<maxFrameSize>FrameSize_256_msg</maxFrameSize>"));
        QVERIFY(xml.contains("<newModeCodeSa>SA_00</newModeCodeSa>"));

        BcConfig read;
        frame_insert_message(read.frame.messages, read.frame.messages.end(),
                             AceMsg(MsgWords::create_default(), 1, 1)); // replaced by the read
        read_xml(read, xml);
        // Equal texts cannot reveal a field that is missing from both, so some values are also
        // checked directly below.
        QCOMPARE(xml_of(read), xml);
        QCOMPARE(indexes(read.frame.messages), std::vector<int>({0, 1, 2}));
        const AceMsg& last = read.frame.messages.back();
        QCOMPARE(last.words->data()[1], quint16(255));
        QCOMPARE(last.words->data()[31], quint16(31));
        QCOMPARE(read.behaviour.period, 250u);
        QCOMPARE(read.operational.traceFileName, std::string("trace.bin"));
    }

    void handWrittenMessage_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<int>("bccw");
        QTest::addColumn<int>("cmd2");
        QTest::addColumn<QList<int>>("data");
        QTest::newRow("no bccw, no cmd2") << "<Message><cmd>0C21</cmd></Message>" << 0x80 << 0 << QList<int>();
        // Command 0823 is terminal 1, receive, subaddress 1, three words. Two are given, so the
        // third must read as 0.
        QTest::newRow("short data leaves zeros")
            << "<Message><bccw>0100</bccw><cmd>0823</cmd><data><sequence>0001 0002 </sequence></data></Message>"
            << 0x100 << 0 << QList<int>({1, 2, 0});
        QTest::newRow("extra data ignored")
            << "<Message><cmd>0822</cmd><data><sequence>0001 0002 0003 0004 </sequence></data></Message>" << 0x80
            << 0 << QList<int>({1, 2});
        QTest::newRow("data of a transmit ignored")
            << "<Message><cmd>0C22</cmd><data><sequence>0001 0002 </sequence></data></Message>" << 0x80 << 0
            << QList<int>();
        // F880 has the receive direction and count 0, yet no data is expected: in an RT to RT
        // transfer the words come from the other terminal.
        QTest::newRow("rt-rt") << "<Message><cmd>F880</cmd><cmd2>1C40</cmd2></Message>" << 0x80 << 0x1C40
                               << QList<int>();
    }
    void handWrittenMessage()
    {
        QFETCH(QString, xml);
        QFETCH(int, bccw);
        QFETCH(int, cmd2);
        QFETCH(QList<int>, data);
        // The control word, gap and index start with values that no row expects, so whatever the
        // XML omits must be reset by the read: the control word to 0x80, the gap and the index to
        // 0.
        AceMsg message(MsgWords::create_default(), 0x1234, 77);
        message.index = 9;
        read_xml(message, xml);
        QCOMPARE(int(message.bccw), bccw);
        QCOMPARE(int(message.gaptime), 0);
        QCOMPARE(message.index, 0);
        QVERIFY(message.words);
        QCOMPARE(int(message.words->cmd2()), cmd2);
        // The count follows from the command, not from the number of words in the text: 0822 gives
        // 2 although four words are listed.
        QCOMPARE(int(message.words->data_count()), data.size());
        for (int i = 0; i < data.size(); ++i)
            QCOMPARE(int(message.words->data()[i]), data[i]);
    }

    void handWrittenSettings_data()
    {
        QTest::addColumn<QString>("size_text");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("period_text");
        QTest::addColumn<int>("period");
        QTest::newRow("names") << "FrameSize_128_msg" << 128 << "20" << 20;
        QTest::newRow("decimal text") << "256" << 256 << "65535" << 65535;
        QTest::newRow("unknown name reads 0, no size: refused") << "FrameSize_1000" << -1 << "0" << 1;
        QTest::newRow("number of no size: refused") << "100" << -1 << "0" << 1;
        // A period the adapter's 16-bit register cannot take is refused, never clamped (size -1:
        // the whole read is refused).
        QTest::newRow("period 0: refused") << "FrameSize_64_msg" << -1 << "0" << 1;
        // 65537 cut to 16 bits would be 1, a valid period, so truncation would go unnoticed. The
        // size here is valid, which leaves the period as the only reason to refuse.
        QTest::newRow("period beyond 16 bits: refused") << "512" << -1 << "65537" << 65535;
        QTest::newRow("period 1") << "512" << 512 << "1" << 1;
    }
    void handWrittenSettings()
    {
        QFETCH(QString, size_text);
        QFETCH(int, size);
        QFETCH(QString, period_text);
        QFETCH(int, period);
        BcConfig config;
        const QString xml = QStringLiteral("<BcConfig><settings><BcSettings><maxFrameSize>%1</maxFrameSize>"
                                           "</BcSettings></settings><behaviour><BcLoopSettings><period>%2</period>"
                                           "</BcLoopSettings></behaviour></BcConfig>")
                                .arg(size_text, period_text);
        // For refused rows the period column is not used; the exception is the whole expectation.
        if (size < 0) {
            QVERIFY_EXCEPTION_THROWN(read_xml(config, xml), mko::io::bad_value);
            return;
        }
        read_xml(config, xml);
        QCOMPARE(int(config.settings.maxFrameSize), size);
        QCOMPARE(int(config.behaviour.period), period);
        QCOMPARE(int(config.settings.newModeCodeSa), 31); // missing: default
    }

    void readFrameRenumbersAndShrinks()
    {
        // The target starts with more messages than the XML holds, all numbered 40, so both
        // leftovers and stale indexes would show.
        BcFrame frame;
        for (int i = 0; i < 4; ++i)
            frame_insert_message(frame.messages, frame.messages.begin(), AceMsg(MsgWords::create_default(), 0, 0));
        for (AceMsg& message : frame.messages)
            message.index = 40;
        read_xml(frame, "<FRAME TYPE=\"XX\"><messages><sequence><Message><cmd>0821</cmd></Message>"
                        "<Message><cmd>0C21</cmd></Message></sequence></messages></FRAME>");
        QCOMPARE(indexes(frame.messages), std::vector<int>({0, 1}));
        QCOMPARE(frame.messages.back().words->cmd(), quint16(0x0C21));
    }

    void insertAndErase()
    {
        BcMessageList list;
        auto first = frame_insert_message(list, list.end(), AceMsg(MsgWords::create_default(), 0, 0));
        QCOMPARE(first->index, 0);
        auto last = frame_insert_message(list, list.end(), AceMsg(MsgWords::create_default(), 0, 2));
        QCOMPARE(last->index, 1);
        auto front = frame_insert_message(list, list.begin(), AceMsg(MsgWords::create_default(), 0, 3));
        QCOMPARE(indexes(list), std::vector<int>({0, 1, 2}));
        QCOMPARE(front->gaptime, quint16(3));
        // A cursor kept across the inserts still points at its message.
        QCOMPARE(last->gaptime, quint16(2));
        // Erasing returns the position after the erased message, here the one inserted first, or
        // end() when the last one goes. The other iterators stay valid, which is why last can
        // still be used below.
        const auto next = frame_erase_message(list, list.begin());
        QCOMPARE(indexes(list), std::vector<int>({0, 1}));
        QCOMPARE(next, first);
        QCOMPARE(frame_erase_message(list, last), list.end());
        QCOMPARE(indexes(list), std::vector<int>({0}));
    }

    // Creating a frame or a configuration by tag is refused.
    void notCreatedByTag()
    {
        // The null pointer is only there for its type, which selects the overload of instance.
        QVERIFY_EXCEPTION_THROWN(instance(static_cast<const BcFrame*>(nullptr))->create(), mko::io::not_sup);
        QVERIFY_EXCEPTION_THROWN(instance(static_cast<const BcConfig*>(nullptr))->create(), mko::io::not_sup);
        delete instance(static_cast<const BcSettings*>(nullptr))->create();
    }

    // The configuration file of a default configuration, byte for byte.
    void goldenDefaultConfigFile()
    {
        QTemporaryDir dir;
        BcConfig config;
        config.name = "bc";
        const QString file = dir.filePath("default.bccfg");
        mko::io::save_device_config(&config, file);
        const QByteArray golden = fixture::file_bytes(QStringLiteral(TAVRIN_BC_GOLDEN_DIR "/default.bccfg"));
        const QByteArray written = fixture::file_bytes(file);
        // This must come before the comparison, because a failing QCOMPARE leaves the function at
        // once and the temporary folder is deleted with it.
        if (written != golden) // left in the build folder, to compare or to take as the new golden
            fixture::write_file(QStringLiteral("default.bccfg.actual"), written);
        QCOMPARE(written, golden);

        BcConfig read;
        // Set against the default, so that finding it false afterwards proves the file was really
        // loaded.
        read.settings.retryEnable = true;
        mko::io::load_device_config(&read, file);
        QVERIFY(!read.settings.retryEnable);
    }
};

TAVRIN_TEST_MAIN(TestBcConfigXml)
#include "tst_bc_config_xml.moc"
