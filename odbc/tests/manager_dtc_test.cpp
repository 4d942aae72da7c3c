// Both drivers enlisted through the driver manager in one transaction of the stand-in
// coordinator, in the fixture of odbc_manager_test.sh: each connection (one per driver, by a
// data source that keeps its user and password) inserts a row; the commit makes both rows
// visible to a pyodbc connection of its own (where clients built elsewhere run; else in the
// stand-in's database files), the abort neither; and a client killed between prepare and
// commit leaves both branches to the coordinator's recovery, which loads each driver by the
// library name it recorded and commits them.
#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>

#include "dtc_test.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <utility>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

const char *env_of(const char *name)
{
    const char *v = std::getenv(name);
    return v != nullptr ? v : "";
}

SQLCHAR *text_of(const std::string &t) { return reinterpret_cast<SQLCHAR *>(const_cast<char *>(t.c_str())); }

std::string data_dir()
{
    std::string r = env_of("VELMKIT_REGISTRY_DIR");
    return r.substr(0, r.rfind('/'));
}

// The values of a table in a database file of the stand-in, in order.
std::vector<int> values_of(const std::string &database, const std::string &table)
{
    std::vector<int> out;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2((data_dir() + "/" + database + ".db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, ("SELECT a FROM " + table + " ORDER BY a").c_str(), -1, &st, nullptr) == SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW)
                out.push_back(sqlite3_column_int(st, 0));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

// The values of a table read through the driver manager by pyodbc (ODBC_PYODBC_ROWS, set by
// odbc_manager_test.sh, runs manager_rows.py in the interpreter with the sanitizer runtime).
// The second member is false when the reader failed.
std::pair<std::vector<int>, bool> pyodbc_values_of(const char *reader, const std::string &dsn, const std::string &table)
{
    std::vector<int> out;
    FILE *p = popen((std::string(reader) + " " + dsn + " " + table + " 2>&1").c_str(), "r");
    if (p == nullptr)
        return {out, false};
    char line[256];
    bool ok = true;
    while (std::fgets(line, sizeof line, p) != nullptr) {
        char *end = nullptr;
        const long v = std::strtol(line, &end, 10);
        if (end == line || (*end != '\n' && *end != '\0')) {
            ADD_FAILURE() << "pyodbc reading " << table << " through " << dsn << ": " << line;
            ok = false;
            continue;
        }
        out.push_back(static_cast<int>(v));
    }
    ok = pclose(p) == 0 && ok;
    return {out, ok};
}

// A connection of the driver manager to a data source.
struct connection {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    explicit connection(const char *dsn)
    {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
        ok = SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, text_of(std::string("DSN=") + dsn + ";"), SQL_NTS, nullptr, 0,
                                            nullptr, SQL_DRIVER_NOPROMPT));
    }
    ~connection()
    {
        SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
    SQLRETURN run(const std::string &text)
    {
        SQLHSTMT st = SQL_NULL_HSTMT;
        if (SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st) != SQL_SUCCESS)
            return SQL_ERROR;
        const SQLRETURN rc = SQLExecDirect(st, text_of(text), SQL_NTS);
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        return rc;
    }
    SQLRETURN enlist(ITransaction *tx) { return SQLSetConnectAttr(dbc, SQL_ATTR_ENLIST_IN_DTC, tx, SQL_IS_POINTER); }
    bool ok = false;
};

// One data source per driver, each of its own database (a branch keeps its database's write
// lock until its outcome).
constexpr const char *sources[] = {"velm_xa_wide", "velm_xa_narrow"};
constexpr const char *databases[] = {"odbcdb", "odbcdb2"};

class ManagerDtc : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::string(env_of("ODBC_FIXTURE")).empty())
            GTEST_SKIP() << "runs in the fixture of odbc_manager_test.sh";
        // A connection of each driver keeps it loaded until the coordinator has let go of
        // its resource managers (TearDown).
        for (const char *dsn : sources)
            keepers.push_back(std::make_unique<connection>(dsn));
        log = data_dir() + "/coordinator.log";
        setenv("XOLEHLP_LOG", log.c_str(), 1);
        static int n = 0;
        table = "dtc_e2e_" + std::to_string(getpid()) + "_" + std::to_string(++n);
        for (const char *dsn : sources) {
            connection admin(dsn);
            ASSERT_TRUE(admin.ok) << dsn;
            ASSERT_EQ(admin.run("CREATE TABLE " + table + " (a INTEGER)"), SQL_SUCCESS);
        }
    }
    // The rows of both databases as their files hold them.
    std::vector<int> stored_rows() const
    {
        std::vector<int> all = values_of(databases[0], table);
        for (int v : values_of(databases[1], table))
            all.push_back(v);
        return all;
    }
    // The rows of both databases as a new client sees them once the outcome is in: through
    // pyodbc where it runs, else in the files.
    std::vector<int> rows() const
    {
        const char *reader = std::getenv("ODBC_PYODBC_ROWS");
        if (reader == nullptr || *reader == '\0')
            return stored_rows();
        std::vector<int> all;
        for (const char *dsn : sources) {
            auto [values, ok] = pyodbc_values_of(reader, dsn, table);
            EXPECT_TRUE(ok) << "pyodbc could not read " << table << " through " << dsn;
            all.insert(all.end(), values.begin(), values.end());
        }
        EXPECT_EQ(all, stored_rows()) << "pyodbc and the database files disagree";
        return all;
    }
    // Both connections enlisted in tx, each inserting its row (1 and 2 above base).
    void enlist_both(ITransaction *tx, connection &wide, connection &narrow, int base)
    {
        ASSERT_TRUE(wide.ok && narrow.ok);
        ASSERT_EQ(wide.enlist(tx), SQL_SUCCESS);
        ASSERT_EQ(narrow.enlist(tx), SQL_SUCCESS);
        ASSERT_EQ(dtc_test_enlistments(tx), 2);
        ASSERT_EQ(wide.run("INSERT INTO " + table + " VALUES (" + std::to_string(base + 1) + ")"), SQL_SUCCESS);
        ASSERT_EQ(narrow.run("INSERT INTO " + table + " VALUES (" + std::to_string(base + 2) + ")"), SQL_SUCCESS);
    }
    void TearDown() override
    {
        dtc_test_rm_down();
        keepers.clear();
    }
    std::vector<std::unique_ptr<connection>> keepers;
    std::string log;
    std::string table;
};

