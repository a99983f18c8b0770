/*
 * Checks how the instruments list finds VXI instruments through VISA and how an Instrument opens,
 * tracks and closes its panel program. A fake VISA library answers the search: a test scripts it
 * first, then constructs TInstrumentsList, whose constructor does the whole search. Panels and the
 * lock holder run as separate processes, so panels are watched through a record file they write.
 * The fake library's state and the record path are shared by the tests and renewed before each
 * one.
 */
#include "framework/core/base/text.h"
#include "framework/core/instrument.h"
#include "framework/core/instruments_list.h"
#include "platform/visa/fake/fake_visa.h"
#include "tests/support/other_program.h"
#include "tests/support/test_main.h"

#include <QLibrary>
#include <QTemporaryDir>

#include <memory>

using mko::core::Instrument;

namespace {

constexpr ViStatus kOk = 0;
constexpr ViStatus kFails = -1;

// Values are given in declaration order, slot before mainframe: {name, 2, 1, ...} is slot 2 of
// mainframe 1, while describe() and the lock functions put the mainframe first.
struct FakeResource {
    const char* name;
    ViUInt16 slot;
    ViUInt16 mainframe;
    ViUInt16 model_code;
    ViUInt16 manufacturer;
    ViStatus fetch_status;
    ViStatus open_status;
};
using FakeResources = QVector<FakeResource>;

// The controls of the fake VISA library that the instruments list loads.
struct FakeVisa {
    FakeVisaResetFn reset;
    FakeVisaSetStatusFn set_open_default_rm_status;
    FakeVisaSetStatusFn set_find_status;
    FakeVisaAddResourceFn add_resource;
    FakeVisaCallsFn calls;
    FakeVisaOpenObjectsFn open_objects;
    FakeVisaLastExpressionFn last_expression;
};

// "<kind> <mainframe> <slot> <lock name>" for each definition, in list order.
QStringList describe(const TInstrumentsList& list)
{
    QStringList lines;
    for (unsigned i = 0; i < list.count(); ++i) {
        const VISAInstrumentDefinition* definition = list.get(i);
        lines << QStringLiteral("%1 %2 %3 %4")
                     .arg(definition->kind())
                     .arg(definition->mainframe())
                     .arg(definition->slot())
                     .arg(QString::fromLatin1(definition->mutex_name().c_str()));
    }
    return lines;
}

// A file that cannot be opened gives an empty list, so callers can poll for a record that is not
// written yet. Empty pieces are dropped because the final newline would add one.
QStringList file_lines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

// Lets QVector<FakeResource> travel through a QTest data column. The macro specializes a Qt
// template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(FakeResource)

class InstrumentsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void discovery_data();
    void discovery();
    void get_beyond_the_end_is_null();
    void lock_names_data();
    void lock_names();
    void names_and_identity_data();
    void names_and_identity();
    void busy_while_another_process_holds_the_lock();
    void panel_program_by_kind_data();
    void panel_program_by_kind();
    void panel_that_cannot_start_leaves_the_instrument_closed();
    void instrument_without_definition_cannot_open();

private:
    void script(const FakeResources& resources);

    FakeVisa fake_{};
    std::unique_ptr<QTemporaryDir> scratch_;
    QString record_;
};

void InstrumentsTest::initTestCase()
{
    // The list picks its VISA library by this variable, so it is set before the first list is
    // made. Loading the same path here reaches the same loaded copy, so what is scripted through
    // fake_ is what the search sees.
    qputenv("TAVRIN_VISA_LIB", FAKE_VISA_LIB);
    // QLibrary does not unload in its destructor, so the resolved pointers stay valid after this
    // local object is gone.
    QLibrary library(QStringLiteral(FAKE_VISA_LIB));
    QVERIFY2(library.load(), qPrintable(library.errorString()));
    fake_.reset = reinterpret_cast<FakeVisaResetFn>(library.resolve("fake_visa_reset"));
    fake_.set_open_default_rm_status =
        reinterpret_cast<FakeVisaSetStatusFn>(library.resolve("fake_visa_set_open_default_rm_status"));
    fake_.set_find_status = reinterpret_cast<FakeVisaSetStatusFn>(library.resolve("fake_visa_set_find_status"));
    fake_.add_resource = reinterpret_cast<FakeVisaAddResourceFn>(library.resolve("fake_visa_add_resource"));
    fake_.calls = reinterpret_cast<FakeVisaCallsFn>(library.resolve("fake_visa_calls"));
    fake_.open_objects = reinterpret_cast<FakeVisaOpenObjectsFn>(library.resolve("fake_visa_open_objects"));
    fake_.last_expression = reinterpret_cast<FakeVisaLastExpressionFn>(library.resolve("fake_visa_last_expression"));
    // resolve() returns null for a name that is not exported. Failing here keeps init() from
    // calling a null pointer, because QTest runs no test function after initTestCase() fails.
    QVERIFY(fake_.reset && fake_.set_open_default_rm_status && fake_.set_find_status && fake_.add_resource
            && fake_.calls && fake_.open_objects && fake_.last_expression);
}

