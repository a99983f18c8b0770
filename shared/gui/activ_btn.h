#pragma once
// One activity indicator: a small painted square whose rim shows the recent bus activity
// and whose centre shows the activity since the last reset. It can be checked (black
// frame) and reports presses, so that a set of them works as a selection.

#include "framework/core/bus_stat.h"

#include <QWidget>

class ActivityButton : public QWidget {
    Q_OBJECT
public:
    explicit ActivityButton(QWidget* parent = nullptr);

    // Each returns whether the flag changed; a change repaints.
    bool setChecked(bool checked);
    bool setFramed(bool framed);
    bool isChecked() const { return checked_; }
    bool isFramed() const { return framed_; }
    ActivityClasses centerClass() const { return center_; }
    ActivityClasses rimClass() const { return rim_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void popupMenu(QPoint globalPos);
    void click();
    void checked();
    void doubleClick();

public slots:
    void setActivityClassCenter(ActivityClasses activity);
    void setActivityClassRim(ActivityClasses activity);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    ActivityClasses center_ = acOff;
    ActivityClasses rim_ = acOff;
    bool checked_ = false;
    bool framed_ = true;
};
