// The C-runtime table: replacement by the application, stream and error-cell modes, the exit
// hook, and the reset stubs.
#include "oslib/crt_vector.h"

#include "core/tcb.h"
#include "sqliapi.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class CrtTable : public ::testing::Test {
protected:
    void SetUp() override { crtv_fill(); }
    void TearDown() override { crtv_fill(); }
};

TEST_F(CrtTable, SlotOutOfRangeChangesNothing)
{
    // A copy of the whole table shows that a refused call wrote to no slot at all, not just that
    // it returned -1.
    void *before[CRTV_SLOTS];
    std::memcpy(before, crt_vector, sizeof before);
    int marker;
    // One past slot 67, which a later test fills successfully.
    EXPECT_EQ(_velmcexp(68, &marker, 0), -1);
    EXPECT_EQ(_velmcexp(-1, &marker, 0), -1);
    EXPECT_EQ(_velmcexp(21, nullptr, 0), -1);
    EXPECT_EQ(_velmcexp(0, nullptr, 2), -1);
    EXPECT_EQ(std::memcmp(before, crt_vector, sizeof before), 0);
}

// Made-up addresses that are compared but never used as streams.
FILE *g_streams[3] = {reinterpret_cast<FILE *>(0x1000), reinterpret_cast<FILE *>(0x2000),
                      reinterpret_cast<FILE *>(0x3000)};
FILE *stream_by_number(int n) { return g_streams[n]; }

TEST_F(CrtTable, StreamModes)
{
    // The default: the standard streams of this process.
    EXPECT_EQ(crtv_stdstreams(0), stdin);
    EXPECT_EQ(crtv_stdstreams(1), stdout);
    EXPECT_EQ(crtv_stdstreams(2), stderr);
    EXPECT_EQ(crtv_stdstreams(3), nullptr);

    // Mode 2 installs a function that is asked for the stream by number.
    ASSERT_EQ(_velmcexp(0, reinterpret_cast<void *>(&stream_by_number), 2), 0);
    EXPECT_EQ(crtv_stdstreams(2), g_streams[2]);

    alignas(FILE) static unsigned char records[3 * sizeof(FILE)];
    // Mode 1 takes the address of an array of FILE records, so stream 2 lies two records in.
    ASSERT_EQ(_velmcexp(0, records, 1), 0);
    EXPECT_EQ(reinterpret_cast<unsigned char *>(crtv_stdstreams(2)), records + 2 * sizeof(FILE));
    ASSERT_EQ(_velmcexp(0, records, 7), 0);   // any other mode reads as mode 1
    EXPECT_EQ(reinterpret_cast<unsigned char *>(crtv_stdstreams(1)), records + sizeof(FILE));
    // Mode 3 does not step by this platform's sizeof(FILE): stream 2 is expected at byte 48
    // whatever that size is.
    ASSERT_EQ(_velmcexp(0, records, 3), 0);
    EXPECT_EQ(reinterpret_cast<unsigned char *>(crtv_stdstreams(2)), records + 48);
}

int g_cell = 0;
int *errno_cell() { return &g_cell; }

TEST_F(CrtTable, ErrnoModes)
{
    EXPECT_EQ(crtv_errno(), &errno);
    // In mode 0 the entry is a function that returns the cell; in mode 1, below, it is the address
    // of the cell itself.
    ASSERT_EQ(_velmcexp(9, reinterpret_cast<void *>(&errno_cell), 0), 0);
    EXPECT_EQ(crtv_errno(), &g_cell);
    int own = 0;
    ASSERT_EQ(_velmcexp(9, &own, 1), 0);
    EXPECT_EQ(crtv_errno(), &own);
}

int g_registrations = 0;
void (*g_registered)() = nullptr;
int register_exit(void (*hook)())
{
    ++g_registrations;
    g_registered = hook;
    return 0;
}

// The hook must arrive during the _velmcexp call, because nothing else here would trigger it.
TEST_F(CrtTable, ExitRegistrationIsCalledAtOnceWithTheExitHook)
{
    ASSERT_EQ(_velmcexp(67, reinterpret_cast<void *>(&register_exit), 0), 0);
    EXPECT_EQ(g_registrations, 1);
    EXPECT_EQ(g_registered, &crtv_exithook);
    EXPECT_EQ(crt_vector[67], reinterpret_cast<void *>(&register_exit));
}

TEST_F(CrtTable, ResetStubsAnswerZeroAndGiveSafeCells)
{
    // From here until crtv_fill the stubs do no real work: even strlen of "abc" gives 0.
    crtv_reset();
    EXPECT_TRUE(crtv_is_reset());
    EXPECT_EQ(crtv_malloc(100), nullptr);
    EXPECT_EQ(crtv_strlen("abc"), 0u);
    EXPECT_EQ(crtv_getenv("PATH"), nullptr);
    ASSERT_NE(crtv_errno(), nullptr);
    *crtv_errno() = 5;   // a private cell, writable
    EXPECT_EQ(crtv_stdstreams(2), nullptr);
    EXPECT_EQ(crtv_fprintf(crtv_stdstreams(2), "%s", "dropped"), 0);
    crtv_free(reinterpret_cast<void *>(0x1234));   // harmless
    crtv_fill();
    EXPECT_FALSE(crtv_is_reset());
    EXPECT_EQ(crtv_strlen("abc"), 3u);
}

void *g_freed = nullptr;
void recording_free(void *p) { g_freed = p; }

TEST_F(CrtTable, SqlFreeMemFreesOnlyWhatTheRuntimeHandedOut)
{
    ASSERT_EQ(_velmcexp(21, reinterpret_cast<void *>(&recording_free), 0), 0);
    // A stack variable will do, because the recording free only notes the address.
    int block;
    SqlFreeMem(&block, 1);
    EXPECT_EQ(g_freed, nullptr);
    SqlFreeMem(&block, 2);
    EXPECT_EQ(g_freed, &block);
    // Cleared so that the next check cannot pass on the previous call's result.
    g_freed = nullptr;
    SqlFreeMem(&block, 3);
    EXPECT_EQ(g_freed, &block);
    g_freed = nullptr;
    SqlFreeMem(&block, 4);
    EXPECT_EQ(g_freed, nullptr);
}

TEST_F(CrtTable, ZeroFilledAllocationThroughTheTable)
{
    void *p = crtv_zalloc(16);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(static_cast<unsigned char *>(p)[15], 0);
    crtv_free_if(p);
    // A null pointer is accepted, so callers need not test first.
    crtv_free_if(nullptr);
}

} // namespace
