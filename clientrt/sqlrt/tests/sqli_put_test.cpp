// Insert cursors over the scripted association: when PUT sends its batch (a full buffer of
// four rows, a row with TEXT/BYTE data, a constant-only INSERT at 32767 PUTs, FLUSH, CLOSE),
// the bytes of SQ_PUT (the row size on servers with and without 4-byte sizes, the rows),
// the report of the rows sent when a PUT fails, a text cut inside a character, the refusals
// of PUT and FLUSH, and the waiting rows at COMMIT and ROLLBACK.
#include "sqlrt/tests/sqli_table_fixture.h"
#include "sqlrt/tests/sqli_wire.h"

#include "core/lvx_env.h"
#include "core/tests/rt_fixture.h"
#include "decimal.h"
#include "locator.h"
#include "sqlcursor.h"
#include "sqlrt/wire/sqli_msgcodes.h"
#include "sqlrt/sqli_put.h"
#include "sqlrt/wire/sqli_requests.h"
#include "sqlrt/sqli_stmt_table.h"
#include "sqltypes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using sqli_script::bytes;
using sqli_script::codes_of;

using put_session = sqli_script::table_session;

// Adds nothing to the table fixture; the runtime set-up comes from there and the class gives the
// suite its name. Nearly every test follows the same path: open the cursor, script the reply, PUT,
// then look at what was sent and at the cursor's buffer fields.
class Put : public sqli_script::table_runtime {};

// One described column: SQL type and length.
struct col {
    int type;
    int len;
};

struct wire : sqli_script::wire_of<wire> {
    // The description of an INSERT (type 6, id 7) of the given columns laid out one after
    // another, each named "c".
    wire &describe(const std::vector<col> &cols, int type = 6, int row_size = -1)
    {
        // Adding up the lengths gives the row size where a column's length is also its width in
        // the row, as with INTEGER. A VARCHAR(10) row takes 11 bytes and a DECIMAL length is an
        // encoded pair, so those callers pass row_size; a negative value keeps the sum.
        int row = 0;
        for (const col &c : cols)
            row += c.len;
        if (row_size >= 0)
            row = row_size;
        // The last field is the size of the name block that ends the description: 2 for the letter
        // and its NUL, or 0 without columns. It must agree with the bytes pushed below, or the
        // reader falls out of step with the reply.
        s(SQ_DESCRIBE).s(type).s(7).s(0).s(0).s(row).s(static_cast<int>(cols.size())).s(cols.empty() ? 0 : 2);
        int at = 0;
        for (const col &c : cols) {
            // The columns share the single name at offset 0, while at moves on by the lengths
            // before it: two INTEGER columns would start at 0 and 4.
            s(0).s(at).s(c.type).s(c.len);
            at += c.len;
        }
        if (!cols.empty()) {
            out.push_back('c');
            out.push_back(0);
        }
        return *this;
    }
    // SQ_DONE of a PUT of n rows.
    wire &put_done(int n) { return s(SQ_DONE).s(0).l(n).l(0).l(0); }
};

const char *const insert_text[] = {"insert into t values (?)", nullptr};

// An INTEGER input whose value the test sets.
struct int_input {
    int32_t value = 0;
    sqlvar_struct var{};
    // The descriptor points into its own object, so a copy would still read the original's value.
    // Declare it in the test and keep it alive as long as the cursor uses it.
    int_input()
    {
        var.sqltype = CINTTYPE;
        var.sqllen = sizeof(int32_t);
        var.sqldata = reinterpret_cast<char *>(&value);
    }
};

// An insert cursor "ic" declared over the text with the inputs and opened (its prepare in
// one batch, the OPEN in the next); what was sent is forgotten.
_vlm_cursor *opened(put_session &sess, const std::vector<col> &cols, sqlda *inputs,
                    const char *const *text = insert_text, int row_size = -1)
{
    // EXPECT is used here because the fatal ASSERT macros work only in functions returning void.
    // The caller therefore has to check the returned cursor before using it.
    _vlm_cursor *c = sqli_curs_locate(1, "ic", 0);
    EXPECT_NE(c, nullptr);
    if (c == nullptr)
        return nullptr;
    EXPECT_EQ(sqli_curs_decl_stat(1, c, "ic", text, inputs, nullptr, 0, nullptr, nullptr, 0, 0, 0), 0);
    // Both replies are queued before the OPEN, which takes the description for its prepare and
    // then the SQ_DONE for the open itself. The unread check below proves that neither was left
    // over to be mistaken for the answer to a PUT.
    sess.play(wire().describe(cols, 6, row_size).eot().done().eot().out);
    EXPECT_EQ(sqli_curs_open(1, c, nullptr, nullptr, nullptr, 0, 0), 0) << sess.code();
    EXPECT_EQ(sess.unread(), 0u);
    // Clearing here lets the tests read the stream from offset 0 as the output of PUT, FLUSH or
    // CLOSE alone.
    sess.d.sent_stream.clear();
    return c;
}

