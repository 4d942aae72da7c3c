// The SQL keyword map over the runtime's keyword list, the directive words and the token
// codes that the grammar shares.
#include "sql_lex_fixture.h"

#include "core/keywords.h"

#include <cctype>
#include <string>

namespace {

using namespace tarnc_test;

// Each word in mixed case: the first letter and every other one upper.
std::string mixed_case(const char *word)
{
    // Turns "dec" into "DeC", so a lookup that compared case would miss it. The cast to unsigned
    // char is needed because toupper is undefined for negative values.
    std::string s(word);
    for (size_t i = 0; i < s.size(); i += 2)
        s[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[i])));
    return s;
}

// The token named "P_" and the word in upper case.
std::string default_name(const char *word)
{
    std::string s = "P_";
    for (const char *p = word; *p != '\0'; ++p)
        s += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    return s;
}

// Pairs a keyword with the name of the token it yields when that is not simply "P_" plus the word.
// Several words may share a token, as "dec" and "numeric" do.
struct exception_row {
    const char *word;
    const char *token;
};

// The words whose token is not "P_" and the word.
const exception_row exceptions[] = {
    {"alignment", "P_ALIGN"}, {"all", "P_ALL_VMRT"}, {"cardinality", "P_CARD"},
    {"character", "P_CHAR"}, {"cluster", "P_CLUSTERED"}, {"constructor", "P_CONSTYPE"},
    {"dbpassword", "P_DBPASSWD"}, {"dec", "P_DECIMAL"}, {"numeric", "P_DECIMAL"},
    {"diagnostics", "P_DIAG"}, {"distributebinary", "P_DISTRBINARY"},
    {"distributesreferences", "P_DISTREFERENCES"}, {"vlm_lo_create_spec_t", "P_VLM_LO_CR_SPEC"},
    {"vlm_lo_stat_t", "P_VLM_LO_STAT"}, {"internallength", "P_INTERNALLEN"},
    {"labeleq", "P_LBEQ"}, {"labelge", "P_LBGE"}, {"labelglb", "P_LBGLB"}, {"labelgt", "P_LBGT"},
    {"labelle", "P_LBLE"}, {"labellt", "P_LBLT"}, {"labellub", "P_LBLUB"},
    {"labeltostring", "P_LB2ST"}, {"medium", "P_MED"}, {"optimization", "P_OPTIM"},
    {"percall_cost", "P_PERCALLCOST"}, {"serveruuid", "P_SERVERGUID"}, {"skall", "P_SKSMALL"},
    {"stringtolabel", "P_ST2LB"}, {"variance", "P_SVARIANCE"}};

// Returns null for a word without an exception, which tells the caller to build the regular name
// with default_name. The comparison is exact, so the word must be in the lower-case spelling of
// the table.
const char *exception_token(const char *word)
{
    for (const exception_row &e : exceptions)
        if (std::strcmp(e.word, word) == 0)
            return e.token;
    return nullptr;
}

class SqlKeywords : public SqlLex {};

TEST_F(SqlKeywords, EveryWordOfTheRuntimeListMapsToItsToken)
{
    // Even without text to read, this resets the directive state, on which the result of
    // p_kw_token depends.
    install("");
    const auto list = keyword_list();
    ASSERT_EQ(list.size(), 469u);
    int excepted = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        const char *word = list[i].word;
        // Asserts rather than expects: once the two lists are out of step, the remaining rows
        // would only repeat the same failure.
        ASSERT_STREQ(p_kw_row_word(static_cast<int>(i)), word) << "the map runs parallel";
        const char *expected = exception_token(word);
        excepted += expected != nullptr;
        const std::string want = expected != nullptr ? expected : default_name(word);
        // Starts at -1 so that a lookup that never stores the flags does not pass for one that
        // stored 0.
        int16_t flags = -1;
        const int token = p_kw_token(mixed_case(word).c_str(), &flags);
        const char *name = p_tok_name(token);
        EXPECT_EQ(name != nullptr ? name : "(none)", want) << word;
        EXPECT_EQ(flags, list[i].reserved) << word;
    }
    // Catches a stale or misspelled exception: its row would match no keyword and leave the count
    // short of the table's size.
    EXPECT_EQ(excepted, static_cast<int>(std::size(exceptions))) << "every exception is a word";
}

