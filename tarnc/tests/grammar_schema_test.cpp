// The schema statements of the statement grammar: column types and qualifiers, row, opaque,
// constructed and distinct types, domains, casts, operator classes, access methods,
// aggregates, sequences, triggers, synonyms, indexes, GRANT and REVOKE, and views.  Each
// text parses to one statement of its kind; a near-miss fails with one syntax error (-201).
// The grammar actions that steer the lexer are seen through it: trigger mode while a CREATE
// TRIGGER is read, optimizer directives disarmed after DELETE as a privilege or trigger
// event, and the raw text of an INTERVAL literal.  The statements' records show the types,
// qualifiers and options as they were written.
#include "parse_change.h"
#include "parse_schema.h"
#include "parse_tables.h"
#include "parse_tree.h"
#include "query_tree.h"
#include "session_nodes.h"
#include "sql_lex_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>

namespace {

using namespace tarnc_test;

// One row of an acceptance table: a whole input text and what the parser should make of it. A kind
// of zero or more means the text must parse; a negative one means it must be refused.
// DeleteAsPrivilegeOrEventTakesNoDirectives reuses the type but has accepted texts alone, and its
// loop has no branch for -1.
struct schema_case {
    const char *text;
    int kind;            // the statement kind, or -1 for a near-miss rejected with -201
};

// Rows are run in this order by the test below. An accepted row must leave the diagnostics empty,
// and a -1 row must produce exactly one line that carries -33051. A text refused with an error of
// its own, such as -9623 for a length out of range or -940 for a check option on a UNION,
// therefore cannot stand here; those are tested separately further down.
const schema_case schema_cases[] = {
    // Domains and column types (kind 100).
    {"create domain d as integer not null", 100},
    {"create domain d int", 100},
    {"create domain d as decimal(10, 2)", 100},
    {"create domain d as money", 100},
    {"create domain d as double precision", 100},
    {"create domain d as char varying(20, 4)", 100},
    {"create domain d as varchar", 100},
    {"create domain d as nvarchar(10)", 100},
    {"create domain d as nchar(3)", 100},
    {"create domain d as lvarchar(2000)", 100},
    {"create domain d as boolean", 100},
    {"create domain d as serial8(100)", 100},
    {"create domain d as serial(5)", 100},
    {"create domain d as byte in table", 100},
    {"create domain d as text in 'blobspace'", 100},
    {"create domain d as text in bs1", 100},
    {"create domain d as datetime year to fraction(3)", 100},
    {"create domain d as interval day(5) to second", 100},
    {"create domain d as interval hour to minute", 100},
    {"create domain d as ref(owner.rt)", 100},
    {"create domain d as row(a int not null, b char(3))", 100},
    {"create domain d as row(int, rt)", 100},
    {"create domain d as set(int not null)", 100},
    {"create domain d as list(multiset(rt not null) not null)", 100},
    {"create domain d as ctor(int)", 100},
    {"drop domain owner.d", 100},
    {"create domain d as", -1},
    {"create domain d as datetime year", -1},
    {"create domain d as interval day(5) to", -1},
    {"create domain d as set(int)", -1},
    {"create domain d as row()", -1},
    {"create domain d as decimal(10, 2, 1)", -1},
    // Row types (101).
    {"create row type rt (a int, b rt2 not null) under base", 101},
    {"create row type rt under base", 101},
    {"drop row type rt restrict", 101},
    {"create row type rt (a int,)", -1},
    {"drop row type rt", -1},
    // Distinct types (102).
    {"create distinct type dt as integer", 102},
    {"create distinct type dt as owner.other", 102},
    {"create distinct type dt as varchar(20)", 102},
    {"create distinct type dt", -1},
    // Casts (103).
    {"create cast (dt as integer)", 103},
    {"create implicit cast (integer as dt with f)", 103},
    {"create explicit cast (dt as owner.t2 with owner.f)", 103},
    {"drop cast (dt as integer)", 103},
    {"create cast (dt as integer", -1},
    {"drop cast (dt integer)", -1},
    // Opaque types (104, 152) and constructed types (107, 153).
    {"create opaque type ot (internallength = 8, alignment = 4, passedbyvalue)", 104},
    {"create opaque type ot (internallength = variable, maxlen = 100, cannothash)", 104},
    {"create opaque type ot (internallength = 4, distributebinary, iscanonical,"
     " donotdistribute, distributesreferences)", 104},
    {"drop type ot restrict", 104},
    {"alter opaque type ot (add distributebinary, drop iscanonical)", 152},
    {"create constructor type ct (internallength = 16)", 107},
    {"alter constructor type ct (drop donotdistribute)", 153},
    {"create opaque type ot (maxlen = 10)", -1},
    {"create opaque type ot (internallength = 8, )", -1},
    {"alter opaque type ot (add passedbyvalue)", -1},
    {"drop type ot", -1},
    // Access methods (105) and operator classes (106).
    {"create secondary access_method am (am_open = f, am_sptype = 'D', am_cluster)", 105},
    {"create primary access_method am (am_x = 10)", 105},
    {"alter access_method am add am_a = 1, modify am_b = g, drop am_c", 105},
    {"drop access_method am restrict", 105},
    {"create opclass oc for btree strategies (lt, le(int, int)) support (cmp)", 106},
    {"create opclass oc for btree strategies (lt) support ()", 106},
    {"drop opclass oc restrict", 106},
    {"create access_method am (am_open = f)", -1},
    {"alter access_method am", -1},
    {"create opclass oc for btree support (cmp)", -1},
    // Aggregates (146).
    {"create aggregate ag with (init = f, iter = g, combine = h, final = k, handlesnulls)",
     146},
    {"create aggregate owner.ag with (executeanywhere)", 146},
    {"drop aggregate ag", 146},
    {"create aggregate ag (init = f)", -1},
    {"create aggregate ag with ()", -1},
    {"create aggregate ag with (start = f)", -1},
    {"create aggregate ag with (INIT = f, Iter = g)", 146},
    // Sequences (156).
    {"create sequence s", 156},
    {"create sequence s increment by -2 start with 10 maxvalue 100 nominvalue cycle cache 5"
     " order", 156},
    {"create sequence s start with -9000000000 nomaxvalue minvalue -1.5 nocycle nocache"
     " noorder", 156},
    {"alter sequence s increment by 3 nocache maxvalue 20 cycle", 156},
    {"alter sequence s noorder", 156},
    {"drop sequence s", 156},
    {"create sequence s increment 2", -1},
    {"alter sequence s", -1},
    {"alter sequence s start with 1", -1},
    // Synonyms (36).
    {"create synonym sy for t", 36},
    {"create public synonym sy for owner.t", 36},
    {"create private synonym sy for db@srv:t", 36},
    {"drop synonym sy", 36},
    {"create synonym sy t", -1},
    // Indexes (17).
    {"create index i on t (a)", 17},
    {"create unique cluster index i on t (a desc, b asc, c) fillfactor 90", 17},
    {"create index i on t (a opc) in dbs1 disabled", 17},
    {"create index i on t (f(a), g(b) opc desc) using btree", 17},
    {"create gk index i on t (select a from t where b = 1)", 17},
    {"create index i on t (a) lock mode coarse", 17},
    {"create index i on t (a) range by (a)", 17},
    {"drop index i", 17},
    {"alter index i to cluster", 17},
    {"alter index i to not cluster", 17},
    {"alter index i lock mode normal", 17},
    {"create index i on t ()", -1},
    {"create index i t (a)", -1},
    {"alter index i to unique", -1},
    // GRANT and REVOKE (25).
    {"grant select on t to u", 25},
    {"grant select (a, b), update (c), references, insert, delete, index, alter on t"
     " to u, v with grant option as w", 25},
    {"grant all privileges on t to public", 25},
    {"grant under, usage on type rt to u", 25},
    {"grant usage on language spl to u", 25},
    {"grant execute on f to u", 25},
    {"grant execute on function f to u", 25},
    {"grant execute on procedure p(int, char(3)) to u", 25},
    {"grant execute on routine r() to u", 25},
    {"grant execute on specific function owner.sf to u", 25},
    {"grant dba to u", 25},
    {"grant connect to u, v", 25},
    {"grant resource to u with grant option", -1},
    {"grant role1 to u with grant option", 25},
    {"grant role1 to u", 25},
    {"grant fragment all on t (d1, d2) to u with grant option as w", 25},
    {"grant fragment update, insert, delete on t to u", 25},
    {"revoke all on t from u", 25},
    {"revoke select, update on t from u cascade as w", 25},
    {"revoke dba from u", 25},
    {"revoke connect from u as w", -1},
    {"revoke execute on function f from u", 25},
    {"revoke fragment insert on t (d1) from u", 25},
    {"revoke fragment all on type rt from u as w", 25},
    {"revoke fragment delete from u", 25},
    {"grant select on t", -1},
    {"grant select on t to public, u", -1},
    {"grant select on t to u, public", -1},
    {"grant select t to u", -1},
    {"revoke select on t to u", -1},
    {"grant fragment select on t to u", -1},
    {"grant dba, connect to u", -1},
    {"grant execute on specific sf to u", -1},
    {"revoke dba from u with grant option", -1},
    {"grant dba to u with grant option", -1},
    {"grant select on language spl to u", -1},
    {"grant usage, under on language spl to u", -1},
    {"grant insert on type rt to u", -1},
    {"grant select (a) on type rt to u", 25},
    // Views (43).
    {"create view v as select a from t", 43},
    {"create view v (x, y) as select a, b from t with check option", 43},
    {"create view v of type rt as select * from t", 43},
    {"drop view v", 43},
    {"drop view v cascade", 43},
    {"create view v (x) of type rt as select a from t", -1},
    {"create view v as select a from t with check", -1},
    {"drop view v as", -1},
    // Triggers (77).
    {"create trigger tr insert on t", 77},
    {"create trigger tr delete on t disabled", 77},
    {"create trigger tr update of a, b on t referencing new as n for each row"
     " (update x set y = 1, insert into z values (1))", 77},
    {"create trigger tr select on t referencing old as o new nn before"
     " when (o.a > 1) (execute procedure p(1)) after (delete from x)", 77},
    {"create trigger tr insert on t referencing new n old o for each row"
     " (insert into z values (1)), (insert into z values (2)) enabled", 77},
    {"drop trigger tr", 77},
    {"create trigger tr insert t", -1},
    {"create trigger tr insert on t referencing new as n new as m", -1},
    {"create trigger tr insert on t before ()", -1},
    {"create trigger tr insert on t after (insert into z values (1)", -1},
    {"drop trigger", -1},
};

using ParseSchema = SqlLexOutput;

// The rows run one after another in the same fixture, so an accepted row that follows a refused
// one also shows that the failed parse did not spoil the next. The checks are EXPECT and not
// ASSERT, which lets one bad row be reported without hiding the rows after it.
TEST_F(ParseSchema, EachStatementParsesToItsKindAndNearMissesFail)
{
    for (const schema_case &c : schema_cases) {
        // The same assertions run for each row, so the line number of a failure does not tell
        // which text was at fault. The trace adds the text to the message.
        SCOPED_TRACE(c.text);
        install(c.text);
        // The parser's result is read from this global. Without the reset, a pointer left by the
        // previous row could satisfy the non-null check below although the present text produced
        // nothing.
        p_last_stmts = nullptr;
        const int rc = p_sqlparse();
        // What stdio still holds in its buffer for diag_ is pushed out first, so that the string
        // taken on the next line has the whole message. The count of newlines below depends on
        // that.
        std::fflush(diag_);
        const std::string d = diagnostics();
        // The sign of the expected kind chooses the checks: 100 or 17, say, takes the accepting
        // branch, and -1 the refusing one.
        if (c.kind >= 0) {
            EXPECT_EQ(rc, 0) << d;
            EXPECT_EQ(d, "");
            EXPECT_NE(p_last_stmts, nullptr);
            // The expectation above does not stop the test when it fails, so the pointer has to be
            // tested again before it is used. This keeps a missing statement a reported failure of
            // one row and not a crash of the run.
            if (p_last_stmts != nullptr) {
                EXPECT_EQ(p_last_stmts->kind, c.kind);
                // A text makes one statement on the top-level chain, even where it contains
                // others: a trigger with an UPDATE and an INSERT in its action still counts as
                // one, because those two hang from the trigger's body.
                EXPECT_EQ(p_last_stmts->next, nullptr);
            }
        } else {
            EXPECT_EQ(rc, 1);
            // One newline means one message. A parser that tried to go on after the error and
            // complained again would give a count of 2 and fail here, even with the right first
            // message.
            EXPECT_EQ(std::count(d.begin(), d.end(), '\n'), 1) << d;
            // -201 at its token, reported as message -33051.
            EXPECT_NE(d.find("error -33051:"), std::string::npos) << d;
        }
        // An accepted CREATE TRIGGER ends the lexer's trigger mode (an abandoned one leaves
        // it to the next statement's reset).
        if (rc == 0) {
            EXPECT_EQ(p_intrigger, 0);
        }
        // All rows write to the same diagnostics. The refused decimal(10, 2, 1) row, for instance,
        // is followed by an accepted CREATE ROW TYPE that demands an empty string, and the message
        // left over would make it fail.
        clear_diagnostics();
    }
}

// DELETE arms the optimizer directives in the lexer; where it names a privilege or a trigger
// event the grammar disarms them before the next token is read, so that a directive comment
// there is an ordinary comment (armed, it would open a directive list where none can stand).
TEST_F(ParseSchema, DeleteAsPrivilegeOrEventTakesNoDirectives)
{
    // Both spellings of a directive comment are tried. The form with two hyphens runs to the end
    // of its line, so those texts need the newline before ON; without it the rest of the statement
    // would belong to the comment.
    const schema_case cases[] = {
        {"grant delete /*+ordered*/ on t to u", 25},
        {"grant fragment delete /*+ordered*/ on t to u", 25},
        {"revoke delete --+ordered\n on t from u", 25},
        {"create trigger tr delete --+ordered\n on t", 77},
    };
    for (const schema_case &c : cases) {
        SCOPED_TRACE(c.text);
        install(c.text);
        p_last_stmts = nullptr;
        // This has to be fatal: the next line follows p_last_stmts without a null check, and after
        // a failed parse the reset above may have left it null.
        ASSERT_EQ(p_sqlparse(), 0) << diagnostics();
        EXPECT_EQ(p_last_stmts->kind, c.kind);
    }
}

// The text of an INTERVAL literal is read raw up to its ')' (the lexer would take 1-2 for a
// subtraction) and reaches the server text unchanged.
TEST_F(ParseSchema, IntervalLiteralTextIsReadRaw)
{
    // The qualifier comes after the closing parenthesis, so when the lexer reads 1-2 it does not
    // yet know the units. The text has to be held as it stands until YEAR TO MONTH has been seen.
    install("create primary access_method am (am_x = interval(1-2) year to month)");
    ASSERT_EQ(p_sqlparse(), 0) << diagnostics();
    EXPECT_EQ(p_last_stmts->kind, 105);
    // Building a std::string from a null pointer is undefined, so a missing server text is
    // replaced by an empty string. The two searches then fail with a readable message.
    const std::string srv = p_stmt_text() != nullptr ? p_stmt_text() : "";
    // The parenthesis is part of the search on purpose. Text built from tokens puts blanks around
    // them, as in "( a )" for an index's key list, so finding "1-2)" without a blank shows that
    // the literal was copied and not taken apart.
    EXPECT_NE(srv.find("1-2)"), std::string::npos) << srv;
    EXPECT_NE(srv.find("year to month"), std::string::npos) << srv;

    // A literal that runs to the end of the text is not a statement, nor one whose text is
    // not an interval of its qualifier.
    install("create primary access_method am (am_x = interval(1-2");
    // Here the text ends before any closing parenthesis. The raw read must stop at the end of the
    // input and let the parse fail, not run on in search of the parenthesis.
    EXPECT_EQ(p_sqlparse(), 1);
    // This literal has its parenthesis and a valid qualifier, so the raw read itself succeeds. The
    // refusal can come only from checking the text "1-x" against YEAR TO MONTH.
    install("create primary access_method am (am_x = interval(1-x) year to month)");
    EXPECT_EQ(p_sqlparse(), 1);
    EXPECT_NE(diagnostics().find("error -33051:"), std::string::npos);
}

// The type accumulator as a domain's definition shows it: type code, length (a DATETIME or
// INTERVAL qualifier: (length << 8) | (first unit << 4) | last unit), scale and flags; the
// qualifiers the units cannot make are rejected with -201.
struct schema_type_case {
    const char *type;
    int code;       // -1: rejected
    // For a type without a time qualifier this is the first number in parentheses: 20 for
    // varchar(20), 7 for float(7), 100 for serial(100). Where none is written the table expects 0
    // for char and lvarchar, 1 for varchar and nvarchar, and 16 for decimal and money.
    int32_t length;
    // The second number in parentheses, as 4 in char varying(20, 4). Decimal and money without one
    // are expected to hold -1, which keeps decimal(8) apart from a written scale of 0, and a bare
    // varchar or nvarchar holds 1.
    int32_t scale;
    // The value 8 marks NOT NULL; the rows without it expect 0.
    int32_t flags;
};

// The length of a time type counts digits: 4 for a year, 2 for each unit down to the second, and
// the digits of the fraction. YEAR TO DAY has 4+2+2 = 8 digits and units 0 and 4, so (8 << 8) | 4
// = 2052. HOUR TO FRACTION has 2+2+2+3 = 9 digits, first unit 6 and last unit 13, so 2304 + 96 +
// 13 = 2413. As a last unit, FRACTION(n) is 10 + n; as a first unit it is 12.
const schema_type_case schema_type_cases[] = {
    {"datetime year to day", 10, 2052, 0, 0},
    {"datetime hour to fraction", 10, 2413, 0, 0},
    {"datetime hour to fraction(5)", 10, (11 << 8) | (6 << 4) | 15, 0, 0},
    {"datetime year to fraction(3)", 10, 4365, 0, 0},
    {"datetime fraction to fraction(1)", 10, (1 << 8) | (12 << 4) | 11, 0, 0},
    {"datetime second to second", 10, (2 << 8) | (10 << 4) | 10, 0, 0},
    {"datetime day to year", -1, 0, 0, 0},
    {"datetime hour to second(3)", -1, 0, 0, 0},
    {"datetime hour to fraction(6)", -1, 0, 0, 0},
    {"interval day(5) to second", 14, (11 << 8) | (4 << 4) | 10, 0, 0},
    {"interval year to month", 14, (6 << 8) | (0 << 4) | 2, 0, 0},
    {"interval hour to minute", 14, (4 << 8) | (6 << 4) | 8, 0, 0},
    {"interval year(9) to year", 14, (9 << 8) | (0 << 4) | 0, 0, 0},
    {"interval year to day", -1, 0, 0, 0},
    {"interval month(2) to hour", -1, 0, 0, 0},
    {"interval day(10) to second", -1, 0, 0, 0},
    {"interval fraction(2) to fraction(3)", -1, 0, 0, 0},
    {"interval minute(3) to hour", -1, 0, 0, 0},
    {"varchar", 13, 1, 1, 0},
    {"varchar(20)", 13, 20, 0, 0},
    {"char varying(20, 4)", 13, 20, 4, 0},
    {"nvarchar", 16, 1, 1, 0},
    {"nchar(3)", 15, 3, 0, 0},
    {"char", 0, 0, 0, 0},
    {"char(10)", 0, 10, 0, 0},
    {"decimal", 5, 16, -1, 0},
    {"decimal(8)", 5, 8, -1, 0},
    {"decimal(8, 2)", 5, 8, 2, 0},
    {"money", 8, 16, -1, 0},
    {"money(6, 3)", 8, 6, 3, 0},
    {"double precision", 94, 0, 0, 0},
    {"float(7)", 3, 7, 0, 0},
    {"real", 4, 0, 0, 0},
    {"smallfloat", 4, 0, 0, 0},
    {"smallint", 1, 0, 0, 0},
    {"int", 2, 0, 0, 0},
    {"int8", 17, 0, 0, 0},
    {"serial(100)", 6, 100, 0, 0},
    {"date", 7, 0, 0, 0},
    {"byte", 11, 0, 0, 0},
    {"text in table", 12, 0, 0, 0},
    {"lvarchar(2000)", 43, 2000, 0, 0},
    {"lvarchar", 43, 0, 0, 0},
    {"boolean", 45, 0, 0, 0},
    {"integer not null", 2, 0, 0, 8},
};

// Every type is tried inside a CREATE DOMAIN, a statement that has little in it besides the type.
// What the grammar gathered while reading the type can then be read from the domain's definition
// record.
TEST_F(ParseSchema, ColumnTypesAndQualifiers)
{
    for (const schema_type_case &c : schema_type_cases) {
        SCOPED_TRACE(c.type);
        install(std::string("create domain d as ") + c.type);
        p_last_stmts = nullptr;
        // A refused type has no record to look at, so the row ends here. Its expected length,
        // scale and flags are zeros that nothing reads.
        if (c.code < 0) {
            EXPECT_EQ(p_sqlparse(), 1);
            EXPECT_NE(diagnostics().find("error -33051:"), std::string::npos);
            continue;
        }
        ASSERT_EQ(p_sqlparse(), 0) << diagnostics();
        // The body pointer is cast according to the kind, and static_cast checks nothing at run
        // time. A wrong kind therefore has to end the test before the record is read as a domain.
        // The same order, kind first and cast second, recurs in the tests below.
        ASSERT_EQ(p_last_stmts->kind, 100);
        const auto *d = static_cast<const p_domain_stmt *>(p_last_stmts->body);
        EXPECT_EQ(d->operation, P_DEF_CREATE);
        ASSERT_NE(d->definition, nullptr);
        EXPECT_EQ(d->definition->type, c.code);
        EXPECT_EQ(d->definition->length, c.length);
        EXPECT_EQ(d->definition->scale, c.scale);
        EXPECT_EQ(d->definition->flags, c.flags);
        // A domain is an extended kind whatever its type: the statement's flags are the
        // domain's alone.
        EXPECT_EQ(p_last_stmts->flags, 6);
    }
}

// Collection and ROW types: the element or the fields become definitions of their own.
TEST_F(ParseSchema, CollectionAndRowTypesHoldTheirElements)
{
    // NOT NULL stands inside the parentheses and belongs to the element. The grammar demands it
    // there: set(int) without it is among the refused texts of the first table.
    install("create domain d as set(int not null)");
    ASSERT_EQ(p_sqlparse(), 0) << diagnostics();
    const p_coldef *def = static_cast<const p_domain_stmt *>(p_last_stmts->body)->definition;
    // The codes to know in this test are 19 for SET, 21 for LIST and 22 for ROW, with 2, 0 and 5
    // for int, char and decimal.
    EXPECT_EQ(def->type, 19);
    const auto *element = static_cast<const p_coldef *>(def->element);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->type, 2);
    EXPECT_EQ(element->flags, 8);

