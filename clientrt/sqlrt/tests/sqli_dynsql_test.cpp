// Dynamic SQL over the scripted association: the batches PREPARE, EXECUTE, EXECUTE
// IMMEDIATE and the OPEN of a cursor over a deferred statement write, the release of a name
// prepared again, the count of inputs against the markers, DESCRIBE into a new sqlda and
// into an SQL descriptor, and the errors each refuses with before anything is sent.
#include "sqlrt/tests/sqli_wire.h"
#include "sqlrt/tests/sqli_table_fixture.h"

#include "oslib/crt_vector.h"
#include "sqldesc.h"
#include "sqlrt/sqli_dynsql.h"
#include "sqlrt/sqli_exec.h"
#include "sqlrt/wire/sqli_msgcodes.h"
#include "sqlrt/sqli_stmt_table.h"
#include "sqltypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using sqli_script::codes_of;
using sqli_script::table_session;
using codes = std::vector<int>;

class DynSql : public sqli_script::table_runtime {
protected:
    void TearDown() override
    {
        // Some tests here turn deferred prepare on. Turning it off in TearDown, which also runs
        // when an ASSERT has ended a test early, keeps the setting from reaching the next test,
        // where PREPARE would then send nothing and leave its scripted reply unread.
        sqli_defprep_set(0);
        sqli_script::table_runtime::TearDown();
    }
};

// A statement description of the given type and id with INTEGER columns c1, c2, ...; the
// first column allows no NULL.
struct wire : sqli_script::wire_of<wire> {
    // Writes the fixed part, then four fields for each column, then the names as one block. For
    // three columns the names are "c1", "c2" and "c3", each with its NUL, 9 bytes in all, and the
    // row is 12 bytes long. The name offset 3 * i counts on two-character names, so it holds for
    // up to ten columns.
    wire &describe(int type, int id, int columns)
    {
        std::string names;
        // The NUL is added as a string of length 1, because appending the literal "\0" would add
        // nothing and the names would run together.
        for (int i = 1; i <= columns; ++i)
            names += "c" + std::to_string(i) + std::string(1, '\0');
        s(SQ_DESCRIBE).s(type).s(id).s(0).s(0).s(4 * columns).s(columns).s(static_cast<int>(names.size()));
        // Name offset, data offset, type and length of each column. The second column of three
        // gets 3, 4, SQLINT and 4; only the first carries SQLNOTNULLABLE.
        for (int i = 0; i < columns; ++i)
            s(3 * i).s(4 * i).s(vlm_sql::SQLINT | (i == 0 ? SQLNOTNULLABLE : 0)).s(4);
        return raw(names, true);
    }
};

// The types the scripted replies carry. sqli_stmt_kind reads the same 2 and 6 from the text of a
// select and an insert, but gives -1 for an update, so type_update has to come from a reply.
constexpr int type_select = 2;
constexpr int type_insert = 6;
constexpr int type_update = 4;

// A prepared statement whose PREPARE has been answered; what it sent is forgotten.
_vlm_cursor *prepared(table_session &sess, const char *name, const char *text, int type, int id, int columns)
{
    // The reply is queued before the call, since sqli_prep reads it before it returns. This needs
    // deferred prepare to be off. The check for unread bytes shows that the whole reply was used,
    // and clearing the sent stream lets the caller compare only what its own calls send.
    sess.play(wire().describe(type, id, columns).done().eot().out);
    _vlm_cursor *st = sqli_prep(1, name, text, nullptr, nullptr, 0, 0, 0);
    EXPECT_NE(st, nullptr) << sess.code();
    EXPECT_EQ(sess.unread(), 0u);
    sess.d.sent_stream.clear();
    return st;
}

TEST_F(DynSql, PrepareOfANameTwiceReleasesTheFirstStatement)
{
    table_session sess;
    _vlm_cursor *first = prepared(sess, "s1", "select a from t", type_select, 7, 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->_SQCsqlid, 7);
    EXPECT_NE(first->_SQCflags & SQC_PREPARED, 0u);
    // Two replies are queued: a bare SQ_EOT for the release of statement 7, then the description
    // of statement 8. The release is a batch of its own and goes out before the new SQ_PREPARE.
    sess.play(wire().eot().describe(type_select, 8, 2).done().eot().out);
    // "S1" finds the entry made as "s1", so letter case does not separate the two names. The block
    // keeps its address while its id, column count and text are replaced, so a pointer held from
    // the first PREPARE still points to the entry.
    _vlm_cursor *again = sqli_prep(1, "S1", "select a, b from t", nullptr, nullptr, 0, 0, 0);
    ASSERT_EQ(again, first) << "one entry for the name";
    EXPECT_EQ(codes_of(sess.d.sent_stream),
              (codes{SQ_ID, SQ_RELEASE, SQ_EOT, SQ_PREPARE, SQ_NDESCRIBE, SQ_WANTDONE, SQ_EOT}));
    EXPECT_EQ(again->_SQCsqlid, 8);
    EXPECT_EQ(again->_SQCnfields, 2);
    EXPECT_STREQ(again->_SQCcommand[0], "select a, b from t");
    EXPECT_EQ(sess.entries(), 1);
}

