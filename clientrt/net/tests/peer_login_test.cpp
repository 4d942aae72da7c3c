// The accepting side: user validation through the user table, the host rules only where the
// transport vouches for the peer, the trusted-hosts file and its safety check, the kinds of
// peer verification, the identity records, peer host names and the module side name.
#include "candidate_fixture.h"

#include "core/user_emulation.h"
#include "oslib/crt_vector.h"
#include "platform/user_table.h"

#include <sys/stat.h>

namespace {

using srv_test::Candidates;

// Fixture with a user table that knows only "anna" with the password "pw1". "bob" is absent from
// it, so a login of his can succeed only through the host rules.
class PeerLogins : public Candidates {
protected:
    void SetUp() override
    {
        // The base fixture goes first; the settings below are then placed in the environment it
        // has prepared.
        Candidates::SetUp();
        char line[PLAT_USER_LINE_MAX];
        ASSERT_GT(plat_user_table_entry("anna", "pw1", PLAT_USER_MIN_ITERATIONS, line, sizeof line), 0);
        std::string path = files_.write("users", line).string();
        ::chmod(path.c_str(), 0600);
        env.set(NT_USER_TABLE_SETTING, path);
        // Removes a setting inherited from outside, so a trusted-hosts file counts only in tests
        // that call hosts_file.
        env.unset(ASF_TRUSTED_HOSTS_SETTING);
    }

    // The mode is set by chmod after the write, since chmod is not subject to the umask and the
    // file gets exactly the bits the test asks for. A second call under the same test replaces the
    // rules.
    void hosts_file(const std::string &text, mode_t mode = 0600)
    {
        std::string path = files_.write("hosts.equiv", text).string();
        ::chmod(path.c_str(), mode);
        env.set(ASF_TRUSTED_HOSTS_SETTING, path);
    }

    // Returns only the code of login_check; the ids and the name it fills in are dropped.
    int32_t check(const char *user, const char *pw, const char *host, uint32_t trust)
    {
        int32_t uid = 0, gid = 0;
        char name[64];
        return login_check(user, pw, host, trust, &uid, &gid, name, sizeof name);
    }

