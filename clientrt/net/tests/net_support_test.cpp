// The network support routines: descriptor calls, the line file and its tokens, the login
// name, the digits test, the fixed-answer hooks and the search for "@" in single-byte,
// UTF-8 and EUC-JP locales.
#include "core/lvx_env.h"
#include "core/tests/rt_fixture.h"
#include "core/user_emulation.h"
#include "net/asf_assoc.h"
#include "net/net_support.h"
#include "scratch_dir.h"
#include "zq_context.h"
#include "zq_api.h"
#include "zq_locale.h"

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Fixture for these tests: each gets its own scratch directory, and `file` turns a name and its
// content into a path there, so no test depends on files of the host.
class NetSupport : public rt_test::Runtime {
protected:
    std::string file(const std::string &name, const std::string &content)
    {
        return dir.write(name, content).string();
    }
    kit_test::scratch_dir dir{"netsupport"};
};

TEST_F(NetSupport, OpenModes)
{
    // The rows share one file and their order matters. "abc" becomes "xbc" after w, "xbcx" after a
    // and "xxcx" after rb, whose write lands behind the byte it has just read. The last two rows
    // write the same x at the same place.
    std::string path = file("f", "abc");
    struct row {
        const char *mode;
        bool reads;
        bool writes;
    } rows[] = {
        {"r", true, false}, {"w", false, true}, {"a", false, true},
        {"rb", true, true}, {"r+", true, true}, {"", true, true},
    };
    for (const row &w : rows) {
        SCOPED_TRACE(w.mode);
        int fd = fd_open_mode(path.c_str(), w.mode, 0);
        ASSERT_GE(fd, 0);
        char c;
        // The read comes before the write, so a mode that can do both writes at offset 1 and not
        // at 0.
        EXPECT_EQ(fd_read_items(&c, 1, 1, fd, 0) == 1, w.reads);
        EXPECT_EQ(::write(fd, "x", 1) == 1, w.writes);
        EXPECT_EQ(fd_close(fd, 0), 0);
    }
    // Append writes at the end; no mode creates a file.
    std::ifstream in(path, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all, "xxcx");   // w and rb overwrite, a appends
    EXPECT_EQ(fd_open_mode((dir.str() + "/missing").c_str(), "w", 0), -1);
    EXPECT_EQ(fd_open_mode(nullptr, "r", 0), -1);
}

TEST_F(NetSupport, ReadItemsAndRewind)
{
    std::string path = file("f", "0123456789");
    int fd = fd_open_mode(path.c_str(), "r", 0);
    ASSERT_GE(fd, 0);
    char buf[16] = {};
    // The result counts bytes, not items: 3 items of 2 bytes give 6. The next call asks for 16
    // bytes and gets the 4 that are left, and the one after it gets 0 at the end of the file.
    EXPECT_EQ(fd_read_items(buf, 2, 3, fd, 0), 6);
    EXPECT_EQ(std::string(buf, 6), "012345");
    EXPECT_EQ(fd_read_items(buf, 4, 4, fd, 0), 4);
    EXPECT_EQ(fd_read_items(buf, 1, 4, fd, 0), 0);
    EXPECT_EQ(fd_rewind(fd, 0), 0);
    EXPECT_EQ(fd_read_items(buf, 1, 1, fd, 0), 1);
    EXPECT_EQ(buf[0], '0');
    // A negative item size is refused with -1, the same answer that a closed descriptor gives
    // below.
    EXPECT_EQ(fd_read_items(buf, -1, 1, fd, 0), -1);
    fd_close(fd, 0);
    EXPECT_EQ(fd_read_items(buf, 1, 1, fd, 0), -1);
}

// Collects lines until the reader returns a negative value. A length of 0 would not end the loop
// but add an empty string, so a blank line that was not skipped would show up in the comparison.
std::vector<std::string> all_lines(fstream *fs, int32_t size = 64)
{
    std::vector<std::string> out;
    std::vector<char> line(static_cast<size_t>(size));
    for (int32_t n; (n = fstream_read_line(fs, line.data(), size)) >= 0;) {
        EXPECT_EQ(static_cast<size_t>(n), std::strlen(line.data()));
        out.emplace_back(line.data());
    }
    return out;
}

