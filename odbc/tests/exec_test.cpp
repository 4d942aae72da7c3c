// The execution engine against the stand-ins: the requests each kind of statement sends
// under the statement and connection options (read from the binary wire trace), the
// execute-immediately decision, SQL_NO_DATA of UPDATE and DELETE, DATABASE statements,
// SQLCancel, the state and argument errors, and the isolation statements of a full engine.
#include "connect_fixture.h"

#include "sql/sqlxlat.h"
#include "stmt.h"
#include "stmt_fixture.h"
#include "vlmodbc.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace conn_test;

namespace {

// A connected connection with one statement, and its helpers.
struct session : stmt_session {
    // The version picks the ODBC behaviour of the environment: UpdateOfNoRows and
    // CancelWithoutARequest pass SQL_OV_ODBC2 to get the older return codes, the other tests leave
    // ODBC 3. The kind names the server to connect to ("logged", "full", "ansi"), and more holds
    // extra connection options, each ended by a semicolon.
    explicit session(const std::string &kind, const std::string &more = "", SQLINTEGER version = SQL_OV_ODBC3)
        : stmt_session(kind, more, version)
    {
    }
    // Runs the text on another statement handle of the same connection, for tests that need a
    // second statement beside stmt. last() and has() look at stmt alone, so errors raised here
    // must be read from the handle given.
    SQLRETURN direct_on(SQLHANDLE h, const std::string &text) { return SQLExecDirect(h, sql(text), SQL_NTS); }
    // An integer attribute travels in the pointer argument itself, not through an address, hence
    // the cast; the length argument means nothing for integers.
    SQLRETURN set(SQLINTEGER attr, intptr_t v) { return SQLSetStmtAttr(stmt, attr, reinterpret_cast<SQLPOINTER>(v), 0); }
    // The newest record of the statement: native number (the driver's numbers negated),
    // SQLSTATE.
    std::pair<int32_t, std::string> last() const
    {
        // The driver's own record is read instead of calling SQLGetDiagRec, so the number comes
        // back with its stored sign, for example {-11067, "HY010"}. With no record the result is
        // {0, ""}, which is why a row expecting no diagnostic can simply compare the number with
        // 0.
        cli_diagrec *r = cli_diag_newest(&s()->h);
        return r != nullptr ? std::make_pair(r->native, std::string(r->sqlstate)) : std::make_pair(0, std::string());
    }
    bool has(int32_t native) const
    {
        // Records count from 1 and the loop ends at the first number that has none. The whole list
        // is searched because the number asked for need not be on the newest record, where last()
        // would find it.
        for (int32_t i = 1; cli_diagrec *r = cli_diag_find(&s()->h, i); ++i)
            if (r->native == native)
                return true;
        return false;
    }
};

// Adds nothing to Connect; it only groups the tests that need the servers under one name.
// ExecDecision below is a plain TEST, since it needs no connection.
class Exec : public Connect {};

// One table of golden request sequences: the statement, the options of the connection and
// of the statement, how it runs, and the client's messages from the call on, "|" ending
// each batch (its SQ_EOT).
struct golden {
    const char *why;
    // Given unchanged to the session as its extra connection options, so each option has to end
    // with a semicolon.
    const char *conn_more;
    std::string text;                  // "%t" is the row's table
    // This and the next two are switches: non-zero sets the statement attribute to 1, zero leaves
    // the attribute alone, so the row then runs with the driver's default.
    int16_t deferred = 0;
    int16_t optmsg = 0;
    int16_t autofree = 0;
    // Set on the statement only when it differs from forward-only; the same holds for array_size
    // and 1.
    int32_t cursor_type = SQL_CURSOR_FORWARD_ONLY;
    int32_t array_size = 1;
    bool prepare_execute = false;      // SQLPrepare, then SQLExecute twice
    bool close_after = false;          // SQLFreeStmt SQL_CLOSE after the call
    bool disconnect_after = false;     // the messages of the disconnect too
    // What SQLExecDirect returns or, with prepare_execute, what both SQLExecute calls return.
    // SQLPrepare itself has to succeed whatever is written here.
    SQLRETURN rc = SQL_SUCCESS;
    // Compared as a whole string, so spaces, bars and order all count, and one message more or
    // less fails the row.
    std::string sent;
};

// Works on a copy, so the row keeps its marker. The search starts again from the beginning after
// each replacement; a table name that itself contained "%t" would therefore keep the loop running
// for ever.
std::string with_table(std::string text, const std::string &t)
{
    for (size_t at; (at = text.find("%t")) != std::string::npos;)
        text.replace(at, 2, t);
    return text;
}

// Each row gets its own connection and table, sets its options, notes the size of the wire trace,
// runs the statement and compares what was sent after that point. A change to the way requests are
// batched shows up here even when the results stay right.
TEST_F(Exec, GoldenRequests)
{
    // Optimised autocommit keeps SQ_BEGIN and SQ_CMMTWORK out of the sequences, so a row shows
    // only the messages of the statement. Only the last row turns it off, to show that pair around
    // an otherwise unchanged INSERT.
    const char *oac = "OPTIMIZEAUTOCOMMIT=1;";
    // The values are positional: after the text come deferred, optmsg, autofree, cursor_type,
    // array_size, prepare_execute, close_after, disconnect_after, rc and sent. A field added in
    // the middle of golden shifts them all. For the array of 3 the sequence has four batches: one
    // that prepares, then one SQ_ID SQ_EXECUTE for each array row.
    const std::vector<golden> rows = {
        {"an INSERT runs at once: prepared, executed and released in one request", oac,
         "INSERT INTO %t VALUES (1)", 0, 0, 0, 0, 1, false, false, false, SQL_SUCCESS,
         "SQ_COMMAND SQ_NDESCRIBE SQ_EXECUTE SQ_RELEASE |"},
        {"an INSERT over an APD array of 3 is prepared and executed once a row", oac,
         "INSERT INTO %t VALUES (2)", 0, 0, 0, 0, 3, false, false, false, SQL_SUCCESS,
         "SQ_PREPARE SQ_NDESCRIBE SQ_WANTDONE | SQ_ID SQ_EXECUTE | SQ_ID SQ_EXECUTE | SQ_ID SQ_EXECUTE |"},
        {"a DELETE over an APD array of 1 runs at once", oac, "DELETE FROM %t WHERE a = 99", 0, 0, 0, 0, 1, false,
         false, false, SQL_NO_DATA, "SQ_COMMAND SQ_NDESCRIBE SQ_EXECUTE SQ_RELEASE |"},
        {"a query is prepared and its cursor opened under its generated name", oac, "SELECT a FROM %t", 0, 0, 0, 0, 1,
         false, false, false, SQL_SUCCESS, "SQ_PREPARE SQ_NDESCRIBE SQ_WANTDONE | SQ_ID SQ_CURNAME SQ_OPEN |"},
        {"a static cursor opens with SQ_SCROLL", "OPTIMIZEAUTOCOMMIT=1;ENABLESCROLLABLECURSORS=1;", "SELECT a FROM %t",
         0, 0, 0, SQL_CURSOR_STATIC, 1, false, false, false, SQL_SUCCESS,
         "SQ_PREPARE SQ_NDESCRIBE SQ_WANTDONE | SQ_ID SQ_CURNAME SQ_SCROLL SQ_OPEN |"},
        {"cursors preserved over commits open with SQ_HOLD", "OPTIMIZEAUTOCOMMIT=1;CURSORBEHAVIOR=1;",
         "SELECT a FROM %t", 0, 0, 0, 0, 1, false, false, false, SQL_SUCCESS,
         "SQ_PREPARE SQ_NDESCRIBE SQ_WANTDONE | SQ_ID SQ_CURNAME SQ_HOLD SQ_OPEN |"},
        {"an auto-free cursor of a direct execution: SQ_AUTOFREE, and its close frees it", oac, "SELECT a FROM %t", 0,
         0, 1, 0, 1, false, true, false, SQL_SUCCESS,
         "SQ_PREPARE SQ_NDESCRIBE SQ_WANTDONE | SQ_ID SQ_CURNAME SQ_AUTOFREE SQ_OPEN | SQ_ID SQ_CLOSE |"},
        {"a direct cursor that is not auto-free is released at its close", oac, "SELECT a FROM %t", 0, 0, 0, 0, 1,
         false, true, false, SQL_SUCCESS,
         "SQ_PREPARE SQ_NDESCRIBE SQ_WANTDONE | SQ_ID SQ_CURNAME SQ_OPEN | SQ_ID SQ_RELEASE |"},
        {"under OPTOFC the open waits for the first fetch", "OPTIMIZEAUTOCOMMIT=1;OPTOFC=1;", "SELECT a FROM %t", 0, 0,
         0, 0, 1, false, true, false, SQL_SUCCESS, "SQ_PREPARE SQ_NDESCRIBE SQ_WANTDONE | SQ_ID SQ_RELEASE |"},
        {"an auto-free cursor whose open waited for a fetch is released at its close", "OPTIMIZEAUTOCOMMIT=1;OPTOFC=1;",
         "SELECT a FROM %t", 0, 0, 1, 0, 1, false, true, false, SQL_SUCCESS,
         "SQ_PREPARE SQ_NDESCRIBE SQ_WANTDONE | SQ_ID SQ_RELEASE |"},
        {"a deferred INSERT goes with its execution", oac, "INSERT INTO %t VALUES (3)", 1, 0, 0, 0, 1, false, false,
         false, SQL_SUCCESS, "SQ_COMMAND SQ_NDESC_ID SQ_EXECUTE SQ_RELEASE |"},
        {"a deferred query goes with its open", oac, "SELECT a FROM %t", 1, 0, 0, 0, 1, false, false, false,
         SQL_SUCCESS, "SQ_PREPARE SQ_NDESC_ID SQ_WANTDONE SQ_CURNAME SQ_OPEN |"},
        {"under OPTMSG an INSERT is not described and waits for the next request", oac, "INSERT INTO %t VALUES (4)",
         0, 1, 0, 0, 1, false, false, true, SQL_SUCCESS, "SQ_COMMAND SQ_EXECUTE SQ_RELEASE SQ_EXIT"},
        {"SQLPrepare, then SQLExecute twice", oac, "UPDATE %t SET a = a", 0, 0, 0, 0, 1, true, false, false,
         SQL_SUCCESS, "SQ_PREPARE SQ_NDESCRIBE SQ_WANTDONE | SQ_ID SQ_EXECUTE | SQ_ID SQ_EXECUTE |"},
        {"SQLPrepare of a deferred UPDATE, executed twice: the second names the statement", oac,
         "UPDATE %t SET a = a", 1, 0, 0, 0, 1, true, false, false, SQL_SUCCESS,
         "SQ_PREPARE SQ_NDESC_ID SQ_EXECUTE | SQ_ID SQ_EXECUTE |"},
        {"emulated autocommit: begun before and committed after", "OPTIMIZEAUTOCOMMIT=0;",
         "INSERT INTO %t VALUES (5)", 0, 0, 0, 0, 1, false, false, false, SQL_SUCCESS,
         "SQ_BEGIN | SQ_COMMAND SQ_NDESCRIBE SQ_EXECUTE SQ_RELEASE | SQ_CMMTWORK |"},
    };
    for (const golden &g : rows) {
        SCOPED_TRACE(g.why);
        // A new connection for each row, so no attribute, prepared statement or pending message of
        // one row can reach the next.
        session t("logged", g.conn_more);
        const std::string table = new_table("g");
        ASSERT_TRUE(SQL_SUCCEEDED(t.direct("CREATE TABLE " + table + " (a INTEGER)")));
        // The single row decides two return codes: DELETE ... WHERE a = 99 finds nothing and gives
        // SQL_NO_DATA, while UPDATE ... SET a = a touches this row and gives SQL_SUCCESS.
        ASSERT_TRUE(SQL_SUCCEEDED(t.direct("INSERT INTO " + table + " VALUES (7)")));
        // Done before the options are set and before the trace is marked, so whatever the setup
        // and this close send stays out of the compared sequence.
        SQLFreeStmt(t.stmt, SQL_CLOSE);
        if (g.deferred != 0) {
            EXPECT_EQ(t.set(SQL_VLM_ATTR_DEFERRED_PREPARE, 1), SQL_SUCCESS);
        }
        if (g.optmsg != 0) {
            EXPECT_EQ(t.set(SQL_VLM_ATTR_OPTMSG, 1), SQL_SUCCESS);
        }
        if (g.autofree != 0) {
            EXPECT_EQ(t.set(SQL_VLM_ATTR_AUTOFREE, 1), SQL_SUCCESS);
        }
        if (g.cursor_type != SQL_CURSOR_FORWARD_ONLY) {
            EXPECT_EQ(t.set(SQL_ATTR_CURSOR_TYPE, g.cursor_type), SQL_SUCCESS);
        }
        // The texts hold no parameter markers; the array size alone makes the driver execute once
        // a row, and so moves the INSERT off the single-request path.
        if (g.array_size != 1) {
            EXPECT_EQ(t.set(SQL_ATTR_PARAMSET_SIZE, g.array_size), SQL_SUCCESS);
        }
        const std::string text = with_table(g.text, table);
        // Only messages after this mark are compared. Any call that talks to the server has to
        // stay above it unless its messages belong in the row's sent.
        const size_t from = Servers::get().wire_size();
        // Without deferral SQLPrepare sends a batch of its own. With it, the prepare and the first
        // execution share one batch, and only the second execution names the server statement with
        // SQ_ID.
        if (g.prepare_execute) {
            ASSERT_EQ(SQLPrepare(t.stmt, sql(text), SQL_NTS), SQL_SUCCESS) << t.last().first;
            EXPECT_EQ(SQLExecute(t.stmt), g.rc) << t.last().first;
            EXPECT_EQ(SQLExecute(t.stmt), g.rc) << t.last().first;
        } else {
            EXPECT_EQ(t.direct(text), g.rc) << t.last().first;
        }
        // The close tells the cursor cases apart: an opened auto-free cursor gets SQ_CLOSE, an
        // ordinary direct one SQ_RELEASE. Under OPTOFC nothing was fetched, so no SQ_OPEN appears
        // and the close still sends SQ_RELEASE, auto-free or not.
        if (g.close_after) {
            EXPECT_EQ(SQLFreeStmt(t.stmt, SQL_CLOSE), SQL_SUCCESS) << t.last().first;
        }
        // Under OPTMSG the INSERT is held back, so its messages become visible only when the
        // disconnect sends them. They go out together with SQ_EXIT, which is why that row's
        // sequence has no bar in it.
        if (g.disconnect_after) {
            SQLFreeHandle(SQL_HANDLE_STMT, t.stmt);
            // The handle is gone after SQLFreeHandle; clearing it keeps later code from using it
            // through the session.
            t.stmt = nullptr;
            EXPECT_EQ(SQLDisconnect(t.c.handle), SQL_SUCCESS);
        }
        // The second argument asks for the bar after each batch. Tests that leave it out compare
        // the same message names without batch limits.
        EXPECT_EQ(Servers::get().wire_sent_since(from, true), g.sent);
    }
}

// The decision of a direct execution, one row per rule.
struct decision {
    const char *why;
    // Written straight into the translated statement, so the rows need no SQL text. CREATE TABLE
    // is given by its bare number, 14.
    int16_t kind;
    int32_t array_size;
    bool at_exec;             // parameter 1 waits for data at execution
    // Copied to the statement's automatic large object option, which matters here only together
    // with the SQL type of parameter 1.
    int16_t lo_automatic;
    int16_t sqltype;          // parameter 1's SQL type (supplied)
    // True means one request prepares, executes and releases; false means the statement is
    // prepared first and executed afterwards.
    bool immediate;
};

// Calls the decision function on a statement filled in by hand, without a server. Rows come in
// pairs that differ in one input: an UPDATE with data at execution runs at once for 1 row but not
// for 5, and SQL_LONGVARCHAR runs at once only without automatic large objects. CREATE TABLE over
// 5 rows stays immediate, so the array rule does not reach every kind.
TEST(ExecDecision, ExecuteImmediately)
{
    const std::vector<decision> rows = {
        {"a query never", CLI_KIND_SELECT, 1, false, 0, SQL_INTEGER, false},
        {"another statement (kind 72) never", CLI_KIND_OTHER, 1, false, 0, SQL_INTEGER, false},
        {"an INSERT of one row", CLI_KIND_INSERT, 1, false, 0, SQL_INTEGER, true},
        {"an INSERT over an array", CLI_KIND_INSERT, 5, false, 0, SQL_INTEGER, false},
        {"an UPDATE over an array with data at execution: its rows follow the first", CLI_KIND_UPDATE, 5, true, 0,
         SQL_INTEGER, false},
        {"an UPDATE of one row with data at execution", CLI_KIND_UPDATE, 1, true, 0, SQL_INTEGER, true},
        {"a DELETE over an array", CLI_KIND_DELETE, 2, false, 0, SQL_INTEGER, false},
        {"CREATE TABLE", 14, 5, false, 0, SQL_INTEGER, true},
        {"a long character value under automatic large objects", CLI_KIND_INSERT, 1, false, 1, SQL_LONGVARCHAR,
         false},
        {"a long binary value under automatic large objects", CLI_KIND_UPDATE, 1, false, 1, SQL_LONGVARBINARY, false},
        {"a long value without automatic large objects", CLI_KIND_INSERT, 1, false, 0, SQL_LONGVARCHAR, true},
        // A character or binary value of any length may be a BLOB's or a CLOB's: the markers
        // must be described first.
        {"a short character value under automatic large objects", CLI_KIND_INSERT, 1, false, 1, SQL_VARCHAR,
         false},
        {"an integer under automatic large objects", CLI_KIND_INSERT, 1, false, 1, SQL_INTEGER, true},
    };
    for (const decision &d : rows) {
        SCOPED_TRACE(d.why);
        stmt_fixture f;
        f.stmt.sql.xl.kind = d.kind;
        // One marker, matched by the one descriptor record filled in below. Records are indexed
        // from 1 here, so parameter 1 is recs[1].
        f.stmt.markers = 1;
        f.stmt.lo_automatic = d.lo_automatic;
        f.stmt.apd.array_size = d.array_size;
        f.stmt.apd.count = 1;
        static int value = 1;
        // The length pointer carries either the byte count, 4, or the signal that the data comes
        // during execution. The character and binary rows use 4 as well, which shows that their
        // SQL type decides and not the size of the value.
        SQLLEN length = d.at_exec ? SQL_DATA_AT_EXEC : 4;
        // A data pointer marks the parameter as supplied. The value behind it plays no part in
        // what the rows expect, so one static integer serves the character and binary types too.
        f.stmt.apd.recs[1].data_ptr = &value;
        f.stmt.apd.recs[1].octet_length_ptr = &length;
        // The SQL type belongs to the implementation descriptor, the value to the application
        // descriptor; the decision needs both.
        f.stmt.ipd.recs[1].concise_type = d.sqltype;
        EXPECT_EQ(cli_decide_exec_immediate(&f.stmt), d.immediate);
    }
}

TEST_F(Exec, LongValueParameterIsPreparedApart)
{
    // Under automatic large objects a supplied SQL_LONGVARCHAR parameter takes the prepared
    // path (its values would go into smart large objects); for a TEXT column the value then
    // follows its placeholder item as SQ_BLOB pieces.
    session t("logged", "OPTIMIZEAUTOCOMMIT=1;");
    const std::string table = new_table("lv");
    ASSERT_TRUE(SQL_SUCCEEDED(t.direct("CREATE TABLE " + table + " (a TEXT)")));
    SQLFreeStmt(t.stmt, SQL_CLOSE);
    // Switched on after the table exists, so that only the INSERT is executed under automatic
    // large objects.
    ASSERT_EQ(t.set(SQL_VLM_ATTR_LO_AUTOMATIC, 1), SQL_SUCCESS);
    SQLHDESC ipd = nullptr;
    SQLHDESC apd = nullptr;
    // These are the statement's own implicit descriptors. They live and end with it and must not
    // be freed here.
    SQLGetStmtAttr(t.stmt, SQL_ATTR_IMP_PARAM_DESC, &ipd, 0, nullptr);
    SQLGetStmtAttr(t.stmt, SQL_ATTR_APP_PARAM_DESC, &apd, 0, nullptr);
    // The descriptor keeps the addresses of the value and of its length, and the driver reads them
    // only when the statement executes, so both have to outlive the calls that set them.
    static char value[] = "long";
    static SQLLEN length = 4;
    // This type is what sends the INSERT down the prepared path; the decision table above has the
    // same case with a result of false.
    ASSERT_EQ(SQLSetDescField(ipd, 1, SQL_DESC_CONCISE_TYPE, reinterpret_cast<SQLPOINTER>(SQL_LONGVARCHAR), 0),
              SQL_SUCCESS);
    // The type goes in before the pointers: under ODBC, setting a field such as this on an
    // application record unbinds it, so a data pointer set earlier would be lost.
    ASSERT_EQ(SQLSetDescField(apd, 1, SQL_DESC_CONCISE_TYPE, reinterpret_cast<SQLPOINTER>(SQL_C_CHAR), 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetDescField(apd, 1, SQL_DESC_DATA_PTR, value, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetDescField(apd, 1, SQL_DESC_OCTET_LENGTH_PTR, &length, 0), SQL_SUCCESS);
    const size_t from = Servers::get().wire_size();
    EXPECT_EQ(t.direct("INSERT INTO " + table + " VALUES (?)"), SQL_SUCCESS) << t.native();
    // The message names are compared without bars, so this fixes their order but not the batch
    // limits. SQ_PREPARE in place of SQ_COMMAND shows the separate prepare, and the SQ_BLOB pieces
    // have to come between the bind and SQ_EXECUTE.
    EXPECT_EQ(Servers::get().wire_sent_since(from),
              "SQ_PREPARE SQ_NDESCRIBE SQ_WANTDONE SQ_ID SQ_BIND SQ_BBIND SQ_BLOB SQ_BLOB SQ_EXECUTE");
    // The flag on the statement confirms the decision itself, apart from the messages that
    // followed from it.
    EXPECT_EQ(t.s()->exec_immediate, 0);
}

// An UPDATE or DELETE that matches nothing gives SQL_NO_DATA to an ODBC 3 application and
// SQL_SUCCESS to an ODBC 2 one; the row count is 0 for both. The prepared and direct forms then
// differ in whether the statement can run again.
TEST_F(Exec, UpdateOfNoRows)
{
    struct row {
        SQLINTEGER version;
        bool prepared;
        const char *text;
        // For a prepared row both executions must return this.
        SQLRETURN rc;
        SQLLEN rows;        // what SQLRowCount gives afterwards
    };
    // The table holds the single value 1, so WHERE a = 99 matches 0 rows and WHERE a = 1 matches
    // 1. The UPDATE rows that match write a = a and leave the value as it was.
    const std::vector<row> rows = {
        {SQL_OV_ODBC3, false, "UPDATE %t SET a = 2 WHERE a = 99", SQL_NO_DATA, 0},
        {SQL_OV_ODBC3, true, "UPDATE %t SET a = 2 WHERE a = 99", SQL_NO_DATA, 0},
        {SQL_OV_ODBC3, false, "DELETE FROM %t WHERE a = 99", SQL_NO_DATA, 0},
        {SQL_OV_ODBC3, true, "UPDATE %t SET a = a WHERE a = 1", SQL_SUCCESS, 1},
        {SQL_OV_ODBC3, false, "UPDATE %t SET a = a WHERE a = 1", SQL_SUCCESS, 1},
        {SQL_OV_ODBC2, false, "UPDATE %t SET a = 2 WHERE a = 99", SQL_SUCCESS, 0},
        {SQL_OV_ODBC2, true, "DELETE FROM %t WHERE a = 99", SQL_SUCCESS, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::string(r.text) + (r.prepared ? " prepared" : " direct") +
                     (r.version == SQL_OV_ODBC3 ? " ODBC 3" : " ODBC 2"));
        session t("logged", "OPTIMIZEAUTOCOMMIT=1;", r.version);
        const std::string table = new_table("nr");
        ASSERT_TRUE(SQL_SUCCEEDED(t.direct("CREATE TABLE " + table + " (a INTEGER)")));
        ASSERT_TRUE(SQL_SUCCEEDED(t.direct("INSERT INTO " + table + " VALUES (1)")));
        const std::string text = with_table(r.text, table);
        // Neither 0 nor 1, so an SQLRowCount that succeeds without storing anything is noticed.
        SQLLEN count = -99;
        if (r.prepared) {
            ASSERT_EQ(SQLPrepare(t.stmt, sql(text), SQL_NTS), SQL_SUCCESS);
            EXPECT_EQ(SQLExecute(t.stmt), r.rc);
            EXPECT_EQ(SQLRowCount(t.stmt, &count), SQL_SUCCESS) << t.last().second;
            EXPECT_EQ(count, r.rows);
            // SQLExecute's SQL_NO_DATA keeps the statement executed: it runs again.
            EXPECT_EQ(SQLExecute(t.stmt), r.rc);
        } else {
            const size_t from = Servers::get().wire_size();
            EXPECT_EQ(t.direct(text), r.rc);
            EXPECT_EQ(SQLRowCount(t.stmt, &count), SQL_SUCCESS) << t.last().second;
            EXPECT_EQ(count, r.rows);
            // Reached by direct ODBC 3 rows that match nothing. The ODBC 2 rows return SQL_SUCCESS
            // and pass it by.
            if (r.rc == SQL_NO_DATA) {
                // SQLExecDirect's releases the server statement: nothing is left to
                // execute, and closing it sends nothing more.
                EXPECT_NE(Servers::get().wire_sent_since(from).find("SQ_RELEASE"), std::string::npos);
                EXPECT_EQ(SQLExecute(t.stmt), SQL_ERROR);
                EXPECT_EQ(t.last().first, -11067);
                // A second mark, because the release was already sent during the execution; from
                // here on the close must add nothing.
                const size_t closed = Servers::get().wire_size();
                EXPECT_EQ(SQLFreeStmt(t.stmt, SQL_CLOSE), SQL_SUCCESS);
                EXPECT_EQ(Servers::get().wire_sent_since(closed), "");
                // After the close there is no executed statement left, so the count that could
                // still be read before is now refused.
                EXPECT_EQ(SQLRowCount(t.stmt, &count), SQL_ERROR);
            }
        }
    }
}

// The state and argument errors of the entry points.
TEST_F(Exec, EdgeCases)
{
    // One session runs through the whole list, and many steps depend on the state the step before
    // left behind. Moving or removing one can change what the following ones see.
    session t("logged", "OPTIMIZEAUTOCOMMIT=1;");
    const std::string table = new_table("e");
    ASSERT_TRUE(SQL_SUCCEEDED(t.direct("CREATE TABLE " + table + " (a INTEGER)")));
    // SQLExecute of a statement run directly: nothing prepared.
    EXPECT_EQ(SQLExecute(t.stmt), SQL_ERROR);
    EXPECT_EQ(t.last(), std::make_pair(-11067, std::string("HY010")));
    // Closing does not turn a directly executed statement into a prepared one: the next SQLExecute
    // fails with the same number.
    SQLFreeStmt(t.stmt, SQL_CLOSE);
    EXPECT_EQ(SQLExecute(t.stmt), SQL_ERROR);
    EXPECT_EQ(t.last().first, -11067);
    // A cursor open: SQLExecute and SQLPrepare give 11031.
    ASSERT_EQ(SQLPrepare(t.stmt, sql("SELECT a FROM " + table), SQL_NTS), SQL_SUCCESS);
    // The prepared SELECT has a result, and the state says so before anything runs. The test
    // expects this same state again once the cursor is closed, so executing does not use the
    // preparation up.
    EXPECT_EQ(t.s()->h.state, CLI_STMT_PREPARED_RESULT);
    ASSERT_EQ(SQLExecute(t.stmt), SQL_SUCCESS);
    EXPECT_EQ(t.s()->h.state, CLI_STMT_CURSOR_OPEN);
    EXPECT_EQ(SQLExecute(t.stmt), SQL_ERROR);
    EXPECT_EQ(t.last(), std::make_pair(-11031, std::string("24000")));
    // Refused while the cursor is open, and the refusal must not drop the SELECT prepared earlier.
    EXPECT_EQ(SQLPrepare(t.stmt, sql("SELECT 1"), SQL_NTS), SQL_ERROR);
    EXPECT_EQ(t.last().first, -11031);
    EXPECT_EQ(SQLCloseCursor(t.stmt), SQL_SUCCESS);
    EXPECT_EQ(t.s()->h.state, CLI_STMT_PREPARED_RESULT);
    // The first cursor opened without a name got "SQL_CUR<n>"; it went out in lower case.
    EXPECT_EQ(std::string(t.s()->cursor_name).rfind("SQL_CUR", 0), 0u);
    // Argument errors leave the prepared statement usable.
    EXPECT_EQ(SQLPrepare(t.stmt, nullptr, SQL_NTS), SQL_ERROR);
    EXPECT_EQ(t.last(), std::make_pair(-11066, std::string("HY009")));
    // The text is valid; the length of 0 is what is refused, with a different state from the null
    // pointer's HY009.
    EXPECT_EQ(SQLPrepare(t.stmt, sql("SELECT 1"), 0), SQL_ERROR);
    EXPECT_EQ(t.last(), std::make_pair(-11071, std::string("HY090")));
    // Succeeds only if both refused SQLPrepare calls left the earlier SELECT in place.
    EXPECT_EQ(SQLExecute(t.stmt), SQL_SUCCESS);
    SQLFreeStmt(t.stmt, SQL_CLOSE);
    // A server error: posted with the server's number, nothing prepared.
    EXPECT_EQ(SQLPrepare(t.stmt, sql("SELECT nosuch FROM " + table), SQL_NTS), SQL_ERROR);
    // A range instead of one number: together the two lines accept -1 to -999, which keeps out the
    // driver's own numbers around -11000.
    EXPECT_LT(t.last().first, 0);
    EXPECT_GT(t.last().first, -1000);
    // Unlike the argument errors above, a prepare the server refuses also ends the earlier
    // preparation; the statement is back where it was after allocation.
    EXPECT_EQ(t.s()->h.state, CLI_STMT_ALLOCATED);
    // A parameter marker without a value: 11012.
    EXPECT_EQ(t.direct("INSERT INTO " + table + " VALUES (?)"), SQL_ERROR);
    EXPECT_EQ(t.last(), std::make_pair(-11012, std::string("07002")));
    // A marker past the records the descriptors hold: they grow for it, and it has no value
    // (the first four supplied).
    {
        // SQLBindParameter keeps the address, and the driver reads it at each later execution, so
        // the variable is static.
        static SQLINTEGER value = 1;
        for (SQLUSMALLINT i = 1; i <= 4; ++i)
            ASSERT_EQ(SQLBindParameter(t.stmt, i, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &value, 0, nullptr),
                      SQL_SUCCESS);
        // Parameter n is record n, so a capacity of 5 covers records 0 to 4, just the four bound
        // ones. Marker 5 needs record 5 and therefore a capacity of at least 6, which is checked
        // after the failed INSERT.
        ASSERT_EQ(t.s()->cur_apd->capacity, 5);
        EXPECT_EQ(t.direct("INSERT INTO " + table + " VALUES (?) , (?), (?), (?), (?)"), SQL_ERROR);
        EXPECT_EQ(t.last(), std::make_pair(-11012, std::string("07002")));
        EXPECT_GE(t.s()->cur_apd->capacity, 6);
        // An output parameter of EXECUTE PROCEDURE: 11085.
        SQLHDESC ipd = nullptr;
        SQLGetStmtAttr(t.stmt, SQL_ATTR_IMP_PARAM_DESC, &ipd, 0, nullptr);
        // Only the direction of parameter 1 changes. It still has its bound value, so the
        // missing-value error 11012 cannot come first and hide 11085.
        ASSERT_EQ(SQLSetDescField(ipd, 1, SQL_DESC_PARAMETER_TYPE, reinterpret_cast<SQLPOINTER>(SQL_PARAM_OUTPUT), 0),
                  SQL_SUCCESS);
        EXPECT_EQ(t.direct("EXECUTE PROCEDURE velm_sleep(?)"), SQL_ERROR);
        EXPECT_EQ(t.last(), std::make_pair(-11085, std::string("HY105")));
        SQLFreeStmt(t.stmt, SQL_CLOSE);
        // Drops the four bindings so that the statements further down start without parameters.
        SQLFreeStmt(t.stmt, SQL_RESET_PARAMS);
    }
    // A driver-side client function called with the wrong number of markers: the count in
    // the text, nothing sent.
    {
        // A new statement without bindings, so that the number of markers in the text is all there
        // is to object to.
        SQLHANDLE fresh = nullptr;
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, t.c.handle, &fresh), SQL_SUCCESS);
        const size_t from = Servers::get().wire_size();
        EXPECT_EQ(t.direct_on(fresh, "{call vlm_lo_open(?, ?)}"), SQL_ERROR);
        // The error is on the other statement, where last() does not look, so its record is
        // fetched from that handle.
        cli_diagrec *d = cli_diag_newest(&static_cast<cli_stmt *>(fresh)->h);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->native, -11060);
        // Two markers were given and three are wanted. The native number -11060 also serves other
        // refusals in these tests, so the message is what identifies this one.
        EXPECT_STREQ(d->message, "Must specify 3 parameters for the given client function.");
        EXPECT_EQ(Servers::get().wire_sent_since(from), "");
        SQLFreeHandle(SQL_HANDLE_STMT, fresh);
    }
    // CREATE DATABASE on a connection that opened a database.
    EXPECT_EQ(t.direct("CREATE DATABASE another"), SQL_ERROR);
    // last() leaves out the secondary number, and -11060 alone would not tell this refusal from
    // the client function's, so the whole record is fetched.
    cli_diagrec *r = cli_diag_newest(&t.s()->h);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->native, -11060);
    EXPECT_EQ(r->secondary, -11310);
    // The dynamic function of the last statement.
    ASSERT_TRUE(SQL_SUCCEEDED(t.direct("INSERT INTO " + table + " VALUES (1)")));
    SQLCHAR function[64] = {};
    SQLSMALLINT len = 0;
    // Record number 0 goes with header fields: the dynamic function describes the statement as a
    // whole and not a single error.
    EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_STMT, t.stmt, 0, SQL_DIAG_DYNAMIC_FUNCTION, function, sizeof function, &len),
              SQL_SUCCESS);
    EXPECT_STREQ(reinterpret_cast<char *>(function), "INSERT");
}

