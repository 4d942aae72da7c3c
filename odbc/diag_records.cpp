// Diagnostic records of a handle: stored three to a block, kept in reporting order (errors
// before warnings, each in posting order), cleared at the start of every call.
#include "cli.h"

#include <cstdlib>
#include <cstring>

namespace {

cli_diagblock *last_block(cli_handle *h)
{
    cli_diagblock *b = h->diag_blocks;
    while (b != nullptr && b->next != nullptr)
        b = b->next;
    return b;
}

int32_t rank_of(int32_t number, int32_t row)
{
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
    while (*link != nullptr && (*link)->rank <= rec->rank)
        link = &(*link)->next;
    rec->next = *link;
    *link = rec;
}

// The SQLSTATE of a number until the maps are read: the default of the behaviour version.
void sqlstate_of(cli_handle *h, char *out)
{
    std::memcpy(out, cli_is_odbc3(h) != 0 ? "HY000" : "S1000", 6);
}

} // namespace

bool cli_is_warning(int32_t number)
{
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
    const int32_t at = h->diag_count % CLI_DIAG_PER_BLOCK;
    cli_diagblock *block = last_block(h);
    if (block == nullptr || (h->diag_count > 0 && at == 0)) {
        auto *fresh = static_cast<cli_diagblock *>(std::calloc(1, sizeof(cli_diagblock)));
        if (fresh == nullptr)
            return CLI_ERROR;
        if (block == nullptr)
            h->diag_blocks = fresh;
        else
            block->next = fresh;
        block = fresh;
    }
    cli_diagrec *rec = &block->recs[at];
    std::memset(rec, 0, sizeof *rec);
    rec->row = -1;
    ++h->diag_count;
    sqlstate_of(h, rec->sqlstate);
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
    if (h->diag_count <= 0)
        return nullptr;
    int32_t n = h->diag_count - 1;
    cli_diagblock *b = h->diag_blocks;
    for (int32_t i = 0; i < n / CLI_DIAG_PER_BLOCK && b != nullptr; ++i)
        b = b->next;
    return b != nullptr ? &b->recs[n % CLI_DIAG_PER_BLOCK] : nullptr;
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

SQLRETURN cli_post_error(cli_handle *h, int32_t n, int32_t *warn)
{
    int32_t before = h->diag_count;
    SQLRETURN rc = cli_diag_post(h, -n, warn);
    if (h->diag_count != before) {
        cli_diagrec *rec = cli_diag_newest(h);
        rec->native = -n;
        rec->origin = 1;
    }
    return rc;
}

SQLRETURN cli_post_server_error(cli_handle *h, int32_t code, const char *param, int32_t *warn)
{
    int32_t before = h->diag_count;
    SQLRETURN rc = cli_diag_post(h, code, warn);
    if (h->diag_count != before) {
        cli_diagrec *rec = cli_diag_newest(h);
        rec->native = code;
        rec->origin = 0;
        if (param != nullptr) {
            std::strncpy(rec->param, param, sizeof rec->param - 1);
            rec->param[sizeof rec->param - 1] = '\0';
        }
    }
    return rc;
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
