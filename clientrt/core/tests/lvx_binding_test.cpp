// The client locale binding: which locale each setting selects, what a failed load reports,
// the hooks it installs in the language library, and loading once under many threads.
#include "rt_fixture.h"

#include "core/cfg_getenv.h"
#include "oslib/crt_vector.h"
#include "core/lvx_env.h"
#include "zq_api.h"
#include "zq_locale.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace {

// Binds the client locale under different environment settings and reads the result back from the
// current context's settings block. The fixture clears the variables named here and drops the
// binding, so a test decides for itself when the first load happens and what it sees. Table tests
// clear the same variables again before each row, because a setting left over would steer the next
// load. The remaining tests go through the installed hooks, a concurrent first load, the month
// names and the sorting helpers; the error mapping needs no runtime.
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
        // Comes after the environment is cleaned, so the next load reads the cleaned settings.
        // Tests rely on finding no locale bound when they start.
        unbind_locale();
    }

    static lvx_settings *settings() { return get_lvx_env()->settings; }
    // Turns a null value into the text "(null)", since building a std::string from a null pointer
    // is undefined; the tables can then name an absent value like any other.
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
    // Bit 0x1 belongs to CLIENT_LOCALE: its value was filled in by the load and not taken from a
    // setting.
    EXPECT_EQ(st->defaulted, 0x1);
    EXPECT_EQ(value(LVX_DB_LOCALE), "(null)");
    for (const char *spec : st->cat_spec)
        EXPECT_STREQ(spec, "en_US.1252");
    EXPECT_EQ(st->cv_to_db, nullptr);
    EXPECT_EQ(st->cv_from_db, nullptr);
    // Without a DB_LOCALE there is no second locale object. Both pointers name the same one, so
    // comparing them tells whether the database has its own.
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
    // Expected for both cat_spec[0] and cat_spec[5].
    const char *ctype_spec;
};

