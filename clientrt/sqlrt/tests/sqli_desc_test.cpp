// The statement description reader over the scripted association, at both description
// forms (with and without extended types): what a description leaves in the statement
// block, hostile descriptions that must be refused without overrunning anything or losing
// step with the stream, allocation failures swept, and names in another code set.
#include "sqlrt/tests/sqli_wire.h"

#include "core/lvx_convert.h"
#include "core/lvx_env.h"
#include "core/tests/rt_fixture.h"
#include "oslib/crt_vector.h"
#include "sqlda.h"
#include "sqlrt/sqli_desc.h"
#include "sqlrt/wire/sqli_msgcodes.h"
#include "sqlrt/wire/sqli_reply.h"
#include "sqlrt/wire/sqli_requests.h"
#include "sqlrt/sqli_stmt_table.h"
#include "zq_api.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using sqli_script::bytes;
using sqli_script::session;
using sqli_script::wire;

class Describe : public rt_test::Runtime {};

// One column as the server describes it.
struct col {
    col(int n, int32_t st, int w, int32_t len, int32_t x = 0, std::string o = {}, std::string tn = {})
        : name(n), start(st), word(w), length(len), xid(x), owner(std::move(o)), tname(std::move(tn))
    {
    }
    // A byte offset into the description's name table, not an ordinal: with "a\0b\0" the second
    // column's name is at 2.
    int name;
    int32_t start;
    // The type number with flag bits beside it: SQLDISTINCT | 2 is a distinct type over type 2,
    // and a column without SQLNOTNULLABLE comes out nullable.
    int word;
    // In the units of the type: bytes for CHAR, but for DECIMAL the precision in the high byte and
    // the scale in the low one, so 0x0A02 is DECIMAL(10,2).
    int32_t length;
    // The extended id and the two texts after it travel in the extended form alone; encode drops
    // them from the plain one, which is why several checks depend on ext.
    int32_t xid;
    std::string owner;
    std::string tname;
};

// A description; count and names_len, when set, are sent in place of the true ones.
struct desc {
    desc(int ty, int i, int32_t co, int rs, std::vector<col> cs, std::string ns,
         std::optional<int> n = {}, std::optional<int> nl = {})
        : type(ty), id(i), cost(co), rowsize(rs), cols(std::move(cs)), names(std::move(ns)), count(n),
          names_len(nl)
    {
    }
    int type;
    int id;
    int32_t cost;
    int rowsize;
    std::vector<col> cols;
    // The column names one after another, each with its own NUL. Literals for it need std::string
    // with an explicit size, since a plain conversion from "a\0b\0" would stop after "a".
    std::string names;
    std::optional<int> count;
    std::optional<int> names_len;
};

// Writes one description message with no end after it, so that callers can put further messages
// behind it. ext must agree with the capability the session is given, because the reader picks the
// column layout from that and not from the message.
bytes encode(const desc &d, bool ext)
{
    wire w;
    w.s(SQ_DESCRIBE).s(d.type).s(d.id).l(d.cost).s(d.rowsize);
    w.s(d.count.value_or(static_cast<int>(d.cols.size())));
    // The size of the name table goes out ahead of the columns although its bytes come last. The
    // true size counts the NULs: "c\0" is sent as 2.
    w.s(d.names_len.value_or(static_cast<int>(d.names.size())));
    for (const col &c : d.cols) {
        w.s(c.name);
        if (ext) {
            // Start and length are 4 bytes wide here and the length ends the entry, while the
            // plain form below has three 2-byte values with the length right after the type word.
            w.l(c.start).s(c.word).l(c.xid).str(c.owner).str(c.tname).s(0).s(0).l(0).l(c.length);
        } else {
            w.s(c.start).s(c.word).s(c.length);
        }
    }
    w.raw(d.names, true);
    return w.out;
}

// A reply of the description followed by SQ_XACTSTAT and SQ_EOT: the transaction event
// it brings shows that the reader left the stream where the next message starts.
bytes reply_of(const desc &d, bool ext)
{
    // The 5 is the event number the tests look for in xact_event. Had the reader taken a byte too
    // many or too few from the description, this message would not be recognised and the number
    // would not arrive.
    return wire().add(encode(d, ext)).s(SQ_XACTSTAT).s(5).s(0).s(0).s(SQ_EOT).out;
}

// A row's length: 4 bytes from a server with extended types, else 2.
bytes row_length(int n, bool ext) { return ext ? wire().l(n).out : wire().s(n).out; }

