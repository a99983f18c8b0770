#include "framework/io/project/ws_archive.h"

#include "framework/core/base/check.h"
#include "framework/core/base/file_error_text.h"
#include "framework/core/base/text.h"
#include "framework/core/model/device_config.h"
#include "framework/io/document_encoding.h"
#include "framework/io/exceptions.h"
#include "framework/io/file_errors.h"
#include "framework/io/read_only_file.h"
#include "framework/io/regular_file.h"
#include "framework/io/project/assignment.h"
#include "framework/io/project/device_config_envelope.h"
#include "framework/io/project/element_spans.h"
#include "framework/io/project/file_replacement.h"
#include "framework/io/project/lock_guards.h"
#include "framework/io/project/project_damage.h"
#include "framework/io/project/room_in_place.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>
#include <cerrno>

#include <unistd.h>

namespace mko::io {

namespace {

const QByteArray kConfigurationsTag = "configurations";
const QByteArray kConfigurationTag = "CONFIGURATION";
const QByteArray kEmptyConfigurations = "<configurations/>";
const QByteArray kConfigurationsStart = "<configurations>\n    <sequence>\n";
const QByteArray kConfigurationsEnd = "    </sequence>\n  </configurations>\n";

// The project's section of stored configurations, the first element "configurations" under
// the root, found as XML. 1 when found, 0 when the document has none, -1 when the text is no
// document the XML reader reads (not well-formed, not UTF-8, declaring entities).
int find_configurations_section(const QByteArray& text, XmlElementSpan& section)
{
    std::vector<XmlElementSpan> sections;
    if (!find_xml_elements(text, QString::fromLatin1(kConfigurationsTag), 1, sections))
        return -1;
    if (sections.empty())
        return 0;
    section = sections.front();
    return 1;
}

// The key as far as it is written in `text`: up to a quote, a blank or the end of a tag.
QString written_id(const QByteArray& text)
{
    static const QRegularExpression written(QStringLiteral("\\sid\\s*=\\s*[\"']?([^\"'\\s<>]+)"));
    return written.match(QString::fromUtf8(text)).captured(1);
}

// The key in the start tag of a block found in text that is not well-formed: the tag read
// alone, as an element of its own. When the tag is damaged too (its key lost a quote, the tag its
// '>'), the key as far as it is written: up to a quote, a blank or the end of the tag. Empty
// when the tag names none.
QString start_tag_id(QByteArray tag)
{
    if (tag.endsWith('>')) {
        if (!tag.endsWith("/>"))
            tag.insert(tag.size() - 1, '/');
        std::vector<XmlElementSpan> root;
        if (find_xml_elements(tag, QString(), 0, root) && root.size() == 1)
            return root.front().attributes.value(QLatin1String("id")).toString();
    }
    return written_id(tag);
}

// The key of a block found in text that is not well-formed, whose start tag (as markup read
// it) ends at `start_tag_end`. A start tag broken before its key (a '<', a comment or a tag
// typed into it) names it further on its line, where the file holds it.
QString block_key(const QByteArray& block, int start_tag_end)
{
    const QString read = start_tag_id(block.left(start_tag_end));
    if (!read.isEmpty())
        return read;
    const int line_end = block.indexOf('\n');
    return written_id(block.left(line_end < 0 ? block.size() : line_end));
}

bool beyond_ascii(const QByteArray& bytes)
{
    return std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

bool is_blank_byte(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// What a save keeps of the text from `from` to `to` between two blocks (before the first one
// when `first`, after the last one when `last`): the text without the blanks around it and
// the section's own "sequence" tags, when it is damage that holds a block's end tag (a block
// whose start tag broke, a stray end tag). False otherwise: blanks and sound comments are
// written anew, and other damage there refuses the project.
bool between_piece(const QByteArray& bytes, int& from, int& to, bool first, bool last)
{
    static const QByteArray kSequence = "<sequence>";
    static const QByteArray kSequenceEnd = "</sequence>";
    const auto trim = [&] {
        while (from < to && is_blank_byte(bytes.at(from)))
            ++from;
        while (to > from && is_blank_byte(bytes.at(to - 1)))
            --to;
    };
    trim();
    if (first && bytes.mid(from, kSequence.size()) == kSequence)
        from += kSequence.size();
    if (last && to - from >= kSequenceEnd.size() && bytes.mid(to - kSequenceEnd.size(), kSequenceEnd.size()) == kSequenceEnd)
        to -= kSequenceEnd.size();
    trim();
    if (from >= to)
        return false;
    const QByteArray piece = bytes.mid(from, to - from);
    return piece.contains("</" + kConfigurationTag) && !reads_as_xml("<p>" + piece + "</p>");
}

// Why a block does not read as XML: the line of the file (the block starts on
// `first_line`) and the reader's words.
QString xml_damage(const QByteArray& block, int first_line)
{
    QXmlStreamReader reader(block);
    while (!reader.atEnd())
        reader.readNext();
    if (!reader.hasError())
        return QStringLiteral("line %1: not one element").arg(first_line);
    return QStringLiteral("line %1: %2").arg(first_line + reader.lineNumber() - 1).arg(reader.errorString());
}

// The block from `start` to `end` made an empty element and blanks, line breaks kept: the
// text around it reads as it did, on the lines it had, and the reader stops where it
// stood when what comes before it is damaged. The block's first line holds its tag's name,
// longer than the element.
void blank_out(QByteArray& text, int start, int end)
{
    static const QByteArray kElement = "<b/>";
    char* const bytes = text.data(); // detached once, not at every byte of a 5 MB project
    for (int at = start; at < end; ++at)
        if (bytes[at] != '\n' && bytes[at] != '\r')
            bytes[at] = at - start < kElement.size() ? kElement.at(at - start) : ' ';
}

// The lines of the file's XML declaration (with its line break), which decoding takes out.
int lines_of_declaration(const QByteArray& raw, const QByteArray& decoded)
{
    if (!raw.startsWith("<?xml") || decoded.startsWith("<?xml"))
        return 0;
    const int end = raw.indexOf("?>");
    if (end < 0)
        return 0;
    const QByteArray after = raw.mid(end + 2, 2);
    return raw.left(end).count('\n') + (after.startsWith('\n') || after.startsWith("\r\n") ? 1 : 0);
}

// A save of another program renames its new file over the name between our open and
// our lock at most this often in a row before we call the project busy.
constexpr int kOpenAttempts = 20;

bool same_file(const QString& a, const QString& b)
{
    const QString canonical = QFileInfo(a).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(b).canonicalFilePath();
}

QString translated(const char* text)
{
    return QCoreApplication::translate("WSArchive", text);
}

QString read_only_reason()
{
    return translated("файл доступен только для чтения");
}

QString folder_read_only_reason()
{
    return translated("папка доступна только для чтения");
}

// A folder marked read-only for everybody takes no new project, also from a user whom the
// system would let write there: the same rule as for a file marked so.
bool is_read_only_folder(const QString& folder)
{
    const QFileInfo info(folder);
    return info.isDir() && (permission_bits_of(folder) & 0222) == 0;
}

// A project is written while it is open (every save, the devices' states as they change):
// a file that may not be written is refused at once, also for a user whom the system would
// let write it, rather than when the first save fails.
bool may_not_be_written(const QString& file_name)
{
    return QFileInfo(file_name).isReadable() && is_read_only_file(file_name);
}

} // namespace

// ---- sections --------------------------------------------------------------------------

void WSArchive::Section::attach(const QDomElement& element)
{
    element_ = element;
    reindex();
}

QDomElement WSArchive::Section::sequence()
{
    QDomElement sequence = element_.firstChildElement(QStringLiteral("sequence"));
    if (sequence.isNull()) {
        sequence = owner_->createElement(QStringLiteral("sequence"));
        element_.appendChild(sequence);
    }
    return sequence;
}

void WSArchive::Section::reindex()
{
    index_.clear();
    sequence_ = sequence();
    for (QDomElement item = sequence_.firstChildElement(); !item.isNull(); item = item.nextSiblingElement()) {
        const QDomElement object = wrapped_ ? item.firstChildElement() : item;
        const QString id = object.attribute(QStringLiteral("id"));
        if (!id.isEmpty())
            index_.insert(id, object);
    }
}

QDomElement WSArchive::Section::find(const QString& id) const
{
    return index_.value(id);
}

// ---- the held file ---------------------------------------------------------------------

WSArchive::WSArchive()
{
    write_ids_ = true;
}

WSArchive::~WSArchive() = default;

int WSArchive::failure(int code, const QString& file_name)
{
    if (throw_on_error()) {
        if (code == kWSLockFailed || code == kWSFileBusy)
            throw mko::utils::QFileLockError(code);
        throw mko::utils::QFileError(code, file_name);
    }
    return code;
}

int WSArchive::with_reason(int code, const QString& file_name, const QString& reason)
{
    if (!reason.isEmpty())
        failure_reason_ = reason;
    else if (code == kArchiveNotWellFormed)
        failure_reason_ = translated("не является файлом проекта");
    else if (code == kWSFileBusy)
        failure_reason_ = translated("проект открыт другой программой");
    else if (code == kWSLockFailed)
        failure_reason_ = translated("не удалось установить блокировку файла");
    else
        failure_reason_ = file_error_text(code, file_name);
    return code;
}

int WSArchive::not_regular(const QString& file_name)
{
    return with_reason(QFileDevice::OpenError, file_name, not_regular_file_reason());
}

int WSArchive::refused(const QString& file_name, const std::string& reason)
{
    with_reason(kArchiveNotWellFormed, file_name, to_qstring(reason));
    if (throw_on_error())
        throw std::runtime_error(reason);
    qWarning("WSArchive: %s: %s", qUtf8Printable(file_name), qUtf8Printable(to_qstring(reason)));
    return kArchiveNotWellFormed;
}

int WSArchive::open_and_lock(const QString& file_name)
{
    open_ = false;
    file_.reset();
    failure_reason_.clear();
    if (is_special_file(file_name))
        return not_regular(file_name);
    if (may_not_be_written(file_name))
        return with_reason(QFileDevice::OpenError, file_name, read_only_reason());
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        auto file = std::make_unique<LockedFile>(file_name);
        if (!file->open(QIODevice::ReadWrite))
            return with_reason(file->error(), file_name, file->errorString());
        if (!holds_regular_file(*file))
            return not_regular(file_name);
        before_locking(*file);
        // Any lock of another program refuses the exclusive test lock.
        if (!file->lock(LockedFile::WriteLock, false))
            return with_reason(kWSFileBusy, file_name);
        if (!file->lock(LockedFile::ReadLock, true))
            return with_reason(kWSLockFailed, file_name);
        // Another program saved meanwhile: what we locked is its old, removed file.
        if (!file->isAtItsName())
            continue;
        file_ = std::move(file);
        file_name_ = file_name;
        held_path_ = QFileInfo(file_name).absoluteFilePath();
        open_ = true;
        // Nobody else holds the project now: what a killed save left beside it is garbage.
        remove_abandoned_replacements(held_path_);
        return 0;
    }
    return with_reason(kWSFileBusy, file_name);
}

void WSArchive::close()
{
    open_ = false;
    file_.reset();
}

bool WSArchive::is_file_busy(const QString& file_name)
{
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        // Opening for writing would create a missing file, which then fails to open as a project.
        if (!QFileInfo::exists(file_name))
            return false;
        LockedFile file(file_name);
        if (!file.open(QIODevice::ReadWrite))
            return true;
        if (!file.lock(LockedFile::WriteLock, false))
            return true;
        // A file renamed over the name meanwhile is held by the program that saved it.
        if (!file.isAtItsName())
            continue;
        file.unlock();
        return false;
    }
    return true;
}

int WSArchive::try_open(const QString& file_name, QString* reason)
{
    if (!QFileInfo::exists(file_name)) {
        // Opening it for writing would create it: the system's own answer to a reader.
        QFile missing(file_name);
        if (!missing.open(QIODevice::ReadOnly)) {
            *reason = missing.errorString();
            return int(missing.error());
        }
    }
    WSArchive trial;
    int result = kArchiveNotWellFormed;
    try {
        result = trial.open(file_name);
        *reason = trial.failure_reason();
    } catch (const std::exception& error) {
        *reason = to_qstring(error.what());
    }
    trial.close();
    return result;
}

int WSArchive::try_save_as(const QString& file_name, QString* reason)
{
    const QFileInfo target(file_name);
    if (target.exists()) {
        // Held and locked as a save would hold it (a folder, a file that may not be
        // written, one another program holds are refused here), then let go unchanged.
        WSArchive trial;
        const int held = trial.open_and_lock(file_name);
        *reason = trial.failure_reason();
        trial.close();
        return held;
    }
    if (is_read_only_folder(target.absolutePath())) {
        *reason = folder_read_only_reason();
        return QFileDevice::OpenError;
    }
    // A new file is written beside its name and renamed to it: the folder must take one.
    FileReplacement trial(file_name);
    if (!trial.open(-1)) {
        *reason = trial.errorString();
        return trial.error();
    }
    return 0; // the trial file goes with `trial`
}

// ---- reading ---------------------------------------------------------------------------

void WSArchive::reset()
{
    config_blocks_.clear();
    kept_pieces_.clear();
    clear();
    project_settings_ = QDomElement();
    freeconfno_ = QDomElement();
    configurations_ = QDomElement();
}

int WSArchive::open(const QString& file_name)
{
    const int held = open_and_lock(file_name);
    if (held != 0)
        return failure(held, file_name);
    reset();
    file_->seek(0);
    QByteArray raw;
    std::string too_large;
    if (!read_bounded(*file_, raw, too_large, limits())) {
        open_ = false;
        return refused(file_name, too_large);
    }
    // Blocks are cut out and their keys read from the raw text, so an older file in
    // another encoding is taken as the UTF-8 that is written back.
    std::string not_decoded;
    QByteArray bytes = utf8_text(raw, not_decoded);
    if (!not_decoded.empty()) {
        open_ = false;
        return refused(file_name, not_decoded);
    }

    // Configurations are never parsed here: they are kept as text.
    QByteArray outside;
    std::vector<StoredBlock> blocks = cut_out_configurations(bytes, outside);
    // The reader's lines are the file's: decoding took out the declaration's.
    const int lines_before = lines_of_declaration(raw, bytes);
    if (!outside.isNull() && !reads_as_xml(outside)) {
        open_ = false;
        return with_reason(kArchiveNotWellFormed, file_name, damaged_project_reason(outside, QString(), lines_before));
    }
    QBuffer buffer(&bytes);
    int parsed = kArchiveNotWellFormed;
    try {
        parsed = load_device(buffer);
    } catch (...) {
        open_ = false;
        throw;
    }
    if (parsed != 0) {
        open_ = false;
        const QString reason = to_qstring(load_error());
        return with_reason(parsed, file_name,
                           outside.isNull() ? damaged_project_reason(raw, reason)
                                            : damaged_project_reason(outside, reason, lines_before));
    }
    raw.clear();
    std::string after;
    for (StoredBlock& block : blocks)
        keep_config_block(std::move(block), after);
    make_sure_of_sections();
    return 0;
}

std::vector<WSArchive::StoredBlock> WSArchive::cut_out_configurations(QByteArray& bytes, QByteArray& outside)
{
    std::vector<StoredBlock> blocks;
    outside = QByteArray();
    XmlElementSpan xml_section;
    const int found_section = find_configurations_section(bytes, xml_section);
    if (found_section == 0)
        return blocks;
    if (found_section > 0) {
        const QByteArray text = bytes.mid(xml_section.start, xml_section.end - xml_section.start);
        bytes.replace(xml_section.start, xml_section.end - xml_section.start, kEmptyConfigurations);
        // A part of a well-formed document is one itself.
        std::vector<XmlElementSpan> found;
        find_xml_elements(text, QString::fromLatin1(kConfigurationTag), -1, found);
        for (const XmlElementSpan& block : found) {
            StoredBlock stored;
            stored.bytes = text.mid(block.start, block.end - block.start);
            stored.id = block.attributes.value(QLatin1String("id")).toString();
            blocks.push_back(std::move(stored));
        }
        return blocks;
    }
    // A file that is not well-formed may be damaged inside a stored configuration only, which
    // the rest of the project need not share: its markup is read as it stands. Damage that
    // no block confines (markup between blocks, a reference to an entity nobody defined in a
    // device's record) stays in `outside`, and the project is refused for it.
    outside = bytes;
    const MarkupSection section = find_markup_blocks(bytes, kConfigurationsTag, kConfigurationTag);
    if (!section.found)
        return blocks;
    int line = 1;
    int counted = 0; // the bytes before `line`
    const auto line_at = [&](int at) {
        line += bytes.mid(counted, at - counted).count('\n');
        counted = at;
        return line;
    };
    // What damage left between two blocks (a block whose start tag broke, a stray end tag) is
    // kept in its place, as the blocks are.
    const auto keep_between = [&](int from, int to, bool first, bool last) {
        if (!between_piece(bytes, from, to, first, last))
            return;
        StoredBlock piece;
        piece.bytes = bytes.mid(from, to - from);
        piece.between = true;
        piece.line = line_at(from);
        piece.id = block_key(piece.bytes, 0);
        piece.damage = xml_damage("<p>" + piece.bytes + "</p>", piece.line);
        blocks.push_back(std::move(piece));
        blank_out(outside, from, to);
    };
    int previous_end = section.content_start;
    for (const MarkupBlock& found : section.blocks) {
        keep_between(previous_end, found.start, &found == &section.blocks.front(), false);
        previous_end = found.end;
        StoredBlock block;
        block.bytes = bytes.mid(found.start, found.end - found.start);
        block.complete = found.closed;
        block.line = line_at(found.start);
        // The finder has read most blocks as XML already: their start tag alone gives the key.
        block.id = block_key(block.bytes, found.start_tag_end - found.start);
        if (!found.reads && !(found.closed && reads_as_one_element(block.bytes)))
            block.damage = xml_damage(block.bytes, block.line);
        // One without its end tag runs to where the next block starts: the blanks before that
        // are the section's.
        if (!found.closed)
            while (!block.bytes.isEmpty() && is_blank_byte(block.bytes.back()))
                block.bytes.chop(1);
        blocks.push_back(std::move(block));
        blank_out(outside, found.start, found.end);
    }
    if (section.content_end > section.content_start)
        keep_between(previous_end, section.content_end, section.blocks.empty(), true);
    bytes.replace(section.start, section.end - section.start, kEmptyConfigurations);
    return blocks;
}

void WSArchive::keep_config_block(StoredBlock block, std::string& after)
{
    const std::string key = to_std_string(block.id);
    if (!block.between && block.complete && block.damage.isEmpty() && !key.empty()) {
        config_blocks_[key] = std::move(block.bytes);
        after = key;
        return;
    }
    // Loaded, it would read as something the file does not say, or could not be found again;
    // it stays as the user wrote it, where it stood, to be mended or deleted by hand.
    const QByteArray id = block.id.toUtf8();
    const QString why = block.damage.isEmpty() ? QStringLiteral("line %1: no id").arg(block.line) : block.damage;
    if (block.between)
        qWarning("WSArchive: what stands between the stored configurations at line %d is no configuration that "
                 "reads%s (%s): it is kept in the file as it stands",
                 block.line, id.isEmpty() ? "" : qPrintable(QStringLiteral(" (\"%1\")").arg(block.id)),
                 qUtf8Printable(why));
    else if (id.isEmpty())
        qWarning("WSArchive: a stored configuration without an id, line %d, is not loaded (%s), and kept in the "
                 "file as it stands",
                 block.line, qUtf8Printable(why));
    else
        qWarning("WSArchive: the stored configuration \"%s\" is not well-formed XML (%s): it is not loaded, "
                 "and kept in the file as it stands",
                 id.constData(), qUtf8Printable(why));
    kept_pieces_.push_back({after, 2, key, std::move(block.bytes)});
}

bool WSArchive::keeps_unread_block(const std::string& key) const
{
    return std::any_of(kept_pieces_.begin(), kept_pieces_.end(),
                       [&](const KeptPiece& piece) { return piece.key == key; });
}

void WSArchive::set_aside_block(const std::string& key)
{
    const auto block = config_blocks_.find(key);
    if (block == config_blocks_.end())
        return;
    kept_pieces_.push_back({key, 0, key, std::move(block->second)});
    config_blocks_.erase(block);
}

QByteArray WSArchive::utf8_text(const QByteArray& raw, std::string& not_decoded)
{
    bool named = false;
    QString decoded;
    not_decoded.clear();
    if (!may_be_utf8(raw, named))
        return to_utf8_document(raw, not_decoded);
    if (decode_utf8(raw, decoded))
        return raw; // as it stands, declaration and all
    // The encoding is that of the text around the stored configurations, which the reader
    // cuts out: bytes that are no UTF-8 inside one of them are its damage.
    const MarkupSection section = find_markup_blocks(raw, kConfigurationsTag, kConfigurationTag);
    QByteArray outside;
    int from = 0;
    bool utf8_inside = false; // a block holds UTF-8 beyond ASCII
    for (const MarkupBlock& block : section.blocks) {
        outside += raw.mid(from, block.start - from);
        const QByteArray bytes = raw.mid(block.start, block.end - block.start);
        utf8_inside = utf8_inside || (beyond_ascii(bytes) && decode_utf8(bytes, decoded));
        from = block.end;
    }
    outside += raw.mid(from);
    // Text of ASCII alone names no encoding: then a block that is UTF-8 names it.
    if (decode_utf8(outside, decoded) && (named || beyond_ascii(outside) || utf8_inside))
        return raw;
    return to_utf8_document(raw, not_decoded);
}

void WSArchive::make_sure_of_sections()
{
    QDomElement root = documentElement();
    if (root.isNull()) {
        root = createElement(QStringLiteral("TAVRIN_WORKSPACE"));
        appendChild(root);
    }
    const auto child = [&](const QString& name) {
        QDomElement element = root.firstChildElement(name);
        if (element.isNull()) {
            element = createElement(name);
            root.appendChild(element);
        }
        return element;
    };
    devices_.attach(child(QStringLiteral("devices")));
    virtual_devices_.attach(child(QStringLiteral("virtual-devices")));
    configurations_ = child(QStringLiteral("configurations"));
    assignments_.attach(child(QStringLiteral("assignments")));
    project_settings_ = child(QStringLiteral("project-settings"));
    freeconfno_ = child(QStringLiteral("freeconfno"));
    unidentified_objects_.attach(child(QStringLiteral("unidentified-objects")));
}

// ---- writing ---------------------------------------------------------------------------

int WSArchive::create(const QString& file_name)
{
    const bool existed = QFileInfo::exists(file_name);
    const int held = open_and_lock(file_name);
    if (held != 0)
        return failure(held, file_name);
    reset();
    make_sure_of_sections();
    // A project that could not be written is reported, not left empty on disk unnoticed.
    failure_reason_.clear();
    const int written = write_document();
    if (written == 0)
        return 0;
    // Let go at once: a file still held would take the empty project at the next save
    // (the close of its workspace), when the cause may have cleared, while the user was
    // told that none was created. A file that existed keeps its bytes.
    if (existed)
        close();
    else
        discard_new_file();
    return failure(written, file_name);
}

QByteArray WSArchive::configurations_text() const
{
    // Blocks in key order; each kept piece after the block that read before it in the file
    // (pieces of one place in the file's order), so that it stands between its neighbours.
    struct Entry {
        const std::string* place;
        int rank;
        size_t order;
        const QByteArray* bytes;
    };
    std::vector<Entry> entries;
    entries.reserve(config_blocks_.size() + kept_pieces_.size());
    for (const auto& [key, bytes] : config_blocks_)
        entries.push_back({&key, 1, 0, &bytes});
    for (size_t i = 0; i < kept_pieces_.size(); ++i)
        entries.push_back({&kept_pieces_[i].after, kept_pieces_[i].rank, i, &kept_pieces_[i].bytes});
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        const int places = a.place->compare(*b.place);
        if (places != 0)
            return places < 0;
        return a.rank != b.rank ? a.rank < b.rank : a.order < b.order;
    });
    QByteArray text = kConfigurationsStart;
    for (const Entry& entry : entries) {
        text += *entry.bytes;
        text += '\n';
    }
    text += kConfigurationsEnd;
    return text;
}

