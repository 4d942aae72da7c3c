// FETCH of a scroll cursor over the scripted association: which directions are served from
// the rows already buffered and which ask the server (and with what), the row number from
// a row-number descriptor, CURRENT before any row, rows of variable size walked back and
// forth, and a failed or misplaced server fetch that leaves the previous window in use.
#include "sqlrt/tests/sqli_fetch_wire.h"
#include "sqlrt/tests/sqli_table_fixture.h"

#include "core/tests/rt_fixture.h"
#include "sqlcursor.h"
#include "sqlrt/wire/sqli_cursor.h"
#include "sqltypes.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

using sqli_script::fetch_col;
using sqli_script::fetch_request;
using sqli_script::fetch_requests;
using sqli_script::table_session;
using wire = sqli_script::fetch_wire2;

const char *const select_text[] = {"select a from t", nullptr};

enum { NEXT = 1, PREVIOUS, FIRST, LAST, CURRENT, ABSOLUTE, RELATIVE };

class FetchScroll : public sqli_script::table_runtime {
protected:
    void SetUp() override
    {
        table_runtime::SetUp();
        env.unset("FET_BUF_SIZE");
    }
};

_vlm_cursor *opened(table_session &sess, const std::vector<fetch_col> &cols)
{
    _vlm_cursor *c = sqli_curs_locate(1, "c1", 0);
    EXPECT_EQ(sqli_curs_decl_stat(1, c, "c1", select_text, nullptr, nullptr, VLM_SQC_SCROLL, nullptr, nullptr,
                                  0, 0, 0),
              0);
    sess.play(wire().desc(cols).done().eot().eot().out);
    EXPECT_EQ(sqli_curs_open(1, c, nullptr, nullptr, nullptr, 0, 0), 0) << sess.code();
    sess.d.sent_stream.clear();
    return c;
}

using sqli_script::long_out;

int32_t fetch(_vlm_cursor *c, long_out &o, int dir, int32_t n = 0)
{
    _FetchSpec spec{n, dir, 0};
    return sqli_curs_fetch(1, c, nullptr, &o.d, nullptr, &spec);
}

// The server's answer with rows first..last of an INTEGER column whose values are the
// row numbers.
sqli_script::bytes window(int first, int last)
{
    wire w;
    for (int i = first; i <= last; ++i)
        w.int_row(i);
    return w.tupid(first).eot().out;
}

// A scroll cursor holding rows 1..10 with row 5 the last delivered.
_vlm_cursor *at_row_five(table_session &sess, long_out &o)
{
    _vlm_cursor *c = opened(sess, {{vlm_sql::SQLINT, 4, 4}});
    sess.play(window(1, 10));
    EXPECT_EQ(fetch(c, o, FIRST), 0) << sess.code();
    EXPECT_EQ(o.v, 1);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(fetch(c, o, NEXT), 0);
    EXPECT_EQ(o.v, 5);
    sess.d.sent_stream.clear();
    return c;
}

TEST_F(FetchScroll, DirectionsFromTheBufferOrTheServer)
{
    struct row {
        int dir;
        int32_t n;
        int code;
        long value;        // the row delivered (-1: none)
        int asked_dir;     // SQ_SFETCH's direction, 0 when nothing was sent
        int32_t asked_row;
    } rows[] = {
        {NEXT, 0, 0, 6, 0, 0},
        {PREVIOUS, 0, 0, 4, 0, 0},
        {ABSOLUTE, 3, 0, 3, 0, 0},
        {ABSOLUTE, 10, 0, 10, 0, 0},
        {FIRST, 0, 0, 1, 0, 0},
        {CURRENT, 0, 0, 5, 0, 0},
        {RELATIVE, 0, 0, 5, 0, 0},
        {RELATIVE, -2, 0, 3, 0, 0},
        {RELATIVE, 3, 0, 8, 0, 0},
        {ABSOLUTE, 11, 0, 11, ABSOLUTE, 11},
        {RELATIVE, 7, 0, 12, ABSOLUTE, 12},
        {LAST, 0, 0, 11, LAST, 0},
        {ABSOLUTE, 0, 100, -1, 0, 0},
        {ABSOLUTE, -4, 100, -1, 0, 0},
        {RELATIVE, -5, 100, -1, 0, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE("direction " + std::to_string(r.dir) + " row " + std::to_string(r.n));
        table_session sess;
        long_out o;
        _vlm_cursor *c = at_row_five(sess, o);
        o.v = -1;
        // The server's answer when asked: from the row asked for (LAST: row 11 of 11).
        const int from = r.asked_dir == LAST ? 11 : r.asked_row;
        if (r.asked_dir != 0)
            sess.play(window(from, from + 1));
        EXPECT_EQ(fetch(c, o, r.dir, r.n), r.code) << sess.code();
        EXPECT_EQ(o.v, r.value);
        const auto asked = fetch_requests(sess.d.sent_stream, false);
        if (r.asked_dir == 0) {
            EXPECT_TRUE(asked.empty()) << "served from the buffer";
            continue;
        }
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].code, SQ_SFETCH);
        EXPECT_EQ(asked[0].direction, r.asked_dir);
        EXPECT_EQ(asked[0].row, r.asked_row);
        EXPECT_EQ(asked[0].buffer, 4096);
        EXPECT_EQ(c->_SQCfirst, from);
        EXPECT_EQ(c->_SQClast, from + 1);
    }
}

