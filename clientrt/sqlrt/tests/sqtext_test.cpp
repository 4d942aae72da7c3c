// Names and statement texts: bytes with the high bit set, collection literals, identifiers
// with and without DELIMIDENT, shortened descriptor names, case-insensitive comparison and
// blank skipping, in single-byte, UTF-8 and EUC-JP client locales.
#include "core/tests/rt_fixture.h"
#include "sqlrt/sqtext.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Multibyte letters and blanks of the locales below.
constexpr const char *utf8_e_acute = "\xC3\xA9";       // é
constexpr const char *utf8_E_acute = "\xC3\x89";       // É
constexpr const char *utf8_kanji = "\xE6\x97\xA5";     // 日, three bytes
constexpr const char *utf8_wide_space = "\xE3\x80\x80";
constexpr const char *utf8_euro = "\xE2\x82\xAC";      // a currency sign: punctuation
constexpr const char *euc_hiragana = "\xA4\xA2";       // あ, two bytes
constexpr const char *euc_wide_A = "\xA3\xC1";         // Ａ
constexpr const char *euc_wide_a = "\xA3\xE1";         // ａ
constexpr const char *euc_wide_space = "\xA1\xA1";

std::string times(const std::string &s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// The runtime with the generated locales reachable and the client locale chosen per case.
class SqText : public rt_test::Runtime {
protected:
    void SetUp() override
    {
        Runtime::SetUp();
        if (const char *build = std::getenv("KIT_BUILD_DIR"); build != nullptr)
            env.set("VELMORTADIR", build);
        for (const char *v : {"CLIENT_LOCALE", "DB_LOCALE", "DBNLS", "LC_CTYPE", "LC_COLLATE"})
            env.unset(v);
    }

    void use(const char *client)
    {
        unbind_locale();
        env.set("CLIENT_LOCALE", client);
        ASSERT_EQ(lvx_init(), 0) << client;
    }
};

constexpr const char *all_locales[] = {"en_US.1252", "en_us.utf8", "ja_jp.ujis"};

TEST(SqTextBytes, Has8Bit)
{
    struct row {
        const char *text;
        int32_t want;
    };
    const row rows[] = {
        {"plain ascii ~\x7f", 0}, {"caf\xc3\xa9", 1}, {"\x80", 1}, {"", 0}, {nullptr, 0}, {"abc\0\xff", 0},
    };
    for (const auto &r : rows)
        EXPECT_EQ(sqtext_has8bit(r.text), r.want) << (r.text ? r.text : "(null)");
}

// A collection literal: the word in any case, blanks, then exactly the brace the caller
// found next.
TEST_F(SqText, CollectionLiteral)
{
    struct row {
        std::string text;
        int32_t brace;   // offset of the brace given, -1 for none
        int32_t want;
    };
    const row rows[] = {
        {"SET {1,2}", 4, 1},     {"list{", 4, 1},           {"setx {", 5, 0},
        {"sequence{1}", 8, 0},   {"set{1}", 3, 1},          {"MultiSet \t {1}", 11, 1},
        {"LIST\n{1}", 5, 1},     {"set {1}", 3, 0},         {"sets{1}", 4, 0},
        {"lists {1}", 6, 0},     {"xset{1}", 4, 0},         {"se{1}", 2, 0},
        {"set", -1, 0},          {"set {1}", 0, 0},         {"mult{", 4, 0},
    };
    for (const char *loc : all_locales) {
        use(loc);
        for (const auto &r : rows) {
            const char *brace = r.brace >= 0 ? r.text.c_str() + r.brace : nullptr;
            EXPECT_EQ(sqtext_is_collliteral(r.text.c_str(), brace), r.want) << loc << ": " << r.text;
        }
    }
    // A wide blank of the locale is a blank between the word and the brace.
    use("en_us.utf8");
    std::string t = std::string("set") + utf8_wide_space + "{";
    EXPECT_EQ(sqtext_is_collliteral(t.c_str(), t.c_str() + 6), 1);
    use("ja_jp.ujis");
    t = std::string("list") + euc_wide_space + "{";
    EXPECT_EQ(sqtext_is_collliteral(t.c_str(), t.c_str() + 6), 1);
}

TEST_F(SqText, Identifiers)
{
    struct row {
        const char *why;
        std::string name;
        int32_t plain;       // without DELIMIDENT
        int32_t delimited;   // with it
        std::string copied;
    };
    const row rows[] = {
        {"letters, digit, underscore", "cur_1", 0, 0, "cur_1"},
        {"underscore first", "_x", 0, 0, "_x"},
        {"dollar inside", "x$1", 0, 0, "x$1"},
        {"digit first", "1cur", -1, 0, "1cur"},
        {"dollar first", "$x", -1, 0, "$x"},
        {"hyphen", "a-b", -1, 0, "a-b"},
        {"blank inside", "a b", -1, 0, "a b"},
        {"tab inside", "a\tb", -1, 0, "a\tb"},
        {"control byte", "a\x01" "b", -1, -1, "a\x01" "b"},
        {"trailing blanks are cut", "orders   ", 0, 0, "orders"},
        {"blanks only", "   ", -1, -1, ""},
        {"empty", "", -1, -1, "untouched"},
        {"128 bytes", std::string(128, 'a'), 0, 0, std::string(128, 'a')},
        {"129 bytes", std::string(129, 'a'), -1, -1, "untouched"},
        {"129 bytes, trailing blanks", std::string(120, 'a') + std::string(9, ' '), -1, -1,
         "untouched"},
    };
    for (const char *loc : all_locales) {
        use(loc);
        for (const auto &r : rows) {
            SCOPED_TRACE(std::string(loc) + ": " + r.why);
            for (const char *delim : {static_cast<const char *>(nullptr), "y"}) {
                char out[SQTEXT_IDENT_BUF];
                std::strcpy(out, "untouched");
                EXPECT_EQ(sqtext_is_ident(r.name.c_str(), delim, out),
                          delim != nullptr ? r.delimited : r.plain);
                EXPECT_EQ(std::string(out), r.copied);
            }
        }
    }
    EXPECT_EQ(sqtext_is_ident(nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(sqtext_is_ident("cur_1", nullptr, nullptr), 0);
}

// Letters of the locale are letters: a multibyte one may begin a plain name.
TEST_F(SqText, MultibyteIdentifiers)
{
    struct row {
        const char *locale;
        std::string name;
        int32_t plain;
        int32_t delimited;
    };
    const std::string kanji = utf8_kanji;
    const std::string hira = euc_hiragana;
    const row rows[] = {
        {"en_us.utf8", std::string("caf") + utf8_e_acute, 0, 0},
        {"en_us.utf8", utf8_E_acute + std::string("t_1"), 0, 0},
        {"en_us.utf8", kanji + "_" + kanji, 0, 0},
        {"en_us.utf8", "a" + std::string(utf8_euro) + "b", -1, 0},
        {"en_us.utf8", "a" + std::string(utf8_wide_space) + "b", -1, 0},
        {"en_us.utf8", "ab\xFF", -1, -1},
        {"en_us.utf8", "ab\xC3", -1, -1},   // a character cut short
        // 43 three-byte letters are 129 bytes: refused by length, not by their count.
        {"en_us.utf8", times(kanji, 42), 0, 0},
        {"en_us.utf8", times(kanji, 43), -1, -1},
        {"ja_jp.ujis", hira + hira + "_1", 0, 0},
        {"ja_jp.ujis", std::string(euc_wide_A) + "x", 0, 0},
        {"ja_jp.ujis", "a" + std::string(euc_wide_space) + "b", -1, 0},
        {"ja_jp.ujis", times(hira, 64), 0, 0},
        {"ja_jp.ujis", times(hira, 64) + "x", -1, -1},
        {"ja_jp.ujis", "ab\xA4", -1, -1},
        {"en_US.1252", "caf\xE9", 0, 0},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(std::string(r.locale) + ": " + r.name);
        use(r.locale);
        char out[SQTEXT_IDENT_BUF];
        EXPECT_EQ(sqtext_is_ident(r.name.c_str(), nullptr, out), r.plain);
        EXPECT_EQ(sqtext_is_ident(r.name.c_str(), "1", out), r.delimited);
    }
}

TEST_F(SqText, CaseInsensitiveComparison)
{
    struct row {
        const char *locale;
        std::string a, b;
        int32_t count;
        int32_t want;
    };
    const row rows[] = {
        {"en_US.1252", "Abc", "aBD", 3, -1},
        {"en_US.1252", "Abc", "aBD", 2, 0},
        {"en_US.1252", "aBD", "Abc", 3, 1},
        {"en_US.1252", "abc", "ab", 3, 1},
        {"en_US.1252", "ab", "abc", 3, -1},
        {"en_US.1252", "ab", "AB", 10, 0},
        {"en_US.1252", "", "", 5, 0},
        {"en_US.1252", "x", "y", 0, 0},
        // A letter against another character is ordered by code, not by its lower case.
        {"en_US.1252", "A", "_", 1, -1},
        {"en_US.1252", "a", "_", 1, 1},
        {"en_US.1252", "a_", "a-", 2, 1},
        {"en_US.1252", "CAF\xC9", "caf\xE9", 4, 0},
        {"en_us.utf8", std::string(utf8_E_acute) + "T" + utf8_E_acute,
         std::string(utf8_e_acute) + "t" + utf8_e_acute, 3, 0},
        // é is U+00E9, above b: compared as characters, not bytes.
        {"en_us.utf8", std::string(utf8_E_acute), "B", 1, 1},
        {"en_us.utf8", "Abc", "aBD", 3, -1},
        {"en_us.utf8", "Abc", "aBD", 2, 0},
        {"en_us.utf8", "a\xFF", "a" + std::string(utf8_kanji), 2, 1},
        {"en_us.utf8", "a\xFF", "A\xFF", 2, 0},
        {"ja_jp.ujis", std::string(euc_wide_A) + "b" + euc_hiragana,
         std::string(euc_wide_a) + "B" + euc_hiragana, 3, 0},
        {"ja_jp.ujis", "Abc", "aBD", 3, -1},
        {"ja_jp.ujis", "Abc", "aBD", 2, 0},
        {"ja_jp.ujis", std::string(euc_hiragana), "z", 1, 1},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(std::string(r.locale) + ": " + r.a + " / " + r.b);
        use(r.locale);
        EXPECT_EQ(sqtext_ncasecmp(r.a.c_str(), r.b.c_str(), r.count), r.want);
    }
    EXPECT_EQ(sqtext_ncasecmp(nullptr, "", 3), 0);
    EXPECT_EQ(sqtext_ncasecmp(nullptr, "a", 3), -1);
}

TEST_F(SqText, SkipSpace)
{
    struct row {
        const char *locale;
        std::string text;
        size_t skipped;
    };
    const row rows[] = {
        {"en_US.1252", " \t\n x", 4},     {"en_US.1252", "x  ", 0},
        {"en_US.1252", "   ", 3},         {"en_US.1252", "", 0},
        {"en_us.utf8", std::string(utf8_wide_space) + " a", 4},
        {"en_us.utf8", " \xFF", 1},
        {"ja_jp.ujis", std::string(euc_wide_space) + euc_wide_space + "a", 4},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(std::string(r.locale) + ": " + r.text);
        use(r.locale);
        EXPECT_EQ(sqtext_skipspace(r.text.c_str()), r.text.c_str() + r.skipped);
    }
    EXPECT_EQ(sqtext_skipspace(nullptr), nullptr);
}

// Shortened descriptor names, each made in a heap buffer of exactly its own bytes and copied
// into a heap `desc_name` of 19 bytes, so that AddressSanitizer sees any byte past either.
TEST_F(SqText, ShortenedNames)
{
    struct row {
        const char *locale;
        std::string name;
        bool long_names;
        std::string want;
    };
    const std::string kanji = utf8_kanji;
    const std::string e = utf8_e_acute;
    const std::string hira = euc_hiragana;
    const row rows[] = {
        {"en_US.1252", "abcdefghijklmnopqr", true, "abcdefghijklmnopqr"},
        {"en_US.1252", "abcdefghijklmnopqrs", true, "abcdefghijklmnopq+"},
        {"en_US.1252", "abcdefghijklmnopqrst", true, "abcdefghijklmnopq+"},
        {"en_US.1252", "abc" + std::string(16, ' '), true, "abc" + std::string(15, ' ')},
        {"en_US.1252", "abc", true, "abc"},
        {"en_US.1252", "", true, ""},
        {"en_US.1252", "abcdefgh", false, "abcdefgh"},
        {"en_US.1252", "abcdefghi", false, "abcdefg+"},
        {"en_US.1252", "abcdefgh   ", false, "abcdefgh"},
        {"en_us.utf8", times(e, 9), true, times(e, 9)},
        {"en_us.utf8", times(e, 10), true, times(e, 8) + "+"},
        {"en_us.utf8", times(kanji, 6), true, times(kanji, 6)},
        {"en_us.utf8", times(kanji, 7), true, times(kanji, 5) + "+"},
        {"en_us.utf8", "a" + times(kanji, 6), true, "a" + times(kanji, 5) + "+"},
        {"en_us.utf8", "ab" + times(kanji, 6), true, "ab" + times(kanji, 5) + "+"},
        // Blanks after a short name are kept up to the byte limit, not the character limit.
        {"en_us.utf8", times(kanji, 2) + std::string(16, ' '), true,
         times(kanji, 2) + std::string(12, ' ')},
        {"en_us.utf8", times(kanji, 3), false, times(kanji, 2) + "+"},
        {"en_us.utf8", "ab\xFF" + std::string(20, 'c'), true, "ab+"},
        {"en_us.utf8", "ab\xFF", true, "ab"},
        {"ja_jp.ujis", times(hira, 9), true, times(hira, 9)},
        {"ja_jp.ujis", times(hira, 10), true, times(hira, 8) + "+"},
        {"ja_jp.ujis", "a" + times(hira, 9), true, "a" + times(hira, 8) + "+"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(std::string(r.locale) + ": " + r.name);
        use(r.locale);
        const size_t n = r.name.size();
        std::unique_ptr<char[]> name(new char[n + 1]);
        std::memcpy(name.get(), r.name.c_str(), n + 1);
        const char *end = sqtext_shorten(name.get(), static_cast<int32_t>(n), r.long_names ? 1 : 0);
        EXPECT_EQ(std::string(name.get()), r.want);
        EXPECT_EQ(end, name.get() + std::strlen(name.get()));
        ASSERT_LE(std::strlen(name.get()), r.long_names ? 18u : 8u);
        std::unique_ptr<char[]> desc_name(new char[19]);
        std::strcpy(desc_name.get(), name.get());
    }
    EXPECT_EQ(sqtext_shorten(nullptr, 4, 1), nullptr);
}

} // namespace
