/*
 * Checks the monitor's configuration as data: how it is saved and loaded, how the filter and stack
 * sizes turn into the words the hardware takes, and how stored choices are fitted to a device. The
 * file tests turn on one golden file: a default configuration must be written exactly like it, and
 * edited copies of it stand for files changed by hand or belonging to something else. The
 * remaining tests work on the objects in memory, and only one needs the emulated library. Where a
 * file or value is refused, the checks look at the exception, and for imports also at the
 * configuration being left as it was.
 */
#include "framework/core/base/text.h"
#include "framework/core/core_device.h"
#include "framework/io/project/config_file.h"
#include "modules/mt/mt_config.h"
#include "modules/mt/mt_config_file.h"
#include "modules/mt/stack_sizes_controller.h"
#include "tests/framework/core/adapter_fixture.h"
#include "tests/support/files.h"
#include "tests/support/test_main.h"

#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

// The build defines the directory as a string literal, which the compiler joins with the file
// name.
const QString kGolden = QStringLiteral(TAVRIN_MT_GOLDEN_DIR "/default.mtcfg");

// The golden file with one piece of text replaced, as a user would edit it by hand.
QByteArray edited_golden(const QByteArray& from, const QByteArray& to)
{
    QByteArray bytes = fixture::file_bytes(kGolden);
    // An empty result tells the caller that the text to replace is not in the golden file. Without
    // this the unedited file would be loaded and the test would check nothing.
    if (!bytes.contains(from))
        return QByteArray();
    return bytes.replace(from, to);
}

} // namespace

class TestMtConfig : public QObject {
    Q_OBJECT

private slots:
    void goldenDefaultFile()
    {
        QTemporaryDir dir;
        MTConfig config;
        config.name = "mt";
        const QString file = dir.filePath("default.mtcfg");
        // Everything but the name is left at its default, so a changed default or a change in the
        // file's layout shows up here as a difference in bytes.
        mko::io::save_device_config(&config, file);
        const QByteArray written = fixture::file_bytes(file);
        // The temporary folder is deleted with its object, so the differing file is written again
        // under a relative path, where it outlives the test.
        if (written != fixture::file_bytes(kGolden)) // left in the build folder to compare
            fixture::write_file(QStringLiteral("default.mtcfg.actual"), written);
        QCOMPARE(written, fixture::file_bytes(kGolden));
    }

    // Reading the default file gives back every default, whatever the configuration held.
    void defaultFileReadsBackTheDefaults()
    {
        MTConfig config;
        // The fields set here are moved away from their defaults first; otherwise a value the
        // loader skipped would look as if it had been read.
        config.addrMask_.rt_addrs_[3] = false;
        config.addrMask_.sub_addrs_[7].out_[30] = false;
        config.stackSizes_.cmd = mt::StackSizes::MT_CSTACK_SIZE_4096;
        config.stackSizes_.data = mt::StackSizes::MT_DSTACK_SIZE_64K;
        config.comConf_.check2usecInterval = true;
        config.traceFileName_ = "run.mttrc";
        config.traceCtrlPref_.saveAll_ = true;
        config.guilevel_ = 1;

        mko::io::load_device_config(&config, kGolden);

        const MTConfig fresh;
        // Covers the terminals and both directions of all 32 subaddresses of each, so a load that
        // mended one hole and opened another would be seen.
        for (int rt = 0; rt < 32; ++rt) {
            QVERIFY(config.addrMask_.rt_addrs_[rt]);
            for (int sa = 0; sa < 32; ++sa)
                QVERIFY(config.addrMask_.sub_addrs_[rt].in_[sa] && config.addrMask_.sub_addrs_[rt].out_[sa]);
        }
        QCOMPARE(config.stackSizes_.cmd, mt::StackSizes::MT_CSTACK_SIZE_64);
        QCOMPARE(config.stackSizes_.data, mt::StackSizes::MT_DSTACK_SIZE_2K);
        QVERIFY(!config.comConf_.check2usecInterval);
        QVERIFY(!config.comConf_.enableChec2userInterval);
        QVERIFY(config.traceFileName_.empty());
        QVERIFY(!config.traceCtrlPref_.saveAll_);
        QCOMPARE(config.guilevel_, 0);
        QCOMPARE(config.mode, quint16(4));
    }

