// Server entries through the driver: the registry entry with the host's login, the default
// server's settings when the registry has none, the registry-only mode, the runtime copy's
// lookup handed to the driver, and the connection's settings published in the environment.
#include "dsn.h"

#include "cfgreg.h"
#include "net/srvdir.h"
#include "platform/registry.h"
#include "vlmenv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Looks up server entries against a private registry directory and compares each field that comes
// back. A registry_scratch has to be alive before anything touches the registry: it points the
// registry variable at an empty directory and undoes that at the end of the test. Three of the
// paths start from record_for, go through cli_srventry_get or srv_login_read and end in string
// comparisons; the last test parses connection strings into a connection's settings and publishes
// them with cli_srventry_env. The process environment is state shared by all the tests, so they
// cannot overlap within one process.
struct registry_scratch {
    fs::path dir;
    registry_scratch()
    {
        dir = fs::temp_directory_path() / ("odbc_srv_" + std::to_string(::getpid()));
        // The directory name depends only on the process id, so entries left by a run that ended
        // before its destructor are cleared first; they could otherwise answer a lookup that is
        // meant to fail.
        fs::remove_all(dir);
        fs::create_directories(dir);
        setenv(PLAT_REGISTRY_DIR_ENV, dir.c_str(), 1);
    }
    ~registry_scratch()
    {
        unsetenv(PLAT_REGISTRY_DIR_ENV);
        // These outlive a test unless removed: a leftover VELMORTASERVER and WIN32HOST could
        // satisfy a lookup in the next test.
        for (const char *v : {"VELMORTASERVER", "WIN32HOST", "WIN32SERVICE", "WIN32PROTOCOL", "WIN32OPTIONS"})
            unsetenv(v);
        fs::remove_all(dir);
    }
    void entry(const char *name, const char *host, const char *service) const
    {
        reg_server_entry e{};
        e.size = sizeof e;
        std::snprintf(e.name, sizeof e.name, "%s", name);
        std::snprintf(e.host, sizeof e.host, "%s", host);
        std::snprintf(e.service, sizeof e.service, "%s", service);
        std::snprintf(e.protocol, sizeof e.protocol, "onsoctcp");
        std::snprintf(e.options, sizeof e.options, "-k");
        // ASSERT_EQ returns from entry() only, so the calling test runs on after a failed write
        // and reports the failed lookup as well.
        ASSERT_EQ(VelmRegSqlHostsEx2(nullptr, CFGREG_OP_WRITE, CFGREG_SET_STANDARD, CFGREG_FORM_1, &e), 0);
    }
};

srv_login record_for(const char *server)
{
    // The zeroed record makes a field the lookup leaves alone compare equal to an empty string.
    srv_login rec{};
    rec.size = sizeof rec;
    std::snprintf(rec.server, sizeof rec.server, "%s", server);
    return rec;
}

TEST(ServerEntry, RegistryEntryAndHostLogin)
{
    registry_scratch scratch;
    scratch.entry("srv_a", "host-a", "9088");
    reg_netrc_entry login{};
    login.size = sizeof login;
    // The login is filed under the host, not the server, so finding carol takes two steps: srv_a
    // gives host-a, and host-a gives the user.
    std::snprintf(login.host, sizeof login.host, "host-a");
    std::snprintf(login.user, sizeof login.user, "carol");
    ASSERT_EQ(VelmRegNetrcEx(CFGREG_OP_WRITE, &login), 0);

    srv_login rec = record_for("srv_a");
    ASSERT_EQ(cli_srventry_get(CLI_SRVENTRY_FULL, &rec), 0);
    EXPECT_STREQ(rec.host, "host-a");
    EXPECT_STREQ(rec.service, "9088");
    EXPECT_STREQ(rec.protocol, "onsoctcp");
    EXPECT_STREQ(rec.options, "-k");
    EXPECT_STREQ(rec.user, "carol");

    // A fresh record is needed here, because rec already holds carol and would hide a user wrongly
    // filled in.
    srv_login only = record_for("srv_a");
    ASSERT_EQ(cli_srventry_get(CLI_SRVENTRY_REGISTRY, &only), 0);
    EXPECT_STREQ(only.host, "host-a");
    EXPECT_STREQ(only.user, "");

    // The runtime copy's own lookup is the driver's.
    srv_login via_runtime = record_for("srv_a");
    ASSERT_EQ(srv_login_read(&via_runtime), 0);
    EXPECT_STREQ(via_runtime.user, "carol");
}

