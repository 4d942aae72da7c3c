// DATE text: the date layout of a locale context (DBDATE, ZQ_DATE, the locale), the DBDATE
// masks, masks of programs, the DBDATE-style reader, the DBCENTURY letter and the entry
// points in the language library's conventions.
#include "numtext_fixture.h"

#include "core/layer_services.h"
#include "core/lvx_env.h"
#include "genlib/date_text.h"
#include "vlmdate.h"
#include "zq_api.h"
#include "zq_datetime.h"

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Day 1 is 1 January 1900; 100 years of 365 days and the 24 leap days of 1904 to 1996 give 1 +
// 36500 + 24 = 36525.
constexpr int32_t jan1_2000 = 36525;

// Builds expected values with rmdyjul, which date_test.cpp checks against the C++ calendar. An
// invalid date records a failure and yields 0, but the caller goes on.
int32_t day(int16_t m, int16_t d, int16_t y)
{
    const int16_t mdy[3] = {m, d, y};
    int32_t n = 0;
    EXPECT_EQ(rmdyjul(mdy, &n), 0) << m << "/" << d << "/" << y;
    return n;
}

// Starts each test without date settings and with a fixed clock. Tests change a setting through
// use() when it has to take effect at once, and call env.set directly when the point is what the
// process still remembers.
class DateText : public numtext_test::NumText {
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so the changes made here lie inside
        // its lifetime.
        NumText::SetUp();
        for (const char *v : {"DBDATE", "ZQ_DATE", "DBCENTURY", "KWB_RDEFMTDATE", "VLM_NOZEROMDY",
                              "DBTODAY"})
            env.unset(v);
        // The century rules read today's date: 17 December 2026 for every test.
        zq_set_current_time(17, 12, 2026);
    }
    void TearDown() override
    {
        // The fixed date belongs to the library, not to the fixture, and would otherwise carry
        // over into later tests.
        zq_reset_time();
        NumText::TearDown();
    }
    // New date settings take effect for a context bound afresh, and for the process-wide
    // letter and mask read afresh.
    void use(const char *name, const char *value)
    {
        // A null value removes the variable, which is not the same as setting it to an empty
        // string.
        if (value != nullptr)
            env.set(name, value);
        else
            env.unset(name);
        // Both calls are needed: the first drops the bound context with its layout, the second the
        // century letter and the mask kept for the process. Pointers taken from the old context
        // must not be used after this.
        lvx_unload();
        date_text_process_free();
    }
    static std::string text_of(int32_t n)
    {
        char buf[VLM_DATE_TEXT_SIZE];
        // The buffer is read only on success, because a failed call need not have written it.
        const int32_t rc = rdatestr(n, buf);
        return rc == 0 ? std::string(buf) : "error " + std::to_string(rc);
    }
    // Fetched again for each use, since use() drops the context that supplied it.
    static zq_locale *locale() { return static_cast<zq_locale *>(get_lvx_locale()); }
    // Holds the error of a library call that has just returned -1, so it is read before the next
    // conversion.
    static int32_t zq_error() { return *_zq_ext_errno(locale()); }
};

// One DBDATE value and what follows from it; four_digits picks the days for the round trip, since
// two-digit years cannot bring back dates of other centuries.
struct dbdate_row {
    const char *dbdate;
    const char *format;   // the context's date format
    const char *mask;     // fmtstr
    const char *jan1;     // rdatestr of 1 January 2000
    bool four_digits;
};

