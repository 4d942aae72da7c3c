// Typed values: host variables into values and back, and the scalar conversions of a value
// to each machine and SQL form.  Every conversion sets the thread's conversion status to 0
// first and to the error it meets.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/gentcb.h"
#include "core/tcb.h"
#include "genlib/decimal_internal.h"
#include "genlib/dt_values.h"
#include "genlib/int8_service.h"
#include "genlib/value_types.h"
#include "oslib/crt_vector.h"
#include "vlmdate.h"

namespace {

using namespace vlm_sql;

// Values move here between host objects and their internal form, a type word, an indicator and a
// union of contents. rcvarval builds a value, mostly by borrowing the caller's pointers, and
// rvalcvar stores one: it tries the direct copy first, then picks a scalar conversion by host
// type. Errors travel through the thread's conversion status, which each conversion resets, so the
// status must be read before the next conversion runs. Text output goes its own way and sets
// status and indicator itself. An indicator is -1 for NULL, 0 for a clean store, and positive for
// an error or for the full length of cut text.
constexpr int32_t long_null = INT32_MIN;
constexpr int32_t short_null = -32768;

// Records the error and hands it back, so that a caller can report and return in one statement.
int32_t fail(int32_t e)
{
    set_toerrno(e);
    return e;
}

// Bits above the low byte are flags. rcvarval may also leave the host code CFILETYPE in v_type,
// which is why many tests compare the whole word with it before using this code.
int32_t code_of(const value *v) { return v->v_type & 0xFF; }

bool is_text_code(int32_t c)
{
    return c == SQLCHAR || c == SQLNCHAR || c == SQLVARCHAR || c == SQLNVCHAR || c == SQLLVARCHAR;
}
bool is_text(const value *v) { return v->v_type != CFILETYPE && is_text_code(code_of(v)); }
bool is_blob(const value *v) { return v->v_type != CFILETYPE && (code_of(v) == SQLBYTES || code_of(v) == SQLTEXT); }
bool is_opaque_or_bool(const value *v)
{
    const int32_t c = code_of(v);
    return c == SQLUDTVAR || c == SQLUDTFIXED || c == SQLBOOL;
}
// Relies on these codes being consecutive; ROW lies inside the range as well.
bool is_coll_code(int32_t c) { return c >= SQLSET && c <= SQLCOLLECTION; }
// Exactly -1 means NULL inside a value, whereas rcvarval takes any negative host indicator as NULL
// and stores -1.
bool is_null(const value *v) { return v->v_ind == -1; }

// A value's text with a terminator: in a local area, or in an allocation for long texts.
class terminated_text {
public:
    // Copies the text because the parsers called with it get no length. A negative length counts
    // as 0, and a missing buffer gives empty text.
    explicit terminated_text(const value *v)
    {
        const int32_t n = v->v_val.vchar.vlen < 0 ? 0 : v->v_val.vchar.vlen;
        char *dst = local_;
        // Up to 39 bytes fit the local area beside the terminator; 40 or more go to the heap.
        if (n >= static_cast<int32_t>(sizeof local_)) {
            heap_ = static_cast<char *>(crtv_malloc(static_cast<size_t>(n) + 1));
            dst = heap_;
        }
        // text_ stays null when the allocation failed. Callers must test get() for that, and they
        // report it as value_err::notcb.
        if (dst == nullptr)
            return;
        if (n > 0 && v->v_val.vchar.vcp != nullptr)
            std::memcpy(dst, v->v_val.vchar.vcp, static_cast<size_t>(n));
        dst[v->v_val.vchar.vcp != nullptr ? n : 0] = '\0';
        text_ = dst;
    }
    ~terminated_text() { crtv_free_if(heap_); }
    // A copy would point into the other object's local area or free the same heap block twice.
    terminated_text(const terminated_text &) = delete;
    terminated_text &operator=(const terminated_text &) = delete;
    const char *get() const { return text_; }

private:
    char local_[40];
    char *heap_ = nullptr;
    const char *text_ = nullptr;
};

// Also true for empty text and for a missing buffer, which todblnull then treats as NULL.
bool all_blank(const value *v)
{
    const char *p = v->v_val.vchar.vcp;
    for (int32_t i = 0; p != nullptr && i < v->v_val.vchar.vlen; ++i)
        if (p[i] != ' ')
            return false;
    return true;
}

// The error a type without a conversion to numbers and dates gives.
int32_t wrong_type(const value *v) { return is_blob(v) ? value_err::blob : value_err::noconv; }

void dec_null(dec_t *d) { DEC_SET_NULL(d); }

void copy_collection(const value *v, void *h)
{
    auto *c = static_cast<vlm_collection_t *>(h);
    *c = v->v_val.vcollection;
    // The copy shares the pointers of the value. Clearing the ownership bits keeps the host's copy
    // from being marked as owner of memory that the value still refers to.
    c->cl_flags &= ~(COLL_OWNS_TYPEINFO | COLL_OWNS_DATA);
}

int32_t text_len_to_nul(const char *p, int32_t n)
{
    // The search stops at n bytes, so a full buffer without a terminator gives n and is not read
    // past its end. n must not be negative.
    const void *z = std::memchr(p, '\0', static_cast<size_t>(n));
    return z != nullptr ? static_cast<int32_t>(static_cast<const char *>(z) - p) : n;
}

} // namespace

// Gives 0 for infinities and for NaN, which includes the all-0xFF NULL pattern of a double.
int32_t rdblfinite(double d) { return std::isfinite(d) ? 1 : 0; }

