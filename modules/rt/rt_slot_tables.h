#pragma once

#include "modules/rt/config/conf_fields.h"
// The tables behind the running terminal's status-word and mode-command slots.

// X(slot, field of AllConfData, controller stem, extended-layout code, basic-layout code)
// In the extended layout the code is 0x10000 plus the status bit shifted left by one. In the
// basic layout only five bits exist; their adapter flags are active low, so they are sent
// with bit 31 (the library's "off") when the bit is set. 0: the bit has no basic flag.
#define RT_STATUS_BIT_SLOTS(X)                                                       \
    X(setDeviceControlAccepted, busControlAccepted, deviceControlAcceptedv, 0x10004u, 0x10800u) \
    X(setIsBusy, busy, isBusyv, 0x10010u, 0x10400u)                                  \
    X(setServiceRequest, serviceRequest, serviceRequestv, 0x10200u, 0x10200u)        \
    X(setSubsystemFail, subsystemFail, subsystemFailv, 0x10008u, 0x10100u)           \
    X(setRTFail, rtFail, rtFailv, 0x10002u, 0x10080u)                                \
    X(setErrorInMessage, errorInMessage, errorInMessagev, 0x10800u, 0u)              \
    X(setBcstRcvd, bcstRcvd, bcstRcvdv, 0x10020u, 0u)                                \
    X(setReserved12, reserved12, reserved12v, 0x10100u, 0u)                          \
    X(setReserved13, reserved13, reserved13v, 0x10080u, 0u)                          \
    X(setReserved14, reserved14, reserved14v, 0x10040u, 0u)

// X(slot, field of AllConfData, controller stem, first command word, data word to load)
// The command word holds subaddress 0 or 31 (bits 9-5) and the mode code (bits 4-0); the
// slot makes every address and direction of it legal or illegal. When a slot makes its
// command legal it then loads the data word the terminal answers with: 1 the vector
// word, 2 the BIT word, 0 none.
#define RT_MODE_CODE_SLOTS(X)                                                        \
    RT_MODE_CODES(RT_MODE_CODE_SLOT_00, X)                                           \
    RT_MODE_CODES(RT_MODE_CODE_SLOT_31, X)

// Row adaptors of the mode-command table (modules/rt/config/conf_fields.h).
#define RT_MODE_CODE_SLOT_00(X, code, answer, stem, Stem, field00, field31) \
    X(set##Stem, field00, stem##_, (0x000 | code), answer)
#define RT_MODE_CODE_SLOT_31(X, code, answer, stem, Stem, field00, field31) \
    X(set##Stem##_1, field31, stem##_1_, (0x3E0 | code), answer)
