// The statement grammar of databases, sessions and administration, of routines and their
// bodies, and of the extension statements: every statement parses to the p_stmt kind of its
// family (the extension statements to a plain statement passed on as text), and the
// near-misses end with one -201.  A routine body's END closes its construct, also where a
// statement beginning with END could start.
#include "parse_tables.h"
#include "parse_tree.h"
#include "session_nodes.h"
#include "sql_lex_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace tarnc_test;

// Fixture shared by every test here. It adds one helper to the lexer fixture: parse() runs the
// parser over a single text and separates that run's diagnostics from those of earlier runs.
// Results are read afterwards from the parser's own variables, p_last_stmts above all, so a test
// has to look at them before it parses the next text.
class SessionGrammar : public SqlLexOutput {
protected:
    void SetUp() override
    {
        SqlLexOutput::SetUp();
    }

    // Parses text alone: the parser's result, and what was reported.
    int parse(const std::string &text, std::string *reported)
    {
        // Installing the text comes first, because p_sqlparse() takes no argument and reads
        // whatever input was installed last. This form leaves the lexer modes at install()'s
        // defaults; a test that needs other modes has to call install() and p_sqlparse() itself.
        install(text);
        std::fflush(diag_);
        // The diagnostics stream keeps growing during a test, so its position before the parse
        // marks where this run's messages begin. If 40 bytes were written by earlier cases,
        // substr(40) below returns only what this parse added, and an empty string when it
        // reported nothing.
        const long start = std::ftell(diag_);
        // Cleared so that a record found afterwards was built by this parse. Without it, a text
        // that builds no record would still show the statement of the case before, and the check
        // for a null p_last_stmts in the plain-text test would fail.
        p_last_stmts = nullptr;
        p_plain_stmt = 0;
        // Zero means the text was accepted, and the tests expect 1 for a rejected one. An accepted
        // text may still have reported something, so the result and the reported text are checked
        // separately.
        const int rc = p_sqlparse();
        *reported = diagnostics().substr(static_cast<size_t>(start));
        // Puts the stream back at its end, whatever position diagnostics() leaves it at. The next
        // parse would otherwise take a wrong start offset, and its messages could land on top of
        // earlier ones.
        std::fseek(diag_, 0, SEEK_END);
        return rc;
    }
};

// One statement text and the number expected in the kind field of its record. The struct serves
// two tables, the one of whole families and the one of extension clauses, whose tests differ in
// that only the first also requires the record to stand alone.
struct sess_kind_case {
    int kind;
    const char *text;
};

