// The statement table and the cursor statements over the scripted association: name
// lookup (case folding, DELIMIDENT, move-to-front, refused names), the statement text of a
// block, re-DECLARE, the batch each of OPEN, CLOSE and FREE writes, open-fetch-close
// deferral, SET AUTOFREE against the thread's setting, CLOSE in ANSI and other databases,
// and the close of cursors without hold at COMMIT.
#include "sqlrt/tests/sqli_wire.h"
#include "sqlrt/tests/sqli_table_fixture.h"

#include "core/tests/rt_fixture.h"
#include "oslib/crt_vector.h"
#include "sqlcursor.h"
#include "sqlrt/sqli_exec.h"
#include "sqlrt/wire/sqli_msgcodes.h"
#include "sqlrt/wire/sqli_requests.h"
#include "sqlrt/sqli_stmt_table.h"
#include "sqltypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using sqli_script::bytes;
using sqli_script::codes_of;
using sqli_script::session;

using sqli_script::table_session;

// Adds nothing to the runtime fixture it derives from. A test makes a table_session of its own,
// often one per table row, so that the statement table, the connection's settings and the scripted
// replies start fresh and one row can't change the next.
class Cursor : public sqli_script::table_runtime {};

// A SELECT of one INTEGER column "a": row size 4, no extended forms.
struct wire : sqli_script::wire_of<wire> {
    // The defaults end up in the block: type 2 as _SQCstmttype and id 7 as _SQCsqlid, the values
    // the tests look for after a prepare. A test that must tell a second description from the
    // first passes another id, as BindingEndsOnBothSides does with 8.
    wire &describe(int type = 2, int id = 7)
    {
        s(SQ_DESCRIBE).s(type).s(id).s(0).s(0).s(4).s(1).s(2);
        s(0).s(0).s(vlm_sql::SQLINT).s(4);
        out.push_back('a');
        out.push_back(0);
        return *this;
    }
};

using codes = std::vector<int>;

// A statement text is an array of pieces ended by a null pointer. The two texts differ in the
// table name alone, which is enough for a re-DECLARE to see a change.
const char *const select_text[] = {"select a from t", nullptr};
const char *const other_text[] = {"select a from u", nullptr};

// Reads the code through the thread's pointer. Some calls return -1 and leave the real code here,
// so tests of those check both.
int32_t code_of(const session &sess) { return *sess.thread->sqlcode; }

// A cursor of the table declared over select_text.
_vlm_cursor *declared(const char *name, int32_t options = 0, const char *const *text = select_text)
{
    // The lookup makes the entry when the name is new and finds it otherwise, so a second call
    // with one name redeclares the same block.
    _vlm_cursor *c = sqli_curs_locate(1, name, 0);
    if (c != nullptr) {
        // No reply is scripted for this DECLARE: a block that was never prepared has nothing to
        // close at the server, so nothing is sent.
        EXPECT_EQ(sqli_curs_decl_stat(1, c, name, text, nullptr, nullptr, options, nullptr, nullptr, 0, 0, 0), 0);
    }
    return c;
}

// A cursor declared and opened (prepared in its own batch, then opened): what was sent is
// forgotten.
_vlm_cursor *opened(table_session &sess, const char *name, int32_t options = 0)
{
    _vlm_cursor *c = declared(name, options);
    // Both replies are scripted before the call because one OPEN reads them both. The description
    // up to the first eot answers the prepare batch, and the lone eot after it answers the OPEN
    // batch.
    sess.play(wire().describe().done().eot().eot().out);
    EXPECT_EQ(sqli_curs_open(1, c, nullptr, nullptr, nullptr, 0, 0), 0) << code_of(sess);
    // Nothing left over means that both batches were sent and answered; a leftover reply would be
    // taken by the caller's next exchange.
    EXPECT_EQ(sess.unread(), 0u);
    sess.d.sent_stream.clear();
    return c;
}

// Each row looks up "Curs_One" and then "curs_one". With folding, the first call already stores
// the lower-case name, so the second finds that entry and the table holds one; without it the
// names differ and there are two.
TEST_F(Cursor, NamesFoldToOneEntryWithoutDelimident)
{
    struct row {
        const char *what;
        const char *delimident;   // the connection's setting
        int32_t flags;
        bool same;                // "Curs_One" and "curs_one" are one entry
    } rows[] = {
        {"lower-cased without DELIMIDENT", nullptr, 0, true},
        {"kept apart with DELIMIDENT", "y", 0, false},
        {"kept apart when not lower-cased", nullptr, SQLI_LOOKUP_KEEPCASE, false},
        {"normalised names are not lower-cased", nullptr, SQLI_LOOKUP_NORMALISED, false},
    };
    for (const row &r : rows) {
        table_session sess;
        // Null leaves the connection without a setting, and the lookup then turns to the
        // environment. The folding row therefore needs an environment where DELIMIDENT is not set.
        sess.conn.delimident = r.delimident;
        _vlm_cursor *mixed = sqli_curs_locate(1, "Curs_One", r.flags);
        _vlm_cursor *lower = sqli_curs_locate(1, "curs_one", r.flags);
        ASSERT_NE(mixed, nullptr) << r.what;
        ASSERT_NE(lower, nullptr) << r.what;
        EXPECT_EQ(mixed == lower, r.same) << r.what;
        EXPECT_EQ(sess.entries(), r.same ? 1 : 2) << r.what;
        EXPECT_STREQ(lower->_SQCname, "curs_one") << r.what;
        // A fresh entry has id -1, meaning no statement prepared, and type 0. DECLARE turns the
        // type into -1, and the description of a SELECT turns it into 2.
        EXPECT_EQ(lower->_SQCsqlid, -1) << r.what;
        EXPECT_EQ(lower->_SQCstmttype, 0) << r.what << ": not set up before its first statement";
    }
}

TEST_F(Cursor, TheEnvironmentGivesDelimidentWhenTheConnectionHasNone)
{
    table_session sess;
    // Set after the session exists, so the value has to be read at the lookup and not kept from
    // the session's start.
    env.set("DELIMIDENT", "y");
    EXPECT_NE(sqli_curs_locate(1, "Mixed", 0), sqli_curs_locate(1, "mixed", 0));
    // The blank inside the name is accepted because of DELIMIDENT; without it a name such as "a-b"
    // is refused, as KindsAndRefusedNames shows.
    EXPECT_NE(sqli_curs_locate(1, "with blank", 0), nullptr) << "any punctuation and space";
}

TEST_F(Cursor, LookupMovesTheEntryToTheFront)
{
    table_session sess;
    _vlm_cursor *a = sqli_curs_locate(1, "a", 0);
    _vlm_cursor *b = sqli_curs_locate(1, "b", 0);
    _vlm_cursor *c = sqli_curs_locate(1, "c", 0);
    // New entries go in at the front, so after three lookups the list runs c, b, a.
    EXPECT_EQ(&sess.head()->block, c);
    EXPECT_EQ(sqli_curs_locate(1, "a", 0), a);
    std::vector<_vlm_cursor *> order;
    for (sqli_stmt_entry *e = sess.head(); e != nullptr; e = e->next)
        order.push_back(&e->block);
    // Finding a takes it out of the end of c, b, a and puts it in front; the other two keep their
    // order, which gives a, c, b.
    EXPECT_EQ(order, (std::vector<_vlm_cursor *>{a, c, b}));
}

