// The embedded-SQL statements and host declarations through the statement grammar: each
// statement text parses to its statement kind, near misses fail with -201 once, and the
// marks the grammar sets for the lexer (host-variable references, subscripts, the declare
// section, struct members) shape the tokens and the server text as they must.
#include "datetime.h"
#include "embedded_nodes.h"
#include "host_symbols.h"
#include "parse_tables.h"
#include "parse_tree.h"
#include "sql_lex_fixture.h"
#include "sqltypes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using namespace tarnc_test;

class GrammarEmbedded : public SqlLexOutput {
protected:
    void SetUp() override
    {
        SqlLexOutput::SetUp();
        p_in_declare = 0;
        p_decl_pending = 0;
    }

    void TearDown() override
    {
        p_in_declare = 0;
        p_decl_pending = 0;
        SqlLexOutput::TearDown();
    }

    // Parses text (under the modes) from a clean diagnostics file; the parse's result.
    int parse(const std::string &text, const lex_modes &m = {})
    {
        clear_diagnostics();
        install(text, m);
        p_last_stmts = nullptr;
        return p_sqlparse();
    }
};

struct emb_kind_case {
    const char *text;
    int kind;
    int32_t flags;   // the statement's non-ANSI (4) and non-X/Open (0x100) flags
};

// One or more texts of every statement kind of the family, in an order that keeps the
// declare-section marks quiet.  A statement list ending in ';' also ends in an empty
// declaration; the first statement is the one written.
const emb_kind_case emb_kind_cases[] = {
    {"EXEC SQL prepare s1 from :txt;", 108, 0},
    {"$prepare s1 from 'select 1';", 108, 0},
    {"EXEC SQL declare c1 cursor for s1;", 109, 4},
    {"EXEC SQL declare c2 scroll cursor with hold for :sname;", 109, 4},
    {"EXEC SQL free s1;", 110, 4},
    {"EXEC SQL flush c1;", 111, 4},
    {"EXEC SQL describe s1 into sqlda1;", 112, 0x104},
    {"EXEC SQL describe s1 using sql descriptor 'd1';", 112, 4},
    {"EXEC SQL open c1;", 113, 0},
    {"EXEC SQL open c1 using :a, :b with reoptimization;", 113, 0x104},
    {"EXEC SQL open c1 using descriptor sqlda1;", 113, 0x104},
    {"EXEC SQL open :c using sql descriptor :d;", 113, 4},
    {"EXEC SQL close :c;", 114, 0},
    {"$close c1;", 114, 0},
    {"EXEC SQL execute s1;", 115, 0},
    {"EXEC SQL execute s1 into :a indicator :ai, :b using :c, 'lit';", 115, 4},
    {"EXEC SQL execute s1 into descriptor d1 using sql descriptor 'd2';", 115, 4},
    {"EXEC SQL execute s1 into sql descriptor :d using descriptor s2;", 115, 0x104},
    {"EXEC SQL fetch c1;", 116, 0},
    {"EXEC SQL fetch next c1 into :a;", 116, 0x100},
    {"EXEC SQL fetch previous c1 into :a :ai, :b indicator $bi;", 116, 0x104},
    {"EXEC SQL fetch first c1;", 116, 0x100},
    {"EXEC SQL fetch last c1;", 116, 0x100},
    {"EXEC SQL fetch prior c1;", 116, 0x100},
    {"EXEC SQL fetch current c1;", 116, 0x104},
    {"EXEC SQL fetch relative -2 c1 into :rec.a, :p->b[3];", 116, 0x100},
    {"EXEC SQL fetch relative :n c1;", 116, 0x100},
    {"EXEC SQL fetch absolute 7 c1 using descriptor sqlda1;", 116, 0x104},
    {"EXEC SQL fetch key >= :k1, :k2 c1;", 116, 0x104},
    {"EXEC SQL fetch key using descriptor kd c1;", 116, 0x104},
    {"EXEC SQL fetch rowid = :r c1 using sql descriptor 'd';", 116, 0x104},
    {"EXEC SQL put c1;", 117, 0x104},
    {"EXEC SQL put c1 from :a, :b indicator :bi, 'x';", 117, 0x104},
    {"EXEC SQL put c1 using sql descriptor 'd';", 117, 0x104},
    {"EXEC SQL allocate descriptor 'd1';", 118, 0},
    {"EXEC SQL allocate descriptor :d with max 20;", 118, 0},
    {"EXEC SQL allocate descriptor 'd1' with max :n;", 118, 0},
    {"EXEC SQL allocate collection :c;", 119, 0},
    {"EXEC SQL allocate row :r;", 120, 0},
    {"EXEC SQL deallocate descriptor 'd1';", 121, 0},
    {"EXEC SQL deallocate collection :c;", 122, 0},
    {"EXEC SQL deallocate row :r;", 123, 0},
    {"EXEC SQL get descriptor 'd' :n = count;", 124, 0},
    {"EXEC SQL get descriptor :d value :i :a = data, :b = type;", 124, 0},
    {"EXEC SQL set descriptor 'd' count = 3;", 125, 4},
    {"EXEC SQL set descriptor 'd' value 1 data = -5, type = :t, name = 'c';", 125, 4},
    {"EXEC SQL get diagnostics :n = number, :m = more;", 126, 0},
    {"EXEC SQL get diagnostics exception :i :s = returned_sqlstate;", 126, 0},
    {"EXEC SQL connect to 'db@srv' as 'c1' user :u using :pw with concurrent transaction;", 127,
     4},
    {"EXEC SQL connect to default;", 127, 4},
    {"EXEC SQL connect to :db user 'joe';", 127, 4},
    {"EXEC SQL disconnect all;", 127, 4},
    {"EXEC SQL disconnect current;", 127, 4},
    {"EXEC SQL disconnect default;", 127, 4},
    {"EXEC SQL disconnect :c;", 127, 4},
    {"EXEC SQL set connection 'c1' dormant;", 127, 4},
    {"EXEC SQL set connection default;", 127, 4},
    {"EXEC SQL set connection current;", 127, 4},
    {"EXEC SQL whenever sqlerror continue;", 128, 0},
    {"EXEC SQL whenever not found goto :done;", 128, 0},
    {"EXEC SQL whenever sqlwarning go to lbl;", 128, 4},
    {"EXEC SQL whenever sqlerror go to :lbl;", 128, 0},
    {"EXEC SQL whenever error stop;", 128, 4},
    {"EXEC SQL whenever sqlerror call handler;", 128, 4},
    {"EXEC SQL whenever sqlerror call 'handler';", 128, 4},
    {"EXEC SQL whenever sqlerror goto lbl;", 128, 0},
    {"EXEC SQL execute immediate :stmt;", 131, 4},
    {"EXEC SQL execute immediate 'drop table t';", 131, 4},
    {"EXEC SQL create function from 'f.sql';", 132, 4},
    {"EXEC SQL create procedure from :file;", 132, 4},
    {"EXEC SQL create routine from 'r.sql';", 132, 4},
    {"EXEC SQL begin declare section;", 134, 0},
    {"EXEC SQL end declare section;", 134, 0},
    {"EXEC SQL set autofree;", 135, 0},
    {"EXEC SQL set autofree enabled for c1;", 135, 0},
    {"EXEC SQL set autofree disabled;", 135, 0},
    {"EXEC SQL set deferred_prepare;", 136, 0},
    {"EXEC SQL set deferred_prepare disabled;", 136, 0},
    {"EXEC SQL set dormant enabled;", 138, 0},
    {"EXEC SQL set dormant disabled;", 138, 0},
    {"EXEC SQL begin sqlcontext optimization;", 139, 0},
    {"EXEC SQL end sqlcontext optimization;", 140, 0},
    {"EXEC SQL create schema authorization joe;", 31, 0},
};

