// DATETIME and INTERVAL text in the standard layout, both ways.
#include "numtext_fixture.h"

#include "core/layer_services.h"
#include "core/tcb.h"
#include "datetime.h"
#include "genlib/dt_format.h"
#include "genlib/dt_values.h"
#include "zq_datetime.h"

#include <string>
#include <vector>

namespace {

// Turns qualifier text into its word for the tables below. The check is not fatal: a bad text is
// reported by name and the caller goes on with whatever word is in q.
int32_t qual(int32_t type, const char *text)
{
    int32_t q = 0;
    EXPECT_EQ(rtuqual(type, text, &q), 0) << text;
    return q;
}

class DtText : public numtext_test::NumText {
protected:
    // The base comes first, then the settings that the tables depend on. Without DBCENTURY and
    // with the clock at 17 December 2026, the year 99 reads as 2099; without USE_DTENV, reading
    // follows the standard layout.
    void SetUp() override
    {
        NumText::SetUp();
        env.unset("DBCENTURY");
        env.unset("USE_DTENV");
        zq_set_current_time(17, 12, 2026);
    }
    // Undoes SetUp in reverse order: the clock is released before the base fixture goes.
    void TearDown() override
    {
        zq_reset_time();
        NumText::TearDown();
    }
};

// One case of reading and writing back. The qualifier belongs to the case because the same text
// can be valid under one and fail under another.
struct text_row {
    int32_t type;
    const char *qual;
    const char *in;
    int32_t rc;
    const char *out;   // the standard text written back
};

TEST_F(DtText, StandardLayoutsReadAndWrite)
{
    // An INTERVAL's first field is written right-aligned in its length plus one place for the
    // sign, without zeros: DAY(3) gives 4 places, so 5 becomes "   5" and -5 becomes "  -5". The
    // later fields always have their full digits. On reading, "10:00:00." passes for HOUR TO
    // FRACTION(3) because the point is there, while "10:00:00" gives -1262.
    const std::vector<text_row> rows = {
        {VLM_TYPE_DATETIME, "year to fraction(3)", "2000-01-31 23:59:59.123", 0, "2000-01-31 23:59:59.123"},
        {VLM_TYPE_DATETIME, "year to second", "  2000-1-31 3:4:5  ", 0, "2000-01-31 03:04:05"},
        {VLM_TYPE_DATETIME, "year to day", "99-12-31", 0, "2099-12-31"},
        {VLM_TYPE_DATETIME, "hour to fraction(3)", "10:00:00.", 0, "10:00:00.000"},
        {VLM_TYPE_DATETIME, "hour to fraction(3)", "10:00:00", -1262, nullptr},
        {VLM_TYPE_DATETIME, "year to second", "2000-01-31", -1262, nullptr},
        {VLM_TYPE_DATETIME, "year to second", "2000-01-31 23:59:59 x", -1264, nullptr},
        {VLM_TYPE_DATETIME, "year to month", "2000-13", -1263, nullptr},
        {VLM_TYPE_DATETIME, "year to day", "2000-02-30", -1263, nullptr},
        {VLM_TYPE_DATETIME, "year to day", "2000/02/03", -1262, nullptr},
        {VLM_TYPE_DATETIME, "year to day", "2000-0203", -1263, nullptr},
        {VLM_TYPE_DATETIME, "year to day", "20000-01-01", -1261, nullptr},
        {VLM_TYPE_DATETIME, "month to day", "02-29", 0, "02-29"},
        {VLM_TYPE_DATETIME, "fraction to fraction(3)", "0.25", 0, ".250"},
        {VLM_TYPE_DATETIME, "fraction to fraction(3)", "x.25", -1271, nullptr},
        {VLM_TYPE_DATETIME, "year to second", "   ", 0, ""},
        {VLM_TYPE_INTERVAL, "day(3) to hour", "5 10", 0, "   5 10"},
        {VLM_TYPE_INTERVAL, "day(3) to hour", "-5 10", 0, "  -5 10"},
        {VLM_TYPE_INTERVAL, "day(3) to hour", "1234 10", -1261, nullptr},
        {VLM_TYPE_INTERVAL, "day(3) to hour", "5 24", -1263, nullptr},
        {VLM_TYPE_INTERVAL, "year(4) to month", "12-3", 0, "   12-03"},
        {VLM_TYPE_INTERVAL, "hour(9) to fraction(5)", "123456789:00:01.5", 0, " 123456789:00:01.50000"},
        {VLM_TYPE_INTERVAL, "hour(9) to fraction(5)", "1234567890:00:01", -1261, nullptr},
        {VLM_TYPE_INTERVAL, "minute to second", "-0:07", 0, " -0:07"},
        {VLM_TYPE_INTERVAL, "second(3) to second", "  ", 0, ""},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(std::string(r.qual) + " [" + r.in + "]");
        const int32_t q = qual(r.type, r.qual);
        char out[DT_TEXT_SIZE];
        if (r.type == VLM_TYPE_DATETIME) {
            // The qualifier is set before the call because it tells dtcvasc which fields to
            // expect. The cast satisfies the braces, which refuse a narrowing int32_t, and loses
            // nothing: even 24 digits give a word of at most 0x18FF.
            dtime_t d{static_cast<int16_t>(q), {}};
            EXPECT_EQ(dtcvasc(r.in, &d), r.rc);
            if (r.rc != 0)
                continue;
            EXPECT_EQ(dttoasc(&d, out), 0);
        } else {
            intrvl_t i{static_cast<int16_t>(q), {}};
            EXPECT_EQ(incvasc(r.in, &i), r.rc);
            // A failing row has no text to compare, so it ends here.
            if (r.rc != 0)
                continue;
            EXPECT_EQ(intoasc(&i, out), 0);
        }
        EXPECT_STREQ(out, r.out);
    }
}

TEST_F(DtText, TwoDigitYearsFollowDbcentury)
{
    // With "P" the year 99 is taken from the past, 1999, where the fixture's defaults gave 2099
    // for the same text. The date text state is freed after the variable changes and before the
    // text is read.
    env.set("DBCENTURY", "P");
    date_text_process_free();
    const int32_t q = qual(VLM_TYPE_DATETIME, "year to day");
    dtime_t d{static_cast<int16_t>(q), {}};
    ASSERT_EQ(dtcvasc("99-12-31", &d), 0);
    char out[DT_TEXT_SIZE];
    EXPECT_EQ(dttoasc(&d, out), 0);
    EXPECT_STREQ(out, "1999-12-31");
}

} // namespace

