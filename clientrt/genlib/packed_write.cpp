// Typed values written in the packed form of a target SQL type: one routine per target
// code, each converting the value on the way.
#include <cmath>
#include <cstring>

#include "core/bytes.h"
#include "core/lvx_env.h"
#include "core/tcb.h"
#include "genlib/decimal_internal.h"
#include "genlib/dt_values.h"
#include "genlib/host_services.h"
#include "genlib/packed_forms.h"
#include "genlib/value_types.h"
#include "vlmcoll.h"
#include "zq_chars.h"
#include "zq_locale.h"

namespace {

using namespace vlm_sql;

int32_t type_code_of(int32_t t) { return t & 0xFF; }
int32_t type_code_of(const value *v) { return v->v_type & 0xFF; }
bool is_null_value(const value *v) { return v->v_ind < 0; }

bool is_text_value(const value *v)
{
    if (v->v_type == CFILETYPE)
        return false;
    const int32_t c = type_code_of(v);
    return c == SQLCHAR || c == SQLNCHAR || c == SQLVARCHAR || c == SQLNVCHAR || c == SQLLVARCHAR;
}
bool is_blob_value(const value *v)
{
    return v->v_type != CFILETYPE && (type_code_of(v) == SQLBYTES || type_code_of(v) == SQLTEXT);
}
bool is_collection_kind(int32_t c) { return c == SQLSET || c == SQLMULTISET || c == SQLLIST || c == SQLCOLLECTION; }

int32_t value_text_len(const value *v)
{
    return v->v_val.vchar.vcp != nullptr && v->v_val.vchar.vlen > 0 ? v->v_val.vchar.vlen : 0;
}

// The packed DECIMAL form of *d in len bytes: the common form inline, the rest by stdecimal.
void put_packed_decimal(const dec_t *d, char *out, int32_t len)
{
    if (!dec_pack_plain(d, reinterpret_cast<uint8_t *>(out), len))
        stdecimal(d, out, len);
}

int32_t pack_fail(int32_t e)
{
    set_toerrno(e);
    return e;
}

// What a routine reports besides its status: whether it wrote a NULL (or, for CHAR, an
// empty text), which a column refusing NULL turns into -1225.
struct pack_result {
    int32_t status = 0;
    bool nullish = false;
};

pack_result pack_char(value *v, char *out, int32_t, int32_t n)
{
    if (n <= 0)
        return {0, is_null_value(v) || (is_text_value(v) && value_text_len(v) == 0)};
    const char fill = (v->v_val.vchar.vflgs & VCHAR_NULLFILL) != 0 ? '\0' : ' ';
    if (is_null_value(v)) {
        out[0] = '\0';
        packed_fill(out + 1, fill, static_cast<size_t>(n - 1));
        return {0, true};
    }
    if (is_text_value(v)) {
        const char *src = v->v_val.vchar.vcp;
        const int32_t len = value_text_len(v);
        if (get_ansimode() != 0 && len > n) {
            int32_t trimmed = len;
            while (trimmed > 0 && src[trimmed - 1] == ' ')
                --trimmed;
            if (trimmed > n)
                return {pack_fail(packed_err::ansi_cut), false};
        }
        const int32_t take = len <= n ? len : mb_whole_prefix(src, len, n);
        if (take > 0)
            packed_copy(out, src, static_cast<size_t>(take));
        // Bytes of a character the limit cut become blanks, as the rest of the field.
        const char tail = len > n ? ' ' : fill;
        const int32_t cut_end = len < n ? len : n;
        packed_fill(out + take, tail, static_cast<size_t>(cut_end - take));
        packed_fill(out + cut_end, fill, static_cast<size_t>(n - cut_end));
        return {0, len == 0};
    }
    return {rvalstr(v, out, n, 1), false};
}

// A value that is not a text, as its display text in a VARCHAR of at most m bytes.  Out of
// line, as the other rare paths: the routines built into rvaldata keep a small frame.
[[gnu::noinline]] pack_result pack_varchar_shown(value *v, char *out, int32_t m)
{
    packed_fill(out + 1, 0, static_cast<size_t>(m));
    char text[256];
    const int32_t rc = rvalstr(v, text, m, 1);
    if (rc != 0)
        return {rc, false};
    int32_t len = m;
    while (len > 0 && text[len - 1] == ' ')
        --len;
    std::memcpy(out + 1, text, static_cast<size_t>(len));
    *reinterpret_cast<unsigned char *>(out) = static_cast<unsigned char>(len);
    return {};
}

pack_result pack_varchar(value *v, char *out, int32_t, int32_t n)
{
    const int32_t m = n & 0xFF;
    auto *len_byte = reinterpret_cast<unsigned char *>(out);
    if (is_null_value(v)) {
        *len_byte = 1;
        packed_fill(out + 1, 0, static_cast<size_t>(m));
        return {0, true};
    }
    if (is_text_value(v)) {
        const char *src = v->v_val.vchar.vcp;
        const int32_t len = value_text_len(v);
        if (get_ansimode() != 0 && len > m)
            return {pack_fail(packed_err::ansi_cut), false};
        const int32_t take = len <= m ? len : mb_whole_prefix(src, len, m);
        if (take > 0)
            packed_copy(out + 1, src, static_cast<size_t>(take));
        const int32_t kept = len < m ? len : m;
        packed_fill(out + 1 + take, ' ', static_cast<size_t>(kept - take));
        packed_fill(out + 1 + kept, 0, static_cast<size_t>(m - kept));
        *len_byte = static_cast<unsigned char>(kept);
        return {};
    }
    return pack_varchar_shown(v, out, m);
}

[[gnu::noinline]] pack_result pack_lvarchar(value *v, char *out, int32_t, int32_t)
{
    if (is_null_value(v) || (is_text_value(v) && v->v_val.vchar.vcp == nullptr)) {
        stvardata(out, nullptr, 0, 1);
        return {0, true};
    }
    if (is_text_value(v)) {
        const char *src = v->v_val.vchar.vcp;
        int32_t len = value_text_len(v);
        if (type_code_of(v) != SQLLVARCHAR && len > lvarchar_pack_max) {
            if (get_ansimode() != 0)
                return {pack_fail(packed_err::ansi_cut), false};
            len = mb_whole_prefix(src, len, lvarchar_pack_max);
        }
        stvardata(out, src, len, 0);
        return {};
    }
    const int32_t c = type_code_of(v);
    const bool shown = v->v_type != CFILETYPE &&
                       ((c <= SQLSERIAL8 && (v->v_type & SQLDISTINCT) == 0) || c == SQLREFSER8 ||
                        c == SQLBOOL);
    if (!shown)
        return {pack_fail(value_err::noconv), false};
    char text[96];
    const int32_t rc = rvalstr(v, text, 80, 1);
    if (rc != 0)
        return {rc, false};
    int32_t len = 80;
    while (len > 0 && text[len - 1] == ' ')
        --len;
    stvardata(out, text, len, 0);
    return {};
}

[[gnu::noinline]] pack_result pack_bool(value *v, char *out, int32_t, int32_t)
{
    const bool has_bytes = v->v_val.vchar.vcp != nullptr;
    if (is_null_value(v) || ((is_text_value(v) || type_code_of(v) == SQLBOOL) && !has_bytes)) {
        stvardata(out, nullptr, 0, 1);
        return {0, true};
    }
    char b = 0;
    if (type_code_of(v) == SQLBOOL && v->v_type != CFILETYPE) {
        b = v->v_val.vchar.vcp[0];
    } else if (is_text_value(v)) {
        if (const int32_t rc = tobool(v, &b); rc != 0)
            return {rc, false};
    } else {
        return {pack_fail(value_err::noconv), false};
    }
    stvardata(out, &b, 1, 0);
    return {};
}

// A number already of an integer type and in range goes without a conversion (and so
// without a look-up of the thread's status).
bool integer_in_range(const value *v, int32_t lo, int32_t hi)
{
    if (is_null_value(v) || v->v_type == CFILETYPE)
        return false;
    const int32_t c = type_code_of(v);
    if (c == SQLSMALLINT)
        return v->v_val.vint >= lo && v->v_val.vint <= hi && v->v_val.vint != -32768;
    if (c == SQLINT || c == SQLSERIAL || c == SQLDATE)
        return v->v_val.vlng >= lo && v->v_val.vlng <= hi && v->v_val.vlng != INT32_MIN;
    return false;
}
int32_t integer_value(const value *v) { return type_code_of(v) == SQLSMALLINT ? v->v_val.vint : v->v_val.vlng; }

pack_result pack_smallint(value *v, char *out, int32_t, int32_t)
{
    if (integer_in_range(v, -32767, 32767)) {
        packed_put_short(integer_value(v), out);
        return {};
    }
    const int32_t x = toint(v);
    packed_put_short(x, out);
    return {get_toerrno(), is_null_value(v)};
}

pack_result pack_integer(value *v, char *out, int32_t, int32_t)
{
    if (integer_in_range(v, INT32_MIN + 1, INT32_MAX)) {
        packed_put_long(integer_value(v), out);
        return {};
    }
    packed_put_long(tolong(v), out);
    return {get_toerrno(), is_null_value(v)};
}

pack_result pack_date(value *v, char *out, int32_t, int32_t)
{
    if (type_code_of(v) != SQLDATETIME && integer_in_range(v, -693594, 2958464)) {
        packed_put_long(integer_value(v), out);
        return {};
    }
    packed_put_long(todate(v), out);
    return {get_toerrno(), is_null_value(v)};
}

[[gnu::noinline]] pack_result pack_int8(value *v, char *out, int32_t, int32_t)
{
    vlm_int8_t x;
    const int32_t rc = toint8(v, &x);
    if (rc == value_err::notcb)
        return {rc, false};
    stint8(&x, out);
    return {rc, x.sign == INT8_SIGN_NULL};
}

int32_t thread_float_mode() { return get_fltmode_tcb(rt_check_alltcb()); }

[[gnu::noinline]] pack_result pack_smallfloat(value *v, char *out, int32_t, int32_t)
{
    int16_t null = 0;
    const double d = todblnull(v, &null);
    if (const int32_t rc = get_toerrno(); rc != 0)
        return {rc, false};
    if (null == 0) {
        const double m = std::fabs(d);
        if (rdblfinite(d) == 0 || (m != 0 && (m > 3.4028235e38 || m < 1.401298464324817e-45)))
            return {pack_fail(value_err::fltrange), false};
    }
    stfltnull_peer(static_cast<float>(d), out, null, thread_float_mode());
    return {0, null != 0};
}

[[gnu::noinline]] pack_result pack_float(value *v, char *out, int32_t, int32_t)
{
    int16_t null = 0;
    const double d = todblnull(v, &null);
    if (const int32_t rc = get_toerrno(); rc != 0)
        return {rc, false};
    if (null == 0 && rdblfinite(d) == 0)
        return {pack_fail(value_err::notfinite), false};
    stdblnull_peer(d, out, null, thread_float_mode());
    return {0, null != 0};
}

// Whether DECIMAL digits fit precision word w as chkprec decides it, without the general
// reading of the digits: 1 they fit, 0 they do not, -1 when chkprec must decide (a value to
// round, a floating scale, digits not in the normal form).
int32_t prec_fit(const dec_t *d, int32_t w)
{
    const int32_t c = d->dec_ndgts;
    const int32_t s = w & 0xFF;
    if (c < 1 || c > DECSIZE || s == DEC_SCALE_FLOAT)
        return -1;
    const auto *g = reinterpret_cast<const uint8_t *>(d->dec_dgts);
    if (g[0] == 0 || g[c - 1] == 0)
        return -1;
    // Digits after the point and digits in all, as decprec counts them.
    const int32_t f = g[c - 1] % 10 == 0 ? 1 : 0;
    const int32_t after = 2 * (c - d->dec_exp) - f;
    int32_t digits = 2 * c - f - (g[0] < 10 ? 1 : 0);
    if (after < 0)
        digits -= after;
    const int32_t scale = after > 0 ? after : 0;
    if (s < scale)
        return -1;
    const int32_t prec = digits > scale ? digits : scale;
    return ((w >> 8) & 0xFF) - s < prec - scale ? 0 : 1;
}

pack_result pack_decimal(value *v, char *out, int32_t t, int32_t n)
{
    dec_t conv;
    // A DECIMAL already in its column's form goes without a conversion, and without a copy
    // (whose digits, read back at once in words, would wait on the stores of the copy).
    const dec_t *d = &conv;
    int32_t rc = 0;
    if (!is_null_value(v) && v->v_type != CFILETYPE && type_code_of(v) == type_code_of(t))
        d = &v->v_val.vdecstruct.vdec;
    else
        rc = type_code_of(t) == SQLMONEY ? tomoney(v, &conv) : todecimal(v, &conv);
    if (rc != 0)
        return {rc, false};
    const bool null = DEC_IS_NULL(d);
    if (!null) {
        const int32_t fit = prec_fit(d, n);
        if (fit < 0 && d != &conv) {
            // chkprec rounds what it checks: the value's own digits stay as they are.
            conv = *d;
            d = &conv;
        }
        if (fit == 0 || (fit < 0 && chkprec(&conv, n) != 0))
            return {pack_fail(value_err::decprec), false};
    }
    put_packed_decimal(d, out, packed_decimal_bytes(n));
    return {0, null};
}

// True when DATETIME digits of a qualifier from YEAR to DAY or later, laid out from the
// qualifier's first pair, pass every field check of chkdtdigits; false leaves the decision
// to it.  Whole pairs, without spreading the digits into the general pair buffer.
bool datetime_fields_ok(const dec_t *d, int32_t q)
{
    const int32_t l = TU_END(q);
    if (TU_START(q) != TU_YEAR || l < TU_DAY || l > TU_F5 || d->dec_pos != DEC_POS_POS ||
        d->dec_ndgts < 1 || d->dec_ndgts > DECSIZE || d->dec_exp != dt_pair_exponent(q))
        return false;
    // The pairs read in place; those past the digit count are zero.
    const auto *g = reinterpret_cast<const uint8_t *>(d->dec_dgts);
    const int32_t nd = d->dec_ndgts;
    const auto pair = [g, nd](int32_t i) -> int32_t { return i < nd ? g[i] : 0; };
    const int32_t year = pair(0) * 100 + pair(1);
    const int32_t month = pair(2);
    const int32_t day = pair(3);
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        (day > 28 && day > rmonthdays(month, year, true, true)))
        return false;
    // HOUR, MINUTE, SECOND and the fraction pairs.
    static constexpr uint8_t top[] = {23, 59, 59, 99, 99, 99};
    for (int32_t u = TU_HOUR, at = 4; u <= l + 1; u += 2, ++at)
        if (pair(at) > top[(u - TU_HOUR) / 2])
            return false;
    return true;
}

