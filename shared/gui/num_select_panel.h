#pragma once
// The grid of numbers 0..32 behind the five-bit edit. The edit keeps it hidden and uses its
// range and wrapping rules; shown, it lets the mouse and the arrow keys pick a number.

#include <QLabel>
#include <QVector>
#include <QWidget>

class NumSelectItem;

class NumSelectAbstractPanel : public QWidget {
    Q_OBJECT

public:
    NumSelectAbstractPanel(int value, QWidget* parent);

    int value() const { return value_; }
    NumSelectItem* currentItem() const { return current_; }
    // The item under a point in panel coordinates, or null.
    virtual NumSelectItem* itemAt(const QPoint& pos) const;

signals:
    void valueSelected(int value);
    void selectingFinished();
    void selectingCanceled();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

    void pick(NumSelectItem* item);

    int value_;

private:
    friend class NumSelectItem;
    NumSelectItem* current_ = nullptr;
};

class Num5BitSelectPanel : public NumSelectAbstractPanel {
    Q_OBJECT
    Q_PROPERTY(int value READ value WRITE setValue)
    Q_PROPERTY(int minValue READ minValue WRITE setMinValue)
    Q_PROPERTY(int maxValue READ maxValue WRITE setMaxValue)
    Q_PROPERTY(bool wrapping READ wrapping WRITE setWrapping)

public:
    Num5BitSelectPanel(int value, int min, int max, QWidget* parent);

    int minValue() const { return minValue_; }
    int maxValue() const { return maxValue_; }
    bool wrapping() const { return wrapping_; }
    NumSelectItem* item(int number) const { return items_.value(number); }

public slots:
    // Clamps, or wraps when wrapping is set, into the range; makes its item current. No signal.
    void setValue(int value);
    void setRange(int min, int max);
    void setMinValue(int min);
    void setMaxValue(int max);
    void setWrapping(bool wrapping) { wrapping_ = wrapping; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void createItems();
    void applyRange();
    void showItemsInRange();
    void makeValueCurrent();

    int minValue_;
    int maxValue_;
    QVector<NumSelectItem*> items_;
    bool wrapping_ = false;
};

class NumSelectItem : public QLabel {
    Q_OBJECT

public:
    NumSelectItem(int number, NumSelectAbstractPanel* panel);

    int number() const { return number_; }
    // Becomes the panel's highlighted item; the previous one goes back to plain colours.
    void makeCurrent();

    QSize minimumSizeHint() const override;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    NumSelectAbstractPanel* panel_;
    int number_;
};
