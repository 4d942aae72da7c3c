// Diagnostic records of a handle: stored three to a block, kept in reporting order (errors
// before warnings, each in posting order), cleared at the start of every call.
#include "cli.h"

#include <cstdlib>
#include <cstring>

namespace {

// Posts, orders, finds, moves and frees a handle's diagnostic records. Each record sits in two
// orders at once: its slot in the chain of blocks gives posting order, while the `next` links from
// `first_diag` give reporting order by rank. Posting fills a slot and then links it by rank;
// lookup by number follows the links, and the newest record is the last used slot. The blocks own
// the memory, so both chains are dropped together.
cli_diagblock *last_block(cli_handle *h)
{
    cli_diagblock *b = h->diag_blocks;
    while (b != nullptr && b->next != nullptr)
        b = b->next;
    return b;
}

int32_t rank_of(int32_t number, int32_t row)
{
    // Tested before the row, so a warning ranks 5 whatever its row is.
    if (cli_is_warning(number))
        return 5;
    if (row == -1)
        return 1;
    if (row == -2)
        return 2;
    return row >= 0 ? 3 : 4;
}

// Places the record before the first one of a greater rank, or at the end.
void insert_ranked(cli_handle *h, cli_diagrec *rec)
{
    cli_diagrec **link = &h->first_diag;
    // Passing equal ranks keeps posting order: a new 1 put into 1, 1, 5 becomes the third.
    while (*link != nullptr && (*link)->rank <= rec->rank)
        link = &(*link)->next;
    rec->next = *link;
    *link = rec;
}

} // namespace

bool cli_is_warning(int32_t number)
{
    // Widened before the negation, since the lowest int32_t has no positive counterpart; -11005 is
    // tested as 11005, a warning.
    int64_t n = number < 0 ? -static_cast<int64_t>(number) : number;
    return (n >= 11001 && n <= 11011) || (n >= 11275 && n <= 11299);
}

int32_t cli_is_odbc3(cli_handle *h)
{
    cli_env *env = h != nullptr ? cli_env_of(h) : nullptr;
    return env != nullptr && env->odbc_version == 3 ? 1 : 0;
}

SQLRETURN cli_diag_post(cli_handle *h, int32_t number, int32_t *warn)
{
    cli_diagblock *block = last_block(h);
    if (block == nullptr || block->used == CLI_DIAG_PER_BLOCK) {
        auto *fresh = static_cast<cli_diagblock *>(std::calloc(1, sizeof(cli_diagblock)));
        // Nothing is recorded in this case, and even a warning number returns CLI_ERROR.
        if (fresh == nullptr)
            return CLI_ERROR;
        if (block == nullptr)
            h->diag_blocks = fresh;
        else
            block->next = fresh;
        block = fresh;
    }
    cli_diagrec *rec = &block->recs[block->used++];
    std::memset(rec, 0, sizeof *rec);
    rec->row = -1;
    ++h->diag_count;
    cli_sqlstate_of(h, rec->sqlstate, number);
    // `row` is -1 at this point, so an error gets rank 1 and a warning 5.
    rec->rank = rank_of(number, rec->row);
    insert_ranked(h, rec);
    if (cli_is_warning(number)) {
        if (warn != nullptr)
            *warn = 1;
        return CLI_OK;
    }
    return CLI_ERROR;
}

cli_diagrec *cli_diag_newest(cli_handle *h)
{
    cli_diagblock *b = last_block(h);
    return b != nullptr && b->used > 0 ? &b->recs[b->used - 1] : nullptr;
}

cli_diagrec *cli_diag_find(cli_handle *h, int32_t n)
{
    if (n < 1 || n > h->diag_count)
        return nullptr;
    cli_diagrec *rec = h->first_diag;
    for (int32_t i = 1; i < n && rec != nullptr; ++i)
        rec = rec->next;
    return rec;
}

void cli_diag_move(cli_handle *dst, cli_handle *src)
{
    cli_diagrec *rec = src->first_diag;
    while (rec != nullptr) {
        // Saved first, because insert_ranked overwrites `next`.
        cli_diagrec *next = rec->next;
        ++dst->diag_count;
        insert_ranked(dst, rec);
        rec = next;
    }
    // The blocks go with their records, behind the destination's own.
    cli_diagblock *tail = last_block(dst);
    if (tail == nullptr)
        dst->diag_blocks = src->diag_blocks;
    else
        tail->next = src->diag_blocks;
    // The source lets go of the blocks, or freeing both handles would free them twice.
    src->diag_blocks = nullptr;
    src->first_diag = nullptr;
    src->diag_count = 0;
    src->row_count = 0;
}

void cli_diag_free(cli_handle *h)
{
    cli_diagblock *b = h->diag_blocks;
    while (b != nullptr) {
        cli_diagblock *next = b->next;
        std::free(b);
        b = next;
    }
    h->diag_blocks = nullptr;
    h->first_diag = nullptr;
    h->diag_count = 0;
}

void cli_diag_clear(cli_handle *h)
{
    cli_diag_free(h);
    h->row_count = 0;
}
