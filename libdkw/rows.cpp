// Rows: reference-counted records of one data column per field of their row descriptor,
// made for a query's fetch, from a caller's values, or as nested row values; and the public
// accessors of their values.
#include "dkw_internal.h"

#include <cstdlib>
#include <cstring>

long dkw_by_value(const void *p, int32_t len);

namespace {

bool bad_row_handle(const tq_row *row) { return vlm_checkp(row, DKW_ROW) != 0; }

// The data part of a valid row, or null.
tq_data_row *checked_data_row(tq_row *row) { return bad_row_handle(row) ? nullptr : vlm_get_data_row(row); }

// The column's value as the caller sees it: its kind (bit 0x40 cleared), with the value
// itself for a type passed by value under mode 0x100.
int32_t column_value(const tq_data_row *dr, int32_t i, void **value, long *length)
{
    const tq_data_column &col = dr->values[i];
    if (col.valkind == DKW_KIND_NULL || col.indvar == -1) {
        if (value != nullptr)
            *value = nullptr;
        if (length != nullptr)
            *length = 0;
        return DKW_KIND_NULL;
    }
    if (value != nullptr) {
        const tq_type_desc *td = dr->rowdesc->column_types[i];
        if ((dr->querymode & DKW_MODE_BYVALUE) != 0 && td != nullptr && td->byvalue != 0 && td->length >= 1 &&
            td->length <= 4 && col.value != nullptr)
            *value = reinterpret_cast<void *>(static_cast<intptr_t>(dkw_by_value(col.value, col.vallen)));
        else
            *value = col.value;
    }
    if (length != nullptr)
        *length = col.vallen;
    return col.valkind & ~0x40;
}

} // namespace

tq_connection *dkw_row_conn(tq_row *row)
{
    tq_data_row *dr = vlm_get_data_row(row);
    return dr != nullptr && dr->rowdesc != nullptr && dr->rowdesc->row_type != nullptr
               ? dr->rowdesc->row_type->parent_conn
               : nullptr;
}

