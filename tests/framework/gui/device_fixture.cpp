/*
 * Seeds a project's workspace with adapter records built from short text specs, saves and reopens
 * it from its file, and looks up a device manager's record by name.
 */
#include "tests/framework/gui/device_fixture.h"

#include "framework/io/project/workspace.h"
#include "tests/framework/core/scripted_adapters.h"

#include <QtTest>

namespace fixture {

void store_remembered_adapters(OpenProject& project, const QStringList& specs)
{
    mko::io::Workspace::DeviceList records;
    for (const QString& spec : specs) {
        DescribedAdapter remembered;
        remembered.id = parse_identity(spec.section(QLatin1Char('/'), 0, 0));
        // The part after the first slash is read as hexadecimal, so "x/1F" gives 31; a missing or
        // unreadable part gives 0.
        remembered.type_id = int32_t(spec.section(QLatin1Char('/'), 1, 1).toUInt(nullptr, 16));
        remembered.type_name = "remembered";
        auto* record = new mko::core::DeviceInfo();
        record->set_mko_dev_info(&remembered);
        record->set_mko_dev_info(nullptr); // keeps its own copy of the description
        records.push_back(record);
    }
    project.workspace().store_devices(records);
    QVERIFY(project.workspace().save());
    project.workspace().close();
    // The list holds plain pointers, so the records are freed here, after the save and close.
    for (mko::core::DeviceRecord* record : records)
        delete record;
    QCOMPARE(project.workspace().open(project.file(), false), 0);
}

mko::core::DeviceInfo* record_of(mko::core::DeviceMgr& manager, const std::string& name)
{
    // The first match wins; null means no such name, or a record that is not a DeviceInfo.
    for (int i = 0; i < manager.device_count(); ++i)
        if (manager.device_at(i)->name() == name)
            return dynamic_cast<mko::core::DeviceInfo*>(manager.device_at(i));
    return nullptr;
}

} // namespace fixture
