// Slot pools: connections, statements, descriptors and association records are taken from
// blocks of zeroed slots that stay with their environment.  A freed handle keeps its slot,
// its lock and its block; only the in-use bit says that the slot is free.
#include "cli.h"
#include "desc.h"
#include "stmt.h"

#include <cstdlib>

namespace {

size_t rounded(size_t record_size) { return (record_size + 7) & ~static_cast<size_t>(7); }

cli_handle *slot_at(void *block, size_t size, int32_t i)
{
    return reinterpret_cast<cli_handle *>(static_cast<char *>(block) + size * static_cast<size_t>(i));
}

} // namespace

SQLRETURN cli_slot_take(cli_handle *diag, cli_pool *pool, cli_handle **slot, size_t record_size,
                        int32_t per_block, int32_t *warn)
{
    const size_t size = rounded(record_size);
    cli_handle *last = nullptr;
    for (cli_handle *at = pool->head; at != nullptr; at = at->next_slot) {
        if ((at->slot_flags & CLI_SLOT_IN_USE) == 0) {
            at->slot_flags |= CLI_SLOT_IN_USE;
            *slot = at;
            return CLI_OK;
        }
        last = at;
    }
    void *block = std::calloc(static_cast<size_t>(per_block), size);
    if (block == nullptr)
        return cli_post_error(diag, CLI_E_MEMORY, warn);
    for (int32_t i = 0; i + 1 < per_block; ++i)
        slot_at(block, size, i)->next_slot = slot_at(block, size, i + 1);
    cli_handle *first = slot_at(block, size, 0);
    if (last != nullptr)
        last->next_slot = first;
    else
        pool->head = first;
    first->slot_flags = CLI_SLOT_BLOCK_FIRST | CLI_SLOT_IN_USE;
    *slot = first;
    return CLI_OK;
}

void cli_pool_release(cli_pool *pool)
{
    void *block = nullptr;   // the block of the slots being walked
    cli_handle *at = pool->head;
    while (at != nullptr) {
        if ((at->slot_flags & CLI_SLOT_BLOCK_FIRST) != 0) {
            // No slot of the previous block is read after this point.
            std::free(block);
            block = at;
        }
        cli_handle *next = at->next_slot;
        cli_diag_free(at);
        if ((at->slot_flags & CLI_SLOT_IN_USE) != 0)
            cli_registry_remove(at);
        if ((at->slot_flags & CLI_SLOT_READY) != 0) {
            bool known = true;
            switch (at->type) {
            case CLI_DBC:
                cli_dbc_lock_close(reinterpret_cast<cli_dbc *>(at));
                break;
            case CLI_STMT:
                cli_stmt_teardown(reinterpret_cast<cli_stmt *>(at));
                break;
            case CLI_DESC:
                cli_desc_destroy(reinterpret_cast<cli_desc *>(at));
                break;
            case CLI_ASSOC:
                break;
            default:
                known = false;
                break;
            }
            if (!known) {
                // A slot of an unknown kind: the pool is left as it stands.
                return;
            }
        }
        at = next;
    }
    std::free(block);
    pool->head = nullptr;
}
