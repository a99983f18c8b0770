/* varnix3: adapter library for MKO (MIL-STD-1553B) bus adapters.
 *
 * C interface. Every adapter is simulated behind the null driver 12; the program
 * supplies the simulator through null_SetSimulator.
 *
 * Conventions shared by all calls:
 *  - msp_ERROR results are 0 or an error code; handle results are 0 on failure;
 *    value results return a documented failure value, and callers tell failure
 *    apart only through msp_GetLastError(), read right after the call.
 *  - Every call sets the calling thread's last error (0 on success), except
 *    msp_GetLastError, null_GetDeviceTypeInfo and null_SetError.
 *  - All calls are thread-safe.
 */
#ifndef VARNIX3_H
#define VARNIX3_H

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#if defined(VARNIX3_BUILDING)
#define VARNIX3_API __attribute__((visibility("default")))
#else
#define VARNIX3_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Basic types and constants ---------------------------------------- */

typedef int32_t msp_ERROR;
typedef int32_t msp_BusType; /* values other than the four below are carried unchanged */

enum { msp_Bus_PCI = 1, msp_Bus_USB = 2, msp_Bus_NULL = 3, msp_Bus_VXI = 4 };
enum { MSP_DRIVER_NULL = 12 };                                      /* msp_StartupDrv */
enum { MSP_OPEN_BOARD_RAM = 0x1, MSP_OPEN_CUT_4K = 0x8 };           /* msp_OpenEx flags, other bits ignored */
enum { MSP_MODE_BC = 0x8001, MSP_MODE_RT = 0x8002, MSP_MODE_MT = 0x8004, MSP_MODE_RT_OFF = 0x8310 };
enum { MSP_CMD_RESET = 0x0001, MSP_CMD_START = 0x0002, MSP_CMD_ACK = 0x0004, MSP_CMD_TIMER_RESET = 0x0008,
       MSP_CMD_STOP_FRAME = 0x0020, MSP_CMD_STOP_MESSAGE = 0x0040 }; /* register 3 bits = msp_Command codes */
enum { MSP_BC_ONCE = 0, MSP_BC_REPEAT = 2 };                        /* msp_LoadFrame */
enum { MSP_NEXT_MESSAGE = 0xFFFE };                                 /* msp_RetrieveMessage */
enum { MSP_ENTRY_EMPTY = 0, MSP_ENTRY_IN_PROGRESS = 1, MSP_ENTRY_COMPLETE = 2 }; /* msp_GetMessageStatus */
enum { MSP_FRAMEPROP_PERIOD = 0, MSP_FRAMEPROP_ENTRIES = 1 };       /* msp_GetFrameProp */
enum { MSP_BUFFER_32 = 8 };                                         /* msp_CreateBuffer type */
enum { MSP_SA_RX = 0, MSP_SA_TX = 1, MSP_SA_BCAST_RX = 2 };         /* buffer kinds */
enum { MSP_BUFFLAG_BUSY = 128 };                                    /* msp_SetBufferFlag */
enum { cash_ALL_REGISTERS = 31 };
enum { MSP_BANK_INT = 0, MSP_BANK_EXT_A = 1, MSP_BANK_EXT_B = 2, MSP_BANK_MONITOR = 3, MSP_BANK_GSW = 4 };
enum { NULL_SPACE_REGS = 0, NULL_SPACE_RAM = 1, NULL_SPACE_EXT = 2 };
#define MSP_FIELD(reg, mask) (((uint32_t)(reg) << 16) | (uint32_t)(mask))
#define MSP_FLAG_OFF 0x80000000u

/* Mode flags in device and type records. */
enum { MSP_MODEFLAG_BC = 0x01, MSP_MODEFLAG_RT = 0x02, MSP_MODEFLAG_MT = 0x04,
       MSP_MODEFLAG_TESTER = 0x20, MSP_MODEFLAG_MULTI_RT = 0x40 };

/* ---- Error codes --------------------------------------------------------- */

