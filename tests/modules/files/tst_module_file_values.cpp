// Values that a module file cannot hold, taken through the modules' own import: a number
// that is no value of its enumeration, and a bus word beyond FFFF, refuse the file with a
// message naming the element; the file on disk and the live object stay as they were.
// What the files can hold is kept whole, and saved again it reads back to the same bytes.

#include "framework/core/base/text.h"
#include "tests/framework/core/adapter_fixture.h"
#include "tests/modules/files/module_files.h"
#include "tests/support/files.h"
#include "tests/support/test_main.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextCodec>

#include <cfloat>
#include <cstdio>
#include <exception>

using fixture::ModuleFileKind;

// Lets the enumeration travel through QVariant, which addColumn and QFETCH use for the test
// tables. The macro has to stand at global scope, hence its place before the unnamed namespace.
Q_DECLARE_METATYPE(fixture::ModuleFileKind)

namespace {

// The bytes with the text of the `occurrence`-th element `name` that holds only text
// replaced; empty when there is no such element.
QByteArray with_element_text(const QByteArray& bytes, const QString& name, const QString& text, int occurrence = 0)
{
    // The match offsets count QString characters, not bytes, so the text is replaced in the
    // decoded string and encoded again afterwards.
    QString document = QString::fromUtf8(bytes);
    // For cmd the pattern is <cmd>([^<]*)</cmd>. An element with attributes or with children does
    // not match and is not counted. The name goes into the pattern unescaped, so it must hold no
    // characters special to regular expressions.
    const QRegularExpression element(QStringLiteral("<%1>([^<]*)</%1>").arg(name));
    QRegularExpressionMatchIterator matches = element.globalMatch(document);
    for (int i = 0; matches.hasNext(); ++i) {
        const QRegularExpressionMatch match = matches.next();
        // Counting starts at 0, so occurrence 1 is the second match. The function returns right
        // after the replacement, and no offset is used on the changed text.
        if (i == occurrence)
            return document.replace(match.capturedStart(1), match.capturedLength(1), text).toUtf8();
    }
    // An edited document still holds the element's tags, so an empty result can only mean that
    // there were too few matches. The callers test for that before they write the file.
    return QByteArray();
}

// The text "%lf" makes of the value, however long.
QByteArray lf_text(double value)
{
    // With no buffer and size 0, snprintf writes nothing and returns the length without the
    // closing zero. For -1.5e308 that is 317: a sign, 309 digits, a point and 6 decimals.
    const int length = std::snprintf(nullptr, 0, "%lf", value);
    // One byte more than the length, because the second snprintf also writes the closing zero;
    // chop takes it off again, so that it does not end up inside the expected element text.
    QByteArray text(length + 1, '\0');
    std::snprintf(text.data(), size_t(text.size()), "%lf", value);
    text.chop(1);
    return text;
}

// The directory macro has to be a string literal: it is joined with the slash at compile time.
QString golden(const char* path)
{
    return QStringLiteral(TAVRIN_MODULE_TESTS_DIR "/") + QLatin1String(path);
}

} // namespace

// Qt Test calls each _data slot first to fill a table and then runs the slot of the same name once
// per row; the names in QFETCH have to match the column names. The rows share folder_ and reuse
// file names in it, so a row writes its files before it reads them, and keeps what it compares
// later as bytes in memory. The live objects are made anew for each row.
class ModuleFileValuesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { vx3emu_reset_library(); }

    void values_outside_the_field_are_refused_data();
    void values_outside_the_field_are_refused();
    void held_values_are_kept_and_saved_again_alike_data();
    void held_values_are_kept_and_saved_again_alike();
    void golden_files_are_saved_again_alike_data();
    void golden_files_are_saved_again_alike();
    void rt_import_takes_only_terminal_configurations_data();
    void rt_import_takes_only_terminal_configurations();
    void mode_attribute_only_repeats_the_class_data();
    void mode_attribute_only_repeats_the_class();
    void parts_a_file_lacks_keep_what_was_loaded_data();
    void parts_a_file_lacks_keep_what_was_loaded();
    void windows1251_files_read_as_written_data();
    void windows1251_files_read_as_written();

