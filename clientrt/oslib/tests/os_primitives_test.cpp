// Thread functions, process mutexes, memory and path helpers, and the signal table.
#include "oslib/vlmos.h"

#include "core/tcb.h"
#include "oslib/crt_vector.h"
#include "platform/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

int32_t store_42(uint32_t *out)
{
    *out = 42;
    return 0;
}

std::atomic<int> g_calls{0};
int32_t counting_thrfunc(void *, void *, void *)
{
    g_calls.fetch_add(1);
    return 0;
}

class ThreadFunctions : public ::testing::Test {
protected:
    void SetUp() override { vlmOS_thrfunc_defaults(); }
    void TearDown() override { vlmOS_thrfunc_defaults(); }
};

TEST_F(ThreadFunctions, SlotRangeAndThreadIdentity)
{
    EXPECT_EQ(vlmOS_set_thrfunc(18, reinterpret_cast<void *>(&store_42)), -1);
    EXPECT_EQ(vlmOS_set_thrfunc(-1, reinterpret_cast<void *>(&store_42)), -1);
    uint32_t id = 0;
    EXPECT_EQ(vlmOS_thr_self(&id), 0);
    EXPECT_EQ(id, plat_thread_id());
    EXPECT_EQ(vlmOS_set_thrfunc(17, reinterpret_cast<void *>(&store_42)), 0);
    EXPECT_EQ(vlmOS_thr_self(&id), 0);
    EXPECT_EQ(id, 42u);
}

TEST_F(ThreadFunctions, NullFunctionsAreRefused)
{
    EXPECT_EQ(vlmOS_thrfunc_ready(), 0);
    EXPECT_EQ(vlmOS_set_thrfunc(17, nullptr), -1);
    uint32_t id = 0;
    EXPECT_EQ(vlmOS_thr_self(&id), 0);   // the default is still there
    EXPECT_EQ(id, plat_thread_id());
    EXPECT_EQ(vlmOS_thrfunc_ready(), 0);
}

// The runtime's locks are the operating system's mutexes: replacing the application-side
// slots does not route them elsewhere.
TEST_F(ThreadFunctions, ApplicationSlotsAreNotCalledByTheRuntime)
{
    clientrt_dll_main(RT_PROCESS_ATTACH);
    for (int s = 0; s < 17; ++s)
        vlmOS_set_thrfunc(s, reinterpret_cast<void *>(&counting_thrfunc));
    ASSERT_NE(rt_check_alltcb(), nullptr);
    EXPECT_EQ(vlmOS_mutex_lock(regenv_lock), 0);
    EXPECT_EQ(vlmOS_mutex_unlock(regenv_lock), 0);
    std::thread([] { rt_check_alltcb(); }).join();
    clientrt_dll_main(RT_PROCESS_DETACH);
    EXPECT_EQ(g_calls.load(), 0);
}

TEST(ProcessMutex, RecursiveForTheOwnerRefusedToOthersAbandonedIsAFailure)
{
    void *m = nullptr;
    ASSERT_EQ(vlmOS_mutex_create(&m, "test", 0), 0);
    EXPECT_EQ(service16(m), 0);
    EXPECT_EQ(service16(m), 0);
    int32_t other = 0;
    std::thread([&] { other = service15(m); }).join();
    EXPECT_EQ(other, -1);
    EXPECT_EQ(service15(m), 0);
    EXPECT_EQ(service15(m), 0);
    EXPECT_EQ(service15(m), -1);

    std::thread([&] { EXPECT_EQ(service16(m), 0); }).join();   // ends holding it
    EXPECT_EQ(service16(m), -1);
    // The failed wait did not keep the mutex: another thread can take it.
    std::thread([&] {
        EXPECT_EQ(service16(m), 0);
        EXPECT_EQ(service15(m), 0);
    }).join();
    EXPECT_EQ(vlmOS_mutex_destroy(m), 0);
    EXPECT_EQ(vlmOS_mutex_new(nullptr, "x", 0), -1);
}

// A wait on a word that no longer holds the value seen returns at once; a change and a wake
// let every sleeper on the word go (a lost or single wake leaves a sleeper behind).
TEST(WordWait, ReturnsOnceTheWordMovedAndWakesEverySleeper)
{
    uint32_t word = 7;
    vlmOS_word_wait(&word, 6);
    std::atomic<int> woken{0};
    std::vector<std::thread> sleepers;
    for (int i = 0; i < 2; ++i)
        sleepers.emplace_back([&] {
            while (std::atomic_ref<uint32_t>(word).load() == 7)
                vlmOS_word_wait(&word, 7);
            woken.fetch_add(1);
        });
    // Time to fall asleep first, so that the wake has sleepers to reach.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::atomic_ref<uint32_t>(word).store(8);
    vlmOS_word_wake(&word);
    for (std::thread &t : sleepers)
        t.join();
    EXPECT_EQ(woken.load(), 2);
}

TEST(OsMemory, FreeRefusesNull)
{
    crtv_fill();
    void *p = vlmOS_alloc(nullptr, 12);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(static_cast<unsigned char *>(p)[11], 0);
    p = vlmOS_realloc(nullptr, p, 64);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(vlmOS_free(nullptr, p), 0);
    EXPECT_EQ(vlmOS_free(nullptr, nullptr), -1);
}

TEST(PathBasename, Forms)
{
    struct {
        const char *path;
        const char *base;
    } cases[] = {
        {"c:\\dir\\sub\\file.txt", "file.txt"},
        {"c:name", "name"},
        {"/a\\b/c\\d", "d"},
        {"plain", "plain"},
        {"dir/", ""},
    };
    for (const auto &c : cases) {
        const char *rec = c.path;
        EXPECT_STREQ(path_basename(&rec), c.base) << c.path;
    }
    const char *none = nullptr;
    EXPECT_EQ(path_basename(&none), nullptr);
}

int g_last_signal = 0;
void handler_a(int s) { g_last_signal = s; }
void handler_b(int s) { g_last_signal = -s; }

TEST(SignalTable, ReplacesAndReturnsThePreviousHandler)
{
    EXPECT_EQ(NT_signal(16, &handler_a), nullptr);
    EXPECT_EQ(NT_signal(16, &handler_b), &handler_a);
    EXPECT_EQ(NT_signal(16, nullptr), &handler_b);
    EXPECT_EQ(NT_signal(16, NT_SIG_IGN_VALUE), &nt_sig_default);
    EXPECT_EQ(NT_signal(16, &handler_a), &nt_sig_ignore);
    EXPECT_EQ(NT_signal(50, &handler_b), nullptr);
    EXPECT_EQ(NT_signal(-1, &handler_b), nullptr);
    EXPECT_EQ(NT_signal(49, &handler_b), nullptr);
    EXPECT_EQ(NT_signal(49, nullptr), &handler_b);
}

} // namespace
