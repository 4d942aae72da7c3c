// The locale objects and character maps the build generates: each loads by name, and for
// every character of its code set the class mask and the case pair found through the trie
// lookups equal the C library's classification and case mapping of the same locale;
// single characters collate in the C library's order; loads are shared.
#include <iconv.h>
#include <locale.h>
#include <wchar.h>
#include <wctype.h>

#include <cerrno>
#include <map>
#include <random>

#include "lc_support.h"
#include "lc_test_util.h"
#include "lc_trie.h"
#include "zq_api.h"
#include "zq_charmap.h"
#include "zq_chars.h"
#include "zq_context.h"

// The C library's newlocale keeps the search path it splits from LOCPATH.
extern "C" __attribute__((visibility("default"), used)) const char *__lsan_default_suppressions()
{
    // Each line is one LeakSanitizer rule. Leaks with a matching function in their stack are
    // dropped, and other leaks are still reported.
    return "leak:__argz_add_sep\n";
}

namespace {

// wc is the character's bytes packed with the first byte highest, not its Unicode value, which is
// ucs. In UTF-8, U+00E9 has the bytes C3 A9, so wc is 0xC3A9 and len is 2.
struct code_char {
    uint32_t wc;
    int len;
    uint32_t ucs;
};

// The characters of a code set as the C library converts them.
std::vector<code_char> characters(const std::string &codeset,
                                  const std::map<uint8_t, uint32_t> &extra)
{
    std::vector<code_char> out;
    // UTF-8 is encoded directly from the code points. Other code sets are found by trying byte
    // sequences on the converter.
    if (codeset == "UTF-8") {
        for (uint32_t u = 0; u <= 0x10FFFF; ++u) {
            // Surrogates are not characters and have no UTF-8 form.
            if (u >= 0xD800 && u <= 0xDFFF)
                continue;
            char buf[4];
            size_t n = 0;
            if (u < 0x80) {
                buf[0] = static_cast<char>(u);
                n = 1;
            } else if (u < 0x800) {
                buf[0] = static_cast<char>(0xC0 | (u >> 6));
                buf[1] = static_cast<char>(0x80 | (u & 0x3F));
                n = 2;
            } else if (u < 0x10000) {
                // U+20AC, for example, gives E2, 82 and AC, which the loop below packs into
                // 0xE282AC.
                buf[0] = static_cast<char>(0xE0 | (u >> 12));
                buf[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
                buf[2] = static_cast<char>(0x80 | (u & 0x3F));
                n = 3;
            } else {
                buf[0] = static_cast<char>(0xF0 | (u >> 18));
                buf[1] = static_cast<char>(0x80 | ((u >> 12) & 0x3F));
                buf[2] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
                buf[3] = static_cast<char>(0x80 | (u & 0x3F));
                n = 4;
            }
            uint32_t wc = 0;
            for (size_t i = 0; i < n; ++i)
                wc = (wc << 8) | static_cast<unsigned char>(buf[i]);
            out.push_back({wc, static_cast<int>(n), u});
        }
        return out;
    }
    // Naming the byte order keeps a byte order mark out of the output, so one character is exactly
    // four bytes.
    iconv_t cd = iconv_open("UTF-32BE", codeset.c_str());
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
    // Prefixes still to be lengthened, starting with the empty one. Each is tried with all 256
    // next bytes, and the result is a character, a longer prefix or a dead end.
    std::vector<std::vector<unsigned char>> todo{{}};
    while (!todo.empty()) {
        std::vector<unsigned char> prefix = todo.back();
        todo.pop_back();
        for (int b = 255; b >= 0; --b) {
            std::vector<unsigned char> seq = prefix;
            seq.push_back(static_cast<unsigned char>(b));
            // Bytes in extra take the value given there and are not shown to the converter.
            if (seq.size() == 1 && extra.count(static_cast<uint8_t>(b)) != 0) {
                out.push_back({static_cast<uint32_t>(b), 1, extra.at(static_cast<uint8_t>(b))});
                continue;
            }
            // Returns the converter to its initial state, so that an attempt that stopped early
            // cannot affect the next one.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            char *in = reinterpret_cast<char *>(seq.data());
            size_t in_left = seq.size();
            unsigned char o[16];
            char *op = reinterpret_cast<char *>(o);
            size_t out_left = sizeof o;
            size_t r = iconv(cd, &in, &in_left, &op, &out_left);
            // Accepts a sequence only if all of it was consumed and exactly one character came
            // out. A sequence that yields two characters gives eight bytes and is not taken.
            if (r != static_cast<size_t>(-1) && in_left == 0 && sizeof o - out_left == 4) {
                uint32_t wc = 0;
                for (unsigned char c : seq)
                    wc = (wc << 8) | c;
                out.push_back({wc, static_cast<int>(seq.size()),
                               (uint32_t{o[0]} << 24) | (uint32_t{o[1]} << 16) |
                                   (uint32_t{o[2]} << 8) | o[3]});
            } else if (r == static_cast<size_t>(-1) && errno == EINVAL && seq.size() < 4) {
                // EINVAL means the input ends inside a character, so the sequence is kept as a
                // prefix; other errors drop it. In EUC-JP the lead byte 0x8F is kept this way and
                // grows into a three-byte character. The length test stops at four bytes, which
                // the callers' four-byte buffers rely on.
                todo.push_back(seq);
            }
        }
    }
    iconv_close(cd);
    return out;
}

struct generated {
    const char *spec;     // the kit's locale specification
    const char *compiled; // the C library's compiled locale
    const char *codeset;  // its converter name
    // Single bytes with a Unicode value set by hand, which goes before the converter's answer.
    // Empty where the converter alone decides.
    std::map<uint8_t, uint32_t> extra;
};

// A test's name from its locale specification, '.' and '-' turned into '_'.
std::string test_name(const ::testing::TestParamInfo<generated> &info)
{
    std::string n = info.param.spec;
    // GoogleTest allows only letters, digits and underscores in the name of a parameterized test.
    for (char &c : n)
        if (c == '.' || c == '-')
            c = '_';
    return n;
}

class GeneratedLocales : public ::testing::TestWithParam<generated> {
protected:
    lc_test::shipped_env env;
};

TEST_P(GeneratedLocales, ClassesAndCaseEqualTheCLibrary)
{
    const generated &g = GetParam();
    zq_locale *ctx = nullptr;
    ASSERT_EQ(zq_lc_load(&ctx, g.spec, nullptr, nullptr), 0) << g.spec;
    ASSERT_EQ(*_zq_ext_errno(ctx), 0);
    // Null if the C library cannot find this compiled locale, so the test needs these locales in
    // place on the machine that runs it.
    locale_t loc = newlocale(LC_ALL_MASK, g.compiled, nullptr);
    ASSERT_NE(loc, nullptr) << g.compiled;
    // The order is part of the check: the name at index k stands for bit k of the class mask, so
    // upper is 1, lower 2, alpha 4 and blank 1024.
    const char *names[] = {"upper", "lower", "alpha", "digit", "space", "cntrl",
                           "punct", "graph", "print", "xdigit", "blank"};
    wctype_t types[11];
    for (int i = 0; i < 11; ++i)
        types[i] = wctype_l(names[i], loc);
    std::vector<code_char> chars = characters(g.codeset, g.extra);
    std::map<uint32_t, uint32_t> by_ucs;
    // If two codes share a Unicode value, emplace keeps the first one met.
    for (const code_char &c : chars)
        by_ucs.emplace(c.ucs, c.wc);
    // Turns the C library's case mapping into a code of this code set. It gives 0 when the
    // character maps to itself and also when the partner is not in the set, as with U+00FF in
    // ISO-8859-1, whose capital is U+0178.
    auto mapped = [&](wint_t from, wint_t to) -> uint32_t {
        if (from == to)
            return 0;
        auto it = by_ucs.find(static_cast<uint32_t>(to));
        return it != by_ucs.end() ? it->second : 0;
    };
    // wcwidth has no variant that takes a locale, so the thread's locale is switched for the loop.
    locale_t old = uselocale(loc);
    size_t mismatches = 0;
    for (const code_char &c : chars) {
        auto wu = static_cast<wint_t>(c.ucs);
        uint16_t mask = 0;
        // For 'A' the set bits are upper, alpha, graph, print and xdigit: 1 + 4 + 128 + 256 + 512
        // = 901. Characters two columns wide get bit 11 as well.
        for (int k = 0; k < 11; ++k)
            if (iswctype_l(wu, types[k], loc))
                mask |= static_cast<uint16_t>(1u << k);
        if (wcwidth(static_cast<wchar_t>(wu)) == 2)
            mask |= 2048;
        uint32_t upper = mapped(wu, towupper_l(wu, loc));
        uint32_t lower = mapped(wu, towlower_l(wu, loc));

        // Unpacks wc again, first byte first: 0xC3A9 with length 2 gives C3 and then A9.
        unsigned char bytes[4];
        for (int i = 0; i < c.len; ++i)
            bytes[i] = static_cast<unsigned char>(c.wc >> (8 * (c.len - 1 - i)));
        int32_t len = 0;
        // The class is looked up by the character's bytes and the case pair by its packed value,
        // so both ways into the trie are tested.
        const unsigned char *cls = zq_mbtree_value(bytes, ctx->ctype_map, &len, ctx);
        const unsigned char *cas = zq_mbtree_wvalue(ctx, c.wc, ctx->case_map);
        uint16_t pair = zq_value16(cas);
        zq_wchar wc = 0;
        // Pair number 0 means no case partner, so both expected mappings must then be 0.
        // zq_full_mbtowc has to return the character's length, except for the null character,
        // where it returns 0.
        bool ok = cls != nullptr && len == c.len && zq_value16(cls) == mask && cas != nullptr &&
                  (pair == 0 ? upper == 0 && lower == 0
                             : ctx->case_pairs[pair].upper == upper &&
                                   ctx->case_pairs[pair].lower == lower) &&
                  zq_full_mbtowc(ctx, &wc, bytes, c.len) == (c.wc == 0 ? 0 : c.len) && wc == c.wc;
        // Details are printed for the first five mismatches only, since the UTF-8 set has over a
        // million characters. The full count is checked after the loop.
        if (!ok && ++mismatches <= 5)
            ADD_FAILURE() << g.spec << ": character " << std::hex << c.wc << " (U+" << c.ucs
                          << ") mask " << zq_value16(cls) << " expected " << mask;
    }
    // The old locale goes back first, because loc must not be freed while the thread is using it.
    uselocale(old);
    EXPECT_EQ(mismatches, 0u);
    freelocale(loc);
    zq_lc_unload(ctx);
}

// Single characters order by their weights as the C library orders them (characters it
// ties may be ordered by code in a block that carries the code-value bit).
int weight_order(const zq_locale *ctx, uint32_t a, uint32_t b)
{
    uint16_t ia = zq_value16(zq_mbtree_wvalue(nullptr, a, ctx->coll_map));
    uint16_t ib = zq_value16(zq_mbtree_wvalue(nullptr, b, ctx->coll_map));
    // The first pass in which the two weights differ decides. Later passes count only after a tie.
    for (int p = 0; p < ctx->coll_passes; ++p) {
        uint16_t wa = ctx->coll_weights[p][ia];
        uint16_t wb = ctx->coll_weights[p][ib];
        // Only the low 14 bits are compared, and a weight of exactly 1 counts as 0.
        uint16_t va = wa == 1 ? 0 : wa & 0x3FFF;
        uint16_t vb = wb == 1 ? 0 : wb & 0x3FFF;
        if (va != vb)
            return va < vb ? -1 : 1;
        // Equal weights with the top bit set fall back to the code values. With 0x8005 for both
        // characters the masked weights tie at 5, and the smaller code comes first.
        if ((wa & 0x8000) != 0 && a != b)
            return a < b ? -1 : 1;
    }
    return 0;
}

// The locales whose collation is weighted (the others order by code or are Thai).
class WeightedCollations : public GeneratedLocales {};

TEST_P(WeightedCollations, SingleCharactersCollateInTheCLibraryOrder)
{
    const generated &g = GetParam();
    zq_locale *ctx = nullptr;
    ASSERT_EQ(zq_lc_load(&ctx, g.spec, nullptr, nullptr), 0);
    ASSERT_EQ(ctx->coll_kind, 1);
    ASSERT_EQ(ctx->code_order, 0);
    locale_t loc = newlocale(LC_ALL_MASK, g.compiled, nullptr);
    ASSERT_NE(loc, nullptr);
    std::vector<code_char> chars = characters(g.codeset, g.extra);
    std::vector<code_char> sample;
    // The fixed seed gives the same sample on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    // The null character is left out because it would make an empty string. Sets of up to 512
    // characters are used whole. Larger ones are thinned to about 400, since the loops below
    // compare every pair: for UTF-8, 1112064 / 400 keeps one character in 2780.
    for (const code_char &c : chars)
        if (c.ucs != 0 && (chars.size() <= 512 || rng() % (chars.size() / 400) == 0))
            sample.push_back(c);
    size_t wrong = 0;
    for (const code_char &a : sample) {
        for (const code_char &b : sample) {
            wchar_t sa[2] = {static_cast<wchar_t>(a.ucs), 0};
            wchar_t sb[2] = {static_cast<wchar_t>(b.ucs), 0};
            int expected = wcscoll_l(sa, sb, loc);
            expected = expected < 0 ? -1 : expected > 0 ? 1 : 0;
            int got = weight_order(ctx, a.wc, b.wc);
            // Where the C library sees a tie, an order by code is accepted too, but only if both
            // characters share one collation index.
            bool ok = got == expected ||
                      (expected == 0 && zq_value16(zq_mbtree_wvalue(nullptr, a.wc, ctx->coll_map)) ==
                                            zq_value16(zq_mbtree_wvalue(nullptr, b.wc, ctx->coll_map)));
            if (!ok && ++wrong <= 5)
                ADD_FAILURE() << std::hex << "U+" << a.ucs << " vs U+" << b.ucs << ": " << got
                              << " expected " << expected;
        }
    }
    EXPECT_EQ(wrong, 0u);
    freelocale(loc);
    zq_lc_unload(ctx);
}

INSTANTIATE_TEST_SUITE_P(
    Shipped, GeneratedLocales,
    ::testing::Values(generated{"en_us.8859-1", "en_US.ISO-8859-1", "ISO-8859-1", {}},
                      generated{"en_us.cp1252", "en_US.CP1252", "CP1252", {}},
                      generated{"en_us.utf8", "en_US.UTF-8", "UTF-8", {}},
                      generated{"ja_jp.ujis", "ja_JP.EUC-JP", "EUC-JP", {}},
                      generated{"th_th.thai620", "th_TH.TIS-620", "TIS-620", {{0xA0, 0xA0}}}),
    test_name);

// The Japanese and Thai locales are left out because they would fail the test's first assertions:
// one has code_order 1, the other coll_kind 2.
INSTANTIATE_TEST_SUITE_P(
    Shipped, WeightedCollations,
    ::testing::Values(generated{"en_us.8859-1", "en_US.ISO-8859-1", "ISO-8859-1", {}},
                      generated{"en_us.cp1252", "en_US.CP1252", "CP1252", {}},
                      generated{"en_us.utf8", "en_US.UTF-8", "UTF-8", {}}),
    test_name);

class Shipped : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without KIT_BUILD_DIR the current directory is the root, so the tests can also be run
        // from inside the build directory.
        const char *build = std::getenv("KIT_BUILD_DIR");
        env.env.set("VELMORTADIR", build != nullptr ? build : ".");
        env.env.set("LVXLOG", "on");
        zq_diag_settings();
    }
    lc_test::isolated_env env;
};

