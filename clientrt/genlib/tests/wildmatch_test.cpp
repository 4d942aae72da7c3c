// MATCHES and LIKE matching: one table through the byte, wide and compiled matchers, the
// escape rules with the bad-escape flag and ANSI mode, classes and collation ranges, the
// collation substitution table and its rebuild after the locale is bound again, multibyte
// client locales, and the work of pathological patterns.
#include "core/tests/rt_fixture.h"

#include "core/coll_subst_state.h"
#include "core/gentcb.h"
#include "core/lvx_env.h"
#include "core/tcb.h"
#include "core/text_helpers.h"
#include "genlib/wildmatch.h"
#include "zq_locale.h"

#include <fnmatch.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

class Wildmatch : public rt_test::Runtime {
protected:
    void SetUp() override
    {
        Runtime::SetUp();
        if (const char *build = std::getenv("KIT_BUILD_DIR"); build != nullptr)
            env.set("VELMORTADIR", build);
        for (const char *v : {"CLIENT_LOCALE", "DB_LOCALE", "DBNLS", "LC_CTYPE", "LC_COLLATE"})
            env.unset(v);
        set_ansimode(0);
    }

    void TearDown() override
    {
        set_ansimode(0);
        wm_freetree();
        Runtime::TearDown();
    }

    zq_locale *use(const char *client)
    {
        unbind_locale();
        env.set("CLIENT_LOCALE", client);
        EXPECT_EQ(lvx_init(), 0) << client;
        return static_cast<zq_locale *>(get_lvx_locale());
    }

    static std::vector<zq_wchar> wide(zq_locale *loc, const std::string &s)
    {
        std::vector<zq_wchar> w(s.size() + 1, 0);
        int32_t n = loc->to_wcs_fn(loc, w.data(), reinterpret_cast<const unsigned char *>(s.c_str()),
                                   static_cast<int32_t>(s.size() + 1));
        EXPECT_GE(n, 0) << s;
        w.resize(static_cast<size_t>(n < 0 ? 0 : n) + 1);
        w.back() = 0;
        return w;
    }

    // The compiled matcher on a pattern, -1000 when it did not compile.
    static int32_t compiled(zq_locale *loc, const std::string &subject, const std::string &pattern,
                            zq_wchar any, zq_wchar one, zq_wchar esc, int32_t coll = 0)
    {
        std::vector<zq_wchar> wp = wide(loc, pattern);
        wm_node *list = wm_compile(wp.data(), any, one, esc, coll);
        if (list == nullptr)
            return -1000;
        int32_t r = wm_match(reinterpret_cast<const unsigned char *>(subject.data()),
                             static_cast<int32_t>(subject.size()), list, coll);
        wm_freelist(list);
        return r;
    }

    static int16_t &badesc() { return rt_check_alltcb()->gen->match_badesc; }
};

struct match_row {
    const char *what;
    const char *subject;
    const char *pattern;
    bool like;
    int32_t direct;     // byte and wide matchers (the whole subject counts)
    int32_t compiled;   // trailing blanks of the subject do not count
    bool bad_escape;
};

