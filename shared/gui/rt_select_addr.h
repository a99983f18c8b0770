#pragma once
// The monitor's address filter panel: terminals on the left (two clicks switch a checked
// terminal off, the first only shows it), the shown terminal's receive and transmit
// subaddresses on the right. It edits an AddrMaskModel in place and reports every edit.

#include "shared/gui/addr_mask_model.h"
#include "ui_rt_select_addr.h"

#include <QWidget>

#include <memory>

class RtSelectAddr : public QWidget, public Ui::RtSelectAddrForm {
    Q_OBJECT

public:
    explicit RtSelectAddr(QWidget* parent = nullptr);
    ~RtSelectAddr() override;

    // Binds the panel to a model (kept alive by the caller while bound) and shows it with
    // terminal 0 current; null binds the shared default model. Emits nothing.
    void setModel(mt::AddrMaskModel* model);
    mt::AddrMaskModel* model() const { return model_; }
    int currentRt() const { return currentRt_; }

    // Every terminal and subaddress on; shared by the panels that have no model of their
    // own. It is never edited: a panel's first edit moves it to a copy of its own.
    static const mt::AddrMaskModel& defaultModel();

signals:
    // After each user action that writes the model.
    void dataChanged();

private slots:
    void rt_selected(int rt);
    void rt_clicked(int rt, bool on);
    void sub_in_clicked(int sa, bool on);
    void sub_out_clicked(int sa, bool on);
    void rtAllOnClicked();
    void rtAllOffClicked();
    void saInAllOnClicked();
    void saInAllOffClicked();
    void saOutAllOnClicked();
    void saOutAllOffClicked();

private:
    // The model an edit may write: the bound one, or a private copy of the shared default.
    mt::AddrMaskModel& editable();
    void showTerminal(int rt);
    void updateRtColor(int rt);
    void setAllRt(bool on);
    void setAllSub(bool transmit, bool on);

    mt::AddrMaskModel* model_ = nullptr;
    std::unique_ptr<mt::AddrMaskModel> ownCopy_;
    int currentRt_ = 0;
};
