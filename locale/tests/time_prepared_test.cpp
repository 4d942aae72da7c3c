// Prepared date and time formats against the same formats widened and read on every call:
// for every format, record and text of the tables, in a single-byte, the UTF-8 and an
// East-Asian multibyte locale, both routes give the same bytes, the same fields, the same
// end of what was read and the same error, on the first call that prepares a format and on
// the later ones that reuse it.  The widening of texts in one walk is held against the
// general route the same way.
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "coll_walk.h"
#include "lc_datetime.h"
#include "lc_numtext.h"
#include "numfmt_test_util.h"
#include "zq_collate.h"
#include "zq_context.h"
#include "zq_datetime.h"
#include "zq_numfmt.h"

namespace {

using numfmt_test::clear;
using numfmt_test::err;

const char *const shipped[] = {"en_us.8859-1", "en_us.utf8", "ja_jp.ujis"};

// Formats of every kind of directive, the malformed ones, and literal bytes that are valid
// in some of the code sets only ("\xE9" alone is Latin-1; the CJK text is UTF-8 bytes).
const char *const formats[] = {
    "%Y-%m-%d %H:%M:%S",
    "%a %d %B %Y",
    "%A %b %e %y",
    "%c",
    "%x %X",
    "%D %T %R",
    "%I:%M %p",
    "%j|%u|%w|%C|%g",
    "%10Y|%-5m|%05d|%.3S|%+4H",
    "%F|%F3|%iF|%iY|%iy",
    "%EC %Ey %EY %Ec %Ex %EX",
    "%Od %Oe %OH %OI %Om %OM %OS %Ow %Oy",
    "%%%n%t",
    "plain text only",
    "",
    "%",
    "%5",
    "%.",
    "%q",
    "%Y\xE9%m",
    "%d \xC3\xA9t\xC3\xA9 %H",
    "%Y\xE5\xB9\xB4%m\xE6\x9C\x88%d\xE6\x97\xA5",
    "%Y\xC7\xAF%m\xB7\xEE",
};

zq_tm record(int year, int mon, int mday, int hour, int min, int sec, int wday, int yday)
{
    zq_tm t{};
    t.tm_year = year;
    t.tm_mon = mon;
    t.tm_mday = mday;
    t.tm_hour = hour;
    t.tm_min = min;
    t.tm_sec = sec;
    t.tm_wday = wday;
    t.tm_yday = yday;
    t.tm_fraction = 123456;
    return t;
}

class PreparedTime : public numfmt_test::ShippedLocale,
                     public ::testing::WithParamInterface<const char *> {
protected:
    PreparedTime() : ShippedLocale(GetParam()) {}
};

struct format_result {
    int32_t n;
    std::string out;
    int32_t error;
};

format_result format_once(zq_locale *ctx, const char *fmt, const zq_tm &tm, int32_t size,
                          bool prepare)
{
    clear(ctx);
    std::vector<char> buf(static_cast<size_t>(size) + 8, '#');
    int32_t n = zq_tf_mb_format(ctx, buf.data(), size, fmt, &tm, prepare);
    return {n, std::string(buf.data()), err(ctx)};
}

TEST_P(PreparedTime, FormatsAsWhenReadEachTime)
{
    const zq_tm records[] = {
        record(100, 0, 2, 3, 4, 5, 0, 1),      // Sunday 2 January 2000
        record(124, 1, 29, 23, 59, 59, 4, 59), // a leap day
        record(-1, 11, 31, 12, 0, 0, 0, 364),  // the last day of 1899
        record(100, 12, 1, 0, 0, 0, 0, 0),     // a month out of range
        record(100, 0, 1, 24, 0, 0, 6, 0),     // an hour out of range
    };
    for (const char *fmt : formats)
        for (const zq_tm &tm : records)
            for (int32_t size : {128, 6}) {
                SCOPED_TRACE(std::string("format \"") + fmt + "\" size " + std::to_string(size) +
                             " mday " + std::to_string(tm.tm_mday));
                format_result slow = format_once(ctx, fmt, tm, size, false);
                for (int round = 0; round < 2; ++round) {
                    format_result fast = format_once(ctx, fmt, tm, size, true);
                    EXPECT_EQ(fast.n, slow.n);
                    EXPECT_EQ(fast.out, slow.out);
                    EXPECT_EQ(fast.error, slow.error);
                }
            }
}

// The multibyte result as the wide formatting and the general conversion give it: the
// form the multibyte formatting's own narrowing of single-byte text stands in for.
format_result format_through_wide(zq_locale *ctx, const char *fmt, const zq_tm &tm,
                                  int32_t size)
{
    clear(ctx);
    std::vector<char> buf(static_cast<size_t>(size) + 8, '#');
    buf[0] = 0;
    zq_nt_wtext wfmt;
    if (zq_nt_widen(ctx, fmt, wfmt) != 0)
        return {0, std::string(buf.data()), err(ctx)};
    std::vector<zq_wchar> wide(static_cast<size_t>(size) + 1, 0);
    zq_wcsftime(ctx, wide.data(), size, wfmt.data(), &tm);
    if (err(ctx) != 0)
        return {0, std::string(buf.data()), err(ctx)};
    int32_t n = _zq_get_mbstring(ctx, buf.data(), wide.data(), size);
    if (n < 0) {
        buf[0] = 0;
        n = 0;
    }
    return {n, std::string(buf.data()), err(ctx)};
}

// Every format of the table at every output size from none to more than it needs, so that
// the room runs out before, inside and after each field.
TEST_P(PreparedTime, FormatsAsTheWideFormConverted)
{
    const zq_tm records[] = {
        record(100, 0, 2, 3, 4, 5, 0, 1),
        record(124, 1, 29, 23, 59, 59, 4, 59),
        record(99, 9, 10, 10, 0, 9, 0, 282),
        record(-1, 11, 31, 12, 0, 0, 0, 364),
        record(100, 12, 1, 0, 0, 0, 0, 0),
    };
    for (const char *fmt : formats)
        for (const zq_tm &tm : records)
            for (int32_t size = 1; size <= 48; ++size) {
                SCOPED_TRACE(std::string("format \"") + fmt + "\" size " + std::to_string(size) +
                             " mday " + std::to_string(tm.tm_mday));
                format_result slow = format_through_wide(ctx, fmt, tm, size);
                format_result fast = format_once(ctx, fmt, tm, size, true);
                EXPECT_EQ(fast.n, slow.n);
                EXPECT_EQ(fast.out, slow.out);
                EXPECT_EQ(fast.error, slow.error);
            }
}

// Fields of one and two digits, which go out without the general digit writer, against
// the C library's printf of the same value at the same least number of digits.
TEST_P(PreparedTime, ShortNumbersAsPrintf)
{
    struct field {
        const char *fmt;
        int *member;   // of the record below
        int lo, hi;
        int digits;    // at least
    };
    zq_tm tm = record(100, 0, 1, 0, 0, 0, 6, 0);
    const field fields[] = {
        {"%d", &tm.tm_mday, 1, 31, 2},   {"%.1d", &tm.tm_mday, 1, 31, 1},
        {"%.0d", &tm.tm_mday, 1, 31, 0}, {"%.3d", &tm.tm_mday, 1, 31, 3},
        {"%H", &tm.tm_hour, 0, 23, 2},   {"%.1H", &tm.tm_hour, 0, 23, 1},
        {"%M", &tm.tm_min, 0, 59, 2},    {"%.1M", &tm.tm_min, 0, 59, 1},
        {"%S", &tm.tm_sec, 0, 59, 2},    {"%.2S", &tm.tm_sec, 0, 59, 2},
        {"%w", &tm.tm_wday, 0, 6, 2},    {"%.1w", &tm.tm_wday, 0, 6, 1},
    };
    for (const field &f : fields)
        for (int v = f.lo; v <= f.hi; ++v) {
            zq_tm t = tm;
            *reinterpret_cast<int *>(reinterpret_cast<char *>(&t) +
                                     (reinterpret_cast<char *>(f.member) -
                                      reinterpret_cast<char *>(&tm))) = v;
            char want[16];
            std::snprintf(want, sizeof want, "%.*d", f.digits, v);
            if (f.digits == 0 && v == 0)
                std::snprintf(want, sizeof want, "0");
            format_result got = format_once(ctx, f.fmt, t, 16, true);
            EXPECT_EQ(got.out, want) << f.fmt << " of " << v;
            EXPECT_EQ(got.n, static_cast<int32_t>(std::strlen(want))) << f.fmt << " of " << v;
        }
    // The year and the month as numbers, across their ranges.
    for (int m = 0; m < 12; ++m) {
        zq_tm t = tm;
        t.tm_mon = m;
        char want[8];
        std::snprintf(want, sizeof want, "%02d", m + 1);
        EXPECT_EQ(format_once(ctx, "%m", t, 16, true).out, want);
    }
    for (int y : {-1900, -1, 0, 5, 99, 100, 1999, 8099}) {
        zq_tm t = tm;
        t.tm_year = y;
        char want[16];
        std::snprintf(want, sizeof want, "%02d|%04d", (y + 1900) % 100, y + 1900);
        format_result got = format_once(ctx, "%y|%Y", t, 16, true);
        if (got.error == 0) {
            EXPECT_EQ(got.out, want) << "year " << y;
        }
    }
}

struct parse_result {
    ptrdiff_t end; // -1: null
    zq_tm tm;
    int32_t error;
};

parse_result parse_once(zq_locale *ctx, const char *text, const char *fmt, bool prepare)
{
    clear(ctx);
    parse_result r{-1, record(1, 2, 3, 4, 5, 6, 0, 0), 0};
    const char *end = zq_tp_mb_parse(ctx, text, fmt, &r.tm, 0, 0, 0, 'C', prepare);
    r.end = end != nullptr ? end - text : -1;
    r.error = err(ctx);
    return r;
}

void expect_same(const zq_tm &a, const zq_tm &b)
{
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0)
        << a.tm_year << "-" << a.tm_mon << "-" << a.tm_mday << " " << a.tm_hour << ":"
        << a.tm_min << ":" << a.tm_sec << " w" << a.tm_wday << " y" << a.tm_yday << " against "
        << b.tm_year << "-" << b.tm_mon << "-" << b.tm_mday << " " << b.tm_hour << ":"
        << b.tm_min << ":" << b.tm_sec << " w" << b.tm_wday << " y" << b.tm_yday;
}

