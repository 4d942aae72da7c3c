// The checks of the definition, privilege, SET and other statements: what each refuses with
// its number, and what an accepted statement writes (its text once through the generic call;
// nothing for the statements of a trigger's actions or of CREATE SCHEMA).
#include "checks/checks.h"
#include "checks_fixture.h"
#include "host_symbols.h"
#include "parse_schema.h"
#include "scratch_dir.h"
#include "session_nodes.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace tarnc_test;

// Feeds embedded SQL statements through the parser and its checks, then judges the return code,
// the diagnostics and the text written. Most tests hand a table of statements to expect_cases,
// which runs each through checked and counts the generic calls with def_calls. The tests of
// rewrites call checked directly and then walk the statement tree that p_last_stmts leaves behind.
// Parser input, diagnostics, output and that tree are shared state, so a result must be read
// before the next statement is checked. The last test runs the built program instead and compares
// its tree dump with a stored one.
class DefChecks : public CheckedStatements {
protected:
    // Parses and checks one statement; what it wrote in *written.
    int checked(const std::string &text, std::string *written)
    {
        // Accepted cases compare the diagnostics with an empty string, so text left by an earlier
        // refused statement would make the next accepted one fail.
        clear_diagnostics();
        // The length of the output so far marks where this statement's own text begins. That works
        // as long as the parse only appends: if 120 characters were there before, substr(120)
        // yields just what this statement added, and an empty string if it wrote nothing.
        const std::string before = output();
        install(text);
        // Tests read the tree through this global after the call. Clearing it first means that a
        // parse which records no statement leaves null, which the callers' ASSERT_NE catches, and
        // not the list of an earlier statement.
        p_last_stmts = nullptr;
        const int rc = p_sqlparse();
        *written = output().substr(before.size());
        // The code is returned without being judged, because refused cases expect it to be nonzero
        // and accepted ones expect zero.
        return rc;
    }

    // Each case: refused with its number and nothing written, or accepted with its text
    // written by one generic call (no statement-type code of an inner statement).
    void expect_cases(const std::vector<struct def_case> &cases);

};

// Counts the generic calls by searching for their opening text, so a sqli_prep call does not
// count. Each search resumes one character past the last hit, which guarantees progress: in
// "sqli_stmt(a);sqli_stmt(b);" the hits are at 0 and 13 and the result is 2. Empty text gives 0.
int def_calls(const std::string &written)
{
    int n = 0;
    for (size_t at = written.find("sqli_stmt("); at != std::string::npos;
         at = written.find("sqli_stmt(", at + 1))
        ++n;
    return n;
}

// The declaration of expect_cases above already names this struct, before it is defined. The
// definition has to stay in the same unnamed namespace, or it would be a different type and the
// member definition below would not match its declaration.
struct def_case {
    // Also serves as the trace label of the case, so a failure shows the statement itself.
    const char *text;
    // Matched as a substring of the diagnostics. A bare number is enough, and a longer entry such
    // as "-227: The name rowid" also pins the start of the message, which helps where several
    // rules share one number.
    const char *diagnostic;   // null: accepted
};

// The checks inside the loop are EXPECTs, so one failing case does not hide the results of those
// after it. The cases run in table order through the same parser state.
void DefChecks::expect_cases(const std::vector<def_case> &cases)
{
    for (const def_case &c : cases) {
        // The same few checks serve every row, so without the trace a failure would give only a
        // line of this loop and not the statement that caused it.
        SCOPED_TRACE(c.text);
        std::string written;
        const int rc = checked(c.text, &written);
        if (c.diagnostic == nullptr) {
            EXPECT_EQ(rc, 0) << diagnostics();
            // A zero return code alone is not enough: an accepted statement must also be silent,
            // so any message at all fails the case.
            EXPECT_EQ(diagnostics(), "");
            // Exactly one call is wanted even when the text holds several statements. A CREATE
            // SCHEMA with a table, a view and a grant inside must still count 1, and a count of 0
            // would mean that the statement was dropped.
            EXPECT_EQ(def_calls(written), 1) << written;
            // Pins the closing arguments of the call as literal text, spacing included. A change
            // in how the writer formats these arguments breaks every accepted case here, even if
            // the meaning stays the same.
            EXPECT_NE(written.find("(vlm_cursor_t *) 0, -1, 0, 0);"), std::string::npos)
                << written;
        } else {
            // A refusal has three parts that must agree: a nonzero code, the expected number among
            // the messages, and no text written. The last one catches a check that reports only
            // after the statement has already gone out.
            EXPECT_NE(rc, 0);
            EXPECT_NE(diagnostics().find(c.diagnostic), std::string::npos) << diagnostics();
            EXPECT_EQ(written, "");
        }
    }
}

} // namespace

