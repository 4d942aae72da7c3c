// Profile files written in the shape of the Win32 private-profile write: keys added,
// replaced and deleted, sections deleted, every other line kept; the file made owner-only and
// replaced whole, so that a failed write leaves the old one.
#include "platform/fault.h"
#include "platform/profile.h"
#include "platform/threads.h"

#include "env_guard.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as empty, the same as an empty one; where that matters the
// tests check separately that the file exists.
std::string text_of(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The stream is a temporary, so the text is flushed and the file closed by the end of the
// statement, before a test goes on to use it.
void put(const fs::path &p, const std::string &text) { std::ofstream(p, std::ios::binary) << text; }

mode_t mode_of(const fs::path &p)
{
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Files beside the profile other than itself: a temporary file left behind.
size_t others_in(const fs::path &dir, const fs::path &profile)
{
    size_t n = 0;
    // Paths are compared as written, not as files, so the profile must be spelled with the same
    // directory prefix that is passed as dir.
    for (const auto &e : fs::directory_iterator(dir))
        n += e.path() != profile ? 1 : 0;
    return n;
}

// Holds a key given twice, a section name repeated in another case, a blank line before the next
// header and a trailing blank after "two", so that a rewrite which tidies lines it was not asked
// to change is noticed.
const char base[] = "; kept comment\n"
                    "[First]\n"
                    "a=1\n"
                    "B = two \n"
                    "a=dup\n"
                    "\n"
                    "[Other]\n"
                    "x=y\n"
                    "[first]\n"
                    "late=3\n";

TEST(ProfileWrite, EditsOfABaseFile)
{
    kit_test::scratch_dir dir("profile_write");
    const fs::path file = fs::path(dir.str()) / "edit.ini";
    struct row {
        const char *why;
        const char *section, *key, *value;
        std::string after;
    };
    // A null value deletes the key and a null key deletes the section, while an empty value keeps
    // the line as "x=". A replaced line takes the caller's spelling of the key, so a=1 becomes
    // A=new, but the section header keeps its own. Key edits touch just the first section of the
    // name, whereas deleting the section removes both [First] and [first], along with the blank
    // line that belonged to the first. Deleting a key that is not there still counts as success.
    const row rows[] = {
        {"a key replaced in the first section, its later line dropped", "first", "A", "new",
         "; kept comment\n[First]\nA=new\nB = two \n\n[Other]\nx=y\n[first]\nlate=3\n"},
        {"a new key after the first section's last entry", "FIRST", "c", "3",
         "; kept comment\n[First]\na=1\nB = two \na=dup\nc=3\n\n[Other]\nx=y\n[first]\nlate=3\n"},
        {"a key deleted with its later line", "First", "a", nullptr,
         "; kept comment\n[First]\nB = two \n\n[Other]\nx=y\n[first]\nlate=3\n"},
        {"a missing key deleted: nothing changes", "First", "none", nullptr, base},
        {"every section of the name deleted with its lines", "first", nullptr, nullptr,
         "; kept comment\n[Other]\nx=y\n"},
        {"a new section at the end", "New", "k", "v with blanks",
         std::string(base) + "[New]\nk=v with blanks\n"},
        {"an empty value", "Other", "x", "", "; kept comment\n[First]\na=1\nB = two \na=dup\n\n[Other]\nx=\n[first]\nlate=3\n"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        // Every row starts from the same text, so the rows do not depend on their order.
        put(file, base);
        EXPECT_EQ(plat_write_private_profile_string(r.section, r.key, r.value, file.c_str()), 1);
        EXPECT_EQ(text_of(file), r.after);
        EXPECT_EQ(others_in(dir.str(), file), 0u) << "no temporary file is left";
    }

    // What is written is read back as written.
    put(file, "[S]\nk=old");   // no line end at the end of the file
    // The missing line end has to be added before the new entry; otherwise the two would run
    // together as "k=oldn=v".
    ASSERT_EQ(plat_write_private_profile_string("S", "n", "v", file.c_str()), 1);
    EXPECT_EQ(text_of(file), "[S]\nk=old\nn=v\n");
    char buf[32];
    EXPECT_EQ(plat_get_private_profile_string("S", "n", "", buf, sizeof buf, file.c_str()), 1u);
    EXPECT_STREQ(buf, "v");
}

TEST(ProfileWrite, NamesAndValuesThatCannotStandInALineAreRefused)
{
    kit_test::scratch_dir dir("profile_refused");
    const fs::path file = fs::path(dir.str()) / "r.ini";
    struct row {
        const char *why;
        const char *section, *key, *value;
    };
    // Written as they are, these would be read back as something else: the value "a\nb=c" would
    // add a key b, and the key "k=x" would become k with a value starting with x.
    const row rows[] = {
        {"a value with a line break", "S", "k", "a\nb=c"},
        {"a key holding =", "S", "k=x", "v"},
        {"a key starting a section", "S", "[T]", "v"},
        {"a key that is a comment", "S", ";k", "v"},
        {"a section name holding ]", "S]x", "k", "v"},
        {"a section name with a line break", "S\n[T", "k", "v"},
        {"no section", nullptr, "k", "v"},
        {"an empty key", "S", "", "v"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        put(file, base);
        // Cleared so that the 87 checked below can only come from this call.
        plat_set_last_error(0);
        EXPECT_EQ(plat_write_private_profile_string(r.section, r.key, r.value, file.c_str()), 0);
        EXPECT_EQ(plat_get_last_error(), 87u);
        EXPECT_EQ(text_of(file), base);
    }
    EXPECT_EQ(plat_write_private_profile_string("S", "k", "v", nullptr), 0);
    fs::create_directory(fs::path(dir.str()) / "folder.ini");
    EXPECT_EQ(plat_write_private_profile_string("S", "k", "v", (fs::path(dir.str()) / "folder.ini").c_str()), 0);
    EXPECT_EQ(plat_get_last_error(), 13u) << "no regular file";
}

TEST(ProfileWrite, MadeOwnerOnlyWhateverTheUmask)
{
    kit_test::scratch_dir dir("profile_mode");
    const fs::path made = fs::path(dir.str()) / "made.ini", old = fs::path(dir.str()) / "old.ini";
    put(old, "[S]\nk=v\n");
    fs::permissions(old, fs::perms(0644));
    // With umask 0 nothing is taken from the mode asked for at creation, so a file made with wider
    // rights would show. The old file starts at 0644 to show that its mode is not carried over to
    // the rewritten one. The umask is process-wide and is put back before the checks.
    const mode_t kept = ::umask(0);
    EXPECT_EQ(plat_write_private_profile_string("S", "k", "v", made.c_str()), 1);
    EXPECT_EQ(plat_write_private_profile_string("S", "k", "w", old.c_str()), 1);
    ::umask(kept);
    EXPECT_EQ(mode_of(made), 0600u);
    EXPECT_EQ(mode_of(old), 0600u) << "a rewritten file is owner-only too";
    EXPECT_EQ(text_of(made), "[S]\nk=v\n");
}

TEST(ProfileWrite, AFileNamedWithoutAFolderIsInTheProfileFolder)
{
    kit_test::scratch_dir dir("profile_folder");
    kit_test::env_guard env;
    env.set("XDG_CONFIG_HOME", dir.str());
    put(fs::path(dir.str()) / "lower.ini", "[S]\n");
    // Only lower.ini exists, so the write has to go to it and not make a second file named
    // LOWER.INI. New.ini, below, exists in neither spelling and is made under the name as given.
    EXPECT_EQ(plat_write_private_profile_string("S", "k", "v", "LOWER.INI"), 1);
    EXPECT_EQ(text_of(fs::path(dir.str()) / "lower.ini"), "[S]\nk=v\n") << "the existing lower-case name";
    EXPECT_EQ(plat_write_private_profile_string("S", "k", "v", "New.ini"), 1);
    EXPECT_TRUE(fs::exists(fs::path(dir.str()) / "New.ini"));
}

// A write that fails before or during the new file leaves the old one byte for byte.
TEST(ProfileWrite, AFailedWriteLeavesTheOldFile)
{
    kit_test::scratch_dir dir("profile_fail");
    const fs::path file = fs::path(dir.str()) / "keep.ini";
    // The long line of semicolons is a comment and so is kept by a rewrite. It makes the file 70 +
    // 4096 + 1 = 4167 bytes, well over the limit of 1024 set further down, so the new file cannot
    // be finished under it.
    const std::string old = std::string(base) + std::string(4096, ';') + "\n";
    put(file, old);

    plat_fault_arm(PLAT_FAULT_FILE_OPEN, 0, 1);
    EXPECT_EQ(plat_write_private_profile_string("First", "a", "changed", file.c_str()), 0);
    // Cleared at once, so that the armed failure cannot reach the later writes of this test.
    plat_fault_clear_all();
    EXPECT_EQ(plat_get_last_error(), 4u);
    EXPECT_EQ(text_of(file), old);

    // The new file cannot grow past the old one's size: the write itself fails.
    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // Going over the file size limit raises SIGXFSZ, which by default ends the process. Ignored,
    // it lets the write fail with an error that can be checked.
    void (*const was)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = before;
    // Only the soft limit is lowered, because an unprivileged process may raise that again up to
    // the hard limit but could not restore a lowered hard one.
    small.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked after the limit and the signal action are restored, since the
    // limit holds for every file the process writes, including test output sent to a file.
    const int written = plat_write_private_profile_string("First", "a", "changed", file.c_str());
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, was);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(plat_get_last_error(), 112u) << "the file is too large: the disk-full error";
    EXPECT_EQ(text_of(file), old);
    EXPECT_EQ(others_in(dir.str(), file), 0u) << "the new file is removed";

    // A staged file replaces the profile in one step.
    const fs::path staged = fs::path(dir.str()) / "keep.ini.new";
    ASSERT_EQ(plat_write_private_profile_string("S", "k", "v", staged.c_str()), 1);
    // The staged file takes the place of the profile and is not merged into it: none of the old
    // sections remain, and the staged name is gone. That is why the same call fails the second
    // time, with error 2, and the profile has already been checked by then.
    EXPECT_EQ(plat_replace_profile(staged.c_str(), file.c_str()), 1);
    EXPECT_EQ(text_of(file), "[S]\nk=v\n");
    EXPECT_FALSE(fs::exists(staged));
    EXPECT_EQ(plat_replace_profile(staged.c_str(), file.c_str()), 0);
    EXPECT_EQ(plat_get_last_error(), 2u);
}

} // namespace
