// The value routines of the conversions, as tables: date and time text in the ODBC forms,
// number text against each target, hexadecimal, doubles into limited widths (the texts read
// back within the digits they show), DECIMAL and INT8 against SQL_NUMERIC_STRUCT and 64-bit
// integers, and INTERVAL values against SQL_INTERVAL_STRUCT.
#include "conv/values.h"
#include "proto_fixture.h"

#include "genlib/int8_service.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

using proto_test::scripted_conn;

namespace {

// The conversions read the ODBC version from the environment, and some rows below expect another
// result for the same text under 2 than under 3, so it has to be set before the routine is called.
void set_version(scripted_conn &c, int32_t v) { static_cast<cli_env *>(c.env)->odbc_version = v; }

// Each row is one call of cli_parse_datetime_text. SQL_SUCCESS does not imply a zero native code:
// a row may succeed and still expect a warning.
struct dt_case {
    const char *why;
    const char *text;
    int32_t target;
    // A column value of 1 treats the text as column data and 0 as a parameter, which changes both
    // the code and whether a problem is an error. flag_b and flag_c go unchanged to the eighth and
    // ninth arguments.
    int32_t column, flag_b, flag_c, version;
    SQLRETURN rc;
    int32_t native;            // the diagnostic, 0 for none
    const char *out;           // the canonical text, when the call succeeds
    // Tells which fields the text itself supplied, whatever the target: "2024-02-29" for a
    // timestamp gives YEAR TO DAY, although the canonical text also shows a time.
    int32_t qualifier;
};

// The canonical text has one fixed layout of 25 characters. Time fields the input lacks become
// zeros and a missing date becomes the letters yyyy-mm-dd, so the qualifier is what separates a
// given 00:00:00 from a filled one.
TEST(ValueText, DateAndTimeText)
{
    const int32_t ymd = TU_DTENCODE(TU_YEAR, TU_DAY);
    // Five fraction digits are kept. Seven digits lose two and pass, while ten lose five and fail
    // with -11027. The rows for 2001-02-30 hold the text still and vary column, flags and version,
    // which shows that the code depends on those alone.
    const std::vector<dt_case> rows = {
        {"a timestamp escape with one fraction digit", "{ts '2001-02-03 04:05:06.7'}", SQL_TYPE_TIMESTAMP, 0, 0, 0, 3,
         SQL_SUCCESS, 0, "2001-02-03 04:05:06.70000", TU_DTENCODE(TU_YEAR, TU_F5)},
        {"a time to the minute gets the placeholder date", "12:30", SQL_TYPE_TIME, 0, 0, 0, 3, SQL_SUCCESS, 0,
         "yyyy-mm-dd 12:30:00.00000", TU_DTENCODE(TU_HOUR, TU_MINUTE)},
        {"a date", "  2001-02-03", SQL_TYPE_DATE, 0, 0, 0, 3, SQL_SUCCESS, 0, "2001-02-03 00:00:00.00000", ymd},
        {"a date escape", "{d '2024-02-29'}", SQL_TYPE_DATE, 0, 0, 0, 3, SQL_SUCCESS, 0, "2024-02-29 00:00:00.00000",
         ymd},
        {"a date for a timestamp", "2024-02-29", SQL_TYPE_TIMESTAMP, 0, 0, 0, 3, SQL_SUCCESS, 0,
         "2024-02-29 00:00:00.00000", ymd},
        {"a timestamp to the minute", "2001-02-03 04:05", SQL_TYPE_TIMESTAMP, 0, 0, 0, 3, SQL_SUCCESS, 0,
         "2001-02-03 04:05:00.00000", TU_DTENCODE(TU_YEAR, TU_MINUTE)},
        {"a time escape to the second", "{t '23:59:58'}", SQL_TYPE_TIME, 0, 0, 0, 3, SQL_SUCCESS, 0,
         "yyyy-mm-dd 23:59:58.00000", TU_DTENCODE(TU_HOUR, TU_SECOND)},
        {"fraction digits beyond five are dropped", "04:05:06.1234567", SQL_TYPE_TIME, 0, 0, 0, 3, SQL_SUCCESS, 0,
         "yyyy-mm-dd 04:05:06.12345", TU_DTENCODE(TU_HOUR, TU_F5)},
        {"more than four lost fraction digits", "04:05:06.1234567890", SQL_TYPE_TIME, 0, 0, 0, 3, SQL_ERROR, -11027,
         nullptr, 0},
        {"a date part for a time parameter", "2001-02-03 04:05:06", SQL_TYPE_TIME, 0, 0, 0, 3, SQL_ERROR, -11023,
         nullptr, 0},
        {"a date part for a time column: a warning", "2001-02-03 04:05:06", SQL_TYPE_TIME, 1, 0, 0, 3, SQL_SUCCESS,
         -11278, "2001-02-03 04:05:06.00000", TU_DTENCODE(TU_YEAR, TU_SECOND)},
        {"a day the month lacks, a parameter", "2001-02-30", SQL_TYPE_DATE, 0, 0, 0, 3, SQL_ERROR, -11027, nullptr, 0},
        {"the same for a column under ODBC 3", "2001-02-30", SQL_TYPE_DATE, 1, 0, 0, 3, SQL_ERROR, -11106, nullptr, 0},
        {"the same for a parameter with both flags", "2001-02-30", SQL_TYPE_DATE, 0, 1, 1, 3, SQL_ERROR, -11104,
         nullptr, 0},
        {"the same for a column under ODBC 2", "2001-02-30", SQL_TYPE_DATE, 1, 0, 0, 2, SQL_ERROR, -11027, nullptr, 0},
        {"a date whose year is not four digits", "1-02-03", SQL_TYPE_DATE, 0, 0, 0, 3, SQL_ERROR, -11106, nullptr, 0},
        {"no date at all", "noon", SQL_TYPE_DATE, 0, 0, 0, 3, SQL_ERROR, -11027, nullptr, 0},
    };
    // Each row gets its own connection, so neither the version nor a diagnostic of one row can
    // reach the next.
    for (const dt_case &r : rows) {
        SCOPED_TRACE(r.why);
        scripted_conn c;
        set_version(c, r.version);
        char out[48] = {};
        // No row expects a qualifier of -1, so a call that succeeds without storing one fails the
        // comparison below.
        int32_t q = -1, warn = 0;
        EXPECT_EQ(cli_parse_datetime_text(&c.stmt(), r.column, r.target, r.text, SQL_NTS, out, &q, r.flag_b, r.flag_c,
                                          &warn),
                  r.rc);
        EXPECT_EQ(c.native(), r.native);
        // Rows that end in an error name no text; what the routine leaves in the buffer and the
        // qualifier is then not pinned.
        if (r.out != nullptr) {
            EXPECT_EQ(std::string(out), r.out);
            EXPECT_EQ(q, r.qualifier);
        }
    }
}

// Covers three steps around the canonical text: reading it into an ODBC timestamp, building a
// timestamp from separate fields under a qualifier, and writing a fraction back as text.
TEST(ValueText, TimestampFields)
{
    SQL_TIMESTAMP_STRUCT ts{};
    cli_text_to_timestamp("2001-02-03 04:05:06.70000", SQL_TYPE_TIMESTAMP, &ts);
    EXPECT_EQ(ts.year, 2001);
    EXPECT_EQ(ts.month, 2);
    EXPECT_EQ(ts.day, 3);
    EXPECT_EQ(ts.hour, 4);
    EXPECT_EQ(ts.minute, 5);
    EXPECT_EQ(ts.second, 6);
    // ODBC counts the fraction in billionths of a second, so the five digits 70000 are scaled by
    // 10000.
    EXPECT_EQ(ts.fraction, 700000000u);
    SQL_TIMESTAMP_STRUCT t{};
    // The date part holds letters here, so the routine must not read it as numbers for a time
    // target. The structure starts zeroed, and a year still 0 shows that it was not touched.
    cli_text_to_timestamp("yyyy-mm-dd 12:30:00.00000", SQL_TYPE_TIME, &t);
    EXPECT_EQ(t.year, 0) << "a time target leaves the date";
    EXPECT_EQ(t.hour, 12);
    EXPECT_EQ(t.minute, 30);

    struct fields_case {
        // Decides which entries of the array count. A year outside the qualifier becomes 1200, and
        // a month or day outside it becomes 1, whatever the array holds there.
        int32_t qualifier;
        // The smallest unit comes first: index 0 is the fraction, 4 the day, 5 the month counted
        // from 0 and 6 the year less 1900. Thus 3, 1, 101 at the end of the first row is 3
        // February 2001.
        int32_t fields[7];
        int year, month, day;
        uint32_t fraction;
    } const rows[] = {
        {TU_DTENCODE(TU_YEAR, TU_F3), {123, 6, 5, 4, 3, 1, 101}, 2001, 2, 3, 123000},
        {TU_DTENCODE(TU_HOUR, TU_SECOND), {0, 6, 5, 4, 0, 0, 0}, 1200, 1, 1, 0},   // no date in the qualifier
        {TU_DTENCODE(TU_YEAR, TU_YEAR), {0, 0, 0, 0, 0, 7, 99}, 1999, 1, 1, 0},    // ends before MONTH
        {TU_DTENCODE(TU_DAY, TU_HOUR), {0, 0, 0, 9, 15, 7, 99}, 1200, 1, 15, 0},   // starts after MONTH
    };
    for (const fields_case &r : rows) {
        // Zeroed for each row, so the expected 1200 and 1 can come only from the routine and not
        // from an earlier row.
        SQL_TIMESTAMP_STRUCT o{};
        cli_dtfields_to_timestamp(r.fields, &o, r.qualifier);
        EXPECT_EQ(o.year, r.year) << r.qualifier;
        EXPECT_EQ(o.month, r.month) << r.qualifier;
        EXPECT_EQ(o.day, r.day) << r.qualifier;
        EXPECT_EQ(o.fraction, r.fraction) << r.qualifier;
    }

    // The fifth digit is worth 10000 billionths. 5000 is below that and adds nothing, 10000 gives
    // ".00001", and 700000000 gives ".7" because trailing zeros are dropped.
    struct frac_case {
        uint32_t ns;
        const char *text;
    } const fracs[] = {{700000000, "t.7"}, {123450000, "t.12345"}, {5000, "t"}, {10000, "t.00001"}, {0, "t"}};
    for (const frac_case &f : fracs) {
        // The routine appends to what is there. The leading "t" shows that the existing text
        // survives and that a zero fraction adds not even the point.
        char text[32] = "t";
        cli_append_fraction(text, f.ns);
        EXPECT_EQ(std::string(text), f.text) << f.ns;
    }
}

// The result is a double for integer targets too; it holds each 32-bit limit used here exactly.
// The value is compared only for SQL_SUCCESS, so the 0 in an error row is a filler.
struct num_case {
    const char *text;
    int32_t target;
    // With 1 a fraction cut for an integer target is a warning, and the lowest INTEGER is
    // accepted. With 0 that number is refused, and the cut is refused too under ODBC 3.
    int32_t column;
    int32_t version;
    SQLRETURN rc;
    int32_t native;
    double value;
};

TEST(ValueText, NumberText)
{
    // Most rows sit on or just past a target's limit. -32768 fits a signed short but is refused
    // for a parameter with -11026, whereas 32768 is out of range and gives -11025. 3.5e38 is past
    // the largest float, about 3.4e38, and 1e400 past the largest double. "-0.0e7" matches 0
    // because negative zero compares equal to zero.
    const std::vector<num_case> rows = {
        {"1e3", SQL_C_SLONG, 0, 3, SQL_SUCCESS, 0, 1000},
        {"  42  ", SQL_C_SLONG, 0, 3, SQL_SUCCESS, 0, 42},
        {"12.5", SQL_C_SLONG, 1, 3, SQL_SUCCESS, -11278, 12},     // a column: cut with a warning
        {"12.5", SQL_C_SLONG, 0, 2, SQL_SUCCESS, -11278, 12},     // so under ODBC 2
        {"12.5", SQL_C_SLONG, 0, 3, SQL_ERROR, -11023, 0},        // a parameter under ODBC 3: refused
        {"12x", SQL_C_SLONG, 0, 3, SQL_ERROR, -11106, 0},
        {"0", SQL_C_SLONG, 0, 3, SQL_SUCCESS, 0, 0},
        {"-0.0e7", SQL_C_DOUBLE, 0, 3, SQL_SUCCESS, 0, 0},
        {".", SQL_C_DOUBLE, 0, 3, SQL_ERROR, -11106, 0},          // no number read: the point is left over
        {"+ ", SQL_C_DOUBLE, 0, 3, SQL_ERROR, -11106, 0},
        {"-2147483648", SQL_C_SLONG, 0, 3, SQL_ERROR, -11026, 0}, // the server's NULL of INTEGER
        {"-2147483648", SQL_C_SLONG, 1, 3, SQL_SUCCESS, 0, -2147483648.0},
        {"2147483648", SQL_C_SLONG, 0, 3, SQL_ERROR, -11025, 0},
        {"-32768", SQL_C_SSHORT, 0, 3, SQL_ERROR, -11026, 0},
        {"32768", SQL_C_SHORT, 1, 3, SQL_ERROR, -11025, 0},
        {"255", SQL_C_UTINYINT, 0, 3, SQL_SUCCESS, 0, 255},
        {"256", SQL_C_UTINYINT, 0, 3, SQL_ERROR, -11025, 0},
        {"-129", SQL_C_STINYINT, 0, 3, SQL_ERROR, -11025, 0},
        {"-1", SQL_C_ULONG, 0, 3, SQL_ERROR, -11025, 0},
        {"4294967295", SQL_C_ULONG, 0, 3, SQL_SUCCESS, 0, 4294967295.0},
        {"65536", SQL_C_USHORT, 0, 3, SQL_ERROR, -11025, 0},
        {"2", SQL_C_BIT, 0, 3, SQL_ERROR, -11025, 0},
        {"1", SQL_C_BIT, 0, 3, SQL_SUCCESS, 0, 1},
        {"3.5e38", SQL_C_FLOAT, 0, 3, SQL_ERROR, -11025, 0},
        {"1e400", SQL_C_DOUBLE, 0, 3, SQL_ERROR, -11025, 0},
        {"7", 99, 0, 3, SQL_ERROR, -11066, 0},                     // no such target
    };
    for (const num_case &r : rows) {
        SCOPED_TRACE(std::string(r.text) + " for " + std::to_string(r.target));
        scripted_conn c;
        set_version(c, r.version);
        // A start value that no row expects; a success that stores nothing would show up as -99.
        double v = -99;
        int32_t warn = 0;
        EXPECT_EQ(cli_check_number_text(&c.stmt(), r.text, static_cast<int32_t>(std::strlen(r.text)), r.column,
                                        r.target, &v, &warn),
                  r.rc);
        EXPECT_EQ(c.native(), r.native);
        if (r.rc == SQL_SUCCESS) {
            EXPECT_EQ(v, r.value);
        }
    }
    // The text must end where its length says.
    scripted_conn c;
    double v = 0;
    int32_t warn = 0;
    // With a length of 2 the terminator should stand at index 2, but the character there is '3'.
    // The call is refused with -11066 instead of reading the number as 12.
    EXPECT_EQ(cli_check_number_text(&c.stmt(), "123", 2, 1, SQL_C_SLONG, &v, &warn), SQL_ERROR);
    EXPECT_EQ(c.native(), -11066);
}

// A pair returns 0 when both characters are digits and 1 otherwise, in either letter case. The
// longer conversion has no such result: it stops at the first bad pair and keeps the bytes before
// it.
TEST(ValueText, Hexadecimal)
{
    unsigned char b = 0;
    EXPECT_EQ(cli_hex_pair("aF", &b), 0);
    EXPECT_EQ(b, 0xAF);
    EXPECT_EQ(cli_hex_pair("g0", &b), 1);
    // The second character is checked as well: a valid '0' followed by a blank is still a bad
    // pair.
    EXPECT_EQ(cli_hex_pair("0 ", &b), 1);
    struct row {
        const char *text;
        // Lists all three bytes of the buffer. Bytes the routine does not write stay 0, so
        // "12zz34" must show 0x12 and then zeros, not 0x34.
        std::vector<unsigned char> want;
    } const rows[] = {
        {"0aFf", {0x0A, 0xFF, 0x00}},
        {"0aF", {0x0A, 0x00, 0x00}},         // an odd last character is ignored
        {"12zz34", {0x12, 0x00, 0x00}},      // the first bad pair ends it
    };
    for (const row &r : rows) {
        unsigned char out[3] = {};
        // The length counts characters, not bytes: 4 for "0aFf", which yields two bytes.
        cli_hex_to_bytes(r.text, out, static_cast<int32_t>(std::strlen(r.text)));
        EXPECT_EQ(std::vector<unsigned char>(out, out + 3), r.want) << r.text;
    }
    const unsigned char data[] = {0xDE, 0xAD, 0x01};
    // Three bytes become six digits and a terminator, seven of these eight places.
    char hex[8];
    cli_bytes_to_hex(data, hex, 3);
    EXPECT_EQ(std::string(hex), "DEAD01");
    // The buffer still holds "DEAD01" from the call before, so the empty result proves that a
    // count of 0 writes the terminator.
    cli_bytes_to_hex(data, hex, 0);
    EXPECT_EQ(std::string(hex), "");
    char point[16];
    cli_localize_point(point, "1.5");
    EXPECT_EQ(std::string(point), "1.5") << "the default locale's point";
}

// One call of cli_double_to_text with its fifth argument 1, the column case, in which a cut
// fraction is a warning and not an error.
struct dbl_case {
    double value;
    int32_t width;       // the buffer's bytes, with the terminator
    // Sets the digits kept: one third shows fifteen for SQL_DOUBLE and seven for SQL_REAL. It also
    // sets the range, since 3.5e39 is refused for SQL_REAL.
    int32_t type;
    SQLRETURN rc;
    int32_t native;
    const char *text;    // nullptr: not looked at
};

TEST(ValueText, DoublesIntoLimitedWidths)
{
    // One byte of the width goes to the terminator. 123456.789 in 7 bytes has six characters, just
    // enough for "123456". 0.000012345 in 8 bytes has seven: the fixed form would be "0.00001"
    // with one digit, while "1.23E-5" keeps three. -5.0 in 2 bytes has room for the sign alone.
    const std::vector<dbl_case> rows = {
        {1.5, 10, SQL_DOUBLE, SQL_SUCCESS, 0, "1.5"},
        {-0.25, 6, SQL_DOUBLE, SQL_SUCCESS, 0, "-0.25"},
        {123456.789, 7, SQL_DOUBLE, SQL_SUCCESS, -11003, "123456"},         // fraction cut: the fixed form
        {0.000012345, 8, SQL_DOUBLE, SQL_SUCCESS, -11003, "1.23E-5"},       // the exponent form loses less
        {123456789.0, 6, SQL_DOUBLE, SQL_ERROR, -11025, nullptr},            // no form keeps the integral part
        {-5.0, 2, SQL_DOUBLE, SQL_ERROR, -11026, nullptr},                   // room for no digit
        {1.0 / 3, 40, SQL_DOUBLE, SQL_SUCCESS, 0, "0.333333333333333"},
        {1.0 / 3, 40, SQL_REAL, SQL_SUCCESS, 0, "0.3333333"},
        {3.5e39, 40, SQL_REAL, SQL_ERROR, -11025, nullptr},
        {1e300, 10, SQL_DOUBLE, SQL_SUCCESS, 0, "1E+300"},
    };
    for (const dbl_case &r : rows) {
        SCOPED_TRACE(std::to_string(r.value) + " in " + std::to_string(r.width));
        scripted_conn c;
        char out[64] = {};
        // n carries the buffer size in and the text length, without the terminator, out. It must
        // be set again before each call.
        int32_t n = r.width, warn = 0;
        EXPECT_EQ(cli_double_to_text(&c.stmt(), r.value, &n, out, 1, r.type, &warn), r.rc);
        EXPECT_EQ(c.native(), r.native);
        if (r.text != nullptr) {
            EXPECT_EQ(std::string(out), r.text);
            EXPECT_EQ(n, static_cast<int32_t>(std::strlen(r.text)));
        }
    }
    // Parameters refuse a cut under ODBC 3 (11023) and lose the unsent message.
    scripted_conn c;
    char out[16] = {};
    int32_t n = 7, warn = 0;
    // The same value and width succeed with -11003 in the table above; only the column argument, 0
    // here, differs.
    EXPECT_EQ(cli_double_to_text(&c.stmt(), 123456.789, &n, out, 0, SQL_DOUBLE, &warn), SQL_ERROR);
    EXPECT_EQ(c.native(), -11023);
}

// Significant digits of a number text's mantissa.
int32_t shown_digits(const std::string &t)
{
    // Zeros before the first nonzero digit do not count, later ones do: "0.00120" has three digits
    // and "1.23E-5" also three. The text "0" has none.
    int32_t n = 0;
    bool leading = true;
    for (char ch : t) {
        // Exponent digits say nothing about precision. Without this stop "1E+300" would count four
        // digits instead of one.
        if (ch == 'E')
            break;
        if (ch >= '1' && ch <= '9')
            leading = false;
        if (std::isdigit(static_cast<unsigned char>(ch)) && !leading)
            ++n;
    }
    return n;
}

// Tries each value at every width from 2 to 26 and allows two outcomes: a range error, or a text
// that fits and reads back as closely as its own digits promise.
TEST(ValueText, DoubleTextsReadBackWithinTheirDigits)
{
    const double values[] = {0.0,     1.0,       -1.0,    0.1,      1.0 / 3,  -2.0 / 3 * 1e10, 6.02214076e23,
                             -1.602e-19, 123456.789, 1e-300, DBL_MAX, -DBL_MIN, 98765.4321,  7.0e15};
    for (double v : values) {
        for (int32_t width = 2; width <= 26; ++width) {
            for (int32_t type : {SQL_DOUBLE, SQL_REAL}) {
                // Values outside the normal range of a float cannot be held to seven digits, so
                // DBL_MAX, 1e-300 and -DBL_MIN run as SQL_DOUBLE only. Zero is below FLT_MIN but
                // is kept.
                if (type == SQL_REAL && (std::fabs(v) > FLT_MAX || (v != 0 && std::fabs(v) < FLT_MIN)))
                    continue;
                scripted_conn c;
                char out[64] = {};
                int32_t n = width, warn = 0;
                const SQLRETURN rc = cli_double_to_text(&c.stmt(), v, &n, out, 1, type, &warn);
                // Built after the call, because the trace shows the text that was produced.
                SCOPED_TRACE(std::to_string(v) + " in " + std::to_string(width) + ": " + out);
                // A buffer too narrow for the value may fail, but only with one of the two range
                // codes; another code here means some other failure.
                if (rc != SQL_SUCCESS) {
                    EXPECT_TRUE(c.native() == -11025 || c.native() == -11026) << c.native();
                    continue;
                }
                // n leaves out the terminator, so n below width means that both fit.
                ASSERT_LT(n, width) << "the text and its terminator fit";
                EXPECT_EQ(n, static_cast<int32_t>(std::strlen(out)));
                // Read back wider than a double: the largest double shown in 15 digits rounds
                // past it.
                const long double back = std::strtold(out, nullptr);
                // The text "0" has no significant digit; counting it as one keeps the exponent 1 -
                // kept from rising above 0.
                const int32_t digits = std::max(1, shown_digits(out));
                // Within one unit of the last digit shown (the digits the type keeps at most).
                const int32_t kept = std::min(digits, type == SQL_REAL ? 7 : 15);
                // The allowance is relative to the value. "123456" for 123456.789 has six digits,
                // so it may be off by 123456.789 times 10^-5, about 1.23, and is off by 0.789.
                EXPECT_LE(std::fabs(back - static_cast<long double>(v)),
                          std::fabs(static_cast<long double>(v)) * std::pow(10.0L, 1 - kept))
                    << "read back " << back;
                // The longest text at fifteen digits has a sign, a point and an exponent such as
                // E-308, 22 characters in all. With 24 bytes nothing needs cutting, so a warning
                // would be wrong.
                if (width >= 24) {
                    EXPECT_EQ(c.native(), 0) << "wide enough for the whole text";
                }
            }
        }
    }
}

TEST(ValueText, DecimalPrecisionWords)
{
    dec_t d{};
    deccvasc("123.45", 6, &d);
    // Precision stands in the high byte and scale in the low one: "123.45" has five digits, two of
    // them after the point. The byte form below stores the same pair, precision first.
    EXPECT_EQ(cli_decimal_prec(&d), 0x0502);
    unsigned char b[2] = {};
    cli_decimal_prec_bytes(&d, b);
    EXPECT_EQ(b[0], 0x05);
    EXPECT_EQ(b[1], 0x02);
}

// vlm_int8_t keeps sign and magnitude apart, while the 64-bit integers are in two's complement.
// The two tables cover each direction, mostly at the points where the two forms differ.
TEST(ValueText, SixtyFourBitIntegers)
{
    // The bytes run from the lowest to the highest and their count is the width of the number: 05
    // 00 00 00 01 is 0x100000005.
    struct in_case {
        // Decides how the top bit of the last byte is read: FE FF is 65534 unsigned and -2 signed.
        int32_t is_signed;
        std::vector<unsigned char> bytes;
        int16_t sign;
        uint64_t mag;
    } const ins[] = {
        {1, {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, INT8_SIGN_NEG, 2},
        {0, {0xFE, 0xFF}, INT8_SIGN_POS, 0xFFFE},
        {1, {0xFE, 0xFF}, INT8_SIGN_NEG, 2},             // sign-extended from its last byte
        {1, {0x05, 0x00, 0x00, 0x00, 0x01}, INT8_SIGN_POS, 0x100000005},
    };
    for (const in_case &r : ins) {
        vlm_int8_t x{};
        cli_bigint_to_int8(r.is_signed, r.bytes.data(), &x, static_cast<int32_t>(r.bytes.size()));
        EXPECT_EQ(x.sign, r.sign);
        EXPECT_EQ(int8_mag(&x), r.mag);
    }
    // bits is the two's complement pattern. The signed range is uneven, so a magnitude of 2^63 is
    // valid with a minus sign and too large without one.
    struct out_case {
        int32_t is_signed;
        bool negative;
        uint64_t mag;
        SQLRETURN rc;
        uint64_t bits;
    } const outs[] = {
        {0, false, 7, SQL_SUCCESS, 7},
        {0, true, 7, SQL_ERROR, 0},                                       // unsigned: no negatives
        {1, true, 7, SQL_SUCCESS, static_cast<uint64_t>(-7)},
        {1, false, uint64_t{1} << 63, SQL_ERROR, 0},                      // beyond the signed range
        {1, true, uint64_t{1} << 63, SQL_SUCCESS, uint64_t{1} << 63},     // the lowest 64-bit number
        {1, true, (uint64_t{1} << 63) + 1, SQL_ERROR, 0},
    };
    for (const out_case &r : outs) {
        scripted_conn c;
        vlm_int8_t x{};
        // The magnitude is two 32-bit words, the low one first; 2^63 is 0 in data[0] and
        // 0x80000000 in data[1].
        x.data[0] = static_cast<uint32_t>(r.mag);
        x.data[1] = static_cast<uint32_t>(r.mag >> 32);
        x.sign = static_cast<int16_t>(r.negative ? INT8_SIGN_NEG : INT8_SIGN_POS);
        uint64_t bits = 0;
        int32_t warn = 0;
        EXPECT_EQ(cli_int8_to_bigint(&c.stmt(), r.is_signed, &bits, &x, &warn), r.rc) << r.mag;
        if (r.rc == SQL_SUCCESS) {
            EXPECT_EQ(bits, r.bits);
        } else {
            EXPECT_EQ(c.native(), -11025);
        }
    }
}

// The 16 value bytes run from the lowest up, and sign is 1 for positive and 0 for negative.
// high_byte sets the topmost byte, which pushes a value far past 64 bits. precision stays 0.
SQL_NUMERIC_STRUCT numeric(uint64_t mag, int32_t scale, bool positive, uint8_t high_byte = 0)
{
    SQL_NUMERIC_STRUCT n{};
    n.scale = static_cast<SQLSCHAR>(scale);
    n.sign = positive ? 1 : 0;
    for (int i = 0; i < 8; ++i)
        n.val[i] = static_cast<SQLCHAR>(mag >> (8 * i));
    n.val[15] = high_byte;
    return n;
}

// Reads the low eight bytes only, from the top down, so it suits values below 2^64; bytes 8 to 15
// do not show in the result.
uint64_t magnitude(const SQL_NUMERIC_STRUCT &n)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | n.val[i];
    return v;
}

std::string dec_text(const dec_t &d)
{
    // dectoasc is offered 39 of the 40 zeroed bytes, so the last one always ends the string.
    char buf[40] = {};
    dectoasc(&d, buf, 39, -1);
    std::string t(buf);
    t = t.substr(0, t.find_last_not_of(' ') + 1);
    // As many places as the value holds, at least one: an integer shows ".0".
    if (t.size() > 2 && t.compare(t.size() - 2, 2, ".0") == 0)
        t.resize(t.size() - 2);
    return t;
}

TEST(ValueText, NumericStructures)
{
    SQL_NUMERIC_STRUCT n{};
    cli_long_to_numeric(-12345, &n);
    EXPECT_EQ(n.sign, 0);
    EXPECT_EQ(n.precision, 5);
    EXPECT_EQ(magnitude(n), 12345u);
    // The magnitude of INT32_MIN is one more than the largest int32_t, so plain negation in 32
    // bits would overflow.
    cli_long_to_numeric(INT32_MIN, &n);
    EXPECT_EQ(magnitude(n), 2147483648u);
    EXPECT_EQ(n.precision, 10);
    vlm_int8_t big{};
    int8_set(&big, false, 1000000000000000000ULL);
    cli_int8_to_numeric(nullptr, &n, &big);
    // Precision is the number of decimal digits: 10^18 is a 1 and eighteen zeros.
    EXPECT_EQ(n.precision, 19);
    EXPECT_EQ(n.sign, 1);

    // kind selects the target: 1 stops at 32767, 2 and 6 take 32-bit values, and 3 is refused with
    // -11013 whatever the number.
    struct to_long_case {
        SQL_NUMERIC_STRUCT value;
        int32_t kind;
        SQLRETURN rc;
        int32_t native;
        int32_t out;
    } const longs[] = {
        {numeric(3000000000u, 0, true), 2, SQL_ERROR, -11025, 0},
        {numeric(2147483647u, 0, false), 6, SQL_SUCCESS, 0, -2147483647},
        {numeric(2147483648u, 0, false), 2, SQL_ERROR, -11025, 0},        // the server's NULL
        {numeric(32767, 0, false), 1, SQL_SUCCESS, 0, -32767},
        {numeric(32768, 0, true), 1, SQL_ERROR, -11025, 0},
        {numeric(5, 1, true), 2, SQL_ERROR, -11023, 0},
        {numeric(5, 0, true), 3, SQL_ERROR, -11013, 0},
        {numeric(0x100000000ULL, 0, true), 2, SQL_ERROR, -11025, 0},      // five bytes
    };
    for (const to_long_case &r : longs) {
        scripted_conn c;
        int32_t out = 0, warn = 0;
        EXPECT_EQ(cli_numeric_to_long(&c.stmt(), &r.value, &out, r.kind, &warn), r.rc) << magnitude(r.value);
        EXPECT_EQ(c.native(), r.native);
        // Compared after errors as well: a refused value must leave the output at its initial 0.
        EXPECT_EQ(out, r.out);
    }
    // The limit is 2^63 - 1. The third row has 1 in its low bytes but a bit set in the top one, so
    // a routine that looked at the low eight bytes alone would accept it.
    struct to_int8_case {
        SQL_NUMERIC_STRUCT value;
        SQLRETURN rc;
        int32_t native;
    } const int8s[] = {
        {numeric(0x7FFFFFFFFFFFFFFFULL, 0, false), SQL_SUCCESS, 0},
        {numeric(0x8000000000000000ULL, 0, true), SQL_ERROR, -11025},
        {numeric(1, 0, true, 1), SQL_ERROR, -11025},
        {numeric(1, 2, true), SQL_ERROR, -11023},
    };
    for (const to_int8_case &r : int8s) {
        scripted_conn c;
        vlm_int8_t out{};
        int32_t warn = 0;
        EXPECT_EQ(cli_numeric_to_int8(&c.stmt(), &r.value, &out, &warn), r.rc) << magnitude(r.value);
        EXPECT_EQ(c.native(), r.native);
        if (r.rc == SQL_SUCCESS) {
            EXPECT_EQ(int8_mag(&out), magnitude(r.value));
            // The one row that succeeds is negative, so the sign is fixed here. A positive row
            // that succeeds would need a sign of its own in the table.
            EXPECT_EQ(out.sign, INT8_SIGN_NEG);
        }
    }

    // The numeric holds the value times ten to the scale, cut to an integer. 12345 at scale -3 is
    // 12.345, stored as 12 and read back as 12000. -0.5 at scale 0 becomes 0 but keeps the
    // negative sign.
    struct dec_case {
        const char *text;
        int32_t precision, scale;
        int32_t rc;
        // Compared only where back is given: 32 nines do not fit the 64 bits that magnitude()
        // reads, so the 0 in that row is not an expectation.
        uint64_t mag;
        int sign;
        const char *back;      // the numeric read back at the same scale
    } const decs[] = {
        {"123.45", 5, 2, 0, 12345, 1, "123.45"},
        {"-123.456", 6, 2, 0, 12345, 0, "-123.45"},          // the rest truncated
        {"-0.5", 1, 0, 0, 0, 0, "0"},
        {"12345", 8, -3, 0, 12, 1, "12000"},
        {"99999999999999999999999999999999", 32, 0, 0, 0, 1, nullptr},
        {"99999999999999999999999999999999", 33, 1, CLI_VALUE_OVERFLOW, 0, 1, nullptr},
        {"1", 1, 200, CLI_VALUE_OVERFLOW, 0, 1, nullptr},
    };
    for (const dec_case &r : decs) {
        SCOPED_TRACE(r.text);
        dec_t d{};
        ASSERT_EQ(deccvasc(r.text, static_cast<int32_t>(std::strlen(r.text)), &d), 0);
        SQL_NUMERIC_STRUCT out{};
        EXPECT_EQ(cli_decimal_to_numeric(&out, &d, r.precision, r.scale), r.rc);
        if (r.rc != 0)
            continue;
        EXPECT_EQ(out.sign, r.sign);
        EXPECT_EQ(out.scale, r.scale);
        EXPECT_EQ(out.precision, r.precision);
        if (r.back != nullptr) {
            EXPECT_EQ(magnitude(out), r.mag);
            dec_t again{};
            ASSERT_EQ(cli_numeric_to_decimal(&out, &again, r.scale), 0);
            EXPECT_EQ(dec_text(again), r.back);
        } else {
            dec_t again{};
            ASSERT_EQ(cli_numeric_to_decimal(&out, &again, 0), 0);
            EXPECT_EQ(dec_text(again), r.text) << "32 digits both ways";
        }
    }
    // 0xFF in the top byte makes a number of about 3.4 times 10^38, which has 39 digits.
    SQL_NUMERIC_STRUCT wide = numeric(1, 0, true, 0xFF);
    dec_t d{};
    EXPECT_EQ(cli_numeric_to_decimal(&wide, &d, 0), CLI_VALUE_OVERFLOW) << "beyond 32 digits";
    EXPECT_EQ(cli_numeric_to_decimal(&wide, &d, 128), CLI_VALUE_OVERFLOW);
    SQL_NUMERIC_STRUCT small = numeric(5, 0, false);
    // The scale argument counts, not the structure's own field, which is 0: at -2 the 5 is
    // multiplied by 100.
    EXPECT_EQ(cli_numeric_to_decimal(&small, &d, -2), 0);
    EXPECT_EQ(dec_text(d), "-500");
}

// Maps ODBC interval codes to qualifiers and back. The fraction digits matter only for intervals
// that end in seconds, which then end at TU_F5.
TEST(ValueText, IntervalQualifiersAndCodes)
{
    struct row {
        int32_t code;
        int32_t qualifier;      // for leading precision 3 and 5 fraction digits
    } const rows[] = {
        {SQL_IS_YEAR, TU_IENCODE(3, TU_YEAR, TU_YEAR)},
        {SQL_IS_MONTH, TU_IENCODE(3, TU_MONTH, TU_MONTH)},
        {SQL_IS_DAY, TU_IENCODE(3, TU_DAY, TU_DAY)},
        {SQL_IS_HOUR, TU_IENCODE(3, TU_HOUR, TU_HOUR)},
        {SQL_IS_MINUTE, TU_IENCODE(3, TU_MINUTE, TU_MINUTE)},
        {SQL_IS_SECOND, TU_IENCODE(3, TU_SECOND, TU_F5)},
        {SQL_IS_YEAR_TO_MONTH, TU_IENCODE(3, TU_YEAR, TU_MONTH)},
        {SQL_IS_DAY_TO_HOUR, TU_IENCODE(3, TU_DAY, TU_HOUR)},
        {SQL_IS_DAY_TO_MINUTE, TU_IENCODE(3, TU_DAY, TU_MINUTE)},
        {SQL_IS_DAY_TO_SECOND, TU_IENCODE(3, TU_DAY, TU_F5)},
        {SQL_IS_HOUR_TO_MINUTE, TU_IENCODE(3, TU_HOUR, TU_MINUTE)},
        {SQL_IS_HOUR_TO_SECOND, TU_IENCODE(3, TU_HOUR, TU_F5)},
        {SQL_IS_MINUTE_TO_SECOND, TU_IENCODE(3, TU_MINUTE, TU_F5)},
    };
    for (const row &r : rows) {
        EXPECT_EQ(cli_interval_code_qual(r.code, 3, 5), r.qualifier) << r.code;
        EXPECT_EQ(cli_qual_interval_code(r.qualifier), r.code) << r.code;
    }
    // Several qualifiers share one code: with or without a fraction, this is DAY TO SECOND. Going
    // from a qualifier to its code and back need not restore it.
    EXPECT_EQ(cli_qual_interval_code(TU_IENCODE(2, TU_DAY, TU_SECOND)), SQL_IS_DAY_TO_SECOND);
    EXPECT_EQ(cli_qual_interval_code(TU_IENCODE(2, TU_MONTH, TU_DAY)), 0) << "no such interval";
    // A qualifier of fraction digits alone has no code of its own and counts as seconds.
    EXPECT_EQ(cli_qual_interval_code(TU_IENCODE(2, TU_F3, TU_F3)), SQL_IS_SECOND);
    // The ODBC interval codes run from 1 to 13, so 14 is the first value past them and gives no
    // qualifier.
    EXPECT_EQ(cli_interval_code_qual(14, 3, 5), 0);
}

TEST(ValueText, IntervalStructures)
{
    // DAY(3) TO SECOND -5 01:02:03.
    intrvl_t iv{};
    // The qualifier is an input to incvasc: it says how the text is read and must be set first.
    iv.in_qual = static_cast<int16_t>(TU_IENCODE(3, TU_DAY, TU_SECOND));
    ASSERT_EQ(incvasc("-5 01:02:03", &iv), 0);
    SQL_INTERVAL_STRUCT s{};
    ASSERT_EQ(cli_interval_to_struct(&iv, &s, iv.in_qual), 0);
    EXPECT_EQ(s.interval_type, SQL_IS_DAY_TO_SECOND);
    // The sign is held apart and the fields are unsigned, so -5 01:02:03 has a day of 5, not -5.
    EXPECT_EQ(s.interval_sign, SQL_TRUE);
    EXPECT_EQ(s.intval.day_second.day, 5u);
    EXPECT_EQ(s.intval.day_second.hour, 1u);
    EXPECT_EQ(s.intval.day_second.minute, 2u);
    EXPECT_EQ(s.intval.day_second.second, 3u);
    // Back: the structure's text read at DAY(3) TO FRACTION(5).
    intrvl_t back{};
    ASSERT_EQ(cli_struct_to_interval(&s, &back, 3), 0);
    char text[DT_TEXT_SIZE] = {};
    ASSERT_EQ(intoasc(&back, text), 0);
    EXPECT_EQ(std::string(text), "  -5 01:02:03.00000") << "DAY(3): two blanks, then the sign";

    // The shown text keeps one place for the sign and pads the leading field to its precision,
    // here 2: "-7" becomes " -7". Intervals with seconds show all five fraction digits, so ".5"
    // becomes ".50000".
    struct text_case {
        int32_t code;
        const char *text;
        const char *shown;
    } const texts[] = {
        {SQL_IS_DAY, "-7", " -7"},
        {SQL_IS_YEAR_TO_MONTH, "12-03", " 12-03"},
        {SQL_IS_HOUR_TO_SECOND, "10:20:30.5", " 10:20:30.50000"},
        {SQL_IS_MINUTE_TO_SECOND, "-4:05", " -4:05.00000"},
    };
    for (const text_case &t : texts) {
        intrvl_t v{};
        ASSERT_EQ(cli_text_to_interval(t.code, 2, 5, t.text, &v), 0) << t.text;
        char shown[DT_TEXT_SIZE] = {};
        ASSERT_EQ(intoasc(&v, shown), 0);
        EXPECT_EQ(std::string(shown), t.shown) << t.text;
    }

    scripted_conn c;
    int32_t warn = 0, out = 0;
    intrvl_t days{};
    ASSERT_EQ(cli_text_to_interval(SQL_IS_DAY, 3, 0, "-7", &days), 0);
    EXPECT_EQ(cli_interval_to_long(&c.stmt(), &days, days.in_qual, SQL_IS_DAY, &out, &warn), SQL_SUCCESS);
    EXPECT_EQ(out, -7);
    // A day-to-hour interval has two fields and cannot become a single integer, so the target code
    // alone makes the call fail.
    EXPECT_EQ(cli_interval_to_long(&c.stmt(), &days, days.in_qual, SQL_IS_DAY_TO_HOUR, &out, &warn), SQL_ERROR);
    EXPECT_EQ(c.native(), -11025);
    intrvl_t hours{};
    ASSERT_EQ(cli_long_to_interval(&c.stmt(), 42, SQL_IS_HOUR, 3, 0, &hours, &warn), SQL_SUCCESS);
    char shown[DT_TEXT_SIZE] = {};
    ASSERT_EQ(intoasc(&hours, shown), 0);
    EXPECT_EQ(std::string(shown), "  42");
    EXPECT_EQ(cli_long_to_interval(&c.stmt(), 4200, SQL_IS_HOUR, 2, 0, &hours, &warn), SQL_ERROR)
        << "more digits than the leading precision";
    EXPECT_EQ(cli_long_to_interval(&c.stmt(), 1, SQL_IS_DAY_TO_SECOND, 2, 0, &hours, &warn), SQL_ERROR);

    SQL_INTERVAL_STRUCT one{};
    ASSERT_EQ(cli_long_to_interval_struct(&c.stmt(), -9, &one, SQL_IS_MINUTE, &warn), SQL_SUCCESS);
    EXPECT_EQ(one.intval.day_second.minute, 9u);
    EXPECT_EQ(one.interval_sign, SQL_TRUE);
    EXPECT_EQ(cli_interval_struct_to_long(&c.stmt(), &out, &one, &warn), SQL_SUCCESS);
    EXPECT_EQ(out, -9);
    EXPECT_EQ(cli_long_to_interval_struct(&c.stmt(), 1, &one, SQL_IS_YEAR_TO_MONTH, &warn), SQL_ERROR);
    SQL_INTERVAL_STRUCT two{};
    // Only the type is set and the fields stay zero, so the refusal can come from nothing but the
    // two-field type.
    two.interval_type = SQL_IS_DAY_TO_HOUR;
    EXPECT_EQ(cli_interval_struct_to_long(&c.stmt(), &out, &two, &warn), SQL_ERROR);
}

// The routine changes the fraction in place, from five digits to the number of digits that index
// asks for.
TEST(ValueText, IntervalFractionScale)
{
    struct row {
        int32_t code;
        uint32_t fraction;
        // Below 5 the fraction is divided and above 5 multiplied: 12345 becomes 12 at 2 and
        // 1234500 at 7. At 10 the factor is 100000, so 42949 gives 4294900000, which fits 32 bits,
        // while 42950 would give 4295000000, which does not.
        int32_t index;
        int32_t column;
        SQLRETURN rc;
        int32_t native;
        // Checked after errors too. A refused cut still leaves the shortened 1234, whereas an
        // overflow leaves 42950 as it was.
        uint32_t out;
    } const rows[] = {
        {SQL_IS_SECOND, 12345, 0, 0, SQL_SUCCESS, 0, 0},
        {SQL_IS_DAY_TO_SECOND, 12000, 2, 0, SQL_SUCCESS, 0, 12},
        {SQL_IS_DAY_TO_SECOND, 12345, 2, 1, SQL_SUCCESS, -11278, 12},     // a column: a warning
        {SQL_IS_HOUR_TO_SECOND, 12345, 4, 0, SQL_ERROR, -11027, 1234},    // a parameter: an error
        {SQL_IS_MINUTE_TO_SECOND, 12345, 5, 0, SQL_SUCCESS, 0, 12345},
        {SQL_IS_SECOND, 12345, 7, 0, SQL_SUCCESS, 0, 1234500},
        {SQL_IS_SECOND, 42949, 10, 0, SQL_SUCCESS, 0, 4294900000u},
        {SQL_IS_SECOND, 42950, 10, 0, SQL_ERROR, -11025, 42950},
        {SQL_IS_DAY_TO_HOUR, 12345, 0, 0, SQL_SUCCESS, 0, 12345},           // no seconds field
    };
    for (const row &r : rows) {
        scripted_conn c;
        SQL_INTERVAL_STRUCT s{};
        s.interval_type = static_cast<SQLINTERVAL>(r.code);
        s.intval.day_second.fraction = r.fraction;
        int32_t warn = 0;
        EXPECT_EQ(cli_interval_frac_scale(&c.stmt(), &s, r.index, r.column, &warn), r.rc) << r.index;
        EXPECT_EQ(c.native(), r.native) << r.index;
        EXPECT_EQ(s.intval.day_second.fraction, r.out) << r.index;
    }
}

} // namespace
