// Text in the client locale: case conversion in place that never grows a text, blank-padded
// comparison by collation (not by code), trailing-blank lengths with the multibyte blank
// rule, collation ranges, and byleng and sticmpr over the runtime's own tables.
#include "rt_fixture.h"

#include "core/bytes.h"
#include "core/lvx_env.h"
#include "core/text_helpers.h"
#include "oslib/crt_vector.h"
#include "zq_locale.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The runtime with the generated locales reachable and the client locale chosen per test.
class TextHelpers : public rt_test::Runtime {
protected:
    void SetUp() override
    {
        Runtime::SetUp();
        if (const char *build = std::getenv("KIT_BUILD_DIR"); build != nullptr)
            env.set("VELMORTADIR", build);
        // These variables are cleared so that the locale settings of the machine running the test
        // cannot choose the locale.
        for (const char *v : {"CLIENT_LOCALE", "DB_LOCALE", "DBNLS", "LC_CTYPE", "LC_COLLATE"})
            env.unset(v);
    }

    // Sets the client locale, loads it through lvx_init and hands back the one get_lvx_locale
    // finds. With null, CLIENT_LOCALE stays as SetUp left it. A test that goes through several
    // locales calls unbind_locale before the next use().
    zq_locale *use(const char *client)
    {
        if (client != nullptr)
            env.set("CLIENT_LOCALE", client);
        EXPECT_EQ(lvx_init(), 0) << client;
        return static_cast<zq_locale *>(get_lvx_locale());
    }
};

// A text in a buffer with guard bytes behind it, so that a conversion that grows the text
// shows.
struct guarded {
    // The constructor does not check the size: a text and its terminator must fit in 64 bytes.
    char buf[64];
    // The length before the conversion. It stays fixed, so the guard starts at the same place
    // however short the result is.
    size_t len;
    explicit guarded(const std::string &s) : len(s.size())
    {
        std::memset(buf, '#', sizeof buf);
        std::memcpy(buf, s.c_str(), s.size() + 1);
    }
    // Reads up to the first NUL, so a text that the conversion cut short compares equal to its
    // shorter form.
    std::string text() const { return buf; }
    bool guard_intact() const
    {
        // Index len is the old terminator, so the guard starts one byte later: for a text of 4
        // bytes, bytes 5 to 63 must still be '#'.
        for (size_t i = len + 1; i < sizeof buf; ++i)
            if (buf[i] != '#')
                return false;
        return true;
    }
};

TEST_F(TextHelpers, CaseConversionInTheClientLocale)
{
    struct row {
        const char *why;
        const char *locale;
        bool upper;
        std::string in, out;
        int32_t rc;
    };
    // For "a\xC9\x90" the text has 3 bytes: 'A' takes one, the converted letter needs three, and 1
    // + 3 passes 3, so only "A" is left and the result is still 0. With a 'z' behind it there are
    // 4 bytes: 1 + 3 just fits, and the 'z' is what finds no room. The literal with \xFF is split
    // because 'c' and 'd' would otherwise be read as more hex digits.
    const row rows[] = {
        {"ASCII up", nullptr, true, "select * from t1", "SELECT * FROM T1", 0},
        {"ASCII down", nullptr, false, "Where ID = 7", "where id = 7", 0},
        {"single-byte national letter", "en_US.1252", true, "caf\xE9", "CAF\xC9", 0},
        {"empty stays empty", nullptr, true, "", "", 0},
        {"two-byte letter in UTF-8", "en_us.utf8", true, "caf\xC3\xA9", "CAF\xC3\x89", 0},
        {"down in UTF-8", "en_us.utf8", false, "\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9", 0},
        // U+0250 upper-cases to U+2C6F, three bytes for two: it does not fit and ends the text.
        {"a longer form is not written", "en_us.utf8", true, "a\xC9\x90", "A", 0},
        {"a longer form that fits", "en_us.utf8", true, "a\xC9\x90z", "A\xE2\xB1\xAF", 0},
        {"invalid byte ends with -941", "en_us.utf8", true, "ab\xFF" "cd", "AB", -941},
        {"EUC-JP text passes", "ja_jp.ujis", true, "a\xA4\xA2z", "A\xA4\xA2Z", 0},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.why);
        use(r.locale != nullptr ? r.locale : "en_US.1252");
        guarded g(r.in);
        EXPECT_EQ(r.upper ? lvx_upshift(g.buf) : lvx_downshift(g.buf), r.rc);
        EXPECT_EQ(g.text(), r.out);
        EXPECT_TRUE(g.guard_intact());
        // The bytes the converted text gave up are zero up to the old length.
        for (size_t i = r.out.size(); i < r.in.size(); ++i)
            EXPECT_EQ(g.buf[i], '\0') << i;
        // Both the setting and the bound locale go, so that no row inherits the locale of the row
        // before.
        env.unset("CLIENT_LOCALE");
        unbind_locale();
    }
}

