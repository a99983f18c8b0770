// The BC device control: the statistics collector it hands the trace reader, the script's
// configuration file reading (identity kept, a failed read changes nothing) and the
// script's wait on a device that does not run.

#include "framework/core/base/text.h"
#include "framework/io/project/config_file.h"
#include "modules/bc/bc_config.h"
#include "modules/bc/bc_ctl.h"
#include "tests/support/files.h"
#include "tests/support/stub_device_info.h"
#include "tests/support/test_main.h"
#include "tests/support/xml.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

namespace {

class Record : public fixture::StubDeviceInfo {
public:
    void notify_info_changed() override { ++info_changes; }
    mko::core::DeviceState state() const override { return state_; }
    int info_changes = 0;
    mko::core::DeviceState state_ = mko::core::dsPaused;
};

class Collector : public IBusStatCollector {
public:
    void statMessage(uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t) override {}
    void stateChanged(int) override {}
};

// A control over no adapter with a configuration of this device (PCI#1, number 7).
struct Control {
    Control()
    {
        auto owned = std::make_unique<BcConfig>();
        config = owned.get();
        config->set_device_id("PCI#1");
        config->id = mko::DevConfigID("BC", "PCI#1", 7);
        control = std::make_unique<BcCtl>(nullptr, &record, std::move(owned));
    }
    Record record;
    BcConfig* config = nullptr;
    std::unique_ptr<BcCtl> control;
};

} // namespace

class TestBcCtl : public QObject {
    Q_OBJECT

private slots:
    // A second collector replaces the first; detaching clears the holder whichever
    // collector the caller names.
    void collectorRegistration()
    {
        Control bc;
        Collector first, second;
        QVERIFY(bc.control->statCollectorHolder()->collector() == nullptr);
        bc.control->attachCollector(&first);
        bc.control->attachCollector(&second);
        QCOMPARE(bc.control->statCollectorHolder()->collector(), &second);
        bc.control->detachCollector(&first);
        QVERIFY(bc.control->statCollectorHolder()->collector() == nullptr);
        QCOMPARE(bc.control->deviceInfo(), &bc.record);
    }

    // A script reads another device's configuration file: the content arrives, the
    // configuration stays this device's (the next project save overwrites nothing else),
    // and the record announces the change once.
    void configFileKeepsIdentity()
    {
        QTemporaryDir dir;
        BcConfig other;
        other.set_device_id("USB#2");
        other.id = mko::DevConfigID("BC", "USB#2", 3);
        other.behaviour.repeatePassCount = 5;
        const QString file = dir.filePath("other.bccfg");
        mko::io::save_device_config(&other, file);

        Control bc;
        bc.control->load_config_from_file(file);
        QCOMPARE(bc.config->behaviour.repeatePassCount, 5);
        QCOMPARE(to_qstring(bc.config->id.key()), to_qstring(mko::DevConfigID("BC", "PCI#1", 7).key()));
        QCOMPARE(QString::fromStdString(bc.config->device_id()), QStringLiteral("PCI#1"));
        QCOMPARE(bc.record.info_changes, 1);
    }

    // A file that cannot be read: the script gets an error and nothing changed.
    void unreadableConfigFileChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not XML") << QByteArray("<config");
        QTest::newRow("a frame file") << QByteArray("<FRAME TYPE=\"BC\"><messages/></FRAME>");
        QTest::newRow("missing") << QByteArray();
    }
    void unreadableConfigFileChangesNothing()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString file = dir.filePath("bad.bccfg");
        if (!content.isEmpty())
            fixture::write_file(file, content);

        Control bc;
        bc.config->behaviour.repeatePassCount = 9;
        const QString before = fixture::xml_of(*bc.config);
        QVERIFY_EXCEPTION_THROWN(bc.control->load_config_from_file(file), std::exception);
        QCOMPARE(fixture::xml_of(*bc.config), before);
        QCOMPARE(bc.record.info_changes, 0);
    }

    // A script waiting on a device that does not run goes on at once.
    void waitForEndWhenNotRunning()
    {
        Control bc;
        QElapsedTimer clock;
        clock.start();
        bc.control->wait_for_end();
        QVERIFY(clock.elapsed() < 100);
    }
};

TAVRIN_TEST_MAIN(TestBcCtl)
#include "tst_bc_ctl.moc"
