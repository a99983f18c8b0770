/*
 * Adapts the frame's node tree to Qt's item model. A valid index carries its node's pointer and
 * rows are asked of the nodes, so there is no second tree to keep in step. Single insertions and
 * removals come as a Begin and an End call that must be paired. Parent links are renewed by
 * setParents before the view hears that a change is over, because it may ask for parents at once.
 */
#include "modules/tester/gui/tree_model.h"

#include "modules/tester/model/program_nodes.h"

#include <QFont>

namespace tst::tree {

using Tester::BaseType;
using Tester::ComplexIndex;

namespace {

QFont rowFont()
{
    QFont font(QStringLiteral("Courier New"), 8, QFont::Bold);
    font.setStyleHint(QFont::TypeWriter);
    return font;
}

} // namespace

Model::Model(QObject* parent, Tester::SFrame* frame) : QAbstractItemModel(parent), frame_(frame) {}

QModelIndex Model::indexForItem(const BaseType* node) const
{
    // A node without a parent has no row to report, so it is treated like no node.
    if (!node || node->object_type == Tester::Frame || !node->parent)
        return QModelIndex();
    return createIndex(node->indexInParent(), 0, const_cast<BaseType*>(node));
}

BaseType* Model::itemForIndex(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<BaseType*>(index.internalPointer()) : frame_;
}

QModelIndex Model::index(int row, int column, const QModelIndex& parent) const
{
    // hasIndex checks the position against rowCount and columnCount, so child() is asked only for
    // rows that exist.
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    BaseType* holder = itemForIndex(parent);
    BaseType* node = holder ? holder->child(row) : nullptr;
    return node ? createIndex(row, column, node) : QModelIndex();
}

QModelIndex Model::parent(const QModelIndex& index) const
{
    if (!index.isValid())
        return QModelIndex();
    const BaseType* node = itemForIndex(index);
    return node ? indexForItem(node->parent) : QModelIndex();
}

int Model::rowCount(const QModelIndex& parent) const
{
    if (parent.column() > 0)
        return 0;
    const BaseType* node = itemForIndex(parent);
    return node ? node->childCount() : 0;
}

int Model::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant Model::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    if (role == Qt::FontRole)
        return rowFont();
    if (role == Qt::UserRole)
        return QVariant::fromValue(ComplexIndex(itemForIndex(index)));
    return QVariant();
}

bool Model::removeRows(int row, int count, const QModelIndex& parent)
{
    if (parent.isValid() || !frame_ || count <= 0 || row < 0 || row + count > frame_->childCount())
        return false;
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    bool removed = true;
    // The rows below move up after each removal, so the same position is removed again: two rows
    // from row 3 means removing row 3 twice. removeChild stands left of && so that it still runs
    // after an earlier failure.
    for (int i = 0; i < count; ++i)
        removed = frame_->removeChild(row) && removed;
    frame_->setParents();
    endRemoveRows();
    return removed;
}

void Model::reload()
{
    beginResetModel();
    if (frame_)
        frame_->setParents();
    pending_row_ = -1;
    endResetModel();
}

void Model::currentChanged(const QModelIndex& current, const QModelIndex&)
{
    BaseType* node = itemForIndex(current);
    if (!frame_ || !node)
        return;
    // Both forms of the signal go out, the full index first and the bare node second. With no
    // current row the node is the frame itself, which find() is not asked for.
    emit currentChanged(node == frame_ ? ComplexIndex(frame_) : frame_->find(node));
    emit currentChanged(node);
}

void Model::setCurrentIndex(ComplexIndex current)
{
    emit setCurrentIndex(indexForItem(current.isValid() ? current.item() : nullptr),
                         QItemSelectionModel::ClearAndSelect);
}

void Model::setCurrentIndex(BaseType* item)
{
    emit setCurrentIndex(indexForItem(item), QItemSelectionModel::ClearAndSelect);
}

void Model::dataChanged(ComplexIndex current)
{
    const QModelIndex i = indexForItem(current.isValid() ? current.item() : nullptr);
    if (i.isValid())
        emit QAbstractItemModel::dataChanged(i, i);
}

void Model::notifyInsBegin(ComplexIndex parent, int pos)
{
    beginInsertRows(indexForItem(parent.isValid() ? parent.item() : nullptr), pos, pos);
    pending_row_ = pos;
}

void Model::notifyInsEnd()
{
    if (frame_)
        frame_->setParents();
    // The row must be announced as inserted before it is made current, since until then the view
    // does not know it.
    endInsertRows();
    if (pending_row_ != -1 && frame_)
        setCurrentIndex(ComplexIndex(frame_->child(pending_row_)));
}

void Model::notifyDelBegin(ComplexIndex where)
{
    BaseType* node = where.isValid() ? where.item() : nullptr;
    // Returning here leaves removing_ false, so the matching notifyDelEnd does not end a removal
    // that never began.
    if (!node || !node->parent || node->object_type == Tester::BlockMonitorType)
        return;
    const int row = node->indexInParent();
    beginRemoveRows(parent(indexForItem(node)), row, row);
    removing_ = true;
    // The parent is kept first, because the node is gone after removeChild.
    BaseType* holder = node->parent;
    holder->removeChild(row);
    holder->setParents();
}

void Model::notifyDelEnd()
{
    if (!removing_)
        return;
    removing_ = false;
    endRemoveRows();
    // The message before the removed row (or none) becomes current; the window then sets its own.
    if (pending_row_ != -1 && frame_)
        setCurrentIndex(ComplexIndex(frame_->child(pending_row_ - 1)));
}

} // namespace tst::tree
