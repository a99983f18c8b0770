// Judging of a run's results: each captured word against its template word, each
// monitored block by its records, each message by its first monitored block; and the
// skeleton of the result tree that the compiler builds beside the image.
#include "modules/tester/results/judging.h"

#include "modules/tester/model/program_nodes.h"

namespace Tester {

namespace {

constexpr uint16_t kIdChannelB = 0x0004;
constexpr uint16_t kIdCommandSync = 0x0008;
constexpr uint16_t kIdFaulty = 0x0010;

bool monitoredBlock(const BaseType* block)
{
    return block && block->object_type == BlockMonitorType;
}

// Image words of a block, as the compiler lays them out.
int imageWords(const BaseType* block)
{
    // A monitored block's size depends on its time limit alone and not on its template: 2 words
    // when unlimited, otherwise 3.
    if (const auto* monitored = dynamic_cast<const BlockMonitor*>(block))
        return monitored->infinity ? 2 : 3;
    // The block must not be null here; addMessage() tests that first. Three generated words of
    // which one has an error take 2 + 3 + 2 = 7.
    int words = 0;
    for (const BaseType* child : block->Subelements)
        if (const auto* word = dynamic_cast<const WordGSW*>(child))
            words += word->error ? 3 : 2;
    return words;
}

} // namespace

bool AddingToFrame::addMessage(BaseType* message, int start)
{
    if (!message)
        return false;
    ATF_infoMess entry;
    entry.message = message;
    int address = start;
    // With start 100, a generated block of two words without errors gets address 100 and takes 4
    // words; a monitored block with a time limit then begins at 104 and its slot is 104 + 3 - 1 =
    // 106. A null block still gets an entry, so that entries and blocks keep the same positions.
    for (BaseType* block : message->Subelements) {
        ATF_infoBlk blockEntry;
        blockEntry.block = block;
        if (monitoredBlock(block)) {
            // The slot is the last of the block's 2 or 3 words.
            blockEntry.address_gsw = address + imageWords(block) - 1;
            address += imageWords(block);
        } else if (block) {
            blockEntry.address_gsw = address;
            address += imageWords(block);
        }
        entry.blocks.push_back(blockEntry);
    }
    // push_back stores a copy, so setParents() is called on the finished list and not for the
    // local entry.
    infoMess.push_back(entry);
    setParents();
    return true;
}

void AddingToFrame::clear()
{
    // Removing from the end leaves the positions of the remaining children unchanged.
    while (childCount() > 0)
        removeChild(childCount() - 1);
    waiting = false;
}

int AddingToFrame::errorCount()
{
    int count = 0;
    for (ATF_infoMess& entry : infoMess)
        if (entry.hasError())
            ++count;
    return count;
}

bool ATF_infoBlk::isMonitored() const
{
    return monitoredBlock(block);
}

int MT_RECORDS::check()
{
    failed = 0;
    const auto* blockEntry = dynamic_cast<const ATF_infoBlk*>(parent);
    const BaseType* block = blockEntry ? blockEntry->block : nullptr;
    // The record's own position selects the template word, so the order of the records has to
    // follow the order of the captured words.
    const auto* expected = block ? dynamic_cast<const WordMon*>(block->child(indexInParent())) : nullptr;
    if (!expected) {
        failed = 1;
        return NoTemplate;
    }
    const auto* channelBlock = dynamic_cast<const SBlock*>(block);
    const bool channelA = channelBlock && channelBlock->channel == A;
    int flags = 0;
    if (word == 0 && id == 0)
        flags |= NothingCaptured;
    // Only the captured word is masked: 0x1234 under mask 0xff00 becomes 0x1200 and matches the
    // value 0x1200, but would not match 0x1234.
    if (expected->mask != 0 && (word & expected->mask) != expected->value)
        flags |= ValueDiffers;
    if (id == kIdFaulty)
        flags |= FaultyWord;
    if ((id & kIdCommandSync) != (expected->sync == Com_StatWord ? kIdCommandSync : 0))
        flags |= SyncDiffers;
    if ((id & kIdChannelB) != (channelA ? 0 : kIdChannelB))
        flags |= ChannelDiffers;
    failed = flags != 0 ? 1 : 0;
    return flags;
}

int ATF_infoBlk::verdict()
{
    int all = 0;
    // Each record is checked even after a difference is found, because check() also rewrites its
    // failed mark. Without records the flags stay 0 and the verdict is Correct.
    for (MT_RECORDS& record : records)
        all |= record.check();
    // Tested first because an empty record can also raise the sync and channel flags; otherwise a
    // missing answer could be reported as a mismatch.
    if (all & NothingCaptured)
        return NoAnswer;
    if (all & NoTemplate)
        return ExtraWords;
    if (all != 0)
        return Mismatch;
    return Correct;
}

bool ATF_infoMess::hasError()
{
    for (ATF_infoBlk& entry : blocks) {
        if (!entry.isMonitored())
            continue;
        const auto* monitored = static_cast<const BlockMonitor*>(entry.block);
        // Judged before the check type is looked at, so the failed marks are renewed for an
        // ignored block too.
        const int judged = entry.verdict();
        switch (monitored->check_type) {
        case Ignore: return false;
        case Presense: return judged == NoAnswer;
        case Structure: return judged != Correct;
        case Absense:
            // An empty template that captured nothing is exactly the expected absence.
            if (monitored->childCount() == 0 && entry.records.empty())
                return false;
            return judged != NoAnswer;
        default: return true;
        }
    }
    // Reached only when the message has no monitored block, and such a message has nothing to
    // fail.
    return false;
}

} // namespace Tester