TEST_F(Shipped, DefaultLocaleAndItsConventions)
{
    zq_locale *ctx = nullptr;
    ASSERT_EQ(zq_createlocale_4(&ctx), 0);
    EXPECT_EQ(*_zq_ext_errno(ctx), 0);
    EXPECT_STREQ(ctx->cs_names[0], "8859-1");
    EXPECT_EQ(ctx->single_byte, 1);
    EXPECT_STREQ(ctx->lc_values.decimal_point, ".");
    // Each field holds a largest value: INT32_MAX here and 127 in lc_conv. In the C library's
    // lconv, CHAR_MAX marks a value the locale does not specify.
    EXPECT_EQ(ctx->lc_values.frac_digits, 2147483647);
    EXPECT_EQ(ctx->lc_conv.frac_digits, 127);
    EXPECT_STREQ(ctx->lc_time.d_fmt, "%m/%d/%y");
    EXPECT_STREQ(ctx->lc_time.day[0], "Sunday");
    zq_lc_unload(ctx);
}

TEST_F(Shipped, FormatsErasAndCollationKinds)
{
    zq_locale *us = nullptr;
    zq_locale *ja = nullptr;
    zq_locale *th = nullptr;
    ASSERT_EQ(zq_lc_load(&us, "en_us.utf8", nullptr, nullptr), 0);
    ASSERT_EQ(zq_lc_load(&ja, "ja_jp.ujis", nullptr, nullptr), 0);
    ASSERT_EQ(zq_lc_load(&th, "th_th.thai620", nullptr, nullptr), 0);
    // Directives the formatter lacks are left out with their blank.
    EXPECT_STREQ(us->lc_time.d_t_fmt, "%a %d %b %Y %r");
    EXPECT_EQ(us->case_expansion, 1.5);
    EXPECT_EQ(us->code_order, 0);
    EXPECT_EQ(ja->code_order, 1);
    EXPECT_EQ(th->coll_kind, 2);
    ASSERT_GT(ja->lc_time.era_count, 0);
    EXPECT_EQ(ja->lc_time.eras[0].start_year, 2020);
    // The Buddhist era of 543 BC starts in the astronomical year -542.
    ASSERT_EQ(th->lc_time.era_count, 1);
    EXPECT_EQ(th->lc_time.eras[0].start_year, -542);
    EXPECT_EQ(ja->lc_time.alt_digits_count, 100);
    zq_lc_unload(us);
    zq_lc_unload(ja);
    zq_lc_unload(th);
}

