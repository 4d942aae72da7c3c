// Packed server forms of typed values: the byte images rvaldata writes for each target type,
// their NULL patterns and their round trip through rdataval, the errors of the packing
// rules, and the bounded loader on truncated and corrupted rows (every row sits in a heap
// block of exactly its size, so a read past it is caught under AddressSanitizer).
#include "numtext_fixture.h"

#include "core/tcb.h"
#include "genlib/packed_forms.h"
#include "typed_value.h"
#include "vlmcoll.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace vlm_sql;
using dectest::dec;

// Bytes from hexadecimal digits; blanks between them are ignored.
std::string hex(const char *digits)
{
    std::string out;
    int hi = -1;
    for (const char *p = digits; *p != '\0'; ++p) {
        if (*p == ' ')
            continue;
        const int d = *p <= '9' ? *p - '0' : (*p | 0x20) - 'a' + 10;
        if (hi < 0) {
            hi = d;
        } else {
            out.push_back(static_cast<char>(hi * 16 + d));
            hi = -1;
        }
    }
    return out;
}

std::string zeros(size_t n) { return std::string(n, '\0'); }

value text_value(const char *s, int32_t type = SQLCHAR)
{
    value v{};
    v.v_type = static_cast<int16_t>(type);
    v.v_val.vchar.vcp = const_cast<char *>(s);
    v.v_val.vchar.vlen = static_cast<int32_t>(std::strlen(s));
    return v;
}
value int_value(int32_t l, int32_t type = SQLINT)
{
    value v{};
    v.v_type = static_cast<int16_t>(type);
    if (type == SQLSMALLINT)
        v.v_val.vint = l;
    else
        v.v_val.vlng = l;
    return v;
}
value dec_value(const char *s, int32_t prec, int32_t type = SQLDECIMAL)
{
    value v{};
    v.v_type = static_cast<int16_t>(type);
    v.v_prec = static_cast<int16_t>(prec);
    v.v_val.vdecstruct.vdec = dec(s);
    return v;
}
value dbl_value(double d, int32_t type = SQLFLOAT)
{
    value v{};
    v.v_type = static_cast<int16_t>(type);
    if (type == SQLSMALLFLOAT)
        v.v_val.vflo = static_cast<float>(d);
    else
        v.v_val.vdub = d;
    return v;
}
value null_value(int32_t type)
{
    value v{};
    v.v_type = static_cast<int16_t>(type);
    v.v_ind = -1;
    return v;
}

std::string shown(value v)
{
    char buf[128];
    if (rvalstr(&v, buf, 0, 1) != 0)
        return "(no text)";
    return buf;
}

// The fixture puts the process-wide and thread settings the packing reads back to their
// defaults around each test.
class PackedForms : public numtext_test::NumText {
protected:
    void SetUp() override
    {
        NumText::SetUp();
        settings();
        set_ansimode(0);
        set_fltmode_tcb(0, rt_check_alltcb());
    }
    // What a test sets before the thread's blocks (and its locale) are made.
    virtual void settings() {}
    void TearDown() override
    {
        set_ansimode(0);
        NumText::TearDown();
    }

    // Packs into a buffer prefilled with 0xEE; the bytes written are those before the first
    // sentinel that stays, so a routine that writes too few or too many shows.
    static int32_t pack(value v, int32_t t, int32_t n, std::string *out, size_t expect)
    {
        std::string buf(expect + 8, '\xEE');
        const int32_t rc = rvaldata(&v, buf.data(), t, n);
        *out = buf;
        return rc;
    }
};