namespace {

struct fmt_row {
    const char *fmt;
    // 0 or one of the DT_FMT_ modes. The mode changes the result for the same format: "%.3d"
    // becomes "%3d" under 0 and "%02.3d" under DT_FMT_DISPLAY.
    int32_t mode;
    int32_t rc;
    const char *out;
};

TEST_F(DtText, FormatsAreNormalised)
{
    // Numeric fields gain a width and zero fill, and a plain %F becomes %iF2 unless DT_FMT_KEEP_F
    // holds it back. An ending such as C1 or J1 is taken off the text and turns the year into era
    // conversions. A format that stops inside a conversion gives -1276, an unknown conversion
    // character -1275.
    const std::vector<fmt_row> rows = {
        {"%Y-%m-%d %H:%M:%S", DT_FMT_DISPLAY, 0, "%04Y-%02m-%02d %02H:%02M:%02S"},
        {"%Y-%m-%d %H:%M:%S.%F", DT_FMT_DISPLAY, 0, "%04Y-%02m-%02d %02H:%02M:%02S.%iF2"},
        {"%H:%M%F3", 0, 0, "%02H:%02M%iF3"},
        {"%iY/%m", 0, 0, "%iY/%02m"},
        {"%.3d", 0, 0, "%3d"},
        {"%.3d", DT_FMT_DISPLAY, 0, "%02.3d"},
        {"%Y %mC1", DT_FMT_DISPLAY, 0, "%Eg%04.4Ey %m"},
        {"%y-%mJ1", 0, 0, "%EC%Ey-%m"},
        {"%F", DT_FMT_KEEP_F, 0, "%F"},
        {"100%%", 0, 0, "100%%"},
        {"%Y-%", 0, -1276, nullptr},
        {"%5.2", 0, -1276, nullptr},
        {"%5!", 0, -1275, nullptr},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.fmt);
        std::string out;
        EXPECT_EQ(dt_normalise(r.fmt, r.mode, &out), r.rc);
        if (r.rc == 0) {
            EXPECT_EQ(out, r.out);
        }
    }
    // The word runs from the largest to the smallest unit that the format names. A weekday needs
    // the whole date, so "%a %H" starts at YEAR: 10 digits, 0x0A06. A bare %F counts as two
    // fraction digits, so "%S%F" has 2 + 2 = 4, and text without conversions gives 0.
    const struct {
        const char *fmt;
        int32_t q;
    } quals[] = {{"%Y-%m-%d", 0x0804}, {"%H:%M", 0x0468}, {"%d %H", 0x0446},
                 {"%T", 0x066A}, {"%a %H", 0x0A06}, {"%iF3", 0x03CD}, {"%.2F", 0x02CC},
                 {"%S%F", 0x04AC}, {"text", 0}};
    for (const auto &q : quals)
        EXPECT_EQ(dtfmtqual(q.fmt), q.q) << q.fmt;
    // The error comes back in place of the word. It is negative, so it cannot be mistaken for a
    // qualifier.
    EXPECT_EQ(dtfmtqual("%F7"), -1275);
}

