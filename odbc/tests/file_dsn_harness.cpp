// A driver library loaded without the driver manager, as a program that links a driver
// itself would: one SQLDriverConnect with a window (so that the driver may show its dialogs)
// and the completion given, the statements given run on the connection, then a disconnect.
// Prints the result and the first diagnostic, then each statement's row count ("rows N", or
// "no data"); the exit status is 0 when the connect and every statement succeeded.
//
//   file_dsn_harness LIBRARY COMPLETION CONNECTION-STRING [STATEMENT...]
#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

namespace {

struct entry_points {
    SQLRETURN (*alloc)(SQLSMALLINT, SQLHANDLE, SQLHANDLE *);
    SQLRETURN (*free)(SQLSMALLINT, SQLHANDLE);
    SQLRETURN (*set_env)(SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER);
    SQLRETURN (*driver_connect)(SQLHDBC, SQLHWND, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT, SQLSMALLINT *,
                                SQLUSMALLINT);
    SQLRETURN (*diag)(SQLSMALLINT, SQLHANDLE, SQLSMALLINT, SQLCHAR *, SQLINTEGER *, SQLCHAR *, SQLSMALLINT,
                      SQLSMALLINT *);
    SQLRETURN (*disconnect)(SQLHDBC);
    SQLRETURN (*exec_direct)(SQLHSTMT, SQLCHAR *, SQLINTEGER);
    SQLRETURN (*row_count)(SQLHSTMT, SQLLEN *);
};

// The first diagnostic of a handle, printed.
void print_diag(const entry_points &e, SQLSMALLINT type, SQLHANDLE h)
{
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLCHAR text[512] = {};
    SQLSMALLINT text_len = 0;
    if (e.diag(type, h, 1, state, &native, text, sizeof text, &text_len) == SQL_SUCCESS)
        std::printf("diag %s %d %s\n", state, static_cast<int>(native), text);
}

// Runs one statement and prints its execution's result and row count; false when it failed.
bool run(const entry_points &e, SQLHANDLE dbc, const char *sql)
{
    SQLHANDLE stmt = nullptr;
    if (e.alloc(SQL_HANDLE_STMT, dbc, &stmt) != SQL_SUCCESS) {
        print_diag(e, SQL_HANDLE_DBC, dbc);
        return false;
    }
    const SQLRETURN executed = e.exec_direct(stmt, reinterpret_cast<SQLCHAR *>(const_cast<char *>(sql)), SQL_NTS);
    SQLRETURN rc = executed;
    SQLLEN rows = 0;
    if (SQL_SUCCEEDED(rc))
        rc = e.row_count(stmt, &rows);
    // A searched UPDATE or DELETE that met no row answers SQL_NO_DATA, and its cursor is closed.
    if (executed == SQL_NO_DATA)
        std::printf("no data\n");
    else if (SQL_SUCCEEDED(rc))
        std::printf("rows %ld\n", static_cast<long>(rows));
    else
        print_diag(e, SQL_HANDLE_STMT, stmt);
    e.free(SQL_HANDLE_STMT, stmt);
    return SQL_SUCCEEDED(rc) || executed == SQL_NO_DATA;
}

template <typename F> bool find(void *lib, const char *name, F &f)
{
    f = reinterpret_cast<F>(dlsym(lib, name));
    if (f == nullptr)
        std::fprintf(stderr, "the driver has no %s\n", name);
    return f != nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: file_dsn_harness LIBRARY COMPLETION CONNECTION-STRING [STATEMENT...]\n");
        return 2;
    }
    void *lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    entry_points e{};
    if (!find(lib, "SQLAllocHandle", e.alloc) || !find(lib, "SQLFreeHandle", e.free) ||
        !find(lib, "SQLSetEnvAttr", e.set_env) || !find(lib, "SQLDriverConnect", e.driver_connect) ||
        !find(lib, "SQLGetDiagRec", e.diag) || !find(lib, "SQLDisconnect", e.disconnect) ||
        !find(lib, "SQLExecDirect", e.exec_direct) || !find(lib, "SQLRowCount", e.row_count))
        return 2;
    SQLHANDLE env = nullptr;
    SQLHANDLE dbc = nullptr;
    if (e.alloc(SQL_HANDLE_ENV, nullptr, &env) != SQL_SUCCESS ||
        e.set_env(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0) != SQL_SUCCESS ||
        e.alloc(SQL_HANDLE_DBC, env, &dbc) != SQL_SUCCESS) {
        std::fprintf(stderr, "no connection handle\n");
        return 2;
    }
    SQLCHAR out[1100] = {};
    SQLSMALLINT out_len = 0;
    const auto completion = static_cast<SQLUSMALLINT>(std::atoi(argv[2]));
    const SQLRETURN rc = e.driver_connect(dbc, reinterpret_cast<SQLHWND>(1), reinterpret_cast<SQLCHAR *>(argv[3]),
                                          SQL_NTS, out, sizeof out, &out_len, completion);
    std::printf("rc %d\n", rc);
    print_diag(e, SQL_HANDLE_DBC, dbc);
    bool ran = true;
    if (SQL_SUCCEEDED(rc)) {
        for (int i = 4; i < argc && ran; ++i)
            ran = run(e, dbc, argv[i]);
        e.disconnect(dbc);
    }
    e.free(SQL_HANDLE_DBC, dbc);
    e.free(SQL_HANDLE_ENV, env);
    dlclose(lib);
    return SQL_SUCCEEDED(rc) && ran ? 0 : 1;
}
