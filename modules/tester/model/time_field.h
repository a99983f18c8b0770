#pragma once
// A time of the test program (microseconds, unsigned 32-bit) as a field of its file. It is
// written in the signed form of its 32 bits, as the program's files carry it (a time of
// 2^31 or more as a negative number), and read back to the same 32 bits. Files written
// with the unsigned form stay readable: a number up to 2^32 - 1 reads as itself. A number
// beyond both forms reads as the nearest end of them, never wrapped round to some small time.

#include "framework/core/base/check.h"
#include "framework/io/metaobject.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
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
        // strtoll clamps what does not fit into 64 bits; text without a number gives 0.
        const long long value = std::clamp<long long>(std::strtoll(text.c_str(), nullptr, 10), INT32_MIN, UINT32_MAX);
        *static_cast<uint32_t*>(member) = static_cast<uint32_t>(value);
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
