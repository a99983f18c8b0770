#include "framework/core/MKOApplication.h"

#include "framework/core/base/check.h"
#include "framework/core/base/text.h"
#include "framework/core/device_info.h"
#include "framework/core/Module.h"
#include "framework/core/device_mgr.h"
#include "framework/core/project_save_report.h"
#include "framework/core/temp_trace_files.h"
#include "framework/io/project/workspace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

namespace mko::core {

namespace {
MKOApplication* current_application = nullptr;

constexpr int kSaveFailed = 2; // the file could not be written
constexpr int kOwnProjectFile = 5; // QFileDevice::OpenError: the file cannot be taken for another project

QString canonical(const QString& file_name)
{
    const QString path = QFileInfo(file_name).canonicalFilePath();
    return path.isEmpty() ? QFileInfo(file_name).absoluteFilePath() : path;
}
} // namespace

MKOApplication::MKOApplication()
    : settings_(QStringLiteral("VANTERIX"), QStringLiteral("TAVRIN")),
      workspace_(std::make_unique<mko::io::Workspace>()),
      device_mgr_(std::make_unique<DeviceMgr>()),
      module_mgr_(std::make_unique<ModuleMgr>()),
      events_(std::make_unique<QMKOEvents>())
{
    // The device signals may cross threads and be recorded by spies.
    qRegisterMetaType<iface::DeviceInfo*>("mko::core::iface::DeviceInfo*");
    current_application = this;

    // A private file of our own (exclusive, 0600), so that two instances never share one
    // and nobody can plant it.
    project_settings_file_ =
        std::make_unique<QTemporaryFile>(QDir::temp().filePath(QStringLiteral(".tavrin.settings.XXXXXX")));
    if (project_settings_file_->open()) {
        project_settings_file_->write("This is a fake settings file\n");
        project_settings_file_->flush();
    }
    project_settings_ = std::make_unique<MKOSettings>(project_settings_file_->fileName(), QSettings::IniFormat);
    workspace_->project_settings().set_settings(project_settings_.get());
}

MKOApplication::~MKOApplication()
{
    if (current_application == this)
        current_application = nullptr;
    workspace_->project_settings().set_settings(nullptr);
    project_settings_.reset();
    project_settings_file_.reset(); // removes the file
    events_.reset();
    module_mgr_.reset();
    device_mgr_.reset();
    workspace_.reset();
}

MKOApplication* MKOApplication::instance()
{
    return current_application;
}

MKOApplication& application()
{
    MKO_CHECK(current_application != nullptr);
    return *current_application;
}

mko::io::Workspace* MKOApplication::workspace()
{
    MKO_CHECK(workspace_.get() != NULL);
    return workspace_.get();
}

DeviceMgr* MKOApplication::device_mgr()
{
    MKO_CHECK(device_mgr_.get() != NULL);
    return device_mgr_.get();
}

ModuleMgr* MKOApplication::module_mgr()
{
    MKO_CHECK(module_mgr_.get() != NULL);
    return module_mgr_.get();
}

QMKOEvents* MKOApplication::events()
{
    MKO_CHECK(events_.get() != NULL);
    return events_.get();
}

bool MKOApplication::init()
{
    failure_reason_.clear();
    try {
        device_mgr()->init();
    } catch (const std::exception& error) {
        failure_reason_ = to_qstring(error.what());
        return false;
    } catch (...) {
        return false;
    }
    return true;
}

QString MKOApplication::project_file() const
{
    return workspace_->file_name();
}

QString MKOApplication::project_name() const
{
    return QFileInfo(project_file()).completeBaseName();
}

bool MKOApplication::save_workspace()
{
    return workspace()->save();
}

void MKOApplication::remember_project(const QString& file_name)
{
    settings_.setValue(QStringLiteral("project"), file_name);
    settings_.sync();
}

int MKOApplication::leave_current_project(Unsaved unsaved)
{
    // Only the devices still open store their state: a device closed before keeps the
    // state it stored as it closed. The main window closes every device before it gives
    // up a project, and the project must still remember which of them were open.
    DeviceMgr& devices = *device_mgr();
    devices.sync_devices(DeviceMgr::syncConfigs | DeviceMgr::syncWindows);
    for (int i = 0; i < devices.device_count(); ++i) {
        iface::DeviceInfo* device = devices.device_at(i);
        if (device->dev_class() == dcMKO && device->control())
            device->store_state();
    }
    if (!save_workspace() && unsaved == Unsaved::refuse)
        return kSaveFailed;
    return 0;
}

int MKOApplication::check_project_file(const QString& file_name)
{
    failure_reason_.clear();
    // Our own lock would call it busy.
    if (workspace()->is_open() && canonical(file_name) == canonical(project_file()))
        return 0;
    return mko::io::Workspace::try_open(file_name, &failure_reason_);
}

int MKOApplication::open_project(const QString& file_name, Unsaved unsaved)
{
    return take_up_project(file_name, unsaved, nullptr);
}

int MKOApplication::take_up_project(const QString& file_name, Unsaved unsaved, bool* written)
{
    failure_reason_.clear();
    const QString previous = project_file();
    if (const int failed = leave_current_project(unsaved)) {
        failure_reason_ = workspace()->failure_reason();
        return failed; // the current project stays open
    }
    workspace()->close();
    const int result = workspace()->open(file_name, false);
    if (result != 0) {
        failure_reason_ = workspace()->failure_reason(); // before the previous one opens again
        workspace()->open(previous, false);
        return result;
    }
    remember_project(file_name);
    const bool bound_written =
        device_mgr()->rebind_devices(written ? DeviceMgr::UnwrittenTold::by_caller : DeviceMgr::UnwrittenTold::here);
    if (written)
        *written = bound_written;
    return 0;
}

bool MKOApplication::open_project_copy(const QString& busy_file, const QString& copy_name, Unsaved unsaved)
{
    failure_reason_.clear();
    const QString previous = project_file();
    if (leave_current_project(unsaved) != 0)
        return false;
    workspace()->close();
    if (!workspace()->open_as_copy(busy_file, copy_name)) {
        failure_reason_ = workspace()->failure_reason();
        workspace()->open(previous, false);
        return false;
    }
    // The busy project still names its trace files: no device of either project removes them.
    give_up_trace_files_named_in_project(*workspace());
    remember_project(copy_name);
    device_mgr()->rebind_devices();
    return true;
}

bool MKOApplication::create_project_file(const QString& file_name)
{
    failure_reason_.clear();
    if (check_project_target(file_name, OwnFile::refused) != 0)
        return false;
    mko::io::Workspace created;
    const int result = created.open(file_name, true);
    failure_reason_ = created.failure_reason();
    created.close();
    return result == 0;
}

bool MKOApplication::new_project(const QString& file_name, Unsaved unsaved)
{
    const bool stood_there = QFileInfo::exists(file_name);
    if (!create_project_file(file_name))
        return false;
    const QString previous = project_file();
    bool written = false;
    if (take_up_project(file_name, unsaved, &written) != 0)
        return false;
    if (written)
        return true;
    // A project that holds none of the devices it lists would keep nothing the user does in
    // it: the command failed, and the project of before is taken up again.
    const QString reason = project_save_failure_reason(*workspace());
    workspace()->take_unreported_save_error(); // the command's failure tells it
    if (take_up_project(previous, Unsaved::give_up, nullptr) == 0 && !stood_there)
        QFile::remove(file_name); // the empty project this command made
    failure_reason_ = reason;
    return false;
}

int MKOApplication::check_project_target(const QString& file_name, OwnFile own_file)
{
    failure_reason_.clear();
    if (workspace()->is_open() && canonical(file_name) == canonical(project_file())) {
        if (own_file == OwnFile::allowed)
            return 0; // our own lock would call it busy
        failure_reason_ = QCoreApplication::translate("MKOApplication", "это файл открытого проекта");
        return kOwnProjectFile;
    }
    return mko::io::Workspace::try_save_as(file_name, &failure_reason_);
}

bool MKOApplication::save_project_as(const QString& file_name, Unsaved unsaved)
{
    failure_reason_.clear();
    if (leave_current_project(unsaved) != 0) {
        failure_reason_ = workspace()->failure_reason();
        return false;
    }
    // The project under its new name (and the file under the old one, written first) holds
    // its devices as they now are: a device the command switched off is written closed, so
    // that no end of this run opens it again.
    device_mgr()->sync_devices(DeviceMgr::syncStates);
    if (!workspace()->save_as(file_name)) {
        failure_reason_ = workspace()->failure_reason();
        return false;
    }
    // The file left behind still names the same trace files: no device of either project
    // removes them.
    give_up_trace_files_named_in_project(*workspace());
    remember_project(file_name);
    return true;
}

} // namespace mko::core
