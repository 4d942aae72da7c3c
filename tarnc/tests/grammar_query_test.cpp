// The query grammar: SELECT in its forms (select lists, FROM lists with OUTER tables and
// joins, WHERE, GROUP BY, HAVING, ORDER BY, FOR UPDATE, INTO TEMP, UNION chains), the
// optimizer directives after SELECT, and the expressions and conditions inside; each
// accepted statement is one p_stmt of the query kind, a near-miss is -201 once.  The lexer
// steering of the grammar: directives armed after SELECT and disarmed after the list, the
// FIRST look-ahead from SELECT to its clause, a DATETIME literal's text read raw.
#include "parse_tables.h"
#include "parse_tree.h"
#include "query_tree.h"
#include "sql_lex_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace tarnc_test;

constexpr int query_kind = 32;

class GrammarQuery : public SqlLexOutput {
protected:
    void SetUp() override
    {
        SqlLexOutput::SetUp();
    }

    struct outcome {
        int rc;
        int kind;          // of the one statement parsed, -1 for none
        int statements;
        std::string diag;  // what this parse reported
    };

    outcome parse(const std::string &text, int (*lex)() = nullptr, const lex_modes &m = {})
    {
        install(text, m);
        const std::string before = diagnostics();
        p_last_stmts = nullptr;
        outcome o{};
        if (lex == nullptr) {
            o.rc = p_sqlparse();
        } else {
            p_parser parser{};
            o.rc = p_parse_run(&p_sql_gram, &parser, lex);
        }
        o.diag = diagnostics().substr(before.size());
        o.kind = p_last_stmts != nullptr ? p_last_stmts->kind : -1;
        o.statements = p_chain_count(o.rc == 0 ? p_last_stmts : nullptr);
        return o;
    }

    void expect_query(const std::string &text, const lex_modes &m = {})
    {
        const outcome o = parse(text, nullptr, m);
        EXPECT_EQ(o.rc, 0) << o.diag;
        EXPECT_EQ(o.diag, "");
        EXPECT_EQ(o.statements, 1);
        EXPECT_EQ(o.kind, query_kind);
    }
};

struct gq_case {
    const char *text;
};

// ---- Query blocks, select lists, FROM lists ---------------------------------------------

const gq_case gq_queries[] = {
    {"select a from t"},
    {"select * from t"},
    {"select t.*, u.a, db:u.b, db@srv:o.u.c from t, u"},
    {"select all a from t"},
    {"select distinct a, b from t"},
    {"select unique a from t"},
    {"select first 10 a from t"},
    {"select first +10 a from t"},
    {"select middle 3 a from t"},
    {"select a x, b as y, c from t"},
    {"select a into x, y.z from t"},
    {"select a into :x from t"},
    {"select a into :x indicator :xi, :y from t where b = :z"},
    {"select a from t where b = 1 and c <> 2 or not d < 3"},
    {"select a, count(*) from t group by a having count(*) > 1"},
    {"select a, b from t group by 1, 2 order by 2 desc, a asc, 1"},
    {"select a from t order by a + 1"},
    {"select a from t for update"},
    {"select a from t for update of a, t.b, c[1,2]"},
    {"select a from t for read only"},
    {"select a from t into temp x"},
    {"select a from t into temp x with no log"},
    {"select a from t union select b from u"},
    {"select a from t union all select b from u union select c from v"},
    {"select a from t union (select b from u union select c from v) order by 1"},
    {"(select a from t) union all (select b from u) order by 1"},
    {"((select a from t)) order by 1"},
    {"select a from db:t, db@srv:t2, o.t3, 'own'.t4, db:o.t5"},
    {"select a from \"own\".q, t as x"},
    {"select a from t, outer u, outer (v, w)"},
    {"select a from t join u on t.a = u.a"},
    {"select a from t inner join u on t.a = u.a left join v on v.b = u.b"},
    {"select a from t left outer join u on t.a = u.a and u.b > 0"},
    {"select a from (t join u on t.a = u.a) left join v on v.b = t.b"},
    {"select a from only (t), only (o.u) x"},
    {"select * from table(t.c) x (c1, c2)"},
    {"select * from table(multiset(select item a from t)) x"},
    {"select * from table(function f(1)) x (c)"},
    {"select * from table(:c) x"},
    {"select * from table(:c::set(int not null)) x"},
    {"select a from 10 samples of t"},
    {"select a from local t x"},
};

TEST_F(GrammarQuery, QueryFormsParseToTheQueryKind)
{
    for (const gq_case &c : gq_queries) {
        SCOPED_TRACE(c.text);
        expect_query(c.text);
    }
}

