// The emulated user of the process, the account check that refuses whatever it cannot
// verify, and temporary names from templates.
#include "rt_fixture.h"

#include "core/temp_names.h"
#include "core/user_emulation.h"
#include "oslib/crt_vector.h"
#include "platform/process_info.h"
#include "platform/user_table.h"
#include "scratch_dir.h"

#include <atomic>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace {

class UserEntry : public rt_test::Runtime {};

TEST_F(UserEntry, TheProcessUserUnderId1234)
{
    char name[261];
    // The platform layer's name and home directory are the reference for the checks below, so
    // without them the test cannot go on.
    ASSERT_GT(plat_user_name(name, sizeof name), 0u);
    char home[4096];
    ASSERT_GT(plat_user_home_dir(home, sizeof home), 0u);

    EXPECT_STREQ(sqgetuser(), name);
    EXPECT_STREQ(_sqgetuser(), name);
    EXPECT_EQ(NT_getuid(), 1234);
    EXPECT_EQ(NT_getgid(), 0);
    // The entry is known under the fixed id 1234, whatever id the real user has.
    const nt_passwd *e = NT_getpwuid(1234);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->pw_name, name);
    EXPECT_EQ(e->pw_uid, 1234);
    EXPECT_EQ(e->pw_gid, 0);
    EXPECT_STREQ(e->pw_gecos, "Velmorta User");
    EXPECT_STREQ(e->pw_passwd, "");
    EXPECT_STREQ(e->pw_shell, "");
    // The entry keeps at most 255 characters of the home directory; a shorter one is compared
    // whole.
    EXPECT_EQ(std::string(e->pw_dir), std::string(home).substr(0, 255));
    EXPECT_EQ(NT_getpwuid(0), nullptr);
    EXPECT_EQ(NT_getpwuid(1235), nullptr);

    // Only a to z are changed, by 32 each ('a' 97 becomes 'A' 65), to show that the lookup by name
    // ignores ASCII case.
    std::string upper(name);
    for (char &c : upper)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    // The lookups by name and by id must give the same entry, not just equal contents.
    EXPECT_EQ(NT_getpwnam(name), e);
    EXPECT_EQ(NT_getpwnam(upper.c_str()), e);
    // One character more finds nothing, so a name that merely begins with the user's is no match.
    EXPECT_EQ(NT_getpwnam((std::string(name) + "x").c_str()), nullptr);
    EXPECT_EQ(NT_getpwnam(nullptr), nullptr);
    EXPECT_EQ(NT_chown("/nowhere", 1234, 0), 0);
    NT_releaseuser(nullptr);
    NT_exit_hook();
}

class AccountCheck : public rt_test::Runtime {
protected:
    kit_test::scratch_dir dir{"accounts"};

    // Writes a table with the single user anna and gives its path. The mode is set by chmod after
    // the write, since the mode of a newly created file would depend on the umask.
    std::string table(mode_t mode)
    {
        char line[PLAT_USER_LINE_MAX];
        EXPECT_GT(plat_user_table_entry("anna", "pw1", PLAT_USER_MIN_ITERATIONS, line, sizeof line), 0);
        std::string path = dir.write("users", line).string();
        ::chmod(path.c_str(), mode);
        return path;
    }
};

TEST_F(AccountCheck, AcceptsOnlyWhatTheTableConfirms)
{
    // A marker value: the check further down shows that neither the accepted call nor the refused
    // ones before it wrote to the handle.
    void *handle = reinterpret_cast<void *>(uintptr_t{0x55});
    env.unset(NT_USER_TABLE_SETTING);
    EXPECT_EQ(NT_validuser("anna", 0, "pw1", &handle), -1) << "no table named";
    env.set(NT_USER_TABLE_SETTING, "");
    EXPECT_EQ(NT_validuser("anna", 0, "pw1", &handle), -1) << "an empty name";
    env.set(NT_USER_TABLE_SETTING, dir.str() + "/missing");
    EXPECT_EQ(NT_validuser("anna", 0, "pw1", &handle), -1) << "no such file";

    env.set(NT_USER_TABLE_SETTING, table(0600));
    EXPECT_EQ(NT_validuser("anna", 0, "pw1", &handle), 0);
    // With a table that can be read, each of these calls changes one thing from the accepted one:
    // the password, the user, or a null in place of either.
    EXPECT_EQ(NT_validuser("anna", 0, "pw2", &handle), -1);
    EXPECT_EQ(NT_validuser("bob", 0, "pw1", &handle), -1);
    EXPECT_EQ(NT_validuser(nullptr, 0, "pw1", &handle), -1);
    EXPECT_EQ(NT_validuser("anna", 0, nullptr, &handle), -1);
    EXPECT_EQ(handle, reinterpret_cast<void *>(uintptr_t{0x55}));

    // User and password are the ones accepted above, so the refusal can only come from the file
    // mode.
    env.set(NT_USER_TABLE_SETTING, table(0644));
    EXPECT_EQ(NT_validuser("anna", 0, "pw1", &handle), -1) << "others may read the table";
}