TEST_F(DtText, FormattedTextBothWays)
{
    const int16_t ys = TU_DTENCODE(TU_YEAR, TU_SECOND);
    dtime_t d{ys, {}};
    ASSERT_EQ(dtcvasc("2000-01-31 23:59:58", &d), 0);
    char out[64];
    EXPECT_EQ(dttofmtasc(&d, out, sizeof out - 1, "%H:%M"), 0);
    EXPECT_STREQ(out, "23:59");
    // "23:59" has five characters, so a size of 3 gives an error instead of a shortened text.
    EXPECT_EQ(dttofmtasc(&d, out, 3, "%H:%M"), -1273);
    EXPECT_EQ(dttofmtasc(&d, out, sizeof out - 1, "%a %d %b %Y"), 0);
    EXPECT_STREQ(out, "Mon 31 Jan 2000");
    // Without DBTIME and ZQ_DATETIME the display format is the locale's.
    EXPECT_EQ(dttofmtasc(&d, out, sizeof out - 1, nullptr), 0);
    EXPECT_STREQ(out, "Mon 31 Jan 2000 11:59:58 PM");

    dtime_t back{ys, {}};
    EXPECT_EQ(dtcvfmtasc("31.01.2000 23:59:58", "%d.%m.%Y %H:%M:%S", &back), 0);
    // Compares the stored numbers, so the day-first text must have given the same moment as the
    // standard one.
    EXPECT_EQ(deccmp(&back.dt_dec, &d.dt_dec), 0);
    // An empty text and an empty format have codes of their own. Text left over after the format
    // and a month of 13 share -1263.
    EXPECT_EQ(dtcvfmtasc("", "%Y", &back), -1272);
    EXPECT_EQ(dtcvfmtasc("2000", "", &back), -1277);
    EXPECT_EQ(dtcvfmtasc("2000-01-31 x", "%Y-%m-%d", &back), -1263);
    EXPECT_EQ(dtcvfmtasc("2000-13-31", "%Y-%m-%d", &back), -1263);
    // Fields the format lacks come from the current time at the front, 0 at the end.
    dtime_t hm{ys, {}};
    // The date here comes from the clock and the seconds are 0. Only the time is written out, so
    // the check does not depend on the day.
    EXPECT_EQ(dtcvfmtasc("10:30", "%H:%M", &hm), 0);
    EXPECT_EQ(dttofmtasc(&hm, out, sizeof out - 1, "%H:%M:%S"), 0);
    EXPECT_STREQ(out, "10:30:00");

    env.set("DBTIME", "%d/%m/%Y %H.%M");
    EXPECT_EQ(dttofmtasc(&d, out, sizeof out - 1, nullptr), 0);
    EXPECT_STREQ(out, "31/01/2000 23.59");
    // The null format now means DBTIME, for reading as well as for writing. Its day comes first,
    // so 01/02/2001 is 1 February, and the seconds it lacks become 0.
    EXPECT_EQ(dtcvfmtasc("01/02/2001 10.05", nullptr, &back), 0);
    // DBTIME does not affect dttoasc, which still writes the standard layout; ZQ_DATETIME below
    // does.
    EXPECT_EQ(dttoasc(&back, out), 0);
    EXPECT_STREQ(out, "2001-02-01 10:05:00");

    // ZQ_DATETIME makes even the standard writer use the display format.
    env.unset("DBTIME");
    env.set("ZQ_DATETIME", "%H:%M %d.%m.%Y");
    // A display format can give a longer text than the standard layout, so this call gets the
    // larger buffer.
    char wide[DT_DISPLAY_TEXT_SIZE];
    EXPECT_EQ(dttoasc(&back, wide), 0);
    EXPECT_STREQ(wide, "10:05 01.02.2001");
}

} // namespace

