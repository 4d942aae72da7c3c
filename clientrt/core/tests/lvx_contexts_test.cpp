// Locale contexts per connection: which context a key matches, sharing and appending
// contexts, a switch that fails, allocation failures while a context is made, and tearing
// every context down while other threads are bound to them.
#include "rt_fixture.h"

#include "core/lvx_contexts.h"
#include "core/lvx_env.h"
#include "oslib/crt_vector.h"

#include <cstdlib>
#include <cstring>
#include <latch>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using values = std::map<int, const char *>;

// A key that owns nothing: its texts are the test's literals.
lvx_key key_of(const values &v)
{
    lvx_key k{};
    for (auto &[i, text] : v)
        k.values[i] = const_cast<char *>(text);
    return k;
}

class Contexts : public rt_test::Runtime {
protected:
    void SetUp() override
    {
        Runtime::SetUp();
        if (const char *build = std::getenv("KIT_BUILD_DIR"); build != nullptr)
            env.set("VELMORTADIR", build);
        for (const char *name : lvx_value_names)
            env.unset(name);
        unbind_locale();
    }
    void TearDown() override
    {
        EXPECT_EQ(lvx_env_destroy_all(), 0);
        Runtime::TearDown();
    }
};

struct match_row {
    const char *why;
    values context;
    int32_t defaulted;
    values key;
    bool matches;
};

TEST(LvxEnvMatch, KeysMatchContextsByTheirLocaleValues)
{
    const std::vector<match_row> rows = {
        {"nothing on either side", {}, 0, {}, true},
        {"a defaulted value matches a key without it",
         {{LVX_CLIENT_LOCALE, "en_US.CP1252"}}, 0x1, {}, true},
        {"a value of the settings does not match a key without it",
         {{LVX_CLIENT_LOCALE, "en_US.819"}}, 0, {}, false},
        {"a value only the key has", {}, 0, {{LVX_DB_LOCALE, "en_US.819"}}, false},
        {"equal without regard to case", {{LVX_DB_LOCALE, "en_us.819"}}, 0,
         {{LVX_DB_LOCALE, "EN_US.819"}}, true},
        {"another DB_LOCALE", {{LVX_DB_LOCALE, "en_US.819"}}, 0, {{LVX_DB_LOCALE, "en_US.utf8"}},
         false},
        {"national values are not compared unless both sides have DBNLS",
         {{LVX_LANG, "de_de"}, {LVX_LC_TIME, "de_DE.819"}}, 0, {{LVX_DBNLS, "1"}}, false},
        {"... and without DBNLS on either side they are ignored",
         {{LVX_LANG, "de_de"}, {LVX_LC_TIME, "de_DE.819"}}, 0, {{LVX_LANG, "fr_fr"}}, true},
        {"with DBNLS on both sides they count",
         {{LVX_DBNLS, "1"}, {LVX_LANG, "de_de"}}, 0, {{LVX_DBNLS, "1"}, {LVX_LANG, "fr_fr"}},
         false},
        {"DBDATE in the key: ZQ_DATE is not compared",
         {{LVX_DBDATE, "DMY4/"}, {LVX_ZQ_DATE, "%d.%m.%Y"}}, 0,
         {{LVX_DBDATE, "dmy4/"}, {LVX_ZQ_DATE, "%Y-%m-%d"}}, true},
        {"DBDATE in the context alone still differs", {{LVX_DBDATE, "DMY4/"}}, 0,
         {{LVX_ZQ_DATE, "%Y"}}, false},
        {"neither has DBDATE: ZQ_DATE decides", {{LVX_ZQ_DATE, "%d.%m.%Y"}}, 0,
         {{LVX_ZQ_DATE, "%Y-%m-%d"}}, false},
        {"DBMONEY, DBTIME and ZQ_DATETIME are compared",
         {{LVX_DBMONEY, "$."}, {LVX_DBTIME, "%H"}, {LVX_ZQ_DATETIME, "%Y"}}, 0,
         {{LVX_DBMONEY, "$."}, {LVX_DBTIME, "%H"}, {LVX_ZQ_DATETIME, "%m"}}, false},
    };
    for (const match_row &r : rows) {
        lvx_settings st{};
        lvx_context ctx{nullptr, &st, {}};
        for (auto &[i, text] : r.context)
            st.values[i] = const_cast<char *>(text);
        st.defaulted = r.defaulted;
        const lvx_key key = key_of(r.key);
        EXPECT_EQ(lvx_env_matches(&ctx, &key), r.matches ? 1 : 0) << r.why;
    }
}

