/*
 * Counts the living marks in one unsynchronised static integer, so nested marks add up.
 */
#include "framework/core/by_hand.h"

namespace mko::core {

namespace {
int& depth()
{
    static int commands = 0;
    return commands;
}
} // namespace

ByHand::ByHand()
{
    ++depth();
}

ByHand::~ByHand()
{
    --depth();
}

bool given_by_hand()
{
    return depth() > 0;
}

} // namespace mko::core
