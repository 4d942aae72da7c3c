// Arithmetic on typed values: the four operators and negation in the type the operands
// choose, with the result's precision or qualifier.
#include "vlmexpr.h"

#include "core/tcb.h"
#include "genlib/dt_values.h"
#include "genlib/expr_eval.h"
#include "genlib/value_prec.h"
#include "genlib/value_types.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace {

using namespace vlm_sql;

constexpr int32_t err_divzero = DEC_E_DIVZERO;
constexpr int32_t err_float_range = DEC_E_NAN_INF;
constexpr int32_t err_no_conversion = value_err::noconv;
constexpr int32_t err_day_range = DEC_E_LONG;
// The qualifier a DATE operand is read with when interval_op subtracts moments; a DATETIME operand
// uses its own v_prec there.
constexpr int32_t year_to_day = TU_DTENCODE(TU_YEAR, TU_DAY);

bool is_character(const value *v) { return (ex_class_of(v->v_type) & (ex_class::chr | ex_class::nchar)) != 0; }
bool is_moment(const value *v)
{
    const int32_t c = ex_code_of(v);
    return c == SQLDATE || c == SQLDATETIME;
}

// A result being built: its type, precision and value, written to the caller's record at the
// end (which may be an operand).
struct arith_result {
    value v{};
    // Neither type nor prec has an initial value: arith sets both before it calls an operation. An
    // operation may still change type, as date_op does.
    int32_t type;
    int32_t prec;
};

// todbl returns the number itself and leaves its error in the thread's status, so the status is
// read after each conversion, before the next one can replace it.
int32_t float_op(int32_t op, value *a, value *b, arith_result *r)
{
    const double x = todbl(a);
    if (const int32_t rc = get_toerrno(); rc != 0)
        return rc;
    const double y = todbl(b);
    if (const int32_t rc = get_toerrno(); rc != 0)
        return rc;
    double z = 0;
    switch (op) {
    case ex_code::add: z = x + y; break;
    case ex_code::sub: z = x - y; break;
    case ex_code::mul: z = x * y; break;
    default:
        if (y == 0)
            return err_divzero;
        z = x / y;
        break;
    }
    // Besides infinity and NaN, this refuses the few finite doubles from 1.79769313486231e308 up
    // to the largest one. 1e308 + 1e308, for example, becomes infinity and ends here.
    if (!std::isfinite(z) || std::fabs(z) >= 1.79769313486231e308)
        return err_float_range;
    r->v.v_val.vdub = z;
    return 0;
}

// Brings one operand to DECIMAL or MONEY digits. A value that is already either is copied digit
// for digit; the rest go through the conversion that the result's type asks for.
int32_t decimal_operand(value *v, bool money, dec_t *d)
{
    const int32_t c = ex_code_of(v);
    if (c == SQLDECIMAL || c == SQLMONEY) {
        deccopy(&v->v_val.vdecstruct.vdec, d);
        return 0;
    }
    if (is_character(v) && v->v_val.vchar.vcp != nullptr) {
        // Text may stop before its length: the number ends there.
        value copy = *v;
        // The length is held at zero or more because a negative one would turn into a huge size_t.
        // The shortening is done on a copy, so the caller's operand keeps its length: "12.5"
        // followed by a zero byte in a vlen of 10 is converted with a length of 4.
        const void *z = std::memchr(copy.v_val.vchar.vcp, '\0',
                                    static_cast<size_t>(copy.v_val.vchar.vlen > 0 ? copy.v_val.vchar.vlen : 0));
        if (z != nullptr)
            copy.v_val.vchar.vlen = static_cast<int32_t>(static_cast<const char *>(z) - copy.v_val.vchar.vcp);
        return money ? tomoney(&copy, d) : todecimal(&copy, d);
    }
    return money ? tomoney(v, d) : todecimal(v, d);
}

int32_t decimal_op(int32_t op, value *a, value *b, arith_result *r)
{
    dec_t x;
    dec_t y;
    const bool money = r->type == SQLMONEY;
    if (const int32_t rc = decimal_operand(a, money, &x); rc != 0)
        return rc;
    if (const int32_t rc = decimal_operand(b, money, &y); rc != 0)
        return rc;
    dec_t *z = &r->v.v_val.vdecstruct.vdec;
    int32_t rc = 0;
    switch (op) {
    case ex_code::add: rc = decadd(&x, &y, z); break;
    case ex_code::sub: rc = decsub(&x, &y, z); break;
    case ex_code::mul: rc = decmul(&x, &y, z); break;
    default: rc = decdiv(&x, &y, z); break;
    }
    if (rc != 0)
        return rc;
    // Only products and quotients are checked against the result's precision; a sum or difference
    // is returned as decadd or decsub left it.
    if ((op == ex_code::mul || op == ex_code::div) && chkprec(z, r->prec) != 0)
        return value_err::decprec;
    return 0;
}

