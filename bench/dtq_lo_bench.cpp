// A 64 MiB smart large object written and read in 1 MiB calls through the routine interface
// (tq_lo_write, and tq_lo_readwithseek then tq_lo_read) against the stand-in server over
// TCP loopback, against the runtime's own calls on the same object in the same calls
// (vlm_lo_write and vlm_lo_read with the connection kept current), and against libpq's large
// objects of the same size (lo_write and lo_read inside one transaction each) on a local
// PostgreSQL.  tq_lo_copy (8192-byte pieces) of a 1 MiB object is reported beside them (the
// stand-in rewrites an object whole at each write, so that a piecewise copy costs it time
// that grows with the square of the size: 64 MiB would take hours).  MB/s of
// each side (wall time); the ratios are the peer's time over the routine interface's (goal:
// at least 0.95 of the runtime's calls).  Before anything is timed the object is read back
// through both interfaces and compared with what was written; a mismatch stops the run with
// status 1.
//
// The peer needs a running PostgreSQL named by the libpq environment; bench/with_postgres.sh
// sets one up and stops it.  Built without libpq, or run without a server, the peer is
// skipped with a line that says so.
#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "dtq_linked.h"
#include "lo_payload.h"
#include "standin_run.h"

#include "decimal.h"
#include "int8.h"
#include "sqlca.h"
#include "sqlcursor.h"
#include "sqldesc.h"
#include "sqliapi.h"
#include "sqltypes.h"
#include "vlmlo.h"

#ifdef KIT_BENCH_HAVE_LIBPQ
#include "pg_lo_peer.h"
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int32_t call_size = kit_bench::lo_call_size;
constexpr int32_t calls = kit_bench::lo_calls;
constexpr int64_t object_size = kit_bench::lo_object_size;

const std::string &value() { return kit_bench::lo_payload(); }

kit_bench::standin_run srv;
bool ready = false;
tq_connection *conn = nullptr;
tq_lo *handle = nullptr;
int32_t fd = -1;
// The object the copy reads: 1 MiB.
constexpr int64_t copy_size = call_size;
tq_lo *copy_source = nullptr;

vlm_int8_t zero()
{
    vlm_int8_t z{};
    vlm_int8cvint(0, &z);
    return z;
}

// ---- the routine interface -------------------------------------------------------------

bool tq_write()
{
    vlm_int8_t z = zero();
    vlm_int8_t pos{};
    if (tq_lo_seek(conn, fd, &z, 0, &pos) != 0)
        return false;
    for (int32_t i = 0; i < calls; ++i)
        if (tq_lo_write(conn, fd, value().data() + int64_t{i} * call_size, call_size) != call_size)
            return false;
    return true;
}

bool tq_read(std::vector<char> &buf)
{
    vlm_int8_t z = zero();
    if (tq_lo_readwithseek(conn, fd, buf.data(), call_size, &z, 0) != call_size)
        return false;
    for (int32_t i = 1; i < calls; ++i)
        if (tq_lo_read(conn, fd, buf.data() + int64_t{i} * call_size, call_size) != call_size)
            return false;
    return true;
}

// ---- the runtime's calls, with the connection current for the whole pass ---------------

bool rt_write()
{
    if (tq_make_current_conn(conn) != 0)
        return false;
    vlm_int8_t z = zero();
    vlm_int8_t pos{};
    bool ok = vlm_lo_seek(fd, &z, 0, &pos) == 0;
    for (int32_t i = 0; i < calls && ok; ++i) {
        int32_t err = 0;
        ok = vlm_lo_write(fd, value().data() + int64_t{i} * call_size, call_size, &err) == call_size;
    }
    tq_make_connection_dormant(conn);
    return ok;
}

bool rt_read(std::vector<char> &buf)
{
    if (tq_make_current_conn(conn) != 0)
        return false;
    vlm_int8_t z = zero();
    int32_t err = 0;
    bool ok = vlm_lo_readwithseek(fd, buf.data(), call_size, &z, 0, &err) == call_size;
    for (int32_t i = 1; i < calls && ok; ++i)
        ok = vlm_lo_read(fd, buf.data() + int64_t{i} * call_size, call_size, &err) == call_size;
    tq_make_connection_dormant(conn);
    return ok;
}

bool setup()
{
    if (!srv.start("dtq_lo_bench"))
        return false;
    kit_bench::dtq_bind_linked_runtime();
    if (tq_init_library(0) < 0)
        return false;
    if (!kit_bench::dtq_bench_login(&conn)) {
        std::fprintf(stderr, "the routine interface does not log in\n");
        return false;
    }
    vlm_lo_create_spec_t *spec = nullptr;
    if (tq_lo_spec_init(conn, &spec) != 0)
        return false;
    fd = tq_lo_create(conn, spec, TQ_LO_RDWR, &handle);
    const int32_t cfd = tq_lo_create(conn, spec, TQ_LO_RDWR, &copy_source);
    tq_lo_spec_free(conn, spec);
    if (cfd < 0 || tq_lo_write(conn, cfd, value().data(), call_size) != call_size || tq_lo_close(conn, cfd) != 0)
        return false;
    std::vector<char> back(static_cast<size_t>(object_size));
    if (fd < 0 || !tq_write() || !tq_read(back) || std::memcmp(back.data(), value().data(), back.size()) != 0) {
        std::printf("the object did not come back whole through the routine interface\n");
        return false;
    }
    std::memset(back.data(), 0, back.size());
    if (!rt_read(back) || std::memcmp(back.data(), value().data(), back.size()) != 0) {
        std::printf("the object did not come back whole through the runtime's calls\n");
        return false;
    }
    return true;
}

