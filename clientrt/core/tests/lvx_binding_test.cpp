// The client locale binding: which locale each setting selects, what a failed load reports,
// the hooks it installs in the language library, and loading once under many threads.
#include "rt_fixture.h"

#include "core/cfg_getenv.h"
#include "core/lvx_env.h"
#include "zq_api.h"
#include "zq_locale.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

const char *const locale_vars[] = {"CLIENT_LOCALE", "DB_LOCALE", "DBNLS", "LC_CTYPE",
                                   "LC_COLLATE", "LC_NUMERIC", "LC_MONETARY", "LC_TIME",
                                   "LVX8BITFSYS"};

// The runtime with the generated locales reachable and no locale setting of the caller's.
class Binding : public rt_test::Runtime {
protected:
    void SetUp() override
    {
        Runtime::SetUp();
        if (const char *build = std::getenv("KIT_BUILD_DIR"); build != nullptr)
            env.set("VELMORTADIR", build);
        for (const char *v : locale_vars)
            env.unset(v);
        unbind_locale();
    }

    static lvx_settings *settings() { return get_lvx_env()->settings; }
    static std::string value(int i)
    {
        const char *v = settings()->values[i];
        return v != nullptr ? v : "(null)";
    }
};

TEST_F(Binding, NothingSetBindsTheDefaultLocaleMarkedDefaulted)
{
    ASSERT_EQ(service30(1), 0);
    lvx_settings *st = settings();
    ASSERT_NE(get_lvx_locale(), nullptr);
    EXPECT_EQ(st->client_locale, get_lvx_locale());
    EXPECT_EQ(value(LVX_CLIENT_LOCALE), "en_US.CP1252");
    EXPECT_EQ(st->defaulted, 0x1);
    EXPECT_EQ(value(LVX_DB_LOCALE), "(null)");
    for (const char *spec : st->cat_spec)
        EXPECT_STREQ(spec, "en_US.1252");
    EXPECT_EQ(st->cv_to_db, nullptr);
    EXPECT_EQ(st->cv_from_db, nullptr);
    EXPECT_EQ(st->db_locale, get_lvx_locale());
    EXPECT_EQ(st->loaded_modes, 1);
    EXPECT_EQ(st->loading, 0);
    EXPECT_EQ(service31(), 0);

    // A loaded context is not loaded again.
    void *loc = get_lvx_locale();
    EXPECT_EQ(service30(1), 0);
    EXPECT_EQ(get_lvx_locale(), loc);
}

struct select_row {
    const char *name;
    std::vector<std::pair<const char *, const char *>> set;
    bool converts;            // conversions and a database locale of their own
    const char *db_value;     // effective DB_LOCALE
    int32_t defaulted;
    const char *ctype_spec;
};