private:
    // Deleted with all its files when the test object goes.
    QTemporaryDir folder_;
};

// When a check fails here, Qt Test skips the test functions, so none of them runs without a
// folder.
void ModuleFileValuesTest::initTestCase()
{
    QVERIFY(folder_.isValid());
    fixture::start_simulated_adapters();
}

void ModuleFileValuesTest::values_outside_the_field_are_refused_data()
{
    QTest::addColumn<ModuleFileKind>("kind");
    QTest::addColumn<QString>("element");
    // 0 in all rows of this table: the first element of that name is edited.
    QTest::addColumn<int>("occurrence");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("named"); // the element as the message names it
    QTest::addColumn<QString>("shown"); // the value as the message quotes it

    // named and shown are given only where the message speaks of something other than the edited
    // element. For a word list, sequence is edited, but the refusal names data and quotes the
    // single bad word. Left null, they fall back to the element and the text.
    const auto row = [](const char* name, ModuleFileKind kind, const char* element, const char* text,
                        const char* named = nullptr, const char* shown = nullptr) {
        QTest::newRow(name) << kind << QString::fromLatin1(element) << 0 << QString::fromLatin1(text)
                            << QString::fromLatin1(named ? named : element) << QString::fromLatin1(shown ? shown : text);
    };
    // Enumerations: a number that is none of its values, or a text that is no name and no number.
    row("BC frame size", ModuleFileKind::bc_config, "maxFrameSize", "99999");
    // A number between two sizes must not slip to a neighbour: 128 is held and saved as
    // FrameSize_128_msg, as the table of held values shows, while 100 has no name.
    row("BC frame size between the sizes", ModuleFileKind::bc_config, "maxFrameSize", "100");
    row("BC frame size misspelt", ModuleFileKind::bc_config, "maxFrameSize", "FrameSize_100_msg");
    row("BC clock", ModuleFileKind::bc_config, "freq", "4");
    row("RT response time-out", ModuleFileKind::rt_config, "Response_Timeout", "99999");
    // The field does take numbers: 1536 is held and saved as Timeout_130usec. 1 is refused because
    // it is no value of the enumeration, not because it is written as a number.
    row("RT response time-out between the values", ModuleFileKind::rt_config, "Response_Timeout", "1");
    row("monitor clock", ModuleFileKind::mt_config, "freq", "99999");
    row("monitor time quantum", ModuleFileKind::mt_config, "TimeTag_Resolution", "-1");
    row("tester object type", ModuleFileKind::tester_frame, "object_type", "99");
    // 2 is held and saved as "any", so this is the number right after a good one.
    row("tester channel", ModuleFileKind::tester_frame, "channel", "3");
    row("tester distortion", ModuleFileKind::tester_frame, "detail", "29");
    row("tester check type", ModuleFileKind::tester_frame, "check_type", "7");
    row("results record type", ModuleFileKind::tester_results, "type", "99");
    row("results frame channel", ModuleFileKind::tester_results, "channel", "-1");
    // Bus words: one digit too many, a negative number, a number far beyond 64 bits.
    row("BC command word", ModuleFileKind::bc_frame, "cmd", "12345");
    // The first word of the list is good and the second is not, so the check has to go past the
    // first word, and the message has to quote "-2" alone.
    row("BC data word", ModuleFileKind::bc_config, "sequence", "0001 -2 ", "data", "-2");
    row("RT vector word", ModuleFileKind::rt_config, "TransmitVectorWord_Data", "-2");
    // The first value past the field: 10000 is FFFF + 1 in hexadecimal, and FFFF itself is held
    // for the vector word.
    row("RT received word", ModuleFileKind::rt_config, "Sync_Data_BC", "10000");
    // 24 hexadecimal digits make 96 bits, so a reader that parses into 64 bits has to notice the
    // overflow and must not keep just the low digits.
    row("tester word", ModuleFileKind::tester_frame, "value", "FFFFFFFFFFFFFFFFFFFFFFFF");
    row("tester mask", ModuleFileKind::tester_results, "mask", "1FFFF");
    // A stack size the monitor's table does not have (the adapter has no such stack).
    row("monitor stack size outside its table", ModuleFileKind::mt_config, "cmd", "9");
    // Names and truth words that name nothing: read as 0 or false, they were other values.
    row("monitor data stack misspelt", ModuleFileKind::mt_config, "data", "MT_DSTACK_SIZE_4k");
    row("tester channel as a letter", ModuleFileKind::tester_frame, "channel", "b");
    // Names are matched by case: the saved form is "any".
    row("tester channel misspelt", ModuleFileKind::tester_frame, "channel", "Any");
    // The truth word is matched by case as well, and a digit does not stand for it in the next
    // row.
    row("RT busy flag in lower case", ModuleFileKind::rt_config, "busy", "true");
    row("RT busy flag as a digit", ModuleFileKind::rt_config, "busy", "1");
    // Texts that are no number: read as 0, or as their first digits, they were other values.
    row("BC frame command word not hexadecimal", ModuleFileKind::bc_frame, "cmd", "ZZZZ");
    // The element stays in the file with nothing between its tags, which is not the same as a file
    // that lacks the element.
    row("BC frame command word empty", ModuleFileKind::bc_frame, "cmd", "");
    // A parser that stops at the first bad character would take 28 from this text. The whole text
    // has to be a number.
    row("BC frame command word with a letter inside", ModuleFileKind::bc_frame, "cmd", "28G3");
    row("BC data word not hexadecimal", ModuleFileKind::bc_config, "sequence", "0001 X ", "data", "X");
    // The second character is the letter O, not a zero; read up to it, the time would be 2.
    row("BC gap time with a letter", ModuleFileKind::bc_frame, "gaptime", "2O");
    row("RT vector word not hexadecimal", ModuleFileKind::rt_config, "TransmitVectorWord_Data", "12G4");
    row("RT received word empty", ModuleFileKind::rt_config, "Sync_Data_BC", "");
    row("tester word not hexadecimal", ModuleFileKind::tester_frame, "value", "ZZZZ");
    // The same rule for a fraction: the part before the letter, 1.5, would be a good value by
    // itself.
    row("tester distortion with a letter", ModuleFileKind::tester_frame, "y", "1.5x");
    // The prefix has no digits after it, so there is no number to read.
    row("results mask with a prefix only", ModuleFileKind::tester_results, "mask", "0x");
}