TEST_F(TextHelpers, CaseEntryPointsAndTheirErrors)
{
    use(nullptr);
    char text[] = "Mixed Case";
    rupshift(text);
    EXPECT_STREQ(text, "MIXED CASE");
    rdownshift(text);
    EXPECT_STREQ(text, "mixed case");
    rdownshift(nullptr);   // nothing happens
    // lvx_casecvt goes straight to the conversion and leaves the OS-layer status alone, unlike
    // lvx_upshift and lvx_downshift below.
    EXPECT_EQ(lvx_casecvt(LVX_TO_UPPER, text), 0);
    EXPECT_STREQ(text, "MIXED CASE");
    EXPECT_EQ(lvx_casecvt(LVX_TO_LOWER, text), 0);
    EXPECT_STREQ(text, "mixed case");
    // A mode that is neither of the two is refused before the text is touched, so the text must
    // read as before.
    EXPECT_EQ(lvx_casecvt(40, text), -1);
    EXPECT_STREQ(text, "mixed case");

    *crtv_errno() = 5;
    // The status held 5 before this call, so the -7 can only come from the call itself.
    EXPECT_EQ(lvx_downshift(nullptr), -1);
    EXPECT_EQ(*crtv_errno(), -7);
    EXPECT_EQ(lvx_upshift(nullptr), -1);
    EXPECT_EQ(*crtv_errno(), -7);
    // A conversion that ran resets the status, which here still holds -7 from the null text.
    EXPECT_EQ(lvx_upshift(text), 0);
    EXPECT_EQ(*crtv_errno(), 0);
}