// The image of each target type, byte for byte.
TEST_F(PackedForms, Images)
{
    struct row {
        const char *why;
        value v;
        int32_t t, n;
        std::string bytes;
        int32_t status;
    };
    const row rows[] = {
        {"INTEGER 70000 into SMALLINT keeps its low 16 bits", int_value(70000), SQLSMALLINT, 0,
         hex("1170"), -1214},
        {"SMALLINT", int_value(-2, SQLSMALLINT), SQLSMALLINT, 0, hex("FFFE"), 0},
        {"INTEGER is big-endian", int_value(7), SQLINT, 0, hex("00000007"), 0},
        {"text read as INTEGER", text_value("12"), SQLSERIAL, 0, hex("0000000C"), 0},
        {"DATE day number", int_value(45000, SQLDATE), SQLDATE, 0, hex("0000AFC8"), 0},
        {"INT8: sign word, low word, high word", int_value(5), SQLINT8, 0,
         hex("0001 00000005 00000000"), 0},
        {"VARCHAR(10) 'abc': length byte, text, zero fill", text_value("abc"), SQLVARCHAR, 10,
         hex("03 616263") + zeros(7), 0},
        {"VARCHAR(10) NULL: length 1 and ten zero bytes", null_value(SQLCHAR), SQLVARCHAR, 10,
         hex("01") + zeros(10), 0},
        {"VARCHAR of a number: its text without trailing blanks", int_value(42), SQLNVCHAR, 5,
         hex("02 3432") + zeros(3), 0},
        {"CHAR blank-pads", text_value("ab"), SQLCHAR, 4, "ab  ", 0},
        {"CHAR cuts outside ANSI mode", text_value("abcdef"), SQLNCHAR, 4, "abcd", 0},
        {"CHAR of a number: display text left-justified", int_value(42), SQLCHAR, 5, "42   ", 0},
        {"DECIMAL 123.456 into DECIMAL(5,2): 4 bytes of 123.46", dec_value("123.456", 0x1003),
         SQLDECIMAL, 0x0502, hex("C201172E"), 0},
        {"MONEY(5,2) of 12.5", dec_value("12.5", 0x0301), SQLMONEY, 0x0502, hex("C10C3200"), 0},
        {"INTEGER into DECIMAL(5,2)", int_value(42), SQLDECIMAL, 0x0502, hex("C12A0000"), 0},
        {"LVARCHAR: variable form", text_value("hello"), SQLLVARCHAR, 0,
         hex("00 00000005 68656C6C6F"), 0},
        {"BOOLEAN from the text t", text_value("t"), SQLBOOL, 0, hex("00 00000001 01"), 0},
    };
    for (const row &r : rows) {
        std::string out;
        EXPECT_EQ(pack(r.v, r.t, r.n, &out, r.bytes.size()), r.status) << r.why;
        EXPECT_EQ(out.substr(0, r.bytes.size()), r.bytes) << r.why;
        EXPECT_EQ(out.substr(r.bytes.size()), std::string(8, '\xEE')) << r.why << ": wrote past its form";
    }
}

// Opaque bytes and a DATETIME written and read back.
TEST_F(PackedForms, OpaqueAndDatetime)
{
    char bytes[] = "xy";
    value fixed{};
    fixed.v_type = SQLUDTFIXED;
    fixed.v_val.vchar.vcp = bytes;
    fixed.v_val.vchar.vlen = 2;
    std::string out;
    EXPECT_EQ(pack(fixed, SQLUDTFIXED, 0, &out, 7), 0);
    EXPECT_EQ(out.substr(0, 7), hex("00 00000002 7879"));
    EXPECT_EQ(pack(fixed, SQLUDTVAR, 0, &out, 0), -1260) << "an opaque value goes only into its own type";

    // YEAR TO SECOND has 14 digits: (14 + 0 + 3) / 2 = 8 bytes.
    EXPECT_EQ(pack(text_value("2024-01-02 03:04:05"), SQLDATETIME, 0x0E0A, &out, 8), 0);
    EXPECT_EQ(out.substr(8), std::string(8, '\xEE'));
    value back{};
    ASSERT_EQ(rdataval(out.data(), SQLDATETIME, 0x0E0A, &back), 0);
    EXPECT_EQ(back.v_prec, 0x0E0A);
    EXPECT_EQ(shown(back), "2024-01-02 03:04:05");
}

