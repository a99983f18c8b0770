#pragma once
// A monitor keeps the data words of its messages in a data stack of its own, a ring of words
// apart from its command stack, and a record's data are read from there when the record is read.
// Long messages fill the ring long before the command stack goes round: a message whose words the
// ring wrote over before they were read would show other messages' words. Where the words written
// since its own began may have gone past the ring's size, its data cannot be vouched for.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace trace {

class MonitorDataRing {
public:
    explicit MonitorDataRing(int handle);

    // Just after a read took its messages' data, before it looks at where the command stack's
    // writer stands again: where the adapter writes its next data word. False when the ring's size
    // or that place could not be read.
    bool lookAtTheWriter();

    // Where a message's data begin in the ring, and how many words.
    struct Area {
        uint16_t address;
        uint16_t words;
    };
    // Whether `storedSince` messages of the most words could fill the ring: where the data of each
    // begin then tells how many words they took (writtenOver()'s `laterStarts`).
    bool startsWanted(uint32_t storedSince) const;
    // Of a read's messages, oldest first, how many of the oldest may have had their words written
    // over before they were read, when at most `storedSince` messages were stored after the newest
    // of them before the look; `laterStarts`, where known (else empty), is where the data of each of
    // those begin, oldest first.
    size_t writtenOver(const std::vector<Area>& areas, const std::vector<uint16_t>& laterStarts,
                       uint32_t storedSince) const;

private:
    // Words from ring address `from` on to `to`, less than the ring's size.
    uint32_t wordsFrom(uint32_t from, uint32_t to) const;

    int handle_;
    uint32_t words_ = 0; // the ring's size; 0 until read
    uint32_t writer_ = 0;
};

} // namespace trace
