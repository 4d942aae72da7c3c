// Configuration lookup: the order of the sources, each kind of variable, setting variables,
// the once-per-process load of the stored settings and the VELMORTADIR derivation.
#include "core/cfg_getenv.h"

#include "cfgreg.h"
#include "inetlogin.h"
#include "platform/registry.h"
#include "rt_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <latch>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

using opt = std::optional<std::string>;

// Variables the tests set; each test starts with none of them in the environment.
const char *const touched[] = {
    "DBPATH", "DBDATE", "DBTIME", "DELIMIDENT", "DBANSIWARN", "DBMONEY", "DBLANG", "VELMORTADIR",
    "VELMORTASERVER", "VELMORTACONRETRY", "CLIENT_LOCALE", "WIN32USER", "WIN32SERVICE", "WIN32PASS",
    "DBNLS", "LANG", "LC_COLLATE", "LC_CTYPE", "LC_MONETARY", "LC_NUMERIC", "LC_TIME", "VLM_AUTOFREE",
    "VLM_DEFERRED_PREPARE", "BLANK_STRINGS_NOT_NULL", "KIT_TEST_OTHER", "KIT_TEST_PUT", "dbpath",
};

// A null answer becomes an empty optional, while an empty string stays a value. The tests depend
// on telling the two apart, since a variable set to "" still counts as an answer.
opt value_of(const char *v) { return v != nullptr ? opt(v) : std::nullopt; }

// Quoting keeps the three outcomes distinct in a comparison and in its failure message: no value
// gives (none), an empty one gives "", and a value that reads (none) would come out inside quotes.
std::string show(const opt &v) { return v ? "\"" + *v + "\"" : "(none)"; }

// The runtime over a fresh registry directory and a cleared login record.
class Config : public rt_test::Runtime {
protected:
    // The names are cleared and the registry directory is announced before the base class starts
    // the runtime, so nothing it looks up on the way can come from the user's own environment or
    // settings. ASSERT_NE needs a void function, and a failure here makes gtest skip the test
    // body.
    void SetUp() override
    {
        for (const char *name : touched)
            env.unset(name);
        // A writable array and not a pointer to a literal, because mkdtemp replaces the six X
        // characters in place.
        char tmpl[] = "/tmp/velmkit-cfg-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        env.set(PLAT_REGISTRY_DIR_ENV, dir_.c_str());
        // The login record outlives a process detach, so fields written by one test would answer
        // lookups in the next one if they were not zeroed.
        std::memset(fninetlogin(), 0, sizeof(inetlogin));
        rt_test::Runtime::SetUp();
    }

