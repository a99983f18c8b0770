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

// The fifteen mode commands the terminal knows, in the rows of its legality page:
//
//   M(Y, code, answer, stem, Stem, field00, field31)
//
// `code` is the mode code; `answer` the data word the terminal sends with it (1 the vector
// word, 2 the BIT word, 0 none); `stem` names the controller's accessors of the two legality
// flags (stem_() for subaddress field 0, stem_1_() for field 31), `Stem` the editor's
// set slots (setStem, setStem_1); `field00`/`field31` are the members and XML element
// names. `Y` is passed through for the row adaptors below.
#define RT_MODE_CODES(M, Y)                                                                          \
    M(Y, 0, 0, getInterfaceControl, GetInterfaceControl, acceptInterfaceControl, getInterfaceControl_1_) \
    M(Y, 1, 0, sync, Sync, sync, sync_1_)                                                               \
    M(Y, 2, 0, sendOS, SendOS, transmitdOS, transmitdOS_1)                                              \
    M(Y, 3, 0, beginSelfcontrol, BeginSelfcontrol, beginBIT, beginBIT_1)                                \
    M(Y, 4, 0, blockTransmitter, BlockTransmitter, blockTransmitter, blockTransmitter_1)                \
    M(Y, 5, 0, unblockTransmitter, UnblockTransmitter, unblockTransmitter, unblockTransmitter_1)        \
    M(Y, 6, 0, blockFaultFlag, BlockFaultFlag, blockFaultFlag, blockFaultFlag_1)                        \
    M(Y, 7, 0, unblockFaultFlag, UnblockFaultFlag, unblockFaultFlag, unblockFaultFlag_1)                \
    M(Y, 8, 0, setRTToDefault, SetRTToDefault, resetRT, resetRT_1)                                      \
    M(Y, 16, 1, sendVectWord, SendVectWord, transmitVectorWord, transmitVectorWord_1)                   \
    M(Y, 17, 0, sync2, Sync2, syncWithData, syncWithData_1)                                             \
    M(Y, 18, 0, sendLastCmd, SendLastCmd, transmitLastCmd, transmitLastCmd_1)                           \
    M(Y, 19, 2, sendVSK, SendVSK, transmitBITWord, transmitBITWord_1)                                   \
    M(Y, 20, 0, blockGTransmitter, BlockGTransmitter, blockTransmitterN, blockTransmitterN_1)           \
    M(Y, 21, 0, unblockGTransmitter, UnblockGTransmitter, unblockTransmitterN, unblockTransmitterN_1)

// Row adaptors: one legality field of a mode command in the X(type, field, stem, format) form.
#define RT_MODE_CODE_FIELD_00(X, code, answer, stem, Stem, field00, field31) X(bool, field00, stem##_, nullptr)
#define RT_MODE_CODE_FIELD_31(X, code, answer, stem, Stem, field00, field31) X(bool, field31, stem##_1_, nullptr)

// Legality of the fifteen mode commands with subaddress field 0, then with field 31.
#define RT_MODE_CODE_LEGALITY_FIELDS(X)                                          \
    RT_MODE_CODES(RT_MODE_CODE_FIELD_00, X)                                      \
    RT_MODE_CODES(RT_MODE_CODE_FIELD_31, X)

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
