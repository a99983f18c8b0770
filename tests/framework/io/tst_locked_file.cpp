/*
 * Checks which shared and exclusive locks LockedFile grants on one file, both between handles of
 * this process and against a helper process run through OtherProgram. init() puts an empty file in
 * place before each test; the test then opens handles, takes a lock and compares the outcome with
 * what the other side gets, which the helper reports as "locked" or "busy". One table of conflicts
 * drives both the two-process and the two-handle test, so the same rules must hold in both. Locks
 * end with their handles, so the scopes and the order of the locals are part of what is tested.
 */
#include "framework/io/locked_file.h"
#include "tests/support/other_program.h"
#include "tests/support/file_test_main.h"

#include <QTemporaryDir>

#include <future>

namespace {

using Mode = LockedFile::LockMode;

// Gives the mode as the word for the helper's command line. A value other than WriteLock comes out
// as "read".
const char* mode_word(Mode mode)
{
    return mode == LockedFile::WriteLock ? "write" : "read";
}

// The helper program holding or asking for a lock on the file.
class OtherProgram : public fixture::OtherProgram {
public:
    // The argument order is file, mode, waiting: a write request that must not block becomes the
    // path, "write", "nowait". LOCK_HELPER has to expand to a string literal, because
    // QStringLiteral accepts nothing else.
    OtherProgram(const QString& file, Mode mode, bool wait)
        : fixture::OtherProgram(QStringLiteral(LOCK_HELPER),
                                     {file, QLatin1String(mode_word(mode)), QLatin1String(wait ? "wait" : "nowait")})
    {
    }
};

} // namespace

// A Q_OBJECT class defined in a .cpp file needs its generated .moc included at the end, after the
// class is complete.
class LockedFileTest : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs this before each test function and again before each data row, so no row
    // inherits a file from the row before.
    void init();
    // QtTest pairs a test with its rows through the "_data" suffix, so each of the two tests needs
    // its own forwarder to the shared table.
    void conflicts_with_another_program_data() { conflicts_data(); }
    void conflicts_with_another_program();
    void conflicts_with_another_handle_of_this_program_data() { conflicts_data(); }
    void conflicts_with_another_handle_of_this_program();
    void waiting_program_gets_the_lock_when_it_is_released();
    void waiting_handle_gets_the_lock_when_it_is_released();
    void closing_another_handle_keeps_the_lock();
    void closing_releases_the_lock();
    void changing_the_mode();
    void a_closed_file_takes_no_lock();

private:
    void conflicts_data();
    QTemporaryDir dir_;
    QString file_;
};

void LockedFileTest::init()
{
    file_ = dir_.filePath(QStringLiteral("project.mkows"));
    // On the first run there is nothing to remove, so the result is not checked.
    QFile::remove(file_);
    // This handle closes on return, so the setup leaves none open that could disturb the locks
    // under test.
    QFile create(file_);
    QVERIFY(create.open(QIODevice::WriteOnly));
}

// Only two readers may share the file; a writer on either side makes the second request fail. The
// modes are stored as int, which needs no meta-type declaration, and the tests cast them back.
void LockedFileTest::conflicts_data()
{
    QTest::addColumn<int>("held");
    QTest::addColumn<int>("asked");
    QTest::addColumn<bool>("granted");
    QTest::newRow("read, then read") << int(LockedFile::ReadLock) << int(LockedFile::ReadLock) << true;
    QTest::newRow("read, then write") << int(LockedFile::ReadLock) << int(LockedFile::WriteLock) << false;
    QTest::newRow("write, then read") << int(LockedFile::WriteLock) << int(LockedFile::ReadLock) << false;
    QTest::newRow("write, then write") << int(LockedFile::WriteLock) << int(LockedFile::WriteLock) << false;
}

void LockedFileTest::conflicts_with_another_program()
{
    QFETCH(int, held);
    QFETCH(int, asked);
    QFETCH(bool, granted);
    LockedFile mine(file_);
    QVERIFY(mine.open(QIODevice::ReadWrite));
    QVERIFY(mine.lock(Mode(held), false));

    // mine is declared first and so outlives other; its lock is still held when the helper asks.
    OtherProgram other(file_, Mode(asked), false);
    QCOMPARE(other.answer(), QLatin1String(granted ? "locked" : "busy"));
}

void LockedFileTest::conflicts_with_another_handle_of_this_program()
{
    QFETCH(int, held);
    QFETCH(int, asked);
    QFETCH(bool, granted);
    LockedFile first(file_);
    LockedFile second(file_);
    QVERIFY(first.open(QIODevice::ReadWrite));
    QVERIFY(second.open(QIODevice::ReadWrite));
    QVERIFY(first.lock(Mode(held), false));

    QCOMPARE(second.lock(Mode(asked), false), granted);
    QCOMPARE(second.isLocked(), granted);
    // The second request, granted or not, must leave the first handle's mode as it was.
    QCOMPARE(first.lockMode(), Mode(held));
}