TEST_F(FetchScroll, CurrentBeforeAnyRow)
{
    table_session sess;
    _vlm_cursor *c = opened(sess, {{vlm_sql::SQLINT, 4, 4}});
    long_out o;
    EXPECT_EQ(fetch(c, o, CURRENT), -423);
    EXPECT_EQ(fetch(c, o, RELATIVE, 0), -423);
    EXPECT_TRUE(sess.d.sent_stream.empty());
}

TEST_F(FetchScroll, TheRowNumberFromADescriptor)
{
    table_session sess;
    long_out o;
    _vlm_cursor *c = at_row_five(sess, o);
    // A long is read as it is; a short and a text go through their values.
    long l = 7;
    short sh = 2;
    char text[] = "9";
    struct row {
        int type;
        int len;
        char *data;
        long expect;
    } rows[] = {{CLONGTYPE, sizeof l, reinterpret_cast<char *>(&l), 7},
                {CSHORTTYPE, sizeof sh, reinterpret_cast<char *>(&sh), 2},
                {CCHARTYPE, 2, text, 9}};
    for (const row &r : rows) {
        sqli_script::one_item n(r.type, r.len, r.data);
        sqlda &rowdesc = n.d;
        _FetchSpec spec{1, ABSOLUTE, 0};
        EXPECT_EQ(sqli_curs_fetch(1, c, &rowdesc, &o.d, nullptr, &spec), 0) << sess.code();
        EXPECT_EQ(o.v, r.expect) << r.type;
    }
    EXPECT_TRUE(sess.d.sent_stream.empty());
}

// A row-number host variable that does not convert: its error is the FETCH's, whatever the
// direction; no row is delivered and the window and read position stay as they were.
TEST_F(FetchScroll, ARowNumberThatDoesNotConvertFailsTheFetch)
{
    char letters[] = "abc";
    int32_t cobol_item = 0;
    struct row {
        const char *what;
        int dir;
        int type;
        int len;
        char *data;
        bool cobol_mode;
        int32_t code;
    } rows[] = {
        {"ABSOLUTE, a host type without a value form", ABSOLUTE, 60, 4, letters, false, -486},
        {"RELATIVE, a host type without a value form", RELATIVE, 60, 4, letters, false, -486},
        {"NEXT, a host type without a value form", NEXT, 60, 4, letters, false, -486},
        {"ABSOLUTE, a text that is no number", ABSOLUTE, CCHARTYPE, 4, letters, false, -1213},
        {"RELATIVE, a text that is no number", RELATIVE, CCHARTYPE, 4, letters, false, -1213},
        {"ABSOLUTE, a COBOL item its converter refuses", ABSOLUTE, 209, 4,
         reinterpret_cast<char *>(&cobol_item), true, -22247},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        table_session sess;
        long_out o;
        _vlm_cursor *c = at_row_five(sess, o);
        const char *const at = c->_SQCtuple;
        sqli_script::one_item n(r.type, r.len, r.data);
        sqlda &rowdesc = n.d;
        _FetchSpec spec{3, r.dir, 0};
        o.v = -1;
        sess.thread->cobol_mode = r.cobol_mode ? 1 : 0;
        EXPECT_EQ(sqli_curs_fetch(1, c, &rowdesc, &o.d, nullptr, &spec), r.code);
        sess.thread->cobol_mode = 0;
        EXPECT_EQ(sess.code(), r.code);
        EXPECT_EQ(o.v, -1) << "no row delivered";
        EXPECT_EQ(c->_SQCtuple, at);
        EXPECT_EQ(c->_SQCtcount, 5);
        EXPECT_EQ(c->_SQCfirst, 1);
        EXPECT_EQ(c->_SQClast, 10);
        EXPECT_TRUE(sess.d.sent_stream.empty());
        EXPECT_EQ(fetch(c, o, NEXT), 0);
        EXPECT_EQ(o.v, 6) << "the window goes on from the row last delivered";
    }
}

