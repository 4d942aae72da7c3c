// The text routines: conversions, quoting of literals and names, the C string body of quoted
// SQL texts, the -local names, the item words and the last parenthesized group.
#include "alloc_faults.h"
#include "tarnc_fixture.h"

#include "oslib/crt_vector.h"
#include "sqltypes.h"

namespace {

using namespace tarnc_test;

using Text = Routines;

// Checks the routines that convert, quote, shorten and look up texts, mostly by running tables of
// inputs against expected results. The fixture supplies the locale, the message texts and a
// diagnostics stream, and p_errcount tells whether a routine reported an error. Tests that compare
// an exact error count for each row call TearDown() and SetUp() between rows to start from zero.
// Several routines write into the caller's buffer, so the inputs are copied to writable arrays
// first.
TEST_F(Text, Conversions)
{
    zq_locale *loc = p_locale();
    ASSERT_NE(loc, nullptr);
    const char text[] = "ab\xE9z";   // code set 1252: e with acute is one byte
    zq_wchar w[8];
    EXPECT_EQ(p_mbs_to_wcs(loc, w, text, 4), 4);
    EXPECT_EQ(w[2], 0xE9u);
    // The count of 4 leaves out the terminator, which is still written behind the characters.
    EXPECT_EQ(w[4], 0u);
    // The length decides how much is converted, so a zero byte inside the text is carried over and
    // does not end it.
    EXPECT_EQ(p_mbs_to_wcs(loc, w, "a\0b", 3), 3);
    EXPECT_EQ(w[1], 0u);
    EXPECT_EQ(p_mbs_to_wcs(loc, w, "", 0), 0);

    char buf[16];
    const zq_wchar wide[] = {'x', 0xE9, 'y', 0};
    EXPECT_EQ(p_wcs_to_mbs(loc, buf, sizeof buf, wide, 4), 4);   // with the terminator
    EXPECT_STREQ(buf, "x\xE9y");
    EXPECT_EQ(p_wcs_to_mbs(loc, buf, 2, wide, 3), 2);            // cut at the buffer's end
    const zq_wchar wide_only[] = {0x4E00, 0};                    // no form in this code set
    EXPECT_EQ(p_wcs_to_mbs(loc, buf, sizeof buf, wide_only, 1), -1);

    char *copy = nullptr;
    // A length of -1 means up to the terminator. The result counts 3 characters without it, unlike
    // p_wcs_to_mbs() above, which was told to convert the terminator as well.
    EXPECT_EQ(p_wcs_to_mbs_alloc(loc, &copy, wide, -1), 3);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "x\xE9y");
    crtv_free(copy);
    EXPECT_EQ(p_wcs_to_mbs_alloc(loc, &copy, wide, 2), 2);
    EXPECT_STREQ(copy, "x\xE9");
    crtv_free(copy);
    const zq_wchar mixed[] = {'a', 0x4E00, 'b', 0};
    EXPECT_EQ(p_wcs_to_mbs_alloc(loc, &copy, mixed, -1), -1);
    // copy still held the pointer freed above, so this shows that the routine sets it to null
    // itself when a character in the middle has no form.
    EXPECT_EQ(copy, nullptr);
}

TEST_F(Text, AllocationFailures)
{
    faulty_allocator alloc;
    const zq_wchar wide[] = {'x', 'y', 0};
    sweep(alloc, [&](long) {
        const long before = alloc.live();
        char *copy = nullptr;
        const int n = p_wcs_to_mbs_alloc(p_locale(), &copy, wide, -1);
        // A negative result and a null pointer must go together, whichever allocation fails.
        EXPECT_EQ(n < 0, copy == nullptr);
        crtv_free(copy);
        const int errors = p_errcount;
        void *z = p_zalloc(10);
        // p_zalloc() reports its own failure, exactly once, so a caller need not add a message.
        EXPECT_EQ(p_errcount, errors + (z == nullptr ? 1 : 0));
        crtv_free(z);
        // The count of live blocks must be back where it started, or a failing path has leaked.
        EXPECT_EQ(alloc.live(), before);
    });
    // Shows that at least one failure was really reported during the sweep.
    EXPECT_NE(diagnostics().find("error -33043"), std::string::npos);
}

struct quote_case {
    const char *why;
    std::string text;
    char q;
    std::string result;
    bool in_place;   // the result is written back into the text
    bool overflow;
};

