#include "framework/io/archive.h"

#include "framework/core/base/check.h"
#include "framework/core/base/text.h"
#include "framework/io/document_encoding.h"
#include "framework/io/file_errors.h"
#include "framework/io/read_only_file.h"
#include "framework/io/regular_file.h"
#include "framework/io/types.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <stdexcept>

namespace mko::io {

namespace {

const int kIndent = 2;

QString q(const std::string& cp1251_text)
{
    return to_qstring(cp1251_text);
}

bool is_text(const QDomNode& node)
{
    return node.isText() || node.isCDATASection();
}

bool is_xml_space(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

bool is_blank_text(const QString& text)
{
    return std::all_of(text.begin(), text.end(), is_xml_space);
}

// The value an element holds: all its text and CDATA. Comments and processing
// instructions carry nothing: they neither end a value nor stand in for it.
QString element_text(const QDomElement& element)
{
    QString text;
    for (QDomNode node = element.firstChild(); !node.isNull(); node = node.nextSibling())
        if (is_text(node))
            text += node.nodeValue();
    return text;
}

std::string value_text(const QDomElement& element)
{
    return to_std_string(element_text(element));
}

// An element holds a value or elements, never both: text that is not blank beside its
// elements is refused, naming the element, rather than read as one or the other.
void refuse_stray_text(const QDomElement& element)
{
    if (element.firstChildElement().isNull())
        return;
    for (QDomNode node = element.firstChild(); !node.isNull(); node = node.nextSibling()) {
        if (is_text(node)) {
            const QString text = node.nodeValue();
            if (!is_blank_text(text))
                throw stray_text(to_std_string(element.tagName()), to_std_string(text.trimmed()));
        }
    }
}

// An element that holds an object or a sequence: any text in it but blanks is refused.
void refuse_text(const QDomElement& element)
{
    const QString text = element_text(element);
    if (!is_blank_text(text))
        throw stray_text(to_std_string(element.tagName()), to_std_string(text.trimmed()));
}

// The child elements of an element, in order: the items of a sequence. Comments and
// processing instructions are no items.
std::vector<QDomElement> child_elements(const QDomElement& element)
{
    refuse_text(element);
    std::vector<QDomElement> children;
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        children.push_back(child);
    return children;
}

// Stores the atom's text; a value the member cannot hold is refused with the name of the
// element (or attribute) that holds it.
void atom_from_text(const IAtomType& type, void* member, const std::string& text, const QString& element)
{
    try {
        type.from_text(member, text);
    } catch (const bad_value& error) {
        if (!error.element().empty())
            throw;
        error.rethrow_named(to_std_string(element));
    }
}

// Every item of a list of pointers stands in its own "ptr" element, as the writer puts it.
void require_items_named(const QDomElement& list, const std::vector<QDomElement>& items, const char* tag)
{
    for (const QDomElement& item : items)
        if (item.tagName() != QLatin1String(tag))
            throw unexpected_item(to_std_string(list.tagName()), to_std_string(item.tagName()), tag);
}

// An item of a list of objects is an element named after the class it is read as, or after
// a class registered to stand in for it.
void require_item_of_class(const QDomElement& list, const QDomElement& item, IMetaobject& metaobject)
{
    const std::string tag = to_std_string(item.tagName());
    if (tag == metaobject.tag() || (metaobject.has_replacements() && metaobject.resolve(tag, false)))
        return;
    throw unexpected_item(to_std_string(list.tagName()), tag, metaobject.tag());
}

bool is_item_separator(char c)
{
    return is_xml_space(QLatin1Char(c));
}

// Items of a sequence of numbers: the parts between white space (blanks, tabs, line breaks).
std::vector<std::string> split_items(const std::string& text)
{
    std::vector<std::string> items;
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && is_item_separator(text[at]))
            ++at;
        const size_t start = at;
        while (at < text.size() && !is_item_separator(text[at]))
            ++at;
        if (at > start)
            items.push_back(text.substr(start, at - start));
    }
    return items;
}

// Counts the items before any is copied, so that a huge sequence is refused first.
qint64 count_items(const std::string& text)
{
    qint64 count = 0;
    bool in_item = false;
    for (const char c : text) {
        const bool separator = is_item_separator(c);
        if (!separator && !in_item)
            ++count;
        in_item = !separator;
    }
    return count;
}

// The reason, after the name of the file it concerns when the device is one: an encoding
// is refused for the file as a whole, and a caller that gets only the exception would not
// say which file (load_error() keeps the bare reason for callers that name it themselves).
std::string in_file(const QIODevice& device, const std::string& reason)
{
    const auto* file = qobject_cast<const QFileDevice*>(&device);
    if (!file || file->fileName().isEmpty())
        return reason;
    return cp1251("Файл ") + to_std_string(file->fileName()) + ": " + reason;
}

class DOMArchiveNode : public IArchiveNode {
public:
    // `list`: the element of the list whose item `element` is, when it is one.
    DOMArchiveNode(QDomElement& element, DOMArchive& archive, const QDomElement* list = nullptr)
        : element_(element), archive_(archive), list_(list)
    {
    }
    void write(ISerializable& object, IMetaobject& metaobject) override
    {
        archive_.write_element(element_, object, metaobject);
    }
    void read(ISerializable& object, IMetaobject& metaobject) override
    {
        // The class that reads the item knows its tag (a message reads itself through a
        // record of its own), so the item is judged here rather than by the list.
        if (list_)
            require_item_of_class(*list_, element_, metaobject);
        archive_.read_element(element_, object, metaobject);
    }
    std::string text_of(const std::string& name) const override
    {
        const QString tag = to_qstring(name);
        const QDomElement field = element_.firstChildElement(tag);
        if (!field.isNull())
            return value_text(field);
        return element_.hasAttribute(tag) ? to_std_string(element_.attribute(tag)) : std::string();
    }

private:
    QDomElement& element_;
    DOMArchive& archive_;
    const QDomElement* list_;
};

} // namespace