// Valid only while the block has columns: _SQCfields is null after a refused description or one
// that is read past, so callers check the code or the count first.
const sqli_coldesc &field(const _vlm_cursor &c, int i) { return static_cast<const sqli_coldesc *>(c._SQCfields)[i]; }
std::string name_of(const _vlm_cursor &c, int i)
{
    return static_cast<const char *>(c._SQCstrtab) + field(c, i).cd_nameoff;
}

// A statement block run through one reply on a session of the given form.
struct described {
    // The session is a member beside the block, and the destructor body frees the block's buffers
    // before the members go, so the thread is still there at that moment.
    session sess;
    _vlm_cursor c{};
    explicit described(bool ext, bool pad_varchar = false)
    {
        // The capability bit alone decides which column layout the reader expects, so ext here has
        // to be the value the reply was encoded with.
        sess.conn.caps = ext ? uint32_t{SQLI_CAP_KWS} : 0u;
        sess.conn.pad_varchar = pad_varchar ? 1 : 0;
        _sqclrca(sess.thread);
        // Neither -1 occurs as a type or id in the descriptions sent, so a check on these fields
        // shows that the reader stored them and did not merely leave them alone.
        c._SQCstmttype = -1;
        c._SQCsqlid = -1;
    }
    ~described() { sqli_desc_block_free(&c); }
    void run(const bytes &reply)
    {
        // The reply has to be queued before the round trip, which reads it through to SQ_EOT and
        // leaves its result in the thread's sqlcode.
        sess.play(reply);
        sqli_roundtrip(&c, 0, sess.thread);
    }
    int32_t code() const { return *sess.thread->sqlcode; }
};

constexpr int notnull = SQLNOTNULLABLE;