TEST_F(SqlKeywords, WordsOutsideTheListAreNames)
{
    install("");
    const std::string longer(100, 'a');   // longer than any keyword
    // Mostly near misses, such as "selec" and "selectx" around "select", which a lookup by prefix
    // would accept. "ordered" is a directive word and so counts as a plain name out here.
    for (const char *w : {"selectx", "ordered", "", "a", "vlm_int8", "set_curly", "selec",
                          "_select", "updat", "vlm_lo_stat_tx", longer.c_str()}) {
        int16_t flags = -1;
        EXPECT_EQ(p_kw_token(w, &flags), 0) << w;
        EXPECT_EQ(flags, 0) << w;
    }
    // The same through the lexer: the word comes back as an identifier with its spelling kept.
    const lex_result r = lex("Orderz");
    EXPECT_EQ(r.tokens, "IDENTIFIER(Orderz)");
}

TEST_F(SqlKeywords, DirectiveWordsCountOnlyInsideADirective)
{
    install("");
    EXPECT_EQ(p_kw_token("ORDERED", nullptr), 0);
    // Sets the state directly instead of lexing an opening brace, so that only the lookup is under
    // test.
    p_sqscb->sc_dir->ds_kind = P_DIR_BRACE;
    EXPECT_EQ(p_kw_token("ORDERED", nullptr), P_ORDERED);
    EXPECT_EQ(p_kw_token("select", nullptr), 0) << "no keywords inside";
    EXPECT_EQ(p_kw_token("build", nullptr), 0) << "an argument word outside arguments";
    EXPECT_EQ(p_kw_token(std::string(129, 'a').c_str(), nullptr), 0);
    // The kind stays as it was; this flag alone swaps the directive words for the argument words,
    // so "build" is now found and "index" no longer is.
    p_sqscb->sc_dir->ds_flags = P_DS_ARGS;
    EXPECT_EQ(p_kw_token("Build", nullptr), P_BUILD);
    EXPECT_EQ(p_kw_token("probe", nullptr), P_PROBE);
    EXPECT_EQ(p_kw_token("index", nullptr), 0) << "a directive word inside arguments";
    int count = 0;
    // Adds up the results, so the sum is a number of tokens only while p_is_dirkw answers 0 or 1.
    for (int t = P_SQLTOK_FIRST; t < P_SQLTOK_END; ++t)
        count += p_is_dirkw(t);
    EXPECT_EQ(count, 21);
}

TEST_F(SqlKeywords, KeywordTextIsTheCurrentWordOfItsToken)
{
    install("Numeric");
    // The token has to be read first, since p_kw_text answers from the word just lexed. "dec" also
    // yields P_DECIMAL, so the code alone could not give back "Numeric". P_INT is not the current
    // token and gets null.
    ASSERT_EQ(p_sqllex(), P_DECIMAL);
    int16_t flags = -1;
    const char *text = p_kw_text(P_DECIMAL, &flags);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "Numeric");
    EXPECT_EQ(flags, 1);
    EXPECT_EQ(p_kw_text(P_INT, nullptr), nullptr);
}

// The codes the grammar takes over, at the places it counts on.
TEST(SqlTokens, CodesKeepTheirPlaces)
{
    // Samples spread over the range show where a shift begins: with one token too many between 463
    // and 502, the row for 463 still holds and the one for 502 fails. Neighbours such as 636 and
    // 637, or 692 and 693, pin the borders between groups.
    const std::pair<int, const char *> fixed[] = {
        {256, "error"},          {257, "P_ACCESS"},      {266, "P_AMPER"},
        {271, "P_ARROW"},        {336, "P_DELETE"},      {416, "P_INTO"},
        {439, "P_LIST"},         {463, "P_MULTISET"},    {502, "P_PARAMETER"},
        {561, "P_SET"},          {636, "P_SERVERGUID"},  {637, "IDENTIFIER"},
        {660, "P_DIRECTIVES_BEGIN"}, {692, "LEXERROR"},  {693, "P_ABSOLUTE"},
        {715, "P_FIRST"},        {731, "P_PREPARE"},     {751, "DOLLAR"},
        {752, "ATLPAREN"},       {781, "P_XUNLOAD"},     {782, "P_ANSI_BEGIN"},
        {790, "FUNCIDENT"},      {794, "FUNCSTAR"}};
    for (const auto &[code, name] : fixed)
        EXPECT_STREQ(p_tok_name(code), name) << code;
    // One below the first code and one above the last: outside 256 to 794 there is no name, and
    // the answer is null.
    EXPECT_EQ(p_tok_name(255), nullptr);
    EXPECT_EQ(p_tok_name(795), nullptr);
}

} // namespace
