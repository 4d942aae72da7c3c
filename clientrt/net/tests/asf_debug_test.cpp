// The association layer's debug dump: the settings that VELMORTAASFDBG gives at ASF_INIT,
// with the messages for a bad value and a file that cannot be opened, the dump file's header,
// and the records' layouts against fixed texts under a fixed clock.
#include "asf_svc_fixture.h"

#include "net/asf_debug.h"
#include "scratch_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

using namespace asf_svc_test;

// Compares what the debug dump writes, character by character, on standard error and in files of a
// scratch directory. The fixture resets the services and installs this fixed time, so the date
// lines are constant. init runs ASF_INIT under a chosen VELMORTAASFDBG and catches its messages;
// shutdown ends the process block, which has to happen before the next init in the same test.
// Addresses differ from run to run, so name_address swaps them for names before a text is
// compared.
void fixed_clock(std::tm *t)
{
    *t = std::tm{};
    t->tm_year = 2026 - 1900;
    t->tm_mon = 11;
    t->tm_mday = 17;
    t->tm_wday = 4;
    t->tm_hour = 9;
    t->tm_min = 12;
    t->tm_sec = 45;
}

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every "0x" and the hexadecimal address of p, replaced by "0x" and the name.
void name_address(std::string &text, const void *p, const std::string &name)
{
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)));
    // The loop ends because the text put in has "@" after "0x" and so cannot match the address
    // again.
    for (size_t at; (at = text.find(hex)) != std::string::npos;)
        text.replace(at, std::strlen(hex), "0x" + name);
}

class Dump : public rt_test::Runtime {
protected:
    void SetUp() override
    {
        rt_test::Runtime::SetUp();
        asf_services_reset();
        asf_dbg_clock_set(fixed_clock);
    }
    void TearDown() override
    {
        // The shutdown comes first, while the fixed clock and the base fixture's runtime are still
        // in place.
        shutdown();
        asf_dbg_clock_set(nullptr);
        rt_test::Runtime::TearDown();
    }
    // ASF_INIT with the value (null: unset); its asfcode and what it wrote to standard error.
    int32_t init(const char *value, std::string *err = nullptr)
    {
        if (value != nullptr)
            env.set("VELMORTAASFDBG", value);
        else
            env.unset("VELMORTAASFDBG");
        asf_callctl c = ctl_for(nullptr, -1);
        asf_request r = req_for(ASF_INIT);
        r.u.init.flags = ASF_INIT_FULL;
        // The capture spans just this call. It has to be fetched even when err is null, since
        // googletest allows one capture of a stream at a time.
        testing::internal::CaptureStderr();
        ASF_Call(&c, &r);
        std::string e = testing::internal::GetCapturedStderr();
        if (err != nullptr)
            *err = e;
        return c.asfcode;
    }
    static void shutdown()
    {
        // A test may have shut the layer down already, so TearDown can get here with no process
        // block.
        if (asf_global_get() == nullptr)
            return;
        asf_callctl c = ctl_for(nullptr, -1);
        asf_request r = req_for(ASF_SHUTDOWN);
        ASF_Call(&c, &r);
    }
    kit_test::scratch_dir dir{"asfdbg"};
};

TEST_F(Dump, SettingsOfEachValue)
{
    const std::string path = dir.str() + "/dump";
    const std::string missing = dir.str() + "/no/such/dump";
    // Capital letters choose categories and small ones options: in "ACl:" with a path, A and C
    // give 0x17, l gives ASF_DBG_OPT_LINE, and the path sets to_file. "E:" with nothing after the
    // colon opens no file. One bad letter or an unopenable file voids the whole value: "Sx" leaves
    // cats at 0 although S alone is valid.
    struct row {
        std::string value;
        bool unset;
        int32_t code;
        uint32_t cats, opts;
        int32_t to_file;
        std::string err;
    } rows[] = {
        {"", true, 0, 0, 0, 0, ""},
        {"Sx", false, ASF_E_DBGINIT, 0, 0, 0, "Error: invalid option or category - x \n"},
        {"E:", false, 0, ASF_DBG_E, 0, 0, ""},
        {"ACl:" + path, false, 0, 0x17, ASF_DBG_OPT_LINE, 1, ""},
        {"COt", false, 0, ASF_DBG_C | ASF_DBG_O, ASF_DBG_OPT_TIME, 0, ""},
        {"S", false, 0, ASF_DBG_S, 0, 0, ""},
        {"E:" + missing, false, ASF_E_DBGINIT, 0, 0, 0, "Error: can't open file - " + missing + "\n"},
        {"a", false, ASF_E_DBGINIT, 0, 0, 0, "Error: invalid option or category - a \n"},
    };
    for (const row &r : rows) {
        std::string err;
        EXPECT_EQ(init(r.unset ? nullptr : r.value.c_str(), &err), r.code) << r.value;
        EXPECT_EQ(err, r.err) << r.value;
        // The process block stays whatever the value was.
        asf_dbg_view v{9, 9, 9};
        // The 9s put into v beforehand show that each field is really written, even where 0 is
        // expected.
        ASSERT_EQ(asf_dbg_settings(&v), 0) << r.value;
        EXPECT_EQ(v.cats, r.cats) << r.value;
        EXPECT_EQ(v.opts, r.opts) << r.value;
        EXPECT_EQ(v.to_file, r.to_file) << r.value;
        shutdown();
    }
}

