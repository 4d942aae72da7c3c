// Statement attributes: SQLSetStmtAttr(W) and SQLGetStmtAttr(W) with their workers, the
// options of the statement and the fields of its current descriptors they stand for, the
// explicit application descriptors associated through them, and SQLSetScrollOptions.
#include "session.h"
#include "stmt.h"

namespace {

// Secondary code handed to cli_post_error_sec along with CLI_E_LOCK when SQL_VLM_ATTR_LO_AUTOMATIC
// may not be switched off.
constexpr int32_t sec_lo_automatic = 11415;

// Picks the call code that cli_stmt_set_attr hands to cli_stmt_gate, so the attributes that shape
// the cursor can be held to other state rules than the rest. Two of them, SQL_ATTR_SIMULATE_CURSOR
// and SQL_ATTR_CURSOR_SENSITIVITY, are refused by the setter anyway, but only after the gate has
// had its say.
bool shape_attribute(SQLINTEGER a)
{
    return a == SQL_ATTR_CURSOR_TYPE || a == SQL_ATTR_CONCURRENCY || a == SQL_ATTR_SIMULATE_CURSOR ||
           a == SQL_ATTR_USE_BOOKMARKS || a == SQL_ATTR_CURSOR_SCROLLABLE || a == SQL_ATTR_CURSOR_SENSITIVITY;
}

// The switch belongs to the connection, so it applies to each statement under it. It is read at
// the moment an attribute is set; a cursor type already stored is not revised.
bool scroll_enabled(const cli_stmt *stmt) { return stmt->dbc->settings.scrollable_cursors != 0; }

// Reports that the request was not taken literally. Depending on the attribute, the caller has
// either stored a substitute (cursor type, keyset size, fetch buffer size) or left the earlier
// value alone (concurrency, OPTMSG, deferred prepare).
SQLRETURN changed(cli_stmt *stmt, int32_t *warn) { return cli_post_error(&stmt->h, CLI_E_OPTION_CHANGED, warn); }
// Refuses a value outside the attribute's range, under the same error number for each attribute.
// Callers test before they assign, so the statement keeps its earlier setting.
SQLRETURN bad_value(cli_stmt *stmt, int32_t *warn) { return cli_post_error(&stmt->h, CLI_E_NULL_POINTER, warn); }

// Every result column's conversion is chosen again.
void conv_reset(cli_stmt *stmt)
{
    // The loop runs to the capacity of the array, not to a count of columns in use, so no record
    // keeps a stale flag that a later result could pick up.
    for (int32_t i = 0; i < stmt->ird.capacity; ++i)
        stmt->ird.recs[i].conv_ready = 0;
    stmt->bindings_ready = 0;
}

// Reduces the four ODBC cursor types to the two that are ever stored, forward-only and static.
// With scrolling enabled, SQL_CURSOR_DYNAMIC becomes static and is reported as changed; with
// scrolling disabled, both it and SQL_CURSOR_STATIC become forward-only, again reported as
// changed. An unknown type leaves the statement untouched.
SQLRETURN set_cursor_type(cli_stmt *stmt, SQLLEN v, int32_t *warn)
{
    bool fixed = false;
    switch (v) {
    case SQL_CURSOR_FORWARD_ONLY:
        stmt->cursor_type = SQL_CURSOR_FORWARD_ONLY;
        break;
    case SQL_CURSOR_STATIC:
        fixed = !scroll_enabled(stmt);
        stmt->cursor_type = fixed ? SQL_CURSOR_FORWARD_ONLY : SQL_CURSOR_STATIC;
        break;
    case SQL_CURSOR_KEYSET_DRIVEN:
    case SQL_CURSOR_DYNAMIC:
        fixed = true;
        stmt->cursor_type = scroll_enabled(stmt) ? SQL_CURSOR_STATIC : SQL_CURSOR_FORWARD_ONLY;
        break;
    default:
        return bad_value(stmt, warn);
    }
    // Derived from the type just stored rather than the one requested, so cursor_type and
    // scrollable agree. The SQL_ATTR_CURSOR_SCROLLABLE case of cli_stmt_set_attr keeps the same
    // pairing from its side.
    stmt->scrollable = stmt->cursor_type == SQL_CURSOR_STATIC ? SQL_SCROLLABLE : SQL_NONSCROLLABLE;
    return fixed ? changed(stmt, warn) : CLI_OK;
}

// SQL_ATTR_APP_ROW_DESC and SQL_ATTR_APP_PARAM_DESC.
SQLRETURN set_app_desc(cli_stmt *stmt, SQLINTEGER attribute, SQLPOINTER value, int32_t *warn)
{
    // The implicit descriptor is a member of the statement and is there for as long as the
    // statement is; the current one may be an explicit descriptor owned by the application.
    cli_desc *implicit = attribute == SQL_ATTR_APP_ROW_DESC ? &stmt->ard : &stmt->apd;
    // A reference to the statement's own field, not a copy. Nothing is assigned through it here:
    // switching is left to cli_desc_detach and cli_desc_attach, which are told the role by the
    // attribute.
    cli_desc *&current = attribute == SQL_ATTR_APP_ROW_DESC ? stmt->cur_ard : stmt->cur_apd;
    // Null and the implicit descriptor's own handle both mean a return to the implicit descriptor.
    // If it is already current there is nothing to detach, but the conversions are still reset.
    if (value == nullptr || value == implicit) {
        if (current != implicit && cli_desc_detach(stmt, current, attribute, warn) != CLI_OK)
            return CLI_ERROR;
        conv_reset(stmt);
        return CLI_OK;
    }
    auto *desc = static_cast<cli_desc *>(value);
    // The order of the tests matters. The registry is asked about the bare pointer first, and only
    // a handle it knows is read through for its magic and type, because the application may pass
    // any address.
    if (cli_registry_has(value) == 0 || cli_magic(&desc->h) != CLI_MAGIC || desc->h.type != CLI_DESC)
        return bad_value(stmt, warn);
    // The implicit descriptor for this role has already been dealt with, so this stops others that
    // are not in the explicit state, such as one that belongs to another statement.
    if (desc->h.state != CLI_DESC_EXPLICIT)
        return cli_post_error(&stmt->h, CLI_E_IMPLICIT_FREE, warn);
    // An explicit descriptor is allocated on a connection and can serve only statements of that
    // same connection.
    if (desc->h.parent != &stmt->dbc->h)
        return cli_post_error(&stmt->h, CLI_E_ATTR_VALUE, warn);
    // Naming the descriptor that is already current skips both calls, so it is not attached twice.
    // Otherwise an explicit predecessor is detached before the new one is attached; the implicit
    // one never needs detaching.
    if (desc != current) {
        if (current != implicit && cli_desc_detach(stmt, current, attribute, warn) != CLI_OK)
            return CLI_ERROR;
        if (cli_desc_attach(stmt, desc, attribute, warn) != CLI_OK)
            return CLI_ERROR;
    }
    conv_reset(stmt);
    return CLI_OK;
}

// Tests the full-width value before callers narrow it. 65537, for instance, is refused here,
// although a cast to int16_t would have turned it into 1.
bool zero_or_one(SQLLEN v) { return v == 0 || v == 1; }

// What a read returns: a pointer, a length-sized integer or a 32-bit integer.
enum class width { pointer, len, i32 };

// Writes one attribute value and its size, each only if the caller gave a place for it, so a null
// out still yields the length. The width decides how many bytes are written, so it must match what
// the application was told to supply for that attribute. For width::pointer the value is taken
// from p and v is ignored.
void put(SQLPOINTER out, SQLINTEGER *length, width w, SQLLEN v, SQLPOINTER p = nullptr)
{
    switch (w) {
    case width::pointer:
        if (out != nullptr)
            *static_cast<SQLPOINTER *>(out) = p;
        if (length != nullptr)
            *length = static_cast<SQLINTEGER>(sizeof(SQLPOINTER));
        break;
    case width::len:
        if (out != nullptr)
            *static_cast<SQLULEN *>(out) = static_cast<SQLULEN>(v);
        if (length != nullptr)
            *length = static_cast<SQLINTEGER>(sizeof(SQLULEN));
        break;
    case width::i32:
        if (out != nullptr)
            *static_cast<SQLINTEGER *>(out) = static_cast<SQLINTEGER>(v);
        if (length != nullptr)
            *length = static_cast<SQLINTEGER>(sizeof(SQLINTEGER));
        break;
    }
}

} // namespace