// One or more statements of every kind of the families, each parsed alone.
const sess_kind_case sess_kind_cases[] = {
    // Databases.
    {10, "CREATE DATABASE d"},
    {10, "CREATE DATABASE d IN dbs1 WITH BUFFERED LOG"},
    {10, "CREATE DATABASE d WITH LOG IN '/x' MODE ANSI"},
    {10, "START DATABASE d WITH LOG IN '/x' MODE ANSI"},
    {10, "START DATABASE d WITH NO LOG"},
    {10, "DROP DATABASE d USING DBPASSWORD 'secret'"},
    {10, "DATABASE d EXCLUSIVE"},
    {10, "DATABASE :dbvar EXCLUSIVE"},
    {10, "CREATE DATABASE d IN :space"},
    {10, "DATABASE d@srv"},
    {10, "CLOSE DATABASE"},
    {10, "ROLLFORWARD DATABASE d"},
    // Roles and passwords.
    {30, "CREATE ROLE r"},
    {30, "DROP ROLE r"},
    {30, "SET ROLE NONE"},
    {30, "SET ROLE NULL"},
    {30, "SET ROLE r"},
    {30, "SET DBPASSWORD TO 'pw'"},
    {30, "SET DBPASSWORD FOR u TO NULL"},
    {30, "SET DBPASSWORD FOR :usr TO 'pw'"},
    // Server GUIDs.
    {157, "CREATE SERVERUUID g"},
    {157, "ALTER SERVERUUID 'g' @ srv"},
    {157, "DROP SERVERUUID g@srv"},
    // RENAME and transactions.
    {27, "RENAME TABLE t TO u"},
    {27, "RENAME COLUMN t.c TO d"},
    {27, "RENAME DATABASE a TO b"},
    {27, "RENAME INDEX i TO j"},
    {27, "RENAME SEQUENCE s TO q"},
    {38, "COMMIT"},
    {38, "COMMIT WORK"},
    {38, "ROLLBACK WORK TO 3"},
    {38, "BEGIN WORK WITHOUT REPLICATION"},
    // Label settings.
    {95, "SET SESSION AUTHORIZATION TO 'u'"},
    {95, "SET SESSION LEVEL TO 'l1'"},
    {98, "SET TABLE HIGH FOR t TO 'l1'"},
    {99, "SET EXTENT SIZE 16 FOR t AT 1"},
    // SET statements.
    {33, "SET LOCK MODE TO WAIT"},
    {33, "SET LOCK MODE TO WAIT 20"},
    {33, "SET LOCK MODE TO NOT WAIT"},
    {33, "SET LOG"},
    {33, "SET BUFFERED LOG"},
    {33, "SET ISOLATION TO DIRTY READ WITH WARNING RETAIN UPDATE LOCKS"},
    {33, "SET ISOLATION COMMITTED READ RETAIN UPDATE LOCKS"},
    {33, "SET ISOLATION TO CURSOR STABILITY"},
    {33, "SET ISOLATION TO REPEATABLE READ"},
    {33, "SET EXPLAIN ON AVOID_EXECUTE"},
    {33, "SET EXPLAIN ALL"},
    {33, "SET EXPLAIN FILE TO '/tmp/x' WITH APPEND"},
    {33, "SET IMPLICIT TRANSACTION ON"},
    {33, "SET OPTIMIZATION LOW"},
    {33, "SET OPTIMIZATION FIRST_ROWS"},
    {33, "SET SKINHIBIT"},
    {33, "SET SKSHOW OFF"},
    {33, "SET SKALL ON"},
    {33, "SET PDQPRIORITY HIGH"},
    {33, "SET PDQPRIORITY 50"},
    {33, "SET PDQPRIORITY -1"},
    {33, "SET TRANSACTION READ WRITE"},
    {33, "SET TRANSACTION ISOLATION LEVEL READ UNCOMMITTED"},
    {33, "SET TRANSACTION READ ONLY, ISOLATION LEVEL SERIALIZABLE"},
    {33, "SET TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ WRITE"},
    {33, "SET STATEMENT CACHE ON"},
    {63, "SET CONSTRAINTS ALL ENABLED"},
    {63, "SET CONSTRAINTS, INDEXES FOR c1 DISABLED"},
    {63, "SET TRIGGERS tr1, tr2 ENABLED"},
    {88, "SET DATASKIP ON dbs1, dbs2"},
    {88, "SET DATASKIP OFF"},
    {88, "SET DATASKIP DEFAULT"},
    {145, "SET TABLE t MEMORY_RESIDENT"},
    {145, "SET INDEX i (dbs1, dbs2) NON_RESIDENT"},
    {70, "SET DEBUG FILE TO '/tmp/trace'"},
    // Tables, audits, statistics, debugging.
    {20, "LOCK TABLE t IN SHARE MODE"},
    {20, "LOCK TABLE o.t IN EXCLUSIVE MODE"},
    {20, "UNLOCK TABLE t"},
    {2, "CREATE AUDIT FOR t IN '/tmp/audit'"},
    {2, "DROP AUDIT FOR t"},
    {35, "UPDATE STATISTICS"},
    {35, "UPDATE STATISTICS MEDIUM"},
    {35, "UPDATE STATISTICS HIGH RESOLUTION 0.5 DROP DISTRIBUTIONS"},
    {35, "UPDATE STATISTICS FOR TABLE"},
    {35, "UPDATE STATISTICS FOR TABLE ONLY (t) (a)"},
    {35, "UPDATE STATISTICS FOR TABLE t (a, b) RESOLUTION 1 0.9 DISTRIBUTIONS ONLY"},
    {35, "UPDATE STATISTICS FOR TABLE DROP DISTRIBUTIONS"},
    {35, "UPDATE STATISTICS LOW FOR TABLE RESOLUTION 2"},
    {35, "UPDATE STATISTICS MEDIUM FOR TABLE t"},
    {35, "UPDATE STATISTICS HIGH FOR TABLE RESOLUTION 2 DROP DISTRIBUTIONS"},
    {35, "UPDATE STATISTICS LOW FOR TABLE"},
    {35, "UPDATE STATISTICS FOR PROCEDURE"},
    {35, "UPDATE STATISTICS FOR FUNCTION f (INT, CHAR)"},
    {35, "UPDATE STATISTICS FOR SPECIFIC ROUTINE sp1"},
    {11, "DEBUG 3"},
    // Optical storage and violations.
    {71, "CREATE OPTICAL CLUSTER oc FOR t (a) ON (b, c) CLUSTERSIZE 10"},
    {71, "ALTER OPTICAL CLUSTER oc CLUSTERSIZE 20"},
    {71, "DROP OPTICAL CLUSTER oc"},
    {75, "RESERVE fam 3"},
    {75, "RELEASE 'fam' vol"},
    {75, "RESERVE :fam :vol"},
    {74, "SET MOUNTING TIMEOUT TO NOT WAIT"},
    {74, "SET MOUNTING TIMEOUT TO 30"},
    {93, "START VIOLATIONS TABLE FOR t USING v, d MAX ROWS 100"},
    {93, "START VIOLATIONS TABLE FOR t"},
    {94, "STOP VIOLATIONS TABLE FOR t"},
    // Routines.
    {56, "CREATE FUNCTION f() RETURNING INT; RETURN 1; END FUNCTION"},
    {56, "CREATE PROCEDURE p(a INT DEFAULT 5, OUT b INT) LET b = a; END PROCEDURE"},
    {56, "CREATE DBA PROCEDURE p() END PROCEDURE"},
    {56, "CREATE FUNCTION f(x INT) RETURNING INT EXTERNAL NAME '/lib/f.so(f)' LANGUAGE c"},
    {56, "CREATE FUNCTION f(x INT) RETURNS INT SPECIFIC sf WITH (NOT VARIANT, HANDLESNULLS,"
         " PERCALL_COST = 10, CLASS = 'cpu') EXTERNAL NAME 'f' LANGUAGE c"
         " PARAMETER STYLE VELMORTA VARIANT END FUNCTION DOCUMENT 'doc' WITH LISTING IN '/x'"},
    {56, "DROP PROCEDURE p"},
    {56, "DROP FUNCTION f (INT, DATETIME, INTERVAL)"},
    {56, "DROP SPECIFIC ROUTINE sp1"},
    {56, "ALTER FUNCTION f (INT) WITH (ADD NEGATOR = g, MODIFY STACK = 64,"
         " MODIFY EXTERNAL NAME = 'x', DROP VARIANT)"},
    {51, "EXECUTE PROCEDURE p(1, 'a')"},
    {51, "EXECUTE FUNCTION f() INTO a, b"},
    {51, "EXECUTE FUNCTION f() INTO :a, :b"},
    {142, "SET PLOAD FILE TO '/tmp/pl' WITH APPEND"},
    {142, "SET PLOAD FILE TO :f"},
};