TEST_P(PreparedTime, ParsesAsWhenReadEachTime)
{
    struct parse_case {
        const char *fmt;
        const char *text;
    };
    const parse_case cases[] = {
        {"%Y-%m-%d %H:%M:%S", "2000-01-02 03:04:05"},
        {"%Y-%m-%d %H:%M:%S", "  2000-1-2   3:4:5 and more"},
        {"%Y-%m-%d %H:%M:%S", "2000-13-01 00:00:00"},
        {"%Y-%m-%d %H:%M:%S", "2000-02-30 00:00:00"},
        {"%Y-%m-%d %H:%M:%S", "2000-01-02 03:04"},
        {"%Y-%m-%d %H:%M:%S", "2000/01/02 03:04:05"},
        {"%Y-%m-%d %H:%M:%S", "2000-01-02 03:04:05\xE9"},
        {"%Y-%m-%d %H:%M:%S", "2000-01-02 03:04:05 \xE5\xB9\xB4"},
        {"%Y-%m-%d %H:%M:%S", ""},
        // The plain numeric directives: white space inside a field's width, fields run
        // together, too many or too few digits, each range's edges and the day as %e.
        {"%Y-%m-%d %H:%M:%S", "  2000-01-02 03:04:05"},
        {"%Y%m%d%H%M%S", "20000102030405"},
        {"%Y%m%d%H%M%S", "2000 1 2 3 4 5"},
        {"%Y-%m-%d", "20001-01-01"},
        {"%Y-%m-%d", "2000-001-01"},
        {"%Y-%m-%d", "2000-00-01"},
        {"%Y-%m-%d", "2000-12-32"},
        {"%Y-%m-%d", "2000-12-00"},
        {"%H:%M:%S", "24:00:00"},
        {"%H:%M:%S", "23:60:00"},
        {"%H:%M:%S", "23:59:60"},
        {"%H:%M:%S", "23:59:"},
        {"%H:%M:%S", "\t23 : 59 :\t58"},
        {"%e.%m.%Y", " 7. 3.1999"},
        {"%Y", "x2000"},
        {"%Y-%m-%d %a", "2000-01-02 Sun"},
        {"%Y-%m-%d %j", "2000-01-02 002"},
        {"%d/%m/%Y %5H", "02/01/2000     3"},
        {"%a %d %B %Y", "Sun 02 January 2000"},
        {"%a %d %B %Y", "Mon 02 January 2000"},
        {"%A %b %e %y", "Sunday Jan  2 00"},
        {"%D %T", "01/02/00 23:59:58"},
        {"%I:%M %p", "11:30 PM"},
        {"%I:%M %p", "11:30"},
        {"%j %Y", "060 2000"},
        {"%u %w", "7 0"},
        {"%C%y", "1999"},
        {"%y-%m-%d", "99-12-31"},
        {"%iY %iF", "99 .25"},
        {"%F3", "12"},
        {"%5Y%.2m", "  2001"},
        {"%c", "Sun Jan  2 03:04:05 2000"},
        {"%x", "01/02/00"},
        {"%X", "03:04:05"},
        {"%r", "03:04:05 PM"},
        {"%EC%Ey", "x1"},
        {"%Od/%Om", "02/01"},
        {"%%%n%t%Y", "% \t 2000"},
        {"%", "x"},
        {"%q", "x"},
        {"", "anything"},
        {"%Y\xE9%m", "2000\xE9" "01"},
        {"%Y\xE5\xB9\xB4%m\xE6\x9C\x88%d\xE6\x97\xA5", "2000\xE5\xB9\xB4" "01\xE6\x9C\x88" "02\xE6\x97\xA5"},
        {"%Y\xC7\xAF%m\xB7\xEE", "2000\xC7\xAF" "01\xB7\xEE"},
    };
    for (const parse_case &c : cases) {
        SCOPED_TRACE(std::string("format \"") + c.fmt + "\" text \"" + c.text + "\"");
        parse_result slow = parse_once(ctx, c.text, c.fmt, false);
        for (int round = 0; round < 2; ++round) {
            parse_result fast = parse_once(ctx, c.text, c.fmt, true);
            EXPECT_EQ(fast.end, slow.end);
            EXPECT_EQ(fast.error, slow.error);
            expect_same(fast.tm, slow.tm);
        }
    }
}

