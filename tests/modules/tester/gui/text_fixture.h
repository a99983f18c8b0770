#pragma once
// Reading a rendered TextBlock in tests: its text, and its formatted ranges as
// "text=colour" (bold ranges only, which is all the tester's renderers make).

#include "shared/text/text_block.h"

#include <QColor>
#include <QStringList>

namespace fixture {

inline QString blockText(const TextBlock& block)
{
    QStringList lines;
    for (const TextBlock::Line& line : block.lines())
        lines << line.text;
    return lines.join(QLatin1Char('\n'));
}

inline QString colourName(const QColor& colour)
{
    static const QList<QPair<Qt::GlobalColor, const char*>> names = {
        {Qt::red, "red"}, {Qt::darkRed, "darkRed"}, {Qt::magenta, "magenta"}, {Qt::blue, "blue"},
        {Qt::darkBlue, "darkBlue"}, {Qt::darkGreen, "darkGreen"}, {Qt::black, "black"}};
    for (const auto& known : names)
        if (QColor(known.first) == colour)
            return QLatin1String(known.second);
    return colour.name();
}

// Formatted ranges of all lines, in order; a range split by wrapping shows as two.
inline QStringList blockRanges(const TextBlock& block)
{
    QStringList out;
    for (const TextBlock::Line& line : block.lines())
        for (const TextBlock::Range& range : line.ranges)
            out << line.text.mid(range.start, range.length) + QLatin1Char('=') + colourName(range.format.color());
    return out;
}

} // namespace fixture