TEST_F(GrammarEmbedded, EveryStatementParsesToItsKind)
{
    for (const emb_kind_case &c : emb_kind_cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(parse(c.text), 0) << diagnostics();
        EXPECT_EQ(diagnostics(), "");
        ASSERT_NE(p_last_stmts, nullptr);
        EXPECT_EQ(p_last_stmts->kind, c.kind);
        EXPECT_EQ(p_last_stmts->flags & (P_SF_NONANSI | P_SF_NONXOPEN), c.flags);
        // The ';' ends the list with an empty declaration.
        ASSERT_NE(p_last_stmts->next, nullptr);
        EXPECT_EQ(p_last_stmts->next->kind, 134);
        EXPECT_EQ(p_last_stmts->next->next, nullptr);
        // Nothing of the statement stays in the lexer's marks.
        EXPECT_EQ(p_ls.ls_hostobj, 0);
        EXPECT_EQ(p_ls.ls_hostobj2, 0);
        EXPECT_EQ(p_ls.ls_indicator, 0);
        EXPECT_EQ(p_ls.ls_execimm, 0);
    }
}

// The records the statements build, with the edge cases that tell their fields apart.  (The
// names inside them are the name family's records and are not looked into here.)
TEST_F(GrammarEmbedded, StatementRecords)
{
    // FETCH: no direction leaves the X/Open flag clear; NEXT sets it with direction kind 1.
    ASSERT_EQ(parse("EXEC SQL fetch c1 into :a indicator :ai, :b;"), 0) << diagnostics();
    const auto *f = static_cast<const p_fetch *>(p_last_stmts->body);
    EXPECT_EQ(f->direction, nullptr);
    EXPECT_EQ(p_last_stmts->flags & P_SF_NONXOPEN, 0);
    ASSERT_NE(f->targets, nullptr);
    EXPECT_EQ(f->targets->kind, 141);
    // The indicator follows its variable in the list.
    const auto *v = static_cast<const p_hostref *>(f->targets->vars);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->kind, 141);
    EXPECT_EQ(v->marker, 2);
    ASSERT_NE(v->next, nullptr);
    EXPECT_EQ(v->next->kind, 10);
    EXPECT_NE(v->next->components, nullptr);
    ASSERT_NE(v->next->next, nullptr);
    EXPECT_EQ(v->next->next->kind, 141);
    EXPECT_EQ(v->next->next->next, nullptr);
    ASSERT_EQ(parse("EXEC SQL fetch next c1;"), 0);
    f = static_cast<const p_fetch *>(p_last_stmts->body);
    ASSERT_NE(f->direction, nullptr);
    EXPECT_EQ(f->direction->kind, 1);
    EXPECT_NE(p_last_stmts->flags & P_SF_NONXOPEN, 0);

    // A reference's stars, members with their links, and subscripts.
    ASSERT_EQ(parse("EXEC SQL close :**p->q.r[2];"), 0) << diagnostics();
    const auto *c = static_cast<const p_clause *>(p_last_stmts->body);
    ASSERT_EQ(c->kind, 141);
    const auto *h = reinterpret_cast<const p_hostref *>(c->b);
    EXPECT_EQ(p_chain_count(h->stars), 2);
    const p_hostcomp *comp = h->components;
    ASSERT_EQ(p_chain_count(comp), 3);
    EXPECT_NE(comp->name, nullptr);
    EXPECT_EQ(comp->link, 0);
    EXPECT_EQ(comp->next->link, 8);
    EXPECT_EQ(comp->next->next->link, 7);
    ASSERT_NE(comp->next->next->subscripts, nullptr);

    // DISCONNECT ALL, SET CONNECTION ... DORMANT.
    ASSERT_EQ(parse("EXEC SQL disconnect all;"), 0);
    const auto *conn = static_cast<const p_conn *>(p_last_stmts->body);
    EXPECT_EQ(conn->statement, 66);
    EXPECT_EQ(conn->dis_target, 69);
    ASSERT_EQ(parse("EXEC SQL set connection 'c1' dormant;"), 0);
    conn = static_cast<const p_conn *>(p_last_stmts->body);
    EXPECT_EQ(conn->statement, 68);
    EXPECT_EQ(conn->set_target, 64);
    EXPECT_EQ(conn->dormant, 67);

    // WHENEVER ... GOTO :lbl and GO TO lbl: both jump to the label.
    for (const char *text :
         {"EXEC SQL whenever sqlerror goto :lbl;", "EXEC SQL whenever sqlerror go to lbl;"}) {
        SCOPED_TRACE(text);
        ASSERT_EQ(parse(text), 0);
        const auto *w = static_cast<const p_whenever *>(p_last_stmts->body);
        EXPECT_EQ(w->condition, 55);
        EXPECT_EQ(w->action, 61);
        EXPECT_NE(w->target, nullptr);
    }

    // DECLARE fills in the definition its source built.
    ASSERT_EQ(parse("EXEC SQL declare c9 scroll cursor with hold for s9;"), 0);
    const auto *d = static_cast<const p_cursor_def *>(p_last_stmts->body);
    ASSERT_NE(d->cursor, nullptr);
    EXPECT_EQ(d->cursor->kind, 11);
    EXPECT_NE(d->cursor->b, 0);
    EXPECT_EQ(d->scroll, 51);
    EXPECT_EQ(d->hold, 52);
    EXPECT_EQ(d->source_kind, 47);

    // SET DESCRIPTOR keeps both the item's name and its value.
    ASSERT_EQ(parse("EXEC SQL set descriptor 'd' value 2 data = :v;"), 0);
    const auto *items = static_cast<const p_desc_items *>(p_last_stmts->body);
    ASSERT_NE(items->name, nullptr);
    ASSERT_NE(items->index, nullptr);
    EXPECT_EQ(items->index->kind, 13);
    EXPECT_EQ(items->index->d, 2);
    const auto *value = static_cast<const p_clause *>(items->items->value);
    EXPECT_EQ(value->kind, 141);
    EXPECT_NE(value->c, 0);
    EXPECT_NE(value->b, 0);

    // A DATETIME value is converted under its qualifier.
    ASSERT_EQ(parse("EXEC SQL set descriptor 'd' data = datetime(2020-01-02 03:04:05.678) year "
                    "to fraction(3);"),
              0)
        << diagnostics();
    items = static_cast<const p_desc_items *>(p_last_stmts->body);
    value = static_cast<const p_clause *>(items->items->value);
    EXPECT_EQ(value->kind, 36);
    const auto *lit = reinterpret_cast<const p_dtlit *>(value->c);
    ASSERT_NE(lit, nullptr);
    EXPECT_EQ(lit->qualifier, 4365);
    EXPECT_EQ(static_cast<const dtime_t *>(lit->value)->dt_qual, 4365);
    EXPECT_NE(std::string(p_stmt_text()).find("2020-01-02 03:04:05.678)"), std::string::npos)
        << p_stmt_text();
    EXPECT_EQ(parse("EXEC SQL set descriptor 'd' data = datetime(2020-13-45 03:04:05.678) year "
                    "to fraction(3);"),
              1);
    EXPECT_NE(diagnostics().find("-33051"), std::string::npos) << diagnostics();

    // EXECUTE IMMEDIATE and CREATE ... FROM.
    ASSERT_EQ(parse("EXEC SQL execute immediate 'drop table t';"), 0);
    EXPECT_EQ(static_cast<const p_execute *>(p_last_stmts->body)->kind, 35);
    ASSERT_EQ(parse("EXEC SQL create procedure from 'p.sql';"), 0);
    EXPECT_EQ(static_cast<const p_clause *>(p_last_stmts->body)->kind, 39);
}