    // The runtime is taken down while its environment and registry directory still exist, and both
    // go afterwards. The error_code form of remove_all reports a failure there instead of throwing
    // out of the teardown.
    void TearDown() override
    {
        rt_test::Runtime::TearDown();
        std::memset(fninetlogin(), 0, sizeof(inetlogin));
        env.restore();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // Detaches and attaches again: the next lookup loads the stored settings anew.
    void restart()
    {
        // Detach has to release whatever the earlier lookups allocated, which is what makes the
        // count on the next line meaningful.
        clientrt_dll_main(RT_PROCESS_DETACH);
        EXPECT_EQ(rt_test::live.load(), 0) << "allocations left after process detach";
        // Zeroed even after a failed check, so that one leak is reported at this restart and not
        // again at each later one.
        rt_test::live.store(0);
        clientrt_dll_main(RT_PROCESS_ATTACH);
        // Installed again after the attach and before a lookup runs, so that the block loaded next
        // is counted and the following restart can check its release.
        rt_test::install_counting_allocator();
    }

    // Stores an environment value of the per-user or per-machine root.
    static void store(plat_hkey root, const char *name, const char *value)
    {
        // Creates the environment key if needed and writes one string value. The size passed
        // includes the terminator, so "CU" is stored as three bytes. A failed ASSERT leaves only
        // this helper; the calling test goes on. A value stored after the settings were loaded is
        // not seen until restart().
        plat_hkey k = nullptr;
        ASSERT_EQ(plat_reg_create_key(root, CFGREG_ENVIRONMENT_KEY, &k), 0);
        ASSERT_EQ(plat_reg_set_value(k, name, PLAT_REG_SZ, value, static_cast<uint32_t>(std::strlen(value) + 1)), 0);
        plat_reg_close_key(k);
    }

    // A missing key or value is no error here, so a row can clear a name whether or not an earlier
    // row stored it.
    static void unstore(plat_hkey root, const char *name)
    {
        plat_hkey k = nullptr;
        if (plat_reg_open_key(root, CFGREG_ENVIRONMENT_KEY, &k) == 0) {
            plat_reg_delete_value(k, name);
            plat_reg_close_key(k);
        }
    }

    // Copies the answer into a string of its own, so a result held by a test does not change when
    // the record is rewritten or the runtime restarted.
    static opt get(const char *name) { return value_of(vlm_getenv(name)); }

    // Empty if mkdtemp failed, in which case remove_all in the teardown finds nothing to delete.
    std::string dir_;
};

const plat_hkey HKCU = PLAT_HKEY_CURRENT_USER;
const plat_hkey HKLM = PLAT_HKEY_LOCAL_MACHINE;

// Builds up the sources from scratch for each row and asks once. The per-user and per-machine
// settings are alternatives and not a chain: DEFAULT_USER_SETTING picks one of them, and a name
// missing from the chosen one is not looked for in the other.
TEST_F(Config, SourcesAreAskedInOrder)
{
    // An empty optional leaves that source without the variable, while "" sets it to an empty
    // text. The default_user column is the DEFAULT_USER_SETTING value written under the per-user
    // root.
    struct row {
        const char *what;
        const char *name;
        opt env, record, user, machine, default_user;
        opt want;
    };
    const char *D = "DBPATH";
    // For example, "user" and "mach" stored together give "user" with the choice "CU", but "mach"
    // with "cu", "LM" or no choice. With "CU" and only "mach" stored, the answer is no value.
    const std::vector<row> rows = {
        {"the environment first", D, "env", "rec", "user", "mach", "CU", "env"},
        {"even when empty", D, "", "rec", "user", "mach", "CU", ""},
        {"then the login record", D, {}, "rec", "user", "mach", "CU", "rec"},
        {"then the per-user settings", D, {}, {}, "user", "mach", "CU", "user"},
        {"per user chosen, none stored there", D, {}, {}, {}, "mach", "CU", {}},
        {"no choice: per machine", D, {}, {}, "user", "mach", {}, "mach"},
        {"another choice: per machine", D, {}, {}, "user", "mach", "LM", "mach"},
        {"the choice is exact", D, {}, {}, "user", "mach", "cu", "mach"},
        {"no source", D, {}, {}, {}, {}, "CU", {}},
        {"a name outside the table: environment", "KIT_TEST_OTHER", "other", {}, {}, {}, {}, "other"},
        {"a name outside the table is never stored", "KIT_TEST_OTHER", {}, {}, "user", "mach", "CU", {}},
        {"names of the table without case", "dbpath", {}, "rec", {}, {}, {}, "rec"},
    };
    for (const auto &r : rows) {
        // The stored settings are loaded once per attach. Without a restart, the rows after the
        // first would be answered from what the first one loaded.
        restart();
        std::memset(fninetlogin(), 0, sizeof(inetlogin));
        env.unset(r.name);
        unstore(HKCU, r.name);
        unstore(HKLM, r.name);
        // The choice lives under its own name, so it needs its own removal; a "CU" left by one row
        // would turn the rows that test a missing choice.
        unstore(HKCU, "DEFAULT_USER_SETTING");
        if (r.env)
            env.set(r.name, r.env->c_str());
        // The record column goes to the dbpath field whatever name the row asks for, which fits
        // because the rows that fill it ask for DBPATH or dbpath.
        if (r.record)
            std::strcpy(fninetlogin()->dbpath, r.record->c_str());
        if (r.user)
            store(HKCU, r.name, r.user->c_str());
        if (r.machine)
            store(HKLM, r.name, r.machine->c_str());
        if (r.default_user)
            store(HKCU, "DEFAULT_USER_SETTING", r.default_user->c_str());
        EXPECT_EQ(show(get(r.name)), show(r.want)) << r.what;
        // The next row may use another name, and its own unset would then not remove this one.
        env.unset(r.name);
    }
}

// Runs the same names in two passes, first with a cleared record so that the stored settings
// answer, then with fields filled in so that the record hides them. The stored values have to be
// in place before the first lookup, since that one loads them.
TEST_F(Config, EachKindOfVariable)
{
    // Without this choice the per-machine root would be read and the values below would not be
    // found.
    store(HKCU, "DEFAULT_USER_SETTING", "CU");
    store(HKCU, "DBTIME", "%H:%M");
    store(HKCU, "WIN32SERVICE", "svc-stored");
    store(HKCU, "DELIMIDENT", "Y");
    store(HKCU, "DBANSIWARN", "yes");
    store(HKCU, "CLIENT_LOCALE", "de_de.8859-1");
    store(HKCU, "DBDATE", "Y4MD-");
    store(HKCU, "VELMORTASERVER", "stored_server");
    store(HKCU, "WIN32USER", "stored_user");
    store(HKCU, "WIN32PASS", "secret");
    inetlogin *rec = fninetlogin();

    struct row {
        const char *what;
        const char *name;
        opt want;
    };
    // Flags are reduced to one lower-case letter: the stored "Y" and "yes" are both answered as
    // "y". Names that may come from the record alone give no value here although one is stored.
    const row stored_only[] = {
        {"text from the stored settings", "DBTIME", "%H:%M"},
        {"record-only ignores the stored settings", "WIN32SERVICE", {}},
        {"flag from the stored settings", "DELIMIDENT", "y"},
        {"one-byte flag from the stored settings", "DBANSIWARN", "y"},
        {"pointer from the stored settings", "CLIENT_LOCALE", "de_de.8859-1"},
        {"two-form from the stored settings", "DBDATE", "Y4MD-"},
        {"two-form server from the stored settings", "VELMORTASERVER", "stored_server"},
        {"record-only two-form ignores the stored settings", "WIN32USER", {}},
        {"a stored password is never answered", "WIN32PASS", {}},
    };
    for (const auto &r : stored_only)
        EXPECT_EQ(show(get(r.name)), show(r.want)) << r.what;

    // The record answers first.
    std::strcpy(rec->dbtime, "%H.%M");
    std::strcpy(rec->win32service, "svc");
    // An N in the record is a decision and not a gap: the lookup ends there with no value, and the
    // stored Y is not consulted.
    rec->delimident[0] = 'n';
    rec->dbansiwarn = 'N';
    // This field is a pointer and not a buffer, so the record refers to the text itself. A literal
    // lives long enough for that.
    rec->client_locale = "en_us.1252";
    std::strcpy(rec->dbdate, "DMY4/");
    std::strcpy(rec->win32user, "long_user");
    const row recorded[] = {
        {"text", "DBTIME", "%H.%M"},
        {"record-only", "WIN32SERVICE", "svc"},
        {"flag N hides the stored Y", "DELIMIDENT", {}},
        {"one-byte flag N hides the stored y", "DBANSIWARN", {}},
        {"pointer", "CLIENT_LOCALE", "en_us.1252"},
        {"two-form long field", "DBDATE", "DMY4/"},
        {"record-only two-form long field", "WIN32USER", "long_user"},
    };
    for (const auto &r : recorded)
        EXPECT_EQ(show(get(r.name)), show(r.want)) << r.what;

    // A short field comes before its long field; a flag byte other than Y/N falls through.
    std::strcpy(rec->dbdate_short, "MDY2");
    std::strcpy(rec->win32user_short, "short");
    rec->delimident[0] = 'x';
    EXPECT_EQ(show(get("DBDATE")), show("MDY2"));
    EXPECT_EQ(show(get("WIN32USER")), show("short"));
    EXPECT_EQ(show(get("DELIMIDENT")), show("y"));
    // A record field without its terminator is not read past its end.
    std::memset(rec->dbtime, 'x', sizeof rec->dbtime);
    EXPECT_EQ(show(get("DBTIME")), show("%H:%M"));

    // Starts at -1 so that a lookup which leaves the flag unwritten cannot pass for one that
    // reports 0. The flag tells a name outside the table from a known one, which the null result
    // alone would not.
    int32_t found = -1;
    EXPECT_EQ(cfgvar_lookup("KIT_TEST_OTHER", &found), nullptr);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(value_of(cfgvar_lookup("dbdate", &found)), opt("MDY2"));
    EXPECT_EQ(found, 1);
    env.set("DBTIME", "env wins");
    // The dbtime field is still filled without a terminator, so the record has nothing to offer
    // either and the stored value answers.
    EXPECT_EQ(show(value_of(cfg_stored_getenv("DBTIME"))), show("%H:%M")) << "the stored lookup skips the environment";
}

// The rows share one record and run in order, so a refused setting can be checked by finding the
// earlier value still there. The last row, for instance, reads back the "1" that the row before it
// put into the environment.
TEST_F(Config, SettingVariables)
{
    // The values are read back through the lookup, which a bound context would answer first.
    unbind_locale();
    inetlogin *rec = fninetlogin();
    // Gives the refused 19-character value something to leave intact.
    std::strcpy(rec->dbmoney, "prev");
    // The field is 19 bytes wide with its terminator: 18 characters fit, 19 do not.
    const std::string money18(18, 'M'), money19(19, 'M');
    // Named strings, because the rows keep only their c_str() pointers and temporaries would be
    // gone before the loop runs.
    const std::string set18 = "DBMONEY=" + money18, set19 = "DBMONEY=" + money19;
    // A null name means there is nothing to read back. The after column is what the lookup gives
    // once the call has returned, whether it was accepted or refused.
    struct row {
        const char *what;
        const char *text;
        int32_t rc;
        const char *name;
        opt after;
    };
    const row rows[] = {
        {"null", nullptr, -1, nullptr, {}},
        {"empty", "", -1, nullptr, {}},
        {"as long as the width", set19.c_str(), -1, "DBMONEY", "prev"},
        {"one shorter than the width", set18.c_str(), 0, "DBMONEY", money18},
        {"a flag that is not Y/N", "DELIMIDENT=maybe", -1, "DELIMIDENT", {}},
        {"a flag takes its first character", "DELIMIDENT=Yes", 0, "DELIMIDENT", "y"},
        {"an empty one-byte flag is N", "DBANSIWARN=", 0, "DBANSIWARN", {}},
        {"names without case", "dblang=msgs", 0, "DBLANG", "msgs"},
        {"a text of four bytes is refused", "VELMORTACONRETRY=1234", -1, "VELMORTACONRETRY", {}},
        {"three bytes fit", "VELMORTACONRETRY=123", 0, "VELMORTACONRETRY", "123"},
        {"a record-only variable", "WIN32SERVICE=svc", 0, "WIN32SERVICE", "svc"},
        {"another name goes to the environment", "KIT_TEST_PUT=1", 0, "KIT_TEST_PUT", "1"},
        {"the environment refuses a text without '='", "KIT_TEST_PUT", -1, "KIT_TEST_PUT", "1"},
    };
    for (const auto &r : rows) {
        EXPECT_EQ(vlm_putenv(r.text), r.rc) << r.what;
        if (r.name != nullptr) {
            EXPECT_EQ(show(get(r.name)), show(r.after)) << r.what;
        }
    }
    // Read from the record directly, since the lookup answers "no value" both for a flag of N and
    // for one that was not set.
    EXPECT_EQ(rec->dbansiwarn, 'n');
    EXPECT_EQ(std::getenv("DBMONEY"), nullptr) << "known variables stay out of the environment";

    // A locale name points into the caller's text; an empty value clears it.
    static const char locale_text[] = "CLIENT_LOCALE=fr_fr.8859-1";
    ASSERT_EQ(vlm_putenv(locale_text), 0);
    // No copy is made: the field points 14 bytes into locale_text, just past the equals sign. The
    // text therefore has to live as long as the record refers to it, which is why it is static.
    EXPECT_EQ(rec->client_locale, locale_text + std::strlen("CLIENT_LOCALE="));
    EXPECT_EQ(show(get("CLIENT_LOCALE")), show("fr_fr.8859-1"));
    ASSERT_EQ(vlm_putenv("CLIENT_LOCALE="), 0);
    EXPECT_EQ(rec->client_locale, nullptr);

    // cfg_setenv keeps its text (freed at detach: the fixture checks nothing is left).
    EXPECT_EQ(cfg_setenv("DB_LOCALE", "en_us.utf8"), 0);
    EXPECT_EQ(show(get("DB_LOCALE")), show("en_us.utf8"));
    // A value that does not fit is reported as -2 here, where vlm_putenv gives -1 for the same
    // text. In both cases the 18-character value set before stays.
    EXPECT_EQ(cfg_setenv("DBMONEY", money19.c_str()), -2);
    EXPECT_EQ(show(get("DBMONEY")), show(money18));
}

TEST_F(Config, DbdateSetThroughPutenvIsReadBack)
{
    inetlogin *rec = fninetlogin();
    // A filled short field would be asked before the long one, so a setting that wrote only the
    // long field would read back as "MDY4". The put has to empty the short field as well.
    std::strcpy(rec->dbdate_short, "MDY4");
    store(HKLM, "DBDATE", "DMY2/");
    ASSERT_EQ(vlm_putenv("DBDATE=Y4MD-"), 0);
    EXPECT_EQ(rec->dbdate_short[0], '\0');
    EXPECT_STREQ(rec->dbdate, "Y4MD-");
    EXPECT_EQ(show(get("DBDATE")), show("Y4MD-"));
    // 256 characters exceed what the long field takes. The refusal must leave both fields as they
    // were, so the earlier value is still read below.
    const std::string too_long = "DBDATE=" + std::string(256, 'D');
    EXPECT_EQ(vlm_putenv(too_long.c_str()), -1);
    EXPECT_EQ(show(get("DBDATE")), show("Y4MD-"));
}

TEST_F(Config, EmptyDelimidentHidesAStoredY)
{
    store(HKLM, "DELIMIDENT", "Y");
    // Proves that the stored Y is loaded and visible beforehand, so that the later lack of a value
    // can only come from the record.
    EXPECT_EQ(show(get("DELIMIDENT")), show("y"));
    ASSERT_EQ(vlm_putenv("DELIMIDENT="), 0);
    // An empty value is written as an explicit "n". Leaving the field blank would let the lookup
    // fall through to the stored Y.
    EXPECT_STREQ(fninetlogin()->delimident, "n");
    EXPECT_EQ(show(get("DELIMIDENT")), show(std::nullopt));
}

// Atomic because the racing threads may allocate at the same moment.
std::atomic<int> g_block_allocations{0};

// Recognises the stored-settings block by its size, that of a login record, and passes each
// request on to the fixture's allocator so that the count of live allocations stays right.
void *block_counting_malloc(size_t n)
{
    if (n == sizeof(inetlogin))
        g_block_allocations.fetch_add(1);
    return rt_test::counting_malloc(n);
}

TEST_F(Config, StoredSettingsLoadOnceAcrossRacingThreads)
{
    store(HKLM, "DBPATH", "/stored");
    // Put in place before the first lookup, which is the one that loads. The counter is zeroed
    // afterwards so that it covers the race alone.
    _velmcexp(32, reinterpret_cast<void *>(&block_counting_malloc), 0);
    g_block_allocations.store(0);
    constexpr int threads = 8;
    // Holds each thread until the eighth has arrived, so that the first lookups overlap instead of
    // the first thread finishing the load before the others start.
    std::latch start(threads);
    std::atomic<int> right{0};
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i)
        pool.emplace_back([&] {
            start.arrive_and_wait();
            if (show(get("DBPATH")) == show("/stored"))
                right.fetch_add(1);
        });
    for (auto &t : pool)
        t.join();
    // The count of blocks alone would not do: a thread that found the load under way and went on
    // without waiting would get no value and be missing here.
    EXPECT_EQ(right.load(), threads);
    EXPECT_EQ(g_block_allocations.load(), 1) << "one stored-settings block for the process";
}

