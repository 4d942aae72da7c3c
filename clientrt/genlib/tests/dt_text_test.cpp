// DATETIME and INTERVAL text in the standard layout, both ways.
#include "numtext_fixture.h"

#include "core/layer_services.h"
#include "core/tcb.h"
#include "datetime.h"
#include "genlib/dt_values.h"
#include "zq_datetime.h"

#include <string>
#include <vector>

namespace {

int32_t qual(int32_t type, const char *text)
{
    int32_t q = 0;
    EXPECT_EQ(rtuqual(type, text, &q), 0) << text;
    return q;
}

class DtText : public numtext_test::NumText {
protected:
    void SetUp() override
    {
        NumText::SetUp();
        env.unset("DBCENTURY");
        env.unset("USE_DTENV");
        zq_set_current_time(17, 12, 2026);
    }
    void TearDown() override
    {
        zq_reset_time();
        NumText::TearDown();
    }
};

struct text_row {
    int32_t type;
    const char *qual;
    const char *in;
    int32_t rc;
    const char *out;   // the standard text written back
};

TEST_F(DtText, StandardLayoutsReadAndWrite)
{
    const std::vector<text_row> rows = {
        {SQLDATETIME, "year to fraction(3)", "2000-01-31 23:59:59.123", 0, "2000-01-31 23:59:59.123"},
        {SQLDATETIME, "year to second", "  2000-1-31 3:4:5  ", 0, "2000-01-31 03:04:05"},
        {SQLDATETIME, "year to day", "99-12-31", 0, "2099-12-31"},
        {SQLDATETIME, "hour to fraction(3)", "10:00:00.", 0, "10:00:00.000"},
        {SQLDATETIME, "hour to fraction(3)", "10:00:00", -1262, nullptr},
        {SQLDATETIME, "year to second", "2000-01-31", -1262, nullptr},
        {SQLDATETIME, "year to second", "2000-01-31 23:59:59 x", -1264, nullptr},
        {SQLDATETIME, "year to month", "2000-13", -1263, nullptr},
        {SQLDATETIME, "year to day", "2000-02-30", -1263, nullptr},
        {SQLDATETIME, "year to day", "2000/02/03", -1262, nullptr},
        {SQLDATETIME, "year to day", "2000-0203", -1263, nullptr},
        {SQLDATETIME, "year to day", "20000-01-01", -1261, nullptr},
        {SQLDATETIME, "month to day", "02-29", 0, "02-29"},
        {SQLDATETIME, "fraction to fraction(3)", "0.25", 0, ".250"},
        {SQLDATETIME, "fraction to fraction(3)", "x.25", -1271, nullptr},
        {SQLDATETIME, "year to second", "   ", 0, ""},
        {SQLINTERVAL, "day(3) to hour", "5 10", 0, "   5 10"},
        {SQLINTERVAL, "day(3) to hour", "-5 10", 0, "  -5 10"},
        {SQLINTERVAL, "day(3) to hour", "1234 10", -1261, nullptr},
        {SQLINTERVAL, "day(3) to hour", "5 24", -1263, nullptr},
        {SQLINTERVAL, "year(4) to month", "12-3", 0, "   12-03"},
        {SQLINTERVAL, "hour(9) to fraction(5)", "123456789:00:01.5", 0, " 123456789:00:01.50000"},
        {SQLINTERVAL, "hour(9) to fraction(5)", "1234567890:00:01", -1261, nullptr},
        {SQLINTERVAL, "minute to second", "-0:07", 0, " -0:07"},
        {SQLINTERVAL, "second(3) to second", "  ", 0, ""},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(std::string(r.qual) + " [" + r.in + "]");
        const int32_t q = qual(r.type, r.qual);
        char out[DT_TEXT_SIZE];
        if (r.type == SQLDATETIME) {
            dtime_t d{static_cast<int16_t>(q), {}};
            EXPECT_EQ(dtcvasc(r.in, &d), r.rc);
            if (r.rc != 0)
                continue;
            EXPECT_EQ(dttoasc(&d, out), 0);
        } else {
            intrvl_t i{static_cast<int16_t>(q), {}};
            EXPECT_EQ(incvasc(r.in, &i), r.rc);
            if (r.rc != 0)
                continue;
            EXPECT_EQ(intoasc(&i, out), 0);
        }
        EXPECT_STREQ(out, r.out);
    }
}

TEST_F(DtText, TwoDigitYearsFollowDbcentury)
{
    env.set("DBCENTURY", "P");
    date_text_process_free();
    const int32_t q = qual(SQLDATETIME, "year to day");
    dtime_t d{static_cast<int16_t>(q), {}};
    ASSERT_EQ(dtcvasc("99-12-31", &d), 0);
    char out[DT_TEXT_SIZE];
    EXPECT_EQ(dttoasc(&d, out), 0);
    EXPECT_STREQ(out, "1999-12-31");
}

} // namespace
