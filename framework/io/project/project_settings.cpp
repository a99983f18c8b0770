/*
 * Carries a settings store through an archive as a list of key, type and text records. The list
 * stands between the two: on writing it is filled from the store before the base class writes it,
 * on reading the base class fills it before the store is replaced.
 */
#include "framework/io/project/project_settings.h"

#include "framework/core/base/text.h"

#include <QSettings>
#include <QVariant>

namespace mko::io {

class ASetting_metaobject : public IMetaobjectImpl<ASetting> {
    Metafield<ASetting, std::string> key_{&ASetting::key, "key"};
    Metafield<ASetting, int> qtype_{&ASetting::qtype, "qtype", "%d"};
    Metafield<ASetting, std::string> value_{&ASetting::value, "value"};

public:
    ASetting_metaobject()
    {
        set_tag("item");
        append_field(key_);
        append_field(qtype_);
        append_field(value_);
    }
};

IMetaobject* instance(const ASetting*)
{
    static ASetting_metaobject metaobject;
    return &metaobject;
}

class QSettings_envelope_metaobject : public IMetaobjectImpl<QSettings_envelope> {
    Metafield<QSettings_envelope, std::list<ASetting>> data_{&QSettings_envelope::data_, "data"};

public:
    QSettings_envelope_metaobject()
    {
        set_tag("QSettings");
        append_field(data_);
    }
};

IMetaobject* instance(const QSettings_envelope*)
{
    static QSettings_envelope_metaobject metaobject;
    return &metaobject;
}

void QSettings_envelope_metaobjects_registrar()
{
    // The null pointers only choose the overload; each call constructs that function's static
    // metaobject.
    instance(static_cast<const ASetting*>(nullptr));
    instance(static_cast<const QSettings_envelope*>(nullptr));
}

void QSettings_envelope::serialize(IArchiveNode& node)
{
    // Without this, a second save would add the keys again after the last save's records.
    data_.clear();
    // An unbound store has no keys to copy.
    if (settings_) {
        for (const QString& key : settings_->allKeys()) {
            const QVariant value = settings_->value(key, QVariant());
            data_.emplace_back(to_std_string(key), int(value.type()), to_std_string(value.toString()));
        }
    }
    ISerializableImplBase::serialize(node);
}

void QSettings_envelope::deserialize(IArchiveNode& node)
{
    ISerializableImplBase::deserialize(node);
    // With no store bound, the records just read stay available through records().
    if (!settings_)
        return;
    // Cleared only once the read has returned, so an exception there leaves the store as it was.
    settings_->clear();
    for (const ASetting& record : data_) {
        // Begins as a string and takes the recorded type next: "true" with QVariant::Bool becomes
        // a boolean.
        QVariant value(to_qstring(record.value));
        // A text that does not convert is stored as the conversion leaves it.
        value.convert(record.qtype);
        settings_->setValue(to_qstring(record.key), value);
    }
}

} // namespace mko::io