namespace {

TEST_F(DtText, IntervalsByFormat)
{
    // The encoding adds 2 digits for the hour to the 3 of the day: 5 digits, DAY(3) TO HOUR.
    intrvl_t i{static_cast<int16_t>(TU_IENCODE(3, TU_DAY, TU_HOUR)), {}};
    ASSERT_EQ(incvasc("5 10", &i), 0);
    const struct {
        const char *fmt;
        // The size passed for the output. "05 days 10 hours" has 16 characters, so 10 gives -1273.
        int32_t n;
        int32_t rc;
        const char *out;
    } rows[] = {
        {"%d days %H hours", 40, 0, "05 days 10 hours"},
        {"%.3d", 40, 0, "005"},
        {"%3d|", 40, 0, "  5|"},
        {"%H hours", 40, 0, "130 hours"},
        {"%d days %H hours", 10, -1273, nullptr},
        {"%d %H hours and a long tail", 20, -1273, nullptr},
        {"%p", 40, -1276, nullptr},
        {"%d %!", 40, -1275, nullptr},
        {"no conversions", 40, 0, "no conversions"},
        {"%d 100%%", 40, 0, "05 100%"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.fmt);
        char out[64];
        EXPECT_EQ(intofmtasc(&i, out, r.n, r.fmt), r.rc);
        if (r.rc == 0) {
            EXPECT_STREQ(out, r.out);
        }
    }
    intrvl_t neg{static_cast<int16_t>(TU_IENCODE(3, TU_DAY, TU_HOUR)), {}};
    ASSERT_EQ(incvasc("-5 10", &neg), 0);
    char out[64];
    EXPECT_EQ(intofmtasc(&neg, out, sizeof out, "%d"), 0);
    // The sign stands in front of the zero-filled digits and does not use up one of them.
    EXPECT_STREQ(out, "-05");
    intrvl_t f{static_cast<int16_t>(TU_IENCODE(2, TU_SECOND, TU_F3)), {}};
    ASSERT_EQ(incvasc("7.25", &f), 0);
    // %F3 writes its own decimal point, so the format has none between the seconds and the
    // fraction.
    EXPECT_EQ(intofmtasc(&f, out, sizeof out, "%S%F3 s"), 0);
    EXPECT_STREQ(out, "07.250 s");
    // Marking the decimal NULL is enough: the digits are still there, but the result is an empty
    // text with status 0.
    neg.in_dec.dec_pos = DEC_POS_NULL;
    EXPECT_EQ(intofmtasc(&neg, out, sizeof out, "%d"), 0);
    EXPECT_STREQ(out, "");
}

TEST_F(DtText, LanguageLibraryStyleEntryPoints)
{
    const struct {
        const char *src;
        int32_t rc;
        const char *out;
    } rows[] = {
        {"YYYY-MM-DD HH24:MI:SS", 0, "%iY-%m-%e %H:%M:%S"},
        {"DD-MON-RR", 0, "%e-%b-%iy"},
        {"Day, dd Month yyyy hh:mi AM", 0, "%A, %e %B %iY %I:%M %p"},
        {"\"at\" HH24\"h\"", 0, "at %Hh"},
        {"Year", -5853, nullptr},
        {"DDD", -5853, nullptr},
        {"XX", -5854, nullptr},
        {"\"open", -5854, nullptr},
        {"", 0, ""},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.src);
        char out[64];
        EXPECT_EQ(vlm_to_zq_datetime(r.src, out, sizeof out), r.rc);
        if (r.rc == 0) {
            EXPECT_STREQ(out, r.out);
        }
    }
    char tiny[4];
    // The result "%iY-%m" needs six characters and a terminator, so four bytes give -5855.
    EXPECT_EQ(vlm_to_zq_datetime("YYYY-MM", tiny, sizeof tiny), -5855);
    std::string many;   // 1200 bytes of "%e "
    for (int k = 0; k < 400; ++k)
        many += "DD ";
    // Large enough for the 1200 bytes of output, so the error below does not come from the
    // caller's buffer.
    char big[2048];
    EXPECT_EQ(vlm_to_zq_datetime(many.c_str(), big, sizeof big), -5855) << "beyond the work area";

