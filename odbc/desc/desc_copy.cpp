// SQLCopyDesc's worker: a descriptor's header and records into another, with the types
// turned between C and SQL types when the kinds differ.
#include "conv/conv.h"
#include "desc.h"
#include "desc/desc_fields.h"
#include "stmt.h"
#include "types/row_layout.h"

#include <cstdlib>
#include <cstring>

namespace {

// Copies a string so that the target owns its own. A null source gives null without counting as a
// failure, which is why failure is reported through the flag; the flag is set but never cleared,
// so several calls can share one.
char *dup(const char *s, bool *failed)
{
    if (s == nullptr)
        return nullptr;
    const size_t n = std::strlen(s) + 1;
    auto *d = static_cast<char *>(std::malloc(n));
    if (d == nullptr) {
        *failed = true;
        return nullptr;
    }
    std::memcpy(d, s, n);
    return d;
}


// The type the target record gets, and the paired type it keeps.
SQLRETURN crossed_type(cli_desc *target, const cli_descrec &src, bool to_app, int16_t *type, int16_t *paired,
                       int32_t *warn)
{
    // A record that came from a crossed copy remembers its former type, and crossing back restores
    // it exactly. For example, SQL_VARCHAR (12) copied from an IRD to an ARD becomes its default C
    // type with 12 as the paired type; copying that on to an IPD gives 12 again and resets the
    // pair to SQL_C_DEFAULT.
    if (src.paired_type != SQL_C_DEFAULT) {
        *type = src.paired_type;
        *paired = SQL_C_DEFAULT;
        return CLI_OK;
    }
    *paired = src.concise_type;
    if (to_app)
        return cli_default_ctype(&target->h, type, src.concise_type, warn);
    return cli_ctype_to_sqltype(&target->h, src.concise_type, type, warn);
}

SQLRETURN copy_record(cli_desc *source, cli_desc *target, int32_t i, int32_t *warn)
{
    const cli_descrec &src = source->recs[i];
    cli_descrec *tgt = &target->recs[i];
    bool failed = false;
    // All three strings are duplicated before the target is touched, so running out of memory
    // leaves its record as it was.
    char *owned = dup(src.owned_text, &failed);
    char *ext_name = dup(src.ext_type_name, &failed);
    char *ext_owner = dup(src.ext_type_owner, &failed);
    if (failed) {
        std::free(owned);
        std::free(ext_name);
        std::free(ext_owner);
        return cli_post_error(&target->h, CLI_E_MEMORY, warn);
    }
    std::free(tgt->owned_text);
    std::free(tgt->ext_type_name);
    std::free(tgt->ext_type_owner);
    // These two belong to the target record and must survive the structure copy below, which would
    // otherwise replace them with the source's pointers.
    char *spool = tgt->spool_file;
    unsigned char *lo_handle = tgt->lo_handle;
    std::memcpy(static_cast<void *>(tgt), &src, sizeof *tgt);
    tgt->lo_handle = lo_handle;
    // The structure copy brought in the source's string pointers. Replacing them with the
    // duplicates keeps the two records from freeing the same memory.
    tgt->owned_text = owned;
    tgt->ext_type_name = ext_name;
    tgt->ext_type_owner = ext_owner;
    // The spool file of a parameter stays with the record that wrote it.
    tgt->spool_file = spool;

    const bool src_app = cli_desc_is_app(source);
    const bool tgt_app = cli_desc_is_app(target);
    // A record with a catalog definition keeps its copied type fields, as its types are read from
    // that definition.
    if (src.catcol.present == 0) {
        int16_t type = src.concise_type;
        int16_t paired = src.paired_type;
        if (src_app != tgt_app && crossed_type(target, src, tgt_app, &type, &paired, warn) != CLI_OK)
            return CLI_ERROR;
        // The type's defaults must not replace the copied values.
        const int32_t length = tgt->length, dt_precision = tgt->dt_precision;
        const int16_t precision = tgt->precision, scale = tgt->scale;
        if (cli_descrec_set_type(&target->h, target, i, type, src.dt_code, warn) != CLI_OK)
            return CLI_ERROR;
        // The record is looked up again by index after the type call, so nothing here relies on
        // the array having stayed in place.
        tgt = &target->recs[i];
        tgt->length = length;
        tgt->dt_precision = dt_precision;
        tgt->precision = precision;
        tgt->scale = scale;
        tgt->paired_type = paired;
    }
    // A source copied while its bind offset is applied brings shifted pointers and a nesting count
    // with it. The count is set to 1 so that a single call undoes the offset in the copy, whatever
    // the depth in the source.
    if (tgt_app && tgt->offset_nesting > 0) {
        tgt->offset_nesting = 1;
        cli_descrec_offset_off(tgt);
    }
    return cli_desc_check(target, i, warn);
}

} // namespace

// Copies the header, then records 1 to count; the bookmark record 0 is left out. The target keeps
// its own kind and allocation state. A failing record stops the loop with the header and earlier
// records already copied.
SQLRETURN cli_desc_copy(cli_desc *source, cli_desc *target, int32_t *warn)
{
    cli_diag_clear(&target->h);
    if ((target->h.slot_flags & CLI_DESC_IRD) != 0)
        return cli_post_error(&target->h, CLI_E_IRD_CHANGE, warn);
    if ((source->h.slot_flags & CLI_DESC_IRD) != 0) {
        const cli_stmt *stmt = cli_desc_stmt(source);
        // An IRD has content only once its statement is prepared. A statement prepared without a
        // result set passes this test.
        if (stmt != nullptr && stmt->h.state < CLI_STMT_PREPARED_NO_RESULT)
            return cli_post_error(&target->h, CLI_E_NOT_DESCRIBED, warn);
    }
    if (cli_desc_set_count(target, source->count, warn) != CLI_OK)
        return CLI_ERROR;
    target->array_size = source->array_size;
    target->array_status_ptr = source->array_status_ptr;
    target->bind_offset_ptr = source->bind_offset_ptr;
    target->bind_type = source->bind_type;
    target->count = source->count;
    target->rows_processed_ptr = source->rows_processed_ptr;
    for (int32_t i = 1; i <= source->count; ++i)
        if (copy_record(source, target, i, warn) != CLI_OK)
            return CLI_ERROR;
    return CLI_OK;
}
