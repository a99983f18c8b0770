/*
 * Describes FrameConfig by its tag and its one field, frames.
 */
#include "tests/support/frame_config.h"

namespace fixture {

class FrameConfig_metaobject : public mko::io::IMetaobjectImpl<FrameConfig> {
    mko::io::Metafield<FrameConfig, int> frames_{&FrameConfig::frames, "frames"};

public:
    FrameConfig_metaobject()
    {
        set_tag("FrameConfig");
        append_field(frames_);
    }
};

mko::io::IMetaobject* instance(const FrameConfig*)
{
    // Built on the first call and shared by later ones; the argument is not read.
    static FrameConfig_metaobject metaobject;
    return &metaobject;
}

} // namespace fixture
