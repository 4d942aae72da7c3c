// BYTE values of 1 MiB and 64 MiB sent (an UPDATE with the value as its input) and fetched
// (a one-row cursor) through memory locators, from the stand-in server over TCP loopback,
// against libpq's binary bytea transfer of the same sizes on a local PostgreSQL over TCP
// loopback (PQexecParams with a binary parameter, and a binary result).  MB/s of each side
// (wall time); the ratios printed are libpq's time over the kit's (goal: at least 0.5 at
// both sizes), then the client's processor time over libpq's (goal for sending: at most 1).
// Before anything is timed each side's value is fetched back once and compared with what
// was sent; a mismatch stops the run with status 1.  Then the 64 MiB value (and the 1 MiB
// one, for comparison) is fetched into a named-file locator once with the client's peak
// memory growth printed (VmHWM after against VmRSS before, the peak reset through
// /proc/self/clear_refs): it must not grow with the value, so a growth beyond 4 MiB fails
// the run too.
//
// The peer needs a running PostgreSQL named by the libpq environment; bench/with_postgres.sh
// sets one up and stops it.  Built without libpq, or run without a server, the peer is
// skipped with a line that says so.
#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "standin_run.h"

#include "locator.h"
#include "oslib/crt_vector.h"
#include "sqlca.h"
#include "sqlcursor.h"
#include "sqliapi.h"
#include "sqltypes.h"

#ifdef KIT_BENCH_HAVE_LIBPQ
#include "pg_peer.h"
#endif

#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int64_t sizes[] = {1 << 20, 64 << 20};

std::string value_of(int64_t n)
{
    std::string s(static_cast<size_t>(n), '\0');
    uint32_t x = 2463534242u;
    for (char &c : s) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    return s;
}

const std::string &value(int64_t n)
{
    static std::string small = value_of(sizes[0]), large = value_of(sizes[1]);
    return n == sizes[0] ? small : large;
}

