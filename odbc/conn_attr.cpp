// Connection attributes: SQLSetConnectAttr and SQLGetConnectAttr with their checks, the
// state gates, the attributes set before connecting kept for the connect to apply, the
// translation library and the current catalog.  The wide build answers in the W forms and
// has narrow forms that convert the three text attributes (UTF-8); in the narrow build the
// plain forms are the workers.  Text arrives and leaves through the UTF-16 helpers, and a
// name longer than its field is refused, never cut.
#include "session.h"

#include "connstr.h"
#include "desc.h"
#include "dsn.h"
#include "proto/proto.h"
#include "wide_text.h"
#include "xa_conn.h"
#include "xlat/xlat.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The longest text a field may hold: one less than CLI_PATH_WIDTH, so the terminator still fits.
constexpr int32_t field_units = static_cast<int32_t>(CLI_PATH_WIDTH) - 1;
// The bounds set_fetch_size clamps to; both ends are accepted values.
constexpr int32_t fetch_min = 4096;
constexpr int32_t fetch_max = 32767;

// A value of 0 or 1.
bool flag_value(SQLULEN v) { return v == 0 || v == 1; }

// Decides two things: which attributes cli_dbc_get_attr answers as text, and which ones the narrow
// entry points of the wide build must convert. A new text attribute has to be added here and in
// text_value, whose last branch answers the database for anything it doesn't name.
bool is_text_attr(SQLINTEGER attribute)
{
    return attribute == SQL_ATTR_TRACEFILE || attribute == SQL_ATTR_TRANSLATE_LIB ||
           attribute == SQL_ATTR_CURRENT_CATALOG;
}

// The characters of an attribute's text: SQL_NTS counts to the terminator; the wide forms
// count bytes.  -1 for a negative length other than SQL_NTS.
int32_t text_units(const cli_char *text, SQLINTEGER length)
{
    if (length == SQL_NTS)
        return cli_text_length(text, SQL_NTS);
    if (length < 0)
        return -1;
    // In the wide build 10 bytes are 5 characters; in the narrow build the length is already the
    // count.
    return cli_wide_build ? length / static_cast<SQLINTEGER>(sizeof(cli_char)) : length;
}

// Compares a terminated field with a text of known length, which needs no terminator of its own.
// The lengths are compared first, so memcmp runs only when both sides hold b_len characters.
bool same_text(const cli_char *a, const cli_char *b, int32_t b_len)
{
    return cli_text_length(a, SQL_NTS) == b_len &&
           std::memcmp(a, b, static_cast<size_t>(b_len) * sizeof(cli_char)) == 0;
}

// Walks the children of the connection and stops at the first statement in state 5, 6 or 7.
// Children of other types don't count, whatever their state.
bool cursor_open(cli_dbc *dbc)
{
    for (cli_handle *h = dbc->h.first_child; h != nullptr; h = h->next_sibling) {
        const int32_t s = cli_get_state(h);
        if (h->type == CLI_STMT && (s == 5 || s == 6 || s == 7))
            return true;
    }
    return false;
}

// Moves the session to the database now in the settings: the old session ends (its
// statements kept) and a new one is opened.
SQLRETURN move_session(cli_dbc *dbc, int32_t *warn)
{
    // A close that fails ends the move here, before a new session is tried.
    if (cli_session_close(dbc, 0, 1, warn) != CLI_OK)
        return CLI_ERROR;
    return cli_connect_session(dbc, warn);
}

// Before connecting, the name only goes into the settings. On a live connection the session itself
// moves to the new database, and a move that fails is followed by an attempt to return to the old
// one. A null name is accepted only before connecting, where it empties the database setting.
SQLRETURN set_catalog(cli_dbc *dbc, const cli_char *name, SQLINTEGER length, int32_t *warn)
{
    dbc->catalog_set = 1;
    int32_t n = 0;
    if (name != nullptr) {
        n = text_units(name, length);
        if (n < 0)
            return cli_post_error(&dbc->h, CLI_E_LENGTH, warn);
    }
    cli_connattrs &s = dbc->settings;
    // Checked before the field is cleared, so a name that is too long leaves the database setting
    // as it was.
    if (n > field_units)
        return cli_post_error(&dbc->h, CLI_E_LENGTH, warn);
    // Below state 3 there is no session to move, so storing the name is enough. The keyword is
    // marked as given even for a null name, which makes an empty database a setting of its own.
    if (cli_get_state(&dbc->h) < 3) {
        std::memset(s.database, 0, sizeof s.database);
        if (name != nullptr)
            CLI_SET(s.database, name, n);
        s.present |= CLI_KW_DATABASE;
        return CLI_OK;
    }
    // The move ends the current session, so it is refused while a statement still has a cursor
    // open on it.
    if (cursor_open(dbc))
        return cli_post_error(&dbc->h, CLI_E_CURSOR_STATE, warn);
    if (name == nullptr)
        return cli_post_error(&dbc->h, CLI_E_NULL_OUTPUT, warn);
    // Naming the current database again costs no reconnect.
    if (same_text(s.database, name, n))
        return CLI_OK;
    // The field is overwritten before the move because cli_connect_session takes the database from
    // the settings; the copy is what makes the way back possible.
    std::vector<cli_char> old(s.database, s.database + CLI_PATH_WIDTH);
    std::memset(s.database, 0, sizeof s.database);
    CLI_SET(s.database, name, n);
    if (move_session(dbc, warn) == CLI_OK)
        return CLI_OK;
    // The old database again, so that the connection goes on where it was.
    std::memcpy(s.database, old.data(), sizeof s.database);
    // The way back counts its warnings apart, and the call returns CLI_ERROR even if it succeeds,
    // because the requested database was not reached.
    int32_t ignored = 0;
    // With neither database open there is no session left, so the handle goes back to the
    // allocated state.
    if (cli_connect_session(dbc, &ignored) != CLI_OK)
        cli_set_state(&dbc->h, CLI_DBC_ALLOCATED);
    return CLI_ERROR;
}

