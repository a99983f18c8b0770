// The RT configuration in files: its element tree, the lenient reading rules and the
// repairs made after reading.

#include "framework/core/base/text.h"
#include "framework/core/core_device.h"
#include "framework/io/archive.h"
#include "framework/io/exceptions.h"
#include "framework/io/project/config_file.h"
#include "framework/io/reader_limits.h"
#include "modules/rt/config/rt_config.h"
#include "modules/rt/config/rt_config_file.h"
#include "tests/framework/core/adapter_fixture.h"
#include "tests/support/files.h"
#include "tests/support/test_main.h"
#include "tests/support/xml.h"

#include <QDomDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

using fixture::xml_of;
using fixture::read_xml;
using fixture::child_names;

// The element at a path of child names below `from`.
QDomElement at(QDomElement from, const QStringList& path)
{
    for (const QString& name : path)
        from = from.firstChildElement(name);
    return from;
}

// The words of a "sequence" text; each must be followed by one blank.
QStringList sequence_words(const QDomElement& field)
{
    const QString text = field.firstChildElement(QStringLiteral("sequence")).text();
    return text.endsWith(QLatin1Char(' ')) ? text.split(QLatin1Char(' '), Qt::SkipEmptyParts)
                                           : QStringList{QStringLiteral("<no final blank>")};
}

QStringList words(int count, const char* word)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << QString::fromLatin1(word);
    return list;
}

QString repeated(const QString& word, int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += word + QLatin1Char(' ');
    return text;
}

QString pa_config_xml(const QString& fields)
{
    return QStringLiteral("<PAConfig>%1</PAConfig>").arg(fields);
}

QString sequence_field(const QString& name, const QString& words)
{
    return QStringLiteral("<%1><sequence>%2</sequence></%1>").arg(name, words);
}

} // namespace

class TestRtConfigXml : public QObject {
    Q_OBJECT

private slots:
    // The file of a new configuration, byte for byte, and read back.
    void goldenDefaultConfigFile()
    {
        QTemporaryDir dir;
        RTConfig config;
        config.name = "rt";
        const QString file = dir.filePath("default.rtcfg");
        mko::io::save_device_config(&config, file);
        const QByteArray golden = fixture::file_bytes(QStringLiteral(TAVRIN_RT_GOLDEN_DIR "/default.rtcfg"));
        const QByteArray written = fixture::file_bytes(file);
        if (written != golden) // left in the build folder, to compare or to take as the new golden
            fixture::write_file(QStringLiteral("default.rtcfg.actual"), written);
        QCOMPARE(written, golden);

        // Everything read back as a new configuration has it.
        RTConfig read;
        read.PAConf_.statePA[1][5] = false;
        read.PAConf_.sndBuf[3][4] = 7;
        read.AllConf_.set_rtAddrv(9);
        read.AllConf_.set_SendVectWordval(0x8000);
        read.RTConf_->set_cmdStackSizev(0x4000);
        read.guilevel = 1;
        read.traceFileName_ = "x.rttrc";
        mko::io::load_device_config(&read, file);
        RTConfig fresh;
        QCOMPARE(read.PAConf_.statePA[1][5], true);
        QCOMPARE(read.PAConf_.sndBuf[3][4], quint16(0));
        QVERIFY(read.AllConf_.data() == fresh.AllConf_.data());
        QVERIFY(read.RTConf_->data() == fresh.RTConf_->data());
        QCOMPARE(read.guilevel, 0);
        QCOMPARE(read.traceFileName_, std::string());
        QCOMPARE(read.PAConf_.curPA, 0);
        QCOMPARE(read.PAConf_.center[0], 0);
        QCOMPARE(read.PAConf_.right[95], 0);
        QCOMPARE(read.ComConf_->check2usecInterval, false);
    }

