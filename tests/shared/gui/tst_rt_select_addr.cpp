/*
 * Drives the panel with mouse clicks and compares three things after each session: the flags in
 * the bound model, the check states and colours of the button tables, and the number of
 * dataChanged signals. The tests describe a session as a list of short text steps, which play()
 * turns into presses on the real widgets. The order of steps matters, because a click on a checked
 * terminal acts differently when that terminal was also the last one clicked. Models that a test
 * binds itself are declared before the panel, so they outlive it.
 */
#include "shared/gui/rt_select_addr.h"
#include "tests/support/test_main.h"

#include <QSignalSpy>

namespace {

// Takes the colour from the button's palette under its own background role, so no pixels are
// grabbed and the panel need not be shown.
QColor colour_of(RtSelectAddr& panel, int rt)
{
    SelNumBtn* button = panel.rtAddrTbl_->button(rt);
    return button->palette().color(button->backgroundRole());
}

void click(SelNumTable* table, int id)
{
    QTest::mouseClick(table->button(id), Qt::LeftButton);
}

// Plays a script of user actions: "rt N" clicks terminal N, "in N"/"out N" subaddress N of
// the shown terminal, and the names of the six "все" buttons press them.
void play(RtSelectAddr& panel, const QStringList& script)
{
    for (const QString& step : script) {
        // A step splits at the space: "in 17" gives what = "in" and n = 17. A button name has no
        // second part, so n becomes 0 and is not used.
        const QString what = step.section(QLatin1Char(' '), 0, 0);
        const int n = step.section(QLatin1Char(' '), 1, 1).toInt();
        // The three fixed words are tried first, and any other word is looked up as a push
        // button's object name. An unknown name marks the test failed, but QFAIL returns only from
        // play(), so the caller carries on.
        if (what == QLatin1String("rt"))
            click(panel.rtAddrTbl_, n);
        else if (what == QLatin1String("in"))
            click(panel.subAddrInTbl_, n);
        else if (what == QLatin1String("out"))
            click(panel.subAddrOutTbl_, n);
        else if (auto* button = panel.findChild<QPushButton*>(what))
            QTest::mouseClick(button, Qt::LeftButton);
        else
            QFAIL(qPrintable(QStringLiteral("no step ") + step));
    }
}

bool all_checked(SelNumTable* table)
{
    bool states[32];
    table->checkedStates(states);
    return std::all_of(states, states + 32, [](bool b) { return b; });
}

} // namespace

class TestRtSelectAddr : public QObject {
    Q_OBJECT

private slots:
    void defaultModelShowsEverythingOn()
    {
        RtSelectAddr panel;
        QVERIFY(all_checked(panel.rtAddrTbl_));
        QVERIFY(all_checked(panel.subAddrInTbl_));
        QVERIFY(all_checked(panel.subAddrOutTbl_));
        for (int rt = 0; rt < 32; ++rt)
            QCOMPARE(colour_of(panel, rt), QColor(Qt::green));
        QCOMPARE(panel.boxSubAdress_->title(), QStringLiteral("Подадреса для ОУ 00"));
        // The other tests rest on this strategy: it is why the first click on a checked terminal
        // only shows it.
        QCOMPARE(panel.rtAddrTbl_->checkedStrategy(), SelNumBtn::enSetCheckedTwoClicks);
    }

