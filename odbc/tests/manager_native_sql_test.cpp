// SQLNativeSql and SQLNativeSqlW through the driver manager on a connection to the stand-in,
// for both drivers: the translated texts of escape clauses, and a buffer of exactly the
// text's length.
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Sends SQL with ODBC escape clauses through a live connection and compares the translated text
// and its reported length with fixed expectations. One table of cases feeds both the narrow and
// the wide test, with widen() and narrow() converting at the edges. Further tests cover a buffer
// one character too small and an escape function that is refused. The fixture connects before each
// test with a login from the environment, where an unset variable reads as an empty string, and
// skips when the fixture's own setting is empty.
const char *env_setting(const char *name)
{
    const char *v = std::getenv(name);
    return v != nullptr ? v : "";
}

// Makes one unit of each byte, which is enough for the ASCII texts used here. The zero at the end
// is required because callers pass SQL_NTS as the length.
std::vector<SQLWCHAR> widen(const std::string &s)
{
    std::vector<SQLWCHAR> w(s.begin(), s.end());
    w.push_back(0);
    return w;
}

// Reads up to the first zero unit, so the buffer must be terminated, and keeps just the low byte
// of each unit.
std::string narrow(const SQLWCHAR *w)
{
    std::string s;
    for (; *w != 0; ++w)
        s += static_cast<char>(*w);
    return s;
}

class ManagerNativeSql : public ::testing::TestWithParam<const char *> {
protected:
    // Both handles start null so that TearDown can tell what was allocated, also when SetUp
    // skipped or stopped at a failed assertion.
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;