// The NULL pattern of each type, and that it loads back as NULL.
TEST_F(PackedForms, NullPatterns)
{
    std::string blob = zeros(56);
    blob[39] = 1;   // tb_flags, the thirteenth field
    std::string coll = hex("0000007A") + zeros(4 + 26 + 84 + 12 - 4);
    // The trailer's flags word carries COLL_ISNULL and the hash's valid bit (0x100).
    coll[4 + 26 + 84 + 10] = 1;
    coll[4 + 26 + 84 + 11] = 4;
    struct row {
        int32_t t, n;
        std::string bytes;
        int16_t prec;   // v_prec of the loaded NULL
    };
    const row rows[] = {
        {SQLCHAR, 3, hex("00 2020"), 0},
        {SQLVARCHAR, 2, hex("01 0000"), 0},
        {SQLSMALLINT, 0, hex("8000"), 0x0500},
        {SQLINT, 0, hex("80000000"), 0x0A00},
        {SQLSERIAL, 0, hex("80000000"), 0x0A00},
        {SQLDATE, 0, hex("80000000"), 0x0A00},
        {SQLINT8, 0, zeros(10), 0x1300},
        {SQLSMALLFLOAT, 0, hex("FFFFFFFF"), 0x08FF},
        {SQLFLOAT, 0, hex("FFFFFFFFFFFFFFFF"), 0x10FF},
        {SQLDECIMAL, 0x0502, zeros(4), 0x0502},
        {SQLMONEY, 0x1002, zeros(9), 0x1002},
        {SQLDATETIME, 0x0E0A, zeros(8), 0x0E0A},
        {SQLINTERVAL, 0x084A, zeros(5), 0x084A},
        {SQLLVARCHAR, 0, hex("01 00000000"), 0},
        {SQLBOOL, 0, hex("01 00000000"), 0},
        {SQLUDTVAR, 0, hex("01 00000000"), 0},
        {SQLBYTES, 0, blob, 0},
        {SQLSET, 0, coll, 0},
    };
    for (const row &r : rows) {
        value v = r.t == SQLBYTES ? *nullblobval(&v, SQLBYTES) : null_value(r.t == SQLSET ? SQLNULL : r.t);
        std::string out;
        EXPECT_EQ(pack(v, r.t, r.n, &out, r.bytes.size()), 0) << rtypname(r.t);
        EXPECT_EQ(out.substr(0, r.bytes.size()), r.bytes) << rtypname(r.t);
        EXPECT_EQ(out.substr(r.bytes.size()), std::string(8, '\xEE')) << rtypname(r.t);
        value back{};
        back.v_xid = 77;
        ASSERT_EQ(rdataval(r.bytes.data(), r.t, r.n, &back), 0) << rtypname(r.t);
        EXPECT_EQ(back.v_ind, -1) << rtypname(r.t);
        EXPECT_EQ(back.v_type, r.t) << rtypname(r.t);
        if (r.t != SQLBYTES && r.t != SQLSET) {
            EXPECT_EQ(back.v_prec, r.prec) << rtypname(r.t);
        }
        if (r.t == SQLSET) {
            // The loaded value owns the description it was given.
            EXPECT_NE(back.v_val.vcollection.cl_flags & COLL_ISNULL, 0u);
            EXPECT_EQ(vlm_coll_free(&back.v_val.vcollection), 0);
        }
    }
}

