/*
 * Checks DeviceCash, which puts an open adapter into the library's register cache and takes it out
 * again, depending on a global option and the adapter's bus. Expected behaviour is mostly written
 * as the exact list of library calls, compared with the fixture's log. A normal run goes through
 * activate, latch and refresh, automatic update on and off, then release, and the device is closed
 * last. Planted failures show the two ways of reporting: a plain false, or an exception once
 * throwing is switched on.
 */
#include "framework/core/core_device.h"
#include "framework/core/device_cash.h"
#include "framework/core/msp_error.h"
#include "tests/framework/core/adapter_fixture.h"
#include "tests/support/test_main.h"

using mko::core::CoreDevice;

Q_DECLARE_METATYPE(CashOption)

class DeviceCashTest : public QObject {
    Q_OBJECT
private slots:
    void init() { fixture::start_simulated_adapters(); }
    void cleanup()
    {
        // The option outlives a test, and several tests activate the cache without setting it.
        // They need the automatic mode, so it is restored even after a failed row.
        set_cash_option(CashOption::automatic);
        vx3emu_reset_library();
    }

    void life_cycle_calls_data();
    void life_cycle_calls();
    void close_releases_before_closing();
    void closed_adapter_asks_nothing();
    void failures_throw_when_asked_data();
    void failures_throw_when_asked();
    void second_auto_update_on_keeps_it_on();
};

void DeviceCashTest::life_cycle_calls_data()
{
    QTest::addColumn<CashOption>("option");
    QTest::addColumn<int>("adapter");
    QTest::addColumn<QStringList>("calls");

    // Without caching, the only calls expected are those of the final close(), which asks about
    // the cache before it closes the handle.
    const QStringList close = {"cash_IsDevIntoCash", "msp_Close"};
    // One refresh() accounts for the last two names: the registers are prepared first, then
    // latched.
    const QStringList cached_start = {"msp_GetDeviceInfo", "cash_ActivateDeviceCash", "cash_WriteLatch",
                                      "cash_RefreshRegPreparation", "cash_RefreshLatch"};
    const QStringList auto_update = {"cash_Tune", "cash_AutoUpdateOn", "cash_AutoUpdateOff"};
    // The explicit release comes first. The close() after it still asks about the cache, finds
    // nothing and does not release a second time.
    const QStringList cached_end = {"cash_ReleaseDeviceCash", "cash_IsDevIntoCash", "msp_Close"};

    QTest::newRow("off, PCI") << CashOption::off << fixture::kPciAdapter << close;
    QTest::newRow("off, USB") << CashOption::off << fixture::kUsbAdapter << close;
    // In automatic mode the bus decides: PCI is left uncached and USB is cached.
    QTest::newRow("auto, PCI") << CashOption::automatic << fixture::kPciAdapter << close;
    QTest::newRow("auto, USB") << CashOption::automatic << fixture::kUsbAdapter
                               << cached_start + auto_update + cached_end;
    // Forcing the option on caches a PCI adapter too, but automatic update still stays unavailable
    // to it.
    QTest::newRow("on, PCI: no automatic update") << CashOption::on << fixture::kPciAdapter
                                                  << cached_start + cached_end;
    QTest::newRow("on, USB") << CashOption::on << fixture::kUsbAdapter << cached_start + auto_update + cached_end;
}

// The order in which the modules use the cache during one run.
void DeviceCashTest::life_cycle_calls()
{
    QFETCH(CashOption, option);
    QFETCH(int, adapter);
    QFETCH(QStringList, calls);
    set_cash_option(option);
    CoreDevice device(adapter);
    QVERIFY(device.open(0));
    // Started after open(), so its calls are missing from the lists, but before the cache object
    // exists, so the calls of its constructor would be counted.
    fixture::start_call_log();
    {
        // The block destroys the cache object before the device is closed. It has been released by
        // then, so its destructor must add no call to the log.
        DeviceCash cash(&device);
        // The expected answers are taken from the row's call list, which keeps the two from
        // contradicting each other.
        const bool cached = calls.contains(QStringLiteral("cash_ActivateDeviceCash"));
        QCOMPARE(cash.is_enabled(), cached);
        // With throwing on, an uncached adapter must still answer false: being disabled is not an
        // error.
        cash.set_throw_on_error(true);
        QCOMPARE(cash.activate(), cached);
        QCOMPARE(cash.write_latch(), cached);
        QCOMPARE(cash.refresh(5), cached);
        const bool automatic = calls.contains(QStringLiteral("cash_AutoUpdateOn"));
        QCOMPARE(cash.auto_update_capable(), automatic);
        QCOMPARE(cash.auto_update_on(), automatic);
        // Switching off and releasing succeed even when nothing was on, so callers need not check
        // first.
        QVERIFY(cash.auto_update_off());
        QVERIFY(cash.release());
        QVERIFY(!cash.is_active());
    }
    device.close();
    QCOMPARE(fixture::logged_names(), calls);
    if (calls.contains(QStringLiteral("cash_Tune"))) {
        // Names alone would not show wrong arguments, so two are checked: refresh(5) above must
        // reach the library with 31 as its last argument.
        QVERIFY(fixture::logged_calls().contains(QStringLiteral("cash_Tune(11)")));
        QVERIFY(fixture::logged_calls().filter(QStringLiteral("cash_RefreshRegPreparation")).first().endsWith(
            QStringLiteral(", 31)")));
    }
}