template <typename F> void timed_pass(benchmark::State &state, F pass)
{
    if (!ready) {
        state.SkipWithError("no stand-in server");
        return;
    }
    for (auto _ : state)
        if (!pass()) {
            state.SkipWithError("a call failed");
            break;
        }
    state.SetBytesProcessed(state.iterations() * object_size);
}

void BM_tq_write(benchmark::State &state) { timed_pass(state, tq_write); }

void BM_tq_read(benchmark::State &state)
{
    std::vector<char> buf(static_cast<size_t>(object_size));
    timed_pass(state, [&] { return tq_read(buf); });
}

void BM_runtime_write(benchmark::State &state) { timed_pass(state, rt_write); }

void BM_runtime_read(benchmark::State &state)
{
    std::vector<char> buf(static_cast<size_t>(object_size));
    timed_pass(state, [&] { return rt_read(buf); });
}

// A copy of a 1 MiB object into a new one, released again.
void BM_tq_copy(benchmark::State &state)
{
    if (!ready) {
        state.SkipWithError("no stand-in server");
        return;
    }
    for (auto _ : state) {
        vlm_lo_create_spec_t *spec = nullptr;
        if (tq_lo_spec_init(conn, &spec) != 0) {
            state.SkipWithError("no specification");
            break;
        }
        tq_lo *copy = nullptr;
        const int32_t out = tq_lo_copy(conn, copy_source, spec, TQ_LO_RDWR, &copy);
        tq_lo_spec_free(conn, spec);
        const bool ok = out >= 0 && tq_lo_close(conn, out) == 0 && tq_lo_release(conn, copy) == 0;
        tq_free(copy);
        if (!ok) {
            state.SkipWithError("the copy failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * copy_size);
}

// ---- libpq ----------------------------------------------------------------------------

#ifdef KIT_BENCH_HAVE_LIBPQ
kit_bench::pg_lo_peer pg;

void pg_setup() { pg.setup("dtq_lo_bench", value(), call_size); }

void BM_pg_write(benchmark::State &state)
{
    if (!pg.ready()) {
        state.SkipWithError("no PostgreSQL peer");
        return;
    }
    timed_pass(state, [] { return pg.write(); });
}

void BM_pg_read(benchmark::State &state)
{
    if (!pg.ready()) {
        state.SkipWithError("no PostgreSQL peer");
        return;
    }
    std::vector<char> buf(static_cast<size_t>(object_size));
    timed_pass(state, [&] { return pg.read(buf); });
}
#endif

BENCHMARK(BM_tq_write)->Unit(benchmark::kMillisecond)->MinTime(0.5)->UseRealTime();
BENCHMARK(BM_runtime_write)->Unit(benchmark::kMillisecond)->MinTime(0.5)->UseRealTime();
BENCHMARK(BM_tq_read)->Unit(benchmark::kMillisecond)->MinTime(0.5)->UseRealTime();
BENCHMARK(BM_runtime_read)->Unit(benchmark::kMillisecond)->MinTime(0.5)->UseRealTime();
BENCHMARK(BM_tq_copy)->Unit(benchmark::kMillisecond)->MinTime(0.5)->UseRealTime();
#ifdef KIT_BENCH_HAVE_LIBPQ
BENCHMARK(BM_pg_write)->Unit(benchmark::kMillisecond)->MinTime(0.5)->UseRealTime();
BENCHMARK(BM_pg_read)->Unit(benchmark::kMillisecond)->MinTime(0.5)->UseRealTime();
#endif

} // namespace

int main(int argc, char **argv)
{
    ready = setup();
    if (!ready) {
        srv.stop(true);
        return 1;
    }
#ifdef KIT_BENCH_HAVE_LIBPQ
    pg_setup();
#else
    std::printf("PostgreSQL peer skipped: built without libpq (run bench/with_postgres.sh dtq_lo_bench)\n");
#endif
    const kit_bench::ratio_summary summary{
        "peer time / routine-interface time (goal: at least 0.95 of the runtime's calls)",
        {{"write 64 MiB: the runtime's calls", "BM_tq_write", "BM_runtime_write"},
         {"read 64 MiB: the runtime's calls", "BM_tq_read", "BM_runtime_read"},
         {"write 64 MiB: libpq", "BM_tq_write", "BM_pg_write"},
         {"read 64 MiB: libpq", "BM_tq_read", "BM_pg_read"}}};
    const int rc = kit_bench::run_with_ratios(argc, argv, summary);
    tq_lo_close(conn, fd);
    tq_lo_release(conn, handle);
    tq_lo_release(conn, copy_source);
    tq_free(handle);
    tq_free(copy_source);
    tq_close(conn);
    tq_cleanup();
    srv.stop(true);
    return rc;
}
