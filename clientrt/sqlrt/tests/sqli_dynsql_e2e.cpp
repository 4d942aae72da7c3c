// Dynamic SQL against the stand-in server: PREPARE and DESCRIBE of a SELECT and of an
// INSERT, EXECUTE and PUT with the values of an SQL descriptor, EXECUTE of a prepared SELECT
// into an SQL descriptor, a cursor over a prepared
// statement fetched to its end (prepared at once, and deferred to its OPEN), EXECUTE
// IMMEDIATE with and without deferred prepare, and EXECUTE of a statement that has a
// cursor over it.
#include "standin_fixture.h"

#include <string>
#include <vector>

#include "oslib/crt_vector.h"
#include "sqlcursor.h"
#include "sqldesc.h"
#include "sqlrt/sqli_exec.h"
#include "sqlrt/sqli_stmt_table.h"

namespace {

using namespace standin_test;

// Every test starts with one connection, c1, and a table t holding exactly (1, 'one') and (2,
// 'two'); the row counts and keys expected below rest on that. The helpers are static and hand
// failures back as a null pointer, a code or -1, so the test that calls them does the asserting.
class DynSqlE2e : public fixture {
protected:
    void SetUp() override
    {
        start();
        void *u = vlm_alloc_conn_user(user, password);
        ASSERT_EQ(sqli_connect_open(1, SQLI_CONNECT_NAMED, "dyn@velmsrv", "c1", u, 0), 0) << sqlcode();
        vlm_free_conn_user(&u);
        ASSERT_EQ(run("create table t (a integer not null, b char(10))"), 0) << sqlcode();
        for (const char *row : {"insert into t values (1, 'one')", "insert into t values (2, 'two')"})
            ASSERT_EQ(run(row), 0) << sqlcode();
    }
    void TearDown() override
    {
        // Deferred prepare outlasts a statement, and a test can end with it switched on, so it is
        // switched off here and not left to each test.
        sqli_defprep_set(0);
        // SetUp may have failed before the CONNECT, and closing the current connection when there
        // is none is an error of its own. EXPECT, not ASSERT, so that the base class still gets to
        // stop the server.
        if (sqli_cur_conn(rt_check_sqli()) != nullptr) {
            EXPECT_EQ(sqli_connect_close(3, nullptr, SQLI_CLOSE_ORDERLY, 0), 0) << sqlcode();
        }
        fixture::TearDown();
    }