TEST_F(Describe, DescriptionsAtBothForms)
{
    struct row {
        row(const char *w, desc de, std::function<void(described &)> su,
            std::function<void(described &, bool ext)> ch, bool pad = false)
            : what(w), d(std::move(de)), setup(std::move(su)), check(std::move(ch)), pad_varchar(pad)
        {
        }
        const char *what;
        desc d;
        // May be null when a case needs no preparation. It runs after the block is built and
        // before the reply is read, so it can preset flags and counts in the block.
        std::function<void(described &)> setup;
        std::function<void(described &, bool ext)> check;
        bool pad_varchar;
    };
    const desc char100{2, 7, 0, 100, {{0, 0, 0, 100}}, std::string("c\0", 2)};
    // Each case goes through both forms on a fresh session and block. In the column lists the
    // values are name offset, start, type word and length, then the extended id, owner and type
    // name where given.
    const std::vector<row> rows = {
        {"0 columns: no buffers, no names", {2, 9, 33, 0, {}, ""}, nullptr,
         [](described &t, bool) {
             EXPECT_EQ(t.c._SQCstmttype, 2);
             EXPECT_EQ(t.c._SQCsqlid, 9);
             EXPECT_EQ(t.sess.thread->sqlca->sqlerrd[3], 33);
             EXPECT_EQ(t.c._SQCnfields, 0);
             EXPECT_EQ(t.c._SQCfields, nullptr);
             EXPECT_EQ(t.c._SQCtbuf, nullptr);
             EXPECT_EQ(t.c._SQCstrtab, nullptr);
         }},
        {"a 100-byte row without FET_BUF_SIZE: 1024 raised to 4096", char100, nullptr,
         [](described &t, bool) {
             // The row's own size stays 100 while the buffer is sized apart from it, so many rows
             // fit into one buffer: 4096 / 100 gives 40.
             EXPECT_EQ(t.c._SQCtsize, 100);
             EXPECT_EQ(t.c._SQCtbsize, 4096);
             EXPECT_NE(t.c._SQCtbuf, nullptr);
             EXPECT_EQ(t.c._SQCtuple, t.c._SQCtbuf);
             EXPECT_EQ(name_of(t.c, 0), "c");
             EXPECT_EQ(field(t.c, 0).cd_flags, SQLI_CD_NULLABLE);
         }},
        {"a 100-byte row with FET_BUF_SIZE=32000", char100,
         [&](described &) { env.set("FET_BUF_SIZE", "32000"); },
         [](described &t, bool) { EXPECT_EQ(t.c._SQCtbsize, 32000); }},
        {"FET_BUF_SIZE=2000 is below the process size", char100,
         [&](described &) { env.set("FET_BUF_SIZE", "2000"); },
         [](described &t, bool) { EXPECT_EQ(t.c._SQCtbsize, 4096); }},
        {"FET_BUF_SIZE=40000 turns negative in 16 bits and is ignored", char100,
         [&](described &) { env.set("FET_BUF_SIZE", "40000"); },
         [](described &t, bool) { EXPECT_EQ(t.c._SQCtbsize, 4096); }},
        {"a fetch array of 100 rows of 100 bytes", char100, [](described &) { FetArrSize = 100; },
         [](described &t, bool) {
             // FetArrSize is a global that the loop does not reset, so it is put back here before
             // the next case runs. The array's 100 * 100 = 10000 bytes exceed 4096 and are taken
             // as they are.
             FetArrSize = 0;
             EXPECT_EQ(t.c._SQCtbsize, 10000);
         }},
        {"a TEXT column sizes the buffer by the row, not by FET_BUF_SIZE",
         {2, 7, 0, 60, {{0, 0, 4 | notnull, 4}, {2, 4, 12, 56}}, std::string("a\0t\0", 4)},
         [&](described &) { env.set("FET_BUF_SIZE", "32000"); },
         [](described &t, bool) {
             EXPECT_EQ(t.c._SQCtbsize, 4096) << "60 raised to the process size";
             // The type word is 4 | SQLNOTNULLABLE, so the nullable flag is absent; the bit itself
             // is stripped from the type and does not show up among the flags.
             EXPECT_EQ(field(t.c, 0).cd_flags, 0);
             EXPECT_EQ(field(t.c, 1).cd_type, 12);
             EXPECT_EQ(name_of(t.c, 1), "t");
         }},
        {"a TEXT column of a deferred statement takes FET_BUF_SIZE",
         {2, 7, 0, 60, {{0, 0, 4, 4}, {2, 4, 12, 56}}, std::string("a\0t\0", 4)},
         [&](described &t) {
             env.set("FET_BUF_SIZE", "32000");
             t.c._SQCflags |= 0x80000;
         },
         [](described &t, bool) { EXPECT_EQ(t.c._SQCtbsize, 32000); }},
        {"INSERT of 10-byte rows: one slot per row the buffer holds",
         {6, 3, 0, 10, {{0, 0, 0, 10}}, std::string("x\0", 2)}, nullptr,
         [](described &t, bool) {
             // 4096 / 10 is 409 with 6 bytes left over, and a partial row gets no slot.
             EXPECT_EQ(t.c._SQCtcount, 409);
             EXPECT_EQ(t.c._SQCcl_num, 0);
         }},
        {"INSERT with a UDT column: no slots, rows of variable size",
         {6, 3, 0, 4, {{0, 0, 2, 4}, {2, 4, 41, 0}}, std::string("i\0u\0", 4)}, nullptr,
         [](described &t, bool) {
             // Type 41 has no fixed packed size, so a row count cannot be had by dividing the
             // buffer; _SQCcl_num counts the one such column.
             EXPECT_EQ(t.c._SQCtcount, 0);
             EXPECT_EQ(t.c._SQCcl_num, 1);
         }},
        {"DISTINCT over INTEGER",
         {2, 7, 0, 4, {{0, 0, SQLDISTINCT | 2, 4}}, std::string("d\0", 2)}, nullptr,
         [](described &t, bool ext) {
             const sqli_coldesc &f = field(t.c, 0);
             // The distinct bit turns the column into type 40 in both forms. The source type 2 and
             // its length 4 are kept only in the extended form, where the built-in flag is set as
             // well.
             EXPECT_EQ(f.cd_type, 40);
             EXPECT_EQ(t.c._SQCcl_num, 1) << "carried as a UDT";
             if (ext) {
                 EXPECT_EQ(f.cd_srctype, 2);
                 EXPECT_EQ(f.cd_srclen, 4);
                 EXPECT_EQ(f.cd_flags, SQLI_CD_NULLABLE | SQLI_CD_DISTINCT | SQLI_CD_DISTINCT_BUILTIN);
             } else {
                 EXPECT_EQ(f.cd_flags, SQLI_CD_NULLABLE | SQLI_CD_DISTINCT);
             }
         }},
        {"extended ids 1 and 5 name LVARCHAR and BOOLEAN",
         {2, 7, 0, 0,
          {{0, 0, 40, 2048, 1, "informix", "lvarchar"}, {2, 0, 41, 1, 5, "", "boolean"},
           {4, 0, 40 | SQLDLVARCHAR, 100, 1}, {6, 0, 40 | SQLNAMED, 8, 99, "me", "point"}},
          std::string("a\0b\0c\0d\0", 8)},
         nullptr,
         [](described &t, bool ext) {
             // The ids 1 and 5 are what turn 40 into 43 and 41 into 45. The plain form sends no
             // ids, so there the types stay as described.
             EXPECT_EQ(field(t.c, 0).cd_type, ext ? 43 : 40);
             EXPECT_EQ(field(t.c, 1).cd_type, ext ? 45 : 41);
             EXPECT_EQ(field(t.c, 2).cd_type, 40) << "a DLVARCHAR stays";
             EXPECT_EQ(field(t.c, 2).cd_flags, SQLI_CD_NULLABLE | SQLI_CD_DLVARCHAR);
             EXPECT_EQ(field(t.c, 3).cd_flags, SQLI_CD_NULLABLE | SQLI_CD_NAMED | SQLI_CD_NAMED_UDT);
             // The four columns all vary in size, which is why a described row size of 0 is
             // accepted despite lengths such as 2048.
             EXPECT_EQ(t.c._SQCcl_num, 4);
             if (ext) {
                 EXPECT_EQ(field(t.c, 0).cd_xid, 1);
                 EXPECT_EQ(std::string(field(t.c, 0).cd_typename), "lvarchar");
                 EXPECT_EQ(field(t.c, 0).cd_typelen, 8);
                 EXPECT_EQ(std::string(field(t.c, 3).cd_ownername), "me");
                 EXPECT_EQ(field(t.c, 1).cd_ownername, nullptr) << "an empty text is null";
             }
         }},
        {"VARCHAR(10) stored at its length", {2, 7, 0, 15, {{0, 0, 2, 4}, {2, 4, 13, 10}}, std::string("i\0v\0", 4)},
         nullptr,
         [](described &t, bool ext) {
             EXPECT_EQ(t.c._SQCcl_num, 1);
             // VARCHAR(10) packs into 11 bytes, one for the length and ten for the text, so 15 -
             // 11 leaves the 4 bytes of the INTEGER. In the plain form the size stays 15.
             EXPECT_EQ(t.c._SQCtsize, ext ? 4 : 15) << "the row less 11 bytes";
         },
         true},
        {"VARCHAR(10) at full width without padding", {2, 7, 0, 15, {{0, 0, 2, 4}, {2, 4, 13, 10}}, std::string("i\0v\0", 4)},
         nullptr,
         [](described &t, bool) {
             EXPECT_EQ(t.c._SQCcl_num, 0);
             EXPECT_EQ(t.c._SQCtsize, 15);
         }},
        {"a singleton select with variable sizes adds them to the earlier count",
         {2, 7, 0, 4, {{0, 0, 40, 0}}, std::string("u\0", 2)},
         [](described &t) {
             t.c._SQCflags |= 0x4000;
             // A count left by something earlier: the one variable column described here is added
             // to it, 2 + 1 = 3, and does not replace it.
             t.c._SQCcl_num = 2;
         },
         [](described &t, bool) { EXPECT_EQ(t.c._SQCcl_num, 3); }},
        {"DATABASE: read past and marked database-opening",
         {1, 0, 0, 10, {{0, 0, 0, 10}}, std::string("x\0", 2)}, nullptr,
         [](described &t, bool) {
             // The type is recorded although no columns are kept. The column and name bytes must
             // still be consumed, which the common xact_event check after the round trip shows.
             EXPECT_EQ(t.c._SQCstmttype, 1);
             EXPECT_EQ(t.c._SQCfields, nullptr);
             EXPECT_NE(t.sess.thread->flags & SQLI_FLAG_DBSTMT, 0);
         }},
        {"type 19: read past and marked", {19, 0, 0, 0, {}, ""}, nullptr,
         [](described &t, bool) { EXPECT_NE(t.sess.thread->flags & SQLI_FLAG_PRIVSTMT, 0); }},
        {"INSERT of a one-statement execution keeps no columns",
         {6, 3, 0, 10, {{0, 0, 0, 10}}, std::string("x\0", 2)},
         [](described &t) { t.c._SQCflags |= 0x200; },
         [](described &t, bool) {
             // The same 0x200 flag lets the type 3 case below keep its column, so it is the flag
             // together with the INSERT type that drops them.
             EXPECT_EQ(t.c._SQCfields, nullptr);
             EXPECT_EQ(t.c._SQCtcount, 0);
         }},
        {"a singleton select of a one-statement execution keeps its columns",
         {3, 3, 0, 10, {{0, 0, 0, 10}}, std::string("x\0", 2)},
         [](described &t) { t.c._SQCflags |= 0x200; },
         [](described &t, bool) { EXPECT_EQ(t.c._SQCnfields, 1); }},
        {"SELECT without table entry: rows without row marks",
         char100, nullptr,
         [](described &t, bool) { EXPECT_NE(t.sess.thread->flags & SQLI_FLAG_NOBITMAP, 0); }},
    };
    for (const bool ext : {false, true}) {
        for (const row &r : rows) {
            SCOPED_TRACE(std::string(r.what) + (ext ? " (extended)" : " (plain)"));
            // Comes before the setup so that a size set by one case cannot carry over into the
            // next, which would otherwise get 32000 where it expects 4096.
            env.unset("FET_BUF_SIZE");
            described t(ext, r.pad_varchar);
            if (r.setup)
                r.setup(t);
            t.run(reply_of(r.d, ext));
            EXPECT_EQ(t.code(), 0);
            EXPECT_EQ(t.sess.conn.xact_event, 5) << "the next message read whole";
            EXPECT_EQ(t.sess.unread(), 0u);
            r.check(t, ext);
        }
    }
}

