// The bind lists of the bind-list calls: sizing, filling items, the host-type fit by size,
// the pending bind-list error, and the field-request and literal record fillers.
#include "sqlrt/calls/sqli_mt.h"

#include "core/tcb.h"
#include "oslib/crt_vector.h"
#include "sqlca.h"
#include "sqlimt.h"
#include "sqltypes.h"

#include <cstring>

namespace {

// Fills the two item lists kept in the thread's SQL block, one for input and one for output, which
// statement calls read later. A caller first sizes a list, which also restarts it, and then adds
// items one at a time; the next free position is the list's fill counter. The void calls cannot
// report a failure, so the first one is kept in bind_error until a statement call collects it
// through sqli_mt_pending. The literal and host-variable fillers write into records passed in by
// the caller and leave the two lists alone.
constexpr int32_t E_NOMEM = -406;
constexpr int32_t E_TOO_MANY = -428;
constexpr int32_t E_INT_SIZE = -430;
constexpr int32_t E_FLOAT_SIZE = -431;
constexpr int32_t E_DATE_SIZE = -432;

sqlitcb *thread_sql()
{
    alltcb *t = rt_check_alltcb();
    return t != nullptr ? t->sqli : nullptr;
}

// Sizes a list for n items (growing only) and restarts it.
void size_list(sqlitcb *s, sqlda &list, int32_t &fill, int32_t n)
{
    // A negative count is treated as 0, which leaves the list restarted and empty.
    if (n < 0)
        n = 0;
    // desc_occ is the capacity and sqld the size in use, so a smaller request keeps the old
    // memory. After a request for 10, one for 3 allocates nothing, leaves desc_occ at 10 and sets
    // sqld to 3.
    if (list.desc_occ < n || (n > 0 && list.sqlvar == nullptr)) {
        // The old items are freed without being copied, since a restart discards them anyway.
        // Pointer and capacity are reset first so that a failed allocation leaves a consistent
        // empty list.
        crtv_free_if(list.sqlvar);
        list.sqlvar = nullptr;
        list.desc_occ = 0;
        // A list holds at most what its 16-bit counts can say.
        auto *items = n <= INT16_MAX ? static_cast<sqlvar_struct *>(
                                           crtv_malloc(sizeof(sqlvar_struct) * static_cast<size_t>(n)))
                                     : nullptr;
        if (items == nullptr) {
            sqli_mt_defer(s, E_NOMEM);
            n = 0;
        } else {
            list.sqlvar = items;
            list.desc_occ = static_cast<int16_t>(n);
        }
    }
    // Items the caller leaves unfilled read as empty, never as what an earlier statement
    // left there.
    if (n > 0)
        std::memset(static_cast<void *>(list.sqlvar), 0, sizeof(sqlvar_struct) * static_cast<size_t>(n));
    // After a failed allocation n is 0 here, so later items find no room; their -428 does not
    // replace the -406 already pending.
    list.sqld = static_cast<int16_t>(n);
    fill = 0;
}

void bind_item(sqlitcb *s, sqlda &list, int32_t &fill, int32_t type, char *data, int32_t len,
               int32_t itype, char *idata, int32_t ilen, int32_t ownerlen, char *owner,
               int32_t typelen, char *typname, int32_t typelen2, char *typname2, int32_t srctype,
               int32_t srcid)
{
    // The counter advances even when the item is refused, and stops at INT32_MAX instead of
    // overflowing. With sqld 2, the third call has index 2 and defers -428 without writing.
    const int32_t index = fill;
    if (fill < INT32_MAX)
        ++fill;
    if (index >= list.sqld || list.sqlvar == nullptr) {
        sqli_mt_defer(s, E_TOO_MANY);
        return;
    }
    // The item stores the caller's pointers, not the data behind them, so the variables and names
    // must still be valid when the statement uses them.
    sqlvar_struct &v = list.sqlvar[index];
    v = sqlvar_struct{};
    v.sqltype = static_cast<int16_t>(type);
    v.sqldata = data;
    v.sqllen = len;
    v.sqlitype = static_cast<int16_t>(itype);
    v.sqlidata = idata;
    v.sqlilen = static_cast<int16_t>(ilen);
    // The first type name wins, and the owner is recorded only beside it. With typelen 0 and
    // typelen2 6, typname2 is stored and owner is ignored.
    if (typelen != 0) {
        v.sqltypelen = static_cast<int16_t>(typelen);
        v.sqltypename = typname;
        if (ownerlen != 0) {
            v.sqlownerlen = static_cast<int16_t>(ownerlen);
            v.sqlownername = owner;
        }
    } else if (typelen2 != 0) {
        v.sqltypelen = static_cast<int16_t>(typelen2);
        v.sqltypename = typname2;
    }
    v.sqlsourcetype = static_cast<int16_t>(srctype);
    v.sqlsourceid = srcid;
    // Both the variable's type and its indicator's type are fitted, the indicator only if the
    // first fit succeeded. A misfit leaves the item in the list, but the deferred code stops the
    // statement.
    int32_t rc = sqli_mt_fit(&v.sqltype, v.sqllen);
    if (rc == 0)
        rc = sqli_mt_fit(&v.sqlitype, v.sqlilen);
    if (rc != 0)
        sqli_mt_defer(s, rc);
}

} // namespace

