// Symbolic character names over a small character map: single names (two for one
// character, names with '<' and '\'), j0000-style ranges with one template in two ranges,
// names to bytes and wide values and back, the list of a character's names, and the errors:
// unknown names, bad syntax, invalid input and output that does not fit.
#include <cstring>

#include "lc_test_util.h"
#include "zq_api.h"
#include "zq_charmap.h"
#include "zq_charsyms.h"

namespace {

const unsigned char *u(const char *s) { return reinterpret_cast<const unsigned char *>(s); }

class CharSymbols : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char *build = std::getenv("KIT_BUILD_DIR");
        env.env.set("VELMORTADIR", build != nullptr ? build : ".");
        ASSERT_EQ(zq_cm_load(&cm, "symbols.cmo", nullptr,
                             (lc_test::fixtures() / "charmap").string().c_str()),
                  0);
    }
    void TearDown() override { zq_cm_unload(cm); }
    int32_t &err() { return *_zq_ext_errno(reinterpret_cast<zq_locale *>(cm)); }

    // The names of n bytes of text (n <= 0: up to the terminator).
    std::string names(const char *bytes, int32_t n, int32_t *result = nullptr)
    {
        char out[256];
        memset(out, 'Z', sizeof out);
        const unsigned char *cur = u(bytes);
        int32_t r = zq_mbstosyms(cm, out, sizeof out, &cur, n);
        if (result != nullptr)
            *result = r;
        return out;
    }

    lc_test::isolated_env env;
    zq_charmap *cm = nullptr;
};

TEST_F(CharSymbols, CharactersToNamesAndBack)
{
    struct row {
        const char *why;
        const char *bytes;
        const char *text;
    } rows[] = {
        {"the later of two names wins", "A", "<letter-A>"},
        {"two characters", "AB", "<letter-A><B>"},
        {"first of a range", "\x30\x21", "<j0101>"},
        {"second of a range", "\x30\x22", "<j0102>"},
        {"last of a range", "\x30\x7E", "<j0194>"},
        {"the template's second range", "\x31\x22", "<j0501>"},
        {"a one-digit template", "\x32\x23", "<kanji3>"},
        {"'<' is escaped", "<", "<less\\<than>"},
        {"'\\' is escaped", "\\", "<back\\\\slash>"},
        {"a name ending in digits", "X", "<x12>"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        auto n = static_cast<int32_t>(strlen(r.bytes));
        int32_t result = 0;
        EXPECT_EQ(names(r.bytes, n, &result), r.text);
        // The result counts the terminator: "<letter-A>" has 10 characters and gives 11. In a
        // range the number moves with the last byte: j0101 ends in 0x21, so j0194 ends in 0x21 +
        // 93 = 0x7E.
        EXPECT_EQ(result, static_cast<int32_t>(strlen(r.text)) + 1);
        EXPECT_EQ(names(r.bytes, 0), r.text);

        // Back: the bytes and the terminator of the map's shortest character.
        unsigned char bytes[16];
        memset(bytes, 0xEE, sizeof bytes);
        const char *cur = r.text;
        // One zero byte ends the text after a two-byte character as well, so 0x30 0x21 gives 3.
        // The 0xEE fill shows that the zero was written, and the comparison below includes it.
        EXPECT_EQ(zq_symstombs(cm, bytes, sizeof bytes, &cur), n + 1);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(bytes), static_cast<size_t>(n) + 1),
                  std::string(r.bytes, static_cast<size_t>(n) + 1));
        EXPECT_EQ(*cur, '\0');
        EXPECT_EQ(err(), 0);
    }
}