enum {
  MSP_NOERROR = 0,
  MSP_ERR_INVALID_DEVICE_HANDLE = 1,
  MSP_ERR_INVALID_PARAMETER = 2,
  MSP_ERR_NOT_INITIALIZED = 3,
  MSP_ERR_SYSTEM_ERROR = 4,          /* errno is set */
  MSP_ERR_DEVICE_BUSY = 5,
  MSP_ERR_NO_HOST_MEMORY = 7,
  MSP_ERR_ADDRESS_OUT_OF_RAM = 8,
  MSP_ERR_UNSUPPORTED_FUNCTION = 13,
  MSP_ERR_UNKNOWN_DEVICE_TYPE = 14,
  MSP_ERR_UNSUPPORTED_DRIVER_TYPE = 15,
  MSP_ERR_NO_FREE_MEMORY = 20,
  MSP_ERR_INVALID_RAM_HANDLE = 21,
  MSP_ERR_ILLEGAL_HANDLE_TYPE = 22,
  MSP_ERR_HANDLE_OUT_OF_SCOPE = 23,
  MSP_ERR_HANDLE_IN_USE = 24,
  MSP_ERR_INVALID_FLAG = 30,
  MSP_ERR_INVALID_VREG = 31,
  MSP_ERR_UNSUPPORTED_MODE = 32,
  MSP_ERR_MODE_NOT_SELECTED = 33,
  MSP_ERR_INCOMPATIBLE_MODE = 34,
  MSP_ERR_NOT_LOADED = 41,
  MSP_ERR_INDEX_OUT_OF_RANGE = 42,
  MSP_ERR_NO_NEXT_MESSAGE = 43,
  MSP_ERR_INVALID_MESSAGE_FORMAT = 50,
  MSP_ERR_FRAME_EXCEEDS_SIZE_LIMIT = 52,
  MSP_ERR_BUFFER_NOT_CONNECTED = 61,
  MSP_ERR_INVALID_MESSAGE_HANDLE = 71,
  MSP_ERR_INVALID_FRAME_HANDLE = 72,
  MSP_ERR_INTERNAL_ALGORITHM = 90,
  MSP_ERR_EMPTY_FRAME = 100,
  MSP_ERR_DEVICE_NOT_SUPPORTED_CASH = 300,
  MSP_ERR_DEVICE_NOT_INTO_CASH = 302
};

/* ---- Registers ------------------------------------------------------------ */

enum { mspRR_INTERRUPT_MASK = 0, mspRR_CONFIG1 = 1, mspRR_CONFIG2 = 2, mspRR_COMMAND = 3,
       mspRR_COMMAND_STACK_POINTER = 3, mspRR_CONTROL_WORD = 4, mspRR_TIME_TAG = 5,
       mspRR_INTERRUPT_STATUS = 6, mspRR_CONFIG3 = 7, mspRR_CONFIG4 = 8, mspRR_CONFIG5 = 9,
       mspRR_DATA_STACK_ADDRESS = 10, mspRR_FRAME_TIME_REMAINING = 11, mspRR_MESSAGE_TIME_REMAINING = 12,
       mspRR_BC_FRAME_TIME = 13, mspRR_RT_LAST_COMMAND = 13, mspRR_MT_TRIGGER = 13,
       mspRR_RT_STATUS_WORD = 14, mspRR_RT_BIT_WORD = 15,
       MSP_REG_EXT_CONFIG = 0x20, MSP_REG_EXT_RT_ADDRESS = 0x21, MSP_REG_CLOCK = 0x22, MSP_REG_POWER = 0x24,
       /* BC mode (and after the reset that ended a BC run, until the next mode selection),
        * read: passes completed since the start command, modulo 65536, kept through stops
        * and resets; a pass cut short does not count. Adapters without extension registers
        * (type 0x8347) refuse it with 2. */
       MSP_REG_BC_PASS_COUNT = 0x26 };

/* ---- Flag and virtual-register codes: reg << 16 | mask, bit 31 = inverted -- */

enum { mspR_COMMAND_STACK_SIZE = 0x76000,
       mspF_256WORD_BOUNDARY_DISABLE = 0x20400, mspF_ENHANCED_INTERRUPTS = 0x28000, mspF_LOWER_CLOCK_SELECT = 0x98000 };
#define MSPV_TIME_TAG_UNIT      0x20380u   /* also written directly into register 2 by a BC */
#define MSPV_CONFIG2            0x2FFFFu
#define MSPV_INTERRUPT_STATUS   0x6FFFFu
#define MSPV_MT_CMD_STACK       0x71800u
#define MSPV_MT_DATA_STACK      0x70700u
#define MSPV_RESPONSE_TIMEOUT   0x90600u
#define MSPV_RT_ADDRESS         0x21001Fu
#define MSPF_BC_PASS_IN_PROGRESS 0x10002u

