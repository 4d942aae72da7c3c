// Path routines: joining, splitting, list items, temporary names and their error codes.
#include "oslib/paths.h"

#include "core/tcb.h"
#include "oslib/crt_vector.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Checks the path routines by their returned text and by the code that path_error_get() gives
// right after a call. Allocated results go through take(), which copies the text and frees the
// buffer; path_mktemp is different and fills the caller's own array. The tests of temporary names
// put functions of their own into the C-runtime table and reset the letter counter first, since it
// carries on from call to call. Each test runs between an attach and a detach of the runtime.
class Paths : public ::testing::Test {
protected:
    void SetUp() override { clientrt_dll_main(RT_PROCESS_ATTACH); }
    void TearDown() override { clientrt_dll_main(RT_PROCESS_DETACH); }

    // The text of an allocated result, freed; "(null)" for null.
    static std::string take(char *p)
    {
        if (p == nullptr)
            return "(null)";
        std::string s = p;
        crtv_free(p);
        return s;
    }
};

TEST_F(Paths, JoiningPieces)
{
    struct row {
        const char *dir;
        const char *name;
        const char *suffix;
        const char *want;
        int32_t error;
    } rows[] = {
        {"/opt/kit", "os", ".iem", "/opt/kit/os.iem", 0},
        {nullptr, "os", ".iem", "os.iem", 0},
        {"", "os", nullptr, "os", 0},
        {"/opt", nullptr, nullptr, "/opt/", 0},
        {nullptr, nullptr, ".iem", ".iem", 0},
        {nullptr, "", "", "(null)", PATH_ENOTHING},
        {"", nullptr, nullptr, "(null)", PATH_ENOTHING},
    };
    for (const auto &r : rows) {
        // A directory with text gets a '/' after it even when nothing follows, as in "/opt/"; a
        // null or empty one adds none. With all three pieces null or empty the result is null and
        // not an empty string.
        EXPECT_EQ(take(path_join3(r.dir, r.name, r.suffix)), r.want);
        EXPECT_EQ(path_error_get(), r.error);
    }
    EXPECT_EQ(take(gcatfpath("/tmp", "x")), "/tmp/x");
    EXPECT_EQ(take(gcatfpath(nullptr, "x")), "/x") << "the separator stays without a directory";
    EXPECT_EQ(take(gcatfpath("/tmp", nullptr)), "/tmp/");
    EXPECT_EQ(take(path_hostjoin("db1", "/data")), "db1:/data");
    EXPECT_EQ(take(path_hostjoin(nullptr, "/data")), "(null)");
    EXPECT_EQ(path_error_get(), PATH_ENULLARG);
    EXPECT_EQ(take(path_hostjoin("db1", "")), "(null)");
    EXPECT_EQ(path_error_get(), PATH_EEMPTYARG);
}

TEST_F(Paths, DirectoryAndFileParts)
{
    struct row {
        const char *path;
        const char *dir;
        int32_t error;
    } rows[] = {
        {"c:\\dir\\sub\\file.txt", "c:\\dir\\sub", 0},
        {"/usr/lib/file", "/usr/lib", 0},
        {"/file", "/", 0},
        {"\\file", "\\", 0},
        {"c:\\file", "c:", 0},
        {"dir/sub\\file", "dir/sub", 0},
        {"file", "(null)", PATH_EEMPTY},
        {nullptr, "(null)", PATH_ENULLARG},
    };
    for (const auto &r : rows) {
        // The path is cut at its last separator of either kind, which is dropped unless it is the
        // root: "dir/sub\file" gives "dir/sub", but "/file" keeps its "/".
        EXPECT_EQ(take(gpathname(r.path)), r.dir) << (r.path ? r.path : "null");
        EXPECT_EQ(path_error_get(), r.error);
    }
    struct part {
        const char *path;
        const char *suffix;
        const char *want;
        int32_t error;
    } parts[] = {
        {"/opt/kit/os.iem", ".iem", "os", 0},
        {"c:\\kit\\os.iem", nullptr, "os.iem", 0},
        {"os.iem", ".lco", "os.iem", 0},
        {"/opt/kit/", nullptr, "(null)", PATH_EEMPTY},
        {"/opt/.iem", ".iem", "(null)", PATH_EEMPTY},
    };
    for (const auto &p : parts) {
        // The suffix comes off only when the name ends in it, so "os.iem" survives ".lco". Taking
        // ".iem" from "/opt/.iem" leaves no name, which is an error and not an empty string.
        EXPECT_EQ(take(path_filepart(p.path, p.suffix)), p.want) << p.path;
        EXPECT_EQ(path_error_get(), p.error);
    }
}

