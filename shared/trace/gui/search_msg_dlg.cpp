/*
 * Turns the form's radio buttons, number fields and combo boxes into search criteria, and signals
 * each find press together with whether the criteria differ from the previous press.
 */
#include "shared/trace/gui/search_msg_dlg.h"

#include "shared/gui/strict_int_validator.h"

namespace {
// No selection (-1) or an index above 2 counts as 0, any.
int choice(const QComboBox* box)
{
    const int i = box->currentIndex();
    return i == 1 || i == 2 ? i : 0;
}
} // namespace

SearchMsgDlg::SearchMsgDlg(QWidget* parent) : QDialog(parent)
{
    setupUi(this);
    leRT_->setValidator(new MaskedIntValidator(0, 31, leRT_));
    leSubRT_->setValidator(new MaskedIntValidator(0, 31, leSubRT_));
    connect(btCancel_, &QPushButton::released, this, &QDialog::reject);
    for (QRadioButton* radio : {rbRTNum_, rbRTAny_, rbSubRTNum_, rbSubRTAny_})
        connect(radio, &QRadioButton::released, this, &SearchMsgDlg::updateState);
    for (QComboBox* box : {cbTransDirection_, cbMsgType_, cbMsgResType_})
        connect(box, qOverload<int>(&QComboBox::currentIndexChanged), this, &SearchMsgDlg::updateState);
    connect(btFindNext_, &QPushButton::released, this, &SearchMsgDlg::findNextPressed);
    // The slots were connected after setupUi, so the initial state is applied by hand; the first
    // press is then compared with these initial criteria.
    updateState();
    last_ = params();
}

trace::SearchMsgParams SearchMsgDlg::params() const
{
    trace::SearchMsgParams p;
    // -1 means any, because 0 is itself a valid number.
    p.rt = rbRTNum_->isChecked() ? leRT_->text().trimmed().toInt() : -1;
    p.subaddress = rbSubRTNum_->isChecked() ? leSubRT_->text().trimmed().toInt() : -1;
    p.direction = choice(cbTransDirection_);
    p.msgType = choice(cbMsgType_);
    p.result = choice(cbMsgResType_);
    p.useExtended = false;
    return p;
}

void SearchMsgDlg::hideResult()
{
    lbResCaption_->hide();
    cbMsgResType_->hide();
    // A hidden choice would still narrow the search; changing it here also reruns updateState.
    cbMsgResType_->setCurrentIndex(0);
}

void SearchMsgDlg::updateState()
{
    qDebug("%s: begin", "SearchMsgDlg::updateState");
    leRT_->setEnabled(rbRTNum_->isChecked());
    leSubRT_->setEnabled(rbSubRTNum_->isChecked());
    const bool allAny = rbRTAny_->isChecked() && rbSubRTAny_->isChecked() && cbTransDirection_->currentIndex() == 0 &&
                        cbMsgType_->currentIndex() == 0 && cbMsgResType_->currentIndex() == 0;
    btFindNext_->setEnabled(!allAny);
}

void SearchMsgDlg::findNextPressed()
{
    const trace::SearchMsgParams now = params();
    const bool changed = now != last_;
    // Stored before the signal, so a press arriving while a slot still runs compares with this
    // one.
    last_ = now;
    emit findNext(changed);
}