// Written, read back and shown: the text is the source's.
TEST_F(PackedForms, RoundTrip)
{
    vlm_int8_t big{};
    vlm_int8cvasc("-9000000000", 11, &big);
    value i8{};
    i8.v_type = SQLINT8;
    i8.v_val.vint8 = big;
    struct row {
        value v;
        int32_t t, n;
        const char *text;
    };
    const row rows[] = {
        {int_value(-123, SQLSMALLINT), SQLSMALLINT, 0, "-123"},
        {int_value(2000000000), SQLINT, 0, "2000000000"},
        {i8, SQLINT8, 0, "-9000000000"},
        {dbl_value(2.5), SQLFLOAT, 0, "2.5000000000000000"},
        {dbl_value(0.75, SQLSMALLFLOAT), SQLSMALLFLOAT, 0, "0.75"},
        {dec_value("-123.45", 0x0502), SQLDECIMAL, 0x0502, "-123.45"},
        {dec_value("0.001", 0x1003), SQLDECIMAL, 0x1003, "0.001"},
        {text_value("3 04:05:06"), SQLINTERVAL, 0x084A, "  3 04:05:06"},
        {text_value("xyz  "), SQLCHAR, 5, "xyz  "},
        {text_value("xyz"), SQLVARCHAR, 10, "xyz"},
        {text_value("some text"), SQLLVARCHAR, 0, "some text"},
        {text_value("f"), SQLBOOL, 0, "f"},
    };
    for (const row &r : rows) {
        char out[64];
        ASSERT_EQ(rvaldata(const_cast<value *>(&r.v), out, r.t, r.n), 0) << r.text;
        value back{};
        ASSERT_EQ(rdataval(out, r.t, r.n, &back), 0) << r.text;
        EXPECT_EQ(back.v_ind, 0) << r.text;
        EXPECT_EQ(shown(back), r.text);
    }
}

// VARCHAR's NULL is length 1 with a zero byte; length 0 is a present empty text; a length
// beyond the column's maximum is lowered to it.
TEST_F(PackedForms, VarcharLoad)
{
    value v{};
    ASSERT_EQ(rdataval("\x01\x00", SQLVARCHAR, 5, &v), 0);
    EXPECT_EQ(v.v_ind, -1);
    ASSERT_EQ(rdataval("\x00", SQLVARCHAR, 5, &v), 0);
    EXPECT_EQ(v.v_ind, 0);
    EXPECT_EQ(v.v_val.vchar.vlen, 0);
    ASSERT_EQ(rdataval("\x09" "abcde", SQLVARCHAR, 5, &v), 0);
    EXPECT_EQ(v.v_val.vchar.vlen, 5);
    v.v_xid = 9;
    ASSERT_EQ(rdataval("\x80\x00", SQLSMALLINT, 0, &v), 0);
    EXPECT_EQ(v.v_ind, -1);
    EXPECT_EQ(v.v_prec, 0x0500);
    EXPECT_EQ(v.v_xid, 0) << "a plain type clears the extended id";
    v.v_xid = 9;
    ASSERT_EQ(rdataval("\x00\x07", SQLSMALLINT | SQLDISTINCT, 0, &v), 0);
    EXPECT_EQ(v.v_xid, 9) << "a distinct type keeps it";
    EXPECT_EQ(v.v_val.vint, 7);
}

// FLOAT and SMALLFLOAT in this machine's order (mode 0 and 2) and reversed (mode 1).
TEST_F(PackedForms, FloatExchangeOrders)
{
    struct row {
        int32_t mode, t;
        std::string bytes;
    };
    const row rows[] = {
        {0, SQLFLOAT, hex("000000000000F03F")}, {1, SQLFLOAT, hex("3FF0000000000000")},
        {2, SQLFLOAT, hex("000000000000F03F")}, {0, SQLSMALLFLOAT, hex("0000803F")},
        {1, SQLSMALLFLOAT, hex("3F800000")},
    };
    for (const row &r : rows) {
        set_fltmode_tcb(r.mode, rt_check_alltcb());
        std::string out;
        EXPECT_EQ(pack(dbl_value(1.0), r.t, 0, &out, r.bytes.size()), 0);
        EXPECT_EQ(out.substr(0, r.bytes.size()), r.bytes) << "mode " << r.mode;
        value back{};
        ASSERT_EQ(rdataval(out.data(), r.t, 0, &back), 0);
        EXPECT_EQ(r.t == SQLFLOAT ? back.v_val.vdub : back.v_val.vflo, 1.0) << "mode " << r.mode;
    }
}

