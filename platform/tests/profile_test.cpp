// Profile files read in the shape of the Win32 private-profile read.
#include "platform/profile.h"

#include "env_guard.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// Gives each test a fresh directory and makes it the profile folder through XDG_CONFIG_HOME, so
// that a bare name such as TEST.INI is looked up there.
class Profile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so the string must be writable, and it holds the real
        // directory name only after the call.
        std::string tmpl = (fs::temp_directory_path() / "proftest.XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        env.set("XDG_CONFIG_HOME", dir.string());
        // Each line serves a rule the tests check: blanks around key and value, both kinds of
        // quotes, an empty value, a key given twice, blanks inside the brackets, and a section
        // name repeated in another case.
        std::ofstream(dir / "TEST.INI") << "; a comment\n"
                                           "[First]\n"
                                           "  Key = value with blanks  \n"
                                           "quoted=\"  kept  \"\n"
                                           "single='x'\n"
                                           "empty=\n"
                                           "Key=second of the same name\n"
                                           "[ second ]\n"
                                           "key=other\n"
                                           "[FIRST]\n"
                                           "late=not seen\n";
    }
    void TearDown() override
    {
        env.restore();
        fs::remove_all(dir);
    }
    // The result is built from the returned length and not up to the first null, so lists come
    // back with their inner terminators. The buffer is filled with x first, so a length larger
    // than what was written shows up as x's. The size must not exceed the 256 bytes of the buffer.
    std::string get(const char *section, const char *key, const char *def, uint32_t size = 64,
                    const char *file = "TEST.INI")
    {
        char buf[256];
        std::memset(buf, 'x', sizeof buf);
        n = plat_get_private_profile_string(section, key, def, buf, size, file);
        return std::string(buf, n);
    }

    fs::path dir;
    kit_test::env_guard env;
    // The length returned by the latest get().
    uint32_t n = 0;
};

TEST_F(Profile, Lookup)
{
    // The default is treated like a value: its trailing blanks go, and a null one reads as empty.
    struct row {
        const char *section, *key, *def;
        std::string out;
    } rows[] = {
        {"First", "Key", "d", "value with blanks"}, // first match, blanks removed
        {"first", "KEY", "d", "value with blanks"}, // names match in any case
        {"First", "quoted", "d", "  kept  "},
        {"First", "single", "d", "x"},
        {"First", "empty", "d", ""},
        {"second", "key", "d", "other"},
        {"First", "late", "def", "def"},            // only the first section of a name
        {"First", "missing", "default  ", "default"},
        {"First", "missing", nullptr, ""},
        {"None", "Key", "d", "d"},
    };
    for (const row &r : rows) {
        EXPECT_EQ(get(r.section, r.key, r.def), r.out) << r.section << "/" << r.key;
        EXPECT_EQ(n, r.out.size());
    }
    EXPECT_EQ(get("First", "Key", "", 64, "MISSING.INI"), "");
}

TEST_F(Profile, FileNameInLowerCaseAndExplicitPaths)
{
    // The file exists in lower case only, so asking for LVX.INI succeeds through the lower-case
    // name. The full path is then used without the profile folder.
    std::ofstream(dir / "lvx.ini") << "[LVX]\nLogging=on\n";
    EXPECT_EQ(get("LVX", "Logging", "", 64, "LVX.INI"), "on");
    std::string full = (dir / "lvx.ini").string();
    EXPECT_EQ(get("LVX", "Logging", "", 64, full.c_str()), "on");
}

TEST_F(Profile, ValuesAreCutToTheBuffer)
{
    char buf[6];
    // Six bytes hold five characters and the terminator, so "value with blanks" becomes "value"
    // and 5 is returned. A size of 1 leaves room for the terminator alone, and a null buffer gives
    // 0 whatever the size.
    EXPECT_EQ(plat_get_private_profile_string("First", "Key", "", buf, sizeof buf, "TEST.INI"), 5u);
    EXPECT_STREQ(buf, "value");
    EXPECT_EQ(plat_get_private_profile_string("First", "Key", "", buf, 1, "TEST.INI"), 0u);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(plat_get_private_profile_string("First", "Key", "", nullptr, 8, "TEST.INI"), 0u);
}

TEST_F(Profile, ListsOfKeysAndSections)
{
    // Names are listed in file order with repeats kept, and the second [FIRST] adds no keys to the
    // first. The length counts each name with its terminator but not the one that closes the list:
    // 4 + 7 + 7 + 6 + 4 = 28.
    EXPECT_EQ(get("First", nullptr, ""), std::string("Key\0quoted\0single\0empty\0Key\0", 28));
    EXPECT_EQ(get(nullptr, nullptr, ""), std::string("First\0second\0FIRST\0", 19));
    // A list that does not fit ends in two terminators and gives size - 2.
    char buf[8];
    // "First" and its terminator use up the 6 bytes that size - 2 allows, so not one letter of
    // "second" is stored.
    EXPECT_EQ(plat_get_private_profile_string(nullptr, nullptr, "", buf, sizeof buf, "TEST.INI"),
              6u);
    EXPECT_EQ(std::string(buf, 8), std::string("First\0\0\0", 8));
}

} // namespace
