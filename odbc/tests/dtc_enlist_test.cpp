// Enlistment in coordinator transactions through the stand-in coordinator: the first
// enlistment, resource managers shared by data source, the two-phase and single-phase
// outcomes and aborts (the messages from the wire trace, the coordinator's answers, the
// rows in the table), the manager going down, SQLDisconnect and the frees deferred until the
// outcome, the wait for a busy connection, unenlisting, the failures of each step, and
// recovery after the client was killed between prepare and commit.
#include "connect_fixture.h"

#include "dtc_test.h"
#include "xa_conn.h"

#include <atomic>
#include <csignal>
#include <thread>

#include <sys/wait.h>

using namespace conn_test;

namespace {

constexpr SQLINTEGER enlist_dtc = 1207;
constexpr SQLINTEGER enlist_xa = 1208;

std::string hex(long v)
{
    char b[24];
    std::snprintf(b, sizeof b, "%lx", static_cast<unsigned long>(v) & 0xFFFFFFFFul);
    return b;
}

// The XA messages, SQ_DBCLOSE and SQ_EXIT the client sent since `from`, with their flags.
std::string xa_sent_since(size_t from)
{
    const std::string printed = Servers::get().wire_printed_since(from);
    std::string out;
    bool client = false, pending = false;
    std::istringstream in(printed);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("C->S", 0) == 0 || line.rfind("S->C", 0) == 0) {
            client = line.rfind("C->S", 0) == 0;
            continue;
        }
        if (!client)
            continue;
        if (line.rfind("\tSQ_X", 0) == 0 || line == "\tSQ_DBCLOSE" || line == "\tSQ_EXIT") {
            out += (out.empty() ? "" : " ") + line.substr(1);
            pending = line.rfind("\tSQ_X", 0) == 0;
            continue;
        }
        const size_t f = line.find("Flags: ");
        if (pending && f != std::string::npos) {
            out += "/" + hex(std::stol(line.substr(f + 7)));
            pending = false;
        }
    }
    return out;
}

std::string log_path() { return Servers::get().root() + "/coordinator.log"; }

void set_up_sources()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    std::ofstream ini(Servers::get().root() + "/odbc.ini", std::ios::app);
    for (const char *name : {"dtc_one", "dtc_two"})
        ini << "[" << name << "]\nDriver = none\nDATABASE = conndb\nSERVER = velmsrv\nUID = " << user
            << "\nPWD = " << password << "\nCLIENT_LOCALE = en_US.utf8\nDB_LOCALE = en_US.utf8\n"
            << "OPTIMIZEAUTOCOMMIT = 1\n";
    setenv("XOLEHLP_LOG", log_path().c_str(), 1);
}

SQLRETURN run(SQLHANDLE dbc, const std::string &text)
{
    SQLHANDLE st = nullptr;
    if (SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st) != SQL_SUCCESS)
        return SQL_ERROR;
    std::string t = text;
    const SQLRETURN rc = SQLExecDirect(st, reinterpret_cast<SQLCHAR *>(t.data()), SQL_NTS);
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    return rc;
}

SQLRETURN enlist(SQLHANDLE dbc, ITransaction *tx, SQLINTEGER attribute = enlist_dtc)
{
    return SQLSetConnectAttr(dbc, attribute, tx, SQL_IS_POINTER);
}

cli_dbc *as_dbc(SQLHANDLE h) { return static_cast<cli_dbc *>(h); }

bool has_diag(SQLHANDLE h, int32_t native, int32_t secondary)
{
    for (int32_t i = 1; cli_diagrec *r = cli_diag_find(&as_dbc(h)->h, i); ++i)
        if (r->native == -native && (secondary == 0 || r->secondary == -secondary))
            return true;
    return false;
}

// An environment and a connection to a data source, whose frees a test may take over.
struct client {
    SQLHANDLE env = nullptr;
    SQLHANDLE dbc = nullptr;
    explicit client(const char *dsn = "dtc_one")
    {
        SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &env);
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
        auto arg = [](const char *s) { return reinterpret_cast<SQLCHAR *>(const_cast<char *>(s)); };
        const SQLRETURN rc = SQLConnect(dbc, arg(dsn), SQL_NTS, arg(""), 0, arg(""), 0);
        EXPECT_TRUE(SQL_SUCCEEDED(rc)) << dsn;
    }
    ~client()
    {
        if (dbc != nullptr) {
            SQLDisconnect(dbc);
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        }
        if (env != nullptr)
            SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
    cli_dbc *d() const { return as_dbc(dbc); }
};

