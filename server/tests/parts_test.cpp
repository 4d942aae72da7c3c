// The data directory's names and files, the user table the server writes, and the log's
// redacted form of connect requests.
#include "server_fixture.h"

#include <sqlite3.h>

#include "platform/user_table.h"

namespace {

using namespace srv_test;

// Each name goes through db_file with a fixed directory, so only the name rules are at work: no
// file is touched. Refused are the empty name, separators of either kind, a line break, and two
// dots in a row even in the middle, as in "a..b".
TEST_F(Server, DatabaseNamesStayInsideTheDataDirectory)
{
    // The suffix is appended even when the name already ends in it: "stores_7.db" gives
    // "/d/stores_7.db.db". The last two rows fix the length limit from both sides, 128 characters
    // accepted and 129 refused.
    struct row {
        std::string name;
        bool ok;
    } rows[] = {
        {"stores", true},      {"stores_7.db", true}, {"a-b.c", true},
        {"", false},           {"..", false},         {"../x", false},
        {"a..b", false},       {"/etc/x", false},     {"a/b", false},
        {"a\\b", false},       {"a\nb", false},       {std::string(129, 'a'), false},
        {std::string(128, 'a'), true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        std::string path;
        EXPECT_EQ(vs::db_file("/d", r.name, &path), r.ok);
        if (r.ok) {
            EXPECT_EQ(path, "/d/" + r.name + ".db");
        }
    }
}

// The steps build on each other: "new" is refused while it does not exist, then made, then opened
// under the same setting that refused it.
TEST_F(Server, DatabaseFilesAreMadeOrRefused)
{
    const std::string data = dir + "/data";
    std::string why;
    // SetUp makes only the temporary directory and the user table, so this call has to create the
    // data directory that the later steps write into.
    ASSERT_TRUE(vs::data_dir_ready(data, &why)) << why;
    sqlite3 *db = nullptr;
    EXPECT_EQ(vs::db_open(data, "new", true, &db, &why), -329) << "--no-create";
    EXPECT_EQ(db, nullptr);
    ASSERT_EQ(vs::db_open(data, "new", false, &db, &why), 0) << why;
    ASSERT_NE(db, nullptr);
    // SQLite puts its header into a new file with the first write, so without a statement here the
    // later open would meet an empty file.
    EXPECT_EQ(sqlite3_exec(db, "CREATE TABLE t (a INTEGER)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    struct stat st{};
    ASSERT_EQ(::stat((data + "/new.db").c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(vs::db_open(data, "new", true, &db, &why), 0) << "exists now: " << why;
    sqlite3_close(db);

    // A link in the data directory is not followed, and a file that is no database refused.
    write_file("elsewhere.db", "");
    // The link's target is an empty file, which SQLite would take as a new database, so the
    // refusal must come from the link and not from the contents.
    ASSERT_EQ(::symlink((dir + "/elsewhere.db").c_str(), (data + "/linked.db").c_str()), 0);
    EXPECT_EQ(vs::db_open(data, "linked", false, &db, &why), -329);
    // SQLite does not look at a file's header when it opens it, so db_open has to read from the
    // file to refuse this one.
    write_file("data/junk.db", std::string(4096, 'x'));
    EXPECT_EQ(vs::db_open(data, "junk", false, &db, &why), -329);
    // After the last successful open db still held the address of the closed handle; null here
    // shows that a refused open resets it.
    EXPECT_EQ(db, nullptr);
    // The data directory must be one.
    write_file("plain", "x");
    EXPECT_FALSE(vs::data_dir_ready(dir + "/plain", &why));
}

TEST_F(Server, TheUserTableIsOwnerOnlyAndReplacesAUsersLine)
{
    struct stat st{};
    ASSERT_EQ(::stat(users.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::string why;
    EXPECT_TRUE(vs::user_table_usable(users, &why)) << why;
    ASSERT_TRUE(vs::user_add(users, "alice", "other", &why)) << why;
    const std::string table = file_text(users);
    // SetUp wrote one line each for alice and bob. Appending instead of replacing would give
    // three.
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 2) << "alice's line was replaced";
    EXPECT_EQ(table.find("other"), std::string::npos) << "salted hashes only";
    EXPECT_EQ(table.find("secret"), std::string::npos);
    // The colon ends the user name in a table line, so a name containing one could not be told
    // from its neighbour field.
    EXPECT_FALSE(vs::user_add(users, "a:b", "x", &why));
    EXPECT_FALSE(vs::user_add(users, "carol", "", &why));
    ::chmod(users.c_str(), 0644);
    EXPECT_FALSE(vs::user_table_usable(users, &why));
    EXPECT_FALSE(vs::user_add(users, "carol", "x", &why)) << "an open table is not written";
    EXPECT_FALSE(vs::user_table_usable(dir + "/none", &why));
}

TEST_F(Server, LoginsVerifiedBeforeFollowTheTableAsItIsNow)
{
    // Each step runs in order: the first logins are remembered, the later ones must not
    // be taken from what was remembered once the table has changed.
    struct row {
        const char *why;
        // "": none; "alice NEW": alice's password made NEW (a new file in the table's place);
        // "in place alice NEW": the same written into the table's own file, at its size;
        // "drop bob": bob's line taken out of the table's own file; "open": 0644
        const char *change;
        const char *user, *password;
        int32_t want;
    };
    // The table's state carries over from row to row, so rows can't be reordered or dropped alone:
    // alice's password goes from "secret" to "fresh" to "newer", and bob is gone before the mode
    // is opened.
    const row rows[] = {
        {"first login", "", "alice", "secret", PLAT_USER_OK},
        {"the same again", "", "alice", "secret", PLAT_USER_OK},
        {"another password", "", "alice", "secrex", PLAT_USER_REFUSED},
        {"another user's password", "", "bob", "secret", PLAT_USER_REFUSED},
        {"an unknown user", "", "carol", "secret", PLAT_USER_REFUSED},
        {"a name no table holds", "", "a:b", "secret", PLAT_USER_BAD_ENTRY},
        {"bob after alice", "", "bob", "hunter2", PLAT_USER_OK},
        {"alice's old password after its change", "alice fresh", "alice", "secret", PLAT_USER_REFUSED},
        {"alice's new password", "", "alice", "fresh", PLAT_USER_OK},
        {"the password before a change in the same file", "in place alice newer", "alice", "fresh",
         PLAT_USER_REFUSED},
        {"the password after it", "", "alice", "newer", PLAT_USER_OK},
        {"bob once taken out of the table", "drop bob", "bob", "hunter2", PLAT_USER_REFUSED},
        {"alice beside him", "", "alice", "newer", PLAT_USER_OK},
        {"a table others may read", "open", "alice", "newer", PLAT_USER_UNSAFE_TABLE},
        {"bob too", "", "bob", "hunter2", PLAT_USER_UNSAFE_TABLE},
    };
    // The table's own file rewritten: user's line replaced by one of password, or dropped
    // (password empty).
    auto rewrite = [&](const std::string &user, const std::string &password) {
        // The whole table is read into memory first, since the same file is truncated below.
        std::istringstream in(file_text(users));
        std::string kept, line;
        while (std::getline(in, line)) {
            // The colon is part of the comparison, so a user whose name merely begins with this
            // one keeps his line.
            if (line.compare(0, user.size() + 1, user + ":") != 0) {
                kept += line + "\n";
            } else if (!password.empty()) {
                char entry[PLAT_USER_LINE_MAX];
                const int32_t n = plat_user_table_entry(user.c_str(), password.c_str(), 10000, entry,
                                                        sizeof entry);
                ASSERT_GT(n, 0);
                // No line break is added here, unlike for kept lines: the entry brings its own, as
                // the size check below requires.
                kept.append(entry, static_cast<size_t>(n));
            }
        }
        struct stat before{}, after{};
        ASSERT_EQ(::stat(users.c_str(), &before), 0);
        // The temporary stream is closed at the end of this statement, so the second stat sees the
        // full contents. Truncating keeps the inode, whereas user_add puts a new file in place.
        std::ofstream(users, std::ios::binary | std::ios::trunc) << kept;
        ASSERT_EQ(::stat(users.c_str(), &after), 0);
        ASSERT_EQ(after.st_ino, before.st_ino) << "the same file";
        if (!password.empty()) {
            // With inode and size both unchanged, a comparison of those two alone would miss the
            // new password.
            ASSERT_EQ(after.st_size, before.st_size) << "at the same size";
        }
    };
    std::string why;
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        const std::string change = r.change;
        if (change == "open") {
            ASSERT_EQ(::chmod(users.c_str(), 0644), 0);
        } else if (change.rfind("in place ", 0) == 0) {
            // The prefix is nine characters long. For "in place alice newer" the next blank is at
            // 14, giving "alice" from 9 and "newer" from 15.
            const size_t sp = change.find(' ', 9);
            rewrite(change.substr(9, sp - 9), change.substr(sp + 1));
        } else if (change.rfind("drop ", 0) == 0) {
            rewrite(change.substr(5), "");
        } else if (!change.empty()) {
            // This branch takes whatever the prefixes above did not, so it must stay last: "in
            // place alice newer" would be read here as a user "in".
            const size_t sp = change.find(' ');
            ASSERT_TRUE(vs::user_add(users, change.substr(0, sp), change.substr(sp + 1), &why)) << why;
        }
        // A failed ASSERT inside the lambda returns only from the lambda; without this check the
        // loop would go on with a half-changed table.
        if (HasFatalFailure())
            return;
        EXPECT_EQ(vs::login_check(users, r.user, r.password), r.want);
    }
    EXPECT_EQ(vs::login_check(dir + "/none", "alice", "fresh"), PLAT_USER_NO_TABLE);
}

TEST(Redaction, NoPasswordReachesTheLog)
{
    struct row {
        const char *why;
        std::string request;
        std::string shown;   // what the form must contain
    } rows[] = {
        {"text form", load_fixture("text_request").data, "text \"srvexec alice -p**** 9.250"},
        {"text form without password", "srvexec alice  9.250 stamp -dx :AAA", "alice  9.250"},
        {"binary form", load_fixture("binary_request").data,
         "0005" + std::string("2A2A2A2A") + "00"},
        {"binary form cut inside the password", load_fixture("binary_request").data.substr(0, 85),
         "bytes not shown"},
        {"not a request", "xy", "bytes not shown"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        std::string shown = vs::redacted_request(r.request.data(), static_cast<int32_t>(r.request.size()));
        EXPECT_NE(shown.find(r.shown), std::string::npos) << shown;
        EXPECT_EQ(shown.find("secret"), std::string::npos) << shown;
        // The binary form is shown as hex digits, so the password could also leak as the codes of
        // its letters.
        EXPECT_EQ(shown.find("736563726574"), std::string::npos) << shown;
    }
    EXPECT_EQ(vs::redacted_request(nullptr, 0), "empty");
}

// Requests that differ only in their password, short or long, are shown alike: the mask is
// fixed and says nothing of the password's length.
TEST(Redaction, ThePasswordsLengthIsNotShown)
{
    const std::string request = load_fixture("binary_request").data;
    // The length is two bytes, high byte first, and counts the closing zero: six letters give 7.
    // The explicit size 2 is needed because the first byte is zero and would end the literal.
    const std::string field = std::string("\x00\x07", 2) + "secret" + std::string(1, '\0');
    const size_t at = request.find(field);
    ASSERT_NE(at, std::string::npos);
    const std::string shown = vs::redacted_request(request.data(), static_cast<int32_t>(request.size()));
    for (const std::string password : {"", "x", "a much longer password than the fixture's"}) {
        SCOPED_TRACE("a password of " + std::to_string(password.size()) + " bytes");
        // The empty password gives 1, the longest one, of 41 characters, gives 42, or 00 2A.
        const size_t n = password.size() + 1;
        std::string other = request.substr(0, at);
        other += static_cast<char>(n >> 8);
        other += static_cast<char>(n & 0xFF);
        other += password + '\0';
        other += request.substr(at + field.size());
        EXPECT_EQ(vs::redacted_request(other.data(), static_cast<int32_t>(other.size())), shown);
    }
}

} // namespace
