// The variable-length and boolean wire forms of a row into their host variables: a flag
// byte (bit 0 NULL), a 4-byte big-endian length and the data, into fixed-binary,
// lvarchar, var-binary, lvarchar-pointer and boolean hosts.  The caller has checked that
// the form lies whole inside its row.
#include "sqlrt/sqli_row_conv.h"

#include "core/lvx_convert.h"
#include "core/tcb.h"
#include "oslib/crt_vector.h"
#include "sqlrt/sqli_conn.h"
#include "sqltypes.h"
#include "vlmbytes.h"

#include <algorithm>
#include <climits>
#include <cstring>

using namespace vlm_sql;

namespace {

// Decodes one variable-length value and stores it as the host type demands. sqli_udt_to_host
// checks the header and length, then copies fixed binary and boolean values itself, hands lvarchar
// hosts to udt_lvarchar and record hosts to udt_varlena. Failures go through udt_fail, which
// records the code on the thread block and returns it. The indicator is written only on paths that
// return 0: -1 for NULL, 0 for a value stored whole, and the source length for cut text.
constexpr int32_t ind_max = 32767;
constexpr int32_t runtime_allocated = 0x80;   // sqlflags: the runtime owns the item's data

int32_t udt_fail(int32_t code, sqlitcb *s)
{
    _iqseterr_tcb(code, s->back);
    return code;
}

// Caps a length at the largest signed 16-bit value: 40000 is reported as 32767.
int32_t udt_ind(int64_t n) { return static_cast<int32_t>(std::min<int64_t>(n, ind_max)); }

} // namespace

int32_t sqli_host_grow(sqlvar_struct &h, int64_t need, sqlitcb *s)
{
    if (need > INT32_MAX)
        return udt_fail(ROW_E_NOMEM, s);
    if (h.sqldata != nullptr && h.sqllen >= need)
        return 0;
    // Only a buffer that carries the runtime's flag may be reallocated; one supplied by the
    // program is left alone and replaced by a new allocation. The item changes only after the
    // allocation succeeds.
    const bool own = (h.sqlflags & runtime_allocated) != 0 && h.sqldata != nullptr;
    void *p = own ? crtv_realloc(h.sqldata, static_cast<size_t>(need)) : crtv_malloc(static_cast<size_t>(need));
    if (p == nullptr)
        return udt_fail(ROW_E_NOMEM, s);
    h.sqldata = static_cast<char *>(p);
    h.sqllen = static_cast<int32_t>(need);
    h.sqlflags = static_cast<int16_t>(h.sqlflags | runtime_allocated);
    return 0;
}

