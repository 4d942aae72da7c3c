// The break callback of a connection and the interrupt of its running request.  The field
// I/O calls the callback around every wait of a request (status 1 before the first wait, 2
// each time the interval passes, 0 at the end); `sqlbreak`, usually called from inside the
// callback, asks the server to stop the request, which then ends with the server's error.
#include "sqlrt/sqli_conn.h"
#include "sqlrt/sqli_diag.h"

#include "core/tcb.h"
#include "sqlrt/wire/sqli_io.h"

namespace {

enum : int32_t {
    E_BAD_INTERVAL = -435,
    E_NO_CALLBACK = -436,
    E_NO_CONNECTION = -437,
    E_CALLBACK_WITHOUT_INTERVAL = -438,
};

// Clears the status words and the diagnostics area, as every call here starts; the
// current connection.
sqli_connection *start_call(sqlitcb *s)
{
    if (s->sqlca != nullptr)
        s->sqlca->sqlcode = 0;
    if (s->sqlcode != nullptr)
        *s->sqlcode = 0;
    sqli_diag_clear(s);
    return sqli_cur_conn(s);
}

int32_t fail(int32_t code, sqlitcb *s)
{
    _iqseterr_tcb(code, s->back);
    return code;
}

// Registers (or with interval -1 and no function removes) the callback of the current
// connection.  with_params chooses the shape the callback is called with.
int32_t register_callback(int32_t interval, void *fn, int32_t with_params, int32_t userdata)
{
    sqlitcb *s = rt_check_sqli();
    if (s == nullptr)
        return -1;
    sqli_connection *c = start_call(s);
    if (c == nullptr)
        return fail(E_NO_CONNECTION, s);
    if (interval == -1) {
        if (fn != nullptr)
            return fail(E_CALLBACK_WITHOUT_INTERVAL, s);
        c->brk_timeout = -1;
        c->brk_callback.plain = nullptr;
        c->brk_withparams = 0;
        c->brk_userdata = 0;
        return 0;
    }
    if (interval < -1)
        return fail(E_BAD_INTERVAL, s);
    if (fn == nullptr)
        return fail(E_NO_CALLBACK, s);
    c->brk_timeout = interval;
    if (with_params != 0)
        c->brk_callback.withparams = reinterpret_cast<sqli_brk_fn2>(fn);
    else
        c->brk_callback.plain = reinterpret_cast<sqli_brk_fn>(fn);
    c->brk_withparams = with_params != 0 ? 1 : 0;
    c->brk_userdata = with_params != 0 ? userdata : 0;
    return 0;
}

} // namespace

extern "C" {

// Installs fn, called with the wait status alone every interval milliseconds while the
// thread waits for the current connection's server; interval -1 without fn removes it.
// 0, or -435 (interval below -1), -436 (no function), -437 (no current connection), -438
// (a function with interval -1); -1 without a thread block.
VLM_API int32_t sqlbreakcallback(int32_t interval, void (*fn)(int32_t))
{
    return register_callback(interval, reinterpret_cast<void *>(fn), 0, 0);
}

// The same, the callback also receiving the user word.
VLM_API int32_t sqlbreakcallback_withparams(int32_t interval, void (*fn)(int32_t, int32_t),
                                            int32_t userdata)
{
    return register_callback(interval, reinterpret_cast<void *>(fn), 1, userdata);
}

// Asks the server of the current connection to interrupt the running request: 1 when the
// thread has no current connection (nothing is sent), else the sqlcode after the request
// (an association failure is recorded); -1 without a thread block.
VLM_API int32_t sqlbreak(void)
{
    sqlitcb *s = rt_check_sqli();
    if (s == nullptr)
        return -1;
    sqli_connection *c = start_call(s);
    if (c == nullptr)
        return 1;
    asf_assoc *a = c->iobuf != nullptr ? c->iobuf->io_call.ascid : nullptr;
    if (a != nullptr)
        sqli_asf_interrupt(a, s);
    return sqli_sqlcode(s);
}

} // extern "C"
