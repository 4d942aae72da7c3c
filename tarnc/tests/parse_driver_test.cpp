// The parse driver over its test grammar (tests/driver_grammar): the keyword fallback
// retrying the state it stopped in, the error countdown, recovery through the error token,
// the stack limit and actions that read values below their first symbol.  Tokens come from
// the SQL lexer, as in a run.
#include "parse_tables.h"
#include "parse_tree.h"
#include "sql_lex_fixture.h"

#include <string>

extern const p_gram p_dtest_gram;

std::string p_dtest_log;
bool p_dtest_quiet = false;

namespace {

using namespace tarnc_test;

class ParseDriver : public SqlLex {
protected:
    void TearDown() override
    {
        p_ansi_warn = 0;
        p_flags = 0;
        SqlLex::TearDown();
    }

    // Parses text with the test grammar (by default through its own record, whose source
    // runs the loop over its tables directly): its result, and the actions' log in log_.
    int parse(const std::string &text, const p_gram *gram = &p_dtest_gram)
    {
        install(text);
        p_dtest_log.clear();
        p_flags = 0;
        p_parser parser{};
        const int rc = p_parse_run(gram, &parser);
        log_ = p_dtest_log;
        return rc;
    }

    std::string log_;
};

struct driver_case {
    const char *what;
    std::string text;
    int rc;
    const char *log;
};

const driver_case driver_cases[] = {
    {"plain", "select a;", 0, "opt_all select:a accept"},
    {"optional word", "select all a;", 0, "all select:a accept"},
    {"keyword as a name", "select from;", 0, "opt_all select:from accept"},
    // ALL is reduced to opt_all without a lookahead before FROM is found wrong; the retry
    // with FROM as an identifier happens in the state after it, so it is not reduced again.
    {"keyword as a name after a reduction without lookahead", "select all from;", 0,
     "all select:from accept"},
    // A token that cannot follow the last item is an error, not left unread.
    {"a stray token after the items", "select a; )", 1, "opt_all select:a"},
    // The second FROM becomes an identifier too, which fails again: recovery.
    {"second error on the replaced keyword", "select from from; select b;", 0,
     "opt_all recovered opt_all select:b accept"},
    // Within three shifts of the recovery, an error is not retried as an identifier.
    {"countdown: no fallback just after recovery", "select from from; select from;", 0,
     "opt_all recovered recovered accept"},
    {"countdown: fallback again after three shifts", "select from from; select a; select from;",
     0, "opt_all recovered opt_all select:a opt_all select:from accept"},
    {"recovery discards tokens up to the ';'", "select 1 2 3; select c;", 0,
     "recovered opt_all select:c accept"},
    {"recovery meets the end of the input", "select 1", 1, ""},
    {"values below the first symbol", "update t set u;", 0, "mark:t,u update accept"},
    // 509 parentheses: state 0, 509 states, the empty nest and the first ')' make 512 entries.
    {"nesting that fills the stack", std::string(509, '(') + std::string(509, ')') + ";", 0,
     "nest accept"},
};

// The loop the grammar's source instantiates and the loop that reads a copy of the record
// (as a traced parse does) take every path alike.
const p_gram dtest_copy = p_dtest_gram;
const struct {
    const char *what;
    const p_gram *gram;
} loops[] = {{"the grammar's own loop", &p_dtest_gram}, {"the loop through a copy", &dtest_copy}};

TEST_F(ParseDriver, Cases)
{
    for (const auto &loop : loops) {
        SCOPED_TRACE(loop.what);
        for (const driver_case &c : driver_cases) {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(parse(c.text, loop.gram), c.rc) << c.text;
            EXPECT_EQ(log_, c.log) << c.text;
        }
    }
    // Plain syntax errors are the grammar's to report: the driver says nothing.
    EXPECT_EQ(diagnostics(), "");
}

TEST_F(ParseDriver, StackOverflowIsReportedOnceAndAbandons)
{
    // One more parenthesis needs a 513th entry.
    const std::string deep = std::string(510, '(') + std::string(510, ')') + ";";
    for (const auto &loop : loops) {
        SCOPED_TRACE(loop.what);
        clear_diagnostics();
        EXPECT_EQ(parse(deep, loop.gram), 1);
        EXPECT_EQ(log_, "");
        const std::string d = diagnostics();
        EXPECT_NE(d.find("error -33070"), std::string::npos) << d;
        EXPECT_EQ(d.find("error", d.find("error") + 1), std::string::npos) << d;
    }
}

TEST_F(ParseDriver, AnsiReservedKeywordTakenAsNameFlagsTheStatement)
{
    p_ansi_warn = 1;
    EXPECT_EQ(parse("select from;"), 0);
    EXPECT_EQ(p_flags & P_SF_NONANSI, P_SF_NONANSI);
    p_ansi_warn = 0;
    EXPECT_EQ(parse("select from;"), 0);
    EXPECT_EQ(p_flags & P_SF_NONANSI, 0);
}

// Tables that do not fit together end the parse with a "yacc bug" line on standard output.
TEST_F(ParseDriver, InconsistentTablesEndTheParse)
{
    struct bug_case {
        const char *what;
        void (*damage)(p_gram &);
        const char *out;
    };
    const bug_case cases[] = {
        {"a state outside the automaton", [](p_gram &g) { g.nstates = 1; },
         "\nyacc bug: state "},
        {"a rule outside the grammar", [](p_gram &g) { g.nrules = 1; }, "\nyacc bug: reduce "},
    };
    for (const bug_case &c : cases) {
        SCOPED_TRACE(c.what);
        kit_test::scratch_dir dir;
        const run_result r = run_child(
            [&] {
                p_gram damaged = p_dtest_gram;
                c.damage(damaged);
                install("update t set u;");
                p_parser parser{};
                const int rc = p_parse_run(&damaged, &parser);
                std::fflush(stdout);
                std::_Exit(rc == 1 ? 0 : 9);
            },
            dir.path());
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.rfind(c.out, 0), 0u) << r.out;
    }
}

} // namespace
