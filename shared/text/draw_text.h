#pragma once
// Painting the lines of a TextBlock, or, with a null painter, only measuring them:
// both give the same rectangles, so a view can lay out what it will paint.

#include "shared/text/text_block.h"

#include <QRect>

class QFont;
class QPainter;
class QPoint;

// One line from pos; a range with TopRule puts a maroon rule widthChars characters
// wide at the line's top. Returns the rectangle from pos to the end of the last segment.
QRect draw_text_line(QPainter* painter, const QPoint& pos, const QFont& font, const TextBlock::Line& line,
                     int widthChars);

// Up to count lines from line first, one under another, each at least the font's line
// spacing apart. Returns the rectangle from pos to the widest line's end and the last line's bottom.
QRect draw_text_block(QPainter* painter, const QPoint& pos, const QFont& font, const TextBlock& block, int first,
                      int count);