    static vlm_cursor_t *prepare(const char *name, const char *text)
    {
        return sqli_prep(1, name, text, nullptr, nullptr, 0, 0, 0);
    }
    // Items count from 1, so item 1 here is sqlvar[0] in the descriptor. The zeroed second element
    // ends the list. hostaddr points at the parameter itself, which lives only as long as this
    // call.
    static int32_t set_int(const char *desc, int32_t item, int16_t code, int32_t value)
    {
        vlm_hostvar_t r[2]{};
        r[0].fieldtype = code;
        r[0].hosttype = CINTTYPE;
        r[0].hostaddr = reinterpret_cast<char *>(&value);
        r[0].hostlen = sizeof value;
        return sqli_desc_set(1, desc, item, r, 0);
    }
    static int32_t set_text(const char *desc, int32_t item, const char *text)
    {
        // hostaddr is not const, so the text is copied into a buffer of its own. The length
        // includes the terminator: 6 for "three".
        std::string copy(text);
        vlm_hostvar_t r[2]{};
        r[0].fieldtype = SQLI_DI_DATA;
        r[0].hosttype = CCHARTYPE;
        r[0].hostaddr = copy.data();
        r[0].hostlen = static_cast<int32_t>(copy.size() + 1);
        return sqli_desc_set(1, desc, item, r, 0);
    }
    // The rows a cursor over the prepared statement gives, fetched into the SQL descriptor
    // that DESCRIBE filled; -1 on a failure.
    static int rows_of(vlm_cursor_t *st, const char *cursor_name, const char *desc)
    {
        vlm_cursor_t *c = sqli_curs_locate(1, cursor_name, 0);
        if (c == nullptr || sqli_curs_decl_dynm(1, c, cursor_name, st, 0, 0) != 0 ||
            sqli_curs_open(1, c, nullptr, nullptr, nullptr, 0, 0) != 0)
            return -1;
        // DESCRIBE has to return 0, which limits this helper to SELECT statements; an INSERT
        // returns its statement type, 6.
        if (sqli_describe_stmt(1, st, nullptr, desc) != 0)
            return -1;
        _FetchSpec next{0, 1, 0};
        int n = 0;
        int32_t rc = 0;
        while ((rc = sqli_curs_fetch(1, c, nullptr, nullptr, desc, &next)) == 0)
            ++n;
        // 100 is the end of the rows; anything else that ended the loop is an error and must not
        // pass for a short count. The cursor is closed and freed here, while the statement and the
        // descriptor stay the caller's.
        if (rc != 100 || sqli_curs_close(1, c) != 0 || sqli_curs_free(1, c) != 0)
            return -1;
        return n;
    }
    static int count_rows()
    {
        vlm_cursor_t *st = prepare("cnt", "select a from t");
        if (st == nullptr || sqli_desc_alloc("dcount", 2) != 0)
            return -1;
        // The count is held until the descriptor and the statement are freed, because a test calls
        // this more than once and the same names are allocated again each time.
        const int n = rows_of(st, "ccount", "dcount");
        sqli_desc_dealloc("dcount");
        sqli_curs_free(1, st);
        return n;
    }
};

TEST_F(DynSqlE2e, DescribeOfASelectAndOfAnInsert)
{
    vlm_cursor_t *sel = prepare("s1", "select a, b from t");
    ASSERT_NE(sel, nullptr) << sqlcode();
    sqlda *out = nullptr;
    ASSERT_EQ(sqli_describe_stmt(1, sel, &out, nullptr), 0) << sqlcode();
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->sqld, 2);
    // The type word also carries flags above its low byte, such as SQLNOTNULLABLE for a NOT NULL
    // column, so only the low byte is compared here.
    EXPECT_EQ(out->sqlvar[0].sqltype & 0xFF, vlm_sql::SQLINT);
    EXPECT_STREQ(out->sqlvar[0].sqlname, "a");
    EXPECT_EQ(out->sqlvar[1].sqltype & 0xFF, vlm_sql::SQLCHAR);
    EXPECT_EQ(out->sqlvar[1].sqllen, 10);
    EXPECT_STREQ(out->sqlvar[1].sqlname, "b");
    // DESCRIBE allocated this sqlda and the caller has to release it. The named descriptor further
    // down belongs to the library instead: the lookup only lends a pointer, and sqli_desc_dealloc
    // ends it.
    crtv_free(out);

    vlm_cursor_t *ins = prepare("s2", "insert into t values (?, ?)");
    ASSERT_NE(ins, nullptr) << sqlcode();
    out = nullptr;
    EXPECT_EQ(sqli_describe_stmt(1, ins, &out, nullptr), 6) << "the statement type of an INSERT";
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->sqld, 2);
    EXPECT_STREQ(out->sqlvar[0].sqlname, "a");
    crtv_free(out);

    ASSERT_EQ(sqli_desc_alloc("din", 2), 0);
    EXPECT_EQ(sqli_describe_stmt(1, ins, nullptr, "din"), 6);
    const sqlda *d = sqli_desc_lookup("din", rt_check_sqli());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->sqlvar[0].sqltype, vlm_sql::SQLINT | SQLNOTNULLABLE) << "a NOT NULL column";
    EXPECT_EQ(d->sqlvar[1].sqltype, vlm_sql::SQLCHAR);
    EXPECT_EQ(sqli_desc_dealloc("din"), 0);
}

