// SQLAllocHandle and SQLFreeHandle: the handle kinds routed to their workers inside the frame.
#include "cli.h"
#include "desc.h"
#include "stmt.h"

// Allocates a handle of the type under the input handle (none for an environment) and
// stores it through the output pointer.  An unknown type gives -1 without a diagnostic.
CLI_API SQLRETURN SQLAllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE *output)
{
    int32_t warn = 0;
    SQLRETURN rc = CLI_OK;
    switch (type) {
    case SQL_HANDLE_ENV:
        if (!cli_proc_ready())
            return CLI_ERROR;
        return cli_env_alloc(output);
    case SQL_HANDLE_DBC:
        rc = cli_handle_enter(input, CLI_ENV, &warn);
        if (rc == CLI_OK)
            rc = cli_dbc_alloc(static_cast<cli_env *>(input), output, &warn);
        return cli_api_exit(static_cast<cli_handle *>(input), rc, warn);
    case SQL_HANDLE_DESC:
        rc = cli_handle_enter(input, CLI_DBC, &warn);
        if (rc == CLI_OK)
            rc = cli_desc_alloc(static_cast<cli_dbc *>(input), output, &warn);
        return cli_api_exit(rc == CLI_BADHANDLE ? nullptr : static_cast<cli_handle *>(input), rc, warn);
    case SQL_HANDLE_STMT:
        rc = cli_handle_enter(input, CLI_DBC, &warn);
        if (rc == CLI_OK)
            rc = cli_stmt_alloc(static_cast<cli_dbc *>(input), output, &warn);
        return cli_api_exit(rc == CLI_BADHANDLE ? nullptr : static_cast<cli_handle *>(input), rc, warn);
    default:
        return CLI_ERROR;
    }
}

// Frees a handle of the given type.  An environment with connections, or a connection
// still connected, stays and gets 11067.
CLI_API SQLRETURN SQLFreeHandle(SQLSMALLINT type, SQLHANDLE handle)
{
    int32_t warn = 0;
    SQLRETURN rc = cli_handle_enter(handle, type, &warn);
    if (rc != CLI_OK)
        return cli_api_exit(rc == CLI_BADHANDLE ? nullptr : static_cast<cli_handle *>(handle), rc, warn);
    auto *h = static_cast<cli_handle *>(handle);
    switch (type) {
    case SQL_HANDLE_ENV:
        rc = cli_env_free(static_cast<cli_env *>(handle), &warn);
        if (rc == CLI_OK)
            return cli_api_exit(nullptr, rc, warn);
        break;
    case SQL_HANDLE_DBC: {
        bool released = false;
        rc = cli_dbc_free(static_cast<cli_dbc *>(handle), &warn, &released);
        if (released)
            return cli_api_exit(nullptr, rc, warn);
        break;
    }
    case SQL_HANDLE_DESC: {
        // Descriptors take no lock and keep no return code.
        rc = cli_desc_free(static_cast<cli_desc *>(handle), &warn);
        return rc == CLI_OK && warn != 0 ? CLI_INFO : rc;
    }
    case SQL_HANDLE_STMT: {
        bool released = false;
        rc = cli_stmt_free(static_cast<cli_stmt *>(handle), SQL_DROP, &warn, &released);
        if (released)
            return rc == CLI_OK && warn != 0 ? CLI_INFO : rc;
        break;
    }
    default:
        rc = CLI_ERROR;
        break;
    }
    return cli_api_exit(h, rc, warn);
}
