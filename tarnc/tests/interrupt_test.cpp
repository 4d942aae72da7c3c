// The interrupt: status 3, and no temporary file left, whether it comes while pass one
// waits for its source or inside pass two.
#include "tarnc_fixture.h"

#include <csignal>
#include <sys/stat.h>
#include <thread>

namespace {

using namespace tarnc_test;

// Waits until dir holds count temporary files (or about ten seconds have passed).
bool wait_for_temp_files(const fs::path &dir, size_t count)
{
    for (int i = 0; i < 1000; ++i) {
        if (temp_files(dir).size() >= count)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(Interrupt, WhilePassOneWaitsForItsSource)
{
    kit_test::scratch_dir dir("tarnc_int");
    kit_test::scratch_dir tmp("tarnc_tmp");
    // A source that is a pipe: the program waits at its opening until it is interrupted.
    ASSERT_EQ(::mkfifo((dir.path() / "f.ec").c_str(), 0600), 0);
    const pid_t pid = start_tarnc({"f.ec"}, {{"TMP", tmp.str()}}, dir.path());
    ASSERT_TRUE(wait_for_temp_files(tmp.path(), 1));
    ::kill(pid, SIGINT);
    const run_result r = collect(pid, dir.path());
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(temp_files(tmp.path()), std::set<std::string>{});
    EXPECT_EQ(entries(dir.path()), std::set<std::string>{"f.ec"});
}

TEST(Interrupt, InsidePassTwoBothTemporaryFilesGo)
{
    clientrt_dll_main(RT_PROCESS_ATTACH);
    kit_test::scratch_dir dir("tarnc_int");
    kit_test::scratch_dir tmp("tarnc_tmp");
    dir.write("p.ec", "x\n");
    p_pass_table passes = p_passes;
    passes.pass2 = [](const char *path) {
        // Both files exist when the interrupt comes.
        std::printf("%d %d\n", ::access(p_tmpname1, F_OK), ::access(path, F_OK));
        std::fflush(stdout);
        std::raise(SIGINT);
        return 0;
    };
    const run_result r = run_driver({"p.ec"}, passes, dir.path(), {{"TMP", tmp.str()}});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "0 0\n");
    EXPECT_EQ(temp_files(tmp.path()), std::set<std::string>{});
    EXPECT_EQ(entries(dir.path()), std::set<std::string>{"p.ec"});
}

TEST(Interrupt, AlreadyIgnoredStaysIgnored)
{
    clientrt_dll_main(RT_PROCESS_ATTACH);
    kit_test::scratch_dir dir("tarnc_int");
    kit_test::scratch_dir tmp("tarnc_tmp");
    dir.write("p.ec", "x\n");
    p_pass_table passes = p_passes;
    passes.pass2 = [](const char *) {
        std::raise(SIGINT);
        std::printf("on\n");
        return 0;
    };
    const run_result r = run_child(
        [&] {
            std::signal(SIGINT, SIG_IGN);
            p_passes = passes;
            char a0[] = "tarnc", a1[] = "p.ec";
            char *argv[] = {a0, a1, nullptr};
            p_main(2, argv);
        },
        dir.path(), {{"TMP", tmp.str()}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "on\n");
    EXPECT_EQ(temp_files(tmp.path()), std::set<std::string>{});
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"p.ec", "p.c"}));
}

} // namespace
