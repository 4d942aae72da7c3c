// Transactions and XA branches against the stand-in server: BEGIN, COMMIT and ROLLBACK WORK
// with insert cursors holding rows and cursors without hold; an XA open from its
// information string, branches prepared, recovered, committed and rolled back; suspend,
// resume and join moving a branch's cursors and preparing its statements again; the
// rollback at a thread's end; and a server that is lost or answers nonsense during the
// two-phase commit.
#include "standin_fixture.h"

#include "standin_dbfile.h"

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "oslib/vlmos.h"
#include "sqldesc.h"
#include "sqlrt/sqli_put.h"
#include "sqlrt/sqli_trans.h"
#include "sqlrt/sqli_xa.h"
#include "xa.h"

namespace {

using namespace standin_test;

// The XA calls of a test must all use the id that its open was given. After a failure of the
// resource manager the thread's xa_rmid is -1 instead.
constexpr int rmid = 1;
// Shared by the fetches of all tests here; each call with it moves the cursor one row forward.
_FetchSpec next_row{0, 1, 0};

// Both parts are stored back to back without a separator, and only the lengths tell where the
// first ends: "branch-a" and "1" give lengths 8 and 1 and the nine bytes "branch-a1". Together
// they must fit into the data array of the XID.
XID xid_of(const std::string &gtrid, const std::string &bqual)
{
    XID x{};
    // Any value but -1 will do here, since XA reserves -1 for the null XID.
    x.formatID = 0x57;
    x.gtrid_length = static_cast<long>(gtrid.size());
    x.bqual_length = static_cast<long>(bqual.size());
    std::memcpy(x.data, gtrid.data(), gtrid.size());
    std::memcpy(x.data + gtrid.size(), bqual.data(), bqual.size());
    return x;
}

bool same_xid(const XID &a, const XID &b)
{
    // The lengths are compared before the bytes, because "ab" with "c" and "a" with "bc" have the
    // same data. Bytes behind the two parts do not count.
    return a.formatID == b.formatID && a.gtrid_length == b.gtrid_length && a.bqual_length == b.bqual_length &&
           std::memcmp(a.data, b.data, static_cast<size_t>(a.gtrid_length + a.bqual_length)) == 0;
}

// One INTEGER host variable as a cursor's output or a statement's input.
struct int_host {
    int32_t value = 0;
    sqlvar_struct var{};
    sqlda desc{};
    // The descriptor points at var and var at value, all inside this object. A copy would still
    // point into the original, so an int_host has to stay where it was made.
    int_host()
    {
        var.sqltype = CINTTYPE;
        var.sqllen = 4;
        var.sqldata = reinterpret_cast<char *>(&value);
        desc.sqld = 1;
        desc.sqlvar = &var;
    }
};

// The XA helpers call the entries of the switch as a transaction manager would. Each branch helper
// passes a copy of its XID, because the entries take a pointer to one that is not const.
class TransE2e : public fixture {
protected:
    fs::path db_path(const char *db) const { return dir / "data" / (std::string(db) + ".db"); }
    // Reads the server's database file directly and not through the client's connection. Rows of a
    // branch that is prepared but not committed are therefore not counted. The result is text,
    // such as "1".
    std::string count(const char *db, const char *table = "t") const
    {
        db_file f(db_path(db));
        return f.one(std::string("select count(*) from ") + table);
    }
    // The information string of an XA open of database db as the test's user.
    static std::string info(const char *db)
    {
        return std::string("DB=") + db + "@velmsrv;USER=" + user + ";PASSWD=" + password;
    }
    static int xa_open(const std::string &text)
    {
        // The entry takes a writable C string, so the text is copied and its terminator added by
        // hand.
        std::vector<char> buf(text.begin(), text.end());
        buf.push_back('\0');
        return fn_xa_switch()->xa_open_entry(buf.data(), rmid, TMNOFLAGS);
    }
    static xa_switch_t *sw() { return fn_xa_switch(); }
    static int branch_start(const XID &x, long flags = TMNOFLAGS)
    {
        XID arg = x;
        return sw()->xa_start_entry(&arg, rmid, flags);
    }
    static int branch_end(const XID &x, long flags)
    {
        XID arg = x;
        return sw()->xa_end_entry(&arg, rmid, flags);
    }
    static int branch_prepare(const XID &x)
    {
        XID arg = x;
        return sw()->xa_prepare_entry(&arg, rmid, TMNOFLAGS);
    }
    // Without flags this is the second phase and needs a prepared branch; TMONEPHASE commits a
    // branch that has only been ended.
    static int branch_commit(const XID &x, long flags = TMNOFLAGS)
    {
        XID arg = x;
        return sw()->xa_commit_entry(&arg, rmid, flags);
    }
    static int branch_rollback(const XID &x)
    {
        XID arg = x;
        return sw()->xa_rollback_entry(&arg, rmid, TMNOFLAGS);
    }
    static int xa_close()
    {
        char empty[] = "";
        return sw()->xa_close_entry(empty, rmid, TMNOFLAGS);
    }
    void TearDown() override
    {
        // This also runs after an assertion ended a test halfway, with an XA open or a branch
        // still active. The XA state is dropped first, then the connections are closed, and the
        // base fixture goes last.
        if (attached) {
            sqlitcb *s = rt_check_sqli();
            if (s->xa_mode != 0)
                sqli_xa_rmfail(s);
            // Every connection goes with its statements and cursors.
            sqli_connect_close(2, nullptr, SQLI_CLOSE_ABORT, 0);
        }
        fixture::TearDown();
    }
};

// The first pass commits and the second rolls back, each with an insert cursor holding two rows
// and a select cursor that has fetched one. Either end of the transaction must empty the buffer
// and close both cursors.
TEST_F(TransE2e, BeginCommitRollbackWithCursors)
{
    start();
    ASSERT_EQ(open_named("work", "c1"), 0) << sqlcode();
    ASSERT_EQ(run("create table t (k integer)"), 0) << sqlcode();
    ASSERT_EQ(run("insert into t values (1)"), 0) << sqlcode();
    int_host in, out;
    for (bool commit_it : {true, false}) {
        SCOPED_TRACE(commit_it ? "COMMIT" : "ROLLBACK");
        ASSERT_EQ(sqli_trans_begin(), 0) << sqlcode();
        // Each pass has its own cursor names, so the second does not meet the blocks declared by
        // the first.
        vlm_cursor_t *ic = declare(commit_it ? "ic1" : "ic2", "insert into t values (?)", &in.desc);
        ASSERT_NE(ic, nullptr) << sqlcode();
        ASSERT_EQ(sqli_curs_open(1, ic, nullptr, nullptr, nullptr, 0, 0), 0) << sqlcode();
        for (int v : {10, 11}) {
            // The passes insert different values, 10 and 11 or 20 and 21, so a rolled back row
            // that reached the table would show in the final list.
            in.value = commit_it ? v : v + 10;
            ASSERT_EQ(sqli_curs_put(1, ic, nullptr, nullptr), 0) << sqlcode();
        }
        // Both puts used the same host variable, so each row must have been copied out of it when
        // it was put.
        ASSERT_EQ(sqli_put_waiting(ic), 2) << "the rows wait in the client";
        vlm_cursor_t *rc = declare(commit_it ? "rc1" : "rc2", "select k from t");
        ASSERT_NE(rc, nullptr) << sqlcode();
        ASSERT_EQ(sqli_curs_open(1, rc, nullptr, nullptr, nullptr, 0, 0), 0) << sqlcode();
        ASSERT_EQ(sqli_curs_fetch(1, rc, nullptr, &out.desc, nullptr, &next_row), 0) << sqlcode();
        EXPECT_EQ(commit_it ? sqli_trans_commit() : sqli_trans_rollback(), 0) << sqlcode();
        EXPECT_EQ(sqli_put_waiting(ic), 0);
        EXPECT_EQ(rc->_SQCflags & SQC_OPEN, 0u) << "a cursor without hold is closed";
        EXPECT_EQ(ic->_SQCflags & SQC_OPEN, 0u);
        // The fetch shows that the cursor is closed in effect and not only by its flag.
        EXPECT_EQ(sqli_curs_fetch(1, rc, nullptr, &out.desc, nullptr, &next_row), -400);
    }
    db_file f(db_path("work"));
    EXPECT_EQ(f.one("select group_concat(k) from (select k from t order by k)"), "1,10,11")
        << "the committed rows were sent before COMMIT, the rolled back ones never";
    // BEGIN WORK without replication to a server that takes it.
    EXPECT_EQ(sqli_trans_begin2(0), 0) << sqlcode();
    EXPECT_EQ(sqli_trans_rollback(), 0) << sqlcode();
}

// When the server does not announce support, sqli_trans_begin2(0) is refused in the client with
// -1830, while sqli_trans_begin2(1) works on the same connection.
TEST_F(TransE2e, BeginWithoutReplicationNeedsTheServersWord)
{
    start({"--version-number", "0", "--version-text", "7.31"});
    ASSERT_EQ(open_named("work", "c1"), 0) << sqlcode();
    EXPECT_EQ(sqli_trans_begin2(0), -1);
    EXPECT_EQ(sqlcode(), -1830);
    // This has to be checked before the next call, which does begin a transaction on the server.
    EXPECT_EQ(log().find("SQ_BEGIN"), std::string::npos) << "nothing was sent";
    EXPECT_EQ(sqli_trans_begin2(1), 0) << sqlcode();
    EXPECT_EQ(sqli_trans_commit(), 0) << sqlcode();
}

// Branch a goes through both phases, b is prepared and rolled back, and c is committed in one
// phase. The row count read from the file follows as 0, 1, 1 and 2.
TEST_F(TransE2e, BranchesPreparedRecoveredCommittedAndRolledBack)
{
    start();
    ASSERT_EQ(xa_open(info("xadb")), XA_OK) << sqlcode();
    sqlitcb *s = rt_check_sqli();
    EXPECT_EQ(s->xa_mode, 1);
    uint32_t tid = 0;
    vlmOS_thr_self(&tid);
    ASSERT_NE(sqli_cur_conn(s), nullptr);
    // The name of the connection is built from the thread id: thread 12 would get "Xacon12".
    EXPECT_EQ(std::string(sqli_cur_conn(s)->name), "Xacon" + std::to_string(tid));
    EXPECT_EQ(xa_open(info("xadb")), XA_OK) << "a second open changes nothing";
    ASSERT_EQ(run("create table t (k integer)"), 0) << sqlcode();

    const XID a = xid_of("branch-a", "1"), b = xid_of("branch-b", "1"), c = xid_of("branch-c", "1");
    ASSERT_EQ(branch_start(a), XA_OK) << sqlcode();
    ASSERT_EQ(run("insert into t values (1)"), 0) << sqlcode();
    ASSERT_EQ(branch_end(a, TMSUCCESS), XA_OK) << sqlcode();
    // The state call wants a writable XID, hence the copy; it is used again after the prepare.
    XID arg = a;
    EXPECT_EQ(_iqixa_state(&arg), 3) << "ended";
    ASSERT_EQ(branch_prepare(a), XA_OK) << sqlcode();
    EXPECT_EQ(_iqixa_state(&arg), 4) << "prepared";
    EXPECT_EQ(count("xadb"), "0") << "prepared, not committed";

    XID found[4];
    // The return value is the number of XIDs written, here 1 of the 4 there is room for. The two
    // flags open and close the scan within one call.
    ASSERT_EQ(sw()->xa_recover_entry(found, 4, rmid, TMSTARTRSCAN | TMENDRSCAN), 1) << sqlcode();
    EXPECT_TRUE(same_xid(found[0], a));
    ASSERT_EQ(branch_commit(a), XA_OK) << sqlcode();
    EXPECT_EQ(count("xadb"), "1");
    EXPECT_EQ(sw()->xa_recover_entry(found, 4, rmid, TMNOFLAGS), 0);
    // The server forgets a branch once it is committed, so a repeated commit finds no such XID.
    EXPECT_EQ(branch_commit(a), XAER_NOTA) << "committed once";

    ASSERT_EQ(branch_start(b), XA_OK) << sqlcode();
    ASSERT_EQ(run("insert into t values (2)"), 0) << sqlcode();
    ASSERT_EQ(branch_end(b, TMSUCCESS), XA_OK) << sqlcode();
    ASSERT_EQ(branch_prepare(b), XA_OK) << sqlcode();
    ASSERT_EQ(branch_rollback(b), XA_OK) << sqlcode();
    EXPECT_EQ(count("xadb"), "1");

    ASSERT_EQ(branch_start(c), XA_OK) << sqlcode();
    ASSERT_EQ(run("insert into t values (3)"), 0) << sqlcode();
    ASSERT_EQ(branch_end(c, TMSUCCESS), XA_OK) << sqlcode();
    // The refused commit leaves the branch ended and intact, which is why the one-phase commit on
    // the next line still succeeds.
    EXPECT_EQ(branch_commit(c), XAER_PROTO) << "two-phase commit of a branch not prepared";
    ASSERT_EQ(branch_commit(c, TMONEPHASE), XA_OK) << sqlcode();
    EXPECT_EQ(count("xadb"), "2");

    EXPECT_EQ(xa_close(), XA_OK) << sqlcode();
    EXPECT_EQ(s->xa_mode, 0);
    EXPECT_EQ(sqli_cur_conn(s), nullptr) << "the connection of the open is closed";
    EXPECT_EQ(live_after_closes(0), 0);
}

// Branch a is prepared and branch b only ended when the connection closes. Only a prepared branch
// may survive that, so a later open has to find a and nothing else.
TEST_F(TransE2e, PreparedBranchOutlivesItsConnection)
{
    start();
    ASSERT_EQ(xa_open(info("xadb")), XA_OK) << sqlcode();
    ASSERT_EQ(run("create table t (k integer)"), 0) << sqlcode();
    const XID a = xid_of("kept", "1"), b = xid_of("lost", "1");
    ASSERT_EQ(branch_start(a), XA_OK);
    ASSERT_EQ(run("insert into t values (1)"), 0) << sqlcode();
    ASSERT_EQ(branch_end(a, TMSUCCESS), XA_OK);
    ASSERT_EQ(branch_prepare(a), XA_OK);
    // (A write here would wait for the prepared branch's lock.)
    ASSERT_EQ(branch_start(b), XA_OK);
    ASSERT_EQ(branch_end(b, TMSUCCESS), XA_OK);
    ASSERT_EQ(xa_close(), XA_OK) << sqlcode();

    // Another open finds the prepared branch; the unprepared one went with the close.
    ASSERT_EQ(xa_open(info("xadb")), XA_OK) << sqlcode();
    XID found[4];
    // A result of 1 covers both branches: a is still there and b is not.
    ASSERT_EQ(sw()->xa_recover_entry(found, 4, rmid, TMSTARTRSCAN), 1) << sqlcode();
    EXPECT_TRUE(same_xid(found[0], a));
    // The commit comes from another connection than the one that prepared the branch.
    ASSERT_EQ(branch_commit(a), XA_OK) << sqlcode();
    db_file f(db_path("xadb"));
    EXPECT_EQ(f.one("select group_concat(k) from t"), "1");
    EXPECT_EQ(xa_close(), XA_OK);
}

// Statement s1 is followed through three stages: prepared outside a branch, prepared again in
// branch A, and once more after a join. In between, the open cursor rows_a has to survive a
// suspend, another branch and a resume.
TEST_F(TransE2e, SuspendResumeAndJoinMoveCursorsAndPrepareAgain)
{
    // A server whose statements belong to their branch.
    start({"--version-number", "308"});
    ASSERT_EQ(xa_open(info("xadb")), XA_OK) << sqlcode();
    sqlitcb *s = rt_check_sqli();
    // The rest of the test depends on these capabilities: bit 0x1 set, 0x8000 and 0x10000 clear.
    // They are asserted here so that another server version fails at this point and not later in a
    // confusing way.
    ASSERT_NE(sqli_cur_conn(s)->caps & 0x1, 0u);
    ASSERT_EQ(sqli_cur_conn(s)->caps & (0x8000 | 0x10000), 0u);
    // Builds one statement of the form (1, 'padding'),(2, 'padding') up to 100. With pad as
    // char(200) the table holds at least 20000 bytes of column data.
    std::string rows = "insert into t values ";
    for (int i = 1; i <= 100; ++i)
        rows += (i > 1 ? ",(" : "(") + std::to_string(i) + ", 'padding')";
    ASSERT_EQ(run("create table t (k integer, pad char(200))"), 0) << sqlcode();
    ASSERT_EQ(run(rows), 0) << sqlcode();
    ASSERT_EQ(run("create table log (k integer)"), 0) << sqlcode();

    // A statement prepared outside any branch, executed in branch A: prepared again there.
    vlm_cursor_t *outside = sqli_prep(1, "s1", "insert into log values (1)", nullptr, nullptr, 0, 0, 0);
    ASSERT_NE(outside, nullptr) << sqlcode();
    const XID a = xid_of("branch-a", "1"), b = xid_of("branch-b", "1");
    ASSERT_EQ(branch_start(a), XA_OK) << sqlcode();
    // Inside a branch the same name leads to a block of its own, so the one prepared outside stays
    // untouched and is found again once the branch is over.
    vlm_cursor_t *in_a = sqli_curs_locate(1, "s1", 1);
    ASSERT_NE(in_a, nullptr) << sqlcode();
    EXPECT_NE(in_a, outside) << "a statement of its own in branch A";
    ASSERT_EQ(sqli_exec(1, in_a, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0), 0) << sqlcode();
    // The branch's copy is marked SQC_BRANCH_PREPARED and not SQC_BRANCH, because its text came
    // from a statement prepared outside.
    EXPECT_NE(in_a->_SQCflags & SQC_BRANCH_PREPARED, 0u);
    EXPECT_EQ(in_a->_SQCflags & SQC_BRANCH, 0u);

    // A cursor of branch A, set aside while A is suspended and B runs.
    int_host out;
    vlm_cursor_t *c = declare("rows_a", "select k, pad from t order by k");
    ASSERT_NE(c, nullptr) << sqlcode();
    ASSERT_EQ(sqli_curs_open(1, c, nullptr, nullptr, nullptr, 0, 0), 0) << sqlcode();
    ASSERT_EQ(sqli_curs_fetch(1, c, nullptr, &out.desc, nullptr, &next_row), 0) << sqlcode();
    EXPECT_EQ(out.value, 1);
    // Taken after the cursor was opened, so that the drop in the count after the suspend can be
    // seen.
    const int in_table = statement_entries();
    ASSERT_EQ(branch_end(a, TMSUSPEND), XA_OK) << sqlcode();
    EXPECT_LT(statement_entries(), in_table) << "the cursor is set aside";
    ASSERT_EQ(branch_start(b), XA_OK) << sqlcode();
    // The name can still be located in branch B, but the entry found is not the open cursor of A.
    EXPECT_EQ(sqli_curs_locate(1, "rows_a", 0)->_SQCflags & SQC_OPEN, 0u) << "branch B does not see it";
    ASSERT_EQ(branch_end(b, TMSUCCESS), XA_OK) << sqlcode();
    // Branch B has to be finished before A is resumed, as the connection works in one branch at a
    // time.
    ASSERT_EQ(branch_rollback(b), XA_OK) << sqlcode();

    // Resumed, the cursor goes on where it was, through the server's cursor of branch A.
    ASSERT_EQ(branch_start(a, TMRESUME), XA_OK) << sqlcode();
    // Starts at 1 because the first row was read before the suspend. The values must run on from 2
    // to 100 without a gap or a repeat, until the fetch returns 100 for no more rows.
    int fetched = 1;
    int32_t rc;
    while ((rc = sqli_curs_fetch(1, c, nullptr, &out.desc, nullptr, &next_row)) == 0) {
        ++fetched;
        ASSERT_EQ(out.value, fetched);
    }
    EXPECT_EQ(rc, 100) << sqlcode();
    EXPECT_EQ(fetched, 100);
    ASSERT_EQ(sqli_curs_close(1, c), 0) << sqlcode();

    // Joined after a suspend: the statement of A is prepared again before it runs.
    ASSERT_EQ(branch_end(a, TMSUSPEND), XA_OK) << sqlcode();
    ASSERT_EQ(branch_start(a, TMJOIN), XA_OK) << sqlcode();
    // The join only marks the statement and drops its server id. The new preparation happens
    // inside the next sqli_exec, which clears the mark and sets a new id.
    EXPECT_NE(in_a->_SQCflags & SQC_REPREPARE, 0u);
    EXPECT_EQ(in_a->_SQCsqlid, -1);
    ASSERT_EQ(sqli_curs_locate(1, "s1", 1), in_a);
    ASSERT_EQ(sqli_exec(1, in_a, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0), 0) << sqlcode();
    EXPECT_EQ(in_a->_SQCflags & SQC_REPREPARE, 0u);
    EXPECT_NE(in_a->_SQCsqlid, -1);
    ASSERT_EQ(branch_end(a, TMSUCCESS), XA_OK) << sqlcode();
    // The two rows in log come from the executions before the suspend and after the join; a single
    // commit makes both visible.
    ASSERT_EQ(branch_commit(a, TMONEPHASE), XA_OK) << sqlcode();
    EXPECT_EQ(count("xadb", "log"), "2") << "both executions in branch A";

    // Outside any branch the statement prepared there is found again.
    EXPECT_EQ(sqli_curs_locate(1, "s1", 1), outside);
    EXPECT_EQ(xa_close(), XA_OK) << sqlcode();
}

// The worker's thread ends while its branch is still active, neither ended nor prepared, so the
// cleanup at detach has to roll it back.
TEST_F(TransE2e, ThreadEndRollsItsBranchBack)
{
    start();
    {
        ASSERT_EQ(open_named("xadb", "setup"), 0) << sqlcode();
        ASSERT_EQ(run("create table t (k integer)"), 0) << sqlcode();
        // The table exists once this connection closes, before the worker opens its own.
        ASSERT_EQ(sqli_connect_close(3, nullptr, SQLI_CLOSE_ORDERLY, 0), 0) << sqlcode();
    }
    // An ASSERT in here leaves only the lambda and not the test, so the checks after the join run
    // either way.
    std::thread worker([&] {
        ASSERT_EQ(xa_open(info("xadb")), XA_OK) << sqlcode();
        ASSERT_EQ(branch_start(xid_of("worker", "1")), XA_OK) << sqlcode();
        ASSERT_EQ(run("insert into t values (1)"), 0) << sqlcode();
        clientrt_dll_main(RT_THREAD_DETACH);
    });
    // The row count is meaningful only after the worker is done, because its detach is what undoes
    // the insert.
    worker.join();
    // The server has rolled the branch back before the connection went.
    ASSERT_EQ(open_named("xadb", "check"), 0) << sqlcode();
    int_host out;
    vlm_cursor_t *c = declare("n", "select count(*) from t");
    ASSERT_NE(c, nullptr) << sqlcode();
    ASSERT_EQ(sqli_curs_open(1, c, nullptr, nullptr, nullptr, 0, 0), 0) << sqlcode();
    ASSERT_EQ(sqli_curs_fetch(1, c, nullptr, &out.desc, nullptr, &next_row), 0) << sqlcode();
    EXPECT_EQ(out.value, 0);
    // A count of 0 could also come from a connection that just went away; the log shows that the
    // rollback was asked for.
    EXPECT_NE(log().find("XA message 65"), std::string::npos) << "SQ_XROLLBACK went";
}

// When the answer to a two-phase step is lost or makes no sense, the outcome is unknown. The
// client then gives up the whole XA open, connection included, and reports XAER_RMFAIL.
TEST_F(TransE2e, LostOrGarbledServerFailsTheResourceManager)
{
    start();
    ASSERT_EQ(xa_open(info("xadb")), XA_OK) << sqlcode();
    ASSERT_EQ(run("create table t (k integer)"), 0) << sqlcode();
    sqlitcb *s = rt_check_sqli();

    // A prepare answered with something else than its result.
    const XID g = xid_of("garble", "1");
    ASSERT_EQ(branch_start(g), XA_OK) << sqlcode();
    ASSERT_EQ(branch_end(g, TMSUCCESS), XA_OK) << sqlcode();
    EXPECT_EQ(branch_prepare(g), XAER_RMFAIL);
    EXPECT_EQ(sqlcode(), -408);
    // The thread's block stays valid through the failure, but its XA mode is off and it has no
    // current connection.
    EXPECT_EQ(s->xa_mode, 0);
    EXPECT_EQ(sqli_cur_conn(s), nullptr);
    EXPECT_EQ(clients(), 0) << "nothing of the connection is left";

    // A server killed before the commit.
    ASSERT_EQ(xa_open(info("xadb")), XA_OK) << sqlcode();
    const XID a = xid_of("branch-a", "1");
    ASSERT_EQ(branch_start(a), XA_OK) << sqlcode();
    ASSERT_EQ(run("insert into t values (1)"), 0) << sqlcode();
    ASSERT_EQ(branch_end(a, TMSUCCESS), XA_OK) << sqlcode();
    ASSERT_EQ(branch_prepare(a), XA_OK) << sqlcode();
    standin_test::stop_standin(pid);
    // The process is already gone, so its id is not kept for the teardown.
    pid = -1;
    EXPECT_EQ(branch_commit(a), XAER_RMFAIL);
    EXPECT_LT(sqlcode(), 0);
    EXPECT_EQ(s->xa_mode, 0);
    EXPECT_EQ(s->xa_rmid, -1);
    EXPECT_EQ(sqli_cur_conn(s), nullptr);
    EXPECT_EQ(clients(), 0);
    XID arg = a;
    // The server is no longer running, so this state can only come from what the client itself
    // keeps.
    EXPECT_EQ(_iqixa_state(&arg), VLM_XA_STATE_NOTOPEN);
}

} // namespace
