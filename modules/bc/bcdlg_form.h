#pragma once
// The BC window's designer form (bcdlg_form.ui): Ui::BcDlgForm, top-level object "Widget".
// Include this header rather than the generated one: it keeps the form's users out of
// the generator's search.

#include "ui_bcdlg_form.h"
