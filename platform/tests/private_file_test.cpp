// Files only their owner may read or write, made or emptied for writing whatever the umask,
// and the names that are left alone because they are no file of the process's own.
#include "platform/crt.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The name itself is looked at with lstat, so a link would report its own mode and not its
// target's. The mask drops the file type and keeps the permission and special bits; a name that is
// not there gives 0, which equals none of the modes the tests expect.
mode_t mode_of(const fs::path &p)
{
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(PrivateFile, MadeOrEmptiedOwnerOnly)
{
    kit_test::scratch_dir dir("plat_private");
    struct row {
        const char *why;
        const char *existing;   // content of a file there before, or null
        mode_t existing_mode;
        mode_t umask;
    };
    // The umask takes bits away when a file is made: 0600 under 0277 would come out as 0400, so
    // the mode asked for at creation is not enough for the 0600 expected below. Umask 000 takes
    // nothing away, so a creation mode wider than 0600 would show.
    const row rows[] = {
        {"made under umask 000", nullptr, 0, 0},
        {"made under a umask that takes the owner's write bit", nullptr, 0, 0277},
        {"an earlier file readable by all: emptied and made private", "old trace", 0644, 022},
        {"an earlier read-only file of ours", "old", 0400, 022},
    };
    int n = 0;
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        // Each row has a name of its own, f0 to f3, so that no row finds the file an earlier one
        // made.
        const fs::path p = dir.path() / ("f" + std::to_string(n++));
        if (r.existing != nullptr) {
            dir.write(p.filename().string(), r.existing);
            ::chmod(p.c_str(), r.existing_mode);
        }
        // The umask belongs to the whole process, so it is changed just around the call and put
        // back before any check can leave the test.
        const mode_t was = ::umask(r.umask);
        int step = 0;
        const int fd = plat_create_private(p.c_str(), &step);
        ::umask(was);
        // Root passes the permission check on a 0400 file, so for root this row goes on to the
        // checks below and must end emptied and private like the others.
        if (r.existing != nullptr && r.existing_mode == 0400 && ::geteuid() != 0) {
            // Not writable for us: the open itself is refused.
            EXPECT_EQ(fd, -1);
            EXPECT_EQ(step, 1);
            EXPECT_EQ(kit_test::slurp(p), r.existing);
            continue;
        }
        ASSERT_GE(fd, 0) << std::strerror(errno);
        EXPECT_EQ(::write(fd, "new", 3), 3);
        // The write left the offset at 3; without going back to the start the read would find the
        // end of the file.
        EXPECT_EQ(::lseek(fd, 0, SEEK_SET), 0);
        char back[4] = {};
        EXPECT_EQ(::read(fd, back, 3), 3) << "open for reading too";
        ::close(fd);
        EXPECT_EQ(mode_of(p), 0600u);
        // "new" is shorter than the earlier "old trace": a file that was opened but not emptied
        // would read "new trace" here.
        EXPECT_EQ(kit_test::slurp(p), "new");
    }
}

TEST(PrivateFile, NamesThatAreNotOurFilesAreLeftAlone)
{
    kit_test::scratch_dir dir("plat_private");
    const fs::path fifo = dir.path() / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    fs::create_directory(dir.path() / "folder");
    struct row {
        const char *why;
        fs::path path;
        int step;
        int err;
    };
    // Step 1 means the open failed, step 2 that it succeeded and what was opened was then refused.
    // The pipe can be opened, so it gets as far as step 2; the other rows end with the error of
    // the open itself. The name of 300 characters is over the 255 that Linux file systems commonly
    // allow.
    const row rows[] = {
        {"a pipe", fifo, 2, EINVAL},
        {"a folder", dir.path() / "folder", 1, EISDIR},
        {"in a folder that does not exist", dir.path() / "no" / "file", 1, ENOENT},
        {"a name past the limit", dir.path() / std::string(300, 'n'), 1, ENAMETOOLONG},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        int step = 0;
        // Cleared for each row, so that the error of the row before cannot satisfy the check.
        errno = 0;
        EXPECT_EQ(plat_create_private(r.path.c_str(), &step), -1);
        EXPECT_EQ(step, r.step);
        EXPECT_EQ(errno, r.err);
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(mode_of(fifo), 0644u);
    EXPECT_EQ(plat_create_private((dir.path() / "no" / "file").c_str(), nullptr), -1)
        << "the step is optional";
}

TEST(PrivateFile, AnotherUsersFileIsNeitherEmptiedNorChanged)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs a file of another user, which only root can make";
    kit_test::scratch_dir dir("plat_private");
    const fs::path p = dir.write("theirs", "their words");
    ASSERT_EQ(::chown(p.c_str(), 1, 1), 0);
    ::chmod(p.c_str(), 0666);
    int step = 0;
    // With mode 0666 and root asking, the open succeeds, and it is the owner, uid 1, that leads to
    // the refusal at step 2. The words still being there afterwards shows that emptying must wait
    // until the owner is known: an open that truncates would already have lost them.
    EXPECT_EQ(plat_create_private(p.c_str(), &step), -1);
    EXPECT_EQ(step, 2);
    EXPECT_EQ(errno, EPERM);
    EXPECT_EQ(kit_test::slurp(p), "their words");
    EXPECT_EQ(mode_of(p), 0666u);
}

// A link at the name, whoever made it and wherever it leads, is refused at the open: neither
// its target nor the link changes, and a dangling link makes no file.  Another user's link
// is the case of a trace name in a shared folder; only root can give a link another owner.
TEST(PrivateFile, ALinkIsNeverFollowed)
{
    kit_test::scratch_dir dir("plat_private");
    const fs::path target = dir.write("target", "kept words");
    ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
    struct row {
        const char *why;
        const char *name;
        fs::path to;
        bool another_user;
    };
    // Two rows share the target, which works because no row may change it. Each dangling row names
    // a file of its own, whose absence is checked at the end.
    const row rows[] = {
        {"our own link to our own file", "own", target, false},
        {"our own dangling link", "dangling", dir.path() / "made-through-link", false},
        {"another user's link to our file", "theirs", target, true},
        {"another user's dangling link", "theirs-dangling", dir.path() / "made-for-them", true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        if (r.another_user && ::geteuid() != 0) {
            std::printf("skipped: %s needs root to give the link another owner\n", r.why);
            // Only this row is passed over; skipping the whole test would lose the rows that need
            // no root.
            continue;
        }
        const fs::path link = dir.path() / r.name;
        fs::create_symlink(r.to, link);
        if (r.another_user) {
            // lchown changes the link itself. chown would follow it and give the target away, or
            // fail on a dangling link.
            ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0) << std::strerror(errno);
        }
        int step = 0;
        errno = 0;
        const int fd = plat_create_private(link.c_str(), &step);
        if (fd >= 0)
            ::close(fd);
        EXPECT_EQ(fd, -1);
        EXPECT_EQ(step, 1);
        EXPECT_EQ(errno, ELOOP);
        EXPECT_TRUE(fs::is_symlink(link));
        // The text stored in the link is compared, which works for a dangling link too.
        EXPECT_EQ(fs::read_symlink(link), r.to);
        if (r.to == target) {
            EXPECT_EQ(kit_test::slurp(target), "kept words");
            EXPECT_EQ(mode_of(target), 0644u);
        } else {
            EXPECT_FALSE(fs::exists(r.to)) << "nothing is made through the link";
        }
    }
}

} // namespace
