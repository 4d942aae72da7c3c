// The key catalog functions and SQLGetTypeInfo through the driver's entry points against
// the stand-in: the type rows by ODBC version, server version, family, DONOTUSELVARCHAR,
// automatic large objects with ODBC types only and DataType, and the refusals.
#include "connect_fixture.h"

#include "stmt.h"
#include "vlmodbc.h"

#include <cstring>
#include <string>
#include <vector>

using namespace conn_test;

namespace {

// Every row of the result as "TYPE_NAME:DATA_TYPE", joined by ",".
std::string type_rows(SQLHANDLE stmt)
{
    // A fetch that fails ends the text with its return code, as in "<fetch -1>", so the comparison
    // shows where the rows stopped and the loop cannot run on.
    std::string out;
    for (;;) {
        const SQLRETURN rc = SQLFetch(stmt);
        if (rc == SQL_NO_DATA)
            break;
        if (!SQL_SUCCEEDED(rc))
            return out + "<fetch " + std::to_string(rc) + ">";
        char name[129] = {};
        SQLLEN len = 0;
        SQLSMALLINT type = 0;
        SQLGetData(stmt, 1, SQL_C_CHAR, name, sizeof name, &len);
        SQLGetData(stmt, 2, SQL_C_SSHORT, &type, 0, &len);
        // The comma is put before every row but the first, so SQL_INTEGER gives
        // "INTEGER:4,SERIAL:4".
        out += (out.empty() ? "" : ",") + std::string(name) + ":" + std::to_string(type);
    }
    return out;
}

std::string first_state(SQLHANDLE stmt)
{
    // Five characters and a terminator. It starts as zeros and the call's result is not tested, so
    // a statement without a diagnostic record yields an empty string.
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLCHAR text[512];
    SQLSMALLINT len = 0;
    SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, state, &native, text, sizeof text, &len);
    return reinterpret_cast<char *>(state);
}

// The %d are part of the type names the driver returns and are compared as they stand. The 18 rows
// go by type code from 101 to 113, and names ending in FRACTION share the code of the matching
// SECOND type, as with the three rows of 106.
const std::string intervals =
    "INTERVAL YEAR(%d) TO YEAR:101,INTERVAL MONTH(%d) TO MONTH:102,INTERVAL DAY(%d) TO DAY:103,INTERVAL HOUR(%d) TO "
    "HOUR:104,INTERVAL MINUTE(%d) TO MINUTE:105,INTERVAL SECOND(%d) TO SECOND:106,INTERVAL SECOND(%d) TO "
    "FRACTION(%d):106,INTERVAL FRACTION TO FRACTION(%d):106,INTERVAL YEAR(%d) TO MONTH:107,INTERVAL DAY(%d) TO "
    "HOUR:108,INTERVAL DAY(%d) TO MINUTE:109,INTERVAL DAY(%d) TO SECOND:110,INTERVAL DAY(%d) TO FRACTION(%d):110,"
    "INTERVAL HOUR(%d) TO MINUTE:111,INTERVAL HOUR(%d) TO SECOND:112,INTERVAL HOUR(%d) TO FRACTION(%d):112,INTERVAL "
    "MINUTE(%d) TO SECOND:113,INTERVAL MINUTE(%d) TO FRACTION(%d):113";
// These codes, 3 to 8, lie between CHAR (1) and the dates or VARCHAR, so the same seven rows fit
// every expected list, since rows are ordered by DATA_TYPE.
const std::string numbers = "DECIMAL:3,MONEY:3,INTEGER:4,SERIAL:4,SMALLINT:5,SMALLFLOAT:7,FLOAT:8";