TEST_F(DynSqlE2e, ExecuteAndPutUsingAnSqlDescriptor)
{
    vlm_cursor_t *ins = prepare("s_ins", "insert into t values (?, ?)");
    ASSERT_NE(ins, nullptr) << sqlcode();
    ASSERT_EQ(sqli_desc_alloc("din", 2), 0);
    // DESCRIBE gives the descriptor its two items with the types of columns a and b; the calls
    // below then only put in the data.
    ASSERT_EQ(sqli_describe_stmt(1, ins, nullptr, "din"), 6);
    ASSERT_EQ(set_int("din", 1, SQLI_DI_DATA, 3), 0) << sqlcode();
    ASSERT_EQ(set_text("din", 2, "three"), 0) << sqlcode();
    EXPECT_EQ(sqli_exec(1, ins, nullptr, "din", nullptr, nullptr, nullptr, nullptr, 0), 0) << sqlcode();
    // sqlerrd[2] holds the number of rows the statement processed.
    EXPECT_EQ(fnsqlca()->sqlerrd[2], 1);
    EXPECT_EQ(sqli_exec(1, ins, nullptr, "nosuch", nullptr, nullptr, nullptr, nullptr, 0), -469);
    // The two rows of SetUp and the one inserted above; the EXECUTE with the unknown descriptor
    // added none.
    EXPECT_EQ(count_rows(), 3);

    // An insert cursor over the prepared INSERT, its rows from the descriptor.
    vlm_cursor_t *c = sqli_curs_locate(1, "cput", 0);
    ASSERT_EQ(sqli_curs_decl_dynm(1, c, "cput", ins, 0, 0), 0) << sqlcode();
    ASSERT_EQ(sqli_curs_open(1, c, nullptr, nullptr, nullptr, 0, 0), 0) << sqlcode();
    // Only item 1 changes between the rows, so b stays "three" in each. The keys 4, 5 and 6 bring
    // the count from 3 to 6.
    for (int32_t k = 4; k <= 6; ++k) {
        ASSERT_EQ(set_int("din", 1, SQLI_DI_DATA, k), 0);
        ASSERT_EQ(sqli_curs_put(1, c, nullptr, "din"), 0) << sqlcode();
    }
    EXPECT_EQ(sqli_curs_flush(1, c), 0) << sqlcode();
    EXPECT_EQ(sqli_curs_close(1, c), 0) << sqlcode();
    EXPECT_EQ(count_rows(), 6);
    // Closing the cursor is not enough: it remains declared over the statement until it is freed,
    // and until then EXECUTE is refused.
    EXPECT_EQ(sqli_exec(1, ins, nullptr, "din", nullptr, nullptr, nullptr, nullptr, 0), -765)
        << "a cursor is declared over it";
    EXPECT_EQ(sqli_curs_free(1, c), 0) << sqlcode();
    EXPECT_EQ(sqli_desc_dealloc("din"), 0);
}

TEST_F(DynSqlE2e, ACursorOverAPreparedStatementIsFetchedToItsEnd)
{
    for (const bool deferred : {false, true}) {
        SCOPED_TRACE(deferred ? "deferred prepare" : "prepared at once");
        ASSERT_EQ(sqli_defprep_set(deferred ? 1 : 0), 0);
        vlm_cursor_t *st = prepare("s_sel", "select a, b from t where a >= ?");
        ASSERT_NE(st, nullptr) << sqlcode();
        // Confirms that the switch took effect. The rest of the loop expects the same results
        // either way and would not notice if both passes prepared at once.
        EXPECT_EQ((st->_SQCflags & SQC_DEFERRED_PREP) != 0, deferred);
        // The input of the marker comes with the OPEN: the cursor's own inputs.
        int32_t from = 2;
        sqlvar_struct in{};
        in.sqltype = CINTTYPE;
        in.sqllen = 4;
        in.sqldata = reinterpret_cast<char *>(&from);
        sqlda using_desc{};
        using_desc.sqld = 1;
        using_desc.sqlvar = &in;
        ASSERT_EQ(sqli_desc_alloc("dout", 2), 0);
        vlm_cursor_t *c = sqli_curs_locate(1, "csel", 0);
        ASSERT_EQ(sqli_curs_decl_dynm(1, c, "csel", st, 0, 0), 0) << sqlcode();
        ASSERT_EQ(sqli_curs_open(1, c, &using_desc, nullptr, nullptr, 1, 0), 0) << sqlcode();
        // Described only after the OPEN, since a deferred prepare waits for the OPEN to be carried
        // out. The same order serves both passes.
        ASSERT_EQ(sqli_describe_stmt(1, st, nullptr, "dout"), 0) << sqlcode();
        _FetchSpec next{0, 1, 0};
        std::vector<int32_t> keys;
        int32_t rc = 0;
        // Each fetch puts its row into the same descriptor, so the key is copied out before the
        // next one. Of the keys 1 and 2 only 2 satisfies a >= 2, hence a single entry.
        while ((rc = sqli_curs_fetch(1, c, nullptr, nullptr, "dout", &next)) == 0)
            keys.push_back(*reinterpret_cast<int32_t *>(sqli_desc_lookup("dout", rt_check_sqli())->sqlvar[0].sqldata));
        EXPECT_EQ(rc, 100);
        EXPECT_EQ(keys, (std::vector<int32_t>{2}));
        EXPECT_EQ(sqli_curs_close(1, c), 0) << sqlcode();
        EXPECT_EQ(sqli_curs_free(1, c), 0) << sqlcode();
        // The cursor goes before the statement it was declared over, and everything is released
        // because the second pass uses the same names again.
        EXPECT_EQ(sqli_curs_free(1, st), 0) << sqlcode();
        EXPECT_EQ(sqli_desc_dealloc("dout"), 0);
    }
}

