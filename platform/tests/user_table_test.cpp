// The user table behind the account check: entries made and checked, the ways a table or
// an entry is refused, and that the check fails closed on each of them.
#include "platform/user_table.h"

#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Drives the account check through real files: entry_line makes lines with the library's own
// generator, the fixture writes them to a scratch directory with a chosen mode, and
// plat_user_table_check reads them back by path. Most cases sit in row tables that pair an input
// with the exact code expected, so a refusal for the wrong reason fails too. The malformed-line
// test cuts one generated entry into salt and hash and rebuilds it with a single fault per row.
// The minimum iteration count keeps the many hash computations short.
constexpr uint32_t quick = PLAT_USER_MIN_ITERATIONS;

std::string entry_line(const char *name, const char *password, uint32_t iterations = quick)
{
    // The returned count sets the string's length. A failure is recorded without stopping the test
    // and yields an empty string, which adds no line to a table.
    char line[PLAT_USER_LINE_MAX];
    int32_t n = plat_user_table_entry(name, password, iterations, line, sizeof line);
    EXPECT_GT(n, 0) << name;
    return n > 0 ? std::string(line, static_cast<size_t>(n)) : std::string();
}

class UserTable : public ::testing::Test {
protected:
    kit_test::scratch_dir dir{"user_table"};

    // Each call rewrites the same file, so only the latest content and mode exist. The explicit
    // chmod gives the exact bits whatever the umask is.
    std::string table(const std::string &content, mode_t mode = 0600)
    {
        std::string path = dir.write("users", content).string();
        ::chmod(path.c_str(), mode);
        return path;
    }
};

TEST_F(UserTable, EntriesCheckTheirOwnPasswordOnly)
{
    // Entries are joined with nothing between them because each generated line carries its own
    // newline. "anna" stands before "ann" on purpose: a lookup comparing only the leading
    // characters would stop at the wrong line and refuse "other".
    std::string content = "# accounts of the test server\n\n" + entry_line("anna", "s3cret") +
                          entry_line("ann", "other") + entry_line("bob", "s3cret");
    std::string path = table(content);
    struct row {
        const char *name, *password;
        int32_t rc;
    };
    // An unknown name and a wrong password give the same answer. "anna:pbkdf2-sha256" matches the
    // start of anna's line, so a name holding the separator must be rejected before any lookup.
    const row rows[] = {
        {"anna", "s3cret", PLAT_USER_OK},
        {"ann", "other", PLAT_USER_OK},
        {"bob", "s3cret", PLAT_USER_OK},
        {"anna", "s3cret ", PLAT_USER_REFUSED},
        {"anna", "", PLAT_USER_REFUSED},
        {"ann", "s3cret", PLAT_USER_REFUSED},
        {"ANNA", "s3cret", PLAT_USER_REFUSED},
        {"an", "s3cret", PLAT_USER_REFUSED},
        {"carol", "s3cret", PLAT_USER_REFUSED},
        {"", "s3cret", PLAT_USER_BAD_ENTRY},
        {"anna:pbkdf2-sha256", "s3cret", PLAT_USER_BAD_ENTRY},
    };
    for (const auto &r : rows)
        EXPECT_EQ(plat_user_table_check(path.c_str(), r.name, r.password), r.rc)
            << r.name << " / " << r.password;
    EXPECT_EQ(plat_user_table_check(path.c_str(), nullptr, "x"), PLAT_USER_BAD_ENTRY);
    EXPECT_EQ(plat_user_table_check(path.c_str(), "anna", nullptr), PLAT_USER_BAD_ENTRY);
    // The file holds no password, and one password gets another salt each time.
    EXPECT_EQ(content.find("s3cret"), std::string::npos);
    EXPECT_NE(entry_line("anna", "s3cret"), entry_line("anna", "s3cret"));
}

TEST_F(UserTable, TablesOthersCanReachAreRefused)
{
    const std::string content = entry_line("anna", "pw");
    struct row {
        const char *why;
        mode_t mode;
        int32_t rc;
    };
    // One permission bit for group or others is enough to refuse, even execute alone; the content
    // is valid in every row.
    const row rows[] = {
        {"owner read and write", 0600, PLAT_USER_OK},
        {"owner read only", 0400, PLAT_USER_OK},
        {"group may read", 0640, PLAT_USER_UNSAFE_TABLE},
        {"others may read", 0604, PLAT_USER_UNSAFE_TABLE},
        {"group may write", 0620, PLAT_USER_UNSAFE_TABLE},
        {"others may execute", 0601, PLAT_USER_UNSAFE_TABLE},
    };
    for (const auto &r : rows)
        EXPECT_EQ(plat_user_table_check(table(content, r.mode).c_str(), "anna", "pw"), r.rc)
            << r.why;
    EXPECT_EQ(plat_user_table_check(dir.str().c_str(), "anna", "pw"), PLAT_USER_UNSAFE_TABLE)
        << "a directory";
    EXPECT_EQ(plat_user_table_check((dir.str() + "/none").c_str(), "anna", "pw"),
              PLAT_USER_NO_TABLE);
    EXPECT_EQ(plat_user_table_check("", "anna", "pw"), PLAT_USER_NO_TABLE);
    EXPECT_EQ(plat_user_table_check(nullptr, "anna", "pw"), PLAT_USER_NO_TABLE);
    // Only root can give a file away. Root can still read it and its mode is 0600, so the owner
    // alone causes the refusal.
    if (::geteuid() == 0) {
        std::string path = table(content);
        ASSERT_EQ(::chown(path.c_str(), 1, 1), 0);
        EXPECT_EQ(plat_user_table_check(path.c_str(), "anna", "pw"), PLAT_USER_UNSAFE_TABLE)
            << "another user's file";
    }
}

