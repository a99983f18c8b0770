#include "framework/io/project/workspace.h"

#include "framework/core/base/check.h"
#include "framework/core/base/text.h"
#include "framework/core/model/device_config.h"
#include "framework/io/archive.h"
#include "framework/io/exceptions.h"
#include "framework/io/project/element_spans.h"
#include "framework/io/project/project_refusal.h"

#include <QBuffer>
#include <QDomDocument>
#include <QFileInfo>

#include <algorithm>
#include <set>

// The device list is only lent to the workspace while it reads or stores devices: reading
// "NULL" from a file must not delete it, so the pointer to it neither owns nor creates.
MKO_POINTER_POLICY(mko::io::Workspace::DeviceList, false, false);

namespace mko::io {

class Workspace_metaobject : public IMetaobjectImpl<Workspace> {
public:
    Metafield<Workspace, Workspace::DeviceList*> devices{&Workspace::devices_, "devices"};
    Metafield<Workspace, std::list<Assignment>> assignments{&Workspace::assignments_, "assignments"};
    Metafield<Workspace, QSettings_envelope> project_settings{&Workspace::project_settings_, "project-settings"};
    Metafield<Workspace, int32_t> freeconfno{&Workspace::free_conf_no_, "freeconfno"};

    Workspace_metaobject()
    {
        set_tag("TAVRIN_WORKSPACE");
        append_field(devices);
        append_field(assignments);
        append_field(project_settings);
        append_field(freeconfno);
    }
};

namespace {

Workspace_metaobject& workspace_metaobject()
{
    static Workspace_metaobject metaobject;
    return metaobject;
}

QByteArray document_text(DOMArchive& archive)
{
    QBuffer buffer;
    archive.save_device(buffer);
    return buffer.data();
}

// Parses one block of text as a document of its own; false when it is not XML.
bool parse_block(DOMArchive& archive, const QByteArray& block)
{
    QBuffer buffer;
    buffer.setData(block);
    return archive.load_device(buffer) == kArchiveOk;
}

// The element of a stored configuration's description inside its block.
QByteArray description_tag()
{
    return QByteArray::fromStdString(instance(static_cast<const DevConfigDesc*>(nullptr))->tag());
}

// The number after `number`; the largest number has none and stays.
int32_t number_after(int32_t number)
{
    return number < INT32_MAX ? number + 1 : INT32_MAX;
}

QByteArray id_attribute(const std::string& key)
{
    return "id=\"" + to_qstring(key).toUtf8() + '"';
}

// The span of the block's description. A block kept from a file that is not well-formed has
// it found in its text as it stands.
bool description_span(const QByteArray& block, int& start, int& end)
{
    std::vector<XmlElementSpan> found;
    if (!find_xml_elements(block, QString::fromLatin1(description_tag()), -1, found)) {
        MarkupSpan markup;
        if (!find_markup_element(block, description_tag(), 0, markup))
            return false;
        start = markup.start;
        end = markup.end;
        return true;
    }
    if (found.empty())
        return false;
    start = found.front().start;
    end = found.front().end;
    return true;
}

QByteArray description_of(const QByteArray& block)
{
    int start = 0;
    int end = 0;
    return description_span(block, start, end) ? block.mid(start, end - start) : QByteArray();
}

// The block stored under `new_key`: the start tag of its root carries the key. The tag is
// written again with the attributes it has, in their order, whatever spelling the file gave it.
QByteArray with_key(QByteArray block, const std::string& old_key, const std::string& new_key)
{
    std::vector<XmlElementSpan> roots;
    if (!find_xml_elements(block, QString(), 0, roots) || roots.empty()) {
        block.replace(id_attribute(old_key), id_attribute(new_key));
        return block;
    }
    const XmlElementSpan& root = roots.front();
    const QByteArray old_tag = block.mid(root.start, root.start_tag_end - root.start);
    QByteArray tag = '<' + root.name.toUtf8();
    for (const QXmlStreamAttribute& attribute : root.attributes) {
        const QString value = attribute.qualifiedName() == QLatin1String("id") ? to_qstring(new_key)
                                                                                : attribute.value().toString();
        tag += ' ' + attribute.qualifiedName().toUtf8() + "=\"" + value.toHtmlEscaped().toUtf8() + '"';
    }
    tag += old_tag.endsWith("/>") ? "/>" : ">";
    return block.replace(root.start, root.start_tag_end - root.start, tag);
}

} // namespace

IMetaobject* instance(const Workspace*)
{
    return &workspace_metaobject();
}

void Workspace_metaobject_registrar()
{
    instance(static_cast<const Workspace*>(nullptr));
}

Workspace::Workspace() : archive_(std::make_unique<WSArchive>())
{
    before_load();
}

Workspace::~Workspace() = default;

IField& Workspace::devices_field()
{
    return workspace_metaobject().devices;
}

void Workspace::before_load()
{
    configs_.clear();
    assignments_.clear();
    free_conf_no_ = 0;
}

void Workspace::serialize(IArchiveNode&)
{
    throw not_sup();
}

void Workspace::deserialize(IArchiveNode& node)
{
    devices_field().set_skipped(devices_ == nullptr);
    node.read(*this, workspace_metaobject());
    devices_field().set_skipped(false);
}

// ---- the file -----------------------------------------------------------------------------

int Workspace::open(const QString& file_name, bool create)
{
    const int result =
        (create || !QFileInfo::exists(file_name)) ? archive_->create(file_name) : archive_->open(file_name);
    if (result != 0)
        return result;
    reload();
    return 0;
}

bool Workspace::open_as_copy(const QString& source, const QString& destination)
{
    if (archive_->copy_and_open(source, destination) != 0)
        return false;
    reload();
    return true;
}

void Workspace::reload()
{
    modified_ = false;
    forget_save_failures();
    devices_ = nullptr;
    try {
        archive_->read(*this);
    } catch (const bad_value& error) {
        // The counter is read last, and one that is damaged is repaired below.
        if (error.element() != "freeconfno")
            rethrow_in_project(file_name());
    }
    load_descriptions();
    // A counter that is missing or damaged in the file must never hand out the number of a
    // stored configuration again, nor a negative one.
    free_conf_no_ = std::max(free_conf_no_, 0);
    for (const DeviceConfig_envelope& envelope : configs_)
        free_conf_no_ = std::max(free_conf_no_, number_after(envelope.description.confId.confno));
    // Nor that of a damaged block the file keeps: a configuration stored under it would take
    // its place.
    for (const WSArchive::KeptPiece& kept : archive_->kept_pieces()) {
        const std::string& key = kept.key;
        if (key.empty())
            continue;
        bool number = false;
        const int32_t confno = QByteArray::fromStdString(key.substr(key.rfind('.') + 1)).toInt(&number);
        if (number && confno >= 0)
            free_conf_no_ = std::max(free_conf_no_, number_after(confno));
    }
}

void Workspace::load_descriptions()
{
    std::vector<std::string> not_read;
    for (const auto& [key, block] : archive_->config_blocks()) {
        const QByteArray span = description_of(block);
        if (span.isEmpty())
            continue;
        DOMArchive parsed;
        if (!parse_block(parsed, span))
            continue;
        DeviceConfig_envelope envelope;
        try {
            parsed.read(envelope.description);
        } catch (const std::exception& error) {
            // One value of one stored configuration refuses that configuration alone: it is
            // kept as it stands, like a damaged block, and its device takes a new one.
            qWarning("Workspace: the stored configuration \"%s\" does not read (%s): it is not loaded, and kept "
                     "in the file as it stands",
                     qUtf8Printable(to_qstring(key)), qUtf8Printable(to_qstring(error.what())));
            not_read.push_back(key);
            continue;
        }
        configs_.push_back(envelope);
    }
    for (const std::string& key : not_read)
        archive_->set_aside_block(key);
}

bool Workspace::save()
{
    modified_ = false;
    archive_->write_field_in_place(archive_->freeconfno_element(), *this, workspace_metaobject().freeconfno);
    archive_->write_field_in_place(archive_->project_settings_element(), *this,
                                   workspace_metaobject().project_settings);
    save_error_ = archive_->rewrite_file();
    if (save_error_ != 0) {
        modified_ = true;
        return false;
    }
    save_error_reported_ = false;
    return true;
}

bool Workspace::take_unreported_save_error()
{
    if (save_error_ == 0 || save_error_reported_)
        return false;
    save_error_reported_ = true;
    return true;
}

bool Workspace::save_if_modified()
{
    return modified_ ? save() : true;
}

bool Workspace::save_as(const QString& file_name)
{
    save();
    if (archive_->save_as(file_name) != 0)
        return false;
    // The project under its new name is written; what failed was the old file's.
    forget_save_failures();
    return true;
}

void Workspace::forget_save_failures()
{
    save_error_ = 0;
    save_error_reported_ = false;
}

void Workspace::close()
{
    // Only a project that is open is written: after a failed open or creation the document
    // is not the file's, and the file (when still held) keeps what it has.
    if (archive_->is_open())
        save();
    archive_->close();
}

// ---- devices and other objects ------------------------------------------------------------

Workspace::DeviceRecords Workspace::read_devices()
{
    DeviceList read;
    // Records already created are not lost when a later one fails to read.
    struct DeleteUnclaimed {
        DeviceList& records;
        ~DeleteUnclaimed()
        {
            for (mko::core::DeviceRecord* record : records)
                delete record;
        }
    } delete_unclaimed{read};

    devices_ = &read;
    devices_field().set_skipped(false);
    try {
        archive_->read_field_in_place(archive_->devices_section().element(), *this, devices_field());
    } catch (const std::exception&) {
        devices_ = nullptr;
        rethrow_in_project(file_name());
    } catch (...) {
        devices_ = nullptr;
        throw;
    }
    devices_ = nullptr;

    DeviceRecords records;
    records.reserve(read.size());
    for (mko::core::DeviceRecord*& record : read) {
        if (record) // a damaged list may leave empty places
            records.emplace_back(record);
        record = nullptr;
    }
    return records;
}

void Workspace::store_devices(const DeviceList& devices)
{
    DeviceList stored = devices;
    devices_ = &stored;
    devices_field().set_skipped(false);
    try {
        archive_->write_field_in_place(archive_->devices_section().element(), *this, devices_field());
    } catch (...) {
        devices_ = nullptr;
        throw;
    }
    devices_ = nullptr;
    archive_->devices_section().attach(archive_->devices_section().element());
    modified_ = true;
}

void Workspace::store_object(ISerializable& object)
{
    archive_->update(object);
    modified_ = true;
}

void Workspace::retrieve_object(ISerializable& object)
{
    archive_->retrieve(object);
}

// ---- configurations -----------------------------------------------------------------------

void Workspace::store_config(mko::core::DeviceConfig& config)
{
    if (config.id.confno < 0)
        config.id.confno = take_config_number();
    // A number handed out elsewhere must never come from the counter again: a transfer
    // would otherwise write over this configuration.
    free_conf_no_ = std::max(free_conf_no_, number_after(config.id.confno));
    const DeviceConfig_envelope envelope(&config);
    const std::string key = envelope.id();
    if (DeviceConfig_envelope* stored = find_config_by_key(key))
        *stored = envelope;
    else
        configs_.push_back(envelope);

    DOMArchive archive;
    archive.set_write_ids(true);
    DeviceConfig_envelope written = envelope;
    archive.write(written);
    archive_->config_blocks()[key] = document_text(archive);
    modified_ = true;
}

int32_t Workspace::take_config_number()
{
    if (free_conf_no_ < INT32_MAX)
        return free_conf_no_++;
    // The counter has reached the largest number: it is handed out while free, then the
    // lowest number that no stored configuration uses.
    std::set<int32_t> used;
    for (const DeviceConfig_envelope& envelope : configs_)
        used.insert(envelope.description.confId.confno);
    if (used.count(INT32_MAX) == 0)
        return INT32_MAX;
    int32_t number = 0;
    while (used.count(number) != 0)
        ++number;
    return number;
}

void Workspace::load_config(mko::core::DeviceConfig& config, const mko::DevConfigID& id)
{
    const auto block = archive_->config_blocks().find(id.key());
    // A damaged block stays as the user wrote it, to be mended by hand: the configuration that
    // could not be read from it is a new one of its device, and what it stores goes under a
    // number of its own, never over the block. A block of the same key that reads is read.
    if (block == archive_->config_blocks().end() && archive_->keeps_unread_block(id.key())) {
        qWarning("Workspace: the stored configuration \"%s\" is damaged and not read: a new configuration takes "
                 "its place, and the block stays as it stands",
                 qUtf8Printable(to_qstring(id.key())));
        config.id = mko::DevConfigID(id.mode, id.devId, -1);
        return;
    }
    if (block == archive_->config_blocks().end() || block->second.isEmpty())
        return;
    DOMArchive parsed;
    if (!parse_block(parsed, block->second))
        return;
    DeviceConfig_envelope envelope(&config);
    try {
        parsed.read(envelope);
    } catch (const std::exception&) {
        rethrow_in_project(file_name(), block->first);
    }
    config.set_desc(envelope.description);
}

void Workspace::remove_config(const mko::DevConfigID& id)
{
    remove_config_by_key(id.key());
}

void Workspace::remove_config_by_key(const std::string& key)
{
    const auto found = std::find_if(configs_.begin(), configs_.end(),
                                    [&](const DeviceConfig_envelope& envelope) { return envelope.id() == key; });
    if (found != configs_.end())
        configs_.erase(found);
    archive_->config_blocks().erase(key);
    modified_ = true;
}

// Every module keeps the name of its window's last trace file in an element of this name
// ("traceFileName" in the bus controller's operational settings, "traceFileName_" in the
// terminal's and the monitor's configuration).
void collect_trace_files(const QByteArray& block, QStringList& names)
{
    QDomDocument document;
    if (block.isEmpty() || !document.setContent(block))
        return;
    for (const char* tag : {"traceFileName", "traceFileName_"}) {
        const QDomNodeList found = document.elementsByTagName(QLatin1String(tag));
        for (int i = 0; i < found.size(); ++i) {
            const QString name = found.at(i).toElement().text();
            if (!name.isEmpty() && !names.contains(name))
                names << name;
        }
    }
}

QStringList Workspace::trace_files_named(const std::string& key) const
{
    QStringList names;
    for (const auto& [stored_key, block] : archive_->config_blocks())
        if (key.empty() || stored_key == key)
            collect_trace_files(block, names);
    return names;
}

QStringList Workspace::trace_files_named_outside(const std::string& key) const
{
    QStringList names;
    for (const auto& [stored_key, block] : archive_->config_blocks())
        if (stored_key != key)
            collect_trace_files(block, names);
    return names;
}

DeviceConfig_envelope* Workspace::find_config(const mko::DevConfigID& id)
{
    return find_config_by_key(id.key());
}

DeviceConfig_envelope* Workspace::find_config_by_key(const std::string& key)
{
    for (DeviceConfig_envelope& envelope : configs_)
        if (envelope.id() == key)
            return &envelope;
    return nullptr;
}

Workspace::ConfigList Workspace::list_configs(const uint16_t* mode_flags, const mko::core::CoreDeviceId* device) const
{
    ConfigList found;
    for (const DeviceConfig_envelope& envelope : configs_) {
        const mko::DevConfigID& id = envelope.description.confId;
        if (mode_flags && id.mode != mode_flags_to_text(*mode_flags))
            continue;
        if (device && id.devId != device->to_string())
            continue;
        found.push_back(envelope);
    }
    return found;
}

bool Workspace::transfer_configs(const mko::core::CoreDeviceId& from, const mko::core::CoreDeviceId& to,
                                 mko::DevConfigID* current)
{
    if (from == to)
        return true;
    const std::string from_text = from.to_string();
    bool moved = false;
    for (DeviceConfig_envelope& envelope : configs_) {
        mko::DevConfigID& id = envelope.description.confId;
        if (id.devId != from_text)
            continue;
        const std::string old_key = envelope.id();
        const bool is_current = current && current->key() == id.key();
        id.devId = to.to_string();
        id.confno = take_config_number();
        if (is_current)
            *current = id;
        const std::string new_key = envelope.id();

        DOMArchive description;
        description.write(envelope.description);
        QByteArray block = with_key(archive_->config_blocks()[old_key], old_key, new_key);
        int start = 0;
        int end = 0;
        if (description_span(block, start, end))
            block.replace(start, end - start, document_text(description));
        archive_->config_blocks().erase(old_key);
        archive_->config_blocks()[new_key] = block;
        moved = true;
    }
    return moved ? save() : false;
}

} // namespace mko::io
