// SQLTables and SQLColumns against the stand-in, in both builds: the rows of the listings
// by their arguments, the description of each kind of column (types, sizes, nullability,
// defaults) of a table and of its synonym, SQL_ATTR_MAX_LENGTH and SQLGetData in pieces on
// a catalog column, a standard-engine server's empty qualifier, ODBC 2 on an old server, the
// W forms, and an ordinary query on the statement afterwards.
#include "connect_fixture.h"

#include "stmt.h"

#include <sqlucode.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace conn_test;

namespace {

using row = std::vector<std::string>;   // "NULL" for a NULL value

// A session whose statement holds one catalog result at a time, with two ways to read it. names()
// leaves the cursor open and rows() closes it, so a test that wants both has to call names()
// first.
struct cat_session : stmt_session {
    explicit cat_session(const std::string &kind = "logged", SQLINTEGER version = SQL_OV_ODBC3)
        : stmt_session(kind, "", version)
    {
    }
    // Every row of the open result, each column read as text with SQLGetData.
    std::vector<row> rows(SQLSMALLINT from = 1)
    {
        // Values are kept by position, so with from = 3 the element r[0] is the third column of
        // the result, TABLE_NAME in the listings of SQLColumns.
        std::vector<row> out;
        SQLSMALLINT n = 0;
        // The column count comes from the result itself, which lets the same helper read the 5
        // columns of SQLTables and the 12 or 19 of SQLColumns.
        SQLNumResultCols(stmt, &n);
        while (SQL_SUCCEEDED(SQLFetch(stmt))) {
            row r;
            for (SQLSMALLINT c = from; c <= n; ++c) {
                char buf[300] = {};
                SQLLEN ind = 0;
                const SQLRETURN rc = SQLGetData(stmt, static_cast<SQLUSMALLINT>(c), SQL_C_CHAR, buf, sizeof buf, &ind);
                EXPECT_TRUE(SQL_SUCCEEDED(rc)) << "column " << c << ": " << message();
                // A NULL is told by the indicator, not by the buffer, which is zeroed for each
                // column and would otherwise read as an empty text. As the word NULL stands for it
                // here, a stored text of that spelling would compare equal.
                r.push_back(ind == SQL_NULL_DATA ? "NULL" : buf);
            }
            out.push_back(r);
        }
        // Closing the cursor lets the caller issue the next catalog call on the same statement,
        // since one with an open cursor is refused with 11031.
        SQLFreeStmt(stmt, SQL_CLOSE);
        return out;
    }
    std::vector<std::string> names()
    {
        std::vector<std::string> out;
        SQLSMALLINT n = 0;
        SQLNumResultCols(stmt, &n);
        for (SQLSMALLINT c = 1; c <= n; ++c) {
            // Room for a name of 128 characters and its terminator, the longest a catalog column
            // name is kept at.
            SQLCHAR name[130] = {};
            SQLSMALLINT len = 0, type = 0, digits = 0, nullable = 0;
            SQLULEN size = 0;
            SQLDescribeCol(stmt, static_cast<SQLUSMALLINT>(c), name, sizeof name, &len, &type, &size, &digits,
                           &nullable);
            out.push_back(reinterpret_cast<char *>(name));
        }
        return out;
    }
};

// The ODBC functions take their input texts as non-const SQLCHAR pointers. A null pointer passes
// through unchanged, which the case tables rely on for their NULL arguments.
SQLCHAR *u(const char *s) { return reinterpret_cast<SQLCHAR *>(const_cast<char *>(s)); }

// The database of the tests: a table of each kind of column with defaults, a view, a
// local synonym of each kind.
struct catalog_db {
    // The tests count on each name starting with its two-letter prefix: the pattern c% has to find
    // all of them, and replacing the second letter of t by an underscore has to find t alone. The
    // names are set before the constructor body runs, which uses them.
    std::string t = new_pattern_table("ct"), v = new_pattern_table("cv"), s = new_pattern_table("cs"),
                p = new_pattern_table("cp");
    explicit catalog_db(cat_session &x)
    {
        // The table comes first because the view and both synonyms refer to it. Two columns have
        // defaults that are expected to differ in the listing: 'abc' is returned with its quotes,
        // while the blank default of b is returned as NULL.
        x.run("CREATE TABLE " + t +
              " (k INTEGER NOT NULL, d DECIMAL(8,2), dt DATETIME YEAR_TO_SECOND, iv INTERVAL DAY_TO_SECOND, "
              "s VARCHAR(20) DEFAULT 'abc', b CHAR(4) DEFAULT ' ')");
        x.run("CREATE VIEW " + v + " AS SELECT k, s FROM " + t);
        // This synonym and the public one behave differently: SQLColumns answers for both names,
        // but the SQLTables cases expect the public one only.
        x.run("CREATE SYNONYM " + s + " FOR " + t);
        x.run("CREATE PUBLIC SYNONYM " + p + " FOR " + t);
    }
};

// The columns after TABLE_SCHEM of SQLColumns' rows (ODBC 3, a 9.x server): TABLE_NAME to
// IS_NULLABLE, EXTENDED_ID left out.
std::vector<row> columns_of(const std::string &table)
{
    // Some values follow from the type. DECIMAL(8,2) has size 8 and buffer length 10, for eight
    // digits, a sign and a point. The DATETIME has size 19, the length of yyyy-mm-dd hh:mm:ss, and
    // the INTERVAL 11, the length of dd hh:mm:ss. For these two, DATA_TYPE is the concise code
    // (93, 110), while SQL_DATA_TYPE and SQL_DATETIME_SUB hold the split pair (9 and 3, 10 and
    // 10). For the other columns the type is repeated and the subcode is NULL.
    return {
        {table, "k", "4", "INTEGER", "10", "4", "0", "10", "0", "NULL", "NULL", "4", "NULL", "NULL", "1", "NO"},
        {table, "d", "3", "DECIMAL", "8", "10", "2", "10", "1", "NULL", "NULL", "3", "NULL", "NULL", "2", "YES"},
        {table, "dt", "93", "DATETIME YEAR TO SECOND", "19", "16", "NULL", "0", "1", "NULL", "NULL", "9", "3", "NULL",
         "3", "YES"},
        {table, "iv", "110", "INTERVAL DAY(2) TO SECOND", "11", "28", "0", "0", "1", "NULL", "NULL", "10", "10",
         "NULL", "4", "YES"},
        {table, "s", "12", "VARCHAR", "20", "20", "NULL", "0", "1", "NULL", "'abc'", "12", "NULL", "20", "5", "YES"},
        {table, "b", "1", "CHAR", "4", "4", "NULL", "0", "1", "NULL", "NULL", "1", "NULL", "4", "6", "YES"},
    };
}

// Keeps the values from index from up to but not including to, so 0, 4 gives the first four. Each
// row must have at least to values. The rows are taken by value, so the caller's own list stays
// whole and can be checked further.
std::vector<row> cut(std::vector<row> rows, size_t from, size_t to)
{
    // The shortened row is built as a separate vector before it is assigned, so the iterators into
    // r stay valid while they are read.
    for (row &r : rows)
        r = row(r.begin() + static_cast<std::ptrdiff_t>(from), r.begin() + static_cast<std::ptrdiff_t>(to));
    return rows;
}

TEST(CatalogStandin, ColumnsOfATableAndItsSynonyms)
{
    cat_session x;
    const catalog_db db(x);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLColumns(x.stmt, nullptr, 0, nullptr, 0, u(db.t.c_str()), SQL_NTS, nullptr, 0)))
        << x.message();
    // The 19 are the qualifier, the owner, the 16 columns of columns_of and EXTENDED_ID. They are
    // counted now because rows() closes the cursor.
    EXPECT_EQ(x.names().size(), 19u);
    // Reading from column 3 gives 17 values a row: indexes 0 to 15 are compared with columns_of
    // and index 16 is EXTENDED_ID.
    std::vector<row> got = x.rows(3);
    EXPECT_EQ(cut(got, 0, 16), columns_of(db.t));
    for (const row &r : got)
        EXPECT_EQ(r[16], "0") << "EXTENDED_ID of a built-in type";
    // A synonym's rows: its own name and its base table's columns.
    for (const std::string &syn : {db.s, db.p}) {
        SCOPED_TRACE(syn);
        ASSERT_TRUE(SQL_SUCCEEDED(SQLColumns(x.stmt, nullptr, 0, nullptr, 0, u(syn.c_str()), SQL_NTS, nullptr, 0)))
            << x.message();
        EXPECT_EQ(cut(x.rows(3), 0, 16), columns_of(syn));
    }
    // The first two columns: the qualifier (the current database) and the owner.
    ASSERT_TRUE(SQL_SUCCEEDED(SQLColumns(x.stmt, nullptr, 0, nullptr, 0, u(db.t.c_str()), SQL_NTS, u("k"), SQL_NTS)));
    // ColumnName k leaves one row, and the cut keeps TABLE_CAT to COLUMN_NAME.
    EXPECT_EQ(cut(x.rows(), 0, 4), (std::vector<row>{{"conndb", "odbcuser", db.t, "k"}}));
    // Schema "" compares the owner with an empty literal: no rows.
    ASSERT_TRUE(SQL_SUCCEEDED(SQLColumns(x.stmt, nullptr, 0, u(""), SQL_NTS, u(db.t.c_str()), SQL_NTS, nullptr, 0)));
    EXPECT_TRUE(x.rows().empty());
}

