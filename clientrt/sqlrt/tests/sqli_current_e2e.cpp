// Cursors FOR UPDATE and FOR READ ONLY through the runtime against the stand-in server: a
// cursor FOR UPDATE over a thousand rows that updates every third and deletes every fifth by
// WHERE CURRENT OF, the database file compared row by row afterwards; a hold cursor FOR
// UPDATE across COMMIT; a cursor FOR READ ONLY fetched in full batches.
#include <gtest/gtest.h>

#include "standin_dbfile.h"
#include "standin_fixture.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "sqlcursor.h"
#include "sqldesc.h"
#include "sqlrt/sqli_exec.h"
#include "sqlrt/sqli_stmt_table.h"
#include "sqltypes.h"

namespace {

using namespace standin_test;

_FetchSpec next_row{0, 1, 0};

class CurrentE2e : public fixture {
protected:
    void SetUp() override
    {
        fixture::SetUp();
        // A buffer that holds many rows: a cursor FOR UPDATE still gets one a fetch.
        env.set("FET_BUF_SIZE", "32000");
        start();
        ASSERT_EQ(open_named("cur", "c1"), 0) << sqlcode();
        ASSERT_EQ(run("create table t (k integer, v char(4))"), 0) << sqlcode();
        ASSERT_EQ(run("insert into t with recursive n(i) as (select 1 union all select i + 1 from n where i < 1000) "
                      "select i, 'row' from n"),
                  0)
            << sqlcode();
    }
    void TearDown() override
    {
        // The cursors and their statements freed: the server's end of them too.
        for (vlm_cursor_t *b : blocks)
            EXPECT_EQ(sqli_curs_free(1, b), 0) << sqlcode();
        if (attached)
            close_all();
        env.unset("FET_BUF_SIZE");
        fixture::TearDown();
    }
    std::filesystem::path db_path() const { return dir / "data" / "cur.db"; }
    // A cursor of the name over the text, prepared and declared (with the DECLARE options),
    // then opened; null on a failure.
    vlm_cursor_t *opened(const char *name, const char *text, int32_t options = 0)
    {
        const std::string stmt_name = std::string(name) + "_s";
        vlm_cursor_t *st = sqli_prep(1, stmt_name.c_str(), text, nullptr, nullptr, 0, 0, 0);
        if (st == nullptr)
            return nullptr;
        blocks.push_back(st);
        vlm_cursor_t *c = sqli_curs_locate(1, name, 0);
        if (c == nullptr || sqli_curs_decl_dynm(1, c, name, st, options, 0) != 0)
            return nullptr;
        blocks.insert(blocks.begin(), c);
        return sqli_curs_open(1, c, nullptr, nullptr, nullptr, 0, 0) == 0 ? c : nullptr;
    }
    std::vector<vlm_cursor_t *> blocks;   // cursors first, then statements
    // The next row's key: 0 at the end, -1 on a failure.
    static int32_t next_key(vlm_cursor_t *c)
    {
        int32_t k = 0;
        sqlvar_struct v{};
        v.sqltype = CINTTYPE;
        v.sqllen = sizeof k;
        v.sqldata = reinterpret_cast<char *>(&k);
        sqlda out{};
        out.sqld = 1;
        out.sqlvar = &v;
        const int32_t rc = sqli_curs_fetch(1, c, nullptr, &out, nullptr, &next_row);
        return rc == 100 ? 0 : rc == 0 ? k : -1;
    }
    // The table's rows as "k:v,k:v" from the database file.
    std::string file_rows() const
    {
        db_file f(db_path());
        return f.one("select group_concat(k || ':' || v, ',') from (select k, v from t order by k)");
    }
};

TEST_F(CurrentE2e, EveryThirdRowUpdatedAndEveryFifthDeleted)
{
    vlm_cursor_t *c = opened("fu", "select k, v from t order by k for update");
    ASSERT_NE(c, nullptr) << sqlcode();
    std::string want;
    int32_t k = 0, rows = 0;
    while ((k = next_key(c)) > 0) {
        ++rows;
        ASSERT_EQ(c->_SQCtcount, 0) << "row " << k << ": no row waits in the buffer";
        if (k % 5 == 0) {
            ASSERT_EQ(run("delete from t where current of fu"), 0) << k << ": " << sqlcode();
            EXPECT_EQ(fnsqlca()->sqlerrd[2], 1);
            continue;
        }
        if (k % 3 == 0) {
            ASSERT_EQ(run("update t set v = 'upd' where current of fu"), 0) << k << ": " << sqlcode();
            EXPECT_EQ(fnsqlca()->sqlerrd[2], 1);
        }
        want += (want.empty() ? "" : ",") + std::to_string(k) + (k % 3 == 0 ? ":upd" : ":row");
    }
    ASSERT_EQ(k, 0) << sqlcode();
    EXPECT_EQ(rows, 1000);
    EXPECT_EQ(run("update t set v = 'end' where current of fu"), -266) << "no current row after the last";
    EXPECT_EQ(sqli_curs_close(1, c), 0) << sqlcode();
    EXPECT_EQ(run("update t set v = 'end' where current of fu"), -259) << "a closed cursor";
    EXPECT_EQ(file_rows(), want);
}

TEST_F(CurrentE2e, AHoldCursorForUpdateAcrossCommit)
{
    ASSERT_EQ(run("begin work"), 0) << sqlcode();
    vlm_cursor_t *c = opened("held", "select k from t where k <= 3 order by k for update", VLM_SQC_HOLD);
    ASSERT_NE(c, nullptr) << sqlcode();
    ASSERT_EQ(next_key(c), 1);
    ASSERT_EQ(run("update t set v = 'one' where current of held"), 0) << sqlcode();
    ASSERT_EQ(run("commit work"), 0) << sqlcode();
    ASSERT_EQ(next_key(c), 2) << "the hold cursor goes on after COMMIT";
    ASSERT_EQ(run("delete from t where current of held"), 0) << sqlcode();
    ASSERT_EQ(next_key(c), 3);
    ASSERT_EQ(run("update t set v = 'thr' where current of held"), 0) << sqlcode();
    EXPECT_EQ(next_key(c), 0);
    EXPECT_EQ(sqli_curs_close(1, c), 0) << sqlcode();
    db_file f(db_path());
    EXPECT_EQ(f.one("select group_concat(k || ':' || v, ',') from (select k, v from t where k <= 4 order by k)"),
              "1:one,3:thr,4:row");
}

TEST_F(CurrentE2e, ACursorForReadOnlyInFullBatches)
{
    vlm_cursor_t *c = opened("ro", "select k from t order by k for read only");
    ASSERT_NE(c, nullptr) << sqlcode();
    ASSERT_EQ(next_key(c), 1);
    EXPECT_GT(c->_SQCtcount, 100) << "the rest of a full buffer waits in it";
    int32_t k = 1, want = 1;
    while (k == want) {
        ++want;
        k = next_key(c);
    }
    EXPECT_EQ(k, 0);
    EXPECT_EQ(want, 1001);
    EXPECT_EQ(run("update t set v = 'x' where current of ro"), -265) << "not a cursor FOR UPDATE";
    EXPECT_EQ(sqli_curs_close(1, c), 0) << sqlcode();
}

} // namespace