// Follows one setting through the library format, the program mask, the written text and back to
// the day number. The "mdy4," row shows that the mask can differ from the text: dates are written
// with commas, while the mask has slashes. "MDYY" converts dates with a two-digit year but has no
// mask.
TEST_F(DateText, DbdateGivesTheFormatTheMaskAndRoundTrips)
{
    const std::vector<dbdate_row> rows = {
        {"MDY4/", "%m/%d/%iY", "mm/dd/yyyy", "01/01/2000", true},
        {"DMY4-", "%d-%m-%iY", "dd-mm-yyyy", "01-01-2000", true},
        {"Y4MD-", "%iY-%m-%d", "yyyy-mm-dd", "2000-01-01", true},
        {"Y2MD0", "%iy%m%d", "yymmdd", "000101", false},
        {"DMY2.", "%d.%m.%iy", "dd.mm.yy", "01.01.00", false},
        {"mdy4,", "%m,%d,%iY", "mm/dd/yyyy", "01,01,2000", true},
        {"MDYY", "%m/%d/%iy", "", "01/01/00", false},
    };
    // Days of the whole range for four-digit years; two-digit years stay in this century,
    // which the default rule gives them back.
    const std::vector<int32_t> wide = {-693594, -1, 0, 1, 59, 60, 61, jan1_2000, 73415, 2958464};
    // The wide list includes the days around 0, the end of February 1900 (day 59 is the 28th, day
    // 60 is 1 March) and 73415, which is 1 January 2101, after the common year 2100. This list
    // stays within 2000 to 2099, where the default rule puts two-digit years.
    const std::vector<int32_t> near = {jan1_2000, day(2, 29, 2000), day(12, 31, 2026),
                                       day(12, 31, 2099)};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.dbdate);
        use("DBDATE", r.dbdate);
        // The conversion comes first, so the settings read below are those it worked with.
        EXPECT_EQ(text_of(jan1_2000), r.jan1);
        EXPECT_STREQ(get_lvx_env()->settings->date_format, r.format);
        EXPECT_EQ(get_lvx_env()->settings->dbdate_style, 1);
        // Starts non-empty, so the empty mask expected for "MDYY" has to be written by the call.
        char mask[VLM_DATE_MASK_SIZE] = "x";
        fmtstr(mask);
        EXPECT_STREQ(mask, r.mask);
        for (int32_t n : r.four_digits ? wide : near) {
            const std::string t = text_of(n);
            int32_t back = 0;
            EXPECT_EQ(rstrdate(t.c_str(), &back), 0) << t;
            EXPECT_EQ(back, n) << t;
        }
    }
}

// Compares two independent writers over the whole range. The stride of 97 days gives 37651 dates
// for each layout and keeps shifting through months and weekdays.
TEST_F(DateText, NumericLayoutsAreWrittenAsTheLanguageLibraryWritesThem)
{
    // rdatestr writes the numeric DBDATE layouts itself; vlm_zq_format_date always goes
    // through the language library's formatter.
    for (const char *dbdate : {"MDY4/", "DMY2-", "Y4MD0", "Y2DM.", "MDY4,"}) {
        SCOPED_TRACE(dbdate);
        use("DBDATE", dbdate);
        // With a null format the library entry point uses the format of the bound context, the
        // same layout that rdatestr follows.
        const char *fmt = nullptr;
        int mismatches = 0;
        for (int32_t n = -693594; n <= 2958464; n += 97) {
            char ours[VLM_DATE_TEXT_SIZE];
            char lib[VLM_DATE_TEXT_SIZE];
            ASSERT_EQ(rdatestr(n, ours), 0);
            ASSERT_EQ(vlm_zq_format_date(lib, sizeof lib, &n, fmt), 0);
            // The counter rises on each difference but only the first three are printed; the check
            // after the loop still reports the total.
            if (std::strcmp(ours, lib) != 0 && mismatches++ < 3)
                ADD_FAILURE() << n << ": " << ours << " vs " << lib;
        }
        EXPECT_EQ(mismatches, 0);
    }
}

