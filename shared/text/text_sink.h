#pragma once
// Where a renderer writes its lines of a fixed width. A TextBlock keeps them with their
// formats for painting; the text export turns them into file bytes as they are finished.
// Both wrap through TextBlock's break rule, so a text reads the same on screen and in a file.

#include "shared/text/text_format.h"

#include <QStringView>

class TextSink {
public:
    virtual ~TextSink() = default;

    // The lines so far, the current (last, unfinished) one included.
    virtual int lineCount() const = 0;
    virtual int indent() const = 0;
    // Finishes the current line and starts one of indent() spaces.
    virtual void newLine() = 0;
    // Appends to the current line, wrapping at the width; the text has the format.
    virtual void append(QStringView text, const TextFormat& format) = 0;
    // The indentation of lines to come. With refill, a sink that holds nothing but one
    // line of the old indentation gets the new one at once.
    virtual void setIndent(int indent, bool refill) = 0;
    // Removes the last n characters of the current line.
    virtual void chop(int n) = 0;
};
