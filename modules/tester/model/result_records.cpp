/*
 * Keeps the run records linked, upwards to their holders and sideways to the frame nodes they
 * report on. Small templates do the list work for the block, message and run levels, and
 * setParents walks down from the record it is called on. Sideways links depend on position alone:
 * bindToFrame sets them for messages and blocks, while a captured word looks up its counterpart on
 * demand through its parent, so parents must be current first.
 */
#include "modules/tester/model/result_records.h"

namespace Tester {

namespace {

// Position of `entry` in `list` by address; 0 when it is not there.
template <class Entry>
int positionIn(const std::vector<Entry>& list, const ATF_BaseType* entry)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (&list[i] == entry)
            return static_cast<int>(i);
    // Zero is also the index of the first entry, so a caller cannot tell the two cases apart.
    return 0;
}

template <class Entry>
ATF_BaseType* entryAt(const std::vector<Entry>& list, int index)
{
    if (index < 0 || index >= static_cast<int>(list.size()))
        return nullptr;
    // The const is cast away because child() is a const method that hands out a changeable record.
    return const_cast<Entry*>(&list[static_cast<size_t>(index)]);
}

// Erasing moves the entries behind `index`: their sub-records' parent links are set again.
template <class Entry>
bool removeAt(std::vector<Entry>& list, int index, ATF_BaseType* holder)
{
    if (index < 0 || index >= static_cast<int>(list.size()))
        return false;
    list.erase(list.begin() + index);
    holder->setParents();
    return true;
}

template <class Entry>
void adopt(std::vector<Entry>& list, ATF_BaseType* holder)
{
    for (Entry& entry : list) {
        entry.parent = holder;
        // The virtual call goes one level down; the walk ends at MT_RECORDS, which inherits the
        // empty setParents.
        entry.setParents();
    }
}

} // namespace

// ---- captured word ---------------------------------------------------------------------

void MT_RECORDS::before_load()
{
    type = ARecord;
    word = 0;
    id = 0;
    failed = 0;
}

int MT_RECORDS::indexInParent() const
{
    const auto* holder = dynamic_cast<const ATF_infoBlk*>(parent);
    return holder ? positionIn(holder->records, this) : 0;
}

BaseType* MT_RECORDS::frameElement() const
{
    const auto* holder = dynamic_cast<const ATF_infoBlk*>(parent);
    if (!holder || !holder->block)
        return nullptr;
    // Removing record 1 of a block moves record 2 to index 1, and from then on it is paired with
    // child 1 of the block.
    return holder->block->child(indexInParent());
}

// ---- block -----------------------------------------------------------------------------

void ATF_infoBlk::before_load()
{
    type = ABlock;
    address_mon = 0;
    address_gsw = 0;
    block = nullptr;
}

int ATF_infoBlk::indexInParent() const
{
    const auto* holder = dynamic_cast<const ATF_infoMess*>(parent);
    return holder ? positionIn(holder->blocks, this) : 0;
}

ATF_BaseType* ATF_infoBlk::child(int index) const { return entryAt(records, index); }

bool ATF_infoBlk::removeChild(int index) { return removeAt(records, index, this); }

void ATF_infoBlk::setParents() { adopt(records, this); }

void ATF_infoBlk::captureRecords(const std::function<CapturedWord(int)>& wordAt)
{
    records.clear();
    for (int offset = 0; offset < kMaxCapturedWords; ++offset) {
        const CapturedWord captured = wordAt(offset);
        // Both must be zero to end the capture: a word of 0 with a nonzero id is kept.
        if (captured.word == 0 && captured.id == 0)
            break;
        records.emplace_back(captured.word, captured.id);
    }
    // With 3 template words, 2 captured pairs are filled up to 3 records, while 5 captured pairs
    // stay 5; without a block nothing is added.
    const size_t templateWords = block ? static_cast<size_t>(block->childCount()) : 0;
    if (records.size() < templateWords)
        records.resize(templateWords);
    // Comes last so that the records added by resize get their parent too.
    setParents();
}

// ---- message ---------------------------------------------------------------------------

void ATF_infoMess::before_load()
{
    type = AMess;
    message = nullptr;
}

int ATF_infoMess::indexInParent() const
{
    const auto* holder = dynamic_cast<const AddingToFrame*>(parent);
    return holder ? positionIn(holder->infoMess, this) : 0;
}

ATF_BaseType* ATF_infoMess::child(int index) const { return entryAt(blocks, index); }

bool ATF_infoMess::removeChild(int index) { return removeAt(blocks, index, this); }

void ATF_infoMess::setParents() { adopt(blocks, this); }

// ---- run -------------------------------------------------------------------------------

void AddingToFrame::before_load()
{
    // The entries in `infoMess` stay; only the run's own state is reset.
    type = AFrame;
    parent = nullptr;
    waiting = false;
}

ATF_BaseType* AddingToFrame::child(int index) const { return entryAt(infoMess, index); }

bool AddingToFrame::removeChild(int index) { return removeAt(infoMess, index, this); }

BaseType* AddingToFrame::frameElement() const
{
    // Only the first entry is asked, so an unbound first message gives null even if later ones are
    // bound.
    if (infoMess.empty() || !infoMess.front().message)
        return nullptr;
    return infoMess.front().message->parent;
}

void AddingToFrame::setParents() { adopt(infoMess, this); }

// ---- results with their frame ------------------------------------------------------------

void ResSer::bindToFrame()
{
    // The frame's parent links are needed too, because AddingToFrame::frameElement climbs from a
    // message to its parent.
    fm.setParents();
    atf.setParents();
    for (size_t i = 0; i < atf.infoMess.size(); ++i) {
        ATF_infoMess& messageEntry = atf.infoMess[i];
        messageEntry.message = fm.child(static_cast<int>(i));
        for (size_t j = 0; j < messageEntry.blocks.size(); ++j) {
            BaseType* message = messageEntry.message;
            messageEntry.blocks[j].block = message ? message->child(static_cast<int>(j)) : nullptr;
        }
    }
}

} // namespace Tester