// The value as a 4-byte integer; NULL gives INT32_MIN.
extern "C" VLM_API int32_t tolong(value *v)
{
    set_toerrno(0);
    if (is_null(v))
        return long_null;
    int32_t out = long_null;
    switch (code_of(v)) {
    case SQLSMALLINT:
        return v->v_val.vint;
    case SQLINT: case SQLSERIAL: case SQLDATE:
        // The smallest integer is reserved for NULL, so a value that is not flagged NULL but
        // contains it is an error.
        if (v->v_val.vlng == long_null)
            fail(value_err::integer);
        return v->v_val.vlng;
    case SQLINT8: case SQLSERIAL8:
        if (vlm_int8tolong(&v->v_val.vint8, &out) != 0)
            fail(value_err::integer);
        return out;
    case SQLCHAR: case SQLNCHAR: case SQLVARCHAR: case SQLNVCHAR: case SQLLVARCHAR:
    case SQLDECIMAL: case SQLMONEY: case SQLFLOAT: case SQLSMALLFLOAT: {
        if (v->v_type == CFILETYPE)
            break;
        dec_t d;
        // Set to NULL beforehand because todecimal can succeed without writing the result: text
        // with a null pointer returns 0 and leaves d alone.
        dec_null(&d);
        // todecimal has already recorded its error, so the status is not set again here.
        if (todecimal(v, &d) != 0)
            return long_null;
        if (dectolong(&d, &out) != 0)
            fail(value_err::integer);
        return out;
    }
    default:
        break;
    }
    fail(wrong_type(v));
    return long_null;
}

// The value as a 2-byte integer held in an int; NULL gives -32768.  An out-of-range value
// is still returned with -1214.
extern "C" VLM_API int32_t toint(value *v)
{
    set_toerrno(0);
    if (is_null(v))
        return short_null;
    // Refused before tolong is reached, so that the result is the 2-byte NULL and not the 4-byte
    // one.
    if (is_blob(v) || is_opaque_or_bool(v)) {
        fail(wrong_type(v));
        return short_null;
    }
    if (code_of(v) == SQLSMALLINT && v->v_type != CFILETYPE) {
        if (v->v_val.vint == short_null)
            fail(value_err::smallint);
        return v->v_val.vint;
    }
    const int32_t l = tolong(v);
    if (get_toerrno() != 0)
        return l;
    // -32768 is excluded as the NULL mark. An INTEGER of 40000 comes back as 40000 with the status
    // set, so the caller has to look at the status and not just at the result.
    if (l < -32767 || l > 32767)
        fail(value_err::smallint);
    return l;
}

// The value as a DATE day number; NULL gives INT32_MIN.
extern "C" VLM_API int32_t todate(value *v)
{
    set_toerrno(0);
    if (is_null(v))
        return long_null;
    int32_t day = long_null;
    if (is_text(v)) {
        int32_t n = v->v_val.vchar.vcp != nullptr ? v->v_val.vchar.vlen : 0;
        // Trailing blanks are dropped for the comparison with "today" alone; the parser below
        // still gets the whole text. The length test keeps longer words that begin with "today"
        // from matching.
        while (n > 0 && v->v_val.vchar.vcp[n - 1] == ' ')
            --n;
        if (n == 5 && strncasecmp(v->v_val.vchar.vcp, "today", 5) == 0) {
            rtoday(&day);
            return day;
        }
        terminated_text t(v);
        if (t.get() == nullptr) {
            fail(value_err::notcb);
            return long_null;
        }
        const int32_t rc = rstrdate(t.get(), &day);
        if (rc != 0) {
            fail(rc);
            return day;
        }
    } else if (code_of(v) == SQLDATETIME && v->v_type != CFILETYPE) {
        // The value's v_prec is its qualifier and tells rdttodate which fields the digits stand
        // for.
        const int32_t rc = rdttodate(&v->v_val.vdecstruct.vdec, v->v_prec, &day);
        if (rc != 0) {
            fail(rc);
            return day;
        }
    } else if (is_blob(v) || is_opaque_or_bool(v)) {
        fail(wrong_type(v));
        return long_null;
    } else {
        // Any number is taken as a day number. tolong resets the status, so testing it right
        // afterwards shows this conversion's error and no older one.
        day = tolong(v);
        if (get_toerrno() != 0)
            return day;
    }
    // The NULL mark lies below the range and has to be let through on its own. A day out of range
    // is still returned, with the error in the status.
    if (day != long_null && (day < -693594 || day > 2958464))
        fail(value_err::date_range);
    return day;
}

// Does not test for NULL: todblnull and rvalcvar deal with it before they call. Since 0 is also a
// valid result, failure can be told by the status alone.
double todbl(value *v)
{
    set_toerrno(0);
    double d = 0;
    if (v->v_type == CFILETYPE) {
        fail(value_err::noconv);
        return 0;
    }
    switch (code_of(v)) {
    case SQLSMALLINT: return v->v_val.vint;
    case SQLINT: case SQLSERIAL: case SQLDATE: return v->v_val.vlng;
    case SQLFLOAT: return v->v_val.vdub;
    case SQLSMALLFLOAT: return v->v_val.vflo;
    case SQLDECIMAL: case SQLMONEY:
        if (const int32_t rc = dectodbl(&v->v_val.vdecstruct.vdec, &d); rc != 0)
            fail(rc);
        return d;
    case SQLINT8: case SQLSERIAL8:
        if (const int32_t rc = vlm_int8todbl(&v->v_val.vint8, &d); rc != 0)
            fail(rc);
        return d;
    case SQLCHAR: case SQLNCHAR: case SQLVARCHAR: case SQLNVCHAR: case SQLLVARCHAR: {
        terminated_text t(v);
        if (t.get() == nullptr) {
            fail(value_err::notcb);
            return 0;
        }
        if (const int32_t rc = rstod(t.get(), &d); rc != 0) {
            fail(rc);
            return 0;
        }
        return d;
    }
    default:
        fail(wrong_type(v));
        return 0;
    }
}