// Edits one element of the file that a fresh object saves, expects load to throw, and then
// compares both the file and the object with their state before the load.
void ModuleFileValuesTest::values_outside_the_field_are_refused()
{
    QFETCH(ModuleFileKind, kind);
    QFETCH(QString, element);
    QFETCH(int, occurrence);
    QFETCH(QString, text);
    QFETCH(QString, named);
    QFETCH(QString, shown);

    const std::unique_ptr<fixture::ModuleFile> live = fixture::module_file(kind);
    const QString scratch = folder_.filePath(QStringLiteral("scratch") + fixture::kind_suffix(kind));
    // Taken before the load, this is both the text to edit and the state that the object must
    // still have after the refusal.
    const QByteArray before = fixture::saved_bytes(*live, scratch);
    const QByteArray edited = with_element_text(before, element, text, occurrence);
    QVERIFY2(!edited.isEmpty(), "the saved file has no such element");
    const QString file = folder_.filePath(QStringLiteral("edited") + fixture::kind_suffix(kind));
    QVERIFY(fixture::write_file(file, edited));

    // Stays empty when load accepts the file. The search for the expected message then fails, so a
    // value taken by mistake fails the test too.
    QString refusal;
    try {
        live->load(file);
    } catch (const std::exception& error) {
        refusal = to_qstring(error.what());
    }
    // Both arguments go in at once, so a percent sign in the value could not be taken for a
    // placeholder. For the RT vector word the message has to contain TransmitVectorWord_Data:
    // "-2". It is searched for, not compared whole, so other text may stand around it.
    const QString expected = QStringLiteral("Недопустимое значение элемента %1: \"%2\"").arg(named, shown);
    QVERIFY2(refusal.contains(expected), qPrintable(QStringLiteral("refusal: '%1'").arg(refusal)));
    QCOMPARE(fixture::file_bytes(file), edited);
    // Saves to scratch, not to the edited file, whose bytes have just been compared.
    QCOMPARE(fixture::saved_bytes(*live, scratch), before);
}

