// FETCH, the singleton SELECT and a procedure's outputs over the scripted association: the
// batch each sends, the rows delivered one at a time from a refilled buffer, the end of the
// rows answered without a request, the deferred OPEN riding with the first FETCH, row
// marks, an auto-freed cursor forgotten, the refusals, the no-row rules of SELECT ... INTO,
// and a procedure whose values do not match its outputs.
#include "sqlrt/tests/sqli_fetch_wire.h"
#include "sqlrt/tests/sqli_table_fixture.h"

#include "core/tests/rt_fixture.h"
#include "sqlcursor.h"
#include "sqlrt/sqli_exec.h"
#include "sqlrt/wire/sqli_msgcodes.h"
#include "sqlrt/wire/sqli_reply.h"
#include "sqlrt/wire/sqli_requests.h"
#include "sqlrt/sqli_stmt.h"
#include "sqlrt/sqli_stmt_table.h"
#include "sqltypes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using sqli_script::bytes;
using sqli_script::codes_of;
using sqli_script::session;

using codes = std::vector<int>;

// The buffer size of the first SQ_NFETCH sent, or -1.
int nfetch_size(const bytes &b)
{
    // Steps by two bytes because the codes and sizes it looks for are 2-byte big-endian words on
    // even offsets. The bound of four bytes keeps both the code and the size word after it inside
    // the stream, so a code cut off at the end gives -1 and not a read past the vector.
    for (size_t at = 0; at + 4 <= b.size(); at += 2)
        if (((b[at] << 8) | b[at + 1]) == SQ_NFETCH)
            return (b[at + 2] << 8) | b[at + 3];
    return -1;
}

using sqli_script::table_session;

class Fetch : public sqli_script::table_runtime {
protected:
    void SetUp() override
    {
        table_runtime::SetUp();
        // A FET_BUF_SIZE inherited from the shell would change the size SQ_NFETCH asks for, and
        // the tests that expect 4096 would depend on the machine they run on.
        env.unset("FET_BUF_SIZE");
    }
};

// Replies of a one-INTEGER-column SELECT ("a", row size 4).
struct fetch_wire : sqli_script::wire_of<fetch_wire> {
    // The words after the code are the statement type, the statement id, two zeros, the row size
    // 4, one column and 2 bytes of names; then come the column's name offset, its start in the
    // row, its type and its length. The names follow as "a" and its terminator, which is why the
    // names size is 2. Change the three together: a size that disagrees with the bytes sent puts
    // the reader out of step.
    fetch_wire &int_desc(int type = 2, int id = 7)
    {
        s(SQ_DESCRIBE).s(type).s(id).s(0).s(0).s(4).s(1).s(2);
        s(0).s(0).s(vlm_sql::SQLINT).s(4);
        out.push_back('a');
        out.push_back(0);
        return *this;
    }
    // The flags word comes before the 4-byte row length. Zero is an unmarked row; MarkedRowsWarn
    // passes 0x100 to set the mark that FETCH turns into a warning.
    fetch_wire &row(int32_t v, int flags = 0) { return s(SQ_TUPLE).s(flags).s(4).l(v); }
    // The first long is the number of rows processed. The SELECT ... INTO TEMP cases depend on it
    // to tell an empty result from a filled one.
    fetch_wire &rows_done(int n) { return s(SQ_DONE).s(0).l(n).l(0).l(0); }
};

// Statement text is passed as an array of pieces ended by a null pointer, so the terminator must
// stay if a piece is added.
const char *const select_text[] = {"select a from t", nullptr};

// Declares and opens a cursor over the scripted replies and hands it back ready for its first
// FETCH. It uses non-fatal expectations because it returns a value, so a failure here is reported
// and the calling test still goes on.
_vlm_cursor *opened(table_session &sess, const char *name)
{
    _vlm_cursor *c = sqli_curs_locate(1, name, 0);
    EXPECT_EQ(sqli_curs_decl_stat(1, c, name, select_text, nullptr, nullptr, 0, nullptr, nullptr, 0, 0, 0), 0);
    // The describe, done and first SQ_EOT answer the prepare; the second SQ_EOT alone answers the
    // OPEN. With one fewer the OPEN would have no reply, and with one more the next FETCH would
    // fail, as a later test shows.
    sess.play(fetch_wire().int_desc().done().eot().eot().out);
    EXPECT_EQ(sqli_curs_open(1, c, nullptr, nullptr, nullptr, 0, 0), 0) << sess.code();
    // Forgets the bytes of the prepare and OPEN, so that a test's look at sent_stream sees only
    // what its own FETCH calls sent.
    sess.d.sent_stream.clear();
    return c;
}