// The value as a double; *isnull 1 for NULL and for empty or blank text.
extern "C" VLM_API double todblnull(value *v, int16_t *isnull)
{
    set_toerrno(0);
    // Blank text is sorted out before todbl is called, so it gives 0.0 with status 0 instead of
    // going to the number parser.
    const bool null = is_null(v) || (is_text(v) && all_blank(v));
    if (isnull != nullptr)
        *isnull = null ? 1 : 0;
    return null ? 0.0 : todbl(v);
}

namespace {

int32_t to_dec(value *v, dec_t *d, bool money)
{
    set_toerrno(0);
    if (is_null(v)) {
        dec_null(d);
        return 0;
    }
    int32_t rc = 0;
    // No case is -1, so a CFILETYPE value falls to the default and is refused, whatever its low
    // byte happens to be.
    switch (v->v_type == CFILETYPE ? -1 : code_of(v)) {
    case SQLCHAR: case SQLNCHAR: case SQLVARCHAR: case SQLNVCHAR: case SQLLVARCHAR: {
        const char *p = v->v_val.vchar.vcp;
        if (p == nullptr)
            return 0;
        // Money text first loses its locale symbols in lvx_moneytonum and is then parsed as a
        // plain number. No more than 80 bytes of the source are passed on.
        if (money) {
            char num[96];
            const int32_t n = v->v_val.vchar.vlen < 80 ? v->v_val.vchar.vlen : 80;
            if (lvx_moneytonum(p, n, num, sizeof num) != 0 ||
                deccvasc(num, static_cast<int32_t>(std::strlen(num)), d) != 0)
                rc = value_err::notnum;
        } else if (deccvasc(p, v->v_val.vchar.vlen, d) != 0) {
            rc = value_err::notnum;
        }
        break;
    }
    case SQLSMALLINT: rc = deccvint(v->v_val.vint, d); break;
    // A DATE converts by its day number, just like an integer.
    case SQLINT: case SQLSERIAL: case SQLDATE: rc = deccvlong(v->v_val.vlng, d); break;
    case SQLFLOAT: rc = deccvdbl(v->v_val.vdub, d); break;
    case SQLSMALLFLOAT: rc = deccvflt(v->v_val.vflo, d); break;
    case SQLDECIMAL: case SQLMONEY: deccopy(&v->v_val.vdecstruct.vdec, d); break;
    case SQLINT8: case SQLSERIAL8: rc = vlm_int8todec(&v->v_val.vint8, d); break;
    default:
        dec_null(d);
        // *d is NULL by now, so a refused type leaves a defined decimal behind as well as the
        // error.
        return fail(wrong_type(v));
    }
    return rc != 0 ? fail(rc) : 0;
}

} // namespace

// The value as a DECIMAL in *d.  The status.
extern "C" VLM_API int32_t todecimal(value *v, dec_t *d) { return to_dec(v, d, false); }
int32_t tomoney(value *v, dec_t *d) { return to_dec(v, d, true); }

int32_t toint8(value *v, vlm_int8_t *out)
{
    // Without a control block there is nowhere to record a status, so the error is returned alone
    // and *out is not written. rvalcvar has a matching test.
    if (rt_check_alltcb() == nullptr)
        return value_err::notcb;
    set_toerrno(0);
    auto null = [out] { out->data[0] = out->data[1] = 0; out->sign = INT8_SIGN_NULL; };
    if (is_null(v)) {
        null();
        return 0;
    }
    int32_t rc = 0;
    switch (v->v_type == CFILETYPE ? -1 : code_of(v)) {
    case SQLCHAR: case SQLNCHAR: case SQLVARCHAR: case SQLNVCHAR: case SQLLVARCHAR: {
        terminated_text t(v);
        if (t.get() == nullptr)
            return fail(value_err::notcb);
        rc = vlm_int8cvasc(t.get(), static_cast<int32_t>(std::strlen(t.get())), out);
        break;
    }
    case SQLSMALLINT: rc = vlm_int8cvint(v->v_val.vint, out); break;
    case SQLINT: case SQLSERIAL: case SQLDATE: rc = vlm_int8cvlong(v->v_val.vlng, out); break;
    case SQLFLOAT: rc = vlm_int8cvdbl(v->v_val.vdub, out); break;
    case SQLSMALLFLOAT: rc = vlm_int8cvflt(v->v_val.vflo, out); break;
    case SQLDECIMAL: case SQLMONEY: rc = vlm_int8cvdec(&v->v_val.vdecstruct.vdec, out); break;
    case SQLINT8: case SQLSERIAL8: *out = v->v_val.vint8; break;
    default:
        null();
        return fail(wrong_type(v));
    }
    return rc != 0 ? fail(rc) : 0;
}

