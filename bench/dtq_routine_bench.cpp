// The routine interface's routine calls and element cursors against the runtime's own calls,
// in one run:
// - tq_routine_exec of a two-argument integer function (fp_add) on the stand-in server over
//   TCP loopback, against _sqfastpath on the same routine handle with the connection kept
//   current for the whole pass (goal: at least 0.8 of the runtime's rate);
// - tq_collection_fetch with TQ_CURSOR_NEXT over a LIST of 100,000 INTEGER elements, against
//   vlm_coll_next over the same value with each element read by rdataval (goal: at least
//   0.3 of the runtime's rate).
// Before anything is timed both sides are checked to give the same sums; a mismatch stops
// the run with status 1.
#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "dtq_linked.h"
#include "standin_run.h"
#include "tree_paths.h"

#include "decimal.h"
#include "int8.h"
#include "sqlca.h"
#include "sqlcursor.h"
#include "sqldesc.h"
#include "sqliapi.h"
#include "sqltypes.h"
#include "vlmcoll.h"
#include "vlmfparam.h"
#include "vlmlo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Times two ways of doing the same work over one logged-in connection: calling a two-integer
// function, and walking a list of integers. main runs setup, which fills the shared conn, add and
// list and checks that both ways give the expected sums; the benchmarks then reuse those objects.
// The routine interface is called with the connection dormant, while the direct routine call needs
// it made current first and dormant again afterwards. Each timed pass also checks its sum, so a
// wrong answer is reported as an error and not as a rate.
constexpr int32_t elements = 100000;

kit_bench::standin_run srv;
bool ready = false;
tq_connection *conn = nullptr;
tq_func_desc *add = nullptr;
tq_collection *list = nullptr;

// ---- routine calls ----------------------------------------------------------------------

bool tq_call(int32_t a, int32_t b)
{
    long err = 0;
    // The integers travel in the pointer arguments themselves, not behind them, and the sum comes
    // back the same way. A null result is therefore just a sum of 0, and only err tells a failure.
    void *sum = tq_routine_exec(conn, add, &err, reinterpret_cast<void *>(static_cast<intptr_t>(a)),
                                reinterpret_cast<void *>(static_cast<intptr_t>(b)));
    return err == 0 && reinterpret_cast<intptr_t>(sum) == a + b;
}

// The descriptors point at the members a, b and sum of this same object, so they are set up once
// and a later change of a is seen by the next run(). A copy would still point into the object it
// was copied from.
struct fastpath_call {
    int32_t a = 0, b = 2, sum = 0;
    sqlvar_struct in[2]{};
    sqlvar_struct out{};
    sqlda ind{};
    sqlda outd{};

    fastpath_call()
    {
        for (sqlvar_struct &v : in) {
            v.sqltype = CINTTYPE;
            v.sqllen = 4;
        }
        in[0].sqldata = reinterpret_cast<char *>(&a);
        in[1].sqldata = reinterpret_cast<char *>(&b);
        out.sqltype = CINTTYPE;
        out.sqllen = 4;
        out.sqldata = reinterpret_cast<char *>(&sum);
        ind.sqld = 2;
        ind.sqlvar = in;
        outd.sqld = 1;
        outd.sqlvar = &out;
    }
    // Needs the connection current. With a raised before each timed call, a sum left over from the
    // call before would not match: after 1 + 2 = 3 the next must be 4.
    bool run() { return _sqfastpath(add->handle, &ind, &outd, nullptr, nullptr) == 0 && sum == a + b; }
};

void BM_tq_routine_exec(benchmark::State &state)
{
    if (!ready) {
        state.SkipWithError("no stand-in server");
        return;
    }
    int32_t a = 0;
    for (auto _ : state)
        if (!tq_call(++a, 2)) {
            state.SkipWithError("the call failed");
            break;
        }
    state.SetItemsProcessed(state.iterations());
}

void BM_runtime_fastpath(benchmark::State &state)
{
    // Made current once, outside the timed loop, so the switch is not counted in each call. The
    // test of ready comes first, so conn is not used when setup failed.
    if (!ready || tq_make_current_conn(conn) != 0) {
        state.SkipWithError("no stand-in server");
        return;
    }
    fastpath_call call;
    for (auto _ : state) {
        ++call.a;
        if (!call.run()) {
            state.SkipWithError("the call failed");
            break;
        }
    }
    // Reached after a failed call too, since the loop breaks and does not return; the connection
    // must not stay current for the benchmarks that follow.
    tq_make_connection_dormant(conn);
    state.SetItemsProcessed(state.iterations());
}

// ---- element cursors ----------------------------------------------------------------------

int64_t tq_walk()
{
    tq_coll_desc *cd = tq_collection_open(conn, list);
    if (cd == nullptr)
        return -1;
    int64_t sum = 0;
    void *v = nullptr;
    long len = 0;
    // The element's value is in v itself, so nothing is dereferenced. Any other status ends the
    // loop, an error as well as the end of the list; a walk cut short shows up as a sum that is
    // too small.
    while (tq_collection_fetch(conn, cd, TQ_CURSOR_NEXT, 0, &v, &len) == TQ_VALUE_NORMAL)
        sum += reinterpret_cast<intptr_t>(v);
    tq_collection_close(conn, cd);
    return sum;
}

