// The locale-file search as the log shows it: ZQ_PATH, the installation root and its kind
// directories, marked and absolute names, and over-long candidates.
#include <cstring>

#include "lc_files.h"
#include "lc_support.h"
#include "lc_test_util.h"

namespace {

namespace fs = std::filesystem;

// Number of opens that went through the hook. SetUp zeroes it for each test, and a test that
// searches more than once resets it or counts on from the last search.
int hooked_opens;
// Stands in for the open function while a test runs. It passes the call on to zq_ext_fopen, so
// counting does not change which files open.
FILE *counting_fopen(const char *p, const char *m)
{
    ++hooked_opens;
    return zq_ext_fopen(p, m);
}

class FileSearch : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tests judge a search by its log lines, so logging is switched on before the first
        // search.
        env.env.set("LVXLOG", "on");
        zq_diag_settings();
        hooked_opens = 0;
        // The hook is installed with a null context, yet searches through ctx are expected to
        // reach it. It is not tied to this fixture object, so TearDown has to take it out again.
        ASSERT_EQ(
            zq_setextfunc(nullptr, ZQ_EXT_FOPEN, reinterpret_cast<zq_ext_func>(counting_fopen)), 0);
    }
    void TearDown() override { zq_setextfunc(nullptr, ZQ_EXT_FOPEN, nullptr); }

    std::string d(const std::string &rel) { return env.dir.str() + "/" + rel; }

    // Runs a search and gives the "Opened:" and "Could not open:" lines it logged.
    std::vector<std::string> search(const char *name, int plain = 0)
    {
        // The log grows over the whole test. Its line count before the search marks where the new
        // lines start: with 3 lines before and 5 after, the last two are returned.
        size_t before = lc_test::lines_of(lc_test::read_file(env.log_file())).size();
        // Cleared so that an error a test reads afterwards was set by this search and not by an
        // earlier one.
        ctx.lc_errno = 0;
        FILE *f = zq_find_file(&ctx, name, ZQ_LC_DIRWORD, ZQ_LC_VERSION, plain);
        found = f != nullptr;
        if (f != nullptr) {
            // Only the first line is read, newline included, which is why the expected contents
            // end in "\n".
            char line[64] = {};
            if (fgets(line, sizeof line, f) == nullptr)
                line[0] = '\0';
            // Set only when a file was opened. After a failed search it still holds the text of
            // the previous one, so a test must look at found or at the log lines first.
            content = line;
            fclose(f);
        }
        std::vector<std::string> lines = lc_test::lines_of(lc_test::read_file(env.log_file()));
        return std::vector<std::string>(lines.begin() + static_cast<long>(before), lines.end());
    }

    lc_test::isolated_env env;
    zq_locale ctx{};
    bool found = false;
    std::string content;
};

TEST_F(FileSearch, ZqPathEntriesInOrderSkippingEmptyOnes)
{
    env.dir.write("b/x.lco", "in b\n");
    env.env.set("VELMORTADIR", d("root"));
    env.dir.write("root/lvx/lc11/x.lco", "in root\n");

    // Directory a is never created, so its candidate fails and the search moves on. The empty
    // entry between the semicolons leaves no log line.
    env.env.set("ZQ_PATH", d("a") + ";;" + d("b"));
    EXPECT_EQ(search("x.lco"), (std::vector<std::string>{"Could not open: " + d("a/x.lco"),
                                                         "Opened: " + d("b/x.lco")}));
    EXPECT_TRUE(found);
    EXPECT_EQ(content, "in b\n");

    // Only the listed directories: the root is not tried even when every entry fails.
    env.env.set("ZQ_PATH", d("a") + ";");
    // Once the entries are used up, the bare name is tried last, relative to the current
    // directory.
    EXPECT_EQ(search("x.lco"), (std::vector<std::string>{"Could not open: " + d("a/x.lco"),
                                                         "Could not open: x.lco"}));
    EXPECT_FALSE(found);
    EXPECT_EQ(ctx.lc_errno, ZQ_ENOFILE);

    env.env.set("ZQ_PATH", d("a") + ";;" + d("c"));
    EXPECT_EQ(search("x.lco"), (std::vector<std::string>{"Could not open: " + d("a/x.lco"),
                                                         "Could not open: " + d("c/x.lco"),
                                                         "Could not open: x.lco"}));
}

