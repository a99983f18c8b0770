// The BC window's settings panes: filling the widgets from the configuration, the user's
// changes through the controllers, the adapter's capabilities and the frame time estimate.

#include "modules/bc/bcdlg.h"

namespace bc {

void Dlg::sync_config_up() {}
void Dlg::repeatePassCount_changed() {}
void Dlg::frametime_changed() {}
void Dlg::freq_changed() {}
void Dlg::ramLocation_changed() {}
void Dlg::timeQuant_changed() {}
void Dlg::timeout_changed() {}
void Dlg::maxFrameSize_changed() {}
void Dlg::newModeCodeSa_changed() {}
void Dlg::guilevel_changed() {}
void Dlg::notify_config_changes() {}
void Dlg::estimate_frame_time() {}
void Dlg::onFramePlayChaged() {}
void Dlg::ramSelectChanged() {}
void Dlg::noBcastChanged() {}

void Dlg::syncWithAdapter() {}
void Dlg::showRamSize(QLabel*, int) {}
void Dlg::connectSettings() {}
void Dlg::showTimeout() {}

unsigned Dlg::estimateFrameTime(bool, unsigned)
{
    return 0;
}

} // namespace bc