// Tables: reserved and repeated names, SERIAL columns, extent sizes, TEMP rules, defaults,
// collection elements, CHECK constraints and fragment lists.
TEST_F(DefChecks, Tables)
{
    // Many rows come in pairs that bracket a rule. Two SERIAL columns or two SERIAL8 columns are
    // refused but one of each passes, so the count is kept per type. An extent of 8 and a next
    // size of 15 are refused while 16 passes for both. A repeated column matters only within one
    // list: (a, b, a) is refused, while b may appear in both the UNIQUE and the PRIMARY KEY list.
    // REMAINDER is refused as the first fragment and accepted as the last.
    expect_cases({
        {"EXEC SQL create table t (rowid int);", "-227: The name rowid"},
        {"EXEC SQL create table t (a serial, b serial);", "-362"},
        {"EXEC SQL create table t (a serial8, b serial8);", "-362"},
        {"EXEC SQL create table t (a serial, b serial8, c int);", nullptr},
        {"EXEC SQL create table t (a int) extent size 8;", "-533"},
        {"EXEC SQL create table t (a int) extent size 16 next size 16;", nullptr},
        {"EXEC SQL create table t (a int) next size 15;", "-533"},
        {"EXEC SQL create temp table t (a int, unique (a) constraint c);", "-576"},
        {"EXEC SQL create temp table t (a int, unique (a));", nullptr},
        {"EXEC SQL create temp table t (a int references u);", "-548"},
        {"EXEC SQL create table t (a int) with no log;", "-33051"},
        {"EXEC SQL create temp table t (a int) with no log;", nullptr},
        {"EXEC SQL create temp table o.t (a int);", "-33051"},
        {"EXEC SQL create table t (a int default null not null);", "-592"},
        {"EXEC SQL create table t (a int default null, b char(4) default 'x' not null);",
         nullptr},
        {"EXEC SQL create table t (a int default 'x');", "-591"},
        {"EXEC SQL create table t (a set(serial not null));", "-9930"},
        {"EXEC SQL create table t (a list(set(text not null) not null));", "-9930"},
        {"EXEC SQL create table t (a set(int not null));", nullptr},
        {"EXEC SQL create table t (a char(40000));", "-235"},
        {"EXEC SQL create table t (a int, b int, primary key (a, b, a));", "-542"},
        {"EXEC SQL create table t (a int, b int, unique (a, b), primary key (b));", nullptr},
        {"EXEC SQL create table t (a int, check (rowid > 0));", "-227"},
        {"EXEC SQL create table t (a date check (a > today));", "-33051"},
        {"EXEC SQL create table t (a int check (a > 0), b int references u (c));", nullptr},
        {"EXEC SQL create table t (a int) fragment by expression a < 1 in d1, a < 2 in d2, "
         "a < 3 in d1;",
         "-858"},
        {"EXEC SQL create table t (a int) fragment by expression remainder in d1, a < 2 in d2;",
         "-871"},
        {"EXEC SQL create table t (a int) fragment by expression a < 1 in d1, remainder in d2;",
         nullptr},
        {"EXEC SQL create table t (a int) fragment by expression rowid < 1 in d1;", "-227"},
        {"EXEC SQL alter table t add (b int);", nullptr},
        {"EXEC SQL alter table t add (rowid int);", "-227"},
        {"EXEC SQL alter table t modify (a char(20) not null);", nullptr},
        {"EXEC SQL drop table t;", nullptr},
        {"EXEC SQL truncate table t;", nullptr},
    });
}

