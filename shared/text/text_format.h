#pragma once
// How a range of a text line is drawn: bold, in its own colour, under a rule.

#include <QColor>
#include <QFlags>

class TextFormat {
public:
    enum Flag {
        Bold = 1,     // drawn with a bold copy of the font
        TopRule = 2,  // a rule across the block at the top of the line where the range starts
        ColorSet = 4, // drawn with color(); otherwise with the painter's pen
    };
    Q_DECLARE_FLAGS(Flags, Flag)

    TextFormat() = default;
    // ColorSet follows the colour: any colour but black sets it.
    TextFormat(Flags flags, const QColor& color);

    Flags flags() const { return flags_; }
    bool bold() const { return flags_.testFlag(Bold); }
    bool topRule() const { return flags_.testFlag(TopRule); }
    bool colorSet() const { return flags_.testFlag(ColorSet); }
    const QColor& color() const { return color_; }

    void setTopRule(bool on) { flags_.setFlag(TopRule, on); }

    bool operator==(const TextFormat& other) const
    {
        return flags_ == other.flags_ && color_ == other.color_;
    }
    bool operator!=(const TextFormat& other) const { return !(*this == other); }

private:
    Flags flags_;
    QColor color_ = Qt::black;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TextFormat::Flags)