    // A filter with holes survives the file, terminal by terminal and direction by direction.
    void filterRoundTrip()
    {
        QTemporaryDir dir;
        MTConfig config;
        // The holes lie at different places in the two directions, so a file that mixed up receive
        // and transmit, or terminal and subaddress, would not read back the same. Indexes 0 and 31
        // try both ends of the subaddress range.
        config.addrMask_.rt_addrs_[5] = false;
        config.addrMask_.sub_addrs_[5].in_[0] = false;  // of a terminal that is off
        config.addrMask_.sub_addrs_[30].in_[31] = false; // receive only
        config.addrMask_.sub_addrs_[31].out_[1] = false; // transmit only
        const QString file = dir.filePath("holes.mtxml");
        mko::io::save_device_config(&config, file);
        // A fresh object is used for reading: its flags start on, so each hole found in it must
        // have come from the file.
        MTConfig read;
        mko::io::load_device_config(&read, file);
        for (int rt = 0; rt < 32; ++rt) {
            // The terminal flags are compared with a literal rule and not with the saved object,
            // so a save that altered its source would not go unnoticed.
            QCOMPARE(read.addrMask_.rt_addrs_[rt], rt != 5);
            for (int sa = 0; sa < 32; ++sa) {
                QCOMPARE(read.addrMask_.sub_addrs_[rt].in_[sa], config.addrMask_.sub_addrs_[rt].in_[sa]);
                QCOMPARE(read.addrMask_.sub_addrs_[rt].out_[sa], config.addrMask_.sub_addrs_[rt].out_[sa]);
            }
        }
    }

    void selections_data()
    {
        QTest::addColumn<int>("rt");
        QTest::addColumn<int>("sa");
        QTest::addColumn<bool>("transmit");
        QTest::addColumn<int>("cw");
        QTest::addColumn<bool>("on");
        // The word is the terminal times 0x800, plus 0x400 for transmit, plus the subaddress times
        // 0x20. For transmit 3/7 that is 0x1800 + 0x400 + 0xE0 = 0x1CE0.
        QTest::newRow("receive 0/0") << 0 << 0 << false << 0x0000 << true;
        QTest::newRow("transmit 31/31") << 31 << 31 << true << 0xFFE0 << true;
        QTest::newRow("transmit 3/7") << 3 << 7 << true << 0x1CE0 << true;
        QTest::newRow("receive 30/31, subaddress off") << 30 << 31 << false << 0xF3E0 << false;
        QTest::newRow("transmit 30/31, only receive is off") << 30 << 31 << true << 0xF7E0 << true;
        QTest::newRow("terminal 5 off, receive") << 5 << 1 << false << 0x2820 << false;
        QTest::newRow("terminal 5 off, transmit") << 5 << 31 << true << 0x2FE0 << false;
    }
    void selections()
    {
        QFETCH(int, rt);
        QFETCH(int, sa);
        QFETCH(bool, transmit);
        mt::AddrMaskModel filter;
        // A selection is on only if both the terminal's flag and the subaddress flag of that
        // direction are on. Terminal 5 tries the first condition and terminal 30 the second.
        filter.rt_addrs_[5] = false; // its subaddress flags all stay on
        filter.sub_addrs_[30].in_[31] = false;
        const mt::MsgSelect select = transmit ? filter.transmit_select(rt, sa) : filter.receive_select(rt, sa);
        // The word is checked for rows that are off as well, since the adapter sends those
        // selections too and needs the right word to switch them off.
        QTEST(int(select.cw), "cw");
        QTEST(select.on, "on");
    }

