// FETCH in fetch-array mode over the scripted association: the buffer grown for the array
// and the array lowered when it would pass the 16-bit buffer size, the array size sent to
// servers that take it, a batch into host arrays with their indicators and sqlerrd[2], the
// host arrays left at their start, a short last batch, the refusals, and memory running out
// at each allocation of a batch.
#include "sqlrt/tests/sqli_fetch_wire.h"
#include "sqlrt/tests/sqli_table_fixture.h"

#include "core/tests/rt_fixture.h"
#include "sqlcursor.h"
#include "sqlrt/wire/sqli_requests.h"
#include "sqltypes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using sqli_script::bytes;
using sqli_script::fetch_col;
using sqli_script::fetch_requests;
using sqli_script::table_session;
using wire = sqli_script::fetch_wire2;

constexpr int cap_array = 0x80;
const char *const select_text[] = {"select a from t", nullptr};
_FetchSpec next_spec{0, 1, 0};

class FetchArray : public sqli_script::table_runtime {
protected:
    void SetUp() override
    {
        table_runtime::SetUp();
        env.unset("FET_BUF_SIZE");
    }
    void TearDown() override
    {
        FetArrSize = 0;
        table_runtime::TearDown();
    }
};

_vlm_cursor *opened(table_session &sess, const std::vector<fetch_col> &cols)
{
    _vlm_cursor *c = sqli_curs_locate(1, "c1", 0);
    EXPECT_EQ(sqli_curs_decl_stat(1, c, "c1", select_text, nullptr, nullptr, 0, nullptr, nullptr, 0, 0, 0), 0);
    sess.play(wire().desc(cols).done().eot().eot().out);
    EXPECT_EQ(sqli_curs_open(1, c, nullptr, nullptr, nullptr, 0, 0), 0) << sess.code();
    sess.d.sent_stream.clear();
    return c;
}

// An array of n longs with their indicators, as one output item.
struct long_array {
    std::vector<long> v;
    std::vector<int16_t> ind;
    sqlvar_struct item{};
    sqlda d{};
    explicit long_array(size_t n) : v(n, -1), ind(n, 99)
    {
        item.sqltype = CLONGTYPE;
        item.sqllen = sizeof(long);
        item.sqldata = reinterpret_cast<char *>(v.data());
        item.sqlind = ind.data();
        d.sqld = 1;
        d.sqlvar = &item;
    }
};

TEST_F(FetchArray, AWideRowLowersTheArrayToTheLargestBuffer)
{
    table_session sess;
    sess.conn.caps = cap_array;
    FetArrSize = 100;
    _vlm_cursor *c = opened(sess, {{vlm_sql::SQLCHAR, 500, 500}});
    constexpr int host_len = 501;
    std::vector<char> host(static_cast<size_t>(host_len) * 65, 'x');
    sqli_script::one_item h(CCHARTYPE, host_len, host.data());
    sqlda &d = h.d;
    sess.play(wire().tuple(std::string(500, 'p')).tuple("q" + std::string(499, ' ')).eot().out);
    ASSERT_EQ(sqli_curs_fetch(1, c, nullptr, &d, nullptr, &next_spec), 0) << sess.code();
    const auto asked = fetch_requests(sess.d.sent_stream, true);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].code, SQ_NFETCH);
    EXPECT_EQ(asked[0].buffer, 32767) << "100 rows of 500 bytes do not fit a 16-bit size";
    EXPECT_EQ(asked[0].array, 65);
    EXPECT_EQ(FetArrSize, 65) << "the process setting is lowered";
    EXPECT_EQ(c->_SQCtbsize, 32767);
    EXPECT_EQ(fnsqlca()->sqlerrd[2], 2);
    EXPECT_EQ(std::string(host.data(), 500), std::string(500, 'p'));
    EXPECT_EQ(host[500], '\0');
    EXPECT_EQ(std::string(host.data() + host_len, 1), "q");
    EXPECT_EQ(host[host_len + 500], '\0');
    EXPECT_EQ(host[2 * host_len], 'x') << "nothing past the rows delivered";
    EXPECT_EQ(h.item.sqldata, host.data()) << "the host array is set back to its start";
}

