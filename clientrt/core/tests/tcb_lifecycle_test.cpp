// Process start-up and shutdown: racing first calls, thread and process ends, failed
// start-up, and shutdown after the application's C runtime went away.
#include "rt_fixture.h"

#include "fault_sweep.h"

#include "core/tcb_internal.h"
#include "oslib/crt_vector.h"
#include "sqlca.h"

#include <barrier>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace {

using rt_test::Runtime;

TEST_F(Runtime, ThreadsRacingTheFirstCallShareOneSlotAndOneSetOfMutexes)
{
    int slots_before = plat_tls_live_count();
    int mutexes_before = plat_mutex_live_count();
    constexpr int n = 8;
    std::barrier start(n);
    std::vector<void *> roots(n);
    std::vector<std::thread> threads;
    std::barrier done(n);
    for (int i = 0; i < n; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            roots[i] = CheckAlltcbInit();
            done.arrive_and_wait();   // keep every block alive until all are made
        });
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(plat_tls_live_count() - slots_before, 1);
    EXPECT_EQ(plat_mutex_live_count() - mutexes_before, 10);
    std::set<void *> distinct(roots.begin(), roots.end());
    EXPECT_EQ(distinct.size(), size_t{n});
    EXPECT_EQ(distinct.count(nullptr), 0u);
    for (void *m : {conn_table_lock, net_init_lock, chdir_lock, trace_lock, regenv_lock,
                    sqlstate_lock, cur7_map_lock, dormant_lock, lvx_init_lock, lvx_list_lock})
        EXPECT_NE(m, nullptr);
}

TEST_F(Runtime, ThreadEndFreesItsBlocksAndAnIdleThreadCostsNothing)
{
    // A thread that ends without calling the runtime makes nothing and frees nothing.
    std::thread([] {}).join();
    EXPECT_EQ(rt_test::made.load(), 0);

    // Once-per-process set-up happens on the first thread; after that a thread's end gives
    // back everything it made.
    std::thread([] { CheckAlltcbInit(); }).join();
    long baseline = rt_test::live.load();
    std::thread([] {
        ASSERT_NE(CheckAlltcbInit(), nullptr);
        EXPECT_GT(rt_test::live.load(), 0);
    }).join();
    EXPECT_EQ(rt_test::live.load(), baseline);

    // A thread that called only the process start-up (no block of its own) frees nothing.
    long made = rt_test::made.load();
    std::thread([] { tcb_procinit(); }).join();
    EXPECT_EQ(rt_test::made.load(), made);
}

TEST_F(Runtime, ProcessDetachFreesTheBlocksOfThreadsStillRunning)
{
    ASSERT_NE(CheckAlltcbInit(), nullptr);   // the main thread's block
    EXPECT_GT(rt_test::live.load(), 0);
    // TearDown detaches and checks that nothing is left; a second detach does nothing.
    clientrt_dll_main(RT_PROCESS_DETACH);
    EXPECT_EQ(rt_test::live.load(), 0);
    EXPECT_EQ(clientrt_dll_main(RT_PROCESS_DETACH), 1);
    clientrt_dll_main(RT_PROCESS_ATTACH);
    rt_test::install_counting_allocator();
}

TEST_F(Runtime, AttachAgainAfterDetachStartsAfresh)
{
    void *first = CheckAlltcbInit();
    ASSERT_NE(first, nullptr);
    clientrt_dll_main(RT_PROCESS_DETACH);
    EXPECT_EQ(plat_mutex_live_count(), 0);
    clientrt_dll_main(RT_PROCESS_ATTACH);
    rt_test::install_counting_allocator();
    EXPECT_NE(CheckAlltcbInit(), nullptr);
}

struct startup_fault {
    const char *what;
    plat_fault_point point;
    int expected_objects;   // how many objects of the point the start-up makes
};

void PrintTo(const startup_fault &f, std::ostream *os) { *os << f.what; }

class FailedStartup : public ::testing::TestWithParam<startup_fault> {};

