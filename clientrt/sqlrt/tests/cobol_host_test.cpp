// COBOL data items and typed values: the bytes each host type writes for a value and the
// value it reads back, the errors of bad types, lengths and fields, round trips over random
// values of every code, scale and length, two threads converting at once, and the hooks of
// the host-variable conversion in COBOL mode.
#include "genlib/tests/numtext_fixture.h"

#include "core/tcb.h"
#include "genlib/host_services.h"
#include "genlib/packed_forms.h"
#include "sqlca.h"
#include "sqlrt/calls/cobol_host.h"
#include "sqlrt/wire/sqlitcb.h"
#include "typed_value.h"
#include "vlmdate.h"

#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace vlm_sql;
using dectest::dec;
using dectest::str;

// The bytes are taken as unsigned char, since a signed one of 0x80 or more would give a negative
// index into the digits. The blank goes before every byte but the first, so the text matches the
// byte columns of the tables exactly, with nothing trailing.
std::string hex(const std::string &bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (!out.empty())
            out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Packs the length into the bits above the low eight and the places into the low eight: word(3, 2)
// is 3 * 256 + 2 = 770. The scale must stay within 0 to 255 or it would spill into the length.
int32_t word(int32_t len, int32_t scale) { return (len << 8) | scale; }

// The zeroed struct leaves v_ind at 0, so the value counts as not NULL. The precision is 32 digits
// with 255 in the scale byte, not the places of the text, so the places of a written field come
// from the host length word alone.
value num(const std::string &text)
{
    value v{};
    v.v_type = SQLDECIMAL;
    v.v_prec = static_cast<int16_t>(DEC_PREC_WORD(32, 255));
    v.v_val.vdecstruct.vdec = dec(text);
    return v;
}

// The value points into the caller's string and owns nothing, so `keep` must outlive the value and
// must not be resized meanwhile. The length leaves out the string's NUL.
value text_value(std::string *keep)
{
    value v{};
    v.v_type = SQLCHAR;
    v.v_val.vchar.vcp = keep->data();
    v.v_val.vchar.vlen = static_cast<int32_t>(keep->size());
    return v;
}

// DateText also builds on this: it keeps the number in vlng and changes only v_type to SQLDATE.
value int_value(int32_t x)
{
    value v{};
    v.v_type = SQLINT;
    v.v_prec = VALUE_PREC_INT;
    v.v_val.vlng = x;
    return v;
}

// Holds a type that has no number form, to drive the refusal of a numeric write in
// BadTypesLengthsAndFields.
value byte_value()
{
    value v{};
    v.v_type = SQLBYTES;
    return v;
}

// NULL is marked in both places, the indicator of the value and the decimal itself, so the two
// never disagree.
value null_decimal()
{
    value v = num("0");
    v.v_ind = -1;
    DEC_SET_NULL(&v.v_val.vdecstruct.vdec);
    return v;
}

// The value read back as plain number text ("NULL" for a NULL value).
std::string number_of(value *v)
{
    // The indicator is looked at first; only a value that is not NULL goes through todecimal,
    // which brings integers and decimals to one text form for comparing.
    if (v->v_ind < 0)
        return "NULL";
    dec_t d{};
    todecimal(v, &d);
    return str(d);
}

// Built from the stored length, so trailing blanks and NUL bytes within the text stay visible to
// the comparison.
std::string text_of(const value &v) { return std::string(v.v_val.vchar.vcp, static_cast<size_t>(v.v_val.vchar.vlen)); }

// Fixture that wraps both conversion directions. Its helpers clear the error state before each
// call, so a code seen afterwards belongs to that call and not to an earlier table row.
class CobolHost : public numtext_test::NumText {
protected:
    void SetUp() override
    {
        NumText::SetUp();
        ASSERT_NE(rt_check_sqli(), nullptr);
    }
    void TearDown() override
    {
        // HostVariableConversionInCobolMode switches this on. It is reset here, before the base
        // class tears down, so that the mode does not carry over into the next test even when an
        // assertion ended the test early.
        rt_check_sqli()->cobol_mode = 0;
        NumText::TearDown();
    }
    // Writes the value into a field of `size` bytes prefilled with 0xEE.
    int32_t out(value v, int32_t type, int32_t lw, size_t size, std::string *field, int16_t *ind)
    {
        // The prefill makes untouched bytes visible: a refused or NULL write must leave EE behind.
        // `size` is passed apart from `lw` because `lw` may count digits: a binary field of 7
        // digits takes 3 bytes.
        field->assign(size, '\xEE');
        _sqclrca(rt_check_sqli());
        return tco_valhost(&v, field->data(), type, lw, ind);
    }
    int32_t in(std::string *field, int32_t type, int32_t lw, value *v, int16_t *ind = nullptr)
    {
        _sqclrca(rt_check_sqli());
        // toerrno is cleared as well as the SQLCA, because a failed read is expected to report in
        // both and a stale value would hide a missing report.
        set_toerrno(0);
        return tco_hostval(field->data(), type, v, lw, ind);
    }
    static int32_t sqlcode() { return fnsqlca()->sqlcode; }
};

// The cases of the conversion rules and the faults they pin: the value written, the bytes,
// result and indicator it leaves, and the number it reads back as ("" when not read back).
struct number_case {
    const char *why;
    int32_t type;
    // Either word(length, places) or, for codes such as 227 to 232, 241 and 242, a plain byte
    // length.
    int32_t lw;
    size_t size;
    const char *value;
    const char *bytes;
    // Expected both as the return value and as the sqlcode.
    int32_t rc;
    // 0 also when a value is refused. For digits cut in a separate-sign field it is the size
    // needed: 1234 in a 4-byte field of code 204 needs 4 digits and a sign, so 5.
    int16_t ind;
    const char *back;
};

// Traces of some rows: -12.34 with two places is stored as -1234, and 65536 - 1234 = 64302 is FB
// 2E. 300 is 0x012C, so one byte keeps 2C and reports the overflow. A packed field of 2 bytes has
// room for three digits and a sign, so 12345 leaves 34 5C. With one place 1.25 rounds to 1.3,
// written 30 31 33. Code 220 puts the low byte first: C1 BD F0 is 0xF0BDC1, which is 2^24 -
// 999999.
const number_case number_cases[] = {
    {"EBCDIC, sign in the last zone", 203, word(3, 0), 3, "-12", "F0 F1 D2", 0, 0, "-12"},
    {"EBCDIC, sign in the first zone", 202, word(3, 0), 3, "-12", "D0 F1 F2", 0, 0, "-12"},
    {"EBCDIC unsigned", 201, word(4, 1), 4, "12.5", "F0 F1 F2 F5", 0, 0, "12.5"},
    {"ASCII overpunched last byte, negative", 213, word(2, 0), 2, "-10", "31 7D", 0, 0, "-10"},
    {"ASCII overpunched last byte, positive", 213, word(2, 0), 2, "10", "31 7B", 0, 0, "10"},
    {"ASCII overpunched first byte", 212, word(3, 0), 3, "-123", "4A 32 33", 0, 0, "-123"},
    {"EBCDIC separate leading sign", 204, word(4, 0), 4, "-123", "60 F1 F2 F3", 0, 0, "-123"},
    {"digits cut: low-order part, indicator the digits and sign", 204, word(4, 0), 4, "1234",
     "4E F2 F3 F4", -22283, 5, ""},
    {"EBCDIC separate trailing sign", 205, word(4, 0), 4, "123", "F1 F2 F3 4E", 0, 0, "123"},
    {"packed with sign half-byte", 207, word(3, 2), 3, "123.45", "12 34 5C", 0, 0, "123.45"},
    {"packed negative", 207, word(3, 2), 3, "-123.45", "12 34 5D", 0, 0, "-123.45"},
    {"packed unsigned, half-byte F", 206, word(2, 0), 2, "123", "12 3F", 0, 0, "123"},
    {"packed without sign half-byte", 208, word(2, 0), 2, "1234", "12 34", 0, 0, "1234"},
    {"packed without sign, negative refused, field unchanged", 208, word(2, 0), 2, "-1", "EE EE",
     -22283, 0, ""},
    {"packed cut", 207, word(2, 0), 2, "12345", "34 5C", -22283, 0, ""},
    {"unpacked, separate trailing sign", 211, word(4, 0), 4, "-123", "01 02 03 0D", 0, 0, "-123"},
    {"unpacked unsigned: a negative value is an overflow", 210, word(3, 0), 3, "-12", "00 01 02",
     -22283, 0, ""},
    {"ASCII, negative digits p to y first", 214, word(3, 0), 3, "-12", "70 31 32", 0, 0, "-12"},
    {"ASCII, negative digits p to y last", 215, word(3, 0), 3, "-12", "30 31 72", 0, 0, "-12"},
    {"ASCII unsigned", 221, word(5, 2), 5, "123.4", "31 32 33 34 30", 0, 0, "123.4"},
    {"ASCII, negative digits 0x20 first", 222, word(3, 0), 3, "-5", "20 30 35", 0, 0, "-5"},
    {"ASCII, negative digits 0x20 last", 223, word(3, 0), 3, "-5", "30 30 25", 0, 0, "-5"},
    {"ASCII separate leading sign", 224, word(4, 1), 4, "-1.5", "2D 30 31 35", 0, 0, "-1.5"},
    // The point of a trailing separate sign counts from the last digit, not the sign byte.
    {"ASCII separate trailing sign with places", 225, word(4, 2), 4, "1.23", "31 32 33 2B", 0, 0,
     "1.23"},
    {"unpacked separate trailing sign with places", 211, word(4, 2), 4, "-1.23", "01 02 03 0D",
     0, 0, "-1.23"},
    // The 0 of a zero integer part is no digit of the field.
    {"all places, display", 221, word(2, 2), 2, "0.5", "35 30", 0, 0, "0.5"},
    {"all places, packed", 207, word(1, 1), 1, "-0.5", "5D", 0, 0, "-0.5"},
    {"zero", 213, word(2, 0), 2, "0", "30 7B", 0, 0, "0"},
    {"rounded to the places", 221, word(3, 1), 3, "1.25", "30 31 33", 0, 0, "1.3"},
    {"binary signed, MSB first", 218, word(4, 0), 2, "-1", "FF FF", 0, 0, "-1"},
    {"binary unsigned, machine order", 219, word(3, 0), 2, "258", "02 01", 0, 0, "258"},
    {"binary out of its byte", 217, word(2, 0), 1, "300", "2C", -22283, 0, ""},
    {"binary unsigned, negative refused", 217, word(2, 0), 1, "-3", "EE", -22283, 0, ""},
    {"binary, 3 bytes of table A", 217, word(7, 0), 3, "9999999", "98 96 7F", 0, 0, "9999999"},
    {"binary, 3 bytes of table B", 220, word(6, 0), 3, "-999999", "C1 BD F0", 0, 0, "-999999"},
    {"binary with places", 218, word(4, 2), 2, "-12.34", "FB 2E", 0, 0, "-12.34"},
    {"binary, 8 bytes of table C", 236, word(10, 0), 8, "-1", "FF FF FF FF FF FF FF FF", 0, 0,
     "-1"},
    {"binary table C, 2 bytes for 1 digit", 237, word(1, 0), 2, "7", "07 00", 0, 0, "7"},
    {"binary unsigned 18 digits", 235, word(18, 0), 8, "999999999999999999",
     "0D E0 B6 B3 A7 63 FF FF", 0, 0, "999999999999999999"},
    {"binary signed at its negative limit", 218, word(2, 0), 1, "-128", "80", 0, 0, "-128"},
    // Bit 8n - 1 alone is the negative limit only: +128 in one signed byte would read -128.
    {"binary signed, positive past its limit", 218, word(2, 0), 1, "128", "80", -22283, 0, ""},
    {"binary signed, one past the negative limit", 218, word(2, 0), 1, "-129", "7F", -22283, 0, ""},
    {"4-byte integer MSB first", 216, word(4, 0), 4, "-2", "FF FF FF FE", 0, 0, "-2"},
    {"2-byte integer machine order, magnitude", 227, 2, 2, "-300", "2C 01", 0, 0, "300"},
    {"4-byte integer machine order, magnitude", 228, 4, 4, "-300", "2C 01 00 00", 0, 0, "300"},
    {"2-byte integer MSB first", 229, 2, 2, "-2", "FF FE", 0, 0, "-2"},
    {"4-byte integer MSB first", 230, 4, 4, "100000", "00 01 86 A0", 0, 0, "100000"},
    {"4-byte MSB first, magnitude", 232, 4, 4, "-100000", "00 01 86 A0", 0, 0, "100000"},
    // A value beyond 16 bits is not cut into a 2-byte field without a word.
    {"2-byte MSB first, value beyond 16 bits", 229, 2, 2, "70000", "EE EE", -1214, 0, ""},
    {"2-byte machine order, two's complement", 242, 2, 2, "-2", "FE FF", 0, 0, "-2"},
    {"4-byte machine order, two's complement", 242, 4, 4, "-100000", "60 79 FE FF", 0, 0,
     "-100000"},
    {"integer of an unsupported length", 229, 3, 3, "1", "EE EE EE", -22249, 0, ""},
    {"double in machine order", 241, 8, 8, "1.5", "00 00 00 00 00 00 F8 3F", 0, 0, "1.5"},
};

// Pinning the bytes as well as the value read back matters: a mistake made the same way in both
// directions would survive a plain round trip.
TEST_F(CobolHost, ValuesWriteTheirFormAndReadBack)
{
    for (const number_case &c : number_cases) {
        SCOPED_TRACE(c.why);
        std::string field;
        // 99 is a value no case expects, so an indicator that was never written is noticed.
        int16_t ind = 99;
        const int32_t rc = out(num(c.value), c.type, c.lw, c.size, &field, &ind);
        EXPECT_EQ(rc, c.rc);
        EXPECT_EQ(hex(field), c.bytes);
        EXPECT_EQ(ind, c.ind);
        EXPECT_EQ(sqlcode(), c.rc);
        // Rows without a number to read back are those whose write failed; their field holds cut
        // digits or the prefill.
        if (c.back[0] == '\0')
            continue;
        value v{};
        ASSERT_EQ(in(&field, c.type, c.lw, &v), 0);
        EXPECT_EQ(number_of(&v), c.back);
    }
}

// Checks the SQL type and precision chosen on input, which depend on the magnitude and the places
// and not on the field's size: every row is 8 bytes long.
TEST_F(CobolHost, BinaryReadsAsIntegerOrDecimal)
{
    // A magnitude below 2^31 without places is an INTEGER; the rest DECIMAL of the digits.
    struct row {
        const char *why;
        int32_t type;
        int32_t lw;
        const char *bytes;
        int32_t sql;
        // The precision word repeats the length word of the field for a DECIMAL, even where the
        // number is longer: the last row declares 18 digits and still returns all 20.
        int32_t prec;
        const char *back;
    } rows[] = {
        {"8 bytes holding -1", 236, word(10, 0), "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", SQLINT,
         VALUE_PREC_INT, "-1"},
        {"places", 236, word(10, 2), "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", SQLDECIMAL,
         word(10, 2), "-0.01"},
        {"2^31", 235, word(10, 0), "\x00\x00\x00\x00\x80\x00\x00\x00", SQLDECIMAL, word(10, 0),
         "2147483648"},
        {"the most negative 64-bit number", 236, word(18, 0), "\x80\x00\x00\x00\x00\x00\x00\x00",
         SQLDECIMAL, word(18, 0), "-9223372036854775808"},
        {"unsigned with every bit", 237, word(18, 0), "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF",
         SQLDECIMAL, word(18, 0), "18446744073709551615"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        // The count of 8 is given because several rows contain zero bytes; built from the pointer
        // alone, the string would end at the first of them, leaving the 2^31 row empty.
        std::string field(r.bytes, 8);
        value v{};
        ASSERT_EQ(in(&field, r.type, r.lw, &v), 0);
        EXPECT_EQ(v.v_type, r.sql);
        EXPECT_EQ(v.v_prec, r.prec);
        EXPECT_EQ(number_of(&v), r.back);
    }
}

// A cut text is no error: the call returns 0 and the indicator carries the full length, 3 for
// "abc" in two bytes. Blank-padded fields keep the front of the text, right-justified ones its
// end.
TEST_F(CobolHost, TextForms)
{
    struct row {
        const char *why;
        int32_t type;
        int32_t len;
        std::string value;
        std::string bytes;
        int16_t ind;
        // The VARCHAR form decides by the bytes: a field with trailing blanks reads as SQLVARCHAR
        // without them, a full one as SQLCHAR, and an all-blank one keeps a single blank.
        int32_t back_type;   // -1: not read back
        std::string back;
    } rows[] = {
        {"blank-padded", 233, 5, "abc", "abc  ", 0, SQLCHAR, "abc  "},
        {"blank-padded, cut", 233, 2, "abc", "ab", 3, SQLCHAR, "ab"},
        {"right-justified", 234, 5, "abc", "  abc", 0, SQLCHAR, "abc"},
        {"right-justified, its last characters", 234, 5, "abcdefg", "cdefg", 7, SQLCHAR, "cdefg"},
        {"right-justified, trailing blanks not counted", 234, 5, "ab   ", "   ab", 0, SQLCHAR, "ab"},
        // An empty text does not leave the field's old bytes to be read as the value.
        {"right-justified, empty", 234, 3, "", "   ", 0, -1, ""},
        {"VARCHAR form: trailing blanks", 240, 4, "ab", "ab  ", 0, SQLVARCHAR, "ab"},
        {"VARCHAR form: full", 240, 4, "abcd", "abcd", 0, SQLCHAR, "abcd"},
        {"VARCHAR form: all blank", 240, 4, "", "    ", 0, SQLVARCHAR, " "},
    };
    for (row &r : rows) {
        SCOPED_TRACE(r.why);
        // A string of its own for the value to point into, alive until the row is done.
        std::string keep = r.value;
        std::string field;
        int16_t ind = 99;
        EXPECT_EQ(out(text_value(&keep), r.type, r.len, static_cast<size_t>(r.len), &field, &ind), 0);
        EXPECT_EQ(field, r.bytes);
        EXPECT_EQ(ind, r.ind);
        if (r.back_type < 0)
            continue;
        value v{};
        ASSERT_EQ(in(&field, r.type, r.len, &v), 0);
        // Only the low byte holds the type code being compared; bits above it are masked off.
        EXPECT_EQ(v.v_type & 0xFF, r.back_type);
        EXPECT_EQ(text_of(v), r.back);
    }
    // The explicit length keeps the leading NUL and the two letters behind it, so the test can
    // show that those letters do not become part of the value.
    std::string nul("\0bc", 3);
    value v{};
    ASSERT_EQ(in(&nul, 233, 3, &v), 0);
    ASSERT_NE(v.v_val.vchar.vcp, nullptr);
    EXPECT_EQ(v.v_type, SQLCHAR);
    EXPECT_EQ(v.v_val.vchar.vcp[0], '\0') << "a field that begins with NUL is the empty text";
}

TEST_F(CobolHost, DateText)
{
    int32_t day = 0;
    // Month, day, year, the order rmdyjul takes them in.
    const int16_t mdy[3] = {12, 31, 1999};
    ASSERT_EQ(rmdyjul(mdy, &day), 0);
    value v = int_value(day);
    v.v_type = SQLDATE;
    std::string field;
    int16_t ind = 0;
    // Eight bytes cut the ten-character date, they do not select a two-digit year: "12/31/1999"
    // loses its last two characters, and the indicator gives the 10 needed.
    ASSERT_EQ(out(v, 226, 8, 8, &field, &ind), 0);
    EXPECT_EQ(field, "12/31/19");
    EXPECT_EQ(ind, 10);
    ASSERT_EQ(out(v, 226, 12, 12, &field, &ind), 0);
    EXPECT_EQ(field, "12/31/1999\xEE\xEE") << "bytes after the tenth are not touched";
    EXPECT_EQ(ind, 0);
    value back{};
    // Only the ten date characters are read back; the field still has two EE bytes, and a date
    // field longer than 10 is refused on input.
    std::string ten = field.substr(0, 10);
    ASSERT_EQ(in(&ten, 226, 10, &back), 0);
    EXPECT_EQ(tolong(&back), day);
}

// A decimal NULL is written to codes of every family, so the outcome must follow from the
// indicator and the field's code, not from the type of the value.
TEST_F(CobolHost, NullValues)
{
    // A NULL leaves a display, packed or binary field as it was; text fields become blanks.
    for (int32_t type : {201, 203, 204, 207, 208, 213, 225, 218, 236, 216, 226, 229, 242, 241}) {
        SCOPED_TRACE(type);
        const int32_t lw = type == 241 ? 8 : (type == 226 || (type >= 227 && type <= 242) ? 4 : word(4, 0));
        std::string field;
        int16_t ind = 0;
        EXPECT_EQ(out(null_decimal(), type, lw, 8, &field, &ind), 0);
        EXPECT_EQ(ind, -1);
        EXPECT_EQ(field, std::string(8, '\xEE'));
    }
    for (int32_t type : {233, 234, 240}) {
        std::string field;
        int16_t ind = 0;
        // Success is expected here too; the NULL is told by the indicator alone, as blanks could
        // equally be an ordinary text.
        EXPECT_EQ(out(null_decimal(), type, 4, 4, &field, &ind), 0);
        EXPECT_EQ(ind, -1);
        EXPECT_EQ(field, "    ");
    }
    // On input a negative indicator makes the value NULL, whatever the field holds.
    for (int32_t type : {203, 207, 218, 216, 226, 229, 242, 233, 240, 241}) {
        SCOPED_TRACE(type);
        std::string field = "99999999";
        // The double needs 8, the date, text and plain integer codes take a byte length of 4, and
        // the digit codes take four digits without places.
        const int32_t lw = type == 241 ? 8 : (type == 226 || type >= 227 ? 4 : word(4, 0));
        int16_t ind = -1;
        value v{};
        // The result must be 0 although the bytes need not form a valid date or number, so the
        // indicator has to be examined before the field is converted.
        EXPECT_EQ(in(&field, type, lw, &v, &ind), 0);
        EXPECT_EQ(v.v_ind, -1);
    }
}

// Reading and writing report the same kind of fault by different codes: an unknown type is -22247
// on input and -22245 on output. Keep the two tables apart when adding rows.
TEST_F(CobolHost, BadTypesLengthsAndFields)
{
    // The rows sit just past a limit. ':' follows '9' in ASCII; 00 80 in machine order is -32768,
    // whose magnitude exceeds a signed 16-bit integer; the 300-byte VARCHAR text still has 280
    // characters once its 20 blanks are dropped, more than 256.
    struct row {
        const char *why;
        int32_t type;
        int32_t lw;
        std::string field;
        int32_t rc;
    } rows[] = {
        {"type 209", 209, word(2, 0), "12", -22247},
        {"type 239", 239, 2, "12", -22247},
        {"below the COBOL codes", 200, 2, "12", -22247},
        {"above them", 243, 2, "12", -22247},
        {"packed of 128 bytes", 207, word(128, 0), std::string(128, '\x11'), -22250},
        {"display byte that is no digit", 221, word(2, 0), "1:", -22251},
        {"packed half-byte that is no digit", 207, word(2, 0), "\xAB\x0C", -22252},
        {"date text over 10", 226, 11, "12/31/1999 ", -22254},
        {"date text not a date", 226, 10, "ab/cd/efgh", -22255},
        {"2-byte magnitude of -32768", 227, 2, std::string("\x00\x80", 2), -22257},
        {"4-byte magnitude of the most negative", 231, 4, std::string("\x80\x00\x00\x00", 4), -22259},
        {"integer of 3 bytes", 242, 3, "123", -22260},
        {"binary of 19 digits", 235, word(19, 0), std::string(8, '\0'), -22282},
        {"binary with more places than digits", 218, word(2, 3), "\x01", -22282},
        {"double of 4 bytes", 241, 4, "1234", -22260},
        {"4-byte integer field of 2 bytes", 216, word(2, 0), "12", -22260},
        {"text of a negative length", 233, -1, "1", -22260},
        {"VARCHAR text over 256", 240, 300, std::string(280, 'x') + std::string(20, ' '), -1279},
    };
    for (row &r : rows) {
        SCOPED_TRACE(r.why);
        value v{};
        EXPECT_EQ(in(&r.field, r.type, r.lw, &v), r.rc);
        // The code must arrive in all three places: the return value, toerrno and the SQLCA.
        EXPECT_EQ(get_toerrno(), r.rc);
        EXPECT_EQ(sqlcode(), r.rc);
    }
    struct out_row {
        const char *why;
        int32_t type;
        int32_t lw;
        value v;
        int32_t rc;
    } out_rows[] = {
        {"type 209", 209, word(2, 0), num("1"), -22245},
        {"type 239", 239, 2, num("1"), -22245},
        {"type 243", 243, 2, num("1"), -22245},
        {"a value without digits", 221, word(2, 0), byte_value(), -22263},
        {"digit text over 255 characters", 221, word(255, 255), num("1"), -22262},
        {"binary of 19 digits", 236, word(19, 0), num("1"), -22282},
        {"integer of 8 bytes", 227, 8, num("1"), -22249},
        {"date beyond its range", 226, 10, int_value(99999999), -22248},
        {"double of 4 bytes", 241, 4, num("1"), -22249},
        {"text of a negative length", 234, -3, num("1"), -22249},
    };
    for (out_row &r : out_rows) {
        SCOPED_TRACE(r.why);
        r.v.v_ind = 0;
        std::string field;
        int16_t ind = 0;
        // 256 bytes leave room for the largest length in the table, the 255 of the digit text row.
        EXPECT_EQ(out(r.v, r.type, r.lw, 256, &field, &ind), r.rc);
        EXPECT_EQ(sqlcode(), r.rc);
    }
}

TEST_F(CobolHost, PackedPointInTheLocaleConventions)
{
    // With ',' as the decimal separator the packed digits still read with their places.
    env.set("DBMONEY", "DM,");
    std::string field;
    int16_t ind = 0;
    // The value and the expected text keep '.', so only the conversion itself meets the comma.
    ASSERT_EQ(out(num("-123.45"), 207, word(3, 2), 3, &field, &ind), 0);
    EXPECT_EQ(hex(field), "12 34 5D");
    value v{};
    ASSERT_EQ(in(&field, 207, word(3, 2), &v), 0);
    EXPECT_EQ(number_of(&v), "-123.45");
    // Four digits and no point in the field: the three places of the length word alone turn 1233
    // into 1.233.
    std::string display = "1233";
    ASSERT_EQ(in(&display, 221, word(4, 3), &v), 0);
    EXPECT_EQ(number_of(&v), "1.233");
}

// The numeric codes with the digits a field of each length holds and whether it has a sign.
struct numeric_form {
    int32_t type;
    // Tells the generator whether a negative value may be tried; a code without a sign refuses it
    // or reports an overflow.
    bool has_sign;
};
// The fixed-size integers, the double and the text codes are left out here, as their capacity is
// not a digit count; RandomRoundTripsOfOtherCodes covers them.
const numeric_form numeric_forms[] = {
    {201, false}, {202, true}, {203, true}, {204, true}, {205, true}, {206, false}, {207, true},
    {208, false}, {210, false}, {211, true}, {212, true}, {213, true}, {214, true}, {215, true},
    {217, false}, {218, true}, {219, false}, {220, true}, {221, false}, {222, true}, {223, true},
    {224, true}, {225, true}, {235, false}, {236, true}, {237, false}, {238, true}};

// Digits a field of length L (digit count for binary codes) holds.
int32_t capacity(int32_t type, int32_t L)
{
    // The length of a binary code is already its digit count, whatever number of bytes that takes.
    if (cobol::is_binary(type))
        return L;
    // Two digits a byte, less the half-byte for the sign: 3 bytes hold 5 digits. Code 206 loses it
    // too, since its unsigned fields end in F; only 208 uses every half-byte.
    if (cobol::is_packed(type))
        return 2 * L - (type == 208 ? 0 : 1);
    return cobol::separate_sign(type) != 0 ? L - 1 : L;
}

// Needs 0 <= scale <= digits, or the insert position would wrap below zero. With both equal the
// text begins with the point, as in ".47", which covers fields made up of places only. Leading
// zeros are possible and wanted.
std::string random_number(std::mt19937 &rng, int32_t digits, int32_t scale, bool negative)
{
    std::string s;
    std::uniform_int_distribution<int> d(0, 9);
    for (int32_t i = 0; i < digits; ++i)
        s += static_cast<char>('0' + d(rng));
    if (scale > 0)
        s.insert(s.size() - static_cast<size_t>(scale), ".");
    return (negative ? "-" : "") + s;
}

// Every numeric code, length and scale: random values that fit come back unchanged.  The
// returned text names the first case that did not.
std::string numeric_round_trips(uint32_t seed)
{
    // The seed makes a reported failure repeatable. Outcomes are returned as text rather than
    // asserted, because gtest's ASSERT macros need a function returning void and the threads hand
    // their results to the main thread.
    std::mt19937 rng(seed);
    for (const numeric_form &f : numeric_forms) {
        // The bounds keep each number within what can be held: 19 binary digits are refused, and
        // 15 packed bytes or 30 display bytes give at most 30 digits, under the 32 of the
        // decimal's precision.
        const int32_t max_len = cobol::is_binary(f.type) ? 18 : (cobol::is_packed(f.type) ? 15 : 30);
        for (int32_t L = 1; L <= max_len; ++L) {
            const int32_t cap = capacity(f.type, L);
            // A separate-sign field of one byte has room for the sign and no digit.
            if (cap == 0)
                continue;
            // Small fields try every number of places up to all of them. Above 6 digits the step
            // is 3 and the limit 12, which keeps the run short: a capacity of 10 gives 0, 3, 6 and
            // 9.
            for (int32_t S = 0; S <= cap && S <= 12; S += (cap > 6 ? 3 : 1)) {
                for (int k = 0; k < 3; ++k) {
                    const bool negative = f.has_sign && (rng() & 1) != 0;
                    const std::string text = random_number(rng, cap, S, negative);
                    value v{};
                    v.v_type = SQLDECIMAL;
                    v.v_prec = static_cast<int16_t>(DEC_PREC_WORD(32, 255));
                    v.v_val.vdecstruct.vdec = dec(text);
                    // Taken from the decimal and not from the random text, so leading zeros and
                    // zeros at the end of the places do not count as differences.
                    const std::string want = str(v.v_val.vdecstruct.vdec);
                    unsigned char field[64];
                    int16_t ind = 0;
                    const int32_t lw = word(L, S);
                    const std::string where = std::to_string(f.type) + " L=" + std::to_string(L) +
                                              " S=" + std::to_string(S) + " " + text;
                    // A nonzero indicator fails too: every number was made to fit, so nothing may
                    // be cut.
                    if (tco_valhost(&v, field, f.type, lw, &ind) != 0 || ind != 0)
                        return "write " + where;
                    value back{};
                    if (tco_hostval(field, f.type, &back, lw, nullptr) != 0)
                        return "read " + where;
                    if (number_of(&back) != want)
                        return "value " + where + " read " + number_of(&back);
                }
            }
        }
    }
    // Empty text means that all cases passed; the thread test also uses it as its condition to go
    // on.
    return "";
}

TEST_F(CobolHost, RandomRoundTripsOfNumericCodes)
{
    EXPECT_EQ(numeric_round_trips(56), "");
}

TEST_F(CobolHost, RandomRoundTripsOfOtherCodes)
{
    std::mt19937 rng(5131);
    for (int k = 0; k < 200; ++k) {
        const auto x = static_cast<int32_t>(rng());
        // The range is -32767 to 32767. -32768 is left out because its magnitude does not fit a
        // signed 16-bit integer, and full 32-bit numbers would be refused by the 2-byte fields.
        const int32_t small = static_cast<int32_t>(rng() % 65535) - 32767;
        struct row {
            int32_t type;
            int32_t len;
            int32_t value;
            // Differs from the value for the codes that store a magnitude: -300 written with 227
            // returns as 300, while 229 and 242 keep the sign.
            int32_t back;
        } rows[] = {
            {216, word(4, 0), x, x}, {229, 2, small, small}, {230, 4, x, x},
            {231, 2, small, small < 0 ? -small : small}, {232, 4, x, x < 0 ? -x : x},
            {227, 2, small, small < 0 ? -small : small}, {228, 4, small, small < 0 ? -small : small},
            {242, 2, small, small}, {242, 4, x, x},
        };
        for (const row &r : rows) {
            if (r.value == INT32_MIN)
                continue;
            SCOPED_TRACE(std::to_string(r.type) + " " + std::to_string(r.value));
            unsigned char field[8];
            int16_t ind = 0;
            value v = int_value(r.value);
            ASSERT_EQ(tco_valhost(&v, field, r.type, r.len, &ind), 0);
            value back{};
            ASSERT_EQ(tco_hostval(field, r.type, &back, r.len, nullptr), 0);
            EXPECT_EQ(tolong(&back), r.back);
        }
        double d = 0;
        // The mask clears the sign bit and the lowest exponent bit. The exponent can then never be
        // all ones, so neither infinity nor NaN arises; a NaN would fail the comparison below even
        // after a perfect copy.
        const uint64_t bits = (uint64_t{rng()} << 32 | rng()) & 0x7FEFFFFFFFFFFFFFull;
        std::memcpy(&d, &bits, sizeof d);
        value v{};
        v.v_type = SQLFLOAT;
        v.v_prec = VALUE_PREC_FLOAT;
        // The sign removed by the mask is drawn separately, so negative doubles are tried as well.
        v.v_val.vdub = (rng() & 1) != 0 ? d : -d;
        unsigned char field[8];
        int16_t ind = 0;
        ASSERT_EQ(tco_valhost(&v, field, 241, 8, &ind), 0);
        value back{};
        ASSERT_EQ(tco_hostval(field, 241, &back, 8, nullptr), 0);
        EXPECT_EQ(back.v_val.vdub, v.v_val.vdub);
        std::string text;
        // 1 to 20 characters from '!' to 'z': none is a blank and all fit in 24 bytes, so every
        // blank in the field is padding.
        for (int i = 0, n = 1 + static_cast<int>(rng() % 20); i < n; ++i)
            text += static_cast<char>('!' + rng() % 90);
        for (int32_t type : {233, 234, 240}) {
            std::string keep = text;
            std::string f;
            ASSERT_EQ(out(text_value(&keep), type, 24, 24, &f, &ind), 0);
            value t{};
            ASSERT_EQ(in(&f, type, 24, &t), 0);
            std::string got = text_of(t);
            // Code 233 returns its padding and the other two do not; removing it lets one
            // comparison serve all three.
            while (!got.empty() && got.back() == ' ')
                got.pop_back();
            EXPECT_EQ(got, text) << type;
        }
    }
}

TEST_F(CobolHost, TwoThreadsConvertAtOnce)
{
    // Each thread's sign state and work areas are its own: negative values on one thread
    // never take the sign of the other's.
    std::string results[2];
    std::thread threads[2];
    for (int i = 0; i < 2; ++i) {
        // The index is captured by value because the loop goes on changing it. Each thread writes
        // only its own element of results, so no lock is needed. The seeds 0 to 4 and 100 to 104
        // give the threads different numbers.
        threads[i] = std::thread([i, &results] {
            for (int round = 0; round < 5 && results[i].empty(); ++round)
                results[i] = numeric_round_trips(static_cast<uint32_t>(100 * i + round));
        });
    }
    // Joining comes before the results are read; until then the threads may still be writing them.
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(results[0], "");
    EXPECT_EQ(results[1], "");
}

// Runs the general entry points instead of the tco calls, to show that they accept the COBOL codes
// by mode.
TEST_F(CobolHost, HostVariableConversionInCobolMode)
{
    alltcb *t = rt_check_alltcb();
    unsigned char field[3] = {0xEE, 0xEE, 0xEE};
    sqlvar_struct item{};
    item.sqltype = 207;
    item.sqldata = reinterpret_cast<char *>(field);
    item.sqllen = word(3, 2);
    value v = num("-1.5");
    int16_t ind = 0;
    rt_check_sqli()->cobol_mode = 0;
    // The same item is refused while the mode is off, so the success below is due to the mode
    // alone.
    EXPECT_EQ(_sqvalhost_tcb(&v, &item, &ind, t), -486);
    rt_check_sqli()->cobol_mode = 1;
    ASSERT_EQ(_sqvalhost_tcb(&v, &item, &ind, t), 0);
    // Two places make -1.5 into 150, filled to the five digits of a 3-byte packed field: 00150 and
    // the sign half-byte D.
    EXPECT_EQ(hex(std::string(reinterpret_cast<char *>(field), 3)), "00 15 0D");
    value back{};
    ASSERT_EQ(_sqhostval_tcb(&item, &back, t), 0);
    EXPECT_EQ(number_of(&back), "-1.5");
    // One host variable into another: a C int into a COBOL display field.
    int32_t x = -42;
    char display[4];
    ASSERT_EQ(_sqhosthost_tcb(&x, CINTTYPE, 4, display, 225, word(4, 0), t), 0);
    // Three digits and the trailing sign fill the field, with no NUL after them, so the length has
    // to be given.
    EXPECT_EQ(std::string(display, 4), "042-");
}

} // namespace
