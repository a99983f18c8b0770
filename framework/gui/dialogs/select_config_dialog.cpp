/*
 * Offers the configurations a device can be opened with, grouped by mode, and keeps the choice in
 * config_id_ and mode_. fill_tree builds the groups and can run again over the same tree: it adds
 * only entries not there yet, which is how the "more" button brings in other devices'
 * configurations. Whatever an entry stands for is read from its data roles, not from its text.
 * currentItemChanged is the one place that sets the results and enables OK and Delete, so each
 * change of the current item has to reach it.
 */
#include "framework/gui/dialogs/select_config_dialog.h"

#include "framework/core/MKOApplication.h"
#include "framework/core/Module.h"
#include "framework/core/base/check.h"
#include "framework/core/base/text.h"
#include "framework/core/device_info.h"
#include "framework/core/device_window.h"
#include "framework/core/project_save_report.h"
#include "framework/core/temp_trace_files.h"
#include "framework/gui/dialogs/config_item.h"
#include "framework/gui/dialogs/config_texts.h"
#include "shared/gui/report_exceptions.h"
#include "framework/io/project/workspace.h"

#include <QSignalBlocker>

#include <algorithm>

using namespace mko::gui;

namespace {

using mko::core::application;

bool same_config(const mko::DevConfigID& a, const mko::DevConfigID& b)
{
    // All three parts must agree; the number alone does not identify a configuration.
    return a.mode == b.mode && a.devId == b.devId && a.confno == b.confno;
}

// Finds the entry with this identity among the group's direct children, or returns null; both
// kinds of entry are checked with it before being added, so a refill makes no duplicates.
QTreeWidgetItem* child_with_id(QTreeWidgetItem& group, const QStringList& id)
{
    for (int i = 0; i < group.childCount(); ++i)
        if (group.child(i)->data(0, kConfigIdRole).toStringList() == id)
            return group.child(i);
    return nullptr;
}

// Stored configurations first, the newest first; the entry of a new configuration last.
bool listed_before(const QTreeWidgetItem* a, const QTreeWidgetItem* b)
{
    // Tested before the time, so a stored configuration with save time 0 still precedes the new
    // one. Save times 100 and 200 plus a new entry give 200, 100, new. Equal entries return false
    // both ways, as std::stable_sort requires.
    const bool a_stored = is_stored_config_item(*a);
    const bool b_stored = is_stored_config_item(*b);
    if (a_stored != b_stored)
        return a_stored;
    return a->data(0, kSavedTimeRole).toLongLong() > b->data(0, kSavedTimeRole).toLongLong();
}

void sort_group(QTreeWidgetItem& group)
{
    // takeChildren detaches the items without deleting them, so pointers to them, such as
    // last_used, stay valid. The tree may lose its current item meanwhile.
    QList<QTreeWidgetItem*> children = group.takeChildren();
    // Stable, so entries saved in the same second keep the project's order.
    std::stable_sort(children.begin(), children.end(), listed_before);
    group.insertChildren(0, children);
}

void move_to_top(QTreeWidgetItem& item)
{
    // The item must be an entry inside a group, since a top-level item has no parent. At index 0
    // there is nothing to move.
    QTreeWidgetItem* group = item.parent();
    const int index = group->indexOfChild(&item);
    if (index > 0)
        group->insertChild(0, group->takeChild(index));
}

} // namespace

