// Loading modules by name and looking exports up by name and by ordinal.
#include "platform/module.h"
#include "platform/threads.h"

#include <gtest/gtest.h>

namespace {

TEST(PlatformModule, MissingModuleAndExport)
{
    EXPECT_EQ(plat_load_library("no_such_module_anywhere"), nullptr);
    EXPECT_EQ(plat_get_last_error(), 126u);
    EXPECT_EQ(plat_load_library(nullptr), nullptr);
    EXPECT_EQ(plat_get_proc_address(nullptr, "x"), nullptr);
    EXPECT_EQ(plat_get_last_error(), 127u);
}

// A kit library is found by its module name with the ".dll" suffix, in any case, beside the
// program's bin/ folder in lib/.
TEST(PlatformModule, KitLibraryByModuleNameWithDllSuffixInAnyCase)
{
    for (const char *name : {"clientrt.dll", "CLIENTRT.DLL", "ClientRT.Dll"}) {
        SCOPED_TRACE(name);
        plat_module *m = plat_load_library(name);
        ASSERT_NE(m, nullptr);
        EXPECT_NE(plat_get_proc_address(m, "decadd"), nullptr);
        EXPECT_EQ(plat_get_proc_address(m, "no_such_function"), nullptr);
        EXPECT_EQ(plat_get_last_error(), 127u);
        EXPECT_EQ(plat_free_library(m), 1);
    }
    EXPECT_EQ(plat_free_library(nullptr), 0);
}

TEST(PlatformModule, SystemLibraryWithoutOrdinalTable)
{
    plat_module *m = plat_load_library("libm.so.6");
    ASSERT_NE(m, nullptr);
    EXPECT_NE(plat_get_proc_address(m, "cos"), nullptr);
    // libm has no ordinal table: an ordinal finds nothing.
    EXPECT_EQ(plat_get_proc_address(m, reinterpret_cast<const char *>(uintptr_t{5})), nullptr);
    EXPECT_EQ(plat_free_library(m), 1);
}

TEST(PlatformModule, CodePointerTest)
{
    EXPECT_EQ(plat_is_code_pointer(reinterpret_cast<const void *>(&plat_load_library)), 1);
    int on_stack = 0;
    EXPECT_EQ(plat_is_code_pointer(&on_stack), 0);
    EXPECT_EQ(plat_is_code_pointer(nullptr), 0);
}

} // namespace
