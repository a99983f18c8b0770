/*
 * Checks how a project archive treats its file: the lock against other programs, the way a save
 * replaces the text, and what of that text must survive. create(), open() and copy_and_open() each
 * leave a successful archive holding the lock until it closes, and config_blocks() then maps keys
 * to the text of configuration blocks, which rewrite_file() writes back with the other sections.
 * Calls return 0 on success and 102 for a file held elsewhere, or throw once set_throw_on_error()
 * is on. Helper programs stand on the other side of the lock, while subclasses use the archive's
 * virtual steps to place a save or a failed write at a chosen moment.
 */
#include "framework/core/base/text.h"
#include "framework/io/file_errors.h"
#include "framework/io/locked_file.h"
#include "framework/io/project/ws_archive.h"
#include "tests/support/files.h"
#include "tests/support/other_program.h"
#include "tests/support/file_test_main.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QThread>

#include <utility>

#include <sys/stat.h>
#include <unistd.h>

using fixture::file_bytes;
using fixture::write_file;
using mko::io::WSArchive;

namespace {

// This is the exact text create() writes, compared byte for byte, so a changed indent, section
// order or empty line is noticed. An empty configuration list has separate opening and closing
// tags, since blocks are inserted between them, while the other empty lists are single tags.
const QByteArray kCreated = "<TAVRIN_WORKSPACE>\n"
                            "  <devices>\n"
                            "    <sequence/>\n"
                            "  </devices>\n"
                            "  <virtual-devices>\n"
                            "    <sequence/>\n"
                            "  </virtual-devices>\n"
                            "  <configurations>\n"
                            "    <sequence>\n"
                            "    </sequence>\n"
                            "  </configurations>\n"
                            "\n"
                            "  <assignments>\n"
                            "    <sequence/>\n"
                            "  </assignments>\n"
                            "  <project-settings/>\n"
                            "  <freeconfno/>\n"
                            "  <unidentified-objects>\n"
                            "    <sequence/>\n"
                            "  </unidentified-objects>\n"
                            "</TAVRIN_WORKSPACE>\n";

// The attributes come in a different order than in the next block, and the inner lines keep the
// indentation of their place in the file. Blocks are held as text, so both forms have to come back
// unchanged.
const QByteArray kBlockA = "<CONFIGURATION MODE=\"BC\" id=\"cfg.a\">\n        <x>1</x>\n      </CONFIGURATION>";
// The project text below has an earlier block with the same id. This later one is expected to win.
const QByteArray kBlockB2 = "<CONFIGURATION id=\"cfg.b\" MODE=\"RT\">\n        <x>second b</x>\n      </CONFIGURATION>";
// A block made of a single tag, with a key outside ASCII, covers the end of a block without a
// closing tag and the conversion of keys.
const QByteArray kCyrillicBlock = "<CONFIGURATION id=\"cfg.КШ.PCI#1#2.0\"/>";

// Blocks as a user or an older program may have left them.
const QByteArray kWithBlocks = "<TAVRIN_WORKSPACE>\n"
                               "  <devices>\n"
                               "    <sequence/>\n"
                               "  </devices>\n"
                               "  <configurations>\n"
                               "    <sequence>\n"
                               "      " + kBlockA + "\n"
                               "      <CONFIGURATION MODE=\"BC\">\n        <x>no id</x>\n      </CONFIGURATION>\n"
                               "      <CONFIGURATION id=\"cfg.b\" MODE=\"RT\">\n        <x>first b</x>\n      </CONFIGURATION>\n"
                               "      <CONFIGURATION devid=\"cfg.c\">\n        <x>devid</x>\n      </CONFIGURATION>\n"
                               "      " + kBlockB2 + "\n"
                               "      " + kCyrillicBlock + "\n"
                               "      <CONFIGURATION/>\n"
                               "    </sequence>\n"
                               "  </configurations>\n"
                               "  <assignments>\n"
                               "    <sequence>\n"
                               "      <Assignment id=\"PCI#3#4\">\n"
                               "        <deviceID><Device-Id><bustype>PCI</bustype><bus>3</bus><device>4</device></Device-Id></deviceID>\n"
                               "        <lastConfigId>cfg.a</lastConfigId>\n"
                               "        <configIds><sequence><string>cfg.a</string></sequence></configIds>\n"
                               "      </Assignment>\n"
                               "    </sequence>\n"
                               "  </assignments>\n"
                               "</TAVRIN_WORKSPACE>\n";

// Lists the tags directly below the root in document order and passes over text between them, so a
// test can check both which sections exist and where missing ones were added.
QStringList root_children(const QByteArray& bytes)
{
    QDomDocument document;
    document.setContent(bytes);
    QStringList names;
    for (QDomElement e = document.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        names << e.tagName();
    return names;
}

// The same project open in another program.
class ProjectHolder : public fixture::OtherProgram {
public:
    // The helper reports the result of its own open: "0" when it now holds the file, "102" when
    // somebody else does. Tests read that answer before going on, because until then the helper
    // may not have tried yet. Its hold on the file ends with this object.
    explicit ProjectHolder(const QString& file) : OtherProgram(QStringLiteral(PROJECT_HOLDER), {file}) {}
};

// A program that opens the project just as another one saves it: the save renames its
// new file over the name between this program's open and its lock.
class OpenedDuringASave : public WSArchive {
public:
    // The test sets this before opening. It is used once and then null, so passing through the
    // hook again does not save a second time.
    WSArchive* saver = nullptr;
    // The value -1 tells a hook that was never reached from a save that succeeded with 0.
    int save_result = -1;

protected:
    void before_locking(LockedFile&) override
    {
        // At this point the outer archive has opened the file but not locked it. The saver still
        // holds its own lock, so its save goes through and puts a new file under the name, while
        // the outer archive is left with the replaced one in its hand.
        if (WSArchive* other = std::exchange(saver, nullptr)) {
            other->config_blocks()["cfg.saved"] = "<CONFIGURATION id=\"cfg.saved\"/>";
            save_result = other->rewrite_file();
        }
    }
};

// A program that is slow between opening the project file and locking it, as a loaded
// machine may make any program: a save of another program then falls in between.
class SlowToLock : public WSArchive {
protected:
    // usleep counts in microseconds, so this adds half a millisecond to the gap between opening
    // and locking. That gives the other program's saves room to fall in between, while the loop
    // can still make many attempts.
    void before_locking(LockedFile&) override { QThread::usleep(500); }
};

// A project archive whose file writes can be made to fail, as on a full disk.
class FailingArchive : public WSArchive {
public:
    // The flag is read at each write, so one archive can fail a save and then succeed with the
    // same blocks still in memory.
    bool fail_writes = false;

protected:
    bool write_file_bytes(QFileDevice& file, const QByteArray& bytes) override
    {
        if (!fail_writes)
            return WSArchive::write_file_bytes(file, bytes);
        // The disk took the first half, then failed.
        file.write(bytes.left(bytes.size() / 2));
        // Without the flush the half could stay in the device's buffer, and the test would not
        // show whether a partly written file is cleaned up or restored.
        file.flush();
        return false;
    }
};

} // namespace

// Qt Test calls init() before each test function and before each row of a table. The slots ending
// in _data fill those tables.
class WSArchiveFilesTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void creation_layout();
    void file_held_by_another_program_is_busy();
    void blocks_without_id_are_kept_and_later_ids_win();
    void unclosed_configurations_is_not_well_formed();
    void missing_configurations_is_appended();
    void foreign_root_is_accepted();
    void new_block_is_followed_by_an_empty_line();
    void assignments_are_written_back_unchanged();
    void rewrite_keeps_the_file_locked();
    void failed_rewrite_keeps_the_previous_file();
    void rewrite_keeps_permissions_and_symbolic_links();
    void save_as_moves_the_lock();
    void save_as_onto_a_busy_file_keeps_the_current_one();
    void copy_of_a_busy_project();
    void copy_never_overwrites_a_busy_project();
    void missing_file_is_not_busy();
    void opened_while_another_program_saves_data();
    void opened_while_another_program_saves();
    void programs_racing_a_save_loop();
    void copy_onto_a_read_only_file_is_refused();
    void project_in_an_unwritable_folder_is_saved_in_place();
    void write_in_place_failing_midway_puts_the_old_bytes_back();
    void abandoned_temporaries_are_removed_at_open();
    void declared_encoding_is_rewritten_as_utf8_data();
    void declared_encoding_is_rewritten_as_utf8();

private:
    // The name is placed in the folder of the current round, so the result means something only
    // after init() has run.
    QString path(const char* name) const { return QDir(folder_).filePath(QLatin1String(name)); }
    // One temporary folder serves the whole class and is deleted with its contents when the object
    // goes. The tests stay apart through numbered folders inside it.
    QTemporaryDir dir_;
    QString folder_;
    // Counts the calls of init(): the first test works in folder "1", the next in "2", and each
    // table row takes a number of its own.
    int round_ = 0;
};

