// A sequential fetch of one million rows (INTEGER, VARCHAR(30), DECIMAL(12,2), DATE and an
// INTEGER that is NULL every 7th row) into host variables with indicators (long, char[31],
// a decimal(12,2) dec_t, date, long): through the kit's cursor (DECLARE once; OPEN, FETCH
// until 100, CLOSE) from the stand-in server over TCP loopback, with the process fetch
// buffer (4096 bytes) and with FET_BUF_SIZE=32767, against libpq from a local PostgreSQL
// over TCP loopback with the same table.  libpq's side is its streaming path for large
// results, PQsendQuery in single-row mode, its text values converted into the same C
// variables (long, char[31], cents, day number, long with a NULL flag); PQexec of the
// whole result is measured once for the memory the whole result takes.  The stand-in's own
// file is also scanned through SQLite in this process, for scale: no ceiling, since the
// stand-in reads ahead on a core of its own while the kit converts, and can beat it.
//
// Before anything is timed one pass of each side runs: their checksums (row count, NULL
// count, a sum of per-row hashes of the values) must agree, else nothing is timed and the
// program exits with status 1.  The same pass prints the client's peak memory growth of
// each fetch (VmHWM after against VmRSS before, the peak reset through
// /proc/self/clear_refs, and the heap in use sampled every 1000 rows); a kit heap growth
// beyond twice the row buffer plus 64 KiB fails the run too.  Then: rows per second of
// each side (one whole scan an iteration; server_cpu_ms is the server process's processor
// time per scan), and OPEN, FETCH, CLOSE cycles of a one-row cursor with OPTOFC on and off
// (two connections, OPTOFC read at their CONNECT) against libpq's prepared one-row query.
// The kit also fetches the table in fetch arrays of 100 rows (its heap growth reported by
// the run), against libpq's whole result in one PQexec as well (goal: the arrays at least
// libpq's whole-result rate), and a scroll cursor over the table serves ABSOLUTE fetches at
// random rows, each checked by its number (fetches per second).
// Goal: the kit's fetch rate at least libpq's.  The 4096-byte fetch is timed once more with
// the binary wire trace on; goal: the traced rate at least half the untraced one.
//
// The peer needs a running PostgreSQL named by the libpq environment (PGHOST, PGPORT,
// PGUSER, PGDATABASE); bench/with_postgres.sh sets one up and stops it.  Built without
// libpq, or run without a server, the peer is skipped with a line that says so.
#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "fetch_rows.h"
#include "kit_fetch_row.h"
#include "standin_run.h"

#include "core/tcb.h"
#include "decimal.h"
#include "sqlca.h"
#include "sqlcursor.h"
#include "sqliapi.h"
#include "sqlrt/sqli_conn.h"
#include "sqlrt/wire/sqlidebug.h"
#include "sqltypes.h"

#ifdef KIT_BENCH_HAVE_LIBPQ
#include "pg_peer.h"
#endif

#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>