void InstrumentsTest::init()
{
    fake_.reset();
    scratch_ = std::make_unique<QTemporaryDir>();
    record_ = scratch_->filePath(QStringLiteral("panel.record"));
    // Panel programs inherit this environment and learn from it where to write, so it must be set
    // before open() starts one.
    qputenv("SAMPLE_PANEL_RECORD", QFile::encodeName(record_));
}

void InstrumentsTest::cleanup()
{
    // The panel folder is static and outlives a test. One test points it at a temporary folder,
    // and resetting it here works even when that test fails halfway.
    VISAInstrumentDefinition::set_panel_folder(QString());
}

void InstrumentsTest::script(const FakeResources& resources)
{
    for (const FakeResource& r : resources)
        fake_.add_resource(r.name, r.slot, r.mainframe, r.model_code, r.manufacturer, r.fetch_status, r.open_status);
}

void InstrumentsTest::discovery_data()
{
    QTest::addColumn<ViStatus>("open_default_rm_status");
    QTest::addColumn<ViStatus>("find_status");
    QTest::addColumn<FakeResources>("resources");
    QTest::addColumn<QStringList>("expected");
    // The search itself delivers the first name, so a full walk over n resources asks n - 1 times:
    // 2 for three resources, 0 for one.
    QTest::addColumn<int>("find_next_calls");

    // Only the low 12 bits of the model code count; a slot of 0xFFFF is slot 65535.
    const FakeResource scope{"VXI0::18::INSTR", 2, 1, 0xF1CD, 0xE80, kOk, kOk};
    // Has the scope's model code with the meter's manufacturer, so matching just one of the two
    // would wrongly list it.
    const FakeResource stranger{"VXI0::19::INSTR", 3, 1, 0x1CD, 0xE76, kOk, kOk};
    const FakeResource meter{"VXI0::20::INSTR", 0xFFFF, 0, 0x164, 0xE76, kOk, kOk};
    // The number in a lock name is mainframe * 16 + slot: 1 * 16 + 2 = 18 for the scope, 0 * 16 +
    // 65535 = 65535 for the meter.
    const QString scope_line = QStringLiteral("1 1 2 MUTEXT_LOCKS_VXI::18::_INSTRUMENT");
    const QString meter_line = QStringLiteral("2 0 65535 MUTEXT_LOCKS_VXI::65535::_INSTRUMENT");

    QTest::newRow("three resources, two known")
        << kOk << kOk << FakeResources{scope, stranger, meter} << QStringList{scope_line, meter_line} << 2;
    QTest::newRow("one resource asks for no next name")
        << kOk << kOk << FakeResources{scope} << QStringList{scope_line} << 0;
    QTest::newRow("no VISA service")
        << kFails << kOk << FakeResources{scope} << QStringList() << 0;
    QTest::newRow("search fails")
        << kOk << kFails << FakeResources{scope} << QStringList() << 0;
    QTest::newRow("search finds nothing")
        << kOk << kOk << FakeResources{} << QStringList() << 0;

    FakeResource unopenable = stranger;
    unopenable.open_status = kFails;
    // A refused session ends the walk instead of skipping the resource: one viFindNext call
    // brought the second name, and the meter behind it is not asked for.
    QTest::newRow("second resource cannot be opened: the first stays")
        << kOk << kOk << FakeResources{scope, unopenable, meter} << QStringList{scope_line} << 1;

    FakeResource unreachable = meter;
    unreachable.fetch_status = kFails;
    // The refused call counts too, so there are 2 calls although the third name does not arrive.
    QTest::newRow("next name refused: what was found stays")
        << kOk << kOk << FakeResources{scope, stranger, unreachable} << QStringList{scope_line} << 2;
}