TEST(CatalogStandin, TablesByTheirArguments)
{
    cat_session x;
    const catalog_db db(x);
    // The private synonym is included although no case expects it, so its appearance in a listing
    // would fail the comparison.
    const std::vector<std::string> mine = {db.t, db.v, db.s, db.p};
    // For a name that starts with ct this gives c_ and the same rest, so it matches the table only
    // where the underscore is a wildcard.
    const std::string underscored = "c_" + db.t.substr(2);
    // The lengths l1 and l4 are part of what is tested: the same "%" as catalog asks for the
    // catalog list with length 1, refused with 11040, but is a pattern with SQL_NTS. A type list
    // is read from left to right, and a "%" drops the types before it but not those after it.
    // Expected rows stand in order of type, so SYNONYM comes before TABLE and VIEW.
    const struct {
        const char *why;
        const char *catalog;
        SQLSMALLINT l1;
        const char *schema;
        const char *table;
        const char *types;
        SQLSMALLINT l4;
        bool metadata_id;
        int32_t native;
        std::vector<row> rows;   // TABLE_SCHEM, TABLE_NAME, TABLE_TYPE of the rows whose names begin with ours,
                                 // or of all rows when the listing has no names
    } cases[] = {
        {"catalog \"%\" of length 1 is the catalog list", "%", 1, nullptr, nullptr, nullptr, 0, false, 11040, {}},
        {"the table, TABLE and VIEW", nullptr, 0, nullptr, "c%", "'Table','VIEW'", SQL_NTS, false, 0,
         {{"odbcuser", db.t, "TABLE"}, {"odbcuser", db.v, "VIEW"}}},
        {"mixed case, no quotes", nullptr, 0, nullptr, "c%", "view,Table", SQL_NTS, false, 0,
         {{"odbcuser", db.t, "TABLE"}, {"odbcuser", db.v, "VIEW"}}},
        {"\"%\" after them clears them", nullptr, 0, nullptr, "c%", "TABLE,VIEW,%", SQL_NTS, false, 0, {}},
        {"\"%\" before one keeps it", nullptr, 0, nullptr, "c%", "%,VIEW", SQL_NTS, false, 0,
         {{"odbcuser", db.v, "VIEW"}}},
        {"synonyms", nullptr, 0, nullptr, "c%", "SYNONYM", SQL_NTS, false, 0, {{"odbcuser", db.p, "SYNONYM"}}},
        {"catalog \"%\" with SQL_NTS is a pattern", "%", SQL_NTS, nullptr, "c%", nullptr, 0, false, 0,
         {{"odbcuser", db.p, "SYNONYM"}, {"odbcuser", db.t, "TABLE"}, {"odbcuser", db.v, "VIEW"}}},
        {"metadata-ID refuses a NULL name", nullptr, 0, "odbcuser", "c%", nullptr, 0, true, 11118, {}},
        {"metadata-ID compares \"%\" literally", "", 0, "odbcuser", "c%", nullptr, 0, true, 0, {}},
        {"\"_\" is a pattern", nullptr, 0, "odbcuser", underscored.c_str(), nullptr, 0, false, 0,
         {{"odbcuser", db.t, "TABLE"}}},
        {"metadata-ID compares \"_\" literally", "", 0, "odbcuser", underscored.c_str(), nullptr, 0, true, 0, {}},
        {"metadata-ID: the name itself", "", 0, "odbcuser", db.t.c_str(), nullptr, 0, true, 0,
         {{"odbcuser", db.t, "TABLE"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        // Set in each pass, to 0 as well as to 1, because the attribute stays on the statement
        // that all cases share.
        SQLSetStmtAttr(x.stmt, SQL_ATTR_METADATA_ID, reinterpret_cast<SQLPOINTER>(c.metadata_id ? 1 : 0), 0);
        // Schema and table get SQL_NTS when present and 0 when NULL, whereas catalog and types
        // pass the length given in the case.
        const SQLRETURN rc = SQLTables(x.stmt, u(c.catalog), c.l1, u(c.schema), c.schema ? SQL_NTS : 0, u(c.table),
                                       c.table ? SQL_NTS : 0, u(c.types), c.l4);
        if (c.native != 0) {
            EXPECT_EQ(rc, SQL_ERROR);
            EXPECT_EQ(x.native(), -c.native);
            // A refused call has opened no result, so there are no rows to compare.
            continue;
        }
        ASSERT_TRUE(SQL_SUCCEEDED(rc)) << x.message();
        std::vector<row> got;
        // The database may hold objects of other tests, so only names of this catalog_db are
        // collected. In a row, index 0 is the qualifier, 1 the owner, 2 the name, 3 the type and 4
        // the remarks.
        for (const row &r : x.rows())
            if (std::find(mine.begin(), mine.end(), r[2]) != mine.end()) {
                EXPECT_EQ(r[0], "conndb");
                EXPECT_EQ(r[4], "NULL");
                got.push_back({r[1], r[2], r[3]});
            }
        EXPECT_EQ(got, c.rows);
    }
    // Has to be off again for the listings below, which pass NULL names: with it on, a NULL name
    // is refused with 11118.
    SQLSetStmtAttr(x.stmt, SQL_ATTR_METADATA_ID, reinterpret_cast<SQLPOINTER>(0), 0);

    // The owner list, the type list, the system tables.
    ASSERT_TRUE(SQL_SUCCEEDED(SQLTables(x.stmt, nullptr, 0, u("%"), SQL_NTS, nullptr, 0, nullptr, 0)));
    // This compares the complete list, so an object created under a third owner in this database
    // would change the result.
    EXPECT_EQ(x.rows(), (std::vector<row>{{"conndb", "odbcuser", "NULL", "NULL", "NULL"},
                                          {"conndb", "velmorta", "NULL", "NULL", "NULL"}}));
    ASSERT_TRUE(SQL_SUCCEEDED(SQLTables(x.stmt, nullptr, 0, nullptr, 0, nullptr, 0, u("%"), SQL_NTS)));
    // Only the type column is filled. The types come sorted by their text, which puts SYNONYM
    // before SYSTEM TABLE.
    EXPECT_EQ(x.rows(), (std::vector<row>{{"NULL", "NULL", "NULL", "SYNONYM", "NULL"},
                                          {"NULL", "NULL", "NULL", "SYSTEM TABLE", "NULL"},
                                          {"NULL", "NULL", "NULL", "TABLE", "NULL"},
                                          {"NULL", "NULL", "NULL", "VIEW", "NULL"}}));
    ASSERT_TRUE(SQL_SUCCEEDED(SQLTables(x.stmt, nullptr, 0, nullptr, 0, nullptr, 0, u("system table"), SQL_NTS)));
    EXPECT_EQ(x.rows(), (std::vector<row>{{"conndb", "velmorta", "syscolauth", "SYSTEM TABLE", "NULL"},
                                          {"conndb", "velmorta", "syscolumns", "SYSTEM TABLE", "NULL"},
                                          {"conndb", "velmorta", "sysconstraints", "SYSTEM TABLE", "NULL"},
                                          {"conndb", "velmorta", "sysdefaults", "SYSTEM TABLE", "NULL"},
                                          {"conndb", "velmorta", "sysfragments", "SYSTEM TABLE", "NULL"},
                                          {"conndb", "velmorta", "sysindexes", "SYSTEM TABLE", "NULL"},
                                          {"conndb", "velmorta", "sysprocbody", "SYSTEM TABLE", "NULL"},
                                          {"conndb", "velmorta", "sysprocedures", "SYSTEM TABLE", "NULL"},
                                          {"conndb", "velmorta", "sysreferences", "SYSTEM TABLE", "NULL"},
                                          {"conndb", "velmorta", "syssyntable", "SYSTEM TABLE", "NULL"},
                                          {"conndb", "velmorta", "systabauth", "SYSTEM TABLE", "NULL"},
                                          {"conndb", "velmorta", "systables", "SYSTEM TABLE", "NULL"}}));
    // All NULL: every object, by type, qualifier, owner and name.
    ASSERT_TRUE(SQL_SUCCEEDED(SQLTables(x.stmt, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0)));
    const std::vector<row> all = x.rows();
    // A lower bound only, as other objects may exist: the 12 system tables and the three listed
    // objects of db already exceed it.
    ASSERT_GE(all.size(), 7u);
    // Neighbouring rows are compared by type and then by name. The owner is not part of the pair,
    // so the check relies on all rows of one type having the same owner.
    for (size_t i = 1; i < all.size(); ++i)
        EXPECT_LE(std::make_pair(all[i - 1][3], all[i - 1][2]), std::make_pair(all[i][3], all[i][2]));
}

// A synonym into another database: its rows come from that database's catalog under the
// synonym's name, restricted by ColumnName when one is given.
TEST(CatalogStandin, SynonymIntoAnotherDatabase)
{
    const std::string other = new_pattern_table("rdb");
    {
        // The new database is current after CREATE DATABASE, so remote_t is created in it. This
        // session ends with the block, before the one under test connects.
        stmt_session b("logged", "CONDB=NO;");
        ASSERT_TRUE(SQL_SUCCEEDED(b.direct("CREATE DATABASE " + other + " WITH LOG"))) << b.native();
        ASSERT_TRUE(SQL_SUCCEEDED(b.direct("CREATE TABLE remote_t (k INTEGER NOT NULL, name VARCHAR(20))")))
            << b.native();
    }
    cat_session x;
    const std::string syn = new_pattern_table("rs");
    x.run("CREATE SYNONYM " + syn + " FOR " + other + ":remote_t");
    // A ColumnName that matches nothing is no error: the call succeeds and the result has no rows.
    const struct {
        const char *why;
        const char *column;
        std::vector<row> rows;   // TABLE_NAME to NULLABLE
    } cases[] = {
        {"every column", nullptr,
         {{syn, "k", "4", "INTEGER", "10", "4", "0", "10", "0"},
          {syn, "name", "12", "VARCHAR", "20", "20", "NULL", "0", "1"}}},
        {"ColumnName restricts the target's columns", "name",
         {{syn, "name", "12", "VARCHAR", "20", "20", "NULL", "0", "1"}}},
        {"a ColumnName the target lacks", "nosuch", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_TRUE(SQL_SUCCEEDED(SQLColumns(x.stmt, nullptr, 0, nullptr, 0, u(syn.c_str()), SQL_NTS, u(c.column),
                                             c.column != nullptr ? SQL_NTS : 0)))
            << x.message();
        // Indexes 2 to 10 are TABLE_NAME to NULLABLE, nine values, which leaves out the qualifier
        // and the owner.
        EXPECT_EQ(cut(x.rows(), 2, 11), c.rows);
    }
}

// SQL_ATTR_MAX_LENGTH cuts a catalog text; SQLGetData reads one in pieces; an ordinary query
// on the statement afterwards has the server's columns.
TEST(CatalogStandin, TextLimitsPiecesAndAnOrdinaryQueryAfter)
{
    cat_session x;
    const catalog_db db(x);
    SQLSetStmtAttr(x.stmt, SQL_ATTR_MAX_LENGTH, reinterpret_cast<SQLPOINTER>(3), 0);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLColumns(x.stmt, nullptr, 0, nullptr, 0, u(db.t.c_str()), SQL_NTS, u("k"), SQL_NTS)));
    // With a limit of 3, conndb is read as con, odbcuser as odb and INTEGER as INT, while k and 4
    // are short enough to stay whole.
    EXPECT_EQ(cut(x.rows(), 0, 6), (std::vector<row>{{"con", "odb", db.t.substr(0, 3), "k", "4", "INT"}}));
    // 0 means no limit. It has to be restored before the piecewise read below, which expects the
    // complete name.
    SQLSetStmtAttr(x.stmt, SQL_ATTR_MAX_LENGTH, reinterpret_cast<SQLPOINTER>(0), 0);

    ASSERT_TRUE(SQL_SUCCEEDED(SQLTables(x.stmt, nullptr, 0, nullptr, 0, u(db.t.c_str()), SQL_NTS, nullptr, 0)));
    ASSERT_EQ(SQLFetch(x.stmt), SQL_SUCCESS);
    std::string whole;
    // Each piece holds three characters and the terminator.
    char piece[4];
    SQLLEN ind = 0;
    SQLRETURN rc;
    int pieces = 0;
    // Repeated calls for the same column continue where the last one stopped, and SQL_NO_DATA
    // comes only after the last piece was delivered.
    while ((rc = SQLGetData(x.stmt, 3, SQL_C_CHAR, piece, sizeof piece, &ind)) != SQL_NO_DATA) {
        ASSERT_TRUE(SQL_SUCCEEDED(rc));
        whole += piece;
        ++pieces;
    }
    EXPECT_EQ(whole, db.t);
    // The division rounds up: a name of 10 characters takes (10 + 2) / 3 = 4 pieces, and one of 9
    // takes 11 / 3 = 3.
    EXPECT_EQ(pieces, static_cast<int>((db.t.size() + 2) / 3));
    // This result was not read through rows(), so the cursor must be closed here before the next
    // statement can run.
    SQLFreeStmt(x.stmt, SQL_CLOSE);

    ASSERT_TRUE(SQL_SUCCEEDED(x.direct("SELECT k, s FROM " + db.t)));
    // The two names must come from the query, with nothing left of the five column names that
    // SQLTables defined on this statement.
    EXPECT_EQ(x.names(), (std::vector<std::string>{"k", "s"}));
    SQLFreeStmt(x.stmt, SQL_CLOSE);
}

// A standard-engine server: no qualifier in the text, and TABLE_CAT NULL in every row.
TEST(CatalogStandin, StandardEngineHasNoQualifier)
{
    cat_session x;
    const catalog_db db(x);
    // Changed directly on the connection, and only after the objects were created, so just the
    // catalog calls below see a standard-engine server.
    x.c.dbc()->other_family = 0;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLTables(x.stmt, nullptr, 0, nullptr, 0, u(db.t.c_str()), SQL_NTS, nullptr, 0)))
        << x.message();
    EXPECT_EQ(x.rows(), (std::vector<row>{{"NULL", "odbcuser", db.t, "TABLE", "NULL"}}));
    ASSERT_TRUE(SQL_SUCCEEDED(SQLColumns(x.stmt, nullptr, 0, nullptr, 0, u(db.t.c_str()), SQL_NTS, u("k"), SQL_NTS)));
    EXPECT_EQ(cut(x.rows(), 0, 4), (std::vector<row>{{"NULL", "odbcuser", db.t, "k"}}));
    // A catalog argument is then no qualifier either.
    ASSERT_TRUE(SQL_SUCCEEDED(SQLColumns(x.stmt, u("other"), SQL_NTS, nullptr, 0, u(db.t.c_str()), SQL_NTS, u("k"),
                                         SQL_NTS)));
    // The row is the same as without the argument: "other" neither restricts the listing nor shows
    // up as TABLE_CAT.
    EXPECT_EQ(cut(x.rows(), 0, 4), (std::vector<row>{{"NULL", "odbcuser", db.t, "k"}}));
}

