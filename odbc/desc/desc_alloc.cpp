// Explicit descriptors: allocation on a connection, their free, and their association with
// statements as the application row or parameter descriptor.
#include "desc.h"
#include "stmt.h"

namespace {

// Takes the environment's mutex, which guards the descriptor and association pools used below.
// False means that nothing was acquired, so the caller posts CLI_E_LOCK and must not release.
bool lock_env(cli_env *env)
{
    // A handle with no environment ends as a lock failure instead of a null dereference.
    if (env == nullptr)
        return false;
    int rc = plat_mutex_wait(env->h.lock);
    // An abandoned mutex counts as acquired, so it is released later just as after a normal wait.
    return rc == PLAT_WAIT_OBJECT_0 || rc == PLAT_WAIT_ABANDONED;
}

// The connection's list of explicit descriptors runs through the sibling links.
void dbc_list_add(cli_dbc *dbc, cli_desc *desc)
{
    // The new descriptor goes in at the head, so the former head, if there is one, needs its back
    // link set before the list pointer moves.
    desc->h.prev_sibling = nullptr;
    desc->h.next_sibling = dbc->explicit_descs;
    if (dbc->explicit_descs != nullptr)
        dbc->explicit_descs->prev_sibling = &desc->h;
    dbc->explicit_descs = &desc->h;
}

// Unlinks a descriptor from the head, middle or end of the list. The head is recognised by its
// missing previous link together with the list pointer, so a descriptor that is not in the list
// and has null links leaves the list unchanged.
void dbc_list_remove(cli_dbc *dbc, cli_desc *desc)
{
    if (desc->h.prev_sibling != nullptr)
        desc->h.prev_sibling->next_sibling = desc->h.next_sibling;
    else if (dbc->explicit_descs == &desc->h)
        dbc->explicit_descs = desc->h.next_sibling;
    if (desc->h.next_sibling != nullptr)
        desc->h.next_sibling->prev_sibling = desc->h.prev_sibling;
    // Clearing both links makes a repeated removal harmless.
    desc->h.next_sibling = nullptr;
    desc->h.prev_sibling = nullptr;
}

// The descriptor embedded in the statement, which takes over again when an explicit one is
// detached. Any attribute other than CLI_ATTR_ARD selects the parameter descriptor.
cli_desc *implicit_of(cli_stmt *stmt, int32_t attribute) { return attribute == CLI_ATTR_ARD ? &stmt->ard : &stmt->apd; }

} // namespace

// Takes a slot from the environment's pool, gives it records on first use, registers it and links
// it to the connection. Errors are posted on the connection, since the caller has no descriptor
// handle yet, and the output is written only on success.
SQLRETURN cli_desc_alloc(cli_dbc *dbc, SQLHANDLE *out, int32_t *warn)
{
    cli_diag_clear(&dbc->h);
    if (out == nullptr)
        return cli_post_error(&dbc->h, CLI_E_NULL_OUTPUT, warn);
    cli_env *env = cli_env_of(&dbc->h);
    if (!lock_env(env))
        return cli_post_error(&dbc->h, CLI_E_LOCK, warn);
    cli_handle *slot = nullptr;
    SQLRETURN rc = cli_slot_take(&dbc->h, &env->desc_pool, &slot, sizeof(cli_desc), CLI_SLOTS_PER_BLOCK, warn);
    if (rc != CLI_OK) {
        plat_mutex_release(env->h.lock);
        return rc;
    }
    auto *desc = reinterpret_cast<cli_desc *>(slot);
    // A slot used before keeps its READY flag and its record array when cli_desc_free returns it,
    // so this setup runs once per slot and a recycled slot skips the allocation.
    if ((desc->h.slot_flags & CLI_SLOT_READY) == 0) {
        desc->h.type = CLI_DESC;
        desc->h.slot_flags |= CLI_DESC_APP;
        desc->bind_type = 0;
        if (cli_desc_alloc_records(desc, CLI_DESC_INITIAL_RECORDS, warn) != CLI_OK) {
            // The allocation error was posted on the descriptor, which the application never
            // receives, so it is moved to the connection.
            cli_diag_move(&dbc->h, &desc->h);
            desc->h.slot_flags &= ~CLI_SLOT_IN_USE;
            plat_mutex_release(env->h.lock);
            return CLI_ERROR;
        }
        desc->h.slot_flags |= CLI_SLOT_READY;
    }
    if (!cli_registry_add(&desc->h)) {
        // READY stays set here: the records are already allocated and the next taker of the slot
        // can use them.
        desc->h.slot_flags &= ~CLI_SLOT_IN_USE;
        plat_mutex_release(env->h.lock);
        return cli_post_error(&dbc->h, CLI_E_MEMORY, warn);
    }
    desc->h.parent = &dbc->h;
    desc->h.first_child = nullptr;
    dbc_list_add(dbc, desc);
    desc->h.state = CLI_DESC_EXPLICIT;
    // The magic is set after the parent, list links and state, so the handle is complete by the
    // time it is marked valid.
    cli_set_magic(&desc->h, CLI_MAGIC);
    plat_mutex_release(env->h.lock);
    *out = desc;
    return CLI_OK;
}

