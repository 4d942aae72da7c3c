// Local sockets named by a path: the private folder and who may own it, a listener that
// replaces only a stale socket of its own, connects refused or busy without waiting, the
// peer's ids at accept, transfers and a peer's close without SIGPIPE.
#include "platform/local_sockets.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs both ends of a local socket in one thread and checks descriptors, errno and file modes
// along the way. Each test gets a fresh temporary directory and a folder path inside it, which it
// must first create through plat_local_private_dir before listening there. A connect finishes once
// the kernel has queued it, so it can come before the accept without a second thread. Where a test
// clears errno first, the value it then checks must come from the call in between.
class LocalSockets : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A writable array, because mkdtemp replaces the X characters in place.
        char tmpl[] = "/tmp/local_sockets_test_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        // Only named here, not created, so that the tests can watch the folder being made.
        folder = dir + "/pipes";
    }
    void TearDown() override
    {
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
    std::string dir, folder;
};

TEST_F(LocalSockets, ThePrivateFolder)
{
    ASSERT_EQ(plat_local_private_dir(folder.c_str()), 0);
    struct stat st;
    // lstat does not follow links, so this describes the folder itself.
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(plat_local_private_dir(folder.c_str()), 0) << "an existing one of its own";
    ::chmod(folder.c_str(), 0770);
    errno = 0;
    EXPECT_EQ(plat_local_private_dir(folder.c_str()), -1) << "writable by its group";
    EXPECT_EQ(errno, EACCES);
    const std::string file = dir + "/file", link = dir + "/link";
    std::ofstream(file) << "x";
    EXPECT_EQ(plat_local_private_dir(file.c_str()), -1);
    EXPECT_EQ(errno, ENOTDIR);
    // The link's target is then made as a proper 0700 folder, so being a link is the only ground
    // for the refusal.
    ASSERT_EQ(::symlink((dir + "/elsewhere").c_str(), link.c_str()), 0);
    ::mkdir((dir + "/elsewhere").c_str(), 0700);
    EXPECT_EQ(plat_local_private_dir(link.c_str()), -1) << "a link is no folder of its own";
    EXPECT_EQ(plat_local_private_dir(""), -1);

    char out[300];
    int32_t n = plat_local_default_dir(out, sizeof out);
    ASSERT_GT(n, 0);
    // Five bytes cannot hold the path; the result is then 0 and not a cut path.
    EXPECT_EQ(plat_local_default_dir(out, 5), 0);
}

TEST_F(LocalSockets, ListenConnectAcceptAndTransfer)
{
    ASSERT_EQ(plat_local_private_dir(folder.c_str()), 0);
    const std::string path = folder + "/p";
    errno = 0;
    EXPECT_EQ(plat_local_connect(path.c_str()), -1);
    EXPECT_EQ(errno, ENOENT);
    int l = plat_local_listen(path.c_str(), 1);
    ASSERT_GE(l, 0);
    struct stat st;
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    // On Linux a connect needs write permission on the socket file, which 0666 grants to everyone;
    // the rights of the folder above it apply as well.
    EXPECT_EQ(st.st_mode & 0777, 0666u) << "every local user may connect";
    EXPECT_NE(::fcntl(l, F_GETFD) & FD_CLOEXEC, 0);
    int c = plat_local_connect(path.c_str());
    ASSERT_GE(c, 0);
    EXPECT_EQ(::fcntl(c, F_GETFL) & O_NONBLOCK, 0) << "blocking once connected";
    int32_t uid = -1, gid = -1, pid = -1;
    int s = plat_local_accept(l, &uid, &gid, &pid);
    ASSERT_GE(s, 0);
    EXPECT_EQ(uid, plat_local_euid());
    EXPECT_EQ(gid, static_cast<int32_t>(::getegid()));
    // Both ends live in this process, so the peer's ids must equal its own.
    EXPECT_EQ(pid, static_cast<int32_t>(::getpid()));
    EXPECT_EQ(plat_local_send(c, "hello", 5), 5);
    char buf[8] = {};
    EXPECT_EQ(plat_local_recv(s, buf, sizeof buf), 5);
    EXPECT_STREQ(buf, "hello");
    plat_local_close(s);
    // A result of 0 is the end of the stream, not an error.
    EXPECT_EQ(plat_local_recv(c, buf, sizeof buf), 0) << "the peer closed";
    errno = 0;
    EXPECT_EQ(plat_local_send(c, "lost", 4), -1) << "and no SIGPIPE ends the test";
    EXPECT_EQ(errno, EPIPE);
    plat_local_close(c);

    // Another listener at a live path is refused; once the first is gone its stale file is
    // replaced.
    errno = 0;
    // Closing the accepted connection did not end the listener l, so the path is still live.
    EXPECT_EQ(plat_local_listen(path.c_str(), 1), -1);
    EXPECT_EQ(errno, EADDRINUSE);
    plat_local_close(l);
    errno = 0;
    // Closing the listener leaves its socket file behind: the path exists but nobody listens,
    // hence ECONNREFUSED where a missing file gave ENOENT.
    EXPECT_EQ(plat_local_connect(path.c_str()), -1);
    EXPECT_EQ(errno, ECONNREFUSED) << "a stale socket refuses";
    int again = plat_local_listen(path.c_str(), 1);
    EXPECT_GE(again, 0);
    EXPECT_EQ(plat_local_unlink(path.c_str()), 0);
    plat_local_close(again);
}

TEST_F(LocalSockets, AFullBacklogIsBusyNotAWait)
{
    ASSERT_EQ(plat_local_private_dir(folder.c_str()), 0);
    const std::string path = folder + "/full";
    int l = plat_local_listen(path.c_str(), 1);
    ASSERT_GE(l, 0);
    int fds[8];
    int made = 0, busy_errno = 0;
    // Nothing accepts, so the queue fills. On Linux a backlog of 1 lets two connects wait, and the
    // third gets EAGAIN. The loop stops there with made counting only the open descriptors, which
    // are the ones closed below.
    for (; made < 8; ++made) {
        fds[made] = plat_local_connect(path.c_str());
        if (fds[made] < 0) {
            // Taken before any other call can change errno.
            busy_errno = errno;
            break;
        }
    }
    EXPECT_LT(made, 8) << "the backlog fills";
    EXPECT_EQ(busy_errno, EAGAIN);
    for (int i = 0; i < made; ++i)
        plat_local_close(fds[i]);
    plat_local_close(l);
}

TEST_F(LocalSockets, OnlyASocketOfItsOwnIsReplacedOrRemoved)
{
    ASSERT_EQ(plat_local_private_dir(folder.c_str()), 0);
    const std::string path = folder + "/plain";
    std::ofstream(path) << "not a socket";
    errno = 0;
    // The path holds a regular file, which a listener must refuse to replace and unlink must
    // refuse to remove.
    EXPECT_EQ(plat_local_listen(path.c_str(), 1), -1);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(plat_local_unlink(path.c_str()), -1);
    struct stat st;
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << "left as it was";
    // The 120 characters alone exceed the limit of 107, which is the 108-byte path field of a
    // Linux socket address less its NUL.
    const std::string longpath = folder + "/" + std::string(120, 'x');
    errno = 0;
    EXPECT_EQ(plat_local_listen(longpath.c_str(), 1), -1);
    EXPECT_EQ(errno, ENAMETOOLONG);
    EXPECT_EQ(plat_local_path_max(), 107);
}

} // namespace
