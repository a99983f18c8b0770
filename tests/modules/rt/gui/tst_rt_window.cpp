// The RT window of a device opened from the project on the emulated bus: defaults of a new
// device, run and stop, title, detail level, trace commands, configuration files, and a
// bus controller's words shown in the window.

#include "framework/core/Output.h"
#include "framework/core/base/text.h"
#include "framework/io/project/config_file.h"
#include "modules/rt/gui/big_num_pad.h"
#include "modules/rt/gui/boxes/ctrl_cmd_conf_input_box.h"
#include "modules/rt/gui/boxes/rt_conf_input_box.h"
#include "modules/rt/gui/mini_button.h"
#include "modules/rt/gui/pa_config_widget.h"
#include "shared/gui/comconf_boxes.h"
#include "shared/gui/comconf_input_box.h"
#include "shared/gui/file_dialogs.h"
#include "shared/gui/hex_editor.h"
#include "tests/modules/rt/gui/terminal_stand.h"
#include "tests/support/files.h"
#include "tests/support/list_choices.h"
#include "tests/support/overrides.h"
#include "tests/support/recorded_messages.h"
#include "tests/support/test_main.h"

#include <QComboBox>
#include <QDir>
#include <QDomDocument>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

QStringList tab_texts(QTabWidget* tabs)
{
    QStringList texts;
    for (int i = 0; i < tabs->count(); ++i)
        texts << tabs->tabText(i);
    return texts;
}

const QStringList kFiveTabs = {"Пуск", "Подадрес", "Команды управления", "ОС", "Конфигурация"};

QString base_title(const fixture::TerminalStand& stand)
{
    mko::core::DeviceInfo* record = stand.record();
    return QString::fromStdString(record->name()) + ' ' + QString::fromStdString(record->mko_dev_info()->dev_type()) + ' ';
}

// Replaces the save dialog: answers `name` and reports the filter at `filterIndex`.
struct SaveAnswer {
    SaveAnswer(const QString& name, int filterIndex)
        : previous(set_save_file_name_dialog([=](QWidget*, const QString&, const QString&, const QString& filter,
                                                 QString* selected, QFileDialog::Options) {
              if (selected)
                  *selected = filter.split(QStringLiteral(";;")).value(filterIndex);
              return name;
          }))
    {
    }
    ~SaveAnswer() { set_save_file_name_dialog(previous); }
    FileNameDialog previous;
};

struct OpenAnswer {
    explicit OpenAnswer(const QString& name)
        : previous(set_open_file_name_dialog(
              [=](QWidget*, const QString&, const QString&, const QString&, QString*, QFileDialog::Options) { return name; }))
    {
    }
    ~OpenAnswer() { set_open_file_name_dialog(previous); }
    FileNameDialog previous;
};

} // namespace