// ODBC 2 on a 7.31 server: 12 columns under the ODBC 2 names.
TEST(CatalogStandin, OdbcTwoOnAnOldServer)
{
    cat_session x("v731", SQL_OV_ODBC2);
    const std::string t = new_pattern_table("co");
    x.run("CREATE TABLE " + t + " (k INTEGER NOT NULL, d DECIMAL(8,2))");
    ASSERT_TRUE(SQL_SUCCEEDED(SQLColumns(x.stmt, nullptr, 0, nullptr, 0, u(t.c_str()), SQL_NTS, nullptr, 0)))
        << x.message();
    // The names are read while the result is open, and rows() below then closes it.
    EXPECT_EQ(x.names(), (std::vector<std::string>{"TABLE_QUALIFIER", "TABLE_OWNER", "TABLE_NAME", "COLUMN_NAME",
                                                   "DATA_TYPE", "TYPE_NAME", "PRECISION", "LENGTH", "SCALE",
                                                   "RADIX", "NULLABLE", "REMARKS"}));
    // The cut takes TABLE_NAME to REMARKS, ten values, the last column being index 11.
    EXPECT_EQ(cut(x.rows(), 2, 12), (std::vector<row>{{t, "k", "4", "INTEGER", "10", "4", "0", "10", "0", "NULL"},
                                                      {t, "d", "3", "DECIMAL", "8", "10", "2", "10", "1", "NULL"}}));
    ASSERT_TRUE(SQL_SUCCEEDED(SQLTables(x.stmt, nullptr, 0, nullptr, 0, u(t.c_str()), SQL_NTS, nullptr, 0)));
    EXPECT_EQ(x.names(),
              (std::vector<std::string>{"TABLE_QUALIFIER", "TABLE_OWNER", "TABLE_NAME", "TABLE_TYPE", "REMARKS"}));
    // names() leaves the cursor open, and the rows of this listing are not read.
    SQLFreeStmt(x.stmt, SQL_CLOSE);
}