pack_result pack_datetime_converted(value *v, char *out, int32_t t, int32_t n);

pack_result pack_datetime(value *v, char *out, int32_t t, int32_t n)
{
    // Digits already of the column's qualifier need no extension, only the checks.
    const int32_t kind = type_code_of(t) == SQLDATETIME ? DT_KIND_DATETIME : DT_KIND_INTERVAL;
    if (!is_null_value(v) && v->v_type != CFILETYPE && type_code_of(v) == type_code_of(t) && v->v_prec == n &&
        chkqual(kind, n) == 0 &&
        ((kind == DT_KIND_DATETIME && datetime_fields_ok(&v->v_val.vdecstruct.vdec, n)) ||
         chkdtdigits(&v->v_val.vdecstruct.vdec, n, kind == DT_KIND_DATETIME ? 1 : 0) == 0)) {
        put_packed_decimal(&v->v_val.vdecstruct.vdec, out, packed_decimal_bytes(n));
        return {};
    }
    return pack_datetime_converted(v, out, t, n);
}

// A value converted to the column's qualifier first.
[[gnu::noinline]] pack_result pack_datetime_converted(value *v, char *out, int32_t t, int32_t n)
{
    if (rt_check_alltcb() == nullptr)
        return {value_err::notcb, false};
    dtime_t dt;
    if (type_code_of(t) == SQLDATETIME) {
        todatetime(v, &dt, n);
    } else {
        intrvl_t in;
        tointerval(v, &in, n);
        dt.dt_qual = in.in_qual;
        dt.dt_dec = in.in_dec;
    }
    if (const int32_t rc = get_toerrno(); rc != 0)
        return {rc, false};
    stdecimal(&dt.dt_dec, out, packed_decimal_bytes(n));
    return {0, DEC_IS_NULL(&dt.dt_dec)};
}