TEST_F(Cursor, KindsAndRefusedNames)
{
    table_session sess;
    _vlm_cursor *cur = sqli_curs_locate(1, "s1", SQLI_ENTRY_CURSOR);
    _vlm_cursor *st = sqli_curs_locate(1, "s1", SQLI_ENTRY_STMT);
    EXPECT_NE(cur, st) << "a cursor and a statement of one name are two entries";
    // The statement was looked up last and so stands at the front, where a search for either kind
    // meets it before the cursor.
    EXPECT_EQ(sqli_curs_locate(1, "s1", SQLI_ENTRY_EITHER), st) << "the one met first";
    EXPECT_EQ(sqli_curs_locate(1, "s1   ", SQLI_ENTRY_CURSOR), cur) << "trailing blanks cut";

    const std::string longest(128, 'n');
    // The limit from both sides: 128 characters make an entry, 129 don't. The count is taken after
    // this lookup, so the refused names below must leave it as it is.
    EXPECT_NE(sqli_curs_locate(1, longest.c_str(), 0), nullptr);
    const int before = sess.entries();
    const std::string too_long(129, 'n');
    // The names fail for different reasons: one character too long, a leading digit, a character
    // not allowed without DELIMIDENT, empty, blank throughout and so empty once its trailing
    // blanks are cut, and null.
    for (const char *bad : {too_long.c_str(), "1abc", "a-b", "", "   ", static_cast<const char *>(nullptr)}) {
        EXPECT_EQ(sqli_curs_locate(1, bad, 0), nullptr) << (bad != nullptr ? bad : "(null)");
        EXPECT_EQ(code_of(sess), 0) << "a refused name records nothing";
    }
    // SQLI_LOOKUP_NORMALISED skips the lower-casing but not the length limit.
    EXPECT_EQ(sqli_curs_locate(1, too_long.c_str(), SQLI_LOOKUP_NORMALISED), nullptr);
    EXPECT_EQ(sess.entries(), before);
}

TEST_F(Cursor, LookupWithoutMemoryLeavesNothing)
{
    // The fault is armed around the second lookup alone. A null result must come with -406 and a
    // table that still holds just "Warm"; a run in which the fault never fired must return a
    // block. A block returned although the fault fired is accepted too.
    kit_test::sweep(rt_test::allocation_fault(), [&](kit_test::fault_shot &shot) {
        table_session sess;
        // The locale and the diagnostics area are made by a first lookup, not this one.
        ASSERT_NE(sqli_curs_locate(1, "Warm", 0), nullptr);
        shot.arm();
        _vlm_cursor *c = sqli_curs_locate(1, "fresh", 0);
        shot.disarm();
        if (c == nullptr) {
            EXPECT_EQ(code_of(sess), -406);
            EXPECT_EQ(sess.entries(), 1);
        }
        if (!shot.fired()) {
            EXPECT_NE(c, nullptr);
        }
    }, 200);
}

TEST_F(Cursor, StatementText)
{
    table_session sess;
    _vlm_cursor b{};
    // The blank after "select" separates the two pieces and has to survive the save, while the
    // blanks at the end of the last piece carry no meaning and are cut.
    const char *const padded[] = {"select ", "a from t   ", nullptr};
    ASSERT_EQ(sqli_cmd_save(padded, &b), 0);
    ASSERT_NE(b._SQCcommand, nullptr);
    EXPECT_STREQ(b._SQCcommand[0], "select ") << "only the last piece loses its blanks";
    EXPECT_STREQ(b._SQCcommand[1], "a from t");
    EXPECT_EQ(b._SQCcommand[2], nullptr);

    const char *const same[] = {"select ", "a from t", nullptr};
    const char *const fewer[] = {"select ", nullptr};
    const char *const more[] = {"select ", "a from t", "x", nullptr};
    const char *const other[] = {"select ", "b from t", nullptr};
    // Points at the block's own array, so it is good only until the next save into this block.
    const char *const *const saved = b._SQCcommand;
    struct row {
        const char *what;
        const char *const *a;
        const char *const *b;
        int32_t result;
    } rows[] = {
        {"the text as saved", saved, same, 0},
        {"the text as given, with its blanks", saved, padded, 0},
        {"fewer pieces", saved, fewer, 1},
        {"more pieces", saved, more, 1},
        {"another piece", saved, other, 1},
        {"no text", saved, nullptr, 1},
        {"no saved text", nullptr, same, 1},
    };
    // The result is 0 for equal texts and 1 for different ones. The padded text matches the saved
    // one because blanks at the end of the last piece don't count; a missing text on one side
    // counts as a difference.
    for (const row &r : rows)
        EXPECT_EQ(sqli_cmd_cmp(r.a, r.b), r.result) << r.what;

    // Saving the block's own text over itself keeps it whole.
    ASSERT_EQ(sqli_cmd_save(b._SQCcommand, &b), 0);
    // Source and old text were the same array in that save, so freeing the old pieces before
    // copying would read freed memory. The block's field is read again here instead of saved, as
    // the array may have been replaced.
    EXPECT_EQ(sqli_cmd_cmp(b._SQCcommand, same), 0);

    // The block is shared by the runs, so a save may start from an attached text or from none. A
    // save that fails returns -1 and leaves the block without a text, the earlier one included.
    kit_test::sweep(rt_test::allocation_fault(), [&](kit_test::fault_shot &shot) {
        shot.arm();
        const int32_t rc = sqli_cmd_save(more, &b);
        shot.disarm();
        if (rc != 0) {
            EXPECT_EQ(rc, -1);
            EXPECT_EQ(b._SQCcommand, nullptr) << "no partial copy stays attached";
        }
    }, 20);
    // Shows that a save after failed ones still attaches the whole text.
    EXPECT_EQ(sqli_cmd_cmp(b._SQCcommand, more), 0);
    // This block is a local one outside the table, so no entry's removal would free its text. The
    // call with null shows that freeing no text is allowed.
    sqli_cmd_free(b._SQCcommand);
    sqli_cmd_free(nullptr);
}

