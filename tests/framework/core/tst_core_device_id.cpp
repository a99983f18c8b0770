/*
 * Checks the identity of an adapter: its text form, equality, ordering and the XML record it is
 * stored in. Identities are written and read as a field of a small Holder object, whose metaobject
 * tells the archive what to store. The helper written() returns only the identity's element for
 * comparison with exact XML, while read_back() goes through bytes and a second archive. Its
 * optional target fills the receiving object first, which shows what reading replaces and what it
 * leaves alone.
 */
#include "framework/core/base/text.h"
#include "framework/core/model/core_device_id.h"
#include "framework/io/archive.h"
#include "tests/support/test_main.h"

#include <QBuffer>

using mko::core::CoreDeviceId;

namespace {

// An object that holds an identity the way device records do: as a nested field.
struct Holder : mko::io::ISerializableImpl<Holder, mko::io::ISerializableImplBase> {
    CoreDeviceId id;
};

// Describes Holder to the archive: the tag of its element and a single field bound through a
// member pointer. The field is a member of the description and so lives as long as it does.
class Holder_metaobject : public mko::io::IMetaobjectImpl<Holder> {
    mko::io::Metafield<Holder, CoreDeviceId> id_{&Holder::id, "id"};

public:
    Holder_metaobject()
    {
        set_tag("Holder");
        append_field(id_);
    }
};

// The overload is chosen by the pointer's type alone; the value is unused and may be null. The
// static object is built on the first call and shared by all later ones.
mko::io::IMetaobject* instance(const Holder*)
{
    static Holder_metaobject m;
    return &m;
}

// The "Device-Id" element written for the identity, as indented text.
QString written(const CoreDeviceId& id)
{
    Holder holder;
    holder.id = id;
    mko::io::DOMArchive archive;
    archive.write(holder);
    QDomDocument alone;
    // Steps from the Holder element to its "id" field and on to the identity inside. A node
    // belongs to its document, so it is imported as a deep copy before it is appended to another
    // one.
    alone.appendChild(alone.importNode(archive.documentElement().firstChildElement().firstChildElement(), true));
    return alone.toString(2);
}

CoreDeviceId read_back(const CoreDeviceId& id, const CoreDeviceId& target = CoreDeviceId())
{
    Holder holder;
    holder.id = id;
    mko::io::DOMArchive archive;
    archive.write(holder);
    QBuffer buffer;
    // The buffer is neither opened nor rewound here; saving and loading have to do that
    // themselves.
    archive.save_device(buffer);
    mko::io::DOMArchive reader;
    reader.load_device(buffer);
    Holder back;
    // Filled before reading, so that fields the record does not set keep the target's values.
    back.id = target;
    reader.read(back);
    return back.id;
}

} // namespace

// Needed to use identities as data columns.
Q_DECLARE_METATYPE(CoreDeviceId)

class CoreDeviceIdTest : public QObject {
    Q_OBJECT
private slots:
    void text_form_data();
    void text_form();
    void pci_text_hides_low_bits_but_equality_does_not();
    void ordering_data();
    void ordering();
    void stored_form_data();
    void stored_form();
    void round_trip_data();
    void round_trip();
    void skip_marks_do_not_leak_to_the_next_record();
    void missing_subdevice_reads_as_whole_device();
    void tag_of_the_identity_class();
};

void CoreDeviceIdTest::text_form_data()
{
    QTest::addColumn<CoreDeviceId>("id");
    QTest::addColumn<QString>("text");
    QTest::newRow("default") << CoreDeviceId() << "PCI#0#0";
    QTest::newRow("pci") << CoreDeviceId::pci(CoreDeviceId::pci_number(3, 4), -1) << "PCI#3#4";
    QTest::newRow("pci channel 0") << CoreDeviceId::pci(CoreDeviceId::pci_number(3, 4), 0) << "PCI#3#4:0";
    QTest::newRow("pci channel 1") << CoreDeviceId::pci(CoreDeviceId::pci_number(3, 4), 1) << "PCI#3#4:1";
    QTest::newRow("usb") << CoreDeviceId::usb(1234) << "USB#1234";
    // A USB number is printed as signed: 0x80000001 is 2147483649, and minus 2^32 that gives
    // -2147483647. The NULL row below stays unsigned.
    QTest::newRow("usb above 2^31") << CoreDeviceId::usb(0x80000001u) << "USB#-2147483647";
    QTest::newRow("null") << CoreDeviceId::null_device(4000000000u) << "NULL#4000000000";
    QTest::newRow("vxi") << CoreDeviceId::vxi(1, 2, 0) << "VXI#1#2";
    QTest::newRow("vxi mezzanine") << CoreDeviceId::vxi(1, 2, 5) << "VXI#1#2#5";
    // The packed form holds one part per byte: 01 is the crate, 02 the slot and 07 the mezzanine.
    // A mezzanine of 0 is left out of the text, as the first VXI row shows.
    QTest::newRow("vxi packed") << CoreDeviceId::vxi(0x010207u) << "VXI#1#2#7";
    // The bus keeps 8 bits and the device 5, so 0x1FF becomes 255 and 0x3F becomes 31.
    QTest::newRow("pci number masks") << CoreDeviceId::pci(CoreDeviceId::pci_number(0x1FF, 0x3F), -1) << "PCI#255#31";
}

