#pragma once
// A time of the test program (microseconds, unsigned 32-bit) as a field of its file. It is
// written in the signed form of its 32 bits, as the program's files carry it (a time of
// 2^31 or more as a negative number), and read back to the same 32 bits. Files written
// with the unsigned form stay readable: a number up to 2^32 - 1 reads as itself. A number
// beyond both forms is refused, never clamped or wrapped round to some other time; so is a
// text that is no number (an empty one is 0).

#include "framework/core/base/check.h"
#include "framework/io/metaobject.h"
#include "framework/io/number_text.h"

#include <cstdint>
#include <string>

namespace Tester {

class TimeType : public mko::io::AtomType {
public:
    int kind() const override { return mko::io::kInteger; }
    std::string to_text(const void* member) const override
    {
        return std::to_string(static_cast<int32_t>(*static_cast<const uint32_t*>(member)));
    }
    void from_text(void* member, const std::string& text) const override
    {
        *static_cast<uint32_t*>(member) = static_cast<uint32_t>(mko::io::parse_integer(nullptr, text));
    }
};

template <class T>
class TimeField : public mko::io::Field {
public:
    TimeField(uint32_t T::*member, const char* name) : Field(&type_, name), member_(member) {}

    void* address(mko::io::ISerializable& object) const override
    {
        T* struc = dynamic_cast<T*>(&object);
        MKO_CHECK(struc != NULL);
        return &(struc->*member_);
    }

private:
    uint32_t T::*member_;
    TimeType type_;
};

} // namespace Tester