TEST_F(Dump, FileHeaderAndItsMode)
{
    const std::string path = dir.str() + "/dump";
    // The temporary stream closes at the end of this statement, so the old text is on disk before
    // ASF_INIT opens the file and has to empty it.
    std::ofstream(path) << "old content that goes\n";
    ::chmod(path.c_str(), 0644);
    const std::string value = "ACl:" + path;
    ASSERT_EQ(init(value.c_str()), 0);
    // Read before the shutdown, so the header must reach the file while the dump is still open.
    EXPECT_EQ(read_file(path), "ASF Debug Dump  version 6.0\n"
                               "Dump created on: Thu Dec 17 09:12:45 2026\n"
                               "VELMORTAASFDBG = " + value + "\n\n");
    shutdown();
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);   // an existing file keeps its mode

    const std::string fresh = dir.str() + "/fresh";
    ASSERT_EQ(init(("E:" + fresh).c_str()), 0);
    shutdown();
    ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
    // A file that the dump creates itself is open to its owner only; the mask drops the file type
    // bits from st_mode.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A link is not followed: the file it names keeps what it holds.
    const std::string target = dir.str() + "/target";
    std::ofstream(target) << "keep\n";
    const std::string link = dir.str() + "/link";
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    std::string err;
    EXPECT_EQ(init(("E:" + link).c_str(), &err), ASF_E_DBGINIT);
    EXPECT_EQ(err, "Error: can't open file - " + link + "\n");
    EXPECT_EQ(read_file(target), "keep\n");
}

TEST_F(Dump, RecordLayouts)
{
    const std::string path = dir.str() + "/dump";
    ASSERT_EQ(init(("Atl:" + path).c_str()), 0);
    // Length of the header, which is cut off below so that only the records are compared.
    const size_t header = read_file(path).size();

    asf_callctl nc{};
    asf_assoc *a = asf_assoc_new(&nc, ASF_KIND_CLIENT, nullptr);
    ASSERT_NE(a, nullptr);
    // Set by hand, since buffer records are written only for an established association.
    a->st.state.store(ASF_ST_ESTABLISHED);

    EXPECT_EQ(asf_dbg_record(ASF_DBG_C | ASF_DBG_S, a, ASF_DBG_NA, ASF_DBG_COMMENT, "hello",
                             "asf_x.cpp", 42), 0);
    // An error record takes two 32-bit numbers, the asfcode and the oserr, hence "len: 8". The
    // direction 7 has no letter and prints as "?".
    const int32_t words[2] = {-25546, 104};
    EXPECT_EQ(asf_dbg_record(ASF_DBG_E, a, 7, ASF_DBG_ERROR, words, "asf_x.cpp", 42), 0);
    asf_callctl block = ctl_for(a, -1);
    // Printed in hexadecimal: 42 appears as 0x2a.
    block.asyncid = 42;
    EXPECT_EQ(asf_dbg_record(ASF_DBG_ALL, a, ASF_DBG_OUT, ASF_DBG_SVCEXEC, &block, "asf_x.cpp",
                             42), 0);
    char bytes[32];
    for (int i = 0; i < 32; ++i)
        bytes[i] = static_cast<char>(i);
    // The 18 data bytes start at buff, so the dump reports the buffer as all data, in one row of
    // 16 bytes and one of 2.
    rscbufctl whole{bytes, 18, -1, nullptr, bytes, 32, 0};
    EXPECT_EQ(asf_dbg_record(ASF_DBG_C, a, ASF_DBG_IN, ASF_DBG_BUFFER, &whole, "asf_x.cpp", 42), 0);
    char framed[32] = {'\xa0', '\xa1', '\xa2', '\xff', '\x10'};
    // The data starts 3 bytes in, so a0 a1 a2 print as the header and ff 10 as the data. The byte
    // 0xff also shows that a negative char is not widened to ffffffff.
    rscbufctl part{framed + 3, 2, 0, nullptr, framed, 32, 3};
    EXPECT_EQ(asf_dbg_record(ASF_DBG_C, a, ASF_DBG_OUT, ASF_DBG_BUFFER, &part, "asf_x.cpp", 42), 0);

    // No letter selects 0x08; a buffer of an association not yet established is not written
    // (it would carry the connect exchange).
    EXPECT_EQ(asf_dbg_enabled(0x08), 0);
    // Even "A" gives just 0x17, that is 0x10, 0x04, 0x02 and 0x01. This call and the one below
    // return 0, and the full comparison proves that they wrote nothing.
    EXPECT_EQ(asf_dbg_record(0x08, a, ASF_DBG_NA, ASF_DBG_COMMENT, "never", "x", 1), 0);
    a->st.state.store(ASF_ST_CONNECTING);
    EXPECT_EQ(asf_dbg_record(ASF_DBG_C, a, ASF_DBG_OUT, ASF_DBG_BUFFER, &whole, "x", 1), 0);

    std::string got = read_file(path).substr(header);
    name_address(got, a, "@A");
    name_address(got, &whole, "@R");
    name_address(got, &part, "@R");
    // In the second buffer record p is 3 bytes past buff and needs a name of its own; in the first
    // p equals buff, so both print as @B.
    name_address(got, framed + 3, "@P");
    name_address(got, bytes, "@B");
    name_address(got, framed, "@B");
    EXPECT_EQ(got,
        "Thu Dec 17 09:12:45 2026\n"
        "file: asf_x.cpp                   line#: 42        \n"
        "ascid: 0x@A    i/o: N/A     cat: CS      type: comment     len: 6         \n"
        "  hello\n"
        "\n"
        "Thu Dec 17 09:12:45 2026\n"
        "file: asf_x.cpp                   line#: 42        \n"
        "ascid: 0x@A    i/o: ?       cat: E       type: error       len: 8         \n"
        "  asfcode: -25546        oserr: 104       \n"
        "\n"
        "Thu Dec 17 09:12:45 2026\n"
        "file: asf_x.cpp                   line#: 42        \n"
        "ascid: 0x@A    i/o: O       cat: COSE    type: svcexec     len: 456       \n"
        "  asfcode: 0             oserr: 0               errstr: null\n"
        "  ascid: 0x@A      flags: 1               timeout: -1        \n"
        "  asyncfunc: 0x0         asyncid: 0x2a      \n"
        "\n"
        "Thu Dec 17 09:12:45 2026\n"
        "file: asf_x.cpp                   line#: 42        \n"
        "ascid: 0x@A    i/o: I       cat: C       type: buffer      len: 18        \n"
        "rscbufctl: 0x@R   p: 0x@B    size: 18        type: -1      next: 0x0       \n"
        "                      buff: 0x@B    lbuff: 32        p_offset: 0   \n"
        "Entire rscbufctl buffer is data.\n"
        "rscbufctl buffer data:\n"
        "   0   1   2   3   4   5   6   7   8   9   a   b   c   d   e   f\n"
        "  10  11\n"
        "\n"
        "Thu Dec 17 09:12:45 2026\n"
        "file: asf_x.cpp                   line#: 42        \n"
        "ascid: 0x@A    i/o: O       cat: C       type: buffer      len: 2         \n"
        "rscbufctl: 0x@R   p: 0x@P    size: 2         type: 0       next: 0x0       \n"
        "                      buff: 0x@B    lbuff: 32        p_offset: 3   \n"
        "rscbufctl buffer header:\n"
        "  a0  a1  a2\n"
        "rscbufctl buffer data:\n"
        "  ff  10\n"
        "\n"
    );
    // The association was made directly and put on no process list, so the test frees it itself.
    asf_assoc_free(a);
}

