/*
 * Checks that the settings box and the ComConf record bound to it agree in both directions. A
 * record goes in through the constructor or set(), and the tests read the child widgets to see
 * what is shown; simulated clicks, keys and highlights go the other way and must end up in the
 * record. The controller's changed signal tells the two apart: it counts user edits and has to
 * stay at zero while the program only syncs or rebinds. Widgets are found by object name or by
 * type, so renaming one in the box breaks these tests. Records are declared before the box bound
 * to them, because the box writes through to them.
 */
#include "framework/core/base/text.h"
#include "framework/io/archive.h"
#include "shared/gui/comconf_boxes.h"
#include "shared/gui/comconf_input_box.h"
#include "tests/support/list_choices.h"
#include "tests/support/test_main.h"

#include <QAbstractItemView>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QSignalSpy>

namespace {

// Stops the whole test program when the name is unknown, so callers use the result without a null
// check. The search goes through all levels of children and matches both the object name and the
// type W.
template <class W>
W* child(QWidget& parent, const char* name)
{
    W* widget = parent.findChild<W*>(QLatin1String(name));
    if (!widget)
        qFatal("no widget %s", name);
    return widget;
}

// Finds the inner box by type, not by name, and uses it unchecked: the settings box must contain a
// TimeoutInputBox.
QComboBox* timeout_combo(ComConfInputBox& box)
{
    return box.findChild<TimeoutInputBox*>()->comboBox();
}

QComboBox* quant_combo(ComConfInputBox& box)
{
    return box.findChild<TimeQuantInputBox*>()->comboBox();
}

// The user moves the highlight of the open list to `index` and closes the list again.
void highlight(QComboBox* combo, int index)
{
    // Setting the view's current index moves the highlight without a click or Enter. A plain
    // QComboBox would drop such a highlight on closing; the tests that call this expect the record
    // to take it.
    combo->showPopup();
    combo->view()->setCurrentIndex(combo->model()->index(index, 0));
    combo->hidePopup();
}

// Returns the object name of the checked button, which does not depend on the label text, or an
// empty string when no button is checked.
QString checked_freq(ComConfInputBox& box)
{
    for (QRadioButton* button : box.findChild<FreqInputBox*>()->findChildren<QRadioButton*>())
        if (button->isChecked())
            return button->objectName();
    return QString();
}

} // namespace

// Qt Test runs each private slot as a test; a slot whose name ends in _data fills the table for
// the test of the same name, which then runs once per row.
class ComConfBoxesTest : public QObject {
    Q_OBJECT
private slots:
    void box_shows_the_bound_record();
    void sync_never_writes_the_record();
    void user_edits_reach_the_record_through_the_controller();
    void cut_box_follows_on_chip_size_data();
    void cut_box_follows_on_chip_size();
    void choosing_on_board_unchecks_cut_but_keeps_the_record();
    void available_mask_enables_frequencies_data();
    void available_mask_enables_frequencies();
    void highlighted_timeout_sets_the_record();
    void highlighted_time_quant_sets_the_record();
    void every_choice_reaches_the_record_data();
    void every_choice_reaches_the_record();
    void value_outside_the_tables_shows_no_selection_data();
    void value_outside_the_tables_shows_no_selection();
    void record_with_unknown_values_shows_no_choice();
    void box_setters_refuse_values_outside_their_tables();
    void external_power_hidden_without_power_control();
};

