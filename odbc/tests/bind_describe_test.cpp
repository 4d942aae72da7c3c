// Binding and describing against the stand-in: the edge cases of parameter and column
// binding and of the descriptions (one table), the driver's own column attributes, and
// SQLRowCount and SQLMoreResults after each kind of statement.
#include "connect_fixture.h"

#include "bind_describe.h"
#include "stmt.h"
#include "vlmodbc.h"

#include "int8.h"

#include <functional>

using namespace conn_test;

namespace {

// ODBC entry points take input text as a pointer to non-const SQLCHAR, hence the const_cast. The
// pointer belongs to the string passed in, so it is good only while that string lives, which for a
// temporary is the end of the calling expression.
SQLCHAR *text_of(const std::string &s) { return reinterpret_cast<SQLCHAR *>(const_cast<char *>(s.c_str())); }

// Counts up for the whole process and is not reset between tests, so two tables made by one test
// program cannot get the same number.
int tables = 0;
// Joins the stem, the process id and the counter: in process 4711 the first call with "bd" gives
// "bd4711_1" and the next "bd4711_2". The process id keeps apart test programs that run side by
// side against the same server.
std::string fresh_table(const char *stem) { return std::string(stem) + std::to_string(getpid()) + "_" + std::to_string(++tables); }

// The version defaults to ODBC 3 and goes to the base class when the session is built. A test of
// ODBC 2 behaviour therefore needs a session of its own.
struct session : stmt_session {
    explicit session(SQLINTEGER version = SQL_OV_ODBC3) : stmt_session("logged", "", version) {}
    SQLRETURN prepare(const std::string &t) { return SQLPrepare(stmt, text_of(t), SQL_NTS); }
    std::string state() const
    {
        // Reads the newest record straight from the statement's handle instead of calling the
        // driver's diagnostic functions. With no record the result is an empty string, so a row
        // that expects a state fails its comparison and no null pointer is followed.
        cli_diagrec *r = cli_diag_newest(&s()->h);
        return r != nullptr ? r->sqlstate : "";
    }
};

// The table every row works on: a column of each kind the descriptions tell apart.
std::string make_table(session &x)
{
    // The name is returned to the caller, since every query of a test must be built from it.
    const std::string t = fresh_table("bd");
    // EXPECT and not ASSERT, because googletest allows the ASSERT macros only in functions that
    // return void. The same holds for the lambdas of the edge cases, which return a SQLRETURN.
    EXPECT_EQ(x.direct("CREATE TABLE " + t +
                       " (a INTEGER NOT NULL, b VARCHAR(20), c DECIMAL(8,2), d INTERVAL DAY_TO_SECOND,"
                       " e INTERVAL HOUR_TO_FRACTION(3), f FLOAT)"),
              SQL_SUCCESS);
    // Closing puts the statement back to one with nothing executed. The row that calls
    // SQLNumResultCols on a fresh statement and the first SQLRowCount of RowCountAndMoreResults
    // rely on this, as both expect a sequence error.
    SQLFreeStmt(x.stmt, SQL_CLOSE);
    return t;
}

class BindDescribe : public Connect {};

// One row of EdgeCases. The run function does its own setup with inline checks and returns the
// code of the one call the row is about; rc, native and state are then compared with the outcome
// of that last call.
struct edge_case {
    const char *why;
    std::function<SQLRETURN(session &, const std::string &)> run;
    SQLRETURN rc;
    int32_t native;        // 0: no diagnostic looked at
    // Compared only when native is not 0, so the empty strings of the other rows are never looked
    // at.
    const char *state;
    // Further checks on the same session once the return code and the diagnostic have been
    // compared; nullptr when there are none.
    std::function<void(session &)> then;
};

// Walks a table of calls, each in a session of its own, and compares the return code, the native
// error and the SQLSTATE.
TEST_F(BindDescribe, EdgeCases)
{
    // Binding stores addresses, not values, so these must outlive the lambda that binds them. As
    // statics they can also be used by lambdas that capture nothing.
    static SQLINTEGER value = 0;
    static SQLLEN ind = 0;
    const std::vector<edge_case> rows = {
        {"two markers: SQLNumParams 2; binding parameter 3 raises the APD and IPD counts to 3",
         [](session &x, const std::string &t) {
             EXPECT_EQ(x.prepare("INSERT INTO " + t + " (a, b) VALUES (?, ?)"), SQL_SUCCESS);
             SQLSMALLINT n = 0;
             EXPECT_EQ(SQLNumParams(x.stmt, &n), SQL_SUCCESS);
             EXPECT_EQ(n, 2);
             // The text has no third marker, yet the bind is accepted. The follow-up then gets 3
             // from SQLNumParams where the count before the bind was 2, so the answer follows the
             // bindings as well as the text.
             return SQLBindParameter(x.stmt, 3, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &value, 0, &ind);
         },
         SQL_SUCCESS, 0, "",
         [](session &x) {
             SQLSMALLINT n = 0;
             EXPECT_EQ(SQLNumParams(x.stmt, &n), SQL_SUCCESS);
             EXPECT_EQ(n, 3);
             EXPECT_EQ(x.s()->cur_apd->count, 3);
         }},
        {"SQL_C_DATE binds as SQL_C_TYPE_DATE (91), SQL_DATE as SQL_TYPE_DATE",
         [](session &x, const std::string &) {
             // Static because the bound address is kept after this lambda has returned.
             static SQL_DATE_STRUCT d{};
             return SQLBindParameter(x.stmt, 1, SQL_PARAM_INPUT, SQL_C_DATE, SQL_DATE, 10, 0, &d, 0, nullptr);
         },
         SQL_SUCCESS, 0, "",
         [](session &x) {
             // Records are indexed by the parameter number itself, so parameter 1 is recs[1]. The
             // APD holds the C side of a binding and the IPD its SQL side; both ODBC 2 date codes
             // must have been replaced by their ODBC 3 forms.
             EXPECT_EQ(x.s()->cur_apd->recs[1].concise_type, SQL_C_TYPE_DATE);
             EXPECT_EQ(x.s()->ipd.recs[1].concise_type, SQL_TYPE_DATE);
         }},
        {"parameter 0", [](session &x, const std::string &) {
             // Parameter numbers start at 1, so 0 is refused as an invalid index.
             return SQLBindParameter(x.stmt, 0, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &value, 0, &ind);
         }, SQL_ERROR, -11074, "07009", nullptr},
        {"an input/output type of 3", [](session &x, const std::string &) {
             // The ODBC headers give 1, 2 and 4 to input, input/output and output parameters; 3 is
             // the code of a result column and cannot be used in a binding.
             return SQLBindParameter(x.stmt, 1, 3, SQL_C_SLONG, SQL_INTEGER, 0, 0, &value, 0, &ind);
         }, SQL_ERROR, -11085, "HY105", nullptr},
        {"no value pointer with an ordinary length", [](session &x, const std::string &) {
             // A length of 4 announces data, and with a null value pointer there is nowhere to
             // read it from. The next row passes the same null pointer with SQL_NULL_DATA and is
             // accepted.
             static SQLLEN four = 4;
             return SQLBindParameter(x.stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, nullptr, 0, &four);
         }, SQL_ERROR, -11066, "HY009", nullptr},
        {"no value pointer for NULL data is taken", [](session &x, const std::string &) {
             static SQLLEN null_data = SQL_NULL_DATA;
             return SQLBindParameter(x.stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, nullptr, 0,
                                     &null_data);
         }, SQL_SUCCESS, 0, "", nullptr},
        {"negative digits of a DECIMAL under ODBC 3", [](session &x, const std::string &) {
             // The scale is -1. NegativeDigitsUnderOdbc2 makes the matching call with a NUMERIC
             // and gets another native error, -11075.
             return SQLBindParameter(x.stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_DECIMAL, 8, -1, &value, 4, &ind);
         }, SQL_ERROR, -11084, "HY104", nullptr},
        {"a buffer length of -2", [](session &x, const std::string &) {
             // Of the negative lengths, -1 is accepted for a parameter, as the next two rows show,
             // so -2 is the first one that must be refused.
             return SQLBindParameter(x.stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 8, 0, &value, -2, &ind);
         }, SQL_ERROR, -11071, "HY090", nullptr},
        {"a buffer length of -1 takes the column size of a text", [](session &x, const std::string &) {
             // The length stored in the APD becomes the column size, 12, and not the -1 that was
             // passed.
             return SQLBindParameter(x.stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 12, 0, &value, -1, &ind);
         }, SQL_SUCCESS, 0, "", [](session &x) { EXPECT_EQ(x.s()->cur_apd->recs[1].octet_length, 12); }},
        {"a buffer length of -1 takes the octet length of a fixed type", [](session &x, const std::string &) {
             // The column size is 0 here, so it cannot supply the length; the stored length is the
             // 4 bytes of a SQL_C_SLONG.
             return SQLBindParameter(x.stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &value, -1, &ind);
         }, SQL_SUCCESS, 0, "", [](session &x) { EXPECT_EQ(x.s()->cur_apd->recs[1].octet_length, 4); }},
        {"an unknown C type", [](session &x, const std::string &) {
             return SQLBindParameter(x.stmt, 1, SQL_PARAM_INPUT, 1234, SQL_INTEGER, 0, 0, &value, 0, &ind);
         }, SQL_ERROR, -11116, "HY003", nullptr},
        {"unbinding the highest column lowers the ARD count; a lower one leaves it",
         [](session &x, const std::string &) {
             // After this loop columns 1 to 3 are bound and the ARD count is 3.
             for (SQLUSMALLINT col : {1, 2, 3})
                 EXPECT_EQ(SQLBindCol(x.stmt, col, SQL_C_SLONG, &value, 0, &ind), SQL_SUCCESS);
             // A null value pointer unbinds. Column 3 is still bound above column 2, so the count
             // must stay 3.
             EXPECT_EQ(SQLBindCol(x.stmt, 2, SQL_C_SLONG, nullptr, 0, nullptr), SQL_SUCCESS);
             EXPECT_EQ(x.s()->cur_ard->count, 3);
             // Column 2 is already unbound, so the count falls past it to 1, the highest column
             // still bound, and not merely to 2.
             return SQLBindCol(x.stmt, 3, SQL_C_SLONG, nullptr, 0, nullptr);
         },
         SQL_SUCCESS, 0, "", [](session &x) { EXPECT_EQ(x.s()->cur_ard->count, 1); }},
        {"column 0 as SQL_C_LONG", [](session &x, const std::string &) {
             // Column 0 is the bookmark column. An integer C type is refused for it, while the
             // next row binds it as binary and succeeds.
             return SQLBindCol(x.stmt, 0, SQL_C_LONG, &value, 4, &ind);
         }, SQL_ERROR, -11116, "HY003", nullptr},
        {"column 0 as SQL_C_BINARY", [](session &x, const std::string &) {
             static unsigned char bookmark[8];
             return SQLBindCol(x.stmt, 0, SQL_C_BINARY, bookmark, sizeof bookmark, &ind);
         }, SQL_SUCCESS, 0, "", nullptr},
        {"a negative column buffer length", [](session &x, const std::string &) {
             // Unlike SQLBindParameter, which gives a length of -1 a meaning, SQLBindCol refuses
             // it.
             return SQLBindCol(x.stmt, 1, SQL_C_SLONG, &value, -1, &ind);
         }, SQL_ERROR, -11071, "HY090", nullptr},
        {"a column beyond the result while the cursor is open", [](session &x, const std::string &t) {
             // The open cursor matters: the result has one column, so column 2 is out of range.
             // With no result open, the unbinding row above binds columns 1 to 3 without an error.
             EXPECT_EQ(x.direct("SELECT a FROM " + t), SQL_SUCCESS);
             return SQLBindCol(x.stmt, 2, SQL_C_SLONG, &value, 4, &ind);
         }, SQL_ERROR, -11103, "07009", nullptr},
        {"SQLNumResultCols without an output", [](session &x, const std::string &t) {
             EXPECT_EQ(x.direct("SELECT a, b FROM " + t), SQL_SUCCESS);
             return SQLNumResultCols(x.stmt, nullptr);
         }, SQL_ERROR, -11066, "HY009", nullptr},
        {"SQLNumResultCols on a fresh statement", [](session &x, const std::string &) {
             // The table was created on this same statement, but make_table closed it, so there is
             // no result to count and the call is out of sequence.
             SQLSMALLINT n = 0;
             return SQLNumResultCols(x.stmt, &n);
         }, SQL_ERROR, -11067, "HY010", nullptr},
        {"INTERVAL DAY TO SECOND: column size twice the display size plus 2",
         [](session &x, const std::string &t) {
             EXPECT_EQ(x.direct("SELECT d FROM " + t), SQL_SUCCESS);
             SQLSMALLINT type = 0, digits = 0, nullable = 0, n = 0;
             SQLULEN size = 0;
             SQLCHAR name[16];
             // The code is kept and returned at the end, because the row is judged by this call
             // and not by the SQLColAttribute that follows.
             const SQLRETURN rc = SQLDescribeCol(x.stmt, 1, name, sizeof name, &n, &type, &size, &digits, &nullable);
             SQLLEN display = 0;
             EXPECT_EQ(SQLColAttribute(x.stmt, 1, SQL_DESC_DISPLAY_SIZE, nullptr, 0, nullptr, &display), SQL_SUCCESS);
             EXPECT_EQ(display, 11) << "dd hh:mm:ss";
             // Worked through: "dd hh:mm:ss" is 2 + 1 + 8 = 11 characters, so the column size must
             // be 2 * 11 + 2 = 24.
             EXPECT_EQ(size, static_cast<SQLULEN>(2 * display + 2));
             EXPECT_EQ(type, SQL_INTERVAL_DAY_TO_SECOND);
             EXPECT_EQ(std::string(reinterpret_cast<char *>(name)), "d");
             EXPECT_EQ(nullable, SQL_NULLABLE);
             return rc;
         },
         SQL_SUCCESS, 0, "", nullptr},
        {"the type name of HOUR TO FRACTION: the leading precision and the fraction digits",
         [](session &x, const std::string &t) {
             EXPECT_EQ(x.direct("SELECT e FROM " + t), SQL_SUCCESS);
             SQLCHAR name[64] = {};
             SQLSMALLINT n = 0;
             const SQLRETURN rc = SQLColAttribute(x.stmt, 1, SQL_DESC_TYPE_NAME, name, sizeof name, &n, nullptr);
             // The table declares the column without a leading precision, yet the type name spells
             // it out as HOUR(2).
             EXPECT_EQ(std::string(reinterpret_cast<char *>(name)), "INTERVAL HOUR(2) TO FRACTION(3)");
             EXPECT_EQ(n, 31);
             return rc;
         },
         SQL_SUCCESS, 0, "", nullptr},
        {"SQL_DESC_COUNT on column 0 without bookmarks", [](session &x, const std::string &t) {
             EXPECT_EQ(x.direct("SELECT a, b, c FROM " + t), SQL_SUCCESS);
             SQLLEN n = 0;
             // The count describes the whole result and not one column, so it can be asked through
             // column 0 even without bookmarks. The next row shows that a field of a single column
             // cannot.
             const SQLRETURN rc = SQLColAttribute(x.stmt, 0, SQL_DESC_COUNT, nullptr, 0, nullptr, &n);
             EXPECT_EQ(n, 3);
             return rc;
         }, SQL_SUCCESS, 0, "", nullptr},
        {"another field of column 0 without bookmarks", [](session &x, const std::string &t) {
             EXPECT_EQ(x.direct("SELECT a FROM " + t), SQL_SUCCESS);
             SQLLEN n = 0;
             return SQLColAttribute(x.stmt, 0, SQL_DESC_TYPE, nullptr, 0, nullptr, &n);
         }, SQL_ERROR, -11103, "07009", nullptr},
        {"an unknown field", [](session &x, const std::string &t) {
             EXPECT_EQ(x.direct("SELECT a FROM " + t), SQL_SUCCESS);
             SQLLEN n = 0;
             return SQLColAttribute(x.stmt, 1, 4321, nullptr, 0, nullptr, &n);
         }, SQL_ERROR, -11072, "HY091", nullptr},
        {"a name cut to its buffer", [](session &x, const std::string &t) {
             EXPECT_EQ(x.direct("SELECT a AS longname FROM " + t), SQL_SUCCESS);
             // Five bytes hold four characters and the terminator, so "longname" arrives as "long"
             // while the length output still reports 8. A caller can tell from this how large a
             // buffer it needs.
             SQLCHAR name[5] = {};
             SQLSMALLINT n = 0;
             const SQLRETURN rc = SQLDescribeCol(x.stmt, 1, name, sizeof name, &n, nullptr, nullptr, nullptr, nullptr);
             EXPECT_EQ(std::string(reinterpret_cast<char *>(name)), "long");
             EXPECT_EQ(n, 8) << "the whole name's length";
             return rc;
         }, SQL_SUCCESS_WITH_INFO, -11003, "01004", nullptr},
        {"describing column 0 and a column beyond the result", [](session &x, const std::string &t) {
             EXPECT_EQ(x.direct("SELECT a FROM " + t), SQL_SUCCESS);
             // Only the return code is checked for column 0. The native error and state of the row
             // are read after the next call and belong to column 2.
             EXPECT_EQ(SQLDescribeCol(x.stmt, 0, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr), SQL_ERROR);
             return SQLDescribeCol(x.stmt, 2, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
         }, SQL_ERROR, -11103, "07009", nullptr},
        {"describing after a statement without a result (state 4)", [](session &x, const std::string &t) {
             // The table is still empty, so the UPDATE touches no row and gives SQL_NO_DATA. The
             // INSERT then succeeds, which leaves an executed statement without a result for the
             // describe call.
             EXPECT_EQ(x.direct("UPDATE " + t + " SET a = 1"), SQL_NO_DATA);
             EXPECT_EQ(x.direct("INSERT INTO " + t + " (a) VALUES (1)"), SQL_SUCCESS);
             return SQLDescribeCol(x.stmt, 1, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
         }, SQL_ERROR, -11031, "24000", nullptr},
        {"SQLDescribeParam on a SELECT", [](session &x, const std::string &t) {
             EXPECT_EQ(x.prepare("SELECT a FROM " + t + " WHERE a = ?"), SQL_SUCCESS);
             SQLSMALLINT type = 0;
             return SQLDescribeParam(x.stmt, 1, &type, nullptr, nullptr, nullptr);
         }, SQL_ERROR, -11060, "HY000",
         [](session &x) {
             bool secondary = false;
             // Record numbers start at 1 and the loop ends when no further record is found. The
             // secondary code may sit on any of the records, so all of them are searched.
             for (int32_t i = 1; cli_diagrec *r = cli_diag_find(&x.s()->h, i); ++i)
                 secondary = secondary || r->secondary == -11331;
             EXPECT_TRUE(secondary) << "secondary 11331";
         }},
        {"SQLDescribeParam of an INSERT whose column is not one a marker: a text", [](session &x, const std::string &t) {
             EXPECT_EQ(x.prepare("INSERT INTO " + t + " (a, f) VALUES (1, ?)"), SQL_SUCCESS);
             SQLSMALLINT type = 0;
             EXPECT_EQ(SQLDescribeParam(x.stmt, 1, &type, nullptr, nullptr, nullptr), SQL_SUCCESS);
             // The type check is folded into the return code: anything but SQL_CHAR turns up as
             // SQL_ERROR where the row expects SQL_SUCCESS. Column f is a FLOAT, so the answer
             // does not come from the column's own type.
             return type == SQL_CHAR ? SQL_SUCCESS : SQL_ERROR;
         }, SQL_SUCCESS, 0, "", nullptr},
        {"SQLDescribeParam of an INSERT: parameter 0 and one beyond the markers",
         [](session &x, const std::string &t) {
             // Here the only value is a marker, so the description comes from the column, in
             // contrast to the row before. The size of 10 is the number of digits in the largest
             // INTEGER, 2147483647.
             EXPECT_EQ(x.prepare("INSERT INTO " + t + " (a) VALUES (?)"), SQL_SUCCESS);
             SQLSMALLINT type = 0, digits = 0, nullable = 0;
             SQLULEN size = 0;
             EXPECT_EQ(SQLDescribeParam(x.stmt, 1, &type, &size, &digits, &nullable), SQL_SUCCESS);
             EXPECT_EQ(type, SQL_INTEGER) << "the marker takes its column's description (a INTEGER NOT NULL)";
             EXPECT_EQ(digits, 0);
             EXPECT_EQ(size, 10u);
             EXPECT_EQ(nullable, SQL_NO_NULLS);
             // Checked for its return code alone; the diagnostic compared by the row is that of
             // parameter 2 on the next line.
             EXPECT_EQ(SQLDescribeParam(x.stmt, 0, &type, &size, &digits, &nullable), SQL_ERROR);
             return SQLDescribeParam(x.stmt, 2, &type, &size, &digits, &nullable);
         }, SQL_ERROR, -11103, "07009", nullptr},
    };
    // A new session and table for each row keep bindings, descriptor counts and diagnostics of one
    // row from reaching the next.
    for (const edge_case &r : rows) {
        SCOPED_TRACE(r.why);
        session x;
        const std::string t = make_table(x);
        EXPECT_EQ(r.run(x, t), r.rc);
        // The diagnostic is compared before the follow-up runs, since a follow-up may call the
        // driver again, and that call would replace the records.
        if (r.native != 0) {
            EXPECT_EQ(x.native(), r.native);
            EXPECT_EQ(x.state(), r.state);
        }
        if (r.then)
            r.then(x);
    }
}

// The ODBC 2 session still refuses a negative scale, but with -11075 instead of the -11084 of an
// ODBC 3 session.
TEST_F(BindDescribe, NegativeDigitsUnderOdbc2)
{
    session x(SQL_OV_ODBC2);
    static char buf[8];
    static SQLLEN ind = 0;
    EXPECT_EQ(SQLBindParameter(x.stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_NUMERIC, 8, -2, buf, 8, &ind), SQL_ERROR);
    EXPECT_EQ(x.native(), -11075);
}

// What a query's columns are described as, through SQLDescribeCol and SQLColAttribute.
TEST_F(BindDescribe, ColumnsOfAQuery)
{
    session x;
    const std::string t = make_table(x);
    // The fifth column is an expression. It is counted here but has no entry in the table of
    // wanted values; its checks follow the loop.
    ASSERT_EQ(x.direct("SELECT a, b, c, f, a + 1 FROM " + t), SQL_SUCCESS);
    SQLSMALLINT count = 0;
    ASSERT_EQ(SQLNumResultCols(x.stmt, &count), SQL_SUCCESS);
    ASSERT_EQ(count, 5);
    struct col {
        const char *name;
        SQLSMALLINT type;
        SQLULEN size;
        SQLSMALLINT digits;
        SQLSMALLINT nullable;
        const char *type_name;
        // Read through SQL_DESC_UPDATABLE. Each of the four plain columns must answer that it is
        // not known whether it can be written.
        SQLLEN updatable;
    } const want[] = {
        {"a", SQL_INTEGER, 10, 0, SQL_NO_NULLS, "INTEGER", SQL_ATTR_READWRITE_UNKNOWN},
        {"b", SQL_VARCHAR, 20, 0, SQL_NULLABLE, "VARCHAR", SQL_ATTR_READWRITE_UNKNOWN},
        {"c", SQL_DECIMAL, 8, 2, SQL_NULLABLE, "DECIMAL", SQL_ATTR_READWRITE_UNKNOWN},
        {"f", SQL_DOUBLE, 15, 0, SQL_NULLABLE, "FLOAT", SQL_ATTR_READWRITE_UNKNOWN},
    };
    for (SQLUSMALLINT i = 1; i <= 4; ++i) {
        // Column numbers start at 1 and the array at 0, so column 3 is compared with want[2], the
        // DECIMAL(8,2) of size 8 with 2 digits.
        const col &w = want[i - 1];
        SCOPED_TRACE(w.name);
        SQLCHAR name[32] = {};
        SQLSMALLINT n = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        ASSERT_EQ(SQLDescribeCol(x.stmt, i, name, sizeof name, &n, &type, &size, &digits, &nullable), SQL_SUCCESS);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(name)), w.name);
        EXPECT_EQ(n, static_cast<SQLSMALLINT>(std::strlen(w.name)));
        EXPECT_EQ(type, w.type);
        EXPECT_EQ(size, w.size);
        EXPECT_EQ(digits, w.digits);
        EXPECT_EQ(nullable, w.nullable);
        SQLCHAR tn[32] = {};
        SQLSMALLINT tl = 0;
        // Text fields come back through the character buffer and its length, numeric fields
        // through the last argument, so each call passes null for the side it does not use.
        ASSERT_EQ(SQLColAttribute(x.stmt, i, SQL_DESC_TYPE_NAME, tn, sizeof tn, &tl, nullptr), SQL_SUCCESS);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(tn)), w.type_name);
        // Starts at a value that no expected answer has, so a call that succeeds without writing
        // its output is noticed.
        SQLLEN v = -7;
        ASSERT_EQ(SQLColAttribute(x.stmt, i, SQL_DESC_UPDATABLE, nullptr, 0, nullptr, &v), SQL_SUCCESS);
        EXPECT_EQ(v, w.updatable);
        ASSERT_EQ(SQLColAttribute(x.stmt, i, SQL_DESC_NULLABLE, nullptr, 0, nullptr, &v), SQL_SUCCESS);
        EXPECT_EQ(v, w.nullable);
        ASSERT_EQ(SQLColAttribute(x.stmt, i, SQL_VLM_DESC_FLAGS, nullptr, 0, nullptr, &v), SQL_SUCCESS);
        // SQL_NULLABLE is 1 and SQL_NO_NULLS is 0, so the bit can be compared with the wanted
        // value directly.
        EXPECT_EQ(v & 1, w.nullable) << "bit 0 of the column flags";
        SQLCHAR label[32] = {};
        ASSERT_EQ(SQLColAttribute(x.stmt, i, SQL_DESC_LABEL, label, sizeof label, &tl, nullptr), SQL_SUCCESS);
        // No column of the query has an alias, so its label must equal its name.
        EXPECT_EQ(std::string(reinterpret_cast<char *>(label)), w.name);
        ASSERT_EQ(SQLColAttribute(x.stmt, i, SQL_DESC_TABLE_NAME, label, sizeof label, &tl, nullptr), SQL_SUCCESS);
        // The table name of a result column is reported as empty. The label buffer is only reused
        // to receive it.
        EXPECT_EQ(tl, 0);
    }
    // An expression has no name: nothing to update through it.
    SQLLEN v = -7;
    ASSERT_EQ(SQLColAttribute(x.stmt, 5, SQL_DESC_UPDATABLE, nullptr, 0, nullptr, &v), SQL_SUCCESS);
    SQLLEN unnamed = 0;
    ASSERT_EQ(SQLColAttribute(x.stmt, 5, SQL_DESC_UNNAMED, nullptr, 0, nullptr, &unnamed), SQL_SUCCESS);
    // The wanted value depends on the driver's own answer about the name: read-only if the column
    // is unnamed, unknown if it has a name. The check is that the two fields agree.
    EXPECT_EQ(v, unnamed == SQL_UNNAMED ? SQL_ATTR_READONLY : SQL_ATTR_READWRITE_UNKNOWN);
}