TEST_F(TextHelpers, CharComparisonIsBlankPaddedAndByCollation)
{
    struct row {
        const char *why;
        const char *locale;
        std::string a, b;
        // Only the sign of the result is fixed, not its size.
        int sign;   // -1, 0, 1
        int32_t status;
    };
    // Rows with a NUL give std::string a length, since a plain literal would end at the NUL. A
    // value of length 0 counts as starting with a NUL too, but when both sides do, the one that
    // has bytes sorts first: "\0" comes before "". In the last row the order is 0 without the
    // texts being equal; only the status tells the two cases apart.
    const row rows[] = {
        {"padded equals unpadded", "en_US.1252", "abc  ", "abc", 0, 0},
        {"padded equals unpadded, UTF-8", "en_us.utf8", "abc  ", "abc", 0, 0},
        {"a plain difference", "en_US.1252", "abc", "abd", -1, 0},
        {"collation puts a before B, code would not", "en_US.1252", "a", "B", -1, 0},
        {"the same in UTF-8", "en_us.utf8", "a", "B", -1, 0},
        {"e-acute before f in UTF-8", "en_us.utf8", "\xC3\xA9", "f", -1, 0},
        {"both blank", "en_US.1252", "   ", "", 0, 0},
        {"an empty side sorts first", "en_US.1252", "", "a", -1, 0},
        {"an empty side sorts first, UTF-8", "en_us.utf8", "b", "  ", 1, 0},
        {"a leading NUL sorts first", "en_US.1252", std::string("\0x", 2), "a", -1, 0},
        {"against a leading NUL", "en_US.1252", "a", std::string("\0", 1), 1, 0},
        {"NUL against nothing", "en_US.1252", std::string("\0", 1), "", -1, 0},
        {"nothing against NUL", "en_US.1252", "", std::string("\0", 1), 1, 0},
        {"two leading NULs", "en_US.1252", std::string("\0a", 2), std::string("\0b", 2), 0, 0},
        {"an invalid character", "en_us.utf8", "a\xFF", "ab", 0, -202},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.why);
        zq_locale *loc = use(r.locale);
        // With a null locale lvx_charcmp falls back to charcmp, and the collation would go
        // untested.
        ASSERT_NE(loc, nullptr);
        // Starts at a value no row expects, so a call that leaves the status unwritten shows.
        int32_t status = 99;
        int32_t got = lvx_charcmp(loc, r.a.data(), static_cast<int32_t>(r.a.size()), r.b.data(),
                                  static_cast<int32_t>(r.b.size()), &status);
        EXPECT_EQ((got > 0) - (got < 0), r.sign);
        EXPECT_EQ(status, r.status);
        unbind_locale();
    }
}

TEST_F(TextHelpers, LongValuesAndEmbeddedNuls)
{
    for (const char *locale : {"en_US.1252", "en_us.utf8"}) {
        SCOPED_TRACE(locale);
        zq_locale *loc = use(locale);
        std::string a(300, 'x'), b(300, 'x');
        // The texts differ only in the last of 300 characters, so a comparison that stops early
        // would call them equal. 300 is also past the 64 wide characters that compare_wide keeps
        // on the stack.
        b.back() = 'y';
        int32_t status = 0;
        EXPECT_LT(lvx_charcmp(loc, a.data(), 300, b.data(), 300, &status), 0);
        EXPECT_GT(lvx_charcmp(loc, b.data(), 300, a.data(), 290, &status), 0);
        EXPECT_EQ(status, 0);
        // A value compares as far as its first NUL, as a terminated copy would.
        const std::string c("ab\0zz", 5), d("ab\0aa", 5);
        EXPECT_EQ(lvx_charcmp(loc, c.data(), 5, d.data(), 5, &status), 0);
        // The first value ends at its NUL and counts as "ab", which sorts before "abc".
        EXPECT_LT(lvx_charcmp(loc, c.data(), 5, "abc", 3, &status), 0);
        unbind_locale();
        env.unset("CLIENT_LOCALE");
    }
    // A long multibyte value needs memory for its wide form.
    zq_locale *loc = use("en_us.utf8");
    std::string e(1000, 'x');
    // The locale is loaded before the sweep, so that the failing allocations fall in the
    // comparison. Each value has its own wide form, and a failure on either side must give the
    // same status.
    kit_test::sweep(rt_test::allocation_fault(), [&](kit_test::fault_shot &shot) {
        int32_t status = 0;
        bool failed = false;
        const int32_t order = rt_test::with_failing_allocation(
            shot, &failed, [&] { return lvx_charcmp(loc, e.data(), 1000, e.data(), 999, &status); });
        if (failed) {
            // An order of 0 would read as equal, so a caller has to look at the status first.
            EXPECT_EQ(order, 0);
            EXPECT_EQ(status, -1211);
        } else {
            EXPECT_GT(order, 0) << "the longer text sorts after";
            EXPECT_EQ(status, 0);
        }
    });
}