void InstrumentsTest::discovery()
{
    QFETCH(ViStatus, open_default_rm_status);
    QFETCH(ViStatus, find_status);
    QFETCH(FakeResources, resources);
    QFETCH(QStringList, expected);
    QFETCH(int, find_next_calls);
    fake_.set_open_default_rm_status(open_default_rm_status);
    fake_.set_find_status(find_status);
    script(resources);

    TInstrumentsList list;

    QCOMPARE(describe(list), expected);
    QCOMPARE(fake_.calls("viFindNext"), find_next_calls);
    QCOMPARE(fake_.open_objects(), 0); // every session and find list closed, whichever way it ended
    if (open_default_rm_status == kOk)
        QCOMPARE(QByteArray(fake_.last_expression()), QByteArray("?*VXI[0-9]*::?*INSTR"));
}

void InstrumentsTest::get_beyond_the_end_is_null()
{
    TInstrumentsList list;
    QCOMPARE(list.count(), 0u);
    QVERIFY(!list.get(0));

    list.add(ikOscilloscope, 1, 2);
    list.add(ikMultimeter, 1, 3);
    QCOMPARE(describe(list), (QStringList{QStringLiteral("1 1 2 MUTEXT_LOCKS_VXI::18::_INSTRUMENT"),
                                          QStringLiteral("2 1 3 MUTEXT_LOCKS_VXI::19::_INSTRUMENT")}));
    QVERIFY(!list.get(2));
}

void InstrumentsTest::lock_names_data()
{
    QTest::addColumn<int>("mainframe");
    QTest::addColumn<int>("slot");
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("1/2") << 1 << 2 << QByteArray("MUTEXT_LOCKS_VXI::18::_INSTRUMENT");
    // Other programs know instruments by these names, so two addresses may share one.
    QTest::newRow("0/16") << 0 << 16 << QByteArray("MUTEXT_LOCKS_VXI::16::_INSTRUMENT");
    // Same name as the row above, since 1 * 16 + 0 equals 0 * 16 + 16.
    QTest::newRow("1/0") << 1 << 0 << QByteArray("MUTEXT_LOCKS_VXI::16::_INSTRUMENT");
    // The sum is not cut to 16 bits: 16 + 65535 = 65551.
    QTest::newRow("1/65535") << 1 << 65535 << QByteArray("MUTEXT_LOCKS_VXI::65551::_INSTRUMENT");
}

void InstrumentsTest::lock_names()
{
    QFETCH(int, mainframe);
    QFETCH(int, slot);
    QFETCH(QByteArray, name);
    QCOMPARE(QByteArray(instrument_mutex_name(mainframe, slot).c_str()), name);
}

void InstrumentsTest::names_and_identity_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("type_name");
    QTest::addColumn<QByteArray>("identity");
    QTest::newRow("oscilloscope") << 1 << 2 << QStringLiteral("осциллограф") << QByteArray("VXI#1#2");
    QTest::newRow("multimeter") << 2 << 3 << QStringLiteral("мультиметр") << QByteArray("VXI#1#3");
    QTest::newRow("other kind") << 7 << 4 << QStringLiteral("неизвестное устройство") << QByteArray("VXI#1#4");
    // The identity shows 255 for this slot, whereas the lock name built from the same address
    // carries the full sum, 65551.
    QTest::newRow("slot 65535") << 1 << 65535 << QStringLiteral("осциллограф") << QByteArray("VXI#1#255");
}

void InstrumentsTest::names_and_identity()
{
    QFETCH(int, kind);
    QFETCH(int, slot);
    QFETCH(QString, type_name);
    QFETCH(QByteArray, identity);
    VISAInstrumentDefinition definition(kind, 1, slot);
    Instrument instrument(&definition);
    QCOMPARE(to_qstring(instrument.type_name()), type_name);
    QCOMPARE(QByteArray(instrument.dev_id().to_string().c_str()), identity);
    QCOMPARE(instrument.dev_id().bus_type(), int(mko::core::btVXI));
}