TEST_F(FileSearch, RootKindDirectoryThenFallback)
{
    env.env.set("VELMORTADIR", d("root"));
    env.dir.write("root/lvx/lc/en_us/04e4.lco", "fallback\n");
    EXPECT_EQ(search("en_us/04e4.lco"),
              (std::vector<std::string>{"Could not open: " + d("root/lvx/lc11/en_us/04e4.lco"),
                                        "Opened: " + d("root/lvx/lc/en_us/04e4.lco")}));
    EXPECT_EQ(content, "fallback\n");

    // Now both directories hold the name. The lc11 file opens first and lc leaves no log line, so
    // the fallback is read only when the first candidate fails.
    env.dir.write("root/lvx/lc11/en_us/04e4.lco", "kind\n");
    EXPECT_EQ(search("en_us/04e4.lco"),
              (std::vector<std::string>{"Opened: " + d("root/lvx/lc11/en_us/04e4.lco")}));
    EXPECT_EQ(content, "kind\n");
}

TEST_F(FileSearch, UnsetAndEmptyVariablesUseTheBuiltInRoot)
{
    // The macro is joined to "lvx/" by literal concatenation, so any separator between them has to
    // come from the macro itself.
    const std::vector<std::string> builtin = {
        "Could not open: " ZQ_DEFAULT_ROOT_FOR_TEST "lvx/lc11/en_us/04e4.lco",
        "Could not open: " ZQ_DEFAULT_ROOT_FOR_TEST "lvx/lc/en_us/04e4.lco",
        "Could not open: en_us/04e4.lco"};
    EXPECT_EQ(search("en_us/04e4.lco"), builtin);
    EXPECT_EQ(ctx.lc_errno, ZQ_ENOFILE);

    env.env.set("ZQ_PATH", "");
    env.env.set("VELMORTADIR", "");
    EXPECT_EQ(search("en_us/04e4.lco"), builtin);

    // An empty ZQ_PATH counts as unset, so the root is searched.
    env.env.set("VELMORTADIR", d("root"));
    env.dir.write("root/lvx/lc11/en_us/04e4.lco", "x\n");
    EXPECT_EQ(search("en_us/04e4.lco"),
              (std::vector<std::string>{"Opened: " + d("root/lvx/lc11/en_us/04e4.lco")}));
}

TEST_F(FileSearch, MarkedNamesOpenDirectlyThroughTheHook)
{
    // This directory must not appear in the log: a marked name carries its own directory and
    // ignores ZQ_PATH.
    env.env.set("ZQ_PATH", d("never"));
    env.dir.write("mydir/en_us/04e4.lco", "marked\n");
    // The byte 0xFF stands where the slash will be: mydir, 0xFF, en_us/04e4.lco is opened as
    // mydir/en_us/04e4.lco.
    std::string marked = d("mydir") + '\xFF' + "en_us/04e4.lco";
    for (int plain : {0, 1}) {
        hooked_opens = 0;
        EXPECT_EQ(search(marked.c_str(), plain),
                  (std::vector<std::string>{"Opened: " + d("mydir/en_us/04e4.lco")}));
        EXPECT_EQ(content, "marked\n");
        EXPECT_EQ(hooked_opens, 1) << "plain " << plain;
    }
    // A marked name has one candidate. When it fails, neither ZQ_PATH nor the bare name is tried.
    std::string missing = d("mydir") + '\xFF' + "none.lco";
    EXPECT_EQ(search(missing.c_str()),
              (std::vector<std::string>{"Could not open: " + d("mydir/none.lco")}));
    EXPECT_EQ(ctx.lc_errno, ZQ_ENOFILE);
}

TEST_F(FileSearch, AbsoluteNamesAreOpenedUnchanged)
{
    env.env.set("ZQ_PATH", d("a"));
    std::string abs = env.dir.write("abs/x.lco", "abs\n").string();
    EXPECT_EQ(search(abs.c_str()), (std::vector<std::string>{"Opened: " + abs}));

    // A drive letter with a separator is absolute; without one the name is searched.
    EXPECT_EQ(search("d:\\loc\\x.lco"),
              (std::vector<std::string>{"Could not open: d:\\loc\\x.lco",
                                        "Could not open: d:\\loc\\x.lco"}));
    EXPECT_EQ(search("d:x.lco"), (std::vector<std::string>{"Could not open: " + d("a/d:x.lco"),
                                                           "Could not open: d:x.lco"}));
}

TEST_F(FileSearch, PlainModeBypassesTheFopenHook)
{
    env.env.set("ZQ_PATH", d("a"));
    env.dir.write("a/x.lco", "x\n");
    // The file is found while the counter stays 0, so plain mode opens it by another route than
    // the hook. Marked names differ: they use the hook in both modes.
    search("x.lco", 1);
    EXPECT_TRUE(found);
    EXPECT_EQ(hooked_opens, 0);
    search("x.lco", 0);
    EXPECT_EQ(hooked_opens, 1);
}

