#pragma once
// The files of the modules, each read and written by its module's own import and export,
// for tests that take edited or damaged files through them:
//   BC configuration and frame, RT configuration, monitor configuration, tester frame and
//   tester results.
// The RT import adapts the configuration to an adapter: start the simulated adapters
// (fixture::start_simulated_adapters) before opening an RT configuration.

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

namespace fixture {

enum class ModuleFileKind { bc_config, bc_frame, rt_config, mt_config, tester_frame, tester_results };

const std::vector<ModuleFileKind>& module_file_kinds();
// "BC configuration", ...; and the suffix the module gives the file (".bccfg", ...).
QString kind_name(ModuleFileKind kind);
QString kind_suffix(ModuleFileKind kind);

// One live object of the module (a configuration, a frame, results) with its file functions.
class ModuleFile {
public:
    virtual ~ModuleFile() = default;
    // Reads the file into the live object as the module's import does; throws its refusal.
    virtual void load(const QString& file) = 0;
    // Writes the live object as the module's export does.
    virtual void save(const QString& file) = 0;
};

// The live object holds some content of every sort its file has (messages, words, blocks,
// records): the files it saves make good starting points for edits.
std::unique_ptr<ModuleFile> module_file(ModuleFileKind kind);

// The bytes the live object saves; "<not saved: ...>" when saving throws.
QByteArray saved_bytes(ModuleFile& file, const QString& scratch_file);

} // namespace fixture
