#pragma once
// The timing and overlay rules of a test program, shared by the editors, the compiler and
// the text export so that they agree. Times are unsigned microseconds (= bit times; a
// plain word lasts 20). Made on the stack by each user; the queries keep no state.

#include "modules/tester/model/error_def_widget.h"
#include "modules/tester/model/program_nodes.h"

namespace Tester {

class FrameRules {
public:
    const ErrorDefWidget& toWidget(const ErrorDef& def);
    const ErrorDef& toErrorDef(const ErrorDefWidget& value);

    BaseType* nextSibling(const BaseType* node) const;
    unsigned wordBitTimes(const BaseType* word) const;
    unsigned blockBitTimes(const BaseType* block) const;
    // Start delay of a generated block (its first gap), observation time of a monitored one.
    unsigned blockTime(const BaseType* block) const;
    unsigned messageTime(const BaseType* message) const;
    // The channel of the node's holder; any (2) without one.
    int parentChannel(const BaseType* node) const;
    bool startsOverlaid(const BaseType* message) const;
    bool followerOverlaid(const BaseType* message) const;
    // Decides whether the message's first generated block overlays the previous message's
    // last block, stores it in `overload` and returns it.
    bool updateOverlay(BaseType* message) const;
    // Places the overlaid block `overlaid` into the earlier block `earlier`: returns the index
    // of the earlier block's word where it starts (or -1), sets `out` to the generator's
    // offset in quarter microseconds and the overlaid first word's gap to the start counted
    // from the earlier block's start.
    int placeOverlay(int& out, BaseType* earlier, BaseType* overlaid) const;
    bool blockHasErrors(const BaseType* block) const;
    bool messageHasErrors(const BaseType* message) const;
    bool blockHasFormatErrors(const BaseType* block) const;
    bool messageHasFormatErrors(const BaseType* message) const;

    ErrorDefWidget value_;
    ErrorDef def_;
};

} // namespace Tester