TEST_F(Binding, EachSettingSelectsItsLocaleAndConversions)
{
    const std::vector<select_row> rows = {
        {"client alone", {{"CLIENT_LOCALE", "en_US.819"}}, false, "en_US.819", 0x2, "en_US.819"},
        {"database of the same code set", {{"CLIENT_LOCALE", "en_US.1252"}, {"DB_LOCALE", "en_US.1252"}},
         false, "en_US.1252", 0, "en_US.1252"},
        {"database of another code set", {{"CLIENT_LOCALE", "en_US.1252"}, {"DB_LOCALE", "en_US.819"}},
         true, "en_US.819", 0, "en_US.1252"},
        {"database only", {{"DB_LOCALE", "en_US.819"}}, true, "en_US.819", 0x1, "en_US.1252"},
        {"national categories",
         {{"DBNLS", "1"}, {"LC_CTYPE", "en_US.819"}, {"LC_COLLATE", "en_US.819"},
          {"LC_NUMERIC", "en_US.819"}, {"LC_MONETARY", "en_US.819"}, {"LC_TIME", "en_US.819"}},
         false, "(null)", 0, "en_US.819"},
        {"client with national level",
         {{"CLIENT_LOCALE", "en_US.819"}, {"DBNLS", "2"}}, false, "(null)", 0x3e0, "en_US.819"},
    };
    set_lvxerrno(0);   // the thread's blocks, which stay to the end, are built first
    for (const select_row &r : rows) {
        SCOPED_TRACE(r.name);
        for (const char *v : locale_vars)
            env.unset(v);
        for (auto &[n, v] : r.set)
            env.set(n, v);
        long live_before = rt_test::live.load();
        ASSERT_EQ(service30(1), 0) << service31();
        lvx_settings *st = settings();
        EXPECT_EQ(st->cv_to_db != nullptr, r.converts);
        EXPECT_EQ(st->cv_from_db != nullptr, r.converts);
        EXPECT_EQ(st->db_locale != get_lvx_locale(), r.converts);
        EXPECT_EQ(value(LVX_DB_LOCALE), r.db_value);
        EXPECT_EQ(st->defaulted, r.defaulted);
        EXPECT_STREQ(st->cat_spec[0], r.ctype_spec);
        EXPECT_STREQ(st->cat_spec[5], r.ctype_spec);
        lvx_unload();
        EXPECT_EQ(get_lvx_locale(), nullptr);
        EXPECT_EQ(st->loaded_modes, 0);
        lvx_unload_all();   // the next row starts without effective values
        EXPECT_EQ(rt_test::live.load(), live_before) << "left by the load";
    }
}

struct failure_row {
    const char *name;
    std::vector<std::pair<std::string, std::string>> set;
    int32_t code;
};

TEST_F(Binding, FailedLoadsReportTheirCodeAndAreRetried)
{
    const std::vector<failure_row> rows = {
        {"a specification of 286 characters", {{"CLIENT_LOCALE", std::string(286, 'a')}}, -23101},
        {"a locale without a file", {{"CLIENT_LOCALE", "xx_XX.819"}}, -23101},
        {"a CTYPE marked missing", {{"DBNLS", "1"}, {"LC_CTYPE", "0"}}, -23109},
        {"a database code set without a conversion",
         {{"CLIENT_LOCALE", "en_US.1252"}, {"DB_LOCALE", "ja_JP.eucJP"}}, -23104},
    };
    for (const failure_row &r : rows) {
        SCOPED_TRACE(r.name);
        for (const char *v : locale_vars)
            env.unset(v);
        for (auto &[n, v] : r.set)
            env.set(n, v);
        EXPECT_EQ(service30(1), r.code);
        EXPECT_EQ(service31(), r.code);
        EXPECT_EQ(get_lvx_locale(), nullptr);
        EXPECT_EQ(settings()->loaded_modes, 0);
        EXPECT_EQ(settings()->loading, 0);
    }
    // The next use tries again.
    for (const char *v : locale_vars)
        env.unset(v);
    EXPECT_EQ(lvx_init(), 0);
    EXPECT_NE(get_lvx_locale(), nullptr);
}

TEST_F(Binding, OnlyTheClientModeLoadsAndOtherModesTouchNothing)
{
    EXPECT_EQ(service30(2), -1);
    EXPECT_EQ(service30(0), -1);
    EXPECT_EQ(get_lvx_locale(), nullptr);
    EXPECT_EQ(settings()->loaded_modes, 0);
    EXPECT_EQ(settings()->values[LVX_CLIENT_LOCALE], nullptr);
}

