#pragma once
// The program tree of the tester window: messages at the top, their blocks below, the
// blocks' words below those. Rows carry their node; all text comes from the delegate.
// The window changes the frame and announces each change through the slots, which turn
// it into the view's notifications and selection changes.

#include "modules/tester/model/complex_index.h"
#include "modules/tester/model/program_nodes.h"

#include <QAbstractItemModel>
#include <QItemSelectionModel>

namespace tst::tree {

class Model : public QAbstractItemModel {
    Q_OBJECT
public:
    Model(QObject* parent, Tester::SFrame* frame);

    // Invalid for no node and for the frame (the invisible root).
    QModelIndex indexForItem(const Tester::BaseType* node) const;
    // The row's node; the frame for an invalid index.
    Tester::BaseType* itemForIndex(const QModelIndex& index) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Only messages (under the root); the rows removed are announced.
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

    // The frame's content was replaced as a whole (a file was read).
    void reload();

signals:
    void currentChanged(Tester::ComplexIndex current);
    void currentChanged(Tester::BaseType* current);
    void setCurrentIndex(const QModelIndex& index, QItemSelectionModel::SelectionFlags command);

public slots:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous);
    void setCurrentIndex(Tester::ComplexIndex current);
    void setCurrentIndex(Tester::BaseType* item);
    void dataChanged(Tester::ComplexIndex current);
    // Announces one row at `pos` under `parent`; the owner inserts it, then calls notifyInsEnd.
    void notifyInsBegin(Tester::ComplexIndex parent, int pos);
    void notifyInsEnd();
    // Removes and deletes the node of `where` (not a monitored block) between the view's
    // begin and end of removal; the owner then calls notifyDelEnd.
    void notifyDelBegin(Tester::ComplexIndex where);
    void notifyDelEnd();

private:
    Tester::SFrame* frame_; // not owned
    int pending_row_ = -1;
    bool removing_ = false;
};

} // namespace tst::tree
