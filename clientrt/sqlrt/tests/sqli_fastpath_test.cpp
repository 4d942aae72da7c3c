// Fast-path routine calls over the scripted association: what a lookup and an execution
// send, what their replies leave in the handle, the parameter record and the output items,
// and replies that must neither overrun a buffer nor desynchronise the stream.
#include "sqlrt/tests/sqli_wire.h"

#include "core/lvx_convert.h"
#include "core/lvx_env.h"
#include "core/tests/rt_fixture.h"
#include "oslib/crt_vector.h"
#include "sqlrt/wire/sqli_codec.h"
#include "sqlrt/sqli_fastpath.h"
#include "sqlrt/wire/sqli_msgcodes.h"
#include "sqlrt/wire/sqli_reply.h"
#include "sqltypes.h"
#include "vlmcoll.h"
#include "vlmfparam.h"
#include "zq_api.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace vlm_sql;
using sqli_script::bytes;
using sqli_script::session;

class FastPath : public rt_test::Runtime {};

// Reply fields beyond the plain ones: bytes, INT8, floats in the little-endian form of a
// connection without big-endian floats, DECIMAL, and returned values.
struct fpwire : sqli_script::wire_of<fpwire> {
    // The inherited writers return fpwire as well, which lets a reply mix these fields with the
    // plain ones in one chain.
    fpwire &byte(int v)
    {
        out.push_back(static_cast<unsigned char>(v));
        return *this;
    }
    // Writes a sign word, then the low and the high 32 bits of the magnitude. -5000000000 becomes
    // -1, 705032704 and 1, since 4294967296 + 705032704 = 5000000000. Zero gets the sign 1.
    fpwire &int8(int64_t v)
    {
        // The negation is done in unsigned arithmetic because negating the smallest int64_t as a
        // signed value would overflow.
        const uint64_t mag = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
        return s(v < 0 ? -1 : 1).l(static_cast<uint32_t>(mag)).l(static_cast<uint32_t>(mag >> 32));
    }
    fpwire &dbl(double v)
    {
        unsigned char b[8];
        sqli_enc_double(v, 0, b);
        out.insert(out.end(), b, b + 8);
        return *this;
    }
    fpwire &flt(double v)
    {
        unsigned char b[4];
        sqli_enc_float(v, 0, b);
        out.insert(out.end(), b, b + 4);
        return *this;
    }
    // The field's length depends on the number, so only the n bytes the encoder reports are
    // appended. The buffer has the size of the largest field.
    fpwire &dec(const char *text)
    {
        dec_t d{};
        deccvasc(text, static_cast<int32_t>(std::strlen(text)), &d);
        unsigned char b[SQLI_DECIMAL_MAX_FIELD];
        const size_t n = sqli_enc_decimal(&d, b, sizeof b);
        out.insert(out.end(), b, b + n);
        return *this;
    }
    // The head of a returned value: type word, indicator, precision word.
    fpwire &val(int type, int ind = 0, int prec = 0) { return s(type).s(ind).s(prec); }
    // SQ_FPARAM of an execution: state, request, done byte.
    fpwire &state(int64_t fs, int request, int done) { return s(SQ_FPARAM).int8(fs).l(request).byte(done); }
};

int32_t code_of(const session &sess) { return *sess.thread->sqlcode; }

// Reads two bytes, high byte first, and the cast restores the sign: FF FE gives -2. The caller
// must know that both bytes exist, as nothing checks the index.
int get16(const bytes &b, size_t at) { return static_cast<int16_t>((b[at] << 8) | b[at + 1]); }
// The bytes are widened to unsigned before the shift; a byte of 0x80 or more promoted to int would
// not fit after a shift by 24.
int32_t get32(const bytes &b, size_t at)
{
    return static_cast<int32_t>((uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) |
                                (uint32_t{b[at + 2]} << 8) | b[at + 3]);
}

// An output item of host type and length over a buffer (null: none).
sqlvar_struct item_of(int16_t type, int32_t len, void *data, int16_t *ind = nullptr)
{
    // The item borrows both pointers. Tests pass a null buffer with length 0 to have the runtime
    // allocate, and a buffer with length 0 to leave its room unstated.
    sqlvar_struct v{};
    v.sqltype = type;
    v.sqllen = len;
    v.sqldata = static_cast<char *>(data);
    v.sqlind = ind;
    return v;
}

// Runs one execution of handle 7 without inputs into the items, the reply played first.
int32_t execute_into(session &sess, std::vector<sqlvar_struct> &items, const bytes &reply,
                     tq_fparam *fp = nullptr)
{
    // The reply has to be in place first, because the call sends its request and reads the answer
    // before it returns.
    sess.play(reply);
    sqlda in{};
    sqlda out{};
    out.sqld = static_cast<int16_t>(items.size());
    // The runtime works on the test's own items, so changes to sqldata and sqllen can be checked
    // after the call.
    out.sqlvar = items.empty() ? nullptr : items.data();
    return _sqfastpath(7, &in, &out, fp, sess.thread);
}

