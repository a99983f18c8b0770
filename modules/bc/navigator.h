#pragma once
// Cursors over a frame's messages. The frame view walks the list only through them: the
// first visible message, the selected one and temporary copies to paint, measure and
// export. Each cursor has its own formatter, positioned on the message under it.
//
// Positions are the messages' indexes (the frame keeps them equal to their places); the
// place past the last message has position count().

#include "modules/bc/bc_config.h"
#include "modules/bc/msg_formatter.h"

#include <memory>

namespace bc {

class Navigator {
public:
    virtual ~Navigator() = default;
    // Also true on an empty list.
    virtual bool atBegin() const = 0;
    // Past the last message.
    virtual bool atEnd() const = 0;
    // The moves return the formatter set on the new current message, or null past the end.
    virtual draw::Formatter* toBegin() = 0;
    virtual draw::Formatter* toLast() = 0;
    virtual draw::Formatter* move(int n) = 0;
    virtual unsigned position() const = 0;
    virtual unsigned count() const = 0;
    // Same place of the same list.
    virtual bool equals(const Navigator* other) const = 0;
    virtual std::unique_ptr<Navigator> clone() const = 0;
    // Not re-positioned.
    virtual draw::Formatter* formatter() const = 0;
};

// The list is empty: the cursor is at its beginning and at its end.
bool isEmpty(const Navigator* navigator);

class NavTaskList : public Navigator {
public:
    // Takes the formatter; starts on the first message.
    NavTaskList(BcMessageList* list, std::unique_ptr<draw::AceNumMessageFormatter> formatter);
    NavTaskList(const NavTaskList& other);
    NavTaskList& operator=(const NavTaskList&) = delete;

    bool atBegin() const override { return iterator_ == list_->begin(); }
    bool atEnd() const override { return iterator_ == list_->end(); }
    draw::Formatter* toBegin() override;
    draw::Formatter* toLast() override;
    draw::Formatter* move(int n) override;
    unsigned position() const override;
    unsigned count() const override { return unsigned(list_->size()); }
    bool equals(const Navigator* other) const override;
    std::unique_ptr<Navigator> clone() const override;
    draw::Formatter* formatter() const override { return formatter_.get(); }

    // Walks another list (the window's frame was replaced); back on its first message.
    void setList(BcMessageList* list);

    // The window reaches the selected message through it.
    BcMessageList::iterator iterator() const { return iterator_; }
    draw::AceNumMessageFormatter* messageFormatter() const { return formatter_.get(); }

private:
    draw::Formatter* positionFormatter();

    BcMessageList* list_; // not owned
    BcMessageList::iterator iterator_;
    std::unique_ptr<draw::AceNumMessageFormatter> formatter_;
};

} // namespace bc
