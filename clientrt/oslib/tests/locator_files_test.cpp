// Locators that name temporary files for the BYTE and TEXT items of a descriptor.
#include "locator.h"

#include "core/tcb.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Prepares locator records from a descriptor's BYTE and TEXT columns, and removes the files that
// such records name. The first test checks the fields initlocator writes and where it stops; the
// second gives remloctmp a mix of records and looks at the disk. The fixture attaches the runtime
// around each test.
class LocatorFiles : public ::testing::Test {
protected:
    void SetUp() override { clientrt_dll_main(RT_PROCESS_ATTACH); }
    void TearDown() override { clientrt_dll_main(RT_PROCESS_DETACH); }
};

// The descriptor points at the caller's items and does not copy them, so the array must outlive
// it. All other fields are zero.
sqlda descriptor(sqlvar_struct *items, int16_t n)
{
    sqlda d{};
    d.sqld = n;
    d.sqlvar = items;
    return d;
}

TEST_F(LocatorFiles, OneLocatorPerByteOrTextItemUntilTheCount)
{
    sqlvar_struct items[5] = {};
    items[0].sqltype = 0;                      // CHAR
    items[1].sqltype = 12;                     // TEXT
    items[2].sqltype = 11 | SQLNOTNULLABLE;    // BYTE with a flag
    items[3].sqltype = 2;                      // INTEGER
    items[4].sqltype = 12;
    sqlda d = descriptor(items, 5);
    loc_t locs[3];
    // A non-zero pattern, so that a field initlocator failed to write would not pass as null or 0.
    std::memset(locs, 0x5A, sizeof locs);
    EXPECT_EQ(initlocator(locs, 3, &d), 3);
    // The column type is stored with its flag: the second entry keeps SQLNOTNULLABLE, although the
    // flag is ignored when choosing columns.
    const int32_t types[] = {12, 11 | SQLNOTNULLABLE, 12};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(locs[i].loc_loctype, VLM_LOC_FILE_NAME);
        EXPECT_EQ(locs[i].lc_union.lc_file.lc_fname, nullptr);
        EXPECT_EQ(locs[i].loc_indicator, 0);
        EXPECT_EQ(locs[i].loc_type, types[i]);
        EXPECT_EQ(locs[i].loc_size, -1);
        EXPECT_EQ(locs[i].loc_oflags, 3);
    }

    // One TEXT column and a count of 1: one locator, the next record untouched.
    sqlvar_struct one[2] = {};
    one[0].sqltype = 12;
    one[1].sqltype = 12;
    sqlda d1 = descriptor(one, 2);
    std::memset(locs, 0x5A, sizeof locs);
    EXPECT_EQ(initlocator(locs, 1, &d1), 1);
    EXPECT_EQ(locs[0].loc_type, 12);
    // Still the fill pattern: the second TEXT column must not write past the caller's count.
    EXPECT_EQ(locs[1].loc_loctype, 0x5A5A);

    EXPECT_EQ(initlocator(locs, 3, nullptr), 0);
    EXPECT_EQ(initlocator(nullptr, 3, &d), 0);
}

TEST_F(LocatorFiles, RemovingDeletesTheNamedFilesOnly)
{
    char tmpl[] = "/tmp/locfiles_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string a = std::string(tmpl) + "/a";
    std::string b = std::string(tmpl) + "/b";
    std::ofstream(a) << "x";
    std::ofstream(b) << "y";
    loc_t locs[3] = {};
    locs[0].loc_loctype = VLM_LOC_FILE_NAME;
    // The record borrows the string's buffer, so the string has to stay alive until the call.
    locs[0].lc_union.lc_file.lc_fname = a.data();
    locs[1].loc_loctype = VLM_LOC_MEMORY;   // its union holds a buffer, not a name
    locs[1].lc_union.lc_mem.lc_bufsize = 16;
    locs[2].loc_loctype = VLM_LOC_FILE_NAME;   // no name yet
    // The result is the count passed in, not the number of files removed: only one file goes here,
    // yet 3 comes back. A null array likewise returns its count.
    EXPECT_EQ(remloctmp(3, locs), 3);
    EXPECT_FALSE(std::filesystem::exists(a));
    EXPECT_TRUE(std::filesystem::exists(b));
    EXPECT_EQ(remloctmp(2, nullptr), 2);
    std::filesystem::remove_all(tmpl);
}

} // namespace
