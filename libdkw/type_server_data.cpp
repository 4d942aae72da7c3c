// What the server tells about types: descriptors fetched by id, completed or renamed from
// the server's type data, and completed from the type rows of a fetched value; and the row
// descriptions of described statements.
#include "dkw_internal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// Gets type descriptors from the server, and builds or completes them from the flat list of type
// rows that comes with a fetched value. The rows form a tree through level_no, and one cursor,
// passed by reference, walks it. typedesc_from_row turns a row into a descriptor and hands
// collections and row types to complete_from_rows, which calls it back for the element or the
// fields. DKW_TD_INCOMPLETE marks a descriptor that still lacks parts, so a later value's rows can
// fill it in.
tq_type_desc *dkw_fetch_type_desc(tq_connection *conn, tq_typeid *id)
{
    return vlm_type_desc_from_server(conn, id, nullptr);
}

int32_t dkw_complete_type_desc(tq_type_desc *td)
{
    // The id is copied so that the call gets no pointer into the descriptor it is filling.
    tq_typeid id = td->tyid;
    return vlm_type_desc_from_server(td->parent_conn, &id, td) != nullptr ? 0 : -1;
}

// This runs the full completion, so more than the name may change.
int32_t dkw_refresh_type_name(tq_type_desc *td) { return dkw_complete_type_desc(td); }

tq_row_desc *dkw_row_desc_from_sqlda(tq_connection *conn, sqlda *da, otherdesc *od, tq_type_desc *row_type)
{
    return vlm_build_row_desc(conn, da, row_type, od);
}

void dkw_destroy_row_desc(tq_row_desc *rd) { free_row_desc(rd); }

// ---- completion from the type rows of a fetched value ------------------------------------

