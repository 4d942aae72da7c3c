// TEXT and BYTE through the ODBC interface, MB/s: a 64 MiB TEXT and a 64 MiB BYTE value
// written with SQLPutData in 1 MiB pieces and read with SQLGetData in 1 MiB pieces, through
// the unixODBC driver manager and the wide driver on the stand-in server; against psqlODBC
// through the same manager with the same program (text and bytea) on a local PostgreSQL, and
// against the runtime's own TEXT and BYTE transfer through memory locators on the same
// stand-in (goals: at least psqlODBC's rate, at least 0.8 of the runtime's).  Every side's
// value is read back once and compared before anything is timed.
//
// The psqlODBC peer needs the Debian package odbc-postgresql and a running PostgreSQL named
// by the libpq environment, which bench/with_postgres.sh sets up; without them it is skipped
// with a line that says so.
#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "odbc_peer.h"
#include "standin_run.h"
#include "tree_paths.h"

#include "locator.h"
#include "sqlcursor.h"
#include "sqliapi.h"
#include "sqltypes.h"

#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// 64 pieces of 1,048,576 bytes make 67,108,864, which still fits the int32_t sizes that the
// runtime's locators take.
constexpr SQLLEN piece = 1 << 20;
constexpr int pieces = 64;
constexpr int64_t total = int64_t{piece} * pieces;

// The value: letters for TEXT (any code set reads them alike), every byte value for BYTE.
const std::string &value_of(bool text)
{
    // Each value is built once, on first use, and then lives until the process ends, so pointers
    // into it stay valid for bindings and locators.
    static const std::string letters = [] {
        std::string s(static_cast<size_t>(total), 'a');
        // The i / 4096 term moves the pattern on by one letter every 4096 bytes, so neighbouring
        // pieces differ: the first begins with 'a', the second (i = 1,048,576) with 'u'. A swap of
        // the two would show in the comparison.
        for (int64_t i = 0; i < total; ++i)
            s[static_cast<size_t>(i)] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
        return s;
    }();
    static const std::string bytes = [] {
        std::string s(static_cast<size_t>(total), '\0');
        // A shift-and-xor generator with a fixed start gives the same bytes in every run. The
        // start must not be zero, since zero would only produce zeros.
        uint32_t x = 2463534242u;
        for (char &c : s) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            c = static_cast<char>(x);
        }
        return s;
    }();
    return text ? letters : bytes;
}

kit_bench::standin_run srv;
// Becomes true only when the server, the table, its row and kit_checked have all succeeded;
// kit_loop and the driver's connection depend on it.
bool srv_ready = false;

using kit_bench::odbc_peer;

odbc_peer ours{"the driver"};
odbc_peer psql{"psqlODBC peer"};

// ODBC takes statement text as a non-const pointer. The result points into s, so s must outlive
// the call that uses it.
SQLCHAR *text_of(const std::string &s) { return reinterpret_cast<SQLCHAR *>(const_cast<char *>(s.c_str())); }

// The row's column replaced by the value, put in 1 MiB pieces.
bool odbc_write(odbc_peer &peer, bool text)
{
    // Follows ODBC's data-at-execution sequence: SQLExecute answers SQL_NEED_DATA, a first
    // SQLParamData selects the parameter, SQLPutData supplies the pieces, and a second
    // SQLParamData completes the statement. A failure at one step makes the rest be skipped
    // through ok.
    SQLHSTMT s = peer.stmt;
    const std::string sql = std::string("update lobs set ") + (text ? "tx" : "b") + " = ? where k = 1";
    // Only the address of token matters: it identifies the parameter when SQLParamData asks for
    // data. With a single parameter there is nothing to tell apart, so got is not examined.
    char token = 'v';
    // Bound by address and read at execution, so it has to stay in scope until SQLExecute.
    SQLLEN at_exec = SQL_LEN_DATA_AT_EXEC(0);
    bool ok = SQL_SUCCEEDED(SQLPrepare(s, text_of(sql), SQL_NTS)) &&
              SQL_SUCCEEDED(SQLBindParameter(s, 1, SQL_PARAM_INPUT, text ? SQL_C_CHAR : SQL_C_BINARY,
                                             text ? SQL_LONGVARCHAR : SQL_LONGVARBINARY, total, 0, &token, 0,
                                             &at_exec)) &&
              SQLExecute(s) == SQL_NEED_DATA;
    SQLPOINTER got = nullptr;
    ok = ok && SQLParamData(s, &got) == SQL_NEED_DATA;
    const std::string &v = value_of(text);
    for (int p = 0; ok && p < pieces; ++p)
        ok = SQL_SUCCEEDED(SQLPutData(s, const_cast<char *>(v.data()) + int64_t{p} * piece, piece));
    // This call says that no more pieces follow, and its result is that of the UPDATE itself.
    ok = ok && SQL_SUCCEEDED(SQLParamData(s, &got));
    // Runs after a failure too. The bindings point at the locals token and at_exec, so they must
    // be dropped before the function returns.
    SQLFreeStmt(s, SQL_RESET_PARAMS);
    SQLFreeStmt(s, SQL_CLOSE);
    return ok;
}