TEST_F(TextHelpers, TrailingBlankLengths)
{
    struct row {
        const char *why;
        const char *locale;   // null: no locale
        std::string text;
        int32_t trimmed;      // lvx_trimlen
        // Used only in rows with a multibyte locale; in the others the expected value comes from
        // vlm_byleng.
        int32_t field;        // byleng with that client locale loaded
    };
    // In "ab \t " the last space goes, but the tab stops the count at 4. In "ab \xFF  " the walk
    // from the front meets the invalid byte at offset 3 and returns that offset, so the blank
    // before it is counted and the blanks behind it are not looked at.
    const row rows[] = {
        {"ASCII spaces without a locale", nullptr, "ab  ", 2, 2},
        {"all blanks", nullptr, "    ", 0, 0},
        {"single-byte locale", "en_US.1252", "ab \t ", 4, 4},
        {"a tab is a control character, not a blank", "en_us.utf8", "ab\t", 3, 3},
        {"ideographic space is a multibyte blank", "en_us.utf8", "ab\xE3\x80\x80 ", 2, 2},
        {"a character ending in a space byte is kept", "en_us.utf8", "a\xC3\xA9 ", 3, 3},
        {"an invalid byte stops the walk", "en_us.utf8", "ab \xFF  ", 3, 3},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.why);
        zq_locale *loc = r.locale != nullptr ? use(r.locale) : nullptr;
        auto n = static_cast<int32_t>(r.text.size());
        EXPECT_EQ(lvx_trimlen(loc, r.text.data(), n), r.trimmed);
        // byleng follows the client locale only where it is multibyte.
        int32_t expect_field = (loc != nullptr && !loc->single_byte) ? r.field
                                                                   : vlm_byleng(r.text.data(), n);
        // byleng takes no locale argument and never loads one: it uses what use() left bound, so
        // it has to run before unbind_locale.
        EXPECT_EQ(byleng(r.text.data(), n), expect_field);
        unbind_locale();
    }
    EXPECT_EQ(byleng(nullptr, 4), 0);
    EXPECT_EQ(byleng("ab", 0), 0);
}

TEST_F(TextHelpers, RangesFollowTheCollation)
{
    struct row {
        const char *locale;
        // The wide code of a UTF-8 character is its bytes put together: e-acute is 0xC3A9 here,
        // not its code point 0xE9.
        zq_wchar wc, low, high;
        int32_t in;
    };
    // Both ends belong to the range, so 'a' lies in a..a. A range given backwards holds nothing:
    // for c..a the low end already sorts after 'b'.
    const row rows[] = {
        {"en_us.utf8", 'b', 'a', 'c', 1},
        {"en_us.utf8", 'a', 'a', 'a', 1},
        {"en_us.utf8", 'd', 'a', 'c', 0},
        // Between a and c by collation, though its code lies below both.
        {"en_us.utf8", 'B', 'a', 'c', 1},
        {"en_us.utf8", 0xC3A9, 'a', 'f', 1},   // e-acute
        {"en_us.utf8", 'b', 'c', 'a', 0},
    };
    for (const auto &r : rows) {
        // The result is not needed, as lvx_wcinrange fetches the client locale itself.
        use(r.locale);
        EXPECT_EQ(lvx_wcinrange(r.wc, r.low, r.high), r.in) << std::hex << r.wc;
        unbind_locale();
    }
}

// Needs no runtime fixture, because sticmpr takes no locale. Its results are checked as exactly
// -1, 0 and 1, and a null text sorts before an empty one.
TEST(CaseTables, StringComparisonIgnoresAsciiCase)
{
    EXPECT_EQ(sticmpr("SELECT", "select"), 0);
    EXPECT_EQ(sticmpr("abc", "ABD"), -1);
    EXPECT_EQ(sticmpr("b", "A"), 1);
    EXPECT_EQ(sticmpr(nullptr, nullptr), 0);
    EXPECT_EQ(sticmpr(nullptr, ""), -1);
    // The default table maps only A-Z.
    EXPECT_EQ(sticmpr("\xC9", "\xE9"), -1);
}

} // namespace
