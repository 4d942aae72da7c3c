// Host variables into typed values and back, and the scalar conversions: a matrix of source
// values, host types and lengths with the bytes or text, indicator and status each gives.
#include "numtext_fixture.h"

#include "core/tcb.h"
#include "genlib/value_types.h"
#include "oslib/crt_vector.h"
#include "typed_value.h"
#include "vlmdate.h"

#include <cstring>
#include <functional>
#include <random>
#include <string>

namespace {

using namespace vlm_sql;
using dectest::dec;
using dectest::str;

// The value borrows the caller's text: only the pointer and the length are stored, so the text
// must outlive it. vlen excludes the terminator, and the const is cast away because vcp is a plain
// char pointer.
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
// INT8 is sign and magnitude, the low word first: 9000000000 is 2 * 2^32 + 410065408, so data[1]
// is 2 and data[0] is 410065408, with the sign kept apart.
value int8_value(uint64_t mag, int16_t sign)
{
    value v{};
    v.v_type = SQLINT8;
    v.v_val.vint8.data[0] = static_cast<uint32_t>(mag);
    v.v_val.vint8.data[1] = static_cast<uint32_t>(mag >> 32);
    v.v_val.vint8.sign = sign;
    return v;
}
// prec is stored beside the number and does not round it here: 3.14159 with 0x0602 keeps its
// digits until a conversion applies the scale of 2.
value dec_value(const char *s, int32_t prec, int32_t type = SQLDECIMAL)
{
    value v{};
    v.v_type = static_cast<int16_t>(type);
    v.v_prec = static_cast<int16_t>(prec);
    v.v_val.vdecstruct.vdec = dec(s);
    return v;
}
value dbl_value(double d)
{
    value v{};
    v.v_type = SQLFLOAT;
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

class ValueConvert : public numtext_test::NumText {};

// Values stored as text into the char host types.
TEST_F(ValueConvert, TextTargets)
{
    struct row {
        const char *why;
        value v;
        int32_t type, n;
        std::string out;   // bytes of the buffer compared: n of them (the terminator included)
        // The indicator is 0 when the text fits, the full source length when it was cut, 1 when
        // the conversion fails, and -1 for NULL: 11 characters cut to 5 leave 11.
        int16_t ind;
        int32_t status;
    };
    // The strings carry explicit lengths because they contain terminators. An x at the end of an
    // expected text is the buffer's fill and shows that CFIXCHARTYPE put no terminator after its n
    // bytes. A cut CHAR is a success with status 0, but a number that does not fit a field of 4
    // fills it with asterisks and fails, since a shortened number would be a wrong one.
    const row rows[] = {
        {"CHAR cut into CCHARTYPE keeps room for the terminator",
         text_value("abcdefghijk"), CCHARTYPE, 6, std::string("abcde\0", 6), 11, 0},
        {"short CHAR into CCHARTYPE is blank-padded", text_value("ab"), CCHARTYPE, 6,
         std::string("ab   \0", 6), 0, 0},
        {"CSTRINGTYPE strips trailing blanks", text_value("ab  "), CSTRINGTYPE, 8,
         std::string("ab\0", 3), 0, 0},
        {"all-blank CHAR into CSTRINGTYPE is the empty text", text_value("    "), CSTRINGTYPE, 8,
         std::string("\0", 1), 0, 0},
        {"CVARCHARTYPE ends at the text", text_value("abc", SQLVARCHAR), CVARCHARTYPE, 8,
         std::string("abc\0", 4), 0, 0},
        {"CFIXCHARTYPE pads and writes no terminator", text_value("abc"), CFIXCHARTYPE, 5,
         std::string("abc  x", 6), 0, 0},
        {"CFIXCHARTYPE cut", text_value("abcdefg"), CFIXCHARTYPE, 3, std::string("abcx", 4), 7, 0},
        {"INTEGER into CCHARTYPE", int_value(42), CCHARTYPE, 6, std::string("42   \0", 6), 0, 0},
        {"INTEGER too wide for the field", int_value(123456), CCHARTYPE, 4,
         std::string("***\0", 4), 1, -1207},
        {"DECIMAL into CSTRINGTYPE", dec_value("3.14159", 0x0602), CSTRINGTYPE, 10,
         std::string("3.14\0", 5), 0, 0},
        {"length 1 gives the empty text", text_value("abc"), CCHARTYPE, 1, std::string("\0", 1), 3,
         0},
        {"length 1 of a number does not fit", int_value(7), CCHARTYPE, 1, std::string("\0", 1), 1,
         -1207},
        {"negative length", text_value("abc"), CFIXCHARTYPE, -1, "", 1, -1235},
        {"NULL into CCHARTYPE", null_value(SQLINT), CCHARTYPE, 4, std::string("\0", 1), -1, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        char buf[32];
        std::memset(buf, 'x', sizeof buf);
        value v = r.v;
        int16_t ind = 99;
        EXPECT_EQ(rvalcvar(&v, buf, r.type, r.n, &ind), r.status);
        // The status is also kept for get_toerrno, and a success has to reset it to 0, or the
        // error of an earlier row would show.
        EXPECT_EQ(get_toerrno(), r.status);
        EXPECT_EQ(std::string(buf, r.out.size()), r.out);
        EXPECT_EQ(ind, r.ind);
    }
}

TEST_F(ValueConvert, CutIndicatorIsClampedToShortRange)
{
    std::string big(40000, 'a');
    value v = text_value(big.c_str());
    char buf[8];
    int16_t ind = 0;
    EXPECT_EQ(rvalcvar(&v, buf, CCHARTYPE, 8, &ind), 0);
    // The source length 40000 does not fit an int16_t; wrapped it would be -25536, and a negative
    // indicator means NULL.
    EXPECT_EQ(ind, 32767);
}

// Values stored into the numeric and SQL host types.
TEST_F(ValueConvert, ScalarTargets)
{
    struct row {
        const char *why;
        value v;
        int32_t type, n;
        // The result has a different type from row to row, so each row brings a function that
        // reads the buffer as the type it expects.
        std::function<void(const void *)> check;
        int16_t ind;
        int32_t status;
    };
    auto long_is = [](long want) {
        return [want](const void *p) { EXPECT_EQ(*static_cast<const long *>(p), want); };
    };
    auto short_is = [](short want) {
        return [want](const void *p) { EXPECT_EQ(*static_cast<const short *>(p), want); };
    };
    auto dbl_is = [](double want) {
        return [want](const void *p) { EXPECT_DOUBLE_EQ(*static_cast<const double *>(p), want); };
    };
    auto dec_is = [](const char *want) {
        return [want](const void *p) { EXPECT_EQ(str(*static_cast<const dec_t *>(p)), want); };
    };
    // Looks at the first byte only: 0x55 there means the failed conversion did not store a result.
    auto untouched = [](const void *p) { EXPECT_EQ(*static_cast<const unsigned char *>(p), 0x55); };
    // What a failure leaves depends on the target. A host long gets its NULL form INT32_MIN, a
    // short keeps the low 16 bits (40000 becomes -25536), and a float, DECIMAL or BOOLEAN stays
    // untouched. DECIMAL 3000000000 is refused by the 32-bit range, yet INT8 -9000000000 reaches
    // the host long whole. For precision 0x0402, 4 digits less 2 decimals leave 2 before the
    // point, too few for 12345.6.
    const row rows[] = {
        {"INTEGER into a host long", int_value(-7), CLONGTYPE, 0, long_is(-7), 0, 0},
        {"INTEGER through the SQL code", int_value(9), SQLINT, 0, long_is(9), 0, 0},
        {"text into a host long", text_value(" 123 "), CLONGTYPE, 0, long_is(123), 0, 0},
        {"text that is no number", text_value("12x"), CLONGTYPE, 0, long_is(INT32_MIN), 1, -1213},
        {"DECIMAL into a long drops the fraction", dec_value("-12.9", 0x0301), CLONGTYPE, 0,
         long_is(-12), 0, 0},
        {"DECIMAL beyond a long", dec_value("3000000000", 0x0A00), CLONGTYPE, 0,
         long_is(INT32_MIN), 1, -1215},
        {"INT8 beyond 32 bits into a 64-bit host long", int8_value(9000000000ULL, INT8_SIGN_NEG), CLONGTYPE,
         0, long_is(-9000000000L), 0, 0},
        {"the largest INT8 into a host long", int8_value(INT64_MAX, INT8_SIGN_POS), CLONGTYPE, 0,
         long_is(INT64_MAX), 0, 0},
        {"INTEGER too big for a short keeps the value", int_value(40000), CSHORTTYPE, 0,
         short_is(static_cast<short>(40000)), 1, -1214},
        {"SMALLINT NULL form as a value", int_value(-32768, SQLSMALLINT), CSHORTTYPE, 0,
         short_is(-32768), 1, -1214},
        {"INTEGER into a double", int_value(5), CDOUBLETYPE, 0, dbl_is(5), 0, 0},
        {"text into a double", text_value("1.5e3"), CDOUBLETYPE, 0, dbl_is(1500), 0, 0},
        {"double beyond a float", dbl_value(1e39), CFLOATTYPE, 0, untouched, 1, -1222},
        {"double below a float", dbl_value(1e-46), CFLOATTYPE, 0, untouched, 1, -1222},
        {"DECIMAL rounded to the target precision", dec_value("1.2345", 0x1004), CDECIMALTYPE,
         0x0A02, dec_is("1.23"), 0, 0},
        {"DECIMAL whose integer digits do not fit", dec_value("12345.6", 0x0601), CDECIMALTYPE,
         0x0402, untouched, 1, -1226},
        {"INTEGER into a DECIMAL", int_value(77), CDECIMALTYPE, 0x0A00, dec_is("77"), 0, 0},
        {"money text into MONEY", text_value("1,234.50"), CMONEYTYPE, 0x0A02, dec_is("1234.5"), 0,
         0},
        {"NULL INTEGER into a host long", null_value(SQLINT), CLONGTYPE, 0, long_is(INT32_MIN),
         -1, 0},
        {"BOOLEAN has no number", text_value("\1", SQLBOOL), CLONGTYPE, 0, long_is(INT32_MIN), 1,
         -1260},
        {"CHAR t into BOOLEAN", text_value("t"), CBOOLEANTYPE, 0,
         [](const void *p) { EXPECT_EQ(*static_cast<const char *>(p), 1); }, 0, 0},
        {"CHAR yes is no BOOLEAN", text_value("yes"), CBOOLEANTYPE, 0, untouched, 1, -1260},
        {"INTEGER into INT8", int_value(-3), CINT8TYPE, 0,
         [](const void *p) {
             const auto *i = static_cast<const vlm_int8_t *>(p);
             EXPECT_EQ(i->sign, INT8_SIGN_NEG);
             EXPECT_EQ(i->data[0], 3u);
         },
         0, 0},
        {"CHAR is no locator", text_value("x"), CLOCTYPE, 0, untouched, 1, -1269},
        {"INTEGER is no collection", int_value(1), CCOLLECTIONTYPE, 0, untouched, 1, -9602},
        {"INTEGER is no fixed opaque value", int_value(1), CFIXEDBINARYTYPE, 8, untouched, 1,
         -1260},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        alignas(16) unsigned char buf[256];
        std::memset(buf, 0x55, sizeof buf);
        value v = r.v;
        int16_t ind = 99;
        EXPECT_EQ(rvalcvar(&v, buf, r.type, r.n, &ind), r.status);
        r.check(buf);
        EXPECT_EQ(ind, r.ind);
    }
}

TEST_F(ValueConvert, BlobWhereAScalarIsNeeded)
{
    value v{};
    v.v_type = SQLTEXT;
    // For a blob the scalar conversions return the NULL form of their result, and the reason is
    // left for get_toerrno; todecimal returns the status itself and nulls the output.
    EXPECT_EQ(toint(&v), -32768);
    EXPECT_EQ(get_toerrno(), -608);
    EXPECT_EQ(tolong(&v), INT32_MIN);
    EXPECT_EQ(get_toerrno(), -608);
    dec_t d{};
    EXPECT_EQ(todecimal(&v, &d), -608);
    EXPECT_EQ(d.dec_pos, DEC_POS_NULL);
}

TEST_F(ValueConvert, OpaqueAndFileTargets)
{
    char data[] = "0123456789";
    value v{};
    v.v_type = SQLUDTFIXED;
    v.v_val.vchar.vcp = data;
    v.v_val.vchar.vlen = 10;
    char small[4];
    // Opaque data is not cut like text: 10 bytes for a 4-byte target are an error.
    EXPECT_EQ(rvalcvar(&v, small, CFIXEDBINARYTYPE, 4, nullptr), -1821);
    char room[10];
    EXPECT_EQ(rvalcvar(&v, room, CFIXEDBINARYTYPE, 10, nullptr), 0);
    EXPECT_EQ(std::memcmp(room, data, 10), 0);

    // A fixed buffer refuses more data; a reallocatable one grows.
    vlm_Varlena fixed{0, 0, 4, small};
    EXPECT_EQ(rvalcvar(&v, &fixed, CVARBINARYTYPE, 0, nullptr), -1821);
    // VL_REALLOC lets the conversion allocate the buffer, here starting from none at all. The
    // conversion also clears VL_NULL now that a value is present, and the caller must release
    // vl_dat with crtv_free.
    vlm_Varlena grows{VL_REALLOC | VL_NULL, 0, 0, nullptr};
    EXPECT_EQ(rvalcvar(&v, &grows, CVARBINARYTYPE, 0, nullptr), 0);
    EXPECT_EQ(grows.vl_len, 10);
    EXPECT_EQ(grows.vl_flags, VL_REALLOC);
    ASSERT_NE(grows.vl_dat, nullptr);
    EXPECT_EQ(std::memcmp(grows.vl_dat, data, 10), 0);
    crtv_free(grows.vl_dat);

    // lvarchar text gets its terminator.
    value lv = text_value("hello", SQLLVARCHAR);
    vlm_Varlena text{VL_REALLOC, 0, 0, nullptr};
    EXPECT_EQ(rvalcvar(&lv, &text, CLVARCHARPTRTYPE, 0, nullptr), 0);
    EXPECT_EQ(text.vl_len, 6);
    EXPECT_STREQ(text.vl_dat, "hello");
    crtv_free(text.vl_dat);
    EXPECT_EQ(rvalcvar(&v, &text, CLVARCHARPTRTYPE, 0, nullptr), -1260);

    value name = text_value("/tmp/f");
    char file[8];
    // A file name that is too long is refused instead of cut, since a shortened path names another
    // file. With 8 bytes the 6 characters are padded with blanks up to the end, leaving no
    // terminator, hence the comparison by length.
    EXPECT_EQ(rvalcvar(&name, file, CFILETYPE, 4, nullptr), -1235);
    EXPECT_EQ(rvalcvar(&name, file, CFILETYPE, 8, nullptr), 0);
    EXPECT_EQ(std::string(file, 8), "/tmp/f  ");
}

TEST_F(ValueConvert, CollectionsAndLocatorsAreCopied)
{
    vlm_collection_t coll{};
    // The copy must not claim memory it does not own, so both ownership bits are gone in out,
    // while the unrelated 0x100 and the cardinality pass through.
    coll.cl_flags = COLL_OWNS_DATA | COLL_OWNS_TYPEINFO | 0x100;
    coll.cl_cardinality = 3;
    value v{};
    ASSERT_EQ(rcvarval(&coll, CCOLLECTIONTYPE, &v, 0, nullptr), 0);
    EXPECT_EQ(v.v_type, SQLCOLLECTION);
    vlm_collection_t out{};
    EXPECT_EQ(rvalcvar(&v, &out, CCOLLECTIONTYPE, 0, nullptr), 0);
    EXPECT_EQ(out.cl_cardinality, 3);
    EXPECT_EQ(out.cl_flags, 0x100u);
    value row = v;
    row.v_type = SQLINT;
    EXPECT_EQ(rvalcvar(&row, &out, CROWTYPE, 0, nullptr), -9602);

    loc_t loc{};
    loc.loc_type = SQLTEXT;
    loc.loc_size = 17;
    ASSERT_EQ(rcvarval(&loc, CLOCTYPE, &v, 0, nullptr), 0);
    EXPECT_EQ(v.v_type, SQLBYTES);
    loc_t back{};
    EXPECT_EQ(rvalcvar(&v, &back, CLOCTYPE, 0, nullptr), 0);
    EXPECT_EQ(back.loc_size, 17);
    value blob;
    // blob is not initialised, so nullblobval itself must set both marks of a NULL blob: the
    // indicator and the low bit of tb_flags.
    nullblobval(&blob, SQLTEXT);
    EXPECT_EQ(blob.v_ind, -1);
    EXPECT_EQ(blob.v_val.vtblob.tb_flags & 1, 1);
}

// Host variables into values.
TEST_F(ValueConvert, HostVariablesIntoValues)
{
    value v{};
    char eight[] = "abcdefgh";
    // A length of 5 takes that many characters of the 8; a length of 0 means up to the terminator.
    ASSERT_EQ(rcvarval(eight, CCHARTYPE, &v, 5, nullptr), 0);
    EXPECT_EQ(v.v_type, SQLCHAR);
    EXPECT_EQ(v.v_val.vchar.vlen, 5);
    ASSERT_EQ(rcvarval(eight, CCHARTYPE, &v, 0, nullptr), 0);
    EXPECT_EQ(v.v_val.vchar.vlen, 8);

    char empty[] = "";
    // An empty CSTRINGTYPE is NULL, and an indicator of 0 does not overrule that. The value still
    // points into the host variable, so the variable must outlive it.
    ASSERT_EQ(rcvarval(empty, CSTRINGTYPE, &v, 0, nullptr), 0);
    EXPECT_EQ(v.v_ind, -1);
    EXPECT_EQ(v.v_val.vchar.vcp, empty);
    int16_t zero = 0;
    ASSERT_EQ(rcvarval(empty, CSTRINGTYPE, &v, 0, &zero), 0);
    EXPECT_EQ(v.v_ind, -1);

    short s = -5;
    ASSERT_EQ(rcvarval(&s, CSHORTTYPE, &v, 0, nullptr), 0);
    EXPECT_EQ(v.v_val.vint, -5);
    EXPECT_EQ(v.v_prec, 0x0500);
    int i = 123;
    ASSERT_EQ(rcvarval(&i, CINTTYPE, &v, 0, nullptr), 0);
    EXPECT_EQ(v.v_type, SQLINT);
    EXPECT_EQ(v.v_val.vlng, 123);
    long l = 456;
    ASSERT_EQ(rcvarval(&l, SQLINT, &v, 0, nullptr), 0);
    EXPECT_EQ(v.v_val.vlng, 456);
    // 2^40 fits a 64-bit long but not the 32 bits of an INTEGER value, so it is refused rather
    // than cut.
    long wide = 1L << 40;
    EXPECT_EQ(rcvarval(&wide, CLONGTYPE, &v, 0, nullptr), -1215);
    int16_t neg = -1;
    ASSERT_EQ(rcvarval(&l, CLONGTYPE, &v, 0, &neg), 0);
    EXPECT_EQ(v.v_ind, -1);

    dec_t d = dec("1.5");
    ASSERT_EQ(rcvarval(&d, CDECIMALTYPE, &v, 0x0501, nullptr), 0);
    EXPECT_EQ(v.v_prec, 0x0501);
    d.dec_ndgts = 17;
    EXPECT_EQ(rcvarval(&d, CDECIMALTYPE, &v, 0x0501, nullptr), -1);

    EXPECT_EQ(rcvarval(&l, 106, &v, 0, nullptr), -1);
    EXPECT_EQ(rcvarval(&l, 99, &v, 0, nullptr), -1);
    EXPECT_EQ(rcvarval(nullptr, CLONGTYPE, &v, 0, nullptr), -1);
}

TEST_F(ValueConvert, ScalarConversionsOfText)
{
    value t = text_value("TODAY");
    int32_t today = 0;
    rtoday(&today);
    EXPECT_EQ(todate(&t), today);
    EXPECT_EQ(get_toerrno(), 0);

    value blank = text_value("   ");
    int16_t isnull = 0;
    // Blank text counts as NULL, not as zero. The flag is written on both outcomes, so the 1 from
    // the first call returns to 0 in the second.
    todblnull(&blank, &isnull);
    EXPECT_EQ(isnull, 1);
    value num = text_value("2.5");
    EXPECT_DOUBLE_EQ(todblnull(&num, &isnull), 2.5);
    EXPECT_EQ(isnull, 0);

    value far = int_value(3000000, SQLDATE);
    // The out-of-range date is still returned as it is, like the 40000 from toint below, and only
    // get_toerrno tells that it is out of range, so callers have to look there.
    EXPECT_EQ(todate(&far), 3000000);
    EXPECT_EQ(get_toerrno(), -1210);

    value big = int_value(40000);
    EXPECT_EQ(toint(&big), 40000);
    EXPECT_EQ(get_toerrno(), -1214);

    dec_t d = dec("1.2345");
    EXPECT_EQ(chkprec(&d, 0x0A02), 0);
    EXPECT_EQ(str(d), "1.23");
    dec_t wide = dec("12345.6");
    EXPECT_EQ(chkprec(&wide, 0x0402), -1);
    dec_t fl = dec("1.23456789");
    // A low byte of 0xFF means floating: the 4 is then the count of significant digits, so
    // 1.23456789 becomes 1.235.
    EXPECT_EQ(chkprec(&fl, 0x04FF), 0);
    EXPECT_EQ(str(fl), "1.235");

    // At the edges of the places a precision word leaves: the value as kept or rounded.
    struct fit {
        const char *in;
        int32_t w;
        int32_t rc;
        const char *out;
    };
    // The high byte less the low byte is the room before the point. 0x0402 leaves two digits, so
    // 99.99 fits and 100 does not; 0x0202 leaves none, and 0x0802 leaves six. Extra decimals are
    // rounded, 12.345 to 12.35, and are no error even when 0.001 becomes 0. On -1 the number is
    // unchanged.
    for (const fit &f : {fit{"99.99", 0x0402, 0, "99.99"}, fit{"100", 0x0402, -1, "100"},
                         fit{"0.5", 0x0202, 0, "0.5"}, fit{"-0.05", 0x0202, 0, "-0.05"},
                         fit{"1.5", 0x0201, 0, "1.5"}, fit{"12.5", 0x0201, -1, "12.5"},
                         fit{"12.345", 0x0502, 0, "12.35"}, fit{"0.001", 0x0202, 0, "0"},
                         fit{"123456.78", 0x0802, 0, "123456.78"}, fit{"1234567.8", 0x0802, -1, "1234567.8"},
                         fit{"0", 0x0202, 0, "0"}}) {
        dec_t v = dec(f.in);
        EXPECT_EQ(chkprec(&v, f.w), f.rc) << f.in;
        EXPECT_EQ(str(v), f.out) << f.in;
    }
}

TEST_F(ValueConvert, DatetimeAndIntervalTargets)
{
    value t = text_value("2024-02-29 10:11:12");
    dtime_t dt{};
    todatetime(&t, &dt, 0x0E0A);
    EXPECT_EQ(get_toerrno(), 0);
    EXPECT_EQ(dt.dt_qual, 0x0E0A);
    char out[DT_TEXT_SIZE];
    ASSERT_EQ(dttoasc(&dt, out), 0);
    EXPECT_STREQ(out, "2024-02-29 10:11:12");

    value bad = int_value(1);
    bad.v_type = SQLBYTES;
    todatetime(&bad, &dt, 0x0E0A);
    EXPECT_EQ(get_toerrno(), -608);
    // A refused source leaves the target NULL instead of keeping the datetime of the first
    // conversion.
    EXPECT_EQ(dt.dt_dec.dec_pos, DEC_POS_NULL);

    value iv = text_value("5 10:00:00");
    intrvl_t in{};
    tointerval(&iv, &in, 0x084A);
    EXPECT_EQ(get_toerrno(), 0);
    value bool_v = text_value("\1", SQLBOOL);
    tointerval(&bool_v, &in, 0x084A);
    EXPECT_EQ(get_toerrno(), -1260);
}

// The INTEGER conversions against the machine's own: a random long through a value into a
// host long, a double and decimal text agree with the C library.
TEST_F(ValueConvert, RandomIntegersAgreeWithTheMachine)
{
    // The fixed seed repeats the same numbers on every run, so a failure can be reproduced.
    std::mt19937 gen(20);
    // INT32_MIN is excluded because it is the NULL form of an INTEGER, not a number.
    std::uniform_int_distribution<int32_t> pick(-2147483647, 2147483647);
    for (int k = 0; k < 2000; ++k) {
        const int32_t x = pick(gen);
        value v = int_value(x);
        long l = 0;
        ASSERT_EQ(rvalcvar(&v, &l, CLONGTYPE, 0, nullptr), 0);
        ASSERT_EQ(l, x);
        double d = 0;
        ASSERT_EQ(rvalcvar(&v, &d, CDOUBLETYPE, 0, nullptr), 0);
        // Exact equality is right here: a double holds every 32-bit integer without rounding.
        ASSERT_EQ(d, static_cast<double>(x));
        char text[16];
        ASSERT_EQ(rvalcvar(&v, text, CSTRINGTYPE, sizeof text, nullptr), 0);
        ASSERT_EQ(std::string(text), std::to_string(x));
        value back = text_value(text);
        ASSERT_EQ(tolong(&back), x);
    }
}

} // namespace