// Every start-up object of the point is failed in turn (the slot, then each of the ten
// mutexes): each failure gives the fallbacks on the first call and on every call after it,
// and detach releases whatever was made; once the sweep no longer reaches the point, the
// start-up succeeds.
TEST_P(FailedStartup, EveryCallGivesTheFallbacksAsTheFirstDid)
{
    const startup_fault &f = GetParam();
    int met = kit_test::sweep(kit_test::platform_fault(f.point, f.what), [&] {
        rt_test::live.store(0);
        clientrt_dll_main(RT_PROCESS_ATTACH);
        rt_test::install_counting_allocator();
        void *root = CheckAlltcbInit();
        if (plat_fault_fired(f.point) == 0) {
            EXPECT_NE(root, nullptr) << "without the fault the start-up succeeds";
        } else {
            for (int call = 0; call < 2; ++call) {
                SCOPED_TRACE(call == 0 ? "first call" : "second call");
                EXPECT_EQ(CheckAlltcbInit(), nullptr);
                EXPECT_EQ(CheckGlobInit(), nullptr);
                EXPECT_EQ(get_toerrno(), -406);
                EXPECT_EQ(fntoerrno(), 0);
                EXPECT_EQ(fnforkflag(), 0);
                EXPECT_EQ(service31(), -406);
                EXPECT_EQ(get_fltmode(), -1);
                EXPECT_EQ(set_lvxerrno(1), -406);
                EXPECT_EQ(get_gen_initerr(), -406);
                EXPECT_EQ(*fnsqlcode(), -406);
                EXPECT_STREQ(fnsqlstate(), "S1001");
                EXPECT_EQ(fnsqlca()->sqlcode, -406);
            }
        }
        clientrt_dll_main(RT_PROCESS_DETACH);
        EXPECT_EQ(rt_test::live.load(), 0) << "allocations left after process detach";
        EXPECT_EQ(plat_mutex_live_count(), 0) << "mutexes left after process detach";
    });
    EXPECT_EQ(met, f.expected_objects);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FailedStartup,
    ::testing::Values(startup_fault{"slot", PLAT_FAULT_TLS_ALLOC, 1},
                      startup_fault{"mutexes", PLAT_FAULT_MUTEX_CREATE, 10}),
    [](const auto &info) { return std::string(info.param.what); });

// Memory of a heap that the "unloaded" C runtime owned: nothing is freed once it is gone.
alignas(16) unsigned char g_arena[1 << 16];
size_t g_arena_used = 0;

void *arena_malloc(size_t n)
{
    n = (n + 15) & ~size_t{15};
    if (g_arena_used + n > sizeof g_arena)
        return nullptr;
    void *p = g_arena + g_arena_used;
    g_arena_used += n;
    return p;
}

void arena_free(void *) {}

TEST(RuntimeShutdown, DetachAfterTheCRuntimeWentAwayRunsThroughTheStubs)
{
    clientrt_dll_main(RT_PROCESS_ATTACH);
    _velmcexp(32, reinterpret_cast<void *>(&arena_malloc), 0);
    _velmcexp(21, reinterpret_cast<void *>(&arena_free), 0);
    ASSERT_NE(CheckAlltcbInit(), nullptr);
    std::thread([] { ASSERT_NE(CheckAlltcbInit(), nullptr); }).join();
    // The application's free now points at memory that holds no code.
    auto *not_code = static_cast<unsigned char *>(std::malloc(64));
    std::memset(not_code, 0, 64);
    _velmcexp(21, not_code, 0);
    std::thread([] { ASSERT_NE(CheckAlltcbInit(), nullptr); }).join();   // thread end resets
    EXPECT_TRUE(crtv_is_reset());
    EXPECT_EQ(crtv_malloc(10), nullptr);
    EXPECT_EQ(clientrt_dll_main(RT_PROCESS_DETACH), 1);
    std::free(not_code);
}

TEST_F(Runtime, ExitHookRunsTheDetachSequence)
{
    ASSERT_NE(CheckAlltcbInit(), nullptr);
    crtv_exithook();
    EXPECT_EQ(rt_test::live.load(), 0);
    EXPECT_EQ(plat_mutex_live_count(), 0);
    clientrt_dll_main(RT_PROCESS_ATTACH);
    rt_test::install_counting_allocator();
}

} // namespace