// Each row first opens and closes c1, which leaves the server's statement id in the block, so
// there is something a new DECLARE could close. The block's flags are then overwritten to stand
// for the state under test, and what the second DECLARE sends tells whether it saw a change.
TEST_F(Cursor, RedeclareClosesOnlyWhenSomethingChanged)
{
    struct row {
        const char *what;
        uint32_t flags_before;          // the block's flags before the new DECLARE
        const char *const *text;
        int32_t options;
        bool closes;
    } rows[] = {
        {"a declared static cursor", SQC_DECLARED, select_text, 0, true},
        {"an undeclared block, same text and options", 0, select_text, 0, false},
        {"an undeclared block, another text", 0, other_text, 0, true},
        {"an undeclared block, SCROLL now", 0, select_text, SQC_SCROLL, true},
        {"an undeclared block, HOLD now", 0, select_text, SQC_HOLD, true},
        {"an undeclared block, other option bits only", 0, select_text, 0x4, false},
    };
    for (const row &r : rows) {
        table_session sess;
        _vlm_cursor *c = opened(sess, "c1");
        sess.play(wire().eot().out);
        ASSERT_EQ(sqli_curs_close(1, c), 0);
        sess.d.sent_stream.clear();
        // Replaces all flags that OPEN and CLOSE left. With 0 the block counts as undeclared, and
        // only then are text and options compared; a block marked SQC_DECLARED is closed even when
        // both are the same.
        c->_SQCflags = r.flags_before;
        // Scripted for all rows, though the rows that close nothing leave it unread; unread
        // replies are deliberately not checked here.
        sess.play(wire().eot().out);
        EXPECT_EQ(sqli_curs_decl_stat(1, c, "c1", r.text, nullptr, nullptr, r.options, nullptr, nullptr, 0, 0, 0), 0)
            << r.what;
        const codes closing{SQ_ID, SQ_CLOSE, SQ_EOT};
        EXPECT_EQ(codes_of(sess.d.sent_stream), r.closes ? closing : codes{}) << r.what;
        // Of the options, SCROLL and HOLD are what a DECLARE carries into these flags, and an
        // earlier setting must not survive. The row with option 0x4 ends with SQC_DECLARED alone.
        EXPECT_EQ(c->_SQCflags & (SQC_DECLARED | SQC_SCROLL | SQC_HOLD),
                  SQC_DECLARED | (static_cast<uint32_t>(r.options) & (SQC_SCROLL | SQC_HOLD)))
            << r.what;
        EXPECT_EQ(sqli_cmd_cmp(c->_SQCcommand, r.text), 0) << r.what;
    }
    // A block never prepared has nothing to close.
    table_session sess;
    _vlm_cursor *c = declared("c2");
    EXPECT_EQ(sqli_curs_decl_stat(1, c, "c2", other_text, nullptr, nullptr, 0, nullptr, nullptr, 0, 0, 0), 0);
    EXPECT_TRUE(sess.d.sent_stream.empty());
}

TEST_F(Cursor, DeclareRefusals)
{
    table_session sess;
    EXPECT_EQ(sqli_curs_decl_stat(1, nullptr, "x", select_text, nullptr, nullptr, 0, nullptr, nullptr, 0, 0, 0), -404);
    _vlm_cursor b{};
    // With 1 as the last argument neither SCROLL nor HOLD is accepted. Both are refused with
    // -1828, and the same block can still be declared afterwards.
    EXPECT_EQ(sqli_curs_decl_stat(1, &b, "x", select_text, nullptr, nullptr, SQC_SCROLL, nullptr, nullptr, 0, 0, 1),
              -1828);
    EXPECT_EQ(sqli_curs_decl_stat(1, &b, "x", select_text, nullptr, nullptr, SQC_HOLD, nullptr, nullptr, 0, 0, 1),
              -1828);
    // DECLARE keeps the lists it is given and marks an array converted from the older format.
    sqlvar_struct items[1] = {};
    // DECLARE adds 0x40 and keeps what was there: 0x20 with 0x40 gives the 0x60 expected below.
    items[0].sqlflags = 0x20;
    sqlda in{};
    in.sqld = 1;
    in.sqlvar = items;
    ASSERT_EQ(sqli_curs_decl_stat(1, &b, "x", select_text, &in, nullptr, 0, nullptr, nullptr, 0, 0, 0), 0);
    EXPECT_EQ(b._SQCnibind, 1);
    // The block holds the caller's own array, not a copy, so the array has to live as long as the
    // block may use it.
    EXPECT_EQ(b._SQCibind, items);
    EXPECT_EQ(items[0].sqlflags, 0x60);
    EXPECT_EQ(b._SQCnobind, 0);
    EXPECT_EQ(b._SQCstmttype, -1) << "set up";
    sqli_cmd_free(b._SQCcommand);
}

// Each row opens one declared cursor and compares the whole sequence of codes, order included. An
// option the server's caps don't offer is dropped without an error and the plain batch goes out:
// SQ_AUTOFREE needs 0x2 in these rows, SQ_REOPTOPEN 0x1 and SQ_NDESC_ID 0x20.
TEST_F(Cursor, OpenBatches)
{
    struct row {
        const char *what;
        int32_t options;
        uint32_t caps;
        uint16_t thread_flags;
        int32_t reoptimize;
        bool with_input;
        codes sent;
    } rows[] = {
        {"plain", 0, 0, 0, 0, false,
         {SQ_COMMAND, SQ_NDESCRIBE, SQ_WANTDONE, SQ_EOT, SQ_ID, SQ_CURNAME, SQ_OPEN, SQ_EOT}},
        {"with an input", 0, 0, 0, 0, true,
         {SQ_COMMAND, SQ_NDESCRIBE, SQ_WANTDONE, SQ_EOT, SQ_ID, SQ_CURNAME, SQ_BIND, SQ_OPEN, SQ_EOT}},
        {"scroll and hold", SQC_SCROLL | SQC_HOLD, 0, 0, 0, false,
         {SQ_COMMAND, SQ_NDESCRIBE, SQ_WANTDONE, SQ_EOT, SQ_ID, SQ_CURNAME, SQ_SCROLL, SQ_HOLD, SQ_OPEN, SQ_EOT}},
        {"auto-free for the thread", 0, 0x2, SQLI_FLAG_AUTOFREE, 0, false,
         {SQ_COMMAND, SQ_NDESCRIBE, SQ_WANTDONE, SQ_EOT, SQ_ID, SQ_CURNAME, SQ_AUTOFREE, SQ_OPEN, SQ_EOT}},
        {"auto-free asked of a server without it", 0, 0, SQLI_FLAG_AUTOFREE, 0, false,
         {SQ_COMMAND, SQ_NDESCRIBE, SQ_WANTDONE, SQ_EOT, SQ_ID, SQ_CURNAME, SQ_OPEN, SQ_EOT}},
        {"reoptimised", 0, 0x1, 0, 1, false,
         {SQ_COMMAND, SQ_NDESCRIBE, SQ_WANTDONE, SQ_EOT, SQ_ID, SQ_CURNAME, SQ_REOPTOPEN, SQ_EOT}},
        {"reoptimised on a server without it", 0, 0, 0, 1, false,
         {SQ_COMMAND, SQ_NDESCRIBE, SQ_WANTDONE, SQ_EOT, SQ_ID, SQ_CURNAME, SQ_OPEN, SQ_EOT}},
        {"deferred prepare with SQ_NDESC_ID: one batch, no SQ_ID", 0, 0x20, SQLI_FLAG_DEFPREP, 0, false,
         {SQ_COMMAND, SQ_NDESC_ID, SQ_WANTDONE, SQ_CURNAME, SQ_OPEN, SQ_EOT}},
        {"deferred prepare on a server that needs the id", 0, 0, SQLI_FLAG_DEFPREP, 0, false,
         {SQ_COMMAND, SQ_NDESCRIBE, SQ_WANTDONE, SQ_EOT, SQ_ID, SQ_CURNAME, SQ_OPEN, SQ_EOT}},
    };
    for (const row &r : rows) {
        table_session sess;
        sess.conn.caps = r.caps;
        sess.thread->flags = r.thread_flags;
        _vlm_cursor *c = declared("c1", r.options);
        int16_t v = 5;
        sqlvar_struct in{};
        in.sqltype = CSHORTTYPE;
        in.sqllen = 2;
        in.sqldata = reinterpret_cast<char *>(&v);
        // The input goes straight into the block, in the place where DECLARE would have put it, so
        // the row tests OPEN alone.
        if (r.with_input) {
            c->_SQCnibind = 1;
            c->_SQCibind = &in;
        }
        // Picks the reply to script. The deferred prepare sends six codes in one batch with
        // SQ_NDESC_ID second, so one eot ends its reply; the other rows send a prepare and an OPEN
        // and need two.
        const bool one_batch = r.sent.size() < 8 && r.sent[1] == SQ_NDESC_ID;
        sess.play(one_batch ? wire().describe().done().eot().out : wire().describe().done().eot().eot().out);
        EXPECT_EQ(sqli_curs_open(1, c, nullptr, nullptr, nullptr, 0, r.reoptimize), 0) << r.what << ' ' << code_of(sess);
        EXPECT_EQ(codes_of(sess.d.sent_stream), r.sent) << r.what;
        EXPECT_EQ(sess.unread(), 0u) << r.what;
        // Id and type come from the scripted description, also when it arrives in the same reply
        // as the answer to the OPEN.
        EXPECT_EQ(c->_SQCsqlid, 7) << r.what;
        EXPECT_EQ(c->_SQCstmttype, 2) << r.what;
        EXPECT_EQ(c->_SQCflags & (SQC_OPEN | SQC_USES_ID | SQC_DONE), SQC_OPEN | SQC_USES_ID) << r.what;
        // The mark on the block follows what was really sent: the thread's wish alone doesn't set
        // it when the server lacks the capability.
        EXPECT_EQ((c->_SQCflags & SQC_AUTOFREED) != 0, (r.caps & 0x2) != 0 && r.thread_flags == SQLI_FLAG_AUTOFREE)
            << r.what;
        // A cursor that is open again sends only the OPEN.
        sess.d.sent_stream.clear();
        // One eot is enough, since the statement is already prepared. This holds for the deferred
        // row too: its id is known by now, so this batch starts with SQ_ID.
        sess.play(wire().eot().out);
        EXPECT_EQ(sqli_curs_open(1, c, nullptr, nullptr, nullptr, 0, 0), 0) << r.what;
        EXPECT_EQ(codes_of(sess.d.sent_stream).front(), SQ_ID) << r.what;
        // The variable and its value die at the end of this pass, before the session declared
        // above them, so the block must not keep pointers to them while the session is torn down.
        c->_SQCibind = nullptr;
        c->_SQCnibind = 0;
    }
}