class Enlist : public Connect {
protected:
    void SetUp() override
    {
        Connect::SetUp();
        set_up_sources();
        // Every test starts and ends without resource managers of earlier tests.
        dtc_test_rm_down();
        static int n = 0;
        table = "dtc_" + std::to_string(getpid()) + "_" + std::to_string(++n);
        client admin;
        ASSERT_TRUE(SQL_SUCCEEDED(run(admin.dbc, "CREATE TABLE " + table + " (a INTEGER)")));
        live = dtc_test_live();
    }
    void TearDown() override
    {
        dtc_test_rm_down();
        EXPECT_EQ(dtc_test_live(), live) << "every coordinator object released once";
    }
    // Whether the row is in the table, seen from a connection of its own.
    bool row_there(int value)
    {
        client look;
        return run(look.dbc, "DELETE FROM " + table + " WHERE a = " + std::to_string(value)) == SQL_SUCCESS;
    }
    std::string insert(int value) { return "INSERT INTO " + table + " VALUES (" + std::to_string(value) + ")"; }
    std::string table;
    int32_t live = 0;
};

TEST_F(Enlist, FirstEnlistmentOpensAndStartsTheBranch)
{
    client c;
    ITransaction *tx = dtc_test_begin();
    const size_t before = Servers::get().wire_size();
    ASSERT_EQ(enlist(c.dbc, tx), SQL_SUCCESS);
    EXPECT_EQ(xa_sent_since(before), "SQ_DBCLOSE SQ_XOPEN/1000 SQ_XSTART/0");
    EXPECT_EQ(c.d()->enlist_state, CLI_DTC_ENLISTED);
    EXPECT_EQ(c.d()->coordinator_open, 1);
    EXPECT_EQ(c.d()->enlisted, 1);
    EXPECT_EQ(c.d()->global_tx, 0) << "the coordinator path does not set the XA open flag";
    EXPECT_EQ(c.d()->xid.format_id, 0x445443);
    EXPECT_EQ(c.d()->xid.gtrid_length, 16);
    EXPECT_EQ(c.d()->xid.bqual_length, 16);
    EXPECT_EQ(dtc_test_enlistments(tx), 1);
    ASSERT_TRUE(SQL_SUCCEEDED(run(c.dbc, insert(1))));
    dtc_test_abort(tx);
    EXPECT_EQ(c.d()->enlist_state, CLI_DTC_OPEN);
    tx->Release();
}

// One resource manager for every connection with the same open string: the data-source name,
// or the output connection string without its password.
TEST_F(Enlist, ResourceManagersByOpenString)
{
    client a("dtc_one"), b("dtc_one"), other("dtc_two");
    conn by_string;
    ASSERT_TRUE(SQL_SUCCEEDED(by_string.driver_connect(conn_string("logged", "OPTIMIZEAUTOCOMMIT=1;"))));
    ITransaction *tx = dtc_test_begin();
    for (SQLHANDLE h : {a.dbc, b.dbc, other.dbc, by_string.handle})
        ASSERT_EQ(enlist(h, tx), SQL_SUCCESS);
    EXPECT_NE(a.d()->rm_object, nullptr);
    EXPECT_EQ(a.d()->rm_object, b.d()->rm_object);
    EXPECT_NE(a.d()->rm_object, other.d()->rm_object);
    EXPECT_NE(a.d()->rm_object, by_string.dbc()->rm_object);
    const std::string log = read_file(log_path());
    EXPECT_NE(log.find("rm\todbcdrv"), std::string::npos) << log;
    EXPECT_NE(log.find("\tdtc_two\n"), std::string::npos) << log;
    EXPECT_NE(log.find("UID=" + std::string(user)), std::string::npos) << log;
    EXPECT_EQ(log.find("PWD"), std::string::npos) << "no password is handed to the coordinator";
    EXPECT_EQ(dtc_test_enlistments(tx), 4);
    EXPECT_EQ(tx->Abort(nullptr, 0, 0), 0);
    tx->Release();
}

