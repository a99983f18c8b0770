/*
 * Measures and draws the cells of the results tree. For each cell the model hands over a node
 * through the user role; the node is rendered into a text block wrapped at width_ characters, and
 * the row frame helpers then size or draw that block. Two free functions keep the first column
 * wide enough as branches open and close.
 */
#include "modules/tester/gui/results_delegate.h"

#include "modules/tester/gui/results_model.h"
#include "modules/tester/gui/row_frame.h"
#include "modules/tester/model/result_records.h"
#include "modules/tester/text/result_texts.h"
#include "shared/text/text_block.h"

#include <QFont>
#include <QPointer>
#include <QTimer>
#include <QTreeView>

#include <algorithm>

namespace tst::results {

namespace {

// An index without a node, such as an invalid one, yields null, so callers test the result.
Tester::ATF_BaseType* nodeOf(const QModelIndex& index)
{
    return index.data(Qt::UserRole).value<Tester::ATF_BaseType*>();
}

} // namespace

Delegate::Delegate(Tester::ResSer*, QObject* parent, int, int width) : QAbstractItemDelegate(parent), width_(width) {}

QSize Delegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    Tester::ATF_BaseType* node = nodeOf(index);
    if (!node)
        return QSize();
    TextBlock text(width_);
    // Must render with the same width and font as paint, or the reserved cell would not fit the
    // text drawn in it.
    render_result(text, node, index.column());
    return rowSize(index.data(Qt::FontRole).value<QFont>(), text);
}

void Delegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    Tester::ATF_BaseType* node = nodeOf(index);
    if (!node)
        return;
    const bool framed = node->type == Tester::ARecord || node->type == Tester::ABlock || node->type == Tester::AMess;
    paintRowFrame(painter, option, framed);
    TextBlock text(width_);
    render_result(text, node, index.column());
    paintRowText(painter, option, index.data(Qt::FontRole).value<QFont>(), text);
}

void fitFirstColumn(QTreeView* view, int least)
{
    if (!view->model())
        return;
    view->resizeColumnToContents(0);
    // With least 200, contents needing 150 give 200 and contents needing 260 give 260.
    view->setColumnWidth(0, std::max(least, view->columnWidth(0)));
}

void keepFirstColumnFitted(QTreeView* view, int least, QObject* context)
{
    // A view lays out its expanded or collapsed branches only later, and expanding all of
    // it signals once per branch: one fit when the events of the moment are done.
    auto* later = new QTimer(context);
    later->setSingleShot(true);
    later->setInterval(0);
    // The view may die before the context does; QPointer then reads null and the fit is skipped.
    QObject::connect(later, &QTimer::timeout, context, [shown = QPointer<QTreeView>(view), least] {
        if (shown)
            fitFirstColumn(shown, least);
    });
    // start() on a running timer restarts it, so a burst of signals leaves one timeout pending.
    // The overload without arguments is chosen because the signal's model index is no interval.
    QObject::connect(view, &QTreeView::expanded, later, qOverload<>(&QTimer::start));
    QObject::connect(view, &QTreeView::collapsed, later, qOverload<>(&QTimer::start));
    fitFirstColumn(view, least);
}

} // namespace tst::results