// Removes one source at a time: DBDATE over ZQ_DATE, then ZQ_DATE alone. The value of dbdate_style
// shows which reader is in charge: 1 for the runtime's own, which the built-in en_us layout also
// uses, and 0 for the language library's.
TEST_F(DateText, TheLayoutComesFromDbdateThenZqDateThenTheLocale)
{
    // en_us: the built-in month-day-year layout with four-digit years.
    EXPECT_EQ(text_of(jan1_2000), "01/01/2000");
    // Good only until the next use(), which drops the context; the later check fetches the
    // settings again.
    const lvx_settings *st = get_lvx_env()->settings;
    EXPECT_EQ(st->dbdate_style, 1);
    EXPECT_EQ(st->field_order[0], DATE_FIELD_MONTH);
    EXPECT_EQ(st->gregorian, 1);
    char mask[VLM_DATE_MASK_SIZE];
    fmtstr(mask);
    EXPECT_STREQ(mask, "mm/dd/yyyy");

    // Set without a reload, since the use() that follows rebinds the context with both variables
    // present.
    env.set("ZQ_DATE", "%m/%d/%iY");
    use("DBDATE", "DMY4-");
    EXPECT_EQ(text_of(jan1_2000), "01-01-2000") << "DBDATE wins over ZQ_DATE";

    use("DBDATE", nullptr);
    EXPECT_EQ(text_of(jan1_2000), "01/01/2000");
    EXPECT_EQ(get_lvx_env()->settings->dbdate_style, 0);
    int32_t n = 0;
    // A layout of the language library reads only as far as its format goes.
    EXPECT_EQ(rstrdate("01/01/2000 and more", &n), 0);
    EXPECT_EQ(n, jan1_2000);
    // The language library's errors become the runtime's.
    const struct {
        // The library layout takes numbers where its format has numbers, so "Jan 1 2000" fails on
        // the month with -1205, while the DBDATE-style reader accepts it. A missing year gives
        // -1218 here and -1204 there.
        const char *text;
        int32_t rc;
    } bad[] = {{"02/30/2000", -1206}, {"13/01/2000", -1205}, {"1/1", -1218},
               {"Jan 1 2000", -1205}};
    for (const auto &b : bad) {
        // Set again for each row: rstrdate overwrites its output with NULL on failure, and a value
        // left from the row before would hide a missing write.
        n = 77;
        EXPECT_EQ(rstrdate(b.text, &n), b.rc) << b.text;
        EXPECT_EQ(n, VLM_DATE_NULL) << b.text;
    }
    // The format now starts with the year, so writing and reading both have to follow the new
    // field order.
    use("ZQ_DATE", "%Y.%m.%d");
    EXPECT_EQ(text_of(day(3, 1, 2000)), "2000.03.01");
    EXPECT_EQ(rstrdate("1999.12.31", &n), 0);
    EXPECT_EQ(n, day(12, 31, 1999));
}

// The rows hold an unknown field letter, a repeated month, a missing month and a year of three
// digits. Each one makes both directions fail with -1212, and fmtstr, which has no return code,
// reports the same by an empty mask.
TEST_F(DateText, AMalformedDbdateFailsEveryConversion)
{
    for (const char *bad : {"MDX4/", "MMY4/", "DY4/", "MDY3/"}) {
        SCOPED_TRACE(bad);
        use("DBDATE", bad);
        char buf[VLM_DATE_TEXT_SIZE] = "kept";
        EXPECT_EQ(rdatestr(jan1_2000, buf), -1212);
        int32_t n = 5;
        EXPECT_EQ(rstrdate("01/01/2000", &n), -1212);
        char mask[VLM_DATE_MASK_SIZE] = "x";
        fmtstr(mask);
        EXPECT_STREQ(mask, "");
    }
    // An empty mask is looked at again: a later good value is taken.
    env.set("DBDATE", "DMY2-");
    // From here the variable is changed without use(), so the mask kept for the process is what
    // decides.
    char mask[VLM_DATE_MASK_SIZE];
    fmtstr(mask);
    EXPECT_STREQ(mask, "dd-mm-yy");
    env.set("DBDATE", "Y4MD/");
    fmtstr(mask);
    EXPECT_STREQ(mask, "dd-mm-yy") << "a good mask is kept for the process";
}