const match_row match_rows[] = {
    {"prefix", "abc", "a*", false, 1, 1, false},
    {"suffix", "abc", "*c", false, 1, 1, false},
    {"one character short", "abc", "a?", false, 0, 0, false},
    {"one character past the end", "a", "a?", false, 0, 0, false},
    {"any string never tried empty", "ab", "a* ", false, 0, 0, false},
    {"subject blanks", "ab  ", "ab", false, 0, 1, false},
    {"pattern blanks", "ab", "ab  ", false, 1, 1, false},
    {"back to the last run", "abcabd", "*abd", false, 1, 1, false},
    {"several runs", "aXbXc", "a*b*c", false, 1, 1, false},
    {"missing middle", "abc", "*d*", false, 0, 0, false},
    {"range", "x", "[a-z]", false, 1, 1, false},
    {"negated range", "x", "[^a-z]", false, 0, 0, false},
    {"dash first", "-", "[-a]", false, 1, 1, false},
    {"dash last", "-", "[a-]", false, 1, 1, false},
    {"only a caret", "q", "[^]", false, 1, 1, false},
    {"empty class", "a", "[]", false, 0, 0, false},
    {"open bracket at the end", "a", "a[", false, 0, 0, false},
    {"unterminated, last character", "a", "[ab", false, 1, 1, false},
    {"unterminated, more follows", "ab", "[ab", false, 0, 0, false},
    {"class then more", "cat", "[bc]a?", false, 1, 1, false},
    {"blank class at the end", "a", "a[ ]", false, 1, 1, false},
    {"negated class at the end", "a", "a[^x]", false, 1, 1, false},
    {"class at the end", "a", "a[x]", false, 0, 0, false},
    {"one character at the end", "a", "a*?", false, 0, 0, false},
    {"LIKE bracket is ordinary", "a[b", "a[b", true, 1, 1, false},
    {"LIKE bracket not a class", "ab", "a[b]", true, 0, 0, false},
    {"LIKE wildcards", "hello", "h_l%", true, 1, 1, false},
    {"LIKE star is ordinary", "a*", "a*", true, 1, 1, false},
    {"LIKE star only itself", "ab", "a*", true, 0, 0, false},
    {"escaped star", "*", "\\*", false, 1, 1, false},
    {"escaped star is not a wildcard", "a", "\\*", false, 0, 0, false},
    {"escaped escape", "\\", "\\\\", false, 1, 1, false},
    {"escaped bracket", "[", "\\[", false, 1, 1, false},
    {"escaped percent", "50%", "50\\%", true, 1, 1, false},
    {"escaped percent only itself", "50x", "50\\%", true, 0, 0, false},
    {"bad escape taken literally", "x", "\\x", false, 1, 1, true},
    {"bad escape still compares", "y", "\\x", false, 0, 0, true},
    {"escape at the end", "abcdef", "ab\\", false, 1, 1, true},
    {"escape at the end, prefix differs", "xbc", "ab\\", false, 0, 0, true},
};

TEST_F(Wildmatch, OneTableThroughEveryEngine)
{
    zq_locale *loc = use("en_US.1252");
    ASSERT_NE(loc, nullptr);
    for (const match_row &r : match_rows) {
        SCOPED_TRACE(r.what);
        const char any = r.like ? '%' : '*';
        const char one = r.like ? '_' : '?';
        badesc() = 0;
        const auto *s = reinterpret_cast<const unsigned char *>(r.subject);
        const auto *p = reinterpret_cast<const unsigned char *>(r.pattern);
        EXPECT_EQ(wm_bytematch(s, static_cast<int32_t>(std::strlen(r.subject)), p,
                               static_cast<int32_t>(std::strlen(r.pattern)), any, one, '\\'),
                  r.direct);
        std::vector<zq_wchar> ws = wide(loc, r.subject);
        std::vector<zq_wchar> wp = wide(loc, r.pattern);
        EXPECT_EQ(wm_widematch(ws.data(), wp.data(), static_cast<unsigned char>(any),
                               static_cast<unsigned char>(one), '\\'),
                  r.direct);
        if (!r.like) {
            EXPECT_EQ(rwildmatch(r.subject, r.pattern, '*', '?'), r.direct);
        }
        EXPECT_EQ(compiled(loc, r.subject, r.pattern, static_cast<unsigned char>(any),
                           static_cast<unsigned char>(one), '\\'),
                  r.compiled);
        EXPECT_EQ(badesc() != 0, r.bad_escape);
    }
}

