/*
 * Checks that DOMArchive carries objects through XML files and devices unchanged, and how it
 * reports what it cannot read or write. initTestCase() saves one fully filled object, loads it
 * into a second object and writes that one into another archive, so later tests can compare the
 * two documents field by field. The first document also serves as a ready sample for the tests of
 * saving. Failures are mostly tried twice, first as a returned code and then, after
 * set_throw_on_error(true), as an exception with its text. Two small groups at the end cover the
 * configuration key and the texts of lock errors.
 */
#include "framework/core/base/text.h"
#include "framework/io/archive.h"
#include "framework/io/file_errors.h"
#include "tests/framework/io/fixtures.h"
#include "tests/framework/io/xml_text.h"
#include "tests/support/file_test_main.h"
#include "tests/support/files.h"

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>
#include <QTextCodec>

#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using fixture::file_bytes;
using fixture::element_text;

namespace {

// Every field holds something other than its default.
void fill(fixture::Everything& object)
{
    object.attribute = -12;
    object.word = 0xABCD;
    object.count = 123456;
    // An eighth is exact in binary, so rounding cannot blur the comparison of the two documents.
    object.ratio = 0.125;
    // Mixes Cyrillic with characters that have a meaning in XML, so both the encoding and the
    // escaping are put to work.
    object.name = cp1251("Канал <1> & \"Ёж\"");
    object.power = true;
    object.flag = true;
    object.bus = fixture::BusType::VXI;
    object.plain = fixture::Plain::B;
    object.inner.number = 77;
    object.inner.label = cp1251("внутри");
    object.absent = nullptr;
    auto* square = new fixture::Square;
    square->colour = 1;
    square->corners = 4;
    square->side = 10;
    object.shape = square;
    object.numbers_owned = new std::vector<int>{-1, 0, 1};
    object.words = {0, 0xFFFF, 0x1234};
    // The empty string and the one with a space inside show whether item boundaries survive; a
    // list split on blanks would come back with a different count.
    object.strings = {"", cp1251("две строки"), "x"};
    object.inners.resize(2);
    object.inners[0].number = 1;
    object.inners[1].label = "second";
    auto* circle = new fixture::Circle;
    circle->radius = -3.75;
    // The null entry stands between two objects of different classes, so its slot must be kept and
    // each neighbour must come back as its own class.
    object.shapes = {circle, nullptr, new fixture::Triangle};
    // The rows have lengths 0, 1 and 2, so the empty one must be kept and the lengths cannot be
    // taken from the first.
    object.rows = {{}, {1}, {2, 3}};
    object.bits[0][0] = object.bits[1][31] = object.bits[2][5] = true;
    // Gives -200, -100, 0, 100, 200 and 300, so the table has both signs and a zero, and no two
    // entries are alike.
    for (int i = 0; i < 6; ++i)
        object.table[i] = i * 100 - 200;
}

// Accepts at most four bytes per call and reports that as success: a write of 10 returns 4, a
// write of 3 returns 3. A caller notices the loss only by comparing the returned count with the
// size it asked for.
class ShortWriteDevice : public QIODevice {
protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 size) override { return size > 4 ? 4 : size; }
};

} // namespace

class ArchiveFilesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void round_trip_through_file_data();
    void round_trip_through_file();
    void file_is_utf8_without_declaration();
    void declared_windows_1251_file_reads();
    void file_read_in_the_encoding_it_names_data();
    void file_read_in_the_encoding_it_names();
    void saving_over_a_longer_file_leaves_no_tail();
    void missing_file();
    void malformed_file();
    void other_than_a_regular_file_is_refused_data();
    void other_than_a_regular_file_is_refused();
    void unwritable_location_data();
    void unwritable_location();
    void devices();
    void config_key_data();
    void config_key();
    void lock_error_texts_data();
    void lock_error_texts();

private:
    QTemporaryDir dir_;
    // Filled once in initTestCase(). The tests only save it or read from it, so they do not depend
    // on the order in which they run.
    mko::io::DOMArchive original_;
    mko::io::DOMArchive reread_;
};