void ComConfBoxesTest::box_shows_the_bound_record()
{
    ComConf conf;
    conf.freq = Conf::Freq48MHz;
    conf.ramLocation = Conf::RamOnBoard;
    conf.ramOnBoardSize = 128;
    // Quantum, time-out and the two flags below are set away from the defaults (64 us, 18.5 us,
    // true, false), so a box that ignored its record would fail here.
    conf.timeQuant = Conf::TimeQuant_8usec;
    conf.timeout = Conf::Timeout_130usec;
    conf.check2usecInterval = false;
    conf.notUseGroupMsgs = true;
    ComConfInputBox box(&conf);
    QCOMPARE(box.title(), QStringLiteral("Параметры общего назначения"));
    QCOMPARE(checked_freq(box), QStringLiteral("freq48MhzRB"));
    QVERIFY(child<QRadioButton>(box, "useRamOnBoardRB")->isChecked());
    QCOMPARE(child<QRadioButton>(box, "useRamOnBoardRB")->text(), QStringLiteral("внешнее (128К слов)"));
    // The on-chip size is not set above, so this label shows the default of 4, while the on-board
    // label shows the 128 given.
    QCOMPARE(child<QRadioButton>(box, "useRamOnCrystalRB")->text(), QStringLiteral("внутреннее (4К слов)"));
    // The entries of the quantum list have a space on both sides, unlike those of the time-out
    // list; the comparison needs them exactly.
    QCOMPARE(quant_combo(box)->currentText(), QStringLiteral(" 8 мкс "));
    QCOMPARE(timeout_combo(box)->currentText(), QStringLiteral("130 мкс"));
    QCOMPARE(box.timeoutText(), QStringLiteral("130 мкс"));
    QVERIFY(!child<QCheckBox>(box, "check2usecChBox")->isChecked());
    QVERIFY(child<QCheckBox>(box, "notUseGroupMsgsChBox")->isChecked());
}

// Rebinds a box from one record to another and then to none. Each set() has to refresh the widgets
// without looking like a user edit, so the signal count stays at zero and the second record keeps
// its values.
void ComConfBoxesTest::sync_never_writes_the_record()
{
    ComConf first;
    ComConf second;
    second.freq = Conf::Freq12MHz;
    // More than 4K words on the chip leaves something to cut, which is why the cut box is expected
    // to be enabled below.
    second.ramOnCrystalSize = 16;
    second.ramCutTo4kw = true;
    second.timeout = Conf::Timeout_22_5usec;
    // This flag decides whether the 2 usec check box is enabled, not whether it is checked.
    second.enableChec2userInterval = false;
    ComConfInputBox box(&first);
    QSignalSpy changed(&box.controller(), &ComConfController::changed);
    box.set(&second);
    QCOMPARE(checked_freq(box), QStringLiteral("freq12MhzRB"));
    QVERIFY(child<QCheckBox>(box, "cutTo4kwChBox")->isChecked());
    QVERIFY(child<QCheckBox>(box, "cutTo4kwChBox")->isEnabled());
    QVERIFY(!child<QCheckBox>(box, "check2usecChBox")->isEnabled());
    QCOMPARE(box.timeoutText(), QStringLiteral("22.5 мкс"));
    box.set(nullptr); // the controller's own record
    QCOMPARE(checked_freq(box), QStringLiteral("freq16MhzRB"));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(second.freq, Conf::Freq12MHz);
    QCOMPARE(second.ramCutTo4kw, true);
}

void ComConfBoxesTest::user_edits_reach_the_record_through_the_controller()
{
    ComConf conf;
    // Without power control the external power box is hidden; it has to be visible for the click
    // further down.
    conf.controlPower = true;
    conf.externalPower = false;
    ComConfInputBox box(&conf);
    box.show();
    QSignalSpy changed(&box.controller(), &ComConfController::changed);
    QTest::mouseClick(child<QRadioButton>(box, "freq24MhzRB"), Qt::LeftButton);
    QCOMPARE(conf.freq, Conf::Freq24MHz);
    QTest::mouseClick(child<QCheckBox>(box, "check2usecChBox"), Qt::LeftButton);
    QCOMPARE(conf.check2usecInterval, false);
    QTest::mouseClick(child<QCheckBox>(box, "notUseGroupMsgsChBox"), Qt::LeftButton);
    QCOMPARE(conf.notUseGroupMsgs, true);
    QTest::mouseClick(child<QCheckBox>(box, "externalPowerChBox"), Qt::LeftButton);
    QCOMPARE(conf.externalPower, true);
    // One signal for each of the four edits above. The fifth click, on the button already checked,
    // changes nothing and must not add another.
    QCOMPARE(changed.count(), 4);
    QTest::mouseClick(child<QRadioButton>(box, "freq24MhzRB"), Qt::LeftButton); // already chosen
    QCOMPARE(changed.count(), 4);
}