// A DATABASE statement makes the driver leave its server session and open another. The rows check
// the warning or error, what happens to another statement's open cursor, the database reported
// afterwards, and that the connection still works.
TEST_F(Exec, DatabaseStatement)
{
    struct row {
        const char *why;
        const char *more;
        std::string text;
        SQLRETURN rc;
        // 0 means that no diagnostic is expected, since last() gives 0 for an empty list.
        int32_t native;
        // 0 skips the check of the secondary number; it does not demand that the number be 0.
        int32_t secondary;
        const char *database;      // the connection's database afterwards
    };
    const std::vector<row> rows = {
        {"from a connection that opened a database: warning 11001", "CONNECTDATABASE=YES;", "DATABASE db2",
         SQL_SUCCESS_WITH_INFO, -11001, -11354, "db2"},
        {"from a connection made without one: no warning", "CONNECTDATABASE=NO;", "DATABASE db2", SQL_SUCCESS, 0, 0,
         "db2"},
        {"a database the server refuses: back to the old one", "CONNECTDATABASE=YES;", "DATABASE a:b",
         SQL_ERROR, -11018, 0, "conndb"},
        {"a statement without a name the translator takes: refused, the session kept", "CONNECTDATABASE=YES;",
         "DATABASE 'quoted'", SQL_ERROR, -11060, 0, "conndb"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        session t("logged", std::string("OPTIMIZEAUTOCOMMIT=1;") + r.more);
        // Another statement with a cursor open (a connection with a database).
        const bool had_database = std::string(r.more) == "CONNECTDATABASE=YES;";
        SQLHANDLE other = nullptr;
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, t.c.handle, &other), SQL_SUCCESS);
        if (had_database) {
            ASSERT_EQ(t.direct_on(other, "SELECT 1"), SQL_SUCCESS);
            ASSERT_EQ(static_cast<cli_stmt *>(other)->h.state, CLI_STMT_CURSOR_OPEN);
        }
        // Marked after the other cursor is open, so the text sent starts with what the DATABASE
        // statement itself caused.
        const size_t from = Servers::get().wire_size();
        EXPECT_EQ(t.direct(r.text), r.rc);
        EXPECT_EQ(t.last().first, r.native);
        if (r.secondary != 0) {
            cli_diagrec *d = cli_diag_newest(&t.s()->h);
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->secondary, r.secondary);
        }
        // The other statement's cursor was closed first; the session moved (SQ_EXIT, then
        // the new session's messages).  A refused statement moved nothing.
        const std::string sent = Servers::get().wire_sent_since(from);
        // Two failures, two outcomes. The name the translator does not take is refused before
        // anything is sent, so the other cursor survives. The database the server refuses (-11018)
        // was tried for real: the cursor is closed, SQ_EXIT went out, and the connection then
        // returned to its old database.
        if (r.native == -11060) {
            EXPECT_EQ(static_cast<cli_stmt *>(other)->h.state, CLI_STMT_CURSOR_OPEN);
            EXPECT_EQ(sent, "");
            // The cursor is still open here and would make the closing SELECT on this handle fail,
            // so it is closed first.
            SQLFreeStmt(other, SQL_CLOSE);
        } else {
            EXPECT_EQ(static_cast<cli_stmt *>(other)->h.state, CLI_STMT_ALLOCATED);
            // Only the start is compared, because the messages of the new session follow. With a
            // database the other cursor's release has to come before SQ_EXIT; without one there
            // was no cursor and SQ_EXIT comes first.
            EXPECT_EQ(sent.rfind(had_database ? "SQ_ID SQ_RELEASE SQ_EXIT" : "SQ_EXIT", 0), 0u) << sent;
        }
        SQLCHAR name[64] = {};
        SQLINTEGER len = 0;
        EXPECT_EQ(SQLGetConnectAttr(t.c.handle, SQL_ATTR_CURRENT_CATALOG, name, sizeof name, &len), SQL_SUCCESS);
        EXPECT_STREQ(reinterpret_cast<char *>(name), r.database);
        // The connection goes on where it is.
        EXPECT_EQ(t.direct_on(other, "SELECT 1"), SQL_SUCCESS) << static_cast<cli_stmt *>(other)->h.state << " "
                                                               << stmt_fixture::last_native(&static_cast<cli_stmt *>(other)->h);
        SQLFreeHandle(SQL_HANDLE_STMT, other);
    }
}

