/*
 * Checks a program tree from the root down and puts a freshly read frame in place of the live one.
 * The check goes depth first and returns the first error text it meets, so an empty string means
 * that the whole tree passed. readFrame() ties the two together, and takeFrame() comes last
 * because it is the step that destroys the old nodes.
 */
#include "modules/tester/model/program_check.h"

#include "framework/core/base/text.h"
#include "framework/io/archive.h"
#include "modules/tester/model/program_nodes.h"

#include <exception>
#include <typeinfo>

namespace Tester {

namespace {

// The object type that the node's own class stands for.
TypeObj classType(const BaseType& node)
{
    // typeid gives the exact class of the object, so a node of a class not listed here, even one
    // derived from a listed class, counts as Undef.
    const std::type_info& type = typeid(node);
    if (type == typeid(WordGSW)) return WordGenerator;
    if (type == typeid(WordMon)) return WordMonitor;
    if (type == typeid(BlockGenerate)) return BlockGenerator;
    if (type == typeid(BlockMonitor)) return BlockMonitorType;
    if (type == typeid(MessageUsual)) return MessageUsualType;
    if (type == typeid(MessageTerminal)) return MessageTerminalType;
    if (type == typeid(MessageFree)) return MessageFreeType;
    if (type == typeid(SFrame)) return Frame;
    return Undef;
}

// Whether `child` may stand under `holder`.
bool fitsUnder(const BaseType& holder, const BaseType& child)
{
    // Each step down lowers the level by exactly one: a holder of level 3 takes children of level
    // 2, not of level 1.
    if (child.level != holder.level - 1)
        return false;
    if (dynamic_cast<const BlockGenerate*>(&holder))
        return dynamic_cast<const WordGSW*>(&child) != nullptr;
    if (dynamic_cast<const BlockMonitor*>(&holder))
        return dynamic_cast<const WordMon*>(&child) != nullptr;
    return true;
}

} // namespace

std::string programStructureError(const BaseType& root)
{
    // Undef is tested by itself, as an unknown class that also stores Undef would otherwise pass
    // as a match.
    if (classType(root) == Undef || root.object_type != classType(root))
        return cp1251("Тип элемента программы не совпадает с его классом");
    for (const BaseType* child : root.Subelements) {
        if (!child)
            return cp1251("Пустой элемент в программе теста");
        if (!fitsUnder(root, *child))
            return cp1251("Неверная вложенность элементов программы теста");
        const std::string error = programStructureError(*child);
        if (!error.empty())
            return error;
    }
    return std::string();
}

std::string readFrame(mko::io::DOMArchive& archive, SFrame& live)
{
    // On an early return this local frame is destroyed along with whatever nodes it had received.
    SFrame read;
    try {
        archive.read(read);
    } catch (const std::exception& error) {
        return error.what();
    }
    std::string error = programStructureError(read);
    if (!error.empty())
        return error;
    takeFrame(live, read);
    return std::string();
}

void takeFrame(SFrame& live, SFrame& read)
{
    // The old children go first, so the swap hands `read` an empty list and its destructor cannot
    // delete the moved nodes. Pointers to the old children end here.
    live.deleteChildren();
    live.Subelements.swap(read.Subelements);
    live.TYPE = read.TYPE;
    live.name_frame = read.name_frame;
    live.setParents();
}

} // namespace Tester