// Proves for each text that it is accepted, that nothing is reported, and that exactly one record
// of the expected kind results. To cover a new statement form, add a row; the loop needs no
// change. Several forms share a kind on purpose: CREATE ROLE and SET DBPASSWORD both give 30, for
// example.
TEST_F(SessionGrammar, EveryStatementParsesToItsKind)
{
    for (const sess_kind_case &c : sess_kind_cases) {
        // Adds the statement to every failure message raised in this pass of the loop. The checks
        // sit on the same lines for all rows, so without it a failure would not tell which
        // statement caused it.
        SCOPED_TRACE(c.text);
        std::string reported;
        // An ASSERT leaves the whole test function, so the rows after the first refused text are
        // not run. The EXPECT checks further down let the loop go on to the next row.
        ASSERT_EQ(parse(c.text, &reported), 0) << reported;
        EXPECT_EQ(reported, "");
        // Has to be an ASSERT, since the two checks after it dereference the pointer.
        ASSERT_NE(p_last_stmts, nullptr);
        EXPECT_EQ(p_last_stmts->kind, c.kind);
        // A text must give one record and no chain. If the grammar took the tail of a clause for a
        // second statement, the kind might still match, and this check would catch it.
        EXPECT_EQ(p_last_stmts->next, nullptr);
    }
}