void WSArchiveFilesTest::init()
{
    // A fresh folder for every test: some look at what the folder holds.
    folder_ = dir_.filePath(QString::number(++round_));
    // A failed check in init() keeps the test function from running, so no test starts without its
    // folder.
    QVERIFY(QDir().mkpath(folder_));
}

void WSArchiveFilesTest::creation_layout()
{
    WSArchive archive;
    const QString file = path("new.mkows");
    QCOMPARE(archive.create(file), 0);
    QVERIFY(archive.is_open());
    QCOMPARE(archive.file_name(), file);
    QCOMPARE(file_bytes(file), kCreated);

    // Reopened and written again, nothing changes.
    QCOMPARE(archive.open(file), 0);
    QCOMPARE(archive.rewrite_file(), 0);
    // Equal bytes after reading and writing show that repeated saves add no spaces or line breaks.
    QCOMPARE(file_bytes(file), kCreated);
}

void WSArchiveFilesTest::file_held_by_another_program_is_busy()
{
    const QString file = path("held.mkows");
    QVERIFY(write_file(file, kCreated));
    {
        ProjectHolder other(file);
        // Waiting for the helper's answer makes sure that it holds the lock before this process
        // looks at the file.
        QCOMPARE(other.answer(), QStringLiteral("0"));
        QVERIFY(WSArchive::is_file_busy(file));

        WSArchive archive;
        QCOMPARE(archive.open(file), 102);
        // A refused open leaves the archive closed, so the same object can be used for the next
        // attempt.
        QVERIFY(!archive.is_open());

        // With exceptions on, the same refusal arrives as a lock error with the same code, and
        // reaching the line after open() counts as a failure.
        archive.set_throw_on_error(true);
        try {
            archive.open(file);
            QFAIL("a busy file must be refused");
        } catch (const mko::utils::QFileLockError& error) {
            QCOMPARE(error.code(), 102);
        }
    }
    // The helper ended with the block above, and its lock went with it. The project must then be
    // free without any further step.
    QVERIFY(!WSArchive::is_file_busy(file));
    WSArchive archive;
    QCOMPARE(archive.open(file), 0);
}