// A day number of an operand: text is read as a date where a date is subtracted, else as a
// count of days.
int32_t day_operand(value *v, bool as_date, int64_t *day)
{
    // A DATE operand goes through todate under every operator. The text "5" added to a DATE is
    // five days, while the same text in a subtraction must read as a date.
    const int32_t d = ex_code_of(v) == SQLDATE || (as_date && is_character(v)) ? todate(v) : tolong(v);
    if (const int32_t rc = get_toerrno(); rc != 0)
        return rc;
    *day = d;
    return 0;
}

int32_t date_op(int32_t op, value *a, value *b, arith_result *r)
{
    const bool both_dates = (ex_code_of(a) == SQLDATE || is_character(a)) &&
                            (ex_code_of(b) == SQLDATE || is_character(b));
    // Text counts as a date here, matching how day_operand reads it in a subtraction. Day 100
    // minus day 40 is the plain number 60, but day 100 minus the integer 40 is the DATE with day
    // number 60.
    const bool distance = op == ex_code::sub && both_dates;
    int64_t x = 0;
    int64_t y = 0;
    if (const int32_t rc = day_operand(a, op == ex_code::sub, &x); rc != 0)
        return rc;
    if (const int32_t rc = day_operand(b, op == ex_code::sub, &y); rc != 0)
        return rc;
    // Both operands come from 32-bit numbers, so a sum, difference or product cannot overflow 64
    // bits; the range is tested once, after the switch.
    int64_t z = 0;
    switch (op) {
    case ex_code::add: z = x + y; break;
    case ex_code::sub: z = x - y; break;
    case ex_code::mul: z = x * y; break;
    default:
        if (y == 0)
            return err_divzero;
        z = x / y;
        break;
    }
    // The type changes before the range test, so an out-of-range distance or quotient also comes
    // back from arith as a NULL of type SQLINT.
    if (distance || op == ex_code::div)
        r->type = SQLINT;
    // The day numbers' NULL is INT32_MIN: a result there is out of range too.
    if (z <= INT32_MIN || z > INT32_MAX)
        return err_day_range;
    r->v.v_val.vlng = static_cast<int32_t>(z);
    return 0;
}

// Adds a span to a moment or takes it away. Addition accepts the operands in either order;
// subtraction needs the moment first. The moment is converted to the result's qualifier before the
// sum is made.
int32_t datetime_op(int32_t op, value *a, value *b, arith_result *r)
{
    if (op == ex_code::mul || op == ex_code::div)
        return err_no_conversion;
    const bool a_moment = is_moment(a);
    if (op == ex_code::sub && !a_moment)
        return err_no_conversion;   // an INTERVAL minus a DATETIME has no value
    value *moment = a_moment ? a : b;
    value *span = a_moment ? b : a;
    dtime_t dt{};
    todatetime(moment, &dt, r->prec);
    if (const int32_t rc = get_toerrno(); rc != 0)
        return rc;
    intrvl_t in{};
    tointerval(span, &in, 0);
    if (const int32_t rc = get_toerrno(); rc != 0)
        return rc;
    // Subtraction is done by turning the span's sign (1 positive, 0 negative) and adding. A value
    // without digits is left as it is, since there is no sign to turn.
    if (op == ex_code::sub && in.in_dec.dec_ndgts > 0)
        in.in_dec.dec_pos = in.in_dec.dec_pos == 0 ? 1 : 0;
    return rdtaddinv(&dt.dt_dec, r->prec, &in.in_dec, in.in_qual, &r->v.v_val.vdecstruct.vdec);
}