TEST_F(GrammarQuery, DelimitedNamesWhereDoubleQuotesDelimitIdentifiers)
{
    lex_modes m;
    m.delimident = true;
    expect_query("select \"Col\", t.\"Other\" from \"Tab\" t, \"Own\".\"T2\"", m);
    // A string is still a string.
    expect_query("select 'x', \"Col\" from 'own'.t", m);
}

// ---- Expressions and conditions --------------------------------------------------------

const gq_case gq_expressions[] = {
    {"select a + b * c - d / e, -a, +b, a || b || 'x', (a + 1) * 2 from t"},
    {"select 1, 2.5, 1e3, 123456789012, null, 'text', current from t"},
    {"select count(*), count(a), count(distinct a) from t"},
    {"select count(unique t.a) from t"},
    // One DISTINCT per SELECT: a subquery has its own.
    {"select distinct a from t where b in (select distinct c from u)"},
    {"select avg(a), max(all a), min(b), sum(distinct c), range(a), median(a), "
     "variance(a), stdev(a) from t"},
    {"select cardinality(a.b), cardinality from t"},
    {"select labeltostring(a), stringtolabel(b), labellub(a, b), labelglb(a, b) from t"},
    {"select substring(a from 2), substring(a from 2 for 3), substr(a, 2), "
     "substr(a, 2, 3) from t"},
    {"select trim(), trim(a), trim(a from b), trim(leading from a), "
     "trim(trailing 'x' from a), trim(both ' ' from a) from t"},
    {"select trim(a, b) from t"},
    {"select nvl(a, 0) from t"},
    {"select case when a = 1 then 'x' when a = 2 then 'y' end, "
     "case when a is null then 0 else a end from t"},
    {"select case a when 1 then 'a' else 'b' end, case a when 1 then 'a' end from t"},
    {"select decode(a, 1, 'x', 2, 'y'), decode(a, 1, 'x', 'z') from t"},
    {"select multiset(select a from u), multiset(select item a from u) from t"},
    {"select multiset from t"},
    {"select a.b.c, a.b[1], a[2,3], (a).b, db:a.b from t"},
    {"select a->, deref(b->), &row c, &d, ref(e) from t"},
    {"select row from t"},
    {"select f(a, b), o.f(), f(distinct a) from t"},
    {"select a::int, cast(a as char(10)) from t"},
    {"select a units day, -a units day from t"},
    {"select extend(a), extend(a, year to day) from t"},
    {"select current year to second, current from t"},
    {"select datetime(2020-01-01) year to day from t"},
    {"select interval(1) day to day from t"},
    {"select row(1, 'a'), set{1, 2} from t"},
    {"select a from t where a = any (select b from u) or a > all (select b from u) "
     "and a <= some (select b from u)"},
    {"select a from t where a is null and b is not null"},
    {"select a from t where a between 1 and 2 and b not between c and d + 1"},
    {"select a from t where a in (select b from u) and c not in (select d from u)"},
    {"select a from t where a in x and b in multiset(select c from u)"},
    {"select a from t where a in (1, 2, 'x')"},
    {"select a from t where a like 'x%' and b not like 'y' escape '!' "
     "and c matches 'z*' and d not matches e"},
    {"select a from t where a like 'x' escape :e"},
    {"select a from t where exists (select b from u) and not exists (select c from v)"},
    {"select a from t where (a = 1 or b = 2) and (c)"},
    {"select a from t where labeleq(a, b) or labelgt(a, b) or labelge(a, b) or "
     "labellt(a, b) or labelle(a, b)"},
    {"select a from t where (select max(b) from u) > 0"},
    {"select a from t where a = :x and b = $y"},
};

TEST_F(GrammarQuery, ExpressionsAndConditionsInsideQueries)
{
    for (const gq_case &c : gq_expressions) {
        SCOPED_TRACE(c.text);
        expect_query(c.text);
    }
}

// A '?' marker stands only in the text of a PREPARE literal; outside one it is reported once.
TEST_F(GrammarQuery, ParameterMarkerOnlyInsideAPreparedText)
{
    lex_modes literal;
    literal.inliteral = true;
    expect_query("select a from t where a = ? and b = :x", literal);
    const outcome o = parse("select a from t where a = :x and b = ?");
    EXPECT_EQ(o.rc, 1);
    EXPECT_EQ(o.diag, "tarnc: t.ec, line 1: error -33051: ? is not allowed here.\n");
}

