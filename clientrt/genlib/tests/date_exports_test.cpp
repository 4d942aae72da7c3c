// The DATE text functions reached through the shared runtime's ordinals and underscore
// names compute as the functions themselves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "env_guard.h"
#include "platform/module.h"
#include "vlmdate.h"

namespace {

// Looks the entry points up in the loaded module and calls them through pointers, so a wrong
// ordinal or alias shows up as a wrong result.
TEST(DateExports, OrdinalsAndUnderscoreNamesReachTheDateText)
{
    kit_test::env_guard env;
    if (const char *build = std::getenv("KIT_BUILD_DIR"); build != nullptr)
        env.set("VELMORTADIR", build);
    // These settings can change the layout or the century; the expected texts need the default
    // month/day/year.
    for (const char *v : {"CLIENT_LOCALE", "DB_LOCALE", "DBDATE", "ZQ_DATE", "DBCENTURY"})
        env.unset(v);
    plat_module *mod = plat_load_library("clientrt");
    ASSERT_NE(mod, nullptr);
    using datestr_fn = int32_t (*)(int32_t, char *);
    using strdate_fn = int32_t (*)(const char *, int32_t *);
    using fmtdate_fn = int32_t (*)(int32_t, const char *, char *);
    using defmtdate_fn = int32_t (*)(int32_t *, const char *, const char *);
    using fmtstr_fn = void (*)(char *);
    // The lookup result carries no signature, so each alias above must match its function by hand,
    // including the order of the arguments.
    const auto datestr = reinterpret_cast<datestr_fn>(plat_get_proc_by_ordinal(mod, 160));
    const auto strdate = reinterpret_cast<strdate_fn>(plat_get_proc_address(mod, "_rstrdate"));
    const auto fmtdate = reinterpret_cast<fmtdate_fn>(plat_get_proc_by_ordinal(mod, 163));
    const auto defmtdate = reinterpret_cast<defmtdate_fn>(plat_get_proc_by_ordinal(mod, 162));
    const auto mask = reinterpret_cast<fmtstr_fn>(plat_get_proc_address(mod, "_fmtstr"));
    // A missing export has to stop here, before a null pointer is called.
    ASSERT_NE(datestr, nullptr);
    ASSERT_NE(strdate, nullptr);
    ASSERT_NE(fmtdate, nullptr);
    ASSERT_NE(defmtdate, nullptr);
    ASSERT_NE(mask, nullptr);
    // Comparing addresses proves that the ordinal and the plain name share one entry point.
    EXPECT_EQ(plat_get_proc_by_ordinal(mod, 167), plat_get_proc_address(mod, "rstrdate"));
    char buf[VLM_DATE_TEXT_SIZE];
    EXPECT_EQ(datestr(36525, buf), 0);
    EXPECT_STREQ(buf, "01/01/2000");
    int32_t n = 0;
    EXPECT_EQ(strdate("12/25/1999", &n), 0);
    // Seven days before 1 January 2000: 36525 - 7.
    EXPECT_EQ(n, 36518);
    EXPECT_EQ(fmtdate(36525, "ddd, mmm dd yyyy", buf), 0);
    EXPECT_STREQ(buf, "Sat, Jan 01 2000");
    EXPECT_EQ(defmtdate(&n, "dd.mm.yyyy", "1.1.2000"), 0);
    EXPECT_EQ(n, 36525);
    // The buffer still holds the formatted date, so the match proves that the mask was written.
    mask(buf);
    EXPECT_STREQ(buf, "mm/dd/yyyy");
    // Unloading comes last because the pointers lead into the module.
    plat_free_library(mod);
}

} // namespace
