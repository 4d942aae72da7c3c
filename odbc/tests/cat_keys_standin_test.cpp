// The key catalog functions and SQLGetTypeInfo through the driver's entry points against
// the stand-in: the type rows by ODBC version, server version, family, DONOTUSELVARCHAR,
// automatic large objects with ODBC types only and DataType, and the refusals.
#include "connect_fixture.h"

#include "stmt.h"
#include "vlmodbc.h"

#include <cstring>
#include <string>

using namespace conn_test;

namespace {

// Every row of the result as "TYPE_NAME:DATA_TYPE", joined by ",".
std::string type_rows(SQLHANDLE stmt)
{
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
        out += (out.empty() ? "" : ",") + std::string(name) + ":" + std::to_string(type);
    }
    return out;
}

std::string first_state(SQLHANDLE stmt)
{
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLCHAR text[512];
    SQLSMALLINT len = 0;
    SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, state, &native, text, sizeof text, &len);
    return reinterpret_cast<char *>(state);
}

const std::string intervals =
    "INTERVAL YEAR(%d) TO YEAR:101,INTERVAL MONTH(%d) TO MONTH:102,INTERVAL DAY(%d) TO DAY:103,INTERVAL HOUR(%d) TO "
    "HOUR:104,INTERVAL MINUTE(%d) TO MINUTE:105,INTERVAL SECOND(%d) TO SECOND:106,INTERVAL SECOND(%d) TO "
    "FRACTION(%d):106,INTERVAL FRACTION TO FRACTION(%d):106,INTERVAL YEAR(%d) TO MONTH:107,INTERVAL DAY(%d) TO "
    "HOUR:108,INTERVAL DAY(%d) TO MINUTE:109,INTERVAL DAY(%d) TO SECOND:110,INTERVAL DAY(%d) TO FRACTION(%d):110,"
    "INTERVAL HOUR(%d) TO MINUTE:111,INTERVAL HOUR(%d) TO SECOND:112,INTERVAL HOUR(%d) TO FRACTION(%d):112,INTERVAL "
    "MINUTE(%d) TO SECOND:113,INTERVAL MINUTE(%d) TO FRACTION(%d):113";
const std::string numbers = "DECIMAL:3,MONEY:3,INTEGER:4,SERIAL:4,SMALLINT:5,SMALLFLOAT:7,FLOAT:8";

TEST(CatalogTypeInfo, RowsBySettingsAndDataType)
{
    const std::string extended = "MULTISET:-109,SET:-108,LIST:-107,ROW:-105,CLOB:-103,BLOB:-102,BOOLEAN:-7,INT8:-5,"
                                 "SERIAL8:-5,";
    const struct {
        const char *why;
        const char *server;
        SQLINTEGER version;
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
        stmt_session x(c.server, c.settings, c.version);
        if (c.standard)
            x.c.dbc()->other_family = 0;
        if (c.lo_udt_char) {
            ASSERT_EQ(SQLSetStmtAttr(x.stmt, SQL_VLM_ATTR_LO_AUTOMATIC, reinterpret_cast<SQLPOINTER>(1), 0),
                      SQL_SUCCESS);
            ASSERT_EQ(SQLSetStmtAttr(x.stmt, SQL_VLM_ATTR_DEFAULT_UDT_FETCH_TYPE,
                                     reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(SQL_C_CHAR)), 0),
                      SQL_SUCCESS);
        }
        ASSERT_EQ(SQLGetTypeInfo(x.stmt, c.data_type), SQL_SUCCESS);
        SQLSMALLINT cols = 0;
        ASSERT_EQ(SQLNumResultCols(x.stmt, &cols), SQL_SUCCESS);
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
    stmt_session x;
    const struct {
        SQLSMALLINT data_type;
        const char *name, *prefix, *params;
        SQLINTEGER size, radix;   // -1: NULL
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
        ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(x.stmt)));
        char text[129];
        SQLLEN len = 0;
        ASSERT_TRUE(SQL_SUCCEEDED(SQLGetData(x.stmt, 1, SQL_C_CHAR, text, sizeof text, &len)));
        EXPECT_STREQ(text, c.name);
        ASSERT_TRUE(SQL_SUCCEEDED(SQLGetData(x.stmt, 13, SQL_C_CHAR, text, sizeof text, &len)));
        EXPECT_STREQ(text, c.name);
        SQLINTEGER n = 0;
        SQLGetData(x.stmt, 3, SQL_C_SLONG, &n, 0, &len);
        EXPECT_EQ(n, c.size);
        text[0] = 0;
        ASSERT_TRUE(SQL_SUCCEEDED(SQLGetData(x.stmt, 4, SQL_C_CHAR, text, sizeof text, &len)));
        EXPECT_EQ(len == SQL_NULL_DATA ? std::string() : std::string(text), c.prefix);
        text[0] = 0;
        ASSERT_TRUE(SQL_SUCCEEDED(SQLGetData(x.stmt, 6, SQL_C_CHAR, text, sizeof text, &len)));
        EXPECT_EQ(len == SQL_NULL_DATA ? std::string() : std::string(text), c.params);
        SQLSMALLINT s = 0;
        SQLGetData(x.stmt, 9, SQL_C_SSHORT, &s, 0, &len);
        EXPECT_EQ(s, c.searchable);
        SQLGetData(x.stmt, 16, SQL_C_SSHORT, &s, 0, &len);
        EXPECT_EQ(s, c.sql_type);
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
    stmt_session x("logged", "ENABLESCROLLABLECURSORS=1");
    EXPECT_EQ(SQLGetTypeInfo(x.stmt, 9999), SQL_ERROR);
    EXPECT_EQ(x.native(), -11064);
    EXPECT_EQ(first_state(x.stmt), "HY004");
    // A static cursor: 11060 with its secondary number, before any result set.
    ASSERT_TRUE(SQL_SUCCEEDED(
        SQLSetStmtAttr(x.stmt, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_STATIC), 0)));
    EXPECT_EQ(SQLGetTypeInfo(x.stmt, SQL_ALL_TYPES), SQL_ERROR);
    EXPECT_EQ(x.native(), -11060);
    cli_diagrec *r = cli_diag_newest(&x.s()->h);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->secondary, -11305);
    EXPECT_EQ(SQLFetch(x.stmt), SQL_ERROR);
    // An open result refuses a new one until it is closed; an ordinary statement then runs.
    ASSERT_TRUE(SQL_SUCCEEDED(
        SQLSetStmtAttr(x.stmt, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_FORWARD_ONLY), 0)));
    ASSERT_EQ(SQLGetTypeInfo(x.stmt, SQL_ALL_TYPES), SQL_SUCCESS);
    EXPECT_EQ(SQLGetTypeInfo(x.stmt, SQL_ALL_TYPES), SQL_ERROR);
    EXPECT_EQ(x.native(), -11031);
    EXPECT_EQ(SQLFreeStmt(x.stmt, SQL_CLOSE), SQL_SUCCESS);
    ASSERT_EQ(x.direct("select 1 from velmorta.systables where tabid = 1"), SQL_SUCCESS);
    SQLINTEGER v = 0;
    SQLLEN len = 0;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(x.stmt)));
    ASSERT_TRUE(SQL_SUCCEEDED(SQLGetData(x.stmt, 1, SQL_C_SLONG, &v, 0, &len)));
    EXPECT_EQ(v, 1);
}

}   // namespace