// Views, indexes and ALTER FRAGMENT.
TEST_F(DefChecks, ViewsIndexesFragments)
{
    // The subquery case selects into :n, so n is declared first; the refusal expected there is the
    // one for an INTO inside a subquery, not one about an unknown host variable.
    declare({"int n;"});
    // The fragment rows cover one dbspace used twice, both within a single CREATE INDEX and when
    // ALTER FRAGMENT adds d1 next to an existing d1. ATTACH refuses the same table listed twice,
    // and DETACH refuses the altered table as its own target: "detach d1 t" on t fails, "detach d1
    // u" passes.
    expect_cases({
        {"EXEC SQL create view v (rowid) as select a from t;", "-227"},
        {"EXEC SQL create view v (x, y) as select a, b from t where c = 1;", nullptr},
        {"EXEC SQL create view v as select a from t union select b from u;", nullptr},
        {"EXEC SQL create view v as select a from t where b in (select c into :n from u);",
         "-944"},
        {"EXEC SQL drop view v;", nullptr},
        {"EXEC SQL create index i on t (a, b, a);", "-542"},
        {"EXEC SQL create index i on t (rowid);", "-227"},
        {"EXEC SQL create unique index i on t (a, b desc);", nullptr},
        {"EXEC SQL create index i on t (a) fragment by expression a < 1 in d1, a < 2 in d1;",
         "-858"},
        {"EXEC SQL drop index i;", nullptr},
        {"EXEC SQL alter fragment on table t add a < 5 in d1 before d1;", "-858"},
        {"EXEC SQL alter fragment on table t attach u, u;", "-779"},
        {"EXEC SQL alter fragment on table t detach d1 t;", "-779"},
        {"EXEC SQL alter fragment on table t detach d1 u;", nullptr},
        {"EXEC SQL alter fragment on table t init in d1;", nullptr},
    });
}

// Access methods by the purpose table; opaque-type modifiers; triggers.
TEST_F(DefChecks, AccessMethodsTypesTriggers)
{
    // The access method rows build on each other. am_getnext is required; am_rowids then needs
    // am_getbyid, and am_getbyid without am_rowids is refused too; am_insert needs am_readwrite.
    // The row that gives them all together passes. For opaque types, passing by value is refused
    // for lengths 3 and 8 and accepted for 4, with 8 allowed for the type named pointer. For
    // triggers, an insert has no old row, a delete has no new row, and a BEFORE action may not use
    // the old row's values.
    expect_cases({
        {"EXEC SQL create primary access_method am (am_getnext = g);", nullptr},
        {"EXEC SQL create primary access_method am (am_open = o);", "-9854"},
        {"EXEC SQL create primary access_method am (am_getnext = g, am_getbyid = b);",
         "-9852: am_getbyid"},
        {"EXEC SQL create primary access_method am (am_getnext = g, am_sptype = 'AS');",
         "-9855: The purpose am_sptype"},
        {"EXEC SQL create primary access_method am (am_getnext = g, am_build = b);",
         "-9852: am_build"},
        {"EXEC SQL create secondary access_method am (am_getnext = g, am_nothing = b);",
         "-9852: am_nothing"},
        {"EXEC SQL create secondary access_method am (am_getnext = g, am_open = a, "
         "am_open = b);",
         "-9853: The purpose am_open is given twice"},
        {"EXEC SQL create secondary access_method am (am_getnext = g, am_keyscan = k);",
         "-9855: The purpose am_keyscan"},
        {"EXEC SQL create primary access_method am (am_getnext = g, am_rowids);", "-9854"},
        {"EXEC SQL create primary access_method am (am_getnext = g, am_rowids, am_getbyid = b, "
         "am_insert = i);",
         "-9852: am_insert"},
        {"EXEC SQL create primary access_method am (am_getnext = g, am_rowids, am_getbyid = b, "
         "am_readwrite, am_insert = i, am_cluster);",
         nullptr},
        {"EXEC SQL create secondary access_method am (am_getnext = g, am_sptype = 'dsx', "
         "am_costfactor = 0.5, am_unique);",
         nullptr},
        {"EXEC SQL create secondary access_method am (am_getnext = g, am_sptype = 'aa');",
         "-9855"},
        {"EXEC SQL alter access_method am drop am_open, add am_defopclass = c;", nullptr},
        {"EXEC SQL drop access_method am restrict;", nullptr},
        {"EXEC SQL create opaque type o (internallength = 3, passedbyvalue);", "-9627"},
        {"EXEC SQL create opaque type pointer (internallength = 8, passedbyvalue);", nullptr},
        {"EXEC SQL create opaque type o (internallength = 8, passedbyvalue);", "-9627"},
        {"EXEC SQL create opaque type o (internallength = 4, passedbyvalue);", nullptr},
        {"EXEC SQL create opaque type o (internallength = 8, maxlen = 10);", "-9626"},
        {"EXEC SQL create opaque type o (internallength = variable, maxlen = 10);", nullptr},
        {"EXEC SQL create trigger tr insert on t for each row (insert into log values (1));",
         nullptr},
        {"EXEC SQL create trigger tr update of a on t before (update u set b = 1) "
         "for each row (delete from v where c = 2) after (insert into w values (3));",
         nullptr},
        {"EXEC SQL create trigger tr insert on t for each row (insert into log (rowid) "
         "values (1));",
         "-228"},
        {"EXEC SQL create trigger tr update on t referencing old as o new as n "
         "for each row (insert into log values (o.a, n.a, n.b + 1)) "
         "after (update u set c = 1 where d in (select a from v where b = 2));",
         nullptr},
        {"EXEC SQL create trigger tr update on t referencing old as o "
         "before (insert into log values (o.a));",
         "-732"},
        {"EXEC SQL create trigger tr delete on t referencing new as n "
         "for each row (insert into log values (n.a));",
         "-731"},
        {"EXEC SQL create trigger tr insert on t referencing old as o "
         "for each row (insert into log values (o.a));",
         "-731"},
        {"EXEC SQL create trigger tr insert on t referencing new as n "
         "for each row (insert into log select x.a from x where x.b = n.b);",
         nullptr},
        {"EXEC SQL drop trigger tr;", nullptr},
    });
}

