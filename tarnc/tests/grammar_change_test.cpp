// The grammar of the data-changing statements (INSERT, UPDATE, DELETE, TRUNCATE) and of the
// table definitions (CREATE, ALTER, DROP and RECOVER TABLE, ALTER FRAGMENT): each form
// parses to one statement of its kind, and a near miss is a syntax error, reported once as
// -201 at the token where the statement goes wrong.
#include "parse_change.h"
#include "parse_tables.h"
#include "parse_tree.h"
#include "query_tree.h"
#include "sql_lex_fixture.h"
#include "tarnc_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace tarnc_test;

using GrammarChange = SqlLexOutput;

// The statement kinds of these statements.
constexpr int change_delete = 12;
// The codes are written out here as plain numbers and compared with p_last_stmts->kind. They are
// the same numbers the tree dump prints, as in 18(insert) or 87(fragment), so renumbering a kind
// breaks these tests as well as the dump's.
constexpr int change_insert = 18;
constexpr int change_table = 37;   // CREATE, ALTER, DROP, RECOVER and TRUNCATE TABLE
constexpr int change_update = 41;
constexpr int change_fragment = 87;

// One statement as the parser gets it, without EXEC SQL in front or ';' behind. A closing ';'
// would matter: the parser then begins one more, empty statement, and the check for a single
// statement would fail.
struct change_case {
    const char *text;
    int kind;
};

// A row belongs here only if it parses with no message at all. The test looks at the diagnostics
// once after the last row, so even a message beside a successful parse makes it fail.
const change_case change_forms[] = {
    // INSERT: VALUES or no source, a query, a routine call.
    {"INSERT INTO t VALUES (1, 'a', b + 1)", change_insert},
    {"INSERT INTO t (a, b) VALUES (1, -2)", change_insert},
    {"insert into o.t", change_insert},
    {"INSERT INTO db:t (t.a) VALUES (NULL)", change_insert},
    {"INSERT INTO t SELECT a, b FROM u WHERE c > 0", change_insert},
    {"INSERT INTO t (a, b) SELECT a, b FROM u", change_insert},
    {"INSERT INTO t EXECUTE FUNCTION f(1, 'x')", change_insert},
    {"INSERT INTO t (a) EXECUTE PROCEDURE p()", change_insert},
    {"INSERT INTO TABLE(a, b) VALUES (1, 2)", change_insert},
    {"INSERT AT 3 INTO t VALUES (1)", change_insert},
    {"INSERT INTO t VALUES (SET{1, 2}, MULTISET{}, LIST{'a'}, ROW(1, 'x'))", change_insert},
    // ... and the sources of the other editions: ORDER BY, parentheses, UNION.
    {"INSERT INTO t SELECT a FROM u ORDER BY a", change_insert},
    {"INSERT INTO t (a) SELECT a FROM u ORDER BY 1 DESC", change_insert},
    {"INSERT INTO t (a) (SELECT a FROM u) ORDER BY a", change_insert},
    {"INSERT INTO t (SELECT a FROM u)", change_insert},
    {"INSERT INTO t SELECT a FROM x UNION SELECT a FROM y", change_insert},
    {"INSERT INTO t (a) SELECT a FROM x UNION ALL SELECT a FROM y ORDER BY 1", change_insert},
    // DELETE: searched, WHERE CURRENT OF, USING, directives.
    {"DELETE FROM t", change_delete},
    {"delete t where a = 1 and b is null", change_delete},
    {"DELETE FROM ONLY(t) WHERE a IN (1, 2)", change_delete},
    {"DELETE FROM t WHERE CURRENT OF c1", change_delete},
    {"DELETE FROM t USING t, u WHERE t.a = u.a", change_delete},
    {"DELETE {+ FULL(t) } FROM t WHERE a > 1", change_delete},
    // UPDATE: SET lists, WHERE CURRENT OF, FROM, directives.
    {"UPDATE t SET a = 1", change_update},
    {"UPDATE t SET a = 1, b = b || 'x' WHERE c = 2", change_update},
    {"UPDATE t SET (a, b) = (1, 2)", change_update},
    {"UPDATE t SET * = (1, 2, 3)", change_update},
    {"UPDATE t SET a[1,3] = 'x'", change_update},
    {"UPDATE t SET a = 1 WHERE CURRENT OF c1", change_update},
    {"UPDATE ONLY(t) SET a = 1 WHERE a > 0", change_update},
    {"UPDATE t SET a = u.b FROM u WHERE t.k = u.k", change_update},
    {"UPDATE t SET a = 1 FROM u WHERE CURRENT OF c1", change_update},
    {"UPDATE t SET a = 1 FROM u", change_update},
    {"UPDATE {+ FULL(t) } t SET a = 1", change_update},
    // TRUNCATE and its options in either order.
    {"TRUNCATE t", change_table},
    {"TRUNCATE TABLE ONLY(t) DROP STORAGE", change_table},
    {"TRUNCATE t REUSE STORAGE UPDATE STATISTICS", change_table},
    {"TRUNCATE TABLE t UPDATE STATISTICS DROP STORAGE", change_table},
    {"TRUNCATE t UPDATE STATISTICS", change_table},
    // CREATE TABLE: columns, defaults and column constraints.
    {"CREATE TABLE t (a INT)", change_table},
    {"CREATE TEMP TABLE t (a INT NOT NULL UNIQUE, b CHAR(10) DEFAULT 'x', "
     "c INT DEFAULT -5 CHECK (c > 0) CONSTRAINT c_ck)",
     change_table},
    {"CREATE TABLE t (a INT DEFAULT NULL NOT NULL CONSTRAINT nn DISABLED PRIMARY KEY)",
     change_table},
    {"CREATE TABLE t (a INT REFERENCES p ON DELETE CASCADE)", change_table},
    {"CREATE TABLE t (a INT REFERENCES o.p (k) CONSTRAINT fk FILTERING WITHOUT ERROR)",
     change_table},
    {"CREATE TABLE t (d DATE DEFAULT TODAY, u CHAR(8) DEFAULT USER, "
     "s DATETIME YEAR TO SECOND DEFAULT CURRENT YEAR TO SECOND)",
     change_table},
    // ... table constraints.
    {"CREATE TABLE t (a INT, b INT, PRIMARY KEY (a, b) CONSTRAINT pk, "
     "FOREIGN KEY (b) REFERENCES p (k) ON DELETE CASCADE, UNIQUE (b) DISABLED, "
     "DISTINCT (a) ENABLED, CHECK (a < b) FILTERING WITH ERROR)",
     change_table},
    // ... storage clauses and options.
    {"CREATE TABLE t (a INT) IN dbs1 EXTENT SIZE 32 NEXT SIZE 16 LOCK MODE ROW", change_table},
    {"CREATE TABLE t (a INT) IN 'dbs1' LOCK MODE PAGE", change_table},
    {"CREATE RAW TABLE t (a INT) FRAGMENT BY ROUND ROBIN IN s1, s2", change_table},
    {"CREATE STANDARD TABLE t (a INT) FRAGMENT BY EXPRESSION a < 10 IN s1, "
     "a >= 10 AND a < 20 IN s2, REMAINDER IN s3",
     change_table},
    {"CREATE TABLE t (a INT) FRAGMENT BY EXPRESSION USING opc a IS NULL IN s1, "
     "a BETWEEN 1 AND 5 IN s2, a NOT IN (7, 8) IN s3, NOT a > 1 IN s4, (a = 1) IN s5",
     change_table},
    {"CREATE TABLE t (a INT, b BYTE) PUT b IN (s1, s2) (LOG, EXTENT SIZE 10, HIGH INTEG, "
     "KEEP ACCESS TIME)",
     change_table},
    {"CREATE TABLE t (b TEXT, c BYTE) PUT b IN (), c IN (s1) (NO LOG, NO KEEP ACCESS TIME)",
     change_table},
    {"CREATE TABLE t (a INT) WITH ROWIDS WITH CRCOLS WITH REF WITH NO LOG", change_table},
    {"CREATE TABLE t (a INT) USING am (x = 'y', z = '1')", change_table},
    {"CREATE TABLE t (a INT) USING am", change_table},
    // ... typed tables.
    {"CREATE TABLE t OF TYPE rt", change_table},
    {"CREATE TABLE t OF TYPE rt (PRIMARY KEY (a)) UNDER st LOCK MODE TABLE", change_table},
    // ALTER TABLE.
    {"ALTER TABLE t ADD (a INT, b CHAR(5) NOT NULL BEFORE c)", change_table},
    {"ALTER TABLE t ADD a INT DEFAULT 0", change_table},
    {"ALTER TABLE t DROP (a, b)", change_table},
    {"ALTER TABLE t DROP a", change_table},
    {"ALTER TABLE t MODIFY (a CHAR(10) NOT NULL)", change_table},
    {"ALTER TABLE t MODIFY a INT", change_table},
    {"ALTER TABLE t DROP CONSTRAINT (c1, c2)", change_table},
    {"ALTER TABLE t DROP CONSTRAINT c1", change_table},
    {"ALTER TABLE t ADD CONSTRAINT PRIMARY KEY (a) CONSTRAINT pk", change_table},
    {"ALTER TABLE t ADD CONSTRAINT (UNIQUE (a), CHECK (a > 0))", change_table},
    {"ALTER TABLE t PUT b IN (s1) (MODERATE INTEG)", change_table},
    {"ALTER TABLE t MODIFY NEXT SIZE 32", change_table},
    {"ALTER TABLE t NEXT SIZE 32, LOCK MODE (PAGE, ROW)", change_table},
    {"ALTER TABLE t MODIFY LOCK MODE (ROW)", change_table},
    {"ALTER TABLE t ADD ROWIDS, DROP ROWIDS", change_table},
    {"ALTER TABLE t ADD REF, DROP REF, ADD CRCOLS, DROP CRCOLS", change_table},
    {"ALTER TABLE t ADD TYPE rt", change_table},
    {"ALTER TABLE t DROP TYPE", change_table},
    {"ALTER TABLE t MODIFY USING am (a = 'b')", change_table},
    {"ALTER TABLE t MODIFY USING (a = 'b')", change_table},
    {"ALTER TABLE t MODIFY USING DEFAULT", change_table},
    {"ALTER TABLE t TYPE (RAW)", change_table},
    {"ALTER TABLE t TYPE (STANDARD), ADD a INT", change_table},
    // DROP and RECOVER TABLE.
    {"DROP TABLE t", change_table},
    {"DROP TABLE t CASCADE", change_table},
    {"DROP TABLE o.t RESTRICT", change_table},
    {"RECOVER TABLE t", change_table},
    // ALTER FRAGMENT.
    {"ALTER FRAGMENT ON TABLE t ADD s3", change_fragment},
    {"ALTER FRAGMENT ON TABLE t ADD a > 30 IN s4 BEFORE s1", change_fragment},
    {"ALTER FRAGMENT ON TABLE t ADD REMAINDER IN s9 AFTER s4", change_fragment},
    {"ALTER FRAGMENT ON INDEX i DROP s1", change_fragment},
    {"ALTER FRAGMENT ON TABLE t MODIFY s1 TO a < 5 IN s1, s2 TO REMAINDER IN s2",
     change_fragment},
    {"ALTER FRAGMENT ON TABLE t INIT IN s1", change_fragment},
    {"ALTER FRAGMENT ON TABLE t INIT WITH ROWIDS FRAGMENT BY ROUND ROBIN IN s1, s2",
     change_fragment},
    {"ALTER FRAGMENT ON TABLE t ATTACH t1, t2 AS REMAINDER", change_fragment},
    {"ALTER FRAGMENT ON TABLE t ATTACH t1 AS a < 5 AFTER s1", change_fragment},
    {"ALTER FRAGMENT ON TABLE t DETACH s1 t9", change_fragment},
};

