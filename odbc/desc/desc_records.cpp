// The record arrays of descriptors: growth, the count, initialising and releasing records,
// the header's reset, and the marking of implementation records whose conversion routine
// must be chosen again.
#include "desc.h"
#include "stmt.h"

#include "platform/crt.h"

#include <cstdlib>
#include <cstring>

namespace {

void clamp(const cli_desc *desc, int32_t *first, int32_t *last)
{
    if (*first < 0)
        *first = 0;
    if (*last > desc->capacity - 1)
        *last = desc->capacity - 1;
}

// The texts a record owns; its names point into buffers of the statement.
void free_texts(cli_descrec *rec)
{
    // The file must be removed while its name is still allocated. An empty name means there is no
    // file to remove.
    if (rec->spool_file != nullptr) {
        if (rec->spool_file[0] != 0)
            plat_crt_unlink(rec->spool_file);
        std::free(rec->spool_file);
    }
    // The record's pointers are left as they were, so the caller must initialise the record
    // afterwards or a second release would free them again.
    std::free(rec->owned_text);
    std::free(rec->ext_type_name);
    std::free(rec->ext_type_owner);
    std::free(rec->lo_handle);
}

void clear_ready(cli_desc *desc, int32_t first, int32_t last)
{
    clamp(desc, &first, &last);
    for (int32_t i = first; i <= last; ++i)
        desc->recs[i].conv_ready = 0;
}

// Grows the matching implementation descriptor of an associated statement when needed and
// clears its records' flags.
void mark_impl(cli_desc *impl, int32_t first, int32_t last)
{
    // The warning stays local, so a failed growth does not stop the caller; clear_ready then
    // limits itself to the records that exist.
    int32_t warn = 0;
    if (last >= impl->capacity)
        cli_desc_grow(impl, last, &warn);
    clear_ready(impl, first, last);
}

} // namespace

// The allocator used for growth, held in a pointer so that it can be replaced. Whatever it returns
// must suit std::free, which releases the array.
void *(*cli_desc_realloc)(void *, size_t) = std::realloc;

// Returns a capacity that includes the index, with half as much again below 1000 records. Index 5
// needs 6 and gives 9; index 998 gives 1498; index 999 gives exactly 1000.
int32_t cli_desc_grown_capacity(int32_t index)
{
    int32_t n = index + 1;
    if (n < 1000)
        n += n / 2;
    return n;
}

// Makes recs[index] valid and never shrinks the array. Success may move the records, so pointers
// into recs must be fetched again; after a failure the old array and capacity still stand.
SQLRETURN cli_desc_grow(cli_desc *desc, int32_t index, int32_t *warn)
{
    if (index < desc->capacity)
        return CLI_OK;
    const int32_t n = cli_desc_grown_capacity(index);
    void *grown = cli_desc_realloc(static_cast<void *>(desc->recs), sizeof(cli_descrec) * static_cast<size_t>(n));
    if (grown == nullptr)
        return cli_post_error(&desc->h, CLI_E_MEMORY, warn);
    const int32_t old = desc->capacity;
    desc->recs = static_cast<cli_descrec *>(grown);
    // The capacity must be raised before the new records are initialised, because cli_descrec_init
    // clamps its range to it. Starting at the old capacity keeps the existing records.
    desc->capacity = n;
    cli_descrec_init(desc, old, n - 1);
    return CLI_OK;
}

// Lowering the count from 5 to 3 releases records 4 and 5 and keeps the capacity. Raising it to n
// needs n + 1 records, since record 0 is stored as well.
SQLRETURN cli_desc_set_count(cli_desc *desc, int32_t n, int32_t *warn)
{
    if (n < desc->count) {
        cli_descrec_release(desc, n + 1, desc->count);
    } else if (desc->capacity < n + 1 && cli_desc_grow(desc, n, warn) != CLI_OK) {
        return CLI_ERROR;
    }
    desc->count = static_cast<int16_t>(n);
    return CLI_OK;
}

// Overwrites records without freeing anything, so texts they own must be released first. The range
// is clamped, and the descriptor's kind decides whether the types start as SQL_C_DEFAULT or zero.
void cli_descrec_init(cli_desc *desc, int32_t first, int32_t last)
{
    clamp(desc, &first, &last);
    const bool app = cli_desc_is_app(desc);
    for (int32_t i = first; i <= last; ++i) {
        cli_descrec *rec = &desc->recs[i];
        std::memset(static_cast<void *>(rec), 0, sizeof *rec);
        if (app) {
            rec->type = SQL_C_DEFAULT;
            rec->concise_type = SQL_C_DEFAULT;
            rec->paired_type = SQL_C_DEFAULT;
        }
        rec->param_type = SQL_PARAM_INPUT;
        rec->dae_words[0] = -1;
        rec->dae_words[1] = 0;
    }
}

void cli_descrec_release(cli_desc *desc, int32_t first, int32_t last)
{
    clamp(desc, &first, &last);
    // An empty range ends here, before any statement is marked or the environment's lock is taken.
    if (first > last)
        return;
    for (int32_t i = first; i <= last; ++i)
        free_texts(&desc->recs[i]);
    // Statements that use these records must choose their conversions again, as the bindings are
    // about to be wiped.
    cli_desc_mark_rebind(desc, first, last);
    cli_descrec_init(desc, first, last);
}

// Leaves the records and the capacity alone. Records in use should be released beforehand, since
// the count that bounds them is lost here.
void cli_desc_header_reset(cli_desc *desc)
{
    desc->array_size = cli_desc_is_app(desc) ? 1 : 0;
    desc->bind_type = 0;
    desc->bind_offset_ptr = nullptr;
    desc->array_status_ptr = nullptr;
    desc->rows_processed_ptr = nullptr;
    desc->count = 0;
}

