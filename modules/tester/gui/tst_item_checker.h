#pragma once
// The consistency checks the tester window runs on a message after every edit: a message
// left without blocks goes, an overlay that is no longer possible is cancelled, and an
// overlay start that does not fit is moved.

#include "modules/tester/model/complex_index.h"

#include <QString>

#include <functional>

namespace Tester {
class BaseType;
}

namespace tst {

class TstItemChecker {
public:
    // Removes a message from the frame (the window announces it to its views).
    using Remover = std::function<void(Tester::ComplexIndex message)>;

    // The verdict of the overlay rules on the first block's message.
    bool overlayAllowed(Tester::BaseType* firstBlock) const;
    // Clears the format-error mark of a generated word.
    void updateFormatError(Tester::ComplexIndex word) const;
    // Checks the message of `index`; appends what it changed to `report`; true when it
    // changed the frame. A removed message is gone when this returns: look nothing up in it.
    bool checkMessage(Tester::ComplexIndex index, QString& report, const Remover& remove) const;
    // The node under `root` at the same path of child positions as `element` has under
    // its own frame; null when the path does not exist there.
    Tester::BaseType* correspondingItem(Tester::BaseType* root, const Tester::BaseType* element) const;
};

} // namespace tst