    // The element tree and texts of a new configuration, checked field by field.
    void defaultElementTree()
    {
        RTConfig config;
        QDomDocument document;
        QVERIFY(document.setContent(xml_of(config)));
        const QDomElement root = document.documentElement();
        QCOMPARE(root.tagName(), QStringLiteral("RTConfig"));
        QCOMPARE(child_names(root), (QStringList{"PAConf_", "AllConf_", "RTConf_", "ComConf_", "traceFileName_",
                                                 "traceCtrlPref_", "guilevel"}));
        const QDomElement table = at(root, {"PAConf_", "PAConfig"});
        QCOMPARE(child_names(table), (QStringList{"statePA", "busy", "curPA", "illegType", "center", "left", "right",
                                                  "pWCount", "rcvBuf", "sndBuf"}));
        QCOMPARE(sequence_words(at(table, {"statePA"})), words(96, "ON"));
        QCOMPARE(sequence_words(at(table, {"busy"})), words(96, "OFF"));
        QCOMPARE(at(table, {"curPA"}).text(), QStringLiteral("0"));
        for (const QString& counts : QStringList{"illegType", "center", "left", "right"})
            QCOMPARE(sequence_words(at(table, {counts})), words(96, "0"));
        QCOMPARE(sequence_words(at(table, {"pWCount"})), words(3072, "OFF"));
        QCOMPARE(sequence_words(at(table, {"rcvBuf"})), words(3072, "0"));
        QCOMPARE(sequence_words(at(table, {"sndBuf"})), words(1024, "0"));

        const QDomElement terminal = at(root, {"AllConf_", "AllConf", "data_", "AllConfData"});
        const QStringList terminal_fields = child_names(terminal);
        QCOMPARE(terminal_fields.size(), 51);
        QCOMPARE(terminal_fields.first(), QStringLiteral("rtAddr"));
        QCOMPARE(terminal_fields.at(1), QStringLiteral("busControlAccepted"));
        QCOMPARE(terminal_fields.at(13), QStringLiteral("acceptInterfaceControl"));
        QCOMPARE(terminal_fields.at(28), QStringLiteral("getInterfaceControl_1_"));
        QCOMPARE(terminal_fields.last(), QStringLiteral("UnblockTransmitter_Data_BC"));
        QCOMPARE(at(terminal, {"rtAddr"}).text(), QStringLiteral("0"));
        for (int i = 1; i < 43; ++i)
            QCOMPARE(at(terminal, {terminal_fields.at(i)}).text(), QStringLiteral("FALSE"));
        for (int i = 43; i < 51; ++i)
            QCOMPARE(at(terminal, {terminal_fields.at(i)}).text(), QStringLiteral("0000"));

        const QDomElement options = at(root, {"RTConf_", "RTConf", "Data", "RTConfData"});
        const QStringList option_fields = child_names(options);
        QCOMPARE(option_fields.size(), 13);
        QCOMPARE(option_fields.first(), QStringLiteral("cmdStackSize"));
        QCOMPARE(option_fields.last(), QStringLiteral("externalBitWord"));
        QCOMPARE(at(options, {"cmdStackSize"}).text(), QStringLiteral("0000"));
        for (int i = 1; i < 13; ++i)
            QCOMPARE(at(options, {option_fields.at(i)}).text(), QStringLiteral("FALSE"));

        QCOMPARE(at(root, {"ComConf_", "ComConf", "check2usecInterval"}).text(), QStringLiteral("FALSE"));
        QVERIFY(at(root, {"traceFileName_"}).text().isEmpty());
        QCOMPARE(child_names(at(root, {"traceCtrlPref_", "TraceCtrlPref"})),
                 (QStringList{"saveAll_", "showExtendedInfo_"}));
        QCOMPARE(at(root, {"traceCtrlPref_", "TraceCtrlPref", "saveAll_"}).text(), QStringLiteral("FALSE"));
        QCOMPARE(at(root, {"guilevel"}).text(), QStringLiteral("0"));
    }