TEST(ServerEntry, DefaultServerFallBack)
{
    registry_scratch scratch;
    // The fall back needs the requested server to equal the default one and a host to be set. Row
    // 1 meets both; the others each break one condition: another name, no host, no default server.
    struct row {
        const char *server;
        const char *default_server;
        const char *host;
        bool found;
    } rows[] = {
        {"dflt", "dflt", "fallback-host", true},
        {"other", "dflt", "fallback-host", false},
        {"dflt", "dflt", nullptr, false},
        {"dflt", nullptr, "fallback-host", false},
    };
    for (const row &r : rows) {
        // A variable left out by a row is removed, not skipped, since the previous row's value is
        // still in the environment: row 4 would otherwise inherit dflt from row 3.
        if (r.default_server != nullptr)
            setenv("VELMORTASERVER", r.default_server, 1);
        else
            unsetenv("VELMORTASERVER");
        if (r.host != nullptr)
            setenv("WIN32HOST", r.host, 1);
        else
            unsetenv("WIN32HOST");
        setenv("WIN32SERVICE", "1526", 1);
        setenv("WIN32PROTOCOL", "onsoctcp", 1);
        setenv("WIN32OPTIONS", "-r", 1);
        srv_login rec = record_for(r.server);
        const int32_t rc = cli_srventry_get(CLI_SRVENTRY_FULL, &rec);
        EXPECT_EQ(rc == 0, r.found) << r.server;
        if (r.found) {
            EXPECT_STREQ(rec.host, "fallback-host");
            EXPECT_STREQ(rec.service, "1526");
            EXPECT_STREQ(rec.options, "-r");
        }
        // No entry was written in this test, so the registry-only mode fails even for row 1, which
        // the full mode has just resolved.
        srv_login registry_only = record_for(r.server);
        EXPECT_NE(cli_srventry_get(CLI_SRVENTRY_REGISTRY, &registry_only), 0);
    }
}

TEST(ServerEntry, PublishesSettingsThatDifferFromTheRegistry)
{
    registry_scratch scratch;
    scratch.entry("srv_p", "host-p", "9000");
    SQLHANDLE env = nullptr, dbc = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &env), SQL_SUCCESS);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
    auto *d = static_cast<cli_dbc *>(dbc);
    const std::u16string same = u"SRVR=srv_p;HOST=host-p;SERV=9000;PRO=onsoctcp";
    cli_connstr_parse(nullptr, &d->settings, reinterpret_cast<const cli_char *>(same.c_str()), SQL_NTS, nullptr);
    EXPECT_EQ(cli_srventry_env(d), 0);
    // This parse adds to the settings of the first one: the server stays srv_p, the host changes
    // and an option appears.
    const std::u16string other = u"HOST=elsewhere;OPT=-z";
    cli_connstr_parse(nullptr, &d->settings, reinterpret_cast<const cli_char *>(other.c_str()), SQL_NTS, nullptr);
    ASSERT_EQ(cli_srventry_env(d), 1);
    EXPECT_STREQ(d->settings.env_texts[0], "VELMORTASERVER=srv_p");
    EXPECT_STREQ(d->settings.env_texts[1], "WIN32HOST=elsewhere");
    EXPECT_STREQ(d->settings.env_texts[4], "WIN32OPTIONS=-z");
    EXPECT_STREQ(vlm_getenv("WIN32HOST"), "elsewhere");
    for (const char *v : {"VELMORTASERVER=", "WIN32HOST=", "WIN32SERVICE=", "WIN32PROTOCOL=", "WIN32OPTIONS="})
        vlm_putenv(v);
    // The pointers are cleared as well as freed because the connection that holds them is freed
    // next.
    for (char *&t : d->settings.env_texts) {
        std::free(t);
        t = nullptr;
    }
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
}

} // namespace
