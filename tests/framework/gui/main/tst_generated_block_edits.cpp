// Generated edits of a project the program wrote (three stored configurations: a controller
// and a terminal it opens again, a closed controller), each block touched up by hand with what
// an XML reader takes as text (a name holding "-->", CDATA holding a block's end tag, a comment
// holding an end and a start tag). Each case makes one random edit inside one random block: a
// character of < > " ' - ! [ ] ? / inserted or deleted, or the opening or the closing of a
// comment, a CDATA section, a processing instruction, a declaration, a tag or a quote inserted.
// Other cases make a sound touch-up of the same characters inside a name, a comment, a CDATA
// section, a processing instruction or an attribute value, kept where an independent XML parser
// (Python's expat) finds the file well-formed with the blocks it had.
//
// What must hold, judged on the project's reader for every case and on the real program for a
// sample (the emulated bus's own record and the bytes on disk): a well-formed project reads the
// blocks the independent parser finds, and one touched up soundly reads and runs as without the
// touch-up; a damaged one opens, with every block but the edited one read and written back byte
// for byte, also after a save and another open, and every device of another block on the bus as
// it was. The cases come from a fixed seed (TAVRIN_EDIT_SEED chooses another); a failure names
// the seed and the case.

#include "framework/io/project/ws_archive.h"
#include "tests/framework/gui/main/three_block_project.h"
#include "tests/framework/io/project/project_mutations.h"
#include "tests/support/test_main.h"

#include <QProcess>
#include <QTemporaryDir>

#include <random>

using fixture::file_bytes;
using fixture::write_file;

namespace {

constexpr unsigned kDefaultSeed = 136;
constexpr int kDamageCases = 360;
constexpr int kTouchUpCases = 240;

// Reads file names, one a line, and answers for each: "0" when it is not well-formed, else "1"
// and the ids of the stored configurations (the outermost CONFIGURATION elements in the first
// "configurations" under the root), tab-separated.
const char kJudge[] = "import sys, xml.parsers.expat\n"
                      "for line in sys.stdin.buffer:\n"
                      "    name = line.rstrip(b'\\n').decode('utf-8')\n"
                      "    stack, keys = [], []\n"
                      "    def start(tag, attrs):\n"
                      "        if tag == 'CONFIGURATION' and stack[1:2] == ['configurations'] and "
                      "'CONFIGURATION' not in stack:\n"
                      "            keys.append(attrs.get('id', ''))\n"
                      "        stack.append(tag)\n"
                      "    parser = xml.parsers.expat.ParserCreate()\n"
                      "    parser.StartElementHandler = start\n"
                      "    parser.EndElementHandler = lambda tag: stack.pop()\n"
                      "    try:\n"
                      "        parser.Parse(open(name, 'rb').read(), True)\n"
                      "        answer = '\\t'.join(['1'] + keys)\n"
                      "    except xml.parsers.expat.ExpatError:\n"
                      "        answer = '0'\n"
                      "    sys.stdout.buffer.write(answer.encode('utf-8') + b'\\n')\n";

struct Judged {
    bool well_formed = false;
    QStringList keys;
};

// The independent parser's answers for the files, in their order; empty when it could not run.
std::vector<Judged> judged_by_expat(const QStringList& files)
{
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(kJudge)});
    if (!python.waitForStarted())
        return {};
    python.write(files.join(QLatin1Char('\n')).toUtf8() + '\n');
    python.closeWriteChannel();
    if (!python.waitForFinished(120000) || python.exitCode() != 0)
        return {};
    std::vector<Judged> answers;
    for (const QByteArray& line : python.readAllStandardOutput().split('\n')) {
        if (line.isEmpty())
            continue;
        QStringList fields = QString::fromUtf8(line).split(QLatin1Char('\t'));
        Judged judged;
        judged.well_formed = fields.takeFirst() == QLatin1String("1");
        judged.keys = fields;
        answers.push_back(judged);
    }
    return answers;
}

struct Block {
    QString key;
    QByteArray bytes;
};

struct Case {
    QString what;
    QByteArray bytes;
    int block = -1;        // the one edited or touched up
    bool touch_up = false; // meant to stay well-formed: kept only when it does
    Judged judged;
};

// Random edits and touch-ups of the blocks of `base`.
class Edits {
public:
    Edits(unsigned seed, const QByteArray& base, const std::vector<Block>& blocks)
        : random_(seed), base_(base), blocks_(blocks)
    {
    }