void WSArchiveFilesTest::blocks_without_id_are_kept_and_later_ids_win()
{
    const QString file = path("blocks.mkows");
    QVERIFY(write_file(file, kWithBlocks));
    WSArchive archive;
    QCOMPARE(archive.open(file), 0);

    // The text holds seven blocks. Three have no id: one with just MODE, one with devid and one
    // without attributes. The other four include cfg.b twice, which leaves three keys.
    const WSArchive::ConfigBlocks& blocks = archive.config_blocks();
    QStringList keys;
    for (const auto& entry : blocks)
        keys << to_qstring(entry.first);
    QCOMPARE(keys, (QStringList{"cfg.a", "cfg.b", "cfg.КШ.PCI#1#2.0"}));
    QCOMPARE(blocks.at("cfg.a"), kBlockA);
    QCOMPARE(blocks.at("cfg.b"), kBlockB2);
    // The key is looked up in the form cp1251() gives, while the text is compared with the bytes
    // as they stand in the file. Keys are converted on reading and block text is not.
    QCOMPARE(blocks.at(cp1251("cfg.КШ.PCI#1#2.0")), kCyrillicBlock);

    QCOMPARE(archive.rewrite_file(), 0);
    // A block without a key is never read, and stays on disk after the block read before it.
    const QByteArray no_id = "<CONFIGURATION MODE=\"BC\">\n        <x>no id</x>\n      </CONFIGURATION>";
    // This block stood between the two blocks with id cfg.b. The first of them is dropped, so it
    // now follows the second, which took over the place of the first.
    const QByteArray devid = "<CONFIGURATION devid=\"cfg.c\">\n        <x>devid</x>\n      </CONFIGURATION>";
    const QByteArray written = file_bytes(file);
    // Kept text starts at the tag itself, so blocks are written from the start of the line without
    // their former indent. Their inner lines belong to the text and keep their spaces.
    QVERIFY2(written.contains("  <configurations>\n    <sequence>\n" + kBlockA + "\n" + no_id + "\n" + kBlockB2 + "\n" +
                              devid + "\n" + kCyrillicBlock + "\n<CONFIGURATION/>\n    </sequence>\n  </configurations>\n\n"),
             written.constData());
    QVERIFY(!written.contains("first b"));
}

void WSArchiveFilesTest::unclosed_configurations_is_not_well_formed()
{
    const QString file = path("unclosed.mkows");
    QVERIFY(write_file(file, "<TAVRIN_WORKSPACE>\n  <devices/>\n  <configurations>\n    <sequence>\n"
                      "  <assignments/>\n</TAVRIN_WORKSPACE>\n"));
    WSArchive archive;
    // Neither the list nor its parent is closed, so the root's end tag does not match. The open
    // fails with a code other than 102, which keeps a damaged project apart from a busy one.
    QCOMPARE(archive.open(file), 100);
    QVERIFY(!archive.is_open());
    // Closing an archive whose open failed has to be harmless, and the file must be free
    // afterwards, although it may have been locked while it was read.
    archive.close();
    QVERIFY(!WSArchive::is_file_busy(file));
}

void WSArchiveFilesTest::missing_configurations_is_appended()
{
    const QString file = path("without.mkows");
    QVERIFY(write_file(file, "<TAVRIN_WORKSPACE>\n  <unidentified-objects/>\n  <devices/>\n</TAVRIN_WORKSPACE>\n"));
    WSArchive archive;
    QCOMPARE(archive.open(file), 0);
    // Adding an entry to the map is all a caller does to store a block. The save finds a place for
    // it even though the file had no configurations element.
    archive.config_blocks()["cfg.x"] = "<CONFIGURATION id=\"cfg.x\"/>";
    QCOMPARE(archive.rewrite_file(), 0);

    const QByteArray written = file_bytes(file);
    // The two sections present keep their places, even though they stand in another order than in
    // a new project. The five missing ones follow in the order a new project has them.
    QCOMPARE(root_children(written), (QStringList{"unidentified-objects", "devices", "virtual-devices",
                                                  "configurations", "assignments", "project-settings",
                                                  "freeconfno"}));
    QVERIFY(written.contains("    <sequence>\n<CONFIGURATION id=\"cfg.x\"/>\n    </sequence>"));
}

