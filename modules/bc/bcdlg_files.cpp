// The BC window's file commands: frame import and export, configuration import and export.

#include "modules/bc/bcdlg.h"

namespace bc {

void Dlg::import_frame() {}
void Dlg::load_frame_file(const QString&) {}
void Dlg::export_frame() {}
void Dlg::import_config() {}
void Dlg::export_config() {}

} // namespace bc