// Random patterns without blanks and escapes: MATCHES agrees with fnmatch on the same glob,
// LIKE with fnmatch on the glob of its wildcards, in every engine.  (Negated classes stay out:
// at the end of a blank-padded subject they match its padding, where a glob fails.)
TEST_F(Wildmatch, RandomPatternsAgreeWithFnmatch)
{
    zq_locale *loc = use("en_US.1252");
    ASSERT_NE(loc, nullptr);
    std::mt19937 rng(20261217);
    struct piece {
        const char *ours;
        const char *glob;
    };
    const piece matches[] = {{"a", "a"}, {"b", "b"}, {"*", "*"}, {"?", "?"},
                             {"[ab]", "[ab]"}, {"[b-b]", "[b-b]"}, {"[a-b]", "[a-b]"}};
    const piece like[] = {{"a", "a"}, {"b", "b"}, {"%", "*"}, {"_", "?"}, {"[", "\\["}};
    int disagreements = 0;
    for (int round = 0; round < 4000; ++round) {
        const bool is_like = round % 2 == 1;
        std::string pattern;
        std::string glob;
        for (int k = static_cast<int>(rng() % 7); k >= 0; --k) {
            const piece &pc = is_like ? like[rng() % std::size(like)]
                                      : matches[rng() % std::size(matches)];
            pattern += pc.ours;
            glob += pc.glob;
        }
        std::string subject;
        for (int k = static_cast<int>(rng() % 8); k > 0; --k)
            subject += "ab["[rng() % 3];
        const int32_t expect = fnmatch(glob.c_str(), subject.c_str(), 0) == 0 ? 1 : 0;
        const char any = is_like ? '%' : '*';
        const char one = is_like ? '_' : '?';
        const int32_t byte = wm_bytematch(reinterpret_cast<const unsigned char *>(subject.data()),
                                          static_cast<int32_t>(subject.size()),
                                          reinterpret_cast<const unsigned char *>(pattern.data()),
                                          static_cast<int32_t>(pattern.size()), any, one, '\\');
        const int32_t comp = compiled(loc, subject, pattern, static_cast<unsigned char>(any),
                                      static_cast<unsigned char>(one), '\\');
        if (byte != expect || comp != expect) {
            ADD_FAILURE() << "pattern " << pattern << " subject " << subject << " fnmatch "
                          << expect << " byte " << byte << " compiled " << comp;
            if (++disagreements > 10)
                break;
        }
    }
}

// In a single-byte locale rwildmatch matches the bytes themselves rather than their wide
// forms: random patterns over wildcards, classes, ranges, escapes, blanks and a byte above
// 127 give the answer and the bad-escape flag of the wide matcher on the converted texts.
TEST_F(Wildmatch, ByteRouteOfRwildmatchAgreesWithTheWideMatcher)
{
    zq_locale *loc = use("en_US.1252");
    ASSERT_NE(loc, nullptr);
    ASSERT_TRUE(loc->single_byte);
    std::mt19937 rng(20261218);
    const char *pieces[] = {"a", "b", "\xE9", " ", "*", "?", "[", "]", "^", "-", "\\", "[a-c]",
                            "[^b]", "\\*", "\\x"};
    const char subject_chars[] = {'a', 'b', 'c', ' ', '-', '*', '\xE9'};
    int disagreements = 0;
    for (int round = 0; round < 3000 && disagreements < 10; ++round) {
        std::string pattern;
        for (int k = static_cast<int>(rng() % 7); k >= 0; --k)
            pattern += pieces[rng() % std::size(pieces)];
        std::string subject;
        for (int k = static_cast<int>(rng() % 7); k > 0; --k)
            subject += subject_chars[rng() % std::size(subject_chars)];
        badesc() = 0;
        const int32_t route = rwildmatch(subject.c_str(), pattern.c_str(), '*', '?');
        const bool route_flag = badesc() != 0;
        badesc() = 0;
        std::vector<zq_wchar> ws = wide(loc, subject);
        std::vector<zq_wchar> wp = wide(loc, pattern);
        const int32_t general = wm_widematch(ws.data(), wp.data(), '*', '?', '\\');
        const bool general_flag = badesc() != 0;
        if (route != general || route_flag != general_flag) {
            ADD_FAILURE() << "pattern '" << pattern << "' subject '" << subject << "': bytes "
                          << route << " (flag " << route_flag << "), wide " << general
                          << " (flag " << general_flag << ")";
            ++disagreements;
        }
    }
}

