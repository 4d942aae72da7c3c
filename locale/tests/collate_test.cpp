// Collation of hand-made single-byte locales: every comparison row is checked through the
// wide comparison, the general multibyte comparison, the context's chosen slots and the
// order of the sort keys, so the byte-level comparators, the walker and the transform must
// all agree on prefixes, ignorables, code-value ties, backward passes, elements and
// expansions.  Also the key layout, the code-value comparisons and the argument errors.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "lc_test_util.h"
#include "zq_api.h"
#include "zq_collate.h"
#include "zq_context.h"

namespace {

// Reads the characters as unsigned bytes without copying them, so the result lives only as long as
// the string behind it.
const unsigned char *u(const char *s) { return reinterpret_cast<const unsigned char *>(s); }

// Each byte becomes one wide character of the same value. The loop variable is unsigned so that
// "\xE6" gives 0xE6 and not a sign-extended 0xFFFFFFE6.
std::vector<zq_wchar> wide(const std::string &s)
{
    std::vector<zq_wchar> w;
    for (unsigned char c : s)
        w.push_back(c);
    // The vector carries its own terminator, because the callers pass data() to functions that
    // look for a closing 0.
    w.push_back(0);
    return w;
}

// Reduces a memcmp result to -1, 0 or 1, since memcmp promises only the sign of its value.
int sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// A collation of single-byte characters: each listed byte gets its own collation index
// with the weights given (one per pass); index 0 (every unlisted byte in the byte paths)
// is ignorable.  Expansion references are 0x4000 | entry.
struct coll_spec {
    // One entry per pass, 1 for forward and 2 for backward; the number of entries sets the number
    // of passes for the whole locale.
    std::vector<int> flags;
    // The position decides the collation index: the first entry gets index 1, the next one 2. A
    // weight with bit 0x8000 breaks ties by character code.
    std::vector<std::pair<unsigned char, std::vector<uint16_t>>> chars;
    // Multi-character elements; their indexes continue after the last single character.
    std::vector<std::pair<std::string, std::vector<uint16_t>>> elements;
    // The position in this list is the entry number that a 0x4000 weight refers to, so reordering
    // it changes what existing references mean.
    std::vector<std::string> expansions;
    // Written as the first number of the collation header; 1 makes the loaded locale compare by
    // code.
    int mode = 0;
};

// How the weights are spelled: the white space before each weight, what ends each index's
// weights, lower-case hexadecimal digits.
struct weight_spelling {
    const char *before = " ";
    const char *after_index = "\n";
    bool lower = false;
};

// The locale object text of a spec: the fixture's CTYPE (every byte a character) and the
// collation section built from the spec.
std::string locale_text(const coll_spec &c, const weight_spelling &spelling = {})
{
    // Everything in the fixture before its collation section is kept as it is, and a new collation
    // section is appended in its place.
    std::string base = lc_test::read_file(lc_test::fixtures() / "locale" / "coll.lco");
    std::string out = base.substr(0, base.find("### LC_COLLATE"));
    char buf[64];
    out += "### LC_COLLATE\nas_specified\n1 1 1\n0000\n1 1\n";
    std::map<unsigned char, int> index;
    // Indexes start at 1 because 0 stands for bytes without an entry. If a byte were listed twice,
    // the later position would win here.
    for (size_t i = 0; i < c.chars.size(); ++i)
        index[c.chars[i].first] = static_cast<int>(i) + 1;
    out += "0000100104 ";
    // The map walks the bytes in ascending order, whatever their order in the spec. Here 'a' gives
    // "6100100104 ".
    for (auto &[b, i] : index) {
        snprintf(buf, sizeof buf, "%02X00100104 ", b);
        out += buf;
    }
    out += "00000000";
    // The second group ties each byte to its index in four hexadecimal digits: 'a' with index 1
    // gives "610010010001 ".
    for (auto &[b, i] : index) {
        snprintf(buf, sizeof buf, "%02X001001%04X ", b, i);
        out += buf;
    }
    out += "00000000\n";
    size_t passes = c.flags.size();
    // The largest real weight goes into the header. It never falls below 2, even when the spec
    // uses smaller weights only.
    uint32_t max_weight = 2;
    // Expansion references are skipped because their low bits hold an entry number, not a weight.
    // The mask drops the code-value bit, so 0x8000 | 50 counts as 50.
    auto note = [&](const std::vector<uint16_t> &w) {
        for (uint16_t v : w)
            if ((v & 0x4000) == 0 && (v & 0x3FFF) > max_weight)
                max_weight = v & 0x3FFF;
    };
    for (auto &ch : c.chars)
        note(ch.second);
    for (auto &e : c.elements)
        note(e.second);
    // Index 0 is not counted. The "elem" locale has 22 single characters and one element, so its
    // highest index is 23.
    size_t max_index = c.chars.size() + c.elements.size();
    // The order of the fields is mode, highest index, passes, elements, expansions, highest
    // weight. For "elem" the line reads "0 23 2 1 0 60".
    snprintf(buf, sizeof buf, "%d %zu %zu %zu %zu %u\n", c.mode, max_index, passes,
             c.elements.size(), c.expansions.size(), max_weight);
    out += buf;
    // The flags stand side by side in four digits each with nothing between them, so {1, 2}
    // becomes "00010002".
    for (int f : c.flags) {
        snprintf(buf, sizeof buf, "%04X", f);
        out += buf;
    }
    out += "\n";
    for (size_t e = 0; e < c.elements.size(); ++e) {
        // The length and the four-digit index are written together. In "elem", "ch" has length 2
        // and index 23, which gives " 20017 00000063 00000068".
        snprintf(buf, sizeof buf, " %zX%04zX", c.elements[e].first.size(), c.chars.size() + 1 + e);
        out += buf;
        for (unsigned char ch : c.elements[e].first) {
            snprintf(buf, sizeof buf, " %08X", ch);
            out += buf;
        }
        out += "\n";
    }
    // Expansions are written without an index, since their line order alone numbers them. The
    // entry "ae" becomes " 2 00000061 00000065".
    for (const std::string &x : c.expansions) {
        snprintf(buf, sizeof buf, " %zX", x.size());
        out += buf;
        for (unsigned char ch : x) {
            snprintf(buf, sizeof buf, " %08X", ch);
            out += buf;
        }
        out += "\n";
    }
    // Writes the weights of one index, exactly one per pass. Passes the spec leaves out get 1, the
    // ignorable weight, and surplus weights are dropped.
    auto weights = [&](const std::vector<uint16_t> &w) {
        for (size_t p = 0; p < passes; ++p) {
            snprintf(buf, sizeof buf, spelling.lower ? "%s%04x" : "%s%04X", spelling.before,
                     p < w.size() ? w[p] : 1);
            out += buf;
        }
        out += spelling.after_index;
    };
    // The rows carry no index of their own, so they must follow index order: first index 0,
    // ignorable on every pass, then the characters, then the elements.
    weights(std::vector<uint16_t>(passes, 1));
    for (auto &ch : c.chars)
        weights(ch.second);
    for (auto &e : c.elements)
        weights(e.second);
    return out;
}

// The letters of the test locales: a < b < c < ... on pass 1, capitals equal to their small
// letters on pass 1 and after them on pass 2, '-' ignorable, x and y one weight ordered by
// code on pass 1, q and r one weight without the code bit.
std::vector<std::pair<unsigned char, std::vector<uint16_t>>> letters(size_t passes)
{
    std::vector<std::pair<unsigned char, std::vector<uint16_t>>> out;
    // Fits a weight pair to the number of passes: with three passes {10, 2} becomes {10, 2, 2}, so
    // the third pass sees no difference between letters.
    auto w = [&](uint16_t p1, uint16_t p2) {
        std::vector<uint16_t> v{p1, p2};
        v.resize(passes, 2);
        return v;
    };
    // Steps of 2 leave a free weight between neighbouring letters. With a = 10, b = 12, c = 14 and
    // d = 16, the element "ch" can take 15.
    uint16_t k = 10;
    for (unsigned char c : std::string("abcdefgh")) {
        out.push_back({c, w(k, 2)});
        // The capital is 32 below the small letter in ASCII. It shares the pass 1 weight and
        // differs only by 3 against 2 on pass 2.
        out.push_back({static_cast<unsigned char>(c - 32), w(k, 3)});
        k += 2;
    }
    out.push_back({'q', w(40, 2)});
    out.push_back({'r', w(40, 2)});
    // Both have weight 50 on pass 1, and bit 0x8000 asks for the character codes to settle the
    // tie.
    out.push_back({'x', w(0x8000 | 50, 2)});
    out.push_back({'y', w(0x8000 | 50, 2)});
    out.push_back({'z', w(60, 2)});
    out.push_back({'-', std::vector<uint16_t>(passes, 1)});
    return out;
}

// The name serves both as the key of the loaded context and as the stem of the locale file's name.
struct named_spec {
    const char *name;
    coll_spec spec;
};

// Builds the locales step by step, each later one reusing the parts of an earlier one, so a change
// to exp or elem also changes those derived from it.
std::vector<named_spec> specs()
{
    std::vector<named_spec> v;
    v.push_back({"plain", {{1, 1}, letters(2), {}, {}}});
    v.push_back({"backward", {{1, 2}, letters(2), {}, {}}});
    coll_spec exp{{1, 1}, letters(2), {}, {"ae"}};
    // 0x4000 with entry 0 on both passes makes 0xE6 weigh as the "ae" of the expansion list.
    exp.chars.push_back({0xE6, {0x4000, 0x4000}});
    v.push_back({"exp", exp});
    coll_spec elem{{1, 1}, letters(2), {{"ch", {15, 2}}}, {}};
    v.push_back({"elem", elem});
    coll_spec both = exp;
    both.elements = elem.elements;
    v.push_back({"exp_elem", both});
    coll_spec back_exp = both;
    // The backward second pass is the only difference from "exp_elem", and it is what takes this
    // locale to the general comparison.
    back_exp.flags = {1, 2};
    v.push_back({"back_exp_elem", back_exp});
    v.push_back({"three", {{1, 1, 1}, letters(3), {}, {}}});
    return v;
}

class Collation : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char *build = std::getenv("KIT_BUILD_DIR");
        // The temporary directory comes first in the search path, so the files written below are
        // found there.
        env.env.set("ZQ_PATH", env.dir.str() + ";" + (build != nullptr ? build : ".") + "/lvx/cm3");
        // Cleared so that locale settings inherited from the shell cannot influence the test.
        for (const char *v : {"ZQ_ALL", "ZQ_CTYPE", "ZQ_COLLATE", "ZQ_LANG"})
            env.env.unset(v);
        for (named_spec &s : specs()) {
            std::string file = std::string(s.name) + ".lco";
            std::FILE *f = std::fopen((env.dir.path() / file).c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::string text = locale_text(s.spec);
            std::fwrite(text.data(), 1, text.size(), f);
            // The file must be closed before the locale is loaded, or buffered text might not have
            // reached it yet.
            std::fclose(f);
            zq_locale *ctx = nullptr;
            ASSERT_EQ(zq_create_null_locale_4(&ctx), 0);
            // Both categories come from the same file, because its text holds the character types
            // as well as the collation.
            for (int32_t cat : {ZQ_LC_CTYPE, ZQ_LC_COLLATE}) {
                char *r = zq_setlocale_4(ctx, cat, file.c_str());
                ASSERT_NE(r, nullptr) << s.name << " error " << *_zq_ext_errno(ctx);
                // The returned name belongs to the caller and has to be released.
                zq_destroystring(r);
            }
            // From here on the map owns the context, and TearDown unloads it.
            ctxs[s.name] = ctx;
        }
    }
    void TearDown() override
    {
        for (auto &[n, c] : ctxs)
            zq_lc_unload(c);
    }
    // An unknown name throws instead of adding a null context to the map, as operator[] would.
    zq_locale *ctx(const std::string &name) { return ctxs.at(name); }

