// Cursors FOR UPDATE and FOR READ ONLY, and UPDATE and DELETE WHERE CURRENT OF, against the
// program over raw sockets: the clauses a SELECT may end with, one row a fetch of a cursor
// FOR UPDATE, and the current row changed after the first, a middle and the last row, and
// refused where the cursor stands on none or is not one that updates.
#include "sqli_batch.h"

namespace {

using namespace srv_test;

bytes id(int n) { return hex("0004") + be16(n); }
bytes nfetch(int buffer, int array) { return hex("0009") + be16(buffer) + be16(array); }
bytes curname(const bytes &n) { return hex("0003") + counted(n); }
const bytes open_msg = hex("0006"), close_msg = hex("000A"), execute = hex("0007"), hold = hex("002B");

class SqlCurrent : public Server {
protected:
    // A connection to database "stores" of the server (started at the first call); -1 when
    // the login fails.
    int connection()
    {
        if (port_ <= 0)
            port_ = start({});
        if (port_ <= 0)
            return -1;
        int fd = connect_to(port_);
        bytes r = load_fixture("binary_request").data;
        if (fd < 0 || !raw_send(fd, session_header(r.size(), false) + r))
            return -1;
        return raw_reply(fd).type == 2 ? fd : -1;
    }
    reply_read ask(int fd, const bytes &batch)
    {
        EXPECT_TRUE(raw_send(fd, batch));
        return read_reply(fd);
    }
    void must_run(int fd, const bytes &text)
    {
        reply_read r = ask(fd, run(text));
        EXPECT_EQ(r.error(), 0) << text << ": " << to_hex(r.raw);
    }
    // Prepares text: the statement id (-1 after an error, *error its number).
    int prepared(int fd, const bytes &text, int *error = nullptr, int *type = nullptr)
    {
        reply_read r = ask(fd, prepare(text));
        if (error != nullptr)
            *error = r.error();
        if (r.codes() != "8 15 12")
            return -1;
        if (type != nullptr)
            *type = short_at(r.msgs[0].body, 0);
        return short_at(r.msgs[0].body, 2);
    }
    // Runs a prepared statement: its error number, or 0 with *rows the rows it changed.
    int executed(int fd, int stmt, int *rows = nullptr)
    {
        reply_read r = ask(fd, id(stmt) + execute + eot);
        if (r.error() == 0 && rows != nullptr && r.msgs.size() >= 2 && r.msgs[0].code == SQ_DONE)
            *rows = long_at(r.msgs[0].body, 2);
        return r.error();
    }
    // One fetch: the first INTEGER of each row it sends, and whether it reached the end.
    std::vector<int32_t> fetched(int fd, int stmt, bool *end = nullptr, int buffer = 32000)
    {
        reply_read r = ask(fd, id(stmt) + nfetch(buffer, 0) + eot);
        std::vector<int32_t> keys;
        for (const message &m : r.msgs)
            if (m.code == SQ_TUPLE)
                keys.push_back(long_at(m.body, 6));
        if (end != nullptr)
            *end = r.codes().find("15") != std::string::npos;
        EXPECT_EQ(r.error(), 0) << to_hex(r.raw);
        return keys;
    }
    // The rows of t as "k:c,k:c".
    std::string rows_of(int fd, const bytes &table = "t")
    {
        reply_read r = ask(fd, hex("0001 0000") +
                                   counted("SELECT group_concat(k || ':' || trim(c), ',') FROM (SELECT k, c FROM " +
                                           table + " ORDER BY k)") +
                                   hex("0016 0010 000B") + eot);
        for (const message &m : r.msgs)
            if (m.code == SQ_TUPLE)
                return m.body.substr(7, static_cast<size_t>(static_cast<unsigned char>(m.body[6])));
        return "?";
    }
    void five_rows(int fd, const bytes &table = "t")
    {
        must_run(fd, "CREATE TABLE " + table + " (k INTEGER, c CHAR(3))");
        must_run(fd, "INSERT INTO " + table + " VALUES (1, 'a'), (2, 'b'), (3, 'c'), (4, 'd'), (5, 'e')");
    }
    int port_ = -1;
};

TEST_F(SqlCurrent, ForClausesAreTakenOffTheSelect)
{
    int fd = connection();
    ASSERT_GE(fd, 0);
    five_rows(fd);
    struct row {
        const char *text;
        int type;
        size_t rows_a_fetch;   // under a buffer of 32000 bytes
    } rows[] = {
        {"SELECT k, c FROM t ORDER BY k FOR UPDATE", 2, 1},
        {"SELECT k, c FROM t ORDER BY k for update of k, c", 2, 1},
        {"SELECT k, c FROM t ORDER BY k FOR UPDATE;", 2, 1},
        {"SELECT k, c FROM t ORDER BY k FOR READ ONLY", 2, 5},
        {"SELECT k, c FROM t WHERE c <> 'for update' ORDER BY k", 2, 5},
        {"SELECT k, c FROM t ORDER BY k -- FOR UPDATE", 2, 5},
        // FOR UPDATE of more than one table: taken off, but its rows come as any cursor's.
        {"SELECT t.k, u.c FROM t, t AS u WHERE u.k = t.k ORDER BY t.k FOR UPDATE", 2, 5},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.text);
        int type = 0, error = 0;
        const int s = prepared(fd, r.text, &error, &type);
        ASSERT_GT(s, 0) << error;
        EXPECT_EQ(type, r.type);
        ASSERT_EQ(ask(fd, id(s) + curname("c1") + open_msg + eot).error(), 0);
        std::vector<int32_t> all;
        bool end = false;
        for (int i = 0; i < 10 && !end; ++i) {
            const std::vector<int32_t> keys = fetched(fd, s, &end);
            if (i == 0) {
                EXPECT_EQ(keys.size(), r.rows_a_fetch);
            }
            EXPECT_LE(keys.size(), r.rows_a_fetch);
            all.insert(all.end(), keys.begin(), keys.end());
        }
        EXPECT_TRUE(end);
        EXPECT_EQ(all, (std::vector<int32_t>{1, 2, 3, 4, 5}));
        ask(fd, id(s) + close_msg + hex("000B") + eot);
    }
    // Before INTO TEMP: the SELECT INTO TEMP of its rows.
    int type = 0;
    for (const char *text : {"SELECT k, c FROM t FOR READ ONLY INTO TEMP x", "SELECT k, c FROM t FOR UPDATE INTO TEMP y"}) {
        SCOPED_TRACE(text);
        const int s = prepared(fd, text, nullptr, &type);
        ASSERT_GT(s, 0);
        EXPECT_EQ(type, 3);
        int rows = 0;
        EXPECT_EQ(executed(fd, s, &rows), 0);
        EXPECT_EQ(rows, 5);
    }
    EXPECT_EQ(rows_of(fd, "x"), "1:a,2:b,3:c,4:d,5:e");
}