    Case damage()
    {
        Case made;
        made.block = pick(int(blocks_.size()));
        const int start = base_.indexOf(blocks_[size_t(made.block)].bytes);
        // Inside the block: after its start tag's name, before its end tag.
        const int first = start + int(qstrlen("<CONFIGURATION "));
        const int last = start + blocks_[size_t(made.block)].bytes.size() - int(qstrlen("</CONFIGURATION>"));
        static const QByteArray kCharacters = "<>\"'-![]?/";
        static const QByteArrayList kInserted{"<!--",  "<![CDATA[", "<?pi ", "<!",  "<x ",
                                              "<CONFIGURATION ", "-->", "]]>", "?>", "</x>",
                                              "</CONFIGURATION>", "</configurations>"};
        made.bytes = base_;
        const int kind = pick(3);
        if (kind == 1) {
            // A character deleted where the block has one of them.
            std::vector<int> places;
            for (int at = first; at < last; ++at)
                if (kCharacters.contains(base_.at(at)))
                    places.push_back(at);
            const int at = places[size_t(pick(int(places.size())))];
            made.bytes.remove(at, 1);
            made.what = QStringLiteral("'%1' deleted at byte %2").arg(QLatin1Char(base_.at(at))).arg(at);
            return made;
        }
        const QByteArray text = kind == 0 ? QByteArray(1, kCharacters.at(pick(kCharacters.size())))
                                          : kInserted.at(pick(kInserted.size()));
        const int at = first + pick(last - first + 1);
        made.bytes.insert(at, text);
        made.what = QStringLiteral("'%1' inserted at byte %2").arg(QString::fromLatin1(text)).arg(at);
        return made;
    }

    Case touch_up()
    {
        Case made;
        made.touch_up = true;
        made.block = pick(int(blocks_.size()));
        const QByteArray& block = blocks_[size_t(made.block)].bytes;
        const QByteArray text = random_text();
        QByteArray touched;
        switch (pick(5)) {
        case 0:
            made.what = QStringLiteral("a name of '%1'");
            touched = replace_name(block, text);
            break;
        case 1:
            made.what = QStringLiteral("a name of CDATA '%1'");
            touched = replace_name(block, "<![CDATA[" + text + "]]>");
            break;
        case 2:
            made.what = QStringLiteral("a comment '%1' before the description");
            touched = fixture::replaced_once(block, "<description>", "<!--" + text + "-->\n<description>");
            break;
        case 3:
            made.what = QStringLiteral("a processing instruction '%1' before the description");
            touched = fixture::replaced_once(block, "<description>", "<?note " + text + "?>\n<description>");
            break;
        default:
            made.what = QStringLiteral("an attribute value '%1' of the description");
            touched = fixture::replaced_once(block, "<description>", "<description note=\"" + text + "\">");
            break;
        }
        made.what = made.what.arg(QString::fromUtf8(text));
        made.bytes = fixture::replaced_once(base_, block, touched);
        return made;
    }

private:
    int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random_); }

    QByteArray random_text()
    {
        static const QByteArrayList kPieces{"<",  ">",  "\"", "'",  "-",  "!",   "[",    "]",   "?",
                                            "/",  "a",  " ",  "-->", "]]>", "?>", "<!--", "<?",  "<![CDATA[",
                                            "</CONFIGURATION>", "<CONFIGURATION id=\"old\">"};
        QByteArray text;
        for (int i = 1 + pick(8); i > 0; --i)
            text += kPieces.at(pick(kPieces.size()));
        return text;
    }

    static QByteArray replace_name(const QByteArray& block, const QByteArray& name)
    {
        const int start = block.indexOf("<name>") + int(qstrlen("<name>"));
        return QByteArray(block).replace(start, block.indexOf("</name>") - start, name);
    }

    std::mt19937 random_;
    const QByteArray& base_;
    const std::vector<Block>& blocks_;
};

QString keys_of(const mko::io::WSArchive& archive)
{
    QStringList keys;
    for (const auto& entry : const_cast<mko::io::WSArchive&>(archive).config_blocks())
        keys << to_qstring(entry.first);
    for (const auto& entry : archive.unread_config_blocks())
        keys << to_qstring(entry.first) + QStringLiteral(" (unread)");
    return keys.join(QStringLiteral(", "));
}

