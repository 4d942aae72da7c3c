// Host variables described by descriptor items: into typed values and back, indicator
// variables of any host type, one host variable into another, and a host variable written
// as packed data.  COBOL host types (200 and above) go to the COBOL layer while the thread
// is in COBOL mode.
#include <cstring>

#include "core/layer_services.h"
#include "core/tcb.h"
#include "genlib/host_services.h"
#include "genlib/packed_forms.h"
#include "genlib/value_types.h"

namespace {

using namespace vlm_sql;

constexpr int32_t cobol_first = 200;

bool is_cobol_type(int32_t type) { return type >= cobol_first; }

// The indicator of a descriptor item: its 16-bit indicator, or its indicator variable read
// as one, or none.
int16_t *item_indicator_of(const sqlvar_struct *s, int16_t *scratch, alltcb *t)
{
    if (s->sqlind != nullptr)
        return s->sqlind;
    if (s->sqlidata == nullptr)
        return nullptr;
    *scratch = 0;
    _sqhostind_tcb(s->sqlitype, s->sqlidata, s->sqlilen, scratch, t);
    return scratch;
}

// The status of a conversion into a value that failed: the thread's conversion status when
// it names the reason, else the refusal's own code (-1 says only that the host variable
// could not be read).
int32_t host_read_failure(int32_t rc, alltcb *t)
{
    const int32_t st = get_toerrno_tcb(t);
    if (st != 0)
        return st;
    return rc != -1 ? rc : packed_err::host_type;
}

// The conversion errors that say the value has no room in the variable.
bool indicator_too_big(int32_t rc)
{
    return rc == value_err::width || rc == value_err::smallint || rc == value_err::integer ||
           rc == value_err::decprec || rc == value_err::hostsize;
}

} // namespace

int32_t _sqhostval_tcb(sqlvar_struct *s, value *v, alltcb *t)
{
    int16_t scratch = 0;
    int16_t *ind = item_indicator_of(s, &scratch, t);
    const int32_t type = s->sqltype & 0xFF;
    if (is_cobol_type(type)) {
        if (sqli_cobol_mode(t) == 0)
            return -1;
        return tco_hostval(s->sqldata, type, v, s->sqllen, ind) != 0 ? -1 : 0;
    }
    return rcvarval(s->sqldata, type, v, s->sqllen, ind) != 0 ? -1 : 0;
}

// The host variable of a descriptor item as a typed value; 0 or -1.
extern "C" VLM_API int32_t _sqhostval(sqlvar_struct *s, value *v)
{
    alltcb *t = rt_check_alltcb();
    return t != nullptr ? _sqhostval_tcb(s, v, t) : -1;
}

int32_t _sqvalhost_tcb(value *v, sqlvar_struct *s, int16_t *ind, alltcb *t)
{
    const int32_t type = s->sqltype & 0xFF;
    int32_t rc = 0;
    if (is_cobol_type(type))
        rc = sqli_cobol_mode(t) != 0 ? tco_valhost(v, s->sqldata, type, s->sqllen, ind)
                                     : packed_err::host_type;
    else
        rc = rvalcvar(v, s->sqldata, type, s->sqllen, ind);
    set_toerrno_tcb(rc, t);
    return rc;
}

// Stores a typed value into the host variable of a descriptor item; the indicator goes to
// *ind.  The conversion status, or -1 without a thread block.
extern "C" VLM_API int32_t _sqvalhost(value *v, sqlvar_struct *s, int16_t *ind)
{
    alltcb *t = rt_check_alltcb();
    return t != nullptr ? _sqvalhost_tcb(v, s, ind, t) : -1;
}

int32_t _sqhostind_tcb(int32_t type, void *obj, int32_t len, int16_t *out, alltcb *t)
{
    if (len == 0)
        return 0;
    sqlvar_struct tmp{};
    tmp.sqltype = static_cast<int16_t>(type);
    tmp.sqllen = len;
    tmp.sqldata = static_cast<char *>(obj);
    value v{};
    if (_sqhostval_tcb(&tmp, &v, t) == 0)
        *out = static_cast<int16_t>(toint(&v));
    return 0;
}

