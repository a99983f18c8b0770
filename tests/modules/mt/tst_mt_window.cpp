/*
 * Operates the monitor window's own widgets on an emulated adapter and checks what reaches the
 * configuration, the device's record and the files on disk. A test that needs the window builds a
 * MonitorStand with WithWindow::yes, checks ready() and only then takes the window from the
 * stand's control. The window and the tests work on one MTConfig object: an edit made through a
 * widget is read straight from it, while an edit made directly in it needs a refill call before
 * the widgets follow. Pure functions of the window (sizes, durations, file names) are tested as
 * static calls without a stand.
 */
#include "framework/core/base/text.h"
#include "modules/mt/mt_config.h"
#include "modules/mt/mt_window.h"
#include "shared/gui/comconf_boxes.h"
#include "shared/gui/comconf_input_box.h"
#include "tests/framework/core/adapter_fixture.h"
#include "tests/modules/mt/monitor_stand.h"
#include "tests/support/files.h"
#include "tests/support/list_choices.h"
#include "tests/support/overrides.h"
#include "tests/support/recorded_messages.h"
#include "tests/support/test_main.h"

#include <QDir>
#include <QTemporaryDir>

namespace {

// Needs a ready stand built with WithWindow::yes. Without a window the control returns null and so
// does the cast, and the tests use the result at once.
MTWindow* window_of(fixture::MonitorStand& stand)
{
    return dynamic_cast<MTWindow*>(stand.control()->window());
}

// Keeps the order of the box, so comparing the result also fixes which index each text has; the
// stack lists rely on that, their index being the stored size. An empty box gives an empty list.
QStringList items(QComboBox* box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

// Lists the tabs the widget holds at the moment. A page taken out of it is missing here, while one
// that is only disabled would still be listed.
QStringList tab_texts(QTabWidget* tabs)
{
    QStringList texts;
    for (int i = 0; i < tabs->count(); ++i)
        texts << tabs->tabText(i);
    return texts;
}

} // namespace

// The stand, the dialogs and the sinks are locals of the slots: a failed QVERIFY or QCOMPARE
// returns from the slot, and their destructors still run before cleanup() and the next test.
class TestMtWindow : public QObject {
    Q_OBJECT

private slots:
    // Runs after every row, failed ones too. Faults, devices and bus state of the emulated library
    // are global to the process, so a row would otherwise start with what the previous one left.
    void cleanup() { vx3emu_reset_library(); }

    // The index counts the list 512, 1K, 2K, 4K, 8K, 16K, 32K, 64K from 0. For a memory that is a
    // power of two the expected entry is half of it: 4K gives index 2, the 2K entry, and 128K
    // gives 7, the 64K entry.
    void maxDataStackIndex_data()
    {
        QTest::addColumn<int>("k");
        QTest::addColumn<int>("index");
        QTest::newRow("1K") << 1 << 0;
        QTest::newRow("2K") << 2 << 1;
        QTest::newRow("3K") << 3 << 3;
        QTest::newRow("4K") << 4 << 2;
        QTest::newRow("48K") << 48 << 7;
        QTest::newRow("64K") << 64 << 6;
        QTest::newRow("128K") << 128 << 7;
    }
    // Takes the memory size as its only input, so no adapter or window is made for it.
    void maxDataStackIndex()
    {
        QFETCH(int, k);
        QTEST(MTWindow::maxDataStackIndex(k), "index");
    }

