#pragma once
// The project's own settings (which windows are shown, which device the activity
// indicator follows) live in a settings store while the program runs and in the project
// file's "project-settings" as records of key, value type and value text.

#include "framework/io/metadata.h"

#include <list>
#include <string>

class QSettings;

namespace mko::io {

// One setting. Key and value are Windows-1251 texts.
class ASetting : public ISerializableImpl<ASetting, ISerializableImplBase> {
public:
    ASetting() = default;
    ASetting(std::string key, int qtype, std::string value)
        : key(std::move(key)), qtype(qtype), value(std::move(value)) {}

    // Key and value are emptied; the type stays.
    void before_load() override
    {
        key.clear();
        value.clear();
    }

    std::string key;   // whole, groups included: "devicetree/visible"
    int qtype = 0;     // QVariant::Type of the value; 0 (invalid) when a file gives none
    std::string value; // QVariant::toString of the value
};

IMetaobject* instance(const ASetting*);

// Copies the store into the project file on writing and back on reading.
class QSettings_envelope : public ISerializableImpl<QSettings_envelope, ISerializableImplBase> {
public:
    // Binds the store; the envelope never deletes it.
    void set_settings(QSettings* settings) { settings_ = settings; }

    // The list keeps its records until its field is read.
    void before_load() override {}
    // Takes every key of the store, then writes the list.
    void serialize(IArchiveNode& node) override;
    // Reads the list, then replaces the whole store by it.
    void deserialize(IArchiveNode& node) override;

    // The records of the last save or load.
    const std::list<ASetting>& records() const { return data_; }

private:
    friend class QSettings_envelope_metaobject;
    QSettings* settings_ = nullptr; // not owned
    std::list<ASetting> data_;
};

IMetaobject* instance(const QSettings_envelope*);

// Builds the "item" and "QSettings" metaobjects at start-up.
void QSettings_envelope_metaobjects_registrar();

} // namespace mko::io
