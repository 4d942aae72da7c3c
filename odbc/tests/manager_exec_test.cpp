// Statements executed through the driver manager, in the fixture of odbc_manager_test.sh:
// CREATE TABLE, INSERT with literals and escape clauses, UPDATE and DELETE run directly and
// checked in the stand-in's SQLite file, a prepared INSERT executed twice, SQLCancel from a
// second thread, a DATABASE statement, and the dynamic function of the diagnostics.
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

// Runs SQL through the driver manager and judges it two ways: by the return code and diagnostics
// the statement handle gives, and by reading the database file over a separate read-only SQLite
// connection. The second route does not pass through the driver, so a driver that reports success
// without storing anything is caught. SetUp opens one environment, connection and statement for
// each test, the test body reuses that statement throughout, and TearDown releases the three in
// reverse order. Each test runs once per data source.
const char *env_of(const char *name)
{
    const char *v = std::getenv(name);
    return v != nullptr ? v : "";
}

// ODBC takes its input text through non-const pointers, hence the casts. The result points into t,
// so a temporary string lasts only to the end of the full call expression; do not store the
// pointer.
SQLCHAR *text_of(const std::string &t) { return reinterpret_cast<SQLCHAR *>(const_cast<char *>(t.c_str())); }

// The first diagnostic record: SQLSTATE and native number.
std::pair<std::string, SQLINTEGER> diag_of(SQLSMALLINT type, SQLHANDLE h)
{
    SQLCHAR state[6] = "";
    SQLINTEGER native = 0;
    SQLCHAR text[512];
    SQLSMALLINT len = 0;
    // Without a first record the pair is empty text and 0, so a comparison with an expected state
    // or number fails cleanly.
    if (!SQL_SUCCEEDED(SQLGetDiagRec(type, h, 1, state, &native, text, sizeof text, &len)))
        return {"", 0};
    return {reinterpret_cast<char *>(state), native};
}

std::string dynamic_function(SQLHSTMT s)
{
    SQLCHAR function[64] = {};
    SQLSMALLINT len = 0;
    // The dynamic function is a header field of the diagnostics, so the record number is 0. "?"
    // keeps a failed call apart from an empty name.
    if (!SQL_SUCCEEDED(SQLGetDiagField(SQL_HANDLE_STMT, s, 0, SQL_DIAG_DYNAMIC_FUNCTION, function, sizeof function, &len)))
        return "?";
    return reinterpret_cast<char *>(function);
}

// The rows of a query on a database file of the stand-in, each as "v|v|...".
std::vector<std::string> rows_of(const std::string &file, const std::string &query)
{
    std::vector<std::string> out;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails, and it must still be closed.
        // The failure is returned as a row so that the comparing test prints it.
        sqlite3_close(db);
        return {"cannot open " + file};
    }
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, query.c_str(), -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                const unsigned char *v = sqlite3_column_text(st, i);
                // SQL NULL arrives as a null pointer, which std::string must not be built from. A
                // row of 'x', NULL, NULL, 3 becomes "x|NULL|NULL|3".
                row += (i > 0 ? "|" : "") + std::string(v != nullptr ? reinterpret_cast<const char *>(v) : "NULL");
            }
            out.push_back(row);
        }
    } else {
        out.push_back(sqlite3_errmsg(db));
    }
    // Finalizing comes first because sqlite3_close refuses a connection with open statements; a
    // null statement, left by a failed prepare, is accepted.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

// The stand-in's data folder: its registry folder's parent.
std::string data_dir()
{
    std::string r = env_of("VELMKIT_REGISTRY_DIR");
    return r.substr(0, r.rfind('/'));
}

class ManagerExec : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override
    {
        // The skip returns from SetUp, but TearDown still runs, which is why the handles start as
        // null and are tested there.
        if (std::string(env_of("ODBC_FIXTURE")).empty())
            GTEST_SKIP() << "runs in the fixture of odbc_manager_test.sh";
        // Date literals are written in the form DBDATE names.
        setenv("DBDATE", "Y4MD-", 1);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
        // The ODBC version has to be set before a connection handle can be allocated from the
        // environment.
        ASSERT_EQ(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
        ASSERT_EQ(SQLConnect(dbc, text_of(GetParam()), SQL_NTS, text_of(env_of("STANDIN_USER")), SQL_NTS,
                             text_of(env_of("STANDIN_PASSWORD")), SQL_NTS),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
        static int tables = 0;
        // Tables are not dropped afterwards, so names must not recur: the process id separates
        // runs and the counter separates tests within one.
        table = std::string("e2e_") + GetParam() + "_" + std::to_string(getpid()) + "_" + std::to_string(++tables);
    }
    void TearDown() override
    {
        if (stmt != SQL_NULL_HSTMT)
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        if (dbc != SQL_NULL_HDBC) {
            // A connection handle can be freed only once disconnected, and the environment only
            // once its connection is gone.
            SQLDisconnect(dbc);
            EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, dbc), SQL_SUCCESS);
        }
        if (env != SQL_NULL_HENV) {
            EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, env), SQL_SUCCESS);
        }
    }
    SQLRETURN direct(const std::string &text) { return SQLExecDirect(stmt, text_of(text), SQL_NTS); }
    SQLRETURN direct_wide(const std::string &text)
    {
        // Widens byte by byte, which is right for ASCII text only. The zero pushed next is
        // required because the length is given as SQL_NTS.
        std::vector<SQLWCHAR> w(text.begin(), text.end());
        w.push_back(0);
        return SQLExecDirectW(stmt, w.data(), SQL_NTS);
    }
    std::string file() const { return data_dir() + "/odbcdb.db"; }
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    std::string table;
};