// A load that runs out of memory keeps nothing: the lookup that met the shortage answers
// from the record alone, and the next one loads, so a shortage of the moment does not leave
// the stored settings empty for the rest of the process.
TEST_F(Config, LoadRunsAgainAfterMemoryRanShort)
{
    store(HKLM, "DBPATH", "/stored");
    store(HKLM, "CLIENT_LOCALE", "en_US.1252");   // a pointer value: the block grows for it
    // With these answered by the environment the thread's first block reads nothing stored.
    env.set("VLM_AUTOFREE", "x");
    env.set("VLM_DEFERRED_PREPARE", "x");
    env.set("BLANK_STRINGS_NOT_NULL", "x");
    // So are the settings that binding the client locale reads.
    for (const char *name : {"DBNLS", "LVX8BITFSYS", "DBMONEY", "ZQ_PATH", "LVXLOG", "LVXDEBUG",
                             "DBDATE", "ZQ_DATE", "DBCENTURY", "ZQ_DATETIME", "USE_DTENV",
                             "DBTODAY"})
        env.set(name, "");
    env.set("CLIENT_LOCALE", "en_US.1252");
    env.set("DB_LOCALE", "en_US.1252");
    if (const char *build = std::getenv("KIT_BUILD_DIR"); build != nullptr)
        env.set("VELMORTADIR", build);
    // Each shot needs a fresh start, because a load that succeeded in an earlier one would be kept
    // and leave nothing to allocate.
    kit_test::sweep(rt_test::allocation_fault(), [&](kit_test::fault_shot &shot) {
        restart();
        // Builds the thread's control blocks before the fault is armed, so that the shortage
        // strikes in the lookup and not in this setup.
        ASSERT_NE(CheckAlltcbInit(), nullptr);
        std::strcpy(fninetlogin()->dbtime, "rec");
        shot.arm();
        const opt first = get("DBPATH");
        // Taken before the next lookup, which may itself load the settings and so end the
        // shortage.
        const bool short_of_memory = cfg_stored_settings_short();
        const opt record = get("DBTIME");
        // Disarmed before the checks, as the lookup further down has to be able to load.
        shot.disarm();
        EXPECT_EQ(show(record), show("rec")) << "the record answers whatever the load gives";
        // A shot that did not fire means that the load got through undisturbed, and the first
        // lookup must then already give the stored value.
        if (shot.fired()) {
            EXPECT_EQ(show(first), show(std::nullopt)) << "no memory: the record alone answers";
            EXPECT_TRUE(short_of_memory);
        } else {
            EXPECT_EQ(show(first), show("/stored"));
        }
        EXPECT_EQ(show(get("DBPATH")), show("/stored")) << "the next lookup loads";
        EXPECT_FALSE(cfg_stored_settings_short());
    });
}