TEST_F(Cursor, OpenWithoutItsNameMark)
{
    table_session sess;
    _vlm_cursor *c = declared("c1");
    sess.play(wire().describe().done().eot().eot().out);
    ASSERT_EQ(sqli_curs_open(1, c, nullptr, nullptr, nullptr, 0, 0), 0);
    sess.d.sent_stream.clear();
    // Set by hand after a normal first OPEN. The second OPEN then leaves out SQ_CURNAME and
    // nothing else.
    c->_SQCflags |= SQC_NOCURNAME;
    sess.play(wire().eot().out);
    ASSERT_EQ(sqli_curs_open(1, c, nullptr, nullptr, nullptr, 0, 0), 0);
    EXPECT_EQ(codes_of(sess.d.sent_stream), (codes{SQ_ID, SQ_OPEN, SQ_EOT}));
}

TEST_F(Cursor, OpenRefusalsAndServerErrors)
{
    table_session sess;
    EXPECT_EQ(sqli_curs_open(1, nullptr, nullptr, nullptr, nullptr, 0, 0), -404);
    _vlm_cursor *bare = sqli_curs_locate(1, "bare", 0);
    // An entry made by a lookup but never declared has no text to prepare and is refused with the
    // same code as a null block.
    EXPECT_EQ(sqli_curs_open(1, bare, nullptr, nullptr, nullptr, 0, 0), -404) << "no text";
    _vlm_cursor *c = declared("c1");
    // The descriptor name is checked before the prepare: the cursor is declared and could be
    // prepared, yet nothing has been sent.
    EXPECT_EQ(sqli_curs_open(1, c, nullptr, "nosuch", nullptr, 0, 0), -469);
    EXPECT_TRUE(sess.d.sent_stream.empty());

    // A failed prepare leaves the block unprepared and closed.
    sess.play(wire().err(-206).eot().out);
    // One reply is enough, because a prepare that fails keeps the OPEN batch from being sent.
    EXPECT_EQ(sqli_curs_open(1, c, nullptr, nullptr, nullptr, 0, 0), -206);
    EXPECT_EQ(c->_SQCsqlid, -1);
    EXPECT_EQ(c->_SQCflags & SQC_OPEN, 0u);

    // A failed OPEN leaves it closed and openable again.
    sess.play(wire().describe().done().eot().err(-244).eot().out);
    // Here the prepare succeeds and the second reply carries the error. The statement stays
    // prepared, so the next OPEN needs just one eot.
    EXPECT_EQ(sqli_curs_open(1, c, nullptr, nullptr, nullptr, 0, 0), -244);
    EXPECT_EQ(c->_SQCflags & (SQC_OPEN | SQC_DONE), 0u);
    sess.play(wire().eot().out);
    EXPECT_EQ(sqli_curs_open(1, c, nullptr, nullptr, nullptr, 0, 0), 0);
    EXPECT_NE(c->_SQCflags & SQC_OPEN, 0u);

    // An insert cursor takes no USING clause.
    c->_SQCstmttype = SQC_STMT_INSERT;
    // The 1 says that a USING clause was given, and that alone is refused with -416, even without
    // a descriptor. The type is put back afterwards because the block is used again below.
    EXPECT_EQ(sqli_curs_open(1, c, nullptr, nullptr, nullptr, 1, 0), -416);
    c->_SQCstmttype = SQC_STMT_SELECT;

    // In an ANSI database an input string must end within its length.
    sess.conn.warn2 = 1;
    // Three characters fill the length of 3 and leave no room for a NUL, which is the case refused
    // with -766. The check comes before anything is sent.
    char text[3] = {'a', 'b', 'c'};
    sqlvar_struct in{};
    in.sqltype = CCHARTYPE;
    in.sqllen = 3;
    in.sqldata = text;
    sqlda d{};
    d.sqld = 1;
    d.sqlvar = &in;
    sess.d.sent_stream.clear();
    EXPECT_EQ(sqli_curs_open(1, c, &d, nullptr, nullptr, 1, 0), -766);
    EXPECT_TRUE(sess.d.sent_stream.empty());
}

