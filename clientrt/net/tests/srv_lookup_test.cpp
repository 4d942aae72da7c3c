// Server lookup: names and their sources, the registry entry and the per-user settings of
// the default server, the login record, the protocol grammar and the entry check.
#include "srv_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

using srv_test::Directory;

struct found {
    int32_t rc;
    srv_entry e;
};

// Starts from a zeroed entry with a marker in the option text. A failed lookup must leave the
// marker, a successful one replaces it.
found lookup(const char *name)
{
    found f{};
    std::strcpy(f.e.options, "kept");
    f.rc = service1(0, name, &f.e);
    return f;
}

// The record is zeroed and the copy stops one short of the field, so the server name is always
// terminated. The caller has to set size, which srv_login_read expects to be 740.
srv_login login_of(const std::string &server)
{
    srv_login l{};
    l.size = sizeof l;
    std::strncpy(l.server, server.c_str(), sizeof l.server - 1);
    return l;
}

class SrvLookup : public Directory {};

TEST_F(SrvLookup, NamesAndWhereTheyComeFrom)
{
    // 128 characters is the longest name accepted, whether it is given or comes from
    // VELMORTASERVER.
    const std::string n128(128, 'a'), n129(129, 'a');
    add_server("db1", "127.0.0.1", "9088", "vksoctcp");
    add_server(n128, "h", "s", "vksoctcp");
    struct row {
        const char *what;
        const char *arg;      // null: the default server
        const char *env;      // VELMORTASERVER in the environment, null: unset
        int32_t rc;
    };
    // An empty argument counts like a null one, as the 129-character row from VELMORTASERVER
    // shows. An unknown name gives SRV_ERR_NOT_FOUND when it was passed in and
    // SRV_ERR_DEFAULT_NOT_FOUND when it came from the environment.
    const row rows[] = {
        {"a given name", "db1", nullptr, 0},
        {"128 characters given", n128.c_str(), nullptr, 0},
        {"129 characters given", n129.c_str(), nullptr, SRV_ERR_NAME_TOO_LONG},
        {"128 characters from VELMORTASERVER", nullptr, n128.c_str(), 0},
        {"129 characters from VELMORTASERVER", "", n129.c_str(), SRV_ERR_NAME_TOO_LONG},
        {"no name and no VELMORTASERVER", nullptr, nullptr, SRV_ERR_NO_SERVER_NAME},
        {"an empty VELMORTASERVER is none", nullptr, "", SRV_ERR_NO_SERVER_NAME},
        {"a given name not in the directory", "nosuch", "db1", SRV_ERR_NOT_FOUND},
        {"the default server not in the directory", nullptr, "nosuch", SRV_ERR_DEFAULT_NOT_FOUND},
        {"the given name wins over VELMORTASERVER", "db1", "nosuch", 0},
    };
    for (const auto &r : rows) {
        // Set or removed for every row, or the value of the row before would carry over.
        if (r.env != nullptr)
            env.set("VELMORTASERVER", r.env);
        else
            env.unset("VELMORTASERVER");
        found f = lookup(r.arg);
        EXPECT_EQ(f.rc, r.rc) << r.what;
        if (r.rc != 0) {
            EXPECT_STREQ(f.e.name, "") << r.what;
            EXPECT_STREQ(f.e.host, "") << r.what;
            EXPECT_STREQ(f.e.options, "kept") << r.what << ": a failure keeps the option text";
        }
    }
    EXPECT_EQ(service1(0, "db1", nullptr), -1);
}

TEST_F(SrvLookup, FillsTheEntryFromTheRegistry)
{
    add_server("db1", "127.0.0.1", "9088", "vksoctcp", "b=100,k=0");
    srv_entry e{};
    srv_entry other{};
    e.next = &other;   // the link is not the lookup's
    // The first argument is 7 here and 0 in the other tests; the lookup succeeds with both.
    ASSERT_EQ(service1(7, "db1", &e), 0);
    EXPECT_STREQ(e.name, "db1");
    EXPECT_STREQ(e.protocol, "vksoctcp");
    // The last six characters of vksoctcp are the transport, the two before them the family.
    EXPECT_STREQ(e.family, "vk");
    EXPECT_STREQ(e.transport, "soctcp");
    EXPECT_STREQ(e.host, "127.0.0.1");
    EXPECT_STREQ(e.service, "9088");
    EXPECT_STREQ(e.options, "b=100,k=0");
    EXPECT_EQ(e.next, &other);
}