// ---- writing ---------------------------------------------------------------------------

void DOMArchive::write(ISerializable& object)
{
    QDomElement root = createElement(QStringLiteral("temporary-elem-name"));
    const QDomElement previous = documentElement();
    if (previous.isNull())
        appendChild(root);
    else
        replaceChild(root, previous);
    write_object(root, object);
}

void DOMArchive::write_object(QDomElement& element, ISerializable& object)
{
    DOMArchiveNode node(element, *this);
    object.serialize(node);
}

void DOMArchive::write_element(QDomElement& element, ISerializable& object, IMetaobject& metaobject)
{
    element.setTagName(q(metaobject.tag()));
    if (write_ids_) {
        const std::string id = object.id();
        if (!id.empty())
            element.setAttribute(QStringLiteral("id"), q(id));
    }
    if (metaobject.fields_begin() == metaobject.fields_end()) {
        element.appendChild(createTextNode(QStringLiteral("EMPTY")));
        return;
    }
    for (auto field = metaobject.fields_begin(); field != metaobject.fields_end(); ++field)
        write_field(element, object, **field);
}

void DOMArchive::write_field(QDomElement& element, ISerializable& object, IField& field)
{
    if (field.skipped())
        return;
    IType* type = field.type();
    void* member = field.address(object);
    const int kind = type->kind();

    if (is_atom_kind(kind) && static_cast<IAtomType*>(type)->as_attribute()) {
        element.setAttribute(q(field.name()), q(static_cast<IAtomType*>(type)->to_text(member)));
        return;
    }

    QDomElement child = createElement(q(field.name()));
    write_value(child, *type, member, QStringLiteral("temporary-node-name"));
    element.appendChild(child);
}

