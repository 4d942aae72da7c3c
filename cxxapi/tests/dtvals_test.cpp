// DATETIME values: the qualifier kept while NULL, the standard text, the parts and their
// setting (a fraction of a second lost), the data operations, comparison with a DATE, and a
// datum length that cannot be read.
#include "cxx_fixture.h"

#include "datetime.h"
#include "scalar_internal.h"
#include "sqltypes.h"
#include "typed_value.h"

#include <string>

namespace {

// A DATETIME value of a qualifier, NULL at first or from the record given.
struct dt_value : cxx_test::datetime_value {
    explicit dt_value(int16_t qualifier, const dtime_t *record = nullptr, long length = sizeof(dtime_t))
        : datetime_value(&ITDateTimeValImpl::MakeValue, "datetime", 24, qualifier, 0,
                         record == nullptr ? TQ_VALUE_NULL : TQ_VALUE_NORMAL, record, length)
    {
    }
    int16_t qualifier() const { return static_cast<dtime_t *>(datum->Data())->dt_qual; }
};

const int16_t dt_year_to_f5 = TU_DTENCODE(TU_YEAR, TU_F5);
const int16_t dt_year_to_second = TU_DTENCODE(TU_YEAR, TU_SECOND);

TEST(DateTimeValImpl, ANullValueKeepsItsQualifierAndReadsItsText)
{
    dt_value v(dt_year_to_f5);
    EXPECT_EQ(v.value->IsNull(), 1);
    EXPECT_EQ(v.text(), "null");
    EXPECT_EQ(v.qualifier(), dt_year_to_f5);
    EXPECT_EQ(v.dt->Year(), -1);
    EXPECT_EQ(v.dt->Second(), -1.0f);
    // Missing parts are -1: no date can be made of them.
    EXPECT_EQ(v.dt->FromDate(2001, 4, 20), 0);
    EXPECT_EQ(v.value->IsNull(), 1);
    ASSERT_EQ(v.value->FromPrintable(ITString("2001-04-20 10:11:07.50000")), 1);
    EXPECT_EQ(v.value->IsNull(), 0);
    EXPECT_EQ(v.text(), "2001-04-20 10:11:07.50000");
    EXPECT_EQ(v.qualifier(), dt_year_to_f5);
    // Text that is no datetime of the qualifier leaves the value.
    EXPECT_EQ(v.value->FromPrintable(ITString("2001-04-20 25:00:00.00000")), 0);
    EXPECT_EQ(v.value->FromPrintable(ITString("yesterday")), 0);
    EXPECT_EQ(v.text(), "2001-04-20 10:11:07.50000");
}

TEST(DateTimeValImpl, PartsAndTheirSetting)
{
    dt_value v(dt_year_to_f5);
    ASSERT_EQ(v.value->FromPrintable(ITString("2001-04-20 10:11:07.50000")), 1);
    EXPECT_EQ(v.dt->Year(), 2001);
    EXPECT_EQ(v.dt->Month(), 4);
    EXPECT_EQ(v.dt->Day(), 20);
    EXPECT_EQ(v.dt->Hour(), 10);
    EXPECT_EQ(v.dt->Minute(), 11);
    EXPECT_FLOAT_EQ(v.dt->Second(), 7.5f);
    // Another date keeps the hour and minute; the seconds go whole.
    ASSERT_EQ(v.dt->FromDate(2002, 5, 21), 1);
    EXPECT_EQ(v.text(), "2002-05-21 10:11:07.00000");
    ASSERT_EQ(v.dt->FromTime(1, 2, 3.9f), 1);
    EXPECT_EQ(v.text(), "2002-05-21 01:02:03.00000");
    EXPECT_EQ(v.value->IsUpdated(), 1);
    // No such day: the value stays.
    EXPECT_EQ(v.dt->FromDate(2002, 2, 30), 0);
    EXPECT_EQ(v.dt->FromTime(24, 0, 0), 0);
    EXPECT_EQ(v.text(), "2002-05-21 01:02:03.00000");
}

TEST(DateTimeValImpl, DataOperationsAndTheNullForm)
{
    dt_value from(dt_year_to_second);
    ASSERT_EQ(from.value->FromPrintable(ITString("1999-12-31 23:59:59")), 1);
    const dtime_t record = *static_cast<dtime_t *>(from.datum->Data());
    dt_value v(dt_year_to_second, &record);
    EXPECT_EQ(v.text(), "1999-12-31 23:59:59");
    EXPECT_EQ(v.datum->DataLength(), 24);
    EXPECT_EQ(v.datum->SetData(nullptr, 0, nullptr), 1);
    EXPECT_EQ(v.value->IsNull(), 1);
    EXPECT_EQ(v.qualifier(), dt_year_to_second);
    dtime_t again = record;
    EXPECT_EQ(v.datum->SetData(&again, 24, nullptr), 1);
    EXPECT_EQ(v.text(), "1999-12-31 23:59:59");
    char eight[8] = {};
    EXPECT_EQ(v.datum->SetData(eight, 8, nullptr), 0);
    dtime_t null_form = record;
    (void)rsetnull(CDATETIMETYPE, &null_form);
    EXPECT_EQ(v.datum->SetData(&null_form, 24, nullptr), 1);
    EXPECT_EQ(v.value->IsNull(), 1);

    cxx_test::message_numbers numbers;
    dt_value wrong(dt_year_to_second, &record, 22);
    EXPECT_EQ(wrong.value, nullptr);
    EXPECT_STREQ(wrong.conn.ErrorText().Data(), "-49888");
}

TEST(DateTimeValImpl, AgainstADateAndAnotherDateTime)
{
    dt_value midnight(dt_year_to_second);
    ASSERT_EQ(midnight.value->FromPrintable(ITString("2001-04-20 00:00:00")), 1);
    dt_value later(dt_year_to_second);
    ASSERT_EQ(later.value->FromPrintable(ITString("2001-04-20 00:00:01")), 1);
    ITConnection c;
    ITTypeInfo date_type(c, ITString("date"), 4, -1, -1, -1, 1, nullptr);
    int32_t day = 37000; // 2001-04-20
    ITMVDesc d{4, &c, TQ_VALUE_NORMAL, &day, &date_type, nullptr, nullptr};
    ITValue *date = ITDateValImpl::MakeValue(&d);
    ASSERT_NE(date, nullptr);
    // The DATE's hour, minute and second are -1.
    EXPECT_EQ(date->Equal(midnight.value), 0);
    EXPECT_EQ(date->LessThan(midnight.value), 1);
    EXPECT_EQ(midnight.value->LessThan(date), 0);
    EXPECT_EQ(date->CompatibleType(midnight.value), 1);
    EXPECT_EQ(midnight.value->LessThan(later.value), 1);
    EXPECT_EQ(midnight.value->Equal(later.value), 0);
    dt_value null(dt_year_to_second);
    EXPECT_EQ(null.value->LessThan(midnight.value), 0);
    EXPECT_EQ(midnight.value->LessThan(null.value), 0);
    date->Release();
}

} // namespace