// An era letter may lead the value or follow the separator: G, n and C1 become the prefix g, E and
// J2 become e. The prefix stays with the year wherever the year stands. Without a separator the
// mask uses slashes, as "Y2MD" shows.
TEST_F(DateText, FmtstrPutsEraPrefixesBeforeTheYear)
{
    const struct {
        const char *dbdate;
        const char *mask;
    } rows[] = {
        {"GY4MD/", "gyyyy/mm/dd"}, {"EY2MD-", "eyy-mm-dd"},   {"nY4MD.", "gyyyy.mm.dd"},
        {"DMY2.J2", "dd.mm.eyy"},  {"MDY4/C1", "mm/dd/gyyyy"}, {"Y2MD", "yy/mm/dd"},
        {" MDY4", "mm dd yyyy"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.dbdate);
        // The process keeps the first good mask, so without the reload each later row would see
        // that of the first.
        use("DBDATE", r.dbdate);
        char mask[VLM_DATE_MASK_SIZE];
        fmtstr(mask);
        EXPECT_STREQ(mask, r.mask);
    }
}

// The why text labels the row in the failure trace; want counts only when rc is 0.
struct read_row {
    const char *why;
    const char *text;
    int32_t rc;
    int32_t want;   // when rc is 0
};

// Separators must stand at both places or at neither. Run-together fields need two digits for
// month and day and two or four for the year: "010100" is 1 January 2000, but "0101200" leaves
// three digits and gives -1204. With separators the year takes at most four digits, so "1/1/10000"
// leaves a 0 over and gives -1218. The separators need not be alike, as "1/1 2000" shows.
TEST_F(DateText, StrictReadingInTheMonthDayYearOrder)
{
    const std::vector<read_row> rows = {
        {"slashes", "1/1/2000", 0, jan1_2000},
        {"two-digit fields", "01/01/2000", 0, jan1_2000},
        {"dashes", "1-1-2000", 0, jan1_2000},
        {"points", "1.1.2000", 0, jan1_2000},
        {"run together, four-digit year", "01012000", 0, jan1_2000},
        {"run together, two-digit year of this century", "010100", 0, jan1_2000},
        {"blanks around", " 01/01/2000 ", 0, jan1_2000},
        {"one separator of each kind", "1/1 2000", 0, jan1_2000},
        {"a two-digit year by the rule", "12/31/99", 0, day(12, 31, 2099)},
        {"a three-digit year stays", "1/1/200", 0, day(1, 1, 200)},
        {"no such day", "2/30/2000", -1206, 0},
        {"no such month", "13/01/2000", -1205, 0},
        {"a fifth year digit is left over", "1/1/10000", -1218, 0},
        {"trailing text", "01/01/2000x", -1218, 0},
        {"a separator only before the second field", "1/12000", -1218, 0},
        {"a separator only before the third field: no year", "1011/2000", -1204, 0},
        {"a one-digit day run into the month", "101/2000", -1206, 0},
        {"missing year", "1/1", -1204, 0},
        {"missing day", "12/", -1206, 0},
        {"a three-digit year run into the day", "0101200", -1204, 0},
        {"year zero", "1/1/0000", -1204, 0},
        {"month name", "Jan 1 2000", 0, jan1_2000},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.why);
        int32_t n = 77;
        EXPECT_EQ(rstrdate(r.text, &n), r.rc) << r.text;
        // A failed read stores NULL, so the output alone cannot tell an error from empty text; the
        // code has to be checked.
        EXPECT_EQ(n, r.rc == 0 ? r.want : VLM_DATE_NULL) << r.text;
    }
    // Empty or blank text is a valid way to write NULL and returns 0.
    for (const char *empty : {"", "   "}) {
        int32_t n = 77;
        EXPECT_EQ(rstrdate(empty, &n), 0);
        EXPECT_EQ(n, VLM_DATE_NULL);
    }
}

