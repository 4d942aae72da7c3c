// The imports bound by ordinal: all of them from this kit's compatibility library, and a
// compatibility library that lacks one leaves the library unbound and names the missing one.
#include "store_internal.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(StoreBind, EveryImportFromTheCompatibilityLibrary)
{
    plat_module *m = plat_load_library("clientrt07.dll");
    ASSERT_NE(m, nullptr);
    store_imports got;
    std::memset(&got, 0, sizeof got);
    EXPECT_EQ(store_bind(m, &got), nullptr);
    EXPECT_EQ(reinterpret_cast<void *>(got.iqslct), plat_get_proc_address(m, "_iqslct"));
    EXPECT_EQ(reinterpret_cast<void *>(got.fnsqlca), plat_get_proc_address(m, "fnsqlca"));
    EXPECT_EQ(reinterpret_cast<void *>(got.rgetmsg), plat_get_proc_address(m, "rgetmsg"));
    // Loaded with the library, the same binding is in place.
    EXPECT_EQ(store_unbound_reason(), nullptr);
    EXPECT_EQ(std::memcmp(&got, &store_rt, sizeof got), 0);
    plat_free_library(m);
}

TEST(StoreBind, AMissingImportIsNamedAndNothingIsBound)
{
    plat_module *m = plat_load_library(FAKE_RT07_PATH);
    ASSERT_NE(m, nullptr);
    store_imports got;
    std::memset(&got, 0, sizeof got);
    const char *missing = store_bind(m, &got);
    ASSERT_NE(missing, nullptr);
    EXPECT_STREQ(missing, "_iqslct");
    EXPECT_EQ(got.iqdbase, nullptr) << "nothing is bound from a library that lacks an import";
    EXPECT_STREQ(store_bind(nullptr, &got), "_iqdbase");
    plat_free_library(m);
}

} // namespace