TEST_F(Describe, HostileDescriptionsAreRefused)
{
    struct row {
        const char *what;
        desc d;
    };
    // The limits are tested close to the edge. Offset 2 is the first one outside a 2-byte table,
    // and a 4-byte column at 98 ends at 102 in a row of 100. The two 60-byte columns each end
    // inside the row, at 60 and at 100, so only their sum of 120 gives them away. Counts and sizes
    // such as -1 and -5 go out as given to show that they are read as signed.
    const std::vector<row> rows = {
        {"a name index past the table", {2, 7, 0, 4, {{20, 0, 2, 4}}, std::string("a\0", 2)}},
        {"a name index at the table's end", {2, 7, 0, 4, {{2, 0, 2, 4}}, std::string("a\0", 2)}},
        {"columns without a name table", {2, 7, 0, 4, {{0, 0, 2, 4}}, ""}},
        {"an unterminated name table", {2, 7, 0, 4, {{0, 0, 2, 4}}, "ab"}},
        {"a column starting past the row", {2, 7, 0, 100, {{0, 200, 0, 10}}, std::string("a\0", 2)}},
        {"a negative column start", {2, 7, 0, 100, {{0, -4, 2, 4}}, std::string("a\0", 2)}},
        {"a column reaching past the row", {2, 7, 0, 100, {{0, 98, 2, 4}}, std::string("a\0", 2)}},
        {"fixed columns larger together than the row",
         {2, 7, 0, 100, {{0, 0, 0, 60}, {2, 40, 0, 60}}, std::string("a\0b\0", 4)}},
        {"a negative column count", {2, 7, 0, 4, {}, "", -1}},
        {"a negative row size", {2, 7, 0, -5, {{0, 0, 2, 4}}, std::string("a\0", 2)}},
        {"a negative count on a statement read past", {1, 7, 0, 0, {}, "", -3}},
        {"a negative length", {2, 7, 0, 100, {{0, 0, 0, -1}}, std::string("a\0", 2)}},
    };
    for (const bool ext : {false, true}) {
        for (const row &r : rows) {
            SCOPED_TRACE(std::string(r.what) + (ext ? " (extended)" : " (plain)"));
            described t(ext);
            // A good description first: the refused one must not leave its columns behind.
            const desc good{2, 7, 0, 8, {{0, 0, 2, 4}, {2, 4, 2, 4}}, std::string("a\0b\0", 4)};
            // Both descriptions are in one reply, so the second is read while the block still
            // holds two columns, names and an 8-byte row size from the first.
            t.run(wire().add(encode(good, ext)).add(reply_of(r.d, ext)).out);
            EXPECT_EQ(t.code(), -408);
            EXPECT_EQ(t.sess.conn.xact_event, 5) << "the stream stays in step";
            EXPECT_EQ(t.sess.unread(), 0u);
            // A refusal is an error of this statement alone: the connection stays current and the
            // bytes that follow are read normally.
            EXPECT_NE(t.sess.thread->cur_conn, nullptr);
            // The type 1 case is left out because such a statement is read past and does not set
            // up columns of its own; for type 2 the block has to come back empty.
            if (r.d.type == 2) {
                EXPECT_EQ(t.c._SQCnfields, 0);
                EXPECT_EQ(t.c._SQCfields, nullptr);
                EXPECT_EQ(t.c._SQCstrtab, nullptr);
                EXPECT_EQ(t.c._SQCtsize, 0);
                EXPECT_EQ(t.c._SQCtbsize, 0) << "no row lands in the old buffer";
            }
        }
    }
}

