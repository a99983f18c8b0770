/*
 * Loads a tester configuration as one step: the current frame and results are copied into a
 * temporary, the document is read over them, both parts are checked, and only then are they taken
 * into this object. The metaobject lists the two stored fields, and its single instance is built
 * on the first request for it.
 */
#include "modules/tester/model/tst_config.h"

#include "framework/io/archive.h"
#include "modules/tester/model/program_check.h"
#include "modules/tester/model/results_check.h"

#include <stdexcept>

using mko::io::IMetaobject;
using mko::io::IMetaobjectImpl;
using mko::io::ISerializable;
using mko::io::Metafield;

TstConfig::TstConfig()
{
    mode = mko::core::mfTester;
    init_id();
}

namespace {

// An exact copy through the stored form (a copy of program nodes would drop `metka`).
void copyThroughArchive(mko::io::ISerializable& from, mko::io::ISerializable& to)
{
    // Both steps share one in-memory document, so only what is written to the archive reaches the
    // target.
    mko::io::DOMArchive archive;
    archive.write(from);
    archive.read(to);
}

} // namespace

void TstConfig::deserialize(mko::io::IArchiveNode& node)
{
    // The temporary starts as this configuration: a field the document lacks keeps its value.
    TstConfig read;
    copyThroughArchive(frame, read.frame);
    copyThroughArchive(results, read.results);
    // Named with its class on purpose: a plain read.deserialize(node) would enter this function
    // again and recurse without end.
    read.ISerializableImpl::deserialize(node);
    std::string error = Tester::programStructureError(read.frame);
    // The results are checked only when the frame passed, so the exception carries the first
    // reason found.
    if (error.empty())
        error = Tester::resultsStructureError(read.results);
    if (!error.empty())
        throw std::runtime_error(error);
    Tester::takeFrame(frame, read.frame);
    Tester::takeResults(results, read.results);
}

namespace {

class TstConfig_metaobject : public IMetaobjectImpl<TstConfig> {
    Metafield<TstConfig, Tester::SFrame> frame_{&TstConfig::frame, "frame"};
    Metafield<TstConfig, Tester::ResSer> results_{&TstConfig::results, "results"};

public:
    TstConfig_metaobject()
    {
        set_tag("TstConfig");
        append_field(frame_);
        append_field(results_);
    }
};

} // namespace

IMetaobject* instance(const TstConfig*)
{
    static TstConfig_metaobject metaobject;
    return &metaobject;
}

void TstConfig_metaobject_registrar() { instance(static_cast<const TstConfig*>(nullptr)); }
