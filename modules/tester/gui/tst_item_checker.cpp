/*
 * Applies the overlay rules to one message and tells the caller in words what was altered. The
 * rules themselves live in FrameRules; this code decides when to ask them and when their outcome
 * counts as a change. It also finds the counterpart of a node in another tree.
 */
#include "modules/tester/gui/tst_item_checker.h"

#include "modules/tester/model/program_nodes.h"
#include "modules/tester/rules/frame_rules.h"

#include <QCoreApplication>

#include <vector>

namespace tst {

using namespace Tester;

namespace {

QString text(const char* source)
{
    return QCoreApplication::translate("TstWindow", source);
}

} // namespace

bool TstItemChecker::overlayAllowed(BaseType* firstBlock) const
{
    return firstBlock && firstBlock->parent && FrameRules().updateOverlay(firstBlock->parent);
}

void TstItemChecker::updateFormatError(ComplexIndex word) const
{
    if (WordGSW* generated = word.asWordGSW())
        generated->format_error = false;
}

bool TstItemChecker::checkMessage(ComplexIndex index, QString& report, const Remover& remove) const
{
    // The index may point at a block or word; the check works on the message that holds it.
    const ComplexIndex message = index.toLevel(MessageLevel);
    BaseType* node = message.item();
    if (!message.isValid() || !message.asMessage())
        return false;
    if (node->childCount() == 0 && !message.asMessageTerminal()) {
        // The node is gone after this call, so the function must return without using it again.
        remove(message);
        report += text("Сообщение не содержало блоков и было удалено.\n");
        return true;
    }
    const FrameRules rules;
    if (!rules.startsOverlaid(node))
        return false;
    bool changed = false;
    auto* first = dynamic_cast<BlockGenerate*>(node->child(0));
    if (!rules.updateOverlay(node)) {
        if (first)
            first->overload = false;
        report += text("Наложение сообщения невозможно и было отменено.\n");
        changed = true;
    }
    BaseType* earlier = ComplexIndex(node->child(0)).previous().item();
    if (first && first->overload && dynamic_cast<BlockGenerate*>(earlier)) {
        // The time is compared around placeOverlay, so the report mentions a correction only when
        // the block really moved.
        const unsigned before = rules.blockTime(first);
        int offset = 0;
        rules.placeOverlay(offset, earlier, first);
        if (rules.blockTime(first) != before) {
            report += text("Время наложения было скорректировано.\n");
            changed = true;
        }
    }
    return changed;
}

BaseType* TstItemChecker::correspondingItem(BaseType* root, const BaseType* element) const
{
    if (!root || !element)
        return nullptr;
    // Positions are gathered from the element upwards and replayed in reverse. The second block of
    // the third message gives {1, 2} and is found as child 2, then child 1. A frame gives an empty
    // path, hence the root itself.
    std::vector<int> path;
    for (const BaseType* at = element; at && at->object_type != Frame; at = at->parent) {
        if (!at->parent)
            return nullptr; // not inside a frame
        path.push_back(at->indexInParent());
    }
    BaseType* found = root;
    for (auto it = path.rbegin(); it != path.rend() && found; ++it)
        found = found->child(*it);
    return found;
}

} // namespace tst