using sqli_script::long_out;

// The second field is the direction, 1 for NEXT and 2 for PREVIOUS; the third turns on the NULL
// check. The tests share this one object, so a test that needs another setting builds its own and
// leaves this one unchanged.
_FetchSpec next_spec{0, 1, 0};

// The first batch carries two rows and no SQ_DONE, so the client cannot know yet whether more
// follow and must ask again for the third. The second batch carries row 30 together with SQ_DONE,
// which lets the fourth and fifth calls answer 100 from what the client already holds.
TEST_F(Fetch, RowsComeInBatchesAndTheEndNeedsNoRequest)
{
    table_session sess;
    _vlm_cursor *c = opened(sess, "c1");
    long_out o;
    // Both batches are scripted at once. The SQ_EOT after row 20 ends the first reply, and the
    // rest is for the second request.
    sess.play(fetch_wire().row(10).row(20).eot().row(30).rows_done(3).eot().out);
    EXPECT_EQ(sqli_curs_fetch(1, c, nullptr, &o.d, nullptr, &next_spec), 0) << sess.code();
    EXPECT_EQ(o.v, 10);
    EXPECT_EQ(codes_of(sess.d.sent_stream), (codes{SQ_ID, SQ_NFETCH, SQ_EOT}));
    EXPECT_EQ(nfetch_size(sess.d.sent_stream), 4096) << "a 4-byte row's buffer is the process size";
    sess.d.sent_stream.clear();
    EXPECT_EQ(sqli_curs_fetch(1, c, nullptr, &o.d, nullptr, &next_spec), 0);
    EXPECT_EQ(o.v, 20);
    EXPECT_TRUE(sess.d.sent_stream.empty()) << "the second row was in the buffer";
    EXPECT_EQ(sqli_curs_fetch(1, c, nullptr, &o.d, nullptr, &next_spec), 0);
    EXPECT_EQ(o.v, 30);
    EXPECT_EQ(o.ind, 0);
    EXPECT_EQ(codes_of(sess.d.sent_stream), (codes{SQ_ID, SQ_NFETCH, SQ_EOT}));
    sess.d.sent_stream.clear();
    EXPECT_EQ(sqli_curs_fetch(1, c, nullptr, &o.d, nullptr, &next_spec), 100);
    // Passes no fetch spec at all: the end of the rows is reported again, and again without a
    // request.
    EXPECT_EQ(sqli_curs_fetch(1, c, nullptr, &o.d, nullptr, nullptr), 100);
    EXPECT_TRUE(sess.d.sent_stream.empty()) << "the end came with the last batch";
    EXPECT_EQ(o.v, 30) << "no row, nothing written";
    // Shows that the client took its two replies to the last byte, so nothing is left over to be
    // mistaken for the answer to a later request.
    EXPECT_EQ(sess.unread(), 0u);
}

// An SQ_EOT more after the OPEN's reply would answer the FETCH that follows with no rows
// and no end: the FETCH finds bytes of the server's unread and fails with -408.
TEST_F(Fetch, AnSqEotMoreAfterTheOpensReplyFailsTheFetch)
{
    table_session sess;
    _vlm_cursor *c = sqli_curs_locate(1, "c1", 0);
    ASSERT_EQ(sqli_curs_decl_stat(1, c, "c1", select_text, nullptr, nullptr, 0, nullptr, nullptr, 0, 0, 0), 0);
    const bytes prepared = fetch_wire().int_desc().done().eot().out;
    const bytes opened_twice = fetch_wire().eot().eot().out;
    bytes script = prepared;
    script.insert(script.end(), opened_twice.begin(), opened_twice.end());
    const bytes fetched = fetch_wire().row(10).rows_done(1).eot().out;
    script.insert(script.end(), fetched.begin(), fetched.end());
    // Lets bytes that follow a reply reach the client before its next request. Without it the
    // extra SQ_EOT would not be waiting unread when FETCH starts.
    sess.d.sent_ahead = true;
    // The first cut ends the prepare's reply and the second comes after both SQ_EOTs, so the
    // surplus one arrives in the same received buffer as the OPEN's real answer. The row's bytes
    // form a buffer of their own.
    sess.play(script, {prepared.size(), prepared.size() + opened_twice.size()});
    ASSERT_EQ(sqli_curs_open(1, c, nullptr, nullptr, nullptr, 0, 0), 0) << sess.code();
    long_out o;
    EXPECT_EQ(sqli_curs_fetch(1, c, nullptr, &o.d, nullptr, &next_spec), -408);
    // long_out starts at -1, so this value means that nothing was written to the host variable.
    EXPECT_EQ(o.v, -1);
    // The connection is given up with the error: once replies and requests no longer pair up, no
    // later answer on it could be matched to its question.
    EXPECT_EQ(sess.thread->cur_conn, nullptr);
}