// The column read in 1 MiB pieces into out (cleared first).
bool odbc_read(odbc_peer &peer, bool text, std::string *out)
{
    SQLHSTMT s = peer.stmt;
    const std::string sql = std::string("select ") + (text ? "tx" : "b") + " from lobs where k = 1";
    out->clear();
    // The extra byte is for the terminating zero that SQLGetData adds to character data; without
    // it a text piece would hold one letter less than 1 MiB.
    std::vector<char> buf(static_cast<size_t>(piece) + 1);
    bool ok = SQL_SUCCEEDED(SQLExecDirect(s, text_of(sql), SQL_NTS)) && SQLFetch(s) == SQL_SUCCESS;
    for (;;) {
        if (!ok)
            break;
        SQLLEN ind = 0;
        // Repeated calls on the same column continue where the last one stopped, until SQL_NO_DATA
        // reports the end.
        const SQLRETURN rc = SQLGetData(s, 1, text ? SQL_C_CHAR : SQL_C_BINARY, buf.data(),
                                        text ? piece + 1 : piece, &ind);
        if (rc == SQL_NO_DATA)
            break;
        // A null column counts as a failure, since the row is expected to hold a value by the time
        // it is read.
        ok = SQL_SUCCEEDED(rc) && ind != SQL_NULL_DATA;
        // The indicator gives what was left before this call, not what was delivered: the first
        // call may report 67,108,864 while the buffer holds 1,048,576. So anything above piece, or
        // an unknown total, means a full piece.
        if (ok)
            out->append(buf.data(), static_cast<size_t>(ind == SQL_NO_TOTAL || ind > piece ? piece : ind));
    }
    SQLFreeStmt(s, SQL_CLOSE);
    return ok;
}

