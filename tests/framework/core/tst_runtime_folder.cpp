/*
 * Checks when user_runtime_folder() takes the folder named by XDG_RUNTIME_DIR and when it falls
 * back to private_temp_dir(). Each row prepares the folder if it needs one, sets the variable for
 * the whole process and asks again, so the answer must follow the present environment;
 * cleanupTestCase() puts back the value read at construction.
 */
#include "framework/core/private_temp_dir.h"
#include "framework/core/runtime_folder.h"
#include "tests/support/test_main.h"

#include <QTemporaryDir>

#include <sys/stat.h>

// Instrument locks live where no other user can plant or remove them.
class RuntimeFolderTest : public QObject {
    Q_OBJECT
private slots:
    void cleanupTestCase();
    void folder_data();
    void folder();

private:
    QTemporaryDir scratch_;
    const QByteArray original_ = qgetenv("XDG_RUNTIME_DIR");
};

void RuntimeFolderTest::cleanupTestCase()
{
    qputenv("XDG_RUNTIME_DIR", original_);
}

void RuntimeFolderTest::folder_data()
{
    QTest::addColumn<QString>("runtime_dir");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("used");
    const QString own = scratch_.filePath(QStringLiteral("own"));
    QTest::newRow("own private folder") << own << 0700 << true;
    QTest::newRow("folder open to others") << own << 0777 << false;
    // The null path reaches the environment as an empty value.
    QTest::newRow("unset") << QString() << 0700 << false;
    QTest::newRow("relative") << QStringLiteral("runtime") << 0700 << false;
    QTest::newRow("missing") << scratch_.filePath(QStringLiteral("missing")) << 0700 << false;
}

void RuntimeFolderTest::folder()
{
    QFETCH(QString, runtime_dir);
    QFETCH(int, mode);
    QFETCH(bool, used);
    if (runtime_dir.endsWith(QLatin1String("own"))) {
        QVERIFY(QDir().mkpath(runtime_dir));
        // An explicit chmod, because the umask would trim the mode at creation. Both "own" rows
        // share one folder, so each sets its mode anew.
        QCOMPARE(chmod(QFile::encodeName(runtime_dir).constData(), mode_t(mode)), 0);
    }
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_dir));

    const QString folder = mko::core::user_runtime_folder();

    QCOMPARE(folder, used ? runtime_dir : mko::core::private_temp_dir());
    QVERIFY(!folder.isEmpty());
}

TAVRIN_TEST_MAIN(RuntimeFolderTest)
#include "tst_runtime_folder.moc"
