// Smart large objects through the driver manager, in the fixture of odbc_manager_test.sh,
// both drivers: a specification, a new object, 70000 bytes written and the object closed by
// the client functions; then, with automatic large objects off, the handle stored in a BLOB
// column, fetched back as its 72 bytes, opened, read with a seek, its status taken and closed.
#include "manager_fixture.h"

#include <sql.h>
#include <sqlext.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using manager_test::sql_text;

// Takes one large object through its whole life on a single statement handle, each step calling a
// client function with its arguments bound as parameters. The specification filled by the first
// call feeds the create call, which yields both a descriptor for writing and the handle bytes.
// Those bytes go through a table column, and the copy that comes back, not the original, is opened
// for reading. Buffers and length variables stay bound by address, so they must outlive the call
// that uses them, and reset() runs between calls so that no binding carries over.
class ManagerLargeObjects : public manager_test::SourceConnection {
protected:
    ManagerLargeObjects() : SourceConnection("lo") {}
    // Hands back the raw return code, so a test can insist on SQL_SUCCESS and treat a warning as a
    // failure. The parameters must be bound before the call.
    SQLRETURN call(const char *text) { return SQLExecDirect(stmt, sql_text(text), SQL_NTS); }
    // SQL_CLOSE ends an open cursor but keeps the bindings, so SQL_RESET_PARAMS is needed as well.
    // Without it the third and fourth parameters of the create call would still be bound when the
    // two-parameter write runs.
    void reset()
    {
        SQLFreeStmt(stmt, SQL_CLOSE);
        SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    }
};

// SQL type numbers of the driver's own, outside the standard set. This one goes with the
// specification, handle and status buffers passed to the client functions.
constexpr SQLSMALLINT opaque = -100;
// Used when the same 72 handle bytes are the value for the SMARTBLOB column.
constexpr SQLSMALLINT blob_type = -102;