void WSArchiveFilesTest::foreign_root_is_accepted()
{
    const QString file = path("foreign.mkows");
    QVERIFY(write_file(file, "<OTHER_PROGRAM><devices><sequence/></devices></OTHER_PROGRAM>"));
    WSArchive archive;
    QCOMPARE(archive.open(file), 0);
    QCOMPARE(archive.documentElement().tagName(), QStringLiteral("OTHER_PROGRAM"));
    // The file has no assignments section. Asking for it still gives an element, placed under the
    // root that is there, whatever that root is called.
    QCOMPARE(archive.assignments_section().element().parentNode().toElement().tagName(),
             QStringLiteral("OTHER_PROGRAM"));
    QCOMPARE(archive.rewrite_file(), 0);
    // One section was present, and the save adds the other six.
    QCOMPARE(root_children(file_bytes(file)).size(), 7);
}

void WSArchiveFilesTest::new_block_is_followed_by_an_empty_line()
{
    const QString file = path("stored.mkows");
    WSArchive archive;
    QCOMPARE(archive.create(file), 0);
    // A stored block is the text of a document of its own, ending with a line break.
    archive.config_blocks()["cfg.new"] = "<CONFIGURATION id=\"cfg.new\">\n  <x/>\n</CONFIGURATION>\n";
    QCOMPARE(archive.rewrite_file(), 0);
    // The stored text ends with a line break and the save adds one after the block, which together
    // make the empty line. On reading, the block ends at its closing tag, so the break added by
    // the next save is the only one left and the empty line is gone.
    QVERIFY(file_bytes(file).contains("  <x/>\n</CONFIGURATION>\n\n    </sequence>\n"));

    QCOMPARE(archive.open(file), 0);
    QCOMPARE(archive.rewrite_file(), 0);
    QVERIFY(file_bytes(file).contains("  <x/>\n</CONFIGURATION>\n    </sequence>\n"));
}

void WSArchiveFilesTest::assignments_are_written_back_unchanged()
{
    const QString file = path("assignments.mkows");
    QVERIFY(write_file(file, kWithBlocks));
    WSArchive archive;
    QCOMPARE(archive.open(file), 0);
    QCOMPARE(archive.rewrite_file(), 0);
    archive.close();

    // Cuts the assignments element out of a text and prints it from a document of its own with an
    // indent of two. Changes in other sections, or in where this one stands, then do not affect
    // the comparison.
    const auto assignments_text = [](const QByteArray& bytes) {
        QDomDocument document;
        document.setContent(bytes);
        QDomDocument alone;
        // A node belongs to the document that made it, so it is imported before another document
        // takes it. The second argument copies everything below it as well; without it the element
        // would be compared empty.
        alone.appendChild(alone.importNode(
            document.documentElement().firstChildElement(QStringLiteral("assignments")), true));
        return alone.toString(2);
    };
    QCOMPARE(assignments_text(file_bytes(file)), assignments_text(kWithBlocks));
}

void WSArchiveFilesTest::rewrite_keeps_the_file_locked()
{
    const QString file = path("locked.mkows");
    WSArchive archive;
    QCOMPARE(archive.create(file), 0);
    QCOMPARE(archive.rewrite_file(), 0);
    // A save that puts a new file under the name has to lock that new file too. The lock on the
    // replaced one would no longer keep anybody out of the project.
    QVERIFY(WSArchive::is_file_busy(file));
    ProjectHolder other(file);
    // is_file_busy() asks from inside this process and the helper from another one. Both have to
    // see the lock.
    QCOMPARE(other.answer(), QStringLiteral("102"));
    archive.close();
    QVERIFY(!WSArchive::is_file_busy(file));
}

void WSArchiveFilesTest::failed_rewrite_keeps_the_previous_file()
{
    const QString file = path("kept.mkows");
    FailingArchive archive;
    QCOMPARE(archive.create(file), 0);
    archive.config_blocks()["cfg.new"] = "<CONFIGURATION id=\"cfg.new\"/>";
    archive.fail_writes = true;

    QCOMPARE(archive.rewrite_file(), int(QFileDevice::WriteError));
    // The half-written text went into a separate file, so the one under the project's name still
    // holds what create() wrote, although the write had begun.
    QCOMPARE(file_bytes(file), kCreated);
    // Hidden files are listed too, because the archive's temporary files have names starting with
    // a dot and would not show otherwise.
    QCOMPARE(QDir(folder_).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("kept.mkows")});
    QVERIFY(archive.is_open());
    // The failure must cost neither the open project nor its lock, since the user can go on
    // working and save again.
    QVERIFY(WSArchive::is_file_busy(file));

    archive.set_throw_on_error(true);
    try {
        archive.rewrite_file();
        QFAIL("a failed write must be reported");
    } catch (const mko::utils::QFileError& error) {
        // The message has to name the project file, not just the temporary one whose write failed.
        QVERIFY(to_qstring(error.what()).contains(file));
    }
    archive.set_throw_on_error(false);

    archive.fail_writes = false;
    // The block added before the failures is still in memory, so this save writes it without being
    // given it again.
    QCOMPARE(archive.rewrite_file(), 0);
    QVERIFY(file_bytes(file).contains("cfg.new"));
}