TEST_F(NetSupport, LineFile)
{
    // A size of 5 leaves room for four characters and the terminator: "abcdefghij" is returned as
    // "abcd", the rest is dropped, and the next call starts at "k". The 0xFF rows matter because
    // such a byte, sign-extended, equals -1 and could be mistaken for the end of the file.
    struct row {
        const char *what;
        std::string content;
        int32_t size;
        std::vector<std::string> lines;
    } rows[] = {
        {"blanks and empty lines skipped", "  host1 alice\n\n\t\n+ bob\n", 64,
         {"host1 alice", "+ bob"}},
        {"last line without end", "a\nb", 64, {"a", "b"}},
        {"carriage returns", "a\r\n\r\nb\r\n", 64, {"a", "b"}},
        {"a 0xFF byte is data", "x\xffy\n\xff\n", 64, {"x\xffy", "\xff"}},
        {"long line cut, rest skipped", "abcdefghij\nk\n", 5, {"abcd", "k"}},
        {"empty file", "", 64, {}},
    };
    for (const row &w : rows) {
        SCOPED_TRACE(w.what);
        std::string path = file("lines", w.content);
        fstream *fs = fstream_open(path.c_str(), "r", 1);
        ASSERT_NE(fs, nullptr);
        EXPECT_EQ(fs->size, FSTREAM_BUFSIZE);
        // Nothing is buffered right after opening, which the position -1 expresses. The third
        // argument of the open chooses the class: 1 gives class 2 here, and 0 gives class 0 in the
        // next test.
        EXPECT_EQ(fs->pos, -1);
        EXPECT_EQ(fs->alloc_class, 2);
        EXPECT_EQ(all_lines(fs, w.size), w.lines);
        EXPECT_EQ(fstream_close(fs), 0);
    }
}

TEST_F(NetSupport, LineFileAcrossBlocksAndRewound)
{
    // The first line and its newline fill bytes 0 to 4090, so the second line covers 4091 to 4390
    // and straddles offset 4096. The 5000-byte line buffer is large enough that nothing is cut.
    std::string first(4090, 'a');
    std::string second(300, 'b');
    std::string path = file("big", first + "\n" + second + "\nlast\n");
    fstream *fs = fstream_open(path.c_str(), "r", 0);
    ASSERT_NE(fs, nullptr);
    EXPECT_EQ(fs->alloc_class, 0);
    std::vector<std::string> want{first, second, "last"};
    EXPECT_EQ(all_lines(fs, 5000), want);
    // Rewinding must also forget what is already buffered, or the second pass would not return the
    // same three lines from the start.
    ASSERT_EQ(fstream_rewind(fs), 0);
    EXPECT_EQ(all_lines(fs, 5000), want);
    fstream_close(fs);
}

TEST_F(NetSupport, LineFileOpenFailures)
{
    EXPECT_EQ(fstream_open((dir.str() + "/missing").c_str(), "r", 0), nullptr);
    std::string path = file("f", "x\n");
    // Baseline for the leak check: after a failed open the count of live allocations must be back
    // at this value, also when the record was obtained and its buffer was not.
    long live = rt_test::live.load();
    const int runs = kit_test::sweep(rt_test::allocation_fault(), [&](kit_test::fault_shot &shot) {
        // The fault is armed around the open alone, so allocations made by the checks or by the
        // close are not counted among the runs.
        shot.arm();
        auto *f = fstream_open(path.c_str(), "r", 0);
        shot.disarm();
        if (shot.fired()) {
            EXPECT_EQ(f, nullptr);
            EXPECT_EQ(rt_test::live.load(), live);
        } else {
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(fstream_close(f), 0);
        }
    });
    EXPECT_EQ(runs, 2) << "the stream record and its buffer";
    EXPECT_EQ(fstream_close(nullptr), 0);
}

TEST_F(NetSupport, Tokens)
{
    // Room for four characters and the terminator. "host1" comes back as "host", and the next call
    // returns "-ali" and not "1", so the cursor moves past the whole token even when the copy is
    // cut.
    char tok[5];
    const char *text = "  host1\t-alice  +\n";
    const char *cur = text;
    EXPECT_EQ(text_next_token(&cur, tok, sizeof tok), 4);
    EXPECT_STREQ(tok, "host");   // cut to the room
    EXPECT_EQ(text_next_token(&cur, tok, sizeof tok), 4);
    EXPECT_STREQ(tok, "-ali");
    EXPECT_EQ(text_next_token(&cur, tok, sizeof tok), 1);
    EXPECT_STREQ(tok, "+");
    EXPECT_EQ(text_next_token(&cur, tok, sizeof tok), 0);
    EXPECT_STREQ(tok, "");
    EXPECT_EQ(text_next_token(nullptr, tok, sizeof tok), 0);
}

TEST_F(NetSupport, DigitsHooksAndLogin)
{
    // The empty string passes as all digits while a null pointer does not, so a caller that needs
    // a number must test for emptiness itself.
    struct row {
        const char *text;
        int32_t digits;
    } rows[] = {{"", 1}, {"1526", 1}, {"1526a", 0}, {"a", 0}, {" 1", 0}, {nullptr, 0}};
    for (const row &w : rows)
        EXPECT_EQ(is_all_digits(w.text), w.digits) << (w.text ? w.text : "(null)");

    EXPECT_EQ(asf_net_first_use_hook(), 0);
    EXPECT_EQ(asf_wakeup_hook(nullptr), 0);
    EXPECT_EQ(asf_mux_unsupported_hook(), -1);
    EXPECT_EQ(asf_sigmode_stub(3), 0);

    ASSERT_NE(pwuid_lookup(NT_getuid()), nullptr);
    // Adding 0x10000 leaves the low 16 bits of the id unchanged, and the lookup must then return
    // the very same record.
    EXPECT_EQ(pwuid_lookup(NT_getuid() + 0x10000), pwuid_lookup(NT_getuid()));
    EXPECT_EQ(pwuid_lookup(0), nullptr);
    char name[300];
    EXPECT_EQ(os_login_name(name, sizeof name), 0);
    EXPECT_STREQ(name, pwuid_lookup(1234)->pw_name);
    EXPECT_GT(std::strlen(name), 0u);
    // One byte has room only for the terminator: the call fails but still overwrites the 'x', so
    // the caller is left with a valid empty string.
    char small[1] = {'x'};
    EXPECT_EQ(os_login_name(small, sizeof small), -1);
    EXPECT_EQ(small[0], '\0');
}

