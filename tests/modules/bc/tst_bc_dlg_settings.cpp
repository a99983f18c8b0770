// The BC window's settings panes: what the adapter allows, the widgets filled from the
// configuration, the user's changes written through the controllers, the time estimate.

#include "modules/bc/bcdlg.h"
#include "tests/modules/bc/bc_stand.h"
#include "tests/support/files.h"
#include "tests/support/list_choices.h"
#include "tests/support/test_main.h"

#include <QComboBox>
#include <QPalette>

using bc::AceMsg;
using bc::MsgWords;

namespace {

// Appends one message in call order; the order matters to the estimate, because the last message
// is counted without a pause after it. Only the first command word is given and the second is 0,
// so the frames built with this helper hold no RT to RT transfers.
void add_message(BcMessageList& list, quint16 cmd, quint16 bccw = 0x0080, quint16 gap = 0)
{
    frame_insert_message(list, list.end(), AceMsg(MsgWords::from_words(cmd, 0), bccw, gap));
}

// Reads the palette's WindowText, the role a QLabel draws its text with, so the warning colour can
// be checked without painting the window.
bool red(QLabel* label)
{
    return label->palette().color(QPalette::WindowText) == QColor(Qt::red);
}

// The user picks item `index` (a programmatic change alone sends no `activated`).
void choose(QComboBox* box, int index)
{
    // The index is set before the signal goes out, so a slot that reads the box instead of the
    // signal's argument already sees the new item.
    box->setCurrentIndex(index);
    emit box->activated(index);
}

} // namespace