// Routine bodies: every statement of the routine language, nested, and END closing each
// construct where a statement could begin with END.
const char *const sess_routine_cases[] = {
    "CREATE PROCEDURE p() DEFINE GLOBAL a INT DEFAULT 1; DEFINE b, c CHAR(10);"
    " DEFINE d REFERENCES BYTE; DEFINE e LIKE t.c; DEFINE f LIST; LET a = 1;"
    " END PROCEDURE",
    "CREATE PROCEDURE p() ON EXCEPTION IN (-206, +100, 3) SET e, i LET a = e; END EXCEPTION"
    " WITH RESUME; ON EXCEPTION END EXCEPTION LET a = 1; END PROCEDURE",
    "CREATE PROCEDURE p() IF a = 1 THEN LET b = 2; ELIF a = 2 THEN LET b = 3; ELSE"
    " LET b = 4; END IF; LET c = 5; END PROCEDURE",
    "CREATE PROCEDURE p() IF a THEN END IF END PROCEDURE",
    "CREATE PROCEDURE p() WHILE a < 10 LET a = a + 1; END WHILE; CALL q(a); END PROCEDURE",
    "CREATE PROCEDURE p() FOR i IN (1, 2 TO 5, 10 TO 20 STEP 2) LET a = i; END FOR;"
    " FOR i = 1 TO 10 STEP 2 CONTINUE FOR; END FOR FOR i = 1 TO 3 EXIT FOR; END FOR"
    " END PROCEDURE",
    "CREATE PROCEDURE p() FOREACH c WITH HOLD FOR SELECT a INTO x FROM t LET b = x;"
    " END FOREACH; FOREACH SELECT a INTO x FROM t EXIT FOREACH; END FOREACH;"
    " FOREACH EXECUTE FUNCTION f() INTO x, y END FOREACH END PROCEDURE",
    "CREATE FUNCTION f() RETURNING INT, CHAR(5); BEGIN DEFINE x INT; LET x = 1; END;"
    " RAISE EXCEPTION -746, 0, 'bad'; RETURN x, 'a' WITH RESUME; RETURN; END FUNCTION",
    "CREATE PROCEDURE p() SYSTEM 'ls'; TRACE ON; TRACE OFF; TRACE PROCEDURE; TRACE 'x';"
    " CALL q() RETURNING a, b; EXECUTE PROCEDURE q(x = 1, y = a + 1); END PROCEDURE",
    "CREATE PROCEDURE p() INSERT INTO t VALUES (1); DELETE FROM t; COMMIT WORK;"
    " SET LOCK MODE TO WAIT; END PROCEDURE",
    "CREATE PROCEDURE p() BEGIN END; END PROCEDURE",
    "CREATE PROCEDURE p(); BEGIN WORK; COMMIT; END PROCEDURE",
};

// Wherever END closes the wrong construct, the remaining text no longer fits and the parse fails.
// The rows set close neighbours against each other: BEGIN END is an empty block, while BEGIN WORK
// in the last row is a transaction statement, and END IF appears both with and without a semicolon
// before END PROCEDURE.
TEST_F(SessionGrammar, RoutineBodiesParseAndEndClosesTheirConstructs)
{
    for (const char *text : sess_routine_cases) {
        SCOPED_TRACE(text);
        std::string reported;
        ASSERT_EQ(parse(text, &reported), 0) << reported;
        ASSERT_NE(p_last_stmts, nullptr);
        // The whole text counts as one routine statement, of kind 56 for procedures and functions
        // alike. The INSERT, DELETE and COMMIT statements inside a body must not become the last
        // record themselves or hang from it through next, which the following check covers.
        EXPECT_EQ(p_last_stmts->kind, 56);
        EXPECT_EQ(p_last_stmts->next, nullptr);
    }
}

// The extension statements are passed on as plain text: no statement record is built.
const char *const sess_plain_cases[] = {
    "CREATE EXTERNAL TABLE e SAMEAS t USING (DATAFILES ('disk:/x'), FORMAT 'delimited')",
    "CREATE EXTERNAL TEMP TABLE e (a INT EXTERNAL CHAR(4) NULL '0', b CHAR(2) NOT NULL)"
    " USING (DATAFILES ('disk:/x', 'disk:/y'), DELIMITER '|', EXPRESS, MAXERRORS 5, SIZE 10)",
    "SET SCHEDULE LEVEL 5",
    "SET ENVIRONMENT opt 'on'",
    "SET ENVIRONMENT opt DEFAULT",
    "CREATE DUPLICATE OF TABLE t IN dbsl1, (dbs1, dbs2)",
    "DROP DUPLICATE OF TABLE t",
};

// The result must be acceptance without a record, which differs from a refusal: the return value
// is 0 and nothing is reported, yet p_last_stmts stays null. Callers of the parser therefore
// cannot take a missing record for an error.
TEST_F(SessionGrammar, ExtensionStatementsArePlainText)
{
    for (const char *text : sess_plain_cases) {
        SCOPED_TRACE(text);
        std::string reported;
        ASSERT_EQ(parse(text, &reported), 0) << reported;
        EXPECT_EQ(reported, "");
        // Meaningful only because parse() sets the pointer to null before each text.
        EXPECT_EQ(p_last_stmts, nullptr);
    }
}