TEST_F(DynSql, AFailedPrepareLeavesNoEntry)
{
    table_session sess;
    // The server refuses the text, so the entry that was to hold the name must be gone again when
    // sqli_prep returns null.
    sess.play(wire().err(-201).eot().out);
    EXPECT_EQ(sqli_prep(1, "s1", "selec a", nullptr, nullptr, 0, 0, 0), nullptr);
    EXPECT_EQ(sess.code(), -201);
    EXPECT_EQ(sess.entries(), 0);
}

// The single batch needs both the deferred setting and a server capability. Either 0x20 or 0x40 is
// enough for the capability; the last two rows each lack one of the two conditions and fall back
// to two batches.
TEST_F(DynSql, ExecuteImmediateBatches)
{
    struct row {
        const char *what;
        bool defprep;
        uint32_t caps;
        codes sent;
    } rows[] = {
        {"deferred prepare: one batch without SQ_ID", true, 0x20,
         {SQ_PREPARE, SQ_NDESC_ID, SQ_WANTDONE, SQ_EXECUTE, SQ_RELEASE, SQ_EOT}},
        {"deferred prepare, capability 0x40", true, 0x40,
         {SQ_PREPARE, SQ_NDESC_ID, SQ_WANTDONE, SQ_EXECUTE, SQ_RELEASE, SQ_EOT}},
        {"a server without SQ_NDESC_ID: the prepare goes first", true, 0,
         {SQ_PREPARE, SQ_NDESCRIBE, SQ_WANTDONE, SQ_EOT, SQ_ID, SQ_EXECUTE, SQ_RELEASE, SQ_EOT}},
        {"no deferred prepare", false, 0x20,
         {SQ_PREPARE, SQ_NDESCRIBE, SQ_WANTDONE, SQ_EOT, SQ_ID, SQ_EXECUTE, SQ_RELEASE, SQ_EOT}},
    };
    for (const row &r : rows) {
        table_session sess;
        sess.conn.caps = r.caps;
        sqli_defprep_set(r.defprep ? 1 : 0);
        // The single batch has 6 codes and the pair of batches has 8. The replies differ only in
        // the extra SQ_EOT that ends the answer to a PREPARE sent by itself; the second SQ_DONE
        // belongs to the EXECUTE.
        const bool one_batch = r.sent.size() == 6;
        wire w;
        w.describe(type_update, 3, 0).done();
        if (!one_batch)
            w.eot();
        w.done().eot();
        sess.play(w.out);
        EXPECT_EQ(sqli_exec_immed("update t set a = 1 where b = 2"), 0) << r.what << ": " << sess.code();
        EXPECT_EQ(codes_of(sess.d.sent_stream), r.sent) << r.what;
        EXPECT_EQ(sess.unread(), 0u) << r.what;
        EXPECT_EQ(sess.entries(), 0) << r.what << ": nothing kept";
    }
}