void ModuleFileValuesTest::held_values_are_kept_and_saved_again_alike_data()
{
    QTest::addColumn<ModuleFileKind>("kind");
    QTest::addColumn<QString>("element");
    QTest::addColumn<QString>("text");
    // Holds the tags too, so that a short text such as 0000 cannot be found by chance in another
    // element.
    QTest::addColumn<QByteArray>("saved"); // the element as the file saved after reading has it

    // Builds the expected element from its parts: cmd and FFFF give <cmd>FFFF</cmd>. The saved
    // text often differs from the one read, since saving writes a value in its own form.
    const auto row = [](const char* name, ModuleFileKind kind, const char* element, const char* text,
                        const QByteArray& saved_text) {
        QTest::newRow(name) << kind << QString::fromLatin1(element) << QString::fromLatin1(text)
                            << QByteArray("<" + QByteArray(element) + ">" + saved_text + "</" + element + ">");
    };
    row("BC frame size as its number", ModuleFileKind::bc_config, "maxFrameSize", "128", "FrameSize_128_msg");
    row("BC command word in lower case", ModuleFileKind::bc_frame, "cmd", "ffff", "FFFF");
    // The limit is on the value, not on the number of digits: eight digits are read, and four come
    // back.
    row("BC command word with leading zeros", ModuleFileKind::bc_frame, "cmd", "00000821", "0821");
    row("RT vector word, the largest", ModuleFileKind::rt_config, "TransmitVectorWord_Data", "FFFF", "FFFF");
    row("RT time-out as its number", ModuleFileKind::rt_config, "Response_Timeout", "1536", "Timeout_130usec");
    row("tester channel as its number", ModuleFileKind::tester_frame, "channel", "2", "any");
    // Written without an exponent this number takes 317 characters, so neither saving nor reading
    // may rely on a short fixed buffer.
    row("tester distortion, the largest", ModuleFileKind::tester_frame, "y", "-1.5e308", lf_text(-1.5e308));
    row("tester distortion, the largest positive", ModuleFileKind::tester_frame, "y", "1.5e308", lf_text(1.5e308));
    // With six decimals the expected text is 0.000000. The row shows that so small a number is
    // read without a refusal and that its saved text then stays the same.
    row("tester distortion, the smallest normal", ModuleFileKind::tester_frame, "y", "2.2250738585072014e-308",
        lf_text(DBL_MIN));
    // The sign has to survive the reading: a plain zero would be saved as 0.000000, and the
    // element would not be found.
    row("tester distortion, minus zero", ModuleFileKind::tester_frame, "y", "-0", "-0.000000");
    // A zero word keeps its four digits.
    row("results word", ModuleFileKind::tester_results, "value", "0000", "0000");
}

void ModuleFileValuesTest::held_values_are_kept_and_saved_again_alike()
{
    QFETCH(ModuleFileKind, kind);
    QFETCH(QString, element);
    QFETCH(QString, text);
    QFETCH(QByteArray, saved);

    const std::unique_ptr<fixture::ModuleFile> live = fixture::module_file(kind);
    const QString first = folder_.filePath(QStringLiteral("first") + fixture::kind_suffix(kind));
    const QByteArray edited = with_element_text(fixture::saved_bytes(*live, first), element, text);
    QVERIFY2(!edited.isEmpty(), "the saved file has no such element");
    const QString file = folder_.filePath(QStringLiteral("edited") + fixture::kind_suffix(kind));
    QVERIFY(fixture::write_file(file, edited));

    // There is no try block here: the value has to be readable, so a refusal leaves the function
    // as an exception and the row does not pass.
    live->load(file);
    const QByteArray once = fixture::saved_bytes(*live, first);
    // On failure the whole saved file is printed, to show what stands there in place of the
    // element.
    QVERIFY2(once.contains(saved), once.constData());
    // Reads the object's own output. The comparison is with the first save and not with the edited
    // file, because the first save may respell a value, as it turns ffff into FFFF; from then on
    // the bytes must not change.
    live->load(first);
    const QString second = folder_.filePath(QStringLiteral("second") + fixture::kind_suffix(kind));
    QCOMPARE(fixture::saved_bytes(*live, second), once);
}

