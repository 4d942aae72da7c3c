// The century rules of two-digit years with a fixed current date, the current-date override,
// day numbers, and the locale's time names and formats as other libraries receive them.
#include <string>

#include <gtest/gtest.h>

#include "numfmt_test_util.h"
#include "zq_datetime.h"

namespace {

using numfmt_test::clear;
using numfmt_test::err;

// Puts the override back to unset however a test ends.
struct override_guard {
    ~override_guard() { zq_reset_time(); }
};

class CenturyErrors : public numfmt_test::ShippedLocale {};

TEST(Century, RulesWithAFixedCurrentDate)
{
    struct {
        int m, d, y;    // the date whose century is asked
        int cm, cd, cy; // the current date
        char rule;
        int32_t century;
    } cases[] = {
        {0, 0, 1999, 6, 15, 2026, 'X', 19}, // full years ignore the rule
        {5, 1, 26, 6, 15, 2026, 'R', 20},
        {6, 15, 26, 6, 15, 2026, 'P', 19},  // today is not before today
        {6, 14, 26, 6, 15, 2026, 'P', 20},
        {6, 15, 26, 6, 15, 2026, 'F', 21},
        {6, 16, 26, 6, 15, 2026, 'F', 20},
        {1, 1, 76, 6, 15, 2026, 'C', 20},   // 2076 is nearer than 1976
        {1, 1, 77, 6, 15, 2026, 'C', 19},   // 1977 is nearer than 2077
        {0, 0, 76, 6, 15, 2026, 'C', 19},   // a tie of 1976 and 2076 takes the past
        {12, 31, 99, 1, 1, 2000, 'P', 19},
        {12, 31, 99, 1, 1, 2000, 'F', 20},
        {12, 31, 99, 1, 1, 2000, 'C', 19},
        {2, 29, 1, 3, 1, 2001, 'P', 19},    // 29 February 2001 counts as 1 March, not before
        {1, 1, 5, 1, 1, 2000, 'Z', 20},     // an unknown letter: the current century
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.y) + " " + c.rule);
        EXPECT_EQ(zq_getcentury_internal(nullptr, c.m, c.d, c.y, c.cm, c.cd, c.cy, c.rule),
                  c.century);
    }
}

TEST_F(CenturyErrors, InvalidDatesFail)
{
    struct {
        int m, d, y, cm, cd, cy;
        int32_t error;
    } cases[] = {
        {1, 1, 5, 13, 1, 2000, 30}, // current month
        {1, 1, 5, 2, 30, 2000, 27}, // current day
        {4, 31, 5, 1, 1, 2000, 27}, // candidate day
        {13, 1, 5, 1, 1, 2000, 30}, // candidate month
        {1, 1, 50, 1, 1, 9999, 31}, // the next century's candidate passes year 9999
    };
    for (const auto &c : cases) {
        clear(ctx);
        EXPECT_EQ(zq_getcentury_internal(ctx, c.m, c.d, c.y, c.cm, c.cd, c.cy, 'C'), -1);
        EXPECT_EQ(err(ctx), c.error) << c.m << "/" << c.d << " " << c.cm << "/" << c.cd;
    }
}

TEST(Century, OverrideReplacesTheCurrentDate)
{
    override_guard guard;
    ASSERT_EQ(zq_set_current_time(1, 1, 2000), 0);
    EXPECT_EQ(zq_getcentury(nullptr, 12, 31, 99, 'P'), 19);
    EXPECT_EQ(zq_getcentury(nullptr, 12, 31, 99, 'F'), 20);
    // A current date given by the caller wins over the override.
    EXPECT_EQ(zq_getcentury_internal(nullptr, 12, 31, 99, 6, 1, 2150, 'R'), 21);
    ASSERT_EQ(zq_set_current_time(15, 6, 2126), 0);
    EXPECT_EQ(zq_getcentury(nullptr, 0, 0, 30, 'R'), 21);
    ASSERT_EQ(zq_reset_time(), 0);
    int16_t mdy[3] = {};
    ASSERT_EQ(_zq_ext_currdate(mdy), 0);
    EXPECT_EQ(zq_getcentury(nullptr, 0, 0, 30, 'R'), mdy[2] / 100);
}

TEST_F(CenturyErrors, DayNumberEpochRangesAndErrors)
{
    struct {
        int m, d, y;
        int32_t result, daynum, error;
    } cases[] = {
        {12, 31, 1899, 0, 0, 0},        {1, 1, 1900, 0, 1, 0},
        {12, 31, 1999, 0, 36524, 0},    {1, 1, 1, 0, -693594, 0},
        {12, 31, 9999, 0, 2958464, 0},  {2, 29, 2000, 0, 36584, 0},
        {0, 0, 0, 0, INT32_MIN, 0},     {2, 29, 1900, -1, 0, 27},
        {13, 1, 2000, -1, 0, 30},       {1, 1, 10000, -1, 0, 31},
        {1, 0, 2000, -1, 0, 27},
    };
    for (const auto &c : cases) {
        clear(ctx);
        int32_t n = 0;
        EXPECT_EQ(zq_daynum(ctx, c.m, c.d, c.y, &n), c.result);
        EXPECT_EQ(err(ctx), c.error);
        if (c.result == 0) {
            EXPECT_EQ(n, c.daynum) << c.m << "/" << c.d << "/" << c.y;
        }
    }
}

class TimeInfo : public numfmt_test::ShippedLocale {
protected:
    std::vector<std::string> names(int32_t kind)
    {
        char **list = nullptr;
        int32_t n = -1;
        std::vector<std::string> out;
        if (zq_mbstimeinfo(ctx, kind, &list, &n) != 0) {
            EXPECT_EQ(list, nullptr);
            EXPECT_EQ(n, 0);
            return out;
        }
        for (int32_t i = 0; i < n; ++i) {
            out.push_back(list[i] != nullptr ? list[i] : "<null>");
            _zq_ext_free(list[i]);
        }
        _zq_ext_free(list);
        return out;
    }
};

TEST_F(TimeInfo, NamesByKind)
{
    EXPECT_EQ(names(1).at(0), "Sunday");
    EXPECT_EQ(names(2).at(6), "Sat");
    EXPECT_EQ(names(3).size(), 12u);
    EXPECT_EQ(names(4).at(11), "Dec");
    EXPECT_EQ(names(8), (std::vector<std::string>{"AM", "PM"}));
    EXPECT_TRUE(names(5).empty()); // no eras
    EXPECT_TRUE(names(7).empty()); // no alternative digits
    clear(ctx);
    EXPECT_TRUE(names(9).empty());
    EXPECT_TRUE(names(0).empty());
    EXPECT_EQ(err(ctx), 0);
    EXPECT_EQ(zq_get_era_count(ctx), 0);
    EXPECT_EQ(zq_get_era_count(nullptr), -1);
}

TEST_F(TimeInfo, PreparedFormats)
{
    EXPECT_STREQ(zq_get_ltime_fmts(ctx, 61), ctx->lc_time.d_fmt);
    EXPECT_STREQ(zq_get_ltime_fmts(ctx, 0), ctx->lc_time.d_t_fmt);
    EXPECT_STREQ(zq_get_ltime_fmts(ctx, 63), ctx->lc_time.t_fmt_ampm);
    EXPECT_STREQ(zq_get_ltime_fmts(ctx, 5), "");
    EXPECT_STREQ(zq_get_ltime_fmts(nullptr, 61), "");
}

} // namespace
