/*
 * Checks how the adapter configuration is saved to XML and read back. Small helpers write a
 * configuration into an archive and list its child elements as "name=value", or build a record
 * from given elements and read it. Most tests compare such lists with the record of a fresh
 * configuration, changed at one position. Special care goes to the power source, which is saved
 * just when `controlPower` is set and follows its own rule when a record lacks it. Two holder
 * types repeat the checks for a configuration nested as a member and behind a pointer.
 */
#include "framework/core/model/com_conf.h"
#include "framework/io/archive.h"
#include "tests/support/test_main.h"

#include <QBuffer>

#include <functional>
#include <memory>

namespace {

// Holds the configuration as the bus controller's and monitor's configurations do.
struct MemberHolder : mko::io::ISerializableImpl<MemberHolder, mko::io::ISerializableImplBase> {
    ComConf conf;
};

class MemberHolder_metaobject : public mko::io::IMetaobjectImpl<MemberHolder> {
    // Ties the member to the element name "comconf"; the configuration's own record, "ComConf", is
    // written inside that element.
    mko::io::Metafield<MemberHolder, ComConf> conf_{&MemberHolder::conf, "comconf"};

public:
    MemberHolder_metaobject()
    {
        set_tag("MemberHolder");
        append_field(conf_);
    }
};

// The argument is not used and serves to pick the overload for the type. The description is built
// on the first call and shared by all holders of this type from then on.
mko::io::IMetaobject* instance(const MemberHolder*)
{
    static MemberHolder_metaobject m;
    return &m;
}

// Holds the configuration through a pointer, as the remote terminal's configuration does.
struct PointerHolder : mko::io::ISerializableImpl<PointerHolder, mko::io::ISerializableImplBase> {
    // Owned by the holder and deleted with it; null until a test or the archive supplies an
    // object.
    ComConf* conf = nullptr;
    ~PointerHolder() override { delete conf; }
};

class PointerHolder_metaobject : public mko::io::IMetaobjectImpl<PointerHolder> {
    mko::io::Metafield<PointerHolder, ComConf*> conf_{&PointerHolder::conf, "comconf"};

public:
    PointerHolder_metaobject()
    {
        set_tag("PointerHolder");
        append_field(conf_);
    }
};

mko::io::IMetaobject* instance(const PointerHolder*)
{
    static PointerHolder_metaobject m;
    return &m;
}

// The child elements of a record as "name=text", in document order.
QStringList fields_of(const QDomElement& record)
{
    QStringList fields;
    // Steps from element to element, so white space and comments between them do not show up in
    // the list.
    for (QDomElement child = record.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        fields << child.tagName() + QLatin1Char('=') + child.text();
    return fields;
}

// Takes the configuration through a new archive, so nothing from an earlier write can appear in
// the result.
QStringList written(ComConf& conf)
{
    mko::io::DOMArchive archive;
    archive.write(conf);
    return fields_of(archive.documentElement());
}

// Reads a "ComConf" record made of the given child elements into the configuration.
void read_into(ComConf& conf, const QString& children)
{
    mko::io::DOMArchive archive;
    QBuffer buffer;
    buffer.setData(QStringLiteral("<ComConf>%1</ComConf>").arg(children).toUtf8());
    // On failure this returns from the helper alone: the calling test goes on with a configuration
    // that was not read.
    QCOMPARE(archive.load_device(buffer), 0);
    archive.read(conf);
}

// The order is part of the check and the rows below rely on the positions: 2 is the memory
// location, 4 the clock, 5 the time tag, 6 the time-out. Where Power is appended it stands at 7.
const QStringList fresh_record = {
    "check2usecInterval=TRUE", "notUseGroupMsgs=FALSE",         "ramLocation=Internal",
    "ramCutTo4kw=FALSE",       "freq=Freq16MHz",                "TimeTag_Resolution=TimeQuant_64usec",
    "Response_Timeout=Timeout_18_5usec",
};

// The list is taken by value, so the shared fresh record stays as it is. The index has to exist
// already; this replaces and does not append.
QStringList with(QStringList fields, int index, const QString& replacement)
{
    fields[index] = replacement;
    return fields;
}

using Setup = std::function<void(ComConf&)>;

} // namespace

// Lets Qt Test store a function as a table column. The macro has to stand at global scope, outside
// the unnamed namespace, and before the first use of the type in a column.
Q_DECLARE_METATYPE(Setup)

class ComConfTest : public QObject {
    Q_OBJECT
private slots:
    void written_record_data();
    void written_record();
    void read_values_data();
    void read_values();
    void power_mark_does_not_leak_to_the_next_record();
    void absent_power_keeps_the_power_source_in_hand();
    void reset_keeps_only_controlPower();
    void nested_records_write_power_by_the_same_rule_data();
    void nested_records_write_power_by_the_same_rule();
    void pointer_field_creates_the_configuration_by_tag();
    void offered_frequencies_data();
    void offered_frequencies();
    void numbers_of_no_value_are_refused_data();
    void numbers_of_no_value_are_refused();
};

void ComConfTest::written_record_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QStringList>("fields");
    QTest::newRow("fresh: no Power") << Setup([](ComConf&) {}) << fresh_record;
    // These four fields are not part of the record, so changing them must leave the written text
    // the same.
    QTest::newRow("unsaved fields stay out") << Setup([](ComConf& c) {
        c.enableChec2userInterval = false;
        c.ramOnCrystalSize = 8;
        c.ramOnBoardSize = 128;
        c.availableFreq = Conf::AvailableFreq16MHz;
    }) << fresh_record;
    QTest::newRow("switchable power, internal")
        << Setup([](ComConf& c) {
               c.controlPower = true;
               c.externalPower = false;
           })
        << fresh_record + QStringList{"Power=Internal"};
    // `externalPower` is not touched here, so the row also shows that its default is true.
    QTest::newRow("switchable power, external") << Setup([](ComConf& c) { c.controlPower = true; })
                                                << fresh_record + QStringList{"Power=External"};
    // Without `controlPower` the element is left out even when the source differs from the
    // default, so that choice is not kept in the file.
    QTest::newRow("power not switchable hides an internal source")
        << Setup([](ComConf& c) { c.externalPower = false; }) << fresh_record;
    // The enumerator and its saved name differ: `RamOnBoard` is stored as "External".
    QTest::newRow("on-board memory") << Setup([](ComConf& c) { c.ramLocation = Conf::RamOnBoard; })
                                     << with(fresh_record, 2, "ramLocation=External");
    QTest::newRow("48 MHz") << Setup([](ComConf& c) { c.freq = Conf::Freq48MHz; })
                            << with(fresh_record, 4, "freq=Freq48MHz");
    QTest::newRow("2 us tags") << Setup([](ComConf& c) { c.timeQuant = Conf::TimeQuant_2usec; })
                               << with(fresh_record, 5, "TimeTag_Resolution=TimeQuant_2usec");
    QTest::newRow("130 us time-out") << Setup([](ComConf& c) { c.timeout = Conf::Timeout_130usec; })
                                     << with(fresh_record, 6, "Response_Timeout=Timeout_130usec");
    // 0x100 matches no enumerator, so it is written as the decimal number 256. Reading is
    // stricter: the same 256 is refused in a later test.
    QTest::newRow("time-out without a name")
        << Setup([](ComConf& c) { c.timeout = static_cast<Conf::Timeout>(0x100); })
        << with(fresh_record, 6, "Response_Timeout=256");
    QTest::newRow("switches") << Setup([](ComConf& c) {
        c.check2usecInterval = false;
        c.notUseGroupMsgs = true;
        c.ramCutTo4kw = true;
    }) << with(with(with(fresh_record, 0, "check2usecInterval=FALSE"), 1, "notUseGroupMsgs=TRUE"), 3,
                "ramCutTo4kw=TRUE");
}

