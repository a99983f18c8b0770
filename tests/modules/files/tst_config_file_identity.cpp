// A tester's configuration file exported from one device and loaded into another's
// configuration, which the project then stores (as switching the device off does) and writes
// to disk: the loading device keeps its own identity, so the block it stores is its own, and
// the exporting device's stored configuration stays in the project file byte for byte.

#include "framework/core/base/text.h"
#include "framework/io/project/config_file.h"
#include "framework/io/project/workspace.h"
#include "modules/tester/control/tst_files.h"
#include "modules/tester/model/tst_config.h"
#include "tests/support/files.h"
#include "tests/support/stored_configurations.h"
#include "tests/support/test_main.h"

#include <QDomDocument>
#include <QTemporaryDir>

namespace {

const char kExporter[] = "PCI#2#10";
const char kLoader[] = "PCI#3#12";

// The stored configurations of a project file, read by the DOM: key, device and name.
QStringList stored_configurations(const QByteArray& project)
{
    QDomDocument document;
    QStringList found;
    for (const QDomElement& block : fixture::stored_block_elements(project, document)) {
        const QDomElement description = block.firstChildElement(QStringLiteral("description")).firstChildElement();
        found << block.attribute(QStringLiteral("id")) + QLatin1Char(' ') +
                     description.firstChildElement(QStringLiteral("confId"))
                         .firstChildElement()
                         .firstChildElement(QStringLiteral("devId"))
                         .text() +
                     QLatin1Char(' ') + description.firstChildElement(QStringLiteral("name")).text();
    }
    return found;
}

} // namespace

class TesterConfigIdentityTest : public QObject {
    Q_OBJECT
private slots:
    void loading_device_keeps_its_identity();
};

void TesterConfigIdentityTest::loading_device_keeps_its_identity()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString project = folder.filePath(QStringLiteral("project.mkows"));
    const QString exported = folder.filePath(QStringLiteral("exported.tstcfg"));
    std::string exporter_key;
    {
        mko::io::Workspace workspace;
        QCOMPARE(workspace.open(project, true), 0);
        TstConfig config;
        config.set_device_id(kExporter);
        config.name = cp1251("Пятый");
        workspace.store_config(config);
        QVERIFY(workspace.save());
        exporter_key = config.id.key();
        mko::io::save_device_config(&config, exported);
    }
    const QByteArray before = fixture::file_bytes(project);
    const QString key = to_qstring(exporter_key);
    const QByteArray exporter_block = fixture::stored_block_text(QString::fromUtf8(before), key).toUtf8();
    QVERIFY(!exporter_block.isEmpty());

    {
        mko::io::Workspace workspace;
        QCOMPARE(workspace.open(project, false), 0);
        TstConfig loader;
        loader.set_device_id(kLoader);
        workspace.store_config(loader);
        tst::loadConfig(loader, exported);
        loader.frame.name_frame = cp1251("изменён после загрузки"); // the user goes on editing
        workspace.store_config(loader);
        QVERIFY(workspace.save());
    }

    const QByteArray after = fixture::file_bytes(project);
    QVERIFY(after.contains(exporter_block));
    const QStringList stored = stored_configurations(after);
    QVERIFY2(stored.size() == 2, qPrintable(stored.join(QLatin1Char('\n'))));
    QCOMPARE(stored.filter(key + QLatin1Char(' ')), QStringList{key + QStringLiteral(" PCI#2#10 Пятый")});
    // The loading device's own block, named as the file names it.
    QCOMPARE(stored.filter(QStringLiteral(" PCI#3#12 Пятый")).size(), 1);
}

TAVRIN_TEST_MAIN(TesterConfigIdentityTest)
#include "tst_tester_config_identity.moc"
