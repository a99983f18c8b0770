/*
 * Moves between nodes of the test program tree by following parent pointers and child positions. A
 * step that cannot be made gives an invalid index, and a step from an invalid index is invalid
 * too, so steps can be chained and tested once at the end. Nothing is cached, and only remove()
 * changes the tree.
 */
#include "modules/tester/model/complex_index.h"

#include "modules/tester/model/program_nodes.h"

namespace Tester {

bool ComplexIndex::isValid()
{
    if (!node)
        valid = false;
    return valid;
}

int ComplexIndex::row() const
{
    return node ? node->indexInParent() : -1;
}

ComplexIndex ComplexIndex::toLevel(int wanted) const
{
    if (!isValid())
        return ComplexIndex();
    BaseType* at = node;
    // Levels fall towards the leaves: from level 1, a wanted 3 climbs two parents and a wanted 0
    // takes the first child. An empty holder on the way down ends in null.
    while (at && at->level < wanted)
        at = at->parent;
    while (at && at->level > wanted)
        at = at->child(0);
    if (!at || at->level != wanted)
        return ComplexIndex();
    return ComplexIndex(at);
}

ComplexIndex ComplexIndex::frame() const
{
    return toLevel(FrameLevel);
}

ComplexIndex ComplexIndex::previous() const
{
    if (!isValid() || !node->parent)
        return ComplexIndex();
    const int r = node->indexInParent();
    BaseType* holder = node->parent;
    if (r > 0)
        return ComplexIndex(holder->child(r - 1));
    // From a first child the step goes to the holder's previous sibling: word 0 of block 2 gives
    // the last word of block 1, or nothing when block 1 is empty.
    const int q = holder->indexInParent();
    if (!holder->parent || q <= 0)
        return ComplexIndex();
    BaseType* before = holder->parent->child(q - 1);
    if (!before || before->childCount() == 0)
        return ComplexIndex();
    return ComplexIndex(before->child(before->childCount() - 1));
}

ComplexIndex ComplexIndex::next() const
{
    if (!isValid() || !node->parent)
        return ComplexIndex();
    BaseType* holder = node->parent;
    const int r = node->indexInParent();
    if (r >= 0 && r + 1 < holder->childCount())
        return ComplexIndex(holder->child(r + 1));
    // The holder's own step may climb again, so the last word of a message can reach the first
    // word of the next one. A root, having no parent, ends the recursion.
    ComplexIndex after = ComplexIndex(holder).next();
    if (!after.isValid() || after.node->childCount() == 0)
        return ComplexIndex();
    return ComplexIndex(after.node->child(0));
}

bool ComplexIndex::remove()
{
    if (!isValid() || !node->parent)
        return false;
    BaseType* holder = node->parent;
    // This deletes the node with its subtree, so the holder had to be read first; other indexes
    // into that subtree must not be used afterwards.
    const bool removed = holder->removeChild(node->indexInParent());
    holder->setParents();
    if (removed) {
        node = nullptr;
        valid = false;
    }
    return removed;
}

SBlock* ComplexIndex::asBlock() const { return dynamic_cast<SBlock*>(node); }
WordGSW* ComplexIndex::asWordGSW() const { return dynamic_cast<WordGSW*>(node); }
BlockGenerate* ComplexIndex::asBlockGenerate() const { return dynamic_cast<BlockGenerate*>(node); }
WordMon* ComplexIndex::asWordMon() const { return dynamic_cast<WordMon*>(node); }
BlockMonitor* ComplexIndex::asBlockMonitor() const { return dynamic_cast<BlockMonitor*>(node); }
SMessage* ComplexIndex::asMessage() const { return dynamic_cast<SMessage*>(node); }
MessageUsual* ComplexIndex::asMessageUsual() const { return dynamic_cast<MessageUsual*>(node); }
MessageTerminal* ComplexIndex::asMessageTerminal() const { return dynamic_cast<MessageTerminal*>(node); }
MessageFree* ComplexIndex::asMessageFree() const { return dynamic_cast<MessageFree*>(node); }

void ComplexIndex_metatype_registrar()
{
    qRegisterMetaType<ComplexIndex>("Tester::ComplexIndex");
}

} // namespace Tester
