// The configuration export the RT and monitor windows share, where their own tests do not
// reach it: a cancelled dialog and a write that fails.

#include "framework/core/Output.h"
#include "framework/core/model/device_config.h"
#include "framework/core/settings_group.h"
#include "shared/gui/config_export.h"
#include "tests/support/overrides.h"
#include "tests/support/recorded_messages.h"
#include "tests/support/test_main.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

namespace {

const QString kFilter = QStringLiteral("Конфигурации (*.xcfg);;Конфигурации (*.xxml);;Все файлы (*.*)");

} // namespace

class TestConfigExport : public QObject {
    Q_OBJECT

private slots:
    // The dialog asks with the caller's caption in the folder of the last export; a
    // cancel tells nothing and keeps that folder.
    void cancelKeepsEverything()
    {
        QTemporaryDir dir;
        QSettings settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        SettingsGroup folders(QStringLiteral("module/test/"), settings);
        folders.set_dir_for_export_config(dir.path());
        QString caption, directory;
        fixture::ScopedSaveFileDialog cancel([&](QWidget*, const QString& asked, const QString& in, const QString&,
                                                 QString*, QFileDialog::Options) {
            caption = asked;
            directory = in;
            return QString();
        });
        fixture::RecordedMessages output;
        fixture::ScopedOutputSink sink(&output);
        mko::core::DeviceConfig config;
        export_device_config(nullptr, &config, folders, QStringLiteral("Сохранить"), kFilter, QStringLiteral("xcfg"),
                             QStringLiteral("xxml"));
        QCOMPARE(caption, QStringLiteral("Сохранить"));
        QCOMPARE(directory, dir.path());
        QCOMPARE(folders.dir_for_export_config(), dir.path());
        QCOMPARE(output.texts, QStringList());
    }

    // A write that fails (its folder is gone) is told to the user instead of passing silently.
    void failedWriteIsTold()
    {
        QTemporaryDir dir;
        QSettings settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        SettingsGroup folders(QStringLiteral("module/test/"), settings);
        const QString chosen = dir.filePath(QStringLiteral("gone/cfg"));
        fixture::ScopedSaveFileDialog save([&](QWidget*, const QString&, const QString&, const QString& filter,
                                               QString* selected, QFileDialog::Options) {
            *selected = filter.section(QStringLiteral(";;"), 1, 1);
            return chosen;
        });
        fixture::RecordedMessages output;
        fixture::ScopedOutputSink sink(&output);
        mko::core::DeviceConfig config;
        export_device_config(nullptr, &config, folders, QStringLiteral("Сохранить"), kFilter, QStringLiteral("xcfg"),
                             QStringLiteral("xxml"));
        QCOMPARE(output.texts.size(), 1);
        QVERIFY2(output.texts.first().startsWith(QStringLiteral("Ошибка ввода - вывода: ")),
                 qPrintable(output.texts.first()));
        QVERIFY(!QFile::exists(chosen + QStringLiteral(".xxml")));
    }
};

TAVRIN_TEST_MAIN(TestConfigExport)
#include "tst_config_export.moc"