// What is wrong with the blocks the archive read from `file`, compared with `blocks` (all but
// `edited`, or all when it is -1, read byte for byte); empty when nothing.
QString blocks_read_wrongly(const QString& file, const std::vector<Block>& blocks, int edited)
{
    mko::io::WSArchive archive;
    const int opened = archive.open(file);
    if (opened != 0)
        return QStringLiteral("refused with %1: %2").arg(opened).arg(archive.failure_reason());
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (int(i) == edited)
            continue;
        const auto found = archive.config_blocks().find(to_std_string(blocks[i].key));
        if (found == archive.config_blocks().end() || found->second != blocks[i].bytes)
            return QStringLiteral("the block %1 is not read as it stands; read: %2").arg(blocks[i].key, keys_of(archive));
    }
    return QString();
}

} // namespace

class GeneratedBlockEditsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void reader_keeps_every_other_block();
    void program_runs_every_other_device_data();
    void program_runs_every_other_device();

private:
    QString failed(int index, const QString& why) const
    {
        return QStringLiteral("seed %1, case %2 (block %3, %4): %5")
            .arg(seed_)
            .arg(index)
            .arg(blocks_[size_t(cases_[size_t(index)].block)].key, cases_[size_t(index)].what, why);
    }

    QTemporaryDir dir_;
    fixture::ThreeBlockProject made_;
    unsigned seed_ = 0;
    QByteArray base_; // the project with every block touched up by hand
    std::vector<Block> blocks_;
    std::vector<Case> cases_;
};

void GeneratedBlockEditsTest::initTestCase()
{
    QVERIFY(dir_.isValid());
    QVERIFY(made_.make(dir_.path()));
    seed_ = unsigned(fixture::environment_number("TAVRIN_EDIT_SEED", kDefaultSeed));
    qInfo("seed %u", seed_);

    // Every block touched up with what reads as text.
    const auto named = [](const QByteArray& block, const QByteArray& name) {
        return fixture::replaced_once(block, "<name></name>", "<name>" + name + "</name>");
    };
    const QByteArray controller = named(made_.controller_block, "\xD0\x9A\xD0\xA8-->\xD0\x9E\xD0\xA3" "5 A?>B");
    const QByteArray closed = named(made_.closed_block, "<![CDATA[see <![CDATA[ and </CONFIGURATION> here]]>");
    const QByteArray terminal =
        fixture::replaced_once(named(made_.terminal_block, "<![CDATA[T5 </CONFIGURATION>]]>"), "<description>",
                               "<!-- terminal 5, once </CONFIGURATION> <CONFIGURATION id=\"old\"> -->\n"
                               "<?note see <? and </CONFIGURATION> here?>\n<description>");
    QVERIFY(!controller.isEmpty() && !closed.isEmpty() && !terminal.isEmpty());
    base_ = made_.saved;
    base_ = fixture::replaced_once(base_, made_.controller_block, controller);
    base_ = fixture::replaced_once(base_, made_.closed_block, closed);
    base_ = fixture::replaced_once(base_, made_.terminal_block, terminal);
    blocks_ = {{made_.controller_key, controller}, {made_.closed_key, closed}, {made_.terminal_key, terminal}};

    Edits edits(seed_, base_, blocks_);
    QStringList files{dir_.filePath(QStringLiteral("base.mkows"))};
    QVERIFY(write_file(files.front(), base_));
    for (int i = 0; i < kDamageCases + kTouchUpCases; ++i) {
        cases_.push_back(i < kDamageCases ? edits.damage() : edits.touch_up());
        files << dir_.filePath(QStringLiteral("case%1.mkows").arg(i));
        QVERIFY(write_file(files.back(), cases_.back().bytes));
    }
    const std::vector<Judged> judged = judged_by_expat(files);
    QVERIFY2(judged.size() == size_t(files.size()), "python3 with expat judges the files");
    const QStringList keys{made_.controller_key, made_.closed_key, made_.terminal_key};
    QVERIFY(judged.front().well_formed);
    QCOMPARE(judged.front().keys, keys);
    for (size_t i = 0; i < cases_.size(); ++i)
        cases_[i].judged = judged[i + 1];
    // Touch-ups are kept where they stay well-formed, in their place: the parser finds the
    // blocks it found without them (a CDATA section left open in a name that a later block's
    // CDATA section closes is well-formed, and takes the blocks between).
    cases_.erase(std::remove_if(cases_.begin(), cases_.end(),
                                [&](const Case& one) {
                                    return one.touch_up && !(one.judged.well_formed && one.judged.keys == keys);
                                }),
                 cases_.end());
    int damaged = 0;
    int sound = 0;
    for (const Case& one : cases_)
        (one.judged.well_formed ? sound : damaged) += 1;
    qInfo("%d damaged projects, %d well-formed ones", damaged, sound);
    QVERIFY(damaged > kDamageCases / 2 && sound > kTouchUpCases / 4);
}

