// Unix-shaped file calls over Win32-shaped handles: flags, error numbers and the reports of
// unexpected failures.
#include "oslib/nt_files.h"

#include "core/tcb.h"
#include "oslib/crt_vector.h"
#include "platform/crt.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Runs the NT_ file calls against real files and checks the return value, the error number behind
// crtv_errno() and the text of any report together. The fixture attaches the runtime for each test
// and puts capture_vprintf into slot 37 of the C-runtime table, so that reports collect in
// g_report. Expected failures, such as a missing file or a bad descriptor, must leave it empty.
// Text is appended, so g_report has to be cleared before a call whose report is compared.
std::string g_report;

int capture_vprintf(const char *fmt, va_list ap)
{
    char line[512];
    int n = vsnprintf(line, sizeof line, fmt, ap);
    g_report += line;
    return n;
}

class NtFiles : public ::testing::Test {
protected:
    kit_test::scratch_dir scratch{"nt_files"};
    // dir is initialised from scratch, and members are initialised in the order of their
    // declaration, so scratch has to stay first.
    const fs::path &dir = scratch.path();

    void SetUp() override
    {
        clientrt_dll_main(RT_PROCESS_ATTACH);
        _velmcexp(37, reinterpret_cast<void *>(&capture_vprintf), 0);
        g_report.clear();
    }
    void TearDown() override { clientrt_dll_main(RT_PROCESS_DETACH); }

    std::string file(const std::string &name, const std::string &content)
    {
        return scratch.write(name, content);
    }
    static int err() { return *crtv_errno(); }
};

using kit_test::slurp;

