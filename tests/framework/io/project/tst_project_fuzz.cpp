// Damaged projects made from the committed seed projects (fuzz_seeds/), taken through the
// program's own start: whatever the damage, the open either refuses the file and leaves
// its bytes as they were, or opens it and saves a file that opens again with the same
// configurations.
//
// The environment sets the run:
//   TAVRIN_FUZZ_CASES    number of cases (by default a few seconds' worth)
//   TAVRIN_FUZZ_SECONDS  run cases until this many seconds have passed
//   TAVRIN_FUZZ_LONG_RUN set by the perf registration: 300 seconds unless given above
//   TAVRIN_FUZZ_FIRST    number of the first case (0): a failing case is made again by it
//   TAVRIN_FUZZ_KEEP     folder that keeps the input of every failing case, and of the case
//                        running when the program crashed

#include "framework/io/project/workspace.h"
#include "tests/framework/core/scripted_adapters.h"
#include "tests/framework/io/project/program_start.h"
#include "tests/framework/io/project/project_mutations.h"
#include "tests/support/files.h"
#include "tests/support/test_main.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <map>

using fixture::file_bytes;
using fixture::start_project;
using fixture::write_file;

using fixture::QuietMessages;
using fixture::environment_number;

namespace {

const QStringList kAdapters = {QStringLiteral("PCI#2#8/2604"), QStringLiteral("USB#11/2621")};
const int kDefaultCases = 150;
const int kLongRunSeconds = 300;
const int kFailuresShown = 10;


enum class Outcome { refused, refused_by_exception, refused_at_start, opened_and_saved };

struct Verdict {
    Outcome outcome = Outcome::refused;
    QString failure; // empty when the case holds
};

// One start of the program on the file, with the adapters it finds.
fixture::StartResult start(const QString& file)
{
    fixture::ScriptedAdapters::start(kAdapters);
    return start_project(file);
}

Verdict run_case(const QString& file, const QByteArray& bytes)
{
    Verdict verdict;
    if (!write_file(file, bytes)) {
        verdict.failure = QStringLiteral("the case's file could not be written");
        return verdict;
    }
    const fixture::StartResult first = start(file);
    if (first.opened != 0 || !first.bound) {
        verdict.outcome = first.opened == fixture::kOpenThrew ? Outcome::refused_by_exception
                          : first.opened != 0                 ? Outcome::refused
                                                              : Outcome::refused_at_start;
        if (file_bytes(file) != bytes)
            verdict.failure = QStringLiteral("refused (%1), but its bytes were changed").arg(first.opened);
        else if (mko::io::Workspace::is_file_busy(file))
            verdict.failure = QStringLiteral("refused (%1), but left locked").arg(first.opened);
        return verdict;
    }
    verdict.outcome = Outcome::opened_and_saved;
    const fixture::StartResult second = start(file);
    if (second.opened != 0)
        verdict.failure = QStringLiteral("opened, but what it saved is refused (%1 %2)")
                              .arg(second.opened)
                              .arg(QString::fromStdString(second.open_error));
    else if (!second.bound)
        verdict.failure = QStringLiteral("opened, but what it saved fails the start");
    else if (second.configurations != first.configurations || second.refused_loads != first.refused_loads)
        verdict.failure = QStringLiteral("opened with %1 configurations (%2 not loading), saved, reopened with %3 (%4)")
                              .arg(first.configurations)
                              .arg(first.refused_loads)
                              .arg(second.configurations)
                              .arg(second.refused_loads);
    return verdict;
}

} // namespace

class ProjectFuzzTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup() { vx3emu_reset_library(); }

    void seeds_open_and_save_again_data();
    void seeds_open_and_save_again();
    void a_case_is_made_again_from_its_number();
    void damaged_projects_are_refused_unchanged_or_open_again();

private:
    QTemporaryDir folder_;
    std::map<QString, QByteArray> seeds_; // by file name
};

void ProjectFuzzTest::initTestCase()
{
    QVERIFY(folder_.isValid());
    const QDir seeds(QStringLiteral(":/fuzz_seeds"));
    for (const QString& name : seeds.entryList(QDir::Files)) {
        seeds_[name] = file_bytes(seeds.filePath(name));
        QVERIFY2(!seeds_[name].isEmpty(), qPrintable(name));
    }
    QVERIFY(seeds_.size() >= 2);
}