TEST_F(Cursor, OpenFetchCloseDefersTheOpen)
{
    table_session sess;
    sess.conn.optofc = 1;
    sess.conn.caps = 0x1;
    _vlm_cursor *c = declared("c1");
    // The three items cover the ways a value is copied: one with a length, an indicator and a
    // name; a string whose length is 0 and has to be measured; and an integer of length 0, which
    // has no value to copy.
    long v = 42;
    int32_t n = 9;
    int16_t ind = 0;
    char name[] = "p1";
    char str[8] = "abc";
    sqlvar_struct items[3] = {};
    items[0].sqltype = CLONGTYPE;
    items[0].sqllen = 8;
    items[0].sqldata = reinterpret_cast<char *>(&v);
    items[0].sqlind = &ind;
    items[0].sqlname = name;
    items[1].sqltype = CSTRINGTYPE;
    items[1].sqllen = 0;                  // a string without a length: copied with its NUL
    items[1].sqldata = str;
    items[2].sqltype = CINTTYPE;
    items[2].sqllen = 0;                  // no length, no text: NULL
    items[2].sqldata = reinterpret_cast<char *>(&n);
    sqlda d{};
    d.sqld = 3;
    d.sqlvar = items;
    // Six bytes are the five letters and the NUL. The name sits in the caller's structure, but the
    // OPEN is given no descriptor name, and the copy takes its name from that argument.
    std::memcpy(d.desc_name, "given", 6);
    d.desc_occ = 3;
    // The last two arguments say that USING was given and that the statement is to be reoptimised.
    // As nothing is sent yet, the second wish has to be remembered in the block as SQC_REOPTIMIZE.
    ASSERT_EQ(sqli_curs_open(1, c, &d, nullptr, nullptr, 1, 1), 0);
    EXPECT_TRUE(sess.d.sent_stream.empty()) << "nothing goes before the first FETCH";
    EXPECT_EQ(c->_SQCopen_state, 1);
    EXPECT_NE(c->_SQCflags & SQC_REOPTIMIZE, 0u);
    EXPECT_EQ(c->_SQCsqlid, -1) << "not even the prepare";
    const sqlda *copy = c->_SQCidesc;
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->sqld, 3);
    EXPECT_EQ(copy->desc_occ, 3);
    EXPECT_STREQ(copy->desc_name, "") << "no descriptor name was given";
    EXPECT_NE(copy->sqlvar[0].sqldata, items[0].sqldata) << "a copy of its own";
    // The host variable changes after the OPEN. The copy must still hold 42, because the inputs
    // count as they were at OPEN, not at the first FETCH.
    v = 7;
    long kept = 0;
    std::memcpy(&kept, copy->sqlvar[0].sqldata, sizeof kept);
    EXPECT_EQ(kept, 42) << "a host long at this build's width";
    EXPECT_EQ(*copy->sqlvar[0].sqlind, 0);
    EXPECT_STREQ(copy->sqlvar[0].sqlname, "p1");
    EXPECT_STREQ(copy->sqlvar[1].sqldata, "abc");
    EXPECT_EQ(copy->sqlvar[2].sqldata, nullptr);
    // The third item had no indicator of its own; the copy gets one set to -1, so that the missing
    // value goes out as NULL.
    ASSERT_NE(copy->sqlvar[2].sqlind, nullptr);
    EXPECT_EQ(*copy->sqlvar[2].sqlind, -1);

    // Opened again before a FETCH: the statement is prepared now, and the new inputs replace
    // the old; in an ANSI database that is an error.
    sess.play(wire().describe().done().eot().out);
    // Only the prepare goes out and one reply answers it; the OPEN itself remains deferred.
    ASSERT_EQ(sqli_curs_open(1, c, nullptr, nullptr, nullptr, 0, 0), 0);
    EXPECT_EQ(codes_of(sess.d.sent_stream), (codes{SQ_COMMAND, SQ_NDESCRIBE, SQ_WANTDONE, SQ_EOT}));
    EXPECT_EQ(c->_SQCsqlid, 7);
    sess.d.sent_stream.clear();
    // No descriptor is passed this time, so the copy is built from the block's inputs, of which it
    // has none: the count falls from 3 to 0. The reoptimise mark goes as well, since this OPEN
    // doesn't ask for it.
    EXPECT_EQ(c->_SQCidesc->sqld, 0) << "the block's own inputs";
    EXPECT_EQ(c->_SQCflags & SQC_REOPTIMIZE, 0u);
    sess.conn.warn2 = 1;
    // The return value is -1 while the thread's code says why, so both are checked.
    EXPECT_EQ(sqli_curs_open(1, c, nullptr, nullptr, nullptr, 0, 0), -1);
    EXPECT_EQ(code_of(sess), -586);

    // CLOSE of the deferred open closes what the server may hold of it.
    sess.play(wire().eot().out);
    // The statement has an id by now, and so a CLOSE is sent although no OPEN ever was.
    EXPECT_EQ(sqli_curs_close(1, c), 0);
    EXPECT_EQ(c->_SQCopen_state, 0);
    EXPECT_EQ(codes_of(sess.d.sent_stream), (codes{SQ_ID, SQ_CLOSE, SQ_EOT}));
    sess.d.sent_stream.clear();

    // An insert cursor is never deferred.
    _vlm_cursor *ins = declared("i1");
    // Type and id are set by hand to stand for an INSERT already prepared, so the one batch to
    // expect is the OPEN, sent at once even though the connection has optofc set.
    ins->_SQCstmttype = SQC_STMT_INSERT;
    ins->_SQCsqlid = 9;
    sess.play(wire().eot().out);
    EXPECT_EQ(sqli_curs_open(1, ins, nullptr, nullptr, nullptr, 0, 0), 0);
    EXPECT_EQ(codes_of(sess.d.sent_stream), (codes{SQ_ID, SQ_CURNAME, SQ_OPEN, SQ_EOT}));
}

TEST_F(Cursor, DeferredOpenCopyWithoutMemory)
{
    int32_t v = 42;
    int16_t ind = 0;
    char name[] = "p1";
    sqlvar_struct items[2] = {};
    // Both items carry a value, an indicator and a name, so that a failure can strike while the
    // copy is partly built as well as at its start.
    for (sqlvar_struct &it : items) {
        it.sqltype = CINTTYPE;
        it.sqllen = 4;
        it.sqldata = reinterpret_cast<char *>(&v);
        it.sqlind = &ind;
        it.sqlname = name;
    }
    sqlda d{};
    d.sqld = 2;
    d.sqlvar = items;
    kit_test::sweep(rt_test::allocation_fault(), [&](kit_test::fault_shot &shot) {
        table_session sess;
        sess.conn.optofc = 1;
        sess.conn.caps = 0x1;
        _vlm_cursor *c = declared("c1");
        shot.arm();
        const int32_t rc = sqli_curs_open(1, c, &d, nullptr, nullptr, 1, 0);
        shot.disarm();
        if (rc != 0) {
            // The failure is reported as -1 with -406 in the thread, and the block must not keep a
            // descriptor that a later call could take for a whole one.
            EXPECT_EQ(rc, -1);
            EXPECT_EQ(code_of(sess), -406);
            EXPECT_EQ(c->_SQCidesc, nullptr) << "no half-built copy stays";
        }
        if (!shot.fired()) {
            EXPECT_EQ(rc, 0);
        }
    }, 50);
}

