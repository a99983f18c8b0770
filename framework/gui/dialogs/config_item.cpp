/*
 * Packs a configuration's identity and facts into a tree item's data roles and reads them back, so
 * that the item itself is the only record of what it stands for.
 */
#include "framework/gui/dialogs/config_item.h"

#include "framework/core/base/text.h"

#include <QTreeWidgetItem>

namespace mko::gui {

QStringList config_id_to_list(const mko::DevConfigID& id)
{
    // config_id_from_list reads this order back, and lists are also compared whole to find an
    // entry, so order and number format must stay the same on both sides.
    return {to_qstring(id.mode), to_qstring(id.devId), QString::number(id.confno)};
}

mko::DevConfigID config_id_from_list(const QStringList& list)
{
    // An item without the identifier role yields an empty list, which ends here instead of in an
    // out-of-range at().
    if (list.size() < 3)
        return mko::DevConfigID();
    return mko::DevConfigID(to_std_string(list.at(0)), to_std_string(list.at(1)), list.at(2).toInt());
}

void set_config_item_data(QTreeWidgetItem& item, const mko::DevConfigID& id, uint16_t mode_flag,
                          uint32_t saved_time)
{
    item.setData(0, kConfigIdRole, config_id_to_list(id));
    item.setData(0, kChoosableRole, true);
    item.setData(0, kModeRole, int(mode_flag));
    item.setData(0, kSavedTimeRole, qint64(saved_time));
}

bool is_config_item(const QTreeWidgetItem& item)
{
    // A missing role reads as an invalid QVariant, whose toBool() is false; mode groups are told
    // apart this way.
    return item.data(0, kChoosableRole).toBool();
}

mko::DevConfigID config_id_of(const QTreeWidgetItem& item)
{
    return config_id_from_list(item.data(0, kConfigIdRole).toStringList());
}

bool is_stored_config_item(const QTreeWidgetItem& item)
{
    // The choosable test comes first, so the identifier is not read from a mode group. Number 0
    // counts as stored, -1 as new.
    return is_config_item(item) && config_id_of(item).confno >= 0;
}

} // namespace mko::gui
