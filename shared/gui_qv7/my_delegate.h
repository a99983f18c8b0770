#pragma once
// The cell editor of the inspector's RAM table: four hexadecimal digits in red.

#include <QItemDelegate>

class myDelegate : public QItemDelegate {
    Q_OBJECT
public:
    explicit myDelegate(QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
};