TEST_F(Cursor, AutofreeModes)
{
    // Modes 2 and 3 switch the thread's setting on and off and go with a null block; modes 0 and 1
    // do the same for one cursor. The cursor's own setting overrules the thread's in both
    // directions.
    struct row {
        const char *what;
        int32_t thread_mode;   // -1: none
        int32_t cursor_mode;   // -1: none
        bool autofree;
    } rows[] = {
        {"nothing asked", -1, -1, false},
        {"thread on", 2, -1, true},
        {"thread off", 3, -1, false},
        {"thread off, cursor on: the cursor wins", 3, 0, true},
        {"thread on, cursor off: the cursor wins", 2, 1, false},
        {"cursor on alone", -1, 0, true},
    };
    for (const row &r : rows) {
        table_session sess;
        sess.conn.caps = 0x8;
        // Cleared so that the "nothing asked" row starts from no setting at all, neither on nor
        // off.
        sess.thread->flags = 0;
        _vlm_cursor *c = declared("c1");
        if (r.thread_mode >= 0) {
            EXPECT_EQ(sqli_autofree_set(1, nullptr, r.thread_mode), 0) << r.what;
        }
        if (r.cursor_mode >= 0) {
            EXPECT_EQ(sqli_autofree_set(1, c, r.cursor_mode), 0) << r.what;
        }
        sess.play(wire().describe().done().eot().eot().out);
        ASSERT_EQ(sqli_curs_open(1, c, nullptr, nullptr, nullptr, 0, 0), 0) << r.what;
        const codes sent = codes_of(sess.d.sent_stream);
        EXPECT_EQ(std::find(sent.begin(), sent.end(), SQ_AUTOFREE) != sent.end(), r.autofree) << r.what;
        EXPECT_EQ((c->_SQCflags & SQC_AUTOFREED) != 0, r.autofree) << r.what;

        // CLOSE of an auto-freed cursor takes it out of the table: the server freed it.
        sess.d.sent_stream.clear();
        sess.play(wire().eot().out);
        // After this call c may no longer be read in the auto-freed rows: its entry, and the block
        // within it, has left the table. The checks below use the session alone.
        EXPECT_EQ(sqli_curs_close(1, c), 0) << r.what;
        EXPECT_EQ(codes_of(sess.d.sent_stream), (codes{SQ_ID, SQ_CLOSE, SQ_EOT})) << r.what;
        EXPECT_EQ(sess.entries(), r.autofree ? 0 : 1) << r.what;
    }
    table_session sess;
    sess.thread->flags = 0;
    // Mode 0 is a cursor's mode and needs a block, whereas modes 2 and 3 take the null block.
    EXPECT_EQ(sqli_autofree_set(1, nullptr, 0), -404);
    _vlm_cursor *st = declared("s1");
    // Marks the block as a prepared statement, which can't be given a cursor's auto-free mode.
    st->_SQCflags |= SQC_PREPARED;
    EXPECT_EQ(sqli_autofree_set(1, st, 0), -276);
    EXPECT_EQ(sqli_autofree_set(1, nullptr, 2), 0);
    // The two flags exclude each other: switching on clears the "off" flag and switching off
    // clears the "on" flag, so at most one remains.
    EXPECT_EQ(sess.thread->flags & (SQLI_FLAG_AUTOFREE | SQLI_FLAG_AUTOFREE_OFF), SQLI_FLAG_AUTOFREE);
    EXPECT_EQ(sqli_autofree_set(1, nullptr, 3), 0);
    EXPECT_EQ(sess.thread->flags & (SQLI_FLAG_AUTOFREE | SQLI_FLAG_AUTOFREE_OFF), SQLI_FLAG_AUTOFREE_OFF);
}

TEST_F(Cursor, AutoFreedCursorGoneAfterServerError)
{
    table_session sess;
    sess.conn.caps = 0x2;
    sess.thread->flags = SQLI_FLAG_AUTOFREE;
    _vlm_cursor *c = opened(sess, "c1");
    ASSERT_NE(c->_SQCflags & SQC_AUTOFREED, 0u);
    sess.play(wire().err(-276).eot().out);
    // The error comes from an OPEN of a cursor that is already open and marked auto-freed. With
    // -276 the client drops the entry at once, without a CLOSE, and c is not to be read
    // afterwards.
    EXPECT_EQ(sqli_curs_open(1, c, nullptr, nullptr, nullptr, 0, 0), -276);
    EXPECT_EQ(sess.entries(), 0) << "removed locally";
}

TEST_F(Cursor, DeferredPrepareSetting)
{
    table_session sess;
    sess.thread->flags = 0;
    EXPECT_EQ(sqli_defprep_set(1), 0);
    EXPECT_NE(sess.thread->flags & SQLI_FLAG_DEFPREP, 0);
    // The setting is on at this point, so an unknown value that cleared it would show. The call
    // still returns 0.
    EXPECT_EQ(sqli_defprep_set(7), 0);
    EXPECT_NE(sess.thread->flags & SQLI_FLAG_DEFPREP, 0) << "other values change nothing";
    EXPECT_EQ(sqli_defprep_set(0), 0);
    EXPECT_EQ(sess.thread->flags & SQLI_FLAG_DEFPREP, 0);
}

TEST_F(Cursor, CloseBatches)
{
    // The release mode decides whether SQ_RELEASE joins the CLOSE batch. When it does, the id goes
    // back to -1 and the next OPEN has to prepare again from the saved text; otherwise id 7 is
    // used again.
    struct row {
        const char *what;
        int32_t release_mode;
        codes sent;
        int16_t id_after;
    } rows[] = {
        {"the statement kept", 0, {SQ_ID, SQ_CLOSE, SQ_EOT}, 7},
        {"a static cursor's statement released", 1, {SQ_ID, SQ_CLOSE, SQ_RELEASE, SQ_EOT}, -1},
    };
    for (const row &r : rows) {
        table_session sess;
        sess.conn.release_mode = r.release_mode;
        _vlm_cursor *c = opened(sess, "c1");
        sess.play(wire().eot().out);
        EXPECT_EQ(sqli_curs_close(1, c), 0) << r.what;
        EXPECT_EQ(codes_of(sess.d.sent_stream), r.sent) << r.what;
        EXPECT_EQ(c->_SQCsqlid, r.id_after) << r.what;
        EXPECT_EQ(c->_SQCflags & (SQC_OPEN | SQC_CLOSED), SQC_CLOSED) << r.what;
        EXPECT_NE(c->_SQCcommand, nullptr) << r.what << ": the text stays for the next OPEN";
        // The next OPEN prepares again when the statement went.
        sess.d.sent_stream.clear();
        // The reply has to fit what the OPEN will send: description and two ends when the
        // statement was released, a single end when it was kept.
        sess.play(r.id_after == -1 ? wire().describe().done().eot().eot().out : wire().eot().out);
        EXPECT_EQ(sqli_curs_open(1, c, nullptr, nullptr, nullptr, 0, 0), 0) << r.what;
        EXPECT_EQ(codes_of(sess.d.sent_stream).front(), r.id_after == -1 ? SQ_COMMAND : SQ_ID) << r.what;
    }
}

TEST_F(Cursor, CloseOfANeverOpenedCursor)
{
    // Closing a cursor that isn't open is an error, -259, in an ANSI database alone; elsewhere it
    // returns 0. In neither case is anything sent.
    for (const int16_t ansi : {0, 1}) {
        table_session sess;
        sess.conn.warn2 = ansi;
        _vlm_cursor *c = declared("c1");
        EXPECT_EQ(sqli_curs_close(1, c), ansi != 0 ? -259 : 0) << "ANSI " << ansi;
        EXPECT_TRUE(sess.d.sent_stream.empty());
    }
    table_session sess;
    EXPECT_EQ(sqli_curs_close(1, nullptr), -404);
    // An entry without a statement text is treated like a null block, whatever kind of database it
    // is.
    EXPECT_EQ(sqli_curs_close(1, sqli_curs_locate(1, "bare", 0)), -404);
}