    // Three levels in one text: a list whose element is a row, whose element is in turn the first
    // of three chained fields. The fields cover the different forms: a named one, one whose name
    // is the keyword ROW, and one that is a bare type.
    install("create domain d as list(row(a int, row char(3) not null, decimal) not null)");
    ASSERT_EQ(p_sqlparse(), 0) << diagnostics();
    def = static_cast<const p_domain_stmt *>(p_last_stmts->body)->definition;
    EXPECT_EQ(def->type, 21);
    const auto *row = static_cast<const p_coldef *>(def->element);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->type, 22);
    // The outer NOT NULL lands on the row as the list's element. The first field, which has none,
    // must still show 0 a few lines below, so the flag may not leak from one level to another.
    EXPECT_EQ(row->flags, 8);
    const auto *field = static_cast<const p_coldef *>(row->element);
    // The count has to be exact and fatal, because the code below steps along next twice without
    // testing for null.
    ASSERT_EQ(p_chain_count(field), 3);
    EXPECT_EQ(field->type, 2);
    EXPECT_EQ(field->flags, 0);
    EXPECT_NE(field->column, nullptr);
    field = field->next;
    EXPECT_EQ(field->type, 0);
    EXPECT_EQ(field->length, 3);
    EXPECT_EQ(field->flags, 8);
    ASSERT_NE(field->column, nullptr);
    // ROW before a type name is a field's name, while ROW before a parenthesis starts a row type.
    // This text has both, so the grammar must tell them apart by what follows the word.
    EXPECT_STREQ(field->column->text, "row");
    field = field->next;
    EXPECT_EQ(field->type, 5);
    // A field written as a type alone has no name, and that is recorded as a null column, not as
    // an empty string.
    EXPECT_EQ(field->column, nullptr);

    // DROP DOMAIN uses the same record as CREATE. The operation tells them apart, and with no type
    // written the definition stays null instead of showing the one gathered for the statement
    // before.
    install("drop domain d");
    ASSERT_EQ(p_sqlparse(), 0) << diagnostics();
    const auto *d = static_cast<const p_domain_stmt *>(p_last_stmts->body);
    EXPECT_EQ(d->operation, P_DEF_DROP);
    EXPECT_EQ(d->definition, nullptr);
}

