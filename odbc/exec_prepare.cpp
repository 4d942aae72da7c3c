// Preparing statements: the execute-immediately decision, the prepare request and its
// deferred form, the describe, SQLPrepare's worker and the entry points SQLPrepare and
// SQLPrepareW.
#include "catalog/cat_result.h"
#include "session.h"
#include "sql/sqlxlat.h"
#include "stmt.h"

#include "proto/proto.h"
#include "types/row_layout.h"
#include "util/drv_util.h"
#include "xlat/xlat.h"

#include "core/lvx_env.h"

#include <cstdlib>
#include <cstring>

namespace {

bool lock_taken(plat_mutex *m)
{
    const int rc = plat_mutex_wait(m);
    return rc == PLAT_WAIT_OBJECT_0 || rc == PLAT_WAIT_ABANDONED;
}

int32_t kind_of(const cli_stmt *stmt) { return stmt->sql.xl.kind; }

bool dml_kind(int32_t k) { return k == CLI_KIND_INSERT || k == CLI_KIND_UPDATE || k == CLI_KIND_DELETE; }

// The text of the prepare request: as a plain counted text when the call came in wide (the
// text is in the data source's code set already) or the statement takes its own locale,
// else converted to the data source's code set first.  The conversion buffer is sized to
// the text, so a text of any length the server takes goes whole.
SQLRETURN put_text(cli_stmt *stmt, const char *text, int32_t length, int32_t *warn)
{
    cli_msgbuf *buf = stmt->dbc->msgbuf;
    if (stmt->wide_call != 0 || stmt->own_locale != 0) {
        if (sqli_putstring(text, static_cast<size_t>(length), buf) != 0)
            return cli_post_error(&stmt->h, CLI_E_GENERAL, warn);
        return CLI_OK;
    }
    const int32_t cap = length * 4 + 4;
    char *out = static_cast<char *>(std::malloc(static_cast<size_t>(cap)));
    if (out == nullptr)
        return cli_post_error(&stmt->h, CLI_E_MEMORY, warn);
    int32_t in = length;
    int32_t produced = cap;
    const int32_t rc = cli_narrow_to_dsn(stmt->dbc, text, &in, out, &produced);
    SQLRETURN result = CLI_OK;
    if (rc != 0)
        result = cli_post_server_error(&stmt->h, rc, nullptr, warn);
    else if (produced > CLI_SQL_MAX_TEXT)
        result = cli_post_server_error(&stmt->h, CLI_SRV_TEXT_TOO_LONG, nullptr, warn);
    else if (sqli_putstring(out, static_cast<size_t>(produced), buf) != 0)
        result = cli_post_error(&stmt->h, CLI_E_GENERAL, warn);
    std::free(out);
    return result;
}

// SQ_COMMAND or SQ_PREPARE, the count of markers and positioned values, the text.
SQLRETURN put_prepare(cli_stmt *stmt, int32_t *warn)
{
    cli_msgbuf *buf = stmt->dbc->msgbuf;
    sqli_putshort(stmt->exec_immediate != 0 ? SQ_COMMAND : SQ_PREPARE, buf);
    sqli_putshort(stmt->markers + stmt->sql.pos_value_count, buf);
    return put_text(stmt, stmt->sql.buf, stmt->sql.len, warn);
}

} // namespace

// The application's length words are read byte-wise: rows bound row-wise leave them where
// the application packed them.
bool cli_param_supplied(const cli_descrec *app)
{
    if (app->data_ptr != nullptr)
        return true;
    SQLLEN ind = 0;
    if (app->indicator_ptr != nullptr)
        std::memcpy(&ind, static_cast<const void *>(app->indicator_ptr), sizeof ind);
    if (app->indicator_ptr != nullptr && ind == SQL_NULL_DATA)
        return true;
    return cli_param_at_exec(app);
}

bool cli_param_at_exec(const cli_descrec *app)
{
    if (app->octet_length_ptr == nullptr)
        return false;
    SQLLEN n = 0;
    std::memcpy(&n, static_cast<const void *>(app->octet_length_ptr), sizeof n);
    return n == SQL_DATA_AT_EXEC || n <= SQL_LEN_DATA_AT_EXEC_OFFSET;
}

