// A project as an older program or another editor leaves it: in Windows-1251, without an
// XML declaration. The tavrin executable runs a script on it once; the file it leaves is
// UTF-8 and holds the device's name, the configuration's name and the configuration's key
// and mode as the user wrote them. A file that names UTF-8 and is not is refused with its
// name and left as it was.

#include "tests/framework/gui/main/program_runs.h"
#include "tests/support/files.h"
#include "tests/support/test_main.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTextCodec>

namespace {

const QString kDeviceName = QStringLiteral("Стенд 1");
const QString kConfigName = QStringLiteral("Кадр опроса");

// Opens the first adapter able to be a controller and closes it: the project then holds its
// configuration under a key with the mode "КШ" and reopens it at the next start.
const char kOpeningScript[] = "function ScriptMain(args) {\n"
                              "  Devices.close(Devices.open(Devices.find_device_which_support_such_mode(1), 'BC'));\n"
                              "  return ScriptReturnValue.ExitSuccess;\n"
                              "}\n";

const char kEndingScript[] = "function ScriptMain(args) {\n"
                             "  return ScriptReturnValue.ExitSuccess;\n"
                             "}\n";

QStringList run_arguments(const QString& project, const QString& folder, const QString& script)
{
    return {QStringLiteral("--sim=only"), QStringLiteral("--workspace=") + project,
            QStringLiteral("--tempdir=") + folder, QStringLiteral("--output-to-file=") + QDir(folder).filePath("out.txt"),
            QStringLiteral("--run-script=") + script};
}

// Whether the bytes are UTF-8 throughout.
bool is_utf8(const QByteArray& bytes)
{
    QTextCodec::ConverterState state;
    QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    return state.invalidChars == 0 && state.remainingChars == 0;
}

} // namespace

class ProjectEncodingsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void project_keeps_the_users_names_data();
    void project_keeps_the_users_names();

private:
    QTemporaryDir folder_;
    QString named_; // the program's own project, its controller and configuration named
};

void ProjectEncodingsTest::initTestCase()
{
    QVERIFY(folder_.isValid());
    const QString project = folder_.filePath(QStringLiteral("fresh.mkows"));
    const QString script = folder_.filePath(QStringLiteral("open.js"));
    QVERIFY(fixture::write_file(script, kOpeningScript));
    const fixture::ProgramResult run =
        fixture::ProgramProcess(run_arguments(project, folder_.path(), script), folder_.filePath("log.txt"))
            .wait_for_end();
    QVERIFY(run.finished);
    QCOMPARE(run.status, 0);

    named_ = QString::fromUtf8(fixture::file_bytes(project));
    // The controller's record is the one whose last configuration has the mode.
    const QString empty_name = QStringLiteral("<user-defined-name></user-defined-name>");
    const int used = named_.indexOf(QStringLiteral("<mode>КШ</mode>"));
    const int name_at = named_.lastIndexOf(empty_name, used);
    QVERIFY2(used > 0 && name_at > 0, qPrintable(named_.left(3000)));
    named_.replace(name_at, empty_name.size(), QStringLiteral("<user-defined-name>%1</user-defined-name>").arg(kDeviceName));
    const QString empty_config_name = QStringLiteral("<name></name>");
    const int config_name_at = named_.indexOf(empty_config_name, named_.indexOf(QStringLiteral("<CONFIGURATION")));
    QVERIFY(config_name_at > 0);
    named_.replace(config_name_at, empty_config_name.size(), QStringLiteral("<name>%1</name>").arg(kConfigName));
}

void ProjectEncodingsTest::project_keeps_the_users_names_data()
{
    QTest::addColumn<QByteArray>("codec");
    QTest::addColumn<QByteArray>("declaration");
    QTest::addColumn<bool>("refused");

    QTest::newRow("UTF-8") << QByteArray("UTF-8") << QByteArray() << false;
    QTest::newRow("Windows-1251 without a declaration") << QByteArray("Windows-1251") << QByteArray() << false;
    QTest::newRow("Windows-1251 that names UTF-8")
        << QByteArray("Windows-1251") << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") << true;
}

void ProjectEncodingsTest::project_keeps_the_users_names()
{
    QFETCH(QByteArray, codec);
    QFETCH(QByteArray, declaration);
    QFETCH(bool, refused);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString project = folder.filePath(QStringLiteral("stand.mkows"));
    const QByteArray before = declaration + QTextCodec::codecForName(codec)->fromUnicode(named_);
    QVERIFY(fixture::write_file(project, before));
    const QString script = folder.filePath(QStringLiteral("end.js"));
    QVERIFY(fixture::write_file(script, kEndingScript));

    const fixture::ProgramResult run =
        fixture::ProgramProcess(run_arguments(project, folder.path(), script), folder.filePath("log.txt"))
            .wait_for_end();
    QVERIFY(run.finished);
    const QByteArray after = fixture::file_bytes(project);
    const QString printed = QString::fromUtf8(fixture::file_bytes(folder.filePath(QStringLiteral("out.txt"))));

    if (refused) {
        QCOMPARE(run.status, 1);
        QVERIFY2(printed.contains(QStringLiteral("Не удается открыть проект %1.\nПричина: текст не в кодировке UTF-8, "
                                                 "названной в файле\n")
                                      .arg(project)),
                 qPrintable(printed));
        QCOMPARE(after, before);
        return;
    }
    QVERIFY2(run.status == 0, qPrintable(printed));
    QVERIFY(is_utf8(after));
    QVERIFY2(!after.contains('?'), after.constData());
    QVERIFY(after.contains("<user-defined-name>" + kDeviceName.toUtf8() + "</user-defined-name>"));
    QVERIFY(after.contains("<name>" + kConfigName.toUtf8() + "</name>"));
    // The configuration's key, and its mode in the key, in its description and in the
    // device's record of its last configuration.
    QVERIFY2(after.contains(QStringLiteral("id=\"cfg.КШ.").toUtf8()), after.constData());
    QCOMPARE(after.count(QStringLiteral("<mode>КШ</mode>").toUtf8()), 2);
}

TAVRIN_TEST_MAIN(ProjectEncodingsTest)
#include "tst_project_encodings.moc"
