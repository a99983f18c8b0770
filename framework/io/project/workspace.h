#pragma once
// The open project: device records, stored configurations, assignments, project settings
// and the counter of configuration numbers, all kept in one project file that stays
// locked while the project is open. Every part goes into the file's document on its own;
// the file is written only when the project is saved.

#include "framework/core/model/core_device_id.h"
#include "framework/core/model/dev_config_id.h"
#include "framework/core/model/device_record.h"
#include "framework/io/metadata.h"
#include "framework/io/project/assignment.h"
#include "framework/io/project/device_config_envelope.h"
#include "framework/io/project/project_settings.h"
#include "framework/io/project/ws_archive.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

namespace mko::core {
class DeviceConfig;
} // namespace mko::core

namespace mko::io {

class Workspace : public ISerializableImpl<Workspace, ISerializableImplBase> {
public:
    using DeviceList = std::vector<mko::core::DeviceRecord*>;
    using DeviceRecords = std::vector<std::unique_ptr<mko::core::DeviceRecord>>;
    using ConfigList = std::list<DeviceConfig_envelope>;

    Workspace();
    ~Workspace() override;
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    // Clears the lists.
    void before_load() override;
    // The workspace is never written as one object.
    void serialize(IArchiveNode& node) override;
    void deserialize(IArchiveNode& node) override;

    // Opens the project file (creating it when missing or when `create` is set); 0, or
    // the archive's code (a file error, 100, 101, 102) with the previous lists kept. A
    // document beyond the reader limits gives 100 and the file stays unchanged.
    int open(const QString& file_name, bool create);
    bool open_as_copy(const QString& source, const QString& destination);
    // Why the last open, copy, save or save under a new name failed, in the user's words;
    // empty after one that succeeded.
    QString failure_reason() const { return archive_->failure_reason(); }
    // Writes the counter and the project settings into the document and the file.
    // A failed save leaves the project marked modified, so a later save tries again.
    bool save();
    bool save_if_modified();
    // The archive's code of the last save that failed, 0 after a save that succeeded.
    int last_save_error() const { return save_error_; }
    // True once for each run of failed saves, for the one caller that tells the user: a
    // save repeated every few seconds must not repeat the message.
    bool take_unreported_save_error();
    bool save_as(const QString& file_name);
    // Saves the project when one is open, then lets go of its file.
    void close();
    QString file_name() const { return archive_->file_name(); }
    bool is_open() const { return archive_->is_open(); }
    static bool is_file_busy(const QString& file_name) { return WSArchive::is_file_busy(file_name); }
    // Whether the file would open as a project now, this workspace left as it is: 0, or the
    // code open() would give (a missing file is refused, not created), with its reason.
    static int try_open(const QString& file_name, QString* reason) { return WSArchive::try_open(file_name, reason); }
    // Whether the project could be saved as the file now, nothing written: 0, or the code
    // save_as would meet, with its reason.
    static int try_save_as(const QString& file_name, QString* reason)
    {
        return WSArchive::try_save_as(file_name, reason);
    }

    // Device records belong to the device manager: reading hands the stored records over,
    // storing writes the given ones in their order and keeps no pointer to them.
    DeviceRecords read_devices();
    void store_devices(const DeviceList& devices);
    void store_object(ISerializable& object);
    void retrieve_object(ISerializable& object);

    void store_config(mko::core::DeviceConfig& config);
    void load_config(mko::core::DeviceConfig& config, const mko::DevConfigID& id);
    void remove_config(const mko::DevConfigID& id);
    void remove_config_by_key(const std::string& key);
    // The trace file names (traceFileName of any module's configuration) that the stored
    // configuration `key` holds; all stored configurations together when `key` is empty.
    QStringList trace_files_named(const std::string& key = std::string()) const;
    // The trace file names that the stored configurations other than `key` hold.
    QStringList trace_files_named_outside(const std::string& key) const;
    DeviceConfig_envelope* find_config(const mko::DevConfigID& id);
    DeviceConfig_envelope* find_config_by_key(const std::string& key);
    // Copies of the stored descriptions that match both filters (a null filter matches all).
    ConfigList list_configs(const uint16_t* mode_flags, const mko::core::CoreDeviceId* device) const;
    // Moves every configuration of `from` to `to`, each under a new number; `current`,
    // when it names a moved configuration, follows it. Saves when anything moved.
    bool transfer_configs(const mko::core::CoreDeviceId& from, const mko::core::CoreDeviceId& to,
                          mko::DevConfigID* current);

    void set_modified() { modified_ = true; }
    bool is_modified() const { return modified_; }
    QSettings_envelope& project_settings() { return project_settings_; }
    int32_t free_config_number() const { return free_conf_no_; }

private:
    friend class Workspace_metaobject;
    void reload();
    // A project opened, created, copied or saved under a new name starts with no failed
    // write, and none told: the report of the one left was about another file.
    void forget_save_failures();
    void load_descriptions();
    // The counter's value, moving it on; never past the largest number.
    int32_t take_config_number();
    IField& devices_field();

    std::unique_ptr<WSArchive> archive_;
    DeviceList* devices_ = nullptr; // only while devices are read or stored
    ConfigList configs_;
    std::list<Assignment> assignments_;
    QSettings_envelope project_settings_;
    int32_t free_conf_no_ = 0;
    bool modified_ = false;
    int save_error_ = 0;
    bool save_error_reported_ = false;
};

IMetaobject* instance(const Workspace*);

// Adds to `names` the trace file names that a configuration's XML text (a stored block or
// a configuration file) holds, each once.
void collect_trace_files(const QByteArray& block, QStringList& names);

// Builds the "TAVRIN_WORKSPACE" metaobject at start-up.
void Workspace_metaobject_registrar();

} // namespace mko::io
