// The parameters of an execute or open: the checks that every marker has its value, the
// directions that a statement allows, and the SQ_BIND part with the values written by each
// parameter's send conversion.
#include "session.h"
#include "stmt.h"

#include "conv/conv.h"
#include "proto/proto.h"
#include "types/sqltype.h"

namespace {

bool is_input(const cli_descrec &ipd)
{
    return ipd.param_type == SQL_PARAM_INPUT || ipd.param_type == SQL_PARAM_INPUT_OUTPUT || ipd.param_type == 0;
}

bool is_output(const cli_descrec &ipd)
{
    return ipd.param_type == SQL_PARAM_OUTPUT || ipd.param_type == SQL_PARAM_INPUT_OUTPUT;
}

// The server type word a parameter is sent as.
int32_t send_type(const cli_descrec &ipd)
{
    return ipd.type_entry != nullptr ? ipd.type_entry->server_type : ipd.server_type_word;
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

SQLRETURN cli_check_params(cli_stmt *stmt, int32_t *warn)
{
    const cli_desc *apd = stmt->cur_apd;
    const cli_desc &ipd = stmt->ipd;
    const bool returns_value = (stmt->sql.call_param_flags & 0x01) != 0;
    const bool procedure = stmt->stmt_type == 56;
    const cli_client_func *func = stmt->sql.client_func;
    for (int32_t i = 1; i <= stmt->markers; ++i) {
        if (i >= ipd.capacity || i >= apd->capacity)
            return cli_post_error(&stmt->h, CLI_E_PARAM_NUMBER, warn);
        const cli_descrec &app = apd->recs[i];
        const cli_descrec &impl = ipd.recs[i];
        if (!cli_param_supplied(&app))
            return cli_post_error(&stmt->h, CLI_E_PARAM_MISSING, warn);
        // The value of a returns-value call comes back in parameter 1 only; a procedure's
        // and a client function's values go in only.
        if ((procedure && !returns_value && is_output(impl)) ||
            (returns_value && i > 1 && is_output(impl)) || (func != nullptr && impl.param_type == SQL_PARAM_OUTPUT))
            return cli_post_error(&stmt->h, CLI_E_PARAM_DIRECTION, warn);
        if (app.octet_length_ptr != nullptr && !cli_param_at_exec(&app) && *app.octet_length_ptr < 0 &&
            *app.octet_length_ptr != SQL_NTS && *app.octet_length_ptr != SQL_NULL_DATA)
            return cli_post_error(&stmt->h, CLI_E_LENGTH, warn);
        // Values in pieces wait for SQLParamData and SQLPutData, which this driver does not
        // take yet.
        if (cli_param_at_exec(&app))
            return cli_post_error(&stmt->h, CLI_E_NOT_SUPPORTED, warn);
    }
    return CLI_OK;
}

SQLRETURN cli_put_param_values(cli_stmt *stmt, int32_t *warn)
{
    cli_desc *apd = stmt->cur_apd;
    cli_desc &ipd = stmt->ipd;
    for (int32_t i = 1; i <= stmt->markers && i < ipd.capacity && i < apd->capacity; ++i) {
        cli_descrec &impl = ipd.recs[i];
        cli_descrec &app = apd->recs[i];
        if (!is_input(impl))
            continue;
        if (impl.conv_ready == 0 &&
            cli_select_conv(stmt, app.concise_type, send_type(impl), &impl, CLI_CONV_PARAM, warn) != CLI_OK)
            return CLI_ERROR;
        if (const SQLRETURN rc = impl.conv(stmt, &impl, &app, warn); rc != CLI_OK && rc != CLI_INFO)
            return CLI_ERROR;
    }
    return CLI_OK;
}

SQLRETURN cli_send_bind(cli_stmt *stmt, int32_t *warn)
{
    const int32_t inputs = cli_input_param_count(stmt);
    if (inputs == 0)
        return CLI_OK;
    cli_msgbuf *buf = stmt->dbc->msgbuf;
    sqli_putshort(SQ_BIND, buf);
    sqli_putshort(inputs, buf);
    if (cli_put_param_values(stmt, warn) != CLI_OK) {
        cli_msg_discard(stmt, warn);
        return CLI_ERROR;
    }
    return CLI_OK;
}
