#pragma once

// Makes the icons of the main window and the device tree available as ":/images/...".
// The resources live in a static library, so someone has to ask for them; harmless twice.
void init_gui_resources();