// The near misses, with the token the syntax error is reported at (none at the end of the
// text).
struct change_miss {
    // The text has to go wrong at one place only, because the test compares the complete
    // diagnostic output with a single message.
    const char *text;
    // Spelled just as in the text, since the message repeats the token as written. With "" the
    // expected message has two blanks in a row between the colon and "is not allowed here."
    const char *at;
};

// The token named is the first one the parser cannot take, which may come after the actual slip.
// In "UPDATE t SET a = 1, WHERE b = 2" the stray comma lets WHERE pass as the next word, so the
// error is reported at b. For TRUNCATE with STORAGE missing there is no further token, so the
// entry is empty.
const change_miss change_misses[] = {
    {"INSERT t VALUES (1)", "t"},
    {"INSERT INTO t VALUES 1", "1"},
    {"INSERT INTO t (a,) VALUES (1)", ")"},
    {"INSERT INTO t () VALUES (1)", ")"},
    {"INSERT INTO t (a) EXECUTE f()", "f"},
    {"INSERT INTO t VALUES (1) ORDER BY a", "ORDER"},
    {"DELETE FROM t WHERE CURRENT c1", "c1"},
    {"DELETE FROM t WHERE CURRENT OF", ""},
    {"UPDATE t a = 1", "a"},
    {"UPDATE t SET a = 1, WHERE b = 2", "b"},
    {"UPDATE t SET (a, b) = 1", "1"},
    {"UPDATE t SET = 1", "="},
    {"TRUNCATE TABLE t DROP", ""},
    {"TRUNCATE t DROP STORAGE REUSE STORAGE", "REUSE"},
    {"TRUNCATE t UPDATE STATISTICS UPDATE STATISTICS", "UPDATE"},
    {"CREATE TABLE t ()", ")"},
    {"CREATE TABLE t (a INT,)", ")"},
    {"CREATE TABLE t (a INT) LOCK MODE ROWS", "ROWS"},
    {"CREATE TABLE t (a INT) PUT b IN s1", "s1"},
    {"CREATE TABLE t (b BYTE) PUT b IN (s1) (LOG, NO)", ")"},
    {"CREATE TABLE t (a INT) FRAGMENT BY ROUND ROBIN s1", "s1"},
    {"CREATE TABLE t (a INT) FRAGMENT BY EXPRESSION a < 10", ""},
    {"CREATE TABLE t (a INT REFERENCES p ON DELETE)", ")"},
    {"CREATE TABLE t (a INT, FOREIGN KEY a REFERENCES p)", "a"},
    {"CREATE TABLE t OF TYPE rt (a INT)", "a"},
    {"ALTER TABLE t ADD", ""},
    {"ALTER TABLE t MODIFY NEXT 32", "32"},
    {"ALTER TABLE t LOCK MODE ROW", "ROW"},
    {"ALTER TABLE t TYPE (TEMP)", "TEMP"},
    {"ALTER TABLE t ADD ROWIDS DROP ROWIDS", "DROP"},
    {"DROP TABLE t CASCADE RESTRICT", "RESTRICT"},
    {"RECOVER t", "t"},
    {"ALTER FRAGMENT ON VIEW v DROP s1", "VIEW"},
    {"ALTER FRAGMENT ON TABLE t DETACH s1", ""},
    {"ALTER FRAGMENT ON TABLE t ATTACH t1 AS REMAINDER BEFORE s1", "BEFORE"},
};