// The count is taken from the markers in the text, not from the description: every row is
// described with 2 columns, yet 3 inputs pass when the text has no marker. Those 3 inputs are
// still sent in an SQ_BIND.
TEST_F(DynSql, InputsMustMatchTheMarkers)
{
    struct row {
        const char *what;
        const char *text;
        int inputs;
        int32_t want;
    } rows[] = {
        {"2 markers, 3 inputs", "insert into t values (?, ?)", 3, -254},
        {"2 markers, 1 input", "insert into t values (?, ?)", 1, -254},
        {"2 markers, 2 inputs", "insert into t values (?, ?)", 2, 0},
        {"no markers: any count", "insert into t values (1, 2)", 3, 0},
        {"a quoted ? is no marker", "insert into t values ('?', 2)", 0, 0},
    };
    for (const row &r : rows) {
        table_session sess;
        _vlm_cursor *st = prepared(sess, "s1", r.text, type_insert, 4, 2);
        ASSERT_NE(st, nullptr) << r.what;
        // The parentheses matter: they make r.inputs elements of value 5, where braces would make
        // a list of two values.
        std::vector<int16_t> values(static_cast<size_t>(r.inputs), 5);
        std::vector<sqlvar_struct> items(values.size());
        for (size_t i = 0; i < items.size(); ++i) {
            items[i].sqltype = CSHORTTYPE;
            items[i].sqllen = sizeof(int16_t);
            items[i].sqldata = reinterpret_cast<char *>(&values[i]);
        }
        sqlda in{};
        in.sqld = static_cast<int16_t>(items.size());
        in.sqlvar = items.data();
        // The reply is queued for the refused rows too and stays unread there. That does no harm
        // because each row has its own session.
        sess.play(wire().done().eot().out);
        EXPECT_EQ(sqli_exec(1, st, &in, nullptr, nullptr, nullptr, nullptr, nullptr, 0), r.want) << r.what;
        if (r.want == 0 && r.inputs > 0)
            EXPECT_EQ(codes_of(sess.d.sent_stream), (codes{SQ_ID, SQ_BIND, SQ_EXECUTE, SQ_EOT})) << r.what;
        else if (r.want == 0)
            EXPECT_EQ(codes_of(sess.d.sent_stream), (codes{SQ_ID, SQ_EXECUTE, SQ_EOT})) << r.what;
        else
            EXPECT_TRUE(sess.d.sent_stream.empty()) << r.what << ": refused before anything is sent";
        EXPECT_EQ(st->_SQCsqlid, 4) << r.what << ": the statement stays prepared";
    }
}

TEST_F(DynSql, ExecuteRefusals)
{
    table_session sess;
    // A null statement gives -404, while an entry that exists but was never prepared gives -410
    // further down.
    EXPECT_EQ(sqli_exec(1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0), -404);
    _vlm_cursor *st = prepared(sess, "s1", "insert into t values (1)", type_insert, 4, 1);
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(sqli_exec(1, st, nullptr, "nosuch", nullptr, nullptr, nullptr, nullptr, 0), -469);
    // The statement could be executed until now. Declaring a cursor over it is what turns the
    // result into -765, so the test of the unknown descriptor name has to come first.
    _vlm_cursor *cur = sqli_curs_locate(1, "c1", 0);
    ASSERT_EQ(sqli_curs_decl_dynm(1, cur, "c1", st, 0, 0), 0) << sess.code();
    EXPECT_EQ(sqli_exec(1, st, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0), -765);
    EXPECT_TRUE(sess.d.sent_stream.empty());

    _vlm_cursor *never = sqli_curs_locate(1, "s2", SQLI_ENTRY_STMT);
    EXPECT_EQ(sqli_exec(1, never, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0), -410);
    EXPECT_EQ(sqli_prep(1, "1bad", "select 1 from t", nullptr, nullptr, 0, 0, 0), nullptr);
    EXPECT_EQ(sess.code(), -481);

    // A text the SQ_PREPARE writer refuses: nothing sent, no entry for the name.
    const int before = sess.entries();
    // 27 characters before the x's, 65536 of them and the closing quote make 65564 bytes, more
    // than 16 bits can count.
    const std::string too_long = "select a from t where a = '" + std::string(65536, 'x') + "'";
    EXPECT_EQ(sqli_prep(1, "s3", too_long.c_str(), nullptr, nullptr, 0, 0, 0), nullptr);
    EXPECT_EQ(sess.code(), -460);
    EXPECT_EQ(sess.entries(), before);
    EXPECT_EQ(sqli_exec_immed(too_long.c_str()), -460);
    EXPECT_TRUE(sess.d.sent_stream.empty());
}

