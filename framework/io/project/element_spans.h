#pragma once
// Finding an element in XML text without building a tree: the project file keeps its stored
// configurations as text and splices them by these functions. Tags are given without
// brackets.

#include <QByteArray>
#include <QString>
#include <QXmlStreamAttributes>

#include <vector>

namespace mko::io {

// ---- found in text the XML reader does not take ---------------------------------------------
// Markup as an XML reader reads it, also where the text is damaged: a comment, a CDATA
// section, a processing instruction, a document type declaration or an attribute value is no
// markup, whatever it holds. A '<' ends a tag left open, also in an attribute value, where XML
// allows none.

// One element found so: its bytes run from the '<' of its start tag to just after its end
// tag (or its empty form). It is `closed` when its own end tag ends it (an end tag inside it
// closes the elements opened after the one it names); otherwise it runs to the end of the
// data. It is `whole` when closed, every element opened inside it is closed by its own end
// tag, and every end tag inside it closes one.
struct MarkupSpan {
    int start = 0;
    int end = 0;
    bool closed = false;
    bool whole = false;
};

// The first element `tag` whose start tag lies at or after `from` (a place outside any
// markup). "<tagX" is another element. False when there is none.
bool find_markup_element(const QByteArray& data, const QByteArray& tag, int from, MarkupSpan& span);

// One element of a section of elements that do not nest (a project's stored configurations),
// found in damaged text: its bytes run from the '<' of its start tag (which ends at
// `start_tag_end`) to just after its end tag when it is `closed`, else to where the next block
// or the section begins.
struct MarkupBlock {
    int start = 0;
    int start_tag_end = 0;
    int end = 0;
    bool closed = false;
    bool reads = false; // found to read as XML on its own; false also when not known
};

// The first element `section_tag` and the elements `block_tag` in it, in text that need not be
// well-formed. Between blocks the markup is read as it stands: a comment there holds no block,
// whatever it holds. A block starts at a start tag `block_tag` (one left open too); one that
// reads as XML with its first end tag ends there, and any other runs to the last end tag
// `block_tag` before the next block's start tag, or before the section's last end tag: nothing opened inside it (an element, a tag, a value, a comment, a CDATA section, a
// processing instruction, a declaration) moves that end, nor does a stray end tag inside it.
// The next block's start tag is the next one as the bytes stand, unless the block does not read
// as XML with the end it gives: then it is taken into the block when the block reads with it
// (a construct of the block holds it), when it names no key (`id`) and begins no block that
// reads, or when it stands in a construct left open in a block without its end tag. A block
// without an end tag before the next block is not `closed`. The section ends at its end tag
// outside every block; when it has none (`closed` false) it runs to the end of the data.
struct MarkupSection {
    bool found = false;
    bool closed = false;
    int start = 0;
    int end = 0;
    // What stands between its start tag and its last end tag (the end of the data when none).
    int content_start = 0;
    int content_end = 0;
    std::vector<MarkupBlock> blocks;
};
MarkupSection find_markup_blocks(const QByteArray& data, const QByteArray& section_tag, const QByteArray& block_tag);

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
// a negative depth, the outermost ones at any depth, in document order. A document type line
// is read like the rest of the prolog, also with declarations in brackets. False when the text
// is not a well-formed document, is not UTF-8, or declares or refers to entities or gives
// attributes by default (entities or defaults its document type declares, an entity it does not
// define): an element cut out of it would not read as it does in place, and the caller then
// knows nothing of its elements.
bool find_xml_elements(const QByteArray& utf8, const QString& tag, int depth, std::vector<XmlElementSpan>& found);

// Whether the UTF-8 text is one element that reads as XML on its own (as find_xml_elements reads).
bool reads_as_one_element(const QByteArray& utf8);

} // namespace mko::io