// The byte matcher with lengths takes a shorter way for patterns whose escape never comes
// up, and for MATCHES with its own wildcards: on texts cut short by their lengths or by a NUL,
// with MATCHES, LIKE and a caller's own wildcards, it answers (and raises the bad-escape flag)
// as the wide matcher does on the same characters.
TEST_F(Wildmatch, ByteMatcherAgreesWithTheWideMatcherOnCutTexts)
{
    zq_locale *loc = use("en_US.1252");
    ASSERT_NE(loc, nullptr);
    struct marks {
        unsigned char any, one, esc;
    };
    const marks kinds[] = {{'*', '?', '\\'}, {'%', '_', '\\'}, {'#', '!', '~'}};
    std::mt19937 rng(20261220);
    const char *pieces[] = {"a", "b", "\xE9", " ", "*", "?", "[", "]", "^", "-", "\\", "[a-c]",
                            "[^b]", "\\*", "%", "_", "#", "!", "~", "~#", "abcdefgh"};
    const char subject_chars[] = {'a', 'b', 'c', ' ', '-', '*', '\xE9', '\0'};
    int disagreements = 0;
    for (int round = 0; round < 3000 && disagreements < 10; ++round) {
        const marks &mk = kinds[round % std::size(kinds)];
        std::string pattern;
        for (int k = static_cast<int>(rng() % 7); k >= 0; --k)
            pattern += pieces[rng() % std::size(pieces)];
        if (rng() % 8 == 0)
            pattern.insert(rng() % (pattern.size() + 1), 1, '\0');
        std::string subject;
        for (int k = static_cast<int>(rng() % 20); k > 0; --k)
            subject += subject_chars[rng() % std::size(subject_chars)];
        const auto subject_len = static_cast<int32_t>(rng() % (subject.size() + 1));
        const auto pattern_len = static_cast<int32_t>(rng() % (pattern.size() + 1));
        badesc() = 0;
        const int32_t bytes = wm_bytematch(
            reinterpret_cast<const unsigned char *>(subject.data()), subject_len,
            reinterpret_cast<const unsigned char *>(pattern.data()), pattern_len, mk.any,
            mk.one, mk.esc);
        const bool bytes_flag = badesc() != 0;
        // The same characters, ending where the length or a NUL ends them.
        auto cut = [](const std::string &t, int32_t len) {
            const std::string head = t.substr(0, static_cast<size_t>(len));
            return head.substr(0, std::strlen(head.c_str()));
        };
        const std::string cut_subject = cut(subject, subject_len);
        const std::string cut_pattern = cut(pattern, pattern_len);
        badesc() = 0;
        std::vector<zq_wchar> ws = wide(loc, cut_subject);
        std::vector<zq_wchar> wp = wide(loc, cut_pattern);
        const int32_t general = wm_widematch(ws.data(), wp.data(), mk.any, mk.one, mk.esc);
        const bool general_flag = badesc() != 0;
        if (bytes != general || bytes_flag != general_flag) {
            ADD_FAILURE() << "pattern '" << cut_pattern << "' subject '" << cut_subject
                          << "' marks " << mk.any << mk.one << mk.esc << ": bytes " << bytes
                          << " (flag " << bytes_flag << "), wide " << general << " (flag "
                          << general_flag << ")";
            ++disagreements;
        }
    }
}

TEST_F(Wildmatch, ByteMatcherStopsAtLengthsAndNul)
{
    use("en_US.1252");
    const auto *s = reinterpret_cast<const unsigned char *>("abcdef");
    EXPECT_EQ(wm_bytematch(s, 3, reinterpret_cast<const unsigned char *>("abc"), 3, '*', '?', '\\'), 1);
    EXPECT_EQ(wm_bytematch(s, 6, reinterpret_cast<const unsigned char *>("abc?"), 3, '*', '?', '\\'), 0);
    const unsigned char with_nul[] = {'a', 'b', 0, 'z'};
    EXPECT_EQ(wm_bytematch(with_nul, 4, reinterpret_cast<const unsigned char *>("ab"), 2, '*', '?', '\\'), 1);
    EXPECT_EQ(wm_bytematch(nullptr, 0, reinterpret_cast<const unsigned char *>("*"), 1, '*', '?', '\\'), 1);
    EXPECT_EQ(wm_bytematch(s, 6, nullptr, 0, '*', '?', '\\'), 0);
}

TEST_F(Wildmatch, AnsiModeEndsTheComparisonWithTheError)
{
    use("en_US.1252");
    set_ansimode(1);
    set_toerrno(0);
    badesc() = 0;
    // The comparison ends at the bad escape with 1; the caller sees -1278.
    EXPECT_EQ(rwildmatch("a", "\\xb", '*', '?'), 1);
    EXPECT_EQ(get_toerrno(), WM_BAD_ESCAPE);
    EXPECT_EQ(badesc(), 0);
    set_toerrno(0);
    // The compiled list is cut with an any-string: what precedes still has to match.
    zq_locale *loc = static_cast<zq_locale *>(get_lvx_locale());
    EXPECT_EQ(compiled(loc, "abzzz", "ab\\xq", '*', '?', '\\'), 1);
    EXPECT_EQ(get_toerrno(), WM_BAD_ESCAPE);
    EXPECT_EQ(compiled(loc, "zzz", "ab\\xq", '*', '?', '\\'), 0);
    set_toerrno(0);
    EXPECT_EQ(rwildmatch("a*", "a\\*", '*', '?'), 1);
    EXPECT_EQ(get_toerrno(), 0);
}

