#pragma once
// Finding an element in XML text without parsing it: the project file keeps its stored
// configurations as text and splices them by these functions. Tags are given without
// brackets.

#include <QByteArray>

namespace mko::io {

// The first element `tag` in the data: its empty form ("<tag/>", "<tag a=\"1\"/>"), or from
// "<tag" up to just after the first "</tag>" that follows (the end of the data when there
// is none).
// "<tag" followed by more of a name ("<tagX") is another element. False when none.
bool find_element_span(const QByteArray& data, const QByteArray& tag, int& start, int& end);

// True when the span found above is the whole element: its empty form, or ending with its
// closing tag (a span without one runs to the end of the data).
bool is_complete_element(const QByteArray& span, const QByteArray& tag);

// The element's bytes, or empty when there is none.
QByteArray cut_element(const QByteArray& data, const QByteArray& tag);

// Replaces the element's bytes; false (and the data unchanged) when there is none.
bool replace_element(QByteArray& data, const QByteArray& tag, const QByteArray& replacement);

} // namespace mko::io