// Gives the cursor a row buffer of n fixed rows.
void buffer_of(_vlm_cursor *c, int n)
{
    // The count field holds the rows that still fit, not the rows held. With 4-byte rows and n = 4
    // the size becomes 16 and the count 4. Call it after the open, which supplies the row size,
    // and before the first PUT, because it resets the count without looking at waiting rows.
    c->_SQCtbsize = n * c->_SQCtsize;
    c->_SQCtcount = static_cast<int16_t>(n);
}

// No bounds check is made, so the caller has to know that at + 1 lies inside the stream.
int be16(const bytes &b, size_t at) { return (b[at] << 8) | b[at + 1]; }
int32_t be32(const bytes &b, size_t at)
{
    // The top byte is widened to unsigned before the shift, so that a value such as 0x80000000 is
    // not shifted into the sign bit of an int.
    return static_cast<int32_t>((static_cast<uint32_t>(b[at]) << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3]);
}

// The fields of a sent SQ_ID and SQ_PUT of INTEGER rows: the row size (2 or 4 bytes), the
// count and the values.
struct sent_put {
    int32_t size = -1;
    int count = -1;
    std::vector<int32_t> values;
    int after = -1;   // the message code that follows
};
// Walks the message by offset: SQ_ID, statement 7 and SQ_PUT take bytes 0 to 5, then come the
// size, the count and the rows. A stream that starts differently returns the -1 defaults, which
// makes the caller's comparison fail instead of reading stray bytes.
sent_put read_put(const bytes &b, bool long_size = false)
{
    sent_put p;
    if (b.size() < 8 || be16(b, 0) != SQ_ID || be16(b, 2) != 7 || be16(b, 4) != SQ_PUT)
        return p;
    size_t at = 6;
    p.size = long_size ? be32(b, at) : be16(b, at);
    at += long_size ? 4 : 2;
    p.count = be16(b, at);
    at += 2;
    // Values are taken only from 4-byte rows. The bound on the stream makes a short message yield
    // fewer values than its count says, so the comparison of the values shows the difference.
    for (int i = 0; p.size == 4 && i < p.count && at + 4 <= b.size(); ++i, at += 4)
        p.values.push_back(be32(b, at));
    if (at + 2 <= b.size())
        p.after = be16(b, at);
    return p;
}

// Three PUTs must stay silent and the fourth must send. The reply is scripted just before the
// fourth, so an earlier send would find no answer waiting.
TEST_F(Put, FourthRowOfAFourRowBufferSendsTheBatch)
{
    put_session sess;
    int_input in;
    sqlda inputs{};
    inputs.sqld = 1;
    inputs.sqlvar = &in.var;
    _vlm_cursor *c = opened(sess, {{vlm_sql::SQLINT, 4}}, &inputs);
    ASSERT_NE(c, nullptr);
    buffer_of(c, 4);
    for (int32_t v : {10, 20, 30}) {
        in.value = v;
        ASSERT_EQ(sqli_curs_put(1, c, nullptr, nullptr), 0) << sess.code();
    }
    EXPECT_TRUE(sess.d.sent_stream.empty()) << "three rows wait";
    // Four places less three rows leaves one, so the next PUT fills the buffer.
    EXPECT_EQ(c->_SQCtcount, 1);
    sess.play(wire().put_done(4).eot().out);
    in.value = 40;
    ASSERT_EQ(sqli_curs_put(1, c, nullptr, nullptr), 0) << sess.code();
    const sent_put p = read_put(sess.d.sent_stream);
    EXPECT_EQ(p.size, 4);
    EXPECT_EQ(p.count, 4);
    EXPECT_EQ(p.values, (std::vector<int32_t>{10, 20, 30, 40}));
    EXPECT_EQ(p.after, SQ_EOT);
    EXPECT_EQ(sess.rows_processed(), 4);
    EXPECT_EQ(c->_SQCtcount, 4) << "the buffer is empty again";
    // The write position has to return to the start of the buffer together with the count;
    // otherwise the fifth row would be stored behind rows that have already gone.
    EXPECT_EQ(c->_SQCtuple, c->_SQCtbuf);

    // The fifth starts a new batch, which FLUSH sends.
    sess.d.sent_stream.clear();
    in.value = 50;
    ASSERT_EQ(sqli_curs_put(1, c, nullptr, nullptr), 0);
    EXPECT_TRUE(sess.d.sent_stream.empty());
    sess.play(wire().put_done(1).eot().out);
    ASSERT_EQ(sqli_curs_flush(1, c), 0) << sess.code();
    const sent_put f = read_put(sess.d.sent_stream);
    EXPECT_EQ(f.count, 1);
    EXPECT_EQ(f.values, (std::vector<int32_t>{50}));
}