// Runs the whole table through one process and one fixture object, parsing each text anew. It
// checks the result code, the kind and the number of statements, but not the records behind them;
// DataChangeRecords and TableDefinitionRecords do that.
TEST_F(GrammarChange, EachFormParsesToItsKind)
{
    for (const change_case &c : change_forms) {
        SCOPED_TRACE(c.text);
        install(c.text);
        // The pointer outlives a parse, so it is reset here. Otherwise a parse that returned 0
        // without building a statement would be judged by the statement of the row before.
        p_last_stmts = nullptr;
        // ASSERT leaves the whole test, not just this row, so after a failed parse the rows below
        // are not tried. The trace text tells which row stopped it.
        ASSERT_EQ(p_sqlparse(), 0) << diagnostics();
        ASSERT_NE(p_last_stmts, nullptr);
        EXPECT_EQ(p_last_stmts->kind, c.kind);
        // The text must give exactly one statement: a form that the grammar split in two would
        // still have the right kind in the first.
        EXPECT_EQ(p_last_stmts->next, nullptr);
    }
    // Nothing in the loop clears the diagnostics, so this one check covers what the rows wrote
    // together.
    EXPECT_EQ(diagnostics(), "");
}

// Each row must fail with result 1 and with exactly one message. Failures are only EXPECTed, so
// one bad row does not hide the others.
TEST_F(GrammarChange, NearMissesAreSyntaxErrorsAtTheirToken)
{
    for (const change_miss &c : change_misses) {
        SCOPED_TRACE(c.text);
        // Needed before each row: the comparison below is with the entire output, and a message
        // left from the row before would make it fail.
        clear_diagnostics();
        install(c.text);
        EXPECT_EQ(p_sqlparse(), 1);
        // Comparing the full string checks three things at once: the token, the line number and
        // that the error is reported a single time, with no follow-up message after error
        // recovery.
        EXPECT_EQ(diagnostics(), std::string("tarnc: t.ec, line 1: error -33051: ") + c.at +
                                     " is not allowed here.\n");
    }
}

// The statement flags the options and constraints set: 2 for ROWIDS, REF and CRCOLS, lock
// modes, extent sizes and ON DELETE CASCADE; 4 for DISTINCT as a constraint, a named table
// constraint, ON DELETE CASCADE and SET (...) = (...).
struct change_flag_case {
    // Like the other tables' texts, a single statement without EXEC SQL or ';', so the flags read
    // are those of the statement under test.
    const char *text;
    int32_t set;       // bits that must be set
    int32_t clear;     // bits that must not be
};

// Bits named in neither column are not looked at. A row with 4 and 2, such as the DISTINCT one,
// wants bit 4 on and bit 2 off; a row with 2 | 4 wants both on. ADD ROWIDS followed by TYPE (RAW)
// expects bit 2 off, although WITH ROWIDS in CREATE TABLE turns it on.
const change_flag_case change_flag_cases[] = {
    {"ALTER TABLE t LOCK MODE (ROW)", 2, 0},
    {"ALTER TABLE t MODIFY NEXT SIZE 32", 2, 0},
    {"ALTER TABLE t ADD ROWIDS, TYPE (RAW)", 0, 2},
    {"CREATE TABLE t (a INT) WITH ROWIDS", 2, 0},
    {"CREATE TABLE t (a INT) WITH CRCOLS", 2, 0},
    {"CREATE TABLE t (a INT) WITH REF", 2, 0},
    {"CREATE TABLE t (a INT) WITH NO LOG", 0, 2},
    {"CREATE TABLE t (a INT) EXTENT SIZE 16", 2, 0},
    {"CREATE TABLE t (a INT) NEXT SIZE 16", 2, 0},
    {"CREATE TABLE t (a INT) LOCK MODE PAGE", 2, 0},
    {"CREATE TABLE t (a INT, FOREIGN KEY (a) REFERENCES p ON DELETE CASCADE)", 2 | 4, 0},
    {"CREATE TABLE t (a INT, FOREIGN KEY (a) REFERENCES p)", 0, 2},
    {"CREATE TABLE t (a INT, DISTINCT (a))", 4, 2},
    {"CREATE TABLE t (a INT, CHECK (a > 0) CONSTRAINT ck)", 4, 2},
    {"UPDATE t SET (a, b) = (1, 2)", 4, 0},
    {"UPDATE t SET a = 1", 0, 4},
};

// Reads only the flags word of the statement. Rows come in pairs where possible, one with the
// option and one without it, so that a flag set unconditionally is noticed too.
TEST_F(GrammarChange, OptionsAndConstraintsSetTheirStatementFlags)
{
    for (const change_flag_case &c : change_flag_cases) {
        SCOPED_TRACE(c.text);
        install(c.text);
        ASSERT_EQ(p_sqlparse(), 0) << diagnostics();
        // Compared with the mask itself rather than with zero, so that every bit asked for must be
        // on. For 2 | 4 the result has to be 6; a flags word of 2 would fail. With a mask of 0 the
        // check holds for any flags.
        EXPECT_EQ(p_last_stmts->flags & c.set, c.set);
        EXPECT_EQ(p_last_stmts->flags & c.clear, 0);
    }
    EXPECT_EQ(diagnostics(), "");
}

