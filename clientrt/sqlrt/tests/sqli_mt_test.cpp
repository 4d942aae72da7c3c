// The bind-list calls without a server: sizing and filling the thread's lists, the host-type
// fit by this platform's sizes, the deferred bind-list error and how the next statement call
// reports it without running, the descriptor name before the list, the field-request and
// literal fillers and the fixed-width text length.
#include "core/tests/rt_fixture.h"
#include "sqlrt/tests/sqli_table_fixture.h"
#include "core/tcb.h"
#include "sqlca.h"
#include "sqliapi.h"
#include "sqlimt.h"
#include "sqlrt/sqli_conn.h"
#include "sqlrt/calls/sqli_mt.h"
#include "sqlrt/calls/zco.h"
#include "sqltypes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

namespace {

class BindList : public rt_test::Runtime {
protected:
    static sqlitcb *sql() { return rt_check_sqli(); }
    static int32_t sqlcode() { return *fnsqlcode(); }
    static void ibind(int32_t type, void *data, int32_t len, int32_t itype = 0, void *idata = nullptr,
                      int32_t ilen = 0)
    {
        sqli_mt_ibind(type, static_cast<char *>(data), len, itype, static_cast<char *>(idata), ilen, 0, nullptr, 0,
                      nullptr, 0, nullptr, 0, 0);
    }
};

TEST_F(BindList, AFourthBindOfThreeItemsIsDeferredAndTheNextCountStartsAgain)
{
    int32_t a = 1, b = 2, c = 3, d = 4;
    sqli_mt_ibc(3);
    ibind(CINTTYPE, &a, 4);
    ibind(CINTTYPE, &b, 4);
    ibind(CINTTYPE, &c, 4);
    EXPECT_EQ(sql()->bind_error, 0);
    ibind(CINTTYPE, &d, 4);
    EXPECT_EQ(sql()->bind_error, -428);
    EXPECT_EQ(sql()->bind_in.sqld, 3);
    EXPECT_EQ(sql()->bind_in.sqlvar[2].sqldata, reinterpret_cast<char *>(&c));
    // Nothing went to the sqlca: the bind returned normally.
    EXPECT_EQ(sqlcode(), 0);

    _sqclrca(sql());
    sqli_mt_ibc(3);
    EXPECT_EQ(sql()->bind_in_fill, 0);
    ibind(CINTTYPE, &d, 4);
    EXPECT_EQ(sql()->bind_in.sqlvar[0].sqldata, reinterpret_cast<char *>(&d));
    EXPECT_EQ(sql()->bind_error, 0);
}

TEST_F(BindList, HostTypesAreFittedByThisPlatformsSizes)
{
    struct fit_case {
        const char *what;
        int16_t type;
        int32_t len;
        int16_t stored;
        int32_t error;
    };
    const fit_case cases[] = {
        {"int of 2 bytes is a short", CINTTYPE, 2, CSHORTTYPE, 0},
        {"int of 4 bytes is an int", CINTTYPE, 4, CINTTYPE, 0},
        {"int of 8 bytes is a long", CINTTYPE, 8, CLONGTYPE, 0},
        {"int of 16 bytes", CINTTYPE, 16, CINTTYPE, -430},
        {"long of 4 bytes is an int", CLONGTYPE, 4, CINTTYPE, 0},
        {"short of 8 bytes is a long", CSHORTTYPE, 8, CLONGTYPE, 0},
        {"double of 4 bytes is a float", CDOUBLETYPE, 4, CFLOATTYPE, 0},
        {"float of 8 bytes is a double", CFLOATTYPE, 8, CDOUBLETYPE, 0},
        {"float of 2 bytes", CFLOATTYPE, 2, CFLOATTYPE, -431},
        {"DATE of 4 bytes", CDATETYPE, 4, CDATETYPE, 0},
        {"DATE of 8 bytes", CDATETYPE, 8, CDATETYPE, -432},
        {"char is left alone", CCHARTYPE, 3, CCHARTYPE, 0},
        {"a COBOL type is left alone", 242, 2, 242, 0},
    };
    char host[16] = {};
    for (const fit_case &c : cases) {
        SCOPED_TRACE(c.what);
        _sqclrca(sql());
        sqli_mt_obc(1);
        sqli_mt_obind(c.type, host, c.len, 0, nullptr, 0, 0, nullptr, 0, nullptr, 0, nullptr, 0, 0);
        EXPECT_EQ(sql()->bind_out.sqlvar[0].sqltype, c.stored);
        EXPECT_EQ(sql()->bind_error, c.error);
        // service14 fits the same way, and its error is deferred too.
        _sqclrca(sql());
        sqlvar_struct item{};
        item.sqltype = c.type;
        EXPECT_EQ(service14(&item, c.len), c.error);
        EXPECT_EQ(item.sqltype, c.stored);
        EXPECT_EQ(sql()->bind_error, c.error);
    }
}

TEST_F(BindList, IndicatorsAreFittedOnlyAfterTheirHost)
{
    int64_t host = 0;
    int32_t ind = 0;
    sqli_mt_ibc(2);
    ibind(CINTTYPE, &host, 4, CSHORTTYPE, &ind, 4);
    EXPECT_EQ(sql()->bind_in.sqlvar[0].sqlitype, CINTTYPE);
    EXPECT_EQ(sql()->bind_in.sqlvar[0].sqlidata, reinterpret_cast<char *>(&ind));
    EXPECT_EQ(sql()->bind_in.sqlvar[0].sqlilen, 4);
    // A host that does not fit leaves its indicator as given.
    ibind(CINTTYPE, &host, 16, CSHORTTYPE, &ind, 4);
    EXPECT_EQ(sql()->bind_in.sqlvar[1].sqlitype, CSHORTTYPE);
    EXPECT_EQ(sql()->bind_error, -430);
}

TEST_F(BindList, ExtendedTypeNamesComeFromTheFirstPairElseTheSecond)
{
    char owner[] = "keeper", name1[] = "circle", name2[] = "square";
    char host[8] = {};
    sqli_mt_ibc(3);
    sqli_mt_ibind(CCHARTYPE, host, 8, 0, nullptr, 0, 8, owner, 6, name1, 6, name2, 7, 99);
    sqli_mt_ibind(CCHARTYPE, host, 8, 0, nullptr, 0, 8, owner, 0, name1, 6, name2, 0, 0);
    sqli_mt_ibind(CCHARTYPE, host, 8, 0, nullptr, 0, 0, nullptr, 6, name1, 0, nullptr, 0, 0);
    const sqlvar_struct *v = sql()->bind_in.sqlvar;
    EXPECT_EQ(v[0].sqltypename, name1);
    EXPECT_EQ(v[0].sqlownername, owner);
    EXPECT_EQ(v[0].sqlsourcetype, 7);
    EXPECT_EQ(v[0].sqlsourceid, 99);
    EXPECT_EQ(v[1].sqltypename, name2);
    EXPECT_EQ(v[1].sqlownername, nullptr);
    EXPECT_EQ(v[2].sqltypename, name1);
    EXPECT_EQ(v[2].sqlownerlen, 0);
}

TEST_F(BindList, TheListCallsReturnTheThreadsLists)
{
    sqlda *in = sqli_mt_alloc_isqlda(0, 2);
    sqlda *out = sqli_mt_alloc_osqlda(0, 5);
    EXPECT_EQ(in, &sql()->bind_in);
    EXPECT_EQ(out, &sql()->bind_out);
    EXPECT_EQ(in->sqld, 2);
    EXPECT_EQ(out->desc_occ, 5);
    // A smaller count keeps the array; sqld follows the count.
    sqlvar_struct *items = out->sqlvar;
    int32_t host = 0;
    sqli_mt_obind(CINTTYPE, reinterpret_cast<char *>(&host), 4, 0, nullptr, 0, 0, nullptr, 0, nullptr, 0, nullptr, 0, 0);
    sqli_mt_obc(1);
    EXPECT_EQ(out->sqlvar, items);
    EXPECT_EQ(out->sqld, 1);
    // A count call leaves no item of the statement before: an item not bound again is empty.
    EXPECT_EQ(out->sqlvar[0].sqldata, nullptr);
    EXPECT_EQ(out->sqlvar[0].sqltype, 0);
}

TEST_F(BindList, AListThatCannotGrowDefersNoMemory)
{
    ASSERT_NE(sql(), nullptr);
    kit_test::sweep(rt_test::allocation_fault(), [&](kit_test::fault_shot &shot) {
        sql()->bind_error = 0;
        sqli_mt_ibc(0);
        shot.arm();
        sqli_mt_ibc(4);
        shot.disarm();
        EXPECT_EQ(sql()->bind_error, shot.fired() ? -406 : 0);
        EXPECT_EQ(sql()->bind_in.sqld, shot.fired() ? 0 : 4);
    });
}

// The statement calls report a deferred error in the sqlca and return it; none of them runs
// its operation then (there is no connection: any that ran would fail with another number).
TEST_F(BindList, TheNextStatementCallReportsTheDeferredErrorAndDoesNotRun)
{
    const char *const text[] = {"create table t (a int)", nullptr};
    struct call_case {
        const char *what;
        int32_t (*run)(const char *const *text);
    };
    const call_case cases[] = {
        {"stmnt", [](const char *const *t) { return sqli_mt_stmnt(t, 0); }},
        {"slct", [](const char *const *t) { return sqli_mt_slct(t, 0, 0, 0); }},
        {"prepare", [](const char *const *) { return sqli_mt_prepare("p", "select 1"); }},
        {"execute", [](const char *const *) { return sqli_mt_execute("p", 0, nullptr, 0, nullptr, 0); }},
        {"dclcur", [](const char *const *t) { return sqli_mt_dclcur(1, "c", t, 0, 0, 0, nullptr, nullptr, 0, 0, 0); }},
        {"dyndcl", [](const char *const *) { return sqli_mt_dyndcl("c", "p", 0); }},
        {"copen", [](const char *const *) { return sqli_mt_copen(1, "c", 0, nullptr, nullptr, 0, 0); }},
        {"nftch", [](const char *const *) {
             return sqli_mt_nftch(1, "c", 0, 0, 1, 0, nullptr, nullptr, 0, nullptr);
         }},
        {"insput", [](const char *const *) { return sqli_mt_insput(1, "c", 0, nullptr, nullptr); }},
        {"close", [](const char *const *) { return sqli_mt_close("c"); }},
        {"flush", [](const char *const *) { return sqli_mt_flush("c"); }},
        {"free", [](const char *const *) { return sqli_mt_free("c"); }},
        {"describe", [](const char *const *) { return sqli_mt_describe(1, "p", nullptr, "d"); }},
        {"exproc", [](const char *const *) { return sqli_mt_exproc("execute procedure p()", 0, 0, 0); }},
        {"database", [](const char *const *) { return sqli_mt_database("db", 0); }},
        {"connect", [](const char *const *) { return sqli_mt_connect(1, 0, "db@none", nullptr, nullptr, 0); }},
        {"disconnect", [](const char *const *) { return sqli_mt_disconnect(3, nullptr); }},
        {"setconnect", [](const char *const *) { return sqli_mt_setconnect(0, "x"); }},
    };
    int32_t host = 0;
    for (const call_case &c : cases) {
        SCOPED_TRACE(c.what);
        sqli_mt_ibc(0);
        ibind(CINTTYPE, &host, 4);   // -428: the list holds no item
        ASSERT_EQ(sql()->bind_error, -428);
        EXPECT_EQ(c.run(text), -428);
        EXPECT_EQ(sqlcode(), -428);
        EXPECT_EQ(sql()->bind_error, 0);
        EXPECT_EQ(sqli_cur_conn(sql()), nullptr);
    }
}

TEST_F(BindList, ACountBeyondTheListIsRefusedAndADescriptorNameTakesPrecedence)
{
    const char *const text[] = {"select a from t", nullptr};
    sqli_mt_ibc(1);
    sqli_mt_obc(1);
    EXPECT_EQ(sqli_mt_dclcur(1, "c", text, 2, 0, 0, nullptr, nullptr, 0, 0, 0), -428);
    EXPECT_EQ(sqlcode(), -428);
    EXPECT_EQ(sqli_mt_dclcur(1, "c", text, 0, 2, 0, nullptr, nullptr, 0, 0, 0), -428);
    EXPECT_EQ(sqli_mt_execute("p", 2, nullptr, 0, nullptr, 0), -428);
    // With descriptor names the counts are not the list's: the call goes on to its statement.
    EXPECT_NE(sqli_mt_execute("p", 2, "din", 2, "dout", 0), -428);
    EXPECT_NE(sqlcode(), -428);
    EXPECT_NE(sqlcode(), 0);
}

TEST_F(BindList, HostbindStoresTheQualifierOnlyForDatetimeAndInterval)
{
    char host[32];
    struct hb_case {
        int32_t hosttype;
        int16_t qualifier;
    };
    const hb_case cases[] = {{CDATETIMETYPE, 0x0A4A}, {CINTERVALTYPE, 0x0A4A}, {CDATETYPE, 0}, {CCHARTYPE, 0}};
    for (const hb_case &c : cases) {
        SCOPED_TRACE(c.hosttype);
        vlm_hostvar_t rec{};
        rec.qualifier = 7;
        sqli_mt_hostbind(0, &rec, 6, c.hosttype, 0x0A4A, 32, host);
        EXPECT_EQ(rec.fieldtype, 6);
        EXPECT_EQ(rec.hosttype, c.hosttype);
        EXPECT_EQ(rec.hostlen, 32);
        EXPECT_EQ(rec.hostaddr, host);
        EXPECT_EQ(rec.qualifier, c.qualifier);
    }
}

TEST_F(BindList, LiteralRecords)
{
    vlm_literal *lits = sqli_mt_alloc_literal(0, 2);
    ASSERT_NE(lits, nullptr);
    char text[] = "abc";
    sqli_mt_litbind(0, &lits[1], text, CCHARTYPE, 3, 0, 1);
    EXPECT_EQ(lits[1].litaddr, text);
    EXPECT_EQ(lits[1].littype, CCHARTYPE);
    EXPECT_EQ(lits[1].litlen, 3);
    EXPECT_EQ(lits[1].literal, 1);
    SqlFreeMem(lits, 2);

    kit_test::sweep(rt_test::allocation_fault(), [&](kit_test::fault_shot &shot) {
        bool failed = false;
        vlm_literal *made = rt_test::with_failing_allocation(shot, &failed, [] { return sqli_mt_alloc_literal(0, 2); });
        if (failed) {
            EXPECT_EQ(made, nullptr);
            EXPECT_EQ(sql()->bind_error, -406);
        } else {
            ASSERT_NE(made, nullptr);
            SqlFreeMem(made, 2);
        }
    });
}

TEST_F(BindList, TrimmedLength)
{
    struct trim_case {
        const char *text;
        int32_t len;
        int32_t want;
    };
    const trim_case cases[] = {
        {"ab  ", 4, 2}, {"\0bc ", 4, 0}, {"\0", 1, 0}, {"    ", 4, 0}, {"a b ", 4, 3}, {"abcd", 4, 4},
        {"ab", 0, 0},   {"ab", -3, 0},
    };
    for (const trim_case &c : cases) {
        SCOPED_TRACE(std::string(c.text, c.len > 0 ? static_cast<size_t>(c.len) : 0));
        EXPECT_EQ(sqli_trimlen(c.text, c.len), c.want);
    }
    EXPECT_EQ(sqli_trimlen(nullptr, 4), 0);
}

// The lists belong to the thread that built them.
TEST_F(BindList, EachThreadHasItsOwnLists)
{
    int32_t a = 0;
    sqli_mt_ibc(1);
    ibind(CINTTYPE, &a, 4);
    std::thread other([] {
        int32_t b = 0;
        sqli_mt_ibc(0);
        sqli_mt_ibind(CINTTYPE, reinterpret_cast<char *>(&b), 4, 0, nullptr, 0, 0, nullptr, 0, nullptr, 0,
                      nullptr, 0, 0);
        EXPECT_EQ(rt_check_sqli()->bind_error, -428);
    });
    other.join();
    EXPECT_EQ(sql()->bind_error, 0);
    EXPECT_EQ(sql()->bind_in.sqlvar[0].sqldata, reinterpret_cast<char *>(&a));
}

// The fatal error writes its two lines and ends the process with status 1.
TEST_F(BindList, RerrorEndsTheProcess)
{
    // The child runs the test again from the start: other threads of this process (the
    // sanitizers' own) do not take part in it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(sqli_mt_rerror("the list is broken"), ::testing::ExitedWithCode(1),
                "\nTARN RUNTIME ERROR\nTARN: the list is broken\n");
}

