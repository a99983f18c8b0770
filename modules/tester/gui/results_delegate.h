#pragma once
// Paints each cell of the results tree as its rendered result text, word-wrapped.

#include <QAbstractItemDelegate>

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

} // namespace tst::results
