// Translating a statement's text: the source into the SQL buffer through the escape-clause
// translator, the no-scan form, the length limits, and the count of parameter markers.
#include "sql/sqlxlat.h"
#include "stmt.h"
#include "util/drv_util.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A text longer than the server takes.
SQLRETURN too_long(cli_handle *h, int32_t *warn) { return cli_post_server_error(h, CLI_SRV_TEXT_TOO_LONG, nullptr, warn); }

// A positioned statement whose CURRENT OF tail was left out needs the cursor's current row
// for its WHERE clause: the cursor is looked for among the connection's statements, and no
// statement of this driver holds an open cursor yet.
SQLRETURN positioned_where(cli_handle *h, cli_stmt *stmt, int32_t *warn)
{
    cli_sqltext &st = stmt->sql;
    if (st.pos_helper == 0 && (st.xl.where_current_of == 0 || st.xl.tail_dropped == 0))
        return CLI_OK;
    return cli_post_error(h, CLI_SQLE_NO_CURSOR, warn);
}

} // namespace

int32_t cli_count_markers(const char *text)
{
    int32_t count = 0;
    char quote = 0;
    for (const char *p = text; *p != 0; ++p) {
        if (quote != 0) {
            if (*p == quote)
                quote = 0;
        } else if (*p == '\'' || *p == '"') {
            quote = *p;
        } else if (*p == '?') {
            ++count;
        }
    }
    return count;
}

SQLRETURN cli_translate_sql(cli_handle *h, cli_dbc *dbc, cli_stmt *stmt, const char *source, int32_t *length,
                            int32_t *warn)
{
    if (*length != SQL_NTS && (*length < 0 || *length > CLI_SQL_MAX_TEXT))
        return too_long(h, warn);
    cli_use_conn_locale(h);

    std::string copy;
    const char *text = source;
    if (*length != SQL_NTS) {
        copy.assign(source, static_cast<size_t>(*length));
        text = copy.c_str();
    }
    const size_t source_size = std::strlen(text) + 1;
    // Far beyond what the server takes: refused before any buffer is sized for it.
    if (source_size > static_cast<size_t>(INT32_MAX / 4))
        return too_long(h, warn);

    cli_sqltext &st = stmt->sql;
    if (static_cast<int32_t>(source_size) > st.cap && cli_sqlbuf_grow(h, stmt, static_cast<int32_t>(source_size), warn) != CLI_OK)
        return CLI_ERROR;
    st.len = 0;
    std::memset(st.buf, 0, static_cast<size_t>(st.cap));
    st.client_func = nullptr;
    st.call_param_flags = 0;
    stmt->outer_join = 0;
    st.xl = cli_sqlxlat{};
    st.xl.text_start = text;
    st.xl.scan = text;
    if (st.pos_helper == 0) {
        st.cursor_stmt = nullptr;
        st.pos_value_count = 0;
    }

    cli_sql_ctx ctx{h, dbc, stmt, warn};
    const int32_t parsed = cli_sql_parse(&ctx);
    cli_sql_cleanup(stmt);
    st.xl.scan = nullptr;
    st.xl.text_start = nullptr;
    stmt->outer_join = st.xl.outer_join;

    if (st.client_func != nullptr) {
        st.len = 0;
        st.buf[0] = 0;
    }
    if (stmt->no_scan == SQL_NOSCAN_ON) {
        st.len = 0;
        st.buf[0] = 0;
        if (cli_sqlbuf_append(h, stmt, text, warn) != CLI_OK)
            return CLI_ERROR;
    } else if (parsed != 0) {
        return CLI_ERROR;
    }
    if (positioned_where(h, stmt, warn) != CLI_OK)
        return CLI_ERROR;
    *length = st.len;
    if (st.len > CLI_SQL_MAX_TEXT)
        return too_long(h, warn);
    return CLI_OK;
}
