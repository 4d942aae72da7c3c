// A program that loads the language library itself and the runtime beside it keeps using the
// language library after the runtime is unloaded: the runtime's hooks, installed when it bound
// the client locale, must not outlive it.
#include "platform/module.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

namespace {

TEST(UnloadedRuntime, LeavesTheLanguageLibraryOnItsOwnHooks)
{
    plat_module *lang = plat_load_library("langlib");
    ASSERT_NE(lang, nullptr);
    using malloc_hook = void *(*)(size_t);
    using free_hook = int32_t (*)(void *);
    auto dispatch_malloc =
        reinterpret_cast<malloc_hook>(plat_get_proc_address(lang, "_zq_ext_malloc"));
    auto dispatch_free = reinterpret_cast<free_hook>(plat_get_proc_address(lang, "_zq_ext_free"));
    ASSERT_NE(dispatch_malloc, nullptr);
    ASSERT_NE(dispatch_free, nullptr);

    for (int round = 0; round < 2; ++round) {
        plat_module *rt = plat_load_library("clientrt");
        ASSERT_NE(rt, nullptr);
        auto bind = reinterpret_cast<int32_t (*)()>(plat_get_proc_address(rt, "vlm_zq_init"));
        ASSERT_NE(bind, nullptr);
        ASSERT_EQ(bind(), 0) << "the client locale binds and installs the runtime's hooks";
        plat_free_library(rt);

        // Through the dispatchers the library reaches its own defaults again; a hook left
        // pointing into the unloaded runtime would crash here.
        void *block = dispatch_malloc(32);
        ASSERT_NE(block, nullptr);
        dispatch_free(block);
    }
    plat_free_library(lang);
}

} // namespace