TEST_P(ManagerExec, StatementsRunOnTheServer)
{
    ASSERT_EQ(direct("CREATE TABLE " + table + " (a VARCHAR(10), d DATE, ts DATETIME YEAR_TO_SECOND, n INTEGER)"),
              SQL_SUCCESS)
        << diag_of(SQL_HANDLE_STMT, stmt).first;
    EXPECT_EQ(dynamic_function(stmt), "CREATE TABLE");
    ASSERT_EQ(direct("INSERT INTO " + table +
                     " VALUES ({fn UCASE('ab')}, {d '2024-02-29'}, {ts '2024-02-29 10:11:12'}, 1)"),
              SQL_SUCCESS)
        << diag_of(SQL_HANDLE_STMT, stmt).first << " " << diag_of(SQL_HANDLE_STMT, stmt).second;
    EXPECT_EQ(dynamic_function(stmt), "INSERT");
    // The wide entry: the manager maps it to the narrow driver's.
    EXPECT_EQ(direct_wide("UPDATE " + table + " SET n = 2 WHERE n = 1"), SQL_SUCCESS);
    // ODBC 3 reports a searched DELETE that touches no row as SQL_NO_DATA, not as success.
    EXPECT_EQ(direct("DELETE FROM " + table + " WHERE n = 99"), SQL_NO_DATA);
    // Prepared once, executed twice.
    ASSERT_EQ(SQLPrepare(stmt, text_of("INSERT INTO " + table + " (a, n) VALUES ('x', 3)"), SQL_NTS), SQL_SUCCESS);
    EXPECT_EQ(SQLExecute(stmt), SQL_SUCCESS);
    EXPECT_EQ(SQLExecute(stmt), SQL_SUCCESS);
    EXPECT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);
    // The UPDATE turned n from 1 to 2, so the first row sorts ahead of the two with n = 3; rowid
    // settles the order of that pair.
    EXPECT_EQ(rows_of(file(), "SELECT a, d, ts, n FROM " + table + " ORDER BY n, rowid"),
              (std::vector<std::string>{"AB|2024-02-29|2024-02-29 10:11:12|2", "x|NULL|NULL|3", "x|NULL|NULL|3"}));
    EXPECT_EQ(direct("DELETE FROM " + table + " WHERE n = 3"), SQL_SUCCESS);
    EXPECT_EQ(rows_of(file(), "SELECT count(*) FROM " + table), (std::vector<std::string>{"1"}));
}

TEST_P(ManagerExec, CancelFromAnotherThread)
{
#if defined(__SANITIZE_THREAD__)
    // The manager's own SQLCancel writes its trace text into the statement's record while
    // the other thread's SQLExecDirect does the same, unlocked; the drivers' cancel is
    // checked under ThreadSanitizer by their own tests (odbc_exec_tests).
    GTEST_SKIP() << "the driver manager's SQLCancel races its own SQLExecDirect";
#endif
    ASSERT_EQ(direct("CREATE TABLE " + table + " (n INTEGER)"), SQL_SUCCESS);
    ASSERT_EQ(direct("INSERT INTO " + table + " VALUES (1)"), SQL_SUCCESS);
    SQLRETURN cancelled = -99;
    // Captures locals by reference, and a joinable thread must not be destroyed, so use no ASSERT
    // between here and the join: its early return would end the process.
    std::thread other([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        cancelled = SQLCancel(stmt);
    });
    const auto start = std::chrono::steady_clock::now();
    const SQLRETURN rc = direct("UPDATE " + table + " SET n = velm_sleep(3000)");
    const auto took = std::chrono::steady_clock::now() - start;
    other.join();
    EXPECT_EQ(cancelled, SQL_SUCCESS);
    EXPECT_EQ(rc, SQL_ERROR);
    EXPECT_EQ(diag_of(SQL_HANDLE_STMT, stmt).second, -213);
    // The cancel is sent after about 500 ms, so the bound leaves some 2000 ms for it to take
    // effect.
    EXPECT_LT(took, std::chrono::milliseconds(2500));
    // The row still holds 1, so the cancelled UPDATE stored nothing; the next statement shows that
    // the same handle remains usable.
    EXPECT_EQ(rows_of(file(), "SELECT n FROM " + table), (std::vector<std::string>{"1"}));
    EXPECT_EQ(direct("UPDATE " + table + " SET n = 2"), SQL_SUCCESS);
}

TEST_P(ManagerExec, DatabaseStatementReconnects)
{
    ASSERT_EQ(direct("DATABASE db2"), SQL_SUCCESS_WITH_INFO);
    // Read the record before running anything else on this handle, since the next statement clears
    // it.
    EXPECT_EQ(diag_of(SQL_HANDLE_STMT, stmt), std::make_pair(std::string("01000"), SQLINTEGER{-11001}));
    SQLCHAR name[64] = {};
    SQLINTEGER len = 0;
    EXPECT_EQ(SQLGetConnectAttr(dbc, SQL_ATTR_CURRENT_CATALOG, name, sizeof name, &len), SQL_SUCCESS);
    EXPECT_STREQ(reinterpret_cast<char *>(name), "db2");
    ASSERT_EQ(direct("CREATE TABLE " + table + " (n INTEGER)"), SQL_SUCCESS);
    // Looks in db2.db rather than file(): "0" means the table exists there and is empty, while a
    // missing table would yield SQLite's error text instead.
    EXPECT_EQ(rows_of(data_dir() + "/db2.db", "SELECT count(*) FROM " + table), (std::vector<std::string>{"0"}));
}

INSTANTIATE_TEST_SUITE_P(BothDrivers, ManagerExec, ::testing::Values("velm_wide", "velm_narrow"));

} // namespace
