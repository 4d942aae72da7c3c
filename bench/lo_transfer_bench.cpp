// A 64 MiB smart large object written and read in 1 MiB calls (vlm_lo_write and vlm_lo_read
// after a seek to its start) against the stand-in server over TCP loopback, against libpq's
// large objects of the same size in the same calls (lo_write and lo_read on a descriptor of
// lo_open, inside one transaction each) on a local PostgreSQL over TCP loopback, with plain
// file I/O of the same calls (write and read on a temporary file) as the ceiling.  MB/s of
// each side (wall time); the ratios printed are libpq's time over the kit's (goal: at least
// 0.5 both ways), and the file's time over the kit's.
// Before anything is timed each side's object is read back once and compared with what was
// written; a mismatch stops the run with status 1.
//
// The peer needs a running PostgreSQL named by the libpq environment; bench/with_postgres.sh
// sets one up and stops it.  Built without libpq, or run without a server, the peer is
// skipped with a line that says so.
#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "lo_runtime.h"
#include "standin_run.h"

#ifdef KIT_BENCH_HAVE_LIBPQ
#include "pg_lo_peer.h"
#endif

#include <fcntl.h>
#include <unistd.h>

#include <cinttypes>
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

// ---- the kit ------------------------------------------------------------------------

kit_bench::standin_run server;
bool kit_ready = false;
int32_t kit_fd = -1;

bool kit_write() { return kit_bench::lo_write_whole(kit_fd); }

// The object read whole from its start in 1 MiB calls into buf.
bool kit_read(std::vector<char> &buf)
{
    vlm_int8_t zero{};
    vlm_int8cvint(0, &zero);
    int32_t err = 0;
    if (vlm_lo_readwithseek(kit_fd, buf.data(), call_size, &zero, 0, &err) != call_size)
        return false;
    for (int32_t i = 1; i < calls; ++i)
        if (vlm_lo_read(kit_fd, buf.data() + int64_t{i} * call_size, call_size, &err) != call_size)
            return false;
    return true;
}

bool kit_setup()
{
    if (!server.start("lo_bench") || kit_bench::standin_run::connect("l1") != 0)
        return false;
    vlm_lo_ts h{};
    return kit_bench::lo_create_checked(&kit_fd, &h, "the kit's", kit_read);
}

void BM_kit_write(benchmark::State &state)
{
    kit_bench::lo_transfer_loop(state, kit_ready, "no stand-in server", "a write failed", object_size, kit_write);
}

void BM_kit_read(benchmark::State &state)
{
    std::vector<char> buf(static_cast<size_t>(object_size));
    kit_bench::lo_transfer_loop(state, kit_ready, "no stand-in server", "a read failed", object_size,
                                [&] { return kit_read(buf); });
}

// ---- plain file I/O -------------------------------------------------------------------

std::string file_path;

bool file_write()
{
    const int fd = ::open(file_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return false;
    bool ok = true;
    for (int32_t i = 0; i < calls && ok; ++i)
        ok = ::write(fd, value().data() + int64_t{i} * call_size, call_size) == call_size;
    return ::close(fd) == 0 && ok;
}

bool file_read(std::vector<char> &buf)
{
    const int fd = ::open(file_path.c_str(), O_RDONLY);
    if (fd < 0)
        return false;
    bool ok = true;
    for (int32_t i = 0; i < calls && ok; ++i)
        ok = ::read(fd, buf.data() + int64_t{i} * call_size, call_size) == call_size;
    return ::close(fd) == 0 && ok;
}

void BM_file_write(benchmark::State &state)
{
    kit_bench::lo_transfer_loop(state, true, "", "the file write failed", object_size, file_write);
}

void BM_file_read(benchmark::State &state)
{
    std::vector<char> buf(static_cast<size_t>(object_size));
    kit_bench::lo_transfer_loop(state, file_write(), "the file write failed", "the file read failed", object_size,
                                [&] { return file_read(buf); });
}

// ---- libpq ----------------------------------------------------------------------------

#ifdef KIT_BENCH_HAVE_LIBPQ
kit_bench::pg_lo_peer pg;

void pg_setup() { pg.setup("lo_transfer_bench", value(), call_size); }

void BM_pg_write(benchmark::State &state)
{
    kit_bench::lo_transfer_loop(state, pg.ready(), "no PostgreSQL peer", "a write failed", object_size,
                                [] { return pg.write(); });
}

void BM_pg_read(benchmark::State &state)
{
    std::vector<char> buf(static_cast<size_t>(object_size));
    kit_bench::lo_transfer_loop(state, pg.ready(), "no PostgreSQL peer", "a read failed", object_size,
                                [&] { return pg.read(buf); });
}
#endif

BENCHMARK(BM_kit_write)->Unit(benchmark::kMillisecond)->MinTime(0.5)->UseRealTime();
BENCHMARK(BM_kit_read)->Unit(benchmark::kMillisecond)->MinTime(0.5)->UseRealTime();
BENCHMARK(BM_file_write)->Unit(benchmark::kMillisecond)->MinTime(0.5)->UseRealTime();
BENCHMARK(BM_file_read)->Unit(benchmark::kMillisecond)->MinTime(0.5)->UseRealTime();
#ifdef KIT_BENCH_HAVE_LIBPQ
BENCHMARK(BM_pg_write)->Unit(benchmark::kMillisecond)->MinTime(0.5)->UseRealTime();
BENCHMARK(BM_pg_read)->Unit(benchmark::kMillisecond)->MinTime(0.5)->UseRealTime();
#endif

} // namespace

int main(int argc, char **argv)
{
    kit_ready = kit_setup();
    if (!kit_ready) {
        server.stop(true);
        return 1;
    }
    file_path = server.dir + "/plain.bin";
#ifdef KIT_BENCH_HAVE_LIBPQ
    pg_setup();
#else
    std::printf("PostgreSQL peer skipped: built without libpq (run bench/with_postgres.sh lo_transfer_bench)\n");
#endif
    const kit_bench::ratio_summary summary{
        "libpq large-object time / kit time (goal: at least 0.5), and file time / kit time (the ceiling)",
        {{"write 64 MiB in 1 MiB calls", "BM_kit_write", "BM_pg_write"},
         {"read 64 MiB in 1 MiB calls", "BM_kit_read", "BM_pg_read"},
         {"write: the file", "BM_kit_write", "BM_file_write"},
         {"read: the file", "BM_kit_read", "BM_file_read"}}};
    const int rc = kit_bench::run_with_ratios(argc, argv, summary);
    vlm_lo_close(kit_fd);
    std::remove(file_path.c_str());
    server.stop(true);
    return rc;
}
