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
// it was.
//
// Cases of a third kind each make one edit of a kind the user meets: inside a block's start
// tag (before, in or after its key), its end tag deleted or doubled, its start tag misspelt, a
// stray end tag after it, a bad value or text in its description or its body, a lone byte of
// a two-byte letter; some make a second edit between two blocks (a stray end tag, or a comment,
// CDATA section or processing instruction holding block tags). What must hold: no project is
// refused, every block not edited is read byte for byte and its device runs on the bus as
// before, and every byte of what does not load is on disk after a save and after the run.
//
// The cases come from a fixed seed (TAVRIN_EDIT_SEED chooses another); a failure names
// the seed and the case.

#include "framework/io/project/workspace.h"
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
constexpr int kUserEditCases = 240;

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
    // Of a user's edit: the bytes that stay on disk when the edited block does not load (a
    // stray end tag: always), judged without the blanks around and inside them.
    bool user_edit = false;
    QByteArray kept;
    bool kept_always = false;
    bool body = false; // its edit is in the configuration's body, which only a device reads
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

    Case user_edit()
    {
        Case made;
        made.user_edit = true;
        made.block = pick(int(blocks_.size()));
        const QByteArray& block = blocks_[size_t(made.block)].bytes;
        QByteArray edited = block;
        QByteArray after; // what stands right after the block
        const int tag_end = block.indexOf('>');
        switch (pick(8)) {
        case 0: {
            static const QByteArrayList kTyped{"<", "<!--", "<?x ?>", "<x>", ">", "\"", "'"};
            const QByteArray typed = kTyped.at(pick(kTyped.size()));
            const int id = block.indexOf(" id=\"");
            const int value_end = block.indexOf('"', id + 5);
            static const char* const kWhere[] = {"before", "in", "after"};
            const int where = pick(3);
            const int at = where == 0 ? id : where == 1 ? id + 5 + pick(value_end - id - 4) : value_end + 1;
            edited.insert(at, typed);
            made.what = QStringLiteral("'%1' typed into the start tag %2 its key").arg(QString::fromLatin1(typed),
                                                                                     QLatin1String(kWhere[where]));
            break;
        }
        case 1:
            edited.chop(int(qstrlen("</CONFIGURATION>")));
            made.what = QStringLiteral("its end tag deleted");
            break;
        case 2:
            after = "</CONFIGURATION>";
            made.what = QStringLiteral("its end tag doubled");
            break;
        case 3: {
            static const QByteArrayList kMisspelt{"<CONFIGURATON", "<!CONFIGURATION", "< CONFIGURATION", "CONFIGURATION"};
            const QByteArray misspelt = kMisspelt.at(pick(kMisspelt.size()));
            edited.replace(0, int(qstrlen("<CONFIGURATION")), misspelt);
            made.what = QStringLiteral("its start tag spelt '%1'").arg(QString::fromLatin1(misspelt));
            break;
        }
        case 4:
            after = "\n    </CONFIGURATION>";
            made.what = QStringLiteral("a stray end tag after it");
            break;
        case 5: {
            const int description = block.indexOf("<description>");
            const int kind = pick(3);
            if (kind == 2) {
                edited.insert(block.indexOf("</name>", description) + int(qstrlen("</name>")), "?>");
                made.what = QStringLiteral("text among the elements of its description");
                break;
            }
            const QByteArray element = kind == 0 ? "rt" : "confno";
            const int start = block.indexOf("<" + element + ">", description) + element.size() + 2;
            edited.replace(start, block.indexOf("</" + element + ">", start) - start, "six");
            made.what = QStringLiteral("a word for the %1 of its description").arg(QString::fromLatin1(element));
            break;
        }
        case 6: {
            made.body = true;
            const int config = block.indexOf("<config>") + int(qstrlen("<config>"));
            if (pick(2) == 0) {
                edited.insert(config, "?>");
                made.what = QStringLiteral("text among the elements of its body");
                break;
            }
            // The first value of the body that is a number.
            int start = config;
            for (;;) {
                start = block.indexOf('>', start) + 1;
                if (start <= 0 || (start < block.size() && QChar::fromLatin1(block.at(start)).isDigit()))
                    break;
            }
            edited.replace(start, block.indexOf('<', start) - start, "six");
            made.what = QStringLiteral("a word for a number of its body at byte %1").arg(start);
            break;
        }
        default: {
            // A byte of a two-byte letter deleted, the other left alone.
            std::vector<int> leads;
            for (int at = tag_end; at + 1 < block.size(); ++at)
                if ((static_cast<unsigned char>(block.at(at)) & 0xE0) == 0xC0)
                    leads.push_back(at);
            const int lead = leads[size_t(pick(int(leads.size())))];
            const int at = lead + pick(2);
            edited.remove(at, 1);
            made.what = QStringLiteral("a lone byte of a letter left at byte %1").arg(lead);
            break;
        }
        }
        made.bytes = fixture::replaced_once(base_, block, edited + after);
        made.kept = after.isEmpty() ? edited : after;
        made.kept_always = !after.isEmpty();
        // A second edit between two blocks, right after another one.
        if (pick(3) == 0) {
            static const QByteArrayList kBetween{"</CONFIGURATION>", "<![CDATA[ </CONFIGURATION> ]]>",
                                                 "<!-- </CONFIGURATION> <CONFIGURATION id=\"old\"> -->",
                                                 "<?pi </CONFIGURATION> ?>"};
            const int other = (made.block + 1 + pick(int(blocks_.size()) - 1)) % int(blocks_.size());
            const QByteArray between = kBetween.at(pick(kBetween.size()));
            const QByteArray& other_block = blocks_[size_t(other)].bytes;
            made.bytes.insert(made.bytes.indexOf(other_block) + other_block.size(), "\n    " + between);
            made.what += QStringLiteral(", and '%1' after %2").arg(QString::fromLatin1(between), blocks_[size_t(other)].key);
        }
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
    for (const mko::io::WSArchive::KeptPiece& piece : archive.kept_pieces())
        keys << to_qstring(piece.key) + QStringLiteral(" (unread)");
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

// Saves `file` as the program does; what went wrong, or a block other than `edited` the save
// lost; empty when nothing.
QString save_loses_a_block(const QString& file, const std::vector<Block>& blocks, int edited)
{
    mko::io::WSArchive archive;
    const int opened = archive.open(file);
    if (opened != 0)
        return QStringLiteral("refused with %1: %2").arg(opened).arg(archive.failure_reason());
    if (archive.rewrite_file() != 0)
        return archive.failure_reason();
    const QByteArray saved = file_bytes(file);
    for (size_t b = 0; b < blocks.size(); ++b)
        if (int(b) != edited && saved.count(blocks[b].bytes) != 1)
            return QStringLiteral("the save lost %1").arg(blocks[b].key);
    return QString();
}

// The bytes without blanks: a kept piece is written whole, the blanks around it anew.
QByteArray without_blanks(QByteArray bytes)
{
    bytes.replace(' ', QByteArray()).replace('\n', QByteArray()).replace('\t', QByteArray()).replace('\r', QByteArray());
    return bytes;
}

} // namespace

class GeneratedBlockEditsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void reader_keeps_every_other_block();
    void reader_keeps_what_a_user_edit_damaged();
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

    QString failed_edit(int index, const QString& why) const
    {
        const Case& one = user_edits_[size_t(index)];
        return QStringLiteral("seed %1, user's edit %2 (block %3, %4): %5")
            .arg(seed_)
            .arg(index)
            .arg(blocks_[size_t(one.block)].key, one.what, why);
    }
    // Whether the edited block's description is listed when the project is opened.
    bool edited_block_loads(const QString& file, const Case& one) const
    {
        mko::io::Workspace workspace;
        return workspace.open(file, false) == 0 &&
               workspace.find_config_by_key(to_std_string(blocks_[size_t(one.block)].key)) != nullptr;
    }

    QTemporaryDir dir_;
    fixture::ThreeBlockProject made_;
    unsigned seed_ = 0;
    QByteArray base_; // the project with every block touched up by hand
    std::vector<Block> blocks_;
    std::vector<Case> cases_;
    std::vector<Case> user_edits_;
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
    for (int i = 0; i < kUserEditCases; ++i) {
        user_edits_.push_back(edits.user_edit());
        files << dir_.filePath(QStringLiteral("user%1.mkows").arg(i));
        QVERIFY(write_file(files.back(), user_edits_.back().bytes));
    }
    const std::vector<Judged> judged = judged_by_expat(files);
    QVERIFY2(judged.size() == size_t(files.size()), "python3 with expat judges the files");
    const QStringList keys{made_.controller_key, made_.closed_key, made_.terminal_key};
    QVERIFY(judged.front().well_formed);
    QCOMPARE(judged.front().keys, keys);
    for (size_t i = 0; i < cases_.size(); ++i)
        cases_[i].judged = judged[i + 1];
    for (size_t i = 0; i < user_edits_.size(); ++i)
        user_edits_[i].judged = judged[i + 1 + cases_.size()];
    // Touch-ups are kept where they stay well-formed, in their place: the parser finds the
    // blocks it found without them (a CDATA section left open in a name that a later block's
    // CDATA section closes is well-formed, and takes the blocks between).
    cases_.erase(std::remove_if(cases_.begin(), cases_.end(),
                                [&](const Case& one) {
                                    return one.touch_up && !(one.judged.well_formed && one.judged.keys == keys);
                                }),
                 cases_.end());
    // A user's edit that XML reads as other blocks (an end tag deleted, a stray one after a later
    // block, that takes the blocks between into the edited one) is read as XML reads it.
    user_edits_.erase(std::remove_if(user_edits_.begin(), user_edits_.end(),
                                     [&](const Case& one) { return one.judged.well_formed && one.judged.keys != keys; }),
                      user_edits_.end());
    int damaged = 0;
    int sound = 0;
    for (const Case& one : cases_)
        (one.judged.well_formed ? sound : damaged) += 1;
    qInfo("%d damaged projects, %d well-formed ones; %d user's edits", damaged, sound, int(user_edits_.size()));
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
            QVERIFY2(read == expected && archive.kept_pieces().empty(),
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
        const QString lost = save_loses_a_block(file, blocks_, one.block);
        QVERIFY2(lost.isEmpty(), qPrintable(failed(int(i), lost)));
        wrong = blocks_read_wrongly(file, blocks_, one.block);
        QVERIFY2(wrong.isEmpty(), qPrintable(failed(int(i), QStringLiteral("after a save: ") + wrong)));
    }
}