void cli_desc_reset(cli_desc *desc)
{
    // Must come before the header's reset, which zeroes the count used as the range. The array is
    // kept for reuse.
    cli_descrec_release(desc, 0, desc->count);
    cli_desc_header_reset(desc);
    desc->count = 0;
}

// Replaces the array without releasing the texts of the old records. If the allocation fails, the
// descriptor is left with no array and capacity 0, from which cli_desc_grow can still start.
SQLRETURN cli_desc_alloc_records(cli_desc *desc, int32_t n, int32_t *warn)
{
    cli_desc_free_records(desc);
    auto *recs = static_cast<cli_descrec *>(std::malloc(sizeof(cli_descrec) * static_cast<size_t>(n)));
    if (recs == nullptr)
        return cli_post_error(&desc->h, CLI_E_MEMORY, warn);
    desc->recs = recs;
    cli_desc_header_reset(desc);
    desc->capacity = n;
    cli_descrec_init(desc, 0, n - 1);
    return CLI_OK;
}

// Frees the array only; texts owned by its records have to be released first, as cli_desc_destroy
// does.
void cli_desc_free_records(cli_desc *desc)
{
    std::free(desc->recs);
    desc->recs = nullptr;
    desc->capacity = 0;
    desc->count = 0;
}

void cli_desc_destroy(cli_desc *desc)
{
    if (desc->h.state == CLI_DESC_EXPLICIT) {
        // Once the state is no longer explicit, the release below does not walk the associations
        // under the environment's lock.
        desc->h.state = CLI_DESC_FREE;
        desc->h.slot_flags &= ~CLI_SLOT_IN_USE;
        int32_t warn = 0;
        // The loop relies on each detach taking the first association off the list; stopping on a
        // failure keeps it from spinning on the same one.
        while (desc->h.first_child != nullptr) {
            auto *assoc = reinterpret_cast<cli_descassoc *>(desc->h.first_child);
            if (cli_desc_detach(assoc->stmt, desc, assoc->h.state, &warn) != CLI_OK)
                break;
        }
    }
    // Covers the whole capacity rather than the count, so texts in records above the count are
    // freed too.
    if (desc->recs != nullptr)
        cli_descrec_release(desc, 0, desc->capacity - 1);
    cli_desc_header_reset(desc);
    cli_desc_free_records(desc);
}

// Lowers the count after the highest record has been unbound, down to the next record still in
// use. With count 5, index 5 and only record 2 bound, the count becomes 2; with none bound it
// becomes 0. An index below the count changes nothing.
void cli_desc_trim_count(cli_desc *desc, int32_t attribute, int32_t index)
{
    if (index != desc->count)
        return;
    int32_t n = index - 1;
    for (; n > 0; --n) {
        const cli_descrec &rec = desc->recs[n];
        if (rec.data_ptr != nullptr)
            break;
        if (attribute == CLI_ATTR_APD) {
            // A parameter without a data pointer still counts when its length says null or data at
            // execution. Values below -99 cover SQL_LEN_DATA_AT_EXEC, where a length of 0 gives
            // -100. This reads the application's own variable, so the pointer must be valid now.
            const SQLLEN *p = rec.octet_length_ptr != nullptr ? rec.octet_length_ptr : rec.indicator_ptr;
            if (p != nullptr && (*p == SQL_NULL_DATA || *p == SQL_DATA_AT_EXEC || *p < -99))
                break;
        }
    }
    desc->count = static_cast<int16_t>(n < 0 ? 0 : n);
}

// Makes the affected implementation records choose their conversion again: a change to an ARD
// reaches the IRD, a change to an APD the IPD. An explicit descriptor can serve several
// statements, so each association is visited under the environment's lock.
void cli_desc_mark_rebind(cli_desc *desc, int32_t first, int32_t last)
{
    if (desc->h.state == CLI_DESC_EXPLICIT) {
        cli_env *env = cli_env_of(&desc->h);
        if (env == nullptr)
            return;
        int rc = plat_mutex_wait(env->h.lock);
        // An abandoned mutex is also owned by the waiter, so it counts as acquired and is released
        // below.
        if (rc != PLAT_WAIT_OBJECT_0 && rc != PLAT_WAIT_ABANDONED)
            return;
        for (cli_handle *a = desc->h.first_child; a != nullptr; a = a->next_sibling) {
            cli_stmt *stmt = reinterpret_cast<cli_descassoc *>(a)->stmt;
            if (a->state == CLI_ATTR_ARD) {
                mark_impl(&stmt->ird, first, last);
                stmt->bindings_ready = 0;
            } else {
                mark_impl(&stmt->ipd, first, last);
            }
        }
        plat_mutex_release(env->h.lock);
        return;
    }
    cli_stmt *stmt = cli_desc_stmt(desc);
    if (stmt == nullptr)
        return;
    // An implicit descriptor matters only while it is in use: an application descriptor that is
    // neither cur_ard nor cur_apd marks nothing.
    if (desc == &stmt->ird || desc == &stmt->ipd) {
        clear_ready(desc, first, last);
        if (desc == &stmt->ird)
            stmt->bindings_ready = 0;
    } else if (desc == stmt->cur_ard) {
        clear_ready(&stmt->ird, first, last);
        stmt->bindings_ready = 0;
    } else if (desc == stmt->cur_apd) {
        clear_ready(&stmt->ipd, first, last);
    }
}

SQLRETURN cli_desc_check(cli_desc *, int32_t, int32_t *) { return CLI_OK; }