// With the year first, the number of digits decides how a run-together date is cut: "991231"
// splits 99, 12, 31 and "19991231" splits 1999, 12, 31. A layout with four-digit years thus still
// reads two-digit ones, and the century rule completes them.
TEST_F(DateText, StrictReadingInTheYearMonthDayOrder)
{
    use("DBDATE", "Y4MD-");
    const std::vector<read_row> rows = {
        {"six digits: year 99 by the rule, month 12, day 31", "991231", 0, day(12, 31, 2099)},
        {"eight digits", "19991231", 0, day(12, 31, 1999)},
        {"separators", "1999-12-31", 0, day(12, 31, 1999)},
        {"one-digit fields", "1999/1/2", 0, day(1, 2, 1999)},
        {"no such day", "1999-02-29", -1206, 0},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.why);
        int32_t n = 77;
        EXPECT_EQ(rstrdate(r.text, &n), r.rc) << r.text;
        if (r.rc == 0) {
            EXPECT_EQ(n, r.want) << r.text;
        }
    }
}

// Program masks are passed with the call and do not depend on DBDATE. Letters count in either
// case, ddd and ww both give the abbreviated weekday, and other characters are copied. The percent
// sign in "100% of yyyy" must come out as plain text although the library's own formats use it.
TEST_F(DateText, MasksWriteAndReadDates)
{
    const struct {
        const char *mask;
        int32_t n;
        const char *text;
    } writes[] = {
        {"ddd, mmm dd yyyy", jan1_2000, "Sat, Jan 01 2000"},
        {"MM/DD/YY", jan1_2000, "01/01/00"},
        {"ww dd.mm.yyyy", day(3, 1, 2000), "Wed 01.03.2000"},
        {"100% of yyyy", jan1_2000, "100% of 2000"},
    };
    for (const auto &w : writes) {
        char buf[VLM_DATE_TEXT_SIZE];
        EXPECT_EQ(rfmtdate(w.n, w.mask, buf), 0) << w.mask;
        EXPECT_STREQ(buf, w.text) << w.mask;
    }
    // A blank mask succeeds without touching the buffer, while a null mask is an error.
    char kept[VLM_DATE_TEXT_SIZE] = "kept";
    EXPECT_EQ(rfmtdate(jan1_2000, "  ", kept), 0);
    EXPECT_STREQ(kept, "kept");
    EXPECT_EQ(rfmtdate(jan1_2000, nullptr, kept), -1212);

    const int32_t xmas = day(12, 25, 1999);
    // One mask with a month name reads short and full names in any case, and also the month as a
    // number. Punctuation in the text need not match the mask, but a digit left over is refused.
    const std::vector<read_row> reads = {
        {"abbreviated name", "Dec 25 1999", 0, xmas},
        {"full name in lower case, a comma", "december 25, 1999", 0, xmas},
        {"upper case", "DEC 25 1999", 0, xmas},
        {"numbers in the mask's order", "12 25 1999", 0, xmas},
        {"a digit left over", "Dec 25 1999 7", -1218, 0},
        {"no such day", "Feb 30 2000", -1206, 0},
    };
    for (const auto &r : reads) {
        SCOPED_TRACE(r.why);
        int32_t n = 77;
        EXPECT_EQ(rdefmtdate(&n, "mmm dd yyyy", r.text), r.rc);
        // Unlike rstrdate, rdefmtdate leaves the output alone on failure.
        EXPECT_EQ(n, r.rc == 0 ? r.want : 77) << "written only on success";
    }
    int32_t n = 77;
    // The mask has no month, so no date can be built from it, whatever the text holds; a null mask
    // gives the same code.
    EXPECT_EQ(rdefmtdate(&n, "dd yy", "25 99"), -1212);
    EXPECT_EQ(rdefmtdate(&n, nullptr, "25 99"), -1212);
    EXPECT_EQ(rdefmtdate(&n, "yyyy/mm/dd", "2026/12/17"), 0);
    EXPECT_EQ(n, day(12, 17, 2026));
    EXPECT_EQ(rdefmtdate(&n, "dd.mm.yyyy", ""), 0);
    EXPECT_EQ(n, VLM_DATE_NULL);
    // Set without use(): no reload is needed before the next call obeys it.
    env.set("KWB_RDEFMTDATE", "1");
    n = 77;
    EXPECT_EQ(rdefmtdate(&n, "dd.mm.yyyy", "  "), 0);
    EXPECT_EQ(n, 77) << "KWB_RDEFMTDATE keeps the output of empty text";
}

