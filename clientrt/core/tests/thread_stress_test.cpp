// Many threads start and end on the runtime at once, round after round: each builds its
// blocks, reads settings and a message text, and ends.  Afterwards there is still one
// thread slot and one set of process mutexes, and every ended thread gave back what it made.
// The test is meant to run under ThreadSanitizer as well as in the normal build.
#include "msg_fixture.h"

#include "platform/threads.h"

#include "sqliapi.h"
#include "vlmenv.h"
#include "vlmmsg.h"

#include <barrier>
#include <string>
#include <thread>
#include <vector>

namespace {

using msg_test::MsgFiles;

TEST_F(MsgFiles, ThreadsStartingAndEndingTogetherShareOneSetOfProcessObjects)
{
    install("runtime.iem", {{1203, "Cannot open message file.\n"}});
    env.set("DBPATH", "/stress");
    // The first thread makes the once-per-process objects; what is live after it ended is the
    // level every later round must come back to.
    std::thread([] { ASSERT_NE(CheckAlltcbInit(), nullptr); }).join();
    const long baseline = rt_test::live.load();
    const int slots = plat_tls_live_count();
    const int mutexes = plat_mutex_live_count();
    ASSERT_GE(slots, 1);

    constexpr int rounds = 6;
    constexpr int per_round = 12;
    std::atomic<int> good{0};
    for (int round = 0; round < rounds; ++round) {
        std::barrier start(per_round);
        std::vector<std::thread> threads;
        for (int i = 0; i < per_round; ++i)
            threads.emplace_back([&] {
                start.arrive_and_wait();
                if (CheckAlltcbInit() == nullptr)
                    return;
                const char *path = vlm_getenv("DBPATH");
                char text[64];
                int32_t len = 0;
                if (path != nullptr && std::string(path) == "/stress" &&
                    rgetlmsg(1203, text, int32_t(sizeof text), &len) == 0 &&
                    std::string(text, size_t(len)) == "Cannot open message file.\n")
                    good.fetch_add(1);
            });
        for (auto &t : threads)
            t.join();
        EXPECT_EQ(rt_test::live.load(), baseline) << "round " << round;
    }
    EXPECT_EQ(good.load(), rounds * per_round);
    EXPECT_EQ(plat_tls_live_count(), slots);
    EXPECT_EQ(plat_mutex_live_count(), mutexes);
}

} // namespace