TEST_F(SqlCurrent, UpdateAndDeleteWhereCurrentOf)
{
    int fd = connection();
    ASSERT_GE(fd, 0);
    five_rows(fd);
    five_rows(fd, "other");
    const int s = prepared(fd, "SELECT k, c FROM t ORDER BY k FOR UPDATE");
    const int up = prepared(fd, "UPDATE t SET c = 'X' WHERE CURRENT OF c1");
    const int del = prepared(fd, "DELETE FROM t WHERE CURRENT OF c1;");
    const int elsewhere = prepared(fd, "UPDATE other SET c = 'Z' WHERE CURRENT OF c1");
    const int plain = prepared(fd, "SELECT k, c FROM t ORDER BY k");
    const int up_plain = prepared(fd, "UPDATE t SET c = 'P' WHERE CURRENT OF c2");
    const int join = prepared(fd, "SELECT t.k FROM t, other WHERE other.k = t.k ORDER BY t.k FOR UPDATE");
    const int up_join = prepared(fd, "UPDATE t SET c = 'J' WHERE CURRENT OF c3");
    ASSERT_GT(s, 0);
    ASSERT_GT(up, 0);
    ASSERT_GT(del, 0);
    ASSERT_GT(elsewhere, 0);
    ASSERT_GT(up_plain, 0);
    ASSERT_GT(up_join, 0);
    ASSERT_EQ(ask(fd, id(plain) + curname("c2") + open_msg + eot).error(), 0);
    ASSERT_EQ(ask(fd, id(join) + curname("c3") + open_msg + eot).error(), 0);
    EXPECT_EQ(fetched(fd, plain).size(), 5u);
    EXPECT_EQ(fetched(fd, join).size(), 5u);
    struct step {
        const char *why;
        int stmt;        // executed; 0: a fetch of the cursor
        int want;        // the error number, or the rows changed (0 or 1); a fetch: the row's key
    };
    const step steps[] = {
        {"before the cursor is open", up, -259},
        {"opened", -1, 0},
        {"before the first fetch", up, -266},
        {"the first row", 0, 1},
        {"the first row updated", up, 1},
        {"the first row updated once more", up, 1},
        {"the second row", 0, 2},
        {"the third row", 0, 3},
        {"a middle row deleted", del, 1},
        {"after its delete: no current row", up, -266},
        {"nor for a second delete", del, -266},
        {"the fourth row", 0, 4},
        {"another table than the cursor's", elsewhere, -267},
        {"a cursor not FOR UPDATE", up_plain, -265},
        {"a cursor FOR UPDATE over a join", up_join, -265},
        {"the last row", 0, 5},
        {"the last row updated", up, 1},
        {"the end", 0, 0},
        {"after the end", up, -266},
        {"closed", -2, 0},
        {"on the closed cursor", del, -259},
    };
    for (const step &st : steps) {
        SCOPED_TRACE(st.why);
        if (st.stmt == -1) {
            ASSERT_EQ(ask(fd, id(s) + curname("c1") + open_msg + eot).error(), 0);
        } else if (st.stmt == -2) {
            ASSERT_EQ(ask(fd, id(s) + close_msg + eot).error(), 0);
        } else if (st.stmt == 0) {
            bool end = false;
            const std::vector<int32_t> keys = fetched(fd, s, &end);
            if (st.want == 0) {
                EXPECT_TRUE(end);
                EXPECT_TRUE(keys.empty());
            } else {
                EXPECT_EQ(keys, std::vector<int32_t>{st.want});
            }
        } else {
            int rows = -1;
            const int e = executed(fd, st.stmt, &rows);
            EXPECT_EQ(st.want < 0 ? e : rows, st.want) << "error " << e;
        }
    }
    EXPECT_EQ(rows_of(fd), "1:X,2:b,4:d,5:X");
    EXPECT_EQ(rows_of(fd, "other"), "1:a,2:b,3:c,4:d,5:e");

    // Another connection has no cursor of that name.
    ASSERT_EQ(ask(fd, id(s) + curname("c1") + open_msg + eot).error(), 0);
    EXPECT_EQ(fetched(fd, s), std::vector<int32_t>{1});
    int fd2 = connection();
    ASSERT_GE(fd2, 0);
    const int up2 = prepared(fd2, "UPDATE t SET c = 'Q' WHERE CURRENT OF c1");
    ASSERT_GT(up2, 0);
    EXPECT_EQ(executed(fd2, up2), -259);
    EXPECT_EQ(rows_of(fd2), "1:X,2:b,4:d,5:X");
}