TEST_F(Shipped, TwoLoadsShareOneContextAndTheSecondUnloadFreesIt)
{
    zq_locale *a = nullptr;
    zq_locale *b = nullptr;
    ASSERT_EQ(zq_lc_load(&a, "en_us.utf8", nullptr, nullptr), 0);
    // The name is written in capitals on purpose: spellings that differ only in case must give the
    // same context. Each load still needs an unload of its own.
    ASSERT_EQ(zq_lc_load(&b, "EN_US.UTF8", nullptr, nullptr), 0);
    EXPECT_EQ(a, b);
    // Reads the log afresh at each call and counts the lines that start with the text. The
    // comparison adds 1 or 0.
    auto freed = [&] {
        size_t n = 0;
        for (const std::string &l : lc_test::lines_of(lc_test::read_file(env.log_file())))
            n += l.rfind("freeing locale 0x", 0) == 0;
        return n;
    };
    zq_lc_unload(a);
    EXPECT_EQ(freed(), 0u);
    zq_lc_unload(b);
    EXPECT_EQ(freed(), 1u);
}

TEST_F(Shipped, CharacterMapsHoldEveryCharacter)
{
    struct map_case {
        const char *spec;
        const char *codeset;
        std::map<uint8_t, uint32_t> extra;
    } maps[] = {{"en_us.8859-1", "ISO-8859-1", {}},
                {"en_us.cp1252", "CP1252", {}},
                {"en_us.utf8", "UTF-8", {}},
                {"ja_jp.ujis", "EUC-JP", {}},
                {"th_th.thai620", "TIS-620", {{0xA0, 0xA0}}}};
    for (const map_case &m : maps) {
        zq_charmap *cm = nullptr;
        ASSERT_EQ(zq_cm_load(&cm, m.spec, nullptr, nullptr), 0) << m.spec;
        std::vector<code_char> chars = characters(m.codeset, m.extra);
        size_t wrong = 0;
        for (const code_char &c : chars) {
            unsigned char bytes[4];
            for (int i = 0; i < c.len; ++i)
                bytes[i] = static_cast<unsigned char>(c.wc >> (8 * (c.len - 1 - i)));
            // Adds 1 for each character whose length the map gets wrong, so a bad map leads to one
            // failed check with a total and not to one per character.
            wrong += zq_cm_mblen(cm, bytes, 4) != c.len;
        }
        EXPECT_EQ(wrong, 0u) << m.spec;
        zq_cm_unload(cm);
    }
}

} // namespace
