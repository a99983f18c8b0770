/*
 * Shows the counts of one set as text lines beside the indicators that pick the set. Class signals
 * from the statistic colour the indicators, while the numbers are pulled as a copy in refresh(),
 * which runs when the total activity is reported, when another indicator is picked and when the
 * window is shown. Requests to unregister, to clear or to open details leave as signals for others
 * to carry out.
 */
#include "shared/activity/statwindow.h"

#include "framework/core/base/check.h"
#include "framework/gui/mdi/mdi_sub_window.h"
#include "shared/activity/detailed_stat.h"

#include <QTreeWidgetItem>

#include <cmath>

namespace {

// n of total in whole percent, halves away from zero; 0 of nothing.
qint64 percent(uint64_t n, uint64_t total)
{
    // The conversion to double comes before the division, as whole-number division would give 0
    // for any part smaller than the total. 1 of 8 is 12.5 and shows as 13; three equal thirds show
    // as 33 each, so the lines need not add up to 100.
    return total == 0 ? 0 : qint64(std::llround(double(n) / double(total) * 100.0));
}

} // namespace

ActivityStatWindow::ActivityStatWindow(ActivityDetailedStat* stat, QWidget*)
    : MdiChild(QString()), stat_(stat)
{
    MKO_CHECK(stat_ != NULL);
    setupUi(this);
    // hide() calls the virtual setVisible(false), so the button takes the path that also hides the
    // frame.
    connect(closeBtn_, &QPushButton::released, this, &QWidget::hide);

    group_.addButton(totalActBtn_, totalId_);
    const int nextId = group_.addButtons(actGroupIn_, firstInId_);
    // The 32 receive buttons take ids 1 to 32, so the next free id must be 33. refresh() and
    // showDetailsFor() tell the directions apart by this border.
    MKO_CHECK(nextId == firstOutId_);
    group_.addButtons(actGroupOut_, firstOutId_);
    connect(&group_, &ActivityButtonExclusiveGroup::checked, this, &ActivityStatWindow::setShowStatFor);
    connect(&group_, &ActivityButtonExclusiveGroup::doubleClick, this, &ActivityStatWindow::showDetailsFor);

    // The items are found by their position in the form. A missing one trips a check, but two
    // swapped in the form would silently get each other's texts.
    totalCount_ = statTree_->topLevelItem(0);
    MKO_CHECK(totalCount_ != NULL);
    totalCount_->setExpanded(true);
    transCount_ = totalCount_->child(0);
    recvCount_ = totalCount_->child(1);
    redCount_ = totalCount_->child(2);
    yellowCount_ = totalCount_->child(3);
    greenCount_ = totalCount_->child(4);
    MKO_CHECK(transCount_ != NULL);
    MKO_CHECK(recvCount_ != NULL);
    MKO_CHECK(redCount_ != NULL);
    MKO_CHECK(yellowCount_ != NULL);
    MKO_CHECK(greenCount_ != NULL);
    greenCount_->setExpanded(true);
    greenYellowCount_ = greenCount_->child(0);
    greenRedCount_ = greenCount_->child(1);
    MKO_CHECK(greenYellowCount_ != NULL);
    MKO_CHECK(greenRedCount_ != NULL);

    connect(stat_, &ActivityDetailedStat::totalActivityChanged, this, &ActivityStatWindow::totalActivityChanged);
    connect(stat_, &ActivityDetailedStat::lastActivityChanged, totalActBtn_, &ActivityButton::setActivityClassRim);
    connect(stat_, &ActivityDetailedStat::lastActivityForInRTChanged, actGroupIn_,
            &ActivityButtonGroup::setActivityClassRim);
    connect(stat_, &ActivityDetailedStat::lastActivityForOutRTChanged, actGroupOut_,
            &ActivityButtonGroup::setActivityClassRim);
    connect(stat_, &ActivityDetailedStat::totalActivityForInRTChanged, actGroupIn_,
            &ActivityButtonGroup::setActivityClassCenter);
    connect(stat_, &ActivityDetailedStat::totalActivityForOutRTChanged, actGroupOut_,
            &ActivityButtonGroup::setActivityClassCenter);
    connect(turnOffBtn_, &QPushButton::released, this, &ActivityStatWindow::clickUnregister);
    connect(clearStatBtn_, &QPushButton::released, this, &ActivityStatWindow::clickClearStat);

    // Comes last because the signals must find the connections made and the tree items looked up:
    // the total activity leads to refresh(), which writes into them.
    stat_->announce();
}

