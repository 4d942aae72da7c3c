// INTERVAL values: the broken-down parts of a day-time interval, the setting of date and
// time parts in each class of fields, the qualifier kept while NULL, the data operations and
// a datum length that cannot be read.
#include "cxx_fixture.h"

#include "datetime.h"
#include "scalar_internal.h"
#include "sqltypes.h"
#include "typed_value.h"

#include <string>

namespace {

// An interval value built through MakeValue; without a record it starts as NULL but still has its
// qualifier.
struct iv_value : cxx_test::datetime_value {
    // The length can be given apart from the record, which lets the last test pass one that does
    // not fit.
    explicit iv_value(int16_t qualifier, const intrvl_t *record = nullptr, long length = sizeof(intrvl_t))
        : datetime_value(&ITIntervalValImpl::MakeValue, "interval", 24, qualifier, 0,
                         record == nullptr ? TQ_VALUE_NULL : TQ_VALUE_NORMAL, record, length)
    {
    }
    // Read straight from the record, so it can be checked while the value is NULL.
    int16_t qualifier() const { return static_cast<intrvl_t *>(datum->Data())->in_qual; }
};

// Two digits for the leading day, which prints in three columns: "  3 04:05:06".
const int16_t iv_day_to_second = TU_IENCODE(2, TU_DAY, TU_SECOND);
// Four digits for the leading field, which prints in five columns: "    3-07" and "   43".
const int16_t iv_year_to_month = TU_IENCODE(4, TU_YEAR, TU_MONTH);
const int16_t iv_months = TU_IENCODE(4, TU_MONTH, TU_MONTH);

TEST(IntervalValues, DayToSecondParts)
{
    iv_value v(iv_day_to_second);
    EXPECT_EQ(v.value->IsNull(), 1);
    EXPECT_EQ(v.qualifier(), iv_day_to_second);
    // -1 means the part is not available: here because the value is NULL, for Year() below because
    // the qualifier has no year.
    EXPECT_EQ(v.dt->Day(), -1);
    ASSERT_EQ(v.value->FromPrintable(ITString("3 04:05:06")), 1);
    EXPECT_EQ(v.text(), "  3 04:05:06");
    EXPECT_EQ(v.dt->Day(), 3);
    EXPECT_EQ(v.dt->Hour(), 4);
    EXPECT_EQ(v.dt->Minute(), 5);
    EXPECT_FLOAT_EQ(v.dt->Second(), 6.0f);
    EXPECT_EQ(v.dt->Year(), -1);
    // Other hours, minutes and seconds keep the day; another day keeps the time.
    ASSERT_EQ(v.dt->FromTime(1, 2, 3.7f), 1);
    EXPECT_EQ(v.text(), "  3 01:02:03");
    // Only the day, 7, is taken; year and month have no place in this qualifier.
    ASSERT_EQ(v.dt->FromDate(2001, 4, 7), 1);
    EXPECT_EQ(v.text(), "  7 01:02:03");
    // 25 is no valid hour; the failed parse leaves the old value untouched.
    EXPECT_EQ(v.value->FromPrintable(ITString("3 25:00:00")), 0);
    EXPECT_EQ(v.text(), "  7 01:02:03");
}

// FromTime is refused, since neither qualifier has a time field. FromDate(3, 7, 9) ignores the
// day: year to month gives 3-07, while months alone gives 3 * 12 + 7 = 43, whose Month() is 43 mod
// 12 = 7 and whose Year() is -1.
TEST(IntervalValues, YearMonthIntervals)
{
    const struct {
        const char *what;
        int16_t qualifier;
        const char *start, *after_from_date;
        int year, month;
    } cases[] = {
        {"year to month", iv_year_to_month, "2-05", "    3-07", 3, 7},
        {"months alone", iv_months, "14", "   43", -1, 7},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        iv_value v(c.qualifier);
        ASSERT_EQ(v.value->FromPrintable(ITString(c.start)), 1);
        EXPECT_EQ(v.dt->FromTime(1, 2, 3.0f), 0);
        ASSERT_EQ(v.dt->FromDate(3, 7, 9), 1);
        EXPECT_EQ(v.text(), c.after_from_date);
        EXPECT_EQ(v.dt->Year(), c.year);
        EXPECT_EQ(v.dt->Month(), c.month);
    }
}

TEST(IntervalValues, DataOperationsAndAnUnreadableLength)
{
    // Serves only to produce a well-formed record, from which the second value is then built.
    iv_value from(iv_day_to_second);
    ASSERT_EQ(from.value->FromPrintable(ITString("1 00:00:00")), 1);
    const intrvl_t record = *static_cast<intrvl_t *>(from.datum->Data());
    iv_value v(iv_day_to_second, &record);
    EXPECT_EQ(v.text(), "  1 00:00:00");
    EXPECT_EQ(v.datum->DataLength(), 24);
    // Null data makes the value NULL but keeps the qualifier, so a later record or text can still
    // be taken.
    EXPECT_EQ(v.datum->SetData(nullptr, 0, nullptr), 1);
    EXPECT_EQ(v.value->IsNull(), 1);
    EXPECT_EQ(v.qualifier(), iv_day_to_second);
    intrvl_t again = record;
    EXPECT_EQ(v.datum->SetData(&again, 24, nullptr), 1);
    EXPECT_EQ(v.value->IsNull(), 0);
    char eight[8] = {};
    // A length of 8 is refused, and the interval set before stays.
    EXPECT_EQ(v.datum->SetData(eight, 8, nullptr), 0);
    EXPECT_EQ(v.text(), "  1 00:00:00");

    // With this object in place the error text is the bare message number, so the check does not
    // hang on any wording.
    cxx_test::message_numbers numbers;
    // With length 4 no value is made: the pointer is null and the error is found on the
    // connection.
    iv_value wrong(iv_day_to_second, &record, 4);
    EXPECT_EQ(wrong.value, nullptr);
    EXPECT_STREQ(wrong.conn.ErrorText().Data(), "-49888");
}

} // namespace
