/*
 * Takes a project file from open to close through an MKOApplication and its workspace and records
 * how far it got. start_project() returns early when the open throws, when it gives a nonzero code
 * or when init() fails, and the later fields of the result then keep their defaults. ProbeConfig's
 * metaobject describes the type into which the stored configurations are loaded.
 */
#include "tests/framework/io/project/program_start.h"

#include "framework/core/MKOApplication.h"
#include "framework/io/project/workspace.h"

#include <QFile>

namespace fixture {

class ProbeConfig_metaobject : public mko::io::IMetaobjectImpl<ProbeConfig> {
    mko::io::Metafield<ProbeConfig, int> frames_{&ProbeConfig::frames, "frames"};
    mko::io::Metafield<ProbeConfig, std::vector<uint16_t>> words_{&ProbeConfig::words, "words", "%04X"};
    mko::io::Metafield<ProbeConfig, std::string> label_{&ProbeConfig::label, "label"};

public:
    ProbeConfig_metaobject()
    {
        set_tag("ProbeConfig");
        append_field(frames_);
        append_field(words_);
        append_field(label_);
    }
};

mko::io::IMetaobject* instance(const ProbeConfig*)
{
    static ProbeConfig_metaobject metaobject;
    return &metaobject;
}

StartResult start_project(const QString& file)
{
    StartResult result;
    mko::core::MKOApplication application;
    mko::io::Workspace& workspace = *application.workspace();
    try {
        // The workspace belongs to the application object, so the application must outlive each
        // use of it here.
        result.opened = workspace.open(file, false);
    } catch (const std::exception& error) {
        result.opened = kOpenThrew;
        result.open_error = error.what();
        return result;
    }
    if (result.opened != 0)
        return result;
    result.bound = application.init();
    // A start that fails ends the program without saving.
    if (!result.bound)
        return result;
    for (const mko::io::DeviceConfig_envelope& stored : workspace.list_configs(nullptr, nullptr)) {
        ++result.configurations;
        // A fresh object for each load, so a refused one leaves no values behind for the next.
        // Refusals are counted and the loop goes on.
        ProbeConfig config;
        try {
            workspace.load_config(config, stored.description.confId);
        } catch (const std::exception&) {
            ++result.refused_loads;
        }
    }
    workspace.close();
    return result;
}

} // namespace fixture
