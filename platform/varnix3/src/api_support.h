#pragma once
// Small checks shared by the entry points of the bus engines.

#include "library.h"

namespace vx3 {

// The "needs mode X" rule: 33 without a mode, 34 in another one.
inline int32_t need_mode(const Adapter &adapter, Mode mode)
{
    if (adapter.mode == mode)
        return 0;
    return adapter.mode == Mode::none ? MSP_ERR_MODE_NOT_SELECTED : MSP_ERR_INCOMPATIBLE_MODE;
}

// A live session object of one exact kind (22 for another kind).
template <typename T>
int32_t object_of(Library &lib, int value, Expect expect, Kind kind, Adapter *&adapter, T *&object)
{
    object = nullptr;
    Handle *h = nullptr;
    if (const int32_t error = lib.resolve(value, expect, h, adapter))
        return error;
    if (h->kind != kind || h->object == nullptr)
        return MSP_ERR_ILLEGAL_HANDLE_TYPE;
    object = static_cast<T *>(h->object);
    return 0;
}


} // namespace vx3
