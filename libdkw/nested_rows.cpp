// Nested rows: a row value the runtime holds unpacked into a row through the client-side
// select, and a row packed into such a value through the client-side update; the binding
// of a row's columns into a send block.
#include "dkw_internal.h"

#include <cstdlib>
#include <cstring>

namespace {

// The client-side statements (their texts are the runtime's to parse).
const char *const unpack_text[] = {" select a from TABLE ( ? )", nullptr};
// The placeholder takes the collection value, which vlm_pack_row puts in the first input variable;
// the columns follow it.
const char *const pack_text[] = {"update table(?)", nullptr};
constexpr intptr_t PACK_KIND = 33;
// Stands between two column values in the literal list, as both type and length.
constexpr int16_t LITERAL_SEPARATOR = -4;



} // namespace

extern "C" {

// Binds as many columns as both sides have: 5 values and a block of 3 variables bind 3. The first
// failing column ends the loop with its code, and the columns before it stay bound.
int32_t vlm_bind_datarow(tq_connection *conn, sqlda *block, tq_row *row)
{
    tq_data_row *dr = vlm_get_data_row(row);
    if (dr == nullptr || block == nullptr)
        return -7427;
    for (int32_t i = 0; i < dr->valcnt && i < block->sqld; ++i)
        if (const int32_t rc =
                vlm_bind_data_column(conn, &block->sqlvar[i], &dr->values[i], dr->rowdesc->column_types[i]);
            rc != 0)
            return rc;
    return 0;
}

// The old row is released first, whatever happens afterwards, so the caller must not touch it
// again even when null comes back.
tq_row *vlm_setnestedrow(tq_row *old, vlm_collection_t *value, tq_type_desc *row_type, int32_t mode)
{
    vlm_release_row(old);
    if (row_type == nullptr || row_type->row_desc == nullptr)
        return nullptr;
    tq_connection *conn = row_type->parent_conn;
    tq_row_desc *rd = row_type->row_desc;
    sqlda *block = gettargetda(rd, mode);
    if (block == nullptr)
        return nullptr;
    tq_row *row = vlm_mkrow(conn, rd, block, mode, 1);
    if (row == nullptr)
        return nullptr;
    sqlvar_struct input{};
    input.sqltype = CROWTYPE;
    input.sqllen = 4;
    // The value is passed by address, not copied, so it has to stay alive through the select.
    input.sqldata = reinterpret_cast<char *>(value);
    input.sqlitype = CSHORTTYPE;
    input.sqlilen = 2;
    vlm_cursor_t cursor{};
    dkw_rt.sqli_slct(1, &cursor, unpack_text, 1, &input, block->sqld, block->sqlvar, 0, 0, nullptr, 1);
    // After a failed select the row is still returned, but without having been completed; the
    // error raised by the check is the only sign of it.
    if (vlm_check_error(conn) == 0)
        vlm_complete_datarow(conn, block, row);
    return row;
}

int32_t vlm_pack_row(vlm_collection_t *value, tq_row *row)
{
    tq_data_row *dr = vlm_get_data_row(row);
    if (dr == nullptr)
        return -7427;
    tq_row_desc *rd = dr->rowdesc;
    tq_connection *conn = rd->row_type != nullptr ? rd->row_type->parent_conn : nullptr;
    sqlda *send = getsourceda(rd, dr->querymode);
    if (send == nullptr)
        return -208;
    if (const int32_t rc = vlm_bind_datarow(conn, send, row); rc != 0)
        return rc;
    const int32_t n = send->sqld;
    // One variable more than there are columns: the collection takes place 0, and column i goes to
    // place i + 1.
    sqlda *input = vlm_new_sqlda(n + 1);
    auto *names = static_cast<vlm_namelist *>(std::calloc(static_cast<size_t>(n) + 1, sizeof(vlm_namelist)));
    // Each column uses two entries, its value at 2i and its separator at 2i + 1. With 3 columns
    // that is 0 to 5, and the seventh entry stays zero.
    auto *literals = static_cast<vlm_literal *>(std::calloc(static_cast<size_t>(2 * n) + 1, sizeof(vlm_literal)));
    auto release = [&] {
        std::free(names);
        std::free(literals);
        std::free(input);
    };
    if (input == nullptr || names == nullptr || literals == nullptr) {
        release();
        return -208;
    }
    input->sqlvar[0].sqltype = CROWTYPE;
    input->sqlvar[0].sqllen = 80;
    input->sqlvar[0].sqldata = reinterpret_cast<char *>(value);
    for (int32_t i = 0; i < n; ++i) {
        const sqlvar_struct &v = send->sqlvar[i];
        // A shallow copy: the data pointers still lead into the send block, so release() frees the
        // arrays and not the data.
        input->sqlvar[i + 1] = v;
        const char *name = rd->column_names[i] != nullptr ? rd->column_names[i] : "";
        std::strncpy(names[i].name, name, sizeof names[i].name);
        vlm_literal &lit = literals[2 * i];
        lit.litaddr = v.sqldata;
        lit.littype = static_cast<int16_t>(dkw_rt.rtosqltype(v.sqltype & 0xff));
        const int32_t code = dkw_code(lit.littype);
        lit.litlen = static_cast<int16_t>(dkw_qualified_code(code) ? dkw_rt.rtypmsize(code, v.sqllen) : (v.sqllen & 0xffff));
        vlm_literal &sep = literals[2 * i + 1];
        // The last column is followed by zeros in place of a separator. Two columns give the types
        // first, -4, second, 0.
        const bool last = i + 1 == n;
        sep.littype = last ? 0 : LITERAL_SEPARATOR;
        sep.litlen = last ? 0 : LITERAL_SEPARATOR;
    }
    _vlm_statement r{0, -1};
    const int32_t rc = dkw_rt.sqli_stmt(1, &r, pack_text, n + 1, input->sqlvar, nullptr, literals, names, nullptr,
                                        reinterpret_cast<void *>(PACK_KIND), nullptr, 1);
    // The arrays are released before the result is looked at, so success and failure share this
    // one call.
    release();
    if (rc != 0)
        return rc;
    return dkw_rt.vlm_coll_tuple(value);
}

} // extern "C"
