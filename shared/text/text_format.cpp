/*
 * Derives a format's ColorSet flag from its colour.
 */
#include "shared/text/text_format.h"

TextFormat::TextFormat(Flags flags, const QColor& color) : flags_(flags), color_(color)
{
    // ColorSet passed in with black stays set.
    if (color_ != QColor(Qt::black))
        flags_ |= ColorSet;
}
