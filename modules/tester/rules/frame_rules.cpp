/*
 * Computes how long words and blocks last and whether a generated block starts while the block
 * before it is still being sent. wordBitTimes() is the base: blockBitTimes() sums it,
 * updateOverlay() compares that sum with the start delay from blockTime(), and placeOverlay()
 * walks the same word lengths to find the place of the start. These last two write to the program
 * nodes, the one to the overlay flag and the other to a gap, while the remaining node queries only
 * read them.
 */
#include "modules/tester/rules/frame_rules.h"

#include "modules/tester/model/complex_index.h"

#include <algorithm>

namespace Tester {

// The result refers to a member that the next call overwrites, and it is gone with this object;
// copy it to keep it. toErrorDef() works the same way with its own member.
const ErrorDefWidget& FrameRules::toWidget(const ErrorDef& def)
{
    value_.detail = def.detail;
    value_.x = def.x;
    value_.y = def.y;
    value_.high = def.high;
    return value_;
}

const ErrorDef& FrameRules::toErrorDef(const ErrorDefWidget& value)
{
    def_.before_load();
    def_.detail = static_cast<ErrorDetail>(value.detail);
    def_.x = value.x;
    def_.y = value.y;
    def_.high = value.high;
    return def_;
}

BaseType* FrameRules::nextSibling(const BaseType* node) const
{
    if (!node || !node->parent)
        return nullptr;
    return node->parent->child(node->indexInParent() + 1);
}

unsigned FrameRules::wordBitTimes(const BaseType* word) const
{
    if (!word)
        return 0;
    const auto* generated = dynamic_cast<const WordGSW*>(word);
    // Only an error that changes the length matters here. Other faults, and words that are not
    // generated, keep the plain 20.
    if (!generated || !generated->error)
        return 20;
    switch (generated->error_def.detail) {
    case SHORTING_1_BIT: return 19;
    case SHORTING_2_BIT: return 18;
    case SHORTING_3_BIT: return 17;
    case LENGTHENING_1_BIT: return 21;
    case LENGTHENING_2_BIT: return 22;
    case LENGTHENING_3_BIT: return 23;
    default: return 20;
    }
}

unsigned FrameRules::blockBitTimes(const BaseType* block) const
{
    // Gaps are not part of the sum: two plain words and one lengthened by two bits give 20 + 20 +
    // 22 = 62.
    unsigned total = 0;
    if (block)
        for (const BaseType* word : block->Subelements)
            total += wordBitTimes(word);
    return total;
}

unsigned FrameRules::blockTime(const BaseType* block) const
{
    // An empty block answers 0 before its kind is considered, even a monitored one with a
    // time-out.
    if (!block || block->childCount() == 0)
        return 0;
    if (dynamic_cast<const BlockGenerate*>(block)) {
        const auto* first = dynamic_cast<const WordGSW*>(block->child(0));
        return first ? first->gap : 0;
    }
    if (const auto* monitored = dynamic_cast<const BlockMonitor*>(block))
        return monitored->time_out;
    return 0;
}

unsigned FrameRules::messageTime(const BaseType* message) const
{
    if (const auto* terminal = dynamic_cast<const MessageTerminal*>(message))
        return terminal->time;
    if (dynamic_cast<const MessageUsual*>(message) || dynamic_cast<const MessageFree*>(message))
        return blockTime(message->child(0));
    return 0;
}

int FrameRules::parentChannel(const BaseType* node) const
{
    const auto* block = node ? dynamic_cast<const SBlock*>(node->parent) : nullptr;
    return block ? block->channel : any;
}

bool FrameRules::startsOverlaid(const BaseType* message) const
{
    // A null first child makes the cast null as well, so a message without blocks is simply not
    // overlaid.
    const auto* first = message ? dynamic_cast<const BlockGenerate*>(message->child(0)) : nullptr;
    return first && first->overload;
}

bool FrameRules::followerOverlaid(const BaseType* message) const
{
    return startsOverlaid(nextSibling(message));
}

bool FrameRules::updateOverlay(BaseType* message) const
{
    if (!message || !message->startsWithGenerate())
        return false;
    // The cast relies on startsWithGenerate() having confirmed the kind of the first block.
    auto* first = static_cast<BlockGenerate*>(message->child(0));
    const BaseType* earlier = ComplexIndex(first).previous().item();
    if (!earlier) {
        first->overload = false;
        return false;
    }
    const auto* earlierGenerated = dynamic_cast<const BlockGenerate*>(earlier);
    // The earlier block must be generated, on another channel and not overlaid itself, so overlays
    // do not chain. Its flag has to be up to date, so update messages from first to last.
    const bool otherChannel = earlierGenerated && earlierGenerated->channel != first->channel
        && !earlierGenerated->overload;
    // The end of the earlier block still counts as within it: after three plain words (60), a gap
    // of 60 overlays and 61 does not.
    const bool startsWithin = blockBitTimes(earlier) >= blockTime(first);
    first->overload = otherChannel && startsWithin;
    return first->overload;
}

int FrameRules::placeOverlay(int& out, BaseType* earlier, BaseType* overlaid) const
{
    if (!earlier || !overlaid)
        return -1;
    auto* firstWord = dynamic_cast<WordGSW*>(overlaid->child(0));
    if (!firstWord)
        return -1; // nothing to place: the overlaid block has no generated first word
    // Limited to the earlier block's length, so that the walk below ends inside one of its words.
    const unsigned delay = std::min(blockTime(overlaid), blockBitTimes(earlier));
    const bool ferr = firstWord->error;
    const bool pg = dynamic_cast<const BlockGenerate*>(ComplexIndex(earlier).previous().item()) != nullptr;

    unsigned before = 0;
    for (int i = 0; i < earlier->childCount(); ++i) {
        const unsigned sum = before + wordBitTimes(earlier->child(i));
        // A start on the border of two words belongs to the earlier one. With plain words and a
        // delay of 47, the sums 20 and 40 are too small, 60 is enough, and the start lies 7 into
        // word 2.
        if (sum >= delay) {
            // The start is kept 4 to 18 into the word, which can move it: a delay of 41 gives
            // offset 4 and gap 44, a delay of 60 gives offset 18 and gap 58.
            const unsigned offset = std::clamp(delay - before, 4u, 18u);
            const int base = 4 * static_cast<int>(offset);
            // For offset 7 the base is 28; without an error in the overlaid first word, out
            // becomes 18 if a generated block precedes the earlier one, otherwise 14.
            out = ferr ? (pg ? base - 8 : base - 12) : (pg ? base - 10 : base - 14);
            firstWord->gap = before + offset;
            return i;
        }
        before = sum;
    }
    // Reached only when the earlier block has no words; out and the gap are then untouched.
    return -1;
}

namespace {

template <class Flag>
bool anyGeneratedWord(const BaseType* block, Flag flag)
{
    // A monitored or null block has no generated words to ask about and answers false.
    if (!dynamic_cast<const BlockGenerate*>(block))
        return false;
    for (const BaseType* word : block->Subelements) {
        const auto* generated = dynamic_cast<const WordGSW*>(word);
        if (generated && flag(*generated))
            return true;
    }
    return false;
}

} // namespace

bool FrameRules::blockHasErrors(const BaseType* block) const
{
    return anyGeneratedWord(block, [](const WordGSW& word) { return word.error; });
}

bool FrameRules::blockHasFormatErrors(const BaseType* block) const
{
    return anyGeneratedWord(block, [](const WordGSW& word) { return word.format_error; });
}

bool FrameRules::messageHasErrors(const BaseType* message) const
{
    if (message)
        for (const BaseType* block : message->Subelements)
            if (blockHasErrors(block))
                return true;
    return false;
}

bool FrameRules::messageHasFormatErrors(const BaseType* message) const
{
    if (message)
        for (const BaseType* block : message->Subelements)
            if (blockHasFormatErrors(block))
                return true;
    return false;
}

} // namespace Tester
