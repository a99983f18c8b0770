#pragma once
// Writes made inside nested scopes reach the adapter in one latch of the register cache,
// when the outermost scope ends.

class DeviceCash;

namespace rt {

// The nesting depth of the open write scopes of one register cache (never below 0).
class CashLatch {
public:
    explicit CashLatch(DeviceCash& cash) : cash_(cash) {}
    CashLatch(const CashLatch&) = delete;
    CashLatch& operator=(const CashLatch&) = delete;

    void enter() { ++depth_; }
    // One level less; back at 0, the cached writes are latched (when the cache is active).
    void leave();
    int depth() const { return depth_; }

private:
    DeviceCash& cash_;
    int depth_ = 0;
};

class CashWriteScope {
public:
    explicit CashWriteScope(CashLatch& latch, bool open = true);
    ~CashWriteScope() { set(false); }
    CashWriteScope(const CashWriteScope&) = delete;
    CashWriteScope& operator=(const CashWriteScope&) = delete;

    // Opens or closes this scope; nothing when it is already in that state.
    void set(bool open);
    void close() { set(false); }

private:
    CashLatch& latch_;
    bool open_ = false;
};

} // namespace rt