// The on-chip button needs a size above 0 and the cut box a size above 4: with 4K the memory
// already has the size the box would cut to, with 8K both are enabled, with 0K neither is.
void ComConfBoxesTest::cut_box_follows_on_chip_size_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("onChipEnabled");
    QTest::addColumn<bool>("cutEnabled");
    QTest::addColumn<QString>("text");
    QTest::newRow("4K") << 4 << true << false << QStringLiteral("внутреннее (4К слов)");
    QTest::newRow("8K") << 8 << true << true << QStringLiteral("внутреннее (8К слов)");
    QTest::newRow("0K") << 0 << false << false << QStringLiteral("внутреннее (0К слов)");
}

void ComConfBoxesTest::cut_box_follows_on_chip_size()
{
    QFETCH(int, size);
    ComConf conf;
    conf.ramOnCrystalSize = size;
    conf.ramLocation = Conf::RamOnCrystal;
    ComConfInputBox box(&conf);
    auto* onChip = child<QRadioButton>(box, "useRamOnCrystalRB");
    // Holds for the 0K row too: the button shows the record's choice even when it is disabled.
    QVERIFY(onChip->isChecked());
    QTEST(onChip->isEnabled(), "onChipEnabled");
    QTEST(child<QCheckBox>(box, "cutTo4kwChBox")->isEnabled(), "cutEnabled");
    QTEST(onChip->text(), "text");
    QCOMPARE(child<QCheckBox>(box, "cutTo4kwChBox")->text(), QStringLiteral("сократить до 4K слов"));
}

// Covers the gap between what the cut box shows and what the record holds. Choosing on-board
// memory unchecks and disables the box, but that is display only: no cutTo4kwChanged is sent and
// ramCutTo4kw stays true. The next sync from the record therefore brings the check mark back.
void ComConfBoxesTest::choosing_on_board_unchecks_cut_but_keeps_the_record()
{
    ComConf conf;
    // With 8K words the cut box is enabled, so the click below can check it.
    conf.ramOnCrystalSize = 8;
    ComConfInputBox box(&conf);
    box.show();
    auto* cut = child<QCheckBox>(box, "cutTo4kwChBox");
    QTest::mouseClick(cut, Qt::LeftButton);
    QCOMPARE(conf.ramCutTo4kw, true);

    auto* memory = box.findChild<RamUseInputBox*>();
    // The spies are created after the click on the cut box, so they count only what choosing
    // on-board memory causes.
    QSignalSpy location(memory, &RamUseInputBox::locationChanged);
    QSignalSpy cutChanged(memory, &RamUseInputBox::cutTo4kwChanged);
    QTest::mouseClick(child<QRadioButton>(box, "useRamOnBoardRB"), Qt::LeftButton);
    QCOMPARE(location.count(), 1);
    QCOMPARE(location.at(0).at(0).value<Conf::RamLocation>(), Conf::RamOnBoard);
    QCOMPARE(conf.ramLocation, Conf::RamOnBoard);
    QVERIFY(!cut->isEnabled());
    QVERIFY(!cut->isChecked());
    QCOMPARE(cutChanged.count(), 0);
    QCOMPARE(conf.ramCutTo4kw, true);

    box.syncWidgets(); // the record's value is shown again, disabled
    QVERIFY(cut->isChecked());
    QVERIFY(!cut->isEnabled());
}

void ComConfBoxesTest::available_mask_enables_frequencies_data()
{
    // The mask is a sum of bits whose order is not that of the frequencies: bit 1 stands for 16
    // MHz, while 10 = 8 + 2 gives 12 and 48 MHz.
    QTest::addColumn<int>("mask");
    QTest::addColumn<QString>("enabled"); // object names, 12 16 24 48 order
    QTest::newRow("none") << 0 << QString();
    QTest::newRow("all") << 15 << QStringLiteral("12 16 24 48");
    QTest::newRow("16 only") << 1 << QStringLiteral("16");
    QTest::newRow("12 and 48") << 10 << QStringLiteral("12 48");
}