    // A reset turns every terminal on again but keeps the subaddresses the user switched off.
    void filterResetKeepsSubaddresses()
    {
        mt::AddrMaskModel filter;
        filter.rt_addrs_[9] = false;
        filter.sub_addrs_[9].out_[4] = false;
        filter.before_load();
        // Subaddress 3 was never switched off, so its being on shows that the terminal is back.
        // Subaddress 4 must still be off through its own flag.
        QVERIFY(filter.transmit_select(9, 3).on);
        QVERIFY(!filter.transmit_select(9, 4).on);
    }

    void adaptToDevice_data()
    {
        // The first five columns go in: memory sizes in words, the mask of clocks the device has,
        // and the stored choices. The last five are expected: sizes in K, the memory used, the
        // clocks kept as available, and the clock chosen.
        QTest::addColumn<int>("crystal_words");
        QTest::addColumn<int>("board_words");
        QTest::addColumn<int>("freq_mask");
        QTest::addColumn<int>("stored_location");
        QTest::addColumn<int>("stored_freq");
        QTest::addColumn<int>("crystal_k");
        QTest::addColumn<int>("board_k");
        QTest::addColumn<int>("location");
        QTest::addColumn<int>("available");
        QTest::addColumn<int>("freq");
        const int onChip = Conf::RamOnCrystal, onBoard = Conf::RamOnBoard;
        // The division rounds down, so 1023 words become 0 K and 65536 become 64. The location
        // stays on the crystal even though only the board has memory to offer: the choice is moved
        // from board to crystal, not the other way.
        QTest::newRow("1023 words are 0 K") << 1023 << 65536 << 15 << onChip << 0 << 0 << 64 << onChip << 3 << 0;
        // Only the two low bits of the mask are kept as available, so 0x5 becomes 1. The stored
        // clock is judged by the whole mask, and 24 MHz is still in it.
        QTest::newRow("24 MHz stays although only 16/12 are kept")
            << 4096 << 0 << 0x5 << onChip << int(Conf::Freq24MHz) << 4 << 0 << onChip << 1 << int(Conf::Freq24MHz);
        // The stored 16 MHz is not in the mask, so the one clock that is there replaces it.
        QTest::newRow("only 12 MHz") << 4096 << 0 << 0x2 << onChip << int(Conf::Freq16MHz) << 4 << 0 << onChip << 2
                                     << int(Conf::Freq12MHz);
        // The mask has only the 48 MHz bit, which lies above the two that are kept: the available
        // value is 0, yet 48 MHz is still chosen.
        QTest::newRow("only 48 MHz") << 4096 << 0 << 0x8 << onChip << int(Conf::Freq16MHz) << 4 << 0 << onChip << 0
                                     << int(Conf::Freq48MHz);
        // With an empty mask there is nothing to change to, so the stored clock is left alone.
        QTest::newRow("no clock at all: stays") << 4096 << 0 << 0 << onChip << int(Conf::Freq24MHz) << 4 << 0 << onChip
                                                << 0 << int(Conf::Freq24MHz);
        QTest::newRow("no on-board memory: on-crystal")
            << 8192 << 0 << 15 << onBoard << 0 << 8 << 0 << onChip << 3 << 0;
        // 1000 words are less than 1 K and count as 0, so this row ends like the one with no board
        // memory.
        QTest::newRow("on-board below 1 K: on-crystal") << 8192 << 1000 << 15 << onBoard << 0 << 8 << 0 << onChip << 3 << 0;
        QTest::newRow("on-board memory kept") << 8192 << 16384 << 15 << onBoard << 0 << 8 << 16 << onBoard << 3 << 0;
    }
    void adaptToDevice()
    {
        QFETCH(int, crystal_words);
        QFETCH(int, board_words);
        QFETCH(int, freq_mask);
        QFETCH(int, stored_location);
        QFETCH(int, stored_freq);
        MTConfig config;
        config.comConf_.ramLocation = Conf::RamLocation(stored_location);
        config.comConf_.freq = Conf::Freq(stored_freq);
        // The test columns are plain int, hence the casts to the unsigned word counts.
        config.adapt_to_capabilities(uint32_t(crystal_words), uint32_t(board_words), freq_mask);
        QTEST(int(config.comConf_.ramOnCrystalSize), "crystal_k");
        QTEST(int(config.comConf_.ramOnBoardSize), "board_k");
        QTEST(int(config.comConf_.ramLocation), "location");
        QTEST(int(config.comConf_.availableFreq), "available");
        QTEST(int(config.comConf_.freq), "freq");
    }

