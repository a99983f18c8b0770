#include "framework/core/MKOApplication.h"
#include "framework/core/base/text.h"
#include "framework/io/project/workspace.h"
#include "tests/framework/core/scripted_adapters.h"
#include "tests/framework/io/project/program_start.h"
#include "tests/support/files.h"
#include "tests/support/test_main.h"

#include <QDomDocument>
#include <QFileInfo>
#include <QPair>
#include <QTemporaryDir>

#include <climits>

using fixture::file_bytes;
using fixture::ProbeConfig;
using fixture::start_project;
using fixture::write_file;

namespace {

QByteArray nested(int depth, const QByteArray& tag = "x")
{
    return QByteArray("<" + tag + ">").repeated(depth) + QByteArray("</" + tag + ">").repeated(depth);
}

// `bytes` with `from` replaced by `to` everywhere; `from` must be there.
QByteArray damaged(QByteArray bytes, const QByteArray& from, const QByteArray& to)
{
    if (!bytes.contains(from))
        qFatal("the project holds no '%s'", from.constData());
    return bytes.replace(from, to);
}

// The line (from 1) and the column (the characters of that line up to and including the
// end of the first `marker` in `bytes`), as an editor shows where the marker ends.
QPair<int, int> end_of(const QByteArray& bytes, const QByteArray& marker)
{
    const int end = bytes.indexOf(marker) + marker.size();
    const int line_start = bytes.lastIndexOf('\n', end - 1) + 1;
    return {bytes.left(end).count('\n') + 1, QString::fromUtf8(bytes.mid(line_start, end - line_start)).size()};
}

// The text of the last stored configuration without its closing tag.
QByteArray without_last_closing_tag(QByteArray bytes)
{
    const int last = bytes.lastIndexOf("</CONFIGURATION>");
    return bytes.remove(last, int(qstrlen("</CONFIGURATION>")));
}

} // namespace

class DamagedProjectsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init() { fixture::ScriptedAdapters::start({"PCI#2#8/2604"}); }
    void cleanup() { vx3emu_reset_library(); }

    void damaged_files_data();
    void damaged_files();
    void configuration_numbers_at_the_top_of_the_range_data();
    void configuration_numbers_at_the_top_of_the_range();
    void configuration_number_beyond_32_bits_is_refused();
    void unclosed_last_configuration_is_kept();
    void damaged_configuration_is_kept_when_one_is_stored_under_its_key();
    void configuration_with_millions_of_words_is_refused();
    void file_beyond_the_size_limit_is_refused();
    void damage_is_told_apart_from_no_project_data();
    void damage_is_told_apart_from_no_project();

private:
    QString file(const QString& name) const { return folder_.filePath(name); }

    QTemporaryDir folder_;
    QByteArray saved_; // the project as the program wrote it
};

void DamagedProjectsTest::initTestCase()
{
    fixture::ScriptedAdapters::start({"PCI#2#8/2604"});
    const QString name = file(QStringLiteral("saved.mkows"));
    {
        mko::core::MKOApplication application;
        mko::io::Workspace& workspace = *application.workspace();
        QCOMPARE(workspace.open(name, false), 0);
        QVERIFY(application.init());
        for (int i = 0; i < 2; ++i) {
            ProbeConfig config;
            config.set_device_id("PCI#2#8");
            config.name = cp1251("Кадр ") + std::to_string(i);
            config.words = {0x0821, 0xFFFF, uint16_t(i)};
            workspace.store_config(config);
        }
        workspace.close();
    }
    saved_ = file_bytes(name);
    QVERIFY(saved_.contains("<confno>1</confno>"));
    QVERIFY(saved_.contains("<DeviceInfo"));
}

void DamagedProjectsTest::damage_is_told_apart_from_no_project_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");

    const QString not_a_project = QStringLiteral("не является файлом проекта");
    const QByteArray cut = saved_.left(saved_.size() * 2 / 3);
    QTest::newRow("cut short") << cut
                               << QStringLiteral("файл проекта поврежден: обрывается в строке %1")
                                      .arg(cut.count('\n') + 1);
    // A closing tag that names another element, in the middle of the file.
    const QByteArray mismatched = damaged(saved_, "</demand_state>", "</demand_stat>");
    const QPair<int, int> place = end_of(mismatched, "</demand_stat>");
    QTest::newRow("closing tag changed")
        << mismatched
        << QStringLiteral("файл проекта поврежден: ошибка в строке %1, позиции %2: ").arg(place.first).arg(place.second);
    QTest::newRow("another document cut short") << QByteArray("<frame>\n  <message>") << not_a_project;
    QTest::newRow("empty") << QByteArray() << not_a_project;
    QTest::newRow("text") << QByteArray("TAVRIN_WORKSPACE\n") << not_a_project;
}