int32_t _sqhostind(int32_t type, void *obj, int32_t len, int16_t *out)
{
    alltcb *t = rt_check_alltcb();
    return t != nullptr ? _sqhostind_tcb(type, obj, len, out, t) : 0;
}

// Stores indicator value x into an indicator variable of host type `type`.  0; -456 when
// the variable cannot hold it; the errors of _sqvalhost.
extern "C" VLM_API int32_t _sqindhost(int32_t x, int32_t type, void *obj, int32_t len)
{
    if (len == 0)
        return 0;
    switch (type) {
    case SQLSMALLINT: case CSHORTTYPE:
        *static_cast<int16_t *>(obj) = static_cast<int16_t>(x);
        return 0;
    case CINTTYPE:
        *static_cast<int *>(obj) = x;
        return 0;
    case SQLINT: case CLONGTYPE:
        *static_cast<long *>(obj) = x;
        return 0;
    default:
        break;
    }
    value v{};
    v.v_type = SQLSMALLINT;
    v.v_prec = VALUE_PREC_SMALLINT;
    v.v_val.vint = x;
    v.v_ind = static_cast<int16_t>(static_cast<int16_t>(x) == -32768 ? -1 : 0);
    sqlvar_struct tmp{};
    tmp.sqltype = static_cast<int16_t>(type);
    tmp.sqllen = len;
    tmp.sqldata = static_cast<char *>(obj);
    int16_t ind = 0;
    const int32_t rc = _sqvalhost(&v, &tmp, &ind);
    // Digits that were cut, or that the variable has no room for, do not fit; a NULL
    // indicator stored as the variable's NULL does.
    if (rc == 0)
        return ind != 0 && !(v.v_ind < 0 && ind == -1) ? packed_err::ind_fit : 0;
    return indicator_too_big(rc) ? packed_err::ind_fit : rc;
}

int32_t _sqhosthost_tcb(void *src, int32_t src_type, int32_t src_len, void *dst,
                        int32_t dst_type, int32_t dst_len, alltcb *t)
{
    const bool cobol = sqli_cobol_mode(t) != 0;
    auto refused = [cobol](int32_t type) { return type == -1 || (is_cobol_type(type) && !cobol); };
    int32_t rc = 0;
    if (refused(src_type) || refused(dst_type)) {
        rc = packed_err::host_type;
    } else {
        set_toerrno_tcb(0, t);
        value v{};
        rc = is_cobol_type(src_type) ? tco_hostval(src, src_type, &v, src_len, nullptr)
                                : rcvarval(src, src_type, &v, src_len, nullptr);
        if (rc != 0) {
            rc = host_read_failure(rc, t);
        } else {
            int16_t ind = 0;
            rc = is_cobol_type(dst_type) ? tco_valhost(&v, dst, dst_type, dst_len, &ind)
                                    : rvalcvar(&v, dst, dst_type, dst_len, &ind);
            if (rc != 0 && get_toerrno_tcb(t) != 0)
                rc = get_toerrno_tcb(t);
        }
    }
    if (rc != 0)
        _iqseterr_tcb(rc, t);
    return rc;
}

int32_t _sqhostdata(void *obj, int32_t type, int32_t len, char *out, int32_t pt, int32_t pn,
                    int32_t empty)
{
    alltcb *t = rt_check_alltcb();
    if (t == nullptr)
        return value_err::notcb;
    set_toerrno_tcb(0, t);
    value v{};
    int32_t rc = rcvarval(obj, type, &v, len, nullptr);
    if (rc != 0) {
        rc = host_read_failure(rc, t);
    } else {
        const bool text = type == SQLCHAR || type == SQLVARCHAR || type == SQLNCHAR || type == SQLNVCHAR;
        if (text && v.v_ind < 0 && empty != 0) {
            v.v_ind = 0;
            v.v_val.vchar.vlen = 0;
        }
        rc = rvaldata(&v, out, pt, pn);
    }
    if (rc != 0)
        _iqseterr_tcb(rc, t);
    return rc;
}