// Under C the nearest year wins: 1999 lies 27 years back and 2099 lies 73 ahead, so 99 becomes
// 1999. P takes the latest date before today and F the earliest after it, compared by the full
// date: 12/16/26 was yesterday, so P gives 2026 and F gives 2126, while 12/18/26 is still to come
// and stays in 2026 under F. R, an unknown letter and no letter give the current century.
TEST_F(DateText, DbcenturyChoosesTheCenturyOfTwoDigitYears)
{
    // Today is 17 December 2026.
    const struct {
        const char *letter;   // null: unset
        const char *text;
        int32_t want;
    } rows[] = {
        {nullptr, "12/31/99", day(12, 31, 2099)}, {"R", "12/31/99", day(12, 31, 2099)},
        {"C", "12/31/99", day(12, 31, 1999)},     {"P", "12/31/99", day(12, 31, 1999)},
        {"F", "12/31/99", day(12, 31, 2099)},     {"C", "01/01/30", day(1, 1, 2030)},
        {"P", "01/01/30", day(1, 1, 1930)},       {"P", "12/16/26", day(12, 16, 2026)},
        {"F", "12/16/26", day(12, 16, 2126)},     {"F", "12/18/26", day(12, 18, 2026)},
        {"X", "12/31/99", day(12, 31, 2099)},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(std::string(r.letter != nullptr ? r.letter : "unset") + " " + r.text);
        use("DBCENTURY", r.letter);
        int32_t n = 0;
        EXPECT_EQ(rstrdate(r.text, &n), 0);
        EXPECT_EQ(n, r.want);
    }
    // A valid letter stays for the process; another value is read again next time.
    use("DBCENTURY", "X");
    EXPECT_EQ(date_century_letter(), 0);
    // Changed without use(), so the calls below show which letter the process has kept.
    env.set("DBCENTURY", "P");
    EXPECT_EQ(date_century_letter(), 'P');
    env.set("DBCENTURY", "F");
    EXPECT_EQ(date_century_letter(), 'P');
    // The result is the leading two digits of the year: P puts 99 in 1999, hence 19.
    EXPECT_EQ(rgetcentury(12, 31, 99), 19);

    // Late in the DATE range a century beyond 9999 is not a valid candidate.
    zq_set_current_time(1, 1, 9990);
    use("DBCENTURY", "F");
    int32_t n = 0;
    EXPECT_EQ(rstrdate("12/31/89", &n), -1204);
}

// These entry points return 0 or -1 and leave the reason in the locale's error number, where the
// runtime's own functions return the code directly.
TEST_F(DateText, LanguageLibraryEntryPoints)
{
    char buf[16];
    // The same date in a leap and in a common year: 31 + 29 + 1 = 61 for 2000 and 31 + 28 + 1 = 60
    // for 1900.
    const int32_t march1 = day(3, 1, 2000);
    EXPECT_EQ(vlm_zq_format_date(buf, sizeof buf, &march1, "%j"), 0);
    EXPECT_STREQ(buf, "061");
    const int32_t march1_1900 = day(3, 1, 1900);
    EXPECT_EQ(vlm_zq_format_date(buf, sizeof buf, &march1_1900, "%j"), 0);
    EXPECT_STREQ(buf, "060");
    EXPECT_EQ(vlm_zq_format_date(buf, sizeof buf, &march1, nullptr), 0);
    EXPECT_STREQ(buf, "03/01/2000");
    // One day after 12/31/9999, the last valid date.
    const int32_t beyond = 2958465;
    EXPECT_EQ(vlm_zq_format_date(buf, sizeof buf, &beyond, "%j"), -1);
    EXPECT_EQ(zq_error(), ZQ_EBADARG);
    // The text needs ten characters and a terminator, so the size passed in has to be respected.
    EXPECT_EQ(vlm_zq_format_date(buf, 4, &march1, nullptr), -1) << "no room";

    int32_t n = 77;
    EXPECT_EQ(vlm_zq_convert_date(&n, "2000-03-01", "%Y-%m-%d"), 0);
    EXPECT_EQ(n, march1);
    n = 77;
    // This 77 is not set again before the final check, so it has to survive all three failures.
    // The error number is read after each one, before the next call can replace it.
    EXPECT_EQ(vlm_zq_convert_date(&n, "2/30/2000", nullptr), -1);
    EXPECT_EQ(zq_error(), ZQ_ETIME_NOMDAY);
    EXPECT_EQ(vlm_zq_convert_date(&n, "13/1/2000", nullptr), -1);
    EXPECT_EQ(zq_error(), ZQ_ETIME_NOMONTH);
    EXPECT_EQ(vlm_zq_convert_date(&n, "1/1/2000x", nullptr), -1);
    EXPECT_EQ(zq_error(), ZQ_EBADARG);
    EXPECT_EQ(n, 77) << "written only on success";
    EXPECT_EQ(vlm_zq_convert_date(&n, "1/1/2000", nullptr), 0);
    EXPECT_EQ(n, jan1_2000);
}