// Host declarations, as pass two hands them over from a declare section: every one a
// statement of kind 134.
const char *const emb_decl_cases[] = {
    "long n;",
    "short s, *ps;",
    "int i = 5, j;",
    "long a[10], b[2][3];",
    "static double d = 1.5;",
    "extern const long c;",
    "register long r;",
    "volatile long v;",
    "unsigned long u;",
    "string str[81];",
    "varchar vc[21];",
    "fixchar fc[10];",
    "dec_t dv;",
    "loc_t lob;",
    "dtime_t dt;",
    "intrvl_t iv;",
    "vlm_int8_t big;",
    "short int si;",
    "long int li;",
    "fixed binary 'udt' fbin;",
    "var binary 'udt' vbin;",
    "lvarchar 'lv' *lvv;",   // without a size or pointer it is warning -33084
    "vlm_lo_stat_t st;",
    "vlm_lo_create_spec_t *spec;",
    "sqlcontext ctx;",
    "client collection cl;",
    "collection coll;",
    "row r;",
    "struct point { long x; long y; } pt, *ppt;",
    "struct point p2;",
    "union u { short a; double b; } un;",
    "struct { long a[3]; struct { short b; } in; } anon;",
    "typedef long mylong;",
    "typedef struct pair { long a, b; } pair_t, *pair_p;",
    "mylong m;",
    "enum colour { red, green = 2, blue } col;",
    "enum colour c2;",
    "parameter long p;",
    "long f(long a, short *b);",
    "long (*fp)(void);",
    "void g(long n, ...);",
    "{",
    "}",
    "long x; short y;",
};

