// The registry store: typed values, names without case, Win32-shaped results, the text
// hive, refusal of corrupt hives, and whole hives under concurrent writers and crashes.
#include "platform/registry.h"

#include "env_guard.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The two roots are passed directly as handles, so the tests use them without opening them and
// leave them out of the closing done by close_keys.
const plat_hkey HKCU = PLAT_HKEY_CURRENT_USER;
const plat_hkey HKLM = PLAT_HKEY_LOCAL_MACHINE;

// Binary mode keeps carriage returns and NUL bytes, which the byte-for-byte comparisons with hive
// text need. A file that cannot be opened reads as an empty string rather than failing here.
std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Replaces the whole content; the stream's destructor flushes and closes the file before the
// caller goes on to read it through the registry. The folder has to exist, so tests that write a
// hive before the store has made one call create_directories first.
void write_file(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Each test gets its own hive directory (not yet created).
class RegistryStore : public ::testing::Test {
protected:
    // The variable has to point at the new folder before the first registry call of the test. If
    // mkdtemp fails, the fatal assertion ends SetUp and gtest skips the test body, so no test runs
    // against another hive directory.
    void SetUp() override
    {
        char tmpl[] = "/tmp/velmkit-registry-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        base_ = tmpl;
        dir_ = base_ + "/hives";
        env_.set(PLAT_REGISTRY_DIR_ENV, dir_);
    }

    // Runs before the fixture's destructor, so keys still held in keys_ are closed after the hives
    // are gone. The owner's permissions are put back first because remove_all has to enter dir_;
    // the error_code forms keep a test that never made dir_ from throwing here.
    void TearDown() override
    {
        plat_reg_set_commit_hook(nullptr);
        env_.restore();
        std::error_code ec;
        fs::permissions(dir_, fs::perms::owner_all, ec);
        fs::remove_all(base_, ec);
    }

    // A result of 0, or one that does not fit below the buffer's size, becomes an empty path, so a
    // cut-off path is not handed to the file helpers.
    std::string hive(plat_hkey root) const
    {
        char buf[4096];
        uint32_t n = plat_reg_hive_file(root, buf, sizeof buf);
        return n > 0 && n < sizeof buf ? std::string(buf) : std::string();
    }

    // A created key, closed at the end of the test.
    plat_hkey key(plat_hkey root, const char *path)
    {
        // Creating a key that exists opens it, and the tests rely on this to get a fresh handle to
        // the same path. The handle belongs to keys_ and must not be closed by the caller too. A
        // failed create is recorded without stopping the test, since a fatal assertion cannot be
        // used in a function that returns a value.
        plat_hkey k = nullptr;
        EXPECT_EQ(plat_reg_create_key(root, path, &k), 0) << path;
        keys_.push_back(k);
        return k;
    }

    std::string text(plat_hkey k, const char *name)
    {
        char buf[512];
        uint32_t size = sizeof buf, type = 0;
        if (plat_reg_query_value(k, name, &type, buf, &size) != 0 || type != PLAT_REG_SZ)
            return "<none>";
        return std::string(buf, size - 1);
    }

    // The extra byte passes the NUL that c_str supplies. A failed assertion leaves this helper but
    // not the test that called it, so the test goes on with the failure recorded.
    void set_text(plat_hkey k, const char *name, const std::string &v)
    {
        ASSERT_EQ(plat_reg_set_value(k, name, PLAT_REG_SZ, v.c_str(), static_cast<uint32_t>(v.size() + 1)), 0);
    }

    // Emptying the list keeps the destructor from closing the same handles again when a test has
    // already called this. Handles that key returned earlier are not to be used afterwards.
    void close_keys()
    {
        for (plat_hkey k : keys_)
            plat_reg_close_key(k);
        keys_.clear();
    }

    ~RegistryStore() override { close_keys(); }

    // base_ is the folder made by mkdtemp and dir_ the hive folder inside it. They are kept apart
    // so that a test can change the permissions of the hive folder and of the one above it
    // separately.
    std::string base_, dir_;
    kit_test::env_guard env_;
    std::vector<plat_hkey> keys_;
};

// given and read differ where the store normalises what it is handed, as with a text cut at its
// first NUL or a list that gets its missing terminators. Both are strings with explicit lengths
// because the data holds NUL bytes.
struct typed_case {
    const char *what;
    uint32_t type;
    std::string given;     // the bytes handed to set_value
    std::string read;      // the bytes query_value hands back
};

// Every value is set before the first is read back, so a value that disturbed its neighbours in
// the file would show up as well as one that is itself encoded wrongly.
TEST_F(RegistryStore, TypedValuesRoundTripThroughTheFile)
{
    const uint32_t n = 0x1a2b3c4d;
    const std::string dword(reinterpret_cast<const char *>(&n), 4);
    // Lengths are written out because a plain literal would stop at its first NUL. The list "a\0b"
    // goes in as 3 bytes and comes back as 5: one NUL ends "b" and another ends the list. An empty
    // list is a single NUL, while empty binary data has no bytes at all.
    const std::vector<typed_case> cases = {
        {"text", PLAT_REG_SZ, std::string("DMY4/\0", 6), std::string("DMY4/\0", 6)},
        {"empty text", PLAT_REG_SZ, std::string("\0", 1), std::string("\0", 1)},
        {"text cut at its NUL", PLAT_REG_SZ, std::string("ab\0cd", 5), std::string("ab\0", 3)},
        {"escapes", PLAT_REG_SZ, std::string("q\"b\\n\nt\t\x01\x7f\xc3\xa9\0", 13),
         std::string("q\"b\\n\nt\t\x01\x7f\xc3\xa9\0", 13)},
        {"dword", PLAT_REG_DWORD, dword, dword},
        {"list", PLAT_REG_MULTI_SZ, std::string("a\0b c\0\0", 7), std::string("a\0b c\0\0", 7)},
        {"list without final NUL", PLAT_REG_MULTI_SZ, std::string("a\0b", 3), std::string("a\0b\0\0", 5)},
        {"empty list", PLAT_REG_MULTI_SZ, std::string("\0", 1), std::string("\0", 1)},
        {"bytes", PLAT_REG_BINARY, std::string("\0\xff\x10", 3), std::string("\0\xff\x10", 3)},
        {"no bytes", PLAT_REG_BINARY, std::string(), std::string()},
    };
    plat_hkey k = key(HKCU, "Software\\Kit\\Values");
    for (const auto &c : cases)
        ASSERT_EQ(plat_reg_set_value(k, c.what, c.type, c.given.data(), static_cast<uint32_t>(c.given.size())), 0)
            << c.what;
    // A fresh handle reads what the file now holds.
    plat_hkey again = nullptr;
    ASSERT_EQ(plat_reg_open_key(HKCU, "Software\\Kit\\Values", &again), 0);
    for (const auto &c : cases) {
        char buf[64];
        // The filler makes a size larger than what was really written visible: the comparison
        // takes size bytes, so stray '#' characters would end up in it.
        std::memset(buf, '#', sizeof buf);
        uint32_t size = sizeof buf, type = 0;
        ASSERT_EQ(plat_reg_query_value(again, c.what, &type, buf, &size), 0) << c.what;
        EXPECT_EQ(type, c.type) << c.what;
        EXPECT_EQ(std::string(buf, size), c.read) << c.what;
    }
    plat_reg_close_key(again);
}

TEST_F(RegistryStore, SizeIsAskedAndTooSmallBuffersAreLeftAlone)
{
    // size goes in as the room in the buffer and comes out as the bytes the value needs. A null
    // buffer asks for the size and succeeds even with 0 given, while a real buffer that is too
    // small is an error that still reports the need.
    plat_hkey k = key(HKCU, "Software\\Kit");
    set_text(k, "DBDATE", "DMY4/");
    uint32_t type = 0, size = 0;
    EXPECT_EQ(plat_reg_query_value(k, "DBDATE", &type, nullptr, &size), 0);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(type, uint32_t{PLAT_REG_SZ});
    // Five marks and a NUL fill the buffer, so even a partial copy would change the string.
    // Offering 5 bytes for the 6 of "DMY4/" has to fail, set size to 6 and leave the marks in
    // place.
    char buf[6] = "#####";
    size = 5;
    EXPECT_EQ(plat_reg_query_value(k, "DBDATE", nullptr, buf, &size), PLAT_ERROR_MORE_DATA);
    EXPECT_EQ(size, 6u);
    EXPECT_STREQ(buf, "#####");
    size = 6;
    EXPECT_EQ(plat_reg_query_value(k, "DBDATE", nullptr, buf, &size), 0);
    EXPECT_STREQ(buf, "DMY4/");
}

TEST_F(RegistryStore, NamesAreComparedWithoutCaseAndKeepTheirCase)
{
    plat_hkey k = key(HKCU, "Software\\Kit\\Env");
    set_text(k, "DbDate", "Y4MD-");
    plat_hkey same = nullptr;
    ASSERT_EQ(plat_reg_open_key(HKCU, "SOFTWARE\\kit\\ENV", &same), 0);
    EXPECT_EQ(text(same, "DBDATE"), "Y4MD-");
    set_text(same, "dbdate", "DMY4/");   // replaces, does not add
    char name[32];
    uint32_t size = sizeof name, type = 0;
    // The first spelling stays although the value was replaced under "dbdate", and index 1 being
    // past the end shows that no second value was added. The size reported for a name leaves out
    // the NUL, 6 for "DbDate", unlike the size of a text value.
    ASSERT_EQ(plat_reg_enum_value(k, 0, name, &size, &type), 0);
    EXPECT_STREQ(name, "DbDate");
    EXPECT_EQ(size, 6u);
    // The previous call overwrote size with the length of the name, so it is set to the full
    // buffer again before each further enumeration.
    size = sizeof name;
    EXPECT_EQ(plat_reg_enum_value(k, 1, name, &size, &type), PLAT_ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(text(k, "DBDATE"), "DMY4/");
    size = sizeof name;
    ASSERT_EQ(plat_reg_enum_key(HKCU, 0, name, &size), 0);
    EXPECT_STREQ(name, "Software");
    plat_reg_close_key(same);
}

TEST_F(RegistryStore, Win32ShapedErrors)
{
    plat_hkey k = key(HKCU, "Software\\Kit");
    // The subkey is what makes deleting Software\Kit fail below, and its five letters are what
    // overflow the four-byte name buffer.
    key(HKCU, "Software\\Kit\\Child");
    set_text(k, "A", "1");
    plat_hkey out = nullptr;
    char name[4];
    uint32_t size = 0;
    struct row {
        const char *what;
        int32_t got;
        int32_t want;
    };
    const uint32_t three = 3;
    // The calls run while the array is being built, in the order of the rows, and the loop below
    // just compares results. The order matters because the rows share size: the two enumerations
    // set it to 4 themselves, and the one with the small buffer comes last of those that touch it,
    // so the 5 it reports is still there for the check after the loop.
    const row rows[] = {
        {"open a missing key", plat_reg_open_key(HKCU, "Software\\Nothing", &out), PLAT_ERROR_FILE_NOT_FOUND},
        {"empty path segment", plat_reg_open_key(HKCU, "Software\\\\Kit", &out), PLAT_ERROR_INVALID_PARAMETER},
        {"leading backslash", plat_reg_create_key(HKCU, "\\Software", &out), PLAT_ERROR_INVALID_PARAMETER},
        {"null handle", plat_reg_open_key(nullptr, "Software", &out), PLAT_ERROR_INVALID_HANDLE},
        {"null out", plat_reg_open_key(HKCU, "Software", nullptr), PLAT_ERROR_INVALID_PARAMETER},
        {"missing value", plat_reg_query_value(k, "B", nullptr, nullptr, &size), PLAT_ERROR_FILE_NOT_FOUND},
        {"data without size", plat_reg_query_value(k, "A", nullptr, name, nullptr), PLAT_ERROR_INVALID_PARAMETER},
        {"dword of 3 bytes", plat_reg_set_value(k, "D", PLAT_REG_DWORD, &three, 3), PLAT_ERROR_INVALID_PARAMETER},
        {"unknown type", plat_reg_set_value(k, "D", 99, "x", 1), PLAT_ERROR_INVALID_PARAMETER},
        {"delete a missing value", plat_reg_delete_value(k, "B"), PLAT_ERROR_FILE_NOT_FOUND},
        {"delete a key with subkeys", plat_reg_delete_key(HKCU, "Software\\Kit"), PLAT_ERROR_ACCESS_DENIED},
        {"delete without a name", plat_reg_delete_key(HKCU, ""), PLAT_ERROR_INVALID_PARAMETER},
        {"enumerate past the end", (size = 4, plat_reg_enum_key(k, 1, name, &size)), PLAT_ERROR_NO_MORE_ITEMS},
        {"name buffer too small", (size = 4, plat_reg_enum_key(k, 0, name, &size)), PLAT_ERROR_MORE_DATA},
        {"close null", plat_reg_close_key(nullptr), PLAT_ERROR_INVALID_HANDLE},
    };
    for (const auto &r : rows)
        EXPECT_EQ(r.got, r.want) << r.what;
    EXPECT_EQ(size, 5u) << "the length of \"Child\" is reported";
    // Deleting bottom-up works, and a handle to a deleted key finds nothing.
    plat_hkey child = key(HKCU, "Software\\Kit\\Child");
    // The name is taken relative to the handle k and matched without case. The handle child stays
    // open past the deletion and is still closed with the others in keys_.
    EXPECT_EQ(plat_reg_delete_key(k, "child"), 0);
    EXPECT_EQ(plat_reg_query_value(child, "A", nullptr, nullptr, &size), PLAT_ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(plat_reg_delete_value(k, "a"), 0);
    EXPECT_EQ(text(k, "A"), "<none>");
}

TEST_F(RegistryStore, HivesAreReadableTextWithOwnerOnlyUserFiles)
{
    plat_hkey k = key(HKCU, "Software\\Kit\\Env");
    set_text(k, "DBDATE", "DMY4/");
    const uint32_t three = 3;
    ASSERT_EQ(plat_reg_set_value(k, "Retries", PLAT_REG_DWORD, &three, 4), 0);
    // The literal holds 9 bytes, "tcp" and "pipe" with a NUL after each, and the compiler's own
    // NUL is the tenth, which ends the list.
    ASSERT_EQ(plat_reg_set_value(k, "Protocols", PLAT_REG_MULTI_SZ, "tcp\0pipe\0", 10), 0);
    plat_hkey m = key(HKLM, "Software\\Kit");
    set_text(m, "Where", "machine");

    const std::string user = read_file(hive(HKCU));
    // Comparing the whole file pins the format: a section for each key on the path, parents first,
    // values in the order they were set, and a dword as eight hex digits. A change in the writer's
    // output has to be made here too.
    EXPECT_EQ(user, "velmkit registry hive 1\n"
                    "[Software]\n"
                    "[Software\\Kit]\n"
                    "[Software\\Kit\\Env]\n"
                    "\"DBDATE\" sz \"DMY4/\"\n"
                    "\"Retries\" dword 0x00000003\n"
                    "\"Protocols\" multi \"tcp\" \"pipe\"\n"
                    "end\n");
    struct stat st {};
    ASSERT_EQ(stat(dir_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(hive(HKCU).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(hive(HKLM).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_NE(read_file(hive(HKLM)).find("\"Where\" sz \"machine\""), std::string::npos);

    EXPECT_EQ(plat_reg_hive_private(HKCU), 1);
    // Read permission for others is enough for the user's hive to stop counting as private; nobody
    // needs to be able to write it.
    chmod(hive(HKCU).c_str(), 0644);
    EXPECT_EQ(plat_reg_hive_private(HKCU), 0);
    // The next write makes it owner-only again.
    set_text(k, "DBDATE", "Y4MD-");
    EXPECT_EQ(plat_reg_hive_private(HKCU), 1);
}

TEST_F(RegistryStore, HandWrittenHiveIsRead)
{
    fs::create_directories(dir_);
    // The text uses freedoms the writer does not: a carriage return after the header, a comment, a
    // blank line, a section for the root itself, a key whose parent has no section, hex digits in
    // mixed case, a short dword and no newline after end. %5b, %5d and %25 stand for the brackets
    // and the percent sign, which would otherwise clash with the section syntax.
    write_file(hive(HKCU), "velmkit registry hive 1\r\n"
                           "; written by hand\n"
                           "\n"
                           "[]\n"
                           "\"\" sz \"root default\"\n"
                           "[Software\\Odd %5b1%5d %25]\n"
                           "\"Seed\" hex 01a0FF\n"
                           "\"Count\" dword 0x1F\n"
                           "end");
    plat_hkey k = nullptr;
    // The path is given with the escapes decoded and in another case, so decoding has to come
    // before the names are compared.
    ASSERT_EQ(plat_reg_open_key(HKCU, "software\\odd [1] %", &k), 0);
    uint32_t n = 0, size = 4;
    ASSERT_EQ(plat_reg_query_value(k, "count", nullptr, &n, &size), 0);
    EXPECT_EQ(n, 31u);
    unsigned char seed[3];
    size = 3;
    ASSERT_EQ(plat_reg_query_value(k, "Seed", nullptr, seed, &size), 0);
    EXPECT_EQ(seed[2], 0xff);
    EXPECT_EQ(text(HKCU, nullptr), "root default");
    // Rewriting keeps the escaped key name.
    set_text(k, "More", "x");
    EXPECT_NE(read_file(hive(HKCU)).find("[Software\\Odd %5b1%5d %25]\n"), std::string::npos);
    plat_reg_close_key(k);
}

TEST_F(RegistryStore, CorruptHivesAreRefusedAndKept)
{
    const char *header = "velmkit registry hive 1\n";
    // Most entries break one rule in an otherwise valid hive. The missing end line stands for a
    // file cut at a line boundary, which nothing else would reveal; 0x123456789 has nine hex
    // digits and does not fit 32 bits; "x" with "X" and [A] with [a] are duplicates because names
    // ignore case. The garbage literal is split after \x7f since the E would otherwise be read as
    // another hex digit.
    const std::vector<std::pair<const char *, std::string>> corrupt = {
        {"no end line", std::string(header) + "[A]\n\"x\" sz \"1\"\n"},
        {"cut inside a value", std::string(header) + "[A]\n\"x\" sz \"1"},
        {"wrong header", "velmkit registry hive 2\n[A]\nend\n"},
        {"unknown escape", std::string(header) + "[A]\n\"x\" sz \"\\q\"\nend\n"},
        {"value twice", std::string(header) + "[A]\n\"x\" sz \"1\"\n\"X\" sz \"2\"\nend\n"},
        {"key twice", std::string(header) + "[A]\n[a]\nend\n"},
        {"value before any key", std::string(header) + "\"x\" sz \"1\"\nend\n"},
        {"text after the end", std::string(header) + "[A]\nend\n[B]\n"},
        {"odd hex digits", std::string(header) + "[A]\n\"x\" hex 0a1\nend\n"},
        {"dword too wide", std::string(header) + "[A]\n\"x\" dword 0x123456789\nend\n"},
        {"empty key segment", std::string(header) + "[A\\\\B]\nend\n"},
        {"binary garbage", std::string("\x7f" "ELF\x02\x01\x01\0\0", 9)},
    };
    fs::create_directories(dir_);
    // Create and set are tried as well as open because a writer that took a damaged hive for an
    // empty one would replace it and lose what could still be recovered by hand.
    for (const auto &[what, content] : corrupt) {
        write_file(hive(HKCU), content);
        plat_hkey k = nullptr;
        EXPECT_EQ(plat_reg_open_key(HKCU, "A", &k), PLAT_ERROR_BADDB) << what;
        EXPECT_EQ(plat_reg_create_key(HKCU, "B", &k), PLAT_ERROR_BADDB) << what;
        EXPECT_EQ(plat_reg_set_value(HKCU, "y", PLAT_REG_SZ, "1", 2), PLAT_ERROR_BADDB) << what;
        EXPECT_EQ(read_file(hive(HKCU)), content) << what << ": a refused hive is not rewritten";
    }
}

TEST_F(RegistryStore, UnreadableHiveIsAccessDenied)
{
    // A directory cannot be read as a file even by root, whom permission bits would not stop, so
    // the test gives the same result whoever runs it.
    fs::create_directories(hive(HKCU));   // a directory where the file should be
    plat_hkey k = nullptr;
    EXPECT_EQ(plat_reg_open_key(HKCU, "Software", &k), PLAT_ERROR_ACCESS_DENIED);
    EXPECT_EQ(plat_reg_create_key(HKCU, "Software", &k), PLAT_ERROR_ACCESS_DENIED);
    // A hive that has not been made yet is an empty one.
    EXPECT_EQ(plat_reg_open_key(HKLM, "Software", &k), PLAT_ERROR_FILE_NOT_FOUND);
}

// The machine's hive names the servers: it is read only while no other user may write it
// or put another file in its place, through its own folder or one above.  Each change is
// undone before the next.
TEST_F(RegistryStore, MachineHiveThatOthersMayChangeIsRefused)
{
    set_text(key(HKLM, "Software\\Servers"), "Host", "db1");
    close_keys();
    const std::string file = hive(HKLM);
    struct row {
        const char *why;
        std::string path;   // changed to mode, then back to back_mode
        mode_t mode, back_mode;
        int32_t want;
    };
    // The first row is the control, showing that the hive opens when nothing is changed. The
    // sticky row is accepted because in such a folder users cannot rename or remove files that
    // belong to others; /tmp, which holds base_, is normally set that way. The last row leaves
    // dir_ at 0700 and still expects a refusal, so the check has to climb above the hive's own
    // folder.
    const row rows[] = {
        {"the hive as made", file, 0644, 0644, 0},
        {"the hive writable by its group", file, 0664, 0644, PLAT_ERROR_ACCESS_DENIED},
        {"the hive writable by all", file, 0646, 0644, PLAT_ERROR_ACCESS_DENIED},
        {"its folder writable by all", dir_, 0777, 0700, PLAT_ERROR_ACCESS_DENIED},
        {"its folder writable by its group", dir_, 0770, 0700, PLAT_ERROR_ACCESS_DENIED},
        {"its folder writable by all but sticky", dir_, 01777, 0700, 0},
        {"a folder above writable by all", base_, 0777, 0700, PLAT_ERROR_ACCESS_DENIED},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        ASSERT_EQ(chmod(r.path.c_str(), r.mode), 0);
        plat_hkey k = nullptr;
        const int32_t got = plat_reg_open_key(HKLM, "Software\\Servers", &k);
        EXPECT_EQ(got, r.want);
        // These checks are not fatal, so the loop still reaches the chmod that restores the mode,
        // and one failing row does not spoil the next.
        if (got == 0) {
            EXPECT_EQ(text(k, "Host"), "db1");
            plat_reg_close_key(k);
        } else {
            EXPECT_EQ(plat_reg_create_key(HKLM, "Software\\More", &k), r.want) << "nor written";
        }
        ASSERT_EQ(chmod(r.path.c_str(), r.back_mode), 0);
    }
    // Giving a file away needs root. Without it the test ends here as passed, with the rows above
    // already checked.
    if (geteuid() != 0) {
        std::printf("skipped: a hive of another user needs root to make\n");
        return;
    }
    ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
    plat_hkey k = nullptr;
    EXPECT_EQ(plat_reg_open_key(HKLM, "Software\\Servers", &k), PLAT_ERROR_ACCESS_DENIED)
        << "a hive of another user";
    // The file goes back to root first, so that the refusal after the next chown can come from the
    // folder's owner alone.
    ASSERT_EQ(chown(file.c_str(), 0, 0), 0);
    ASSERT_EQ(chown(dir_.c_str(), 65534, 65534), 0);
    EXPECT_EQ(plat_reg_open_key(HKLM, "Software\\Servers", &k), PLAT_ERROR_ACCESS_DENIED)
        << "in a folder of another user";
}

// A hive that has stood unchanged for a second is kept by the process; every change of
// the file, and of the folders the machine's hive is trusted for, is still seen by the next
// read.  The sleeps let the file settle so that the kept text is what the read uses.
TEST_F(RegistryStore, KeptHiveFollowsEveryChange)
{
    // The pause is 1.2 seconds, a little over the second a hive has to stand unchanged before the
    // process keeps it.
    const auto settle = [] { usleep(1200 * 1000); };
    for (plat_hkey root : {HKLM, HKCU}) {
        SCOPED_TRACE(root == HKLM ? "machine hive" : "user hive");
        set_text(key(root, "Software\\Servers"), "Host", "db1");
        close_keys();
        const std::string file = hive(root);
        settle();
        // Two reads are needed: the first can load and keep the settled text, the second can then
        // be answered from it.
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(text(key(root, "Software\\Servers"), "Host"), "db1");
        close_keys();

        // Rewritten in place, with its size and modification time as they were.
        struct stat before {};
        ASSERT_EQ(stat(file.c_str(), &before), 0);
        std::string content = read_file(file);
        const size_t at = content.find("db1");
        ASSERT_NE(at, std::string::npos);
        content.replace(at, 3, "db2");
        {
            // Opening for both reading and writing does not truncate, and the same file stays in
            // place. With "db2" as long as "db1" and the times put back below, inode, size and
            // modification time match the old ones; the change time, which utimensat cannot set
            // back, still moves.
            std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(0);
            f.write(content.data(), static_cast<std::streamsize>(content.size()));
        }
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
        EXPECT_EQ(text(key(root, "Software\\Servers"), "Host"), "db2");
        close_keys();

        // Another file renamed over it.
        settle();
        EXPECT_EQ(text(key(root, "Software\\Servers"), "Host"), "db2");
        close_keys();
        // The offset found earlier still holds because the replacements are equally long.
        content.replace(at, 3, "db4");
        write_file(file + ".new", content);
        // A new file gets its mode from the umask, and one writable by the group would have the
        // machine's hive refused for that reason. Copying the old mode leaves the changed content
        // as what is tested.
        ASSERT_EQ(chmod((file + ".new").c_str(), before.st_mode & 07777), 0);
        ASSERT_EQ(rename((file + ".new").c_str(), file.c_str()), 0);
        EXPECT_EQ(text(key(root, "Software\\Servers"), "Host"), "db4");
        close_keys();

        // The machine's hive in a folder that others may now write; then a write of its own.
        settle();
        EXPECT_EQ(text(key(root, "Software\\Servers"), "Host"), "db4");
        close_keys();
        // The hive file itself is untouched here, so text already kept must not be handed out
        // without looking at the folders again. The user's hive is not put through this step.
        if (root == HKLM) {
            ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
            plat_hkey k = nullptr;
            EXPECT_EQ(plat_reg_open_key(HKLM, "Software\\Servers", &k), PLAT_ERROR_ACCESS_DENIED);
            ASSERT_EQ(chmod(dir_.c_str(), 0700), 0);
        }
        // Read back at once, without settling, so the process's own write has to replace what it
        // kept before.
        set_text(key(root, "Software\\Servers"), "Host", "db5");
        EXPECT_EQ(text(key(root, "Software\\Servers"), "Host"), "db5");
        close_keys();
    }
}

TEST_F(RegistryStore, ManyWriterProcessesLoseNothing)
{
    constexpr int writers = 8, each = 20;
    key(HKCU, "Software\\Kit");   // made before the writers start
    std::vector<pid_t> kids;
    for (int w = 0; w < writers; ++w) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Each child opens a handle of its own and reports through its exit status, since a
            // gtest failure recorded in a child would not reach the parent.
            plat_hkey k = nullptr;
            int bad = plat_reg_open_key(HKCU, "Software\\Kit", &k) != 0;
            for (int i = 0; i < each && !bad; ++i) {
                std::string name = "w" + std::to_string(w) + "_" + std::to_string(i);
                bad = plat_reg_set_value(k, name.c_str(), PLAT_REG_SZ, name.c_str(),
                                         static_cast<uint32_t>(name.size() + 1)) != 0;
            }
            // Ending the child here matters: returning from the test body would run TearDown in
            // the child and remove the hives while the other writers are still using them.
            _exit(bad);
        }
        kids.push_back(pid);
    }
    for (pid_t pid : kids) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    plat_hkey k = nullptr;
    ASSERT_EQ(plat_reg_open_key(HKCU, "Software\\Kit", &k), 0);
    for (int w = 0; w < writers; ++w)
        for (int i = 0; i < each; ++i) {
            std::string name = "w" + std::to_string(w) + "_" + std::to_string(i);
            EXPECT_EQ(text(k, name.c_str()), name);
        }
    char name[32];
    uint32_t size = sizeof name;
    // The 8 writers set 20 values each, so the valid indexes are 0 to 159 and 160 has to be past
    // the end. With each name found above, this shows that the key holds nothing extra.
    EXPECT_EQ(plat_reg_enum_value(k, writers * each, name, &size, nullptr), PLAT_ERROR_NO_MORE_ITEMS);
    plat_reg_close_key(k);
}

// _exit skips destructors and exit handlers, so the writer gets no chance to tidy up, much as if
// it had been killed. Code 3 tells this end apart from the child's normal exit.
void crash_now(const char *) { _exit(3); }

TEST_F(RegistryStore, CrashBeforeTheRenameLeavesTheOldHive)
{
    plat_hkey k = key(HKCU, "Software\\Kit");
    set_text(k, "DBDATE", "old");
    const std::string before = read_file(hive(HKCU));
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Set after the fork, the hook exists in the child's memory alone, so the parent's later
        // write commits normally.
        plat_reg_set_commit_hook(&crash_now);
        plat_reg_set_value(k, "DBDATE", PLAT_REG_SZ, "new", 4);
        // Reached if the hook did not run; the parent then sees 0 instead of 3 and the test fails
        // rather than passing without a crash.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3) << "the writer died between writing and renaming";
    // The file is compared as bytes, and then the value is read through the handle opened before
    // the crash, which has to go on working.
    EXPECT_EQ(read_file(hive(HKCU)), before);
    EXPECT_EQ(text(k, "DBDATE"), "old");
    // The lock died with the writer; the next write goes through.
    set_text(k, "DBDATE", "newer");
    EXPECT_EQ(text(k, "DBDATE"), "newer");
}

} // namespace