// Two options of one group in a PUT clause are reported once each, where the second one
// stands, and the statement is still parsed.
TEST_F(GrammarChange, PutOptionClashesAreReportedAndTheStatementParsed)
{
    // Each pair is of one group: LOG with NO LOG, two INTEG levels, two KEEP ACCESS TIME forms, or
    // two extent sizes. The last row puts LOG between the two sizes, so the clash must be found
    // even when the options are not neighbours.
    const struct {
        const char *text;
        // The last word of the second option, as the clash is noticed when that option has been
        // read completely: for EXTENT SIZE 8 it is 8, for MODERATE INTEG it is INTEG.
        const char *at;
    } cases[] = {
        {"CREATE TABLE t (b BYTE) PUT b IN (s1) (LOG, NO LOG)", "LOG"},
        {"CREATE TABLE t (b BYTE) PUT b IN (s1) (HIGH INTEG, MODERATE INTEG)", "INTEG"},
        {"CREATE TABLE t (b BYTE) PUT b IN (s1) (NO KEEP ACCESS TIME, KEEP ACCESS TIME)",
         "TIME"},
        {"ALTER TABLE t PUT b IN (s1) (EXTENT SIZE 4, LOG, EXTENT SIZE 8)", "8"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        clear_diagnostics();
        install(c.text);
        // The result is 0 although a message with an error number is written. For this clash the
        // return value alone does not tell that something was reported, unlike the syntax errors
        // above, which return 1.
        ASSERT_EQ(p_sqlparse(), 0);
        EXPECT_EQ(p_last_stmts->kind, change_table);
        EXPECT_EQ(diagnostics(), std::string("tarnc: t.ec, line 1: error -33051: ") + c.at +
                                     " is not allowed here.\n");
    }
    // Each column's options start empty: no clash across columns.
    clear_diagnostics();
    // Both LOG and NO LOG occur, but for different columns. Were the option set carried over from
    // b to c, this would be reported like the first row of the table.
    install("CREATE TABLE t (b BYTE, c TEXT) PUT b IN (s1) (LOG), c IN (s2) (NO LOG)");
    ASSERT_EQ(p_sqlparse(), 0);
    EXPECT_EQ(diagnostics(), "");
}

// INSERT, UPDATE, DELETE and TRUNCATE hand on their records: forms, targets, column lists,
// cursor names and options.
TEST_F(GrammarChange, DataChangeRecords)
{
    // Parses one text and returns the body of its statement untyped. The caller's cast must fit
    // the statement written, because the kind is not checked here. Each block finishes reading one
    // record before it has the next text parsed.
    const auto parsed = [this](const char *text) -> const void * {
        install(text);
        if (p_sqlparse() != 0 || p_last_stmts == nullptr) {
            // ADD_FAILURE with a null result stands in for ASSERT, which needs a function
            // returning void. The caller's own ASSERT_NE then ends the test before the null is
            // used.
            ADD_FAILURE() << text << ": " << diagnostics();
            return nullptr;
        }
        return p_last_stmts->body;
    };
    {
        SCOPED_TRACE("TABLE(a, b) as the table named table");
        // With no table name in the text, the word TABLE itself serves as the name and is stored
        // in lower case, while a and b become the insert's column list.
        const auto *i =
            static_cast<const p_insert *>(parsed("INSERT INTO TABLE(a, b) VALUES (1, 2)"));
        ASSERT_NE(i, nullptr);
        EXPECT_EQ(i->form, P_INS_VALUES);
        ASSERT_NE(i->table, nullptr);
        EXPECT_EQ(i->table->kind, 1);
        EXPECT_STREQ(i->table->name->text, "table");
        // An ASSERT, because the next lines follow the chain to its second node, which must exist.
        ASSERT_EQ(p_colref_count(i->columns), 2);
        EXPECT_STREQ(i->columns->column->text, "a");
        EXPECT_STREQ(i->columns->next->column->text, "b");
        // The source pointer is untyped, and what it points to depends on the form. For
        // P_INS_VALUES it is the chain of value expressions, here 1 and 2; under the other forms
        // this cast would be wrong.
        EXPECT_EQ(p_expr_count(static_cast<const p_expr *>(i->source)), 2);
    }
    {
        SCOPED_TRACE("a query source with a column list");
        const auto *i = static_cast<const p_insert *>(parsed("INSERT INTO t (a) SELECT b FROM u"));
        ASSERT_NE(i, nullptr);
        EXPECT_EQ(i->form, P_INS_SELECT);
        EXPECT_STREQ(i->table->name->text, "t");
        EXPECT_EQ(p_colref_count(i->columns), 1);
        // Only its presence is checked: for P_INS_SELECT the source is not a chain of expressions,
        // so p_expr_count must not be used on it.
        EXPECT_NE(i->source, nullptr);
        EXPECT_EQ(i->at, nullptr);
    }
    {
        SCOPED_TRACE("a routine source");
        const auto *i =
            static_cast<const p_insert *>(parsed("INSERT INTO t EXECUTE FUNCTION f(1)"));
        ASSERT_NE(i, nullptr);
        EXPECT_EQ(i->form, P_INS_EXECUTE);
        // A routine as the source also sets statement flag 4, the bit that multi-column SET and
        // some constraints use.
        EXPECT_EQ(p_last_stmts->flags & 4, 4);
    }
    {
        SCOPED_TRACE("a unary minus in VALUES");
        const auto *i = static_cast<const p_insert *>(parsed("INSERT INTO t VALUES (-5, 7)"));
        ASSERT_NE(i, nullptr);
        const auto *v = static_cast<const p_expr *>(i->source);
        ASSERT_EQ(p_expr_count(v), 2);
        // The minus is kept as an expression of its own in front of the literal, so -5 has kind 23
        // while 7 is a plain P_EX_VALUE. The count is still 2, as the sign does not add a link to
        // the chain of values.
        EXPECT_EQ(v->kind, 23);
        EXPECT_EQ(v->next->kind, P_EX_VALUE);
    }
    {
        SCOPED_TRACE("DELETE ... WHERE CURRENT OF, the cursor name folded");
        const auto *d =
            static_cast<const p_delete *>(parsed("DELETE FROM t WHERE CURRENT OF Cur1"));
        ASSERT_NE(d, nullptr);
        // The form says how to read the where pointer. With P_CHG_CURRENT it is the p_name of the
        // cursor, with P_CHG_SEARCHED it is the condition, so code has to look at the form before
        // casting.
        EXPECT_EQ(d->form, P_CHG_CURRENT);
        EXPECT_STREQ(static_cast<const p_name *>(d->where)->text, "cur1");
    }
    {
        SCOPED_TRACE("DELETE FROM ONLY(t) WHERE ...");
        const auto *d =
            static_cast<const p_delete *>(parsed("DELETE FROM ONLY(t) WHERE a = 1"));
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->form, P_CHG_SEARCHED);
        // ONLY is recorded on the table reference, not on the statement. The mask leaves the
        // reference's other option bits out of the comparison.
        EXPECT_EQ(d->table->options & 1, 1);
        EXPECT_NE(d->where, nullptr);
    }
    {
        SCOPED_TRACE("UPDATE with a derived column list and both SET forms");
        // One text covers all three kinds of SET item, so the chain has three links in the order
        // written: a alone, then (b, c), then the star. The list (x, y) right after the table name
        // belongs to the table, not to SET.
        const auto *u = static_cast<const p_update *>(
            parsed("UPDATE t (x, y) SET a = 1, (b, c) = (2, 3), * = (4) WHERE d = 5"));
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(u->form, P_CHG_SEARCHED);
        EXPECT_EQ(p_colref_count(u->table->columns), 2);
        ASSERT_EQ(p_chain_count(u->set), 3);
        // The target is itself a chain of column references; a second link proves that (b, c) was
        // kept as one item rather than split into two assignments.
        EXPECT_EQ(static_cast<const p_colref *>(u->set->next->target)->next != nullptr, true);
        // The two values 2 and 3 hang on the same item as their two columns, as a chain of the
        // same length.
        EXPECT_EQ(p_expr_count(static_cast<const p_expr *>(u->set->next->source)), 2);
        // The star is stored as a column reference too, told apart from a named column by its
        // kind, 3.
        EXPECT_EQ(static_cast<const p_colref *>(u->set->next->next->target)->kind, 3);
        EXPECT_EQ(p_last_stmts->flags & 4, 4);
    }
    {
        SCOPED_TRACE("UPDATE ... FROM ... WHERE CURRENT OF keeps the cursor name");
        const auto *u = static_cast<const p_update *>(
            parsed("UPDATE t SET a = 1 FROM u WHERE CURRENT OF Cur1"));
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(u->form, P_CHG_CURRENT);
        // The capital is kept here, whereas the DELETE above stores the same cursor name as cur1.
        // Code that compares cursor names from these records has to allow for both spellings.
        EXPECT_STREQ(static_cast<const p_name *>(u->where)->text, "Cur1");
    }
    {
        SCOPED_TRACE("on a cursor's position the directives are cut to the first, code 5");
        // Both statements are tried, with three and with two directives, since each has a record
        // type and a directives field of its own.
        for (const char *text : {"DELETE {+ FULL(t) INDEX(t i) ORDERED} FROM t WHERE CURRENT OF c",
                                 "UPDATE {+ FULL(t) ORDERED} t SET a = 1 WHERE CURRENT OF c"}) {
            SCOPED_TRACE(text);
            install(text);
            ASSERT_EQ(p_sqlparse(), 0) << diagnostics();
            ASSERT_NE(p_last_stmts, nullptr);
            // The field sits in two unrelated records, so the statement's kind decides which cast
            // is valid. Another kind added to the list above would need a branch of its own here.
            const void *dirs = p_last_stmts->kind == change_delete
                                   ? static_cast<const p_delete *>(p_last_stmts->body)->directives
                                   : static_cast<const p_update *>(p_last_stmts->body)->directives;
            const auto *d = static_cast<const struct p_directive *>(dirs);
            ASSERT_NE(d, nullptr);
            // Code 5 is not what FULL gets by itself: the searched DELETE below starts with the
            // same FULL(t) and must have another code. The cursor form therefore changes the node
            // it keeps as well as dropping the rest.
            EXPECT_EQ(d->code, 5);
            EXPECT_EQ(d->next, nullptr);
        }
        // A searched statement keeps them all, as written.
        const auto *d = static_cast<const p_delete *>(
            parsed("DELETE {+ FULL(t) ORDERED} FROM t WHERE a = 1"));
        ASSERT_NE(d, nullptr);
        const auto *first = static_cast<const struct p_directive *>(d->directives);
        ASSERT_NE(first, nullptr);
        EXPECT_NE(first->code, 5);
        // Together with the next check this fixes the length at two, one node for FULL and one for
        // ORDERED.
        ASSERT_NE(first->next, nullptr);
        EXPECT_EQ(first->next->next, nullptr);
    }
    {
        SCOPED_TRACE("TRUNCATE ONLY with both options");
        const auto *t = static_cast<const p_table_stmt *>(
            parsed("TRUNCATE TABLE ONLY(t) DROP STORAGE UPDATE STATISTICS"));
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->operation, P_TAB_TRUNCATE);
        // Compared as a whole, so the value must be 13 with no further bit on. REUSE STORAGE alone
        // gives 2, which is not part of 13, so the two storage options stay distinguishable.
        EXPECT_EQ(t->options, 8 | 1 | 4);
        const auto *plain = static_cast<const p_table_stmt *>(parsed("TRUNCATE t REUSE STORAGE"));
        ASSERT_NE(plain, nullptr);
        EXPECT_EQ(plain->options, 2);
    }
    EXPECT_EQ(diagnostics(), "");
}