TEST_F(FastPath, LookupSendsTheSignatureAndStoresTheHandle)
{
    // A description follows the handle: state, request and done byte, then id, row and column,
    // then a counted list of results and one of arguments. An entry has a null flag, a type word
    // and an extended id, 1 + 2 + 4 = 7 bytes. Capability 0x8 adds a length, a precision and a
    // scale, 4 + 2 + 2 more, which makes 15. Reading the wrong size would shift the fields after
    // the first entry.
    struct row {
        const char *what;
        bool with_record;
        uint32_t caps;
        bytes reply;
        int want;   // the request's last short
    } rows[] = {
        {"handle alone", false, 0, fpwire().s(SQ_GETROUTINE).l(4242).eot().out, 0},
        {"with a description, 7-byte entries", true, 0,
         fpwire().s(SQ_GETROUTINE).l(4242).s(SQ_FPARAM).int8(0).l(0).byte(0)
             .l(77).int8(5).l(3)
             .s(1).byte(0).s(SQLINT).l(0)
             .s(2).byte(1).s(SQLVARCHAR | 0x100).l(0).byte(0).s(SQLDECIMAL).l(9)
             .eot().out, 1},
        {"with a description, 15-byte entries", true, 0x8,
         fpwire().s(SQ_GETROUTINE).l(4242).s(SQ_FPARAM).int8(0).l(0).byte(0)
             .l(77).int8(5).l(3)
             .s(1).byte(0).s(SQLINT).l(0).l(4).s(10).s(0)
             .s(2).byte(1).s(SQLVARCHAR | 0x100).l(0).l(255).s(0).s(0)
             .byte(0).s(SQLDECIMAL).l(9).l(8).s(16).s(2)
             .eot().out, 1},
    };
    for (const row &r : rows) {
        session sess;
        sess.conn.caps = r.caps;
        sess.play(r.reply);
        int32_t handle = -5;
        tq_fparam fp{};
        EXPECT_EQ(_sqgetroutine("function f(int)", r.with_record ? &fp : nullptr, &handle, sess.thread), 0)
            << r.what;
        EXPECT_EQ(handle, 4242) << r.what;
        EXPECT_EQ(sess.unread(), 0u) << r.what << ": the reply is read to its end";
        const bytes &sent = sess.d.sent_stream;
        // The request takes 24 bytes: message code, length word, 15 text bytes with one byte of
        // padding, the description flag and SQ_EOT. The length word holds 15 without the padding,
        // which is why the flag is found at offset 20.
        ASSERT_EQ(sent.size(), 2u + 2u + 16u + 2u + 2u) << r.what;
        EXPECT_EQ(get16(sent, 0), SQ_GETROUTINE);
        EXPECT_EQ(get16(sent, 2), 15);
        EXPECT_EQ(std::string(sent.begin() + 4, sent.begin() + 19), "function f(int)");
        EXPECT_EQ(get16(sent, 20), r.want) << r.what;
        EXPECT_EQ(get16(sent, 22), SQ_EOT);
        // Without a record the lookup got a null pointer, so fp has nothing to check or free.
        if (!r.with_record)
            continue;
        EXPECT_EQ(fp.magic, TQ_FPARAM_MAGIC);
        EXPECT_EQ(fp.id, 77);
        EXPECT_EQ(reinterpret_cast<intptr_t>(fp.row), 5);
        EXPECT_EQ(fp.colid, 3);
        // The wire lists results before arguments, so the first entry of the reply, SQLINT, has to
        // land in retType and the two after it in argType.
        ASSERT_EQ(fp.nrets, 1);
        ASSERT_EQ(fp.nargs, 2);
        ASSERT_NE(fp.retType, nullptr);
        ASSERT_NE(fp.argType, nullptr);
        EXPECT_EQ(fp.retType[0].tyid.tid, SQLINT);
        EXPECT_EQ(fp.argNull[0], 1);
        EXPECT_EQ(fp.argType[0].tyid.tid, SQLVARCHAR | 0x100);
        EXPECT_EQ(fp.argType[1].tyid.tid, SQLDECIMAL);
        EXPECT_EQ(fp.argType[1].tyid.xid, 9);
        if (r.caps == 0x8) {
            EXPECT_EQ(fp.retType[0].length, 4);
            EXPECT_EQ(fp.retType[0].precision, 10);
            EXPECT_EQ(fp.argType[0].length, 255);
            EXPECT_EQ(fp.argType[1].precision, 16);
            EXPECT_EQ(fp.argType[1].scale, 2);
        } else {
            // A short entry carries no length, and the field reads zero instead of taking bytes
            // from its neighbour.
            EXPECT_EQ(fp.argType[1].length, 0);
        }
        // The arrays belong to the caller after a successful lookup and are freed here for each
        // row that asked for a description.
        crtv_free(fp.retType);
        crtv_free(fp.retNull);
        crtv_free(fp.argType);
        crtv_free(fp.argNull);
    }
}

TEST_F(FastPath, FailedLookupLeavesHandleAndRecord)
{
    // The text's length travels in a 16-bit word, so 65535 is the longest that fits. One byte more
    // gives -460 and only the two bytes of SQ_EOT go out. 65535 is odd and is padded to 65536
    // bytes, just as the 17 characters of the last signature are padded to 18.
    struct row {
        const char *what;
        std::string signature;
        bytes reply;
        int32_t sqlcode;
        size_t sent;   // bytes sent
    } rows[] = {
        {"a text over 65535 bytes: an empty round trip", std::string(65536, 'x'),
         fpwire().eot().out, -460, 2},
        {"a text of 65535 bytes goes", std::string(65535, 'x'),
         fpwire().s(SQ_GETROUTINE).l(9).s(SQ_FPARAM).int8(0).l(0).byte(0).l(1).int8(0).l(0).s(0).s(0)
             .eot().out,
         0, 2 + 2 + 65536 + 2 + 2},
        {"the server's error", "function nosuch()",
         fpwire().err(-674).s(SQ_FPARAM).int8(0).l(0).byte(0).l(1).int8(0).l(0).s(1).byte(0).s(2).l(0)
             .s(0).eot().out,
         -674, 2 + 2 + 18 + 2 + 2},
    };
    for (const row &r : rows) {
        session sess(80000);
        sess.play(r.reply);
        int32_t handle = -5;
        tq_fparam fp{};
        // A non-zero id and a zero magic mark the record as the caller's. In the row with the
        // server's error a whole description follows that error, so the marks show that it was
        // read but not stored.
        fp.id = 123;
        const int32_t got = _sqgetroutine(r.signature.c_str(), &fp, &handle, sess.thread);
        EXPECT_EQ(got, r.sqlcode) << r.what;
        EXPECT_EQ(sess.d.sent_stream.size(), r.sent) << r.what;
        // The request ends in SQ_EOT in the refused case too, where it is the entire request.
        EXPECT_EQ(get16(sess.d.sent_stream, r.sent - 2), SQ_EOT) << r.what;
        if (r.sqlcode != 0) {
            EXPECT_EQ(handle, -5) << r.what;
            EXPECT_EQ(fp.id, 123) << r.what;
            EXPECT_EQ(fp.magic, 0u) << r.what;
        } else {
            EXPECT_EQ(handle, 9) << r.what;
        }
    }
}

