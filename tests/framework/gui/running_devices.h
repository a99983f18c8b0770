#pragma once
// The real main window with a bus controller, a remote terminal and a monitor running in
// their windows and a tester open, on the emulated bus with its real clock, for the tests
// of project commands that must leave them as they were; with the bus's own record of
// what each running device does.

#include "framework/core/MKOApplication.h"
#include "framework/core/device_commands.h"
#include "framework/core/device_control.h"
#include "framework/core/device_mgr.h"
#include "framework/core/device_window.h"
#include "framework/gui/device_tree/device_tree.h"
#include "framework/gui/main_window.h"
#include "framework/io/project/config_file.h"
#include "modules/bc/bc_config.h"
#include "modules/rt/config/rt_config.h"
#include "tests/framework/core/adapter_fixture.h"
#include "tests/shared/trace/emulated_adapters.h"
#include "tests/support/open_project.h"

#include <QDir>
#include <QList>

namespace fixture {

constexpr uint16_t kTesterMode = 0x20;
constexpr int kTesterAdapter = 4;

// The emulated bus's own record of what each running device does: the messages the
// controller sent, the terminal answered and the monitor stored.
struct BusWork {
    uint64_t sent = 0;
    uint64_t answered = 0;
    uint64_t monitored = 0;

    static BusWork now()
    {
        BusWork work;
        vx3emu_stats stats{};
        if (vx3emu_get_stats(kBcDevice, &stats) == 0)
            work.sent = stats.bc_messages;
        if (vx3emu_get_stats(kRtDevice, &stats) == 0)
            work.answered = stats.rt_answers;
        if (vx3emu_get_stats(kMtDevice, &stats) == 0)
            work.monitored = stats.mt_entries;
        return work;
    }
    // Every device has done more than in `before`.
    bool beyond(const BusWork& before) const
    {
        return sent > before.sent + 10 && answered > before.answered + 10 && monitored > before.monitored + 10;
    }
};

// 2 messages to terminal 5 every 10 ms, without end.
inline void write_endless_bc_config(const QString& file)
{
    BcConfig config;
    BcMessageList& list = config.frame.messages;
    frame_insert_message(list, list.end(), bc::AceMsg(bc::MsgWords::compose(5, 1, 3, 0), 0x0080, 0));
    frame_insert_message(list, list.end(), bc::AceMsg(bc::MsgWords::compose(5, 2, 4, 1), 0x0080, 0));
    config.behaviour.repeatePassCount = 0;
    config.behaviour.period = 100;
    mko::io::save_device_config(&config, file);
}

inline void write_terminal_5_config(const QString& file)
{
    RTConfig config;
    config.AllConf_.set_rtAddrv(5);
    mko::io::save_device_config(&config, file);
}

// What the user sees of one device: its window, whether it runs.
struct Seen {
    bool open = false;
    bool running = false;
    bool window_shown = false;
    bool operator==(const Seen& other) const
    {
        return open == other.open && running == other.running && window_shown == other.window_shown;
    }
};

inline Seen seen(mko::core::DeviceInfo* record)
{
    Seen s;
    s.open = record->control() != nullptr;
    s.running = record->is_running();
    QWidget* window = s.open ? record->control()->window() : nullptr;
    s.window_shown = window && window->parentWidget() && window->parentWidget()->isVisible();
    return s;
}

// The bus controller, terminal 5 and the monitor running in their windows, the tester
// open (configuration files written into `folder`); their records, in that order, or
// none when one did not open.
inline QList<mko::core::DeviceInfo*> open_running_devices(MainWindow& window, OpenProject& project,
                                                          const QString& folder)
{
    const QString bc_config = QDir(folder).filePath(QStringLiteral("frame.bccfg"));
    const QString rt_config = QDir(folder).filePath(QStringLiteral("terminal.rtcfg"));
    write_endless_bc_config(bc_config);
    write_terminal_5_config(rt_config);
    QList<mko::core::DeviceInfo*> records;
    mko::core::DeviceMgr& manager = *project.application().device_mgr();
    for (uint16_t mode : {uint16_t(1), uint16_t(2), uint16_t(4), kTesterMode}) {
        mko::core::DeviceInfo* record =
            record_of_adapter(manager, mode == kTesterMode ? kTesterAdapter : adapter_of(mode));
        mko::DevConfigID config("", "", -1);
        if (!record || !window.deviceTree()->openDevice(record, mode, &config, false))
            return {};
        if (mode == 1)
            record->control()->load_config_from_file(bc_config);
        if (mode == 2)
            record->control()->load_config_from_file(rt_config);
        if (mode != kTesterMode)
            record->commands()->run_command()->exec();
        records << record;
    }
    return records;
}

} // namespace fixture