    // A flag is true for its pair's first word, "TRUE", "YES" or "ON", compared exactly.
    void flagWords_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<int>("expected"); // 1 true, 0 false, -1 refused
        QTest::newRow("TRUE") << "TRUE" << 1;
        QTest::newRow("YES") << "YES" << 1;
        QTest::newRow("ON") << "ON" << 1;
        QTest::newRow("FALSE") << "FALSE" << 0;
        QTest::newRow("NO") << "NO" << 0;
        QTest::newRow("OFF") << "OFF" << 0;
        // Words that name neither: read as false they switched a setting off unseen.
        QTest::newRow("on") << "on" << -1;
        QTest::newRow("true") << "true" << -1;
        QTest::newRow("1") << "1" << -1;
    }
    void flagWords()
    {
        QFETCH(QString, word);
        QFETCH(int, expected);
        const QString options_xml = QStringLiteral("<RTConfData><rewriteErrorData>%1</rewriteErrorData></RTConfData>").arg(word);
        const QString terminal_xml =
            QStringLiteral("<AllConfData><busControlAccepted>%1</busControlAccepted></AllConfData>").arg(word);
        const QString table_xml = pa_config_xml(sequence_field("busy", word));
        RTConfData options;
        AllConfData terminal;
        PAConfig table;
        if (expected < 0) {
            QVERIFY_EXCEPTION_THROWN(read_xml(options, options_xml), mko::io::bad_value);
            QVERIFY_EXCEPTION_THROWN(read_xml(terminal, terminal_xml), mko::io::bad_value);
            QVERIFY_EXCEPTION_THROWN(read_xml(table, table_xml), mko::io::bad_value);
            return;
        }
        read_xml(options, options_xml);
        QCOMPARE(options.rewriteErrorData, expected == 1);
        read_xml(terminal, terminal_xml);
        QCOMPARE(terminal.busControlAccepted, expected == 1);
        read_xml(table, table_xml);
        QCOMPARE(table.busy[0], expected == 1);
    }

    // Numbers: a "%04X" word beyond FFFF is refused, never cut; buffers keep the low 16 bits.
    void numbers()
    {
        AllConfData terminal;
        QVERIFY_EXCEPTION_THROWN(
            read_xml(terminal, "<AllConfData><TransmitVectorWord_Data>12345</TransmitVectorWord_Data></AllConfData>"),
            mko::io::bad_value);
        // A word that is no number would go on the bus as another word: refused, not read as 0.
        QVERIFY_EXCEPTION_THROWN(read_xml(terminal, "<AllConfData><Sync_Data>zz</Sync_Data></AllConfData>"),
                                 mko::io::bad_value);
        read_xml(terminal, "<AllConfData><TransmitVectorWord_Data>1234</TransmitVectorWord_Data>"
                           "<TransmitBITWord_Data>8000</TransmitBITWord_Data>"
                           "<rtAddr>17</rtAddr></AllConfData>");
        QCOMPARE(terminal.TransmitVectorWord_Data, 0x1234u);
        QCOMPARE(terminal.TransmitBITWord_Data, 0x8000u);
        QCOMPARE(terminal.rtAddr, 17);
        terminal.TransmitBITWord_Data = 0x8000;
        QVERIFY(xml_of(terminal).contains("<TransmitBITWord_Data>8000</TransmitBITWord_Data>"));

        RTConfData options;
        read_xml(options, "<RTConfData><cmdStackSize>6000</cmdStackSize></RTConfData>");
        QCOMPARE(options.cmdStackSize, 0x6000);

        PAConfig table;
        // A buffer word beyond 16 bits is refused, never cut to its low bits.
        QVERIFY_EXCEPTION_THROWN(read_xml(table, pa_config_xml(sequence_field("rcvBuf", "70000 65535 "))),
                                 mko::io::number_out_of_range);
        QVERIFY_EXCEPTION_THROWN(read_xml(table, pa_config_xml(sequence_field("sndBuf", "-1 "))),
                                 mko::io::number_out_of_range);
        read_xml(table, pa_config_xml(sequence_field("rcvBuf", "4464 65535 ") + sequence_field("sndBuf", "65535 ")));
        QCOMPARE(table.rcvBuf[0][0], quint16(4464));
        QCOMPARE(table.rcvBuf[0][1], quint16(65535));
        QCOMPARE(table.sndBuf[0][0], quint16(65535));
        table.rcvBuf[2][3] = 0xFFFF;
        QVERIFY(xml_of(table).contains(" 65535 "));
        QVERIFY(!xml_of(table).contains("-1"));
    }

    // Sequences fill what they hold and no more: short ones leave the rest, long ones
    // are cut.
    void sequences()
    {
        PAConfig table;
        table.sndBuf[0][5] = 0x55;
        read_xml(table, pa_config_xml(sequence_field("statePA", repeated("OFF", 10)) +
                                      sequence_field("pWCount", repeated("ON", 3100)) +
                                      sequence_field("sndBuf", repeated("7", 3))));
        for (int s = 0; s < 32; ++s)
            QCOMPARE(table.statePA[0][s], s >= 10);
        QVERIFY(table.statePA[1][0] && table.statePA[2][31]);
        QVERIFY(table.pWCount[0][0] && table.pWCount[95][31]);
        QCOMPARE(table.sndBuf[0][2], quint16(7));
        QCOMPARE(table.sndBuf[0][5], quint16(0x55)); // reading does not clear the transmit words
    }

    // The shown buffer and the word counts are indexes and counts the editor and the adapter
    // use: one outside what they can be is refused, the element named; a mode-command
    // buffer, which the editor cannot show, gives way to receive subaddress 1.
    void boundsAfterReading_data()
    {
        QTest::addColumn<int>("curPA");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("rule");
        QTest::addColumn<int>("expectedPA"); // -1: refused
        QTest::addColumn<QString>("named");
        QTest::newRow("transmit 1, count 5") << 33 << 5 << 2 << 33 << QString();
        QTest::newRow("broadcast 30, count 32") << 94 << 32 << 3 << 94 << QString();
        // What a new configuration holds: no buffer shown yet, no count given yet.
        QTest::newRow("receive 0, count 0") << 0 << 0 << 0 << 0 << QString();
        QTest::newRow("mode subaddress 32 (transmit 0)") << 32 << 1 << 1 << 1 << QString();
        QTest::newRow("mode subaddress 31") << 31 << 1 << 1 << 1 << QString();
        QTest::newRow("buffer 96") << 96 << 5 << 0 << -1 << "curPA";
        QTest::newRow("buffer -3") << -3 << 5 << 0 << -1 << "curPA";
        QTest::newRow("count 33") << 33 << 33 << 0 << -1 << "center";
        QTest::newRow("count -5") << 33 << -5 << 0 << -1 << "center";
        QTest::newRow("rule 4") << 33 << 5 << 4 << -1 << "illegType";
        QTest::newRow("rule -1") << 33 << 5 << -1 << -1 << "illegType";
    }
    void boundsAfterReading()
    {
        QFETCH(int, curPA);
        QFETCH(int, count);
        QFETCH(int, rule);
        QFETCH(int, expectedPA);
        QFETCH(QString, named);
        PAConfig table;
        const QString counts = repeated(QString::number(count), 96);
        const QString xml = pa_config_xml(QStringLiteral("<curPA>%1</curPA>").arg(curPA) +
                                          sequence_field("illegType", repeated(QString::number(rule), 96)) +
                                          sequence_field("center", counts) + sequence_field("left", counts) +
                                          sequence_field("right", counts));
        if (expectedPA < 0) {
            try {
                read_xml(table, xml);
                QFAIL("read");
            } catch (const mko::io::number_out_of_range& error) {
                QCOMPARE(QString::fromStdString(error.element()), named);
            }
            return;
        }
        read_xml(table, xml);
        QCOMPARE(table.curPA, expectedPA);
        QCOMPARE(table.center[7], count);
        QCOMPARE(table.left[95], count);
        QCOMPARE(table.right[0], count);
        QCOMPARE(table.illegType[50], rule);
    }

    // The terminal's address and its command-stack size: what the adapter can be given, or
    // refused with the element named (the adapter would keep the address's low five bits).
    void addressAndStackSize_data()
    {
        QTest::addColumn<QString>("element");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("stored"); // -1: refused
        QTest::newRow("address 0") << "rtAddr" << "0" << 0;
        QTest::newRow("address 31") << "rtAddr" << "31" << 31;
        QTest::newRow("address 32") << "rtAddr" << "32" << -1;
        QTest::newRow("address 63") << "rtAddr" << "63" << -1;
        QTest::newRow("address -1") << "rtAddr" << "-1" << -1;
        QTest::newRow("address 100000") << "rtAddr" << "100000" << -1;
        QTest::newRow("address beyond 32 bits") << "rtAddr" << "99999999999" << -1;
        QTest::newRow("stack 6000") << "cmdStackSize" << "6000" << 0x6000;
        QTest::newRow("stack 2000") << "cmdStackSize" << "2000" << 0x2000;
        QTest::newRow("stack 1000") << "cmdStackSize" << "1000" << -1;
        QTest::newRow("stack 6001") << "cmdStackSize" << "6001" << -1;
    }
    void addressAndStackSize()
    {
        QFETCH(QString, element);
        QFETCH(QString, text);
        QFETCH(int, stored);
        AllConfData terminal;
        RTConfData options;
        const bool address = element == QLatin1String("rtAddr");
        const QString xml = address ? QStringLiteral("<AllConfData><rtAddr>%1</rtAddr></AllConfData>").arg(text)
                                    : QStringLiteral("<RTConfData><cmdStackSize>%1</cmdStackSize></RTConfData>").arg(text);
        mko::io::ISerializable& record = address ? static_cast<mko::io::ISerializable&>(terminal) : options;
        if (stored < 0) {
            try {
                read_xml(record, xml);
                QFAIL("read");
            } catch (const mko::io::number_out_of_range& error) {
                QCOMPARE(QString::fromStdString(error.element()), element);
            }
            return;
        }
        read_xml(record, xml);
        QCOMPARE(address ? terminal.rtAddr : options.cmdStackSize, stored);
    }

    // A new configuration exported and imported again is the configuration it was: the
    // second export writes the same file as the first.
    void newConfigurationReadsBackAsSaved()
    {
        fixture::start_simulated_adapters();
        mko::core::CoreDevice usb(fixture::kUsbAdapter);
        QTemporaryDir dir;
        const QString first = dir.filePath("first.rtcfg");
        const QString second = dir.filePath("second.rtcfg");
        RTConfig fresh; // as the module makes it for an adapter
        fresh.adapt_to_device(usb);
        mko::io::save_device_config(&fresh, first);

        RTConfig read;
        import_rt_config(read, first, usb);
        QCOMPARE(read.PAConf_.curPA, 0);
        for (const int* counts : {read.PAConf_.center, read.PAConf_.left, read.PAConf_.right})
            QCOMPARE(QVector<int>(counts, counts + PAConfig::kBuffers), QVector<int>(PAConfig::kBuffers, 0));
        mko::io::save_device_config(&read, second);
        QCOMPARE(fixture::file_bytes(second), fixture::file_bytes(first));
        vx3emu_reset_library();
    }

    // The 2-us interval check: off without the communication part, on when that part
    // lacks the field, as the file says otherwise.
    void intervalCheck_data()
    {
        QTest::addColumn<QString>("part");
        QTest::addColumn<bool>("expected");
        QTest::newRow("no ComConf_ element") << QString() << false;
        QTest::newRow("ComConf without the field") << "<ComConf_><ComConf><freq>Freq12MHz</freq></ComConf></ComConf_>"
                                                  << true;
        QTest::newRow("field FALSE")
            << "<ComConf_><ComConf><check2usecInterval>FALSE</check2usecInterval></ComConf></ComConf_>" << false;
    }
    void intervalCheck()
    {
        QFETCH(QString, part);
        RTConfig config;
        config.ComConf_->check2usecInterval = true;
        read_xml(config, QStringLiteral("<RTConfig>%1</RTConfig>").arg(part));
        QTEST(config.ComConf_->check2usecInterval, "expected");
    }

    // "NULL" for either part gives that part back with its defaults (no empty part is
    // ever left behind), and the rest of the file is read.
    void nullPartsAreMadeAgain()
    {
        RTConfig config;
        config.RTConf_->set_cmdStackSizev(0x2000);
        config.ComConf_->notUseGroupMsgs = true;
        read_xml(config, "<RTConfig><RTConf_>NULL</RTConf_><ComConf_>NULL</ComConf_><guilevel>1</guilevel></RTConfig>");
        QVERIFY(config.RTConf_ != nullptr);
        QVERIFY(config.ComConf_ != nullptr);
        QCOMPARE(config.RTConf_->cmdStackSizev(), 0);
        QCOMPARE(config.ComConf_->notUseGroupMsgs, false);
        QCOMPARE(config.ComConf_->check2usecInterval, false);
        QCOMPARE(config.guilevel, 1);
        // Writing it again works on the new parts.
        QVERIFY(xml_of(config).contains("<RTConfData>"));
    }

    // The reset of the subaddress table keeps the transmit words; the mode-command part
    // resets and copies exactly its thirty-eight fields.
    void resetsAndCopies()
    {
        PAConfig table;
        table.sndBuf[4][2] = 9;
        table.busy[3] = true;
        table.rcvCount[65] = 4;
        table.before_load();
        QCOMPARE(table.sndBuf[4][2], quint16(9));
        QCOMPARE(table.busy[3], false);
        QCOMPARE(table.rcvCount[65], 0);

        AllConfData source;
        source.rtAddr = 3;
        source.busy = true;
        source.unblockTransmitterN_1 = true;
        source.acceptInterfaceControl = true;
        source.UnblockTransmitter_Data_BC = 0xBEEF;
        AllConfData target;
        target.rtAddr = 12;
        target.useAltstatus = true;
        target.sync = true;
        target.copy_mode_codes(source);
        QCOMPARE(target.rtAddr, 12);
        QCOMPARE(target.useAltstatus, true);
        QCOMPARE(target.busy, false);
        QCOMPARE(target.sync, false);
        QCOMPARE(target.unblockTransmitterN_1, true);
        QCOMPARE(target.acceptInterfaceControl, true);
        QCOMPARE(target.UnblockTransmitter_Data_BC, 0xBEEFu);
        target.before_load();
        QVERIFY(target == AllConfData());
    }

    // Importing a file: a file that fails part-way changes nothing; a good one replaces
    // the content and the name but not the device's configuration identity, and the
    // adapter's capabilities are taken again.
    void import()
    {
        fixture::start_simulated_adapters();
        mko::core::CoreDevice usb(fixture::kUsbAdapter);
        QTemporaryDir dir;
        RTConfig source;
        source.name = "from file";
        source.id = mko::DevConfigID("x", "PCI#9", 42);
        source.guilevel = 1;
        source.PAConf_.statePA[0][7] = false;
        source.AllConf_.set_rtAddrv(9);
        source.ComConf_->controlPower = false;
        const QString good = dir.filePath("good.rtcfg");
        mko::io::save_device_config(&source, good);
        // The transmit words come after the legality table: a file refused there has
        // already been read in part.
        const QString bad = dir.filePath("bad.rtcfg");
        QString text = QString::fromUtf8(fixture::file_bytes(good));
        text.replace(QRegularExpression("<sndBuf>\\s*<sequence>[^<]*</sequence>"),
                     "<sndBuf><sequence>" + repeated("0", 1000001) + "</sequence>");
        QVERIFY(text.contains("<statePA>"));
        QVERIFY(fixture::write_file(bad, text.toUtf8()));

        RTConfig target;
        target.name = "mine";
        target.id = mko::DevConfigID("y", "USB#1", 3);
        QSignalSpy resync(&target.AllConf_, &AllConfDataController::need_resync);
        QVERIFY_EXCEPTION_THROWN(import_rt_config(target, bad, usb), mko::io::limit_exceeded);
        QCOMPARE(target.PAConf_.statePA[0][7], true);
        QCOMPARE(target.guilevel, 0);
        QCOMPARE(target.name, std::string("mine"));
        QCOMPARE(resync.count(), 0);

        import_rt_config(target, good, usb);
        QCOMPARE(target.PAConf_.statePA[0][7], false);
        QCOMPARE(target.guilevel, 1);
        QCOMPARE(target.rt_address(), 9);
        QCOMPARE(target.name, std::string("from file"));
        QCOMPARE(target.id.key(), mko::DevConfigID("y", "USB#1", 3).key());
        QCOMPARE(target.ComConf_->controlPower, true);
        QCOMPARE(resync.count(), 1);
        vx3emu_reset_library();
    }

    // A configuration file whose terminal address is no address is refused by the import
    // (the window's and a script's) with the element named; the device keeps its own. So is
    // one that refers to an entity nobody defined, with its name and line: read without it,
    // "1&x;2" was the address 12.
    void importRefusesAnAddressOutOfRange_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("refusal"); // %1 the address, %2 the line of the element
        const QString named = QStringLiteral("элемента rtAddr: \"%1\"");
        QTest::newRow("32") << "32" << named;
        QTest::newRow("-1") << "-1" << named;
        QTest::newRow("an entity nobody defined")
            << "1&x;2" << QStringLiteral("Ссылка на сущность &x;, которая нигде не определена (строка %2)");
    }
    void importRefusesAnAddressOutOfRange()
    {
        QFETCH(QString, address);
        QFETCH(QString, refusal);
        fixture::start_simulated_adapters();
        mko::core::CoreDevice usb(fixture::kUsbAdapter);
        QTemporaryDir dir;
        RTConfig source;
        source.AllConf_.set_rtAddrv(9);
        const QString file = dir.filePath("hand.rtcfg");
        mko::io::save_device_config(&source, file);
        QString text = QString::fromUtf8(fixture::file_bytes(file));
        QVERIFY(text.contains("<rtAddr>9</rtAddr>"));
        text.replace("<rtAddr>9</rtAddr>", QStringLiteral("<rtAddr>%1</rtAddr>").arg(address));
        QVERIFY(fixture::write_file(file, text.toUtf8()));

        RTConfig target;
        target.AllConf_.set_rtAddrv(4);
        QString told;
        try {
            import_rt_config(target, file, usb);
        } catch (const std::exception& error) {
            told = to_qstring(error.what());
        }
        const int line = text.left(text.indexOf(QStringLiteral("<rtAddr>"))).count(QLatin1Char('\n')) + 1;
        refusal.replace(QStringLiteral("%1"), address).replace(QStringLiteral("%2"), QString::number(line));
        QVERIFY2(told.contains(refusal), qPrintable(told));
        QCOMPARE(target.rt_address(), 4);
        QCOMPARE(fixture::file_bytes(file), text.toUtf8());
        vx3emu_reset_library();
    }
};

TAVRIN_TEST_MAIN(TestRtConfigXml)
#include "tst_rt_config_xml.moc"
