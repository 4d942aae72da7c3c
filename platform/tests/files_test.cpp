// The Win32-shaped file calls over descriptors.
#include "platform/files.h"
#include "platform/threads.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Checks the file calls against real files in a scratch directory, comparing return values, Win32
// error numbers and what is left on disk. Tests on the fixture write their starting files with its
// helper, open them through plat_create_file, act on the handle and close it. Failures are read
// from one last-error value that later calls can replace, so a test looks at it right after the
// call that failed. Two tests need no files: one checks the errno translation, the other the
// standard handles.
class PlatformFiles : public ::testing::Test {
protected:
    kit_test::scratch_dir scratch{"plat_files"};
    // Refers into scratch, so scratch has to be declared first: members are built in declaration
    // order.
    const fs::path &dir = scratch.path();

    std::string file(const std::string &name, const std::string &content)
    {
        return scratch.write(name, content);
    }
};

using kit_test::slurp;

TEST(PlatformFileErrors, EverySystemErrorMapsToANonZeroCode)
{
    // 133 is the highest errno Linux defines. A result of 0 would look like success to a caller
    // that tests the last error.
    for (int e = 1; e < 134; ++e)
        EXPECT_NE(plat_win32_error_of(e), 0u) << "errno " << e;
    EXPECT_EQ(plat_win32_error_of(ENOENT), 2u);
    // Win32 has two codes for something that exists already; this one is ERROR_FILE_EXISTS (80),
    // not ERROR_ALREADY_EXISTS (183).
    EXPECT_EQ(plat_win32_error_of(EEXIST), 80u);
    EXPECT_EQ(plat_win32_error_of(EBADF), 6u);
    EXPECT_EQ(plat_win32_error_of(ENAMETOOLONG), 111u);
    // 12345 is no system errno, so this pins the fallback for numbers outside the table,
    // ERROR_IO_DEVICE.
    EXPECT_EQ(plat_win32_error_of(12345), 1117u);
}

TEST_F(PlatformFiles, DispositionsCreateOpenAndTruncateAsWin32Does)
{
    const std::string existing = file("old", "content");
    const std::string missing = (dir / "new").string();
    // One open attempt. A null after means the path must not exist afterwards; otherwise it is the
    // content the file must hold, which shows that a refused open changed nothing.
    struct row {
        const char *what;
        const std::string *path;
        uint32_t access;
        uint32_t disposition;
        uint32_t error;   // 0: opens
        const char *after;
    } rows[] = {
        {"new file, exists", &existing, PLAT_GENERIC_WRITE, PLAT_CREATE_NEW, 80, "content"},
        {"open existing, missing", &missing, PLAT_GENERIC_READ, PLAT_OPEN_EXISTING, 2, nullptr},
        {"truncate without write access", &existing, PLAT_GENERIC_READ, PLAT_TRUNCATE_EXISTING, 87,
         "content"},
        {"truncate missing", &missing, PLAT_GENERIC_WRITE, PLAT_TRUNCATE_EXISTING, 2, nullptr},
        {"open always, exists", &existing, PLAT_GENERIC_READ, PLAT_OPEN_ALWAYS, 0, "content"},
        {"bad disposition", &existing, PLAT_GENERIC_READ, 9, 87, "content"},
        {"create always, exists", &existing, PLAT_GENERIC_WRITE, PLAT_CREATE_ALWAYS, 0, ""},
    };
    // The rows share two paths and run in order. The create-always row has to stay last, because
    // it empties the file whose "content" the earlier rows still expect.
    for (const auto &r : rows) {
        // Cleared so that an error left by the previous row cannot pass for this one's.
        plat_set_last_error(0);
        plat_handle h = plat_create_file(r.path->c_str(), r.access, 3, r.disposition,
                                         PLAT_FILE_ATTRIBUTE_NORMAL);
        if (r.error == 0) {
            EXPECT_NE(h, PLAT_INVALID_HANDLE) << r.what;
            EXPECT_EQ(plat_close_handle(h), 1) << r.what;
        } else {
            EXPECT_EQ(h, PLAT_INVALID_HANDLE) << r.what;
            EXPECT_EQ(plat_get_last_error(), r.error) << r.what;
        }
        if (r.after != nullptr) {
            EXPECT_EQ(slurp(*r.path), r.after) << r.what;
        } else {
            EXPECT_FALSE(fs::exists(*r.path)) << r.what;
        }
    }
    // No row above created the missing path, so create-new now meets a free name and must succeed.
    plat_handle h = plat_create_file(missing.c_str(), PLAT_GENERIC_WRITE, 3, PLAT_CREATE_NEW, 0);
    ASSERT_NE(h, PLAT_INVALID_HANDLE);
    plat_close_handle(h);
    EXPECT_TRUE(fs::exists(missing));
}