    // The lists follow the configured memory; a size beyond it comes down to the largest one
    // offered and the configuration is then modified.
    void fillStackSizes_data()
    {
        QTest::addColumn<bool>("cut");
        QTest::addColumn<int>("location");
        QTest::addColumn<int>("k");
        QTest::addColumn<int>("configured");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<int>("selected");
        // The expected list is a prefix that ends at the index maxDataStackIndex() gives: 4K on
        // chip gives index 2, hence the three entries of mid(0, 3).
        const QStringList all = {"512", "1K", "2K", "4K", "8K", "16K", "32K", "64K"};
        const int onChip = Conf::RamOnCrystal, onBoard = Conf::RamOnBoard;
        // Configured index 2 (the 2K entry) lies beyond the last one offered here, 1, so 1 is
        // selected and stored and the configuration counts as modified. In the next row the same
        // index 2 is within the list and stays.
        QTest::newRow("2K on chip") << false << onChip << 2 << 2 << QStringList(all.mid(0, 2)) << 1;
        QTest::newRow("3K on chip") << false << onChip << 3 << 2 << QStringList(all.mid(0, 4)) << 2;
        QTest::newRow("4K on chip, 2K kept") << false << onChip << 4 << 2 << QStringList(all.mid(0, 3)) << 2;
        QTest::newRow("48K on board") << false << onBoard << 48 << 7 << all << 7;
        QTest::newRow("128K on board") << false << onBoard << 128 << 6 << all << 6;
        // With the cut on, four entries up to 4K are offered for either memory, whatever its own
        // size of 64K. Index 5 comes down to 3 and modifies the configuration; in the row below,
        // index 3 is already the last one and nothing changes.
        QTest::newRow("4K cut, 64K board") << true << onBoard << 64 << 5 << QStringList(all.mid(0, 4)) << 3;
        QTest::newRow("4K cut, data 3 kept") << true << onChip << 64 << 3 << QStringList(all.mid(0, 4)) << 3;
    }
    // Edits the configuration behind the window's back and then calls fillStackSizes() by hand,
    // since the lists do not follow such an edit by themselves in this test.
    void fillStackSizes()
    {
        QFETCH(bool, cut);
        QFETCH(int, location);
        QFETCH(int, k);
        QFETCH(int, configured);
        QFETCH(QStringList, entries);
        QFETCH(int, selected);
        fixture::MonitorStand stand(mko::core::WithWindow::yes);
        QVERIFY(stand.ready());
        MTWindow* window = window_of(stand);
        MTConfig& config = mt_config_for_writing(stand.control()->config());
        config.comConf_.ramCutTo4kw = cut;
        config.comConf_.ramLocation = Conf::RamLocation(location);
        // Both memories get the row's size, so the expected entries hold for whichever location
        // the row names.
        config.comConf_.ramOnCrystalSize = config.comConf_.ramOnBoardSize = k;
        config.stackSizes_.data = mt::StackSizes::Data(configured);
        // The edits above may have set the flag; cleared here, it tells below only what
        // fillStackSizes() did.
        config.clear_modified();
        window->fillStackSizes();
        QCOMPARE(items(window->cbDataStackSize_), entries);
        QCOMPARE(window->cbDataStackSize_->currentIndex(), selected);
        // The list index and the stored enumerator are the same number, so inserting or reordering
        // entries would change the meaning of stored sizes.
        QCOMPARE(int(config.stackSizes_.data), selected);
        // Refilling a list moves its current index, which must not pass for a user's choice: the
        // flag may be set only when the size really had to come down.
        QCOMPARE(config.is_modified(), selected != configured);
        // The command list does not depend on the memory and is the same for every row. A message
        // takes four words of the command stack: 64 messages make 256 words, 4096 make 16384.
        QCOMPARE(items(window->cbCmdStackSize_),
                 QStringList({"64 сообщений (256 слов)", "256 сообщений (1024 слов)", "1024 сообщений (4096 слов)",
                              "4096 сообщений (16384 слов)"}));
    }