extern "C" {

tq_row *vlm_get_real_row(tq_row *row)
{
    // A save-set member stands for the row its rowp names.
    for (int32_t hops = 0; row != nullptr && row->kind == 1 && hops < 1024; ++hops)
        row = row->u.member.rowp;
    return row != nullptr && row->kind == 0 ? row : nullptr;
}

tq_data_row *vlm_get_data_row(tq_row *row)
{
    tq_row *real = vlm_get_real_row(row);
    return real != nullptr ? &real->u.data : nullptr;
}

tq_row *vlm_mkrow(tq_connection *conn, tq_row_desc *rd, sqlda *da, int32_t mode, int32_t prepare)
{
    if (rd == nullptr)
        return nullptr;
    auto *row = static_cast<tq_row *>(vlm_clstalloc(sizeof(tq_row), DKW_ROW));
    if (row == nullptr) {
        vlm_client_error(conn, TQ_LIB_INTERR, -208);
        return nullptr;
    }
    const uint32_t tag = row->magic;
    std::memset(static_cast<void *>(row), 0, sizeof *row);
    row->magic = tag;
    row->refcnt = 1;
    row->kind = 0;
    tq_data_row &dr = row->u.data;
    dr.querymode = mode;
    dr.rowdesc = rd;
    vlm_ref_row_desc(rd);
    const int32_t n = rd->colcnt;
    dr.values = static_cast<tq_data_column *>(std::calloc(static_cast<size_t>(n > 0 ? n : 1), sizeof(tq_data_column)));
    if (dr.values == nullptr) {
        vlm_release_row(row);
        vlm_client_error(conn, TQ_LIB_INTERR, -208);
        return nullptr;
    }
    dr.valcnt = n;
    if (prepare != 0 && da != nullptr) {
        for (int32_t i = 0; i < n && i < da->sqld; ++i) {
            if (vlm_init_data_column(conn, &dr.values[i], &da->sqlvar[i], rd->column_types[i], mode) != 0) {
                vlm_release_row(row);
                return nullptr;
            }
        }
    }
    return row;
}

tq_row *vlm_buildrow(tq_connection *conn)
{
    tq_query *q = conn->q;
    if (q == nullptr || q->cur_typedesc == nullptr)
        return nullptr;
    return vlm_mkrow(conn, q->cur_typedesc->row_desc, q->resltda, q->stmt_flags, 1);
}

tq_row *vlm_copy_row(tq_row *row)
{
    tq_row *real = vlm_get_real_row(row);
    if (real != nullptr)
        ++real->refcnt;
    return real;
}

void vlm_release_row(tq_row *row)
{
    if (row == nullptr || row->magic != (DKW_ROW | DKW_ALIVE))
        return;
    if (--row->refcnt > 0)
        return;
    if (row->kind == 0) {
        tq_data_row &dr = row->u.data;
        for (int32_t i = 0; dr.values != nullptr && i < dr.valcnt; ++i)
            vlm_destroy_data_column(&dr.values[i]);
        std::free(dr.values);
        vlm_release_rowdesc(dr.rowdesc);
    }
    vlm_clstfree(row, DKW_ROW);
}

void vlm_complete_datarow(tq_connection *conn, sqlda *da, tq_row *row)
{
    tq_data_row *dr = vlm_get_data_row(row);
    if (dr == nullptr || da == nullptr)
        return;
    for (int32_t i = 0; i < dr->valcnt && i < da->sqld; ++i)
        vlm_complete_data_column(conn, &dr->values[i], &da->sqlvar[i], dr->rowdesc->column_types[i], dr->querymode);
}

// The kind of column n's value (0 normal, 1 NULL, 2 row, 3 collection) with the value and
// its length; -1 for a bad row, -7401 for a column number out of range.
VLM_API int32_t tq_value(tq_row *row, long column, void **value, long *length)
{
    tq_data_row *dr = checked_data_row(row);
    if (dr == nullptr)
        return -1;
    if (column < 0 || column >= dr->valcnt) {
        vlm_client_error(dkw_row_conn(row), TQ_LIB_USAGE, -7401);
        return -1;
    }
    return column_value(dr, static_cast<int32_t>(column), value, length);
}

// As tq_value for the first column of that name; -1 when none.
VLM_API int32_t tq_value_by_name(tq_row *row, const char *name, void **value, long *length)
{
    tq_data_row *dr = checked_data_row(row);
    if (dr == nullptr || name == nullptr)
        return -1;
    const long i = tq_column_id(dr->rowdesc, name);
    return i < 0 ? -1 : tq_value(row, i, value, length);
}

// The length of column n's value; -1 for a bad row or column number.
VLM_API long tq_value_length(tq_row *row, long column)
{
    tq_data_row *dr = checked_data_row(row);
    if (dr == nullptr)
        return -1;
    if (column < 0 || column >= dr->valcnt) {
        vlm_client_error(dkw_row_conn(row), TQ_LIB_USAGE, -7401);
        return -1;
    }
    return dr->values[column].vallen;
}

VLM_API tq_row_desc *tq_get_row_desc(tq_row *row)
{
    tq_data_row *dr = checked_data_row(row);
    return dr != nullptr ? dr->rowdesc : nullptr;
}

VLM_API tq_row_desc *tq_get_row_desc_without_row(tq_connection *conn)
{
    if (vlm_checkp(conn, DKW_CONNECTION) != 0)
        return nullptr;
    if (conn->q == nullptr) {
        vlm_client_error(conn, TQ_LIB_USAGE, -7426);
        return nullptr;
    }
    return conn->q->cur_typedesc != nullptr ? conn->q->cur_typedesc->row_desc : nullptr;
}

VLM_API tq_row *tq_row_create(tq_connection *conn, tq_row_desc *desc, void **values, char *nulls)
{
    if (vlm_checkp(conn, DKW_CONNECTION) != 0 || vlm_checkp(desc, DKW_ROW_DESC) != 0)
        return nullptr;
    sqlda *da = gettargetda(desc, DKW_MODE_BINARY);
    if (da == nullptr)
        return nullptr;
    tq_connection *owner = desc->row_type != nullptr && desc->row_type->parent_conn != nullptr
                               ? desc->row_type->parent_conn
                               : conn;
    tq_row *row = vlm_mkrow(owner, desc, da, DKW_MODE_BINARY, 1);
    if (row == nullptr)
        return nullptr;
    tq_data_row &dr = row->u.data;
    for (int32_t i = 0; i < dr.valcnt; ++i) {
        tq_data_column &col = dr.values[i];
        if (nulls != nullptr && nulls[i] != 0) {
            vlm_destroy_data_column(&col);
            col.valkind = DKW_KIND_NULL;
            col.indvar = -1;
            col.vallen = 0;
            continue;
        }
        if (values == nullptr || copy_data_column(&col, values[i], desc->column_types[i]) != 0) {
            vlm_release_row(row);
            return nullptr;
        }
    }
    return row;
}

// Drops the caller's reference: 0, or -1 for a bad row.  A save-set member belongs to its
// set until it is deleted or the set destroyed: -1 (-7428), nothing freed.
VLM_API int32_t tq_row_free(tq_row *row)
{
    if (bad_row_handle(row))
        return -1;
    if (row->kind == 1) {
        vlm_client_error(dkw_row_conn(row), TQ_LIB_USAGE, -7428);
        return -1;
    }
    vlm_release_row(row);
    return 0;
}

} // extern "C"
