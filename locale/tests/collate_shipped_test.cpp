// Collation in the locales the kit ships: words order as the C library orders them in the
// same locale wherever each character's weights are single units, sort keys order as the
// comparison does, and in the single-byte locales every byte-level comparator orders every
// pair as the general path.
#include <iconv.h>
#include <locale.h>
#include <wchar.h>

#include <cstring>

#include "lc_test_util.h"
#include "zq_api.h"
#include "zq_collate.h"
#include "zq_context.h"

namespace {

// Words in UTF-8: case pairs, accents, ligatures, punctuation, digits, blanks, prefixes.
const char *const words_utf8[] = {
    "a", "A", "ab", "Ab", "aB", "abc", "abd", "abcd", "b", "B", "ba", "bab", "cab", "Cab",
    "cote", "coté", "côte", "côté", "Côte", "resume", "résumé", "Résumé", "re-sume",
    "re sume", "resumes", "naïve", "naive", "Naive", "zebra", "Zebra", "zèbre", "apple",
    "Apple", "apples", "apple pie", "apple-pie", "applepie", "1", "10", "2", "20", "100",
    "a1", "a10", "a2", "Straße", "strasse", "Strasse", "encyclopædia", "encyclopaedia",
    "Œuvre", "oeuvre", "façade", "facade", "Ångström", "angstrom", "über", "uber", "Uber",
    "ñandu", "nandu", "élan", "elan", "Élan", "x-ray", "xray", "X-ray", "o'clock", "oclock",
    "hello world", "hello, world", "hello.", "hello", "Hello", "HELLO", "€uro", "euro",
    "$5", "5$", "#1", "@home", "home", "_x", "x_", "ÿ", "y", "Y", "þorn", "thorn", "ðe",
    "de", "ø", "o", "Ø", "µ", "mu", "¿qué?", "que", "¡hola!", "hola", "", " ", "  a", "a  ",
};

// The three names must denote the same code set, since the words are converted with one, compared
// by the kit under another and by the C library under the third.
struct shipped {
    const char *spec;     // the kit's locale specification
    const char *compiled; // the C library's compiled locale
    const char *codeset;  // its converter name
};

std::string test_name(const ::testing::TestParamInfo<shipped> &info)
{
    // Dots and hyphens are not allowed in test names, so en_us.8859-1 becomes en_us_8859_1.
    std::string n = info.param.spec;
    for (char &c : n)
        if (c == '.' || c == '-')
            c = '_';
    return n;
}

// A word in one code set: its bytes, its wide form in the kit (bytes read big-endian) and
// in the C library (UCS).
struct word {
    std::string bytes;
    // Ends with a zero unit, added by corpus(), because the wide calls below take no length.
    std::vector<zq_wchar> wide;
    std::wstring ucs;
};

// Converts the whole input or returns false, leaving out untouched on failure. Note that
// iconv_open takes the target first, the reverse of the parameters here.
bool convert(const char *from, const char *to, const std::string &in, std::string &out)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    // Four output bytes for each input byte cover the widest case used, ASCII to UTF-32: one byte
    // in gives four out. The extra 8 keep the buffer non-empty for the empty word.
    std::string buf(in.size() * 4 + 8, '\0');
    char *ip = const_cast<char *>(in.data());
    size_t il = in.size();
    char *op = buf.data();
    size_t ol = buf.size();
    size_t r = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    // Input left over counts as failure as well, so a word is never accepted in part.
    if (r == static_cast<size_t>(-1) || il != 0)
        return false;
    // iconv lowers ol as it writes, so the difference is the number of bytes produced.
    out.assign(buf.data(), buf.size() - ol);
    return true;
}

// Words that the code set cannot express are left out, so the corpus differs by locale: "Œuvre"
// and "€uro" have no form in ISO-8859-1 but do in CP1252.
std::vector<word> corpus(const shipped &s)
{
    std::vector<word> out;
    for (const char *w : words_utf8) {
        word x;
        std::string ucs4;
        if (!convert("UTF-8", s.codeset, w, x.bytes) || !convert("UTF-8", "UTF-32LE", w, ucs4))
            continue;
        // Naming the byte order keeps a byte order mark out of the output, so each group of four
        // bytes is one character. The copy into v reads them in host order, which matches on a
        // little-endian machine.
        for (size_t i = 0; i + 4 <= ucs4.size(); i += 4) {
            uint32_t v = 0;
            memcpy(&v, ucs4.data() + i, 4);
            x.ucs.push_back(static_cast<wchar_t>(v));
        }
        // The kit's wide value of a character is its bytes read big-endian.
        for (wchar_t c : x.ucs) {
            std::string one;
            std::wstring single(1, c);
            // Hands the wchar_t's own memory to iconv as UTF-32LE, which relies on a four-byte
            // little-endian wchar_t.
            std::string in(reinterpret_cast<const char *>(single.data()), sizeof(wchar_t));
            EXPECT_TRUE(convert("UTF-32LE", s.codeset, in, one));
            zq_wchar v = 0;
            for (unsigned char b : one)
                v = (v << 8) | b;
            // For é in UTF-8 the loop goes from 0 to 0xC3 to 0xC3A9; in ISO-8859-1 it is the
            // single byte 0xE9.
            x.wide.push_back(v);
        }
        x.wide.push_back(0);
        out.push_back(std::move(x));
    }
    return out;
}

