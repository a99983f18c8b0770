/*
 * Presents the tree of result nodes under results_->atf to Qt views in two columns. The root atf
 * has no index of its own: an invalid index stands for it. Valid indexes carry a raw node pointer,
 * so changes to the tree are wrapped in a model reset that makes views drop the indexes they hold.
 * Cell text is not supplied here; data hands out the node and the font, and the delegate renders
 * them.
 */
#include "modules/tester/gui/results_model.h"

#include "modules/tester/model/result_records.h"

#include <QFont>

namespace tst::results {

using Tester::ATF_BaseType;

namespace {

QFont cellFont()
{
    QFont font(QStringLiteral("Courier New"), 8, QFont::Bold);
    // The hint makes Qt look for another typewriter face when Courier New is absent, which suits
    // text wrapped by character count.
    font.setStyleHint(QFont::TypeWriter);
    return font;
}

} // namespace

Model::Model(QObject* parent, Tester::ResSer* results) : QAbstractItemModel(parent), results_(results)
{
    qRegisterMetaType<ATF_BaseType*>("Tester::ATF_BaseType*");
}

QModelIndex Model::indexForItem(ATF_BaseType* node, int column) const
{
    // A frame or a node without a parent maps to the invalid index, which is how parent() reports
    // that an entry is at top level.
    if (!node || node->type == Tester::AFrame || !node->parent)
        return QModelIndex();
    // The row must equal the one index() used for this node, since Qt compares row, column and
    // pointer when it matches indexes.
    return createIndex(node->indexInParent(), column, node);
}

ATF_BaseType* Model::itemForIndex(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<ATF_BaseType*>(index.internalPointer()) : nullptr;
}

bool Model::resultsReady() const
{
    return !results_->atf.waiting;
}

void Model::resetResults()
{
    beginResetModel();
    Tester::AddingToFrame& run = results_->atf;
    while (run.childCount() > 0)
        run.removeChild(0);
    endResetModel();
}

void Model::reload()
{
    beginResetModel();
    // Runs before endResetModel because views query the model again on that signal, and parent()
    // relies on node->parent.
    results_->atf.setParents();
    endResetModel();
}

QModelIndex Model::index(int row, int column, const QModelIndex& parent) const
{
    // hasIndex checks against rowCount and columnCount, so child() is asked only for a row within
    // the count, and a parent in column 1 gets no children.
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    const ATF_BaseType* holder = parent.isValid() ? itemForIndex(parent) : &results_->atf;
    ATF_BaseType* node = holder ? holder->child(row) : nullptr;
    return node ? createIndex(row, column, node) : QModelIndex();
}

QModelIndex Model::parent(const QModelIndex& index) const
{
    const ATF_BaseType* node = itemForIndex(index);
    if (!node || node->type == Tester::AUndef)
        return QModelIndex();
    // Children hang under column 0 only, as tree views expect.
    return indexForItem(node->parent, 0);
}

int Model::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return results_->atf.childCount();
    if (parent.column() > 0)
        return 0;
    const ATF_BaseType* node = itemForIndex(parent);
    return node ? node->childCount() : 0;
}

int Model::columnCount(const QModelIndex&) const
{
    return 2;
}

QVariant Model::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    // The node travels in the user role only: the display role of a Qt model is text.
    if (role == Qt::UserRole)
        return QVariant::fromValue(itemForIndex(index));
    if (role == Qt::FontRole)
        return cellFont();
    // The display role ends here too and stays empty.
    return QVariant();
}

QVariant Model::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    // The headers follow the waiting flag: column 0 reads " Кадр" once results are ready and "
    // Ожидание ..." before that, when column 1 is blank.
    if (resultsReady()) {
        if (orientation == Qt::Vertical)
            return QStringLiteral("+");
        return section == 0 ? tr(" Кадр") : tr(" Принято");
    }
    if (orientation == Qt::Vertical)
        return QStringLiteral("?");
    return section == 0 ? tr(" Ожидание ...") : QString();
}

bool Model::removeRows(int row, int count, const QModelIndex& parent)
{
    ATF_BaseType* holder = parent.isValid() ? itemForIndex(parent) : &results_->atf;
    // With 5 children, row 3 and count 2 pass because 3 + 2 is 5, while count 3 is refused before
    // anything is removed.
    if (!holder || parent.column() > 0 || count <= 0 || row < 0 || row + count > holder->childCount())
        return false;
    // Entries are held by value: erasing one moves those behind it, so every index taken
    // before is stale. The views start afresh.
    beginResetModel();
    bool removed = true;
    // The row stays fixed because later entries move up: row 1 with count 2 removes entry 1, then
    // the former entry 2. The call stands before the && so that one failure does not skip the
    // remaining removals, yet still makes the result false.
    for (int i = 0; i < count; ++i)
        removed = holder->removeChild(row) && removed;
    results_->atf.setParents();
    endResetModel();
    return removed;
}

void Model::currentChanged(const QModelIndex& current, const QModelIndex&)
{
    // An invalid current index is passed on as a null node, so receivers must accept null.
    emit currentChanged(itemForIndex(current));
}

void Model::setCurrentIndex(ATF_BaseType* node)
{
    emit setCurrentIndex(indexForItem(node, 0), QItemSelectionModel::ClearAndSelect);
    emit setCurrentIndex(indexForItem(node, 1), QItemSelectionModel::ClearAndSelect);
}

void Model::dataChanged(ATF_BaseType* ref)
{
    const QModelIndex first = indexForItem(ref, 0);
    if (!first.isValid())
        return;
    // The qualified name selects Qt's signal instead of this method of the same name. Each column
    // is announced as a separate one-cell range.
    emit QAbstractItemModel::dataChanged(first, first);
    const QModelIndex second = indexForItem(ref, 1);
    emit QAbstractItemModel::dataChanged(second, second);
}

// An entry added to the vector of entries may move all of them: announced as a reset.
void Model::notifyInsBegin(int)
{
    // Opens a reset that only notifyInsEnd closes, so the two must be called as a pair around the
    // insertion.
    beginResetModel();
}

void Model::notifyInsEnd()
{
    results_->atf.setParents();
    endResetModel();
}

} // namespace tst::results
