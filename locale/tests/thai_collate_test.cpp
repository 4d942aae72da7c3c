// The Thai special collation of the shipped Thai locale: the comparison's rules for
// leading vowels, tone marks and blanks, the sort key, texts longer than any fixed buffer,
// the routing of the general entry points, the composite queries and the neighbours in
// primary order.
#include <cstring>

#include "lc_test_util.h"
#include "zq_api.h"
#include "zq_collate.h"
#include "zq_context.h"

namespace {

// The pointer is valid only while the string lives. A temporary made from a literal lasts until
// the end of the full expression, which covers a call's argument but not a pointer kept for later.
const unsigned char *u(const std::string &s) { return reinterpret_cast<const unsigned char *>(s.c_str()); }

class ThaiCollation : public ::testing::Test {
protected:
    // The environment is set before the load. The check of coll_kind is fatal, so no test body
    // runs on a context without the Thai collation.
    void SetUp() override
    {
        const char *build = std::getenv("KIT_BUILD_DIR");
        env.env.set("VELMORTADIR", build != nullptr ? build : ".");
        ASSERT_EQ(zq_lc_load(&ctx, "th_th.thai620", nullptr, nullptr), 0);
        ASSERT_EQ(ctx->coll_kind, 2);
    }
    void TearDown() override { zq_lc_unload(ctx); }
    int32_t &error() { return *_zq_ext_errno(ctx); }