void InstrumentsTest::busy_while_another_process_holds_the_lock()
{
    fake_.add_resource("VXI0::18::INSTR", 2, 1, 0x1CD, 0xE80, kOk, kOk);
    auto list = std::make_unique<TInstrumentsList>();
    QCOMPARE(list->count(), 1u);

    {
        // Another program using the instrument: it holds its lock until its input closes.
        fixture::OtherProgram other_program(QStringLiteral(LOCK_HOLDER), {QStringLiteral("1"), QStringLiteral("2")});
        // Waiting for the answer makes sure the lock is taken; without it busy() could run before
        // the other process got that far.
        QCOMPARE(other_program.answer(10000), QStringLiteral("locked"));
        Instrument instrument(list->get(0));
        QVERIFY(instrument.busy());
        QVERIFY(!instrument.open());
        QCOMPARE(instrument.error(), int(Instrument::errBusy));
        instrument.update_state();
        QVERIFY(!instrument.opened());
        QVERIFY(!QFile::exists(record_));
    }

    Instrument instrument(list->get(0));
    QVERIFY(!instrument.busy());
    QVERIFY(instrument.open());
    QVERIFY(instrument.opened());
    // The panel writes from its own process some time after open() returns, so the record is
    // polled rather than read once.
    QTRY_COMPARE(file_lines(record_), QStringList{QStringLiteral("oscilloscope_panel 1 2")});
    instrument.update_state();
    QVERIFY(instrument.opened());

    // Destroying the list closes the running panel without any close() call. The instrument is not
    // asked for anything after this.
    list.reset();
    QTRY_COMPARE(file_lines(record_),
                 (QStringList{QStringLiteral("oscilloscope_panel 1 2"), QStringLiteral("closed")}));
}

void InstrumentsTest::panel_program_by_kind_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("started");
    QTest::newRow("oscilloscope: its own program") << 1 << QStringLiteral("oscilloscope_panel 1 2");
    // A kind whose own program is not in the panel folder, or that has none, falls back to the
    // sample panel with the same mainframe and slot arguments.
    QTest::newRow("multimeter: own program missing, the sample") << 2 << QStringLiteral("sample_panel 1 2");
    QTest::newRow("other kind: the sample") << 5 << QStringLiteral("sample_panel 1 2");
}

void InstrumentsTest::panel_program_by_kind()
{
    QFETCH(int, kind);
    QFETCH(QString, started);
    VISAInstrumentDefinition definition(kind, 1, 2);
    Instrument instrument(&definition);
    QVERIFY(!instrument.opened());

    QVERIFY(instrument.open());
    QTRY_COMPARE(file_lines(record_), QStringList{started});
    // Opening again keeps the running panel instead of starting another.
    QVERIFY(instrument.open());

    instrument.close();
    // The exact comparison also covers the second open(): another panel would have added its own
    // started line.
    QTRY_COMPARE(file_lines(record_), (QStringList{started, QStringLiteral("closed")}));
    // The panel's exit is noticed through update_state(), so each poll refreshes before it asks
    // opened(). The inner parentheses keep the comma expression a single macro argument.
    QTRY_VERIFY((instrument.update_state(), !instrument.opened()));
}

void InstrumentsTest::panel_that_cannot_start_leaves_the_instrument_closed()
{
    QTemporaryDir empty_folder;
    // An empty folder holds neither the oscilloscope's program nor the sample, so the fallback
    // fails as well.
    VISAInstrumentDefinition::set_panel_folder(empty_folder.path());
    VISAInstrumentDefinition definition(ikOscilloscope, 1, 2);
    Instrument instrument(&definition);

    QVERIFY(!instrument.open());
    QCOMPARE(instrument.error(), int(Instrument::errPanelNotStarted));
    QVERIFY(!instrument.opened());
    instrument.update_state();
    QVERIFY(!instrument.opened());
}

void InstrumentsTest::instrument_without_definition_cannot_open()
{
    Instrument instrument(nullptr);
    QVERIFY(!instrument.open());
    QCOMPARE(instrument.error(), int(Instrument::errNoInstrument));
    QCOMPARE(to_qstring(instrument.type_name()), QStringLiteral("неизвестный прибор"));
}

TAVRIN_TEST_MAIN(InstrumentsTest)
#include "tst_instruments.moc"
