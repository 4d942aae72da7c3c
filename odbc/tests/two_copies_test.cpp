// A program linked to the shared runtime that loads a driver: the driver calls its own copy
// of the runtime, and the program's copy goes on working after the driver is unloaded.
#include "vlmmsg.h"

#include "driver_library.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <string>

namespace {

TEST(TwoRuntimeCopies, ProgramAndDriverCallTheirOwn)
{
    for (const char *driver : {"odbcdrvw", "odbcdrv"}) {
        SCOPED_TRACE(driver);
        const std::string path = odbc_test::driver_path(driver);
        void *lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib, nullptr) << dlerror();
        using fname_fn = char *(*)(const char *);
        auto theirs = reinterpret_cast<fname_fn>(dlsym(lib, "rmsgfname"));
        ASSERT_NE(theirs, nullptr);
        fname_fn mine = &rmsgfname;
        EXPECT_NE(reinterpret_cast<void *>(theirs), reinterpret_cast<void *>(mine)) << "two copies";
        EXPECT_NE(reinterpret_cast<void *>(theirs), dlsym(RTLD_DEFAULT, "rmsgfname"));

        // Each answers from its own state: the paths agree, the buffers are their own.
        std::string a = mine("runtime.iem"), b = theirs("runtime.iem");
        EXPECT_EQ(a, b);
        EXPECT_NE(mine("runtime.iem"), theirs("runtime.iem"));
        ASSERT_EQ(dlclose(lib), 0);
        EXPECT_EQ(std::string(mine("runtime.iem")), a);
    }
}

} // namespace
