/*
 * Builds the grid of numbered indicators, forwards activity classes to them by number, and turns a
 * set of indicators into one exclusive choice. The group is the parent widget of its buttons; the
 * selection object only refers to buttons, each paired with an id in btns_. A button's signals
 * carry no id, so the slots take the button from sender(), look it up with find() and emit the id
 * stored with it.
 */
#include "shared/gui/activ_btn_group.h"

#include "framework/core/base/check.h"
#include "shared/gui/activ_btn.h"

#include <QGridLayout>
#include <QLabel>
#include <QSpacerItem>

namespace {

constexpr int kColumns = 4;

} // namespace

ActivityButtonGroup::ActivityButtonGroup(QWidget* parent) : QGroupBox(parent)
{
    auto* grid = new QGridLayout(this);
    for (int i = 0; i < BUTTON_NUM; ++i) {
        const int row = i / kColumns;
        // A number advances two grid columns but fills three cells: 5 gives row 1, spacer in
        // column 2, label in 3 and indicator in 4, where the spacer of number 6 also goes.
        const int column = 2 * (i % kColumns);
        auto* label = new QLabel(QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')), this);
        // The spacer before each number keeps the columns apart when the box grows;
        // it shares its cell with the previous number's indicator.
        grid->addItem(new QSpacerItem(1, label->sizeHint().height(),
                                      column == 0 ? QSizePolicy::Minimum : QSizePolicy::MinimumExpanding,
                                      QSizePolicy::Minimum),
                      row, column);
        grid->addWidget(label, row, column + 1);
        auto* button = new ActivityButton(this);
        grid->addWidget(button, row, column + 2);
        buttons_.push_back(button);
    }
    grid->setSpacing(1);
    grid->setContentsMargins(2, 2, 2, 2);
    updateGeometry();
}

void ActivityButtonGroup::setActivityClassCenter(int number, ActivityClasses activity)
{
    // Tested before the cast to size_t, which would turn a negative number into a huge index. A
    // wrong number is logged and dropped.
    if (number < 0 || number >= int(buttons_.size())) {
        qDebug("%s: wrong button number %d", "ActivityButtonGroup::setActivityClassCenter", number);
        return;
    }
    buttons_[size_t(number)]->setActivityClassCenter(activity);
}

void ActivityButtonGroup::setActivityClassRim(int number, ActivityClasses activity)
{
    if (number < 0 || number >= int(buttons_.size())) {
        qDebug("%s: wrong button number %d", "ActivityButtonGroup::setActivityClassRim", number);
        return;
    }
    buttons_[size_t(number)]->setActivityClassRim(activity);
}

void ActivityButtonExclusiveGroup::addButton(ActivityButton* button, int id)
{
    MKO_CHECK(button != NULL);
    // Checked before its signals are connected below, so this initial choice emits no id.
    if (btns_.isEmpty())
        button->setChecked(true);
    btns_.append(qMakePair(button, id));
    connect(button, &ActivityButton::checked, this, &ActivityButtonExclusiveGroup::buttonChecked);
    connect(button, &ActivityButton::doubleClick, this, &ActivityButtonExclusiveGroup::buttonDblClick);
}

int ActivityButtonExclusiveGroup::addButtons(ActivityButtonGroup* group, int firstId)
{
    MKO_CHECK(group != NULL);
    int id = firstId;
    // With 32 buttons and firstId 32, the ids run from 32 to 63 and 64 is returned.
    for (ActivityButton* button : group->buttons())
        addButton(button, id++);
    return id;
}

QList<QPair<ActivityButton*, int>>::const_iterator ActivityButtonExclusiveGroup::find(QObject* button) const
{
    auto it = btns_.cbegin();
    while (it != btns_.cend() && it->first != button)
        ++it;
    return it;
}

void ActivityButtonExclusiveGroup::buttonChecked()
{
    auto* button = qobject_cast<ActivityButton*>(sender());
    MKO_CHECK(button != NULL);
    const auto it = find(button);
    MKO_CHECK(it != btns_.cend());
    // The others are cleared before the id is emitted, so a receiver that reads the buttons
    // already finds the new choice alone.
    if (button->isChecked()) {
        for (const auto& entry : btns_)
            if (entry.first != button && entry.first->isChecked())
                entry.first->setChecked(false);
    }
    emit checked(it->second);
}

void ActivityButtonExclusiveGroup::buttonDblClick()
{
    auto* button = qobject_cast<ActivityButton*>(sender());
    MKO_CHECK(button != NULL);
    const auto jt = find(button);
    MKO_CHECK(jt != btns_.cend());
    emit doubleClick(jt->second);
}