int64_t status_kb(const char *key)
{
    std::ifstream f("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(key);
    while (std::getline(f, line))
        if (line.compare(0, n, key) == 0 && line.size() > n && line[n] == ':')
            return std::atoll(line.c_str() + n + 1);
    return -1;
}

// ---- the kit ------------------------------------------------------------------------

kit_bench::standin_run server;
bool kit_ready = false;
vlm_cursor_t *fetch_cursor = nullptr;

sqlvar_struct locator_item(loc_t *loc)
{
    sqlvar_struct v{};
    v.sqltype = CLOCTYPE;
    v.sqllen = sizeof(loc_t);
    v.sqldata = reinterpret_cast<char *>(loc);
    return v;
}

// The row's value replaced by the n bytes: the sqlcode.
int32_t kit_send(int64_t n)
{
    loc_t loc{};
    loc.loc_loctype = VLM_LOC_MEMORY;
    loc.loc_type = vlm_sql::SQLBYTES;
    loc.lc_union.lc_mem.lc_buffer = const_cast<char *>(value(n).data());
    loc.lc_union.lc_mem.lc_bufsize = static_cast<int32_t>(n);
    loc.loc_size = static_cast<int32_t>(n);
    sqlvar_struct in = locator_item(&loc);
    _vlm_statement r{0, 0};
    const char *const pieces[] = {"update blobs set v = ? where id = 1", nullptr};
    return sqli_stmt(1, &r, pieces, 1, &in, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
}

// The row's value fetched into the locator: the sqlcode.
int32_t kit_fetch(loc_t *loc)
{
    sqlvar_struct out_item = locator_item(loc);
    sqlda out{};
    out.sqld = 1;
    out.sqlvar = &out_item;
    int32_t rc = sqli_curs_open(1, fetch_cursor, nullptr, nullptr, nullptr, 0, 0);
    if (rc == 0)
        rc = sqli_curs_fetch(1, fetch_cursor, nullptr, &out, nullptr, nullptr);
    if (rc == 0)
        rc = sqli_curs_close(1, fetch_cursor);
    return rc;
}

loc_t memory_target(std::vector<char> &buf)
{
    loc_t loc{};
    loc.loc_loctype = VLM_LOC_MEMORY;
    loc.loc_type = vlm_sql::SQLBYTES;
    loc.lc_union.lc_mem.lc_buffer = buf.data();
    loc.lc_union.lc_mem.lc_bufsize = static_cast<int32_t>(buf.size());
    return loc;
}

bool kit_setup()
{
    if (!server.start("blob_bench") || kit_bench::standin_run::connect("b1") != 0)
        return false;
    if (kit_bench::standin_run::run_statement("create table blobs (id integer, v byte)") != 0 ||
        kit_bench::standin_run::run_statement("insert into blobs values (1, null)") != 0)
        return false;
    const char *const pieces[] = {"select v from blobs where id = 1", nullptr};
    fetch_cursor = sqli_curs_locate(1, "fb", 0);
    if (fetch_cursor == nullptr ||
        sqli_curs_decl_stat(1, fetch_cursor, "fb", pieces, nullptr, nullptr, 0, nullptr, nullptr, 0, 0, 0) != 0)
        return false;
    for (int64_t n : sizes) {
        std::vector<char> buf(static_cast<size_t>(n));
        loc_t loc = memory_target(buf);
        if (kit_send(n) != 0 || kit_fetch(&loc) != 0 || loc.loc_size != n ||
            std::memcmp(buf.data(), value(n).data(), static_cast<size_t>(n)) != 0) {
            std::printf("the kit's %" PRId64 "-byte value did not come back whole (sqlcode %d)\n", n,
                        *fnsqlcode());
            return false;
        }
    }
    return true;
}

// The value fetched into a named file, with the client's peak memory growth; false when it
// grew beyond 4 MiB or the file is not the value.
bool kit_file_fetch(int64_t n)
{
    if (kit_send(n) != 0)
        return false;
    std::string name = server.dir + "/fetched";
    loc_t loc{};
    loc.loc_loctype = VLM_LOC_FILE_NAME;
    loc.loc_type = vlm_sql::SQLBYTES;
    loc.lc_union.lc_file.lc_fname = name.data();
    loc.lc_union.lc_file.lc_fd = -1;
    std::ofstream("/proc/self/clear_refs") << "5";
    const int64_t before = status_kb("VmRSS");
    const int32_t rc = kit_fetch(&loc);
    const int64_t growth = status_kb("VmHWM") - before;
    std::ifstream f(name, std::ios::binary);
    const std::string got((std::istreambuf_iterator<char>(f)), {});
    std::remove(name.c_str());
    std::printf("  %3" PRId64 " MiB into a named-file locator: client peak RSS growth %6" PRId64 " kB\n",
                n >> 20, growth);
    return rc == 0 && got == value(n) && growth < 4096;
}

void BM_kit_send(benchmark::State &state, int64_t n)
{
    if (!kit_ready) {
        state.SkipWithError("no stand-in server");
        return;
    }
    for (auto _ : state)
        if (kit_send(n) != 0) {
            state.SkipWithError("the UPDATE failed");
            break;
        }
    state.SetBytesProcessed(state.iterations() * n);
}

void BM_kit_fetch(benchmark::State &state, int64_t n)
{
    if (!kit_ready || kit_send(n) != 0) {
        state.SkipWithError("no stand-in server");
        return;
    }
    std::vector<char> buf(static_cast<size_t>(n));
    for (auto _ : state) {
        loc_t loc = memory_target(buf);
        if (kit_fetch(&loc) != 0 || loc.loc_size != n) {
            state.SkipWithError("the fetch failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * n);
}

// ---- libpq ----------------------------------------------------------------------------

#ifdef KIT_BENCH_HAVE_LIBPQ
PGconn *pg = nullptr;

bool pg_send(int64_t n)
{
    const char *values[] = {value(n).data()};
    const int lengths[] = {static_cast<int>(n)};
    const int formats[] = {1};
    PGresult *res = PQexecParams(pg, "update blobs set v = $1 where id = 1", 1, nullptr, values, lengths,
                                 formats, 1);
    const bool ok = PQresultStatus(res) == PGRES_COMMAND_OK;
    PQclear(res);
    return ok;
}

// The value fetched in binary; its length, or -1.
int64_t pg_fetch(std::vector<char> *copy)
{
    PGresult *res = PQexecParams(pg, "select v from blobs where id = 1", 0, nullptr, nullptr, nullptr, nullptr, 1);
    int64_t n = -1;
    if (PQresultStatus(res) == PGRES_TUPLES_OK && PQntuples(res) == 1) {
        n = PQgetlength(res, 0, 0);
        if (copy != nullptr) {
            // What the application does with the value: into its own buffer, as the kit's is.
            copy->resize(static_cast<size_t>(n));
            std::memcpy(copy->data(), PQgetvalue(res, 0, 0), static_cast<size_t>(n));
        }
    }
    PQclear(res);
    return n;
}

bool pg_setup()
{
    pg = kit_bench::pg_connect_with("blob_transfer_bench", {"drop table if exists blobs",
                                                            "create table blobs (id integer, v bytea)",
                                                            "alter table blobs alter column v set storage external",
                                                            "insert into blobs values (1, null)"});
    if (pg == nullptr)
        return false;
    for (int64_t n : sizes) {
        std::vector<char> back;
        if (!pg_send(n) || pg_fetch(&back) != n || std::memcmp(back.data(), value(n).data(), static_cast<size_t>(n)) != 0) {
            std::printf("libpq's %" PRId64 "-byte value did not come back whole: %s\n", n, PQerrorMessage(pg));
            PQfinish(pg);
            pg = nullptr;
            return false;
        }
    }
    return true;
}

void BM_pg_send(benchmark::State &state, int64_t n)
{
    if (pg == nullptr) {
        state.SkipWithError("no PostgreSQL peer");
        return;
    }
    for (auto _ : state)
        if (!pg_send(n)) {
            state.SkipWithError("the UPDATE failed");
            break;
        }
    state.SetBytesProcessed(state.iterations() * n);
}

void BM_pg_fetch(benchmark::State &state, int64_t n)
{
    if (pg == nullptr || !pg_send(n)) {
        state.SkipWithError("no PostgreSQL peer");
        return;
    }
    std::vector<char> buf(static_cast<size_t>(n));
    for (auto _ : state)
        if (pg_fetch(&buf) != n) {
            state.SkipWithError("the fetch failed");
            break;
        }
    state.SetBytesProcessed(state.iterations() * n);
}
#endif

void BM_kit_send_1MiB(benchmark::State &s) { BM_kit_send(s, sizes[0]); }
void BM_kit_send_64MiB(benchmark::State &s) { BM_kit_send(s, sizes[1]); }
void BM_kit_fetch_1MiB(benchmark::State &s) { BM_kit_fetch(s, sizes[0]); }
void BM_kit_fetch_64MiB(benchmark::State &s) { BM_kit_fetch(s, sizes[1]); }
BENCHMARK(BM_kit_send_1MiB)->Unit(benchmark::kMillisecond)->MinTime(0.5)->UseRealTime();
BENCHMARK(BM_kit_send_64MiB)->Unit(benchmark::kMillisecond)->MinTime(0.5)->UseRealTime();
BENCHMARK(BM_kit_fetch_1MiB)->Unit(benchmark::kMillisecond)->MinTime(0.5)->UseRealTime();
BENCHMARK(BM_kit_fetch_64MiB)->Unit(benchmark::kMillisecond)->MinTime(0.5)->UseRealTime();
#ifdef KIT_BENCH_HAVE_LIBPQ
void BM_pg_send_1MiB(benchmark::State &s) { BM_pg_send(s, sizes[0]); }
void BM_pg_send_64MiB(benchmark::State &s) { BM_pg_send(s, sizes[1]); }
void BM_pg_fetch_1MiB(benchmark::State &s) { BM_pg_fetch(s, sizes[0]); }
void BM_pg_fetch_64MiB(benchmark::State &s) { BM_pg_fetch(s, sizes[1]); }
BENCHMARK(BM_pg_send_1MiB)->Unit(benchmark::kMillisecond)->MinTime(0.5)->UseRealTime();
BENCHMARK(BM_pg_send_64MiB)->Unit(benchmark::kMillisecond)->MinTime(0.5)->UseRealTime();
BENCHMARK(BM_pg_fetch_1MiB)->Unit(benchmark::kMillisecond)->MinTime(0.5)->UseRealTime();
BENCHMARK(BM_pg_fetch_64MiB)->Unit(benchmark::kMillisecond)->MinTime(0.5)->UseRealTime();
#endif

} // namespace

int main(int argc, char **argv)
{
    kit_ready = kit_setup();
    if (!kit_ready) {
        server.stop(true);
        return 1;
    }
#ifdef KIT_BENCH_HAVE_LIBPQ
    pg_setup();
#else
    std::printf("PostgreSQL peer skipped: built without libpq (run bench/with_postgres.sh blob_transfer_bench)\n");
#endif
    std::printf("Fetched into a named file (must not grow with the value):\n");
    bool flat = true;
    for (int64_t n : sizes)
        flat = kit_file_fetch(n) && flat;
    if (!flat) {
        std::printf("the named-file fetch failed or the client's memory grew with the value\n");
        server.stop(true);
        return 1;
    }
    const kit_bench::ratio_summary summary{
        "libpq bytea time / kit time (goal: at least 0.5 at both sizes)",
        {{"send 1 MiB", "BM_kit_send_1MiB", "BM_pg_send_1MiB"},
         {"send 64 MiB", "BM_kit_send_64MiB", "BM_pg_send_64MiB"},
         {"fetch 1 MiB", "BM_kit_fetch_1MiB", "BM_pg_fetch_1MiB"},
         {"fetch 64 MiB", "BM_kit_fetch_64MiB", "BM_pg_fetch_64MiB"}},
        kit_bench::ratio_form::peer_over_ours,
        kit_bench::clock_kind::wall,
        "The client's processor time for the same bytes in units of libpq's (goal: at most 1.00 to send):",
        {{"send 1 MiB", "BM_kit_send_1MiB", "BM_pg_send_1MiB"},
         {"send 64 MiB", "BM_kit_send_64MiB", "BM_pg_send_64MiB"},
         {"fetch 1 MiB", "BM_kit_fetch_1MiB", "BM_pg_fetch_1MiB"},
         {"fetch 64 MiB", "BM_kit_fetch_64MiB", "BM_pg_fetch_64MiB"}}};
    const int rc = kit_bench::run_with_ratios(argc, argv, summary);
    sqli_curs_free(1, fetch_cursor);
#ifdef KIT_BENCH_HAVE_LIBPQ
    if (pg != nullptr)
        PQfinish(pg);
#endif
    server.stop(true);
    return rc;
}