TEST_F(Config, ConfigurationMutexThatCannotBeTakenGivesNoValue)
{
    store(HKLM, "DBPATH", "/stored");
    std::strcpy(fninetlogin()->dbtime, "rec");
    env.set("KIT_TEST_OTHER", "env");
    // Done before arming, so that a wait during the thread's setup cannot use up one of the
    // failures meant for the lookups.
    ASSERT_NE(CheckAlltcbInit(), nullptr);
    // Two waits fail: the first DBTIME lookup and the first DBPATH lookup take one each. The
    // environment lookup between them uses none, or DBPATH would already succeed.
    plat_fault_arm(PLAT_FAULT_MUTEX_WAIT, 0, 2);
    EXPECT_EQ(show(get("DBTIME")), show(std::nullopt));
    EXPECT_EQ(show(get("KIT_TEST_OTHER")), show("env")) << "the environment answers before the mutex";
    EXPECT_EQ(show(get("DBPATH")), show(std::nullopt));
    // The failure leaves nothing behind: with the mutex available again the same names give the
    // record's and the stored value.
    EXPECT_EQ(show(get("DBTIME")), show("rec"));
    EXPECT_EQ(show(get("DBPATH")), show("/stored"));
}

TEST_F(Config, CorruptOrUnreadableHivesGiveEmptyStoredSettings)
{
    store(HKLM, "DBPATH", "/machine");
    char path[4096];
    ASSERT_GT(plat_reg_hive_file(HKLM, path, sizeof path), 0u);
    // Appended after the valid DBPATH entry, so the test shows that one bad line discards the
    // whole hive and not just what follows it.
    FILE *f = std::fopen(path, "a");
    ASSERT_NE(f, nullptr);
    std::fputs("[broken\n", f);
    std::fclose(f);
    const auto before = fs::file_size(path);
    std::strcpy(fninetlogin()->dbtime, "rec");
    EXPECT_EQ(show(get("DBPATH")), show(std::nullopt));
    EXPECT_EQ(show(get("DBTIME")), show("rec")) << "the record still answers";
    // Reading a damaged hive must not rewrite or truncate it, which would lose the entries still
    // in it.
    EXPECT_EQ(fs::file_size(path), before);

    // Needed because the empty result of the first load is kept. The record is not cleared by
    // this, so dbtime still holds "rec" afterwards.
    restart();
    fs::remove(path);
    // A directory in the file's place fails to read even for root, which a change of mode would
    // not achieve.
    fs::create_directory(path);   // cannot be read as a file
    EXPECT_EQ(show(get("DBPATH")), show(std::nullopt));
    EXPECT_EQ(show(get("DBTIME")), show("rec"));
}