// What the data-change rules refuse: -201 once (the message names the token being read).
TEST_F(GrammarChange, DataChangeSemanticErrors)
{
    // These texts follow the shape of the grammar but break a rule on top of it: ONLY together
    // with a cursor position, a second column list after TABLE(a, b), and a minus before a string.
    // The second list is refused at its closing parenthesis, when it has been read.
    const change_miss cases[] = {
        {"DELETE FROM ONLY(t) WHERE CURRENT OF c1", "c1"},
        {"UPDATE ONLY(t) SET a = 1 WHERE CURRENT OF c1", "c1"},
        {"INSERT INTO TABLE(a, b) (c) VALUES (1)", ")"},
        {"CREATE TABLE t (a CHAR(5) DEFAULT -'x')", "'x'"},
    };
    for (const change_miss &c : cases) {
        SCOPED_TRACE(c.text);
        clear_diagnostics();
        install(c.text);
        // A broken rule ends the parse with 1 and the usual message, so a caller cannot tell it
        // from a plain syntax error.
        EXPECT_EQ(p_sqlparse(), 1);
        EXPECT_EQ(diagnostics(), std::string("tarnc: t.ec, line 1: error -33051: ") + c.at +
                                     " is not allowed here.\n");
    }
    // A default written -5 negates the literal.
    clear_diagnostics();
    // The counterpart of the last row above: the same sign is accepted when a number follows it
    // instead of a string.
    install("CREATE TABLE t (a INT DEFAULT -5)");
    EXPECT_EQ(p_sqlparse(), 0);
    EXPECT_EQ(diagnostics(), "");
}

