// A project file touched up by hand in an editor, opened from disk and saved again: a stored
// configuration is what the XML says it is. A comment is no markup, so a block switched off
// by hand is gone and a copy kept in a comment never stands in for the real one; any
// well-formed spelling of the block is the block, also after a document type line, and also
// where another block is damaged (which is then not loaded, and kept as it was written).
// Judged by what the configuration reads and by the saved file, parsed on its own: the
// damaged block as it was, the rest well-formed, its live blocks, and the untouched ones
// byte for byte.

#include "framework/core/base/text.h"
#include "framework/io/project/workspace.h"
#include "tests/framework/io/project/program_start.h"
#include "tests/support/files.h"
#include "tests/support/stored_configurations.h"
#include "tests/support/test_main.h"

#include <QDomDocument>
#include <QTemporaryDir>

using fixture::file_bytes;
using fixture::ProbeConfig;
using fixture::write_file;

namespace {

const char kDevice[] = "PCI#2#8";      // whose configuration the rows edit
const char kOtherDevice[] = "PCI#3#12"; // whose configuration no row touches

// The live blocks of a saved project, read by the DOM: key and words.
QStringList live_blocks(const QByteArray& saved)
{
    QDomDocument document;
    QStringList found;
    for (const QDomElement& block : fixture::stored_block_elements(saved, document))
        found << block.attribute(QStringLiteral("id")) + QLatin1Char(' ') +
                     block.firstChildElement(QStringLiteral("config"))
                         .firstChildElement(QStringLiteral("ProbeConfig"))
                         .firstChildElement(QStringLiteral("words"))
                         .text()
                         .simplified();
    found.sort();
    return found;
}

QString words_text(const std::vector<uint16_t>& words)
{
    QStringList texts;
    for (const uint16_t word : words)
        texts << QStringLiteral("%1").arg(word, 4, 16, QLatin1Char('0')).toUpper();
    return texts.join(QLatin1Char(' '));
}

void store(mko::io::Workspace& workspace, const char* device, std::vector<uint16_t> words)
{
    ProbeConfig config;
    config.set_device_id(device);
    config.words = std::move(words);
    workspace.store_config(config);
}

} // namespace

class HandEditedProjectsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void stored_configuration_is_what_the_xml_says_data();
    void stored_configuration_is_what_the_xml_says();

private:
    QTemporaryDir folder_;
    QByteArray saved_;
    QString key_;       // of the configuration the rows edit
    QString other_key_; // of the one they never touch
};

void HandEditedProjectsTest::initTestCase()
{
    QVERIFY(folder_.isValid());
    const QString name = folder_.filePath(QStringLiteral("made.mkows"));
    {
        mko::io::Workspace workspace;
        QCOMPARE(workspace.open(name, true), 0);
        store(workspace, kDevice, {0x2822, 0x0001, 0x0002});
        store(workspace, kOtherDevice, {0x4421});
        QVERIFY(workspace.save());
        for (const mko::io::DeviceConfig_envelope& stored : workspace.list_configs(nullptr, nullptr))
            (stored.description.confId.devId == kDevice ? key_ : other_key_) = to_qstring(stored.id());
    }
    saved_ = file_bytes(name);
    QVERIFY(!fixture::stored_block_text(QString::fromUtf8(saved_), key_).isEmpty());
    QVERIFY(!fixture::stored_block_text(QString::fromUtf8(saved_), other_key_).isEmpty());
}

