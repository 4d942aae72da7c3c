// The server text of single statements as the builder makes it while the statement's tokens
// are read (by the parser, which frames host-variable references), and the small
// services on statement texts: owner folding, positions, pieces, declaration splitting.
#include "alloc_faults.h"
#include "parse_tree.h"
#include "sql_lex_fixture.h"

#include <cstdio>
#include <cstring>

namespace {

using namespace tarnc_test;

// Checks the server text that is built while a statement's tokens are read, and the helpers that
// work on statement texts and lines. The table cases install a text, parse it and then read
// p_stmt_text(), so the text exists only after p_sqlparse() has run. Other tests drive p_sqllex()
// token by token and look at the globals between calls. The line tests build their own p_lines and
// release it at the end. The memory test runs in child processes, because one of its failures ends
// the process.
class StmtText : public SqlLexOutput {
protected:
    // The server text of a statement read to its end.
    std::string server_text(const std::string &text, const lex_modes &m = {})
    {
        // The parser's result is dropped and a null text comes back as "", so callers have to look
        // at p_errcount to tell a failed parse from an empty text.
        install(text, m);
        p_sqlparse();
        return p_stmt_text() != nullptr ? p_stmt_text() : "";
    }
};

struct srv_case {
    const char *text;
    const char *srv;
    bool declaration = false;   // read as a line of a declare section
};

// INTO with its variables is dropped, other host variables become "?", and the EXEC SQL or "$"
// prefix is not kept. Some statements are put together again from their tokens, as "(a int)"
// becoming "( a int )". The revoke row keeps its source spacing instead: the line end with the
// four blanks after it becomes one blank, while the three blanks after "t" stay. In "db:tab" the
// colon is no host variable, so nothing is replaced.
const srv_case srv_cases[] = {
    {"select a into :x from t", " select a from t"},
    {"select a from t where b = :y", " select a from t where b = ?"},
    {"EXEC SQL select a from t", " select a from t"},
    {"$select a from t where b = $y", " select a from t where b = ?"},
    {"declare c cursor for select a from t", " select a from t"},
    {"declare c cursor with hold for s1", ""},
    {"prepare s from :q", ""},
    {"prepare s from 'select 1'", " 'select 1'"},
    {"execute p into :x", " execute p"},
    {"execute p INTO :x, :y", " execute p"},
    {"EXEC SQL execute p InTo :x", " execute p"},
    {"select a from db:tab", " select a from db : tab"},
    {"grant select on t to \"joe\"", " grant select on t to \\\"joe\\\""},
    {"EXEC SQL revoke all\n    on t   from  public", " revoke all on t   from  public"},
    {"grant x -- note\n to y", " grant x -- note\\n to y"},
    {"grant select on t to 'a//b'", " grant select on t to 'a/b'"},
    {"create trigger tr insert on t", " create trigger tr insert on t"},
    {"create table t (a int)", " create table t ( a int )"},
    {"collection set(int not null) c;", " set ( int not null )", true},
    {"client collection list(multiset(char(4) not null) not null) c;",
     " list ( multiset ( char ( 4 ) not null ) not null )", true},
    {"insert into t values (set {1})", " insert into t values ( set {  1 } )"},
    {"select a from t into temp x", " select a from t into temp x"},
    {"update t set a = 1 where current of c1", " update t set a = 1 where current of c1"},
};

class StmtTextCases : public StmtText, public ::testing::WithParamInterface<srv_case> {};

TEST_P(StmtTextCases, ServerText)
{
    const srv_case &c = GetParam();
    lex_modes m;
    m.declmode = c.declaration;
    EXPECT_EQ(server_text(c.text, m), c.srv) << c.text;
    // Rows that expect an empty text would also pass after a failed parse, so the error count has
    // to be zero too.
    EXPECT_EQ(p_errcount, 0) << diagnostics();
}

INSTANTIATE_TEST_SUITE_P(Builder, StmtTextCases, ::testing::ValuesIn(srv_cases));

// The raw copy can be twice the input and two bytes long: a text of double quotes beyond the
// buffer's first size fits (the sanitizers see any overrun).
TEST_F(StmtText, RawCopyOfDoubleQuotesFits)
{
    // Each quote is written as a backslash and a quote, so 700 of them take 1400 bytes after the 7
    // of " grant ".
    const std::string quotes(700, '"');
    const std::string srv = server_text("grant " + quotes);
    std::string want = " grant ";
    for (size_t i = 0; i < quotes.size(); ++i)
        want += "\\\"";
    EXPECT_EQ(srv, want);
}

TEST_F(StmtText, DeclarationInitializersAreTakenWhole)
{
    p_declmode = 1;
    install("char *s = \"a,b\", t;");
    std::vector<std::string> inits;
    p_ls.ls_initmode = 1;
    // When EQUAL is returned the whole initializer has already been taken into p_pending_init, so
    // it is copied at that token, before the next call.
    for (int t = p_sqllex(); t > 0 && t != LEXERROR; t = p_sqllex())
        if (t == EQUAL)
            inits.emplace_back(p_pending_init != nullptr ? p_pending_init : "(none)");
    install("int pair[2] = {1, 2}, b;");
    p_ls.ls_initmode = 1;
    for (int t = p_sqllex(); t > 0 && t != LEXERROR; t = p_sqllex())
        if (t == EQUAL)
            inits.emplace_back(p_pending_init != nullptr ? p_pending_init : "(none)");
    // Commas inside quotes or braces belong to the initializer; the comma after it ends it, so ",
    // t" and ", b" are left out.
    EXPECT_EQ(inits, (std::vector<std::string>{"\"a,b\"", "{1, 2}"}));
}

TEST_F(StmtText, OwnerNames)
{
    const struct {
        const char *name;
        int quoted;
        const char *folded;
    } cases[] = {
        {"public", 0, "public"}, {"Public", 0, "public"}, {"JOE", 0, "joe"},
        {"JOE", 1, "JOE"},       {"velmorta", 0, "velmorta"}, {"Velmorta", 0, "velmorta"},
    };
    for (const auto &c : cases) {
        // The name is folded in place, so a writable copy is needed.
        char name[64];
        std::snprintf(name, sizeof name, "%s", c.name);
        p_owner_fold(name, c.quoted);
        EXPECT_STREQ(name, c.folded) << c.name << " quoted " << c.quoted;
    }
}

TEST_F(StmtText, PositionsAndPieces)
{
    install("select abc from t");
    ASSERT_EQ(p_sqllex(), P_SELECT);
    ASSERT_EQ(p_sqllex(), IDENTIFIER);
    p_pos here{};
    ASSERT_EQ(p_pos_new(&here), &here);
    EXPECT_EQ(here.offset, 8);   // just after the identifier's first character
    EXPECT_EQ(here.line, 1);
    // Without a record to fill, p_pos_new() supplies one holding the same position.
    const p_pos *made = p_pos_new(nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->offset, 8);

    const std::string text(600, 'x');
    install(text);
    p_name *pieces = nullptr;
    ASSERT_EQ(p_text_pieces(&pieces), 0);
    std::vector<size_t> sizes;
    for (const p_name *n = pieces; n != nullptr; n = n->next) {
        EXPECT_EQ(n->kind, 2);
        // A piece has no length of its own here: it ends where the next one's text begins, and the
        // last at the terminator. This holds only while the pieces lie one after another in a
        // single buffer.
        const char *end = n->next != nullptr ? n->next->text : n->text + std::strlen(n->text);
        sizes.push_back(static_cast<size_t>(end - n->text));
    }
    EXPECT_EQ(sizes, (std::vector<size_t>{256, 256, 88}));
}

// Lines of a declare section, and the ones that end a declaration.
std::vector<int> ends_of(const std::vector<std::string> &lines)
{
    // The routine keeps state between lines, and the brace depth is carried in braces, so the
    // lines must be passed in source order after a reset.
    p_decl_ends_reset();
    std::vector<int> ends;
    int braces = 0;
    p_line *l = p_line_new();
    for (const std::string &s : lines) {
        std::vector<zq_wchar> w(s.begin(), s.end());
        p_line_set(l, w.data(), static_cast<int>(w.size()), 1);
        ends.push_back(p_decl_ends(l, &braces));
    }
    // The record was made outside any list, so a list of just this record is put together to
    // release it.
    p_lines one{l, l, l, 0};
    p_lines_release(&one);
    return ends;
}

TEST_F(StmtText, DeclarationsEndAtTheirSemicolon)
{
    EXPECT_EQ(ends_of({"int a;", "char *b", "  = \"x\";"}), (std::vector<int>{1, 0, 1}));
    // The semicolons after x, y and u stand inside the struct's braces and end nothing; the one
    // after v comes at depth 0.
    EXPECT_EQ(ends_of({"struct s {", "  int x;", "  union { int y; } u;", "} v;", "int w;"}),
              (std::vector<int>{0, 0, 0, 1, 1}));
    EXPECT_EQ(ends_of({"int c[2] = {1,", "2};"}), (std::vector<int>{0, 1}));
}

TEST_F(StmtText, DirectiveLinesGoStraightToTheOutput)
{
    p_lines list{};
    ASSERT_EQ(p_lines_init(&list), 0);
    const char *texts[] = {"  #define A \\", "   1", "int a;"};
    p_line *l = list.first;
    for (size_t i = 0; i < 3; ++i) {
        // p_lines_init() has already made the first record, so only the later lines are appended.
        if (i > 0)
            l = p_lines_append(&list);
        std::vector<zq_wchar> w(texts[i], texts[i] + std::strlen(texts[i]));
        p_line_set(l, w.data(), static_cast<int>(w.size()), static_cast<int>(i + 1));
        l->continued = i == 0 ? 1 : 0;
    }
    int flag = -1;
    // The result is the last line taken, not the one after it: the directive and its continuation
    // give the second line. A line that is no directive comes back itself, with the flag 0.
    EXPECT_EQ(p_decl_directive_lines(list.first, &flag), list.first->next);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(p_decl_directive_lines(list.last, &flag), list.last);
    EXPECT_EQ(flag, 0);
    std::fflush(out_);
    std::rewind(out_);
    char buf[128] = {};
    const size_t n = std::fread(buf, 1, sizeof buf - 1, out_);
    EXPECT_EQ(std::string(buf, n), "  #define A \\\n   1\n");
    p_lines_release(&list);
}

// The statement's text cannot be copied: the fixed text on standard error and status 1.  A
// first buffer that cannot be had only skips the statement.
TEST_F(StmtText, CaptureWithoutMemory)
{
    p_lines unit{};
    ASSERT_EQ(p_lines_init(&unit), 0);
    const std::string text = "  select a from t";
    std::vector<zq_wchar> w(text.begin(), text.end());
    p_line_set(unit.first, w.data(), static_cast<int>(w.size()), 4);
    kit_test::scratch_dir dir("tarnc_capture");
    // The first allocation is the buffer, whose loss makes scanstmt2str() return nonzero, hence
    // 11. The second is the copy, where the routine itself exits with 1 and the lambda's _exit is
    // not reached.
    for (long nth = 1; nth <= 2; ++nth) {
        const run_result r = run_child(
            [&] {
                p_lines_select(&unit);
                faulty_allocator alloc;
                alloc.arm(nth);
                const int rc = scanstmt2str();
                alloc.arm(0);
                // _exit() does not flush stdio, so the message would be lost without this.
                std::fflush(stderr);
                ::_exit(rc == 0 ? 10 : 11);
            },
            dir.path());
        if (nth == 1) {
            EXPECT_EQ(r.status, 11) << r.err;
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_EQ(r.err, "scanstmt2str(): memory allocation failed \n");
        }
    }
    p_lines_select(&unit);
    EXPECT_EQ(scanstmt2str(), 0);
    // The leading blanks are gone and the line end is added.
    EXPECT_STREQ(p_sqscb->sc_text, "select a from t\n");
    EXPECT_EQ(p_diag_line, 4);
    p_lines_release(&unit);
}

} // namespace