#if defined(CLI_WIDE)
// The W forms give the same rows; a NULL name passes as NULL.
TEST(CatalogStandin, WideForms)
{
    cat_session x;
    const catalog_db db(x);
    // Each char becomes one SQLWCHAR, which is enough because the generated names are plain ASCII.
    std::vector<SQLWCHAR> table(db.t.begin(), db.t.end());
    // The terminator is needed by the calls that pass SQL_NTS.
    table.push_back(0);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLTablesW(x.stmt, nullptr, 0, nullptr, 0, table.data(), SQL_NTS, nullptr, 0)))
        << x.message();
    EXPECT_EQ(x.rows(), (std::vector<row>{{"conndb", "odbcuser", db.t, "TABLE", "NULL"}}));
    // Here the length is given explicitly. It counts SQLWCHAR units, not bytes, and leaves out the
    // terminator.
    ASSERT_TRUE(SQL_SUCCEEDED(SQLColumnsW(x.stmt, nullptr, 0, nullptr, 0, table.data(),
                                          static_cast<SQLSMALLINT>(db.t.size()), nullptr, 0)))
        << x.message();
    EXPECT_EQ(cut(x.rows(3), 0, 16), columns_of(db.t));
    ASSERT_TRUE(SQL_SUCCEEDED(SQLColumnsW(x.stmt, nullptr, 0, nullptr, 0, table.data(), SQL_NTS, nullptr, 0)))
        << x.message();
    EXPECT_EQ(cut(x.rows(3), 0, 16), columns_of(db.t));
    // A name that does not fit its converted buffer, or that does not convert, fails the
    // call with the conversion's number.
    const struct {
        const char *why;
        std::vector<SQLWCHAR> name;
        int32_t native;
    } refused[] = {
        {"longer than the buffer", std::vector<SQLWCHAR>(300, 'a'), -21002},
        {"a lone surrogate", {'a', 0xD800, 'b'}, -21000},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.why);
        std::vector<SQLWCHAR> name = c.name;
        name.push_back(0);
        EXPECT_EQ(SQLTablesW(x.stmt, nullptr, 0, nullptr, 0, name.data(), SQL_NTS, nullptr, 0), SQL_ERROR);
        EXPECT_EQ(x.native(), c.native) << x.message();
        EXPECT_EQ(SQLColumnsW(x.stmt, nullptr, 0, nullptr, 0, name.data(), SQL_NTS, nullptr, 0), SQL_ERROR);
        EXPECT_EQ(x.native(), c.native) << x.message();
    }
}
#endif

} // namespace
