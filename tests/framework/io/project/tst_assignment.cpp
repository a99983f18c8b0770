/*
 * Checks how Assignment records are read from XML and written back. A small list type with its own
 * metaobject stands for the enclosing document, so records pass through DOMArchive without the
 * rest of a project. Most tests read the shared text kTwoRecords through read() and look at the
 * list; the last one writes a record, inspects the tree and reads it back.
 */
#include "framework/core/base/text.h"
#include "framework/io/archive.h"
#include "framework/io/project/assignment.h"
#include "tests/support/file_test_main.h"

#include <QBuffer>

#include <list>

using mko::io::Assignment;

namespace {

// The project's list of assignments, as the project keeps it.
struct AssignmentList : mko::io::ISerializableImpl<AssignmentList, mko::io::ISerializableImplBase> {
    std::list<Assignment> assignments;
};

class AssignmentList_metaobject : public mko::io::IMetaobjectImpl<AssignmentList> {
    mko::io::Metafield<AssignmentList, std::list<Assignment>> assignments_{&AssignmentList::assignments,
                                                                           "assignments"};

public:
    AssignmentList_metaobject()
    {
        set_tag("TAVRIN_WORKSPACE");
        append_field(assignments_);
    }
};

// The pointer only selects the overload and is not used. The local static gives all archives the
// same metaobject, built on the first call.
mko::io::IMetaobject* instance(const AssignmentList*)
{
    static AssignmentList_metaobject metaobject;
    return &metaobject;
}

void read(AssignmentList& list, const QByteArray& xml)
{
    mko::io::DOMArchive archive;
    // QBuffer wants a modifiable QByteArray, hence the copy.
    QByteArray bytes = xml;
    QBuffer buffer(&bytes);
    // A failed comparison leaves this helper, not the calling test, so the list then stays as it
    // was.
    QCOMPARE(archive.load_device(buffer), 0);
    archive.read(list);
}

// The first record has every member, with an empty string between two names; the second has
// nothing but its device.
const QByteArray kTwoRecords = R"(<TAVRIN_WORKSPACE>
  <assignments>
    <sequence>
      <Assignment id="PCI#3#4">
        <deviceID><Device-Id><bustype>PCI</bustype><bus>3</bus><device>4</device></Device-Id></deviceID>
        <lastConfigId>cfg.a</lastConfigId>
        <configIds><sequence><string>cfg.a</string><string/><string>cfg.b</string></sequence></configIds>
      </Assignment>
      <Assignment id="USB#9">
        <deviceID><Device-Id><bustype>USB</bustype><serial>9</serial></Device-Id></deviceID>
      </Assignment>
    </sequence>
  </assignments>
</TAVRIN_WORKSPACE>)";

} // namespace

class AssignmentTest : public QObject {
    Q_OBJECT
private slots:
    void records_are_read_in_file_order();
    void missing_members_stay_empty();
    void a_new_read_replaces_the_previous_records();
    void missing_section_gives_no_records();
    void written_form();
};

void AssignmentTest::records_are_read_in_file_order()
{
    AssignmentList list;
    read(list, kTwoRecords);
    QCOMPARE(list.assignments.size(), size_t(2));
    const Assignment& first = list.assignments.front();
    QCOMPARE(first.device_id, mko::core::CoreDeviceId::pci(mko::core::CoreDeviceId::pci_number(3, 4), -1));
    QCOMPARE(first.id(), first.device_id.to_string());
    QCOMPARE(first.last_config_id, std::string("cfg.a"));
    // The empty <string/> keeps its place, so positions in the list match the file.
    QCOMPARE(first.config_ids, (std::list<std::string>{"cfg.a", "", "cfg.b"}));
    QCOMPARE(list.assignments.back().id(), mko::core::CoreDeviceId::usb(9).to_string());
}

void AssignmentTest::missing_members_stay_empty()
{
    AssignmentList list;
    read(list, kTwoRecords);
    const Assignment& second = list.assignments.back();
    QVERIFY(second.last_config_id.empty());
    QVERIFY(second.config_ids.empty());
}

void AssignmentTest::a_new_read_replaces_the_previous_records()
{
    AssignmentList list;
    // Three old records against two in the file: appending would give 5 and overwriting in place
    // would leave 3.
    list.assignments.resize(3);
    list.assignments.front().last_config_id = "stale";
    read(list, kTwoRecords);
    QCOMPARE(list.assignments.size(), size_t(2));
    QCOMPARE(list.assignments.front().last_config_id, std::string("cfg.a"));
}

void AssignmentTest::missing_section_gives_no_records()
{
    AssignmentList list;
    // The section's element is present but holds no <sequence>.
    read(list, "<TAVRIN_WORKSPACE><assignments/></TAVRIN_WORKSPACE>");
    QVERIFY(list.assignments.empty());
}

void AssignmentTest::written_form()
{
    AssignmentList list;
    Assignment record;
    record.device_id = mko::core::CoreDeviceId::vxi(1, 2, 3);
    // Cyrillic letters take the text through the change of encoding on the way out and back.
    record.last_config_id = cp1251("cfg.КШ.VXI#1#2#3.0");
    record.config_ids = {record.last_config_id, ""};
    list.assignments.push_back(record);

    mko::io::DOMArchive archive;
    archive.write(list);
    // Goes down by position, from the section through its container to the first record.
    const QDomElement element =
        archive.documentElement().firstChildElement(QStringLiteral("assignments")).firstChildElement().firstChildElement();
    QCOMPARE(element.tagName(), QStringLiteral("Assignment"));
    QStringList children;
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        children << child.tagName();
    // Compares the order as well as the names.
    QCOMPARE(children, (QStringList{"deviceID", "lastConfigId", "configIds"}));
    QCOMPARE(element.firstChildElement().firstChildElement().tagName(), QStringLiteral("Device-Id"));

    // Reads the bytes just written, so both directions must agree, the empty entry in config_ids
    // included.
    AssignmentList reread;
    read(reread, archive.to_bytes());
    QCOMPARE(reread.assignments.front().device_id, record.device_id);
    QCOMPARE(reread.assignments.front().config_ids, record.config_ids);
    QCOMPARE(reread.assignments.front().last_config_id, record.last_config_id);
}

TAVRIN_FILE_TEST_MAIN(AssignmentTest)
#include "tst_assignment.moc"
