// The registry library's server entries, host logins and groups over a scratch store.
#include "cfgreg.h"
#include "platform/registry.h"

#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Drives the registry library against hive files in a scratch directory, which the fixture selects
// through the PLAT_REGISTRY_DIR_ENV variable. Server entries and groups go to the machine hive,
// host logins to the per-user one. The helpers build request records with the size word filled in,
// and the same record then carries the answer back. Where the library offers no call for a state,
// such as a group's member list or a damaged entry, the tests write the raw value through the
// plat_reg calls and read it back through the library.
const plat_hkey HKLM = PLAT_HKEY_LOCAL_MACHINE;

// Given only a name, this makes a read or delete request; with more fields it makes a write. The
// record starts zeroed, so unset fields are empty strings. The copies are unchecked, so each text
// must fit its field together with its terminator.
reg_server_entry server(const char *name, const char *host = "", const char *service = "",
                        const char *protocol = "", const char *options = "")
{
    reg_server_entry e{};
    e.size = sizeof e;
    std::strcpy(e.name, name);
    std::strcpy(e.host, host);
    std::strcpy(e.service, service);
    std::strcpy(e.protocol, protocol);
    std::strcpy(e.options, options);
    return e;
}

// Works like server(): the host alone is enough to read or delete, and the remaining fields matter
// for a write.
reg_netrc_entry login(const char *host, const char *user = "", const char *password = "", const char *ask = "")
{
    reg_netrc_entry e{};
    e.size = sizeof e;
    std::strcpy(e.host, host);
    std::strcpy(e.user, user);
    std::strcpy(e.password, password);
    std::strcpy(e.ask, ask);
    return e;
}

// The call takes a pointer to a mutable record, hence the copy, which also lets callers pass a
// temporary.
int32_t put_server(const reg_server_entry &e, int32_t set = CFGREG_SET_STANDARD)
{
    reg_server_entry copy = e;
    return VelmRegSqlHostsEx2("", CFGREG_OP_WRITE, set, CFGREG_FORM_1, &copy);
}

class CfgregServers : public ::testing::Test {
protected:
    void SetUp() override { setenv(PLAT_REGISTRY_DIR_ENV, dir_.str().c_str(), 1); }
    void TearDown() override { unsetenv(PLAT_REGISTRY_DIR_ENV); }

    std::string machine_hive() const { return dir_.str() + "/" PLAT_REGISTRY_MACHINE_FILE; }
    std::string user_hive() const { return dir_.str() + "/" PLAT_REGISTRY_USER_FILE; }

    // Lists the members of a group entry: the group entry is written through the library,
    // its member list as hive text (the library has no call that writes one).
    void add_members(const char *group, const std::vector<std::string> &names)
    {
        plat_hkey k = nullptr;
        ASSERT_EQ(plat_reg_open_key(HKLM, CFGREG_SERVERS_KEY "\\Standard", &k), 0);
        uint32_t type = 0, size = 0;
        // Asks for the size with a null buffer first, then fetches exactly that many bytes.
        ASSERT_EQ(plat_reg_query_value(k, group, &type, nullptr, &size), 0);
        std::string data(size, '\0');
        ASSERT_EQ(plat_reg_query_value(k, group, &type, data.data(), &size), 0);
        // The value is a run of NUL-ended items closed by one more NUL. Dropping that last NUL
        // lets new items follow the old ones: "member=first" and its NUL are appended, then the
        // next, and a single closing NUL goes back on at the end. Left in place, it would end the
        // list before the first member.
        data.pop_back();   // the list's end
        for (const auto &n : names)
            data += "member=" + n + std::string(1, '\0');
        data += '\0';
        ASSERT_EQ(plat_reg_set_value(k, group, PLAT_REG_MULTI_SZ, data.data(), static_cast<uint32_t>(data.size())), 0);
        plat_reg_close_key(k);
    }

    // GoogleTest builds a new fixture object for each test, so no two tests share this object. As
    // a member it exists before SetUp uses its path and outlives TearDown.
    kit_test::scratch_dir dir_{"cfgreg_servers"};
};

