// Damaged module files taken through the modules' own import and export: the BC
// configuration and frame, the RT configuration, the monitor configuration, the tester
// frame and results. The seeds are the files the modules save of content built in code,
// and the committed golden files. Whatever the damage, the import either refuses the file,
// leaving the file and the live object as they were, or reads it; what it read then saves,
// reads back and saves again to the same bytes.
//
// The environment sets the run, as for the project file's fuzz test:
//   TAVRIN_FUZZ_CASES    number of cases of each kind (by default a few seconds' worth)
//   TAVRIN_FUZZ_SECONDS  run cases of each kind until this many seconds have passed
//   TAVRIN_FUZZ_LONG_RUN set by the perf registration: 60 seconds a kind unless given above
//   TAVRIN_FUZZ_FIRST    number of the first case (0): a failing case is made again by it
//   TAVRIN_FUZZ_KEEP     folder that keeps the input of every failing case, and of the case
//                        running when the program crashed

#include "framework/core/base/text.h"
#include "tests/framework/core/adapter_fixture.h"
#include "tests/framework/io/project/project_mutations.h"
#include "tests/modules/files/module_files.h"
#include "tests/support/files.h"
#include "tests/support/test_main.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <exception>
#include <map>

using fixture::ModuleFileKind;
using fixture::file_bytes;
using fixture::write_file;

Q_DECLARE_METATYPE(fixture::ModuleFileKind)

using fixture::QuietMessages;
using fixture::environment_number;

namespace {

const int kDefaultCases = 250;
const int kLongRunSeconds = 60;
const int kFailuresShown = 10;


QString golden(const char* path)
{
    return QStringLiteral(TAVRIN_MODULE_TESTS_DIR "/") + QLatin1String(path);
}

// The committed files of each kind beside the one its live object saves.
QStringList golden_files(ModuleFileKind kind)
{
    switch (kind) {
    case ModuleFileKind::bc_config: return {golden("bc/golden/default.bccfg")};
    case ModuleFileKind::rt_config: return {golden("rt/golden/default.rtcfg")};
    case ModuleFileKind::mt_config: return {golden("mt/golden/default.mtcfg")};
    case ModuleFileKind::tester_results: return {golden("tester/golden/one_message.tstres")};
    default: return {};
    }
}

// Where two saved files part: the first line that differs, as each has it.
QString first_difference(const QByteArray& one, const QByteArray& other)
{
    const QList<QByteArray> lines = one.split('\n');
    const QList<QByteArray> other_lines = other.split('\n');
    for (int i = 0; i < qMax(lines.size(), other_lines.size()); ++i) {
        const QByteArray line = lines.value(i).trimmed().left(80);
        const QByteArray other_line = other_lines.value(i).trimmed().left(80);
        if (line != other_line)
            return QStringLiteral("line %1: '%2', then '%3'")
                .arg(i + 1)
                .arg(QString::fromUtf8(line), QString::fromUtf8(other_line));
    }
    return QString();
}

enum class Outcome { refused, read_and_saved_again };

struct Verdict {
    Outcome outcome = Outcome::refused;
    QString failure; // empty when the case holds
};

// One case: the damaged bytes through the live object's import, then, when read, its
// export, import and export again. `live_bytes` is what the live object saves now; it
// follows the object when a case reads a file.
Verdict run_case(fixture::ModuleFile& live, QByteArray& live_bytes, const QString& file, const QString& first,
                 const QString& second, const QByteArray& bytes)
{
    Verdict verdict;
    if (!write_file(file, bytes)) {
        verdict.failure = QStringLiteral("the case's file could not be written");
        return verdict;
    }
    bool read = false;
    try {
        live.load(file);
        read = true;
    } catch (const std::exception&) {
    } catch (...) {
        verdict.failure = QStringLiteral("refused with something that is no std::exception");
        return verdict;
    }
    if (!read) {
        if (file_bytes(file) != bytes)
            verdict.failure = QStringLiteral("refused, but its bytes were changed");
        else if (const QByteArray now = fixture::saved_bytes(live, first); now != live_bytes)
            verdict.failure = QStringLiteral("refused, but the live object was changed (%1)")
                                  .arg(first_difference(live_bytes, now));
        return verdict;
    }
    verdict.outcome = Outcome::read_and_saved_again;
    live_bytes = fixture::saved_bytes(live, first);
    try {
        live.load(first);
    } catch (const std::exception& error) {
        verdict.failure = QStringLiteral("read, but what it saved is refused: %1").arg(to_qstring(error.what()));
        return verdict;
    }
    const QByteArray again = fixture::saved_bytes(live, second);
    if (again != live_bytes)
        verdict.failure = QStringLiteral("read, saved and read again, it saves other bytes (%1)")
                              .arg(first_difference(live_bytes, again));
    live_bytes = again; // later cases compare with what the object holds now
    return verdict;
}

} // namespace

class ModuleFileFuzzTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { vx3emu_reset_library(); }

    void seeds_are_read_and_saved_again_alike_data();
    void seeds_are_read_and_saved_again_alike();
    void damaged_files_are_refused_unchanged_or_saved_again_alike_data();
    void damaged_files_are_refused_unchanged_or_saved_again_alike();

private:
    void kinds_table();
    std::vector<QByteArray> seeds(ModuleFileKind kind);

    QTemporaryDir folder_;
};

void ModuleFileFuzzTest::initTestCase()
{
    QVERIFY(folder_.isValid());
    fixture::start_simulated_adapters();
}