TEST_F(Cursor, CloseAfterTheServerClosedIt)
{
    table_session sess;
    sess.conn.optofc = 1;
    sess.conn.caps = 0x1;
    _vlm_cursor *c = declared("c1");
    // The state is built by hand: still open for the program, but marked as closed by the server.
    // No reply is scripted, so CLOSE has to finish by changing the block alone.
    c->_SQCflags |= SQC_OPEN | SQC_SERVER_CLOSED;
    c->_SQCsqlid = 7;
    c->_SQCstmttype = 2;
    c->_SQCopen_state = 3;
    EXPECT_EQ(sqli_curs_close(1, c), 0);
    EXPECT_TRUE(sess.d.sent_stream.empty()) << "the server closed it after its last row";
    EXPECT_EQ(c->_SQCflags & SQC_OPEN, 0u);
    EXPECT_EQ(c->_SQCopen_state, 0);
}

TEST_F(Cursor, FreeBatches)
{
    // For an open cursor CLOSE and RELEASE share one batch, each with its own SQ_ID in front, so
    // one reply answers both. A closed cursor sends just the second half.
    struct row {
        const char *what;
        bool open;
        int server_error;
        codes sent;
        bool entry_kept;
    } rows[] = {
        {"an open cursor", true, 0, {SQ_ID, SQ_CLOSE, SQ_ID, SQ_RELEASE, SQ_EOT}, false},
        {"a closed cursor", false, 0, {SQ_ID, SQ_RELEASE, SQ_EOT}, false},
        {"a server -258 keeps the entry", true, -258, {SQ_ID, SQ_CLOSE, SQ_ID, SQ_RELEASE, SQ_EOT}, true},
    };
    for (const row &r : rows) {
        table_session sess;
        _vlm_cursor *c = opened(sess, "c1");
        // The flag is cleared by hand instead of by a CLOSE, which would need a batch and a reply
        // of its own.
        if (!r.open)
            c->_SQCflags &= ~SQC_OPEN;
        sess.play(r.server_error != 0 ? wire().err(r.server_error).eot().out : wire().eot().out);
        // The server's code is passed on as the result. For -258 the entry stays in the table
        // together with its text.
        EXPECT_EQ(sqli_curs_free(1, c), r.server_error) << r.what;
        EXPECT_EQ(codes_of(sess.d.sent_stream), r.sent) << r.what;
        EXPECT_EQ(sess.entries(), r.entry_kept ? 1 : 0) << r.what;
        // The name gives a new, empty block after a FREE.
        _vlm_cursor *again = sqli_curs_locate(1, "c1", 0);
        // A null text tells a new block from the old one: after a normal FREE the lookup has to
        // make an entry, after -258 it finds the one that was kept.
        EXPECT_EQ(again->_SQCcommand == nullptr, !r.entry_kept) << r.what;
    }
    table_session sess;
    EXPECT_EQ(sqli_curs_free(1, nullptr), -404);
}

TEST_F(Cursor, FreeOfAProgramBlock)
{
    table_session sess;
    _vlm_cursor b{};
    // The block belongs to the program and has no entry and no name. FREE must therefore reset it
    // in place instead of removing it from the table.
    ASSERT_EQ(sqli_curs_decl_stat(1, &b, nullptr, select_text, nullptr, nullptr, 0, nullptr, nullptr, 0, 0, 0), 0);
    sess.play(wire().describe().done().eot().eot().out);
    ASSERT_EQ(sqli_curs_open(1, &b, nullptr, nullptr, nullptr, 0, 0), 0);
    EXPECT_EQ(codes_of(sess.d.sent_stream),
              (codes{SQ_COMMAND, SQ_NDESCRIBE, SQ_WANTDONE, SQ_EOT, SQ_ID, SQ_OPEN, SQ_EOT}))
        << "a block without a name opens without SQ_CURNAME";
    sess.d.sent_stream.clear();
    sess.play(wire().eot().out);
    EXPECT_EQ(sqli_curs_free(1, &b), 0);
    EXPECT_EQ(codes_of(sess.d.sent_stream), (codes{SQ_ID, SQ_CLOSE, SQ_ID, SQ_RELEASE, SQ_EOT}));
    // Text, row buffer and id are all given up, so this local block can go out of scope without a
    // leak and could be declared anew.
    EXPECT_EQ(b._SQCcommand, nullptr);
    EXPECT_EQ(b._SQCsqlid, -1);
    EXPECT_EQ(b._SQCflags & (SQC_DECLARED | SQC_OPEN), 0u);
    EXPECT_EQ(b._SQCtbuf, nullptr);
}

TEST_F(Cursor, CommitClosesCursorsWithoutHold)
{
    for (const int32_t kind : {SQC_STMT_COMMIT, SQC_STMT_ROLLBACK}) {
        table_session sess;
        _vlm_cursor *plain = opened(sess, "plain");
        _vlm_cursor *held = opened(sess, "held", SQC_HOLD);
        // Two cursors are open but one reply is scripted, since the hold cursor must not send a
        // CLOSE, at ROLLBACK as at COMMIT.
        sess.play(wire().eot().out);
        EXPECT_EQ(sqli_curs_txend(kind, sess.thread), 0);
        EXPECT_EQ(codes_of(sess.d.sent_stream), (codes{SQ_ID, SQ_CLOSE, SQ_EOT}));
        EXPECT_EQ(plain->_SQCflags & SQC_OPEN, 0u);
        EXPECT_NE(held->_SQCflags & SQC_OPEN, 0u);
    }
    // The first close that fails ends the walk with its error.
    table_session sess;
    opened(sess, "one");
    opened(sess, "two");
    sess.play(wire().err(-201).eot().out);
    // Two cursors are open, yet one batch is sent: after the error no CLOSE is tried for the
    // other.
    EXPECT_EQ(sqli_curs_txend(SQC_STMT_COMMIT, sess.thread), -201);
    EXPECT_EQ(codes_of(sess.d.sent_stream), (codes{SQ_ID, SQ_CLOSE, SQ_EOT}));
}

TEST_F(Cursor, RollbackDropsTheRowsOfInsertCursors)
{
    table_session sess;
    _vlm_cursor *ins = declared("ins");
    ins->_SQCstmttype = SQC_STMT_INSERT;
    ins->_SQCflags |= SQC_OPEN | SQC_HOLD;
    // 100 bytes hold ten rows of 10. For an insert cursor _SQCtcount is the number of free places,
    // so 7 means that three rows are held and the next one goes to buf + 30.
    ins->_SQCtbsize = 100;
    ins->_SQCtsize = 10;
    ins->_SQCtcount = 7;   // three rows held
    char buf[100];
    ins->_SQCtbuf = buf;
    ins->_SQCtuple = buf + 30;
    EXPECT_EQ(sqli_curs_txend(SQC_STMT_ROLLBACK, sess.thread), 0);
    // The buffer is empty again: all ten places are free and the next row goes to its start.
    // Nothing was scripted, as the held rows are dropped here and not sent.
    EXPECT_EQ(ins->_SQCtcount, 10);
    EXPECT_EQ(ins->_SQCtuple, buf);
    // The buffer is a local array, and it is gone before the session tears down the entry; the
    // block must not point at it by then.
    ins->_SQCtbuf = nullptr;
    ins->_SQCtuple = nullptr;
}

