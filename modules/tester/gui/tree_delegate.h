#pragma once
// Paints each row of the program tree as the element's rendered text, word-wrapped at
// one width for blocks and another for messages and words.

#include <QAbstractItemDelegate>

namespace tst::tree {

class Delegate : public QAbstractItemDelegate {
    Q_OBJECT
public:
    Delegate(QObject* parent, int blockWidth, int itemWidth);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    int block_width_;
    int item_width_;
};

} // namespace tst::tree