    lc_test::isolated_env env;
    std::map<std::string, zq_locale *> ctxs;
};

// The order of two strings through every path, and through their sort keys.
void expect_order(zq_locale *ctx, const std::string &a, const std::string &b, int expected,
                  const std::string &where)
{
    std::vector<zq_wchar> wa = wide(a);
    std::vector<zq_wchar> wb = wide(b);
    *_zq_ext_errno(ctx) = 0;
    // These comparisons must return exactly -1, 0 or 1; a value with merely the right sign fails.
    EXPECT_EQ(zq_full_wcscoll(ctx, wa.data(), wb.data()), expected) << where;
    EXPECT_EQ(_zq_im_mbscoll(ctx, u(a.c_str()), u(b.c_str())), expected) << where;
    EXPECT_EQ(ctx->coll_mbscoll(ctx, u(a.c_str()), u(b.c_str())), expected) << where;
    EXPECT_EQ(ctx->coll_mbfscoll(ctx, u(a.c_str()), static_cast<int32_t>(a.size()),
                                 u(b.c_str()), static_cast<int32_t>(b.size())),
              expected)
        << where;
    // A failed comparison also returns 0, so the error word is what tells an error from true
    // equality.
    EXPECT_EQ(*_zq_ext_errno(ctx), 0) << where;
    unsigned char ka[256];
    unsigned char kb[256];
    // The returned length leaves out the terminator. It must therefore stay below 256 for the
    // terminator to be in the buffer too.
    int32_t la = ctx->coll_mbsxfrm(ctx, ka, u(a.c_str()), sizeof ka);
    int32_t lb = ctx->coll_mbsxfrm(ctx, kb, u(b.c_str()), sizeof kb);
    ASSERT_GE(la, 0) << where;
    ASSERT_GE(lb, 0) << where;
    ASSERT_LT(la, 256);
    ASSERT_LT(lb, 256);
    // One byte more than the shorter key takes in its terminator. With lengths 3 and 5, four bytes
    // are compared, and the 0 sorts below the longer key's nonzero byte, so a prefix comes first.
    int k = memcmp(ka, kb, static_cast<size_t>(std::min(la, lb) + 1));
    EXPECT_EQ(sign(k), expected) << where << ": key order";
}