[[gnu::noinline]] pack_result pack_blob(value *v, char *out, int32_t t, int32_t)
{
    if (!is_blob_value(v))
        return {pack_fail(value_err::blob), false};
    if (rt_check_gen() == nullptr)
        return {value_err::notcb, false};
    if (is_null_value(v)) {
        value null;
        nullblobval(&null, t);
        tblobstore(&null.v_val.vtblob, out);
        return {0, true};
    }
    tblobstore(&v->v_val.vtblob, out);
    return {};
}

[[gnu::noinline]] pack_result pack_collection(value *v, char *out, int32_t t, int32_t)
{
    if (v->v_type != CFILETYPE && type_code_of(v) == SQLNULL)
        v->v_ind = -1;
    if (is_null_value(v))
        nullcollval(v, t);
    const int32_t vc = type_code_of(v), tc = type_code_of(t);
    if (v->v_type == CFILETYPE || (vc != tc && !(is_collection_kind(vc) && is_collection_kind(tc))))
        return {pack_fail(value_err::coll), false};
    alltcb *root = rt_check_alltcb();
    if (root == nullptr)
        return {value_err::notcb, false};
    // The image carries the elements as they stand: changes are materialised first.
    if ((v->v_val.vcollection.cl_flags & COLL_ISNULL) == 0)
        if (const int32_t rc = vlm_coll_tuple(&v->v_val.vcollection); rc != 0)
            return {rc, false};
    if (const int32_t rc = vlm_coll_hash(&v->v_val.vcollection); rc != 0)
        return {rc, false};
    stcollection(&v->v_val.vcollection, out, get_srvflag_tcb(root) > 0 ? 1 : 0);
    return {0, (v->v_val.vcollection.cl_flags & COLL_ISNULL) != 0};
}