// The directory iterator holds a descriptor of its own while it counts, so the number is one too
// high; it only serves to compare two calls.
int open_fds()
{
    int n = 0;
    for ([[maybe_unused]] auto &e : fs::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

TEST(NtMaperrno, Win32CodesMapToCErrorNumbers)
{
    struct row {
        std::initializer_list<uint32_t> codes;
        int32_t err;
    } rows[] = {
        {{2, 3, 20, 55, 161, 267}, ENOENT}, {{5, 32, 33, 65}, EACCES},
        {{6}, EBADF},                       {{8, 14, 1453, 1454}, ENOMEM},
        {{38}, ENXIO},                      {{54, 148}, EBUSY},
        {{80, 183}, EEXIST},                {{87}, EINVAL},
        {{110, 995, 996, 1117}, EIO},       {{111}, ENAMETOOLONG},
        {{997}, EDEADLK},                   {{1455}, E2BIG},
        {{1784}, EFAULT},                   {{0, 1, 4, 112, 183 + 1, 9999}, 0},
    };
    // A result of 0 means that the code has no C error number; 184 is there to show that the entry
    // for 183 does not reach its neighbour.
    for (const auto &r : rows)
        for (uint32_t c : r.codes)
            EXPECT_EQ(NT_maperrno(c), r.err) << "Win32 code " << c;
}

// The rows share the file "old" and depend on their order: the row that empties it comes last,
// because those before it expect "content", and no row may create "new".
TEST_F(NtFiles, OpenFollowsTheCreationFlagsInOrder)
{
    const std::string existing = file("old", "content");
    const std::string missing = (dir / "new").string();
    struct row {
        const char *what;
        std::string path;
        int flags;
        int err;              // 0: opens
        const char *report;   // expected report, "" for none
        const char *after;    // content afterwards, null: the file does not exist
    } rows[] = {
        {"missing, no create", missing, PLAT_O_RDONLY, ENOENT, "", nullptr},
        {"exclusive create of an existing file", existing,
         PLAT_O_WRONLY | PLAT_O_CREAT | PLAT_O_EXCL, EEXIST,
         "CreateFile(): w32ec=80 at nt_filio:318\n", "content"},
        {"truncate through a read-only open", existing, PLAT_O_RDONLY | PLAT_O_TRUNC, EINVAL,
         "CreateFile(): w32ec=87 at nt_filio:318\n", "content"},
        {"open existing for reading", existing, PLAT_O_RDONLY, 0, "", "content"},
        {"create opens an existing file", existing, PLAT_O_RDWR | PLAT_O_CREAT, 0, "", "content"},
        {"a second '*' opens existing files only", "**" + missing, PLAT_O_WRONLY | PLAT_O_CREAT,
         ENOENT, "", nullptr},
        {"a '*' is skipped", "*" + existing, PLAT_O_RDONLY, 0, "", "content"},
        {"create with truncate empties", existing, PLAT_O_WRONLY | PLAT_O_CREAT | PLAT_O_TRUNC, 0,
         "", ""},
    };
    for (const auto &r : rows) {
        g_report.clear();
        *crtv_errno() = 0;
        int fd = NT_open(r.path.c_str(), r.flags);
        if (r.err == 0) {
            EXPECT_GE(fd, 0) << r.what;
            EXPECT_EQ(NT_close(fd), 0) << r.what;
        } else {
            EXPECT_EQ(fd, -1) << r.what;
            EXPECT_EQ(err(), r.err) << r.what;
        }
        EXPECT_EQ(g_report, r.report) << r.what;
        const std::string plain = r.path.substr(r.path.find_first_not_of('*'));
        if (r.after != nullptr) {
            EXPECT_EQ(slurp(plain), r.after) << r.what;
        } else {
            EXPECT_FALSE(fs::exists(plain)) << r.what;
        }
    }
    // "new" may come into being only now: the exclusive create that failed on "old" succeeds where
    // no file exists.
    int fd = NT_open(missing.c_str(), PLAT_O_WRONLY | PLAT_O_CREAT | PLAT_O_EXCL);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(NT_close(fd), 0);
    EXPECT_TRUE(fs::exists(missing));
}

TEST_F(NtFiles, AppendWritesAtTheEnd)
{
    const std::string p = file("log", "one ");
    int fd = NT_open(p.c_str(), PLAT_O_WRONLY | PLAT_O_APPEND);
    ASSERT_GE(fd, 0);
    // The open has moved to the end: four bytes are there, so these three go in at offset 4.
    // Written at offset 0 they would leave "two ".
    EXPECT_EQ(NT_write(fd, "two", 3), 3);
    EXPECT_EQ(NT_close(fd), 0);
    EXPECT_EQ(slurp(p), "one two");
    EXPECT_EQ(g_report, "");
}

TEST_F(NtFiles, AppendToAFileThatCannotSeekClosesItAndReports)
{
    const std::string fifo = (dir / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int before = open_fds();
    // A FIFO opened for both reading and writing does not wait for a partner on Linux, so the open
    // gets as far as the seek to the end, which a FIFO refuses.
    EXPECT_EQ(NT_open(fifo.c_str(), PLAT_O_RDWR | PLAT_O_APPEND), -1);
    EXPECT_EQ(err(), EINVAL);
    EXPECT_EQ(g_report, "SetFilePointer(): w32ec=87 at nt_filio:344\n");
    // The caller gets no descriptor to close, so NT_open has to give the handle back itself;
    // otherwise the count would be one higher.
    EXPECT_EQ(open_fds(), before) << "the handle is closed again";
}

TEST_F(NtFiles, ReadWriteAndCloseFailuresOfBadDescriptorsAreQuiet)
{
    const std::string p = file("data", "abc");
    int wfd = NT_open(p.c_str(), PLAT_O_WRONLY);
    int rfd = NT_open(p.c_str(), PLAT_O_RDONLY);
    ASSERT_GE(wfd, 0);
    ASSERT_GE(rfd, 0);
    char buf[8];
    EXPECT_EQ(NT_read(wfd, buf, sizeof buf), -1);
    EXPECT_EQ(err(), EBADF);
    EXPECT_EQ(NT_write(rfd, "x", 1), -1);
    EXPECT_EQ(err(), EBADF);
    EXPECT_EQ(NT_read(rfd, buf, sizeof buf), 3);
    EXPECT_EQ(NT_read(rfd, buf, sizeof buf), 0);
    EXPECT_EQ(NT_close(wfd), 0);
    // Nothing is opened between the two closes, so the number cannot have been given out again and
    // the second close must fail.
    EXPECT_EQ(NT_close(wfd), -1);
    EXPECT_EQ(err(), EBADF);
    EXPECT_EQ(NT_close(rfd), 0);
    EXPECT_EQ(g_report, "");
}

TEST_F(NtFiles, AWriteFailureWithoutACErrorNumberStillSetsOne)
{
    // A full device gives a Win32 code that the mapping does not know: the error number is
    // EIO, never 0, and the failure is reported with the Win32 code.
    int fd = NT_open("/dev/full", PLAT_O_WRONLY);
    ASSERT_GE(fd, 0);
    *crtv_errno() = 0;
    // Code 112 is among those that the mapping test expects as 0, so this goes through the
    // fallback; clearing the number first shows that the write set it.
    EXPECT_EQ(NT_write(fd, "x", 1), -1);
    EXPECT_EQ(err(), EIO);
    EXPECT_EQ(g_report, "WriteFile(): w32ec=112 at nt_filio:429\n");
    EXPECT_EQ(NT_close(fd), 0);
}

TEST_F(NtFiles, DescriptorsOneAndTwoAreTheStandardHandles)
{
    for (int fd : {1, 2}) {
        const std::string p = file("std" + std::to_string(fd), "");
        int saved = dup(fd);
        int target = open(p.c_str(), O_WRONLY);
        ASSERT_GE(target, 0);
        dup2(target, fd);
        close(target);
        int n = NT_write(fd, "hello", 5);
        // The real output comes back before the checks, since a failed check prints to it; n
        // carries the result across.
        dup2(saved, fd);
        close(saved);
        EXPECT_EQ(n, 5);
        EXPECT_EQ(slurp(p), "hello") << "descriptor " << fd;
    }
}

TEST_F(NtFiles, AccessAsksForExistenceReadingOrWriting)
{
    const std::string p = file("data", "abc");
    const std::string missing = (dir / "missing").string();
    const std::string d = dir.string();
    struct row {
        std::string path;
        int mode;
        int result;
        int err;
    } rows[] = {
        {p, 0, 0, 0},          {p, 1, 0, 0},          {p, 2, 0, 0},
        {p, 4, 0, 0},          {p, 6, 0, 0},          {p, 7, 0, 0},
        {d, 0, 0, 0},          {d, 4, 0, 0},          {d, 6, 0, 0},
        {missing, 0, -1, ENOENT}, {missing, 4, -1, ENOENT},
        // These modes are refused before the file is looked at.
        {missing, 3, -1, EACCES}, {p, 5, -1, EACCES}, {p, 8, -1, EACCES}, {p, -1, -1, EACCES},
    };
    for (const auto &r : rows) {
        *crtv_errno() = 0;
        EXPECT_EQ(NT_access(r.path.c_str(), r.mode), r.result) << r.path << " mode " << r.mode;
        if (r.result != 0) {
            EXPECT_EQ(err(), r.err) << r.path << " mode " << r.mode;
        }
    }
    // Root passes permission checks whatever the mode bits say, so the refusal can only be seen as
    // another user.
    if (geteuid() != 0) {
        // This replaces all the bits, leaving 0400: writing is refused and reading is still
        // allowed.
        fs::permissions(p, fs::perms::owner_read);
        EXPECT_EQ(NT_access(p.c_str(), 2), -1);
        EXPECT_EQ(err(), EACCES);
        EXPECT_EQ(NT_access(p.c_str(), 4), 0);
    }
    EXPECT_EQ(g_report, "");
}

} // namespace