// GRANT and REVOKE, SET options and object modes, RENAME, UPDATE STATISTICS and the
// statements generated with little or no check.
TEST_F(DefChecks, PrivilegesSetAndOthers)
{
    // One character buffer and one integer, so that the file name rows can show both outcomes: :f
    // is accepted as a file name and :k is refused with -33006, for the debug file and the pload
    // file alike.
    declare({"char f[20];", "int k;"});
    // Limits are tested on both sides: a lock wait of 32767 passes and 32768 is refused, a
    // priority of 100 passes and 101 is refused. Column lists are allowed when granting SELECT but
    // not when revoking it. The SET rows show that the modes depend on the object: ALL constraints
    // take IMMEDIATE but not ENABLED, and an index cannot be DEFERRED. An error inside CREATE
    // SCHEMA, here a repeated index column, refuses the whole statement.
    expect_cases({
        {"EXEC SQL grant select on t to public;", nullptr},
        {"EXEC SQL grant select (a, b), update (c) on t to u with grant option;", nullptr},
        {"EXEC SQL revoke select (a, b) on t from u;", "-379"},
        {"EXEC SQL revoke all on t from u;", nullptr},
        {"EXEC SQL grant connect to u;", nullptr},
        {"EXEC SQL grant execute on procedure p to u;", nullptr},
        {"EXEC SQL set lock mode to wait 32767;", nullptr},
        {"EXEC SQL set lock mode to wait 32768;", "-572"},
        {"EXEC SQL set pdqpriority 100;", nullptr},
        {"EXEC SQL set pdqpriority 101;", "-33051"},
        {"EXEC SQL set isolation to dirty read;", nullptr},
        {"EXEC SQL set statement cache on;", nullptr},
        {"EXEC SQL set other cache on;", "-33051"},
        {"EXEC SQL set constraints all immediate;", nullptr},
        {"EXEC SQL set constraints all enabled;", "-33051"},
        {"EXEC SQL set indexes i deferred;", "-975"},
        {"EXEC SQL set constraints c disabled;", nullptr},
        {"EXEC SQL rename table t to u;", nullptr},
        {"EXEC SQL rename column t.rowid to b;", "-227: The name rowid"},
        {"EXEC SQL rename column t.a to rowid;", "-227: The name rowid"},
        {"EXEC SQL rename column t.a to b;", nullptr},
        {"EXEC SQL update statistics;", nullptr},
        {"EXEC SQL update statistics high for table t (a);", nullptr},
        {"EXEC SQL update statistics low for table t resolution 2;", "-859"},
        {"EXEC SQL update statistics for procedure p;", nullptr},
        {"EXEC SQL set debug file to 'trace.out';", nullptr},
        {"EXEC SQL set debug file to :f with append;", nullptr},
        {"EXEC SQL set debug file to :k;", "-33006"},
        {"EXEC SQL create sequence s increment by 2;", nullptr},
        {"EXEC SQL set pload file to 'load.log' with append;", nullptr},
        {"EXEC SQL set pload file to :f;", nullptr},
        {"EXEC SQL set pload file to :k;", "-33006"},
        {"EXEC SQL set table t memory_resident;", nullptr},
        {"EXEC SQL set explain on;", nullptr},
        {"EXEC SQL lock table t in share mode;", nullptr},
        {"EXEC SQL create schema authorization u create table t (a int) "
         "create view v as select a from t grant select on t to public;",
         nullptr},
        {"EXEC SQL create schema authorization u create table t (a int) "
         "create index i on t (a, a);",
         "-542"},
    });
}