TEST_F(Contexts, EqualSettingsShareAContextAndOthersAreAppended)
{
    // The global context, bound with nothing set, serves a key of nothing set.
    lvx_key *stored = lvx_env_key();
    ASSERT_NE(stored, nullptr);
    ASSERT_EQ(lvx_init(), 0);
    lvx_context *found = nullptr;
    ASSERT_EQ(lvx_env_find(stored, &found), 0);
    EXPECT_EQ(found, &lvx_env);
    lvx_env_key_free(stored);
    EXPECT_EQ(lvx_env_count(), 1);

    const lvx_key latin = key_of({{LVX_DB_LOCALE, "en_US.819"}});
    lvx_context *first = nullptr;
    EXPECT_EQ(lvx_env_find(&latin, &first), -1);
    ASSERT_EQ(lvx_env_create(&latin, &first, 1), 0) << service31();
    EXPECT_EQ(lvx_env_count(), 2);
    EXPECT_EQ(get_lvx_env(), first) << "the new context is the thread's";
    ASSERT_NE(first->locale, nullptr);
    EXPECT_NE(first->settings->cv_to_db, nullptr) << "its own DB_LOCALE converts";
    EXPECT_STREQ(first->settings->values[LVX_DB_LOCALE], "en_US.819");

    // A second connection with the same settings, on another thread, shares it.
    lvx_context *shared = nullptr;
    std::thread([&] {
        const lvx_key same = key_of({{LVX_DB_LOCALE, "EN_US.819"}});
        if (lvx_env_find(&same, &shared) == 0)
            lvx_env_switch(shared);
    }).join();
    EXPECT_EQ(shared, first);

    // A third with another DB_LOCALE gets a context of its own, after the others.
    const lvx_key utf8 = key_of({{LVX_DB_LOCALE, "en_US.utf8"}});
    lvx_context *third = nullptr;
    ASSERT_EQ(lvx_env_create(&utf8, &third, 0), 0);
    EXPECT_NE(third, first);
    EXPECT_EQ(lvx_env_count(), 3);
    EXPECT_EQ(get_lvx_env(), first) << "created without switching";
    EXPECT_EQ(third->locale, nullptr) << "loaded when first switched to";
    ASSERT_EQ(lvx_env_switch(third), 0);
    EXPECT_NE(third->locale, nullptr);
    lvx_context *again = nullptr;
    ASSERT_EQ(lvx_env_find(&utf8, &again), 0);
    EXPECT_EQ(again, third);
    ASSERT_EQ(lvx_env_find(&latin, &again), 0);
    EXPECT_EQ(again, first);
}

TEST_F(Contexts, AFailedSwitchKeepsTheThreadsContext)
{
    // The global context has not been loaded: the failed switch leaves it the default
    // client locale, so that a key without CLIENT_LOCALE still finds it.
    EXPECT_EQ(lvx_env.settings->values[LVX_CLIENT_LOCALE], nullptr);
    const lvx_key bad = key_of({{LVX_CLIENT_LOCALE, "xx_XX.819"}});
    lvx_context *made = nullptr;
    EXPECT_EQ(lvx_env_create(&bad, &made, 1), -23101);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(lvx_env_count(), 1) << "nothing added";
    EXPECT_EQ(get_lvx_env(), &lvx_env);
    EXPECT_EQ(lvx_env_find(&bad, &made), -1);
    ASSERT_NE(lvx_env.settings->values[LVX_CLIENT_LOCALE], nullptr);
    EXPECT_STREQ(lvx_env.settings->values[LVX_CLIENT_LOCALE], "en_US.CP1252");
    EXPECT_EQ(lvx_env.settings->defaulted & 0x1, 0x1);

    // A context that loads once, switched to while its locale cannot load.
    const lvx_key latin = key_of({{LVX_DB_LOCALE, "en_US.819"}});
    lvx_context *latin_ctx = nullptr;
    ASSERT_EQ(lvx_env_create(&latin, &latin_ctx, 0), 0);
    // The process environment answers before the context: no conversion from the
    // client's code set to this one.
    env.set("DB_LOCALE", "ja_JP.eucJP");
    EXPECT_EQ(lvx_env_switch(latin_ctx), -23104);
    EXPECT_EQ(get_lvx_env(), &lvx_env);
    EXPECT_EQ(latin_ctx->settings->loaded_modes, 0);
    env.unset("DB_LOCALE");
    ASSERT_EQ(lvx_set_value(latin_ctx->settings, LVX_DB_LOCALE, "en_US.819", false), 0);
    EXPECT_EQ(lvx_env_switch(latin_ctx), 0) << "tried again on the next switch";
    EXPECT_EQ(get_lvx_env(), latin_ctx);
}

