// Packed row values: a DECIMAL or MONEY column packs SQLite's integers and reals without
// their text where that is exact; the bytes must be those the value's text gives (SQLite's
// text of it read as a decimal, rounded to the column's scale), for every scale, sign and
// size, and for the values the text alone can decide.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/tcb.h"
#include "decimal.h"
#include "sql_engine.h"
#include "sqlrt/wire/sqli_codec.h"
#include "vlmdate.h"

namespace {

// What the text gives: SQLite's text of the value, read, rounded, packed; empty when the
// text reads as no DECIMAL.
std::string by_text(sqlite3_stmt *st, const vs::col_type &t)
{
    const char *s = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
    dec_t d{};
    if (deccvasc(s, sqlite3_column_bytes(st, 0), &d) != 0)
        return "";
    if ((t.len & 0xFF) != 0xFF)
        decround(&d, t.len & 0xFF);
    char b[32] = {};
    const int32_t n = vs::packed_width(t);
    stdecimal(&d, b, n);
    return std::string(b, static_cast<size_t>(n));
}

TEST(PackedDecimal, IntegersAndRealsPackAsTheirTextGives)
{
    clientrt_dll_main(RT_PROCESS_ATTACH);
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    // A column without affinity keeps each value as it is bound.
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE v (x)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_stmt *ins = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO v VALUES (?)", -1, &ins, nullptr), SQLITE_OK);
    auto put_int = [&](int64_t v) {
        sqlite3_bind_int64(ins, 1, v);
        EXPECT_EQ(sqlite3_step(ins), SQLITE_DONE);
        sqlite3_reset(ins);
    };
    auto put_real = [&](double v) {
        sqlite3_bind_double(ins, 1, v);
        EXPECT_EQ(sqlite3_step(ins), SQLITE_DONE);
        sqlite3_reset(ins);
    };
    const int64_t ints[] = {0, 1, -1, 7, 10, 99, 100, -100, 12345, 1000000, 999999999999999,
                            1000000000000000, -123456789012345678, INT64_MAX, INT64_MIN};
    for (int64_t v : ints)
        put_int(v);
    const double reals[] = {0.0, -0.0, 1.25, -2.5, 0.125, -0.125, 1.005, 2.675, 0.07, 0.1, 0.5,
                            5.0, -5.0, 1e-4, 0.00012, 9.9e-5, 1.0 / 3, 2.0 / 3, 3.14159265358979,
                            123456789012.34, 99999999999999.9, 999999999999999.0, 1e15, 1e16,
                            -1e15, 1e300, -1e-300, 4.9e-324, 0.015, 0.045, 1.115, 10.5, 100.25,
                            // Products just below and at halves, whose nearest whole number is
                            // the one below or the one above.
                            std::nextafter(0.5, 0.0), std::nextafter(0.005, 0.0), 0.005, -0.005,
                            std::nextafter(2.5, 0.0), std::nextafter(0.025, 1.0), -std::nextafter(0.5, 0.0),
                            std::nextafter(1.5, 0.0), 4503599627370495.5};
    for (double v : reals)
        put_real(v);
    // The benchmark's amounts, and values of few and of many digits.
    for (int i = 1; i <= 2000; ++i) {
        put_real(i * 1.25);
        put_real(static_cast<double>((i * 7919LL) % 2000000 - 1000000) / 100.0);
    }
    std::mt19937_64 rng(20261217);
    for (int i = 0; i < 3000; ++i) {
        const int64_t k = static_cast<int64_t>(rng() % 2000000000000ull) - 1000000000000;
        put_real(static_cast<double>(k) / std::pow(10.0, static_cast<int>(rng() % 8)));
        put_real(std::ldexp(static_cast<double>(rng() >> 11), static_cast<int>(rng() % 80) - 60) *
                 ((rng() & 1) != 0 ? 1 : -1));
        put_int(static_cast<int64_t>(rng()) >> (rng() % 64));
    }
    sqlite3_finalize(ins);

    const vs::col_type types[] = {
        {vs::t_decimal, (16 << 8) | 2}, {vs::t_decimal, (10 << 8) | 2}, {vs::t_decimal, (8 << 8) | 3},
        {vs::t_decimal, (5 << 8) | 0},  {vs::t_decimal, (16 << 8) | 1}, {vs::t_decimal, (32 << 8) | 15},
        {vs::t_decimal, (20 << 8) | 7}, {vs::t_decimal, (16 << 8) | 0xFF}, {vs::t_money, (16 << 8) | 2},
    };
    sqlite3_stmt *sel = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT x FROM v", -1, &sel, nullptr), SQLITE_OK);
    int compared = 0;
    for (const vs::col_type &t : types) {
        SCOPED_TRACE("type " + std::to_string(t.code) + " length word " + std::to_string(t.len));
        int failures = 0;
        while (sqlite3_step(sel) == SQLITE_ROW && failures < 5) {
            // Packed first: the text the expectation reads is made after.
            std::string packed;
            const int32_t e = vs::pack_column(sel, 0, t, vs::wire_form(), &packed);
            const std::string want = by_text(sel, t);
            if (want.empty() ? e != vs::e_conversion : e != 0 || packed != want) {
                ++failures;
                ADD_FAILURE() << "value " << sqlite3_column_text(sel, 0) << ": error " << e;
            }
            ++compared;
        }
        sqlite3_reset(sel);
    }
    EXPECT_GT(compared, 9 * 10000);
    sqlite3_finalize(sel);
    sqlite3_close(db);
}

// The text dectoasc() writes for a value in the server's 79-byte field, without its blanks.
std::string want_text(const dec_t &d)
{
    char buf[80] = {};
    if (dectoasc(&d, buf, 79, -1) != 0)
        return std::string("(error)");
    std::string s(buf);
    const size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// Packed DECIMAL values read for an INSERT become the text dectoasc() writes for them in the
// server's 79-byte field with the places they hold, without its blanks: the text is written
// straight from the digits where the fixed form fits, and must be that text, sign, leading
// and trailing zeros and the exponent form of values too long for the field included.
TEST(UnpackedDecimal, TextIsWhatDectoascWrites)
{
    clientrt_dll_main(RT_PROCESS_ATTACH);
    std::vector<std::string> texts = {"0", "-0", "0.0", "1", "-1", "10", "100", "1250", "-1250.00", "0.5",
                                      "-0.5", "0.05", "0.005", "-0.0001", "1.25", "12.5", "123.45", "99.99",
                                      "1000000", "0.1000", "12345678901234567890123456789012",
                                      "-1234567890123456.7890123456789012", "1e30", "-1e-30", "1e-60",
                                      "1.5e-70", "9.99e120", "-1e125", "1e-125", "3.14159265358979323846"};
    std::mt19937_64 rng(20261218);
    for (int i = 0; i < 4000; ++i) {
        // Up to 32 digits, the point anywhere in or around them.
        const int digits = 1 + static_cast<int>(rng() % 32);
        std::string t = (rng() & 1) != 0 ? "-" : "";
        for (int k = 0; k < digits; ++k)
            t += static_cast<char>('0' + rng() % 10);
        t += "e" + std::to_string(static_cast<int>(rng() % 140) - 70);
        texts.push_back(t);
    }
    const vs::col_type types[] = {{vs::t_decimal, (32 << 8) | 0xFF}, {vs::t_decimal, (16 << 8) | 0xFF},
                                  {vs::t_decimal, (10 << 8) | 2}, {vs::t_money, (16 << 8) | 2}};
    int compared = 0;
    for (const vs::col_type &t : types) {
        SCOPED_TRACE("type " + std::to_string(t.code) + " length word " + std::to_string(t.len));
        const int32_t n = vs::packed_width(t);
        int failures = 0;
        for (const std::string &text : texts) {
            dec_t d{};
            if (deccvasc(text.c_str(), static_cast<int32_t>(text.size()), &d) != 0)
                continue;
            if ((t.len & 0xFF) != 0xFF)
                decround(&d, t.len & 0xFF);
            char b[32] = {};
            stdecimal(&d, b, n);
            dec_t loaded{};
            if (lddecimal(b, n, &loaded) != 0 || DEC_IS_NULL(&loaded))
                continue;   // no value the column holds
            vs::bind_value v;
            v.s = "left from an earlier value";
            size_t used = 0;
            std::string why;
            ASSERT_EQ(vs::unpack_column(reinterpret_cast<const unsigned char *>(b), static_cast<size_t>(n), t,
                                        vs::wire_form(), &v, &used, &why),
                      0)
                << text << ": " << why;
            EXPECT_EQ(used, static_cast<size_t>(n));
            ASSERT_EQ(v.kind, vs::bind_value::text);
            if (v.s != want_text(loaded) && ++failures <= 5)
                ADD_FAILURE() << text << ": " << v.s << " for " << want_text(loaded);
            ++compared;
        }
    }
    EXPECT_GT(compared, 4 * 3000);
}

// Packed DECIMAL bytes as a client may send them, not only in the form stdecimal() writes:
// a leading 0 digit, 0 digits at the end, a negative value whose complement starts with 0,
// the exponent at either end of its range, no digits but 0, NULL and a byte that is no
// digit.  Each reads as lddecimal() reads it, the text dectoasc() writes for that value, or
// the same refusal.
TEST(UnpackedDecimal, BytesOutOfNormalFormReadAsLddecimalReadsThem)
{
    clientrt_dll_main(RT_PROCESS_ATTACH);
    struct bytes_case {
        const char *why;
        std::vector<unsigned char> b;
    };
    std::vector<bytes_case> cases = {
        {"12.34 in normal form", {0xC1, 12, 34, 0, 0}},
        {"a leading 0 digit", {0xC2, 0, 12, 34, 0}},
        {"leading 0 digits only before the point", {0xC3, 0, 0, 5, 0}},
        {"-12.34", {0x3E, 87, 66, 0, 0}},
        {"a negative value whose complement starts with 0", {0x3D, 99, 87, 66, 0}},
        {"a negative value ending in 0 digits", {0x3E, 87, 66, 0, 0, 0, 0, 0, 0}},
        {"the largest exponent", {0xFE, 1, 2, 3, 0}},
        {"the overflow exponent", {0xFF, 1, 2, 3, 0}},
        {"the smallest exponent", {0x80, 1, 2, 3, 0}},
        {"the smallest exponent and a leading 0 digit", {0x80, 0, 1, 2, 3}},
        {"a negative value at the overflow exponent", {0x00, 1, 2, 3, 0}},
        {"a negative value at the smallest exponent", {0x7F, 1, 2, 3, 0}},
        {"no digit but 0", {0xC5, 0, 0, 0, 0}},
        {"no digit but 0, negative", {0x3A, 0, 0, 0, 0}},
        {"NULL", {0x00, 0x00, 0, 0, 0}},
        {"a byte that is no digit", {0xC1, 12, 100, 0, 0}},
        {"a byte that is no digit, negative", {0x3E, 87, 0xFF, 0, 0}},
        {"two bytes", {0xC1, 7}},
        {"sixteen digits", {0xC8, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {"seventeen digits, the last rounded", {0xC8, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 50}},
        {"the largest value of nine digits, negative", {0x3B, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
    };
    // And bytes drawn at random, digits weighted to 0 and 99 where the edges lie.
    std::mt19937_64 rng(20261219);
    for (int i = 0; i < 20000; ++i) {
        const size_t n = 2 + rng() % 17;
        bytes_case c{"random bytes", {}};
        c.b.push_back(static_cast<unsigned char>(rng() % 256));
        for (size_t k = 1; k < n; ++k) {
            const uint64_t r = rng() % 100;
            c.b.push_back(static_cast<unsigned char>(r < 25 ? 0 : r < 50 ? 99 : r < 52 ? 100 + rng() % 156 : rng() % 100));
        }
        cases.push_back(c);
    }
    int failures = 0;
    for (const bytes_case &c : cases) {
        const auto n = static_cast<int32_t>(c.b.size());
        const vs::col_type t{vs::t_decimal, ((2 * n - 3) << 8) | 0xFF};
        ASSERT_EQ(vs::packed_width(t), n) << c.why;
        dec_t loaded{};
        const int32_t rc = lddecimal(reinterpret_cast<const char *>(c.b.data()), n, &loaded);
        vs::bind_value v;
        v.s = "left from an earlier value";
        size_t used = 0;
        std::string why;
        const int32_t e = vs::unpack_column(c.b.data(), c.b.size(), t, vs::wire_form(), &v, &used, &why);
        std::string got = e != 0 ? "(refused)" : v.kind == vs::bind_value::null ? "(null)" : v.s;
        std::string want = rc != 0 ? "(refused)" : DEC_IS_NULL(&loaded) ? "(null)" : want_text(loaded);
        if (got != want && ++failures <= 5)
            ADD_FAILURE() << c.why << " (" << n << " bytes, first " << int{c.b[0]} << "): " << got << " for " << want;
    }
}

// Packed DATE values read for an INSERT become the "%04d-%02d-%02d" text of their day, over
// the whole range of days and at its ends; a day without a date stays its number.
TEST(UnpackedDate, TextIsTheDaysYearMonthAndDay)
{
    clientrt_dll_main(RT_PROCESS_ATTACH);
    std::vector<int32_t> days = {-693594, -693593, -1, 0, 1, 59, 60, 365, 366, 36525, 2958463, 2958464,
                                 2958465, -693595, 40000000};
    for (int32_t d = -693594; d <= 2958464; d += 997)
        days.push_back(d);
    const vs::col_type t{vs::t_date, 0};
    int failures = 0;
    for (int32_t day : days) {
        int16_t mdy[3];
        char want[32];
        if (rjulmdy(day, mdy) != 0)
            std::snprintf(want, sizeof want, "%d", day);
        else
            std::snprintf(want, sizeof want, "%04d-%02d-%02d", mdy[2], mdy[0], mdy[1]);
        unsigned char b[4];
        sqli_enc_long(day, b);
        vs::bind_value v;
        v.s = "left from an earlier value";
        size_t used = 0;
        std::string why;
        ASSERT_EQ(vs::unpack_column(b, sizeof b, t, vs::wire_form(), &v, &used, &why), 0) << day << ": " << why;
        ASSERT_EQ(v.kind, vs::bind_value::text);
        if (v.s != want && ++failures <= 5)
            ADD_FAILURE() << day << ": " << v.s << " for " << want;
    }
}

// DATE columns stored as text: the form "YYYY-MM-DD" (alone or before a blank) is read
// straight, any other through the scan; both give the day number, or a conversion error
// for a text that is no date.
TEST(PackedDate, TextsAsDayNumbers)
{
    clientrt_dll_main(RT_PROCESS_ATTACH);
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    struct row {
        const char *text;
        int32_t day;   // INT32_MIN: a conversion error
    } rows[] = {
        {"1899-12-31", 0},          {"1900-01-01", 1},           {"2000-01-01", 36525},
        {"2000-03-01", 36585},      {"2000-01-01 10:00:00", 36525}, {"2000-1-1", 36525},
        {"2000-01-1", 36525},       {"02000-01-01", 36525},      {"2000-01-01x", INT32_MIN},
        {"2000-02-30", INT32_MIN},  {"2000-13-01", INT32_MIN},   {"0000-01-01", INT32_MIN},
        {"2000/01/01", INT32_MIN},  {"20a0-01-01", INT32_MIN},   {"", INT32_MIN},
        // A character just outside the digits in each place of the standard form.
        {"/000-01-01", INT32_MIN},  {"2:00-01-01", INT32_MIN},   {"20/0-01-01", INT32_MIN},
        {"200:-01-01", INT32_MIN},  {"2000-/1-01", INT32_MIN},   {"2000-0:-01", INT32_MIN},
        {"2000-01-/1", INT32_MIN},  {"2000-01-0:", INT32_MIN},   {"9999-12-31", 2958464},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.text);
        sqlite3_stmt *st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT ?", -1, &st, nullptr), SQLITE_OK);
        sqlite3_bind_text(st, 1, r.text, -1, SQLITE_STATIC);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        std::string packed;
        const int32_t e = vs::pack_column(st, 0, vs::col_type{vs::t_date, 4}, vs::wire_form(), &packed);
        if (r.day == INT32_MIN) {
            EXPECT_EQ(e, vs::e_conversion);
        } else {
            ASSERT_EQ(e, 0);
            ASSERT_EQ(packed.size(), 4u);
            const auto *b = reinterpret_cast<const unsigned char *>(packed.data());
            const uint32_t word = (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
            EXPECT_EQ(static_cast<int32_t>(word), r.day);
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
}

// BOOLEAN columns hold what was stored in them: the literals "t" and "f" as they came, or
// the numbers 1 and 0; each goes out as the flag byte, the length 1 and the value's byte,
// and anything else is a conversion error.
TEST(PackedBoolean, LiteralsAndNumbers)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    struct row {
        const char *select;
        int32_t error;
        std::string want;
    } rows[] = {
        {"SELECT 't'", 0, std::string("\0\0\0\0\1\1", 6)},
        {"SELECT 'T'", 0, std::string("\0\0\0\0\1\1", 6)},
        {"SELECT 'f'", 0, std::string("\0\0\0\0\1\0", 6)},
        {"SELECT 1", 0, std::string("\0\0\0\0\1\1", 6)},
        {"SELECT 0", 0, std::string("\0\0\0\0\1\0", 6)},
        {"SELECT NULL", 0, std::string("\1\0\0\0\0", 5)},
        {"SELECT 'true'", vs::e_conversion, ""},
        {"SELECT 'tt'", vs::e_conversion, ""},
        {"SELECT ''", vs::e_conversion, ""},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.select);
        sqlite3_stmt *st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, r.select, -1, &st, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        std::string packed;
        EXPECT_EQ(vs::pack_column(st, 0, vs::col_type{vs::t_bool, 1}, vs::wire_form(), &packed), r.error);
        if (r.error == 0) {
            EXPECT_EQ(packed, r.want);
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
}

// A whole row packed at once is its columns packed one by one after the bytes already in
// the buffer: values written in place beside appended ones (LVARCHAR, BOOLEAN, TEXT),
// NULLs, texts cut to their column, VARCHAR padded or at its actual length, floats sent as
// DECIMAL; a value that does not convert names its column.
TEST(PackedRow, IsItsColumnsPackedOneByOne)
{
    clientrt_dll_main(RT_PROCESS_ATTACH);
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    vs::statement s;
    const vs::col_type types[] = {
        {vs::t_varchar, 10},  {vs::t_lvarchar, 20}, {vs::t_char, 5},  {vs::t_integer, 4},
        {vs::t_text, 56},     {vs::t_decimal, (8 << 8) | 2}, {vs::t_bool, 1}, {vs::t_date, 4},
        {vs::t_smallint, 2},  {vs::t_float, 8},     {vs::t_int8, 10}, {vs::t_nvarchar, 255},
    };
    for (const vs::col_type &t : types)
        s.cols.push_back(vs::column{"c" + std::to_string(s.cols.size()), t, false});
    struct row_case {
        const char *why;
        const char *select;
        int32_t error;   // 0, or the error of column `col`
        size_t col;
    } rows[] = {
        {"plain values", "SELECT 'abc', 'long text', 'xy', 42, 'blob', 12.34, 1, '2000-01-01', 7, 1.5, 123456789, 'n'", 0, 0},
        {"all NULL", "SELECT NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL", 0, 0},
        {"texts past their columns, negatives, empties",
         "SELECT 'abcdefghijklmnop', 'abcdefghijklmnopqrstuvwxyz0123', 'abcdefgh', -5, '', -0.07, 0, "
         "'1999-12-31', -7, -2.25, -9, ''", 0, 0},
        {"an INTEGER that is no number", "SELECT 'x', 'y', 'z', 'many', 'b', 1, 1, '2000-01-01', 1, 1, 1, 'n'",
         vs::e_conversion, 3},
        {"a BOOLEAN after appended values that is no number",
         "SELECT 'x', 'y', 'z', 1, 'b', 1, 'yes', '2000-01-01', 1, 1, 1, 'n'", vs::e_conversion, 6},
        {"a DATE past the appended ones", "SELECT 'x', 'y', 'z', 1, 'b', 1, 1, 'soon', 1, 1, 1, 'n'",
         vs::e_conversion, 7},
    };
    struct form_case {
        bool varchar_actual, floats_as_decimal;
    } forms[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const form_case &fc : forms) {
        vs::wire_form form;
        form.varchar_actual = fc.varchar_actual;
        form.floats_as_decimal = fc.floats_as_decimal;
        s.shape = vs::row_shape();
        const vs::row_shape &shape = vs::packed_shape(s, form);
        ASSERT_EQ(shape.types.size(), s.cols.size());
        for (const row_case &r : rows) {
            SCOPED_TRACE(std::string(r.why) + (fc.varchar_actual ? ", VARCHAR actual" : ", VARCHAR padded") +
                         (fc.floats_as_decimal ? ", floats as DECIMAL" : ""));
            sqlite3_stmt *st = nullptr;
            ASSERT_EQ(sqlite3_prepare_v2(db, r.select, -1, &st, nullptr), SQLITE_OK);
            ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
            std::string want = "head";
            int32_t want_error = 0;
            size_t want_col = 0;
            for (size_t i = 0; i < s.cols.size() && want_error == 0; ++i) {
                want_error = vs::pack_column(st, static_cast<int>(i), vs::wire_type(s.cols[i].type, form), form, &want);
                want_col = i;
            }
            std::string got = "head";
            size_t col = 99;
            const int32_t e = vs::pack_row(st, shape, form, &got, &col);
            EXPECT_EQ(want_error, r.error);
            EXPECT_EQ(e, want_error);
            if (want_error != 0)
                EXPECT_EQ(col, want_col);
            else
                EXPECT_EQ(got, want);
            sqlite3_finalize(st);
        }
    }
    sqlite3_close(db);
}

} // namespace

// Columns of no length, as a negotiated type may ask for them: a CHAR takes no bytes, NULL
// or not; a VARCHAR its length byte, its NULL the one byte of the NULL form too.
TEST(PackedRow, ColumnsOfNoLength)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    struct no_length_case {
        vs::col_type type;
        bool varchar_actual;
        const char *select;
        std::string want;
    } cases[] = {
        {{vs::t_char, 0}, false, "SELECT NULL", ""},
        {{vs::t_char, 0}, false, "SELECT 'abc'", ""},
        {{vs::t_nchar, 0}, true, "SELECT NULL", ""},
        {{vs::t_varchar, 0}, false, "SELECT NULL", std::string("\1\0", 2)},
        {{vs::t_varchar, 0}, true, "SELECT NULL", std::string("\1\0", 2)},
        {{vs::t_varchar, 0}, false, "SELECT 'abc'", std::string(1, '\0')},
        {{vs::t_varchar, 0}, true, "SELECT 'abc'", std::string(1, '\0')},
    };
    for (const no_length_case &c : cases) {
        SCOPED_TRACE(c.select);
        vs::wire_form form;
        form.varchar_actual = c.varchar_actual;
        sqlite3_stmt *st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, c.select, -1, &st, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        std::string row = "head";
        EXPECT_EQ(vs::pack_column(st, 0, c.type, form, &row), 0);
        EXPECT_EQ(row, "head" + c.want);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
}

// CHAR and VARCHAR texts of every length up to past their column's: the text whole, or its
// first bytes as many as the column takes, then a CHAR's blanks or a padded VARCHAR's zero
// bytes; the row's bytes before the column left alone.
TEST(PackedRow, TextsOfEveryLength)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    sqlite3_stmt *st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT ?1", -1, &st, nullptr), SQLITE_OK);
    std::string source;
    for (int i = 0; i < 80; ++i)
        source += static_cast<char>('!' + (i * 7) % 90);
    const vs::col_type columns[] = {{vs::t_varchar, 40}, {vs::t_nvarchar, 17}, {vs::t_char, 33}, {vs::t_nchar, 3}};
    for (const vs::col_type &t : columns) {
        const bool is_char = t.code == vs::t_char || t.code == vs::t_nchar;
        const size_t max = static_cast<size_t>(t.len & 0xFF);
        for (const bool actual : {false, true}) {
            vs::wire_form form;
            form.varchar_actual = actual;
            for (size_t n = 0; n <= max + 9; ++n) {
                SCOPED_TRACE("type " + std::to_string(t.code) + " of " + std::to_string(max) + ", text of " +
                             std::to_string(n) + (actual ? ", VARCHAR actual" : ""));
                const std::string text = source.substr(0, n);
                sqlite3_reset(st);
                ASSERT_EQ(sqlite3_bind_text(st, 1, text.data(), static_cast<int>(n), SQLITE_TRANSIENT), SQLITE_OK);
                ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
                const std::string kept = text.substr(0, max);
                std::string want = "head";
                if (is_char) {
                    want += kept + std::string(max - kept.size(), ' ');
                } else {
                    want += static_cast<char>(kept.size());
                    want += kept;
                    if (!actual)
                        want += std::string(max - kept.size(), '\0');
                }
                std::string row = "head";
                EXPECT_EQ(vs::pack_column(st, 0, t, form, &row), 0);
                EXPECT_EQ(row, want);
            }
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
}