// A column of a named type sets the statement flags to exactly 2: the flag 4 of a non-ANSI
// type written before it in the statement is dropped (one written after it is kept).
TEST_F(ParseSchema, NamedTypeColumnLeavesFlagsTwo)
{
    // The first and third rows hold the same two columns in opposite order. With money first, its
    // 4 is set and then overwritten by the named type's 2, giving 2. With the named type first, 2
    // is set and money then adds 4, giving 6. The int row is the baseline that sets nothing.
    const struct {
        const char *text;
        int32_t flags;
    } cases[] = {
        {"create schema authorization o create table t (a money, b rt)", 2},
        {"create schema authorization o create table t (a money)", 4},
        {"create schema authorization o create table t (b rt, a money)", 6},
        {"create schema authorization o create table t (a int)", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        install(c.text);
        ASSERT_EQ(p_sqlparse(), 0) << diagnostics();
        EXPECT_EQ(p_last_stmts->flags, c.flags);
    }
}

// CREATE ROW TYPE: the fields as column items of operation 1 (NOT NULL or-ed into a field's
// flags), the supertype of UNDER; DROP ROW TYPE with RESTRICT.
TEST_F(ParseSchema, RowTypesHoldTheirFieldsAndSupertype)
{
    // The column c has a NOT NULL inside its SET. That one belongs to the element, so c itself is
    // expected to have flags 0, while b, with its own NOT NULL, has 8.
    install("create row type rt (a int, b rt2 not null, c set(char(2) not null)) under base");
    ASSERT_EQ(p_sqlparse(), 0) << diagnostics();
    ASSERT_EQ(p_last_stmts->kind, 101);
    const auto *r = static_cast<const p_rowtype_stmt *>(p_last_stmts->body);
    EXPECT_EQ(r->operation, P_DEF_CREATE);
    EXPECT_EQ(r->options, 0);
    EXPECT_NE(r->name, nullptr);
    ASSERT_NE(r->supertype, nullptr);
    EXPECT_STREQ(static_cast<const p_tabref *>(r->supertype)->name->text, "base");
    // The expected fields in the order written. A type known only by name, like rt2, has no
    // built-in code and shows -1; the others show the codes seen for domains, 2 for int and 19 for
    // SET.
    const struct {
        const char *column;
        int type;
        int32_t flags;
    } fields[] = {{"a", 2, 0}, {"b", -1, 8}, {"c", 19, 0}};
    const auto *item = static_cast<const p_tabitem *>(r->fields);
    // The loop below moves along the chain once per expected field without a null check, so the
    // length must match the array before it starts.
    ASSERT_EQ(p_chain_count(item), 3);
    for (const auto &f : fields) {
        SCOPED_TRACE(f.column);
        EXPECT_EQ(item->kind, P_ITEM_COLUMN);
        EXPECT_EQ(item->operation, 1);
        const auto *def = static_cast<const p_coldef *>(item->payload);
        ASSERT_NE(def->column, nullptr);
        EXPECT_STREQ(def->column->text, f.column);
        EXPECT_EQ(def->type, f.type);
        EXPECT_EQ(def->flags, f.flags);
        item = item->next;
    }
    // p_last_coldef must end on the definition of the third field, c. Reading c also made a
    // definition for the element of its SET, and that inner one may not be left as the last
    // column.
    EXPECT_EQ(p_last_coldef, static_cast<const p_tabitem *>(r->fields)->next->next->payload);

    // The field list may be left out when there is a supertype. The fields pointer is then null,
    // and must not show those of the statement before.
    install("create row type rt under base");
    ASSERT_EQ(p_sqlparse(), 0) << diagnostics();
    r = static_cast<const p_rowtype_stmt *>(p_last_stmts->body);
    EXPECT_EQ(r->fields, nullptr);
    EXPECT_NE(r->supertype, nullptr);

    install("create row type rt (a int)");
    ASSERT_EQ(p_sqlparse(), 0) << diagnostics();
    EXPECT_EQ(static_cast<const p_rowtype_stmt *>(p_last_stmts->body)->supertype, nullptr);

    install("drop row type rt restrict");
    ASSERT_EQ(p_sqlparse(), 0) << diagnostics();
    r = static_cast<const p_rowtype_stmt *>(p_last_stmts->body);
    EXPECT_EQ(r->operation, P_DEF_DROP);
    // 65536 is how RESTRICT is recorded. DROP ROW TYPE requires the word: the form without it is
    // refused in the first table.
    EXPECT_EQ(r->options, 65536);
    EXPECT_EQ(r->fields, nullptr);
}

// Opaque-type modifiers keep their order, operation and number; a number outside its range
// is the modifier's own error.
TEST_F(ParseSchema, OpaqueTypeModifiersAndTheirRanges)
{
    // 32739 is the highest MAXLEN accepted; the range table below has 32740 refused. MAXLEN goes
    // with the variable length here, but the range rows show it is also read after a fixed one.
    install("create opaque type ot (internallength = variable, maxlen = 32739, alignment = 8,"
            " passedbyvalue, cannothash)");
    ASSERT_EQ(p_sqlparse(), 0) << diagnostics();
    ASSERT_EQ(p_last_stmts->kind, 104);
    EXPECT_EQ(p_last_stmts->flags, 2);
    const auto *b = static_cast<const p_bt_stmt *>(p_last_stmts->body);
    EXPECT_EQ(b->operation, P_DEF_CREATE);
    // The codes follow the order of the text, with MAXLEN before ALIGNMENT. A grammar that sorted
    // the modifiers or chained them back to front would fail at the first index.
    const int16_t codes[] = {P_BT_VARIABLE, P_BT_MAXLEN, P_BT_ALIGN, P_BT_PASSEDBYVALUE,
                             P_BT_CANNOTHASH};
    // The modifiers that carry no number hold 0, and so does a variable internal length, which is
    // told from a fixed one by its code and not by a special number.
    const int32_t numbers[] = {0, 32739, 8, 0, 0};
    ASSERT_EQ(p_chain_count(b->modifiers), 5);
    const p_bt_mod *m = b->modifiers;
    for (int i = 0; i < 5; ++i, m = m->next) {
        EXPECT_EQ(m->code, codes[i]) << i;
        // Modifiers of a CREATE carry the same operation, 1, as those an ALTER writes with ADD.
        // DROP inside an ALTER is 3, as checked below, so a reader of the record needs no special
        // case for CREATE.
        EXPECT_EQ(m->operation, 1) << i;
        EXPECT_EQ(m->number, numbers[i]) << i;
    }

    install("alter constructor type ct (add distributebinary, drop iscanonical)");
    ASSERT_EQ(p_sqlparse(), 0) << diagnostics();
    EXPECT_EQ(p_last_stmts->kind, 153);
    b = static_cast<const p_bt_stmt *>(p_last_stmts->body);
    EXPECT_EQ(b->operation, P_DEF_ALTER);
    ASSERT_EQ(p_chain_count(b->modifiers), 2);
    EXPECT_EQ(b->modifiers->code, P_BT_DISTRBINARY);
    EXPECT_EQ(b->modifiers->operation, 1);
    EXPECT_EQ(b->modifiers->next->code, P_BT_ISCANONICAL);
    EXPECT_EQ(b->modifiers->next->operation, 3);

    install("drop type ot restrict");
    ASSERT_EQ(p_sqlparse(), 0) << diagnostics();
    b = static_cast<const p_bt_stmt *>(p_last_stmts->body);
    EXPECT_EQ(b->operation, P_DEF_DROP);
    EXPECT_EQ(b->modifiers, nullptr);

    // Values on and around each limit. The internal length is accepted at 32759 and refused at
    // 32760 and 0; 40000 also lies beyond a signed 16-bit number, so it would show a value that
    // had been cut down before the check. Alignment 1 passes here and 8 passes above, while 3 and
    // 16 are refused.
    const struct {
        const char *attributes;
        const char *error;   // null: accepted
    } ranges[] = {
        {"internallength = 32759", nullptr},
        {"internallength = 32760", "-9623"},
        {"internallength = 40000", "-9623"},
        {"internallength = 0", "-9623"},
        {"internallength = 8, maxlen = 32740", "-9624"},
        {"internallength = 8, maxlen = 0", "-9624"},
        {"internallength = 8, alignment = 1", nullptr},
        {"internallength = 8, alignment = 3", "-9625"},
        {"internallength = 8, alignment = 16", "-9625"},
    };
    for (const auto &r : ranges) {
        SCOPED_TRACE(r.attributes);
        // Clearing comes before the parse, so that a refused row can count its own single message.
        // One left by the row before would make the count 2.
        clear_diagnostics();
        install(std::string("create opaque type ot (") + r.attributes + ")");
        if (r.error == nullptr) {
            EXPECT_EQ(p_sqlparse(), 0) << diagnostics();
        } else {
            EXPECT_EQ(p_sqlparse(), 1);
            const std::string d = diagnostics();
            EXPECT_EQ(std::count(d.begin(), d.end(), '\n'), 1) << d;
            EXPECT_NE(d.find(r.error), std::string::npos) << d;
        }
    }
}

// Sequence options: each clause written sets its bit; CREATE fills the defaults (increment
// 1, cache 20), ALTER records only what it wrote.
TEST_F(ParseSchema, SequenceOptionsAndValues)
{
    // Two clauses are written and the rest left out, to separate what the user said from what was
    // filled in. The increment is 1 and the cache 20, yet neither has its bit set in the options,
    // so a reader can still tell a default from a written value.
    install("create sequence s maxvalue 10 cycle");
    ASSERT_EQ(p_sqlparse(), 0) << diagnostics();
    ASSERT_EQ(p_last_stmts->kind, 156);
    const auto *q = static_cast<const p_seq_stmt *>(p_last_stmts->body);
    EXPECT_EQ(q->operation, P_DEF_CREATE);
    EXPECT_EQ(q->options, P_SEQ_MAXVALUE | P_SEQ_CYCLE);
    EXPECT_EQ(q->increment, 1);
    EXPECT_EQ(q->cache, 20);
    EXPECT_EQ(q->start, nullptr);
    // The limits and the start have no default number. Null means none was given.
    EXPECT_EQ(q->minimum, nullptr);
    ASSERT_NE(q->maximum, nullptr);
    EXPECT_EQ(q->maximum->kind, P_OP_INT);
    EXPECT_EQ(q->maximum->value, 10);

    // The opposite forms: NOMAXVALUE, NOCYCLE, NOCACHE and NOORDER have bits of their own. A null
    // maximum alone would not show whether the user ruled out a limit or did not mention one; the
    // bit does.
    install("create sequence s increment by 3 start with -7 nomaxvalue minvalue -100 nocycle"
            " nocache noorder");
    ASSERT_EQ(p_sqlparse(), 0) << diagnostics();
    q = static_cast<const p_seq_stmt *>(p_last_stmts->body);
    EXPECT_EQ(q->options, P_SEQ_INCREMENT | P_SEQ_START | P_SEQ_NOMAXVALUE | P_SEQ_MINVALUE |
                              P_SEQ_NOCYCLE | P_SEQ_NOCACHE | P_SEQ_NOORDER);
    EXPECT_EQ(q->increment, 3);
    // NOCACHE is stored as -1. That keeps it apart from the 20 that CREATE fills in and from the 0
    // that an ALTER without a cache clause leaves.
    EXPECT_EQ(q->cache, -1);
    ASSERT_NE(q->start, nullptr);
    // The minus sign is already worked into the number: the record holds -7, not a 7 under a
    // negation.
    EXPECT_EQ(q->start->value, -7);
    EXPECT_EQ(q->maximum, nullptr);
    ASSERT_NE(q->minimum, nullptr);
    EXPECT_EQ(q->minimum->value, -100);

    // 9000000000 is more than 2147483647, the largest signed 32-bit number, so the operand must
    // change kind from P_OP_INT to P_OP_INT8 and not wrap round.
    install("create sequence s start with 9000000000 cache 5 order");
    ASSERT_EQ(p_sqlparse(), 0) << diagnostics();
    q = static_cast<const p_seq_stmt *>(p_last_stmts->body);
    EXPECT_EQ(q->options, P_SEQ_START | P_SEQ_CACHE | P_SEQ_ORDER);
    EXPECT_EQ(q->cache, 5);
    ASSERT_NE(q->start, nullptr);
    EXPECT_EQ(q->start->kind, P_OP_INT8);

    install("alter sequence s nocache maxvalue 20 cycle");
    ASSERT_EQ(p_sqlparse(), 0) << diagnostics();
    q = static_cast<const p_seq_stmt *>(p_last_stmts->body);
    EXPECT_EQ(q->operation, P_DEF_ALTER);
    EXPECT_EQ(q->options, P_SEQ_NOCACHE | P_SEQ_MAXVALUE | P_SEQ_CYCLE);
    EXPECT_EQ(q->cache, -1);
    // An increment of 0 here means it was not written. Were ALTER given CREATE's default of 1, it
    // would look like a request to change the increment of an existing sequence.
    EXPECT_EQ(q->increment, 0);
    ASSERT_NE(q->maximum, nullptr);
    EXPECT_EQ(q->maximum->value, 20);

    // The values of one ALTER do not reach the next.
    install("alter sequence s increment by 2");
    ASSERT_EQ(p_sqlparse(), 0) << diagnostics();
    q = static_cast<const p_seq_stmt *>(p_last_stmts->body);
    EXPECT_EQ(q->options, P_SEQ_INCREMENT);
    EXPECT_EQ(q->increment, 2);
    // The ALTER before this one wrote NOCACHE and MAXVALUE 20. A cache of -1 or a maximum that is
    // not null would mean that its values had been carried over.
    EXPECT_EQ(q->cache, 0);
    EXPECT_EQ(q->maximum, nullptr);

    install("drop sequence s");
    ASSERT_EQ(p_sqlparse(), 0) << diagnostics();
    q = static_cast<const p_seq_stmt *>(p_last_stmts->body);
    EXPECT_EQ(q->operation, P_DEF_DROP);
    EXPECT_EQ(q->options, 0);
}

// Casts, distinct types and synonyms: their types from the accumulator and their modes.
TEST_F(ParseSchema, CastsDistinctTypesAndSynonyms)
{
    // The source is a built-in type with two numbers and the target a name, so one statement shows
    // both ways a type can be recorded. Both are read through the same type accumulator; the
    // source must keep its 5, 6 and 2 after the target has been read.
    install("create implicit cast (decimal(6, 2) as dt with f)");
    ASSERT_EQ(p_sqlparse(), 0) << diagnostics();
    ASSERT_EQ(p_last_stmts->kind, 103);
    const auto *c = static_cast<const p_cast_stmt *>(p_last_stmts->body);
    EXPECT_EQ(c->operation, P_DEF_CREATE);
    // 1 stands for IMPLICIT. The next statement, written with EXPLICIT, has 0.
    EXPECT_EQ(c->mode, 1);
    ASSERT_NE(c->source, nullptr);
    EXPECT_EQ(c->source->type, 5);
    EXPECT_EQ(c->source->length, 6);
    EXPECT_EQ(c->source->scale, 2);
    // A built-in type has a code and no name, while a named type is known by its type_name. Code
    // that handles casts must test this pointer before it relies on the code.
    EXPECT_EQ(c->source->type_name, nullptr);
    ASSERT_NE(c->target, nullptr);
    EXPECT_NE(c->target->type_name, nullptr);
    EXPECT_NE(c->routine, nullptr);

    // WITH is left out, so the routine must be null and not the f of the cast before. The bare
    // varchar gets its length of 1, as it does in a domain.
    install("create explicit cast (dt as varchar)");
    ASSERT_EQ(p_sqlparse(), 0) << diagnostics();
    c = static_cast<const p_cast_stmt *>(p_last_stmts->body);
    EXPECT_EQ(c->mode, 0);
    EXPECT_EQ(c->routine, nullptr);
    EXPECT_EQ(c->target->type, 13);
    EXPECT_EQ(c->target->length, 1);

    install("drop cast (dt as integer)");
    ASSERT_EQ(p_sqlparse(), 0) << diagnostics();
    c = static_cast<const p_cast_stmt *>(p_last_stmts->body);
    EXPECT_EQ(c->operation, P_DEF_DROP);
    EXPECT_EQ(c->target->type, 2);

    install("create distinct type dt as decimal(10, 2)");
    ASSERT_EQ(p_sqlparse(), 0) << diagnostics();
    ASSERT_EQ(p_last_stmts->kind, 102);
    const auto *d = static_cast<const p_distinct_stmt *>(p_last_stmts->body);
    // The base of a distinct type is held in one of two places: a built-in type in definition, a
    // named one in source. The next statement, with owner.other, checks the second.
    EXPECT_EQ(d->source, nullptr);
    ASSERT_NE(d->definition, nullptr);
    EXPECT_EQ(d->definition->type, 5);
    EXPECT_EQ(d->definition->length, 10);
    EXPECT_EQ(d->definition->scale, 2);

    install("create distinct type dt as owner.other");
    ASSERT_EQ(p_sqlparse(), 0) << diagnostics();
    d = static_cast<const p_distinct_stmt *>(p_last_stmts->body);
    EXPECT_NE(d->source, nullptr);

    // The scope as recorded: 4 when neither word is written, 2 for PUBLIC, 1 for PRIVATE and 0 for
    // DROP, which takes no scope. The unwritten case has its own value, so it can be told from an
    // explicit PUBLIC or PRIVATE.
    const struct {
        const char *text;
        int16_t operation;
        int32_t scope;
    } synonyms[] = {
        {"create synonym sy for t", P_DEF_CREATE, 4},
        {"create public synonym sy for t", P_DEF_CREATE, 2},
        {"create private synonym sy for t", P_DEF_CREATE, 1},
        {"drop synonym sy", P_DEF_DROP, 0},
    };
    for (const auto &y : synonyms) {
        SCOPED_TRACE(y.text);
        install(y.text);
        ASSERT_EQ(p_sqlparse(), 0) << diagnostics();
        ASSERT_EQ(p_last_stmts->kind, 36);
        const auto *r = static_cast<const p_synonym_stmt *>(p_last_stmts->body);
        EXPECT_EQ(r->operation, y.operation);
        EXPECT_EQ(r->scope, y.scope);
        EXPECT_NE(r->synonym, nullptr);
        // This compares two truth values, so it works in both directions: CREATE must have a
        // target and DROP must not. The same pattern is used for optional pointers in the later
        // tables.
        EXPECT_EQ(r->target != nullptr, y.operation == P_DEF_CREATE);
    }
}

// Index statements: key parts in order, the fill factor (100 at most) and ALTER INDEX's
// cluster option.
TEST_F(ParseSchema, IndexKeyPartsFillFactorAndClusterOption)
{
    // The first key part has an order and no operator class, the second an operator class and no
    // order. A value stored in the wrong part shows at once.
    install("create cluster index i on t (a desc, b opc) fillfactor 100");
    ASSERT_EQ(p_sqlparse(), 0) << diagnostics();
    ASSERT_EQ(p_last_stmts->kind, 17);
    const auto *x = static_cast<const p_index_stmt *>(p_last_stmts->body);
    // The order goes into the key part and its column reference.
    ASSERT_NE(x->parts, nullptr);
    // 13 is DESC; a part with no order written holds 0. Both copies are checked, since a change
    // that sets one of them would leave the part and its column reference in disagreement.
    EXPECT_EQ(x->parts->order, 13);
    EXPECT_EQ(static_cast<const p_colref *>(x->parts->key->operands)->order, 13);
    EXPECT_EQ(x->parts->next->order, 0);
    EXPECT_EQ(x->operation, P_DEF_CREATE);
    // The options are masked, so this line tests the cluster bit, 4, and no other. The ALTER INDEX
    // rows below compare the whole value.
    EXPECT_EQ(x->options & 4, 4);
    EXPECT_EQ(x->fillfactor, 100);
    EXPECT_NE(x->index, nullptr);
    EXPECT_NE(x->table, nullptr);
    ASSERT_EQ(p_chain_count(x->parts), 2);
    // Kind 1 is a key part that is a plain column. A part that is a routine call has kind 2, as
    // AggregateModifiersAndFunctionKeys shows.
    EXPECT_EQ(x->parts->kind, 1);
    ASSERT_NE(x->parts->key, nullptr);
    EXPECT_EQ(x->parts->key->kind, P_EX_COLUMN);
    EXPECT_EQ(x->parts->opclass, nullptr);
    EXPECT_NE(x->parts->next->opclass, nullptr);

    install("create index i on t (a)");
    ASSERT_EQ(p_sqlparse(), 0) << diagnostics();
    x = static_cast<const p_index_stmt *>(p_last_stmts->body);
    // Without the clause the fill factor is 0. The statement before wrote 100, so this also shows
    // that the value does not stay behind.
    EXPECT_EQ(x->fillfactor, 0);

    // 101 is the first value past the limit; 100 was accepted above. It is reported as a syntax
    // error, unlike the opaque-type ranges, which have numbers of their own.
    install("create index i on t (a) fillfactor 101");
    EXPECT_EQ(p_sqlparse(), 1);
    EXPECT_NE(diagnostics().find("error -33051:"), std::string::npos);

    // TO NOT CLUSTER leaves the options at 0 and so records the absence of the cluster bit.
    // Together with the ALTER operation that is enough to tell it from TO CLUSTER, which sets 4.
    const struct {
        const char *text;
        int16_t operation;
        int32_t options;
    } others[] = {
        {"alter index i to cluster", P_DEF_ALTER, 4},
        {"alter index i to not cluster", P_DEF_ALTER, 0},
        {"drop index i", P_DEF_DROP, 0},
    };
    for (const auto &o : others) {
        SCOPED_TRACE(o.text);
        install(o.text);
        ASSERT_EQ(p_sqlparse(), 0) << diagnostics();
        x = static_cast<const p_index_stmt *>(p_last_stmts->body);
        EXPECT_EQ(x->operation, o.operation);
        EXPECT_EQ(x->options, o.options);
        EXPECT_EQ(x->parts, nullptr);
    }
}

// A trigger: its definition (event letter, UPDATE OF columns, correlation names) and its
// actions, whose statements the commas of trigger mode separate.
TEST_F(ParseSchema, TriggerDefinitionAndActions)
{
    // Commas occur at two levels here. Inside the parentheses of FOR EACH ROW one separates two
    // statements of a single action; after a closing parenthesis one separates two actions. The
    // counts below must differ accordingly: one action of two statements for each_row, two actions
    // of one statement for after.
    install("create trigger tr insert on t referencing new as n old o"
            " before (execute procedure p())"
            " for each row (execute procedure q(), execute procedure r())"
            " after (execute procedure s()), (execute procedure u())");
    ASSERT_EQ(p_sqlparse(), 0) << diagnostics();
    ASSERT_EQ(p_last_stmts->kind, 77);
    EXPECT_EQ(p_intrigger, 0);
    const auto *t = static_cast<const p_trigger_stmt *>(p_last_stmts->body);
    EXPECT_EQ(t->operation, P_DEF_CREATE);
    ASSERT_NE(t->definition, nullptr);
    EXPECT_EQ(t->definition->event, 'I');
    EXPECT_NE(t->definition->name, nullptr);
    EXPECT_NE(t->definition->table, nullptr);
    EXPECT_EQ(t->definition->columns, nullptr);
    ASSERT_NE(t->definition->referencing, nullptr);
    EXPECT_NE(t->definition->referencing->new_name, nullptr);
    EXPECT_NE(t->definition->referencing->old_name, nullptr);
    const p_trigger_body *b = t->body;
    ASSERT_NE(b, nullptr);
    ASSERT_NE(b->work, nullptr);
    // The work words are expected to be zero when the parser hands the trigger over. Whoever uses
    // them later starts from a cleared area.
    for (int i = 0; i < P_TRIGGER_WORK_WORDS; ++i)
        EXPECT_EQ(b->work[i], 0);
    ASSERT_EQ(p_chain_count(b->before), 1);
    // No WHEN was written, so the condition is null, meaning the action has none.
    EXPECT_EQ(b->before->when, nullptr);
    ASSERT_EQ(p_chain_count(b->before->stmts), 1);
    // 51 is the kind of EXECUTE PROCEDURE. Triggered statements are full statement records with
    // kinds of their own, chained by next like those of the top level.
    EXPECT_EQ(b->before->stmts->kind, 51);
    ASSERT_EQ(p_chain_count(b->each_row), 1);
    ASSERT_EQ(p_chain_count(b->each_row->stmts), 2);
    EXPECT_EQ(b->each_row->stmts->kind, 51);
    EXPECT_EQ(b->each_row->stmts->next->kind, 51);
    ASSERT_EQ(p_chain_count(b->after), 2);
    EXPECT_EQ(p_chain_count(b->after->stmts), 1);
    EXPECT_EQ(p_chain_count(b->after->next->stmts), 1);

    // The remaining events, with the optional parts switched on one at a time: the OF columns, the
    // OLD name and the NEW name. None of these texts has an action.
    const struct {
        const char *text;
        char event;
        bool columns, old_name, new_name;
    } events[] = {
        {"create trigger tr delete on t", 'D', false, false, false},
        {"create trigger tr update of a, b on t referencing old as o", 'U', true, true, false},
        {"create trigger tr update on t referencing new n", 'U', false, false, true},
        {"create trigger tr select on t", 'S', false, false, false},
    };
    for (const auto &e : events) {
        SCOPED_TRACE(e.text);
        install(e.text);
        ASSERT_EQ(p_sqlparse(), 0) << diagnostics();
        t = static_cast<const p_trigger_stmt *>(p_last_stmts->body);
        EXPECT_EQ(t->definition->event, e.event);
        EXPECT_EQ(t->definition->columns != nullptr, e.columns);
        const p_referencing *r = t->definition->referencing;
        // The referencing record exists exactly when a correlation name was written, so code that
        // wants a name must test the record first and then the name in it, as the next lines do.
        EXPECT_EQ(r != nullptr, e.old_name || e.new_name);
        if (r != nullptr) {
            EXPECT_EQ(r->old_name != nullptr, e.old_name);
            EXPECT_EQ(r->new_name != nullptr, e.new_name);
        }
        // A CREATE without actions still has a body, one with three empty lists. DROP below has no
        // body at all, so a null body means something different from an empty one.
        ASSERT_NE(t->body, nullptr);
        EXPECT_EQ(t->body->before, nullptr);
        EXPECT_EQ(t->body->each_row, nullptr);
        EXPECT_EQ(t->body->after, nullptr);
    }

    install("drop trigger tr");
    ASSERT_EQ(p_sqlparse(), 0) << diagnostics();
    t = static_cast<const p_trigger_stmt *>(p_last_stmts->body);
    EXPECT_EQ(t->operation, P_DEF_DROP);
    // DROP keeps a definition record, since that is where the name lives, but it has no event. A
    // blank marks this, and it cannot be mistaken for any of the letters D, I, S and U.
    EXPECT_EQ(t->definition->event, ' ');
    EXPECT_EQ(t->definition->mode, 0);
    EXPECT_EQ(t->body, nullptr);
}

// The texts of a statement's spans, joined by "|".
std::string schema_spans(const p_stmt *s)
{
    std::string all;
    // A statement without comments or directives has no list at all, not an empty one, so the
    // pointer must be tested before first is read.
    if (s->ranges == nullptr)
        return all;
    // The nodes are general ones whose item pointer has no type of its own. In this list each item
    // is a text span, which is why the cast is valid here.
    for (const p_node *n = s->ranges->first; n != nullptr; n = n->next) {
        const auto *span = static_cast<const p_textspan *>(n->item);
        if (!all.empty())
            all += "|";
        all.append(span->start, span->end + 1);
    }
    return all;
}

// Each triggered statement takes the comment and directive texts read since the statement
// before it (and the lexer's list is emptied for the next); the texts after the last
// statement go to none.
TEST_F(ParseSchema, TriggeredStatementsCarryTheirTextSpans)
{
    // The three comments stand before the first statement, after the comma and after the last
    // statement. Each holds a word that occurs nowhere else in the text, so a search for it tells
    // which statement took that comment.
    install("create trigger tr update of a, b on t referencing new as n for each row"
            " (/* one */ update x set y = 1, /* two */ insert into z values (1) /* three */)"
            " after (delete /*+ ORDERED */ from w)");
    ASSERT_EQ(p_sqlparse(), 0) << diagnostics();
    const auto *t = static_cast<const p_trigger_stmt *>(p_last_stmts->body);
    const p_trigger_def *def = t->definition;
    EXPECT_EQ(def->event, 'U');
    ASSERT_EQ(p_chain_count(static_cast<const p_name *>(def->columns)), 2);
    ASSERT_NE(def->referencing, nullptr);
    EXPECT_EQ(def->referencing->old_name, nullptr);
    EXPECT_NE(def->referencing->new_name, nullptr);
    ASSERT_EQ(p_chain_count(t->body->each_row), 1);
    const p_stmt *first = t->body->each_row->stmts;
    ASSERT_EQ(p_chain_count(first), 2);
    EXPECT_EQ(first->kind, 41);
    EXPECT_EQ(first->next->kind, 18);
    // The spans are compared by searching for words, in both directions: a statement must have its
    // own comment and must not have its neighbour's. A list that was not emptied between
    // statements would put "one" into the second string too.
    const std::string one = schema_spans(first);
    const std::string two = schema_spans(first->next);
    EXPECT_NE(one.find("one"), std::string::npos) << one;
    EXPECT_EQ(one.find("two"), std::string::npos) << one;
    EXPECT_NE(two.find("two"), std::string::npos) << two;
    EXPECT_EQ(two.find("one"), std::string::npos) << two;
    EXPECT_EQ(two.find("three"), std::string::npos) << two;
    // DELETE as a statement keeps its directives, whose text is recorded too.
    const p_stmt *del = t->body->after->stmts;
    EXPECT_EQ(del->kind, 12);
    const std::string three = schema_spans(del);
    EXPECT_EQ(three.find("one"), std::string::npos) << three;
    EXPECT_NE(three.find("ORDERED"), std::string::npos) << three;
    // After the whole trigger has been read, the lexer's list must be empty. Otherwise its texts
    // would be waiting for whatever statement is parsed next.
    EXPECT_EQ(p_dirtext_list()->count, 0);

    install("create trigger tr insert on t for each row (insert into z values (1))");
    ASSERT_EQ(p_sqlparse(), 0) << diagnostics();
    t = static_cast<const p_trigger_stmt *>(p_last_stmts->body);
    // No comment was written here, so ranges is null. This is the case that schema_spans tests for
    // on entry.
    EXPECT_EQ(t->body->each_row->stmts->ranges, nullptr);
}

// Views: the check option, OF TYPE, and the columns; outside CREATE SCHEMA a view is not
// ANSI.
TEST_F(ParseSchema, ViewOptions)
{
    // The option bits are 1 for the check option and 4096 for OF TYPE, and the last row expects
    // both, 4097. The full value is compared, so a stray bit fails as well. No row has both
    // columns and a type, a combination the first table lists as refused.
    const struct {
        const char *text;
        int32_t options;
        bool columns, type;
    } views[] = {
        {"create view v as select a from t", 0, false, false},
        {"create view v (x, y) as select a, b from t with check option", 1, true, false},
        {"create view v of type rt as select a from t", 4096, false, true},
        {"create view v of type rt as select a from t with check option", 4097, false, true},
    };
    for (const auto &c : views) {
        SCOPED_TRACE(c.text);
        install(c.text);
        ASSERT_EQ(p_sqlparse(), 0) << diagnostics();
        ASSERT_EQ(p_last_stmts->kind, 43);
        EXPECT_EQ(p_last_stmts->flags & 4, 4);
        const auto *v = static_cast<const p_view_stmt *>(p_last_stmts->body);
        EXPECT_EQ(v->operation, P_DEF_CREATE);
        EXPECT_EQ(v->options, c.options);
        EXPECT_EQ(v->columns != nullptr, c.columns);
        EXPECT_EQ(v->type != nullptr, c.type);
        EXPECT_NE(v->query, nullptr);
    }
    // The check option needs a single SELECT.
    const struct {
        // What matters is the number of SELECTs and not how they are written. UNION and UNION ALL
        // are both refused with the check option, a single SELECT in parentheses is accepted, and
        // a UNION without the option is accepted too.
        const char *text;
        bool rejected;
    } unions[] = {
        {"create view v as select a from t union select a from u with check option", true},
        {"create view v as select a from t union all select a from u with check option", true},
        {"create view v of type rt as select a from t union select a from u"
         " with check option", true},
        {"create view v as select a from t union select a from u", false},
        {"create view v as (select a from t) with check option", false},
    };
    for (const auto &c : unions) {
        SCOPED_TRACE(c.text);
        install(c.text);
        const int rc = p_sqlparse();
        std::fflush(diag_);
        const std::string d = diagnostics();
        if (c.rejected) {
            EXPECT_EQ(rc, 1);
            // The refusal has its own number, -940, and not the syntax error -33051: the text fits
            // the grammar, but the combination is not allowed.
            EXPECT_NE(d.find("error -940:"), std::string::npos) << d;
            EXPECT_EQ(std::count(d.begin(), d.end(), '\n'), 1) << d;
        } else {
            EXPECT_EQ(rc, 0) << d;
        }
        clear_diagnostics();
    }

    // A drop is recorded with the same type as a create, and its query is null. Code that walks
    // view records must look at the operation before it follows the query.
    install("drop view v cascade");
    ASSERT_EQ(p_sqlparse(), 0) << diagnostics();
    const auto *v = static_cast<const p_view_stmt *>(p_last_stmts->body);
    EXPECT_EQ(v->operation, P_DEF_DROP);
    EXPECT_EQ(v->query, nullptr);
}

// The privilege bits of GRANT and REVOKE, the object, role and fragment fields, and the
// forms a privilege may not take.  (The column forms, the EXECUTE bits of a routine type and
// RESTRICT or CASCADE depend on the values of the column lists, routine types and drop
// behaviours, which their own tests cover.)
TEST_F(ParseSchema, PrivilegeBits)
{
    // The operation is 1 for GRANT and 3 for REVOKE. The four truth values say which of the
    // pointers object, role, fragments and language must be set. A database privilege such as DBA
    // sets none of them, and a language has its own field and leaves object null.
    const struct {
        const char *text;
        int16_t operation;
        int32_t bits;
        bool object, role, fragments, language;
    } cases[] = {
        {"grant all on t to u", 1, P_PRIV_ALL, true, false, false, false},
        {"grant insert, delete, index, alter on t to u", 1,
         P_PRIV_INSERT | P_PRIV_DELETE | P_PRIV_INDEX | P_PRIV_ALTER, true, false, false, false},
        {"grant all privileges on t to u with grant option as w", 1,
         P_PRIV_ALL | P_PRIV_GRANT_OPTION, true, false, false, false},
        {"grant under, usage on type rt to u", 1, P_PRIV_UNDER | P_PRIV_USAGE | P_PRIV_TYPE, true,
         false, false, false},
        {"grant usage on language spl to u", 1, P_PRIV_USAGE | P_PRIV_LANGUAGE, false, false,
         false, true},
        {"grant execute on f to u", 1, P_PRIV_EXECUTE, true, false, false, false},
        {"grant dba to u", 1, P_PRIV_DBA, false, false, false, false},
        {"grant resource to u", 1, P_PRIV_RESOURCE, false, false, false, false},
        {"grant connect to u", 1, P_PRIV_CONNECT, false, false, false, false},
        {"grant r1 to u with grant option", 1, P_PRIV_ROLE | P_PRIV_GRANT_OPTION, false, true,
         false, false},
        {"grant fragment all, insert on t (d1) to u", 1,
         P_PRIV_FRAGMENT | P_PRIV_ALL | P_PRIV_INSERT, true, false, true, false},
        {"revoke insert on t from u", 3, P_PRIV_INSERT, true, false, false, false},
        {"revoke dba from u", 3, P_PRIV_DBA, false, false, false, false},
        {"revoke fragment update, delete on type rt (d1) from u", 3,
         P_PRIV_FRAGMENT | P_PRIV_UPDATE | P_PRIV_DELETE | P_PRIV_TYPE, true, false, true, false},
        {"revoke fragment insert from u", 3, P_PRIV_FRAGMENT | P_PRIV_INSERT, false, false, false,
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        install(c.text);
        ASSERT_EQ(p_sqlparse(), 0) << diagnostics();
        ASSERT_EQ(p_last_stmts->kind, 25);
        const auto *p = static_cast<const p_priv *>(p_last_stmts->body);
        EXPECT_EQ(p->operation, c.operation);
        // The whole word is compared, so a bit too many fails as well as one missing. In the row
        // with FRAGMENT ALL, INSERT both P_PRIV_ALL and P_PRIV_INSERT are expected: ALL does not
        // swallow the privilege named beside it.
        EXPECT_EQ(p->privileges, c.bits);
        EXPECT_EQ(p->object != nullptr, c.object);
        EXPECT_EQ(p->role != nullptr, c.role);
        EXPECT_EQ(p->fragments != nullptr, c.fragments);
        EXPECT_EQ(p->language != nullptr, c.language);
        // Each accepted form ends in a list of users, so this pointer is the one that must be set
        // in every row.
        EXPECT_NE(p->users, nullptr);
    }

    // GRANT outside CREATE SCHEMA is not ANSI; the AS user is kept.
    install("grant insert on t to u as w");
    ASSERT_EQ(p_sqlparse(), 0) << diagnostics();
    EXPECT_EQ(p_last_stmts->flags & 4, 4);
    EXPECT_NE(static_cast<const p_priv *>(p_last_stmts->body)->as_user, nullptr);

    // A parenthesised parameter list, even an empty one, is recorded as written.
    install("grant execute on routine r() to u");
    ASSERT_EQ(p_sqlparse(), 0) << diagnostics();
    // The routine is written with empty parentheses. Without this mark an empty list could not be
    // told from a missing one, because neither has a parameter to show.
    EXPECT_EQ(static_cast<const p_priv *>(p_last_stmts->body)->parameters_written, 1);
    install("grant execute on specific function owner.sf to u");
    ASSERT_EQ(p_sqlparse(), 0) << diagnostics();
    const auto *p = static_cast<const p_priv *>(p_last_stmts->body);
    EXPECT_EQ(p->parameters_written, 0);
    EXPECT_NE(p->specific_name, nullptr);
    // A SPECIFIC name goes into a field of its own and leaves object null, though the statement
    // does name a routine. Code that looks for the target of an EXECUTE privilege has to check
    // both fields.
    EXPECT_EQ(p->object, nullptr);

    // Each statement starts with an empty accumulator.
    install("grant insert on t to u");
    ASSERT_EQ(p_sqlparse(), 0) << diagnostics();
    // The test for equality is what matters here. The statements just before granted EXECUTE, and
    // a bit left in the accumulator from them would show beside INSERT.
    EXPECT_EQ(static_cast<const p_priv *>(p_last_stmts->body)->privileges, P_PRIV_INSERT);
}

// The column forms of the table privileges gather their columns; PUBLIC stands alone in a
// user list.
TEST_F(ParseSchema, PrivilegeColumnsAndUsers)
{
    // SELECT is written twice with a column each time, and the lists must join to a, b in that
    // order. UPDATE has no columns and REFERENCES has one, so the three privileges end in three
    // different states.
    install("grant select (a), select (b), update, references (c) on t to u, v");
    ASSERT_EQ(p_sqlparse(), 0) << diagnostics();
    const auto *p = static_cast<const p_priv *>(p_last_stmts->body);
    // A privilege on the whole table and one on columns have different bits. UPDATE without a list
    // gives P_PRIV_UPDATE and a null list, while SELECT and REFERENCES give their column bits and
    // a list.
    EXPECT_EQ(p->privileges, P_PRIV_SELECT_COLUMNS | P_PRIV_UPDATE | P_PRIV_REFERENCES_COLUMNS);
    const auto *cols = static_cast<const p_name *>(p->select_columns);
    ASSERT_EQ(p_chain_count(cols), 2);
    EXPECT_STREQ(cols->text, "a");
    EXPECT_STREQ(cols->next->text, "b");
    EXPECT_EQ(p->update_columns, nullptr);
    EXPECT_EQ(p_chain_count(static_cast<const p_name *>(p->references_columns)), 1);
    const auto *users = static_cast<const p_name *>(p->users);
    ASSERT_EQ(p_chain_count(users), 2);
    EXPECT_STREQ(users->next->text, "v");

    install("grant select on t to public");
    ASSERT_EQ(p_sqlparse(), 0) << diagnostics();
    p = static_cast<const p_priv *>(p_last_stmts->body);
    EXPECT_EQ(p->privileges, P_PRIV_SELECT);
    // The grant before this one had two SELECT columns. The list must be null again, and the bit
    // the one for the whole table.
    EXPECT_EQ(p->select_columns, nullptr);
}

// Names of types, routines and correlation names are folded unless delimited.
TEST_F(ParseSchema, NamesAreFolded)
{
    // DT and Conv are written with capitals and expected in small letters. Later code can then
    // compare names as plain strings, as the STREQ checks in these tests do.
    install("create cast (DT as integer with Conv)");
    ASSERT_EQ(p_sqlparse(), 0) << diagnostics();
    const auto *c = static_cast<const p_cast_stmt *>(p_last_stmts->body);
    const auto *source = static_cast<const p_tabref *>(c->source->type_name);
    ASSERT_NE(source, nullptr);
    EXPECT_STREQ(source->name->text, "dt");
    const auto *routine = static_cast<const p_tabref *>(c->routine);
    ASSERT_NE(routine, nullptr);
    EXPECT_STREQ(routine->name->text, "conv");

    install("create trigger tr insert on t referencing new as N old Od");
    ASSERT_EQ(p_sqlparse(), 0) << diagnostics();
    const auto *t = static_cast<const p_trigger_stmt *>(p_last_stmts->body);
    const p_referencing *r = t->definition->referencing;
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(static_cast<const p_name *>(r->new_name)->text, "n");
    EXPECT_STREQ(static_cast<const p_name *>(r->old_name)->text, "od");

    // The NOT NULL belongs to the domain and follows the closing parenthesis of the row. The field
    // is the first in the chain under element, and its name is folded as type names are.
    install("create domain d as row(Fld int) not null");
    ASSERT_EQ(p_sqlparse(), 0) << diagnostics();
    const p_coldef *def = static_cast<const p_domain_stmt *>(p_last_stmts->body)->definition;
    ASSERT_NE(def->element, nullptr);
    EXPECT_STREQ(static_cast<const p_coldef *>(def->element)->column->text, "fld");
}

// Access-method options keep their names as aliases of their values; operator classes keep
// their strategy signatures and support routines.
TEST_F(ParseSchema, AccessMethodsAndOperatorClasses)
{
    // The three options show the three forms of a value: a bare name, a quoted string and none at
    // all. The name of the first has capitals, so its folding is tested as well.
    install("create secondary access_method am (Am_Open = f, am_sptype = 'D', am_cluster)");
    ASSERT_EQ(p_sqlparse(), 0) << diagnostics();
    ASSERT_EQ(p_last_stmts->kind, 105);
    const auto *a = static_cast<const p_am_stmt *>(p_last_stmts->body);
    EXPECT_EQ(a->operation, P_DEF_CREATE);
    // 2048 records SECONDARY.
    EXPECT_EQ(a->type, 2048);
    ASSERT_EQ(p_chain_count(a->options), 3);
    const p_am_item *item = a->options;
    // A bare name as the value gives an expression of kind 39, while a string gives a P_EX_VALUE
    // with an operand.
    EXPECT_EQ(item->value->kind, 39);
    ASSERT_NE(item->value->alias, nullptr);
    EXPECT_STREQ(item->value->alias->text, "am_open");
    item = item->next;
    EXPECT_EQ(item->value->kind, P_EX_VALUE);
    EXPECT_NE(item->value->operands, nullptr);
    item = item->next;
    EXPECT_EQ(item->value->kind, P_EX_VALUE);
    // An option without a value still gets an expression node, with null operands, because the
    // node is where the option's name is kept. Code that reads a value must test operands first.
    EXPECT_EQ(item->value->operands, nullptr);
    EXPECT_STREQ(item->value->alias->text, "am_cluster");

    install("alter access_method am add am_a = 1, modify am_b = g, drop am_c");
    ASSERT_EQ(p_sqlparse(), 0) << diagnostics();
    a = static_cast<const p_am_stmt *>(p_last_stmts->body);
    EXPECT_EQ(a->operation, P_DEF_ALTER);
    ASSERT_EQ(p_chain_count(a->options), 3);
    // The operations are 1 for ADD, 5 for MODIFY and 3 for DROP. The items stay in the order
    // written.
    EXPECT_EQ(a->options->operation, 1);
    EXPECT_EQ(a->options->next->operation, 5);
    EXPECT_EQ(a->options->next->next->operation, 3);

    install("drop access_method am restrict");
    ASSERT_EQ(p_sqlparse(), 0) << diagnostics();
    a = static_cast<const p_am_stmt *>(p_last_stmts->body);
    EXPECT_EQ(a->operation, P_DEF_DROP);
    // For a DROP the type field holds the RESTRICT mark, 65536, and not the kind of access method.
    // It has to be read together with the operation.
    EXPECT_EQ(a->type, 65536);

    // An option's name may not be delimited.
    lex_modes delimited;
    // In this mode a text in double quotes is an identifier and not a string. That is the only way
    // to get a delimited name to the place where the option's name is expected.
    delimited.delimident = true;
    install("create primary access_method am (\"am_x\" = 1)", delimited);
    EXPECT_EQ(p_sqlparse(), 1);
    EXPECT_NE(diagnostics().find("error -33051:"), std::string::npos);

    install("create opclass oc for btree strategies (lt, le(int, int)) support (cmp, cmp2)");
    ASSERT_EQ(p_sqlparse(), 0) << diagnostics();
    ASSERT_EQ(p_last_stmts->kind, 106);
    const auto *o = static_cast<const p_opclass_stmt *>(p_last_stmts->body);
    EXPECT_EQ(o->operation, P_DEF_CREATE);
    EXPECT_NE(o->access_method, nullptr);
    ASSERT_EQ(p_chain_count(o->strategies), 2);
    // The first strategy is a name alone and the second has a signature, so null here means that
    // no parameter types were written.
    EXPECT_EQ(o->strategies->parameter_types, nullptr);
    EXPECT_NE(o->strategies->next->parameter_types, nullptr);
    ASSERT_EQ(p_chain_count(o->support), 2);
    // 45 is the kind of a routine call, the same as for the function keys of an index in the next
    // test.
    EXPECT_EQ(o->support->kind, 45);

    install("drop opclass oc restrict");
    ASSERT_EQ(p_sqlparse(), 0) << diagnostics();
    o = static_cast<const p_opclass_stmt *>(p_last_stmts->body);
    EXPECT_EQ(o->operation, P_DEF_DROP);
    EXPECT_EQ(o->strategies, nullptr);
}

// CREATE AGGREGATE: a routine statement with the name and one modifier per support function
// (INIT 18, ITER 19, COMBINE 20, FINAL 21, each naming its function), HANDLESNULLS 4 and
// EXECUTEANYWHERE 22; DROP AGGREGATE only the name.  An index key that is a routine call is
// marked a function's call (34).
TEST_F(ParseSchema, AggregateModifiersAndFunctionKeys)
{
    install("create aggregate ag with (INIT = f, iter = g, combine = h, final = k,"
            " handlesnulls, executeanywhere)");
    ASSERT_EQ(p_sqlparse(), 0) << diagnostics();
    ASSERT_EQ(p_last_stmts->kind, 146);
    const auto *r = static_cast<const p_routine_stmt *>(p_last_stmts->body);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->operation, 1);
    ASSERT_NE(r->name, nullptr);
    EXPECT_STREQ(r->name->name->text, "ag");
    EXPECT_EQ(r->params, nullptr);
    EXPECT_EQ(r->body, nullptr);
    const struct {
        int kind;
        // Null marks the modifiers that stand alone. For the others it is the name that the
        // modifier's operand must hold.
        const char *function;
    } modifiers[] = {{18, "f"}, {19, "g"}, {20, "h"}, {21, "k"}, {4, nullptr}, {22, nullptr}};
    const p_modifier *m = r->modifiers;
    // The count matches the number of expected rows, so the loop can advance the pointer after
    // each row without testing it.
    ASSERT_EQ(p_chain_count(m), 6);
    for (const auto &e : modifiers) {
        SCOPED_TRACE(e.kind);
        EXPECT_EQ(m->kind, e.kind);
        EXPECT_EQ(m->operation, 1);
        if (e.function == nullptr) {
            EXPECT_EQ(m->value, nullptr);
        } else {
            const auto *o = static_cast<const p_operand *>(m->value);
            ASSERT_NE(o, nullptr);
            EXPECT_EQ(o->kind, P_OP_NAME);
            // The operand's value is an integer wide enough to hold an address. For P_OP_NAME it
            // is the address of a name record, hence the reinterpret_cast; for P_OP_INT, as in the
            // sequence tests, the same field holds the number itself.
            EXPECT_STREQ(reinterpret_cast<const p_name *>(o->value)->text, e.function);
        }
        m = m->next;
    }

    install("drop aggregate owner.ag");
    ASSERT_EQ(p_sqlparse(), 0) << diagnostics();
    r = static_cast<const p_routine_stmt *>(p_last_stmts->body);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->operation, 3);
    EXPECT_EQ(r->modifiers, nullptr);

    install("create index i on t (f(a) desc, g(b) opc)");
    ASSERT_EQ(p_sqlparse(), 0) << diagnostics();
    const auto *x = static_cast<const p_index_stmt *>(p_last_stmts->body);
    ASSERT_EQ(p_chain_count(x->parts), 2);
    for (const p_index_part *k = x->parts; k != nullptr; k = k->next) {
        EXPECT_EQ(k->kind, 2);
        ASSERT_NE(k->key, nullptr);
        EXPECT_EQ(k->key->kind, 45);
        // 34 is 32 + 2, and both bits have to be set. Masking and comparing with 34 again makes
        // sure of that, where a plain test for non-zero would pass with one of them; other bits
        // are ignored.
        EXPECT_EQ(k->key->value & 34, 34);
    }
    // The order and the operator class apply to a part that is a function call just as they do to
    // a column: 13 for the descending first part, and a class on the second.
    EXPECT_EQ(x->parts->order, 13);
    EXPECT_NE(x->parts->next->opclass, nullptr);
}