    // The qualifier set here does not fit the text on purpose: the call replaces it with one taken
    // from the format.
    dtime_t d{static_cast<int16_t>(TU_DTENCODE(TU_HOUR, TU_MINUTE)), {}};
    EXPECT_EQ(vlm_zq_convert_datetime(&d, "2000-01-31", "%Y-%m-%d"), 0);
    EXPECT_EQ(d.dt_qual, TU_DTENCODE(TU_YEAR, TU_DAY)) << "YEAR TO the format's last unit";
    char text[DT_TEXT_SIZE];
    EXPECT_EQ(dttoasc(&d, text), 0);
    EXPECT_STREQ(text, "2000-01-31");

    dtime_t march{static_cast<int16_t>(TU_DTENCODE(TU_YEAR, TU_F2)), {}};
    ASSERT_EQ(dtcvasc("2000-03-01 00:00:00.00", &march), 0);
    char out[32];
    // The day of the year counts the leap day: 31 + 29 + 1 = 61 in 2000, but 31 + 28 + 1 = 60 in
    // 1900 below. Here %F2 writes only its digits, without the point that intofmtasc puts in front
    // of a fraction.
    EXPECT_EQ(vlm_zq_format_datetime(out, sizeof out, &march, "%j %S%F2"), 0);
    EXPECT_STREQ(out, "061 0000");
    ASSERT_EQ(dtcvasc("1900-03-01 00:00:00.00", &march), 0);
    EXPECT_EQ(vlm_zq_format_datetime(out, sizeof out, &march, "%j"), 0);
    EXPECT_STREQ(out, "060");
}

} // namespace

namespace {

TEST_F(DtText, IntervalsReadByFormat)
{
    const struct {
        const char *text;
        const char *fmt;
        // The target the text is read into. Units outside it are converted: "2 10:00" read by "%d
        // %H:%M" into HOUR(3) TO MINUTE is 2 * 24 + 10 = 58 hours.
        const char *qual;
        int32_t rc;
        const char *standard;   // intoasc of the result
    } rows[] = {
        {"12:30", "%H:%M", "hour to minute", 0, " 12:30"},
        {"130:05", "%H:%M", "hour(3) to minute", 0, " 130:05"},
        {"5 days 10 hours", "%d days %H hours", "day(3) to hour", 0, "   5 10"},
        {"-5 days 10 hours", "%d days %H hours", "day(3) to hour", 0, "  -5 10"},
        {"7.25 s", "%S%F3 s", "second(2) to fraction(3)", 0, "  7.250"},
        {"2 10:00", "%d %H:%M", "hour(3) to minute", 0, "  58:00"},
        {"12:30", "%p", "hour to minute", -1276, nullptr},
        {"12:30", "%H.%M", "hour to minute", -1277, nullptr},
        {"", "%H", "hour to hour", -1272, nullptr},
        {"12:30 and more", "%H:%M", "hour to minute", -1277, nullptr},
        {"12345678901", "%H", "hour(9) to hour", -1261, nullptr},
        {"7 s", "%S%F3 s", "second(2) to fraction(3)", -1271, nullptr},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(std::string(r.fmt) + " [" + r.text + "]");
        intrvl_t i{static_cast<int16_t>(qual(VLM_TYPE_INTERVAL, r.qual)), {}};
        EXPECT_EQ(incvfmtasc(r.text, r.fmt, &i), r.rc);
        if (r.rc != 0)
            continue;
        char out[DT_TEXT_SIZE];
        EXPECT_EQ(intoasc(&i, out), 0);
        EXPECT_STREQ(out, r.standard);
    }
}

} // namespace

