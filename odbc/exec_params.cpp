// The parameters of an execute or open: the checks that every marker has its value (the
// first value waiting for data at execution stops them), the directions that a statement
// allows, each parameter's send conversion, and the SQ_BIND part with the values written by
// those conversions (or, for an insert cursor, packed into its row buffer).
#include "params.h"
#include "session.h"

#include "conv/conv.h"
#include "proto/proto.h"
#include "types/row_layout.h"
#include "types/sqltype.h"

#include <cstdlib>
#include <cstring>

namespace {

bool is_input(const cli_descrec &ipd)
{
    return ipd.param_type == SQL_PARAM_INPUT || ipd.param_type == SQL_PARAM_INPUT_OUTPUT || ipd.param_type == 0;
}

bool is_output(const cli_descrec &ipd)
{
    return ipd.param_type == SQL_PARAM_OUTPUT || ipd.param_type == SQL_PARAM_INPUT_OUTPUT;
}

bool text_or_long(const cli_sqltype *e) { return e != nullptr && (e->char_data != 0 || e->long_data != 0); }

// A length value that no value has: negative and none of NULL, NTS or data at execution.
bool bad_length(const cli_descrec &app)
{
    if (app.octet_length_ptr == nullptr)
        return false;
    const SQLLEN n = *app.octet_length_ptr;
    return n < 0 && n != SQL_NULL_DATA && n != SQL_DATA_AT_EXEC && n != SQL_NTS &&
           n > SQL_LEN_DATA_AT_EXEC_OFFSET;
}

} // namespace

int32_t cli_input_param_count(cli_stmt *stmt)
{
    int32_t n = 0;
    for (int32_t i = 1; i <= stmt->markers && i < stmt->ipd.capacity; ++i) {
        if (is_input(stmt->ipd.recs[i]))
            ++n;
    }
    return n + stmt->sql.pos_value_count;
}

// The most characters a CHAR or VARCHAR parameter holds.
constexpr int32_t PARAM_CHAR_TYPES_MOST = 32767;

SQLRETURN cli_param_conv_setup(cli_stmt *stmt, int32_t n, int32_t *warn)
{
    cli_desc &ipd = stmt->ipd;
    cli_desc *apd = stmt->cur_apd;
    if (n < 1 || n >= ipd.capacity || n > ipd.count || n >= apd->capacity)
        return cli_post_error(&stmt->h, CLI_E_PARAM_NUMBER, warn);
    cli_descrec &impl = ipd.recs[n];
    cli_descrec &app = apd->recs[n];
    int16_t server_type = 0;
    bool lo_value = false;
    const cli_client_func *func = stmt->sql.client_func;
    if (func != nullptr && n <= 9 && func->params[n - 1].direction != 0) {
        // A client function's parameter takes the function's own type and type name.
        const cli_clientfn_param &p = func->params[n - 1];
        std::free(impl.ext_type_name);
        std::free(impl.ext_type_owner);
        impl.ext_type_name = nullptr;
        impl.ext_type_owner = nullptr;
        impl.ext_name_length = 0;
        impl.ext_owner_length = 0;
        if (p.type_name != nullptr) {
            impl.ext_type_name = strdup(p.type_name);
            if (impl.ext_type_name == nullptr)
                return cli_post_error(&stmt->h, CLI_E_MEMORY, warn);
            impl.ext_name_length = static_cast<int16_t>(std::strlen(p.type_name));
        }
        if (cli_sqltype_by_server(stmt, p.server_type, &impl, warn) != CLI_OK)
            return CLI_ERROR;
        server_type = p.server_type;
    } else if (impl.lo_handle != nullptr && stmt->lo_automatic != 0 && (impl.server_type_word & 0xFF) == 41) {
        // A BLOB or CLOB value made into a large object: it travels as the object's handle.
        if (cli_sqltype_by_server(stmt, impl.server_type_word, &impl, warn) != CLI_OK)
            return CLI_ERROR;
        server_type = impl.server_type_word;
        lo_value = true;
    } else if (stmt->insert_cursor_open != 0 && impl.type_entry != nullptr) {
        // An insert cursor's row form: the type set from the insert's column stays.
        server_type = impl.type_entry->server_type;
    } else if (cli_param_server_type(stmt, &server_type, &impl, warn) != CLI_OK) {
        return CLI_ERROR;
    } else if ((server_type == 0 || server_type == 13) && impl.length > PARAM_CHAR_TYPES_MOST) {
        // Text declared longer than CHAR and VARCHAR hold goes as TEXT, the character type
        // that holds it.
        if (cli_sqltype_by_odbc(&stmt->h, SQL_LONGVARCHAR, &impl, warn) != CLI_OK)
            return CLI_ERROR;
        server_type = impl.type_entry->server_type;
    }
    int16_t ctype = app.concise_type;
    if (ctype == SQL_C_DEFAULT) {
        if (cli_default_ctype(&stmt->h, &ctype, impl.concise_type, warn) != CLI_OK)
            return CLI_ERROR;
        app.concise_type = ctype;
        app.type = ctype;
    }
    if (app.octet_length == 0) {
        // A C type of its own size gives that size; text and bytes keep 0 unless the
        // server's type has no size of its own and the value is not NULL.
        const int32_t size = cli_ctype_fixed_size(ctype);
        const bool null = app.indicator_ptr != nullptr && *app.indicator_ptr == SQL_NULL_DATA;
        if (size > 0)
            app.octet_length = size;
        else if (impl.type_entry->octet_length == -1 && !null && !text_or_long(impl.type_entry))
            return cli_post_error(&stmt->h, CLI_E_LENGTH, warn);
    }
    const int32_t code = server_type & 0xFF;
    const bool complex = !lo_value && ((code >= 19 && code <= 23) || code == 40 || code == 41);
    if (complex && (ctype == SQL_C_CHAR || ctype == SQL_VARCHAR || ctype == SQL_LONGVARCHAR)) {
        // Row, collection and user-defined values given as text travel as LVARCHAR.
        impl.return_type = 43;
        impl.length = app.data_ptr != nullptr ? static_cast<int32_t>(std::strlen(static_cast<char *>(app.data_ptr)))
                                              : 0;
    }
    return cli_select_conv(stmt, ctype, server_type, &impl, CLI_CONV_PARAM, warn);
}

