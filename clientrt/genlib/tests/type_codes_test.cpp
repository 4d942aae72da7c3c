// The mappings between SQL and C host type codes, host object sizes and alignments, display
// widths, type names and the NULL form of each host type.
#include "numtext_fixture.h"

#include "genlib/value_types.h"
#include "typed_value.h"

#include <cstring>
#include <string>

namespace {

using namespace vlm_sql;

// The name parser upshifts through the runtime's case tables.
class TypeNames : public numtext_test::NumText {};

// Drives the SQL codes of the table through both mappings. Several SQL types share one host type,
// so the way back is not an inverse: SQLSERIAL goes to CLONGTYPE, which comes back as SQLINT, and
// SQLSET comes back as SQLCOLLECTION.
TEST(TypeCodes, SqlToHostAndBack)
{
    struct row {
        int32_t code, c, back;
    };
    const row rows[] = {
        {SQLCHAR, CCHARTYPE, SQLCHAR},          {SQLSMALLINT, CSHORTTYPE, SQLSMALLINT},
        {SQLINT, CLONGTYPE, SQLINT},            {SQLFLOAT, CDOUBLETYPE, SQLFLOAT},
        {SQLSMALLFLOAT, CFLOATTYPE, SQLSMALLFLOAT}, {SQLDECIMAL, CDECIMALTYPE, SQLDECIMAL},
        {SQLSERIAL, CLONGTYPE, SQLINT},         {SQLDATE, CDATETYPE, SQLDATE},
        {SQLMONEY, CMONEYTYPE, SQLMONEY},       {SQLDATETIME, CDATETIMETYPE, SQLDATETIME},
        {SQLBYTES, CLOCTYPE, SQLBYTES},         {SQLTEXT, CLOCTYPE, SQLBYTES},
        {SQLVARCHAR, CVARCHARTYPE, SQLVARCHAR}, {SQLINTERVAL, CINTERVALTYPE, SQLINTERVAL},
        {SQLNCHAR, CCHARTYPE, SQLCHAR},         {SQLNVCHAR, CVARCHARTYPE, SQLVARCHAR},
        {SQLINT8, CINT8TYPE, SQLINT8},          {SQLSERIAL8, CINT8TYPE, SQLINT8},
        {SQLSET, CCOLLECTIONTYPE, SQLCOLLECTION}, {SQLLIST, CCOLLECTIONTYPE, SQLCOLLECTION},
        {SQLROW, CROWTYPE, SQLROW},             {SQLUDTVAR, CVARBINARYTYPE, SQLUDTVAR},
        {SQLUDTFIXED, CFIXEDBINARYTYPE, SQLUDTFIXED}, {SQLREFSER8, CINT8TYPE, SQLINT8},
        {SQLLVARCHAR, CLVARCHARTYPE, SQLLVARCHAR}, {SQLSENDRECV, CVARBINARYTYPE, SQLUDTVAR},
        {SQLBOOL, CBOOLEANTYPE, SQLBOOL},
    };
    for (const row &r : rows) {
        EXPECT_EQ(rtoctype(r.code), r.c) << r.code;
        EXPECT_EQ(rtosqltype(r.c), r.back) << r.c;
        // A SQL code given to rtosqltype stays as it is: SQLSERIAL gives SQLSERIAL here, not
        // SQLINT.
        EXPECT_EQ(rtosqltype(r.code), r.code) << r.code;
    }
    // Codes outside the tables, the unassigned SQL codes and the int host code.
    const row odd[] = {{SQLNULL, -1, SQLNULL}, {SQLROWREF, -1, SQLROWREF}, {30, -1, 30},
                       {SQLIMPEXP, -1, SQLIMPEXP}, {SQLUDRDEFAULT, -1, SQLUDRDEFAULT},
                       {SQLDBSENDRECV, 0, SQLDBSENDRECV}, {SQLSRVSENDRECV, 0, SQLSRVSENDRECV},
                       {CINTTYPE, CLONGTYPE, SQLINT}, {200, 200, -1}, {-5, -5, -1},
                       {106, 106, -1}, {125, 125, -1}};
    // The third column is read differently here: it is rtosqltype of the code itself, not of the
    // host type in the second column. So 200 stays 200 on the way to a host type but gives -1 on
    // the way to a SQL type.
    for (const row &r : odd) {
        EXPECT_EQ(rtoctype(r.code), r.c) << r.code;
        EXPECT_EQ(rtosqltype(r.code), r.back) << r.code;
    }
    EXPECT_EQ(rtosqltype(CFILETYPE), SQLBYTES);
    EXPECT_EQ(rtosqltype(CSTRINGTYPE), SQLCHAR);
    EXPECT_EQ(rtosqltype(CLVARCHARPTRTYPE), SQLLVARCHAR);
}

TEST(TypeCodes, SizesAndAlignmentsOfHostObjects)
{
    // align_of_5 is the offset 5 rounded up to the alignment of the type: 5 means no alignment, 6
    // a multiple of two, and 8 a multiple of four or eight, which this column cannot tell apart.
    // The two opaque types expect 0 instead.
    struct row {
        int32_t type, length, size, align_of_5;
    };
    const int32_t lp = static_cast<int32_t>(sizeof(long));
    // Text sizes include a terminator, so SQLCHAR of 10 takes 11 bytes, but CFIXCHARTYPE has none
    // and 7 stays 7. A SQLVARCHAR length is reduced to its low byte first: 0x1234 gives 0x34,
    // which is 52, and one more makes 53. SQLNOTNULLABLE is not masked off here, so SQLINT with
    // that flag has size 0, although rtypname ignores the flag.
    const row rows[] = {
        {SQLCHAR, 10, 11, 5},           {CSTRINGTYPE, 3, 4, 5},
        {CFILETYPE, 9, 10, 8},          {SQLSMALLINT, 0, 2, 6},
        {CSHORTTYPE, 0, 2, 6},          {CINTTYPE, 0, 4, 8},
        // The host's long, and the SQL integers it holds, take the long's width.
        {CLONGTYPE, 0, lp, 8},          {SQLINT, 0, lp, 8},
        {SQLSERIAL, 0, lp, 8},          {CFLOATTYPE, 0, 4, 8},
        {CDATETYPE, 0, 4, 8},           {CDOUBLETYPE, 0, 8, 8},
        {SQLDECIMAL, 0, static_cast<int32_t>(sizeof(dec_t)), 6},
        {CMONEYTYPE, 0, static_cast<int32_t>(sizeof(dec_t)), 6},
        {CDATETIMETYPE, 0, static_cast<int32_t>(sizeof(dtime_t)), 6},
        {SQLINTERVAL, 0, static_cast<int32_t>(sizeof(intrvl_t)), 6},
        {CLOCTYPE, 0, static_cast<int32_t>(sizeof(loc_t)), 8},
        {SQLTEXT, 0, static_cast<int32_t>(sizeof(loc_t)), 8},
        {SQLVARCHAR, 0x1234, 53, 5},    {CVARCHARTYPE, 20, 21, 5},
        {CINT8TYPE, 0, 12, 8},          {SQLLIST, 0, static_cast<int32_t>(sizeof(vlm_collection_t)), 8},
        {SQLUDTVAR, 40, 40, 0},         {CFIXEDBINARYTYPE, 7, 7, 0},
        {CFIXCHARTYPE, 7, 7, 5},        {SQLBOOL, 0, 1, 5},
        {SQLNULL, 5, 0, 5},             {SQLINT | SQLNOTNULLABLE, 0, 0, 5},
        {106, 4, 0, 5},                 {CCOLLECTIONTYPE, 0, 0, 5},
    };
    for (const row &r : rows) {
        EXPECT_EQ(rtypmsize(r.type, r.length), r.size) << r.type;
        EXPECT_EQ(rtypalign(5, r.type), r.align_of_5) << r.type;
    }
    EXPECT_EQ(rtypalign(16, CDOUBLETYPE), 16);
}

TEST_F(TypeNames, NamesAndNameParsing)
{
    EXPECT_STREQ(rtypname(SQLINT), "integer");
    EXPECT_STREQ(rtypname(SQLINT | SQLNOTNULLABLE), "integer");
    EXPECT_STREQ(rtypname(SQLNULL), "");
    EXPECT_STREQ(rtypname(SQLREFSER8), "");
    EXPECT_STREQ(rtypname(SQLIMPEXPBIN), "import/export binary");
    EXPECT_STREQ(rtypname(SQLSRVSENDRECV), "srvsend/srvreceive");
    EXPECT_STREQ(rtypname(51), "");
    EXPECT_STREQ(rtypname(SQLUDTVAR), "variable udt");
    EXPECT_STREQ(rtypxname(SQLUDRDEFAULT, 44), "sendreceive");
    EXPECT_STREQ(rtypxname(SQLINT, 44), "integer");
    EXPECT_STREQ(rtypxname(SQLREFSER8, 3), "");

    // The last column is the buffer once rtypcode has run: the text is upshifted in place, even
    // when the name is unknown and the result is -1, as for bigint. This is why the loop parses a
    // writable copy.
    struct row {
        const char *text;
        int32_t code;
        const char *after;
    };
    const row rows[] = {
        {"integer", SQLINT, "INTEGER"}, {"Int", SQLINT, "INT"}, {"character", SQLCHAR, "CHARACTER"},
        {"serial8", SQLSERIAL8, "SERIAL8"}, {"NULL", SQLNULL, "NULL"}, {"lvarchar", SQLLVARCHAR, "LVARCHAR"},
        {"char(10)", -1, "CHAR(10)"}, {"bigint", -1, "BIGINT"}, {"", -1, ""},
    };
    for (const row &r : rows) {
        char buf[32];
        std::strcpy(buf, r.text);
        EXPECT_EQ(rtypcode(buf), r.code) << r.text;
        EXPECT_STREQ(buf, r.after);
    }
    EXPECT_EQ(rtypcode(nullptr), -1);
}

// NULL forms, tested on a buffer that starts as all bytes 0x55.
TEST(TypeCodes, NullFormOfEachHostType)
{
    struct row {
        int32_t type;
        size_t bytes;      // bytes the NULL form writes, counted from the start
    };
    const row rows[] = {
        {CCHARTYPE, 1}, {CFIXCHARTYPE, 1}, {CSTRINGTYPE, 1}, {CVARCHARTYPE, 1}, {CFILETYPE, 1},
        {CLVARCHARTYPE, 1}, {CSHORTTYPE, sizeof(short)}, {CINTTYPE, sizeof(int)},
        {CLONGTYPE, sizeof(long)}, {CDATETYPE, 4}, {CFLOATTYPE, 4}, {CDOUBLETYPE, 8},
        {SQLFLOAT, 8}, {SQLSMALLFLOAT, 4}, {CBOOLEANTYPE, 1}, {SQLINT, sizeof(long)},
    };
    for (const row &r : rows) {
        unsigned char buf[16];
        // A fill of 0x55 is not the NULL form of a listed type, so the first risnull must say 0,
        // and the same pattern shows afterwards which bytes rsetnull left alone.
        std::memset(buf, 0x55, sizeof buf);
        EXPECT_EQ(risnull(r.type, buf), 0) << r.type;
        EXPECT_EQ(rsetnull(r.type, buf), 0);
        EXPECT_EQ(risnull(r.type, buf), 1) << r.type;
        // Nothing past the host object is written.
        for (size_t i = r.bytes; i < sizeof buf; ++i)
            ASSERT_EQ(buf[i], 0x55) << r.type << " byte " << i;
    }
    long l = 0;
    rsetnull(CLONGTYPE, &l);
    // The NULL of a host long is the 32-bit minimum even where long has 64 bits, so LONG_MIN is
    // not the value to compare with.
    EXPECT_EQ(l, INT32_MIN);

    dtime_t dt{};
    dt.dt_qual = 0x0E0A;
    dt.dt_dec.dec_pos = 1;
    dt.dt_dec.dec_ndgts = 3;
    rsetnull(CDATETIMETYPE, &dt);
    EXPECT_EQ(dt.dt_qual, 0x0E0A);
    EXPECT_EQ(dt.dt_dec.dec_pos, -1);
    EXPECT_EQ(dt.dt_dec.dec_ndgts, 0);
    EXPECT_EQ(risnull(SQLDATETIME, &dt), 1);

    vlm_int8_t i8{{5, 6}, INT8_SIGN_POS};
    rsetnull(SQLINT8, &i8);
    EXPECT_EQ(i8.data[0] | i8.data[1], 0u);
    EXPECT_EQ(risnull(CINT8TYPE, &i8), 1);

    vlm_collection_t coll{};
    // A bit set beforehand shows that rsetnull adds its own bit, 4, to the flags rather than
    // replacing them: 0x100 becomes 0x104.
    coll.cl_flags = 0x100;
    EXPECT_EQ(risnull(CROWTYPE, &coll), 0);
    rsetnull(SQLSET, &coll);
    EXPECT_EQ(coll.cl_flags, 0x104u);

    vlm_Varlena vl{};
    // VL_REALLOC describes the buffer, not the value, so it has to stay set beside VL_NULL; a NULL
    // variable can then still grow in a later conversion.
    vl.vl_flags = VL_REALLOC;
    rsetnull(CVARBINARYTYPE, &vl);
    EXPECT_EQ(vl.vl_flags, VL_REALLOC | VL_NULL);
    EXPECT_EQ(risnull(CLVARCHARPTRTYPE, &vl), 1);

    loc_t loc{};
    rsetnull(SQLBYTES, &loc);
    EXPECT_EQ(loc.loc_indicator, -1);
    EXPECT_EQ(risnull(CLOCTYPE, &loc), 1);

    dec_t d = dectest::dec("1.5");
    rsetnull(CMONEYTYPE, &d);
    EXPECT_EQ(risnull(SQLDECIMAL, &d), 1);

    // Types without a NULL form.
    unsigned char raw[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    // For these types rsetnull returns 0 without writing and risnull answers 0, so a caller cannot
    // learn from the status that no NULL was stored.
    EXPECT_EQ(risnull(CFIXEDBINARYTYPE, raw), 0);
    EXPECT_EQ(rsetnull(SQLNULL, raw), 0);
    EXPECT_EQ(risnull(SQLDBSENDRECV, raw), 0);
    EXPECT_EQ(raw[0], 0xFF);
}

class TypeWidth : public numtext_test::NumText {};

TEST_F(TypeWidth, DisplayWidthsByTypeAndLength)
{
    struct row {
        int32_t type, n, width;
    };
    // For DECIMAL the high byte of n is the digit count and the low byte the scale: 0x0A02 is 10
    // digits plus sign and point, 12. With 0x0202 all digits are decimals, so a leading zero is
    // added too and 2 becomes 5. Datetime 0x0E0A is as wide as 2024-02-29 10:11:12, which is 19.
    // SQLVARCHAR is capped, not masked: 300 gives 255, while its low byte would give 44.
    const row rows[] = {
        {SQLCHAR, 30, 30},          {SQLSMALLINT, 0, 6},         {SQLINT, 0, 11},
        {SQLSERIAL, 0, 11},         {SQLFLOAT, 0, 14},           {SQLSMALLFLOAT, 0, 14},
        {SQLINT8, 0, 20},           {SQLBOOL, 0, 1},             {SQLDECIMAL, 0x0A02, 12},
        {SQLDECIMAL, 0x0202, 5},    {SQLDECIMAL, 0x10FF, 23},    {SQLDATETIME, 0x0E0A, 19},
        {SQLDATETIME, 0x110D, 23},  {SQLINTERVAL, 0x084A, 12},   {SQLVARCHAR, 300, 255},
        {SQLVARCHAR, 20, 20},       {SQLINT | SQLNOTNULLABLE, 0, 11}, {SQLNULL, 9, 0},
        // The default locale puts "$" before money.
        {SQLMONEY, 0x0A02, 13},
    };
    for (const row &r : rows)
        EXPECT_EQ(rtypwidth(r.type, r.n), r.width) << r.type << " " << r.n;
}

TEST_F(TypeWidth, MoneyCountsTheCurrencySymbols)
{
    // US$ stands before the point and is three characters wide, so the DECIMAL widths 12 and 5
    // grow to 15 and 8.
    env.set("DBMONEY", "US$.");
    EXPECT_EQ(rtypwidth(SQLMONEY, 0x0A02), 15);
    EXPECT_EQ(rtypwidth(SQLMONEY, 0x0202), 8);
}

TEST_F(TypeWidth, DateIsTheWidthOfItsFormat)
{
    env.set("DBDATE", "MDY4/");
    EXPECT_EQ(rtypwidth(SQLDATE, 0), 10);
}

TEST_F(TypeWidth, DatetimeUnderZqDatetimeIsEighty)
{
    // The width becomes 80 and is not measured from the format, since %Y alone would produce only
    // 4 characters.
    env.set("ZQ_DATETIME", "%Y");
    EXPECT_EQ(rtypwidth(SQLDATETIME, 0x0E0A), 80);
}

} // namespace