// Extension clauses inside other families' statements.
const sess_kind_case sess_clause_cases[] = {
    {37, "CREATE TABLE t (a INT, c INT) FRAGMENT BY HASH (a) IN dbsl.1"},
    {37, "CREATE TABLE t (a INT) FRAGMENT BY HYBRID (a) EXPRESSION a < 10 IN (dbs1, dbs2),"
         " REMAINDER IN (dbs3)"},
    {37, "CREATE TABLE t (c INT) FRAGMENT BY RANGE (c MIN 1 MAX 100) IN dbs1, dbs2"
         " REMAINDER IN dbs3"},
    {37, "CREATE TABLE t (c INT) FRAGMENT BY RANGE (c Min 1 MAX 100) IN dbs1"},
    {37, "CREATE TABLE t (c INT) FRAGMENT BY HYBRID (RANGE (c)) RANGE (c 10) IN (dbs1, dbs2),"
         " dbs3.2 REMAINDER IN (dbs4)"},
    {17, "CREATE INDEX i ON t (a) RANGE BY (a MAX 10, b -5 20) LOCK MODE COARSE"},
    {18, "INSERT INTO t SELECT a FROM x UNION SELECT a FROM y"},
    {32, "SELECT a FROM t INTO SCRATCH s WITH NO LOG"},
    {32, "SELECT a FROM t INTO EXTERNAL e USING (DATAFILES ('disk:/x'))"},
};

// Here the clause is an extension but the statement around it is ordinary, so a record is built
// and keeps the kind of its own family: CREATE TABLE stays 37 whatever FRAGMENT BY form follows.
// One row spells MIN as Min, which shows that the word is recognised in either case.
TEST_F(SessionGrammar, ExtensionClausesAreAccepted)
{
    for (const sess_kind_case &c : sess_clause_cases) {
        SCOPED_TRACE(c.text);
        std::string reported;
        ASSERT_EQ(parse(c.text, &reported), 0) << reported;
        EXPECT_EQ(reported, "");
        ASSERT_NE(p_last_stmts, nullptr);
        EXPECT_EQ(p_last_stmts->kind, c.kind);
    }
}

// Near-misses: each ends with one -201, which reads "... is not allowed here".
const char *const sess_near_misses[] = {
    "CREATE DATABASE",
    "DATABASE d WITH LOG",
    "START DATABASE d",
    "START DATABASE d WITH LOG MODE ANSI",
    "CREATE DATABASE d WITH BUFFERED LOG MODE ANSI",
    "SET OPTIMIZATION MEDIUM",
    "SET PDQPRIORITY -5",
    "SET ISOLATION TO DIRTY",
    "SET ISOLATION TO COMMITTED READ WITH WARNING",
    "SET TRANSACTION ISOLATION LEVEL READ",
    "SET LOCK MODE WAIT",
    "SET EXPLAIN",
    "SET PDQPRIORITY",
    "SET CONSTRAINTS",
    "SET DATASKIP",
    "LOCK TABLE t IN MODE",
    "ROLLBACK TO",
    "UPDATE STATISTICS FOR TABLE t RESOLUTION",
    "SET MOUNTING TIMEOUT 30",
    "START VIOLATIONS FOR t",
    "CREATE PROCEDURE p() IF a THEN LET b = 1; END PROCEDURE",
    "CREATE PROCEDURE p() WHILE a LET b = 1; END FOR; END PROCEDURE",
    "CREATE PROCEDURE p() LET a = 1 END PROCEDURE",
    "CREATE PROCEDURE p() DEFINE a; END PROCEDURE",
    "CREATE PROCEDURE p() ON EXCEPTION IN (a) END EXCEPTION END PROCEDURE",
    "CREATE PROCEDURE p() RETURN WITH RESUME; END PROCEDURE",
    "CREATE PROCEDURE p() FOREACH c FOR EXECUTE PROCEDURE q() END FOREACH END PROCEDURE",
    "CREATE FUNCTION f() EXTERNAL NAME 'f'",
    "ALTER FUNCTION f (INT) WITH (ADD)",
    "CREATE EXTERNAL TABLE e SAMEAS t",
    "SET ENVIRONMENT opt",
    "CREATE TABLE t (c INT) FRAGMENT BY RANGE (c LOW 1 MAX 100) IN dbs1",
    "CREATE INDEX i ON t (a) ORDER BY (a)",
    "CREATE INDEX i ON t (a) LOCK MODE ROW",
    // Refused by the actions: the extent sizes missing, BYTE and TEXT in the routine
    // language, more than three SET variables or RAISE expressions.
    "SET FOR t AT 'x'",
    "CREATE PROCEDURE p() DEFINE x BYTE; END PROCEDURE",
    "CREATE PROCEDURE p(x TEXT) END PROCEDURE",
    "CREATE PROCEDURE p() ON EXCEPTION SET a, b, c, d END EXCEPTION END PROCEDURE",
    "CREATE PROCEDURE p() RAISE EXCEPTION 1, 2, 3, 4; END PROCEDURE",
};

