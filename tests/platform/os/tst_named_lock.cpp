/*
 * Checks that a NamedLock shuts out a second handle on the same folder and name even inside one
 * process, and that a lock which cannot be made reports itself as held. The failure test runs once
 * for every folder and name pair from its data function. The tests share one temporary folder, so
 * each uses lock names of its own.
 */
#include "platform/os/named_lock.h"
#include "tests/support/test_main.h"

#include <QTemporaryDir>

using mko::os::NamedLock;

class NamedLockTest : public QObject {
    Q_OBJECT
private slots:
    void second_handle_in_this_process_sees_the_lock();
    void lock_that_cannot_be_made_counts_as_held_data();
    void lock_that_cannot_be_made_counts_as_held();
    void file_is_private_to_this_user();

private:
    QTemporaryDir folder_;
};

void NamedLockTest::second_handle_in_this_process_sees_the_lock()
{
    const QString name = QStringLiteral("MUTEXT_LOCKS_VXI::18::_INSTRUMENT");
    NamedLock holder(folder_.path(), name);
    NamedLock prober(folder_.path(), name);
    QVERIFY(!prober.is_held_elsewhere());
    QVERIFY(!holder.is_held_elsewhere()); // the probe gave the lock back

    QVERIFY(holder.try_lock());
    // A handle's own lock is not "elsewhere", so the holder gets false here while the prober gets
    // true.
    QVERIFY(!holder.is_held_elsewhere());
    QVERIFY(prober.is_held_elsewhere());
    QVERIFY(!prober.try_lock());

    holder.unlock();
    QVERIFY(!prober.is_held_elsewhere());
}

void NamedLockTest::lock_that_cannot_be_made_counts_as_held_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::newRow("missing folder") << QStringLiteral("/nonexistent/tavrin") << QStringLiteral("lock");
    QTest::newRow("no folder") << QString() << QStringLiteral("lock");
    // This folder exists, so the name alone has to make the opening fail.
    QTest::newRow("name leaves the folder") << folder_.path() << QStringLiteral("../lock");
}

void NamedLockTest::lock_that_cannot_be_made_counts_as_held()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    NamedLock lock(folder, name);
    QVERIFY(!lock.is_open());
    // A caller that asks first is told to keep away when no lock can be made.
    QVERIFY(lock.is_held_elsewhere());
    QVERIFY(!lock.try_lock());
}

void NamedLockTest::file_is_private_to_this_user()
{
    NamedLock lock(folder_.path(), QStringLiteral("private"));
    QVERIFY(lock.is_open());
    QCOMPARE(QFile::permissions(lock.path()) & (QFileDevice::ReadOther | QFileDevice::WriteOther
                                                | QFileDevice::ReadGroup | QFileDevice::WriteGroup),
             QFileDevice::Permissions());

    // A link planted under a lock's name is not followed.
    const QString target = folder_.filePath(QStringLiteral("target"));
    // The target does not exist, so opening through the link would create it and the last check
    // would see it.
    QVERIFY(QFile::link(target, folder_.filePath(QStringLiteral("planted"))));
    NamedLock planted(folder_.path(), QStringLiteral("planted"));
    QVERIFY(!planted.is_open());
    QVERIFY(!QFile::exists(target));
}

TAVRIN_TEST_MAIN(NamedLockTest)
#include "tst_named_lock.moc"