TEST_F(GrammarEmbedded, HostDeclarationsAreOneStatementEach)
{
    lex_modes m;
    m.declmode = true;
    for (const char *text : emb_decl_cases) {
        SCOPED_TRACE(text);
        p_symtab_reset(0);   // the cases reuse their names
        if (std::strcmp(text, "mylong m;") == 0)
            p_typedef_declare("mylong", CLONGTYPE, nullptr, 0, 0, 0, 0, 0);
        if (std::strcmp(text, "}") == 0)
            p_scope_open();   // a '}' ends a block that began
        EXPECT_EQ(parse(text, m), 0) << diagnostics();
        if (p_last_stmts == nullptr)
            continue;
        EXPECT_EQ(p_last_stmts->kind, 134);
        EXPECT_EQ(diagnostics(), "");
        // A declarator state left inside a member list would misread the next declaration.
        EXPECT_EQ(p_fnstate == 1, false);
        EXPECT_EQ(p_ls.ls_struct, 0);
    }
    p_declmode = 0;
}

// Statements the grammar refuses: one -201 each, at the token where it stops.
const char *const emb_refused[] = {
    "EXEC SQL close;",
    "EXEC SQL fetch c1 into;",
    "EXEC SQL fetch c1 into :a,;",
    "EXEC SQL fetch relative c1;",
    "EXEC SQL fetch key > c1;",
    "EXEC SQL open c1 using;",
    "EXEC SQL open c1 with;",
    "EXEC SQL execute immediate;",
    "EXEC SQL execute s1 into :a into :b;",
    "EXEC SQL whenever sqlerror;",
    "EXEC SQL whenever sqlerror goto;",
    "EXEC SQL whenever not goto x;",
    "EXEC SQL connect to;",
    "EXEC SQL connect to 'db' user;",
    "EXEC SQL disconnect;",
    "EXEC SQL set connection;",
    "EXEC SQL allocate descriptor;",
    "EXEC SQL allocate descriptor 'd' with max;",
    "EXEC SQL get descriptor 'd' value;",
    "EXEC SQL get descriptor 'd' :a =;",
    "EXEC SQL set descriptor 'd' value 1;",
    "EXEC SQL get diagnostics;",
    "EXEC SQL set autofree enabled for;",
    "EXEC SQL set dormant;",
    "EXEC SQL begin sqlcontext;",
    "EXEC SQL end sqlcontext optimization optimization;",
    "EXEC SQL describe s1 into;",
    "EXEC SQL declare c1 cursor s1;",
    "EXEC SQL declare c1 cursor for;",
    "EXEC SQL prepare s1 :txt;",
    "EXEC SQL create function from;",
    "EXEC SQL put c1 from;",
    "EXEC SQL close :;",
    "EXEC SQL close :a.;",
    "EXEC SQL close :a->;",
    // EXEC without SQL is no introducer.
    "EXEC close c1;",
};