TEST_F(FastPath, ExecutionRequests)
{
    // Inputs of 0, one SMALLINT, and with a parameter record.
    struct row {
        const char *what;
        int16_t nin;
        bool with_record;
        std::vector<int> codes;   // messages sent
    } rows[] = {
        {"no inputs: no SQ_BIND", 0, false, {SQ_EXFPROUTINE, SQ_EOT}},
        {"one input", 1, false, {SQ_EXFPROUTINE, SQ_BIND, SQ_EOT}},
        {"a record: SQ_FPARAM after SQ_BIND", 1, true, {SQ_EXFPROUTINE, SQ_BIND, SQ_FPARAM, SQ_EOT}},
        {"a record without inputs", 0, true, {SQ_EXFPROUTINE, SQ_FPARAM, SQ_EOT}},
    };
    for (const row &r : rows) {
        session sess;
        fpwire reply;
        // In an execution SQ_FPARAM stops after the done byte, with no id, row or entry lists as
        // in a lookup. The reply has one only when the request sent one.
        if (r.with_record)
            reply.state(99, 4, 1);
        reply.s(SQ_FPROUTINE).s(0).eot();
        sess.play(reply.out);
        int16_t arg = 12;
        sqlvar_struct in_item = item_of(CSHORTTYPE, 2, &arg);
        sqlda in{};
        in.sqld = r.nin;
        // The array pointer is set even for rows with no inputs, so it is the count in sqld that
        // decides whether SQ_BIND is sent.
        in.sqlvar = &in_item;
        sqlda out{};
        tq_fparam fp{};
        fp.magic = TQ_FPARAM_MAGIC;
        // The state needs more than 32 bits: 0x123456789 splits into a high half of 1 and a low
        // half of 0x23456789. Sending just the low word would lose the 1 that is checked below.
        fp.funcState = reinterpret_cast<void *>(intptr_t{0x123456789});
        fp.request = 2;
        fp.nargs = 3;
        fp.id = 55;
        fp.colid = 8;
        fp.flags = 1;
        ASSERT_EQ(_sqfastpath(31, &in, &out, r.with_record ? &fp : nullptr, sess.thread), 0) << r.what;
        const bytes &sent = sess.d.sent_stream;
        std::vector<int> codes;
        size_t at = 0;
        // Walks the request message by message, skipping each body by its known size. A body of
        // another size would put the walk out of step and spoil the list of codes compared at the
        // end.
        while (at + 2 <= sent.size()) {
            const int code = get16(sent, at);
            codes.push_back(code);
            at += 2;
            if (code == SQ_EXFPROUTINE) {
                EXPECT_EQ(get32(sent, at), 31);
                EXPECT_EQ(get16(sent, at + 4), r.nin);
                EXPECT_EQ(get16(sent, at + 6), r.with_record ? 1 : 0);
                // The handle takes four bytes, the input count two and the record flag two.
                at += 8;
            } else if (code == SQ_BIND) {
                // Ten bytes is the size of a bind with the single SMALLINT of this test; no row
                // sends more than one input.
                at += 2 + 8;
            } else if (code == SQ_FPARAM) {
                // INT8 of the whole state word, the request and a single done byte.
                EXPECT_EQ(get16(sent, at), 1);
                EXPECT_EQ(static_cast<uint32_t>(get32(sent, at + 2)), 0x23456789u);
                EXPECT_EQ(get32(sent, at + 6), 1);
                EXPECT_EQ(get32(sent, at + 10), 2);
                EXPECT_EQ(sent[at + 14], 0);
                // 2 + 4 + 4 bytes of INT8, four of request and one done byte make 15, with no
                // padding even though the total is odd.
                at += 15;
            }
        }
        EXPECT_EQ(codes, r.codes) << r.what;
        if (r.with_record) {
            // The reply replaces the state, the request and the done flag: the state goes from
            // 0x123456789 to 99, the request from 2 to 4 and done from 0 to 1. What the lookup
            // once stored in the record has to survive, because an iterating caller passes the
            // same record again.
            EXPECT_EQ(reinterpret_cast<intptr_t>(fp.funcState), 99) << r.what;
            EXPECT_EQ(fp.request, 4);
            EXPECT_EQ(fp.isDone, 1);
            EXPECT_EQ(fp.magic, TQ_FPARAM_MAGIC);
            EXPECT_EQ(fp.nargs, 3) << "the other fields keep their values";
            EXPECT_EQ(fp.id, 55);
            EXPECT_EQ(fp.colid, 8);
            EXPECT_EQ(fp.flags, 1);
            EXPECT_EQ(fp.argType, nullptr);
        }
    }
}

