// A transaction manager of its own over the narrow driver, loaded without the driver manager:
// the switch from GetXaSwitch, xa_open of an rmid with an information string, the connection
// and environment of that rmid from the driver's handle exports, the statements given run on
// that connection (through the driver's own entry points) inside one branch, then end,
// prepare, commit and close.  Prints each step that fails; exit status 0 when all succeeded.
//
//   xa_tm_harness LIBRARY RMID INFORMATION STATEMENT...
#include <sql.h>
#include <sqlext.h>

#include "xa.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

namespace {

template <typename F> bool bind(void *lib, const char *name, F *out)
{
    *out = reinterpret_cast<F>(dlsym(lib, name));
    if (*out == nullptr)
        std::printf("no entry point %s\n", name);
    return *out != nullptr;
}

bool step(const char *what, long got, long want)
{
    if (got != want)
        std::printf("%s: %ld, expected %ld\n", what, got, want);
    return got == want;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: xa_tm_harness LIBRARY RMID INFORMATION STATEMENT...\n");
        return 2;
    }
    void *lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
        std::printf("cannot load %s: %s\n", argv[1], dlerror());
        return 1;
    }
    int (*get_switch)(unsigned long, xa_switch_t **) = nullptr;
    SQLRETURN (*get_hdbc)(int, SQLHDBC *) = nullptr;
    SQLRETURN (*get_henv)(int, SQLHENV *) = nullptr;
    SQLRETURN (*alloc)(SQLSMALLINT, SQLHANDLE, SQLHANDLE *) = nullptr;
    SQLRETURN (*free_handle)(SQLSMALLINT, SQLHANDLE) = nullptr;
    SQLRETURN (*exec_direct)(SQLHSTMT, SQLCHAR *, SQLINTEGER) = nullptr;
    SQLRETURN (*get_env_attr)(SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER, SQLINTEGER *) = nullptr;
    if (!bind(lib, "GetXaSwitch", &get_switch) || !bind(lib, "VMRT_SQLGetXaHdbc", &get_hdbc) ||
        !bind(lib, "VMRT_SQLGetXaHenv", &get_henv) || !bind(lib, "SQLAllocHandle", &alloc) ||
        !bind(lib, "SQLFreeHandle", &free_handle) || !bind(lib, "SQLExecDirect", &exec_direct) ||
        !bind(lib, "SQLGetEnvAttr", &get_env_attr))
        return 1;
    xa_switch_t *sw = nullptr;
    if (!step("GetXaSwitch", get_switch(0, &sw), 0) || sw == nullptr)
        return 1;
    const int rmid = std::atoi(argv[2]);
    if (!step("xa_open", sw->xa_open_entry(argv[3], rmid, TMNOFLAGS), XA_OK))
        return 1;
    SQLHDBC dbc = nullptr;
    SQLHENV env = nullptr;
    bool ok = step("VMRT_SQLGetXaHdbc", get_hdbc(rmid, &dbc), SQL_SUCCESS) &&
              step("VMRT_SQLGetXaHenv", get_henv(rmid, &env), SQL_SUCCESS);
    // The environment is the driver's, as xa_open set it up.
    SQLINTEGER version = 0;
    ok = ok && step("SQLGetEnvAttr", get_env_attr(env, SQL_ATTR_ODBC_VERSION, &version, 0, nullptr), SQL_SUCCESS) &&
         step("the environment's ODBC version", version, SQL_OV_ODBC3);
    XID xid{};
    xid.formatID = 4711;
    xid.gtrid_length = 6;
    xid.bqual_length = 2;
    std::memcpy(xid.data, "tmtestb1", 8);
    ok = ok && step("xa_start", sw->xa_start_entry(&xid, rmid, TMNOFLAGS), XA_OK);
    for (int i = 4; ok && i < argc; ++i) {
        SQLHSTMT st = nullptr;
        ok = step("SQLAllocHandle", alloc(SQL_HANDLE_STMT, dbc, &st), SQL_SUCCESS) &&
             step(argv[i], exec_direct(st, reinterpret_cast<SQLCHAR *>(argv[i]), SQL_NTS), SQL_SUCCESS);
        if (st != nullptr)
            free_handle(SQL_HANDLE_STMT, st);
    }
    ok = ok && step("xa_end", sw->xa_end_entry(&xid, rmid, TMSUCCESS), XA_OK) &&
         step("xa_prepare", sw->xa_prepare_entry(&xid, rmid, TMNOFLAGS), XA_OK) &&
         step("xa_commit", sw->xa_commit_entry(&xid, rmid, TMNOFLAGS), XA_OK);
    char empty[] = "";
    ok = step("xa_close", sw->xa_close_entry(empty, rmid, TMNOFLAGS), XA_OK) && ok;
    // Closed, the rmid has no connection to give.
    SQLHDBC after = nullptr;
    ok = step("VMRT_SQLGetXaHdbc after xa_close", get_hdbc(rmid, &after), SQL_ERROR) && ok;
    dlclose(lib);
    std::printf(ok ? "committed\n" : "failed\n");
    return ok ? 0 : 1;
}