// The outcomes of an enlisted connection that inserted a row: what goes on the wire from the
// outcome on, what the connection answers the coordinator, its state afterwards, the row.
TEST_F(Enlist, Outcomes)
{
    enum step { prepare2, prepare1, commit, abort, down };
    struct row {
        const char *why;
        std::vector<step> steps;
        std::string sent;
        int32_t prepare_answer, commit_answer, abort_answer;
        int32_t state;
        bool row;
    };
    const int32_t none = DTC_TEST_NONE;
    const std::vector<row> rows = {
        {"two-phase: prepare leaves 3, the commit sends SQ_XCOMMIT with flags 0 and returns to 1",
         {prepare2, commit}, "SQ_XEND/4000000 SQ_XPREPARE/0 SQ_XCOMMIT/0", DTC_S_OK, DTC_S_OK, none, CLI_DTC_OPEN, true},
        {"single phase: SQ_XEND with TMSUCCESS, SQ_XCOMMIT with TMONEPHASE", {prepare1},
         "SQ_XEND/4000000 SQ_XCOMMIT/40000000", XACT_S_SINGLEPHASE, none, none, CLI_DTC_OPEN, true},
        {"an abort of the active branch: SQ_XEND with flags 0, then SQ_XROLLBACK", {abort},
         "SQ_XEND/0 SQ_XROLLBACK/0", none, none, DTC_S_OK, CLI_DTC_OPEN, false},
        {"an abort after the prepare", {prepare2, abort}, "SQ_XEND/4000000 SQ_XPREPARE/0 SQ_XROLLBACK/0", DTC_S_OK,
         none, DTC_S_OK, CLI_DTC_OPEN, false},
        {"the manager goes down in state 2: the session ends with SQ_EXIT, state 6", {down}, "SQ_EXIT", none, none,
         none, CLI_DTC_FAILED, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        static int value = 0;
        const int v = ++value;
        client c;
        ITransaction *tx = dtc_test_begin();
        ASSERT_EQ(enlist(c.dbc, tx), SQL_SUCCESS);
        ASSERT_TRUE(SQL_SUCCEEDED(run(c.dbc, insert(v))));
        const size_t before = Servers::get().wire_size();
        for (step s : r.steps) {
            switch (s) {
            case prepare2:
                dtc_test_prepare(tx, 0);
                EXPECT_EQ(c.d()->enlist_state, CLI_DTC_PREPARED);
                break;
            case prepare1: dtc_test_prepare(tx, 1); break;
            case commit: dtc_test_commit(tx); break;
            case abort: dtc_test_abort(tx); break;
            case down: dtc_test_tmdown(tx); break;
            }
        }
        EXPECT_EQ(xa_sent_since(before), r.sent);
        EXPECT_EQ(dtc_test_answer(tx, 0, DTC_TEST_PREPARE), r.prepare_answer);
        EXPECT_EQ(dtc_test_answer(tx, 0, DTC_TEST_COMMIT), r.commit_answer);
        EXPECT_EQ(dtc_test_answer(tx, 0, DTC_TEST_ABORT), r.abort_answer);
        EXPECT_EQ(c.d()->enlist_state, r.state);
        EXPECT_EQ(row_there(v), r.row);
        tx->Release();
    }
}

// An abort whose rollback fails (the branch was ended elsewhere): AbortRequestDone(S_OK) all
// the same, 11060/11400 on the connection, the manager closed for recovery, state 6; the next
// enlistment finds nothing to do, the unenlist after it closes the session (7), and enlisting
// then fails.
TEST_F(Enlist, AbortWhoseRollbackFails)
{
    client c;
    ITransaction *tx = dtc_test_begin();
    ASSERT_EQ(enlist(c.dbc, tx), SQL_SUCCESS);
    dtc_test_prepare(tx, 0);
    ASSERT_EQ(c.d()->enlist_state, CLI_DTC_PREPARED);
    // The prepared branch rolled back by an XA connection of the switch.
    XID x{};
    cli_xid_to(&c.d()->xid, &x);
    std::string info = "9|dtc_one";
    xa_switch_t *sw = _fnvelm_xa_switch();
    ASSERT_EQ(sw->xa_open_entry(info.data(), 77, TMNOFLAGS), XA_OK);
    ASSERT_EQ(sw->xa_rollback_entry(&x, 77, TMNOFLAGS), XA_OK);
    sw->xa_close_entry(info.data(), 77, TMNOFLAGS);
    const size_t managers = static_cast<size_t>(cli_dtc_rm_count());
    EXPECT_EQ(dtc_test_abort(tx), 0);
    EXPECT_EQ(dtc_test_answer(tx, 0, DTC_TEST_ABORT), DTC_S_OK);
    EXPECT_TRUE(has_diag(c.dbc, CLI_E_GENERAL, CLI_XA_E_ABORT));
    EXPECT_EQ(c.d()->enlist_state, CLI_DTC_FAILED);
    EXPECT_EQ(static_cast<size_t>(cli_dtc_rm_count()), managers - 1) << "closed for recovery";
    EXPECT_NE(read_file(log_path()).find("recover\todbcdrv"), std::string::npos);
    tx->Release();

    ITransaction *next = dtc_test_begin();
    EXPECT_EQ(enlist(c.dbc, next), SQL_SUCCESS) << "a failed connection finds nothing to do";
    EXPECT_EQ(dtc_test_enlistments(next), 0);
    EXPECT_EQ(enlist(c.dbc, nullptr), SQL_SUCCESS) << "the unenlist closes the session";
    EXPECT_EQ(c.d()->enlist_state, CLI_DTC_CLOSED);
    EXPECT_EQ(c.d()->h.state, CLI_DBC_ALLOCATED);
    EXPECT_EQ(enlist(c.dbc, next), SQL_ERROR);
    EXPECT_TRUE(has_diag(c.dbc, CLI_E_GENERAL, 0));
    next->Release();
}

// SQLDisconnect and the frees of a connection in a transaction only advance its state; the
// outcome completes them.  Nothing leaks and nothing is used after its free (ASan).
TEST_F(Enlist, DeferredDisconnectAndFrees)
{
    enum outcome { commit2, single, abort };
    struct row {
        const char *why;
        bool prepared;       // the transaction is prepared before the application lets go
        int frees;           // 0 disconnect, 1 and the connection, 2 and the environment
        std::vector<int32_t> states;   // after each of disconnect, connection free, environment free
        outcome end;
        bool row;
    };
    const std::vector<row> rows = {
        {"disconnect in state 2 (11), then abort", false, 0, {CLI_DTC_ENLISTED_DISC}, abort, false},
        {"disconnect in state 3 (4), then commit", true, 0, {CLI_DTC_PREPARED_DISC}, commit2, true},
        {"disconnect and free in state 2 (11, 12), then a single phase", false, 1,
         {CLI_DTC_ENLISTED_DISC, CLI_DTC_ENLISTED_FREE}, single, true},
        {"disconnect and free in state 3 (4, 8), then abort", true, 1, {CLI_DTC_PREPARED_DISC, CLI_DTC_PREPARED_FREE},
         abort, false},
        {"every free in state 2 (11, 12, 13), then a single phase", false, 2,
         {CLI_DTC_ENLISTED_DISC, CLI_DTC_ENLISTED_FREE, CLI_DTC_ENLISTED_ENVFREE}, single, true},
        {"every free in state 2 (13), then abort", false, 2,
         {CLI_DTC_ENLISTED_DISC, CLI_DTC_ENLISTED_FREE, CLI_DTC_ENLISTED_ENVFREE}, abort, false},
        {"every free in state 3 (4, 8, 9), then commit", true, 2,
         {CLI_DTC_PREPARED_DISC, CLI_DTC_PREPARED_FREE, CLI_DTC_PREPARED_ENVFREE}, commit2, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        static int value = 100;
        const int v = ++value;
        const size_t handles = cli_registry_count();
        auto *c = new client();
        ITransaction *tx = dtc_test_begin();
        ASSERT_EQ(enlist(c->dbc, tx), SQL_SUCCESS);
        ASSERT_TRUE(SQL_SUCCEEDED(run(c->dbc, insert(v))));
        if (r.prepared)
            dtc_test_prepare(tx, 0);
        cli_dbc *d = c->d();
        EXPECT_EQ(SQLDisconnect(c->dbc), SQL_SUCCESS);
        EXPECT_EQ(d->enlist_state, r.states[0]);
        EXPECT_GE(d->h.state, CLI_DBC_CONNECTED) << "the session stays for the outcome";
        if (r.frees >= 1) {
            EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, c->dbc), SQL_SUCCESS);
            EXPECT_EQ(d->enlist_state, r.states[1]);
        }
        if (r.frees >= 2) {
            EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, c->env), SQL_SUCCESS);
            EXPECT_EQ(d->enlist_state, r.states[2]);
        }
        // What was freed belongs to the outcome now.
        const bool conn_freed = r.frees >= 1;
        if (conn_freed)
            c->dbc = nullptr;
        if (r.frees >= 2)
            c->env = nullptr;
        switch (r.end) {
        case commit2: dtc_test_commit(tx); break;
        case single: dtc_test_prepare(tx, 1); break;
        case abort: dtc_test_abort(tx); break;
        }
        if (!conn_freed) {
            EXPECT_EQ(d->h.state, CLI_DBC_ALLOCATED) << "the deferred disconnect ended the session";
            EXPECT_EQ(d->enlist_state, CLI_DTC_NEW) << "a new connect starts its enlistment afresh";
        }
        delete c;
        EXPECT_EQ(cli_registry_count(), handles) << "every deferred free completed";
        EXPECT_EQ(row_there(v), r.row);
        tx->Release();
    }
}

