// Cursors, fetches and insert cursors against the program over raw sockets: hand-written
// batches and the replies byte for byte, at internal version 311 (capability word 0xfebd:
// 32-bit row lengths, the fetch-array size in SQ_NFETCH, a 4-byte SQ_PUT row size), at 300
// (0x1d: no fetch-array size) and at 0 with the version text 7.31 (0x143: 16-bit row
// lengths, the fetch-array size, a 2-byte SQ_PUT row size).
#include "sqli_batch.h"
#include "coll_batch.h"

#include "decimal.h"

namespace {

using namespace srv_test;


// ---- client messages ----------------------------------------------------------------------

bytes id(int n) { return hex("0004") + be16(n); }
bytes nfetch(int buffer) { return hex("0009") + be16(buffer); }
bytes nfetch(int buffer, int array) { return nfetch(buffer) + be16(array); }
bytes sfetch(int direction, int row, int buffer) { return hex("0017") + be16(direction) + be32(row) + be16(buffer); }
const bytes open_msg = hex("0006"), close_msg = hex("000A"), scroll = hex("0018"), hold = hex("002B"),
            autofree = hex("006C");
bytes curname(const bytes &n) { return hex("0003") + counted(n); }

// ---- replies --------------------------------------------------------------------------------

bytes done(int rows = 0, int rowid = 0, int serial = 0)
{
    return hex("000F 0000") + be32(rows) + be32(rowid) + be32(serial);
}
// Row k of table t: INTEGER k and CHAR(3) "a" + k - 1.
bytes t_row(int k) { return be32(k) + bytes(1, static_cast<char>('a' + k - 1)) + "  "; }
bytes tuple(const bytes &row, bool ext)
{
    return hex("000E 0000") + (ext ? be32(static_cast<int64_t>(row.size())) : be16(static_cast<int>(row.size()))) +
           row + (row.size() % 2 ? bytes(1, '\0') : "");
}
bytes tuples(int from, int to, bool ext)
{
    bytes b;
    for (int k = from; k <= to; ++k)
        b += tuple(t_row(k), ext);
    return b;
}


// One request batch of a test's table and the reply it must get.
struct exchange_step {
    const char *why;
    bytes batch, reply;
};

struct peer {
    const char *name;
    std::vector<std::string> opts;
    bool ext;     // 32-bit row lengths
    bool array;   // SQ_NFETCH carries the array size
    bool put_long;
};
const peer peers[] = {
    {"N 311, caps 0xfebd", {}, true, true, true},
    {"N 300, caps 0x1d", {"--version-number", "300"}, true, false, true},
    {"N 0 with 7.31, caps 0x143", {"--version-number", "0", "--version-text", "7.31"}, false, true, false},
};

class SqlCursor : public Server {
protected:
    // Starts the server with opts and connects to database "stores"; the connection, or -1.
    int open(const std::vector<std::string> &opts)
    {
        int port = start(opts);
        if (port <= 0)
            return -1;
        int fd = connect_to(port);
        bytes r = load_fixture("binary_request").data;
        if (fd < 0 || !raw_send(fd, session_header(r.size(), false) + r))
            return -1;
        return raw_reply(fd).type == 2 ? fd : -1;
    }
    void restart()
    {
        Server::TearDown();
        pids.clear();
        fds.clear();
        SetUp();
    }
    reply_read ask(int fd, const bytes &batch, bool ext = true)
    {
        EXPECT_TRUE(raw_send(fd, batch));
        return read_reply(fd, ext);
    }
    // Sends a batch; its reply must be expected_hex exactly.
    void exchange(int fd, const bytes &batch, const bytes &expected, const std::string &why, bool ext = true)
    {
        reply_read r = ask(fd, batch, ext);
        EXPECT_EQ(to_hex(r.raw), to_hex(expected)) << why;
    }
    // Runs text; its reply must end with SQ_DONE and SQ_EOT.
    void must_run(int fd, const bytes &text, bool ext = true)
    {
        reply_read r = ask(fd, run(text), ext);
        ASSERT_TRUE(r.ended) << text;
        ASSERT_GE(r.msgs.size(), 2u) << text;
        EXPECT_EQ(r.msgs[r.msgs.size() - 2].code, SQ_DONE) << text << ": " << to_hex(r.raw);
    }
    // Prepares text: the statement id of its description.
    int prepared(int fd, const bytes &text, bool ext = true)
    {
        reply_read r = ask(fd, prepare(text), ext);
        if (r.codes() != "8 15 12") {
            ADD_FAILURE() << text << ": " << to_hex(r.raw);
            return -1;
        }
        return short_at(r.msgs[0].body, 2);
    }
    // Table t of five rows, and a statement over it.
    int five_rows(int fd, bool ext, const char *select = "SELECT k, c FROM t ORDER BY k")
    {
        must_run(fd, "CREATE TABLE t (k INTEGER, c CHAR(3))", ext);
        must_run(fd, "INSERT INTO t VALUES (1, 'a'), (2, 'b'), (3, 'c'), (4, 'd'), (5, 'e')", ext);
        return prepared(fd, select, ext);
    }
};

TEST_F(SqlCursor, FetchesWithAndWithoutTheArraySize)
{
    for (const peer &p : peers) {
        SCOPED_TRACE(p.name);
        int fd = open(p.opts);
        ASSERT_GE(fd, 0);
        const int s = five_rows(fd, p.ext);
        ASSERT_GT(s, 0);
        exchange(fd, id(s) + curname("c1") + open_msg + eot, eot, "the OPEN", p.ext);
        if (p.array) {
            // An array of 2 rows: two tuples a fetch, SQ_DONE after the fifth.
            exchange(fd, id(s) + nfetch(4096, 2) + eot, tuples(1, 2, p.ext) + eot, "rows 1 and 2", p.ext);
            exchange(fd, id(s) + nfetch(4096, 2) + eot, tuples(3, 4, p.ext) + eot, "rows 3 and 4", p.ext);
            exchange(fd, id(s) + nfetch(4096, 2) + eot, tuples(5, 5, p.ext) + done(5) + eot,
                     "row 5 and the end", p.ext);
            // Array size 0: as many as the buffer holds (7-byte rows, 15 bytes: two).
            exchange(fd, id(s) + open_msg + eot, eot, "opened again", p.ext);
            exchange(fd, id(s) + nfetch(15, 0) + eot, tuples(1, 2, p.ext) + eot, "a buffer of 15 bytes", p.ext);
        } else {
            exchange(fd, id(s) + nfetch(4096) + eot, tuples(1, 5, p.ext) + done(5) + eot,
                     "every row in one batch", p.ext);
            exchange(fd, id(s) + open_msg + eot, eot, "opened again", p.ext);
            exchange(fd, id(s) + nfetch(15) + eot, tuples(1, 2, p.ext) + eot, "a buffer of 15 bytes", p.ext);
        }
        // The row that did not fit is the next batch's first; a cursor opened in an earlier
        // batch stays open after its last row.
        const bytes rest = p.array ? nfetch(4096, 0) : nfetch(4096);
        exchange(fd, id(s) + rest + eot, tuples(3, 5, p.ext) + done(5) + eot, "the rest", p.ext);
        exchange(fd, id(s) + rest + eot, done(5) + eot, "after the end: SQ_DONE alone", p.ext);
        exchange(fd, id(s) + close_msg + rest + eot, hex("000D FEE6 0000 0000") + counted("a fetch on a cursor that is not open") + eot,
                 "closed", p.ext);
        restart();
    }
}

TEST_F(SqlCursor, OpenFetchCloseIsClosedByTheServer)
{
    for (bool free_too : {false, true}) {
        SCOPED_TRACE(free_too ? "with SQ_AUTOFREE" : "without SQ_AUTOFREE");
        int fd = open({});
        ASSERT_GE(fd, 0);
        const int s = five_rows(fd, true);
        ASSERT_GT(s, 0);
        exchange(fd, id(s) + curname("ofc") + (free_too ? autofree : "") + open_msg + nfetch(4096, 0) + eot,
                 tuples(1, 5, true) + done(5) + hex("000A") + eot, "OPEN and FETCH in one batch");
        const bytes after = free_too ? hex("000D FF2E 0000 0000") + counted(std::to_string(s))
                                     : hex("000D FEE6 0000 0000") + counted("a fetch on a cursor that is not open");
        exchange(fd, id(s) + nfetch(4096, 0) + eot, after + eot,
                 free_too ? "its statement is freed" : "the cursor is closed, its statement kept");
        // Rows that need more than one fetch: closed after the last of them.
        if (!free_too) {
            exchange(fd, id(s) + open_msg + nfetch(21, 0) + eot, tuples(1, 3, true) + eot, "three of five");
            exchange(fd, id(s) + nfetch(21, 0) + eot, tuples(4, 5, true) + done(5) + hex("000A") + eot,
                     "the rest, then SQ_CLOSE");
        }
        restart();
    }
}

TEST_F(SqlCursor, ScrollFetchesFromTheTarget)
{
    int fd = open({});
    ASSERT_GE(fd, 0);
    const int s = five_rows(fd, true);
    ASSERT_GT(s, 0);
    exchange(fd, id(s) + curname("sc") + scroll + open_msg + eot, eot, "a scroll cursor");
    struct row {
        const char *why;
        int direction, at, buffer;
        int first, last;   // 0: outside the result
    } rows[] = {
        {"ABSOLUTE 3, two rows fit", 6, 3, 14, 3, 4},
        {"PREVIOUS: the row before the first one sent", 2, 0, 14, 2, 3},
        {"NEXT: the row after the last one sent", 1, 0, 7, 4, 4},
        {"LAST", 4, 0, 4096, 5, 5},
        {"NEXT past the end", 1, 0, 4096, 0, 0},
        {"RELATIVE -3 from the first row sent", 7, -3, 4096, 2, 5},
        {"FIRST", 3, 0, 7, 1, 1},
        {"PREVIOUS before the first row", 2, 0, 4096, 0, 0},
        {"ABSOLUTE 0", 6, 0, 4096, 0, 0},
        {"ABSOLUTE 6", 6, 6, 4096, 0, 0},
        {"CURRENT: still row 1", 5, 0, 4096, 1, 5},
    };
    for (const row &r : rows) {
        const bytes want = r.first == 0 ? done() : tuples(r.first, r.last, true) + hex("0019") + be32(r.first);
        exchange(fd, id(s) + sfetch(r.direction, r.at, r.buffer) + eot, want + eot, r.why);
    }
    exchange(fd, id(s) + sfetch(8, 1, 4096) + eot, hex("000D FEE6 0000 0000") + counted("fetch direction 8") + eot,
             "a direction no fetch has");
    exchange(fd, id(s) + sfetch(6, 2, 6) + eot,
             hex("000D FEE6 0000 0000") + counted("a row of 7 bytes is larger than the fetch buffer of 6 bytes") + eot,
             "a buffer smaller than a row");
}

TEST_F(SqlCursor, ScrollResultOverTheLimit)
{
    // Five rows of 7 bytes are 35: over a limit of 34, within one of 35.
    for (int limit : {34, 35}) {
        SCOPED_TRACE(limit);
        int fd = open({"--scroll-limit", std::to_string(limit)});
        ASSERT_GE(fd, 0);
        const int s = five_rows(fd, true);
        ASSERT_GT(s, 0);
        if (limit == 34) {
            exchange(fd, id(s) + scroll + open_msg + sfetch(6, 1, 4096) + eot,
                     hex("000D FEE6 0000 0000") +
                         counted("the scroll cursor's result is larger than 34 bytes") + eot,
                     "refused at the OPEN; the fetch is skipped");
            exchange(fd, hex("0054 000C"), hex("0054 0000 000C"), "the connection goes on");
            exchange(fd, id(s) + open_msg + nfetch(4096, 0) + eot, tuples(1, 5, true) + done(5) + hex("000A") + eot,
                     "a plain cursor streams");
        } else {
            exchange(fd, id(s) + scroll + open_msg + sfetch(4, 0, 4096) + eot, tuples(5, 5, true) + hex("0019 00000005") + eot,
                     "held");
        }
        restart();
    }
}

TEST_F(SqlCursor, HoldCursorsSurviveCommit)
{
    int fd = open({});
    ASSERT_GE(fd, 0);
    const int plain = five_rows(fd, true);
    const int held = prepared(fd, "SELECT k, c FROM t ORDER BY k");
    ASSERT_GT(held, 0);
    const bytes not_open = hex("000D FEE6 0000 0000") + counted("a fetch on a cursor that is not open") + eot;
    for (const char *end : {"COMMIT", "ROLLBACK"}) {
        SCOPED_TRACE(end);
        must_run(fd, "BEGIN WORK");
        exchange(fd, id(plain) + open_msg + eot, eot, "the plain one open");
        exchange(fd, id(held) + hold + open_msg + eot, eot, "the held one open");
        exchange(fd, id(plain) + nfetch(4096, 1) + eot, tuples(1, 1, true) + eot, "the plain one's first row");
        exchange(fd, id(held) + nfetch(4096, 1) + eot, tuples(1, 1, true) + eot, "the held one's first row");
        must_run(fd, end);
        exchange(fd, id(plain) + nfetch(4096, 1) + eot, not_open, "the plain cursor is closed");
        if (std::string(end) == "COMMIT")
            exchange(fd, id(held) + nfetch(4096, 0) + eot, tuples(2, 5, true) + done(5) + eot,
                     "the held cursor goes on after COMMIT");
        else
            exchange(fd, id(held) + nfetch(4096, 0) + eot, not_open, "ROLLBACK closes it too");
    }
}

TEST_F(SqlCursor, TenThousandRowsInBatchesOfTheBuffer)
{
    int fd = open({});
    ASSERT_GE(fd, 0);
    must_run(fd, "CREATE TABLE big (k INTEGER, name CHAR(20), amount DECIMAL(10,2))");
    must_run(fd, "INSERT INTO big WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
                 "SELECT i, 'name ' || i, i * 1.25 FROM n");
    const int s = prepared(fd, "SELECT k, name, amount FROM big ORDER BY k");
    ASSERT_GT(s, 0);
    exchange(fd, id(s) + open_msg + eot, eot, "the OPEN");
    int rows = 0, batches = 0;
    bool end = false;
    while (!end && batches < 1000) {
        reply_read r = ask(fd, id(s) + nfetch(4096, 0) + eot);
        ASSERT_TRUE(r.ended) << batches;
        ++batches;
        size_t row_bytes = 0;
        for (const message &m : r.msgs) {
            if (m.code == SQ_TUPLE) {
                const auto n = static_cast<size_t>(long_at(m.body, 2));
                ASSERT_EQ(n, 4u + 20u + 6u) << "INTEGER, CHAR(20), DECIMAL(10,2)";
                EXPECT_EQ(long_at(m.body, 6), rows + 1) << "in order";
                row_bytes += n;
                ++rows;
            } else if (m.code == SQ_DONE) {
                end = true;
            } else {
                ASSERT_EQ(m.code, SQ_EOT) << to_hex(r.raw.substr(0, 64));
            }
        }
        ASSERT_LE(row_bytes, 4096u) << "batch " << batches;
        if (!end) {
            EXPECT_GT(row_bytes, 4096u - 30u) << "a batch holds as many rows as fit";
        }
    }
    EXPECT_EQ(rows, 10000);
    EXPECT_EQ(batches, (10000 + 135) / 136) << "136 rows of 30 bytes a batch";
}

// After each fetch the server steps the rows of the same fetch once more while the client
// works; whatever comes next, the replies are those of rows stepped as they are asked for.
TEST_F(SqlCursor, RowsReadAheadAreTheRowsOfTheFetchesThatCome)
{
    int fd = open({});
    ASSERT_GE(fd, 0);
    const int s = five_rows(fd, true);
    ASSERT_GT(s, 0);
    exchange(fd, id(s) + open_msg + eot, eot, "the OPEN");
    exchange(fd, id(s) + nfetch(15, 0) + eot, tuples(1, 2, true) + eot, "two rows of 7 bytes in 15");
    exchange(fd, id(s) + nfetch(8, 0) + eot, tuples(3, 3, true) + eot, "a smaller buffer than the last");
    reply_read other = ask(fd, run("CREATE TABLE other (a INTEGER)"));
    EXPECT_EQ(other.codes(), "8 15 12") << "a statement of its own between fetches: " << to_hex(other.raw);
    const exchange_step rows[] = {
        {"an array of one row", id(s) + nfetch(4096, 1) + eot, tuples(4, 4, true) + eot},
        {"the last row and the end", id(s) + nfetch(4096, 0) + eot, tuples(5, 5, true) + done(5) + eot},
        {"the end once more", id(s) + nfetch(4096, 0) + eot, done(5) + eot},
        {"opened again", id(s) + open_msg + eot, eot},
        {"a buffer of 15 bytes", id(s) + nfetch(15, 0) + eot, tuples(1, 2, true) + eot},
        {"closed with rows read ahead", id(s) + close_msg + eot, eot},
        {"and opened once more", id(s) + open_msg + eot, eot},
        {"from its first row", id(s) + nfetch(7, 0) + eot, tuples(1, 1, true) + eot},
        {"too small a buffer for the row read ahead", id(s) + nfetch(6, 0) + eot,
         hex("000D FEE6 0000 0000") + counted("a row of 7 bytes is larger than the fetch buffer of 6 bytes") + eot},
        {"which the next fetch has", id(s) + nfetch(4096, 2) + eot, tuples(2, 3, true) + eot},
    };
    for (const exchange_step &r : rows)
        exchange(fd, r.batch, r.reply, r.why);

    // A value that does not convert (row 4): the rows before it, then the error, in the
    // fetch that reaches it, and the cursor is closed.
    must_run(fd, "CREATE TABLE w (k INTEGER, c CHAR(3))");
    must_run(fd, "INSERT INTO w VALUES (1, 'a'), (2, 'b'), (3, 'c'), ('x', 'd'), (5, 'e')");
    const int w = prepared(fd, "SELECT k, c FROM w ORDER BY rowid");
    ASSERT_GT(w, 0);
    exchange(fd, id(w) + open_msg + eot, eot, "the OPEN of w");
    exchange(fd, id(w) + nfetch(7, 0) + eot, tuples(1, 1, true) + eot, "row 1");
    exchange(fd, id(w) + nfetch(7, 0) + eot, tuples(2, 2, true) + eot, "row 2");
    reply_read bad = ask(fd, id(w) + nfetch(7, 0) + eot);
    EXPECT_EQ(bad.codes(), "14 13 12") << to_hex(bad.raw);
    EXPECT_EQ(bad.error(), -270) << to_hex(bad.raw);
    exchange(fd, id(w) + nfetch(7, 0) + eot,
             hex("000D FEE6 0000 0000") + counted("a fetch on a cursor that is not open") + eot, "closed by the error");
}

// While the client is slow to ask again, the server reads the rows of several fetches of the
// last size ahead; the fetches that come take the rows they would have stepped, whatever
// their sizes, array limits, a CLOSE or a failure further on.
TEST_F(SqlCursor, RowsReadSeveralFetchesAheadGoOutAsAsked)
{
    int fd = open({});
    ASSERT_GE(fd, 0);
    must_run(fd, "CREATE TABLE t (k INTEGER, c CHAR(3))");
    must_run(fd, "INSERT INTO t WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20) "
                 "SELECT i, char(96 + i) FROM n");
    const int s = prepared(fd, "SELECT k, c FROM t ORDER BY k");
    ASSERT_GT(s, 0);
    const exchange_step rows[] = {
        {"the OPEN", id(s) + open_msg + eot, eot},
        {"two rows of 7 bytes in 15", id(s) + nfetch(15, 0) + eot, tuples(1, 2, true) + eot},
        {"the same size", id(s) + nfetch(15, 0) + eot, tuples(3, 4, true) + eot},
        {"five rows in 36 bytes: more than one batch of 15", id(s) + nfetch(36, 0) + eot, tuples(5, 9, true) + eot},
        {"an array of three", id(s) + nfetch(4096, 3) + eot, tuples(10, 12, true) + eot},
        {"one row in 8 bytes", id(s) + nfetch(8, 0) + eot, tuples(13, 13, true) + eot},
        {"the rest and the end", id(s) + nfetch(4096, 0) + eot, tuples(14, 20, true) + done(20) + eot},
        {"opened again", id(s) + open_msg + eot, eot},
        {"one row in 7 bytes", id(s) + nfetch(7, 0) + eot, tuples(1, 1, true) + eot},
        {"closed with the rows of several fetches ahead", id(s) + close_msg + eot, eot},
        {"and opened once more", id(s) + open_msg + eot, eot},
        {"from its first row", id(s) + nfetch(4096, 4) + eot, tuples(1, 4, true) + eot},
        {"too small a buffer for the next row read ahead", id(s) + nfetch(6, 0) + eot,
         hex("000D FEE6 0000 0000") + counted("a row of 7 bytes is larger than the fetch buffer of 6 bytes") + eot},
        {"which the next fetch has", id(s) + nfetch(22, 0) + eot, tuples(5, 7, true) + eot},
    };
    for (const exchange_step &r : rows) {
        exchange(fd, r.batch, r.reply, r.why);
        ::usleep(20000);   // time for the server to read ahead before the next request
    }

    // A value that does not convert (row 9): the fetch that would have stepped it sends the
    // rows before it and the error, however far ahead it was met.
    must_run(fd, "CREATE TABLE w (k INTEGER, c CHAR(3))");
    must_run(fd, "INSERT INTO w VALUES (1, 'a'), (2, 'b'), (3, 'c'), (4, 'd'), (5, 'e'), (6, 'f'), (7, 'g'), "
                 "(8, 'h'), ('x', 'i'), (10, 'j')");
    const int w = prepared(fd, "SELECT k, c FROM w ORDER BY rowid");
    ASSERT_GT(w, 0);
    exchange(fd, id(w) + open_msg + eot, eot, "the OPEN of w");
    for (int k = 1; k <= 7; ++k) {
        exchange(fd, id(w) + nfetch(7, 0) + eot, tuples(k, k, true) + eot, "row " + std::to_string(k));
        ::usleep(20000);
    }
    reply_read bad = ask(fd, id(w) + nfetch(7, 0) + eot);
    EXPECT_EQ(bad.codes(), "14 13 12") << "row 8, then the error of row 9: " << to_hex(bad.raw);
    EXPECT_EQ(bad.error(), -270) << to_hex(bad.raw);
    exchange(fd, id(w) + nfetch(7, 0) + eot,
             hex("000D FEE6 0000 0000") + counted("a fetch on a cursor that is not open") + eot, "closed by the error");
}

TEST_F(SqlCursor, FetchErrorsLeaveTheConnectionUsable)
{
    int fd = open({});
    ASSERT_GE(fd, 0);
    const int s = five_rows(fd, true);
    ASSERT_GT(s, 0);
    const bytes not_open = hex("000D FEE6 0000 0000") + counted("a fetch on a cursor that is not open");
    const exchange_step rows[] = {
        {"a statement never opened", id(s) + nfetch(4096, 0) + eot, not_open + eot},
        {"an unknown id", id(99) + nfetch(4096, 0) + eot, hex("000D FF2E 0000 0000") + counted("99") + eot},
        {"a scroll fetch of a plain cursor", id(s) + open_msg + sfetch(6, 1, 4096) + eot,
         hex("000D FEE6 0000 0000") + counted("a scroll fetch on a cursor opened without SCROLL") + eot},
        {"a cursor over a statement without rows", run("CREATE TABLE u (a INTEGER)").substr(0, 0) +
                                                       hex("0001 0000") + counted("CREATE TABLE u (a INTEGER)") +
                                                       hex("0016") + open_msg + eot,
         hex("0008 000E") + be16(s + 1) + hex("00000000 0000 0000 0000") + hex("000D FEE6 0000 0000") +
             counted("a cursor over a statement that returns no rows") + eot},
        {"the same buffer too small at the first row", id(s) + nfetch(6, 0) + eot,
         hex("000D FEE6 0000 0000") + counted("a row of 7 bytes is larger than the fetch buffer of 6 bytes") + eot},
        {"that row is the next fetch's", id(s) + nfetch(7, 0) + eot, tuples(1, 1, true) + eot},
        {"closing a statement without a cursor does nothing", id(s) + close_msg + close_msg + eot, eot},
    };
    for (const exchange_step &r : rows)
        exchange(fd, r.batch, r.reply, r.why);
    exchange(fd, hex("0054 000C"), hex("0054 0000 000C"), "in step");
}

TEST_F(SqlCursor, OutputTypesRequested)
{
    int fd = open({});
    ASSERT_GE(fd, 0);
    const int s = five_rows(fd, true);
    ASSERT_GT(s, 0);
    // SQ_RET_TYPE: 0, the count, per output the type, (extended: owner and name), the length.
    const bytes builtin = hex("0064 0000 0002 0002 00000004 0000 00000003");
    const bytes lvarchar = hex("0064 0000 0002 0002 00000004 002B") + counted("") + counted("lvarchar") + be32(3);
    const bytes opaque = hex("0064 0000 0001 0028") + counted("alice") + counted("shape") + be32(8);
    exchange(fd, id(s) + builtin + open_msg + nfetch(4096, 1) + eot, tuples(1, 1, true) + eot, "built-in types");
    exchange(fd, id(s) + lvarchar + nfetch(4096, 1) + eot, tuples(2, 2, true) + eot, "an LVARCHAR output is served");
    exchange(fd, id(s) + opaque + nfetch(4096, 1) + eot,
             hex("000D FEE6 0000 0000") + counted("the output type shape is not served") + eot,
             "an opaque type is not; the fetch is skipped");
    exchange(fd, id(s) + nfetch(4096, 1) + eot, tuples(3, 3, true) + eot, "the cursor goes on");
}

// A BOOLEAN column asked for in a built-in type goes in that type, in rows of the sizes
// that follow, on plain and scroll cursors (whose rows were held before the types came).
TEST_F(SqlCursor, BooleanColumnsGoInTheTypesAskedFor)
{
    int fd = open({});
    ASSERT_GE(fd, 0);
    must_run(fd, "CREATE TABLE b (k INTEGER, f BOOL)");
    must_run(fd, "INSERT INTO b VALUES (1, 1), (2, 0), (3, NULL)");
    const int s = prepared(fd, "SELECT k, f FROM b ORDER BY k");
    ASSERT_GT(s, 0);
    // The first column as INTEGER, the second as type t of length len.
    auto asked = [](int t, int len) { return hex("0064 0000 0002 0002 00000004") + be16(t) + be32(len); };
    // DECIMAL(32) of v, as the client reads it for a decimal host.
    auto dec32 = [](int v, bool null = false) {
        dec_t d{};
        if (null)
            DEC_SET_NULL(&d);
        else
            deccvint(v, &d);
        char b[18];
        stdecimal(&d, b, sizeof b);
        return bytes(b, sizeof b);
    };
    struct row {
        const char *why;
        bytes ret_type;
        bytes t, f, null;   // the second column of rows 1 to 3
    } rows[] = {
        {"not asked for: its own form", "", hex("00 00000001 01"), hex("00 00000001 00"), hex("01 00000000")},
        {"SMALLINT", asked(1, 2), hex("0001"), hex("0000"), hex("8000")},
        {"INTEGER", asked(2, 4), hex("00000001"), hex("00000000"), hex("80000000")},
        {"INT8: the sign word, the low word, the high word", asked(17, 10), hex("0001 00000001 00000000"),
         hex("0001 00000000 00000000"),
         hex("0000 00000000 00000000")},
        {"FLOAT, most significant byte first", asked(3, 8), hex("3FF0000000000000"), hex("0000000000000000"),
         hex("FFFFFFFFFFFFFFFF")},
        {"SMALLFLOAT", asked(4, 4), hex("3F800000"), hex("00000000"), hex("FFFFFFFF")},
        {"DECIMAL(8,2): a DECIMAL(32)", asked(5, 0x0802), dec32(1), dec32(0), dec32(0, true)},
        {"MONEY", asked(8, 0x1002), dec32(1), dec32(0), dec32(0, true)},
        {"CHAR(3)", asked(0, 3), "t  ", "f  ", hex("00 2020")},
        {"VARCHAR(4) at its whole width", asked(13, 4), hex("01 74 000000"), hex("01 66 000000"), hex("01 00 000000")},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        auto three = [&] {
            return tuple(be32(1) + r.t, true) + tuple(be32(2) + r.f, true) + tuple(be32(3) + r.null, true);
        };
        exchange(fd, id(s) + curname("c") + open_msg + eot, eot, "the OPEN");
        exchange(fd, id(s) + r.ret_type + nfetch(4096, 0) + eot, three() + done(3) + eot, "a plain cursor");
        exchange(fd, id(s) + close_msg + scroll + open_msg + eot, eot, "a scroll cursor");
        exchange(fd, id(s) + r.ret_type + sfetch(3, 0, 4096) + eot, three() + hex("0019 00000001") + eot,
                 "rows held since the OPEN");
        exchange(fd, id(s) + close_msg + eot, eot, "closed");
    }
    // Two rows fill a buffer by their sizes in the types asked for: 4 + 4 bytes each.
    exchange(fd, id(s) + open_msg + asked(2, 4) + eot, eot, "opened again");
    exchange(fd, id(s) + nfetch(16, 0) + eot, tuple(be32(1) + hex("00000001"), true) + tuple(be32(2) + hex("00000000"), true) + eot,
             "two rows of 8 bytes in 16");
    exchange(fd, id(s) + close_msg + asked(7, 4) + eot,
             hex("000D FEE6 0000 0000") + counted("a BOOLEAN column as type 7 is not served") + eot,
             "no form as a DATE");
}

// A distinct column asked for in a built-in type or as LVARCHAR goes in that type, and the
// column after it starts where that type ends; not asked for, its own variable form.
TEST_F(SqlCursor, DistinctColumnsGoInTheTypesAskedFor)
{
    int fd = open({});
    ASSERT_GE(fd, 0);
    must_run(fd, "CREATE DISTINCT TYPE cents AS INTEGER");
    must_run(fd, "CREATE TABLE d (k INTEGER, c cents, n INTEGER)");
    must_run(fd, "INSERT INTO d VALUES (1, 250, 7), (2, NULL, 8)");
    const int s = prepared(fd, "SELECT k, c, n FROM d ORDER BY k");
    ASSERT_GT(s, 0);
    // The middle column as type t of length len, the others as INTEGER.
    auto asked = [](int t, int len) {
        const bytes type = t == 43 ? be16(t) + counted("") + counted("lvarchar") : be16(t);
        return hex("0064 0000 0003 0002 00000004") + type + be32(len) + hex("0002 00000004");
    };
    struct row {
        const char *why;
        bytes ret_type;
        bytes value, null;   // the middle column of rows 1 and 2
    } rows[] = {
        {"not asked for: its source's form in the variable form's header", "", hex("00 00000004 000000FA"),
         hex("01 00000000")},
        {"its source, INTEGER", asked(2, 4), hex("000000FA"), hex("80000000")},
        {"SMALLINT", asked(1, 2), hex("00FA"), hex("8000")},
        {"CHAR(5), as text mode asks", asked(0, 5), "250  ", hex("00 20202020")},
        {"VARCHAR(4) at its whole width", asked(13, 4), hex("03 323530 00"), hex("01 00 000000")},
        {"LVARCHAR", asked(43, 0), hex("00 00000003 323530"), hex("01 00000000")},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        auto two = [&] {
            return tuple(be32(1) + r.value + be32(7), true) + tuple(be32(2) + r.null + be32(8), true);
        };
        exchange(fd, id(s) + curname("c") + open_msg + eot, eot, "the OPEN");
        exchange(fd, id(s) + r.ret_type + nfetch(4096, 0) + eot, two() + done(2) + eot, "a plain cursor");
        exchange(fd, id(s) + close_msg + scroll + open_msg + eot, eot, "a scroll cursor");
        exchange(fd, id(s) + r.ret_type + sfetch(3, 0, 4096) + eot, two() + hex("0019 00000001") + eot,
                 "rows held since the OPEN");
        exchange(fd, id(s) + close_msg + eot, eot, "closed");
    }
    // Asked for as INTEGER before a SET asked for in its own image (as a client's binary
    // hosts ask): the image starts right after the four bytes, the golden image of the SET
    // of 1, 2, 3 with this database's type id.
    must_run(fd, "CREATE TABLE ds (c cents, s SET(INTEGER NOT NULL))");
    must_run(fd, "INSERT INTO ds VALUES (250, SET{1, 2, 3})");
    const int s2 = prepared(fd, "SELECT c, s FROM ds");
    ASSERT_GT(s2, 0);
    const bytes as_image = hex("0064 0000 0002 0002 00000004 802C") + counted("") + counted("set(integer not null)") +
                           be32(120);
    const bytes set3 = srv_coll::retyped(srv_coll::image("coll_set3", true), true, {2001});
    exchange(fd, id(s2) + curname("d") + open_msg + eot, eot, "the OPEN");
    exchange(fd, id(s2) + as_image + nfetch(4096, 0) + eot, tuple(hex("000000FA") + set3, true) + done(1) + eot,
             "the distinct value, then the image");
}

TEST_F(SqlCursor, PutRowsAtBothRowSizeForms)
{
    for (const peer &p : peers) {
        SCOPED_TRACE(p.name);
        int fd = open(p.opts);
        ASSERT_GE(fd, 0);
        must_run(fd, "CREATE TABLE p (k INTEGER UNIQUE, c CHAR(4))", p.ext);
        const int s = prepared(fd, "INSERT INTO p VALUES (?, ?)", p.ext);
        ASSERT_GT(s, 0);
        exchange(fd, id(s) + curname("ins") + open_msg + eot, eot, "the insert cursor's OPEN", p.ext);
        auto put = [&](int size, const std::vector<bytes> &rs) {
            bytes b = hex("0011") + (p.put_long ? be32(size) : be16(size)) + be16(static_cast<int>(rs.size()));
            for (const bytes &r : rs)
                b += r + (r.size() % 2 ? bytes(1, '\0') : "");
            return b;
        };
        auto row = [](int k, const bytes &c) { return be32(k) + c + bytes(4 - c.size(), ' '); };
        exchange(fd, id(s) + put(8, {row(1, "one"), row(2, "two"), row(3, "thre")}) + put(8, {row(4, "four")}) + eot,
                 done(3, 3) + done(1, 4) + eot, "two PUTs, SQ_DONE each", p.ext);
        // The third row repeats key 1: the two before it stay, the one after it is dropped.
        reply_read r = ask(fd, id(s) + put(8, {row(5, "five"), row(6, "six"), row(1, "dup"), row(7, "sev")}) + eot, p.ext);
        ASSERT_EQ(r.codes(), "18 12") << to_hex(r.raw);
        EXPECT_EQ(long_at(r.msgs[0].body, 0), 2) << "rows put";
        EXPECT_EQ(short_at(r.msgs[0].body, 4), -239) << "a unique value";
        exchange(fd, id(s) + put(6, {bytes(6, 'x')}) + eot,
                 hex("000D FEE6 0000 0000") + counted("rows of 6 bytes for an insert whose rows have 8") + eot,
                 "a row size that is not the described one", p.ext);
        reply_read sum = ask(fd, hex("0001 0000") + counted("SELECT count(*), sum(k) FROM p") + hex("0016 0010 000B") + eot,
                             p.ext);
        ASSERT_GE(sum.msgs.size(), 2u);
        ASSERT_EQ(sum.msgs[1].code, SQ_TUPLE) << to_hex(sum.raw);
        const bytes data = sum.msgs[1].body.substr(p.ext ? 6 : 4);
        // count(*) travels as INTEGER, sum(k) as DECIMAL(32,0).
        EXPECT_EQ(to_hex(data.substr(0, 6)), "00000006C115") << to_hex(data);
        restart();
    }
}

TEST_F(SqlCursor, PutRowsOfVaryingSizeAndOfConstants)
{
    int fd = open({});
    ASSERT_GE(fd, 0);
    must_run(fd, "CREATE TABLE v (k INTEGER, s VARCHAR(10), d DATE, m DECIMAL(6,2))");
    const int s = prepared(fd, "INSERT INTO v VALUES (?, ?, ?, ?)");
    ASSERT_GT(s, 0);
    // Described 4 + 11 + 4 + 4 = 23 bytes; a VARCHAR at its actual length makes a row shorter,
    // sent alone.  DATE 2000-01-01 is day 36525; DECIMAL 12.34 packs as C1 0C 22 00.
    const bytes r1 = be32(1) + hex("02 6162") + be32(36525) + hex("C10C2200");
    const bytes r2 = be32(2) + hex("00") + hex("80000000") + hex("00000000");
    auto put1 = [](const bytes &r) {
        return hex("0011") + be32(static_cast<int64_t>(r.size())) + hex("0001") + r + (r.size() % 2 ? bytes(1, '\0') : "");
    };
    exchange(fd, id(s) + put1(r1) + put1(r2) + eot, done(1, 1) + done(1, 2) + eot, "one row a PUT");
    const int q = prepared(fd, "SELECT k, s, d, m FROM v ORDER BY k");
    exchange(fd, id(q) + open_msg + nfetch(4096, 0) + eot,
             tuple(r1, true) + tuple(be32(2) + hex("00") + hex("80000000") + hex("00000000"), true) + done(2) + hex("000A") + eot,
             "the rows back as they went in: the date, the decimal, the empty text and the NULLs");
    exchange(fd, id(s) + put1(be32(3) + hex("0B") + bytes(5, 'z') + be32(0) + hex("C10C2200")) + eot,
             hex("0012 00000000 FEE6 0000 0000") + counted("a VARCHAR of 11 bytes for at most 10") + eot,
             "a row whose VARCHAR is longer than its column: SQ_PUTERR, no row put");
    exchange(fd, id(s) + put1(bytes(24, '\0')) + eot,
             hex("000D FEE6 0000 0000") + counted("rows of 24 bytes for an insert whose rows have 23") + eot,
             "a row longer than the described size");
    // An INSERT of constants: a row size of 0 and the number of rows.
    const int c = prepared(fd, "INSERT INTO v (k) VALUES (9)");
    exchange(fd, id(c) + hex("0011 00000000 0003") + eot, done(3, 5) + eot, "three rows of constants");
    // Rows alone that were held back go in, and are answered, before a PUT whose size is
    // refused; the PUT after it is dropped.
    exchange(fd, id(s) + put1(r1) + put1(r2) + put1(bytes(24, '\0')) + put1(r1) + eot,
             done(1, 6) + done(1, 7) + hex("000D FEE6 0000 0000") +
                 counted("rows of 24 bytes for an insert whose rows have 23") + eot,
             "two rows, then a size that is not the described one");
}

// Rows of varying size, one a PUT, may go into the table several to a statement: every
// PUT still answers as if its row went in alone (SQ_DONE with its own rowid), and the
// first row that fails ends the batch with the rows before it kept, whether the failing
// row is inside a group of rows or alone, and whether the table takes groups at all.
TEST_F(SqlCursor, PutRowsOneAPutAnswerEachAsAlone)
{
    struct row {
        const char *why;
        std::vector<const char *> create;   // the table g and anything beside it
        const char *insert;
        int rows;             // keys 1..rows, and key 1 again at row index `at` (-1: none)
        int at;
        int first_rowid;      // the rowid of key 1; later keys count up from it
        bool in_transaction;
    };
    const row rows[] = {
        {"75 rows: groups of 32 and 4, three alone", {"CREATE TABLE g (k INTEGER UNIQUE, s VARCHAR(10))"},
         "INSERT INTO g VALUES (?, ?)", 75, -1, 1, false},
        {"295 rows: a group of each size, three alone", {"CREATE TABLE g (k INTEGER UNIQUE, s VARCHAR(10))"},
         "INSERT INTO g VALUES (?, ?)", 295, -1, 1, false},
        {"a repeated key inside the second group", {"CREATE TABLE g (k INTEGER UNIQUE, s VARCHAR(10))"},
         "INSERT INTO g VALUES (?, ?)", 70, 40, 1, false},
        {"a repeated key inside the largest group", {"CREATE TABLE g (k INTEGER UNIQUE, s VARCHAR(10))"},
         "INSERT INTO g VALUES (?, ?)", 300, 200, 1, false},
        {"a repeated key inside the smallest group after the larger ones",
         {"CREATE TABLE g (k INTEGER UNIQUE, s VARCHAR(10))"}, "INSERT INTO g VALUES (?, ?)", 295, 290, 1, false},
        {"a repeated key inside a group, in a transaction", {"CREATE TABLE g (k INTEGER UNIQUE, s VARCHAR(10))"},
         "insert into g values (?, ?);", 80, 66, 1, true},
        {"a repeated key among the rows alone", {"CREATE TABLE g (k INTEGER UNIQUE, s VARCHAR(10))"},
         "INSERT INTO g (k, s) VALUES (?, ?)", 75, 73, 1, false},
        {"a table with a trigger",
         {"CREATE TABLE g (k INTEGER UNIQUE, s VARCHAR(10))", "CREATE TABLE glog (k INTEGER)",
          "CREATE TRIGGER gt AFTER INSERT ON g BEGIN INSERT INTO glog VALUES (new.k); END"},
         "INSERT INTO g VALUES (?, ?)", 70, 50, 1, false},
        {"a key that is the rowid", {"CREATE TABLE g (k INTEGER PRIMARY KEY, s VARCHAR(10))"},
         "INSERT INTO g VALUES (? + 100, ?)", 70, -1, 101, false},
        {"rows after rows already there",
         {"CREATE TABLE g (k INTEGER UNIQUE, s VARCHAR(10))", "INSERT INTO g VALUES (-1, 'x'), (-2, 'y')"},
         "INSERT INTO g VALUES (?, ?)", 72, -1, 3, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        int fd = open({});
        ASSERT_GE(fd, 0);
        for (const char *text : r.create)
            must_run(fd, text);
        if (r.in_transaction)
            must_run(fd, "BEGIN WORK");
        const int s = prepared(fd, r.insert);
        ASSERT_GT(s, 0);
        bytes batch = id(s);
        for (int i = 0; i < r.rows; ++i) {
            const int k = i == r.at ? 1 : i + 1;
            const bytes text = "r" + std::to_string(k);
            const bytes one = be32(k) + bytes(1, static_cast<char>(text.size())) + text;
            batch += hex("0011") + be32(static_cast<int64_t>(one.size())) + hex("0001") + one +
                     (one.size() % 2 ? bytes(1, '\0') : "");
        }
        reply_read got = ask(fd, batch + hex("000C"));
        const int put = r.at < 0 ? r.rows : r.at;
        bytes want;
        for (int i = 0; i < put; ++i)
            want += done(1, r.first_rowid + i);
        ASSERT_GE(got.raw.size(), want.size()) << to_hex(got.raw);
        EXPECT_EQ(to_hex(got.raw.substr(0, want.size())), to_hex(want));
        ASSERT_EQ(got.msgs.size(), static_cast<size_t>(put) + (r.at < 0 ? 1 : 2)) << to_hex(got.raw);
        if (r.at >= 0) {
            const message &e = got.msgs[static_cast<size_t>(put)];
            EXPECT_EQ(e.code, SQ_PUTERR);
            EXPECT_EQ(long_at(e.body, 0), 0) << "rows put by the failing PUT";
            EXPECT_EQ(short_at(e.body, 4), -239) << "a unique value";
        }
        if (r.in_transaction)
            must_run(fd, "COMMIT WORK");
        reply_read sum = ask(fd, hex("0001 0000") + counted("SELECT count(*) FROM g WHERE k > 0") + hex("0016 0010 000B") +
                                     eot);
        ASSERT_GE(sum.msgs.size(), 2u);
        ASSERT_EQ(sum.msgs[1].code, SQ_TUPLE) << to_hex(sum.raw);
        // The count, an INTEGER.
        EXPECT_EQ(long_at(sum.msgs[1].body, 6), put) << to_hex(sum.msgs[1].body);
        restart();
    }
}

TEST_F(SqlCursor, DropRowClosesInTheMiddleOfATuple)
{
    const std::string rules = write_file("faults", "drop row 3\n");
    int fd = open({"--fault", rules});
    ASSERT_GE(fd, 0);
    const int s = five_rows(fd, true);
    ASSERT_GT(s, 0);
    ASSERT_TRUE(raw_send(fd, id(s) + open_msg + nfetch(4096, 0) + eot));
    const bytes whole = tuples(1, 3, true);
    const bytes got = raw_recv(fd, whole.size() + 64, 3000);
    // Two tuples and part of the third, then the end of the connection: a reader sees a
    // short tuple at the end of the stream, not a wait for more.
    const size_t two = tuples(1, 2, true).size();
    ASSERT_GT(got.size(), two) << to_hex(got);
    EXPECT_LT(got.size(), whole.size()) << to_hex(got);
    EXPECT_EQ(to_hex(got), to_hex(whole.substr(0, got.size())));
    EXPECT_TRUE(raw_closed(fd, 3000));
}

} // namespace
