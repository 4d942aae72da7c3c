// The precision word or qualifier of an operator's result: DATETIME and INTERVAL
// qualifiers by the operands' fields, numbers by their integer digits and scales.
#include "genlib/value_prec.h"

#include "genlib/dt_values.h"

#include "datetime.h"

namespace {

// The SQL type codes these rules look at.
namespace sql_type {
enum : int32_t { SQLCHAR = 0, SQLFLOAT = 3, SQLSMALLFLOAT = 4, SQLDATE = 7, SQLDATETIME = 10,
                 SQLINTERVAL = 14, SQLNCHAR = 15 };
}

constexpr int32_t year_to_day = TU_DTENCODE(TU_YEAR, TU_DAY);
constexpr int32_t floating = 255;

bool comparison(int32_t op) { return op >= value_op::compare_first && op <= value_op::compare_last; }

struct number {
    int32_t precision;
    int32_t scale;   // floating: 255
};

// Character and float operands ignore their own word and take a fixed floating precision. Other
// types unpack it: 0x0502 gives precision 5, scale 2.
number number_of(int32_t w, int32_t type)
{
    switch (type & 0xFF) {
    case sql_type::SQLCHAR:
    case sql_type::SQLNCHAR:
    case sql_type::SQLFLOAT: return {16, floating};
    case sql_type::SQLSMALLFLOAT: return {8, floating};
    default: return {(w >> 8) & 0xFF, w & 0xFF};
    }
}

} // namespace

int32_t rresultprec(int32_t a, int32_t b, int32_t op, int32_t ta, int32_t tb)
{
    ta &= 0xFF;
    tb &= 0xFF;
    const bool moment_a = ta == sql_type::SQLDATETIME || ta == sql_type::SQLINTERVAL;
    const bool moment_b = tb == sql_type::SQLDATETIME || tb == sql_type::SQLINTERVAL;
    // A DATE becomes YEAR TO DAY only beside a DATETIME or INTERVAL. Two DATEs, or a DATE and a
    // number, reach the number rules with their words unchanged.
    if (ta == sql_type::SQLDATE && moment_b) {
        ta = sql_type::SQLDATETIME;
        a = year_to_day;
    }
    if (tb == sql_type::SQLDATE && moment_a) {
        tb = sql_type::SQLDATETIME;
        b = year_to_day;
    }
    if (ta == sql_type::SQLDATETIME) {
        if (tb != sql_type::SQLDATETIME)
            return a;
        // Comparing needs the fields of both sides, so the result runs from the larger starting
        // unit to the smaller ending one; larger units have lower codes.
        if (comparison(op)) {
            const int32_t f = TU_START(a) < TU_START(b) ? TU_START(a) : TU_START(b);
            const int32_t l = TU_END(a) > TU_END(b) ? TU_END(a) : TU_END(b);
            return TU_DTENCODE(f, l);
        }
        // A difference that would mix months with days starts at DAY instead, since months vary in
        // length. Keeping a's total length gives the year and month digits to the day count.
        if (op == value_op::subtract && TU_END(a) >= TU_DAY && TU_START(a) <= TU_MONTH)
            return TU_ENCODE(TU_LEN(a), TU_DAY, TU_END(a));
        return a;
    }
    if (tb == sql_type::SQLDATETIME)
        return b;
    if (ta == sql_type::SQLINTERVAL) {
        if (tb == sql_type::SQLINTERVAL && comparison(op)) {
            const int32_t fa = TU_START(a);
            const int32_t fb = TU_START(b);
            const int32_t f = fa < fb ? fa : fb;
            const int32_t da = first_field_digits(a);
            const int32_t db = first_field_digits(b);
            // The operand with the larger leading unit sets its digit count; on a tie the wider
            // count wins.
            const int32_t digits = fa < fb ? da : fb < fa ? db : (da > db ? da : db);
            const int32_t l = TU_END(a) > TU_END(b) ? TU_END(a) : TU_END(b);
            return TU_IENCODE(digits, f, l);
        }
        // A product can outgrow its leading field, so that field gets 9 digits and starts no later
        // than SECOND.
        if (op == value_op::multiply) {
            const int32_t f = TU_START(a) < TU_SECOND ? TU_START(a) : TU_SECOND;
            return TU_IENCODE(9, f, TU_END(a));
        }
        return a;
    }
    if (tb == sql_type::SQLINTERVAL)
        return b;

    const number x = number_of(a, ta);
    const number y = number_of(b, tb);
    // A quotient is floating whatever the scales, with the summed precisions held to 16..32: 5 and
    // 3 digits give 16.
    if (op == value_op::divide) {
        int32_t p = x.precision + y.precision;
        if (p > 32)
            p = 32;
        if (p < 16)
            p = 16;
        return (p << 8) | floating;
    }
    bool is_floating = x.scale == floating || y.scale == floating;
    // A floating operand counts its whole precision as integer digits and adds no scale.
    const int32_t ia = x.scale == floating ? x.precision : x.precision - x.scale;
    const int32_t ib = y.scale == floating ? y.precision : y.precision - y.scale;
    const int32_t sa = x.scale == floating ? 0 : x.scale;
    const int32_t sb = y.scale == floating ? 0 : y.scale;
    int32_t whole = 0;
    int32_t scale = 0;
    if (op == value_op::add || op == value_op::subtract) {
        scale = sa > sb ? sa : sb;
        // One extra digit holds the carry: (5,2) + (6,1) gives 6 whole digits and scale 2,
        // precision 8.
        whole = (ia > ib ? ia : ib) + 1;
    } else if (op == value_op::multiply) {
        scale = sa + sb;
        whole = ia + ib;
    } else {
        scale = sa;
        whole = ia;
    }
    if (whole > 32)
        whole = 32;
    // Integer digits take priority over the scale: 20 whole and 20 decimal digits leave scale 12.
    // The total is then 32, which makes the result floating below.
    if (scale != 0 && whole + scale > 32) {
        scale = 32 - whole;
        if (scale == 0)
            is_floating = true;
    }
    int32_t p = whole + scale;
    if (p == 32)
        is_floating = true;
    // Only precision is raised here: (5,2) * (3,1) goes from 8 to 16 digits and keeps scale 3.
    // Products of whole numbers stay as computed.
    if (op == value_op::multiply && (scale != 0 || is_floating) && p < 16)
        p = 16;
    return (p << 8) | (is_floating ? floating : scale);
}