// Loads the library under the new name and falls back to the previous one if that fails. The name
// must be in dbc->translate_lib before cli_xlat_load runs, as the call passes it only the
// connection.
SQLRETURN set_translate_lib(cli_dbc *dbc, const cli_char *name, SQLINTEGER length, int32_t *warn)
{
    if (name == nullptr)
        return cli_post_error(&dbc->h, CLI_E_NULL_OUTPUT, warn);
    const int32_t n = text_units(name, length);
    if (n < 0 || n > field_units)
        return cli_post_error(&dbc->h, CLI_E_LENGTH, warn);
    // Naming the library already set returns without loading it again.
    if (same_text(dbc->translate_lib, name, n))
        return CLI_OK;
    std::vector<cli_char> old(dbc->translate_lib, dbc->translate_lib + CLI_PATH_WIDTH);
    std::memset(dbc->translate_lib, 0, sizeof dbc->translate_lib);
    CLI_SET(dbc->translate_lib, name, n);
    // Filled by the load and not used afterwards; the call needs somewhere to put them.
    int32_t client_cs = 0;
    int32_t db_cs = 0;
    const SQLRETURN rc = cli_xlat_load(dbc, &client_cs, &db_cs, 0, warn);
    // CLI_INFO counts as loaded, so a warning doesn't bring the old library back.
    if (rc == CLI_OK || rc == CLI_INFO)
        return rc;
    // The library named before, loaded again: the connection keeps its conversions.
    std::memcpy(dbc->translate_lib, old.data(), sizeof dbc->translate_lib);
    // The outcome of the second load is dropped, so that the caller gets the result of the load
    // that was asked for.
    int32_t ignored = 0;
    (void)cli_xlat_load(dbc, &client_cs, &db_cs, 0, &ignored);
    return rc;
}

// Stores the name in narrow form in both builds, unlike the other two text attributes; text_value
// turns it back when it is read.
SQLRETURN set_trace_file(cli_dbc *dbc, const cli_char *name, SQLINTEGER length, int32_t *warn)
{
    // A null name is accepted and leaves the stored file name alone.
    if (name == nullptr)
        return CLI_OK;
    const int32_t n = text_units(name, length);
    if (n < 0)
        return cli_post_error(&dbc->h, CLI_E_LENGTH, warn);
    // The limit is tested on the converted text, because one wide character can take several bytes
    // and a name that fits in characters may not fit in bytes.
    const std::string text = cli_text_narrow(name, n);
    if (text.size() > static_cast<size_t>(field_units))
        return cli_post_error(&dbc->h, CLI_E_LENGTH, warn);
    // The copy below brings no terminator; the cleared field supplies it, and nothing of a longer
    // earlier name is left behind.
    std::memset(dbc->trace_file, 0, sizeof dbc->trace_file);
    std::memcpy(dbc->trace_file, text.data(), text.size());
    return CLI_OK;
}

// A flag kept in the settings record with its keyword marked as given.
SQLRETURN set_setting(cli_dbc *dbc, int16_t *field, uint32_t bit, SQLULEN v, int32_t *warn)
{
    // A value other than 0 or 1 changes neither the field nor the mark.
    if (!flag_value(v))
        return cli_post_error(&dbc->h, CLI_E_NULL_POINTER, warn);
    *field = static_cast<int16_t>(v);
    dbc->settings.present |= bit;
    return CLI_OK;
}

// The counterpart of set_setting for flags kept on the connection itself, which have no keyword to
// mark.
SQLRETURN set_flag(cli_dbc *dbc, int16_t *field, SQLULEN v, int32_t *warn)
{
    if (!flag_value(v))
        return cli_post_error(&dbc->h, CLI_E_NULL_POINTER, warn);
    *field = static_cast<int16_t>(v);
    return CLI_OK;
}

