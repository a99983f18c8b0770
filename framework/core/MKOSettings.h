#pragma once
// The settings stores of the program: QSettings with a standard-string convenience.

#include <QSettings>

#include <string>

namespace mko::core {

class MKOSettings : public QSettings {
public:
    MKOSettings(const QString& organization, const QString& application, QObject* parent = nullptr)
        : QSettings(organization, application, parent) {}
    MKOSettings(const QString& file_name, Format format, QObject* parent = nullptr)
        : QSettings(file_name, format, parent) {}

    // The stored value as Windows-1251 text, or `default_value` when the key is absent.
    std::string get_string(const std::string& key, const std::string& default_value = std::string()) const;
};

} // namespace mko::core