TEST_F(CfgregServers, WriteReadRewriteAndDeleteAnEntry)
{
    ASSERT_EQ(put_server(server("db1", "127.0.0.1", "9088", "vksoctcp", "b=100, k=0 #x")), 0);
    reg_server_entry e = server("db1");
    // The last byte stays zero, so the field is still a terminated string if the read leaves it
    // alone.
    std::memset(e.host, 'x', sizeof e.host - 1);   // a read empties what it does not fill
    ASSERT_EQ(VelmRegSqlHostsEx2("", CFGREG_OP_READ, CFGREG_SET_STANDARD, CFGREG_FORM_1, &e), 0);
    EXPECT_STREQ(e.host, "127.0.0.1");
    EXPECT_STREQ(e.service, "9088");
    EXPECT_STREQ(e.protocol, "vksoctcp");
    EXPECT_STREQ(e.options, "b=100, k=0 #x");

    // Writing the same name again replaces the entry, and the empty options must displace the
    // earlier "b=100, k=0 #x".
    ASSERT_EQ(put_server(server("db1", "h2", "s2", "vzipcpip", "")), 0);
    e = server("db1");
    // A null machine name means this machine, just as the empty string does.
    ASSERT_EQ(VelmRegSqlHostsEx2(nullptr, CFGREG_OP_READ, CFGREG_SET_STANDARD, CFGREG_FORM_1, &e), 0);
    EXPECT_STREQ(e.host, "h2");
    EXPECT_STREQ(e.options, "") << "an empty field is kept as an empty item";

    e = server("db1");
    EXPECT_EQ(VelmRegSqlHostsEx2("", CFGREG_OP_READ, CFGREG_SET_ALTERNATIVE, CFGREG_FORM_1, &e), CFGREG_NO_ENTRY)
        << "the alternative set is its own";
    EXPECT_EQ(VelmRegSqlHostsEx2("", CFGREG_OP_DELETE, CFGREG_SET_STANDARD, CFGREG_FORM_1, &e), 0);
    EXPECT_EQ(VelmRegSqlHostsEx2("", CFGREG_OP_READ, CFGREG_SET_STANDARD, CFGREG_FORM_1, &e), CFGREG_NO_ENTRY);
    // Deleting an entry that is already gone reports CFGREG_NO_ENTRY, not success.
    EXPECT_EQ(VelmRegSqlHostsEx2("", CFGREG_OP_DELETE, CFGREG_SET_STANDARD, CFGREG_FORM_1, &e), CFGREG_NO_ENTRY);
}

TEST_F(CfgregServers, RefusedArgumentsAndMachines)
{
    // With db1 really stored, a refusal below is due to the argument under test and not to an
    // absent entry.
    ASSERT_EQ(put_server(server("db1", "h", "s", "vksoctcp")), 0);
    reg_server_entry unterminated = server("db1");
    // Fills the whole array, terminator included, unlike the memset in the previous test.
    std::memset(unterminated.host, 'h', sizeof unterminated.host);
    reg_server_entry bad_size = server("db1");
    bad_size.size = 687;
    reg_server_entry no_name = server("");
    // Zeroed, and one byte longer than gethostname is told, so the name is terminated even if it
    // was cut.
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    const std::string self = host, unc = "\\\\" + self;
    struct row {
        const char *what;
        const char *machine;
        int32_t op, set, form;
        reg_server_entry e;
        int32_t rc;
    };
    // The literal 40 and 1 select the set and form that put_server wrote, as the first row finds
    // db1 through them. Each later refusal changes one argument or one field of that working call.
    const row rows[] = {
        {"this machine by name", self.c_str(), CFGREG_OP_READ, 40, 1, server("db1"), 0},
        {"this machine with a leading \\\\", unc.c_str(), CFGREG_OP_READ, 40, 1, server("db1"), 0},
        {"another machine: no remote registry", "elsewhere-host", CFGREG_OP_READ, 40, 1, server("db1"), CFGREG_NO_ENTRY},
        {"unknown set", "", CFGREG_OP_READ, 41, 1, server("db1"), PLAT_ERROR_INVALID_PARAMETER},
        {"unknown form", "", CFGREG_OP_READ, 40, 2, server("db1"), PLAT_ERROR_INVALID_PARAMETER},
        {"unknown operation", "", 3, 40, 1, server("db1"), PLAT_ERROR_INVALID_PARAMETER},
        {"size word", "", CFGREG_OP_READ, 40, 1, bad_size, PLAT_ERROR_INVALID_PARAMETER},
        {"empty name", "", CFGREG_OP_READ, 40, 1, no_name, PLAT_ERROR_INVALID_PARAMETER},
        {"unterminated field on write", "", CFGREG_OP_WRITE, 40, 1, unterminated, PLAT_ERROR_INVALID_PARAMETER},
    };
    for (const auto &r : rows) {
        // The rows are const while the call may write into its record, so each row runs on a copy.
        reg_server_entry e = r.e;
        EXPECT_EQ(VelmRegSqlHostsEx2(r.machine, r.op, r.set, r.form, &e), r.rc) << r.what;
    }
    EXPECT_EQ(VelmRegSqlHostsEx2("", CFGREG_OP_READ, 40, 1, nullptr), PLAT_ERROR_INVALID_PARAMETER);
}