struct order_row {
    const char *locale;
    const char *a;
    const char *b;
    int expected;
    const char *why;
};

TEST_F(Collation, OrderAgreesOnEveryPathAndInTheKeys)
{
    // On pass 2 "aB" weighs 2 3 and "Ab" weighs 3 2: forward, 2 < 3 gives -1, while backward
    // starts at the end and 3 > 2 gives 1. Literals such as "\xE6" "b" are split because b would
    // otherwise be read as another hexadecimal digit.
    const order_row rows[] = {
        {"plain", "", "", 0, "two empty strings"},
        {"plain", "", "a", -1, "empty before any weighted string"},
        {"plain", "", "--", 0, "only ignorables equal the empty string"},
        {"plain", "ab", "abc", -1, "a prefix is smaller"},
        {"plain", "abc", "ab", 1, "a prefix is smaller"},
        {"plain", "a-b", "ab", 0, "ignorables are skipped on every pass"},
        {"plain", "Ab", "ab", 1, "capitals after small letters on pass 2"},
        {"plain", "Ab", "ac", -1, "pass 1 decides before pass 2"},
        {"plain", "aB", "Ab", -1, "pass 2 forward: the first difference decides"},
        {"plain", "x", "y", -1, "code-value bit: x before y"},
        {"plain", "yb", "xc", 1, "code-value tie decided on pass 1"},
        {"plain", "q", "r", 0, "equal weight without the code bit"},
        {"plain", "xa", "z", -1, "weights compare by value"},
        {"backward", "aB", "Ab", 1, "pass 2 backward: the last difference decides"},
        {"backward", "Ab", "ab", 1, "backward pass, one difference"},
        {"backward", "x", "y", -1, "code-value bit on a forward pass"},
        {"exp", "\xE6", "ae", 0, "an expansion weighs as its characters"},
        {"exp", "\xE6", "af", -1, "expansion against a later letter"},
        {"exp", "b", "\xE6", 1, "expansion starts with a"},
        {"exp", "\xE6" "b", "aeb", 0, "expansion inside a string"},
        {"elem", "ch", "cz", 1, "an element has its own weight, after c with anything"},
        {"elem", "ch", "d", -1, "the element lies between c and d"},
        {"elem", "ch", "ca", 1, "the element is not c followed by h"},
        {"elem", "c", "ch", -1, "an incomplete element is weighed as characters"},
        {"elem", "achb", "ad", -1, "element inside a string"},
        {"exp_elem", "\xE6" "ch", "aech", 0, "expansion and element together"},
        {"exp_elem", "ch\xE6", "chaf", -1, "element then expansion"},
        {"back_exp_elem", "ch\xE6", "chae", 0, "general path with a backward pass"},
        {"back_exp_elem", "aB", "Ab", 1, "backward pass in the general path"},
        {"three", "aab", "aaB", -1, "pass 2 of three"},
    };
    for (const order_row &r : rows) {
        std::string where = std::string(r.locale) + " '" + r.a + "' vs '" + r.b + "': " + r.why;
        expect_order(ctx(r.locale), r.a, r.b, r.expected, where);
        // Swapping the strings must exactly negate the result, which catches comparators that
        // treat their two sides differently.
        expect_order(ctx(r.locale), r.b, r.a, -r.expected, where + " (swapped)");
    }
}