void sqli_mt_defer(sqlitcb *s, int32_t code)
{
    // The first code wins because later failures are often consequences of it, such as -428 after
    // a failed sizing.
    if (s != nullptr && s->bind_error == 0)
        s->bind_error = code;
}

int32_t sqli_mt_pending(sqlitcb *s)
{
    if (s == nullptr || s->bind_error == 0)
        return 0;
    // The code is copied before the sqlca is cleared, and the clear comes before the recording
    // because it would otherwise wipe the error just set.
    const int32_t code = s->bind_error;
    _sqclrca(s);
    _iqseterr_tcb(code, s->back);
    return code;
}

// Integer and floating types are chosen by size alone within their family: CINTTYPE with size 8
// becomes CLONGTYPE, while CINTTYPE with size 3 gives -430. Types outside the listed families pass
// with any size.
int32_t sqli_mt_fit(int16_t *type, int32_t size)
{
    switch (*type) {
    case CSHORTTYPE:
    case CINTTYPE:
    case CLONGTYPE:
        // This platform's sizes: short 2, int 4, long 8.
        if (size == 2)
            *type = CSHORTTYPE;
        else if (size == 4)
            *type = CINTTYPE;
        else if (size == 8)
            *type = CLONGTYPE;
        else
            return E_INT_SIZE;
        return 0;
    case CFLOATTYPE:
    case CDOUBLETYPE:
        if (size == 8)
            *type = CDOUBLETYPE;
        else if (size == 4)
            *type = CFLOATTYPE;
        else
            return E_FLOAT_SIZE;
        return 0;
    case CDATETYPE:
        return size == 4 ? 0 : E_DATE_SIZE;
    default:
        return 0;
    }
}