    // Choosing in the lists edits the configuration; the entry already chosen changes nothing.
    void choosingStackSizes()
    {
        fixture::MonitorStand stand(mko::core::WithWindow::yes);
        QVERIFY(stand.ready());
        MTWindow* window = window_of(stand);
        MTConfig& config = mt_config_for_writing(stand.control()->config());
        config.clear_modified();
        // QComboBox emits no change signal when the index stays the same, and the configuration
        // has to remain unmodified.
        window->cbCmdStackSize_->setCurrentIndex(window->cbCmdStackSize_->currentIndex());
        QVERIFY(!config.is_modified());
        // Index 3 is the last command size, 4096 messages, and index 0 the first data size, 512.
        // Both differ from what a new configuration holds (64 messages and 2K), so each call is a
        // real change.
        window->cbCmdStackSize_->setCurrentIndex(3);
        window->cbDataStackSize_->setCurrentIndex(0);
        QCOMPARE(config.stackSizes_.cmd, mt::StackSizes::MT_CSTACK_SIZE_4096);
        QCOMPARE(config.stackSizes_.data, mt::StackSizes::MT_DSTACK_SIZE_512);
        QVERIFY(config.is_modified());
    }

    // A choice made on a closed list, with an arrow key or the wheel, reaches the
    // configuration: a resync from the record keeps it, and the saved project holds it.
    void closedListChoicesReachTheConfiguration_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<fixture::ListChoice>("how");
        QTest::addColumn<bool>("down");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("stored");
        // The name of the value a new configuration starts with. The test wants it gone from the
        // whole project file, so a changed default means changing this column as well.
        QTest::addColumn<QString>("before");
        for (const fixture::ListChoice how : {fixture::ListChoice::Key, fixture::ListChoice::Wheel}) {
            // Held in a variable because four row names are built from it; newRow() copies the
            // name, so the joined temporary need only last to the end of its statement.
            const QByteArray way = fixture::choice_name(how);
            // Upwards from 64 to 32. The spaces around the text belong to the list's entry and are
            // compared as they stand.
            QTest::newRow(QByteArray("time quantum, " + way).constData())
                << "quantum" << how << false << " 32 мкс " << "TimeQuant_32usec" << "TimeQuant_64usec";
            QTest::newRow(QByteArray("time-out, " + way).constData())
                << "timeout" << how << true << "22.5 мкс" << "Timeout_22_5usec" << "Timeout_18_5usec";
            QTest::newRow(QByteArray("command stack, " + way).constData()) << "commands" << how << true << "256 сообщений (1024 слов)"
                                                   << "MT_CSTACK_SIZE_256" << "MT_CSTACK_SIZE_64";
            // Upwards from the initial 2K to 1K, one step back in the list; the command stack
            // above starts at its first entry and can only go down.
            QTest::newRow(QByteArray("data stack, " + way).constData())
                << "data" << how << false << "1K" << "MT_DSTACK_SIZE_1K" << "MT_DSTACK_SIZE_2K";
        }
    }
    // Follows one choice along its whole way: box, configuration, box refilled, project file. Each
    // stage would show a different break, such as a box that changes its text but never tells the
    // configuration.
    void closedListChoicesReachTheConfiguration()
    {
        QFETCH(QString, list);
        QFETCH(fixture::ListChoice, how);
        QFETCH(bool, down);
        QFETCH(QString, entry);
        QFETCH(QString, stored);
        QFETCH(QString, before);
        fixture::MonitorStand stand(mko::core::WithWindow::yes);
        QVERIFY(stand.ready());
        MTWindow* window = window_of(stand);
        // The first two boxes belong to the common configuration view and are found there by the
        // type of their input box; the stack boxes are the window's own. Any other name falls
        // through to the data stack, so a row for a new list needs its own branch here.
        QComboBox* box = list == QLatin1String("quantum")    ? window->comConfView_->findChild<TimeQuantInputBox*>()->comboBox()
                         : list == QLatin1String("timeout")  ? window->comConfView_->findChild<TimeoutInputBox*>()->comboBox()
                         : list == QLatin1String("commands") ? window->cbCmdStackSize_
                                                             : window->cbDataStackSize_;
        fixture::step_closed_list(box, how, down);
        QCOMPARE(box->currentText(), entry);
        // The time-out is also shown in a label outside its box, which has to follow the choice.
        if (list == QLatin1String("timeout"))
            QCOMPARE(window->lbResponseTimeout_->text(), entry);
        // These two calls refill the boxes from the stored values. A choice that had changed only
        // the box would jump back to its old entry here.
        window->comConfView_->controller().force_resync();
        window->fillStackSizes();
        QCOMPARE(box->currentText(), entry);

        mko::core::application().device_mgr()->sync_devices(mko::core::DeviceMgr::syncConfigs);
        QVERIFY(mko::core::application().save_workspace());
        // Read back from disk, so the check covers the writing too and not just the object in
        // memory. The file holds the enumerators by name, which is why a plain text search is
        // enough.
        const QString saved = QString::fromUtf8(fixture::file_bytes(stand.project().file()));
        QVERIFY2(saved.contains(stored), qPrintable(saved));
        QVERIFY(!saved.contains(before));
    }