// Many rows differ from an accepted statement by a single word or number, which pins the edge of
// the rule. SET PDQPRIORITY -1 parses to kind 33 in the first table while -5 is refused here, and
// SET LOCK MODE WAIT fails just for lack of its TO. When a rule is widened, check that its row
// here is still refused.
TEST_F(SessionGrammar, NearMissesAreRejectedWith201)
{
    for (const char *text : sess_near_misses) {
        SCOPED_TRACE(text);
        std::string reported;
        EXPECT_EQ(parse(text, &reported), 1);
        // Both searches must give the same position, so the first "error" in the output has to
        // begin the expected message. With no output at all both give npos and compare equal, so
        // this line alone does not prove that anything was reported; the line count below does.
        EXPECT_EQ(reported.find("error -33051: "), reported.find("error")) << reported;
        // Each message takes one line, so a count of 1 demands a message and forbids a second.
        // This catches a parser that recovers from the error and then complains again about the
        // same text.
        EXPECT_EQ(std::count(reported.begin(), reported.end(), '\n'), 1) << reported;
    }
}

// A repeated object type is reported, and the statement is still built.
TEST_F(SessionGrammar, RepeatedObjectTypeIsReportedOnce)
{
    std::string reported;
    // The result is 0 although a message is expected: the repetition does not stop the parse. This
    // sets it apart from the near-misses, where a message goes together with a result of 1.
    ASSERT_EQ(parse("SET CONSTRAINTS, CONSTRAINTS ALL ENABLED", &reported), 0);
    EXPECT_EQ(std::count(reported.begin(), reported.end(), '\n'), 1) << reported;
    EXPECT_NE(reported.find("error -33051: "), std::string::npos) << reported;
    ASSERT_NE(p_last_stmts, nullptr);
    EXPECT_EQ(p_last_stmts->kind, 63);
}

// A text with two masks for the flags of its record. Bits named in neither mask are not checked,
// so a row states only what matters to it. For CREATE DATABASE d WITH BUFFERED LOG, set is 6 and
// clear is 1: flags of 6 pass, 7 fails on the clear mask, and 14 passes because bit 8 is in
// neither.
struct sess_flag_case {
    const char *text;
    int32_t set;     // flags the statement must carry
    int32_t clear;   // and must not
};