// Before connecting the change is deferred; afterwards it takes effect at once, with an open
// transaction committed first when autocommit is turned on.
SQLRETURN set_autocommit(cli_dbc *dbc, SQLULEN v, int32_t *warn)
{
    if (!flag_value(v))
        return cli_post_error(&dbc->h, CLI_E_NULL_POINTER, warn);
    // Comes before the commit below, so asking for the mode already in force never ends a
    // transaction.
    if (static_cast<int32_t>(v) == dbc->autocommit)
        return CLI_OK;
    if (cli_get_state(&dbc->h) < 3)
        return cli_dbc_defer_attr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(v), warn);
    // Work done under manual commit is committed before the mode changes. If the commit fails, its
    // result is returned and the connection stays in manual commit with dbc->autocommit unchanged.
    if (v == SQL_AUTOCOMMIT_ON && dbc->tx_open != 0) {
        if (const SQLRETURN rc = cli_tx_commit(dbc, nullptr, warn); rc != CLI_OK && rc != CLI_INFO)
            return rc;
    }
    // A database without transactions has no manual commit to offer, so the mode is left as it is
    // and the caller is told through the posted condition.
    if (dbc->db_has_transactions == 0)
        return cli_post_error_sec(&dbc->h, CLI_E_OPTION_CHANGED, CLI_E_NO_TX_SEC, warn);
    dbc->autocommit = static_cast<int32_t>(v);
    return CLI_OK;
}

// The isolation statement of a level, run on a database that has isolation levels.
SQLRETURN isolation_statement(cli_dbc *dbc, const char *text, int32_t *warn)
{
    return cli_exec_immediate(&dbc->h, dbc, text, warn);
}

// Checks the level, then defers it, accepts it without effect or sends the matching statement,
// depending on the state and the database.
SQLRETURN set_isolation(cli_dbc *dbc, SQLULEN v, int32_t *warn)
{
    // Refused with its own condition, as a known ODBC level that isn't offered; the test after it
    // catches values that are no single level, such as two levels combined.
    if (v == SQL_TXN_REPEATABLE_READ)
        return cli_post_error(&dbc->h, CLI_E_NOT_SUPPORTED, warn);
    if (v != SQL_TXN_READ_UNCOMMITTED && v != SQL_TXN_READ_COMMITTED && v != SQL_TXN_SERIALIZABLE)
        return cli_post_error(&dbc->h, CLI_E_VALUE, warn);
    if (cli_get_state(&dbc->h) < 3)
        return cli_dbc_defer_attr(dbc, SQL_ATTR_TXN_ISOLATION, reinterpret_cast<SQLPOINTER>(v), warn);
    // With no isolation levels on the database the request succeeds, but dbc->isolation keeps its
    // value, and that is what a later read returns.
    if (dbc->db_full_engine == 0)
        return CLI_OK;
    // The server's names differ from ODBC's: SQL_TXN_SERIALIZABLE is sent as REPEATABLE READ,
    // although the ODBC level called repeatable read was refused above.
    const char *text = v == SQL_TXN_READ_UNCOMMITTED ? " SET ISOLATION TO DIRTY READ"
                       : v == SQL_TXN_READ_COMMITTED ? " SET ISOLATION TO COMMITTED READ"
                                                     : " SET ISOLATION TO REPEATABLE READ";
    const SQLRETURN rc = isolation_statement(dbc, text, warn);
    // Recorded only once the statement has succeeded, so the stored level doesn't run ahead of the
    // session.
    if (rc == CLI_OK || rc == CLI_INFO)
        dbc->isolation = static_cast<int32_t>(v);
    return rc;
}

// Follows the same path as set_isolation, but keeps its value in a field of its own and leaves
// dbc->isolation untouched.
SQLRETURN set_cursor_stability(cli_dbc *dbc, SQLULEN v, int32_t *warn)
{
    if (cli_get_state(&dbc->h) < 3)
        return cli_dbc_defer_attr(dbc, CLI_ATTR_CURSOR_STABILITY, reinterpret_cast<SQLPOINTER>(v), warn);
    // Zero only clears the field; no statement is sent.
    if (v == 0) {
        dbc->cursor_stability = 0;
        return CLI_OK;
    }
    if (dbc->db_full_engine == 0)
        return CLI_OK;
    const SQLRETURN rc = isolation_statement(dbc, " SET ISOLATION TO CURSOR STABILITY", warn);
    if (rc == CLI_OK || rc == CLI_INFO)
        dbc->cursor_stability = static_cast<int32_t>(v);
    return rc;
}