TEST_F(BindDescribe, RowCountAndMoreResults)
{
    session x;
    const std::string t = make_table(x);
    SQLLEN n = 99;
    // make_table ran a CREATE TABLE on this statement and closed it, so there is no row count to
    // give.
    EXPECT_EQ(SQLRowCount(x.stmt, &n), SQL_ERROR) << "nothing executed";
    EXPECT_EQ(x.native(), -11067);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(x.direct("INSERT INTO " + t + " (a) VALUES (" + std::to_string(i) + ")"), SQL_SUCCESS);
    ASSERT_EQ(SQLRowCount(x.stmt, &n), SQL_SUCCESS);
    // Three rows were inserted by three executions. The count is that of the last one, 1, and not
    // the sum.
    EXPECT_EQ(n, 1);
    ASSERT_EQ(x.direct("UPDATE " + t + " SET b = 'x'"), SQL_SUCCESS);
    // Asked between the UPDATE and its row count on purpose: the question about columns must
    // answer 0 and must not disturb the count of 3 read afterwards.
    SQLSMALLINT cols = -1;
    ASSERT_EQ(SQLNumResultCols(x.stmt, &cols), SQL_SUCCESS) << "as every client asks before the row count";
    EXPECT_EQ(cols, 0);
    ASSERT_EQ(SQLRowCount(x.stmt, &n), SQL_SUCCESS);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(SQLRowCount(x.stmt, nullptr), SQL_ERROR);
    EXPECT_EQ(x.native(), -11066);
    // SQLMoreResults after a statement without a result: no further result.
    EXPECT_EQ(SQLMoreResults(x.stmt), SQL_NO_DATA);
    ASSERT_EQ(x.direct("SELECT a FROM " + t), SQL_SUCCESS);
    ASSERT_EQ(SQLRowCount(x.stmt, &n), SQL_SUCCESS);
    // A query reports -1, because the number of its rows is not known when it starts.
    EXPECT_EQ(n, -1);
    // It closes the query's cursor: a direct execution goes back to an allocated statement.
    EXPECT_EQ(SQLMoreResults(x.stmt), SQL_NO_DATA);
    EXPECT_EQ(x.s()->h.state, CLI_STMT_ALLOCATED);
    // Asking again with no cursor open is not an error; the answer stays SQL_NO_DATA.
    EXPECT_EQ(SQLMoreResults(x.stmt), SQL_NO_DATA);
    // A prepared query goes back to prepared.
    ASSERT_EQ(x.prepare("SELECT a FROM " + t), SQL_SUCCESS);
    ASSERT_EQ(SQLExecute(x.stmt), SQL_SUCCESS);
    EXPECT_EQ(SQLMoreResults(x.stmt), SQL_NO_DATA);
    EXPECT_EQ(x.s()->h.state, CLI_STMT_PREPARED_RESULT);
    // Ending the results did not discard the prepared text, so no new SQLPrepare is needed.
    ASSERT_EQ(SQLExecute(x.stmt), SQL_SUCCESS) << "and runs again";
}