// A file that begins as a project and breaks off or goes wrong further on is damaged, and
// the user is told where; one that never began as a project is no project.
void DamagedProjectsTest::damage_is_told_apart_from_no_project()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    const QString name = file(QStringLiteral("told.mkows"));
    QVERIFY(write_file(name, bytes));

    QString told;
    QCOMPARE(mko::io::Workspace::try_open(name, &told), 100);
    // The reader's own words follow the place of an error (in the user's language).
    QVERIFY2(reason.endsWith(QLatin1String(": ")) ? told.startsWith(reason) && told.size() > reason.size()
                                                    : told == reason,
             qPrintable(told));
    QCOMPARE(file_bytes(name), bytes);
}

void DamagedProjectsTest::damaged_files_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("opened");
    QTest::addColumn<int>("configurations");

    QTest::newRow("as saved") << saved_ << 0 << 2;
    // Deep enough to overflow the stack of the parser.
    QTest::newRow("deep nesting in the file")
        << damaged(saved_, "<project-settings", nested(25000) + "\n  <project-settings") << 100 << 0;
    // Parses, then overflows the stack of the writer in the save of every start.
    QTest::newRow("deep nesting at save depth")
        << damaged(saved_, "<project-settings", nested(6000) + "\n  <project-settings") << 100 << 0;
    // Only that description is refused: its configuration is not listed.
    QTest::newRow("deep nesting in a block description")
        << damaged(saved_, "<confno>1</confno>", "<confno>1</confno>" + nested(25000, "name")) << 0 << 1;
    // Hundreds of deep subtrees: their text written back would not fit Qt's strings.
    QTest::newRow("oversized document")
        << damaged(saved_, "<project-settings", nested(250).repeated(2200) + "\n  <project-settings") << 100 << 0;
    QTest::newRow("more elements than any project holds")
        << damaged(saved_, "<project-settings", QByteArray("<y/>").repeated(1000001) + "\n  <project-settings") << 100
        << 0;
    QTest::newRow("declared entities")
        << QByteArray("<!DOCTYPE TAVRIN_WORKSPACE [<!ENTITY e \"" + nested(200) + "\">]>\n" +
                      damaged(saved_, "<project-settings", "&e;&e;&e;\n  <project-settings"))
        << 100 << 0;
    QTest::newRow("unclosed last configuration") << without_last_closing_tag(saved_) << 0 << 1;
    // Read as U+FFFF, which the save writes as it is and no later open reads.
    QTest::newRow("character that cannot be written back")
        << damaged(saved_, "<project-settings", "<note>&#xFFFF;</note>\n  <project-settings") << 100 << 0;
}

void DamagedProjectsTest::damaged_files()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, opened);
    QFETCH(int, configurations);
    const QString name = file(QStringLiteral("damaged.mkows"));
    QVERIFY(write_file(name, bytes));

    const fixture::StartResult first = start_project(name);
    QCOMPARE(first.opened, opened);
    if (opened != 0) {
        QCOMPARE(file_bytes(name), bytes); // refused, and never changed
        QVERIFY(!mko::io::Workspace::is_file_busy(name));
        return;
    }
    QVERIFY(first.bound);
    QCOMPARE(first.configurations, configurations);
    QCOMPARE(first.refused_loads, 0);
    // What the start saved opens again, and again the same.
    const QByteArray saved = file_bytes(name);
    const fixture::StartResult second = start_project(name);
    QCOMPARE(second.opened, 0);
    QCOMPARE(second.configurations, configurations);
    QCOMPARE(file_bytes(name).size(), saved.size());
}

void DamagedProjectsTest::configuration_numbers_at_the_top_of_the_range_data()
{
    QTest::addColumn<QByteArray>("stored_number");
    QTest::addColumn<QByteArray>("counter");
    QTest::newRow("largest number") << QByteArray("2147483647") << QByteArray("2147483647");
    QTest::newRow("largest number, small counter") << QByteArray("2147483647") << QByteArray("2");
}