SQLRETURN cli_check_params(cli_stmt *stmt, int32_t *warn)
{
    // Values awaited by SQLParamData: the checks ran when the sequence began.
    if (stmt->dae_index != 0)
        return CLI_OK;
    cli_desc *apd = stmt->cur_apd;
    cli_desc &ipd = stmt->ipd;
    const int32_t markers = stmt->markers;
    if ((apd->capacity < markers + 1 && cli_desc_grow(apd, markers, warn) != CLI_OK) ||
        (ipd.capacity < markers + 1 && cli_desc_grow(&ipd, markers, warn) != CLI_OK)) {
        cli_diag_move(&stmt->h, &apd->h);
        cli_diag_move(&stmt->h, &ipd.h);
        return CLI_ERROR;
    }
    if (ipd.count < markers)
        ipd.count = static_cast<int16_t>(markers);
    const bool returns_value = (stmt->sql.call_param_flags & 0x01) != 0;
    const bool procedure = stmt->stmt_type == 56;
    const cli_client_func *func = stmt->sql.client_func;
    for (int32_t i = 1; i <= markers; ++i) {
        cli_descrec &app = apd->recs[i];
        cli_descrec &impl = ipd.recs[i];
        // The value of a returns-value call comes back in parameter 1 only; a procedure's
        // and a client function's values go in only.
        if ((procedure && !returns_value && is_output(impl)) ||
            (func == nullptr && returns_value && i > 1 && is_output(impl)) ||
            (func != nullptr && i <= 9 && impl.param_type != func->params[i - 1].direction))
            return cli_post_error(&stmt->h, CLI_E_PARAM_DIRECTION, warn);
        // A client function's record parameter shorter than its record is refused before
        // anything is read or written.
        if (func != nullptr && i <= 9 && func->params[i - 1].min_length > 0 &&
            app.octet_length < func->params[i - 1].min_length)
            return cli_post_error(&stmt->h, CLI_E_LENGTH, warn);
        cli_descrec_offset_on(apd, &app);
        struct offset_guard {
            cli_descrec *rec;
            ~offset_guard() { cli_descrec_offset_off(rec); }
        } guard{&app};
        const cli_aligned_lengths lengths(&app);
        const bool supplied = cli_param_supplied(&app);
        if (impl.param_type != SQL_PARAM_OUTPUT && !supplied)
            return cli_post_error(&stmt->h, CLI_E_PARAM_MISSING, warn);
        if (supplied && impl.param_type != SQL_PARAM_OUTPUT && cli_param_at_exec(&app)) {
            stmt->dae_index = i;
            stmt->h.state = CLI_STMT_NEED_DATA;
            if (SQLULEN *processed = ipd.rows_processed_ptr; processed != nullptr)
                *processed = static_cast<SQLULEN>(stmt->current_param_row > 0 ? stmt->current_param_row : 1);
            return SQL_NEED_DATA;
        }
        SQLRETURN rc = CLI_OK;
        if (supplied && ((is_input(impl) && impl.param_type != SQL_PARAM_INPUT_OUTPUT && impl.conv_ready == 0) ||
                         impl.param_type == SQL_PARAM_INPUT_OUTPUT))
            rc = cli_param_conv_setup(stmt, i, warn);
        if (rc != CLI_OK)
            return rc;
    }
    return CLI_OK;
}