TEST_P(PreparedTime, WidensAsTheGeneralRoute)
{
    const char *const texts[] = {
        "",
        "plain ASCII text",
        "caf\xE9",
        "\xC3\xA9t\xC3\xA9",
        "\xE5\xB9\xB4\xE6\x9C\x88",
        "\xC7\xAF\xB7\xEE",
        "cut \xE5\xB9",
        "\xFF\xFE",
        "\x8E\xB1 half-width kana",
    };
    for (const char *s : texts) {
        SCOPED_TRACE(std::string("text \"") + s + "\"");
        zq_nt_wtext general;
        zq_nt_wtext walked;
        clear(ctx);
        int32_t e1 = zq_nt_widen_general(ctx, s, general);
        int32_t w1 = err(ctx);
        clear(ctx);
        int32_t e2 = zq_nt_widen(ctx, s, walked);
        EXPECT_EQ(e2, e1);
        EXPECT_EQ(err(ctx), w1);
        if (e1 == 0) {
            ASSERT_EQ(walked.size(), general.size());
            for (size_t i = 0; i <= general.size(); ++i)
                EXPECT_EQ(walked.data()[i], general.data()[i]) << "at " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shipped, PreparedTime, ::testing::ValuesIn(shipped),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             std::string name = info.param;
                             for (char &c : name)
                                 if (c == '.' || c == '-')
                                     c = '_';
                             return name;
                         });

// A format prepared in one context is never the one another context reads: "\xC3\xA9" is two
// Latin-1 characters and one UTF-8 character, so a format widened in one of the contexts
// matches no text and writes no bytes in the other.  The contexts are used in turn, and
// loaded one after another freeing each (a new one may take a freed one's address).
class PreparedTimeContexts : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char *build = std::getenv("KIT_BUILD_DIR");
        env.env.set("VELMORTADIR", build != nullptr ? build : ".");
    }
    lc_test::isolated_env env;
};