SQLRETURN set_fetch_size(cli_dbc *dbc, SQLLEN v, int32_t *warn)
{
    cli_connattrs &s = dbc->settings;
    // A value out of range is replaced by the nearest bound and the caller is told: 1000 becomes
    // 4096 and 40000 becomes 32767. The parameter is signed, so -1 also becomes 4096 instead of
    // wrapping to a huge size.
    if (v < fetch_min || v > fetch_max) {
        s.fetch_buffer_size = v < fetch_min ? fetch_min : fetch_max;
        return cli_post_error(&dbc->h, CLI_E_OPTION_CHANGED, warn);
    }
    s.fetch_buffer_size = static_cast<int32_t>(v);
    s.present |= CLI_KW_FETCHBUFFERSIZE;
    return CLI_OK;
}

SQLRETURN set_types_only(cli_dbc *dbc, SQLULEN v, int32_t *warn)
{
    if (!flag_value(v))
        return cli_post_error(&dbc->h, CLI_E_NULL_POINTER, warn);
    // On a live connection, turning this on requires lo_automatic to be set already, so the order
    // of the two calls matters. Turning it off is not restricted.
    if (cli_get_state(&dbc->h) >= CLI_DBC_CONNECTED && v == 1 && dbc->lo_automatic == 0)
        return cli_post_error_sec(&dbc->h, CLI_E_LOCK, CLI_E_TYPES_ONLY_SEC, warn);
    dbc->settings.odbc_types_only = static_cast<int32_t>(v);
    dbc->settings.present |= CLI_KW_ODBCTYPESONLY;
    // A live connection has to be brought in line with the new setting now; before connecting,
    // storing it is enough.
    if (cli_get_state(&dbc->h) >= CLI_DBC_CONNECTED)
        cli_apply_odbc_types_only(dbc);
    return CLI_OK;
}

} // namespace

// Puts the value at the head of dbc->pending for the connect to apply. The value is kept as
// passed, with nothing copied from behind it; the setters here defer only integers carried in the
// pointer, so no caller memory has to outlive the call.
SQLRETURN cli_dbc_defer_attr(cli_dbc *dbc, SQLINTEGER attribute, SQLPOINTER value, int32_t *warn)
{
    // The entry comes from calloc, so it must be released with std::free.
    auto *p = static_cast<cli_pending_attr *>(std::calloc(1, sizeof(cli_pending_attr)));
    if (p == nullptr)
        return cli_post_error(&dbc->h, CLI_E_MEMORY, warn);
    p->attribute = attribute;
    p->value = value;
    p->next = dbc->pending;
    dbc->pending = p;
    return CLI_OK;
}

