// The evaluator's type classes and the type each operator computes in.
#include "genlib/expr_eval.h"

#include <climits>
#include <cstring>

namespace {

using namespace vlm_sql;

// Sorts SQL types into bit classes, picks the type an operator computes in, and writes typed
// NULLs. ex_resulttype joins the classes of both operands into one mask and tests it from the
// strongest class down, so the order of its tests is the precedence between types and moving one
// changes results.
bool is_comparison(int32_t op) { return op == ex_code::compare; }

} // namespace

int32_t ex_class_of(int32_t type)
{
    // The mask drops flag bits above the type code. A type not listed gets class 0, which adds
    // nothing to a joined mask.
    switch (type & 0xFF) {
    case SQLCHAR: case SQLVARCHAR: return ex_class::chr;
    case SQLSMALLINT: return ex_class::smallint;
    case SQLINT: case SQLSERIAL: return ex_class::integer;
    case SQLFLOAT: return ex_class::flt;
    case SQLSMALLFLOAT: return ex_class::smallflt;
    case SQLMONEY: return ex_class::money;
    case SQLDATE: return ex_class::date;
    case SQLDECIMAL: return ex_class::decimal;
    case SQLDATETIME: return ex_class::datetime;
    case SQLINTERVAL: return ex_class::interval;
    case SQLNCHAR: case SQLNVCHAR: return ex_class::nchar;
    case SQLINT8: case SQLSERIAL8: return ex_class::int8;
    default: return 0;
    }
}

int32_t ex_resulttype(int32_t ta, int32_t tb, int32_t op)
{
    const int32_t a = ex_class_of(ta);
    const int32_t b = ex_class_of(tb);
    const int32_t f = a | b;
    if (is_comparison(op)) {
        if (a == ex_class::chr && b == ex_class::chr)
            return SQLCHAR;
        // The tests for 0 are needed because an unknown type would not show in the joined mask.
        if ((f & ~(ex_class::chr | ex_class::nchar)) == 0 && (f & ex_class::nchar) != 0 && a != 0 &&
            b != 0)
            return SQLNCHAR;
        // Removing the FLOAT bit from 0x208 leaves 0x200, which only SMALLFLOAT sets. One
        // SMALLFLOAT operand therefore makes the comparison SMALLFLOAT, even against a FLOAT.
        if ((f & ex_class::flt) != 0)
            return (f & ex_class::smallflt & ~ex_class::flt) != 0 ? SQLSMALLFLOAT : SQLFLOAT;
    }
    const bool arith = op == ex_code::add || op == ex_code::sub || op == ex_code::mul ||
                       op == ex_code::div;
    const auto moment = [](int32_t c) { return c == ex_class::date || c == ex_class::datetime; };
    // DATETIME minus DATE is an INTERVAL, but DATETIME minus INTERVAL is a DATETIME.
    if ((f & ex_class::datetime) != 0)
        return op == ex_code::sub && moment(a) && moment(b) ? SQLINTERVAL : SQLDATETIME;
    // MONEY divided by MONEY is a plain ratio, so DECIMAL; MONEY divided by an INTEGER stays
    // MONEY.
    if ((f & ex_class::money) != 0)
        return op == ex_code::div && a == ex_class::money && b == ex_class::money ? SQLDECIMAL
                                                                                  : SQLMONEY;
    if ((f & ex_class::interval) != 0)
        return (f & ex_class::date) != 0 ? SQLDATETIME : SQLINTERVAL;
    if ((f & ex_class::date) != 0)
        return SQLDATE;
    // Must precede the FLOAT test, which SMALLFLOAT would also match.
    if (op == ex_code::neg && (f & ex_class::smallflt & ~ex_class::flt) != 0)
        return SQLSMALLFLOAT;
    if ((f & ex_class::flt) != 0)
        return SQLFLOAT;
    // Arithmetic on what is left is done in DECIMAL, even INTEGER plus INTEGER. The integer
    // results below serve comparisons and other operators.
    if (arith)
        return SQLDECIMAL;
    if ((f & (ex_class::chr | ex_class::decimal | ex_class::nchar)) != 0)
        return SQLDECIMAL;
    if ((f & ex_class::int8) != 0)
        return SQLINT8;
    if ((f & ex_class::integer) != 0)
        return SQLINT;
    return SQLSMALLINT;
}

void ex_set_null(value *r, int32_t t, int32_t q)
{
    // Clears the whole record, so anything still needed from it must be read before the call.
    std::memset(r, 0, sizeof *r);
    r->v_type = static_cast<int16_t>(t);
    r->v_prec = static_cast<int16_t>(q);
    r->v_ind = -1;
    // Besides the indicator, the value field gets its type's own NULL pattern, for readers that
    // look only at the value.
    switch (t & 0xFF) {
    case SQLSMALLINT: r->v_val.vint = -32768; break;
    case SQLINT: case SQLSERIAL: case SQLDATE: r->v_val.vlng = INT32_MIN; break;
    case SQLFLOAT: std::memset(&r->v_val.vdub, 0xFF, sizeof r->v_val.vdub); break;
    case SQLSMALLFLOAT: std::memset(&r->v_val.vflo, 0xFF, sizeof r->v_val.vflo); break;
    case SQLINT8: case SQLSERIAL8: r->v_val.vint8.sign = INT8_SIGN_NULL; break;
    case SQLDECIMAL: case SQLMONEY: case SQLDATETIME: case SQLINTERVAL:
        DEC_SET_NULL(&r->v_val.vdecstruct.vdec);
        break;
    default: break;
    }
}

bool ex_mixed_interval(int32_t q)
{
    // Relies on the field codes growing from YEAR towards the smaller units. MONTH TO DAY is
    // mixed; YEAR TO MONTH and DAY TO SECOND are not.
    return TU_START(q) <= TU_MONTH && TU_END(q) >= TU_DAY;
}