    // The device's own figures reach the configuration in K words.
    void adaptToASimulatedAdapter()
    {
        // This class has no init(), and the other tests here work without the library, so this one
        // starts and resets it itself.
        fixture::start_simulated_adapters();
        mko::core::CoreDevice device(fixture::kPciAdapter);
        MTConfig config;
        config.adapt_to_device(device);
        // The expected figures come from the device and are not written out, so the test does not
        // depend on the size of the emulated memory. The check that the size is above 0 keeps two
        // zeros from passing as a match.
        QCOMPARE(config.comConf_.ramOnCrystalSize, int(device.ram_on_crystal_size() / 1024));
        QCOMPARE(config.comConf_.ramOnBoardSize, int(device.ram_on_board_size() / 1024));
        QVERIFY(config.comConf_.ramOnCrystalSize > 0);
        vx3emu_reset_library();
    }

    void stackCodes_data()
    {
        QTest::addColumn<int>("cmd");
        QTest::addColumn<int>("data");
        QTest::addColumn<int>("cmd_code");
        QTest::addColumn<int>("data_code");
        // The command code is the size's number times 0x800, so 2 gives 0x1000. The data code
        // counts down from the largest size: 7 less the number, times 0x100, so 2 gives 0x500 and
        // 7 gives 0.
        QTest::newRow("defaults") << 0 << 2 << 0x0000 << 0x0500;
        QTest::newRow("256 / 512") << 1 << 0 << 0x0800 << 0x0700;
        QTest::newRow("1024 / 8K") << 2 << 4 << 0x1000 << 0x0300;
        QTest::newRow("4096 / 64K") << 3 << 7 << 0x1800 << 0x0000;
        // Numbers outside the tables give 0, which is also the proper code of 64 commands and of
        // 64K of data. The code alone therefore does not show that a size was out of range.
        QTest::newRow("outside the tables") << 7 << 8 << 0 << 0;
        QTest::newRow("negative") << -1 << -1 << 0 << 0;
    }
    void stackCodes()
    {
        QFETCH(int, cmd);
        QFETCH(int, data);
        mt::StackSizes sizes;
        sizes.cmd = mt::StackSizes::Cmd(cmd);
        sizes.data = mt::StackSizes::Data(data);
        QTEST(int(sizes.cmd_code()), "cmd_code");
        QTEST(int(sizes.data_code()), "data_code");
    }