TEST_F(FetchArray, BatchesIntoHostArraysUntilTheEnd)
{
    table_session sess;
    sess.conn.caps = cap_array;
    FetArrSize = 4;
    _vlm_cursor *c = opened(sess, {{vlm_sql::SQLINT, 4, 4}});
    long_array o(4);
    sess.play(wire().int_row(10).int_row(INT32_MIN).int_row(30).int_row(40).eot().out);
    ASSERT_EQ(sqli_curs_fetch(1, c, nullptr, &o.d, nullptr, &next_spec), 0) << sess.code();
    EXPECT_EQ(o.v, (std::vector<long>{10, o.v[1], 30, 40}));
    EXPECT_EQ(o.ind, (std::vector<int16_t>{0, -1, 0, 0}));
    EXPECT_EQ(fnsqlca()->sqlerrd[2], 4);
    EXPECT_EQ(c->_SQCtbsize, 16) << "the request asks for the array's rows";
    EXPECT_EQ(o.item.sqldata, reinterpret_cast<char *>(o.v.data()));
    EXPECT_EQ(o.item.sqlind, o.ind.data());
    const auto asked = fetch_requests(sess.d.sent_stream, true);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].array, 4);

    // A last batch shorter than the array, then the end with no request.
    sess.d.sent_stream.clear();
    o.v.assign(4, -1);
    sess.play(wire().int_row(50).rows_done(5).eot().out);
    ASSERT_EQ(sqli_curs_fetch(1, c, nullptr, &o.d, nullptr, &next_spec), 0) << sess.code();
    EXPECT_EQ(fnsqlca()->sqlerrd[2], 1);
    EXPECT_EQ(o.v, (std::vector<long>{50, -1, -1, -1}));
    sess.d.sent_stream.clear();
    EXPECT_EQ(sqli_curs_fetch(1, c, nullptr, &o.d, nullptr, &next_spec), 100);
    EXPECT_EQ(fnsqlca()->sqlerrd[2], 0);
    EXPECT_TRUE(sess.d.sent_stream.empty());
}

TEST_F(FetchArray, AnEmptyBatchIsTheEndWithNoRows)
{
    table_session sess;
    sess.conn.caps = cap_array;
    FetArrSize = 4;
    _vlm_cursor *c = opened(sess, {{vlm_sql::SQLINT, 4, 4}});
    long_array o(4);
    sess.play(wire().rows_done(0).eot().out);
    EXPECT_EQ(sqli_curs_fetch(1, c, nullptr, &o.d, nullptr, &next_spec), 100);
    EXPECT_EQ(fnsqlca()->sqlerrd[2], 0);
    EXPECT_EQ(o.v[0], -1);
}

TEST_F(FetchArray, ServersWithoutArraysGetTheBufferSizeAlone)
{
    table_session sess;
    FetArrSize = 2;
    _vlm_cursor *c = opened(sess, {{vlm_sql::SQLINT, 4, 4}});
    long_array o(2);
    sess.play(wire().int_row(1).int_row(2).rows_done(2).eot().out);
    ASSERT_EQ(sqli_curs_fetch(1, c, nullptr, &o.d, nullptr, &next_spec), 0) << sess.code();
    const auto asked = fetch_requests(sess.d.sent_stream, false);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].code, SQ_NFETCH);
    EXPECT_EQ(sess.unread(), 0u) << "the request was read whole";
    EXPECT_EQ(o.v, (std::vector<long>{1, 2}));
}