    void SetUp() override
    {
        if (std::string(env_setting("ODBC_FIXTURE")).empty())
            GTEST_SKIP() << "runs in the fixture of odbc_manager_test.sh";
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
        // The version has to be set before a connection handle can be allocated from the
        // environment.
        ASSERT_EQ(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
        auto text = [](const char *t) { return reinterpret_cast<SQLCHAR *>(const_cast<char *>(t)); };
        ASSERT_EQ(SQLConnect(dbc, text(GetParam()), SQL_NTS, text(env_setting("STANDIN_USER")), SQL_NTS,
                             text(env_setting("STANDIN_PASSWORD")), SQL_NTS),
                  SQL_SUCCESS);
    }
    void TearDown() override
    {
        // Handles go in reverse order of creation: disconnect, connection, environment. The result
        // of the disconnect is ignored because the connect itself may have failed.
        if (dbc != SQL_NULL_HDBC) {
            SQLDisconnect(dbc);
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        }
        if (env != SQL_NULL_HENV)
            SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
    // Returns the SQLSTATE of the connection's first diagnostic record, or an empty string if
    // there is none. Read it before the next call on the connection, which replaces the records.
    std::string state()
    {
        // Five characters of SQLSTATE and the terminator.
        SQLCHAR st[6] = "";
        SQLINTEGER native = 0;
        SQLCHAR msg[512];
        SQLSMALLINT len = 0;
        if (SQLGetDiagRec(SQL_HANDLE_DBC, dbc, 1, st, &native, msg, sizeof msg, &len) != SQL_SUCCESS)
            return "";
        return reinterpret_cast<char *>(st);
    }
};

struct native_case {
    const char *source;
    const char *text;
};

// The expected texts are exact down to the spaces. DAYOFWEEK counts from 1, hence the 1 added to
// WEEKDAY. The outer join has no ON clause left: its condition moves to the front of WHERE and is
// tied to the existing one with AND.
const native_case texts[] = {
    {"SELECT {fn CONCAT(a, b)} FROM t", "SELECT ( a || b ) FROM t"},
    {"SELECT {fn POWER(x, 2)}, {fn LOG(x)}, {fn USER()} FROM t", "SELECT POW(x , 2), LOGN(x), USER FROM t"},
    {"SELECT {fn DAYOFWEEK(d)}, {fn NOW()}, {fn CURDATE()} FROM t", "SELECT (WEEKDAY(d)+1), CURRENT, TODAY FROM t"},
    {"SELECT {fn DATABASE()} FROM t", "SELECT 'odbcdb' FROM t"},
    {"SELECT * FROM t WHERE c = {ts '1999-12-31 23:59:59'}", "SELECT * FROM t WHERE c = DATETIME (1999-12-31 23:59:59.) YEAR TO SECOND"},
    {"SELECT * FROM t WHERE c = {t '23:59:59'}", "SELECT * FROM t WHERE c = '23:59:59'"},
    {"SELECT * FROM t WHERE c = {d '1999-12-31'}", "SELECT * FROM t WHERE c = '12/31/1999'"},
    {"SELECT * FROM t WHERE c = {interval - '1 2' DAY TO HOUR}", "SELECT * FROM t WHERE c = interval (-1 2) DAY TO HOUR"},
    {"{call p(?, ?)}", "EXECUTE PROCEDURE p(? , ?)"},
    {"SELECT * FROM {oj a LEFT OUTER JOIN b ON a.k = b.k} WHERE a.x = 1",
     "SELECT * FROM  a  , OUTER ( b ) WHERE a.k = b.k AND  a.x = 1"},
};

TEST_P(ManagerNativeSql, NarrowTexts)
{
    for (const native_case &c : texts) {
        SCOPED_TRACE(c.source);
        SQLCHAR out[256];
        SQLINTEGER len = -1;
        ASSERT_EQ(SQLNativeSql(dbc, reinterpret_cast<SQLCHAR *>(const_cast<char *>(c.source)), SQL_NTS, out,
                               sizeof out, &len),
                  SQL_SUCCESS)
            << state();
        EXPECT_STREQ(reinterpret_cast<char *>(out), c.text);
        // The reported length leaves out the terminator.
        EXPECT_EQ(len, static_cast<SQLINTEGER>(std::string(c.text).size()));
    }
}

TEST_P(ManagerNativeSql, WideTexts)
{
    for (const native_case &c : texts) {
        SCOPED_TRACE(c.source);
        std::vector<SQLWCHAR> src = widen(c.source);
        SQLWCHAR out[256];
        SQLINTEGER len = -1;
        // The wide call takes its buffer size in characters, so 256 is passed here where the
        // narrow test passes sizeof.
        ASSERT_EQ(SQLNativeSqlW(dbc, src.data(), SQL_NTS, out, 256, &len), SQL_SUCCESS) << state();
        EXPECT_EQ(narrow(out), c.text);
        EXPECT_EQ(len, static_cast<SQLINTEGER>(std::string(c.text).size()));
    }
}

// A text of 10 characters into a buffer of 10: 9 characters and a terminator, the warning
// and the whole length.
TEST_P(ManagerNativeSql, ABufferOfTheTextsLength)
{
    // The translation is "CURRENT xy", 7 + 1 + 2 = 10 characters, so it would need 11 places with
    // its terminator.
    SQLCHAR out[10];
    SQLINTEGER len = -1;
    EXPECT_EQ(SQLNativeSql(dbc, reinterpret_cast<SQLCHAR *>(const_cast<char *>("{fn NOW()} xy")), SQL_NTS, out,
                           sizeof out, &len),
              SQL_SUCCESS_WITH_INFO);
    EXPECT_STREQ(reinterpret_cast<char *>(out), "CURRENT x");
    EXPECT_EQ(len, 10);
    // 01004 is the state for truncated character data.
    EXPECT_EQ(state(), "01004");

    std::vector<SQLWCHAR> src = widen("{fn NOW()} xy");
    SQLWCHAR wout[10];
    // Set back to -1 so that the 10 checked below must come from the wide call.
    len = -1;
    EXPECT_EQ(SQLNativeSqlW(dbc, src.data(), SQL_NTS, wout, 10, &len), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(narrow(wout), "CURRENT x");
    EXPECT_EQ(len, 10);
    EXPECT_EQ(state(), "01004");
}

// A text the translator refuses: the error and its SQLSTATE through the manager.
TEST_P(ManagerNativeSql, ARefusedText)
{
    SQLCHAR out[64];
    SQLINTEGER len = -1;
    EXPECT_EQ(SQLNativeSql(dbc, reinterpret_cast<SQLCHAR *>(const_cast<char *>("SELECT {fn NOSUCH(x)} FROM t")),
                           SQL_NTS, out, sizeof out, &len),
              SQL_ERROR);
    // Only the presence of a SQLSTATE is required, not a particular one.
    EXPECT_FALSE(state().empty());
}

// The value is the data source name that SetUp connects to, so every test runs once against each
// driver.
INSTANTIATE_TEST_SUITE_P(DataSources, ManagerNativeSql, ::testing::Values("velm_wide", "velm_narrow"));

} // namespace
