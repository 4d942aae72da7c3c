// The values of a prepared statement's execute or open: the input arrays checked, each value
// bound as a data column into the query's input descriptor by its type name or the
// statement's parameter description, and requested result types bound into the
// descriptor that casts the statement's result columns.
#include "dkw_internal.h"

#include <cstdlib>
#include <cstring>

namespace {

// The word every bound value is set with: text values get 0x4000, binary ones that are not
// passed by value 0x200.
int32_t complete_mode(int32_t mode)
{
    // The three outcomes exclude each other: text mode gains only 0x4000, binary without the
    // by-value bit gains only 0x200, and binary with the by-value bit comes back unchanged. In
    // that last case passed_by_value still decides for each column whether its type allows it.
    if ((mode & DKW_MODE_BINARY) == 0)
        return mode | DKW_MODE_NO_KINDS;
    if ((mode & DKW_MODE_BYVALUE) == 0)
        return mode | DKW_MODE_BYPOINTER;
    return mode;
}

// Type 0 qualifies outright, type 56 only when its result descriptor has at least one column. Type
// 2, which result_step_rows accepts, is not in this test, so requested result types are ignored
// for it.
bool stmt_step_row_returning(const tq_query *q)
{
    return q->stmt_type == 0 || (q->stmt_type == 56 && q->resltda != nullptr && q->resltda->sqld > 0);
}

int16_t text_len(const char *text) { return text != nullptr ? static_cast<int16_t>(std::strlen(text)) : 0; }

// The type of parameter i: from its type name, else from the statement's parameter
// description; null when there is none.
tq_type_desc *parameter_type_of(tq_statement *stmt, int32_t i, char **types)
{
    // A types array takes over completely: a null entry in it fails the bind instead of falling
    // back to the parameter description.
    if (types != nullptr)
        return types[i] != nullptr ? tq_typestring_to_typedesc(stmt->conn, types[i]) : nullptr;
    tq_type_desc *pd = stmt->q->param_desc;
    tq_row_desc *rd = pd != nullptr ? pd->row_desc : nullptr;
    if (rd == nullptr || i >= rd->colcnt)
        return nullptr;
    return rd->column_types[i];
}

// Also clears up after a bind that stopped halfway. bind_args allocates the array zero-filled and
// sets nparams before binding, so columns it never reached are still all zero here.
void drop_params(tq_query *q)
{
    for (int32_t i = 0; q->param != nullptr && i < q->nparams; ++i)
        vlm_destroy_data_column(&q->param[i]);
    std::free(q->param);
    q->param = nullptr;
    q->nparams = 0;
    vlm_freeda(q->paramda);
    q->paramda = nullptr;
}

// A value passed as the value itself rather than through a pointer.
bool passed_by_value(const tq_type_desc *td, int32_t mode)
{
    // Both mode bits and the type must agree, and the length must be 1 to 4 bytes; an 8-byte type
    // marked byvalue still goes through a pointer.
    return (mode & DKW_MODE_BINARY) != 0 && (mode & DKW_MODE_BYVALUE) != 0 && td->byvalue != 0 && td->length >= 1 &&
           td->length <= 4;
}

// Works in two passes: all types are resolved and all values checked first, and only then is the
// descriptor built and filled. On failure the partly filled state stays in the query, where the
// next drop_params frees it.
int32_t bind_args(tq_statement *stmt, int32_t mode, int32_t count, void **values, long *lengths, long *nulls,
                  char **types)
{
    tq_connection *conn = stmt->conn;
    tq_query *q = stmt->q;
    mode = complete_mode(mode);
    drop_params(q);
    // With no parameters paramda stays null, and that null is what the execution receives as its
    // input descriptor.
    if (count == 0)
        return 0;
    q->param = static_cast<tq_data_column *>(std::calloc(static_cast<size_t>(count), sizeof(tq_data_column)));
    if (q->param == nullptr) {
        vlm_client_error(conn, TQ_LIB_INTERR, -208);
        return -1;
    }
    q->nparams = count;
    auto *td = static_cast<tq_type_desc **>(std::calloc(static_cast<size_t>(count), sizeof(tq_type_desc *)));
    if (td == nullptr) {
        vlm_client_error(conn, TQ_LIB_INTERR, -208);
        return -1;
    }
    for (int32_t i = 0; i < count; ++i) {
        td[i] = parameter_type_of(stmt, i, types);
        if (td[i] == nullptr) {
            std::free(td);
            return -1;
        }
        // A null pointer is acceptable for a value flagged as null, and for one passed by value,
        // since the integer 0 handed over in the pointer itself looks just like a null pointer.
        if (values[i] == nullptr && nulls[i] == 0 && !passed_by_value(td[i], mode)) {
            vlm_client_error(conn, TQ_LIB_BADARG, -7520);
            std::free(td);
            return -1;
        }
    }
    sqlda *da = vlm_new_sqlda(count);
    if (da == nullptr) {
        vlm_client_error(conn, TQ_LIB_INTERR, -208);
        std::free(td);
        return -1;
    }
    // The name is cut to fit desc_name, with one byte of the field held back from the copy.
    const size_t name_bytes = dkw_whole_chars(q->stmt_name, sizeof da->desc_name - 1);
    std::memcpy(da->desc_name, q->stmt_name, name_bytes);
    da->desc_occ = 40;
    // Handed to the query before the columns are bound, so the error return in the loop below has
    // only td left to free.
    q->paramda = da;
    for (int32_t i = 0; i < count; ++i) {
        sqlvar_struct *var = &da->sqlvar[i];
        vlm_param_sqlvar(var, td[i], mode);
        const int32_t is_null = nulls[i] != 0 ? 1 : 0;
        // A null value is set with the binary bit alone, whatever mode the caller asked for, so
        // neither the by-value nor the text handling applies to it.
        vlm_set_data_column(&q->param[i], var, td[i], is_null != 0 ? DKW_MODE_BINARY : mode, values[i],
                            static_cast<int32_t>(lengths[i]), is_null);
        if (vlm_bind_data_column(conn, var, &q->param[i], td[i]) != 0) {
            std::free(td);
            return -1;
        }
    }
    std::free(td);
    return 0;
}

// The described column given the type of its name: 0, or -1 (the item keeps copies of its
// texts either way, so that it can be freed).
int32_t cast_sqlvar(tq_connection *conn, const char *type_name, sqlvar_struct *var, const sqlvar_struct *described)
{
    *var = *described;
    // The struct copy made these pointers shared with the described column. They must be cleared
    // before vlm_get_ty_sqlvar, which frees the old type and owner names, and before the cast
    // descriptor is freed, or the description would lose its own strings.
    var->sqlname = nullptr;
    var->sqltypename = nullptr;
    var->sqlownername = nullptr;
    var->sqldata = nullptr;
    var->sqlind = nullptr;
    var->sqlformat = nullptr;
    var->sqlidata = nullptr;
    var->sqlilongdata = nullptr;
    var->sqlreserved = nullptr;
    var->sqlname = vlm_strdup(described->sqlname);
    return vlm_get_ty_sqlvar(conn, type_name, var);
}

// Everything new is built on the side, and the query and statement change only after the last step
// that can fail. An unknown type name therefore leaves an earlier cast and the current row type as
// they were.
int32_t bind_results(tq_statement *stmt, int32_t count, char **names)
{
    tq_connection *conn = stmt->conn;
    tq_query *q = stmt->q;
    // There must be one name per described column: three names for a two-column result are
    // refused.
    if (q->descda == nullptr || count != q->descda->sqld)
        return -1;
    auto *ids = static_cast<tq_typeid *>(std::calloc(static_cast<size_t>(count), sizeof(tq_typeid)));
    sqlda *cast = vlm_new_sqlda(count);
    if (ids == nullptr || cast == nullptr) {
        vlm_client_error(conn, TQ_LIB_INTERR, -208);
        std::free(ids);
        vlm_freeda(cast);
        return -1;
    }
    for (int32_t i = 0; i < count; ++i) {
        if (names[i] == nullptr || cast_sqlvar(conn, names[i], &cast->sqlvar[i], &q->descda->sqlvar[i]) != 0) {
            std::free(ids);
            vlm_freeda(cast);
            return -1;
        }
        // The ids repeat the type and extended id of each cast column, in column order, and are
        // replaced together with castda.
        ids[i].tid = cast->sqlvar[i].sqltype;
        ids[i].xid = cast->sqlvar[i].sqlxid;
    }
    tq_type_desc *row_type = vlm_get_type_desc(conn, cast, nullptr);
    if (row_type == nullptr) {
        std::free(ids);
        vlm_freeda(cast);
        return -1;
    }
    // The row object of the described type goes; the next fetch request builds one of the
    // cast type.
    vlm_release_row(q->cur_row);
    q->cur_row = nullptr;
    vlm_release_typedesc(q->cur_typedesc);
    q->cur_typedesc = row_type;
    vlm_ref_type_desc(row_type);
    std::free(stmt->rti_id);
    stmt->rti_id = ids;
    vlm_freeda(stmt->castda);
    stmt->castda = cast;
    return 0;
}

// Result types are not requested this time: the described type comes back.
void drop_results(tq_statement *stmt)
{
    // castda marks whether a cast is in force, so without one there is nothing to undo. The
    // current row goes along with the cast row type, because it was built for that type.
    tq_query *q = stmt->q;
    if (stmt->castda == nullptr)
        return;
    vlm_freeda(stmt->castda);
    stmt->castda = nullptr;
    std::free(stmt->rti_id);
    stmt->rti_id = nullptr;
    if (q->cur_typedesc != stmt->ori_cur_typedesc) {
        vlm_release_row(q->cur_row);
        q->cur_row = nullptr;
        vlm_release_typedesc(q->cur_typedesc);
        q->cur_typedesc = stmt->ori_cur_typedesc;
        vlm_ref_type_desc(q->cur_typedesc);
    }
}

} // namespace