TEST_F(Wildmatch, RangesFollowTheCollation)
{
    zq_locale *loc = use("en_US.1252");
    ASSERT_NE(loc, nullptr);
    // e with acute accent (0xE9) lies past z in code order, between e and f by collation.
    const char *accented = "\xE9";
    int32_t expect = loc->code_order ? 0 : 1;
    EXPECT_EQ(rwildmatch(accented, "[a-z]", '*', '?'), expect);
    EXPECT_EQ(wm_bytematch(reinterpret_cast<const unsigned char *>(accented), 1,
                           reinterpret_cast<const unsigned char *>("[d-f]"), 5, '*', '?', '\\'),
              expect);
    EXPECT_EQ(compiled(loc, accented, "[d-f]", '*', '?', '\\'), expect);
    EXPECT_EQ(compiled(loc, accented, "[d-f]", '*', '?', '\\', 1), expect);
    EXPECT_EQ(compiled(loc, "g", "[d-f]", '*', '?', '\\', 1), 0);

    // Every byte against a few ranges: the byte matcher's places agree with the collation.
    for (const char *range : {"[a-z]", "[A-Z]", "[0-9]", "[e-f]"}) {
        for (unsigned c = 1; c < 256; ++c) {
            const unsigned char subject[1] = {static_cast<unsigned char>(c)};
            const auto *p = reinterpret_cast<const unsigned char *>(range);
            const int32_t expect_c = lvx_wcinrange(c, static_cast<unsigned char>(range[1]),
                                                   static_cast<unsigned char>(range[3]));
            EXPECT_EQ(wm_bytematch(subject, 1, p, 5, '*', '?', '\\'), expect_c)
                << range << " " << c;
            // The compiled matcher goes by the same places (a blank, which the empty
            // pattern matches, is padding there).
            const std::string one_char(1, static_cast<char>(c));
            if (compiled(loc, one_char, "", '*', '?', '\\') == 0) {
                EXPECT_EQ(compiled(loc, one_char, range, '*', '?', '\\'), expect_c)
                    << range << " " << c;
            }
        }
    }
}

// A compiled class keeps the bytes it admits under the locale it was compiled in; a match
// made when another locale (here none, where ranges go by code order) is bound reads the
// class again, and so does one after the same locale is bound anew.
TEST_F(Wildmatch, CompiledClassesFollowTheLocaleOfTheMatch)
{
    zq_locale *loc = use("en_US.1252");
    ASSERT_NE(loc, nullptr);
    ASSERT_FALSE(loc->code_order);
    const unsigned char accented[] = {0xE9};   // between e and f by collation, past z by code
    struct list_of {
        const char *pattern;
        int32_t in_locale;
        int32_t by_code;
    } rows[] = {{"[d-f]", 1, 0}, {"[^d-f]", 0, 1}, {"?[d-f]", 0, 0}, {"[a-z]*", 1, 0}};
    std::vector<std::unique_ptr<wm_node, void (*)(wm_node *)>> lists;
    for (const list_of &r : rows) {
        std::vector<zq_wchar> wp = wide(loc, r.pattern);
        lists.emplace_back(wm_compile(wp.data(), '*', '?', '\\', 0), wm_freelist);
        ASSERT_NE(lists.back(), nullptr);
    }
    auto match_all = [&](bool by_code) {
        for (size_t i = 0; i < lists.size(); ++i)
            EXPECT_EQ(wm_match(accented, 1, lists[i].get(), 0),
                      by_code ? rows[i].by_code : rows[i].in_locale)
                << rows[i].pattern << (by_code ? " by code" : " in the locale");
    };
    match_all(false);
    unbind_locale();
    ASSERT_EQ(get_lvx_locale(), nullptr);
    match_all(true);
    use("en_US.1252");
    match_all(false);
}

