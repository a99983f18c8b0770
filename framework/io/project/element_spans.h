#pragma once
// Finding an element in XML text without parsing it: the project file keeps its stored
// configurations as text and splices them by these functions. Tags are given without
// brackets.

#include <QByteArray>
#include <QString>
#include <QXmlStreamAttributes>

#include <vector>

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

// ---- found by an XML reader ----------------------------------------------------------------
// A comment, a CDATA section or a processing instruction is no markup, whatever it holds, and
// every well-formed spelling of an element is the element (either quote, blanks around "=",
// blanks before the end of a tag).

// One element of a UTF-8 text: its bytes run from the '<' of its start tag to just after its
// end tag (or its empty form); the start tag ends at `start_tag_end`.
struct XmlElementSpan {
    int start = 0;
    int start_tag_end = 0;
    int end = 0;
    QString name;
    QXmlStreamAttributes attributes;
};

// The elements named `tag` (any name when it is empty) at `depth` (0 the document element, 1 its children ...) or, with
// a negative depth, the outermost ones at any depth, in document order. False when the text
// is not a well-formed document, is not UTF-8, or names a document type (whose entities would
// stand for text the bytes do not hold): the caller then knows nothing of its elements.
bool find_xml_elements(const QByteArray& utf8, const QString& tag, int depth, std::vector<XmlElementSpan>& found);

} // namespace mko::io