// The weights read the same whatever white space stands between them and however the
// digits are cased, up to a last weight that ends the file.
TEST_F(Collation, WeightsReadAlikeInEverySpelling)
{
    coll_spec spec;
    // This locale is chosen because it holds an element, an expansion and a backward pass all at
    // once.
    for (named_spec &s : specs())
        if (std::string(s.name) == "back_exp_elem")
            spec = s.spec;
    const zq_locale *plain = ctx("back_exp_elem");
    // The second spelling puts nothing after an index's weights, so its file ends on the last
    // digit of the last weight. The others end in white space.
    for (const weight_spelling &w : {weight_spelling{"\t", "\n\n", true},
                                     weight_spelling{"\n \t", "", false},
                                     weight_spelling{"   ", " ", true}}) {
        SCOPED_TRACE(testing::Message() << "before [" << w.before << "] after [" << w.after_index
                                        << "]");
        std::string file = "spelled.lco";
        std::string text = locale_text(spec, w);
        // Each round overwrites the same file and loads it into a new context.
        env.dir.write(file, text);
        zq_locale *other = nullptr;
        ASSERT_EQ(zq_create_null_locale_4(&other), 0);
        for (int32_t cat : {ZQ_LC_CTYPE, ZQ_LC_COLLATE}) {
            char *r = zq_setlocale_4(other, cat, file.c_str());
            ASSERT_NE(r, nullptr) << "error " << *_zq_ext_errno(other);
            zq_destroystring(r);
        }
        // These checks are fatal because the loops below use the bounds of one context to index
        // the arrays of the other.
        ASSERT_EQ(other->coll_max_index, plain->coll_max_index);
        ASSERT_EQ(other->coll_passes, plain->coll_passes);
        for (int32_t p = 0; p < plain->coll_passes; ++p)
            for (int32_t i = 0; i <= plain->coll_max_index; ++i)
                EXPECT_EQ(other->coll_weights[p][i], plain->coll_weights[p][i])
                    << "pass " << p << " index " << i;
        // The table ends at an entry whose text is null; a locale without a table counts as zero.
        auto count_equivalents = [](const zq_locale *c) {
            int n = 0;
            for (const zq_coll_equiv *e = c->coll_equivalents; e != nullptr && e->text != nullptr; ++e)
                ++n;
            return n;
        };
        EXPECT_EQ(count_equivalents(other), count_equivalents(plain));
        expect_order(other, "ae", "\xE6", 0, "expansion");
        zq_lc_unload(other);
    }
}

