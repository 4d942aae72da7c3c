// Where the narrow driver differs from the wide one, against the stand-in: every text it
// holds or hands on is narrow text in the client's code set, taken and given as stored,
// and translated only through a loaded translation library.  One table: each row sets up
// what it needs on a connection of its own and reads back what the application (or the
// runtime) sees.
#include "connect_fixture.h"

#include "cli.h"
#include "proto/proto.h"
#include "vlmenv.h"

#include <cstring>
#include <functional>
#include <string>

using namespace conn_test;

namespace {

// The connection string of the logged stand-in with the given locales.
std::string locale_conn(const char *client, const char *db) { return conn_string_locales("logged", client, db); }

// Owns one connection and one statement on it. The destructor body frees the statement before the
// member c is destroyed, because a statement handle must not outlive its connection. Copying is
// deleted, since a second copy would free the same handle again.
struct session {
    conn c;
    SQLHANDLE stmt = nullptr;
    explicit session(const std::string &text)
    {
        const SQLRETURN rc = c.driver_connect(text);
        EXPECT_TRUE(SQL_SUCCEEDED(rc)) << text << " " << c.first(rc).text;
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, c.handle, &stmt), SQL_SUCCESS);
    }
    ~session() { SQLFreeHandle(SQL_HANDLE_STMT, stmt); }
    session(const session &) = delete;
    session &operator=(const session &) = delete;
    void run(const std::string &t)
    {
        EXPECT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, sql(t), SQL_NTS))) << t;
        SQLFreeStmt(stmt, SQL_CLOSE);
    }
    // The TEXT value of the row keyed k, as the bytes the server holds (read as binary).
    std::string stored_text(const std::string &table, int k)
    {
        std::string out = "<none>";
        if (!SQL_SUCCEEDED(SQLExecDirect(stmt, sql("SELECT x FROM " + table + " WHERE k = " + std::to_string(k)),
                                         SQL_NTS)))
            return "<select failed>";
        if (SQLFetch(stmt) == SQL_SUCCESS) {
            // The longest text stored by these cases is utf8_text, 19 bytes, so one call takes the
            // value whole and len is its byte count. Binary data gets no terminator, which is why
            // the string is built from len.
            char buf[256];
            SQLLEN len = 0;
            if (SQL_SUCCEEDED(SQLGetData(stmt, 1, SQL_C_BINARY, buf, sizeof buf, &len)))
                out.assign(buf, static_cast<size_t>(len));
        }
        SQLFreeStmt(stmt, SQL_CLOSE);
        return out;
    }
    // Inserts (k, x) with x a SQL_C_CHAR parameter of the given bytes, its length a byte count.
    bool insert_text(const std::string &table, int k, const std::string &bytes)
    {
        // len is both the buffer length and, through its address, the value's length. The driver
        // reads the latter when the statement is executed, so the variable has to live until then.
        SQLLEN len = static_cast<SQLLEN>(bytes.size());
        SQLRETURN rc = SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR,
                                        static_cast<SQLULEN>(bytes.size()), 0,
                                        const_cast<char *>(bytes.data()), len, &len);
        if (SQL_SUCCEEDED(rc))
            rc = SQLExecDirect(stmt, sql("INSERT INTO " + table + " VALUES (" + std::to_string(k) + ", ?)"), SQL_NTS);
        // The binding points at the local len and the caller's bytes, so it is dropped before
        // either can go out of scope. rc still holds the insert's result, not that of these two
        // calls.
        SQLFreeStmt(stmt, SQL_RESET_PARAMS);
        SQLFreeStmt(stmt, SQL_CLOSE);
        return SQL_SUCCEEDED(rc);
    }
};

// The first column of the first row of a catalog result, or why there is none.
std::string first_cell(SQLHANDLE stmt, SQLRETURN rc, SQLUSMALLINT column)
{
    // rc comes from the call the caller has just made on stmt, so a failure turns into text:
    // SQL_ERROR, which is -1, gives "<call -1>" and shows up in the row's comparison.
    if (!SQL_SUCCEEDED(rc))
        return "<call " + std::to_string(rc) + ">";
    std::string out = "<no row>";
    if (SQLFetch(stmt) == SQL_SUCCESS) {
        char buf[200] = {};
        SQLLEN len = 0;
        out = SQL_SUCCEEDED(SQLGetData(stmt, column, SQL_C_CHAR, buf, sizeof buf, &len))
                  ? (len == SQL_NULL_DATA ? "<null>" : std::string(buf, static_cast<size_t>(len)))
                  : "<getdata failed>";
    }
    SQLFreeStmt(stmt, SQL_CLOSE);
    return out;
}

class NarrowForms : public Connect {};

