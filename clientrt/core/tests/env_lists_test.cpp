// The environment lists of a connection: which settings each list carries and in what order,
// the conversion of their values into the database code set, and that a failure anywhere
// leaves nothing allocated.
#include "rt_fixture.h"

#include "core/lvx_env.h"
#include "vlmenv.h"

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

using pairs = std::vector<std::pair<std::string, std::string>>;

// Every name either list may carry, and the locale settings.
const char *const all_names[] = {
    "DBPATH", "DBDATE", "DBMONEY", "DBALSBC", "DBCONNECT", "DBCSCONV", "CLIENT_LOCALE",
    "VELMORTASTACKSIZE", "DBSPACETEMP", "ZQ_DATE", "COLLCHAR", "SLABEL", "SINGLELEVEL",
    "LKNOTIFY", "LOCKDOWN", "NODEFDAC", "DELIMIDENT", "SKINHIBIT", "SKALL", "SKSHOW", "RASHELP",
    "STMT_CACHE", "STMT_CACHE_DEBUG", "VLM_LONGID", "VLM_PAD_VARCHAR", "DB_LOCALE", "DBNLS",
    "LC_CTYPE", "LC_COLLATE", "LC_NUMERIC", "LC_MONETARY", "LC_TIME", "LANG", "LVX8BITFSYS",
    "DBTIME", "DBLANG", "DBMAXPROC", "DBTEMP", "DEBUG", "DUMPCORE", "DUMPDIR", "DUMPMEM",
    "DUMPSHMEM", "GCORE", "VLM_NOZEROMDY", "NOSHMSG", "PSORT_DBTEMP", "PSORT_NPROCS", "TZ", "W1",
    "W2", "NOSORTINDEX", "SORTINDEX", "DBUPSPACE", "SUBQCACHESZ", "NO_KEYFIRST", "NO_KEYSTART",
    "NO_PREDPROMOTE", "NO_SUBQF", "VLM_FLAT_UCSQ", "ANSIOWNER", "UVIEW_CRTTMP", "PDQPRIORITY",
    "VLM_DIRECTIVES", "VLM_DW_OPT", "VLM_NO_OROPT", "VLM_UPDDESC", "OPTCOMPIND", "OPTOFC",
    "VELMORTACONRETRY", "VELMORTACONTIME", "VELMORTAOPCACHE", "ZQ_DATETIME", "ZQ_MATCHES",
    "SQLSTATS", "DBCENTURY", "PLCONFIG", "DBANSIWARN", "CR_LOCKBLOB", "LOCKSSFU", "LIGHT_SCANS",
    "SQL_FROM_DBIMPORT", "PLOAD_LO_PATH", "DBTODAY", "OPT_GOAL", "DEFAULT_ATTACH", "USE_DTENV",
    "TRACECUDRARG", "FORCE_DB_DROP", "DC_SESSION_MAX", "VLM_DEF_TABLE_LOCKMODE",
    "VLM_IMPLICIT_TRANSACTION", "FET_BUF_SIZE",
};

// Copies the two parallel arrays into pairs, with count as the only bound. The order is kept, so
// comparing with an expected vector checks the sequence as well as the contents, and the result
// outlives the list.
pairs entries(const evlist &l)
{
    pairs out;
    for (int32_t i = 0; i < l.count; ++i)
        out.emplace_back(l.names[i], l.values[i]);
    return out;
}

// The runtime with the generated locales reachable and none of the listed settings made.
class EnvLists : public rt_test::Runtime {
protected:
    // VELMORTADIR is not among the listed names, so the loop that clears them leaves it in place.
    // The locale is unbound last, because the values of a bound one would answer lookups ahead of
    // what a test sets.
    void SetUp() override
    {
        Runtime::SetUp();
        if (const char *build = std::getenv("KIT_BUILD_DIR"); build != nullptr)
            env.set("VELMORTADIR", build);
        for (const char *n : all_names)
            env.unset(n);
        unbind_locale();
    }
    void set(const pairs &p)
    {
        for (auto &[n, v] : p)
            env.set(n, v);
    }
};

// Having nothing to send is a success with a count of zero, not an error. After the free both
// array pointers are null, which is the state that a second free relies on.
TEST_F(EnvLists, ServerListIsEmptyWhenNothingIsSet)
{
    evlist l{};
    ASSERT_EQ(_oscsevlist(&l), 0);
    EXPECT_EQ(l.count, 0);
    EXPECT_EQ(_osfreevlist(&l), 0);
    EXPECT_EQ(l.names, nullptr);
    EXPECT_EQ(l.values, nullptr);
}

