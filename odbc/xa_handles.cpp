// The narrow driver's exports that give a transaction manager the handles of the connection
// xa_open made for a resource manager: it runs its statements on that connection (a handle
// of this driver, not of a driver manager) between xa_start and xa_end.
#include "xa_conn.h"

#if !defined(CLI_WIDE)

CLI_API SQLRETURN VMRT_SQLGetXaHdbc(int rmid, SQLHDBC *out)
{
    SQLHANDLE dbc = nullptr;
    const int32_t rc = cli_xa_list_open_handles(rmid, &dbc, nullptr);
    if (rc == SQL_SUCCESS && out != nullptr)
        *out = dbc;
    return static_cast<SQLRETURN>(rc);
}

CLI_API SQLRETURN VMRT_SQLGetXaHenv(int rmid, SQLHENV *out)
{
    SQLHANDLE env = nullptr;
    const int32_t rc = cli_xa_list_open_handles(rmid, nullptr, &env);
    if (rc == SQL_SUCCESS && out != nullptr)
        *out = env;
    return static_cast<SQLRETURN>(rc);
}

#endif