// The USING clause of a table or an index is an access-method record of operation 0 with its
// options named as the access method's are; ALTER TABLE MODIFY USING (...) has no name and
// USING DEFAULT nothing.
TEST_F(ParseSchema, UsingClausesAreAccessMethodRecords)
{
    // The rows go through the places where the clause can stand: a new table, a typed table, an
    // index and ALTER TABLE. Only some have a name or options, so the name and the first option
    // are null where the text has none.
    const struct {
        const char *text;
        const char *name;      // null: no name
        int options;
        const char *first;     // the first option's name
    } cases[] = {
        {"create table t (a int) using am (Am_X = 'v', am_y = 'w')", "am", 2, "am_x"},
        {"create table t of type rt under base using am", "am", 0, nullptr},
        {"create index i on t (a) using btr (am_k = 'z')", "btr", 1, "am_k"},
        {"alter table t modify using (am_k = 'z')", nullptr, 1, "am_k"},
        {"alter table t modify using default", nullptr, 0, nullptr},
        {"alter table t modify using am2", "am2", 0, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        install(c.text);
        ASSERT_EQ(p_sqlparse(), 0) << diagnostics();
        // Both statement records have an access_method field, but in different types, so the kind
        // has to choose the cast. 17 is an index; the other rows are tables.
        const void *am = p_last_stmts->kind == 17
                             ? static_cast<const p_index_stmt *>(p_last_stmts->body)->access_method
                             : static_cast<const p_table_stmt *>(p_last_stmts->body)->access_method;
        ASSERT_NE(am, nullptr);
        const auto *a = static_cast<const p_am_stmt *>(am);
        // Operation 0 sets the clause apart from the statements on access methods themselves,
        // whose records carry the create, alter or drop operation.
        EXPECT_EQ(a->operation, 0);
        if (c.name == nullptr) {
            EXPECT_EQ(a->name, nullptr);
        } else {
            ASSERT_NE(a->name, nullptr);
            EXPECT_STREQ(static_cast<const p_tabref *>(a->name)->name->text, c.name);
        }
        // A count of 0 means that the options pointer is null. The block below follows it only for
        // rows that name a first option.
        ASSERT_EQ(p_chain_count(a->options), c.options);
        if (c.first != nullptr) {
            EXPECT_EQ(a->options->operation, 1);
            EXPECT_EQ(a->options->value->kind, P_EX_VALUE);
            EXPECT_STREQ(a->options->value->alias->text, c.first);
        }
    }

    // A table of a type takes its supertable.
    install("create table t of type rt under base");
    ASSERT_EQ(p_sqlparse(), 0) << diagnostics();
    const auto *t = static_cast<const p_table_stmt *>(p_last_stmts->body);
    ASSERT_NE(t->under, nullptr);
    EXPECT_STREQ(t->under->name->text, "base");

    lex_modes delimited;
    delimited.delimident = true;
    // The rule that an option's name may not be delimited holds in this clause as it does in
    // CREATE ACCESS_METHOD. Without the delimited mode the quoted word would be a string, which is
    // a different case.
    install("create table t (a int) using am (\"am_x\" = 'v')", delimited);
    EXPECT_EQ(p_sqlparse(), 1);
    clear_diagnostics();
}

// RESTRICT and CASCADE set statement flag 2 when they end a REVOKE, not a DROP; the REVOKE
// mark does not outlive its statement.
TEST_F(ParseSchema, RevokeDropBehaviourIsNotAnsi)
{
    // The two DROP rows end in the same words as the REVOKE rows above them. The words alone do
    // not decide the flag; what counts is whether a REVOKE is being read, which the parser
    // remembers in p_revoke_mark.
    const struct {
        const char *text;
        int32_t flag2;
    } cases[] = {
        {"revoke all on t from u cascade", 2},
        {"revoke select on t from u restrict", 2},
        {"revoke select on t from u", 0},
        {"drop table t restrict", 0},
        {"drop view v cascade", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        install(c.text);
        ASSERT_EQ(p_sqlparse(), 0) << diagnostics();
        // The value is masked with 2, because other flags may be set for reasons that this test is
        // not about. A GRANT or a view outside CREATE SCHEMA sets 4, for example.
        EXPECT_EQ(p_last_stmts->flags & 2, c.flag2);
        EXPECT_EQ(p_revoke_mark, 0);
    }
    // This REVOKE breaks off before its user list, so it fails while the parser is still inside a
    // REVOKE. The DROP that follows must come out without flag 2, which shows that the mark is
    // also cleared after a statement that did not finish.
    install("revoke select on t from");
    EXPECT_EQ(p_sqlparse(), 1);
    clear_diagnostics();
    install("drop table t cascade");
    ASSERT_EQ(p_sqlparse(), 0) << diagnostics();
    EXPECT_EQ(p_last_stmts->flags & 2, 0);
}

// CREATE TRIGGER and GRANT (and REVOKE) go to the server as a raw copy of their text: a blank
// first, each newline and the blanks after it one blank (a line with "--" ending in "\\n"
// before it), a double quote escaped; the other schema statements are built
// token by token.
TEST_F(ParseSchema, TriggerAndGrantTextsAreRawCopies)
{
    // In the expected strings "\\n" is a backslash and an n, two characters and not a newline, and
    // "\\\"" is a backslash and a quote. Blanks within a line are kept, as in "CREATE   TRIGGER";
    // only a newline and the blanks after it shrink to one. The last two rows show the other way:
    // one blank between tokens, so "(a)" becomes "( a )" and "drop   trigger" loses two blanks.
    const struct {
        const char *text;
        const char *server;
    } cases[] = {
        {"create trigger tr insert on t\n    for each row (insert into z values (1))",
         " create trigger tr insert on t for each row (insert into z values (1))"},
        {"CREATE   TRIGGER tr DELETE ON t -- gone\n  after (delete from z)",
         " CREATE   TRIGGER tr DELETE ON t -- gone\\n after (delete from z)"},
        {"create trigger tr update on t before (update z set a = \"x\")",
         " create trigger tr update on t before (update z set a = \\\"x\\\")"},
        {"create trigger tr insert on t after (execute procedure p(1))",
         " create trigger tr insert on t after (execute procedure p(1))"},
        {"grant  select (a), update on t to u as \"boss\"",
         " grant  select (a), update on t to u as \\\"boss\\\""},
        {"GRANT execute on function owner.f\n\t\tto public",
         " GRANT execute on function owner.f to public"},
        {"revoke dba from u", " revoke dba from u"},
        // Not raw: the server text is built from the tokens.
        {"create index i on t (a)", " create index i on t ( a )"},
        {"drop   trigger\n  tr", " drop trigger tr"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        install(c.text);
        ASSERT_EQ(p_sqlparse(), 0) << diagnostics();
        // STREQ compares the whole text including the leading blank, and reports a null pointer as
        // a failure instead of reading through it.
        EXPECT_STREQ(p_stmt_text(), c.server);
    }
}

// TARNC_DUMP=tree of the fixtures in schema_tree/ against their golden files: the records of
// the statements that parse (without the declaration statements between them), then the
// diagnostics of the ones refused, each refused alone.
class ParseSchemaTree : public ::testing::TestWithParam<const char *> {};

// This one runs the program itself and not the parser through the fixture. It compares what the
// run prints with a file kept beside the source text, so a change in how any dumped record is
// printed shows up here and needs that file brought up to date.
TEST_P(ParseSchemaTree, TreeDumpAndRefusalsMatchTheGoldenFile)
{
    namespace fs = std::filesystem;
    const fs::path fixtures = fs::path(TARNC_PASS2_FIXTURES).parent_path() / "schema_tree";
    const std::string name = GetParam();
    // The source is copied to a scratch directory and the program is run there with the bare file
    // name. What it writes stays out of the fixtures, and no path of the machine is on the command
    // line.
    kit_test::scratch_dir dir;
    fs::copy_file(fixtures / (name + ".ec"), dir.path() / (name + ".ec"));
    const run_result r = run_tarnc({name + ".ec"}, {{"TARNC_DUMP", "tree"}}, dir.path());
    // Status 1 is the expected result, because each fixture also holds statements that are
    // refused. A status of 0 would mean that they had been let through.
    EXPECT_EQ(r.status, 1) << r.err;
    std::istringstream lines(r.out);
    std::string got;
    // With a start position of 0, rfind can match only at the beginning of the line, so the filter
    // drops just the lines that start with the text of a kind 134 statement. getline removes the
    // newline, which is why it is added back to each line kept.
    for (std::string l; std::getline(lines, l);)
        if (l.rfind("tree stmt kind=134(", 0) != 0)
            got += l + "\n";
    // Standard output comes first and the diagnostics after it, whatever order they were printed
    // in. The golden file has to be laid out the same way.
    EXPECT_EQ(got + r.err, kit_test::slurp(fixtures / (name + ".tree")));
}

// Each name stands for two files in schema_tree, the .ec source and the .tree result. A new
// fixture needs both files and its name in this list.
INSTANTIATE_TEST_SUITE_P(Fixtures, ParseSchemaTree, ::testing::Values("types", "privileges"));

} // namespace