// An offset of 0 is ambiguous, because it stands both for a match on the first byte and for no
// match. Only the error word tells "@x" (0, 0) from "abc" (0, -1).
struct find_row {
    const char *text;
    int32_t offset;
    int32_t err;   // 1: any non-zero error
};

void expect_finds(const std::vector<find_row> &rows)
{
    for (const find_row &w : rows) {
        SCOPED_TRACE(w.text != nullptr ? w.text : "(null)");
        // The odd start value makes sure that a successful search really writes 0 to the error
        // word.
        int32_t err = 12345;
        EXPECT_EQ(mb_find_at(w.text, &err), w.offset);
        if (w.err == 0)
            EXPECT_EQ(err, 0);
        else if (w.err == 1)
            EXPECT_NE(err, 0);
        else
            EXPECT_EQ(err, w.err);
    }
}

TEST_F(NetSupport, FindAtWithoutALoadedLocale)
{
    // The thread's first call binds the client locale: take it away again.
    rt_check_alltcb();
    lvx_unload_all();
    ASSERT_EQ(get_lvx_env()->locale, nullptr);
    expect_finds({{"ab@cde", 2, 0}, {"abc", 0, -1}, {"@x", 0, 0}, {"", 0, -1},
                  {nullptr, 0, ZQ_ENULL}});
}

// The client locale bound from CLIENT_LOCALE for the test.
class FindAtLocale : public NetSupport, public ::testing::WithParamInterface<const char *> {
protected:
    void SetUp() override
    {
        // The order matters: the base fixture first, then the environment, then dropping the bound
        // locale, and only then lvx_init, which has to bind the locale named by the test
        // parameter.
        NetSupport::SetUp();
        if (const char *build = std::getenv("KIT_BUILD_DIR"); build != nullptr)
            env.set("VELMORTADIR", build);
        env.set("CLIENT_LOCALE", GetParam());
        env.unset("DB_LOCALE");
        unbind_locale();
        ASSERT_EQ(lvx_init(), 0) << GetParam();
        loc = static_cast<zq_locale *>(get_lvx_locale());
        ASSERT_NE(loc, nullptr);
        // A single-byte locale would let the tests pass without touching the multibyte search, so
        // the setup stops here.
        ASSERT_EQ(loc->single_byte, 0);
    }
    zq_locale *loc = nullptr;
};

TEST_P(FindAtLocale, CommonCases)
{
    // The null row stands last because the check below reads the error word that this final search
    // leaves behind.
    expect_finds({{"ab@cde", 2, 0}, {"abcde", 0, 1}, {"@", 0, 0}, {nullptr, 0, ZQ_ENULL}});
    // The error word the locale's errno hook gives: the thread's own, since the locale is
    // shared by every thread.
    EXPECT_EQ(*_zq_ext_errno(loc), ZQ_ENULL);
}

INSTANTIATE_TEST_SUITE_P(Locales, FindAtLocale, ::testing::Values("en_us.utf8", "ja_jp.ujis"));

// A separate suite, since parameters are attached to a suite as a whole: these byte sequences have
// the intended meaning only in UTF-8 and must not run under the other locale.
class FindAtUtf8 : public FindAtLocale {};
TEST_P(FindAtUtf8, MultibyteCharacters)
{
    // Offsets are counted in bytes and not in characters: a three-byte and a four-byte character
    // put the "@" at 7.
    expect_finds({
        {"\xc3\xa9@x", 2, 0},                  // after a two-byte character
        {"\xe2\x82\xac\xf0\x9f\x98\x80@", 7, 0},   // after three- and four-byte ones
        {"\xc3@x", 0, 1},                      // a broken character ends the search
        {"\xe2\x82", 0, 1},                    // incomplete at the end
    });
}
INSTANTIATE_TEST_SUITE_P(Utf8, FindAtUtf8, ::testing::Values("en_us.utf8"));

class FindAtEucJp : public FindAtLocale {};
TEST_P(FindAtEucJp, MultibyteCharacters)
{
    // In the last row "@" (0x40) cannot be the second byte of a character, so the search reports
    // an error and not a match at offset 1.
    expect_finds({
        {"\xa4\xa2@x", 2, 0},          // after a two-byte character
        {"\x8e\xb1\xb0\xa1@", 4, 0},   // after a kana (SS2) and a kanji
        {"\xa4@", 0, 1},               // a lead byte without its second byte
    });
}
INSTANTIATE_TEST_SUITE_P(EucJp, FindAtEucJp, ::testing::Values("ja_jp.ujis"));

} // namespace
