// Statements through the statement parser: each accepted statement reaches the end of the
// statement list as its p_stmt (a list ending in ';' ends in one more, empty host
// declaration); a syntax error is reported once, as -201 at its token, and
// not at all after a token the lexer refused; the whole program reports one diagnostic at
// the statement's line and writes no C file.  The parse and tree dumps name symbols and
// records.
#include "parse_tree.h"
#include "sql_lex_fixture.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace tarnc_test;

using ParseStmt = SqlLexOutput;

struct stmt_case {
    const char *text;
    int rc;
    const char *diagnostic;   // the one diagnostic, or null for none
    std::vector<int> kinds;   // of the statements in the list, when accepted
};

constexpr int query = 32;
constexpr int host_declaration = 134;

const stmt_case stmt_cases[] = {
    {"EXEC SQL select a from t;", 0, nullptr, {query, host_declaration}},
    {"$select a from t where b = $y;", 0, nullptr, {query, host_declaration}},
    {"$select a from t", 0, nullptr, {query}},
    {"EXEC SQL select a from t; select b from u", 0, nullptr, {query, query}},
    {"int x, y;", 0, nullptr, {host_declaration}},
    {"EXEC SQL 42 x;", 1, "error -33051: 42 is not allowed here.", {}},
    {"$ , a;", 1, "error -33051: , is not allowed here.", {}},
    // A keyword where no keyword can stand is taken as a name.
    {"EXEC SQL select table from t;", 0, nullptr, {query, host_declaration}},
    // Only one introducer is skipped: a second one is a syntax error.
    {"EXEC SQL EXEC SQL select 1;", 1, "error -33051: select is not allowed here.", {}},
    // The lexer's own report ends the statement; the grammar adds nothing.
    {"EXEC SQL select a ! b;", 1, "error -33051: ! is not allowed here.", {}},
    {"EXEC SQL select 1.2.3 from t;", 1, "error", {}},
};

TEST_F(ParseStmt, OneStatementOrOneDiagnostic)
{
    for (const stmt_case &c : stmt_cases) {
        SCOPED_TRACE(c.text);
        install(c.text);
        std::rewind(diag_);
        const long start = std::ftell(diag_);
        p_last_stmts = nullptr;
        EXPECT_EQ(p_sqlparse(), c.rc);
        std::string d = diagnostics().substr(static_cast<size_t>(start));
        std::fseek(diag_, 0, SEEK_END);
        if (c.diagnostic == nullptr) {
            EXPECT_EQ(d, "");
            std::vector<int> kinds;
            for (const p_stmt *s = p_last_stmts; s != nullptr; s = s->next)
                kinds.push_back(s->kind);
            EXPECT_EQ(kinds, c.kinds);
        } else {
            EXPECT_EQ(std::count(d.begin(), d.end(), '\n'), 1) << d;
            EXPECT_NE(d.find(c.diagnostic), std::string::npos) << d;
        }
        // Nothing of an abandoned statement stays in the lexer state.
        EXPECT_EQ(p_ls.ls_hostobj, 0);
        // Clear the file for the next case.
        clear_diagnostics();
    }
}

TEST_F(ParseStmt, DeclareSectionMarks)
{
    p_in_declare = 0;
    install("EXEC SQL begin declare section;");
    EXPECT_EQ(p_sqlparse(), 0);
    EXPECT_EQ(p_in_declare, 1);
    install("EXEC SQL END DECLARE SECTION;");
    EXPECT_EQ(p_sqlparse(), 0);
    EXPECT_EQ(p_in_declare, 0);
    EXPECT_EQ(p_decl_pending, 1);
    p_decl_pending = 0;
}

// A list that marked a statement to go on as plain text and was then abandoned leaves no
// mark for the next statement, which is parsed and checked as its own.
TEST_F(ParseStmt, AnAbandonedPlainStatementLeavesNoMark)
{
    install("EXEC SQL set environment x 'y'; select 1 2;");
    EXPECT_EQ(p_sqlparse(), 1);
    EXPECT_EQ(p_plain_stmt, 0);
    p_last_stmts = nullptr;
    install("EXEC SQL select a from t;");
    EXPECT_EQ(p_sqlparse(), 0);
    ASSERT_NE(p_last_stmts, nullptr);
    EXPECT_EQ(p_last_stmts->kind, 32);
}

TEST(ParseStmtProgram, SyntaxErrorGivesOneDiagnosticAtItsLineAndNoOutput)
{
    kit_test::scratch_dir dir;
    {
        std::ofstream src(dir.path() / "bad.ec");
        src << "int main(void)\n{\n    EXEC SQL select a from t;\n    EXEC SQL\n"
               "        42 x;\n    return 0;\n}\n";
    }
    const run_result r = run_tarnc({"bad.ec"}, {{"TARNC_DUMP", std::nullopt}}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tarnc: bad.ec, line 5: error -33051: 42 is not allowed here.\n"
                     "1 error(s) reported.\n");
    EXPECT_FALSE(fs::exists(dir.path() / "bad.c"));
}

TEST(ParseStmtProgram, ParseAndTreeDumps)
{
    kit_test::scratch_dir dir;
    {
        std::ofstream src(dir.path() / "d.ec");
        src << "void f(void)\n{\n    EXEC SQL close :c;\n}\n";
    }
    const run_result r = run_tarnc({"d.ec"}, {{"TARNC_DUMP", "parse,tree"}}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    // The introducer is skipped before the grammar sees the statement.
    EXPECT_EQ(r.out, "parse reduce stmt_init\n"
                     "parse shift P_CLOSE\n"
                     "parse reduce mr_1813\n"
                     "parse shift COLON\n"
                     "parse reduce dollar_colon\n"
                     "parse reduce optional_ptr\n"
                     "parse shift IDENTIFIER\n"
                     "parse reduce str_id\n"
                     "parse reduce optional_host_subscript_list\n"
                     "parse reduce comp\n"
                     "parse reduce comp_list\n"
                     "parse reduce host_object_name\n"
                     "parse reduce host_object\n"
                     "parse reduce sqlobj\n"
                     "parse reduce close_stmt\n"
                     "parse reduce statement\n"
                     "parse reduce sql\n"
                     "parse reduce sql_list\n"
                     "parse shift SEMI\n"
                     "parse reduce stmt_init\n"
                     "parse reduce host_declaration\n"
                     "parse reduce statement\n"
                     "parse reduce sql\n"
                     "parse reduce sql_list\n"
                     "parse reduce op_semi\n"
                     "parse reduce allstate\n"
                     "tree stmt kind=114(close) flags=0x0 body @18:2\n"
                     "tree   object clause kind=141 a=0 d=0 e=0 @18:2\n"
                     "tree     ref hostref kind=141 marker=2 stars=0 @18:2\n"
                     "tree       comp link=0 @18:2\n"
                     "tree         name name kind=1 text=c @17:1\n"
                     "tree stmt kind=134(host declaration) flags=0x0 body @19:2\n");
}

} // namespace