// The same single row is sent in both forms, so the width of the size field is the one difference
// between the passes.
TEST_F(Put, RowSizeIsALongOnServersThatAskForIt)
{
    for (bool long_size : {false, true}) {
        put_session sess;
        // Capability bit 0x10 selects the 4-byte row size. It is set before the open, and the
        // scripted description is read in the same form either way.
        if (long_size)
            sess.conn.caps |= 0x10;
        int_input in;
        in.value = 7;
        sqlda inputs{};
        inputs.sqld = 1;
        inputs.sqlvar = &in.var;
        _vlm_cursor *c = opened(sess, {{vlm_sql::SQLINT, 4}}, &inputs);
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(sqli_curs_put(1, c, nullptr, nullptr), 0);
        sess.play(wire().put_done(1).eot().out);
        ASSERT_EQ(sqli_curs_flush(1, c), 0) << sess.code();
        const sent_put p = read_put(sess.d.sent_stream, long_size);
        EXPECT_EQ(p.size, 4) << long_size;
        EXPECT_EQ(p.count, 1) << long_size;
        EXPECT_EQ(p.values, (std::vector<int32_t>{7})) << long_size;
        // Short form: 2 bytes each for SQ_ID, the id, SQ_PUT, the size and the count, 4 for the
        // row and 2 for SQ_EOT, 16 together. The long size adds 2.
        EXPECT_EQ(sess.d.sent_stream.size(), long_size ? 18u : 16u);
    }
}

// An INSERT of constants has no row to hold, so PUT merely counts. The count travels in a 16-bit
// field, and 32767 is the largest signed value of that width, which is why the batch goes at that
// PUT.
TEST_F(Put, ConstantOnlyInsertCountsItsPuts)
{
    const char *const constants[] = {"insert into t values (1)", nullptr};
    struct row {
        const char *what;
        int puts;
        int how;   // 0 nothing more, 1 FLUSH, 2 CLOSE
        int sent;  // the count SQ_PUT carries, -1 nothing sent
    } rows[] = {
        {"32766 PUTs send nothing", 32766, 0, -1},
        {"the 32767th sends them", 32767, 0, 32767},
        {"FLUSH sends what was counted", 5, 1, 5},
        {"CLOSE sends what was counted", 3, 2, 3},
    };
    for (const row &r : rows) {
        put_session sess;
        _vlm_cursor *c = opened(sess, {}, nullptr, constants);
        ASSERT_NE(c, nullptr);
        // Runs one PUT fewer than the case asks for, so that the silence can be checked and the
        // reply queued before the last one, which may itself send.
        for (int i = 1; i < r.puts; ++i)
            ASSERT_EQ(sqli_curs_put(1, c, nullptr, nullptr), 0) << r.what;
        EXPECT_TRUE(sess.d.sent_stream.empty()) << r.what;
        // The second answer serves the CLOSE case. In the others it stays unread, and in the first
        // case neither answer is used.
        sess.play(wire().put_done(r.puts).eot().done().eot().out);
        ASSERT_EQ(sqli_curs_put(1, c, nullptr, nullptr), 0) << r.what << ": " << sess.code();
        if (r.how == 1) {
            ASSERT_EQ(sqli_curs_flush(1, c), 0) << r.what;
        }
        if (r.how == 2) {
            ASSERT_EQ(sqli_curs_close(1, c), 0) << r.what;
        }
        const bytes &b = sess.d.sent_stream;
        if (r.sent < 0) {
            EXPECT_TRUE(b.empty()) << r.what;
            continue;
        }
        ASSERT_GE(b.size(), 10u) << r.what;
        EXPECT_EQ(be16(b, 4), SQ_PUT) << r.what;
        EXPECT_EQ(be16(b, 6), 0) << r.what << ": no row size";
        EXPECT_EQ(be16(b, 8), r.sent) << r.what;
        // Without columns the field goes back to 0 after a send, whereas a cursor with columns
        // goes back to the number of rows its buffer holds.
        EXPECT_EQ(c->_SQCtcount, 0) << r.what;
        if (r.how == 2) {
            // The first 10 bytes are SQ_ID, the id, SQ_PUT, the size 0 and the count. What follows
            // should be the end of that batch and then a bare SQ_CLOSE.
            EXPECT_EQ(codes_of(bytes(b.begin() + 10, b.end())), (std::vector<int>{SQ_EOT, SQ_CLOSE, SQ_EOT}))
                << r.what << ": CLOSE names no statement again";
        }
    }
}