bool cli_decide_exec_immediate(cli_stmt *stmt)
{
    const int32_t k = kind_of(stmt);
    bool immediate = true;
    if (k == CLI_KIND_SELECT || k == CLI_KIND_OTHER)
        immediate = false;
    else if (dml_kind(k) && stmt->cur_apd->array_size > 1)
        // An array runs one request a row, also when its values come by data at execution:
        // a statement released with its first row could not run the next.
        immediate = false;
    if (immediate && stmt->lo_automatic != 0) {
        // Long values under automatic large objects go into smart large objects between the
        // prepare and the execute: the statement needs both apart.
        const cli_desc *apd = stmt->cur_apd;
        const cli_desc &ipd = stmt->ipd;
        for (int32_t i = 1; i <= stmt->markers && i < apd->capacity && i < ipd.capacity; ++i) {
            const int16_t t = ipd.recs[i].concise_type;
            cli_descrec_offset_on(apd, &apd->recs[i]);
            const bool supplied = cli_param_supplied(&apd->recs[i]);
            cli_descrec_offset_off(&apd->recs[i]);
            // Which marker stands for a BLOB or CLOB the server's description tells: any
            // character or binary value may be one.
            const bool text_or_bytes = t == SQL_LONGVARCHAR || t == SQL_LONGVARBINARY || t == SQL_VARCHAR ||
                                       t == SQL_CHAR || t == SQL_VARBINARY || t == SQL_BINARY ||
                                       t == SQL_WVARCHAR || t == SQL_WLONGVARCHAR || t == SQL_WCHAR || t == -102 ||
                                       t == -103;
            if (supplied && text_or_bytes)
                return false;
        }
    }
    return immediate;
}

SQLRETURN cli_send_prepare(cli_dbc *dbc, cli_stmt *stmt, const char *text, int32_t length, int32_t *markers,
                           int32_t translate, int32_t *warn)
{
    cli_sqltext &st = stmt->sql;
    st.call_param_flags &= 0x02;
    stmt->row_count_valid = 0;
    if (stmt->catalog_kind == 0 && translate != 0) {
        int32_t n = length;
        const SQLRETURN rc = cli_translate_sql(&stmt->h, dbc, stmt, text, &n, warn);
        if (rc != CLI_OK && rc != CLI_INFO)
            return rc;
        *markers = st.xl.marker_count;
    } else {
        st.xl = cli_sqlxlat{};
        st.len = 0;
        st.client_func = nullptr;
        if (cli_sqlbuf_append(&stmt->h, stmt, text, warn) != CLI_OK)
            return CLI_ERROR;
        *markers = 0;
    }
    stmt->kind = st.xl.kind;
    stmt->markers = static_cast<int16_t>(*markers);
    // A DATABASE statement is the engine's own: it never reaches the server.
    if (st.xl.kind == CLI_KIND_DATABASE)
        stmt->stmt_type = CLI_KIND_DATABASE;
    if (st.client_func != nullptr || stmt->stmt_type == CLI_KIND_DATABASE)
        return CLI_OK;
    if (const SQLRETURN rc = cli_autocommit_begin(dbc, stmt, warn); rc != CLI_OK && rc != CLI_INFO)
        return rc;
    if (stmt->direct_exec != 0)
        stmt->exec_immediate = cli_decide_exec_immediate(stmt) ? 1 : 0;
    if (stmt->deferred_prepare != 0)
        return CLI_OK;
    return put_prepare(stmt, warn);
}

SQLRETURN cli_send_deferred_prepare(cli_stmt *stmt, int32_t *warn)
{
    if (stmt->deferred_prepare == 0 || stmt->deferred_sent != 0)
        return CLI_OK;
    if (put_prepare(stmt, warn) != CLI_OK) {
        cli_msg_discard(stmt, warn);
        return CLI_ERROR;
    }
    cli_msgbuf *buf = stmt->dbc->msgbuf;
    sqli_putshort(SQ_NDESC_ID, buf);
    if (kind_of(stmt) == CLI_KIND_SELECT)
        sqli_putshort(SQ_WANTDONE, buf);
    stmt->deferred_sent = 1;
    return CLI_OK;
}