// One iteration moves one whole value. A read is not compared here; checked does that before the
// peer is marked ready.
void odbc_loop(benchmark::State &state, odbc_peer &peer, bool text, bool write)
{
    if (!peer.ready) {
        state.SkipWithError("no connection");
        return;
    }
    // Kept outside the loop so that later reads can reuse the string's storage instead of growing
    // it again.
    std::string got;
    for (auto _ : state) {
        if (!(write ? odbc_write(peer, text) : odbc_read(peer, text, &got))) {
            state.SkipWithError("the transfer failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * total);
}

// The two flags are text and write, in that order: true, false reads the TEXT column.
void BM_odbc_text_write(benchmark::State &state) { odbc_loop(state, ours, true, true); }
void BM_odbc_text_read(benchmark::State &state) { odbc_loop(state, ours, true, false); }
void BM_odbc_byte_write(benchmark::State &state) { odbc_loop(state, ours, false, true); }
void BM_odbc_byte_read(benchmark::State &state) { odbc_loop(state, ours, false, false); }
void BM_psqlodbc_text_write(benchmark::State &state) { odbc_loop(state, psql, true, true); }
void BM_psqlodbc_text_read(benchmark::State &state) { odbc_loop(state, psql, true, false); }
void BM_psqlodbc_byte_write(benchmark::State &state) { odbc_loop(state, psql, false, true); }
void BM_psqlodbc_byte_read(benchmark::State &state) { odbc_loop(state, psql, false, false); }

// ---- the runtime: memory locators on the same stand-in -----------------------------------

vlm_cursor_t *fetch_cursor[2] = {};

// The item holds a pointer to the locator, so the locator must stay alive, at the same address,
// until the call that uses the item has returned.
sqlvar_struct locator_item(loc_t *loc)
{
    sqlvar_struct v{};
    v.sqltype = CLOCTYPE;
    v.sqllen = sizeof(loc_t);
    v.sqldata = reinterpret_cast<char *>(loc);
    return v;
}

// Sends the whole value from memory in a single statement call; unlike odbc_write, the caller here
// does no cutting into pieces.
int32_t kit_write(bool text)
{
    loc_t loc{};
    loc.loc_loctype = VLM_LOC_MEMORY;
    loc.loc_type = text ? vlm_sql::SQLTEXT : vlm_sql::SQLBYTES;
    loc.lc_union.lc_mem.lc_buffer = const_cast<char *>(value_of(text).data());
    loc.lc_union.lc_mem.lc_bufsize = static_cast<int32_t>(total);
    loc.loc_size = static_cast<int32_t>(total);
    sqlvar_struct in = locator_item(&loc);
    _vlm_statement r{0, 0};
    // The statement text is passed as an array of strings closed by a null pointer, as in the
    // cursor declarations of kit_checked.
    const char *const update[] = {text ? "update lobs set tx = ? where k = 1" : "update lobs set b = ? where k = 1",
                                  nullptr};
    return sqli_stmt(1, &r, update, 1, &in, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
}

// Opens, fetches and closes in turn, each only if the step before returned 0, and returns the
// first nonzero code. The length found in the locator afterwards goes out through size.
int32_t kit_read(bool text, std::vector<char> &buf, int32_t *size)
{
    loc_t loc{};
    loc.loc_loctype = VLM_LOC_MEMORY;
    loc.loc_type = text ? vlm_sql::SQLTEXT : vlm_sql::SQLBYTES;
    loc.lc_union.lc_mem.lc_buffer = buf.data();
    loc.lc_union.lc_mem.lc_bufsize = static_cast<int32_t>(buf.size());
    sqlvar_struct out_item = locator_item(&loc);
    sqlda out{};
    out.sqld = 1;
    out.sqlvar = &out_item;
    // Slot 0 is the TEXT cursor and slot 1 the BYTE one. kit_checked declares them once, and each
    // read just opens them again.
    vlm_cursor_t *c = fetch_cursor[text ? 0 : 1];
    int32_t rc = sqli_curs_open(1, c, nullptr, nullptr, nullptr, 0, 0);
    if (rc == 0)
        rc = sqli_curs_fetch(1, c, nullptr, &out, nullptr, nullptr);
    if (rc == 0)
        rc = sqli_curs_close(1, c);
    *size = loc.loc_size;
    return rc;
}

void kit_loop(benchmark::State &state, bool text, bool write)
{
    if (!srv_ready) {
        state.SkipWithError("no connection to the stand-in server");
        return;
    }
    // Allocated before timing and shared by all iterations, so a read is not charged for 64 MiB of
    // fresh memory.
    std::vector<char> buf(static_cast<size_t>(total));
    for (auto _ : state) {
        int32_t size = 0;
        if ((write ? kit_write(text) : kit_read(text, buf, &size)) != 0) {
            state.SkipWithError("the transfer failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * total);
}

void BM_kit_text_write(benchmark::State &state) { kit_loop(state, true, true); }
void BM_kit_text_read(benchmark::State &state) { kit_loop(state, true, false); }
void BM_kit_byte_write(benchmark::State &state) { kit_loop(state, false, true); }
void BM_kit_byte_read(benchmark::State &state) { kit_loop(state, false, false); }

// Wall time is used because much of a transfer is spent waiting for the server, which this
// process's own processor time would leave out. The ratios in main use the wall clock too.
BENCHMARK(BM_odbc_text_write)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_odbc_text_read)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_odbc_byte_write)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_odbc_byte_read)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_kit_text_write)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_kit_text_read)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_kit_byte_write)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_kit_byte_read)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_psqlodbc_text_write)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_psqlodbc_text_read)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_psqlodbc_byte_write)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_psqlodbc_byte_read)->UseRealTime()->Unit(benchmark::kMillisecond);

// Each value written once and read back equal; false with a line when one is not.
bool checked(odbc_peer &peer)
{
    // The write comes first because the read has to find this value in the row. After a failed
    // write the message gives 0 bytes, as got is still empty.
    for (bool text : {true, false}) {
        std::string got;
        if (!odbc_write(peer, text) || !odbc_read(peer, text, &got) || got != value_of(text)) {
            std::printf("%s: the %s value did not come back whole (%zu bytes)\n", peer.who, text ? "TEXT" : "BYTE",
                        got.size());
            return false;
        }
    }
    return true;
}

