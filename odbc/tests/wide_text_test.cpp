// The driver's UTF-16 helpers: lengths, copies cut at a whole character, comparisons,
// widening, formatted numbers, and UTF-8 both ways with the sequences that must fail.
#include "wide_text.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<SQLWCHAR> w(std::initializer_list<SQLWCHAR> units) { return units; }

TEST(WideText, LengthCopyCompare)
{
    const auto text = w({'a', 0xD83D, 0xDE00, 'b', 0});
    EXPECT_EQ(cli_wlen(text.data()), 4);
    EXPECT_EQ(cli_wlen(text.data(), 2), 2);
    SQLWCHAR buf[8];
    // Three units of room and the terminator: the pair does not fit whole, so it is left out.
    EXPECT_EQ(cli_wcopy(buf, 3, text.data(), SQL_NTS), 1);
    EXPECT_EQ(buf[1], 0);
    EXPECT_EQ(cli_wcopy(buf, 4, text.data(), SQL_NTS), 3);
    EXPECT_EQ(cli_wcopy(buf, 8, text.data(), 2), 2);
    EXPECT_EQ(cli_wcmp(text.data(), SQL_NTS, text.data(), 3), 1);
    EXPECT_EQ(cli_wcmp(text.data(), 3, text.data(), 3), 0);
    const auto upper = w({'D', 's', 'N'});
    EXPECT_TRUE(cli_wequal_ascii_nocase(upper.data(), 3, "dsn"));
    EXPECT_FALSE(cli_wequal_ascii_nocase(upper.data(), 2, "dsn"));
}

TEST(WideText, WideningAndNumbers)
{
    SQLWCHAR buf[8];
    EXPECT_EQ(cli_widen_ascii(buf, 8, "HY000"), 5);
    EXPECT_EQ(buf[0], 'H');
    EXPECT_EQ(cli_wformat(buf, 8, "%d", -21002), 6);
    EXPECT_EQ(cli_wcmp(buf, SQL_NTS, w({'-', '2', '1', '0', '0', '2'}).data(), 6), 0);
    EXPECT_EQ(cli_wformat(buf, 4, "%d", 123456), 3);   // cut to the buffer
    EXPECT_EQ(buf[3], 0);
}

TEST(WideText, Utf8BothWays)
{
    struct row {
        const char *utf8;
        bool good;
        std::vector<SQLWCHAR> units;
    };
    const row rows[] = {
        {"A\xC3\xA9\xF0\x9F\x98\x80", true, {'A', 0xE9, 0xD83D, 0xDE00}},
        {"A\xC0\x80", false, {'A'}},          // overlong
        {"A\xED\xA0\x80", false, {'A'}},      // an encoded surrogate
        {"A\xE6\x97", false, {'A'}},          // cut
        {"A\xF4\x90\x80\x80", false, {'A'}},  // past U+10FFFF
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.utf8);
        SQLWCHAR buf[16];
        int32_t n = 0;
        EXPECT_EQ(cli_utf8_to_utf16(r.utf8, buf, 16, &n), r.good);
        EXPECT_EQ(std::vector<SQLWCHAR>(buf, buf + n), r.units);
        if (r.good) {
            std::string back;
            EXPECT_TRUE(cli_utf16_to_utf8(buf, n, back));
            EXPECT_EQ(back, r.utf8);
        }
    }
    std::string out;
    EXPECT_FALSE(cli_utf16_to_utf8(w({'a', 0xDC00}).data(), 2, out));
    EXPECT_EQ(out, "a");
    // Settings texts keep the rest, the bad part replaced.
    EXPECT_FALSE(cli_utf16_to_utf8(w({'a', 0xDC00, 'b'}).data(), 3, out, true));
    EXPECT_EQ(out, "a\xEF\xBF\xBD" "b");
    SQLWCHAR buf[8];
    int32_t n = 0;
    EXPECT_FALSE(cli_utf8_to_utf16("a\x80\xE6\x97z", buf, 8, &n, true));
    EXPECT_EQ(std::vector<SQLWCHAR>(buf, buf + n), (std::vector<SQLWCHAR>{'a', 0xFFFD, 0xFFFD, 'z'}));
}

} // namespace