TEST_F(CharSymbols, NamesToWideValues)
{
    zq_wchar w[4] = {9, 9, 9, 9};
    const char *cur = "<A><j0102><back\\\\slash>";
    // Three characters and the closing zero make 4, and the 9s show that the zero was written. The
    // wide value of a two-byte character holds its bytes in order, 0x30 0x22 as 0x3022.
    EXPECT_EQ(zq_symstowcs(cm, w, 4, &cur), 4);
    EXPECT_EQ(w[0], 0x41u);
    EXPECT_EQ(w[1], 0x3022u);
    EXPECT_EQ(w[2], 0x5Cu);
    EXPECT_EQ(w[3], 0u);

    char out[64];
    const zq_wchar in[] = {0x41, 0x3022, 0};
    const zq_wchar *wc = in;
    // The names have 10 and 7 characters, and the terminator makes 18. The cursor stops on the
    // zero element, not after it. Empty input gives 0 instead of 1, though the terminator is
    // written.
    EXPECT_EQ(zq_wcstosyms(cm, out, sizeof out, &wc, 0), 18);
    EXPECT_STREQ(out, "<letter-A><j0102>");
    EXPECT_EQ(wc, in + 2);
    const zq_wchar empty[] = {0};
    wc = empty;
    memset(out, 'Z', sizeof out);
    EXPECT_EQ(zq_wcstosyms(cm, out, sizeof out, &wc, 0), 0);
    EXPECT_STREQ(out, "");
}

