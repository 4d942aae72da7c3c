// The drivers under the driver manager, in the fixture that odbc_manager_test.sh lays out: a
// private odbcinst.ini and odbc.ini naming both drivers and a data source of each, the
// manager's trace file, and the stand-in server the data sources name.  The connect entry is
// not exported yet, so a connect goes as far as the driver's handles and ends with the
// manager's IM001.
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
};

// One SQLConnect through the manager to the data source, with the first record's SQLSTATE.
connect_result connect_once(const char *dsn)
{
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
    EXPECT_EQ(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0), SQL_SUCCESS);
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
    connect_result out{};
    out.rc = SQLConnect(dbc, reinterpret_cast<SQLCHAR *>(const_cast<char *>(dsn)), SQL_NTS, nullptr, 0, nullptr, 0);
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

TEST_P(Manager, ConnectLoadsTheDriverAndEndsWithIM001)
{
    const int mutexes = plat_mutex_live_count();
    const int slots = plat_tls_live_count();
    const std::string trace = setting("ODBC_TRACE_FILE");
    const size_t trace_before = read_file(trace).size();

    connect_result r = connect_once(dsn().c_str());
    EXPECT_EQ(r.rc, SQL_ERROR);
    EXPECT_EQ(r.state, "IM001") << "the manager found no connect entry in the loaded driver";

    // The manager's trace shows the connect and its end.
    std::string t = read_file(trace).substr(trace_before);
    EXPECT_NE(t.find("SQLConnect.c"), std::string::npos) << t;
    EXPECT_NE(t.find("Server Name = [" + dsn() + "]"), std::string::npos) << t;
    EXPECT_NE(t.find("Error: IM001"), std::string::npos) << t;
    // And the driver was unloaded afterwards with every lock and slot it made.
    EXPECT_FALSE(loaded(library()));
    EXPECT_EQ(plat_mutex_live_count(), mutexes);
    EXPECT_EQ(plat_tls_live_count(), slots);
}

// Failing each lock the driver creates on the way shows which of its calls the manager made:
// the environment (IM004 when it cannot be had), the connection (IM005), then the connect
// entry it lacks (IM001).
TEST_P(Manager, EachFailedLockShowsTheStepTheManagerReached)
{
    std::string seen;
    int runs = 0;
    for (int n = 0; n < 200; ++n) {
        plat_fault_arm(PLAT_FAULT_MUTEX_CREATE, n, 1);
        connect_result r = connect_once(dsn().c_str());
        const bool met = plat_fault_fired(PLAT_FAULT_MUTEX_CREATE) > 0;
        plat_fault_arm(PLAT_FAULT_MUTEX_CREATE, 0, 0);
        EXPECT_EQ(r.rc, SQL_ERROR);
        if (seen.empty() || seen.substr(seen.size() - 5) != r.state)
            seen += (seen.empty() ? "" : " ") + r.state;
        ++runs;
        if (!met)
            break;
    }
    EXPECT_EQ(seen, "IM004 IM005 IM001") << "after " << runs << " runs";
    EXPECT_FALSE(loaded(library()));
}

INSTANTIATE_TEST_SUITE_P(DataSources, Manager, ::testing::Values("velm_wide", "velm_narrow"));

} // namespace
