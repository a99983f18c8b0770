#pragma once
// The results tree: message entries at the top, their block entries below, the captured
// words below those; column 0 names the program item, column 1 what came back. Rows
// carry their result node; all text comes from the delegate.
//
// Result entries are held by value in vectors, so adding or removing one moves the others:
// every structural change is announced as a reset, and any change of the document outside
// the model's own operations (a run, a file read) must be followed by reload().

#include "modules/tester/model/result_records.h"

#include <QAbstractItemModel>
#include <QItemSelectionModel>

namespace tst::results {

class Model : public QAbstractItemModel {
    Q_OBJECT
public:
    Model(QObject* parent, Tester::ResSer* results);

    // Invalid for no node and for the run itself.
    QModelIndex indexForItem(Tester::ATF_BaseType* node, int column) const;
    Tester::ATF_BaseType* itemForIndex(const QModelIndex& index) const;
    // The results are not awaited (the headers say so).
    bool resultsReady() const;
    // Removes every message entry (a run starts).
    void resetResults();
    // The document was rebuilt or replaced as a whole.
    void reload();

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

signals:
    void currentChanged(Tester::ATF_BaseType* ref);
    void setCurrentIndex(const QModelIndex& index, QItemSelectionModel::SelectionFlags command);

public slots:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous);
    void setCurrentIndex(Tester::ATF_BaseType* node);
    // Both cells of the node are drawn again.
    void dataChanged(Tester::ATF_BaseType* ref);
    void notifyInsBegin(int pos);
    void notifyInsEnd();

private:
    Tester::ResSer* results_; // not owned
};

} // namespace tst::results

Q_DECLARE_METATYPE(Tester::ATF_BaseType*)