TEST_F(FetchScroll, AFailedServerFetchKeepsThePreviousWindow)
{
    struct row {
        const char *what;
        sqli_script::bytes reply;
        int code;
    } rows[] = {
        {"an error", wire().err(-244).eot().out, -244},
        {"no such row", wire().rows_done(0).eot().out, 100},
        {"a window that overflows", wire().int_row(1).int_row(2).tupid(INT32_MAX).eot().out, -408},
        {"row number 0", wire().int_row(1).tupid(0).eot().out, -408},
        {"rows without a window", wire().int_row(1).int_row(2).eot().out, -408},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        table_session sess;
        long_out o;
        _vlm_cursor *c = at_row_five(sess, o);
        sess.play(r.reply);
        EXPECT_EQ(fetch(c, o, ABSOLUTE, 40), r.code);
        EXPECT_EQ(c->_SQCfirst, 1);
        EXPECT_EQ(c->_SQClast, 10);
        EXPECT_EQ((c->_SQCflags & SQC_SCROLL_FAILED) != 0, r.code < 0);
        sess.d.sent_stream.clear();
        EXPECT_EQ(fetch(c, o, PREVIOUS), 0);
        EXPECT_EQ(o.v, 4) << "the window's rows are intact";
        EXPECT_EQ(fetch(c, o, ABSOLUTE, 9), 0);
        EXPECT_EQ(o.v, 9);
        EXPECT_TRUE(sess.d.sent_stream.empty());
    }
}

// Rows of one VARCHAR(20) column stored at their actual length.
TEST_F(FetchScroll, RowsOfVariableSizeBackAndForth)
{
    table_session sess;
    sess.conn.pad_varchar = 1;
    _vlm_cursor *c = opened(sess, {{vlm_sql::SQLVARCHAR, 20, 21}});
    ASSERT_NE(c->_SQCcl_num, 0);
    const std::vector<std::string> values = {"a", "bbbbbbbbbbbb", "cc", "", "eeeeeee"};
    wire w;
    for (const std::string &v : values)
        w.tuple(std::string(1, static_cast<char>(v.size())) + v);
    sess.play(w.tupid(1).rows_done(5).eot().out);
    sqli_script::char_out out;
    auto get = [&](int dir, int32_t n) {
        _FetchSpec spec{n, dir, 0};
        std::memset(out.host, '?', sizeof out.host);
        const int32_t rc = sqli_curs_fetch(1, c, nullptr, &out.d, nullptr, &spec);
        EXPECT_EQ(rc, 0) << sess.code();
        return std::string(out.host, std::strlen(out.host));
    };
    auto trimmed = [](std::string v) {
        while (!v.empty() && v.back() == ' ')
            v.pop_back();
        return v;
    };
    EXPECT_EQ(trimmed(get(FIRST, 0)), "a");
    EXPECT_EQ(trimmed(get(NEXT, 0)), values[1]);
    EXPECT_EQ(trimmed(get(NEXT, 0)), values[2]);
    EXPECT_EQ(trimmed(get(PREVIOUS, 0)), values[1]);
    EXPECT_EQ(trimmed(get(ABSOLUTE, 5)), values[4]);
    EXPECT_EQ(trimmed(get(ABSOLUTE, 1)), values[0]);
    EXPECT_EQ(trimmed(get(RELATIVE, 2)), values[2]);
    EXPECT_EQ(trimmed(get(CURRENT, 0)), values[2]);
    EXPECT_EQ(trimmed(get(NEXT, 0)), values[3]);
    EXPECT_TRUE(sess.d.sent_stream.size() <= 20u) << "one request for the window";
    EXPECT_EQ(sess.unread(), 0u);
}

