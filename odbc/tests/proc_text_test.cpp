// The routine-text parser: routine heads into parameter entries (kind, ODBC type, name, type
// name, sizes), the end index, acceptance and failure, the list's limit, long identifiers,
// bytes above 127 and CR LF line ends.
#include "catalog/proc_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Feeds routine texts to the cli_proctext parser and compares the entries it builds with expected
// ones. A parse takes three steps in order: cli_proctext_start ties the block and the index to the
// text, cli_proctext_run does the reading through a context that points at the same block and
// index, and cli_proctext_cleanup releases the pool. The helper parse() wraps these steps for the
// table of routine heads and for the list limit. The pool test makes the calls itself, because it
// has to look at the pool before the clean-up. The type-name test needs no parse and reads the
// lookup function and its table directly.
struct expected_entry {
    int16_t kind;
    int16_t odbc_type;
    const char *name;
    const char *type_name;
    int32_t column_size;
    int16_t decimal_digits;
    int16_t radix;
};

// The parser writes into these members through pointers in its context, so the object must outlive
// the run. They start at zero, so an entry the parser did not reach still reads as kind 0.
struct parse_result {
    int16_t rc = 0;
    int16_t index = 0;
    int32_t warn = 0;
    cli_cat_param_block block{};
};

// The entries are read after this returns, when the clean-up has already run, so their texts may
// live neither in the pool nor in the source text. ParameterListLimit even passes a temporary
// string that is gone before the first comparison. Pass a fresh result for each text.
void parse(const std::string &text, parse_result *r)
{
    // The statement handle is local and its diagnostics are freed before the return, so callers
    // judge a failure by rc and the index, not by a message.
    cli_handle h{};
    h.type = CLI_STMT;
    cli_proctext_start(&r->block, &r->index, text.c_str());
    cli_proctext_ctx ctx{&r->block, &r->index, &h, &r->warn};
    r->rc = cli_proctext_run(&ctx);
    cli_proctext_cleanup(&r->block);
    cli_diag_free(&h);
}

// n parameters named p1.. of type INT.
std::string params_routine(int n)
{
    // For n = 2 this gives "create procedure many(p1 int, p2 int);". The comma goes before each
    // name but the first, so no trailing comma reaches the parser.
    std::string s = "create procedure many(";
    for (int i = 1; i <= n; ++i)
        s += (i > 1 ? ", p" : "p") + std::to_string(i) + " int";
    return s + ");";
}