void LockedFileTest::waiting_program_gets_the_lock_when_it_is_released()
{
    LockedFile mine(file_);
    QVERIFY(mine.open(QIODevice::ReadWrite));
    QVERIFY(mine.lock(LockedFile::ReadLock));

    OtherProgram other(file_, LockedFile::WriteLock, true);
    // An empty answer after 300 ms means the helper is still waiting behind the read lock.
    QCOMPARE(other.answer(300), QString());
    QVERIFY(mine.unlock());
    QCOMPARE(other.answer(), QLatin1String("locked"));
    // The helper keeps its write lock while other exists, so even a read request fails here.
    QVERIFY(!mine.lock(LockedFile::ReadLock, false));
}

void LockedFileTest::waiting_handle_gets_the_lock_when_it_is_released()
{
    LockedFile first(file_);
    LockedFile second(file_);
    QVERIFY(first.open(QIODevice::ReadWrite));
    QVERIFY(second.open(QIODevice::ReadWrite));
    QVERIFY(first.lock(LockedFile::WriteLock));

    // lock() blocks, so it needs its own thread. Without std::launch::async the call could be
    // deferred: wait_for() would then report deferred and nothing would be waiting.
    auto waiting = std::async(std::launch::async, [&] { return second.lock(LockedFile::ReadLock, true); });
    QCOMPARE(waiting.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    QVERIFY(first.unlock());
    // get() also waits for the other thread to finish with second, so reading its mode afterwards
    // is no data race.
    QVERIFY(waiting.get());
    QCOMPARE(second.lockMode(), LockedFile::ReadLock);
}

// With POSIX record locks, closing one descriptor of a file drops all locks the process holds on
// it. The test closes a second LockedFile and then a plain QFile, and the helper must still find
// the first lock in place.
void LockedFileTest::closing_another_handle_keeps_the_lock()
{
    LockedFile mine(file_);
    QVERIFY(mine.open(QIODevice::ReadWrite));
    QVERIFY(mine.lock(LockedFile::ReadLock));
    {
        LockedFile reader(file_);
        QVERIFY(reader.open(QIODevice::ReadOnly));
        QVERIFY(reader.lock(LockedFile::ReadLock));
        reader.close();
    }
    QFile plain(file_);
    QVERIFY(plain.open(QIODevice::ReadOnly));
    plain.close();

    OtherProgram other(file_, LockedFile::WriteLock, false);
    QCOMPARE(other.answer(), QLatin1String("busy"));
}

void LockedFileTest::closing_releases_the_lock()
{
    {
        LockedFile mine(file_);
        QVERIFY(mine.open(QIODevice::ReadWrite));
        QVERIFY(mine.lock(LockedFile::WriteLock));
        mine.close();
        QVERIFY(!mine.isLocked());
        OtherProgram other(file_, LockedFile::WriteLock, false);
        QCOMPARE(other.answer(), QLatin1String("locked"));
    }
    {
        // Held by pointer so that reset() runs the destructor with no close() before it;
        // destruction alone must free the lock.
        auto mine = std::make_unique<LockedFile>(file_);
        QVERIFY(mine->open(QIODevice::ReadWrite));
        QVERIFY(mine->lock(LockedFile::WriteLock));
        mine.reset();
        OtherProgram other(file_, LockedFile::WriteLock, false);
        QCOMPARE(other.answer(), QLatin1String("locked"));
    }
}

void LockedFileTest::changing_the_mode()
{
    LockedFile mine(file_);
    QVERIFY(mine.open(QIODevice::ReadWrite));
    QVERIFY(mine.lock(LockedFile::ReadLock));
    // Going from shared to exclusive needs no unlock() first and succeeds at once, because nobody
    // else holds the file.
    QVERIFY(mine.lock(LockedFile::WriteLock, false));
    QCOMPARE(mine.lockMode(), LockedFile::WriteLock);
    {
        OtherProgram other(file_, LockedFile::ReadLock, false);
        QCOMPARE(other.answer(), QLatin1String("busy"));
    }
    // Going back to shared must let other readers in, which the next helper shows.
    QVERIFY(mine.lock(LockedFile::ReadLock));
    {
        OtherProgram other(file_, LockedFile::ReadLock, false);
        QCOMPARE(other.answer(), QLatin1String("locked"));
    }
    // Another reader keeps the exclusive lock from this handle, and the handle then holds nothing.
    OtherProgram reader(file_, LockedFile::ReadLock, false);
    // Waiting for this answer ensures that the reader has its lock before the upgrade is tried.
    QCOMPARE(reader.answer(), QLatin1String("locked"));
    QVERIFY(!mine.lock(LockedFile::WriteLock, false));
    QVERIFY(!mine.isLocked());
}

void LockedFileTest::a_closed_file_takes_no_lock()
{
    LockedFile mine(file_);
    QVERIFY(!mine.lock(LockedFile::ReadLock));
    QVERIFY(!mine.isLocked());
    // Unlocking with nothing held counts as success.
    QVERIFY(mine.unlock());
}

TAVRIN_FILE_TEST_MAIN(LockedFileTest)
#include "tst_locked_file.moc"
