// ITString in the program's locale: null against empty, sharing, comparison, trimming,
// tokens, quoting, the hash, the parameter-marker counter and the stream operators.
#include "cxx_fixture.h"

#include <cstring>
#include <random>
#include <sstream>
#include <utility>
#include <string>
#include <vector>

namespace {

// Null and empty agree on Length and Hash, both 0, so only IsNull, Equal and the ordering can tell
// them apart.
TEST(Strings, NullIsNotEmpty)
{
    const ITString null_string;
    const ITString empty("");
    EXPECT_EQ(null_string.IsNull(), 1);
    EXPECT_EQ(empty.IsNull(), 0);
    EXPECT_EQ(null_string.Length(), 0);
    EXPECT_EQ(empty.Length(), 0);
    EXPECT_EQ(null_string.Equal(empty), 0);
    EXPECT_EQ(empty.Equal(null_string), 0);
    EXPECT_EQ(null_string.Equal(ITString::Null), 1);
    // Null sorts before empty, and null is not less than null, which keeps the ordering strict.
    EXPECT_EQ(null_string.LessThan(empty), 1);
    EXPECT_EQ(empty.LessThan(null_string), 0);
    EXPECT_EQ(null_string.LessThan(ITString::Null), 0);
    EXPECT_EQ(ITString(static_cast<const char *>(nullptr)).IsNull(), 1);
    EXPECT_EQ(null_string.Hash(), 0);
    EXPECT_EQ(empty.Hash(), 0);
}

TEST(Strings, CopiesShareUntilOneChanges)
{
    ITString a("abc");
    ITString b(a);
    // EXPECT_EQ on two char pointers compares addresses, so this proves one shared buffer; the
    // EXPECT_STREQ checks compare the text.
    EXPECT_EQ(a.Data(), b.Data());
    b.Append("def");
    EXPECT_STREQ(a.Data(), "abc");
    EXPECT_STREQ(b.Data(), "abcdef");
    // TrimWhite finds nothing to cut in "abc", then Trim("b") cuts from the "b" on, leaving "a".
    // The cut must land in c's own copy, because a still reads the shared text.
    ITString c(a);
    c.TrimWhite();
    c.Trim("b");
    EXPECT_STREQ(a.Data(), "abc");
    EXPECT_STREQ(c.Data(), "a");
    // Assigning a text taken from the string itself.
    a = a.Data() + 1;
    // The source pointer lay inside the buffer being replaced, so "bc" survives only if the
    // assignment reads it before the old buffer is freed or overwritten.
    EXPECT_STREQ(a.Data(), "bc");
    // Self-assignment must not drop the text before taking it again.
    a = a;
    EXPECT_STREQ(a.Data(), "bc");
    ITString n;
    n.Append(ITString("x"));
    EXPECT_STREQ(n.Data(), "x");
    // Appending null, as a string or as a pointer, adds nothing and does not turn the text null.
    n.Append(ITString::Null).Append(static_cast<const char *>(nullptr));
    EXPECT_STREQ(n.Data(), "x");
}

TEST(Strings, TrimAndTrimWhite)
{
    // Trim cuts at the last match, so "a.b.c" becomes "a.b", and leaves the text whole when there
    // is no match. TrimWhite cuts the trailing end only: "  ab  " keeps its leading blanks.
    const struct {
        const char *text;
        const char *trim_at;   // null: TrimWhite
        const char *expect;
    } cases[] = {
        {"a.b.c", ".", "a.b"},
        {"abc", ".", "abc"},
        {"  ab  ", nullptr, "  ab"},
        {"   ", nullptr, ""},
        {"ab \t\n", nullptr, "ab"},
        {"a b", nullptr, "a b"},
        {"", nullptr, ""},
    };
    for (const auto &c : cases) {
        ITString s(c.text);
        if (c.trim_at != nullptr)
            s.Trim(c.trim_at);
        else
            s.TrimWhite();
        EXPECT_STREQ(s.Data(), c.expect) << '"' << c.text << '"';
        // The byte size has to follow the cut, not just the terminator that EXPECT_STREQ sees.
        EXPECT_EQ(s.Size(), static_cast<int>(std::strlen(c.expect))) << c.text;
    }
    ITString n;
    // Null stays null through both trims instead of becoming an empty string.
    EXPECT_EQ(n.TrimWhite().IsNull(), 1);
    EXPECT_EQ(n.Trim(".").IsNull(), 1);
}

// Collects tokens until GetToken returns null. GetToken takes pos by reference and moves it past
// the token it returns, so the loop itself never changes it.
std::vector<std::string> tokens(const char *text)
{
    std::vector<std::string> out;
    const ITString s(text);
    int pos = 0;
    // The bound ends the loop even if pos stops advancing, so a broken tokenizer fails the
    // comparison instead of hanging the test.
    for (int guard = 0; guard < 100; ++guard) {
        const ITString t = s.GetToken(pos);
        if (t.IsNull() != 0)
            break;
        out.emplace_back(t.Data());
    }
    return out;
}

TEST(Strings, GetTokenSplitsWordsNumbersQuotesAndMarks)
{
    using v = std::vector<std::string>;
    // A quoted token keeps its outer quotes, while a doubled quote inside shrinks to one: 'it''s'
    // gives 'it's'. An unclosed quote runs to the end of the text. Digits and dots stay together,
    // so "1.2.3" is one token, but "1.5e" splits into "1.5" and "e".
    const struct {
        const char *text;
        v expect;
    } cases[] = {
        {"  select 'it''s' , x_1 1.5e", v{"select", "'it's'", ",", "x_1", "1.5", "e"}},
        {"1.2.3", v{"1.2.3"}},
        {"\"a \"\"b\"\"\"x", v{"\"a \"b\"\"", "x"}},
        {"'open", v{"'open"}},
        {"'end'", v{"'end'"}},
        {".5+a", v{".5", "+", "a"}},
        {"   ", v{}},
        {"", v{}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(tokens(c.text), c.expect) << c.text;

    // Starting at offset 2, the blank, the call skips to "cd" and leaves pos at 5, the end of the
    // text; from there the next call returns null.
    ITString s("ab cd");
    int pos = 2;
    EXPECT_STREQ(s.GetToken(pos).Data(), "cd");
    EXPECT_EQ(pos, 5);
    EXPECT_EQ(s.GetToken(pos).IsNull(), 1);
    int from_null = 0;
    EXPECT_EQ(ITString().GetToken(from_null).IsNull(), 1);
}

TEST(Strings, QuotedTexts)
{
    // Only the first and last characters decide: 'a'b' counts as quoted despite the quote inside
    // it. A lone quote serves as both ends and unquotes to an empty string.
    const struct {
        const char *text;
        int quoted;
        const char *unquoted;
    } cases[] = {
        {"'abc'", 1, "abc"},
        {"\"abc\"", 1, "abc"},
        {"'abc", 0, "'abc"},
        {"abc'", 0, "abc'"},
        {"'a'b'", 1, "a'b"},
        {"'a'b", 0, "'a'b"},
        {"'", 1, ""},
        {"", 0, ""},
    };
    for (const auto &c : cases) {
        ITString s(c.text);
        EXPECT_EQ(s.IsQuoted(), c.quoted) << c.text;
        // Unquote returns the same flag as IsQuoted but changes the text, so IsQuoted has to be
        // asked first.
        EXPECT_EQ(s.Unquote(), c.quoted) << c.text;
        EXPECT_STREQ(s.Data(), c.unquoted) << c.text;
    }
    ITString n;
    EXPECT_EQ(n.IsQuoted(), 0);
    EXPECT_EQ(n.Unquote(), 0);
}

TEST(Strings, HashScanAndSizes)
{
    EXPECT_EQ(ITString("abc").Hash(), 442864);
    const ITString s("a.b.c");
    // Scan returns a pointer into the string's own buffer, at the first match, where Trim works
    // from the last one.
    EXPECT_EQ(s.Scan("."), s.Data() + 1);
    EXPECT_EQ(s.Scan("x"), nullptr);
    EXPECT_EQ(ITString().Scan("."), nullptr);
    EXPECT_EQ(s.Size(), 5);
    EXPECT_EQ(s.Length(), 5);
}

TEST(Strings, CountQuestionMarks)
{
    // Marks inside quotes or after "--" up to the line end do not count; a single "-" starts no
    // comment. A double quote opened inside single quotes still matters: in 'a "?' ? it is never
    // closed, so it hides the last mark too and the count is 0.
    const struct {
        const char *sql;
        int count;
    } cases[] = {
        {"select ? from t where a = ?", 2},
        {"select '?' from t", 0},
        {"x -- ?", 0},
        {"x -- ?\n?", 1},
        {"a -? b", 1},
        {"select \"?\" from t", 0},
        {"'a \"?\" b' ?", 1},
        {"'a \"?' ?", 0},
        {"'it''s' ?", 1},
        {"", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(itCountQuestionMarks(c.sql), c.count) << c.sql;
    EXPECT_EQ(itCountQuestionMarks(nullptr), 0);
}

TEST(Strings, ComparisonsFollowTheLocale)
{
    // A less of -1 means the answer is not checked, since it depends on the locale: byte order
    // puts "ABD" before "abc", while a language collation may put it after.
    const struct {
        const char *a, *b;
        int equal, equal_no_case, less, less_no_case;
    } cases[] = {
        {"abc", "abc", 1, 1, 0, 0},
        {"abc", "ABC", 0, 1, -1, 0},
        {"abc", "abd", 0, 0, 1, 1},
        {"ab", "abc", 0, 0, 1, 1},
        {"abc", "ab", 0, 0, 0, 0},
        {"ABD", "abc", 0, 0, -1, 0},
        {"abc", "abcd", 0, 0, 1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        const ITString a(c.a);
        EXPECT_EQ(a.Equal(c.b), c.equal);
        EXPECT_EQ(a.Equal(ITString(c.b)), c.equal);
        EXPECT_EQ(a.EqualNoCase(c.b), c.equal_no_case);
        if (c.less >= 0) {
            EXPECT_EQ(a.LessThan(c.b), c.less);
        }
        EXPECT_EQ(a.LessThanNoCase(ITString(c.b)), c.less_no_case);
    }
    // The case-blind comparisons treat null as the plain ones do: equal to null, unequal to a
    // text, and less than one.
    EXPECT_EQ(ITString().EqualNoCase(ITString::Null), 1);
    EXPECT_EQ(ITString("a").EqualNoCase(static_cast<const char *>(nullptr)), 0);
    EXPECT_EQ(ITString().LessThanNoCase("a"), 1);
}

TEST(Strings, MultibyteLetters)
{
    // The bytes \xe9 and \xc9 are whole letters only in a single-byte code set; in UTF-8 they
    // would be broken sequences, so each kind of locale needs its own data.
    if (!cxx_test::utf8_locale()) {
        // In a single-byte code set the same letters are one byte each.
        EXPECT_EQ(ITString("\xe9t\xc9").EqualNoCase("\xc9T\xe9"), 1);
        EXPECT_EQ(ITString("\xe9t\xe9").Length(), 3);
        return;
    }
    // Length counts characters and Size counts bytes: two two-byte letters and one "t" give 3 and
    // 5.
    EXPECT_EQ(ITString("\xc3\xa9t\xc3\xa9").Length(), 3);
    EXPECT_EQ(ITString("\xc3\xa9t\xc3\xa9").Size(), 5);
    EXPECT_EQ(ITString("\xc3\xa9t\xc3\x89").EqualNoCase("\xc3\x89T\xc3\xa9"), 1);
    // Ignoring case does not ignore accents: these two letters differ in the accent alone.
    EXPECT_EQ(ITString("\xc3\xa9t").EqualNoCase("\xc3\xa8t"), 0);
    EXPECT_EQ(ITString("\xc3\xa9  ").TrimWhite().Size(), 2);
    EXPECT_EQ(tokens("\xc3\xa9t\xc3\xa9 x"), (std::vector<std::string>{"\xc3\xa9t\xc3\xa9", "x"}));
    // An invalid sequence ends the walks.
    ITString bad("ab \xff  ");
    // The trailing blanks stay because the walk stops at \xff before reaching them. For the same
    // reason the token list ends after "ab" and only the first question mark is counted.
    EXPECT_STREQ(bad.TrimWhite().Data(), "ab \xff  ");
    EXPECT_EQ(tokens("ab \xff cd"), std::vector<std::string>{"ab"});
    EXPECT_EQ(itCountQuestionMarks("? \xff ?"), 1);
}

TEST(Strings, StreamOperators)
{
    // Extraction reads the stream to its end, joins the lines without their newlines and replaces
    // the old text.
    std::istringstream in("ab\ncd\n");
    ITString s("old");
    in >> s;
    EXPECT_STREQ(s.Data(), "abcd");
    // 1000 characters and the "z" of the next line make 1001, so a long line must arrive uncut.
    const std::string line(1000, 'q');
    std::istringstream long_in(line + "\nz");
    long_in >> s;
    EXPECT_EQ(s.Size(), 1001);
    // With nothing to read the string becomes null; it neither keeps its earlier text nor turns
    // empty.
    std::istringstream empty_in("");
    empty_in >> s;
    EXPECT_EQ(s.IsNull(), 1);
    std::ostringstream out;
    out << ITString("x") << ' ' << ITString();
    EXPECT_EQ(out.str(), "x null");
}

} // namespace

namespace {

// The comparisons as the locale's character walk makes them, through ITLocale alone: what
// ITString's answers must be, however it reaches them.
struct walk_reference {
    // Borrowed: this struct never releases it, so it must not be used once the caller has given
    // the locale up.
    const ITLocale *loc;

    // Returns the byte length of the lowered character, which callers need because out is not
    // necessarily terminated. The array reference fixes the buffer at 4 bytes, the reason the
    // walks turn away longer characters first.
    int lower(const char *c, int n, char (&out)[4]) const
    {
        std::memset(out, 0, sizeof out);
        unsigned short taken = 0;
        return loc->ToLower(out, c, taken, n);
    }
    bool same(const char *a, int na, const char *b, int nb) const
    {
        return na == nb && std::memcmp(a, b, static_cast<size_t>(na)) == 0;
    }
    int equal(const std::string &a, const std::string &b) const
    {
        return a == b || loc->MCollate(a.c_str(), b.c_str()) == 0 ? 1 : 0;
    }
    // Texts of different byte size are unequal at once, and so are characters of different byte
    // length at the same step. Equal sizes let one counter, left, serve both texts.
    int equal_no_case(const std::string &sa, const std::string &sb) const
    {
        if (sa.size() != sb.size())
            return 0;
        const char *a = sa.c_str();
        const char *b = sb.c_str();
        int left = static_cast<int>(sa.size());
        while (left > 0) {
            const int ca = loc->MCharLen(a, left);
            const int cb = loc->MCharLen(b, left);
            if (ca != cb)
                return 0;
            // At an invalid character the rest is compared byte by byte. In UTF-8, "ab\xff" and
            // "AB\xff" match on the two letters, then on the identical last byte, and so are
            // equal.
            if (ca < 1 || ca > 4)
                return std::memcmp(a, b, static_cast<size_t>(left)) == 0 ? 1 : 0;
            char la[4], lb[4];
            const int wa = lower(a, ca, la);
            const int wb = lower(b, cb, lb);
            // Characters differ only if their lowered bytes differ and the collation also
            // separates them.
            if (!same(la, wa, lb, wb) && loc->MCollate(la, lb, wa, wb) != 0)
                return 0;
            a += ca;
            b += cb;
            left -= ca;
        }
        return 1;
    }
    // Each text has its own counter here, because characters of different byte length may be
    // compared with each other.
    int less_no_case(const std::string &sa, const std::string &sb) const
    {
        const char *a = sa.c_str();
        const char *b = sb.c_str();
        int na = static_cast<int>(sa.size());
        int nb = static_cast<int>(sb.size());
        while (na > 0 && nb > 0) {
            const int ca = loc->MCharLen(a, na);
            const int cb = loc->MCharLen(b, nb);
            // The remaining lengths may differ, so this relies on the terminators through strcmp,
            // where equal_no_case can use memcmp.
            if (ca < 1 || ca > 4 || cb < 1 || cb > 4)
                return std::strcmp(a, b) < 0 ? 1 : 0;
            char la[4], lb[4];
            const int wa = lower(a, ca, la);
            const int wb = lower(b, cb, lb);
            if (!same(la, wa, lb, wb)) {
                // The first pair that collates apart decides; a tie moves on to the next
                // characters.
                if (const int r = loc->MCollate(la, lb, wa, wb); r != 0)
                    return r < 0 ? 1 : 0;
            }
            a += ca;
            na -= ca;
            b += cb;
            nb -= cb;
        }
        // At least one text has run out without a difference, so a is less only if b has
        // characters left: "ab" against "abc" gives 1, equal texts give 0.
        return nb > 0 ? 1 : 0;
    }
};

// Pairs of texts that reach every path of the comparisons: plain ASCII in both cases with
// ignorable marks, accented letters of two bytes (UTF-8) or one (8859-1), a character of
// three bytes, invalid bytes, shared starts, case variants and identical copies.
std::vector<std::pair<std::string, std::string>> comparison_pairs()
{
    // Pieces can join up when drawn side by side: "\xc3" followed by "\x80" forms a valid two-byte
    // UTF-8 letter. None holds a zero byte, so c_str() passes each text on whole.
    const std::vector<std::string> pieces = {
        "a", "b", "e", "s", "z", "A", "B", "E", "S", "Z", "0", "9", "-", "'", " ", "_", "~",
        "\xc3\xa9", "\xc3\x89", "\xc3\xbc", "\xc3\x9c", "\xc3\x9f", "\xc3\xa6", "\xc4\xb1", "\xc4\xb0",
        "\xe5\xb9\xb4", "\xe9", "\xc9", "\xff", "\xc3", "\x80",
    };
    // The fixed seed and plain modulo, instead of a library distribution, give the same words on
    // each run and platform, so a failing pair can be reproduced.
    std::mt19937 rng(1282026);
    auto word = [&] {
        std::string w;
        const int n = static_cast<int>(rng() % 8);
        for (int i = 0; i < n; ++i)
            w += pieces[rng() % pieces.size()];
        return w;
    };
    // Swaps ASCII letters only; the bytes of accented letters pass through unchanged.
    auto swap_case = [](std::string s) {
        for (char &c : s)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
            else if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return s;
    };
    std::vector<std::pair<std::string, std::string>> out = {
        {"", ""}, {"", "a"}, {"abc", "ABC"}, {"Anderson", "anderson"}, {"M\xc3\xbcller", "M\xc3\xbcller"},
        {"M\xc3\xbcller", "m\xc3\x9cLLER"}, {"\xc3\x89lise", "\xc3\xa9lise"}, {"co-op", "coop"},
        {"abcdefghijklmnopq", "abcdefghijklmnopQ"}, {"abcdefghijklmnop\xc3\xa9", "abcdefghijklmnop\xc3\x89"},
        {"ab\xff", "ab\xff"}, {"ab\xff", "AB\xff"}, {"ab\xc3", "ab"}, {"\xe9t\xc9", "\xc9T\xe9"},
    };
    for (int i = 0; i < 3000; ++i) {
        const std::string a = word();
        std::string b;
        switch (rng() % 4) {
        case 0: b = a; break;
        case 1: b = swap_case(a); break;
        // The half is measured in bytes, so it may split a multibyte letter and leave an
        // incomplete sequence before the new tail.
        case 2: b = a.substr(0, a.size() / 2) + word(); break;
        default: b = word(); break;
        }
        out.emplace_back(a, b);
    }
    return out;
}

void expect_walk_answers(const walk_reference &ref, const std::vector<std::pair<std::string, std::string>> &pairs)
{
    for (const auto &[a, b] : pairs) {
        SCOPED_TRACE("\"" + a + "\" / \"" + b + "\"");
        const ITString ia(a.c_str());
        const ITString ib(b.c_str());
        EXPECT_EQ(ia.Equal(ib), ref.equal(a, b));
        EXPECT_EQ(ia.Equal(b.c_str()), ref.equal(a, b));
        EXPECT_EQ(ia.EqualNoCase(ib), ref.equal_no_case(a, b));
        EXPECT_EQ(ia.EqualNoCase(b.c_str()), ref.equal_no_case(a, b));
        EXPECT_EQ(ia.LessThanNoCase(ib), ref.less_no_case(a, b));
        // Asked the other way round, so that both directions of the ordering are checked, and
        // through the pointer overload.
        EXPECT_EQ(ib.LessThanNoCase(a.c_str()), ref.less_no_case(b, a));
    }
}

} // namespace

// The answers kept per locale (characters that always collate apart, steps of the case-blind
// walk, the ranks of ASCII) give the walk's own answers: on the first meeting of a pair and
// later, with the locale held by the caller (borrowed) and without (counted per call).
TEST(Strings, ComparisonsMatchTheCharacterWalk)
{
    const auto pairs = comparison_pairs();
    {
        const ITLocale *loc = ITLocale::Current();
        // Stops the test here, since the reference would call through this pointer.
        ASSERT_NE(loc, nullptr);
        const walk_reference ref{loc};
        expect_walk_answers(ref, pairs);
        expect_walk_answers(ref, pairs);
        // The reference's answers again while the strings count their own uses.
        std::vector<int> want;
        // Packs three 0-or-1 answers into one number, less * 4 + equal_no_case * 2 + equal: "abc"
        // against "ABC" gives 2, identical texts give 3.
        for (const auto &[a, b] : pairs)
            want.push_back(ref.less_no_case(a, b) * 4 + ref.equal_no_case(a, b) * 2 + ref.equal(a, b));
        // Gives up the locale obtained above. The reference still points to it, which is why its
        // answers are gathered before this call and it is not asked again afterwards.
        itLocaleRelease();
        size_t i = 0;
        for (const auto &[a, b] : pairs) {
            SCOPED_TRACE("\"" + a + "\" / \"" + b + "\" without a held locale");
            const ITString ia(a.c_str());
            EXPECT_EQ(ia.LessThanNoCase(b.c_str()) * 4 + ia.EqualNoCase(b.c_str()) * 2 + ia.Equal(b.c_str()),
                      want[i++]);
        }
    }
}

// The hash is kept with the text and follows it when the text is cut.
TEST(Strings, HashFollowsTheText)
{
    ITString s("abc  ");
    const ITString copy = s;
    const long before = s.Hash();
    EXPECT_EQ(s.Hash(), before);
    // The cut text must hash like a fresh "abc", so the value kept for "abc  " may not outlive the
    // trim.
    EXPECT_EQ(s.TrimWhite().Hash(), 442864);
    // The copy shared its text with s, yet keeps the blanks and therefore the earlier hash.
    EXPECT_EQ(copy.Hash(), before);
    EXPECT_EQ(ITString("abc").Append("  ").Hash(), before);
}
