/*
 * Renders a row's node into a text block and passes it to the row frame functions for measuring or
 * painting. Node and font are asked of the index on each call, so the delegate keeps nothing but
 * its two wrap widths.
 */
#include "modules/tester/gui/tree_delegate.h"

#include "modules/tester/gui/row_frame.h"
#include "modules/tester/model/complex_index.h"
#include "modules/tester/model/program_nodes.h"
#include "modules/tester/text/item_texts.h"
#include "shared/text/text_block.h"

#include <QFont>
#include <QPainter>

namespace tst::tree {

namespace {

Tester::ComplexIndex nodeOf(const QModelIndex& index)
{
    return index.data(Qt::UserRole).value<Tester::ComplexIndex>();
}

} // namespace

Delegate::Delegate(QObject* parent, int blockWidth, int itemWidth)
    : QAbstractItemDelegate(parent), block_width_(blockWidth), item_width_(itemWidth)
{
}

QSize Delegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    const Tester::ComplexIndex node = nodeOf(index);
    if (!node.isValid())
        return QSize();
    // The width must be chosen as in paint(): with another one the text would wrap differently
    // from the size reserved for the row.
    TextBlock text(node.item()->level == Tester::BlockLevel ? block_width_ : item_width_);
    render_item(text, node);
    return rowSize(index.data(Qt::FontRole).value<QFont>(), text);
}

void Delegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const Tester::ComplexIndex node = nodeOf(index);
    if (!node.isValid())
        return;
    const int level = node.item()->level;
    // Words get no border; blocks and messages do.
    paintRowFrame(painter, option, level == Tester::BlockLevel || level == Tester::MessageLevel);
    TextBlock text(level == Tester::BlockLevel ? block_width_ : item_width_);
    render_item(text, node);
    paintRowText(painter, option, index.data(Qt::FontRole).value<QFont>(), text);
}

} // namespace tst::tree