TEST_F(UserTable, MalformedEntriesRefuse)
{
    const std::string good = entry_line("anna", "pw");
    // Relies on the minimum being 1000. With another value find gives npos, adding 6 wraps to 5,
    // and the "salt" would start inside the scheme name.
    const std::string salt = good.substr(good.find(":1000:") + 6, 32);
    const std::string hash = good.substr(good.rfind(':') + 1, 64);
    struct row {
        const char *why;
        std::string line;
        int32_t rc;
    };
    // The rebuilt lines have no final newline; the third row shows that this alone is accepted.
    // Two hex digits make a byte, so 14 digits are 7 bytes and 130 are 65. A commented line counts
    // as no entry, hence refused and not malformed.
    const row rows[] = {
        {"as made", good, PLAT_USER_OK},
        {"carriage return before the newline", good.substr(0, good.size() - 1) + "\r\n",
         PLAT_USER_OK},
        {"no newline at the end", good.substr(0, good.size() - 1), PLAT_USER_OK},
        {"another scheme", "anna:md5:1000:" + salt + ":" + hash, PLAT_USER_BAD_ENTRY},
        {"too few iterations", "anna:pbkdf2-sha256:999:" + salt + ":" + hash,
         PLAT_USER_BAD_ENTRY},
        {"too many iterations", "anna:pbkdf2-sha256:10000001:" + salt + ":" + hash,
         PLAT_USER_BAD_ENTRY},
        {"signed count", "anna:pbkdf2-sha256:+1000:" + salt + ":" + hash, PLAT_USER_BAD_ENTRY},
        {"odd salt digits", "anna:pbkdf2-sha256:1000:" + salt + "0:" + hash,
         PLAT_USER_BAD_ENTRY},
        {"salt of 7 bytes", "anna:pbkdf2-sha256:1000:" + salt.substr(0, 14) + ":" + hash,
         PLAT_USER_BAD_ENTRY},
        {"salt of 65 bytes", "anna:pbkdf2-sha256:1000:" + std::string(130, 'a') + ":" + hash,
         PLAT_USER_BAD_ENTRY},
        {"short hash", "anna:pbkdf2-sha256:1000:" + salt + ":" + hash.substr(2),
         PLAT_USER_BAD_ENTRY},
        {"not hex", "anna:pbkdf2-sha256:1000:" + salt + ":" + std::string(64, 'g'),
         PLAT_USER_BAD_ENTRY},
        {"missing hash", "anna:pbkdf2-sha256:1000:" + salt, PLAT_USER_BAD_ENTRY},
        {"name alone", "anna:", PLAT_USER_BAD_ENTRY},
        {"commented out", "#" + good, PLAT_USER_REFUSED},
    };
    for (const auto &r : rows) {
        plat_user_entry e{};
        EXPECT_EQ(plat_user_table_find(r.line.data(), static_cast<uint32_t>(r.line.size()),
                                       "anna", &e),
                  r.rc)
            << r.why;
        // Through the file the same lines pass or refuse the same way.
        EXPECT_EQ(plat_user_table_check(table(r.line).c_str(), "anna", "pw"), r.rc) << r.why;
    }
}

TEST(UserTableEntry, RefusesWhatTheFormatCannotHold)
{
    char line[PLAT_USER_LINE_MAX];
    // A colon would shift the fields and a newline would start a second entry.
    EXPECT_EQ(plat_user_table_entry("a:b", "pw", quick, line, sizeof line), PLAT_USER_BAD_ENTRY);
    EXPECT_EQ(plat_user_table_entry("a\nb", "pw", quick, line, sizeof line), PLAT_USER_BAD_ENTRY);
    EXPECT_EQ(plat_user_table_entry("", "pw", quick, line, sizeof line), PLAT_USER_BAD_ENTRY);
    EXPECT_EQ(plat_user_table_entry("anna", "pw", quick - 1, line, sizeof line),
              PLAT_USER_BAD_ENTRY);
    // Forty bytes cannot hold even the 64 hash digits.
    EXPECT_EQ(plat_user_table_entry("anna", "pw", quick, line, 40), PLAT_USER_BAD_ENTRY);
    EXPECT_EQ(plat_user_table_entry("anna", nullptr, quick, line, sizeof line),
              PLAT_USER_BAD_ENTRY);
    // The longest name is 255 bytes, and the line buffer must still fit it with all other fields;
    // 256 is refused.
    std::string long_name(255, 'n');
    EXPECT_GT(plat_user_table_entry(long_name.c_str(), "pw", quick, line, sizeof line), 0);
    long_name += 'n';
    EXPECT_EQ(plat_user_table_entry(long_name.c_str(), "pw", quick, line, sizeof line),
              PLAT_USER_BAD_ENTRY);
}

} // namespace
