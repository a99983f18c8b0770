#pragma once
// The modal dialog of the trace search: RT address, subaddress, direction, message kind
// and result; every press of its find button asks the trace view for the next match.

#include "shared/trace/search_criteria.h"

#include "ui_search_msg_dlg.h"

#include <QDialog>

class SearchMsgDlg : public QDialog, private Ui::SearchMsgDlg {
    Q_OBJECT
public:
    explicit SearchMsgDlg(QWidget* parent = nullptr);

    // The values shown now (useExtended always false).
    trace::SearchMsgParams params() const;
    // Hides the result row and sets it to "any" (results cannot be judged).
    void hideResult();

    // For tests and the view: the form's widgets.
    const Ui::SearchMsgDlg& form() const { return *this; }

signals:
    void findNext(bool maskWasChanged);

private slots:
    void updateState();
    void findNextPressed();

private:
    trace::SearchMsgParams last_;
};