// A DECLARE over the lists gives the cursor copies of its own; declaring it again frees the
// older copies first, and a DECLARE that fails keeps none.
class BindListCursor : public sqli_script::table_runtime {};

TEST_F(BindListCursor, DeclareKeepsOneSetOfCopiesACursor)
{
    sqli_script::table_session sess;
    sqlitcb *s = sess.thread;
    const char *const text[] = {"select a, b from t", nullptr};
    int32_t a = 0, b = 0;
    auto copies = [&] {
        int n = 0;
        for (sqli_mt_copies *c = s->mt != nullptr ? s->mt->copies : nullptr; c != nullptr; c = c->next)
            ++n;
        return n;
    };
    sqli_mt_obc(2);
    sqli_mt_obind(CINTTYPE, reinterpret_cast<char *>(&a), 4, 0, nullptr, 0, 0, nullptr, 0, nullptr, 0, nullptr, 0, 0);
    sqli_mt_obind(CINTTYPE, reinterpret_cast<char *>(&b), 4, 0, nullptr, 0, 0, nullptr, 0, nullptr, 0, nullptr, 0, 0);
    ASSERT_EQ(sqli_mt_dclcur(1, "c1", text, 0, 2, 0, nullptr, nullptr, 0, 0, 0), 0) << sess.code();
    _vlm_cursor *c = sqli_curs_locate(1, "c1", 0);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(copies(), 1);
    EXPECT_NE(c->_SQCobind, s->bind_out.sqlvar);
    EXPECT_EQ(c->_SQCobind[1].sqldata, reinterpret_cast<char *>(&b));
    // The thread's list may change now: the cursor keeps what it was given.
    sqli_mt_obc(1);
    sqli_mt_obind(CSHORTTYPE, reinterpret_cast<char *>(&b), 2, 0, nullptr, 0, 0, nullptr, 0, nullptr, 0, nullptr, 0, 0);
    EXPECT_EQ(c->_SQCobind[0].sqltype, CINTTYPE);
    // Declared again over one item: one set of copies, the new one.
    ASSERT_EQ(sqli_mt_dclcur(1, "c1", text, 0, 1, 0, nullptr, nullptr, 0, 0, 0), 0) << sess.code();
    EXPECT_EQ(copies(), 1);
    EXPECT_EQ(c->_SQCobind[0].sqltype, CSHORTTYPE);
    EXPECT_EQ(c->_SQCnobind, 1);
    // A DECLARE that fails (a collection cursor with SCROLL) leaves no copies behind.
    EXPECT_EQ(sqli_mt_dclcur(1, "c2", text, 0, 1, VLM_SQC_SCROLL, nullptr, nullptr, 0, 0, 1), -1828);
    EXPECT_EQ(copies(), 1);
    // FREE of the cursor drops its copies.
    EXPECT_EQ(sqli_mt_free("c1"), 0) << sess.code();
    EXPECT_EQ(copies(), 0);
}

} // namespace