// Clears old diagnostics, applies the gates that depend on the connection state, then hands the
// value to the setter of its attribute. It expects the handle to have been entered already, as
// set_entry does.
SQLRETURN cli_dbc_set_attr_worker(cli_dbc *dbc, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length,
                                  int32_t *warn)
{
    cli_diag_clear(&dbc->h);
    const int32_t state = cli_get_state(&dbc->h);
    // Translation can be set only once the handle has left the allocated state; cli_dbc_get_attr
    // has the same gate.
    if (state == CLI_DBC_ALLOCATED && (attribute == SQL_ATTR_TRANSLATE_LIB || attribute == SQL_ATTR_TRANSLATE_OPTION))
        return cli_post_error(&dbc->h, CLI_E_NOT_OPEN, warn);
    // These two can be chosen only before the connection is made.
    if (state >= CLI_DBC_CONNECTED && (attribute == SQL_ATTR_ODBC_CURSORS || attribute == CLI_ATTR_OPTOFC))
        return cli_post_error(&dbc->h, CLI_E_CONNECTED, warn);
    // The level may not change in the middle of a transaction under manual commit; the caller has
    // to end it first.
    if (state == CLI_DBC_TX_BEGUN && attribute == SQL_ATTR_TXN_ISOLATION && dbc->autocommit == SQL_AUTOCOMMIT_OFF &&
        dbc->db_has_transactions != 0)
        return cli_post_error(&dbc->h, CLI_E_TX_STATE, warn);
    // The argument is either an integer carried in a pointer or a real address, depending on the
    // attribute. All three views are made here, but the text one may be read only for the text
    // attributes.
    const auto v = reinterpret_cast<SQLULEN>(value);
    const auto sv = static_cast<SQLLEN>(v);
    const auto *text = static_cast<const cli_char *>(value);
    cli_connattrs &s = dbc->settings;
    switch (attribute) {
    case SQL_ATTR_ACCESS_MODE:
        if (!flag_value(v))
            return cli_post_error(&dbc->h, CLI_E_ATTR_VALUE, warn);
        dbc->access_mode = static_cast<int32_t>(v);
        return CLI_OK;
    case SQL_ATTR_AUTOCOMMIT:
        return set_autocommit(dbc, v, warn);
    case SQL_ATTR_LOGIN_TIMEOUT:
    case SQL_ATTR_PACKET_SIZE:
    case SQL_ATTR_CONNECTION_TIMEOUT:
        return cli_post_error(&dbc->h, CLI_E_NOT_SUPPORTED, warn);
    case SQL_ATTR_TRACE:
        if (!flag_value(v))
            return cli_post_error(&dbc->h, CLI_E_NULL_POINTER, warn);
        dbc->trace = static_cast<int32_t>(v);
        return CLI_OK;
    case SQL_ATTR_TRACEFILE:
        return set_trace_file(dbc, text, length, warn);
    case SQL_ATTR_TRANSLATE_LIB:
        return set_translate_lib(dbc, text, length, warn);
    case SQL_ATTR_TRANSLATE_OPTION:
        if (static_cast<int32_t>(v) == dbc->translate_option)
            return CLI_OK;
        // The translation side must accept the option before it is stored; otherwise the old value
        // remains the one reported and compared.
        if (const SQLRETURN rc = cli_xlat_option(dbc, static_cast<int32_t>(v), warn); rc != CLI_OK)
            return rc;
        dbc->translate_option = static_cast<int32_t>(v);
        return CLI_OK;
    case SQL_ATTR_TXN_ISOLATION:
        return set_isolation(dbc, v, warn);
    case SQL_ATTR_CURRENT_CATALOG:
        return set_catalog(dbc, text, length, warn);
    case SQL_ATTR_ODBC_CURSORS:
        // The ODBC values run from 0 to 2, and the comparison is unsigned, so a negative number is
        // refused as well.
        if (v > SQL_CUR_USE_DRIVER)
            return cli_post_error(&dbc->h, CLI_E_NOT_SUPPORTED, warn);
        dbc->odbc_cursors = static_cast<int32_t>(v);
        return CLI_OK;
    case SQL_ATTR_QUIET_MODE:
        // A window handle kept as a plain number, at full pointer width.
        dbc->quiet_window = v;
        return CLI_OK;
    case CLI_ATTR_CURSOR_STABILITY:
        return set_cursor_stability(dbc, v, warn);
    // Accepted so that applications setting it go on; nothing is stored.
    case CLI_ATTR_IGNORED:
        return CLI_OK;
    case SQL_ATTR_ENLIST_IN_DTC:
    case SQL_ATTR_ENLIST_IN_XA:
        // The value goes on uninterpreted, together with the length.
        return cli_dtc_enlist_attr(dbc, warn, value, length);
    case CLI_ATTR_LONG_IDENTIFIERS:
        return set_flag(dbc, &dbc->long_identifiers, v, warn);
    case CLI_ATTR_KEEP_VARCHAR_BLANKS:
        return set_flag(dbc, &dbc->keep_varchar_blanks, v, warn);
    case CLI_ATTR_DEFAULT_UDT_FETCH_TYPE:
        // Character and binary are the two C types this can be fetched as; anything else leaves
        // the field alone.
        if (sv != SQL_C_CHAR && sv != SQL_C_BINARY)
            return cli_post_error(&dbc->h, CLI_E_NULL_POINTER, warn);
        dbc->udt_fetch_type = static_cast<int16_t>(sv);
        return CLI_OK;
    case CLI_ATTR_ENABLE_SCROLL_CURSORS:
        return set_setting(dbc, &s.scrollable_cursors, CLI_KW_SCROLLABLE, v, warn);
    case CLI_ATTR_ENABLE_INSERT_CURSORS:
        return set_setting(dbc, &s.insert_cursors, CLI_KW_INSERTCURSORS, v, warn);
    case CLI_ATTR_OPTIMIZE_AUTOCOMMIT:
        return set_setting(dbc, &s.optimize_autocommit, CLI_KW_AUTOCOMMIT_OPT, v, warn);
    case CLI_ATTR_ODBC_TYPES_ONLY:
        return set_types_only(dbc, v, warn);
    case CLI_ATTR_FETCH_BUFFER_SIZE:
        // Passed as the signed view, which the range check relies on for negative sizes.
        return set_fetch_size(dbc, sv, warn);
    case CLI_ATTR_OPTOFC:
        return set_setting(dbc, &s.optofc, CLI_KW_OPTOFC, v, warn);
    case CLI_ATTR_REPORT_KEYSET_CURSORS:
        return set_setting(dbc, &s.report_keyset_cursors, CLI_KW_REPORTKEYSET, v, warn);
    case CLI_ATTR_LO_AUTOMATIC:
        return set_flag(dbc, &dbc->lo_automatic, v, warn);
    case CLI_ATTR_AUTOFREE:
        return set_flag(dbc, &dbc->autofree, v, warn);
    case CLI_ATTR_DEFERRED_PREPARE:
        return set_flag(dbc, &dbc->deferred_prepare, v, warn);
    case SQL_ATTR_AUTO_IPD:
        dbc->auto_ipd = static_cast<int16_t>(v);
        return CLI_OK;
    case SQL_ATTR_METADATA_ID:
        if (!flag_value(v))
            return cli_post_error(&dbc->h, CLI_E_NULL_POINTER, warn);
        dbc->metadata_id = static_cast<int32_t>(v);
        return CLI_OK;
    default:
        return cli_post_error(&dbc->h, CLI_E_UNKNOWN_ATTR, warn);
    }
}

