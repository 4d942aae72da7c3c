// Bind values by the bytes they put on the wire: from host-variable descriptors and from
// value records, against the hand-written table; the checks that refuse a list before its
// message is begun; the text rules; the pending TEXT/BYTE count; SQ_RET_TYPE; and the open
// flags of a client file.
#include "sqlrt/tests/sqli_bind_golden.h"
#include "sqlrt/tests/sqli_script.h"

#include "core/tests/rt_fixture.h"
#include "genlib/packed_forms.h"
#include "sqlrt/sqli_bind.h"
#include "oslib/crt_vector.h"
#include "sqlrt/wire/sqli_msgcodes.h"
#include "sqltypes.h"
#include "typed_value.h"
#include "vlmcoll.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using sqli_script::bytes;
using sqli_script::session;
using namespace bind_golden;
using namespace vlm_sql;

class Bind : public rt_test::Runtime {};

// Bytes still in the send buffer are flushed first, so the result holds what a call has put on the
// wire so far. The stream is not emptied by reading it: a second call on the same session returns
// the earlier bytes again with any new ones after them, which BindMessageAndPendingBlobs relies
// on.
bytes written(session &sess)
{
    sqli_flush(&sess.io);
    return sess.d.sent_stream;
}

// The code is reached through the thread block's pointer, so it reads whatever the last call
// recorded. Several tests compare it with the return value because the two can differ: a cut CHAR
// returns 0 and still leaves -1279 here.
int32_t sqlcode(session &sess) { return *sess.thread->sqlcode; }

// The connection's settings for one case.
struct conn_setup {
    // A row written as {floats_big} or {object_relational} replaces this default instead of adding
    // to it, so a case that also needs the plain bits has to name them.
    uint32_t caps = plain;
    // CharCutAt32767 turns this on to have the cutting of a long CHAR reported in sqlcode; the
    // bytes sent are the same either way.
    int16_t warn2 = 0;
    // When set, host floats and doubles go as DECIMAL. The descriptor writer takes this from the
    // connection, while the value-record writer is told by its own argument.
    int16_t warn4 = 0;
};

// The session's connection is set up by hand, so everything the writers consult has to be put in
// place here before the first bind. Call it once per session, ahead of the values under test.
void apply(session &sess, const conn_setup &c)
{
    sess.conn.caps = c.caps;
    sess.conn.warn2 = c.warn2;
    sess.conn.warn4 = c.warn4;
    // The send buffer keeps its own float mode. It is derived from the same capability bit so that
    // the two cannot disagree; setting caps alone would leave the byte order of floats unchanged.
    sess.io.io_fltmode = (c.caps & floats_big) != 0 ? SQLI_FLT_BIG : 0;
    _sqclrca(sess.thread);
}

// Builds a descriptor with every other field zero: no indicator pointer, no owner or type name. A
// case that needs one of those sets it afterwards. The data is not copied, so the host variable
// must outlive the descriptor.
sqlvar_struct var(int32_t type, void *data, int32_t len = 0)
{
    sqlvar_struct v{};
    v.sqltype = static_cast<int16_t>(type);
    v.sqldata = static_cast<char *>(data);
    v.sqllen = len;
    return v;
}