void DOMArchive::write_value(QDomElement& element, IType& type, void* value, const QString& object_tag)
{
    const int kind = type.kind();
    if (is_atom_kind(kind)) {
        write_atom_text(element, static_cast<IAtomType&>(type), value);
    } else if (kind == kClass) {
        // The object names its element itself; the tag stays only when it writes nothing.
        QDomElement nested = createElement(object_tag);
        element.appendChild(nested);
        write_object(nested, static_cast<IClassType&>(type).as_serializable(value));
    } else if (kind == kPointer) {
        write_pointer(element, static_cast<IPointerType&>(type), value);
    } else {
        write_container(element, static_cast<IContainerType&>(type), value);
    }
}

void DOMArchive::write_atom_text(QDomNode& node, const IAtomType& type, const void* member)
{
    // The parser drops a text of white space alone, as it drops the indentation: such a
    // text (a name of one blank) is written as CDATA, which it keeps.
    const QString text = q(type.to_text(member));
    if (!text.isEmpty() && is_blank_text(text))
        node.appendChild(createCDATASection(text));
    else
        node.appendChild(createTextNode(text));
}

void DOMArchive::write_pointer(QDomElement& element, const IPointerType& type, void* member)
{
    if (type.is_null(member)) {
        element.appendChild(createTextNode(QStringLiteral("NULL")));
        return;
    }
    write_value(element, *type.pointee_type(), type.deref(member), QStringLiteral("temporary-elem-name"));
}

void DOMArchive::write_container(QDomElement& element, const IContainerType& type, void* member)
{
    QDomElement sequence = createElement(QStringLiteral("sequence"));
    element.appendChild(sequence);
    IType* element_type = type.element_type();
    const int kind = element_type->kind();
    const std::vector<void*> items = type.element_addresses(member);

    if (kind == kString) {
        for (void* item : items) {
            QDomElement string = createElement(QStringLiteral("string"));
            write_atom_text(string, *static_cast<IAtomType*>(element_type), item);
            sequence.appendChild(string);
        }
    } else if (is_atom_kind(kind)) {
        // Numbers, bools and enumerations share one text, each item followed by a blank.
        std::string text;
        for (void* item : items)
            text += static_cast<IAtomType*>(element_type)->to_text(item) + ' ';
        sequence.appendChild(createTextNode(q(text)));
    } else if (kind == kClass) {
        for (void* item : items) {
            QDomElement nested = createElement(QStringLiteral("temporary-elem-name"));
            sequence.appendChild(nested);
            write_object(nested, static_cast<IClassType*>(element_type)->as_serializable(item));
        }
    } else if (kind == kPointer) {
        for (void* item : items) {
            QDomElement ptr = createElement(QStringLiteral("ptr"));
            write_pointer(ptr, *static_cast<IPointerType*>(element_type), item);
            sequence.appendChild(ptr);
        }
    } else {
        for (void* item : items) {
            QDomElement container = createElement(QStringLiteral("container"));
            write_container(container, *static_cast<IContainerType*>(element_type), item);
            sequence.appendChild(container);
        }
    }
}

// ---- reading ---------------------------------------------------------------------------

void DOMArchive::read(ISerializable& object)
{
    read_object(documentElement(), object);
}

void DOMArchive::read_object(const QDomElement& element, ISerializable& object)
{
    QDomElement target = element;
    DOMArchiveNode node(target, *this);
    object.deserialize(node);
}

void DOMArchive::read_element(const QDomElement& element, ISerializable& object, IMetaobject& metaobject)
{
    object.before_load();
    refuse_stray_text(element);
    for (auto field = metaobject.fields_begin(); field != metaobject.fields_end(); ++field)
        read_field(element, object, **field);
}