// The reply holds SQ_DONE with a count of 0 and no SQ_TUPLE. The very first FETCH must return 100
// and leave the host variable at its starting -1.
TEST_F(Fetch, AnEmptyBatchIsTheEnd)
{
    table_session sess;
    _vlm_cursor *c = opened(sess, "c1");
    long_out o;
    sess.play(fetch_wire().rows_done(0).eot().out);
    EXPECT_EQ(sqli_curs_fetch(1, c, nullptr, &o.d, nullptr, &next_spec), 100);
    EXPECT_EQ(o.v, -1);
}

// No descriptor is passed to FETCH, so the values must go to the list bound to the cursor itself.
// The item has no indicator, which is what makes the second row an error once the check is on.
TEST_F(Fetch, TheCursorsOwnOutputListAndTheNullCheck)
{
    table_session sess;
    _vlm_cursor *c = opened(sess, "c1");
    long v = 5;
    sqlvar_struct item{};
    item.sqltype = CLONGTYPE;
    item.sqllen = sizeof v;
    item.sqldata = reinterpret_cast<char *>(&v);
    c->_SQCnobind = 1;
    c->_SQCobind = &item;
    // INT32_MIN is how a NULL INTEGER travels on the wire. Both rows come in one batch, so the
    // second call differs from the first only in its spec.
    sess.play(fetch_wire().row(7).row(INT32_MIN).rows_done(2).eot().out);
    EXPECT_EQ(sqli_curs_fetch(1, c, nullptr, nullptr, nullptr, &next_spec), 0);
    EXPECT_EQ(v, 7);
    _FetchSpec check{0, 1, 1};
    EXPECT_EQ(sqli_curs_fetch(1, c, nullptr, nullptr, nullptr, &check), -467)
        << "a NULL into a host without indicator under the NULL check";
    // The item is a local that goes away before the session does. Unbinding it keeps the session's
    // teardown from finding a cursor that points into a dead stack slot.
    c->_SQCnobind = 0;
    c->_SQCobind = nullptr;
}

// Each refusal has its own code: -404 for no cursor, -400 for one declared but not open, -482 for
// a direction that needs SCROLL, -469 for an unknown descriptor name and -488 for the wrong kind
// of statement. The host variable and spec are valid except where they are the point of the case.
TEST_F(Fetch, Refusals)
{
    table_session sess;
    long_out o;
    EXPECT_EQ(sqli_curs_fetch(1, nullptr, nullptr, &o.d, nullptr, &next_spec), -404);
    _vlm_cursor *declared = sqli_curs_locate(1, "d1", 0);
    ASSERT_EQ(sqli_curs_decl_stat(1, declared, "d1", select_text, nullptr, nullptr, 0, nullptr, nullptr, 0, 0, 0), 0);
    EXPECT_EQ(sqli_curs_fetch(1, declared, nullptr, &o.d, nullptr, &next_spec), -400) << "not open";
    _vlm_cursor *c = opened(sess, "c1");
    _FetchSpec prior{0, 2, 0};
    EXPECT_EQ(sqli_curs_fetch(1, c, nullptr, &o.d, nullptr, &prior), -482) << "PREVIOUS without SCROLL";
    EXPECT_EQ(sqli_curs_fetch(1, c, nullptr, nullptr, "nosuch", &next_spec), -469);
    // Overwrites the statement type of an open SELECT to pass it off as an insert cursor, and puts
    // the real type back afterwards so that later handling of the cursor sees the statement it
    // really holds.
    const int16_t type = c->_SQCstmttype;
    c->_SQCstmttype = 6;
    EXPECT_EQ(sqli_curs_fetch(1, c, nullptr, &o.d, nullptr, &next_spec), -488) << "an insert cursor";
    c->_SQCstmttype = type;
    EXPECT_TRUE(sess.d.sent_stream.empty()) << "nothing is sent for a refused FETCH";
}

