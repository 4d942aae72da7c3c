// A sequential fetch of one million rows (INTEGER, VARCHAR(30), DECIMAL(12,2), DATE and an
// INTEGER that is NULL every 7th row) through the unixODBC driver manager and the wide
// driver on the stand-in server: bound columns with rowsets of 1 and of 100, and an
// SQLGetData loop, into long, char[31], SQL_NUMERIC_STRUCT, SQL_DATE_STRUCT and long with
// indicators; against the runtime's own cursor fetch of the same table (the shape of
// kit_fetch_bench.cpp), and against psqlODBC through the same manager with the same ODBC
// program on a local PostgreSQL holding the same rows.  The SQLite ODBC driver
// (libsqliteodbc) on the stand-in's own file is used when it is installed and its rows
// agree.  The narrow driver runs the same program, against the wide one, the runtime and
// psqlODBC's ANSI driver.
//
// Before anything is timed one pass of each side runs: their checksums (row count, NULL
// count, a sum of per-row hashes of the values) must agree, else the program exits with
// status 1; the same pass prints the client's peak memory growth.  Goals: the driver's time
// per row at most 1.2 times the runtime's; its rows per second at least psqlODBC's; the
// narrow driver's rate at least 0.95 of the wide driver's.
//
// The psqlODBC peer needs the Debian package odbc-postgresql and a running PostgreSQL named
// by the libpq environment (bench/with_postgres.sh sets one up); without it, or without
// libsqliteodbc, that peer is skipped with a line that says so.
#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "odbc_peer.h"
#include "fetch_rows.h"
#include "kit_fetch_row.h"
#include "standin_run.h"
#include "tree_paths.h"

#include "decimal.h"
#include "sqlcursor.h"
#include "sqliapi.h"
#include "sqlrt/sqli_conn.h"
#include "sqltypes.h"

#include <sql.h>
#include <sqlext.h>

#include <malloc.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace fetch_rows;
using kit_bench::env_or;

// An ODBC numeric structure as cents.
int64_t cents_of_numeric(const SQL_NUMERIC_STRUCT &n)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | n.val[i];
    int64_t c = static_cast<int64_t>(v);
    for (int s = n.scale; s < 2; ++s)
        c *= 10;
    for (int s = n.scale; s > 2; --s)
        c /= 10;
    return n.sign == 0 ? -c : c;
}

// ---- memory ---------------------------------------------------------------------------------

int64_t status_kb(const char *field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':')
            return std::atoll(line.c_str() + n + 1);
    return -1;
}

struct memory_probe {
    int64_t rss_before_kb = 0;
    bool reset = false;
    void start()
    {
        malloc_trim(0);
        std::ofstream clear("/proc/self/clear_refs");
        clear << "5";
        clear.close();
        reset = !clear.fail();
        rss_before_kb = status_kb("VmRSS");
    }
    void report(const char *who) const
    {
        const int64_t hwm = status_kb("VmHWM");
        if (reset)
            std::printf("  %-34s peak RSS growth %7" PRId64 " kB\n", who, hwm - rss_before_kb);
        else
            std::printf("  %-34s peak RSS (not resettable) %" PRId64 " kB\n", who, hwm);
    }
};

// ---- the runtime's cursor ---------------------------------------------------------------------

kit_bench::standin_run srv;
bool srv_ready = false;
vlm_cursor_t *kit_cursor = nullptr;
_FetchSpec next_row{0, 1, 0};

bool kit_scan_once(checksum *sum)
{
    kit_row row;
    if (sqli_curs_open(1, kit_cursor, nullptr, nullptr, nullptr, 0, 0) != 0)
        return false;
    int32_t rc;
    while ((rc = sqli_curs_fetch(1, kit_cursor, nullptr, &row.out, nullptr, &next_row)) == 0)
        sum->add(row.values());
    sqli_curs_close(1, kit_cursor);
    return rc == 100;
}

bool fill_standin_file(const std::string &path)
{
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK;
    for (const char *sql : {table_sql, sqlite_fill_sql}) {
        char *err = nullptr;
        ok = ok && sqlite3_exec(db, sql, nullptr, nullptr, &err) == SQLITE_OK;
        if (err != nullptr)
            std::fprintf(stderr, "SQLite fill: %s\n", err);
        sqlite3_free(err);
    }
    sqlite3_close(db);
    return ok;
}

// ---- an ODBC program, the same for every driver ----------------------------------------------

struct odbc_side : kit_bench::odbc_peer {
    using odbc_peer::odbc_peer;