namespace {

// Text into an lvarchar buffer.
int32_t udt_lvarchar(const char *data, int32_t dlen, bool null, sqlvar_struct &h, bool alloc,
                     const sqli_text_in &in, int32_t *ind, sqlitcb *s)
{
    if (alloc) {
        int64_t need = static_cast<int64_t>(dlen) + 1;
        // Conversion can change the length of the text, so the buffer is sized from the converted
        // length, plus one byte for the terminator.
        if (in.cv != nullptr && !null) {
            const int32_t out = lvx_conv_outlen(in.cv, dlen);
            if (out < 0)
                return udt_fail(LVX_CONV_EFAILED, s);
            need = static_cast<int64_t>(out) + 1;
        }
        if (int32_t rc = sqli_host_grow(h, need, s); rc != 0)
            return rc;
    }
    // Without room even for a terminator nothing is written, and the indicator carries the full
    // length.
    if (h.sqldata == nullptr || h.sqllen < 1) {
        *ind = null ? -1 : udt_ind(dlen);
        return 0;
    }
    // The zero fill also terminates the plain copy below. With sqllen 10 and 12 bytes of data, 9
    // are copied, the tenth stays zero and the indicator becomes 12.
    std::memset(h.sqldata, 0, static_cast<size_t>(h.sqllen));
    const int32_t cap = h.sqllen - 1;
    if (null) {
        *ind = -1;
    } else if (cap == 0) {
        *ind = udt_ind(dlen);
    } else if (in.cv != nullptr) {
        int32_t cut = 0;
        if (sqli_conv_text(in.cv, data, dlen, h.sqldata, cap, &cut, '\0', s) < 0)
            return get_lvxerrno_tcb(s->back) != 0 ? get_lvxerrno_tcb(s->back) : LVX_CONV_EFAILED;
        h.sqldata[cap] = '\0';
        *ind = cut != 0 ? udt_ind(dlen) : 0;
    } else {
        const int32_t take = std::min(dlen, cap);
        if (in.xlat != nullptr && in.xlat->in != nullptr && take > 0)
            in.xlat->in(data, h.sqldata, take);
        else if (take > 0)
            std::memcpy(h.sqldata, data, static_cast<size_t>(take));
        *ind = dlen > cap ? udt_ind(dlen) : 0;
    }
    // From here sqllen is the text length, no longer the buffer size. After "abc" it is 3, so the
    // next three-byte value, needing 4, goes through sqli_host_grow's reallocation again.
    if (alloc)
        h.sqllen = static_cast<int32_t>(std::strlen(h.sqldata));
    return 0;
}

// Bytes (and lvarchar text) into the var-binary record the host points to.
int32_t udt_varlena(const char *data, int32_t dlen, bool null, sqlvar_struct &h, bool text, int32_t *ind,
                    sqlitcb *s)
{
    auto *v = reinterpret_cast<vlm_Varlena *>(h.sqldata);
    if (null) {
        v->vl_flags = static_cast<int16_t>(v->vl_flags | VL_NULL);
        *ind = -1;
        return 0;
    }
    // The record is reused from row to row, so a NULL mark left by an earlier value has to go
    // first.
    v->vl_flags = static_cast<int16_t>(v->vl_flags & ~VL_NULL);
    const int64_t need = static_cast<int64_t>(dlen) + (text ? 1 : 0);
    if (v->vl_dat == nullptr || v->vl_olen < need) {
        // A record that may not be reallocated is refused when too small; unlike lvarchar text,
        // its data is never cut.
        if ((v->vl_flags & VL_REALLOC) == 0)
            return udt_fail(ROW_E_SMALL, s);
        // At least one byte is requested, since a reallocation to size 0 may return null and would
        // be taken for lack of memory.
        void *p = need > INT32_MAX ? nullptr : crtv_realloc(v->vl_dat, static_cast<size_t>(std::max<int64_t>(need, 1)));
        if (p == nullptr) {
            // The old buffer is given up on failure, so both lengths and the pointer are reset
            // together and the record never points at freed memory.
            v->vl_len = 0;
            v->vl_olen = 0;
            crtv_free_if(v->vl_dat);
            v->vl_dat = nullptr;
            return udt_fail(ROW_E_NOMEM, s);
        }
        v->vl_dat = static_cast<char *>(p);
        v->vl_olen = static_cast<int32_t>(std::max<int64_t>(need, 1));
    }
    // An empty value also sets VL_NULL, but its indicator stays 0, which is what tells it from a
    // real NULL.
    if (dlen > 0)
        std::memcpy(v->vl_dat, data, static_cast<size_t>(dlen));
    else
        v->vl_flags = static_cast<int16_t>(v->vl_flags | VL_NULL);
    v->vl_len = dlen;
    if (text)
        v->vl_dat[dlen] = '\0';
    *ind = 0;
    return 0;
}

} // namespace

int32_t sqli_udt_to_host(const char *form, int32_t len, int32_t host, sqlvar_struct &h, bool alloc,
                         const sqli_text_in &in, int32_t *ind, sqlitcb *s)
{
    if (len < SQLI_UDT_HEADER)
        return udt_fail(ROW_E_BADROW, s);
    const bool null = (form[0] & 1) != 0;
    // Going through unsigned keeps a length with its top bit set positive: 0xFFFFFFFF becomes
    // 4294967295 and fails the next check instead of passing as -1. After that check the length
    // fits an int32_t.
    const int64_t dlen = static_cast<uint32_t>(ldlong(form + 1));
    if (dlen > len - SQLI_UDT_HEADER)
        return udt_fail(ROW_E_BADROW, s);
    const auto n = static_cast<int32_t>(dlen);
    const char *data = form + SQLI_UDT_HEADER;
    switch (host) {
    case SQLUDTFIXED:
    case CFIXEDBINARYTYPE:
        if (null) {
            *ind = -1;
            return 0;
        }
        // A longer value is refused, not cut; a shorter one leaves the host's remaining bytes as
        // they were.
        if (h.sqllen < n)
            return udt_fail(ROW_E_SMALL, s);
        if (n > 0)
            std::memcpy(h.sqldata, data, static_cast<size_t>(n));
        *ind = 0;
        return 0;
    case SQLLVARCHAR:
    case CLVARCHARTYPE:
        return udt_lvarchar(data, n, null, h, alloc, in, ind, s);
    case SQLUDTVAR:
    case CVARBINARYTYPE:
        return udt_varlena(data, n, null, h, false, ind, s);
    case CLVARCHARPTRTYPE:
        return udt_varlena(data, n, null, h, true, ind, s);
    // A boolean host gets 255 for NULL, 0 for an empty value, otherwise the first data byte
    // unchanged.
    case SQLBOOL:
    case CBOOLEANTYPE:
        *reinterpret_cast<unsigned char *>(h.sqldata) = null ? 255 : n > 0 ? static_cast<unsigned char>(data[0]) : 0;
        *ind = null ? -1 : 0;
        return 0;
    default:
        return udt_fail(ROW_E_HOSTTYPE, s);
    }
}