// CREATE and ALTER TABLE hand on their items, storage, PUT lists and options.
TEST_F(GrammarChange, TableDefinitionRecords)
{
    // Works like the helper in DataChangeRecords but returns the record already cast. It may be
    // used only for texts on tables; ALTER FRAGMENT has another record type, so its block parses
    // by hand.
    const auto table = [this](const char *text) -> const p_table_stmt * {
        install(text);
        if (p_sqlparse() != 0 || p_last_stmts == nullptr) {
            ADD_FAILURE() << text << ": " << diagnostics();
            return nullptr;
        }
        return static_cast<const p_table_stmt *>(p_last_stmts->body);
    };
    // An item's payload depends on its kind: a p_coldef for a column, a p_constr for a constraint.
    // Call this on constraint items only, as nothing here checks the kind.
    const auto constr = [](const p_tabitem *item) {
        return static_cast<const p_constr *>(item->payload);
    };
    {
        SCOPED_TRACE("NOT NULL UNIQUE: the column and two constraints keyed by it");
        const p_table_stmt *t = table("CREATE TABLE t (a INT NOT NULL UNIQUE)");
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->operation, P_TAB_CREATE);
        EXPECT_EQ(p_last_stmts->flags & 4, 4);   // outside CREATE SCHEMA
        const p_tabitem *col = t->items;
        // Constraints written on a column become items of their own behind it, in the order
        // written. One column with NOT NULL and UNIQUE thus makes three links, not one.
        ASSERT_EQ(p_chain_count(col), 3);
        EXPECT_EQ(col->kind, P_ITEM_COLUMN);
        EXPECT_EQ(col->operation, P_ITEM_ADD);
        const auto *def = static_cast<const p_coldef *>(col->payload);
        EXPECT_STREQ(def->column->text, "a");
        EXPECT_EQ(def->flags & 8, 8);
        const p_tabitem *nn = col->next;
        const p_tabitem *uq = nn->next;
        EXPECT_EQ(nn->kind, P_ITEM_NOTNULL);
        EXPECT_EQ(uq->kind, P_ITEM_UNIQUE);
        for (const p_tabitem *c : {nn, uq}) {
            EXPECT_EQ(c->operation, P_ITEM_ADD);
            // A column constraint names no columns itself, so the parser fills the key with the
            // column it stands on. Later code can then treat it like a table constraint with a
            // list of one.
            ASSERT_NE(constr(c)->key, nullptr);
            EXPECT_STREQ(static_cast<const p_colref *>(constr(c)->key)->column->text, "a");
            // The text gives no mode; a constraint without one counts as enabled.
            EXPECT_EQ(constr(c)->mode, P_MODE_ENABLED);
        }
    }
    {
        SCOPED_TRACE("a column's REFERENCES with ON DELETE CASCADE");
        const p_table_stmt *t = table("CREATE TABLE t (a INT REFERENCES p ON DELETE CASCADE)");
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(p_chain_count(t->items), 2);
        const p_tabitem *r = t->items->next;
        EXPECT_EQ(r->kind, P_ITEM_FOREIGN);
        // For a foreign key the two pointers have other roles than for UNIQUE: key is the table
        // referred to and second holds the referring columns. Casting key to p_colref, as in the
        // block above, would be wrong here.
        EXPECT_STREQ(static_cast<const p_tabref *>(constr(r)->key)->name->text, "p");
        EXPECT_STREQ(static_cast<const p_colref *>(constr(r)->second)->column->text, "a");
        EXPECT_EQ(constr(r)->delete_rule, P_DELRULE_CASCADE);
        // The value 6 is 2 | 4, and both bits have to be on.
        EXPECT_EQ(p_last_stmts->flags & 6, 6);
    }
    {
        SCOPED_TRACE("table constraints, storage, PUT and options");
        const p_table_stmt *t = table(
            "CREATE TEMP TABLE t (a INT, b BYTE, PRIMARY KEY (a) CONSTRAINT pk DISABLED, "
            "CHECK (a > 0)) WITH CRCOLS FRAGMENT BY EXPRESSION a < 10 IN S1, REMAINDER IN s2 "
            "PUT b IN (s3, s4) (EXTENT SIZE 8) EXTENT SIZE 16 NEXT SIZE 32 LOCK MODE ROW");
        ASSERT_NE(t, nullptr);
        // An exact comparison, 16 + 32768 + 8 = 32792, for TEMP, CRCOLS and LOCK MODE ROW. Extent
        // sizes, PUT and the fragments are kept in fields of their own and add no bit here.
        EXPECT_EQ(t->options, 16 | 32768 | 8);
        // Two columns and two table constraints. The columns carry no constraints of their own and
        // so add one link each, which makes the primary key the third.
        ASSERT_EQ(p_chain_count(t->items), 4);
        const p_tabitem *pk = t->items->next->next;
        EXPECT_EQ(pk->kind, P_ITEM_PRIMARY);
        EXPECT_EQ(constr(pk)->mode, P_MODE_DISABLED);
        EXPECT_STREQ(constr(pk)->name->name->text, "pk");
        EXPECT_EQ(pk->next->kind, P_ITEM_CHECK);
        // A CHECK has no key columns: its condition is in second and key stays null, so code
        // walking constraints must not follow key without looking at the kind.
        EXPECT_EQ(constr(pk->next)->key, nullptr);
        EXPECT_NE(constr(pk->next)->second, nullptr);
        ASSERT_NE(t->storage, nullptr);
        EXPECT_EQ(t->storage->kind, P_STORE_EXPRESSION);
        ASSERT_EQ(p_chain_count(t->storage->fragments), 2);
        EXPECT_EQ(t->storage->fragments->kind, P_FRAG_PLAIN);
        // Written S1 in the text; space names are stored in lower case.
        EXPECT_STREQ(t->storage->fragments->space->text, "s1");
        EXPECT_NE(t->storage->fragments->condition, nullptr);
        EXPECT_EQ(t->storage->fragments->next->kind, P_FRAG_REMAINDER);
        ASSERT_NE(t->put, nullptr);
        EXPECT_STREQ(t->put->column->text, "b");
        // The PUT clause's own extent size. It must not be mixed up with the table's sizes 16 and
        // 32 checked below, which is why the text uses three different numbers.
        EXPECT_EQ(t->put->extent, 8);
        EXPECT_EQ(p_chain_count(t->put->spaces), 2);
        EXPECT_EQ(t->first_extent, 16);
        EXPECT_EQ(t->next_extent, 32);
    }
    {
        SCOPED_TRACE("IN a space and round robin");
        const p_table_stmt *in = table("CREATE TABLE t (a INT) IN DbS1");
        ASSERT_NE(in, nullptr);
        ASSERT_NE(in->storage, nullptr);
        EXPECT_EQ(in->storage->kind, P_STORE_IN);
        // The space of a plain IN clause is folded to lower case like those of fragments, but it
        // is held in the storage record itself, not in a chain.
        EXPECT_STREQ(in->storage->space->text, "dbs1");
        const p_table_stmt *rr = table("CREATE TABLE t (a INT) FRAGMENT BY ROUND ROBIN IN s1, s2");
        ASSERT_NE(rr, nullptr);
        EXPECT_EQ(rr->storage->kind, P_STORE_ROUND_ROBIN);
        EXPECT_EQ(p_chain_count(rr->storage->fragments), 2);
    }
    {
        SCOPED_TRACE("ALTER TABLE options without items");
        const p_table_stmt *t = table("ALTER TABLE t ADD ROWIDS, DROP ROWIDS");
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->operation, P_TAB_ALTER);
        EXPECT_EQ(t->items, nullptr);
        // Two opposite clauses leave one single bit, 256, rather than one bit for each. The items
        // stay null, because ROWIDS is an option and not a column.
        EXPECT_EQ(t->options, 256);
        const p_table_stmt *n = table("ALTER TABLE t MODIFY NEXT SIZE 32");
        ASSERT_NE(n, nullptr);
        // The new size goes to the field that CREATE TABLE uses for NEXT SIZE. No item is made for
        // it, so an ALTER with an empty item chain can still have work to do.
        EXPECT_EQ(n->next_extent, 32);
        EXPECT_EQ(n->items, nullptr);
        const p_table_stmt *c = table("ALTER TABLE t ADD CRCOLS, ADD REF, LOCK MODE (PAGE, ROW)");
        ASSERT_NE(c, nullptr);
        // The sum is 33804. Both 32768 and 8 were also on for CREATE TABLE with CRCOLS and LOCK
        // MODE ROW; the lock mode part 12 is 8 | 4, so the two modes in the list are kept side by
        // side.
        EXPECT_EQ(c->options, 32768 | 1024 | 12);
    }
    {
        SCOPED_TRACE("ALTER TABLE MODIFY: the column modified, its NOT NULL added");
        const p_table_stmt *t = table("ALTER TABLE t MODIFY (a CHAR(10) NOT NULL), DROP (b, c)");
        ASSERT_NE(t, nullptr);
        // The clauses of one ALTER share a single chain: a, its NOT NULL, then b and c from the
        // DROP list, four links in the order written.
        ASSERT_EQ(p_chain_count(t->items), 4);
        EXPECT_EQ(t->items->operation, P_ITEM_MODIFY);
        EXPECT_EQ(t->items->next->kind, P_ITEM_NOTNULL);
        // Only the column is modified. Its constraint is a new one, so its operation is ADD even
        // inside MODIFY.
        EXPECT_EQ(t->items->next->operation, P_ITEM_ADD);
        EXPECT_EQ(t->items->next->next->operation, P_ITEM_DROP);
        EXPECT_EQ(t->items->next->next->kind, P_ITEM_COLUMN);
    }
    {
        SCOPED_TRACE("ALTER TABLE DROP CONSTRAINT: names only");
        const p_table_stmt *t = table("ALTER TABLE t DROP CONSTRAINT (c1, c2)");
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(p_chain_count(t->items), 2);
        // DROP CONSTRAINT gives no type, yet the item has to have a kind, and it is P_ITEM_UNIQUE.
        // On a dropped constraint the kind therefore says nothing about what sort it is; only the
        // name counts.
        EXPECT_EQ(t->items->kind, P_ITEM_UNIQUE);
        EXPECT_EQ(t->items->operation, P_ITEM_DROP);
        EXPECT_STREQ(constr(t->items)->name->name->text, "c1");
        EXPECT_EQ(constr(t->items)->key, nullptr);
    }
    {
        SCOPED_TRACE("ALTER FRAGMENT INIT with a storage clause");
        install("ALTER FRAGMENT ON TABLE t INIT IN s1");
        ASSERT_EQ(p_sqlparse(), 0) << diagnostics();
        const auto *a = static_cast<const p_alter_frag *>(p_last_stmts->body);
        ASSERT_NE(a, nullptr);
        // The first operation is a record of the clause, the second the code inside it. That code
        // decides the type behind subject: a p_fragspec for INIT, a p_attach_node for ATTACH.
        EXPECT_EQ(a->operation->operation, P_FOP_INIT);
        EXPECT_EQ(static_cast<const p_fragspec *>(a->operation->subject)->kind, P_STORE_IN);
    }
    EXPECT_EQ(diagnostics(), "");
}