bool WSArchive::write_file_bytes(QFileDevice& file, const QByteArray& bytes)
{
    return write_whole(file, bytes);
}

int WSArchive::write_failure(int code, const QString& reason)
{
    return with_reason(code, file_name_, reason);
}

int WSArchive::write_failure(const QFileDevice& file, QFileDevice::FileError fallback)
{
    const QFileDevice::FileError error = file.error();
    if (error == QFileDevice::NoError)
        return write_failure(fallback, qt_error_string(EIO));
    return write_failure(error, file.errorString());
}

int WSArchive::commit_replacement(FileReplacement& replacement, const QByteArray& bytes)
{
    if (!write_file_bytes(replacement.file(), bytes))
        return write_failure(replacement.file(), QFileDevice::WriteError);
    if (!replacement.commit())
        return write_failure(replacement.error(), replacement.errorString());
    return 0;
}

// The new bytes go into a temporary file beside the target, which is renamed over the
// target only once it is complete on disk: a failed save leaves the previous bytes whole.
int WSArchive::replace_file(const QString& target, int permission_bits, const QByteArray& bytes)
{
    FileReplacement replacement(target);
    if (!replacement.open(permission_bits))
        return write_failure(replacement.error(), replacement.errorString());
    return commit_replacement(replacement, bytes);
}