void DOMArchive::read_field(const QDomElement& element, ISerializable& object, IField& field)
{
    if (field.skipped())
        return;
    IType* type = field.type();
    const int kind = type->kind();
    const QString name = q(field.name());
    const QDomElement child = element.firstChildElement(name);

    if (child.isNull()) {
        // Any atom may come as an attribute, whatever the field's own form.
        if (is_atom_kind(kind) && element.hasAttribute(name))
            atom_from_text(*static_cast<IAtomType*>(type), field.address(object),
                           to_std_string(element.attribute(name)), name);
        return;
    }

    // The program writes no text beside an object or a sequence ("NULL" stands for no object).
    if (kind == kClass || kind == kContainer || kind == kArray)
        refuse_text(child);
    read_value(child, child.firstChildElement(), *type, field.address(object));
}

void DOMArchive::read_value(const QDomElement& element, const QDomElement& object_element, IType& type, void* value)
{
    const int kind = type.kind();
    // A pointer's "NULL" may stand beside what the project keeps in its element.
    if (kind != kPointer)
        refuse_stray_text(element);
    if (is_atom_kind(kind))
        read_atom_text(element, static_cast<IAtomType&>(type), value);
    else if (kind == kClass)
        read_object(object_element, static_cast<IClassType&>(type).as_serializable(value));
    else if (kind == kPointer)
        read_pointer(element, static_cast<IPointerType&>(type), value);
    else
        read_container(element, static_cast<IContainerType&>(type), value);
}

void DOMArchive::read_atom_text(const QDomElement& element, const IAtomType& type, void* member)
{
    atom_from_text(type, member, value_text(element), element.tagName());
}

void DOMArchive::read_pointer(const QDomElement& element, const IPointerType& type, void* member)
{
    const QDomElement first = element.firstChildElement();
    if (trimmed_word(value_text(element)) == "NULL") {
        type.release(member);
        return;
    }
    if (!is_atom_kind(type.pointee_type()->kind()))
        refuse_text(element);
    type.create_for_tag(member, first.isNull() ? std::string() : to_std_string(first.tagName()));
    if (type.is_null(member))
        return;

    read_value(element, first, *type.pointee_type(), type.deref(member));
}

void DOMArchive::read_container(const QDomElement& element, const IContainerType& type, void* member)
{
    IType* element_type = type.element_type();
    const int kind = element_type->kind();

    if (is_atom_kind(kind) && kind != kString) {
        // One text, its items separated by any white space.
        const QDomElement sequence = element.firstChildElement(QStringLiteral("sequence"));
        refuse_stray_text(sequence);
        const std::string text = value_text(sequence);
        require_item_count(count_items(text), limits_);
        const std::vector<std::string> items = split_items(text);
        if (type.resizable())
            type.resize(member, items.size());
        const std::vector<void*> addresses = type.element_addresses(member);
        const size_t n = std::min(items.size(), addresses.size());
        for (size_t i = 0; i < n; ++i)
            atom_from_text(*static_cast<IAtomType*>(element_type), addresses[i], items[i], element.tagName());
        return;
    }

    // The items are the elements of the field's first element (normally "sequence"; its
    // name is not compared).
    const QDomElement container = element.firstChildElement();
    if (!container.isNull())
        require_item_count(container.childNodes().count(), limits_);
    const std::vector<QDomElement> items = container.isNull() ? std::vector<QDomElement>() : child_elements(container);
    if (kind == kPointer)
        require_items_named(element, items, "ptr");
    if (type.resizable())
        type.resize(member, items.size());
    const std::vector<void*> addresses = type.element_addresses(member);
    const size_t n = std::min(items.size(), addresses.size());
    for (size_t i = 0; i < n; ++i) {
        // Each item has an element of its own: a string, an object, a pointer or a container.
        if (kind == kClass) {
            refuse_stray_text(items[i]);
            QDomElement item = items[i];
            DOMArchiveNode node(item, *this, &element);
            static_cast<IClassType*>(element_type)->as_serializable(addresses[i]).deserialize(node);
        } else {
            read_value(items[i], items[i], *element_type, addresses[i]);
        }
    }
}

// ---- files and devices -----------------------------------------------------------------

QByteArray DOMArchive::to_bytes() const
{
    return toByteArray(kIndent);
}