    lc_test::isolated_env env;
    zq_locale *ctx = nullptr;
};

// Sends each pair through the terminated form, the same with its arguments swapped, the counted
// form, the context's slot and the wide entry point; all must agree on the sign.
TEST_F(ThaiCollation, ComparisonRules)
{
    struct row {
        std::string a;
        std::string b;
        int expected;
        const char *why;
    };
    // A leading vowel is compared after the consonant that follows it: E0 A1 D2 is read as A1 E0
    // D2 and E1 A1 as A1 E1, so E0 against E1 decides and the result is -1.
    const row rows[] = {
        {"\xE0\xA1", "\xA1\xD2", 1, "a leading vowel counts after its consonant: E0 > D2"},
        {"\xE0\xA1", "\xA2", -1, "the consonant decides first"},
        {"\xA1\xE8", "\xA1\xE9", -1, "tone marks decide after the letters"},
        {"\xA1", "\xA1\xE8", -1, "a string without the mark is smaller"},
        {"\xA1\xE8\xA2", "\xA1\xA2\xE8", -1, "the mark's position decides"},
        {"A", "A ", 0, "a trailing blank does not count"},
        {"A", "A\xA0", 0, "0xA0 is a blank"},
        {"", "", 0, "two empty strings"},
        {"", "  ", 0, "empty against blanks"},
        {"", "A", -1, "empty against a letter"},
        {"\xE0", "\xA1", 1, "one leading vowel against a different first byte"},
        {"\xE0", "\xE1\xA1", -1, "one leading vowel decided by the first bytes"},
        {"\xE0\xA1\xD2", "\xE1\xA1", -1, "vowels after the same consonant"},
        {"\xE0\xA1", "\xE1\xA1", -1, "two leading vowels before one consonant"},
        {"\xE1\xA1", "\xE1\xA1", 0, "equal texts"},
        {"\xA1\xE0\xA2", "\xA1\xA2\xD2", 1, "a vowel inside the text moves behind its consonant"},
        {"AB", "AC", -1, "plain bytes"},
    };
    for (const row &r : rows) {
        EXPECT_EQ(_zq_thaismocoll(ctx, u(r.a), u(r.b)), r.expected) << r.why;
        EXPECT_EQ(_zq_thaismocoll(ctx, u(r.b), u(r.a)), -r.expected) << r.why << " (swapped)";
        EXPECT_EQ(_vlm_zq_thaismoncoll(ctx, u(r.a), static_cast<int32_t>(r.a.size()), u(r.b),
                                       static_cast<int32_t>(r.b.size())),
                  r.expected)
            << r.why;
        EXPECT_EQ(ctx->coll_mbscoll(ctx, u(r.a), u(r.b)), r.expected) << r.why;
        // The general entry points hand Thai locales over.
        std::vector<zq_wchar> wa(r.a.begin(), r.a.end());
        std::vector<zq_wchar> wb(r.b.begin(), r.b.end());
        // Where char is signed, bytes from 0x80 up arrive sign-extended. The mask brings them back
        // to 0x80 to 0xFF.
        for (zq_wchar &c : wa)
            c &= 0xFF;
        for (zq_wchar &c : wb)
            c &= 0xFF;
        // The iterators covered the characters alone, so the terminator has to be added by hand.
        wa.push_back(0);
        wb.push_back(0);
        EXPECT_EQ(zq_full_wcscoll(ctx, wa.data(), wb.data()), r.expected) << r.why;
    }
    error() = 0;
    // The failure result 0 is also the result for equal texts, so only the error word tells them
    // apart.
    EXPECT_EQ(_vlm_zq_thaismoncoll(ctx, u("A"), -1, u("A"), 1), 0);
    EXPECT_EQ(error(), ZQ_ELENGTHS);
}

TEST_F(ThaiCollation, SortKey)
{
    unsigned char key[300];
    memset(key, 0xEE, sizeof key);
    // The key holds the reordered letters, then two bytes for each mark: a position, one more than
    // the number of letters before the mark, and a mark byte. Two letters come before E8, giving
    // 03 8F and a length of 2 + 2 = 4.
    EXPECT_EQ(_zq_thaismoxfrm(ctx, key, u("\xE0\xA1\xE8"), sizeof key), 4);
    EXPECT_EQ(memcmp(key, "\xA1\xE0\x03\x8F", 4), 0);
    // Padded with zero bytes up to 256.
    for (int i = 4; i < 256; ++i)
        ASSERT_EQ(key[i], 0) << i;
    EXPECT_EQ(key[256], 0xEE);
    // Cut at the size, without terminator.
    memset(key, 0xEE, sizeof key);
    // The result is the full key length even when the size cuts the key, so a caller can find the
    // size it needs; the call with a null key and size 0 does just that.
    EXPECT_EQ(_zq_thaismoxfrm(ctx, key, u("\xE0\xA1\xE8"), 2), 4);
    EXPECT_EQ(memcmp(key, "\xA1\xE0\xEE", 3), 0);
    EXPECT_EQ(_zq_thaismoxfrm(ctx, nullptr, u("\xE0\xA1\xE8"), 0), 4);
    // Two leading vowels in a row, a vowel at the end, the marks 0xED and 0xEE.
    EXPECT_EQ(_zq_thaismoxfrm(ctx, key, u("\xE0\xE1\xA1\xE2"), sizeof key), 4);
    // E0 changes places with E1, which is then used up and does not move past A1. The final E2 has
    // nothing after it and stays.
    EXPECT_EQ(memcmp(key, "\xE1\xE0\xA1\xE2", 4), 0);
    EXPECT_EQ(_zq_thaismoxfrm(ctx, key, u("\xA1\xED\xA2\xEE"), sizeof key), 6);
    EXPECT_EQ(memcmp(key, "\xA1\xA2\x02\x94\x03\x95", 6), 0);
    // The wide transform and the slot give the same key.
    std::vector<zq_wchar> w = {0xE0, 0xA1, 0xE8, 0};
    unsigned char wkey[300];
    EXPECT_EQ(zq_wcsxfrm(ctx, wkey, w.data(), sizeof wkey), 4);
    EXPECT_EQ(memcmp(wkey, "\xA1\xE0\x03\x8F", 4), 0);
    EXPECT_EQ(ctx->coll_mbsxfrm(ctx, wkey, u("\xE0\xA1\xE8"), sizeof wkey), 4);
}

// Keys order as the comparison for well-formed words that differ in their letters or marks.
TEST_F(ThaiCollation, KeysOrderAsTheComparison)
{
    const std::vector<std::string> words = {
        "\xA1", "\xA1\xD2", "\xE0\xA1", "\xE1\xA1", "\xA1\xE8", "\xA1\xE9", "\xE0\xA1\xE8",
        "\xA2", "\xA2\xD2\xA7", "\xE4\xA1\xE8", "\xA1\xD4\xB9", "\xA1\xD5\xE8", "\xA1\xC3",
        "\xA1\xC3\xD0", "\xE0\xA1\xC3", "\xA1\xE8\xA2",
    };
    // Taking all ordered pairs also covers each word against itself and each pair both ways round.
    for (const std::string &a : words)
        for (const std::string &b : words) {
            unsigned char ka[64];
            unsigned char kb[64];
            int32_t la = _zq_thaismoxfrm(ctx, ka, u(a), sizeof ka);
            int32_t lb = _zq_thaismoxfrm(ctx, kb, u(b), sizeof kb);
            // The extra byte takes in the zero padding after the shorter key, so a prefix sorts
            // first: A1 00 is below A1 D2. Position bytes are small too, so in A1 02 8F against A1
            // D2 the letters still decide before the mark.
            int k = memcmp(ka, kb, static_cast<size_t>(std::min(la, lb) + 1));
            // memcmp promises only a sign, while the comparison returns exactly -1, 0 or 1.
            int by_key = k < 0 ? -1 : k > 0 ? 1 : 0;
            EXPECT_EQ(by_key, _zq_thaismocoll(ctx, u(a), u(b))) << a << " vs " << b;
        }
}

// Texts longer than any fixed buffer: marks beyond 512 per string, keys beyond 256 bytes.
TEST_F(ThaiCollation, LongTexts)
{
    std::string a;
    for (int i = 0; i < 1500; ++i)
        a += "\xA1\xE8";
    std::string b = a;
    // The texts now differ in their 1500th mark alone, so a comparison that gave up on marks
    // earlier would call them equal.
    b.back() = '\xE9';
    EXPECT_EQ(_zq_thaismocoll(ctx, u(a), u(b)), -1);
    EXPECT_EQ(_zq_thaismocoll(ctx, u(b), u(a)), 1);
    EXPECT_EQ(_zq_thaismocoll(ctx, u(a), u(a)), 0);
    std::vector<unsigned char> key(4000, 0xEE);
    int32_t n = _zq_thaismoxfrm(ctx, key.data(), u(a), static_cast<int32_t>(key.size()));
    // 1500 letters and 1500 two-byte marks need 4500 bytes; the buffer has 4000, so the key is cut
    // while the full length is returned.
    EXPECT_EQ(n, 1500 + 3000);
    EXPECT_EQ(key[1499], 0xA1);
    EXPECT_EQ(key[1500], 2);
    EXPECT_EQ(key[1501], 0x8F);
    // No position byte is ever zero.
    for (int32_t i = 1500; i < 4000; i += 2)
        ASSERT_NE(key[static_cast<size_t>(i)], 0) << i;
}

TEST_F(ThaiCollation, LocaleQueries)
{
    EXPECT_EQ(zq_IsSpecialLocale(ctx), 1);
    EXPECT_EQ(zq_IsSpecialLocale(nullptr), 0);
    EXPECT_EQ(ctx->coll_mbscoll, _zq_thaismocoll);
    EXPECT_EQ(ctx->coll_mbfscoll, _vlm_zq_thaismoncoll);
    EXPECT_EQ(ctx->coll_mbsxfrm, _zq_thaismoxfrm);
    error() = 0;
    EXPECT_EQ(zq_getpassdirection(ctx, 1), -1);
    EXPECT_EQ(error(), 20);

    // A second locale gives the contrast. It is unloaded here because TearDown releases ctx alone.
    zq_locale *en = nullptr;
    ASSERT_EQ(zq_lc_load(&en, "en_us.8859-1", nullptr, nullptr), 0);
    EXPECT_EQ(zq_IsSpecialLocale(en), 0);
    zq_lc_unload(en);
}

TEST_F(ThaiCollation, CompositeCharacters)
{
    struct row {
        std::string text;
        int32_t expected;
    };
    // In the two-byte rows the last byte sets the answer: E0 A1 gives 2 as A1 does, and A1 E0
    // gives 3 as E0 does.
    const row rows[] = {{"\xE0", 3}, {"\xA1", 2}, {"\xD2", 1}, {"\xE8", 3}, {"\xE0\xA1", 2},
                        {"\xA1\xE0", 3}, {"\xA1\xD2", 1}, {"", 1}};
    for (const row &r : rows) {
        EXPECT_EQ(zq_iscompchar_thai(ctx, u(r.text)), r.expected);
        EXPECT_EQ(zq_iscompchar(ctx, u(r.text)), r.expected);
    }
}

TEST_F(ThaiCollation, Neighbours)
{
    struct row {
        std::string text;
        int32_t whole;
        bool forward;
        std::string out;
    };
    // A consonant is followed by its forms with E0 to E4 in front, then by the next consonant: A1,
    // E0 A1, E1 A1 and so on to E4 A1, then A2. The backward rows walk the same chain in reverse,
    // and a 30 in front is carried over unchanged.
    const row rows[] = {
        {"\x7F", 1, true, "\xA1"},
        {"\xDA", 1, true, "\xDF"},
        {"\x41", 1, true, "\x42"},
        {"\xA1", 1, true, "\xE0\xA1"},
        {"\xE0\xA1", 1, true, "\xE1\xA1"},
        {"\xE4\xA1", 1, true, "\xA2"},
        {"\x30\xA1", 1, true, "\x30\xE0\xA1"},
        {"\xE0", 0, true, "\xFB"},
        {"\x30\xE0", 0, true, "\x30\xFB"},
        {"\xCF", 1, false, "\xE4\xCE"},
        {"\xA1", 1, false, "\x7F"},
        {"\xA2", 1, false, "\xE4\xA1"},
        {"\xE0\xA2", 1, false, "\xA2"},
        {"\xE1\xA2", 1, false, "\xE0\xA2"},
        {"\x30\xA1", 1, false, "\x30\x7F"},
        {"\x30\xA2", 1, false, "\x30\xE4\xA1"},
        {"\xE0", 0, false, ""},
        {"\x30\xE0", 0, false, "\x30"},
        {"\x42", 1, false, "\x41"},
    };
    for (const row &r : rows) {
        unsigned char out[8];
        memset(out, 0xEE, sizeof out);
        int32_t n = r.forward ? zq_nextprimweight(ctx, u(r.text), r.whole, out)
                              : zq_prevprimweight(ctx, u(r.text), r.whole, out);
        // The count leaves out the terminator, and 0 is a valid result for an empty neighbour. The
        // string check after it needs a terminator in out, since the buffer was filled with EE.
        EXPECT_EQ(n, static_cast<int32_t>(r.out.size())) << r.text;
        EXPECT_EQ(std::string(reinterpret_cast<char *>(out)), r.out) << r.text;
    }
    unsigned char out[8];
    error() = 0;
    // A lone leading vowel is refused when whole is 1, though the table accepts the same text with
    // 0.
    EXPECT_EQ(zq_nextprimweight(ctx, u("\xE0"), 1, out), -1);
    EXPECT_EQ(error(), ZQ_EBADARG);
}

} // namespace