    kit_test::scratch_dir files_{"peerlogin"};
};

TEST_F(PeerLogins, UserValidationAndHostRules)
{
    // The two masks differ in the vouched bit alone, so the rows for bob that differ only in the
    // mask show what that bit decides.
    constexpr uint32_t tcp = ASF_TRUST_HOSTS_FILE;
    constexpr uint32_t local = ASF_TRUST_HOSTS_FILE | ASF_TRUST_VOUCHED;
    hosts_file("+ bob\n");
    struct row {
        const char *user, *pw, *host;
        uint32_t trust;
        int32_t rc;
    } rows[] = {
        {"anna", "pw1", "far", tcp, 0},
        {"anna", "bad", "far", tcp, -951},
        {"anna", "pw1", "", tcp, -954},
        {"anna", "pw1", nullptr, tcp, -954},
        {"bob", nullptr, "LOCALHOST", local, 0},
        {"bob", nullptr, "dbhost", local, 0},
        {"bob", nullptr, "far", local, 0},              // trusted-hosts file
        {"bob", nullptr, "far", ASF_TRUST_VOUCHED, -956}, // file not allowed for the entry
        // Over TCP the peer's host and user are only claims: no password-less way in.
        {"bob", nullptr, "LOCALHOST", tcp, -956},
        {"bob", nullptr, "dbhost", tcp, -956},
        {"bob", nullptr, "far", tcp, -956},
    };
    // The codes tell the cases apart: -951 for a wrong password, -954 for a missing or empty host
    // even with the right password, and -956 when there is no password and no host rule lets the
    // user in.
    for (const row &r : rows) {
        EXPECT_EQ(check(r.user, r.pw, r.host, r.trust), r.rc)
            << r.user << " " << (r.pw ? r.pw : "-") << " " << (r.host ? r.host : "-") << " " << r.trust;
    }
}

TEST_F(PeerLogins, NoUserTableRefuses)
{
    // Without a table the correct password gets the same -951 as a wrong one.
    env.unset(NT_USER_TABLE_SETTING);
    EXPECT_EQ(check("anna", "pw1", "far", 0), -951);
}

TEST_F(PeerLogins, TrustedHostsExamples)
{
    // The first line that matches decides. With "host1 -alice" above "host1", alice is refused by
    // the first line, while bob does not match it and is accepted by the second. Hosts and users
    // compare without regard to case, blanks after the host are ignored, and so are fields after
    // the user.
    struct row {
        const char *file, *user, *host;
        int32_t trusted;
    } rows[] = {
        {"-badhost\n+ alice\n", "alice", "anyhost", 1},
        {"-badhost\n+ alice\n", "alice", "BADHOST", 0},
        {"-badhost\n+ alice\n", "bob", "anyhost", 0},
        {"host1 -alice\nhost1\n", "alice", "host1", 0},
        {"host1 -alice\nhost1\n", "bob", "host1", 1},
        {"host1 -alice\nhost1\n", "bob", "host2", 0},
        {"# comment\n\n   HOST1 +\n", "carl", "host1  ", 1},
        {"host1 alice extra fields\n", "ALICE", "host1", 1},
    };
    for (const row &r : rows) {
        hosts_file(r.file);
        EXPECT_EQ(trusted_host_check(r.user, r.host), r.trusted) << r.file << r.user << "@" << r.host;
    }
}

TEST_F(PeerLogins, TrustedHostsFileOthersCanWriteIsNotRead)
{
    // The modes cover write access for the group, for others and for both. The rule "+" trusts
    // everybody, so the 0 can only come from the mode; the same rule at 0644 gives 1.
    for (mode_t mode : {0620, 0602, 0666}) {
        hosts_file("+\n", mode);
        EXPECT_EQ(trusted_host_check("alice", "host1"), 0) << std::oct << mode;
    }
    hosts_file("+\n", 0644);
    EXPECT_EQ(trusted_host_check("alice", "host1"), 1);
    env.set(ASF_TRUSTED_HOSTS_SETTING, files_.str() + "/missing");
    EXPECT_EQ(trusted_host_check("alice", "host1"), 0);
}

TEST_F(PeerLogins, VerificationKinds)
{
    asf_callctl ctl{};
    int32_t uid = 0, gid = 0;
    char *user = nullptr;
    asf_peer_login pw_login{{ASF_LOGIN_USER, const_cast<char *>("anna"), const_cast<char *>("pw1"), 0, 0}, 0};
    asf_peer_login none{{ASF_LOGIN_NONE, nullptr, nullptr, 0, 0}, 0};
    asf_peer_login bob{{ASF_LOGIN_MODULE, const_cast<char *>("bob"), nullptr, 0, 0}, 0};
    int request = 0, state = 0;

    // Kind 0 verifies nothing: the call succeeds, but the uid becomes -1 and no user name is
    // handed out.
    EXPECT_EQ(sqli_verify_login(&ctl, &pw_login, "far", 0, nullptr, 0, &uid, &gid, &user, "x", nullptr, nullptr), 0);
    EXPECT_EQ(uid, -1);
    EXPECT_EQ(user, nullptr);

    EXPECT_EQ(sqli_verify_login(&ctl, &pw_login, "far", 1, nullptr, 0, &uid, &gid, &user, "x", nullptr, nullptr), 0);
    EXPECT_EQ(pw_login.verified, 1);
    ASSERT_NE(user, nullptr);
    EXPECT_STREQ(user, "anna");
    // The name is an allocation that now belongs to the caller. The pointer is reset afterwards so
    // that the null checks of the failing rows below mean something.
    crtv_free(user);
    user = nullptr;

    struct row {
        asf_peer_login *peer;
        int32_t kind;
        void *request;
        int32_t oserr;
    } rows[] = {
        {&none, 1, nullptr, -25561},
        {&pw_login, 2, nullptr, -25561},
        {&bob, 16, nullptr, -25563},
        {&bob, 16, &request, -25590},   // no module verified it and TCP vouches for nobody
    };
    for (const row &r : rows) {
        // A fresh control block for each row, so an error code left by the previous row cannot
        // satisfy the check.
        ctl = {};
        EXPECT_EQ(sqli_verify_login(&ctl, r.peer, "far", r.kind, nullptr, ASF_TRUST_HOSTS_FILE, &uid, &gid, &user,
                                    "x", r.request, &state),
                  -1);
        EXPECT_EQ(ctl.oserr, r.oserr) << r.kind;
        EXPECT_EQ(user, nullptr);
    }
}

TEST_F(PeerLogins, LocalPeerIdentityTakenOverOnlyWhenVouched)
{
    asf_identity id{};
    id.uid = 5;
    id.gid = 6;
    id.third = const_cast<char *>("eve");
    asf_peer_login eve{{ASF_LOGIN_USER, const_cast<char *>("eve"), nullptr, 0, 0}, 0};
    asf_callctl ctl{};
    int32_t uid = 0, gid = 0;
    char *user = nullptr;
    // No password is given, yet the login succeeds: with the vouched bit set, the uid 5 and gid 6
    // of the identity record are taken over.
    ASSERT_EQ(sqli_verify_login(&ctl, &eve, "dbhost", 1, &id, ASF_TRUST_VOUCHED, &uid, &gid, &user, "srvexec",
                                nullptr, nullptr),
              0);
    EXPECT_EQ(uid, 5);
    EXPECT_EQ(gid, 6);
    EXPECT_STREQ(user, "eve");
    crtv_free(user);
    user = nullptr;
    // Cleared so that the last check shows the refused call did not mark the peer as verified.
    eve.verified = 0;
    EXPECT_EQ(sqli_verify_login(&ctl, &eve, "dbhost", 1, &id, 0, &uid, &gid, &user, "srvexec", nullptr, nullptr), -1);
    EXPECT_EQ(ctl.oserr, -956);
    EXPECT_EQ(eve.verified, 0);
}

TEST_F(PeerLogins, IdentityPeerNamesAndSideName)
{
    asf_identity id{};
    ASSERT_EQ(asf_identity_fill(&id), 0);
    EXPECT_STREQ(id.host, "dbhost");
    EXPECT_EQ(id.uid, NT_getuid());
    EXPECT_EQ(id.pid, static_cast<int32_t>(getpid()));
    EXPECT_EQ(std::string(id.third), std::filesystem::current_path().string());
    // After clearing, the host pointer is null and the pid is -1, so no stale pointer or process
    // id stays behind in the record.
    asf_identity_clear(&id);
    EXPECT_EQ(id.host, nullptr);
    EXPECT_EQ(id.pid, -1);
    EXPECT_EQ(asf_identity_fill(nullptr), -25557);

    const unsigned char loop[4] = {127, 0, 0, 1}, other[4] = {192, 0, 2, 7};
    char name[64];
    ASSERT_EQ(asf_peer_host_name(loop, name, sizeof name), 0);
    EXPECT_STREQ(name, "localhost");
    int32_t fail = 11001;
    plat_resolver_script(PLAT_RESOLVE_BYADDR, &fail, 1);
    ASSERT_EQ(asf_peer_host_name(other, name, sizeof name), 0);
    EXPECT_STREQ(name, "192.0.2.7");
    EXPECT_EQ(asf_peer_host_name(other, name, 4), -1);

    char side[16];
    csm_side_name(side, sizeof side);
    EXPECT_STREQ(side, "corekit");
    csm_set_server_side(1);
    csm_side_name(side, sizeof side);
    EXPECT_STREQ(side, "server");
    // The side is a setting that outlives this test, so it is put back to 0 for the tests that
    // follow.
    csm_set_server_side(0);
}

} // namespace
