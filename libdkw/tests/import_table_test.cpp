// The import table: bound from a module by ordinal, every slot at the export of that
// ordinal; a module that lacks one leaves the library unbound and names the import; and the
// ordinals against the runtime's own table (each the export of the import's name).
#include "dkw_internal.h"

#include "platform/threads.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct loaded_module {
    plat_module *mod;
    explicit loaded_module(const char *name) : mod(plat_load_library(name)) {}
    ~loaded_module()
    {
        dkw_unbind_runtime();
        plat_free_library(mod);
    }
    loaded_module(const loaded_module &) = delete;
    loaded_module &operator=(const loaded_module &) = delete;
};

TEST(DkwImportTable, EverySlotIsTheExportOfItsNameInTheRuntimeAndInTheDouble)
{
    for (const char *name : {"clientrt.dll", "dkw_rt_double"}) {
        SCOPED_TRACE(name);
        loaded_module m(name);
        ASSERT_NE(m.mod, nullptr);
        ASSERT_EQ(dkw_bind_runtime(m.mod), nullptr);
        EXPECT_TRUE(dkw_runtime_bound());
        int32_t count = 0;
        const dkw_import *imports = dkw_imports(&count);
        ASSERT_GT(count, 0);
        for (int32_t i = 0; i < count; ++i) {
            SCOPED_TRACE(imports[i].name);
            EXPECT_NE(*imports[i].slot, nullptr);
            EXPECT_EQ(*imports[i].slot, plat_get_proc_address(m.mod, imports[i].name));
        }
    }
}

TEST(DkwImportTable, AMissingOrdinalIsNamedAndLeavesEverySlotEmpty)
{
    loaded_module m("dkw_rt_double_gap");
    ASSERT_NE(m.mod, nullptr);
    const dkw_import *missing = dkw_bind_runtime(m.mod);
    ASSERT_NE(missing, nullptr);
    EXPECT_STREQ(missing->name, "sqli_mt_hostbind");
    EXPECT_EQ(missing->ordinal, 953u);
    EXPECT_FALSE(dkw_runtime_bound());
    int32_t count = 0;
    const dkw_import *imports = dkw_imports(&count);
    for (int32_t i = 0; i < count; ++i)
        EXPECT_EQ(*imports[i].slot, nullptr) << imports[i].name;
    // Unbound, the library refuses to start.
    EXPECT_EQ(tq_init_library(0), -1);
}

TEST(DkwImportTable, ARuntimeWithoutAnImportIsRefusedAndTheOrdinalNamed)
{
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(dkw_load_runtime("dkw_rt_double_gap"), nullptr);
    const std::string shown = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(plat_get_last_error(), 127u);
    EXPECT_EQ(shown, "dtqlib.dll - Ordinal Not Found: The ordinal 953 (sqli_mt_hostbind) could not be located in "
                     "the dynamic link library dkw_rt_double_gap.\n");
    EXPECT_FALSE(dkw_runtime_bound());
    EXPECT_EQ(tq_init_library(0), -1);
    // No runtime at all: nothing to name, nothing bound.
    EXPECT_EQ(dkw_load_runtime("no_such_runtime"), nullptr);
    EXPECT_FALSE(dkw_runtime_bound());
    plat_module *mod = dkw_load_runtime("dkw_rt_double");
    ASSERT_NE(mod, nullptr);
    EXPECT_TRUE(dkw_runtime_bound());
    dkw_unbind_runtime();
    plat_free_library(mod);
}

// The library as a program loads it: its runtime found and bound at load.
TEST(DkwImportTable, TheLoadedLibraryStartsOverTheRuntime)
{
    plat_module *lib = plat_load_library("dtqlib.dll");
    ASSERT_NE(lib, nullptr);
    auto init = reinterpret_cast<long (*)(long)>(plat_get_proc_address(lib, "tq_init_library"));
    ASSERT_NE(init, nullptr);
    EXPECT_EQ(init(0), 0);
    EXPECT_EQ(init(0), 1);
    // The internal operations stay inside.
    EXPECT_EQ(plat_get_proc_address(lib, "vlm_checkp"), nullptr);
    plat_free_library(lib);
}

} // namespace