TEST_F(FastPath, ReturnedValuesIntoItems)
{
    // The value holds what follows the count in the reply. The check gets the buffer, the item and
    // the indicator, as a value may change all three.
    struct row {
        const char *what;
        uint32_t caps;
        fpwire value;
        int16_t host;
        int32_t len;
        int32_t sqlcode;
        std::function<void(const char *data, const sqlvar_struct &item, int16_t ind)> check;
    };
    // A few rows need their numbers. "abc" in a CHAR host of 8 is three letters, four blanks and a
    // terminator. The DECIMAL item starts with length 0 and ends with the precision word 0x0802.
    // With capability 0x4 the head of a value is longer than the three words of val(), so that row
    // writes it out by hand. The collection does not fit its host, yet its bytes still have to be
    // consumed.
    std::vector<row> rows = {
        {"SMALLINT", 0, fpwire().val(SQLSMALLINT).s(-7), CSHORTTYPE, 2, 0,
         [](const char *d, const sqlvar_struct &, int16_t ind) {
             int16_t v;
             std::memcpy(&v, d, 2);
             EXPECT_EQ(v, -7);
             EXPECT_EQ(ind, 0);
         }},
        {"INTEGER", 0, fpwire().val(SQLINT).l(123456), CINTTYPE, 4, 0,
         [](const char *d, const sqlvar_struct &, int16_t) {
             int32_t v;
             std::memcpy(&v, d, 4);
             EXPECT_EQ(v, 123456);
         }},
        {"INT8", 0, fpwire().val(SQLINT8).int8(-5000000000), CINT8TYPE, 0, 0,
         [](const char *d, const sqlvar_struct &, int16_t) {
             vlm_int8_t v;
             std::memcpy(&v, d, sizeof v);
             EXPECT_EQ(v.sign, -1);
             EXPECT_EQ(v.data[0] + (uint64_t{v.data[1]} << 32), 5000000000u);
         }},
        {"FLOAT", 0, fpwire().val(SQLFLOAT).dbl(2.5), CDOUBLETYPE, 8, 0,
         [](const char *d, const sqlvar_struct &, int16_t) {
             double v;
             std::memcpy(&v, d, 8);
             EXPECT_EQ(v, 2.5);
         }},
        {"SMALLFLOAT", 0, fpwire().val(SQLSMALLFLOAT).flt(-0.75), CFLOATTYPE, 4, 0,
         [](const char *d, const sqlvar_struct &, int16_t) {
             float v;
             std::memcpy(&v, d, 4);
             EXPECT_EQ(v, -0.75f);
         }},
        {"CHAR into a char buffer", 0, fpwire().val(SQLCHAR).str("abc"), CCHARTYPE, 8, 0,
         [](const char *d, const sqlvar_struct &, int16_t) { EXPECT_STREQ(d, "abc    "); }},
        {"DECIMAL takes the precision word as its length", 0,
         fpwire().val(SQLDECIMAL, 0, 0x0802).dec("12.25"), CDECIMALTYPE, 0, 0,
         [](const char *d, const sqlvar_struct &item, int16_t) {
             EXPECT_EQ(item.sqllen, 0x0802);
             char text[32] = {};
             dectoasc(reinterpret_cast<const dec_t *>(d), text, 31, -1);
             EXPECT_EQ(std::string(text).substr(0, 5), "12.25");
         }},
        {"NULL INTEGER", 0, fpwire().val(SQLINT, -1), CINTTYPE, 4, 0,
         [](const char *d, const sqlvar_struct &, int16_t ind) {
             EXPECT_EQ(ind, -1);
             EXPECT_EQ(risnull(CINTTYPE, d), 1);
         }},
        {"extended type header with capability 0x4", 0x4,
         fpwire().s(SQLBOOL).s(0).s(0).s(0).s(0).l(1).byte(1).byte(0), CBOOLEANTYPE, 1, 0,
         [](const char *d, const sqlvar_struct &, int16_t) { EXPECT_EQ(d[0], 1); }},
        {"a collection into an INTEGER host", 0,
         fpwire().val(SQLSET).s(0).l(3).raw("abc", true), CINTTYPE, 4, -1818,
         [](const char *, const sqlvar_struct &, int16_t) {}},
    };
    for (const row &r : rows) {
        session sess;
        sess.conn.caps = r.caps;
        // Aligned because the runtime stores typed values here and the DECIMAL row reads the
        // buffer back in place as a dec_t.
        alignas(16) char data[64] = {};
        // 42 is neither 0 nor -1, so a row that checks the indicator notices if the call did not
        // set it.
        int16_t ind = 42;
        std::vector<sqlvar_struct> items{item_of(r.host, r.len, data, &ind)};
        fpwire reply;
        reply.s(SQ_FPROUTINE).s(1).add(r.value.out).eot();
        // The conversion error is compared like a success, because either way the reply must be
        // read up to its SQ_EOT and the connection kept.
        EXPECT_EQ(execute_into(sess, items, reply.out), r.sqlcode) << r.what;
        EXPECT_EQ(sess.unread(), 0u) << r.what << ": in step to SQ_EOT";
        EXPECT_EQ(sess.thread->cur_conn, &sess.conn) << r.what << ": the connection stays";
        r.check(data, items[0], ind);
    }
}