int DOMArchive::file_error(const QFileDevice& file)
{
    if (throw_on_error_)
        throw mko::utils::QFileError(file);
    return file.error();
}

int DOMArchive::parse(QIODevice& device)
{
    // The DOM's parser and writer recurse once per level and hold every node: a document
    // beyond the limits is refused by a streaming pass before any tree is built, so the
    // save path is never handed a tree it cannot write.
    QByteArray bytes;
    load_error_.clear();
    bool not_decoded = false;
    if (read_bounded(device, bytes, load_error_, limits_)) {
        bytes = to_utf8_document(bytes, load_error_);
        not_decoded = !load_error_.empty();
    }
    if (load_error_.empty())
        load_error_ = check_xml_document(bytes, limits_);
    QString message;
    int line = 0;
    int column = 0;
    if (load_error_.empty() && !setContent(bytes, &message, &line, &column)) {
        load_error_ = to_std_string(message) + " (line " + std::to_string(line) + ", column " +
                      std::to_string(column) + ")";
    }
    if (!load_error_.empty()) {
        clear();
        if (throw_on_error_)
            throw std::runtime_error(not_decoded ? in_file(device, load_error_) : load_error_);
        qWarning("DOMArchive: refused: %s", qUtf8Printable(to_qstring(load_error_)));
        return kArchiveNotWellFormed;
    }
    // The text is Unicode now and is always written back as UTF-8: a kept declaration
    // naming another encoding would mislabel those bytes.
    const QDomNode first = firstChild();
    if (first.isProcessingInstruction() && first.toProcessingInstruction().target() == QLatin1String("xml"))
        removeChild(first);
    return kArchiveOk;
}

int DOMArchive::load(const QString& file_name)
{
    QFile file(file_name);
    switch (open_regular_file_for_reading(file)) {
    case ReadOpen::opened:
        return parse(file);
    case ReadOpen::failed:
        return file_error(file);
    case ReadOpen::not_regular:
        break;
    }
    if (throw_on_error_)
        throw std::runtime_error(to_std_string(not_regular_file_text(file_name)));
    return QFileDevice::OpenError;
}

int DOMArchive::load_device(QIODevice& device)
{
    // An open file keeps its mode; a buffer reopens for reading from its start.
    if (!device.isOpen() || !qobject_cast<QFileDevice*>(&device))
        device.open(QIODevice::ReadOnly);
    return parse(device);
}

int DOMArchive::save(const QString& file_name)
{
    // The safe save would rename its new file over a read-only one (or refuse it with a
    // write error): to the user, a file that cannot be replaced is one that cannot be opened.
    if (is_read_only_file(file_name)) {
        if (throw_on_error_)
            throw mko::utils::QFileError(QFileDevice::OpenError, file_name);
        return QFileDevice::OpenError;
    }
    QSaveFile file(file_name);
    if (!file.open(QIODevice::WriteOnly))
        return file_error(file);
    const QByteArray bytes = to_bytes();
    if (file.write(bytes) != bytes.size())
        return file_error(file);
    if (!file.flush())
        return file_error(file);
    if (!file.commit())
        return file_error(file);
    if (QFileInfo(file_name).size() != bytes.size()) {
        if (throw_on_error_)
            throw std::runtime_error(cp1251("Ошибка записи"));
        return kArchiveSizeMismatch;
    }
    return kArchiveOk;
}

int DOMArchive::save_device(QIODevice& device)
{
    // An open file keeps its mode and position; a buffer reopens for writing from its start.
    if (!device.isOpen() || !qobject_cast<QFileDevice*>(&device))
        device.open(QIODevice::WriteOnly);
    const QByteArray bytes = to_bytes();
    return device.write(bytes) < bytes.size() ? kArchiveShortDeviceWrite : kArchiveOk;
}

std::string make_config_key(const std::string& mode_text, const std::string& device_id_text, int config_number)
{
    return "cfg." + mode_text + "." + device_id_text + "." + std::to_string(config_number);
}

} // namespace mko::io