// One SQ_PUT carries a single row size, so rows of different lengths cannot share one. They still
// wait together and go in one batch, with one SQ_DONE expected for each row.
TEST_F(Put, RowsOfVaryingSizeGoOneSqPutEach)
{
    put_session sess;
    sess.conn.pad_varchar = 1;   // VARCHAR fields take their actual length
    char text[12] = {};
    sqlvar_struct var{};
    var.sqltype = CCHARTYPE;
    var.sqllen = sizeof text;
    var.sqldata = text;
    sqlda inputs{};
    inputs.sqld = 1;
    inputs.sqlvar = &var;
    _vlm_cursor *c = opened(sess, {{vlm_sql::SQLVARCHAR, 10}}, &inputs, insert_text, 11);
    ASSERT_NE(c, nullptr);
    ASSERT_GT(c->_SQCcl_num, 0);
    for (const char *t : {"ab", "xyz"}) {
        std::snprintf(text, sizeof text, "%s", t);
        ASSERT_EQ(sqli_curs_put(1, c, nullptr, nullptr), 0) << sess.code();
    }
    EXPECT_TRUE(sess.d.sent_stream.empty()) << "rows of varying size wait until the buffer is full";
    EXPECT_EQ(sqli_put_waiting(c), 2);
    sess.play(wire().put_done(1).put_done(1).eot().out);
    ASSERT_EQ(sqli_curs_flush(1, c), 0) << sess.code();
    // The row \"ab\" is a length byte and two characters, 3 bytes, so a zero follows to bring it
    // to an even length; \"xyz\" makes 4 and needs none. The size field gives 3, without the
    // filler. SQ_ID is sent once for both rows.
    const bytes expect = {0, SQ_ID, 0, 7, 0, SQ_PUT, 0, 3, 0, 1, 2, 'a', 'b', 0,
                          0, SQ_PUT, 0, 4, 0, 1, 3, 'x', 'y', 'z', 0, SQ_EOT};
    EXPECT_EQ(sess.d.sent_stream, expect);
    EXPECT_EQ(sess.rows_processed(), 2) << "counted over the SQ_DONE of each row";
    EXPECT_EQ(sqli_put_waiting(c), 0);
}

// One PUT of a row image test: the host's type, length and value as the program leaves them.
struct put_value {
    int16_t type;
    int32_t len;
    const char *text = nullptr;   // char hosts: the text; decimal hosts: its digits
    int32_t number = 0;           // int, short and date hosts
    int16_t ind = 0;              // -1: NULL by the indicator
};

// One pairing of column and host values, all put through a single cursor. Only the last value may
// be refused, and a refused value adds nothing to the image.
struct image_case {
    const char *what;
    col column;
    bool pad_varchar;
    std::vector<put_value> values;
    bytes image;                  // the rows held after the PUTs, one after another
    int32_t refused = 0;          // the sqlcode of the last PUT, when it is refused
};

