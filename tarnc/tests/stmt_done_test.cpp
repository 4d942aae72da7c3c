// The end of a statement list and the check context: the check-scope stack (loop counts,
// the routine barrier, name matching), semantic errors by checker index and listing
// entries, the pass-through of a function declaration, and the raw text of a DATETIME
// literal.
#include "alloc_faults.h"
#include "parse_tree.h"
#include "sql_lex_fixture.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

namespace {

using namespace tarnc_test;

constexpr int foreach_kind = 16;   // a checker kind of a FOREACH scope

class StmtDone : public SqlLex {
protected:
    void SetUp() override
    {
        SqlLex::SetUp();
        install("select a from t");
        ctx_ = static_cast<p_chkctx *>(p_pool_alloc(sizeof(p_chkctx)));
        ASSERT_NE(ctx_, nullptr);
        ASSERT_EQ(p_scope_new(ctx_), 0);
    }

    p_name *name(const char *t)
    {
        char *copy = nullptr;
        EXPECT_EQ(p_tok_strdup(t, &copy), 0);
        p_name *n = nullptr;
        EXPECT_EQ(p_new_name(&n, 1, copy), 0);
        return n;
    }

    p_chkctx *ctx_ = nullptr;
};

TEST_F(StmtDone, ScopeCountOverNestedLoops)
{
    int data = 0;
    ASSERT_EQ(p_scope_push(nullptr, foreach_kind, &data, ctx_), 0);
    ASSERT_EQ(p_scope_push(nullptr, P_SCOPE_FOR, nullptr, ctx_), 0);
    ASSERT_EQ(p_scope_push(nullptr, P_SCOPE_WHILE, nullptr, ctx_), 0);
    ASSERT_EQ(p_scope_push(nullptr, 3, nullptr, ctx_), 0);
    ASSERT_EQ(p_scope_push(nullptr, P_SCOPE_FOR, nullptr, ctx_), 0);
    int32_t fors = -1;
    int32_t whiles = -1;
    ASSERT_EQ(p_scope_count(foreach_kind, &fors, &whiles, ctx_), 0);
    EXPECT_EQ(fors, 2);
    EXPECT_EQ(whiles, 1);
    // Counting up to the innermost WHILE passes only the last FOR.
    ASSERT_EQ(p_scope_count(P_SCOPE_WHILE, &fors, &whiles, ctx_), 0);
    EXPECT_EQ(fors, 1);
    EXPECT_EQ(whiles, 0);
    EXPECT_EQ(p_scope_count(99, &fors, &whiles, ctx_), -1);

    // Popping a kind pops everything above it too.
    EXPECT_EQ(p_scope_pop(P_SCOPE_WHILE, ctx_), 0);
    ASSERT_EQ(p_scope_count(foreach_kind, &fors, &whiles, ctx_), 0);
    EXPECT_EQ(fors, 1);
    EXPECT_EQ(whiles, 0);
    EXPECT_EQ(p_scope_pop(42, ctx_), 0);
    EXPECT_EQ(p_scope_count(foreach_kind, &fors, &whiles, ctx_), -1);
}

TEST_F(StmtDone, ScopeFindStopsAtTheRoutineBarrierUnlessAskedToGoOn)
{
    int outer = 1;
    int inner = 2;
    ASSERT_EQ(p_scope_push(name("l1"), P_SCOPE_FOR, &outer, ctx_), 0);
    ASSERT_EQ(p_scope_push(nullptr, P_SCOPE_BARRIER, nullptr, ctx_), 0);
    ASSERT_EQ(p_scope_push(name("l2"), P_SCOPE_FOR, &inner, ctx_), 0);
    ASSERT_EQ(p_scope_push(nullptr, P_SCOPE_WHILE, &inner, ctx_), 0);

    struct find_case {
        const char *name;   // null: an unnamed scope
        int kind;
        int go_on;
        int rc;
        int *data;
    };
    const find_case cases[] = {
        {"l2", P_SCOPE_FOR, 0, 0, &inner},
        {"l1", P_SCOPE_FOR, 0, -1, nullptr},
        {"l1", P_SCOPE_FOR, 1, 0, &outer},
        {nullptr, P_SCOPE_WHILE, 0, 0, &inner},
        // A named search skips an unnamed scope, an unnamed one skips named scopes.
        {"w", P_SCOPE_WHILE, 0, -1, nullptr},
        {nullptr, P_SCOPE_FOR, 1, -1, nullptr},
        {"L2", P_SCOPE_FOR, 0, -1, nullptr},
    };
    for (const find_case &c : cases) {
        SCOPED_TRACE(std::string(c.name != nullptr ? c.name : "(none)") + " " +
                     std::to_string(c.kind) + " " + std::to_string(c.go_on));
        void *data = nullptr;
        EXPECT_EQ(p_scope_find(c.name != nullptr ? name(c.name) : nullptr, c.kind, c.go_on,
                               &data, ctx_),
                  c.rc);
        EXPECT_EQ(data, c.data);
    }
    EXPECT_EQ(p_scope_find(name("l2"), P_SCOPE_FOR, 0, nullptr, ctx_), 0);
}

TEST_F(StmtDone, CheckerIndexCodes)
{
    const std::pair<int, int> codes[] = {{1, -595}, {14, -201}, {53, -762}, {64, -19811},
                                         {105, -19812}, {126, -670}, {135, -201}, {138, -999},
                                         {0, -392}, {139, -392}, {-1, -392}};
    for (const auto &[index, code] : codes)
        EXPECT_EQ(p_sem_code(index), code) << index;
}

// Listing texts that cannot be had (the first allocation for them fails): index 42 (-581),
// -1, and no listing file.  In a child, which loads the texts afresh; before the test that
// loads them in this process.
TEST_F(StmtDone, ListingTextsThatCannotBeHadAreIndex42)
{
    kit_test::scratch_dir dir;
    const std::string file = dir.str() + "/routine.lst";
    char *owned = nullptr;
    ASSERT_EQ(p_tok_strdup(file.c_str(), &owned), 0);
    ASSERT_EQ(p_chkctx_setpath(owned, ctx_), 0);
    const run_result r = run_child(
        [&] {
            p_diag_stream = stdout;
            // Whatever an earlier test of the process loaded.
            p_listing_texts_forget();
            p_pos pos = {0, 3};
            int rc = 0;
            // On a thread of its own, whose message pool is still empty: the texts' copy
            // then needs the allocation that fails.
            std::thread fresh([&] {
                faulty_allocator alloc;
                alloc.arm(1);
                rc = p_sem_error(&pos, 139, "v1", ctx_);
                alloc.arm(0);
            });
            fresh.join();
            std::printf("rc %d\n", rc);
        },
        dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("error -581"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("rc -1"), std::string::npos) << r.out;
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(StmtDone, SemanticErrorsAndListingEntries)
{
    p_pos pos = {7, 1};
    EXPECT_EQ(p_sem_error(&pos, 14, nullptr, ctx_), -1);
    EXPECT_NE(diagnostics().find("error -33051"), std::string::npos) << diagnostics();
    // Without a position nothing is reported.
    const std::string before = diagnostics();
    EXPECT_EQ(p_sem_error(nullptr, 14, nullptr, ctx_), -1);
    EXPECT_EQ(diagnostics(), before);
    // An index above 105 names its text.
    EXPECT_EQ(p_sem_error(P_NOPOS, 110, "col9", ctx_), -1);
    EXPECT_NE(diagnostics().find("col9"), std::string::npos) << diagnostics();

    // A listing entry without a listing path writes nothing.
    const std::string quiet = diagnostics();
    EXPECT_EQ(p_sem_error(&pos, 139, "x", ctx_), 0);
    EXPECT_EQ(ctx_->listing, nullptr);
    EXPECT_EQ(diagnostics(), quiet);

    // With a path, each entry is a line: the prefix with the line count, then the text.
    kit_test::scratch_dir dir;
    const std::string file = dir.str() + "/routine.lst";
    std::string path = file + "   ";
    char *owned = nullptr;
    ASSERT_EQ(p_tok_strdup(path.c_str(), &owned), 0);
    EXPECT_EQ(p_chkctx_setpath(owned, ctx_), 0);
    EXPECT_EQ(std::string(ctx_->listing_path), file);
    p_pos line3 = {0, 3};
    EXPECT_EQ(p_sem_error(&line3, 139, "v1", ctx_), 0);
    EXPECT_EQ(p_sem_error(&line3, 142, "v2", ctx_), 0);
    EXPECT_EQ(p_chkctx_closelist(ctx_), 0);
    EXPECT_EQ(ctx_->listing, nullptr);
    const std::string listing = kit_test::slurp(file);
    EXPECT_EQ(listing, "Line 3: Cursor v1 is already open in an enclosing FOREACH.\n"
                       "Line 3: Collection variable v2 is read inside an SQL statement of the "
                       "routine.\n");

    // A listing file that cannot be made: index 38 (-229).
    char bad[] = "/nonexistent/dir/x.lst";
    p_chkctx_setpath(bad, ctx_);
    EXPECT_EQ(p_sem_error(&pos, 140, "v", ctx_), -1);
    EXPECT_NE(diagnostics().find("-229"), std::string::npos) << diagnostics();
}

TEST_F(StmtDone, FunctionDeclarationIsCopiedAndTheNextStatementIsCheckedAgain)
{
    std::FILE *out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    p_out_stream = out;
    p_linemode = 1;
    p_fnstate = 1;
    p_stmt *s = nullptr;
    ASSERT_EQ(p_new_stmt(&s, 0, nullptr, 134), 0);
    EXPECT_EQ(p_stmt_done(s), 0);
    EXPECT_EQ(p_fnstate, 0);
    EXPECT_EQ(p_can_gen, 1);
    // The next one goes to the checks, which write its block.
    ASSERT_EQ(p_new_stmt(&s, 0, nullptr, 12), 0);
    EXPECT_EQ(p_stmt_done(s), 0);
    std::fflush(out);
    std::rewind(out);
    char buf[512] = {};
    const size_t n = std::fread(buf, 1, sizeof buf - 1, out);
    const std::string text(buf, n);
    p_out_stream = nullptr;
    std::fclose(out);
    p_linemode = 0;
    const std::string srv = p_stmt_text() != nullptr ? p_stmt_text() : "";
    EXPECT_EQ(text.substr(0, srv.size() + 1), srv + "\n") << text;
    EXPECT_NE(text.find("/* statement:", srv.size()), std::string::npos) << text;
}

TEST_F(StmtDone, RawTextOfADatetimeLiteral)
{
    install("(2024-01-02\n\t 10:11) year");
    ASSERT_EQ(p_sqllex(), LPAREN);
    char *text = p_read_paren_text();
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "2024-01-02 10:11");
    // The ')' is consumed: the lexer goes on after it.
    EXPECT_EQ(p_sqllex(), P_YEAR);

    install("(no end");
    ASSERT_EQ(p_sqllex(), LPAREN);
    text = p_read_paren_text();
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "no end");

    install("(" + std::string(400, '9') + ")");
    ASSERT_EQ(p_sqllex(), LPAREN);
    text = p_read_paren_text();
    ASSERT_NE(text, nullptr);
    EXPECT_LT(std::strlen(text), 256u);
}

} // namespace