TEST(CatalogTypeInfo, RowsBySettingsAndDataType)
{
    // The nine rows that a server before 9.00 lacks. They come first because their codes are the
    // lowest, and the trailing comma joins them to BYTE. With BYTE, TEXT, CHAR, the 7 numbers, 5
    // for VARCHAR, LVARCHAR and dates, and 18 intervals, this makes 42.
    const std::string extended = "MULTISET:-109,SET:-108,LIST:-107,ROW:-105,CLOB:-103,BLOB:-102,BOOLEAN:-7,INT8:-5,"
                                 "SERIAL8:-5,";
    const struct {
        const char *why;
        const char *server;
        SQLINTEGER version;
        // Laid over the connection after it is made, so no separate server is needed for it.
        bool standard;          // the connection taken for a standard-engine server
        const char *settings;   // after the connection string
        bool lo_udt_char;       // automatic large objects on, UDTs fetched as SQL_C_CHAR
        SQLSMALLINT data_type;
        std::string rows;
    } cases[] = {
        {"ODBC 3 on 9.x: 42 rows from MULTISET to the last interval", "logged", SQL_OV_ODBC3, false, "", false,
         SQL_ALL_TYPES,
         extended + "BYTE:-4,TEXT:-1,CHAR:1," + numbers +
             ",VARCHAR:12,LVARCHAR:12,DATE:91,DATETIME HOUR TO SECOND:92,DATETIME YEAR TO FRACTION(5):93," + intervals},
        {"ODBC 2: the dates before VARCHAR with 9, 10 and 11", "logged", SQL_OV_ODBC2, false, "", false, SQL_ALL_TYPES,
         extended + "BYTE:-4,TEXT:-1,CHAR:1," + numbers +
             ",DATE:9,DATETIME HOUR TO SECOND:10,DATETIME YEAR TO FRACTION(5):11,VARCHAR:12,LVARCHAR:12," + intervals},
        {"7.31: none of the 9.00 types", "v731", SQL_OV_ODBC3, false, "", false, SQL_ALL_TYPES,
         "BYTE:-4,TEXT:-1,CHAR:1," + numbers +
             ",VARCHAR:12,DATE:91,DATETIME HOUR TO SECOND:92,DATETIME YEAR TO FRACTION(5):93," + intervals},
        {"a standard-engine server: no BYTE, TEXT or VARCHAR either", "logged", SQL_OV_ODBC3, true, "", false,
         SQL_ALL_TYPES,
         "CHAR:1," + numbers + ",DATE:91,DATETIME HOUR TO SECOND:92,DATETIME YEAR TO FRACTION(5):93," + intervals},
        {"DONOTUSELVARCHAR: VARCHAR alone", "logged", SQL_OV_ODBC3, false, "DONOTUSELVARCHAR=1", false, SQL_VARCHAR,
         "VARCHAR:12"},
        {"SQL_VARCHAR", "logged", SQL_OV_ODBC3, false, "", false, SQL_VARCHAR, "VARCHAR:12,LVARCHAR:12"},
        {"automatic large objects with ODBC types only: the UDTs as CHAR after CHAR, BLOB after BYTE, CLOB after TEXT",
         "logged", SQL_OV_ODBC3, false, "NEEDODBCTYPESONLY=1", true, SQL_ALL_TYPES,
         "BOOLEAN:-7,INT8:-5,SERIAL8:-5,BYTE:-4,BLOB:-4,TEXT:-1,CLOB:-1,CHAR:1,MULTISET:1,SET:1,LIST:1,ROW:1," +
             numbers + ",VARCHAR:12,LVARCHAR:12,DATE:91,DATETIME HOUR TO SECOND:92,DATETIME YEAR TO FRACTION(5):93," +
             intervals},
        {"SQL_INTEGER", "logged", SQL_OV_ODBC3, false, "", false, SQL_INTEGER, "INTEGER:4,SERIAL:4"},
        {"SQL_TYPE_DATE", "logged", SQL_OV_ODBC3, false, "", false, SQL_TYPE_DATE, "DATE:91"},
        {"SQL_DATE under ODBC 2", "logged", SQL_OV_ODBC2, false, "", false, SQL_DATE, "DATE:9"},
        {"SQL_INTERVAL_SECOND", "logged", SQL_OV_ODBC3, false, "", false, SQL_INTERVAL_SECOND,
         "INTERVAL SECOND(%d) TO SECOND:106,INTERVAL SECOND(%d) TO FRACTION(%d):106,INTERVAL FRACTION TO "
         "FRACTION(%d):106"},
        {"SQL_NUMERIC: no rows", "logged", SQL_OV_ODBC3, false, "", false, SQL_NUMERIC, ""},
        {"SQL_BIT", "logged", SQL_OV_ODBC3, false, "", false, SQL_BIT, "BOOLEAN:-7"},
        {"SQL_BIT on 7.31: none", "v731", SQL_OV_ODBC3, false, "", false, SQL_BIT, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        // A fresh session for each row, because the ODBC version and the connection settings are
        // fixed when connecting and the attributes below would otherwise carry over.
        stmt_session x(c.server, c.settings, c.version);
        // Has to come before SQLGetTypeInfo, which picks its rows by this value.
        if (c.standard)
            x.c.dbc()->other_family = 0;
        if (c.lo_udt_char) {
            // ODBC passes integer attribute values in the pointer argument itself, hence the
            // casts; nothing is pointed to.
            ASSERT_EQ(SQLSetStmtAttr(x.stmt, SQL_VLM_ATTR_LO_AUTOMATIC, reinterpret_cast<SQLPOINTER>(1), 0),
                      SQL_SUCCESS);
            // Together with NEEDODBCTYPESONLY this moves MULTISET, SET, LIST and ROW from their
            // own negative codes to code 1, right after CHAR, while BLOB and CLOB take the codes
            // of BYTE and TEXT.
            ASSERT_EQ(SQLSetStmtAttr(x.stmt, SQL_VLM_ATTR_DEFAULT_UDT_FETCH_TYPE,
                                     reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(SQL_C_CHAR)), 0),
                      SQL_SUCCESS);
        }
        ASSERT_EQ(SQLGetTypeInfo(x.stmt, c.data_type), SQL_SUCCESS);
        SQLSMALLINT cols = 0;
        ASSERT_EQ(SQLNumResultCols(x.stmt, &cols), SQL_SUCCESS);
        // The width follows the ODBC version alone and holds for a result without rows too.
        EXPECT_EQ(cols, c.version == SQL_OV_ODBC3 ? 19 : 15);
        EXPECT_EQ(type_rows(x.stmt), c.rows);
        // Fetched to its end, it stays there; closed, the statement takes another call.
        EXPECT_EQ(SQLFetch(x.stmt), SQL_NO_DATA);
        EXPECT_EQ(SQLCloseCursor(x.stmt), SQL_SUCCESS);
    }
}

// One row's columns under ODBC 3: names, sizes, literal parts, NULLs and the derived codes.
TEST(CatalogTypeInfo, ColumnsOfOneRow)
{
    // One session serves all the rows, so each result has to be closed before the next call.
    stmt_session x;
    const struct {
        SQLSMALLINT data_type;
        const char *name, *prefix, *params;
        // NULL is written as -1 here and in sub, which works because no real value expected in
        // these columns is -1.
        SQLINTEGER size, radix;   // -1: NULL
        // For dates and intervals the code splits in two: a timestamp has type 9 with subcode 3,
        // day to second has 10 with 10. The other types repeat their own code and have a NULL
        // subcode.
        SQLSMALLINT sql_type, sub, searchable;
    } cases[] = {
        {SQL_CHAR, "CHAR", "'", "length", 32767, -1, 1, -1, 3},
        {SQL_DECIMAL, "DECIMAL", "", "precision,scale", 32, 10, 3, -1, 2},
        {SQL_BIT, "BOOLEAN", "", "", 1, 2, -7, -1, 2},
        {SQL_TYPE_TIMESTAMP, "DATETIME YEAR TO FRACTION(5)", "{ts'", "", 25, -1, 9, 3, 2},
        {SQL_INTERVAL_DAY_TO_SECOND, "INTERVAL DAY(%d) TO SECOND", "'", "precision", 18, -1, 10, 10, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(SQLGetTypeInfo(x.stmt, c.data_type), SQL_SUCCESS);
        // One fetch is enough, as the wanted type is the first of those sharing its code: DECIMAL
        // stands before MONEY, CHAR alone.
        ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(x.stmt)));
        char text[129];
        SQLLEN len = 0;
        ASSERT_TRUE(SQL_SUCCEEDED(SQLGetData(x.stmt, 1, SQL_C_CHAR, text, sizeof text, &len)));
        EXPECT_STREQ(text, c.name);
        // The local type name in column 13 has to equal column 1.
        ASSERT_TRUE(SQL_SUCCEEDED(SQLGetData(x.stmt, 13, SQL_C_CHAR, text, sizeof text, &len)));
        EXPECT_STREQ(text, c.name);
        SQLINTEGER n = 0;
        // Column 3 is read after column 13, so the driver must allow SQLGetData in any column
        // order.
        SQLGetData(x.stmt, 3, SQL_C_SLONG, &n, 0, &len);
        EXPECT_EQ(n, c.size);
        // Cleared because a NULL leaves the buffer as it was, and the type name from the read
        // before would remain.
        text[0] = 0;
        ASSERT_TRUE(SQL_SUCCEEDED(SQLGetData(x.stmt, 4, SQL_C_CHAR, text, sizeof text, &len)));
        // NULL and an empty text count as the same here, so the table can write "" for a type that
        // has no prefix.
        EXPECT_EQ(len == SQL_NULL_DATA ? std::string() : std::string(text), c.prefix);
        text[0] = 0;
        ASSERT_TRUE(SQL_SUCCEEDED(SQLGetData(x.stmt, 6, SQL_C_CHAR, text, sizeof text, &len)));
        EXPECT_EQ(len == SQL_NULL_DATA ? std::string() : std::string(text), c.params);
        SQLSMALLINT s = 0;
        SQLGetData(x.stmt, 9, SQL_C_SSHORT, &s, 0, &len);
        EXPECT_EQ(s, c.searchable);
        SQLGetData(x.stmt, 16, SQL_C_SSHORT, &s, 0, &len);
        EXPECT_EQ(s, c.sql_type);
        // Zeroed so that a subcode left unwritten cannot pass as the type code just read.
        s = 0;
        SQLGetData(x.stmt, 17, SQL_C_SSHORT, &s, 0, &len);
        EXPECT_EQ(len == SQL_NULL_DATA ? -1 : s, c.sub);
        n = 0;
        SQLGetData(x.stmt, 18, SQL_C_SLONG, &n, 0, &len);
        EXPECT_EQ(len == SQL_NULL_DATA ? -1 : n, c.radix);
        EXPECT_EQ(SQLCloseCursor(x.stmt), SQL_SUCCESS);
    }
}

