#pragma once
// A window that shows one detailed statistic: an indicator for the whole scope, the 32
// receive and 32 transmit indicators of its parts (terminals of the bus, or subaddresses
// of a terminal) and the counts with percentages for the indicator the user picked.

#include "framework/core/bus_stat.h"
#include "framework/gui/mdi/mdi_child.h"
#include "shared/gui/activ_btn_group.h"

#include "ui_statwindow.h"

class ActivityDetailedStat;
class QListWidgetItem;
class QTreeWidgetItem;

class ActivityStatWindow : public MdiChild, private Ui::StatWindowClass {
    Q_OBJECT
public:
    // The statistic is not owned and outlives the window; `parent` is not used, the
    // window places itself into the main window's workspace.
    ActivityStatWindow(ActivityDetailedStat* stat, QWidget* parent);

    // The window title and the name beside the whole-scope indicator.
    void setTitle(const QString& title);

    // The id of the indicator whose counts are shown: 0 the whole scope, 1..32 receive,
    // 33..64 transmit.
    int shownId() const { return shownId_; }

    // Hiding the window also hides its frame in the workspace, so "Закрыть" leaves no
    // empty frame behind; showing it shows the frame again.
    void setVisible(bool visible) override;

signals:
    void deviceWasChecked(const QString& devId, bool registr);
    void unregistierCurrent();
    void clickClearStat();
    void showDetailsForRT(int rt);

public slots:
    void reFillDevList();
    void totalActivityChanged(ActivityClasses activity);
    void devItemSelectionChanged();
    void devItemChanged(QListWidgetItem* item);
    void clickRegister();
    void clickUnregister();

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void setShowStatFor(int id);
    void showDetailsFor(int id);

private:
    void refresh();

    ActivityButtonExclusiveGroup group_;
    ActivityDetailedStat* stat_;
    QTreeWidgetItem* totalCount_ = nullptr;
    QTreeWidgetItem* redCount_ = nullptr;
    QTreeWidgetItem* yellowCount_ = nullptr;
    QTreeWidgetItem* greenCount_ = nullptr;
    QTreeWidgetItem* greenYellowCount_ = nullptr;
    QTreeWidgetItem* greenRedCount_ = nullptr;
    QTreeWidgetItem* transCount_ = nullptr;
    QTreeWidgetItem* recvCount_ = nullptr;
    int totalId_ = 0;
    int firstInId_ = 1;
    int firstOutId_ = 33;
    int shownId_ = 0;
};