void expect_both_routes(zq_locale *ctx)
{
    const char *fmt = "%d\xC3\xA9%m";
    const char *text = "02\xC3\xA9" "01";
    const zq_tm tm = record(100, 0, 2, 3, 4, 5, 0, 1);
    char out[64];
    clear(ctx);
    EXPECT_EQ(zq_mbsftime(ctx, out, sizeof out, fmt, &tm), 6);
    EXPECT_STREQ(out, text);
    EXPECT_EQ(err(ctx), 0);
    zq_tm parsed{};
    EXPECT_EQ(zq_mbsptime(ctx, text, fmt, &parsed, 'C'), text + 6);
    EXPECT_EQ(parsed.tm_mon, 0);
    EXPECT_EQ(parsed.tm_mday, 2);
    EXPECT_EQ(err(ctx), 0);
}

TEST_F(PreparedTimeContexts, KeyedOnTheContext)
{
    zq_locale *latin1 = nullptr;
    zq_locale *utf8 = nullptr;
    ASSERT_EQ(zq_lc_load(&latin1, "en_us.8859-1", nullptr, nullptr), 0);
    ASSERT_EQ(zq_lc_load(&utf8, "en_us.utf8", nullptr, nullptr), 0);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("in turn, round " + std::to_string(round));
        expect_both_routes(latin1);
        expect_both_routes(utf8);
    }
    zq_lc_unload(latin1);
    zq_lc_unload(utf8);

    // One context whose categories are loaded again from the other code set: the same
    // address throughout.
    zq_locale *ctx = nullptr;
    ASSERT_EQ(zq_create_null_locale_4(&ctx), 0);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("loaded again in place, round " + std::to_string(round));
        char names[ZQ_LC_FNAME_SIZE(0)];
        const char *spec = round % 2 == 0 ? "en_us.8859-1" : "en_us.utf8";
        ASSERT_EQ(zq_lc_spec2lc_fname(nullptr, spec, names, nullptr, nullptr), 0);
        char *result = zq_setlocale_4(ctx, ZQ_LC_ALL, names);
        ASSERT_NE(result, nullptr) << err(ctx);
        zq_destroystring(result);
        expect_both_routes(ctx);
    }
    zq_lc_unload(ctx);

    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("reloaded, round " + std::to_string(round));
        zq_locale *ctx = nullptr;
        ASSERT_EQ(zq_lc_load(&ctx, round % 2 == 0 ? "en_us.8859-1" : "en_us.utf8", nullptr,
                             nullptr),
                  0);
        expect_both_routes(ctx);
        zq_lc_unload(ctx);
    }
}

