// Smart large objects through the ODBC interface, MB/s: a 64 MiB BLOB written with
// SQLPutData in 1 MiB pieces and read with SQLGetData in 1 MiB pieces under automatic large
// objects (statement attribute 2262), through the unixODBC driver manager and the wide driver
// on the stand-in server; against the runtime's vlm_lo_write and vlm_lo_read of a 64 MiB
// object in 1 MiB calls on the same stand-in, the read opening the object by its handle and
// closing it as a reader of a row's value does (goal: at least 0.8 of the runtime's rate).
// Every side's value is read back once and compared before anything is timed.
#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "lo_runtime.h"
#include "odbc_peer.h"
#include "standin_run.h"
#include "tree_paths.h"

#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int32_t call_size = kit_bench::lo_call_size;
constexpr int32_t calls = kit_bench::lo_calls;
constexpr int64_t object_size = kit_bench::lo_object_size;
// The driver's own SQL type of a BLOB.
constexpr SQLSMALLINT blob_type = -102;

const std::string &value() { return kit_bench::lo_payload(); }

kit_bench::standin_run srv;
bool srv_ready = false;
kit_bench::odbc_peer ours{"the driver"};

SQLCHAR *text_of(const char *s) { return reinterpret_cast<SQLCHAR *>(const_cast<char *>(s)); }

// The row's BLOB replaced by a new object of the value, put in 1 MiB pieces.
bool odbc_write()
{
    SQLHSTMT s = ours.stmt;
    char token = 'v';
    SQLLEN at_exec = SQL_LEN_DATA_AT_EXEC(0);
    bool ok = SQL_SUCCEEDED(SQLPrepare(s, text_of("update lobs set b = ? where k = 1"), SQL_NTS)) &&
              SQL_SUCCEEDED(SQLBindParameter(s, 1, SQL_PARAM_INPUT, SQL_C_BINARY, blob_type, object_size, 0, &token,
                                             0, &at_exec)) &&
              SQLExecute(s) == SQL_NEED_DATA;
    SQLPOINTER got = nullptr;
    ok = ok && SQLParamData(s, &got) == SQL_NEED_DATA;
    for (int32_t p = 0; ok && p < calls; ++p)
        ok = SQL_SUCCEEDED(SQLPutData(s, const_cast<char *>(value().data()) + int64_t{p} * call_size, call_size));
    ok = ok && SQL_SUCCEEDED(SQLParamData(s, &got));
    SQLFreeStmt(s, SQL_RESET_PARAMS);
    SQLFreeStmt(s, SQL_CLOSE);
    return ok;
}

// The BLOB read in 1 MiB pieces into out.
bool odbc_read(std::vector<char> &out)
{
    SQLHSTMT s = ours.stmt;
    bool ok = SQL_SUCCEEDED(SQLExecDirect(s, text_of("select b from lobs where k = 1"), SQL_NTS)) &&
              SQLFetch(s) == SQL_SUCCESS;
    int64_t at = 0;
    while (ok) {
        SQLLEN ind = 0;
        const SQLRETURN rc = SQLGetData(s, 1, SQL_C_BINARY, out.data() + at, call_size, &ind);
        if (rc == SQL_NO_DATA)
            break;
        ok = SQL_SUCCEEDED(rc) && ind != SQL_NULL_DATA && at + call_size <= object_size;
        at += ok ? (ind > call_size ? call_size : ind) : 0;
    }
    SQLFreeStmt(s, SQL_CLOSE);
    return ok && at == object_size;
}

void BM_odbc_write(benchmark::State &state)
{
    kit_bench::lo_transfer_loop(state, ours.ready, "no connection", "a write failed", object_size, odbc_write);
}

void BM_odbc_read(benchmark::State &state)
{
    std::vector<char> buf(static_cast<size_t>(object_size));
    kit_bench::lo_transfer_loop(state, ours.ready, "no connection", "a read failed", object_size,
                                [&] { return odbc_read(buf); });
}

// ---- the runtime ----------------------------------------------------------------------

int32_t kit_fd = -1;

bool kit_write() { return kit_bench::lo_write_whole(kit_fd); }

vlm_lo_ts kit_handle{};

// The object opened by its handle for reading, read whole in 1 MiB calls and closed: the
// work a reader of a row's BLOB does (SQLGetData's object is opened for its value too).
bool kit_read(std::vector<char> &buf)
{
    int32_t err = 0;
    const int32_t fd = vlm_lo_open(&kit_handle, 4, &err);
    if (fd < 0)
        return false;
    bool ok = true;
    for (int32_t i = 0; i < calls && ok; ++i)
        ok = vlm_lo_read(fd, buf.data() + int64_t{i} * call_size, call_size, &err) == call_size;
    return vlm_lo_close(fd) == 0 && ok;
}

bool kit_setup() { return kit_bench::lo_create_checked(&kit_fd, &kit_handle, "the runtime's", kit_read); }

void BM_kit_write(benchmark::State &state)
{
    kit_bench::lo_transfer_loop(state, srv_ready, "no stand-in server", "a write failed", object_size, kit_write);
}

void BM_kit_read(benchmark::State &state)
{
    std::vector<char> buf(static_cast<size_t>(object_size));
    kit_bench::lo_transfer_loop(state, srv_ready, "no stand-in server", "a read failed", object_size,
                                [&] { return kit_read(buf); });
}

BENCHMARK(BM_odbc_write)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_odbc_read)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_kit_write)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_kit_read)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(0.5);

// The driver's value written once and read back equal.
bool odbc_checked()
{
    SQLSetStmtAttr(ours.stmt, 2262, reinterpret_cast<SQLPOINTER>(1), 0);
    std::vector<char> back(static_cast<size_t>(object_size));
    if (!ours.run("create table lobs (k integer, b smartblob)") || !ours.run("insert into lobs values (1, null)") ||
        !odbc_write() || !odbc_read(back) || std::memcmp(back.data(), value().data(), back.size()) != 0) {
        std::printf("the driver's object did not come back whole\n");
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (srv.start("odbc_lo_bench"))
        srv_ready = kit_bench::standin_run::connect("bench") == 0 && kit_setup();
    const std::string scratch = srv.dir.empty() ? std::string("/tmp") : srv.dir;
    kit_bench::private_odbcinst(scratch);
    if (srv_ready)
        ours.ready = ours.connect(kit_bench::kit_driver_text("OPTIMIZEAUTOCOMMIT=1;CLIENT_LOCALE=en_US.utf8;"
                                                             "DB_LOCALE=en_US.utf8")) &&
                     odbc_checked();
    const int rc = kit_bench::run_with_ratios(
        argc, argv,
        {"Rate as a share of the runtime's (goal: at least 0.80):",
         {{"BLOB written with SQLPutData (driver) / vlm_lo_write (runtime)", "BM_odbc_write", "BM_kit_write"},
          {"BLOB read with SQLGetData (driver) / vlm_lo_read (runtime)", "BM_odbc_read", "BM_kit_read"}},
         kit_bench::ratio_form::peer_over_ours,
         kit_bench::clock_kind::wall});
    vlm_lo_close(kit_fd);
    ours.close();
    srv.stop(srv_ready);
    return rc;
}