// Rows are read column after column by the lengths the description gives, so each column
// must start where the lengths before it end: a description whose starts say otherwise
// would convert every column after the change from the wrong bytes.
TEST_F(Describe, ColumnStartsMustFollowTheLengths)
{
    // The names begin at 0, 3, 8 and 12, and with the last NUL the table is 14 bytes long; the
    // column lists below use these offsets.
    const std::string names("id\0name\0amt\0d\0", 14);
    // Varies only the DECIMAL and the start of the DATE. INTEGER fills bytes 0 to 3 and CHAR(16) 4
    // to 19, so the DECIMAL belongs at 20. DECIMAL(10,2) packs into 6 bytes, which puts the DATE
    // at 26 and the row's end at 30. With 0x0C02 it needs 7 bytes, ends at 27, and the start of 26
    // is refused.
    auto cols = [](int32_t amt_start, int32_t amt_length, int32_t d_start) {
        return std::vector<col>{{0, 0, 2, 4}, {3, 4, 0, 16}, {8, amt_start, 5, amt_length}, {12, d_start, 7, 4}};
    };
    struct row {
        const char *what;
        std::vector<col> cols;
        int32_t sqlcode;
    } rows[] = {
        {"INTEGER, CHAR(16), DECIMAL(10,2), DATE as described", cols(20, 0x0A02, 26), 0},
        {"the DECIMAL's length 0: the DATE is said to start past its bytes", cols(20, 0, 26), -408},
        {"the DECIMAL one digit longer", cols(20, 0x0C02, 26), -408},
        {"the DECIMAL starting a byte late", cols(21, 0x0A02, 26), -408},
        {"the first column not at the row's start", {{0, 2, 2, 4}, {3, 6, 0, 16}}, -408},
        // Opaque columns read as LVARCHAR or BOOLEAN vary in size like the other opaque ones:
        // the columns after them start wherever the server puts them.
        {"LVARCHAR, then BOOLEAN", {{0, 0, 2, 4}, {3, 4, 40, 100, 1}, {8, 23, 41, 1, 5}, {12, 26, 2, 4}}, 0},
        {"BOOLEAN, then LVARCHAR", {{0, 0, 2, 4}, {3, 4, 41, 1, 5}, {8, 11, 40, 100, 1}, {12, 26, 2, 4}}, 0},
    };
    for (const bool ext : {false, true}) {
        for (const row &r : rows) {
            SCOPED_TRACE(std::string(r.what) + (ext ? " (extended)" : " (plain)"));
            described t(ext);
            t.run(reply_of({2, 3, 0, 30, r.cols, names}, ext));
            EXPECT_EQ(t.code(), r.sqlcode);
            EXPECT_EQ(t.sess.conn.xact_event, 5) << "the stream stays in step";
            // Four columns or none: a mismatch found at a late column also discards the good ones
            // before it.
            EXPECT_EQ(t.c._SQCnfields, r.sqlcode == 0 ? 4 : 0);
        }
    }
}