TEST(ProcText, RoutineHeadsIntoEntries)
{
    const std::string long_name(300, 'n');
    // The expected entries keep a bare pointer to these characters, so the string has to live as
    // long as the table below.
    const std::string cut_name(129, 'n');
    // As the rows show, kind 1 is an input parameter, 4 an output one and 3 a returned type.
    // DECIMAL(10,2) gives size 10, 2 digits and radix 10, while a type without a length, such as
    // INT, leaves these three at 0. A failing row can still list entries: a procedure that lacks
    // its closing semicolon returns -1 with index 2, because both entries were complete before the
    // end was missed. A row with an empty list and index 33 has its contents checked in
    // ParameterListLimit.
    const struct {
        const char *why;
        std::string text;
        int16_t rc;
        int16_t index;
        std::vector<expected_entry> entries;
    } cases[] = {
        {"input, output with a default, and a returned type",
         "CREATE PROCEDURE upd_price(p_id INT, OUT p_price DECIMAL(10,2) DEFAULT 0) RETURNING INT;", 0, 3,
         {{1, 4, "p_id", "INT", 0, 0, 0}, {4, 3, "p_price", "DECIMAL", 10, 2, 10}, {3, 4, "", "INT", 0, 0, 0}}},
        {"an unknown returned type of a function ended by WITH",
         "CREATE FUNCTION f() RETURNING BOOLEAN WITH (NOT VARIANT)", 0, 1, {{3, -110, "", "", 0, 0, 0}}},
        {"an unknown parameter type keeps its text", "CREATE PROCEDURE p(x BOOLEAN)", 0, 1,
         {{1, -110, "", "BOOLEAN", 0, 0, 0}}},
        {"a name that begins with a type name is read as the type", "CREATE PROCEDURE p(int_count CHAR(10))", 0, 1,
         {{1, 4, "", "INT_COUNT CHAR", 10, 0, 10}}},
        {"NULL is no default item", "CREATE PROCEDURE p(x INT DEFAULT NULL)", -1, 0, {}},
        {"a blob reference gives no entry", "CREATE PROCEDURE p(b REFERENCES TEXT DEFAULT NULL, n INT)", 0, 1,
         {{1, 4, "n", "INT", 0, 0, 0}}},
        {"a blob reference without a name", "CREATE PROCEDURE p(REFERENCES BYTE, OUT n INT)", 0, 1,
         {{4, 4, "n", "INT", 0, 0, 0}}},
        {"the body after the parameters is not read", "CREATE PROCEDURE p(a INT) DEFINE x INT; @@@ (((", 0, 1,
         {{1, 4, "a", "INT", 0, 0, 0}}},
        {"RETURNING on the next line", "CREATE PROCEDURE p(a INT)\nRETURNING INT;", 0, 2,
         {{1, 4, "a", "INT", 0, 0, 0}, {3, 4, "", "INT", 0, 0, 0}}},
        {"RETURNING followed by a tab is no returns clause", "CREATE PROCEDURE p() RETURNING\tINT;", 0, 0, {}},
        {"RETURNS stands for RETURNING", "create procedure p() returns smallint, char(3);", 0, 2,
         {{3, 5, "", "SMALLINT", 0, 0, 0}, {3, 1, "", "CHAR", 3, 0, 10}}},
        {"a function needs its returned types", "CREATE FUNCTION f(a INT)", -1, 1, {{1, 4, "a", "INT", 0, 0, 0}}},
        {"a DBA function, an owner, a datetime with fraction digits",
         "CREATE DBA FUNCTION velmorta.f(p DATETIME YEAR TO FRACTION(3)) RETURNING INT;", 0, 2,
         {{1, 11, "p", "DATETIME YEAR TO FRACTION", 3, 3, 10}, {3, 4, "", "INT", 0, 0, 0}}},
        {"a LIKE declaration keeps the column reference as written", "CREATE PROCEDURE p(c LIKE customer.Name)", 0, 1,
         {{1, 0, "c", "customer.Name", 0, 0, 0}}},
        {"a LIKE declaration without a full stop", "CREATE PROCEDURE p(c LIKE name)", 0, 1,
         {{1, 0, "c", "name", 0, 0, 0}}},
        {"a type owned by velmorta", "create procedure p(v velmorta.lvarchar)", 0, 1,
         {{1, -1, "v", "VELMORTA.LVARCHAR", 0, 0, 0}}},
        {"keywords in any case, a longer word is an identifier",
         "CrEaTe PROCEDURE procedures(returnsx int) ReTuRnInG int;", 0, 2,
         {{1, 4, "returnsx", "INT", 0, 0, 0}, {3, 4, "", "INT", 0, 0, 0}}},
        {"a procedure ended without ;", "create procedure p(a int) returning int", -1, 2,
         {{1, 4, "a", "INT", 0, 0, 0}, {3, 4, "", "INT", 0, 0, 0}}},
        {"a number before a word", "create procedure p(a char(12a))", -1, 0, {}},
        {"two-word types and several returned types",
         "create function f(a double precision, b character varying(20)) returning numeric(8,3), "
         "references byte, serial8 end function",
         0, 4,
         {{1, 8, "a", "DOUBLE PRECISION", 0, 0, 0},
          {1, 12, "b", "CHARACTER VARYING", 20, 0, 10},
          {3, 2, "", "NUMERIC", 8, 3, 10},
          {3, -5, "", "SERIAL8", 0, 0, 0}}},
        {"an empty text", "", -1, 0, {}},
        {"something other than a routine", "select * from t", -1, 0, {}},
        {"33 parameters fill the list but one", params_routine(33), 0, 33, {}},
        {"a 34th parameter fails and leaves its entry empty", params_routine(34), -1, 33, {}},
        {"a name of 200 characters is cut to 129", "create procedure p(" + std::string(200, 'n') + " int)", 0, 1,
         {{1, 4, cut_name.c_str(), "INT", 0, 0, 0}}},
        {"an identifier of 300 characters is longer than a token", "create procedure p(" + long_name + " int)", -1,
         0, {}},
        {"a token longer than the scanner holds fails", "create procedure p(a int) returning " +
                                                            std::string(261, 'x') + ";",
         -1, 1, {{1, 4, "a", "INT", 0, 0, 0}}},
        {"bytes above 127 are blanks", "create procedure p(a\xe9int\xff)", 0, 1, {{1, 4, "a", "INT", 0, 0, 0}}},
        {"CR LF line ends", "create procedure p(a int,\r\n b int)\r\nreturning int;\r\n", 0, 3,
         {{1, 4, "a", "INT", 0, 0, 0}, {1, 4, "b", "INT", 0, 0, 0}, {3, 4, "", "INT", 0, 0, 0}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        // A new result for each row, so that entries left by an earlier text cannot satisfy a
        // later row.
        parse_result r;
        parse(c.text, &r);
        EXPECT_EQ(r.rc, c.rc);
        // The block keeps its own copy of the outcome, which must agree with the return code: 0
        // for success and -1 for failure.
        EXPECT_EQ(r.block.parse.failed, c.rc);
        EXPECT_EQ(r.index, c.index);
        EXPECT_EQ(r.warn, 0);
        // Goes over the entries the row lists, so a row with an empty list compares none here and
        // relies on the index and the end check below.
        for (size_t i = 0; i < c.entries.size(); ++i) {
            SCOPED_TRACE(i);
            const cli_cat_param_entry &e = r.block.entries[i];
            const expected_entry &x = c.entries[i];
            EXPECT_EQ(e.kind, x.kind);
            EXPECT_EQ(e.odbc_type, x.odbc_type);
            EXPECT_STREQ(e.name, x.name);
            EXPECT_STREQ(e.type_name, x.type_name);
            EXPECT_EQ(e.column_size, x.column_size);
            EXPECT_EQ(e.decimal_digits, x.decimal_digits);
            EXPECT_EQ(e.radix, x.radix);
        }
        // The list ends after the entries expected (or at its end).
        const size_t end = c.entries.empty() ? static_cast<size_t>(c.index) : c.entries.size();
        // Kind 0 marks the end of the list. For the 33-parameter row the expected list is empty,
        // so the end is taken from the index and entry 33 is the one that must be clear. The bound
        // keeps a completely filled list from being read past its array.
        if (end < CLI_PROC_PARAMS) {
            EXPECT_EQ(r.block.entries[end].kind, 0);
        }
        // Holds for failed parses too: an early stop must leave its pooled texts where the
        // clean-up can find them.
        EXPECT_EQ(r.block.parse.pool, nullptr);
    }
}

// The list's limit: 33 parameters all written in order; the 34th entry is left cleared.
TEST(ProcText, ParameterListLimit)
{
    // 33 is accepted and 34 is refused, yet both must leave the same 33 entries.
    for (int n : {33, 34}) {
        SCOPED_TRACE(n);
        parse_result r;
        parse(params_routine(n), &r);
        for (int i = 0; i < 33; ++i) {
            EXPECT_EQ(r.block.entries[i].kind, 1);
            EXPECT_EQ(std::string(r.block.entries[i].name), "p" + std::to_string(i + 1));
        }
        // Kind and name are both checked, since a parser that fails on the 34th parameter might
        // already have filled part of its entry. A reader that stops at kind 0 would otherwise run
        // on into it.
        EXPECT_EQ(r.block.entries[33].kind, 0);
        EXPECT_EQ(r.block.entries[33].name[0], 0);
    }
}

// The type-name table: a name before every shorter name that is its prefix, so the longest
// name that begins a text wins.
TEST(ProcText, TypeNamesLongestFirst)
{
    // Letter case does not matter, and text after the name is ignored, so "decimal(5)" gives 3.
    // The code -110 stands for no match: "in" is shorter than the names it begins, and an owner
    // prefix with no type after it names nothing.
    const struct {
        const char *text;
        int16_t code;
    } cases[] = {
        {"integer", 4},    {"int8", -5},    {"int", 4},         {"serial8", -5},   {"serial", 4},
        {"datetime", 11},  {"date", 9},     {"decimal(5)", 3},  {"dec", 3},        {"timestamp", 11},
        {"time", 10},      {"text", -1},    {"character varying", 12}, {"character", 1},
        {"SMALLFLOAT", 7}, {"smallint", 5}, {"VELMORTA.money", 3}, {"velmorta.", -110},
        {"boolean", -110}, {"in", -110},    {"", -110},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(cli_proctext_type_code(c.text), c.code);
    }
    // 35 is the table size this test assumes, here and in the inner loop. If names are added,
    // raise both bounds, or the new rows go unchecked.
    for (size_t i = 0; i < 35; ++i) {
        const std::string a = cli_proctext_types[i].name;
        // The length is stored beside the name, so a name edited without its length fails here.
        EXPECT_EQ(static_cast<size_t>(cli_proctext_types[i].length), a.size());
        for (size_t j = i + 1; j < 35; ++j) {
            const std::string b = cli_proctext_types[j].name;
            // A later name must not extend an earlier one. If "int" stood before "int8", the text
            // "int8" would match "int" first and give 4 in place of -5.
            EXPECT_FALSE(b.size() > a.size() && b.compare(0, a.size(), a) == 0) << b << " after " << a;
        }
    }
}

// Long words and a long type name go to the pool and are all freed by the clean-up; the type
// name is cut to its field.
TEST(ProcText, PooledTextsAndFieldLimits)
{
    // Forty words come to 589 characters once the leading blank is dropped, well over the 267 that
    // the type name can show. None of them begins with a known type, so the parser has to keep
    // them as the text of an unknown one.
    std::string words;
    for (int i = 0; i < 40; ++i)
        words += " word_number_" + std::to_string(i);
    parse_result r;
    cli_handle h{};
    h.type = CLI_STMT;
    const std::string text = "create procedure p(a_very_long_parameter_name" + words + ")";
    // The steps are written out here because parse() would clean up before the pool could be
    // counted.
    cli_proctext_start(&r.block, &r.index, text.c_str());
    cli_proctext_ctx ctx{&r.block, &r.index, &h, &r.warn};
    EXPECT_EQ(cli_proctext_run(&ctx), 0);
    // Makes sure the pool holds texts at this point. With an empty pool the checks after the
    // clean-up would prove nothing.
    EXPECT_GT(r.block.parse.pool_count, 16);
    const cli_cat_param_entry &e = r.block.entries[0];
    EXPECT_EQ(e.odbc_type, -110);
    EXPECT_EQ(std::strlen(e.type_name), 267u);
    // Thirteen characters of the first word and one blank: the words are put in upper case and
    // joined by blanks.
    EXPECT_EQ(std::string(e.type_name).substr(0, 14), "WORD_NUMBER_0 ");
    cli_proctext_cleanup(&r.block);
    EXPECT_EQ(r.block.parse.pool, nullptr);
    // The count must go back to zero with the pointer, or the block would claim texts it no longer
    // has.
    EXPECT_EQ(r.block.parse.pool_count, 0);
    cli_diag_free(&h);
}

}   // namespace