void GeneratedBlockEditsTest::reader_keeps_every_other_block()
{
    const QString file = dir_.filePath(QStringLiteral("edited.mkows"));
    const fixture::QuietMessages quiet; // the reader's lines on every damaged block
    for (size_t i = 0; i < cases_.size(); ++i) {
        const Case& one = cases_[i];
        QVERIFY(write_file(file, one.bytes));
        if (one.judged.well_formed) {
            // Read as XML reads it: the blocks the independent parser finds, none kept unread.
            mko::io::WSArchive archive;
            QVERIFY2(archive.open(file) == 0, qPrintable(failed(int(i), archive.failure_reason())));
            QStringList read;
            for (const auto& entry : archive.config_blocks())
                read << to_qstring(entry.first);
            QStringList expected = one.judged.keys;
            expected.removeDuplicates();
            expected.sort();
            read.sort();
            QVERIFY2(read == expected && archive.unread_config_blocks().empty(),
                     qPrintable(failed(int(i), QStringLiteral("read %1, the parser finds %2")
                                                   .arg(keys_of(archive), one.judged.keys.join(QStringLiteral(", "))))));
            archive.close();
            if (one.touch_up) {
                const QString wrong = blocks_read_wrongly(file, blocks_, one.block);
                QVERIFY2(wrong.isEmpty(), qPrintable(failed(int(i), wrong)));
            }
            continue;
        }
        // Damaged: every other block is read as it stands, written back so and read again.
        QString wrong = blocks_read_wrongly(file, blocks_, one.block);
        QVERIFY2(wrong.isEmpty(), qPrintable(failed(int(i), wrong)));
        {
            mko::io::WSArchive archive;
            QCOMPARE(archive.open(file), 0);
            QVERIFY2(archive.rewrite_file() == 0, qPrintable(failed(int(i), archive.failure_reason())));
        }
        const QByteArray saved = file_bytes(file);
        for (size_t b = 0; b < blocks_.size(); ++b)
            if (int(b) != one.block)
                QVERIFY2(saved.count(blocks_[b].bytes) == 1,
                         qPrintable(failed(int(i), QStringLiteral("the save lost %1").arg(blocks_[b].key))));
        wrong = blocks_read_wrongly(file, blocks_, one.block);
        QVERIFY2(wrong.isEmpty(), qPrintable(failed(int(i), QStringLiteral("after a save: ") + wrong)));
    }
}

void GeneratedBlockEditsTest::program_runs_every_other_device_data()
{
    QTest::addColumn<int>("index");
    // Of each block, the first two damaged cases; the first two sound touch-ups.
    int damaged[3] = {0, 0, 0};
    int touched = 0;
    for (size_t i = 0; i < cases_.size(); ++i) {
        const Case& one = cases_[i];
        const bool take = one.judged.well_formed ? one.touch_up && touched++ < 2 : damaged[one.block]++ < 2;
        if (take)
            QTest::addRow("case %d", int(i)) << int(i);
    }
}

void GeneratedBlockEditsTest::program_runs_every_other_device()
{
    QFETCH(int, index);
    const Case& one = cases_[size_t(index)];
    const QString project = dir_.filePath(QStringLiteral("run.mkows"));
    QVERIFY(write_file(project, one.bytes));
    const fixture::ProjectRun ran = made_.run(project);
    QVERIFY2(ran.status == 0 && ran.printed.contains("ran"), qPrintable(failed(index, QString::fromUtf8(ran.printed))));
    // The terminal answers the controller unless its block is the damaged one; the controller
    // sends unless its block is.
    const QString answered = QLatin1String(fixture::kSent) + QLatin1String(fixture::kAnswer);
    QStringList expected{answered};
    if (!one.judged.well_formed && one.block == 0)
        expected.clear();
    else if (!one.judged.well_formed && one.block == 2)
        expected = QStringList{QLatin1String(fixture::kSent)};
    const QStringList sent = fixture::bus_words(ran.sent);
    QVERIFY2(sent == expected, qPrintable(failed(index, QStringLiteral("the bus carried: ") + sent.join(QLatin1Char('|')))));
    // The closed controller's block is never stored by the program: on disk as it stood.
    if (one.block != 1)
        QVERIFY2(file_bytes(project).count(blocks_[1].bytes) == 1,
                 qPrintable(failed(index, QStringLiteral("the closed block is not on disk as it stood"))));
}

TAVRIN_TEST_MAIN(GeneratedBlockEditsTest)
#include "tst_generated_block_edits.moc"