// The row images of the common pairings, PUT after PUT on one cursor: each value as its
// column's packed form, NULLs by indicator and by the host's own NULL, texts at the column's
// width or their own length, a cut, and a host item changed between PUTs.
TEST_F(Put, RowImagesOfTheCommonPairings)
{
    // A DECIMAL length packs the precision into the high byte and the scale into the low one: 5 *
    // 256 + 2 = 1282.
    const int dec52 = (5 << 8) | 2;
    // Integers are stored high byte first: 70000 is 0x00011170, and date 36525 is 0x8EAD.
    // INT32_MIN is the host's own NULL, so it gives the same 0x80000000 as a NULL indicator. A
    // decimal starts with a byte for sign and exponent, followed by base-100 digits: 123.456 is
    // rounded to 123.46 and becomes 0xC2, 1, 23, 46, while 0.5 becomes 0xC0, 50. A NULL decimal is
    // all zeros. 12345.6 has five digits before the point where DECIMAL(5,2) has room for three,
    // hence -1226.
    const std::vector<image_case> cases = {
        {"int into INTEGER",
         {vlm_sql::SQLINT, 4},
         false,
         {{CINTTYPE, 4, nullptr, 7}, {CINTTYPE, 4, nullptr, 9, -1}, {CINTTYPE, 4, nullptr, INT32_MIN}, {CINTTYPE, 4, nullptr, -2}},
         {0, 0, 0, 7, 0x80, 0, 0, 0, 0x80, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFE}},
        {"date into DATE",
         {vlm_sql::SQLDATE, 4},
         false,
         {{CDATETYPE, 4, nullptr, 36525}, {CDATETYPE, 4, nullptr, 1, -1}},
         {0, 0, 0x8E, 0xAD, 0x80, 0, 0, 0}},
        {"int, then short, into INTEGER",
         {vlm_sql::SQLINT, 4},
         false,
         {{CINTTYPE, 4, nullptr, 70000}, {CSHORTTYPE, 2, nullptr, 300}},
         {0, 1, 0x11, 0x70, 0, 0, 1, 0x2C}},
        {"decimal into DECIMAL(5,2)",
         {vlm_sql::SQLDECIMAL, dec52},
         false,
         {{CDECIMALTYPE, dec52, "123.456"}, {CDECIMALTYPE, dec52, "5", 0, -1}, {CDECIMALTYPE, dec52, "0.5"}},
         {0xC2, 1, 23, 46, 0, 0, 0, 0, 0xC0, 50, 0, 0}},
        {"decimal too wide for DECIMAL(5,2)",
         {vlm_sql::SQLDECIMAL, dec52},
         false,
         {{CDECIMALTYPE, dec52, "1.25"}, {CDECIMALTYPE, dec52, "12345.6"}},
         {0xC1, 1, 25, 0},
         -1226},
        {"char into VARCHAR(10)",
         {vlm_sql::SQLVARCHAR, 10},
         false,
         {{CCHARTYPE, 16, "ab"}, {CCHARTYPE, 16, ""}, {CCHARTYPE, 16, "xy", 0, -1}, {CCHARTYPE, 16, "abcdefghijkl"},
          {CCHARTYPE, 4, "abcdef"}},
         {2, 'a', 'b', 0, 0, 0, 0, 0, 0, 0, 0,              // NULs to the width
          1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                // an empty text is NULL
          1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                // NULL by the indicator
          10, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j',   // cut at the width
          4, 'a', 'b', 'c', 'd', 0, 0, 0, 0, 0, 0}},      // within the shorter host length
        {"char into VARCHAR(10) at its own length",
         {vlm_sql::SQLVARCHAR, 10},
         true,
         {{CCHARTYPE, 16, "ab"}, {CCHARTYPE, 16, ""}, {CCHARTYPE, 16, "abcdefghijkl"}, {CCHARTYPE, 4, "abcdef"}},
         {2, 'a', 'b', 1, 0, 12, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 4, 'a', 'b', 'c', 'd'}},
    };
    for (const image_case &t : cases) {
        SCOPED_TRACE(t.what);
        put_session sess;
        sess.conn.pad_varchar = t.pad_varchar ? 1 : 0;
        // The host types share one address, so sqldata can stay fixed while the type and length
        // change from one PUT to the next.
        union {
            int32_t i;
            int16_t h;
            dec_t d;
            char text[32];
        } data{};
        int16_t ind = 0;
        sqlvar_struct var{};
        var.sqltype = t.values.front().type;
        var.sqllen = t.values.front().len;
        var.sqldata = reinterpret_cast<char *>(&data);
        var.sqlind = &ind;
        sqlda inputs{};
        inputs.sqld = 1;
        inputs.sqlvar = &var;
        // The width a row takes, not the column's encoded length. VARCHAR(10) needs its length
        // byte and 10 characters, 11 in all. DECIMAL(5,2) needs the exponent byte, two base-100
        // digits before the point and one after it, 4 in all.
        const int row = t.column.type == vlm_sql::SQLVARCHAR ? (t.column.len & 0xFF) + 1
                        : t.column.type == vlm_sql::SQLDECIMAL ? 4
                                                               : t.column.len;
        _vlm_cursor *c = opened(sess, {t.column}, &inputs, insert_text, row);
        ASSERT_NE(c, nullptr);
        int32_t last = 0;
        for (const put_value &v : t.values) {
            data = {};
            // The cursor was declared with this descriptor and PUT is given no other, so each PUT
            // must look at the type and length afresh. The case of an int followed by a short
            // depends on that.
            var.sqltype = v.type;
            var.sqllen = v.len;
            ind = v.ind;
            if (v.type == CINTTYPE || v.type == CDATETYPE) {
                data.i = v.number;
            } else if (v.type == CSHORTTYPE) {
                data.h = static_cast<int16_t>(v.number);
            } else if (v.type == CDECIMALTYPE) {
                ASSERT_EQ(deccvasc(v.text, static_cast<int32_t>(std::strlen(v.text)), &data.d), 0);
            } else {
                std::snprintf(data.text, sizeof data.text, "%s", v.text);
            }
            last = sqli_curs_put(1, c, nullptr, nullptr);
            // Compared by address, not by value, so an earlier PUT with equal contents is still
            // required to succeed.
            if (&v != &t.values.back()) {
                ASSERT_EQ(last, 0) << sess.code();
            }
        }
        EXPECT_EQ(last, t.refused);
        EXPECT_TRUE(sess.d.sent_stream.empty()) << "the rows wait in the buffer";
        // From the start of the buffer to the write position lie exactly the waiting rows. A
        // refused row must leave that position where it was, which the -1226 case checks.
        EXPECT_EQ(bytes(c->_SQCtbuf, c->_SQCtuple), t.image);
    }
}