void cli_param_value_in(cli_descrec *app, cli_param_swap *saved)
{
    saved->data = app->data_ptr;
    saved->octet_length_ptr = app->octet_length_ptr;
    saved->indicator_ptr = app->indicator_ptr;
    saved->indicator = app->value_in_rec == 2 ? SQL_NULL_DATA : 0;
    saved->length = app->piece_length;
    app->data_ptr = app->work;
    app->octet_length_ptr = &saved->length;
    app->indicator_ptr = &saved->indicator;
}

void cli_param_value_out(cli_descrec *app, const cli_param_swap *saved)
{
    app->data_ptr = saved->data;
    app->octet_length_ptr = saved->octet_length_ptr;
    app->indicator_ptr = saved->indicator_ptr;
}

SQLRETURN cli_put_param_values(cli_stmt *stmt, int32_t *warn)
{
    cli_desc *apd = stmt->cur_apd;
    cli_desc &ipd = stmt->ipd;
    const bool packing = stmt->insert_cursor_open != 0 && stmt->buffered_insert != 0;
    for (int32_t i = 1; i <= stmt->markers && i < ipd.capacity && i < apd->capacity; ++i) {
        cli_descrec &impl = ipd.recs[i];
        cli_descrec &app = apd->recs[i];
        if (!is_input(impl))
            continue;
        cli_descrec_offset_on(apd, &app);
        struct offset_guard {
            cli_descrec *rec;
            ~offset_guard() { cli_descrec_offset_off(rec); }
        } guard{&app};
        const cli_aligned_lengths lengths(&app);
        if (bad_length(app)) {
            if (*app.octet_length_ptr != SQL_COLUMN_IGNORE) {
                cli_msg_discard(stmt, warn);
                return cli_post_error(&stmt->h, CLI_E_LENGTH, warn);
            }
        }
        if (packing && cli_insert_param_setup(stmt, i, warn) != CLI_OK)
            return CLI_ERROR;
        if (impl.conv_ready == 0 && cli_param_conv_setup(stmt, i, warn) != CLI_OK)
            return CLI_ERROR;
        // A parameter whose column is ignored goes as NULL.
        SQLLEN null_indicator = SQL_NULL_DATA;
        SQLLEN *indicator = app.indicator_ptr;
        if (app.octet_length_ptr != nullptr && *app.octet_length_ptr == SQL_COLUMN_IGNORE)
            app.indicator_ptr = &null_indicator;
        cli_param_swap swap{};
        const bool in_rec = app.value_in_rec != 0;
        if (in_rec)
            cli_param_value_in(&app, &swap);
        const int32_t start = stmt->insert_pos;
        SQLRETURN rc = impl.conv(stmt, &impl, &app, warn);
        if ((rc == CLI_OK || rc == CLI_INFO) && packing)
            rc = cli_insert_pack_value(stmt, &impl, &app, start, warn);
        if (in_rec)
            cli_param_value_out(&app, &swap);
        app.indicator_ptr = indicator;
        if (rc != CLI_OK && rc != CLI_INFO)
            return CLI_ERROR;
    }
    return CLI_OK;
}

SQLRETURN cli_send_bind(cli_stmt *stmt, int32_t *warn)
{
    if (stmt->markers == 0 && stmt->sql.pos_value_count == 0)
        return CLI_OK;
    if ((stmt->sql.call_param_flags & 0x01) != 0 && stmt->stmt_type == 56 && stmt->markers > 0) {
        // The return value is not sent.
        if (stmt->ipd.capacity < 2 || stmt->ipd.recs[1].param_type != SQL_PARAM_OUTPUT)
            return cli_post_error(&stmt->h, CLI_E_PARAM_DIRECTION, warn);
    }
    const int32_t inputs = cli_input_param_count(stmt);
    if (inputs == 0)
        return CLI_OK;
    cli_msgbuf *buf = stmt->dbc->msgbuf;
    sqli_putshort(SQ_BIND, buf);
    sqli_putshort(inputs, buf);
    if (cli_put_param_values(stmt, warn) != CLI_OK) {
        cli_msg_discard(stmt, warn);
        cli_blob_params_reset(stmt);
        return CLI_ERROR;
    }
    // The TEXT and BYTE values follow their placeholder items.
    return cli_send_blob_params(stmt, warn);
}
