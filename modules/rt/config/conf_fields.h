#pragma once
// The field tables of the terminal's two data records. Every record member, its metaobject
// field, its controller getter, change signal and set slot is generated from one row:
//
//   X(type, field, stem, format)
//
// `field` is the member and the XML element name; `stem` names the controller's accessors
// (getter stem(), signal stem_changed(type), slot set_stem(type)); `format` is the text
// form of numbers (null: decimal, and "TRUE"/"FALSE" for flags). Row order is the order of
// the members, the XML elements, the signals and the slots.

// The terminal options (the "RTConfData" record).
#define RT_CONF_DATA_FIELDS(X)                                                   \
    X(int, cmdStackSize, cmdStackSizev, "%04X")                                  \
    X(bool, rewriteErrorData, rewriteErrorData_, nullptr)                        \
    X(bool, resetTimeStamp, resetTimeStamp_, nullptr)                            \
    X(bool, setTimestamp, setTimestamp_, nullptr)                                \
    X(bool, resetServiceRequest, resetServiceRequest_, nullptr)                  \
    X(bool, unknownCommandsExtensions, unknownCommandsExtensions_, nullptr)      \
    X(bool, ignoreRcvWhenBusy, ignoreRcvWhenBusy_, nullptr)                      \
    X(bool, ignoreRcvForForbidden, ignoreRcvForForbidden_, nullptr)              \
    X(bool, selftestInReplyWord, selftestInReplyWord_, nullptr)                  \
    X(bool, notTransmitBITWordIfBusy, notTransmitVSKIfBusy_, nullptr)            \
    X(bool, notTransmitDataWordIfBusy, notTransmitDWIfBusy_, nullptr)            \
    X(bool, separateBcBuffers, separateBcBuffers_, nullptr)                      \
    X(bool, externalBitWord, externalBitWord_, nullptr)

// The terminal address, the first "AllConfData" field.
#define RT_ADDRESS_FIELD(X) X(int, rtAddr, rtAddrv, nullptr)

// The twelve status-word flags that follow it.
#define RT_STATUS_FIELDS(X)                                                      \
    X(bool, busControlAccepted, deviceControlAcceptedv, nullptr)                 \
    X(bool, busy, isBusyv, nullptr)                                              \
    X(bool, serviceRequest, serviceRequestv, nullptr)                            \
    X(bool, subsystemFail, subsystemFailv, nullptr)                              \
    X(bool, rtFail, rtFailv, nullptr)                                            \
    X(bool, extendedOS, extendedOSv, nullptr)                                    \
    X(bool, errorInMessage, errorInMessagev, nullptr)                            \
    X(bool, bcstRcvd, bcstRcvdv, nullptr)                                        \
    X(bool, reserved12, reserved12v, nullptr)                                    \
    X(bool, reserved13, reserved13v, nullptr)                                    \
    X(bool, reserved14, reserved14v, nullptr)                                    \
    X(bool, useAltstatus, useAltstatusv, nullptr)

// Legality of the fifteen mode commands with subaddress field 0, then with field 31.
#define RT_MODE_CODE_LEGALITY_FIELDS(X)                                          \
    X(bool, acceptInterfaceControl, getInterfaceControl_, nullptr)               \
    X(bool, sync, sync_, nullptr)                                                \
    X(bool, transmitdOS, sendOS_, nullptr)                                       \
    X(bool, beginBIT, beginSelfcontrol_, nullptr)                                \
    X(bool, blockTransmitter, blockTransmitter_, nullptr)                        \
    X(bool, unblockTransmitter, unblockTransmitter_, nullptr)                    \
    X(bool, blockFaultFlag, blockFaultFlag_, nullptr)                            \
    X(bool, unblockFaultFlag, unblockFaultFlag_, nullptr)                        \
    X(bool, resetRT, setRTToDefault_, nullptr)                                   \
    X(bool, transmitVectorWord, sendVectWord_, nullptr)                          \
    X(bool, syncWithData, sync2_, nullptr)                                       \
    X(bool, transmitLastCmd, sendLastCmd_, nullptr)                              \
    X(bool, transmitBITWord, sendVSK_, nullptr)                                  \
    X(bool, blockTransmitterN, blockGTransmitter_, nullptr)                      \
    X(bool, unblockTransmitterN, unblockGTransmitter_, nullptr)                  \
    X(bool, getInterfaceControl_1_, getInterfaceControl_1_, nullptr)             \
    X(bool, sync_1_, sync_1_, nullptr)                                           \
    X(bool, transmitdOS_1, sendOS_1_, nullptr)                                   \
    X(bool, beginBIT_1, beginSelfcontrol_1_, nullptr)                            \
    X(bool, blockTransmitter_1, blockTransmitter_1_, nullptr)                    \
    X(bool, unblockTransmitter_1, unblockTransmitter_1_, nullptr)                \
    X(bool, blockFaultFlag_1, blockFaultFlag_1_, nullptr)                        \
    X(bool, unblockFaultFlag_1, unblockFaultFlag_1_, nullptr)                    \
    X(bool, resetRT_1, setRTToDefault_1_, nullptr)                               \
    X(bool, transmitVectorWord_1, sendVectWord_1_, nullptr)                      \
    X(bool, syncWithData_1, sync2_1_, nullptr)                                   \
    X(bool, transmitLastCmd_1, sendLastCmd_1_, nullptr)                          \
    X(bool, transmitBITWord_1, sendVSK_1_, nullptr)                              \
    X(bool, blockTransmitterN_1, blockGTransmitter_1_, nullptr)                  \
    X(bool, unblockTransmitterN_1, unblockGTransmitter_1_, nullptr)

// The data words of the mode commands: two the terminal sends, six it last received.
#define RT_MODE_CODE_DATA_FIELDS(X)                                              \
    X(uint, TransmitVectorWord_Data, SendVectWordval, "%04X")                    \
    X(uint, TransmitBITWord_Data, SendVSKval, "%04X")                            \
    X(uint, Sync_Data, Syncval, "%04X")                                          \
    X(uint, Sync_Data_BC, SyncvalBC, "%04X")                                     \
    X(uint, BlockTransmitter_Data, BlockGTransmitterval, "%04X")                 \
    X(uint, BlockTransmitter_Data_BC, BlockGTransmittervalBC, "%04X")            \
    X(uint, UnblockTransmitter_Data, UnblockGTransmitterval, "%04X")             \
    X(uint, UnblockTransmitter_Data_BC, UnblockGTransmittervalBC, "%04X")

// All 51 "AllConfData" fields in their order.
#define RT_ALL_CONF_DATA_FIELDS(X)                                               \
    RT_ADDRESS_FIELD(X)                                                          \
    RT_STATUS_FIELDS(X)                                                          \
    RT_MODE_CODE_LEGALITY_FIELDS(X)                                              \
    RT_MODE_CODE_DATA_FIELDS(X)
