// Parameter conversions of text into the character server types (CHAR, VARCHAR, NCHAR and
// NVARCHAR): the application's text as it is, wide text first in the data source's code
// set, a NULL as the type's NULL item, and a value given by data at execution from its
// spool file.
#include "conv/conv_routines.h"

#include "conv/pconv_steps.h"
#include "conv/values.h"
#include "proto/proto.h"
#include "wide_text.h"
#include "xlat/xlat.h"

#include <cstdlib>
#include <cstring>

namespace {

bool pc_null(const cli_descrec *app)
{
    return (app->indicator_ptr != nullptr && *app->indicator_ptr == SQL_NULL_DATA) ||
           (app->octet_length_ptr != nullptr && *app->octet_length_ptr == SQL_NULL_DATA);
}

SQLRETURN pc_done(cli_stmt *stmt, SQLRETURN rc, int32_t *warn)
{
    if (rc != CLI_OK && rc != CLI_INFO) {
        cli_msg_discard(stmt, warn);
        return CLI_ERROR;
    }
    return CLI_OK;
}

// Text longer than the parameter's column size (when one is given) is cut to it: warning
// 11003 under ODBC 2 behaviour, error 11023 under ODBC 3.  `units` counts bytes, or 16-bit
// units of wide text (a surrogate pair kept whole).
SQLRETURN pc_limit(cli_stmt *stmt, const cli_descrec *impl, const SQLWCHAR *wide, int32_t *units, int32_t *warn)
{
    const int32_t size = impl->length > 0 ? impl->length : (impl->precision > 0 ? impl->precision : 0);
    if (size <= 0 || *units <= size)
        return CLI_OK;
    *units = size;
    if (wide != nullptr && wide[size - 1] >= 0xD800 && wide[size - 1] <= 0xDBFF)
        --*units;
    const SQLRETURN rc = cli_post_error_v(&stmt->h, &stmt->h, CLI_E_VALUE_CUT, CLI_E_TIME_HAS_DATE, warn);
    if (rc != CLI_OK && rc != CLI_INFO)
        cli_msg_discard(stmt, warn);
    return rc;
}

} // namespace

SQLRETURN cli_pconv_char_char(cli_stmt *stmt, cli_descrec *impl, cli_descrec *app, int32_t *warn)
{
    if (pc_null(app)) {
        const SQLLEN null_len = SQL_NULL_DATA;
        return pc_done(stmt, cli_bind_char(stmt, nullptr, &null_len, impl, app, warn), warn);
    }
    if (cli_pconv_at_exec(app))
        return pc_done(stmt, cli_bind_char(stmt, nullptr, app->octet_length_ptr, impl, app, warn), warn);
    if (app->data_ptr == nullptr) {
        cli_msg_discard(stmt, warn);
        return cli_post_error(&stmt->h, CLI_E_NULL_POINTER, warn);
    }
    SQLLEN len = app->octet_length_ptr != nullptr ? *app->octet_length_ptr : SQL_NTS;
    if (len == SQL_NTS)
        len = static_cast<SQLLEN>(std::strlen(static_cast<const char *>(app->data_ptr)));
    int32_t n = len < 0 ? 0 : static_cast<int32_t>(len > INT32_MAX ? INT32_MAX : len);
    const SQLRETURN cut = pc_limit(stmt, impl, nullptr, &n, warn);
    if (cut != CLI_OK && cut != CLI_INFO)
        return CLI_ERROR;
    len = n;
    return pc_done(stmt, cli_bind_char(stmt, app->data_ptr, &len, impl, app, warn), warn);
}

#if defined(CLI_WIDE)
SQLRETURN cli_pconv_char_wchar(cli_stmt *stmt, cli_descrec *impl, cli_descrec *app, int32_t *warn)
{
    if (pc_null(app) || cli_pconv_at_exec(app))
        return cli_pconv_char_char(stmt, impl, app, warn);
    if (app->data_ptr == nullptr) {
        cli_msg_discard(stmt, warn);
        return cli_post_error(&stmt->h, CLI_E_NULL_POINTER, warn);
    }
    // Lengths of wide text are bytes; a terminated text counts its 16-bit units.
    SQLLEN len = app->octet_length_ptr != nullptr ? *app->octet_length_ptr : SQL_NTS;
    int32_t bytes = len == SQL_NTS ? cli_wlen(static_cast<const SQLWCHAR *>(app->data_ptr)) *
                                         static_cast<int32_t>(sizeof(SQLWCHAR))
                                   : static_cast<int32_t>(len < 0 ? 0 : len);
    bytes -= bytes % static_cast<int32_t>(sizeof(SQLWCHAR));
    int32_t units = bytes / static_cast<int32_t>(sizeof(SQLWCHAR));
    const SQLRETURN cut = pc_limit(stmt, impl, static_cast<const SQLWCHAR *>(app->data_ptr), &units, warn);
    if (cut != CLI_OK && cut != CLI_INFO)
        return CLI_ERROR;
    bytes = units * static_cast<int32_t>(sizeof(SQLWCHAR));
    int32_t out_len = bytes * 2 + 4;
    char *narrow = static_cast<char *>(std::malloc(static_cast<size_t>(out_len)));
    if (narrow == nullptr) {
        cli_msg_discard(stmt, warn);
        return cli_post_error(&stmt->h, CLI_E_MEMORY, warn);
    }
    int32_t in_len = bytes;
    const int32_t x = bytes == 0 ? 0 : cli_wide_to_dsn(stmt->dbc, app->data_ptr, &in_len, narrow, &out_len);
    if (bytes == 0)
        out_len = 0;
    SQLRETURN rc = CLI_OK;
    if (x != 0) {
        rc = cli_post_server_error(&stmt->h, x, nullptr, warn);
    } else {
        // The text is in the data source's code set now: written as it is.
        const int16_t wide_before = stmt->wide_call;
        stmt->wide_call = 1;
        const SQLLEN n = out_len;
        rc = cli_bind_char(stmt, narrow, &n, impl, app, warn);
        stmt->wide_call = wide_before;
        rc = pc_done(stmt, rc, warn);
    }
    std::free(narrow);
    return rc;
}
#endif