namespace {

using namespace fetch_rows;

const char one_table_sql[] =
    "create table onerow (k integer, name varchar(30), amount decimal(12,2), d date, n integer)";
const char one_insert_sql[] = "insert into onerow values (1, 'row-1-a', 12.34, '2000-01-02', null)";
const char one_select_sql[] = "select k, name, amount, d, n from onerow";

// "YYYY-MM-DD" as a day number since 1899-12-31; INT32_MIN for anything else.
int32_t day_of_text(const char *t, size_t n)
{
    auto digits = [t](size_t at, size_t count) {
        int v = 0;
        for (size_t i = at; i < at + count; ++i) {
            if (t[i] < '0' || t[i] > '9')
                return -1;
            v = v * 10 + (t[i] - '0');
        }
        return v;
    };
    if (n != 10 || t[4] != '-' || t[7] != '-')
        return INT32_MIN;
    const int y = digits(0, 4), m = digits(5, 2), d = digits(8, 2);
    if (y < 0 || m < 1 || m > 12 || d < 1 || d > 31)
        return INT32_MIN;
    static const int64_t base = days_from_civil(1899, 12, 31);
    return static_cast<int32_t>(days_from_civil(y, m, d) - base);
}

// A decimal text with at most two places ("-1234.5", "0.01") in cents.
int64_t cents_of_text(const char *t)
{
    bool neg = false;
    if (*t == '-' || *t == '+')
        neg = *t++ == '-';
    int64_t v = 0;
    while (*t >= '0' && *t <= '9')
        v = v * 10 + (*t++ - '0');
    int places = 0;
    if (*t == '.') {
        ++t;
        while (*t >= '0' && *t <= '9' && places < 2) {
            v = v * 10 + (*t++ - '0');
            ++places;
        }
    }
    for (; places < 2; ++places)
        v *= 10;
    return neg ? -v : v;
}

#ifdef KIT_BENCH_HAVE_LIBPQ
long long_of_text(const char *t)
{
    bool neg = *t == '-';
    if (neg)
        ++t;
    long v = 0;
    while (*t >= '0' && *t <= '9')
        v = v * 10 + (*t++ - '0');
    return neg ? -v : v;
}
#endif

// ---------------------------------------------------------------------------------------
// Memory of this process.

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

int64_t heap_in_use()
{
    const struct mallinfo2 m = mallinfo2();
    return static_cast<int64_t>(m.uordblks + m.hblkhd);
}

// The processor time of process PID so far (user and system, all its threads) in
// milliseconds, or -1 when it cannot be read.
double process_cpu_ms(long pid)
{
    if (pid <= 0)
        return -1;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    // After the name: state, then fields 4 .. 13, then utime and stime (14, 15).
    const char *p = text.c_str() + close + 2;
    unsigned long long utime = 0, stime = 0;
    if (std::sscanf(p, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2)
        return -1;
    return static_cast<double>(utime + stime) * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// This process's processor time so far (user and system, all threads) in nanoseconds.
double own_cpu_ns()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return (static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e6 +
            static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec)) * 1e3;
}

// The client's processor time per row of each scan, the least of its repetitions, for the
// summary: the wall times mix the client's costs with its server's.
std::map<std::string, double> client_ns_per_row;

// The server's processor time per iteration of a benchmark and the client's per row, as its
// counters.
struct server_cpu {
    long pid;
    double start;
    double own_start = own_cpu_ns();
    explicit server_cpu(long p) : pid(p), start(process_cpu_ms(p)) {}
    void report(benchmark::State &state, const std::string &side) const
    {
        const double end = process_cpu_ms(pid);
        if (start >= 0 && end >= 0 && state.iterations() > 0)
            state.counters["server_cpu_ms"] = (end - start) / static_cast<double>(state.iterations());
        if (state.iterations() == 0)
            return;
        const double per_row = (own_cpu_ns() - own_start) /
                               (static_cast<double>(state.iterations()) * static_cast<double>(rows_total));
        state.counters["client_cpu_ns_row"] = per_row;
        const auto it = client_ns_per_row.find(side);
        if (it == client_ns_per_row.end() || per_row < it->second)
            client_ns_per_row[side] = per_row;
    }
};

// The growth of the process's peak memory while one fetch runs: VmHWM after it against
// VmRSS before it (the peak reset first), and the largest heap in use seen in its samples.
struct memory_probe {
    bool reset = false;
    int64_t rss_before_kb = 0;
    int64_t heap_before = 0;
    int64_t heap_peak = 0;