TEST_F(Wildmatch, MultibyteClientLocales)
{
    struct row {
        const char *locale;
        const char *subject;
        const char *pattern;
        int32_t expect;
    } rows[] = {
        {"en_US.1252", "caf\xC3\xA9", "caf?", 0},   // two characters there
        {"en_us.utf8", "caf\xC3\xA9", "caf?", 1},
        {"en_us.utf8", "\xC3\xA9t\xC3\xA9", "?t\xC3\xA9", 1},
        {"en_us.utf8", "\xC3\xA9t\xC3\xA9", "[\xC3\xA9]*", 1},
        {"ja_jp.ujis", "a\xA4\xA2z", "a?z", 1},
        {"ja_jp.ujis", "a\xA4\xA2z", "a??z", 0},
        {"ja_jp.ujis", "\xA4\xA2\xA4\xA4", "*\xA4\xA4", 1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::string(r.locale) + " " + r.pattern);
        zq_locale *loc = use(r.locale);
        ASSERT_NE(loc, nullptr);
        EXPECT_EQ(rwildmatch(r.subject, r.pattern, '*', '?'), r.expect);
        EXPECT_EQ(compiled(loc, r.subject, r.pattern, '*', '?', '\\'), r.expect);
    }
    // Invalid subject text: rwildmatch cannot convert it, the compiled matcher reports it.
    zq_locale *loc = use("en_us.utf8");
    EXPECT_EQ(rwildmatch("a\xFF" "c", "a?c", '*', '?'), -1);
    set_toerrno(0);
    EXPECT_EQ(compiled(loc, "a\xFF" "c", "a?c", '*', '?', '\\'), 0);
    EXPECT_EQ(get_toerrno(), WM_BAD_CHAR);
}

TEST_F(Wildmatch, CollationModeSubstitutesIgnorablesAndEquivalents)
{
    zq_locale *loc = use("en_US.1252");
    ASSERT_NE(loc, nullptr);
    // A fixture locale: the soft hyphen ignored, e with acute accent collating as e.
    char soft_hyphen[] = "\xAD";
    char *ignorables[] = {soft_hyphen, nullptr};
    char e_acute[] = "\xE9";
    char e[] = "e";
    zq_coll_equiv equivalents[] = {{e_acute, e}, {nullptr, nullptr}};
    char **saved_ign = loc->coll_ignorables;
    zq_coll_equiv *saved_eq = loc->coll_equivalents;
    loc->coll_ignorables = ignorables;
    loc->coll_equivalents = equivalents;
    wm_freetree();

    struct row {
        const char *subject;
        const char *pattern;
        int32_t collated;
        int32_t plain;
    } rows[] = {
        {"caf\xE9", "cafe", 1, 0},
        {"cafe", "caf\xE9", 1, 0},
        {"ca\xAD" "fe", "cafe", 1, 0},
        {"cafe\xAD", "cafe", 1, 0},          // converts to nothing after the end
        {"cafe\xAD", "caf?", 1, 0},
        {"caf\xE9", "caf*", 1, 1},
        {"caf\xE9s", "caf\xE9?", 1, 1},
        {"cafes", "caf\xE9", 0, 0},
        // Class members compare by the locale's full collation, not through the table.
        {"caf\xE9", "caf[e]", 0, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::string(r.subject) + " / " + r.pattern);
        EXPECT_EQ(compiled(loc, r.subject, r.pattern, '*', '?', '\\', 1), r.collated);
        EXPECT_EQ(compiled(loc, r.subject, r.pattern, '*', '?', '\\', 0), r.plain);
    }
    EXPECT_TRUE(wm_trie_built.load());

    // Binding the locale again clears the table: it is built from the lists of that locale.
    loc->coll_ignorables = saved_ign;
    loc->coll_equivalents = saved_eq;
    zq_locale *again = use("en_US.1252");
    EXPECT_FALSE(wm_trie_built.load());
    if (again->coll_ignorables == nullptr || again->coll_ignorables[0] == nullptr) {
        EXPECT_EQ(compiled(again, "ca\xAD" "fe", "cafe", '*', '?', '\\', 1), 0);
    } else {
        EXPECT_EQ(compiled(again, "cafe", "cafe", '*', '?', '\\', 1), 1);
    }
    EXPECT_TRUE(wm_trie_built.load());
}

// Threads that compile in collation mode while the table is unbuilt wait for one build and
// all substitute by it.
TEST_F(Wildmatch, ConcurrentCompilesShareOneTable)
{
    zq_locale *loc = use("en_US.1252");
    ASSERT_NE(loc, nullptr);
    char e_acute[] = "\xE9";
    char e[] = "e";
    zq_coll_equiv equivalents[] = {{e_acute, e}, {nullptr, nullptr}};
    zq_coll_equiv *saved_eq = loc->coll_equivalents;
    loc->coll_equivalents = equivalents;
    wm_freetree();
    std::vector<std::thread> threads;
    std::vector<int> matched(4, 0);
    for (size_t t = 0; t < matched.size(); ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i)
                matched[t] += compiled(loc, "caf\xE9", "cafe", '*', '?', '\\', 1);
        });
    for (std::thread &t : threads)
        t.join();
    for (int m : matched)
        EXPECT_EQ(m, 50);
    loc->coll_equivalents = saved_eq;
}