// The split takes the last six characters as transport and at most eight before them as family;
// anything further left is dropped. Each protocol is split directly first and then sent through a
// whole lookup, which also applies the entry check.
TEST_F(SrvLookup, ProtocolNamesAndTheEntryCheck)
{
    struct row {
        const char *protocol;
        const char *family, *transport;
        int32_t rc;
    };
    // In the 15-character row, soctcp is taken off the end, vzvzvzvk becomes the family and the
    // leading x is lost. A name of exactly six characters leaves both parts empty. The split
    // itself reports no error; the refusal comes from the lookup.
    const row rows[] = {
        {"vksoctcp", "vk", "soctcp", 0},
        {"vzipcpip", "vz", "ipcpip", 0},
        {"vxipcshm", "vx", "ipcshm", 0},
        {"ipcshm", "", "", SRV_ERR_BAD_ENTRY},              // six characters: no family
        {"vkapplu6", "vk", "applu6", SRV_ERR_BAD_ENTRY},
        {"rawapplu6", "raw", "applu6", 0},                 // gateways: no transport check
        {"d2soctcp", "d2", "soctcp", 0},
        {"zzsoctcp", "zz", "soctcp", SRV_ERR_BAD_ENTRY},
        {"abcdefghsoctcp", "abcdefgh", "soctcp", SRV_ERR_BAD_ENTRY},
        {"xvzvzvzvksoctcp", "vzvzvzvk", "soctcp", SRV_ERR_BAD_ENTRY},   // 15: the eight before
        {"xxvzvzvzvksoctcp", "vzvzvzvk", "soctcp", SRV_ERR_BAD_ENTRY},  // 16
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.protocol);
        srv_entry e{};
        std::strcpy(e.protocol, r.protocol);
        srv_protocol_split(&e);
        EXPECT_STREQ(e.family, r.family);
        EXPECT_STREQ(e.transport, r.transport);
        // Writes the same server name each time, so the lookup sees this row's protocol.
        add_server("db", "h", "s", r.protocol);
        EXPECT_EQ(lookup("db").rc, r.rc);
    }
    // A protocol name that the registry keeps (18 characters) but no entry can hold.
    add_server("db", "h", "s", "xxxxxxxxxxvksoctcp");
    EXPECT_EQ(lookup("db").rc, SRV_ERR_BAD_ENTRY);
}

TEST_F(SrvLookup, EntryCheckRules)
{
    struct row {
        const char *what;
        const char *name, *protocol, *host, *service;
        int32_t rc;
    };
    // A dash as host is enough for the entry to pass as a group, even without service or protocol.
    // The word group alone is not: with five characters it is too short to split, and with a real
    // host and service it is refused.
    const row rows[] = {
        {"usable", "db", "vksoctcp", "h", "s", 0},
        {"no name", "", "vksoctcp", "h", "s", -1},
        {"a group entry", "g", "group", "-", "-", 0},
        {"a dash in the host alone", "g", "", "-", "", 0},
        {"no host", "db", "vksoctcp", "", "s", -1},
        {"no service", "db", "vksoctcp", "h", "", -1},
        {"group without dashes", "g", "group", "h", "s", -1},
    };
    for (const auto &r : rows) {
        srv_entry e{};
        std::strcpy(e.name, r.name);
        std::strcpy(e.protocol, r.protocol);
        std::strcpy(e.host, r.host);
        std::strcpy(e.service, r.service);
        // Fills family and transport as they are in an entry that service1 returns, before the
        // check sees it.
        srv_protocol_split(&e);
        EXPECT_EQ(srv_entry_check(&e), r.rc) << r.what;
    }
    add_server("g1", "-", "-", "group");
    EXPECT_EQ(lookup("g1").rc, 0);
    EXPECT_EQ(srv_entry_check(nullptr), -1);
}

