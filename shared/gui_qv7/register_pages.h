#pragma once
// The register fields of the inspector form, built from one table of
// (column, object name, caption, address, width, address texts), so that every field's
// address stays beside its caption. The designer form holds the pages and their empty
// columns; build_register_pages() fills the columns row by row.

#include <QWidget>

namespace qv7 {

enum class FieldWidth { bits16, bits32 };
// How the form gives a field its address: decimal text, hexadecimal text, or both.
enum class AddressTexts { decimal, hex, both };

struct RegisterField {
    const char* column;  // object name of the column layout in the form
    const char* object;  // object name of the field
    const char* caption; // untranslated; "\n" breaks it into lines
    int address;         // bank * 0x10000 + register index
    FieldWidth width;
    AddressTexts texts;
};

// Every register field of the form, page by page, column by column, row by row.
const QVector<RegisterField>& register_fields();

// Adds a captioned row for every field of the table to its column in `window` (which the
// form was applied to). Each caption label has its field as buddy.
void build_register_pages(QWidget* window);

} // namespace qv7
