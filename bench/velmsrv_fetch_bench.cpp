// A sequential fetch of 100,000 rows (INTEGER, CHAR(20), DECIMAL(10,2)) through the stand-in
// server against the same scan through SQLite's C API in the benchmark's own process.  The
// server side is driven by a raw-socket client over loopback the way the runtime fetches
// (the OPEN and the first SQ_NFETCH in one batch, then one SQ_NFETCH a batch of the fetch
// buffer, 4096 bytes or 32767, until SQ_DONE, and the server closes the cursor); SQLite steps the statement
// and reads each column.  The summary gives the server's time in units of SQLite's (wall
// clock; goal: within 4), and the server's peak memory (VmHWM) after the fetches is
// reported as a counter.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "bench_ratio.h"
#include "standin_server.h"

namespace {

using bytes = std::string;

using kit_bench::hex;
using kit_bench::recv_all;

constexpr int rows_total = 100000;

bytes be16(int v) { return bytes{static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)}; }
bytes counted(const bytes &s) { return be16(static_cast<int>(s.size())) + s + (s.size() % 2 ? bytes(1, '\0') : ""); }
int u16(const char *p) { return (static_cast<uint8_t>(p[0]) << 8) | static_cast<uint8_t>(p[1]); }
int32_t s32(const char *p)
{
    return static_cast<int32_t>((uint32_t(static_cast<uint8_t>(p[0])) << 24) | (uint32_t(static_cast<uint8_t>(p[1])) << 16) |
                                (uint32_t(static_cast<uint8_t>(p[2])) << 8) | static_cast<uint8_t>(p[3]));
}

bool send_all(int fd, const bytes &b) { return kit_bench::send_all(fd, b.data(), b.size()); }

const char create_text[] = "CREATE TABLE scan (k INTEGER, name CHAR(20), amount DECIMAL(10,2))";
const char fill_text[] =
    "INSERT INTO scan WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
    "SELECT i, 'name ' || i, i * 1.25 FROM n";
const char select_text[] = "SELECT k, name, amount FROM scan";

// The replies of one batch read message by message up to its SQ_EOT: the tuples counted,
// *done set by SQ_DONE.  False when the session broke or sent what a fetch does not.
struct reader {
    int fd;
    char buf[65536];
    size_t at = 0, have = 0;

    bool need(size_t n)
    {
        if (have - at >= n)
            return true;
        std::memmove(buf, buf + at, have - at);
        have -= at;
        at = 0;
        while (have < n) {
            const ssize_t k = ::recv(fd, buf + have, sizeof buf - have, 0);
            if (k <= 0)
                return false;
            have += static_cast<size_t>(k);
        }
        return true;
    }
    bool batch(int *tuples, bool *done)
    {
        for (;;) {
            if (!need(2))
                return false;
            const int code = u16(buf + at);
            at += 2;
            switch (code) {
            case 12:   // SQ_EOT
                return true;
            case 14: { // SQ_TUPLE: flags, a 32-bit length, the row
                if (!need(6))
                    return false;
                const auto n = static_cast<size_t>(s32(buf + at + 2));
                at += 6;
                if (n > sizeof buf / 2 || !need(n + n % 2))
                    return false;
                at += n + n % 2;
                ++*tuples;
                break;
            }
            case 15:   // SQ_DONE
                if (!need(14))
                    return false;
                at += 14;
                *done = true;
                break;
            case 10:   // SQ_CLOSE
                break;
            default:
                return false;
            }
        }
    }
};

// The server, started once for the whole run, with one session to database "bench" that
// has made the table and prepared the SELECT.
struct server : kit_bench::standin_server {
    int fd = -1;
    int stmt = -1;

    server() : kit_bench::standin_server("velmsrv_fetch_bench")
    {
        if (port == 0)
            return;
        fd = kit_bench::open_session(
            port, kit_bench::connect_request(
                      "0068 0002 00000000 0008 76656C6D73727600 0006 62656E636800 0000 0000 0000 0000"));
        if (fd < 0)
            return;
        if (!run(create_text) || !run(fill_text)) {
            close_session();
            return;
        }
        // The SELECT's description: its statement id follows the type.
        if (!send_all(fd, hex("0002 0000") + counted(select_text) + hex("0016 0031 000C"))) {
            close_session();
            return;
        }
        bytes r = settled();
        if (r.size() < 6 || u16(r.data()) != 8)
            close_session();
        else
            stmt = u16(r.data() + 4);
    }
    ~server() { close_session(); }