TEST_F(Config, InstallationDirectoryOfAProgram)
{
    struct row {
        const char *exe;
        opt want;
    };
    // The program's directory must be named exactly bin or lib, in either case, and the answer is
    // its parent. So "rabin" does not match, "/opt/kit/bin" is taken as a program called bin
    // inside kit, and "/bin/prog" gives "/" and not an empty text.
    const row rows[] = {
        {"/opt/kit/bin/prog", "/opt/kit"},
        {"/opt/kit/lib/libclientrt.so", "/opt/kit"},
        {"/opt/kit/BIN/prog", "/opt/kit"},
        {"/opt/kit/Lib/prog", "/opt/kit"},
        {"/opt/kit/tools/prog", {}},
        {"/opt/kit/rabin/prog", {}},
        {"/opt/kit/bin", {}},
        {"/bin/prog", "/"},
        {"prog", {}},
        {"", {}},
    };
    for (const auto &r : rows) {
        // Filled beforehand so that a failed call which wrote something into the buffer would
        // show.
        char out[64] = "untouched";
        bool ok = cfg_installation_dir(r.exe, out, sizeof out);
        EXPECT_EQ(ok ? opt(out) : std::nullopt, r.want) << r.exe;
        if (!ok) {
            EXPECT_STREQ(out, "untouched") << r.exe;
        }
    }
    // The parent "/opt/kitkit" needs 12 bytes with its terminator and only 8 are there. The call
    // refuses instead of cutting the path short.
    char small[8] = "same";
    EXPECT_FALSE(cfg_installation_dir("/opt/kitkit/bin/prog", small, sizeof small));
    EXPECT_STREQ(small, "same") << "a directory that does not fit derives nothing";
}

