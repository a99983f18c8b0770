#pragma once
// Paints each cell of the results tree as its rendered result text, word-wrapped.

#include <QAbstractItemDelegate>

class QTreeView;

namespace Tester {
class ResSer;
}

namespace tst::results {

class Delegate : public QAbstractItemDelegate {
    Q_OBJECT
public:
    // Cells wrap at `width` characters; `firstWidth` is kept for the form's sake only.
    Delegate(Tester::ResSer* results, QObject* parent, int firstWidth, int width);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    int width_;
};

// The first column of a results tree is as wide as its widest shown entry (a record's word
// with its sync, a block's verdict, indented by their depth) and `least` at the least: now
// and, while `context` lives, once the view has settled after a branch was expanded or
// collapsed.
void fitFirstColumn(QTreeView* view, int least);
void keepFirstColumnFitted(QTreeView* view, int least, QObject* context);

} // namespace tst::results
