#pragma once
// The one application object. It owns the settings stores, the open project, the device
// manager and the hub of device signals, offers the project commands of the main window,
// and every subsystem reaches it through MKOApplication::instance().

#include "framework/core/MKOSettings.h"
#include "framework/core/qmko_events.h"

#include <QString>

#include <memory>
#include <string>

class QTemporaryFile;

namespace mko::io {
class Workspace;
}

namespace mko::core {

class DeviceMgr;
class ModuleMgr;

class MKOApplication {
public:
    MKOApplication();
    ~MKOApplication();
    MKOApplication(const MKOApplication&) = delete;
    MKOApplication& operator=(const MKOApplication&) = delete;

    // The application object, or null before it is built and once its destruction began
    // (late notifications then see no application).
    static MKOApplication* instance();

    QSettings* settings() { return &settings_; }
    // Scratch store of the project's settings; the project file keeps them.
    QSettings* projectSettings() { return project_settings_.get(); }
    mko::io::Workspace* workspace();
    DeviceMgr* device_mgr();
    ModuleMgr* module_mgr();
    QMKOEvents* events();

    // Finds the hardware and binds the project's devices; false on any failure, with its
    // reason (a device record the project file holds that cannot be read) in failure_reason().
    bool init();
    QString project_file() const;
    QString project_name() const;
    bool save_workspace();

    // Whether the current project may be left when it cannot be saved: only when the
    // user agreed to lose its changes.
    enum class Unsaved { refuse, give_up };

    // A new, empty project, made the open one with this run's devices written into it;
    // refused for a file that is open or held by another program. create_project_file() and
    // then open_project(). When the devices cannot be written into the new file (a disk that
    // took its first bytes and no more), the project of before opens again, the new file goes
    // unless something stood there before, and failure_reason() says why.
    bool new_project(const QString& file_name, Unsaved unsaved = Unsaved::refuse);
    // Writes a new, empty project into the file, the open project left as it is; an
    // existing file is replaced only once the new one is whole. Refused for the open
    // project's own file and for one another program holds.
    bool create_project_file(const QString& file_name);
    // 0, or the code of the failed step (a failed save of the current project, or the
    // code of opening the new one, after which the previous project is open again).
    int open_project(const QString& file_name, Unsaved unsaved = Unsaved::refuse);
    // Whether `file_name` would open as the project now, the open one left as it is: 0, or
    // the code open_project would give. The open project's own file opens again.
    int check_project_file(const QString& file_name);
    // What may become of the open project's own file when another one is saved or created.
    enum class OwnFile { allowed, refused };
    // Whether the project could be saved as `file_name` now (or a new one created there),
    // nothing written and the open one left as it is: 0, or the code of the refusal.
    int check_project_target(const QString& file_name, OwnFile own_file);
    // Why the last check, open, copy, creation or save of a project, or the last init, failed,
    // in the user's words; empty when nothing more than the code is known.
    QString failure_reason() const { return failure_reason_; }
    bool open_project_copy(const QString& busy_file, const QString& copy_name, Unsaved unsaved = Unsaved::refuse);
    bool save_project_as(const QString& file_name, Unsaved unsaved = Unsaved::refuse);

private:
    // Stores the open devices and saves the current project before it is left.
    int leave_current_project(Unsaved unsaved);
    // open_project(); `written` (when given) says whether the devices bound to the project
    // were written into it, a failure told through Output only when it is not given.
    int take_up_project(const QString& file_name, Unsaved unsaved, bool* written);
    void remember_project(const QString& file_name);

    MKOSettings settings_;
    std::unique_ptr<mko::io::Workspace> workspace_;
    std::unique_ptr<QTemporaryFile> project_settings_file_;
    std::unique_ptr<MKOSettings> project_settings_;
    std::unique_ptr<DeviceMgr> device_mgr_;
    std::unique_ptr<ModuleMgr> module_mgr_;
    std::unique_ptr<QMKOEvents> events_;
    QString failure_reason_;
};

// The application object where it must exist (windows, dialogs, their commands): a
// failed internal check when there is none.
MKOApplication& application();

} // namespace mko::core
