// Message texts for sibling libraries (service32), the text table and the message pool.
#include "msg_fixture.h"

#include "core/blkpool.h"
#include "sqliapi.h"
#include "vlmmsg.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

using msg_test::MsgFiles;

// Checks how message texts, looked up by number in installed files, reach their callers with the
// last character cut off. They arrive either as service32 copies in a pool kept per thread, or as
// new pointers written into a message table. Each test installs its .iem files before asking for a
// number. A thread's first text makes its pool unless msgpool_set has already supplied one.
TEST_F(MsgFiles, Service32CopiesTheTextWithoutItsLineEndIntoTheThreadPool)
{
    install("runtime.iem",
            {{1100, "\n"}, {1101, "no end"}, {1202, "Press RETURN to continue.\n"}});
    char *t = service32(1202);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t, "Press RETURN to continue.");
    blkpool *pool = msgpool_get();
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool_owns(t, pool), 1);
    // A text that is only a line end becomes an empty string; null is kept for a number without a
    // text.
    EXPECT_STREQ(service32(1100), "");
    EXPECT_STREQ(service32(1101), "no en") << "the last character is taken for the line end";
    EXPECT_EQ(service32(1999), nullptr) << "a number without a text";
}

TEST_F(MsgFiles, Service32GrowsItsBufferForLongTexts)
{
    const std::string body(2000, 'x');
    install("runtime.iem", {{1300, body + "\n"}});
    char *t = service32(1300);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(std::string(t), body);
    gentcb *g = static_cast<gentcb *>(CheckGenInit());
    ASSERT_NE(g, nullptr);
    // The buffer has to hold the text before its line end is cut: 2000 characters + 1 line end + 1
    // terminator = 2002.
    EXPECT_EQ(g->msg_bufsize, 2002);
}

TEST_F(MsgFiles, Service32TextsOutliveTheirThread)
{
    install("runtime.iem", {{1203, "Cannot open message file.\n"}});
    char *t = nullptr;
    std::thread([&] {
        t = service32(1203);
        clientrt_dll_main(RT_THREAD_DETACH);
    }).join();
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t, "Cannot open message file.");
    char *mine = service32(1203);
    ASSERT_NE(mine, nullptr);
    // The pointers can be compared because the first pool is still allocated; a freed one could
    // have its address handed out again.
    EXPECT_NE(mine, t) << "each thread copies into its own pool";
}

TEST_F(MsgFiles, Service32FailsCleanlyWhenMemoryRunsOut)
{
    install("runtime.iem", {{1202, "text\n"}});
    ASSERT_NE(CheckAlltcbInit(), nullptr);
    // On a new thread each time: its first text makes the thread's pool.
    kit_test::sweep(rt_test::allocation_fault(), [&](kit_test::fault_shot &shot) {
        std::thread([&] {
            // Building the control blocks before arming leaves only the allocations of service32
            // itself to fail.
            ASSERT_NE(CheckAlltcbInit(), nullptr);
            shot.arm();
            char *t = service32(1202);
            shot.disarm();
            // Whichever allocation failed, a text is either whole or absent.
            if (t != nullptr) {
                EXPECT_STREQ(t, "text");
            }
            // With the fault disarmed the same thread must get its text, so a failed attempt may
            // not leave a state that blocks the next one.
            EXPECT_STREQ(service32(1202), "text");
            clientrt_dll_main(RT_THREAD_DETACH);
        }).join();
    });
}

TEST_F(MsgFiles, TheTableIsFilledUpToItsFirstMissingNumber)
{
    install("runtime.iem", {{1202, "two\n"}, {1204, "four\n"}});
    const char *a = "old a";
    const char *b = "old b";
    const char *c = "old c";
    msgtab table[] = {{&a, 1202}, {&b, 1203}, {&c, 1204}, {nullptr, 0}};
    // The result is the number that stopped the filling, or 0 when the end row was reached. 1204
    // has a text but comes after the missing 1203, so c keeps its old pointer.
    EXPECT_EQ(msgtab_fill(table), 1203);
    EXPECT_STREQ(a, "two");
    EXPECT_STREQ(b, "old b");
    EXPECT_STREQ(c, "old c");
    msgtab all[] = {{&a, 1204}, {nullptr, 0}};
    EXPECT_EQ(msgtab_fill(all), 0);
    EXPECT_STREQ(a, "four");
}

TEST_F(MsgFiles, TheBuiltInTableHoldsItsTextsUntilFilled)
{
    const msgtab *table = msgtab_default();
    ASSERT_NE(table[3].text, nullptr);
    EXPECT_EQ(table[0].number, 32766);
    EXPECT_STREQ(*table[0].text, "Unknown error message number '%d'\n");
    EXPECT_STREQ(*table[1].text, "Press RETURN to continue.");
    EXPECT_STREQ(*table[2].text, "Cannot open message file.  Check VELMORTADIR and DBLANG.");
    EXPECT_STREQ(*table[3].text, "The type of your terminal is unknown to the system.");
    EXPECT_EQ(table[4].text, nullptr);

    // The table draws on two files: 32766 comes from os.iem, the other three numbers from
    // runtime.iem. All four must be there for a result of 0.
    install("os.iem", {{32766, "Number %d unknown\n"}});
    install("runtime.iem", {{1202, "Weiter mit RETURN.\n"}, {1203, "x\n"}, {1204, "y\n"}});
    EXPECT_EQ(msgtab_fill_default(), 0);
    EXPECT_STREQ(*table[0].text, "Number %d unknown");
    EXPECT_STREQ(*table[1].text, "Weiter mit RETURN.");
}

TEST_F(MsgFiles, ThePoolAccessorsWorkOnTheCallingThread)
{
    EXPECT_EQ(msgpool_get(), nullptr);
    blkpool *own = pool_block_new("own", 0, 0);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(msgpool_set(own), 0);
    EXPECT_EQ(msgpool_get(), own);
    install("runtime.iem", {{1202, "text\n"}});
    char *t = service32(1202);
    EXPECT_EQ(pool_owns(t, own), 1);
    // Unset the pool before freeing it, or the thread would keep a pointer to released memory.
    EXPECT_EQ(msgpool_set(nullptr), 0);
    pool_free(own);
}

} // namespace