// UPDATE STATISTICS without a target: its table half (mode 1) stays and its routine half
// (mode 2) follows it in the list; only the second writes.
TEST_F(DefChecks, UpdateStatisticsIsSplit)
{
    std::string written;
    ASSERT_EQ(checked("EXEC SQL update statistics medium;", &written), 0) << diagnostics();
    // Two statements are in the list but only one call may be written; a count of 2 would mean
    // that both halves reached the output.
    EXPECT_EQ(def_calls(written), 1) << written;
    p_stmt *s = p_last_stmts;
    ASSERT_NE(s, nullptr);
    // The body is reached through a static_cast, which checks nothing at run time, so the kind has
    // to be confirmed before the body is read as p_updstats.
    ASSERT_EQ(s->kind, 35);
    ASSERT_NE(s->next, nullptr);
    EXPECT_EQ(s->next->kind, 35);
    const auto *first = static_cast<const p_updstats *>(s->body);
    const auto *second = static_cast<const p_updstats *>(s->next->body);
    EXPECT_EQ(first->mode, 1);
    EXPECT_EQ(second->mode, 2);
    EXPECT_EQ(second->target, nullptr);
    // The level, MEDIUM here, was written once but has to hold for both halves, so the split must
    // carry it over to the new statement.
    EXPECT_EQ(second->level, first->level);
}

// ---- Routines -------------------------------------------------------------------------------