extern "C" {

VLM_API void sqli_mt_ibc(int32_t n)
{
    if (sqlitcb *s = thread_sql(); s != nullptr)
        size_list(s, s->bind_in, s->bind_in_fill, n);
}

VLM_API void sqli_mt_obc(int32_t n)
{
    if (sqlitcb *s = thread_sql(); s != nullptr)
        size_list(s, s->bind_out, s->bind_out_fill, n);
}

// Sizes the input list as sqli_mt_ibc does and also returns it. The descriptor belongs to the
// thread's block, so the caller must not free it, and the next sizing changes its contents.
VLM_API sqlda *sqli_mt_alloc_isqlda(int32_t, int32_t n)
{
    sqlitcb *s = thread_sql();
    if (s == nullptr)
        return nullptr;
    size_list(s, s->bind_in, s->bind_in_fill, n);
    return &s->bind_in;
}

VLM_API sqlda *sqli_mt_alloc_osqlda(int32_t, int32_t n)
{
    sqlitcb *s = thread_sql();
    if (s == nullptr)
        return nullptr;
    size_list(s, s->bind_out, s->bind_out_fill, n);
    return &s->bind_out;
}

VLM_API void sqli_mt_ibind(int32_t type, char *data, int32_t len, int32_t itype, char *idata,
                           int32_t ilen, int32_t ownerlen, char *owner, int32_t typelen,
                           char *typname, int32_t typelen2, char *typname2, int32_t srctype,
                           int32_t srcid)
{
    if (sqlitcb *s = thread_sql(); s != nullptr)
        bind_item(s, s->bind_in, s->bind_in_fill, type, data, len, itype, idata, ilen, ownerlen,
                  owner, typelen, typname, typelen2, typname2, srctype, srcid);
}

VLM_API void sqli_mt_obind(int32_t type, char *data, int32_t len, int32_t itype, char *idata,
                           int32_t ilen, int32_t ownerlen, char *owner, int32_t typelen,
                           char *typname, int32_t typelen2, char *typname2, int32_t srctype,
                           int32_t srcid)
{
    if (sqlitcb *s = thread_sql(); s != nullptr)
        bind_item(s, s->bind_out, s->bind_out_fill, type, data, len, itype, idata, ilen, ownerlen,
                  owner, typelen, typname, typelen2, typname2, srctype, srcid);
}

// Fits the type of an item the caller holds. A misfit is both returned and deferred; the -1 for a
// missing block or item is only returned. The size is not stored in the item.
VLM_API int32_t service14(sqlvar_struct *item, int32_t size)
{
    sqlitcb *s = thread_sql();
    if (s == nullptr || item == nullptr)
        return -1;
    const int32_t rc = sqli_mt_fit(&item->sqltype, size);
    if (rc != 0)
        sqli_mt_defer(s, rc);
    return rc;
}

VLM_API vlm_literal *sqli_mt_alloc_literal_tcb(int32_t, int32_t n, alltcb *t)
{
    sqlitcb *s = t != nullptr ? t->sqli : nullptr;
    if (s == nullptr)
        return nullptr;
    // A count of 0 or less takes the same path as a failed allocation: null is returned and -406
    // is deferred. The records are not cleared here.
    auto *lits = n > 0 ? static_cast<vlm_literal *>(crtv_malloc(sizeof(vlm_literal) * static_cast<size_t>(n)))
                       : nullptr;
    if (lits == nullptr)
        sqli_mt_defer(s, E_NOMEM);
    return lits;
}

VLM_API vlm_literal *sqli_mt_alloc_literal(int32_t unused, int32_t n)
{
    alltcb *t = rt_check_alltcb();
    return t != nullptr ? sqli_mt_alloc_literal_tcb(unused, n, t) : nullptr;
}

VLM_API void sqli_mt_hostbind(int32_t, vlm_hostvar_t *rec, int32_t fieldtype, int32_t hosttype,
                              int32_t qualifier, int32_t hostlen, char *hostaddr)
{
    if (rec == nullptr)
        return;
    rec->fieldtype = static_cast<int16_t>(fieldtype);
    rec->hosttype = static_cast<int16_t>(hosttype);
    rec->hostaddr = hostaddr;
    rec->hostlen = hostlen;
    // The qualifier matters only for datetime and interval hosts; for other host types it is
    // stored as 0, whatever the caller passed.
    rec->qualifier = hosttype == CDATETIMETYPE || hosttype == CINTERVALTYPE ? static_cast<int16_t>(qualifier) : 0;
}

VLM_API void sqli_mt_litbind(int32_t, vlm_literal *rec, char *addr, int32_t type, int32_t len, int32_t qual,
                             int32_t literal)
{
    if (rec == nullptr)
        return;
    rec->litaddr = addr;
    rec->littype = static_cast<int16_t>(type);
    rec->litlen = static_cast<int16_t>(len);
    rec->litqual = static_cast<int16_t>(qual);
    rec->literal = static_cast<int16_t>(literal);
}

} // extern "C"