void GeneratedBlockEditsTest::reader_keeps_what_a_user_edit_damaged()
{
    const QString file = dir_.filePath(QStringLiteral("user.mkows"));
    const fixture::QuietMessages quiet; // the reader's lines on every damaged block
    for (size_t i = 0; i < user_edits_.size(); ++i) {
        const Case& one = user_edits_[i];
        QVERIFY(write_file(file, one.bytes));
        // Never refused, and every other block's description is listed.
        bool loads = false;
        QString not_listed;
        {
            mko::io::Workspace workspace;
            QVERIFY2(workspace.open(file, false) == 0, qPrintable(failed_edit(int(i), workspace.failure_reason())));
            for (size_t b = 0; b < blocks_.size(); ++b) {
                const bool listed = workspace.find_config_by_key(to_std_string(blocks_[b].key)) != nullptr;
                if (int(b) == one.block)
                    loads = listed;
                else if (!listed)
                    not_listed += blocks_[b].key + QLatin1Char(' ');
            }
        }
        if (!not_listed.isEmpty()) {
            mko::io::WSArchive archive;
            archive.open(file);
            QFAIL(qPrintable(failed_edit(int(i), QStringLiteral("not listed: %1; read: %2").arg(not_listed, keys_of(archive)))));
        }
        QString wrong = blocks_read_wrongly(file, blocks_, one.block);
        QVERIFY2(wrong.isEmpty(), qPrintable(failed_edit(int(i), wrong)));
        const QString lost = save_loses_a_block(file, blocks_, one.block);
        QVERIFY2(lost.isEmpty(), qPrintable(failed_edit(int(i), lost)));
        const QByteArray saved = file_bytes(file);
        if (!loads || one.kept_always)
            QVERIFY2(without_blanks(saved).contains(without_blanks(one.kept)),
                     qPrintable(failed_edit(int(i), QStringLiteral("the save lost what did not load:\n") +
                                                       QString::fromUtf8(one.kept))));
        wrong = blocks_read_wrongly(file, blocks_, one.block);
        QVERIFY2(wrong.isEmpty(), qPrintable(failed_edit(int(i), QStringLiteral("after a save: ") + wrong)));
    }
}

