#pragma once
// Terminal 5 and a monitor recording their whole traces, both started before a controller that
// sends four receives to terminal 5: the script's roles and the three configurations, for the
// program's trace tests.

#include "framework/io/project/config_file.h"
#include "modules/bc/bc_config.h"
#include "modules/mt/mt_config.h"
#include "modules/rt/config/rt_config.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace fixture {

// Terminal 5 on adapter 1, a monitor on adapter 2, a controller on adapter 4, with the
// configurations args[1], args[2], args[0], started in that order (devices_script).
constexpr char kTerminalMonitorControllerRoles[] = "[[2, 'RT', 1, 1], [4, 'MM', 2, 2], [1, 'BC', 0, 4]]";
constexpr int kWatchedTerminal = 5;

// Four receives of two words to terminal 5, subaddresses 1 to 4, a pass every `period100us`, each
// receive followed by the silence `gapsUs` gives it (20 us where it gives none); the terminal and
// the monitor on their default settings (their time tag on `quant`), their whole traces kept. The
// files in the order of the roles' arguments.
inline QStringList write_terminal_monitor_controller_configs(const QString& folder, quint32 period100us,
                                                             Conf::TimeQuant quant = Conf::TimeQuant_64usec,
                                                             const QVector<quint16>& gapsUs = {})
{
    const QStringList files{folder + QStringLiteral("/frame.bccfg"), folder + QStringLiteral("/rt5.rtcfg"),
                            folder + QStringLiteral("/mt.mtcfg")};
    BcConfig controller;
    BcMessageList& list = controller.frame.messages;
    for (int sa = 1; sa <= 4; ++sa)
        frame_insert_message(list, list.end(),
                             bc::AceMsg(bc::MsgWords::compose(kWatchedTerminal, sa, 2, 0), 0x0080,
                                        sa <= gapsUs.size() ? gapsUs[sa - 1] : quint16(20)));
    controller.behaviour.repeatePassCount = 0;
    controller.behaviour.period = period100us;
    mko::io::save_device_config(&controller, files[0]);
    RTConfig terminal;
    terminal.AllConf_.set_rtAddrv(kWatchedTerminal);
    terminal.ComConf_->timeQuant = quant;
    terminal.traceCtrlPref_.saveAll_ = true;
    mko::io::save_device_config(&terminal, files[1]);
    MTConfig monitor;
    monitor.comConf_.timeQuant = quant;
    monitor.traceCtrlPref_.saveAll_ = true;
    mko::io::save_device_config(&monitor, files[2]);
    return files;
}

} // namespace fixture
