// Insert cursors against the stand-in server: rows PUT and FLUSHed read back from the
// server's database file and the rows waiting at COMMIT sent before it and dropped at
// ROLLBACK, both at internal version 311 and at an older server; the SERIAL8 value of the
// last row; a constraint failure inside a batch reported with the rows that went in; and a
// connection dropped during a batch.
#include "standin_fixture.h"

#include "standin_dbfile.h"

#include <string>
#include <vector>

#include "int8.h"
#include "sqlcursor.h"
#include "sqlrt/wire/sqli_msgcodes.h"
#include "sqlrt/sqli_put.h"
#include "sqlrt/wire/sqli_reply.h"
#include "sqlrt/wire/sqli_requests.h"
#include "sqlrt/sqli_stmt_table.h"

namespace {

using namespace standin_test;

// The server at internal version 311 and an older one (internal version 0, "7.31").
struct server_profile {
    const char *what;
    std::vector<std::string> options;
};
const server_profile server_profiles[] = {{"N 311", {}},
                                          {"N 0, 7.31", {"--version-number", "0", "--version-text", "7.31"}}};

class PutE2e : public fixture {
protected:
    void begin(const std::string &faults = {}, const std::vector<std::string> &options = {})
    {
        start(options, faults);
        void *u = vlm_alloc_conn_user(user, password);
        ASSERT_EQ(sqli_connect_open(1, SQLI_CONNECT_NAMED, "puts@velmsrv", "c1", u, 0), 0) << sqlcode();
        vlm_free_conn_user(&u);
    }
    void TearDown() override
    {
        // After end_round the runtime is detached: nothing may call into it until the next start.
        if (attached && sqli_cur_conn(rt_check_sqli()) != nullptr) {
            sqli_connect_close(3, nullptr, SQLI_CLOSE_ORDERLY, 0);
        }
        fixture::TearDown();
    }
    // Ends one round of a table of server profiles, for the next to start.
    void end_round()
    {
        TearDown();
        pid = -1;
        attached = false;
    }
    fs::path db_path() const { return dir / "data" / "puts.db"; }