// A PUT that fails must not lose the rows accepted earlier: they are sent, and the caller learns
// from the processed count how many went in.
TEST_F(Put, ValueWithoutDataSendsTheRowsBeforeIt)
{
    put_session sess;
    int_input in;
    sqlda inputs{};
    inputs.sqld = 1;
    inputs.sqlvar = &in.var;
    _vlm_cursor *c = opened(sess, {{vlm_sql::SQLINT, 4}}, &inputs);
    ASSERT_NE(c, nullptr);
    for (int32_t v : {1, 2, 3}) {
        in.value = v;
        ASSERT_EQ(sqli_curs_put(1, c, nullptr, nullptr), 0);
    }
    // It has neither a data address nor an indicator, so there is no value to build a row from.
    // Passing this descriptor to PUT takes the place of the one given at the declaration.
    sqlvar_struct none{};
    none.sqltype = CINTTYPE;
    none.sqllen = 4;
    sqlda bad{};
    bad.sqld = 1;
    bad.sqlvar = &none;
    // The failing PUT makes a full round trip for the three earlier rows, so it needs an answer
    // although it ends in -419.
    sess.play(wire().put_done(3).eot().out);
    EXPECT_EQ(sqli_curs_put(1, c, &bad, nullptr), -419);
    EXPECT_EQ(sess.rows_processed(), 3);
    const sent_put p = read_put(sess.d.sent_stream);
    EXPECT_EQ(p.values, (std::vector<int32_t>{1, 2, 3})) << "the failing row is not sent";

    // A NULL indicator is a value.
    int16_t ind = -1;
    // With the indicator at -1 the missing data address no longer matters, and the row waits in
    // the buffer like other rows.
    none.sqlind = &ind;
    sess.d.sent_stream.clear();
    EXPECT_EQ(sqli_curs_put(1, c, &bad, nullptr), 0) << sess.code();
    EXPECT_TRUE(sess.d.sent_stream.empty());
}

// The buffer has room for four rows, so a send at the first PUT can come only from the locator.
// The NULL pass shows that the column type alone does not cause it.
TEST_F(Put, NonNullByteLocatorSendsTheBatchAtOnce)
{
    for (bool null : {false, true}) {
        put_session sess;
        loc_t loc{};
        loc.loc_loctype = 1;
        loc.loc_type = vlm_sql::SQLBYTES;
        loc.loc_indicator = null ? -1 : 0;
        sqlvar_struct var{};
        var.sqltype = CLOCTYPE;
        var.sqllen = sizeof loc;
        var.sqldata = reinterpret_cast<char *>(&loc);
        sqlda inputs{};
        inputs.sqld = 1;
        inputs.sqlvar = &var;
        _vlm_cursor *c = opened(sess, {{vlm_sql::SQLBYTES, 56}}, &inputs);
        ASSERT_NE(c, nullptr);
        buffer_of(c, 4);
        // Queued in both passes; the NULL locator sends nothing and leaves it unread.
        sess.play(wire().put_done(1).eot().out);
        const int32_t rc = sqli_curs_put(1, c, nullptr, nullptr);
        const bytes &b = sess.d.sent_stream;
        if (null) {
            EXPECT_EQ(rc, 0);
            EXPECT_TRUE(b.empty()) << "a NULL locator waits with its row";
            ASSERT_EQ(sqli_put_waiting(c), 1);
            // Byte 39 of the 56-byte descriptor in the row carries the NULL mark.
            EXPECT_EQ(static_cast<unsigned char>(c->_SQCtbuf[39]), 1) << "the descriptor marks NULL";
            continue;
        }
        ASSERT_GE(b.size(), 10u + 56u);
        EXPECT_EQ(be16(b, 4), SQ_PUT);
        EXPECT_EQ(be16(b, 6), 56);
        EXPECT_EQ(be16(b, 8), 1);
        EXPECT_EQ(sess.unread(), 0u) << "the round trip was completed";
        // The data follows the rows without SQ_BBIND: an empty value is its chunk of length 0.
        EXPECT_EQ(rc, 0) << sess.code();
        // The header takes 10 bytes and the descriptor row 56, so the data starts at 66: two bytes
        // for SQ_BLOB and two for the chunk length. The locator has no data, so that length is 0.
        ASSERT_GE(b.size(), 10u + 56u + 4u);
        EXPECT_EQ(be16(b, 10 + 56), SQ_BLOB);
        EXPECT_EQ(be16(b, 12 + 56), 0);
    }
}

