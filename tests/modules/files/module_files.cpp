/*
 * Puts one live object of each module kind behind the ModuleFile interface, so that a test can
 * load and save it without knowing its module. The constructors give the objects content, and load
 * and save hand the object and the path to the module's own functions, whose exceptions pass
 * through. module_file picks the wrapper for a kind, and kind_name and kind_suffix give its label
 * and extension. saved_bytes turns a save, a failed one included, into bytes that tests can
 * compare.
 */
#include "tests/modules/files/module_files.h"

#include "framework/core/core_device.h"
#include "framework/io/project/config_file.h"
#include "modules/bc/bc_config.h"
#include "modules/bc/bc_files.h"
#include "modules/bc/msg_words.h"
#include "modules/mt/mt_config.h"
#include "modules/mt/mt_config_file.h"
#include "modules/rt/config/rt_config.h"
#include "modules/rt/config/rt_config_file.h"
#include "modules/tester/control/tst_files.h"
#include "tests/framework/core/adapter_fixture.h"
#include "tests/modules/tester/results_fixture.h"
#include "tests/support/files.h"

#include <exception>

namespace fixture {

namespace {

// A receive message, a terminal-to-terminal message and a transmit message of 32 words.
void fill_frame(BcFrame& frame)
{
    frame_insert_message(frame.messages, frame.messages.end(),
                         bc::AceMsg(bc::MsgWords::compose(5, 1, 4, 1), 0x0080, 0));
    frame_insert_message(frame.messages, frame.messages.end(),
                         bc::AceMsg(bc::MsgWords::compose_rt_to_rt(3, 2, 31, 4, 0), 0x0180, 12));
    // A MIL-STD-1553 command word codes 32 data words as a count of 0, and the loop below fills as
    // many.
    auto words = bc::MsgWords::compose(5, 3, 0, 0);
    // The words run from F00D to F02C (F00D + 31), all different, so a lost or swapped word shows
    // in the saved bytes. They are written before the move below, after which words must not be
    // used.
    for (int i = 0; i < 32; ++i)
        words->data()[i] = quint16(0xF00D + i);
    frame_insert_message(frame.messages, frame.messages.end(), bc::AceMsg(std::move(words), 0x0080, 100));
}

// Its frame gets the same three messages as BcFrameFile, so the files of both BC kinds hold words
// that tests can edit.
class BcConfigFile : public ModuleFile {
public:
    BcConfigFile() { fill_frame(config_.frame); }
    void load(const QString& file) override { bc::load_config_file(config_, file); }
    void save(const QString& file) override { bc::save_config_file(config_, file); }

private:
    BcConfig config_;
};

class BcFrameFile : public ModuleFile {
public:
    BcFrameFile() { fill_frame(frame_); }
    void load(const QString& file) override { bc::load_frame_xml(frame_, file); }
    void save(const QString& file) override { bc::save_frame_xml(frame_, file); }

private:
    BcFrame frame_;
};

class RtConfigFile : public ModuleFile {
public:
    RtConfigFile() : adapter_(kUsbAdapter)
    {
        // The address, the vector word and one buffer word are set by hand, so the saved file
        // carries content chosen here in both the general part and the buffer table.
        config_.AllConf_.set_rtAddrv(9);
        config_.AllConf_.set_SendVectWordval(0x8001);
        config_.PAConf_.sndBuf[3][4] = 0xBEEF;
    }
    void load(const QString& file) override { import_rt_config(config_, file, adapter_); }
    // Writing takes the configuration alone; the adapter matters to load only. The monitor's
    // wrapper saves through the same function.
    void save(const QString& file) override { mko::io::save_device_config(&config_, file); }

private:
    // Kept for the wrapper's whole life, because each load passes it to the import.
    mko::core::CoreDevice adapter_;
    RTConfig config_;
};

class MtConfigFile : public ModuleFile {
public:
    MtConfigFile() { config_.addrMask_.rt_addrs_[3] = false; }
    void load(const QString& file) override { read_mt_config_file(config_, file); }
    void save(const QString& file) override { mko::io::save_device_config(&config_, file); }

private:
    MTConfig config_;
};

// A message of a generated block (its first word with a distortion) and a monitored block.
class TesterFrameFile : public ModuleFile {
public:
    TesterFrameFile()
    {
        Tester::BlockGenerate generated = generatedBlock(2, Tester::B);
        // The cast is unchecked: the block's first child has to be a WordGSW. Its distortion is
        // set before the block goes into message().
        auto* word = static_cast<Tester::WordGSW*>(generated.child(0));
        word->error = true;
        word->error_def.detail = Tester::SIGN_LEFT;
        word->error_def.x = 3;
        word->error_def.y = 2.5;
        const Tester::MessageUsual shown = message(generated, monitoredBlock(2));
        frame_.appendChild(&shown);
        // The Windows-1251 test replaces this text in the saved file.
        frame_.name_frame = "frame";
    }
    void load(const QString& file) override { tst::loadFrame(frame_, file); }
    void save(const QString& file) override { tst::saveFrame(frame_, file); }

private:
    Tester::SFrame frame_;
};

class TesterResultsFile : public ModuleFile {
public:
    TesterResultsFile() : results_(oneMessageResults()) {}
    void load(const QString& file) override { tst::loadResults(results_, file); }
    void save(const QString& file) override { tst::saveResults(results_, file); }

private:
    Tester::ResSer results_;
};

} // namespace

// The list is built on the first call and lives until the program ends, so the reference stays
// valid. A new kind has to be added here and to the three switches below.
const std::vector<ModuleFileKind>& module_file_kinds()
{
    static const std::vector<ModuleFileKind> kinds = {
        ModuleFileKind::bc_config, ModuleFileKind::bc_frame,     ModuleFileKind::rt_config,
        ModuleFileKind::mt_config, ModuleFileKind::tester_frame, ModuleFileKind::tester_results};
    return kinds;
}

QString kind_name(ModuleFileKind kind)
{
    // Without a default label a compiler can warn of a kind that has no case; a value outside the
    // enumeration gets the null string below.
    switch (kind) {
    case ModuleFileKind::bc_config: return QStringLiteral("BC configuration");
    case ModuleFileKind::bc_frame: return QStringLiteral("BC frame");
    case ModuleFileKind::rt_config: return QStringLiteral("RT configuration");
    case ModuleFileKind::mt_config: return QStringLiteral("monitor configuration");
    case ModuleFileKind::tester_frame: return QStringLiteral("tester frame");
    case ModuleFileKind::tester_results: return QStringLiteral("tester results");
    }
    return QString();
}

// The suffix brings its own dot, so callers append it straight to a base name: "scratch" becomes
// "scratch.bccfg".
QString kind_suffix(ModuleFileKind kind)
{
    switch (kind) {
    case ModuleFileKind::bc_config: return QStringLiteral(".bccfg");
    case ModuleFileKind::bc_frame: return QStringLiteral(".bcfrm");
    case ModuleFileKind::rt_config: return QStringLiteral(".rtcfg");
    case ModuleFileKind::mt_config: return QStringLiteral(".mtcfg");
    case ModuleFileKind::tester_frame: return QStringLiteral(".tstfrm");
    case ModuleFileKind::tester_results: return QStringLiteral(".tstres");
    }
    return QString();
}

// Each call makes a new object that the caller owns, so a test can hold two of one kind and
// compare what they save. The result is null only for a value outside the enumeration.
std::unique_ptr<ModuleFile> module_file(ModuleFileKind kind)
{
    switch (kind) {
    case ModuleFileKind::bc_config: return std::make_unique<BcConfigFile>();
    case ModuleFileKind::bc_frame: return std::make_unique<BcFrameFile>();
    case ModuleFileKind::rt_config: return std::make_unique<RtConfigFile>();
    case ModuleFileKind::mt_config: return std::make_unique<MtConfigFile>();
    case ModuleFileKind::tester_frame: return std::make_unique<TesterFrameFile>();
    case ModuleFileKind::tester_results: return std::make_unique<TesterResultsFile>();
    }
    return nullptr;
}

// The scratch file stays on disk after the call, and tests load it as their next input. An
// exception that is no std::exception passes through to the caller.
QByteArray saved_bytes(ModuleFile& file, const QString& scratch_file)
{
    try {
        file.save(scratch_file);
    } catch (const std::exception& error) {
        return QByteArray("<not saved: ") + error.what() + '>';
    }
    return file_bytes(scratch_file);
}

} // namespace fixture