TEST_F(SqlCurrent, ClausesThatAreNotOneAreNeverTakenForOne)
{
    int fd = connection();
    ASSERT_GE(fd, 0);
    five_rows(fd);
    const int s = prepared(fd, "SELECT k, c FROM t ORDER BY k FOR UPDATE");
    ASSERT_GT(s, 0);
    ASSERT_EQ(ask(fd, id(s) + curname("c1") + open_msg + eot).error(), 0);
    EXPECT_EQ(fetched(fd, s), std::vector<int32_t>{1});
    struct row {
        std::string text;
        int error;   // of the prepare, or 0 with rows changed
        int rows;
    } rows[] = {
        {"UPDATE t SET c = 'Y' WHERE CURRENT OF", -201, 0},
        {"UPDATE t SET c = 'Y' WHERE CURRENT OF " + std::string(129, 'n'), -201, 0},
        {"UPDATE t SET c = 'Y' WHERE CURRENT OF \"c\x01\"", -201, 0},
        {"UPDATE t SET c = c WHERE c = 'WHERE CURRENT OF c1'", 0, 0},
        {"UPDATE t SET c = c WHERE k = 9 /* WHERE CURRENT OF c1 */", 0, 0},
        {"DELETE FROM t WHERE CURRENT OF C1", -259, 0},   // names are compared as sent
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.text);
        int error = 0;
        const int u = prepared(fd, r.text, &error);
        if (r.error == -201) {
            EXPECT_EQ(u, -1);
            EXPECT_EQ(error, -201);
            continue;
        }
        ASSERT_GT(u, 0) << error;
        int changed = -1;
        EXPECT_EQ(executed(fd, u, &changed), r.error);
        if (r.error == 0) {
            EXPECT_EQ(changed, r.rows);
        }
    }
    EXPECT_EQ(rows_of(fd), "1:a,2:b,3:c,4:d,5:e");
}

TEST_F(SqlCurrent, AHoldCursorForUpdateAcrossCommit)
{
    int fd = connection();
    ASSERT_GE(fd, 0);
    five_rows(fd);
    const int s = prepared(fd, "SELECT k, c FROM t ORDER BY k FOR UPDATE");
    const int up = prepared(fd, "UPDATE t SET c = 'H' WHERE CURRENT OF held");
    ASSERT_GT(s, 0);
    ASSERT_GT(up, 0);
    must_run(fd, "BEGIN WORK");
    ASSERT_EQ(ask(fd, id(s) + curname("held") + hold + open_msg + eot).error(), 0);
    EXPECT_EQ(fetched(fd, s), std::vector<int32_t>{1});
    EXPECT_EQ(executed(fd, up), 0);
    must_run(fd, "COMMIT WORK");
    EXPECT_EQ(executed(fd, up), 0) << "still on its row";
    EXPECT_EQ(fetched(fd, s), std::vector<int32_t>{2});
    EXPECT_EQ(executed(fd, up), 0);
    EXPECT_EQ(rows_of(fd), "1:H,2:H,3:c,4:d,5:e");
}

} // namespace