// Checks the call against the statement's state, then stores the value in the statement or in one
// of its descriptors. SQLSetScrollOptions comes through here too, so rules added to a case also
// apply to that call. The length is ignored because each attribute handled is an integer or a
// pointer carried in value itself.
SQLRETURN cli_stmt_set_attr(cli_stmt *stmt, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length, int32_t *warn)
{
    (void)length;
    // SQL_ATTR_METADATA_ID skips the gate once the statement is in CLI_STMT_NEED_DATA or a higher
    // state; in lower states it is checked like the other attributes.
    if (attribute != SQL_ATTR_METADATA_ID || stmt->h.state < CLI_STMT_NEED_DATA) {
        const SQLRETURN gate =
            cli_stmt_gate(stmt, shape_attribute(attribute) ? CLI_CALL_SET_ATTR_SHAPE : CLI_CALL_SET_ATTR, warn);
        if (gate != CLI_OK)
            return gate;
    }
    // Integer attributes arrive inside the pointer argument, so it is converted and not
    // dereferenced. Pointer attributes below use value directly.
    const auto v = reinterpret_cast<SQLLEN>(value);
    const int32_t state = stmt->h.state;
    cli_dbc *dbc = stmt->dbc;
    switch (attribute) {
    case SQL_ATTR_QUERY_TIMEOUT:
    case SQL_ATTR_ENABLE_AUTO_IPD:
        return cli_post_error(&stmt->h, CLI_E_NOT_SUPPORTED, warn);
    case SQL_ATTR_MAX_ROWS:
        stmt->max_rows = static_cast<int32_t>(v);
        return CLI_OK;
    case SQL_ATTR_NOSCAN:
        if (!zero_or_one(v))
            return bad_value(stmt, warn);
        stmt->no_scan = static_cast<int32_t>(v);
        return CLI_OK;
    case SQL_ATTR_MAX_LENGTH:
        stmt->max_length = static_cast<int32_t>(v);
        return CLI_OK;
    // Both legal values, including 0 for off, get CLI_E_NOT_SUPPORTED; other values are reported
    // as bad. Nothing is stored in either case.
    case SQL_ATTR_ASYNC_ENABLE:
        return zero_or_one(v) ? cli_post_error(&stmt->h, CLI_E_NOT_SUPPORTED, warn) : bad_value(stmt, warn);
    // This and the other array and binding fields go to whichever application descriptor is
    // current. If that is an explicit one shared by several statements, the change is seen by all
    // of them, and associating another descriptor brings that one's values into force.
    case SQL_ATTR_ROW_BIND_TYPE:
        stmt->cur_ard->bind_type = static_cast<int32_t>(v);
        return CLI_OK;
    case SQL_ATTR_CURSOR_TYPE:
        return set_cursor_type(stmt, v, warn);
    case SQL_ATTR_CONCURRENCY:
        if (v == SQL_CONCUR_READ_ONLY || v == SQL_CONCUR_LOCK) {
            stmt->concurrency = static_cast<int32_t>(v);
            return CLI_OK;
        }
        // The two optimistic modes are valid ODBC values but are not taken: the stored concurrency
        // stays as it was and the caller is told of the change.
        return v == SQL_CONCUR_ROWVER || v == SQL_CONCUR_VALUES ? changed(stmt, warn) : bad_value(stmt, warn);
    case SQL_ATTR_KEYSET_SIZE:
        // The size is kept at 0 whatever is asked for; a nonzero request is reported as changed.
        stmt->keyset_size = 0;
        return v == 0 ? CLI_OK : changed(stmt, warn);
    // Kept in the statement, apart from SQL_ATTR_ROW_ARRAY_SIZE, which lives in the current row
    // descriptor. Setting one does not alter the other.
    case SQL_ROWSET_SIZE:
        if (v == 0)
            return bad_value(stmt, warn);
        stmt->rowset_size = static_cast<int32_t>(v);
        return CLI_OK;
    case SQL_ATTR_SIMULATE_CURSOR:
    case SQL_ATTR_CURSOR_SENSITIVITY:
        return cli_post_error(&stmt->h, CLI_E_UNKNOWN_ATTR, warn);
    case SQL_ATTR_RETRIEVE_DATA:
        if (!zero_or_one(v))
            return cli_post_error(&stmt->h, CLI_E_NOT_SUPPORTED, warn);
        stmt->retrieve_data = static_cast<int32_t>(v);
        return CLI_OK;
    case SQL_ATTR_USE_BOOKMARKS:
        if (v < 0 || v > 2)
            return bad_value(stmt, warn);
        stmt->use_bookmarks = static_cast<int16_t>(v);
        return CLI_OK;
    case SQL_ATTR_ROW_NUMBER:
    case SQL_GET_BOOKMARK:
        return cli_post_error(&stmt->h, CLI_E_VALUE, warn);
    case SQL_ATTR_FETCH_BOOKMARK_PTR:
        stmt->fetch_bookmark_ptr = value;
        return CLI_OK;
    case SQL_ATTR_PARAM_BIND_OFFSET_PTR:
        stmt->cur_apd->bind_offset_ptr = static_cast<SQLLEN *>(value);
        return CLI_OK;
    case SQL_ATTR_PARAM_BIND_TYPE:
        stmt->cur_apd->bind_type = static_cast<int32_t>(v);
        return CLI_OK;
    case SQL_ATTR_PARAM_OPERATION_PTR:
        stmt->cur_apd->array_status_ptr = static_cast<SQLUSMALLINT *>(value);
        return CLI_OK;
    // The status array and the processed count belong to the implementation parameter descriptor,
    // which cannot be replaced, so they survive a change of application descriptor. The operation
    // array above does not, since it sits in the current one.
    case SQL_ATTR_PARAM_STATUS_PTR:
        stmt->ipd.array_status_ptr = static_cast<SQLUSMALLINT *>(value);
        return CLI_OK;
    case SQL_ATTR_PARAMS_PROCESSED_PTR:
        stmt->ipd.rows_processed_ptr = static_cast<SQLULEN *>(value);
        return CLI_OK;
    case SQL_ATTR_PARAMSET_SIZE:
        stmt->cur_apd->array_size = static_cast<int32_t>(v);
        // Records that the application chose a size itself. It is set even for a size of 1, which
        // the number alone could not tell from a default.
        stmt->paramset_explicit = 1;
        return CLI_OK;
    case SQL_ATTR_ROW_BIND_OFFSET_PTR:
        stmt->cur_ard->bind_offset_ptr = static_cast<SQLLEN *>(value);
        return CLI_OK;
    case SQL_ATTR_ROW_OPERATION_PTR:
        stmt->cur_ard->array_status_ptr = static_cast<SQLUSMALLINT *>(value);
        return CLI_OK;
    case SQL_ATTR_ROW_STATUS_PTR:
        stmt->ird.array_status_ptr = static_cast<SQLUSMALLINT *>(value);
        return CLI_OK;
    case SQL_ATTR_ROWS_FETCHED_PTR:
        stmt->ird.rows_processed_ptr = static_cast<SQLULEN *>(value);
        return CLI_OK;
    case SQL_ATTR_ROW_ARRAY_SIZE:
        if (v == 0)
            return bad_value(stmt, warn);
        stmt->cur_ard->array_size = static_cast<int32_t>(v);
        return CLI_OK;
    case SQL_VLM_ATTR_DEFAULT_UDT_FETCH_TYPE:
        if (v != SQL_C_CHAR && v != SQL_C_BINARY)
            return bad_value(stmt, warn);
        stmt->udt_fetch_type = static_cast<int16_t>(v);
        return CLI_OK;
    case SQL_VLM_ATTR_ENABLE_INSERT_CURSORS:
        if (!zero_or_one(v))
            return bad_value(stmt, warn);
        stmt->insert_cursors = static_cast<int16_t>(v);
        return CLI_OK;
    case SQL_VLM_ATTR_ODBC_TYPES_ONLY:
        if (!zero_or_one(v))
            return bad_value(stmt, warn);
        stmt->odbc_types_only = static_cast<int16_t>(v);
        return CLI_OK;
    case SQL_VLM_ATTR_FETCH_BUFFER_SIZE:
        // Out-of-range sizes are clamped and reported as changed: 1000 becomes 4096 and 40000
        // becomes 32767, while 8192 is stored as given. The comparison precedes the narrowing
        // cast.
        if (v < 4096) {
            stmt->fetch_buffer_size = 4096;
            return changed(stmt, warn);
        }
        if (v > 32767) {
            stmt->fetch_buffer_size = 32767;
            return changed(stmt, warn);
        }
        stmt->fetch_buffer_size = static_cast<int32_t>(v);
        return CLI_OK;
    case SQL_VLM_ATTR_OPTMSG:
        if (!zero_or_one(v))
            return bad_value(stmt, warn);
        // Message optimization and deferred prepare exclude each other. Turning this on while
        // either the statement or its connection defers prepares keeps the old setting;
        // SQL_VLM_ATTR_DEFERRED_PREPARE makes the opposite check.
        if (v == 1 && (stmt->deferred_prepare != 0 || dbc->deferred_prepare != 0))
            return changed(stmt, warn);
        stmt->optimize_message = static_cast<int16_t>(v);
        stmt->attr_2260 = static_cast<int16_t>(v);
        return CLI_OK;
    case SQL_VLM_ATTR_LO_AUTOMATIC:
        if (!zero_or_one(v))
            return bad_value(stmt, warn);
        // Switching this off is refused while the connection is limited to ODBC types. The
        // connection's setting counts here, not the statement's own odbc_types_only.
        if (v == 0 && dbc->settings.odbc_types_only != 0)
            return cli_post_error_sec(&stmt->h, CLI_E_LOCK, sec_lo_automatic, warn);
        stmt->lo_automatic = static_cast<int16_t>(v);
        return CLI_OK;
    case SQL_VLM_ATTR_AUTOFREE:
        if (!zero_or_one(v))
            return bad_value(stmt, warn);
        // Only these two states are accepted, not the ones between or beyond them. The value was
        // tested first, so a bad value in a wrong state is reported as a bad value.
        if (state != CLI_STMT_ALLOCATED && state != CLI_STMT_EXECUTED)
            return cli_post_error(&stmt->h, CLI_E_STATE, warn);
        stmt->autofree = static_cast<int16_t>(v);
        return CLI_OK;
    case SQL_VLM_ATTR_DEFERRED_PREPARE:
        if (!zero_or_one(v))
            return bad_value(stmt, warn);
        if (state != CLI_STMT_ALLOCATED && state != CLI_STMT_EXECUTED)
            return cli_post_error(&stmt->h, CLI_E_STATE, warn);
        // The other half of the exclusion with SQL_VLM_ATTR_OPTMSG: deferred_prepare keeps its
        // value if optimization is already on. Switching it off is not blocked by this check.
        if (v == 1 && stmt->optimize_message != 0)
            return changed(stmt, warn);
        stmt->deferred_prepare = static_cast<int16_t>(v);
        return CLI_OK;
    case SQL_VLM_ATTR_VMB_CHAR_LEN_EXACT:
        if (!zero_or_one(v))
            return bad_value(stmt, warn);
        stmt->exact_char_len = static_cast<int32_t>(v);
        return CLI_OK;
    // Computed on reading from the row size, so there is nothing to store.
    case SQL_VLM_ATTR_ROWS_PER_BUFFER:
        return cli_post_error_v(&stmt->h, &stmt->h, CLI_E_NULL_POINTER, CLI_E_ATTR_VALUE, warn);
    case SQL_ATTR_APP_ROW_DESC:
    case SQL_ATTR_APP_PARAM_DESC:
        return set_app_desc(stmt, attribute, value, warn);
    // Implementation descriptors can be read through cli_stmt_get_attr but never exchanged.
    case SQL_ATTR_IMP_ROW_DESC:
    case SQL_ATTR_IMP_PARAM_DESC:
        return cli_post_error(&stmt->h, CLI_E_IMPLICIT_FREE, warn);
    case SQL_ATTR_METADATA_ID:
        if (!zero_or_one(v))
            return bad_value(stmt, warn);
        stmt->metadata_id = static_cast<int32_t>(v);
        return CLI_OK;
    case SQL_ATTR_CURSOR_SCROLLABLE:
        if (v == SQL_NONSCROLLABLE) {
            stmt->cursor_type = SQL_CURSOR_FORWARD_ONLY;
            stmt->scrollable = SQL_NONSCROLLABLE;
            return CLI_OK;
        }
        if (v != SQL_SCROLLABLE)
            return bad_value(stmt, warn);
        // A request for scrolling that the connection does not allow falls back to a forward-only
        // cursor, the same outcome as asking set_cursor_type for a static one.
        if (!scroll_enabled(stmt)) {
            stmt->cursor_type = SQL_CURSOR_FORWARD_ONLY;
            stmt->scrollable = SQL_NONSCROLLABLE;
            return changed(stmt, warn);
        }
        stmt->cursor_type = SQL_CURSOR_STATIC;
        stmt->scrollable = SQL_SCROLLABLE;
        return CLI_OK;
    default:
        return cli_post_error(&stmt->h, CLI_E_VALUE, warn);
    }
}