TEST_F(PlatformFiles, DirectoriesOpenOnlyWithBackupSemantics)
{
    const std::string d = dir.string();
    EXPECT_EQ(plat_create_file(d.c_str(), PLAT_GENERIC_READ, 3, PLAT_OPEN_EXISTING, 0),
              PLAT_INVALID_HANDLE);
    EXPECT_EQ(plat_get_last_error(), 5u);
    // A POSIX open refuses a directory for writing with EISDIR, so the read-write case shows that
    // backup semantics yields a handle even then.
    for (uint32_t access : {0u, PLAT_GENERIC_READ, PLAT_GENERIC_READ | PLAT_GENERIC_WRITE}) {
        plat_handle h = plat_create_file(d.c_str(), access, 3, PLAT_OPEN_EXISTING,
                                         PLAT_FILE_FLAG_BACKUP_SEMANTICS);
        ASSERT_NE(h, PLAT_INVALID_HANDLE) << access;
        EXPECT_EQ(plat_close_handle(h), 1);
    }
    // Root passes over permission bits, so the refusal below can only be seen as an ordinary user.
    if (geteuid() != 0) {
        fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_EQ(plat_create_file(d.c_str(), PLAT_GENERIC_WRITE, 3, PLAT_OPEN_EXISTING,
                                   PLAT_FILE_FLAG_BACKUP_SEMANTICS),
                  PLAT_INVALID_HANDLE);
        EXPECT_EQ(plat_get_last_error(), 5u);
        // Without the write bit nothing in the directory can be created or deleted, so the owner's
        // rights come back before the test ends.
        fs::permissions(dir, fs::perms::owner_all);
    }
}

TEST_F(PlatformFiles, ReadWriteSeekAndEndOfFile)
{
    const std::string p = file("data", "");
    // Win32 asks for sector-aligned transfers with this flag; the 11-byte write and the seek to 5
    // below show that no such rule applies here.
    plat_handle h = plat_create_file(p.c_str(), PLAT_GENERIC_READ | PLAT_GENERIC_WRITE, 3,
                                     PLAT_OPEN_EXISTING, PLAT_FILE_FLAG_NO_BUFFERING);
    ASSERT_NE(h, PLAT_INVALID_HANDLE);
    uint32_t done = 0;
    ASSERT_EQ(plat_write_file(h, "hello world", 11, &done), 1);
    EXPECT_EQ(done, 11u);
    EXPECT_EQ(plat_set_file_pointer(h, 5, nullptr, PLAT_FILE_BEGIN), 5u);
    // The end is set at the current position: cutting at 5 turns "hello world" into "hello", and
    // the next seek to the end reports 5.
    EXPECT_EQ(plat_set_end_of_file(h), 1);
    EXPECT_EQ(plat_set_file_pointer(h, 0, nullptr, PLAT_FILE_END), 5u);
    // Two back from 5 is 3, which leaves "lo" to read.
    EXPECT_EQ(plat_set_file_pointer(h, -2, nullptr, PLAT_FILE_CURRENT), 3u);
    char buf[16] = {};
    ASSERT_EQ(plat_read_file(h, buf, sizeof buf, &done), 1);
    EXPECT_EQ(std::string(buf, done), "lo");
    ASSERT_EQ(plat_read_file(h, buf, sizeof buf, &done), 1);
    EXPECT_EQ(done, 0u) << "the end of the file reads nothing and succeeds";

    // A position beyond 32 bits needs the high word; without it the call fails and the
    // position stays.
    int32_t high = 1;
    // High word 1 and low word 0 make position 4294967296. The call returns the low word, 0, and
    // the high word through the pointer. Seeking past the end does not lengthen the file, which
    // still holds "hello" at the end of the test.
    EXPECT_EQ(plat_set_file_pointer(h, 0, &high, PLAT_FILE_BEGIN), 0u);
    EXPECT_EQ(plat_get_last_error(), 0u);
    EXPECT_EQ(high, 1);
    EXPECT_EQ(plat_set_file_pointer(h, 0, nullptr, PLAT_FILE_CURRENT),
              PLAT_INVALID_SET_FILE_POINTER);
    EXPECT_EQ(plat_get_last_error(), 87u);
    high = 0;
    // Moving by 0 reports the position. A high word of 1 proves that the failed call before it
    // moved nothing.
    EXPECT_EQ(plat_set_file_pointer(h, 0, &high, PLAT_FILE_CURRENT), 0u);
    EXPECT_EQ(high, 1);
    EXPECT_EQ(plat_set_file_pointer(h, -1, nullptr, PLAT_FILE_BEGIN),
              PLAT_INVALID_SET_FILE_POINTER);
    EXPECT_EQ(plat_get_last_error(), 87u);
    EXPECT_EQ(plat_close_handle(h), 1);
    EXPECT_EQ(slurp(p), "hello");
}