void ModuleFileValuesTest::golden_files_are_saved_again_alike_data()
{
    QTest::addColumn<ModuleFileKind>("kind");
    QTest::addColumn<QString>("file");
    QTest::newRow("BC configuration") << ModuleFileKind::bc_config << golden("bc/golden/default.bccfg");
    QTest::newRow("RT configuration") << ModuleFileKind::rt_config << golden("rt/golden/default.rtcfg");
    QTest::newRow("monitor configuration") << ModuleFileKind::mt_config << golden("mt/golden/default.mtcfg");
    QTest::newRow("tester results") << ModuleFileKind::tester_results << golden("tester/golden/one_message.tstres");
}

// The object starts with the content its wrapper gave it, and the golden file is read over that.
// Two saves are compared with each other, not with the golden file, so the test asks for a stable
// form and not for the committed bytes.
void ModuleFileValuesTest::golden_files_are_saved_again_alike()
{
    QFETCH(ModuleFileKind, kind);
    QFETCH(QString, file);

    const std::unique_ptr<fixture::ModuleFile> live = fixture::module_file(kind);
    live->load(file);
    const QString first = folder_.filePath(QStringLiteral("first") + fixture::kind_suffix(kind));
    const QByteArray once = fixture::saved_bytes(*live, first);
    live->load(first);
    const QString second = folder_.filePath(QStringLiteral("second") + fixture::kind_suffix(kind));
    QCOMPARE(fixture::saved_bytes(*live, second), once);
}

void ModuleFileValuesTest::rt_import_takes_only_terminal_configurations_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("refused");

    const QByteArray rt = fixture::file_bytes(golden("rt/golden/default.rtcfg"));
    // Each variant is cut from its own copy of the golden terminal file, so it lacks one part and
    // is otherwise the same file.
    QByteArray without_table = rt;
    const int table = without_table.indexOf("<PAConf_>");
    // The length runs from the start tag to the end of the end tag: the position of </PAConf_>
    // plus its 10 characters, less the position of <PAConf_>. Both tags have to be in the golden
    // file.
    without_table.remove(table, without_table.indexOf("</PAConf_>") + int(qstrlen("</PAConf_>")) - table);
    QByteArray without_config = rt;
    const int config = without_config.indexOf("<config>");
    without_config.remove(config, without_config.indexOf("</config>") + int(qstrlen("</config>")) - config);

    QTest::newRow("BC configuration") << fixture::file_bytes(golden("bc/golden/default.bccfg")) << true;
    QTest::newRow("monitor configuration") << fixture::file_bytes(golden("mt/golden/default.mtcfg")) << true;
    // The two cut files part ways: without the config element there is nothing to import, so the
    // file is refused, while without the buffer table it is still a terminal's configuration and
    // is read.
    QTest::newRow("no configuration") << without_config << true;
    QTest::newRow("no buffer table") << without_table << false;
}

void ModuleFileValuesTest::rt_import_takes_only_terminal_configurations()
{
    // Another module's file would read as a new configuration wherever names match, and the
    // table bounds only what a file holds: either way a second save would differ from the first.
    QFETCH(QByteArray, bytes);
    QFETCH(bool, refused);
    const std::unique_ptr<fixture::ModuleFile> live = fixture::module_file(ModuleFileKind::rt_config);
    const QString first = folder_.filePath(QStringLiteral("first.rtcfg"));
    const QByteArray before = fixture::saved_bytes(*live, first);
    const QString file = folder_.filePath(QStringLiteral("other.rtcfg"));
    QVERIFY(fixture::write_file(file, bytes));

    QString refusal;
    try {
        live->load(file);
    } catch (const std::exception& error) {
        refusal = to_qstring(error.what());
    }
    // The refused rows end in this branch; the code after it is for files that have to be read.
    if (refused) {
        // Compared whole, path included, so a refusal for some other reason does not pass.
        QCOMPARE(refusal, QStringLiteral("Файл %1 не содержит конфигурацию ОУ").arg(file));
        QCOMPARE(fixture::file_bytes(file), bytes);
        QCOMPARE(fixture::saved_bytes(*live, first), before);
        return;
    }
    // Checked before the saves, so that an unexpected refusal is shown with its text.
    QVERIFY2(refusal.isEmpty(), qPrintable(refusal));
    const QByteArray once = fixture::saved_bytes(*live, first);
    // The object reads its own first save; the second save has to give the same bytes although the
    // file it first read had no table.
    live->load(first);
    QCOMPARE(fixture::saved_bytes(*live, folder_.filePath(QStringLiteral("second.rtcfg"))), once);
}

