// Environment handles: their own allocation, the four pools they own, and their free.
#include "cli.h"
#include "xa_conn.h"

#include <cstdlib>

SQLRETURN cli_env_alloc(SQLHANDLE *out)
{
    if (out == nullptr)
        return CLI_ERROR;
    auto *env = static_cast<cli_env *>(std::calloc(1, sizeof(cli_env)));
    if (env == nullptr)
        return CLI_ERROR;
    env->h.type = CLI_ENV;
    env->h.lock = plat_mutex_create();
    if (env->h.lock == nullptr) {
        std::free(env);
        return CLI_ERROR;
    }
    env->odbc_version = 0;
    if (cli_locale_defaults_set() != 0 || !cli_registry_add(&env->h)) {
        plat_mutex_close(env->h.lock);
        std::free(env);
        return CLI_ERROR;
    }
    cli_set_magic(&env->h, CLI_MAGIC);
    env->h.state = 1;
    *out = env;
    return CLI_OK;
}

SQLRETURN cli_env_free(cli_env *env, int32_t *warn)
{
    // The free runs without the environment's own lock: a connection's lock comes first in
    // the lock order.
    plat_mutex_release(env->h.lock);
    cli_handle *first = env->h.first_child;
    if (first != nullptr) {
        int rc = plat_mutex_wait(first->lock);
        if (rc != PLAT_WAIT_OBJECT_0 && rc != PLAT_WAIT_ABANDONED) {
            cli_post_error(first, CLI_E_LOCK, warn);
            first = nullptr;
        }
    }
    // The free of an enlisted connection waits for its transaction's outcome: so does this one.
    if (first != nullptr && first->type == CLI_DBC && cli_dtc_defer_env_free(reinterpret_cast<cli_dbc *>(first))) {
        plat_mutex_release(first->lock);
        return CLI_OK;
    }
    if (env->h.state > 1) {
        if (first != nullptr)
            plat_mutex_release(first->lock);
        // The exit releases the environment's lock: the environment stays usable.
        plat_mutex_wait(env->h.lock);
        cli_diag_clear(&env->h);
        return cli_post_error(&env->h, CLI_E_STATE, warn);
    }
    if (first != nullptr)
        plat_mutex_release(first->lock);
    cli_diag_clear(&env->h);
    cli_registry_remove(&env->h);
    cli_set_magic(&env->h, 0);
    cli_pool_release(&env->stmt_pool);
    cli_pool_release(&env->desc_pool);
    cli_pool_release(&env->assoc_pool);
    cli_pool_release(&env->dbc_pool);
    plat_mutex_close(env->h.lock);
    std::free(env);
    return CLI_OK;
}