// The limit is 4096 bytes with both quotes: 4094 + 2 fits and 4095 + 2 does not, while 4000 single
// quotes double to 8000. On overflow the result is an empty literal in the separate buffer. The
// text itself is reused only when nothing has to be inserted between the quotes.
const std::vector<quote_case> quote_cases = {
    {"plain text", "abc", '\'', "'abc'", true, false},
    {"a single quote is doubled", "it's", '\'', "'it''s'", false, false},
    {"a double quote gets a backslash", "say \"hi\"", '"', "\"say \\\"hi\\\"\"", false, false},
    {"a backslash takes the next character along", "a\\'b", '\'', "'a\\'b'", true, false},
    {"escaped and bare quotes together", "a\\'b'c", '\'', "'a\\'b''c'", false, false},
    {"the other quote needs nothing", "it's", '"', "\"it's\"", true, false},
    {"empty", "", '\'', "''", true, false},
    {"4094 characters fit with their quotes", std::string(4094, 'x'), '\'',
     "'" + std::string(4094, 'x') + "'", true, false},
    {"4095 characters do not", std::string(4095, 'x'), '\'', "''", false, true},
    {"escaping pushes the result past 4096", std::string(4000, '\''), '\'', "''", false, true},
};

TEST_F(Text, QuoteLiteral)
{
    for (const quote_case &c : quote_cases) {
        SCOPED_TRACE(c.why);
        TearDown();
        SetUp();
        std::vector<char> text(c.text.begin(), c.text.end());
        // Room for the two quotes and the terminator, which an in-place result writes into this
        // same buffer.
        text.resize(c.text.size() + 3, '\0');
        std::vector<char> result(P_QUOTED_SIZE, '\0');
        const char *r = p_quote_literal(text.data(), result.data(), c.q);
        EXPECT_EQ(std::string(r), c.result);
        // The returned pointer tells the caller where the literal is: its own text or the result
        // buffer. Callers must use it and not assume either.
        EXPECT_EQ(r == text.data(), c.in_place);
        EXPECT_EQ(p_errcount, c.overflow ? 1 : 0);
        if (c.overflow) {
            EXPECT_NE(diagnostics().find("error -33023"), std::string::npos);
        }
    }
}

struct cstr_case {
    const char *why;
    std::string quoted;
    std::string body;
    int errors;
};

// Inside double quotes each inner quote comes out as two escaped quotes, four bytes, so the 2047
// quotes of the last row go far over the limit. A backslash with a quote counts as one quote and
// gives the same four bytes. Too long a text yields an empty pair of the quotes it came with,
// unescaped, and one error.
const std::vector<cstr_case> cstr_cases = {
    {"single quotes: copied", "'abc'", "'abc'", 0},
    {"single quotes keep backslashes", "'a\\nb'", "'a\\nb'", 0},
    {"a double quote inside single quotes is escaped", "'say \"x\"'", "'say \\\"x\\\"'", 0},
    {"double quotes: escaped at both ends", "\"abc\"", "\\\"abc\\\"", 0},
    {"double quotes: an inner one twice", "\"a\"\"b\"", "\\\"a\\\"\\\"\\\"\\\"b\\\"", 0},
    {"double quotes: backslash pairs", "\"a\\\\b\"", "\\\"a\\\\b\\\"", 0},
    {"double quotes: backslash and quote", "\"a\\\"b\"", "\\\"a\\\"\\\"b\\\"", 0},
    {"a text of 4096 bytes", "'" + std::string(4094, 'x') + "'", "''", 1},
    {"a result over 4094 bytes", "\"" + std::string(2047, '"') + "\"", "\"\"", 1},
};

TEST_F(Text, CStringBody)
{
    for (const cstr_case &c : cstr_cases) {
        SCOPED_TRACE(c.why);
        TearDown();
        SetUp();
        std::vector<char> result(P_CSTR_MAX + 1, '\0');
        EXPECT_EQ(std::string(p_cstr_escape(c.quoted.c_str(), result.data())), c.body);
        EXPECT_EQ(p_errcount, c.errors);
    }
}

TEST_F(Text, NamesAsCStrings)
{
    // In a delimited name each inner quote gets a backslash, and one that already has it is left
    // alone. The lone backslash in "ends\" is doubled, since it would otherwise escape the closing
    // quote and leave the C string open.
    const struct {
        const char *name;
        int delimident;
        const char *out;
    } rows[] = {
        {"cust_cursor", 0, "\"cust_cursor\""},
        {"\"Delimited Name\"", 1, "\"Delimited Name\""},
        {"\"a\"\"b\"", 1, "\"a\\\"\\\"b\""},
        {"\"a\\\"b\"", 1, "\"a\\\"b\""},
        {"\"ends\\\"", 1, "\"ends\\\\\""},
        {"", 0, "\"\""},
    };
    for (const auto &row : rows) {
        p_delimident = row.delimident;
        char out[64];
        p_c_string(row.name, out);
        EXPECT_STREQ(out, row.out) << row.name;
    }
}