void WSArchiveFilesTest::rewrite_keeps_permissions_and_symbolic_links()
{
    QVERIFY(QDir(folder_).mkdir(QStringLiteral("real")));
    const QString target = path("real/project.mkows");
    QVERIFY(write_file(target, kCreated));
    // These bits, 0640, differ from what a newly created file would usually get, so a replacement
    // file shows whether the old permissions were carried over.
    QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    const QString link = path("link.mkows");
    QVERIFY(QFile::link(target, link));

    WSArchive archive;
    QCOMPARE(archive.open(link), 0);
    archive.config_blocks()["cfg.x"] = "<CONFIGURATION id=\"cfg.x\"/>";
    QCOMPARE(archive.rewrite_file(), 0);

    // The archive was opened through the link. A new file renamed over the link's own name would
    // turn the link into an ordinary file and leave the real project with its old text.
    QVERIFY(QFileInfo(link).isSymLink());
    QVERIFY(file_bytes(target).contains("cfg.x"));
    // Qt keeps four groups of bits: owner, current user, group and others. The mask drops the
    // second, which describes whoever runs the test and is not part of the file's stored mode.
    const QFile::Permissions owner_group_other = QFile::Permissions(0x7077);
    QCOMPARE(QFile::permissions(target) & owner_group_other, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    QVERIFY(WSArchive::is_file_busy(target));
}

void WSArchiveFilesTest::save_as_moves_the_lock()
{
    const QString first = path("first.mkows");
    const QString second = path("second.mkows");
    WSArchive archive;
    QCOMPARE(archive.create(first), 0);
    archive.config_blocks()["cfg.x"] = "<CONFIGURATION id=\"cfg.x\"/>";
    QCOMPARE(archive.save_as(second), 0);
    QCOMPARE(archive.file_name(), second);
    QVERIFY(archive.is_open());
    // The lock follows the name: the first file is free again and the second is held, so another
    // program can open the old project at once.
    QVERIFY(!WSArchive::is_file_busy(first));
    QVERIFY(WSArchive::is_file_busy(second));
    QVERIFY(file_bytes(second).contains("cfg.x"));
    // The block was added in memory before save_as() and went just to the new file. The first
    // project stays as it was last saved.
    QCOMPARE(file_bytes(first), kCreated);
}

void WSArchiveFilesTest::save_as_onto_a_busy_file_keeps_the_current_one()
{
    const QString mine = path("mine.mkows");
    const QString theirs = path("theirs.mkows");
    QVERIFY(write_file(theirs, kWithBlocks));
    ProjectHolder other(theirs);
    QCOMPARE(other.answer(), QStringLiteral("0"));

    WSArchive archive;
    QCOMPARE(archive.create(mine), 0);
    // The target is in use, so nothing may change on either side: the archive keeps its name and
    // its lock, and the other program's file keeps its bytes.
    QCOMPARE(archive.save_as(theirs), 102);
    QVERIFY(archive.is_open());
    QCOMPARE(archive.file_name(), mine);
    QVERIFY(WSArchive::is_file_busy(mine));
    QCOMPARE(file_bytes(theirs), kWithBlocks);
}

void WSArchiveFilesTest::copy_of_a_busy_project()
{
    const QString source = path("busy.mkows");
    const QString copy = path("copy.mkows");
    QVERIFY(write_file(source, kWithBlocks));
    ProjectHolder other(source);
    QCOMPARE(other.answer(), QStringLiteral("0"));

    WSArchive archive;
    // Making a copy reads the source and does not need its lock, so a project in use can be
    // copied. The lock is then taken on the copy.
    QCOMPARE(archive.copy_and_open(source, copy), 0);
    QVERIFY(archive.is_open());
    QCOMPARE(archive.file_name(), copy);
    // The bytes are copied as they are. Passing them through a rewrite would have changed this
    // text, since blocks lose their indent and the first cfg.b is dropped.
    QCOMPARE(file_bytes(copy), kWithBlocks);
    QCOMPARE(archive.config_blocks().count("cfg.a"), size_t(1));
    QVERIFY(WSArchive::is_file_busy(copy));
}

void WSArchiveFilesTest::copy_never_overwrites_a_busy_project()
{
    const QString source = path("source.mkows");
    const QString busy = path("busy.mkows");
    QVERIFY(write_file(source, kCreated));
    QVERIFY(write_file(busy, kWithBlocks));
    ProjectHolder other(busy);
    QCOMPARE(other.answer(), QStringLiteral("0"));

    WSArchive archive;
    // A busy source can be copied, but a busy target would be overwritten, so here the lock
    // counts. The archive is left closed and has not opened the source instead.
    QCOMPARE(archive.copy_and_open(source, busy), 102);
    QVERIFY(!archive.is_open());
    QCOMPARE(file_bytes(busy), kWithBlocks);
}

void WSArchiveFilesTest::missing_file_is_not_busy()
{
    const QString file = path("missing.mkows");
    QVERIFY(!WSArchive::is_file_busy(file));
    // Asking about a file must not create it, as opening it for reading and writing could.
    QVERIFY(!QFileInfo::exists(file));
}

void WSArchiveFilesTest::opened_while_another_program_saves_data()
{
    QTest::addColumn<bool>("as_copy");
    QTest::newRow("open") << false;
    QTest::newRow("copy") << true;
}

void WSArchiveFilesTest::opened_while_another_program_saves()
{
    QFETCH(bool, as_copy);
    const QString file = path("shared.mkows");
    // A second archive in this process plays the other program. It holds the lock from create()
    // on, also across its own save.
    WSArchive other_program;
    QCOMPARE(other_program.create(file), 0);

    OpenedDuringASave archive;
    // The hook runs between the open and the lock of the archive under test, so the save happens
    // inside one of the two calls below.
    archive.saver = &other_program;
    if (as_copy) {
        // The copy holds what the project file holds after the save.
        const QString copy = path("copy.mkows");
        // The save gave the name to a new file after this archive had opened the old one. The copy
        // has to contain cfg.saved, which shows that it was taken from the file the name leads to
        // now.
        QCOMPARE(archive.copy_and_open(file, copy), 0);
        QCOMPARE(archive.save_result, 0);
        QCOMPARE(file_bytes(copy), file_bytes(file));
        QCOMPARE(archive.config_blocks().count("cfg.saved"), size_t(1));
    } else {
        // The file that was locked is the one the save replaced: the project is still busy.
        QCOMPARE(archive.open(file), 102);
        // A result of 0 proves that the hook ran and the save succeeded. Otherwise the 102 above
        // could have come from the ordinary lock alone.
        QCOMPARE(archive.save_result, 0);
        QVERIFY(!archive.is_open());
        QVERIFY(WSArchive::is_file_busy(file));
    }
}

void WSArchiveFilesTest::programs_racing_a_save_loop()
{
    const QString file = path("raced.mkows");
    const QString copy = path("copy.mkows");
    QVERIFY(write_file(file, kCreated));
    // The helper keeps the project open while it saves it over and over. Its first answer says
    // that it holds the file, and a later one says how the saving ended.
    fixture::OtherProgram other(QStringLiteral(PROJECT_HOLDER), {file, QStringLiteral("saving"), QStringLiteral("400")});
    QCOMPARE(other.answer(), QStringLiteral("0"));

    int opens = 0;
    QString done;
    // The loop goes on until the helper gives its last answer. answer(0) yields an empty string
    // while there is none yet, so the attempts run alongside the saves.
    while (done.isEmpty()) {
        SlowToLock archive;
        const int opened = archive.open(file);
        // The helper holds the project the whole time, so 102 is the one right result. A 0 would
        // mean that a file already replaced by a save was taken for the project.
        QVERIFY2(opened == 102, qPrintable(QStringLiteral("open %1 gave %2").arg(opens).arg(opened)));
        // A copy is always a whole project, taken from the file the project name leads to.
        QCOMPARE(archive.copy_and_open(file, copy), 0);
        // The count of one key is 0 or 1, so the equation holds for a copy with no blocks, taken
        // before the first save, and for one with just cfg.n. Any other block would break it.
        QCOMPARE(archive.config_blocks().size(), archive.config_blocks().count("cfg.n"));
        // The copy has to be free again, because the next round writes over the same name with a
        // new archive.
        archive.close();
        ++opens;
        done = other.answer(0);
    }
    QCOMPARE(done, QStringLiteral("saved 0"));
}

void WSArchiveFilesTest::copy_onto_a_read_only_file_is_refused()
{
    const QString source = path("source.mkows");
    const QString kept = path("kept.mkows");
    QVERIFY(write_file(source, kWithBlocks));
    QVERIFY(write_file(kept, kCreated));
    QVERIFY(QFile::setPermissions(kept, QFile::ReadOwner | QFile::ReadGroup));

    WSArchive archive;
    // The folder would let a new file be renamed over this one, so the file's own missing write
    // permission has to be respected. Otherwise a file its owner had protected would be replaced.
    QCOMPARE(archive.copy_and_open(source, kept), 5);
    QVERIFY(!archive.is_open());
    QCOMPARE(file_bytes(kept), kCreated);
}

void WSArchiveFilesTest::project_in_an_unwritable_folder_is_saved_in_place()
{
    // The user may write the project but not its folder. Root may write anything: the
    // helper then works as the user "nobody", in a folder that user can reach.
    const bool root = geteuid() == 0;
    QTemporaryDir reachable(QStringLiteral("/tmp/tavrin-unwritable-XXXXXX"));
    // An ordinary user can work in the test's own folder. The helper that root starts runs as
    // another user, who may not be able to pass through the folders above it.
    const QString base = root ? reachable.path() : folder_;
    if (root) {
        QVERIFY(reachable.isValid());
        // The owner may do everything and others may just pass through. QTemporaryDir gives access
        // to its owner alone, which would stop the helper before it reached the project.
        QVERIFY(QFile::setPermissions(base, QFile::Permissions(0x7711)));
    }
    const QString folder = QDir(base).filePath(QStringLiteral("project-folder"));
    QVERIFY(QDir().mkpath(folder));
    const QString file = QDir(folder).filePath(QStringLiteral("project.mkows"));
    QVERIFY(write_file(file, kCreated));
    if (root) {
        // The helper's user becomes the owner of both file and folder, so the owner bits set below
        // decide what it may do.
        QCOMPARE(::chown(QFile::encodeName(file).constData(), 65534, 65534), 0);
        QCOMPARE(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
    }
    QCOMPARE(::chmod(QFile::encodeName(file).constData(), 0644), 0);
    // Without the write bit not even the owner can add, rename or delete entries in the folder.
    // This has to come after the project was created in it, and it leaves writing over the old
    // bytes as the way to save.
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0555), 0);

    QString saved;
    {
        fixture::OtherProgram user(QStringLiteral(PROJECT_HOLDER), {file, QStringLiteral("as-user")});
        const QString opened = user.answer();
        // The helper answers once for opening and once for saving. If the open did not give "0",
        // that first answer is kept, since a second may not come.
        saved = opened == QLatin1String("0") ? user.answer() : opened;
    }
    // The write bit returns before the first check that can leave the function, so the folder can
    // be deleted whatever the result was.
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    if (saved == QLatin1String("no-user"))
        QSKIP("root may not become an ordinary user here");
    QCOMPARE(saved, QStringLiteral("0"));
    const QByteArray written = file_bytes(file);
    QVERIFY(written.contains("<CONFIGURATION id=\"cfg.user\"/>"));
    // Ending in the root's closing tag shows that the new text was written to its end and that
    // nothing of the old text remains behind it.
    QVERIFY(written.endsWith("</TAVRIN_WORKSPACE>\n"));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("project.mkows")});
}