// Only 32000 changes the size asked for. 2000 and 40000 both give 4096, the same as no setting, so
// a value outside the accepted range is ignored and not moved to the nearest limit.
TEST_F(Fetch, FetBufSizeSetsTheBufferOfTheRequest)
{
    struct row {
        const char *setting;
        int asked;
    } rows[] = {{nullptr, 4096}, {"32000", 32000}, {"2000", 4096}, {"40000", 4096}};
    for (const row &r : rows) {
        table_session sess;
        // The environment is changed before the cursor is prepared and opened, and the else branch
        // is needed because the loop's earlier rows may have left a value behind.
        if (r.setting != nullptr)
            env.set("FET_BUF_SIZE", r.setting);
        else
            env.unset("FET_BUF_SIZE");
        _vlm_cursor *c = opened(sess, "c1");
        long_out o;
        sess.play(fetch_wire().row(1).rows_done(1).eot().out);
        EXPECT_EQ(sqli_curs_fetch(1, c, nullptr, &o.d, nullptr, &next_spec), 0);
        EXPECT_EQ(nfetch_size(sess.d.sent_stream), r.asked) << (r.setting ? r.setting : "unset");
    }
}

// The three rows arrive in one batch, but the mark 0x100 sits on the second alone. The warning
// must therefore be kept per row until that row is delivered, and the third FETCH must clear it
// again; a flag kept for the whole batch would fail the first or the last check.
TEST_F(Fetch, MarkedRowsWarn)
{
    table_session sess;
    _vlm_cursor *c = opened(sess, "c1");
    long_out o;
    sess.play(fetch_wire().row(1).row(2, 0x100).row(3).rows_done(3).eot().out);
    EXPECT_EQ(sqli_curs_fetch(1, c, nullptr, &o.d, nullptr, &next_spec), 0);
    EXPECT_NE(fnsqlca()->sqlwarn.sqlwarn4, 'W');
    EXPECT_EQ(sqli_curs_fetch(1, c, nullptr, &o.d, nullptr, &next_spec), 0);
    EXPECT_EQ(fnsqlca()->sqlwarn.sqlwarn4, 'W') << "the second row carries the mark";
    EXPECT_EQ(fnsqlca()->sqlwarn.sqlwarn0, 'W');
    EXPECT_EQ(sqli_curs_fetch(1, c, nullptr, &o.d, nullptr, &next_spec), 0);
    EXPECT_NE(fnsqlca()->sqlwarn.sqlwarn4, 'W');
}

// Rows of one VARCHAR(20) column kept at their actual length: each row delivered moves the
// read position by its own size.  The size bookkeeping starts with room for ten sizes beyond
// the first and grows by ten, so 11 and 21 rows fill it to its very last size.
TEST_F(Fetch, RowsOfVariableSizeMoveTheReadPositionByTheirSize)
{
    // With 10 rows one size is still free, 11 fill the first allotment, 12 are the fewest that
    // make it grow, and 21 fill the grown one.
    for (int rows : {10, 11, 12, 21}) {
        SCOPED_TRACE(rows);
        table_session sess;
        sess.conn.pad_varchar = 1;
        _vlm_cursor *c = sqli_curs_locate(1, "c1", 0);
        ASSERT_EQ(sqli_curs_decl_stat(1, c, "c1", select_text, nullptr, nullptr, 0, nullptr, nullptr, 0, 0, 0), 0);
        // The column is described with length 20 and packed size 21: one length byte and up to 20
        // characters.
        sess.play(sqli_script::fetch_wire2().desc({{vlm_sql::SQLVARCHAR, 20, 21}}).done().eot().eot().out);
        ASSERT_EQ(sqli_curs_open(1, c, nullptr, nullptr, nullptr, 0, 0), 0) << sess.code();
        ASSERT_NE(c->_SQCcl_num, 0);
        std::vector<std::string> values;
        sqli_script::fetch_wire2 w;
        for (int i = 0; i < rows; ++i) {
            // Lengths run from 1 to 7 and start over, so neighbouring rows differ in size and a
            // wrong step shows at once. Row 8, for instance, is "ii": length 1 + 8 % 7 = 2, letter
            // 'a' + 8. With 21 rows the letters end at 'u'.
            values.emplace_back(static_cast<size_t>(1 + i % 7), static_cast<char>('a' + i));
            // A row on the wire is its length byte followed by the characters, so "ii" goes out as
            // 02 69 69 with a row length of 3.
            w.tuple(std::string(1, static_cast<char>(values.back().size())) + values.back());
        }
        sess.play(w.rows_done(rows).eot().out);
        sqli_script::char_out out;
        int64_t passed = 0;
        for (int i = 0; i < rows; ++i) {
            ASSERT_EQ(sqli_curs_fetch(1, c, nullptr, &out.d, nullptr, &next_spec), 0) << sess.code();
            std::string got(out.host);
            // The char host variable comes back filled with blanks, so these are cut off before
            // the comparison. No value sent contains a blank, so nothing of the value itself is
            // lost.
            got.erase(got.find_last_not_of(' ') + 1);
            EXPECT_EQ(got, values[static_cast<size_t>(i)]) << "row " << i;
            // Adds the length byte and the characters, without any pad the wire needed. The first
            // three rows are 1, 2 and 3 characters long, so the position must read 2, then 5, then
            // 9. The sum can run through the whole loop because the rows come in a single batch
            // and the buffer is not refilled.
            passed += 1 + static_cast<int64_t>(values[static_cast<size_t>(i)].size());
            EXPECT_EQ(c->_SQCtuple - c->_SQCtbuf, passed) << "past row " << i;
        }
        EXPECT_EQ(sqli_curs_fetch(1, c, nullptr, &out.d, nullptr, &next_spec), 100);
        EXPECT_EQ(sess.unread(), 0u);
    }
}