// The routine definition and every statement of the routine language: each routine is one
// generic call, nothing written for its statements.
TEST_F(DefChecks, Routines)
{
    // Several rows separate rules that look alike. A name may not be defined twice in one block,
    // but an inner block may define it again. EXIT WHILE is accepted inside a FOR as long as some
    // WHILE encloses it, so the loop need not be the innermost. A FOR variable is read-only only
    // within its loop: LET on it is refused there and accepted after END FOR, and receiving a
    // function result into it counts as a change. RETURN must match the declared number of values.
    expect_cases({
        {"EXEC SQL create procedure p(n int, m int default 5) define t int; let t = n + m; "
         "end procedure;",
         nullptr},
        {"EXEC SQL create procedure p() define x, y int; define x int; end procedure;",
         "-669"},
        {"EXEC SQL create procedure p() define x int; begin define x int; let x = 1; end "
         "end procedure;",
         nullptr},
        {"EXEC SQL create procedure p() define null int; end procedure;", "-947"},
        {"EXEC SQL create procedure p() define global g int; end procedure;", "-658"},
        {"EXEC SQL create procedure p() define global g int default 1; end procedure;", nullptr},
        {"EXEC SQL create procedure p() define x int default 5; end procedure;", "-652"},
        {"EXEC SQL create procedure p() define s serial; end procedure;", "-670"},
        {"EXEC SQL create procedure p(s serial) end procedure;", "-670"},
        {"EXEC SQL create procedure p() return 1; end procedure;", "-656"},
        {"EXEC SQL create function f() returning int; return 1, 2; end function;", "-655"},
        {"EXEC SQL create function f(x int) returning int, int; return x * 2, x; "
         "end function;",
         nullptr},
        {"EXEC SQL create function f(x int) returning int; return x; end procedure;", "-9706"},
        {"EXEC SQL create function year(x int) returning int; return x; end function;",
         "-9710"},
        {"EXEC SQL create procedure p() exit while; end procedure;", "-596"},
        {"EXEC SQL create procedure p() define x int; foreach select a into x from t "
         "exit for; end foreach; end procedure;",
         "-596"},
        {"EXEC SQL create procedure p() define i int; while i < 3 for i = 1 to 3 "
         "exit while; end for; end while; end procedure;",
         nullptr},
        {"EXEC SQL create procedure p() define i int; for i = 1 to 3 let i = 2; end for; "
         "end procedure;",
         "-660"},
        {"EXEC SQL create procedure p() define i, j int; for i = 1 to 3 let j = i; end for; "
         "let i = 2; end procedure;",
         nullptr},
        {"EXEC SQL create procedure p() define c char(4); for c = 1 to 3 end for; "
         "end procedure;",
         "-666"},
        {"EXEC SQL create procedure p() define global g int default 0; for g = 1 to 2 "
         "end for; end procedure;",
         "-719"},
        {"EXEC SQL create procedure p() define x int; select a into x from t where b = x; "
         "end procedure;",
         nullptr},
        {"EXEC SQL create procedure p() define x int; select a into x from t order by a; "
         "end procedure;",
         "-659"},
        {"EXEC SQL create procedure p() select a from t; end procedure;", "-659"},
        {"EXEC SQL create procedure p() define x int; foreach select a into x from t "
         "insert into log values (x); end foreach; end procedure;",
         nullptr},
        {"EXEC SQL create procedure p() foreach select a from t end foreach; end procedure;",
         "-33051"},
        {"EXEC SQL create procedure p() define x int; foreach c for select a, b into x, x "
         "from t end foreach; end procedure;",
         "-662"},
        {"EXEC SQL create procedure p() define x int; foreach c for select a into x from t "
         "update t set b = 1 where current of c; end foreach; end procedure;",
         nullptr},
        {"EXEC SQL create procedure p() update t set a = 1 where current of c; end procedure;",
         "-598"},
        {"EXEC SQL create procedure p() define x int; call q(x); call q2(1) returning x; "
         "execute procedure q3(x); end procedure;",
         nullptr},
        {"EXEC SQL create procedure p() define x, y int; execute function f(x) into y; "
         "end procedure;",
         nullptr},
        {"EXEC SQL create procedure p() define i, y int; for i = 1 to 2 execute function f(y) "
         "into i; end for; end procedure;",
         "-660"},
        {"EXEC SQL create procedure p() define x int; foreach execute procedure q() into x "
         "end foreach; end procedure;",
         nullptr},
        // A typed argument is a name and its declared type.
        {"EXEC SQL create function f(x int) returning int; define y int; foreach execute "
         "function g(n # int, x) into y end foreach; return y; end function;",
         nullptr},
        {"EXEC SQL create procedure p() call g(n # char(40000)); end procedure;", "-235"},
        {"EXEC SQL execute procedure g(n # decimal(40));", "-366"},
        {"EXEC SQL create procedure p() database d; end procedure;", "-675"},
        {"EXEC SQL create procedure p() drop database d; end procedure;", nullptr},
        {"EXEC SQL create procedure p() define e int; define m char(20); on exception set m "
         "end exception; end procedure;",
         "-666"},
        {"EXEC SQL create procedure p() define e int; define m char(20); on exception set e, "
         "e, m let e = 0; end exception; raise exception -746, 0, 'x'; end procedure;",
         nullptr},
        {"EXEC SQL create procedure p() define x int; if x > 1 then let x = 2; elif x < 0 then "
         "let x = 3; else trace x; end if; system 'ls'; end procedure;",
         nullptr},
        {"EXEC SQL drop procedure p;", nullptr},
        {"EXEC SQL create procedure p() returning int external name 'x.so(p)' language c;",
         "-9701"},
        {"EXEC SQL create function f(x int) returning int external name 'x.so(f)' language c;",
         nullptr},
    });
}