// Needs no connection: it calls the conversion directly with a number held as two 32-bit words and
// a separate sign.
TEST(Int8ToInt4, LowWordOrRefused)
{
    struct row {
        // The size of the number is high * 2^32 + low and the sign is kept apart, so -7 is stored
        // as low 7 with INT8_SIGN_NEG.
        uint32_t low, high;
        int16_t sign;
        int32_t rc;
        // The result seen as unsigned bits. 0xFFFFFFFF is accepted although a signed 32-bit
        // integer shows it as -1, so the test compares bits and not signed values.
        uint32_t bits;
    } const rows[] = {
        {7, 0, INT8_SIGN_POS, 0, 7},
        {7, 0, INT8_SIGN_NEG, 0, static_cast<uint32_t>(-7)},
        {0xFFFFFFFF, 0, INT8_SIGN_POS, 0, 0xFFFFFFFF},        // the whole unsigned range
        {0, 1, INT8_SIGN_POS, CLI_E_NUM_RANGE, 0x55},          // 2^32: no truncated number
        {5, 0x10, INT8_SIGN_NEG, CLI_E_NUM_RANGE, 0x55},
    };
    for (const row &r : rows) {
        vlm_int8_t v{{r.low, r.high}, r.sign};
        // Filled beforehand so that a refused conversion can be seen to leave the output alone:
        // the two range rows expect 0x55 back.
        int32_t out = 0x55;
        EXPECT_EQ(cli_int8_to_int4(&v, &out), r.rc) << r.low << " " << r.high;
        EXPECT_EQ(static_cast<uint32_t>(out), r.bits);
    }
}

} // namespace