    // Column-wise arrays of `rowset` rows.
    struct arrays {
        std::vector<SQLINTEGER> k, n;
        std::vector<char> name;
        std::vector<SQL_NUMERIC_STRUCT> amount;
        std::vector<SQL_DATE_STRUCT> day;
        std::vector<SQLLEN> ind[5];
        explicit arrays(size_t rows) : k(rows), n(rows), name(rows * 31), amount(rows), day(rows)
        {
            for (auto &i : ind)
                i.resize(rows);
        }
        row_values values(size_t i) const
        {
            row_values r;
            r.k = k[i];
            const char *s = name.data() + i * 31;
            size_t len = ind[1][i] >= 0 ? std::min<size_t>(static_cast<size_t>(ind[1][i]), 30) : 0;
            while (len > 0 && s[len - 1] == ' ')
                --len;
            r.name = s;
            r.name_len = len;
            r.cents = ind[2][i] == SQL_NULL_DATA ? INT64_MIN : cents_of_numeric(amount[i]);
            static const int64_t base = days_from_civil(1899, 12, 31);
            r.day = static_cast<int32_t>(days_from_civil(day[i].year, day[i].month, day[i].day) - base);
            r.n_null = ind[4][i] == SQL_NULL_DATA;
            r.n = r.n_null ? 0 : n[i];
            return r;
        }
    };

    bool bound_scan(size_t rowset, checksum *sum)
    {
        arrays a(rowset);
        SQLULEN fetched = 0;
        SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rowset), 0);
        SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
        SQLBindCol(stmt, 1, SQL_C_SLONG, a.k.data(), 0, a.ind[0].data());
        SQLBindCol(stmt, 2, SQL_C_CHAR, a.name.data(), 31, a.ind[1].data());
        SQLBindCol(stmt, 3, SQL_C_NUMERIC, a.amount.data(), sizeof(SQL_NUMERIC_STRUCT), a.ind[2].data());
        // A numeric structure bound by SQLBindCol has scale 0 until the row descriptor says
        // otherwise (the data pointer set again last, as a descriptor change unbinds).
        SQLHDESC ard = SQL_NULL_HDESC;
        SQLGetStmtAttr(stmt, SQL_ATTR_APP_ROW_DESC, &ard, 0, nullptr);
        SQLSetDescField(ard, 3, SQL_DESC_PRECISION, reinterpret_cast<SQLPOINTER>(12), 0);
        SQLSetDescField(ard, 3, SQL_DESC_SCALE, reinterpret_cast<SQLPOINTER>(2), 0);
        SQLSetDescField(ard, 3, SQL_DESC_DATA_PTR, a.amount.data(), 0);
        SQLBindCol(stmt, 4, SQL_C_TYPE_DATE, a.day.data(), sizeof(SQL_DATE_STRUCT), a.ind[3].data());
        SQLBindCol(stmt, 5, SQL_C_SLONG, a.n.data(), 0, a.ind[4].data());
        if (!SQL_SUCCEEDED(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR *>(const_cast<char *>(select_sql)), SQL_NTS)))
            return false;
        SQLRETURN rc;
        while (SQL_SUCCEEDED(rc = SQLFetch(stmt)))
            for (SQLULEN i = 0; i < fetched; ++i)
                sum->add(a.values(i));
        SQLFreeStmt(stmt, SQL_CLOSE);
        SQLFreeStmt(stmt, SQL_UNBIND);
        SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
        SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
        return rc == SQL_NO_DATA;
    }

    bool getdata_scan(checksum *sum)
    {
        arrays a(1);
        if (!SQL_SUCCEEDED(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR *>(const_cast<char *>(select_sql)), SQL_NTS)))
            return false;
        SQLRETURN rc;
        while (SQL_SUCCEEDED(rc = SQLFetch(stmt))) {
            SQLGetData(stmt, 1, SQL_C_SLONG, a.k.data(), 0, a.ind[0].data());
            SQLGetData(stmt, 2, SQL_C_CHAR, a.name.data(), 31, a.ind[1].data());
            SQLGetData(stmt, 3, SQL_C_NUMERIC, a.amount.data(), sizeof(SQL_NUMERIC_STRUCT), a.ind[2].data());
            SQLGetData(stmt, 4, SQL_C_TYPE_DATE, a.day.data(), sizeof(SQL_DATE_STRUCT), a.ind[3].data());
            SQLGetData(stmt, 5, SQL_C_SLONG, a.n.data(), 0, a.ind[4].data());
            sum->add(a.values(0));
        }
        SQLFreeStmt(stmt, SQL_CLOSE);
        return rc == SQL_NO_DATA;
    }
};

odbc_side ours{"the driver"};
odbc_side narrow{"the narrow driver"};
odbc_side psql{"psqlODBC peer"};
odbc_side psql_ansi{"psqlODBC ANSI peer"};
odbc_side sqliteodbc{"SQLite ODBC peer"};
checksum expected;