TEST_F(Collation, SlotsFollowTheLocale)
{
    struct row {
        const char *locale;
        zq_mbscoll_fn coll;
        zq_mbfscoll_fn fcoll;
    };
    // The direction of the passes does not matter for a locale without elements and expansions.
    // With both of them, a backward pass moves the choice from the byte comparator to the general
    // one.
    const row rows[] = {
        {"plain", _zq_is_mbscoll_back, _vlm_zq_is_mbfscoll_back},
        {"backward", _zq_is_mbscoll_back, _vlm_zq_is_mbfscoll_back},
        {"exp", _zq_is_mbscoll_exp, _vlm_zq_is_mbfscoll_exp},
        {"elem", _zq_is_mbscoll_elem, _vlm_zq_is_mbfscoll_elem},
        {"exp_elem", _zq_is_mbscoll_exp_elem, _vlm_zq_is_mbfscoll_exp_elem},
        {"back_exp_elem", _zq_im_mbscoll, _vlm_zq_im_mbfscoll},
    };
    for (const row &r : rows) {
        EXPECT_EQ(ctx(r.locale)->coll_mbscoll, r.coll) << r.locale;
        EXPECT_EQ(ctx(r.locale)->coll_mbfscoll, r.fcoll) << r.locale;
        EXPECT_EQ(ctx(r.locale)->coll_mbsxfrm, zq_full_mbsxfrm) << r.locale;
    }
}

// Every single-byte comparator orders all pairs of a corpus as the general path does in the
// locales it may serve.
TEST_F(Collation, ByteComparatorsMatchTheGeneralPath)
{
    // 29 strings give 841 ordered pairs. They include each string against itself, pairs that
    // differ only by an ignorable, and elements that are complete, cut short or followed by more
    // text.
    const std::vector<std::string> corpus = {"", "a", "A", "ab", "aB", "Ab", "-a", "a-", "abc",
                                             "ch", "c", "ca", "cz", "chb", "\xE6", "ae", "af",
                                             "\xE6" "ch", "aech", "x", "y", "xy", "yx", "q",
                                             "r", "qa", "ra", "zz", "h"};
    struct row {
        const char *locale;
        zq_mbfscoll_fn fn;
    };
    // The last row runs the comparator for expansions and elements on a locale that has neither,
    // where it must still give the general order.
    const row rows[] = {{"plain", _vlm_zq_is_mbfscoll_back},
                        {"backward", _vlm_zq_is_mbfscoll_back},
                        {"exp", _vlm_zq_is_mbfscoll_exp},
                        {"elem", _vlm_zq_is_mbfscoll_elem},
                        {"exp_elem", _vlm_zq_is_mbfscoll_exp_elem},
                        {"plain", _vlm_zq_is_mbfscoll_exp_elem}};
    for (const row &r : rows) {
        zq_locale *c = ctx(r.locale);
        // Bytes without collation index end a string in the general path but are ignorable
        // in the byte paths; the corpus keeps to indexed bytes.
        bool has_ae = std::string(r.locale).find("exp") != std::string::npos;
        for (const std::string &a : corpus)
            for (const std::string &b : corpus) {
                // Only the locales with an expansion give 0xE6 an index; elsewhere the two strings
                // with it are left out, and 27 remain.
                if (!has_ae && (a.find('\xE6') != std::string::npos || b.find('\xE6') != std::string::npos))
                    continue;
                // The general path finds the ends by the terminator, while the byte comparator
                // gets explicit lengths. A single call may not mix the two forms.
                int general = _vlm_zq_im_mbfscoll(c, u(a.c_str()), -1, u(b.c_str()), -1);
                EXPECT_EQ(r.fn(c, u(a.c_str()), static_cast<int32_t>(a.size()), u(b.c_str()),
                               static_cast<int32_t>(b.size())),
                          general)
                    << r.locale << " '" << a << "' '" << b << "'";
            }
    }
}

