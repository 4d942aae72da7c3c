// Statements through the driver manager, in the fixture of odbc_manager_test.sh: allocated
// and freed, every statement attribute set and read back, cursor names in both widths, an
// explicit row descriptor associated and freed, and a disconnect with statements left.
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Exercises statement handles on one connection in a single long test whose parts build on each
// other. Statement a takes the attribute table and the first cursor name, b the clashing name and
// the explicit descriptor, and c is freed by hand before the disconnect disposes of a and b. The
// manager's trace file is measured at the start, so that the final checks look only at what this
// run added. The test body disconnects, and TearDown merely frees the handles. Settings come from
// the environment, an unset one reading as empty.
const char *env_of(const char *name)
{
    const char *v = std::getenv(name);
    return v != nullptr ? v : "";
}

// Reads the whole file at once. A file that cannot be opened gives an empty string, so its size
// counts as 0.
std::string file_text(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Gives the SQLSTATE of the first diagnostic record, or an empty string. The type must match the
// handle, and the next call on that handle replaces the record, so call this straight after the
// failure.
std::string state_of(SQLSMALLINT type, SQLHANDLE h)
{
    SQLCHAR state[6] = "";
    SQLINTEGER native = 0;
    SQLCHAR text[512];
    SQLSMALLINT len = 0;
    if (SQLGetDiagRec(type, h, 1, state, &native, text, sizeof text, &len) != SQL_SUCCESS)
        return "";
    return reinterpret_cast<char *>(state);
}

// Connects before each test to the data source named by the parameter and holds the environment
// and connection handles, which stay null when the test is skipped.
class ManagerStmt : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override
    {
        if (std::string(env_of("ODBC_FIXTURE")).empty())
            GTEST_SKIP() << "runs in the fixture of odbc_manager_test.sh";
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
        // Must come before the connection handle is allocated, which needs an environment with a
        // version.
        ASSERT_EQ(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
        auto text_of = [](const char *t) { return reinterpret_cast<SQLCHAR *>(const_cast<char *>(t)); };
        ASSERT_EQ(SQLConnect(dbc, text_of(GetParam()), SQL_NTS, text_of(env_of("STANDIN_USER")), SQL_NTS,
                             text_of(env_of("STANDIN_PASSWORD")), SQL_NTS),
                  SQL_SUCCESS);
    }
    void TearDown() override
    {
        if (dbc != SQL_NULL_HDBC) {
            // Freeing a connection handle succeeds only once it is disconnected, so a test has to
            // call SQLDisconnect itself before it ends.
            EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, dbc), SQL_SUCCESS);
        }
        if (env != SQL_NULL_HENV) {
            EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, env), SQL_SUCCESS);
        }
    }
    // A failed allocation leaves no statement to ask, so the diagnostic is read from the
    // connection. The check is EXPECT because ASSERT cannot be used in a function that returns a
    // value, and the null handle is then returned.
    SQLHSTMT alloc()
    {
        SQLHSTMT s = SQL_NULL_HSTMT;
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &s), SQL_SUCCESS) << state_of(SQL_HANDLE_DBC, dbc);
        return s;
    }
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
};

