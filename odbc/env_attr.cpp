// Environment attributes: the ODBC behaviour version is the only one the driver keeps.
#include "cli.h"

#include <cstdint>

SQLRETURN cli_env_set_attr(cli_env *env, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER,
                           int32_t *warn)
{
    cli_diag_clear(&env->h);
    if (cli_check_state(&env->h, 1, warn) != CLI_OK)
        return CLI_ERROR;
    if (attribute != SQL_ATTR_ODBC_VERSION)
        return cli_post_error(&env->h, CLI_E_NULL_POINTER, warn);
    // The value travels in the pointer argument itself.
    const auto version = static_cast<intptr_t>(reinterpret_cast<uintptr_t>(value));
    if (version != SQL_OV_ODBC2 && version != SQL_OV_ODBC3)
        return cli_post_error(&env->h, CLI_E_NULL_POINTER, warn);
    env->odbc_version = static_cast<int32_t>(version);
    return CLI_OK;
}

SQLRETURN cli_env_get_attr(cli_env *env, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER,
                           SQLINTEGER *length, int32_t *warn)
{
    cli_diag_clear(&env->h);
    if (cli_check_state(&env->h, 1, warn) != CLI_OK)
        return CLI_ERROR;
    if (attribute != SQL_ATTR_ODBC_VERSION)
        return cli_post_error(&env->h, CLI_E_NULL_POINTER, warn);
    if (value != nullptr)
        *static_cast<SQLINTEGER *>(value) = env->odbc_version;
    if (length != nullptr)
        *length = static_cast<SQLINTEGER>(sizeof(SQLINTEGER));
    return CLI_OK;
}

// Sets an environment attribute: SQL_ATTR_ODBC_VERSION takes 2 or 3; any other value or
// attribute is 11066.
CLI_API SQLRETURN SQLSetEnvAttr(SQLHENV env, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length)
{
    int32_t warn = 0;
    SQLRETURN rc = cli_handle_enter(env, CLI_ENV, &warn);
    if (rc == CLI_OK)
        rc = cli_env_set_attr(static_cast<cli_env *>(env), attribute, value, length, &warn);
    return cli_api_exit(static_cast<cli_handle *>(env), rc, warn);
}

// Reads an environment attribute: SQL_ATTR_ODBC_VERSION gives the stored version (0 until
// set) as a 32-bit value; any other attribute is 11066.
CLI_API SQLRETURN SQLGetEnvAttr(SQLHENV env, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER size,
                                SQLINTEGER *length)
{
    int32_t warn = 0;
    SQLRETURN rc = cli_handle_enter(env, CLI_ENV, &warn);
    if (rc == CLI_OK)
        rc = cli_env_get_attr(static_cast<cli_env *>(env), attribute, value, size, length, &warn);
    return cli_api_exit(static_cast<cli_handle *>(env), rc, warn);
}