// The main thread blocks in an UPDATE that sleeps on the server while a second thread cancels it.
// The test checks the result of both calls, that the wait was really cut short, and that the
// connection can be used again.
TEST_F(Exec, CancelDuringServerWait)
{
    session t("logged", "OPTIMIZEAUTOCOMMIT=1;");
    const std::string table = new_table("c");
    ASSERT_TRUE(SQL_SUCCEEDED(t.direct("CREATE TABLE " + table + " (a INTEGER)")));
    ASSERT_TRUE(SQL_SUCCEEDED(t.direct("INSERT INTO " + table + " VALUES (1)")));
    // -99 is not a return code used here, so a cancel whose result was never stored cannot pass
    // for SQL_SUCCESS.
    std::atomic<SQLRETURN> cancel_rc{-99};
    // The lambda refers to locals of the test, so the thread has to be joined before they go out
    // of scope.
    std::thread canceller([&] {
        // Until the request is on the wire.
        for (int i = 0; i < 2000 && (cli_request_word(t.c.dbc()) & 1u) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Gives the server time to get into velm_sleep after the request was sent, so that the
        // cancel meets a running statement.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        cancel_rc = SQLCancel(t.stmt);
    });
    // The sleep lasts 3000 ms and the cancel comes roughly 200 ms in. The limit of 2500 ms leaves
    // room for a slow machine and still proves that the sleep did not run to its end.
    const auto start = std::chrono::steady_clock::now();
    const SQLRETURN rc = t.direct("UPDATE " + table + " SET a = velm_sleep(3000)");
    const auto took = std::chrono::steady_clock::now() - start;
    // Joined before cancel_rc is read, so the value is final.
    canceller.join();
    EXPECT_EQ(cancel_rc.load(), SQL_SUCCESS);
    EXPECT_EQ(rc, SQL_ERROR);
    // Searches all the records, since the interruption need not be the newest one.
    EXPECT_TRUE(t.has(-213));
    EXPECT_LT(took, std::chrono::milliseconds(2500));
    // The connection goes on.
    EXPECT_EQ(t.direct("UPDATE " + table + " SET a = 2"), SQL_SUCCESS);
}

// With no request to interrupt, the ODBC version decides: under ODBC 2 the cancel closes an open
// cursor with a warning, under ODBC 3 it does nothing and the cursor stays.
TEST_F(Exec, CancelWithoutARequest)
{
    // ODBC 2 with a cursor open: closed, warning 11010.
    {
        session t("logged", "OPTIMIZEAUTOCOMMIT=1;", SQL_OV_ODBC2);
        ASSERT_EQ(t.direct("SELECT 1"), SQL_SUCCESS);
        EXPECT_EQ(SQLCancel(t.stmt), SQL_SUCCESS_WITH_INFO);
        EXPECT_EQ(t.last().first, -11010);
        EXPECT_EQ(t.s()->h.state, CLI_STMT_ALLOCATED);
    }
    // ODBC 3 with a cursor open, and a fresh statement: nothing happens, nothing is sent.
    {
        session t("logged", "OPTIMIZEAUTOCOMMIT=1;");
        ASSERT_EQ(t.direct("SELECT 1"), SQL_SUCCESS);
        // One mark covers both cancels that follow, the one on the open cursor and the one on the
        // new statement.
        const size_t from = Servers::get().wire_size();
        EXPECT_EQ(SQLCancel(t.stmt), SQL_SUCCESS);
        EXPECT_EQ(t.s()->h.state, CLI_STMT_CURSOR_OPEN);
        SQLHANDLE fresh = nullptr;
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, t.c.handle, &fresh), SQL_SUCCESS);
        EXPECT_EQ(SQLCancel(fresh), SQL_SUCCESS);
        EXPECT_EQ(Servers::get().wire_sent_since(from), "");
        SQLFreeHandle(SQL_HANDLE_STMT, fresh);
    }
    // Handles that are none.
    int not_a_handle = 0;
    EXPECT_EQ(SQLCancel(nullptr), SQL_INVALID_HANDLE);
    // A valid address that is not a handle: it has to be told apart from a real statement, which a
    // check for null alone would not do.
    EXPECT_EQ(SQLCancel(&not_a_handle), SQL_INVALID_HANDLE);
}

