// Rows read out of received 4 KiB buffers through the field I/O, with the binary wire trace
// off and on (its file in a scratch folder, so every buffer is also written there).  The
// summary gives the traced time in units of the untraced one; the goal is within 2 (the
// traced rate at least half the untraced one).  Until the runtime fetches, the rows are
// read as a fetch reads them, from a stream played by a double of the association.
#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "lean_session.h"

#include "sqlrt/wire/sqlidebug.h"
#include "sqlrt/tests/sqli_script.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace lean_session;

constexpr int rows = 4096;
constexpr size_t row_bytes = 60;
constexpr int32_t sq_tuple = 14;

// SQ_TUPLE, a length, the row's bytes: as many rows as a fetch of the benchmark reads.
void make_stream()
{
    stream.clear();
    for (int i = 0; i < rows; ++i) {
        stream.push_back(0);
        stream.push_back(sq_tuple);
        stream.push_back(0);
        stream.push_back(static_cast<unsigned char>(row_bytes));
        for (size_t b = 0; b < row_bytes; ++b)
            stream.push_back(static_cast<unsigned char>(i + b));
    }
}

// The runtime attached, and the trace of the given setting (empty: off) for its life.
struct bench_session {
    explicit bench_session(const std::string &setting)
    {
        clientrt_dll_main(RT_PROCESS_ATTACH);
        sqlidebug_forget();
        if (!setting.empty()) {
            ::setenv("SQLIDEBUG", setting.c_str(), 1);
            sqlidebug_init();
        }
    }
    ~bench_session()
    {
        sqlidebug_forget();
        ::unsetenv("SQLIDEBUG");
        clientrt_dll_main(RT_PROCESS_DETACH);
    }
};

// file: the trace file, emptied between iterations (outside the timing) so that the run
// stays small on disk; empty for none.
void read_rows(benchmark::State &state, const std::string &setting, const std::string &file)
{
    make_stream();
    bench_session rt(setting);
    sqli_script::session sess(buffer_size);
    asf_services.rows[ASF_RECEIVE].fn = lean_receive;
    unsigned char row[row_bytes];
    for (auto _ : state) {
        state.PauseTiming();
        if (!file.empty() && ::truncate(file.c_str(), 0) != 0)
            state.SkipWithError("the trace file cannot be emptied");
        state.ResumeTiming();
        stream_pos = 0;
        sess.io.io_rcount = 0;
        int64_t sum = 0;
        for (int i = 0; i < rows; ++i) {
            sum += sqli_getshort(&sess.io);
            const auto n = static_cast<size_t>(sqli_getushort(&sess.io));
            sqli_getbytes(row, n <= sizeof row ? n : sizeof row, &sess.io);
            sum += row[0];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * rows);
}

void BM_rows_untraced(benchmark::State &state) { read_rows(state, "", ""); }

void BM_rows_traced(benchmark::State &state)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("sqlidebug_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    read_rows(state, "2:" + (dir / "rows").string(),
              (dir / ("rows_" + std::to_string(::getpid()))).string());
    std::error_code ec;
    fs::remove_all(dir, ec);
}

BENCHMARK(BM_rows_untraced);
BENCHMARK(BM_rows_traced);

} // namespace

int main(int argc, char **argv)
{
    return kit_bench::run_with_ratios(
        argc, argv,
        {"Traced time in units of the untraced one (goal: within 2):",
         {{"rows read, binary trace on", "BM_rows_traced", "BM_rows_untraced"}},
         kit_bench::ratio_form::ours_over_peer,
         kit_bench::clock_kind::wall});
}