void ModuleFileValuesTest::mode_attribute_only_repeats_the_class_data()
{
    QTest::addColumn<ModuleFileKind>("kind");
    // The value that the module itself writes; it is needed to find the start tag in the saved
    // file.
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<QByteArray>("replacement"); // of the attribute, inside the start tag
    QTest::addColumn<QByteArray>("child");       // put first into the configuration element
    const QByteArray none;
    const struct {
        const char* name;
        ModuleFileKind kind;
        const char* mode;
    } kinds[] = {{"BC", ModuleFileKind::bc_config, "BC"},
                 {"RT", ModuleFileKind::rt_config, "RT"},
                 {"monitor", ModuleFileKind::mt_config, "MT"}};
    // Three edits for each of the three modules, nine rows in all.
    for (const auto& kind : kinds) {
        const QByteArray mode = kind.mode;
        QTest::addRow("%s, MODE left out", kind.name) << kind.kind << mode << none << none;
        // The element goes right behind the start tag, so for BC the file begins its configuration
        // with <CONFIGURATION><MODE>BC</MODE>.
        QTest::addRow("%s, MODE as an element", kind.name) << kind.kind << mode << none << "<MODE>" + mode + "</MODE>";
        // The replacement brings its own leading space, because it is put directly behind the
        // element's name.
        QTest::addRow("%s, MODE of another module", kind.name) << kind.kind << mode << QByteArray(" MODE=\"TST\"") << none;
    }
}

// The configuration's class says what a configuration file holds: a file whose attribute MODE
// is missing, stands as an element or names something else reads as the file as saved does.
void ModuleFileValuesTest::mode_attribute_only_repeats_the_class()
{
    QFETCH(ModuleFileKind, kind);
    QFETCH(QByteArray, mode);
    QFETCH(QByteArray, replacement);
    QFETCH(QByteArray, child);

    const std::unique_ptr<fixture::ModuleFile> live = fixture::module_file(kind);
    const QString saved_file = folder_.filePath(QStringLiteral("saved") + fixture::kind_suffix(kind));
    const QByteArray saved = fixture::saved_bytes(*live, saved_file);
    const QByteArray attribute = " MODE=\"" + mode + "\"";
    // Makes sure the tag is there in exactly this form. Otherwise the replace below would change
    // nothing, and the test would pass on an unedited file.
    QVERIFY(saved.contains("<CONFIGURATION" + attribute + ">"));
    QByteArray edited = saved;
    edited.replace("<CONFIGURATION" + attribute + ">", "<CONFIGURATION" + replacement + ">" + child);
    const QString file = folder_.filePath(QStringLiteral("edited") + fixture::kind_suffix(kind));
    QVERIFY(fixture::write_file(file, edited));

    // The expected bytes are taken after a load of the unedited file, so both sides of the
    // comparison have gone through one read and one save.
    live->load(saved_file);
    const QString scratch = folder_.filePath(QStringLiteral("scratch") + fixture::kind_suffix(kind));
    const QByteArray expected = fixture::saved_bytes(*live, scratch);
    // A second object reads the edited file, so nothing left from the first load can hide a part
    // that was not read.
    const std::unique_ptr<fixture::ModuleFile> reader = fixture::module_file(kind);
    try {
        reader->load(file);
    } catch (const std::exception& error) {
        QFAIL(qPrintable(QStringLiteral("refused: ") + to_qstring(error.what())));
    }
    QCOMPARE(fixture::saved_bytes(*reader, scratch), expected);
}