namespace {

// A row with a built-in code and an xid below this is the built-in type itself; from 2000 up it is
// handled as a distinct type.
constexpr int32_t FIRST_EXTENDED_XID = 2000;

struct type_rows {
    const vlm_typerow_struct *rows;
    int32_t at;
    int32_t end;
};

// A negative length gives an empty text. The copy comes from malloc and belongs to the caller.
char *counted_copy(const char *text, int32_t len)
{
    if (len < 0)
        len = 0;
    auto *copy = static_cast<char *>(std::malloc(static_cast<size_t>(len) + 1));
    if (copy == nullptr)
        return nullptr;
    std::memcpy(copy, text, static_cast<size_t>(len));
    copy[len] = '\0';
    return copy;
}

int32_t complete_from_rows(tq_connection *conn, tq_type_desc *td, type_rows &r, int depth);

// Moves past the current row and every following row deeper than it.
void skip_subtree(type_rows &r)
{
    // The level is kept before the cursor moves: from the first of levels 1, 2, 3, 1 it stops at
    // the fourth row.
    const int16_t level = r.rows[r.at].level_no;
    ++r.at;
    while (r.at < r.end && r.rows[r.at].level_no > level)
        ++r.at;
}

// The descriptor of the current type row (the cursor moves past the row and what it owns).
tq_type_desc *typedesc_from_row(tq_connection *conn, type_rows &r, int depth)
{
    // Stopping here leaves the cursor in place, which the field loop of complete_from_rows has to
    // allow for.
    if (r.at >= r.end || depth > 64)
        return nullptr;
    const vlm_typerow_struct &row = r.rows[r.at];
    tq_typeid id{row.type & ~0x700, row.xid};
    vlm_be2fe_typeid(&id);
    if (dkw_builtin_code(id.tid)) {
        if (row.xid < FIRST_EXTENDED_XID) {
            ++r.at;
            return vlm_find_builtin_type_desc(conn, id.tid, row.length, nullptr);
        }
        id.tid |= SQLDISTINCT;
    }
    if (tq_type_desc *found = vlm_lookup_typedesc(conn, &id); found != nullptr) {
        if ((found->flags & DKW_TD_INCOMPLETE) == 0)
            skip_subtree(r);
        else if (complete_from_rows(conn, found, r, depth + 1) != 0 && r.at < r.end)
            skip_subtree(r);
        return found;
    }
    tq_type_desc *td = dkw_new_type_desc();
    if (td == nullptr) {
        vlm_client_error(conn, TQ_LIB_INTERR, -208);
        return nullptr;
    }
    td->tyid = id;
    td->parent_conn = conn;
    // A length outside 1 to 128 is not used: the name is measured instead, and the descriptor is
    // marked provisional.
    if (row.xtype_nm_len >= 1 && row.xtype_nm_len <= 128) {
        td->name = counted_copy(row.xtype_name, row.xtype_nm_len);
    } else {
        td->name = counted_copy(row.xtype_name, static_cast<int32_t>(strnlen(row.xtype_name, 128)));
        td->flags |= DKW_TD_PROVISIONAL;
    }
    td->owner = row.xtype_owner_len != 0
                    ? counted_copy(row.xtype_owner_name, std::min<int32_t>(row.xtype_owner_len, 128))
                    : vlm_strdup("velmorta");
    td->align = row.alignment;
    td->byvalue = 0;
    td->length = td->maxlength = row.length;
    const int32_t code = id.tid & 0xff;
    if ((row.type & SQLDISTINCT) != 0) {
        tq_type_desc *source = nullptr;
        if (code == vlm_sql::SQLUDTVAR || code == vlm_sql::SQLUDTFIXED) {
            tq_typeid sid{id.tid & ~SQLDISTINCT, row.sourcetype};
            source = tq_type_typedesc(conn, &sid);
        } else if (dkw_builtin_code(code)) {
            source = vlm_find_builtin_type_desc(conn, code, row.length, nullptr);
        }
        dkw_clone_distinct_type_desc(td, source);
        if (source == nullptr)
            td->flags |= DKW_TD_INCOMPLETE;
    }
    // Registered before its parts are read, so that a nested row with the same id finds this
    // descriptor instead of building another.
    vlm_remember_typedesc(conn, td);
    if (code >= vlm_sql::SQLSET && code <= vlm_sql::SQLCOLLECTION) {
        td->flags |= DKW_TD_INCOMPLETE;
        complete_from_rows(conn, td, r, depth + 1);
    } else {
        ++r.at;
    }
    return td;
}

// Completes a collection or row descriptor from the rows at the cursor (its own row first):
// 0, the number of fields left without a type, or -1.
int32_t complete_from_rows(tq_connection *conn, tq_type_desc *td, type_rows &r, int depth)
{
    const int32_t code = td->tyid.tid & 0xff;
    if (code == vlm_sql::SQLSET || code == vlm_sql::SQLMULTISET || code == vlm_sql::SQLLIST ||
        code == vlm_sql::SQLCOLLECTION) {
        ++r.at;
        if (r.at >= r.end)
            return 0;
        tq_type_desc *element = typedesc_from_row(conn, r, depth);
        if (element == nullptr)
            return -1;
        // The new element is referenced before the old one is released, because both may be the
        // same descriptor.
        vlm_ref_type_desc(element);
        vlm_release_typedesc(td->element);
        td->element = element;
        td->flags &= ~DKW_TD_INCOMPLETE;
        return 0;
    }
    if (code != vlm_sql::SQLROW)
        return -1;
    const int16_t level = r.rows[r.at].level_no;
    ++r.at;
    // The rows left are an upper bound for the fields, as each field uses at least one. Levels 0,
    // 1, 1, 2, 2 give four slots, of which two are filled.
    tq_row_desc *rd = dkw_new_row_desc(td, r.end - r.at);
    if (rd == nullptr) {
        vlm_client_error(conn, TQ_LIB_INTERR, -208);
        return -1;
    }
    int32_t missing = 0;
    while (r.at < r.end && r.rows[r.at].level_no == level + 1) {
        const vlm_typerow_struct &row = r.rows[r.at];
        const int32_t i = rd->colcnt;
        rd->column_names[i] = counted_copy(row.fieldname, std::clamp<int32_t>(row.fieldnmlen, 0, 128));
        tq_type_desc *field = typedesc_from_row(conn, r, depth);
        vlm_ref_type_desc(field);
        rd->column_types[i] = field;
        rd->colcnt = i + 1;
        if (field == nullptr) {
            ++missing;
            // If the cursor is still on this field's row, nothing consumed it; without the skip
            // the loop would never end.
            if (r.at < r.end && &r.rows[r.at] == &row)
                skip_subtree(r);
        }
    }
    dkw_destroy_row_desc(td->row_desc);
    td->row_desc = rd;
    if (missing == 0)
        td->flags &= ~DKW_TD_INCOMPLETE;
    return missing;
}

} // namespace

int32_t vlm_complete_complex_type(tq_connection *conn, tq_type_desc *td, vlm_collection_t *value)
{
    const vlm_cltypeinfo_struct *ti = value != nullptr ? value->cl_svr_typeinfo : nullptr;
    // A single row is the type's own and says nothing about its parts.
    if (td == nullptr || ti == nullptr || ti->clt_numrows <= 1)
        return -1;
    type_rows r{ti->clt_rows, 0, ti->clt_numrows};
    return complete_from_rows(conn, td, r, 0);
}