void DeviceCashTest::close_releases_before_closing()
{
    CoreDevice device(fixture::kUsbAdapter);
    QVERIFY(device.open(0));
    DeviceCash cash(&device);
    QVERIFY(cash.activate());
    fixture::start_call_log();
    // The cache object still exists and is active here, so the release has to come from the
    // device's own close().
    device.close();
    const QStringList names = fixture::logged_names();
    // indexOf gives -1 for a missing name, which would pass the order check below. This line makes
    // sure the release took place at all.
    QVERIFY(names.indexOf(QStringLiteral("cash_ReleaseDeviceCash")) >= 0);
    QVERIFY(names.indexOf(QStringLiteral("cash_ReleaseDeviceCash")) < names.indexOf(QStringLiteral("msp_Close")));
}

void DeviceCashTest::closed_adapter_asks_nothing()
{
    set_cash_option(CashOption::on);
    CoreDevice device(fixture::kUsbAdapter);
    fixture::start_call_log();
    DeviceCash cash(&device);
    // With no open handle, init() has nothing to do and reports success, while activate() reports
    // false because no cache was started.
    QVERIFY(cash.init());
    QVERIFY(!cash.is_enabled());
    QVERIFY(!cash.activate());
    QVERIFY(cash.release());
    QCOMPARE(fixture::logged_names(), QStringList());
}

void DeviceCashTest::failures_throw_when_asked_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("text");
    // The message begins with the source text of the failing call, directly followed by the
    // library's text. Renaming m_dev or rewriting an argument in DeviceCash therefore changes
    // these strings.
    QTest::newRow("latch") << "cash_WriteLatch" << "cash_WriteLatch(m_dev->handle())MSP: [302] DEVICE_NOT_INTO_CASH";
    QTest::newRow("refresh preparation") << "cash_RefreshRegPreparation"
                                         << "cash_RefreshRegPreparation(m_dev->handle(), cash_ALL_REGISTERS)"
                                            "MSP: [302] DEVICE_NOT_INTO_CASH";
    QTest::newRow("refresh latch") << "cash_RefreshLatch" << "cash_RefreshLatch(m_dev->handle())MSP: [302] DEVICE_NOT_INTO_CASH";
    QTest::newRow("automatic update") << "cash_AutoUpdateOn" << "cash_AutoUpdateOn(m_dev->handle())MSP: [302] DEVICE_NOT_INTO_CASH";
}

void DeviceCashTest::failures_throw_when_asked()
{
    QFETCH(QString, function);
    QFETCH(QString, text);
    CoreDevice device(fixture::kUsbAdapter);
    QVERIFY(device.open(0));
    DeviceCash cash(&device);
    QVERIFY(cash.activate());

    // Without throwing, a failure is a plain false.
    vx3emu_fail_call(function.toLatin1().constData(), 302, 1, 0);
    // Picks the method that leads to the planted function. Both refresh rows end in refresh(), one
    // failing at its first library call and one at its second.
    const bool quiet = function.contains(QLatin1String("AutoUpdate")) ? cash.auto_update_on()
                       : function == QLatin1String("cash_WriteLatch") ? cash.write_latch()
                                                                        : cash.refresh();
    QVERIFY(!quiet);
    // A failed switch-on must not leave the object believing that updates are running.
    QVERIFY(!cash.is_auto_update_on());

    cash.set_throw_on_error(true);
    // Planted anew, so the throwing attempt meets a failure of its own.
    vx3emu_fail_call(function.toLatin1().constData(), 302, 1, 0);
    try {
        if (function.contains(QLatin1String("AutoUpdate")))
            cash.auto_update_on();
        else if (function == QLatin1String("cash_WriteLatch"))
            cash.write_latch();
        else
            cash.refresh();
        QFAIL("must throw");
    } catch (const msp::rtl_error& e) {
        QCOMPARE(QString::fromLatin1(e.what()), text);
        QCOMPARE(e.code(), 302);
    }
    device.close();
}

void DeviceCashTest::second_auto_update_on_keeps_it_on()
{
    CoreDevice device(fixture::kUsbAdapter);
    QVERIFY(device.open(0));
    DeviceCash cash(&device);
    QVERIFY(cash.activate());
    QVERIFY(cash.auto_update_on());
    fixture::start_call_log();
    QVERIFY(cash.auto_update_on());
    QVERIFY(cash.is_auto_update_on());
    // The repeated call is answered from the object's own state, without a second
    // cash_AutoUpdateOn. One auto_update_off() is then enough to end it.
    QCOMPARE(fixture::logged_names(), QStringList());
    QVERIFY(cash.auto_update_off());
    QVERIFY(!cash.is_auto_update_on());
    device.close();
}

TAVRIN_TEST_MAIN(DeviceCashTest)
#include "tst_device_cash.moc"