// One environment and the two lists it should give. A null dbpath stands for a caller that passes
// none, and connect and server are compared in full, so a surplus entry fails as a missing one
// does.
struct list_row {
    const char *why;
    pairs set;
    bool load_locale;          // the client locale is loaded before the list is built
    const char *dbpath;
    pairs connect;             // the connect list expected
    pairs server;              // the server list expected
};

TEST_F(EnvLists, EachListCarriesItsSetNamesInItsOwnOrder)
{
    // In the third row five settings are made, VLM_PAD_VARCHAR first. The connect list still puts
    // DBPATH, taken from the argument, ahead of DBDATE, DELIMIDENT and VLM_PAD_VARCHAR, while
    // DBTIME and FET_BUF_SIZE go to the server list alone. In the row that loads a locale without
    // DBNLS, LC_TIME is set but appears in neither list.
    const std::vector<list_row> rows = {
        {"nothing set: the connect list has DBPATH alone", {}, false, "//srv",
         {{"DBPATH", "//srv"}}, {}},
        {"no DBPATH given: an empty one", {}, false, nullptr, {{"DBPATH", ""}}, {}},
        {"settings come in the lists' order, not the order they were set",
         {{"VLM_PAD_VARCHAR", "1"}, {"DBDATE", "Y4MD-"}, {"FET_BUF_SIZE", "8192"}, {"DBTIME", "%H"},
          {"DELIMIDENT", "y"}},
         false, "/db",
         {{"DBPATH", "/db"}, {"DBDATE", "Y4MD-"}, {"DELIMIDENT", "y"}, {"VLM_PAD_VARCHAR", "1"}},
         {{"DBTIME", "%H"}, {"FET_BUF_SIZE", "8192"}}},
        {"NODEFDAC belongs to both lists", {{"NODEFDAC", "yes"}}, false, "",
         {{"DBPATH", ""}, {"NODEFDAC", "yes"}}, {{"NODEFDAC", "yes"}}},
        {"without a loaded locale the locale settings stay out",
         {{"DB_LOCALE", "en_US.819"}, {"CLIENT_LOCALE", "en_US.1252"}}, false, "",
         {{"DBPATH", ""}, {"CLIENT_LOCALE", "en_US.1252"}}, {}},
        {"a loaded locale without a national level adds DB_LOCALE (and its defaulted client "
         "locale answers the lookup)",
         {{"DB_LOCALE", "en_US.1252"}, {"LC_TIME", "en_US.819"}}, true, "",
         {{"DBPATH", ""}, {"CLIENT_LOCALE", "en_US.CP1252"}, {"DB_LOCALE", "en_US.1252"}}, {}},
        {"a national level adds the national settings that are set",
         {{"DBNLS", "1"}, {"LC_CTYPE", "en_US.819"}, {"LC_COLLATE", "en_US.819"},
          {"LC_NUMERIC", "en_US.819"}, {"LC_MONETARY", "en_US.819"}, {"LC_TIME", "en_US.819"}},
         true, "",
         {{"DBPATH", ""}, {"DBNLS", "1"}, {"LC_CTYPE", "en_US.819"}, {"LC_COLLATE", "en_US.819"},
          {"LC_NUMERIC", "en_US.819"}, {"LC_MONETARY", "en_US.819"}, {"LC_TIME", "en_US.819"}},
         {}},
    };
    for (const list_row &r : rows) {
        SCOPED_TRACE(r.why);
        for (const char *n : all_names)
            env.unset(n);
        set(r.set);
        // Has to follow the settings, because the load reads them, and precede the lists, whose
        // locale entries depend on whether one is loaded.
        if (r.load_locale) {
            ASSERT_EQ(service30(1), 0) << service31();
        }
        evlist c{}, s{};
        ASSERT_EQ(_oscpevlist(&c, r.dbpath, nullptr), 0);
        ASSERT_EQ(_oscsevlist(&s), 0);
        EXPECT_EQ(entries(c), r.connect);
        EXPECT_EQ(entries(s), r.server);
        _osfreevlist(&c);
        _osfreevlist(&s);
        // A locale left loaded would carry over into the next row and add DB_LOCALE or the
        // national settings to lists that should not have them.
        lvx_unload_all();
    }
}