// QTest runs this once before the tests. The classes are registered before an object is written or
// read, and the file is saved before the second archive loads it.
void ArchiveFilesTest::initTestCase()
{
    fixture::register_fixture_classes();
    QVERIFY(dir_.isValid());

    fixture::Everything object;
    fill(object);
    original_.write(object);
    const QString file = dir_.filePath(QStringLiteral("everything.xml"));
    QCOMPARE(original_.save(file), 0);

    mko::io::DOMArchive loaded;
    QCOMPARE(loaded.load(file), 0);
    fixture::Everything back;
    back.absent = new fixture::Inner; // "NULL" in the file must delete it
    // The file holds three words and the target starts with five. A reader that appended, or
    // overwrote just the leading entries, would leave nines behind and the documents would differ.
    back.words = {9, 9, 9, 9, 9};
    loaded.read(back);
    // Writing the object that was read brings both sides into the same form, so a loss in either
    // the writer or the reader shows up as a difference in text.
    reread_.write(back);
}

// Each name is both the row's title and the tag of the element to compare. The field called
// attribute is not listed, because it is stored as an XML attribute and is checked separately in
// each row.
void ArchiveFilesTest::round_trip_through_file_data()
{
    QTest::addColumn<QString>("field");
    for (const char* field : {"word", "count", "ratio", "name", "power", "flag", "bus", "plain", "inner", "absent",
                              "shape", "numbers_owned", "words", "strings", "inners", "shapes", "rows", "bits", "table"})
        QTest::newRow(field) << QString::fromLatin1(field);
}

void ArchiveFilesTest::round_trip_through_file()
{
    QFETCH(QString, field);
    // Stops a row whose tag the first document does not have, where the comparison below would
    // have nothing to compare.
    QVERIFY(!original_.documentElement().firstChildElement(field).isNull());
    QCOMPARE(element_text(reread_, field), element_text(original_, field));
    QCOMPARE(reread_.documentElement().attribute(QStringLiteral("attribute")), QStringLiteral("-12"));
}

void ArchiveFilesTest::file_is_utf8_without_declaration()
{
    const QByteArray bytes = file_bytes(dir_.filePath(QStringLiteral("everything.xml")));
    // Starting with the root tag rules out both a declaration and a byte-order mark.
    QVERIFY(bytes.startsWith("<Everything"));
    // In text content the ampersand and the opening angle bracket are escaped, while the closing
    // bracket and the quotes stay as they are.
    QVERIFY(bytes.contains(QStringLiteral("Канал &lt;1> &amp; \"Ёж\"").toUtf8()));
    QCOMPARE(bytes, original_.to_bytes());
}

void ArchiveFilesTest::declared_windows_1251_file_reads()
{
    const QString name = dir_.filePath(QStringLiteral("old.xml"));
    {
        // The inner block destroys the file object, which flushes and closes it, before the
        // archive loads the same path.
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<Inner label=\"");
        // to_std_string() yields Windows-1251 bytes, which is what the declaration just written
        // promises.
        file.write(to_std_string(QStringLiteral("Ошибка №1")).c_str());
        file.write("\"><number>2</number></Inner>\n");
    }
    mko::io::DOMArchive archive;
    QCOMPARE(archive.load(name), 0);
    fixture::Inner object;
    archive.read(object);
    QCOMPARE(to_qstring(object.label), QStringLiteral("Ошибка №1"));
    QCOMPARE(object.number, 2);

    // Written again it is plain UTF-8: no declaration may still name Windows-1251.
    QCOMPARE(archive.save(name), 0);
    mko::io::DOMArchive again;
    QCOMPARE(again.load(name), 0);
    QVERIFY(!again.to_bytes().contains("windows-1251"));
    fixture::Inner back;
    again.read(back);
    QCOMPARE(back.label, object.label);
}