// A SET(INTEGER) returned: its n bytes are the whole image, which is read only inside them.
TEST_F(FastPath, CollectionResults)
{
    // The type description ends in an array of rows, so its size is the offset of that array plus
    // two rows: the SET itself and, one level down, its INTEGER element. The calloc leaves the
    // fields not set below at zero.
    const size_t size = offsetof(vlm_cltypeinfo_struct, clt_rows) + 2 * sizeof(vlm_typerow_struct);
    auto *ti = static_cast<vlm_cltypeinfo_struct *>(std::calloc(1, size));
    ti->clt_numrows = 2;
    ti->clt_rows[0].type = SQLSET;
    ti->clt_rows[1].level_no = 1;
    ti->clt_rows[1].type = SQLINT;
    ti->clt_rows[1].length = 4;
    // Three elements of four bytes, high byte first: 1, 2 and 3. This is where the expected
    // cardinality of 3 comes from.
    char data[12] = {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3};
    vlm_collection_t sent{};
    ASSERT_EQ(vlm_coll_init(&sent, ti, 0, data, 12), 0);
    // The sum is 222 bytes and has to cover what stcollection writes for two type rows and 12
    // bytes of data.
    std::string image(4 + 26 + 2 * 84 + 12 + 12, '\0');
    stcollection(&sent, image.data(), 0);
    std::string inflated = image;
    // Index 3 is the lowest byte of the big-endian length word, so the image claims four bytes
    // more than it has while the count sent in front of it stays true.
    inflated[3] = static_cast<char>(inflated[3] + 4);   // its length word past the n bytes
    struct row {
        const char *what;
        std::string bytes;
        int32_t sqlcode;
        int32_t cardinality;
    };
    // The count in front of the image says how much to take off the stream, whatever the image
    // itself claims. That lets a malformed image fail with -408 while the reader still reaches
    // SQ_EOT, unlike the -408 cases in ResultErrorsKeepTheStreamInStep, where no such count can be
    // relied on.
    for (const row &r : {row{"the image", image, 0, 3}, row{"a length word past the bytes", inflated, -408, 0},
                         row{"fewer bytes than a length word", image.substr(0, 3), -408, 0}}) {
        session sess;
        vlm_collection_t got{};
        int16_t ind = 42;
        std::vector<sqlvar_struct> items{item_of(CCOLLECTIONTYPE, 0, reinterpret_cast<char *>(&got), &ind)};
        fpwire reply;
        reply.s(SQ_FPROUTINE).s(1).add(fpwire().val(SQLSET).s(0).l(static_cast<int32_t>(r.bytes.size()))
                                            .raw(r.bytes, true).out).eot();
        EXPECT_EQ(execute_into(sess, items, reply.out), r.sqlcode) << r.what;
        EXPECT_EQ(sess.unread(), 0u) << r.what << ": in step to SQ_EOT";
        EXPECT_EQ(got.cl_cardinality, r.cardinality) << r.what;
        // The indicator is set on success only; a rejected image leaves the caller's 42.
        EXPECT_EQ(ind, r.sqlcode == 0 ? 0 : 42) << r.what;
        if (r.sqlcode != 0) {
            EXPECT_EQ(got.cl_svr_typeinfo, nullptr) << r.what << ": nothing installed";
        }
        vlm_coll_free(&got);
    }
    std::free(ti);
}

TEST_F(FastPath, AllocatedOutputs)
{
    // The items of this table start with a null buffer and length 0, which asks the runtime to
    // allocate. A text's new length counts the terminator, so "hello" gives 6 and an empty text 1,
    // while opaque bytes keep their own count of 3. Checks that find a vlm_Varlena free its vl_dat
    // themselves.
    struct row {
        const char *what;
        fpwire value;
        int16_t host;
        std::function<void(const sqlvar_struct &item, int16_t ind)> check;
    } rows[] = {
        {"NULL into a text item of length 0: one byte", fpwire().val(SQLCHAR, -1), CCHARTYPE,
         [](const sqlvar_struct &item, int16_t ind) {
             EXPECT_EQ(ind, -1);
             ASSERT_NE(item.sqldata, nullptr);
             EXPECT_EQ(item.sqldata[0], '\0');
             EXPECT_EQ(item.sqllen, 0);
         }},
        {"an empty text: length 1 and one zero byte", fpwire().val(SQLVARCHAR).s(0), CCHARTYPE,
         [](const sqlvar_struct &item, int16_t ind) {
             EXPECT_EQ(ind, 0);
             ASSERT_NE(item.sqldata, nullptr);
             EXPECT_EQ(item.sqldata[0], '\0');
             EXPECT_EQ(item.sqllen, 1);
         }},
        {"a text sizes its buffer", fpwire().val(SQLLVARCHAR).str("hello"), CCHARTYPE,
         [](const sqlvar_struct &item, int16_t) {
             ASSERT_NE(item.sqldata, nullptr);
             EXPECT_EQ(item.sqllen, 6);
             EXPECT_STREQ(item.sqldata, "hello");
         }},
        {"a text into an lvarchar-pointer item gets a record, not a text buffer",
         fpwire().val(SQLLVARCHAR).str("hello"), CLVARCHARPTRTYPE,
         [](const sqlvar_struct &item, int16_t) {
             ASSERT_NE(item.sqldata, nullptr);
             const auto *vl = reinterpret_cast<const vlm_Varlena *>(item.sqldata);
             EXPECT_EQ(vl->vl_len, 6) << "the text and its terminator";
             ASSERT_NE(vl->vl_dat, nullptr);
             EXPECT_STREQ(vl->vl_dat, "hello");
             crtv_free(vl->vl_dat);
         }},
        {"NULL into an lvarchar-pointer item", fpwire().val(SQLLVARCHAR, -1), CLVARCHARPTRTYPE,
         [](const sqlvar_struct &item, int16_t ind) {
             EXPECT_EQ(ind, -1);
             ASSERT_NE(item.sqldata, nullptr);
             EXPECT_EQ(risnull(CLVARCHARPTRTYPE, item.sqldata), 1);
         }},
        {"opaque bytes into a var-binary item", fpwire().val(SQLUDTVAR).l(3).raw("xyz", true),
         CVARBINARYTYPE,
         [](const sqlvar_struct &item, int16_t) {
             ASSERT_NE(item.sqldata, nullptr);
             const auto *vl = reinterpret_cast<const vlm_Varlena *>(item.sqldata);
             EXPECT_EQ(vl->vl_len, 3);
             ASSERT_NE(vl->vl_dat, nullptr);
             EXPECT_EQ(std::string(vl->vl_dat, 3), "xyz");
             crtv_free(vl->vl_dat);
         }},
    };
    for (const row &r : rows) {
        session sess;
        int16_t ind = 42;
        std::vector<sqlvar_struct> items{item_of(r.host, 0, nullptr, &ind)};
        fpwire reply;
        reply.s(SQ_FPROUTINE).s(1).add(r.value.out).eot();
        EXPECT_EQ(execute_into(sess, items, reply.out), 0) << r.what;
        EXPECT_EQ(sess.unread(), 0u) << r.what;
        r.check(items[0], ind);
        // Freed after the check, which still reads the buffer and, for a vlm_Varlena, needs it to
        // reach the inner pointer.
        crtv_free(items[0].sqldata);
    }
}