TEST_F(CfgregServers, AStoredTextTooLongForItsFieldIsRefusedNotCut)
{
    // This write also creates the Standard key, which the raw calls below need to open.
    ASSERT_EQ(put_server(server("db1", "h", "s", "vksoctcp")), 0);
    plat_hkey k = nullptr;
    ASSERT_EQ(plat_reg_open_key(HKLM, CFGREG_SERVERS_KEY "\\Standard", &k), 0);
    // Protocol is valid and comes first, service is 19 characters long and does not fit. The two
    // closing NULs end the last item and then the list.
    std::string data = "protocol=vksoctcp" + std::string(1, '\0') + "service=" + std::string(19, '9') +
                       std::string(2, '\0');
    ASSERT_EQ(plat_reg_set_value(k, "db1", PLAT_REG_MULTI_SZ, data.data(), static_cast<uint32_t>(data.size())), 0);
    // A plain string where a list of items belongs; the 5 counts "text" and its terminator.
    ASSERT_EQ(plat_reg_set_value(k, "db2", PLAT_REG_SZ, "text", 5), 0);
    plat_reg_close_key(k);
    for (const char *name : {"db1", "db2"}) {
        reg_server_entry e = server(name);
        EXPECT_EQ(VelmRegSqlHostsEx2("", CFGREG_OP_READ, 40, 1, &e), CFGREG_ERROR_INVALID_DATA) << name;
        // Even the protocol that did fit must be empty: a refused read hands out no partly filled
        // record.
        EXPECT_STREQ(e.protocol, "") << name;
        EXPECT_STREQ(e.service, "") << name;
    }
}

TEST_F(CfgregServers, AHiveTheCallerMayNotReadAnswers5)
{
    // Creates the hive file, so that there is something for unlink to remove.
    ASSERT_EQ(put_server(server("db1", "h", "s", "vksoctcp")), 0);
    // No regular file where the hive should be: refused even to the superuser.
    ASSERT_EQ(unlink(machine_hive().c_str()), 0);
    ASSERT_EQ(mkdir(machine_hive().c_str(), 0700), 0);
    reg_server_entry e = server("db1");
    EXPECT_EQ(VelmRegSqlHostsEx2("", CFGREG_OP_READ, 40, 1, &e), PLAT_ERROR_ACCESS_DENIED);
    plat_hkey k = nullptr;
    EXPECT_EQ(OpenSqlHosts("", &k), PLAT_ERROR_ACCESS_DENIED);
    // A failed open leaves the caller with a null handle.
    EXPECT_EQ(k, nullptr);
}