TEST_F(Cursor, CloseAllAndFreeAll)
{
    table_session sess;
    _vlm_cursor *a = opened(sess, "a");
    _vlm_cursor *b = opened(sess, "b", SQC_HOLD);
    declared("c");
    // Two replies for three entries: a and b are open and get a batch each, while c was never
    // opened and sends nothing.
    sess.play(wire().eot().eot().out);
    sqli_curs_closeall(sess.thread);
    EXPECT_EQ(codes_of(sess.d.sent_stream), (codes{SQ_ID, SQ_CLOSE, SQ_EOT, SQ_ID, SQ_CLOSE, SQ_EOT}));
    EXPECT_EQ(a->_SQCflags & (SQC_OPEN | SQC_USES_ID), 0u);
    EXPECT_EQ(b->_SQCflags & (SQC_OPEN | SQC_USES_ID), 0u) << "hold cursors too";
    EXPECT_EQ(sess.entries(), 3);
    // Closing left all three entries in place; this takes them out, the merely declared one
    // included. The pointers a and b must not be used from here on.
    sqli_curs_freeall(sess.thread);
    EXPECT_EQ(sess.entries(), 0);
    EXPECT_EQ(sess.conn.stmts, nullptr);
}

TEST_F(Cursor, BindingEndsOnBothSides)
{
    table_session sess;
    _vlm_cursor *st = sqli_curs_locate(1, "s1", SQLI_ENTRY_STMT);
    _vlm_cursor *cur = sqli_curs_locate(1, "c1", SQLI_ENTRY_CURSOR);
    // Neither block goes through PREPARE or DECLARE here, so both are set up by hand before a
    // description can be stored in them.
    _sqsetup(st);
    _sqsetup(cur);
    // The statement described, then the cursor bound to it as DECLARE over a statement does.
    sess.play(wire().describe().done().eot().out);
    const char *const text[] = {"select a from t", nullptr};
    ASSERT_EQ(sqli_cmd_save(text, st), 0);
    // Writes the prepare request directly and reads its reply into the statement's block, in place
    // of a call that would prepare it.
    _sqs_command(text, 0, sess.thread);
    _sqs_ndescribe(sess.thread);
    sqli_exchange(st, sess.thread);
    ASSERT_EQ(st->_SQCsqlid, 7);
    // The link has two ends, the statement's pointer to the cursor and the cursor's pointer back.
    // Both are needed: a description received by either side has to reach the other, and unlinking
    // has to find the partner.
    st->_SQCflags |= SQC_BOUND | SQC_DYNAMIC;
    st->_SQCcursptr = cur;
    sqli_curs_adopt(cur, st, sess.thread);
    cur->_SQCcursptr = st;
    // These compare pointers, not contents: cursor and statement share one set of fields, one row
    // buffer and one bitmap. They must therefore be freed once, and renewed on both sides
    // together.
    EXPECT_EQ(cur->_SQCfields, st->_SQCfields);
    EXPECT_EQ(cur->_SQCtbuf, st->_SQCtbuf);
    EXPECT_EQ(sqli_curs_entry(cur)->bitmap, sqli_curs_entry(st)->bitmap);
    EXPECT_EQ(cur->_SQCsqlid, 7);

    // A description the cursor receives goes into the statement, and the cursor follows it.
    sess.play(wire().describe(2, 8).done().eot().out);
    _sqs_ndescribe(sess.thread);
    // The reply is read for the cursor, but id 8 shows up in the statement as well. Updating the
    // cursor alone would leave the two with different ids and buffers.
    sqli_exchange(cur, sess.thread);
    EXPECT_EQ(st->_SQCsqlid, 8);
    EXPECT_EQ(cur->_SQCsqlid, 8);
    EXPECT_EQ(cur->_SQCfields, st->_SQCfields);
    EXPECT_EQ(cur->_SQCtbuf, st->_SQCtbuf);
    EXPECT_EQ(sqli_curs_entry(cur)->bitmap, sqli_curs_entry(st)->bitmap);

    // Unlinking the statement leaves no pointer into it behind.
    sqli_curs_unlink(st, sess.thread);
    // What the cursor shared goes away with the statement, so its pointers have to be null before
    // that memory is freed. The one entry left is the cursor's.
    EXPECT_EQ(cur->_SQCcursptr, nullptr);
    EXPECT_EQ(cur->_SQCfields, nullptr);
    EXPECT_EQ(cur->_SQCtbuf, nullptr);
    EXPECT_EQ(sqli_curs_entry(cur)->bitmap, nullptr);
    EXPECT_EQ(sess.entries(), 1);
}

} // namespace

namespace {

TEST_F(Cursor, AConnectionLostDuringAStatementTakesItsBlocksWithIt)
{
    struct row {
        const char *what;
        // A plain function pointer is enough because the lambdas capture nothing; it lets one loop
        // run the three statements under the same lost connection.
        int32_t (*run)(_vlm_cursor *c);
    } rows[] = {
        {"OPEN", [](_vlm_cursor *c) { return sqli_curs_open(1, c, nullptr, nullptr, nullptr, 0, 0); }},
        {"CLOSE", [](_vlm_cursor *c) { return sqli_curs_close(1, c); }},
        {"FREE", [](_vlm_cursor *c) { return sqli_curs_free(1, c); }},
    };
    for (const row &r : rows) {
        table_session sess;
        _vlm_cursor *c = opened(sess, "c1");
        sess.play({});   // the peer is gone: the reply never comes
        // Any negative code will do. The block c went with the connection's table, so nothing
        // after this call reads it.
        EXPECT_LT(r.run(c), 0) << r.what;
        EXPECT_EQ(sess.conn.stmts, nullptr) << r.what << ": the connection's table went with it";
    }
}

} // namespace

namespace {

TEST_F(Cursor, MarkedRowsSetTheirBitsInTheEntry)
{
    table_session sess;
    _vlm_cursor *c = opened(sess, "c1");
    sqli_row_marks *m = sqli_curs_entry(c);
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->bitmap, nullptr) << "the description gave the SELECT's entry its bitmap";
    // The bitmap exists from the description on but says nothing until rows have arrived, which is
    // what valid tells.
    EXPECT_EQ(m->valid, 0);
    // Three rows of 4 bytes; the second and third carry the change mark.
    wire w;
    // Each row's data is two 16-bit values, together the 4 bytes announced before them.
    for (const int flags : {0, 0x100, 0x100})
        w.s(SQ_TUPLE).s(flags).s(4).s(0).s(1);
    w.eot();
    sess.play(w.out);
    _sqs_id(c->_SQCsqlid, sess.thread);
    _sqs_fetch(4096, sess.thread);
    sqli_exchange(c, sess.thread);
    EXPECT_EQ(code_of(sess), 0);
    EXPECT_EQ(c->_SQCtcount, 3);
    EXPECT_EQ(m->valid, 1);
    // One bit for each row, the lowest for the first: the unmarked first row leaves bit 0 clear,
    // the next two set bits 1 and 2, and 2 + 4 gives 6.
    EXPECT_EQ(m->bitmap[0], 0x6);
    // A block outside the table has no bitmap: its marked rows are refused.
    _vlm_cursor scratch{};
    // The block takes over the cursor's description and buffer, so it could hold the row; what it
    // lacks is an entry of its own with a bitmap.
    sqli_curs_adopt(&scratch, c, sess.thread);
    // Count and position go back to the start of the shared buffer, so that the row isn't placed
    // behind the three already there and the mark is the one reason left for an error.
    scratch._SQCtcount = 0;
    scratch._SQCtuple = scratch._SQCtbuf;
    sess.play(wire().s(SQ_TUPLE).s(0x100).s(4).s(0).s(1).eot().out);
    sqli_exchange(&scratch, sess.thread);
    EXPECT_EQ(code_of(sess), -1812);
}

} // namespace