// Text converts when it is exactly one character, T or F in either case; "true" or "1" gives
// value_err::noconv. *out is left unwritten on failure, and NULL gives the 0xFF that risnull looks
// for.
int32_t tobool(value *v, char *out)
{
    set_toerrno(0);
    if (is_null(v)) {
        *out = static_cast<char>(0xFF);
        return 0;
    }
    if (is_text(v) && v->v_val.vchar.vlen == 1 && v->v_val.vchar.vcp != nullptr) {
        switch (v->v_val.vchar.vcp[0]) {
        case 'T': case 't': *out = 1; return 0;
        case 'F': case 'f': *out = 0; return 0;
        default: break;
        }
    } else if (code_of(v) == SQLBOOL && v->v_val.vchar.vcp != nullptr) {
        *out = v->v_val.vchar.vcp[0] != 0 ? 1 : 0;
        return 0;
    }
    return fail(value_err::noconv);
}

// The value as a DATETIME of qualifier qual (0: the value's own) in *dt; status in the
// thread's conversion status.
extern "C" VLM_API void todatetime(value *v, dtime_t *dt, int32_t qual)
{
    // This return sets no status and leaves *dt as it was.
    if (rt_check_alltcb() == nullptr)
        return;
    set_toerrno(0);
    const int32_t q = qual != 0 ? qual : v->v_prec;
    // The qualifier is stored before the value is looked at, so it is set for NULL and after a
    // failed conversion too.
    dt->dt_qual = static_cast<int16_t>(q);
    dec_t *out = &dt->dt_dec;
    if (is_null(v)) {
        dec_null(out);
        return;
    }
    int32_t rc = 0;
    if (is_text(v)) {
        terminated_text t(v);
        rc = t.get() == nullptr ? value_err::notcb : rstrdtime(t.get(), out, q);
    } else if (v->v_type != CFILETYPE && code_of(v) == SQLDATE) {
        rc = rdatetodt(v->v_val.vlng, out, q);
    } else if (v->v_type != CFILETYPE && code_of(v) == SQLDATETIME) {
        // Both qualifiers and the digits are checked before rdtextend uses them. Each step runs
        // after the success of the one before it, so rc keeps the first error.
        rc = chkqual(DT_KIND_DATETIME, v->v_prec);
        if (rc == 0)
            rc = chkqual(DT_KIND_DATETIME, q);
        if (rc == 0)
            rc = chkdtdigits(&v->v_val.vdecstruct.vdec, v->v_prec, 1);
        if (rc == 0)
            rc = rdtextend(&v->v_val.vdecstruct.vdec, v->v_prec, out, q);
    } else {
        dec_null(out);
        rc = wrong_type(v);
    }
    // Sets the final status, success included, over anything the called routines may have left
    // there.
    set_toerrno(rc);
}

// The value as an INTERVAL of qualifier qual (0: the value's own) in *in; status in the
// thread's conversion status.
extern "C" VLM_API void tointerval(value *v, intrvl_t *in, int32_t qual)
{
    set_toerrno(0);
    const int32_t q = qual != 0 ? qual : v->v_prec;
    in->in_qual = static_cast<int16_t>(q);
    dec_t *out = &in->in_dec;
    if (is_null(v)) {
        dec_null(out);
        return;
    }
    int32_t rc = 0;
    if (is_text(v)) {
        terminated_text t(v);
        rc = t.get() == nullptr ? value_err::notcb : rstrinv(t.get(), out, q);
    } else if (v->v_type != CFILETYPE && code_of(v) == SQLDECIMAL) {
        // The digits are copied as they are and take on the target qualifier; no qualifier or
        // digit check is made on this path.
        deccopy(&v->v_val.vdecstruct.vdec, out);
    } else if (v->v_type != CFILETYPE && code_of(v) == SQLINTERVAL) {
        rc = chkqual(DT_KIND_INTERVAL, v->v_prec);
        if (rc == 0)
            rc = chkqual(DT_KIND_INTERVAL, q);
        if (rc == 0)
            rc = chkdtdigits(&v->v_val.vdecstruct.vdec, v->v_prec, 0);
        if (rc == 0)
            rc = rinvcopy(&v->v_val.vdecstruct.vdec, v->v_prec, out, q);
    } else {
        dec_null(out);
        rc = wrong_type(v);
    }
    set_toerrno(rc);
}

// Rounds *d to the scale of precision word w; 0, or -1 when its integer digits do not fit.
extern "C" VLM_API int32_t chkprec(dec_t *d, int32_t w)
{
    // NULL fits every precision.
    if (d == nullptr || DEC_IS_NULL(d))
        return 0;
    // The word holds precision in the high byte and scale in the low one. For 0x0502 (precision 5,
    // scale 2) the value 12.34 has base-100 digits 12 and 34 with exponent 1: two places after the
    // point and two before it, against limits of 2 and 3, so the test below returns at once.
    const int32_t p = (w >> 8) & 0xFF;
    const int32_t s = w & 0xFF;
    // A value in normal form whose base-100 digits lie within the places of the scale and
    // the integer places left: nothing to round and nothing to refuse.
    if (s != DEC_SCALE_FLOAT && d->dec_ndgts > 0 && d->dec_ndgts <= DECSIZE && d->dec_dgts[0] != 0 &&
        2 * std::max<int32_t>(d->dec_ndgts - d->dec_exp, 0) <= s && 2 * std::max<int32_t>(d->dec_exp, 0) <= p - s)
        return 0;
    int32_t own = decprec(d);
    int32_t P = (own >> 8) & 0xFF;
    int32_t S = own & 0xFF;
    // A floating scale limits the total digits and refuses nothing. With p = 8, P = 10 and S = 4
    // the value is rounded to scale 8 + 4 - 10 = 2.
    if (s == DEC_SCALE_FLOAT) {
        if (p < P)
            decround(d, p + S - P);
        return 0;
    }
    // Measured again after rounding because a carry can add an integer digit: 999.996 at scale 2
    // becomes 1000.00, which no longer fits precision 5.
    if (s < S) {
        decround(d, s);
        own = decprec(d);
        P = (own >> 8) & 0xFF;
        S = own & 0xFF;
    }
    // A value below one can have more decimal places than digits; this keeps P - S, its integer
    // digits, from going negative.
    if (P < S)
        P = S;
    // Compares integer places: p = 5 and s = 2 leave 3, so a value with P = 5 and S = 1, having 4,
    // is refused.
    return p - s < P - S ? -1 : 0;
}