void CoreDeviceIdTest::text_form()
{
    QFETCH(CoreDeviceId, id);
    QFETCH(QString, text);
    QCOMPARE(to_qstring(id.to_string()), text);
}

void CoreDeviceIdTest::pci_text_hides_low_bits_but_equality_does_not()
{
    const uint32_t packed = CoreDeviceId::pci_number(3, 4);
    const CoreDeviceId plain = CoreDeviceId::pci(packed, -1);
    // Bus and device occupy bits 11 to 23 of the number. This sets the eleven bits below them, the
    // next line the eight bits above.
    const CoreDeviceId low_bits = CoreDeviceId::pci(packed | 0x7FF, -1);
    const CoreDeviceId high_bits = CoreDeviceId::pci(packed | 0xFF000000u, -1);
    QCOMPARE(low_bits.to_string(), plain.to_string());
    QCOMPARE(high_bits.to_string(), plain.to_string());
    // Equality compares the full number, so two identities with the same text can still be
    // unequal.
    QVERIFY(low_bits != plain);
    QVERIFY(high_bits != plain);
    QVERIFY(CoreDeviceId() == CoreDeviceId());
    // Through the record only bus and slot survive.
    QCOMPARE(read_back(low_bits), plain);
    QCOMPARE(read_back(high_bits).number(), packed);
}

void CoreDeviceIdTest::ordering_data()
{
    QTest::addColumn<CoreDeviceId>("first");
    QTest::addColumn<CoreDeviceId>("second");
    // The bus type decides first: even the highest PCI number with a channel comes before USB
    // number 0.
    QTest::newRow("every PCI before any USB") << CoreDeviceId::pci(0xFFFFFFFFu, 5) << CoreDeviceId::usb(0);
    // As signed values these two would swap places, since 0x80000000 would be negative. The order
    // therefore differs from what the printed text suggests.
    QTest::newRow("numbers unsigned") << CoreDeviceId::usb(0x7FFFFFFFu) << CoreDeviceId::usb(0x80000000u);
    QTest::newRow("whole device before channel 0") << CoreDeviceId::pci(8, -1) << CoreDeviceId::pci(8, 0);
    QTest::newRow("VXI after NULL") << CoreDeviceId::null_device(99) << CoreDeviceId::vxi(0, 0, 0);
}

void CoreDeviceIdTest::ordering()
{
    QFETCH(CoreDeviceId, first);
    QFETCH(CoreDeviceId, second);
    QVERIFY(first < second);
    // Together with the next check this covers what sorted containers demand: no two identities
    // may each precede the other, and none may precede itself.
    QVERIFY(!(second < first));
    QVERIFY(!(first < first));
}

void CoreDeviceIdTest::stored_form_data()
{
    QTest::addColumn<CoreDeviceId>("id");
    QTest::addColumn<QString>("xml");
    // The bus type decides which elements are written. A channel of -1 means the whole device and
    // produces no "subdevice" element.
    QTest::newRow("pci") << CoreDeviceId::pci(CoreDeviceId::pci_number(1, 7), -1)
                         << "<Device-Id>\n  <bustype>PCI</bustype>\n  <bus>1</bus>\n  <device>7</device>\n</Device-Id>\n";
    QTest::newRow("pci channel")
        << CoreDeviceId::pci(CoreDeviceId::pci_number(1, 7), 2)
        << "<Device-Id>\n  <bustype>PCI</bustype>\n  <bus>1</bus>\n  <device>7</device>\n  <subdevice>2</subdevice>\n</Device-Id>\n";
    QTest::newRow("usb above 2^31") << CoreDeviceId::usb(0xFFFFFFFEu)
                                    << "<Device-Id>\n  <bustype>USB</bustype>\n  <serial>-2</serial>\n</Device-Id>\n";
    QTest::newRow("vxi") << CoreDeviceId::vxi(1, 2, 0)
                         << "<Device-Id>\n  <bustype>VXI</bustype>\n  <crate>1</crate>\n  <slot>2</slot>\n</Device-Id>\n";
    QTest::newRow("vxi mezzanine")
        << CoreDeviceId::vxi(1, 2, 7)
        << "<Device-Id>\n  <bustype>VXI</bustype>\n  <crate>1</crate>\n  <slot>2</slot>\n  <mezonine>7</mezonine>\n</Device-Id>\n";
    // Only the bus type is stored; the number 5 is lost.
    QTest::newRow("null") << CoreDeviceId::null_device(5) << "<Device-Id>\n  <bustype>NULL</bustype>\n</Device-Id>\n";
}

