// TEXT and BYTE values over the scripted association, and the locators under them: the
// chunks a value goes out in (SQ_BBIND, 1024-byte SQ_BLOB chunks, the flushes, SQ_FERR),
// a value received into each kind of locator and into a named file, the sizes a memory
// locator takes or refuses, data past a buffer read past so that the next statement stays
// in step, files made owner-only, the descriptor image, and the application's functions
// failing at each step.
#include "sqlrt/tests/sqli_wire.h"

#include "core/lvx_convert.h"
#include "core/lvx_env.h"
#include "core/tests/rt_fixture.h"
#include "genlib/host_services.h"
#include "locator.h"
#include "oslib/crt_vector.h"
#include "sqlrt/sqli_blob.h"
#include "sqlrt/wire/sqli_msgcodes.h"
#include "sqltypes.h"
#include "zq_api.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using sqli_script::bytes;
using vlm_sql::SQLBYTES;
using vlm_sql::SQLTEXT;

// Fixture giving each test a scratch directory of its own. Names handed out by file() are
// remembered in made, and TearDown removes those files before the directory itself.
class Blob : public rt_test::Runtime {
protected:
    void SetUp() override
    {
        // The base class goes first here and last in TearDown, so the scratch directory lives
        // wholly inside the runtime's set-up.
        rt_test::Runtime::SetUp();
        if (const char *build = std::getenv("KIT_BUILD_DIR"); build != nullptr)
            env.set("VELMORTADIR", build);
        // mkdtemp writes the generated name over the six X's, so the template has to be a writable
        // array and not a pointer to a literal.
        char tmpl[] = "/tmp/blob_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override
    {
        // rmdir takes only an empty directory, so the files go first. A name that was asked for
        // but never created just makes std::remove fail, and that result is ignored.
        for (const std::string &f : made)
            std::remove(f.c_str());
        rmdir(dir.c_str());
        rt_test::Runtime::TearDown();
    }
    // Registers a name for removal and returns its full path without creating the file. The path
    // comes back as a copy, so a later push_back that moves the vector's elements does not disturb
    // it.
    std::string file(const std::string &name)
    {
        made.push_back(dir + "/" + name);
        return made.back();
    }
    // Reads in binary so that pattern bytes come back unchanged. A path that cannot be opened
    // gives an empty string, not an error.
    static std::string read_file(const std::string &path)
    {
        std::ifstream f(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    std::string dir;
    std::vector<std::string> made;
};

// Reads two bytes, high byte first, as the protocol's codes and lengths are sent: 0x04 0x00 gives
// 1024. There is no bounds check, so callers make sure that at + 1 is inside the stream.
int be16(const bytes &b, size_t at) { return (b[at] << 8) | b[at + 1]; }

// Repeatable test data that starts 3, 10, 17. As 7 is odd, the bytes run through all 256 values
// before they repeat, so zero bytes and bytes above 0x7F are covered by any value of 256 bytes or
// more.
std::string pattern(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    return s;
}

// The locator borrows buf, which must outlive it. Fields not set here start at zero, among them
// the ownership flag in lc_mflags, the indicator and the transfer count. A null buf with bufsize
// -1 asks the runtime to allocate.
loc_t memory_locator(int32_t type, char *buf, int32_t bufsize, int32_t size)
{
    loc_t loc{};
    loc.loc_loctype = VLM_LOC_MEMORY;
    loc.loc_type = type;
    loc.lc_union.lc_mem.lc_buffer = buf;
    loc.lc_union.lc_mem.lc_bufsize = bufsize;
    loc.loc_size = size;
    return loc;
}

// name is kept as a pointer, so the caller's string must stay alive and unmoved while the locator
// is in use. The descriptor starts at -1, the value the tests expect again after a close or a
// refused open.
loc_t file_locator(int32_t type, char *name, int32_t oflags = 0)
{
    loc_t loc{};
    loc.loc_loctype = VLM_LOC_FILE_NAME;
    loc.loc_type = type;
    loc.lc_union.lc_file.lc_fname = name;
    loc.lc_union.lc_file.lc_fd = -1;
    loc.loc_size = -1;
    loc.loc_oflags = oflags;
    return loc;
}

// The descriptor of a value of size bytes (negative: NULL) as rows carry it.
std::string image_of(int64_t size, int32_t start = 1)
{
    tblob b{};
    if (size < 0) {
        // Bit 0x1 of tb_flags is what marks NULL; start, end and size stay zero.
        b.tb_flags = 1;
    } else {
        b.tb_start = start;
        // tb_end is inclusive: start 1 and size 10 give end 10, and an empty value ends one before
        // its start, at 0.
        b.tb_end = static_cast<int32_t>(start + size - 1);
        b.tb_size = static_cast<int32_t>(size);
    }
    std::string image(56, '\0');
    tblobstore(&b, image.data());
    return image;
}

// Scripts server replies and also the streams that sends are expected to produce. The base takes
// wire as its parameter, so s() and raw() return a wire and value() can stand anywhere in a chain.
struct wire : sqli_script::wire_of<wire> {
    // A value as chunks of the given sizes and the chunk of length 0.
    wire &value(const std::string &data, size_t chunk = 1024)
    {
        // Empty data skips the loop and leaves just the closing chunk. Ten bytes in chunks of 4 go
        // out as 4, 4 and 2.
        for (size_t at = 0; at < data.size(); at += chunk) {
            const std::string piece = data.substr(at, chunk);
            // The length sent is that of the data alone. An odd piece is followed by a pad byte
            // that the length does not count, which is why the readers below step over n + (n & 1)
            // bytes.
            s(SQ_BLOB).s(static_cast<int>(piece.size())).raw(piece, true);
        }
        return s(SQ_BLOB).s(0);
    }
};

// The SQ_BLOB chunk lengths of a sent stream from offset at, up to the chunk of length 0.
std::vector<int> chunk_lengths(const bytes &b, size_t at)
{
    std::vector<int> out;
    // Stops at the first code that is not SQ_BLOB, or when fewer than four bytes are left. A
    // result without a final 0 therefore means that the value was never ended.
    while (at + 4 <= b.size() && be16(b, at) == SQ_BLOB) {
        const int n = be16(b, at + 2);
        out.push_back(n);
        // Moves past the four bytes of code and length, the data and its pad byte: a chunk of 3
        // takes 4 + 3 + 1 = 8 bytes.
        at += 4 + static_cast<size_t>(n + (n & 1));
        if (n == 0)
            break;
    }
    return out;
}

// Gives an empty string for a locator without a buffer or with a size of zero or less, so the -1
// of an unknown size is never turned into a huge length.
std::string held_bytes(const loc_t &l)
{
    const char *p = l.lc_union.lc_mem.lc_buffer;
    return p != nullptr && l.loc_size > 0 ? std::string(p, static_cast<size_t>(l.loc_size)) : std::string();
}

// ---- locators ----------------------------------------------------------------------

TEST_F(Blob, MemoryLocatorSizesOnReceiving)
{
    // One session serves the whole table, so each row has to clear the error state it leaves
    // behind.
    sqli_script::session sess;
    sqlitcb *s = sess.thread;
    char small[20];
    struct row {
        const char *what;
        int32_t bufsize;      // -1: the runtime allocates
        bool runtime_buffer;  // a buffer of 50 the runtime allocated earlier
        int32_t size;         // to receive
        int32_t expect;       // sqlcode of the open
        int32_t bufsize_after;
        bool buffer_after;
        int32_t indicator;    // after a refusal: the size needed
    } rows[] = {
        {"runtime buffer for 10 bytes", -1, false, 10, 0, 10, true, 0},
        {"runtime buffer for an empty value", -1, false, 0, 0, 0, false, 0},
        {"a runtime buffer of 50 replaced for 100", 50, true, 100, 0, 100, true, 0},
        {"a runtime buffer of 50 kept for 30", 50, true, 30, 0, 50, true, 0},
        {"an application buffer of 20 for 100", 20, false, 100, -451, 20, true, 100},
        {"an application buffer of 20 for 20", 20, false, 20, 0, 20, true, 0},
    };
    for (const row &r : rows) {
        // Rows of 50 get the 20-byte array here for a moment; the block below puts the allocated
        // buffer in its place before the locator is opened.
        loc_t loc = memory_locator(SQLBYTES, r.bufsize == -1 ? nullptr : small, r.bufsize, 0);
        char *earlier = nullptr;
        if (r.runtime_buffer) {
            // The buffer comes from crtv_malloc because the runtime may replace it, and flag 0x1
            // marks it as the runtime's own. That flag separates the row of 50 that grows to 100
            // from the application's buffer of 20, which is refused with -451.
            earlier = static_cast<char *>(crtv_malloc(50));
            loc.lc_union.lc_mem.lc_buffer = earlier;
            loc.lc_union.lc_mem.lc_mflags = 0x1;
        }
        // Receiving a value means writing into the locator, hence VLM_LOC_WRITE. The size passed
        // is the one announced, and the buffer is settled at the open, before any data arrives.
        const int32_t rc = sqli_loc_open(&loc, VLM_LOC_WRITE, r.size, s);
        // The open returns just 0 or -1; the actual code is found in both sqlcode and loc_status.
        EXPECT_EQ(rc, r.expect == 0 ? 0 : -1) << r.what;
        EXPECT_EQ(*s->sqlcode, r.expect) << r.what;
        EXPECT_EQ(loc.loc_status, r.expect) << r.what;
        EXPECT_EQ(loc.lc_union.lc_mem.lc_bufsize, r.bufsize_after) << r.what;
        EXPECT_EQ(loc.lc_union.lc_mem.lc_buffer != nullptr, r.buffer_after) << r.what;
        if (r.expect != 0) {
            EXPECT_EQ(loc.loc_indicator, r.indicator) << r.what;
        }
        // An empty value has no buffer to write to or compare, so that row ends with the checks of
        // the open.
        if (rc == 0 && r.size > 0) {
            loc.loc_size = r.size;   // as the chunks announce it
            const std::string data = pattern(static_cast<size_t>(r.size));
            EXPECT_EQ(sqli_loc_write(&loc, data.data(), r.size, s), 0) << r.what;
            EXPECT_EQ(sqli_loc_close(&loc, s), 0) << r.what;
            EXPECT_EQ(loc.loc_size, r.size) << r.what;
            EXPECT_EQ(std::string(loc.lc_union.lc_mem.lc_buffer, static_cast<size_t>(r.size)), data) << r.what;
        }
        // The flag decides who frees. Without it the buffer is the array on the stack, which must
        // not reach crtv_free.
        if ((loc.lc_union.lc_mem.lc_mflags & 0x1) != 0)
            crtv_free(loc.lc_union.lc_mem.lc_buffer);
        // Sets sqlcode back to 0, so that the next row's check sees the result of its own open.
        _iqseterr_tcb(0, s->back);
    }
}

TEST_F(Blob, WritesPastTheSizeOrTheBufferWriteNothing)
{
    sqli_script::session sess;
    sqlitcb *s = sess.thread;
    char buf[16] = {};
    loc_t loc = memory_locator(SQLBYTES, buf, 16, 0);
    // 15 bytes are announced for a buffer of 16, so the announced size is the tighter limit at
    // first and the buffer's end takes over once loc_size is -1.
    ASSERT_EQ(sqli_loc_open(&loc, VLM_LOC_WRITE, 15, s), 0);
    loc.loc_size = 15;
    ASSERT_EQ(sqli_loc_write(&loc, "0123456789", 10, s), 0);
    // 10 bytes written and 10 more would make 20, past the 15. The write is refused as a whole:
    // the 5 bytes that would fit are not copied and loc_xfercount stays at 10.
    EXPECT_EQ(sqli_loc_write(&loc, "abcdefghij", 10, s), -1) << "5 bytes are left";
    EXPECT_EQ(*s->sqlcode, -451);
    EXPECT_EQ(loc.loc_xfercount, 10);
    EXPECT_EQ(buf[10], 0) << "nothing of the refused write";
    // Without a size limit the buffer's end still holds.
    loc.loc_size = -1;
    // The limit is now the buffer: 10 + 10 = 20 is past 16, so this too is refused without copying
    // anything.
    EXPECT_EQ(sqli_loc_write(&loc, "abcdefghij", 10, s), -1);
    EXPECT_EQ(buf[10], 0);
    // Reading never goes past the buffer either, whatever the size says.
    loc_t src = memory_locator(SQLBYTES, buf, 16, 0);
    ASSERT_EQ(sqli_loc_open(&src, VLM_LOC_READ, 0, s), 0);
    // With the size unknown and 64 bytes asked for, the read stops at lc_bufsize and reports 16.
    src.loc_size = -1;
    char out[64];
    int32_t got = 0;
    ASSERT_EQ(sqli_loc_read(&src, out, 64, &got, s), 0);
    EXPECT_EQ(got, 16);
    // A size larger than the buffer is refused at the open.
    loc_t big = memory_locator(SQLBYTES, buf, 16, 17);
    EXPECT_EQ(sqli_loc_open(&big, VLM_LOC_READ, 17, s), -1);
    EXPECT_EQ(*s->sqlcode, -451);
    loc_t kind = memory_locator(SQLBYTES, buf, 16, 0);
    // A locator kind the open does not accept gives -450, apart from the -451 for sizes.
    kind.loc_loctype = 7;
    EXPECT_EQ(sqli_loc_open(&kind, VLM_LOC_READ, 0, s), -1);
    EXPECT_EQ(*s->sqlcode, -450);
}

TEST_F(Blob, NamedFileLocators)
{
    sqli_script::session sess;
    sqlitcb *s = sess.thread;
    const std::string existing = file("existing");
    { std::ofstream(existing, std::ios::binary) << "before;"; }
    const std::string missing = file("missing");
    const std::string padded_target = file("padded");
    // Three blanks stand for the padding of a fixed-length host variable; the file that appears
    // must bear the name without them.
    std::string padded = padded_target + "   ";
    std::string long_name(300, 'n');
    struct row {
        const char *what;
        std::string name;
        int32_t oflags;
        int32_t expect;
        std::string path;       // the file afterwards
        std::string content;
    } rows[] = {
        {"append to an existing file", existing, VLM_LOC_APPEND, 0, existing, "before;data"},
        {"append to a missing file creates it", missing, VLM_LOC_APPEND, 0, missing, "data"},
        {"a blank-padded name opens the file without the blanks", padded, 0, 0, padded_target, "data"},
        {"a name of 300 bytes", long_name, 0, -461, "", ""},
        {"an empty name", "   ", 0, -461, "", ""},
    };
    for (row &r : rows) {
        // The locator takes a writable char pointer, so the loop runs over non-const rows and
        // points into the row's own string.
        loc_t loc = file_locator(SQLBYTES, r.name.data(), r.oflags);
        const int32_t rc = sqli_loc_open(&loc, VLM_LOC_WRITE, 4, s);
        EXPECT_EQ(rc, r.expect == 0 ? 0 : -1) << r.what;
        EXPECT_EQ(*s->sqlcode, r.expect) << r.what;
        // After a refused open there is nothing to write or close. The error is cleared here
        // because the rest of the loop is skipped.
        if (rc != 0) {
            EXPECT_EQ(loc.lc_union.lc_file.lc_fd, -1) << r.what;
            _iqseterr_tcb(0, s->back);
            continue;
        }
        EXPECT_EQ(sqli_loc_write(&loc, "data", 4, s), 0) << r.what;
        EXPECT_EQ(sqli_loc_close(&loc, s), 0) << r.what;
        EXPECT_EQ(loc.lc_union.lc_file.lc_fd, -1) << r.what;
        EXPECT_EQ(read_file(r.path), r.content) << r.what;
        struct stat st{};
        ASSERT_EQ(stat(r.path.c_str(), &st), 0) << r.what;
        // The file named existing was made by the test's ofstream and keeps the mode it got there;
        // the mode is checked for files that the runtime created.
        if (r.path != existing) {
            EXPECT_EQ(st.st_mode & 0777, 0600u) << r.what << ": the runtime's files are the user's alone";
        }
    }
    // Reading back, and the plain file operations of file-name host variables.
    std::string missing_name = missing;
    // Reads the file that the second row created, so this part depends on the table having run
    // first.
    loc_t in = file_locator(SQLBYTES, missing_name.data());
    ASSERT_EQ(sqli_loc_open(&in, VLM_LOC_READ, 0, s), 0);
    char buf[16];
    int32_t got = 0;
    ASSERT_EQ(sqli_loc_read(&in, buf, sizeof buf, &got, s), 0);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(got)), "data");
    EXPECT_EQ(sqli_loc_close(&in, s), 0);
    // These calls take the name directly instead of a locator, and report a blank or overlong name
    // as -466 where the locator's open gave -461.
    EXPECT_EQ(sqli_file_open("   ", 3, 1, s), -1);
    EXPECT_EQ(*s->sqlcode, -466);
    EXPECT_EQ(sqli_file_open(long_name.c_str(), 0, 0, s), -1);
    EXPECT_EQ(*s->sqlcode, -466);
    // The name itself is acceptable here but its directories do not exist, so the failure is the
    // -461 of a file that cannot be opened.
    EXPECT_EQ(sqli_file_open((dir + "/none/at/all").c_str(), 0, 1, s), -1);
    EXPECT_EQ(*s->sqlcode, -461);
}

// Application functions that fail at the step the test names, with a result of their own.
struct user_funcs {
    // The settings are static because the callbacks are plain functions that get no object. They
    // outlive a test, so each test that changes fail_at or overclaim puts it back at its end.
    static inline int fail_at = 0;      // 1 open, 2 close, 3 read, 4 write
    static inline int32_t result = -77;
    static inline bool overclaim = false;
    static inline std::string data;
    static inline std::string written;
    static int32_t open(loc_t *, int32_t, int32_t) { return fail_at == 1 ? result : 0; }
    static int32_t close(loc_t *) { return fail_at == 2 ? result : 0; }
    static int32_t read(loc_t *loc, char *buf, int32_t count)
    {
        if (fail_at == 3)
            return result;
        // Claims one byte more than asked for without touching buf, so the caller has to reject
        // the count before it uses the data.
        if (overclaim)
            return count + 1;
        // The position comes from the locator's transfer count, which the runtime advances, so no
        // cursor is kept here. With 1500 bytes and requests of 1024, the reads give 1024, then
        // 476, then 0 for the end. The inner min keeps the subtraction from wrapping if the
        // position were past the end.
        const auto at = static_cast<size_t>(loc->loc_xfercount);
        const size_t n = std::min(static_cast<size_t>(count), data.size() - std::min(at, data.size()));
        std::memcpy(buf, data.data() + at, n);
        return static_cast<int32_t>(n);
    }
    static int32_t write(loc_t *, char *buf, int32_t count)
    {
        if (fail_at == 4)
            return result;
        // Appends across calls, so a test that compares written has to clear it first.
        written.append(buf, static_cast<size_t>(count));
        return count;
    }
    static loc_t locator(int32_t type)
    {
        loc_t loc{};
        loc.loc_loctype = VLM_LOC_USER_FUNCS;
        loc.loc_type = type;
        loc.loc_size = -1;
        loc.loc_open = open;
        loc.loc_close = close;
        loc.loc_read = read;
        loc.loc_write = write;
        return loc;
    }
};

// Each callback has its own sqlcode, and the application's own result is passed on in sqlerrd[1].
// In the overclaiming row that result is the claimed count, 1024 + 1 = 1025.
TEST_F(Blob, UserFunctionsFailingAtEachStepWhenSending)
{
    struct row {
        const char *what;
        int fail_at;
        bool overclaim;
        int32_t expect;
        int32_t secondary;
    } rows[] = {
        {"open", 1, false, -452, -77},
        {"close", 2, false, -453, -77},
        {"read", 3, false, -454, -77},
        {"a read that claims more than it was asked for", 0, true, -454, 1025},
    };
    for (const row &r : rows) {
        sqli_script::session sess;
        user_funcs::fail_at = r.fail_at;
        user_funcs::overclaim = r.overclaim;
        user_funcs::data = pattern(1500);
        loc_t loc = user_funcs::locator(SQLBYTES);
        // sqli_blob_sendloc is called directly here, without sqli_blob_send around it, so the test
        // has the transfer buffers set up first.
        ASSERT_EQ(sqli_blob_bufs(sess.thread), 0);
        const int32_t rc = sqli_blob_sendloc(&loc, sess.thread);
        // Pushes out what still waits in the send buffer; until then sent_stream may lack the end
        // of the value.
        sqli_flush(&sess.io);
        EXPECT_EQ(rc, r.expect) << r.what;
        EXPECT_EQ(*sess.thread->sqlcode, r.expect) << r.what;
        EXPECT_EQ(sess.thread->sqlca->sqlerrd[1], r.secondary) << r.what;
        const bytes &b = sess.d.sent_stream;
        ASSERT_GE(b.size(), 2u) << r.what;
        EXPECT_EQ(be16(b, b.size() - 2), SQ_FERR) << r.what << ": the value is cut short";
        // The close runs after the data has gone out, so the stream holds the complete value, 1500
        // = 1024 + 476 and the closing chunk, and SQ_FERR follows that.
        if (r.fail_at == 2) {
            EXPECT_EQ(chunk_lengths(b, 0), (std::vector<int>{1024, 476, 0})) << r.what;
        }
    }
    user_funcs::fail_at = 0;
    user_funcs::overclaim = false;
}

// The fields get values that differ from one another, some negative and one the largest 32-bit
// number, so that a swapped field, a lost sign or a wrong width shows up after the round trip.
TEST_F(Blob, DescriptorImageRoundTrip)
{
    tblob b{};
    b.tb_fd = -2;
    b.tb_coloff = 0x1234;
    b.tb_tblspace = 0x01020304;
    b.tb_start = -7;
    b.tb_end = 0x7FFFFFFF;
    b.tb_size = 9;
    b.tb_addr = 10;
    b.tb_family = 11;
    b.tb_volume = 12;
    b.tb_medium = 13;
    b.tb_bstamp = 14;
    b.tb_sockid = 15;
    b.tb_flags = 0x11;
    b.tb_reserved1 = 16;
    b.tb_reserved2 = 17;
    b.tb_reserved3 = 18;
    b.tb_reserved4 = -19;
    char image[56];
    tblobstore(&b, image);
    // Offset 4 holds the highest byte of tb_tblspace, 0x01 of 0x01020304. Offset 39 is the low
    // byte of the two-byte tb_flags.
    EXPECT_EQ(static_cast<unsigned char>(image[4]), 0x01) << "big-endian";
    EXPECT_EQ(static_cast<unsigned char>(image[39]), 0x11) << "tb_flags at offset 38";
    tblob back;
    // The filler makes a field that tblobload leaves unset differ from b, since memcmp compares
    // the whole struct.
    std::memset(&back, 0xA5, sizeof back);
    tblobload(&back, image);
    EXPECT_EQ(std::memcmp(&back, &b, sizeof b), 0);
}

// ---- sending -------------------------------------------------------------------------

TEST_F(Blob, SendingChunksAndAnnouncement)
{
    sqli_script::session sess;
    sqlitcb *s = sess.thread;
    std::string data = pattern(2500);
    loc_t byte_loc = memory_locator(SQLBYTES, data.data(), 2500, 2500);
    loc_t null_text = memory_locator(SQLTEXT, nullptr, 0, 0);
    // The first item is NULL both by its locator's indicator and by the host variable's, and must
    // leave no trace in the stream, not even a closing chunk.
    null_text.loc_indicator = -1;
    int16_t null_ind = -1;
    sqlvar_struct items[2]{};
    items[0].sqltype = CLOCTYPE;
    items[0].sqldata = reinterpret_cast<char *>(&null_text);
    items[0].sqlind = &null_ind;
    items[1].sqltype = CLOCTYPE;
    items[1].sqldata = reinterpret_cast<char *>(&byte_loc);
    s->blob_pending = 1;   // as the bind counted them: the NULL TEXT is not announced
    const int sends_before = sess.d.sends;
    ASSERT_EQ(sqli_blob_send(2, items, nullptr, s), 0);
    sqli_flush(&sess.io);
    const bytes &b = sess.d.sent_stream;
    ASSERT_GE(b.size(), 4u);
    // The stream starts with the code and the number of values announced, which is 1 although two
    // items were passed.
    EXPECT_EQ(be16(b, 0), SQ_BBIND);
    EXPECT_EQ(be16(b, 2), 1);
    // 2500 = 1024 + 1024 + 452. With four bytes ahead of each chunk and four for the closing one,
    // the value takes 2516 bytes in the stream.
    EXPECT_EQ(chunk_lengths(b, 4), (std::vector<int>{1024, 1024, 452, 0}));
    // Flushed before the value, SQ_BBIND alone; the whole value then waits in the buffer,
    // which it does not fill, until the flush that ends the request.
    EXPECT_EQ(sess.d.sends - sends_before, 2);
    // Both are cleared once the values are handed over, so nothing of this request is left for the
    // next one.
    EXPECT_EQ(s->blob_pending, 0);
    EXPECT_EQ(s->req_active, 0);
    EXPECT_EQ(byte_loc.loc_xfercount, 2500);
    std::string back;
    // Starts after the four bytes of SQ_BBIND and the count, then joins the chunks' data without
    // lengths and pad bytes to compare content as well as sizes.
    for (size_t at = 4; at + 4 <= b.size();) {
        const size_t n = static_cast<size_t>(be16(b, at + 2));
        back.append(reinterpret_cast<const char *>(b.data()) + at + 4, n);
        at += 4 + n + (n & 1);
        if (n == 0)
            break;
    }
    EXPECT_EQ(back, data);
}

// Values of sizes around the chunk and the send buffer, one or two of them, through send
// buffers of several capacities: the stream is SQ_BBIND, the count and each value in
// 1024-byte chunks, exactly as a send after every chunk made it, and every send but the one
// before the first value and the last one goes out full.
TEST_F(Blob, SendingFillsTheBufferBeforeItGoesOut)
{
    // Sizes near the capacity matter because chunk headers count too. A value of 4090 takes 4090 +
    // 4 * 4 + 4 = 4110 bytes, so through a buffer of 4096 it leaves as 4096 and 14. With a
    // capacity of 1100, one full chunk of 1028 leaves room for just 72 bytes, so the next chunk is
    // split between two sends.
    struct row {
        size_t capacity;
        std::vector<size_t> sizes;
    };
    const row rows[] = {
        {4096, {0}},          {4096, {1}},           {4096, {1024}},
        {4096, {1025}},       {4096, {4090}},        {4096, {4096}},
        {4096, {12295}},      {4096, {70001}},       {4096, {3000, 5000}},
        {1100, {1024, 1025}}, {1100, {9999}},        {32767, {70001}},
        {32767, {0, 100000}},
    };
    for (const row &r : rows) {
        std::string label = "capacity " + std::to_string(r.capacity) + ", sizes";
        for (size_t n : r.sizes)
            label += " " + std::to_string(n);
        SCOPED_TRACE(label);
        sqli_script::session sess(r.capacity);
        sqlitcb *s = sess.thread;
        std::vector<std::string> data;
        std::vector<loc_t> locs;
        std::vector<sqlvar_struct> items(r.sizes.size());
        wire want;
        want.s(SQ_BBIND).s(static_cast<int>(r.sizes.size()));
        for (size_t k = 0; k < r.sizes.size(); ++k) {
            // Each value starts k bytes into the pattern, so the first begins with 3 and the
            // second with 10. Values sent in the wrong order would therefore not match.
            data.push_back(pattern(r.sizes[k] + k).substr(k));
            want.value(data[k]);
        }
        // Locators are made in a loop of their own because they point into the strings: data must
        // have stopped growing, or a push_back could move a short string and leave a dangling
        // pointer. The items wait for locs to be complete for the same reason.
        for (size_t k = 0; k < r.sizes.size(); ++k) {
            const auto n = static_cast<int32_t>(r.sizes[k]);
            locs.push_back(memory_locator(SQLBYTES, data[k].data(), n, n));
        }
        for (size_t k = 0; k < r.sizes.size(); ++k) {
            items[k].sqltype = CLOCTYPE;
            items[k].sqldata = reinterpret_cast<char *>(&locs[k]);
        }
        s->blob_pending = static_cast<int16_t>(r.sizes.size());
        const size_t sends_before = sess.d.sent.size();
        ASSERT_EQ(sqli_blob_send(static_cast<int32_t>(items.size()), items.data(), nullptr, s), 0);
        ASSERT_EQ(sqli_flush(&sess.io), 0);
        EXPECT_EQ(sess.d.sent_stream, want.out);
        // Keeps the sends that belong to this request, so that front() is the flush before the
        // first value.
        const std::vector<bytes> sent(sess.d.sent.begin() + static_cast<long>(sends_before), sess.d.sent.end());
        ASSERT_GE(sent.size(), 2u);
        EXPECT_EQ(sent.front().size(), 4u) << "SQ_BBIND and the count, flushed before the first value";
        // A later value's flush before it may send a part-filled buffer too.
        size_t short_sends = 0;
        // Leaves out the first send and the last one, both of which may be short. Among the rest,
        // one part-filled send is allowed for each value after the first, so a single value allows
        // none.
        for (size_t k = 1; k + 1 < sent.size(); ++k) {
            EXPECT_LE(sent[k].size(), r.capacity);
            short_sends += sent[k].size() < r.capacity ? 1 : 0;
        }
        EXPECT_LE(short_sends, r.sizes.size() - 1);
        for (size_t k = 0; k < locs.size(); ++k)
            EXPECT_EQ(locs[k].loc_xfercount, static_cast<int32_t>(r.sizes[k]));
    }
}

// A send side lost while a value fills the buffer (the buffer after the first full one
// cannot be had) ends the value there: the rest of the locator is not read into a send side
// that takes nothing more.
TEST_F(Blob, SendSideLostInsideAValueStopsIt)
{
    sqli_script::session sess;
    sqlitcb *s = sess.thread;
    // 50000 bytes need many buffers, so the loss falls well inside the value and not at its end.
    std::string data = pattern(50000);
    loc_t loc = memory_locator(SQLBYTES, data.data(), 50000, 50000);
    sqlvar_struct item{};
    item.sqltype = CLOCTYPE;
    item.sqldata = reinterpret_cast<char *>(&loc);
    s->blob_pending = 1;
    // The buffers after the flush before the value and after the first full one.
    sess.d.getbuffer_fail_at = sess.d.getbuffers + 1;
    EXPECT_NE(sqli_blob_send(1, &item, nullptr, s), 0);
    EXPECT_LT(sqli_sqlcode(s), 0);
    // Two buffers' worth, 8192 of the 50000 bytes, is the most that may have been read from the
    // locator by the time the loss is noticed.
    EXPECT_LE(loc.loc_xfercount, 2 * 4096);
    // The two sends are SQ_BBIND with its count and the first full buffer.
    EXPECT_EQ(sess.d.sends, 2);
    // A failed send has to clear the same state as a good one, or the next request would start
    // with a value still counted as pending.
    EXPECT_EQ(s->blob_pending, 0);
    EXPECT_EQ(s->req_active, 0);
}

TEST_F(Blob, SendingANamedFileAndItsFailures)
{
    const std::string path = file("source");
    const std::string data = pattern(1100);
    { std::ofstream(path, std::ios::binary) << data; }
    {
        sqli_script::session sess;
        ASSERT_EQ(sqli_blob_bufs(sess.thread), 0);
        // The length passed includes the two trailing blanks, so the send has to strip them before
        // it opens the file.
        std::string padded = path + "  ";
        ASSERT_EQ(sqli_blob_sendfile(padded.c_str(), static_cast<int32_t>(padded.size()), CFILETYPE, sess.thread), 0);
        sqli_flush(&sess.io);
        EXPECT_EQ(chunk_lengths(sess.d.sent_stream, 0), (std::vector<int>{1024, 76, 0}));
    }
    {
        sqli_script::session sess;
        ASSERT_EQ(sqli_blob_bufs(sess.thread), 0);
        const std::string none = dir + "/none";
        // With no file to read, no chunk is started: the stream is SQ_FERR alone, without even a
        // closing chunk. The -461 comes back as the return value itself.
        EXPECT_EQ(sqli_blob_sendfile(none.c_str(), 0, CFILETYPE, sess.thread), -461);
        sqli_flush(&sess.io);
        EXPECT_EQ(sess.d.sent_stream, (bytes{0, SQ_FERR}));
    }
}

TEST_F(Blob, TextEndingInsideACharacterStillEnds)
{
    env.set("CLIENT_LOCALE", "en_us.utf8");
    env.set("DB_LOCALE", "ja_jp.ujis");
    // The binding is dropped before lvx_init so that the two locales just set take effect. The
    // test drops it again at its end, so that this pair does not stay bound.
    unbind_locale();
    ASSERT_EQ(lvx_init(), 0);
    // A null converter would mean that text goes out unconverted, and the checks below would then
    // say nothing about cut characters.
    ASSERT_NE(sqli_blob_cv(true), nullptr);
    sqli_script::session sess;
    // "\xE3\x81\x82" is one character; its last byte is missing at the source's end.
    std::string data = std::string(1023, 'a') + "\xE3\x81\x82" + "b\xE3\x81";
    loc_t loc = memory_locator(SQLTEXT, data.data(), static_cast<int32_t>(data.size()),
                               static_cast<int32_t>(data.size()));
    ASSERT_EQ(sqli_blob_bufs(sess.thread), 0);
    // The source is 1023 + 3 + 1 + 2 = 1029 bytes. The first piece of 1024 ends after \xE3, which
    // is held back and joined with \x81\x82 from the second. The last two bytes never get their
    // third, and that is the error reported.
    EXPECT_EQ(sqli_blob_sendloc(&loc, sess.thread), LVX_CONV_EILSEQ);
    EXPECT_EQ(*sess.thread->sqlcode, LVX_CONV_EILSEQ);
    sqli_flush(&sess.io);
    const bytes &b = sess.d.sent_stream;
    // The character cut at the first piece's end goes whole with the second piece.
    const std::vector<int> lengths = chunk_lengths(b, 0);
    ASSERT_EQ(lengths.size(), 3u);
    // The held-back byte is not sent, so the first chunk is 1023 long and has a pad byte after it.
    EXPECT_EQ(lengths[0], 1023);
    EXPECT_EQ(lengths[1], 3) << "two EUC-JP bytes of the whole character and the b";
    EXPECT_EQ(lengths[2], 0) << "the value still ends";
    unbind_locale();
}

// ---- receiving -----------------------------------------------------------------------

TEST_F(Blob, ReceivingIntoLocators)
{
    const std::string ten = pattern(10);
    struct row {
        const char *what;
        int64_t announced;        // the descriptor's size (negative: NULL)
        std::string sent;         // what the server streams
        int32_t bufsize;          // of the memory locator (-1: the runtime's)
        int32_t expect_rc;
        int32_t expect_ind;
        int32_t expect_code;
        std::string expect_data;
        bool asks;                // the value is asked for at all
    } rows[] = {
        {"10 bytes into a runtime buffer", 10, ten, -1, 0, 0, 0, ten, true},
        {"an empty value into a runtime buffer", 0, "", -1, 0, 0, 0, "", true},
        {"NULL", -1, "", -1, 0, -1, 0, "", false},
        {"an odd chunk and its pad byte", 3, "xyz", -1, 0, 0, 0, "xyz", true},
        {"an application buffer too small for the announced size", 10, ten, 5, -1, 0, -451, "", false},
        {"data beyond the application buffer", 5, ten, 5, 0, 1, 0, ten.substr(0, 5), true},
        {"an announced size below zero", -2, "", -1, -1, 0, -408, "", false},
    };
    for (const row &r : rows) {
        sqli_script::session sess;
        char app[8] = {};
        loc_t loc = memory_locator(SQLBYTES, r.bufsize == -1 ? nullptr : app, r.bufsize, 0);
        // image_of turns a negative size into NULL, so the size below zero is built by hand: start
        // 5 with end 2 gives 2 - 5 + 1 = -2.
        std::string image = r.announced == -2 ? image_of(0, 5) : image_of(r.announced);
        if (r.announced == -2) {
            tblob t;
            tblobload(&t, image.data());
            t.tb_end = 2;   // end before start
            tblobstore(&t, image.data());
        }
        wire w;
        // NULL, a refused buffer and a bad size are settled from the descriptor alone, so no value
        // is scripted for them and the whole reply has to stay unread.
        if (r.asks)
            w.value(r.sent, 4);
        w.eot();
        w.s(SQ_DONE);   // the next statement's reply: still unread afterwards
        // The split puts the final SQ_DONE into a second receive. A receive that reads ahead past
        // SQ_EOT would show in the count of receives.
        sess.play(w.out, {w.out.size() - 2});
        _iqseterr_tcb(0, sess.thread->back);
        // 99 is a value no row expects, so an indicator left unset is noticed.
        int32_t ind = 99;
        const int32_t rc = _sqg_blob(image.data(), SQLBYTES, 56, &loc, &ind, sess.thread, nullptr);
        EXPECT_EQ(rc, r.expect_rc) << r.what;
        EXPECT_EQ(*sess.thread->sqlcode, r.expect_code) << r.what;
        if (r.expect_rc == 0) {
            EXPECT_EQ(ind, r.expect_ind) << r.what;
        }
        if (r.expect_code == -451) {
            EXPECT_EQ(loc.loc_indicator, 10) << r.what << ": the size needed";
        }
        // Two bytes left are exactly the SQ_DONE. In the row that streams 10 bytes for a buffer of
        // 5, the first chunk of 4 and one byte of the second are kept, and the other 5 are read
        // and dropped to get this far.
        EXPECT_EQ(sess.unread(), r.asks ? 2u : w.out.size()) << r.what << ": the stream stays in step";
        EXPECT_EQ(sess.d.receives, r.asks ? 1 : 0) << r.what;
        EXPECT_EQ(!sess.d.sent_stream.empty(), r.asks) << r.what;
        if (r.expect_rc == 0 && r.expect_ind >= 0) {
            const char *got = loc.lc_union.lc_mem.lc_buffer;
            // An empty value leaves a null buffer, which std::string must not be given, so an
            // empty literal stands in for it with length 0.
            EXPECT_EQ(std::string(got != nullptr ? got : "", static_cast<size_t>(loc.loc_size)), r.expect_data)
                << r.what;
        }
        if (r.bufsize == -1 && r.announced == 10) {
            EXPECT_EQ(loc.lc_union.lc_mem.lc_mflags & 0x1, 0x1) << r.what;
            EXPECT_EQ(loc.loc_size, 10) << r.what;
        }
        // An empty value costs no allocation: the size goes from -1 to 0 and the buffer stays
        // null.
        if (r.bufsize == -1 && r.announced == 0) {
            EXPECT_EQ(loc.lc_union.lc_mem.lc_buffer, nullptr) << r.what;
            EXPECT_EQ(loc.lc_union.lc_mem.lc_bufsize, 0) << r.what;
        }
        EXPECT_EQ(sess.thread->req_active, 0) << r.what;
        if ((loc.lc_union.lc_mem.lc_mflags & 0x1) != 0)
            crtv_free(loc.lc_union.lc_mem.lc_buffer);
    }
}

// Allocations failing one after another, until a run meets none: a runtime buffer that
// cannot be had is -465, the transfer buffers -406, never a crash or a leak.
TEST_F(Blob, AllocationFailuresWhileReceiving)
{
    const std::string data = pattern(1500);
    std::vector<int32_t> codes;
    // The body runs again and again with the fault moved on, so everything it uses, session, reply
    // and locator, is made anew inside it.
    kit_test::sweep(rt_test::allocation_fault(), [&](kit_test::fault_shot &shot) {
        sqli_script::session sess;
        sqlitcb *s = sess.thread;
        // Buffers already held by the session would spare the receive its own allocation, and the
        // -406 case would not be reached.
        sqli_blob_bufs_free(s);
        const bytes reply = wire().value(data).eot().out;
        sess.play(reply);
        loc_t loc = memory_locator(SQLBYTES, nullptr, -1, 0);
        int32_t ind = 0;
        const auto image = image_of(1500);
        bool failed = false;
        const int32_t rc = rt_test::with_failing_allocation(
            shot, &failed, [&] { return _sqg_blob(image.data(), SQLBYTES, 56, &loc, &ind, s, nullptr); });
        // A run that returns 0 must have delivered the whole value.
        if (rc == 0) {
            EXPECT_EQ(held_bytes(loc), data);
        } else {
            codes.push_back(*s->sqlcode);
            EXPECT_TRUE(*s->sqlcode == -465 || *s->sqlcode == -406) << *s->sqlcode;
        }
        // Runs after failures too, as the locator's buffer may have been allocated before a later
        // allocation failed.
        if ((loc.lc_union.lc_mem.lc_mflags & 0x1) != 0)
            crtv_free(loc.lc_union.lc_mem.lc_buffer);
    });
    // Both codes must have turned up at least once, which proves that the sweep reached the
    // locator's buffer as well as the transfer buffers.
    EXPECT_NE(std::find(codes.begin(), codes.end(), -465), codes.end());
    EXPECT_NE(std::find(codes.begin(), codes.end(), -406), codes.end());
}

TEST_F(Blob, ReceivingIntoFilesAndFunctions)
{
    const std::string data = pattern(2100);
    {
        // A NULL value into a named file leaves it empty.
        const std::string path = file("null");
        { std::ofstream(path, std::ios::binary) << "old"; }
        std::string name = path;
        loc_t loc = file_locator(SQLTEXT, name.data());
        sqli_script::session sess;
        sess.play(wire().eot().out);
        int32_t ind = 0;
        // A NULL is settled from the descriptor: the file is opened, which drops its old content,
        // but no request goes out and the scripted reply is not needed.
        EXPECT_EQ(_sqg_blob(image_of(-1).data(), SQLTEXT, 56, &loc, &ind, sess.thread, nullptr), 0);
        EXPECT_EQ(ind, -1);
        EXPECT_EQ(read_file(path), "");
        EXPECT_TRUE(sess.d.sent_stream.empty());
    }
    {
        // A file-name host variable: created, the data written, owner-only.
        const std::string path = file("plain");
        sqli_script::session sess;
        sess.play(wire().value(data).eot().out);
        int32_t ind = 5;
        // The name's length is given as 0 and the path is NUL-terminated. The indicator starts at
        // 5, so the 0 checked next must have been set by the call.
        EXPECT_EQ(sqli_blob_getfile(image_of(2100).data(), 56, path.c_str(), 0, &ind, SQLBYTES, sess.thread, nullptr), 0);
        EXPECT_EQ(ind, 0);
        EXPECT_EQ(read_file(path), data);
        struct stat st{};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(sess.unread(), 0u);
    }
    {
        // The application's write failing: the rest is read past, the reply ends in step.
        user_funcs::fail_at = 4;
        loc_t loc = user_funcs::locator(SQLBYTES);
        sqli_script::session sess;
        const bytes reply = wire().value(data).eot().s(SQ_DONE).out;
        sess.play(reply, {reply.size() - 2});
        int32_t ind = 0;
        // The callback refuses the first data it gets. The return is -1, with -455 in sqlcode and
        // the callback's own -77 in sqlerrd[1].
        EXPECT_EQ(_sqg_blob(image_of(2100).data(), SQLBYTES, 56, &loc, &ind, sess.thread, nullptr), -1);
        EXPECT_EQ(*sess.thread->sqlcode, -455);
        EXPECT_EQ(sess.thread->sqlca->sqlerrd[1], -77);
        // What remains is the SQ_DONE, so all of the 2100 bytes and SQ_EOT were taken off the
        // stream in spite of the failure.
        EXPECT_EQ(sess.unread(), 2u);
        user_funcs::fail_at = 0;
    }
    {
        // The application's open failing: nothing is asked for.
        user_funcs::fail_at = 1;
        loc_t loc = user_funcs::locator(SQLBYTES);
        sqli_script::session sess;
        int32_t ind = 0;
        // The locator is opened before the value is requested, so a failing open leaves the
        // connection untouched and no reply has to be scripted.
        EXPECT_EQ(_sqg_blob(image_of(10).data(), SQLBYTES, 56, &loc, &ind, sess.thread, nullptr), -1);
        EXPECT_EQ(*sess.thread->sqlcode, -452);
        EXPECT_TRUE(sess.d.sent_stream.empty());
        user_funcs::fail_at = 0;
    }
    {
        // Into the application's functions whole, with the request's fields.
        user_funcs::written.clear();
        loc_t loc = user_funcs::locator(SQLBYTES);
        sqli_script::session sess;
        sess.play(wire().value(data).eot().out);
        _vlm_cursor cursor{};
        cursor._SQCsqlid = 9;
        int32_t ind = 0;
        EXPECT_EQ(_sqg_blob(image_of(2100).data(), SQLBYTES, 56, &loc, &ind, sess.thread, &cursor), 0);
        EXPECT_EQ(user_funcs::written, data);
        // The locator started with size -1 and now has the size the descriptor announced.
        EXPECT_EQ(loc.loc_size, 2100);
        const bytes &b = sess.d.sent_stream;
        // The request is SQ_ID and the cursor's id (4 bytes), SQ_FETCHBLOB (2) and the 56-byte
        // descriptor image, which makes 62, then SQ_EOT at offset 62, 64 bytes in all.
        ASSERT_GE(b.size(), 64u);
        EXPECT_EQ(be16(b, 0), SQ_ID);
        EXPECT_EQ(be16(b, 2), 9);
        EXPECT_EQ(be16(b, 4), SQ_FETCHBLOB);
        EXPECT_EQ(be16(b, 62), SQ_EOT);
    }
}

TEST_F(Blob, ReceivingRepliesThatAreNoValue)
{
    struct row {
        const char *what;
        bytes reply;
        int32_t expect_code;
    } rows[] = {
        {"an error in place of the value", wire().err(-244).eot().out, -244},
        {"a negative chunk length", wire().s(SQ_BLOB).s(-4).out, -408},
        {"a chunk longer than the reply", wire().s(SQ_BLOB).s(400).raw("abc").out, -408},
        {"the reply ending inside the value", wire().s(SQ_BLOB).s(4).raw("abcd").out, -408},
        {"an unexpected code after the value", wire().value("abcd").s(SQ_DONE).out, -408},
    };
    for (const row &r : rows) {
        sqli_script::session sess;
        // The buffer holds twice the 4 bytes announced, so the failures below come from the reply
        // and not from a lack of room.
        char buf[8];
        loc_t loc = memory_locator(SQLBYTES, buf, 8, 0);
        sess.play(r.reply);
        int32_t ind = 0;
        EXPECT_EQ(_sqg_blob(image_of(4).data(), SQLBYTES, 56, &loc, &ind, sess.thread, nullptr), -1) << r.what;
        EXPECT_LT(*sess.thread->sqlcode, 0) << r.what;
        // Rows marked -408 are held to a negative code in general; the server's own error, -244,
        // has to come through exactly.
        if (r.expect_code != -408) {
            EXPECT_EQ(*sess.thread->sqlcode, r.expect_code) << r.what;
        }
        // Even a chunk that claims 400 bytes must not push the transfer past the buffer of 8.
        EXPECT_LE(loc.loc_xfercount, 8) << r.what;
        EXPECT_EQ(sess.thread->req_active, 0) << r.what;
    }
    // An image of another length is an unexpected reply before anything is sent.
    sqli_script::session sess;
    char buf[8];
    loc_t loc = memory_locator(SQLBYTES, buf, 8, 0);
    int32_t ind = 0;
    // The image is passed with a length of 40 in place of 56 and is refused before a request goes
    // out.
    EXPECT_EQ(_sqg_blob(image_of(4).data(), SQLBYTES, 40, &loc, &ind, sess.thread, nullptr), -1);
    EXPECT_TRUE(sess.d.sent_stream.empty());
}

TEST_F(Blob, ConvertedTextCarriesACutCharacterAcrossPieces)
{
    env.set("CLIENT_LOCALE", "en_us.utf8");
    env.set("DB_LOCALE", "ja_jp.ujis");
    unbind_locale();
    ASSERT_EQ(lvx_init(), 0);
    // false asks for the converter of the receiving direction, where the sending test passes true.
    ASSERT_NE(sqli_blob_cv(false), nullptr);
    // EUC-JP "\xA4\xA2" (one character) cut between two chunks of the server's.
    const std::string first = std::string(1023, 'a') + "\xA4";
    const std::string second = "\xA2z";
    sqli_script::session sess;
    // The chunks are 1024 and 2 bytes long, both even, so no pad bytes are needed; together they
    // make the 1026 announced below.
    sess.play(wire().s(SQ_BLOB).s(1024).raw(first).s(SQ_BLOB).s(2).raw(second).s(SQ_BLOB).s(0).eot().out);
    loc_t loc = memory_locator(SQLTEXT, nullptr, -1, 0);
    int32_t ind = 0;
    ASSERT_EQ(_sqg_blob(image_of(1026).data(), SQLTEXT, 56, &loc, &ind, sess.thread, nullptr), 0)
        << *sess.thread->sqlcode;
    const std::string got(loc.lc_union.lc_mem.lc_buffer, static_cast<size_t>(loc.loc_size));
    // The two-byte character becomes three in UTF-8, so the result is 1023 + 3 + 1 = 1027 bytes,
    // one more than announced. loc_size gives the converted length, and the runtime's buffer has
    // to allow for such growth.
    EXPECT_EQ(got, std::string(1023, 'a') + "\xE3\x81\x82" + "z");
    crtv_free(loc.lc_union.lc_mem.lc_buffer);

    // A value that ends inside a character: -23103, and the reply still read to its end.
    sqli_script::session cut;
    const bytes reply = wire().value("ab\xA4").eot().s(SQ_DONE).out;
    cut.play(reply, {reply.size() - 2});
    loc_t to = memory_locator(SQLTEXT, nullptr, -1, 0);
    // The last byte, \xA4, is the first half of a character whose second half never comes, so the
    // error can be known only once the closing chunk has arrived.
    EXPECT_EQ(_sqg_blob(image_of(3).data(), SQLTEXT, 56, &to, &ind, cut.thread, nullptr), -1);
    EXPECT_EQ(*cut.thread->sqlcode, LVX_CONV_EILSEQ);
    EXPECT_EQ(cut.unread(), 2u);
    // SQ_DONE lies in a second receive, so a count of 1 shows that reading stopped at the end of
    // this reply.
    EXPECT_EQ(cut.d.receives, 1);
    // The flag is tested here because the call failed, and the locator may or may not hold a
    // buffer of the runtime's.
    if ((to.lc_union.lc_mem.lc_mflags & 0x1) != 0)
        crtv_free(to.lc_union.lc_mem.lc_buffer);
    unbind_locale();
}

} // namespace