namespace {

// Integer answers of the attributes; false for the identifiers that have none.
bool integer_value(const cli_dbc *dbc, SQLINTEGER attribute, SQLULEN *out)
{
    const cli_connattrs &s = dbc->settings;
    switch (attribute) {
    case SQL_ATTR_ACCESS_MODE: *out = static_cast<SQLULEN>(dbc->access_mode); return true;
    case SQL_ATTR_AUTOCOMMIT: *out = static_cast<SQLULEN>(dbc->autocommit); return true;
    case SQL_ATTR_TRACE: *out = static_cast<SQLULEN>(dbc->trace); return true;
    case SQL_ATTR_TRANSLATE_OPTION: *out = static_cast<SQLULEN>(dbc->translate_option); return true;
    case SQL_ATTR_TXN_ISOLATION: *out = static_cast<SQLULEN>(dbc->isolation); return true;
    case SQL_ATTR_ODBC_CURSORS: *out = static_cast<SQLULEN>(dbc->odbc_cursors); return true;
    case SQL_ATTR_QUIET_MODE: *out = dbc->quiet_window; return true;
    case CLI_ATTR_CURSOR_STABILITY: *out = static_cast<SQLULEN>(dbc->cursor_stability); return true;
    // Enlistment is not reported back; the answer is 0 whatever was set.
    case SQL_ATTR_ENLIST_IN_DTC: *out = 0; return true;
    case CLI_ATTR_LONG_IDENTIFIERS: *out = static_cast<SQLULEN>(static_cast<SQLLEN>(dbc->long_identifiers)); return true;
    case CLI_ATTR_KEEP_VARCHAR_BLANKS: *out = dbc->keep_varchar_blanks == 1 ? 1 : 0; return true;
    // Anything other than SQL_C_CHAR in the field, including one never set, is reported as
    // SQL_C_BINARY.
    case CLI_ATTR_DEFAULT_UDT_FETCH_TYPE:
        *out = static_cast<SQLULEN>(static_cast<SQLLEN>(dbc->udt_fetch_type == SQL_C_CHAR ? SQL_C_CHAR : SQL_C_BINARY));
        return true;
    case CLI_ATTR_ENABLE_SCROLL_CURSORS: *out = static_cast<SQLULEN>(s.scrollable_cursors); return true;
    case CLI_ATTR_ENABLE_INSERT_CURSORS: *out = static_cast<SQLULEN>(s.insert_cursors); return true;
    case CLI_ATTR_OPTIMIZE_AUTOCOMMIT: *out = static_cast<SQLULEN>(s.optimize_autocommit); return true;
    case CLI_ATTR_ODBC_TYPES_ONLY: *out = static_cast<SQLULEN>(s.odbc_types_only); return true;
    case CLI_ATTR_FETCH_BUFFER_SIZE: *out = static_cast<SQLULEN>(s.fetch_buffer_size); return true;
    case CLI_ATTR_OPTOFC: *out = static_cast<SQLULEN>(s.optofc); return true;
    case CLI_ATTR_REPORT_KEYSET_CURSORS: *out = static_cast<SQLULEN>(s.report_keyset_cursors); return true;
    case CLI_ATTR_LO_AUTOMATIC: *out = static_cast<SQLULEN>(dbc->lo_automatic); return true;
    case CLI_ATTR_AUTOFREE: *out = static_cast<SQLULEN>(dbc->autofree); return true;
    case CLI_ATTR_DEFERRED_PREPARE: *out = static_cast<SQLULEN>(dbc->deferred_prepare); return true;
    case SQL_ATTR_METADATA_ID: *out = static_cast<SQLULEN>(dbc->metadata_id); return true;
    default: return false;
    }
}

// The text of a text attribute, as the build holds texts.
std::vector<cli_char> text_value(const cli_dbc *dbc, SQLINTEGER attribute)
{
    std::vector<cli_char> out(CLI_PATH_WIDTH, 0);
    // The trace file is held narrow and needs converting; the other two are already in the build's
    // own characters and are copied whole.
    if (attribute == SQL_ATTR_TRACEFILE)
        cli_text_from_narrow(out.data(), out.size(), dbc->trace_file);
    else if (attribute == SQL_ATTR_TRANSLATE_LIB)
        std::memcpy(out.data(), dbc->translate_lib, sizeof dbc->translate_lib);
    else
        std::memcpy(out.data(), dbc->settings.database, sizeof dbc->settings.database);
    // Ensures a terminator even if the copied field filled the buffer.
    out.back() = 0;
    return out;
}

} // namespace