TEST_F(Config, VelmortadirFromTheRunningProgram)
{
    // This test program lives in the build tree's bin/.
    const fs::path exe = fs::canonical("/proc/self/exe");
    // The derivation needs a bin directory above the program. If the build put the test elsewhere,
    // the next check would fail for a reason that has nothing to do with the lookup.
    ASSERT_EQ(exe.parent_path().filename(), "bin");
    EXPECT_EQ(show(get("VELMORTADIR")), show(exe.parent_path().parent_path().string()));

    struct row {
        const char *what;
        opt env, record, stored;
        opt want;
    };
    const row rows[] = {
        {"the environment names it", "/from/env", {}, {}, "/from/env"},
        {"the record names it", {}, "/from/record", {}, "/from/record"},
        {"the stored settings name it", {}, {}, "/from/store", "/from/store"},
    };
    for (const auto &r : rows) {
        restart();
        // The lookup above had no source and derived a directory; one kept in the record would
        // answer ahead of the stored settings.
        std::memset(fninetlogin(), 0, sizeof(inetlogin));
        env.unset("VELMORTADIR");
        unstore(HKLM, "VELMORTADIR");
        if (r.env)
            env.set("VELMORTADIR", r.env->c_str());
        if (r.record)
            std::strcpy(fninetlogin()->velmortadir, r.record->c_str());
        if (r.stored)
            store(HKLM, "VELMORTADIR", r.stored->c_str());
        EXPECT_EQ(show(get("VELMORTADIR")), show(r.want)) << r.what;
        env.unset("VELMORTADIR");
        // The field is read directly and an empty one counts as no value. It may hold only what
        // the row itself put there, so for the environment and stored rows it has to be empty
        // still.
        EXPECT_EQ(show(value_of(fninetlogin()->velmortadir[0] ? fninetlogin()->velmortadir : nullptr)),
                  show(r.record)) << r.what << ": nothing is derived over a set value";
    }
}