    void start()
    {
        malloc_trim(0);
        std::ofstream clear("/proc/self/clear_refs");
        clear << "5";
        clear.close();
        reset = !clear.fail();
        rss_before_kb = status_kb("VmRSS");
        heap_before = heap_peak = heap_in_use();
    }
    void sample() { heap_peak = std::max(heap_peak, heap_in_use()); }
    int64_t heap_growth() const { return heap_peak - heap_before; }
    void report(const char *who) const
    {
        const int64_t hwm = status_kb("VmHWM");
        if (reset)
            std::printf("  %-34s peak RSS growth %7" PRId64 " kB, peak heap growth %8.1f kB\n", who,
                        hwm - rss_before_kb, static_cast<double>(heap_peak - heap_before) / 1024.0);
        else
            std::printf("  %-34s peak RSS (not resettable) %" PRId64 " kB, peak heap growth %8.1f kB\n", who,
                        hwm, static_cast<double>(heap_peak - heap_before) / 1024.0);
    }
};

// ---------------------------------------------------------------------------------------
// The kit.

kit_bench::standin_run srv;
bool srv_ready = false;
std::string db_path;

bool fill_standin_file()
{
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK;
    for (const char *sql : {table_sql, sqlite_fill_sql, one_table_sql, one_insert_sql}) {
        if (!ok)
            break;
        char *err = nullptr;
        ok = sqlite3_exec(db, sql, nullptr, nullptr, &err) == SQLITE_OK;
        if (!ok)
            std::fprintf(stderr, "SQLite fill: %s\n", err != nullptr ? err : sqlite3_errmsg(db));
        sqlite3_free(err);
    }
    sqlite3_close(db);
    return ok;
}

_FetchSpec next_row{0, 1, 0};

vlm_cursor_t *declare(const char *name, const char *text)
{
    const char *const pieces[] = {text, nullptr};
    vlm_cursor_t *c = sqli_curs_locate(1, name, 0);
    if (c == nullptr ||
        sqli_curs_decl_stat(1, c, name, pieces, nullptr, nullptr, 0, nullptr, nullptr, 0, 0, 0) != 0) {
        std::fprintf(stderr, "DECLARE %s: %d %s\n", name, *fnsqlcode(), fnsqlca()->sqlerrm);
        return nullptr;
    }
    return c;
}

bool use_connection(const char *name)
{
    if (sqli_connect_set(0, name, 0) != 0) {
        std::fprintf(stderr, "SET CONNECTION %s: %d\n", name, *fnsqlcode());
        return false;
    }
    return true;
}

// The kit's cursors over the big table, one per fetch-buffer size, declared on the
// connection "plain".  FET_BUF_SIZE is read when the statement is described, at its OPEN.
struct kit_scan {
    const char *name;
    const char *fet_buf_size;   // null: the process size (4096)
    vlm_cursor_t *cursor = nullptr;
    int32_t buffer = 0;         // the row buffer's size while the first pass fetched
    int32_t batch_rows = 0;     // the rows of its first batch
};
kit_scan scan_default{"scan_default", nullptr};
kit_scan scan_largest{"scan_largest", "32767"};

// One OPEN, FETCH until 100, CLOSE of the cursor into the checksum; false on any error
// (with a line that says which).  probe, when given, samples the heap every 1000 rows.
bool kit_scan_once(kit_scan &scan, checksum *sum, memory_probe *probe = nullptr)
{
    vlm_cursor_t *c = scan.cursor;
    kit_row row;
    if (scan.fet_buf_size != nullptr)
        ::setenv("FET_BUF_SIZE", scan.fet_buf_size, 1);
    const int32_t opened = sqli_curs_open(1, c, nullptr, nullptr, nullptr, 0, 0);
    ::unsetenv("FET_BUF_SIZE");
    if (opened != 0) {
        std::fprintf(stderr, "OPEN: %d %s\n", *fnsqlcode(), fnsqlca()->sqlerrm);
        return false;
    }
    int32_t rc;
    while ((rc = sqli_curs_fetch(1, c, nullptr, &row.out, nullptr, &next_row)) == 0) {
        if (sum->rows == 0) {
            scan.buffer = c->_SQCtbsize;
            scan.batch_rows = c->_SQCtcount + 1;
        }
        sum->add(row.values());
        if (probe != nullptr && sum->rows % 1000 == 0)
            probe->sample();
    }
    if (rc != 100) {
        std::fprintf(stderr, "FETCH: %d %s after %" PRId64 " rows\n", rc, fnsqlca()->sqlerrm, sum->rows);
        sqli_curs_close(1, c);
        return false;
    }
    if (sqli_curs_close(1, c) != 0) {
        std::fprintf(stderr, "CLOSE: %d\n", *fnsqlcode());
        return false;
    }
    return true;
}

checksum expected;   // the kit's checksum of the first pass; every timed pass must give it

void BM_kit_fetch(benchmark::State &state, kit_scan *s)
{
    if (!srv_ready || s->cursor == nullptr || !use_connection("plain")) {
        state.SkipWithError("no cursor on the stand-in server");
        return;
    }
    const server_cpu cpu(srv.pid);
    for (auto _ : state) {
        checksum sum;
        if (!kit_scan_once(*s, &sum) || !(sum == expected)) {
            state.SkipWithError("the kit's fetch failed or gave another checksum");
            return;
        }
    }
    cpu.report(state, std::string("kit, ") + (s->fet_buf_size != nullptr ? s->fet_buf_size : "4096") +
                          " B buffer");
    state.SetItemsProcessed(state.iterations() * rows_total);
}

// The host arrays of a fetch of array_rows rows: the five items of kit_row, each an array.
constexpr int array_rows = 100;
struct kit_rows {
    long k[array_rows] = {};
    char name[array_rows][31] = {};
    dec_t amount[array_rows] = {};
    int32_t day[array_rows] = {};
    long n[array_rows] = {};
    int16_t ind[5][array_rows] = {};
    sqlvar_struct items[5] = {};
    sqlda out{};

    kit_rows()
    {
        auto set = [this](int i, int type, int32_t len, void *data) {
            items[i].sqltype = static_cast<int16_t>(type);
            items[i].sqllen = len;
            items[i].sqldata = static_cast<char *>(data);
            items[i].sqlind = ind[i];
        };
        set(0, CLONGTYPE, sizeof(long), k);
        set(1, CCHARTYPE, sizeof name[0], name);
        set(2, CDECIMALTYPE, 12 * 256 + 2, amount);
        set(3, CDATETYPE, sizeof(int32_t), day);
        set(4, CLONGTYPE, sizeof(long), n);
        out.sqld = 5;
        out.sqlvar = items;
    }
    kit_rows(const kit_rows &) = delete;
    kit_rows &operator=(const kit_rows &) = delete;

