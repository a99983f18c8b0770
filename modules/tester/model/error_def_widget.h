#pragma once
// The plain value of one injected fault as the fault editor shows it.

namespace Tester {

struct ErrorDefWidget {
    int detail = 0; // an ErrorDetail value
    int x = 0;
    double y = 0.0;
    bool high = false;
};

} // namespace Tester