SQLRETURN cli_stmt_prepare_send(cli_stmt *stmt, const char *text, int32_t length, int32_t *warn)
{
    cli_dbc *dbc = stmt->dbc;
    stmt->h.row_count = 0;
    int32_t markers = 0;
    SQLRETURN rc = cli_send_prepare(dbc, stmt, text, length, &markers, 1, warn);
    if (rc != CLI_OK && rc != CLI_INFO) {
        cli_msg_discard(stmt, warn);
        stmt->h.state = CLI_STMT_ALLOCATED;
        return rc;
    }
    if (kind_of(stmt) == CLI_KIND_CREATE_DATABASE && dbc->settings.no_database == 0) {
        cli_msg_discard(stmt, warn);
        stmt->h.state = CLI_STMT_ALLOCATED;
        return cli_post_error_sec(&stmt->h, CLI_E_GENERAL, CLI_E_CREATE_DB_SEC, warn);
    }
    cli_desc &ipd = stmt->ipd;
    if (markers < ipd.count) {
        if (ipd.capacity < markers + 2 && cli_desc_grow(&ipd, markers + 1, warn) != CLI_OK) {
            cli_diag_move(&stmt->h, &ipd.h);
            return CLI_ERROR;
        }
        for (int32_t i = markers + 1; i < ipd.capacity; ++i)
            ipd.recs[i].conv_ready = 0;
    }
    ipd.count = static_cast<int16_t>(markers);
    const cli_sqltext &st = stmt->sql;
    if (st.client_func != nullptr) {
        if (st.client_func->param_count != markers) {
            char text_buf[96];
            std::snprintf(text_buf, sizeof text_buf, "Must specify %d parameters for the given client function.",
                          static_cast<int>(st.client_func->param_count));
            stmt->h.state = CLI_STMT_ALLOCATED;
            return cli_post_error_text(&stmt->h, text_buf, warn);
        }
    } else if (stmt->stmt_type != CLI_KIND_DATABASE) {
        cli_msgbuf *buf = dbc->msgbuf;
        if (stmt->optimize_message != 0 && stmt->exec_immediate != 0) {
            // No describe: the type is the kind the translator found.
            stmt->result_described = 0;
            stmt->stmt_type = static_cast<int16_t>(kind_of(stmt));
        } else if (stmt->deferred_prepare == 0) {
            sqli_putshort(SQ_NDESCRIBE, buf);
        }
        if (stmt->exec_immediate != 0 || stmt->deferred_prepare != 0)
            return rc;
        sqli_putshort(SQ_WANTDONE, buf);
        const SQLRETURN reply = cli_read_reply(&stmt->h, dbc, stmt, buf, 0, warn);
        if (reply != CLI_OK && reply != CLI_INFO) {
            stmt->h.state = CLI_STMT_ALLOCATED;
            return reply;
        }
        if (reply == CLI_INFO)
            rc = CLI_INFO;
    }
    if (stmt->deferred_prepare == 0)
        stmt->h.state = stmt->result_described != 0 ? CLI_STMT_PREPARED_RESULT : CLI_STMT_PREPARED_NO_RESULT;
    return rc;
}

SQLRETURN cli_stmt_prepare(cli_stmt *stmt, const char *text, int32_t length, int32_t *warn)
{
    cli_dbc *dbc = stmt->dbc;
    if (dbc == nullptr || !lock_taken(dbc->h.lock))
        return cli_post_error(&stmt->h, CLI_E_LOCK, warn);
    struct unlock {
        plat_mutex *m;
        ~unlock() { plat_mutex_release(m); }
    } hold{dbc->h.lock};
    cli_gate g = CLI_GATE_OK;
    if (const SQLRETURN rc = cli_stmt_gate(stmt, CLI_CALL_PREPARE, warn, &g); rc != CLI_OK)
        return rc;
    if (text == nullptr)
        return cli_post_error(&stmt->h, CLI_E_NULL_POINTER, warn);
    if (length != SQL_NTS && length <= 0)
        return cli_post_error(&stmt->h, CLI_E_LENGTH, warn);
    if (g == CLI_GATE_CLOSE) {
        if (const SQLRETURN rc = cli_stmt_close_cursor(stmt, warn); rc != CLI_OK && rc != CLI_INFO)
            return rc;
    }
    if (stmt->catalog_call == 0)
        cli_catalog_forget(stmt);
    const int32_t state = stmt->h.state;
    if (state >= CLI_STMT_PREPARED_NO_RESULT && state <= CLI_STMT_EXECUTED && stmt->prepared != 0) {
        // The earlier statement goes: its server statement released, the statement reset.
        (void)cli_stmt_release(stmt, warn);
        stmt->h.state = CLI_STMT_ALLOCATED;
        if (stmt->catalog_kind == 0) {
            for (int32_t i = 0; i < stmt->ird.capacity; ++i)
                stmt->ird.recs[i].conv_ready = 0;
        }
    } else if (stmt->prepared == 0 && stmt->stmt_id >= 0 && stmt->deferred_prepare == 0) {
        (void)cli_stmt_release(stmt, warn);
    }
    stmt->prepared = 0;
    stmt->deferred_sent = 0;
    stmt->optofc_state = 0;
    stmt->stmt_type = -1;
    stmt->result_described = 0;
    const SQLRETURN rc = cli_stmt_prepare_send(stmt, text, length, warn);
    if (rc == CLI_OK || rc == CLI_INFO) {
        stmt->prepared = 1;
        stmt->expects_result = stmt->result_described != 0 || kind_of(stmt) == CLI_KIND_SELECT ? 1 : 0;
    }
    return rc;
}