// A write over the old bytes that the disk stops midway (an I/O error: here the archive's
// write gives up halfway) puts the old bytes back; the next save writes the whole
// text. The folder takes no new file: immutable, which root alone may make it.
void WSArchiveFilesTest::write_in_place_failing_midway_puts_the_old_bytes_back()
{
    const QString file = path("project.mkows");
    QVERIFY(write_file(file, kWithBlocks));
    FailingArchive archive;
    QCOMPARE(archive.open(file), 0);
    const auto chattr = [this](const char* flag) {
        QProcess process;
        process.start(QStringLiteral("chattr"), {QLatin1String(flag), folder_});
        // waitForFinished() is false when the program cannot be started or takes longer than ten
        // seconds, so a system without chattr leads to the skip below and not to a failure.
        return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    };
    if (!chattr("+i"))
        QSKIP("no folder can be made immutable here (chattr +i: root)");
    // The inode is noted before the saves. A save through a new file would change it, while
    // writing over the old bytes keeps it.
    struct stat before {};
    QCOMPARE(::stat(QFile::encodeName(file).constData(), &before), 0);
    archive.config_blocks()["cfg.new"] = "<CONFIGURATION id=\"cfg.new\"/>";
    archive.fail_writes = true;
    // The results of both saves are collected first and compared once the folder is ordinary
    // again, since a failed comparison ends the function and an immutable folder cannot be
    // deleted.
    const int failed = archive.rewrite_file();
    const QByteArray after_failure = file_bytes(file);
    archive.fail_writes = false;
    const int saved = archive.rewrite_file();
    const QByteArray after_save = file_bytes(file);
    struct stat after {};
    ::stat(QFile::encodeName(file).constData(), &after);
    QVERIFY(chattr("-i"));

    QCOMPARE(failed, int(QFileDevice::WriteError));
    // Half of the new text had already gone over the old bytes when the write gave up, so equality
    // here means that the old content was put back.
    QCOMPARE(after_failure, kWithBlocks);
    QCOMPARE(saved, 0);
    QVERIFY(after_save.contains("<CONFIGURATION id=\"cfg.new\"/>"));
    QVERIFY(after_save.endsWith("</TAVRIN_WORKSPACE>\n"));
    QCOMPARE(after.st_ino, before.st_ino); // written where it stands
    QCOMPARE(QDir(folder_).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("project.mkows")});
}

