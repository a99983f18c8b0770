/*
 * Checks the command-line parser and the textual form of mode flags by comparing whole strings,
 * row by row. A row's blank-separated arguments become a writable argc/argv pair, `Options::parse`
 * fills a default `Options` from it, and the result is flattened into one line. The expected line
 * comes from the default one with the row's differences patched in, so a field changed by accident
 * fails the row too. The returned error text is compared in full, usage text included, which makes
 * message wording and order part of the contract.
 */
#include "framework/core/base/text.h"
#include "framework/core/model/mode_flags.h"
#include "framework/gui/main/options.h"
#include "tests/support/test_main.h"

#include <QFile>

#include <cstring>
#include <list>

namespace {

// A writable argument vector as main receives it; it outlives the options that point into it.
class ArgumentVector {
public:
    explicit ArgumentVector(const QStringList& arguments)
    {
        // The non-const `data()` gives each element a writable buffer of its own. It has to be
        // taken from the element already in the list, not from the temporary, or the pointer would
        // dangle.
        for (const QString& argument : arguments) {
            storage_.push_back(argument.toLocal8Bit());
            pointers_.push_back(storage_.back().data());
        }
        // argv ends with a null pointer by convention; `argc()` subtracts it, so a lone program
        // name gives 1.
        pointers_.push_back(nullptr);
    }
    int argc() const { return int(pointers_.size()) - 1; }
    char** argv() { return pointers_.data(); }

private:
    // A list, because `push_back` never relocates earlier elements, whose buffers `pointers_`
    // already refers to.
    std::list<QByteArray> storage_;
    std::vector<char*> pointers_;
};

// A null path prints as "-", which keeps an unset field distinct from one set to an empty string.
QString path_text(const char* path)
{
    return path ? QFile::decodeName(path) : QStringLiteral("-");
}

// Every field in one line, so a row states the whole outcome.
QString describe(const Options& o)
{
    QStringList args;
    for (const std::string& a : o.script_args)
        args << to_qstring(a);
    // The numbers fill %1 to %5 one at a time. The six strings go in through a single `arg` call,
    // so a path or script argument that itself contains something like %7 is not substituted
    // again.
    return QStringLiteral("wd=%1 sim=%2 cash=%3 tw=%4 clear=%5 workspace=%6 workdir=%7 tempdir=%8 "
                          "script=%9 out=%10 args=[%11]")
        .arg(int(o.wd)).arg(int(o.sim)).arg(int(o.cash)).arg(int(o.temporary_workspace)).arg(int(o.cleardevices))
        .arg(path_text(o.workspace), path_text(o.workdir), path_text(o.tempdir), path_text(o.run_script),
             path_text(o.output_file), args.join(QLatin1Char('|')));
}

// Builds the line `describe` should give: the defaults with each blank-separated `key=value` of
// `changes` put over the default of the same key. A key must be one of those in the default line,
// and a value cannot contain a blank.
QString fields(const QString& changes)
{
    // Must keep the same keys, order and spacing as the format in `describe`.
    QString text = QStringLiteral("wd=0 sim=1 cash=2 tw=0 clear=0 workspace=- workdir=- tempdir=- "
                                  "script=- out=- args=[]");
    for (const QString& change : changes.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString key = change.section(QLatin1Char('='), 0, 0) + QLatin1Char('=');
        // The blank put before both strings makes the key match only at the start of a field, even
        // for the first one. It also shifts the text by one, so the index found is that of the key
        // itself in `text`: for "sim=2" it is 5, `end` is 10, and "sim=1" is replaced.
        const int at = (QLatin1Char(' ') + text).indexOf(QLatin1Char(' ') + key);
        const int end = text.indexOf(QLatin1Char(' '), at);
        // `args` is the last field and has no blank after it, so `end` is -1 and the replacement
        // runs to the end of the text.
        text.replace(at, (end < 0 ? text.size() : end) - at, change);
    }
    return text;
}

// The text expected after any error; `program` is the bare file name, without directories. Its
// leading line break separates it from messages that have none of their own, such as those for a
// bad `sim` or `cash`.
QString usage(const QString& program)
{
    return QStringLiteral("\nВызов: ") + program
        + QStringLiteral(" [опции Qt] [ОПЦИИ]\nОПЦИИ\n  -c <config>\n"
                         "  [-]-sim=[on|off|only|shortset]   вкл/выкл симулятора\n"
                         "  [-]-wd\t     запись помощи\n");
}

} // namespace

class OptionsTest : public QObject {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void usage_names_the_program_data();
    void usage_names_the_program();
    void text_fields_point_into_the_argument_vector();
    void mode_flags_to_ascii_data();
    void mode_flags_to_ascii();
};