TEST(CatalogTypeInfo, Refusals)
{
    // The setting goes with the static cursor chosen below, which is a scrollable one.
    stmt_session x("logged", "ENABLESCROLLABLECURSORS=1");
    // A code that names no type is an error, unlike SQL_NUMERIC, which is valid and gives an empty
    // result.
    EXPECT_EQ(SQLGetTypeInfo(x.stmt, 9999), SQL_ERROR);
    EXPECT_EQ(x.native(), -11064);
    EXPECT_EQ(first_state(x.stmt), "HY004");
    // A static cursor: 11060 with its secondary number, before any result set.
    ASSERT_TRUE(SQL_SUCCEEDED(
        SQLSetStmtAttr(x.stmt, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_STATIC), 0)));
    EXPECT_EQ(SQLGetTypeInfo(x.stmt, SQL_ALL_TYPES), SQL_ERROR);
    // The statement's attribute alone causes this refusal: the same call with SQL_ALL_TYPES
    // succeeds once the cursor is forward-only again.
    EXPECT_EQ(x.native(), -11060);
    // The secondary number is read from the newest record itself. The pointer is tested first,
    // since without a record there would be nothing to read.
    cli_diagrec *r = cli_diag_newest(&x.s()->h);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->secondary, -11305);
    // The refused call left no result behind, so a fetch has nothing to work on.
    EXPECT_EQ(SQLFetch(x.stmt), SQL_ERROR);
    // An open result refuses a new one until it is closed; an ordinary statement then runs.
    ASSERT_TRUE(SQL_SUCCEEDED(
        SQLSetStmtAttr(x.stmt, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_FORWARD_ONLY), 0)));
    ASSERT_EQ(SQLGetTypeInfo(x.stmt, SQL_ALL_TYPES), SQL_SUCCESS);
    // The refusal leaves the first result open, which is why the SQL_CLOSE below still succeeds
    // and is needed before the next statement.
    EXPECT_EQ(SQLGetTypeInfo(x.stmt, SQL_ALL_TYPES), SQL_ERROR);
    EXPECT_EQ(x.native(), -11031);
    EXPECT_EQ(SQLFreeStmt(x.stmt, SQL_CLOSE), SQL_SUCCESS);
    // Shows that neither the built-in rows nor the refusals leave the handle unfit for a query
    // sent to the server. The condition on tabid gives exactly one row.
    ASSERT_EQ(x.direct("select 1 from velmorta.systables where tabid = 1"), SQL_SUCCESS);
    SQLINTEGER v = 0;
    SQLLEN len = 0;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(x.stmt)));
    ASSERT_TRUE(SQL_SUCCEEDED(SQLGetData(x.stmt, 1, SQL_C_SLONG, &v, 0, &len)));
    EXPECT_EQ(v, 1);
}

}   // namespace

namespace {

// Every row of the open result, each column read as text ("~" for NULL), columns joined by
// "|" and rows by ";"; the fetch's failure ends it.
std::string all_rows(SQLHANDLE stmt)
{
    // The column count comes from the result, so one helper serves all the catalog functions and
    // plain queries.
    SQLSMALLINT cols = 0;
    SQLNumResultCols(stmt, &cols);
    std::string out;
    for (bool first = true;; first = false) {
        const SQLRETURN rc = SQLFetch(stmt);
        if (rc == SQL_NO_DATA)
            break;
        if (!SQL_SUCCEEDED(rc))
            return out + "<fetch " + std::to_string(rc) + ">";
        if (!first)
            out += ";";
        for (SQLSMALLINT c = 1; c <= cols; ++c) {
            // Emptied for each column, so nothing of the value before shows through when a read
            // stores nothing.
            char v[300] = {};
            SQLLEN len = 0;
            SQLGetData(stmt, static_cast<SQLUSMALLINT>(c), SQL_C_CHAR, v, sizeof v, &len);
            // NULL becomes "~" and an empty text stays empty, so "a||b" and "a|~|b" tell the two
            // apart.
            out += (c > 1 ? "|" : "") + (len == SQL_NULL_DATA ? std::string("~") : std::string(v));
        }
    }
    // Closing the cursor lets callers run the next catalog call or statement on the same handle
    // without freeing it themselves.
    SQLFreeStmt(stmt, SQL_CLOSE);
    return out;
}

// ODBC declares its name arguments without const though it only reads them, so literals can be
// passed; the result must not be used for output.
SQLCHAR *name_of(const char *s) { return reinterpret_cast<SQLCHAR *>(const_cast<char *>(s)); }

// The schema of the key tests, made once in the stand-in's database: a parent with a
// three-column primary key, a child with a cascading foreign key to it, a unique two-column
// and a descending duplicate index, a table without a key, a fragmented table keyed by an
// INTEGER and a CHAR(10), and a 16-column key with a table that refers to it.
class CatalogKeysStandin : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        stmt_session x;
        std::string cols16, key16, ref16;
        // Builds "c1 INTEGER, c2 INTEGER" and so on for the column list, and "c1, c2" and so on
        // for the key, up to c16.
        for (int i = 1; i <= 16; ++i) {
            cols16 += (i > 1 ? ", " : "") + std::string("c") + std::to_string(i) + " INTEGER";
            key16 += (i > 1 ? ", " : "") + std::string("c") + std::to_string(i);
        }
        // Order matters: a parent table exists before the one that refers to it, and the parent
        // rows before the child rows. The child data fixes the counts expected later: three rows
        // with ids 1, 2, 3, two different key values, and the notes a, b, b. Tests that change
        // these rows must put them back.
        for (const std::string &t : {
                 std::string("create table kparent (a INTEGER, b CHAR(10), c INTEGER, note VARCHAR(20), "
                             "PRIMARY KEY (a, b, c))"),
                 std::string("create table kchild (id INTEGER, pa INTEGER, pb CHAR(10), pc INTEGER, note VARCHAR(20), "
                             "FOREIGN KEY (pa, pb, pc) REFERENCES kparent ON DELETE CASCADE)"),
                 std::string("create unique index kchild_two on kchild (id, pa)"),
                 std::string("create index kchild_dup on kchild (note desc)"),
                 std::string("create table knokey (x INTEGER)"),
                 std::string("create table kfrag (k INTEGER, name CHAR(10), PRIMARY KEY (k, name)) "
                             "FRAGMENT BY ROUND ROBIN IN d1, d2"),
                 "create table kwide (" + cols16 + ", PRIMARY KEY (" + key16 + "))",
                 "create table kwideref (" + cols16 + ", FOREIGN KEY (" + key16 + ") REFERENCES kwide)",
                 std::string("insert into kparent values (1, 'x', 1, 'p1')"),
                 std::string("insert into kparent values (2, 'y', 2, 'p2')"),
                 std::string("insert into kchild values (1, 1, 'x', 1, 'a')"),
                 std::string("insert into kchild values (2, 1, 'x', 1, 'b')"),
                 std::string("insert into kchild values (3, 2, 'y', 2, 'b')"),
             })
            ASSERT_TRUE(SQL_SUCCEEDED(x.direct(t))) << t;
    }
    // The table's id, for the names of its constraint indexes.
    static std::string tabid(const char *table)
    {
        // A session of its own, so a test can ask for an id while its own statement has an open
        // result.
        stmt_session x;
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns a string.
        EXPECT_EQ(x.direct(std::string("select tabid from velmorta.systables where tabname = '") + table + "'"),
                  SQL_SUCCESS);
        // One row with one column comes back as the bare number, ready to be joined into names
        // such as "u" + id + "_1".
        return all_rows(x.stmt);
    }
};