// wcscoll_l and string::compare promise only a sign, while the kit's results are checked directly
// against -1, 0 and 1, so the former are reduced first.
int sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// True when every pass of the C library's key of each character of the word holds at most
// one weight: such words compare the same way through per-character weights.
bool single_units(const std::wstring &w, locale_t loc)
{
    for (wchar_t c : w) {
        wchar_t s[2] = {c, 0};
        wchar_t key[256];
        size_t n = wcsxfrm_l(key, s, 256, loc);
        // wcsxfrm_l returns the length it needs; at 256 or more the key did not fit and its
        // contents cannot be used, so the word is left out.
        if (n >= 256)
            return false;
        size_t run = 0;
        for (size_t i = 0; i < n; ++i) {
            // The value 1 separates the passes. A key 5 1 7 1 9 never has a run above 1 and
            // passes; 5 6 1 7 reaches 2 in its first pass, as an expanding character can, and
            // fails.
            run = key[i] == 1 ? 0 : run + 1;
            if (run > 1)
                return false;
        }
    }
    return true;
}

class ShippedCollation : public ::testing::TestWithParam<shipped> {
protected:
    void SetUp() override
    {
        ASSERT_EQ(zq_lc_load(&ctx, GetParam().spec, nullptr, nullptr), 0) << GetParam().spec;
        ASSERT_EQ(ctx->coll_kind, 1);
        words = corpus(GetParam());
        // Guards against a corpus emptied by failed conversions, with which the loops over pairs
        // would pass without testing much.
        ASSERT_GT(words.size(), 60u);
    }
    void TearDown() override { zq_lc_unload(ctx); }

    // Constructed before SetUp and destroyed after TearDown, so the environment covers both the
    // load and the unload of ctx.
    lc_test::shipped_env env;
    zq_locale *ctx = nullptr;
    std::vector<word> words;
};

// The pointer is good only while the string lives and is not changed; c_str() supplies the
// terminator that the calls without a length need.
const unsigned char *u(const std::string &s) { return reinterpret_cast<const unsigned char *>(s.c_str()); }

TEST_P(ShippedCollation, WordsOrderAsTheCLibrary)
{
    // The reference order comes from the system's own compiled locale, so the test fails here on a
    // machine where that locale is not installed.
    locale_t loc = newlocale(LC_ALL_MASK, GetParam().compiled, nullptr);
    ASSERT_NE(loc, nullptr);
    std::vector<const word *> simple;
    for (const word &w : words)
        if (single_units(w.ucs, loc))
            simple.push_back(&w);
    ASSERT_GT(simple.size(), 40u);
    // Every mismatch is counted but only the first ten are printed: the counter rises only when a
    // result differs, and the final check still fails on the total.
    size_t wrong = 0;
    for (const word *a : simple) {
        for (const word *b : simple) {
            int expected = sign(wcscoll_l(a->ucs.c_str(), b->ucs.c_str(), loc));
            // The same pair goes through the wide comparison and through the multibyte function
            // set in the locale, so a failure message shows which of the two departs from the C
            // library.
            int wide = zq_full_wcscoll(ctx, a->wide.data(), b->wide.data());
            int slot = ctx->coll_mbscoll(ctx, u(a->bytes), u(b->bytes));
            if ((wide != expected || slot != expected) && ++wrong <= 10)
                ADD_FAILURE() << "'" << a->bytes << "' vs '" << b->bytes << "': wide " << wide
                              << ", slot " << slot << ", C library " << expected;
        }
    }
    EXPECT_EQ(wrong, 0u);
    freelocale(loc);
}