TEST_F(EnvLists, ValuesTravelInTheDatabaseCodeSet)
{
    // A client in code page 1252 and a database in UTF-8: e-acute is one byte on the client.
    set({{"CLIENT_LOCALE", "en_US.1252"}, {"DB_LOCALE", "en_US.utf8"}, {"DBCONNECT", "caf\xE9"},
         {"DBTIME", "\xE9t\xE9"}});
    // The conversion needs both code sets, which are known only once the locale is loaded.
    ASSERT_EQ(service30(1), 0) << service31();
    evlist c{}, s{};
    // The path argument is converted like the settings. The byte E9 becomes C3 A9, so a converted
    // value can be longer than its source: "//h\xE9te" grows from 6 bytes to 7.
    ASSERT_EQ(_oscpevlist(&c, "//h\xE9te", nullptr), 0);
    ASSERT_EQ(_oscsevlist(&s), 0);
    // DB_LOCALE itself is sent as it was set.
    EXPECT_EQ(entries(c), (pairs{{"DBPATH", "//h\xC3\xA9te"}, {"DBCONNECT", "caf\xC3\xA9"},
                                 {"CLIENT_LOCALE", "en_US.1252"}, {"DB_LOCALE", "en_US.utf8"}}));
    // Here 3 bytes become 5, which shows that the server list is converted in the same way as the
    // connect list.
    EXPECT_EQ(entries(s), (pairs{{"DBTIME", "\xC3\xA9t\xC3\xA9"}}));
    _osfreevlist(&c);
    _osfreevlist(&s);
}

// Fails allocations during a build of either list and checks that the count of live allocations
// returns to where it was. The settings give both lists several entries, so a failure can also
// strike when part of a list already exists.
TEST_F(EnvLists, AFailedAllocationFreesThePartialListAndGivesMinusOne)
{
    set({{"CLIENT_LOCALE", "en_US.1252"}, {"DB_LOCALE", "en_US.utf8"}, {"DBDATE", "MDY4/"},
         {"SKALL", "1"}, {"VLM_LONGID", "1"}, {"TZ", "UTC"}, {"OPTOFC", "1"}, {"W2", "x"}});
    ASSERT_EQ(service30(1), 0) << service31();
    // Gives the two builders one signature, so that the same sweep serves both. The lambdas
    // capture nothing and therefore convert to plain function pointers. The connect list's path
    // holds an E9 byte, which brings the conversion into the sweep as well.
    struct builder {
        const char *name;
        int32_t (*build)(evlist *);
    };
    const builder builders[] = {
        {"connect list", [](evlist *l) { return _oscpevlist(l, "//srv/\xE9", nullptr); }},
        {"server list", [](evlist *l) { return _oscsevlist(l); }},
    };
    for (const builder &b : builders) {
        SCOPED_TRACE(b.name);
        evlist warm{};   // the stored settings are read once, before the sweep
        ASSERT_EQ(b.build(&warm), 0);
        _osfreevlist(&warm);
        kit_test::sweep(rt_test::allocation_fault(), [&](kit_test::fault_shot &shot) {
            // Taken anew for each shot and before arming, so that only what this build leaves
            // behind makes a difference.
            long before = rt_test::live.load();
            shot.arm();
            evlist l{};
            int32_t rc = b.build(&l);
            shot.disarm();
            // The build finished without meeting the fault, so it has to succeed with a real list.
            // Freeing that list must bring the count back too, which checks the ordinary path by
            // the same measure.
            if (!shot.fired()) {
                ASSERT_EQ(rc, 0);
                EXPECT_GT(l.count, 1);
                _osfreevlist(&l);
                EXPECT_EQ(rt_test::live.load(), before);
                return;
            }
            EXPECT_EQ(rc, -1);
            // A caller that gets -1 finds an empty list with null arrays, so there is nothing left
            // for it to free and no pointer to released memory.
            EXPECT_EQ(l.count, 0);
            EXPECT_EQ(l.names, nullptr);
            EXPECT_EQ(l.values, nullptr);
            EXPECT_EQ(rt_test::live.load(), before) << "left by a failed build";
        });
    }
}

TEST_F(EnvLists, FreeingIsSafeOnNullAndOnAFreedList)
{
    EXPECT_EQ(_osfreevlist(nullptr), 0);
    evlist l{};
    ASSERT_EQ(_oscpevlist(&l, "x", nullptr), 0);
    EXPECT_EQ(_osfreevlist(&l), 0);
    // The first free has already nulled the arrays and the second finds nothing to do. Cleanup
    // code may therefore free a list without tracking whether that was done before.
    EXPECT_EQ(_osfreevlist(&l), 0);
    // The builders refuse a null list with -1, whereas the free accepts one and returns 0.
    EXPECT_EQ(_oscpevlist(nullptr, "x", nullptr), -1);
    EXPECT_EQ(_oscsevlist(nullptr), -1);
}

} // namespace
