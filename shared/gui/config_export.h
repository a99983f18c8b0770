#pragma once
// The configuration export of a device window (RT, monitor): a file name from the save
// dialog, completed with the suffix of the chosen filter, its folder remembered, and the
// device's configuration written there.

#include <QString>

class QWidget;
class SettingsGroup;

namespace mko::core {
class DeviceConfig;
}

// The name to write to: the chosen name as it stands when it has a suffix, otherwise with
// `xml_suffix` when the chosen filter names it and `suffix` for any other filter
// ("Все файлы" included). Suffixes come without the point ("rtcfg").
QString config_file_name(const QString& chosen, const QString& selected_filter, const QString& suffix,
                         const QString& xml_suffix);

// The dialog asked about replacing the name it returned, not about a name the program
// completed with a suffix afterwards: true when `name` is `chosen`, does not exist yet, or
// the user agrees to replace it.
bool may_write_completed_name(QWidget* parent, const QString& caption, const QString& chosen, const QString& name);

// Asks for the file (caption, filter; the folder last used for a configuration export),
// then remembers its folder in `folders` and writes `config` there. Nothing happens when
// the user cancels or keeps an existing file; a failed write is reported to the user ("Ошибка ввода - вывода: ...").
void export_device_config(QWidget* parent, mko::core::DeviceConfig* config, SettingsGroup& folders,
                          const QString& caption, const QString& filter, const QString& suffix,
                          const QString& xml_suffix);