void ArchiveFilesTest::file_read_in_the_encoding_it_names_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("refusal"); // empty: read

    const QString text = QStringLiteral("<Inner label=\"Ошибка №1\"><number>2</number></Inner>\n");
    const QByteArray cp1251_text = QTextCodec::codecForName("Windows-1251")->fromUnicode(text);
    const QByteArray utf16 = QTextCodec::codecForName("UTF-16LE")->fromUnicode(text);
    // The placeholder takes the encoding's name as the file gives it: utf-8 in lower case from a
    // declaration, UTF-8 or UTF-16LE from a byte-order mark.
    const QString not_utf8 = QStringLiteral("текст не в кодировке %1, названной в файле");
    QTest::newRow("Windows-1251 without a declaration") << cp1251_text << QString();
    QTest::newRow("Windows-1251, a declaration without an encoding")
        << QByteArray("<?xml version=\"1.0\"?>\n") + cp1251_text << QString();
    QTest::newRow("UTF-8 after its byte-order mark") << QByteArray("\xEF\xBB\xBF") + text.toUtf8() << QString();
    QTest::newRow("UTF-16 after its byte-order mark") << QByteArray("\xFF\xFE") + utf16 << QString();
    QTest::newRow("Windows-1251 that names UTF-8")
        << QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n") + cp1251_text << not_utf8.arg("utf-8");
    QTest::newRow("Windows-1251 after a byte-order mark of UTF-8")
        << QByteArray("\xEF\xBB\xBF") + cp1251_text << not_utf8.arg("UTF-8");
    // UTF-16 text has an even number of bytes, so the one extra byte leaves half a code unit at
    // the end.
    QTest::newRow("UTF-16 cut inside a character")
        << QByteArray("\xFF\xFE") + utf16 + QByteArray("\x20") << not_utf8.arg("UTF-16LE");
}

// Files of older programs, and files another editor left, are read as their text; a file
// whose bytes are no text of the encoding it names is refused, in both error modes, and left
// as it is.
void ArchiveFilesTest::file_read_in_the_encoding_it_names()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, refusal);
    const QString name = dir_.filePath(QStringLiteral("named.xml"));
    QVERIFY(fixture::write_file(name, bytes));

    mko::io::DOMArchive archive;
    if (!refusal.isEmpty()) {
        QCOMPARE(archive.load(name), int(mko::io::kArchiveNotWellFormed));
        QCOMPARE(to_qstring(archive.load_error()), refusal);
        mko::io::DOMArchive throwing;
        throwing.set_throw_on_error(true);
        QString thrown;
        try {
            throwing.load(name);
        } catch (const std::runtime_error& error) {
            thrown = to_qstring(error.what());
        }
        // Both values are passed to one arg() call, so a percent sign inside the path would not be
        // taken for a placeholder.
        QCOMPARE(thrown, QStringLiteral("Файл %1: %2").arg(name, refusal));
        QCOMPARE(file_bytes(name), bytes);
        return;
    }
    QCOMPARE(archive.load(name), 0);
    fixture::Inner object;
    archive.read(object);
    QCOMPARE(to_qstring(object.label), QStringLiteral("Ошибка №1"));
    QCOMPARE(object.number, 2);
}

// The long document is saved first and the short one over it. Without truncation the rest of the
// first would remain after the closing tag, and the exact byte comparison would fail.
void ArchiveFilesTest::saving_over_a_longer_file_leaves_no_tail()
{
    const QString name = dir_.filePath(QStringLiteral("shrink.xml"));
    QCOMPARE(original_.save(name), 0);
    fixture::NoFields small;
    mko::io::DOMArchive archive;
    archive.write(small);
    QCOMPARE(archive.save(name), 0);
    QCOMPARE(file_bytes(name), QByteArray("<NoFields>EMPTY</NoFields>\n"));
}

