// Files read as trusted input: the file opened is the one judged, with the folders it lies
// in, and a name that no longer leads to it is not trusted.
#include "platform/file_checks.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

TEST(TrustedFile, TheFileAndEveryFolderAboveIt)
{
    kit_test::scratch_dir dir("plat_trust");
    struct row {
        const char *why;
        const char *rel;        // the file below the scratch folder
        mode_t file_mode;
        const char *folder;     // a folder below the scratch folder given folder_mode, or null
        mode_t folder_mode;
        bool trusted;
    };
    const row rows[] = {
        {"only the owner writes", "a/f", 0644, nullptr, 0, true},
        {"read-only", "b/f", 0400, nullptr, 0, true},
        {"the group writes", "c/f", 0664, nullptr, 0, false},
        {"others write", "d/f", 0646, nullptr, 0, false},
        {"in a folder all may write", "e/f", 0644, "e", 0777, false},
        {"in a folder its group may write", "g/f", 0644, "g", 0775, false},
        {"in a sticky folder all may write", "h/f", 0644, "h", 01777, true},
        {"below a folder all may write", "i/j/f", 0644, "i", 0777, false},
        {"below a sticky folder all may write", "k/l/f", 0644, "k", 01777, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        const fs::path p = dir.write(r.rel, "text");
        ASSERT_EQ(::chmod(p.c_str(), r.file_mode), 0);
        if (r.folder != nullptr) {
            ASSERT_EQ(::chmod((dir.path() / r.folder).c_str(), r.folder_mode), 0);
        }
        errno = 0;
        const int fd = plat_open_owner_writes_only(p.c_str());
        EXPECT_EQ(fd >= 0, r.trusted);
        if (fd >= 0) {
            char c = 0;
            EXPECT_EQ(::read(fd, &c, 1), 1) << "open for reading";
            EXPECT_EQ(plat_fd_owner_writes_only(fd, p.c_str()), 1);
            ::close(fd);
        } else {
            EXPECT_EQ(errno, EPERM);
        }
        EXPECT_EQ(plat_file_owner_writes_only(p.c_str()), r.trusted ? 1 : 0);
    }
    errno = 0;
    EXPECT_EQ(plat_open_owner_writes_only((dir.path() / "none").c_str()), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(plat_open_owner_writes_only(dir.str().c_str()), -1) << "a folder";
    EXPECT_EQ(plat_open_owner_writes_only(nullptr), -1);
}

// A link is judged by where it leads: a good file through a link is trusted, a file that
// others may write is not, whatever the link's own folder.
TEST(TrustedFile, ThroughALink)
{
    kit_test::scratch_dir dir("plat_trust");
    const fs::path good = dir.write("private/good", "text");
    const fs::path open_file = dir.write("private/open", "text");
    ASSERT_EQ(::chmod(open_file.c_str(), 0666), 0);
    fs::create_symlink(good, dir.path() / "to-good");
    fs::create_symlink(open_file, dir.path() / "to-open");
    EXPECT_EQ(plat_file_owner_writes_only((dir.path() / "to-good").c_str()), 1);
    EXPECT_EQ(plat_file_owner_writes_only((dir.path() / "to-open").c_str()), 0);
}

// What was opened is what is judged: once the name leads to another file (one renamed over
// it after the open), the open file is not trusted under that name, and a file changed to
// be writable by others after the open is judged as it is now.
TEST(TrustedFile, TheOpenedFileNotTheName)
{
    kit_test::scratch_dir dir("plat_trust");
    const fs::path p = dir.write("f", "first");
    const fs::path other = dir.write("other", "second");
    int fd = plat_open_owner_writes_only(p.c_str());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::rename(other.c_str(), p.c_str()), 0);
    EXPECT_EQ(plat_fd_owner_writes_only(fd, p.c_str()), 0) << "the name leads elsewhere now";
    ::close(fd);
    fd = plat_open_owner_writes_only(p.c_str());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::chmod(p.c_str(), 0666), 0);
    EXPECT_EQ(plat_fd_owner_writes_only(fd, p.c_str()), 0);
    ::close(fd);
    EXPECT_EQ(plat_fd_owner_writes_only(-1, p.c_str()), 0);
}

TEST(TrustedFile, AnotherUsersFileOrFolder)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs a file of another user, which only root can make";
    kit_test::scratch_dir dir("plat_trust");
    const fs::path theirs = dir.write("a/theirs", "text");
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    EXPECT_EQ(plat_file_owner_writes_only(theirs.c_str()), 0) << "a file of another user";
    const fs::path in_theirs = dir.write("b/ours", "text");
    ASSERT_EQ(::chown((dir.path() / "b").c_str(), 65534, 65534), 0);
    EXPECT_EQ(plat_file_owner_writes_only(in_theirs.c_str()), 0) << "in a folder of another user";
}

} // namespace