class TestRtWindow : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { vx3emu_reset_library(); }

    // A new device: 90 subaddresses legal, RT 0, all 30 mode codes legal, the three options on.
    void newDeviceDefaults()
    {
        fixture::TerminalStand stand;
        QVERIFY(stand.ready());
        RTConfig& config = stand.config();
        int legal = 0;
        for (int pa = 0; pa < 96; ++pa)
            legal += config.PAConf_.state(pa);
        QCOMPARE(legal, 90);
        QVERIFY(!config.PAConf_.state(0) && !config.PAConf_.state(31) && !config.PAConf_.state(95));
        QCOMPARE(config.PAConf_.curPA, 1);
        QCOMPARE(config.AllConf_.rtAddrv(), 0);
        const AllConfData& data = config.AllConf_.data();
        int legalCodes = 0;
#define RT_COUNT(type, field, stem, format) legalCodes += data.field;
        RT_MODE_CODE_LEGALITY_FIELDS(RT_COUNT)
#undef RT_COUNT
        QCOMPARE(legalCodes, 30);
        QVERIFY(config.RTConf_->rewriteErrorData_());
        QVERIFY(config.RTConf_->separateBcBuffers_());
        QVERIFY(config.RTConf_->externalBitWord_());
        QVERIFY(!config.RTConf_->ignoreRcvWhenBusy_());

        RTWindow* window = stand.window();
        QCOMPARE(window->windowTitle(), base_title(stand) + QStringLiteral("ОУ 0"));
        QCOMPARE(window->comboBufType->count(), 3);
        QCOMPARE(window->label_TraceSize->text(), QStringLiteral("00000"));
        QCOMPARE(tab_texts(window->tabWidget), QStringList({"Пуск"}));
        QVERIFY(window->checkBox_cmd1->isChecked() && window->checkBox_cmd15_1->isChecked());
        QVERIFY(!config.is_modified());
    }

    // Start disables the editing panes and enables Stop; Stop gives them back.
    void runAndStop()
    {
        fixture::TerminalStand stand;
        QVERIFY(stand.ready());
        RTWindow* window = stand.window();
        QWidget* panes[] = {window->PA, window->ControlCommands, window->OS, window->comConfBox(),
                            window->RTControlContainer1, window->saveTraceGrp_, window->switchOff_Button};
        window->startButton->click();
        QVERIFY(stand.record()->is_running());
        QVERIFY(!window->startButton->isEnabled());
        QVERIFY(window->stopButton->isEnabled());
        for (QWidget* pane : panes)
            QVERIFY2(!pane->isEnabledTo(window), qPrintable(pane->objectName()));
        QVERIFY(!window->importTrace_->isEnabled());
        QVERIFY(!window->exportTrace_->isEnabled());
        QVERIFY(window->groupBox_2->isEnabledTo(window)); // the run page's data stays usable
        QVERIFY(window->hexEditor1->readOnly() || window->comboBufType->currentIndex() != 1);

        window->stopButton->click();
        QVERIFY(!stand.record()->is_running());
        QVERIFY(window->startButton->isEnabled());
        QVERIFY(!window->stopButton->isEnabled());
        for (QWidget* pane : panes)
            QVERIFY2(pane->isEnabledTo(window), qPrintable(pane->objectName()));
        QVERIFY(window->importTrace_->isEnabled());
        QVERIFY(window->exportTrace_->isEnabled()); // the run left a trace
    }

    // The terminal makes the data-word editors read-only for the buffers it shows while it
    // runs; after Stop the "Подадрес" editor takes typed words into the transmit buffer again,
    // whichever buffer was shown during the run.
    void dataWordsEditableAfterARun_data()
    {
        QTest::addColumn<int>("shownWhileRunning");
        QTest::newRow("receive SA 2") << 2;
        QTest::newRow("transmit SA 3") << 32 + 3;
        QTest::newRow("illegal receive SA 4") << 4;
    }
    void dataWordsEditableAfterARun()
    {
        QFETCH(int, shownWhileRunning);
        fixture::TerminalStand stand;
        QVERIFY(stand.ready());
        RTWindow* window = stand.window();
        PAConfig& table = stand.config().PAConf_;
        if (shownWhileRunning == 4)
            window->paEditor()->setState(4, false);
        window->startButton->click();
        QVERIFY(stand.record()->is_running());
        window->paEditor()->setcurPA(shownWhileRunning);
        window->stopButton->click();
        QVERIFY(!stand.record()->is_running());

        window->paEditor()->setcurPA(32 + 1);
        QVERIFY(!window->hexEditor1->readOnly());
        QVERIFY(!window->hexEditor2->readOnly());
        window->DetailedView->setCurrentIndex(1);
        window->show();
        window->tabWidget->setCurrentWidget(window->PA);
        window->hexEditor2->setFocus();
        QTest::keyClicks(window->hexEditor2, QStringLiteral("beef"));
        QCOMPARE(table.sndBuf[1][0], quint16(0xBEEF));
        QVERIFY(window->hexEditor2->isModified());
    }

    // Title: device, type, the user's name, "ОУ", the address and the configuration's name,
    // without double blanks; an address change shows after the event loop turns.
    void title_data()
    {
        QTest::addColumn<QString>("userName");
        QTest::addColumn<QString>("configName");
        QTest::addColumn<QString>("tail");
        QTest::newRow("no names") << "" << "" << "ОУ 5";
        QTest::newRow("user's name") << "Борт" << "" << "Борт ОУ 5";
        QTest::newRow("configuration name") << "" << "стенд" << "ОУ 5 стенд";
        QTest::newRow("both") << "Борт" << "стенд" << "Борт ОУ 5 стенд";
    }
    void title()
    {
        QFETCH(QString, userName);
        QFETCH(QString, configName);
        QFETCH(QString, tail);
        fixture::TerminalStand stand;
        QVERIFY(stand.ready());
        stand.record()->set_user_name(to_std_string(userName));
        stand.config().name = to_std_string(configName);
        RTWindow* window = stand.window();
        window->EditRT->setText(QStringLiteral("05"));
        emit window->EditRT->editingFinished();
        QTRY_COMPARE(window->windowTitle(), base_title(stand) + tail);
    }

    void briefAndDetailed()
    {
        fixture::TerminalStand stand;
        QVERIFY(stand.ready());
        RTWindow* window = stand.window();
        window->DetailedView->setCurrentIndex(1);
        QCOMPARE(tab_texts(window->tabWidget), kFiveTabs);
        QCOMPARE(stand.config().guilevel, 1);
        QVERIFY(!window->showBSW_->isHidden());
        window->DetailedView->setCurrentIndex(0);
        QCOMPARE(tab_texts(window->tabWidget), QStringList({"Пуск"}));
        QVERIFY(window->showBSW_->isHidden());
        QCOMPARE(stand.config().guilevel, 0);
        window->DetailedView->setCurrentIndex(1);
        QCOMPARE(tab_texts(window->tabWidget), kFiveTabs);
        QCOMPARE(window->tabWidget->widget(3), window->OS);
    }

    // Import and export: on the run page they act on the trace (export only once a trace
    // exists), on any other page on the configuration; never while running.
    void traceCommands()
    {
        fixture::TerminalStand stand;
        QVERIFY(stand.ready());
        RTWindow* window = stand.window();
        mko::core::DeviceInfo* record = stand.record();
        QVERIFY(window->importTrace_->isEnabled() && record->is_import_enabled());
        QVERIFY(!window->exportTrace_->isEnabled() && !record->is_export_enabled());
        window->DetailedView->setCurrentIndex(1);
        window->tabWidget->setCurrentWidget(window->OS);
        QVERIFY(window->importTrace_->isEnabled() && record->is_import_enabled());
        QVERIFY(window->exportTrace_->isEnabled() && record->is_export_enabled());
        record->commands()->run_command()->exec();
        QVERIFY(record->is_running());
        QVERIFY(!window->importTrace_->isEnabled() && !record->is_import_enabled());
        QVERIFY(!window->exportTrace_->isEnabled() && !record->is_export_enabled());
        record->commands()->stop_command()->exec();
    }

    // A run the terminal refuses (an adapter without the on-board memory it is set to use):
    // the window's run command shows the reason in the error box, the control's run (a
    // script's road) throws it instead.
    void refusedRunIsShownByTheWindowAndThrownToAScript()
    {
        fixture::TerminalStand stand(6); // USB 2620: no on-board memory
        QVERIFY(stand.ready());
        stand.config().ComConf_->ramLocation = Conf::RamOnBoard;
        fixture::RecordedMessages shown;
        mko::core::Output::ScopedHandler sink(&shown);
        stand.record()->commands()->run_command()->exec();
        QCOMPARE(shown.texts.size(), 1);
        QVERIFY2(shown.texts.front().startsWith(QStringLiteral("Устройство потеряно.\nOpen(")),
                 qPrintable(shown.texts.front()));
        QVERIFY(!stand.record()->is_running());

        QString thrown;
        try {
            stand.control()->run();
        } catch (const std::exception& e) {
            thrown = to_qstring(e.what());
        }
        // (The adapter that did not open again now refuses for its memory.)
        QVERIFY(!thrown.isEmpty());
        QCOMPARE(shown.texts.size(), 1);
        QVERIFY(!stand.record()->is_running());
    }

    void statistics()
    {
        fixture::TerminalStand stand;
        QVERIFY(stand.ready());
        RTWindow* window = stand.window();
        window->updateTraceStat(12, 1500);
        QCOMPARE(window->label_TraceSize->text(), QStringLiteral("00000"));
        QCOMPARE(window->label_RunTime->text(), QStringLiteral("1500 мс"));
    }

    // A choice made on a closed list of the configuration tab, with an arrow key or the wheel,
    // reaches the configuration: the label shows it, a resync from the record keeps it, and
    // the saved project holds it.
    void closedListChoicesReachTheConfiguration_data()
    {
        QTest::addColumn<int>("list"); // 0 the time quantum, 1 the time-out
        QTest::addColumn<fixture::ListChoice>("how");
        QTest::addColumn<bool>("down");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("before");
        for (const fixture::ListChoice how : {fixture::ListChoice::Key, fixture::ListChoice::Wheel}) {
            const QByteArray way = fixture::choice_name(how);
            QTest::newRow(QByteArray("time quantum, " + way).constData())
                << 0 << how << false << " 32 мкс " << "TimeQuant_32usec" << "TimeQuant_64usec";
            QTest::newRow(QByteArray("time-out, " + way).constData())
                << 1 << how << true << "22.5 мкс" << "Timeout_22_5usec" << "Timeout_18_5usec";
        }
    }
    void closedListChoicesReachTheConfiguration()
    {
        QFETCH(int, list);
        QFETCH(fixture::ListChoice, how);
        QFETCH(bool, down);
        QFETCH(QString, entry);
        QFETCH(QString, stored);
        QFETCH(QString, before);
        fixture::TerminalStand stand;
        QVERIFY(stand.ready());
        RTWindow* window = stand.window();
        QVERIFY(window->comConfBox()->findChild<TimeQuantInputBox*>());
        QComboBox* box = list == 0 ? window->comConfBox()->findChild<TimeQuantInputBox*>()->comboBox()
                                   : window->comConfBox()->findChild<TimeoutInputBox*>()->comboBox();
        // The new device's defaults: 64 us and 18.5 us, the last and the first entries.
        QCOMPARE(box->currentText(), list == 0 ? QStringLiteral(" 64 мкс ") : QStringLiteral("18.5 мкс"));
        fixture::step_closed_list(box, how, down);
        QCOMPARE(box->currentText(), entry);
        if (list == 1)
            QCOMPARE(window->label_Timeout->text(), entry);
        window->comConfBox()->syncWidgets();
        QCOMPARE(box->currentText(), entry);

        mko::core::application().device_mgr()->sync_devices(mko::core::DeviceMgr::syncConfigs);
        QVERIFY(mko::core::application().save_workspace());
        const QString saved = QString::fromUtf8(fixture::file_bytes(stand.project().file()));
        QVERIFY2(saved.contains(stored), qPrintable(saved));
        QVERIFY(!saved.contains(before));
    }

    // Without group messages separate broadcast buffers are forced off; with them back, on.
    void groupMessagesAndSeparateBuffers()
    {
        fixture::TerminalStand stand;
        QVERIFY(stand.ready());
        ComConfController& controller = stand.window()->comConfBox()->controller();
        controller.set_notUseGroupMsgs(true);
        QVERIFY(!stand.config().RTConf_->separateBcBuffers_());
        QCOMPARE(stand.window()->comboBufType->count(), 2);
        QCheckBox* separate = stand.window()->rtConfBox()->optionBox(10);
        QVERIFY(!separate->isEnabled());
        QVERIFY(!separate->isChecked());
        controller.set_notUseGroupMsgs(false);
        QVERIFY(stand.config().RTConf_->separateBcBuffers_());
        QCOMPARE(stand.window()->comboBufType->count(), 3);
        QVERIFY(separate->isEnabled());
        QVERIFY(separate->isChecked());
    }

    // A broadcast buffer is current when separate broadcast buffers go off: the receive
    // buffer of its subaddress takes its place and the type box shows "Приёма".
    void broadcastBufferCurrentWhenSeparateBuffersGoOff_data()
    {
        QTest::addColumn<bool>("byGroupMessages"); // else by the terminal option
        QTest::newRow("terminal option off") << false;
        QTest::newRow("group messages off") << true;
    }
    void broadcastBufferCurrentWhenSeparateBuffersGoOff()
    {
        QFETCH(bool, byGroupMessages);
        fixture::TerminalStand stand;
        QVERIFY(stand.ready());
        RTWindow* window = stand.window();
        window->paEditor()->setcurPA(2 * 32 + 5);
        QCOMPARE(window->comboBufType->currentIndex(), 2);
        if (byGroupMessages)
            window->comConfBox()->controller().set_notUseGroupMsgs(true);
        else
            window->rtConfBox()->optionBox(10)->click();
        QVERIFY(!stand.config().RTConf_->separateBcBuffers_());
        QCOMPARE(window->comboBufType->count(), 2);
        QCOMPARE(window->comboBufType->currentIndex(), 0);
        QCOMPARE(stand.config().PAConf_.curPA, 5);
        QCOMPARE(window->EditPA->text(), QStringLiteral("05"));
    }

    // Running saves the project with every open device's configuration; the save time, shown
    // as part of the configuration's name in the tree and the start dialog, changes only for
    // a configuration that was edited.
    void saveTimeChangesOnlyWithTheConfiguration_data()
    {
        QTest::addColumn<bool>("edited");
        QTest::newRow("unchanged") << false;
        QTest::newRow("edited") << true;
    }
    void saveTimeChangesOnlyWithTheConfiguration()
    {
        QFETCH(bool, edited);
        fixture::TerminalStand stand;
        QVERIFY(stand.ready());
        RTConfig& config = stand.config();
        mko::DevConfigDesc description = config.desc();
        description.lastSaved = 1000; // long ago
        config.set_desc(description);
        config.clear_modified();
        stand.project().workspace().store_config(config);
        QVERIFY(config.id.confno >= 0);
        if (edited)
            stand.window()->paEditor()->applyRTAddr(7);

        stand.window()->startButton->click();
        QVERIFY(stand.record()->is_running());
        stand.window()->stopButton->click();
        const auto* stored = stand.project().workspace().find_config(config.id);
        QVERIFY(stored);
        QCOMPARE(stored->description.lastSaved, uint32_t(config.last_saved()));
        QCOMPARE(config.last_saved() == 1000, !edited);
    }

    // A name without suffix gets the one of the chosen filter; a name with one keeps it.
    void exportSuffix_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("written");
        QTest::newRow("rtcfg filter") << "a" << 0 << "a.rtcfg";
        QTest::newRow("rtxml filter") << "b" << 1 << "b.rtxml";
        QTest::newRow("all files") << "c" << 2 << "c.rtcfg";
        QTest::newRow("own suffix") << "d.cfg" << 1 << "d.cfg";
    }
    void exportSuffix()
    {
        QFETCH(QString, chosen);
        QFETCH(int, filter);
        QFETCH(QString, written);
        QTemporaryDir folder;
        fixture::TerminalStand stand;
        QVERIFY(stand.ready());
        RTWindow* window = stand.window();
        window->DetailedView->setCurrentIndex(1);
        window->tabWidget->setCurrentWidget(window->ControlCommands);
        SaveAnswer answer(QDir(folder.path()).filePath(chosen), filter);
        window->exportTrace_->click();
        QVERIFY(QFile::exists(QDir(folder.path()).filePath(written)));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files).size(), 1);
    }

    // Export, change, import: the configuration and the widgets come back.
    void exportImportRoundTrip()
    {
        QTemporaryDir folder;
        const QString file = QDir(folder.path()).filePath(QStringLiteral("t.rtxml"));
        fixture::TerminalStand stand;
        QVERIFY(stand.ready());
        RTWindow* window = stand.window();
        RTConfig& config = stand.config();
        window->DetailedView->setCurrentIndex(1);
        window->tabWidget->setCurrentWidget(window->PA);
        window->paEditor()->applyRTAddr(9);
        window->paEditor()->button(40)->click(); // transmit SA 8 current
        window->paEditor()->button(40)->click(); // and illegal
        config.AllConf_.set_sendVSK_(false);
        {
            SaveAnswer answer(file, 1);
            window->exportTrace_->click();
        }
        window->paEditor()->applyRTAddr(3);
        window->paEditor()->button(40)->click();
        config.AllConf_.set_sendVSK_(true);
        window->DetailedView->setCurrentIndex(0);
        window->DetailedView->setCurrentIndex(1);
        window->tabWidget->setCurrentWidget(window->PA);
        {
            OpenAnswer answer(file);
            window->importTrace_->click();
        }
        QCOMPARE(config.AllConf_.rtAddrv(), 9);
        QVERIFY(!config.PAConf_.state(40));
        QCOMPARE(config.PAConf_.curPA, 40);
        QVERIFY(!config.AllConf_.sendVSK_());
        QCOMPARE(window->EditRT->text(), QStringLiteral("09"));
        QCOMPARE(window->paEditor()->button(40)->look(), int(miniButton::kDisabled));
        QVERIFY(!window->paEditor()->button(40)->isChecked());
        QTRY_VERIFY(window->windowTitle().endsWith(QStringLiteral("ОУ 9")));
        QCOMPARE(window->dirSettings()->dir_for_import_config(), QFileInfo(file).absolutePath());
    }

    // The file of a new configuration (the terminal as its configuration's constructor
    // leaves it: buffer 0 shown, no word counts given) taken into the window and exported
    // again holds the subaddress table it was made with.
    void newConfigurationFileImportedAndExportedAlike()
    {
        QTemporaryDir folder;
        const QString made = QDir(folder.path()).filePath(QStringLiteral("new.rtcfg"));
        const QString again = QDir(folder.path()).filePath(QStringLiteral("again.rtcfg"));
        fixture::TerminalStand stand;
        QVERIFY(stand.ready());
        RTConfig fresh;
        fresh.adapt_to_device(*stand.control()->device);
        fresh.guilevel = 1; // detailed: the window keeps its configuration pages
        mko::io::save_device_config(&fresh, made);
        RTWindow* window = stand.window();
        window->DetailedView->setCurrentIndex(1);
        window->tabWidget->setCurrentWidget(window->PA);
        {
            OpenAnswer answer(made);
            window->importTrace_->click();
        }
        QCOMPARE(stand.config().PAConf_.curPA, 0);
        QCOMPARE(stand.config().PAConf_.center[1], 0);
        {
            SaveAnswer answer(again, 0);
            window->exportTrace_->click();
        }
        const auto table = [](const QString& file) {
            QDomDocument document;
            document.setContent(fixture::file_bytes(file));
            QString text;
            QTextStream out(&text);
            document.elementsByTagName(QStringLiteral("PAConf_")).item(0).save(out, 1);
            return text;
        };
        QVERIFY(table(made).contains(QStringLiteral("<curPA>0</curPA>")));
        QCOMPARE(table(again), table(made));
    }

    // A file that cannot be read is told and changes nothing.
    void importOfABadFile()
    {
        QTemporaryDir folder;
        const QString file = QDir(folder.path()).filePath(QStringLiteral("bad.rtcfg"));
        fixture::write_file(file, QByteArray("<CONFIGURATION><oops"));
        fixture::TerminalStand stand;
        QVERIFY(stand.ready());
        RTWindow* window = stand.window();
        window->DetailedView->setCurrentIndex(1);
        window->tabWidget->setCurrentWidget(window->OS);
        window->paEditor()->applyRTAddr(7);
        fixture::RecordedMessages output;
        fixture::ScopedOutputSink sink(&output);
        OpenAnswer answer(file);
        window->importTrace_->click();
        QCOMPARE(output.texts.size(), 1);
        QVERIFY(output.texts.first().startsWith(QStringLiteral("Ошибка ввода - вывода: ")));
        QCOMPARE(stand.config().AllConf_.rtAddrv(), 7);
        QCOMPARE(stand.config().PAConf_.curPA, 1);
    }

    // A bus controller on another adapter sends three words to RT 5, SA 1: after the next
    // statistics tick the window shows them in its receive SA 1 and counts the message.
    void wordsFromABusController()
    {
        fixture::TerminalStand stand;
        QVERIFY(stand.ready());
        RTWindow* window = stand.window();
        window->paEditor()->applyRTAddr(5);
        window->startButton->click();
        QVERIFY(stand.record()->is_running());

        const fixture::Bc bc = fixture::openBc(1);
        fixture::addMessage(bc, 1, 5, 1, 0, 3, {0x1111, 0x2222, 0x3333});
        fixture::startBc(bc, 0);
        vx3emu_advance(5000);
        msp_Close(bc.handle);

        QTRY_COMPARE(window->label_TraceSize->text(), QStringLiteral("1"));
        QTRY_COMPARE(window->hexEditor1->wordCount(), 3u);
        const PAConfig& table = stand.config().PAConf_;
        QCOMPARE(table.rcvBuf[1][0], quint16(0x1111));
        QCOMPARE(table.rcvBuf[1][2], quint16(0x3333));

        const QString pictures = qEnvironmentVariable("TAVRIN_RT_PICTURES");
        if (!pictures.isEmpty()) {
            window->DetailedView->setCurrentIndex(1);
            window->show();
            for (int page = 0; page < window->tabWidget->count(); ++page) {
                window->tabWidget->setCurrentIndex(page);
                QTest::qWait(200);
                window->grab().save(QDir(pictures).filePath(QStringLiteral("rt_window_%1.png").arg(page)));
            }
        }
        window->stopButton->click();
        QVERIFY(!stand.record()->is_running());
    }

    // Pictures to look at (TAVRIN_RT_PICTURES=<folder>, under xvfb-run): a stopped window's
    // pages, with four-digit mode-command words, and the word-count pad below its button.
    void stoppedPictures()
    {
        const QString folder = qEnvironmentVariable("TAVRIN_RT_PICTURES");
        if (folder.isEmpty())
            QSKIP("TAVRIN_RT_PICTURES not set");
        fixture::TerminalStand stand;
        QVERIFY(stand.ready());
        RTWindow* window = stand.window();
        window->DetailedView->setCurrentIndex(1);
        window->show();
        window->paEditor()->button(40)->click();
        window->paEditor()->button(40)->click();
        window->cb_busy->click();
        window->rb_WC_given->click();
        // The widest words the mode-command fields hold.
        window->ctrlCmdBox()->setSendVectWordval(0xFFFF);
        window->ctrlCmdBox()->setSendVSKval(0xD0D0);
        window->ctrlCmdBox()->setSyncvalBC(0xBEEF);
        window->ctrlCmdBox()->setUnblockGTransmittervalBC(0x8888);
        for (int page = 0; page < window->tabWidget->count(); ++page) {
            window->tabWidget->setCurrentIndex(page);
            QTest::qWait(200);
            window->grab().save(QDir(folder).filePath(QStringLiteral("rt_stopped_%1.png").arg(page)));
        }
        window->tabWidget->setCurrentWidget(window->PA);
        window->bt_WC_busy->click();
        QWidget* pad = window->paEditor()->numPad;
        QTest::qWait(200);
        pad->grab().save(QDir(folder).filePath(QStringLiteral("rt_pad.png")));
    }
};

TAVRIN_TEST_MAIN(TestRtWindow)
#include "tst_rt_window.moc"
