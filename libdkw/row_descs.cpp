// Row descriptors: the columns of a row type (their types, names, scale, precision and
// nullability) with the runtime descriptors cached for it, and their public accessors.
#include "dkw_internal.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

bool bad_row_desc(const tq_row_desc *rd) { return vlm_checkp(rd, DKW_ROW_DESC) != 0; }

bool bad_column(const tq_row_desc *rd, long column) { return column < 0 || column >= rd->colcnt; }

tq_connection *row_desc_conn(const tq_row_desc *rd)
{
    return rd != nullptr && rd->row_type != nullptr ? rd->row_type->parent_conn : nullptr;
}

} // namespace

tq_row_desc *dkw_new_row_desc(tq_type_desc *row_type, int32_t capacity)
{
    auto *rd = static_cast<tq_row_desc *>(vlm_clstalloc(sizeof(tq_row_desc), DKW_ROW_DESC));
    if (rd == nullptr)
        return nullptr;
    const uint32_t tag = rd->magic;
    std::memset(static_cast<void *>(rd), 0, sizeof *rd);
    rd->magic = tag;
    rd->row_type = row_type;
    const size_t n = static_cast<size_t>(capacity > 0 ? capacity : 0) + 1;
    rd->column_types = static_cast<tq_type_desc **>(std::calloc(n, sizeof(tq_type_desc *)));
    rd->column_names = static_cast<char **>(std::calloc(n, sizeof(char *)));
    if (rd->column_types == nullptr || rd->column_names == nullptr) {
        free_row_desc(rd);
        return nullptr;
    }
    return rd;
}

extern "C" {

tq_row_desc *vlm_build_row_desc(tq_connection *conn, sqlda *da, tq_type_desc *row_type, otherdesc *od)
{
    const int32_t n = da != nullptr && da->sqld > 0 ? da->sqld : 0;
    tq_row_desc *rd = dkw_new_row_desc(row_type, n);
    if (rd == nullptr) {
        std::free(od);
        vlm_client_error(conn, TQ_LIB_INTERR, -208);
        return nullptr;
    }
    rd->other_column_stuff = od;
    for (int32_t i = 0; i < n; ++i) {
        sqlvar_struct &col = da->sqlvar[i];
        rd->column_names[i] = vlm_strdup(col.sqlname != nullptr ? col.sqlname : "");
        tq_type_desc *td = vlm_find_type_desc(conn, &col, od != nullptr ? od + i : nullptr);
        vlm_ref_type_desc(td);
        rd->column_types[i] = td;
        rd->colcnt = i + 1;
        if (rd->column_names[i] == nullptr || td == nullptr) {
            free_row_desc(rd);
            return nullptr;
        }
    }
    return rd;
}

void vlm_ref_row_desc(tq_row_desc *rd)
{
    if (rd != nullptr)
        vlm_ref_type_desc(rd->row_type);
}

void vlm_release_rowdesc(tq_row_desc *rd)
{
    if (rd == nullptr || bad_row_desc(rd))
        return;
    vlm_release_typedesc(rd->row_type);
}

void free_row_desc(tq_row_desc *rd)
{
    if (rd == nullptr || bad_row_desc(rd))
        return;
    for (int32_t i = 0; i < rd->colcnt; ++i) {
        if (rd->column_types != nullptr)
            vlm_release_typedesc(rd->column_types[i]);
        if (rd->column_names != nullptr)
            std::free(rd->column_names[i]);
    }
    std::free(rd->column_types);
    std::free(rd->column_names);
    std::free(rd->other_column_stuff);
    for (sqlda *da : {rd->binretda, rd->textretda, rd->binsrcda, rd->textsrcda})
        vlm_freeda(da);
    vlm_clstfree(rd, DKW_ROW_DESC);
}

// The number of columns; -1 for a bad descriptor.
VLM_API long tq_column_count(tq_row_desc *desc) { return bad_row_desc(desc) ? -1 : desc->colcnt; }

// The name of column n; null for a bad descriptor or column number.
VLM_API char *tq_column_name(tq_row_desc *desc, long column)
{
    return bad_row_desc(desc) || bad_column(desc, column) ? nullptr : desc->column_names[column];
}

// The first column whose name is the text exactly; -1 when none (or for a null text).
VLM_API long tq_column_id(tq_row_desc *desc, const char *name)
{
    if (bad_row_desc(desc) || name == nullptr)
        return -1;
    for (int32_t i = 0; i < desc->colcnt; ++i)
        if (dkw_rt.stcmpr(desc->column_names[i], name) == 0)
            return i;
    return -1;
}

// The type descriptor of column n (the descriptor's; no reference added); null when bad.
VLM_API tq_type_desc *tq_column_typedesc(tq_row_desc *desc, long column)
{
    return bad_row_desc(desc) || bad_column(desc, column) ? nullptr : desc->column_types[column];
}

// The type identifier of column n; null when bad.
VLM_API tq_typeid *tq_column_type_id(tq_row_desc *desc, long column)
{
    tq_type_desc *td = tq_column_typedesc(desc, column);
    return td != nullptr ? &td->tyid : nullptr;
}

// 1 or 0 for the column's nullability (1 when the descriptor has no records); -1 when bad.
VLM_API int32_t tq_column_nullable(tq_row_desc *desc, long column)
{
    if (bad_row_desc(desc) || bad_column(desc, column))
        return -1;
    return desc->other_column_stuff != nullptr ? desc->other_column_stuff[column].nullable : 1;
}

// The scale and precision of the column's type; -1 when bad.
VLM_API int32_t tq_column_scale(tq_row_desc *desc, long column)
{
    tq_type_desc *td = tq_column_typedesc(desc, column);
    return td != nullptr ? td->scale : -1;
}

VLM_API int32_t tq_column_precision(tq_row_desc *desc, long column)
{
    tq_type_desc *td = tq_column_typedesc(desc, column);
    return td != nullptr ? td->precision : -1;
}

// Not in the client library: -7568 at level 8 without a connection; null.
VLM_API tq_row_desc *tq_row_desc_create(tq_typeid *id)
{
    (void)id;
    vlm_client_error(nullptr, TQ_LIB_NOIMP, -7568);
    return nullptr;
}

// Not in the client library: -7568 at level 8 with the descriptor's connection; nothing
// is freed.
VLM_API int32_t tq_row_desc_free(tq_row_desc *desc)
{
    tq_connection *conn = desc != nullptr && vlm_checkp(desc, DKW_ROW_DESC) == 0 ? row_desc_conn(desc) : nullptr;
    vlm_client_error(conn, TQ_LIB_NOIMP, -7568);
    return -1;
}

} // extern "C"