// With no registry entry for dflt, the per-user settings alone make up the whole entry. They apply
// to the name in VELMORTASERVER, however the caller asks for it.
TEST_F(SrvLookup, TheDefaultServerFromTheUserSettings)
{
    put("VELMORTASERVER", "dflt");
    put("WIN32HOST", "10.0.0.5");
    put("WIN32SERVICE", "9099");
    put("WIN32PROTOCOL", "vksoctcp");
    put("WIN32OPTIONS", "k=0");
    found f = lookup(nullptr);
    ASSERT_EQ(f.rc, 0);
    EXPECT_STREQ(f.e.name, "dflt");
    EXPECT_STREQ(f.e.host, "10.0.0.5");
    EXPECT_STREQ(f.e.service, "9099");
    EXPECT_STREQ(f.e.family, "vk");
    EXPECT_STREQ(f.e.options, "k=0");
    EXPECT_EQ(lookup("dflt").rc, 0) << "by its name as well";
    // A name other than the default gets nothing from the settings and has no registry entry to
    // fall back on.
    EXPECT_EQ(lookup("other").rc, SRV_ERR_NOT_FOUND) << "the settings describe the default server only";

    // They also override the registry's entry of the default server.
    add_server("dflt", "registry-host", "1", "vzipcpip", "");
    f = lookup(nullptr);
    ASSERT_EQ(f.rc, 0);
    EXPECT_STREQ(f.e.host, "10.0.0.5");
    EXPECT_STREQ(f.e.protocol, "vksoctcp");
}

TEST_F(SrvLookup, TheDefaultServerNeedsHostServiceAndProtocol)
{
    const char *const three[] = {"WIN32HOST", "WIN32SERVICE", "WIN32PROTOCOL"};
    const char *const values[] = {"h", "9088", "vksoctcp"};
    put("VELMORTASERVER", "dflt");
    // Each round leaves one of the three empty and sets the other two: round 0 has a service and a
    // protocol but no host.
    for (int missing = 0; missing < 3; ++missing) {
        SCOPED_TRACE(three[missing]);
        std::memset(fninetlogin()->win32host, 0, sizeof fninetlogin()->win32host);
        for (int i = 0; i < 3; ++i)
            put(three[i], i == missing ? "" : values[i]);
        EXPECT_EQ(lookup(nullptr).rc, SRV_ERR_DEFAULT_NOT_FOUND);
        // The same server with the same gap, but the code follows how the name was given:
        // SRV_ERR_NOT_FOUND for a passed name, even if it is the default server's.
        EXPECT_EQ(lookup("dflt").rc, SRV_ERR_NOT_FOUND);
    }
}

TEST_F(SrvLookup, UserSettingsStoredForTheUserStandInForTheRecord)
{
    put("VELMORTASERVER", "dflt");
    // These values are in the user's hive and serve where the settings record has none. No
    // registry entry exists for dflt, so the login record can only come from here and from the
    // record.
    store(PLAT_HKEY_CURRENT_USER, "WIN32HOST", "stored-host");
    store(PLAT_HKEY_CURRENT_USER, "WIN32SERVICE", "7000");
    store(PLAT_HKEY_CURRENT_USER, "WIN32PROTOCOL", "vzipcpip");
    store(PLAT_HKEY_CURRENT_USER, "WIN32USER", "stored-user");
    store(PLAT_HKEY_CURRENT_USER, "WIN32PASS", "stored-pw");
    store(PLAT_HKEY_LOCAL_MACHINE, "WIN32PROTOCOL", "vksoctcp");   // never read: per user only
    put("WIN32SERVICE", "7001");                                   // the record comes first
    srv_login l = login_of("dflt");
    ASSERT_EQ(srv_login_read(&l), 0);
    EXPECT_STREQ(l.host, "stored-host");
    // 7001 from the record wins over the stored 7000; the other fields have only a stored value.
    EXPECT_STREQ(l.service, "7001");
    EXPECT_STREQ(l.protocol, "vzipcpip");
    EXPECT_STREQ(l.user, "stored-user");
    EXPECT_STREQ(l.password, "stored-pw");

    // A password in a hive that others may read is not handed out.
    ASSERT_EQ(chmod(user_hive().c_str(), 0644), 0);
    l = login_of("dflt");
    ASSERT_EQ(srv_login_read(&l), 0);
    EXPECT_STREQ(l.user, "stored-user");
    EXPECT_STREQ(l.password, "");
    // Restored so that the last step depends on the overlong value and not on the file's mode.
    ASSERT_EQ(chmod(user_hive().c_str(), 0600), 0);

    // A stored value too long for its field counts as not set.
    store(PLAT_HKEY_CURRENT_USER, "WIN32SERVICE", std::string(19, '9'));
    // The record still holds 7001, which would win and hide the stored value.
    std::memset(fninetlogin()->win32service, 0, sizeof fninetlogin()->win32service);
    l = login_of("dflt");
    // With the 19 characters counted as unset there is no service, so the settings no longer
    // describe a server and the read fails.
    EXPECT_NE(srv_login_read(&l), 0);
}