int WSArchive::write_in_place(const QByteArray& bytes)
{
    // Unbuffered, on the held descriptor: nothing of a failed write stays behind in a buffer,
    // to be written over the old bytes when the file is flushed or closed later.
    QFile direct;
    if (!direct.open(file_->handle(), QIODevice::ReadWrite | QIODevice::Unbuffered, QFileDevice::DontCloseHandle))
        return write_failure(direct, QFileDevice::OpenError);
    // Kept to be written back should the disk fail midway (an I/O error).
    QByteArray previous;
    if (const int unread = read_previous(direct.handle(), previous); unread != 0)
        return write_failure(QFileDevice::ReadError, qt_error_string(unread));
    // Not one old byte is overwritten before the whole new text has room: a disk without it
    // leaves the previous project as it was.
    const int reserved = reserve_room(direct.handle(), bytes.size());
    if (reserved != 0)
        return write_failure(QFileDevice::WriteError, qt_error_string(reserved));
    if (!direct.seek(0))
        return write_failure(direct, QFileDevice::PositionError);
    int written = 0;
    if (!write_file_bytes(direct, bytes))
        written = write_failure(direct, QFileDevice::WriteError);
    else if (!direct.resize(bytes.size()))
        written = write_failure(direct, QFileDevice::ResizeError);
    else if (::fsync(direct.handle()) != 0)
        written = write_failure(QFileDevice::WriteError, qt_error_string(errno));
    if (written != 0 && !put_back(direct.handle(), previous))
        qWarning("WSArchive: the previous bytes of %s could not be written back either", qUtf8Printable(held_path_));
    return written;
}

