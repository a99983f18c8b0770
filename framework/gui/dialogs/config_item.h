#pragma once
// What an entry of the configuration choice list stands for, kept in the item's own data
// roles. Mode groups carry none of these roles.

#include "framework/core/model/dev_config_id.h"

#include <QStringList>

#include <cstdint>

class QTreeWidgetItem;

namespace mko::gui {

enum ConfigItemRole {
    kConfigIdRole = Qt::UserRole,      // the identifier: mode text, device text, confno in decimal
    kChoosableRole = Qt::UserRole + 1, // true: the entry can be chosen
    kModeRole = Qt::UserRole + 2,      // the mode flag
    kSavedTimeRole = Qt::UserRole + 3, // save time (seconds since 1970); 0 for a new configuration
};

QStringList config_id_to_list(const mko::DevConfigID& id);
mko::DevConfigID config_id_from_list(const QStringList& list);

// Marks `item` as the entry of configuration `id` of mode `mode_flag`.
void set_config_item_data(QTreeWidgetItem& item, const mko::DevConfigID& id, uint16_t mode_flag,
                          uint32_t saved_time);

bool is_config_item(const QTreeWidgetItem& item);
mko::DevConfigID config_id_of(const QTreeWidgetItem& item);
// A configuration the project holds, as opposed to the entry of a new one.
bool is_stored_config_item(const QTreeWidgetItem& item);

} // namespace mko::gui