void ModuleFileValuesTest::parts_a_file_lacks_keep_what_was_loaded_data()
{
    QTest::addColumn<ModuleFileKind>("kind");
    QTest::addColumn<QString>("part");    // the element the second file lacks
    // Its new text has to differ from what a fresh object saves, or the test could not tell a kept
    // part from a reset one.
    QTest::addColumn<QString>("element"); // inside it, changed by the first file
    QTest::addColumn<int>("occurrence");
    QTest::addColumn<QString>("text");

    // The terminal's buffer table: its busy flags (the second sequence of the table).
    QTest::newRow("RT buffer table") << ModuleFileKind::rt_config << "PAConf_" << "sequence" << 1 << "ON ON";
    QTest::newRow("RT communication") << ModuleFileKind::rt_config << "ComConf_" << "freq" << 0 << "Freq12MHz";
    QTest::newRow("BC settings") << ModuleFileKind::bc_config << "settings" << "retryEnable" << 0 << "TRUE";
    QTest::newRow("monitor stacks") << ModuleFileKind::mt_config << "stackSizes_" << "data" << 0
                                    << "MT_DSTACK_SIZE_4K";
}

// A file read after another that lacks a part leaves that part as the first file made it: the
// second save is the first one's, byte for byte.
void ModuleFileValuesTest::parts_a_file_lacks_keep_what_was_loaded()
{
    QFETCH(ModuleFileKind, kind);
    QFETCH(QString, part);
    QFETCH(QString, element);
    QFETCH(int, occurrence);
    QFETCH(QString, text);

    // One object reads both files in turn; what the first load left in it is the point of the
    // test.
    const std::unique_ptr<fixture::ModuleFile> live = fixture::module_file(kind);
    const QString scratch = folder_.filePath(QStringLiteral("scratch") + fixture::kind_suffix(kind));
    const QByteArray before = fixture::saved_bytes(*live, scratch);
    const QByteArray first = with_element_text(before, element, text, occurrence);
    QVERIFY2(!first.isEmpty(), "the saved file has no such element");
    const QString first_file = folder_.filePath(QStringLiteral("first") + fixture::kind_suffix(kind));
    QVERIFY(fixture::write_file(first_file, first));
    live->load(first_file);
    const QByteArray loaded = fixture::saved_bytes(*live, scratch);
    // Without this difference, a reader that put a missing part back to its starting content would
    // go unnoticed.
    QVERIFY(loaded != before); // the first file changed the part

    // Cut from the first file, not from the original, so that the missing part is the one thing
    // that sets the two files apart.
    QByteArray second = first;
    const QByteArray open = "<" + part.toLatin1() + ">";
    const QByteArray close = "</" + part.toLatin1() + ">";
    const int from = second.indexOf(open);
    // The search for the end tag starts at the start tag, so the range cannot run backwards.
    const int to = second.indexOf(close, from);
    QVERIFY(from >= 0 && to > from);
    // Both tags go with the content. With <PAConf_> at 100 and </PAConf_> at 300, 300 + 10 - 100 =
    // 210 bytes are removed.
    second.remove(from, to + close.size() - from);
    const QString second_file = folder_.filePath(QStringLiteral("second") + fixture::kind_suffix(kind));
    QVERIFY(fixture::write_file(second_file, second));
    live->load(second_file);
    // The second file still names every other value as the first did, so equal bytes mean that the
    // missing part was left alone.
    QCOMPARE(fixture::saved_bytes(*live, scratch), loaded);
}

