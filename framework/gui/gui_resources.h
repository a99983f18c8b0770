#pragma once

// Makes the program's shared icons available: ":/images/..." of the main window and the
// device tree, and ":/icon/verb/..." and ":/icon/item/..." of the device windows' buttons.
// The resources live in a static library, so every window that shows them asks for them
// (in the program and in a test alike); harmless twice.
void init_gui_resources();