void ComConfBoxesTest::available_mask_enables_frequencies()
{
    QFETCH(int, mask);
    QFETCH(QString, enabled);
    ComConf conf;
    conf.availableFreq = Conf::AvailableFreq(mask);
    // Only the mask 15 includes 24 MHz, so in the other three rows the record's own frequency is
    // disabled and must still be shown as checked.
    conf.freq = Conf::Freq24MHz;
    ComConfInputBox box(&conf);
    QStringList on;
    // The fixed order of this loop makes the joined names comparable with the text in the row;
    // with mask 0 the list stays empty and joins to an empty string.
    for (const char* mhz : {"12", "16", "24", "48"})
        if (child<QRadioButton>(box, qPrintable(QStringLiteral("freq%1MhzRB").arg(QLatin1String(mhz))))->isEnabled())
            on << QLatin1String(mhz);
    QCOMPARE(on.join(QLatin1Char(' ')), enabled);
    QCOMPARE(checked_freq(box), QStringLiteral("freq24MhzRB")); // checked even when disabled
}

void ComConfBoxesTest::highlighted_timeout_sets_the_record()
{
    ComConf conf;
    ComConfInputBox box(&conf);
    box.show();
    QSignalSpy changed(&box.controller(), &ComConfController::changed);
    // The list starts 18.5, 22.5, 50.5, so index 2 is two entries below the default.
    highlight(timeout_combo(box), 2);
    QCOMPARE(conf.timeout, Conf::Timeout_50_5usec);
    QCOMPARE(box.timeoutText(), QStringLiteral("50.5 мкс"));
    // Dismissed without a click: the closed box shows the entry the record now holds.
    QCOMPARE(timeout_combo(box)->currentText(), QStringLiteral("50.5 мкс"));
    // One edit, one signal: opening and closing the list must not count as further changes.
    QCOMPARE(changed.count(), 1);
}

void ComConfBoxesTest::highlighted_time_quant_sets_the_record()
{
    ComConf conf;
    ComConfInputBox box(&conf);
    box.show();
    highlight(quant_combo(box), 0);
    QCOMPARE(conf.timeQuant, Conf::TimeQuant_2usec);
    // A second pick on the same box starts from the value the first one stored, so the box has to
    // keep following after an edit.
    highlight(quant_combo(box), 3);
    QCOMPARE(conf.timeQuant, Conf::TimeQuant_16usec);
}

// However the user picks an entry (in the open list, or on the closed box with an arrow key
// or the wheel), the record takes it, the closed box shows it, and a resync from the record
// keeps it there.
void ComConfBoxesTest::every_choice_reaches_the_record_data()
{
    QTest::addColumn<bool>("timeout"); // else the time quantum
    QTest::addColumn<QString>("how");  // "open list", "key", "wheel"
    QTest::addColumn<bool>("down");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("value");
    // Three ways for two lists give six rows. The time-out starts on its first entry and so steps
    // down to 22.5; the quantum starts on its last entry and steps up to 32.
    for (const char* how : {"open list", "key", "wheel"}) {
        const QByteArray way(how);
        QTest::newRow(QByteArray("time-out, " + way).constData()) << true << QString::fromLatin1(how) << true << "22.5 мкс"
                                          << int(Conf::Timeout_22_5usec);
        QTest::newRow(QByteArray("time quantum, " + way).constData()) << false << QString::fromLatin1(how) << false << " 32 мкс "
                                              << int(Conf::TimeQuant_32usec);
    }
}