/* ---- Records -------------------------------------------------------------- */

/* Device-information record. Read it by field name only: the layout differs from
 * the historical 32-bit one because `serial` and `type_name` are pointers. */
typedef struct msp_DeviceInfoEx {
  uint16_t vendor_id, device_id, subsys_vendor_id, subsys_id;
  uint32_t instance;        /* bus location: PCI bus<<16 | slot<<11; VXI three nibbles; USB 0 */
  uint32_t pid;             /* process holding a busy adapter */
  uint32_t logic_type;      /* logic type (LT) */
  msp_BusType bus_type;
  uint32_t cache_kind;      /* 10 = automatic cache update available */
  int16_t  busy;            /* non-zero: another program holds the adapter */
  uint16_t reserved30;
  const wchar_t *serial;    /* NUL-terminated decimal text (USB), "" otherwise; owned by the simulator */
  uint32_t type_id;         /* adapter type; a simulator fills every field up to here */
  const char *type_name;    /* static NUL-terminated 8-bit text */
  int8_t   freq_mask;       /* bit n = clock code n available */
  uint8_t  reserved45[7];
  int16_t  modes;           /* OR of the type's mode sets */
  uint16_t reserved54;
  uint32_t ram_on_chip_words;
  uint32_t ram_on_board_words; /* > 0: the adapter also has on-board RAM */
  uint32_t reserved64;
} msp_DeviceInfoEx;

/* The older, shorter device record. */
typedef struct msp_DeviceInfo {
  uint16_t vendor_id, device_id, subsys_vendor_id, subsys_id;
  uint32_t instance, pid, logic_type;
  msp_BusType bus_type;
  uint32_t cache_kind;      /* 10 = automatic cache update available */
  int16_t  busy; uint16_t reserved30;
} msp_DeviceInfo;

/* Static description of an adapter type. */
typedef struct null_DeviceTypeInfo {
  uint32_t type_id;
  uint32_t reserved2, reserved3;
  const int16_t *mode_sets;     /* sets of mode flags, ended by 0; a simulator ORs them */
  uint32_t ram_words_a;         /* on-chip RAM words */
  uint32_t ram_words_b;         /* on-board RAM words */
  uint32_t ext_ram_words;       /* generator RAM words (space 2), present when 0x20 is offered */
  /* library-private continuation, not read by simulators: */
  const char *type_name; int8_t freq_mask; uint32_t cache_kind; uint32_t bridge_regs;
} null_DeviceTypeInfo;

/* Simulator callbacks, in this order. The library calls them one at a time, under its lock. */
typedef struct null_SimulatorTable {
  int      (*open)(int index);                                     /* 0; the first open allocates, later ones share */
  int      (*close)(int index);                                    /* 0; the last close frees the memories */
  uint16_t (*read)(int index, int space, uint32_t address);        /* a refusal: null_SetError(code), 0xFFFF */
  int      (*write)(int index, int space, uint32_t address, uint16_t value); /* 0, or the refusal code */
  int      (*count)(void);                                         /* number of simulated adapters */
  void     *reserved6;                                             /* must be NULL */
  int      (*device_info)(int index, const msp_DeviceInfoEx **record, const null_DeviceTypeInfo **type);
} null_SimulatorTable;

/* Message record: 88 bytes of 16-bit words, no padding. */
typedef struct msp_Message {
  uint16_t format;     /* 1 BC->RT, 2 RT->BC, 3 RT->RT, 4/5/6 mode commands, +8 broadcast */
  uint16_t wordCount;  /* valid data words, 0-32 */
  uint16_t lib4;       /* library word */
  uint16_t command;    /* command word (the receive command for RT->RT) */
  uint16_t command2;   /* transmit command of RT->RT */
  uint16_t data[32];
  uint16_t status;     /* status word (the transmitter's for RT->RT) */
  uint16_t status2;    /* RT->RT: the receiver's status */
  uint16_t lib78;      /* library word */
  uint16_t errors;     /* result bits; 0x2000 = bus B */
  uint16_t timeTag;
  uint16_t lib84[2];   /* library words */
} msp_Message;

typedef struct msp_REGVALUE { uint32_t code; uint16_t value; } msp_REGVALUE; /* lists end with {0, 0} */

