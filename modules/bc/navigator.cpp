/*
 * Moves a cursor along a message list and keeps its formatter on the message under it. The moves
 * change the iterator first and then go through positionFormatter(), which at the end leaves the
 * formatter untouched and returns null. A copy gets its own formatter, so moving it does not
 * disturb the source.
 */
#include "modules/bc/navigator.h"

#include <utility>

namespace bc {

bool isEmpty(const Navigator* navigator)
{
    return navigator->atBegin() && navigator->atEnd();
}

NavTaskList::NavTaskList(BcMessageList* list, std::unique_ptr<draw::AceNumMessageFormatter> formatter)
    : list_(list), iterator_(list->begin()), formatter_(std::move(formatter))
{
    toBegin();
}

NavTaskList::NavTaskList(const NavTaskList& other) : list_(other.list_), iterator_(other.iterator_)
{
    std::unique_ptr<draw::Formatter> copy = other.formatter_->clone();
    formatter_.reset(static_cast<draw::AceNumMessageFormatter*>(copy.release()));
    positionFormatter();
}

void NavTaskList::setList(BcMessageList* list)
{
    // Until toBegin() runs, iterator_ still belongs to the old list and must not be compared with
    // the new one.
    list_ = list;
    toBegin();
}

draw::Formatter* NavTaskList::positionFormatter()
{
    if (atEnd())
        return nullptr;
    formatter_->setMessage(&*iterator_);
    return formatter_.get();
}

draw::Formatter* NavTaskList::toBegin()
{
    iterator_ = list_->begin();
    return positionFormatter();
}

draw::Formatter* NavTaskList::toLast()
{
    if (list_->empty())
        return nullptr;
    iterator_ = std::prev(list_->end());
    return positionFormatter();
}

draw::Formatter* NavTaskList::move(int n)
{
    if (list_->empty())
        return nullptr;
    if (n == 0)
        return atEnd() ? nullptr : formatter_.get();
    // n is widened because negating INT_MIN as an int overflows. From position 2, move(-3) goes to
    // the first message.
    if (n < 0 && unsigned(-qint64(n)) > position())
        return toBegin();
    // With 5 messages, move(2) from position 3 reaches the end by the loop below, and move(3)
    // jumps there.
    if (n > 0 && count() < position() + unsigned(n)) {
        iterator_ = list_->end();
        return positionFormatter();
    }
    for (; n > 0; --n)
        ++iterator_;
    for (; n < 0; ++n)
        --iterator_;
    return positionFormatter();
}

unsigned NavTaskList::position() const
{
    return atEnd() ? count() : unsigned(iterator_->index);
}

bool NavTaskList::equals(const Navigator* other) const
{
    const auto* list_cursor = dynamic_cast<const NavTaskList*>(other);
    // Iterators of different lists must not be compared.
    return list_cursor && list_cursor->list_ == list_ && list_cursor->iterator_ == iterator_;
}

std::unique_ptr<Navigator> NavTaskList::clone() const
{
    return std::make_unique<NavTaskList>(*this);
}

} // namespace bc
