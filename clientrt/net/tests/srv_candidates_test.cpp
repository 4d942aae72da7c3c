// Connection candidates: groups, the "//" forms, the default server, the DBPATH search with
// its placeholders and limits, local "vz" databases, program and gateway addresses, the
// explicit form and the full list.
#include "candidate_fixture.h"

#include "core/lvx_env.h"

#include <filesystem>
#include <unistd.h>

namespace {

using srv_test::Candidates;
using strings = std::vector<std::string>;

// The text splits at "@" into a database and a server, and a group there expands into one
// candidate per member, in member order, each with the same database. The registered protocol
// "vksoctcp" is cut after two letters: "vk" is the family, "soctcp" the transport, and the address
// carries only the transport.
TEST_F(Candidates, GroupBehindDatabaseAndServerGivesEveryMember)
{
    add_server("first", "h1", "1", "vksoctcp");
    add_server("second", "h2", "2", "vksoctcp");
    add_server("third", "h3", "3", "vksoctcp");
    // The group entry must be written before set_members, which reads the stored value back and
    // appends the member strings to it.
    add_server("srv1", "-", "-", "group");
    set_members("srv1", {"first", "second", "third"});
    ASSERT_EQ(resolve(3, "stores@srv1"), 0) << ctl_.asfcode;
    EXPECT_EQ(databases(), (strings{"first:stores", "second:stores", "third:stores"}));
    auto c = candidates();
    EXPECT_EQ(c[1].address, "h2|2|soctcp");
    EXPECT_EQ(c[1].transport, "soctcp");
    EXPECT_EQ(c[1].family, "vk");
}

// A single path component stays bare for a "vk" server but gets a leading slash for "vz". With
// more components both families keep the whole path, and without a path the database is empty.
TEST_F(Candidates, DoubleSlashFormsByFamily)
{
    struct row {
        const char *protocol, *text, *database;
    } rows[] = {
        {"vksoctcp", "//srv1/stores", "stores"},
        {"vzsoctcp", "//srv1/stores", "/stores"},
        {"vksoctcp", "//srv1/a/stores", "/a/stores"},
        {"vzsoctcp", "//srv1/a/stores", "/a/stores"},
        {"vksoctcp", "//srv1", ""},
    };
    for (const row &r : rows) {
        // Each row writes srv1 again under the same name, so the row's protocol decides the
        // family.
        add_server("srv1", "far", "9", r.protocol);
        ASSERT_EQ(resolve(3, r.text), 0) << r.text;
        ASSERT_EQ(candidates().size(), 1u);
        EXPECT_EQ(candidates()[0].database, r.database) << r.protocol << " " << r.text;
    }
}

TEST_F(Candidates, DefaultServerKindsAndTheSearchPath)
{
    add_server("home", "far", "9", "vzsoctcp");
    add_server("srv2", "h2", "2", "vksoctcp");
    env.set("VELMORTASERVER", "home");
    // Two elements: "//srv2" names another server, which gets the plain database name, while
    // "/data" is a directory tried on the default server, giving "home:/data/stores". The default
    // server without a directory comes first. Naming a server in the text, or setting no_dbpath,
    // leaves the search path out.
    env.set("DBPATH", "//srv2:/data");
    struct row {
        int32_t kind;
        const char *text;
        int32_t no_dbpath;
        strings expected;
    } rows[] = {
        {7, nullptr, 0, {"home:"}},
        {3, "stores", 0, {"home:stores", "srv2:stores", "home:/data/stores"}},
        {3, "stores", 1, {"home:stores"}},
        {0, nullptr, 0, {"home:", "srv2:", "home:/data"}},
        {3, "stores@srv2", 0, {"srv2:stores"}},
    };
    for (const row &r : rows) {
        ASSERT_EQ(resolve(r.kind, r.text, {}, r.no_dbpath), 0) << r.kind << " " << ctl_.asfcode;
        EXPECT_EQ(databases(), r.expected) << r.kind << " " << (r.text ? r.text : "");
    }
}

TEST_F(Candidates, SearchPathFiltersSplitsAndPlaceholders)
{
    add_server("home", "far", "9", "vksoctcp");
    env.set("VELMORTASERVER", "home");
    // "vk" servers are skipped for plain directories; a missing server is a placeholder.
    env.set("DBPATH", "/data://nosuch");
    ASSERT_EQ(resolve(3, "stores"), 0);
    auto c = candidates();
    // The default server and the placeholder make two; "/data" adds nothing. An unknown server in
    // the path does not fail the resolution, whereas one named in the text does, with -25555.
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[1].server, "nosuch");
    EXPECT_EQ(c[1].status, SRV_STATUS_PLACEHOLDER);
    EXPECT_EQ(c[1].address, "");
    EXPECT_EQ(c[1].user, "");

