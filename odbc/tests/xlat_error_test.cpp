// The translation library's error texts and the conversion wrappers' one rule for them:
// what the counts leave of the lengths, and what a text the driver cannot read becomes.
#include "xlat_conn.h"

#include <climits>

namespace {

using xlat_test::connection;
using xlat_test::recorder;

TEST(XlatError, DecodesTexts)
{
    struct row {
        const char *text;
        int32_t number, unconverted, left_over;
    };
    const row rows[] = {
        {"-21002(5:0)", -21002, 5, 0},
        {"  -21000 ( 3 : 7 ) ", -21000, 3, 7},
        {"-21001", -21001, 0, 0},                    // no counts
        {"-21002(5)", -21002, 0, 0},                 // half the counts are none
        {"-21002[5:1]", -21002, 0, 0},               // not "(": no counts
        {"+17", 17, 0, 0},
        {"", INT32_MIN, 0, 0},                       // the empty text
        {"error", -21004, 0, 0},                     // no number at all
        {"-2147483649(1:1)", -21004, 0, 0},          // below the 32-bit range
        {"-21002(4294967296:0)", -21004, 0, 0},      // a count past it
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.text);
        int32_t a = -1, b = -1;
        EXPECT_EQ(cli_xlat_error(r.text, &a, &b), r.number);
        EXPECT_EQ(a, r.unconverted);
        EXPECT_EQ(b, r.left_over);
    }
    int32_t a = 0, b = 0;
    EXPECT_EQ(cli_xlat_error(nullptr, &a, &b), -21004);
}

TEST(XlatError, WrapperRule)
{
    recorder rec("");
    connection c;
    ASSERT_EQ(c.load(xlat_test::recorder_path(""), "en_US.CP1252", "en_US.utf8"), 0);
    struct row {
        const char *text;
        int32_t rc, in_after, out_after;
    };
    // Each on a 20-byte input into a 30-byte output.
    const row rows[] = {
        {"-21002(5:0)", -21002, 15, 30},   // 15 bytes consumed, the output full
        {"-21001(2:14)", -21001, 18, 16},
        {"-21000(20:30)", -21000, 0, 0},
        {"-21002", -21002, 20, 30},        // no counts: nothing subtracted
        {"-21003", -21003, 20, 30},        // returned as it is
        {"-21004(1:1)", -21004, 20, 30},
        {"-5", -21004, 20, 30},            // a number of no conversion error
        {"", -21004, 20, 30},
        {"garbage", -21004, 20, 30},
        {"-21000(21:0)", -21004, 20, 30},  // more left than given
        {"-21002(0:31)", -21004, 20, 30},
        {"-21002(-1:0)", -21004, 20, 30},
    };
    const char in[20] = {'a'};
    char out[30];
    for (const row &r : rows) {
        SCOPED_TRACE(r.text);
        rec.fail_with(r.text);
        int32_t in_len = 20, out_len = 30;
        EXPECT_EQ(cli_narrow_to_dsn(c.dbc, in, &in_len, out, &out_len), r.rc);
        EXPECT_EQ(in_len, r.in_after);
        EXPECT_EQ(out_len, r.out_after);
    }
    // Success gives the produced length; the NUL-terminated form keeps a byte for the NUL.
    int32_t in_len = 20, out_len = 21;
    EXPECT_EQ(cli_dsn_to_narrow(c.dbc, "abcdefghijklmnopqrst", &in_len, out, &out_len), 0);
    EXPECT_EQ(out_len, 20);
    EXPECT_EQ(std::string(out), "abcdefghijklmnopqrst");
    in_len = 20;
    out_len = 20;
    EXPECT_EQ(cli_dsn_to_narrow(c.dbc, "abcdefghijklmnopqrst", &in_len, out, &out_len), CLI_XLAT_FULL);
    EXPECT_EQ(in_len, 19);
    EXPECT_EQ(std::string(out), "abcdefghijklmnopqrs");
}

TEST(XlatColText, PiecesWithTruncation)
{
    recorder rec("");
    connection c;
    ASSERT_EQ(c.load(xlat_test::recorder_path(""), "en_US.CP1252", "en_US.utf8"), 0);
    const std::string value(25, 'x');
    int32_t returned = 0;
    char buf[11];
    SQLLEN length = 0;
    // 10 bytes a piece: 11003 with the length of the whole rest, then the rest.
    EXPECT_EQ(cli_xlat_col_text(&c.dbc->h, c.dbc, value.data(), 25, &returned, buf, sizeof buf, &length, &c.warn), 0);
    EXPECT_EQ(c.warn, 1);
    EXPECT_EQ(returned, 10);
    EXPECT_EQ(length, 25);
    EXPECT_EQ(c.natives(), std::vector<int32_t>{-11003});
    EXPECT_EQ(cli_xlat_col_text(&c.dbc->h, c.dbc, value.data(), 25, &returned, buf, sizeof buf, &length, &c.warn), 0);
    EXPECT_EQ(length, 15);
    EXPECT_EQ(returned, 20);
    EXPECT_EQ(cli_xlat_col_text(&c.dbc->h, c.dbc, value.data(), 25, &returned, buf, sizeof buf, &length, &c.warn), 0);
    EXPECT_EQ(length, 5);
    EXPECT_EQ(returned, 25);
    EXPECT_STREQ(buf, "xxxxx");
    // A failure of the library is posted as the server's number.
    returned = 0;
    rec.fail_with("-21000(3:0)");
    EXPECT_EQ(cli_xlat_col_text(&c.dbc->h, c.dbc, value.data(), 25, &returned, buf, sizeof buf, &length, &c.warn), -1);
    EXPECT_EQ(c.newest(), -21000);
    // A TEXT piece that ends inside a character is left for the next piece, unposted.
    const size_t before = c.natives().size();
    rec.fail_with("-21001(1:4)");
    int32_t consumed = 0;
    SQLLEN produced = 0;
    EXPECT_EQ(cli_xlat_text_piece(&c.dbc->h, c.dbc, "abcdef", 6, &consumed, buf, sizeof buf, &produced, &c.warn),
              -21001);
    EXPECT_EQ(consumed, 5);
    EXPECT_EQ(produced, 6);
    EXPECT_EQ(c.natives().size(), before);
    rec.fail_with("-7");
    EXPECT_EQ(cli_xlat_text_piece(&c.dbc->h, c.dbc, "abcdef", 6, &consumed, buf, sizeof buf, &produced, &c.warn), -1);
    EXPECT_EQ(c.newest(), -21004);
}

} // namespace
