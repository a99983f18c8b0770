#include "shared/text/text_block.h"

TextBlock::TextBlock(int width) : width_(width)
{
    lines_.append(Line());
}

TextBlock::Line TextBlock::takeLine()
{
    if (spareNext_ == spare_.size())
        return Line();
    Line& line = spare_[spareNext_++];
    line.text.truncate(0); // keeps the memory
    line.ranges.clear();
    return std::move(line);
}

void TextBlock::clear()
{
    // The lines given up become the spare ones. The old spare list, whose lines have been
    // taken (or are dropped now), becomes the empty line list.
    lines_.swap(spare_);
    lines_.clear();
    spareNext_ = 0;
    lines_.append(takeLine());
}

void TextBlock::newLine()
{
    Line line = takeLine();
    line.text.fill(QLatin1Char(' '), indent_);
    lines_.append(std::move(line));
}

void TextBlock::append(QStringView text)
{
    appendWrapped(text);
}

void TextBlock::append(QStringView text, const TextFormat& format)
{
    Q_ASSERT(!lines_.isEmpty());
    Line& line = lines_.last();
    line.ranges.append(Range{line.text.length(), text.length(), format});
    appendWrapped(text);
}

bool TextBlock::isBareIndentLine() const
{
    if (lines_.size() != 1)
        return false;
    const Line& line = lines_.first();
    if (!line.ranges.isEmpty() || line.text.length() != indent_)
        return false;
    for (QChar c : line.text) {
        if (c != QLatin1Char(' '))
            return false;
    }
    return true;
}

void TextBlock::setIndent(int indent, bool refill)
{
    if (refill && isBareIndentLine())
        lines_.first().text.fill(QLatin1Char(' '), indent);
    indent_ = indent;
}

void TextBlock::chop(int n)
{
    Q_ASSERT(!lines_.isEmpty());
    lines_.last().text.chop(n);
}

TextBlock::Break TextBlock::lineBreak(QStringView s, int width, int indent)
{
    Q_ASSERT(s.size() > width);
    int p = width;
    while (p >= indent) {
        const QChar c = s.at(p);
        if (c.isSpace() || c == QLatin1Char(','))
            break;
        --p;
    }
    if (p < indent || p == width)
        p = width - 1;

    // One blank after the break is dropped.
    int cut = p + 1;
    const bool dropsBlank = s.at(cut).isSpace();
    if (dropsBlank)
        cut = p + 2;
    return Break{cut, dropsBlank};
}

int TextBlock::keptLength(QStringView s, int end)
{
    while (end > 0 && s.at(end - 1).isSpace())
        --end;
    return end;
}

// Breaks the current line at the last blank or comma that keeps it within the width;
// without one (or when the first character beyond the width is the break) the line is
// cut hard after width_ characters. One blank after the break is dropped.
void TextBlock::appendWrapped(QStringView text)
{
    Q_ASSERT(width_ > 1);
    Q_ASSERT(!lines_.isEmpty());
    lines_.last().text.append(text.data(), int(text.size()));

    while (lines_.last().text.length() > width_) {
        Line& line = lines_.last();
        const QString& s = line.text;
        const Break at = lineBreak(s, width_, indent_);
        const int cut = at.cut;

        carried_.clear();
        splitRangesAt(cut, carried_);
        if (cut >= s.length())
            return; // only the dropped blank lay beyond the width: the line keeps it
        rest_.truncate(0);
        rest_.append(s.constData() + cut, s.length() - cut);

        if (at.dropsBlank && !line.ranges.isEmpty()) {
            Range& last = line.ranges.last();
            const int blank = cut - 1;
            if (last.start == blank)
                line.ranges.removeLast();
            else if (last.start + last.length == cut)
                --last.length;
        }

        line.text.truncate(keptLength(line.text, cut));

        newLine();
        Line& next = lines_.last();
        next.text.append(rest_);
        next.ranges.append(carried_);
    }
}

// Takes the ranges from position cut on off the current line, moved to start at the
// indentation of a continuation line. A range crossing the cut keeps its head here;
// only the line where a range starts carries its rule.
void TextBlock::splitRangesAt(int cut, QVector<Range>& taken)
{
    QVector<Range>& ranges = lines_.last().ranges;
    int i = 0;
    while (i < ranges.size() && ranges[i].start + ranges[i].length <= cut)
        ++i;
    if (i == ranges.size())
        return;

    int keep = i;
    Range& crossing = ranges[i];
    if (crossing.start < cut) {
        const int tail = crossing.start + crossing.length - cut;
        crossing.length = cut - crossing.start;
        Range moved{indent_, tail, crossing.format};
        moved.format.setTopRule(false);
        if (tail > 0)
            taken.append(moved);
        ++i;
        keep = i;
    }
    for (; i < ranges.size(); ++i) {
        Range moved = ranges[i];
        moved.start = moved.start - cut + indent_;
        moved.format.setTopRule(false);
        taken.append(moved);
    }
    ranges.resize(keep);
}