/* ---- A. Start-up and enumeration ------------------------------------------ */

VARNIX3_API msp_ERROR msp_Startup(void);
VARNIX3_API msp_ERROR msp_StartupDrv(int driver);
VARNIX3_API msp_ERROR msp_Cleanup(void);
VARNIX3_API int msp_GetNumberOfDevices(void);
VARNIX3_API msp_ERROR msp_GetDeviceInfoEx(int dev, msp_DeviceInfoEx *out);
VARNIX3_API msp_ERROR msp_GetDeviceInfo(int dev, msp_DeviceInfo *out);
VARNIX3_API int msp_GetDeviceNo(int h);

/* ---- B. Open and close ---------------------------------------------------- */

VARNIX3_API int msp_OpenEx(int dev, int flags);
VARNIX3_API int msp_Open(int dev);
VARNIX3_API msp_ERROR msp_Close(int h);

/* ---- C. Errors and the null driver ---------------------------------------- */

VARNIX3_API msp_ERROR msp_GetLastError(void);
VARNIX3_API msp_ERROR null_SetSimulator(const null_SimulatorTable *t);
VARNIX3_API const null_DeviceTypeInfo *null_GetDeviceTypeInfo(uint32_t type);
VARNIX3_API void null_SetError(int code);

/* ---- D. Registers, modes, flags, virtual registers ------------------------ */

VARNIX3_API msp_ERROR msp_WriteReg(int h, unsigned char reg, unsigned short v);
VARNIX3_API int msp_ReadReg(int h, unsigned char reg);
VARNIX3_API msp_ERROR msp_SelectMode(int h, int mode);
VARNIX3_API msp_ERROR msp_Configure(int h, int mode, const uint32_t *flags, const msp_REGVALUE *regs);
VARNIX3_API msp_ERROR msp_SetFlagsIndirect(int h, const uint32_t *flags, int v);
VARNIX3_API msp_ERROR msp_SetVRegsIndirect(int h, const msp_REGVALUE *regs);
VARNIX3_API msp_ERROR msp_SetFlag(int h, uint32_t code, int v);
VARNIX3_API unsigned char msp_GetFlag(int h, uint32_t code);
VARNIX3_API msp_ERROR msp_SetVReg(int h, uint32_t code, unsigned short v);
VARNIX3_API int msp_GetVReg(int h, uint32_t code);
VARNIX3_API msp_ERROR msp_Command(int h, int code);

/* ---- E. Adapter RAM ------------------------------------------------------- */

VARNIX3_API msp_ERROR msp_WriteRamW(int h, unsigned short a, unsigned short v);
VARNIX3_API int msp_ReadRamW(int h, unsigned short a);
VARNIX3_API msp_ERROR msp_WriteRamBLK(int h, unsigned short a, const unsigned short *w, unsigned short n);
VARNIX3_API msp_ERROR msp_ReadRamBLK(int h, unsigned short a, unsigned short *w, unsigned short n);
VARNIX3_API msp_ERROR msp_FillRamBLK(int h, unsigned short a, unsigned short v, uint32_t n);
VARNIX3_API int msp_RamTotal(int h);

/* ---- F. BC frames --------------------------------------------------------- */

VARNIX3_API int msp_CreateFrame(int h, unsigned short period, int count);
VARNIX3_API msp_ERROR msp_FormatMessage(msp_Message *rec, int type, unsigned char rt, unsigned char sa,
                                        unsigned char a5, unsigned short a6, unsigned char wc,
                                        const unsigned short *data, uint32_t flags);
VARNIX3_API int msp_CreateMessage(int h, const msp_Message *rec);
VARNIX3_API msp_ERROR msp_AddMessage(int frame, int msg, unsigned short gap_us);
VARNIX3_API msp_ERROR msp_LoadFrame(int frame, int mode);
VARNIX3_API int msp_GetFrameProp(int frame, int prop);

/* ---- G. Stacks and retrieval ---------------------------------------------- */