int64_t runtime_walk()
{
    vlm_coll_cur_struct cur{};
    if (vlm_coll_open(list->icoll, &cur) != 0)
        return -1;
    int64_t sum = 0;
    char *bytes = nullptr;
    int32_t len = 0;
    // Each element's packed form read as the runtime reads it.
    value v{};
    // The comma clears bytes before every fetch, and only the result of vlm_coll_next decides
    // whether the loop goes on.
    while (bytes = nullptr, vlm_coll_next(list->icoll, &cur, &bytes, &len) == 0) {
        if (rdataval(bytes, vlm_sql::SQLINT, 4, &v) != 0)
            return -1;
        sum += v.v_val.vlng;
    }
    vlm_coll_close(list->icoll, &cur);
    return sum;
}

template <typename F> void walk(benchmark::State &state, F pass)
{
    if (!ready) {
        state.SkipWithError("no collection");
        return;
    }
    // 100,000 * 100,001 / 2 = 5,000,050,000, which does not fit in 32 bits, hence the widening
    // before the multiplication. The -1 of a failed walk can never equal it.
    const int64_t want = int64_t{elements} * (elements + 1) / 2;
    for (auto _ : state)
        if (pass() != want) {
            state.SkipWithError("the walk went wrong");
            break;
        }
    // One iteration is a whole walk, so 10 iterations count as 1,000,000 elements.
    state.SetItemsProcessed(state.iterations() * elements);
}

void BM_tq_collection_fetch(benchmark::State &state) { walk(state, tq_walk); }
void BM_vlm_coll_next(benchmark::State &state) { walk(state, runtime_walk); }

// A LIST(INTEGER) of 1 .. elements, made through the element cursors.
bool make_list()
{
    tq_type_desc *td = dkw_new_type_desc();
    if (td == nullptr)
        return false;
    td->tyid = {21, 2700};
    td->parent_conn = conn;
    tq_type_desc *element = vlm_find_builtin_type_desc(conn, 2, 4, nullptr);
    vlm_ref_type_desc(element);
    td->element = element;
    // Comes before the create call, which is given only the type's id and not the descriptor.
    vlm_remember_typedesc(conn, td);
    list = tq_collection_create(conn, &td->tyid);
    tq_coll_desc *cd = list != nullptr ? tq_collection_open(conn, list) : nullptr;
    if (cd == nullptr)
        return false;
    bool ok = true;
    for (int32_t i = 1; i <= elements && ok; ++i)
        ok = tq_collection_insert(conn, cd, reinterpret_cast<void *>(static_cast<intptr_t>(i)), TQ_CURSOR_LAST, 0) == 0;
    // The close stands first so that it runs even when an insert failed.
    return tq_collection_close(conn, cd) == 0 && ok;
}

bool setup()
{
    if (!srv.start("dtq_routine_bench"))
        return false;
    // Fills the dkw_rt function table before the first tq_ call.
    kit_bench::dtq_bind_linked_runtime();
    if (tq_init_library(0) < 0)
        return false;
    if (!kit_bench::dtq_bench_login(&conn)) {
        std::fprintf(stderr, "the routine interface does not log in\n");
        return false;
    }
    add = tq_routine_get(conn, 0, "function fp_add(integer,integer)");
    if (add == nullptr || !tq_call(40, 2)) {
        std::printf("fp_add does not answer through the routine interface\n");
        return false;
    }
    bool same = tq_make_current_conn(conn) == 0;
    if (same) {
        fastpath_call call;
        call.a = 40;
        same = call.run() && call.sum == 42;
        tq_make_connection_dormant(conn);
    }
    if (!same) {
        std::printf("fp_add does not answer through _sqfastpath\n");
        return false;
    }
    // Comparing the two walks alone would pass if both returned -1, so the runtime's sum is also
    // held against the expected total.
    if (!make_list() || tq_walk() != runtime_walk() || runtime_walk() != int64_t{elements} * (elements + 1) / 2) {
        std::printf("the LIST does not walk alike through both interfaces\n");
        return false;
    }
    return true;
}

// Real time is used so that waiting for the server's answer counts.
BENCHMARK(BM_tq_routine_exec)->Unit(benchmark::kMicrosecond)->MinTime(0.5)->UseRealTime();
BENCHMARK(BM_runtime_fastpath)->Unit(benchmark::kMicrosecond)->MinTime(0.5)->UseRealTime();
BENCHMARK(BM_tq_collection_fetch)->Unit(benchmark::kMillisecond)->MinTime(0.5)->UseRealTime();
BENCHMARK(BM_vlm_coll_next)->Unit(benchmark::kMillisecond)->MinTime(0.5)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    ready = setup();
    if (!ready) {
        srv.stop(true);
        return 1;
    }
    // The names must match the registered benchmarks, the routine interface's first and the
    // runtime's second. A ratio of 0.8 means a routine-interface call takes 1.25 times as long as
    // the runtime's.
    const kit_bench::ratio_summary summary{
        "runtime time / routine-interface time (goals: calls at least 0.8, element fetches at least 0.3)",
        {{"fp_add: tq_routine_exec against _sqfastpath on the same handle", "BM_tq_routine_exec",
          "BM_runtime_fastpath"},
         {"100,000 INTEGER elements: tq_collection_fetch against vlm_coll_next", "BM_tq_collection_fetch",
          "BM_vlm_coll_next"}}};
    const int rc = kit_bench::run_with_ratios(argc, argv, summary);
    // The list and the routine are released through conn, so both go before it is closed, and the
    // server stops last.
    tq_collection_free(conn, list);
    tq_routine_end(conn, add);
    tq_close(conn);
    tq_cleanup();
    srv.stop(true);
    return rc;
}
