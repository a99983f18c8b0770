#pragma once
// A command the user gives by hand (a menu, a tool bar button, a key, the main window's close
// button, the device tree, a device window's button) is answered where the user looks: on
// the screen. While a script runs, the program's messages go to the console, where the
// script's caller reads what the script's own calls did; what answers the user is shown in
// a box all the same, and that box does not hold the script (see show_critical_box).

namespace mko::core {

// Marks the command being carried out as the user's for as long as it lives; may nest.
class ByHand {
public:
    ByHand();
    ~ByHand();
    ByHand(const ByHand&) = delete;
    ByHand& operator=(const ByHand&) = delete;
};

// True while at least one ByHand lives. GUI thread only.
bool given_by_hand();

} // namespace mko::core