// The cursor block here is a local that is described through the request calls directly, not
// through the statement table. One row could still be delivered, but the reply brings two, and
// FETCH refuses it with -1 and leaves -1812 in the sqlca.
TEST_F(Fetch, ABlockOutsideTheTableDeliversOneRowOnly)
{
    table_session sess;
    _vlm_cursor local{};
    _sqsetup(&local);
    sess.play(fetch_wire().int_desc().done().eot().out);
    // Described outside the table: its rows carry no marks.
    _sqs_(0, sess.thread);
    _sqs_command(select_text, 0, sess.thread);
    _sqs_ndescribe(sess.thread);
    // Sends the batch built by the calls above and reads the reply into the block, which gives it
    // the field count checked next.
    sqli_roundtrip(&local, 0, sess.thread);
    ASSERT_EQ(local._SQCnfields, 1);
    local._SQCflags = (local._SQCflags | SQC_OPEN) & ~SQC_DONE;   // as OPEN leaves it
    long_out o;
    sess.play(fetch_wire().row(1).row(2).eot().out);
    EXPECT_EQ(sqli_curs_fetch(1, &local, nullptr, &o.d, nullptr, &next_spec), -1);
    EXPECT_EQ(sess.code(), -1812);
    // Nothing but this test knows the block, so what it holds must be released by hand before it
    // goes out of scope.
    sqli_stmt_clear(&local, sess.thread);
    // Takes the flag off the thread again, so that work done later on the same thread does not
    // start with it set.
    sess.thread->flags &= static_cast<uint16_t>(~SQLI_FLAG_NOBITMAP);
}

// Follows the cursor through its deferred open: OPEN only records the request, the first FETCH
// sends prepare, OPEN and NFETCH, and the end of the rows completes the close. The state field
// reads 2 after the first row and 3 after the end has been reported.
TEST_F(Fetch, OpenFetchCloseSendsTheOpenWithTheFirstFetch)
{
    table_session sess;
    sess.conn.optofc = 1;
    sess.conn.caps = 0x1;
    _vlm_cursor *c = sqli_curs_locate(1, "c1", 0);
    ASSERT_EQ(sqli_curs_decl_stat(1, c, "c1", select_text, nullptr, nullptr, 0, nullptr, nullptr, 0, 0, 0), 0);
    long_out o;
    // An empty script: the FETCH that follows must be refused before it sends or waits for
    // anything.
    sess.play(fetch_wire().out);
    EXPECT_EQ(sqli_curs_fetch(1, c, nullptr, &o.d, nullptr, &next_spec), -400) << "no OPEN recorded";
    ASSERT_EQ(sqli_curs_open(1, c, nullptr, nullptr, nullptr, 0, 0), 0);
    // OPEN reported success without a byte sent, so an error of the server in the statement could
    // show only at the first FETCH.
    EXPECT_TRUE(sess.d.sent_stream.empty());
    // The prepare in its own batch; then OPEN and NFETCH in one; the server closes the
    // cursor after its last row.
    sess.play(fetch_wire().int_desc().done().eot().row(4).rows_done(1).s(SQ_CLOSE).eot().out);
    EXPECT_EQ(sqli_curs_fetch(1, c, nullptr, &o.d, nullptr, &next_spec), 0) << sess.code();
    EXPECT_EQ(o.v, 4);
    EXPECT_EQ(codes_of(sess.d.sent_stream),
              (codes{SQ_COMMAND, SQ_NDESCRIBE, SQ_WANTDONE, SQ_EOT, SQ_ID, SQ_CURNAME, SQ_OPEN, SQ_ID,
                     SQ_NFETCH, SQ_EOT}));
    // SQ_CLOSE has already been read along with the row, yet the state is 2 until the caller has
    // been told of the end.
    EXPECT_EQ(c->_SQCopen_state, 2);
    sess.d.sent_stream.clear();
    EXPECT_EQ(sqli_curs_fetch(1, c, nullptr, &o.d, nullptr, &next_spec), 100);
    EXPECT_EQ(c->_SQCopen_state, 3);
    EXPECT_EQ(sqli_curs_close(1, c), 0) << sess.code();
    EXPECT_TRUE(sess.d.sent_stream.empty()) << "the server closed the cursor itself";
    EXPECT_EQ(sess.unread(), 0u);
}

