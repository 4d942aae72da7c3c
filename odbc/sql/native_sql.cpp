// SQLNativeSql and SQLNativeSqlW: the text the driver would send for a statement text.
#include "sql/sqlxlat.h"
#include "stmt.h"
#include "wide_text.h"
#include "xlat/xlat.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// The narrow body, inside the caller's API frame: the source translated on a scratch
// statement of no connection and without a cursor, the text into the buffer (cut and
// terminated with warning 11003 when it does not fit), its byte length into *out_len.
SQLRETURN native_sql(cli_dbc *dbc, const char *source, SQLINTEGER source_len, char *out, SQLINTEGER size,
                     SQLINTEGER *out_len, int32_t *warn)
{
    cli_handle *h = &dbc->h;
    if (source_len < 0 && source_len != SQL_NTS)
        return cli_post_error(h, CLI_SQLE_BAD_LENGTH, warn);
    if (source == nullptr)
        return cli_post_error(h, CLI_E_NULL_POINTER, warn);
    if (size < 0 && out != nullptr)
        return cli_post_error(h, CLI_SQLE_BAD_LENGTH, warn);

    auto scratch = std::make_unique<cli_stmt>();
    scratch->h.type = CLI_STMT;
    scratch->dbc = dbc;
    int32_t length = source_len == SQL_NTS ? static_cast<int32_t>(strnlen(source, CLI_SQL_MAX_TEXT + 1)) : source_len;
    SQLRETURN rc = cli_translate_sql(h, dbc, scratch.get(), source, &length, warn);
    if (rc == CLI_OK) {
        const cli_sqltext &st = scratch->sql;
        const char *text = st.buf != nullptr ? st.buf : "";
        if (out != nullptr && size > 0) {
            const int32_t n = st.len < size ? st.len : size - 1;
            std::memcpy(out, text, static_cast<size_t>(n));
            out[n] = 0;
        }
        if (out != nullptr && st.len >= size)
            rc = cli_post_error(h, CLI_SQLE_TRUNCATED, warn);
        if (out_len != nullptr)
            *out_len = st.len;
    }
    cli_sqlbuf_free(scratch.get());
    return rc;
}

} // namespace

// The text that would go to the server for the statement text (narrow characters).  0, 1
// when it was cut to the buffer, -1 with 11066 (no text), 11071 (a negative length) or the
// translation's failure posted on the connection, -2 for an invalid handle.
CLI_API SQLRETURN SQLNativeSql(SQLHDBC handle, SQLCHAR *source, SQLINTEGER source_len, SQLCHAR *out,
                               SQLINTEGER size, SQLINTEGER *out_len)
{
    int32_t warn = 0;
    SQLRETURN rc = cli_handle_enter(handle, CLI_DBC, &warn);
    if (rc != CLI_OK)
        return cli_api_exit(rc == CLI_BADHANDLE ? nullptr : static_cast<cli_handle *>(handle), rc, warn);
    auto *dbc = static_cast<cli_dbc *>(handle);
    cli_diag_clear(&dbc->h);
    rc = native_sql(dbc, reinterpret_cast<const char *>(source), source_len, reinterpret_cast<char *>(out), size,
                    out_len, &warn);
    return cli_api_exit(&dbc->h, rc, warn);
}

#if defined(CLI_WIDE)
// SQLNativeSql in wide characters: the source in the data source's code set, the narrow
// body, the text back as wide characters (the buffer length in characters); the length
// stored is the narrow text's.
CLI_API SQLRETURN SQLNativeSqlW(SQLHDBC handle, SQLWCHAR *source, SQLINTEGER source_len, SQLWCHAR *out,
                                SQLINTEGER size, SQLINTEGER *out_len)
{
    int32_t warn = 0;
    SQLRETURN rc = cli_handle_enter(handle, CLI_DBC, &warn);
    if (rc != CLI_OK)
        return cli_api_exit(rc == CLI_BADHANDLE ? nullptr : static_cast<cli_handle *>(handle), rc, warn);
    auto *dbc = static_cast<cli_dbc *>(handle);
    cli_diag_clear(&dbc->h);

    char *narrow = nullptr;
    if (source != nullptr && (source_len >= 0 || source_len == SQL_NTS)) {
        const int32_t bytes = source_len == SQL_NTS ? 2 * cli_wlen(source) : 2 * source_len;
        const int32_t cap = bytes * 4 + 4;
        narrow = static_cast<char *>(std::malloc(static_cast<size_t>(cap)));
        if (narrow == nullptr)
            return cli_api_exit(&dbc->h, cli_post_error(&dbc->h, CLI_E_MEMORY, &warn), warn);
        int32_t in = bytes;
        int32_t produced = cap - 1;
        const int32_t conv = cli_wide_to_dsn(dbc, source, &in, narrow, &produced);
        if (conv != 0) {
            std::free(narrow);
            return cli_api_exit(&dbc->h, cli_post_error(&dbc->h, -conv, &warn), warn);
        }
        narrow[produced >= 0 && produced < cap ? produced : 0] = 0;
    }
    char *result = nullptr;
    if (out != nullptr && size > 0) {
        result = static_cast<char *>(std::calloc(static_cast<size_t>(size), 1));
        if (result == nullptr) {
            std::free(narrow);
            return cli_api_exit(&dbc->h, cli_post_error(&dbc->h, CLI_E_MEMORY, &warn), warn);
        }
    }
    // The converted source is terminated and holds exactly the application's characters: it
    // is read to its end, whatever its byte count is.
    const SQLINTEGER narrow_len = source_len < 0 ? source_len : SQL_NTS;
    SQLINTEGER length = 0;
    rc = native_sql(dbc, narrow, narrow_len, result != nullptr ? result : reinterpret_cast<char *>(out),
                    out != nullptr ? size : 0, &length, &warn);
    if (rc == CLI_OK) {
        if (out_len != nullptr)
            *out_len = length;
        if (result != nullptr) {
            int32_t in = static_cast<int32_t>(std::strlen(result));
            int32_t produced = 2 * size;
            const int32_t conv = cli_dsn_to_wide(dbc, result, &in, out, &produced);
            if (conv != 0)
                rc = cli_post_error(&dbc->h, -conv, &warn);
        }
    }
    std::free(result);
    std::free(narrow);
    return cli_api_exit(&dbc->h, rc, warn);
}
#endif