// The replacement functions get no context argument, so what they answer from lives at namespace
// scope.
std::atomic<int> fake_pid{123};
std::atomic<int> taken{0};   // the first n names tried exist
std::atomic<int> asked{0};

int pid_of_test() { return fake_pid.load(); }

int access_of_test(const char *, int)
{
    // fetch_add gives the count before this call: with taken at 1 the first name exists (0 < 1)
    // and the second is free (1 < 1 fails).
    return asked.fetch_add(1) < taken.load() ? 0 : -1;
}

class TempNames : public rt_test::Runtime {
protected:
    void SetUp() override
    {
        Runtime::SetUp();
        // Only the process id is replaced for all tests of this class; the test that needs a
        // scripted access function installs it itself.
        _velmcexp(CRTV_GETPID, reinterpret_cast<void *>(&pid_of_test), 0);
    }
    kit_test::scratch_dir dir{"tempnames"};
};

TEST_F(TempNames, TemplatesBecomeNamesOfLettersAndTheProcessId)
{
    struct row {
        const char *why;
        std::string templ;
        int pid;
        int existing;   // names that exist before the free one
        const char *want;   // null: no name
    };
    // Two letters give 26 * 26 = 676 names, the last letter moving first: after 26 taken names
    // comes "ba", after 675 "zz", and after 676 none is left. In a longer N run only the first two
    // letters move and the rest stay 'a'. The X run takes the low digits of the process id, so
    // 12345 in two places gives 45.
    const row rows[] = {
        {"the common template", "/tmp/eqNNXXXX", 123, 0, "/tmp/eqaa0123"},
        {"the first name taken", "/tmp/eqNNXXXX", 123, 1, "/tmp/eqab0123"},
        {"all of a..z taken", "/tmp/eqNNXXXX", 123, 26, "/tmp/eqba0123"},
        {"only the last name left", "/tmp/eqNNXXXX", 123, 675, "/tmp/eqzz0123"},
        {"every name taken", "/tmp/eqNNXXXX", 123, 676, nullptr},
        {"a short X run keeps the low digits", "eqNNXX", 12345, 0, "eqaa45"},
        {"a long X run fills with 0", "eqNNXXXXXXX", 123, 0, "eqaa0000123"},
        {"a longer N run", "xNNNNX", 9, 1, "xabaa9"},
        {"without X the last N takes a digit", "tNNN", 47, 0, "taa7"},
        {"a single N with nothing after it", "tN", 47, 0, "t7"},
        {"a single N taken", "tN", 47, 1, nullptr},
        {"after a drive", "c:NNX", 5, 0, "c:aa5"},
        {"backslashes divide too", "a\\bN\\eqNNX", 5, 0, "a\\bN\\eqaa5"},
        {"N only in a directory", "dirN/eqXXXX", 5, 0, nullptr},
        {"no N at all", "eqXXXX", 5, 0, nullptr},
        {"the first N of the component", "eqNXNN", 4, 0, "eqa4NN"},
    };
    _velmcexp(CRTV_ACCESS, reinterpret_cast<void *>(&access_of_test), 0);
    for (const auto &r : rows) {
        fake_pid.store(r.pid);
        taken.store(r.existing);
        // The count starts again for each row, or names tried in earlier rows would use up the
        // taken ones.
        asked.store(0);
        // rmktemp writes the name over its template, so each row works on a copy.
        std::string buf = r.templ;
        char *got = rmktemp(buf.data());
        if (r.want == nullptr) {
            EXPECT_EQ(got, nullptr) << r.why;
        } else {
            EXPECT_EQ(got, buf.data()) << r.why;
            EXPECT_EQ(buf, r.want) << r.why;
        }
    }
    EXPECT_EQ(rmktemp(nullptr), nullptr);
}

TEST_F(TempNames, AnExistingFileMovesToTheNextName)
{
    fake_pid.store(123);
    // The unnamed stream closes at the end of the statement, so the file exists before rmktemp
    // looks for it.
    std::ofstream(dir.path() / "eqaa0123") << "taken";
    std::string templ = dir.str() + "/eqNNXXXX";
    ASSERT_NE(rmktemp(templ.data()), nullptr);
    EXPECT_EQ(templ, dir.str() + "/eqab0123");
}

} // namespace
