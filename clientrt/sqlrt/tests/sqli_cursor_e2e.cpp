// The cursor statements against the stand-in server: DECLARE, OPEN, CLOSE and FREE of a
// cursor of the statement table; a server error at OPEN that leaves the cursor to be opened
// again; an auto-freed cursor, which the server frees at its CLOSE and the client forgets;
// a cursor WITH HOLD that stays open across COMMIT while the others are closed; and an OPEN
// under OPTOFC that sends nothing.
#include "standin_fixture.h"

#include <cstdlib>
#include <string>

#include "sqlcursor.h"
#include "sqlrt/wire/sqli_msgcodes.h"
#include "sqlrt/wire/sqli_reply.h"
#include "sqlrt/wire/sqli_requests.h"
#include "sqlrt/sqli_stmt.h"
#include "sqlrt/sqli_stmt_table.h"

namespace {

using namespace standin_test;

class CursorE2e : public table_fixture {
protected:
    void SetUp() override { start_with_table({1, 2, 3}); }

    // The next rows of the cursor's statement, asked for directly: the sqlcode, the rows in
    // the cursor's buffer.
    static int32_t fetch_rows(vlm_cursor_t *c)
    {
        sqlitcb *s = rt_check_sqli();
        _sqclrca(s);
        c->_SQCtcount = 0;
        c->_SQCtuple = c->_SQCtbuf;
        _sqs_id(c->_SQCsqlid, s);
        _sqs_fetch(4096, s);
        sqli_roundtrip(c, 0, s);
        return sqlcode();
    }
};

TEST_F(CursorE2e, DeclareOpenCloseFree)
{
    vlm_cursor_t *c = declare("Curs", "select a from t");
    ASSERT_NE(c, nullptr) << sqlcode();
    EXPECT_EQ(sqli_curs_locate(1, "curs", 0), c) << "one entry whatever the case";
    ASSERT_EQ(sqli_curs_open(1, c, nullptr, nullptr, nullptr, 0, 0), 0) << sqlcode();
    EXPECT_EQ(c->_SQCstmttype, 2);
    EXPECT_GT(c->_SQCsqlid, 0);
    EXPECT_NE(c->_SQCflags & VLM_SQC_OPEN, 0u);
    EXPECT_EQ(fetch_rows(c), 0) << sqlcode();
    EXPECT_EQ(c->_SQCtcount, 3) << "the server opened the cursor under that statement";
    EXPECT_EQ(sqli_curs_close(1, c), 0) << sqlcode();
    EXPECT_EQ(c->_SQCflags & VLM_SQC_OPEN, 0u);
    EXPECT_EQ(c->_SQCsqlid, -1) << "a new connection releases a static cursor's statement at CLOSE";
    // Opened again, it is prepared again.
    ASSERT_EQ(sqli_curs_open(1, c, nullptr, nullptr, nullptr, 0, 0), 0) << sqlcode();
    const int16_t id = c->_SQCsqlid;
    EXPECT_EQ(sqli_curs_free(1, c), 0) << sqlcode();
    EXPECT_EQ(statement_entries(), 0);
    // The statement is gone at the server too.
    EXPECT_EQ(release(id), -210);
}

TEST_F(CursorE2e, ServerErrorAtOpenLeavesItOpenable)
{
    vlm_cursor_t *c = declare("c1", "select a from t");
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(run("drop table t"), 0) << sqlcode();
    EXPECT_LT(sqli_curs_open(1, c, nullptr, nullptr, nullptr, 0, 0), 0);
    EXPECT_EQ(c->_SQCflags & (VLM_SQC_OPEN | VLM_SQC_DONE), 0u);
    EXPECT_EQ(c->_SQCsqlid, -1);
    ASSERT_EQ(run("create table t (a integer)"), 0) << sqlcode();
    EXPECT_EQ(sqli_curs_open(1, c, nullptr, nullptr, nullptr, 0, 0), 0) << sqlcode();
    EXPECT_NE(c->_SQCflags & VLM_SQC_OPEN, 0u);
    EXPECT_EQ(sqli_curs_close(1, c), 0) << sqlcode();
}

TEST_F(CursorE2e, AutoFreedCursorIsForgottenAtClose)
{
    vlm_cursor_t *c = declare("c1", "select a from t");
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(sqli_autofree_set(1, c, 0), 0);
    ASSERT_EQ(sqli_curs_open(1, c, nullptr, nullptr, nullptr, 0, 0), 0) << sqlcode();
    ASSERT_NE(c->_SQCflags & VLM_SQC_AUTOFREED, 0u);
    const int16_t id = c->_SQCsqlid;
    EXPECT_EQ(sqli_curs_close(1, c), 0) << sqlcode();
    EXPECT_EQ(statement_entries(), 0) << "the server freed it: the client forgets it";
    EXPECT_EQ(release(id), -210) << "the statement went with the cursor";
}

TEST_F(CursorE2e, HoldCursorStaysOpenAcrossCommit)
{
    ASSERT_EQ(request(SQ_BEGIN), 0) << sqlcode();
    vlm_cursor_t *held = declare("held", "select a from t", nullptr, VLM_SQC_HOLD);
    vlm_cursor_t *plain = declare("plain", "select a from t");
    ASSERT_NE(held, nullptr);
    ASSERT_NE(plain, nullptr);
    ASSERT_EQ(sqli_curs_open(1, held, nullptr, nullptr, nullptr, 0, 0), 0) << sqlcode();
    ASSERT_EQ(sqli_curs_open(1, plain, nullptr, nullptr, nullptr, 0, 0), 0) << sqlcode();
    EXPECT_EQ(sqli_curs_txend(SQC_STMT_COMMIT, rt_check_sqli()), 0) << sqlcode();
    ASSERT_EQ(request(SQ_CMMTWORK), 0) << sqlcode();
    EXPECT_EQ(plain->_SQCflags & VLM_SQC_OPEN, 0u);
    EXPECT_NE(held->_SQCflags & VLM_SQC_OPEN, 0u);
    EXPECT_EQ(fetch_rows(held), 0) << sqlcode();
    EXPECT_EQ(held->_SQCtcount, 3) << "the hold cursor goes on after the COMMIT";
    EXPECT_EQ(sqli_curs_close(1, held), 0) << sqlcode();
    EXPECT_EQ(sqli_curs_free(1, held), 0) << sqlcode();
    EXPECT_EQ(sqli_curs_free(1, plain), 0) << sqlcode();
}

TEST_F(CursorE2e, OpenFetchCloseOpenSendsNothing)
{
    // OPTOFC is read at connect: a second connection of its own.
    env.set("OPTOFC", "1");
    void *u = vlm_alloc_conn_user(user, password);
    ASSERT_EQ(sqli_connect_open(1, SQLI_CONNECT_NAMED, "one@velmsrv", "c2", u, 0), 0) << sqlcode();
    vlm_free_conn_user(&u);
    env.unset("OPTOFC");
    ASSERT_NE(sqli_cur_conn(rt_check_sqli())->optofc, 0);
    vlm_cursor_t *c = declare("c1", "select a from t");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(sqli_curs_open(1, c, nullptr, nullptr, nullptr, 0, 0), 0) << sqlcode();
    EXPECT_EQ(c->_SQCopen_state, 1);
    EXPECT_EQ(c->_SQCsqlid, -1) << "not even prepared";
    EXPECT_EQ(sqli_curs_close(1, c), 0) << sqlcode();
    EXPECT_EQ(c->_SQCopen_state, 0);
    EXPECT_EQ(sqli_curs_free(1, c), 0) << sqlcode();
    EXPECT_EQ(sqli_connect_close(3, nullptr, SQLI_CLOSE_ORDERLY, 0), 0) << sqlcode();
    ASSERT_EQ(sqli_connect_set(0, "c1", 0), 0) << sqlcode();
}

} // namespace
