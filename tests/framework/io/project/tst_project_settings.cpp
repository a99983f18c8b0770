/*
 * Round-trips settings through the XML that QSettings_envelope writes and reads, with a pair of
 * INI stores in a temporary folder as the two ends. The round-trip tests fill saved_, let one
 * envelope write it into a DOMArchive, then read the archive's bytes through a second envelope
 * bound to loaded_; others feed hand-made XML straight to the reading side. Before each test both
 * stores are emptied and loaded_ gets one stale key, so a read that merged into the store instead
 * of replacing its contents would show. An envelope works on a store only once set_settings has
 * bound it, so that call comes before the archive's.
 */
#include "framework/core/base/text.h"
#include "framework/io/archive.h"
#include "framework/io/project/project_settings.h"
#include "tests/support/file_test_main.h"

#include <QBuffer>
#include <QSettings>
#include <QTemporaryDir>

using mko::io::QSettings_envelope;

namespace {

// A missing level gives a null element rather than a crash, since QDom lookups on a null element
// return null again.
QDomElement items_of(const mko::io::DOMArchive& archive)
{
    return archive.documentElement().firstChildElement(QStringLiteral("data")).firstChildElement(
        QStringLiteral("sequence"));
}

// A failed load leaves only this helper: the envelope stays unread and the calling test runs on to
// its own checks.
void read(QSettings_envelope& envelope, const QByteArray& xml)
{
    mko::io::DOMArchive archive;
    QByteArray bytes = xml;
    QBuffer buffer(&bytes);
    QCOMPARE(archive.load_device(buffer), 0);
    archive.read(envelope);
}

// A null qtype or value leaves the element out altogether, which is not the same as an empty
// element. Texts go in unescaped, so they must hold no markup characters.
QByteArray item(const char* key, const char* qtype, const char* value)
{
    QByteArray text = "<item><key>" + QByteArray(key) + "</key>";
    if (qtype)
        text += "<qtype>" + QByteArray(qtype) + "</qtype>";
    if (value)
        text += "<value>" + QByteArray(value) + "</value>";
    return text + "</item>";
}

QByteArray envelope_text(const QByteArray& items)
{
    return "<QSettings><data><sequence>" + items + "</sequence></data></QSettings>";
}

} // namespace

class ProjectSettingsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void values_keep_their_types_data();
    void values_keep_their_types();
    void keys_are_taken_whole();
    void empty_store();
    void envelope_without_list_refills_from_the_last_records();
    void later_item_with_the_same_key_wins();
    void item_without_value_or_type();
    void unbound_store();

private:
    std::unique_ptr<QSettings> store(const char* name)
    {
        return std::make_unique<QSettings>(dir_.filePath(QLatin1String(name)), QSettings::IniFormat);
    }
    // Declared before the stores so that it is destroyed after them, while their files' folder
    // still exists.
    QTemporaryDir dir_;
    std::unique_ptr<QSettings> saved_;
    std::unique_ptr<QSettings> loaded_;
};

void ProjectSettingsTest::init()
{
    saved_ = store("saved.ini");
    loaded_ = store("loaded.ini");
    saved_->clear();
    loaded_->clear();
    loaded_->setValue(QStringLiteral("stale/key"), 1);
}

void ProjectSettingsTest::cleanup()
{
    saved_.reset();
    loaded_.reset();
}

void ProjectSettingsTest::values_keep_their_types_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    // The number of the QVariant type as written to the XML: 1 for bool, 2 for int, 10 for
    // QString.
    QTest::addColumn<int>("qtype");
    QTest::addColumn<QString>("text");
    QTest::newRow("bool") << "devicetree/visible" << QVariant(true) << 1 << "true";
    QTest::newRow("device identity") << "/shared/activity/control/curdevid" << QVariant(QStringLiteral("PCI#3#4:1"))
                                     << 10 << "PCI#3#4:1";
    QTest::newRow("Cyrillic text") << "name" << QVariant(QStringLiteral("Канал Б")) << 10 << "Канал Б";
    QTest::newRow("number") << "count" << QVariant(42) << 2 << "42";
    // A text of blanks alone comes back as it was, not empty.
    QTest::newRow("one blank") << "name" << QVariant(QStringLiteral(" ")) << 10 << " ";
    QTest::newRow("blanks and a tab") << "name" << QVariant(QStringLiteral(" \t ")) << 10 << " \t ";
}