void odbc_bench(benchmark::State &state, odbc_side &side, int how)
{
    if (!side.ready) {
        state.SkipWithError("no connection");
        return;
    }
    for (auto _ : state) {
        checksum sum;
        const bool ok = how == 0 ? side.getdata_scan(&sum) : side.bound_scan(static_cast<size_t>(how), &sum);
        if (!ok || !(sum == expected)) {
            state.SkipWithError("the fetch failed or its checksum differs");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * rows_total);
}

void BM_odbc_bound_1(benchmark::State &s) { odbc_bench(s, ours, 1); }
void BM_odbc_bound_100(benchmark::State &s) { odbc_bench(s, ours, 100); }
void BM_odbc_getdata(benchmark::State &s) { odbc_bench(s, ours, 0); }
void BM_psqlodbc_bound_1(benchmark::State &s) { odbc_bench(s, psql, 1); }
void BM_psqlodbc_bound_100(benchmark::State &s) { odbc_bench(s, psql, 100); }
void BM_psqlodbc_getdata(benchmark::State &s) { odbc_bench(s, psql, 0); }
void BM_sqliteodbc_bound_100(benchmark::State &s) { odbc_bench(s, sqliteodbc, 100); }
void BM_odbcdrv_bound_1(benchmark::State &s) { odbc_bench(s, narrow, 1); }
void BM_odbcdrv_bound_100(benchmark::State &s) { odbc_bench(s, narrow, 100); }
void BM_odbcdrv_getdata(benchmark::State &s) { odbc_bench(s, narrow, 0); }
void BM_psqlodbca_bound_1(benchmark::State &s) { odbc_bench(s, psql_ansi, 1); }
void BM_psqlodbca_bound_100(benchmark::State &s) { odbc_bench(s, psql_ansi, 100); }
void BM_psqlodbca_getdata(benchmark::State &s) { odbc_bench(s, psql_ansi, 0); }

void BM_kit_cursor_fetch(benchmark::State &state)
{
    if (kit_cursor == nullptr) {
        state.SkipWithError("no cursor on the stand-in server");
        return;
    }
    for (auto _ : state) {
        checksum sum;
        if (!kit_scan_once(&sum) || !(sum == expected)) {
            state.SkipWithError("the fetch failed or its checksum differs");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * rows_total);
}

BENCHMARK(BM_kit_cursor_fetch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_odbc_bound_1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_odbc_bound_100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_odbc_getdata)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_psqlodbc_bound_1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_psqlodbc_bound_100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_psqlodbc_getdata)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_sqliteodbc_bound_100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_odbcdrv_bound_1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_odbcdrv_bound_100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_odbcdrv_getdata)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_psqlodbca_bound_1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_psqlodbca_bound_100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_psqlodbca_getdata)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);