// The rewrites the routine checks make, as the tree holds them after the checks.
TEST_F(DefChecks, RoutineRewrites)
{
    // The body holds one statement for each rewrite, and the assertions below index the results by
    // position, so adding or moving a statement here shifts all of them.
    std::string written;
    ASSERT_EQ(checked("EXEC SQL create procedure p() define x, y int; "
                      "let x = 1; "
                      "select a into y from t; "
                      "call q(x); "
                      "call q2(x) returning x, y; "
                      "foreach c for select a into x from t end foreach; "
                      "foreach c for select b into y from u end foreach; "
                      "end procedure;",
                      &written),
              0)
        << diagnostics();
    EXPECT_EQ(def_calls(written), 1) << written;
    ASSERT_NE(p_last_stmts, nullptr);
    const auto *r = static_cast<const p_routine_stmt *>(p_last_stmts->body);
    // The wrapped body: a block holding the body as written, then RETURN without values.
    ASSERT_NE(r->body, nullptr);
    // The outer body is only a wrapper. Its own declaration and handler lists stay empty, and what
    // the user wrote is found one level down, inside the block.
    EXPECT_EQ(r->body->declarations, nullptr);
    EXPECT_EQ(r->body->handlers, nullptr);
    const p_stmt *block = r->body->stmts;
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->kind, 47);
    ASSERT_NE(block->next, nullptr);
    // The source has no RETURN, so this second statement was added by the checks; the null next on
    // the following line shows that nothing else was.
    EXPECT_EQ(block->next->kind, 58);
    EXPECT_EQ(block->next->next, nullptr);
    const auto *written_body = static_cast<const p_block *>(block->body);
    // The variables x and y stay with the inner block that declared them and are not lifted into
    // the wrapper.
    ASSERT_NE(written_body->declarations, nullptr);
    // let, select into, call, call returning, two foreach loops.
    std::vector<int> kinds;
    // Filled in step with kinds, so that stmts[i] is the statement whose kind is kinds[i].
    std::vector<const p_stmt *> stmts;
    for (const p_stmt *s = written_body->stmts; s != nullptr; s = s->next) {
        kinds.push_back(s->kind);
        stmts.push_back(s);
    }
    // An ASSERT is needed here because it fixes both the length and the kinds: the code below
    // indexes up to stmts[5] and casts each body by its position. Kind 46 appears three times
    // although the source has a single LET, since the SELECT INTO and the CALL with RETURNING both
    // became one. The plain CALL keeps its own kind, 51.
    ASSERT_EQ(kinds, (std::vector<int>{46, 46, 51, 46, 53, 53}));
    // The initialiser LET is marked; the SELECT made a LET whose value is the query.
    EXPECT_NE(stmts[0]->flags & 0x1000, 0);
    const auto *sel = static_cast<const p_let *>(stmts[1]->body);
    ASSERT_NE(sel->values, nullptr);
    EXPECT_EQ(sel->values->kind, 36);
    // The INTO list of the SELECT has become the target list of the LET, which here holds just y.
    EXPECT_EQ(p_expr_count(sel->targets), 1);
    // The call with result variables: a LET of two targets and the call as its value.
    const auto *let = static_cast<const p_let *>(stmts[3]->body);
    EXPECT_EQ(p_expr_count(let->targets), 2);
    ASSERT_NE(let->values, nullptr);
    EXPECT_EQ(let->values->kind, 45);
    // Two targets share one value: the call is a single node that supplies both x and y, so no
    // second value may follow it.
    EXPECT_EQ(let->values->next, nullptr);
    // Two FOREACH loops over one cursor name: 0$c and 1$c.
    EXPECT_STREQ(static_cast<const p_foreach *>(stmts[4]->body)->cursor->text, "0$c");
    // Both loops were written with the cursor name c. The number in front counts up from 0, which
    // keeps the two names distinct within the routine.
    EXPECT_STREQ(static_cast<const p_foreach *>(stmts[5]->body)->cursor->text, "1$c");
    // The FOREACH took the SELECT's INTO list.
    EXPECT_EQ(p_expr_count(static_cast<const p_foreach *>(stmts[4]->body)->targets), 1);
}

// The notes of WITH LISTING IN: a FOREACH cursor name in scope again (139), a variable that
// hides one of an enclosing block (140), a variable inside an SQL statement (141) and a
// collection variable there (142).  The routine is accepted.
TEST_F(DefChecks, ListingNotes)
{
    kit_test::scratch_dir dir("tarnc_listing");
    // The path is spliced into the statement as a quoted literal, and it is absolute in the
    // scratch directory if that is, so the parent can read the same file afterwards.
    const std::string path = (dir.path() / "notes.lst").string();
    // In a child: the listing texts are loaded once per process, and other tests need them
    // not loaded yet.
    const run_result r = run_child(
        [&] {
            std::string written;
            const int rc = checked(
                "EXEC SQL create procedure p() define x int; define s set(int not null); "
                "begin define x int; let x = 1; end "
                "foreach c for select a into x from t where b = x "
                "foreach c for select a into x from u end foreach; "
                "end foreach; "
                "select count(*) into x from t where a in s; "
                "end procedure with listing in '" +
                    path + "';",
                &written);
            // Printed so that the parent can judge the outcome from the captured output, which it
            // compares as one exact string below.
            std::printf("rc %d calls %d diagnostics [%s]\n", rc, def_calls(written),
                        diagnostics().c_str());
        },
        dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "rc 0 calls 1 diagnostics []\n");
    // Each note at the routine's line, in the order the checks met them.
    EXPECT_EQ(kit_test::slurp(path),
              "Line 1: Variable x hides a variable of an enclosing block.\n"
              "Line 1: Variable x is read inside an SQL statement of the routine.\n"
              "Line 1: Cursor c is already open in an enclosing FOREACH.\n"
              "Line 1: Collection variable s is read inside an SQL statement of the routine.\n"
              "Line 1: Variable s is read inside an SQL statement of the routine.\n");
}