// Text attributes are copied out with their length. Integer attributes are written through value
// alone, so *length is left untouched for them.
SQLRETURN cli_dbc_get_attr(cli_dbc *dbc, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER size, SQLINTEGER *length,
                           int32_t *warn)
{
    cli_diag_clear(&dbc->h);
    if (cli_get_state(&dbc->h) == CLI_DBC_ALLOCATED &&
        (attribute == SQL_ATTR_TRANSLATE_LIB || attribute == SQL_ATTR_TRANSLATE_OPTION))
        return cli_post_error(&dbc->h, CLI_E_NOT_OPEN, warn);
    switch (attribute) {
    case SQL_ATTR_LOGIN_TIMEOUT:
    case SQL_ATTR_PACKET_SIZE:
    case SQL_ATTR_CONNECTION_TIMEOUT:
        return cli_post_error(&dbc->h, CLI_E_NOT_SUPPORTED, warn);
    // Success with nothing written: neither value nor *length is touched.
    case CLI_ATTR_IGNORED:
    case SQL_ATTR_ENLIST_IN_XA:
        return CLI_OK;
    default:
        break;
    }
    if (is_text_attr(attribute)) {
        const std::vector<cli_char> text = text_value(dbc, attribute);
        int32_t len = 0;
#if defined(CLI_WIDE)
        // ODBC gives the size in bytes while the helper counts characters: 20 bytes become 10, and
        // a length of 5 goes back as 10. A negative size is passed as it is, because halving -1
        // would give 0 and hide it.
        const SQLRETURN rc = cli_copy_wstr_out(&dbc->h, text.data(), static_cast<SQLWCHAR *>(value),
                                               size < 0 ? size : size / 2, &len, warn);
        len *= 2;
#else
        const SQLRETURN rc = cli_copy_str_out(&dbc->h, reinterpret_cast<const char *>(text.data()),
                                              static_cast<char *>(value), size, &len, warn);
#endif
        // Also written when the text was cut, so the caller can learn the size it needs; after an
        // error it is left alone.
        if (length != nullptr && rc != CLI_ERROR)
            *length = len;
        return rc;
    }
    SQLULEN v = 0;
    if (!integer_value(dbc, attribute, &v))
        return cli_post_error(&dbc->h, CLI_E_UNKNOWN_ATTR, warn);
    // A null value still tells a known attribute from an unknown one, as the lookup comes first.
    if (value == nullptr)
        return CLI_OK;
    // The window handle needs full pointer width. The others are 32-bit integers in ODBC, and
    // writing more would run over the caller's variable.
    if (attribute == SQL_ATTR_QUIET_MODE)
        *static_cast<SQLULEN *>(value) = v;
    else
        *static_cast<SQLUINTEGER *>(value) = static_cast<SQLUINTEGER>(v);
    return CLI_OK;
}

namespace {

// The worker the connect applies the deferred attributes through.
const bool worker_set = [] {
    // Done by the initialiser of a constant, so the pointer is filled during static initialisation
    // and no set-up call is needed.
    cli_dbc_set_attr = cli_dbc_set_attr_worker;
    return true;
}();

SQLRETURN set_entry(SQLHDBC handle, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length)
{
    int32_t warn = 0;
    // Both entry points follow this frame: enter the handle, work, and leave through cli_api_exit
    // on every path, failures included. For CLI_BADHANDLE the exit gets null, since the pointer
    // can't be taken for one of the driver's handles.
    SQLRETURN rc = cli_handle_enter(handle, CLI_DBC, &warn);
    if (rc != CLI_OK)
        return cli_api_exit(rc == CLI_BADHANDLE ? nullptr : static_cast<cli_handle *>(handle), rc, warn);
    auto *dbc = static_cast<cli_dbc *>(handle);
    cli_locale_first_context(dbc);
    rc = cli_dbc_set_attr_worker(dbc, attribute, value, length, &warn);
    return cli_api_exit(&dbc->h, rc, warn);
}

SQLRETURN get_entry(SQLHDBC handle, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER size, SQLINTEGER *length)
{
    int32_t warn = 0;
    SQLRETURN rc = cli_handle_enter(handle, CLI_DBC, &warn);
    if (rc != CLI_OK)
        return cli_api_exit(rc == CLI_BADHANDLE ? nullptr : static_cast<cli_handle *>(handle), rc, warn);
    auto *dbc = static_cast<cli_dbc *>(handle);
    rc = cli_dbc_get_attr(dbc, attribute, value, size, length, &warn);
    return cli_api_exit(&dbc->h, rc, warn);
}

#if defined(CLI_WIDE)
void wipe(std::string &s)
{
    // Through a volatile pointer the stores must be carried out, even though the string isn't read
    // again.
    volatile char *p = s.data();
    for (size_t i = 0; i < s.size(); ++i)
        p[i] = 0;
}

// A bad length of a narrow text attribute, told on the connection.
SQLRETURN length_refused(SQLHDBC handle)
{
    int32_t warn = 0;
    SQLRETURN rc = cli_handle_enter(handle, CLI_DBC, &warn);
    if (rc != CLI_OK)
        return cli_api_exit(rc == CLI_BADHANDLE ? nullptr : static_cast<cli_handle *>(handle), rc, warn);
    auto *dbc = static_cast<cli_dbc *>(handle);
    // The refusal happens before set_entry would be reached, so the old diagnostics are cleared
    // here, as the worker does for other calls.
    cli_diag_clear(&dbc->h);
    rc = cli_post_error(&dbc->h, CLI_E_LENGTH, &warn);
    return cli_api_exit(&dbc->h, rc, warn);
}
#endif

} // namespace

