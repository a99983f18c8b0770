#pragma once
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
    X(setGetInterfaceControl, acceptInterfaceControl, getInterfaceControl_, 0x000, 0) \
    X(setSync, sync, sync_, 0x001, 0)                                                \
    X(setSendOS, transmitdOS, sendOS_, 0x002, 0)                                     \
    X(setBeginSelfcontrol, beginBIT, beginSelfcontrol_, 0x003, 0)                    \
    X(setBlockTransmitter, blockTransmitter, blockTransmitter_, 0x004, 0)            \
    X(setUnblockTransmitter, unblockTransmitter, unblockTransmitter_, 0x005, 0)      \
    X(setBlockFaultFlag, blockFaultFlag, blockFaultFlag_, 0x006, 0)                  \
    X(setUnblockFaultFlag, unblockFaultFlag, unblockFaultFlag_, 0x007, 0)            \
    X(setSetRTToDefault, resetRT, setRTToDefault_, 0x008, 0)                         \
    X(setSendVectWord, transmitVectorWord, sendVectWord_, 0x010, 1)                  \
    X(setSync2, syncWithData, sync2_, 0x011, 0)                                      \
    X(setSendLastCmd, transmitLastCmd, sendLastCmd_, 0x012, 0)                       \
    X(setSendVSK, transmitBITWord, sendVSK_, 0x013, 2)                               \
    X(setBlockGTransmitter, blockTransmitterN, blockGTransmitter_, 0x014, 0)         \
    X(setUnblockGTransmitter, unblockTransmitterN, unblockGTransmitter_, 0x015, 0)   \
    X(setGetInterfaceControl_1, getInterfaceControl_1_, getInterfaceControl_1_, 0x3E0, 0) \
    X(setSync_1, sync_1_, sync_1_, 0x3E1, 0)                                         \
    X(setSendOS_1, transmitdOS_1, sendOS_1_, 0x3E2, 0)                               \
    X(setBeginSelfcontrol_1, beginBIT_1, beginSelfcontrol_1_, 0x3E3, 0)              \
    X(setBlockTransmitter_1, blockTransmitter_1, blockTransmitter_1_, 0x3E4, 0)      \
    X(setUnblockTransmitter_1, unblockTransmitter_1, unblockTransmitter_1_, 0x3E5, 0) \
    X(setBlockFaultFlag_1, blockFaultFlag_1, blockFaultFlag_1_, 0x3E6, 0)            \
    X(setUnblockFaultFlag_1, unblockFaultFlag_1, unblockFaultFlag_1_, 0x3E7, 0)      \
    X(setSetRTToDefault_1, resetRT_1, setRTToDefault_1_, 0x3E8, 0)                   \
    X(setSendVectWord_1, transmitVectorWord_1, sendVectWord_1_, 0x3F0, 1)            \
    X(setSync2_1, syncWithData_1, sync2_1_, 0x3F1, 0)                                \
    X(setSendLastCmd_1, transmitLastCmd_1, sendLastCmd_1_, 0x3F2, 0)                 \
    X(setSendVSK_1, transmitBITWord_1, sendVSK_1_, 0x3F3, 2)                         \
    X(setBlockGTransmitter_1, blockTransmitterN_1, blockGTransmitter_1_, 0x3F4, 0)   \
    X(setUnblockGTransmitter_1, unblockTransmitterN_1, unblockGTransmitter_1_, 0x3F5, 0)