[[gnu::noinline]] pack_result pack_opaque(value *v, char *out, int32_t t, int32_t)
{
    if (v->v_type == CFILETYPE || type_code_of(v) != type_code_of(t))
        return {pack_fail(value_err::noconv), false};
    if (is_null_value(v)) {
        stvardata(out, nullptr, 0, 1);
        return {0, true};
    }
    stvardata(out, v->v_val.vchar.vcp, value_text_len(v), 0);
    return {};
}

using pack_fn = pack_result (*)(value *v, char *out, int32_t t, int32_t n);

// One target code's routine with the checks around it.  Named by the switch of rvaldata for
// each code, so that the routine is built into it rather than called through a table.
template <pack_fn Pack> int32_t run_packer(value *v, char *out, int32_t t, int32_t n)
{
    constexpr bool blob = Pack == pack_blob;   // a blob descriptor takes its own NULL rules
    const bool refuses_null = (t & SQLNOTNULLABLE) != 0;
    if constexpr (!blob) {
        if (is_null_value(v) && refuses_null)
            return packed_err::not_null;
        if (is_blob_value(v))
            return value_err::blob;
    }
    const pack_result r = Pack(v, out, t, n);
    if (r.status != 0)
        return r.status;
    return refuses_null && r.nullish && !blob ? packed_err::not_null : 0;
}

} // namespace