void CoreDeviceIdTest::stored_form()
{
    QFETCH(CoreDeviceId, id);
    QFETCH(QString, xml);
    QCOMPARE(written(id), xml);
}

void CoreDeviceIdTest::round_trip_data()
{
    QTest::addColumn<CoreDeviceId>("id");
    QTest::addColumn<CoreDeviceId>("target");
    QTest::addColumn<CoreDeviceId>("expected");
    const CoreDeviceId fresh;
    const CoreDeviceId pci = CoreDeviceId::pci(CoreDeviceId::pci_number(2, 10), 1);
    QTest::newRow("pci with channel") << pci << fresh << pci;
    // Stored as a negative number, the serial must return as the same unsigned value.
    QTest::newRow("usb above 2^31") << CoreDeviceId::usb(0x80000000u) << fresh << CoreDeviceId::usb(0x80000000u);
    QTest::newRow("vxi mezzanine") << CoreDeviceId::vxi(3, 4, 7) << fresh << CoreDeviceId::vxi(3, 4, 7);
    QTest::newRow("null leaves a fresh target") << CoreDeviceId::null_device(5) << fresh << fresh;
    // A NULL record carries no number, so reading it must not touch the target, not even its bus
    // type.
    QTest::newRow("null leaves any target") << CoreDeviceId::null_device(5) << pci << pci;
}

void CoreDeviceIdTest::round_trip()
{
    QFETCH(CoreDeviceId, id);
    QFETCH(CoreDeviceId, target);
    QFETCH(CoreDeviceId, expected);
    QCOMPARE(read_back(id, target), expected);
}

void CoreDeviceIdTest::skip_marks_do_not_leak_to_the_next_record()
{
    // A PCI identity skips "serial"; the USB one written next must still carry it.
    written(CoreDeviceId::pci(CoreDeviceId::pci_number(1, 1), -1));
    // Both calls use their own Holder and archive, so a mark that leaked would have to sit in
    // something shared beyond them.
    QCOMPARE(written(CoreDeviceId::usb(42)),
             QStringLiteral("<Device-Id>\n  <bustype>USB</bustype>\n  <serial>42</serial>\n</Device-Id>\n"));
    QCOMPARE(read_back(CoreDeviceId::usb(42)), CoreDeviceId::usb(42));
}

void CoreDeviceIdTest::missing_subdevice_reads_as_whole_device()
{
    mko::io::DOMArchive reader;
    QBuffer buffer;
    buffer.setData("<Holder><id><Device-Id><bustype>PCI</bustype><bus>1</bus><device>7</device></Device-Id></id></Holder>");
    QCOMPARE(reader.load_device(buffer), 0);
    Holder holder;
    // Starts with channel 3, so the -1 expected below can only come from reading. A missing
    // "subdevice" must reset the channel instead of keeping the old one.
    holder.id = CoreDeviceId::pci(0, 3);
    reader.read(holder);
    QCOMPARE(holder.id, CoreDeviceId::pci(CoreDeviceId::pci_number(1, 7), -1));
}

void CoreDeviceIdTest::tag_of_the_identity_class()
{
    QCOMPARE(instance(static_cast<const CoreDeviceId*>(nullptr))->tag(), std::string("Device-Id"));
    // create() hands over a new object, which the pointer deletes; the cast below checks its real
    // type.
    std::unique_ptr<mko::io::ISerializable> created(instance(static_cast<const CoreDeviceId*>(nullptr))->create());
    QVERIFY(dynamic_cast<CoreDeviceId*>(created.get()));
}

TAVRIN_TEST_MAIN(CoreDeviceIdTest)
#include "tst_core_device_id.moc"