TEST_F(Dump, WithoutOptionsOrFileAndWithoutProcessBlock)
{
    // Before ASF_INIT there is no process block: a record fails with -1 and no category counts as
    // enabled.
    EXPECT_EQ(asf_dbg_record(ASF_DBG_E, nullptr, 0, ASF_DBG_COMMENT, "x", "f", 1), -1);
    EXPECT_EQ(asf_dbg_enabled(ASF_DBG_E), 0);
    ASSERT_EQ(init("E"), 0);
    // One enabled category in the mask is enough, so E with C gives 1 while C alone gives 0.
    EXPECT_EQ(asf_dbg_enabled(ASF_DBG_E | ASF_DBG_C), 1);
    EXPECT_EQ(asf_dbg_enabled(ASF_DBG_C), 0);
    // To the standard error stream; null data of each type.
    testing::internal::CaptureStderr();
    asf_dbg_record(ASF_DBG_E, nullptr, ASF_DBG_IN, ASF_DBG_BUFFER, nullptr, "f", 1);
    asf_dbg_record(ASF_DBG_E, nullptr, ASF_DBG_IN, ASF_DBG_SVCEXEC, nullptr, "f", 1);
    // Type 9 has no name: the header line shows "?" and no "(null)" line follows.
    asf_dbg_record(ASF_DBG_E, nullptr, ASF_DBG_IN, 9, nullptr, "f", 1);
    // Zero selects the bufGet text, 1 the bufReg text.
    asf_buf_fail_msg(1);
    asf_buf_fail_msg(0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "ascid: 0x0           i/o: I       cat: E       type: buffer      len: 0         \n"
              "(null)\n"
              "\n"
              "ascid: 0x0           i/o: I       cat: E       type: svcexec     len: 0         \n"
              "(null)\n"
              "\n"
              "ascid: 0x0           i/o: I       cat: E       type: ?           len: 0         \n"
              "\n"
              "bufReg  Failed!...\n"
              "bufGet  Failed!...\n");
}

} // namespace
