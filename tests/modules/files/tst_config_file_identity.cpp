// A device's configuration file exported from one device and loaded into another's
// configuration by its module's reader, which the project then stores (as switching the device
// off does) and writes to disk: the loading device keeps its own identity, so the block it
// stores is its own and takes the file's name, and the exporting device's stored
// configuration stays in the project file byte for byte. For each module's files.

#include "framework/core/base/text.h"
#include "framework/core/core_device.h"
#include "framework/io/project/config_file.h"
#include "framework/io/project/workspace.h"
#include "modules/bc/bc_config.h"
#include "modules/bc/bc_files.h"
#include "modules/mt/mt_config.h"
#include "modules/mt/mt_config_file.h"
#include "modules/rt/config/rt_config.h"
#include "modules/rt/config/rt_config_file.h"
#include "modules/tester/control/tst_files.h"
#include "modules/tester/model/tst_config.h"
#include "tests/framework/core/adapter_fixture.h"
#include "tests/support/files.h"
#include "tests/support/stored_configurations.h"
#include "tests/support/test_main.h"

#include <QDomDocument>
#include <QTemporaryDir>

#include <functional>
#include <memory>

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

// A configuration of one module and its module's reader of configuration files.
struct ModuleConfig {
    std::unique_ptr<mko::core::DeviceConfig> config;
    std::function<void(const QString&)> load;
    std::function<void()> edit; // the user goes on editing after the load
};

ModuleConfig module_config(const QString& kind)
{
    ModuleConfig made;
    if (kind == QLatin1String("tester")) {
        auto* config = new TstConfig;
        made.config.reset(config);
        made.load = [config](const QString& file) { tst::loadConfig(*config, file); };
        made.edit = [config] { config->frame.name_frame = cp1251("изменён после загрузки"); };
    } else if (kind == QLatin1String("terminal")) {
        auto* config = new RTConfig;
        made.config.reset(config);
        made.load = [config](const QString& file) {
            const mko::core::CoreDevice adapter(fixture::kUsbAdapter);
            import_rt_config(*config, file, adapter);
        };
        made.edit = [config] { config->AllConf_.set_rtAddrv(7); };
    } else if (kind == QLatin1String("monitor")) {
        auto* config = new MTConfig;
        made.config.reset(config);
        made.load = [config](const QString& file) { read_mt_config_file(*config, file); };
        made.edit = [config] { config->addrMask_.rt_addrs_[3] = false; };
    } else {
        auto* config = new BcConfig;
        made.config.reset(config);
        made.load = [config](const QString& file) { bc::load_config_file(*config, file); };
        made.edit = [] {};
    }
    return made;
}

} // namespace

class ConfigFileIdentityTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { fixture::start_simulated_adapters(); }
    void cleanupTestCase() { vx3emu_reset_library(); }
    void loading_device_keeps_its_identity_and_takes_the_name_data();
    void loading_device_keeps_its_identity_and_takes_the_name();
};

void ConfigFileIdentityTest::loading_device_keeps_its_identity_and_takes_the_name_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("tester") << "tester" << ".tstcfg";
    QTest::newRow("terminal") << "terminal" << ".rtcfg";
    QTest::newRow("monitor") << "monitor" << ".mtcfg";
    QTest::newRow("controller") << "controller" << ".bccfg";
}

void ConfigFileIdentityTest::loading_device_keeps_its_identity_and_takes_the_name()
{
    QFETCH(QString, kind);
    QFETCH(QString, suffix);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString project = folder.filePath(QStringLiteral("project.mkows"));
    const QString exported = folder.filePath(QStringLiteral("exported") + suffix);
    std::string exporter_key;
    {
        mko::io::Workspace workspace;
        QCOMPARE(workspace.open(project, true), 0);
        const ModuleConfig exporter = module_config(kind);
        exporter.config->set_device_id(kExporter);
        exporter.config->name = cp1251("ОУ один");
        workspace.store_config(*exporter.config);
        QVERIFY(workspace.save());
        exporter_key = exporter.config->id.key();
        mko::io::save_device_config(exporter.config.get(), exported);
    }
    const QByteArray before = fixture::file_bytes(project);
    const QString key = to_qstring(exporter_key);
    const QByteArray exporter_block = fixture::stored_block_text(QString::fromUtf8(before), key).toUtf8();
    QVERIFY(!exporter_block.isEmpty());

    {
        mko::io::Workspace workspace;
        QCOMPARE(workspace.open(project, false), 0);
        const ModuleConfig loader = module_config(kind);
        loader.config->set_device_id(kLoader);
        workspace.store_config(*loader.config);
        loader.load(exported);
        loader.edit();
        workspace.store_config(*loader.config);
        QVERIFY(workspace.save());
    }

    const QByteArray after = fixture::file_bytes(project);
    QVERIFY(after.contains(exporter_block));
    const QStringList stored = stored_configurations(after);
    QVERIFY2(stored.size() == 2, qPrintable(stored.join(QLatin1Char('\n'))));
    QCOMPARE(stored.filter(key + QLatin1Char(' ')), QStringList{key + QStringLiteral(" PCI#2#10 ОУ один")});
    // The loading device's own block, named as the file names it.
    QCOMPARE(stored.filter(QStringLiteral(" PCI#3#12 ОУ один")).size(), 1);
}

TAVRIN_TEST_MAIN(ConfigFileIdentityTest)
#include "tst_config_file_identity.moc"