int32_t interval_op(int32_t op, value *a, value *b, arith_result *r)
{
    const int32_t q = r->prec;
    dec_t *z = &r->v.v_val.vdecstruct.vdec;
    // The difference of two moments is handled before the mixed-qualifier test and leaves the
    // result's qualifier to rdtsub. Each side is converted at its own qualifier, not at the
    // result's.
    if (op == ex_code::sub && is_moment(a) && is_moment(b)) {
        dtime_t x{};
        dtime_t y{};
        const int32_t qa = ex_code_of(a) == SQLDATE ? year_to_day : a->v_prec;
        const int32_t qb = ex_code_of(b) == SQLDATE ? year_to_day : b->v_prec;
        todatetime(a, &x, qa);
        if (const int32_t rc = get_toerrno(); rc != 0)
            return rc;
        todatetime(b, &y, qb);
        if (const int32_t rc = get_toerrno(); rc != 0)
            return rc;
        return rdtsub(&x.dt_dec, qa, &y.dt_dec, qb, z, q);
    }
    // All that follows works on a count of q's last unit, so a mixed qualifier is refused before
    // any operand is converted.
    if (ex_mixed_interval(q))
        return DT_E_CLASSES;
    const bool a_span = ex_code_of(a) == SQLINTERVAL;
    const bool b_span = ex_code_of(b) == SQLINTERVAL;
    if (op == ex_code::add || op == ex_code::sub) {
        if (!a_span || !b_span)
            return err_no_conversion;
        intrvl_t x{};
        intrvl_t y{};
        tointerval(a, &x, q);
        if (const int32_t rc = get_toerrno(); rc != 0)
            return rc;
        tointerval(b, &y, q);
        if (const int32_t rc = get_toerrno(); rc != 0)
            return rc;
        // Both spans are now at q, so their counts share one unit. For HOUR TO MINUTE, 1:30 + 0:45
        // is 90 + 45 = 135 minutes, which dectoinv spreads back into 2:15. It reports an error if
        // the first field cannot hold the result.
        dec_t cx;
        dec_t cy;
        dec_t cz;
        invtodec(&x.in_dec, q, &cx);
        invtodec(&y.in_dec, q, &cy);
        const int32_t rc = op == ex_code::add ? decadd(&cx, &cy, &cz) : decsub(&cx, &cy, &cz);
        if (rc != 0)
            return rc;
        return dectoinv(&cz, z, q);
    }
    // An INTERVAL times a number, or divided by one.
    if (a_span == b_span || (op == ex_code::div && !a_span))
        return err_no_conversion;
    // Exactly one operand is an INTERVAL from here on. A product may have it on either side; in a
    // division it is always a, so the swap cannot reverse the quotient.
    value *span = a_span ? a : b;
    value *factor = a_span ? b : a;
    intrvl_t x{};
    tointerval(span, &x, q);
    if (const int32_t rc = get_toerrno(); rc != 0)
        return rc;
    dec_t n;
    if (const int32_t rc = todecimal(factor, &n); rc != 0)
        return rc;
    dec_t count;
    dec_t scaled;
    // Scaling the count carries between fields by itself: 1:30 times 2.5 is 90 * 2.5 = 225
    // minutes, or 3:45.
    invtodec(&x.in_dec, q, &count);
    const int32_t rc = op == ex_code::mul ? decmul(&count, &n, &scaled) : decdiv(&count, &n, &scaled);
    if (rc != 0)
        return rc;
    return dectoinv(&scaled, z, q);
}

// The common path of the four operators: settle the result's type and precision, answer NULL
// operands, run the operation for that type, then store. Operations write only to the local r, so
// result may be the same record as a or b.
int32_t arith(int32_t op, value *a, value *b, value *result)
{
    if (rt_check_alltcb() == nullptr)
        return value_err::notcb;
    arith_result r;
    r.type = ex_resulttype(a->v_type, b->v_type, op);
    r.prec = rresultprec(a->v_prec, b->v_prec, op, a->v_type, b->v_type);
    // This comes after the type is known, so the NULL carries it, and before the switch, so a NULL
    // operand gives NULL and no error even for a type the switch would refuse or for a zero
    // divisor.
    if (ex_is_null(a) || ex_is_null(b)) {
        ex_set_null(result, r.type, r.prec);
        return 0;
    }
    int32_t rc = 0;
    switch (r.type) {
    case SQLFLOAT: case SQLSMALLFLOAT: rc = float_op(op, a, b, &r); break;
    case SQLDECIMAL: case SQLMONEY: rc = decimal_op(op, a, b, &r); break;
    case SQLDATE: rc = date_op(op, a, b, &r); break;
    case SQLDATETIME: rc = datetime_op(op, a, b, &r); break;
    case SQLINTERVAL: rc = interval_op(op, a, b, &r); break;
    default: rc = err_no_conversion; break;
    }
    if (rc != 0) {
        // A failed operation has no value: the result is NULL rather than what was left.
        ex_set_null(result, r.type, r.prec);
        return rc;
    }
    r.v.v_type = static_cast<int16_t>(r.type);
    // Type and precision are stored only now because date_op may have turned a DATE result into
    // SQLINT, which takes the integer precision in place of the one worked out earlier.
    r.v.v_prec = static_cast<int16_t>(r.type == SQLINT ? VALUE_PREC_INT : r.prec);
    r.v.v_ind = 0;
    *result = r.v;
    return 0;
}

} // namespace