// As in the test before, but with the second capability bit set and the cursor marked for
// auto-free. The entry must outlive the row, though the server has already closed the cursor, and
// go only when FETCH returns 100. After that the pointer c is not used again.
TEST_F(Fetch, AutoFreedCursorIsDroppedAtTheEnd)
{
    table_session sess;
    sess.conn.optofc = 1;
    sess.conn.caps = 0x1 | 0x2;
    _vlm_cursor *c = sqli_curs_locate(1, "c1", 0);
    ASSERT_EQ(sqli_curs_decl_stat(1, c, "c1", select_text, nullptr, nullptr, 0, nullptr, nullptr, 0, 0, 0), 0);
    ASSERT_EQ(sqli_autofree_set(1, c, 0), 0);
    ASSERT_EQ(sqli_curs_open(1, c, nullptr, nullptr, nullptr, 0, 0), 0);
    long_out o;
    sess.play(fetch_wire().int_desc().done().eot().row(4).rows_done(1).s(SQ_CLOSE).eot().out);
    ASSERT_EQ(sqli_curs_fetch(1, c, nullptr, &o.d, nullptr, &next_spec), 0) << sess.code();
    EXPECT_EQ(sess.entries(), 1);
    EXPECT_EQ(sqli_curs_fetch(1, c, nullptr, &o.d, nullptr, &next_spec), 100);
    EXPECT_EQ(sess.entries(), 0) << "the server freed it: the client forgets it";
}

// Here the auto-free comes from the thread's flag and not from a call on the cursor, and the OPEN
// is sent on its own. The cursor is already marked as freed when FETCH runs; the server answers
// -276, and the client passes that code on and drops its entry.
TEST_F(Fetch, AutoFreedAtTheServerBeforeTheFetch)
{
    table_session sess;
    sess.conn.caps = 0x2;
    sess.thread->flags |= SQLI_FLAG_AUTOFREE;
    _vlm_cursor *c = opened(sess, "c1");
    ASSERT_NE(c->_SQCflags & SQC_AUTOFREED, 0u);
    long_out o;
    sess.play(fetch_wire().err(-276).eot().out);
    EXPECT_EQ(sqli_curs_fetch(1, c, nullptr, &o.d, nullptr, &next_spec), -276);
    EXPECT_EQ(sess.entries(), 0);
    // Removes the flag set above, so that cursors declared later on this thread are not auto-freed
    // by accident.
    sess.thread->flags &= static_cast<uint16_t>(~SQLI_FLAG_AUTOFREE);
}