// A prepared text is checked as the server will read it: a doubled quote of the literal is
// one quote; a routine in it is checked like a static one.
TEST_F(DefChecks, PreparedTexts)
{
    // Kept apart from def_case because acceptance means something else here: a prepared text goes
    // out through sqli_prep, so expect_cases, which demands one generic call, would fail it.
    struct prepared_case {
        const char *text;
        const char *diagnostic;   // null: accepted, prepared as written
    };
    // Quotes are undone in two layers. In the first row the literal's ''it''''s'' becomes 'it''s'
    // in the prepared text, which that text in turn reads as the string it's. Undoing only one
    // layer, or both at once, would leave a text that does not parse as intended.
    const std::vector<prepared_case> cases = {
        {"EXEC SQL prepare s1 from 'insert into t values (''it''''s'', 1)';", nullptr},
        {"EXEC SQL prepare s2 from 'create procedure p() define x int; "
         "insert into t values (''y'', x); end procedure';",
         nullptr},
        {"EXEC SQL prepare s3 from 'create procedure p() define x int; define x int; "
         "end procedure';",
         "-669"},
        {"EXEC SQL prepare s4 from 'create table t (rowid int)';", "-227"},
    };
    for (const prepared_case &c : cases) {
        SCOPED_TRACE(c.text);
        std::string written;
        const int rc = checked(c.text, &written);
        if (c.diagnostic == nullptr) {
            EXPECT_EQ(rc, 0) << diagnostics();
            EXPECT_EQ(diagnostics(), "");
            EXPECT_NE(written.find("sqli_prep("), std::string::npos) << written;
            // Holds for the CREATE PROCEDURE text as well: although it is checked like a static
            // routine, it must not also be sent as one.
            EXPECT_EQ(def_calls(written), 0) << written;
        } else {
            EXPECT_NE(diagnostics().find(c.diagnostic), std::string::npos) << diagnostics();
        }
    }
}

// TARNC_DUMP=tree through the checked program: the tree of tests/checks/rewrites.ec as the
// checks leave it, against tests/checks/rewrites.tree (TARNC_GOLDEN_UPDATE=1 rewrites it).
TEST(DefChecksProgram, TreeDumpShowsTheRewrites)
{
    namespace fs = std::filesystem;
    // The fixtures of this test sit in a checks directory beside the one the macro names, so
    // moving either directory breaks the lookup.
    const fs::path fixtures = fs::path(TARNC_PASS2_FIXTURES).parent_path() / "checks";
    kit_test::scratch_dir dir("tarnc_rewrites");
    // The program runs on a copy, so that the dump, the error text and anything else it writes to
    // its working directory land in the scratch directory and not among the fixtures.
    fs::copy_file(fixtures / "rewrites.ec", dir.path() / "rewrites.ec");
    // The variable is set for this one command only and does not leak into other tests. Both paths
    // are in single quotes so that spaces in them survive the shell, and the two output streams go
    // to separate files so that messages cannot mix with the dump.
    const std::string cmd = "cd '" + dir.path().string() + "' && TARNC_DUMP=tree '" +
                            std::string(TARNC_CHECKED_PROGRAM) +
                            "' rewrites.ec >dump.txt 2>err.txt";
    // On failure the program's own error output is shown, since the exit status alone says little.
    ASSERT_EQ(std::system(cmd.c_str()), 0) << kit_test::slurp(dir.path() / "err.txt");
    std::istringstream in(kit_test::slurp(dir.path() / "dump.txt"));
    std::string tree;
    // Only lines that begin with "tree " are kept; rfind with position 0 can match nowhere but at
    // the start of the line. Other output of the program therefore does not affect the comparison.
    // Each kept line gets its newline back, as getline removes it.
    for (std::string line; std::getline(in, line);)
        if (line.rfind("tree ", 0) == 0)
            tree += line + "\n";
    const fs::path golden = fixtures / "rewrites.tree";
    // Merely having the variable set, even to an empty value, selects the update. The test then
    // returns before comparing, so an update run passes whatever the tree holds, and the new file
    // should be read through before it is kept.
    if (std::getenv("TARNC_GOLDEN_UPDATE") != nullptr) {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the test returns.
        std::ofstream(golden) << tree;
        return;
    }
    EXPECT_EQ(tree, kit_test::slurp(golden));
}
