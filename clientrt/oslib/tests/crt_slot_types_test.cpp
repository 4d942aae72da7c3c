// Each stub calls its slot through the slot's own declared type: the variadic open is called
// as variadic, so that a replacement reading its mode with va_arg gets it, and the function
// sanitizer (which checks the type of every indirect call) has nothing to report.
#include "oslib/crt_vector.h"

#include "sqliapi.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

namespace {

std::string g_path;
int g_flags = -1;
int g_mode = -1;

// An application's open in the declared shape of slot 35: the mode arrives as a variadic
// argument.
int recording_open(const char *path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    g_mode = va_arg(ap, int);
    va_end(ap);
    g_path = path;
    g_flags = flags;
    return 42;
}

class CrtSlotTypes : public ::testing::Test {
protected:
    void SetUp() override { crtv_fill(); }
    void TearDown() override { crtv_fill(); }
};

// The reproducer: every message-file open went through a fixed-argument type.
TEST_F(CrtSlotTypes, OpenIsCalledAsTheVariadicFunctionItIs)
{
    ASSERT_EQ(_velmcexp(35, reinterpret_cast<void *>(&recording_open), 0), 0);
    EXPECT_EQ(crtv_open("/some/file", 0x0102, 0640), 42);
    EXPECT_EQ(g_path, "/some/file");
    EXPECT_EQ(g_flags, 0x0102);
    EXPECT_EQ(g_mode, 0640);
}

// The filled table's own open, through the stub, on a file that exists and one that does
// not.
TEST_F(CrtSlotTypes, TheFilledOpenWorksThroughItsStub)
{
    const int fd = crtv_open("/dev/null", 0, 0);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(crtv_close(fd), 0);
    EXPECT_LT(crtv_open("/no/such/dir/file", 0, 0), 0);
}

} // namespace