int32_t mb_whole_prefix(const char *p, int32_t len, int32_t limit)
{
    if (limit >= len)
        return len;
    // Only a cut needs the locale: make sure the thread has it bound.
    if (get_lvx_locale() == nullptr)
        lvx_init();
    auto *loc = static_cast<zq_locale *>(get_lvx_locale());
    if (loc == nullptr || loc->single_byte != 0)
        return limit;
    int32_t at = 0;
    while (at < limit) {
        int32_t n = zq_full_mblen(loc, reinterpret_cast<const unsigned char *>(p + at), len - at);
        if (n <= 0)
            n = 1;
        if (at + n > limit)
            break;
        at += n;
    }
    return at;
}

void stvardata(char *out, const char *bytes, int32_t len, int32_t isnull)
{
    out[0] = static_cast<char>(isnull != 0 ? 1 : 0);
    if (isnull != 0 || len < 0)
        len = 0;
    packed_put_long(len, out + 1);
    if (len > 0)
        std::memcpy(out + vardata_head, bytes, static_cast<size_t>(len));
}

extern "C" VLM_API int32_t rvaldata(value *v, char *out, int32_t t, int32_t n)
{
    switch (type_code_of(t)) {
    case SQLCHAR: case SQLNCHAR:
        return run_packer<pack_char>(v, out, t, n);
    case SQLVARCHAR: case SQLNVCHAR:
        return run_packer<pack_varchar>(v, out, t, n);
    case SQLLVARCHAR:
        return run_packer<pack_lvarchar>(v, out, t, n);
    case SQLBOOL:
        return run_packer<pack_bool>(v, out, t, n);
    case SQLSMALLINT:
        return run_packer<pack_smallint>(v, out, t, n);
    case SQLINT: case SQLSERIAL:
        return run_packer<pack_integer>(v, out, t, n);
    case SQLDATE:
        return run_packer<pack_date>(v, out, t, n);
    case SQLINT8: case SQLSERIAL8:
        return run_packer<pack_int8>(v, out, t, n);
    case SQLSMALLFLOAT:
        return run_packer<pack_smallfloat>(v, out, t, n);
    case SQLFLOAT:
        return run_packer<pack_float>(v, out, t, n);
    case SQLDECIMAL: case SQLMONEY:
        return run_packer<pack_decimal>(v, out, t, n);
    case SQLDATETIME: case SQLINTERVAL:
        return run_packer<pack_datetime>(v, out, t, n);
    case SQLBYTES: case SQLTEXT:
        return run_packer<pack_blob>(v, out, t, n);
    case SQLSET: case SQLMULTISET: case SQLLIST: case SQLCOLLECTION: case SQLROW:
        return run_packer<pack_collection>(v, out, t, n);
    case SQLUDTVAR: case SQLUDTFIXED:
        return run_packer<pack_opaque>(v, out, t, n);
    default:
        return packed_err::no_form;
    }
}