void ModuleFileValuesTest::windows1251_files_read_as_written_data()
{
    QTest::addColumn<ModuleFileKind>("kind");
    QTest::addColumn<QString>("element"); // a text field, given a Cyrillic name
    // Put in front of the converted text without being converted to match it: in the two UTF-8
    // rows it names an encoding that the bytes do not have.
    QTest::addColumn<QByteArray>("declaration"); // before the Windows-1251 text
    QTest::addColumn<bool>("refused");

    const QByteArray none;
    const QByteArray utf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    QTest::newRow("BC configuration") << ModuleFileKind::bc_config << "name" << none << false;
    QTest::newRow("RT configuration") << ModuleFileKind::rt_config << "traceFileName_" << none << false;
    QTest::newRow("monitor configuration") << ModuleFileKind::mt_config << "name" << none << false;
    QTest::newRow("tester frame") << ModuleFileKind::tester_frame << "name_frame" << none << false;
    QTest::newRow("BC configuration declared UTF-8") << ModuleFileKind::bc_config << "name" << utf8 << true;
    QTest::newRow("tester frame declared UTF-8") << ModuleFileKind::tester_frame << "name_frame" << utf8 << true;
}

// A file as an older program or another editor leaves it: in Windows-1251, mostly without a
// declaration. Read, it saves the same bytes as the same file in UTF-8 does; one that names
// UTF-8 and is not is refused with its name, and the file and the live object stay as they were.
void ModuleFileValuesTest::windows1251_files_read_as_written()
{
    QFETCH(ModuleFileKind, kind);
    QFETCH(QString, element);
    QFETCH(QByteArray, declaration);
    QFETCH(bool, refused);

    const QString name = QStringLiteral("Кадр опроса");
    // Reads the UTF-8 form of the file and gives the bytes that the Windows-1251 form has to lead
    // to.
    const std::unique_ptr<fixture::ModuleFile> reference = fixture::module_file(kind);
    const QString scratch = folder_.filePath(QStringLiteral("scratch") + fixture::kind_suffix(kind));
    const QByteArray utf8 = with_element_text(fixture::saved_bytes(*reference, scratch), element, name);
    QVERIFY2(!utf8.isEmpty(), "the saved file has no such element");
    const QString utf8_file = folder_.filePath(QStringLiteral("utf8") + fixture::kind_suffix(kind));
    QVERIFY(fixture::write_file(utf8_file, utf8));
    reference->load(utf8_file);
    const QByteArray expected = fixture::saved_bytes(*reference, scratch);
    // Shows that the name really reached the object and its file. Otherwise two objects that both
    // dropped it would compare equal.
    QVERIFY2(expected.contains(">" + name.toUtf8() + "<"), expected.constData());

    // The whole file is converted, but only characters outside ASCII change their bytes. The name
    // now begins with CA E0, which is not valid UTF-8: CA opens a two-byte character, and E0
    // cannot continue it. That is how a reader can tell that the declared encoding is wrong.
    const QByteArray old = declaration + QTextCodec::codecForName("Windows-1251")->fromUnicode(QString::fromUtf8(utf8));
    const QString old_file = folder_.filePath(QStringLiteral("old") + fixture::kind_suffix(kind));
    QVERIFY(fixture::write_file(old_file, old));
    // A new object that has not seen the name, so the name can come only from the Windows-1251
    // file.
    const std::unique_ptr<fixture::ModuleFile> live = fixture::module_file(kind);
    const QByteArray before = fixture::saved_bytes(*live, scratch);
    QString refusal;
    try {
        live->load(old_file);
    } catch (const std::exception& error) {
        refusal = to_qstring(error.what());
    }
    // Stands before the branch, because the file has to stay untouched whether it is read or
    // refused.
    QCOMPARE(fixture::file_bytes(old_file), old);
    if (refused) {
        // The message has to give the file's path and end with the reason; what stands between
        // them is left open.
        QVERIFY2(refusal.contains(old_file) &&
                     refusal.endsWith(QStringLiteral(": текст не в кодировке UTF-8, названной в файле")),
                 qPrintable(refusal));
        QCOMPARE(fixture::saved_bytes(*live, scratch), before);
        return;
    }
    QVERIFY2(refusal.isEmpty(), qPrintable(refusal));
    // Equal to the UTF-8 object's save, not to the file that was read: the source encoding must
    // leave no trace in what is saved.
    QCOMPARE(fixture::saved_bytes(*live, scratch), expected);
}

// The class with Q_OBJECT is defined in this source file, so its moc output is included after it,
// where the class is already known.
TAVRIN_TEST_MAIN(ModuleFileValuesTest)
#include "tst_module_file_values.moc"
