// Entry points of the bus engines: BC frames and messages, command stacks and
// retrieval, RT buffers and tables, MT selection, and the word generator.
// They arrive together with bus traffic; until then each one answers
// "unsupported function" (13) honestly instead of pretending to succeed.
#include "entry.h"

using namespace vx3;

namespace {

template <typename R, typename... Args>
R unsupported(const char *name, R fail_value, const Args &...args)
{
    return api_entry(
        name, fail_value, Needs::started, [](R &) { return MSP_ERR_UNSUPPORTED_FUNCTION; }, args...);
}

template <typename... Args>
msp_ERROR unsupported_status(const char *name, const Args &...args)
{
    return status_entry(name, Needs::started, [] { return MSP_ERR_UNSUPPORTED_FUNCTION; }, args...);
}

} // namespace

extern "C" {

// ---- BC frames ----

int msp_CreateFrame(int h, unsigned short period, int count)
{
    return unsupported("msp_CreateFrame", 0, h, period, count);
}

msp_ERROR msp_FormatMessage(msp_Message *rec, int type, unsigned char rt, unsigned char sa, unsigned char a5,
                            unsigned short a6, unsigned char wc, const unsigned short *data, uint32_t flags)
{
    // A pure function: it never takes the library lock.
    set_last_error(MSP_ERR_UNSUPPORTED_FUNCTION);
    return MSP_ERR_UNSUPPORTED_FUNCTION;
}

int msp_CreateMessage(int h, const msp_Message *rec) { return unsupported("msp_CreateMessage", 0, h, rec); }

msp_ERROR msp_AddMessage(int frame, int msg, unsigned short gap_us)
{
    return unsupported_status("msp_AddMessage", frame, msg, gap_us);
}

msp_ERROR msp_LoadFrame(int frame, int mode) { return unsupported_status("msp_LoadFrame", frame, mode); }

int msp_GetFrameProp(int frame, int prop) { return unsupported("msp_GetFrameProp", 0, frame, prop); }

// ---- Stacks and retrieval ----

msp_ERROR msp_RetrieveMessage(int stack, unsigned short index, msp_Message *out)
{
    return unsupported_status("msp_RetrieveMessage", stack, index, out);
}

int msp_ReadStackWord(int stack, int entry, int word)
{
    return unsupported("msp_ReadStackWord", 0xFFFF, stack, entry, word);
}

int msp_GetMessageStatus(int stack, int entry) { return unsupported("msp_GetMessageStatus", -1, stack, entry); }

int msp_CreateStack(int h) { return unsupported("msp_CreateStack", 0, h); }

msp_ERROR msp_RTLoadStack(int stack, int area) { return unsupported_status("msp_RTLoadStack", stack, area); }

int msp_MTCreateStack(int h) { return unsupported("msp_MTCreateStack", 0, h); }

int msp_MTCreateDataStack(int h) { return unsupported("msp_MTCreateDataStack", 0, h); }

msp_ERROR msp_MTLoadStack(int stack, int area) { return unsupported_status("msp_MTLoadStack", stack, area); }

msp_ERROR msp_MTLoadDataStack(int stack, int area)
{
    return unsupported_status("msp_MTLoadDataStack", stack, area);
}

msp_ERROR msp_ResetStack(int stack, int area) { return unsupported_status("msp_ResetStack", stack, area); }

msp_ERROR msp_DestroyHandle(int object) { return unsupported_status("msp_DestroyHandle", object); }

msp_ERROR msp_MTSelectMessages(int h, unsigned short cw0, unsigned short cw1, int on)
{
    return unsupported_status("msp_MTSelectMessages", h, cw0, cw1, on);
}

// ---- RT buffers, legality, mode-code data ----

int msp_CreateBuffer(int h, int type, int option) { return unsupported("msp_CreateBuffer", 0, h, type, option); }

msp_ERROR msp_SetSABuffer(int h, int sa, int kind, int buf, int mode)
{
    return unsupported_status("msp_SetSABuffer", h, sa, kind, buf, mode);
}

int msp_GetSABuffer(int h, int sa, int kind, int index)
{
    return unsupported("msp_GetSABuffer", 0, h, sa, kind, index);
}

int msp_AddressOf(int object) { return unsupported("msp_AddressOf", -1, object); }

msp_ERROR msp_SetBufferFlag(int buf, int flag, int v) { return unsupported_status("msp_SetBufferFlag", buf, flag, v); }

msp_ERROR msp_SetBusySA(int h, unsigned short cw0, unsigned short cw1, int busy)
{
    return unsupported_status("msp_SetBusySA", h, cw0, cw1, busy);
}

msp_ERROR msp_WriteSAData(int buf, const unsigned short *w, int first, int n, int mode)
{
    return unsupported_status("msp_WriteSAData", buf, w, first, n, mode);
}

int msp_ReadSAData(int buf, unsigned short *w, int first, int max, int mode)
{
    return unsupported("msp_ReadSAData", 0, buf, w, first, max, mode);
}

msp_ERROR msp_IllegalizeForBuffer(int buf, unsigned char lo, unsigned char hi)
{
    return unsupported_status("msp_IllegalizeForBuffer", buf, lo, hi);
}

msp_ERROR msp_SetIllegalCommands(int h, unsigned short cw0, unsigned short cw1, int illegal)
{
    return unsupported_status("msp_SetIllegalCommands", h, cw0, cw1, illegal);
}

msp_ERROR msp_SetIllegalCommandsDW(int h, unsigned short cw0, unsigned short cw1, uint32_t mask)
{
    return unsupported_status("msp_SetIllegalCommandsDW", h, cw0, cw1, mask);
}

msp_ERROR msp_SetModeCodeData(int h, unsigned short cw, unsigned short v)
{
    return unsupported_status("msp_SetModeCodeData", h, cw, v);
}

int msp_GetModeCodeData(int h, unsigned short cw) { return unsupported("msp_GetModeCodeData", 0xFFFF, h, cw); }

// ---- Word generator ----

msp_ERROR msp_WG_QuickConfig(int h, int a, int b) { return unsupported_status("msp_WG_QuickConfig", h, a, b); }

} // extern "C"
