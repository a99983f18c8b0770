#include "modules/bc/bc_ctl.h"

#include "framework/core/base/check.h"
#include "framework/core/device_info.h"
#include "framework/core/device_window.h"
#include "modules/bc/bc_config.h"
#include "modules/bc/bc_files.h"
#include "modules/bc/bcdlg.h"

BcCtl::BcCtl(mko::core::CoreDevice* device, mko::core::iface::DeviceInfo* info, std::unique_ptr<BcConfig> config)
    : DeviceControl(device, info, std::move(config))
{
}

BcCtl::~BcCtl()
{
    // A window destroyed during a run stops it and joins its threads; the trace reader
    // holds this holder's lock while it polls, so the holder must outlive the window.
    set_window(nullptr);
}

void BcCtl::run()
{
    // The window's run command shows a refusal in its error box; a caller of the control,
    // a script, gets it as an error it can catch.
    if (auto* dlg = dynamic_cast<bc::Dlg*>(window())) {
        dlg->start();
        return;
    }
    DeviceControl::run();
}

BcConfig* BcCtl::bc_config() const
{
    return dynamic_cast<BcConfig*>(config());
}

void BcCtl::load_config_from_file(const QString& file_name)
{
    BcConfig* config = bc_config();
    MKO_CHECK(config != NULL);
    bc::load_config_file(*config, file_name);
    info->notify_info_changed();
}

void BcCtl::attachCollector(IBusStatCollector* collector)
{
    holder_.set(collector);
}

void BcCtl::detachCollector(IBusStatCollector*)
{
    holder_.set(nullptr);
}
