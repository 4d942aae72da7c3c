// DATETIME digits broken down into the field record: the fields of the qualifier from the
// digits, the others 0, the fraction in microseconds whatever its digit count.
#include "core/tests/rt_fixture.h"

#include "datetime.h"
#include "genlib/dt_fields.h"
#include "genlib/dt_values.h"

#include <vector>

namespace {

class DtFields : public rt_test::Runtime {};

struct fields_case {
    const char *why;
    int32_t q;
    std::vector<int> pairs;             // the value's base-100 pairs, first field first
    int32_t want[DTF_COUNT];            // microsecond, second, minute, hour, day, month - 1, year - 1900
};

// Each row goes from pairs to digits through rdtfrompairs and then to the record through
// dttofields, so a mistake in either shows here.
TEST_F(DtFields, BreaksDigitsIntoTheFieldsOfTheQualifier)
{
    // The fraction is scaled by its place, not by its digit count: 12, 34, 50 are .12345 seconds
    // or 123450 microseconds, and a lone 70 is .7 or 700000. Month and year are shifted only when
    // the qualifier has them: February 2001 gives 1 and 101, but hour to second leaves both at 0,
    // not at -1 and -1900.
    const std::vector<fields_case> rows = {
        {"year to fraction(5)", TU_DTENCODE(TU_YEAR, TU_F5), {20, 1, 2, 3, 4, 5, 6, 12, 34, 50},
         {123450, 6, 5, 4, 3, 1, 101}},
        {"year to fraction(3): three digits are milliseconds", TU_DTENCODE(TU_YEAR, TU_F3),
         {19, 99, 12, 31, 23, 59, 58, 78, 90}, {789000, 58, 59, 23, 31, 11, 99}},
        {"year to fraction(1)", TU_DTENCODE(TU_YEAR, TU_F1), {20, 0, 1, 1, 0, 0, 0, 70}, {700000, 0, 0, 0, 1, 0, 100}},
        {"year to day: no time fields", TU_DTENCODE(TU_YEAR, TU_DAY), {20, 1, 2, 3}, {0, 0, 0, 0, 3, 1, 101}},
        {"hour to second: no date fields", TU_DTENCODE(TU_HOUR, TU_SECOND), {4, 5, 6}, {0, 6, 5, 4, 0, 0, 0}},
        {"month to minute", TU_DTENCODE(TU_MONTH, TU_MINUTE), {7, 15, 9, 30}, {0, 0, 30, 9, 15, 6, 0}},
        {"second to fraction(2)", TU_DTENCODE(TU_SECOND, TU_F2), {42, 25}, {250000, 42, 0, 0, 0, 0, 0}},
    };
    for (const fields_case &r : rows) {
        SCOPED_TRACE(r.why);
        uint8_t buf[DT_PAIRS] = {};
        for (size_t i = 0; i < r.pairs.size(); ++i)
            buf[i] = static_cast<uint8_t>(r.pairs[i]);
        dec_t d;
        rdtfrompairs(buf, r.q, DEC_POS_POS, &d);
        int32_t f[DTF_COUNT];
        // Ends the test on a bad status, because f is not initialized and comparing it would say
        // nothing.
        ASSERT_EQ(dttofields(f, &d, r.q), 0);
        EXPECT_EQ(std::vector<int32_t>(f, f + DTF_COUNT), std::vector<int32_t>(r.want, r.want + DTF_COUNT));
    }
}

TEST_F(DtFields, NullValuesAndBadQualifiers)
{
    int32_t f[DTF_COUNT];
    // A value that no expected field has, so that the zeros checked afterwards must have been
    // written by the call.
    for (int32_t &x : f)
        x = 77;
    dec_t null_value;
    null_value.dec_pos = DEC_POS_NULL;
    null_value.dec_exp = 0;
    null_value.dec_ndgts = 0;
    // A null value is no error: the status is 0 and the record is all zeros.
    EXPECT_EQ(dttofields(f, &null_value, TU_DTENCODE(TU_YEAR, TU_SECOND)), 0);
    EXPECT_EQ(std::vector<int32_t>(f, f + DTF_COUNT), std::vector<int32_t>(DTF_COUNT, 0));
    // Filled again, or the zeros left by the first call would hide a second call that wrote
    // nothing.
    for (int32_t &x : f)
        x = 77;
    // A last unit before the first.
    EXPECT_EQ(dttofields(f, &null_value, TU_ENCODE(4, TU_SECOND, TU_HOUR)), DT_E_QUALIFIER);
    // The record is cleared even when the qualifier is refused, so a caller never sees fields of
    // an earlier value.
    EXPECT_EQ(std::vector<int32_t>(f, f + DTF_COUNT), std::vector<int32_t>(DTF_COUNT, 0));
}

} // namespace
