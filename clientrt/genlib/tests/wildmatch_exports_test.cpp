// rwildmatch reached through the shared runtime by its ordinal and by its underscore name.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "env_guard.h"
#include "platform/module.h"

namespace {

// Sets up the environment before loading the runtime, then finds one matcher by ordinal, plain
// name and underscore name. The ordinal and the plain name must give the same address, while the
// underscore entry is checked only by its answers.
TEST(WildmatchExports, OrdinalAndUnderscoreNameMatch)
{
    kit_test::env_guard env;
    if (const char *build = std::getenv("KIT_BUILD_DIR"); build != nullptr)
        env.set("VELMORTADIR", build);
    env.unset("CLIENT_LOCALE");
    plat_module *mod = plat_load_library("clientrt");
    ASSERT_NE(mod, nullptr);
    using match_fn = int32_t (*)(const char *, const char *, int32_t, int32_t);
    const auto plain = reinterpret_cast<match_fn>(plat_get_proc_by_ordinal(mod, 311));
    const auto under = reinterpret_cast<match_fn>(plat_get_proc_address(mod, "_rwildmatch"));
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(under, nullptr);
    EXPECT_EQ(plain, reinterpret_cast<match_fn>(plat_get_proc_address(mod, "rwildmatch")));
    EXPECT_EQ(plain("abc", "a*", '*', '?'), 1);
    EXPECT_EQ(under("abc", "a?", '*', '?'), 0);
    // The pattern is a\%_ once C++ has read the literal: the escaped percent matches only itself
    // and the underscore takes the c.
    EXPECT_EQ(under("a%c", "a\\%_", '%', '_'), 1);
    plat_free_library(mod);
}

} // namespace