TEST_F(CharSymbols, UnknownNamesAndBadSyntaxStopTheText)
{
    struct row {
        const char *why;
        const char *text;
        // Serves as an index into both the bytes and the wide values, because the symbols before a
        // failing one in these rows are one byte long.
        size_t written; // bytes before the failing symbol
    } rows[] = {
        {"past the range", "<A><j0195>", 1},
        {"digits of another width", "<j102>", 0},
        {"no range for the template", "<x13>", 0},
        {"no such name", "<B><nothing>", 1},
        {"no closing bracket", "<A", 0},
        {"text outside brackets", "A", 0},
        {"a name over 70 characters",
         "<aaaaaaaaaabbbbbbbbbbccccccccccddddddddddeeeeeeeeeeffffffffffgggggggggghh>", 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        unsigned char bytes[16];
        memset(bytes, 0xEE, sizeof bytes);
        const char *cur = r.text;
        err() = 0;
        EXPECT_EQ(zq_symstombs(cm, bytes, sizeof bytes, &cur), -1);
        EXPECT_EQ(err(), 0);            // the error word is left alone
        EXPECT_EQ(bytes[r.written], 0); // terminated at the failing symbol
        zq_wchar w[8];
        cur = r.text;
        EXPECT_EQ(zq_symstowcs(cm, w, 8, &cur), -1);
        EXPECT_EQ(w[r.written], 0u);
    }
    // No room: error 9.
    unsigned char two[2];
    // Two bytes and the terminator need 3, one more than there is; below, a wide value and its
    // zero need 2. This direction reports ZQ_EBADARG, where names that do not fit give ZQ_E2BIG.
    const char *cur = "<j0102>";
    EXPECT_EQ(zq_symstombs(cm, two, 2, &cur), -1);
    EXPECT_EQ(err(), ZQ_EBADARG);
    err() = 0;
    zq_wchar w1[1];
    cur = "<A>";
    EXPECT_EQ(zq_symstowcs(cm, w1, 1, &cur), -1);
    EXPECT_EQ(err(), ZQ_EBADARG);
}

TEST_F(CharSymbols, InvalidInputAndOutputThatDoesNotFit)
{
    // The same bad byte gives ZQ_ENOSYMBOL in terminated input and ZQ_EILSEQ in counted input. In
    // the last row the count of 2 cuts 0x30 0x21 after its first byte. The names before the bad
    // character stay, terminated, and the cursor rests on it.
    struct row {
        const char *why;
        const char *bytes;
        int32_t n;
        int32_t error;
        size_t stop; // where the cursor stays
        const char *text;
    } rows[] = {
        {"not a character, terminated input", "A\x7F", 0, ZQ_ENOSYMBOL, 1, "<letter-A>"},
        {"not a character, counted input", "A\x7F", 2, ZQ_EILSEQ, 1, "<letter-A>"},
        {"incomplete within the count", "A\x30\x21", 2, ZQ_EINVAL, 1, "<letter-A>"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        char out[64];
        const unsigned char *cur = u(r.bytes);
        err() = 0;
        EXPECT_EQ(zq_mbstosyms(cm, out, sizeof out, &cur, r.n), -1);
        EXPECT_EQ(err(), r.error);
        EXPECT_EQ(cur, u(r.bytes) + r.stop);
        EXPECT_STREQ(out, r.text);
    }
    // Room for the first name only: it is written, and the cut is reported.
    char out[12];
    // "<letter-A>" and its terminator take 11 of the 12 bytes, and "<B>" would need 3 more. No
    // part of the second name is written, so the last byte keeps its 'Z'.
    memset(out, 'Z', sizeof out);
    const unsigned char *text = u("AB");
    const unsigned char *cur = text;
    err() = 0;
    EXPECT_EQ(zq_mbstosyms(cm, out, sizeof out, &cur, 0), -1);
    EXPECT_EQ(err(), ZQ_E2BIG);
    EXPECT_STREQ(out, "<letter-A>");
    EXPECT_EQ(cur, text + 1);
    EXPECT_EQ(out[11], 'Z');
    // A later error is still found after the cut.
    const unsigned char *bad = u("AB\x7F");
    cur = bad;
    // Reading goes on after the cut without writing, so 0x7F is still met: its error is reported
    // instead of ZQ_E2BIG, and the cursor rests on it, past the unwritten B.
    EXPECT_EQ(zq_mbstosyms(cm, out, sizeof out, &cur, 0), -1);
    EXPECT_EQ(err(), ZQ_ENOSYMBOL);
    EXPECT_EQ(cur, bad + 2);

    const zq_wchar in[] = {0x41, 0x42, 0};
    const zq_wchar *wc = in;
    EXPECT_EQ(zq_wcstosyms(cm, out, sizeof out, &wc, 0), -1);
    EXPECT_EQ(err(), ZQ_E2BIG);
    EXPECT_EQ(wc, in + 1);
}

TEST_F(CharSymbols, EveryNameOfACharacter)
{
    // The call takes a flat pointer and puts the names ZQ_SYM_SLOT_SIZE bytes apart. Null with 0
    // slots just counts. With fewer slots than names the result is still the full count, and the
    // slots beyond stay untouched. The name that zq_mbstosyms picks comes first.
    char slots[3][ZQ_SYM_SLOT_SIZE];
    memset(slots, 'Z', sizeof slots);
    EXPECT_EQ(zq_mbtosymlist(cm, nullptr, 0, u("A"), 1), 2);
    EXPECT_EQ(zq_mbtosymlist(cm, slots[0], 1, u("A"), 1), 2);
    EXPECT_STREQ(slots[0], "<letter-A>");
    EXPECT_EQ(slots[1][0], 'Z');
    EXPECT_EQ(zq_mbtosymlist(cm, slots[0], 3, u("A"), 1), 2);
    EXPECT_STREQ(slots[1], "<A>");
    EXPECT_EQ(zq_mbtosymlist(cm, slots[0], 3, u("\x31\x21"), 2), 1);
    EXPECT_STREQ(slots[0], "<j0500>");

    // Null is refused once the slot count is above 0. The two calls after it pass a first byte
    // without its second, then a byte that is no character, and each has its own error.
    EXPECT_EQ(zq_mbtosymlist(cm, nullptr, 1, u("A"), 1), -1);
    EXPECT_EQ(err(), ZQ_EBADARG);
    err() = 0;
    EXPECT_EQ(zq_mbtosymlist(cm, slots[0], 3, u("\x30\x21"), 1), -1);
    EXPECT_EQ(err(), ZQ_EINVAL);
    err() = 0;
    EXPECT_EQ(zq_mbtosymlist(cm, slots[0], 3, u("\x7F"), 1), -1);
    EXPECT_EQ(err(), ZQ_EILSEQ);
}

} // namespace