// The manager going down in state 3 drops the session; the prepared branch stays on the
// server for recovery, which rolls it back here.
TEST_F(Enlist, ManagerDownAfterThePrepare)
{
    client c;
    ITransaction *tx = dtc_test_begin();
    ASSERT_EQ(enlist(c.dbc, tx), SQL_SUCCESS);
    ASSERT_TRUE(SQL_SUCCEEDED(run(c.dbc, insert(5))));
    dtc_test_prepare(tx, 0);
    XID x{};
    cli_xid_to(&c.d()->xid, &x);
    const size_t before = Servers::get().wire_size();
    dtc_test_tmdown(tx);
    EXPECT_EQ(xa_sent_since(before), "SQ_EXIT");
    EXPECT_EQ(c.d()->enlist_state, CLI_DTC_FAILED);
    EXPECT_EQ(c.d()->coordinator_open, 0);
    EXPECT_EQ(c.d()->h.state, CLI_DBC_ALLOCATED);
    std::string info = "10|dtc_one";
    xa_switch_t *sw = _fnvelm_xa_switch();
    ASSERT_EQ(sw->xa_open_entry(info.data(), 78, TMNOFLAGS), XA_OK);
    EXPECT_EQ(sw->xa_rollback_entry(&x, 78, TMNOFLAGS), XA_OK) << "the prepared branch outlived its session";
    sw->xa_close_entry(info.data(), 78, TMNOFLAGS);
    EXPECT_FALSE(row_there(5));
    tx->Release();
}

