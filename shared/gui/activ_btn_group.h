#pragma once
// A group box of 32 numbered activity indicators, one per terminal address or subaddress,
// and a selection object that makes any set of indicators behave as one exclusive choice.

#include "framework/core/bus_stat.h"

#include <QGroupBox>
#include <QList>
#include <QPair>

#include <vector>

class ActivityButton;

class ActivityButtonGroup : public QGroupBox {
    Q_OBJECT
public:
    static constexpr int BUTTON_NUM = 32;

    explicit ActivityButtonGroup(QWidget* parent = nullptr);

    const std::vector<ActivityButton*>& buttons() const { return buttons_; }

public slots:
    void setActivityClassCenter(int number, ActivityClasses activity);
    void setActivityClassRim(int number, ActivityClasses activity);

private:
    std::vector<ActivityButton*> buttons_; // children, in number order
};

class ActivityButtonExclusiveGroup : public QObject {
    Q_OBJECT
public:
    ActivityButtonExclusiveGroup() = default;

    // The first button added starts checked.
    void addButton(ActivityButton* button, int id);
    // Adds the group's buttons with the ids firstId, firstId + 1, ...; returns the next free id.
    int addButtons(ActivityButtonGroup* group, int firstId);

signals:
    void checked(int id);
    void doubleClick(int id);

private slots:
    void buttonChecked();
    void buttonDblClick();

private:
    QList<QPair<ActivityButton*, int>>::const_iterator find(QObject* button) const;

    QList<QPair<ActivityButton*, int>> btns_; // in registration order
};