TEST(LvxErrorMapping, LanguageErrorsBecomeLocaleCodes)
{
    const std::vector<std::pair<int32_t, int32_t>> rows = {
        {ZQ_ENOMEM, -23102}, {-2, -23102},   {ZQ_ENOFILE, -23101}, {ZQ_EBADARG, -23101},
        {ZQ_EBADOBJ, -23101}, {ZQ_ECHARLEN, -23101}, {ZQ_EMIXEDCS, -23115},
        {ZQ_ECSMISMATCH, -23115}, {-8, -23110}, {-3, -23110}, {-1, -23110},
    };
    for (auto [in, out] : rows) {
        SCOPED_TRACE(in);
        EXPECT_EQ(lvx_map_load_error(in), out);
    }
    // Codes of the runtime's own and library errors outside the table pass unchanged.
    for (int32_t same : {0, ZQ_EINVAL, ZQ_E2BIG, -9, -23109, -34394, -23104})
        EXPECT_EQ(lvx_map_load_error(same), same) << same;
}

TEST_F(Binding, PutenvHookSetsTheConfigurationValue)
{
    env.unset("LVXPUTTEST");
    env.unset(std::string(79, 'N'));
    const std::string long_name(80, 'N');
    const std::vector<std::pair<std::string, int>> rows = {
        {"LVXPUTTEST=on", 0}, {std::string(79, 'N') + "=x", 0}, {long_name + "=x", -1},
        {"LVXPUTTEST", -1}, {"", -1},
    };
    for (auto &[text, rc] : rows) {
        SCOPED_TRACE(text);
        EXPECT_EQ(lvx_ext_putenv(text.c_str()), rc);
    }
    EXPECT_EQ(lvx_ext_putenv(nullptr), -1);
    ASSERT_NE(vlm_getenv("LVXPUTTEST"), nullptr);
    EXPECT_STREQ(vlm_getenv("LVXPUTTEST"), "on");
}

TEST_F(Binding, HooksRouteMemorySettingsAndErrorsThroughTheRuntime)
{
    ASSERT_EQ(service30(1), 0);
    EXPECT_EQ(lvx_hook_order[0], ZQ_EXT_GETENV);
    EXPECT_EQ(lvx_hook_order[15], ZQ_EXT_ERRNO);

    long before = rt_test::made.load();
    void *p = _zq_ext_malloc(16);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(rt_test::made.load(), before + 1);
    _zq_ext_free(p);

    env.set("LVXHOOKTEST", "seen");
    ASSERT_NE(_zq_ext_getenv("LVXHOOKTEST"), nullptr);
    EXPECT_STREQ(_zq_ext_getenv("LVXHOOKTEST"), "seen");

    // Each thread has its own error word, and it is not the C runtime's errno.
    int32_t *mine = _zq_ext_errno(static_cast<zq_locale *>(get_lvx_locale()));
    ASSERT_NE(mine, nullptr);
    EXPECT_NE(static_cast<void *>(mine), static_cast<void *>(&errno));
    int32_t *other = nullptr;
    std::thread([&] { other = _zq_ext_errno(nullptr); }).join();
    EXPECT_NE(mine, other);

    int16_t mdy[3] = {};
    EXPECT_EQ(_zq_ext_currdate(mdy), 0);
    EXPECT_GE(mdy[0], 1);
    EXPECT_LE(mdy[0], 12);
    EXPECT_GE(mdy[2], 2000);
    zq_tm tm{};
    EXPECT_EQ(_zq_ext_currtime(&tm), 0);
    EXPECT_EQ(tm.tm_fraction, 0);
    EXPECT_GE(tm.tm_year, 100);
}

TEST_F(Binding, ManyThreadsBindingAtOnceShareOneLoad)
{
    std::vector<std::thread> threads;
    std::vector<int32_t> rc(8, 99);
    std::vector<void *> loc(8, nullptr);
    for (size_t i = 0; i < rc.size(); ++i)
        threads.emplace_back([&, i] {
            rc[i] = lvx_init();
            loc[i] = get_lvx_locale();
        });
    for (auto &t : threads)
        t.join();
    for (size_t i = 0; i < rc.size(); ++i) {
        EXPECT_EQ(rc[i], 0);
        EXPECT_EQ(loc[i], loc[0]);
    }
    EXPECT_NE(loc[0], nullptr);
    EXPECT_EQ(settings()->loaded_modes, 1);
}

} // namespace