    row_values values(int i) const
    {
        row_values r;
        r.k = k[i];
        size_t len = ::strnlen(name[i], sizeof name[i]);
        while (len > 0 && name[i][len - 1] == ' ')
            --len;
        r.name = name[i];
        r.name_len = len;
        r.cents = ind[2][i] == -1 ? INT64_MIN : cents_of_dec(amount[i]);
        r.day = day[i];
        r.n_null = ind[4][i] == -1;
        r.n = r.n_null ? 0 : n[i];
        return r;
    }
};

kit_scan scan_array{"scan_array", nullptr};

// One OPEN, FETCH until 100, CLOSE of the cursor in fetch arrays of array_rows rows (the
// process fetch-array size set for the scan: it sizes the buffer at the OPEN's description).
bool kit_array_scan_once(kit_scan &scan, checksum *sum, memory_probe *probe = nullptr)
{
    vlm_cursor_t *c = scan.cursor;
    auto rows = std::make_unique<kit_rows>();
    *fnFetArrSize() = array_rows;
    int32_t rc = sqli_curs_open(1, c, nullptr, nullptr, nullptr, 0, 0);
    if (rc != 0)
        std::fprintf(stderr, "OPEN: %d %s\n", *fnsqlcode(), fnsqlca()->sqlerrm);
    while (rc == 0 && (rc = sqli_curs_fetch(1, c, nullptr, &rows->out, nullptr, &next_row)) == 0) {
        if (sum->rows == 0) {
            scan.buffer = c->_SQCtbsize;
            scan.batch_rows = fnsqlca()->sqlerrd[2];
        }
        for (int i = 0; i < fnsqlca()->sqlerrd[2]; ++i)
            sum->add(rows->values(i));
        if (probe != nullptr)
            probe->sample();
    }
    *fnFetArrSize() = 0;
    if (rc != 100) {
        std::fprintf(stderr, "FETCH (arrays): %d %s after %" PRId64 " rows\n", rc, fnsqlca()->sqlerrm, sum->rows);
        sqli_curs_close(1, c);
        return false;
    }
    return sqli_curs_close(1, c) == 0;
}

void BM_kit_fetch_array(benchmark::State &state)
{
    if (!srv_ready || !use_connection("plain") ||
        (scan_array.cursor == nullptr && (scan_array.cursor = declare(scan_array.name, select_sql)) == nullptr)) {
        state.SkipWithError("no cursor on the stand-in server");
        return;
    }
    const server_cpu cpu(srv.pid);
    for (auto _ : state) {
        checksum sum;
        memory_probe probe;
        probe.start();
        if (!kit_array_scan_once(scan_array, &sum, &probe) || !(sum == expected)) {
            state.SkipWithError("the kit's array fetch failed or gave another checksum");
            return;
        }
        state.counters["heap_growth_kB"] = static_cast<double>(probe.heap_growth()) / 1024.0;
        state.counters["buffer_B"] = scan_array.buffer;
        state.counters["batch_rows"] = scan_array.batch_rows;
    }
    cpu.report(state, "kit, arrays of 100");
    state.SetItemsProcessed(state.iterations() * rows_total);
}

// ABSOLUTE fetches at random rows of a scroll cursor over the whole table (opened once: the
// stand-in keeps the result), each row checked by its number; fetches per second.
vlm_cursor_t *scroll_cursor = nullptr;

void BM_kit_absolute(benchmark::State &state)
{
    if (!srv_ready || !use_connection("plain")) {
        state.SkipWithError("no connection to the stand-in server");
        return;
    }
    if (scroll_cursor == nullptr) {
        const char *const pieces[] = {select_sql, nullptr};
        scroll_cursor = sqli_curs_locate(1, "scan_scroll", 0);
        if (scroll_cursor == nullptr ||
            sqli_curs_decl_stat(1, scroll_cursor, "scan_scroll", pieces, nullptr, nullptr, VLM_SQC_SCROLL, nullptr,
                                nullptr, 0, 0, 0) != 0 ||
            sqli_curs_open(1, scroll_cursor, nullptr, nullptr, nullptr, 0, 0) != 0) {
            std::fprintf(stderr, "scroll cursor: %d %s\n", *fnsqlcode(), fnsqlca()->sqlerrm);
            state.SkipWithError("no scroll cursor");
            return;
        }
    }
    kit_row row;
    std::mt19937 pick(43);
    std::uniform_int_distribution<int32_t> where(1, static_cast<int32_t>(rows_total));
    for (auto _ : state) {
        _FetchSpec spec{where(pick), 6, 0};
        if (sqli_curs_fetch(1, scroll_cursor, nullptr, &row.out, nullptr, &spec) != 0 || row.k != spec.fval) {
            state.SkipWithError("an ABSOLUTE fetch failed or gave another row");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

// The same fetch with the binary wire trace on: every buffer of the scan also written to a
// trace file in the server's scratch folder, made anew for each pass.
void BM_kit_fetch_traced(benchmark::State &state)
{
    if (!srv_ready || scan_default.cursor == nullptr || !use_connection("plain")) {
        state.SkipWithError("no cursor on the stand-in server");
        return;
    }
    const std::string stem = srv.dir + "/fetch_trace";
    const std::string file = stem + "_" + std::to_string(::getpid());
    for (auto _ : state) {
        state.PauseTiming();
        std::remove(file.c_str());
        // The setting is read once a process: forgotten first, so that it is read again.
        sqlidebug_forget();
        ::setenv("SQLIDEBUG", ("2:" + stem).c_str(), 1);
        sqlidebug_init();
        state.ResumeTiming();
        checksum sum;
        const bool ok = kit_scan_once(scan_default, &sum) && sum == expected;
        state.PauseTiming();
        sqlidebug_forget();
        ::unsetenv("SQLIDEBUG");
        struct stat st {};
        const bool traced = ::stat(file.c_str(), &st) == 0 && st.st_size > 0;
        state.counters["trace_MB"] = traced ? static_cast<double>(st.st_size) / 1e6 : 0.0;
        std::remove(file.c_str());
        state.ResumeTiming();
        if (!ok || !traced) {
            state.SkipWithError(ok ? "no trace was written" : "the traced fetch failed or gave another checksum");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * rows_total);
}

// One-row cursors on the two connections, for the OPEN, FETCH, CLOSE cycles.
vlm_cursor_t *one_on = nullptr;
vlm_cursor_t *one_off = nullptr;

void BM_kit_cycle(benchmark::State &state, const char *connection, vlm_cursor_t **cursor)
{
    if (!srv_ready || *cursor == nullptr || !use_connection(connection)) {
        state.SkipWithError("no one-row cursor on the stand-in server");
        return;
    }
    kit_row row;
    for (auto _ : state) {
        if (sqli_curs_open(1, *cursor, nullptr, nullptr, nullptr, 0, 0) != 0 ||
            sqli_curs_fetch(1, *cursor, nullptr, &row.out, nullptr, &next_row) != 0 || row.k != 1 ||
            sqli_curs_close(1, *cursor) != 0) {
            state.SkipWithError("an OPEN, FETCH or CLOSE failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

bool kit_start()
{
    // A scroll cursor over the whole table is kept by the server: room for its rows.
    if (!srv.start("kit_fetch_bench", "--scroll-limit 268435456"))
        return false;
    db_path = srv.dir + "/data/bench.db";
    if (!fill_standin_file())
        return false;
    // OPTOFC is read at CONNECT: one connection with it, one without.
    ::setenv("OPTOFC", "1", 1);
    int32_t rc = kit_bench::standin_run::connect("ofc_on");
    ::unsetenv("OPTOFC");
    if (rc == 0)
        one_on = declare("one_on", one_select_sql);
    if (rc == 0)
        rc = kit_bench::standin_run::connect("plain");
    if (rc != 0)
        return false;
    one_off = declare("one_off", one_select_sql);
    return one_on != nullptr && one_off != nullptr && (scan_default.cursor = declare(scan_default.name, select_sql)) != nullptr &&
           (scan_largest.cursor = declare(scan_largest.name, select_sql)) != nullptr;
}

// ---------------------------------------------------------------------------------------
// SQLite in this process: the stand-in's own scan of its file.

sqlite3 *local = nullptr;

bool sqlite_scan_once(checksum *sum, memory_probe *probe = nullptr)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(local, select_sql, -1, &st, nullptr) != SQLITE_OK)
        return false;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        row_values r;
        r.k = static_cast<long>(sqlite3_column_int64(st, 0));
        r.name = reinterpret_cast<const char *>(sqlite3_column_text(st, 1));
        r.name_len = static_cast<size_t>(sqlite3_column_bytes(st, 1));
        r.cents = cents_of_text(reinterpret_cast<const char *>(sqlite3_column_text(st, 2)));
        r.day = day_of_text(reinterpret_cast<const char *>(sqlite3_column_text(st, 3)),
                            static_cast<size_t>(sqlite3_column_bytes(st, 3)));
        r.n_null = sqlite3_column_type(st, 4) == SQLITE_NULL;
        r.n = r.n_null ? 0 : static_cast<long>(sqlite3_column_int64(st, 4));
        sum->add(r);
        if (probe != nullptr && sum->rows % 1000 == 0)
            probe->sample();
    }
    sqlite3_finalize(st);
    return rc == SQLITE_DONE;
}

void BM_sqlite_scan(benchmark::State &state)
{
    if (local == nullptr) {
        state.SkipWithError("no SQLite file");
        return;
    }
    for (auto _ : state) {
        checksum sum;
        if (!sqlite_scan_once(&sum) || !(sum == expected)) {
            state.SkipWithError("the SQLite scan failed or gave another checksum");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * rows_total);
}

// ---------------------------------------------------------------------------------------
// libpq.

#ifdef KIT_BENCH_HAVE_LIBPQ
PGconn *pg = nullptr;

bool pg_start()
{
    pg = kit_bench::pg_connect_with("kit_fetch_bench",
                                    {"drop table if exists fetchset", "drop table if exists onerow",
                                     "set datestyle = iso", table_sql, pg_fill_sql, "vacuum freeze analyze fetchset",
                                     one_table_sql, one_insert_sql});
    if (pg == nullptr)
        return false;
    PGresult *res = PQprepare(pg, "one", one_select_sql, 0, nullptr);
    const bool ok = PQresultStatus(res) == PGRES_COMMAND_OK;
    PQclear(res);
    if (!ok) {
        std::printf("PostgreSQL peer skipped: the set-up failed\n");
        PQfinish(pg);
        pg = nullptr;
    }
    return ok;
}

// The row of a result in C variables: the name into a char[31] as the kit's host takes it.
struct pq_row {
    char name[31];

    row_values values(const PGresult *res, int i)
    {
        row_values r;
        r.k = long_of_text(PQgetvalue(res, i, 0));
        const size_t len = std::min<size_t>(static_cast<size_t>(PQgetlength(res, i, 1)), sizeof name - 1);
        std::memcpy(name, PQgetvalue(res, i, 1), len);
        name[len] = '\0';
        r.name = name;
        r.name_len = len;
        r.cents = PQgetisnull(res, i, 2) ? INT64_MIN : cents_of_text(PQgetvalue(res, i, 2));
        r.day = day_of_text(PQgetvalue(res, i, 3), static_cast<size_t>(PQgetlength(res, i, 3)));
        r.n_null = PQgetisnull(res, i, 4) != 0;
        r.n = r.n_null ? 0 : long_of_text(PQgetvalue(res, i, 4));
        return r;
    }
};

// The whole table in single-row mode: one PGresult a row, released before the next.
bool pq_scan_once(checksum *sum, memory_probe *probe = nullptr)
{
    if (PQsendQuery(pg, select_sql) != 1 || PQsetSingleRowMode(pg) != 1)
        return false;
    bool ok = true;
    pq_row row;
    while (PGresult *res = PQgetResult(pg)) {
        const ExecStatusType st = PQresultStatus(res);
        if (st == PGRES_SINGLE_TUPLE) {
            sum->add(row.values(res, 0));
            if (probe != nullptr && sum->rows % 1000 == 0)
                probe->sample();
        } else if (st != PGRES_TUPLES_OK) {
            std::fprintf(stderr, "libpq: %s", PQerrorMessage(pg));
            ok = false;
        }
        PQclear(res);
    }
    return ok;
}

// The whole table as one result, for the memory it takes.
bool pq_whole_once(checksum *sum, memory_probe *probe)
{
    PGresult *res = PQexec(pg, select_sql);
    const bool ok = PQresultStatus(res) == PGRES_TUPLES_OK;
    probe->sample();
    pq_row row;
    for (int i = 0; ok && i < PQntuples(res); ++i)
        sum->add(row.values(res, i));
    PQclear(res);
    return ok;
}

void BM_pq_fetch(benchmark::State &state)
{
    if (pg == nullptr) {
        state.SkipWithError("no PostgreSQL server");
        return;
    }
    const server_cpu cpu(PQbackendPID(pg));
    for (auto _ : state) {
        checksum sum;
        if (!pq_scan_once(&sum) || !(sum == expected)) {
            state.SkipWithError("the libpq fetch failed or gave another checksum");
            return;
        }
    }
    cpu.report(state, "libpq");
    state.SetItemsProcessed(state.iterations() * rows_total);
}

// The whole result in one PQexec, converted row by row.
void BM_pq_whole(benchmark::State &state)
{
    if (pg == nullptr) {
        state.SkipWithError("no PostgreSQL server");
        return;
    }
    for (auto _ : state) {
        checksum sum;
        memory_probe probe;
        if (!pq_whole_once(&sum, &probe) || !(sum == expected)) {
            state.SkipWithError("the libpq whole result failed or gave another checksum");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * rows_total);
}

void BM_pq_one_row(benchmark::State &state)
{
    if (pg == nullptr) {
        state.SkipWithError("no PostgreSQL server");
        return;
    }
    for (auto _ : state) {
        PGresult *res = PQexecPrepared(pg, "one", 0, nullptr, nullptr, nullptr, 0);
        const bool ok = PQresultStatus(res) == PGRES_TUPLES_OK && PQntuples(res) == 1 &&
                        long_of_text(PQgetvalue(res, 0, 0)) == 1;
        PQclear(res);
        if (!ok) {
            state.SkipWithError("the one-row query failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_pq_fetch)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_pq_one_row)->UseRealTime();
BENCHMARK(BM_pq_whole)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

BENCHMARK_CAPTURE(BM_kit_fetch, default_buffer, &scan_default)
    ->Name("BM_kit_fetch_4096")->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_kit_fetch, largest_buffer, &scan_largest)
    ->Name("BM_kit_fetch_32767")->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_kit_fetch_array)->Name("BM_kit_fetch_array100")->Iterations(1)->Repetitions(3)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_kit_absolute)->UseRealTime();
BENCHMARK(BM_kit_fetch_traced)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_sqlite_scan)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_kit_cycle, optofc_on, "ofc_on", &one_on)->Name("BM_kit_cycle_optofc_on")->UseRealTime();
BENCHMARK_CAPTURE(BM_kit_cycle, optofc_off, "plain", &one_off)->Name("BM_kit_cycle_optofc_off")->UseRealTime();

// The first pass of every side: checksums compared, peak memory printed.  False when a
// side failed or the checksums differ.
bool first_pass()
{
    std::printf("First pass: checksums and the client's peak memory growth during each fetch\n");
    bool ok = true;
    auto pass = [&ok](const char *who, int64_t *heap_growth,
                      const std::function<bool(checksum *, memory_probe *)> &run) {
        checksum sum;
        memory_probe probe;
        probe.start();
        if (!run(&sum, &probe)) {
            std::printf("  %-34s FAILED\n", who);
            ok = false;
            return sum;
        }
        probe.report(who);
        *heap_growth = probe.heap_growth();
        return sum;
    };
    checksum kit4096, kit32767, lite;
    int64_t grew4096 = -1, grew32767 = -1, grew_lite = -1;
    if (srv_ready) {
        use_connection("plain");
        kit4096 = pass("kit, 4096-byte fetch buffer", &grew4096, [](checksum *s, memory_probe *p) {
            return kit_scan_once(scan_default, s, p);
        });
        kit32767 = pass("kit, 32767-byte fetch buffer", &grew32767, [](checksum *s, memory_probe *p) {
            return kit_scan_once(scan_largest, s, p);
        });
    }
    lite = pass("SQLite in process", &grew_lite, [](checksum *s, memory_probe *p) { return sqlite_scan_once(s, p); });
#ifdef KIT_BENCH_HAVE_LIBPQ
    checksum pq, whole;
    int64_t grew_pq = -1, grew_whole = -1;
    if (pg != nullptr) {
        pq = pass("libpq, single-row mode", &grew_pq, [](checksum *s, memory_probe *p) { return pq_scan_once(s, p); });
        whole = pass("libpq, PQexec of the whole result", &grew_whole, [](checksum *s, memory_probe *p) {
            return pq_whole_once(s, p);
        });
    }
#endif
    // The kit's heap may grow by its row buffer and the bookkeeping of one batch, never by
    // the rows already fetched.
    for (const auto &[scan, grew] : {std::pair{&scan_default, grew4096}, std::pair{&scan_largest, grew32767}}) {
        if (scan->cursor == nullptr || grew < 0)
            continue;
        const int64_t bound = 2 * static_cast<int64_t>(scan->buffer) + 64 * 1024;
        const bool bounded = scan->buffer > 0 && grew <= bound;
        std::printf("  kit cursor %s: a row buffer of %d bytes (%d rows in its first batch); heap growth %" PRId64
                    " bytes, bound 2 x buffer + 64 KiB = %" PRId64 ": %s\n",
                    scan->name, scan->buffer, scan->batch_rows, grew, bound,
                    bounded ? "bounded by the fetch buffer" : "*** NOT BOUNDED BY THE FETCH BUFFER ***");
        ok = ok && bounded;
    }
    std::printf("  the whole result: %" PRId64 " rows of about 50 bytes of values\n", rows_total);
    expected = kit4096;
    print_checksum("kit, 4096-byte fetch buffer", kit4096);
    print_checksum("kit, 32767-byte fetch buffer", kit32767);
    print_checksum("SQLite in process", lite);
    bool same = expected.rows == rows_total && kit32767 == expected && lite == expected;
#ifdef KIT_BENCH_HAVE_LIBPQ
    if (pg != nullptr) {
        print_checksum("libpq, single-row mode", pq);
        print_checksum("libpq, PQexec", whole);
        same = same && pq == expected && whole == expected;
    }
#endif
    if (!same) {
        std::printf("\n*** CHECKSUMS DIFFER: the sides did not fetch the same rows; nothing is timed ***\n");
        return false;
    }
    std::printf("  checksums agree\n\n");
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
#ifdef KIT_BENCH_HAVE_LIBPQ
    pg_start();
#else
    std::printf("PostgreSQL peer skipped: built without libpq (install libpq-dev and configure again)\n");
#endif
    srv_ready = kit_start();
    if (!srv_ready)
        std::printf("the stand-in server or its connections did not come up\n");
    if (!db_path.empty() &&
        sqlite3_open_v2(db_path.c_str(), &local, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(local);
        local = nullptr;
    }
    int rc = 1;
    if (local != nullptr && first_pass())
        rc = kit_bench::run_with_ratios(
            argc, argv,
            {"Rate as a share of the peer's (goal: the kit's fetch at least 1.00 of libpq's; the SQLite "
             "scan is SQLite stepping the stand-in's file in this process, for scale):",
             {{"fetch, 4096 B buffer / libpq 1-row mode", "BM_kit_fetch_4096", "BM_pq_fetch"},
              {"fetch, 32767 B buffer / libpq 1-row mode", "BM_kit_fetch_32767", "BM_pq_fetch"},
              {"fetch, 4096 B buffer / SQLite scan", "BM_kit_fetch_4096", "BM_sqlite_scan"},
              {"fetch arrays of 100 / libpq whole result (goal at least 1.00)", "BM_kit_fetch_array100", "BM_pq_whole"},
              {"fetch arrays of 100 / libpq 1-row mode", "BM_kit_fetch_array100", "BM_pq_fetch"},
              {"fetch arrays of 100 / SQLite scan", "BM_kit_fetch_array100", "BM_sqlite_scan"},
              {"fetch, 32767 B buffer / SQLite scan", "BM_kit_fetch_32767", "BM_sqlite_scan"},
              {"libpq 1-row mode / SQLite scan", "BM_pq_fetch", "BM_sqlite_scan"},
              {"fetch, binary trace on / off (goal at least 0.50)", "BM_kit_fetch_traced", "BM_kit_fetch_4096"},
              {"OPEN-FETCH-CLOSE: OPTOFC on / off", "BM_kit_cycle_optofc_on", "BM_kit_cycle_optofc_off"},
              {"OPEN-FETCH-CLOSE: OPTOFC on / libpq", "BM_kit_cycle_optofc_on", "BM_pq_one_row"},
              {"OPEN-FETCH-CLOSE: OPTOFC off / libpq", "BM_kit_cycle_optofc_off", "BM_pq_one_row"}},
             kit_bench::ratio_form::peer_over_ours,
             kit_bench::clock_kind::wall});
    if (!client_ns_per_row.empty()) {
        // The wall ratios above hold each server's time too; this is the client's alone.
        std::printf("\nClient processor time per row of a scan (this process, user and system):\n");
        const auto pq = client_ns_per_row.find("libpq");
        for (const auto &[side, ns] : client_ns_per_row) {
            std::printf("  %-34s %8.1f ns", side.c_str(), ns);
            if (pq != client_ns_per_row.end() && side != "libpq" && ns > 0)
                std::printf("   libpq / kit %5.2f", pq->second / ns);
            std::printf("\n");
        }
    }
    if (one_on != nullptr && use_connection("ofc_on"))
        sqli_curs_free(1, one_on);
    if (srv_ready && use_connection("plain")) {
        for (kit_scan *s : {&scan_default, &scan_largest, &scan_array})
            if (s->cursor != nullptr)
                sqli_curs_free(1, s->cursor);
        if (scroll_cursor != nullptr)
            sqli_curs_free(1, scroll_cursor);
        if (one_off != nullptr)
            sqli_curs_free(1, one_off);
    }
    sqlite3_close(local);
    if (srv_ready)
        sqli_connect_close(2, nullptr, SQLI_CLOSE_ORDERLY, 0);   // ALL
    const int server_pid = srv.pid;
    srv.stop(false);
    // The server is ours: one that outlives its stop is ended by its process id.
    for (int i = 0; server_pid > 0 && ::kill(server_pid, 0) == 0; ++i) {
        if (i == 500) {
            std::fprintf(stderr, "the stand-in server %d did not stop: killed\n", server_pid);
            ::kill(server_pid, SIGKILL);
            break;
        }
        ::usleep(10000);
    }
#ifdef KIT_BENCH_HAVE_LIBPQ
    if (pg != nullptr)
        PQfinish(pg);
#endif
    return rc;
}
