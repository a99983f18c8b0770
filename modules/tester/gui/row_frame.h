#pragma once
// The frame both tester trees draw behind a row or cell: a thick highlight frame on a
// pale highlight fill when selected, a thin mid-light border for framed rows, else the
// plain base fill. Also the size of a rendered text with the rows' margins.

#include <QSize>

class QPainter;
class QStyleOptionViewItem;
class QFont;
class TextBlock;

namespace tst {

void paintRowFrame(QPainter* painter, const QStyleOptionViewItem& option, bool framed);
// Draws the text at 6 pixels right of and 2 below the row's corner, clipped to the row.
void paintRowText(QPainter* painter, const QStyleOptionViewItem& option, const QFont& font, const TextBlock& text);
// The text's size grown by 5 pixels left and right, 3 above and 1 below.
QSize rowSize(const QFont& font, const TextBlock& text);

} // namespace tst