TEST_F(Collation, KeyLayout)
{
    zq_locale *c = ctx("three");
    std::vector<zq_wchar> w = wide("ab-c");
    unsigned char key[64];
    int32_t n = zq_wcsxfrm(c, key, w.data(), sizeof key);
    ASSERT_GT(n, 0);
    // Three weights per pass (the '-' is ignorable), one byte each, two separators.
    ASSERT_EQ(n, 11);
    // Byte 1 is the separator between passes. It must not occur as a weight digit, which is why
    // digits are stored with 2 added.
    EXPECT_EQ(std::count(key, key + n, 1), 2);
    EXPECT_EQ(key[3], 1);
    EXPECT_EQ(key[7], 1);
    EXPECT_EQ(key[n], 0);
    EXPECT_EQ(key[0], 10 - 2 + 2); // weight 10 is digit 8 + 2
    // Zero is kept for the terminator; a zero inside a key would break the prefix rule that
    // comparing keys relies on.
    for (int32_t i = 0; i < n; ++i)
        EXPECT_NE(key[i], 0) << i;

    // Size 0 stores nothing; a size of the key length stores it without terminator.
    unsigned char small[16];
    memset(small, 0xEE, sizeof small);
    // The full key length comes back even when nothing is stored, so a caller can ask for the size
    // first and then allocate.
    EXPECT_EQ(zq_wcsxfrm(c, small, w.data(), 0), n);
    EXPECT_EQ(small[0], 0xEE);
    EXPECT_EQ(zq_wcsxfrm(c, small, w.data(), n), n);
    EXPECT_EQ(memcmp(small, key, static_cast<size_t>(n)), 0);
    // The filler byte just past the given size must survive, which shows that no terminator was
    // written beyond it.
    EXPECT_EQ(small[n], 0xEE);
    // With size 0 the destination may be null.
    EXPECT_EQ(zq_wcsxfrm(c, nullptr, w.data(), 0), n);

    // A code-value weight carries the character's code after it: two digits for a
    // single-byte code set.
    zq_locale *p = ctx("plain");
    std::vector<zq_wchar> x = wide("x");
    // One weight byte, two digits for the code, one separator and one pass 2 weight make 5 bytes.
    EXPECT_EQ(zq_wcsxfrm(p, key, x.data(), sizeof key), 1 + 2 + 1 + 1);
    EXPECT_EQ(key[1], 2);
    EXPECT_EQ(key[2], 'x' - 2 + 2);
}

