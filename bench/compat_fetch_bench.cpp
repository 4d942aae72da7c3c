// FETCH through the compatibility library against FETCH through the runtime: one cursor over
// 100,000 rows of the stand-in server, fetched row by row into an older descriptor with
// _iqcftch and into a current descriptor with sqli_curs_fetch, rows per second of each and
// their ratio (goal: 0.9 or more).  The program loads the shared libraries as an old
// program does; it carries no runtime of its own.
#include "tree_paths.h"
#include "bench_ratio.h"

#include "clientrt07.h"
#include "platform/module.h"
#include "sqlrt/tests/standin_start.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Measures the same cursor fetched through two library layers. set_up starts a server, loads the
// runtime by name, connects, fills a table and declares the cursor through the compatibility
// library; the runtime benchmark then finds that cursor by its name. Each benchmark opens the
// cursor, fetches the fixed number of rows and closes it again, so the two must run one after the
// other. main stops the server on success and on failure alike.
constexpr int32_t rows = 100000;
constexpr char cursor_name[] = "c07bench";

plat_module *runtime = nullptr;
// decltype takes the signatures from the header without referring to the functions themselves, so
// the program needs no link to the runtime; set_up fills these pointers through bind.
decltype(&sqli_curs_locate) rt_locate = nullptr;
decltype(&sqli_curs_open) rt_open = nullptr;
decltype(&sqli_curs_fetch) rt_fetch = nullptr;
decltype(&sqli_curs_close) rt_close = nullptr;

vlm_cursor7_t *cursor7 = nullptr;

// A name that cannot be resolved leaves the slot null and returns false, which makes set_up fail
// before any pointer is called.
template <typename F> bool bind(F &slot, const char *name)
{
    slot = reinterpret_cast<F>(plat_get_proc_address(runtime, name));
    return slot != nullptr;
}

// The stand-in with a table of at least `rows` rows and the cursor declared over it.
bool set_up(int *server_pid)
{
    char dir[] = "/tmp/compat_fetch_bench_XXXXXX";
    if (::mkdtemp(dir) == nullptr)
        return false;
    // The user and password handed to the server here have to match the ones _iqconnect logs in
    // with below.
    const std::string cmd = std::string("STANDIN_USER=alice STANDIN_PASSWORD=bench-pw VELMSRV='")
                            + KIT_BENCH_BUILD_DIR + "/bin/velmsrv' '" + STANDIN_ENV + "' '" + dir + "'";
    *server_pid = standin_test::start_standin(cmd);
    if (*server_pid <= 0)
        return false;
    ::setenv("VELMORTADIR", KIT_BENCH_BUILD_DIR, 1);
    runtime = plat_load_library("clientrt.dll");
    if (runtime == nullptr || !bind(rt_locate, "sqli_curs_locate") || !bind(rt_open, "sqli_curs_open") ||
        !bind(rt_fetch, "sqli_curs_fetch") || !bind(rt_close, "sqli_curs_close"))
        return false;
    const std::string target = std::string("bench@") + std::getenv("VELMORTASERVER");
    _iqconnect(0, target.c_str(), "b", "alice", "bench-pw", 0);
    if (*fnsqlcode() != 0 || _iqeximm("create table b7 (id integer, qty integer)") != 0)
        return false;
    vlm_cursor7_t *ins = _iqnprep("b7ins", "insert into b7 values (?, ?)");
    if (ins == nullptr)
        return false;
    for (int32_t i = 0; i < 1000; ++i) {
        int32_t id = i, qty = 2 * i;
        sqlvar7_struct in[2] = {};
        in[0].sqltype = CINTTYPE;
        in[0].sqllen = sizeof id;
        in[0].sqldata = reinterpret_cast<char *>(&id);
        // Takes over type and length from the first variable; the data pointer alone is then
        // changed to qty.
        in[1] = in[0];
        in[1].sqldata = reinterpret_cast<char *>(&qty);
        sqlda7 d{};
        d.sqld = 2;
        d.sqlvar = in;
        if (_iqexecute(ins, &d, nullptr, nullptr, nullptr, nullptr, nullptr, 0) != 0)
            return false;
    }
    // Every pass doubles the table: 1,000 rows become 2,000, 4,000 and, after the seventh,
    // 128,000. That is more than the 100,000 fetched, so the loops do not run into the end of the
    // data.
    for (int i = 0; i < 7; ++i)
        if (_iqeximm("insert into b7 select id, qty from b7") != 0)
            return false;
    cursor7 = _iqlocate_cursor(cursor_name, 0);
    const char *const text[] = {"select id, qty from b7", nullptr};
    return cursor7 != nullptr && _iqcdcl(cursor7, cursor_name, text, nullptr, nullptr, 0) == 0;
}