// One checked pass of a side, with its peak memory; false when it fails or differs.
bool checked_pass(const char *who, const std::function<bool(checksum *)> &scan)
{
    memory_probe probe;
    probe.start();
    checksum sum;
    const bool ok = scan(&sum);
    print_checksum(who, sum);
    probe.report(who);
    if (!ok || !(sum == expected)) {
        std::printf("%s: %s\n", who, ok ? "checksum differs from the runtime's" : "the fetch failed");
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (!srv.start("odbc_fetch_bench") || !fill_standin_file(srv.dir + "/data/bench.db") ||
        kit_bench::standin_run::connect("plain") != 0) {
        std::printf("no stand-in server with the table\n");
        return 1;
    }
    srv_ready = true;
    const char *const pieces[] = {select_sql, nullptr};
    kit_cursor = sqli_curs_locate(1, "scan", 0);
    if (kit_cursor == nullptr ||
        sqli_curs_decl_stat(1, kit_cursor, "scan", pieces, nullptr, nullptr, 0, nullptr, nullptr, 0, 0, 0) != 0 ||
        !kit_scan_once(&expected)) {
        std::printf("the runtime's cursor fetch failed\n");
        return 1;
    }
    kit_bench::private_odbcinst(srv.dir);
    ours.connect(kit_bench::kit_driver_text("CLIENT_LOCALE=en_US.utf8;DB_LOCALE=en_US.utf8"));
    narrow.connect(kit_bench::kit_driver_text("CLIENT_LOCALE=en_US.utf8;DB_LOCALE=en_US.utf8", "libodbcdrv.so"));
    if (kit_bench::connect_psqlodbc(psql, ";UseDeclareFetch=1")) {
        (void)psql.run("drop table if exists fetchset");
        psql.ready = psql.run(table_sql) && psql.run(pg_fill_sql);
    }
    if (psql.ready)
        kit_bench::connect_psqlodbc(psql_ansi, ";UseDeclareFetch=1", true);
    const std::string sqlite_driver = env_or("KIT_BENCH_SQLITEODBC", "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so");
    if (::access(sqlite_driver.c_str(), R_OK) != 0)
        std::printf("SQLite ODBC peer skipped: no driver at %s (install libsqliteodbc)\n", sqlite_driver.c_str());
    else
        sqliteodbc.connect("DRIVER=" + sqlite_driver + ";Database=" + srv.dir + "/data/bench.db");

    std::printf("Checksums and peak memory of one pass each:\n");
    print_checksum("runtime cursor", expected);
    bool same = true;
    if (ours.ready) {
        same = checked_pass("driver, rowsets of 1", [](checksum *s) { return ours.bound_scan(1, s); }) && same;
        same = checked_pass("driver, rowsets of 100", [](checksum *s) { return ours.bound_scan(100, s); }) && same;
        same = checked_pass("driver, SQLGetData", [](checksum *s) { return ours.getdata_scan(s); }) && same;
    }
    if (narrow.ready) {
        same = checked_pass("narrow driver, rowsets of 1", [](checksum *s) { return narrow.bound_scan(1, s); }) && same;
        same = checked_pass("narrow driver, rowsets of 100", [](checksum *s) { return narrow.bound_scan(100, s); }) &&
               same;
        same = checked_pass("narrow driver, SQLGetData", [](checksum *s) { return narrow.getdata_scan(s); }) && same;
    }
    if (psql.ready)
        same = checked_pass("psqlODBC, rowsets of 100", [](checksum *s) { return psql.bound_scan(100, s); }) && same;
    if (psql_ansi.ready)
        same = checked_pass("psqlODBC ANSI, rowsets of 100", [](checksum *s) { return psql_ansi.bound_scan(100, s); }) &&
               same;
    // The SQLite ODBC driver fills no SQL_C_NUMERIC structure (nor its indicator): its rows
    // cannot agree, and it is left out rather than timed on other work.
    if (sqliteodbc.ready &&
        !checked_pass("SQLite ODBC, rowsets of 100", [](checksum *s) { return sqliteodbc.bound_scan(100, s); })) {
        std::printf("SQLite ODBC peer skipped: its rows differ (it fills no SQL_C_NUMERIC)\n");
        sqliteodbc.ready = false;
    }
    if (!same || !ours.ready)
        return 1;
    const int rc = kit_bench::run_with_ratios(
        argc, argv,
        {"Time per row as a multiple of the peer's (goals: at most 1.20 of the runtime's, 1.00 of psqlODBC's):",
         {{"rowsets of 1 / runtime cursor", "BM_odbc_bound_1", "BM_kit_cursor_fetch"},
          {"rowsets of 100 / runtime cursor", "BM_odbc_bound_100", "BM_kit_cursor_fetch"},
          {"SQLGetData / runtime cursor", "BM_odbc_getdata", "BM_kit_cursor_fetch"},
          {"rowsets of 1 / psqlODBC", "BM_odbc_bound_1", "BM_psqlodbc_bound_1"},
          {"rowsets of 100 / psqlODBC", "BM_odbc_bound_100", "BM_psqlodbc_bound_100"},
          {"SQLGetData / psqlODBC", "BM_odbc_getdata", "BM_psqlodbc_getdata"},
          {"rowsets of 100 / SQLite ODBC", "BM_odbc_bound_100", "BM_sqliteodbc_bound_100"},
          {"narrow, rowsets of 1 / wide driver (goal at most 1.05)", "BM_odbcdrv_bound_1", "BM_odbc_bound_1"},
          {"narrow, rowsets of 100 / wide driver (goal at most 1.05)", "BM_odbcdrv_bound_100", "BM_odbc_bound_100"},
          {"narrow, SQLGetData / wide driver (goal at most 1.05)", "BM_odbcdrv_getdata", "BM_odbc_getdata"},
          {"narrow, rowsets of 1 / runtime cursor", "BM_odbcdrv_bound_1", "BM_kit_cursor_fetch"},
          {"narrow, rowsets of 100 / runtime cursor", "BM_odbcdrv_bound_100", "BM_kit_cursor_fetch"},
          {"narrow, SQLGetData / runtime cursor", "BM_odbcdrv_getdata", "BM_kit_cursor_fetch"},
          {"narrow, rowsets of 1 / psqlODBC ANSI", "BM_odbcdrv_bound_1", "BM_psqlodbca_bound_1"},
          {"narrow, rowsets of 100 / psqlODBC ANSI", "BM_odbcdrv_bound_100", "BM_psqlodbca_bound_100"},
          {"narrow, SQLGetData / psqlODBC ANSI", "BM_odbcdrv_getdata", "BM_psqlodbca_getdata"}},
         kit_bench::ratio_form::ours_over_peer,
         kit_bench::clock_kind::wall});
    ours.close();
    narrow.close();
    psql.close();
    psql_ansi.close();
    sqliteodbc.close();
    srv.stop(srv_ready);
    return rc;
}