// Clears *v to a NULL BYTE or TEXT value of the type.
extern "C" VLM_API value *nullblobval(value *v, int32_t type)
{
    // Clears the whole value first, so no pointer or length of its earlier content survives under
    // the new type.
    std::memset(v, 0, sizeof *v);
    v->v_type = static_cast<int16_t>(type);
    v->v_ind = -1;
    v->v_val.vtblob.tb_flags = 1;
    return v;
}

// Marks NULL in two places, the indicator and the collection's own flag, so a host object filled
// from it carries the mark too.
value *nullcollval(value *v, int32_t type)
{
    std::memset(v, 0, sizeof *v);
    v->v_type = static_cast<int16_t>(type);
    v->v_ind = -1;
    v->v_val.vcollection.cl_flags = COLL_ISNULL;
    return v;
}

// Makes *v describe the host object of type t (length n, indicator i).
extern "C" VLM_API int32_t rcvarval(void *h, int32_t t, value *v, int32_t n, int16_t *i)
{
    if (v == nullptr)
        return -1;
    std::memset(v, 0, sizeof *v);
    int32_t sql = -1;
    if (t >= 0 && t <= 50)
        sql = t;
    else if (t >= CCHARTYPE && t <= CLVARCHARPTRTYPE)
        sql = rtosqltype(t);
    if (sql < 0)
        return -1;
    v->v_type = static_cast<int16_t>(sql);
    // CINTTYPE is kept apart because rtoctype would turn it into long and 8 bytes would be read
    // from a 4-byte int.
    int32_t c = t == CINTTYPE ? CINTTYPE : rtoctype(t);
    // For LVARCHAR a length of 0 means that h is a vlm_Varlena descriptor and not a character
    // buffer. Passing 0 for a plain buffer would make its text be read as a descriptor.
    if ((t == SQLLVARCHAR || t == CLVARCHARTYPE || t == CLVARCHARPTRTYPE) && n == 0)
        c = CLVARCHARPTRTYPE;
    auto &vc = v->v_val.vchar;
    const bool null_ind = i != nullptr && *i < 0;
    // NULL comes from the indicator or from the NULL form in the object itself, so empty character
    // text becomes NULL even without an indicator. A null h is accepted when the indicator says
    // NULL, except for collections and rows.
    if (null_ind || (h != nullptr && risnull(c, h))) {
        v->v_ind = -1;
        if (is_text_code(sql) && c != CLVARCHARPTRTYPE) {
            vc.vcp = static_cast<char *>(h);
            vc.vlen = n;
        } else if (sql == SQLBYTES || sql == SQLTEXT) {
            v->v_val.vtblob.tb_flags = 1;
        } else if (is_coll_code(sql) || sql == SQLROW) {
            if (h == nullptr)
                return -1;
            const auto *coll = static_cast<const vlm_collection_t *>(h);
            // The collection is copied along when it has type information, so the NULL value still
            // says what kind of collection it is.
            if (coll->cl_svr_typeinfo != nullptr || coll->cl_typeinfo != nullptr)
                v->v_val.vcollection = *coll;
        }
        return 0;
    }
    if (h == nullptr)
        return -1;
    switch (c) {
    case CCHARTYPE: case CVARCHARTYPE: case CLVARCHARTYPE: {
        vc.vcp = static_cast<char *>(h);
        // A positive length is an upper limit and the text ends at the first NUL within it: n = 10
        // over "abc" gives 3. Without a length the buffer must be terminated.
        vc.vlen = n <= 0 ? static_cast<int32_t>(std::strlen(vc.vcp)) : text_len_to_nul(vc.vcp, n);
        break;
    }
    case CFIXCHARTYPE:
        vc.vcp = static_cast<char *>(h);
        // All n bytes are taken, blanks and NULs included, since this type has no terminator.
        vc.vlen = n;
        break;
    case CSTRINGTYPE:
        vc.vcp = static_cast<char *>(h);
        vc.vlen = static_cast<int32_t>(std::strlen(vc.vcp));
        break;
    case CSHORTTYPE:
        v->v_val.vint = *static_cast<const short *>(h);
        v->v_prec = VALUE_PREC_SMALLINT;
        break;
    case CINTTYPE:
        v->v_val.vlng = *static_cast<const int *>(h);
        v->v_prec = VALUE_PREC_INT;
        break;
    case CLONGTYPE: {
        const long l = *static_cast<const long *>(h);
        // A value holds a 4-byte integer: a host long beyond it is refused, not cut.
        if (l < INT32_MIN || l > INT32_MAX)
            return value_err::integer;
        v->v_val.vlng = static_cast<int32_t>(l);
        v->v_prec = VALUE_PREC_INT;
        break;
    }
    case CDATETYPE:
        v->v_val.vlng = *static_cast<const int32_t *>(h);
        v->v_prec = VALUE_PREC_INT;
        break;
    case CFLOATTYPE: std::memcpy(&v->v_val.vflo, h, sizeof(float)); break;
    case CDOUBLETYPE: std::memcpy(&v->v_val.vdub, h, sizeof(double)); break;
    case CDECIMALTYPE: case CMONEYTYPE: {
        const auto *d = static_cast<const dec_t *>(h);
        // A digit count beyond the array would make later digit loops run past it, so it is
        // refused before the copy.
        if (d->dec_ndgts < 0 || d->dec_ndgts > DECSIZE)
            return -1;
        v->v_val.vdecstruct.vdec = *d;
        v->v_prec = static_cast<int16_t>(n);
        break;
    }
    case CDATETIMETYPE: case CINTERVALTYPE: {
        const auto *dt = static_cast<const dtime_t *>(h);
        if (dt->dt_dec.dec_ndgts < 0 || dt->dt_dec.dec_ndgts > DECSIZE)
            return -1;
        v->v_val.vdecstruct.vdec = dt->dt_dec;
        // The qualifier comes from the host object; the length argument is not used for these
        // types.
        v->v_prec = dt->dt_qual;
        break;
    }
    // Just the pointer is kept, so the host locator must outlive the value.
    case CLOCTYPE: v->v_val.vlocator = static_cast<loc_t *>(h); break;
    case CFILETYPE:
        vc.vcp = static_cast<char *>(h);
        vc.vlen = n;
        // Replaces the SQL code set above with the host code, which the conversions test for by
        // the whole word.
        v->v_type = CFILETYPE;
        break;
    case CINT8TYPE:
        v->v_val.vint8 = *static_cast<const vlm_int8_t *>(h);
        v->v_prec = VALUE_PREC_INT8;
        break;
    case CCOLLECTIONTYPE: case CROWTYPE:
        v->v_val.vcollection = *static_cast<const vlm_collection_t *>(h);
        break;
    case CFIXEDBINARYTYPE: case CBOOLEANTYPE:
        vc.vcp = static_cast<char *>(h);
        vc.vlen = n;
        break;
    case CVARBINARYTYPE: case CLVARCHARPTRTYPE: {
        const auto *vl = static_cast<const vlm_Varlena *>(h);
        // The value borrows the descriptor's buffer. Freeing or reallocating that buffer while the
        // value is in use leaves it with a stale pointer.
        vc.vcp = vl->vl_dat;
        vc.vlen = vl->vl_len;
        break;
    }
    default:
        break;
    }
    return 0;
}