VARNIX3_API msp_ERROR msp_RetrieveMessage(int stack, unsigned short index, msp_Message *out);
VARNIX3_API int msp_ReadStackWord(int stack, int entry, int word);
VARNIX3_API int msp_GetMessageStatus(int stack, int entry);
VARNIX3_API int msp_CreateStack(int h);
VARNIX3_API msp_ERROR msp_RTLoadStack(int stack, int area);
VARNIX3_API int msp_MTCreateStack(int h);
VARNIX3_API int msp_MTCreateDataStack(int h);
VARNIX3_API msp_ERROR msp_MTLoadStack(int stack, int area);
VARNIX3_API msp_ERROR msp_MTLoadDataStack(int stack, int area);
VARNIX3_API msp_ERROR msp_ResetStack(int stack, int area);
VARNIX3_API msp_ERROR msp_DestroyHandle(int object);
VARNIX3_API msp_ERROR msp_MTSelectMessages(int h, unsigned short cw0, unsigned short cw1, int on);

/* ---- H. RT buffers, legality, mode-code data ------------------------------ */

VARNIX3_API int msp_CreateBuffer(int h, int type, int option);
VARNIX3_API msp_ERROR msp_SetSABuffer(int h, int sa, int kind, int buf, int mode);
VARNIX3_API int msp_GetSABuffer(int h, int sa, int kind, int index);
VARNIX3_API int msp_AddressOf(int object);
VARNIX3_API msp_ERROR msp_SetBufferFlag(int buf, int flag, int v);
VARNIX3_API msp_ERROR msp_SetBusySA(int h, unsigned short cw0, unsigned short cw1, int busy);
VARNIX3_API msp_ERROR msp_WriteSAData(int buf, const unsigned short *w, int first, int n, int mode);
VARNIX3_API int msp_ReadSAData(int buf, unsigned short *w, int first, int max, int mode);
VARNIX3_API msp_ERROR msp_IllegalizeForBuffer(int buf, unsigned char lo, unsigned char hi);
VARNIX3_API msp_ERROR msp_SetIllegalCommands(int h, unsigned short cw0, unsigned short cw1, int illegal);
VARNIX3_API msp_ERROR msp_SetIllegalCommandsDW(int h, unsigned short cw0, unsigned short cw1, uint32_t mask);
VARNIX3_API msp_ERROR msp_SetModeCodeData(int h, unsigned short cw, unsigned short v);
VARNIX3_API int msp_GetModeCodeData(int h, unsigned short cw);

/* ---- I. Word generator ---------------------------------------------------- */

VARNIX3_API msp_ERROR msp_WG_QuickConfig(int h, int a, int b);
VARNIX3_API msp_ERROR msp_WGWriteRamW(int h, unsigned short a, unsigned short w);
VARNIX3_API int msp_WGReadRamW(int h, unsigned short a);
VARNIX3_API msp_ERROR msp_WGReadRamBLK(int h, uint32_t a, unsigned short *w, uint32_t n);

/* ---- J. Register cache (pass-through bookkeeping) ------------------------- */

VARNIX3_API int cash_IsDevIntoCash(int h);
VARNIX3_API msp_ERROR cash_ActivateDeviceCash(int h);
VARNIX3_API msp_ERROR cash_ReleaseDeviceCash(int h);
VARNIX3_API msp_ERROR cash_WriteLatch(int h);
VARNIX3_API msp_ERROR cash_RefreshRegPreparation(int h, int reg);
VARNIX3_API msp_ERROR cash_RefreshRamPreparation(int h, unsigned short a, unsigned short n);
VARNIX3_API msp_ERROR cash_RefreshRamPreparationOnly(int h, unsigned short a, unsigned short n);
VARNIX3_API msp_ERROR cash_RefreshLatch(int h);
VARNIX3_API msp_ERROR cash_RetrievePreparationLatch(int stack);
VARNIX3_API msp_ERROR cash_AutoUpdateOn(int h);
VARNIX3_API msp_ERROR cash_AutoUpdateOff(int h);
VARNIX3_API msp_ERROR cash_CashInterruption(int h);
VARNIX3_API msp_ERROR cash_Tune(int setting);

/* ---- K. Back door and bridge registers ------------------------------------ */

VARNIX3_API int mspi_OpenBackDoor(int dev);
VARNIX3_API msp_ERROR mspi_SwitchBackDoorBank(int acc, int bank);
VARNIX3_API msp_ERROR mspi_CloseAccess(int h);
VARNIX3_API uint32_t msp_LPCI_ReadReg(int h, unsigned char index);
VARNIX3_API msp_ERROR msp_LPCI_WriteReg(int h, unsigned char index, uint32_t v);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* VARNIX3_H */
