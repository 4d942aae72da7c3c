// The item writers' bytes and the column readers' results, one table per server family,
// over a scripted connection: NULL of each type, the values' wire and row forms, the
// server-float flag, an open insert cursor's row form, character values read in pieces,
// routine reply values, and rows that end inside a value.
#include "conv/values.h"
#include "proto_fixture.h"

#include "genlib/int8_service.h"
#include "sqlrt/wire/sqli_codec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

using proto_test::bytes;
using proto_test::scripted_conn;
using proto_test::wire;

namespace {

// Expected bytes for a double come from the codec's own encoder, so the tables check which bytes a
// writer or reader handles and where they sit, not the number format itself.
bytes enc_double(double v)
{
    bytes b(8);
    sqli_enc_double(v, 0, b.data());
    return b;
}

// Encodes a decimal text and also gives its precision word through word, which must not be null.
// The FLOAT row under the server-float flag needs both, since the word goes in the item's head and
// the digits follow it.
bytes enc_decimal(const char *text, int32_t *word)
{
    dec_t d{};
    deccvasc(text, static_cast<int32_t>(std::strlen(text)), &d);
    *word = cli_decimal_prec(&d);
    // The buffer starts at the largest field size because the digits' length is known only once
    // they are encoded; the encoder's return value then trims it.
    bytes b(SQLI_DECIMAL_MAX_FIELD);
    b.resize(sqli_enc_decimal(&d, b.data(), b.size()));
    return b;
}

// The wire form of an INT8, as a parameter item carries it. The readers' rows use stored_int8
// instead, which packs with stint8 for the row form.
bytes enc_int8(int64_t v)
{
    vlm_int8_t x{};
    vlm_int8cvint64(v, &x);
    bytes b(SQLI_INT8_SIZE);
    sqli_enc_int8(&x, b.data());
    return b;
}

// One writer call and the bytes it must leave pending. The length carries the ODBC meaning: a byte
// count, SQL_NULL_DATA for NULL, or SQL_NTS for a terminated text. A null ext_name leaves the
// record's type name unset.
struct item_case {
    const char *why;
    cli_item_writer writer;
    std::function<const void *()> value;
    SQLLEN length;
    int16_t decimal_floats;
    const char *ext_name;          // the record's extended type name, or none
    bytes expected;
};

// Runs each writer on a fresh connection and compares all pending bytes. An item is a type word,
// an indicator word (0, or -1 for NULL), a precision word and then the value; a NULL item stops
// after a zero precision word. The extended types put two counted names between the type word and
// the indicator, and a 4-byte length before their value.
TEST(ParamItems, BytesOfEachFamily)
{
    // These values are static so that the captureless lambdas in the table can name them and the
    // pointers they return stay valid when the loop calls them.
    static int16_t seven = 7;
    static int32_t forty_two = 42;
    static int32_t day = 45000;
    static double two_and_half = 2.5;
    static float quarter = 0.25f;
    static dec_t dec_value{};
    deccvasc("123.45", 6, &dec_value);
    static vlm_int8_t big{};
    vlm_int8cvint64(-5000000000LL, &big);
    static dtime_t when{};
    // The qualifier must be set before dtcvasc, which reads the text according to the fields the
    // qualifier names.
    when.dt_qual = TU_DTENCODE(TU_YEAR, TU_DAY);
    ASSERT_EQ(dtcvasc("2024-02-29", &when), 0);
    static char truth = 't';
    // The bytes after the first three are zero; the expected item holds the whole handle, so a
    // writer that stopped at the first zero byte would fail.
    static char lo_handle[CLI_LO_HANDLE_SIZE] = {1, 2, 3};
    int32_t w25 = 0, w123 = 0, wdt = 0;
    const bytes d25 = enc_decimal("2.5", &w25);
    const bytes d123 = enc_decimal("123.45", &w123);
    bytes ddt(SQLI_DECIMAL_MAX_FIELD);
    // A DATETIME travels as the digits of its decimal part, so the expected bytes come from the
    // decimal encoder; the qualifier takes the place of the precision word.
    ddt.resize(sqli_enc_decimal(&when.dt_dec, ddt.data(), ddt.size()));
    wdt = static_cast<uint16_t>(when.dt_qual);
    // A null value pointer does not by itself mean NULL: the empty BYTE row passes it with length
    // 0 and expects indicator 0. In the other direction, the DECIMAL, DATETIME and INTERVAL NULL
    // rows pass a real pointer with SQL_NULL_DATA, and the length decides.
    auto none = []() -> const void * { return nullptr; };
    // Byte strings with zeros inside are built as std::string with an explicit count, because a
    // plain literal would end at its first zero.
    const std::vector<item_case> rows = {
        {"SMALLINT NULL", cli_bind_smallint, none, SQL_NULL_DATA, 0, nullptr, wire().s16(1).s16(-1).s16(0).b},
        {"SMALLINT 7: 1, 0, 0x0500, 7", cli_bind_smallint, [] { return &seven; }, 2, 0, nullptr,
         wire().s16(1).s16(0).s16(0x0500).s16(7).b},
        {"INTEGER NULL", cli_bind_integer, none, SQL_NULL_DATA, 0, nullptr, wire().s16(2).s16(-1).s16(0).b},
        {"INTEGER 42", cli_bind_integer, [] { return &forty_two; }, 4, 0, nullptr,
         wire().s16(2).s16(0).s16(0x0A00).s32(42).b},
        {"FLOAT NULL", cli_bind_float, none, SQL_NULL_DATA, 0, nullptr, wire().s16(3).s16(-1).s16(0).b},
        {"FLOAT 2.5", cli_bind_float, [] { return &two_and_half; }, 8, 0, nullptr,
         wire().s16(3).s16(0).s16(0).raw(enc_double(2.5)).b},
        {"FLOAT 2.5 under the server-float flag goes as DECIMAL with its precision word", cli_bind_float,
         [] { return &two_and_half; }, 8, 1, nullptr, wire().s16(5).s16(0).s16(w25).raw(d25).b},
        {"SMALLFLOAT NULL under the server-float flag", cli_bind_smallfloat, none, SQL_NULL_DATA, 1, nullptr,
         wire().s16(5).s16(-1).s16(0).b},
        {"SMALLFLOAT 0.25", cli_bind_smallfloat, [] { return &quarter; }, 4, 0, nullptr,
         [] {
             // 0.25 is exact in binary, so widening the float to the double given to the encoder
             // changes nothing.
             bytes f(4);
             sqli_enc_float(0.25, 0, f.data());
             return wire().s16(4).s16(0).s16(0).raw(f).b;
         }()},
        {"DECIMAL NULL", cli_bind_decimal, [] { return &dec_value; }, SQL_NULL_DATA, 0, nullptr,
         wire().s16(5).s16(-1).s16(0).b},
        {"DECIMAL 123.45 with its precision word 0x0502", cli_bind_decimal, [] { return &dec_value; }, 22, 0, nullptr,
         wire().s16(5).s16(0).s16(0x0502).raw(d123).b},
        {"DATE NULL", cli_bind_date, none, SQL_NULL_DATA, 0, nullptr, wire().s16(7).s16(-1).s16(0).b},
        {"DATE", cli_bind_date, [] { return &day; }, 4, 0, nullptr, wire().s16(7).s16(0).s16(0x0A00).s32(45000).b},
        {"DATETIME NULL", cli_bind_datetime, [] { return &when; }, SQL_NULL_DATA, 0, nullptr,
         wire().s16(10).s16(-1).s16(0).b},
        {"DATETIME YEAR TO DAY: its qualifier and digits", cli_bind_datetime, [] { return &when; }, 24, 0, nullptr,
         wire().s16(10).s16(0).s16(wdt).raw(ddt).b},
        {"INTERVAL NULL", cli_bind_interval, [] { return &when; }, SQL_NULL_DATA, 0, nullptr,
         wire().s16(14).s16(-1).s16(0).b},
        {"INT8 NULL", cli_bind_int8, none, SQL_NULL_DATA, 0, nullptr, wire().s16(17).s16(-1).s16(0).b},
        {"INT8 -5000000000", cli_bind_int8, [] { return &big; }, 12, 0, nullptr,
         wire().s16(17).s16(0).s16(0x1300).raw(enc_int8(-5000000000LL)).b},
        {"CHAR NULL", cli_bind_char, none, SQL_NULL_DATA, 0, nullptr, wire().s16(0).s16(-1).s16(0).b},
        {"CHAR of 3 bytes: a counted byte string", cli_bind_char, [] { return "abc"; }, 3, 0, nullptr,
         wire().s16(0).s16(0).s16(0).text("abc").b},
        {"CHAR of a terminated text", cli_bind_char, [] { return "xy"; }, SQL_NTS, 0, nullptr,
         wire().s16(0).s16(0).s16(0).text("xy").b},
        {"BYTE NULL", cli_bind_blob, none, SQL_NULL_DATA, 0, nullptr, wire().s16(11).s16(-1).s16(0).b},
        {"BYTE: an empty blob descriptor", cli_bind_blob, none, 0, 0, nullptr,
         wire().s16(11).s16(0).s16(0).zeros(56).b},
        {"BOOLEAN NULL: with its type names", cli_bind_boolean, none, SQL_NULL_DATA, 0, "boolean",
         wire().s16(45).text("").text("boolean").s16(-1).s16(0).b},
        {"BOOLEAN 't': the names, a 4-byte length 1 and the byte with its pad", cli_bind_boolean,
         [] { return &truth; }, 1, 0, "boolean",
         wire().s16(45).text("").text("boolean").s16(0).s16(0).s32(1).raw(std::string("t\0", 2)).b},
        {"a smart large object: its handle counted with 4 bytes", cli_bind_smartlob, [] { return lo_handle; },
         CLI_LO_HANDLE_SIZE, 0, "blob",
         wire().s16(44).text("").text("blob").s16(0).s16(0).s32(CLI_LO_HANDLE_SIZE)
             .raw(bytes(lo_handle, lo_handle + CLI_LO_HANDLE_SIZE)).b},
        {"LVARCHAR as a user-defined text", cli_bind_udt, [] { return "hello"; }, 5, 0, "lvarchar",
         wire().s16(43).text("").text("lvarchar").s16(0).s16(0).s32(5).raw(std::string("hello\0", 6)).b},
        {"LVARCHAR NULL", cli_bind_udt, none, SQL_NULL_DATA, 0, "lvarchar",
         wire().s16(43).text("").text("lvarchar").s16(-1).s16(0).b},
    };
    // A failed ASSERT leaves the whole test, so the rows after it do not run; the trace names the
    // row that stopped it.
    for (const item_case &r : rows) {
        SCOPED_TRACE(r.why);
        // A new connection per row keeps pending() to one item and stops flags and descriptor
        // fields from leaking into the next row.
        scripted_conn c;
        cli_stmt &s = c.stmt();
        s.wide_call = 1;
        // With this flag set, FLOAT and SMALLFLOAT items go out as type 5, the DECIMAL type word,
        // in place of 3 and 4.
        c.dbc()->db_decimal_floats = r.decimal_floats;
        // A server with extended descriptions: the extended types' items carry their names.
        c.dbc()->conninfo->capabilities |= 0x4;
        // ODBC numbers parameters from 1, so the first one uses record 1 in both descriptors: the
        // ipd describes the server's side, the apd the application's.
        cli_descrec *ipd = &s.ipd.recs[1];
        cli_descrec *apd = &s.apd.recs[1];
        apd->concise_type = SQL_C_BINARY;
        // Most rows leave this word 0 and still expect their own type, such as 1 for SMALLINT or
        // 45 for BOOLEAN, so those writers choose the item's type themselves. The user-defined and
        // BYTE writers are given the word a described parameter would have.
        ipd->server_type_word = static_cast<int16_t>(r.writer == cli_bind_udt ? 43 : r.writer == cli_bind_blob ? 11 : 0);
        // The record gets its own heap copy, not a pointer to the table's literal.
        if (r.ext_name != nullptr)
            ipd->ext_type_name = strdup(r.ext_name);
        int32_t warn = 0;
        // The writer takes the length by address, so it gets a local copy and the table stays
        // constant.
        const SQLLEN length = r.length;
        ASSERT_EQ(r.writer(&s, r.value(), &length, ipd, apd, &warn), SQL_SUCCESS);
        // The whole buffer is compared, so an extra trailing byte fails as surely as a missing
        // one.
        EXPECT_EQ(c.pending(), r.expected);
    }
}

// A server without extended descriptions reads no type names: the item goes without them.
TEST(ParamItems, NoTypeNamesWithoutExtendedDescriptions)
{
    scripted_conn c;
    cli_stmt &s = c.stmt();
    s.wide_call = 1;
    // Clears just this one bit and leaves the fixture's other capabilities as they are.
    c.dbc()->conninfo->capabilities &= ~0x4u;
    cli_descrec *ipd = &s.ipd.recs[1];
    cli_descrec *apd = &s.apd.recs[1];
    apd->concise_type = SQL_C_BINARY;
    ipd->server_type_word = 43;
    // The name is set although it must not be sent: its absence from the item is then due to the
    // capability bit and not to an empty record.
    ipd->ext_type_name = strdup("lvarchar");
    int32_t warn = 0;
    const SQLLEN length = 5;
    ASSERT_EQ(cli_bind_udt(&s, "hello", &length, ipd, apd, &warn), SQL_SUCCESS);
    // The same item as the table's LVARCHAR row without its two names. The length says 5 while 6
    // bytes follow: a zero pads the odd count to an even one and is not counted.
    EXPECT_EQ(c.pending(), wire().s16(43).s16(0).s16(0).s32(5).raw(std::string("hello\0", 6)).b);
}

// An open insert cursor's row buffer takes the value alone, in its row form.
TEST(ParamItems, InsertCursorRowForms)
{
    // A character value with its column's type and length words, and the bytes expected in the
    // cursor's buffer. The width matters for CHAR: 'ab' in CHAR(10) takes ten bytes, while in
    // VARCHAR it takes three, the count 2 and the two characters.
    struct row {
        const char *why;
        int16_t type_word;
        int32_t length_word;
        int16_t wide;
        const char *text;
        bytes expected;
    } const rows[] = {
        {"CHAR(10) 'ab' is blank-padded to its width (narrow call)", 0, 10, 0, "ab",
         wire().raw("ab        ").b},
        {"CHAR(10) 'ab' is blank-padded to its width (wide call)", 0, 10, 1, "ab", wire().raw("ab        ").b},
        {"VARCHAR 'ab': its length byte and the bytes", 13, 0x0014, 1, "ab", wire().raw(std::string("\2ab", 3)).b},
        {"VARCHAR 'ab' of a narrow call", 13, 0x0014, 0, "ab", wire().raw(std::string("\2ab", 3)).b},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        scripted_conn c;
        cli_stmt &s = c.stmt();
        s.wide_call = r.wide;
        // Both flags are set so that the writer sends the value to the insert buffer and not to
        // the connection as an item.
        s.buffered_insert = 1;
        s.insert_cursor_open = 1;
        // The capacity must match the allocation on the next line. 64 bytes leave ample room,
        // since the longest row here takes 10.
        s.insert_cap = 64;
        s.insert_buf = static_cast<unsigned char *>(std::malloc(64));
        cli_descrec *ipd = &s.ipd.recs[1];
        cli_descrec *apd = &s.apd.recs[1];
        apd->concise_type = SQL_C_CHAR;
        ipd->server_type_word = r.type_word;
        ipd->length_word = r.length_word;
        int32_t warn = 0;
        const SQLLEN length = static_cast<SQLLEN>(std::strlen(r.text));
        ASSERT_EQ(cli_bind_char(&s, r.text, &length, ipd, apd, &warn), SQL_SUCCESS);
        // insert_pos marks the end of what was written, so this checks the value's bytes and how
        // far the position moved.
        EXPECT_EQ(bytes(s.insert_buf, s.insert_buf + s.insert_pos), r.expected);
        // Nothing may reach the connection: a type word or indicator sent here would be an item
        // outside the row.
        EXPECT_TRUE(c.pending().empty());
    }
}

// The current row of a statement.
void set_row(scripted_conn &c, const bytes &row)
{
    cli_stmt &s = c.stmt();
    // One spare byte keeps the allocation non-empty even for an empty row. The capacity counts
    // that byte, but rowbuf_used and row_lens do not, so the rows cut short still end exactly
    // where their bytes end.
    s.rowbuf = static_cast<unsigned char *>(std::malloc(row.size() + 1));
    std::memcpy(s.rowbuf, row.data(), row.size());
    s.rowbuf_cap = static_cast<int32_t>(row.size() + 1);
    s.rowbuf_used = static_cast<int32_t>(row.size());
    // The array has one entry, which must agree with row_lens_cap and rows_held below.
    s.row_lens = static_cast<int32_t *>(std::malloc(sizeof(int32_t)));
    s.row_lens[0] = static_cast<int32_t>(row.size());
    s.row_lens_cap = 1;
    s.rows_held = 1;
    // The current row points into rowbuf and is not a block of its own, so it must be set after
    // the allocation and is valid only as long as that buffer.
    s.cur_row = s.rowbuf;
}

// What a reader gave, as text: "NULL", or the value.
struct read_case {
    // A reader's input row and its expected outcome. reply set to 1 selects the layout of a
    // routine's reply, where words come before the value; the two description words go into the
    // ird. For error rows the expected length is the starting mark -99, meaning the reader left it
    // alone.
    const char *why;
    cli_col_reader reader;
    int16_t type_word;
    int32_t length_word;
    int16_t reply;
    bytes row;
    SQLRETURN rc;
    SQLLEN length;
    std::string value;       // the value as text; "" when none is looked at
};

// Turns a target buffer into text by the reader that filled it, since each one leaves a different
// C type there. Readers not listed fall through to the last return, which needs a terminated
// string; the caller's zeroed 64-byte target provides the end.
std::string shown(cli_col_reader reader, const unsigned char *v)
{
    char buf[64] = {};
    if (reader == cli_col_smallint)
        return std::to_string(*reinterpret_cast<const int16_t *>(v));
    if (reader == cli_col_integer)
        return std::to_string(*reinterpret_cast<const int32_t *>(v));
    if (reader == cli_col_smallfloat)
        return std::to_string(*reinterpret_cast<const float *>(v));
    if (reader == cli_col_float)
        return std::to_string(*reinterpret_cast<const double *>(v));
    if (reader == cli_col_decimal) {
        // dectoasc pads the field with blanks and writes no terminator, so the text is taken as 20
        // bytes and trimmed. For 123.45 the last non-blank is at index 5, which gives a length of
        // 6.
        dectoasc(reinterpret_cast<const dec_t *>(v), buf, 20, -1);
        std::string t(buf, 20);
        return t.substr(0, t.find_last_not_of(' ') + 1);
    }
    if (reader == cli_col_int8) {
        int64_t x = 0;
        vlm_int8toint64(reinterpret_cast<const vlm_int8_t *>(v), &x);
        return std::to_string(x);
    }
    if (reader == cli_col_datetime) {
        dttoasc(reinterpret_cast<const dtime_t *>(v), buf);
        return buf;
    }
    // A boolean is a single character with no terminator to rely on, so exactly one byte is taken.
    if (reader == cli_col_boolean)
        return std::string(1, static_cast<char>(v[0]));
    return reinterpret_cast<const char *>(v);
}

// The row form of an INT8, for the readers' input; enc_int8 gives the wire form used by the
// parameter items.
bytes stored_int8(int64_t v)
{
    vlm_int8_t x{};
    vlm_int8cvint64(v, &x);
    bytes b(INT8_STORED_SIZE);
    stint8(&x, reinterpret_cast<char *>(b.data()));
    return b;
}

// Packs a decimal text to the width its column description implies, as a row holds it. The length
// word has the digit count in its high byte and the scale in its low byte.
bytes packed_decimal(const char *text, int32_t length_word)
{
    dec_t d{};
    deccvasc(text, static_cast<int32_t>(std::strlen(text)), &d);
    // Digits are stored two to a byte after one leading byte, and an odd scale needs one digit
    // more to align at the decimal point. For 0x0502 this is (5 + 0 + 3) / 2 = 4 bytes, the size
    // of the DECIMAL(5,2) NULL row below.
    const int32_t width = (((length_word >> 8) & 0xFF) + (length_word & 1) + 3) / 2;
    bytes b(static_cast<size_t>(width));
    stdecimal(&d, reinterpret_cast<char *>(b.data()), width);
    return b;
}

// Gives each reader one hand-made row and checks its return code, length and value. In plain rows
// NULL is a reserved value or a flag byte; in replies it is a flag or indicator word, which wins
// over the bytes that follow, as the INT8 NULL reply with a stored 3 shows.
TEST(ColumnReaders, ValuesOfEachFamily)
{
    const int32_t ymd = TU_DTENCODE(TU_YEAR, TU_DAY);
    // The same width rule as in packed_decimal, with the qualifier in the role of the length word,
    // because a DATETIME is stored as a packed decimal of its digits.
    bytes day(static_cast<size_t>((((ymd >> 8) & 0xFF) + (ymd & 1) + 3) / 2));
    {
        dtime_t dt{};
        dt.dt_qual = static_cast<int16_t>(ymd);
        dtcvasc("2024-02-29", &dt);
        stdecimal(&dt.dt_dec, reinterpret_cast<char *>(day.data()), static_cast<int32_t>(day.size()));
    }
    // Plain extended values start with a flag byte and a 4-byte length, high byte first, so
    // '\0\0\0\0\3xyz' is not NULL and has 3 bytes. The cut rows claim more than they hold: a
    // length of 100 with two bytes left, or a negative one. In '\x0a' 'ab' the literal is split
    // because a and b would otherwise be read as more hex digits.
    const std::vector<read_case> rows = {
        {"SMALLINT NULL (0x8000)", cli_col_smallint, 1, 2, 0, wire().s16(-32768).b, SQL_SUCCESS, SQL_NULL_DATA, ""},
        {"SMALLINT 7", cli_col_smallint, 1, 2, 0, wire().s16(7).b, SQL_SUCCESS, 2, "7"},
        {"SMALLINT -32767", cli_col_smallint, 1, 2, 0, wire().s16(-32767).b, SQL_SUCCESS, 2, "-32767"},
        {"INTEGER NULL (0x80000000)", cli_col_integer, 2, 4, 0, wire().s32(INT32_MIN).b, SQL_SUCCESS,
         SQL_NULL_DATA, ""},
        {"INTEGER 42", cli_col_integer, 2, 4, 0, wire().s32(42).b, SQL_SUCCESS, 4, "42"},
        {"SMALLFLOAT NULL (all 0xFF)", cli_col_smallfloat, 4, 4, 0, bytes(4, 0xFF), SQL_SUCCESS, SQL_NULL_DATA,
         ""},
        {"FLOAT NULL (all 0xFF)", cli_col_float, 3, 8, 0, bytes(8, 0xFF), SQL_SUCCESS, SQL_NULL_DATA, ""},
        {"FLOAT 2.5", cli_col_float, 3, 8, 0, enc_double(2.5), SQL_SUCCESS, 8, "2.500000"},
        {"DECIMAL(5,2) NULL (first two bytes zero)", cli_col_decimal, 5, 0x0502, 0, bytes(4, 0), SQL_SUCCESS,
         SQL_NULL_DATA, ""},
        {"DECIMAL(5,2) 123.45", cli_col_decimal, 5, 0x0502, 0, packed_decimal("123.45", 0x0502), SQL_SUCCESS, 22,
         "123.45"},
        {"DATETIME NULL", cli_col_datetime, 10, ymd, 0, bytes(day.size(), 0), SQL_SUCCESS, SQL_NULL_DATA, ""},
        {"DATETIME YEAR TO DAY", cli_col_datetime, 10, ymd, 0, day, SQL_SUCCESS, 24, "2024-02-29"},
        {"INT8 NULL", cli_col_int8, 17, 10, 0,
         [] {
             // The NULL is made by the sign field alone and then packed, so the row holds whatever
             // stint8 stores for it.
             vlm_int8_t n{};
             n.sign = INT8_SIGN_NULL;
             bytes b(INT8_STORED_SIZE);
             stint8(&n, reinterpret_cast<char *>(b.data()));
             return b;
         }(),
         SQL_SUCCESS, SQL_NULL_DATA, ""},
        {"INT8 -5000000000", cli_col_int8, 17, 10, 0, stored_int8(-5000000000LL), SQL_SUCCESS, 12, "-5000000000"},
        {"BOOLEAN NULL (flag bit 0)", cli_col_boolean, 45, 1, 0, wire().raw(std::string("\1\0\0\0\0", 5)).b,
         SQL_SUCCESS, SQL_NULL_DATA, ""},
        {"BOOLEAN 't'", cli_col_boolean, 45, 1, 0, wire().raw(std::string("\0\0\0\0\1t", 6)).b, SQL_SUCCESS, 1,
         "t"},
        {"VARCHAR NULL: length byte 1 and a 0 byte", cli_col_char, 13, 20, 0, wire().raw(std::string("\1\0", 2)).b,
         SQL_SUCCESS, SQL_NULL_DATA, ""},
        {"VARCHAR empty: length byte 0", cli_col_char, 13, 20, 0, wire().raw(std::string("\0", 1)).b, SQL_SUCCESS, 0,
         ""},
        {"VARCHAR 'abc'", cli_col_char, 13, 20, 0, wire().raw(std::string("\3abc", 4)).b, SQL_SUCCESS, 3, "abc"},
        {"CHAR(4) NULL: a first byte 0", cli_col_char, 0, 4, 0, bytes(4, 0), SQL_SUCCESS, SQL_NULL_DATA, ""},
        {"CHAR(4) 'ab  '", cli_col_char, 0, 4, 0, wire().raw("ab  ").b, SQL_SUCCESS, 4, "ab  "},
        {"LVARCHAR 'xyz'", cli_col_varbytes, 43, 0, 0, wire().raw(std::string("\0\0\0\0\3xyz", 8)).b, SQL_SUCCESS, 3,
         "xyz"},
        {"LVARCHAR NULL", cli_col_varbytes, 43, 0, 0, wire().raw(std::string("\1\0\0\0\0", 5)).b, SQL_SUCCESS,
         SQL_NULL_DATA, ""},
        {"user-defined bytes", cli_col_udt_bytes, 41, 0, 0, wire().raw(std::string("\0\0\0\0\2\x7f\x01", 7)).b,
         SQL_SUCCESS, 2, "\x7f\x01"},
        // A routine's reply values, each after its words.
        {"reply SMALLINT NULL: the flag word's top bit", cli_col_smallint, 1, 2, 1, wire().s16(-32768).s16(0).s16(0).b,
         SQL_SUCCESS, SQL_NULL_DATA, ""},
        {"reply SMALLINT 7 after a flag and a skipped word", cli_col_smallint, 1, 2, 1, wire().s16(0).s16(5).s16(7).b,
         SQL_SUCCESS, 2, "7"},
        {"reply INTEGER -9", cli_col_integer, 2, 4, 1, wire().s16(0).s16(0).s32(-9).b, SQL_SUCCESS, 4, "-9"},
        {"reply INT8 NULL", cli_col_int8, 17, 10, 1, wire().s16(-1).s16(0).raw(stored_int8(3)).b, SQL_SUCCESS,
         SQL_NULL_DATA, ""},
        {"reply INT8 3", cli_col_int8, 17, 10, 1, wire().s16(0).s16(0).raw(stored_int8(3)).b, SQL_SUCCESS, 12, "3"},
        {"reply BOOLEAN: two skipped words, an indicator, a skipped word, the length", cli_col_boolean, 45, 1, 1,
         wire().s16(0).s16(0).s16(0).s16(0).s32(1).raw("f").b, SQL_SUCCESS, 1, "f"},
        {"reply BOOLEAN NULL: a negative indicator", cli_col_boolean, 45, 1, 1,
         wire().s16(0).s16(0).s16(-1).s16(0).s32(0).b, SQL_SUCCESS, SQL_NULL_DATA, ""},
        {"reply LVARCHAR 'pq'", cli_col_varbytes, 43, 0, 1, wire().s16(0).s16(0).s16(0).s16(0).s32(2).raw("pq").b,
         SQL_SUCCESS, 2, "pq"},
        // Rows that end inside their value.
        {"INTEGER cut after 3 bytes", cli_col_integer, 2, 4, 0, bytes(3, 1), SQL_ERROR, -99, ""},
        {"DECIMAL(8,2) cut inside its packed bytes", cli_col_decimal, 5, 0x0802, 0, bytes(3, 0xC1), SQL_ERROR, -99,
         ""},
        {"VARCHAR whose length byte passes the row's end", cli_col_char, 13, 255, 0, wire().raw("\x0a" "ab").b,
         SQL_ERROR, -99, ""},
        {"CHAR wider than the row", cli_col_char, 0, 12, 0, wire().raw("abc").b, SQL_ERROR, -99, ""},
        {"LVARCHAR whose 4-byte length passes the row's end", cli_col_varbytes, 43, 0, 0,
         wire().raw(std::string("\0\0\0\0\x64xy", 7)).b, SQL_ERROR, -99, ""},
        {"LVARCHAR with a negative length", cli_col_varbytes, 43, 0, 0,
         wire().raw(std::string("\0\xff\xff\xff\xf0xy", 7)).b, SQL_ERROR, -99, ""},
        {"BOOLEAN whose head is cut", cli_col_boolean, 45, 1, 0, wire().raw(std::string("\0\0", 2)).b, SQL_ERROR,
         -99, ""},
        {"reply LVARCHAR whose words are cut", cli_col_varbytes, 43, 0, 1, wire().s16(0).s16(0).s16(0).b, SQL_ERROR,
         -99, ""},
        {"INT8 of 9 bytes", cli_col_int8, 17, 10, 0, bytes(9, 0), SQL_ERROR, -99, ""},
    };
    for (const read_case &r : rows) {
        SCOPED_TRACE(r.why);
        scripted_conn c;
        cli_stmt &s = c.stmt();
        s.wide_call = 1;
        // Must be set before the read, as it decides whether the reader expects the reply's
        // leading words.
        s.reply_values = r.reply;
        set_row(c, r.row);
        cli_descrec *ird = &s.ird.recs[1];
        cli_descrec *ard = &s.ard.recs[1];
        ird->server_type_word = r.type_word;
        ird->length_word = r.length_word;
        // Zeroed so that shown finds a terminator after any text shorter than the buffer.
        unsigned char target[64] = {};
        // The same target type is set for all readers. The numeric ones still leave native values,
        // which is how shown reads them back.
        ard->concise_type = SQL_C_CHAR;
        ard->octet_length = sizeof target;
        // A mark no successful row expects, and different from SQL_NULL_DATA, so a length written
        // before a failure is noticed.
        SQLLEN length = -99;
        int32_t warn = 0;
        EXPECT_EQ(r.reader(&s, target, &length, ird, ard, &warn), r.rc);
        EXPECT_EQ(length, r.length);
        // The connection's native code is the negated message constant; a row that ends inside its
        // value must report this one and not merely fail.
        if (r.rc == SQL_ERROR) {
            EXPECT_EQ(c.native(), -CLI_E_ROW_VALUE);
        }
        if (!r.value.empty()) {
            EXPECT_EQ(shown(r.reader, target), r.value);
        }
    }
}

// SQLGetData's model: a 5-byte CHAR into a 3-byte buffer comes in pieces of 2 with the rest's
// length, then no data; the maximum-length attribute caps the value.
TEST(ColumnReaders, CharacterValuesInPieces)
{
    // What one call must give: return code, text, length and whether a cut is reported. A cut
    // still returns SQL_SUCCESS, so the diagnostic is what tells it apart. Length -7 is the
    // starting mark, left unchanged when there is no more data.
    struct piece {
        SQLRETURN rc;
        const char *text;
        SQLLEN length;
        bool cut;
    };
    // A column of 'abcde' read by repeated calls. With 3 bytes as SQL_C_CHAR one is kept for the
    // terminator, so the pieces hold 2, 2 and 1 characters and report 5, 3 and 1 remaining. A
    // max_length of 0 sets no limit; 4 makes the value itself 4 long, so no cut is reported.
    struct row {
        const char *why;
        int16_t ctype;
        int32_t buffer;
        int32_t max_length;
        std::vector<piece> pieces;
    } const rows[] = {
        {"SQL_C_CHAR of 3 bytes", SQL_C_CHAR, 3, 0,
         {{SQL_SUCCESS, "ab", 5, true}, {SQL_SUCCESS, "cd", 3, true}, {SQL_SUCCESS, "e", 1, false},
          {SQL_NO_DATA, "", -7, false}}},
        {"SQL_C_BINARY of 3 bytes: no room kept for a terminator", SQL_C_BINARY, 3, 0,
         {{SQL_SUCCESS, "abc", 5, true}, {SQL_SUCCESS, "de", 2, false}, {SQL_NO_DATA, "", -7, false}}},
        {"a buffer of 0 bytes reports the length and a cut", SQL_C_CHAR, 0, 0, {{SQL_SUCCESS, "", 5, true}}},
        {"maximum length 4", SQL_C_CHAR, 16, 4, {{SQL_SUCCESS, "abcd", 4, false}, {SQL_NO_DATA, "", -7, false}}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        scripted_conn c;
        cli_stmt &s = c.stmt();
        s.wide_call = 1;
        s.max_length = r.max_length;
        // The row is set once per case: target, length and warning are new for each piece, so the
        // progress between calls is kept in the statement and its records.
        set_row(c, wire().raw("abcde").b);
        cli_descrec *ird = &s.ird.recs[1];
        cli_descrec *ard = &s.ard.recs[1];
        ird->server_type_word = 0;
        ird->length_word = 5;
        ard->concise_type = r.ctype;
        ard->octet_length = r.buffer;
        for (const piece &p : r.pieces) {
            char target[16] = {};
            SQLLEN length = -7;
            int32_t warn = 0;
            // Without this a cut reported for an earlier piece could still be found by the native
            // code check of the last one.
            cli_diag_clear(&s.h);
            EXPECT_EQ(cli_col_char(&s, target, &length, ird, ard, &warn), p.rc);
            // Compares just the expected text's bytes, since a binary piece has no terminator; for
            // an empty text it checks nothing.
            EXPECT_EQ(std::string(target, std::strlen(p.text)), p.text);
            EXPECT_EQ(length, p.length);
            // Compares two booleans, so it fails both when a cut goes unreported and when one is
            // reported for a piece that fits.
            EXPECT_EQ(c.native() == -CLI_E_VALUE_CUT, p.cut);
        }
    }
}

// Calls the two helpers directly on record 1, without a row: the text copy with its limits and its
// restart point, then the conversion of a packed decimal to a double.
TEST(ColumnReaders, TextIntoABufferAndDecimalAsDouble)
{
    scripted_conn c;
    cli_stmt &s = c.stmt();
    cli_descrec *ird = &s.ird.recs[1];
    cli_descrec *ard = &s.ard.recs[1];
    // Six bytes hold five characters and the terminator, which sets the cut point in the calls
    // below.
    char out[6];
    ard->data_ptr = out;
    ard->octet_length = sizeof out;
    int32_t warn = 0;
    SQLLEN length = 0;
    // A rest that fits; then one that does not, cut with 11003; refused with 11025 when no
    // cut is allowed and the rest passes the minimum.
    EXPECT_EQ(cli_text_to_buffer(&s, 3, "xyz", &length, 0, 0, ird, ard, &warn), SQL_SUCCESS);
    EXPECT_EQ(std::string(out), "xyz");
    EXPECT_EQ(length, 3);
    // ird->returned is where the next copy starts, so it goes back to 0 before a new text is used.
    ird->returned = 0;
    EXPECT_EQ(cli_text_to_buffer(&s, 9, "123456789", &length, 1, 6, ird, ard, &warn), SQL_ERROR);
    EXPECT_EQ(c.native(), -CLI_E_OUT_OF_RANGE);
    // The rest of 9 is now equal to the minimum and is accepted, while 6 was refused above: only a
    // longer rest is an error. The refused call did not move returned, so this one starts at the
    // first character without a reset.
    EXPECT_EQ(cli_text_to_buffer(&s, 9, "123456789", &length, 1, 9, ird, ard, &warn), SQL_SUCCESS);
    EXPECT_EQ(c.native(), -CLI_E_VALUE_CUT);
    EXPECT_EQ(std::string(out), "12345");
    // Counts the characters delivered, without the terminator, so the next call goes on at the
    // sixth.
    EXPECT_EQ(ird->returned, 5);
    EXPECT_EQ(cli_text_to_buffer(&s, 9, "123456789", &length, 0, 0, ird, ard, &warn), SQL_SUCCESS);
    EXPECT_EQ(std::string(out), "6789") << "the rest after what was returned";

    // A floating DECIMAL described as a float keeps the width of its described word.
    ird->length_word = 8;
    // With this flag the described word gives the width, not length_word. The word 0x10FF means
    // (16 + 1 + 3) / 2 = 10 bytes, while the 8 in length_word would give (0 + 0 + 3) / 2 = 1.
    ird->described_float = 1;
    ird->described_length_word = (16 << 8) | 0xFF;
    const bytes packed = packed_decimal("-0.125", ird->described_length_word);
    double d = 0;
    ASSERT_EQ(cli_decimal_to_double(&s, ird, reinterpret_cast<const char *>(packed.data()), &d), SQL_SUCCESS);
    // -0.125 is exactly -1/8 in binary, so an exact comparison is right here.
    EXPECT_EQ(d, -0.125);
}

} // namespace