// The refusals of the packing rules.
TEST_F(PackedForms, Errors)
{
    value row_v{};
    row_v.v_type = SQLROW;
    value blob{};
    blob.v_type = SQLBYTES;
    const std::string long_text(3000, 'q');
    struct row {
        const char *why;
        value v;
        int32_t t, n;
        int32_t ansi;
        int32_t status;
    };
    const row rows[] = {
        {"NULL into a column refusing NULL", null_value(SQLINT), SQLINT | SQLNOTNULLABLE, 0, 0, -1225},
        {"empty CHAR into a column refusing NULL", text_value(""), SQLCHAR | SQLNOTNULLABLE, 3, 0, -1225},
        {"a text that converts to NULL", text_value("  "), SQLFLOAT | SQLNOTNULLABLE, 0, 0, -1225},
        {"DECIMAL beyond the column's precision", dec_value("123.456", 0x1003), SQLDECIMAL, 0x0402, 0, -1226},
        {"BYTE where a scalar is needed", blob, SQLINT, 0, 0, -608},
        {"no packed form", int_value(1), 30, 0, 0, -1285},
        {"no packed form above the codes", int_value(1), 60, 0, 0, -1285},
        {"a ROW is no SET", row_v, SQLSET, 0, 0, -9602},
        {"SMALLFLOAT out of range", dbl_value(1e39), SQLSMALLFLOAT, 0, 0, -1222},
        {"FLOAT not finite", dbl_value(std::numeric_limits<double>::infinity()), SQLFLOAT, 0, 0, -1223},
        {"CHAR cut in ANSI mode", text_value("abcd"), SQLCHAR, 3, 1, -1279},
        {"trailing blanks may go in ANSI mode", text_value("abc   "), SQLCHAR, 3, 1, 0},
        {"VARCHAR cut in ANSI mode", text_value("abcd"), SQLVARCHAR, 3, 1, -1279},
        {"LVARCHAR beyond 2048 in ANSI mode", text_value(long_text.c_str()), SQLLVARCHAR, 0, 1, -1279},
        {"LVARCHAR beyond 2048 is cut otherwise", text_value(long_text.c_str()), SQLLVARCHAR, 0, 0, 0},
        {"text that is no number", text_value("x1"), SQLINT, 0, 0, -1213},
        {"a BOOLEAN from text of two letters", text_value("tt"), SQLBOOL, 0, 0, -1260},
    };
    for (const row &r : rows) {
        set_ansimode(r.ansi);
        std::vector<char> out(4096);
        EXPECT_EQ(rvaldata(const_cast<value *>(&r.v), out.data(), r.t, r.n), r.status) << r.why;
    }
    set_ansimode(0);
    std::vector<char> out(4096);
    value lv = text_value(long_text.c_str());
    ASSERT_EQ(rvaldata(&lv, out.data(), SQLLVARCHAR, 0), 0);
    EXPECT_EQ(std::string(out.data(), 5), hex("00 00000800")) << "the first 2048 bytes";
    value v{};
    EXPECT_EQ(rdataval(out.data(), SQLCOLLECTION, 0, &v), -1285);
    EXPECT_EQ(rdataval(out.data(), 99, 0, &v), -1285);
}

// In a multibyte client locale a character the column's width cuts is not sent in part:
// CHAR and VARCHAR blank its bytes, LVARCHAR drops it.
class PackedFormsUtf8 : public PackedForms {
protected:
    void settings() override { env.set("CLIENT_LOCALE", "en_us.utf8"); }
};