int WSArchive::rewrite_file()
{
    failure_reason_.clear();
    const int written = write_document();
    return written != 0 ? failure(written, file_name_) : 0;
}

int WSArchive::write_document()
{
    if (!file_)
        return write_failure(kWSLockFailed);
    // Other programs reading a copy of the project hold the shared lock: wait for them.
    WriteLockGuard exclusive(*file_);
    if (!exclusive.locked())
        return write_failure(kWSLockFailed);

    QByteArray text;
    QBuffer buffer(&text);
    const int saved = save_device(buffer);
    buffer.close();
    if (saved != 0)
        return write_failure(saved, translated("не хватает памяти для текста проекта"));
    // Found as XML: a comment the project keeps may name the section too.
    XmlElementSpan section;
    MarkupSpan markup;
    if (find_configurations_section(text, section) > 0)
        text.replace(section.start, section.end - section.start, configurations_text());
    else if (find_markup_element(text, kConfigurationsTag, 0, markup))
        text.replace(markup.start, markup.end - markup.start, configurations_text());

    // The file is never truncated in place while a new version can be made beside it: that
    // is renamed over it while still exclusively locked, so the name stays locked throughout
    // and the previous bytes stay whole until the new ones are on disk. The old file's
    // permission bits are kept; a symbolic link to the project keeps pointing at it.
    FileReplacement replacement(held_path_);
    if (!replacement.open(permission_bits_of(*file_))) {
        // A project the user may write in a folder he may not: written in place, still
        // under the exclusive lock. Not when the held file is no longer the project (the
        // held file of an earlier save keeps the name it was written under).
        if (!file_->isAt(held_path_))
            return write_failure(replacement.error(), replacement.errorString());
        return write_in_place(text);
    }
    const int replaced = commit_replacement(replacement, text);
    if (replaced != 0)
        return replaced;
    exclusive.dismiss();
    file_ = replacement.take_file(); // the old handle, and its lock, go with the old file
    if (!file_->lock(LockedFile::ReadLock, true))
        return write_failure(kWSLockFailed);
    return 0;
}