void ProjectSettingsTest::values_keep_their_types()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(int, qtype);
    QFETCH(QString, text);
    saved_->setValue(key, value);
    QSettings_envelope writer;
    writer.set_settings(saved_.get());
    mko::io::DOMArchive archive;
    archive.write(writer);

    const QDomElement written = items_of(archive).firstChildElement(QStringLiteral("item"));
    // QSettings drops a leading slash, so "/shared/activity/control/curdevid" is written as
    // "shared/activity/control/curdevid".
    QCOMPARE(written.firstChildElement(QStringLiteral("key")).text(), key.startsWith('/') ? key.mid(1) : key);
    QCOMPARE(written.firstChildElement(QStringLiteral("qtype")).text(), QString::number(qtype));
    QCOMPARE(written.firstChildElement(QStringLiteral("value")).text(), text);

    QSettings_envelope reader;
    reader.set_settings(loaded_.get());
    read(reader, archive.to_bytes());
    QCOMPARE(loaded_->allKeys(), saved_->allKeys());
    QCOMPARE(loaded_->value(key), value);
    // Checked apart from the value because QVariant comparison may convert: the text "42" can
    // equal the number 42.
    QCOMPARE(int(loaded_->value(key).type()), qtype);
}

void ProjectSettingsTest::keys_are_taken_whole()
{
    saved_->setValue(QStringLiteral("devicetree/visible"), true);
    saved_->setValue(QStringLiteral("statwindow/visible"), false);
    QSettings_envelope writer;
    writer.set_settings(saved_.get());
    mko::io::DOMArchive archive;
    archive.write(writer);
    QStringList keys;
    for (const mko::io::ASetting& record : writer.records())
        keys << to_qstring(record.key);
    // The group is part of the key; cut down to the last part, both records would be "visible".
    QCOMPARE(keys, (QStringList{"devicetree/visible", "statwindow/visible"}));
}

void ProjectSettingsTest::empty_store()
{
    QSettings_envelope writer;
    writer.set_settings(saved_.get());
    mko::io::DOMArchive archive;
    archive.write(writer);
    const QDomElement sequence = items_of(archive);
    // An empty store still writes its list element. Without it the reader would refill from its
    // last records instead of emptying the store.
    QVERIFY(!sequence.isNull());
    QVERIFY(!sequence.hasChildNodes());

    QSettings_envelope reader;
    reader.set_settings(loaded_.get());
    read(reader, archive.to_bytes());
    QVERIFY(loaded_->allKeys().isEmpty());
}

void ProjectSettingsTest::envelope_without_list_refills_from_the_last_records()
{
    QSettings_envelope envelope;
    envelope.set_settings(loaded_.get());
    read(envelope, envelope_text(item("devicetree/visible", "1", "true")));
    // Set behind the envelope's back: the next read must drop it, as the refill comes from the
    // records kept by this same envelope.
    loaded_->setValue(QStringLiteral("other"), 5);

    // A newly created project file has an empty "project-settings": the previous
    // project's settings carry over.
    read(envelope, "<QSettings/>");
    QCOMPARE(loaded_->allKeys(), QStringList{QStringLiteral("devicetree/visible")});
    QCOMPARE(loaded_->value(QStringLiteral("devicetree/visible")), QVariant(true));
}

void ProjectSettingsTest::later_item_with_the_same_key_wins()
{
    QSettings_envelope envelope;
    envelope.set_settings(loaded_.get());
    read(envelope, envelope_text(item("statwindow/visible", "1", "true") + item("statwindow/visible", "1", "false")));
    QCOMPARE(loaded_->value(QStringLiteral("statwindow/visible")), QVariant(false));
}

void ProjectSettingsTest::item_without_value_or_type()
{
    QSettings_envelope envelope;
    envelope.set_settings(loaded_.get());
    read(envelope, envelope_text(item("no/value", "10", nullptr) + item("no/type", nullptr, "x")));
    // A missing value reads as an empty string of the stated type, not as an absent key.
    QCOMPARE(loaded_->value(QStringLiteral("no/value")), QVariant(QString()));
    // The last record is "no/type": without a type element its type number is 0.
    QCOMPARE(envelope.records().back().qtype, 0);
    QVERIFY(!loaded_->contains(QStringLiteral("stale/key")));
}

void ProjectSettingsTest::unbound_store()
{
    QSettings_envelope envelope;
    mko::io::DOMArchive archive;
    archive.write(envelope);
    QVERIFY(envelope.records().empty());
    // With no store bound, the item is still kept as a record.
    read(envelope, envelope_text(item("a", "10", "b")));
    QCOMPARE(envelope.records().size(), size_t(1));
}

TAVRIN_FILE_TEST_MAIN(ProjectSettingsTest)
#include "tst_project_settings.moc"