void ComConfTest::written_record()
{
    QFETCH(Setup, setup);
    QFETCH(QStringList, fields);
    ComConf conf;
    setup(conf);
    mko::io::DOMArchive archive;
    archive.write(conf);
    QCOMPARE(archive.documentElement().tagName(), QStringLiteral("ComConf"));
    QCOMPARE(fields_of(archive.documentElement()), fields);
}

void ComConfTest::read_values_data()
{
    QTest::addColumn<QString>("children");
    QTest::addColumn<QStringList>("fields"); // as a switchable-power configuration writes them back
    // Adds Power at position 7, since the test switches `controlPower` on before reading.
    const QStringList fresh = fresh_record + QStringList{"Power=External"};
    QTest::newRow("empty record gives the defaults") << QString() << fresh;
    QTest::newRow("internal power") << "<Power>Internal</Power>" << with(fresh, 7, "Power=Internal");
    QTest::newRow("on-board memory") << "<ramLocation>External</ramLocation>"
                                     << with(fresh, 2, "ramLocation=External");
    QTest::newRow("12 MHz") << "<freq>Freq12MHz</freq>" << with(fresh, 4, "freq=Freq12MHz");
    QTest::newRow("24 MHz") << "<freq>Freq24MHz</freq>" << with(fresh, 4, "freq=Freq24MHz");
    QTest::newRow("4 us tags") << "<TimeTag_Resolution>TimeQuant_4usec</TimeTag_Resolution>"
                               << with(fresh, 5, "TimeTag_Resolution=TimeQuant_4usec");
    QTest::newRow("8 us tags") << "<TimeTag_Resolution>TimeQuant_8usec</TimeTag_Resolution>"
                               << with(fresh, 5, "TimeTag_Resolution=TimeQuant_8usec");
    QTest::newRow("16 us tags") << "<TimeTag_Resolution>TimeQuant_16usec</TimeTag_Resolution>"
                                << with(fresh, 5, "TimeTag_Resolution=TimeQuant_16usec");
    QTest::newRow("32 us tags") << "<TimeTag_Resolution>TimeQuant_32usec</TimeTag_Resolution>"
                                << with(fresh, 5, "TimeTag_Resolution=TimeQuant_32usec");
    QTest::newRow("22.5 us time-out") << "<Response_Timeout>Timeout_22_5usec</Response_Timeout>"
                                      << with(fresh, 6, "Response_Timeout=Timeout_22_5usec");
    QTest::newRow("50.5 us time-out") << "<Response_Timeout>Timeout_50_5usec</Response_Timeout>"
                                      << with(fresh, 6, "Response_Timeout=Timeout_50_5usec");
    // A number is accepted when it equals a named value: 1024 is `Timeout_50_5usec`, and writing
    // it back gives the name. In the next row 640 becomes `TimeQuant_2usec` in the same way.
    QTest::newRow("time-out as the number of a name") << "<Response_Timeout>1024</Response_Timeout>"
                                                      << with(fresh, 6, "Response_Timeout=Timeout_50_5usec");
    QTest::newRow("time quantum as the number of a name") << "<TimeTag_Resolution>640</TimeTag_Resolution>"
                                                          << with(fresh, 5, "TimeTag_Resolution=TimeQuant_2usec");
}