// What the table-definition rules refuse: -201 once (the message names the token being
// read); and a PUT clash that is reported while the statement is still built.
TEST_F(GrammarChange, TableDefinitionSemanticErrors)
{
    // Each row breaks one rule: a position in CREATE, a constraint name with a database, INIT with
    // options but no storage clause, a space name with an owner, and a delimited option name with
    // a capital. No token is listed, since the test checks only the error number and the number of
    // messages.
    const char *const refused[] = {
        "CREATE TABLE t (a INT BEFORE b)",
        "CREATE TABLE t (a INT UNIQUE CONSTRAINT db:c1)",
        "ALTER FRAGMENT ON TABLE t INIT WITH ROWIDS",
        "CREATE TABLE t (a INT) FRAGMENT BY EXPRESSION a < 1 IN s1, a IN o.s2",
        "CREATE TABLE t (a INT) USING am (\"Opt\" = 'x')",
    };
    // Double quotes delimit identifiers here, so that the option name above is one; the
    // same statement with a plain name is accepted.
    lex_modes delimited;
    // Set for every row, though only the last needs it; the others contain no double quotes and
    // read the same either way.
    delimited.delimident = true;
    for (const char *text : refused) {
        SCOPED_TRACE(text);
        clear_diagnostics();
        install(text, delimited);
        EXPECT_EQ(p_sqlparse(), 1);
        const std::string d = diagnostics();
        EXPECT_NE(d.find("error -33051"), std::string::npos) << d;
        // Each message ends its line, so one newline means one message, whatever token it names.
        EXPECT_EQ(std::count(d.begin(), d.end(), '\n'), 1) << d;
    }
    // Shows that the quotes make the difference: Opt without them is accepted in the same lexer
    // mode.
    install("CREATE TABLE t (a INT) USING am (Opt = 'x')", delimited);
    EXPECT_EQ(p_sqlparse(), 0) << diagnostics();
    clear_diagnostics();
    install("CREATE TABLE t (b BYTE) PUT b IN (s1) (LOG, NO LOG)");
    ASSERT_EQ(p_sqlparse(), 0);
    const auto *t = static_cast<const p_table_stmt *>(p_last_stmts->body);
    ASSERT_NE(t->put, nullptr);
    // Both bits remain set after the clash; the second option is reported but not thrown away.
    // Code that reads this field can therefore meet LOG and NO LOG together.
    EXPECT_EQ(t->put->options, P_PUT_LOG | P_PUT_NO_LOG);
    // No EXTENT SIZE was written, and -1 marks that, so a size that was given cannot be taken for
    // a missing one by testing against 0.
    EXPECT_EQ(t->put->extent, -1);
}

// DROP and RECOVER TABLE and ALTER FRAGMENT hand on their records with the operation codes
// and options of what was written.
TEST_F(GrammarChange, DropRecoverAndAlterFragmentRecords)
{
    const struct {
        const char *text;
        int operation;
        // Compared as a whole. RESTRICT and CASCADE have a bit each, and a DROP with neither word
        // gives 0, so what was left out can be told from what was written.
        int32_t options;
    } tables[] = {
        {"DROP TABLE t", P_TAB_DROP, 0},
        {"DROP TABLE t RESTRICT", P_TAB_DROP, 65536},
        {"DROP TABLE t CASCADE", P_TAB_DROP, 131072},
        {"RECOVER TABLE t", P_TAB_RECOVER, 0},
    };
    for (const auto &c : tables) {
        SCOPED_TRACE(c.text);
        install(c.text);
        ASSERT_EQ(p_sqlparse(), 0) << diagnostics();
        const auto *t = static_cast<const p_table_stmt *>(p_last_stmts->body);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->operation, c.operation);
        EXPECT_EQ(t->options, c.options);
        EXPECT_NE(t->table, nullptr);
    }
    const struct {
        const char *text;
        int object_kind;
        int operation;
        // For example -2 stands for two nodes, the last of them AS REMAINDER; 1 for one node with
        // a condition; 0 for a clause other than ATTACH, whose subject is not examined.
        int attached;   // ATTACH: the nodes, the last one AS REMAINDER when negative
    } fragments[] = {
        {"ALTER FRAGMENT ON TABLE t ADD s3", P_AFRAG_TABLE, P_FOP_ADD, 0},
        {"ALTER FRAGMENT ON INDEX i ADD a > 1 IN s4", P_AFRAG_INDEX, P_FOP_ADD, 0},
        {"ALTER FRAGMENT ON TABLE t MODIFY s1 TO REMAINDER IN s2", P_AFRAG_TABLE, P_FOP_MODIFY,
         0},
        {"ALTER FRAGMENT ON TABLE t ATTACH t1, t2 AS REMAINDER", P_AFRAG_TABLE, P_FOP_ATTACH,
         -2},
        {"ALTER FRAGMENT ON INDEX i ATTACH t1 AS a < 5", P_AFRAG_INDEX, P_FOP_ATTACH, 1},
    };
    for (const auto &c : fragments) {
        SCOPED_TRACE(c.text);
        install(c.text);
        ASSERT_EQ(p_sqlparse(), 0) << diagnostics();
        const auto *a = static_cast<const p_alter_frag *>(p_last_stmts->body);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->object_kind, c.object_kind);
        EXPECT_NE(a->object, nullptr);
        ASSERT_NE(a->operation, nullptr);
        EXPECT_EQ(a->operation->operation, c.operation);
        // Holds for the operations listed, ADD, MODIFY and ATTACH. A row for an operation that
        // fills this pointer would need a column of its own in the table.
        EXPECT_EQ(a->operation->second, nullptr);
        // Must come before the cast: only ATTACH has a chain of p_attach_node as its subject.
        if (c.attached == 0)
            continue;
        const auto *n = static_cast<const p_attach_node *>(a->operation->subject);
        const int count = c.attached < 0 ? -c.attached : c.attached;
        ASSERT_EQ(p_chain_count(n), count);
        // Stops at the last node instead of running past it. With a count of 2 it checks t1 and
        // moves on once, leaving n at t2; with a count of 1 it does nothing. The count asserted
        // above guarantees that each next exists.
        for (int k = 1; k < count; ++k, n = n->next)
            EXPECT_EQ(n->kind, 0);
        EXPECT_EQ(n->kind, c.attached < 0 ? 1 : 0);
        // AS REMAINDER is expressed by the kind alone and has no condition, while AS a < 5 keeps
        // kind 0 and carries one.
        EXPECT_EQ(n->condition != nullptr, c.attached > 0);
        // None of the texts has BEFORE or AFTER, so no position is recorded.
        EXPECT_EQ(n->position, nullptr);
    }
}