TEST_F(ManagerDtc, CommitMakesBothRowsVisible)
{
    connection wide(sources[0]), narrow(sources[1]);
    ITransaction *tx = dtc_test_begin();
    enlist_both(tx, wide, narrow, 10);
    EXPECT_EQ(stored_rows(), std::vector<int>{}) << "nothing stored before the outcome";
    EXPECT_EQ(tx->Commit(0, 0, 0), DTC_S_OK);
    EXPECT_EQ(dtc_test_answer(tx, 0, DTC_TEST_PREPARE), DTC_S_OK);
    EXPECT_EQ(dtc_test_answer(tx, 1, DTC_TEST_COMMIT), DTC_S_OK);
    EXPECT_EQ(rows(), (std::vector<int>{11, 12}));
    tx->Release();
}

TEST_F(ManagerDtc, AbortLeavesNeither)
{
    connection wide(sources[0]), narrow(sources[1]);
    ITransaction *tx = dtc_test_begin();
    enlist_both(tx, wide, narrow, 20);
    EXPECT_EQ(tx->Abort(nullptr, 0, 0), DTC_S_OK);
    EXPECT_EQ(rows(), std::vector<int>{});
    // The connections are back between transactions: unenlisted, they run statements again.
    EXPECT_EQ(wide.enlist(nullptr), SQL_SUCCESS);
    EXPECT_EQ(wide.run("INSERT INTO " + table + " VALUES (29)"), SQL_SUCCESS);
    EXPECT_EQ(rows(), std::vector<int>{29});
    tx->Release();
}

TEST_F(ManagerDtc, RecoveryAfterTheCoordinatorWasKilled)
{
    std::remove(log.c_str());
    const pid_t client = fork();
    ASSERT_GE(client, 0);
    if (client == 0) {
        {
            connection wide(sources[0]), narrow(sources[1]);
            ITransaction *tx = dtc_test_begin();
            if (wide.enlist(tx) != SQL_SUCCESS || narrow.enlist(tx) != SQL_SUCCESS ||
                wide.run("INSERT INTO " + table + " VALUES (31)") != SQL_SUCCESS ||
                narrow.run("INSERT INTO " + table + " VALUES (32)") != SQL_SUCCESS || dtc_test_prepare(tx, 0) != 0)
                _exit(3);
            // Killed between prepare and commit.
            kill(getpid(), SIGKILL);
        }
        _exit(4);
    }
    int status = 0;
    waitpid(client, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the client exited with " << WEXITSTATUS(status);
    EXPECT_EQ(stored_rows(), std::vector<int>{}) << "nothing stored before recovery";
    const pid_t manager = fork();
    ASSERT_GE(manager, 0);
    if (manager == 0)
        _exit(dtc_test_recover(log.c_str(), 1) == 2 ? 0 : 5);
    waitpid(manager, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "both branches recovered and committed";
    EXPECT_EQ(rows(), (std::vector<int>{31, 32}));
}

} // namespace
