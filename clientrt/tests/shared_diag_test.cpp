// The status and GET DIAGNOSTICS of the shared runtime, reached by ordinal as sibling
// libraries reach them, over the message files and SQLSTATE maps the build ships.
#include "env_guard.h"
#include "platform/module.h"
#include "sqlca.h"
#include "sqltypes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

// Points VELMORTADIR at the build directory, loads clientrt and calls its functions by ordinal on
// fresh threads, so that the message settings are read after the variable is set. One test sets
// errors and reads them back as code, SQLSTATE and diagnostics fields. The other parses the binary
// SQLSTATE maps and asks the runtime for each message number they name. The variable is restored
// only after the library is released.
class SharedDiag : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char *build = std::getenv("KIT_BUILD_DIR");
        ASSERT_NE(build, nullptr);
        build_dir = build;
        // Read by each thread's first message lookup: the test's thread is a fresh one.
        env.set("VELMORTADIR", build);
        mod = plat_load_library("clientrt");
        ASSERT_NE(mod, nullptr);
    }
    void TearDown() override
    {
        plat_free_library(mod);
        env.restore();
    }
    kit_test::env_guard env;

    template <typename F> F at(int ordinal)
    {
        // The cast is unchecked: F has to match the function's real signature, and callers test
        // the pointer before using it.
        return reinterpret_cast<F>(plat_get_proc_by_ordinal(mod, static_cast<uint32_t>(ordinal)));
    }

    // Runs f on a thread of its own, which builds its blocks from the settings of now.
    template <typename F> void on_new_thread(F f) { std::thread(f).join(); }

    std::string build_dir;
    plat_module *mod = nullptr;
};

std::string trimmed(const char *s)
{
    std::string out = s;
    // With nothing but blanks, or an empty string, the search gives npos, and npos + 1 wraps to 0,
    // so the whole string goes. For "ISO 9075  " the last nonblank is at 7 and the erase starts at
    // 8.
    out.erase(out.find_last_not_of(' ') + 1);
    return out;
}

TEST_F(SharedDiag, AnErrorReadsBackByOrdinal)
{
    on_new_thread([this] {
        auto sqli = at<void *(*)()>(1042);                              // GetSqliTcb
        auto clear = at<int32_t (*)(void *)>(129);                      // _sqclrca
        auto seterr = at<void (*)(int32_t)>(62);                        // _iqseterr
        auto old_seterr = at<void (*)(int32_t)>(205);                   // _sqseterr
        auto sqlstate = at<char *(*)()>(285);                           // fnsqlstate
        auto sqlcode = at<int32_t *(*)()>(284);                         // fnsqlcode
        auto param = at<char *(*)()>(282);                              // vlm_get_msg_param
        auto diag = at<int32_t (*)(int32_t, sqli_diag_item *, int32_t)>(46);   // sqli_diag_get
        // A failed check returns from the lambda only, before a null pointer is called; the thread
        // is still joined.
        ASSERT_TRUE(sqli && clear && seterr && old_seterr && sqlstate && sqlcode && param && diag);
        void *s = sqli();
        ASSERT_NE(s, nullptr);
        EXPECT_NE(param(), nullptr);

        // Sets a known start, so that the values checked below come from the calls that follow.
        EXPECT_EQ(clear(s), 0);
        EXPECT_STREQ(sqlstate(), "00000");
        seterr(-1202);
        EXPECT_EQ(*sqlcode(), -1202);
        EXPECT_STREQ(sqlstate(), "22012");
        char text[8192];
        char origin[20];
        int length = 0;
        sqli_diag_item items[4] = {{text, SQLI_DIAG_MESSAGE_TEXT, CCHARTYPE, sizeof text, {}},
                                   {origin, SQLI_DIAG_CLASS_ORIGIN, CCHARTYPE, sizeof origin, {}},
                                   {&length, SQLI_DIAG_MESSAGE_LENGTH, CINTTYPE, 4, {}},
                                   {}};
        EXPECT_EQ(diag(1, items, 1), -1202);
        EXPECT_EQ(trimmed(text), "Data exception: division by zero.");
        EXPECT_EQ(trimmed(origin), "ISO 9075");
        // The length counts the 33 characters of the message, not the blanks that trimmed()
        // removes.
        EXPECT_EQ(length, 33);

        clear(s);
        old_seterr(12);
        // Unlike _iqseterr, which stored -1202 as given, this entry translates its argument: 12
        // reads back as -388.
        EXPECT_EQ(*sqlcode(), -388);
        EXPECT_STREQ(sqlstate(), "IX000");
    });
}

// Every standard text that the shipped map names is in the shipped message files.
TEST_F(SharedDiag, TheShippedMapNamesTextsThatExist)
{
    for (const char *name : {"citoxmsg.pam", "itoxmsg.pam"}) {
        std::ifstream f(build_dir + "/msg/en_us/04e4/" + name, std::ios::binary);
        ASSERT_TRUE(f) << name;
        const std::vector<unsigned char> b((std::istreambuf_iterator<char>(f)), {});
        // The fixed head is 10 bytes: a 6-byte marker and a 4-byte record count. This check keeps
        // the reads of both inside the buffer.
        ASSERT_GE(b.size(), 10u);
        EXPECT_EQ(std::string(b.begin(), b.begin() + 6), "itox00");
        // Reads four bytes, high byte first: 00 00 01 02 gives 258. Each shifted byte is widened
        // to unsigned first, so a high bit in the top byte does not shift into an int's sign.
        auto get = [&b](size_t at) {
            return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3];
        };
        const uint32_t n = get(6);
        // Records are 13 bytes, so two of them make a file of 36. The exact match also keeps every
        // read in the loop within the buffer; size_t keeps the product from wrapping at 32 bits.
        ASSERT_EQ(b.size(), 10 + 13 * size_t{n});
        // Capturing by reference is sound because on_new_thread joins before it returns, while the
        // file's bytes are still alive.
        on_new_thread([&] {
            auto getmsg = at<int32_t (*)(int32_t, char *, int32_t, int32_t *)>(234);   // rgetlmsg
            for (uint32_t i = 0; i < n; ++i) {
                // The code is at the start of a record and the message number 4 bytes in: for i =
                // 1 they are read at 23 and 27.
                const auto code = static_cast<int32_t>(get(10 + 13 * i));
                const auto msgno = static_cast<int32_t>(get(14 + 13 * i));
                if (i > 0) {
                    // Codes must fall strictly from record to record, which also rules out
                    // duplicates. The first record has no predecessor to compare with.
                    EXPECT_LT(code, static_cast<int32_t>(get(10 + 13 * (i - 1))));
                }
                char buf[512];
                // A record with message number 0 names no text, so there is nothing to look up.
                if (msgno != 0) {
                    EXPECT_EQ(getmsg(msgno, buf, sizeof buf, nullptr), 0) << code << " names " << msgno;
                }
            }
            // The warning texts too.
            for (int32_t w : {36001, 36003, 36004, 36006, 36117, 36106, 36108, 36109, 36110, 36111,
                              36112, 36113, 36114, -1824, -1829}) {
                char buf[512];
                EXPECT_EQ(getmsg(w, buf, sizeof buf, nullptr), 0) << w;
            }
        });
    }
}

} // namespace