TEST_F(CatalogKeysStandin, Statistics)
{
    const std::string child = tabid("kchild");
    // Catalog, owner and table, the three columns with which every statistics row starts.
    const std::string head = "conndb|odbcuser|kchild|";
    // Type 0 is the row about the table itself: the index columns are NULL, then 3 rows and 1
    // page.
    const std::string stat = head + "~|~|~|0|~|~|~|3|1|~";
    // 0 means unique and 3 is the index type. The parts count from 1, and A is ascending. Both
    // parts carry the count of the whole index, 3 different pairs of id and pa.
    const std::string two = head + "0|~|kchild_two|3|1|id|A|3|1|~;" + head + "0|~|kchild_two|3|2|pa|A|3|1|~";
    // The index of the foreign key, named after the table's id. The child rows hold two different
    // keys, (1, x, 1) and (2, y, 2), so the count is 2 although the table has 3 rows. Its name
    // starts with a digit and so sorts before "kchild_dup".
    const std::string fk = head + "1|~|" + child + "_1|3|1|pa|A|2|1|~;" + head + "1|~|" + child + "_1|3|2|pb|A|2|1|~;" +
                           head + "1|~|" + child + "_1|3|3|pc|A|2|1|~";
    // D for the descending part, and 2 for the different notes a and b.
    const std::string dup = head + "1|~|kchild_dup|3|1|note|D|2|1|~";
    const struct {
        const char *why;
        const char *schema, *table;
        SQLUSMALLINT unique, reserved;
        bool delimident;
        std::string rows;
    } cases[] = {
        {"all indexes: the statistics row, the unique index, then the duplicates (the constraint's without its "
         "leading blank, a descending part)",
         nullptr, "kchild", SQL_INDEX_ALL, SQL_QUICK, false, stat + ";" + two + ";" + fk + ";" + dup},
        {"SQL_INDEX_UNIQUE keeps the statistics row", nullptr, "kchild", SQL_INDEX_UNIQUE, SQL_QUICK, false,
         stat + ";" + two},
        {"an owner", "odbcuser", "KChild", SQL_INDEX_UNIQUE, SQL_QUICK, false, stat + ";" + two},
        {"another owner: nothing", "someone", "kchild", SQL_INDEX_ALL, SQL_QUICK, false, ""},
        {"a quoted name under DELIMIDENT: its text between the quotes", nullptr, "\"kchild\"", SQL_INDEX_UNIQUE,
         SQL_QUICK, true, stat + ";" + two},
        {"an empty table name", nullptr, "", SQL_INDEX_ALL, SQL_QUICK, false, ""},
        {"a table without indexes", nullptr, "knokey", SQL_INDEX_ALL, SQL_QUICK, false,
         "conndb|odbcuser|knokey|~|~|~|0|~|~|~|0|0|~"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        // The variable has to be set before the session connects and is removed right after,
        // because the environment belongs to the whole process and the next case must not inherit
        // it.
        if (c.delimident)
            setenv("DELIMIDENT", "y", 1);
        stmt_session x;
        unsetenv("DELIMIDENT");
        // A NULL owner goes in with SQL_NTS and still means no restriction. An unknown owner or an
        // empty table name is no error either: the call succeeds with no rows.
        ASSERT_TRUE(SQL_SUCCEEDED(SQLStatistics(x.stmt, nullptr, 0, c.schema == nullptr ? nullptr : name_of(c.schema),
                                                SQL_NTS, name_of(c.table), SQL_NTS, c.unique, c.reserved)))
            << first_state(x.stmt);
        EXPECT_EQ(all_rows(x.stmt), c.rows);
    }
}

// A standard-engine server: no qualifier (the catalog column NULL), the counts NULL.
TEST_F(CatalogKeysStandin, StatisticsOnAStandardEngineServer)
{
    stmt_session x;
    // Changed on a live connection, so the same tables can be read under the rules for the other
    // kind of server.
    x.c.dbc()->other_family = 0;
    ASSERT_TRUE(SQL_SUCCEEDED(
        SQLStatistics(x.stmt, nullptr, 0, nullptr, 0, name_of("kchild"), SQL_NTS, SQL_INDEX_UNIQUE, SQL_QUICK)))
        << first_state(x.stmt);
    // Compared with the ordinary rows, the catalog, the row or key count and the pages turn to
    // NULL; the order and the other columns stay.
    EXPECT_EQ(all_rows(x.stmt), "~|odbcuser|kchild|~|~|~|0|~|~|~|~|~|~;~|odbcuser|kchild|0|~|kchild_two|3|1|id|A|~|~|~;"
                                "~|odbcuser|kchild|0|~|kchild_two|3|2|pa|A|~|~|~");
}

#if defined(CLI_WIDE)
// The W forms: the same rows from wide names; a NULL name passes on as NULL.
TEST_F(CatalogKeysStandin, WideForms)
{
    // Each char is widened by itself, which is enough for these ASCII names. The zero pushed at
    // the end is what SQL_NTS looks for.
    auto wide = [](const char *s) {
        std::vector<SQLWCHAR> w(s, s + std::strlen(s));
        w.push_back(0);
        return w;
    };
    stmt_session x;
    // Not const, because the W functions take plain SQLWCHAR pointers.
    std::vector<SQLWCHAR> parent = wide("kparent"), child = wide("kchild");
    ASSERT_TRUE(SQL_SUCCEEDED(SQLPrimaryKeysW(x.stmt, nullptr, 0, nullptr, 0, parent.data(), SQL_NTS)));
    const std::string keys = all_rows(x.stmt);
    // Cutting at the first ";" leaves the first key part, which is enough to show that the wide
    // name reached the query intact.
    EXPECT_EQ(keys.substr(0, keys.find(';')), "conndb|odbcuser|kparent|a|1|u" + tabid("kparent") + "_1");
    // The length is given outright here, 6 characters for "kchild" without the terminator. It
    // counts characters and not bytes, so a mix-up of the two would show.
    ASSERT_TRUE(SQL_SUCCEEDED(SQLForeignKeysW(x.stmt, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0,
                                              child.data(), static_cast<SQLSMALLINT>(child.size() - 1))));
    const std::string refs = all_rows(x.stmt);
    EXPECT_EQ(refs.substr(0, refs.find(';')), "conndb|odbcuser|kparent|a|conndb|odbcuser|kchild|pa|1|1|0|r" +
                                                  tabid("kchild") + "_1|u" + tabid("kparent") + "_1");
    ASSERT_TRUE(SQL_SUCCEEDED(SQLSpecialColumnsW(x.stmt, SQL_BEST_ROWID, nullptr, 0, nullptr, 0, child.data(), SQL_NTS,
                                                 SQL_SCOPE_CURROW, SQL_NULLABLE)));
    EXPECT_EQ(all_rows(x.stmt), "1|ROWID|4|INTEGER|10|4|0|2");
    ASSERT_TRUE(SQL_SUCCEEDED(
        SQLStatisticsW(x.stmt, nullptr, 0, nullptr, 0, child.data(), SQL_NTS, SQL_INDEX_UNIQUE, SQL_QUICK)));
    // The first 14 characters, "conndb|" and "odbcuse", show that rows came back; their full text
    // is checked with the narrow function.
    EXPECT_EQ(all_rows(x.stmt).substr(0, 14), "conndb|odbcuse");
    // A NULL table name must reach the common check as NULL, not as an empty name, which would
    // succeed without rows.
    EXPECT_EQ(SQLStatisticsW(x.stmt, nullptr, 0, nullptr, 0, nullptr, 0, SQL_INDEX_ALL, SQL_QUICK), SQL_ERROR);
    EXPECT_EQ(x.native(), -11118);
    ASSERT_EQ(SQLGetTypeInfoW(x.stmt, SQL_INTEGER), SQL_SUCCESS);
    EXPECT_EQ(type_rows(x.stmt), "INTEGER:4,SERIAL:4");
}
#endif

// The result columns' names under ODBC 3 and ODBC 2.
TEST_F(CatalogKeysStandin, ColumnNamesByOdbcVersion)
{
    // Reads the description and fetches nothing, so the names are available even when no row would
    // match.
    auto names = [](SQLHANDLE stmt) {
        SQLSMALLINT cols = 0;
        SQLNumResultCols(stmt, &cols);
        std::string out;
        for (SQLSMALLINT c = 1; c <= cols; ++c) {
            SQLCHAR name[129] = {};
            SQLSMALLINT len = 0, type = 0, digits = 0, nullable = 0;
            SQLULEN size = 0;
            // SQLDescribeCol fills all of these; only the name is used.
            SQLDescribeCol(stmt, static_cast<SQLUSMALLINT>(c), name, sizeof name, &len, &type, &size, &digits,
                           &nullable);
            out += (c > 1 ? "," : "") + std::string(reinterpret_cast<char *>(name));
        }
        // Closed here because the five calls below share one statement.
        SQLFreeStmt(stmt, SQL_CLOSE);
        return out;
    };
    for (const SQLINTEGER version : {SQL_OV_ODBC3, SQL_OV_ODBC2}) {
        SCOPED_TRACE(version);
        const bool v3 = version == SQL_OV_ODBC3;
        // The ODBC version is an attribute of the environment and must be set before connecting,
        // so each version gets its own session.
        stmt_session x("logged", "", version);
        ASSERT_TRUE(SQL_SUCCEEDED(
            SQLStatistics(x.stmt, nullptr, 0, nullptr, 0, name_of("kchild"), SQL_NTS, SQL_INDEX_ALL, SQL_QUICK)));
        // Only the names differ between the versions: the columns keep their number and order, as
        // with ORDINAL_POSITION and SEQ_IN_INDEX in eighth place.
        EXPECT_EQ(names(x.stmt), v3 ? "TABLE_CAT,TABLE_SCHEM,TABLE_NAME,NON_UNIQUE,INDEX_QUALIFIER,INDEX_NAME,TYPE,"
                                      "ORDINAL_POSITION,COLUMN_NAME,ASC_OR_DESC,CARDINALITY,PAGES,FILTER_CONDITION"
                                    : "TABLE_QUALIFIER,TABLE_OWNER,TABLE_NAME,NON_UNIQUE,INDEX_QUALIFIER,INDEX_NAME,"
                                      "TYPE,SEQ_IN_INDEX,COLUMN_NAME,COLLATION,CARDINALITY,PAGES,FILTER_CONDITION");
        ASSERT_TRUE(SQL_SUCCEEDED(SQLSpecialColumns(x.stmt, SQL_BEST_ROWID, nullptr, 0, nullptr, 0, name_of("kchild"),
                                                    SQL_NTS, SQL_SCOPE_CURROW, SQL_NULLABLE)));
        EXPECT_EQ(names(x.stmt), v3 ? "SCOPE,COLUMN_NAME,DATA_TYPE,TYPE_NAME,COLUMN_SIZE,BUFFER_LENGTH,"
                                      "DECIMAL_DIGITS,PSEUDO_COLUMN"
                                    : "SCOPE,COLUMN_NAME,DATA_TYPE,TYPE_NAME,PRECISION,LENGTH,SCALE,PSEUDO_COLUMN");
        ASSERT_TRUE(SQL_SUCCEEDED(SQLPrimaryKeys(x.stmt, nullptr, 0, nullptr, 0, name_of("kparent"), SQL_NTS)));
        EXPECT_EQ(names(x.stmt), v3 ? "TABLE_CAT,TABLE_SCHEM,TABLE_NAME,COLUMN_NAME,KEY_SEQ,PK_NAME"
                                    : "TABLE_QUALIFIER,TABLE_OWNER,TABLE_NAME,COLUMN_NAME,KEY_SEQ,PK_NAME");
        ASSERT_TRUE(SQL_SUCCEEDED(SQLForeignKeys(x.stmt, nullptr, 0, nullptr, 0, name_of("kparent"), SQL_NTS, nullptr, 0,
                                                 nullptr, 0, nullptr, 0)));
        EXPECT_EQ(names(x.stmt),
                  v3 ? "PKTABLE_CAT,PKTABLE_SCHEM,PKTABLE_NAME,PKCOLUMN_NAME,FKTABLE_CAT,FKTABLE_SCHEM,FKTABLE_NAME,"
                       "FKCOLUMN_NAME,KEY_SEQ,UPDATE_RULE,DELETE_RULE,FK_NAME,PK_NAME"
                     : "PKTABLE_QUALIFIER,PKTABLE_OWNER,PKTABLE_NAME,PKCOLUMN_NAME,FKTABLE_QUALIFIER,FKTABLE_OWNER,"
                       "FKTABLE_NAME,FKCOLUMN_NAME,KEY_SEQ,UPDATE_RULE,DELETE_RULE,FK_NAME,PK_NAME");
        ASSERT_EQ(SQLGetTypeInfo(x.stmt, SQL_ALL_TYPES), SQL_SUCCESS);
        const std::string types = names(x.stmt);
        // Cut before NULLABLE, so six names are compared. That covers the one that changes among
        // them, COLUMN_SIZE against PRECISION, and leaves out the columns that ODBC 3 adds.
        EXPECT_EQ(types.substr(0, types.find(",NULLABLE")),
                  v3 ? "TYPE_NAME,DATA_TYPE,COLUMN_SIZE,LITERAL_PREFIX,LITERAL_SUFFIX,CREATE_PARAMS"
                     : "TYPE_NAME,DATA_TYPE,PRECISION,LITERAL_PREFIX,LITERAL_SUFFIX,CREATE_PARAMS");
    }
}

TEST_F(CatalogKeysStandin, StatisticsUpdateFirst)
{
    const struct {
        const char *schema, *table;
        // With an owner the table is written with its database and owner; without one the bare
        // name goes out, and the server resolves it.
        const char *sent;   // the statement the server receives first
        SQLRETURN rc;
    } cases[] = {
        {"odbcuser", "kparent", "UPDATE STATISTICS FOR TABLE conndb:odbcuser.kparent", SQL_SUCCESS},
        {nullptr, "kparent", "UPDATE STATISTICS FOR TABLE kparent", SQL_SUCCESS},
        {nullptr, "nosuch", "UPDATE STATISTICS FOR TABLE nosuch", SQL_ERROR},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sent);
        stmt_session x;
        // The record of sent data is common to all sessions, so its size is taken after connecting
        // and before the call. The search then covers this call and not what earlier tests sent.
        const size_t from = Servers::get().wire_size();
        // SQL_ENSURE is what makes the driver send the update before it reads the statistics; the
        // other tests pass SQL_QUICK.
        const SQLRETURN rc = SQLStatistics(x.stmt, nullptr, 0, c.schema == nullptr ? nullptr : name_of(c.schema),
                                           SQL_NTS, name_of(c.table), SQL_NTS, SQL_INDEX_ALL, SQL_ENSURE);
        EXPECT_EQ(rc, c.rc) << first_state(x.stmt);
        // Checked for the failing table too: the statement is sent first, and the server's answer
        // decides the result.
        EXPECT_NE(Servers::get().wire_printed_since(from).find(c.sent), std::string::npos);
        if (rc == SQL_SUCCESS) {
            const std::string rows = all_rows(x.stmt);
            // The parent holds two rows, hence 2 for the count and 1 page.
            EXPECT_EQ(rows.substr(0, rows.find(';')), "conndb|odbcuser|kparent|~|~|~|0|~|~|~|2|1|~");
        } else {
            // The server's refusal, and no result set.
            EXPECT_EQ(x.native(), -206);
            EXPECT_EQ(SQLFetch(x.stmt), SQL_ERROR);
        }
    }
    // A missing table name has a number by ODBC version: 11118 under ODBC 3, 11066 under ODBC 2.
    stmt_session x;
    EXPECT_EQ(SQLStatistics(x.stmt, nullptr, 0, nullptr, 0, nullptr, 0, SQL_INDEX_ALL, SQL_QUICK), SQL_ERROR);
    EXPECT_EQ(x.native(), -11118);
    stmt_session y("logged", "", SQL_OV_ODBC2);
    EXPECT_EQ(SQLStatistics(y.stmt, nullptr, 0, nullptr, 0, nullptr, 0, SQL_INDEX_ALL, SQL_QUICK), SQL_ERROR);
    EXPECT_EQ(y.native(), -11066);
}