void WSArchiveFilesTest::abandoned_temporaries_are_removed_at_open()
{
    const QString file = path("project.mkows");
    QVERIFY(write_file(file, kCreated));
    // Both names consist of a dot, the project's file name, eight hexadecimal digits and the
    // ending .tmp, and no program has them locked.
    const QStringList abandoned{".project.mkows.0123abcd.tmp", ".project.mkows.ffffffff.tmp"};
    // Each of these misses one condition for removal: the first is locked below, the second has no
    // hexadecimal digits, the third belongs to another project and the fourth lacks the leading
    // dot.
    const QStringList kept{".project.mkows.98765432.tmp", // still being written by some program
                           ".project.mkows.xyz.tmp", ".other.mkows.0123abcd.tmp", "project.mkows.0123abcd.tmp"};
    for (const QString& name : abandoned + kept)
        QVERIFY(write_file(QDir(folder_).filePath(name), "<TAVRIN_WORKSPACE"));
    // This name fits the pattern, so the lock alone keeps it from being deleted. The object has to
    // live until the folder has been listed, because the lock ends with it.
    LockedFile writing(QDir(folder_).filePath(kept.front()));
    QVERIFY(writing.open(QIODevice::ReadWrite));
    QVERIFY(writing.lock(LockedFile::WriteLock, false));

    WSArchive archive;
    QCOMPARE(archive.open(file), 0);
    QStringList expected = kept;
    expected << QStringLiteral("project.mkows");
    // The folder is listed by name, so the expected names are sorted before the two lists are
    // compared.
    expected.sort();
    QCOMPARE(QDir(folder_).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
}

void WSArchiveFilesTest::declared_encoding_is_rewritten_as_utf8_data()
{
    // The codec is what the bytes are really written in, and the declaration is what the text says
    // about itself. In the last two rows the text does not name its encoding, and it has to be
    // recognized from the bytes.
    QTest::addColumn<QByteArray>("codec");
    QTest::addColumn<QString>("declaration"); // before the root, in the file's own encoding

    QTest::newRow("windows-1251") << QByteArray("windows-1251")
                                  << "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n";
    // The row varies the spelling of the declaration: another name for the same encoding, single
    // quotes, a further attribute and a Windows line end. Each of these has to be understood, and
    // dropped on saving.
    QTest::newRow("cp1251, single quotes, standalone")
        << QByteArray("windows-1251") << "<?xml version='1.0' encoding='cp1251' standalone='yes'?>\r\n";
    QTest::newRow("koi8-r") << QByteArray("KOI8-R") << "<?xml version=\"1.0\" encoding=\"KOI8-R\"?>";
    // Qt's UTF-16 codec puts the byte-order mark in front by itself when it encodes a whole
    // string, so it does not appear in the declaration.
    QTest::newRow("utf-16 with byte-order mark") << QByteArray("UTF-16")
                                                 << "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n";
    // Nothing has to be converted here, but the declaration still has to be gone after the save.
    QTest::newRow("utf-8 declared") << QByteArray("UTF-8") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // As older programs wrote it, or an editor left it: no declaration, and not UTF-8.
    QTest::newRow("windows-1251 without a declaration") << QByteArray("windows-1251") << QString();
    QTest::newRow("windows-1251, a declaration without an encoding")
        << QByteArray("windows-1251") << "<?xml version=\"1.0\"?>\n";
}

void WSArchiveFilesTest::declared_encoding_is_rewritten_as_utf8()
{
    QFETCH(QByteArray, codec);
    QFETCH(QString, declaration);

    // The key, the block's text and the settings text all contain Cyrillic letters, so a wrong
    // conversion shows in each of the three places where it could happen.
    const QString key = QStringLiteral("cfg.КШ.PCI#1#7.1");
    const QString block = QStringLiteral("<CONFIGURATION MODE=\"BC\" id=\"%1\">\n"
                                         "        <name>Контроль шины</name>\n      </CONFIGURATION>").arg(key);
    const QString project = QStringLiteral("<TAVRIN_WORKSPACE>\n  <devices>\n    <sequence/>\n  </devices>\n"
                                           "  <configurations>\n    <sequence>\n      %1\n    </sequence>\n"
                                           "  </configurations>\n  <project-settings>Стенд один</project-settings>\n"
                                           "</TAVRIN_WORKSPACE>\n").arg(block);
    const QString file = path("old.mkows");
    // The declaration is encoded together with the project. In UTF-16 even its ASCII letters take
    // two bytes, so it cannot be found by looking for plain ASCII text.
    QVERIFY(write_file(file, QTextCodec::codecForName(codec)->fromUnicode(declaration + project)));

    // Used on the file in its old encoding and again on the rewritten one, and both have to give
    // the same key, block and settings.
    const auto check_open = [&](WSArchive& archive) {
        QCOMPARE(archive.open(file), 0);
        QCOMPARE(archive.config_blocks().size(), size_t(1));
        QCOMPARE(to_qstring(archive.config_blocks().begin()->first), key);
        // The block is expected as UTF-8 whatever the file was written in, so the conversion has
        // to be done before blocks are cut out of the text.
        QCOMPARE(archive.config_blocks().begin()->second, block.toUtf8());
        QCOMPARE(archive.project_settings_element().text(), QStringLiteral("Стенд один"));
    };
    {
        // The inner scope ends this archive and frees its lock. The reopening below would
        // otherwise find the file busy.
        WSArchive archive;
        check_open(archive);
        QCOMPARE(archive.rewrite_file(), 0);
    }
    const QByteArray written = file_bytes(file);
    QVERIFY2(!written.startsWith("<?xml"), written.left(60).constData());
    QCOMPARE(QString::fromUtf8(written).toUtf8(), written); // valid UTF-8 throughout
    // The block has to appear in the new file exactly as it was apart from its encoding, with the
    // same attribute order and inner spaces.
    QVERIFY(written.contains(block.toUtf8()));

    WSArchive reopened;
    check_open(reopened);
}

TAVRIN_FILE_TEST_MAIN(WSArchiveFilesTest)
#include "tst_ws_archive_files.moc"