namespace {

// The indicator has 16 bits. Without the limit a length of 40000 would turn into a negative
// number, and a negative indicator reads as NULL.
int16_t clamp_ind(int32_t n) { return static_cast<int16_t>(n > 32767 ? 32767 : n); }

// A value into a vlm_Varlena host object.
int32_t to_varlena(value *v, vlm_Varlena *vl, bool lvarchar)
{
    const int32_t sc = code_of(v);
    const bool ok = lvarchar ? (sc == SQLLVARCHAR || v->v_type == CLVARCHARTYPE ||
                                v->v_type == CLVARCHARPTRTYPE)
                             : (sc == SQLUDTVAR || sc == SQLUDTFIXED);
    if (!ok)
        return fail(value_err::noconv);
    const char *src = v->v_val.vchar.vcp;
    // Source and target are the same buffer, as when a value built from this descriptor is stored
    // back, so there is nothing to copy.
    if (vl->vl_dat == src)
        return 0;
    const int32_t len = v->v_val.vchar.vlen < 0 ? 0 : v->v_val.vchar.vlen;
    // LVARCHAR needs a byte for the terminator, and vl_len counts it: 5 bytes of text give a need
    // and a stored length of 6.
    const int32_t need = len + (lvarchar ? 1 : 0);
    if (vl->vl_olen < need) {
        // The buffer may grow just when the descriptor has VL_REALLOC set; otherwise a value that
        // is too long is refused and the buffer left alone.
        if ((vl->vl_flags & VL_REALLOC) == 0)
            return fail(value_err::opaque);
        void *p = crtv_realloc(vl->vl_dat, static_cast<size_t>(need));
        if (p == nullptr) {
            vl->vl_len = 0;
            vl->vl_olen = 0;
            return fail(value_err::realloc);
        }
        vl->vl_dat = static_cast<char *>(p);
        vl->vl_olen = need;
    }
    if (len > 0) {
        std::memcpy(vl->vl_dat, src, static_cast<size_t>(len));
        vl->vl_len = need;
        vl->vl_flags = static_cast<int16_t>(vl->vl_flags & ~VL_NULL);
        if (lvarchar)
            vl->vl_dat[len] = '\0';
    }
    return 0;
}

// A value as text into a char host object of type c and length n.
int32_t to_text(value *v, char *h, int32_t c, int32_t n, int16_t *ind)
{
    const bool terminated = c != CFIXCHARTYPE;
    const bool text_src = is_text(v);
    const int32_t vlen = v->v_val.vchar.vlen;
    if (terminated) {
        if (n == 1) {
            // No room but for the terminator: the empty text, never a text without one.
            h[0] = '\0';
            if (text_src) {
                // Cut text is no error: the status stays 0 and the indicator gives the length the
                // text had.
                if (ind != nullptr)
                    *ind = vlen > 0 ? clamp_ind(vlen) : 0;
                return 0;
            }
            char probe[128];
            // A non-text value is rendered into probe to see whether anything would have been
            // lost; any output at all becomes a width error.
            const int32_t rc = rvalstr(v, probe, 0, 1);
            const int32_t e = rc != 0 ? rc : (probe[0] != '\0' ? value_err::width : 0);
            if (ind != nullptr)
                *ind = e != 0 ? 1 : 0;
            return e != 0 ? fail(e) : 0;
        }
        if (n > 1) {
            // Keeps the last byte for the terminator: a 10-byte host is filled as 9 characters. A
            // length of 0 means that no size was given, so nothing is kept back.
            h[n - 1] = '\0';
            --n;
        }
    }
    if (n < 0) {
        if (ind != nullptr)
            *ind = 1;
        return fail(value_err::hostsize);
    }
    const int32_t rc = rvalstr(v, h, n, 1);
    set_toerrno(rc);
    if (ind != nullptr) {
        // Uses the reduced n, so 10 characters into a 10-byte host count as cut (9 < 10) and the
        // indicator becomes 10.
        if (text_src && n != 0 && n < vlen)
            *ind = clamp_ind(vlen);
        else
            *ind = rc != 0 ? 1 : 0;
    }
    if (rc != 0 || !terminated)
        return rc;
    if (c == CSTRINGTYPE) {
        // Without a host length the end is found from the source length, or from the terminator
        // that rvalstr left.
        if (n == 0)
            n = text_src ? vlen : static_cast<int32_t>(std::strlen(h));
        // A CSTRINGTYPE host loses its trailing blanks: "abc" followed by blanks up to 9
        // characters ends as "abc".
        while (n > 0 && h[n - 1] == ' ')
            --n;
        h[n] = '\0';
        return 0;
    }
    // The variable-length types end at the source's own length, so its trailing blanks are kept
    // and anything beyond is cut off. CCHARTYPE keeps the full n.
    if ((c == CVARCHARTYPE || c == CLVARCHARTYPE) && text_src && vlen < n)
        n = vlen;
    if (n != 0)
        h[n] = '\0';
    return 0;
}

} // namespace