TEST_F(Text, LocalNames)
{
    kit_test::env_guard env;
    char prefix[] = "prog_";
    p_localpfx = prefix;
    // The length is held apart from the prefix and has to match it.
    p_localpfx_len = 5;
    const std::string twenty = "abcdefghijklmnopqrst";
    char out[300];
    env.unset("BE_VERSION_7");
    p_local_name(twenty.c_str(), out);
    EXPECT_EQ(std::string(out), "\"prog_" + twenty + "\"");
    p_local_name(std::string(200, 'n').c_str(), out);
    // The prefix counts toward the limit: 5 + 123 gives 128 characters, without the quotes.
    EXPECT_EQ(std::string(out), "\"prog_" + std::string(123, 'n') + "\"");
    env.set("BE_VERSION_7", "1");
    p_local_name(twenty.c_str(), out);
    // With BE_VERSION_7 set the limit is 18, so 13 characters of the name remain after the prefix.
    EXPECT_EQ(std::string(out), "\"prog_abcdefghijklm\"");
    // The prefix is a local array, so the global must not keep pointing at it after the test.
    p_localpfx = nullptr;
    p_localpfx_len = 0;
}

TEST_F(Text, ItemWords)
{
    const struct {
        int table;
        const char *word;
        int index;
    } words[] = {
        {P_ITEMS_DESC, "count", 0},       {P_ITEMS_DESC, "Data", 6},
        {P_ITEMS_DESC, "SOURCEID", 18},   {P_ITEMS_DESC, "number", -1},
        {P_ITEMS_DIAG, "number", 0},      {P_ITEMS_DIAG, "velmorta_sqlcode", 10},
        {P_ITEMS_DIAG, "count", -1},      {3, "count", -1},
    };
    for (const auto &w : words) {
        char word[32];
        std::snprintf(word, sizeof word, "%s", w.word);
        EXPECT_EQ(p_item_word(word, w.table), w.index) << w.word;
        // The word is turned to upper case in place even when it is not found or the table number
        // is unknown.
        for (const char *p = word; *p != '\0'; ++p)
            EXPECT_FALSE(*p >= 'a' && *p <= 'z') << word;
    }
}

TEST_F(Text, ItemChecks)
{
    const struct {
        bool diag;
        int xopen;
        int type;
        const char *word;
        int index;
        bool warns;
    } rows[] = {
        {false, 1, CINTTYPE, "ilength", 9, true},      // X/Open extension, still taken
        {false, 0, CINTTYPE, "ilength", 9, false},
        {false, 1, CINTTYPE, "name", -1, false},       // NAME wants a character variable
        {false, 0, CCHARTYPE, "name", 7, false},
        {false, 0, CLVARCHARTYPE, "extypeownername", 16, false},
        {false, 0, CDOUBLETYPE, "data", 6, false},     // DATA takes any type
        {false, 0, CDOUBLETYPE, "idata", 11, false},
        {false, 0, CCHARTYPE, "type", -1, false},      // the rest want a numeric one
        {false, 0, 1, "length", 2, false},             // SMALLINT
        {false, 0, CLONGTYPE, "precision", 3, false},
        {false, 0, CINTTYPE, "bogus", -1, false},
        {true, 0, CSHORTTYPE, "row_count", 7, false},
        {true, 0, CCHARTYPE, "row_count", -1, false},
        {true, 0, CCHARTYPE, "message_text", 5, false},
        {true, 0, CDOUBLETYPE, "returned_sqlstate", 2, false},
        {true, 0, 2, "velmorta_sqlcode", 10, false},   // INTEGER
        {true, 0, CDOUBLETYPE, "number", -1, false},
    };
    for (const auto &row : rows) {
        TearDown();
        SetUp();
        // Set after SetUp(), which clears it.
        p_xopen = row.xopen;
        char word[32];
        std::snprintf(word, sizeof word, "%s", row.word);
        EXPECT_EQ(row.diag ? p_diag_item(row.type, word) : p_desc_item(row.type, word), row.index)
            << row.word << " " << row.type;
        const std::string got = diagnostics();
        // Only this warning is looked for; a refused row may write other messages.
        EXPECT_EQ(got.find("warning -33033: The item ILENGTH") != std::string::npos, row.warns)
            << got;
    }
}

TEST_F(Text, LastParenthesizedGroup)
{
    // The group is found from the last closing parenthesis back to its partner, so "f((x)" gives
    // "(x)" although the outer one is never closed. A closing parenthesis without a partner gives
    // null.
    const struct {
        const char *text;
        const char *group;   // null: none
    } rows[] = {
        {"execute procedure f(a,(b))", "(a,(b))"},
        {"insert into t (a, b) values (1, 2)", "(1, 2)"},
        {"select a from t", nullptr},
        {"a ) b", nullptr},
        {"f((x)", "(x)"},
        {"()", "()"},
    };
    for (const auto &row : rows) {
        const char *got = p_last_paren_in(row.text);
        if (row.group == nullptr) {
            EXPECT_EQ(got, nullptr) << row.text;
        } else {
            EXPECT_STREQ(got, row.group) << row.text;
        }
    }
    EXPECT_EQ(p_last_paren_text(), nullptr);   // no statement yet
}

} // namespace