// For a plain SELECT, type 2, a missing row alone gives 100. For SELECT ... INTO TEMP, type 3, no
// row is expected, and the result depends on the processed count and the database mode: 0 rows
// give 100 under ANSI and 0 otherwise, while 5 rows give 0 even under ANSI.
TEST_F(Fetch, SingletonSelect)
{
    struct row {
        const char *what;
        bool ansi;
        int type;          // statement type described
        bool with_row;
        int processed;     // sqlerrd[2] of SQ_DONE
        int32_t expect;
    } rows[] = {
        {"a row", false, 2, true, 1, 0},
        {"no row", false, 2, false, 0, 100},
        {"SELECT INTO TEMP that processed none, ANSI", true, 3, false, 0, 100},
        {"SELECT INTO TEMP that processed none, not ANSI", false, 3, false, 0, 0},
        {"SELECT INTO TEMP that processed rows, ANSI", true, 3, false, 5, 0},
    };
    for (const row &r : rows) {
        table_session sess;
        // With this mode on, SQ_RELEASE travels in the same batch as the execution, so the one
        // scripted reply covers both. The code list checked below depends on it.
        sess.conn.release_mode = 1;
        sess.conn.warn2 = r.ansi ? 1 : 0;
        fetch_wire w;
        w.int_desc(r.type, 3);
        if (r.with_row)
            w.row(42);
        w.rows_done(r.processed).eot();
        sess.play(w.out);
        _vlm_cursor block{};
        long_out o;
        EXPECT_EQ(sqli_slct(1, &block, select_text, 0, nullptr, 1, &o.item, 0, 0, nullptr, 0), r.expect) << r.what;
        EXPECT_EQ(codes_of(sess.d.sent_stream), (codes{SQ_COMMAND, SQ_NDESCRIBE, SQ_EXSELECT, SQ_RELEASE, SQ_EOT}))
            << r.what;
        // Without a row the host variable must keep the -1 it was built with, whether the call
        // returned 100 or 0.
        EXPECT_EQ(o.v, r.with_row ? 42 : -1) << r.what;
        EXPECT_EQ(block._SQCtbuf, nullptr) << r.what << ": released after execution";
    }
}

