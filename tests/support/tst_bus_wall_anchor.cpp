// The wall anchor beside the emulated bus's record (bus_record_file.h): the bus's clock and the
// wall clock read together, with the thread held 4 ms before one of the readings, each in turn,
// as a loaded machine holds it. Whichever reading the hold falls on, the anchor sets the bus's
// times where the wall clock saw them: a script trace test judges a text's times of day by it.

#include "tests/support/bus_record_file.h"
#include "tests/support/test_main.h"

#include <QtTest>

namespace {

// The machine's time when the bus's clock read 0, and when the wall clock did.
constexpr int64_t kBusOriginUs = 1234567;
constexpr int64_t kWallOriginUs = -1797000000000000;
constexpr int64_t kHoldUs = 4000;

// One machine's time, which both clocks follow from their origins; a reading takes a
// microsecond, and the reading `heldAt` (counted over both clocks, from 1) is held before it reads.
struct HeldMachine {
    int heldAt = 0;
    int readings = 0;
    int64_t nowUs = 5000000;

    int64_t read(int64_t originUs)
    {
        if (++readings == heldAt)
            nowUs += kHoldUs;
        nowUs += 1;
        return nowUs - originUs;
    }
};

} // namespace

class BusWallAnchorTest : public QObject {
    Q_OBJECT
private slots:
    void anchorStandsWhereverTheThreadIsHeld_data();
    void anchorStandsWhereverTheThreadIsHeld();
};

void BusWallAnchorTest::anchorStandsWhereverTheThreadIsHeld_data()
{
    QTest::addColumn<int>("heldAt");
    QTest::newRow("not held") << 0;
    for (int reading = 1; reading <= 6; ++reading)
        QTest::addRow("held before reading %d", reading) << reading;
}

void BusWallAnchorTest::anchorStandsWhereverTheThreadIsHeld()
{
    QFETCH(int, heldAt);
    HeldMachine machine{heldAt};
    uint64_t busUs = 0;
    int64_t wallUs = 0;
    fixture::read_bus_and_wall([&machine] { return uint64_t(machine.read(kBusOriginUs)); },
                               [&machine] { return machine.read(kWallOriginUs); }, busUs, wallUs);
    // The wall clock's time less the bus's, as the two clocks' origins make it: within the
    // couple of microseconds the readings themselves take.
    const int64_t offUs = wallUs - int64_t(busUs) - (kBusOriginUs - kWallOriginUs);
    QVERIFY2(qAbs(offUs) <= 2, qPrintable(QStringLiteral("the anchor sets the bus's times %1 us from the wall's").arg(offUs)));
}

TAVRIN_TEST_MAIN(BusWallAnchorTest)
#include "tst_bus_wall_anchor.moc"