TEST_F(FileSearch, OverLongCandidatesAreSkippedNotCut)
{
    // ZQ_PATH fits its limit, but its first entry plus the name does not fit a path buffer.
    std::string name = std::string(96, 'n') + ".lco";
    env.dir.write("b/" + name, "b\n");
    // Sized so that the whole value is ZQ_PATH_BUF - 1 bytes. With a limit of 1024 and 20 bytes
    // for the second entry, 1002 + 1 + 20 = 1023. Adding a slash and the 100-byte name to the
    // first entry then exceeds the buffer.
    std::string long_dir(ZQ_PATH_BUF - 2 - d("b").size(), 'L');
    // Overwrites the leading fill with the test directory and a slash, the same number of bytes,
    // so the length worked out above stays as it is.
    long_dir.replace(0, env.dir.str().size() + 1, env.dir.str() + "/");
    env.env.set("ZQ_PATH", long_dir + ";" + d("b"));
    std::vector<std::string> lines = search(name.c_str());
    ASSERT_EQ(lines.size(), 2u);
    // rfind with position 0 matches only at the start of the line, so this is a prefix test.
    EXPECT_EQ(lines[0].rfind("Path too long, skipped: " + long_dir.substr(0, 100), 0), 0u);
    EXPECT_EQ(lines[1], "Opened: " + d("b/" + name));
    EXPECT_EQ(content, "b\n");
}

TEST_F(FileSearch, EntryCutByTheZqPathLimitIsNotTried)
{
    // The 1024-byte limit falls inside the second entry; its first part names an existing
    // directory holding the file, which must not be tried in its place.
    std::string first = d("none");
    // Makes first, the semicolon and d(rel) together exactly ZQ_PATH_BUF bytes. With a 20-byte
    // test directory, first has 25 and rel 1024 - 25 - 1 - 20 - 1 = 977.
    size_t rel_len = ZQ_PATH_BUF - first.size() - 1 - env.dir.str().size() - 1;
    std::string rel;
    // A slash after every 99 letters keeps each directory name under the usual file name limit.
    // The second condition stops rel from ending in a slash.
    while (rel.size() < rel_len)
        rel += (rel.size() % 100 == 99 && rel.size() + 1 < rel_len) ? '/' : 'c';
    env.dir.write(rel + "/x.lco", "wrong\n");
    env.dir.write("a/x.lco", "a\n");
    std::string value = first + ";" + d(rel) + "zzz;" + d("a");
    ASSERT_EQ(value[ZQ_PATH_BUF], 'z');
    env.env.set("ZQ_PATH", value);
    std::vector<std::string> lines = search("x.lco");
    EXPECT_FALSE(found);
    ASSERT_EQ(lines.size(), 3u);
    // The cut is logged before any candidate is tried, even though the entry before it is whole.
    // Directory a lies past the limit, so its x.lco is not opened either.
    EXPECT_EQ(lines[0].rfind("ZQ_PATH entry cut at 1024 bytes, skipped: ", 0), 0u);
    EXPECT_EQ(lines[1], "Could not open: " + first + "/x.lco");
    EXPECT_EQ(lines[2], "Could not open: x.lco");
    for (const std::string &l : lines)
        EXPECT_EQ(l.find(d(rel) + "/x.lco"), std::string::npos) << l;
}

TEST(DirMark, PutAndTest)
{
    char buf[32];
    // The mark is appended only to a directory that has a name. An empty or null one gives an
    // empty string, with no mark on its own.
    zq_put_dir_mark(buf, "mydir");
    EXPECT_STREQ(buf, "mydir\xFF");
    EXPECT_EQ(zq_has_dir_mark(buf), 1);
    zq_put_dir_mark(buf, "");
    EXPECT_STREQ(buf, "");
    zq_put_dir_mark(buf, nullptr);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(zq_has_dir_mark("en_us/04e4.lco"), 0);
    EXPECT_EQ(zq_has_dir_mark(nullptr), 0);
}

TEST(EnvValue, EmptyCountsAsUnset)
{
    lc_test::env_guard env;
    env.set("LVXTEST_V", "");
    EXPECT_EQ(zq_env_value("LVXTEST_V"), nullptr);
    env.set("LVXTEST_V", "x");
    EXPECT_STREQ(zq_env_value("LVXTEST_V"), "x");
    env.unset("LVXTEST_V");
    EXPECT_EQ(zq_env_value("LVXTEST_V"), nullptr);
}

} // namespace