TEST_F(DynSql, OpenOverADeferredStatementIsOneBatch)
{
    table_session sess;
    sess.conn.caps = 0x20;
    ASSERT_EQ(sqli_defprep_set(1), 0);
    // No reply is queued, since a deferred PREPARE neither sends nor reads. The statement type can
    // therefore come only from the text.
    _vlm_cursor *st = sqli_prep(1, "s1", "select c1 from t where c1 > ?", nullptr, nullptr, 0, 0, 0);
    ASSERT_NE(st, nullptr) << sess.code();
    EXPECT_TRUE(sess.d.sent_stream.empty()) << "PREPARE only records the statement";
    EXPECT_NE(st->_SQCflags & SQC_DEFERRED_PREP, 0u);
    EXPECT_EQ(st->_SQCstmttype, type_select) << "the kind read from the text";

    _vlm_cursor *cur = sqli_curs_locate(1, "c1", 0);
    ASSERT_EQ(sqli_curs_decl_dynm(1, cur, "c1", st, 0, 0), 0) << sess.code();
    sqlda *out = nullptr;
    // Declaring the cursor has not sent the statement either, so there is no description to give,
    // and out stays null.
    EXPECT_EQ(sqli_describe_stmt(1, st, &out, nullptr), -1826) << "not at the server yet";
    EXPECT_EQ(out, nullptr);

    int16_t bound = 3;
    sqlvar_struct in{};
    in.sqltype = CSHORTTYPE;
    in.sqllen = sizeof bound;
    in.sqldata = reinterpret_cast<char *>(&bound);
    sqlda using_desc{};
    using_desc.sqld = 1;
    using_desc.sqlvar = &in;
    // This one reply answers the PREPARE and the OPEN together. The batch carries no SQ_ID,
    // because the id 9 is known only once the reply has been read; it is then stored in both the
    // cursor and the statement.
    sess.play(wire().describe(type_select, 9, 1).done().eot().out);
    EXPECT_EQ(sqli_curs_open(1, cur, &using_desc, nullptr, nullptr, 1, 0), 0) << sess.code();
    EXPECT_EQ(codes_of(sess.d.sent_stream),
              (codes{SQ_PREPARE, SQ_NDESC_ID, SQ_WANTDONE, SQ_CURNAME, SQ_BIND, SQ_OPEN, SQ_EOT}));
    EXPECT_EQ(cur->_SQCsqlid, 9);
    EXPECT_EQ(st->_SQCsqlid, 9) << "the statement learns the id the reply gave";

    EXPECT_EQ(sqli_describe_stmt(1, st, &out, nullptr), 0) << sess.code();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->sqld, 1);
    EXPECT_STREQ(out->sqlvar[0].sqlname, "c1");
    crtv_free(out);

    // A second OPEN names the statement by its id.
    sess.d.sent_stream.clear();
    sess.play(wire().eot().eot().out);
    EXPECT_EQ(sqli_curs_close(1, cur), 0) << sess.code();
    EXPECT_EQ(sqli_curs_open(1, cur, &using_desc, nullptr, nullptr, 1, 0), 0) << sess.code();
    const codes sent = codes_of(sess.d.sent_stream);
    ASSERT_GE(sent.size(), 5u);
    // Only the last five codes are compared, since what CLOSE wrote comes before them. The size
    // check above keeps sent.end() - 5 inside the vector, and the count that follows covers the
    // whole stream, so a repeated SQ_PREPARE would show anywhere.
    EXPECT_EQ(codes(sent.end() - 5, sent.end()), (codes{SQ_ID, SQ_CURNAME, SQ_BIND, SQ_OPEN, SQ_EOT}));
    EXPECT_EQ(std::count(sent.begin(), sent.end(), SQ_PREPARE), 0);
}

TEST_F(DynSql, ExecuteOfADeferredStatementSendsItsPrepareWithIt)
{
    table_session sess;
    sess.conn.caps = 0x40;
    ASSERT_EQ(sqli_defprep_set(1), 0);
    _vlm_cursor *st = sqli_prep(1, "u1", "update t set a = 1", nullptr, nullptr, 0, 0, 0);
    ASSERT_NE(st, nullptr);
    // The first SQ_DONE ends the PREPARE and the second the EXECUTE, both before a single SQ_EOT.
    // Unlike EXECUTE IMMEDIATE, the batch has no SQ_RELEASE, so the id 5 can be used by the second
    // execution.
    sess.play(wire().describe(type_update, 5, 0).done().done().eot().out);
    EXPECT_EQ(sqli_exec(1, st, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0), 0) << sess.code();
    EXPECT_EQ(codes_of(sess.d.sent_stream),
              (codes{SQ_PREPARE, SQ_NDESC_ID, SQ_WANTDONE, SQ_EXECUTE, SQ_EOT}));
    EXPECT_EQ(st->_SQCsqlid, 5);
    sess.d.sent_stream.clear();
    sess.play(wire().done().eot().out);
    EXPECT_EQ(sqli_exec(1, st, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0), 0) << sess.code();
    EXPECT_EQ(codes_of(sess.d.sent_stream), (codes{SQ_ID, SQ_EXECUTE, SQ_EOT}));
}