    // An insert cursor over the text with the inputs, declared and opened; null on failure.
    static vlm_cursor_t *open_insert(const char *name, const char *text, sqlda *inputs)
    {
        vlm_cursor_t *c = declare(name, text, inputs);
        if (c == nullptr || sqli_curs_open(1, c, nullptr, nullptr, nullptr, 0, 0) != 0)
            return nullptr;
        return c;
    }
    // ROLLBACK WORK as a request of its own.
    static int32_t rollback()
    {
        sqlitcb *s = rt_check_sqli();
        _sqclrca(s);
        _sqs_rbwork(s);
        _vlm_cursor none{};
        sqli_roundtrip(&none, 0, s);
        return sqlcode();
    }
};

// An INTEGER and a CHAR(10) input.
struct row_inputs {
    int32_t k = 0;
    char name[11] = {};
    sqlvar_struct vars[2]{};
    sqlda desc{};
    row_inputs()
    {
        vars[0].sqltype = CINTTYPE;
        vars[0].sqllen = 4;
        vars[0].sqldata = reinterpret_cast<char *>(&k);
        vars[1].sqltype = CCHARTYPE;
        vars[1].sqllen = sizeof name;
        vars[1].sqldata = name;
        desc.sqld = 2;
        desc.sqlvar = vars;
    }
    void set(int32_t key, const std::string &text)
    {
        k = key;
        std::snprintf(name, sizeof name, "%s", text.c_str());
    }
};

TEST_F(PutE2e, RowsPutAndFlushedAreInTheTable)
{
    for (const server_profile &p : server_profiles) {
        SCOPED_TRACE(p.what);
        begin({}, p.options);
        ASSERT_EQ(run("create table t (k integer, name char(10))"), 0) << sqlcode();
        row_inputs in;
        vlm_cursor_t *c = open_insert("ic", "insert into t values (?, ?)", &in.desc);
        ASSERT_NE(c, nullptr) << sqlcode();
        const int n = 300;   // more than one buffer of rows
        for (int i = 1; i <= n; ++i) {
            in.set(i, "row" + std::to_string(i));
            ASSERT_EQ(sqli_curs_put(1, c, nullptr, nullptr), 0) << i << ": " << sqlcode();
        }
        ASSERT_EQ(sqli_curs_flush(1, c), 0) << sqlcode();
        EXPECT_EQ(sqli_put_waiting(c), 0);
        ASSERT_EQ(sqli_curs_close(1, c), 0) << sqlcode();

        db_file db(db_path());
        ASSERT_TRUE(db.ok());
        EXPECT_EQ(db.one("select count(*) from t"), std::to_string(n));
        EXPECT_EQ(db.one("select count(distinct k) from t"), std::to_string(n));
        EXPECT_EQ(db.one("select sum(k) from t"), std::to_string(n * (n + 1) / 2));
        EXPECT_EQ(db.one("select name from t where k = 17"), "row17");
        EXPECT_EQ(db.one("select count(*) from t where name <> 'row' || k"), "0") << "every row whole";
        end_round();
    }
}

TEST_F(PutE2e, Serial8OfTheLastInsert)
{
    begin();
    ASSERT_EQ(run("create table s (id serial8, v integer)"), 0) << sqlcode();
    int32_t v = 5;
    sqlvar_struct vars[2]{};
    int16_t null_id = -1;
    int32_t none = 0;
    vars[0].sqltype = CINTTYPE;
    vars[0].sqllen = 4;
    vars[0].sqldata = reinterpret_cast<char *>(&none);
    vars[0].sqlind = &null_id;
    vars[1].sqltype = CINTTYPE;
    vars[1].sqllen = 4;
    vars[1].sqldata = reinterpret_cast<char *>(&v);
    sqlda in{};
    in.sqld = 2;
    in.sqlvar = vars;
    vlm_cursor_t *c = open_insert("sc", "insert into s values (?, ?)", &in);
    ASSERT_NE(c, nullptr) << sqlcode();
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(sqli_curs_put(1, c, nullptr, nullptr), 0) << sqlcode();
    ASSERT_EQ(sqli_curs_flush(1, c), 0) << sqlcode();
    vlm_int8_t got{};
    vlm_getserial8(&got);
    int32_t value = 0;
    ASSERT_EQ(vlm_int8tolong(&got, &value), 0);
    EXPECT_EQ(value, 3) << "the third row's value";
    db_file db(db_path());
    EXPECT_EQ(db.one("select max(id) from s"), "3");
    // The declared cursor refers to the items above: it is freed while they still exist.
    EXPECT_EQ(sqli_curs_close(1, c), 0) << sqlcode();
    EXPECT_EQ(sqli_curs_free(1, c), 0) << sqlcode();
}

TEST_F(PutE2e, CommitSendsWaitingRowsAndRollbackDropsThem)
{
    for (const server_profile &p : server_profiles) {
        SCOPED_TRACE(p.what);
        begin({}, p.options);
        ASSERT_EQ(run("create table t (k integer, name char(10))"), 0) << sqlcode();
        row_inputs in;
        for (int kind : {SQC_STMT_COMMIT, SQC_STMT_ROLLBACK}) {
            ASSERT_EQ(request(SQ_BEGIN), 0) << sqlcode();
            vlm_cursor_t *c = open_insert(kind == SQC_STMT_COMMIT ? "kept" : "dropped", "insert into t values (?, ?)", &in.desc);
            ASSERT_NE(c, nullptr) << sqlcode();
            for (int i = 1; i <= 2; ++i) {
                in.set(kind * 10 + i, "w");
                ASSERT_EQ(sqli_curs_put(1, c, nullptr, nullptr), 0) << sqlcode();
            }
            ASSERT_EQ(sqli_put_waiting(c), 2);
            EXPECT_EQ(sqli_curs_txend(kind, rt_check_sqli()), 0) << sqlcode();
            EXPECT_EQ(sqli_put_waiting(c), 0);
            ASSERT_EQ(kind == SQC_STMT_COMMIT ? request(SQ_CMMTWORK) : rollback(), 0) << sqlcode();
        }
        db_file db(db_path());
        EXPECT_EQ(db.one("select group_concat(k) from (select k from t order by k)"), "351,352");
        end_round();
    }
}

TEST_F(PutE2e, ConstraintFailureReportsTheRowsThatWentIn)
{
    begin();
    ASSERT_EQ(run("create table u (k integer primary key, name char(10))"), 0) << sqlcode();
    ASSERT_EQ(run("insert into u values (3, 'taken')"), 0) << sqlcode();
    row_inputs in;
    vlm_cursor_t *c = open_insert("uc", "insert into u values (?, ?)", &in.desc);
    ASSERT_NE(c, nullptr) << sqlcode();
    for (int k : {1, 2, 3, 4}) {
        in.set(k, "new");
        ASSERT_EQ(sqli_curs_put(1, c, nullptr, nullptr), 0) << sqlcode();
    }
    EXPECT_LT(sqli_curs_flush(1, c), 0);
    EXPECT_EQ(fnsqlca()->sqlerrd[2], 2) << "the two rows before the duplicate";
    db_file db(db_path());
    EXPECT_EQ(db.one("select group_concat(k) from (select k from u order by k)"), "1,2,3");
    EXPECT_EQ(db.one("select name from u where k = 3"), "taken");
}

TEST_F(PutE2e, DropDuringABatchThenConnectAgain)
{
    // The session's bytes out of the server: the connection is dropped 8 bytes into the
    // SQ_DONE that answers the first batch of rows (bytes 136 to 153), after the CREATE
    // TABLE, the prepare and the OPEN were answered whole.
    begin("on puts close at 144\n");
    ASSERT_EQ(run("create table t (k integer, name char(10))"), 0) << sqlcode();
    row_inputs in;
    vlm_cursor_t *c = open_insert("ic", "insert into t values (?, ?)", &in.desc);
    ASSERT_NE(c, nullptr) << sqlcode();
    in.set(1, "one");
    ASSERT_EQ(sqli_curs_put(1, c, nullptr, nullptr), 0) << sqlcode();
    const int32_t rc = sqli_curs_flush(1, c);
    EXPECT_EQ(rc, -25580) << "a network error of the association";
    EXPECT_EQ(sqli_cur_conn(rt_check_sqli()), nullptr) << "the dropped connection is gone";

    void *u = vlm_alloc_conn_user(user, password);
    EXPECT_EQ(sqli_connect_open(1, SQLI_CONNECT_NAMED, "other@velmsrv", "c2", u, 0), 0) << sqlcode();
    vlm_free_conn_user(&u);
    EXPECT_EQ(run("create table t (a integer)"), 0) << sqlcode();
}

} // namespace