// A returned value is stored only where the item says how much room it has: a buffer given
// without its length, whatever the value, and a buffer the runtime allocates for a text host,
// whatever the value's type, never take more than they hold.
TEST_F(FastPath, StoresStayInsideTheItemsBuffer)
{
    // A given buffer with length 0 is refused with -402 and the item's length stays 0. In the
    // DECIMAL row the precision word 0x0500 would amount to 1280 bytes if it were taken for the
    // buffer's room. In the last row the runtime allocates 40 bytes for the text host, then
    // reports -1260 for the opaque value.
    struct row {
        const char *what;
        fpwire value;
        int16_t host;
        bool given;          // a buffer of the caller's, with length 0
        int32_t sqlcode;
        int32_t len_after;   // the item's length after the call
    } rows[] = {
        {"a text into a text buffer of length 0", fpwire().val(SQLCHAR).str(std::string(40, 't')),
         CCHARTYPE, true, -402, 0},
        {"a DECIMAL into a text buffer of length 0: its precision word is no length",
         fpwire().val(SQLDECIMAL, 0, 0x0500).dec("12.25"), CCHARTYPE, true, -402, 0},
        {"a text into a string buffer of length 0", fpwire().val(SQLVARCHAR).str(std::string(40, 's')),
         CSTRINGTYPE, true, -402, 0},
        {"opaque bytes into a text item without buffer get a text buffer of their length",
         fpwire().val(SQLUDTVAR).l(40).raw(std::string(40, 'o'), true), CCHARTYPE, false, -1260, 40},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        session sess;
        // The item starts at offset 8 of 64 filled bytes. Storing the 40 characters and a
        // terminator would change bytes 8 to 48, still inside the vector, so a wrong store appears
        // in the comparison instead of damaging other memory.
        std::vector<char> guarded(64, '\x55');
        int16_t ind = 42;
        std::vector<sqlvar_struct> items{item_of(r.host, 0, r.given ? guarded.data() + 8 : nullptr, &ind)};
        fpwire reply;
        reply.s(SQ_FPROUTINE).s(1).add(r.value.out).eot();
        EXPECT_EQ(execute_into(sess, items, reply.out), r.sqlcode);
        EXPECT_EQ(sess.unread(), 0u) << "in step to SQ_EOT";
        EXPECT_EQ(items[0].sqllen, r.len_after);
        if (r.given) {
            EXPECT_EQ(guarded, std::vector<char>(64, '\x55')) << "nothing written";
        } else {
            // The buffer stays in the item although the call returned an error, so the caller has
            // to free it.
            ASSERT_NE(items[0].sqldata, nullptr);
            crtv_free(items[0].sqldata);
        }
    }
}

// An item a NULL gave a one-byte buffer keeps length 0: the next execution into it stores
// no text past that byte.
TEST_F(FastPath, ANullsBufferTakesNoTextLater)
{
    session sess;
    int16_t ind = 0;
    std::vector<sqlvar_struct> items{item_of(CCHARTYPE, 0, nullptr, &ind)};
    EXPECT_EQ(execute_into(sess, items, fpwire().s(SQ_FPROUTINE).s(1).val(SQLCHAR, -1).eot().out), 0);
    ASSERT_NE(items[0].sqldata, nullptr);
    // The pointer is no longer null while the length is still 0, so the next call sees a buffer
    // whose room is not stated and refuses the text with -402. Nothing else in the item tells that
    // one byte is there.
    EXPECT_EQ(items[0].sqllen, 0);
    sess.attach();
    EXPECT_EQ(execute_into(sess, items, fpwire().s(SQ_FPROUTINE).s(1).val(SQLCHAR).str(std::string(30, 'x')).eot().out),
              -402);
    // The zero byte stored for the NULL is still in place after the refused text.
    EXPECT_EQ(items[0].sqldata[0], '\0');
    crtv_free(items[0].sqldata);
}

// A lookup's reply must bring the handle, and the description when one was asked for; one
// that does not answers another request: -408, the handle and the record untouched.
TEST_F(FastPath, LookupRepliesWithoutWhatWasAskedFor)
{
    // These replies are well formed and end in SQ_EOT, so what is missing can be known only once
    // that end is reached. The handle and the record can therefore be filled no earlier than that,
    // or a partial answer would show in them.
    struct row {
        const char *what;
        bool with_record;
        bytes reply;
    } rows[] = {
        {"a description asked for, the handle alone", true, fpwire().s(SQ_GETROUTINE).l(4242).eot().out},
        {"no handle", false, fpwire().eot().out},
        {"a description, no handle", true,
         fpwire().s(SQ_FPARAM).int8(0).l(0).byte(0).l(77).int8(5).l(3).s(0).s(0).eot().out},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        session sess;
        sess.play(r.reply);
        int32_t handle = -5;
        tq_fparam fp{};
        fp.id = 123;
        EXPECT_EQ(_sqgetroutine("function f(int)", r.with_record ? &fp : nullptr, &handle, sess.thread), -408);
        EXPECT_EQ(handle, -5);
        EXPECT_EQ(fp.id, 123);
        EXPECT_EQ(fp.magic, 0u);
        // In the row with a description but no handle, the description was read and then discarded
        // instead of being handed over.
        EXPECT_EQ(fp.retType, nullptr);
        EXPECT_EQ(sess.unread(), 0u);
    }
}

