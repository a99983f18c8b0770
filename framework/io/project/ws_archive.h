#pragma once
// The archive of the project file (*.mkows). It holds one project file open and locked
// for as long as the project is open, keeps the file's document in memory with a fixed
// set of sections, and keeps every stored configuration as an opaque block of XML text
// under its configuration key: blocks are cut out before the document is parsed and
// spliced back byte for byte when the file is written.
//
// Results: 0, a QFileDevice::FileError code, 100 (not well-formed), 101 (a lock not
// obtained or released, or the document text not completely written into memory),
// 102 (another program holds the file). In throwing mode these become QFileError,
// the parser's std::runtime_error and QFileLockError.

#include "framework/io/archive.h"
#include "framework/io/locked_file.h"

#include <QByteArray>
#include <QDomElement>
#include <QMap>
#include <QString>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace mko::io {

class FileReplacement;

enum WSArchiveResult {
    kWSLockFailed = 101,
    kWSFileBusy = 102,
};

class WSArchive : public DOMArchive {
public:
    // One section element of the root with its "sequence" of stored objects, indexed by id.
    class Section {
    public:
        explicit Section(WSArchive& owner, bool wrapped) : owner_(&owner), wrapped_(wrapped) {}

        void attach(const QDomElement& element);
        // By reference: a field written in place of the section replaces it here too
        // (then reindex).
        QDomElement& element() { return element_; }
        // Created and appended when missing.
        QDomElement sequence();
        void reindex();
        // The object element with that id, or a null element.
        QDomElement find(const QString& id) const;
        // Every item of the sequence is a "ptr" element that holds the object element.
        bool wrapped() const { return wrapped_; }

    private:
        WSArchive* owner_;
        QDomElement element_;
        QDomElement sequence_;
        QMap<QString, QDomElement> index_;
        bool wrapped_;
    };

    // Configuration key (Windows-1251) to block; keys ordered byte by byte, unsigned.
    using ConfigBlocks = std::map<std::string, QByteArray>;
    // A piece of the section of stored configurations that is no block that reads (a damaged
    // block, one without its end tag or its key, a misspelt start tag, a stray end tag), kept
    // as the file spelt it. It is written back where it stood: after the block that read
    // before it in the file (`after`, empty: before every block), and never removed by the
    // program. Several may share a key.
    struct KeptPiece {
        std::string after;
        // Among the pieces after one key: 0 for a block set aside after it was read (it stands
        // at its own key, before a block stored under that key since), 2 for the others.
        int rank = 2;
        std::string key; // the key its start tag names; empty when it names none
        QByteArray bytes;
    };
    using KeptPieces = std::vector<KeptPiece>;

    WSArchive();
    ~WSArchive() override;
    WSArchive(const WSArchive&) = delete;
    WSArchive& operator=(const WSArchive&) = delete;

    int open(const QString& file_name);
    // Holds the file (created when missing) and writes a new empty project into it. When
    // that write fails the file is let go: one it made is removed again, one that existed
    // keeps its bytes.
    int create(const QString& file_name);
    int rewrite_file();
    // Holds and writes the new file; when it cannot be held or written, the current one
    // is still held, never let go meanwhile, and a file made for the new name is removed.
    int save_as(const QString& file_name);
    // Copies the source's bytes to the destination and opens the destination.
    int copy_and_open(const QString& source, const QString& destination);
    void close();
    // True when another program (or another handle) holds the file. A missing file is not busy.
    static bool is_file_busy(const QString& file_name);
    // Whether the file would open now as a project (held, locked, read and parsed, then let
    // go): 0, or the code open() would give, with its reason in `reason`. A missing file is
    // refused with the system's text, never created.
    static int try_open(const QString& file_name, QString* reason);
    // Whether a project could be saved as the file now, nothing written: 0, or the code
    // save_as would give (a folder, a file that may not be written or that another
    // program holds, a folder that takes no new file), with its reason in `reason`.
    static int try_save_as(const QString& file_name, QString* reason);

    QString file_name() const { return file_name_; }
    bool is_open() const { return open_; }
    // Why the last open, create, copy or save failed, in the user's words: the system's
    // text of a file error, a file that is no project or a damaged one (with the place),
    // a project that another program holds. Empty after one that succeeded.
    QString failure_reason() const { return failure_reason_; }

    // The section of the object's class. Throws for configurations and their envelopes.
    Section& section(ISerializable& object);
    // Writes the object into its section, replacing the element with its id.
    void update(ISerializable& object);
    // Reads the object from the element with its id; unchanged when there is none.
    void retrieve(ISerializable& object);
    // Writes the field as a new element in the place of `element`, which then refers to it.
    void write_field_in_place(QDomElement& element, ISerializable& object, IField& field);
    // Reads the field from the parent of `element`.
    void read_field_in_place(const QDomElement& element, ISerializable& object, IField& field);

