#pragma once
// The adapter's result and error flags of a bus exchange (the errors word of a message)
// with their texts, and the rule that forgives error bits a status word explains.

#include <QStringList>

#include <cstdint>

// Device modes as the errors table knows them.
enum : uint16_t {
    kModeBusController = 1,
    kModeRemoteTerminal = 2,
    kModeMonitor = 4,
};

// Further bits of the errors word.
enum : uint16_t {
    kErrorBusB = 0x2000,           // the exchange ran on bus B (else bus A)
    kErrorNoAnswer = 0x0200,       // no status word came back in time
    kErrorRetryTwice = 0x0040,     // bus controller: two retries
    kErrorRetryOnce = 0x0020,      // bus controller: one retry
    kErrorTransferGoodBc = 0x0010, // bus controller: the transfer went through
    kErrorTransferGoodMt = 0x0100, // monitor: the transfer went through
};

// The errors word without the bits that a busy or message-error status word explains.
// Only status bits within mask (of 0x408) count: the renderer passes 0x408, the activity
// counter 8 (busy only). Modes other than 1, 2 and 4 leave the word unchanged.
uint16_t effective_errors(uint16_t errors, uint16_t status, uint16_t mode, uint16_t mask);

// The texts of the error bits set in errors that belong to mode, in table order.
// isError tells whether the first matching entry counts as an error (false when none matched).
void error_texts(uint16_t mode, uint16_t errors, QStringList& texts, bool& isError);

// Whether some entry of the mode with its bit set in errors counts as an error.
bool has_error_text(uint16_t mode, uint16_t errors);