void ComConfTest::read_values()
{
    QFETCH(QString, children);
    QFETCH(QStringList, fields);
    ComConf conf;
    // Without this Power would be missing from the written list, and a wrongly read source would
    // go unnoticed.
    conf.controlPower = true;
    read_into(conf, children);
    QCOMPARE(written(conf), fields);
}

void ComConfTest::numbers_of_no_value_are_refused_data()
{
    QTest::addColumn<QString>("children");
    // 256 lies between valid time-outs. A range check from lowest to highest would let it through,
    // so the value has to be compared with the named ones.
    QTest::newRow("time-out between the values") << "<Response_Timeout>256</Response_Timeout>";
    QTest::newRow("time quantum between the values") << "<TimeTag_Resolution>100</TimeTag_Resolution>";
    QTest::newRow("clock beyond the values") << "<freq>7</freq>";
    QTest::newRow("memory beyond the values") << "<ramLocation>2</ramLocation>";
}

void ComConfTest::numbers_of_no_value_are_refused()
{
    // The enumerations have no fixed type: any other number is a value no code expects.
    QFETCH(QString, children);
    ComConf conf;
    // The exception has to pass through the helper to the caller as `bad_value`; silently falling
    // back to a default would fail the test.
    QVERIFY_EXCEPTION_THROWN(read_into(conf, children), mko::io::bad_value);
}