TEST_F(PackedFormsUtf8, CutCharacterIsNotSentInPart)
{
    std::string out;
    EXPECT_EQ(pack(text_value("ab\xC3\xA9"), SQLCHAR, 3, &out, 3), 0);
    EXPECT_EQ(out.substr(0, 3), "ab ");
    EXPECT_EQ(pack(text_value("ab\xC3\xA9z"), SQLVARCHAR, 3, &out, 4), 0);
    EXPECT_EQ(out.substr(0, 4), hex("03 616220"));
    EXPECT_EQ(pack(text_value("ab\xC3\xA9"), SQLCHAR, 4, &out, 4), 0);
    EXPECT_EQ(out.substr(0, 4), "ab\xC3\xA9") << "a whole character stays";
    const std::string text = std::string(2047, 'x') + "\xC3\xA9";
    std::vector<char> buf(4096);
    value v = text_value(text.c_str());
    ASSERT_EQ(rvaldata(&v, buf.data(), SQLLVARCHAR, 0), 0);
    EXPECT_EQ(std::string(buf.data(), 5), hex("00 000007FF")) << "the split character is dropped";
}

// display text of packed data, as rvalstr shows the loaded value.
TEST_F(PackedForms, DisplayText)
{
    char out[16];
    EXPECT_EQ(rdatastr("\x00\x00\x00\x2A", SQLINT, 0, out, 6, 0), 0);
    EXPECT_EQ(std::string(out, 6), "    42");
    EXPECT_EQ(rdatastr("\x80\x00", SQLSMALLINT, 0, out, 4, 1), 0);
    EXPECT_EQ(std::string(out, 4), "    ");
    EXPECT_EQ(rdatastr("x", 30, 0, out, 4, 1), -1285);
    // A qualifier word from the data whose digits cannot hold its fields has no text.
    EXPECT_EQ(rdatastr("\xC7\x14\x18\x01\x02", SQLDATETIME, 0x000A, out, 16, 1), -1268);
    EXPECT_EQ(rdatastr("\xC7\x14\x18\x01\x02", SQLINTERVAL, 0x004A, out, 16, 1), -1268);
}

// A row of mixed columns packed, then loaded from every shorter prefix: each load stops with
// -408 at the first column that does not fit, and never reads past the prefix.
TEST_F(PackedForms, TruncatedRows)
{
    const std::vector<packed_column> cols = {
        {SQLINT, 0}, {SQLDECIMAL, 0x0802}, {SQLCHAR, 5}, {SQLVARCHAR, 10},
        {SQLDATETIME, 0x0E0A}, {SQLLVARCHAR, 0}, {SQLSMALLINT, 0}, {SQLINT8, 0},
    };
    value src[] = {int_value(1), dec_value("-12.5", 0x0301), text_value("abc"),
                   text_value("hello"), text_value("2024-05-06 07:08:09"),
                   text_value("long text"), int_value(-3, SQLSMALLINT), int_value(99)};
    std::string row;
    for (size_t i = 0; i < cols.size(); ++i) {
        char buf[64];
        ASSERT_EQ(rvaldata(&src[i], buf, cols[i].type, cols[i].len), 0);
        value probe{};
        size_t used = 0;
        ASSERT_EQ(packed_load(buf, sizeof buf, cols[i].type, cols[i].len, &probe, &used, 0), 0);
        row.append(buf, used);
    }
    std::vector<value> out(cols.size());
    for (size_t len = 0; len <= row.size(); ++len) {
        auto cut = std::make_unique<char[]>(len == 0 ? 1 : len);
        std::memcpy(cut.get(), row.data(), len);
        const int32_t rc = packed_row_load(len == 0 ? nullptr : cut.get(), len, cols.data(),
                                           static_cast<int32_t>(cols.size()), out.data(), 0);
        EXPECT_EQ(rc, len == row.size() ? 0 : -408) << "prefix of " << len << " bytes";
    }
    ASSERT_EQ(packed_row_load(row.data(), row.size(), cols.data(),
                              static_cast<int32_t>(cols.size()), out.data(), 0), 0);
    const char *want[] = {"1", "-12.50", "abc  ", "hello", "2024-05-06 07:08:09", "long text", "-3", "99"};
    for (size_t i = 0; i < cols.size(); ++i)
        EXPECT_EQ(shown(out[i]), want[i]) << "column " << i;
}