TEST_F(Binding, EachSettingSelectsItsLocaleAndConversions)
{
    // Conversions appear only where the two code sets differ: 1252 with 1252 shares one locale,
    // 1252 with 819 converts. With the database alone set to 819, the client falls back to 1252,
    // so that row converts too. In the last row 0x3e0 has five bits set, 5 to 9, and the row
    // leaves the five LC_ variables unset.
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
        // Taken after the variables are set, so that the comparison at the end of the row covers
        // the load and its unloading but not the setup.
        long live_before = rt_test::live.load();
        ASSERT_EQ(service30(1), 0) << service31();
        // The settings block outlives the load: the same pointer is read again after lvx_unload.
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

// Uses std::string where select_row has plain pointers, because the 286-character value is built
// at run time and the row must own it.
struct failure_row {
    const char *name;
    std::vector<std::pair<std::string, std::string>> set;
    int32_t code;
};

TEST_F(Binding, FailedLoadsReportTheirCodeAndAreRetried)
{
    // One code can stand for several causes: an overlong specification and a locale without a file
    // both give -23101. The last row fails although each category names a locale that loads
    // elsewhere, because LC_COLLATE alone uses 1252 beside four categories in 819.
    const std::vector<failure_row> rows = {
        {"a specification of 286 characters", {{"CLIENT_LOCALE", std::string(286, 'a')}}, -23101},
        {"a locale without a file", {{"CLIENT_LOCALE", "xx_XX.819"}}, -23101},
        {"a CTYPE marked missing", {{"DBNLS", "1"}, {"LC_CTYPE", "0"}}, -23109},
        {"a database code set without a conversion",
         {{"CLIENT_LOCALE", "en_US.1252"}, {"DB_LOCALE", "ja_JP.eucJP"}}, -23104},
        {"categories of different code sets",
         {{"DBNLS", "1"}, {"LC_CTYPE", "en_US.819"}, {"LC_COLLATE", "en_US.1252"},
          {"LC_NUMERIC", "en_US.819"}, {"LC_MONETARY", "en_US.819"}, {"LC_TIME", "en_US.819"}},
         -23115},
    };
    for (const failure_row &r : rows) {
        SCOPED_TRACE(r.name);
        for (const char *v : locale_vars)
            env.unset(v);
        for (auto &[n, v] : r.set)
            env.set(n, v);
        // The failure is reported twice, as the return value and again by service31, and both must
        // agree.
        EXPECT_EQ(service30(1), r.code);
        EXPECT_EQ(service31(), r.code);
        EXPECT_EQ(get_lvx_locale(), nullptr);
        EXPECT_EQ(settings()->loaded_modes, 0);
        // Nothing is unloaded between rows. Each failed load has to leave no locale, no loaded
        // mode and no load in progress by itself, or the next row would not start afresh.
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
    // The value is still null, so a refused mode is turned away before the default client locale
    // is filled in.
    EXPECT_EQ(settings()->values[LVX_CLIENT_LOCALE], nullptr);
}

TEST(LvxErrorMapping, LanguageErrorsBecomeLocaleCodes)
{
    // Several library errors fall together, for example three different numbers on -23110, so the
    // original error cannot be recovered from the result. The table ends sharply: -8 is mapped,
    // while -9 in the list below passes through.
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
    // The environment is asked before other sources, so a value already there under this name
    // could decide the lookup at the end of the test.
    env.unset("LVXPUTTEST");
    env.unset(std::string(79, 'N'));
    const std::string long_name(80, 'N');
    // The limit is on the name alone: 79 characters are accepted and 80 refused, both followed by
    // the same "=x". Text without an equals sign, or empty, is refused as well.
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

    // The counter rises by exactly one only if the library's allocation ends in the runtime's
    // allocator. The block goes back through the matching hook.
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
    // The thread is joined before its result is read. Only the address is compared; the word is
    // not read, as it may have gone with its thread.
    std::thread([&] { other = _zq_ext_errno(nullptr); }).join();
    EXPECT_NE(mine, other);

    // Filled as month, day, year: element 0 is held to 1 through 12 and element 2 to 2000 or
    // later.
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

// Opens of locale object files through the C-runtime table.
std::atomic<int> locale_opens{0};
// Counts paths ending in ".lco" and passes every open on to fopen. The length test keeps the
// suffix comparison from starting before the path. The counter is atomic because several threads
// may open files at once.
FILE *counting_fopen(const char *path, const char *mode)
{
    const size_t n = std::strlen(path);
    if (n > 4 && std::strcmp(path + n - 4, ".lco") == 0)
        locale_opens.fetch_add(1);
    return std::fopen(path, mode);
}

TEST_F(Binding, ManyThreadsBindingAtOnceShareOneLoad)
{
    // Installed before the first load, so that this load supplies the reference count.
    _velmcexp(18, reinterpret_cast<void *>(&counting_fopen), 0);
    ASSERT_EQ(lvx_init(), 0);
    // Reads the count and zeroes it in one step. The threaded run is later compared with this
    // number, so the test need not know how many files a load opens.
    const int one_load = locale_opens.exchange(0);
    // Guards the final comparison: if no open reached the counter, both counts would be 0 and the
    // test would pass without proving anything.
    ASSERT_GT(one_load, 0);
    lvx_unload_all();

    // Every thread's first blocks bind the locale; they start together.
    std::vector<std::thread> threads;
    // Both vectors have their full size before a thread starts, so each thread writes its own
    // element without a lock and nothing moves. The 99 marks a result that was never stored.
    std::vector<int32_t> rc(8, 99);
    std::vector<void *> loc(8, nullptr);
    // Counts all eight threads; none gets past arrive_and_wait until the last one is there, which
    // makes their first loads overlap.
    std::latch start(static_cast<std::ptrdiff_t>(rc.size()));
    for (size_t i = 0; i < rc.size(); ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            rc[i] = lvx_init();
            loc[i] = get_lvx_locale();
        });
    // All threads must have ended before their results are read without a lock.
    for (auto &t : threads)
        t.join();
    for (size_t i = 0; i < rc.size(); ++i) {
        EXPECT_EQ(rc[i], 0);
        EXPECT_EQ(loc[i], loc[0]);
    }
    EXPECT_NE(loc[0], nullptr);
    EXPECT_EQ(settings()->loaded_modes, 1);
    EXPECT_EQ(locale_opens.load(), one_load) << "the locale files were read for one load";
}

TEST_F(Binding, TheLoadPreparesNameListsAndAnswersTheLookup)
{
    ASSERT_EQ(lvx_init(), 0);
    lvx_settings *st = settings();
    EXPECT_EQ(st->gregorian, 1);
    // The English names come first, then the locale's own, lower-cased.
    for (lvx_namelist *chain : {st->month_abbr, st->month_full}) {
        ASSERT_NE(chain, nullptr);
        EXPECT_EQ(chain->count, 12);
        ASSERT_NE(chain->next, nullptr);
        EXPECT_EQ(chain->next->count, 12);
        // Walks both lists of the chain and looks for ASCII capitals only.
        for (lvx_namelist *b = chain; b != nullptr; b = b->next)
            for (int32_t i = 0; i < b->count; ++i)
                for (const char *p = b->names[i]; *p != '\0'; ++p)
                    EXPECT_FALSE(*p >= 'A' && *p <= 'Z') << b->names[i];
    }
    EXPECT_STREQ(st->month_abbr->names[0], "jan");
    EXPECT_STREQ(st->month_full->names[11], "december");
    EXPECT_STREQ(st->month_full->next->names[0], "january");
    EXPECT_EQ(getlvxfmt(), 0);

    // The effective values answer the lookup, except LANG.
    ASSERT_NE(vlm_getenv("client_locale"), nullptr);
    EXPECT_STREQ(vlm_getenv("CLIENT_LOCALE"), "en_US.CP1252");
    // Gives LANG an effective value first, so that the null from the lookup shows the exception
    // and not merely a missing value.
    ASSERT_EQ(lvx_set_value(st, LVX_LANG, "de_de", false), 0);
    env.unset("LANG");
    EXPECT_EQ(vlm_getenv("LANG"), nullptr);
    env.set("CLIENT_LOCALE", "en_US.819");
    EXPECT_STREQ(vlm_getenv("CLIENT_LOCALE"), "en_US.819") << "the environment comes first";

    lvx_unload();
    EXPECT_EQ(st->month_abbr, nullptr);
    EXPECT_EQ(st->era_names, nullptr);
}

TEST_F(Binding, TextsSortInTheLocaleAndRepeatsGo)
{
    ASSERT_EQ(lvx_init(), 0);
    std::vector<std::string> words = {"pear", "apple", "fig", "apple", "fig", "kiwi", "apple"};
    // The sort moves only these pointers. They point into the strings of words, which must
    // therefore stay unchanged while they are in use.
    std::vector<char *> p;
    for (auto &w : words)
        p.push_back(w.data());
    std::qsort(p.data(), p.size(), sizeof(char *), &lvx_qsortcmp);
    // Only neighbouring repeats are dropped, hence the sort before it: three apples, two figs,
    // kiwi and pear become 4. The survivors are packed at the front, so only the first n pointers
    // are read afterwards. The later row a, b, a keeps all 3 because its repeats are not adjacent.
    const int32_t n = str_uniq(p.data(), static_cast<int32_t>(p.size()));
    ASSERT_EQ(n, 4);
    const std::vector<std::string> sorted(p.begin(), p.begin() + n);
    EXPECT_EQ(sorted, (std::vector<std::string>{"apple", "fig", "kiwi", "pear"}));
    struct row {
        std::vector<const char *> in;
        int32_t count;
    } rows[] = {{{}, 0}, {{"a"}, 1}, {{"a", "a", "a"}, 1}, {{"a", "b", "a"}, 3}};
    for (auto &r : rows) {
        std::vector<char *> t;
        for (const char *s : r.in)
            t.push_back(const_cast<char *>(s));
        EXPECT_EQ(str_uniq(t.data(), static_cast<int32_t>(t.size())), r.count);
    }
}

} // namespace
