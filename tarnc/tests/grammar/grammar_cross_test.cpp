// The statement families' grammar as a whole: one statement or more of every statement kind
// parses to that kind, as the tree dump names it; statements that mix up the families'
// constructs fail once; the operators bind as their precedence says, on the parser's own
// trace; and END closes the routine construct it belongs to rather than starting a
// statement.  Each case is parsed in a child process of its own that has TARNC_DUMP set, so
// the dumps of the parse go to its standard output.
#include "sql_lex_fixture.h"

#include <algorithm>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>
#include "checks/checks.h"

namespace {

// Statements of every family are parsed, most of whose checks are not built yet: they are
// passed over instead of refused.
const int parse_only_set = (p_checks_parse_only = 1);

} // namespace

namespace {

using namespace tarnc_test;

class GrammarCross : public SqlLexOutput {
protected:
    // Parses each text in a child of its own with TARNC_DUMP=dumps; per text, what the
    // dumps wrote, then a line "rc N" with the parse's result and a line "diag TEXT" for
    // each diagnostic (nothing more when the child did not end normally).
    std::vector<std::string> parse_all(const std::vector<std::string> &texts,
                                       const std::string &dumps)
    {
        std::vector<std::string> out;
        for (const std::string &t : texts) {
            const run_result r = run_child(
                [&] {
                    std::FILE *diag = std::tmpfile();
                    p_diag_stream = diag;
                    install(t);
                    const int rc = p_sqlparse();
                    std::printf("rc %d\n", rc);
                    char line[512];
                    std::rewind(diag);
                    while (std::fgets(line, sizeof line, diag) != nullptr)
                        std::printf("diag %s", line);
                    std::fclose(diag);
                },
                dir_.path(), {{"TARNC_DUMP", dumps}});
            EXPECT_EQ(r.status, 0) << t << "\n" << r.err;
            out.push_back(r.out);
        }
        return out;
    }