// Each test builds its own BcStand and works in one of two directions. Record to window: write the
// fields of stand.config(), call force_resync(), then read the widgets. Window to record: operate
// a widget, then read the configuration. Qt Test runs the private slots as tests, and a slot
// ending in _data supplies the rows for the slot of the same name.
class TestBcDlgSettings : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and after each data row, also when a check has
    // failed and returned early. The stand is a local of the test, so it is already destroyed when
    // the library is reset.
    void cleanup() { vx3emu_reset_library(); }

    // The adapter in hand decides which clocks, memories, options and power controls the
    // panes offer; what it cannot do is corrected in the configuration.
    void syncWithAdapter_data()
    {
        QTest::addColumn<int>("adapter");
        QTest::addColumn<bool>("can12");
        QTest::addColumn<QString>("boardRam");
        QTest::addColumn<bool>("power");
        QTest::newRow("PCI 2604") << int(fixture::kBcDevice) << true << "(64K)" << false;
        QTest::newRow("USB 2620") << int(fixture::kUsbDevice) << true << "(0)" << true;
    }
    void syncWithAdapter()
    {
        QFETCH(int, adapter);
        QFETCH(QString, boardRam);
        QFETCH(bool, power);
        fixture::BcStand stand(adapter);
        QVERIFY(stand.ready());
        BcConfig& config = stand.config();
        Ui::BcDlgForm& ui = stand.form();
        config.commonconf.freq = Conf::Freq24MHz; // never offered here
        // These flags, and the two on the next line, start as true. Whatever is false after the
        // sync was therefore cleared by it, and whatever is still true survived it.
        config.settings.retryOnStatus = config.settings.messageStopOnError = true;
        config.settings.frameStopOnError = config.settings.retryEnable = config.settings.doubleRetry = true;
        stand.window()->configController().force_resync();

        QVERIFY(ui.clk16M->isEnabled());
        // QTEST compares with the named column of the current row, which is why can12 is not
        // fetched at the top of the function.
        QTEST(ui.clk12M->isEnabled(), "can12");
        QVERIFY(!ui.clk24M->isEnabled() && !ui.clk48M->isEnabled());
        // The record asked for 24 MHz, which is not offered, so the sync must both store 16 MHz
        // and tick its button. Checking only the button would miss a record that still holds the
        // unusable clock.
        QCOMPARE(config.commonconf.freq, Conf::Freq16MHz);
        QVERIFY(ui.clk16M->isChecked() && !ui.clk24M->isChecked());

        QCOMPARE(ui.chipRam->text(), QStringLiteral("(4K)"));
        QCOMPARE(ui.brdRam->text(), boardRam);
        // The boardRam column drives three expectations: "(64K)" means the choice is enabled and
        // 64 K words are recorded, "(0)" means it is disabled and 0 is recorded.
        QCOMPARE(ui.useBrdRam->isEnabled(), boardRam != "(0)");
        QCOMPARE(config.commonconf.ramOnCrystalSize, 4); // K words
        QCOMPARE(config.commonconf.ramOnBoardSize, boardRam == "(0)" ? 0 : 64);

        // Neither adapter is of the full-options type: the eight options go, three stay.
        for (QWidget* hidden : {static_cast<QWidget*>(ui.cfg4vmend), static_cast<QWidget*>(ui.cfg4vmend_cont),
                                static_cast<QWidget*>(ui.cfg4vbnd), static_cast<QWidget*>(ui.cfg4vbnd_cont),
                                static_cast<QWidget*>(ui.cfg4_1r_asb), static_cast<QWidget*>(ui.cfg4_2r_asb),
                                static_cast<QWidget*>(ui.cfg4riss), static_cast<QWidget*>(ui.cfg1som),
                                static_cast<QWidget*>(ui.cfg1sof), static_cast<QWidget*>(ui.cfg1soe)})
            QVERIFY2(hidden->isHidden(), qPrintable(hidden->objectName()));
        // isHidden() reports the widget's own hidden state. isVisible() would not do, as it is
        // also false when a parent window has not been shown.
        for (QWidget* kept : {ui.cfg1fsoe, ui.cfg1re, ui.cfg1dsr})
            QVERIFY2(!kept->isHidden(), qPrintable(kept->objectName()));
        // Both flags were set before the sync and their options are hidden now. An option the user
        // can no longer see must not stay switched on in the configuration, while the three
        // options that remain on show keep their values.
        QVERIFY(!config.settings.retryOnStatus && !config.settings.messageStopOnError);
        QVERIFY(!config.settings.validNoDataOnError && !config.settings.validNoDataOnBusy);
        QVERIFY(config.settings.frameStopOnError && config.settings.retryEnable && config.settings.doubleRetry);

        QCOMPARE(!ui.extPower->isHidden(), power);
        // The flag is never set by the test, so its value comes from the stand and the sync: it is
        // on for the USB adapter, where the power controls are shown, and off for the PCI one.
        QCOMPARE(config.commonconf.controlPower, power);
    }

    // The sync shows every field; it writes the configuration only where a value must be
    // corrected, so a second sync leaves it unmodified.
    void syncShowsConfiguration()
    {
        fixture::BcStand stand;
        QVERIFY(stand.ready());
        BcConfig& config = stand.config();
        Ui::BcDlgForm& ui = stand.form();
        // The count also encodes the mode: 1 is a single frame, 0 repeats without limit, and
        // another value such as 7 is a limited repeat. The later parts of this test walk through
        // the other two.
        config.behaviour.repeatePassCount = 7;
        config.behaviour.period = 0;                                     // corrected to 1
        config.settings.maxFrameSize = BcSettings::FrameSize(100);       // corrected to 64
        config.commonconf.timeQuant = Conf::TimeQuant_2usec;
        config.commonconf.timeout = Conf::Timeout_130usec;
        config.commonconf.notUseGroupMsgs = true;
        config.settings.newModeCodeSa = BcSettings::SA_00;
        config.operational.estimateWithRetry = true;
        stand.window()->configController().force_resync();

        QVERIFY(ui.limitedRepeat->isChecked());
        QCOMPARE(ui.framecount->text(), QStringLiteral("7"));
        QVERIFY(ui.framecount->isEnabled() && ui.frametime->isEnabled());
        QCOMPARE(ui.frametime->text(), QStringLiteral("1"));
        QCOMPARE(config.behaviour.period, 1u);
        // Item 3 stands for 64 messages, so the list must show the corrected size and not the 100
        // that was written.
        QCOMPARE(ui.cfg3csz->currentIndex(), 3);
        QCOMPARE(config.settings.maxFrameSize, BcSettings::FrameSize_64_msg);
        QCOMPARE(ui.cfg2ttRsl->currentText(), QStringLiteral("2"));
        QCOMPARE(ui.cfg5rts->currentText(), QStringLiteral("130"));
        QCOMPARE(ui.lbResponseTimeout->text(), QStringLiteral("130"));
        QVERIFY(ui.noBcast->isChecked());
        QCOMPARE(ui.newMcodeSa->currentText(), QStringLiteral("00"));
        QVERIFY(ui.chEstRetry->isChecked());

        // The first sync has already corrected the period and the frame size, so this one finds
        // nothing to change. A sync that stored its values unconditionally would mark the
        // configuration modified here, without any action by the user.
        config.clear_modified();
        stand.window()->configController().force_resync();
        QVERIFY(!config.is_modified());

        config.behaviour.repeatePassCount = 1;
        stand.window()->configController().force_resync();
        QVERIFY(ui.singleFrame->isChecked());
        // A count of 1 is not shown as a limited repeat of one. The disabled field holds 10
        // instead, and the period is disabled too, since a single frame has nothing to repeat.
        QCOMPARE(ui.framecount->text(), QStringLiteral("10"));
        QVERIFY(!ui.framecount->isEnabled() && !ui.frametime->isEnabled());
        config.behaviour.repeatePassCount = 0;
        stand.window()->configController().force_resync();
        QVERIFY(ui.unlimitedRepeat->isChecked());
        // An endless repeat needs no count but still has a period, so only the time field stays
        // open.
        QVERIFY(!ui.framecount->isEnabled() && ui.frametime->isEnabled());
    }

    // A user's change reaches the configuration (and marks it modified); the same value
    // written by the program does not.
    void userChangesReachConfiguration()
    {
        fixture::BcStand stand;
        QVERIFY(stand.ready());
        BcConfig& config = stand.config();
        Ui::BcDlgForm& ui = stand.form();
        config.clear_modified();

        // setChecked() emits toggled but not clicked, so a write hooked to toggled would fail the
        // two checks below.
        ui.limitedRepeat->setChecked(true); // programmatic: nothing written
        QCOMPARE(config.behaviour.repeatePassCount, 1u);
        QVERIFY(!config.is_modified());

        // The button is already checked by the line above. click() still emits clicked in that
        // case, so the controller does hear of the user's choice.
        ui.limitedRepeat->click();
        ui.framecount->setText(QStringLiteral("5"));
        // setText() does not emit editingFinished, the signal a line edit sends on Enter or loss
        // of focus, so the test sends it itself.
        emit ui.framecount->editingFinished();
        QCOMPARE(config.behaviour.repeatePassCount, 5u);
        QVERIFY(config.is_modified());
        ui.unlimitedRepeat->click();
        QCOMPARE(config.behaviour.repeatePassCount, 0u);
        ui.singleFrame->click();
        QCOMPARE(config.behaviour.repeatePassCount, 1u);

        ui.frametime->setText(QStringLiteral("250"));
        emit ui.frametime->editingFinished();
        QCOMPARE(config.behaviour.period, 250u);

        // click() does nothing on a disabled button, so this step and the board memory one below
        // need a stand whose adapter offers 12 MHz and has memory on the board.
        ui.clk12M->click();
        QCOMPARE(config.commonconf.freq, Conf::Freq12MHz);
        ui.useBrdRam->click();
        QCOMPARE(config.commonconf.ramLocation, Conf::RamOnBoard);
        // The argument is the position in the list and not the value: item 5 is 2 us here, item 2
        // of the time-outs is 50.5 us, and item 1 of the frame sizes is 256 messages. Reordering a
        // list in the form breaks these checks.
        choose(ui.cfg2ttRsl, 5);
        QCOMPARE(config.commonconf.timeQuant, Conf::TimeQuant_2usec);
        choose(ui.cfg5rts, 2);
        QCOMPARE(config.commonconf.timeout, Conf::Timeout_50_5usec);
        choose(ui.cfg3csz, 1);
        QCOMPARE(config.settings.maxFrameSize, BcSettings::FrameSize_256_msg);
        choose(ui.newMcodeSa, 0);
        QCOMPARE(config.settings.newModeCodeSa, BcSettings::SA_00);

        // A click toggles, so expecting true here and for cfg1re below relies on both options
        // being off in the stand's starting configuration.
        ui.noBcast->click();
        QVERIFY(config.commonconf.notUseGroupMsgs);
        ui.cfg1re->click();
        QVERIFY(config.settings.retryEnable);
        ui.includeFrame->click();
        QCOMPARE(config.operational.exportConfigIncludeFrame, ui.includeFrame->isChecked());
        // The starting value is remembered, so the check holds whether the option begins on or
        // off. Comparing the record with its own opposite also proves that the click changed it.
        const bool whole = config.operational.storeWholeTrace;
        ui.cbStoreWholeTrace->click();
        QCOMPARE(config.operational.storeWholeTrace, !whole);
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
        QTest::addColumn<QString>("before");
        // Each list is stepped once by key and once by wheel, giving eight rows. The direction
        // follows the list's order: the frame size starts at 64 messages and has to go up to reach
        // 128.
        for (const fixture::ListChoice how : {fixture::ListChoice::Key, fixture::ListChoice::Wheel}) {
            const QByteArray way = fixture::choice_name(how);
            QTest::newRow(QByteArray("time quantum, " + way).constData())
                << "cfg2ttRsl" << how << true << "32" << "TimeQuant_32usec" << "TimeQuant_64usec";
            QTest::newRow(QByteArray("time-out, " + way).constData())
                << "cfg5rts" << how << true << "22.5" << "Timeout_22_5usec" << "Timeout_18_5usec";
            QTest::newRow(QByteArray("frame size, " + way).constData())
                << "cfg3csz" << how << false << "128 сообщений (512 слов)" << "FrameSize_128_msg" << "FrameSize_64_msg";
            QTest::newRow(QByteArray("mode-code subaddress, " + way).constData())
                << "newMcodeSa" << how << false << "00" << "SA_00" << "SA_31";
        }
    }
    void closedListChoicesReachTheConfiguration()
    {
        QFETCH(QString, list);
        QFETCH(fixture::ListChoice, how);
        QFETCH(bool, down);
        QFETCH(QString, entry);
        QFETCH(QString, stored);
        QFETCH(QString, before);
        fixture::BcStand stand;
        QVERIFY(stand.ready());
        // The list is found by its object name, so renaming the widget in the form makes the row
        // fail on the next line.
        auto* box = stand.window()->findChild<QComboBox*>(list);
        QVERIFY(box);
        fixture::step_closed_list(box, how, down);
        QCOMPARE(box->currentText(), entry);
        // The sync fills the list from the record again. If the step had changed only the widget,
        // the list would jump back to its starting entry here.
        stand.window()->configController().force_resync();
        QCOMPARE(box->currentText(), entry);

        mko::core::application().device_mgr()->sync_devices(mko::core::DeviceMgr::syncConfigs);
        QVERIFY(mko::core::application().save_workspace());
        const QString saved = QString::fromUtf8(fixture::file_bytes(stand.project().file()));
        // The project file is searched as plain text: it must name the new value and must no
        // longer name the starting one. The second check catches a save that still holds the old
        // setting.
        QVERIFY2(saved.contains(stored), qPrintable(saved));
        QVERIFY(!saved.contains(before));
    }

    // The cut to 4K words needs on-chip memory above 4K; unticking it for that reason does
    // not write the configuration.
    void cutTo4KNeedsLargerChipMemory()
    {
        fixture::BcStand stand; // 4K words on the chip
        QVERIFY(stand.ready());
        BcConfig& config = stand.config();
        // The flag is set although the chip has exactly 4K, and the location is set to the chip's
        // own memory, the case to which the cut applies.
        config.commonconf.ramCutTo4kw = true;
        config.commonconf.ramLocation = Conf::RamOnCrystal;
        stand.window()->configController().force_resync();
        QVERIFY(!stand.form().ram4K->isEnabled());
        QVERIFY(!stand.form().ram4K->isChecked());
        // The box is off while the record stays on. Writing the unticked state back would lose the
        // user's choice merely because of the adapter in hand.
        QVERIFY(config.commonconf.ramCutTo4kw);
    }

    // Both bounds show in the labels; a repeated frame over its period shows them in red.
    void estimateInWindow_data()
    {
        QTest::addColumn<int>("passes");
        QTest::addColumn<uint>("period");
        QTest::addColumn<bool>("minRed");
        QTest::addColumn<bool>("maxRed");
        // 32 words to RT 5, then RT 1 transmits one word; time-out 130 us:
        // min 688 + 64 = 752, max (20 + 640 + 20 + 130 + 4) + (20 + 20 + 20 + 130) = 1004.
        QTest::newRow("single frame never red") << 1 << 1u << false << false;
        // The period counts in units of 100 us, so 11 is 1100 us and the longest estimate, 1004
        // us, still fits.
        QTest::newRow("repeated within the period") << 3 << 11u << false << false;
        // A pass count of 0 repeats without limit and so is checked as well. The period is 800 us:
        // 752 fits and 1004 does not, which shows that each label is judged by its own bound.
        QTest::newRow("repeated, only the longest over") << 0 << 8u << false << true;
        QTest::newRow("repeated, both over") << 3 << 7u << true << true;
    }
    void estimateInWindow()
    {
        QFETCH(int, passes);
        QFETCH(uint, period);
        fixture::BcStand stand;
        QVERIFY(stand.ready());
        BcConfig& config = stand.config();
        // 0x2820 splits into address 5, receive, subaddress 1 and count 0, which means 32 words.
        // 0x0C21 below is address 1, transmit, subaddress 1, one word.
        add_message(config.frame.messages, 0x2820);
        add_message(config.frame.messages, 0x0C21);
        config.behaviour.repeatePassCount = uint(passes);
        config.behaviour.period = period;
        config.commonconf.timeout = Conf::Timeout_130usec;
        stand.window()->configController().force_resync();
        QCOMPARE(stand.form().lbMinDurat->text(), QStringLiteral("752"));
        QCOMPARE(stand.form().lbMaxDurat->text(), QStringLiteral("1004"));
        QTEST(red(stand.form().lbMinDurat), "minRed");
        QTEST(red(stand.form().lbMaxDurat), "maxRed");
    }

    // Retries count only while "Учитывать ВПС" is ticked, by the retry settings.
    void estimateCountsRetriesWhenAsked()
    {
        fixture::BcStand stand;
        QVERIFY(stand.ready());
        BcConfig& config = stand.config();
        add_message(config.frame.messages, 0x0821, 0x0180); // RT 1 receives one word, retried
        config.settings.retryEnable = config.settings.doubleRetry = true;
        stand.window()->configController().force_resync();
        // The retry settings and the message's retry bit are all on, yet the estimate is still
        // that of one attempt: 40 + 18.5 + 20 = 78.5, shown as 79.
        QCOMPARE(stand.form().lbMaxDurat->text(), QStringLiteral("79"));
        stand.form().chEstRetry->click();
        // Two retries make three attempts: 3 x 40 us of words sent, 3 x 18.5 us of waiting and one
        // 20 us answer give 195.5, shown as 196. The shortest time stays at 64, as it assumes that
        // no retry happens.
        QCOMPARE(stand.form().lbMaxDurat->text(), QStringLiteral("196"));
        QCOMPARE(stand.form().lbMinDurat->text(), QStringLiteral("64"));
    }

    void emptyFrameEstimatesZero()
    {
        fixture::BcStand stand;
        QVERIFY(stand.ready());
        stand.window()->configController().force_resync();
        QCOMPARE(stand.form().lbMinDurat->text(), QStringLiteral("0"));
        QCOMPARE(stand.form().lbMaxDurat->text(), QStringLiteral("0"));
    }
};

// The Q_OBJECT class is defined in a .cpp, so the code that moc generates for it has to be
// included after the class, which the next line does.
TAVRIN_TEST_MAIN(TestBcDlgSettings)
#include "tst_bc_dlg_settings.moc"
