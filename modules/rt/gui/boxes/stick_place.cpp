#include "modules/rt/gui/boxes/stick_place.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPainter>

StickPlace::StickPlace(const std::array<QCheckBox*, kFlagCount>& boxes, QLineEdit* field, QWidget* parent)
    : QWidget(parent), boxes_(boxes), field_(field)
{
}

StickPlace::~StickPlace() = default;

QPainterPath StickPlace::connector(int i) const
{
    const int w = QFontMetrics(field_->font()).horizontalAdvance(QLatin1Char('A'));
    // Both widgets are mapped through the screen: they sit in different layouts.
    const QPoint fieldCorner = mapFromGlobal(field_->mapToGlobal(QPoint(0, 0)));
    const QCheckBox* box = boxes_.at(i);
    const QPoint boxMiddle = mapFromGlobal(box->mapToGlobal(QPoint(0, box->height() / 2)));
    // The digit's column; the 2 pixels are the line edit's own margin before its text.
    const int x = fieldCorner.x() + w / 2 + kDigitPositions.at(i) * w + 2;

    QPainterPath path(QPointF(x, fieldCorner.y()));
    path.lineTo(x, boxMiddle.y());
    path.lineTo(boxMiddle.x(), boxMiddle.y());
    return path;
}

QColor StickPlace::connectorColour(int i) const
{
    return boxes_.at(i)->isEnabled() ? QColor(Qt::darkGreen) : QColor(Qt::darkRed);
}

void StickPlace::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < kFlagCount; ++i) {
        painter.setPen(connectorColour(i));
        painter.drawPath(connector(i));
    }
}
