#pragma once
// The frame every locked API entry point runs in: lock, fault injection, advance,
// the not-started check, exception barrier, last error, errno and the call log.

#include "last_error.h"
#include "library.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <new>
#include <string>
#include <thread>
#include <type_traits>

namespace vx3 {

enum class Needs { nothing, started };

// Result of the calls that return msp_ERROR: the error code itself.
struct Status {
    int32_t code = 0;
};

namespace detail {

inline void describe(std::string &out, const void *p)
{
    if (p == nullptr) {
        out += "null";
        return;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%p", p);
    out += text;
}

template <typename T>
void describe(std::string &out, const T &value)
{
    if constexpr (std::is_same_v<T, Status>) {
        out += std::to_string(value.code);
    } else if constexpr (std::is_pointer_v<T>) {
        describe(out, static_cast<const void *>(value));
    } else if constexpr (std::is_unsigned_v<T> && sizeof(T) >= 2) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
        out += text;
    } else {
        out += std::to_string(static_cast<long long>(value));
    }
}

template <typename R, typename... Args>
std::string describe_call(const char *name, const R &result, int32_t error, const Args &...args)
{
    std::string line = name;
    line += '(';
    bool first = true;
    ((line += first ? "" : ", ", first = false, describe(line, args)), ...);
    line += ") = ";
    describe(line, result);
    line += " err=" + std::to_string(error);
    return line;
}

template <typename R, typename Body>
int32_t run_body(Body &body, R &result)
{
    try {
        return body(result);
    } catch (const std::bad_alloc &) {
        return MSP_ERR_NO_HOST_MEMORY;
    } catch (...) {
        return MSP_ERR_INTERNAL_ALGORITHM;
    }
}

// A test's armed delay: the manual clock moves on; the real clock runs on while the
// caller sleeps without the lock, so the adapter keeps working meanwhile.
inline void hold_back(Library &lib, std::unique_lock<std::mutex> &lock, uint64_t us)
{
    if (us == 0)
        return;
    if (lib.clock.manual()) {
        lib.clock.advance_manual(us);
        return;
    }
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::microseconds(us));
    lock.lock();
}

} // namespace detail

// Runs `body(result&) -> error` for API function `name`. On failure the caller
// gets `fail_value`. `args` only feed the call log.
template <typename R, typename Body, typename... Args>
R api_entry(const char *name, R fail_value, Needs needs, Body &&body, const Args &...args)
{
    Library &lib = library();
    R result = fail_value;
    int32_t error = 0;
    int sys_errno = EIO;
    {
        std::unique_lock<std::mutex> lock(lib.mutex);
        if (lib.faults.delays_armed())
            detail::hold_back(lib, lock, lib.faults.take_delay(name));
        FaultInjection::Fault fault{};
        if (lib.faults.take(name, fault)) {
            error = fault.code;
            if (fault.sys_errno != 0)
                sys_errno = fault.sys_errno;
        } else if (needs == Needs::started && !lib.started) {
            error = MSP_ERR_NOT_INITIALIZED;
        } else {
            lib.advance();
            error = detail::run_body(body, result);
        }
        if (error != 0)
            result = fail_value;
        if constexpr (std::is_same_v<R, Status>)
            result.code = error;
        if (lib.log.enabled()) {
            try {
                lib.log.append(lib.clock.now(), detail::describe_call(name, result, error, args...));
            } catch (...) {
                // The log is a test aid; losing a line must not change the call.
            }
        }
    }
    set_last_error(error);
    if (error == MSP_ERR_SYSTEM_ERROR)
        errno = sys_errno;
    return result;
}

// A call that returns msp_ERROR; `body()` returns the error code.
template <typename Body, typename... Args>
msp_ERROR status_entry(const char *name, Needs needs, Body &&body, const Args &...args)
{
    return api_entry(name, Status{}, needs, [&](Status &) -> int32_t { return body(); }, args...).code;
}

// The usual shape: a call on one handle of an accepted kind.
// `body(lib, adapter, handle, result&)` returns the error code.
template <typename R, typename Body, typename... Args>
R handle_entry(const char *name, R fail_value, int value, Expect expect, Body &&body, const Args &...args)
{
    return api_entry(
        name, fail_value, Needs::started,
        [&](R &result) -> int32_t {
            Library &lib = library();
            Handle *h = nullptr;
            Adapter *adapter = nullptr;
            if (const int32_t error = lib.resolve(value, expect, h, adapter))
                return error;
            return body(lib, *adapter, *h, result);
        },
        value, args...);
}

// A msp_ERROR call on one handle; `body(lib, adapter, handle)` returns the error code.
template <typename Body, typename... Args>
msp_ERROR handle_status_entry(const char *name, int value, Expect expect, Body &&body, const Args &...args)
{
    return handle_entry(
               name, Status{}, value, expect,
               [&](Library &lib, Adapter &adapter, Handle &h, Status &) -> int32_t {
                   return body(lib, adapter, h);
               },
               args...)
        .code;
}

} // namespace vx3
