/*
 * Drives a controller through its setters, bind() and force_resync(), and checks both the
 * configuration it writes to and the signals it sends. A SignalLog turns the signals into one
 * ordered list of strings, and the tests compare that list whole, so a missing, extra or misplaced
 * signal fails. The controller works either on a ComConf passed in by pointer or on its own one,
 * so several tests read the passed object directly to see where a value went. The log has to be
 * created after the controller and before the calls under test.
 */
#include "framework/core/com_conf_controller.h"
#include "tests/support/test_main.h"

#include <functional>

namespace {

// Every signal of the controller, with its argument, in the order they came.
class SignalLog : public QObject {
public:
    // Signals sent before this constructor runs are not recorded, so what the controller does in
    // its own constructor stays out of the log. With the log as context object the connections end
    // when it is destroyed.
    explicit SignalLog(ComConfController& c)
    {
        using C = ComConfController;
        connect(&c, &C::changed, this, [this] { entries << QStringLiteral("changed"); });
        connect(&c, &C::need_resync, this, [this] { entries << QStringLiteral("need_resync"); });
        on(c, &C::check2usecInterval_changed, "check2usecInterval_changed");
        on(c, &C::enableChec2userInterval_changed, "enableChec2userInterval_changed");
        on(c, &C::notUseGroupMsgs_changed, "notUseGroupMsgs_changed");
        on(c, &C::ramLocation_changed, "ramLocation_changed");
        on(c, &C::ramCutTo4kw_changed, "ramCutTo4kw_changed");
        on(c, &C::ramOnCrystalSize_changed, "ramOnCrystalSize_changed");
        on(c, &C::ramOnBoardSize_changed, "ramOnBoardSize_changed");
        on(c, &C::availableFreq_changed, "availableFreq_changed");
        on(c, &C::freq_changed, "freq_changed");
        on(c, &C::timeQuant_changed, "timeQuant_changed");
        on(c, &C::timeout_changed, "timeout_changed");
        on(c, &C::externalPower_changed, "externalPower_changed");
        on(c, &C::controlPower_changed, "controlPower_changed");
    }

    QStringList entries;

private:
    // V is deduced from the signal's signature, which lets one helper serve flags, sizes and
    // enumerations.
    template <class V>
    void on(ComConfController& c, void (ComConfController::*signal)(V), const char* name)
    {
        const QString text = QLatin1String(name);
        // The conversion to int gives all argument types one text form: true becomes 1, and a size
        // of 4096 gives "ramOnCrystalSize_changed(4096)". The expected strings in the data table
        // rely on this form.
        connect(&c, signal, this, [this, text](V value) { entries << QStringLiteral("%1(%2)").arg(text).arg(int(value)); });
    }
};

using Setter = std::function<void(ComConfController&)>;

} // namespace

// Lets a Setter travel in a QVariant, which the data columns need. The macro has to stand at
// global scope, so it cannot move into the namespace above.
Q_DECLARE_METATYPE(Setter)

class ComConfControllerTest : public QObject {
    Q_OBJECT
private slots:
    void setter_signals_field_then_changed_data();
    void setter_signals_field_then_changed();
    void setters_change_the_bound_configuration_only();
    void bind_null_returns_to_the_own_configuration();
    void force_resync_stores_nothing();
    void enumerations_travel_through_queued_connections();
};

// A row needs a value that differs from the one in a fresh ComConf. Setting an equal value sends
// no signal, so such a row would fail with an empty log.
void ComConfControllerTest::setter_signals_field_then_changed_data()
{
    using C = ComConfController;
    QTest::addColumn<Setter>("set");
    QTest::addColumn<QString>("field_signal");
    QTest::newRow("check2usecInterval") << Setter([](C& c) { c.set_check2usecInterval(false); })
                                        << "check2usecInterval_changed(0)";
    QTest::newRow("enableChec2userInterval") << Setter([](C& c) { c.set_enableChec2userInterval(false); })
                                             << "enableChec2userInterval_changed(0)";
    QTest::newRow("notUseGroupMsgs") << Setter([](C& c) { c.set_notUseGroupMsgs(true); })
                                     << "notUseGroupMsgs_changed(1)";
    QTest::newRow("ramLocation") << Setter([](C& c) { c.set_ramLocation(Conf::RamOnBoard); })
                                 << "ramLocation_changed(1)";
    QTest::newRow("ramCutTo4kw") << Setter([](C& c) { c.set_ramCutTo4kw(true); }) << "ramCutTo4kw_changed(1)";
    QTest::newRow("ramOnCrystalSize") << Setter([](C& c) { c.set_ramOnCrystalSize(4096); })
                                      << "ramOnCrystalSize_changed(4096)";
    QTest::newRow("ramOnBoardSize") << Setter([](C& c) { c.set_ramOnBoardSize(65536); })
                                    << "ramOnBoardSize_changed(65536)";
    // The cast passes a bare number through the enumeration type, and the signal must deliver the
    // same 5.
    QTest::newRow("availableFreq") << Setter([](C& c) { c.set_availableFreq(static_cast<Conf::AvailableFreq>(5)); })
                                   << "availableFreq_changed(5)";
    QTest::newRow("freq") << Setter([](C& c) { c.set_freq(Conf::Freq48MHz); }) << "freq_changed(3)";
    // The number in the signal text is the enumerator's value and not a time: TimeQuant_2usec
    // shows up as 640, and Timeout_130usec below as 1536.
    QTest::newRow("timeQuant") << Setter([](C& c) { c.set_timeQuant(Conf::TimeQuant_2usec); })
                               << "timeQuant_changed(640)";
    QTest::newRow("timeout") << Setter([](C& c) { c.set_timeout(Conf::Timeout_130usec); })
                             << "timeout_changed(1536)";
    QTest::newRow("externalPower") << Setter([](C& c) { c.set_externalPower(false); })
                                   << "externalPower_changed(0)";
    QTest::newRow("controlPower") << Setter([](C& c) { c.set_controlPower(true); }) << "controlPower_changed(1)";
}