// Replies to two singleton SELECTs on one connection, changed as a hostile server or a
// broken path would change them: extra SQ_EOTs, repeated messages, cut fields and changed
// lengths.  Each SELECT ends in an error or with its own value; none reports success with a
// value that is not its own or with none at all.
TEST_F(Fetch, MutatedRepliesEndInAnErrorOrTheRightValue)
{
    // The two replies differ only in their value. If the second SELECT were answered from the
    // first one's leftover bytes, it would show 42 where 43 is due.
    const bytes first = fetch_wire().int_desc(2, 3).row(42).rows_done(1).eot().out;
    const bytes second = fetch_wire().int_desc(2, 3).row(43).rows_done(1).eot().out;
    auto join = [](std::initializer_list<bytes> parts) {
        bytes b;
        for (const bytes &p : parts)
            b.insert(b.end(), p.begin(), p.end());
        return b;
    };
    const bytes eot = fetch_wire().eot().out;
    bytes ten_eots;
    for (int i = 0; i < 10; ++i)
        ten_eots.insert(ten_eots.end(), eot.begin(), eot.end());
    const bytes desc = fetch_wire().int_desc(2, 3).out;
    const bytes row42 = fetch_wire().row(42).out;
    const bytes done = fetch_wire().rows_done(1).out;
    struct outcome {
        int32_t rc;   // 0: the value must be its own; below 0: any error, the value untouched
        long v;
        bool dropped = false;   // the connection goes with the error
    };
    struct row {
        const char *what;
        bytes script;                // what the server sends for both
        bool sent_ahead;             // bytes after a reply reach the client before its next request
        std::vector<size_t> cuts;    // where received buffers end
        outcome one, two;
    };
    // A surplus SQ_EOT or reply gives -408 to the SELECT that meets it, and the connection goes.
    // SQ_DONE cut to 5 bytes stops inside its count. A row length of 6 over 4 bytes of data
    // swallows the two bytes of the SQ_DONE code, so the stream is lost. A described row size of 6
    // against a row of 4 is an error too, but each message can still be read to its end, so the
    // connection stays and the second SELECT gets 43.
    const std::vector<row> rows = {
        {"as sent", join({first, second}), false, {}, {0, 42}, {0, 43}},
        {"one SQ_EOT more in the first reply's buffer", join({first, eot, second}), true, {},
         {0, 42}, {-408, -1, true}},
        {"ten SQ_EOTs more in the first reply's buffer", join({first, ten_eots, second}), true, {},
         {0, 42}, {-408, -1, true}},
        {"an SQ_EOT in a buffer of its own before the reply", join({eot, first, second}), false,
         {eot.size(), eot.size() + first.size()}, {-408, -1, true}, {-1, -1, true}},
        {"the first reply twice", join({first, first, second}), true, {}, {0, 42}, {-408, -1, true}},
        {"the description twice", join({desc, desc, row42, done, eot, second}), false, {}, {0, 42}, {0, 43}},
        {"the first reply's SQ_DONE cut", join({desc, row42, bytes(done.begin(), done.begin() + 5)}), false,
         {}, {-1, -1, true}, {-1, -1, true}},
        {"the row's length 2 more than it sends",
         join({desc, fetch_wire().s(SQ_TUPLE).s(0).s(6).l(42).out, done, eot, second}), false, {},
         {-1, -1, true}, {-1, -1, true}},
        {"the row size of the description 2 more",
         join({fetch_wire().s(SQ_DESCRIBE).s(2).s(3).s(0).s(0).s(6).s(1).s(2).s(0).s(0).s(vlm_sql::SQLINT).s(4)
                   .raw(std::string("a\0", 2)).out,
               row42, done, eot, second}),
         false, {}, {-1, -1}, {0, 43}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        table_session sess;
        sess.conn.release_mode = 1;
        sess.d.sent_ahead = r.sent_ahead;
        sess.play(r.script, r.cuts);
        // Both SELECTs run on the same session in order, so the second meets whatever the first
        // left behind: unread bytes, or no connection at all.
        const outcome *want[] = {&r.one, &r.two};
        for (const outcome *w : want) {
            _vlm_cursor block{};
            long_out o;
            const int32_t rc = sqli_slct(1, &block, select_text, 0, nullptr, 1, &o.item, 0, 0, nullptr, 0);
            // Zero and -408 must match exactly. Another negative number in the table stands for an
            // error of whatever code, because the table settles only that the SELECT fails.
            if (w->rc == 0) {
                EXPECT_EQ(rc, 0);
            } else if (w->rc == -408) {
                EXPECT_EQ(rc, -408);
            } else {
                EXPECT_LT(rc, 0);
            }
            EXPECT_EQ(o.v, w->v);
            EXPECT_EQ(sess.thread->cur_conn == nullptr, w->dropped);
            // Runs after failures as well, since the block is a local and may hold a description
            // or buffer from a reply that broke off halfway.
            sqli_stmt_clear(&block, sess.thread);
        }
    }
}

// The 1 after the item turns on the NULL check, and the item has no indicator, so the NULL sent as
// INT32_MIN gives -467. The reply is still read to its end, which is why a second SELECT can use
// the same session.
TEST_F(Fetch, SingletonSelectWithValueInputsAndTheNullCheck)
{
    table_session sess;
    sess.play(fetch_wire().int_desc(2, 3).row(INT32_MIN).rows_done(1).eot().out);
    _vlm_cursor block{};
    long v = 0;
    sqlvar_struct item{};
    item.sqltype = CLONGTYPE;
    item.sqllen = sizeof v;
    item.sqldata = reinterpret_cast<char *>(&v);
    EXPECT_EQ(sqli_slct(1, &block, select_text, 0, nullptr, 1, &item, 1, 0, nullptr, 0), -467);
    sqli_stmt_clear(&block, sess.thread);

    sess.play(fetch_wire().int_desc(2, 3).row(8).rows_done(1).eot().out);
    _vlm_cursor older{};
    // This entry point has no argument for the NULL check. It delivers the value like the other
    // one and refuses a missing block with -404.
    EXPECT_EQ(_fgislct(&older, select_text, 0, nullptr, 1, &item), 0);
    EXPECT_EQ(v, 8);
    sqli_stmt_clear(&older, sess.thread);
    EXPECT_EQ(_fgislct(nullptr, select_text, 0, nullptr, 1, &item), -404);
}

// The procedure returns one value each time. With two outputs the call reports -685, but only
// after the value that did arrive has been stored, so v[0] is 9 in both cases and a caller may
// find its first output changed despite the error.
TEST_F(Fetch, ProcedureValuesAgainstItsOutputs)
{
    struct row {
        const char *what;
        int outputs;
        int32_t expect;
    } rows[] = {
        {"one value, one output", 1, 0},
        {"one value into two outputs", 2, -685},
    };
    for (const row &r : rows) {
        table_session sess;
        sess.play(fetch_wire().int_desc(56, 4).row(9).rows_done(1).eot().out);
        _vlm_cursor block{};
        long v[2] = {0, 0};
        sqlvar_struct items[2] = {};
        for (int i = 0; i < 2; ++i) {
            items[i].sqltype = CLONGTYPE;
            items[i].sqllen = sizeof(long);
            items[i].sqldata = reinterpret_cast<char *>(&v[i]);
        }
        const char *const text[] = {"execute procedure p()", nullptr};
        EXPECT_EQ(sqli_proc_exec(1, &block, text, 0, nullptr, r.outputs, items, 0, 1), r.expect) << r.what;
        EXPECT_EQ(v[0], 9) << r.what;
        sqli_stmt_clear(&block, sess.thread);
    }
}

} // namespace