// Threads sharing one context each keep their own prepared forms and first-pass tables:
// every thread gets the answers a single thread gets.
TEST_F(PreparedTimeContexts, ThreadsShareAContext)
{
    zq_locale *ctx = nullptr;
    ASSERT_EQ(zq_lc_load(&ctx, "en_us.utf8", nullptr, nullptr), 0);
    const zq_tm tm = record(100, 0, 2, 3, 4, 5, 0, 1);
    const char *fmts[] = {"%Y-%m-%d %H:%M:%S", "%a %d %B %Y", "%d\xC3\xA9%m"};
    std::string want[3];
    for (int k = 0; k < 3; ++k) {
        char out[64];
        ASSERT_GT(zq_tf_mb_format(ctx, out, sizeof out, fmts[k], &tm, false), 0);
        want[k] = out;
    }
    const auto *a = reinterpret_cast<const unsigned char *>("r\xC3\xA9sum\xC3\xA9");
    const auto *b = reinterpret_cast<const unsigned char *>("resume");
    int order = zq_coll_mb_general(ctx, a, -1, b, -1);
    std::vector<std::thread> threads;
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                int k = (i + t) % 3;
                char out[64];
                zq_mbsftime(ctx, out, sizeof out, fmts[k], &tm);
                zq_tm back{};
                const char *end = zq_mbsptime(ctx, out, fmts[k], &back, 'C');
                if (want[k] != out || end == nullptr || back.tm_mday != 2 ||
                    ctx->coll_mbscoll(ctx, a, b) != order)
                    ++mismatches[static_cast<size_t>(t)];
            }
        });
    for (std::thread &t : threads)
        t.join();
    for (int m : mismatches)
        EXPECT_EQ(m, 0);
    zq_lc_unload(ctx);
}

} // namespace