// Reads back what the setter stored, after its own gate check. Each case names the width to write,
// and put copes with null output pointers. The size argument matters only for
// SQL_VLM_ATTR_ROWS_PER_BUFFER.
SQLRETURN cli_stmt_get_attr(cli_stmt *stmt, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER size,
                            SQLINTEGER *length, int32_t *warn)
{
    if (const SQLRETURN gate = cli_stmt_gate(stmt, CLI_CALL_GET_ATTR, warn); gate != CLI_OK)
        return gate;
    const int32_t state = stmt->h.state;
    switch (attribute) {
    case SQL_ATTR_QUERY_TIMEOUT:
    case SQL_ATTR_ASYNC_ENABLE:
    case SQL_ATTR_ENABLE_AUTO_IPD:
        return cli_post_error(&stmt->h, CLI_E_NOT_SUPPORTED, warn);
    case SQL_ATTR_SIMULATE_CURSOR:
    case SQL_ATTR_CURSOR_SENSITIVITY:
        return cli_post_error(&stmt->h, CLI_E_UNKNOWN_ATTR, warn);
    case SQL_ATTR_MAX_ROWS:
        put(value, length, width::len, stmt->max_rows);
        return CLI_OK;
    case SQL_ATTR_NOSCAN:
        put(value, length, width::len, stmt->no_scan);
        return CLI_OK;
    case SQL_ATTR_MAX_LENGTH:
        put(value, length, width::len, stmt->max_length);
        return CLI_OK;
    case SQL_ATTR_ROW_BIND_TYPE:
        put(value, length, width::len, stmt->cur_ard->bind_type);
        return CLI_OK;
    case SQL_ATTR_CURSOR_TYPE:
        put(value, length, width::len, stmt->cursor_type);
        return CLI_OK;
    case SQL_ATTR_CONCURRENCY:
        put(value, length, width::len, stmt->concurrency);
        return CLI_OK;
    case SQL_ATTR_KEYSET_SIZE:
        put(value, length, width::len, stmt->keyset_size);
        return CLI_OK;
    case SQL_ROWSET_SIZE:
        put(value, length, width::len, stmt->rowset_size);
        return CLI_OK;
    case SQL_ATTR_RETRIEVE_DATA:
        put(value, length, width::len, stmt->retrieve_data);
        return CLI_OK;
    case SQL_ATTR_USE_BOOKMARKS:
        put(value, length, width::len, stmt->use_bookmarks);
        return CLI_OK;
    case SQL_GET_BOOKMARK:
        if (stmt->use_bookmarks == SQL_UB_OFF)
            return cli_post_error(&stmt->h, CLI_E_BOOKMARKS_OFF, warn);
        put(value, length, width::i32, stmt->current_row_number);
        return CLI_OK;
    case SQL_ATTR_ROW_NUMBER:
        // There is no current row before a fetch, so lower states are refused.
        if (state < CLI_STMT_FETCHED)
            return cli_post_error(&stmt->h, CLI_E_CURSOR_STATE, warn);
        // A static cursor's position is worked out from the rowset: with first_row 11 and
        // rowset_row 3 the row number is 13, the 1 being taken off because both count from 1.
        // Other cursors use the running counter.
        put(value, length, width::len,
            stmt->cursor_type == SQL_CURSOR_STATIC ? stmt->first_row + stmt->rowset_row - 1
                                                   : stmt->current_row_number);
        return CLI_OK;
    case SQL_ATTR_FETCH_BOOKMARK_PTR:
        put(value, length, width::pointer, 0, stmt->fetch_bookmark_ptr);
        return CLI_OK;
    case SQL_ATTR_PARAM_BIND_OFFSET_PTR:
        put(value, length, width::pointer, 0, stmt->cur_apd->bind_offset_ptr);
        return CLI_OK;
    case SQL_ATTR_PARAM_BIND_TYPE:
        put(value, length, width::len, stmt->cur_apd->bind_type);
        return CLI_OK;
    case SQL_ATTR_PARAM_OPERATION_PTR:
        put(value, length, width::pointer, 0, stmt->cur_apd->array_status_ptr);
        return CLI_OK;
    case SQL_ATTR_PARAM_STATUS_PTR:
        put(value, length, width::pointer, 0, stmt->ipd.array_status_ptr);
        return CLI_OK;
    case SQL_ATTR_PARAMS_PROCESSED_PTR:
        put(value, length, width::pointer, 0, stmt->ipd.rows_processed_ptr);
        return CLI_OK;
    case SQL_ATTR_PARAMSET_SIZE:
        put(value, length, width::len, stmt->cur_apd->array_size);
        return CLI_OK;
    case SQL_ATTR_ROW_BIND_OFFSET_PTR:
        put(value, length, width::pointer, 0, stmt->cur_ard->bind_offset_ptr);
        return CLI_OK;
    case SQL_ATTR_ROW_OPERATION_PTR:
        put(value, length, width::pointer, 0, stmt->cur_ard->array_status_ptr);
        return CLI_OK;
    case SQL_ATTR_ROW_STATUS_PTR:
        put(value, length, width::pointer, 0, stmt->ird.array_status_ptr);
        return CLI_OK;
    case SQL_ATTR_ROWS_FETCHED_PTR:
        put(value, length, width::pointer, 0, stmt->ird.rows_processed_ptr);
        return CLI_OK;
    case SQL_ATTR_ROW_ARRAY_SIZE:
        put(value, length, width::len, stmt->cur_ard->array_size);
        return CLI_OK;
    // The last rowid and serial can only be read; the setter has no case for them and answers
    // CLI_E_VALUE.
    case SQL_VLM_ATTR_LAST_ROWID:
        put(value, length, width::i32, stmt->rowid);
        return CLI_OK;
    case SQL_VLM_ATTR_LAST_SERIAL:
        put(value, length, width::i32, stmt->serial);
        return CLI_OK;
    case SQL_VLM_ATTR_DEFAULT_UDT_FETCH_TYPE:
        put(value, length, width::i32, stmt->udt_fetch_type);
        return CLI_OK;
    case SQL_VLM_ATTR_ENABLE_INSERT_CURSORS:
        put(value, length, width::i32, stmt->insert_cursors);
        return CLI_OK;
    case SQL_VLM_ATTR_ODBC_TYPES_ONLY:
        put(value, length, width::i32, stmt->odbc_types_only);
        return CLI_OK;
    case SQL_VLM_ATTR_FETCH_BUFFER_SIZE:
        put(value, length, width::i32, stmt->fetch_buffer_size);
        return CLI_OK;
    case SQL_VLM_ATTR_OPTMSG:
        put(value, length, width::i32, stmt->optimize_message);
        return CLI_OK;
    case SQL_VLM_ATTR_LO_AUTOMATIC:
        put(value, length, width::i32, stmt->lo_automatic);
        return CLI_OK;
    case SQL_VLM_ATTR_AUTOFREE:
        put(value, length, width::i32, stmt->autofree);
        return CLI_OK;
    case SQL_VLM_ATTR_DEFERRED_PREPARE:
        put(value, length, width::i32, stmt->deferred_prepare);
        return CLI_OK;
    case SQL_VLM_ATTR_VMB_CHAR_LEN_EXACT:
        put(value, length, width::i32, stmt->exact_char_len);
        return CLI_OK;
    case SQL_VLM_ATTR_ROWS_PER_BUFFER:
        // Needs a known row size, and also keeps zero out of the division below.
        if (stmt->row_size <= 0)
            return cli_post_error(&stmt->h, CLI_E_CURSOR_STATE, warn);
        // Whole rows that fit in 32767 bytes: a row size of 200 gives 163, and one above 32767
        // gives 0. With a size under 4 neither the value nor the length is written, and the call
        // still returns CLI_OK.
        if (size >= 4) {
            put(value, nullptr, width::i32, 32767 / stmt->row_size);
            if (length != nullptr)
                *length = 4;
        }
        return CLI_OK;
    // Gives the descriptor now in force, implicit or explicit. An application that saves the
    // implicit handle can pass it back later to undo an association.
    case SQL_ATTR_APP_ROW_DESC:
        put(value, length, width::pointer, 0, stmt->cur_ard);
        return CLI_OK;
    case SQL_ATTR_APP_PARAM_DESC:
        put(value, length, width::pointer, 0, stmt->cur_apd);
        return CLI_OK;
    case SQL_ATTR_IMP_ROW_DESC:
        put(value, length, width::pointer, 0, &stmt->ird);
        return CLI_OK;
    case SQL_ATTR_IMP_PARAM_DESC:
        put(value, length, width::pointer, 0, &stmt->ipd);
        return CLI_OK;
    case SQL_ATTR_METADATA_ID:
        put(value, length, width::len, stmt->metadata_id);
        return CLI_OK;
    case SQL_ATTR_CURSOR_SCROLLABLE:
        put(value, length, width::i32, stmt->scrollable);
        return CLI_OK;
    default:
        return cli_post_error(&stmt->h, CLI_E_VALUE, warn);
    }
}