// Arithmetic of typed values; see vlmexpr.h.
extern "C" VLM_API int32_t exadd(value *a, value *b, value *result) { return arith(ex_code::add, a, b, result); }
extern "C" VLM_API int32_t exsub(value *a, value *b, value *result) { return arith(ex_code::sub, a, b, result); }
extern "C" VLM_API int32_t exmul(value *a, value *b, value *result) { return arith(ex_code::mul, a, b, result); }
extern "C" VLM_API int32_t exdiv(value *a, value *b, value *result) { return arith(ex_code::div, a, b, result); }

// Negates by the type that ex_resulttype gives for the operand. Unlike arith, an error return
// leaves result untouched, so callers must look at the return code before reading it.
extern "C" VLM_API int32_t exneg(value *a, value *result)
{
    if (rt_check_alltcb() == nullptr)
        return value_err::notcb;
    const int32_t cls = ex_class_of(a->v_type);
    const int32_t t = ex_resulttype(a->v_type, a->v_type, ex_code::neg);
    const int32_t prec = (cls & (ex_class::chr | ex_class::nchar)) != 0 ? VALUE_PREC_FLOAT : a->v_prec;
    // Tested before NULL: a NULL DATETIME is refused just like one with a value.
    if (cls == 0 || t == SQLDATETIME)
        return DT_E_CLASSES;
    if (ex_is_null(a)) {
        // A NULL DATE gives a NULL SQLINT, the type that a DATE with a value takes in the switch
        // below.
        ex_set_null(result, t == SQLDATE ? SQLINT : t, prec);
        return 0;
    }
    value r{};
    r.v_type = static_cast<int16_t>(t);
    r.v_prec = static_cast<int16_t>(prec);
    switch (t) {
    case SQLSMALLINT: r.v_val.vint = -a->v_val.vint; break;
    case SQLINT: r.v_val.vlng = -a->v_val.vlng; break;
    case SQLFLOAT: r.v_val.vdub = -a->v_val.vdub; break;
    case SQLSMALLFLOAT:
        r.v_val.vflo = ex_code_of(a) == SQLSMALLFLOAT ? -a->v_val.vflo : static_cast<float>(-todbl(a));
        break;
    case SQLDECIMAL: case SQLMONEY: {
        dec_t *d = &r.v_val.vdecstruct.vdec;
        if (const int32_t rc = t == SQLMONEY ? tomoney(a, d) : todecimal(a, d); rc != 0)
            return rc;
        // Only the sign field changes, and only when there are digits; a zero keeps the sign it
        // has.
        if (d->dec_ndgts > 0)
            d->dec_pos = d->dec_pos == 0 ? 1 : 0;
        break;
    }
    case SQLDATE:
        r.v_type = SQLINT;
        r.v_val.vlng = -a->v_val.vlng;
        break;
    case SQLINTERVAL: {
        dec_t *d = &r.v_val.vdecstruct.vdec;
        deccopy(&a->v_val.vdecstruct.vdec, d);
        if (d->dec_ndgts > 0)
            d->dec_pos = d->dec_pos == 0 ? 1 : 0;
        break;
    }
    case SQLINT8:
        r.v_val.vint8 = a->v_val.vint8;
        // The number is held as a sign apart from its two data words, so negating turns the sign
        // alone. With both words zero the sign stays as it was.
        if (r.v_val.vint8.data[0] != 0 || r.v_val.vint8.data[1] != 0)
            r.v_val.vint8.sign = static_cast<int16_t>(-r.v_val.vint8.sign);
        break;
    default:
        return DT_E_CLASSES;
    }
    *result = r;
    return 0;
}