void ProjectFuzzTest::seeds_open_and_save_again_data()
{
    QTest::addColumn<QString>("name");
    for (const auto& seed : seeds_)
        QTest::newRow(qPrintable(seed.first)) << seed.first;
}

void ProjectFuzzTest::seeds_open_and_save_again()
{
    // A seed that the program refused would test only the refusal.
    QFETCH(QString, name);
    const QString file = folder_.filePath(QStringLiteral("seed.mkows"));
    QuietMessages quiet;
    const Verdict verdict = run_case(file, seeds_.at(name));
    QVERIFY2(verdict.failure.isEmpty(), qPrintable(verdict.failure));
    QVERIFY(verdict.outcome == Outcome::opened_and_saved);
}

void ProjectFuzzTest::a_case_is_made_again_from_its_number()
{
    // A failure is reported by its case number: the number alone must make the same file.
    const QByteArray& seed = seeds_.begin()->second;
    for (quint64 number : {0ull, 1ull, 77ull, 123456789ull}) {
        const fixture::Mutation once = fixture::mutate_project(seed, number);
        const fixture::Mutation again = fixture::mutate_project(seed, number);
        QCOMPARE(again.bytes, once.bytes);
        QCOMPARE(again.description, once.description);
    }
    QVERIFY(fixture::mutate_project(seed, 1).bytes != fixture::mutate_project(seed, 2).bytes);
}

void ProjectFuzzTest::damaged_projects_are_refused_unchanged_or_open_again()
{
    const quint64 first = quint64(environment_number("TAVRIN_FUZZ_FIRST", 0));
    const bool long_run = qEnvironmentVariableIsSet("TAVRIN_FUZZ_LONG_RUN");
    const qint64 seconds = environment_number("TAVRIN_FUZZ_SECONDS", long_run ? kLongRunSeconds : 0);
    const qint64 cases = seconds > 0 ? -1 : environment_number("TAVRIN_FUZZ_CASES", kDefaultCases);
    const QString keep = qEnvironmentVariable("TAVRIN_FUZZ_KEEP");
    if (!keep.isEmpty())
        QVERIFY(QDir().mkpath(keep));

    const QString file = folder_.filePath(QStringLiteral("damaged.mkows"));
    std::vector<const std::pair<const QString, QByteArray>*> seeds;
    for (const auto& seed : seeds_)
        seeds.push_back(&seed);
    std::map<Outcome, qint64> outcomes;
    QStringList failures; // the first few
    qint64 failed = 0;
    qint64 run = 0;
    QElapsedTimer timer;
    timer.start();
    {
        QuietMessages quiet;
        for (quint64 number = first; cases < 0 ? timer.elapsed() < seconds * 1000 : run < cases; ++number, ++run) {
            const auto& seed = *seeds[number % seeds.size()];
            const fixture::Mutation mutation = fixture::mutate_project(seed.second, number);
            const QString kept = keep.isEmpty() ? QString() : QDir(keep).filePath(QStringLiteral("case-%1.mkows").arg(number));
            if (!kept.isEmpty())
                write_file(kept, mutation.bytes); // stays if this case crashes the program
            const Verdict verdict = run_case(file, mutation.bytes);
            ++outcomes[verdict.outcome];
            if (verdict.failure.isEmpty()) {
                if (!kept.isEmpty())
                    QFile::remove(kept);
            } else if (++failed <= kFailuresShown) {
                failures << QStringLiteral("case %1 (%2: %3): %4")
                                .arg(number)
                                .arg(seed.first, mutation.description, verdict.failure);
            }
        }
    }
    qInfo("%lld cases from %llu in %lld s: %lld opened and saved again, %lld refused unchanged, %lld refused "
          "unchanged by an exception, %lld refused by the device manager's start",
          run, first, timer.elapsed() / 1000, outcomes[Outcome::opened_and_saved], outcomes[Outcome::refused],
          outcomes[Outcome::refused_by_exception], outcomes[Outcome::refused_at_start]);
    if (failed > 0)
        QFAIL(qPrintable(QStringLiteral("%1 of %2 cases failed; the first:\n").arg(failed).arg(run) +
                         failures.join(QLatin1Char('\n'))));
    // Damage that the program always refused, or never did, would test one path only.
    if (run >= 100) {
        QVERIFY(outcomes[Outcome::opened_and_saved] > 0);
        QVERIFY(outcomes[Outcome::refused] > 0);
    }
}

TAVRIN_TEST_MAIN(ProjectFuzzTest)
#include "tst_project_fuzz.moc"