void WSArchive::discard_new_file()
{
    // Only the empty file this archive made, still at its name: never what another
    // program put there meanwhile.
    if (file_ && file_->size() == 0 && file_->isAt(held_path_))
        QFile::remove(held_path_);
    close();
}

int WSArchive::save_as(const QString& file_name)
{
    // Under its own name it is a plain save: a second hold of the same file would take it
    // for one that another program holds.
    if (open_ && same_file(file_name, held_path_)) {
        file_name_ = file_name;
        return rewrite_file();
    }
    // The current file stays held until the new one is written, so that a save that fails
    // goes back to it without a moment in which another program could take it.
    std::unique_ptr<LockedFile> previous_file = std::move(file_);
    const QString previous_name = file_name_;
    const QString previous_path = held_path_;
    const bool previous_open = open_;
    const bool existed = QFileInfo::exists(file_name);

    int result = open_and_lock(file_name);
    if (result == 0) {
        // A project that could not be written under its new name is reported as not saved.
        result = write_document();
        if (result != 0 && !existed)
            discard_new_file();
    }
    if (result != 0) {
        file_ = std::move(previous_file);
        file_name_ = previous_name;
        held_path_ = previous_path;
        open_ = previous_open;
        return failure(result, file_name);
    }
    return 0; // the previous file's lock goes with `previous_file`
}