TEST_F(Contexts, EachFailedAllocationWhileMakingAContextLeavesNothing)
{
    ASSERT_EQ(lvx_init(), 0);
    const lvx_key latin = key_of({{LVX_DB_LOCALE, "en_US.819"}});
    kit_test::sweep(rt_test::allocation_fault(), [&](kit_test::fault_shot &shot) {
        const long live = rt_test::live.load();
        lvx_context *made = nullptr;
        shot.arm();
        const int32_t rc = lvx_env_create(&latin, &made, 1);
        shot.disarm();
        if (!shot.fired()) {
            EXPECT_EQ(rc, 0);
            EXPECT_EQ(get_lvx_env(), made);
            return;
        }
        if (rc == 0) {
            // A failure the load gets over (a cache it reads around, conventions built on
            // first use): the context is made and works.
            EXPECT_EQ(get_lvx_env(), made);
            EXPECT_NE(made->locale, nullptr);
            ASSERT_EQ(lvx_env_destroy_all(), 0);
            ASSERT_EQ(lvx_init(), 0);
            return;
        }
        EXPECT_LT(rc, 0);
        EXPECT_EQ(made, nullptr);
        EXPECT_EQ(lvx_env_count(), 1);
        EXPECT_EQ(get_lvx_env(), &lvx_env);
        EXPECT_EQ(rt_test::live.load(), live) << "left by the failed creation";
    }, 2000);
}

TEST_F(Contexts, DestroyingAllPointsEveryThreadBackToTheGlobalContext)
{
    ASSERT_EQ(lvx_init(), 0);
    const long live = rt_test::live.load();
    const lvx_key latin = key_of({{LVX_DB_LOCALE, "en_US.819"}});
    lvx_context *made = nullptr;
    ASSERT_EQ(lvx_env_create(&latin, &made, 1), 0);

    // Another thread bound to the new context waits while everything is torn down.
    std::latch bound(1), destroyed(1);
    lvx_context *after = nullptr;
    std::thread other([&] {
        lvx_context *mine = nullptr;
        if (lvx_env_find(&latin, &mine) == 0)
            lvx_env_switch(mine);
        bound.count_down();
        destroyed.wait();
        after = get_lvx_env();
    });
    bound.wait();
    ASSERT_EQ(lvx_env_destroy_all(), 0);
    // A later context must not be taken for the freed one by the waiting thread.
    lvx_context *next = nullptr;
    ASSERT_EQ(lvx_env_create(&latin, &next, 0), 0);
    destroyed.count_down();
    other.join();
    EXPECT_EQ(after, &lvx_env);
    EXPECT_EQ(get_lvx_env(), &lvx_env);
    ASSERT_EQ(lvx_env_destroy_all(), 0);
    EXPECT_EQ(lvx_env_count(), 1);
    EXPECT_EQ(lvx_env.locale, nullptr) << "the global context is unloaded too";
    EXPECT_EQ(lvx_env.settings->values[LVX_CLIENT_LOCALE], nullptr);
    EXPECT_LE(rt_test::live.load(), live) << "the contexts' memory is returned";
}

} // namespace