    // Terminal 3's colour and check state after a script of clicks.
    void colours_data()
    {
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QColor>("colour");
        // One expected value serves twice: the button's check state and the model's flag must both
        // equal it.
        QTest::addColumn<bool>("checked");
        const QColor green(Qt::green), yellow(Qt::yellow), gray(Qt::gray);
        QTest::newRow("untouched") << QStringList() << green << true;
        QTest::newRow("first click only shows it") << QStringList{"rt 3"} << green << true;
        // The first click makes 3 the last one clicked, so the second click is the one that clears
        // it.
        QTest::newRow("second click switches it off") << QStringList{"rt 3", "rt 3"} << gray << false;
        // "rt 3" must come first, since subaddress clicks edit the shown terminal. One cleared
        // flag out of 64 is enough for yellow.
        QTest::newRow("one receive subaddress off") << QStringList{"rt 3", "in 17"} << yellow << true;
        QTest::newRow("all receive off") << QStringList{"rt 3", "saInAllOff"} << yellow << true;
        // The check mark follows the terminal's own flag, while the colour also depends on its
        // subaddresses. With all 64 of those off it is gray although the terminal itself is still
        // on.
        QTest::newRow("receive and transmit off: gray, still checked")
            << QStringList{"rt 3", "saInAllOff", "saOutAllOff"} << gray << true;
        // The clicks on 3 show it, switch it off and switch it on again. Yellow at the end proves
        // that the cleared transmit flag 0 survived the off state.
        QTest::newRow("switched off keeps its flags, on again shows them")
            << QStringList{"rt 3", "out 0", "rt 3", "rt 3"} << yellow << true;
        QTest::newRow("off while partial") << QStringList{"rt 3", "out 0", "rt 3"} << gray << false;
        QTest::newRow("all terminals off") << QStringList{"rtAllOff"} << gray << false;
        // The terminal buttons change terminal flags only, so receive subaddress 1 stays off and
        // the result is yellow, not green.
        QTest::newRow("all terminals on again") << QStringList{"rt 3", "in 1", "rtAllOff", "rtAllOn"} << yellow << true;
        QTest::newRow("subaddresses back on") << QStringList{"rt 3", "saOutAllOff", "saOutAllOn"} << green << true;
        QTest::newRow("another terminal's edits leave it") << QStringList{"rt 4", "saInAllOff", "saOutAllOff"}
                                                           << green << true;
    }
    void colours()
    {
        QFETCH(QStringList, script);
        mt::AddrMaskModel model;
        RtSelectAddr panel;
        panel.setModel(&model);
        play(panel, script);
        QTEST(colour_of(panel, 3), "colour");
        QTEST(panel.rtAddrTbl_->button(3)->isChecked(), "checked");
        QTEST(model.rt_addrs_[3], "checked");
    }

    void twoClickRuleAndCurrentTerminal()
    {
        mt::AddrMaskModel model;
        RtSelectAddr panel;
        panel.setModel(&model);
        QSignalSpy changed(&panel, &RtSelectAddr::dataChanged);

        play(panel, {"rt 7"}); // checked and not the last one clicked: only shown
        // Showing another terminal emits the signal too, although no flag has changed.
        QCOMPARE(changed.count(), 1);
        QVERIFY(model.rt_addrs_[7]);
        QCOMPARE(panel.currentRt(), 7);
        QCOMPARE(panel.boxSubAdress_->title(), QStringLiteral("Подадреса для ОУ 07"));

        play(panel, {"in 4", "out 30"});
        QVERIFY(!model.sub_addrs_[7].in_[4]);
        QVERIFY(!model.sub_addrs_[7].out_[30]);
        // Checks that both edits landed in terminal 7 and nowhere else.
        for (int rt = 0; rt < 32; ++rt)
            if (rt != 7)
                QVERIFY(model.sub_addrs_[rt].coverage() == mt::RtAddrState::AllOn);

        play(panel, {"rt 7"}); // the last one clicked: switched off
        QVERIFY(!model.rt_addrs_[7]);
        // One signal for showing 7, two for the subaddress edits and one for switching 7 off.
        QCOMPARE(changed.count(), 4);

        play(panel, {"rt 12"}); // the tables follow the shown terminal
        QVERIFY(all_checked(panel.subAddrInTbl_));
        // Terminal 12 was clicked last, yet a single click is enough here: the two-click rule
        // holds back only switching off.
        play(panel, {"rt 7"}); // off: one click switches it on again
        QVERIFY(model.rt_addrs_[7]);
        QVERIFY(!panel.subAddrInTbl_->button(4)->isChecked());
        QVERIFY(!panel.subAddrOutTbl_->button(30)->isChecked());
    }

    void bindingAnotherModel()
    {
        mt::AddrMaskModel first;
        mt::AddrMaskModel second;
        // The second model differs from the first at terminals 2, 4 and 0, so a table still
        // showing the old model is noticed.
        second.rt_addrs_[2] = false;
        second.sub_addrs_[4].in_[9] = false;
        second.sub_addrs_[0].out_[1] = false;
        RtSelectAddr panel;
        panel.setModel(&first);
        // Moves away from terminal 0, so that the return to 0 on binding can be seen.
        play(panel, {"rt 12"});
        QSignalSpy changed(&panel, &RtSelectAddr::dataChanged);

        panel.setModel(&second);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(panel.currentRt(), 0);
        QCOMPARE(panel.boxSubAdress_->title(), QStringLiteral("Подадреса для ОУ 00"));
        QVERIFY(!panel.subAddrOutTbl_->button(1)->isChecked());
        QVERIFY(!panel.rtAddrTbl_->button(2)->isChecked());
        QCOMPARE(colour_of(panel, 2), QColor(Qt::gray));
        QCOMPARE(colour_of(panel, 4), QColor(Qt::yellow));
        QCOMPARE(colour_of(panel, 0), QColor(Qt::yellow));
        QCOMPARE(colour_of(panel, 12), QColor(Qt::green));

        play(panel, {"in 5"}); // edits the new model's terminal 0, not the old one
        QVERIFY(!second.sub_addrs_[0].in_[5]);
        QVERIFY(first.sub_addrs_[0].in_[5]);
    }