// A window of variable-size rows that fills the size bookkeeping to its last size (room
// for ten sizes beyond the first): each row delivered moves the read position by its own
// size, the last one included.
TEST_F(FetchScroll, AFullWindowOfVariableSizeMovesByEachRowsSize)
{
    table_session sess;
    sess.conn.pad_varchar = 1;
    _vlm_cursor *c = opened(sess, {{vlm_sql::SQLVARCHAR, 20, 21}});
    ASSERT_NE(c->_SQCcl_num, 0);
    std::vector<std::string> values;
    wire w;
    for (int i = 0; i < 11; ++i) {
        values.emplace_back(static_cast<size_t>(1 + i % 4), static_cast<char>('a' + i));
        w.tuple(std::string(1, static_cast<char>(values.back().size())) + values.back());
    }
    sess.play(w.tupid(1).eot().out);
    sqli_script::char_out out;
    int64_t passed = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        _FetchSpec spec{0, i == 0 ? FIRST : NEXT, 0};
        ASSERT_EQ(sqli_curs_fetch(1, c, nullptr, &out.d, nullptr, &spec), 0) << sess.code();
        std::string got(out.host);
        got.erase(got.find_last_not_of(' ') + 1);
        EXPECT_EQ(got, values[i]) << "row " << i + 1;
        passed += 1 + static_cast<int64_t>(values[i].size());
        EXPECT_EQ(c->_SQCtuple - c->_SQCtbuf, passed) << "past row " << i + 1;
    }
    EXPECT_EQ(sess.unread(), 0u);
}

// A scroll fetch that runs out of memory after its SQ_ID and SQ_RET_TYPE are written but
// before its request goes: nothing of it is left for the next request to carry, and the
// output types it never sent are sent by the next fetch.  Every allocation of the fetch in
// turn.
TEST_F(FetchScroll, OutOfMemoryBeforeTheRequestLeavesNothingToSend)
{
    constexpr uint32_t cap_kws = 0x4, cap_varchar = 0x1000;
    const std::string value = "abc";
    const sqli_script::bytes reply =
        wire()
            .tuple_ext(std::string(1, static_cast<char>(value.size())) + value + std::string(10 - value.size(), '\0'))
            .tupid(1)
            .eot()
            .out;
    // A cursor whose VARCHAR column goes to a server of actual lengths, so that its first
    // fetch sends SQ_ID, SQ_RET_TYPE and SQ_SFETCH.
    auto open_cursor = [](table_session &sess) {
        sess.conn.caps = cap_kws | cap_varchar;
        _vlm_cursor *c = sqli_curs_locate(1, "c1", 0);
        EXPECT_EQ(sqli_curs_decl_stat(1, c, "c1", select_text, nullptr, nullptr, VLM_SQC_SCROLL, nullptr,
                                      nullptr, 0, 0, 0),
                  0);
        sess.play(wire().desc_ext({{vlm_sql::SQLVARCHAR, 10, 11}}).done().eot().eot().out);
        EXPECT_EQ(sqli_curs_open(1, c, nullptr, nullptr, nullptr, 0, 0), 0) << sess.code();
        sess.d.sent_stream.clear();
        return c;
    };
    _FetchSpec first{0, FIRST, 0};
    sqli_script::bytes whole;   // what an undisturbed first fetch sends
    {
        table_session sess;
        _vlm_cursor *c = open_cursor(sess);
        sqli_script::char_out out;
        sess.play(reply);
        ASSERT_EQ(sqli_curs_fetch(1, c, nullptr, &out.d, nullptr, &first), 0) << sess.code();
        whole = sess.d.sent_stream;
        ASSERT_GE(whole.size(), 6u);
        ASSERT_EQ((whole[4] << 8) | whole[5], SQ_RET_TYPE);
    }
    kit_test::sweep(rt_test::allocation_fault(), [&](kit_test::fault_shot &shot) {
        table_session sess;
        _vlm_cursor *c = open_cursor(sess);
        sqli_script::char_out out;
        sess.play(reply);
        bool injected = false;
        const int32_t rc = rt_test::with_failing_allocation(
            shot, &injected, [&] { return sqli_curs_fetch(1, c, nullptr, &out.d, nullptr, &first); });
        if (!injected) {
            EXPECT_EQ(rc, 0) << sess.code();
            EXPECT_EQ(std::string(out.host, 3), value);
            return;
        }
        EXPECT_EQ(rc, -406);
        if (!sess.d.sent_stream.empty())
            return;   // failed after the request went: the reply was read past
        // Stopped before the request: the retry sends the whole of it, once.
        EXPECT_EQ(sqli_curs_fetch(1, c, nullptr, &out.d, nullptr, &first), 0) << sess.code();
        EXPECT_EQ(sess.d.sent_stream, whole);
        EXPECT_EQ(std::string(out.host, 3), value);
    });
}

} // namespace