// The compiled matcher reads the bytes themselves in a single-byte locale and the wide form
// of the subject in a multibyte one: on ASCII texts both must answer alike (and raise the
// bad-escape flag alike), for rows that reach the ends of subject and pattern, blanks, a NUL
// that ends the subject before its length, classes, escapes, lists longer than the matcher's
// own room for marks, and more pending continuations than its own room for them; then for
// random texts.
TEST_F(Wildmatch, CompiledBytesAgreeWithTheWideForm)
{
    struct row {
        std::string subject;
        std::string pattern;
        bool like;
    };
    std::string many_runs;
    for (int i = 0; i < 70; ++i)
        many_runs += "*a";
    many_runs += "*b";
    std::string long_list;
    for (int i = 0; i < 40; ++i)
        long_list += "?";
    long_list += "*z";
    std::string many_classes;
    for (int i = 0; i < 12; ++i)
        many_classes += "*[ab]";
    many_classes += "*";
    const std::string a_run(100, 'a');
    const std::string forty_two(42, 'x');
    const std::string forty_z = std::string(41, 'y') + "z";
    const std::vector<row> fixed = {
        {"Anderson", "A*", false},
        {"martinez", "A*", false},
        {"", "A*", false},
        {"Anderson", "*son", false},
        {"Mueller", "*.pdf", false},
        {std::string("ab\0.pdf", 7), "*.pdf", false},
        {"  ", "*x", false},
        {"ab", "* ", false},
        {std::string("\0x", 2), "* ", false},
        {std::string("\0x", 2), "x*", false},
        {"ab", "**b", false},
        {"ab", "**c", false},
        {"martinez", "*art*", false},
        {"invoice_2026_12.pdf", "*.pdf", false},
        {"customer@example.org", "*@*.org", false},
        {"Mueller", "M?ller", false},
        {"Smith-Jones", "*e*e*", false},
        {"Smith-Jones", "*-J[aeiou]nes", false},
        {"ab  ", "ab", false},
        {"ab \t", "ab", false},
        {"ab", "ab  ", false},
        {"ab", "ab?", false},
        {"ab ", "ab?", false},
        {"ab", "ab[ x]", false},
        {"ab", "ab[^x]", false},
        {"ab", "ab[x]", false},
        {"ab", "ab*", false},
        {"", "", false},
        {"", "*", false},
        {"  ", "", false},
        {"a", "[^]", false},
        {"a", "[]", false},
        {"a", "[ab", false},
        {"ab", "[ab", false},
        {"-", "[a-]", false},
        {"*", "\\*", false},
        {"a", "\\*", false},
        {"x", "\\x", false},
        {"abcdef", "ab\\", false},
        {"abcabd", "*abd", false},
        {"aXbXc", "a*b*c", false},
        {"abab", "*ab*ab", false},
        {std::string("ab\0cd", 5), "ab", false},
        {std::string("abcdefgh\0z", 10), "*h", false},
        {std::string("abcdefgh\0z", 10), "*z", false},
        {std::string("abcdefghijklmno\0", 16), "*o", false},
        {std::string("abcdefghijklmn\0p", 16), "*p", false},
        {"hello", "h_l%", true},
        {"a[b", "a[b", true},
        {"50%", "50\\%", true},
        {"ab  ", "%b", true},
        {a_run, many_runs, false},
        {a_run + "b", many_runs, false},
        {forty_two, long_list, false},
        {forty_z, long_list, false},
        {"abababababababab", many_classes, false},
        {"abababababab", many_classes, false},
    };
    struct outcome {
        int32_t hit;
        bool flag;
    };
    auto run = [&](zq_locale *loc, const std::string &subject, const std::string &pattern,
                   bool like) {
        badesc() = 0;
        const char any = like ? '%' : '*';
        const char one = like ? '_' : '?';
        const int32_t hit = compiled(loc, subject, pattern, static_cast<unsigned char>(any),
                                     static_cast<unsigned char>(one), '\\');
        return outcome{hit, badesc() != 0};
    };
    std::mt19937 rng(20261219);
    const char *pieces[] = {"a", "b", " ", "\t", "*", "?", "[", "]", "^", "-", "\\",
                            "[ab]", "[^b]", "\\*", "\\x", "ab", "ba"};
    const char subject_chars[] = {'a', 'b', ' ', '\t', '*', '-'};
    std::vector<row> random_rows;
    for (int round = 0; round < 2000; ++round) {
        std::string pattern;
        for (int k = static_cast<int>(rng() % 8); k >= 0; --k)
            pattern += pieces[rng() % std::size(pieces)];
        std::string subject;
        for (int k = static_cast<int>(rng() % 9); k > 0; --k)
            subject += subject_chars[rng() % std::size(subject_chars)];
        random_rows.push_back({subject, pattern, round % 3 == 2});
    }

    const std::vector<row> *const tables[] = {&fixed, &random_rows};

    zq_locale *bytes = use("en_US.1252");
    ASSERT_NE(bytes, nullptr);
    ASSERT_TRUE(bytes->single_byte);
    std::vector<outcome> from_bytes;
    for (const std::vector<row> *table : tables)
        for (const row &r : *table)
            from_bytes.push_back(run(bytes, r.subject, r.pattern, r.like));

    zq_locale *wide_loc = use("en_us.utf8");
    ASSERT_NE(wide_loc, nullptr);
    ASSERT_FALSE(wide_loc->single_byte);
    size_t at = 0;
    int disagreements = 0;
    for (const std::vector<row> *table : tables)
        for (const row &r : *table) {
            const outcome w = run(wide_loc, r.subject, r.pattern, r.like);
            const outcome b = from_bytes[at++];
            if ((w.hit != b.hit || w.flag != b.flag) && ++disagreements <= 10)
                ADD_FAILURE() << "'" << r.subject << "' against '" << r.pattern << "'"
                              << (r.like ? " (LIKE)" : "") << ": bytes " << b.hit << " (flag "
                              << b.flag << "), wide " << w.hit << " (flag " << w.flag << ")";
        }
}

