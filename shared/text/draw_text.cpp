/*
 * Paints formatted text line by line, or only measures it when the painter is null.
 * draw_text_block stacks the lines, draw_text_line splits each into plain and formatted pieces,
 * and draw_segment handles one piece and tells how far to move right. The returned rectangles
 * cover the text, not the rules drawn above it.
 */
#include "shared/text/draw_text.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPen>

namespace {

const int kTextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;

// Draws (with a painter) one segment in its box and returns the width it takes.
// The width comes from the font metrics in both cases, so measuring equals painting.
int draw_segment(QPainter* painter, const QFont& font, int x, int y, const QString& text)
{
    const QFontMetrics fm(font);
    // Allows the widest character at every position; only the width measured below moves x on.
    const QRect box(x, y, fm.maxWidth() * text.length(), fm.height());
    if (painter) {
        painter->setFont(font);
        painter->drawText(box, kTextFlags, text);
    }
    return fm.boundingRect(box, kTextFlags, text).width();
}

} // namespace

QRect draw_text_line(QPainter* painter, const QPoint& pos, const QFont& font, const TextBlock::Line& line,
                     int widthChars)
{
    const QFontMetrics fm(font);
    QPen rulePen(QColor(QStringLiteral("maroon")));
    rulePen.setWidth(fm.lineWidth());
    rulePen.setCapStyle(Qt::FlatCap);

    int x = pos.x();
    int height = fm.height();
    if (painter) {
        painter->save();
        painter->setFont(font);
    }

    int cur = 0;
    // Ranges must be sorted and must not overlap, since cur marks just the end of the last one.
    // For abcdef with a range at 2 of length 3, the pieces are ab, cde and, after the loop, f.
    for (const TextBlock::Range& range : line.ranges) {
        if (range.start > cur) {
            const QString plain = line.text.mid(cur, range.start - cur);
            if (!plain.isEmpty())
                x += draw_segment(painter, font, x, pos.y(), plain);
        }
        if (painter && range.format.topRule()) {
            painter->save();
            painter->setPen(rulePen);
            // Starts at the line's left edge, not at x, and spans widthChars of the widest
            // character wherever the range begins.
            painter->drawLine(pos.x(), pos.y(), pos.x() + fm.maxWidth() * widthChars, pos.y());
            painter->restore();
        }
        QFont rangeFont(font);
        rangeFont.setBold(range.format.bold());
        if (painter) {
            // Keeps the colour of this range from reaching the text after it.
            painter->save();
            if (range.format.colorSet())
                painter->setPen(range.format.color());
        }
        const QString text = line.text.mid(range.start, range.length);
        if (!text.isEmpty()) {
            x += draw_segment(painter, rangeFont, x, pos.y(), text);
            // The line grows to its tallest piece, as bold may be taller; an empty line keeps the
            // plain height.
            height = qMax(height, QFontMetrics(rangeFont).height());
        }
        if (painter)
            painter->restore();
        cur = range.start + range.length;
    }
    if (cur < line.text.length())
        x += draw_segment(painter, font, x, pos.y(), line.text.mid(cur));

    if (painter)
        painter->restore();
    return QRect(pos.x(), pos.y(), x - pos.x(), height);
}

QRect draw_text_block(QPainter* painter, const QPoint& pos, const QFont& font, const TextBlock& block, int first,
                      int count)
{
    const QFontMetrics fm(font);
    const QVector<TextBlock::Line>& lines = block.lines();
    int y = pos.y();
    int right = pos.x();
    for (int i = qMax(first, 0); i < lines.size() && i - first < count; ++i) {
        const QRect r = draw_text_line(painter, QPoint(pos.x(), y), font, lines[i], block.width());
        // Moves down by at least the font's line spacing, and further when a taller piece needs
        // it, so lines do not run into each other.
        y += qMax(fm.lineSpacing(), r.height());
        right = qMax(right, r.x() + r.width());
    }
    return QRect(pos.x(), pos.y(), right - pos.x(), y - pos.y());
}