// Declares the two fetch cursors that kit_read depends on, then tests a write and a read of each
// value. It must succeed before any runtime benchmark runs, which srv_ready ensures.
bool kit_checked()
{
    const char *const text_query[] = {"select tx from lobs where k = 1", nullptr};
    const char *const byte_query[] = {"select b from lobs where k = 1", nullptr};
    fetch_cursor[0] = sqli_curs_locate(1, "ft", 0);
    fetch_cursor[1] = sqli_curs_locate(1, "fb", 0);
    if (fetch_cursor[0] == nullptr || fetch_cursor[1] == nullptr ||
        sqli_curs_decl_stat(1, fetch_cursor[0], "ft", text_query, nullptr, nullptr, 0, nullptr, nullptr, 0, 0, 0) != 0 ||
        sqli_curs_decl_stat(1, fetch_cursor[1], "fb", byte_query, nullptr, nullptr, 0, nullptr, nullptr, 0, 0, 0) != 0)
        return false;
    std::vector<char> buf(static_cast<size_t>(total));
    for (bool text : {true, false}) {
        int32_t size = 0;
        // The length is compared before the bytes. The buffer is shared by both rounds, but TEXT
        // letters left in it would not match the BYTE value.
        if (kit_write(text) != 0 || kit_read(text, buf, &size) != 0 || size != total ||
            std::memcmp(buf.data(), value_of(text).data(), static_cast<size_t>(total)) != 0) {
            std::printf("the runtime's %s value did not come back whole\n", text ? "TEXT" : "BYTE");
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    const char table_sql[] = "create table lobs (k integer, tx text, b byte)";
    if (srv.start("odbc_blob_bench")) {
        // The order matters: the row with k = 1 has to exist before kit_checked, because writes
        // are UPDATEs of that row and reads select it. Its columns start out null.
        srv_ready = kit_bench::standin_run::connect("bench") == 0 &&
                    kit_bench::standin_run::run_statement(table_sql) == 0 &&
                    kit_bench::standin_run::run_statement("insert into lobs values (1, null, null)") == 0 &&
                    kit_checked();
    }
    const std::string scratch = srv.dir.empty() ? std::string("/tmp") : srv.dir;
    kit_bench::private_odbcinst(scratch);
    // The driver counts as ready only after both values came back equal; otherwise its benchmarks
    // are skipped with a message.
    if (srv_ready)
        ours.ready = ours.connect(kit_bench::kit_driver_text("OPTIMIZEAUTOCOMMIT=1;CLIENT_LOCALE=en_US.utf8;"
                                                             "DB_LOCALE=en_US.utf8")) &&
                     checked(ours);
    // The PostgreSQL database may still hold the table from an earlier run, so it is dropped
    // before being created again, here with bytea in place of byte.
    if (kit_bench::connect_psqlodbc(psql, ";ByteaAsLongVarBinary=1")) {
        (void)psql.run("drop table if exists lobs");
        psql.ready = psql.run("create table lobs (k integer, tx text, b bytea)") &&
                     psql.run("insert into lobs values (1, null, null)") && checked(psql);
    }
    // The driver's benchmark is first in each pair. Dividing the peer's time by the driver's gives
    // the driver's share of the peer's rate: 80 ms against 100 ms is 0.80.
    const int rc = kit_bench::run_with_ratios(
        argc, argv,
        {"Rate as a share of the peer's (goals: at least 1.00 of psqlODBC's, 0.80 of the runtime's):",
         {{"TEXT written (driver) / (psqlODBC)", "BM_odbc_text_write", "BM_psqlodbc_text_write"},
          {"TEXT read (driver) / (psqlODBC)", "BM_odbc_text_read", "BM_psqlodbc_text_read"},
          {"BYTE written (driver) / bytea (psqlODBC)", "BM_odbc_byte_write", "BM_psqlodbc_byte_write"},
          {"BYTE read (driver) / bytea (psqlODBC)", "BM_odbc_byte_read", "BM_psqlodbc_byte_read"},
          {"TEXT written (driver) / (runtime)", "BM_odbc_text_write", "BM_kit_text_write"},
          {"TEXT read (driver) / (runtime)", "BM_odbc_text_read", "BM_kit_text_read"},
          {"BYTE written (driver) / (runtime)", "BM_odbc_byte_write", "BM_kit_byte_write"},
          {"BYTE read (driver) / (runtime)", "BM_odbc_byte_read", "BM_kit_byte_read"}},
         kit_bench::ratio_form::peer_over_ours,
         kit_bench::clock_kind::wall});
    // Both connections are closed before the server is stopped, and the result is returned only
    // after that.
    ours.close();
    psql.close();
    srv.stop(srv_ready);
    return rc;
}