TEST_F(FastPath, ResultErrorsKeepTheStreamInStep)
{
    // The connection survives as long as the reader can tell where a value ends. An unknown type
    // code, a negative count or a negative length takes that away, so these rows expect -408 and a
    // dropped connection. The count is compared with the items before any value is stored, which
    // is why 5 does not reach the first item even when just the second value is missing. An error
    // sent after the values comes too late to prevent the store.
    struct row {
        const char *what;
        bytes reply;
        // One or two gives the number of INTEGER items with buffers; -2 stands for two items
        // without buffers.
        int items;
        int32_t sqlcode;
        bool dropped;
        int32_t first;   // the first item's value after the call
    } rows[] = {
        {"more values than items: -254, none stored",
         fpwire().s(SQ_FPROUTINE).s(2).val(SQLINT).l(5).val(SQLCHAR).str("abc").eot().out, 1, -254,
         false, -1},
        {"fewer values than items", fpwire().s(SQ_FPROUTINE).s(1).val(SQLINT).l(5).eot().out, 2, -254,
         false, -1},
        {"a value without data buffer: -402, the rest read past",
         fpwire().s(SQ_FPROUTINE).s(2).val(SQLINT).l(5).val(SQLDECIMAL, 0, 0x1002).dec("1.5").eot().out,
         -2, -402, false, -1},
        {"a type code with no encoding", fpwire().s(SQ_FPROUTINE).s(1).val(60).l(5).eot().out, 1, -408,
         true, -1},
        {"a negative count", fpwire().s(SQ_FPROUTINE).s(-1).eot().out, 1, -408, true, -1},
        {"a negative opaque length", fpwire().s(SQ_FPROUTINE).s(1).val(SQLUDTFIXED).l(-4).eot().out, 1,
         -408, true, -1},
        {"the server's error after the values",
         fpwire().s(SQ_FPROUTINE).s(1).val(SQLINT).l(5).err(-9999).eot().out, 1, -9999, false, 5},
    };
    for (const row &r : rows) {
        session sess;
        int32_t first = -1;
        int32_t second = -1;
        std::vector<sqlvar_struct> items;
        if (r.items == -2) {
            // An INTEGER host without buffer and length 4.
            items.push_back(item_of(CINTTYPE, 4, nullptr));
            // The second value belongs to this item. It has to be read off the stream although the
            // first one has already failed the call.
            items.push_back(item_of(CDECIMALTYPE, 0, nullptr));
        } else {
            items.push_back(item_of(CINTTYPE, 4, &first));
            if (r.items == 2)
                items.push_back(item_of(CINTTYPE, 4, &second));
        }
        EXPECT_EQ(execute_into(sess, items, r.reply), r.sqlcode) << r.what;
        EXPECT_EQ(sess.thread->cur_conn == nullptr, r.dropped) << r.what;
        // After a drop the rest of the reply is abandoned, so unread bytes say nothing there.
        if (!r.dropped) {
            EXPECT_EQ(sess.unread(), 0u) << r.what;
        }
        // The variable starts at -1 and keeps it unless a value was stored; only the row whose
        // error follows the values expects 5.
        EXPECT_EQ(first, r.first) << r.what;
    }
}

TEST_F(FastPath, AnnouncedLengthTakesNoMemoryAhead)
{
    // An opaque value that announces 2 GiB and sends four bytes: the call ends with the
    // association's failure, having held no more than the bytes that came.
    session sess;
    // Null buffer and length 0, so the runtime would have to allocate for this value, and the
    // announced length is the one it might be tempted to use.
    std::vector<sqlvar_struct> items{item_of(CVARBINARYTYPE, 0, nullptr)};
    rt_test::arm_alloc_failure(0);
    // Read after the session and the items exist, so the difference leaves out their setup.
    const long before = rt_test::made.load();
    // The reply has no SQ_EOT and stops inside the value, so the association fails first. The test
    // asks for a negative code without fixing which one.
    EXPECT_LT(execute_into(sess, items, fpwire().s(SQ_FPROUTINE).s(1).val(SQLUDTVAR).l(0x7FFFFFFF).raw("abcd").out),
              0);
    EXPECT_EQ(items[0].sqldata, nullptr);
    EXPECT_LT(rt_test::made.load() - before, 20) << "a few small blocks, not a buffer per step";
}

// Returned texts from a server of another code set.
class FastPathConverted : public FastPath {
protected:
    void SetUp() override
    {
        FastPath::SetUp();
        if (const char *build = std::getenv("KIT_BUILD_DIR"); build != nullptr)
            env.set("VELMORTADIR", build);
        for (const char *v : {"CLIENT_LOCALE", "DB_LOCALE", "DBNLS"})
            env.unset(v);
        // Done after the environment is changed and before lvx_init, so that the runtime is set up
        // again without a locale bound earlier or the variables cleared above.
        unbind_locale();
        ASSERT_EQ(lvx_init(), 0);
    }
    // The conversion is taken out of the settings before the base class ends the runtime that
    // holds them.
    void TearDown() override
    {
        release();
        FastPath::TearDown();
    }
    // Installs the conversion used for texts that come from the server, replacing the one a
    // previous row left. The settings borrow the handle and the fixture keeps it in cv to unload
    // later. zq_cv_load reports success with 1, not 0.
    void convert(const char *target, const char *source)
    {
        release();
        ASSERT_EQ(zq_cv_load(&cv, target, source, nullptr, nullptr), 1);
        lvx_env_current()->settings->cv_from_db = cv;
    }
    // Does nothing without a loaded handle, so convert() and TearDown can both call it. The
    // settings let go of the handle before it is unloaded, and sb_table is destroyed while cv can
    // still be used to reach it. Clearing cv at the end prevents a second unload.
    void release()
    {
        if (cv == nullptr)
            return;
        lvx_env_current()->settings->cv_from_db = nullptr;
        zq_destroystring(cv->sb_table);
        zq_cv_unload(cv);
        cv = nullptr;
    }
    zq_cv_handle *cv = nullptr;
};