// Lengths inside packed items that promise more than is there.
TEST_F(PackedForms, CorruptedLengths)
{
    struct row {
        const char *why;
        std::string bytes;
        int32_t t, n;
        int32_t varchar_actual;
        int32_t status;
        size_t used;
    };
    const row rows[] = {
        {"variable form longer than the row", hex("00 7FFFFFF0 41"), SQLLVARCHAR, 0, 0, -408, 0},
        {"variable form with a negative length", hex("00 FFFFFFFF 41"), SQLUDTVAR, 0, 0, -408, 0},
        {"variable form head cut", hex("00 0000"), SQLUDTFIXED, 0, 0, -408, 0},
        {"BOOLEAN present without its byte", hex("00 00000000"), SQLBOOL, 0, 0, -408, 0},
        {"VARCHAR length beyond the row", hex("C8 414243"), SQLVARCHAR, 0, 1, -408, 0},
        {"VARCHAR of the full column width", hex("02 4142 000000"), SQLVARCHAR, 5, 0, 0, 6},
        {"VARCHAR of its own length", hex("02 4142"), SQLVARCHAR, 5, 1, 0, 3},
        {"VARCHAR lowered to its column", hex("FF 4142434445"), SQLVARCHAR, 5, 1, 0, 6},
        {"collection image longer than the row", hex("000003E8 00000000"), SQLSET, 0, 0, -408, 0},
        {"collection length word cut", hex("0000"), SQLLIST, 0, 0, -408, 0},
        {"DECIMAL cut", hex("C1"), SQLDECIMAL, 0x0502, 0, -408, 0},
        {"DECIMAL digit byte above 99", hex("C1 FF0000"), SQLDECIMAL, 0x0502, 0, -1213, 4},
        {"INT8 with a sign word that is none", hex("0005 00000001 00000000"), SQLINT8, 0, 0, -1284, 10},
        {"BYTE descriptor cut", zeros(55), SQLBYTES, 0, 0, -408, 0},
        {"CHAR wider than the row", "abc", SQLCHAR, 4, 0, -408, 0},
    };
    for (const row &r : rows) {
        auto buf = std::make_unique<char[]>(r.bytes.size());
        std::memcpy(buf.get(), r.bytes.data(), r.bytes.size());
        value v{};
        size_t used = 0;
        const int32_t rc = packed_load(buf.get(), r.bytes.size(), r.t, r.n, &v, &used, r.varchar_actual);
        EXPECT_EQ(rc, r.status) << r.why;
        if (r.status == 0 || r.used != 0) {
            EXPECT_EQ(used, r.used) << r.why;
        }
    }
}


// The short fills and copies of the packed writers (word stores of every length up to the
// point where they hand over to memset and memcpy), with the bytes around them untouched.
TEST_F(PackedForms, ShortFillsAndCopies)
{
    std::string src(48, '\0');
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = static_cast<char>('a' + i % 26);
    for (size_t n = 0; n <= 40; ++n) {
        SCOPED_TRACE("length " + std::to_string(n));
        std::string want(n + 16, '#'), fill = want, copy = want;
        std::memset(&want[8], 'x', n);
        packed_fill(&fill[8], 'x', n);
        EXPECT_EQ(fill, want);
        std::memcpy(&want[8], src.data(), n);
        packed_copy(&copy[8], src.data(), n);
        EXPECT_EQ(copy, want);
    }
}

} // namespace
