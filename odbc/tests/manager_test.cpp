// The drivers under the driver manager, in the fixture that odbc_manager_test.sh lays out: a
// private odbcinst.ini and odbc.ini naming both drivers and a data source of each, the
// manager's trace file, and the stand-in server the data sources name (with the login of
// STANDIN_USER and STANDIN_PASSWORD).
#include "platform/fault.h"
#include "platform/threads.h"

#include <sql.h>
#include <sqlext.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <sstream>
#include <string>

namespace {

const char *setting(const char *name)
{
    const char *v = std::getenv(name);
    return v != nullptr ? v : "";
}

struct connect_result {
    SQLRETURN rc;
    std::string state;
    SQLRETURN disconnect_rc;
};

// One SQLConnect through the manager to the data source, with the first record's SQLSTATE,
// and the SQLDisconnect of a connect that succeeded.
connect_result connect_once(const char *dsn)
{
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
    EXPECT_EQ(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0), SQL_SUCCESS);
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
    connect_result out{};
    auto text_of = [](const char *t) { return reinterpret_cast<SQLCHAR *>(const_cast<char *>(t)); };
    out.rc = SQLConnect(dbc, text_of(dsn), SQL_NTS, text_of(setting("STANDIN_USER")), SQL_NTS,
                        text_of(setting("STANDIN_PASSWORD")), SQL_NTS);
    out.disconnect_rc = out.rc == SQL_SUCCESS ? SQLDisconnect(dbc) : SQL_ERROR;
    SQLCHAR state[6] = "";
    SQLINTEGER native = 0;
    SQLCHAR text[512];
    SQLSMALLINT len = 0;
    if (SQLGetDiagRec(SQL_HANDLE_DBC, dbc, 1, state, &native, text, sizeof text, &len) == SQL_SUCCESS)
        out.state = reinterpret_cast<char *>(state);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, dbc), SQL_SUCCESS);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, env), SQL_SUCCESS);
    return out;
}

// Whether the library is mapped, asked without keeping it mapped.
bool loaded(const std::string &path)
{
    void *h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h != nullptr)
        dlclose(h);
    return h != nullptr;
}

std::string read_file(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class Manager : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override
    {
        if (std::string(setting("ODBC_FIXTURE")).empty())
            GTEST_SKIP() << "runs in the fixture of odbc_manager_test.sh";
    }
    std::string dsn() const { return GetParam(); }
    std::string library() const
    {
        return std::string(setting("KIT_BUILD_DIR")) + "/lib/lib" + (dsn() == "velm_wide" ? "odbcdrvw" : "odbcdrv") + ".so";
    }
};

TEST_P(Manager, ConnectAndDisconnectThroughTheManager)
{
    const int mutexes = plat_mutex_live_count();
    const int slots = plat_tls_live_count();
    const std::string trace = setting("ODBC_TRACE_FILE");
    const size_t trace_before = read_file(trace).size();

    connect_result r = connect_once(dsn().c_str());
    EXPECT_EQ(r.rc, SQL_SUCCESS) << r.state;
    EXPECT_EQ(r.disconnect_rc, SQL_SUCCESS);

    // The manager's trace shows the connect and the disconnect, and no password.
    std::string t = read_file(trace).substr(trace_before);
    EXPECT_NE(t.find("SQLConnect.c"), std::string::npos) << t;
    EXPECT_NE(t.find("Server Name = [" + dsn() + "]"), std::string::npos) << t;
    EXPECT_NE(t.find("SQLDisconnect.c"), std::string::npos) << t;
    EXPECT_EQ(t.find(setting("STANDIN_PASSWORD")), std::string::npos);
    // And the driver was unloaded afterwards with every lock and slot it made.
    EXPECT_FALSE(loaded(library()));
    EXPECT_EQ(plat_mutex_live_count(), mutexes);
    EXPECT_EQ(plat_tls_live_count(), slots);
}

// The manager asks the driver's functions right after connecting and answers the
// application from them: SQLBrowseConnect, whose entry point the driver has, is reported
// absent as the driver reports it; the manager's trace shows the answers.
TEST_P(Manager, FunctionsAsTheDriverReportsThem)
{
    const std::string trace = setting("ODBC_TRACE_FILE");
    const size_t trace_before = read_file(trace).size();
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
    ASSERT_EQ(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0), SQL_SUCCESS);
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
    auto text_of = [](const char *t) { return reinterpret_cast<SQLCHAR *>(const_cast<char *>(t)); };
    ASSERT_EQ(SQLConnect(dbc, text_of(dsn().c_str()), SQL_NTS, text_of(setting("STANDIN_USER")), SQL_NTS,
                         text_of(setting("STANDIN_PASSWORD")), SQL_NTS),
              SQL_SUCCESS);
    const struct {
        SQLUSMALLINT id;
        SQLUSMALLINT answer;
    } rows[] = {
        {SQL_API_SQLCONNECT, SQL_TRUE},        {SQL_API_SQLGETINFO, SQL_TRUE},
        {SQL_API_SQLSETCONNECTATTR, SQL_TRUE}, {SQL_API_SQLENDTRAN, SQL_TRUE},
        {SQL_API_SQLBROWSECONNECT, SQL_FALSE},
    };
    for (const auto &r : rows) {
        SQLUSMALLINT v = 0xAA;
        EXPECT_EQ(SQLGetFunctions(dbc, r.id, &v), SQL_SUCCESS);
        EXPECT_EQ(v, r.answer) << r.id;
    }
    EXPECT_EQ(SQLDisconnect(dbc), SQL_SUCCESS);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, dbc), SQL_SUCCESS);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, env), SQL_SUCCESS);
    const std::string t = read_file(trace).substr(trace_before);
    EXPECT_NE(t.find("SQLGetFunctions.c"), std::string::npos) << t;
}

// Failing each lock the driver and its runtime create on the way shows which of its calls
// the manager made: the environment (IM004 when it cannot be had), the connection (IM005),
// then the connect, which fails cleanly with an error of its own until no lock is left to
// fail and it succeeds; every run leaves the driver unloaded.
TEST_P(Manager, EachFailedLockShowsTheStepTheManagerReached)
{
    std::string seen;
    int runs = 0;
    bool connected = false;
    for (int n = 0; n < 400; ++n) {
        plat_fault_arm(PLAT_FAULT_MUTEX_CREATE, n, 1);
        connect_result r = connect_once(dsn().c_str());
        const bool met = plat_fault_fired(PLAT_FAULT_MUTEX_CREATE) > 0;
        plat_fault_arm(PLAT_FAULT_MUTEX_CREATE, 0, 0);
        ++runs;
        EXPECT_FALSE(loaded(library())) << "run " << n;
        if (r.rc == SQL_SUCCESS) {
            EXPECT_EQ(r.disconnect_rc, SQL_SUCCESS) << "run " << n;
            if (!met) {
                connected = true;
                break;
            }
            continue;
        }
        EXPECT_EQ(r.rc, SQL_ERROR) << "run " << n;
        EXPECT_FALSE(r.state.empty()) << "a failed connect says why (run " << n << ")";
        if (seen.empty() || seen.substr(seen.size() - 5) != r.state)
            seen += (seen.empty() ? "" : " ") + r.state;
    }
    EXPECT_TRUE(connected) << "after " << runs << " runs";
    EXPECT_EQ(seen.substr(0, 11), "IM004 IM005") << seen;
}

INSTANTIATE_TEST_SUITE_P(DataSources, Manager, ::testing::Values("velm_wide", "velm_narrow"));

} // namespace