// The host variables of the table's cases; they live for the whole test.
struct hosts {
    short s7 = 7;
    // The smallest int is the host form of NULL, so this variable goes as NULL even with no
    // indicator at all.
    int inull = std::numeric_limits<int>::min();
    // Four different bytes, so that a swapped or shifted byte shows in the comparison.
    int i1234 = 0x01020304;
    long lm5 = -5;
    double d15 = 1.5;
    float f15 = 1.5f;
    float f05 = 0.5f;
    // All ten bytes are text and there is no terminator; the length has to come from the
    // descriptor, as the fixed char type requires.
    char fix10[10] = {'a', 'b', 'c', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    char hi[3] = "hi";
    char abc[4] = "abc";
    char xyz[8] = "xyz";
    char n[2] = "n";
    int32_t day = 45000;
    dec_t dec{};
    dtime_t dt{};
    vlm_int8_t i8{};
    loc_t byteloc{};
    loc_t textloc{};
    char opaque[4] = "abc";
    vlm_Varlena vl{};
    char owner[3] = "ow";
    char tname[3] = "t1";
    char truth = 1;
    char lv[10] = "lv";
    // The locators, the decimal and the other structures cannot be given by a plain initializer,
    // so they are filled here with the library's own conversions.
    hosts()
    {
        deccvasc("123.45", 6, &dec);
        // The qualifier goes in before the conversion, because dtcvasc reads the string against
        // the fields dt_qual names. With YEAR TO DAY the text must be of the form 2024-01-31.
        dt.dt_qual = TU_DTENCODE(TU_YEAR, TU_DAY);
        dtcvasc("2024-01-31", &dt);
        vlm_int8cvlong(-2, &i8);
        byteloc.loc_loctype = VLM_LOC_MEMORY;
        byteloc.loc_type = SQLBYTES;
        byteloc.loc_oflags = VLM_LOC_SERVER_FLAG;
        textloc.loc_loctype = VLM_LOC_MEMORY;
        textloc.loc_type = SQLTEXT;
        // Length 3 leaves the terminator of opaque out of the data. vl_dat points into this same
        // object, so a copy of a hosts would still point at the original's bytes; the tests keep
        // one and refer to it.
        vl.vl_len = 3;
        vl.vl_dat = opaque;
    }
};

// The descriptor is taken by value, so a row can pass a temporary and the writer still gets an
// address that is good for the call. The indicator travels as its own argument; sqlind in the
// descriptor stays null.
int32_t put(sqlvar_struct v, sqlitcb *s, int16_t *ind = nullptr)
{
    return sqli_put_bindvar(&v, v.sqltype, ind, s);
}

// Every row runs one writer in a session of its own and compares the complete stream with the
// expected bytes, so a stray byte before or after the value fails the row as well. The lambdas
// capture h by reference, which is why h is declared ahead of the table and outlives it.
TEST_F(Bind, GoldenBytesByType)
{
    hosts h;
    struct row {
        const char *what;
        conn_setup conn;
        std::function<int32_t(sqlitcb *)> write;
        bytes expect;
    };
    const conn_setup dflt{};
    const conn_setup big{floats_big};
    // The members are set in order: caps, warn2, warn4. This is a plain server with sqlwarn4 on,
    // so floats go as DECIMAL.
    const conn_setup fltdec{plain, 0, 1};
    const conn_setup orel{object_relational};
    // A var opaque host variable that names its type, and a value record of a fixed opaque of
    // id 5: each goes to a plain and to an object-relational server.
    auto named_opaque = [&](sqlitcb *s) {
        sqlvar_struct v = var(CVARBINARYTYPE, &h.vl);
        v.sqlownername = h.owner;
        // Name lengths count the letters alone: 2 for "ow", though the array has 3 bytes.
        v.sqlownerlen = 2;
        v.sqltypename = h.tname;
        v.sqltypelen = 2;
        return put(v, s);
    };
    auto fixed_opaque_5 = [&](sqlitcb *s) {
        value v{};
        v.v_type = SQLUDTFIXED;
        v.v_xid = 5;
        // The value of a fixed opaque is reached through the vchar member: a pointer to the byte
        // and a length of 1. The record does not own the byte, which lives in h.
        v.v_val.vchar.vcp = &h.truth;
        v.v_val.vchar.vlen = 1;
        return sqli_put_bindval(&v, 0, s);
    };
    const std::vector<row> rows = {
        {"short 7", dflt, [&](sqlitcb *s) { return put(var(CSHORTTYPE, &h.s7), s); }, short_7},
        {"SMALLINT code holds a short", dflt, [&](sqlitcb *s) { return put(var(SQLSMALLINT, &h.s7), s); }, short_7},
        {"int NULL form without indicator", dflt, [&](sqlitcb *s) { return put(var(CINTTYPE, &h.inull), s); }, int_null},
        {"int NULL by indicator", dflt, [&](sqlitcb *s) {
             // The indicator is local to the lambda, which is enough because the writer is called
             // before the lambda returns. The int under it is 0x01020304, so the NULL bytes can
             // come from nowhere but the indicator.
             int16_t ind = -1;
             return put(var(CINTTYPE, &h.i1234), s, &ind);
         }, int_null},
        {"int", dflt, [&](sqlitcb *s) { return put(var(CINTTYPE, &h.i1234), s); }, int_01020304},
        {"positive indicator: a value", dflt, [&](sqlitcb *s) {
             // An indicator above zero is no NULL. The row expects the same bytes as the one
             // without an indicator.
             int16_t ind = 3;
             return put(var(CINTTYPE, &h.i1234), s, &ind);
         }, int_01020304},
        {"long read as 8 bytes, sent as INTEGER", dflt, [&](sqlitcb *s) { return put(var(CLONGTYPE, &h.lm5), s); }, long_minus5},
        {"INTEGER code holds a long", dflt, [&](sqlitcb *s) { return put(var(SQLINT, &h.lm5), s); }, long_minus5},
        {"double little-endian", dflt, [&](sqlitcb *s) { return put(var(CDOUBLETYPE, &h.d15), s); }, double_15_little},
        {"double big-endian", big, [&](sqlitcb *s) { return put(var(CDOUBLETYPE, &h.d15), s); }, double_15_big},
        {"float little-endian", dflt, [&](sqlitcb *s) { return put(var(CFLOATTYPE, &h.f15), s); }, float_15_little},
        {"float big-endian", big, [&](sqlitcb *s) { return put(var(CFLOATTYPE, &h.f15), s); }, float_15_big},
        {"double under sqlwarn4", fltdec, [&](sqlitcb *s) { return put(var(CDOUBLETYPE, &h.d15), s); }, double_15_decimal},
        {"float under sqlwarn4", fltdec, [&](sqlitcb *s) { return put(var(CFLOATTYPE, &h.f05), s); }, float_05_decimal},
        {"fixed char of length 10", dflt, [&](sqlitcb *s) { return put(var(CFIXCHARTYPE, h.fix10, 10), s); }, fixchar_abc_10},
        {"string host type", dflt, [&](sqlitcb *s) { return put(var(CSTRINGTYPE, h.hi, 3), s); }, string_hi},
        {"char within its declared length", dflt, [&](sqlitcb *s) { return put(var(CCHARTYPE, h.abc, 4), s); }, char_abc},
        {"varchar", dflt, [&](sqlitcb *s) { return put(var(CVARCHARTYPE, h.xyz, 8), s); }, varchar_xyz},
        {"NVARCHAR code", dflt, [&](sqlitcb *s) { return put(var(SQLNVCHAR, h.n, 2), s); }, nvarchar_n},
        {"date", dflt, [&](sqlitcb *s) { return put(var(CDATETYPE, &h.day), s); }, date_45000},
        {"decimal", dflt, [&](sqlitcb *s) { return put(var(CDECIMALTYPE, &h.dec), s); }, decimal_12345},
        {"datetime", dflt, [&](sqlitcb *s) { return put(var(CDATETIMETYPE, &h.dt), s); }, datetime_20240131},
        {"int8", dflt, [&](sqlitcb *s) { return put(var(CINT8TYPE, &h.i8), s); }, int8_minus2},
        {"BYTE locator with the server flag", dflt, [&](sqlitcb *s) { return put(var(CLOCTYPE, &h.byteloc), s); }, byte_locator_server()},
        {"locator of TEXT goes as TEXT", dflt, [&](sqlitcb *s) { return put(var(CLOCTYPE, &h.textloc), s); }, text_locator()},
        {"boolean", dflt, [&](sqlitcb *s) { return put(var(CBOOLEANTYPE, &h.truth, 1), s); }, boolean_true},
        {"var opaque without names on a plain server", dflt, named_opaque, udtvar_abc},
        {"var opaque with its names on an object-relational server", orel, named_opaque, udtvar_abc_named},
        {"lvarchar", dflt, [&](sqlitcb *s) { return put(var(CLVARCHARTYPE, h.lv, 10), s); }, lvarchar_lv},
        {"value record: fixed opaque of id 5 is BOOLEAN", dflt, fixed_opaque_5, boolean_true},
        {"value record: empty names on an object-relational server", orel, fixed_opaque_5, boolean_true_named},
        {"value record: float as DECIMAL when asked", dflt, [&](sqlitcb *s) {
             // This session has sqlwarn4 off and the value still goes as DECIMAL: the value-record
             // writer follows its second argument, not the connection.
             value v{};
             v.v_type = SQLFLOAT;
             v.v_val.vdub = 1.5;
             return sqli_put_bindval(&v, 1, s);
         }, double_15_decimal},
    };
    for (const row &r : rows) {
        // A new session per row keeps the streams apart, since written() returns everything sent
        // since the session began.
        session sess;
        apply(sess, r.conn);
        EXPECT_EQ(r.write(sess.thread), 0) << r.what;
        EXPECT_EQ(written(sess), r.expect) << r.what;
        EXPECT_EQ(sqlcode(sess), 0) << r.what;
        // The writer may mark the thread as having a request active while it works. A flag left
        // set would make the thread look busy after the call.
        EXPECT_EQ(sess.thread->req_active, 0) << r.what << ": the request flag is put back";
    }
}

// The same host variables through rcvarval and the value-record writer give the same bytes.
TEST_F(Bind, DescriptorAndValueRecordAgree)
{
    hosts h;
    struct row {
        const char *what;
        conn_setup conn;
        sqlvar_struct item;
    };
    // The length of a decimal packs precision and scale as precision * 256 + scale. 0x0502 is
    // precision 5, scale 2, which fits 123.45 exactly. It matters here because rcvarval is handed
    // the length.
    sqlvar_struct dec = var(CDECIMALTYPE, &h.dec, 0x0502);
    const std::vector<row> rows = {
        {"short", {}, var(CSHORTTYPE, &h.s7)},
        {"int", {}, var(CINTTYPE, &h.i1234)},
        {"int NULL", {}, var(CINTTYPE, &h.inull)},
        {"long", {}, var(CLONGTYPE, &h.lm5)},
        {"double", {}, var(CDOUBLETYPE, &h.d15)},
        {"double big-endian", {floats_big}, var(CDOUBLETYPE, &h.d15)},
        {"float", {}, var(CFLOATTYPE, &h.f15)},
        {"double as DECIMAL", {plain, 0, 1}, var(CDOUBLETYPE, &h.d15)},
        {"fixed char", {}, var(CFIXCHARTYPE, h.fix10, 10)},
        {"string", {}, var(CSTRINGTYPE, h.hi, 3)},
        {"char", {}, var(CCHARTYPE, h.abc, 4)},
        {"varchar", {}, var(CVARCHARTYPE, h.xyz, 8)},
        {"date", {}, var(CDATETYPE, &h.day)},
        {"decimal", {}, dec},
        {"datetime", {}, var(CDATETIMETYPE, &h.dt)},
        {"int8", {}, var(CINT8TYPE, &h.i8)},
        {"BYTE locator", {}, var(CLOCTYPE, &h.byteloc)},
        {"boolean", {}, var(CBOOLEANTYPE, &h.truth, 1)},
        {"lvarchar", {}, var(CLVARCHARTYPE, h.lv, 10)},
    };
    // Each row is written twice, once straight from the descriptor and once after rcvarval has
    // turned the host variable into a value record. No expected bytes are listed: the test asks
    // that the two paths agree, and GoldenBytesByType ties many of the same values to fixed bytes.
    for (const row &r : rows) {
        // The table is const and the writer wants a pointer it may write through, so a copy is
        // passed.
        sqlvar_struct item = r.item;
        bytes from_var, from_val;
        {
            session sess;
            apply(sess, r.conn);
            ASSERT_EQ(sqli_put_bindvar(&item, item.sqltype, nullptr, sess.thread), 0) << r.what;
            from_var = written(sess);
        }
        {
            session sess;
            apply(sess, r.conn);
            value v{};
            ASSERT_EQ(rcvarval(item.sqldata, item.sqltype, &v, item.sqllen, nullptr), 0) << r.what;
            // The connection's warn4 is repeated as the argument, because the value-record writer
            // does not decide on DECIMAL by the connection. Without it the row "double as DECIMAL"
            // would compare a DECIMAL with a FLOAT.
            ASSERT_EQ(sqli_put_bindval(&v, r.conn.warn4, sess.thread), 0) << r.what;
            from_val = written(sess);
        }
        EXPECT_EQ(from_var, from_val) << r.what;
    }
}

// The mapping has two results that are easily mixed up: the returned type, which tells the caller
// how to handle the value, and the word, which is the code for the message. A var opaque of id 3,
// for instance, returns SQLUDTVAR while its word is SQLIMPEXP.
TEST_F(Bind, WireTypeMapping)
{
    loc_t text{};
    text.loc_type = SQLTEXT;
    struct row {
        const char *what;
        int32_t sqltype;
        int32_t xid;
        int16_t warn4;
        void *data;
        // The expected return value; -1 stands for a type that has no SQL type here, as with host
        // type 201.
        int32_t sql;
        // The expected type word. It is wider than the int16_t the function fills so that 0x8000
        // can be written in the table as a positive number.
        int32_t word;
    };
    const row rows[] = {
        {"C short", CSHORTTYPE, 0, 0, nullptr, SQLSMALLINT, SQLSMALLINT},
        {"flag bits other than 0x8000 are not carried", SQLINT | SQLNOTNULLABLE, 0, 0, nullptr, SQLINT, SQLINT},
        {"double", CDOUBLETYPE, 0, 0, nullptr, SQLFLOAT, SQLFLOAT},
        {"double under sqlwarn4", CDOUBLETYPE, 0, 1, nullptr, SQLDECIMAL, SQLDECIMAL},
        {"SMALLFLOAT under sqlwarn4", SQLSMALLFLOAT, 0, 1, nullptr, SQLDECIMAL, SQLDECIMAL},
        {"var opaque, id 3", CVARBINARYTYPE, 3, 0, nullptr, SQLUDTVAR, SQLIMPEXP},
        {"fixed opaque, id 4", CFIXEDBINARYTYPE, 4, 0, nullptr, SQLUDTFIXED, SQLIMPEXPBIN},
        {"var opaque, id 1", SQLUDTVAR, 1, 0, nullptr, SQLUDTVAR, SQLLVARCHAR},
        {"var opaque, other id", SQLUDTVAR, 7, 0, nullptr, SQLUDTVAR, SQLSENDRECV},
        {"collection", CCOLLECTIONTYPE, 0, 0, nullptr, SQLCOLLECTION, SQLSENDRECV},
        {"row", CROWTYPE, 0, 0, nullptr, SQLROW, SQLSENDRECV},
        {"SET code", SQLSET, 0, 0, nullptr, SQLSET, SQLSENDRECV},
        {"locator of TEXT", CLOCTYPE, 0, 0, &text, SQLBYTES, SQLTEXT},
        {"file name keeps BYTE", CFILETYPE, 0, 0, &text, SQLBYTES, SQLBYTES},
        {"client collection bit", static_cast<int16_t>(0x8000 | CCOLLECTIONTYPE), 0, 0, nullptr,
         SQLCOLLECTION, 0x8000 | SQLSENDRECV},
        {"COBOL host type", 201, 0, 0, nullptr, -1, 201},
    };
    for (const row &r : rows) {
        session sess;
        apply(sess, {plain, 0, r.warn4});
        int16_t word = 0;
        EXPECT_EQ(sqli_bind_wiretype(r.sqltype, r.data, &word, 0, r.xid, sess.thread), r.sql) << r.what;
        // Both sides are cut to 16 unsigned bits. With the collection bit set the int16_t is
        // negative and the table's int32_t is positive, so a direct comparison would fail on equal
        // bits.
        EXPECT_EQ(static_cast<uint16_t>(word), static_cast<uint16_t>(r.word)) << r.what;
        // The write flag is 0 in these calls, so asking for the mapping must leave the stream
        // untouched.
        EXPECT_TRUE(written(sess).empty()) << r.what;
    }
    session sess;
    apply(sess, {});
    int16_t word = 0;
    // The fourth argument is now 1, and the word is also sent, as two bytes, high byte first. The
    // returned type remains SQLUDTVAR although the word differs from it.
    EXPECT_EQ(sqli_bind_wiretype(CVARBINARYTYPE, nullptr, &word, 1, 4, sess.thread), SQLUDTVAR);
    EXPECT_EQ(written(sess), bytes({0x00, 0x2F})) << "with the write flag";
}

// TEXT and BYTE data follow the bind message, so the writer counts the values whose data is still
// to come. The test checks that count together with the bytes, for locators, for a file name and
// for two ways of being NULL.
TEST_F(Bind, BindMessageAndPendingBlobs)
{
    hosts h;
    loc_t null_loc{};
    null_loc.loc_type = SQLTEXT;
    // The locator carries an indicator of its own. It makes the value NULL although the
    // descriptor's sqlind is null.
    null_loc.loc_indicator = -1;
    char file[] = "/tmp/some.file";
    int16_t minus1 = -1;
    sqlvar_struct items[] = {
        var(CSHORTTYPE, &h.s7),
        var(CLOCTYPE, &h.textloc),
        var(CLOCTYPE, &null_loc),                  // NULL by its own indicator
        var(CLOCTYPE, &h.textloc),                 // NULL by the item's indicator
        var(CFILETYPE, file, static_cast<int32_t>(sizeof file - 1)),
    };
    // The same locator as items[1], now NULL through the descriptor. A negative indicator is
    // enough whatever the locator says.
    items[3].sqlind = &minus1;
    session sess;
    apply(sess, {});
    // A count left over from an earlier bind. The expected result is 2, not 11, so the bind has to
    // start from zero instead of adding.
    sess.thread->blob_pending = 9;
    ASSERT_EQ(_sqs_bind(SQ_BIND, 5, items, nullptr, sess.thread), 0);
    EXPECT_EQ(sess.thread->blob_pending, 2) << "the text locator and the file name";
    // The message code and the item count, two bytes each; both happen to be 5.
    bytes expect = {0x00, 0x05, 0x00, 0x05};
    expect.insert(expect.end(), short_7.begin(), short_7.end());
    const bytes text = text_locator();
    expect.insert(expect.end(), text.begin(), text.end());
    // The two NULL locators: type 12 (TEXT), indicator -1, precision 0 and no data. They add
    // nothing to blob_pending, because no data will follow for them.
    for (int i = 0; i < 2; ++i)
        expect.insert(expect.end(), {0x00, 0x0C, 0xFF, 0xFF, 0x00, 0x00});
    // The file name goes as type 11 (BYTE) with indicator 0 and precision 0. The descriptor then
    // has 56 zero bytes; the name itself is not part of the message.
    expect.insert(expect.end(), {0x00, 0x0B, 0x00, 0x00, 0x00, 0x00});
    expect.insert(expect.end(), 56, 0);
    EXPECT_EQ(written(sess), expect);

    // Another kind writes the count alone; no list writes nothing and clears the count.
    session other;
    apply(other, {});
    ASSERT_EQ(_sqs_bind(0, 1, items, nullptr, other.thread), 0);
    // With a kind of 0 the stream begins with the count, 00 01, and no message code. The eight
    // bytes after it are the short: type 1, indicator 0, the precision word and the value 7.
    EXPECT_EQ(written(other), bytes({0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x05, 0x00, 0x00, 0x07}));
    // The count is made non-zero again so that the empty list has something to clear.
    other.thread->blob_pending = 4;
    EXPECT_EQ(_sqs_bind(SQ_BIND, 0, items, nullptr, other.thread), 0);
    EXPECT_EQ(other.thread->blob_pending, 0);
    // Still the ten bytes of the bind before it; the empty list added none.
    EXPECT_EQ(written(other).size(), 10u);

    // A value array, and SQ_PUEXECUTE over one.
    value vals[2]{};
    vals[0].v_type = SQLSMALLINT;
    // A value record carries the precision word that is sent. It is set by hand so that the record
    // gives the same eight bytes as the short host variable.
    vals[0].v_prec = VALUE_PREC_SMALLINT;
    vals[0].v_val.vint = 7;
    vals[1].v_type = SQLINT;
    // NULL by the record's own indicator. v_val is left at zero and does not decide anything.
    vals[1].v_ind = -1;
    session third;
    apply(third, {});
    ASSERT_EQ(_sqs_puexecute(3, 2, vals, third.thread), 0);
    // The message code 0x21, then the first argument (3), then the number of values (2). The
    // values follow in the same form as in a bind.
    bytes pu = {0x00, 0x21, 0x00, 0x03, 0x00, 0x02};
    pu.insert(pu.end(), short_7.begin(), short_7.end());
    pu.insert(pu.end(), int_null.begin(), int_null.end());
    EXPECT_EQ(written(third), pu);
}

// Lists that cannot be sent are refused whole, before SQ_BIND is begun.
TEST_F(Bind, RefusedBeforeTheMessage)
{
    hosts h;
    // A 2-byte length holds at most 65535, so the first string is the longest VARCHAR that can be
    // sent and the second is one byte over. The rows give a declared length of 0, so the text is
    // measured up to the terminator, which std::string keeps after its last character.
    std::string v65535(65535, 'v'), v65536(65536, 'v');
    // The low 32 bits of this value are zero. If it were simply narrowed to an INTEGER it would go
    // out as 0, which is why it has to be refused with -1215.
    long big = 1L << 32;
    double inf = std::numeric_limits<double>::infinity();
    float finf = std::numeric_limits<float>::infinity();
    // Finite doubles beyond the DECIMAL's exponent range, for floats sent as DECIMAL.
    double huge = 1e300, nhuge = -1e300, tiny = 1e-300;
    const conn_setup fltdec{plain, 0, 1};
    struct row {
        const char *what;
        sqlvar_struct bad;
        int32_t code;
        // Has a default so that rows without floats as DECIMAL can leave it out.
        conn_setup conn = {};
    };
    const std::vector<row> rows = {
        {"VARCHAR past its 2-byte length", var(CVARCHARTYPE, v65536.data(), 0), -460},
        {"NVARCHAR code past its 2-byte length", var(SQLNVCHAR, v65536.data(), 0), -460},
        {"host long outside 32 bits", var(CLONGTYPE, &big), -1215},
        {"INTEGER code holding a long outside 32 bits", var(SQLINT, &big), -1215},
        {"infinite FLOAT", var(CDOUBLETYPE, &inf), -1223},
        {"infinite SMALLFLOAT", var(CFLOATTYPE, &finf), -1222},
        {"no data and no NULL indicator", var(CINTTYPE, nullptr), -419},
        {"COBOL host type outside COBOL mode", var(201, h.abc, 3), -486},
        {"a type without a wire form", var(SQLNULL, &h.i1234), -415},
        // Under sqlwarn4 a double that no DECIMAL holds is refused with the conversion's
        // error, not sent as whatever the conversion left behind.
        {"double past DECIMAL's range", var(CDOUBLETYPE, &huge), DEC_E_OVERFLOW, fltdec},
        {"negative double past it", var(CDOUBLETYPE, &nhuge), DEC_E_OVERFLOW, fltdec},
        {"FLOAT code past it", var(SQLFLOAT, &huge), DEC_E_OVERFLOW, fltdec},
        {"double below DECIMAL's range", var(CDOUBLETYPE, &tiny), DEC_E_UNDERFLOW, fltdec},
        {"infinite FLOAT as DECIMAL", var(CDOUBLETYPE, &inf), -1223, fltdec},
        {"infinite SMALLFLOAT as DECIMAL, still -1222", var(CFLOATTYPE, &finf), -1222, fltdec},
    };
    for (const row &r : rows) {
        session sess;
        apply(sess, r.conn);
        // The bad value comes second, behind a good short. An empty stream therefore proves that
        // the whole list is checked before the first byte is written; a check made item by item
        // would already have sent the header and the short.
        sqlvar_struct items[] = {var(CSHORTTYPE, &h.s7), r.bad};
        EXPECT_EQ(_sqs_bind(SQ_BIND, 2, items, nullptr, sess.thread), r.code) << r.what;
        EXPECT_EQ(sqlcode(sess), r.code) << r.what;
        EXPECT_TRUE(written(sess).empty()) << r.what << ": nothing is written";
        // The single-value writer refuses the same value the same way.
        session one;
        // A second session, because the first one already has an error code recorded.
        apply(one, r.conn);
        EXPECT_EQ(sqli_put_bindvar(&items[1], items[1].sqltype, nullptr, one.thread), r.code) << r.what;
        EXPECT_TRUE(written(one).empty()) << r.what;
    }
    {
        // The argument is the size of the send buffer. The message is 65548 bytes long, so 70000
        // takes it without a flush on the way.
        session sess(70000);
        apply(sess, {});
        sqlvar_struct item = var(CVARCHARTYPE, v65535.data(), 0);
        ASSERT_EQ(_sqs_bind(SQ_BIND, 1, &item, nullptr, sess.thread), 0);
        // Four bytes of message code and count, six of type, indicator and precision, two of
        // length, the text, and one pad byte because 65535 is odd.
        EXPECT_EQ(written(sess).size(), 4u + 6u + 2u + 65535u + 1u);
    }
    {
        // A NULL float is not checked, and a NULL long is not measured.
        session sess;
        apply(sess, {});
        int16_t minus1 = -1;
        sqlvar_struct items[] = {var(CDOUBLETYPE, &inf), var(CLONGTYPE, &big)};
        // Both items hold a value that was refused in the table above. With an indicator of -1
        // they pass, so the checks have to look at the indicator before they look at the data.
        items[0].sqlind = &minus1;
        items[1].sqlind = &minus1;
        EXPECT_EQ(sqli_chkfloat(2, items, sess.thread), 0);
        EXPECT_EQ(_sqs_bind(SQ_BIND, 2, items, nullptr, sess.thread), 0);
        EXPECT_EQ(sqli_chkfloat(1, nullptr, sess.thread), 0) << "a null list passes";
    }
    {
        // Value records too: a VARCHAR past its length, a non-finite float.
        value vals[1]{};
        vals[0].v_type = SQLVARCHAR;
        vals[0].v_val.vchar.vcp = v65536.data();
        // A value record gives its length outright, so no terminator is searched for. 65536 is
        // again one more than the 2-byte length can hold.
        vals[0].v_val.vchar.vlen = 65536;
        session sess;
        apply(sess, {});
        EXPECT_EQ(_sqs_puexecute(1, 1, vals, sess.thread), -460);
        EXPECT_TRUE(written(sess).empty());
        // The record is cleared before it is used for another type, so that nothing of the VARCHAR
        // is left in it.
        vals[0] = value{};
        vals[0].v_type = SQLSMALLFLOAT;
        vals[0].v_val.vflo = finf;
        session other;
        apply(other, {});
        // The descriptor list is null and the values come from the fifth argument...
        EXPECT_EQ(_sqs_bind(SQ_BIND, 1, nullptr, vals, other.thread), -1222);
        EXPECT_TRUE(written(other).empty());
    }
    {
        // Value records sent with floats as DECIMAL: a finite value no DECIMAL holds.
        struct val_row {
            const char *what;
            double x;
            int32_t code;
        };
        const val_row val_rows[] = {
            {"FLOAT past DECIMAL's range", huge, DEC_E_OVERFLOW},
            {"negative FLOAT past it", nhuge, DEC_E_OVERFLOW},
            {"FLOAT below DECIMAL's range", tiny, DEC_E_UNDERFLOW},
        };
        for (const val_row &r : val_rows) {
            // The bad FLOAT is second again, behind a SMALLINT that could be sent, so nothing
            // written means nothing begun.
            value vals[2]{};
            vals[0].v_type = SQLSMALLINT;
            vals[0].v_val.vint = 7;
            vals[1].v_type = SQLFLOAT;
            vals[1].v_val.vdub = r.x;
            session sess;
            apply(sess, fltdec);
            EXPECT_EQ(_sqs_bind(SQ_BIND, 2, nullptr, vals, sess.thread), r.code) << r.what;
            EXPECT_EQ(sqlcode(sess), r.code) << r.what;
            // Runs in the same session as the bind above it. The empty stream checked afterwards
            // covers both calls.
            EXPECT_EQ(_sqs_puexecute(1, 2, vals, sess.thread), r.code) << r.what;
            EXPECT_TRUE(written(sess).empty()) << r.what << ": nothing is written";
            session one;
            // This connection has sqlwarn4 off. The refusal comes from the argument 1 alone, which
            // asks the writer for a DECIMAL.
            apply(one, {});
            EXPECT_EQ(sqli_put_bindval(&vals[1], 1, one.thread), r.code) << r.what;
            EXPECT_TRUE(written(one).empty()) << r.what;
        }
    }
    {
        // The DECIMAL's range bounds what is refused: doubles near its ends go under sqlwarn4,
        // and without sqlwarn4 the doubles refused above go as FLOAT.
        double top = 1e123, bottom = 1e-130;
        session sess;
        apply(sess, fltdec);
        sqlvar_struct edges[] = {var(CDOUBLETYPE, &top), var(SQLFLOAT, &bottom)};
        EXPECT_EQ(_sqs_bind(SQ_BIND, 2, edges, nullptr, sess.thread), 0);
        EXPECT_EQ(sqlcode(sess), 0);
        session asfloat;
        apply(asfloat, {});
        sqlvar_struct doubles[] = {var(CDOUBLETYPE, &huge), var(SQLFLOAT, &tiny)};
        EXPECT_EQ(_sqs_bind(SQ_BIND, 2, doubles, nullptr, asfloat.thread), 0);
        EXPECT_EQ(sqlcode(asfloat), 0);
        // 32 bytes: the 4-byte header and two FLOATs of 6 bytes of head and 8 of data. Without the
        // conversion to DECIMAL the range of a DECIMAL has no bearing on them.
        EXPECT_EQ(written(asfloat).size(), 4u + 2u * (6u + 8u));
    }
}

// A list of the common host types is written in one piece while the send buffer has room for
// it, value by value when it has room for some of them, and through the general writer
// around a value of another type or one that straddles a flush.  Each way sends the bytes
// the one-value writer sends for each item, under both float formats.
TEST_F(Bind, ListAgreesWithTheOneValueWriter)
{
    hosts h;
    short snull = -32768;
    // A long is sent as a 4-byte INTEGER, so its NULL form is the smallest 32-bit number, held
    // here in a 64-bit variable, and not the smallest long.
    long lnull = std::numeric_limits<int32_t>::min();
    dec_t neg{}, zero{}, money{}, dnull{};
    deccvasc("-0.001", 6, &neg);
    deccvasc("0", 1, &zero);
    deccvasc("1234.56", 7, &money);
    rsetnull(CDECIMALTYPE, &dnull);
    // Digit forms the arithmetic does not make but a caller may hand over: a last digit of
    // zero (a rounded value keeps it), a first digit of zero.
    dec_t trailing{}, leading{};
    // Decimal digits are base 100 and dec_exp counts those before the point. Digits 12 and 0 with
    // exponent 1 make 12.00, whose second digit could be dropped without changing the value but is
    // kept by the caller.
    trailing.dec_pos = DEC_POS_POS;
    trailing.dec_exp = 1;
    trailing.dec_ndgts = 2;
    trailing.dec_dgts[0] = 12;
    trailing.dec_dgts[1] = 0;
    // Digits 0 and 5 with exponent 2 make -0005, that is -5. The first digit is the zero left by
    // the initializer. A negative value matters here because negative decimals are coded
    // differently from positive ones on the wire.
    leading.dec_pos = DEC_POS_NEG;
    leading.dec_exp = 2;
    leading.dec_ndgts = 2;
    leading.dec_dgts[1] = 5;
    // Equal to 0.0f when compared as a number, yet its sign bit is set. The bytes must show that
    // the value was copied and not rebuilt.
    float fneg = -0.0f;
    // Eleven letters, an odd length, so the value ends with a pad byte.
    char hello[16] = "hello world";
    char empty[4] = "";
    // This text and the next sit on either side of 16 bytes, one of even and one of odd length.
    char v16[17] = "0123456789abcdef";
    char v17[18] = "0123456789abcdefg";
    int16_t minus1 = -1, zero_ind = 0, three = 3;
    struct row {
        const char *what;
        sqlvar_struct item;
        int16_t *ind;
    };
    const std::vector<row> rows = {
        {"short", var(CSHORTTYPE, &h.s7), nullptr},
        {"short NULL form", var(CSHORTTYPE, &snull), nullptr},
        {"int", var(CINTTYPE, &h.i1234), nullptr},
        {"int NULL form", var(CINTTYPE, &h.inull), nullptr},
        {"int NULL by indicator", var(CINTTYPE, &h.i1234), &minus1},
        {"int NULL form under a positive indicator", var(CINTTYPE, &h.inull), &three},
        {"long", var(CLONGTYPE, &h.lm5), nullptr},
        {"long NULL form", var(CLONGTYPE, &lnull), &zero_ind},
        {"date", var(CDATETYPE, &h.day), nullptr},
        {"double", var(CDOUBLETYPE, &h.d15), nullptr},
        {"float", var(CFLOATTYPE, &h.f15), nullptr},
        {"negative zero float", var(CFLOATTYPE, &fneg), nullptr},
        {"decimal", var(CDECIMALTYPE, &h.dec), nullptr},
        {"negative decimal", var(CDECIMALTYPE, &neg), nullptr},
        {"decimal zero", var(CDECIMALTYPE, &zero), nullptr},
        {"decimal with a last digit of zero", var(CDECIMALTYPE, &trailing), nullptr},
        {"negative decimal with a first digit of zero", var(CDECIMALTYPE, &leading), nullptr},
        {"decimal NULL form", var(CDECIMALTYPE, &dnull), nullptr},
        {"decimal NULL form under a positive indicator", var(CDECIMALTYPE, &dnull), &three},
        {"money", var(CMONEYTYPE, &money), nullptr},
        {"char", var(CCHARTYPE, h.abc, 4), nullptr},
        {"char of odd length", var(CCHARTYPE, hello, 16), nullptr},
        {"empty char: NULL", var(CCHARTYPE, empty, 4), nullptr},
        {"empty varchar under an indicator: a value", var(CVARCHARTYPE, empty, 4), &zero_ind},
        {"varchar NULL by indicator", var(CVARCHARTYPE, h.xyz, 8), &minus1},
        {"varchar of 16", var(CVARCHARTYPE, v16, 17), nullptr},
        {"varchar of 17", var(CVARCHARTYPE, v17, 18), nullptr},
        {"fixed char", var(CFIXCHARTYPE, h.fix10, 10), nullptr},
        {"string", var(CSTRINGTYPE, h.hi, 3), nullptr},
    };
    // The same list with items of other types among them: a DATETIME, a TEXT locator (its
    // data follows the message) and a COBOL packed decimal (-1.5 in 3 bytes, scale 2).
    unsigned char packed[3] = {0x00, 0x15, 0x0D};
    // The COBOL length packs the size in bytes and the scale: 3 and 2. The bytes 00 15 0D hold the
    // digits 0 0 1 5 0 and the sign D for minus, which gives -150 and, with two places, -1.50.
    sqlvar_struct cobol_item = var(207, packed, (3 << 8) | 2);
    const std::vector<sqlvar_struct> others = {var(CDATETIMETYPE, &h.dt), var(CLOCTYPE, &h.textloc),
                                               cobol_item};
    // Four combinations are run: both float formats, each with and without the items of other
    // types.
    for (const conn_setup &conn : {conn_setup{}, conn_setup{floats_big}}) {
        for (bool mixed : {false, true}) {
            std::vector<sqlvar_struct> items;
            for (size_t k = 0; k < rows.size(); ++k) {
                items.push_back(rows[k].item);
                items.back().sqlind = rows[k].ind;
                // True at k = 4, 13 and 22, where k / 9 is 0, 1 and 2, so each of the three other
                // items goes in once, with common types before and after it. The list grows from
                // 29 items to 32.
                if (mixed && k % 9 == 4 && k / 9 < others.size())
                    items.push_back(others[k / 9]);
            }
            const auto count = static_cast<int32_t>(items.size());
            // The header is put together by hand, since the one-value writer sends values without
            // a message code or count.
            bytes expect = {0x00, SQ_BIND, static_cast<unsigned char>(count >> 8),
                            static_cast<unsigned char>(count)};
            {
                // Large enough for all the values in one piece, so the expected bytes do not
                // depend on how a small buffer is flushed.
                session one(1 << 16);
                apply(one, conn);
                // Host types above 200 are accepted in COBOL mode; RefusedBeforeTheMessage shows
                // -486 for one outside it. The mode is turned off again once the values are
                // written.
                one.thread->cobol_mode = 1;
                for (sqlvar_struct &item : items) {
                    if (item.sqltype < 200) {
                        ASSERT_EQ(sqli_put_bindvar(&item, item.sqltype, item.sqlind, one.thread), 0);
                        continue;
                    }
                    // A COBOL item is first converted to a value record and then sent by the
                    // value-record writer. This is the reference for what the list writer has to
                    // produce for it.
                    value v{};
                    ASSERT_EQ(_sqhostval_tcb(&item, &v, one.thread->back), 0);
                    ASSERT_EQ(sqli_put_bindval(&v, 0, one.thread), 0);
                }
                one.thread->cobol_mode = 0;
                const bytes values = written(one);
                expect.insert(expect.end(), values.begin(), values.end());
            }
            // Room for the whole list; for the list but a few bytes; for single values.
            for (size_t room : {size_t{4096}, expect.size() - 3, size_t{40}, size_t{7}}) {
                session sess(room);
                apply(sess, conn);
                // A leftover count, as before: the result must be 1 or 0 and not 3 or 2.
                sess.thread->blob_pending = 2;
                sess.thread->cobol_mode = 1;
                ASSERT_EQ(_sqs_bind(SQ_BIND, count, items.data(), nullptr, sess.thread), 0)
                    << room << (mixed ? " mixed" : "");
                sess.thread->cobol_mode = 0;
                EXPECT_EQ(written(sess), expect) << "send buffer of " << room << (mixed ? ", mixed" : "");
                EXPECT_EQ(sqlcode(sess), 0);
                EXPECT_EQ(sess.thread->req_active, 0);
                EXPECT_EQ(sess.thread->blob_pending, mixed ? 1 : 0) << "the TEXT locator alone";
            }
        }
    }
    // Values the general check refuses or sends another way, after values that fit: the
    // list is refused whole, or goes as the one-value writer has it.
    double inf = std::numeric_limits<double>::infinity();
    long big = 1L << 32;
    for (const row &bad : {row{"infinite double", var(CDOUBLETYPE, &inf), nullptr},
                           row{"long outside 32 bits", var(CLONGTYPE, &big), nullptr}}) {
        session sess;
        apply(sess, {});
        // The good int shows that an item which could have gone at once is held back until the bad
        // one has been seen.
        sqlvar_struct items[] = {var(CINTTYPE, &h.i1234), bad.item};
        EXPECT_LT(_sqs_bind(SQ_BIND, 2, items, nullptr, sess.thread), 0) << bad.what;
        EXPECT_TRUE(written(sess).empty()) << bad.what;
    }
    {
        // Under sqlwarn4 a double goes as DECIMAL; a DECIMAL whose digit count no value has
        // goes as NULL (and is made NULL).
        dec_t out_of_range{};
        out_of_range.dec_pos = DEC_POS_POS;
        // A DECIMAL has room for 16 digits, so 17 cannot be a count of real ones. Reading that
        // many would run past the digit array.
        out_of_range.dec_ndgts = 17;
        sqlvar_struct items[] = {var(CDOUBLETYPE, &h.d15), var(CDECIMALTYPE, &out_of_range)};
        bytes expect = {0x00, SQ_BIND, 0x00, 0x02};
        {
            session one;
            apply(one, {plain, 0, 1});
            // The writer turns such a DECIMAL into NULL in the caller's variable. The reference
            // run works on a copy, so that the list run below still meets the count of 17 and its
            // effect on out_of_range can be checked.
            dec_t copy = out_of_range;
            sqlvar_struct single[] = {items[0], var(CDECIMALTYPE, &copy)};
            for (sqlvar_struct &item : single)
                ASSERT_EQ(sqli_put_bindvar(&item, item.sqltype, nullptr, one.thread), 0);
            const bytes values = written(one);
            expect.insert(expect.end(), values.begin(), values.end());
        }
        session sess;
        apply(sess, {plain, 0, 1});
        ASSERT_EQ(_sqs_bind(SQ_BIND, 2, items, nullptr, sess.thread), 0);
        EXPECT_EQ(written(sess), expect);
        EXPECT_TRUE(DEC_IS_NULL(&out_of_range));
    }
}

// CHAR data is limited to 32767 bytes. A longer value is cut and the bind goes through; the loss
// is reported as -1279 in sqlcode when sqlwarn2 is on, and otherwise nothing is recorded.
TEST_F(Bind, CharCutAt32767)
{
    struct row {
        size_t length;
        int16_t warn2;
        size_t sent;
        int32_t code;
    };
    // 32767 is the longest that fits and 32768 the first that is cut. Each is run with sqlwarn2
    // off and on, and the report is expected for the last combination alone.
    for (const row &r : {row{32767, 0, 32767, 0}, row{32767, 1, 32767, 0}, row{32768, 0, 32767, 0},
                         row{32768, 1, 32767, -1279}}) {
        std::string text(r.length, 'c');
        session sess(70000);
        apply(sess, {plain, r.warn2, 0});
        sqlvar_struct item = var(CFIXCHARTYPE, text.data(), static_cast<int32_t>(text.size()));
        EXPECT_EQ(_sqs_bind(SQ_BIND, 1, &item, nullptr, sess.thread), 0);
        const bytes got = written(sess);
        // For the four rows r.sent is 32767, an odd number, so one pad byte follows and the stream
        // has 4 + 6 + 2 + 32768 = 32780 bytes.
        ASSERT_EQ(got.size(), 4u + 6u + 2u + r.sent + (r.sent & 1)) << r.length;
        // The length word stands after the 4-byte header and the 6-byte head. 7F FF is 32767, so
        // the length sent is that of the cut text and not the original one.
        EXPECT_EQ(got[10], 0x7F);
        EXPECT_EQ(got[11], 0xFF);
        EXPECT_EQ(sqlcode(sess), r.code) << r.length << " warn2 " << r.warn2;
    }
    // VARCHAR is never cut.
    std::string text(40000, 'v');
    // sqlwarn2 is on, and the text is longer than the CHAR limit but within VARCHAR's 2-byte
    // length. 40000 is even, so no pad byte is added.
    session sess(70000);
    apply(sess, {plain, 1, 0});
    sqlvar_struct item = var(CVARCHARTYPE, text.data(), 0);
    EXPECT_EQ(_sqs_bind(SQ_BIND, 1, &item, nullptr, sess.thread), 0);
    EXPECT_EQ(written(sess).size(), 4u + 6u + 2u + 40000u);
}

TEST_F(Bind, TextMeasuredWithinTheDeclaredLength)
{
    // No terminator within the declared length: the text ends there.
    char raw[6] = {'a', 'b', 'c', 'd', 'e', 'f'};
    struct row {
        const char *what;
        int32_t type;
        int32_t len;
        size_t sent;
    };
    // Each declared length is shorter than the six letters. A measurement that ran on past the
    // declared length would send more letters than r.sent and fail the size check.
    for (const row &r : {row{"char", CCHARTYPE, 4, 4}, row{"varchar", CVARCHARTYPE, 3, 3},
                         row{"string", CSTRINGTYPE, 5, 5}, row{"lvarchar", CLVARCHARTYPE, 2, 2}}) {
        session sess;
        apply(sess, {});
        sqlvar_struct item = var(r.type, raw, r.len);
        ASSERT_EQ(sqli_put_bindvar(&item, r.type, nullptr, sess.thread), 0) << r.what;
        const bytes got = written(sess);
        // The text starts after eight bytes, or after ten for LVARCHAR, whose head is two bytes
        // longer.
        const size_t head = r.type == CLVARCHARTYPE ? 10 : 8;
        // An odd length is padded: the string of 5 gives 8 + 5 + 1 = 14 bytes.
        ASSERT_EQ(got.size(), head + r.sent + (r.sent & 1)) << r.what;
        EXPECT_EQ(std::string(got.begin() + static_cast<long>(head),
                              got.begin() + static_cast<long>(head + r.sent)),
                  std::string(raw, r.sent)) << r.what;
    }
}

// The digit count is checked before the digits are coded. The value is then sent with indicator 0,
// so its NULL lies in the DECIMAL's own bytes, and the test has to decode those with the reader to
// see it.
TEST_F(Bind, DecimalDigitCountOutOfRangeGoesAsNull)
{
    dec_t bad{};
    bad.dec_pos = DEC_POS_POS;
    bad.dec_ndgts = 17;
    session sess;
    apply(sess, {});
    sqlvar_struct item = var(CDECIMALTYPE, &bad);
    ASSERT_EQ(sqli_put_bindvar(&item, item.sqltype, nullptr, sess.thread), 0);
    const bytes got = written(sess);
    ASSERT_GE(got.size(), 8u);
    // Type 5 (DECIMAL), then indicator 0 and precision 0. The indicator does not say NULL.
    EXPECT_EQ(bytes(got.begin(), got.begin() + 6), bytes({0x00, 0x05, 0x00, 0x00, 0x00, 0x00}));
    dec_t back{};
    sqli_rd rd;
    sqli_rd_init(&rd, got.data() + 6, got.size() - 6);
    int32_t present = 1;
    ASSERT_EQ(sqli_rd_decimal(&rd, &back, &present), SQLI_RD_OK);
    // The reader may report NULL through present or through the decoded value; either is accepted.
    EXPECT_TRUE(present == 0 || DEC_IS_NULL(&back)) << "the NULL DECIMAL";
    // The reader must end exactly at the last byte, so the coded NULL has the length a reader
    // expects and what follows in a message would be found in the right place.
    EXPECT_EQ(rd.pos, got.size() - 6);
}

// Runs the binds with a client in UTF-8 and a database in Latin-1, so that text has to be
// converted on its way out and may change its length.
class BindCodeSet : public rt_test::Runtime {
protected:
    void SetUp() override
    {
        // The base class comes first, since the runtime must be up before its environment is
        // changed.
        rt_test::Runtime::SetUp();
        if (const char *build = std::getenv("KIT_BUILD_DIR"); build != nullptr)
            env.set("VELMORTADIR", build);
        env.set("CLIENT_LOCALE", "en_us.utf8");
        env.set("DB_LOCALE", "en_US.819");
        env.unset("DBAPICODE");
        // The byte translation is read again now that DBAPICODE is gone, because changing the
        // environment does not by itself change a table already loaded.
        sqli_xlat_set_from_env();
        // Any locale bound earlier is dropped before lvx_init binds one from the variables set
        // above. In the other order the new locales would not be picked up.
        unbind_locale();
        ASSERT_EQ(lvx_init(), 0);
    }
    void TearDown() override
    {
        // The translation is set by a call that takes no session, so it would last beyond this
        // test. The variable is removed and read once more before the base class takes the runtime
        // down.
        env.unset("DBAPICODE");
        sqli_xlat_set_from_env();
        rt_test::Runtime::TearDown();
    }
};

// Covers the two outcomes of a conversion. A text that can be converted is sent with its new
// length; one that cannot goes out with its original bytes, and the call still returns 0 while
// sqlcode records -23103.
TEST_F(BindCodeSet, Utf8ClientLatin1Database)
{
    // Five bytes in UTF-8, where the last letter takes two. In Latin-1 that letter is the single
    // byte E9, so the text is sent with length 4.
    char cafe[] = "caf\xC3\xA9";
    // One character of three bytes that Latin-1 has no code for.
    char kanji[] = "\xE6\x97\xA5";
    struct row {
        const char *what;
        char *text;
        bytes data;   // after the 2-byte length
        int32_t code;
    };
    // The data begins with the 2-byte length. Four letters need no pad; the three unconverted
    // bytes are followed by a zero to make the length even.
    for (const row &r : {row{"converted, its own length", cafe, {0, 4, 'c', 'a', 'f', 0xE9}, 0},
                         row{"a character the database lacks: sent unconverted", kanji,
                             {0, 3, 0xE6, 0x97, 0xA5, 0}, -23103}}) {
        // The descriptor and the value-record writers convert separately, so the same bytes are
        // asked of both.
        for (bool record : {false, true}) {
            session sess;
            apply(sess, {});
            sqlvar_struct item = var(CVARCHARTYPE, r.text, 0);
            if (record) {
                value v{};
                ASSERT_EQ(rcvarval(item.sqldata, item.sqltype, &v, 0, nullptr), 0);
                EXPECT_EQ(sqli_put_bindval(&v, 0, sess.thread), 0) << r.what;
            } else {
                EXPECT_EQ(sqli_put_bindvar(&item, item.sqltype, nullptr, sess.thread), 0) << r.what;
            }
            bytes expect = {0x00, 0x0D, 0x00, 0x00, 0x00, 0x00};
            expect.insert(expect.end(), r.data.begin(), r.data.end());
            EXPECT_EQ(written(sess), expect) << r.what << (record ? " (value record)" : "");
            EXPECT_EQ(sqlcode(sess), r.code) << r.what;
        }
    }
    {
        // A list of plain host types is converted too.
        session sess;
        apply(sess, {});
        int32_t day = 45000;
        sqlvar_struct items[] = {var(CDATETYPE, &day), var(CVARCHARTYPE, cafe, 0)};
        ASSERT_EQ(_sqs_bind(SQ_BIND, 2, items, nullptr, sess.thread), 0);
        bytes expect = {0x00, SQ_BIND, 0x00, 0x02};
        expect.insert(expect.end(), date_45000.begin(), date_45000.end());
        expect.insert(expect.end(), {0x00, 0x0D, 0x00, 0x00, 0x00, 0x00, 0, 4, 'c', 'a', 'f', 0xE9});
        EXPECT_EQ(written(sess), expect);
    }
    // The names of an extended type are converted too.
    session sess;
    apply(sess, {object_relational});
    char data[] = "x";
    vlm_Varlena vl{};
    vl.vl_len = 1;
    vl.vl_dat = data;
    sqlvar_struct item = var(CVARBINARYTYPE, &vl);
    // The type name is given with its client length, 5, and no owner name is set.
    item.sqltypename = cafe;
    item.sqltypelen = 5;
    ASSERT_EQ(sqli_put_bindvar(&item, item.sqltype, nullptr, sess.thread), 0);
    // Type 0x2C, an empty owner name (length 0), the type name with its converted length 4, the
    // indicator and precision words, the 4-byte data length 1, then 'x' and its pad byte. The
    // length before the name has to be taken after the conversion, or the server would read one
    // byte too many.
    EXPECT_EQ(written(sess), bytes({0x00, 0x2C, 0x00, 0x00, 0x00, 0x04, 'c', 'a', 'f', 0xE9, 0x00,
                                    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 'x', 0x00}));
}

TEST_F(BindCodeSet, ByteTranslationForDescriptorsOnly)
{
    // The variable has to be read again after it is set; until then the writers would go on
    // converting between the code sets.
    env.set("DBAPICODE", "nosuch");
    sqli_xlat_set_from_env();
    char cafe[] = "caf\xC3\xA9";
    session sess;
    apply(sess, {});
    sqlvar_struct item = var(CVARCHARTYPE, cafe, 0);
    ASSERT_EQ(sqli_put_bindvar(&item, item.sqltype, nullptr, sess.thread), 0);
    const bytes got = written(sess);
    // Eight bytes of head, the five bytes of text and one pad byte.
    ASSERT_EQ(got.size(), 14u);
    // The low byte of the length word. A conversion to Latin-1 would have made it 4.
    EXPECT_EQ(got[7], 5) << "translated with its own length, not converted";
    session list;
    apply(list, {});
    ASSERT_EQ(_sqs_bind(SQ_BIND, 1, &item, nullptr, list.thread), 0);
    const bytes in_list = written(list);
    // The list adds just its code and count in front. The bytes after them must match the single
    // value, so the list path applies the same translation.
    ASSERT_EQ(in_list.size(), 4 + got.size());
    EXPECT_EQ(bytes(in_list.begin() + 4, in_list.end()), got) << "and in a list";
}

// Walks through the conditions under which the types of the outputs are announced to the server.
// The none result says that nothing had to be sent, and it starts each block with the opposite of
// the expected value so that the call is seen to set it.
TEST_F(Bind, RetTypeWhenTypesNeedSaying)
{
    char buf[300] = "abc";
    int ibuf = 0;
    sqli_rettype_col builtin_cols[] = {{SQLCHAR, 0}, {SQLINT, 0}};
    {
        // Built-in pairs: nothing is sent.
        session sess;
        apply(sess, {object_relational});
        sqlvar_struct items[] = {var(CCHARTYPE, buf, 10), var(CINTTYPE, &ibuf, 4)};
        _vlm_cursor c{};
        int32_t none = 0;
        EXPECT_EQ(_sqs_rettype(&c, 2, items, builtin_cols, 2, 0x15, &none, sess.thread), 0);
        EXPECT_EQ(none, 1);
        EXPECT_TRUE(written(sess).empty());
    }
    {
        // VARCHAR on a server that types VARCHAR fields: sent, a length over 255 as 255.
        session sess;
        apply(sess, {object_relational | SQLI_CAP_VARCHAR});
        // The buffer is 300 bytes long, more than a VARCHAR column can have, so 255 is announced.
        sqlvar_struct items[] = {var(CVARCHARTYPE, buf, 300), var(CINTTYPE, &ibuf, 4)};
        sqli_rettype_col cols[] = {{SQLVARCHAR, 0}, {SQLINT, 0}};
        _vlm_cursor c{};
        int32_t none = 1;
        EXPECT_EQ(_sqs_rettype(&c, 2, items, cols, 2, 0x15, &none, sess.thread), 0);
        EXPECT_EQ(none, 0);
        // The message code 0x64 opens it and the number of outputs, 2, ends the first row. Then
        // each output has a 2-byte type and a 4-byte length: 13 with 255, and 2 with 4.
        EXPECT_EQ(written(sess), bytes({0x00, 0x64, 0x00, 0x01, 0x00, 0x02,
                                        0x00, 0x0D, 0x00, 0x00, 0x00, 0xFF,
                                        0x00, 0x02, 0x00, 0x00, 0x00, 0x04}));
        // Without that capability the same pair needs nothing.
        session plainer;
        apply(plainer, {object_relational});
        EXPECT_EQ(_sqs_rettype(&c, 2, items, cols, 2, 0x15, &none, plainer.thread), 0);
        EXPECT_EQ(none, 1);
    }
    {
        // A UDT: owner and type names, then the length; the list is filled with flag 8; a
        // CHAR output without its terminator's byte is one less and marked.
        session sess;
        apply(sess, {object_relational});
        char owner[] = "own", tname[] = "pt";
        vlm_Varlena vl{};
        sqlvar_struct items[] = {var(CVARBINARYTYPE, &vl, 8), var(CCHARTYPE, buf, 10)};
        items[0].sqlownername = owner;
        items[0].sqlownerlen = 3;
        items[0].sqltypename = tname;
        items[0].sqltypelen = 2;
        sqli_rettype_col cols[] = {{SQLUDTVAR, 0}, {SQLCHAR, 0}};
        sqlvar_struct list[2]{};
        _vlm_cursor c{};
        // The list belongs to the caller. The call fills the entries it finds here, so the count
        // must match the size of the array.
        c._SQCrettype = list;
        c._SQCnrettype = 2;
        int32_t none = 1;
        // 0x1d is the 0x15 of the blocks above with 8 added, the flag that has the list filled.
        EXPECT_EQ(_sqs_rettype(&c, 2, items, cols, 2, 0x1d, &none, sess.thread), 0);
        // The owner's length 3 and "own" are padded to an even length; "pt" needs no pad. The
        // type's length 8 follows. The CHAR is type 0 with length 9, the 10 bytes of the buffer
        // less the terminator.
        EXPECT_EQ(written(sess), bytes({0x00, 0x64, 0x00, 0x01, 0x00, 0x02,
                                        0x00, 0x2C, 0x00, 0x03, 'o', 'w', 'n', 0x00, 0x00, 0x02, 'p', 't',
                                        0x00, 0x00, 0x00, 0x08,
                                        0x00, 0x00, 0x00, 0x00, 0x00, 0x09}));
        EXPECT_EQ(list[0].sqltype, SQLSENDRECV);
        EXPECT_EQ(list[0].sqllen, 8);
        EXPECT_EQ(list[0].sqlitype, 1) << "an opaque column is checked";
        ASSERT_NE(list[0].sqltypename, nullptr);
        EXPECT_STREQ(list[0].sqltypename, "pt");
        EXPECT_STREQ(list[0].sqlownername, "own");
        EXPECT_EQ(list[1].sqllen, 9);
        EXPECT_EQ(list[1].sqlflags & 0x100, 0x100);
        EXPECT_EQ(c._SQCcl_num, 1) << "the opaque item takes a row size of its own";
        ASSERT_NE(c._SQCcl_tupleinfo, nullptr);
        EXPECT_EQ(c._SQCcl_tupleinfo->last, -1);
        crtv_free(c._SQCcl_tupleinfo);
        // The names in the list are copies made by the call, as was the row-size record. Nothing
        // here closes the cursor, so the test frees them itself.
        for (sqlvar_struct &r : list) {
            crtv_free_if(r.sqltypename);
            crtv_free_if(r.sqlownername);
        }
    }
    {
        // An output of the undefined type: -402, nothing sent.
        session sess;
        apply(sess, {object_relational});
        // The pair that fails is the second one, and none is still 1 afterwards because no message
        // was begun.
        sqlvar_struct items[] = {var(CCHARTYPE, buf, 10), var(-1, &ibuf, 4)};
        _vlm_cursor c{};
        int32_t none = 0;
        EXPECT_EQ(_sqs_rettype(&c, 2, items, builtin_cols, 2, 0x15, &none, sess.thread), -402);
        EXPECT_EQ(none, 1);
        EXPECT_EQ(sqlcode(sess), -402);
        EXPECT_TRUE(written(sess).empty());
        EXPECT_EQ(_sqs_rettype(&c, 0, items, builtin_cols, 2, 0x15, &none, sess.thread), 0);
        EXPECT_EQ(none, 1) << "no outputs";
    }
}

// Flag 0x10 checks the qualifier announced for a DATETIME or INTERVAL output that the
// pairing asks to check (an opaque column here), and only with it; flag 0x20 (a descriptor)
// announces a CHAR output at its whole length, unmarked, where a host variable's length
// loses its terminator's byte.
TEST_F(Bind, RetTypeQualifierCheckAndDescriptorLengths)
{
    char buf[16] = "abc";
    dtime_t dt{};
    const int32_t year_to_day = TU_DTENCODE(TU_YEAR, TU_DAY);
    // The two ends are swapped while the length is still that of YEAR TO DAY. The order of the
    // fields is thus the one thing wrong with it.
    const int32_t day_to_year = TU_ENCODE(TU_DTLEN(TU_YEAR, TU_DAY), TU_DAY, TU_YEAR);
    struct row {
        const char *what;
        int32_t host;     // of the first item, over an opaque column
        int32_t qual;     // its length: a qualifier
        // 0x1d holds the checking flag 0x10, 0x0d is the same without it, and 0x3d adds 0x20 for a
        // descriptor.
        int32_t flags;
        bool refused;     // a qualifier error
        int32_t char_len;   // the CHAR item (length 10) as announced
        bool marked;
    };
    const row rows[] = {
        {"a good DATETIME qualifier", CDATETIMETYPE, year_to_day, 0x1d, false, 9, true},
        {"a DATETIME qualifier that ends before it starts", CDATETIMETYPE, day_to_year, 0x1d, true, 9, true},
        {"the same without the check", CDATETIMETYPE, day_to_year, 0x0d, false, 9, true},
        {"YEAR TO DAY is no INTERVAL qualifier", CINTERVALTYPE, year_to_day, 0x1d, true, 9, true},
        {"a descriptor's CHAR at its whole length", CDATETIMETYPE, year_to_day, 0x3d, false, 10, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        session sess;
        apply(sess, {object_relational});
        sqlvar_struct items[] = {var(r.host, &dt, r.qual), var(CCHARTYPE, buf, 10)};
        const sqli_rettype_col cols[] = {{SQLUDTVAR, 0}, {SQLCHAR, 0}};
        sqlvar_struct list[2]{};
        _vlm_cursor c{};
        c._SQCrettype = list;
        c._SQCnrettype = 2;
        int32_t none = 1;
        const int32_t rc = _sqs_rettype(&c, 2, items, cols, 2, r.flags, &none, sess.thread);
        if (r.refused) {
            EXPECT_LT(rc, 0);
            // -406 is the code for running out of memory. Leaving it out makes sure that the
            // refusal comes from the qualifier.
            EXPECT_NE(rc, -406);
            EXPECT_EQ(sqlcode(sess), rc);
        } else {
            EXPECT_EQ(rc, 0);
            EXPECT_EQ(sqlcode(sess), 0);
        }
        // The same results are expected of refused and accepted rows from here on: the list is
        // filled with the qualifier as given, and the message is written. The error tells the
        // caller about the qualifier without holding the announcement back.
        EXPECT_EQ(none, 0);
        EXPECT_EQ(list[0].sqllen, r.qual);
        EXPECT_EQ(list[0].sqlitype, 1) << "an opaque column asks for the check";
        EXPECT_EQ(list[1].sqllen, r.char_len);
        EXPECT_EQ((list[1].sqlflags & 0x100) != 0, r.marked);
        // The CHAR item's announced length closes the message.
        const bytes out = written(sess);
        ASSERT_GE(out.size(), 4u);
        const size_t e = out.size();
        // The last four bytes are put together high byte first, as the wire has them.
        EXPECT_EQ((out[e - 4] << 24) | (out[e - 3] << 16) | (out[e - 2] << 8) | out[e - 1], r.char_len);
        // The entry for the opaque column may or may not have been made, depending on the row. The
        // items carry no names, so there are none to free.
        crtv_free_if(c._SQCcl_tupleinfo);
    }
}

// Each allocation of a bind fails in turn, until a bind reaches none: the plans of a list too
// long for the stack and the values of COBOL items come from the runtime's allocator, and
// running out of it records -406 with nothing written (what a failed bind made is freed by
// the time the runtime detaches).
TEST_F(Bind, OutOfMemoryWritesNothing)
{
    hosts h;
    unsigned char packed[3] = {0x00, 0x15, 0x0D};   // a COBOL packed decimal, -1.5
    struct row {
        const char *what;
        int32_t shorts;   // short items before the last one
        sqlvar_struct last;
    };
    // 40 shorts make the list too long for the plans kept on the stack, and the COBOL item needs
    // memory for its value however short the list is. The third row needs both, so an allocation
    // can fail after an earlier one has succeeded.
    const row rows[] = {
        {"a list past the plans on the stack", 40, var(CDATETIMETYPE, &h.dt)},
        {"a COBOL item", 1, var(207, packed, (3 << 8) | 2)},
        {"a long list with a COBOL item", 40, var(207, packed, (3 << 8) | 2)},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        std::vector<sqlvar_struct> items(static_cast<size_t>(r.shorts), var(CSHORTTYPE, &h.s7));
        items.push_back(r.last);
        const auto count = static_cast<int32_t>(items.size());
        // The body runs once for each allocation to fail. The run in which no failure was injected
        // is the one where the bind succeeded on its own, and it is checked differently.
        kit_test::sweep(rt_test::allocation_fault(), [&](kit_test::fault_shot &shot) {
            session sess;
            apply(sess, {});
            sess.thread->cobol_mode = 1;
            sess.thread->blob_pending = 3;
            // Counted after the session is made, so that the comparison below covers what the bind
            // allocates and not the session's own memory.
            const long live = rt_test::live.load();
            bool injected = false;
            const int32_t rc = rt_test::with_failing_allocation(
                shot, &injected, [&] { return _sqs_bind(SQ_BIND, count, items.data(), nullptr, sess.thread); });
            sess.thread->cobol_mode = 0;
            if (!injected) {
                EXPECT_EQ(rt_test::live.load(), live) << "what the bind made is freed";
                EXPECT_EQ(rc, 0);
                EXPECT_FALSE(written(sess).empty());
                return;
            }
            EXPECT_EQ(rc, -406);
            EXPECT_EQ(sqlcode(sess), -406);
            // The stale count of 3 is cleared even though the bind failed; otherwise the caller
            // would wait to send TEXT data for a message that never went out.
            EXPECT_EQ(sess.thread->blob_pending, 0);
            EXPECT_TRUE(written(sess).empty()) << "nothing is written";
        }, 20);
    }
}

// The table shows how the mode bits combine. 0x10 or 0x80 gives a plain read with no creation, and
// 0x10 wins over 0x08. Of the writing bits, 0x20 wins over 0x08. For example 0x0D is 0x08, 0x04
// and 0x01: read and write, truncate, and fail if the file exists, with O_CREAT added.
TEST_F(Bind, FileOpenFlags)
{
    struct row {
        int32_t mode;
        int32_t flags;
    };
    const row rows[] = {
        {0x22, O_WRONLY | O_CREAT | O_APPEND},
        {0x90, O_RDONLY},
        {0x00, O_RDONLY},
        {0x01, O_RDONLY | O_CREAT | O_EXCL},
        {0x02, O_RDONLY | O_CREAT | O_APPEND},
        {0x04, O_RDONLY | O_CREAT},   // never truncated while opened to be read
        {0x08, O_RDWR | O_CREAT},
        {0x10, O_RDONLY},
        {0x20, O_WRONLY | O_CREAT},
        {0x80, O_RDONLY},
        {0x18, O_RDONLY},
        {0x28, O_WRONLY | O_CREAT},
        {0x24, O_WRONLY | O_CREAT | O_TRUNC},
        {0x0D, O_RDWR | O_CREAT | O_TRUNC | O_EXCL},
    };
    for (const row &r : rows)
        EXPECT_EQ(sqli_file_oflags(r.mode), r.flags) << std::hex << r.mode;
}

// A collection needs its record and a type description before an image can be made of it, and a
// missing one is reported with a code of its own. The indicator is looked at first, so a NULL
// needs neither.
TEST_F(Bind, CollectionInputs)
{
    vlm_collection_t untyped{};
    struct row {
        const char *what;
        vlm_collection_t *coll;
        int16_t ind;
        int32_t code;
    };
    for (const row &r : {row{"no record", nullptr, 0, -1814}, row{"no type description", &untyped, 0, -1815},
                         row{"NULL without a record", nullptr, -1, 0}}) {
        session sess;
        apply(sess, {});
        int16_t ind = r.ind;
        sqlvar_struct item = var(CCOLLECTIONTYPE, r.coll);
        item.sqlind = &ind;
        EXPECT_EQ(_sqs_bind(SQ_BIND, 1, &item, nullptr, sess.thread), r.code) << r.what;
        // Refused items must leave the stream empty, and the NULL must be written; the one
        // comparison covers both.
        EXPECT_EQ(written(sess).empty(), r.code != 0) << r.what;
    }
}

// Binding a collection has an effect on the caller's record: logged changes are worked into the
// data before the image is written. The test checks that state as well as the bytes, in the two
// image widths the server can ask for.
TEST_F(Bind, CollectionImageMaterialisedAtTheConnectionsWidth)
{
    // A SET(INTEGER) of 1 and 2 with 3 inserted since: the image carries all three.
    const size_t bytes_ti = offsetof(vlm_cltypeinfo_struct, clt_rows) + 2 * sizeof(vlm_typerow_struct);
    auto *ti = static_cast<vlm_cltypeinfo_struct *>(std::calloc(1, bytes_ti));
    ti->clt_numrows = 2;
    // Row 0 describes the SET itself and row 1, one level down, its INTEGER element of 4 bytes.
    ti->clt_rows[0].type = SQLSET;
    ti->clt_rows[1].level_no = 1;
    ti->clt_rows[1].type = SQLINT;
    ti->clt_rows[1].length = 4;
    // The two elements as they come from a server: 4 bytes each, high byte first.
    const unsigned char data[] = {0, 0, 0, 1, 0, 0, 0, 2};
    for (uint32_t caps : {plain, plain | 0x200u}) {
        vlm_collection_t c{};
        ASSERT_EQ(vlm_coll_init(&c, ti, 1, reinterpret_cast<char *>(const_cast<unsigned char *>(data)), 8), 0);
        const unsigned char three[] = {0, 0, 0, 3};
        ASSERT_EQ(vlm_coll_insert(&c, reinterpret_cast<char *>(const_cast<unsigned char *>(three)), 4, 0), 0);
        session sess;
        apply(sess, {caps});
        sqlvar_struct item = var(CCOLLECTIONTYPE, &c);
        ASSERT_EQ(_sqs_bind(SQ_BIND, 1, &item, nullptr, sess.thread), 0);
        EXPECT_EQ(c.cl_cardinality, 3);
        // An empty log and a cardinality of 3 show that the insert has been merged into the data
        // and is not kept a second time as a pending change.
        EXPECT_EQ(c.cl_log, nullptr);
        const int32_t wide = (caps & 0x200u) != 0 ? 1 : 0;
        // The wide image has 992 bytes and the narrow one 222. The difference lies in the header
        // (136 against 26) and in the two type rows (414 against 84 each); the 12 bytes of element
        // data at the end are the same in both.
        std::string image(static_cast<size_t>(wide != 0 ? 4 + 136 + 2 * 414 + 12 + 12 : 4 + 26 + 2 * 84 + 12 + 12), '\0');
        // The reference image is made after the bind, from the record in its merged state.
        stcollection(&c, image.data(), wide);
        const bytes sent = written(sess);
        ASSERT_GE(sent.size(), image.size() + 4);
        // The indicator and precision words, then the image (of an even length: no pad).
        bytes expect(4, 0);
        expect.insert(expect.end(), image.begin(), image.end());
        // The comparison is made from the end of the stream, because the type word and names in
        // front of the image are not what this test is about.
        EXPECT_EQ(bytes(sent.end() - static_cast<std::ptrdiff_t>(expect.size()), sent.end()), expect)
            << (wide != 0 ? "wide" : "narrow");
        // The length 12 is given because the literal is full of zero bytes and would otherwise end
        // at the first one.
        EXPECT_EQ(image.substr(image.size() - 12), std::string("\0\0\0\1\0\0\0\2\0\0\0\3", 12));
        vlm_coll_free(&c);
    }
    // The description is shared by both passes of the loop, so it is freed here and not along with
    // each collection.
    std::free(ti);
}

// No session is opened, so the thread block exists without a connection. The writers must find
// that out before they touch a send buffer, and return -1.
TEST_F(Bind, NoCurrentConnection)
{
    sqlitcb *s = rt_check_sqli();
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->cur_conn, nullptr);
    short x = 1;
    sqlvar_struct item = var(CSHORTTYPE, &x);
    EXPECT_EQ(_sqs_bind(SQ_BIND, 1, &item, nullptr, s), -1);
    EXPECT_EQ(sqli_put_bindvar(&item, item.sqltype, nullptr, s), -1);
    // Even an empty value list gives -1, so the connection is checked before the list is.
    EXPECT_EQ(_sqs_puexecute(1, 0, nullptr, s), -1);
}

} // namespace