void OptionsTest::parse_data()
{
    QTest::addColumn<QString>("arguments"); // blank-separated, after the program name
    QTest::addColumn<QString>("error");     // without the usage text that follows any error
    QTest::addColumn<QString>("fields");    // the fields that differ from the defaults

    const QString sim_error = QStringLiteral("Опция `sim' может принимать аргументы on|off|only|shortset");
    const QString cash_error = QStringLiteral("Опция `cash' может принимать аргументы on|off|auto");

    QTest::newRow("nothing") << QString() << QString() << QString();
    QTest::newRow("every long option, single dash")
        << QStringLiteral("-sim=only -wd -run-script=s.js -script-arg=a -temporary-workspace "
                          "-output-to-file=o.txt -workspace=p.mkows -workdir=/w -tempdir=/t -cleardevices -cash=off")
        << QString()
        << QStringLiteral("sim=2 wd=1 script=s.js args=[a] tw=1 out=o.txt workspace=p.mkows workdir=/w "
                          "tempdir=/t clear=1 cash=1");
    // Unlike `sim`, whose value is optional and must be joined with "=", `cash` takes the
    // following argument as its value.
    QTest::newRow("double dash, value as next argument")
        << QStringLiteral("--workspace p.mkows --run-script s.js --cash on --output-to-file o.txt")
        << QString() << QStringLiteral("workspace=p.mkows script=s.js cash=0 out=o.txt");
    QTest::newRow("-c") << QStringLiteral("-c p.mkows") << QString() << QStringLiteral("workspace=p.mkows");
    QTest::newRow("-c joined to its value") << QStringLiteral("-cp.mkows") << QString() << QStringLiteral("workspace=p.mkows");
    QTest::newRow("sim alone is on") << QStringLiteral("-sim") << QString() << QStringLiteral("sim=0");
    QTest::newRow("sim=on") << QStringLiteral("--sim=on") << QString() << QStringLiteral("sim=0");
    QTest::newRow("sim=off") << QStringLiteral("-sim=only -sim=off") << QString() << QStringLiteral("sim=1");
    QTest::newRow("sim=shortset") << QStringLiteral("-sim=shortset") << QString() << QStringLiteral("sim=3");
    QTest::newRow("sim value only after =")
        << QStringLiteral("--sim on") << QStringLiteral("Лишние аргументы: (on).\n") << QStringLiteral("sim=0");
    QTest::newRow("bad sim keeps the last good value, no line break")
        << QStringLiteral("-sim=only -sim=maybe") << sim_error << QStringLiteral("sim=2");
    QTest::newRow("cash=auto") << QStringLiteral("-cash=on -cash=auto") << QString() << QString();
    QTest::newRow("bad cash") << QStringLiteral("-cash=sometimes") << cash_error << QString();
    // `-c` and `-workspace` set the same field, so the later of the two wins.
    QTest::newRow("repeated option keeps the last value")
        << QStringLiteral("-workspace=a.mkows -c b.mkows -workdir=/1 -workdir=/2") << QString()
        << QStringLiteral("workspace=b.mkows workdir=/2");
    QTest::newRow("script arguments in order")
        << QStringLiteral("-script-arg=1 --script-arg x -script-arg=Привет") << QString()
        << QStringLiteral("args=[1|x|Привет]");
    // An unknown option is listed without its dashes and without its value: `--bar=1` becomes
    // "bar". Parsing goes on past it, so `-wd` still counts.
    QTest::newRow("unknown options listed together")
        << QStringLiteral("-foo -wd --bar=1 -q") << QStringLiteral("Опции: (foo,bar,q) не приняты.\n")
        << QStringLiteral("wd=1");
    // "te" begins both `temporary-workspace` and `tempdir`, so neither is chosen.
    QTest::newRow("ambiguous abbreviation") << QStringLiteral("-te") << QStringLiteral("Опции: (te) не приняты.\n") << QString();
    QTest::newRow("unknown letter among joined short options")
        << QStringLiteral("-wq") << QStringLiteral("Опции: (q) не приняты.\n") << QStringLiteral("wd=1");
    // No long option begins with "wz" or "tm", so both are read as joined letters: w and t take
    // effect, z and m are reported.
    QTest::newRow("long-only letter among joined short options")
        << QStringLiteral("-wz -tm") << QStringLiteral("Опции: (z,m) не приняты.\n") << QStringLiteral("wd=1 tw=1");
    // The message repeats the name as typed, not the full `cleardevices`.
    QTest::newRow("abbreviated long option given a value")
        << QStringLiteral("-clear=1") << QStringLiteral("Опция `clear' не принимает аргумент.\n") << QString();
    // An extra argument does not end the options: `-wd` after it is still applied. Only "--" ends
    // them, as the next row shows.
    QTest::newRow("extra argument")
        << QStringLiteral("проект.mkows -wd") << QStringLiteral("Лишние аргументы: (проект.mkows).\n")
        << QStringLiteral("wd=1");
    QTest::newRow("everything after -- is extra")
        << QStringLiteral("-wd -- -cleardevices y") << QStringLiteral("Лишние аргументы: (-cleardevices,y).\n")
        << QStringLiteral("wd=1");
    QTest::newRow("missing argument of -c")
        << QStringLiteral("-c") << QStringLiteral("Опция `c' требует аргумент.\n") << QString();
    QTest::newRow("missing argument names the option")
        << QStringLiteral("-wd --run-script") << QStringLiteral("Опция `run-script' требует аргумент.\n")
        << QStringLiteral("wd=1");
    // A rejected value leaves the option unset, so `wd` and `clear` keep their defaults.
    QTest::newRow("value for an option without one")
        << QStringLiteral("-wd=1 -cleardevices=yes")
        << QStringLiteral("Опция `wd' не принимает аргумент.\nОпция `cleardevices' не принимает аргумент.\n")
        << QString();
    // Problems with known options come first, in command-line order, then the list of unknown
    // options, then the extra arguments, although x stands first here. The `sim` and `cash`
    // messages run together because neither ends with a line break.
    QTest::newRow("all problems in one text, in order")
        << QStringLiteral("x -sim=bad -foo -cash=2 -run-script")
        << sim_error + cash_error + QStringLiteral("Опция `run-script' требует аргумент.\nОпции: (foo) не приняты.\n"
                                                   "Лишние аргументы: (x).\n")
        << QString();
}

