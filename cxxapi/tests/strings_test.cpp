// ITString in the program's locale: null against empty, sharing, comparison, trimming,
// tokens, quoting, the hash, the parameter-marker counter and the stream operators.
#include "cxx_fixture.h"

#include <sstream>
#include <string>
#include <vector>

namespace {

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
    EXPECT_EQ(a.Data(), b.Data());
    b.Append("def");
    EXPECT_STREQ(a.Data(), "abc");
    EXPECT_STREQ(b.Data(), "abcdef");
    ITString c(a);
    c.TrimWhite();
    c.Trim("b");
    EXPECT_STREQ(a.Data(), "abc");
    EXPECT_STREQ(c.Data(), "a");
    // Assigning a text taken from the string itself.
    a = a.Data() + 1;
    EXPECT_STREQ(a.Data(), "bc");
    a = a;
    EXPECT_STREQ(a.Data(), "bc");
    ITString n;
    n.Append(ITString("x"));
    EXPECT_STREQ(n.Data(), "x");
    n.Append(ITString::Null).Append(static_cast<const char *>(nullptr));
    EXPECT_STREQ(n.Data(), "x");
}

TEST(Strings, TrimAndTrimWhite)
{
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
        EXPECT_EQ(s.Size(), static_cast<int>(std::strlen(c.expect))) << c.text;
    }
    ITString n;
    EXPECT_EQ(n.TrimWhite().IsNull(), 1);
    EXPECT_EQ(n.Trim(".").IsNull(), 1);
}

std::vector<std::string> tokens(const char *text)
{
    std::vector<std::string> out;
    const ITString s(text);
    int pos = 0;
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
    EXPECT_EQ(s.Scan("."), s.Data() + 1);
    EXPECT_EQ(s.Scan("x"), nullptr);
    EXPECT_EQ(ITString().Scan("."), nullptr);
    EXPECT_EQ(s.Size(), 5);
    EXPECT_EQ(s.Length(), 5);
}

TEST(Strings, CountQuestionMarks)
{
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
    EXPECT_EQ(ITString().EqualNoCase(ITString::Null), 1);
    EXPECT_EQ(ITString("a").EqualNoCase(static_cast<const char *>(nullptr)), 0);
    EXPECT_EQ(ITString().LessThanNoCase("a"), 1);
}

TEST(Strings, MultibyteLetters)
{
    if (!cxx_test::utf8_locale()) {
        // In a single-byte code set the same letters are one byte each.
        EXPECT_EQ(ITString("\xe9t\xc9").EqualNoCase("\xc9T\xe9"), 1);
        EXPECT_EQ(ITString("\xe9t\xe9").Length(), 3);
        return;
    }
    EXPECT_EQ(ITString("\xc3\xa9t\xc3\xa9").Length(), 3);
    EXPECT_EQ(ITString("\xc3\xa9t\xc3\xa9").Size(), 5);
    EXPECT_EQ(ITString("\xc3\xa9t\xc3\x89").EqualNoCase("\xc3\x89T\xc3\xa9"), 1);
    EXPECT_EQ(ITString("\xc3\xa9t").EqualNoCase("\xc3\xa8t"), 0);
    EXPECT_EQ(ITString("\xc3\xa9  ").TrimWhite().Size(), 2);
    EXPECT_EQ(tokens("\xc3\xa9t\xc3\xa9 x"), (std::vector<std::string>{"\xc3\xa9t\xc3\xa9", "x"}));
    // An invalid sequence ends the walks.
    ITString bad("ab \xff  ");
    EXPECT_STREQ(bad.TrimWhite().Data(), "ab \xff  ");
    EXPECT_EQ(tokens("ab \xff cd"), std::vector<std::string>{"ab"});
    EXPECT_EQ(itCountQuestionMarks("? \xff ?"), 1);
}

TEST(Strings, StreamOperators)
{
    std::istringstream in("ab\ncd\n");
    ITString s("old");
    in >> s;
    EXPECT_STREQ(s.Data(), "abcd");
    const std::string line(1000, 'q');
    std::istringstream long_in(line + "\nz");
    long_in >> s;
    EXPECT_EQ(s.Size(), 1001);
    std::istringstream empty_in("");
    empty_in >> s;
    EXPECT_EQ(s.IsNull(), 1);
    std::ostringstream out;
    out << ITString("x") << ' ' << ITString();
    EXPECT_EQ(out.str(), "x null");
}

} // namespace