void BM_iqcftch(benchmark::State &state)
{
    int32_t id = 0, qty = 0;
    sqlvar7_struct out[2] = {};
    out[0].sqltype = CINTTYPE;
    out[0].sqllen = sizeof id;
    out[0].sqldata = reinterpret_cast<char *>(&id);
    out[1] = out[0];
    out[1].sqldata = reinterpret_cast<char *>(&qty);
    _FetchSpec next{0, 1, 0};
    for (auto _ : state) {
        if (_iqdcopen(cursor7, nullptr, nullptr, nullptr, 0, 0) != 0) {
            state.SkipWithError("OPEN failed");
            break;
        }
        for (int32_t r = 0; r < rows; ++r) {
            // The descriptor is built anew for every row and inside the timed loop, whereas the
            // runtime benchmark builds its own once.
            sqlda7 d{};
            d.sqld = 2;
            d.sqlvar = out;
            if (_iqcftch(cursor7, nullptr, &d, nullptr, &next) != 0) {
                // The break leaves the row loop, and the cursor is still closed below.
                state.SkipWithError("FETCH failed");
                break;
            }
        }
        _iqclose(cursor7);
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

void BM_sqli_curs_fetch(benchmark::State &state)
{
    vlm_cursor_t *c = rt_locate(1, cursor_name, 0);
    int32_t id = 0, qty = 0;
    sqlvar_struct out[2] = {};
    out[0].sqltype = CINTTYPE;
    out[0].sqllen = sizeof id;
    out[0].sqldata = reinterpret_cast<char *>(&id);
    out[1] = out[0];
    out[1].sqldata = reinterpret_cast<char *>(&qty);
    sqlda d{};
    d.sqld = 2;
    d.sqlvar = out;
    _FetchSpec next{0, 1, 0};
    for (auto _ : state) {
        // A cursor that was not found is reported as a failed OPEN; the null test comes first, so
        // rt_open is not called with it.
        if (c == nullptr || rt_open(1, c, nullptr, nullptr, nullptr, 0, 0) != 0) {
            state.SkipWithError("OPEN failed");
            break;
        }
        for (int32_t r = 0; r < rows; ++r) {
            if (rt_fetch(1, c, nullptr, &d, nullptr, &next) != 0) {
                state.SkipWithError("FETCH failed");
                break;
            }
        }
        rt_close(1, c);
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

// One iteration is a whole OPEN, 100,000 fetches and CLOSE, repeated ten times. Real time is used
// because the server works in another process, whose share the client's processor time would miss.
BENCHMARK(BM_iqcftch)->Iterations(1)->Repetitions(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_sqli_curs_fetch)->Iterations(1)->Repetitions(10)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    int pid = -1;
    if (!set_up(&pid)) {
        std::fprintf(stderr, "compat_fetch_bench: no table to fetch (sqlcode %d)\n",
                     static_cast<int>(*fnsqlcode()));
        if (pid > 0)
            standin_test::stop_standin(pid);
        return 1;
    }
    // The peer's time is divided by ours: 90 ms for the runtime against 100 ms for the
    // compatibility library gives 0.9.
    const int rc = kit_bench::run_with_ratios(
        argc, argv,
        {"FETCH of 100,000 rows: runtime time / compatibility library time (goal 0.9 or more)",
         {{"_iqcftch into sqlda7 vs sqli_curs_fetch", "BM_iqcftch", "BM_sqli_curs_fetch"}},
         kit_bench::ratio_form::peer_over_ours});
    // Disconnects while the server is still running, then stops it.
    _iqdisconnect(0, "b", 0, 0);
    standin_test::stop_standin(pid);
    return rc;
}