// The statement flags the families' rules set.
const sess_flag_case sess_flag_cases[] = {
    {"CREATE DATABASE d WITH BUFFERED LOG", 2 | 4, 1},
    {"CREATE DATABASE d WITH LOG IN '/x'", 1 | 4, 2},
    {"CREATE DATABASE d IN dbs1", 2 | 4, 1},
    {"CREATE DATABASE d", 4, 1 | 2},
    {"START DATABASE d WITH NO LOG", 1 | 4, 0},
    {"ROLLFORWARD DATABASE d", 1 | 4, 0},
    {"SET ROLE NONE", 2 | 4, 0x80000},
    {"SET ROLE r", 2 | 4 | 0x80000, 0},
    {"SET DBPASSWORD TO 'pw'", 2 | 4 | 0x100000, 0},
    {"SET DBPASSWORD TO NULL", 2 | 4 | 0x100000, 0},
    {"COMMIT", 4, 0},
    {"COMMIT WORK", 0, 4},
    {"ROLLBACK WORK", 0, 4},
    {"ROLLBACK WORK TO 3", 4, 0},
    {"BEGIN WORK", 4, 0x800},
    {"BEGIN WORK WITHOUT REPLICATION", 4 | 0x800, 0},
    {"SET SESSION LEVEL TO 'l1'", 8, 0},
    {"SET SESSION AUTHORIZATION TO 'u'", 0, 8},
    {"SET TABLE HIGH FOR t TO 'l1'", 8, 0},
    {"SET EXTENT SIZE 16 FOR t AT 1", 8, 0},
    {"SET LOCK MODE TO WAIT 20", 2, 0},
    {"SET LOCK MODE TO WAIT", 0, 2},
    {"SET BUFFERED LOG", 2, 0},
    {"SET ISOLATION TO REPEATABLE READ", 2, 0},
    {"SET EXPLAIN ON", 0, 2},
    {"SET SKSHOW OFF", 2 | 0x40, 0},
    {"SET PDQPRIORITY LOW", 2, 0},
    {"SET TRANSACTION ISOLATION LEVEL SERIALIZABLE", 2 | 4, 0},
    {"SET STATEMENT CACHE OFF", 2, 0},
    {"DROP OPTICAL CLUSTER oc", 2 | 0x10, 0},
    {"RESERVE fam 3", 2 | 0x10, 0},
    {"SET MOUNTING TIMEOUT TO 30", 2 | 0x10, 0},
    {"EXECUTE FUNCTION f()", 4, 0},
    // The flags of the routine so far survive the reset before each body statement.
    {"CREATE PROCEDURE p() DEFINE d REFERENCES BYTE; LET a = 1; END PROCEDURE", 2 | 4, 0},
    {"CREATE PROCEDURE p() DEFINE d REFERENCES TEXT; BEGIN LET a = 1; END END PROCEDURE",
     2 | 4, 0},
};

// Compares the flags after the complete statement has been parsed, so it sees the sum of what its
// rules set on the way. Optional words can matter: COMMIT must carry 4 while COMMIT WORK must not,
// and ROLLBACK WORK gains 4 once TO 3 follows.
TEST_F(SessionGrammar, StatementFlags)
{
    for (const sess_flag_case &c : sess_flag_cases) {
        SCOPED_TRACE(c.text);
        std::string reported;
        ASSERT_EQ(parse(c.text, &reported), 0) << reported;
        ASSERT_NE(p_last_stmts, nullptr);
        // Comparing with the mask itself demands every bit of it. With a set mask of 6, flags of 4
        // give 4 and fail, where a mere test for nonzero would have passed. A mask of 0 makes
        // either check hold for any flags.
        EXPECT_EQ(p_last_stmts->flags & c.set, c.set);
        EXPECT_EQ(p_last_stmts->flags & c.clear, 0);
    }
}

// UPDATE STATISTICS reads numbers with the locale's decimal point up to its end, and no
// longer.
TEST_F(SessionGrammar, UpdateStatisticsEndsTheLocaleDecimalPoint)
{
    std::string reported;
    // The number is the last token of the text, so the state checked below has to be ended by the
    // end of the statement and not by some later clause.
    ASSERT_EQ(parse("UPDATE STATISTICS MEDIUM FOR TABLE t RESOLUTION 2.5", &reported), 0)
        << reported;
    EXPECT_EQ(p_locdecimal, 0);
}

// SET DBPASSWORD takes a password of up to 32 bytes; a longer one is -19811 at the password
// and the statement is not built.
TEST_F(SessionGrammar, PasswordOfSetDbpasswordIsAtMost32Bytes)
{
    // The lengths 32 and 33 stand on either side of the limit. Length 0 shows that an empty
    // password is accepted too, and 200 that one far beyond the limit gets the same single
    // message.
    const struct {
        size_t length;
        bool accepted;
    } cases[] = {{0, true}, {32, true}, {33, false}, {200, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.length);
        std::string reported;
        const std::string text = "SET DBPASSWORD FOR u TO '" + std::string(c.length, 'p') + "'";
        // A password that is too long makes the whole parse fail with 1, in contrast to the
        // repeated object type above, which is reported while the parse still succeeds.
        EXPECT_EQ(parse(text, &reported), c.accepted ? 0 : 1) << reported;
        if (c.accepted) {
            ASSERT_NE(p_last_stmts, nullptr);
            // The cast is not checked at run time, so it is right only while SET DBPASSWORD stores
            // a p_role_stmt as its body. If that statement is given another record type, this line
            // has to change with it.
            const auto *r = static_cast<const p_role_stmt *>(p_last_stmts->body);
            ASSERT_NE(r->password, nullptr);
            // The stored text must have the full length, so 32 bytes may not be cut short. For
            // length 0 the record still holds a password node with empty text, and the check
            // before this one keeps that apart from a null pointer.
            EXPECT_EQ(std::strlen(r->password->text), c.length);
        } else {
            EXPECT_NE(reported.find("-19811"), std::string::npos) << reported;
            EXPECT_EQ(std::count(reported.begin(), reported.end(), '\n'), 1) << reported;
        }
    }
}