// Returns an explicit descriptor to the pool with its record array kept for reuse. Implicit
// descriptors are refused, because their storage belongs to the statement.
SQLRETURN cli_desc_free(cli_desc *desc, int32_t *warn)
{
    if (desc->h.state != CLI_DESC_EXPLICIT)
        return cli_post_error(&desc->h, CLI_E_IMPLICIT_FREE, warn);
    // Every statement using it goes back to its own descriptor first, so that the records'
    // release marks nothing of theirs and no statement is left pointing at a free slot.
    while (desc->h.first_child != nullptr) {
        // The association's state word holds the attribute, so a descriptor serving one statement
        // as both ARD and APD is detached in two passes. Each successful detach unlinks the child
        // it was given, which brings the loop to its end.
        auto *assoc = reinterpret_cast<cli_descassoc *>(desc->h.first_child);
        if (cli_desc_detach(assoc->stmt, desc, assoc->h.state, warn) != CLI_OK)
            return CLI_ERROR;
    }
    // The lock is taken after the loop, as cli_desc_detach takes and releases it on its own.
    cli_env *env = cli_env_of(&desc->h);
    if (!lock_env(env))
        return cli_post_error(&desc->h, CLI_E_LOCK, warn);
    cli_descrec_release(desc, 0, desc->count);
    cli_desc_header_reset(desc);
    desc->count = 0;
    cli_diag_clear(&desc->h);
    cli_registry_remove(&desc->h);
    cli_set_magic(&desc->h, 0);
    // The parent pointer is still needed here to find the connection's list.
    dbc_list_remove(reinterpret_cast<cli_dbc *>(desc->h.parent), desc);
    desc->h.state = CLI_DESC_FREE;
    desc->h.slot_flags &= ~CLI_SLOT_IN_USE;
    plat_mutex_release(env->h.lock);
    return CLI_OK;
}

void cli_dbc_descs_free(cli_dbc *dbc)
{
    int32_t warn = 0;
    // Each pass removes the head of the list, either through the free or, if that fails, by
    // unlinking alone, so the loop ends even when a descriptor cannot be freed.
    while (dbc->explicit_descs != nullptr) {
        auto *desc = reinterpret_cast<cli_desc *>(dbc->explicit_descs);
        if (cli_desc_free(desc, &warn) != CLI_OK)
            dbc_list_remove(dbc, desc);
    }
}

// Makes the descriptor current for the statement and records the use as a child of the descriptor,
// which is how cli_desc_free later finds the statements to restore.
SQLRETURN cli_desc_attach(cli_stmt *stmt, cli_desc *desc, int32_t attribute, int32_t *warn)
{
    if (attribute != CLI_ATTR_ARD && attribute != CLI_ATTR_APD)
        return cli_post_error(&stmt->h, CLI_E_ASSOC, warn);
    cli_env *env = cli_env_of(&stmt->h);
    if (!lock_env(env))
        return cli_post_error(&stmt->h, CLI_E_LOCK, warn);
    cli_handle *slot = nullptr;
    SQLRETURN rc =
        cli_slot_take(&stmt->h, &env->assoc_pool, &slot, sizeof(cli_descassoc), CLI_SLOTS_PER_BLOCK, warn);
    if (rc != CLI_OK) {
        plat_mutex_release(env->h.lock);
        return rc;
    }
    auto *assoc = reinterpret_cast<cli_descassoc *>(slot);
    assoc->h.type = CLI_ASSOC;
    assoc->h.magic = CLI_MAGIC;
    assoc->h.state = attribute;
    assoc->h.slot_flags |= CLI_SLOT_READY;
    // An association needs no record array, so its fields are simply written anew on each use of
    // the slot.
    assoc->stmt = stmt;
    cli_child_link(&desc->h, &assoc->h);
    if (attribute == CLI_ATTR_ARD)
        stmt->cur_ard = desc;
    else
        stmt->cur_apd = desc;
    plat_mutex_release(env->h.lock);
    return CLI_OK;
}

SQLRETURN cli_desc_detach(cli_stmt *stmt, cli_desc *desc, int32_t attribute, int32_t *warn)
{
    cli_env *env = cli_env_of(&stmt->h);
    if (!lock_env(env))
        return cli_post_error(&stmt->h, CLI_E_LOCK, warn);
    cli_handle *a = desc->h.first_child;
    // Both the statement and the attribute must match: the same descriptor may be attached to one
    // statement under 10010 and again under 10011.
    while (a != nullptr && (reinterpret_cast<cli_descassoc *>(a)->stmt != stmt || a->state != attribute))
        a = a->next_sibling;
    if (a == nullptr) {
        plat_mutex_release(env->h.lock);
        return cli_post_error(&stmt->h, CLI_E_ASSOC, warn);
    }
    cli_child_unlink(&desc->h, a);
    // The statement falls back to its own embedded descriptor, so its current pointer is never
    // left null by a detach.
    if (attribute == CLI_ATTR_ARD)
        stmt->cur_ard = implicit_of(stmt, attribute);
    else
        stmt->cur_apd = implicit_of(stmt, attribute);
    auto *assoc = reinterpret_cast<cli_descassoc *>(a);
    assoc->stmt = nullptr;
    assoc->h.state = 0;
    assoc->h.slot_flags &= ~CLI_SLOT_IN_USE;
    plat_mutex_release(env->h.lock);
    return CLI_OK;
}