namespace {

SQLRETURN stmt_set_entry(SQLHSTMT handle, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length)
{
    int32_t warn = 0;
    // The handle must be entered before anything is read from it. A bad handle gives cli_api_exit
    // a null pointer, as there is no handle to report on; other failures still pass the handle.
    SQLRETURN rc = cli_handle_enter(handle, CLI_STMT, &warn);
    if (rc != CLI_OK)
        return cli_api_exit(rc == CLI_BADHANDLE ? nullptr : static_cast<cli_handle *>(handle), rc, warn);
    auto *stmt = static_cast<cli_stmt *>(handle);
    // Earlier diagnostics go before the worker runs, so those left afterwards belong to this call.
    cli_diag_clear(&stmt->h);
    rc = cli_stmt_set_attr(stmt, attribute, value, length, &warn);
    return cli_api_exit(&stmt->h, rc, warn);
}

// Follows the same sequence as stmt_set_entry: enter, clear diagnostics, run the worker, leave
// through cli_api_exit. The worker itself does none of this, so it can be called from inside other
// API functions.
SQLRETURN stmt_get_entry(SQLHSTMT handle, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER size, SQLINTEGER *length)
{
    int32_t warn = 0;
    SQLRETURN rc = cli_handle_enter(handle, CLI_STMT, &warn);
    if (rc != CLI_OK)
        return cli_api_exit(rc == CLI_BADHANDLE ? nullptr : static_cast<cli_handle *>(handle), rc, warn);
    auto *stmt = static_cast<cli_stmt *>(handle);
    cli_diag_clear(&stmt->h);
    rc = cli_stmt_get_attr(stmt, attribute, value, size, length, &warn);
    return cli_api_exit(&stmt->h, rc, warn);
}

} // namespace