extern "C" {

int32_t vlm_check_input_params(tq_connection *conn, int32_t count, void **values, long *lengths, long *nulls,
                               char **)
{
    if (count < 0) {
        vlm_client_error_param(conn, TQ_LIB_BADARG, -7400, "nargs");
        return -1;
    }
    // The arrays may be null only when the count is 0.
    if (count > 0 && (values == nullptr || lengths == nullptr || nulls == nullptr)) {
        vlm_client_error(conn, TQ_LIB_BADARG, -7520);
        return -1;
    }
    // Lengths are checked for null values too, so a negative length is refused even where the
    // value is not used.
    for (int32_t i = 0; i < count; ++i)
        if (lengths[i] < 0) {
            vlm_client_error_param(conn, TQ_LIB_BADARG, -7400, "length");
            return -1;
        }
    return 0;
}

// The caller's var must hold null or heap-allocated type and owner names, because both are freed
// before the new copies go in. sqlname is left alone.
int32_t vlm_get_ty_sqlvar(tq_connection *conn, const char *type_name, sqlvar_struct *var)
{
    tq_type_desc *td = tq_typestring_to_typedesc(conn, type_name);
    if (td == nullptr)
        return -1;
    // A type known only in part has to be completed first, since the length, names and source
    // below are read from it.
    if ((td->flags & DKW_TD_INCOMPLETE) != 0 && dkw_complete_type_desc(td) != 0)
        return -1;
    const int32_t code = dkw_code(td->tyid.tid);
    var->sqltype = static_cast<int16_t>(td->tyid.tid);
    // Qualified types carry their qualifier in sqllen instead of a size; when the qualifier is 0
    // the maximum length is used.
    var->sqllen = dkw_qualified_code(code) && td->qualifier != 0 ? td->qualifier : td->maxlength;
    var->sqldata = nullptr;
    var->sqlind = nullptr;
    var->sqlformat = nullptr;
    var->sqlitype = 0;
    var->sqlilen = 0;
    var->sqlidata = nullptr;
    var->sqlxid = td->tyid.xid;
    std::free(var->sqltypename);
    std::free(var->sqlownername);
    var->sqltypename = vlm_strdup(td->name);
    var->sqltypelen = text_len(td->name);
    var->sqlownername = vlm_strdup(td->owner);
    var->sqlownerlen = text_len(td->owner);
    // Both stay 0 for a type that has no source type.
    var->sqlsourcetype = 0;
    var->sqlsourceid = 0;
    if (td->source != nullptr) {
        var->sqlsourcetype = static_cast<int16_t>(td->source->tyid.tid);
        var->sqlsourceid = td->source->tyid.xid;
    }
    return 0;
}

int32_t vlm_bind_param(tq_statement *stmt, int32_t mode, int32_t count, void **values, long *lengths, long *nulls,
                       char **types, int32_t nresults, char **result_types)
{
    tq_query *q = stmt->q;
    if (q->stmt_name == nullptr)
        return -1;
    // Result types come before the arguments, so a refused cast leaves the previous parameters
    // untouched. The other branch also runs when types were requested for a statement that returns
    // no rows.
    if (nresults > 0 && result_types != nullptr && stmt_step_row_returning(q)) {
        if (bind_results(stmt, nresults, result_types) != 0)
            return -1;
    } else {
        drop_results(stmt);
    }
    return bind_args(stmt, mode, count, values, lengths, nulls, types);
}

} // extern "C"