void HandEditedProjectsTest::stored_configuration_is_what_the_xml_says_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("words");   // the configuration reads them; empty: it is not stored

    // The edits of fixture::edited_project.
    QTest::newRow("as saved") << "" << "2822 0001 0002";
    QTest::newRow("block commented out") << "comment out" << "";
    QTest::newRow("old copy commented out after the block") << "old copy" << "2822 0001 0002";
    QTest::newRow("comment naming the element before the block") << "comment before" << "2822 0001 0002";
    QTest::newRow("id in single quotes") << "single quotes" << "2822 0001 0002";
    QTest::newRow("blanks around the equals sign") << "blanks around =" << "2822 0001 0002";
    QTest::newRow("blank in the end tag") << "blank in end tag" << "2822 0001 0002";
    QTest::newRow("comment naming the section near the top") << "section in comment" << "2822 0001 0002";
    QTest::newRow("name a CDATA section holding the end tag") << "CDATA name" << "2822 0001 0002";
    // A document type line is prolog: every spelling reads as it does without one.
    QTest::newRow("document type line") << "document type" << "2822 0001 0002";
    QTest::newRow("document type, block commented out") << "document type+comment out" << "";
    QTest::newRow("document type, old copy commented out") << "document type+old copy" << "2822 0001 0002";
    QTest::newRow("document type, id in single quotes") << "document type+single quotes" << "2822 0001 0002";
    QTest::newRow("document type, name a CDATA section") << "document type+CDATA name" << "2822 0001 0002";
    // A project damaged in another block: that block is not loaded, and the markup around
    // the edited one is still read as markup.
    QTest::newRow("damaged elsewhere") << "damaged copy" << "2822 0001 0002";
    QTest::newRow("damaged elsewhere, block commented out") << "damaged copy+comment out" << "";
    QTest::newRow("damaged elsewhere, old copy commented out") << "damaged copy+old copy" << "2822 0001 0002";
    QTest::newRow("damaged elsewhere, comment naming the element before")
        << "damaged copy+comment before" << "2822 0001 0002";
    QTest::newRow("damaged elsewhere, id in single quotes") << "damaged copy+single quotes" << "2822 0001 0002";
    QTest::newRow("damaged elsewhere, blanks around the equals sign")
        << "damaged copy+blanks around =" << "2822 0001 0002";
    QTest::newRow("damaged elsewhere, blank in the end tag") << "damaged copy+blank in end tag" << "2822 0001 0002";
    QTest::newRow("damaged elsewhere, name a CDATA section") << "damaged copy+CDATA name" << "2822 0001 0002";
    QTest::newRow("damaged elsewhere, section named in a comment")
        << "damaged copy+section in comment" << "2822 0001 0002";
    QTest::newRow("document type, damaged elsewhere, old copy")
        << "document type+damaged copy+old copy" << "2822 0001 0002";
}

void HandEditedProjectsTest::stored_configuration_is_what_the_xml_says()
{
    QFETCH(QString, edit);
    QFETCH(QString, words);

    const fixture::EditedProject edited = fixture::edited_project(QString::fromUtf8(saved_), key_, edit);
    const QString& text = edited.text;
    const QString other_block = fixture::stored_block_text(text, other_key_);
    QVERIFY(!other_block.isEmpty());
    const QString name = folder_.filePath(QStringLiteral("edited.mkows"));
    QVERIFY(write_file(name, text.toUtf8()));

    {
        mko::io::Workspace workspace;
        QCOMPARE(workspace.open(name, false), 0);
        ProbeConfig config;
        for (const mko::io::DeviceConfig_envelope& stored : workspace.list_configs(nullptr, nullptr))
            if (to_qstring(stored.id()) == key_)
                workspace.load_config(config, stored.description.confId);
        QCOMPARE(words_text(config.words), words);
        workspace.set_modified();
        QVERIFY(workspace.save());
    }

    QByteArray saved = file_bytes(name);
    // A damaged block stays as the file spelt it, and the save around it is well-formed.
    if (!edited.damaged.isEmpty()) {
        QCOMPARE(saved.count(edited.damaged.toUtf8()), 1);
        saved.replace(edited.damaged.toUtf8(), QByteArray());
    }
    QString not_read;
    int line = 0;
    QVERIFY2(QDomDocument().setContent(saved, &not_read, &line),
             qPrintable(QStringLiteral("the saved project is not well-formed: %1 (line %2)").arg(not_read).arg(line)));
    QStringList expected{other_key_ + QStringLiteral(" 4421")};
    if (!words.isEmpty())
        expected << key_ + QLatin1Char(' ') + words;
    expected.sort();
    QCOMPARE(live_blocks(saved), expected);
    // Untouched blocks are kept as the file spelt them.
    QVERIFY(saved.contains(other_block.toUtf8()));
    QVERIFY(saved.contains(edited.block.toUtf8())); // the edited block as the file spelt it
}

TAVRIN_TEST_MAIN(HandEditedProjectsTest)
#include "tst_hand_edited_projects.moc"
