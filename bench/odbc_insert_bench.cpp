// One-row INSERTs, round trips per second: SQLExecDirect through the unixODBC driver manager
// and the wide driver (OPTIMIZEAUTOCOMMIT on: one request a statement) on the stand-in
// server, against the runtime's EXECUTE IMMEDIATE of the same text on the same server, and
// against psqlODBC through the same manager on a local PostgreSQL (goals: at least 0.9 of
// the runtime's rate and at least psqlODBC's).
//
// The psqlODBC peer needs the Debian package odbc-postgresql and a running PostgreSQL named
// by the libpq environment (PGHOST, PGPORT, PGUSER, PGDATABASE), which bench/with_postgres.sh
// sets up; without them it is skipped with a line that says so.
#include <benchmark/benchmark.h>

#include "tree_paths.h"
#include "bench_ratio.h"
#include "standin_run.h"

#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace {

const char insert_text[] = "insert into ins values (1, 'one row')";
const char table_sql[] = "create table ins (a integer, b char(20))";

kit_bench::standin_run srv;
bool srv_ready = false;

// An environment and a connection of the manager, with a statement.
struct odbc_peer {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    bool ready = false;

    bool connect(const std::string &text, const char *who)
    {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
        SQLCHAR out[1024];
        SQLSMALLINT out_len = 0;
        const SQLRETURN rc =
            SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR *>(const_cast<char *>(text.c_str())), SQL_NTS, out,
                             sizeof out, &out_len, SQL_DRIVER_NOPROMPT);
        if (!SQL_SUCCEEDED(rc)) {
            SQLCHAR state[6] = "";
            SQLINTEGER native = 0;
            SQLCHAR msg[512] = "";
            SQLSMALLINT len = 0;
            for (SQLSMALLINT i = 1; SQLGetDiagRec(SQL_HANDLE_DBC, dbc, i, state, &native, msg, sizeof msg, &len) ==
                                    SQL_SUCCESS;
                 ++i)
                std::printf("%s skipped: no connection (%s %d %s)\n", who, state, static_cast<int>(native), msg);
            return false;
        }
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
        ready = true;
        return true;
    }
    bool run(const char *text)
    {
        const SQLRETURN rc = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR *>(const_cast<char *>(text)), SQL_NTS);
        SQLFreeStmt(stmt, SQL_CLOSE);
        return SQL_SUCCEEDED(rc);
    }
    void close()
    {
        if (stmt != SQL_NULL_HSTMT)
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        if (dbc != SQL_NULL_HDBC) {
            SQLDisconnect(dbc);
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        }
        if (env != SQL_NULL_HENV)
            SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
};

odbc_peer ours;
odbc_peer psql;

void insert_loop(benchmark::State &state, odbc_peer &peer)
{
    if (!peer.ready) {
        state.SkipWithError("no connection");
        return;
    }
    for (auto _ : state) {
        if (!peer.run(insert_text)) {
            state.SkipWithError("the INSERT failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_odbc_exec_direct(benchmark::State &state) { insert_loop(state, ours); }
void BM_psqlodbc_exec_direct(benchmark::State &state) { insert_loop(state, psql); }

void BM_kit_exec_immed(benchmark::State &state)
{
    if (!srv_ready) {
        state.SkipWithError("no connection to the stand-in server");
        return;
    }
    for (auto _ : state) {
        if (sqli_exec_immed(insert_text) != 0) {
            state.SkipWithError("the INSERT failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_odbc_exec_direct)->UseRealTime();
BENCHMARK(BM_kit_exec_immed)->UseRealTime();
BENCHMARK(BM_psqlodbc_exec_direct)->UseRealTime();

std::string env_or(const char *name, const char *fallback)
{
    const char *v = std::getenv(name);
    return v != nullptr && *v != 0 ? v : fallback;
}

} // namespace

int main(int argc, char **argv)
{
    if (srv.start("odbc_insert_bench")) {
        srv_ready = kit_bench::standin_run::connect("bench") == 0 &&
                    kit_bench::standin_run::run_statement(table_sql) == 0;
    }
    // The manager finds no data source: the drivers are named by their paths.
    const std::string scratch = srv.dir.empty() ? std::string("/tmp") : srv.dir;
    std::FILE *ini = std::fopen((scratch + "/odbcinst.ini").c_str(), "w");
    if (ini != nullptr) {
        std::fputs("[ODBC]\nTrace = No\n", ini);
        std::fclose(ini);
    }
    ::setenv("ODBCSYSINI", scratch.c_str(), 1);
    if (srv_ready) {
        ours.connect(std::string("DRIVER=") + KIT_BENCH_BUILD_DIR + "/lib/libodbcdrvw.so;SERVER=" +
                         env_or("VELMORTASERVER", "velmsrv") + ";HOST=127.0.0.1;SERVICE=" +
                         env_or("STANDIN_PORT", "0") + ";PROTOCOL=vxsoctcp;DATABASE=bench;UID=" + kit_bench::standin_user +
                         ";PWD=" + kit_bench::standin_password +
                         ";OPTIMIZEAUTOCOMMIT=1;CLIENT_LOCALE=en_US.utf8;DB_LOCALE=en_US.utf8",
                     "the driver");
    }
    const std::string psqlodbc = env_or("KIT_BENCH_PSQLODBC", "/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so");
    if (::access(psqlodbc.c_str(), R_OK) != 0) {
        std::printf("psqlODBC peer skipped: no driver at %s (install odbc-postgresql)\n", psqlodbc.c_str());
    } else if (std::getenv("PGPORT") == nullptr) {
        std::printf("psqlODBC peer skipped: no PostgreSQL named by PGHOST and PGPORT (bench/with_postgres.sh)\n");
    } else if (psql.connect("DRIVER=" + psqlodbc + ";Servername=" + env_or("PGHOST", "127.0.0.1") + ";Port=" +
                                env_or("PGPORT", "5432") + ";Database=" + env_or("PGDATABASE", "postgres") +
                                ";UID=" + env_or("PGUSER", "postgres") + ";PWD=" + env_or("PGPASSWORD", ""),
                            "psqlODBC peer")) {
        (void)psql.run("drop table if exists ins");
        psql.ready = psql.run(table_sql);
    }
    const int rc = kit_bench::run_with_ratios(
        argc, argv,
        {"Rate as a share of the peer's (goals: at least 0.90 of the runtime's, 1.00 of psqlODBC's):",
         {{"SQLExecDirect (driver) / EXECUTE IMMEDIATE (runtime)", "BM_odbc_exec_direct", "BM_kit_exec_immed"},
          {"SQLExecDirect (driver) / SQLExecDirect (psqlODBC)", "BM_odbc_exec_direct", "BM_psqlodbc_exec_direct"}},
         kit_bench::ratio_form::peer_over_ours,
         kit_bench::clock_kind::wall});
    ours.close();
    psql.close();
    srv.stop(srv_ready);
    return rc;
}