    void handEditedStackSizes_data()
    {
        // Each row replaces one element of the golden file. A cmd of -1 marks a row that must be
        // refused, and its remaining expected values are not looked at.
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<int>("cmd");
        QTest::addColumn<int>("data");
        QTest::addColumn<int>("cmd_code");
        // A number of no size in the table is refused (cmd -1): the adapter has no such stack.
        QTest::newRow("cmd 7") << QByteArray("<cmd>MT_CSTACK_SIZE_64</cmd>") << QByteArray("<cmd>7</cmd>") << -1 << 2 << 0;
        QTest::newRow("data -1") << QByteArray("<data>MT_DSTACK_SIZE_2K</data>") << QByteArray("<data>-1</data>") << -1
                                 << 2 << 0;
        QTest::newRow("cmd by name") << QByteArray("<cmd>MT_CSTACK_SIZE_64</cmd>")
                                     << QByteArray("<cmd>MT_CSTACK_SIZE_1024</cmd>") << 2 << 2 << 0x1000;
        // A number is accepted in place of a name if the table has it. The command size is not
        // edited here and must keep its default of 0.
        QTest::newRow("data 5") << QByteArray("<data>MT_DSTACK_SIZE_2K</data>") << QByteArray("<data>5</data>") << 0
                                << 5 << 0;
        // A name the table does not have is refused, not read as the size numbered 0.
        QTest::newRow("unknown name") << QByteArray("<data>MT_DSTACK_SIZE_2K</data>")
                                      << QByteArray("<data>MT_DSTACK_SIZE_3K</data>") << -1 << 2 << 0;
    }
    void handEditedStackSizes()
    {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QTemporaryDir dir;
        const QString file = dir.filePath("edited.mtcfg");
        const QByteArray edited = edited_golden(from, to);
        // Fails when the golden file no longer contains the text to be replaced, so a stale row is
        // noticed.
        QVERIFY(!edited.isEmpty());
        QVERIFY(fixture::write_file(file, edited));
        MTConfig config;
        QFETCH(int, cmd);
        if (cmd < 0) {
            // The exception's type is checked, so a load that failed for some other reason, such
            // as a file it could not open, would not count as this refusal.
            QVERIFY_EXCEPTION_THROWN(mko::io::load_device_config(&config, file), mko::io::bad_value);
            return;
        }
        mko::io::load_device_config(&config, file);
        QTEST(int(config.stackSizes_.cmd), "cmd");
        QTEST(int(config.stackSizes_.data), "data");
        QTEST(int(config.stackSizes_.cmd_code()), "cmd_code");
    }

    // A monitor file replaces the whole configuration but keeps the device's identity.
    void importKeepsTheDeviceIdentity()
    {
        QTemporaryDir dir;
        MTConfig other;
        // Both configurations get an identity, and the two differ, so it can be told which of them
        // is left after the import.
        other.set_device_id("PCI#9#3");
        other.id.confno = 12;
        other.addrMask_.rt_addrs_[17] = false;
        other.stackSizes_.data = mt::StackSizes::MT_DSTACK_SIZE_16K;
        const QString file = dir.filePath("other.mtcfg");
        mko::io::save_device_config(&other, file);

        MTConfig config;
        config.set_device_id("PCI#1#1");
        config.id.confno = 3;
        // The import goes through this function and not load_device_config(), because it is here
        // that the identity of the target is kept.
        read_mt_config_file(config, file);
        QVERIFY(!config.addrMask_.rt_addrs_[17]);
        QCOMPARE(config.stackSizes_.data, mt::StackSizes::MT_DSTACK_SIZE_16K);
        // The identifier is looked at both through device_id() and in the id structure, as the two
        // must agree after the import.
        QCOMPARE(config.device_id(), std::string("PCI#1#1"));
        QCOMPARE(config.id.devId, std::string("PCI#1#1"));
        QCOMPARE(config.id.confno, 3);
    }