SelectConfigDialog::SelectConfigDialog(mko::core::iface::DeviceInfo* device, QWidget* parent)
    : QDialog(parent),
      dev_(device)
{
    // fill_tree reads the adapter's hardware information at once, so the device must be known to
    // be of class dcMKO before anything else happens.
    MKO_CHECK(dev_ != NULL && dev_->dev_class() == mko::core::dcMKO);
    setupUi(this);
    // Set beforehand because the fill may end with no current item, and then currentItemChanged
    // does not run to disable it.
    DeleteButton->setEnabled(false);
    fill_tree(false);

    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(moreButton, &QPushButton::clicked, this, &SelectConfigDialog::more);
    connect(treeWidget, &QTreeWidget::currentItemChanged, this, &SelectConfigDialog::currentItemChanged);
    // A double click acts as OK, and so does nothing while OK is disabled.
    connect(treeWidget, &QTreeWidget::itemDoubleClicked, okButton, &QPushButton::click);
    connect(DeleteButton, &QPushButton::clicked, this, &SelectConfigDialog::deleteItem);

    setWindowTitle(windowTitle() + QLatin1Char(' ') + to_qstring(dev_->mko_dev_info()->dev_id().to_string()));
    treeWidget->setHeaderLabel(tr("Выберите режим и конфигурацию"));
}

bool SelectConfigDialog::clone_selected() const
{
    return chbClone->isChecked();
}

void SelectConfigDialog::fill_tree(bool all_devices)
{
    // Remembered before the groups are sorted, because detaching children can change the current
    // item. The pointer stays valid, as a fill deletes no items.
    QTreeWidgetItem* const previous_current = treeWidget->currentItem();
    {
        // Items move while groups are sorted; the buttons follow the final current item below.
        const QSignalBlocker quiet(treeWidget);
        QTreeWidgetItem* last_used = nullptr;
        const uint16_t modes = usable_modes();
        // Goes through the mode bits from lowest to highest: modes 5 gives groups for 1 and 4. The
        // flag is 32 bits wide so that it can pass 0x8000 and end the loop; 16 bits would wrap to
        // 0 and never exceed `modes`.
        for (uint32_t flag = 1; flag <= modes; flag <<= 1)
            if (modes & flag)
                fill_group(uint16_t(flag), all_devices, &last_used);
        // Has to follow the sorting, which would otherwise put the entry back in its place by save
        // time.
        if (last_used)
            move_to_top(*last_used);
        treeWidget->expandAll();
        // On a refill the user's own choice wins over the last used configuration. With neither,
        // no item is chosen here.
        if (QTreeWidgetItem* chosen = previous_current ? previous_current : last_used)
            treeWidget->setCurrentItem(chosen);
    }
    // Called directly: the buttons and results must follow even an item that was current already.
    if (QTreeWidgetItem* current = treeWidget->currentItem())
        currentItemChanged(current, current);
}

uint16_t SelectConfigDialog::usable_modes() const
{
    // Modes the adapter supports and some module offers.
    return uint16_t(uint16_t(dev_->mko_dev_info()->modes()) & application().module_mgr()->modes());
}

void SelectConfigDialog::fill_group(uint16_t mode_flag, bool all_devices, QTreeWidgetItem** last_used)
{
    QTreeWidgetItem& group = group_item(mode_flag);
    bool added = add_stored_configs(group, mode_flag, all_devices, last_used);
    // The call stands left of || so that it runs even when stored entries were added; the other
    // way round, the entry of a new configuration would be skipped.
    added = add_new_config_item(group, mode_flag) || added;
    // A group that gained nothing is not sorted again and keeps its order, including a last used
    // entry moved to the top earlier.
    if (added)
        sort_group(group);
}

QTreeWidgetItem& SelectConfigDialog::group_item(uint16_t mode_flag)
{
    // Groups are recognised by their text, so two modes must not share one. A new group belongs to
    // the tree, which is given as its parent.
    const QString text = to_qstring(mode_flags_to_text(mode_flag));
    for (int i = 0; i < treeWidget->topLevelItemCount(); ++i)
        if (treeWidget->topLevelItem(i)->text(0) == text)
            return *treeWidget->topLevelItem(i);
    return *new QTreeWidgetItem(treeWidget, QStringList(text));
}