namespace {

TEST_F(DtText, UseDtenvReadsInTheReducedDisplayFormat)
{
    // Set before the first row, since the rows with a null format are reductions of this one.
    env.set("DBTIME", "%Y-%m-%d %H:%M:%S");
    const struct {
        int32_t q;
        const char *fmt;   // null: the display format
        const char *reduced;
    } rows[] = {
        {TU_DTENCODE(TU_MONTH, TU_DAY), nullptr, "%02m-%02d"},
        {TU_DTENCODE(TU_YEAR, TU_SECOND), nullptr, "%04Y-%02m-%02d %02H:%02M:%02S"},
        {TU_DTENCODE(TU_HOUR, TU_MINUTE), nullptr, "%02H:%02M"},
        {TU_DTENCODE(TU_MONTH, TU_DAY), "%Y-%m-%d %H:%M:%S", "%m-%d"},
        {TU_DTENCODE(TU_MONTH, TU_DAY), "%d/%m/%Y", "%d/%m/"},
        {TU_DTENCODE(TU_HOUR, TU_F2), "%T", "%H:%M:%S"},
        {TU_DTENCODE(TU_HOUR, TU_F2), "%H:%M:%S%F", "%H:%M:%S%F2"},
        {TU_DTENCODE(TU_YEAR, TU_DAY), "%a %D", "%a %m/%d/%y"},
    };
    for (const auto &r : rows) {
        std::string out;
        EXPECT_EQ(dtqualfmt(r.q, r.fmt, &out), 0);
        EXPECT_EQ(out, r.reduced) << std::hex << r.q << " " << (r.fmt != nullptr ? r.fmt : "display");
    }
    env.set("USE_DTENV", "1");
    dtime_t md{static_cast<int16_t>(TU_DTENCODE(TU_MONTH, TU_DAY)), {}};
    // Read through "%02m-%02d", the MONTH TO DAY part of DBTIME, instead of the whole format,
    // which would expect a year first.
    EXPECT_EQ(dtcvasc("12-25", &md), 0);
    char text[DT_TEXT_SIZE];
    EXPECT_EQ(dttoasc(&md, text), 0);
    EXPECT_STREQ(text, "12-25");
}

} // namespace