    // The rows sit on both sides of each rounding limit. The value is rounded anew at each unit,
    // milliseconds to seconds, seconds to minutes, minutes to hours, and the next unit is taken
    // once the rounded value reaches it: 59500 ms is 60 s and therefore 1 min.
    void durationText_data()
    {
        QTest::addColumn<int>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << "0мс";
        QTest::newRow("999") << 999 << "999мс";
        QTest::newRow("1000") << 1000 << "1с";
        QTest::newRow("1499") << 1499 << "1с";
        QTest::newRow("1500") << 1500 << "2с";
        QTest::newRow("59 499") << 59499 << "59с";
        QTest::newRow("59 500") << 59500 << "1мин";
        QTest::newRow("89 499") << 89499 << "1мин";
        // Tells rounding in steps from rounding once: 89500 ms divided directly by 60000 is 1.49
        // and would give 1 min, but 90 s is 1.5 min and gives 2.
        QTest::newRow("89 500: 90 s, then 1.5 min") << 89500 << "2мин";
        QTest::newRow("90 000") << 90000 << "2мин";
        QTest::newRow("3 600 000") << 3600000 << "1ч";
        // 214200000 ms is 3570 min or 59.5 h, rounded up to 60. Hours are the last unit: neither
        // 60 nor 100 of them turns into anything larger.
        QTest::newRow("59.5 h") << 214200000 << "60ч";
        QTest::newRow("100 h") << 360000000 << "100ч";
    }
    void durationText()
    {
        QFETCH(int, ms);
        QTEST(MTWindow::durationText(ms), "text");
    }

