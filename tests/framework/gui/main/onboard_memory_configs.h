#pragma once
// Configuration files whose start makes a device open its adapter anew with other memory
// flags: on an adapter without on-board memory (the simulated USB#11) that open fails, and
// the device loses its adapter at the start.

#include "framework/io/project/config_file.h"
#include "modules/bc/bc_config.h"
#include "modules/mt/mt_config.h"
#include "modules/rt/config/rt_config.h"

#include <QString>

namespace fixture {

// A controller with a frame of two messages in the adapter's memory `ram`: on-board memory,
// or the on-chip memory the channel is opened with already.
inline void write_controller_config(const QString& file, Conf::RamLocation ram)
{
    BcConfig config;
    BcMessageList& list = config.frame.messages;
    frame_insert_message(list, list.end(), bc::AceMsg(bc::MsgWords::compose(5, 1, 3, 0), 0x0080, 20));
    frame_insert_message(list, list.end(), bc::AceMsg(bc::MsgWords::compose(5, 2, 1, 0), 0x0080, 0));
    config.commonconf.ramLocation = ram;
    mko::io::save_device_config(&config, file);
}

// A terminal set to use the adapter's on-board memory.
inline void write_onboard_terminal_config(const QString& file)
{
    RTConfig config;
    config.AllConf_.set_rtAddrv(5);
    config.ComConf_->ramLocation = Conf::RamOnBoard;
    mko::io::save_device_config(&config, file);
}

// A monitor set to cut the adapter's memory to 4K words: its start opens the adapter anew.
inline void write_cut_memory_monitor_config(const QString& file)
{
    MTConfig config;
    config.comConf_.ramCutTo4kw = true;
    mko::io::save_device_config(&config, file);
}

} // namespace fixture