// ---- Optimizer directives ---------------------------------------------------------------

const gq_case gq_directives[] = {
    {"select {+ORDERED} a from t"},
    {"select --+ ORDERED\n a from t"},
    {"select /*+ INDEX(t i1) FULL(u) AVOID_FULL(v) */ a from t, u, v"},
    {"select /*+ INDEX(t) INDEX(t, i1, o.i2, 'i3') AVOID_INDEX(t i1) */ a from t"},
    {"select {+ USE_NL(t, u) AVOID_NL(v) USE_HASH(t/BUILD u/PROBE) AVOID_HASH(v w)} a "
     "from t, u, v, w"},
    {"select {+ FIRST_ROWS ALL_ROWS EXPLAIN EXPLAIN_ALL AVOID_EXECUTE PRED_ORDERED "
     "USE_SUBQF AVOID_SUBQF} a from t"},
    {"select {+ SITE(db:t) AVOID_SITE(db@srv:o.u)} a from t"},
    // Words that are no directives are passed over; a malformed directive becomes an error
    // directive and the list goes on.
    {"select {+ junk ORDERED} a from t"},
    {"select {+ INDEX t FULL(u)} a from t, u"},
    {"select {+ ORDERED INDEX( } a from t"},
    // After the list (or where there is none) a comment is a comment again.
    {"select a /*+ ORDERED */ from t"},
    {"select a from t --+ ORDERED"},
    {"select a from t where b in (select {+ FULL(u)} c from u)"},
};

TEST_F(GrammarQuery, DirectivesAfterSelect)
{
    for (const gq_case &c : gq_directives) {
        SCOPED_TRACE(c.text);
        expect_query(c.text);
        EXPECT_EQ(p_sqscb->sc_dir->ds_flags & (P_DS_ALLOWED | P_DS_ARGS | P_DS_OPEN), 0);
    }
}

// ---- Near-misses ---------------------------------------------------------------------------

struct gq_miss {
    const char *text;
    const char *near;   // the word the report names
};

const gq_miss gq_misses[] = {
    // FROM taken as a column name leaves the statement without its FROM list.
    {"select from t", ""},
    {"select a, from t", ""},
    {"select a from t where", ""},
    {"select a from t where a between 1", ""},
    {"select a from t order by", ""},
    {"select a from t group by a + 1", "+"},
    {"select a from t union", ""},
    {"select a from t join u", ""},
    {"select a from t left inner join u on a = b", "inner"},
    {"select a from t for update of", ""},
    {"select a from t for read", ""},
    {"select a from t, outer", ""},
    {"select count(*, a) from t", ","},
    {"select case when a then 1 from t", "from"},
    {"select case end from t", "from"},
    {"select a from t where a = any b", "b"},
    {"select a from t where a is not 1", "1"},
    {"select a from t where not", ""},
    {"select trim(leading a b from c) from t", "b"},
    {"select decode(a) from t", ")"},
    {"select a from t where a like", ""},
    {"select {+ORDERED} {+FULL(t)} a from t", "{"},
    {"select a[1 from t", "from"},
    {"select first a from t", "a"},
    // Semantic errors of the query grammar (index 14), at the token where they are seen.
    {"select distinct count(unique a) from t", "unique"},
    {"select count(distinct a), count(distinct b) from t", "distinct"},
    {"select first 0 a from t", "0"},
    {"select a from t where a[0] = 'x'", "0"},
    {"select a from t order by 'x'", ""},
};

TEST_F(GrammarQuery, NearMissesAreSyntaxErrors)
{
    for (const gq_miss &c : gq_misses) {
        SCOPED_TRACE(c.text);
        const outcome o = parse(c.text);
        EXPECT_EQ(o.rc, 1);
        EXPECT_EQ(std::count(o.diag.begin(), o.diag.end(), '\n'), 1) << o.diag;
        const std::string want = std::string("error -33051: ") + c.near;
        EXPECT_NE(o.diag.find(want), std::string::npos) << o.diag;
    }
}

// ---- What the grammar tells the lexer ------------------------------------------------

// The lexer's FIRST look-ahead at each token read.
std::string gq_firstahead;

int gq_lex_recording_firstahead()
{
    gq_firstahead += static_cast<char>('0' + p_ls.ls_firstahead);
    return p_sqllex();
}