// Under DBNLS a category that is set but empty takes its value from LANG, or en_US.1252 without
// it. The load writes the result into the record, so the fields are read there and not through the
// lookup.
TEST_F(Config, NationalClassesFillEmptyLocaleCategories)
{
    struct row {
        const char *what;
        opt lang;
        const char *want;
    };
    const row rows[] = {{"LANG given", "de_DE.1252", "de_DE.1252"}, {"no LANG", {}, "en_US.1252"}};
    for (const auto &r : rows) {
        restart();
        std::memset(fninetlogin(), 0, sizeof(inetlogin));
        env.set("DBNLS", "1");
        env.set("LC_CTYPE", "");
        if (r.lang)
            env.set("LANG", r.lang->c_str());
        else
            env.unset("LANG");
        get("DBPATH");   // runs the load
        EXPECT_STREQ(fninetlogin()->lc_ctype, r.want) << r.what;
        EXPECT_STREQ(fninetlogin()->lc_time, "") << r.what << ": an unset category stays unset";
    }
}

TEST_F(Config, PasswordsStayInThePrivateUserHive)
{
    store(HKCU, "WIN32PASS", "secret");
    store(HKCU, "DBPATH", "/user");
    store(HKLM, "WIN32PASS", "machine-secret");
    char path[4096];
    ASSERT_GT(plat_reg_hive_file(HKCU, path, sizeof path), 0u);

    char buf[32] = "";
    uint32_t size = sizeof buf;
    // The size goes in as the room in the buffer and can come back as the length, so it is set
    // again before each call.
    EXPECT_EQ(VelmRegGetEnv(HKCU, "WIN32PASS", buf, &size), 0);
    EXPECT_STREQ(buf, "secret");
    // Opens the file to reading by group and others. That alone turns the password's answer into a
    // refusal, while DBPATH from the same file is still given.
    chmod(path, 0644);
    // Wipes the password read above, so that the check below sees only what the refused call
    // wrote.
    buf[0] = '\0';
    size = sizeof buf;
    EXPECT_EQ(VelmRegGetEnv(HKCU, "WIN32PASS", buf, &size), PLAT_ERROR_ACCESS_DENIED);
    EXPECT_STREQ(buf, "") << "a hive others may read yields no password";
    size = sizeof buf;
    EXPECT_EQ(VelmRegGetEnv(HKCU, "DBPATH", buf, &size), 0) << "other values are still read";
    size = sizeof buf;
    // The per-machine root refuses the password although it is stored there and this test did not
    // change that file's mode.
    EXPECT_EQ(VelmRegGetEnv(HKLM, "WIN32PASS", buf, &size), PLAT_ERROR_ACCESS_DENIED);
}

} // namespace