TEST_F(DynSql, DescribeIntoANewSqlda)
{
    table_session sess;
    _vlm_cursor *st = prepared(sess, "s1", "select c1, c2, c3 from t", type_select, 7, 3);
    ASSERT_NE(st, nullptr);
    sqlda *out = nullptr;
    EXPECT_EQ(sqli_describe_stmt(1, st, &out, nullptr), 0) << sess.code();
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->sqld, 3);
    for (int i = 0; i < 3; ++i) {
        const sqlvar_struct &v = out->sqlvar[i];
        // The mask takes off SQLNOTNULLABLE, which the script sets on c1; without it the first
        // column would not compare equal to SQLINT.
        EXPECT_EQ(v.sqltype & 0xFF, vlm_sql::SQLINT);
        EXPECT_EQ(v.sqllen, 4);
        EXPECT_EQ(v.sqlname, std::string("c") + std::to_string(i + 1));
        // A new sqlda describes the columns but has no room for their data: the caller must supply
        // buffers and indicators before fetching into it.
        EXPECT_EQ(v.sqldata, nullptr);
        EXPECT_EQ(v.sqlind, nullptr);
    }
    EXPECT_EQ(reinterpret_cast<uintptr_t>(out->sqlvar) % alignof(sqlvar_struct), 0u);
    crtv_free(out);

    _vlm_cursor *ins = prepared(sess, "s2", "insert into t values (?, ?)", type_insert, 8, 2);
    ASSERT_NE(ins, nullptr);
    // A successful describe gives 0 for a select and the type for an insert, here 6, so a caller
    // must not take every nonzero result for an error.
    EXPECT_EQ(sqli_describe_stmt(1, ins, &out, nullptr), type_insert) << "the statement type";
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->sqld, 2);
    crtv_free(out);
    EXPECT_EQ(sqli_describe_stmt(1, nullptr, &out, nullptr), -404);
}

TEST_F(DynSql, DescribeIntoAnSqlDescriptor)
{
    table_session sess;
    _vlm_cursor *st = prepared(sess, "s1", "select c1, c2, c3 from t", type_select, 7, 3);
    ASSERT_NE(st, nullptr);
    ASSERT_EQ(sqli_desc_alloc("small", 2), 0);
    ASSERT_EQ(sqli_desc_alloc("big", 4), 0);
    // Three columns do not fit in two items. The descriptor is refused as a whole, with no first
    // two columns filled in.
    EXPECT_EQ(sqli_describe_stmt(1, st, nullptr, "small"), -479);
    const sqlda *small = sqli_desc_lookup("small", sess.thread);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->sqld, 2) << "left as it was";
    EXPECT_EQ(small->sqlvar[0].sqltype, -1);
    EXPECT_EQ(small->sqlvar[0].sqlname, nullptr);

    EXPECT_EQ(sqli_describe_stmt(1, st, nullptr, "big"), 0) << sess.code();
    const sqlda *big = sqli_desc_lookup("big", sess.thread);
    // sqld becomes the 3 columns described, not the 4 items allocated.
    ASSERT_EQ(big->sqld, 3);
    EXPECT_EQ(big->sqlvar[0].sqltype, vlm_sql::SQLINT | SQLNOTNULLABLE);
    EXPECT_EQ(big->sqlvar[1].sqltype, vlm_sql::SQLINT);
    EXPECT_STREQ(big->sqlvar[2].sqlname, "c3");
    // c3 starts at offset 6 of the statement's names, after "c1" and "c2" with their NULs. The
    // descriptor must not point there, because it has to stay valid apart from the statement.
    EXPECT_NE(big->sqlvar[2].sqlname, static_cast<const char *>(st->_SQCstrtab) + 6) << "an owned copy";
    EXPECT_NE(big->sqlvar[2].sqldata, nullptr) << "a data buffer for the type";
    // Described again: the old copies and buffers give way to new ones (no leak).
    EXPECT_EQ(sqli_describe_stmt(1, st, nullptr, "big"), 0);
    EXPECT_EQ(sqli_describe_stmt(1, st, nullptr, "nosuch"), -469);
    EXPECT_EQ(sqli_desc_dealloc("small"), 0);
    EXPECT_EQ(sqli_desc_dealloc("big"), 0);
}

// Leading blanks and tabs are skipped, letter case is ignored and a newline ends the word. The
// whole word has to match, so "selectx" gives -1, as do an empty and a null text.
TEST_F(DynSql, StatementKindIsTheFirstWord)
{
    struct row {
        const char *text;
        int32_t want;
    } rows[] = {
        {"select a from t", 2}, {"  \tSELECT\na", 2}, {"Insert into t values (1)", 6},
        {"execute procedure p()", 56}, {"update t set a = 1", -1}, {"selectx from t", -1},
        {"", -1}, {nullptr, -1},
    };
    for (const row &r : rows)
        EXPECT_EQ(sqli_stmt_kind(r.text), r.want) << (r.text != nullptr ? r.text : "(null)");
}

} // namespace
