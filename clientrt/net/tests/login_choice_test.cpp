// The login of a candidate: stored login data kept or replaced, the hook's verdict through
// each build of the hook library, credentials never cut, the server-lookup mark; and the
// splitters of database texts and the host name.
#include "candidate_fixture.h"

#include "vlmpaths.h"

namespace {

using srv_test::Candidates;
using srv_test::hook_build;

// Fixture with a single server, srv1 on host far, so that resolving "stores@srv1" yields one
// candidate whose login can be read directly. The tests vary the caller's login, the stored login
// and the hook library around it.
class Logins : public Candidates {
protected:
    void SetUp() override
    {
        // The base set-up comes first, since add_server adds to the configuration it prepares.
        Candidates::SetUp();
        add_server("srv1", "far", "9", "vksoctcp");
    }

    // The chosen user and password of a one-candidate resolution, or the error.
    struct chosen {
        // 0 on success; otherwise user and password are empty and only this code has a meaning.
        int32_t asfcode;
        std::string user, password;
    };
    chosen login_for(const char *user, const char *password)
    {
        asf_credential login = user_login(user, password);
        // A refused login makes the whole resolution fail, and its code is read from the control
        // block before another call can replace it.
        if (resolve(3, "stores@srv1", login) != 0)
            return {ctl_.asfcode, "", ""};
        auto c = candidates();
        return {0, c[0].user, c[0].password};
    }
};

TEST_F(Logins, StoredLoginKeptOrReplaced)
{
    // A stored login for the host, which competes with what the caller gives. A caller's name
    // without a password does not displace it; with a password, the caller's pair replaces both
    // parts.
    add_login("far", "app", "apppw");
    chosen kept = login_for("caller", nullptr);
    EXPECT_EQ(kept.user, "app");
    EXPECT_EQ(kept.password, "apppw");
    chosen replaced = login_for("caller", "callerpw");
    EXPECT_EQ(replaced.user, "caller");
    EXPECT_EQ(replaced.password, "callerpw");
}

TEST_F(Logins, CallerOrOperatingSystemUser)
{
    chosen c = login_for("anna", "pw");
    EXPECT_EQ(c.user, "anna");
    EXPECT_EQ(c.password, "pw");
    // Without a caller login the current user, without password.
    ASSERT_EQ(resolve(3, "stores@srv1"), 0);
    EXPECT_EQ(list_->slots[0].login_kind, ASF_LOGIN_OSUSER);
    EXPECT_STRNE(list_->slots[0].user, "");
    // A null password, not an empty one, marks that none was given.
    EXPECT_EQ(list_->slots[0].password, nullptr);
}

TEST_F(Logins, CredentialsAreNeverCut)
{
    // A user of 32 characters is passed on whole and one of 33 is refused, not shortened.
    // Passwords of 18, 19 and 40 all come through whole, so 18 is no limit for them.
    std::string user32(32, 'u'), user33(33, 'u');
    std::string pw18(18, 'p'), pw19(19, 'p'), pw40(40, 'q');
    EXPECT_EQ(login_for(user32.c_str(), "pw").user, user32);
    EXPECT_EQ(login_for(user33.c_str(), "pw").asfcode, -25557);
    EXPECT_EQ(login_for("anna", pw18.c_str()).password, pw18);
    EXPECT_EQ(login_for("anna", pw19.c_str()).password, pw19);
    EXPECT_EQ(login_for("anna", pw40.c_str()).password, pw40);
}

TEST_F(Logins, VerdictOfEachHookBuild)
{
    std::string user18(18, 'u'), user19(19, 'u');
    // The legacy build takes a user of 18 characters and refuses one of 19 with the same -25557 as
    // a refusing hook. A library that cannot be loaded refuses as well, so a missing hook does not
    // let logins through.
    struct row {
        const char *library;   // null: the installation's
        const char *user;
        int32_t asfcode;
        const char *chosen_user;
    } rows[] = {
        {nullptr, "anna", 0, "anna"},
        {"refuse", "anna", -25557, nullptr},
        {"chuser", "anna", 0, "hookuser"},
        {"legacy", user18.c_str(), 0, user18.c_str()},
        {"legacy", user19.c_str(), -25557, nullptr},
        {"", "anna", -25557, nullptr},   // no library at all
    };
    for (const row &r : rows) {
        // Null asks for the installation's library, an empty name for a path that does not exist,
        // and anything else for a test build of that name.
        std::string lib = r.library == nullptr ? "" : r.library[0] == '\0' ? "/nonexistent/libtarnauth.so"
                                                                             : hook_build(r.library);
        ASSERT_EQ(sqli_auth_library_override(r.library == nullptr ? nullptr : lib.c_str()), 0);
        *fnsqlcode() = 0;
        chosen c = login_for(r.user, "pw");
        EXPECT_EQ(c.asfcode, r.asfcode) << lib << " " << r.user;
        if (r.chosen_user != nullptr) {
            EXPECT_EQ(c.user, r.chosen_user) << lib;
        } else {
            // A refusal is reported in two places: asfcode holds -25557, and the SQL code tells
            // that the hook was the cause.
            EXPECT_EQ(*fnsqlcode(), ASF_E_HOOK_REFUSED) << lib;
        }
    }
}

TEST_F(Logins, HookMayChangeTheUser)
{
    ASSERT_EQ(sqli_auth_library_override(hook_build("chuser").c_str()), 0);
    srv_login rec{};
    // The record carries its own size, filled in before the hook is called.
    rec.size = sizeof rec;
    std::strcpy(rec.server, "srv1");
    std::strcpy(rec.user, "anna");
    // 1 means accepted. The new user name is written into the caller's record, and the server is
    // left as it was.
    EXPECT_EQ(sqli_auth_hook(&rec), 1);
    EXPECT_STREQ(rec.user, "hookuser");
    EXPECT_STREQ(rec.server, "srv1");
}

TEST_F(Logins, HookIsNotLoadedWhileServerListIsResolved)
{
    ASSERT_EQ(sqli_auth_library_override(hook_build("refuse").c_str()), 0);
    // Shows first that the refusing build is in force, so that the success under the mark below
    // can only come from the hook being left out.
    EXPECT_EQ(login_for("anna", "pw").asfcode, -25557);
    sqli_srvlookup_mark(1);
    EXPECT_EQ(login_for("anna", "pw").asfcode, 0);
    // Cleared again, because the mark stays in force until it is and would keep the hook out of
    // later logins.
    sqli_srvlookup_mark(0);
    // An override has to be an absolute path.
    EXPECT_NE(sqli_auth_library_override("relative/libtarnauth.so"), 0);
}

TEST_F(Logins, HookLibraryComesFromTheInstallationsLib)
{
    char path[4096];
    ASSERT_EQ(sqli_auth_library(path, sizeof path), 0);
    EXPECT_EQ(path[0], '/');
    // Only the end is fixed; the directory before it depends on the installation.
    EXPECT_TRUE(std::string(path).ends_with("/lib/libtarnauth.so")) << path;
}

struct gpdb_row {
    const char *spec;
    int32_t rc;
    const char *server, *database;
    int32_t path, dslash;
};

TEST_F(Logins, DatabaseSpecificationSplitsEveryForm)
{
    // The path flag tells whether the database has a directory part. After "//srv1" the first
    // slash is only a separator: "/stores" gives 0, "/dir/stores" gives 1, though both keep that
    // slash in the database.
    const gpdb_row rows[] = {
        {"stores@srv1", 0, "srv1", "stores", 0, 0},
        {"@srv1", 0, "srv1", "", 0, 0},
        {"/data/stores@srv1", 0, "srv1", "/data/stores", 1, 0},
        {"//srv1/dir/stores", 0, "srv1", "/dir/stores", 1, 1},
        {"//srv1/stores", 0, "srv1", "/stores", 0, 1},
        {"//srv1", 0, "srv1", "", 0, 1},
        {"stores", 0, "", "stores", 0, 0},
        {"/data/stores", 0, "", "/data/stores", 1, 0},
        {"stores@", -1, "", "", 0, 0},
        {"", -1, "", "", 0, 0},
        {nullptr, -1, "", "", 0, 0},
        {"stores@abcdefgh", -1, "", "", 0, 0},   // server too long for 8 bytes
        {"abcdefghijklmnop@s", -1, "", "", 0, 0}, // database too long for 16 bytes
    };
    for (const gpdb_row &r : rows) {
        // Filled with junk, and the flags with 7, so that a failing call is seen to clear all its
        // outputs instead of leaving them alone.
        char server[8] = "junk", database[16] = "junk";
        int32_t path = 7, dslash = 7;
        EXPECT_EQ(_gpdbenv(r.spec, server, sizeof server, database, sizeof database, &path, &dslash), r.rc)
            << (r.spec ? r.spec : "(null)");
        EXPECT_STREQ(server, r.server) << (r.spec ? r.spec : "(null)");
        EXPECT_STREQ(database, r.database) << (r.spec ? r.spec : "(null)");
        EXPECT_EQ(path, r.path) << (r.spec ? r.spec : "(null)");
        EXPECT_EQ(dslash, r.rc == 0 ? r.dslash : 0) << (r.spec ? r.spec : "(null)");
    }
}

TEST_F(Logins, AddressTextLimits)
{
    // The text ends at the first blank. A database may have 260 characters, and the slash kept
    // after "//s" counts: "/" and 260 more make 261, which is -909. A server of 129 is -906. A
    // null database means that its text is not compared.
    struct row {
        std::string text;
        int32_t rc;
        const char *server, *database;
    } rows[] = {
        {"stores@srv1 trailing", 0, "srv1", "stores"},
        {"//srv1/a/b more", 0, "srv1", "/a/b"},
        {std::string(260, 'd'), 0, "", nullptr},
        {std::string(261, 'd'), -909, "", ""},
        {std::string(261, 'd') + "@s", -909, "", ""},
        {"//" + std::string(129, 's') + "/x", -906, "", ""},
        {"//s/" + std::string(260, 'p'), -909, "", ""},
    };
    for (const row &r : rows) {
        // The splitter is not told the buffer sizes, so a caller must provide these, the limit
        // plus one for the terminator.
        char server[SRV_NAME_MAX + 1], database[SRV_DB_MAX + 1];
        EXPECT_EQ(srv_split_dbtext(r.text.c_str(), server, database), r.rc) << r.text.size();
        EXPECT_STREQ(server, r.server);
        if (r.database != nullptr) {
            EXPECT_STREQ(database, r.database);
        }
    }
}

TEST_F(Logins, HostNameSizes)
{
    char four[4], one[1], big[64];
    // Unlike a credential, the host name is cut to fit, and the call still returns 0: "dbhost" in
    // 4 bytes becomes "dbh" and a terminator, and one byte holds the terminator alone. Only a size
    // of 0 fails.
    EXPECT_EQ(rhostname(four, sizeof four), 0);
    EXPECT_STREQ(four, "dbh");
    EXPECT_EQ(rhostname(one, sizeof one), 0);
    EXPECT_STREQ(one, "");
    EXPECT_EQ(rhostname(big, 0), -1);
    EXPECT_EQ(rhostname(big, sizeof big), 0);
    EXPECT_STREQ(big, "dbhost");
}

} // namespace
