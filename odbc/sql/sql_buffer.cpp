// The statement's SQL buffer: a terminated byte buffer that the translator appends to, grown
// as it fills.
#include "sql/sqlxlat.h"
#include "stmt.h"

#include <cstdlib>
#include <cstring>

// Both append paths check capacity first and call the grow routine, which moves the text into a
// new zeroed block. The length excludes the terminator, so capacity must stay above it. A failed
// allocation returns before the old block is touched, leaving the text intact.
SQLRETURN cli_sqlbuf_grow(cli_handle *h, cli_stmt *stmt, int32_t capacity, int32_t *warn)
{
    cli_sqltext &st = stmt->sql;
    auto *grown = static_cast<char *>(std::calloc(static_cast<size_t>(capacity), 1));
    if (grown == nullptr)
        return cli_post_error(h, CLI_E_MEMORY, warn);
    if (st.buf != nullptr) {
        std::memcpy(grown, st.buf, static_cast<size_t>(st.cap < capacity ? st.cap : capacity));
        std::free(st.buf);
    }
    st.buf = grown;
    st.cap = capacity;
    return CLI_OK;
}

SQLRETURN cli_sqlbuf_append_n(cli_handle *h, cli_stmt *stmt, const char *text, size_t n, int32_t *warn)
{
    cli_sqltext &st = stmt->sql;
    const auto len = static_cast<int32_t>(n);
    // Equality also grows, keeping a byte for the terminator: capacity 100, length 95 and 10 new
    // bytes give 100 + 10 + 50 + 1 = 161.
    if (st.len + len >= st.cap) {
        const SQLRETURN rc = cli_sqlbuf_grow(h, stmt, st.cap + len + st.cap / 2 + 1, warn);
        if (rc != CLI_OK)
            return rc;
    }
    std::memcpy(st.buf + st.len, text, n);
    st.len += len;
    st.buf[st.len] = 0;
    return CLI_OK;
}

SQLRETURN cli_sqlbuf_append(cli_handle *h, cli_stmt *stmt, const char *text, int32_t *warn)
{
    return cli_sqlbuf_append_n(h, stmt, text, std::strlen(text), warn);
}

SQLRETURN cli_sqlbuf_putc(cli_handle *h, cli_stmt *stmt, char c, int32_t *warn)
{
    cli_sqltext &st = stmt->sql;
    // From capacity 0 this grows to 2, room for the character and its terminator.
    if (st.cap - st.len < 2) {
        const SQLRETURN rc = cli_sqlbuf_grow(h, stmt, st.cap + st.cap / 2 + 2, warn);
        if (rc != CLI_OK)
            return rc;
    }
    st.buf[st.len++] = c;
    st.buf[st.len] = 0;
    return CLI_OK;
}

void cli_sqlbuf_free(cli_stmt *stmt)
{
    std::free(stmt->sql.buf);
    // Resetting all three fields lets a later append allocate afresh.
    stmt->sql.buf = nullptr;
    stmt->sql.cap = 0;
    stmt->sql.len = 0;
}