TEST_F(Describe, PaddedVarcharLargerThanTheRowIsRefused)
{
    described t(true, true);
    // With padding on, a VARCHAR(10) has its 11 bytes taken off the row size. From a row of 5 that
    // would leave -6, so the description is refused before such a size can be used.
    t.run(reply_of({2, 7, 0, 5, {{0, 0, 13, 10}}, std::string("v\0", 2)}, true));
    EXPECT_EQ(t.code(), -408);
    EXPECT_EQ(t.c._SQCnfields, 0);
}

TEST_F(Describe, RowsLandInTheDescribedBuffer)
{
    for (const bool ext : {false, true}) {
        described t(ext);
        const std::string r1 = "abcd1234", r2 = "efgh5678";
        // Each row message is a warning word, the row's length in the width of the form, and the
        // bytes. The 0x100 in the second one is the mark that shows up later as sqlwarn4.
        t.run(wire()
                  .add(encode({2, 7, 0, 8, {{0, 0, 0, 4}, {2, 4, 2, 4}}, std::string("a\0b\0", 4)}, ext))
                  .s(SQ_TUPLE).s(0).add(row_length(8, ext)).raw(r1, false)
                  .s(SQ_TUPLE).s(0x100).add(row_length(8, ext)).raw(r2, false)
                  .s(SQ_EOT).out);
        EXPECT_EQ(t.code(), 0);
        EXPECT_EQ(t.c._SQCtcount, 2);
        // The rows lie end to end at a distance of the row size, 8, and as they came: the
        // INTEGER's bytes are still "1234", since nothing is converted on arrival.
        EXPECT_EQ(std::string(t.c._SQCtbuf, 16), r1 + r2);
        EXPECT_EQ(t.sess.thread->sqlca->sqlwarn.sqlwarn4, 'W') << "a marked row of a statement without bitmap";
    }
}