// The order matters: first a write that leaves Power out, then a read and a write on other
// objects. State kept outside the object by that first write would spoil one of the two later
// steps.
void ComConfTest::power_mark_does_not_leak_to_the_next_record()
{
    ComConf without_power;
    written(without_power);

    // The mark would stop "Power" from being read...
    ComConf target;
    read_into(target, QStringLiteral("<Power>Internal</Power>"));
    // The default is true, so false proves that the element was really read.
    QCOMPARE(target.externalPower, false);

    // ...and from being written for an adapter whose power can be switched.
    ComConf with_power;
    with_power.controlPower = true;
    with_power.externalPower = false;
    // Power is the last field of a record, so `last` picks it; were it left out, the time-out
    // would be found here.
    QCOMPARE(written(with_power).last(), QStringLiteral("Power=Internal"));
}

// Reading resets the configuration before it fills it, but the power source is an exception: a
// record saved without Power says nothing about it, so the value already held has to survive.
void ComConfTest::absent_power_keeps_the_power_source_in_hand()
{
    ComConf conf;
    conf.externalPower = false;
    // Set away from its default to show that the exception covers the power source and not the
    // other absent fields.
    conf.freq = Conf::Freq48MHz;
    read_into(conf, QStringLiteral("<notUseGroupMsgs>TRUE</notUseGroupMsgs>"));
    QCOMPARE(conf.externalPower, false);
    QCOMPARE(conf.notUseGroupMsgs, true);
    QCOMPARE(conf.freq, Conf::Freq16MHz); // other absent fields take their defaults

    // A later reset is a full reset again.
    conf.before_load();
    QCOMPARE(conf.externalPower, true);
}

// Moves the fields away from their defaults first, so a field that the reset forgets shows up.
// `controlPower` describes the adapter and not the saved choice, so it has to come through
// unchanged.
void ComConfTest::reset_keeps_only_controlPower()
{
    ComConf conf;
    conf.check2usecInterval = false;
    conf.enableChec2userInterval = false;
    conf.notUseGroupMsgs = true;
    conf.ramLocation = Conf::RamOnBoard;
    conf.ramCutTo4kw = true;
    conf.ramOnCrystalSize = 16;
    conf.ramOnBoardSize = 256;
    conf.availableFreq = Conf::AvailableFreq12MHz;
    conf.freq = Conf::Freq12MHz;
    conf.timeQuant = Conf::TimeQuant_8usec;
    conf.timeout = Conf::Timeout_50_5usec;
    conf.externalPower = false;
    conf.controlPower = true;

    conf.before_load();

    const ComConf fresh;
    QCOMPARE(conf.check2usecInterval, fresh.check2usecInterval);
    QCOMPARE(conf.enableChec2userInterval, fresh.enableChec2userInterval);
    QCOMPARE(conf.notUseGroupMsgs, fresh.notUseGroupMsgs);
    QCOMPARE(conf.ramLocation, fresh.ramLocation);
    QCOMPARE(conf.ramCutTo4kw, fresh.ramCutTo4kw);
    // The sizes are compared with plain numbers and not with `fresh`, so a changed default fails
    // here too.
    QCOMPARE(conf.ramOnCrystalSize, 4);
    QCOMPARE(conf.ramOnBoardSize, 64);
    QCOMPARE(conf.availableFreq, Conf::AvailableFreqAll);
    QCOMPARE(conf.freq, fresh.freq);
    QCOMPARE(conf.timeQuant, fresh.timeQuant);
    QCOMPARE(conf.timeout, fresh.timeout);
    QCOMPARE(conf.externalPower, true);
    QCOMPARE(conf.controlPower, true);
}