TEST_F(GrammarEmbedded, NearMissesAreRefusedOnce)
{
    for (const char *text : emb_refused) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parse(text), 1);
        const std::string d = diagnostics();
        EXPECT_EQ(std::count(d.begin(), d.end(), '\n'), 1) << d;
        EXPECT_NE(d.find("error -33051"), std::string::npos) << d;
        EXPECT_EQ(p_ls.ls_hostobj, 0);
    }
}

// A host variable's subscript: a constant integer expression becomes its value, anything
// else its text as written (up to the matching ']'); a ';' inside it is refused.
struct emb_subscript_case {
    const char *subscript;
    const char *text;
};

const emb_subscript_case emb_subscript_cases[] = {
    {"2+3*4", "14"},      {"(2+3)*4", "20"},    {"-1+5", "4"},       {"7-2-1", "4"},
    {"8/2/2", "2"},       {"-(3)", "-(3)"},      {"i+1", "i+1"},      {"10/0", "10/0"},
    {"", ""},             {"m[2]", "m[2]"},      {"2 3", "2 3"},      {"(1+2", "(1+2"},
    {"1+", "1+"},         {" 4 ", "4"},
};

TEST_F(GrammarEmbedded, HostSubscripts)
{
    for (const emb_subscript_case &c : emb_subscript_cases) {
        SCOPED_TRACE(c.subscript);
        const std::string text = std::string("EXEC SQL fetch c1 into :a[") + c.subscript +
                                 "], :b;";
        ASSERT_EQ(parse(text), 0) << diagnostics();
        EXPECT_EQ(diagnostics(), "");
        EXPECT_EQ(p_ls.ls_insubscript, 0);
        const auto *f = static_cast<const p_fetch *>(p_last_stmts->body);
        const auto *h = static_cast<const p_hostref *>(f->targets->vars);
        const p_expr *sub = h->components->subscripts;
        ASSERT_NE(sub, nullptr);
        const auto *o = static_cast<const p_operand *>(sub->operands);
        EXPECT_STREQ(reinterpret_cast<const p_name *>(o->value)->text, c.text);
        // The reference after it is read as usual.
        ASSERT_NE(h->next, nullptr);
        EXPECT_EQ(h->next->kind, 141);
        EXPECT_EQ(h->next->next, nullptr);
    }
    // Two subscripts, the second after a raw one.
    ASSERT_EQ(parse("EXEC SQL fetch c1 into :a[i][2*3];"), 0) << diagnostics();
    const auto *f = static_cast<const p_fetch *>(p_last_stmts->body);
    const p_expr *sub = static_cast<const p_hostref *>(f->targets->vars)->components->subscripts;
    ASSERT_EQ(p_chain_count(sub), 2);
    EXPECT_STREQ(reinterpret_cast<const p_name *>(
                     static_cast<const p_operand *>(sub->next->operands)->value)->text,
                 "6");
    EXPECT_EQ(parse("EXEC SQL close :a[i;j];"), 1);
    const std::string d = diagnostics();
    EXPECT_EQ(std::count(d.begin(), d.end(), '\n'), 1) << d;
}

