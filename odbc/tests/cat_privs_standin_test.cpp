// SQLTablePrivileges, SQLColumnPrivileges, SQLProcedures and SQLProcedureColumns against the
// stand-in, in both builds: grants made on the server read back with their grant option,
// the column grants beside a table grant, empty names, the missing table, metadata-ID; the
// procedures by pattern; the parameter rows of a routine's text (named parameters and
// returned values, sizes, a column pattern, LIKE declarations resolved or not), ODBC 2
// names, the end of the rows and autocommit after them; the W forms.
#include "connect_fixture.h"

#include "stmt.h"

#include <sqlucode.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace conn_test;

namespace {

struct pv_session : stmt_session {
    explicit pv_session(SQLINTEGER version = SQL_OV_ODBC3) : stmt_session("logged", "", version) {}
    // The open result's rows, the chosen columns read as text and joined by "|" (NULL as
    // "~"), rows joined by ";".
    std::string rows(const std::vector<SQLUSMALLINT> &cols, bool sorted = false)
    {
        std::vector<std::string> out;
        SQLRETURN rc;
        // The return code outlives the loop so that the check below can tell the end of the rows
        // from a fetch that failed; both end the loop.
        while (SQL_SUCCEEDED(rc = SQLFetch(stmt))) {
            std::string r;
            for (SQLUSMALLINT c : cols) {
                char buf[300] = {};
                SQLLEN ind = 0;
                const SQLRETURN g = SQLGetData(stmt, c, SQL_C_CHAR, buf, sizeof buf, &ind);
                EXPECT_TRUE(SQL_SUCCEEDED(g)) << "column " << c << ": " << g << " " << message();
                // The bar is left out before the first column only. Testing r for emptiness alone
                // would lose it after an empty first value: an unnamed returned value of type 3
                // must read "|3", not "3". NULL becomes "~" to keep it apart from an empty string.
                r += (r.empty() && c == cols.front() ? "" : "|") + std::string(ind == SQL_NULL_DATA ? "~" : buf);
            }
            out.push_back(r);
        }
        EXPECT_EQ(rc, SQL_NO_DATA) << message();
        // Closing the cursor also happens after a failed fetch, so one bad case does not block the
        // statement for the cases after it.
        SQLFreeStmt(stmt, SQL_CLOSE);
        if (sorted)
            std::sort(out.begin(), out.end());
        std::string joined;
        for (const std::string &r : out)
            joined += (joined.empty() ? "" : ";") + r;
        return joined;
    }
};

// ODBC takes names as non-const pointers, hence the casts. The pointer is into the string's own
// buffer, so a temporary argument is good only until the end of the full expression that makes the
// call.
SQLCHAR *text(const std::string &s) { return reinterpret_cast<SQLCHAR *>(const_cast<char *>(s.c_str())); }
// A null stays null, which leaves the argument out; an empty string is a condition that no name
// meets. The cases need both.
SQLCHAR *text_or_null(const char *s) { return reinterpret_cast<SQLCHAR *>(const_cast<char *>(s)); }

TEST(PrivilegesStandin, GrantsReadBack)
{
    pv_session x;
    const std::string t = new_pattern_table("pvt");
    x.run("create table " + t + " (id INTEGER, name CHAR(20), price DECIMAL(8,2))");
    x.run("grant select on " + t + " to bob with grant option");
    x.run("grant insert on " + t + " to bob");
    // This grant is on a column, not on the table, so carol must not appear in any of the table
    // privilege rows expected below.
    x.run("grant update (price) on " + t + " to carol");
    x.run("grant update on " + t + " to dave");
    const struct {
        const char *why;
        const char *schema;
        std::string table;
        std::string want;   // GRANTEE|PRIVILEGE|IS_GRANTABLE
    } cases[] = {
        {"SELECT with the grant option, INSERT without; a table UPDATE", nullptr, t,
         "bob|INSERT|NO;bob|SELECT|YES;dave|UPDATE|NO"},
        {"a pattern", nullptr, t.substr(0, t.size() - 1) + "%", "bob|INSERT|NO;bob|SELECT|YES;dave|UPDATE|NO"},
        {"an empty schema matches none", "", t, ""},
        {"an empty table matches none", nullptr, "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_EQ(SQLTablePrivileges(x.stmt, nullptr, 0, text_or_null(c.schema), SQL_NTS, text(c.table), SQL_NTS),
                  SQL_SUCCESS)
            << x.message();
        SQLSMALLINT n = 0;
        SQLNumResultCols(x.stmt, &n);
        EXPECT_EQ(n, 7);
        // The rows are compared in the order they arrive, so this also checks the ordering by
        // privilege: INSERT, SELECT, UPDATE.
        EXPECT_EQ(x.rows({5, 6, 7}), c.want);
    }
    // The table's name and the catalog qualifier of a row.
    ASSERT_EQ(SQLTablePrivileges(x.stmt, nullptr, 0, nullptr, 0, text(t), SQL_NTS), SQL_SUCCESS);
    // The table has several grants and so several rows, which share these two columns; the first
    // row is enough.
    const std::string first = x.rows({1, 3});
    EXPECT_EQ(first.substr(0, first.find(';')), "conndb|" + t);
}

TEST(PrivilegesStandin, ColumnGrantsBesideTableGrants)
{
    pv_session x;
    const std::string t = new_pattern_table("pvc");
    x.run("create table " + t + " (id INTEGER, name CHAR(20), price DECIMAL(8,2))");
    x.run("grant select on " + t + " to bob with grant option");
    x.run("grant insert on " + t + " to bob");
    x.run("grant update (price) on " + t + " to carol");
    x.run("grant update on " + t + " to dave");
    // With this the table has both kinds of grant. A table grant counts for each column, but a
    // column's own grant of the same privilege takes its place: dave's UPDATE shows for id and
    // name, while price shows only carol's. The REFERENCES grant names id alone and so gives one
    // row.
    x.run("grant references (id) on " + t + " to erin with grant option");
    // The table's owner, which metadata-ID needs given.
    ASSERT_EQ(SQLColumnPrivileges(x.stmt, nullptr, 0, nullptr, 0, text(t), SQL_NTS, nullptr, 0), SQL_SUCCESS);
    // Each row carries the owner, so the text up to the first ";" is the name. The check below
    // stops the test if it is empty, because the metadata-ID cases pass it on.
    std::string owner = x.rows({2});
    owner = owner.substr(0, owner.find(';'));
    ASSERT_FALSE(owner.empty());
    // The two "n%" cases differ only in the flag: as a pattern the text finds name, as an
    // identifier it finds no column. "PRICE" finds price because an unquoted identifier is folded.
    const struct {
        const char *why;
        const char *column;
        bool metadata_id;
        std::string want;   // COLUMN_NAME|GRANTEE|PRIVILEGE|IS_GRANTABLE, sorted
    } cases[] = {
        {"every column", nullptr, false,
         "id|bob|INSERT|NO;id|bob|SELECT|YES;id|dave|UPDATE|NO;id|erin|REFERENCES|YES;name|bob|INSERT|NO;"
         "name|bob|SELECT|YES;name|dave|UPDATE|NO;price|bob|INSERT|NO;price|bob|SELECT|YES;price|carol|UPDATE|NO"},
        {"a column pattern", "n%", false, "name|bob|INSERT|NO;name|bob|SELECT|YES;name|dave|UPDATE|NO"},
        {"the same text compared with = under metadata-ID", "n%", true, ""},
        {"one column under metadata-ID", "PRICE", true, "price|bob|INSERT|NO;price|bob|SELECT|YES;price|carol|UPDATE|NO"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        // Set in each round, to false as well as to true, because the statement is shared and
        // keeps the attribute from one case to the next. The value itself travels in the pointer
        // argument, so it is widened to pointer size first.
        ASSERT_EQ(SQLSetStmtAttr(x.stmt, SQL_ATTR_METADATA_ID,
                                 reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(c.metadata_id ? SQL_TRUE : SQL_FALSE)),
                                 0),
                  SQL_SUCCESS);
        // Under metadata-ID no name may be NULL.
        ASSERT_EQ(SQLColumnPrivileges(x.stmt, c.metadata_id ? text("conndb") : nullptr, SQL_NTS,
                                      c.metadata_id ? text(owner) : nullptr, SQL_NTS, text(t),
                                      SQL_NTS, text_or_null(c.column), SQL_NTS),
                  SQL_SUCCESS)
            << x.message();
        SQLSMALLINT n = 0;
        SQLNumResultCols(x.stmt, &n);
        EXPECT_EQ(n, 8);
        // Sorted here because the query orders by its first six columns, and the privilege is the
        // seventh: bob's INSERT and SELECT on one column may come in either order.
        EXPECT_EQ(x.rows({4, 6, 7, 8}, true), c.want);
    }
}

TEST(PrivilegesStandin, NoTable)
{
    // The version belongs to the session, so each one needs a session of its own. The call is
    // refused under both, with a different native code.
    for (SQLINTEGER version : {SQL_OV_ODBC3, SQL_OV_ODBC2}) {
        pv_session x(version);
        EXPECT_EQ(SQLColumnPrivileges(x.stmt, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0), SQL_ERROR);
        EXPECT_EQ(x.native(), version == SQL_OV_ODBC3 ? -11118 : -11066);
    }
}

// Three routines: two named parameters and two returned values; LIKE declarations; none.
struct pv_routines {
    // The names are made in this order, before the constructor's body runs, so the statements
    // there can use all four.
    std::string price, qty, plain, table;
    explicit pv_routines(pv_session &x)
        : price(new_pattern_table("upd_price")), qty(new_pattern_table("upd_qty")), plain(new_pattern_table("pvplain")),
          table(new_pattern_table("pvl"))
    {
        // The table comes first because the LIKE declarations of the second routine refer to its
        // columns.
        x.run("create table " + table + " (id INTEGER, name CHAR(20), amount DECIMAL(10,2))");
        x.run("create procedure " + price +
              "(p_id INT, OUT p_price DECIMAL(10,2) DEFAULT 0) returning int, char(20);\n  return 1, 'x';\nend procedure");
        // Covers what the parser has to resolve: three columns that exist, a reference without a
        // full stop, a column the table lacks and a VARCHAR without a size. The keywords are in
        // upper case and the text is on one line, unlike the first routine's.
        x.run("CREATE FUNCTION " + qty + "(q LIKE " + table + ".id, n LIKE " + table + ".name, a LIKE " + table +
              ".amount, x LIKE nothing, y LIKE " + table + ".missing, v VARCHAR) RETURNING INT; END FUNCTION");
        // The body defines a variable, which must not be taken for a parameter.
        x.run("create procedure " + plain + "()\n  define v int;\n  let v = 1;\nend procedure;");
    }
};

TEST(ProceduresStandin, ProceduresByPattern)
{
    pv_session x;
    pv_routines r(x);
    // The process id in the pattern keeps routines of other runs out of the result; the third
    // routine's name does not begin with "upd" and stays out too.
    ASSERT_EQ(SQLProcedures(x.stmt, nullptr, 0, nullptr, 0, text("upd%" + std::to_string(getpid()) + "%"), SQL_NTS),
              SQL_SUCCESS)
        << x.message();
    SQLSMALLINT n = 0;
    SQLNumResultCols(x.stmt, &n);
    EXPECT_EQ(n, 8);
    char name[64] = {};
    SQLSMALLINT len = 0;
    SQLDescribeCol(x.stmt, 1, reinterpret_cast<SQLCHAR *>(name), sizeof name, &len, nullptr, nullptr, nullptr, nullptr);
    // The driver gives this column its ODBC 2 name even though the session is an ODBC 3 one.
    EXPECT_STREQ(name, "PROCEDURE_QUALIFIER");
    // The last column is the procedure type, and it is 1 for both, although the second routine was
    // created as a FUNCTION.
    EXPECT_EQ(x.rows({1, 3, 4, 5, 6, 7, 8}), "conndb|" + r.price + "|~|~|~|~|1;conndb|" + r.qty + "|~|~|~|~|1");
    ASSERT_EQ(SQLProcedures(x.stmt, nullptr, 0, text(""), SQL_NTS, nullptr, 0), SQL_SUCCESS);
    EXPECT_EQ(x.rows({3}), "");
}

TEST(ProceduresStandin, ParameterRows)
{
    pv_session x;
    pv_routines r(x);
    SQLUINTEGER before = 0;
    // Read before the first catalog call and compared after each case: producing the parameter
    // rows must leave the connection's autocommit as it was.
    ASSERT_EQ(SQLGetConnectAttr(x.c.handle, SQL_ATTR_AUTOCOMMIT, &before, 0, nullptr), SQL_SUCCESS);
    // COLUMN_NAME COLUMN_TYPE DATA_TYPE TYPE_NAME COLUMN_SIZE BUFFER_LENGTH DECIMAL_DIGITS
    // NUM_PREC_RADIX NULLABLE REMARKS COLUMN_DEF SQL_DATA_TYPE SQL_DATETIME_SUB
    // CHAR_OCTET_LENGTH ORDINAL_POSITION IS_NULLABLE
    const std::vector<SQLUSMALLINT> cols = {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    // COLUMN_TYPE is 1 for input, 4 for output and 3 for a returned value. Returned values have an
    // empty name, so their rows begin with a bar, and their ordinals start again at 1.
    // DECIMAL(10,2) has length 12: ten digits, a sign and a point. IS_NULLABLE is empty, which
    // leaves the bar at the end of each row. "P%" is folded before matching and drops the unnamed
    // rows. A LIKE that cannot be resolved still gives a row, with type -110, so later parameters
    // keep their ordinals.
    const struct {
        const char *why;
        std::string proc;
        const char *column;
        std::string want;
    } cases[] = {
        {"two named parameters and two returned values", r.price, nullptr,
         "p_id|1|4|INTEGER|10|4|0|10|2|~|~|4|~|~|1|;"
         "p_price|4|3|DECIMAL|10|12|2|10|2|~|~|3|~|~|2|;"
         "|3|4|INTEGER|10|4|0|10|2|~|~|4|~|~|1|;"
         "|3|1|CHAR|20|20|~|~|2|~|~|1|~|20|2|"},
        {"a column pattern", r.price, "P%", "p_id|1|4|INTEGER|10|4|0|10|2|~|~|4|~|~|1|;"
                                            "p_price|4|3|DECIMAL|10|12|2|10|2|~|~|3|~|~|2|"},
        {"LIKE declarations: resolved, without a full stop, a column that is not there", r.qty, nullptr,
         "q|1|4|INTEGER|10|4|0|10|2|~|~|4|~|~|1|;"
         "n|1|1|CHAR|20|20|~|~|2|~|~|1|~|20|2|;"
         "a|1|3|DECIMAL|10|12|2|10|2|~|~|3|~|~|3|;"
         "x|1|-110|unsupported type|~|~|~|~|2|~|~|-110|~|~|4|;"
         "y|1|-110|unsupported type|~|~|~|~|2|~|~|-110|~|~|5|;"
         "v|1|12|VARCHAR|~|~|~|~|2|~|~|12|~|~|6|;"
         "|3|4|INTEGER|10|4|0|10|2|~|~|4|~|~|1|"},
        {"a routine without parameters", r.plain, nullptr, ""},
        {"no procedure", "nothing_such", nullptr, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_EQ(SQLProcedureColumns(x.stmt, nullptr, 0, nullptr, 0, text(c.proc), SQL_NTS, text_or_null(c.column),
                                      SQL_NTS),
                  SQL_SUCCESS)
            << x.message();
        SQLSMALLINT n = 0;
        SQLNumResultCols(x.stmt, &n);
        EXPECT_EQ(n, 19);
        EXPECT_EQ(x.rows(cols), c.want);
        SQLUINTEGER after = 0;
        ASSERT_EQ(SQLGetConnectAttr(x.c.handle, SQL_ATTR_AUTOCOMMIT, &after, 0, nullptr), SQL_SUCCESS);
        EXPECT_EQ(after, before);
    }
    // Every procedure of the pattern, in order, with its owner and name.
    ASSERT_EQ(SQLProcedureColumns(x.stmt, nullptr, 0, nullptr, 0, nullptr, 0, text("p_price"), SQL_NTS), SQL_SUCCESS);
    // Without a procedure name other routines on the server may add rows, so the text is searched
    // rather than compared whole. The second routine has no p_price and must not show up.
    const std::string all = x.rows({3, 4});
    EXPECT_NE(all.find(r.price + "|p_price"), std::string::npos) << all;
    EXPECT_EQ(all.find(r.qty), std::string::npos) << all;
    // After the last row the fetch stays at its end.
    ASSERT_EQ(SQLProcedureColumns(x.stmt, nullptr, 0, nullptr, 0, text(r.plain), SQL_NTS, nullptr, 0), SQL_SUCCESS);
    EXPECT_EQ(SQLFetch(x.stmt), SQL_NO_DATA);
    EXPECT_EQ(SQLFetch(x.stmt), SQL_NO_DATA);
    SQLFreeStmt(x.stmt, SQL_CLOSE);
    // An ordinary query on the statement afterwards has the server's columns and fetcher.
    ASSERT_TRUE(SQL_SUCCEEDED(x.direct("select id from " + r.table)));
    // One column here, not the 19 of the call before, shows that nothing of the catalog result is
    // left on the statement. The table has no rows, so the first fetch already ends.
    SQLSMALLINT n = 0;
    SQLNumResultCols(x.stmt, &n);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(SQLFetch(x.stmt), SQL_NO_DATA);
}

TEST(ProceduresStandin, OdbcTwoNamesAndBoundColumns)
{
    pv_session x(SQL_OV_ODBC2);
    pv_routines r(x);
    ASSERT_EQ(SQLProcedureColumns(x.stmt, nullptr, 0, nullptr, 0, text(r.price), SQL_NTS, nullptr, 0), SQL_SUCCESS)
        << x.message();
    SQLSMALLINT n = 0;
    SQLNumResultCols(x.stmt, &n);
    // ODBC 2 has only the first 13 of the 19 columns.
    EXPECT_EQ(n, 13);
    // Columns 8 to 11 are the ones whose names changed with ODBC 3, where they are COLUMN_SIZE,
    // BUFFER_LENGTH, DECIMAL_DIGITS and NUM_PREC_RADIX.
    const struct {
        SQLUSMALLINT col;
        const char *name;
    } names[] = {{1, "PROCEDURE_QUALIFIER"}, {2, "PROCEDURE_OWNER"}, {8, "PRECISION"}, {9, "LENGTH"},
                 {10, "SCALE"}, {11, "RADIX"}};
    for (const auto &c : names) {
        char name[64] = {};
        SQLSMALLINT len = 0;
        SQLDescribeCol(x.stmt, c.col, reinterpret_cast<SQLCHAR *>(name), sizeof name, &len, nullptr, nullptr, nullptr,
                       nullptr);
        EXPECT_STREQ(name, c.name);
    }
    // Bound columns are filled by the parameter rows' own fetch.
    char column[129] = {};
    SQLSMALLINT type = 0;
    SQLINTEGER precision = 0;
    SQLLEN li[3] = {};
    // Columns 4, 6 and 8 are name, SQL type and precision. The next fetch overwrites the same
    // variables, so the loop below copies them after each row. None of the three is NULL for this
    // routine.
    ASSERT_EQ(SQLBindCol(x.stmt, 4, SQL_C_CHAR, column, sizeof column, &li[0]), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(x.stmt, 6, SQL_C_SSHORT, &type, 0, &li[1]), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(x.stmt, 8, SQL_C_SLONG, &precision, 0, &li[2]), SQL_SUCCESS);
    std::string got;
    while (SQL_SUCCEEDED(SQLFetch(x.stmt)))
        got += std::string(column) + ":" + std::to_string(type) + ":" + std::to_string(precision) + ";";
    // Types by the ODBC 2 codes are the driver manager's; the driver's own codes here.
    EXPECT_EQ(got, "p_id:4:10;p_price:3:10;:4:10;:1:20;");
}

#if defined(CLI_WIDE)
TEST(ProceduresStandin, WideForms)
{
    pv_session x;
    pv_routines r(x);
    // Widens byte by byte, which is right only because the generated names are plain ASCII.
    const std::u16string proc(r.price.begin(), r.price.end());
    ASSERT_EQ(SQLProcedureColumnsW(x.stmt, nullptr, 0, nullptr, 0,
                                   reinterpret_cast<SQLWCHAR *>(const_cast<char16_t *>(proc.c_str())), SQL_NTS,
                                   reinterpret_cast<SQLWCHAR *>(const_cast<char16_t *>(u"p%")), SQL_NTS),
              SQL_SUCCESS)
        << x.message();
    // The two returned values are missing because their empty names do not match "p%".
    EXPECT_EQ(x.rows({3, 4}), r.price + "|p_id;" + r.price + "|p_price");
    ASSERT_EQ(SQLProceduresW(x.stmt, nullptr, 0, nullptr, 0,
                             reinterpret_cast<SQLWCHAR *>(const_cast<char16_t *>(proc.c_str())), SQL_NTS),
              SQL_SUCCESS);
    EXPECT_EQ(x.rows({3}), r.price);
    const std::string t = new_pattern_table("pvw");
    x.run("create table " + t + " (id INTEGER)");
    // DELETE exists only for whole tables: the table call returns it, while the column call at the
    // end of this test finds nothing to report.
    x.run("grant delete on " + t + " to bob");
    const std::u16string wt(t.begin(), t.end());
    ASSERT_EQ(SQLTablePrivilegesW(x.stmt, nullptr, 0, nullptr, 0,
                                  reinterpret_cast<SQLWCHAR *>(const_cast<char16_t *>(wt.c_str())), SQL_NTS),
              SQL_SUCCESS);
    EXPECT_EQ(x.rows({5, 6, 7}), "bob|DELETE|NO");
    ASSERT_EQ(SQLColumnPrivilegesW(x.stmt, nullptr, 0, nullptr, 0,
                                   reinterpret_cast<SQLWCHAR *>(const_cast<char16_t *>(wt.c_str())), SQL_NTS, nullptr,
                                   0),
              SQL_SUCCESS);
    EXPECT_EQ(x.rows({4, 6, 7}), "");
}
#endif

}   // namespace