    void close_session()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    // What has arrived within a short wait: a whole reply whose size is not known.
    bytes settled()
    {
        bytes out;
        char b[4096];
        pollfd p{fd, POLLIN, 0};
        while (::poll(&p, 1, 1000) == 1) {
            const ssize_t k = ::recv(fd, b, sizeof b, 0);
            if (k <= 0)
                break;
            out.append(b, static_cast<size_t>(k));
            p.revents = 0;
            if (out.size() >= 2 && out.compare(out.size() - 2, 2, hex("000C")) == 0 &&
                ::poll(&p, 1, 50) != 1)
                break;
        }
        return out;
    }
    bool run(const char *text)
    {
        if (!send_all(fd, hex("0001 0000") + counted(text) + hex("0016 0007 000B 000C")))
            return false;
        const bytes r = settled();
        return r.size() >= 2 && r.find(hex("000D")) != 0 && r.compare(r.size() - 2, 2, hex("000C")) == 0;
    }
    // The server's peak resident memory so far, in kB (VmHWM), or -1.
    double peak_kb() const
    {
        std::ifstream in("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("VmHWM:", 0) == 0)
                return std::atof(line.c_str() + 6);
        return -1;
    }
};

server &the_server()
{
    static server s;
    return s;
}

template <int fetch_buffer> void Server_SequentialFetch(benchmark::State &state)
{
    server &s = the_server();
    if (s.fd < 0 || s.stmt < 0) {
        state.SkipWithError("the server did not start");
        return;
    }
    const double before = s.peak_kb();
    reader rd{s.fd, {}, 0, 0};
    const bytes id = hex("0004") + be16(s.stmt);
    const bytes first = id + hex("0006 0009") + be16(fetch_buffer) + be16(0) + hex("000C");
    const bytes next = id + hex("0009") + be16(fetch_buffer) + be16(0) + hex("000C");
    for (auto _ : state) {
        int tuples = 0;
        bool done = false;
        bool ok = send_all(s.fd, first) && rd.batch(&tuples, &done);
        while (ok && !done)
            ok = send_all(s.fd, next) && rd.batch(&tuples, &done);
        if (!ok || tuples != rows_total) {
            state.SkipWithError("the fetch broke");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * rows_total);
    state.counters["server_peak_kB"] = s.peak_kb();
    state.counters["server_peak_before_kB"] = before;
}
// The runtime's default fetch buffer, and the largest one (FET_BUF_SIZE=32767).
BENCHMARK(Server_SequentialFetch<4096>)->Name("Server_SequentialFetch_4096")->Unit(benchmark::kMillisecond);
BENCHMARK(Server_SequentialFetch<32767>)->Name("Server_SequentialFetch_32767")->Unit(benchmark::kMillisecond);

// SQLite on a file of its own, kept as the server keeps its files.
struct local_db {
    sqlite3 *db = nullptr;
    std::string dir;
    local_db()
    {
        char tmpl[] = "/tmp/velmsrv_fetch_bench_local_XXXXXX";
        if (::mkdtemp(tmpl) == nullptr)
            return;
        dir = tmpl;
        sqlite3_open((dir + "/bench.db").c_str(), &db);
        sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
        sqlite3_exec(db, create_text, nullptr, nullptr, nullptr);
        sqlite3_exec(db, fill_text, nullptr, nullptr, nullptr);
    }
    ~local_db()
    {
        sqlite3_close(db);
        if (!dir.empty() && std::system(("rm -rf '" + dir + "'").c_str()) != 0)
            std::fprintf(stderr, "cannot remove %s\n", dir.c_str());
    }
};

void SQLite_SequentialScan(benchmark::State &state)
{
    local_db l;
    sqlite3_stmt *st = nullptr;
    if (l.db == nullptr || sqlite3_prepare_v2(l.db, select_text, -1, &st, nullptr) != SQLITE_OK) {
        state.SkipWithError("SQLite did not open");
        return;
    }
    for (auto _ : state) {
        int n = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_int(st, 0));
            benchmark::DoNotOptimize(sqlite3_column_text(st, 1));
            benchmark::DoNotOptimize(sqlite3_column_double(st, 2));
            ++n;
        }
        sqlite3_reset(st);
        if (n != rows_total) {
            state.SkipWithError("the scan broke");
            break;
        }
    }
    sqlite3_finalize(st);
    state.SetItemsProcessed(state.iterations() * rows_total);
}
BENCHMARK(SQLite_SequentialScan)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    kit_bench::ratio_summary summary{
        "server fetch time in units of SQLite's in-process scan (goal: within 4; the server "
        "alone, driven by a raw-socket client: the kit's own FETCH is measured by "
        "kit_fetch_bench)",
        {{"100,000-row sequential fetch, 4096-byte buffer", "Server_SequentialFetch_4096", "SQLite_SequentialScan"},
         {"100,000-row sequential fetch, 32767-byte buffer", "Server_SequentialFetch_32767", "SQLite_SequentialScan"}},
        kit_bench::ratio_form::ours_over_peer};
    return kit_bench::run_with_ratios(argc, argv, summary);
}
