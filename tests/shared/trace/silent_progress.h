#pragma once
// A progress that nobody watches: a trace operation as a script or a test runs it.

#include "shared/trace/progress.h"

namespace fixture {

class SilentProgress : public trace::IProgress {
public:
    void setRange(int, int) override {}
    void setValue(int) override {}
    bool wasCanceled() override { return false; }
};

} // namespace fixture
