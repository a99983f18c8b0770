#pragma once
// The XML archive: writes one persistent object into a DOM document and reads it back,
// and moves the document to and from files and other devices.
//
// Files hold the document indented by two blanks, in UTF-8, without an XML declaration.
// Reading honours an encoding that a file declares and reads a file that declares none
// as Windows-1251 when it is not UTF-8, so older files still open (document_encoding.h).

#include "framework/io/metaobject_interface.h"
#include "framework/io/reader_limits.h"
#include "framework/io/serializable.h"

#include <QDomDocument>
#include <QString>

#include <string>

class QIODevice;
class QFileDevice;

namespace mko::io {

class IType;
class IAtomType;
class IPointerType;
class IContainerType;

// Result codes of the file and device operations.
enum ArchiveResult {
    kArchiveOk = 0,
    // 1..14: QFileDevice::FileError of the failing step (2 also: size differs after writing)
    kArchiveSizeMismatch = 2,
    kArchiveNotWellFormed = 100,
    kArchiveShortDeviceWrite = 101,
};

class IArchive {
public:
    virtual ~IArchive() = default;
    virtual void write(ISerializable& object) = 0;
    virtual void read(ISerializable& object) = 0;
    virtual int load(const QString& file_name) = 0;
    virtual int save(const QString& file_name) = 0;
};

class DOMArchive : public IArchive, public QDomDocument {
public:
    DOMArchive() = default;

    // Makes the document element the object's element. One object per archive.
    void write(ISerializable& object) override;
    // Reads the object from the document element, whatever its tag. On an empty document
    // only the object's before_load() runs: check the load result first.
    void read(ISerializable& object) override;

    int load(const QString& file_name) override;
    // Replaces the file only once the whole document is on disk: a failed save leaves
    // the previous file as it was.
    int save(const QString& file_name) override;
    // Opens the device for reading unless it is an open file (a buffer rereads from its start).
    int load_device(QIODevice& device);
    // Writes the document text; 0, or 101 when the device took fewer bytes. No flush, no close.
    int save_device(QIODevice& device);

    // File errors throw (QFileError, std::runtime_error) instead of returning codes.
    void set_throw_on_error(bool throw_on_error) { throw_on_error_ = throw_on_error; }
    // Object elements carry the attribute "id" of objects that have one.
    void set_write_ids(bool write_ids) { write_ids_ = write_ids; }
    bool throw_on_error() const { return throw_on_error_; }
    // Bounds of what load() and load_device() accept and read() builds (default_reader_limits()).
    void set_limits(const ReaderLimits& limits) { limits_ = limits; }
    const ReaderLimits& limits() const { return limits_; }
    // Why the last load refused its text (8-bit); empty after a successful one.
    const std::string& load_error() const { return load_error_; }

    // The document as written to files.
    QByteArray to_bytes() const;

    void write_object(QDomElement& element, ISerializable& object);
    void write_element(QDomElement& element, ISerializable& object, IMetaobject& metaobject);
    void write_field(QDomElement& element, ISerializable& object, IField& field);

    void read_object(const QDomElement& element, ISerializable& object);
    void read_element(const QDomElement& element, ISerializable& object, IMetaobject& metaobject);
    void read_field(const QDomElement& element, ISerializable& object, IField& field);

protected:
    bool write_ids_ = false;

private:
    // A value of any kind into `element`; an object goes into a new child element first,
    // tagged `object_tag` until the object names it.
    void write_value(QDomElement& element, IType& type, void* value, const QString& object_tag);
    void write_atom_text(QDomNode& node, const IAtomType& type, const void* member);
    void write_pointer(QDomElement& element, const IPointerType& type, void* member);
    void write_container(QDomElement& element, const IContainerType& type, void* member);

    // A value of any kind from `element`; an object from `object_element`.
    void read_value(const QDomElement& element, const QDomElement& object_element, IType& type, void* value);
    void read_atom_text(const QDomElement& element, const IAtomType& type, void* member);
    void read_pointer(const QDomElement& element, const IPointerType& type, void* member);
    void read_container(const QDomElement& element, const IContainerType& type, void* member);

    int parse(QIODevice& device);
    int file_error(const QFileDevice& file);

    bool throw_on_error_ = false;
    ReaderLimits limits_ = default_reader_limits();
    std::string load_error_;
};

// The key under which the project stores a configuration: "cfg.<mode>.<device>.<number>".
std::string make_config_key(const std::string& mode_text, const std::string& device_id_text, int config_number);

} // namespace mko::io