TEST_F(GrammarQuery, FirstLookAheadRunsFromSelectToItsFirstClause)
{
    struct {
        const char *text;
        const char *reads;   // the look-ahead as each token was read
    } const cases[] = {
        // select a from t <end>: on for the word after SELECT only.
        {"select a from t", "01000"},
        // select first 5 a from t <end>: on up to the number, off after FIRST n.
        {"select first 5 a from t", "0110000"},
        {"select first +5 a from t", "01110000"},
        // MIDDLE leaves it on.
        {"select middle 5 a from t", "0111111"},
        // Each SELECT turns it on again.
        {"select a from t where a in (select b from u)", "01000000010000"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        gq_firstahead.clear();
        const outcome o = parse(c.text, gq_lex_recording_firstahead);
        EXPECT_EQ(o.rc, 0) << o.diag;
        EXPECT_EQ(gq_firstahead, c.reads);
    }
}

TEST_F(GrammarQuery, DatetimeLiteralTextIsReadRawToItsParenthesis)
{
    const outcome o = parse("select datetime(2020-01-01 10:11) year to minute, (a) from t");
    EXPECT_EQ(o.rc, 0) << o.diag;
    EXPECT_EQ(p_parendepth, 0);
    const std::string srv = p_stmt_text() != nullptr ? p_stmt_text() : "";
    EXPECT_NE(srv.find("(2020-01-01 10:11)"), std::string::npos) << srv;
}

// ---- The records built ---------------------------------------------------------------------

// The first query of the statement parsed last.
const p_query *gq_first_query()
{
    if (p_last_stmts == nullptr || p_last_stmts->kind != query_kind)
        return nullptr;
    const auto *block = static_cast<const p_query_block *>(p_last_stmts->body);
    const p_union *u = block != nullptr ? block->unions : nullptr;
    while (u != nullptr && u->form != 3)
        u = static_cast<const p_union *>(u->left);
    return u != nullptr ? static_cast<const p_query *>(u->left) : nullptr;
}

TEST_F(GrammarQuery, DelimitedNameKeepsItsCaseAndTheNextIdentifierIsFolded)
{
    lex_modes m;
    m.delimident = true;
    const outcome o = parse("select \"MixedCase\", Plain from t", nullptr, m);
    ASSERT_EQ(o.rc, 0) << o.diag;
    const p_query *q = gq_first_query();
    ASSERT_NE(q, nullptr);
    const p_expr *first = q->select;
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->path, nullptr);
    EXPECT_STREQ(first->path->name->text, "MixedCase");
    EXPECT_EQ(first->path->name->delimited, P_NAME_DELIM);
    const p_expr *second = first->next;
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second->path, nullptr);
    EXPECT_STREQ(second->path->name->text, "plain");
    EXPECT_EQ(second->path->name->delimited, 0);
    EXPECT_EQ(p_name_delimited, 0);
}

TEST_F(GrammarQuery, OrderingAndGroupingByNumber)
{
    const outcome o = parse("select a, b from t group by 1 order by 2 desc");
    ASSERT_EQ(o.rc, 0) << o.diag;
    const p_query *q = gq_first_query();
    ASSERT_NE(q, nullptr);
    ASSERT_NE(q->group, nullptr);
    EXPECT_EQ(q->group->kind, 2);
    EXPECT_EQ(q->group->number, 1);
    EXPECT_NE(p_last_stmts->flags & P_SF_NONANSI, 0);
    const auto *block = static_cast<const p_query_block *>(p_last_stmts->body);
    ASSERT_NE(block->order, nullptr);
    EXPECT_EQ(block->order->kind, 2);
    EXPECT_EQ(block->order->number, 2);
    EXPECT_EQ(block->order->order, 13);
}

TEST_F(GrammarQuery, LeftOuterJoinChain)
{
    const outcome o = parse("select * from a left outer join b on a.x = b.y");
    ASSERT_EQ(o.rc, 0) << o.diag;
    const p_query *q = gq_first_query();
    ASSERT_NE(q, nullptr);
    const p_tabref *first = q->from;
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->name->text, "a");
    EXPECT_EQ(first->join_marks, 2);
    EXPECT_EQ(first->join_position, 1);
    const p_tabref *wrapper = first->joined;
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(wrapper->name, nullptr);
    EXPECT_EQ(wrapper->on, nullptr);
    const auto *b = static_cast<const p_tabref *>(wrapper->nested);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->name->text, "b");
    ASSERT_NE(b->on, nullptr);
    EXPECT_EQ(b->on->kind, 9);
    EXPECT_EQ(p_last_stmts->flags & P_SF_ANSIJOIN, P_SF_ANSIJOIN);
}

