/*
 * Paints a row in two passes, the frame first and the text over it, and measures the same text for
 * the row's size. Drawing and measuring go through one text routine.
 */
#include "modules/tester/gui/row_frame.h"

#include "shared/text/draw_text.h"
#include "shared/text/text_block.h"

#include <QPainter>
#include <QStyleOptionViewItem>

#include <climits>

namespace tst {

void paintRowFrame(QPainter* painter, const QStyleOptionViewItem& option, bool framed)
{
    painter->save();
    painter->setClipRect(option.rect);
    QRect r = option.rect;
    const QPalette& palette = option.palette;
    if (option.state & QStyle::State_Selected) {
        // The inset keeps the two-pixel pen inside the clip rectangle.
        r.adjust(2, 1, -1, -1);
        const QColor highlight = palette.color(QPalette::Highlight);
        // Keeps the highlight's hue but takes its brightness from the base color, so the fill
        // stays close to the palette's background.
        const QColor fill = QColor::fromHsv(highlight.hsvHue(), 35, palette.color(QPalette::Base).value(), 255);
        QPen pen(highlight, 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        painter->setPen(pen);
        painter->setBrush(QBrush(fill));
        painter->drawRect(r);
        // A second line just inside each vertical edge makes the sides thicker than the top and
        // bottom.
        painter->drawLine(r.left() + 1, r.top(), r.left() + 1, r.bottom());
        painter->drawLine(r.right() - 1, r.top(), r.right() - 1, r.bottom());
    } else if (framed) {
        r.adjust(1, 1, -1, -1);
        painter->setPen(palette.color(QPalette::Midlight));
        painter->setBrush(QBrush(palette.color(QPalette::Base)));
        painter->drawRect(r);
    } else {
        painter->setPen(Qt::NoPen);
        painter->setBrush(QBrush(palette.color(QPalette::Base)));
        painter->drawRect(r);
    }
    painter->restore();
}

void paintRowText(QPainter* painter, const QStyleOptionViewItem& option, const QFont& font, const TextBlock& text)
{
    painter->save();
    painter->setClipRect(option.rect);
    painter->setPen(option.palette.color(QPalette::Text));
    draw_text_block(painter, option.rect.topLeft() + QPoint(6, 2), font, text, 0, INT_MAX);
    painter->restore();
}

QSize rowSize(const QFont& font, const TextBlock& text)
{
    // With no painter the routine is used just for its bounds; a text of 100 by 20 pixels gives a
    // row of 110 by 24.
    const QRect bounds = draw_text_block(nullptr, QPoint(0, 0), font, text, 0, INT_MAX);
    return bounds.adjusted(-5, -3, 5, 1).size();
}

} // namespace tst
