// The dialogs through the driver manager and its installer library, as a program with a
// window would reach them:
//
//   sheet_manager_harness config DRIVER DSN     SQLConfigDataSourceW adds DSN for DRIVER with
//                                               a window (the driver shows its setup sheet)
//   sheet_manager_harness connect STRING SQL    SQLDriverConnectW with a window and
//                                               SQL_DRIVER_COMPLETE, then SQL run on the
//                                               connection with SQLExecDirectW
//
// Prints the results and the first diagnostic; the exit status is 0 when every call
// succeeded.
#include <odbcinst.h>
#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::u16string wide(const std::string &s)
{
    // The texts here are ASCII.
    return std::u16string(s.begin(), s.end());
}

SQLWCHAR *w(std::u16string &s) { return reinterpret_cast<SQLWCHAR *>(s.data()); }

void print_diag(SQLSMALLINT type, SQLHANDLE h)
{
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLCHAR text[512] = {};
    SQLSMALLINT length = 0;
    if (SQLGetDiagRec(type, h, 1, state, &native, text, sizeof text, &length) == SQL_SUCCESS)
        std::printf("diag %s %d %s\n", state, static_cast<int>(native), text);
}

int config(const std::string &driver, const std::string &dsn)
{
    std::u16string d = wide(driver);
    std::u16string attrs = wide("DSN=" + dsn);
    attrs.push_back(0);
    attrs.push_back(0);
    const BOOL ok = SQLConfigDataSourceW(reinterpret_cast<HWND>(1), ODBC_ADD_DSN, reinterpret_cast<LPCWSTR>(d.data()),
                                         reinterpret_cast<LPCWSTR>(attrs.data()));
    std::printf("config %d\n", ok ? 1 : 0);
    return ok ? 0 : 1;
}

int connect(const std::string &text, const std::string &sql)
{
    SQLHENV env = nullptr;
    SQLHDBC dbc = nullptr;
    if (SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env) != SQL_SUCCESS ||
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0) != SQL_SUCCESS ||
        SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc) != SQL_SUCCESS) {
        std::fprintf(stderr, "no connection handle\n");
        return 2;
    }
    std::u16string in = wide(text);
    SQLWCHAR out[1100] = {};
    SQLSMALLINT out_len = 0;
    const SQLRETURN rc = SQLDriverConnectW(dbc, reinterpret_cast<SQLHWND>(1), w(in), SQL_NTS, out, 1100, &out_len,
                                           SQL_DRIVER_COMPLETE);
    std::printf("connect %d\n", rc);
    int status = SQL_SUCCEEDED(rc) ? 0 : 1;
    if (!SQL_SUCCEEDED(rc)) {
        print_diag(SQL_HANDLE_DBC, dbc);
    } else {
        SQLHSTMT stmt = nullptr;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
        std::u16string q = wide(sql);
        const SQLRETURN ex = SQLExecDirectW(stmt, w(q), SQL_NTS);
        std::printf("exec %d\n", ex);
        if (!SQL_SUCCEEDED(ex)) {
            print_diag(SQL_HANDLE_STMT, stmt);
            status = 1;
        }
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        SQLDisconnect(dbc);
    }
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "config") == 0)
        return config(argv[2], argv[3]);
    if (argc == 4 && std::strcmp(argv[1], "connect") == 0)
        return connect(argv[2], argv[3]);
    std::fprintf(stderr, "usage: sheet_manager_harness config DRIVER DSN | connect STRING SQL\n");
    return 2;
}