namespace {

// The context's table under USE_DTENV: filled by the load for the qualifiers from YEAR ..
// SECOND to any end and for each fraction unit alone, each entry the reduction that
// dtqualfmt gives; kept until the context is unloaded (the fixture's allocation count shows
// that the unload frees it).
TEST_F(DtText, UseDtenvFormatTableIsBuiltAtLoadAndKept)
{
    // Maps a table index to its unit. The indexes run from 0 to 10 without gaps, unlike the unit
    // codes, so the table must not be indexed by a code: HOUR is index 3 but code 6.
    const int32_t units[] = {TU_YEAR, TU_MONTH, TU_DAY, TU_HOUR, TU_MINUTE, TU_SECOND,
                             TU_F1,   TU_F2,    TU_F3,  TU_F4,   TU_F5};
    env.set("DBTIME", "%Y-%m-%d %H:%M:%S%F3");
    env.set("USE_DTENV", "1");
    // Drops the bound context so that lvx_init loads a new one. Both variables have to be set
    // before this, because the load fills the table from them.
    unbind_locale();
    ASSERT_EQ(lvx_init(), 0);
    lvx_context *ctx = get_lvx_env();
    for (int32_t s = 0; s < 11; ++s)
        for (int32_t e = 0; e < 11; ++e) {
            const char *kept = ctx->dt_formats[s][e];
            // Indexes 0 to 5 are YEAR to SECOND and pair with any end from themselves on, 11 + 10
            // + 9 + 8 + 7 + 6 = 51 entries. The five fraction units pair only with themselves,
            // which makes 56.
            const bool filled = s <= 5 ? e >= s : e == s;
            // Fatal, because the comparison below builds on the pointer not being null.
            ASSERT_EQ(kept != nullptr, filled) << s << " " << e;
            if (!filled)
                continue;
            std::string reduced;
            ASSERT_EQ(dtqualfmt(TU_DTENCODE(units[s], units[e]), nullptr, &reduced), 0);
            EXPECT_EQ(kept, reduced) << s << " " << e;
        }
    EXPECT_STREQ(ctx->dt_formats[1][2], "%02m-%02d");
    // HOUR TO FRACTION(5) still shows %iF3: the digits that the format gives its fraction are
    // kept, not widened to the qualifier's.
    EXPECT_STREQ(ctx->dt_formats[3][10], "%02H:%02M:%02S%iF3");

    // A later DBTIME is not seen by the loaded context; a reload takes it.
    env.set("DBTIME", "%d/%m/%Y");
    dtime_t md{static_cast<int16_t>(TU_DTENCODE(TU_MONTH, TU_DAY)), {}};
    char text[DT_TEXT_SIZE];
    // Under the new DBTIME this text would fail, so reading it shows that the old entry is still
    // in use.
    EXPECT_EQ(dtcvasc("12-25", &md), 0);
    EXPECT_EQ(dttoasc(&md, text), 0);
    EXPECT_STREQ(text, "12-25");
    unbind_locale();
    ASSERT_EQ(lvx_init(), 0);
    // The context is fetched again because ctx pointed at the one just unloaded.
    EXPECT_STREQ(get_lvx_env()->dt_formats[1][2], "%02d/%02m/");
    // The reduced format ends in the slash that stood before %Y, so the text carries it too. It is
    // read day first and written back month first.
    EXPECT_EQ(dtcvasc("24/11/", &md), 0);
    EXPECT_EQ(dttoasc(&md, text), 0);
    EXPECT_STREQ(text, "11-24");
}

// A context loaded without USE_DTENV has an empty table; a thread under USE_DTENV fills the
// entry it reads on first use, and the one entry only.  A display format that does not
// normalise leaves the table empty and reading reports its error.
TEST_F(DtText, UseDtenvFormatTableFilledOnFirstUse)
{
    env.set("DBTIME", "%Y-%m-%d %H:%M:%S");
    unbind_locale();
    ASSERT_EQ(lvx_init(), 0);
    lvx_context *ctx = get_lvx_env();
    for (const auto &row : ctx->dt_formats)
        for (const char *f : row)
            ASSERT_EQ(f, nullptr);
    // Set after the load, so the table starts empty and only a reading can fill it.
    env.set("USE_DTENV", "1");
    dtime_t hm{static_cast<int16_t>(TU_DTENCODE(TU_HOUR, TU_MINUTE)), {}};
    EXPECT_EQ(dtcvasc("10:45", &hm), 0);
    // The second reading has the same qualifier and finds the entry already there; the count below
    // stays at 1.
    EXPECT_EQ(dtcvasc("11:15", &hm), 0);
    EXPECT_STREQ(ctx->dt_formats[3][4], "%02H:%02M");
    int32_t filled = 0;
    for (const auto &row : ctx->dt_formats)
        for (const char *f : row)
            filled += f != nullptr ? 1 : 0;
    EXPECT_EQ(filled, 1);
    char text[DT_TEXT_SIZE];
    EXPECT_EQ(dttoasc(&hm, text), 0);
    EXPECT_STREQ(text, "11:15");

    // Ends in a lone percent sign, which does not normalise. The load still succeeds, and -1276
    // appears only when a text is read.
    env.set("DBTIME", "%H:%M%");
    unbind_locale();
    ASSERT_EQ(lvx_init(), 0);
    for (const auto &row : get_lvx_env()->dt_formats)
        for (const char *f : row)
            ASSERT_EQ(f, nullptr);
    EXPECT_EQ(dtcvasc("10:45", &hm), -1276);
}

} // namespace