TEST_F(Put, TextCutInsideACharacterEndsInABlank)
{
    // Both locales must be set and the old binding dropped before lvx_init, so that the text is
    // handled as UTF-8. In a single-byte locale 0xC3 would be a whole character and there would be
    // nothing to cut.
    env.set("CLIENT_LOCALE", "en_us.utf8");
    env.set("DB_LOCALE", "en_us.utf8");
    unbind_locale();
    ASSERT_EQ(lvx_init(), 0);
    put_session sess;
    char text[8] = "abcde\xC3";   // the first byte of a two-byte character at byte 6
    sqlvar_struct var{};
    var.sqltype = CFIXCHARTYPE;
    // Six bytes end the value right after 0xC3, leaving out the second byte its character needs.
    // The row keeps its width of 6, with a blank in place of the broken piece.
    var.sqllen = 6;
    var.sqldata = text;
    sqlda inputs{};
    inputs.sqld = 1;
    inputs.sqlvar = &var;
    _vlm_cursor *c = opened(sess, {{vlm_sql::SQLCHAR, 6}}, &inputs);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(sqli_curs_put(1, c, nullptr, nullptr), 0) << sess.code();
    ASSERT_EQ(sqli_put_waiting(c), 1);
    EXPECT_EQ(std::string(c->_SQCtbuf, 6), "abcde ");
    EXPECT_EQ(std::string(text), "abcde\xC3") << "the program's text is not changed";
}

// Pairs each wrong state with its own code: no cursor, an unknown descriptor name, a cursor not
// yet open, and an open cursor of the wrong statement type. PUT and FLUSH report the same state
// with different codes.
TEST_F(Put, Refusals)
{
    put_session sess;
    int_input in;
    sqlda inputs{};
    inputs.sqld = 1;
    inputs.sqlvar = &in.var;
    EXPECT_EQ(sqli_curs_put(1, nullptr, nullptr, nullptr), -414);
    // The cursor is missing here too, yet the result is -469 and not -414, so the descriptor name
    // is looked up before the cursor is judged.
    EXPECT_EQ(sqli_curs_put(1, nullptr, nullptr, "no_such_descriptor"), -469);

    _vlm_cursor *ic = sqli_curs_locate(1, "ic", 0);
    ASSERT_EQ(sqli_curs_decl_stat(1, ic, "ic", insert_text, &inputs, nullptr, 0, nullptr, nullptr, 0, 0, 0), 0);
    // The statement is described only at the open, so the test marks it as an INSERT by hand. The
    // refusal then comes from the cursor not being open.
    ic->_SQCstmttype = SQC_STMT_INSERT;
    EXPECT_EQ(sqli_curs_put(1, ic, nullptr, nullptr), -413) << "declared, not open";
    EXPECT_EQ(sqli_curs_flush(1, ic), -422);
    EXPECT_EQ(sqli_curs_flush(1, nullptr), -404);

    // An open SELECT cursor.
    const char *const select_text[] = {"select a from t", nullptr};
    _vlm_cursor *sc = sqli_curs_locate(1, "sc", 0);
    ASSERT_EQ(sqli_curs_decl_stat(1, sc, "sc", select_text, nullptr, nullptr, 0, nullptr, nullptr, 0, 0, 0), 0);
    // Type 2 describes a SELECT, where the default 6 is an INSERT. The cursor really opens, so the
    // refusals below concern its type and not its state.
    sess.play(wire().describe({{vlm_sql::SQLINT, 4}}, 2).eot().done().eot().out);
    ASSERT_EQ(sqli_curs_open(1, sc, nullptr, nullptr, nullptr, 0, 0), 0) << sess.code();
    EXPECT_EQ(sqli_curs_put(1, sc, nullptr, nullptr), -488);
    EXPECT_EQ(sqli_curs_flush(1, sc), -417);
}

// The counterpart of a value refused after good rows: here nothing was waiting, so there must be
// no traffic at all. No reply is scripted for the PUT.
TEST_F(Put, RowRefusalsSendNothingOfTheRow)
{
    struct row {
        const char *what;
        col column;
        int16_t host_type;
        uint32_t caps;
        int inputs;          // values given
        int32_t expect;
    } rows[] = {
        {"no values", {vlm_sql::SQLINT, 4}, CINTTYPE, 0, 0, -418},
        {"a locator for an INTEGER column", {vlm_sql::SQLINT, 4}, CLOCTYPE, 0, 1, -608},
        {"two values for one column on an object-relational server", {vlm_sql::SQLINT, 4}, CINTTYPE, 0x4, 2, -254},
    };
    for (const row &r : rows) {
        put_session sess;
        loc_t loc{};
        int32_t value = 5;
        sqlvar_struct vars[2]{};
        for (sqlvar_struct &v : vars) {
            v.sqltype = r.host_type;
            v.sqllen = r.host_type == CLOCTYPE ? static_cast<int32_t>(sizeof loc) : 4;
            v.sqldata = r.host_type == CLOCTYPE ? reinterpret_cast<char *>(&loc) : reinterpret_cast<char *>(&value);
        }
        sqlda inputs{};
        inputs.sqld = static_cast<int16_t>(r.inputs);
        inputs.sqlvar = r.inputs > 0 ? vars : nullptr;
        // The case without values declares the cursor with no descriptor at all, which leaves PUT
        // nothing to take values from.
        _vlm_cursor *c = opened(sess, {r.column}, r.inputs > 0 ? &inputs : nullptr);
        ASSERT_NE(c, nullptr) << r.what;
        sess.conn.caps = r.caps;   // after the description, which the server form changes
        EXPECT_EQ(sqli_curs_put(1, c, nullptr, nullptr), r.expect) << r.what;
        // A refused row must not stay behind half built, or a later FLUSH would send it.
        EXPECT_EQ(sqli_put_waiting(c), 0) << r.what;
        EXPECT_TRUE(sess.d.sent_stream.empty()) << r.what;
    }
}