CLI_API SQLRETURN SQLSetStmtAttr(SQLHSTMT handle, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length)
{
    return stmt_set_entry(handle, attribute, value, length);
}

CLI_API SQLRETURN SQLGetStmtAttr(SQLHSTMT handle, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER size,
                                 SQLINTEGER *length)
{
    return stmt_get_entry(handle, attribute, value, size, length);
}

#if defined(CLI_WIDE)
// Shares the narrow entry's path unchanged, since none of the handled attributes carries text that
// would need converting.
CLI_API SQLRETURN SQLSetStmtAttrW(SQLHSTMT handle, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length)
{
    return stmt_set_entry(handle, attribute, value, length);
}

CLI_API SQLRETURN SQLGetStmtAttrW(SQLHSTMT handle, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER size,
                                  SQLINTEGER *length)
{
    return stmt_get_entry(handle, attribute, value, size, length);
}
#endif

// Maps the older three-argument call onto the rowset size and cursor type. The arguments are all
// checked before the first store, so a refusal here leaves both as they were.
CLI_API SQLRETURN SQLSetScrollOptions(SQLHSTMT handle, SQLUSMALLINT concurrency, SQLLEN keyset, SQLUSMALLINT rowset)
{
    int32_t warn = 0;
    SQLRETURN rc = cli_handle_enter(handle, CLI_STMT, &warn);
    if (rc != CLI_OK)
        return cli_api_exit(rc == CLI_BADHANDLE ? nullptr : static_cast<cli_handle *>(handle), rc, warn);
    auto *stmt = static_cast<cli_stmt *>(handle);
    cli_diag_clear(&stmt->h);
    // Once the handle has been entered, failures must also leave through cli_api_exit, so posting
    // and leaving are tied together here.
    auto fail = [&](int32_t n) { return cli_api_exit(&stmt->h, cli_post_error(&stmt->h, n, &warn), warn); };
    if (stmt->h.state >= CLI_STMT_PREPARED_NO_RESULT)
        return fail(CLI_E_STATE);
    // Only read-only concurrency is accepted. The other modes ODBC defines get
    // CLI_E_NOT_SUPPORTED, and numbers outside that range CLI_E_CONCURRENCY.
    if (concurrency != SQL_CONCUR_READ_ONLY)
        return fail(concurrency >= SQL_CONCUR_LOCK && concurrency <= SQL_CONCUR_VALUES ? int32_t{CLI_E_NOT_SUPPORTED}
                                                                                     : CLI_E_CONCURRENCY);
    // A positive keyset is a size in rows, not one of the SQL_SCROLL constants. Keyset 5 with
    // rowset 10 is a rowset size error, as a keyset may not be smaller than its rowset; 50 with 10
    // is well formed but unsupported.
    if (keyset > 0)
        return fail(keyset < static_cast<SQLLEN>(rowset) ? int32_t{CLI_E_ROWSET_SIZE} : int32_t{CLI_E_NOT_SUPPORTED});
    // SQL_SCROLL_DYNAMIC ends up here, along with undefined values of zero or less.
    if (keyset != SQL_SCROLL_FORWARD_ONLY && keyset != SQL_SCROLL_KEYSET_DRIVEN && keyset != SQL_SCROLL_STATIC)
        return fail(CLI_E_NOT_SUPPORTED);
    if (rowset == 0)
        return fail(CLI_E_ROWSET_SIZE);
    // Goes to the field behind SQL_ROWSET_SIZE, not to the array size of the row descriptor.
    stmt->rowset_size = rowset;
    // A keyset-driven request is turned into static before the setter sees it, so it is not
    // reported as changed as long as scrolling is enabled.
    const SQLLEN type = keyset == SQL_SCROLL_FORWARD_ONLY ? SQL_CURSOR_FORWARD_ONLY : SQL_CURSOR_STATIC;
    // Going through the setter applies the state gate and the connection's scrolling switch; with
    // scrolling disabled, static becomes forward-only and is reported as changed.
    rc = cli_stmt_set_attr(stmt, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(type), 0, &warn);
    return cli_api_exit(&stmt->h, rc, warn);
}