// A directive comment after UPDATE or DELETE is read as directives, which the server text
// keeps; after ON DELETE of a constraint the lexer's arming for DELETE is taken back, so that
// such a comment there is an ordinary comment, left out of the server text.
TEST_F(GrammarChange, DirectivesAfterUpdateAndDeleteOnly)
{
    const struct {
        const char *text;
        // Whether the word ORDERED, which stands nowhere else in the texts, must be found in the
        // server text. The third row has its comment at the end of an UPDATE: following the verb
        // directly is what counts, not the statement's kind.
        bool kept;
    } cases[] = {
        {"UPDATE /*+ ORDERED */ t SET a = 1", true},
        {"DELETE /*+ ORDERED */ FROM t", true},
        {"UPDATE t SET a = 1 /*+ ORDERED */", false},
        {"CREATE TABLE t (a INT REFERENCES p ON DELETE /*+ ORDERED */ CASCADE)", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        install(c.text);
        ASSERT_EQ(p_sqlparse(), 0) << diagnostics();
        // A std::string must not be built from a null pointer, so a statement without a server
        // text counts as an empty one.
        const std::string srv = p_stmt_text() != nullptr ? p_stmt_text() : "";
        // Compares two truth values, so the row fails both when a directive is lost and when an
        // ordinary comment slips through.
        EXPECT_EQ(srv.find("ORDERED") != std::string::npos, c.kept) << srv;
    }
}

// TARNC_DUMP=tree of the fixtures in change_tree/ against their golden files; the lines of
// the statements between the ones of the fixture are left out.
class GrammarChangeTree : public ::testing::TestWithParam<const char *> {};

TEST_P(GrammarChangeTree, TreeDumpMatchesItsGoldenFile)
{
    namespace fs = std::filesystem;
    // The build defines only the path of another fixture directory; change_tree/ is reached as its
    // neighbour and has to stay beside it.
    const fs::path fixtures = fs::path(TARNC_PASS2_FIXTURES).parent_path() / "change_tree";
    const std::string name = GetParam();
    kit_test::scratch_dir dir;
    // The golden file is only read here. The rewriting with TARNC_GOLDEN_UPDATE that the session
    // tree tests have is not part of this test, so a wanted change of the dump means changing the
    // .tree file itself.
    EXPECT_EQ(tree_dump_of(fixtures, name, dir.path()),
              kit_test::slurp(fixtures / (name + ".tree")));
}

// Each name needs its .tree file in change_tree/ next to the source fixture of that name.
INSTANTIATE_TEST_SUITE_P(Fixtures, GrammarChangeTree, ::testing::Values("change", "tables"));

} // namespace

namespace {

// The server texts of the data-changing statements and table definitions: the tokens as
// written, a blank before each, host variables as markers, directives kept.
TEST_F(GrammarChange, ServerTexts)
{
    // Keywords and names keep the case they were written in, while spacing is made uniform. Since
    // each token gets a blank in front, -2 becomes "- 2", t.a style punctuation is no exception
    // for parentheses and commas, and every expected text begins with a blank.
    const struct {
        const char *text;
        // The blanks count, also the doubled ones inside the directive comment, where each
        // directive is set off by one more than a token gets.
        const char *srv;
    } cases[] = {
        {"INSERT INTO t (a, b) VALUES (:x, -2)", " INSERT INTO t ( a , b ) VALUES ( ? , - 2 )"},
        {"INSERT INTO TABLE(a, b) VALUES (1, 2)", " INSERT INTO TABLE ( a , b ) VALUES ( 1 , 2 )"},
        {"INSERT INTO t EXECUTE FUNCTION f(:x, 'y')",
         " INSERT INTO t EXECUTE FUNCTION f ( ? , 'y' )"},
        {"UPDATE t SET (a, b) = (1, :y) WHERE c = :z",
         " UPDATE t SET ( a , b ) = ( 1 , ? ) WHERE c = ?"},
        {"UPDATE t SET * = (1, 2)", " UPDATE t SET * = ( 1 , 2 )"},
        {"DELETE FROM ONLY(t) WHERE a = :k", " DELETE FROM ONLY ( t ) WHERE a = ?"},
        {"DELETE {+ FULL(t) ORDERED} FROM t WHERE CURRENT OF c1",
         " DELETE {+  FULL ( t )  ORDERED } FROM t WHERE CURRENT OF c1"},
        {"TRUNCATE TABLE ONLY(t) DROP STORAGE", " TRUNCATE TABLE ONLY ( t ) DROP STORAGE"},
        {"CREATE TABLE t (a INT NOT NULL UNIQUE, b CHAR(10) DEFAULT 'x', c INT DEFAULT -5)",
         " CREATE TABLE t ( a INT NOT NULL UNIQUE , b CHAR ( 10 ) DEFAULT 'x' , c INT DEFAULT - 5 )"},
        {"CREATE TABLE c (k INT REFERENCES p (k) ON DELETE CASCADE) LOCK MODE ROW",
         " CREATE TABLE c ( k INT REFERENCES p ( k ) ON DELETE CASCADE ) LOCK MODE ROW"},
        {"ALTER TABLE t ADD ROWIDS", " ALTER TABLE t ADD ROWIDS"},
        {"ALTER TABLE t MODIFY NEXT SIZE 32", " ALTER TABLE t MODIFY NEXT SIZE 32"},
        {"ALTER TABLE t MODIFY (a CHAR(10) NOT NULL)",
         " ALTER TABLE t MODIFY ( a CHAR ( 10 ) NOT NULL )"},
        {"CREATE TABLE t (a INT) FRAGMENT BY EXPRESSION a < 10 IN d1, REMAINDER IN d2",
         " CREATE TABLE t ( a INT ) FRAGMENT BY EXPRESSION a < 10 IN d1 , REMAINDER IN d2"},
        {"ALTER FRAGMENT ON TABLE t INIT IN d1", " ALTER FRAGMENT ON TABLE t INIT IN d1"},
        {"CREATE TABLE t (a INT) WITH CRCOLS", " CREATE TABLE t ( a INT ) WITH CRCOLS"},
        {"DROP TABLE t CASCADE", " DROP TABLE t CASCADE"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        install(c.text);
        ASSERT_EQ(p_sqlparse(), 0) << diagnostics();
        // An exact match: this is the text meant for the server, so a missing blank or an extra
        // token matters.
        EXPECT_STREQ(p_stmt_text(), c.srv);
    }
}

// In a program (the checks register the cursors), WHERE CURRENT OF names the cursor by its registered name: under -local the
// file's prefix and the name, as its DECLARE gave it to the server; a cursor the source does
// not declare keeps the name as written.
TEST(GrammarChangeProgram, CurrentOfNamesTheRegisteredCursor)
{
    const struct {
        // The program's arguments, with the file name last. The file is called c.ec so that the
        // prefix seen under -local is c_.
        std::vector<std::string> args;
        const char *del;
        // The same in both runs: other is never declared in the source, so -local puts no prefix
        // before it.
        const char *upd;
    } cases[] = {
        {{"c.ec"}, "srvtext 4:  delete from t where current of Cur1;\n",
         "srvtext 5:  update t set a = 1 where current of other;\n"},
        {{"-local", "c.ec"}, "srvtext 4:  delete from t where current of c_Cur1;\n",
         "srvtext 5:  update t set a = 1 where current of other;\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.front());
        kit_test::scratch_dir dir;
        {
            // The inner braces end the stream's life before the program runs, so the file is
            // closed and completely written when it is read.
            std::ofstream src(dir.path() / "c.ec");
            src << "void f(void)\n{\n"
                   "    EXEC SQL declare Cur1 cursor for select a from t for update;\n"
                   "    EXEC SQL delete from t where current of Cur1;\n"
                   "    EXEC SQL update t set a = 1 where current of other;\n"
                   "}\n";
        }
        // Runs the full program rather than the parser alone, because the name to use depends on
        // the DECLARE that was handled earlier in the same source.
        const tarnc_test::run_result r =
            tarnc_test::run_tarnc(c.args, {{"TARNC_DUMP", "srvtext"}}, dir.path(),
                                  TARNC_CHECKED_PROGRAM);
        ASSERT_EQ(r.status, 0) << r.err;
        // Searches for the one line instead of comparing the whole output, which may hold the
        // texts of other statements too.
        EXPECT_NE(r.out.find(c.del), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c.upd), std::string::npos) << r.out;
    }
}

} // namespace