void ModuleFileFuzzTest::kinds_table()
{
    QTest::addColumn<ModuleFileKind>("kind");
    for (ModuleFileKind kind : fixture::module_file_kinds())
        QTest::newRow(qPrintable(fixture::kind_name(kind))) << kind;
}

std::vector<QByteArray> ModuleFileFuzzTest::seeds(ModuleFileKind kind)
{
    std::vector<QByteArray> found;
    const auto live = fixture::module_file(kind);
    found.push_back(fixture::saved_bytes(*live, folder_.filePath(QStringLiteral("seed") + fixture::kind_suffix(kind))));
    for (const QString& name : golden_files(kind))
        found.push_back(file_bytes(name));
    return found;
}

void ModuleFileFuzzTest::seeds_are_read_and_saved_again_alike_data()
{
    kinds_table();
}

void ModuleFileFuzzTest::seeds_are_read_and_saved_again_alike()
{
    // A seed that the module refused would test only the refusal.
    QFETCH(ModuleFileKind, kind);
    const QString suffix = fixture::kind_suffix(kind);
    for (const QByteArray& seed : seeds(kind)) {
        const auto live = fixture::module_file(kind);
        QByteArray live_bytes = fixture::saved_bytes(*live, folder_.filePath(QStringLiteral("first") + suffix));
        const Verdict verdict = run_case(*live, live_bytes, folder_.filePath(QStringLiteral("seed") + suffix),
                                         folder_.filePath(QStringLiteral("first") + suffix),
                                         folder_.filePath(QStringLiteral("second") + suffix), seed);
        QVERIFY2(verdict.failure.isEmpty(), qPrintable(verdict.failure));
        QVERIFY(verdict.outcome == Outcome::read_and_saved_again);
    }
}

void ModuleFileFuzzTest::damaged_files_are_refused_unchanged_or_saved_again_alike_data()
{
    kinds_table();
}

void ModuleFileFuzzTest::damaged_files_are_refused_unchanged_or_saved_again_alike()
{
    QFETCH(ModuleFileKind, kind);
    const quint64 first = quint64(environment_number("TAVRIN_FUZZ_FIRST", 0));
    const bool long_run = qEnvironmentVariableIsSet("TAVRIN_FUZZ_LONG_RUN");
    const qint64 seconds = environment_number("TAVRIN_FUZZ_SECONDS", long_run ? kLongRunSeconds : 0);
    const qint64 cases = seconds > 0 ? -1 : environment_number("TAVRIN_FUZZ_CASES", kDefaultCases);
    const QString keep = qEnvironmentVariable("TAVRIN_FUZZ_KEEP");
    if (!keep.isEmpty())
        QVERIFY(QDir().mkpath(keep));

    const QString suffix = fixture::kind_suffix(kind);
    const QString file = folder_.filePath(QStringLiteral("damaged") + suffix);
    const QString saved = folder_.filePath(QStringLiteral("saved") + suffix);
    const QString saved_again = folder_.filePath(QStringLiteral("saved-again") + suffix);
    const std::vector<QByteArray> seed_files = seeds(kind);
    const auto live = fixture::module_file(kind);
    QByteArray live_bytes = fixture::saved_bytes(*live, saved);
    std::map<Outcome, qint64> outcomes;
    QStringList failures; // the first few
    qint64 failed = 0;
    qint64 run = 0;
    QElapsedTimer timer;
    timer.start();
    {
        QuietMessages quiet;
        for (quint64 number = first; cases < 0 ? timer.elapsed() < seconds * 1000 : run < cases; ++number, ++run) {
            const size_t seed = size_t(number % seed_files.size());
            const fixture::Mutation mutation = fixture::mutate_xml_file(seed_files[seed], number);
            const QString kept =
                keep.isEmpty() ? QString() : QDir(keep).filePath(QStringLiteral("case-%1%2").arg(number).arg(suffix));
            if (!kept.isEmpty())
                write_file(kept, mutation.bytes); // stays if this case crashes the program
            const Verdict verdict = run_case(*live, live_bytes, file, saved, saved_again, mutation.bytes);
            ++outcomes[verdict.outcome];
            if (verdict.failure.isEmpty()) {
                if (!kept.isEmpty())
                    QFile::remove(kept);
            } else if (++failed <= kFailuresShown) {
                failures << QStringLiteral("case %1 (seed %2: %3): %4")
                                .arg(number)
                                .arg(seed)
                                .arg(mutation.description, verdict.failure);
            }
        }
    }
    qInfo("%s: %lld cases from %llu in %lld s: %lld read and saved again alike, %lld refused unchanged",
          qPrintable(fixture::kind_name(kind)), run, first, timer.elapsed() / 1000,
          outcomes[Outcome::read_and_saved_again], outcomes[Outcome::refused]);
    if (failed > 0)
        QFAIL(qPrintable(QStringLiteral("%1 of %2 cases failed; the first:\n").arg(failed).arg(run) +
                         failures.join(QLatin1Char('\n'))));
    // Damage that the module always refused, or never did, would test one path only.
    if (run >= 100) {
        QVERIFY(outcomes[Outcome::read_and_saved_again] > 0);
        QVERIFY(outcomes[Outcome::refused] > 0);
    }
}

TAVRIN_TEST_MAIN(ModuleFileFuzzTest)
#include "tst_module_file_fuzz.moc"
