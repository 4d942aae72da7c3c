// A driver library loaded without the driver manager, as a program that links a driver
// itself would: one SQLDriverConnect with a window (so that the driver may show its dialogs)
// and the completion given, then a disconnect.  Prints the result and the first diagnostic;
// the exit status is 0 when the connect succeeded.
//
//   file_dsn_harness LIBRARY COMPLETION CONNECTION-STRING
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
};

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
    if (argc != 4) {
        std::fprintf(stderr, "usage: file_dsn_harness LIBRARY COMPLETION CONNECTION-STRING\n");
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
        !find(lib, "SQLGetDiagRec", e.diag) || !find(lib, "SQLDisconnect", e.disconnect))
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
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLCHAR text[512] = {};
    SQLSMALLINT text_len = 0;
    if (e.diag(SQL_HANDLE_DBC, dbc, 1, state, &native, text, sizeof text, &text_len) == SQL_SUCCESS)
        std::printf("diag %s %d %s\n", state, static_cast<int>(native), text);
    if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO)
        e.disconnect(dbc);
    e.free(SQL_HANDLE_DBC, dbc);
    e.free(SQL_HANDLE_ENV, env);
    dlclose(lib);
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO ? 0 : 1;
}
