// Host variables of descriptor items on their way to and from the server: the NULL rules of
// values and of packed column data, indicator variables of any host type, one host
// variable into another, the fast packing path of insert cursors against the general one,
// the packed sizes of column types, and the count of parameter markers.
#include "numtext_fixture.h"

#include "core/tcb.h"
#include "genlib/packed_forms.h"
#include "sqlca.h"
#include "sqlcursor.h"
#include "sqlrt/sqli_conn.h"
#include "sqlrt/wire/sqlitcb.h"
#include "typed_value.h"

#include <cstring>
#include <string>

namespace {

using namespace vlm_sql;
using dectest::dec;
using dectest::str;

// Calls the routines that carry host variables to and from packed column data, on hand-built
// items, and compares the returned status, the sqlca code and the exact bytes. The fixture gives
// the thread a current connection, whose settings steer the packing, and its packing helper clears
// the sqlca before the call, so a code read afterwards belongs to that call. Output buffers are
// prefilled with 0xEE, so a byte still holding 0xEE was not written. Most tests walk a table of
// cases whose expected bytes are written as hex digits.
std::string hex(const char *digits)
{
    std::string out;
    // Holds the first digit of a pair, or -1 between pairs. Blanks skip past it, so "03 616263"
    // may be grouped freely; an unpaired last digit would not reach the output.
    int hi = -1;
    for (const char *p = digits; *p != '\0'; ++p) {
        if (*p == ' ')
            continue;
        // Or-ing 0x20 folds upper case into lower: 'F' (0x46) becomes 'f' (0x66) and gives 15. The
        // input must hold just hex digits and blanks.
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

sqlvar_struct item(int32_t type, void *obj, int32_t len, int16_t *ind = nullptr)
{
    // The item borrows obj and ind, so both must outlive it. The indicator's type, pointer and
    // length fields stay zero here; a test of other indicator types fills them in itself.
    sqlvar_struct s{};
    s.sqltype = static_cast<int16_t>(type);
    s.sqldata = static_cast<char *>(obj);
    s.sqllen = len;
    s.sqlind = ind;
    return s;
}

int32_t sqlcode() { return fnsqlca()->sqlcode; }

// A current connection for the thread whose ANSI-database mark and VARCHAR mode a test chooses;
// the thread is left without one afterwards.
class HostVars : public numtext_test::NumText {
protected:
    void SetUp() override
    {
        NumText::SetUp();
        // Kept for the calls that take the thread's control block as an argument.
        t = rt_check_alltcb();
        ASSERT_NE(rt_check_sqli(), nullptr);
        rt_check_sqli()->cur_conn = &conn;
        set_fltmode_tcb(0, t);
    }
    void TearDown() override
    {
        // conn is a member of the fixture and dies with it, so the thread's pointer to it has to
        // go first or it would dangle into the next test.
        rt_check_sqli()->cur_conn = nullptr;
        // HostToHost writes this thread-wide mode, so it is put back for the tests that follow.
        rt_check_sqli()->cobol_mode = 0;
        NumText::TearDown();
    }
    // Packs the item for a column into a buffer prefilled with 0xEE.
    int32_t pack(sqlvar_struct s, int32_t ct, int32_t cl, std::string *out, size_t size = 32)
    {
        // The buffer must be longer than the packed form by at least one byte, because the callers
        // also compare the 0xEE that follows it. The item arrives by value, but the object behind
        // its sqldata is still the caller's.
        std::string buf(size, '\xEE');
        _sqclrca(rt_check_sqli());
        const int32_t rc = _sqhostpack(nullptr, &s, buf.data(), ct, cl, t, 0, 0, 0);
        *out = buf;
        return rc;
    }
    alltcb *t = nullptr;
    sqli_connection conn{};
};

// An empty CSTRINGTYPE text with indicator 0 is NULL as a value but a present empty text when
// packed for a CHAR column; without an indicator it is NULL both ways.
TEST_F(HostVars, NullRulesOfValuesAndPackedData)
{
    char empty[8] = "";
    int16_t zero = 0;
    value v{};
    sqlvar_struct s = item(CSTRINGTYPE, empty, 8, &zero);
    ASSERT_EQ(_sqhostval(&s, &v), 0);
    // The value form takes the empty text for NULL although the indicator says 0.
    EXPECT_EQ(v.v_ind, -1);
    std::string out;
    EXPECT_EQ(pack(s, SQLCHAR, 4, &out), 0);
    // Four blanks are a present empty CHAR(4); the fifth byte shows that the packing stopped at
    // the column's width.
    EXPECT_EQ(out.substr(0, 5), "    \xEE");
    s.sqlind = nullptr;
    EXPECT_EQ(pack(s, SQLCHAR, 4, &out), 0);
    // A NULL CHAR is a zero byte followed by blanks. The explicit length 5 is needed because the
    // literal starts with a zero byte and would otherwise make an empty string.
    EXPECT_EQ(out.substr(0, 5), std::string("\0   \xEE", 5));
    // INT32_MIN is the NULL form of a long host variable. Unlike the empty text above, it stays
    // NULL under indicator 0 and packs as INTEGER's NULL, high byte first.
    long null_long = INT32_MIN;
    s = item(CLONGTYPE, &null_long, 0, &zero);
    EXPECT_EQ(pack(s, SQLINT, 0, &out), 0);
    EXPECT_EQ(out.substr(0, 4), hex("80000000")) << "indicator 0 on a number's NULL form";
}

// Indicator variables of long and DECIMAL type read as 16-bit indicators.
TEST_F(HostVars, IndicatorVariables)
{
    // An ordinary value, so a NULL result below can come from the indicator alone.
    long x = 5;
    struct row {
        const char *why;
        int32_t itype;
        long lval;
        const char *dval;
        int16_t want;
    };
    // The sign decides: a negative indicator makes the value NULL, while 200 and 12 leave it
    // present. _sqhostind returns the number itself, and _sqhostval reduces it to -1 or 0 in
    // v_ind.
    const row rows[] = {
        {"a long of 200 is no NULL", CLONGTYPE, 200, nullptr, 200},
        {"a long of -1 is NULL", CLONGTYPE, -1, nullptr, -1},
        {"a DECIMAL of -1 is NULL", CDECIMALTYPE, 0, "-1", -1},
        {"a DECIMAL of 12", CDECIMALTYPE, 0, "12", 12},
    };
    for (const row &r : rows) {
        long l = r.lval;
        dec_t d = r.dval != nullptr ? dec(r.dval) : dec_t{};
        void *obj = r.itype == CLONGTYPE ? static_cast<void *>(&l) : static_cast<void *>(&d);
        // Starts at 99, which no row expects, so an indicator that was not stored would fail the
        // comparison.
        int16_t ind = 99;
        EXPECT_EQ(_sqhostind(r.itype, obj, r.itype == CLONGTYPE ? 8 : 22, &ind), 0) << r.why;
        EXPECT_EQ(ind, r.want) << r.why;
        // sqlind stays null here, so the indicator is reached through sqlitype, sqlidata and
        // sqlilen.
        sqlvar_struct s = item(CLONGTYPE, &x, 0);
        s.sqlitype = static_cast<int16_t>(r.itype);
        s.sqlidata = static_cast<char *>(obj);
        s.sqlilen = 8;
        value v{};
        ASSERT_EQ(_sqhostval(&s, &v), 0) << r.why;
        EXPECT_EQ(v.v_ind, r.want < 0 ? -1 : 0) << r.why;
    }
    int16_t untouched = 7;
    EXPECT_EQ(_sqhostind(CLONGTYPE, &x, 0, &untouched), 0);
    EXPECT_EQ(untouched, 7) << "a length of 0 reads nothing";
}

// Indicator values stored into indicator variables of any host type.
TEST_F(HostVars, IndicatorStores)
{
    dec_t d{};
    EXPECT_EQ(_sqindhost(-1, CDECIMALTYPE, &d, 22), 0);
    EXPECT_EQ(str(d), "-1") << "only -32768 is a SMALLINT's NULL";
    EXPECT_EQ(_sqindhost(-32768, CDECIMALTYPE, &d, 22), 0);
    EXPECT_TRUE(risnull(CDECIMALTYPE, &d));
    int16_t sh = 0;
    EXPECT_EQ(_sqindhost(100000, CSHORTTYPE, &sh, 2), 0);
    // The store keeps the low 16 bits: 100000 is 0x186A0, which leaves 0x86A0, or -31072 as a
    // signed short.
    EXPECT_EQ(sh, static_cast<int16_t>(100000 & 0xFFFF));
    sh = 3;
    EXPECT_EQ(_sqindhost(-1, CSHORTTYPE, &sh, 0), 0);
    EXPECT_EQ(sh, 3) << "a length of 0 stores nothing";
    long l = 0;
    EXPECT_EQ(_sqindhost(-70000, CLONGTYPE, &l, 8), 0);
    // -70000 does not fit 16 bits, so this shows that a long target receives the full number.
    EXPECT_EQ(l, -70000);
    int i = 0;
    EXPECT_EQ(_sqindhost(-2, CINTTYPE, &i, 4), 0);
    EXPECT_EQ(i, -2);
    char fixed[2];
    EXPECT_EQ(_sqindhost(1000, CFIXCHARTYPE, fixed, 2), -456) << "four digits in two columns";
    char text[8];
    EXPECT_EQ(_sqindhost(1000, CCHARTYPE, text, 8), 0);
    // The length 8 counts the terminator: four digits, three blanks and the zero byte.
    EXPECT_STREQ(text, "1000   ") << "CCHARTYPE is blank-padded";
}

// One host variable into another, with every error in the sqlca.
TEST_F(HostVars, HostToHost)
{
    long l = 42;
    char text[8];
    EXPECT_EQ(_sqhosthost_tcb(&l, CLONGTYPE, 0, text, CCHARTYPE, 8, t), 0);
    // The same padding rule as for indicators: seven characters and a terminator fill the eight
    // bytes. The source length may be 0 because a long's size follows from its type.
    EXPECT_STREQ(text, "42     ");
    struct row {
        const char *why;
        int32_t ts, tt;
        int32_t cobol;
        int32_t status;
    };
    char src[] = "abc";
    // The status is expected both as the return value and in the sqlca. Four rows are refused for
    // their types with -486; "abc" into a long has valid types and fails in the conversion itself
    // with -1213.
    const row rows[] = {
        {"host type -1", -1, CCHARTYPE, 0, -486},
        {"target type -1", CCHARTYPE, -1, 0, -486},
        {"a COBOL type outside COBOL mode", 201, CCHARTYPE, 0, -486},
        {"text that is no number", CCHARTYPE, CLONGTYPE, 0, -1213},
        {"a host type without a value form", 106, CCHARTYPE, 0, -486},
    };
    for (const row &r : rows) {
        rt_check_sqli()->cobol_mode = static_cast<int16_t>(r.cobol);
        // Without this a code left by the previous row could pass for this row's.
        _sqclrca(rt_check_sqli());
        // Serves as eight raw bytes for either target type, matching the length 8 passed below.
        long out = 0;
        EXPECT_EQ(_sqhosthost_tcb(src, r.ts, 4, &out, r.tt, 8, t), r.status) << r.why;
        EXPECT_EQ(sqlcode(), r.status) << r.why;
    }
}

// A host variable written as packed data: a NULL text becomes a present empty one when asked.
TEST_F(HostVars, HostData)
{
    char empty[4] = "";
    std::string out(8, '\xEE');
    // The last argument asks for a present empty text, so the length byte is 00. The six bytes
    // compared are that length byte and the column's width of 5.
    EXPECT_EQ(_sqhostdata(empty, SQLCHAR, 4, out.data(), SQLVARCHAR, 5, 1), 0);
    EXPECT_EQ(out.substr(0, 6), hex("00 0000000000"));
    EXPECT_EQ(_sqhostdata(empty, SQLCHAR, 4, out.data(), SQLVARCHAR, 5, 0), 0);
    // With the argument at 0 the text is NULL, which a VARCHAR writes as length 1 and a single
    // zero byte; the rest of the width is zero-filled.
    EXPECT_EQ(out.substr(0, 6), hex("01 0000000000"));
    _sqclrca(rt_check_sqli());
    // The same NULL is an error once the column type carries SQLNOTNULLABLE.
    EXPECT_EQ(_sqhostdata(empty, SQLCHAR, 4, out.data(), SQLVARCHAR | SQLNOTNULLABLE, 5, 0), -1225);
    EXPECT_EQ(sqlcode(), -1225);
}

// Packing an input variable: the fast path when the column's type is the variable's natural
// one, the general path otherwise, with their errors.
TEST_F(HostVars, Packing)
{
    long seven = 7, null_long = INT32_MIN;
    int16_t minus_two = -2, null_ind = -1;
    double one = 1.0;
    char ten[] = "abcdefghij", abc[] = "abc", fixed[] = "ab   ";
    dec_t big = dec("12345.678"), small = dec("123.456");
    dtime_t when{};
    // The qualifier has to be set before dtcvasc, which reads the text according to it.
    when.dt_qual = 0x0E0A;
    ASSERT_EQ(dtcvasc("2024-01-02 03:04:05", &when), 0);
    struct row {
        const char *why;
        sqlvar_struct s;
        int32_t ct, cl;
        int32_t ansi, varchar_mode;
        std::string bytes;   // the bytes written, then a sentinel that stays
        // Kept apart because failures differ: -1279 and -1226 are returned as they are, while
        // -1225, -415 and -1213 stand in the sqlca behind a return value of -1.
        int32_t status, code;
    };
    // 0x0502 is DECIMAL(5,2), precision in the high byte and scale in the low one. 123.456 rounds
    // to 123.46 and packs as C2 01 17 2E: an exponent byte, then the base-100 digits 1, 23 and 46.
    // 12345.678 needs five digits before the point where the column has three, hence -1226. For
    // VARCHAR the low byte of 0x0103 is the maximum, so ten letters are cut to three.
    const row rows[] = {
        {"long into INTEGER", item(CLONGTYPE, &seven, 8), SQLINT, 0, 0, 0, hex("00000007"), 0, 0},
        {"the long NULL", item(CLONGTYPE, &null_long, 8), SQLINT, 0, 0, 0, hex("80000000"), 0, 0},
        {"short into SMALLINT", item(CSHORTTYPE, &minus_two, 2), SQLSMALLINT, 0, 0, 0, hex("FFFE"), 0, 0},
        {"indicator -1", item(CSHORTTYPE, &minus_two, 2, &null_ind), SQLSMALLINT, 0, 0, 0, hex("8000"), 0, 0},
        {"double into FLOAT", item(CDOUBLETYPE, &one, 8), SQLFLOAT, 0, 0, 0, hex("000000000000F03F"), 0, 0},
        {"a text cut to its CHAR column", item(CCHARTYPE, ten, 11), SQLCHAR, 5, 0, 0, "abcde", 0, 0},
        {"the cut refused on an ANSI connection", item(CCHARTYPE, ten, 11), SQLCHAR, 5, 1, 0, "", -1279, -1279},
        {"a fixed-width text", item(CFIXCHARTYPE, fixed, 5), SQLCHAR, 5, 0, 0, "ab   ", 0, 0},
        {"DECIMAL rounded to its column", item(CDECIMALTYPE, &small, 22), SQLDECIMAL, 0x0502, 0, 0,
         hex("C201172E"), 0, 0},
        {"DECIMAL beyond its column", item(CDECIMALTYPE, &big, 22), SQLDECIMAL, 0x0502, 0, 0, "", -1226, -1226},
        {"VARCHAR at the column's full width", item(CVARCHARTYPE, abc, 4), SQLVARCHAR, 10, 0, 0,
         hex("03 616263 00000000000000"), 0, 0},
        {"VARCHAR with its own length", item(CVARCHARTYPE, abc, 4), SQLVARCHAR, 10, 0, 1,
         hex("03 616263"), 0, 0},
        {"VARCHAR NULL with its own length", item(CVARCHARTYPE, abc, 4, &null_ind), SQLVARCHAR, 10, 0, 1,
         hex("01 00"), 0, 0},
        {"VARCHAR cut to its maximum", item(CVARCHARTYPE, ten, 11), SQLVARCHAR, 0x0103, 0, 0,
         hex("03 616263"), 0, 0},
        {"DATETIME: the general path", item(CDATETIMETYPE, &when, 24), SQLDATETIME, 0x0E0A, 0, 0,
         hex("C7 1418 01 02 03 04 05"), 0, 0},
        {"DATETIME extended to its column", item(CDATETIMETYPE, &when, 24), SQLDATETIME, 0x0804, 0, 0,
         hex("C7 1418 01 02"), 0, 0},
        {"long into DECIMAL: the general path", item(CLONGTYPE, &seven, 8), SQLDECIMAL, 0x0502, 0, 0,
         hex("C1070000"), 0, 0},
        {"NULL into a column refusing it", item(CLONGTYPE, &seven, 8, &null_ind), SQLINT | SQLNOTNULLABLE,
         0, 0, 0, "", -1, -1225},
        {"a host type that cannot be sent", item(106, &seven, 8), SQLINT, 0, 0, 0, "", -1, -415},
        {"text into INTEGER that is no number", item(CCHARTYPE, abc, 4), SQLINT, 0, 0, 0, "", -1, -1213},
    };
    for (const row &r : rows) {
        // Both settings are written for each row so that none carries over. With warn2 at 1 the
        // cut to CHAR(5) is refused; at 0 "abcde" is sent. With pad_varchar at 1 "abc" takes four
        // bytes, at 0 the full eleven.
        conn.warn2 = static_cast<int16_t>(r.ansi);
        conn.pad_varchar = r.varchar_mode;
        std::string out;
        EXPECT_EQ(pack(r.s, r.ct, r.cl, &out), r.status) << r.why;
        EXPECT_EQ(sqlcode(), r.code) << r.why;
        // A failed row promises nothing about the buffer, so the bytes are compared on success
        // alone, with one sentinel byte more than expected.
        if (r.status == 0) {
            EXPECT_EQ(out.substr(0, r.bytes.size() + 1), r.bytes + "\xEE") << r.why;
        }
    }
    EXPECT_EQ(str(small), "123.456") << "the host variable is left as it was";

    // With an insert cursor the error goes through the cursor's report of a failed PUT.
    vlm_cursor_t cursor{};
    // A zeroed cursor is enough here, since the host type is refused and out is not looked at
    // afterwards.
    sqlvar_struct bad = item(106, &seven, 8);
    char out[8];
    _sqclrca(rt_check_sqli());
    EXPECT_EQ(_sqhostpack(&cursor, &bad, out, SQLINT, 0, t, 0, 0, 0), -1);
    EXPECT_EQ(sqlcode(), -415);
}

// The packed size and the length word of each column type.
TEST_F(HostVars, PackedLengths)
{
    struct row {
        int32_t df, dt, t, dl, n, w;
        int32_t word, bytes;
    };
    // DECIMAL(5,2) takes 4 bytes, one for the exponent and three base-100 digits, as in the
    // packing test. A VARCHAR of 300 is held to 255 and gains its length byte, giving 256. Where a
    // VARCHAR row has both dl 99 and n 20, n decides: 20 and 21.
    const row rows[] = {
        {0, 0, SQLDECIMAL, 0, 0, 0, 0x20FF, 18},
        {1, SQLDECIMAL, SQLDECIMAL, 0x0502, 0, 0, 0x0502, 4},
        {0, 0, SQLVARCHAR, 0, 300, 0, 255, 256},
        {0, 0, SQLNVCHAR, 0, 20, 0, 20, 21},
        {1, SQLVARCHAR, SQLVARCHAR, 99, 20, 0, 20, 21},
        {0, 0, SQLCHAR, 0, 12, 0, 12, 12},
        {0, 0, SQLDATETIME, 0, 0, 0x0E0A, 0x0E0A, 8},
        {0, 0, SQLINT8, 0, 0, 0, 10, 10},
        {0, 0, SQLBYTES, 0, 0, 0, 56, 56},
        {0, 0, SQLLVARCHAR, 0, 9, 0, 0, 0},
        {1, SQLINT, SQLINT, 4, 0, 0, 4, 4},
    };
    for (const row &r : rows) {
        int32_t word = -7;
        EXPECT_EQ(rtyppacklen(r.df, r.dt, r.t, r.dl, r.n, r.w, &word), r.bytes) << rtypname(r.t);
        EXPECT_EQ(word, r.word) << rtypname(r.t);
    }
    int32_t word = -7;
    // LVARCHAR above also has size 0 but sets the word to 0; an unknown code returns 0 and does
    // not touch the word, so the size alone cannot tell the two apart.
    EXPECT_EQ(rtyppacklen(0, 0, 30, 0, 5, 0, &word), 0);
    EXPECT_EQ(word, -7) << "a code without a form leaves the word";
}

// ? markers outside quoted strings and comments.
TEST_F(HostVars, ParameterMarkers)
{
    struct row {
        const char *text;
        int32_t count;
    };
    // Braces are a comment unless the word before them names a collection: set{1, ?} and LIST {?}
    // count their markers, while offset{ ? } does not, although it ends in "set". A doubled quote
    // keeps the string open, so the ? after it''s is text. A -- comment ends at the newline, and
    // the marker on the next line counts.
    const row rows[] = {
        {"select * from t where a = ? and b = ?", 2},
        {"insert into t values ('?', ?, { ? } ?)", 2},
        {"select \"a?\" from t where x = ? -- ?\n and y = ?", 2},
        {"update t /* ? */ set a = ?", 1},
        {"select 'it''s ?' from t where a = ?", 1},
        {"insert into t values (set{1, ?}, ?)", 2},
        {"insert into t values (LIST {?}) -- braces later count: {?}", 1},
        {"select offset{ ? } from t", 0},
        {"?", 1},
        {"", 0},
    };
    for (const row &r : rows)
        EXPECT_EQ(sqtxt_nqmarks(r.text), r.count) << r.text;
    const char *pieces[] = {"select ? from t", " where a = ?", nullptr};
    // The list ends at the null pointer; the counts of the pieces, 1 and 1, are added.
    EXPECT_EQ(sqtxt_nqmarks_all(pieces), 2);
    EXPECT_EQ(sqtxt_nqmarks(nullptr), 0);
}

} // namespace