    void eachAllButtonEmitsOnce_data()
    {
        QTest::addColumn<QString>("button");
        // The transmit column matters only for the subaddress buttons. The terminal buttons are
        // told apart by the "rt" prefix before it is read.
        QTest::addColumn<bool>("transmit");
        QTest::addColumn<bool>("on");
        QTest::newRow("rtAllOn") << "rtAllOn" << false << true;
        QTest::newRow("rtAllOff") << "rtAllOff" << false << false;
        QTest::newRow("saInAllOn") << "saInAllOn" << false << true;
        QTest::newRow("saInAllOff") << "saInAllOff" << false << false;
        QTest::newRow("saOutAllOn") << "saOutAllOn" << true << true;
        QTest::newRow("saOutAllOff") << "saOutAllOff" << true << false;
    }
    void eachAllButtonEmitsOnce()
    {
        QFETCH(QString, button);
        QFETCH(bool, transmit);
        QFETCH(bool, on);
        mt::AddrMaskModel model;
        // Half of everything on, so that every button changes something.
        for (int i = 0; i < 32; i += 2) {
            model.rt_addrs_[i] = false;
            model.sub_addrs_[6].in_[i] = false;
            model.sub_addrs_[6].out_[i] = false;
        }
        RtSelectAddr panel;
        panel.setModel(&model);
        // The loop above switched terminal 6 off, so this single click both switches it on and
        // shows it, which aims the subaddress buttons at sub_addrs_[6].
        play(panel, {"rt 6"});
        // Created after the click on 6, whose own signal would otherwise spoil the count of one.
        QSignalSpy changed(&panel, &RtSelectAddr::dataChanged);
        play(panel, {button});
        QCOMPARE(changed.count(), 1);
        const bool* flags = button.startsWith(QLatin1String("rt")) ? model.rt_addrs_
                            : transmit                              ? model.sub_addrs_[6].out_
                                                                    : model.sub_addrs_[6].in_;
        QVERIFY(std::all_of(flags, flags + 32, [on](bool f) { return f == on; }));
        SelNumTable* table = button.startsWith(QLatin1String("rt")) ? panel.rtAddrTbl_
                             : transmit                              ? panel.subAddrOutTbl_
                                                                     : panel.subAddrInTbl_;
        for (int i = 0; i < 32; ++i)
            QCOMPARE(table->button(i)->isChecked(), on);
    }

    // Edits made before a model is bound stay in that panel: the shared default never changes.
    void defaultModelIsNeverEdited()
    {
        RtSelectAddr first;
        // No terminal was clicked, so the subaddress steps edit terminal 0.
        play(first, {"in 3", "rtAllOff", "saOutAllOff"});
        const mt::AddrMaskModel& shared = RtSelectAddr::defaultModel();
        for (int rt = 0; rt < 32; ++rt) {
            QVERIFY(shared.rt_addrs_[rt]);
            QCOMPARE(shared.sub_addrs_[rt].coverage(), mt::RtAddrState::AllOn);
        }
        // The flag is off here and on in the shared model, so model() returns something other than
        // the shared object once the panel is edited.
        QVERIFY(!first.model()->rt_addrs_[0]); // the panel itself shows its edits
        RtSelectAddr second;
        QVERIFY(all_checked(second.rtAddrTbl_));
        QVERIFY(all_checked(second.subAddrInTbl_));

        first.setModel(nullptr); // back to the shared model: the panel's own edits are gone
        QVERIFY(all_checked(first.rtAddrTbl_));
        QVERIFY(all_checked(first.subAddrOutTbl_));
    }
};

TAVRIN_TEST_MAIN(TestRtSelectAddr)
#include "tst_rt_select_addr.moc"