TEST_F(CatalogKeysStandin, SpecialColumns)
{
    // The columns are scope, name, type, type name, size, length, digits and pseudo-column. ROWID
    // has scope 1, the transaction, and 2 for a pseudo-column. The key columns of the fragmented
    // table have scope 2, the session, and 1 for an ordinary column. The CHAR has NULL digits.
    const struct {
        const char *why;
        SQLUSMALLINT type;
        const char *table;
        SQLUSMALLINT scope;
        std::string rows;
    } cases[] = {
        {"the ROWID row (as SQL_C_CHAR a VARCHAR's trailing blanks go)", SQL_BEST_ROWID, "kchild",
         SQL_SCOPE_CURROW, "1|ROWID|4|INTEGER|10|4|0|2"},
        {"SQL_ROWVER: no rows", SQL_ROWVER, "kchild", SQL_SCOPE_CURROW, ""},
        {"session scope: no rows", SQL_BEST_ROWID, "kchild", SQL_SCOPE_SESSION, ""},
        {"no such table: no rows", SQL_BEST_ROWID, "nosuch", SQL_SCOPE_TRANSACTION, ""},
        {"a fragmented table: its primary key's INTEGER and CHAR(10), described", SQL_BEST_ROWID, "kfrag",
         SQL_SCOPE_CURROW, "2|k|4|INTEGER|10|4|0|1;2|name|1|CHAR|10|10|~|1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        stmt_session x;
        ASSERT_TRUE(SQL_SUCCEEDED(
            SQLSpecialColumns(x.stmt, c.type, nullptr, 0, nullptr, 0, name_of(c.table), SQL_NTS, c.scope, SQL_NULLABLE)))
            << first_state(x.stmt);
        EXPECT_EQ(all_rows(x.stmt), c.rows);
    }
    // A new session, for the checks that do not fit the table of cases.
    stmt_session x;
    // The names as bytes: their blanks are the row's.
    ASSERT_EQ(SQLSpecialColumns(x.stmt, SQL_BEST_ROWID, nullptr, 0, nullptr, 0, name_of("kchild"), SQL_NTS,
                                SQL_SCOPE_CURROW, SQL_NULLABLE),
              SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(x.stmt), SQL_SUCCESS);
    // The first element spells out its type, and the list takes it for the second as well.
    for (const auto &[column, bytes] : {std::pair<SQLUSMALLINT, std::string>{2, "ROWID       "}, {4, "INTEGER   "}}) {
        char b[64] = {};
        SQLLEN len = 0;
        // SQL_C_BINARY hands over the bytes unconverted, so the trailing blanks that vanish with
        // SQL_C_CHAR can be seen.
        ASSERT_EQ(SQLGetData(x.stmt, column, SQL_C_BINARY, b, sizeof b, &len), SQL_SUCCESS);
        // Binary data has no terminator, so the string is built from the length returned.
        EXPECT_EQ(std::string(b, static_cast<size_t>(len)), bytes);
    }
    SQLFreeStmt(x.stmt, SQL_CLOSE);
    // The number is 11066 on this default session, where SQLStatistics and SQLPrimaryKeys give
    // 11118 for the same mistake.
    EXPECT_EQ(SQLSpecialColumns(x.stmt, SQL_BEST_ROWID, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0), SQL_ERROR);
    EXPECT_EQ(x.native(), -11066);
    // The fragment count's failure (a catalog of no database) is the call's.
    EXPECT_EQ(SQLSpecialColumns(x.stmt, SQL_BEST_ROWID, name_of("nosuchdb"), SQL_NTS, nullptr, 0, name_of("kchild"),
                                SQL_NTS, SQL_SCOPE_CURROW, SQL_NULLABLE),
              SQL_ERROR);
    // Just some number other than 0 is required, because the server's error is passed on and not
    // one the driver chooses.
    EXPECT_NE(x.native(), 0);
    EXPECT_EQ(SQLFetch(x.stmt), SQL_ERROR);
    // The ROWID reported is the row's: it selects and updates that one row.
    ASSERT_EQ(x.direct("select rowid from kchild where id = 3"), SQL_SUCCESS);
    // One row and one column, so the text is the number itself and can be joined to the update
    // below.
    const std::string rowid = all_rows(x.stmt);
    ASSERT_EQ(x.direct("update kchild set note = 'c' where rowid = " + rowid), SQL_SUCCESS);
    ASSERT_EQ(x.direct("select id, note from kchild where note = 'c'"), SQL_SUCCESS);
    // A single row proves that the ROWID met row 3 and no other.
    EXPECT_EQ(all_rows(x.stmt), "3|c");
    // The tables are shared by the whole suite. With 'c' left in place there would be three
    // different notes, and the statistics test expects 2 for kchild_dup.
    ASSERT_EQ(x.direct("update kchild set note = 'b' where id = 3"), SQL_SUCCESS);
}

TEST_F(CatalogKeysStandin, PrimaryKeys)
{
    std::string wide;
    // Rows come in key order, so c2 stands before c10; sorted by name they would not.
    for (int i = 1; i <= 16; ++i)
        wide += (i > 1 ? ";" : "") + std::string("conndb|odbcuser|kwide|c") + std::to_string(i) + "|" +
                std::to_string(i) + "|u" + tabid("kwide") + "_1";
    const struct {
        const char *why;
        const char *schema, *table;
        std::string rows;
    } cases[] = {
        {"three key columns in key order", nullptr, "kparent",
         "conndb|odbcuser|kparent|a|1|u" + tabid("kparent") + "_1;conndb|odbcuser|kparent|b|2|u" + tabid("kparent") +
             "_1;conndb|odbcuser|kparent|c|3|u" + tabid("kparent") + "_1"},
        {"an owner and a name folded", "odbcuser", "KParent",
         "conndb|odbcuser|kparent|a|1|u" + tabid("kparent") + "_1;conndb|odbcuser|kparent|b|2|u" + tabid("kparent") +
             "_1;conndb|odbcuser|kparent|c|3|u" + tabid("kparent") + "_1"},
        {"no key: no rows", nullptr, "knokey", ""},
        {"sixteen key columns", nullptr, "kwide", wide},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        stmt_session x;
        ASSERT_TRUE(SQL_SUCCEEDED(SQLPrimaryKeys(x.stmt, nullptr, 0, c.schema == nullptr ? nullptr : name_of(c.schema),
                                                 SQL_NTS, name_of(c.table), SQL_NTS)))
            << first_state(x.stmt);
        // Six columns are described even for the table without a key, whose result is empty and
        // not an error.
        SQLSMALLINT cols = 0;
        SQLNumResultCols(x.stmt, &cols);
        EXPECT_EQ(cols, 6);
        // The constraint's name is "u", the table's id and "_1", repeated on every row of the key.
        EXPECT_EQ(all_rows(x.stmt), c.rows);
    }
    stmt_session x;
    // Under ODBC 3 a missing table name gives 11118, and the same call below under ODBC 2 gives
    // 11066, as for SQLStatistics.
    EXPECT_EQ(SQLPrimaryKeys(x.stmt, nullptr, 0, nullptr, 0, nullptr, 0), SQL_ERROR);
    EXPECT_EQ(x.native(), -11118);
    stmt_session y("logged", "", SQL_OV_ODBC2);
    EXPECT_EQ(SQLPrimaryKeys(y.stmt, nullptr, 0, nullptr, 0, nullptr, 0), SQL_ERROR);
    EXPECT_EQ(y.native(), -11066);
}

TEST_F(CatalogKeysStandin, ForeignKeys)
{
    // Constraint names are a letter, the id of the table that owns the constraint and "_1": "u"
    // for the parent's primary key, "r" for the child's foreign key.
    const std::string pk = "u" + tabid("kparent") + "_1", fk = "r" + tabid("kchild") + "_1";
    // Pairs one primary-key column with the foreign-key column at the same position. The fixed 1
    // and 0 are the rules in ODBC's codes: updates restricted, deletes cascading.
    auto row = [&](const char *pc, const char *fc, int seq) {
        return std::string("conndb|odbcuser|kparent|") + pc + "|conndb|odbcuser|kchild|" + fc + "|" +
               std::to_string(seq) + "|1|0|" + fk + "|" + pk;
    };
    const std::string cascade = row("a", "pa", 1) + ";" + row("b", "pb", 2) + ";" + row("c", "pc", 3);
    std::string wide;
    // This reference has no ON DELETE clause, so both rules are 1. The two tables use the same
    // column names, and the sequence number runs to 16.
    for (int i = 1; i <= 16; ++i)
        wide += (i > 1 ? ";" : "") + std::string("conndb|odbcuser|kwide|c") + std::to_string(i) +
                "|conndb|odbcuser|kwideref|c" + std::to_string(i) + "|" + std::to_string(i) + "|1|1|r" +
                tabid("kwideref") + "_1|u" + tabid("kwide") + "_1";
    const struct {
        const char *why;
        // Owner and table of the primary-key side, then of the foreign-key side.
        const char *ps, *pt, *fs, *ft;
        std::string rows;
    } cases[] = {
        {"only the primary-key table: ON DELETE CASCADE gives 0 and 1", nullptr, "kparent", nullptr, nullptr, cascade},
        {"only the foreign-key table", nullptr, nullptr, nullptr, "kchild", cascade},
        {"both", nullptr, "kparent", nullptr, "kchild", cascade},
        {"a schema without its table restricts nothing", "nobody", nullptr, nullptr, "kchild", cascade},
        {"the other owner's: nothing", nullptr, "kparent", "nobody", "kchild", ""},
        {"sixteen key columns, restrict", nullptr, "kwide", nullptr, nullptr, wide},
        {"no foreign key", nullptr, "knokey", nullptr, nullptr, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        stmt_session x;
        // Keeps NULL as NULL, since an absent table means something else than an empty name: the
        // side is left open.
        auto arg = [](const char *s) { return s == nullptr ? nullptr : name_of(s); };
        ASSERT_TRUE(SQL_SUCCEEDED(SQLForeignKeys(x.stmt, nullptr, 0, arg(c.ps), SQL_NTS, arg(c.pt), SQL_NTS, nullptr,
                                                 0, arg(c.fs), SQL_NTS, arg(c.ft), SQL_NTS)))
            << first_state(x.stmt);
        SQLSMALLINT cols = 0;
        SQLNumResultCols(x.stmt, &cols);
        // Thirteen columns in every case, also when no row matches.
        EXPECT_EQ(cols, 13);
        EXPECT_EQ(all_rows(x.stmt), c.rows);
    }
    stmt_session x;
    // At least one of the two tables has to be named; with neither, the call is refused before
    // anything is read.
    EXPECT_EQ(SQLForeignKeys(x.stmt, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0),
              SQL_ERROR);
    EXPECT_EQ(x.native(), -11118);
    // A probe that fails (a catalog of no database) returns its error, no result set, and
    // the autocommit attribute as it was.
    const SQLRETURN rc = SQLForeignKeys(x.stmt, nullptr, 0, nullptr, 0, name_of("kparent"), SQL_NTS,
                                        name_of("nosuchdb"), SQL_NTS, nullptr, 0, name_of("kchild"), SQL_NTS);
    // The good primary-key table does not help: a failure on either side fails the whole call.
    EXPECT_EQ(rc, SQL_ERROR);
    EXPECT_NE(x.native(), 0) << first_state(x.stmt);
    SQLULEN autocommit = 0;
    ASSERT_EQ(SQLGetConnectAttr(x.c.handle, SQL_ATTR_AUTOCOMMIT, &autocommit, 0, nullptr), SQL_SUCCESS);
    // The application's setting must survive the failed call, or its later statements would run in
    // a transaction it did not ask for.
    EXPECT_EQ(autocommit, SQL_AUTOCOMMIT_ON);
    EXPECT_EQ(SQLFetch(x.stmt), SQL_ERROR);
    // The connection and the statement are still usable after the failure, and the child table has
    // its three rows.
    ASSERT_EQ(x.direct("select count(*) from kchild"), SQL_SUCCESS);
    EXPECT_EQ(all_rows(x.stmt), "3");
}

}   // namespace
namespace {

// Catalogs naming another database: its own tables, columns and key parts are read, and the
// catalog columns name it.
TEST_F(CatalogKeysStandin, CatalogsOfAnotherDatabase)
{
    // Declared outside the block, because the ids are needed after the session on the other
    // database has ended.
    std::string parent, child;
    {
        stmt_session other("logged", "DATABASE=keysother");
        // The same table names as in the first database but other columns, two key parts and not
        // three. Rows read from the wrong database would differ at once.
        for (const char *t : {"create table kparent (pa1 INTEGER, pa2 INTEGER, PRIMARY KEY (pa1, pa2))",
                              "create table kchild (x INTEGER, y INTEGER, FOREIGN KEY (x, y) REFERENCES kparent "
                              "ON DELETE CASCADE)"})
            ASSERT_TRUE(SQL_SUCCEEDED(other.direct(t))) << t;
        // tabid() connects to the default database and would return the id of the wrong table, so
        // the ids are asked for on this session.
        ASSERT_EQ(other.direct("select tabid from velmorta.systables where tabname = 'kparent'"), SQL_SUCCESS);
        parent = all_rows(other.stmt);
        ASSERT_EQ(other.direct("select tabid from velmorta.systables where tabname = 'kchild'"), SQL_SUCCESS);
        child = all_rows(other.stmt);
    }
    // Connected to the default database, so the other one is reached through the catalog argument
    // alone.
    stmt_session x;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLPrimaryKeys(x.stmt, name_of("keysother"), SQL_NTS, nullptr, 0, name_of("kparent"),
                                             SQL_NTS)))
        << first_state(x.stmt);
    // The constraint name is built with the id from the other database, so the system tables read
    // must be that database's own.
    EXPECT_EQ(all_rows(x.stmt), "keysother|odbcuser|kparent|pa1|1|u" + parent + "_1;keysother|odbcuser|kparent|pa2|2|u" +
                                    parent + "_1");
    ASSERT_TRUE(SQL_SUCCEEDED(SQLForeignKeys(x.stmt, name_of("keysother"), SQL_NTS, nullptr, 0, name_of("kparent"),
                                             SQL_NTS, name_of("keysother"), SQL_NTS, nullptr, 0, name_of("kchild"),
                                             SQL_NTS)))
        << first_state(x.stmt);
    // Both sides name the other database here, and both catalog columns show it. The cascading
    // delete gives 1 and 0 as for the first child table.
    EXPECT_EQ(all_rows(x.stmt), "keysother|odbcuser|kparent|pa1|keysother|odbcuser|kchild|x|1|1|0|r" + child +
                                    "_1|u" + parent + "_1;keysother|odbcuser|kparent|pa2|keysother|odbcuser|kchild|y|2|"
                                    "1|0|r" + child + "_1|u" + parent + "_1");
    // The current database's tables of the same names are still its own.
    ASSERT_TRUE(SQL_SUCCEEDED(SQLPrimaryKeys(x.stmt, nullptr, 0, nullptr, 0, name_of("kparent"), SQL_NTS)));
    // Only the first row is compared: its column "a" is enough, since the other database's key
    // begins with "pa1".
    const std::string mine = all_rows(x.stmt);
    EXPECT_EQ(mine.substr(0, mine.find(';')), "conndb|odbcuser|kparent|a|1|u" + tabid("kparent") + "_1");
    // A catalog that cannot stand as a qualifier is refused.
    EXPECT_EQ(SQLPrimaryKeys(x.stmt, name_of("a:b"), SQL_NTS, nullptr, 0, name_of("kparent"), SQL_NTS), SQL_ERROR);
    // The name would be written before a colon in the query, and one of its own would break the
    // qualifier; 11071 is posted before any query runs.
    EXPECT_EQ(x.native(), -11071);
}

}   // namespace