void OptionsTest::parse()
{
    QFETCH(QString, arguments);
    QFETCH(QString, error);
    QFETCH(QString, fields);

    // Skipping empty parts makes an empty row a bare program name with argc 1. Blanks always
    // separate, so a row cannot express an argument that contains one.
    ArgumentVector vector(QStringList{QStringLiteral("/opt/tavrin/bin/tavrin")}
                          + arguments.split(QLatin1Char(' '), Qt::SkipEmptyParts));
    Options options;
    const std::string text = options.parse(vector.argc(), vector.argv());
    QCOMPARE(to_qstring(text), error.isEmpty() ? QString() : error + usage(QStringLiteral("tavrin")));
    // Compared after failed parses too: options accepted beside a bad one must still be stored.
    // The `::` is needed because the fetched column `fields` hides the function.
    QCOMPARE(describe(options), ::fields(fields));
}

void OptionsTest::usage_names_the_program_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("name");
    QTest::newRow("path") << QStringLiteral("/usr/bin/tavrin") << QStringLiteral("tavrin");
    // A backslash counts as a separator as well, and the extension stays in the name.
    QTest::newRow("windows path") << QStringLiteral("C:\\TAVRIN\\tavrin.exe") << QStringLiteral("tavrin.exe");
    QTest::newRow("bare") << QStringLiteral("tavrin") << QStringLiteral("tavrin");
}

void OptionsTest::usage_names_the_program()
{
    QFETCH(QString, program);
    QFETCH(QString, name);
    // The unknown option is there only to provoke an error, since the usage text comes with errors
    // alone.
    ArgumentVector vector({program, QStringLiteral("-nope")});
    Options options;
    QCOMPARE(to_qstring(options.parse(vector.argc(), vector.argv())),
             QStringLiteral("Опции: (nope) не приняты.\n") + usage(name));
}

void OptionsTest::text_fields_point_into_the_argument_vector()
{
    // Covers both ways of giving a value: joined by "=", where the text starts 11 characters into
    // argv[1], and as a separate argument, where it is the whole of argv[3].
    ArgumentVector vector({QStringLiteral("tavrin"), QStringLiteral("-workspace=p.mkows"),
                           QStringLiteral("-output-to-file"), QStringLiteral("o.txt")});
    Options options;
    QCOMPARE(options.parse(vector.argc(), vector.argv()), std::string());
    // Start-up hands these on long after parsing; the vector lives as long as the process.
    QCOMPARE(options.workspace, vector.argv()[1] + std::strlen("-workspace="));
    QCOMPARE(options.output_file, static_cast<const char*>(vector.argv()[3]));
}

void OptionsTest::mode_flags_to_ascii_data()
{
    QTest::addColumn<unsigned>("flags");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << 0u << QString();
    QTest::newRow("BC") << 0x1u << QStringLiteral("BC");
    QTest::newRow("BC and RT") << 0x3u << QStringLiteral("BC|RT");
    // 0x67 has five bits set, 0x01, 0x02, 0x04, 0x20 and 0x40, and gives five names. The next
    // row's 0x98 is the remaining three bits of the byte, which add neither a name nor a
    // separator.
    QTest::newRow("all") << 0x67u << QStringLiteral("BC|RT|MT|TST|MRT");
    QTest::newRow("unknown bits ignored") << 0x98u << QString();
    QTest::newRow("tester and several terminals") << 0x60u << QStringLiteral("TST|MRT");
}

void OptionsTest::mode_flags_to_ascii()
{
    QFETCH(unsigned, flags);
    QFETCH(QString, text);
    // The `::` reaches the function under test, which this method of the same name would otherwise
    // hide.
    QCOMPARE(QString::fromLatin1(::mode_flags_to_ascii(flags).c_str()), text);
}

TAVRIN_TEST_MAIN(OptionsTest)
#include "tst_options.moc"