// The declare-section marks: a second BEGIN warns, an END outside a section is an error, and
// both statements are still built.
TEST_F(GrammarEmbedded, DeclareSectionMarks)
{
    ASSERT_EQ(parse("EXEC SQL begin declare section;"), 0);
    EXPECT_EQ(p_in_declare, 1);
    EXPECT_EQ(diagnostics(), "");
    ASSERT_EQ(parse("EXEC SQL begin declare section;"), 0);
    EXPECT_EQ(p_in_declare, 1);
    EXPECT_NE(diagnostics().find("-33063"), std::string::npos) << diagnostics();
    ASSERT_EQ(parse("EXEC SQL end declare section;"), 0);
    EXPECT_EQ(p_in_declare, 0);
    EXPECT_EQ(p_decl_pending, 1);
    EXPECT_EQ(diagnostics(), "");
    ASSERT_EQ(parse("EXEC SQL end declare section;"), 0);
    EXPECT_NE(diagnostics().find("-33013"), std::string::npos) << diagnostics();
    ASSERT_NE(p_last_stmts, nullptr);
    EXPECT_EQ(p_last_stmts->kind, 134);
}

// Host-variable references reach the server text as the builder writes them under the
// grammar's host-object marks: the reference becomes a parameter marker, its subscripts and
// its indicator stay out.
struct emb_srv_case {
    const char *text;
    const char *srv;
};

