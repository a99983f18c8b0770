// The names a user gives a device and its configuration in the tree's «Имена» are in the
// project file the moment the dialog's OK is clicked: the device's record and the stored
// configuration both hold them, before any save of the user's, so that a termination signal
// (or a crash) right after it loses neither. The program runs in the test's own process; the
// dialog is typed into and clicked as the user does.

#include "framework/core/base/main_window.h"
#include "framework/core/base/text.h"
#include "framework/core/device_control.h"
#include "framework/core/device_info.h"
#include "framework/core/model/device_config.h"
#include "framework/gui/device_tree/device_item.h"
#include "framework/gui/device_tree/device_tree.h"
#include "framework/gui/main_window.h"
#include "tests/framework/gui/main/left_open_project.h"
#include "tests/framework/gui/main/names_dialog.h"
#include "tests/framework/gui/main/program_in_process.h"
#include "tests/framework/gui/main/ready_adapters.h"
#include "tests/support/files.h"
#include "tests/support/open_project.h"
#include "tests/support/overrides.h"
#include "tests/support/stored_configurations.h"
#include "tests/support/test_main.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <unistd.h>

class NamesInProjectTest : public QObject {
    Q_OBJECT
private slots:
    void names_are_written_on_ok_data();
    void names_are_written_on_ok();
};

void NamesInProjectTest::names_are_written_on_ok_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("controller") << 0x1;
    QTest::newRow("terminal") << 0x2;
    QTest::newRow("monitor") << 0x4;
    QTest::newRow("tester") << 0x20;
}

void NamesInProjectTest::names_are_written_on_ok()
{
    QFETCH(int, mode);
    const QString device_name = QStringLiteral("Стенд «Б»");
    const QString config_name = QStringLiteral("Опрос датчиков");

    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("stand.mkows"));
    QVERIFY(fixture::write_used_project(project));
    QStringList messages;
    const fixture::ScopedCriticalBox box([&](QWidget*, const QString&, const QString& text) { messages << text; });

    QString adapter;
    QString config_key;
    bool typed = false;
    QString stored_device_name;
    QString stored_config_block;
    QString title;
    const int status = fixture::run_in_process(
        {QStringLiteral("--sim=only"), QStringLiteral("--workspace=") + project,
         QStringLiteral("--tempdir=") + dir.path()},
        [&] {
            auto* window = static_cast<MainWindow*>(mko::core::main_window());
            mko::core::DeviceInfo* record = fixture::ready_adapter(uint16_t(mode));
            if (!fixture::open_in_window(*window, record, uint16_t(mode)))
                return;
            adapter = to_qstring(record->name());
            // The user picks the device's item in the tree with the mouse, then «Имена».
            DeviceTree* tree = window->deviceTree();
            QTreeWidgetItem* item = nullptr;
            for (int i = 0; i < tree->topLevelItemCount() && !item; ++i)
                if (static_cast<DeviceItem*>(tree->topLevelItem(i))->device() == record)
                    item = tree->topLevelItem(i);
            if (!item)
                return;
            tree->scrollToItem(item);
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualItemRect(item).center());
            fixture::type_names_when_asked(device_name, config_name, &typed);
            tree->devname_action()->trigger();
            // Read the moment the command is done: no periodic save has run since. A new
            // configuration got its number as it was stored.
            config_key = to_qstring(record->control()->config()->id.key());
            stored_device_name = fixture::stored_record_field(project, adapter, QStringLiteral("user-defined-name"))
                                     .value_or(QStringLiteral("no record"));
            stored_config_block = fixture::stored_block_text(QString::fromUtf8(fixture::file_bytes(project)), config_key);
            title = record->control()->window()->windowTitle();
            // A session's end right after it.
            fixture::end_by_signal(SIGTERM);
        });
    QCOMPARE(status, 128 + SIGTERM);
    QVERIFY2(typed, qPrintable(adapter + QLatin1Char(' ') + messages.join(QLatin1Char('\n'))));
    QCOMPARE(messages, QStringList());
    // The window shows both names: the dialog took them.
    QVERIFY2(title.contains(device_name) && title.contains(config_name), qPrintable(title));
    QCOMPARE(stored_device_name, device_name);
    QVERIFY2(stored_config_block.contains(QStringLiteral("<name>%1</name>").arg(config_name)),
             qPrintable(config_key + QLatin1Char('\n') + stored_config_block.left(600)));
    // And still after the signal.
    QCOMPARE(fixture::stored_record_field(project, adapter, QStringLiteral("user-defined-name")).value_or(QString()),
             device_name);
    QVERIFY(fixture::stored_block_text(QString::fromUtf8(fixture::file_bytes(project)), config_key)
                .contains(QStringLiteral("<name>%1</name>").arg(config_name)));
}

TAVRIN_TEST_MAIN(NamesInProjectTest)
#include "tst_names_in_project.moc"