TEST_F(GrammarQuery, MalformedDirectiveBecomesAnErrorDirectiveAndTheListGoesOn)
{
    const outcome o = parse("select {+ FULL(t) INDEX t ORDERED} a from t");
    ASSERT_EQ(o.rc, 0) << o.diag;
    EXPECT_EQ(o.diag, "");
    const p_query *q = gq_first_query();
    ASSERT_NE(q, nullptr);
    std::vector<std::string> got;
    for (const struct p_directive *d = q->directives; d != nullptr; d = d->next)
        got.push_back(std::to_string(d->cls) + "/" + std::to_string(d->code) + "/" +
                      std::to_string(d->marks));
    EXPECT_EQ(got, (std::vector<std::string>{"2/3/0", "1/1/1", "4/6/0"}));
    EXPECT_EQ(p_sqscb->sc_dir->ds_flags & (P_DS_ALLOWED | P_DS_ARGS | P_DS_OPEN), 0);
}

// ---- Server texts, keywords as names, deep nesting -----------------------------------------

TEST_F(GrammarQuery, ServerTextOfSelect)
{
    struct {
        const char *text;
        const char *srv;
    } const cases[] = {
        // INTO host variables are left out, and so is their marker.
        {"select a into :x from t", " select a from t"},
        {"select a, b into :x, :y indicator :yi from t", " select a , b from t"},
        // A host variable elsewhere is a marker.
        {"select a from t where b = :y", " select a from t where b = ?"},
        // A cursor's server text is its SELECT.
        {"declare c cursor for select a from t where b = :y", " select a from t where b = ?"},
        // Directives reach the server as written, a line directive with its line end.
        {"select {+ORDERED} a from t", " select {+ ORDERED } a from t"},
        {"select --+ ORDERED\n a from t", " select --+  ORDERED \\n a from t"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const outcome o = parse(c.text);
        ASSERT_EQ(o.rc, 0) << o.diag;
        EXPECT_STREQ(p_stmt_text(), c.srv);
    }
}

TEST_F(GrammarQuery, KeywordsAsNamesThroughTheFallback)
{
    // A keyword the grammar cannot take where it stands is a name there.
    expect_query("select name, type from t where level = 1");
    EXPECT_EQ(p_last_stmts->flags & P_SF_NONANSI, 0);
    // Under ANSI warnings an ANSI-reserved word taken as a name marks the statement.
    p_ansi_warn = 1;
    const outcome ansi = parse("select table from t");
    p_ansi_warn = 0;
    ASSERT_EQ(ansi.rc, 0) << ansi.diag;
    EXPECT_NE(p_last_stmts->flags & P_SF_NONANSI, 0) << ansi.diag;
    // A second error on the replaced word is the statement's syntax error.
    const outcome o = parse("select a from from from t");
    EXPECT_EQ(o.rc, 1);
    EXPECT_EQ(std::count(o.diag.begin(), o.diag.end(), '\n'), 1) << o.diag;
}

TEST_F(GrammarQuery, DeepNestingOverflowsTheStackAndTheNextStatementParses)
{
    const std::string deep = "select " + std::string(600, '(') + "a" + std::string(600, ')') +
                             " from t";
    const outcome o = parse(deep);
    EXPECT_EQ(o.rc, 1);
    EXPECT_EQ(std::count(o.diag.begin(), o.diag.end(), '\n'), 1) << o.diag;
    EXPECT_NE(o.diag.find("-33070"), std::string::npos) << o.diag;
    expect_query("select (((a))) from t");
}

// TARNC_DUMP=tree of the fixtures in query_tree/ against their golden files; the lines of
// the statements between the queries are left out.
class GrammarQueryTree : public ::testing::TestWithParam<const char *> {};

TEST_P(GrammarQueryTree, TreeDumpMatchesItsGoldenFile)
{
    namespace fs = std::filesystem;
    const fs::path fixtures = fs::path(TARNC_PASS2_FIXTURES).parent_path() / "query_tree";
    const std::string name = GetParam();
    kit_test::scratch_dir dir;
    EXPECT_EQ(tree_dump_of(fixtures, name, dir.path()),
              kit_test::slurp(fixtures / (name + ".tree")));
    // The C written for the queries compiles cleanly.
    if (std::system("command -v gcc >/dev/null 2>&1") != 0)
        return;
    const std::string cmd = "cd '" + dir.path().string() + "' && gcc -Wall -Werror -c -I '" +
                            std::string(TARNC_INCL_DIR) + "' " + name + ".c -o " + name +
                            ".o 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, GrammarQueryTree, ::testing::Values("query", "expressions"));

} // namespace