int WSArchive::write_copy(const QString& destination, const QByteArray& bytes)
{
    // Never overwrite a project that another program holds open.
    if (is_special_file(destination))
        return not_regular(destination);
    LockedFile existing(destination);
    if (QFileInfo::exists(destination) && existing.open(QIODevice::ReadOnly) &&
        !existing.lock(LockedFile::WriteLock, false))
        return with_reason(kWSFileBusy, destination);
    if (is_read_only_file(destination))
        return with_reason(QFileDevice::OpenError, destination, read_only_reason());
    return replace_file(destination, permission_bits_of(destination), bytes);
}

int WSArchive::copy_and_open(const QString& source, const QString& destination)
{
    close();
    failure_reason_.clear();
    QByteArray bytes;
    for (int attempt = 0;; ++attempt) {
        LockedFile source_file(source);
        if (is_special_file(source))
            return failure(not_regular(source), source);
        if (!source_file.open(QIODevice::ReadOnly))
            return failure(with_reason(source_file.error(), source, source_file.errorString()), source);
        if (!holds_regular_file(source_file))
            return failure(not_regular(source), source);
        before_locking(source_file);
        ReadLockGuard shared(source_file);
        if (!shared.locked())
            return failure(with_reason(kWSLockFailed, source), source);
        // A save of the holder renamed its new file over the name meanwhile: these would
        // be the old bytes.
        if (!source_file.isAtItsName() && attempt + 1 < kOpenAttempts)
            continue;
        std::string too_large;
        if (!read_bounded(source_file, bytes, too_large, limits()))
            return refused(source, too_large);
        if (!shared.unlock())
            return failure(with_reason(kWSLockFailed, source), source);
        break;
    }

    // A copy onto the source itself would only destroy it: the bytes are already there.
    if (!same_file(source, destination)) {
        const int copied = write_copy(destination, bytes);
        if (copied != 0)
            return failure(copied, destination);
    }
    return open(destination);
}

