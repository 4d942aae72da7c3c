// The result words of operators: DATETIME and INTERVAL qualifiers and number precisions.
#include <gtest/gtest.h>

#include "datetime.h"
#include "genlib/value_prec.h"

#include <vector>

namespace {

// SQL type codes of the rows.
constexpr int32_t t_char = 0, t_float = 3, t_decimal = 5, t_date = 7, t_dt = 10, t_inv = 14;

// One operator case: operand words a and b, operator code op, operand type codes ta and tb, and
// the expected result word. The text in why labels a failure.
struct prec_row {
    const char *why;
    int32_t a, b, op, ta, tb;
    int32_t want;
};

TEST(ValuePrec, ResultWordsOfOperators)
{
    const int32_t ys = TU_DTENCODE(TU_YEAR, TU_SECOND);
    const int32_t hm = TU_DTENCODE(TU_HOUR, TU_MINUTE);
    const int32_t ds = TU_IENCODE(5, TU_DAY, TU_SECOND);
    const int32_t hf = TU_IENCODE(2, TU_HOUR, TU_F3);
    // A decimal word holds total digits in its high byte and the scale in its low byte. Adding
    // 0x0502 and 0x0703 keeps the larger integer part, 4 digits, and the larger scale, 3, plus one
    // digit for a carry: 8 and 3, or 0x0803. For 0x1E0A and 0x1E14 the same sum is 20 + 20 + 1 =
    // 41, so the result is capped at 32 digits, 0x20FF.
    const std::vector<prec_row> rows = {
        {"datetimes compared span both", ys, hm, 46, t_dt, t_dt, TU_DTENCODE(TU_YEAR, TU_SECOND)},
        {"date against hour to minute", 0, hm, 47, t_date, t_dt, TU_DTENCODE(TU_YEAR, TU_MINUTE)},
        {"datetimes subtracted count days", ys, ys, 59, t_dt, t_dt, TU_ENCODE(14, TU_DAY, TU_SECOND)},
        {"hours subtracted", hm, hm, 59, t_dt, t_dt, hm},
        {"datetime plus interval", ys, ds, 58, t_dt, t_inv, ys},
        {"interval plus datetime", ds, ys, 58, t_inv, t_dt, ys},
        {"intervals compared", ds, hf, 48, t_inv, t_inv, TU_IENCODE(5, TU_DAY, TU_F3)},
        {"interval times a number", ds, 0x10FF, 60, t_inv, t_float, TU_IENCODE(9, TU_DAY, TU_SECOND)},
        {"interval divided", ds, 0x10FF, 61, t_inv, t_float, ds},
        {"decimals added", 0x0502, 0x0703, 58, t_decimal, t_decimal, 0x0803},
        {"decimals multiplied", 0x0502, 0x0703, 60, t_decimal, t_decimal, 0x1005},
        {"decimals divided", 0x0502, 0x0703, 61, t_decimal, t_decimal, 0x10FF},
        {"float and decimal", 0, 0x0502, 58, t_float, t_decimal, 0x13FF},
        {"beyond 32 digits", 0x1E0A, 0x1E14, 58, t_decimal, t_decimal, 0x20FF},
        {"char compared", 0, 0x0502, 46, t_char, t_decimal, 0x10FF},
    };
    for (const auto &r : rows)
        EXPECT_EQ(rresultprec(r.a, r.b, r.op, r.ta, r.tb), r.want) << r.why;
}

} // namespace