// NULL splits into 0/0/0, and the fields are checked in the order of the layout. The same NULL
// therefore gives the month error when the month comes first and the day error when the day does.
TEST_F(DateText, NullAndOutOfRangeDatesFailToWrite)
{
    char buf[VLM_DATE_TEXT_SIZE];
    EXPECT_EQ(rdatestr(VLM_DATE_NULL, buf), -1205) << "the month field fails first";
    EXPECT_EQ(rdatestr(2958465, buf), -1210);
    EXPECT_EQ(rdatestr(jan1_2000, nullptr), -1273);
    use("DBDATE", "DMY4/");
    EXPECT_EQ(rdatestr(VLM_DATE_NULL, buf), -1206) << "the day field fails first";
}

// The exact code depends on why the locale failed to load, so it is only bounded here. The reader
// must then return the same code as the writer, and the library-style entry point turns it into
// its plain -1.
TEST_F(DateText, ALocaleThatCannotLoadIsReported)
{
    use("CLIENT_LOCALE", "xx_nowhere.8859-1");
    char buf[VLM_DATE_TEXT_SIZE];
    const int32_t rc = rdatestr(jan1_2000, buf);
    EXPECT_LT(rc, -23000);
    int32_t n = 0;
    EXPECT_EQ(rstrdate("1/1/2000", &n), rc);
    EXPECT_EQ(vlm_zq_convert_date(&n, "1/1/2000", nullptr), -1);
}

// The split follows the field order of a DBDATE-style layout. A ZQ_DATE format has no such order,
// so the call gives -1218 instead of a guess.
TEST_F(DateText, SplitOnlyGivesTheDisplayedFields)
{
    int16_t mdy[3] = {0, 0, 0};
    EXPECT_EQ(rdatemdy(day(12, 25, 1999), mdy), 0);
    EXPECT_EQ(mdy[0], 12);
    EXPECT_EQ(mdy[1], 25);
    EXPECT_EQ(mdy[2], 1999);
    use("ZQ_DATE", "%d %B %Y");
    EXPECT_EQ(rdatemdy(jan1_2000, mdy), -1218) << "no field order for a library layout";
}

// Loads the names once, then checks the length and both ends of each list, which catches a shifted
// or shortened one.
TEST_F(DateText, NameListsComeFromTheMessageTexts)
{
    ASSERT_EQ(rloaddtnames(), 0);
    const struct {
        int32_t which;
        int32_t count;
        const char *first;
        const char *last;
    } rows[] = {{0, 7, "Sunday", "Saturday"}, {1, 12, "January", "December"},
                {2, 6, "year", "second"},     {3, 6, "years", "seconds"}};
    for (const auto &r : rows) {
        int32_t count = 0;
        const char *const *names = date_name_list(r.which, &count);
        ASSERT_NE(names, nullptr);
        EXPECT_EQ(count, r.count);
        EXPECT_STREQ(names[0], r.first);
        EXPECT_STREQ(names[r.count - 1], r.last);
    }
    // Lists are numbered 0 to 3; another number gives null, and the count pointer may be null
    // here.
    EXPECT_EQ(date_name_list(4, nullptr), nullptr);
}