void ActivityStatWindow::setTitle(const QString& title)
{
    setWindowTitle(title);
    mainIndName_->setText(title);
}

// The window has no device list of its own; the control's tool bar chooses the device.
void ActivityStatWindow::reFillDevList() {}
void ActivityStatWindow::devItemSelectionChanged() {}
void ActivityStatWindow::devItemChanged(QListWidgetItem*) {}
void ActivityStatWindow::clickRegister() {}

void ActivityStatWindow::totalActivityChanged(ActivityClasses activity)
{
    qDebug("%s: val %d", "ActivityStatWindow::totalActivityChanged", int(activity));
    totalActBtn_->setActivityClassCenter(activity);
    // An evaluation sends this signal whenever the total set was touched, even if its class stays
    // the same, and that keeps the numbers moving.
    refresh();
}

void ActivityStatWindow::clickUnregister()
{
    emit unregistierCurrent();
}

void ActivityStatWindow::setShowStatFor(int id)
{
    qDebug("%s: id %d", "ActivityStatWindow::setShowStatFor", id);
    shownId_ = id;
    refresh();
}

void ActivityStatWindow::showDetailsFor(int id)
{
    qDebug("%s: id %d", "ActivityStatWindow::showDetailsFor", id);
    if (id == totalId_)
        return;
    // The direction is dropped: ids 5 and 37 both ask for part 4, as 5 - 1 and 37 - 33.
    emit showDetailsForRT(id < firstOutId_ ? id - firstInId_ : id - firstOutId_);
}

void ActivityStatWindow::setVisible(bool visible)
{
    MdiChild::setVisible(visible);
    if (!visible && frame())
        frame()->hide();
}

void ActivityStatWindow::showEvent(QShowEvent* event)
{
    reFillDevList();
    refresh();
    MdiChild::showEvent(event);
}

void ActivityStatWindow::refresh()
{
    ActivityCounterSet counters;
    if (shownId_ == totalId_) {
        counters = stat_->totalCounters();
    } else {
        const bool in = shownId_ < firstOutId_;
        // Id 40 is not below 33, so it reads part 40 - 33 = 7 of the transmit sets.
        counters = stat_->countersFor(shownId_ - (in ? firstInId_ : firstOutId_), in);
    }
    const uint64_t total = counters[ActivityCounterSet::Total].count;
    const auto line = [total, &counters](const QString& text, ActivityCounterSet::Index index) {
        const uint64_t n = counters[index].count;
        // The first arg() fills %1 and the second %2; the percent sign at the end of the text
        // stays, since no digit follows it.
        return text.arg(n).arg(percent(n, total));
    };
    totalCount_->setText(0, tr("Всего сообщений: %1").arg(total));
    transCount_->setText(0, line(tr("Передачи: %1, %2%"), ActivityCounterSet::Transmit));
    recvCount_->setText(0, line(tr("Приема: %1, %2%"), ActivityCounterSet::Receive));
    redCount_->setText(0, line(tr("Недостоверные сообщения: %1, %2%"), ActivityCounterSet::Invalid));
    yellowCount_->setText(0, line(tr("Отсутствие ответа: %1, %2%"), ActivityCounterSet::NoAnswer));
    greenCount_->setText(0, line(tr("Достоверные сообщения: %1, %2%"), ActivityCounterSet::Valid));
    greenYellowCount_->setText(0, line(tr("АЗ: %1, %2%"), ActivityCounterSet::Busy));
    greenRedCount_->setText(0, line(tr("ЗО/НОУ/НА: %1, %2%"), ActivityCounterSet::StatusFlags));
}