    Section& devices_section() { return devices_; }
    Section& assignments_section() { return assignments_; }
    QDomElement& project_settings_element() { return project_settings_; }
    QDomElement& freeconfno_element() { return freeconfno_; }
    ConfigBlocks& config_blocks() { return config_blocks_; }
    // The pieces that are no block that reads, kept as the file spelt them, in the file's order.
    const KeptPieces& kept_pieces() const { return kept_pieces_; }
    // Whether a kept piece names the key: a stored configuration the file holds but that does not read.
    bool keeps_unread_block(const std::string& key) const;
    // The block of the key, read from the file, that does not read after all (a value its
    // description holds): it is kept as it stands, at its place, and no longer read.
    void set_aside_block(const std::string& key);

protected:
    // Writes the new file's bytes; a seam for tests of failed writes.
    virtual bool write_file_bytes(QFileDevice& file, const QByteArray& bytes);
    // Called between opening a project file and locking it; a seam for tests of another
    // program that saves the project at that moment.
    virtual void before_locking(LockedFile&) {}

private:
    // Returns raw codes; the public operations report them (failure()).
    int open_and_lock(const QString& file_name);
    int write_copy(const QString& destination, const QByteArray& bytes);
    int replace_file(const QString& target, int permission_bits, const QByteArray& bytes);
    int commit_replacement(FileReplacement& replacement, const QByteArray& bytes);
    // Writes the document into the held file; raw codes, the reason kept.
    int write_document();
    // Overwrites the held file (a folder that takes no new file), flushed and synced.
    int write_in_place(const QByteArray& bytes);
    // Lets go of a file that create or save_as made and could not write, and removes it.
    void discard_new_file();
    // Keeps the reason of a failed write (`reason`, else the text of the code) and returns the code.
    int write_failure(int code, const QString& reason = QString());
    // The same with the file's own error and text; `fallback` when it reports none.
    int write_failure(const QFileDevice& file, QFileDevice::FileError fallback);
    void reset();
    void make_sure_of_sections();
    // A stored configuration as the file holds it, and its key; or what stands between two.
    struct StoredBlock {
        QByteArray bytes;
        QString id;
        bool complete = true; // ends with its closing tag
        bool between = false; // no block: what damage left between two blocks
        QString damage;       // why it does not read as XML on its own; empty when it does
        int line = 0;         // of the file, where it starts
    };
    // Replaces the section of stored configurations in the file's bytes by its empty form
    // and returns its blocks. A text that is no well-formed document is read as its markup
    // stands; `outside` is then the text with the blocks' bytes blanked out (line breaks
    // kept), which must read as XML for the project to open. Null for a well-formed text.
    static std::vector<StoredBlock> cut_out_configurations(QByteArray& bytes, QByteArray& outside);
    // Keeps the block or piece; `after` is the key of the last block read before it.
    void keep_config_block(StoredBlock block, std::string& after);
    // The file's bytes as the UTF-8 the archive reads: a text that would be UTF-8 but for
    // bytes inside stored configurations is taken as UTF-8 (those blocks are damaged), so
    // that one stray byte in one block never changes how the whole project reads.
    static QByteArray utf8_text(const QByteArray& raw, std::string& not_decoded);
    QByteArray configurations_text() const;
    int failure(int code, const QString& file_name);
    // Keeps the reason of a failed open (`reason`, else the text of the code) and returns the code.
    int with_reason(int code, const QString& file_name, const QString& reason = QString());
    // A file beyond the reader limits: 100, or the reason thrown.
    int refused(const QString& file_name, const std::string& reason);
    // A pipe, a socket or a device named as a project: its open or its read would never end.
    int not_regular(const QString& file_name);


    QString file_name_;
    QString held_path_; // absolute, taken when the file was held
    QString failure_reason_;
    bool open_ = false;
    std::unique_ptr<LockedFile> file_;
    Section devices_{*this, true};
    Section virtual_devices_{*this, false};
    Section assignments_{*this, false};
    Section unidentified_objects_{*this, false};
    QDomElement project_settings_;
    QDomElement freeconfno_;
    QDomElement configurations_;
    ConfigBlocks config_blocks_;
    // What does not read, kept as the file spelt it so that the user may mend it: never
    // loaded, and written back as it stands, each piece, also where a block that reads, or a
    // configuration stored since, has the same key.
    KeptPieces kept_pieces_;
};

} // namespace mko::io