    // A file that is not a whole monitor configuration changes nothing.
    void refusedImportsChangeNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QByteArray bc = fixture::file_bytes(kGolden);
        // Replacing "MTConfig>" changes the opening and closing tags together, so the XML stays
        // well formed and the refusal is about what the file holds.
        bc.replace("MODE=\"MT\"", "MODE=\"BC\"").replace("MTConfig>", "BcConfig>");
        QTest::newRow("a bus controller's file") << bc << "не содержит конфигурацию МТ";
        QByteArray tag_only = fixture::file_bytes(kGolden);
        // Here the MODE attribute still says MT. The element's name alone must be enough for a
        // refusal.
        tag_only.replace("MTConfig>", "RTConfig>");
        QTest::newRow("another configuration element") << tag_only << "не содержит конфигурацию МТ";
        QTest::newRow("cut short") << fixture::file_bytes(kGolden).left(900) << "";
        QTest::newRow("not XML") << QByteArray("MTConfig") << "";
    }
    void refusedImportsChangeNothing()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QTemporaryDir dir;
        const QString file = dir.filePath("bad.mtcfg");
        QVERIFY(fixture::write_file(file, bytes));
        MTConfig config;
        config.name = "kept";
        // Values other than the defaults are set before the import, so a configuration cleared or
        // partly filled before the error was found would be seen below.
        config.addrMask_.sub_addrs_[2].in_[2] = false;
        config.stackSizes_.cmd = mt::StackSizes::MT_CSTACK_SIZE_4096;
        QString error;
        try {
            read_mt_config_file(config, file);
        } catch (const std::exception& e) {
            error = to_qstring(e.what());
        }
        // An import that threw nothing leaves the text empty and fails here.
        QVERIFY(!error.isEmpty());
        QVERIFY2(error.contains(text), qPrintable(error));
        QCOMPARE(config.name, std::string("kept"));
        QVERIFY(!config.addrMask_.sub_addrs_[2].in_[2]);
        QCOMPARE(config.stackSizes_.cmd, mt::StackSizes::MT_CSTACK_SIZE_4096);
    }

    // Only a real change is announced: the field's signal, then changed().
    void controllerSignals()
    {
        mt::StackSizes sizes;
        StackSizesController controller;
        // All signals write into one list. The objects live in the same thread, so the slots run
        // during the emit and the list shows the true order of the signals.
        QStringList heard;
        connect(&controller, &StackSizesController::cmd_changed, this, [&](mt::StackSizes::Cmd v) { heard << QStringLiteral("cmd %1").arg(v); });
        connect(&controller, &StackSizesController::data_changed, this, [&](mt::StackSizes::Data v) { heard << QStringLiteral("data %1").arg(v); });
        connect(&controller, &StackSizesController::changed, this, [&] { heard << QStringLiteral("changed"); });
        connect(&controller, &StackSizesController::need_resync, this, [&] { heard << QStringLiteral("resync"); });

        // The connections are made before bind(), so its request to read the values again is heard
        // too. Binding sends only that signal, not one for each field.
        controller.bind(&sizes);
        controller.set_cmd(mt::StackSizes::MT_CSTACK_SIZE_64); // the value held
        controller.set_data(mt::StackSizes::MT_DSTACK_SIZE_2K);
        controller.set_cmd(mt::StackSizes::MT_CSTACK_SIZE_1024);
        controller.set_data(mt::StackSizes::MT_DSTACK_SIZE_512);
        // The numbers are the enum's own: 2 for 1024 commands and 0 for 512 of data. The two calls
        // that set the values already held add nothing to the list.
        QCOMPARE(heard, QStringList({"resync", "cmd 2", "changed", "data 0", "changed"}));
        QCOMPARE(sizes.cmd, mt::StackSizes::MT_CSTACK_SIZE_1024);
        QCOMPARE(sizes.data, mt::StackSizes::MT_DSTACK_SIZE_512);

        // After this the controller must no longer write through the old pointer, so the 4096 set
        // next shows up in the controller and not in sizes.
        controller.bind(nullptr); // its own sizes again: the bound ones stay as they are
        controller.set_cmd(mt::StackSizes::MT_CSTACK_SIZE_4096);
        QCOMPARE(sizes.cmd, mt::StackSizes::MT_CSTACK_SIZE_1024);
        QCOMPARE(controller.cmd(), mt::StackSizes::MT_CSTACK_SIZE_4096);
    }
};

// The class with Q_OBJECT is defined in this source file, so the generated moc code has to be
// included after it.
TAVRIN_TEST_MAIN(TestMtConfig)
#include "tst_mt_config.moc"