// A configuration number beyond 32 bits is refused, never clamped to the largest: that stored
// configuration is not loaded, the log names it and the element, and it stays on disk as the
// file holds it; the rest of the project opens.
void DamagedProjectsTest::configuration_number_beyond_32_bits_is_refused()
{
    QByteArray bytes = damaged(saved_, "<confno>1</confno>", "<confno>99999999999</confno>");
    bytes = damaged(bytes, ".1\"", ".99999999999\"");
    const int start = bytes.lastIndexOf("<CONFIGURATION", bytes.indexOf("99999999999"));
    const int end = bytes.indexOf("</CONFIGURATION>", start) + int(qstrlen("</CONFIGURATION>"));
    const QByteArray block = bytes.mid(start, end - start);
    const QString name = file(QStringLiteral("beyond.mkows"));
    QVERIFY(write_file(name, bytes));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                           "\"cfg\\.[^\"]*\\.99999999999\" does not read \\(.*confno.*99999999999.*not loaded")));
    {
        mko::core::MKOApplication application;
        mko::io::Workspace& workspace = *application.workspace();
        QCOMPARE(workspace.open(name, false), 0);
        QVERIFY(application.init());
        QCOMPARE(workspace.list_configs(nullptr, nullptr).size(), size_t(1));
        workspace.set_modified();
        workspace.close();
    }
    QCOMPARE(file_bytes(name).count(block), 1);
}

void DamagedProjectsTest::configuration_numbers_at_the_top_of_the_range()
{
    QFETCH(QByteArray, stored_number);
    QFETCH(QByteArray, counter);
    QByteArray bytes = damaged(saved_, "<confno>1</confno>", "<confno>" + stored_number + "</confno>");
    bytes = damaged(bytes, ".1\"", "." + stored_number + "\"");
    bytes = damaged(bytes, "<freeconfno>2</freeconfno>", "<freeconfno>" + counter + "</freeconfno>");
    const QString name = file(QStringLiteral("numbers.mkows"));
    QVERIFY(write_file(name, bytes));

    {
        mko::core::MKOApplication application;
        mko::io::Workspace& workspace = *application.workspace();
        QCOMPARE(workspace.open(name, false), 0);
        QVERIFY(application.init());
        QCOMPARE(workspace.free_config_number(), INT_MAX);
        // New configurations never take a number in use, and the counter stays.
        std::vector<int32_t> numbers;
        for (const auto& stored : workspace.list_configs(nullptr, nullptr))
            numbers.push_back(stored.description.confId.confno);
        for (int i = 0; i < 2; ++i) {
            ProbeConfig config;
            config.set_device_id("PCI#2#8");
            workspace.store_config(config);
            QVERIFY(config.id.confno >= 0);
            QVERIFY(std::find(numbers.begin(), numbers.end(), config.id.confno) == numbers.end());
            numbers.push_back(config.id.confno);
            QCOMPARE(workspace.free_config_number(), INT_MAX);
        }
        QCOMPARE(workspace.list_configs(nullptr, nullptr).size(), size_t(4));
        workspace.close();
    }
    const fixture::StartResult reopened = start_project(name);
    QCOMPARE(reopened.opened, 0);
    QCOMPARE(reopened.configurations, 4);
}

void DamagedProjectsTest::unclosed_last_configuration_is_kept()
{
    const QString name = file(QStringLiteral("unclosed.mkows"));
    const QByteArray bytes = without_last_closing_tag(saved_);
    QVERIFY(write_file(name, bytes));
    // The block as the file holds it: up to the section's end, without the blanks before that.
    const int start = bytes.lastIndexOf("<CONFIGURATION");
    const QByteArray block = bytes.mid(start, bytes.indexOf("</sequence>", start) - start).trimmed();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("is not well-formed XML .*kept in the file")));
    const fixture::StartResult first = start_project(name);
    QCOMPARE(first.opened, 0);
    QCOMPARE(first.configurations, 1);
    const QByteArray saved = file_bytes(name);
    QCOMPARE(saved.count("<CONFIGURATION"), 2);
    QCOMPARE(saved.count(block), 1);
    QCOMPARE(saved.count("</configurations>"), 1);
    QCOMPARE(saved.count("</TAVRIN_WORKSPACE>"), 1);
    QVERIFY(saved.contains(to_qstring(cp1251("Кадр 0")).toUtf8()));
}