TEST_P(ManagerStmt, StatementsReachTheDriver)
{
    const std::string trace = env_of("ODBC_TRACE_FILE");
    // The trace file may already hold earlier output, so its present size marks where this test's
    // part begins.
    const size_t before = file_text(trace).size();
    SQLHSTMT a = alloc(), b = alloc();

    // Every statement attribute the driver stores: (attribute, value, result, read back).
    const SQLLEN none = -999;
    // One attribute to set: the value, the return code expected from setting it, and the value
    // expected when it is read back. A back of none skips the reading.
    struct row {
        SQLINTEGER attribute;
        SQLLEN value;
        SQLRETURN rc;
        SQLLEN back;
        bool wide_length;   // read back as a length-sized value
    };
    // Most rows read back what was set. Where the driver substitutes a value it answers
    // SQL_SUCCESS_WITH_INFO: a keyset cursor becomes forward-only, keyset size 10 becomes 0 and
    // fetch buffer size 100 becomes 4096. The query timeout is refused and not read back, while
    // the read-only last row id refuses the set but still reads as 0.
    const std::vector<row> rows = {
        {SQL_ATTR_MAX_ROWS, 25, SQL_SUCCESS, 25, true},
        {SQL_ATTR_NOSCAN, SQL_NOSCAN_ON, SQL_SUCCESS, SQL_NOSCAN_ON, true},
        {SQL_ATTR_MAX_LENGTH, 300, SQL_SUCCESS, 300, true},
        {SQL_ATTR_ROW_BIND_TYPE, 64, SQL_SUCCESS, 64, true},
        {SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_KEYSET_DRIVEN, SQL_SUCCESS_WITH_INFO, SQL_CURSOR_FORWARD_ONLY, true},
        {SQL_ATTR_CONCURRENCY, SQL_CONCUR_LOCK, SQL_SUCCESS, SQL_CONCUR_LOCK, true},
        {SQL_ATTR_KEYSET_SIZE, 10, SQL_SUCCESS_WITH_INFO, 0, true},
        {SQL_ROWSET_SIZE, 4, SQL_SUCCESS, 4, true},
        {SQL_ATTR_RETRIEVE_DATA, SQL_RD_OFF, SQL_SUCCESS, SQL_RD_OFF, true},
        {SQL_ATTR_USE_BOOKMARKS, SQL_UB_VARIABLE, SQL_SUCCESS, SQL_UB_VARIABLE, true},
        {SQL_ATTR_PARAM_BIND_TYPE, 32, SQL_SUCCESS, 32, true},
        {SQL_ATTR_PARAMSET_SIZE, 3, SQL_SUCCESS, 3, true},
        {SQL_ATTR_ROW_ARRAY_SIZE, 7, SQL_SUCCESS, 7, true},
        {SQL_ATTR_METADATA_ID, SQL_TRUE, SQL_SUCCESS, SQL_TRUE, true},
        {SQL_ATTR_CURSOR_SCROLLABLE, SQL_NONSCROLLABLE, SQL_SUCCESS, SQL_NONSCROLLABLE, false},
        {SQL_ATTR_QUERY_TIMEOUT, 5, SQL_ERROR, none, true},
        {2253, SQL_C_BINARY, SQL_SUCCESS, SQL_C_BINARY, false},   // default UDT fetch type
        {2255, 1, SQL_SUCCESS, 1, false},                         // insert cursors
        {2257, 0, SQL_SUCCESS, 0, false},                         // ODBC types only
        {2258, 100, SQL_SUCCESS_WITH_INFO, 4096, false},          // fetch buffer size
        {2260, 1, SQL_SUCCESS, 1, false},                         // OPTMSG
        {2262, 1, SQL_SUCCESS, 1, false},                         // large objects automatic
        {2263, 1, SQL_SUCCESS, 1, false},                         // auto-free
        {2325, 1, SQL_SUCCESS, 1, false},                         // exact character lengths
        {1048, 1, SQL_ERROR, 0, false},                           // last row id: read only
    };
    for (const row &r : rows) {
        SCOPED_TRACE("attribute " + std::to_string(r.attribute));
        // Integer attributes travel in the pointer argument itself, not through an address.
        EXPECT_EQ(SQLSetStmtAttr(a, r.attribute, reinterpret_cast<SQLPOINTER>(r.value), 0), r.rc)
            << state_of(SQL_HANDLE_STMT, a);
        if (r.back == none)
            continue;
        // Starts at a value that no row expects, so a read that succeeds without writing anything
        // is noticed.
        SQLULEN got = 0xdeadbeef;
        EXPECT_EQ(SQLGetStmtAttr(a, r.attribute, &got, sizeof got, nullptr), SQL_SUCCESS)
            << state_of(SQL_HANDLE_STMT, a);
        // Attributes not marked as length-sized are compared by their low 32 bits, so what the
        // upper half of got holds does not matter.
        const SQLLEN value = r.wide_length ? static_cast<SQLLEN>(got) : static_cast<SQLLEN>(static_cast<SQLINTEGER>(got));
        EXPECT_EQ(value, r.back);
    }
    SQLULEN fetched = 0;
    // For this attribute the value is an address, and reading it back must give the same address.
    EXPECT_EQ(SQLSetStmtAttr(a, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), SQL_SUCCESS);
    SQLPOINTER p = nullptr;
    EXPECT_EQ(SQLGetStmtAttr(a, SQL_ATTR_ROWS_FETCHED_PTR, &p, sizeof p, nullptr), SQL_SUCCESS);
    EXPECT_EQ(p, &fetched);

    // Cursor names in both widths; one name twice on the connection is refused.
    SQLCHAR narrow[] = "narrow_cursor";
    EXPECT_EQ(SQLSetCursorName(a, narrow, SQL_NTS), SQL_SUCCESS) << state_of(SQL_HANDLE_STMT, a);
    SQLWCHAR wide[32];
    SQLSMALLINT len = 0;
    EXPECT_EQ(SQLGetCursorNameW(a, wide, 32, &len), SQL_SUCCESS) << state_of(SQL_HANDLE_STMT, a);
    // "narrow_cursor" has 13 characters, the terminator not counted, so its last letter is at
    // index 12. The name was set narrow and is read wide.
    EXPECT_EQ(len, 13);
    EXPECT_EQ(wide[0], 'n');
    EXPECT_EQ(wide[12], 'r');
    SQLWCHAR wname[] = {'w', 'i', 'd', 'e', '_', 'c', 0};
    // The other direction: set wide on the second statement and read narrow.
    EXPECT_EQ(SQLSetCursorNameW(b, wname, SQL_NTS), SQL_SUCCESS) << state_of(SQL_HANDLE_STMT, b);
    SQLCHAR back[32] = "";
    EXPECT_EQ(SQLGetCursorName(b, back, sizeof back, &len), SQL_SUCCESS);
    EXPECT_STREQ(reinterpret_cast<char *>(back), "wide_c");
    // Statement a still holds this name, so b is refused with 3C000, the state for a duplicate
    // cursor name.
    EXPECT_EQ(SQLSetCursorName(b, narrow, SQL_NTS), SQL_ERROR);
    EXPECT_EQ(state_of(SQL_HANDLE_STMT, b), "3C000");

    // An explicit row descriptor: associated, the row attributes land in it, freed.
    SQLHDESC desc = SQL_NULL_HDESC, implicit = SQL_NULL_HDESC, cur = SQL_NULL_HDESC;
    ASSERT_EQ(SQLGetStmtAttr(b, SQL_ATTR_APP_ROW_DESC, &implicit, 0, nullptr), SQL_SUCCESS);
    // An explicit descriptor belongs to the connection, not to a statement, and has to be
    // associated with one before it has any effect there.
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DESC, dbc, &desc), SQL_SUCCESS);
    EXPECT_EQ(SQLSetStmtAttr(b, SQL_ATTR_APP_ROW_DESC, desc, 0), SQL_SUCCESS) << state_of(SQL_HANDLE_STMT, b);
    EXPECT_EQ(SQLGetStmtAttr(b, SQL_ATTR_APP_ROW_DESC, &cur, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(cur, desc);
    // Set through the statement, then read from the descriptor itself: record number 0 is passed
    // because the array size is a header field.
    EXPECT_EQ(SQLSetStmtAttr(b, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(9), 0), SQL_SUCCESS);
    SQLULEN size = 0;
    EXPECT_EQ(SQLGetDescField(desc, 0, SQL_DESC_ARRAY_SIZE, &size, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(size, 9u);
    // Freeing the descriptor while b still uses it puts b back on its implicit one. That one never
    // received the 9, so its array size is still the default 1.
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DESC, desc), SQL_SUCCESS);
    EXPECT_EQ(SQLGetStmtAttr(b, SQL_ATTR_ROW_ARRAY_SIZE, &size, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(size, 1u) << "back on the implicit descriptor";

    // A statement freed by the application, one closed, and the rest left to the disconnect.
    SQLHSTMT c = alloc();
    // With no cursor open, SQLFreeStmt with SQL_CLOSE succeeds quietly, whereas SQLCloseCursor
    // reports 24000, an invalid cursor state.
    EXPECT_EQ(SQLFreeStmt(c, SQL_CLOSE), SQL_SUCCESS);
    EXPECT_EQ(SQLCloseCursor(c), SQL_ERROR);
    EXPECT_EQ(state_of(SQL_HANDLE_STMT, c), "24000");
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, c), SQL_SUCCESS);
    // Statements a and b are still allocated here. The disconnect frees them, so neither handle
    // may be used afterwards.
    EXPECT_EQ(SQLDisconnect(dbc), SQL_SUCCESS) << state_of(SQL_HANDLE_DBC, dbc);

    // Cuts off everything that was in the trace before the test began.
    const std::string t = file_text(trace).substr(before);
    EXPECT_NE(t.find("SQLAllocHandle.c"), std::string::npos);
    EXPECT_NE(t.find("SQLSetStmtAttr"), std::string::npos);
    EXPECT_NE(t.find("SQLFreeHandle.c"), std::string::npos);
}

// The whole sequence runs once for each data source, and SetUp passes the name to SQLConnect.
INSTANTIATE_TEST_SUITE_P(DataSources, ManagerStmt, ::testing::Values("velm_wide", "velm_narrow"));

} // namespace