TEST_F(FastPathConverted, TextsTakeTheClientCodeSet)
{
    // In the first row the byte E9 becomes C3 A9, so four bytes turn into five and the item's
    // length must be 6 with the terminator. A buffer sized before the conversion would be one byte
    // short. FF and FE do not occur in UTF-8, so the second text cannot be converted.
    struct row {
        const char *what;
        const char *target;
        const char *source;
        std::string text;
        bool fails;
        std::string want;
    } rows[] = {
        {"converted, then sized", "en_us.utf8", "en_us.8859-1", "caf\xE9", false, "caf\xC3\xA9"},
        {"a text that does not convert", "en_us.8859-1", "en_us.utf8", "caf\xFF\xFE", true, ""},
    };
    for (const row &r : rows) {
        convert(r.target, r.source);
        session sess;
        std::vector<sqlvar_struct> items{item_of(CCHARTYPE, 0, nullptr)};
        const int32_t got =
            execute_into(sess, items, fpwire().s(SQ_FPROUTINE).s(1).val(SQLVARCHAR).str(r.text).eot().out);
        EXPECT_EQ(sess.unread(), 0u) << r.what;
        if (r.fails) {
            EXPECT_LT(got, 0) << r.what << ": the locale error";
            // -408 is what a malformed reply gives. A text that fails to convert arrived intact,
            // so its error has to be a different one, and the reply is still read to its end.
            EXPECT_NE(got, -408) << r.what;
            EXPECT_EQ(items[0].sqldata, nullptr) << r.what;
        } else {
            EXPECT_EQ(got, 0) << r.what;
            ASSERT_NE(items[0].sqldata, nullptr) << r.what;
            EXPECT_EQ(items[0].sqllen, static_cast<int32_t>(r.want.size()) + 1) << r.what;
            EXPECT_EQ(std::string(items[0].sqldata), r.want) << r.what;
        }
        crtv_free(items[0].sqldata);
    }
}

TEST_F(FastPath, ParameterReplyErrors)
{
    // A negative count leaves the reader without a place to continue, so the connection is
    // dropped. In the other row 1 << 40 has a low half of 0 and a high half of 256; keeping only
    // the low half would store a null row.
    struct row {
        const char *what;
        bytes reply;
        int32_t sqlcode;
        bool dropped;
    } rows[] = {
        {"a negative count of results",
         fpwire().s(SQ_GETROUTINE).l(1).s(SQ_FPARAM).int8(0).l(0).byte(0).l(1).int8(0).l(0).s(-2).eot().out,
         -408, true},
        {"a row beyond 32 bits still fits the pointer",
         fpwire().s(SQ_GETROUTINE).l(1).s(SQ_FPARAM).int8(0).l(0).byte(0).l(1).int8(int64_t{1} << 40).l(0)
             .s(0).s(0).eot().out,
         0, false},
    };
    for (const row &r : rows) {
        session sess;
        sess.play(r.reply);
        int32_t handle = -5;
        tq_fparam fp{};
        EXPECT_EQ(_sqgetroutine("f", &fp, &handle, sess.thread), r.sqlcode) << r.what;
        EXPECT_EQ(sess.thread->cur_conn == nullptr, r.dropped) << r.what;
        if (r.sqlcode != 0) {
            EXPECT_EQ(handle, -5) << r.what;
        } else {
            EXPECT_EQ(reinterpret_cast<intptr_t>(fp.row), intptr_t{1} << 40) << r.what;
        }
    }
}

TEST_F(FastPath, RepliesOutsideACall)
{
    // A fast-path reply to an ordinary batch belongs to nobody: the connection goes.
    for (int code : {SQ_GETROUTINE, SQ_FPROUTINE, SQ_FPARAM}) {
        session sess;
        sess.play(fpwire().s(code).l(1).eot().out);
        _vlm_cursor scratch{};
        // Clears the status first, so that the code checked below comes from this round trip.
        // sqli_roundtrip is called directly, which means no lookup or execution is waiting for the
        // message.
        _sqclrca(sess.thread);
        sqli_roundtrip(&scratch, 0, sess.thread);
        EXPECT_EQ(code_of(sess), -408) << code;
        EXPECT_EQ(sess.thread->cur_conn, nullptr) << code;
    }
}

TEST_F(FastPath, CommonStart)
{
    session sess;
    // Without a current connection both entry points return -1803 before anything is sent, and the
    // lookup leaves the handle alone.
    sess.thread->cur_conn = nullptr;
    int32_t handle = -5;
    EXPECT_EQ(_sqgetroutine("f", nullptr, &handle, sess.thread), -1803);
    EXPECT_EQ(handle, -5);
    sqlda in{}, out{};
    EXPECT_EQ(_sqfastpath(1, &in, &out, nullptr, sess.thread), -1803);
    // The descriptors are null as well, so the connection has to be checked before they are used.
    EXPECT_EQ(_sqfastpath(1, nullptr, nullptr, nullptr, nullptr), -1803) << "the calling thread's block";
    EXPECT_TRUE(sess.d.sent_stream.empty());
    // Each allocation of the call failed in turn (the reply context first): -406, and the
    // handle is not touched.
    kit_test::sweep(rt_test::allocation_fault(), [&](kit_test::fault_shot &shot) {
        // A new session for each shot, so that a reply left half read by one failure cannot affect
        // the next.
        session s2;
        s2.play(fpwire().s(SQ_GETROUTINE).l(7).eot().out);
        int32_t got = -5;
        bool failed = false;
        const int32_t rc = rt_test::with_failing_allocation(
            shot, &failed, [&] { return _sqgetroutine("f", nullptr, &got, s2.thread); });
        // A shot in which no allocation failed must behave like an ordinary lookup and store 7;
        // otherwise the call returns -406 and the caller's -5 stays.
        EXPECT_EQ(rc, failed ? -406 : 0);
        EXPECT_EQ(got, failed ? -5 : 7);
    });
}

} // namespace