TEST_P(ShippedCollation, SortKeysOrderAsTheComparison)
{
    std::vector<std::string> keys;
    for (const word &w : words) {
        // A null buffer with size 0 only asks for the key's length, which excludes the terminator;
        // the second call must return the same number.
        int32_t n = ctx->coll_mbsxfrm(ctx, nullptr, u(w.bytes), 0);
        ASSERT_GE(n, 0) << w.bytes;
        // Filled with 0xEE so that the zero checked below can only have been written by the call,
        // not left from the allocation.
        std::string key(static_cast<size_t>(n) + 1, '\xEE');
        ASSERT_EQ(ctx->coll_mbsxfrm(ctx, reinterpret_cast<unsigned char *>(key.data()), u(w.bytes),
                                    n + 1),
                  n);
        EXPECT_EQ(key[static_cast<size_t>(n)], '\0');
        // The wide form of a word must need a key of the same length as its bytes do.
        EXPECT_EQ(zq_wcsxfrm(ctx, nullptr, w.wide.data(), 0), n);
        // Drops the terminator, so that the comparison sees only the key.
        key.pop_back();
        keys.push_back(key);
    }
    for (size_t i = 0; i < words.size(); ++i) {
        for (size_t j = 0; j < words.size(); ++j) {
            // std::string compares its characters as unsigned bytes, as memcmp does, so weight
            // bytes of 0x80 and above sort after the lower ones. Equal words must give equal keys,
            // since each word also meets itself.
            int by_key = sign(keys[i].compare(keys[j]));
            int by_coll = ctx->coll_mbscoll(ctx, u(words[i].bytes), u(words[j].bytes));
            EXPECT_EQ(by_key, by_coll) << "'" << words[i].bytes << "' vs '" << words[j].bytes << "'";
        }
    }
}

// Texts longer than the comparisons' inline buffers widen into heap memory.
TEST_P(ShippedCollation, LongTexts)
{
    // Looked up by its UCS form because its bytes differ between the code sets. Repeated 300
    // times, its four characters make a text of 1200.
    const word *accented = nullptr;
    for (const word &w : words)
        if (w.ucs == L"côte")
            accented = &w;
    ASSERT_NE(accented, nullptr);
    std::string a;
    for (int i = 0; i < 300; ++i)
        a += accented->bytes;
    std::string b = a + "a";
    std::string c = a;
    // The final e is one byte in each of the three code sets, so replacing it leaves valid text
    // whose only difference lies in the very last character.
    c.back() = 'f';
    EXPECT_EQ(ctx->coll_mbscoll(ctx, u(a), u(b)), -1);
    EXPECT_EQ(ctx->coll_mbscoll(ctx, u(b), u(a)), 1);
    EXPECT_EQ(ctx->coll_mbscoll(ctx, u(a), u(c)), -1);
    // Calls the general function directly too, since the locale's slot may hold another one.
    EXPECT_EQ(_zq_im_mbscoll(ctx, u(a), u(c)), -1);
    EXPECT_EQ(_zq_im_mbscoll(ctx, u(a), u(a)), 0);
    int32_t n = ctx->coll_mbsxfrm(ctx, nullptr, u(a), 0);
    int32_t m = ctx->coll_mbsxfrm(ctx, nullptr, u(c), 0);
    ASSERT_GT(n, 0);
    std::string ka(static_cast<size_t>(n) + 1, '\0');
    std::string kc(static_cast<size_t>(m) + 1, '\0');
    ASSERT_EQ(ctx->coll_mbsxfrm(ctx, reinterpret_cast<unsigned char *>(ka.data()), u(a), n + 1), n);
    ASSERT_EQ(ctx->coll_mbsxfrm(ctx, reinterpret_cast<unsigned char *>(kc.data()), u(c), m + 1), m);
    EXPECT_LT(ka.compare(kc), 0);
}

// The single-byte locales.
class ShippedSingleByte : public ShippedCollation {};