TEST_F(Collation, CodeOrderLocaleKeyIsTheText)
{
    // The last member sets mode 1. Only 'a' and 'b' get weights, so the text below also contains
    // bytes the collation does not list.
    coll_spec code{{1}, {{'a', {2}}, {'b', {3}}}, {}, {}, 1};
    std::string text = locale_text(code);
    std::FILE *f = std::fopen((env.dir.path() / "code.lco").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    zq_locale *c = nullptr;
    ASSERT_EQ(zq_create_null_locale_4(&c), 0);
    for (int32_t cat : {ZQ_LC_CTYPE, ZQ_LC_COLLATE}) {
        char *r = zq_setlocale_4(c, cat, "code.lco");
        ASSERT_NE(r, nullptr);
        zq_destroystring(r);
    }
    EXPECT_EQ(c->code_order, 1);
    unsigned char key[16];
    // The key is the three text bytes unchanged, without weights or separators.
    EXPECT_EQ(zq_full_mbsxfrm(c, key, u("zb\xE9"), sizeof key), 3);
    EXPECT_STREQ(reinterpret_cast<char *>(key), "zb\xE9");
    // The general comparison orders by code in such a locale.
    EXPECT_EQ(_zq_im_mbscoll(c, u("b"), u("a")), 1);
    // Neither byte has a collation index here, yet 0x7A sorts before 0xE9 by code.
    EXPECT_EQ(_zq_im_mbscoll(c, u("z"), u("\xE9")), -1);
    zq_lc_unload(c);
}

TEST_F(Collation, ArgumentErrors)
{
    zq_locale *c = ctx("plain");
    std::vector<zq_wchar> w = wide("abc");
    // Clears the error word before each call and then checks it along with the result, since a
    // return of 0 alone could also mean equal strings.
    auto run = [&](const char *what, auto call, int result, int32_t err) {
        *_zq_ext_errno(c) = 0;
        EXPECT_EQ(call(), result) << what;
        EXPECT_EQ(*_zq_ext_errno(c), err) << what;
    };
    run("mixed wide lengths", [&] { return _vlm_zq_full_wcscoll(c, w.data(), -1, w.data(), 5); }, 0,
        ZQ_ELENGTHS);
    run("mixed multibyte lengths",
        [&] { return _vlm_zq_im_mbfscoll(c, u("abc"), 3, u("abc"), -1); }, 0, ZQ_ELENGTHS);
    run("mixed byte lengths", [&] { return _vlm_zq_is_mbfscoll_back(c, u("a"), -1, u("a"), 1); },
        0, ZQ_ELENGTHS);
    run("null wide string", [&] { return zq_full_wcscoll(c, nullptr, w.data()); }, 0, ZQ_ENULL);
    run("null multibyte string", [&] { return _zq_im_mbscoll(c, u("a"), nullptr); }, 0, ZQ_ENULL);
    run("null key source", [&] {
        unsigned char k[4];
        return zq_wcsxfrm(c, k, nullptr, 4);
    }, -1, ZQ_ENULL);
    // The comparison stops at 0xF0, so only "a" is weighed against "a". The result is 0, and the
    // error word reports the character.
    run("character without collation index ends the string",
        [&] { return _zq_im_mbscoll(c, u("a\xF0" "b"), u("a")); }, 0, ZQ_EILSEQ);
    // Passes count from 1, and this locale has two, so 0 and 3 lie just outside the range on
    // either side.
    run("pass 0", [&] { return zq_getpassdirection(c, 0); }, -1, ZQ_ECOUNT);
    run("pass beyond the last", [&] { return zq_getpassdirection(c, 3); }, -1, ZQ_ECOUNT);
    run("pass 2 forward", [&] { return zq_getpassdirection(c, 2); }, 1, 0);
    run("backward pass", [&] { return zq_getpassdirection(ctx("backward"), 2); }, 2, 0);
    // Without a context only the return value is checked.
    EXPECT_EQ(zq_getpassdirection(nullptr, 1), -1);
    EXPECT_EQ(zq_full_wcscoll(nullptr, w.data(), w.data()), 0);
}

TEST(CodeValueComparison, Table)
{
    auto w = [](std::initializer_list<zq_wchar> l) { return std::vector<zq_wchar>(l); };
    std::vector<zq_wchar> abc = w({'a', 'b', 'c', 0});
    std::vector<zq_wchar> ab = w({'a', 'b', 0});
    // As signed 32-bit numbers these two would sort the other way round, because the top bit would
    // make the first one negative.
    std::vector<zq_wchar> high = w({0x80000000u, 0});
    std::vector<zq_wchar> low = w({0x7FFFFFFFu, 0});
    EXPECT_EQ(zq_wcscmp(abc.data(), ab.data()), 1);
    EXPECT_EQ(zq_wcscmp(ab.data(), abc.data()), -1);
    EXPECT_EQ(zq_wcscmp(ab.data(), ab.data()), 0);
    EXPECT_EQ(zq_wcscmp(high.data(), low.data()), 1); // codes compare unsigned
    EXPECT_EQ(_vlm_zq_wcfscmp(abc.data(), 3, ab.data(), 2), 1);
    EXPECT_EQ(_vlm_zq_wcfscmp(ab.data(), 2, abc.data(), 3), -1);
    // With explicit lengths of 1 only the 'a' of each string counts, although the strings differ
    // later.
    EXPECT_EQ(_vlm_zq_wcfscmp(abc.data(), 1, ab.data(), 1), 0);
    EXPECT_EQ(_vlm_zq_wcfscmp(high.data(), 1, low.data(), 1), 1);
    EXPECT_EQ(zq_wcsncmp(abc.data(), ab.data(), 2), 0);
    // Here the result is the difference of the codes, 'c' - 0, and not the plain 1 that zq_wcscmp
    // gives for the same strings.
    EXPECT_EQ(zq_wcsncmp(abc.data(), ab.data(), 3), 'c');
    EXPECT_EQ(zq_wcsncmp(abc.data(), ab.data(), 0), 0);
}

TEST_F(Collation, MultibyteCodeComparisons)
{
    zq_locale *c = ctx("plain");
    // When one string is a prefix of the other, the result is the difference of the lengths, 2 - 4
    // = -2.
    EXPECT_EQ(_vlm_zq_mbscmp(c, u("ab"), 2, u("abcd"), 4), -2);
    EXPECT_EQ(_vlm_zq_mbscmp(c, u("ab"), -1, u("abcd"), -1), -2);
    EXPECT_EQ(_vlm_zq_mbscmp(c, u("b"), 1, u("abcd"), 4), 1);
    // Differing bytes give 1 and not their distance: 0xE9 and 'a' are 136 apart. The bytes compare
    // as unsigned.
    EXPECT_EQ(_vlm_zq_mbscmp(c, u("\xE9"), 1, u("a"), 1), 1);
    EXPECT_EQ(zq_full_mbscmp(c, u("ab"), u("abc")), -1);
    EXPECT_EQ(zq_full_mbscmp(c, u("abc"), u("abc")), 0);
    EXPECT_EQ(zq_full_mbscmp(c, u("\xE9"), u("a")), 1);
    EXPECT_EQ(zq_full_mbsncmp(c, u("abcx"), u("abcy"), 3), 0);
    // The count of 4 just reaches the differing x and y, which the count of 3 above leaves out.
    EXPECT_EQ(zq_full_mbsncmp(c, u("abcx"), u("abcy"), 4), -1);
    // The count is larger than both strings, so the terminator of "ab" decides.
    EXPECT_EQ(zq_full_mbsncmp(c, u("ab"), u("abc"), 5), -1);
    *_zq_ext_errno(c) = 0;
    // The 0 does not mean equality here: one length is given and the other is not, and the error
    // word says so.
    EXPECT_EQ(_vlm_zq_mbscmp(c, u("ab"), -1, u("ab"), 2), 0);
    EXPECT_EQ(*_zq_ext_errno(c), ZQ_ELENGTHS);
}

} // namespace