    // A name without a suffix gets the one in the pattern of the chosen filter.
    void configFileName_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("written");
        const QString first = "Конфигурации МТ (*.mtcfg)", second = "Конфигурации МТ (*.mtxml)", third = "Все файлы (*.*)";
        QTest::newRow("second filter") << "/d/cfg" << second << "/d/cfg.mtxml";
        QTest::newRow("first filter") << "/d/cfg" << first << "/d/cfg.mtcfg";
        // The pattern *.* names no suffix to add, so the name gets that of the first filter.
        QTest::newRow("third filter") << "/d/cfg" << third << "/d/cfg.mtcfg";
        // A suffix typed by the user wins over the filter, even when it is neither of the module's
        // own.
        QTest::newRow("own suffix kept") << "/d/cfg.txt" << second << "/d/cfg.txt";
        // Only the last part of the path counts: the point in "d.x" must not be taken for a suffix
        // of "cfg", or the file would be written without one.
        QTest::newRow("point in the folder") << "/d.x/cfg" << second << "/d.x/cfg.mtxml";
    }
    void configFileName()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, filter);
        QTEST(MTWindow::configFileName(chosen, filter), "written");
    }

    // Import and export by running state, page and whether the trace control holds a trace.
    void importExportAvailability_data()
    {
        QTest::addColumn<bool>("running");
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("import");
        QTest::addColumn<bool>("export_");
        // The first page exports the trace, so before the first run there is nothing to export,
        // while import is already possible. The other two pages export the configuration, which
        // exists from the start.
        QTest::newRow("trace page, no trace yet") << false << 0 << true << false;
        QTest::newRow("filter page") << false << 1 << true << true;
        QTest::newRow("configuration page") << false << 2 << true << true;
        QTest::newRow("running") << true << 0 << false << false;
    }
    void importExportAvailability()
    {
        QFETCH(bool, running);
        QFETCH(int, page);
        fixture::MonitorStand stand(mko::core::WithWindow::yes);
        QVERIFY(stand.ready());
        MTWindow* window = window_of(stand);
        // The brief view has the first tab only; pages 1 and 2 can be selected once the detailed
        // view has put them in.
        window->devWinBottomPanel_->setMode(DevWinBottomPanel::stDETAILED);
        window->tabWidget_->setCurrentIndex(page);
        if (running)
            stand.record()->commands()->run_command()->exec();
        QCOMPARE(stand.record()->is_running(), running);
        QTEST(stand.record()->is_import_enabled(), "import");
        QTEST(stand.record()->is_export_enabled(), "export_");
        // The panel's button is looked up by object name and checked beside the record's flag,
        // since the user sees the button and not the flag.
        QTEST(window->devWinBottomPanel_->findChild<QAbstractButton*>(QStringLiteral("import_"))->isEnabled(),
              "import");
        QCOMPARE(window->tab_2->isEnabled(), !running);
        QCOMPARE(window->saveTraceGrp_->isEnabled(), !running);
        // Back on page 0 after a run, export is allowed where the first row of the table had it
        // refused.
        if (running) {
            stand.record()->commands()->stop_command()->exec();
            window->tabWidget_->setCurrentIndex(0);
            QVERIFY(stand.record()->is_export_enabled()); // after a run the control holds a trace
            QVERIFY(window->tab_3->isEnabled());
        }
    }

    // Goes to detailed, brief and detailed again: the second time shows that removed pages come
    // back in the same order and none twice.
    void briefAndDetailedViews()
    {
        fixture::MonitorStand stand(mko::core::WithWindow::yes);
        QVERIFY(stand.ready());
        MTWindow* window = window_of(stand);
        const MTConfig& config = mt_config(stand.control()->config());
        QCOMPARE(tab_texts(window->tabWidget_), QStringList({"Пуск"})); // a new device opens brief
        window->devWinBottomPanel_->setMode(DevWinBottomPanel::stDETAILED);
        QCOMPARE(tab_texts(window->tabWidget_), QStringList({"Пуск", "Фильтрация", "Конфигурация"}));
        // The window is never shown in this test, so isVisible() would be false for all its
        // children; isHidden() tells whether the widget itself was hidden.
        QVERIFY(!window->showBSW_->isHidden());
        QCOMPARE(config.guilevel_, 1);
        window->devWinBottomPanel_->setMode(DevWinBottomPanel::stBRIEF);
        QCOMPARE(tab_texts(window->tabWidget_), QStringList({"Пуск"}));
        QVERIFY(window->showBSW_->isHidden());
        QCOMPARE(config.guilevel_, 0);
        window->devWinBottomPanel_->setMode(DevWinBottomPanel::stDETAILED);
        QCOMPARE(tab_texts(window->tabWidget_), QStringList({"Пуск", "Фильтрация", "Конфигурация"}));
    }

    void traceCheckBoxes_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("stored");
        QTest::newRow("on") << int(Qt::Checked) << true;
        // False is also the value before the click, so this row shows that the third state leaves
        // the preferences alone.
        QTest::newRow("partial changes nothing") << int(Qt::PartiallyChecked) << false;
    }
    void traceCheckBoxes()
    {
        QFETCH(int, state);
        fixture::MonitorStand stand(mko::core::WithWindow::yes);
        QVERIFY(stand.ready());
        MTWindow* window = window_of(stand);
        window->saveTrace_->setTristate(true);
        window->showBSW_->setTristate(true);
        window->saveTrace_->setCheckState(Qt::CheckState(state));
        window->showBSW_->setCheckState(Qt::CheckState(state));
        const MTConfig& config = mt_config(stand.control()->config());
        QTEST(config.traceCtrlPref_.saveAll_, "stored");
        QTEST(config.traceCtrlPref_.showExtendedInfo_, "stored");
        // QCheckBox::isChecked() is true for a partly checked box as well, so the expected false
        // means that saveTraceChecked() does not treat the third state as on.
        QTEST(window->saveTraceChecked(), "stored");
    }

    // Export with the filter page current writes the configuration; after an edit, importing
    // that file brings the filter back on screen.
    void exportEditImportRestoresTheFilter()
    {
        // Addresses 4 and 9 are switched in opposite ways between the export and the import, so
        // the import has to replace the whole mask: merging the file into the edited one would
        // leave one of them wrong.
        fixture::MonitorStand stand(mko::core::WithWindow::yes);
        QVERIFY(stand.ready());
        MTWindow* window = window_of(stand);
        window->devWinBottomPanel_->setMode(DevWinBottomPanel::stDETAILED);
        window->tabWidget_->setCurrentWidget(window->tab_2);
        RtSelectAddr* panel = window->selectMask_;
        QTest::mouseClick(panel->rtAddrTbl_->button(4), Qt::LeftButton); // shows 4
        QTest::mouseClick(panel->rtAddrTbl_->button(4), Qt::LeftButton); // switches it off

        QTemporaryDir dir;
        const QString chosen = dir.filePath("filter");
        {
            // Stands in for the save dialog within this block. The filters come as one string
            // joined by ";;"; section 1 is the second of them, and as the chosen name has no
            // suffix the file becomes filter.mtxml.
            fixture::ScopedSaveFileDialog save([&](QWidget*, const QString&, const QString&, const QString& filter,
                                                   QString* selected, QFileDialog::Options) {
                *selected = filter.section(QStringLiteral(";;"), 1, 1);
                return chosen;
            });
            stand.record()->commands()->export_command()->exec();
        }
        QVERIFY(QFile::exists(chosen + ".mtxml"));

        // One click is enough, address 4 still being the one shown; 9 needs a click to show it and
        // another to switch it.
        QTest::mouseClick(panel->rtAddrTbl_->button(4), Qt::LeftButton); // on again
        QTest::mouseClick(panel->rtAddrTbl_->button(9), Qt::LeftButton);
        QTest::mouseClick(panel->rtAddrTbl_->button(9), Qt::LeftButton); // 9 off
        QVERIFY(panel->rtAddrTbl_->button(4)->isChecked());
        {
            fixture::ScopedOpenFileDialog open([&](QWidget*, const QString&, const QString&, const QString&, QString*,
                                                   QFileDialog::Options) { return chosen + ".mtxml"; });
            stand.record()->commands()->import_command()->exec();
        }
        QVERIFY(!panel->rtAddrTbl_->button(4)->isChecked());
        QVERIFY(panel->rtAddrTbl_->button(9)->isChecked());
        const MTConfig& config = mt_config(stand.control()->config());
        QVERIFY(!config.addrMask_.rt_addrs_[4]);
        QVERIFY(config.addrMask_.rt_addrs_[9]);
        // The panel must still point at the mask inside the live configuration. With a pointer to
        // a copy or a replaced object, later clicks would edit a mask nobody reads. The const_cast
        // only makes the pointer types match.
        QCOMPARE(panel->model(), &const_cast<MTConfig&>(config).addrMask_);
    }

    // A negative stack index typed into a configuration file by hand is no size: the import
    // is refused with the element named, and the configuration and the lists keep theirs.
    void negativeStackIndexIsRefused_data()
    {
        QTest::addColumn<QString>("element");
        QTest::addColumn<QString>("list");
        QTest::newRow("command stack") << "cmd" << "cbCmdStackSize_";
        QTest::newRow("data stack") << "data" << "cbDataStackSize_";
    }
    // Exports a good file, spoils one element in it and imports it again, so that the rest of the
    // file is surely readable and the refusal can come from that element alone.
    void negativeStackIndexIsRefused()
    {
        QFETCH(QString, element);
        QFETCH(QString, list);
        fixture::MonitorStand stand(mko::core::WithWindow::yes);
        QVERIFY(stand.ready());
        MTWindow* window = window_of(stand);
        window->cbCmdStackSize_->setCurrentIndex(2); // the sizes not edited stay as exported
        window->cbDataStackSize_->setCurrentIndex(0);
        window->devWinBottomPanel_->setMode(DevWinBottomPanel::stDETAILED);
        window->tabWidget_->setCurrentWidget(window->tab_2); // export writes the configuration
        QTemporaryDir dir;
        const QString chosen = dir.filePath("sizes");
        {
            fixture::ScopedSaveFileDialog save([&](QWidget*, const QString&, const QString&, const QString& filter,
                                                   QString* selected, QFileDialog::Options) {
                *selected = filter.section(QStringLiteral(";;"), 1, 1);
                return chosen;
            });
            stand.record()->commands()->export_command()->exec();
        }
        const QString file = chosen + ".mtxml";
        // Latin-1 maps each byte to one character and back, so whatever the encoding of the file,
        // nothing but the edited element changes.
        QString text = QString::fromLatin1(fixture::file_bytes(file)); // byte for byte
        const QRegularExpression value(QStringLiteral("<%1>[^<]*</%1>").arg(element));
        // Without a match, replace() would do nothing and the import would read a good file; this
        // stops the test at the real cause.
        QVERIFY(text.contains(value));
        text.replace(value, QStringLiteral("<%1>-1</%1>").arg(element));
        QVERIFY(fixture::write_file(file, text.toLatin1()));

        // Set up after the export, so the single message counted below comes from the import.
        fixture::RecordedMessages output;
        fixture::ScopedOutputSink sink(&output);
        {
            fixture::ScopedOpenFileDialog open([&](QWidget*, const QString&, const QString&, const QString&, QString*,
                                                   QFileDialog::Options) { return file; });
            stand.record()->commands()->import_command()->exec();
        }
        QCOMPARE(output.texts.size(), 1);
        QVERIFY2(output.texts.first().contains(QStringLiteral("элемента %1: \"-1\"").arg(element)),
                 qPrintable(output.texts.first()));
        const MTConfig& config = mt_config(stand.control()->config());
        QCOMPARE(config.stackSizes_.cmd, mt::StackSizes::Cmd(2));
        QCOMPARE(config.stackSizes_.data, mt::StackSizes::Data(0));
        // Found by object name, as the row gives the name as text; the index must be the one
        // chosen before the export, 2 for commands and 0 for data.
        auto* box = window->findChild<QComboBox*>(list);
        QVERIFY(box);
        QCOMPARE(box->currentIndex(), element == "cmd" ? 2 : 0);
    }

    // Another module's file is refused with the read error and changes nothing.
    void importOfAnotherModulesFileIsRefused()
    {
        fixture::MonitorStand stand(mko::core::WithWindow::yes);
        QVERIFY(stand.ready());
        MTWindow* window = window_of(stand);
        window->devWinBottomPanel_->setMode(DevWinBottomPanel::stDETAILED);
        window->tabWidget_->setCurrentWidget(window->tab_3);
        QTemporaryDir dir;
        const QString file = dir.filePath("bc.bccfg");
        // Well-formed XML whose mode and configuration element are another module's, so the
        // refusal is due to the content and not to broken syntax.
        QVERIFY(fixture::write_file(file, "<CONFIGURATION MODE=\"BC\"><config><BcConfig/></config></CONFIGURATION>"));
        MTConfig& config = mt_config_for_writing(stand.control()->config());
        // Differs from the 64 messages of a new configuration: an import that reset the values to
        // their defaults before failing would show up below.
        config.stackSizes_.cmd = mt::StackSizes::MT_CSTACK_SIZE_256;
        fixture::RecordedMessages output;
        fixture::ScopedOutputSink sink(&output);
        fixture::ScopedOpenFileDialog open([&](QWidget*, const QString&, const QString&, const QString&, QString*,
                                               QFileDialog::Options) { return file; });
        stand.record()->commands()->import_command()->exec();
        QCOMPARE(output.texts.size(), 1);
        QVERIFY(output.texts.first().startsWith(QStringLiteral("Ошибка ввода - вывода: ")));
        QCOMPARE(config.stackSizes_.cmd, mt::StackSizes::MT_CSTACK_SIZE_256);
    }

    void powerControlByBusType_data()
    {
        QTest::addColumn<int>("adapter");
        QTest::addColumn<bool>("usb");
        QTest::newRow("PCI") << int(fixture::kMonitorAdapter) << false;
        QTest::newRow("USB") << int(fixture::kUsbDevice) << true;
    }
    // The bus type of the adapter decides a default in the configuration and whether the window
    // offers the power label; both are checked so that they cannot part.
    void powerControlByBusType()
    {
        QFETCH(int, adapter);
        QFETCH(bool, usb);
        fixture::MonitorStand stand(mko::core::WithWindow::yes, adapter);
        QVERIFY(stand.ready());
        QCOMPARE(mt_config(stand.control()->config()).comConf_.controlPower, usb);
        QCOMPARE(window_of(stand)->devWinBottomPanel_->findChild<QLabel*>(QStringLiteral("lbPower"))->isHidden(), !usb);
    }

    // The state before any run: zero counters in the form durationText() gives them, and only the
    // start button usable.
    void statisticsAtConstruction()
    {
        fixture::MonitorStand stand(mko::core::WithWindow::yes);
        QVERIFY(stand.ready());
        MTWindow* window = window_of(stand);
        QCOMPARE(window->workTime_->text(), QStringLiteral("0мс"));
        QCOMPARE(window->mesAmount_->text(), QStringLiteral("0"));
        QVERIFY(window->startBtn_->isEnabled());
        QVERIFY(!window->stopBtn_->isEnabled());
    }

    // Pictures to look at (TAVRIN_MT_PICTURES=<folder>, under xvfb-run): the three pages of
    // the detailed view after a bus controller on another adapter sent its frame.
    void pictures()
    {
        // An ordinary run has the variable unset and skips the test. The folder has to exist
        // already, as saving a picture does not create it.
        const QString folder = qEnvironmentVariable("TAVRIN_MT_PICTURES");
        if (folder.isEmpty())
            QSKIP("TAVRIN_MT_PICTURES not set");
        fixture::MonitorStand stand(mko::core::WithWindow::yes);
        QVERIFY(stand.ready());
        MTWindow* window = window_of(stand);
        window->devWinBottomPanel_->setMode(DevWinBottomPanel::stDETAILED);
        // Written straight into the configuration, hence the syncWithConfig() call that brings it
        // to the widgets. With address 6 off, two of the three messages sent are recorded, the
        // number waited for below.
        mt_config_for_writing(stand.control()->config()).addrMask_.rt_addrs_[6] = false;
        window->syncWithConfig();
        window->show();
        stand.record()->commands()->run_command()->exec();
        fixture::send_three_messages();
        QTRY_COMPARE(stand.control()->traceControl()->trace()->size(), 2u);
        // Stopped before the pictures are taken, because the filter page is disabled during a run
        // and would come out grey.
        stand.record()->commands()->stop_command()->exec();
        for (int page = 0; page < window->tabWidget_->count(); ++page) {
            window->tabWidget_->setCurrentIndex(page);
            // Lets the event loop lay out and paint the page just selected before it is grabbed.
            QTest::qWait(200);
            window->grab().save(QDir(folder).filePath(QStringLiteral("mt_window_%1.png").arg(page)));
        }
    }
};

TAVRIN_TEST_MAIN(TestMtWindow)
#include "tst_mt_window.moc"
