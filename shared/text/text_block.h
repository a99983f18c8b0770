#pragma once
// A plain-text buffer of a fixed width in characters. Text goes to the last line and
// wraps at the width as it comes (at white space or after a comma); lines carry
// formatted ranges that follow their text onto continuation lines.

#include "shared/text/text_format.h"
#include "shared/text/text_sink.h"

#include <QString>
#include <QStringView>
#include <QVector>

class TextBlock : public TextSink {
public:
    struct Range {
        int start = 0;  // index of the first character in the line's text
        int length = 0; // characters
        TextFormat format;
    };

    // Ranges lie in increasing order of start and never overlap; characters outside
    // every range are unformatted.
    struct Line {
        QString text;
        QVector<Range> ranges;
    };

    explicit TextBlock(int width);

    const QVector<Line>& lines() const { return lines_; }
    int lineCount() const override { return lines_.size(); }
    int width() const { return width_; }
    int indent() const override { return indent_; }

    // One empty line without indentation; indent and width stay.
    void clear();
    // Starts a line of indent() spaces.
    void newLine() override;
    void append(const QString& text) { append(QStringView(text)); }
    void append(QStringView text);
    // The whole text becomes one range of the format, split where the text wraps.
    void append(const QString& text, const TextFormat& format) { append(QStringView(text), format); }
    void append(QStringView text, const TextFormat& format) override;
    // The indentation of lines to come. With refill, a block that is nothing but one
    // line of the old indentation gets the new one at once.
    void setIndent(int indent, bool refill) override;
    // Removes the last n characters of the current line; ranges are left as they are.
    void chop(int n) override;

    // Where a line longer than `width` breaks: at the last blank or comma that keeps it
    // within the width, or hard after `width` characters. The text from `cut` on goes to a
    // continuation line (nothing when cut is the line's length); the line keeps
    // keptLength(line, cut) characters.
    struct Break {
        int cut;
        bool dropsBlank; // the character before cut is a blank the break drops
    };
    static Break lineBreak(QStringView line, int width, int indent);
    // The length of line[0, end) without its trailing white space.
    static int keptLength(QStringView line, int end);

private:
    void appendWrapped(QStringView text);
    void splitRangesAt(int cut, QVector<Range>& taken);
    bool isBareIndentLine() const;
    Line takeLine();

    QVector<Line> lines_;
    // Lines given up by clear(), kept with their memory for the lines to come: a block
    // refilled over and over (the export's) allocates nothing once it has grown.
    QVector<Line> spare_;
    int spareNext_ = 0; // spare_[spareNext_] onwards are ready for use
    // Scratch space of the wrapping.
    QString rest_;
    QVector<Range> carried_;
    int indent_ = 0;
    int width_;
};

Q_DECLARE_TYPEINFO(TextBlock::Range, Q_MOVABLE_TYPE);
Q_DECLARE_TYPEINFO(TextBlock::Line, Q_MOVABLE_TYPE);
