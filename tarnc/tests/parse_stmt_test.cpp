// Statements through the statement parser: each accepted statement reaches the end of the
// statement list as one p_stmt; a syntax error is reported once, as -201 at its token, and
// not at all after a token the lexer refused; the whole program reports one diagnostic at
// the statement's line and writes no C file.  The parse and tree dumps name symbols and
// records.
#include "parse_tree.h"
#include "sql_lex_fixture.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

using namespace tarnc_test;

using ParseStmt = SqlLexOutput;

struct stmt_case {
    const char *text;
    int rc;
    const char *diagnostic;   // the one diagnostic, or null for none
};

const stmt_case stmt_cases[] = {
    {"EXEC SQL select a from t;", 0, nullptr},
    {"$select a from t where b = $y;", 0, nullptr},
    {"int x, y;", 0, nullptr},
    {"EXEC SQL 42 x;", 1, "error -33051: 42 is not allowed here."},
    {"$ , a;", 1, "error -33051: , is not allowed here."},
    // A keyword where no keyword can stand is taken as a name.
    {"EXEC SQL EXEC SQL select 1;", 0, nullptr},
    // The lexer's own report ends the statement; the grammar adds nothing.
    {"EXEC SQL select a ! b;", 1, "error -33051: ! is not allowed here."},
    {"EXEC SQL select 1.2.3 from t;", 1, "error"},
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
            ASSERT_NE(p_last_stmts, nullptr);
            EXPECT_EQ(p_last_stmts->next, nullptr);
        } else {
            EXPECT_EQ(std::count(d.begin(), d.end(), '\n'), 1) << d;
            EXPECT_NE(d.find(c.diagnostic), std::string::npos) << d;
        }
        // Nothing of an abandoned statement stays in the lexer state.
        EXPECT_EQ(p_ls.ls_hostobj, 0);
        // Clear the file for the next case.
        std::fclose(diag_);
        diag_ = std::tmpfile();
        p_diag_stream = diag_;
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
                     "parse reduce word_token\n"
                     "parse reduce standin_head\n"
                     "parse reduce standin_tail\n"
                     "parse shift COLON\n"
                     "parse reduce any_token\n"
                     "parse reduce standin_tail\n"
                     "parse shift IDENTIFIER\n"
                     "parse reduce any_token\n"
                     "parse reduce standin_tail\n"
                     "parse shift SEMI\n"
                     "parse reduce any_token\n"
                     "parse reduce standin_tail\n"
                     "parse reduce statement\n"
                     "parse reduce sql\n"
                     "parse reduce sql_list\n"
                     "parse reduce op_semi\n"
                     "parse reduce allstate\n"
                     "tree stmt kind=0(statement) flags=0x0 @19:2\n");
}

} // namespace