namespace {

// A value into its natural host type, which cannot fail: stored with one look-up of the
// thread's block.  False for every other case.
bool natural_copy(const value *v, void *h, int32_t c, int32_t n, int16_t *ind)
{
    // NULL needs the indicator and the NULL form, both of which the general path in rvalcvar
    // handles.
    if (is_null(v) || v->v_type == CFILETYPE)
        return false;
    const int32_t sc = code_of(v);
    // The NULL mark is kept out here and in the next test, so that tolong and toint get to report
    // it as an error.
    if (c == CLONGTYPE && (sc == SQLINT || sc == SQLSERIAL) && v->v_val.vlng != long_null)
        *static_cast<long *>(h) = v->v_val.vlng;
    else if (c == CSHORTTYPE && sc == SQLSMALLINT && v->v_val.vint != short_null)
        *static_cast<short *>(h) = static_cast<short>(v->v_val.vint);
    else if (c == CDECIMALTYPE && sc == SQLDECIMAL &&
             (n == v->v_prec || n == static_cast<int32_t>(sizeof(dec_t))))
        deccopy(&v->v_val.vdecstruct.vdec, static_cast<dec_t *>(h));
    else
        return false;
    // Clears the status directly, as the general path does with set_toerrno. A thread without a
    // block is tolerated, since the copy itself is already done.
    if (gentcb *g = rt_check_gen(); g != nullptr)
        g->toerrno = 0;
    if (ind != nullptr)
        *ind = 0;
    return true;
}

} // namespace