// Login data is stored by host name, not by server name: db1 leads to h1 and so to alice. User
// settings come before the stored login, but for the default server alone.
TEST_F(SrvLookup, TheLoginRecord)
{
    add_server("db1", "h1", "9088", "vksoctcp", "s=2");
    add_server("dflt", "h2", "9089", "vksoctcp");
    add_login("h1", "alice", "pw1", "n");
    add_login("h2", "bob", "pw2", "n");
    put("VELMORTASERVER", "dflt");
    put("WIN32USER", "carol");
    put("WIN32PASS", "pw3");
    put("WIN32ASKPASSATCONNECT", "y");

    srv_login l = login_of("db1");
    ASSERT_EQ(srv_login_read(&l), 0);
    // The size the caller set is still there after the record has been filled.
    EXPECT_EQ(l.size, 740);
    EXPECT_STREQ(l.server, "db1");
    EXPECT_STREQ(l.host, "h1");
    EXPECT_STREQ(l.service, "9088");
    EXPECT_STREQ(l.protocol, "vksoctcp");
    EXPECT_STREQ(l.options, "s=2");
    EXPECT_STREQ(l.user, "alice") << "no user setting applies to another server";
    EXPECT_STREQ(l.password, "pw1");
    EXPECT_STREQ(l.ask, "n");

    l = login_of("dflt");
    ASSERT_EQ(srv_login_read(&l), 0);
    // WIN32USER replaces bob, the user stored for h2.
    EXPECT_STREQ(l.user, "carol");
    EXPECT_STREQ(l.ask, "y");
    EXPECT_STREQ(l.password, "") << "asked for at connect time, even with WIN32PASS set";

    // With n as the ask flag the password from the settings is handed out, and it wins over the
    // stored pw2.
    put("WIN32ASKPASSATCONNECT", "n");
    l = login_of("dflt");
    ASSERT_EQ(srv_login_read(&l), 0);
    EXPECT_STREQ(l.password, "pw3");

    // The stored ask flag counts when no setting gives one.
    std::memset(fninetlogin()->win32askpassatconnect, 0, sizeof fninetlogin()->win32askpassatconnect);
    add_login("h2", "bob", "pw2", "Y");
    l = login_of("dflt");
    ASSERT_EQ(srv_login_read(&l), 0);
    // The flag is delivered as stored, and a capital Y holds back the password just as y does,
    // although WIN32PASS is still set.
    EXPECT_STREQ(l.ask, "Y");
    EXPECT_STREQ(l.password, "");

    // A host without login data.
    add_server("db3", "h3", "1", "vksoctcp");
    l = login_of("db3");
    // Missing login data is no error: the server was found, and only user and password stay empty.
    ASSERT_EQ(srv_login_read(&l), 0);
    EXPECT_STREQ(l.user, "");
    EXPECT_STREQ(l.password, "");

    l = login_of("nosuch");
    // The failing read must clear this, so that a caller reusing a record does not connect to an
    // old host.
    std::strcpy(l.host, "stale");
    EXPECT_EQ(srv_login_read(&l), CFGREG_NO_ENTRY);
    EXPECT_STREQ(l.host, "");
    l.size = 739;
    EXPECT_NE(srv_login_read(&l), 0);
    EXPECT_NE(srv_login_read(nullptr), 0);
}

TEST_F(SrvLookup, TheRegistryMachine)
{
    add_server("db1", "h1", "9088", "vksoctcp");
    char host[256] = {};
    // One byte is held back from the call, so the zeroed buffer stays terminated even if the name
    // is cut.
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    struct row {
        const char *what;
        std::string machine;
        int32_t rc;
    };
    // Another machine's registry cannot be read, and the result is the same SRV_ERR_NOT_FOUND as
    // for an unknown server.
    const row rows[] = {
        {"this machine by name", host, 0},
        {"another machine: no remote registry", "elsewhere-host", SRV_ERR_NOT_FOUND},
        {"255 characters", std::string(255, 'm'), SRV_ERR_NOT_FOUND},
        {"over 255 characters: refused, not cut to this machine", std::string(256, 'm'), SRV_ERR_NOT_FOUND},
    };
    for (const auto &r : rows) {
        env.set("VELMORTASQLHOSTS", r.machine.c_str());
        EXPECT_EQ(lookup("db1").rc, r.rc) << r.what;
    }
    // Without the setting, this machine's registry is used.
    env.unset("VELMORTASQLHOSTS");
    EXPECT_EQ(lookup("db1").rc, 0);
}

} // namespace