    kit_test::scratch_dir dir_{"tarnc_grammar"};
};

// The tree dump's statement lines of one parse, in order: "KIND(NAME)".
std::vector<std::string> xg_stmt_kinds(const std::string &dump)
{
    std::vector<std::string> kinds;
    std::istringstream in(dump);
    std::string line;
    const std::string head = "tree stmt kind=";
    while (std::getline(in, line))
        if (line.rfind(head, 0) == 0)
            kinds.push_back(line.substr(head.size(), line.find(')') + 1 - head.size()));
    return kinds;
}

struct xg_kind_case {
    const char *text;
    const char *kind;   // as the tree dump writes it
};

// One or more statements of each kind of statement; the statements of routine bodies and
// trigger actions are inside their routine's or trigger's statement.
const xg_kind_case xg_kind_cases[] = {
    {"create audit for t in 'audit.file'", "2(audit)"},
    {"drop audit for t", "2(audit)"},
    {"create database d", "10(database)"},
    {"drop database d", "10(database)"},
    {"database d exclusive", "10(database)"},
    {"close database", "10(database)"},
    {"start database d with log in '/dev/null'", "10(database)"},
    {"rollforward database d", "10(database)"},
    {"debug 3", "11(debug)"},
    {"delete from t where a = 1", "12(delete)"},
    {"create index i on t (a)", "17(index)"},
    {"drop index i", "17(index)"},
    {"insert into t (a, b) values (1, 'x')", "18(insert)"},
    {"insert into t select a, b from u", "18(insert)"},
    {"lock table t in share mode", "20(lock)"},
    {"grant select on t to public", "25(privilege)"},
    {"grant connect to u1", "25(privilege)"},
    {"revoke select on t from public", "25(privilege)"},
    {"rename table t to u", "27(rename)"},
    {"rename column t.a to b", "27(rename)"},
    {"create role r1", "30(role)"},
    {"drop role r1", "30(role)"},
    {"create schema authorization u1 create table t (a integer) create view v as select a "
     "from t",
     "31(schema)"},
    {"select a, b from t where a > 1 order by b", "32(query)"},
    {"select count(*) from t, outer u where t.a = u.a", "32(query)"},
    {"set lock mode to wait 5", "33(lock mode)"},
    {"set isolation to dirty read", "33(lock mode)"},
    {"update statistics for table t", "35(statistics)"},
    {"create synonym s for t", "36(synonym)"},
    {"drop synonym s", "36(synonym)"},
    {"create table t (a integer, b char(10), primary key (a))", "37(table)"},
    {"alter table t add (c integer)", "37(table)"},
    {"drop table t", "37(table)"},
    {"recover table t", "37(table)"},
    {"truncate table t", "37(table)"},
    {"begin work", "38(transaction)"},
    {"commit work", "38(transaction)"},
    {"rollback work", "38(transaction)"},
    {"update t set a = a + 1, b = 'y' where a = 1", "41(update)"},
    {"create view v (a) as select a from t", "43(view)"},
    {"drop view v", "43(view)"},
    {"execute procedure p(1, 'x')", "51(execute routine)"},
    {"create procedure p() end procedure", "56(routine)"},
    {"create function f(a integer) returning integer; return a + 1; end function", "56(routine)"},
    {"drop procedure p", "56(routine)"},
    {"set constraints all disabled", "63(object mode)"},
    {"set debug file to 'trace.out'", "70(debug file)"},
    {"drop optical cluster oc", "71(optical cluster)"},
    {"set mounting timeout to 10", "74(mounting timeout)"},
    {"reserve :fam :vol", "75(optical volume)"},
    {"create trigger tr insert on t for each row (insert into u values (1))", "77(trigger)"},
    {"drop trigger tr", "77(trigger)"},
    {"alter fragment on table t drop dbs1", "87(fragment)"},
    {"set dataskip on", "88(dataskip)"},
    {"start violations table for t", "93(start violations)"},
    {"stop violations table for t", "94(stop violations)"},
    {"set session authorization to :u", "95(session)"},
    {"set table high for t to 'lbl'", "98(table high)"},
    {"set extent size 16 for t at 1", "99(extent size)"},
    {"create domain dm as integer", "100(domain)"},
    {"create row type rt (a integer, b char(4))", "101(row type)"},
    {"drop row type rt restrict", "101(row type)"},
    {"create distinct type dt as integer", "102(distinct type)"},
    {"create cast (integer as dt)", "103(cast)"},
    {"drop cast (integer as dt)", "103(cast)"},
    {"create opaque type ot (internallength = 4)", "104(opaque type)"},
    {"drop type ot restrict", "104(opaque type)"},
    {"drop access_method am restrict", "105(access method)"},
    {"drop opclass oc restrict", "106(operator class)"},
    {"create constructor type ct (internallength = 8)", "107(constructor type)"},
    {"prepare s from 'select a from t'", "108(prepare)"},
    {"declare c cursor for select a from t", "109(declare)"},
    {"declare c2 scroll cursor with hold for s", "109(declare)"},
    {"free s", "110(free)"},
    {"flush c", "111(flush)"},
    {"describe s into d", "112(describe)"},
    {"open c", "113(open)"},
    {"close c", "114(close)"},
    {"execute s", "115(execute)"},
    {"fetch next c into :x", "116(fetch)"},
    {"fetch c", "116(fetch)"},
    {"put c", "117(put)"},
    {"allocate descriptor 'd' with max 4", "118(allocate descriptor)"},
    {"allocate collection :c", "119(allocate collection)"},
    {"allocate row :r", "120(allocate row)"},
    {"deallocate descriptor 'd'", "121(deallocate descriptor)"},
    {"deallocate collection :c", "122(deallocate collection)"},
    {"deallocate row :r", "123(deallocate row)"},
    {"get descriptor 'd' :n = count", "124(get descriptor)"},
    {"set descriptor 'd' count = 2", "125(set descriptor)"},
    {"get diagnostics :n = number", "126(get diagnostics)"},
    {"connect to 'db1' as 'c1'", "127(connection)"},
    {"disconnect all", "127(connection)"},
    {"set connection 'c1' dormant", "127(connection)"},
    {"begin declare section", "134(host declaration)"},
    {"end declare section", "134(host declaration)"},
    {"whenever sqlerror continue", "128(whenever)"},
    {"whenever not found goto done", "128(whenever)"},
    {"execute immediate 'drop table t'", "131(execute immediate)"},
    {"create function from 'f.sql'", "132(create from)"},
    {"set autofree enabled for c", "135(autofree)"},
    {"set deferred_prepare enabled", "136(deferred prepare)"},
    {"set dormant enabled", "138(dormant)"},
    {"begin sqlcontext optimization", "139(begin context)"},
    {"end sqlcontext optimization", "140(end context)"},
    {"set pload file to 'load.log'", "142(pload file)"},
    {"set table t memory_resident", "145(residency)"},
    {"drop aggregate ag", "146(aggregate)"},
    {"create sequence sq increment by 2 start with 10", "156(sequence)"},
    {"alter opaque type ot (add iscanonical)", "152(alter opaque type)"},
    {"alter constructor type ct (drop donotdistribute)", "153(alter constructor type)"},
    {"drop sequence sq", "156(sequence)"},
    {"create serveruuid srv1", "157(server guid)"},
};

// The ';' that ends a statement is followed by the end of the input, where a statement
// begins (stmt_init is reduced rather than taking the ';' as the list's last): the empty
// declaration.
const std::string xg_empty = "134(host declaration)";

TEST_F(GrammarCross, EveryKindOfStatementParsesToItsKind)
{
    std::vector<std::string> texts;
    for (const xg_kind_case &c : xg_kind_cases)
        texts.push_back(std::string("EXEC SQL ") + c.text + ";");
    const std::vector<std::string> out = parse_all(texts, "tree");
    for (size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(texts[i]);
        EXPECT_NE(out[i].find("rc 0\n"), std::string::npos) << out[i];
        EXPECT_EQ(xg_stmt_kinds(out[i]),
                  (std::vector<std::string>{xg_kind_cases[i].kind, xg_empty}))
            << out[i];
    }
}

// Statements one after another in one source statement each keep their own kind.
TEST_F(GrammarCross, AStatementListKeepsEveryKind)
{
    const std::vector<std::string> out =
        parse_all({"EXEC SQL begin work; insert into t values (1); commit work;"}, "tree");
    EXPECT_NE(out[0].find("rc 0\n"), std::string::npos) << out[0];
    EXPECT_EQ(xg_stmt_kinds(out[0]),
              (std::vector<std::string>{"38(transaction)", "18(insert)", "38(transaction)",
                                        xg_empty}));
}

// Statements that mix up the families' constructs fail once, at their token, with the
// syntax error (index 14, -201), which the preprocessor reports as -33051.
const char *const xg_near_misses[] = {
    // END of another construct than the one open.
    "create procedure p() define x integer; if x = 1 then let x = 2; end while; end procedure",
    "create procedure p() define x integer; while x < 1 let x = 2; end if; end procedure",
    // A body left open.
    "create procedure p() define x integer; let x = 1;",
    // An operator without its operand, or two binary operators in a row.
    "select a - from t where b = 1",
    "select a from t where a = 1 or and b = 2",
    "select a * / b from t",
    // A clause of one statement in another.
    "update t set a = 1 values (2)",
    "delete from t order by a",
};

TEST_F(GrammarCross, NearMissesFailOnceWithSyntaxError)
{
    std::vector<std::string> texts;
    for (const char *t : xg_near_misses)
        texts.push_back(std::string("EXEC SQL ") + t + ";");
    const std::vector<std::string> out = parse_all(texts, "");
    for (size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(texts[i]);
        EXPECT_NE(out[i].find("rc 1\n"), std::string::npos) << out[i];
        const size_t diag = out[i].find("diag ");
        ASSERT_NE(diag, std::string::npos) << out[i];
        EXPECT_EQ(out[i].find("diag ", diag + 1), std::string::npos) << out[i];
        EXPECT_NE(out[i].find("error -33051: ", diag), std::string::npos) << out[i];
        EXPECT_NE(out[i].find(" is not allowed here.\n", diag), std::string::npos) << out[i];
    }
}

// The trace of a parse reduced to the shifts of the given tokens and the reductions to the
// given nonterminals, blank-separated.
std::string xg_outline(const std::string &dump, const std::vector<std::string> &tokens,
                       const std::vector<std::string> &symbols)
{
    std::string outline;
    std::istringstream in(dump);
    std::string line;
    auto add = [&](const std::string &w) {
        outline += (outline.empty() ? "" : " ") + w;
    };
    while (std::getline(in, line)) {
        const std::string shift = "parse shift ";
        const std::string reduce = "parse reduce ";
        if (line.rfind(shift, 0) == 0) {
            const std::string t = line.substr(shift.size());
            if (std::find(tokens.begin(), tokens.end(), t) != tokens.end())
                add(t);
        } else if (line.rfind(reduce, 0) == 0) {
            const std::string s = line.substr(reduce.size());
            if (std::find(symbols.begin(), symbols.end(), s) != symbols.end())
                add(s);
        }
    }
    return outline;
}

struct xg_prec_case {
    const char *text;
    const char *outline;   // operator shifts and operator reductions, in order
};

// Operands are plain column names, which reach expr without an operator rule.
const xg_prec_case xg_expr_cases[] = {
    // (a - b) - c
    {"select a - b - c from t", "MINUS nodot_expr MINUS nodot_expr"},
    // a || (b + c)
    {"select a || b + c from t", "STRCAT PLUS nodot_expr nodot_expr"},
    // (a || b) || c
    {"select a || b || c from t", "STRCAT nodot_expr STRCAT nodot_expr"},
    // a + (b * c), (a * b) + c
    {"select a + b * c from t", "PLUS STAR nodot_expr nodot_expr"},
    {"select a * b + c from t", "STAR nodot_expr PLUS nodot_expr"},
    // (a / b) * c
    {"select a / b * c from t", "DIVIDE nodot_expr STAR nodot_expr"},
    // a + (b :: integer)
    {"select a + b :: integer from t", "PLUS P_CASTOP nodot_expr nodot_expr"},
    // (- a) :: integer
    {"select - a :: integer from t", "MINUS nodot_expr P_CASTOP nodot_expr"},
    // - (a UNITS DAY)
    {"select - a units day from t", "MINUS P_UNITS nodot_expr nodot_expr"},
    // (- a) * b: the prefix sign binds tighter than any binary operator
    {"select - a * b from t", "MINUS nodot_expr STAR nodot_expr"},
    // a - (- b)
    {"select a - - b from t", "MINUS MINUS nodot_expr nodot_expr"},
};

// A select-list item is a condition too: the one before WHERE.
const xg_prec_case xg_bool_cases[] = {
    // a = 1 or (b = 2 and c = 3)
    {"select a from t where a = 1 or b = 2 and c = 3",
     "boolean P_WHERE boolean P_OR boolean P_AND boolean boolean boolean"},
    // (a = 1 and b = 2) or c = 3
    {"select a from t where a = 1 and b = 2 or c = 3",
     "boolean P_WHERE boolean P_AND boolean boolean P_OR boolean boolean"},
    // (a = 1 or b = 2) or c = 3
    {"select a from t where a = 1 or b = 2 or c = 3",
     "boolean P_WHERE boolean P_OR boolean boolean P_OR boolean boolean"},
    // (not a = 1) and b = 2
    {"select a from t where not a = 1 and b = 2",
     "boolean P_WHERE P_NOT boolean boolean P_AND boolean boolean"},
    // a = 1 or (not b = 2)
    {"select a from t where a = 1 or not b = 2",
     "boolean P_WHERE boolean P_OR P_NOT boolean boolean boolean"},
    // (a = 1 and b = 2) and c = 3
    {"select a from t where a = 1 and b = 2 and c = 3",
     "boolean P_WHERE boolean P_AND boolean boolean P_AND boolean boolean"},
};

TEST_F(GrammarCross, OperatorsBindByTheirPrecedence)
{
    const std::vector<std::string> ops = {"STRCAT", "PLUS",  "MINUS",   "STAR",
                                          "DIVIDE", "P_CASTOP", "P_UNITS"};
    std::vector<std::string> texts;
    for (const xg_prec_case &c : xg_expr_cases)
        texts.push_back(std::string("EXEC SQL ") + c.text + ";");
    for (const xg_prec_case &c : xg_bool_cases)
        texts.push_back(std::string("EXEC SQL ") + c.text + ";");
    const std::vector<std::string> out = parse_all(texts, "parse");
    const size_t nexpr = std::size(xg_expr_cases);
    for (size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(texts[i]);
        EXPECT_NE(out[i].find("rc 0\n"), std::string::npos) << out[i];
        if (i < nexpr)
            EXPECT_EQ(xg_outline(out[i], ops, {"nodot_expr"}), xg_expr_cases[i].outline);
        else
            EXPECT_EQ(xg_outline(out[i], {"P_WHERE", "P_OR", "P_AND", "P_NOT"}, {"boolean"}),
                      xg_bool_cases[i - nexpr].outline);
    }
}

// The reduction made just before each END of a parse, in order.
std::vector<std::string> xg_before_end(const std::string &dump)
{
    std::vector<std::string> before;
    std::istringstream in(dump);
    std::string line;
    std::string last;
    while (std::getline(in, line)) {
        if (line == "parse shift P_END")
            before.push_back(last);
        if (line.rfind("parse reduce ", 0) == 0)
            last = line.substr(13);
        else if (line.rfind("parse shift ", 0) == 0)
            last = "shift " + line.substr(12);
    }
    return before;
}

struct xg_end_case {
    const char *text;
    std::vector<std::string> before_end;
};

// After a body's last statement, END ends the body (or its ELIF or ELSE part): a statement
// could begin with END too (END SQLCONTEXT), but none is started there.
const xg_end_case xg_end_cases[] = {
    {"create procedure p() define x integer; let x = 1; end procedure",
     {"pr_statement_body"}},
    {"create procedure p() define x integer; while x < 5 let x = x + 1; end while; "
     "end procedure",
     {"pr_statement_body", "pr_statement_body"}},
    {"create procedure p() define x integer; if x = 1 then let x = 2; end if; end procedure",
     {"op_pr_else", "pr_statement_body"}},
    {"create procedure p() define x integer; if x = 1 then let x = 2; elif x = 2 then "
     "let x = 3; end if; end procedure",
     {"op_pr_else", "pr_statement_body"}},
    {"create procedure p() define x integer; if x = 1 then let x = 2; else let x = 3; "
     "end if; end procedure",
     {"op_pr_else", "pr_statement_body"}},
    {"create procedure p() define x integer; for x = 1 to 3 let x = x; end for; "
     "begin let x = 0; end; end procedure",
     {"pr_statement_body", "pr_statement_body", "pr_statement_body"}},
    // A body whose last statement is an SQL statement.
    {"create procedure p() delete from t; end procedure", {"pr_statement_body"}},
};

TEST_F(GrammarCross, EndClosesTheRoutineConstruct)
{
    std::vector<std::string> texts;
    for (const xg_end_case &c : xg_end_cases)
        texts.push_back(std::string("EXEC SQL ") + c.text + ";");
    const std::vector<std::string> out = parse_all(texts, "parse,tree");
    for (size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(texts[i]);
        EXPECT_NE(out[i].find("rc 0\n"), std::string::npos) << out[i];
        EXPECT_EQ(xg_before_end(out[i]), xg_end_cases[i].before_end);
        EXPECT_EQ(out[i].find("parse reduce mr_1246\nparse shift P_END\n"), std::string::npos);
        EXPECT_EQ(xg_stmt_kinds(out[i]), (std::vector<std::string>{"56(routine)", xg_empty}));
    }
}

} // namespace