TEST_P(ShippedSingleByte, ByteComparatorsOrderAsTheGeneralPath)
{
    EXPECT_EQ(ctx->single_byte, 1);
    EXPECT_EQ(ctx->coll_mbscoll, _zq_is_mbscoll_back);
    // Entry k here and entry k of the next table are the same variant, one taking lengths and the
    // other reading up to the terminator, so the two lists must keep the same order.
    zq_mbfscoll_fn fns[] = {_vlm_zq_is_mbfscoll_back, _vlm_zq_is_mbfscoll_exp,
                            _vlm_zq_is_mbfscoll_elem, _vlm_zq_is_mbfscoll_exp_elem};
    zq_mbscoll_fn terminated[] = {_zq_is_mbscoll_back, _zq_is_mbscoll_exp, _zq_is_mbscoll_elem,
                                  _zq_is_mbscoll_exp_elem};
    for (const word &a : words) {
        for (const word &b : words) {
            // The length -1 means up to the terminator. This one result is the reference for all
            // eight calls that follow.
            int general = _vlm_zq_im_mbfscoll(ctx, u(a.bytes), -1, u(b.bytes), -1);
            for (int k = 0; k < 4; ++k) {
                EXPECT_EQ(fns[k](ctx, u(a.bytes), static_cast<int32_t>(a.bytes.size()), u(b.bytes),
                                 static_cast<int32_t>(b.bytes.size())),
                          general)
                    << k << " '" << a.bytes << "' vs '" << b.bytes << "'";
                EXPECT_EQ(terminated[k](ctx, u(a.bytes), u(b.bytes)), general) << k;
            }
        }
    }
}

// The primary key of a text: its sort key up to the first pass separator.
std::string primary_key(zq_locale *ctx, const std::string &text)
{
    unsigned char key[512];
    int32_t n = zq_full_mbsxfrm(ctx, key, u(text), sizeof key);
    EXPECT_GE(n, 0);
    // A length of 512 or more would mean that the key was cut and the primary part might be
    // incomplete.
    EXPECT_LT(n, 512);
    // A negative length is taken as 0, because converted to size_t it would become a huge count.
    std::string k(reinterpret_cast<char *>(key), static_cast<size_t>(n < 0 ? 0 : n));
    // If there is no separator, find returns npos and the whole key is kept. A character ignored
    // on the first pass gives an empty primary key.
    return k.substr(0, k.find('\x01'));
}

// The neighbour in primary order is the nearest character by primary key among all the
// characters of the code set.
TEST_P(ShippedSingleByte, NeighboursAreTheNearestCharacters)
{
    // Indexed by byte value. Entry 0 stays empty, as a zero byte would end the text, and the
    // search below skips empty keys.
    std::vector<std::string> keys(256);
    for (int c = 1; c < 256; ++c)
        keys[static_cast<size_t>(c)] = primary_key(ctx, std::string(1, static_cast<char>(c)));
    for (const char *text : {"a", "m", "Z", "0", "\xE9"}) {
        std::string mine = primary_key(ctx, text);
        for (bool forward : {true, false}) {
            std::string best;
            bool found = false;
            for (int c = 1; c < 256; ++c) {
                const std::string &k = keys[static_cast<size_t>(c)];
                // The strict comparison passes over characters that share the primary key, such as
                // the other case of the same letter, so the neighbour always has a different
                // primary weight.
                if (k.empty() || (forward ? k <= mine : k >= mine))
                    continue;
                if (!found || (forward ? k < best : k > best)) {
                    best = k;
                    found = true;
                }
            }
            // Zeroed so that the single byte written is followed by a terminator when out is read
            // as a string.
            unsigned char out[16] = {};
            int32_t n = forward ? zq_nextprimweight(ctx, u(text), 1, out)
                                : zq_prevprimweight(ctx, u(text), 1, out);
            ASSERT_TRUE(found) << text;
            ASSERT_EQ(n, 1) << text << (forward ? " next" : " prev");
            // Compares primary keys and not the characters themselves, because several characters
            // can share the nearest key and any of them is a right answer.
            EXPECT_EQ(primary_key(ctx, reinterpret_cast<char *>(out)), best)
                << text << (forward ? " next" : " prev");
        }
    }
}

// Each row pairs the kit's name with the C library's and the converter's for one code set; a wrong
// pairing would show up as ordering failures.
INSTANTIATE_TEST_SUITE_P(
    Shipped, ShippedCollation,
    ::testing::Values(shipped{"en_us.8859-1", "en_US.ISO-8859-1", "ISO-8859-1"},
                      shipped{"en_us.cp1252", "en_US.CP1252", "CP1252"},
                      shipped{"en_us.utf8", "en_US.UTF-8", "UTF-8"}),
    test_name);
// UTF-8 is left out, since this suite asserts single_byte and runs the byte-level comparators. The
// class inherits only the fixture, so the tests of the base suite are not repeated here.
INSTANTIATE_TEST_SUITE_P(
    Shipped, ShippedSingleByte,
    ::testing::Values(shipped{"en_us.8859-1", "en_US.ISO-8859-1", "ISO-8859-1"},
                      shipped{"en_us.cp1252", "en_US.CP1252", "CP1252"}),
    test_name);

} // namespace