    // Every ":" splits, also the one after a drive letter.
    add_server("home", "far", "9", "vzsoctcp");
    // The elements are "C" and "/data", so the first becomes the relative directory "C/stores".
    env.set("DBPATH", "C:/data");
    ASSERT_EQ(resolve(3, "stores"), 0);
    EXPECT_EQ(databases(), (strings{"home:stores", "home:C/stores", "home:/data/stores"}));
}

TEST_F(Candidates, SearchPathTakesOnlyTheFirstHundredElements)
{
    add_server("home", "far", "9", "vksoctcp");
    env.set("VELMORTASERVER", "home");
    // Odd elements are directories (skipped for a "vk" server), even ones missing servers.
    std::string path;
    for (int i = 1; i <= 120; ++i)
        path += (i % 2 ? "/d" : "//s") + std::to_string(i) + (i < 120 ? ":" : "");
    env.set("DBPATH", path);
    ASSERT_EQ(resolve(3, "stores"), 0);
    auto c = candidates();
    // One candidate for the default server plus the 50 even elements among the first 100. Without
    // the limit there would be 61, ending in s120.
    ASSERT_EQ(c.size(), 51u);
    EXPECT_EQ(c.back().server, "s100");
}

TEST_F(Candidates, SearchPathErrors)
{
    add_server("home", "far", "9", "vzsoctcp");
    env.set("VELMORTASERVER", "home");
    // The first row's element is too long by itself. In the second, the 251-character directory
    // and the 20-character database are too long only once joined. The third has an overlong
    // server name, which gives -906 here but -909 when it stands in the text.
    struct row {
        std::string dbpath, database;
        int32_t err;
    } rows[] = {
        {std::string(260, 'd'), "stores", -373},
        {"/" + std::string(250, 'd'), std::string(20, 's'), -373},
        {"//" + std::string(129, 's'), "stores", -906},
    };
    for (const row &r : rows) {
        env.set("DBPATH", r.dbpath);
        EXPECT_EQ(resolve(3, r.database.c_str()), -1);
        EXPECT_EQ(ctl_.asfcode, r.err) << r.dbpath.size();
        EXPECT_EQ(list_, nullptr);
    }
}

// The name is lower-cased to find "stores.dbs", and the candidate gets the absolute path without
// the ".dbs" ending.
TEST_F(Candidates, LocalVzDatabaseBecomesItsAbsoluteDirectory)
{
    kit_test::scratch_dir work("vzwork");
    std::filesystem::create_directory(work.path() / "stores.dbs");
    add_server("home", "dbhost", "9", "vzsoctcp");
    env.set("VELMORTASERVER", "home");
    std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(work.path());
    // The result is kept and checked only after the old directory is restored, because a failing
    // ASSERT returns at once and would leave the process inside the scratch directory.
    int32_t rc = resolve(3, "Stores");
    std::filesystem::path during = std::filesystem::current_path();
    std::filesystem::current_path(before);
    ASSERT_EQ(rc, 0) << ctl_.asfcode;
    // Resolving must leave the process's current directory as it was. The canonical form is
    // compared because the scratch path may contain symbolic links.
    EXPECT_EQ(during, std::filesystem::canonical(work.path()));
    EXPECT_EQ(candidates()[0].database, std::filesystem::canonical(work.path()).string() + "/stores");

    // A database whose directory is not there: its lower-cased name in an absolute folder.
    ASSERT_EQ(resolve(3, (work.str() + "/Other").c_str()), 0);
    EXPECT_EQ(candidates()[0].database, std::filesystem::canonical(work.path()).string() + "/other");
}