TEST_F(Paths, ListItemsUpToTheEnd)
{
    const char *list = "a;;c";
    const char *cursor = list;
    EXPECT_EQ(take(path_listnext(&cursor)), "a");
    // Nothing between two separators still counts as an item: the result is "" and not null, so a
    // caller walking a list must stop on null and not on empty text.
    EXPECT_EQ(take(path_listnext(&cursor)), "");
    EXPECT_EQ(path_error_get(), 0);
    EXPECT_EQ(take(path_listnext(&cursor)), "c");
    EXPECT_EQ(take(path_listnext(&cursor)), "(null)");
    EXPECT_EQ(path_error_get(), PATH_EEMPTYARG);
    const char *trailing = "x;";
    EXPECT_EQ(take(path_listnext(&trailing)), "x");
    EXPECT_EQ(take(path_listnext(&trailing)), "(null)");
    EXPECT_EQ(take(path_listnext(nullptr)), "(null)");
    EXPECT_EQ(path_error_get(), PATH_ENULLARG);
    const char *none = nullptr;
    EXPECT_EQ(take(path_listnext(&none)), "(null)");
    EXPECT_EQ(path_error_get(), PATH_ENULLARG);
}

TEST_F(Paths, RemoveAndRenameReportTheirArgumentsAndTheCErrorNumber)
{
    const kit_test::scratch_dir scratch("paths");
    const fs::path &dir = scratch.path();
    const std::string a = scratch.write("a", "x");
    const std::string b = (dir / "b").string();
    EXPECT_EQ(path_rename(a.c_str(), b.c_str()), 0);
    EXPECT_EQ(path_error_get(), 0);
    EXPECT_TRUE(fs::exists(b));
    EXPECT_EQ(path_remove(b.c_str()), 0);
    EXPECT_EQ(path_remove(b.c_str()), -1);
    EXPECT_EQ(path_error_get(), ENOENT);
    EXPECT_EQ(path_remove(nullptr), -1);
    EXPECT_EQ(path_error_get(), PATH_ENULLARG);
    // The file a was renamed away above, yet the code is PATH_EEMPTYARG and not ENOENT: the empty
    // argument is refused first.
    EXPECT_EQ(path_rename(a.c_str(), ""), -1);
    EXPECT_EQ(path_error_get(), PATH_EEMPTYARG);
    EXPECT_EQ(path_readable(dir.c_str()), 1);
    EXPECT_EQ(path_readable(b.c_str()), 0);
}

// Seven digits for a field of five: the names below hold the last five, 34567.
int fixed_pid() { return 1234567; }
int always_exists(const char *, int) { return 0; }

int taken_names(const char *path, int)
{
    // The first two names exist.
    std::string p = path;
    // The whole || is the condition of the ?:. As with access(), 0 means that the name exists, and
    // -1 lets the search end with it.
    return p.find("aaa") != std::string::npos || p.find("aab") != std::string::npos ? 0 : -1;
}

TEST_F(Paths, TemporaryNamesFromTheProcessIdAndTheLetterCounter)
{
    _velmcexp(29, reinterpret_cast<void *>(&fixed_pid), 0);
    path_mktemp_counter_reset();
    char name[] = "/tmp/vkNNNXXXXX.tmp";
    _velmcexp(1, reinterpret_cast<void *>(&taken_names), 0);
    ASSERT_EQ(path_mktemp(name), name);
    EXPECT_STREQ(name, "/tmp/vkaac34567.tmp") << "aaa and aab exist";
    // The counter has moved past aac, so this search starts at aad although the template is a new
    // one.
    char next[] = "NNNXXXXX";
    EXPECT_STREQ(path_mktemp(next), "aad34567");

    char bad[] = "/tmp/vkNNNXXXX";
    EXPECT_EQ(path_mktemp(bad), nullptr);
    EXPECT_EQ(path_error_get(), PATH_ENOTHING);
    EXPECT_EQ(path_mktemp(nullptr), nullptr);
    EXPECT_EQ(path_error_get(), PATH_ENULLARG);

    // When every name exists the search ends after one full cycle of the counter.
    _velmcexp(1, reinterpret_cast<void *>(&always_exists), 0);
    char full[] = "NNNXXXXX";
    EXPECT_EQ(path_mktemp(full), nullptr);
    EXPECT_EQ(path_error_get(), PATH_EEXHAUSTED);
    EXPECT_EQ(*crtv_errno(), EEXIST);
}

TEST_F(Paths, TheCounterRunsLikeAnOdometer)
{
    _velmcexp(29, reinterpret_cast<void *>(&fixed_pid), 0);
    path_mktemp_counter_reset();
    struct row {
        int index;   // of the counter, counted from "aaa"
        const char *letters;
    } rows[] = {{0, "aaa"}, {25, "aaz"}, {26, "aba"}, {26 * 26, "baa"},
                {26 * 26 * 26 - 1, "zzz"}, {26 * 26 * 26, "aaa"}};
    int next = 0;
    for (const auto &r : rows) {
        char t[] = "NNNXXXXX";   // each call fills the template it is given
        // next counts the calls since the reset. After the row for 0 it is 1, so for 25 the loop
        // makes 24 calls and the checked call below gives "aaz"; for 26 no extra call is needed.
        for (; next < r.index; ++next) {
            std::strcpy(t, "NNNXXXXX");
            path_mktemp(t);
        }
        // The loop leaves a filled template behind, without the fields that path_mktemp looks for,
        // so they are restored before the checked call.
        std::strcpy(t, "NNNXXXXX");
        ASSERT_NE(path_mktemp(t), nullptr);
        ++next;
        EXPECT_EQ(std::string(t, 3), r.letters);
    }
}

} // namespace