void ComConfTest::nested_records_write_power_by_the_same_rule_data()
{
    QTest::addColumn<bool>("controlPower");
    QTest::addColumn<bool>("has_power");
    QTest::newRow("not switchable") << false << false;
    QTest::newRow("switchable") << true << true;
}

void ComConfTest::nested_records_write_power_by_the_same_rule()
{
    QFETCH(bool, controlPower);
    QFETCH(bool, has_power);
    MemberHolder holder;
    holder.conf.controlPower = controlPower;
    mko::io::DOMArchive archive;
    archive.write(holder);
    // Goes down two levels: the element "comconf" carries the field's name, and its first child is
    // the record "ComConf" with the fields in it.
    const QDomElement record = archive.documentElement().firstChildElement(QStringLiteral("comconf")).firstChildElement();
    QCOMPARE(record.tagName(), QStringLiteral("ComConf"));
    QCOMPARE(!record.firstChildElement(QStringLiteral("Power")).isNull(), has_power);
}

void ComConfTest::pointer_field_creates_the_configuration_by_tag()
{
    PointerHolder holder;
    holder.conf = new ComConf;
    // Needed for Power to be written at all; otherwise the object read back would show the
    // default, true.
    holder.conf->controlPower = true;
    holder.conf->externalPower = false;
    holder.conf->timeQuant = Conf::TimeQuant_16usec;
    mko::io::DOMArchive archive;
    archive.write(holder);

    // Starts with a null pointer, so the archive has to create the object itself, choosing its
    // type by the record's tag.
    PointerHolder back;
    archive.read(back);
    QVERIFY(back.conf != nullptr);
    // Both values differ from their defaults, so a newly created object that was not filled would
    // fail.
    QCOMPARE(back.conf->externalPower, false);
    QCOMPARE(back.conf->timeQuant, Conf::TimeQuant_16usec);
    QCOMPARE(back.conf->controlPower, false); // not saved: the module fills it
}

void ComConfTest::offered_frequencies_data()
{
    QTest::addColumn<int>("mask");
    QTest::addColumn<QList<bool>>("offered"); // 16, 12, 24, 48 MHz
    QTest::newRow("all") << int(Conf::AvailableFreqAll) << QList<bool>{true, true, true, true};
    // The mask holds one bit for each clock: 5 is 4 + 1, which are the bits of 24 and 16 MHz, so
    // 12 and 48 MHz are not offered.
    QTest::newRow("16 and 24 MHz") << 5 << QList<bool>{true, false, true, false};
    QTest::newRow("48 MHz only") << int(Conf::AvailableFreq48MHz) << QList<bool>{false, false, false, true};
    QTest::newRow("none") << 0 << QList<bool>{false, false, false, false};
}

void ComConfTest::offered_frequencies()
{
    QFETCH(int, mask);
    QFETCH(QList<bool>, offered);
    // Same order as the `offered` column, 16, 12, 24 and 48 MHz, because the loop pairs the two by
    // index.
    const Conf::Freq freqs[] = {Conf::Freq16MHz, Conf::Freq12MHz, Conf::Freq24MHz, Conf::Freq48MHz};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(is_freq_offered(static_cast<Conf::AvailableFreq>(mask), freqs[i]), offered[i]);
}

TAVRIN_TEST_MAIN(ComConfTest)
#include "tst_com_conf.moc"