void ArchiveFilesTest::missing_file()
{
    const QString name = dir_.filePath(QStringLiteral("absent.xml"));
    mko::io::DOMArchive archive;
    QCOMPARE(archive.load(name), 5);

    archive.set_throw_on_error(true);
    try {
        archive.load(name);
        QFAIL("load must throw");
    } catch (const mko::utils::QFileError& e) {
        QCOMPARE(to_qstring(e.what()), QStringLiteral("Не могу открыть файл %1").arg(name));
        // An exception may be copied on its way to a handler, so the copy must carry the same
        // text.
        const mko::utils::QFileError copy(e);
        QCOMPARE(std::string(copy.what()), std::string(e.what()));
    }
}

void ArchiveFilesTest::malformed_file()
{
    const QString name = dir_.filePath(QStringLiteral("broken.xml"));
    {
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The number element is still open when the outer tag closes, so the text is not
        // well-formed although the file opens normally.
        file.write("<Inner><number>1</Inner>");
    }
    mko::io::DOMArchive archive;
    QCOMPARE(archive.load(name), 100);

    archive.set_throw_on_error(true);
    bool thrown = false;
    try {
        // Handlers are tried in order, so the more specific type stands first; after
        // std::runtime_error it could be caught there if it derives from it.
        archive.load(name);
    } catch (const mko::utils::QFileError&) {
        QFAIL("a parse error is not a file error");
    } catch (const std::runtime_error& e) {
        thrown = true;
        QVERIFY(std::string(e.what()).size() > 0);
    }
    QVERIFY(thrown);
}

void ArchiveFilesTest::other_than_a_regular_file_is_refused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("named pipe") << QStringLiteral("pipe");
    QTest::newRow("device") << QStringLiteral("device");
    QTest::newRow("folder") << QStringLiteral("folder");
}

void ArchiveFilesTest::other_than_a_regular_file_is_refused()
{
    QFETCH(QString, kind);
    // The device row keeps this path, while the other two kinds replace it with something made in
    // the temporary folder.
    QString name = QStringLiteral("/dev/null");
    if (kind == QLatin1String("pipe")) {
        name = dir_.filePath(QStringLiteral("pipe"));
        QVERIFY(::mkfifo(QFile::encodeName(name).constData(), 0600) == 0);
    } else if (kind == QLatin1String("folder")) {
        name = dir_.filePath(QStringLiteral("folder.xml"));
        QVERIFY(QDir().mkpath(name));
    }
    const QString refusal =
        QStringLiteral("Не могу открыть файл %1: это не обычный файл (канал, устройство или папка)").arg(name);

    // A reader waiting for a writer would hold its window or script for ever: the load runs
    // beside the test, which ends such a wait itself (a writer that comes and goes).
    auto refused = std::async(std::launch::async, [name] {
        // The code and the exception text are joined into one string, so a single comparison in
        // the test's own thread covers both modes.
        mko::io::DOMArchive archive;
        const int code = archive.load(name);
        archive.set_throw_on_error(true);
        try {
            archive.load(name);
        } catch (const std::exception& error) {
            return QStringLiteral("%1: %2").arg(code).arg(to_qstring(error.what()));
        }
        return QStringLiteral("%1: no error").arg(code);
    });
    // The verdict is taken before the loop below, which may itself release a stuck load and would
    // otherwise make it look punctual.
    const bool in_time = refused.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    // Opening the pipe for writing wakes a reader blocked in open, and closing it again gives that
    // reader an end of file. O_NONBLOCK keeps this thread from blocking when there is no reader.
    // The loop repeats because the two loads may each wait; when the load is already done, the
    // body does not run.
    while (refused.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        const int writer = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
    }
    // Checked after the loop because a failure returns from the test, and the destructor of a
    // future made by std::async waits for its thread to finish.
    QVERIFY2(in_time, "the load waited on the file");
    QCOMPARE(refused.get(), QStringLiteral("5: ") + refusal);
}

void ArchiveFilesTest::unwritable_location_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("permissions"); // of an existing file; -1: none there
    QTest::newRow("missing folder") << QStringLiteral("no-such-folder/x.xml") << -1;
    QTest::newRow("read-only file") << QStringLiteral("read-only.xml") << int(QFile::ReadOwner | QFile::ReadGroup);
}