TEST_F(Candidates, ProgramAndGatewayAddresses)
{
    // The client locale comes from the real installation; the made-up one only names paths.
    ASSERT_EQ(lvx_init(), 0);
    env.set("VELMORTADIR", "/opt/kit");
    // A bare service name is looked for under "lib", one with a slash is joined to the
    // installation directory, and an absolute one is used as it is. For "qr" the address names a
    // gateway program and wraps the real target between "&" signs, so the candidate's transport is
    // the gateway's "ipcpip", not "soctcp".
    struct row {
        const char *service, *protocol, *address, *transport;
    } rows[] = {
        {"srvexec", "vzipcpip", "far|/opt/kit/lib/srvexec|ipcpip", "ipcpip"},
        {"/opt/x", "vzipcpip", "far|/opt/x|ipcpip", "ipcpip"},
        {"sub/prog", "vzipcpip", "far|/opt/kit/sub/prog|ipcpip", "ipcpip"},
        {"9", "qrsoctcp", "||ipcpip&far|9|soctcp&vz&qr|/opt/kit/bin/srvgwqrsoctcp|ipcpip", "ipcpip"},
    };
    for (const row &r : rows) {
        add_server("srv1", "far", r.service, r.protocol);
        ASSERT_EQ(resolve(3, "@srv1"), 0) << r.service;
        EXPECT_EQ(candidates()[0].address, r.address);
        EXPECT_EQ(candidates()[0].transport, r.transport);
    }
    add_server("srv1", "far", "srvexec", "vzipcpip");
    // The directory has 253 characters and "/lib/srvexec" adds 12; the resulting 265 are refused
    // rather than cut.
    env.set("VELMORTADIR", "/" + std::string(252, 'k'));
    EXPECT_EQ(resolve(3, "@srv1"), -1);
    EXPECT_EQ(ctl_.asfcode, -25557);
}

TEST_F(Candidates, ExplicitAddress)
{
    add_server("srv1", "far", "9", "vksoctcp");
    // The address is built from the text, not from srv1's entry, so neither "far" nor "9" appears.
    // The empty second field is dropped, the protocol stays whole, and "k=0" clears the lowest
    // keepalive bit instead of joining the address.
    ASSERT_EQ(resolve(1, "srv1||svc|vksoctcp|k=0"), 0) << ctl_.asfcode;
    auto c = candidates();
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].address, "srv1|svc|vksoctcp");
    EXPECT_EQ(c[0].family, "vk");
    EXPECT_EQ(c[0].transport, "soctcp");
    EXPECT_EQ(list_->slots[0].options.keepalive & 1, 0);

    // A protocol whose transport does not fit the slot is refused, not cut; so is a text
    // without service and protocol.
    for (const char *text : {"srv1|svc|vksoctcpxx", "srv1|svc", "srv1|svc|vk"}) {
        EXPECT_EQ(resolve(1, text), -1) << text;
        EXPECT_EQ(ctl_.asfcode, -25557) << text;
        EXPECT_EQ(list_, nullptr);
    }
}

TEST_F(Candidates, FullListIsRefusedWhole)
{
    add_server("first", "h1", "1", "vksoctcp");
    add_server("srv2", "-", "-", "group");
    // Repeated members are not merged: each takes a slot of its own. When they do not all fit, no
    // shortened list is returned.
    set_members("srv2", std::vector<std::string>(102, "first"));
    EXPECT_EQ(resolve(3, "stores@srv2"), -1);
    EXPECT_EQ(ctl_.asfcode, -25557);
    EXPECT_EQ(list_, nullptr);

    // The 101st fits, a 102nd does not.
    add_server("srv1", "-", "-", "group");
    set_members("srv1", std::vector<std::string>(101, "first"));
    ASSERT_EQ(resolve(3, "stores@srv1"), 0) << ctl_.asfcode;
    EXPECT_EQ(list_->count, 101);
    srv_entry e{};
    ASSERT_EQ(service1(0, "first", &e), 0);
    asf_credential login = user_login("u", "p");
    // Adding directly to the full list fails too and must leave the count unchanged.
    EXPECT_EQ(srv_candidate_add(&ctl_, &e, "stores", &login, list_, "first", 0), -1);
    EXPECT_EQ(list_->count, 101);
}