TEST_F(FetchArray, Refusals)
{
    struct row {
        const char *what;
        int rows;        // rows the server sends
        int16_t array;   // the fetch-array size
        int host_len;    // the host's length (0: no size)
        int code;
    } rows[] = {
        {"more rows left than the array holds", 4, 2, 8, -1831},
        {"a host without size", 2, 2, 0, -486},
    };
    for (const row &r : rows) {
        table_session sess;
        sess.conn.caps = cap_array;
        _vlm_cursor *c = opened(sess, {{vlm_sql::SQLCHAR, 4, 4}});
        if (r.code == -1831) {
            // One row at a time first: the rest of the batch waits in the buffer.
            long_array one(1);
            one.item.sqltype = CCHARTYPE;
            one.item.sqllen = 8;
            sess.play(wire().tuple("abcd").tuple("abcd").tuple("abcd").tuple("abcd").eot().out);
            ASSERT_EQ(sqli_curs_fetch(1, c, nullptr, &one.d, nullptr, &next_spec), 0) << sess.code();
            ASSERT_EQ(c->_SQCtcount, 3);
        }
        FetArrSize = r.array;
        char host[64] = {};
        sqlvar_struct item{};
        item.sqltype = CCHARTYPE;
        item.sqllen = r.host_len;
        item.sqldata = host;
        sqlda d{};
        d.sqld = 1;
        d.sqlvar = &item;
        if (r.code != -1831) {
            wire w;
            for (int i = 0; i < r.rows; ++i)
                w.tuple("abcd");
            sess.play(w.eot().out);
        }
        EXPECT_EQ(sqli_curs_fetch(1, c, nullptr, &d, nullptr, &next_spec), r.code) << r.what;
        EXPECT_EQ(item.sqldata, host) << r.what << ": the host is left at its start";
    }
}

// Each allocation of a batch fails in turn, until a FETCH reaches none: -406, the host
// arrays at their start, the row buffer and its size still describing each other, and the
// same FETCH going through once memory is back, with a request of its own (nothing left
// over from the failed one).  What the failed FETCH allocated is freed by the time the
// runtime detaches.
TEST_F(FetchArray, OutOfMemoryAtEachAllocationOfABatch)
{
    struct row {
        const char *what;
        int16_t open_array;   // the fetch-array size when the buffer is described
        int16_t array;        // and at the FETCH
        int col_len;          // a CHAR column of this length
    } rows[] = {
        {"the array raised after OPEN: the buffer grows at the FETCH", 0, 10, 500},
        {"a batch inside the buffer described", 4, 4, 4},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        const std::string value = std::string(static_cast<size_t>(r.col_len) - 1, 'p') + "q";
        const int host_len = r.col_len + 1;
        kit_test::sweep(rt_test::allocation_fault(), [&](kit_test::fault_shot &shot) {
            table_session sess;
            sess.conn.caps = cap_array;
            FetArrSize = r.open_array;
            _vlm_cursor *c = opened(sess, {{vlm_sql::SQLCHAR, r.col_len, r.col_len}});
            FetArrSize = r.array;
            std::vector<char> host(static_cast<size_t>(host_len) * static_cast<size_t>(r.array), 'x');
            sqli_script::one_item h(CCHARTYPE, host_len, host.data());
            sqlda &d = h.d;
            const bytes reply = wire().tuple(value).tuple(value).eot().out;
            sess.play(reply);
            const char *const old_buf = c->_SQCtbuf;
            const int32_t old_size = c->_SQCtbsize;
            bool injected = false;
            const int32_t rc = rt_test::with_failing_allocation(
                shot, &injected, [&] { return sqli_curs_fetch(1, c, nullptr, &d, nullptr, &next_spec); });
            if (!injected) {
                EXPECT_EQ(rc, 0) << sess.code();
                return;
            }
            EXPECT_EQ(rc, -406);
            EXPECT_EQ(sess.code(), -406);
            EXPECT_EQ(h.item.sqldata, host.data()) << "the host array is set back to its start";
            EXPECT_TRUE(c->_SQCtbuf != old_buf || c->_SQCtbsize <= old_size)
                << "a size beyond the buffer kept";
            EXPECT_EQ(host[0], 'x') << "no row is delivered by a failed FETCH";

            sess.d.sent_stream.clear();
            if (sess.unread() == 0 && c->_SQCtcount == 0)
                sess.play(reply);
            ASSERT_EQ(sqli_curs_fetch(1, c, nullptr, &d, nullptr, &next_spec), 0) << sess.code();
            EXPECT_EQ(fnsqlca()->sqlerrd[2], 2);
            EXPECT_EQ(std::string(host.data(), value.size()), value);
            EXPECT_EQ(std::string(host.data() + host_len, value.size()), value);
            const bytes &sent = sess.d.sent_stream;
            if (!sent.empty()) {
                ASSERT_GE(sent.size(), 6u);
                EXPECT_EQ((sent[0] << 8) | sent[1], SQ_ID);
                EXPECT_EQ((sent[4] << 8) | sent[5], SQ_NFETCH) << "one SQ_ID, then the fetch";
            }
        });
    }
}

} // namespace