TEST_F(Wildmatch, NoThreadBlockAndNoText)
{
    EXPECT_EQ(rwildmatch_tcb("a", "a", '*', '?', nullptr), WM_NO_MEMORY);
    EXPECT_EQ(rwildmatch(nullptr, "a", '*', '?'), -1);
    EXPECT_EQ(wm_match(reinterpret_cast<const unsigned char *>("a"), 1, nullptr, 0), 0);
}

// Many any-string runs against a long subject that cannot match: the work is bounded by a
// small multiple of pattern length x subject length in every engine.
TEST_F(Wildmatch, PathologicalPatternsStayPolynomial)
{
    zq_locale *loc = use("en_US.1252");
    ASSERT_NE(loc, nullptr);
    std::string pattern;
    for (int i = 0; i < 40; ++i)
        pattern += "*a";
    pattern += "*b";
    const std::string subject(3000, 'a');
    const uint64_t bound = 8ull * pattern.size() * subject.size();

    uint64_t before = wm_steps();
    EXPECT_EQ(wm_bytematch(reinterpret_cast<const unsigned char *>(subject.data()),
                           static_cast<int32_t>(subject.size()),
                           reinterpret_cast<const unsigned char *>(pattern.data()),
                           static_cast<int32_t>(pattern.size()), '*', '?', '\\'),
              0);
    EXPECT_LT(wm_steps() - before, bound);

    before = wm_steps();
    EXPECT_EQ(rwildmatch(subject.c_str(), pattern.c_str(), '*', '?'), 0);
    EXPECT_LT(wm_steps() - before, bound);

    before = wm_steps();
    EXPECT_EQ(compiled(loc, subject, pattern, '*', '?', '\\'), 0);
    EXPECT_LT(wm_steps() - before, bound);

    // The same with classes and one-character elements between the runs.
    std::string mixed;
    for (int i = 0; i < 30; ++i)
        mixed += "*[a]?";
    mixed += "*b";
    before = wm_steps();
    EXPECT_EQ(compiled(loc, subject, mixed, '*', '?', '\\'), 0);
    EXPECT_EQ(rwildmatch(subject.c_str(), mixed.c_str(), '*', '?'), 0);
    EXPECT_LT(wm_steps() - before, 2 * 8ull * mixed.size() * subject.size());
}

} // namespace