void ArchiveFilesTest::unwritable_location()
{
    QFETCH(QString, name);
    QFETCH(int, permissions);
    const QString file = dir_.filePath(name);
    const QByteArray before = "<kept/>";
    if (permissions >= 0) {
        QFile existing(file);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write(before);
        // Closed before the write permission is taken away, so the bytes are already in the file
        // that the refused save must leave alone.
        existing.close();
        QVERIFY(QFile::setPermissions(file, QFile::Permissions(permissions)));
    }
    mko::io::DOMArchive archive;
    fixture::NoFields object;
    archive.write(object);
    QCOMPARE(archive.save(file), 5);

    archive.set_throw_on_error(true);
    try {
        archive.save(file);
        QFAIL("the save must be refused");
    } catch (const mko::utils::QFileError& error) {
        QCOMPARE(to_qstring(error.what()), QStringLiteral("Не могу открыть файл %1").arg(file));
    }
    if (permissions < 0) {
        QVERIFY(!QFile::exists(file));
    } else {
        QCOMPARE(file_bytes(file), before);
        // Hidden files are listed too, so a temporary copy left beside the target under a name
        // that contains read-only would be found.
        QCOMPARE(QDir(dir_.path()).entryList({QStringLiteral("*read-only*")}, QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("read-only.xml")});
    }
}

void ArchiveFilesTest::devices()
{
    // Handed over unopened, so save_device() has to open the buffer itself.
    QBuffer buffer;
    QCOMPARE(original_.save_device(buffer), 0);
    QCOMPARE(buffer.data(), original_.to_bytes());

    // An open buffer is read again from its start.
    mko::io::DOMArchive reader;
    QCOMPARE(reader.load_device(buffer), 0);
    QCOMPARE(element_text(reader, QStringLiteral("shapes")), element_text(original_, QStringLiteral("shapes")));

    QBuffer junk;
    junk.setData("not xml <");
    QCOMPARE(reader.load_device(junk), 100);

    ShortWriteDevice short_device;
    // A short write has a code of its own, distinct from the 5 given when a file cannot be opened.
    QCOMPARE(original_.save_device(short_device), 101);
}

void ArchiveFilesTest::config_key_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("key");
    QTest::newRow("bus controller") << "КШ" << "PCI#1#7" << 3 << "cfg.КШ.PCI#1#7.3";
    QTest::newRow("negative number") << "ОУ" << "USB#2" << -1 << "cfg.ОУ.USB#2.-1";
    // Empty parts keep their separators, so the three dots of the pattern stand side by side
    // before the number. Dropping them would change the position of the parts that follow.
    QTest::newRow("empty parts") << "" << "" << 0 << "cfg...0";
}

void ArchiveFilesTest::config_key()
{
    QFETCH(QString, mode);
    QFETCH(QString, device);
    QFETCH(int, number);
    QFETCH(QString, key);
    const std::string made = mko::io::make_config_key(to_std_string(mode), to_std_string(device), number);
    QCOMPARE(made, to_std_string(key));
}

// Code 101 has its own text, while 102 and the unlisted 7 share the general one. These are codes
// of the lock error; save_device() uses 101 for a short write.
void ArchiveFilesTest::lock_error_texts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("101") << 101 << "Файл занят другим приложением";
    QTest::newRow("102") << 102 << "Ошибка при установке блокировки файла";
    QTest::newRow("other") << 7 << "Ошибка при установке блокировки файла";
}

void ArchiveFilesTest::lock_error_texts()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    const mko::utils::QFileLockError error(code);
    // The checks look at the copy, so both the text and the code must survive copying.
    const mko::utils::QFileLockError copy(error);
    QCOMPARE(to_qstring(copy.what()), text);
    QCOMPARE(copy.code(), code);
}

TAVRIN_FILE_TEST_MAIN(ArchiveFilesTest)
#include "tst_archive_files.moc"
