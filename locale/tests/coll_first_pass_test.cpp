// The multibyte comparison that reads its first pass from the bytes against the general path
// that widens both strings whole: for the pairs of the table, strings about as long as the
// general path holds without memory of its own, every two-byte form and random pairs, in
// every shipped locale (the UTF-8 one reads its first pass from the bytes), in both orders
// and with lengths given or not, the two give the same order and leave the same error.
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "coll_walk.h"
#include "numfmt_test_util.h"
#include "zq_collate.h"

namespace {

using numfmt_test::clear;
using numfmt_test::err;

class FirstPassCollation : public numfmt_test::ShippedLocale,
                           public ::testing::WithParamInterface<const char *> {
protected:
    FirstPassCollation() : ShippedLocale(GetParam()) {}

    // Both routes on s1 and s2 with lengths n1 and n2 (-1: up to the terminator).
    void expect_same(const std::string &s1, int32_t n1, const std::string &s2, int32_t n2)
    {
        SCOPED_TRACE("\"" + s1 + "\" (" + std::to_string(n1) + ") against \"" + s2 + "\" (" +
                     std::to_string(n2) + ")");
        const auto *a = reinterpret_cast<const unsigned char *>(s1.c_str());
        const auto *b = reinterpret_cast<const unsigned char *>(s2.c_str());
        clear(ctx);
        int want = zq_coll_mb_general(ctx, a, n1, b, n2);
        int32_t want_err = err(ctx);
        clear(ctx);
        int got = _vlm_zq_im_mbfscoll(ctx, a, n1, b, n2);
        EXPECT_EQ(got, want);
        EXPECT_EQ(err(ctx), want_err);
    }
    void expect_same_all_ways(const std::string &s1, const std::string &s2)
    {
        auto len = [](const std::string &s) { return static_cast<int32_t>(s.size()); };
        expect_same(s1, -1, s2, -1);
        expect_same(s2, -1, s1, -1);
        expect_same(s1, len(s1), s2, len(s2));
        expect_same(s2, len(s2), s1, len(s1));
        // Lengths that cut the strings short, possibly inside a character.
        if (!s1.empty() && !s2.empty())
            expect_same(s1, len(s1) - 1, s2, len(s2) - 1);
    }
};

TEST_P(FirstPassCollation, TableOfPairs)
{
    // The UTF-8 locale takes the first-pass reading (else this would compare the general
    // path with itself); the Japanese one orders by code value and keeps the general path.
    EXPECT_EQ(zq_coll_first_pass_applies(ctx), std::strcmp(GetParam(), "en_us.utf8") == 0);
    const std::string long_a(300, 'a');
    const std::string long_b = long_a + "b";
    struct pair_case {
        std::string s1, s2;
    };
    const pair_case cases[] = {
        {"apple", "apples"},          // a prefix
        {"apple", "Apple"},           // a tie on the first pass, case later
        {"apple", "apple"},           // equal
        {"", ""},                     // both empty
        {"", "a"},                    // one empty
        {"co-op", "coop"},            // an ignorable character
        {"o'neil", "oneil"},          // another
        {"a b", "ab"},                // a blank
        {"resume", "r\xC3\xA9sum\xC3\xA9"}, // accents (UTF-8)
        {"\xC3\xA9t\xC3\xA9", "ete"},
        {"\xC3\xA6on", "aeon"},       // a ligature that may expand
        {"stra\xC3\x9F" "e", "strasse"},
        {"\xE5\xB9\xB4", "\xE6\x9C\x88"}, // CJK characters (UTF-8)
        {"\xC7\xAF", "\xB7\xEE"},         // CJK characters (EUC-JP)
        {"\x8E\xB1", "\x8E\xB2"},         // half-width kana (EUC-JP)
        {"abc\xFF", "abd"},               // an invalid byte after the difference
        {"abcde\xFF", "abd"},             // one further on
        {"abc", "abd\xC3"},               // a character cut by the terminator after it
        {"\xFF" "abc", "abc"},            // an invalid byte first
        {"ab\xC3\xA9", "ab\xC3\xA9\xFF"}, // invalid after a tie
        {long_a, long_b},                 // longer than the general path holds inline
        {long_a + "x", long_a + "y"},
        {"x" + long_a, "y" + long_a},
        {"123", "12a"},
        {"A-1", "a-2"},
        // Equal starts passed over, with what decides after them.
        {"abcdefgh1", "abcdefgh2"},
        {"\xC3\xA9t\xC3\xA9-a", "\xC3\xA9t\xC3\xA9-b"},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9s"},
        {"Abc", "abd"},                   // a case difference before the deciding letter
        {"ab-cd", "abce"},                // an ignorable inside an equal start
        {"ab--", "ab"},                   // ignorables at the end only
        {"-", ""},
        {"ab'c", "ab-c"},                 // two ignorables against each other
        {"a\xC3\xA9" "b", "aeb"},          // an accent that only a later pass weighs
        {"cote", "c\xC3\xB4te"},
        {"cot\xC3\xA9", "c\xC3\xB4te"},
        {"c\xC3\xB4t\xC3\xA9", "cot\xC3\xA9"},
        {"\xC3\x89", "\xC3\xA9"},        // case of an accented letter
        {"\xC3\xA9" "a", "\xC3\xA9" "b"},     // two-byte characters then one-byte
        {"a\xC3\xA9", "a\xC3\xA8"},
        {"\xC3\xB1", "n"},
        {"\xC3\xA6", "ae"},             // an expansion against its letters
        {"\xC3\xA6x", "aey"},
        {"a\xC3\xA6", "a\xC3\xA6"},
        // Bytes that are no character, before, at and after the first difference.
        {"a\xC3", "a\xC3"},              // a first byte cut by the terminator
        {"a\xC3" "a", "b"},               // a first byte before a one-byte character
        {"b", "a\xC3" "a"},
        {"a\x80", "a\x80"},              // a lone continuation byte
        {"\x80", "a"},
        {"ab\xC0\x80", "ac"},            // an overlong form after the difference
        {"\xC0\x80", "\xC0\x81"},
        {"a\xC1\xBF", "a\xC1\xBF"},
        {"x\xC3\xA9\xFF", "y\xC3\xA9"},  // invalid after two-byte characters
        {"x\xC3\xA9\xC3", "y"},
        {"\xE2\x82\xAC" "a", "\xE2\x82\xAC" "b"}, // three- and four-byte characters
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x81"},
        {"a\xE2\x82", "b\xE2\x82"},
        {"\xCD\xB8" "a", "b"},          // a two-byte form that may have no collation index
        {"a\xCD\xB8", "b"},
        {"\xDF\xBF", "\xDF\xBF" "a"},
    };
    for (const pair_case &c : cases)
        expect_same_all_ways(c.s1, c.s2);
}

TEST_P(FirstPassCollation, LengthsAroundTheInlineRoom)
{
    // Strings of 254 to 256 characters, of one and of two bytes, with the difference at
    // their start, middle or end: the first-pass reading gives way to the general path
    // where the latter would need memory of its own.
    const std::string chars[] = {"a", "\xC3\xA9"};
    for (const std::string &ch : chars)
        for (int count = 254; count <= 256; ++count) {
            std::string same;
            for (int i = 0; i < count; ++i)
                same += ch;
            for (const std::string &other : {std::string("b") + same, same + "b",
                                             same.substr(0, same.size() / 2) + "b" +
                                                 same.substr(same.size() / 2),
                                             same, same + "\xFF"})
                expect_same_all_ways(same, other);
        }
}

TEST_P(FirstPassCollation, EveryTwoByteForm)
{
    // Each pair of a first byte 0xC0-0xDF and a byte 0x80-0xBF (and one byte outside that
    // range on either side), alone, before a deciding letter and after one, against
    // strings of letters and against itself: the tables of two-byte characters agree with
    // the class trie and the collation indexes.
    for (unsigned lead = 0xBF; lead <= 0xE0; ++lead)
        for (unsigned trail = 0x7F; trail <= 0xC0; ++trail) {
            const std::string c{static_cast<char>(lead), static_cast<char>(trail)};
            expect_same_all_ways(c, "a");
            expect_same_all_ways(c + "a", c + "b");
            expect_same_all_ways("a" + c, "b");
            expect_same_all_ways("b" + c, "a" + c);
            expect_same_all_ways(c, c);
        }
}

TEST_P(FirstPassCollation, RandomPairs)
{
    // Letters, digits, ignorables and the bytes of UTF-8 and EUC-JP characters, some of
    // which make invalid sequences in the other code set.
    const std::vector<std::string> pieces = {
        "a", "b", "e", "o", "s", "z", "A", "E", "Z", "0", "9", "-", "'", " ", "\xC3\xA9",
        "\xC3\x89", "\xC3\xA6", "\xC3\x9F", "\xC3\xB1", "\xE5\xB9\xB4", "\xC7\xAF",
        "\xB7\xEE", "\x8E\xB1", "\xFF",
    };
    std::mt19937 rng(20261219);
    auto word = [&]() {
        std::string w;
        int n = static_cast<int>(rng() % 7);
        for (int i = 0; i < n; ++i)
            w += pieces[rng() % pieces.size()];
        return w;
    };
    for (int i = 0; i < 3000; ++i) {
        std::string s1 = word();
        // Pairs that share a start reach past the first character.
        std::string s2 = rng() % 2 == 0 ? s1.substr(0, s1.size() / 2) + word() : word();
        expect_same_all_ways(s1, s2);
    }
}

// The characters of one or two bytes that always tell two strings apart: random pairs of
// different strings made of members never collate equal on the general path, and members
// exist exactly where the first-pass reading does.
TEST_P(FirstPassCollation, DistinctCharactersNeverCollateEqual)
{
    std::vector<unsigned char> member(ZQ_COLL_SHORT_CHARS, 7);
    const int32_t count = zq_coll_distinct_chars(ctx, member.data(), ZQ_COLL_SHORT_CHARS);
    if (!zq_coll_first_pass_applies(ctx)) {
        EXPECT_EQ(count, 0);
        EXPECT_EQ(std::count(member.begin(), member.end(), 0), ZQ_COLL_SHORT_CHARS);
        return;
    }
    ASSERT_GT(count, 0);
    EXPECT_EQ(count, std::count(member.begin(), member.end(), 1));
    EXPECT_EQ(member[0], 0); // the terminator is no member
    // In this locale every ASCII character and the accented Latin letters are members.
    for (int b = 1; b < 128; ++b)
        EXPECT_EQ(member[static_cast<size_t>(b)], 1) << b;
    auto entry = [](unsigned char b0, unsigned char b1) { return static_cast<size_t>(128 + 64 * (b0 - 0xC2) + (b1 - 0x80)); };
    EXPECT_EQ(member[entry(0xC3, 0xA9)], 1); // e acute
    EXPECT_EQ(member[entry(0xC3, 0xBC)], 1); // u diaeresis
    std::vector<std::string> members;
    for (int i = 1; i < ZQ_COLL_SHORT_CHARS; ++i)
        if (member[static_cast<size_t>(i)] != 0) {
            if (i < 128)
                members.emplace_back(1, static_cast<char>(i));
            else
                members.push_back(std::string{static_cast<char>(0xC2 + (i - 128) / 64),
                                              static_cast<char>(0x80 + (i - 128) % 64)});
        }
    // Pairs that differ little: one character changed, added or dropped, or case.
    std::mt19937 rng(20261228);
    const std::vector<std::string> near = {"a", "A", "e", "E", "-", "'", " ", "\xC3\xA9", "\xC3\x89", "0"};
    auto pick = [&](bool close) { return close ? near[rng() % near.size()] : members[rng() % members.size()]; };
    for (int i = 0; i < 4000; ++i) {
        std::string s1;
        const int n = static_cast<int>(rng() % 6);
        for (int k = 0; k < n; ++k)
            s1 += pick(rng() % 2 == 0);
        std::string s2 = s1;
        const size_t cut = s1.empty() ? 0 : (rng() % s1.size());
        // Cut only at a character boundary (members are ASCII or two bytes).
        size_t at = 0;
        while (at < cut)
            at += static_cast<unsigned char>(s1[at]) < 0x80 ? 1 : 2;
        switch (rng() % 3) {
        case 0: s2.insert(at, pick(true)); break;
        case 1: s2 = s1.substr(0, at) + pick(rng() % 2 == 0) + (at < s1.size() ? s1.substr(at + (static_cast<unsigned char>(s1[at]) < 0x80 ? 1 : 2)) : ""); break;
        default: s2 = s1.substr(0, at); break;
        }
        if (s1 == s2)
            continue;
        SCOPED_TRACE("\"" + s1 + "\" against \"" + s2 + "\"");
        clear(ctx);
        EXPECT_NE(zq_coll_mb_general(ctx, reinterpret_cast<const unsigned char *>(s1.c_str()), -1,
                                     reinterpret_cast<const unsigned char *>(s2.c_str()), -1),
                  0);
        EXPECT_EQ(err(ctx), 0);
    }
    // Pairs the locale does collate equal hold a character that is no member.
    const std::string ignorable_pairs[][2] = {{"co-op", "coop"}, {"a b", "ab"}};
    for (const auto &p : ignorable_pairs) {
        clear(ctx);
        if (zq_coll_mb_general(ctx, reinterpret_cast<const unsigned char *>(p[0].c_str()), -1,
                               reinterpret_cast<const unsigned char *>(p[1].c_str()), -1) == 0)
            ADD_FAILURE() << p[0] << " and " << p[1] << " collate equal, yet are made of members";
    }
    // Too small a table, or no context: nothing.
    EXPECT_EQ(zq_coll_distinct_chars(ctx, member.data(), ZQ_COLL_SHORT_CHARS - 1), 0);
    EXPECT_EQ(zq_coll_distinct_chars(nullptr, member.data(), ZQ_COLL_SHORT_CHARS), 0);
    EXPECT_EQ(std::count(member.begin(), member.end(), 0), ZQ_COLL_SHORT_CHARS);
}

INSTANTIATE_TEST_SUITE_P(Shipped, FirstPassCollation,
                         ::testing::Values("en_us.utf8", "ja_jp.ujis", "en_us.8859-1"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             std::string name = info.param;
                             for (char &c : name)
                                 if (c == '.' || c == '-')
                                     c = '_';
                             return name;
                         });

} // namespace
