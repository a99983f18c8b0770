#pragma once
// Progress of a long trace operation (copy into a trace file, text export): the
// operation reports its range and position and stops when the user cancelled.

namespace trace {

class IProgress {
public:
    virtual ~IProgress() = default;
    virtual void setRange(int minimum, int maximum) = 0;
    virtual void setValue(int value) = 0;
    virtual bool wasCanceled() = 0;
};

} // namespace trace
