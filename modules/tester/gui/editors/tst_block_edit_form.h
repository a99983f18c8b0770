#pragma once
// The block editor's designer form (tst_block_edit.ui): Ui::TstBlockEditClass. Include this
// header rather than the generated one: it keeps the form's users out of the generator's search.

#include "ui_tst_block_edit.h"