#if defined(CLI_WIDE)
SQLRETURN cli_stmt_wide_text(cli_stmt *stmt, const SQLWCHAR *text, SQLINTEGER length, char **narrow,
                             int32_t *warn)
{
    cli_dbc *dbc = stmt->dbc;
    *narrow = nullptr;
    if (text != nullptr && (length == SQL_NTS || length > 0)) {
        const int32_t bytes = cli_text_bytes(length, text, stmt->text_marker);
        const int32_t conv = cli_wide_to_dsn_alloc(narrow, bytes * 4 + 4, length, text, dbc, warn);
        if (conv != 0) {
            SQLRETURN rc = CLI_ERROR;
            if (*narrow != nullptr)
                rc = cli_post_error(&stmt->h, -conv, warn);
            else
                cli_diag_move(&stmt->h, &dbc->h);
            std::free(*narrow);
            *narrow = nullptr;
            return rc;
        }
    }
    if (!lock_taken(dbc->h.lock)) {
        std::free(*narrow);
        *narrow = nullptr;
        return cli_post_error(&stmt->h, CLI_E_LOCK, warn);
    }
    return CLI_OK;
}
#endif

// Prepares a statement text (narrow characters, or the data source's code set when the
// wide entry converted it).  0 or 1; -1 with 11066 (no text), 11071 (bad length), 11031
// (a cursor open), 11067 (data at execution pending), or the server's refusal posted.
CLI_API SQLRETURN SQLPrepare(SQLHSTMT handle, SQLCHAR *text, SQLINTEGER length)
{
    int32_t warn = 0;
    SQLRETURN rc = cli_handle_enter(handle, CLI_STMT, &warn);
    if (rc != CLI_OK)
        return cli_api_exit(rc == CLI_BADHANDLE ? nullptr : static_cast<cli_handle *>(handle), rc, warn);
    auto *stmt = static_cast<cli_stmt *>(handle);
    cli_diag_clear(&stmt->h);
    stmt->literal_retry = 0;
    rc = cli_stmt_prepare(stmt, reinterpret_cast<const char *>(text), length, &warn);
    return cli_api_exit(&stmt->h, rc, warn);
}

#if defined(CLI_WIDE)
// SQLPrepare of a wide text (length in characters or SQL_NTS): converted to the data
// source's code set, prepared with the statement's own-locale flag set and the
// connection's database locale current.
CLI_API SQLRETURN SQLPrepareW(SQLHSTMT handle, SQLWCHAR *text, SQLINTEGER length)
{
    int32_t warn = 0;
    SQLRETURN rc = cli_handle_enter(handle, CLI_STMT, &warn);
    if (rc != CLI_OK)
        return cli_api_exit(rc == CLI_BADHANDLE ? nullptr : static_cast<cli_handle *>(handle), rc, warn);
    auto *stmt = static_cast<cli_stmt *>(handle);
    cli_diag_clear(&stmt->h);
    cli_dbc *dbc = stmt->dbc;
    char *narrow = nullptr;
    if (rc = cli_stmt_wide_text(stmt, text, length, &narrow, &warn); rc != CLI_OK)
        return cli_api_exit(&stmt->h, rc, warn);
    const int16_t own_before = stmt->own_locale;
    stmt->own_locale = 1;
    if (dbc->db_lvx != nullptr)
        set_lvx_env(static_cast<lvx_context *>(dbc->db_lvx));
    stmt->literal_retry = 0;
    const char *arg = narrow != nullptr ? narrow : reinterpret_cast<const char *>(text);
    rc = cli_stmt_prepare(stmt, arg, narrow != nullptr ? SQL_NTS : length, &warn);
    stmt->own_locale = own_before;
    cli_use_conn_locale(&stmt->h);
    plat_mutex_release(dbc->h.lock);
    std::free(narrow);
    return cli_api_exit(&stmt->h, rc, warn);
}
#endif