TEST_P(ManagerLargeObjects, WrittenThenFoundByItsHandle)
{
    ASSERT_TRUE(SQL_SUCCEEDED(
        SQLExecDirect(stmt, sql_text("CREATE TABLE " + table + " (k INTEGER, b SMARTBLOB)"), SQL_NTS)));
    // Bound for input and output: the zeroed bytes go in and the filled specification replaces
    // them, ready for the create call.
    unsigned char spec[596] = {};
    SQLLEN spec_len = 596;
    ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT_OUTPUT, SQL_C_BINARY, opaque, 596, 0, spec, 596, &spec_len),
              SQL_SUCCESS);
    ASSERT_EQ(call("{call vlm_lo_def_create_spec(?)}"), SQL_SUCCESS);
    reset();
    unsigned char handle[72] = {};
    SQLLEN handle_len = 72;
    // The descriptor starts at -1, so the check for 0 or more fails if the call never writes it.
    SQLINTEGER mode = 8, fd = -1;
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_BINARY, opaque, 596, 0, spec, 596, &spec_len);
    SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &mode, 0, nullptr);
    // The handle comes back in this buffer, and handle_len serves again as the length when the
    // handle is inserted.
    SQLBindParameter(stmt, 3, SQL_PARAM_INPUT_OUTPUT, SQL_C_BINARY, opaque, 72, 0, handle, 72, &handle_len);
    SQLBindParameter(stmt, 4, SQL_PARAM_OUTPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &fd, 0, nullptr);
    ASSERT_EQ(call("{call vlm_lo_create(?, ?, ?, ?)}"), SQL_SUCCESS);
    ASSERT_GE(fd, 0);
    reset();
    std::string data(70000, '\0');
    // The term i / 256 shifts each block of 256 bytes against the one before: byte 0 is 0, byte
    // 256 is 3328 + 1, which leaves 1. A read from a neighbouring block therefore does not match.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>((i * 13 + i / 256) & 0xFF);
    SQLLEN data_len = static_cast<SQLLEN>(data.size());
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &fd, 0, nullptr);
    // The length is given explicitly because the data holds zero bytes, which would end a
    // null-terminated value early.
    SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_CHAR, data.size(), 0, data.data(), data_len,
                     &data_len);
    ASSERT_EQ(call("{call vlm_lo_write(?, ?)}"), SQL_SUCCESS);
    reset();
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &fd, 0, nullptr);
    ASSERT_EQ(call("{call vlm_lo_close(?)}"), SQL_SUCCESS);
    reset();

    // The handle into the column and back, as its bytes.
    ASSERT_EQ(SQLSetStmtAttr(stmt, 2262, reinterpret_cast<SQLPOINTER>(0), 0), SQL_SUCCESS);
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_BINARY, blob_type, 72, 0, handle, 72, &handle_len);
    ASSERT_EQ(SQLExecDirect(stmt, sql_text("INSERT INTO " + table + " VALUES (1, ?)"), SQL_NTS), SQL_SUCCESS);
    reset();
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, sql_text("SELECT b FROM " + table), SQL_NTS)));
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    unsigned char fetched[72] = {};
    SQLLEN fetched_len = 0;
    // The buffer has exactly the size of the handle, and a plain SQL_SUCCESS rules out truncation.
    ASSERT_EQ(SQLGetData(stmt, 1, SQL_C_BINARY, fetched, 72, &fetched_len), SQL_SUCCESS);
    EXPECT_EQ(fetched_len, 72);
    EXPECT_EQ(std::memcmp(fetched, handle, 72), 0);
    reset();

    SQLINTEGER read_mode = 4, rfd = -1;
    SQLLEN fetched_in = 72;
    // Here the descriptor is the function's return value, so the marker before the equals sign is
    // parameter 1 and the arguments start at 2.
    SQLBindParameter(stmt, 1, SQL_PARAM_OUTPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &rfd, 0, nullptr);
    SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_BINARY, opaque, 72, 0, fetched, 72, &fetched_in);
    SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &read_mode, 0, nullptr);
    ASSERT_EQ(call("{? = call vlm_lo_open(?, ?)}"), SQL_SUCCESS);
    ASSERT_GE(rfd, 0);
    reset();
    std::vector<char> buf(1000);
    SQLLEN got = 0;
    // Bytes 65000 to 65999 lie inside the 70000 written, so a full 1000 are expected, and the
    // range crosses 65536.
    SQLINTEGER offset = 65000, whence = 0;
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &rfd, 0, nullptr);
    SQLBindParameter(stmt, 2, SQL_PARAM_OUTPUT, SQL_C_BINARY, SQL_CHAR, 1000, 0, buf.data(), 1000, &got);
    SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &offset, 0, nullptr);
    SQLBindParameter(stmt, 4, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &whence, 0, nullptr);
    ASSERT_EQ(call("{call vlm_lo_readwithseek(?, ?, ?, ?)}"), SQL_SUCCESS);
    ASSERT_EQ(got, 1000);
    EXPECT_EQ(std::string(buf.data(), 1000), data.substr(65000, 1000));
    reset();
    unsigned char status[644] = {};
    SQLLEN status_len = 644;
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &rfd, 0, nullptr);
    // The status is an opaque block too: this call fills it, and the next one takes it as input to
    // extract the size.
    SQLBindParameter(stmt, 2, SQL_PARAM_INPUT_OUTPUT, SQL_C_BINARY, opaque, 644, 0, status, 644, &status_len);
    ASSERT_EQ(call("{call vlm_lo_stat(?, ?)}"), SQL_SUCCESS);
    reset();
    SQLINTEGER size = 0;
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_BINARY, opaque, 644, 0, status, 644, &status_len);
    SQLBindParameter(stmt, 2, SQL_PARAM_OUTPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &size, 0, nullptr);
    ASSERT_EQ(call("{call vlm_lo_stat_size(?, ?)}"), SQL_SUCCESS);
    EXPECT_EQ(size, 70000);
    reset();
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &rfd, 0, nullptr);
    ASSERT_EQ(call("{call vlm_lo_close(?)}"), SQL_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(BothDrivers, ManagerLargeObjects, ::testing::Values("velm_wide", "velm_narrow"));

} // namespace