const emb_srv_case emb_srv_cases[] = {
    {"EXEC SQL open c1 using :a, :b;", " open c1 using ? , ?;"},
    {"EXEC SQL execute s1 using :a indicator :ai, $b;", " execute s1 using ? , ?;"},
    {"EXEC SQL execute s1 using :a :ai;", " execute s1 using ?;"},
    {"EXEC SQL fetch c1 into :a[i + 1], :b[m[2]][3];", " fetch c1 into ? , ?;"},
    {"EXEC SQL close :c;", " close ?;"},
    // The embedded-language clauses stay out: EXECUTE ... INTO is cut at the "into" (in any
    // case), PREPARE and a cursor's head write nothing, EXECUTE IMMEDIATE keeps its literal.
    {"EXEC SQL execute p into :x;", " execute p"},
    {"EXEC SQL EXECUTE p INTO :x USING :y;", " EXECUTE p"},
    {"EXEC SQL execute p using :y;", " execute p using ?;"},
    {"EXEC SQL prepare s from :q;", ";"},
    {"EXEC SQL declare c cursor with hold for s1;", ";"},
    {"EXEC SQL declare c cursor for select a from t where b = :y;",
     " select a from t where b = ?;"},
    {"EXEC SQL execute immediate 'drop table t';", " execute immediate 'drop table t';"},
};

TEST_F(GrammarEmbedded, HostReferencesInTheServerText)
{
    for (const emb_srv_case &c : emb_srv_cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(parse(c.text), 0) << diagnostics();
        EXPECT_EQ(std::string(p_stmt_text() != nullptr ? p_stmt_text() : ""), c.srv);
    }
}

// A raw subscript longer than its buffer is error -33020 and cut; the statement is built.
TEST_F(GrammarEmbedded, RawSubscriptBeyondItsBuffer)
{
    std::string sub = "i";
    while (sub.size() < 1100)
        sub += "+i";
    ASSERT_EQ(parse("EXEC SQL fetch c1 into :a[" + sub + "], :b;"), 0) << diagnostics();
    const std::string d = diagnostics();
    EXPECT_EQ(std::count(d.begin(), d.end(), '\n'), 1) << d;
    EXPECT_NE(d.find("error -33020"), std::string::npos) << d;
    const auto *f = static_cast<const p_fetch *>(p_last_stmts->body);
    const auto *h = static_cast<const p_hostref *>(f->targets->vars);
    const auto *o = static_cast<const p_operand *>(h->components->subscripts->operands);
    const std::string text = reinterpret_cast<const p_name *>(o->value)->text;
    EXPECT_LT(text.size(), 1023u);
    EXPECT_EQ(text, sub.substr(0, text.size()));
    // The reference after it is read as usual.
    ASSERT_NE(h->next, nullptr);
    EXPECT_EQ(h->next->kind, 141);
}

} // namespace
