#pragma once
// Draws a connector from each flag digit of the status-word field up and right into the
// middle of the flag's check box: dark green while the box is enabled, dark red while it
// is disabled. It owns nothing; the boxes and the field belong to the flags box.

#include <QColor>
#include <QPainterPath>
#include <QWidget>

#include <array>

class QCheckBox;
class QLineEdit;

class StickPlace : public QWidget {
public:
    static constexpr int kFlagCount = 10;
    // Character position of each flag's digit in the status-word text, in box order.
    static constexpr std::array<int, kFlagCount> kDigitPositions{6, 8, 10, 11, 12, 14, 15, 16, 17, 18};

    StickPlace(const std::array<QCheckBox*, kFlagCount>& boxes, QLineEdit* field, QWidget* parent = nullptr);
    ~StickPlace() override;

    // The connector of flag `i` in this widget's coordinates, and its colour.
    QPainterPath connector(int i) const;
    QColor connectorColour(int i) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::array<QCheckBox*, kFlagCount> boxes_;
    QLineEdit* field_;
};