TEST_F(CfgregServers, HostLoginsAndTheirPasswords)
{
    reg_netrc_entry e = login("h1", "alice", "pw", "n");
    ASSERT_EQ(VelmRegNetrcEx(CFGREG_OP_WRITE, &e), 0);
    e = login("h1");
    ASSERT_EQ(VelmRegNetrcEx(CFGREG_OP_READ, &e), 0);
    EXPECT_STREQ(e.user, "alice");
    EXPECT_STREQ(e.password, "pw");
    EXPECT_STREQ(e.ask, "n");

    // A hive that others may read hands out no password and takes none.
    ASSERT_EQ(chmod(user_hive().c_str(), 0644), 0);
    e = login("h1");
    ASSERT_EQ(VelmRegNetrcEx(CFGREG_OP_READ, &e), 0);
    // Only the password is withheld; the read itself succeeds and the other fields are still
    // filled.
    EXPECT_STREQ(e.user, "alice");
    EXPECT_STREQ(e.password, "");
    reg_netrc_entry w = login("h2", "bob", "secret");
    EXPECT_EQ(VelmRegNetrcEx(CFGREG_OP_WRITE, &w), PLAT_ERROR_ACCESS_DENIED);
    ASSERT_EQ(chmod(user_hive().c_str(), 0600), 0);

    e = login("h2");
    // The mode is back to 0600 by now, so this answer shows that the refused write stored nothing
    // for h2.
    EXPECT_EQ(VelmRegNetrcEx(CFGREG_OP_READ, &e), CFGREG_NO_ENTRY);
    e = login("h1");
    EXPECT_EQ(VelmRegNetrcEx(CFGREG_OP_DELETE, &e), 0);
    EXPECT_EQ(VelmRegNetrcEx(CFGREG_OP_READ, &e), CFGREG_NO_ENTRY);

    // Logins live in the per-user hive only.
    reg_server_entry s = server("db1", "h", "s", "vksoctcp");
    // Puts a machine hive on disk, so the search for "Hosts" has a file to look through.
    ASSERT_EQ(put_server(s), 0);
    EXPECT_EQ(kit_test::slurp(machine_hive()).find("Hosts"), std::string::npos);

    // One broken rule per record: an empty host, an ask letter that is not accepted, and an ask
    // text of two characters.
    const reg_netrc_entry bad[] = {login(""), login("h", "", "", "x"), login("h", "", "", "yy")};
    for (const auto &b : bad) {
        reg_netrc_entry c = b;
        EXPECT_EQ(VelmRegNetrcEx(CFGREG_OP_WRITE, &c), PLAT_ERROR_INVALID_PARAMETER) << b.host << "/" << b.ask;
    }
    e = login("h1");
    e.size = 315;
    EXPECT_EQ(VelmRegNetrcEx(CFGREG_OP_READ, &e), PLAT_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(VelmRegNetrcEx(CFGREG_OP_READ, nullptr), PLAT_ERROR_INVALID_PARAMETER);
}

TEST_F(CfgregServers, GroupsListTheirMembersInOrder)
{
    ASSERT_EQ(put_server(server("g1", "-", "-", "group", "c=1")), 0);
    // The entries are stored as third, first, second, while the group lists first, second, third.
    // The order checked below can therefore not come from the order of writing.
    ASSERT_EQ(put_server(server("third", "h3", "s3", "vksoctcp")), 0);
    ASSERT_EQ(put_server(server("first", "h1", "s1", "vksoctcp")), 0);
    ASSERT_EQ(put_server(server("second", "h2", "s2", "vzipcpip")), 0);
    add_members("g1", {"first", "second", "missing", "third"});
    // Rewriting the group entry keeps its member list.
    ASSERT_EQ(put_server(server("g1", "-", "-", "group", "c=0")), 0);

    plat_hkey hive = nullptr, set = nullptr;
    ASSERT_EQ(OpenSqlHosts("", &hive), 0);
    // Group calls work on the handle of one set, which is opened from the hive handle; both are
    // closed near the end of the test.
    ASSERT_EQ(VelmOpenRegSubHive(hive, CFGREG_SET_STANDARD, CFGREG_FORM_1, &set), 0);
    // Counts the names in the list, whether or not they have entries, so "missing" is included: 4
    // here against 3 records filled below.
    EXPECT_EQ(VelmRegGetNoGroupMembers(set, "g1"), 4);
    EXPECT_EQ(VelmRegGetNoGroupMembers(set, "first"), 0) << "an entry without members";
    EXPECT_EQ(VelmRegGetNoGroupMembers(set, "nothing"), 0);

    // Every element needs its size word set before the call, which is why the vector is filled
    // from server(""). On entry count is the room in the array, on return the number of records
    // filled.
    std::vector<reg_server_entry> m(4, server(""));
    int32_t count = 4;
    ASSERT_EQ(VelmRegGetGroupMembersEx2(set, "g1", m.data(), &count), 0);
    ASSERT_EQ(count, 3) << "a member without an entry is left out";
    EXPECT_STREQ(m[0].name, "first");
    EXPECT_STREQ(m[1].name, "second");
    EXPECT_STREQ(m[1].protocol, "vzipcpip");
    EXPECT_STREQ(m[2].name, "third");
    EXPECT_STREQ(m[2].host, "h3");
    // The slot beyond the returned count still has its empty name.
    EXPECT_STREQ(m[3].name, "");

    // Room for 2 is too little for 4 listed names. The count comes back as 4, not 3, so a caller
    // can size its array from it and call again.
    count = 2;
    EXPECT_EQ(VelmRegGetGroupMembersEx2(set, "g1", m.data(), &count), PLAT_ERROR_MORE_DATA);
    EXPECT_EQ(count, 4);
    count = 1;
    // Room for 1 would also be too little, yet the answer is the invalid parameter: the size word
    // is judged before the room.
    m[0].size = 1;
    EXPECT_EQ(VelmRegGetGroupMembersEx2(set, "g1", m.data(), &count), PLAT_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(VelmRegGetGroupMembersEx2(set, "g1", nullptr, nullptr), PLAT_ERROR_INVALID_PARAMETER);
    // A null array passes the argument check when the room is 0, so the unknown group is what gets
    // reported.
    count = 0;
    EXPECT_EQ(VelmRegGetGroupMembersEx2(set, "nothing", nullptr, &count), CFGREG_NO_ENTRY);

    plat_hkey alt = nullptr;
    // Nothing was written to the alternative set, so it is a known set without a key; 41 below is
    // no set at all and counts as a bad argument.
    EXPECT_EQ(VelmOpenRegSubHive(hive, CFGREG_SET_ALTERNATIVE, CFGREG_FORM_1, &alt), CFGREG_NO_ENTRY);
    EXPECT_EQ(alt, nullptr);
    EXPECT_EQ(VelmOpenRegSubHive(hive, 41, CFGREG_FORM_1, &alt), PLAT_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegCloseKey(set), 0);
    EXPECT_EQ(RegCloseKey(hive), 0);
    EXPECT_EQ(RegCloseKey(nullptr), PLAT_ERROR_INVALID_HANDLE);

    // The variable still holds the handle closed above, so the null check proves that the failing
    // call resets it.
    EXPECT_EQ(OpenSqlHosts("elsewhere-host", &hive), CFGREG_NO_ENTRY);
    EXPECT_EQ(hive, nullptr);
    EXPECT_EQ(OpenSqlHosts("", nullptr), PLAT_ERROR_INVALID_PARAMETER);
}

TEST_F(CfgregServers, NoServerHiveYet)
{
    // No test step has written anything yet. An absent hive must answer like an absent entry for
    // open, read and delete alike, and not like the unreadable hive, which gives
    // PLAT_ERROR_ACCESS_DENIED.
    plat_hkey hive = nullptr;
    EXPECT_EQ(OpenSqlHosts("", &hive), CFGREG_NO_ENTRY);
    reg_server_entry e = server("db1");
    EXPECT_EQ(VelmRegSqlHostsEx2("", CFGREG_OP_READ, 40, 1, &e), CFGREG_NO_ENTRY);
    EXPECT_EQ(VelmRegSqlHostsEx2("", CFGREG_OP_DELETE, 40, 1, &e), CFGREG_NO_ENTRY);
}

} // namespace