TEST_F(NarrowForms, TextIsTakenAndGivenAsStored)
{
    const std::string utf8_text = "na\xc3\xafve caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac";   // naïve café 日本
    // seen returns either the text read back or a mark in angle brackets naming the step that
    // failed, so one string comparison covers both. The lambdas capture utf8_text by reference,
    // which holds because the loop below runs them in this same function.
    const struct row {
        const char *what;
        std::function<std::string()> seen;
        std::string expected;
    } rows[] = {
        {"TEXT parameter, equal code sets: no library loaded, the bytes sent unchanged and counted as bytes",
         [&] {
             session s(locale_conn("en_US.utf8", "en_US.utf8"));
             // Checked before the insert, because equal bytes at the end would not by themselves
             // show that no library took part.
             if (s.c.dbc()->xlat.module != nullptr)
                 return std::string("<a translation library is loaded>");
             const std::string t = new_table("nf_text");
             s.run("CREATE TABLE " + t + " (k INTEGER, x TEXT)");
             if (!s.insert_text(t, 1, utf8_text))
                 return std::string("<insert failed>");
             return s.stored_text(t, 1);
         },
         utf8_text},
        {"TEXT parameter, client 8859-1 and database UTF-8: translated through the loaded library",
         [&] {
             session s(locale_conn("en_US.819", "en_US.utf8"));
             if (s.c.dbc()->xlat.module == nullptr)
                 return std::string("<no translation library>");
             const std::string t = new_table("nf_xlat");
             s.run("CREATE TABLE " + t + " (k INTEGER, x TEXT)");
             // Ten bytes go in and twelve are stored: EF becomes C3 AF and E9 becomes C3 A9, the
             // other eight being ASCII.
             if (!s.insert_text(t, 1, "na\xefve caf\xe9"))
                 return std::string("<insert failed>");
             return s.stored_text(t, 1);
         },
         "na\xc3\xafve caf\xc3\xa9"},
        {"SQLStatistics without a catalog: the current database as stored",
         [&] {
             session s(locale_conn("en_US.utf8", "en_US.utf8"));
             const std::string t = new_table("nf_stat");
             s.run("CREATE TABLE " + t + " (k INTEGER)");
             s.run("CREATE UNIQUE INDEX " + t + "_i ON " + t + " (k)");
             const std::string table_cat = first_cell(
                 s.stmt, SQLStatistics(s.stmt, nullptr, 0, nullptr, 0, sql(t), SQL_NTS, SQL_INDEX_ALL, SQL_QUICK), 1);
             // Joining the catalog column with the connection's own setting lets one comparison
             // check both: each must be conndb.
             return table_cat + "|" + reinterpret_cast<const char *>(s.c.dbc()->settings.database);
         },
         "conndb|conndb"},
        {"SQLSpecialColumns without a catalog: the current database as stored",
         [&] {
             session s(locale_conn("en_US.utf8", "en_US.utf8"));
             const std::string t = new_table("nf_spec");
             s.run("CREATE TABLE " + t + " (k INTEGER NOT NULL, v CHAR(4))");
             // Column 2 of this result is COLUMN_NAME, so the cell is the name of the row
             // identifier. The table has no unique index whose columns could serve instead.
             return first_cell(s.stmt,
                               SQLSpecialColumns(s.stmt, SQL_BEST_ROWID, nullptr, 0, nullptr, 0, sql(t), SQL_NTS,
                                                 SQL_SCOPE_CURROW, SQL_NULLABLE),
                               2);
         },
         "ROWID"},
        {"a CHAR column read as SQL_C_CHAR: in the connection's client code set, byte for byte",
         [&] {
             session s(locale_conn("en_US.utf8", "en_US.utf8"));
             const std::string t = new_table("nf_char");
             s.run("CREATE TABLE " + t + " (v VARCHAR(40))");
             s.run("INSERT INTO " + t + " VALUES ('" + utf8_text + "')");
             return first_cell(s.stmt, SQLExecDirect(s.stmt, sql("SELECT v FROM " + t), SQL_NTS), 1);
         },
         utf8_text},
        {"a cursor name of bytes beyond ASCII: given back byte for byte, its length in bytes",
         [&] {
             session s(locale_conn("en_US.819", "en_US.utf8"));
             // The literal is split because b is a hexadecimal digit and would otherwise be read
             // as part of the escape before it. The name is 7 bytes: c, E9, l, E8, b, r, e.
             const std::string name = "c\xe9l\xe8" "bre";
             if (SQLSetCursorName(s.stmt, sql(name), SQL_NTS) != SQL_SUCCESS)
                 return std::string("<set failed>");
             SQLCHAR back[32] = {};
             SQLSMALLINT len = 0;
             if (SQLGetCursorName(s.stmt, back, sizeof back, &len) != SQL_SUCCESS)
                 return std::string("<get failed>");
             return std::string(reinterpret_cast<char *>(back)) + "|" + std::to_string(len);
         },
         "c\xe9l\xe8" "bre|7"},
        {"VELMORTASERVER: the connection's server name as stored, bytes no code set was asked about",
         [&] {
             conn c;
             const char server[] = "srv_\xe9t\xe9";
             // This case makes no driver_connect; the name is written straight into the
             // connection's settings. sizeof counts the terminator, so 8 bytes are copied for a
             // name of 7.
             std::memcpy(c.dbc()->settings.server, server, sizeof server);
             char *list = nullptr;
             int32_t warn = 0;
             cli_build_server_list(c.dbc(), &list, &warn);
             std::free(list);
             const char *v = vlm_getenv("VELMORTASERVER");
             return std::string(v != nullptr ? v : "<unset>");
         },
         "srv_\xe9t\xe9"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(r.seen(), r.expected);
    }
}

} // namespace