// Stores *v into the host object h of type t and length (or precision or qualifier word) n.
extern "C" VLM_API int32_t rvalcvar(value *v, void *h, int32_t t, int32_t n, int16_t *ind)
{
    const int32_t c = t == CINTTYPE ? CINTTYPE : rtoctype(t);
    if (v != nullptr && h != nullptr && natural_copy(v, h, c, n, ind))
        return 0;
    set_toerrno(0);
    if (v == nullptr || h == nullptr)
        return fail(-1);
    if (is_null(v)) {
        if (c == CCOLLECTIONTYPE || c == CROWTYPE) {
            if (!is_coll_code(code_of(v)) && code_of(v) != SQLROW)
                return fail(value_err::coll);
            // Copied before rsetnull, because the copy overwrites cl_flags and would wipe out a
            // NULL bit set earlier.
            copy_collection(v, h);
        }
        rsetnull(c, h);
        if (ind != nullptr)
            *ind = -1;
        return 0;
    }
    // Most cases below leave their error in the thread's status, which is read once after the
    // switch. A case that returns early must see to the indicator itself.
    switch (c) {
    case CSHORTTYPE: *static_cast<short *>(h) = static_cast<short>(toint(v)); break;
    case CINTTYPE: *static_cast<int *>(h) = tolong(v); break;
    case CLONGTYPE: {
        const int32_t sc = code_of(v);
        // tolong would refuse anything beyond 4 bytes, so INT8 goes around it when long has 64
        // bits. The status is still 0 from the reset above.
        if ((sc == SQLINT8 || sc == SQLSERIAL8) && sizeof(long) == sizeof(int64_t)) {
            // A 64-bit host long takes every INT8 value whole; the magnitude of one is
            // below 2^63.
            const auto mag = static_cast<int64_t>(int8_mag(&v->v_val.vint8));
            *static_cast<long *>(h) = v->v_val.vint8.sign < 0 ? -mag : mag;
            break;
        }
        *static_cast<long *>(h) = tolong(v);
        break;
    }
    case CDATETYPE: *static_cast<int32_t *>(h) = todate(v); break;
    case CFLOATTYPE: {
        const double d = todbl(v);
        // Floating targets are left unwritten on error, unlike the integer and date targets, which
        // are assigned whatever the conversion returned.
        if (get_toerrno() != 0)
            break;
        const double m = std::fabs(d);
        // Magnitudes outside what a float can represent are refused instead of turning into
        // infinity or zero: 1e39 and 1e-50 both fail, while an exact 0 is let through.
        if (m != 0 && (m > 3.4028235e38 || m < 1.401298464324817e-45)) {
            fail(value_err::fltrange);
            break;
        }
        *static_cast<float *>(h) = static_cast<float>(d);
        break;
    }
    case CDOUBLETYPE: {
        const double d = todbl(v);
        if (get_toerrno() == 0)
            *static_cast<double *>(h) = d;
        break;
    }
    case CDECIMALTYPE: case CMONEYTYPE: {
        const int32_t sc = code_of(v);
        auto *out = static_cast<dec_t *>(h);
        if ((sc == SQLDECIMAL && c == CDECIMALTYPE) || (sc == SQLMONEY && c == CMONEYTYPE)) {
            dec_t *own = &v->v_val.vdecstruct.vdec;
            // A length equal to the value's own precision word, or to the size of dec_t, asks for
            // no check. Otherwise chkprec rounds through own, which points into *v, so the
            // caller's value is changed as well.
            if (n != v->v_prec && n != static_cast<int32_t>(sizeof(dec_t)) && chkprec(own, n) != 0) {
                fail(value_err::decprec);
                break;
            }
            deccopy(own, out);
        } else if (c == CMONEYTYPE) {
            tomoney(v, out);
        } else {
            todecimal(v, out);
        }
        break;
    }
    case CDATETIMETYPE: todatetime(v, static_cast<dtime_t *>(h), n); break;
    case CINTERVALTYPE: tointerval(v, static_cast<intrvl_t *>(h), n); break;
    case CINT8TYPE: {
        const int32_t rc = toint8(v, static_cast<vlm_int8_t *>(h));
        // The status may not have been recorded in this case, so the code is returned directly and
        // the indicator stays as it was.
        if (rc == value_err::notcb)
            return rc;
        break;
    }
    case CBOOLEANTYPE: tobool(v, static_cast<char *>(h)); break;
    case CLOCTYPE:
        // The locator structure is copied, not the data it describes.
        if (!is_blob(v) || v->v_val.vlocator == nullptr)
            fail(value_err::notblob);
        else
            std::memcpy(h, v->v_val.vlocator, sizeof(loc_t));
        break;
    case CFILETYPE: {
        if (v->v_type != CFILETYPE && code_of(v) != SQLCHAR) {
            fail(value_err::notblob);
            break;
        }
        const int32_t len = v->v_val.vchar.vlen < 0 ? 0 : v->v_val.vchar.vlen;
        // The target is filled with blanks to its full length and gets no terminator, so text of
        // exactly n bytes still fits.
        if (n < len) {
            fail(value_err::hostsize);
            break;
        }
        std::memset(h, ' ', static_cast<size_t>(n));
        if (len > 0)
            std::memcpy(h, v->v_val.vchar.vcp, static_cast<size_t>(len));
        break;
    }
    case CCOLLECTIONTYPE: case CROWTYPE:
        if (!is_coll_code(code_of(v)) && code_of(v) != SQLROW)
            fail(value_err::coll);
        else
            copy_collection(v, h);
        break;
    case CFIXEDBINARYTYPE: {
        if (code_of(v) != SQLUDTFIXED) {
            fail(value_err::noconv);
            break;
        }
        const int32_t len = v->v_val.vchar.vlen < 0 ? 0 : v->v_val.vchar.vlen;
        // The host must hold the whole value, as opaque data is not cut. Bytes beyond the value's
        // length are not touched.
        if (n < len) {
            fail(value_err::opaque);
            break;
        }
        if (len > 0)
            std::memcpy(h, v->v_val.vchar.vcp, static_cast<size_t>(len));
        break;
    }
    case CVARBINARYTYPE: case CLVARCHARPTRTYPE:
        to_varlena(v, static_cast<vlm_Varlena *>(h), c == CLVARCHARPTRTYPE);
        break;
    case CCHARTYPE: case CSTRINGTYPE: case CVARCHARTYPE: case CLVARCHARTYPE: case CFIXCHARTYPE:
        // Returns at once because to_text has set the indicator, possibly to the length of cut
        // text, and the common ending would overwrite it with 0 or 1.
        return to_text(v, static_cast<char *>(h), c, n, ind);
    default:
        return 0;
    }
    // Picks up the error of whichever conversion ran; 0 here rests on the reset at the top of the
    // general path.
    const int32_t st = get_toerrno();
    if (ind != nullptr)
        *ind = st != 0 ? 1 : 0;
    return st;
}