// ---- objects and fields ----------------------------------------------------------------

WSArchive::Section& WSArchive::section(ISerializable& object)
{
    // Device records are known by the tag of their class: the file format names them so.
    const mko::io::IMetaobject* meta = object.metaobject();
    const std::string tag = meta ? meta->tag() : std::string();
    if (tag == "VRTDeviceInfo")
        return virtual_devices_;
    if (tag == "DeviceInfo")
        return devices_;
    if (dynamic_cast<DeviceConfig_envelope*>(&object) || dynamic_cast<mko::core::DeviceConfig*>(&object))
        throw exception("WSArchive::section: direct save/retrieve of this class is not allowed");
    if (dynamic_cast<Assignment*>(&object))
        return assignments_;
    return unidentified_objects_;
}

void WSArchive::update(ISerializable& object)
{
    const std::string id = object.id();
    if (id.empty())
        throw exception("WSArchive::update: empty id");
    Section& target = section(object);

    QDomElement element = createElement(QStringLiteral("temp-elem-name"));
    write_object(element, object);

    const QDomElement existing = target.find(to_qstring(id));
    if (!existing.isNull()) {
        existing.parentNode().replaceChild(element, existing);
    } else if (target.wrapped()) {
        QDomElement ptr = createElement(QStringLiteral("ptr"));
        ptr.appendChild(element);
        target.sequence().appendChild(ptr);
    } else {
        target.sequence().appendChild(element);
    }
    target.reindex();
}

void WSArchive::retrieve(ISerializable& object)
{
    const std::string id = object.id();
    if (id.empty())
        throw exception("WSArchive::update: empty id");
    const QDomElement existing = section(object).find(to_qstring(id));
    if (!existing.isNull())
        read_object(existing, object);
}

void WSArchive::write_field_in_place(QDomElement& element, ISerializable& object, IField& field)
{
    QDomElement parent = element.parentNode().toElement();
    MKO_CHECK(!parent.isNull());
    const QDomElement last_before = parent.lastChildElement();
    write_field(parent, object, field);
    QDomElement written = parent.lastChildElement();
    // A skipped field, or one written as an attribute, adds no element to put in place.
    if (written == last_before)
        return;
    parent.replaceChild(written, element);
    element = written;
}

void WSArchive::read_field_in_place(const QDomElement& element, ISerializable& object, IField& field)
{
    read_field(element.parentNode().toElement(), object, field);
}

} // namespace mko::io