TEST_F(Describe, AllocationFailuresSwept)
{
    // The owner and type name are there to give the extended form more texts to store, and so more
    // places where running out of memory can strike.
    const desc d{2, 7, 0, 8, {{0, 0, 40, 4, 77, "owner", "type"}, {2, 4, 2, 4}}, std::string("a\0b\0", 4)};
    for (const bool ext : {false, true}) {
        SCOPED_TRACE(ext ? "extended" : "plain");
        kit_test::sweep(rt_test::allocation_fault(), [&](kit_test::fault_shot &shot) {
            described t(ext);
            t.sess.play(reply_of(d, ext));
            bool failed = false;
            // Only the round trip runs with failing allocations. The session, the block and the
            // queued reply are made beforehand, so a failure always lands in the code under test.
            rt_test::with_failing_allocation(shot, &failed, [&] { return sqli_roundtrip(&t.c, 0, t.sess.thread), 0; });
            // Whole or not at all, and read to its end either way.
            EXPECT_TRUE(t.code() == 0 || t.code() == -406) << t.code();
            // Count, column array and name table must agree at whatever point memory ran out. Code
            // 0 requires both columns, while -406 may come with both or with none, but not with
            // one.
            EXPECT_TRUE(t.c._SQCnfields == 0 || t.c._SQCnfields == 2);
            EXPECT_EQ(t.c._SQCnfields == 0, t.c._SQCfields == nullptr);
            EXPECT_EQ(t.c._SQCnfields == 0, t.c._SQCstrtab == nullptr);
            if (t.code() == 0) {
                EXPECT_EQ(t.c._SQCnfields, 2);
            }
            EXPECT_EQ(t.sess.conn.xact_event, 5) << "the stream stays in step";
        });
    }
}

TEST_F(Describe, RowMarksOfATableEntry)
{
    session sess;
    struct row {
        const char *what;
        int32_t tbsize;
        int32_t tsize;
        int32_t capacity;
    } rows[] = {
        {"4096 bytes of 100-byte rows", 4096, 100, 40},
        {"rows of no size", 4096, 0, 4},
        {"one row of 8 bytes", 8, 8, 1},
    };
    // One structure serves the three calls, so the later ones receive the bitmap left by the one
    // before, and a single free after the loop releases the last.
    sqli_row_marks m{};
    m.valid = 1;
    for (const row &r : rows) {
        // Capacity is the number of whole rows in the buffer, 4096 / 100 = 40. A row size of 0
        // cannot be divided by and yields 4 instead. For 40 rows the bitmap has 40 / 8 + 1 = 6
        // bytes, the last at index 5.
        sqli_desc_rowmarks(&m, r.tbsize, r.tsize, sess.thread);
        EXPECT_EQ(m.capacity, r.capacity) << r.what;
        EXPECT_EQ(m.valid, 0) << r.what;
        ASSERT_NE(m.bitmap, nullptr) << r.what;
        // The last byte of capacity / 8 + 1 is there (a sanitizer sees a short one).
        EXPECT_EQ(m.bitmap[r.capacity / 8], 0) << r.what;
    }
    crtv_free(m.bitmap);
}

TEST_F(Describe, ColumnPackedSizes)
{
    // DECIMAL of precision 16 and scale 2 takes 9 bytes, and a low byte of 0xFF marks one without
    // a fixed scale. For types 13 and 16 the size is the low byte of the length plus one, so 200
    // gives 201 and the 5 above it does not count. Types 40, 41, 43 and 45 give 0 because they
    // vary in size, and the 0x100 bit in a type word changes nothing.
    struct row {
        int32_t type, length, size;
    } rows[] = {
        {5, (16 << 8) | 2, 9}, {8, (8 << 8) | 2, 5}, {5, (5 << 8) | 0xFF, 4}, {10, (17 << 8) | 0x1A, 10},
        {14, (7 << 8) | 0x23, 5}, {13, 10, 11}, {16, (5 << 8) | 200, 201}, {40, 100, 0}, {41, 8, 0},
        {43, 2048, 0}, {45, 1, 0}, {0, 30, 30}, {2, 4, 4}, {12, 56, 56}, {0x100 | 2, 4, 4},
    };
    for (const row &r : rows)
        EXPECT_EQ(sqli_colpacklen(r.type, r.length), r.size) << r.type << "/" << r.length;
}