// Capability bit 0x4 makes the first batch carry the types of the values ahead of the rows.
// Sending them is a one-time step for the cursor, so two batches are needed to see both forms.
TEST_F(Put, ValueTypesGoOnceBeforeTheFirstBatchOnAnObjectRelationalServer)
{
    put_session sess;
    int_input in;
    sqlda inputs{};
    inputs.sqld = 1;
    inputs.sqlvar = &in.var;
    _vlm_cursor *c = opened(sess, {{vlm_sql::SQLINT, 4}}, &inputs);
    ASSERT_NE(c, nullptr);
    sess.conn.caps = 0x4;   // after the description, which the server form changes
    ASSERT_EQ(sqli_curs_put(1, c, nullptr, nullptr), 0);
    // Answers both flushes in advance. The first batch gets a single SQ_DONE although it also
    // carries the types.
    sess.play(wire().put_done(1).eot().put_done(1).eot().out);
    ASSERT_EQ(sqli_curs_flush(1, c), 0) << sess.code();
    EXPECT_EQ(codes_of(sess.d.sent_stream).front(), SQ_ID);
    const bytes &b = sess.d.sent_stream;
    ASSERT_GE(b.size(), 16u);
    EXPECT_EQ(be16(b, 4), SQ_RET_TYPE);
    EXPECT_EQ(be16(b, 8), 1) << "one value";
    EXPECT_EQ(be16(b, 10), vlm_sql::SQLINT);
    // The type message fills bytes 4 to 15, so the rows' SQ_PUT starts at 16. In the second batch
    // it moves up to 4, directly behind SQ_ID and the statement id.
    EXPECT_EQ(be16(b, 16), SQ_PUT);
    sess.d.sent_stream.clear();
    ASSERT_EQ(sqli_curs_put(1, c, nullptr, nullptr), 0);
    ASSERT_EQ(sqli_curs_flush(1, c), 0) << sess.code();
    EXPECT_EQ(be16(sess.d.sent_stream, 4), SQ_PUT) << "the types went once";
}

// Both ends of a transaction close the cursor and leave no row waiting; they differ in whether the
// rows reach the server first.
TEST_F(Put, CommitSendsWaitingRowsAndRollbackDropsThem)
{
    for (int kind : {SQC_STMT_COMMIT, SQC_STMT_ROLLBACK}) {
        put_session sess;
        int_input in;
        sqlda inputs{};
        inputs.sqld = 1;
        inputs.sqlvar = &in.var;
        _vlm_cursor *c = opened(sess, {{vlm_sql::SQLINT, 4}}, &inputs);
        ASSERT_NE(c, nullptr);
        buffer_of(c, 4);
        for (int32_t v : {8, 9}) {
            in.value = v;
            ASSERT_EQ(sqli_curs_put(1, c, nullptr, nullptr), 0);
        }
        // COMMIT: the rows' batch, then the CLOSE of the cursor without hold.
        sess.play(kind == SQC_STMT_COMMIT ? wire().put_done(2).eot().done().eot().out : wire().done().eot().out);
        // Sending the rows before the close is what lets them take part in the commit. In the
        // ROLLBACK pass just the close is answered, so a batch sent by mistake would take its
        // reply.
        EXPECT_EQ(sqli_curs_txend(kind, sess.thread), 0) << sess.code();
        const bytes &b = sess.d.sent_stream;
        if (kind == SQC_STMT_COMMIT) {
            const sent_put p = read_put(b);
            EXPECT_EQ(p.values, (std::vector<int32_t>{8, 9}));
        } else {
            EXPECT_EQ(codes_of(b), (std::vector<int>{SQ_ID, SQ_CLOSE, SQ_EOT})) << "no rows go";
            // Two PUTs had left room for two rows. Dropping them must restore the full count, 16 /
            // 4 = 4, so that a later use of the buffer does not start short.
            EXPECT_EQ(c->_SQCtcount, 4) << "buffer size over row size";
        }
        EXPECT_EQ(sqli_put_waiting(c), 0);
    }
}

} // namespace