TEST_F(PlatformFiles, FailuresOfOpenHandlesCarryTheirCodes)
{
    const std::string p = file("data", "abc");
    plat_handle h = plat_create_file(p.c_str(), PLAT_GENERIC_WRITE, 3, PLAT_OPEN_EXISTING, 0);
    ASSERT_NE(h, PLAT_INVALID_HANDLE);
    char buf[4];
    // Starts at 7 so that the 0 expected below must have been written by the failing read.
    uint32_t done = 7;
    EXPECT_EQ(plat_read_file(h, buf, sizeof buf, &done), 0) << "write-only handle";
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(plat_get_last_error(), 6u);
    EXPECT_EQ(plat_close_handle(h), 1);
    // Nothing may be opened between the two closes: a new file could take the freed number, and
    // the second close would then succeed on it.
    EXPECT_EQ(plat_close_handle(h), 0) << "closed twice";
    EXPECT_EQ(plat_get_last_error(), 6u);
    EXPECT_EQ(plat_write_file(PLAT_INVALID_HANDLE, "x", 1, &done), 0);
    EXPECT_EQ(plat_get_last_error(), 6u);
    EXPECT_EQ(plat_create_file(nullptr, PLAT_GENERIC_READ, 3, PLAT_OPEN_EXISTING, 0),
              PLAT_INVALID_HANDLE);
    EXPECT_EQ(plat_get_last_error(), 87u);
}

TEST(PlatformStdHandles, NumbersNameTheStandardDescriptors)
{
    EXPECT_EQ(plat_get_std_handle(PLAT_STD_OUTPUT_HANDLE), 1);
    EXPECT_EQ(plat_get_std_handle(PLAT_STD_ERROR_HANDLE), 2);
    EXPECT_EQ(plat_get_std_handle(7), PLAT_INVALID_HANDLE);
    EXPECT_EQ(plat_get_last_error(), 87u);
}

TEST_F(PlatformFiles, PathsFoundWithoutRegardToCase)
{
    fs::create_directories(dir / "Msg" / "en_us" / "04e4");
    file("Msg/en_us/04e4/os.iem", "x");
    // The same name in another case needs a case-sensitive file system. An exact match must win
    // over one that differs only in case, so each spelling finds its own file.
    file("Msg/en_us/04e4/OS.iem", "y");
    char out[512];
    const std::string want = (dir / "Msg/en_us/04e4/os.iem").string();
    // An empty found means no match. The row ending in a slash shows that a folder can be asked
    // for and that the slash is kept.
    struct row {
        std::string ask;
        std::string found;
    } rows[] = {
        {(dir / "msg/EN_US/04E4/os.iem").string(), want},
        {want, want},
        {(dir / "Msg/en_us/04E4/OS.iem").string(), (dir / "Msg/en_us/04e4/OS.iem").string()},
        {(dir / "msg/en_us/04E4/").string(), (dir / "Msg/en_us/04e4/").string()},
        {(dir / "msg/fr_fr/04e4/os.iem").string(), ""},
    };
    for (const auto &r : rows) {
        // The result is the length without the terminator, and 0 when nothing is found.
        uint32_t n = plat_find_path_nocase(r.ask.c_str(), out, sizeof out);
        EXPECT_EQ(n, r.found.size()) << r.ask;
        if (n > 0) {
            EXPECT_EQ(std::string(out), r.found);
        }
    }
    // The room equals the path's length, one byte less than the path and its NUL need.
    EXPECT_EQ(plat_find_path_nocase(want.c_str(), out, static_cast<uint32_t>(want.size())), 0u)
        << "no room for the terminator";
}

} // namespace