#if defined(CLI_WIDE)

CLI_API SQLRETURN SQLSetConnectAttrW(SQLHDBC dbc, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length)
{
    return set_entry(dbc, attribute, value, length);
}

CLI_API SQLRETURN SQLGetConnectAttrW(SQLHDBC dbc, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER size,
                                     SQLINTEGER *length)
{
    return get_entry(dbc, attribute, value, size, length);
}

// Converts a text value to UTF-16 and then takes the same path as the wide form; integer
// attributes go straight through.
CLI_API SQLRETURN SQLSetConnectAttr(SQLHDBC dbc, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length)
{
    // A null text is not converted, because each text setter has its own answer to null.
    if (!is_text_attr(attribute) || value == nullptr)
        return set_entry(dbc, attribute, value, length);
    // Must come before the cast to size_t below, which would turn a negative length into an
    // enormous one.
    if (length < 0 && length != SQL_NTS)
        return length_refused(dbc);
    const char *text = static_cast<const char *>(value);
    const size_t n = length == SQL_NTS ? std::strlen(text) : static_cast<size_t>(length);
    // A text given by length may lack a terminator; the copy adds one for the conversion.
    std::string copy(text, n);
    // UTF-8 never needs more UTF-16 units than it has bytes, so n units and a terminator are
    // enough: the 2 bytes of "é" become 1 unit, and 4 bytes outside the basic plane become 2.
    std::vector<SQLWCHAR> wide(n + 1, 0);
    cli_utf8_to_utf16(copy.c_str(), wide.data(), wide.size(), nullptr, true);
    wipe(copy);
    return set_entry(dbc, attribute, wide.data(), SQL_NTS);
}

CLI_API SQLRETURN SQLGetConnectAttr(SQLHDBC handle, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER size,
                                    SQLINTEGER *length)
{
    if (!is_text_attr(attribute) || size < 0)
        return get_entry(handle, attribute, value, size, length);
    int32_t warn = 0;
    SQLRETURN rc = cli_handle_enter(handle, CLI_DBC, &warn);
    if (rc != CLI_OK)
        return cli_api_exit(rc == CLI_BADHANDLE ? nullptr : static_cast<cli_handle *>(handle), rc, warn);
    auto *dbc = static_cast<cli_dbc *>(handle);
    // The wide text whole, then as UTF-8 into the caller's buffer, cut at its last byte.
    std::vector<SQLWCHAR> wide(CLI_PATH_WIDTH + 1, 0);
    SQLINTEGER wide_len = 0;
    // The size is given in bytes, as the wide form expects, and covers the longest field, so any
    // cutting is left to the UTF-8 step.
    rc = cli_dbc_get_attr(dbc, attribute, wide.data(), static_cast<SQLINTEGER>(wide.size() * sizeof(SQLWCHAR)),
                          &wide_len, &warn);
    if (rc != CLI_ERROR) {
        std::string text;
        cli_utf16_to_utf8(wide.data(), SQL_NTS, text, true);
        // The full length in bytes without the terminator, reported even when the text is cut or
        // no buffer was given.
        if (length != nullptr)
            *length = static_cast<SQLINTEGER>(text.size());
        char *out = static_cast<char *>(value);
        // Strictly less, as the terminator needs a byte too: 9 bytes fit a buffer of 10, but with
        // 10 bytes the first 9 are copied, a NUL follows, and the cut is posted.
        if (out != nullptr && text.size() < static_cast<size_t>(size)) {
            std::memcpy(out, text.c_str(), text.size() + 1);
        } else if (out != nullptr) {
            // With a size of 0 there is no room even for the terminator, so nothing is written,
            // but the cut is still posted.
            if (size > 0) {
                std::memcpy(out, text.data(), static_cast<size_t>(size) - 1);
                out[size - 1] = 0;
            }
            rc = cli_post_error(&dbc->h, CLI_E_TEXT_CUT, &warn);
        }
    }
    return cli_api_exit(&dbc->h, rc, warn);
}

#else

// Nothing to convert in this build: the length of a text already counts its characters.
CLI_API SQLRETURN SQLSetConnectAttr(SQLHDBC dbc, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length)
{
    return set_entry(dbc, attribute, value, length);
}

// Sizes and lengths pass through unscaled here, as one character is one byte.
CLI_API SQLRETURN SQLGetConnectAttr(SQLHDBC dbc, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER size,
                                    SQLINTEGER *length)
{
    return get_entry(dbc, attribute, value, size, length);
}

#endif