// A block damaged inside, with its own end tag, is not loaded and stays as the file spelt it,
// for the user to mend by hand, also when a configuration is stored under its key.
void DamagedProjectsTest::damaged_configuration_is_kept_when_one_is_stored_under_its_key()
{
    const QByteArray bytes = damaged(saved_, "<confno>1</confno>", "<confno>1</confn>");
    const int damage = bytes.indexOf("</confn>");
    const int start = bytes.lastIndexOf("<CONFIGURATION", damage);
    const int end = bytes.indexOf("</CONFIGURATION>", damage) + int(qstrlen("</CONFIGURATION>"));
    const QByteArray block = bytes.mid(start, end - start);
    const QString name = file(QStringLiteral("kept.mkows"));
    QVERIFY(write_file(name, bytes));

    mko::io::Workspace workspace;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("is not well-formed XML .line \\d+: .*"
                                                                         "it is not loaded, and kept in the file")));
    QCOMPARE(workspace.open(name, false), 0);
    const auto listed = workspace.list_configs(nullptr, nullptr);
    QCOMPARE(listed.size(), size_t(1));
    QCOMPARE(listed.front().description.confId.confno, 0);
    workspace.set_modified();
    QVERIFY(workspace.save());
    QCOMPARE(file_bytes(name).count(block), 1);
    QCOMPARE(file_bytes(name).count("<CONFIGURATION"), 2);

    ProbeConfig config;
    config.set_device_id("PCI#2#8");
    config.id.confno = 1;
    config.words = {0x0821, 0x1111};
    workspace.store_config(config);
    QVERIFY(workspace.save());
    const QByteArray saved = file_bytes(name);
    QCOMPARE(saved.count(block), 1);
    QCOMPARE(saved.count("<CONFIGURATION"), 3);
    // The project without the damaged block is well-formed, and the one stored reads.
    QVERIFY(QDomDocument().setContent(QByteArray(saved).replace(block, "")));
    workspace.close();
    mko::io::Workspace reopened;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("is not well-formed XML")));
    QCOMPARE(reopened.open(name, false), 0);
    ProbeConfig read;
    reopened.load_config(read, config.id);
    QCOMPARE(read.words, config.words);
    reopened.close();
}

void DamagedProjectsTest::configuration_with_millions_of_words_is_refused()
{
    QByteArray words;
    for (int i = 0; i < 1100000; ++i)
        words += "0821 ";
    const QByteArray bytes = damaged(saved_, "<sequence>0821 FFFF 0000 </sequence>", "<sequence>" + words + "</sequence>");
    const QString name = file(QStringLiteral("words.mkows"));
    QVERIFY(write_file(name, bytes));

    mko::core::MKOApplication application;
    mko::io::Workspace& workspace = *application.workspace();
    QCOMPARE(workspace.open(name, false), 0);
    const auto listed = workspace.list_configs(nullptr, nullptr);
    QCOMPARE(listed.size(), size_t(2));
    ProbeConfig config;
    config.words = {1, 2};
    try {
        workspace.load_config(config, listed.front().description.confId);
        QFAIL("a sequence of millions of words was read");
    } catch (const mko::io::limit_exceeded& error) {
        QVERIFY(to_qstring(error.what()).contains(QStringLiteral("1000000")));
    }
    QCOMPARE(config.words, (std::vector<uint16_t>{1, 2}));
    // The other configuration still loads.
    workspace.load_config(config, listed.back().description.confId);
    QCOMPARE(config.words, (std::vector<uint16_t>{0x0821, 0xFFFF, 1}));
}

void DamagedProjectsTest::file_beyond_the_size_limit_is_refused()
{
    // Refused by its size before a byte is read; a copy of it is refused too.
    const QString name = file(QStringLiteral("huge.mkows"));
    QVERIFY(write_file(name, saved_));
    {
        QFile file(name);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.resize(mko::io::default_reader_limits().max_file_bytes + 1));
    }
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("huge.mkows")));
    QCOMPARE(start_project(name).opened, 100);
    QCOMPARE(QFileInfo(name).size(), mko::io::default_reader_limits().max_file_bytes + 1);
    QVERIFY(file_bytes(name).startsWith(saved_));

    mko::core::MKOApplication application;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("huge.mkows")));
    QVERIFY(!application.workspace()->open_as_copy(name, file(QStringLiteral("copy.mkows"))));
}

TAVRIN_TEST_MAIN(DamagedProjectsTest)
#include "tst_damaged_projects.moc"
