// The frame every entry point follows: the handle is checked and locked on the way in, and
// the return code stored and the lock released on the way out; handle state words, the
// owning environment and the parents' child lists.
#include "cli.h"

// The acquire load pairs with the release store in cli_set_magic: a thread that reads CLI_MAGIC
// here also sees what was written to the handle before the mark was set.
int32_t cli_magic(const cli_handle *h) { return __atomic_load_n(&h->magic, __ATOMIC_ACQUIRE); }

void cli_set_magic(cli_handle *h, int32_t value) { __atomic_store_n(&h->magic, value, __ATOMIC_RELEASE); }

// On CLI_OK the caller holds the handle's lock, unless it is a descriptor, and must leave through
// cli_api_exit or cli_handle_unlock.
SQLRETURN cli_handle_enter(void *handle, int16_t expected, int32_t *warn)
{
    // Only a live handle of the driver is read at all.
    if (cli_registry_has(handle) == 0)
        return CLI_BADHANDLE;
    auto *h = static_cast<cli_handle *>(handle);
    // A live handle of another type is refused before its lock is touched, such as a statement
    // passed where a connection is expected.
    if (cli_magic(h) != CLI_MAGIC || h->type != static_cast<int32_t>(expected))
        return CLI_BADHANDLE;
    if (h->type == CLI_DESC)
        return CLI_OK;
    int rc = plat_mutex_wait(h->lock);
    // An abandoned wait counts as acquired, so the call goes on and its exit releases the lock.
    if (rc != PLAT_WAIT_OBJECT_0 && rc != PLAT_WAIT_ABANDONED)
        return cli_post_error(h, CLI_E_LOCK, warn);
    return CLI_OK;
}

// Skips descriptors just as cli_handle_enter does; the two tests must stay in step. SQLFreeHandle
// passes null once the handle is gone.
void cli_handle_unlock(cli_handle *h, SQLRETURN code)
{
    if (code == CLI_BADHANDLE || h == nullptr || h->type == CLI_DESC)
        return;
    plat_mutex_release(h->lock);
}

SQLRETURN cli_api_exit(cli_handle *h, SQLRETURN code, int32_t warn)
{
    if (code == CLI_OK && warn != 0)
        code = CLI_INFO;
    if (h != nullptr && code != CLI_BADHANDLE)
        h->last_rc = code;
    // Comes after last_rc is stored, since another thread may enter as soon as the lock is
    // released.
    cli_handle_unlock(h, code);
    return code;
}

int32_t cli_get_state(const cli_handle *h) { return h->state; }

int32_t cli_set_state(cli_handle *h, int32_t value)
{
    h->state = value;
    return value;
}

SQLRETURN cli_check_state(cli_handle *h, int32_t minimum, int32_t *warn)
{
    if (h->state >= minimum)
        return CLI_OK;
    cli_post_error(h, CLI_E_STATE, warn);
    return CLI_ERROR;
}

cli_env *cli_env_of(cli_handle *h)
{
    cli_handle *up = nullptr;
    switch (h->type) {
    case CLI_ENV:
        up = h;
        break;
    case CLI_DBC:
        up = h->parent;
        break;
    case CLI_STMT:
        up = h->parent != nullptr ? h->parent->parent : nullptr;
        break;
    // States 0 and 2 climb three parents (statement, connection, environment), 1 and 3 only two;
    // any other state gives null.
    case CLI_DESC:
        // An implicit descriptor hangs off its statement, an explicit one off the connection.
        if (h->state == 0 || h->state == 2)
            up = h->parent != nullptr && h->parent->parent != nullptr ? h->parent->parent->parent : nullptr;
        else if (h->state == 1 || h->state == 3)
            up = h->parent != nullptr ? h->parent->parent : nullptr;
        break;
    default:
        break;
    }
    return up != nullptr && up->type == CLI_ENV ? reinterpret_cast<cli_env *>(up) : nullptr;
}

// The child goes to the front and must not be in a list already, as its old links are overwritten.
void cli_child_link(cli_handle *parent, cli_handle *child)
{
    child->parent = parent;
    child->prev_sibling = nullptr;
    child->next_sibling = parent->first_child;
    if (parent->first_child != nullptr)
        parent->first_child->prev_sibling = child;
    parent->first_child = child;
}

int32_t cli_child_unlink(cli_handle *parent, cli_handle *child)
{
    if (parent->first_child == child) {
        parent->first_child = child->next_sibling;
        if (child->next_sibling != nullptr)
            child->next_sibling->prev_sibling = nullptr;
    } else {
        // The walk proves membership: a child of another parent gives -1 and keeps its links.
        cli_handle *at = parent->first_child;
        while (at != nullptr && at != child)
            at = at->next_sibling;
        if (at == nullptr)
            return -1;
        if (child->prev_sibling != nullptr)
            child->prev_sibling->next_sibling = child->next_sibling;
        if (child->next_sibling != nullptr)
            child->next_sibling->prev_sibling = child->prev_sibling;
    }
    // With the parent cleared, cli_env_of no longer finds an environment from a connection.
    child->next_sibling = nullptr;
    child->prev_sibling = nullptr;
    child->parent = nullptr;
    return 0;
}