namespace {

TEST_F(Collation, CompositeCharacters)
{
    struct row {
        const char *text;
        int32_t expected;
    };
    // 2 stands for a whole element, 3 for the beginning of one, and 1 for all else, including the
    // empty string and "chh", which runs on past the element.
    const row rows[] = {{"ch", 2}, {"c", 3}, {"d", 1}, {"h", 1}, {"chh", 1}, {"", 1}};
    for (const row &r : rows)
        EXPECT_EQ(zq_iscompchar(ctx("elem"), u(r.text)), r.expected) << r.text;
    EXPECT_EQ(zq_iscompchar(ctx("plain"), u("c")), 1);
    EXPECT_EQ(zq_iscompchar(nullptr, u("c")), -1);
    *_zq_ext_errno(ctx("elem")) = 0;
    EXPECT_EQ(zq_iscompchar(ctx("elem"), nullptr), -1);
    EXPECT_EQ(*_zq_ext_errno(ctx("elem")), ZQ_ENULL);
}

TEST_F(Collation, NeighboursInPrimaryOrder)
{
    struct row {
        const char *locale;
        const char *text;
        // 1 when the text is a complete character or element, 0 when it is only the beginning of
        // an element; a flag that does not fit the text is an error.
        int32_t whole;
        bool forward;
        // 1 when a neighbour was found and stored, -2 when there is none on that side, -1 for an
        // error.
        int32_t result;
        const char *out; // null: left alone
        int32_t err;
    };
    // Going back from "d" at 16 meets "ch" at 15 before c at 14. Of the tied pair, e has index 9
    // and E index 10, yet E is returned, so ties do not go by index order.
    const row rows[] = {
        {"elem", "c", 0, true, 1, "ch", 0},     // the element's key is c's followed by h's
        {"elem", "d", 1, false, 1, "ch", 0},
        {"elem", "d", 1, true, 1, "E", 0},      // E and e tie: the first met wins
        {"elem", "a", 1, false, -2, nullptr, 0}, // nothing before a
        {"plain", "z", 1, true, -2, nullptr, 0}, // nothing after z
        {"plain", "b", 1, true, 1, "C", 0},
        {"elem", "c", 1, true, -1, nullptr, ZQ_EBADARG}, // a prefix with the whole flag
        {"elem", "d", 0, true, -1, nullptr, ZQ_EBADARG}, // not a prefix without it
    };
    for (const row &r : rows) {
        zq_locale *c = ctx(r.locale);
        unsigned char out[16];
        // The filler shows whether the output was touched; rows without an expected text require
        // its first byte to be unchanged.
        memset(out, 0xEE, sizeof out);
        *_zq_ext_errno(c) = 0;
        int32_t got = r.forward ? zq_nextprimweight(c, u(r.text), r.whole, out)
                                : zq_prevprimweight(c, u(r.text), r.whole, out);
        std::string where = std::string(r.locale) + " " + r.text + (r.forward ? " next" : " prev");
        EXPECT_EQ(got, r.result) << where;
        EXPECT_EQ(*_zq_ext_errno(c), r.err) << where;
        if (r.out != nullptr)
            EXPECT_STREQ(reinterpret_cast<char *>(out), r.out) << where;
        else
            EXPECT_EQ(out[0], 0xEE) << where;
    }
}

} // namespace