// A request word identifies one request. The first part keeps the word of a finished request and
// uses it during the next; the second cancels without pause while short requests come and go.
TEST_F(Exec, CancelRacingTheEndOfARequest)
{
    session t("logged", "OPTIMIZEAUTOCOMMIT=1;");
    cli_dbc *dbc = t.c.dbc();
    const std::string table = new_table("r");
    ASSERT_TRUE(SQL_SUCCEEDED(t.direct("CREATE TABLE " + table + " (a INTEGER)")));
    ASSERT_TRUE(SQL_SUCCEEDED(t.direct("INSERT INTO " + table + " VALUES (1)")));
    // The word of a request read while it was on the wire no longer interrupts once that
    // request has ended: not the next request either.
    std::atomic<uint32_t> seen{0};
    std::thread reader([&] {
        for (int i = 0; i < 5000; ++i) {
            // Read once into a local, so that the bit tested and the value kept come from the same
            // moment.
            const uint32_t w = cli_request_word(dbc);
            if ((w & 1u) != 0) {
                seen = w;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // 300 ms is long against the reader's steps of about 1 ms, so the reader can catch the word
    // while the request is still running.
    ASSERT_EQ(t.direct("UPDATE " + table + " SET a = velm_sleep(300)"), SQL_SUCCESS);
    reader.join();
    // Without a word taken from a running request the rest would prove nothing, so the test stops
    // here if the reader missed it.
    ASSERT_NE(seen.load() & 1u, 0u);
    SQLFreeStmt(t.stmt, SQL_CLOSE);
    // Waits until the second request is under way and then tries the word of the first. This wait
    // has no limit: it relies on the UPDATE below to set the bit.
    std::thread late([&] {
        while ((cli_request_word(dbc) & 1u) == 0)
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // 0 means that nothing was interrupted. The sleep has about 300 of its 400 ms left at this
        // point, so a stale word that still worked would make the UPDATE below fail.
        EXPECT_EQ(cli_cancel_request(dbc, seen.load()), 0);
    });
    EXPECT_EQ(t.direct("UPDATE " + table + " SET a = velm_sleep(400)"), SQL_SUCCESS) << t.last().first;
    late.join();
    SQLFreeStmt(t.stmt, SQL_CLOSE);
    // Cancels hammering short requests: each request either ends or is interrupted (-213),
    // and the connection stays usable.
    std::atomic<bool> stop{false};
    // Reads the word and cancels with it at once. The request may end between the two steps, and
    // that gap is what this part exercises, so the result is ignored.
    std::thread hammer([&] {
        while (!stop)
            (void)cli_cancel_request(dbc, cli_request_word(dbc));
    });
    for (int i = 0; i < 50; ++i) {
        const SQLRETURN rc = t.direct("SELECT 1");
        // Either outcome is right, because it depends on timing; any other error number or return
        // code fails.
        EXPECT_TRUE(rc == SQL_SUCCESS || (rc == SQL_ERROR && t.has(-213))) << rc << " " << t.last().first;
        // A SELECT that succeeded leaves its cursor open, which would make the next one fail for a
        // reason that has nothing to do with cancelling.
        SQLFreeStmt(t.stmt, SQL_CLOSE);
    }
    // Has to come before the join, as the thread leaves its loop only when it sees this flag.
    stop = true;
    hammer.join();
    EXPECT_EQ(t.direct("SELECT 1"), SQL_SUCCESS);
}

// Autocommit must not end a transaction that the application opened itself with BEGIN WORK. It
// stays open over the statement's end until SQLEndTran.
TEST_F(Exec, BeginWorkStaysOpenUnderAutocommit)
{
    session t("logged", "OPTIMIZEAUTOCOMMIT=1;");
    const std::string table = new_table("bw");
    ASSERT_TRUE(SQL_SUCCEEDED(t.direct("CREATE TABLE " + table + " (a INTEGER)")));
    const size_t from = Servers::get().wire_size();
    ASSERT_EQ(t.direct("BEGIN WORK"), SQL_SUCCESS) << t.last().first;
    // The application's transaction is open, and no commit followed the statement.
    EXPECT_EQ(t.c.dbc()->tx_open, 1);
    // The flag above is the driver's view; the trace shows that no commit was really sent. The
    // trace is printed when the check fails.
    EXPECT_EQ(Servers::get().wire_sent_since(from).find("SQ_CMMTWORK"), std::string::npos)
        << Servers::get().wire_sent_since(from);
    SQLFreeStmt(t.stmt, SQL_CLOSE);
    // Runs inside the open transaction, so the rollback below has something to undo.
    ASSERT_EQ(t.direct("INSERT INTO " + table + " VALUES (1)"), SQL_SUCCESS);
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, t.c.handle, SQL_ROLLBACK), SQL_SUCCESS);
    EXPECT_EQ(t.c.dbc()->tx_open, 0);
}

// Setting the isolation attribute sends a statement to a server that supports it. The rows compare
// the return code, the messages sent, the value read back and the line in the server's log.
TEST_F(Exec, IsolationOnAFullEngine)
{
    struct row {
        const char *why;
        const char *server;
        const char *more;
        SQLINTEGER attribute;
        intptr_t value;
        SQLRETURN rc;
        // The value read back afterwards. It equals the value set only where the server took the
        // statement; the refused and the unsupported row both keep 2, read committed, although the
        // unsupported one returns SQL_SUCCESS.
        intptr_t after;
        const char *logged;          // the server's log line, or none
    };
    const std::vector<row> rows = {
        {"repeatable read", "full", "", SQL_ATTR_TXN_ISOLATION, 8, SQL_SUCCESS, 8, "isolation REPEATABLE READ"},
        {"dirty read", "full", "", SQL_ATTR_TXN_ISOLATION, 1, SQL_SUCCESS, 1, "isolation DIRTY READ"},
        {"cursor stability", "full", "", SQL_VLM_ATTR_CURSOR_STABILITY, 1, SQL_SUCCESS, 1,
         "isolation CURSOR STABILITY"},
        {"a statement the server refuses (no database: -349) keeps the value", "full", "CONNECTDATABASE=NO;",
         SQL_ATTR_TXN_ISOLATION, 8, SQL_ERROR, 2, nullptr},
        {"without isolation support nothing is sent", "logged", "", SQL_ATTR_TXN_ISOLATION, 8, SQL_SUCCESS, 2,
         nullptr},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        session t(r.server, std::string("OPTIMIZEAUTOCOMMIT=1;") + r.more);
        // The server's log may already hold lines of earlier rows and tests, so its size is noted
        // and only what is added later gets searched.
        const size_t log_from = Servers::get().log_size(r.server);
        const size_t from = Servers::get().wire_size();
        EXPECT_EQ(SQLSetConnectAttr(t.c.handle, r.attribute, reinterpret_cast<SQLPOINTER>(r.value), 0), r.rc);
        if (r.rc == SQL_ERROR) {
            // The server's error, on the connection.
            EXPECT_EQ(t.c.first(r.rc).native, -349);
        }
        const std::string sent = Servers::get().wire_sent_since(from);
        if (std::string(r.server) == "logged") {
            EXPECT_EQ(sent, "");
        } else {
            // The isolation statement goes out in one request, with the same messages as a
            // directly executed INSERT. The refused row sends it as well; only the server's answer
            // differs.
            EXPECT_EQ(sent, "SQ_COMMAND SQ_NDESCRIBE SQ_EXECUTE SQ_RELEASE");
        }
        // Starts at zero, so that no stray bits are left in it if fewer bytes than a full SQLULEN
        // are stored.
        SQLULEN v = 0;
        EXPECT_EQ(SQLGetConnectAttr(t.c.handle, r.attribute, &v, sizeof v, nullptr), SQL_SUCCESS);
        EXPECT_EQ(static_cast<intptr_t>(v), r.after);
        // Takes the part of the log after the mark. This needs a log that only grows: substr
        // throws if the file has become shorter than log_from.
        const std::string log = read_file(Servers::get().of(r.server).dir + "/log").substr(log_from);
        if (r.logged != nullptr) {
            EXPECT_NE(log.find(r.logged), std::string::npos) << log;
        } else {
            // No line may mention isolation at all, neither for the refused statement nor for the
            // server without support.
            EXPECT_EQ(log.find("isolation"), std::string::npos) << log;
        }
    }
}

} // namespace

namespace {

// The autocommit emulation around statements on a database with implicit transactions: no
// SQ_BEGIN is ever sent; a statement's end commits, unless optimised autocommit is on and
// another statement has a cursor open (the commit would close it).
TEST_F(Exec, AutocommitWithImplicitTransactions)
{
    // The first row commits because autocommit is emulated, the third because no cursor stands in
    // the way. Only the second, optimised and with a cursor open elsewhere, ends without
    // SQ_CMMTWORK.
    struct row {
        const char *why;
        const char *more;
        bool other_cursor;
        const char *sent;
    };
    const std::vector<row> rows = {
        {"emulated: committed after the statement", "OPTIMIZEAUTOCOMMIT=0;", false,
         "SQ_COMMAND SQ_NDESCRIBE SQ_EXECUTE SQ_RELEASE | SQ_CMMTWORK |"},
        {"optimised, another cursor open: no commit", "OPTIMIZEAUTOCOMMIT=1;", true,
         "SQ_COMMAND SQ_NDESCRIBE SQ_EXECUTE SQ_RELEASE |"},
        {"optimised, no other cursor: committed", "OPTIMIZEAUTOCOMMIT=1;", false,
         "SQ_COMMAND SQ_NDESCRIBE SQ_EXECUTE SQ_RELEASE | SQ_CMMTWORK |"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        session t("ansi", r.more);
        const std::string table = new_table("ac");
        ASSERT_TRUE(SQL_SUCCEEDED(t.direct("CREATE TABLE " + table + " (a INTEGER)")));
        // Finishes the setup before the trace is marked, so the compared text starts with the
        // INSERT.
        SQLFreeStmt(t.stmt, SQL_CLOSE);
        SQLHANDLE other = nullptr;
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, t.c.handle, &other), SQL_SUCCESS);
        // The second statement is allocated for every row but opens a cursor only here, so what
        // holds the commit back is the open cursor and not the mere existence of another
        // statement.
        if (r.other_cursor) {
            ASSERT_EQ(t.direct_on(other, "SELECT a FROM " + table), SQL_SUCCESS);
        }
        const size_t from = Servers::get().wire_size();
        EXPECT_EQ(t.direct("INSERT INTO " + table + " VALUES (1)"), SQL_SUCCESS) << t.last().first;
        // Compared with batch bars, because the commit has to be a request of its own after the
        // statement's.
        EXPECT_EQ(Servers::get().wire_sent_since(from, true), r.sent);
        SQLFreeHandle(SQL_HANDLE_STMT, other);
    }
}

} // namespace