TEST_F(Candidates, BadArgumentsAndDirectoryErrors)
{
    add_server("srv1", "far", "9", "vksoctcp");
    // A credential whose first field is 2 is refused as a bad argument, even with a valid server.
    asf_credential odd{2, nullptr, nullptr, 0, 0};
    static const std::string long_server = "x@" + std::string(129, 's');
    struct row {
        int32_t kind;
        const char *text;
        asf_credential login;
        int32_t err;
    } rows[] = {
        {5, "x", {}, -25563},
        {3, "", {}, -25563},
        {1, nullptr, {}, -25563},
        {3, "stores@srv1", odd, -25563},
        {3, "stores@nosuch", {}, -25555},
        {3, long_server.c_str(), {}, -909},
    };
    for (const row &r : rows) {
        EXPECT_EQ(resolve(r.kind, r.text, r.login), -1) << r.kind;
        EXPECT_EQ(ctl_.asfcode, r.err) << r.kind << " " << (r.text ? r.text : "");
        EXPECT_EQ(ctl_.oserr, 0);
    }
    // The loop ended on a different error, so the failing lookup is repeated before checking that
    // the error text names the missing server.
    resolve(3, "stores@nosuch");
    EXPECT_STREQ(ctl_.errstr, "nosuch");
}

TEST_F(Candidates, ServerListServiceResolves)
{
    add_server("srv1", "far", "9", "vksoctcp");
    asf_request req{};
    ASSERT_EQ(asf_request_init(ASF_SRVLIST, &req), 0);
    req.u.srvlist.address = {3, const_cast<char *>("stores@srv1")};
    asf_callctl ctl{};
    ASSERT_EQ(ASF_Call(&ctl, &req), 0) << ctl.asfcode;
    ASSERT_NE(req.u.srvlist.list, nullptr);
    EXPECT_EQ(req.u.srvlist.list->count, 1);
    // The list belongs to the caller, who must free it.
    asf_srvlist_free(req.u.srvlist.list);

    req.u.srvlist.mode = 1;
    // The freed pointer is cleared first, so the check below shows that mode 1 succeeds without
    // producing a list.
    req.u.srvlist.list = nullptr;
    EXPECT_EQ(ASF_Call(&ctl, &req), 0);
    EXPECT_EQ(req.u.srvlist.list, nullptr);
}

} // namespace

namespace {

// Every allocation of a resolution fails in turn: each failure leaves no list and nothing
// allocated behind, until a run reaches no injection and succeeds.
TEST_F(Candidates, AllocationFailuresLeaveNothingBehind)
{
    add_server("first", "h1", "1", "vksoctcp", "csm=(mod)");
    add_server("second", "h2", "srvexec", "vzipcpip");
    add_server("srv1", "-", "-", "group");
    set_members("srv1", {"first", "second"});
    env.set("DBPATH", "//nosuch");
    asf_credential login = user_login("anna", "pw");
    // A first run makes what the runtime keeps for the process (the client locale, settings).
    ASSERT_EQ(resolve(3, "stores@srv1", login), 0);
    free_list();
    // Taken after the first list is freed, so whatever a failed run leaves above this count is a
    // leak.
    long baseline = rt_test::live.load();
    const int runs = kit_test::sweep(rt_test::allocation_fault(), [&](kit_test::fault_shot &shot) {
        // Only the resolution runs armed; the checks allocate too and must not use up the injected
        // failure.
        shot.arm();
        int32_t rc = resolve(3, "stores@srv1", login);
        shot.disarm();
        EXPECT_TRUE(rc == 0 || shot.fired()) << "only a failed allocation fails the resolution";
        if (rc == 0) {
            EXPECT_EQ(list_->count, 2);
            free_list();
            return;
        }
        EXPECT_EQ(list_, nullptr);
        EXPECT_EQ(rt_test::live.load(), baseline);
    }, 1000);
    // Too few runs would mean that some allocations were never made to fail.
    EXPECT_GT(runs, 9) << "the resolution allocates for the list, each text and the module";
}

} // namespace
