/* varnix3 test hooks. Only tests include this header; the program never does.
 * Every hook takes the library lock, so hooks are safe beside running API calls. */
#ifndef VARNIX3_EMU_H
#define VARNIX3_EMU_H

#include "varnix3.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Clock. The manual clock moves only through vx3emu_advance; choose it before the
 * first msp_Startup/msp_StartupDrv (after vx3emu_reset_library at the latest). */
enum { VX3EMU_CLOCK_REAL = 0, VX3EMU_CLOCK_MANUAL = 1 };
VARNIX3_API int      vx3emu_set_clock(int mode);          /* 0, or -1 when too late or unknown */
VARNIX3_API void     vx3emu_advance(uint64_t us);         /* manual clock: now += us, run due events */
VARNIX3_API uint64_t vx3emu_now(void);                    /* simulated microseconds */
/* How often the real clock slid since the library was reset: each time, more than two seconds
 * of due events went without a call, and only two were replayed. Also after msp_Cleanup. */
VARNIX3_API uint64_t vx3emu_clock_cuts(void);

VARNIX3_API int      vx3emu_assign_bus(int device, int bus); /* bus 0..7, -1 = detached; default 0 */

/* Fault injection: the nth next call (1 = next) of `function` (its API name, e.g.
 * "msp_OpenEx") fails with `code` without side effects: the failure value is
 * returned, the last error is set, and errno = sys_errno when code is 4. */
VARNIX3_API int      vx3emu_fail_call(const char *function, int code, int nth, int sys_errno);
VARNIX3_API void     vx3emu_clear_faults(void);
/* Delay: the nth next call (1 = next) of `function` is held back by `us` before it
 * runs, as a caller pre-empted just before the call would be. On the real clock the
 * call sleeps without the library lock (the adapter goes on meanwhile); on the manual
 * clock simulated time moves on by `us`. vx3emu_clear_faults() disarms delays too. */
VARNIX3_API int      vx3emu_delay_call(const char *function, int nth, uint64_t us);

/* Call log: one line per API call, "seq thread t_us name(args) = result err=e". */
VARNIX3_API void     vx3emu_log_enable(int on);
VARNIX3_API int      vx3emu_log_count(void);
VARNIX3_API int      vx3emu_log_line(int i, char *buf, int size); /* length, or -1 */
VARNIX3_API void     vx3emu_log_clear(void);

typedef struct vx3emu_stats { uint64_t bc_messages, bc_passes, rt_answers, rt_entries, mt_entries,
                              wg_words, wg_captures, ring_wraps, time_clamps, callback_errors; } vx3emu_stats;
VARNIX3_API int      vx3emu_get_stats(int device, vx3emu_stats *out);

enum { VX3EMU_FREEZE_BC = 1,      /* BC stays enabled but makes no progress (registers 3 and 11 frozen) */
       VX3EMU_DROP_BC_ENABLE = 2, /* register 1 bit 2 reads 0 */
       VX3EMU_RAISE_STATUS15 = 3  /* latch register 6 bit 15 on all handles of the device */ };
VARNIX3_API int      vx3emu_force(int device, int what, int on);

/* Built-in simulator with the same callbacks and rules as the program's: the
 * standard nine devices, the first `count` of them (type_ids NULL), or `count`
 * devices of the given types. It takes effect at the next msp_StartupDrv(12).
 * It aborts the process when the library breaks a callback rule. */
VARNIX3_API int      vx3emu_use_test_simulator(int count, const uint32_t *type_ids);

/* Bus trace: completed transactions and word events on a bus. */
typedef struct vx3emu_bus_item { uint64_t start_us, end_us;
                                 int kind;            /* 1 BC transaction, 2 word event */
                                 int channel;         /* 0 A, 1 B */
                                 int source_device;
                                 uint16_t words[40]; int nwords;
                                 uint64_t valid_mask; /* bit i: words[i] valid */
                                 int fault;           /* word event: VX3EMU_FAULT_* */ } vx3emu_bus_item;
/* Fault kinds of a word event (the generator's error word, as a receiver sees it). */
enum { VX3EMU_FAULT_NONE = 0, VX3EMU_FAULT_SYNC = 1, VX3EMU_FAULT_MANCHESTER = 2, VX3EMU_FAULT_PARITY = 3,
       VX3EMU_FAULT_BITS_LOW = 4, VX3EMU_FAULT_BITS_HIGH = 5 };
VARNIX3_API int      vx3emu_bus_trace(int bus, int enable);
VARNIX3_API int      vx3emu_bus_trace_count(int bus);
VARNIX3_API int      vx3emu_bus_trace_get(int bus, int i, vx3emu_bus_item *out);

/* Clean slate: cleanup, forget the simulator, the hooks and the clock mode. */
VARNIX3_API void     vx3emu_reset_library(void);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* VARNIX3_EMU_H */
