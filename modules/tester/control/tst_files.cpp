/*
 * Turns the tester's frame, results and configuration into files and back. The XML loads share one
 * path: the archive is loaded, its root tag or configuration class is checked, and then the object
 * is read; a failure on the way goes through refuse() as an exception carrying user text. The text
 * exports open a stream that throws on failure, render one node at a time into a reusable
 * TextBlock, and write its lines with an indent that shows the nesting. No state is kept between
 * calls.
 */
#include "modules/tester/control/tst_files.h"

#include "modules/tester/model/program_check.h"
#include "modules/tester/model/program_nodes.h"
#include "modules/tester/model/result_records.h"
#include "modules/tester/model/results_check.h"
#include "modules/tester/model/tst_config.h"
#include "modules/tester/text/item_texts.h"
#include "modules/tester/text/result_texts.h"

#include "framework/core/base/text.h"
#include "framework/io/archive.h"
#include "framework/io/project/config_file.h"
#include "framework/io/project/device_config_envelope.h"
#include "framework/io/regular_file.h"
#include "shared/text/text_block.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QFile>

#include <fstream>
#include <stdexcept>

namespace tst {

namespace {

// Given to each TextBlock; the indents below are blanks put in front when a line is written, so
// they are not part of this width.
constexpr int kTextWidth = 86;
constexpr int kMessageIndent = 0;
constexpr int kBlockIndent = 8;
constexpr int kWordIndent = 16;

// The context is the control's class name, not this namespace, so translations of these strings
// are looked up under "TstCtl". Without a matching entry Qt returns the source text itself.
QString tr(const char* text)
{
    return QCoreApplication::translate("TstCtl", text);
}

[[noreturn]] void refuse(const QString& text)
{
    throw std::runtime_error(to_std_string(text));
}

void saveDocument(mko::io::ISerializable& object, const QString& file_name)
{
    mko::io::DOMArchive archive;
    archive.write(object);
    // save() reports success as 0, so a nonzero result is the failure.
    if (archive.save(file_name) != 0)
        refuse(tr("Не удалось записать файл %1").arg(file_name));
}

// Loads the document; a file that cannot be opened or parsed is refused with its reason.
void loadDocument(mko::io::DOMArchive& archive, const QString& file_name)
{
    if (archive.load(file_name) == 0)
        return;
    // The archive's own reason comes first. If it gives none, the existence check separates a file
    // that was there but not read from one that was missing.
    QString reason = to_qstring(archive.load_error());
    if (reason.isEmpty())
        reason = QFile::exists(file_name) ? tr("файл не прочитан") : tr("файл не найден");
    refuse(tr("Не удалось прочитать файл %1: %2").arg(file_name, reason));
}

// A document of another kind (results read as a frame, or the reverse) would read as an
// empty object; it is refused instead.
void requireRoot(const mko::io::DOMArchive& archive, const QString& tag, const QString& file_name)
{
    // The root is found by parsing the archive's bytes again. If that parse yields nothing, the
    // document element is null and its tag name empty, which differs from the wanted tag, so the
    // file is refused as well.
    QDomDocument document;
    document.setContent(archive.to_bytes());
    if (document.documentElement().tagName() != tag)
        refuse(tr("Не удалось прочитать файл %1: это не файл %2").arg(file_name, tag));
}

std::ofstream openText(const QString& file_name)
{
    // Writing into a pipe would wait for a reader with the window held.
    if (mko::io::is_special_file(file_name))
        refuse(mko::io::not_regular_file_text(file_name));
    std::ofstream out;
    // Set before open(), so a failed open throws too instead of returning a dead stream. The mask
    // stays with the returned stream, and the callers' writes need no checks of their own.
    out.exceptions(std::ios_base::failbit | std::ios_base::badbit);
    // Truncation happens here, before anything is rendered: an export that fails later has already
    // replaced the old content.
    out.open(QFile::encodeName(file_name).toStdString(), std::ios_base::out | std::ios_base::trunc);
    return out;
}

// Every line of the block, after `indent` blanks, in Windows-1251.
void writeLines(std::ostream& out, const TextBlock& block, int indent)
{
    // The indent becomes a string length through size_t, so it must not be negative.
    for (const TextBlock::Line& line : block.lines())
        out << std::string(size_t(indent), ' ') << to_std_string(line.text) << '\n';
}

// One output line per left line; the right text beside it after "  -  ", left out when empty.
void writeColumns(std::ostream& out, const TextBlock& left, const TextBlock& right, int indent)
{
    const auto& rightLines = right.lines();
    for (int r = 0; r < left.lines().size(); ++r) {
        out << std::string(size_t(indent), ' ') << to_std_string(left.lines()[r].text);
        // The right block may be shorter. With three left lines and two right ones, the third row
        // has no partner and gets neither the separator nor trailing blanks.
        const QString rightText = r < rightLines.size() ? rightLines[r].text : QString();
        if (!rightText.isEmpty())
            out << "  -  " << to_std_string(rightText);
        out << '\n';
    }
}

} // namespace

void saveFrame(Tester::SFrame& frame, const QString& file_name)
{
    saveDocument(frame, file_name);
}

void loadFrame(Tester::SFrame& live, const QString& file_name)
{
    mko::io::DOMArchive archive;
    loadDocument(archive, file_name);
    // Must come before readFrame(), which could take a foreign document for an empty frame and
    // report no error.
    requireRoot(archive, QStringLiteral("FRAME"), file_name);
    // An empty string means success; otherwise the text is the reason and is joined to the file
    // name for the user.
    const std::string error = Tester::readFrame(archive, live);
    if (!error.empty())
        refuse(tr("Не удалось прочитать файл %1: %2").arg(file_name, to_qstring(error)));
}

void saveResults(Tester::ResSer& results, const QString& file_name)
{
    saveDocument(results, file_name);
}

void loadResults(Tester::ResSer& live, const QString& file_name)
{
    mko::io::DOMArchive archive;
    loadDocument(archive, file_name);
    requireRoot(archive, QStringLiteral("ResSer"), file_name);
    const std::string error = Tester::readResults(archive, live);
    if (!error.empty())
        refuse(tr("Не удалось прочитать файл %1: %2").arg(file_name, to_qstring(error)));
}

void loadConfig(TstConfig& config, const QString& file_name)
{
    mko::io::DOMArchive archive;
    // With throwing switched on, the result of load() is not tested here, unlike in
    // loadDocument().
    archive.set_throw_on_error(true);
    archive.load(file_name);
    // Another module's file would otherwise read as a tester configuration with an empty frame.
    if (!mko::io::holds_config_of_class(archive, QStringLiteral("TstConfig")))
        refuse(tr("Файл %1 не содержит конфигурацию тестера").arg(file_name));
    // The envelope is built on the caller's configuration, not on a temporary, so the class check
    // has to stand before this read.
    mko::io::DeviceConfig_envelope envelope(&config);
    archive.read(envelope);
    // Still this device's configuration, under its own key: the identity a file carries is
    // the device it was exported from, whose stored configuration must stay its own.
    mko::DevConfigDesc description = envelope.description;
    // Only the identifier is put back; the other fields of the description are kept as the file
    // gave them.
    description.confId = config.id;
    config.set_desc(description);
}

void writeFrameText(const Tester::SFrame& frame, const QString& file_name)
{
    std::ofstream out = openText(file_name);
    // One block serves all nodes in turn. It must be cleared after each write, or the next node
    // would print the earlier lines again, at its own indent.
    TextBlock block(kTextWidth);
    for (const Tester::BaseType* message : frame.Subelements) {
        render_message(block, message);
        writeLines(out, block, kMessageIndent);
        block.clear();
        for (const Tester::BaseType* programBlock : message->Subelements) {
            render_block(block, programBlock);
            writeLines(out, block, kBlockIndent);
            block.clear();
            // A block that is neither generated nor monitored keeps both tests false, so it gets
            // its heading lines and no word rows.
            const auto* generated = dynamic_cast<const Tester::BlockGenerate*>(programBlock);
            const bool monitored = dynamic_cast<const Tester::BlockMonitor*>(programBlock) != nullptr;
            for (int row = 0; (generated || monitored) && row < programBlock->childCount(); ++row) {
                if (generated)
                    render_generated_word(block, dynamic_cast<const Tester::WordGSW*>(programBlock->child(row)),
                                          row, generated->channel);
                else
                    render_monitored_word(block, dynamic_cast<const Tester::WordMon*>(programBlock->child(row)),
                                          row);
                writeLines(out, block, kWordIndent);
                block.clear();
            }
        }
    }
    // Closed explicitly because the last buffered bytes go out here and a failure then throws. The
    // stream's destructor would swallow the same failure.
    out.close();
}

void writeResultsText(Tester::ResSer& results, const QString& file_name)
{
    std::ofstream out = openText(file_name);
    TextBlock left(kTextWidth);
    TextBlock right(kTextWidth);
    // Renders one node twice, as column 0 and column 1, and pairs the lines. The lambda is generic
    // because messages, blocks and records each have their own render function; both blocks are
    // empty again when it returns.
    const auto both = [&](auto* node, auto render, int indent) {
        render(left, node, 0);
        render(right, node, 1);
        writeColumns(out, left, right, indent);
        left.clear();
        right.clear();
    };
    for (Tester::ATF_infoMess& message : results.atf.infoMess) {
        both(&message, render_result_message, kMessageIndent);
        for (Tester::ATF_infoBlk& block : message.blocks) {
            both(&block, render_result_block, kBlockIndent);
            for (Tester::MT_RECORDS& record : block.records)
                both(&record, render_result_record, kWordIndent);
        }
    }
    // As in the frame export, the explicit close lets a failure of the final flush reach the
    // caller.
    out.close();
}

} // namespace tst