// The coordinator's manager ends (IResourceManagerSink::TMDown): the manager leaves the
// registry, and a new connection of the data source gets a new one.
TEST_F(Enlist, ResourceManagerDown)
{
    client c;
    ITransaction *tx = dtc_test_begin();
    ASSERT_EQ(enlist(c.dbc, tx), SQL_SUCCESS);
    dtc_test_prepare(tx, 1);
    tx->Release();
    const int32_t managers = cli_dtc_rm_count();
    dtc_test_rm_down();
    EXPECT_LT(cli_dtc_rm_count(), managers);
    ITransaction *next = dtc_test_begin();
    EXPECT_EQ(enlist(c.dbc, next), SQL_ERROR) << "the connection's manager has no coordinator";
    EXPECT_TRUE(has_diag(c.dbc, CLI_E_GENERAL, CLI_XA_E_ENLIST));
    client fresh;
    EXPECT_EQ(enlist(fresh.dbc, next), SQL_SUCCESS);
    EXPECT_NE(fresh.d()->rm_object, c.d()->rm_object);
    dtc_test_abort(next);
    next->Release();
}

// Enlisting a connection whose previous transaction has not ended waits for its outcome.
TEST_F(Enlist, EnlistmentWaitsForThePreviousOutcome)
{
    client c;
    ITransaction *first = dtc_test_begin();
    ITransaction *second = dtc_test_begin();
    ASSERT_EQ(enlist(c.dbc, first), SQL_SUCCESS);
    std::atomic<bool> done{false};
    std::atomic<SQLRETURN> rc{SQL_ERROR};
    std::thread waiter([&] {
        rc = enlist(c.dbc, second, enlist_xa);
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(done.load()) << "still waiting for the first transaction";
    dtc_test_prepare(first, 1);
    waiter.join();
    EXPECT_EQ(rc.load(), SQL_SUCCESS);
    EXPECT_EQ(c.d()->enlist_state, CLI_DTC_ENLISTED);
    EXPECT_EQ(dtc_test_enlistments(second), 1);
    dtc_test_abort(second);
    first->Release();
    second->Release();
}

// Between transactions a connection open for enlistment runs no statements until it is
// unenlisted; unenlisting keeps state 1 and clears the flags.
TEST_F(Enlist, UnenlistBetweenTransactions)
{
    client c;
    ITransaction *tx = dtc_test_begin();
    ASSERT_EQ(enlist(c.dbc, tx), SQL_SUCCESS);
    dtc_test_prepare(tx, 1);
    ASSERT_EQ(c.d()->enlist_state, CLI_DTC_OPEN);
    SQLHANDLE st = nullptr;
    SQLAllocHandle(SQL_HANDLE_STMT, c.dbc, &st);
    std::string text = insert(9);
    EXPECT_EQ(SQLExecDirect(st, reinterpret_cast<SQLCHAR *>(text.data()), SQL_NTS), SQL_ERROR);
    cli_diagrec *r = cli_diag_newest(&static_cast<cli_stmt *>(st)->h);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->native, -CLI_E_STATE);
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    EXPECT_EQ(enlist(c.dbc, nullptr), SQL_SUCCESS);
    EXPECT_EQ(c.d()->enlist_state, CLI_DTC_OPEN);
    EXPECT_EQ(c.d()->coordinator_open, 0);
    EXPECT_EQ(c.d()->enlisted, 0);
    EXPECT_EQ(run(c.dbc, insert(9)), SQL_SUCCESS);
    EXPECT_TRUE(row_there(9));
    tx->Release();
}

// Each step of an enlistment that fails: its diagnostic, the attribute's SQL_ERROR, and what
// went on the wire.
TEST_F(Enlist, FailingSteps)
{
    struct row {
        const char *why;
        int32_t fault;
        const char *dsn;
        int32_t secondary;
        std::string sent;
        int32_t state;
    };
    const std::vector<row> rows = {
        {"the branch identifier cannot be had", DTC_FAULT_TRANSLATE, "dtc_one", CLI_XA_E_TRANSLATE, "", CLI_DTC_OPEN},
        {"Enlist fails: the started branch is ended and rolled back", DTC_FAULT_ENLIST, "dtc_one", CLI_XA_E_ENLIST,
         "SQ_XSTART/0 SQ_XEND/0 SQ_XROLLBACK/0", CLI_DTC_OPEN},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        client c(r.dsn);
        ITransaction *warm = dtc_test_begin();
        ASSERT_EQ(enlist(c.dbc, warm), SQL_SUCCESS);
        dtc_test_prepare(warm, 1);
        warm->Release();
        ITransaction *tx = dtc_test_begin();
        dtc_test_fail_next(r.fault);
        const size_t before = Servers::get().wire_size();
        EXPECT_EQ(enlist(c.dbc, tx), SQL_ERROR);
        EXPECT_TRUE(has_diag(c.dbc, CLI_E_GENERAL, r.secondary));
        EXPECT_EQ(xa_sent_since(before), r.sent);
        EXPECT_EQ(c.d()->enlist_state, r.state);
        EXPECT_EQ(dtc_test_enlistments(tx), 0);
        // The connection enlists in the next transaction as usual.
        EXPECT_EQ(enlist(c.dbc, tx), SQL_SUCCESS);
        dtc_test_abort(tx);
        tx->Release();
    }
    // The first open of an open string whose helper the coordinator refuses: 11404, state 6.
    conn c;
    ASSERT_TRUE(SQL_SUCCEEDED(c.driver_connect(conn_string("logged", "OPTIMIZEAUTOCOMMIT=1;FETCHBUFFERSIZE=8192;"))));
    ITransaction *tx = dtc_test_begin();
    dtc_test_fail_next(DTC_FAULT_HELPER);
    EXPECT_EQ(enlist(c.handle, tx), SQL_ERROR);
    EXPECT_TRUE(has_diag(c.handle, CLI_E_GENERAL, CLI_XA_E_RM));
    EXPECT_EQ(c.dbc()->enlist_state, CLI_DTC_FAILED);
    // A connection with neither a data-source name nor an output connection string: 11403.
    conn bare;
    std::string text = conn_string("logged", "OPTIMIZEAUTOCOMMIT=1;");
    ASSERT_TRUE(SQL_SUCCEEDED(SQLDriverConnect(bare.handle, nullptr, reinterpret_cast<SQLCHAR *>(text.data()), SQL_NTS,
                                               nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT)));
    EXPECT_EQ(enlist(bare.handle, tx), SQL_ERROR);
    EXPECT_TRUE(has_diag(bare.handle, CLI_E_GENERAL, CLI_XA_E_NO_SOURCE));
    EXPECT_EQ(bare.dbc()->enlist_state, CLI_DTC_FAILED);
    tx->Release();
}

// The switch's entry points on one connection while another thread enlists and aborts: both
// paths take the XA list's lock before a connection's lock (run under TSan as well).
TEST_F(Enlist, SwitchAndEnlistmentOnOtherThreads)
{
    // Both connected and opened first: the threads run only the branches and enlistments.
    std::string info = "11|dtc_two";
    xa_switch_t *sw = _fnvelm_xa_switch();
    ASSERT_EQ(sw->xa_open_entry(info.data(), 79, TMNOFLAGS), XA_OK);
    client c;
    ITransaction *first = dtc_test_begin();
    ASSERT_EQ(enlist(c.dbc, first), SQL_SUCCESS);
    dtc_test_abort(first);
    first->Release();
    std::atomic<int> failures{0};
    std::thread xa([&] {
        for (int i = 0; i < 10; ++i) {
            XID x{};
            x.formatID = 5;
            x.gtrid_length = 4;
            x.bqual_length = 1;
            std::snprintf(x.data, sizeof x.data, "th%02d%c", i, 'b');
            if (sw->xa_start_entry(&x, 79, TMNOFLAGS) != XA_OK || sw->xa_end_entry(&x, 79, TMSUCCESS) != XA_OK ||
                sw->xa_rollback_entry(&x, 79, TMNOFLAGS) != XA_OK)
                ++failures;
        }
    });
    std::thread enlisting([&] {
        for (int i = 0; i < 10; ++i) {
            ITransaction *tx = dtc_test_begin();
            if (enlist(c.dbc, tx) != SQL_SUCCESS || dtc_test_abort(tx) != 0)
                ++failures;
            tx->Release();
        }
    });
    xa.join();
    enlisting.join();
    EXPECT_EQ(failures.load(), 0);
    sw->xa_close_entry(info.data(), 79, TMNOFLAGS);
}

// Recovery: a client killed between prepare and commit; the coordinator's recovery loads the
// driver by the library name it recorded, opens it with the open string, lists the branch and
// commits it; the row is there.
TEST_F(Enlist, RecoveryAfterTheClientWasKilled)
{
    std::remove(log_path().c_str());
    const int v = 4242;
    const pid_t client_pid = fork();
    ASSERT_GE(client_pid, 0);
    if (client_pid == 0) {
        client c;
        ITransaction *tx = dtc_test_begin();
        if (enlist(c.dbc, tx) != SQL_SUCCESS || run(c.dbc, insert(v)) != SQL_SUCCESS || dtc_test_prepare(tx, 0) != 0)
            _exit(3);
        kill(getpid(), SIGKILL);
    }
    int status = 0;
    waitpid(client_pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the client got to its prepare (exit " << WEXITSTATUS(status) << ")";
    EXPECT_NE(read_file(log_path()).find("rm\todbcdrv"), std::string::npos);
    const pid_t manager = fork();
    ASSERT_GE(manager, 0);
    if (manager == 0)
        _exit(dtc_test_recover(log_path().c_str(), 1) == 1 ? 0 : 4);
    waitpid(manager, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the recovery committed the one branch";
    EXPECT_TRUE(row_there(v));
}

} // namespace