bool SelectConfigDialog::add_stored_configs(QTreeWidgetItem& group, uint16_t mode_flag, bool all_devices,
                                            QTreeWidgetItem** last_used)
{
    const mko::core::CoreDeviceId device = dev_->mko_dev_info()->dev_id();
    const mko::DevConfigID last_config = dev_->lastConfigId();
    bool added = false;
    // A null device lifts the restriction to this adapter, while the mode filter still applies.
    for (const auto& stored : application().workspace()->list_configs(&mode_flag, all_devices ? nullptr : &device)) {
        const mko::DevConfigDesc& description = stored.description;
        // Entries are told apart by identity: two configurations may read the same.
        const QStringList id = config_id_to_list(description.confId);
        QTreeWidgetItem* item = child_with_id(group, id);
        if (!item) {
            item = new QTreeWidgetItem(&group, QStringList(config_item_text(mode_flag, description)));
            set_config_item_data(*item, description.confId, mode_flag, description.lastSaved);
            added = true;
        }
        // Checked for entries that were already there too, so that a refill finds the last used
        // one again. Without a match the caller's pointer is left alone.
        if (same_config(description.confId, last_config))
            *last_used = item;
    }
    return added;
}

bool SelectConfigDialog::add_new_config_item(QTreeWidgetItem& group, uint16_t mode_flag)
{
    // Number -1 marks a new configuration. The identity always names this dialog's device, so
    // listing other devices' configurations adds no second such entry.
    const mko::DevConfigID id(mode_flags_to_text(mode_flag), dev_->mko_dev_info()->dev_id().to_string(), -1);
    if (child_with_id(group, config_id_to_list(id)))
        return false;
    auto* item = new QTreeWidgetItem(&group, QStringList(new_config_item_text(mode_flag)));
    set_config_item_data(*item, id, mode_flag, 0);
    return true;
}

void SelectConfigDialog::currentItemChanged(QTreeWidgetItem* current, QTreeWidgetItem*)
{
    // A mode group disables both buttons, the entry of a new configuration enables only OK, and a
    // stored one enables both.
    const bool choosable = current && is_config_item(*current);
    okButton->setEnabled(choosable);
    DeleteButton->setEnabled(current && is_stored_config_item(*current));
    // A mode group leaves the results as they were.
    if (!choosable)
        return;
    config_id_ = config_id_of(*current);
    mode_ = uint16_t(current->data(0, kModeRole).toUInt());
}

void SelectConfigDialog::more()
{
    report_exceptions([this] {
        fill_tree(true);
        // Reached only when the fill went through, so after an exception the button can be pressed
        // again.
        moreButton->setEnabled(false);
    });
}

void SelectConfigDialog::deleteItem()
{
    QTreeWidgetItem* item = treeWidget->currentItem();
    // The entry of a new configuration has nothing stored to delete.
    if (!item || !is_stored_config_item(*item))
        return;
    if (!mko::core::ask_question(this, tr("Удаление конфигурации"),
                                 tr("Вы действительно хотите удалить конфигурацию\n") + item->text(0)))
        return;
    // The work runs under report_exceptions, so a failure while deleting does not leave the slot
    // as an exception.
    report_exceptions([this] { delete_current_config(); });
}

void SelectConfigDialog::delete_current_config()
{
    // The order matters: the identity is read from the item before the item is deleted, and if the
    // removal throws, the entry stays in the list.
    QTreeWidgetItem* item = treeWidget->currentItem();
    // The temporary trace files that only this configuration named go with it.
    mko::core::remove_config_and_its_trace_files(*application().workspace(), config_id_of(*item).key());
    // The tree makes another item current, which updates the buttons and the results.
    delete item;
    // The deletion goes into the project file at once, so it survives whatever comes next.
    mko::io::Workspace& workspace = *application().workspace();
    // A failed write only brings an error message; the entry is already gone from the tree and is
    // not put back.
    if (!workspace.save())
        mko::core::Output::error(
            mko::core::project_write_failure_text(workspace.file_name(), workspace.failure_reason()));
}