// The database and server of a statement are those before a routine call's arguments, even
// where an argument names a database of its own.
TEST_F(SessionGrammar, ArgumentsLeaveTheStatementsDatabaseAsItWas)
{
    // Each argument carries a qualifier that would show if it leaked out. In the second row the
    // statement names d2, while its arguments name db, other and srv; afterwards the database must
    // be d2 again and the server null. The third row nests one call in another, and the last makes
    // the call inside a routine body.
    const struct {
        const char *text;
        const char *database;   // after the parse; null for none
    } cases[] = {
        {"EXECUTE PROCEDURE q(db:t.c)", nullptr},
        {"EXECUTE PROCEDURE d2:q(db:t.c, other@srv:u.c)", "d2"},
        {"EXECUTE FUNCTION f(g(db:t.c), 1) INTO x", nullptr},
        {"CREATE PROCEDURE p() CALL q(db:t.c); END PROCEDURE", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // parse() does not reset these two itself. Starting each row from null means that a d2
        // left by the second row cannot be mistaken for a result of the third.
        p_qual_db = nullptr;
        p_qual_server = nullptr;
        std::string reported;
        ASSERT_EQ(parse(c.text, &reported), 0) << reported;
        if (c.database == nullptr) {
            // The streamed text is evaluated only when the comparison has failed, and then the
            // pointer is not null, so the dereference is not reached in the passing case.
            EXPECT_EQ(p_qual_db, nullptr) << p_qual_db->text;
        } else {
            ASSERT_NE(p_qual_db, nullptr);
            EXPECT_STREQ(p_qual_db->text, c.database);
        }
        // Holds for every row, also for the one whose argument names srv, because none of the
        // statements names a server outside its arguments.
        EXPECT_EQ(p_qual_server, nullptr);
    }
}

// A server GUID's name keeps its case when delimited and is folded otherwise; the server
// after the at sign is folded and kept apart from the statement's record.
TEST_F(SessionGrammar, ServerGuidNamesAreFoldedUnlessDelimited)
{
    // The rows vary the quoting and the delimident mode separately. Double quotes delimit a name
    // in the rows where the mode is on, single quotes keep the case with it off, and a bare MyGuid
    // becomes myguid under either setting. Name and server are folded independently: the second
    // row folds the name but keeps Srv.
    const struct {
        const char *text;
        bool delimident;
        const char *name;
        const char *server;   // null for none
    } cases[] = {
        {"CREATE SERVERUUID \"MyGuid\" @ SRV", true, "MyGuid", "srv"},
        {"CREATE SERVERUUID MyGuid @ \"Srv\"", true, "myguid", "Srv"},
        {"ALTER SERVERUUID MyGuid@Srv", false, "myguid", "srv"},
        {"DROP SERVERUUID 'MyGuid' @ Srv", false, "MyGuid", "srv"},
        {"DROP SERVERUUID Guid", true, "guid", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        lex_modes m;
        m.delimident = c.delimident;
        // Installs the text directly because parse() has no way to pass lexer modes. The steps
        // parse() would have done are therefore repeated here as far as they are needed, including
        // the reset of p_last_stmts.
        install(c.text, m);
        p_last_stmts = nullptr;
        ASSERT_EQ(p_sqlparse(), 0) << diagnostics();
        ASSERT_NE(p_last_stmts, nullptr);
        // As with the password record, the cast relies on all three SERVERUUID statements, CREATE,
        // ALTER and DROP, storing the same body type.
        const auto *g = static_cast<const p_guid_stmt *>(p_last_stmts->body);
        ASSERT_NE(g->name, nullptr);
        EXPECT_STREQ(g->name->text, c.name);
        if (c.server == nullptr) {
            // The row before this one leaves srv behind, and the loop does not clear it. The null
            // expected here must therefore come from installing or parsing the new text, so a
            // server name may not carry over from one statement to the next.
            EXPECT_EQ(p_qual_server, nullptr);
        } else {
            ASSERT_NE(p_qual_server, nullptr);
            EXPECT_STREQ(p_qual_server->text, c.server);
        }
    }
}

} // namespace
