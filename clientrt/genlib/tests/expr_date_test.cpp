// The evaluator's date functions: day, month, year and weekday, MDY, DATE, EXTEND, CURRENT
// and UNITS, with NULL operands and the DBDATE layout.
#include "expr_fixture.h"

#include "vlmdate.h"

#include <climits>
#include <string>

namespace {

using namespace expr_test;

// Checks the functions that take dates apart, build them and change their qualifiers. Expected day
// numbers come from day_of, which goes through rmdyjul and not through the evaluator. The Eval
// fixture starts each test with DBDATE and the locale variables unset, so date texts read as
// month, day, year unless a test sets a layout before its first call. Many tests reuse one result
// value across calls, which also shows that each call replaces the type and NULL state left by the
// one before.
const int32_t ymd = TU_DTENCODE(TU_YEAR, TU_DAY);

// Takes month, day, year in that order, whatever DBDATE says. A date that rmdyjul refuses marks
// the test as failed but does not stop it.
int32_t day_of(int m, int d, int y)
{
    int16_t mdy[3] = {static_cast<int16_t>(m), static_cast<int16_t>(d), static_cast<int16_t>(y)};
    int32_t j = 0;
    EXPECT_EQ(rmdyjul(mdy, &j), 0);
    return j;
}

TEST_F(Eval, MonthDayYearAndWeekday)
{
    struct row {
        const char *why;
        value v;
        int32_t month, day, year, weekday;
    };
    // Weekdays run from 0 for Sunday, and day 0, 12/31/1899, was one, so the weekday is the day
    // number modulo 7: 02/29/2024 is day 45350, which leaves 4, a Thursday.
    const row rows[] = {
        {"a DATE", date(day_of(2, 29, 2024)), 2, 29, 2024, 4},
        {"day 0", date(0), 12, 31, 1899, 0},
        {"a date text", text("07/04/1976"), 7, 4, 1976, 0},
        {"a DATETIME from YEAR", datetime("2023-12-25 08:30", TU_DTENCODE(TU_YEAR, TU_MINUTE)), 12, 25, 2023, 1},
        {"a DATETIME from YEAR to DAY", datetime("1999-01-31", ymd), 1, 31, 1999, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        // The functions take a pointer to a value that is not const, so each row is copied first.
        value v = r.v;
        value out{};
        ASSERT_EQ(exxmdy_m(&v, &out), 0);
        EXPECT_EQ(out.v_type, SQLSMALLINT);
        EXPECT_EQ(out.v_prec, 0x0200);
        EXPECT_EQ(out.v_val.vint, r.month);
        ASSERT_EQ(exxmdy_d(&v, &out), 0);
        EXPECT_EQ(out.v_val.vint, r.day);
        ASSERT_EQ(exxmdy_y(&v, &out), 0);
        EXPECT_EQ(out.v_prec, 0x0400);
        EXPECT_EQ(out.v_val.vint, r.year);
        // The general form with a part code has to agree with the named one.
        ASSERT_EQ(exxmdy(EX_MONTH, &v, &out), 0);
        EXPECT_EQ(out.v_val.vint, r.month);
        // exwkday is tried on DATE and text only; the weekday column of the DATETIME rows is not
        // compared.
        if ((r.v.v_type & 0xFF) != SQLDATETIME) {
            ASSERT_EQ(exwkday(&v, &out), 0);
            EXPECT_EQ(out.v_type, SQLSMALLINT);
            EXPECT_EQ(out.v_prec, 0x0100);
            EXPECT_EQ(out.v_val.vint, r.weekday);
        }
    }
    value n = null_of(date(0));
    value out{};
    EXPECT_EQ(exxmdy_y(&n, &out), 0);
    EXPECT_LT(out.v_ind, 0);
    EXPECT_EQ(exwkday(&n, &out), 0);
    EXPECT_LT(out.v_ind, 0);
    // Month 13 and day 45 do not exist, so the text fails while it is being turned into a date.
    value bad = text("13/45/2020");
    EXPECT_NE(exxmdy_d(&bad, &out), 0);
}

TEST_F(Eval, DatetimeWithoutTheYearTakesTodaysDate)
{
    // MONTH TO DAY lacks the year: it comes from the current date.
    value v = datetime("02-14", TU_DTENCODE(TU_MONTH, TU_DAY));
    value out{};
    // The day is in the value itself, so it must stay 14 and not become today's day.
    ASSERT_EQ(exxmdy_d(&v, &out), 0);
    EXPECT_EQ(out.v_val.vint, 14);
    int32_t today = 0;
    rtoday(&today);
    int16_t mdy[3];
    rjulmdy(today, mdy);
    ASSERT_EQ(exxmdy_y(&v, &out), 0);
    EXPECT_EQ(out.v_val.vint, mdy[2]);
}

TEST_F(Eval, MdyAndToDate)
{
    value m = smallint(2);
    value d = text("29");
    value y = integer(2024);
    value out{};
    // The three parts come as SMALLINT, CHAR and INTEGER and are each converted to a number.
    ASSERT_EQ(exmdy(&m, &d, &y, &out), 0);
    EXPECT_EQ(out.v_type, SQLDATE);
    EXPECT_EQ(out.v_prec, 0x0A00);
    EXPECT_EQ(out.v_val.vlng, day_of(2, 29, 2024));
    // 2023 is no leap year, so February 29 is refused with -1206.
    value y23 = integer(2023);
    EXPECT_EQ(exmdy(&m, &d, &y23, &out), -1206);
    // One NULL part is enough to make the date NULL. The status stays 0 and the day number holds
    // INT32_MIN.
    value n = null_of(integer(0));
    ASSERT_EQ(exmdy(&m, &n, &y, &out), 0);
    EXPECT_LT(out.v_ind, 0);
    EXPECT_EQ(out.v_val.vlng, INT32_MIN);

    value t = text("12/31/1899");
    ASSERT_EQ(extodate(&t, &out), 0);
    EXPECT_EQ(out.v_type, SQLDATE);
    EXPECT_EQ(out.v_val.vlng, 0);
    // Day 0 is a real date, so the indicator is what tells it from NULL. The call before left this
    // result NULL, and extodate has to reset that.
    EXPECT_EQ(out.v_ind, 0);
    value junk = text("not a date");
    EXPECT_NE(extodate(&junk, &out), 0);
    // Unlike a failed comparison, which leaves 0, a failed conversion to DATE leaves NULL.
    EXPECT_LT(out.v_ind, 0);
}

TEST_F(Eval, MdyFollowsTheDbdateLayout)
{
    env.set("DBDATE", "DMY4/");
    value m = smallint(3);
    value d = smallint(4);
    value y = smallint(2021);
    value out{};
    ASSERT_EQ(exmdy(&m, &d, &y, &out), 0);
    // The arguments of exmdy keep the order month, day, year under any layout; DBDATE changes only
    // how texts are read.
    EXPECT_EQ(out.v_val.vlng, day_of(3, 4, 2021));
    value t = text("04/03/2021");
    // Day first makes this March 4. Read month first, the same text would be April 3 and give 4.
    ASSERT_EQ(exxmdy_m(&t, &out), 0);
    EXPECT_EQ(out.v_val.vint, 3);
}

TEST_F(Eval, EraLayoutGivesTheDisplayedYear)
{
    // Under an era layout the year is the era's: 2000 is the twelfth year of its era.
    env.set("CLIENT_LOCALE", "ja_jp.ujis");
    env.set("DBDATE", "MDY4/C1");
    // The era counts 1989 as its year 1, so 2000 is 2000 - 1989 + 1 = 12. The month is not changed
    // by the era.
    value d = date(day_of(1, 1, 2000));
    value out{};
    ASSERT_EQ(exxmdy_y(&d, &out), 0);
    EXPECT_EQ(out.v_val.vint, 12);
    ASSERT_EQ(exxmdy_m(&d, &out), 0);
    EXPECT_EQ(out.v_val.vint, 1);
}

TEST_F(Eval, ExtendCurrentAndUnits)
{
    // The number in this INTEGER is a qualifier, not a quantity; exextend, excurrent and exunits
    // all take theirs this way.
    value holder = integer(TU_DTENCODE(TU_YEAR, TU_MINUTE));
    value d = date(day_of(5, 6, 2007));
    value out{};
    // A DATE has no time of day, so the added hour and minute come out as zero. The call after
    // next narrows instead, and the units outside HOUR TO MINUTE are dropped.
    ASSERT_EQ(exextend(&d, &holder, &out), 0);
    EXPECT_EQ(out.v_type, SQLDATETIME);
    EXPECT_EQ(out.v_prec, TU_DTENCODE(TU_YEAR, TU_MINUTE));
    EXPECT_EQ(moment_text(out), "2007-05-06 00:00");
    value hm = integer(TU_DTENCODE(TU_HOUR, TU_MINUTE));
    value dt = datetime("2007-05-06 13:45:10", TU_DTENCODE(TU_YEAR, TU_SECOND));
    ASSERT_EQ(exextend(&dt, &hm, &out), 0);
    EXPECT_EQ(moment_text(out), "13:45");
    // The range starts at DAY and ends at the larger unit YEAR, which is the wrong way round.
    value bad = integer(TU_ENCODE(4, TU_DAY, TU_YEAR));
    EXPECT_EQ(exextend(&dt, &bad, &out), -1268);

    // Without a qualifier value the function falls back on its own default.
    ASSERT_EQ(excurrent(nullptr, &out), 0);
    EXPECT_EQ(out.v_type, SQLDATETIME);
    EXPECT_EQ(out.v_prec, 0x110D);
    value year_only = integer(TU_DTENCODE(TU_YEAR, TU_YEAR));
    value y{};
    ASSERT_EQ(excurrent(&year_only, &y), 0);
    EXPECT_EQ(y.v_prec, TU_DTENCODE(TU_YEAR, TU_YEAR));
    // The longer text begins with the four digits of the year, so its first four characters must
    // equal the YEAR TO YEAR result.
    EXPECT_EQ(moment_text(y), moment_text(out).substr(0, 4));

    // The number counts the last unit of the qualifier: 90 stays "90" in minutes, and as HOUR TO
    // MINUTE it carries over to 1 hour and 30 minutes.
    value n = integer(90);
    value minutes = integer(TU_IENCODE(4, TU_MINUTE, TU_MINUTE));
    ASSERT_EQ(exunits(&n, &minutes, &out), 0);
    EXPECT_EQ(out.v_type, SQLINTERVAL);
    EXPECT_EQ(moment_text(out), "90");
    value hours_minutes = integer(TU_IENCODE(2, TU_HOUR, TU_MINUTE));
    ASSERT_EQ(exunits(&n, &hours_minutes, &out), 0);
    EXPECT_EQ(moment_text(out), "1:30");
    // A FRACTION qualifier becomes one from SECOND: the number counts seconds.
    value ms = number("1.5");
    value fraction = integer(TU_IENCODE(3, TU_F1, TU_F3));
    ASSERT_EQ(exunits(&ms, &fraction, &out), 0);
    EXPECT_EQ(TU_START(out.v_prec), TU_SECOND);
    EXPECT_EQ(moment_text(out), "1.500");
}

} // namespace
