// The reserved-word list and the keyword table: their order and sizes, and the lookups with
// the cases that trip a binary search over them (capitals, underscores, prefixes).
#include "rt_fixture.h"

#include "core/keywords.h"

#include <cctype>
#include <cstring>
#include <set>
#include <string>

namespace {

// Checks that the reserved-word list and the keyword table stand in strict byte order, keep their
// sizes and agree with each other, and that sql_kwlookup and a_kwcheck answer for them. The order
// comes first, by byte_less on neighbouring words; then each table word is looked up as stored and
// in capitals, and near misses, empty and null input follow. Only the a_kwcheck test runs on the
// runtime fixture; the others use plain tests.
bool byte_less(const char *a, const char *b) { return std::strcmp(a, b) < 0; }

// Works on its own copy, so the table's words stay as they are. The cast matters because toupper
// is undefined for a negative char.
std::string upper(std::string s)
{
    for (char &c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

TEST(Keywords, ListsAreSortedAndComplete)
{
    auto reserved = reserved_word_list();
    auto table = keyword_list();
    EXPECT_EQ(reserved.size(), 99u);
    EXPECT_EQ(table.size(), 469u);
    // Starts at 1 to compare each word with the one before it. The comparison is strict, so a
    // duplicate fails as well as a misplaced word.
    for (size_t i = 1; i < reserved.size(); ++i)
        EXPECT_TRUE(byte_less(reserved[i - 1], reserved[i])) << reserved[i];
    for (size_t i = 1; i < table.size(); ++i)
        EXPECT_TRUE(byte_less(table[i - 1].word, table[i].word)) << table[i].word;
    std::set<std::string> flagged;
    for (const auto &row : table)
        if (row.reserved == 1)
            flagged.insert(row.word);
        else
            EXPECT_EQ(row.reserved, 0) << row.word;
    // With the loop below, 113 flagged words against 99 listed ones means that 14 keywords are
    // flagged reserved without being in the list.
    EXPECT_EQ(flagged.size(), 113u);
    // Every ANSI reserved word is a keyword flagged reserved.
    for (const char *w : reserved)
        EXPECT_EQ(flagged.count(w), 1u) << w;
}

TEST(Keywords, EveryRowIsFoundByItsWordInEitherCase)
{
    auto table = keyword_list();
    for (size_t i = 0; i < table.size(); ++i) {
        // The table holds only 0 and 1, so a flag still at -1 shows that the lookup did not write
        // it.
        int16_t flag = -1;
        EXPECT_EQ(sql_kwlookup(table[i].word, &flag), static_cast<int32_t>(i)) << table[i].word;
        EXPECT_EQ(flag, table[i].reserved);
        flag = -1;
        EXPECT_EQ(sql_kwlookup(upper(table[i].word).c_str(), &flag), static_cast<int32_t>(i))
            << table[i].word;
        EXPECT_EQ(flag, table[i].reserved);
    }
}

TEST(Keywords, LookupEdgeCases)
{
    auto index_of = [](const char *w) {
        auto table = keyword_list();
        for (size_t i = 0; i < table.size(); ++i)
            if (std::strcmp(table[i].word, w) == 0)
                return static_cast<int32_t>(i);
        // A missing word gives -2, not the lookup's own -1; otherwise a word dropped from the
        // table would pass as a correct miss.
        return -2;
    };
    struct row {
        const char *why;
        const char *word;
        int32_t index;
        int16_t flag;
    };
    const row rows[] = {
        {"capital W", "Where", index_of("where"), 1},
        {"not reserved", "xload", index_of("xload"), 0},
        {"underscore word, not its prefix", "access_method", index_of("access_method"), 0},
        {"the prefix itself", "access", index_of("access"), 0},
        {"underscore in capitals", "ACCESS_METHOD", index_of("access_method"), 0},
        {"first row", "absolute", 0, 0},
        {"last row", "year", 468, 0},
        {"a longer word", "selects", -1, 0},
        {"a shorter word", "selec", -1, 0},
        {"an underscore where a letter sorts", "char_lengthx", -1, 0},
        {"empty", "", -1, 0},
        {"digits", "int8", index_of("int8"), 0},
    };
    for (const auto &r : rows) {
        // Seeded with 7 so that the rows with index -1 prove that a miss sets the flag to 0 too.
        int16_t flag = 7;
        EXPECT_EQ(sql_kwlookup(r.word, &flag), r.index) << r.why;
        EXPECT_EQ(flag, r.flag) << r.why;
    }
    int16_t flag = 7;
    EXPECT_EQ(sql_kwlookup(nullptr, &flag), -1);
    EXPECT_EQ(flag, 0);
}

class ReservedWords : public rt_test::Runtime {};

TEST_F(ReservedWords, CheckFoldsCaseAndRefusesLongWords)
{
    struct row {
        std::string word;
        int32_t rc;
    };
    const row rows[] = {
        {"select", 0}, {"SELECT", 0}, {"WhEnEvEr", 0}, {"all", 0}, {"work", 0},
        {"selects", -1}, {"xload", -1}, {"case", -1} /* a keyword, not an ANSI word */,
        {"", -1}, {std::string(255, 'a'), -1}, {std::string(256, 'a'), -1},
        {std::string(300, 'S'), -1},
    };
    for (const auto &r : rows)
        EXPECT_EQ(a_kwcheck(r.word.c_str()), r.rc) << r.word.substr(0, 20);
    EXPECT_EQ(a_kwcheck(nullptr), -1);
}

} // namespace