// Names and type texts from a server of another code set.
class DescribeConverted : public Describe {
protected:
    void SetUp() override
    {
        Describe::SetUp();
        if (const char *build = std::getenv("KIT_BUILD_DIR"); build != nullptr)
            env.set("VELMORTADIR", build);
        // The locale variables are cleared and the old binding dropped before lvx_init, so that
        // its settings do not depend on the shell the tests run from.
        for (const char *v : {"CLIENT_LOCALE", "DB_LOCALE", "DBNLS"})
            env.unset(v);
        unbind_locale();
        ASSERT_EQ(lvx_init(), 0);
    }
    void TearDown() override
    {
        // The tests release their handle at the end of each pass, so this matters when a failed
        // ASSERT leaves one early. The settings must let go of the handle first or they would
        // point at freed memory, and sb_table is reached through the handle, so it goes before the
        // unload.
        if (cv != nullptr) {
            lvx_env_current()->settings->cv_from_db = nullptr;
            zq_destroystring(cv->sb_table);
            zq_cv_unload(cv);
        }
        Describe::TearDown();
    }
    // Makes the conversion from source into target the thread's server-to-client one.
    void convert(const char *target, const char *source)
    {
        // Overwrites cv without releasing what it held, so the handle of the previous pass must
        // have been unloaded by then.
        ASSERT_EQ(zq_cv_load(&cv, target, source, nullptr, nullptr), 1);
        lvx_env_current()->settings->cv_from_db = cv;
    }
    zq_cv_handle *cv = nullptr;
};

TEST_F(DescribeConverted, NamesTakeTheClientCodeSet)
{
    for (const bool ext : {false, true}) {
        described t(ext);
        convert("en_us.utf8", "en_us.8859-1");
        // In the server's code set the first name is 4 bytes and a NUL, so the second starts at 5.
        // The accented letter grows to two bytes in UTF-8, which moves the second name to 6 and
        // makes the 3-byte owner 5 bytes long.
        t.run(reply_of({2, 7, 0, 8, {{0, 0, 2, 4, 0, "\xE9t\xE9", ""}, {5, 4, 2, 4}},
                        std::string("caf\xE9\0id\0", 8)},
                       ext));
        EXPECT_EQ(t.code(), 0);
        ASSERT_EQ(t.c._SQCnfields, 2);
        EXPECT_EQ(name_of(t.c, 0), "caf\xC3\xA9");
        EXPECT_EQ(field(t.c, 1).cd_nameoff, 6) << "offsets follow the converted names";
        EXPECT_EQ(name_of(t.c, 1), "id");
        if (ext) {
            EXPECT_EQ(std::string(field(t.c, 0).cd_ownername), "\xC3\xA9t\xC3\xA9");
            EXPECT_EQ(field(t.c, 0).cd_ownerlen, 5);
        }
        // Same order as in TearDown; setting cv to null afterwards keeps TearDown from releasing
        // the handle a second time.
        lvx_env_current()->settings->cv_from_db = nullptr;
        zq_destroystring(cv->sb_table);
        zq_cv_unload(cv);
        cv = nullptr;
    }
}

TEST_F(DescribeConverted, NamesThatDoNotConvertLeaveNoColumns)
{
    for (const bool ext : {false, true}) {
        described t(ext);
        convert("en_us.8859-1", "en_us.utf8");
        // The bytes 0xFF and 0xFE never occur in UTF-8, so converting the name table has to fail,
        // although the description itself is well formed.
        t.run(reply_of({2, 7, 0, 4, {{0, 0, 2, 4}}, std::string("\xFF\xFE\0", 3)}, ext));
        EXPECT_LT(t.code(), -23000) << "the locale error";
        // Columns without usable names are not kept, and since the message has been read to its
        // end, the event after it still arrives.
        EXPECT_EQ(t.c._SQCnfields, 0);
        EXPECT_EQ(t.c._SQCfields, nullptr);
        EXPECT_EQ(t.sess.conn.xact_event, 5) << "the stream stays in step";
        lvx_env_current()->settings->cv_from_db = nullptr;
        zq_destroystring(cv->sb_table);
        zq_cv_unload(cv);
        cv = nullptr;
    }
}

} // namespace