void ComConfBoxesTest::every_choice_reaches_the_record()
{
    QFETCH(bool, timeout);
    QFETCH(QString, how);
    QFETCH(bool, down);
    QFETCH(QString, entry);
    QFETCH(int, value);
    ComConf conf; // 18.5 us and 64 us: the first and the last entries
    ComConfInputBox box(&conf);
    box.show();
    // Keyboard focus is given only within the active window, so the window must be active before
    // setFocus() and the key events.
    QApplication::setActiveWindow(&box);
    QVERIFY(QTest::qWaitForWindowActive(&box));
    QComboBox* list = timeout ? timeout_combo(box) : quant_combo(box);
    list->setFocus();
    if (how == QLatin1String("open list")) {
        list->showPopup();
        // The list may open and close with a delay, so both states are polled for instead of
        // checked once.
        QTRY_VERIFY(list->view()->isVisible());
        QTest::keyClick(list->view(), down ? Qt::Key_Down : Qt::Key_Up);
        QTest::keyClick(list->view(), Qt::Key_Escape); // closed without a choice
        QTRY_VERIFY(!list->view()->isVisible());
    } else {
        fixture::step_closed_list(list, how == QLatin1String("key") ? fixture::ListChoice::Key
                                                                   : fixture::ListChoice::Wheel, down);
    }
    QCOMPARE(timeout ? int(conf.timeout) : int(conf.timeQuant), value);
    QCOMPARE(list->currentText(), entry);
    if (timeout)
        QCOMPARE(box.timeoutText(), entry);
    // Shows the record again. If only the widget had moved, the list would now jump back to the
    // default entry, 18.5 or 64 us.
    box.controller().force_resync();
    QCOMPARE(list->currentText(), entry);
    QCOMPARE(timeout ? int(conf.timeout) : int(conf.timeQuant), value);
}

void ComConfBoxesTest::value_outside_the_tables_shows_no_selection_data()
{
    // The row names only the field to spoil; the test itself builds the bad value.
    QTest::addColumn<QString>("field");
    QTest::newRow("time quantum 100") << QStringLiteral("quant");
    QTest::newRow("timeout 256") << QStringLiteral("timeout");
    // Clock and memory have no number outside their tables that their enumerations can hold
    // (their values fill the enumerations' whole range): a file that names one is refused
    // (tst_com_conf, tst_module_file_values), so no record reaches a box with one.
}

// A number without an entry must give an empty selection (index -1) and leave the record as it is,
// not be replaced by the nearest or first entry.
void ComConfBoxesTest::value_outside_the_tables_shows_no_selection()
{
    QFETCH(QString, field);
    ComConf bad;
    // 100 and 256 lie within the range of their enumerations (all numbers of their bits).
    if (field == QLatin1String("quant"))
        bad.timeQuant = Conf::TimeQuant(100);
    else
        bad.timeout = Conf::Timeout(256);
    // Copied before a box sees the record, so the comparisons at the end would notice a write by
    // either box.
    const ComConf before = bad;

    // Both ways a record reaches the box: construction and rebinding.
    ComConfInputBox built(&bad);
    ComConf good;
    good.freq = Conf::Freq48MHz;
    // Starts with a valid selection on purpose: index -1 afterwards proves that rebinding cleared
    // the old entry instead of leaving it on show.
    ComConfInputBox rebound(&good);
    QSignalSpy changed(&rebound.controller(), &ComConfController::changed);
    rebound.set(&bad);
    // Clearing the selection moves the list's index to -1, which must not be reported as an edit.
    QCOMPARE(changed.count(), 0);

    for (ComConfInputBox* box : {&built, &rebound}) {
        if (field == QLatin1String("quant"))
            QCOMPARE(quant_combo(*box)->currentIndex(), -1);
        else {
            QCOMPARE(timeout_combo(*box)->currentIndex(), -1);
            QCOMPARE(box->timeoutText(), QString());
        }
        QCOMPARE(quant_combo(*box)->count(), 6); // the other widgets still work
    }
    QCOMPARE(bad.timeQuant, before.timeQuant);
    QCOMPARE(bad.timeout, before.timeout);
    QCOMPARE(bad.freq, before.freq);
    QCOMPARE(bad.ramLocation, before.ramLocation);

    rebound.set(&good); // a good record shows a selection again
    QCOMPARE(checked_freq(rebound), QStringLiteral("freq48MhzRB"));
    // The good record keeps the default time-out of 18.5 us, the first entry.
    QCOMPARE(timeout_combo(rebound)->currentIndex(), 0);
}