void GeneratedBlockEditsTest::program_runs_every_other_device_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("user_edit");
    // Of each block, the first two damaged cases; the first two sound touch-ups.
    int damaged[3] = {0, 0, 0};
    int touched = 0;
    for (size_t i = 0; i < cases_.size(); ++i) {
        const Case& one = cases_[i];
        const bool take = one.judged.well_formed ? one.touch_up && touched++ < 2 : damaged[one.block]++ < 2;
        if (take)
            QTest::addRow("case %d", int(i)) << int(i) << false;
    }
    // Of each block, the first two user's edits outside the body (what a device does with a
    // body it cannot read is the device's).
    int edited[3] = {0, 0, 0};
    for (size_t i = 0; i < user_edits_.size(); ++i)
        if (!user_edits_[i].body && edited[user_edits_[i].block]++ < 2)
            QTest::addRow("user's edit %d", int(i)) << int(i) << true;
}

void GeneratedBlockEditsTest::program_runs_every_other_device()
{
    QFETCH(int, index);
    QFETCH(bool, user_edit);
    const Case& one = user_edit ? user_edits_[size_t(index)] : cases_[size_t(index)];
    const auto failure = [&](const QString& why) { return user_edit ? failed_edit(index, why) : failed(index, why); };
    const QString project = dir_.filePath(QStringLiteral("run.mkows"));
    QVERIFY(write_file(project, one.bytes));
    // A user's edit takes its block down where the block does not load.
    const bool down = user_edit ? !edited_block_loads(project, one) : !one.judged.well_formed;
    const fixture::ProjectRun ran = made_.run(project);
    QVERIFY2(ran.status == 0 && ran.printed.contains("ran"), qPrintable(failure(QString::fromUtf8(ran.printed))));
    // The terminal answers the controller unless its block is the damaged one; the controller
    // sends unless its block is.
    const QString answered = QLatin1String(fixture::kSent) + QLatin1String(fixture::kAnswer);
    QStringList expected{answered};
    if (down && one.block == 0)
        expected.clear();
    else if (down && one.block == 2)
        expected = QStringList{QLatin1String(fixture::kSent)};
    const QStringList sent = fixture::bus_words(ran.sent);
    QVERIFY2(sent == expected, qPrintable(failure(QStringLiteral("the bus carried: ") + sent.join(QLatin1Char('|')))));
    // The closed controller's block is never stored by the program: on disk as it stood.
    const QByteArray saved = file_bytes(project);
    if (one.block != 1)
        QVERIFY2(saved.count(blocks_[1].bytes) == 1, qPrintable(failure(QStringLiteral("the closed block is not on disk as it stood"))));
    if (user_edit && (down || one.kept_always))
        QVERIFY2(without_blanks(saved).contains(without_blanks(one.kept)),
                 qPrintable(failure(QStringLiteral("the run lost what did not load"))));
}

TAVRIN_TEST_MAIN(GeneratedBlockEditsTest)
#include "tst_generated_block_edits.moc"
