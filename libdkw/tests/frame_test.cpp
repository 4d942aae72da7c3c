// The library frame: initialisation once per process, a runtime that cannot be reached, the
// thread context from any first call, the defaults and parameters, the version text, the
// user name and the entry points without work.
#include "dkw_fixture.h"

#include <thread>

#include "env_guard.h"
#include "platform/fault.h"
#include "platform/process_info.h"

namespace {

using dkw_test::dkw_fixture;
using dkw_test::seen;

// The tests call the library from an uninitialised state and look at what the first call sets up:
// defaults for the process and a context for each thread. The runtime double supplies the
// environment and the failures, and a platform fault takes away the thread slot. Many calls
// initialise the library themselves, so the order of calls within a test matters, and several
// tests use a second thread to get a fresh context.
class DkwFrame : public dkw_fixture {};

// The expected name is asked of the platform, so the tests hold under whatever account runs them.
std::string user_name()
{
    char buf[256] = {};
    plat_user_name(buf, sizeof buf);
    return buf;
}

TEST_F(DkwFrame, InitialisesOnceAndKeepsTheFirstDefaults)
{
    // This environment belongs to the runtime double, not to the process. The first initialisation
    // takes "first" from it; the second returns 1 and does not read the changed value.
    rt->env["VELMORTASERVER"] = "first";
    EXPECT_EQ(tq_init_library(0), 0);
    rt->env["VELMORTASERVER"] = "second";
    EXPECT_EQ(tq_init_library(0), 1);
    EXPECT_STREQ(tq_sysname(nullptr), "first");
    // Every call clears the runtime's status first.
    EXPECT_GE(rt->seterr_calls.size(), 2u);
    EXPECT_EQ(rt->seterr_calls.back(), 0);
}

TEST_F(DkwFrame, ARuntimeThatReportsAnErrorFailsEveryEntryThatInitialises)
{
    // Each entry below tries to initialise and fails in its own way: -1 for a status, null for a
    // pointer, and 0 from the call that steps through names.
    rt->init_fails = true;
    EXPECT_EQ(tq_init_library(0), -1);
    EXPECT_EQ(tq_sysname(nullptr), nullptr);
    EXPECT_EQ(tq_register_callback(nullptr, 0, &dkw_test::record_event, nullptr, nullptr), nullptr);
    EXPECT_EQ(tq_add_callback(6, nullptr, nullptr), -1);
    tq_parameter_info p{};
    EXPECT_EQ(tq_get_parameter_info(&p), -1);
    long handle = 0;
    char buf[16];
    EXPECT_EQ(tq_get_next_sysname(&handle, buf, sizeof buf), 0);
    EXPECT_TRUE(seen().empty()) << "no callback runs for it";
}

TEST_F(DkwFrame, AThreadWhoseFirstCallDisablesCallbacksHasItsOwnContext)
{
    // A new thread is used because its first library call has to be the one that disables
    // callbacks, before anything has initialised the library.
    std::thread t([] {
        EXPECT_EQ(tq_disable_callbacks(), 0);
        EXPECT_EQ(tq_call_callback(nullptr, 6, const_cast<char *>("lost")), 0);
        tq_parameter_info p{};
        // The first initialisation of the process turns this thread's callbacks on again.
        EXPECT_EQ(tq_init_library(0), 0);
        ASSERT_EQ(tq_get_parameter_info(&p), 0);
        EXPECT_EQ(p.callbacks_enabled, 1);
        // This time the setting stays: the library is already initialised, so the parameter call
        // that follows does not turn callbacks on again.
        tq_disable_callbacks();
        ASSERT_EQ(tq_get_parameter_info(&p), 0);
        EXPECT_EQ(p.callbacks_enabled, 0);
    });
    t.join();
    tq_parameter_info mine{};
    ASSERT_EQ(tq_get_parameter_info(&mine), 0);
    EXPECT_EQ(mine.callbacks_enabled, 1) << "another thread's setting is its own";
}

TEST_F(DkwFrame, ParametersBelongToTheCallingThread)
{
    tq_parameter_info off{0, 1};
    ASSERT_EQ(tq_set_parameter_info(&off), 0);
    tq_parameter_info p{};
    ASSERT_EQ(tq_get_parameter_info(&p), 0);
    EXPECT_EQ(p.callbacks_enabled, 0);
    EXPECT_EQ(p.pointer_checks_enabled, 1);
    // A new thread starts with callbacks on and pointer checks off, the opposite of what the
    // caller has just set in both fields, so a leak of either one would show.
    std::thread([] {
        tq_parameter_info q{};
        ASSERT_EQ(tq_get_parameter_info(&q), 0);
        EXPECT_EQ(q.callbacks_enabled, 1);
        EXPECT_EQ(q.pointer_checks_enabled, 0);
    }).join();
    tq_parameter_info on{1, 0};
    ASSERT_EQ(tq_set_parameter_info(&on), 0);
    ASSERT_EQ(tq_get_parameter_info(&p), 0);
    EXPECT_EQ(p.callbacks_enabled, 1);
    EXPECT_EQ(p.pointer_checks_enabled, 0);
}

TEST_F(DkwFrame, TheSystemNameBeforeAndAfterANewOne)
{
    const struct {
        const char *what;
        const char *env;   // VELMORTASERVER, or null for unset
        const char *first;
    } cases[] = {
        {"unset", nullptr, "default"},
        {"set", "ol_stores", "ol_stores"},
        {"longer than the buffer", "a_server_name_of_forty_characters_long_", "a_server_name_of_forty_characters"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The next call then initialises again and reads the environment anew; otherwise the name
        // from the case before would remain.
        tq_cleanup();
        rt->env.clear();
        // A null leaves the variable out of the map altogether, which is not the same as an empty
        // value.
        if (c.env != nullptr)
            rt->env["VELMORTASERVER"] = c.env;
        const char *got = tq_sysname(nullptr);
        ASSERT_NE(got, nullptr);
        // The longest name in the table has 33 characters here and is cut to 31, ending in
        // "characte".
        EXPECT_EQ(std::string(got), std::string(c.first).substr(0, 31)) << "at most 31 characters and a terminator";
        // Setting a name returns the one it replaces, so this call checks the old value and the
        // next one the new.
        EXPECT_STREQ(tq_sysname("newsrv"), std::string(c.first).substr(0, 31).c_str()) << "the old name";
        EXPECT_STREQ(tq_sysname(nullptr), "newsrv");
    }
}

TEST_F(DkwFrame, DefaultDatabaseInformationIsTheUserAndTakesCopies)
{
    tq_database_info d{};
    ASSERT_EQ(tq_get_default_database_info(&d), 0);
    ASSERT_NE(d.user_name, nullptr);
    EXPECT_EQ(std::string(d.user_name), user_name());
    ASSERT_NE(d.database_name, nullptr);
    EXPECT_STREQ(d.database_name, d.user_name);
    // The addresses are compared, not the texts: the two fields hold equal text in separate
    // storage, so replacing one cannot disturb the other.
    EXPECT_NE(d.database_name, d.user_name) << "two copies";
    EXPECT_EQ(d.password, nullptr);

    // A writable array, changed after the call: had the library kept the pointer, the password
    // would read back as "Xw1".
    char pw[] = "pw1";
    tq_database_info change{nullptr, nullptr, pw};
    ASSERT_EQ(tq_set_default_database_info(&change), 0);
    pw[0] = 'X';
    ASSERT_EQ(tq_get_default_database_info(&d), 0);
    EXPECT_STREQ(d.password, "pw1") << "a copy is kept";
    EXPECT_EQ(std::string(d.user_name), user_name()) << "null fields keep their value";
    // A stored text given back is kept as it is.
    ASSERT_EQ(tq_set_default_database_info(&d), 0);
    // The record just given back held pointers to the library's own texts. A setter that freed its
    // old text before looking at the new one would lose the password here.
    tq_database_info again{};
    ASSERT_EQ(tq_get_default_database_info(&again), 0);
    EXPECT_STREQ(again.password, "pw1");
}

TEST_F(DkwFrame, DefaultConnectionInformationChangesOnlyWhatIsGiven)
{
    rt->env["VELMORTASERVER"] = "start";
    char srv[] = "other";
    char loc[] = "en_us.8859-1";
    // The steps build on each other and cannot be reordered. The port 1526 of the first goes to 0
    // when the second names a server, and the 9088 of the third must survive the -1 of the fourth.
    const struct {
        const char *what;
        tq_connection_info in;
        const char *server;
        int32_t port;
        const char *locale;
    } steps[] = {
        {"a port alone", {nullptr, 1526, nullptr, 0, 0}, "start", 1526, nullptr},
        {"a server resets the port", {srv, 0, nullptr, 0, 0}, "other", 0, nullptr},
        {"port and locale", {nullptr, 9088, loc, 7, 7}, "other", 9088, "en_us.8859-1"},
        {"a port of -1 changes nothing", {nullptr, -1, nullptr, 0, 0}, "other", 9088, "en_us.8859-1"},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.what);
        tq_connection_info in = s.in;
        ASSERT_EQ(tq_set_default_connection_info(&in), 0);
        tq_connection_info out{};
        ASSERT_EQ(tq_get_default_connection_info(&out), 0);
        EXPECT_STREQ(out.server_name, s.server);
        EXPECT_EQ(out.server_port, s.port);
        EXPECT_STREQ(out.locale, s.locale);
        // The third step passes 7 in the reserved fields; what comes back is still 0.
        EXPECT_EQ(out.reserved1, 0);
    }
}

TEST_F(DkwFrame, ANullRecordIsRefusedByEachRecordCall)
{
    ASSERT_NE(record_thread_events(), nullptr);
    // Lambdas without captures convert to plain function pointers, so calls that take different
    // record types fit in one table.
    const struct {
        const char *what;
        int32_t (*call)();
    } calls[] = {
        {"get parameters", [] { return tq_get_parameter_info(nullptr); }},
        {"set parameters", [] { return tq_set_parameter_info(nullptr); }},
        {"get connection", [] { return tq_get_default_connection_info(nullptr); }},
        {"set connection", [] { return tq_set_default_connection_info(nullptr); }},
        {"get database", [] { return tq_get_default_database_info(nullptr); }},
        {"set database", [] { return tq_set_default_database_info(nullptr); }},
    };
    for (const auto &c : calls) {
        SCOPED_TRACE(c.what);
        // Cleared for each row, so the count of one below covers this call alone.
        seen().clear();
        EXPECT_EQ(c.call(), -1);
        ASSERT_EQ(seen().size(), 1u);
        EXPECT_EQ(seen()[0].code, -7520);
        EXPECT_EQ(seen()[0].level, TQ_LIB_USAGE);
    }
}

TEST_F(DkwFrame, TheVersionTextNeedsRoomForItsTerminator)
{
    char big[128];
    ASSERT_EQ(tq_library_version(big, sizeof big), 0);
    const std::string text = big;
    // A search from position 0 backwards can match only at the start, so this tests the prefix.
    EXPECT_EQ(text.rfind("2.30.TC1   ", 0), 0u) << text;
    // The sum is 11 + 11 + 1 + 8 = 31. Only the length is compared, because __DATE__ here is the
    // day this test was compiled and need not be the library's.
    EXPECT_EQ(text.size(), std::string("2.30.TC1   ").size() + std::string(__DATE__).size() + 1 + 8);
    // The limits on both sides: 32 bytes take the 31 characters and the terminator, while 31 bytes
    // are refused and left as they were.
    std::vector<char> exact(text.size() + 1, '#');
    EXPECT_EQ(tq_library_version(exact.data(), static_cast<long>(exact.size())), 0);
    EXPECT_STREQ(exact.data(), text.c_str());
    std::vector<char> short_one(text.size(), '#');
    EXPECT_EQ(tq_library_version(short_one.data(), static_cast<long>(short_one.size())), -1);
    EXPECT_EQ(short_one[0], '#') << "nothing written";
    EXPECT_EQ(tq_library_version(nullptr, 100), -1);
}

TEST_F(DkwFrame, TheClientLocaleComesFromTheRuntimesEnvironment)
{
    EXPECT_EQ(tq_client_locale(), nullptr);
    // Set after a first call that found nothing, and still seen: the locale is not fixed at
    // initialisation as the server name is.
    rt->env["CLIENT_LOCALE"] = "en_us.utf8";
    EXPECT_STREQ(tq_client_locale(), "en_us.utf8");
}

TEST_F(DkwFrame, EntryPointsWithoutWorkAnswerWithoutChecking)
{
    // The recorder is there to prove a negative: none of these calls may raise an event, even when
    // it returns -1 or is given null.
    ASSERT_NE(record_thread_events(), nullptr);
    char home[8] = "keep";
    EXPECT_EQ(tq_client(), 1);
    EXPECT_EQ(tq_get_client_home(home, sizeof home), 0);
    // A return of 0 does not mean the buffer was filled; the caller's text is left alone.
    EXPECT_STREQ(home, "keep");
    EXPECT_EQ(tq_processing_needed(nullptr, 0), 0);
    EXPECT_EQ(tq_event_pending(nullptr), 0);
    EXPECT_EQ(tq_unix_connection(nullptr), -1);
    EXPECT_EQ(tq_register_function(nullptr, 0, nullptr, nullptr, nullptr, 0, nullptr), -1);
    EXPECT_EQ(tq_lock_memory("m", 1), -1);
    EXPECT_EQ(tq_unlock_memory("m", 1), -1);
    EXPECT_EQ(tq_try_lock_memory("m", 1), -1);
    tq_trace("x");
    EXPECT_EQ(tq_trace_getvect(), nullptr);
    EXPECT_EQ(tq_def_tprintf("%s", "x"), 0);
    EXPECT_EQ(tq_db_error_raise(nullptr, "t", "m"), -1);
    EXPECT_TRUE(seen().empty());
}

TEST_F(DkwFrame, WithoutAThreadSlotEveryEntryFailsWithoutAContext)
{
    // Until the fault is cleared no thread slot can be had, so there is nowhere to keep a context
    // or a callback list. Each call has to cope with a null context.
    plat_fault_arm(PLAT_FAULT_TLS_ALLOC, 0, -1);
    EXPECT_EQ(tq_init_library(0), -1);
    EXPECT_EQ(vlm_get_thread(), nullptr);
    EXPECT_EQ(tq_register_callback(nullptr, 0, &dkw_test::record_event, nullptr, nullptr), nullptr);
    EXPECT_EQ(tq_disable_callbacks(), 0);
    EXPECT_EQ(tq_call_callback(nullptr, 6, const_cast<char *>("x")), 0);
    vlm_client_error(nullptr, TQ_LIB_USAGE, -7520);   // nowhere to deliver it, and no harm
    EXPECT_EQ(tq_delete_callback(6), -1);
    long handle = 0;
    char buf[8];
    EXPECT_EQ(tq_get_next_sysname(&handle, buf, sizeof buf), 0);
    // The checks above are all EXPECT ones, so this line is reached even when one fails, and the
    // fault does not carry over into the next test.
    plat_fault_clear_all();
    EXPECT_EQ(tq_init_library(0), 0) << "a later call gets the slot";
}

TEST_F(DkwFrame, ThreadEndAndDetachFreeTheContexts)
{
    // A thread's context goes with it; the entry's thread detach frees the caller's.
    std::thread([] { ASSERT_NE(vlm_get_thread(), nullptr); }).join();
    thread_ctx *before = vlm_get_thread();
    ASSERT_NE(before, nullptr);
    // A mark to recognise the old context by. Its address would not do, since the allocator may
    // hand out the same memory again.
    before->flags |= DKW_THR_POINTER_CHECKS;
    EXPECT_EQ(dtqlib_dllmain(nullptr, DKW_THREAD_DETACH, nullptr), 1);
    // The detach has freed the context behind "before", so only the pointer fetched here may be
    // read.
    thread_ctx *after = vlm_get_thread();
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->flags, 0) << "a new, zero-filled context";
    EXPECT_EQ(dtqlib_dllmain(reinterpret_cast<void *>(&tq_init_library), DKW_THREAD_ATTACH, nullptr), 1);
    EXPECT_EQ(dkw_module_instance(), reinterpret_cast<void *>(&tq_init_library));
}

} // namespace