void ComConfBoxesTest::record_with_unknown_values_shows_no_choice()
{
    // A configuration file edited by hand or written by another version is refused by the
    // reader; a record that holds such values all the same shows no choice for them.
    ComConf conf;
    mko::io::DOMArchive archive;
    QBuffer file;
    file.setData(QByteArrayLiteral("<ComConf><TimeTag_Resolution>100</TimeTag_Resolution>"
                                   "<Response_Timeout>256</Response_Timeout><freq>Freq48MHz</freq></ComConf>"));
    // Loading only parses the XML and succeeds with 0; the bad numbers are refused one step later,
    // when the record is read.
    QCOMPARE(archive.load_device(file), 0);
    QVERIFY_EXCEPTION_THROWN(archive.read(conf), mko::io::bad_value);
    // All three fields are set by hand, so the rest of the test does not depend on what the
    // refused read left in the record.
    conf.timeQuant = static_cast<Conf::TimeQuant>(100);
    conf.timeout = static_cast<Conf::Timeout>(256);
    conf.freq = Conf::Freq48MHz;

    ComConfInputBox box; // the monitor window's way: its own record first, then the configuration's
    QSignalSpy changed(&box.controller(), &ComConfController::changed);
    box.set(&conf);
    box.controller().force_resync(); // through the signal, as a rebinding window does
    QCOMPARE(timeout_combo(box)->currentIndex(), -1);
    QCOMPARE(quant_combo(box)->currentIndex(), -1);
    QCOMPARE(checked_freq(box), QStringLiteral("freq48MhzRB"));
    QCOMPARE(int(conf.timeout), 256);
    QCOMPARE(int(conf.timeQuant), 100);
    // The spy was in place before set(), so this covers both the rebinding and the forced resync.
    QCOMPARE(changed.count(), 0);

    highlight(timeout_combo(box), 1); // the user can still choose a valid one
    QCOMPARE(conf.timeout, Conf::Timeout_22_5usec);
}

// Tests the two inner boxes alone, without a settings box or controller around them. A value
// outside the table throws; a valid one is shown without a signal.
void ComConfBoxesTest::box_setters_refuse_values_outside_their_tables()
{
    const std::string message = cp1251("Некорректная спецификация типа ошибки.");
    // True only for a std::runtime_error with exactly this message, compared as cp1251 bytes. A
    // call that does not throw gives false, and an exception of another type passes through and
    // fails the test.
    const auto refuses = [&](auto&& call) {
        try {
            call();
        } catch (const std::runtime_error& error) {
            return error.what() == message;
        }
        return false;
    };
    TimeQuantInputBox quant(Conf::TimeQuant_64usec);
    TimeoutInputBox timeout(Conf::Timeout_18_5usec);
    // Clock and memory boxes: their enumerations hold no number outside the boxes' tables.
    QVERIFY(refuses([&] { quant.setValue(Conf::TimeQuant(100)); }));
    QVERIFY(refuses([&] { timeout.setValue(Conf::Timeout(256)); }));
    QSignalSpy timeoutChanged(&timeout, &TimeoutInputBox::valueChanged);
    // A real change, from 18.5 to 130 us, and still no valueChanged: the signal is kept for
    // choices made by the user, so a sync through this setter cannot echo back.
    timeout.setValue(Conf::Timeout_130usec);
    QCOMPARE(timeout.comboBox()->currentText(), QStringLiteral("130 мкс"));
    QCOMPARE(timeout.currentText(), QStringLiteral("130 мкс"));
    QCOMPARE(timeoutChanged.count(), 0);
}

void ComConfBoxesTest::external_power_hidden_without_power_control()
{
    ComConf conf;
    conf.controlPower = false;
    conf.externalPower = true;
    ComConfInputBox box(&conf);
    // The box must be shown first: children of a hidden window are never visible, and the check
    // below would then pass for the wrong reason.
    box.show();
    auto* power = child<QCheckBox>(box, "externalPowerChBox");
    QVERIFY(!power->isVisible());
    // Hidden but still in step with the record, so the check box is correct at the moment it
    // appears.
    QVERIFY(power->isChecked());
    ComConf switchable;
    switchable.controlPower = true;
    switchable.externalPower = false;
    box.set(&switchable);
    QVERIFY(power->isVisible());
    QVERIFY(!power->isChecked());
}

TAVRIN_TEST_MAIN(ComConfBoxesTest)
#include "tst_comconf_boxes.moc"