void ComConfControllerTest::setter_signals_field_then_changed()
{
    QFETCH(Setter, set);
    QFETCH(QString, field_signal);
    ComConf conf;
    ComConfController controller(&conf);
    SignalLog log(controller);

    set(controller);
    // The order matters here: the signal of the field comes first, the general one after it.
    QCOMPARE(log.entries, (QStringList{field_signal, QStringLiteral("changed")}));

    // Clearing leaves only the signals of the second call. That call repeats the same value, so
    // the setter must notice that nothing changes and stay silent.
    log.entries.clear();
    set(controller);
    QCOMPARE(log.entries, QStringList());
}

void ComConfControllerTest::setters_change_the_bound_configuration_only()
{
    ComConf bound;
    ComConfController controller(&bound);
    controller.set_freq(Conf::Freq24MHz);
    controller.set_ramOnBoardSize(512);
    // Read from the object itself and not through the controller, which proves that the setters
    // write through the pointer instead of into a copy.
    QCOMPARE(bound.freq, Conf::Freq24MHz);
    QCOMPARE(bound.ramOnBoardSize, 512);
    QCOMPARE(controller.freq(), Conf::Freq24MHz);

    // Back on its own configuration, the controller sees defaults; the old one is left alone.
    controller.bind(nullptr);
    QCOMPARE(controller.freq(), Conf::Freq16MHz);
    // A third frequency, unlike both the default 16 MHz and the bound 24 MHz, would show up in the
    // old object if the controller still held its pointer.
    controller.set_freq(Conf::Freq12MHz);
    QCOMPARE(bound.freq, Conf::Freq24MHz);
}

void ComConfControllerTest::bind_null_returns_to_the_own_configuration()
{
    ComConf first;
    // The two timeouts differ from each other and from the default of 18.5 usec, so each value
    // read below tells which configuration is in use.
    first.timeout = Conf::Timeout_50_5usec;
    ComConf second;
    second.timeout = Conf::Timeout_22_5usec;
    ComConfController controller(&first);
    QCOMPARE(controller.timeout(), Conf::Timeout_50_5usec);
    SignalLog log(controller);

    controller.bind(&second);
    QCOMPARE(controller.timeout(), Conf::Timeout_22_5usec);
    controller.bind(nullptr);
    QCOMPARE(controller.timeout(), Conf::Timeout_18_5usec);
    // The timeout went from 50.5 to 22.5 to 18.5 usec, yet no timeout_changed was sent. After
    // need_resync a listener has to read the fields again by itself.
    QCOMPARE(log.entries, (QStringList{QStringLiteral("need_resync"), QStringLiteral("need_resync")}));
    QCOMPARE(first.timeout, Conf::Timeout_50_5usec);
    QCOMPARE(second.timeout, Conf::Timeout_22_5usec);
}

void ComConfControllerTest::force_resync_stores_nothing()
{
    ComConf conf;
    conf.freq = Conf::Freq12MHz;
    ComConfController controller(&conf);
    SignalLog log(controller);
    controller.force_resync();
    // No "changed" may follow, since the stored values are the same as before.
    QCOMPARE(log.entries, QStringList{QStringLiteral("need_resync")});
    QCOMPARE(conf.freq, Conf::Freq12MHz);
}

void ComConfControllerTest::enumerations_travel_through_queued_connections()
{
    ComConfController controller;
    // Starts with a value other than the one set below, so the wait cannot succeed before the
    // signal arrives.
    Conf::TimeQuant received = Conf::TimeQuant_64usec;
    // A queued connection copies the argument into an event, which Qt can do only for types known
    // to its metatype system.
    connect(&controller, &ComConfController::timeQuant_changed, this,
            [&received](Conf::TimeQuant value) { received = value; }, Qt::QueuedConnection);
    // String-based connections, as designer forms make them, need the names too.
    QSignalSpy spy(&controller, SIGNAL(ramLocation_changed(Conf::RamLocation)));
    // The spy is invalid if the signature text does not match the declared signal, including the
    // Conf:: prefix of the argument type.
    QVERIFY(spy.isValid());

    controller.set_timeQuant(Conf::TimeQuant_32usec);
    controller.set_ramLocation(Conf::RamOnBoard);
    // The queued call needs a running event loop, which this macro provides while it waits. A
    // plain comparison would still see 64 usec. The spy records directly and needs no wait.
    QTRY_COMPARE(received, Conf::TimeQuant_32usec);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<Conf::RamLocation>(), Conf::RamOnBoard);
}

TAVRIN_TEST_MAIN(ComConfControllerTest)
#include "tst_com_conf_controller.moc"