// The reload happens before the threads start, so all eight can meet the empty mask, letter and
// name lists at the same time. A failure here may show up only in some runs.
TEST_F(DateText, ProcessWideStateIsFilledOnceUnderManyThreads)
{
    use("DBDATE", "Y2MD.");
    std::vector<std::thread> threads;
    // Sized before the threads start and never resized; each thread writes its own element, so the
    // results need no lock.
    std::vector<std::string> masks(8);
    std::vector<int32_t> reads(8, 0);
    for (size_t i = 0; i < masks.size(); ++i)
        threads.emplace_back([&, i] {
            char mask[VLM_DATE_MASK_SIZE];
            fmtstr(mask);
            masks[i] = mask;
            int32_t n = 0;
            // A failed read becomes -1, which differs from the expected day and from the initial
            // 0.
            reads[i] = rstrdate("99.12.31", &n) == 0 ? n : -1;
            rloaddtnames();
        });
    // The results may be read only after the joins.
    for (auto &t : threads)
        t.join();
    for (size_t i = 0; i < masks.size(); ++i) {
        EXPECT_EQ(masks[i], "yy.mm.dd");
        EXPECT_EQ(reads[i], day(12, 31, 2099));
    }
}

// plain_text is a date without an era name, and plain_rc is what reading it under this layout
// returns.
struct era_row {
    const char *dbdate;
    int32_t era_kind;
    const char *plain_text;     // a Gregorian date without an era name
    int32_t plain_rc;
};

// In the written date the year counts within the era, so 2000 appears as year 12 and the text must
// not contain "2000". Reading the text back has to recover the same day number. An era letter in
// front gives kind 3, a J suffix kind 1 and a C suffix kind 2.
TEST_F(DateText, EraLayoutsWriteAndReadTheEraYear)
{
    // The Japanese locale's eras: 2000 is the twelfth year of its era then.
    env.set("CLIENT_LOCALE", "ja_jp.ujis");
    const std::vector<era_row> rows = {
        {"GY2MD/", 3, "12/31/1999", -1237},
        {"EY4MD/", 3, "12/31/1999", -1237},
        {"MDY4/J2", 1, "12/31/1999", -1237},
        {"MDY4/C1", 2, "12/31/1999", 0},   // era kind 2 allows the era name to be missing
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.dbdate);
        // This reload also makes the Japanese locale set above take effect.
        use("DBDATE", r.dbdate);
        char buf[VLM_DATE_TEXT_SIZE];
        ASSERT_EQ(rdatestr(jan1_2000, buf), 0);
        EXPECT_EQ(get_lvx_env()->settings->era_kind, r.era_kind);
        EXPECT_EQ(std::string(buf).find("2000"), std::string::npos) << "the year is the era's";
        int32_t n = 0;
        EXPECT_EQ(rstrdate(buf, &n), 0);
        EXPECT_EQ(n, jan1_2000);
        int16_t mdy[3] = {0, 0, 0};
        EXPECT_EQ(rdatemdy(jan1_2000, mdy), 0);
        // rdatemdy returns the year as displayed, so its triple cannot be handed to rmdyjul to get
        // the same date back.
        EXPECT_EQ(mdy[2], 12) << "the displayed year";
        EXPECT_EQ(mdy[0], 1);
        // Without an era name the year is ambiguous and gives -1237, except under kind 2, which
        // reads 1999 as the Gregorian year.
        EXPECT_EQ(rstrdate(r.plain_text, &n), r.plain_rc);
        if (r.plain_rc == 0) {
            EXPECT_EQ(n, day(12, 31, 1999));
        }
    }
}

} // namespace