TEST_F(DynSqlE2e, ExecuteOfAPreparedSelectGivesItsRow)
{
    vlm_cursor_t *st = prepare("s_one", "select a, b from t where a = ?");
    ASSERT_NE(st, nullptr) << sqlcode();
    ASSERT_EQ(sqli_desc_alloc("dout", 2), 0);
    ASSERT_EQ(sqli_describe_stmt(1, st, nullptr, "dout"), 0) << sqlcode();
    int32_t key = 2;
    sqlvar_struct in{};
    in.sqltype = CINTTYPE;
    in.sqllen = 4;
    in.sqldata = reinterpret_cast<char *>(&key);
    sqlda using_desc{};
    using_desc.sqld = 1;
    using_desc.sqlvar = &in;
    EXPECT_EQ(sqli_exec(1, st, &using_desc, nullptr, nullptr, nullptr, "dout", nullptr, 0), 0) << sqlcode();
    const sqlda *out = sqli_desc_lookup("dout", rt_check_sqli());
    EXPECT_EQ(*reinterpret_cast<int32_t *>(out->sqlvar[0].sqldata), 2);
    // b is char(10), so the value is longer than "two"; only its first three characters are
    // compared.
    EXPECT_EQ(std::string(out->sqlvar[1].sqldata).substr(0, 3), "two");
    // The input descriptor points at this variable, so a new value is enough to run the statement
    // again with another key. No row has a = 9, which gives 100.
    key = 9;
    EXPECT_EQ(sqli_exec(1, st, &using_desc, nullptr, nullptr, nullptr, "dout", nullptr, 0), 100) << "no row";
    EXPECT_EQ(sqli_curs_free(1, st), 0) << sqlcode();
    EXPECT_EQ(sqli_desc_dealloc("dout"), 0);
}

TEST_F(DynSqlE2e, ExecuteImmediateWithAndWithoutDeferredPrepare)
{
    for (const bool deferred : {false, true}) {
        SCOPED_TRACE(deferred ? "deferred prepare" : "prepared first");
        ASSERT_EQ(sqli_defprep_set(deferred ? 1 : 0), 0);
        // The count is of rows matched by the WHERE clause, so the second pass gets 1 as well,
        // although b already holds 'changed' by then.
        EXPECT_EQ(sqli_exec_immed("update t set b = 'changed' where a = 1"), 0) << sqlcode();
        EXPECT_EQ(fnsqlca()->sqlerrd[2], 1);
        EXPECT_LT(sqli_exec_immed("update nosuch set b = 1"), 0);
        EXPECT_EQ(sqli_exec_immed("update t set b = 'again' where a = 2"), 0) << sqlcode()
            << ": the connection is in step after a failure";
    }
    ASSERT_EQ(sqli_defprep_set(0), 0);
    vlm_cursor_t *upd = prepare("s_upd", "update t set b = ? where a = ?");
    ASSERT_NE(upd, nullptr) << sqlcode();
    // The statement has two markers and no input is given in any form, so EXECUTE fails with -254.
    EXPECT_EQ(sqli_exec(1, upd, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0), -254);
    EXPECT_EQ(sqli_curs_free(1, upd), 0);
}

} // namespace
