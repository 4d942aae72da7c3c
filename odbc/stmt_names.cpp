// Cursor names: SQLSetCursorName and SQLGetCursorName (and their wide forms in odbcdrvw).
// The wide build keeps a name as UTF-8 and goes between it and SQLWCHAR text through the
// UTF-16 helpers; the narrow build keeps the client's bytes as they are.  A name is checked
// against the other statements of its connection under the connection's lock, so that two
// threads cannot give two statements one name.
#include "proto/proto.h"
#include "session.h"
#include "stmt.h"
#include "wide_text.h"

#include <cstring>
#include <string>

namespace {

// Characters a name may have on the connection's server.
int32_t name_limit(const cli_dbc *dbc)
{
    // The long limit needs three things together: a server version of at least 900, connection
    // data, and the long-identifier bit in it. Version 900 without that bit still gives 18.
    const bool long_ids = dbc->server_version >= 900 && dbc->conninfo != nullptr &&
                          (dbc->conninfo->capabilities & CLI_CAP_LONGID) != 0;
    return long_ids ? 128 : 18;
}

bool name_lock_taken(plat_mutex *m)
{
    const int rc = plat_mutex_wait(m);
    // An abandoned wait also counts as taken, so the caller must release the mutex in that case
    // too.
    return rc == PLAT_WAIT_OBJECT_0 || rc == PLAT_WAIT_ABANDONED;
}

// Stores the name (bytes of the kept form) unless another statement of the connection has it.
SQLRETURN store_name(cli_stmt *stmt, const char *name, size_t bytes, int32_t *warn)
{
    // One byte is kept for the terminator, since the stored name is later read as a C string. This
    // check counts bytes, while set_wide checks the limit in UTF-16 units: 128 units can need up
    // to 384 bytes of UTF-8.
    if (bytes > sizeof stmt->cursor_name - 1)
        return cli_post_error(&stmt->h, CLI_E_NAME_LENGTH, warn);
    cli_dbc *dbc = stmt->dbc;
    if (!name_lock_taken(dbc->h.lock))
        return cli_post_error(&stmt->h, CLI_E_LOCK, warn);
    // The lock is held from this scan until the copy below. The statement itself is skipped, so
    // giving it the name it already has succeeds, and the type is tested before the cast to
    // cli_stmt.
    for (cli_handle *h = dbc->h.first_child; h != nullptr; h = h->next_sibling) {
        if (h == &stmt->h || h->type != CLI_STMT)
            continue;
        const char *other = reinterpret_cast<cli_stmt *>(h)->cursor_name;
        // Statements without a name never clash. The match is byte for byte, so C1 and c1 are two
        // different names. The lengths are compared first because the new name comes with a length
        // and need not end in a zero.
        if (other[0] != '\0' && std::strlen(other) == bytes && std::memcmp(other, name, bytes) == 0) {
            plat_mutex_release(dbc->h.lock);
            return cli_post_error(&stmt->h, CLI_E_NAME_USED, warn);
        }
    }
    // Clearing the whole field first supplies the terminator and leaves no tail of a longer
    // earlier name.
    std::memset(stmt->cursor_name, 0, sizeof stmt->cursor_name);
    std::memcpy(stmt->cursor_name, name, bytes);
    plat_mutex_release(dbc->h.lock);
    return CLI_OK;
}

// The checks every form makes before the name's length.
SQLRETURN set_checks(cli_stmt *stmt, const void *name, int32_t *warn)
{
    // The gate lets states 1 to 3 pass. States 4 to 7 give a cursor-state error, and 8 and above a
    // sequence error.
    if (const SQLRETURN rc = cli_stmt_gate(stmt, CLI_CALL_SET_CURSOR_NAME, warn); rc != CLI_OK)
        return rc;
    if (name == nullptr)
        return cli_post_error(&stmt->h, CLI_E_NULL_OUTPUT, warn);
    return CLI_OK;
}

// The narrow forms' checks and the name's length in bytes.
SQLRETURN narrow_checks(cli_stmt *stmt, const SQLCHAR *name, SQLSMALLINT length, int32_t *n, int32_t *warn)
{
    // The null check in here must come before the strlen below.
    if (const SQLRETURN rc = set_checks(stmt, name, warn); rc != CLI_OK)
        return rc;
    *n = length == SQL_NTS ? static_cast<int32_t>(std::strlen(reinterpret_cast<const char *>(name))) : length;
    // This refuses an empty name and a negative length other than SQL_NTS, so the callers can cast
    // the length to size_t.
    if (*n < 1)
        return cli_post_error(&stmt->h, CLI_E_LENGTH, warn);
    return CLI_OK;
}

SQLRETURN get_checks(cli_stmt *stmt, const void *buffer, SQLSMALLINT size, int32_t *warn)
{
    // A statement without a name is reported before a bad buffer is. After these checks the size
    // is at least 1, so there is room for the terminator.
    if (const SQLRETURN rc = cli_stmt_gate(stmt, CLI_CALL_GET_CURSOR_NAME, warn); rc != CLI_OK)
        return rc;
    if (stmt->cursor_name[0] == '\0')
        return cli_post_error(&stmt->h, CLI_E_NO_CURSOR_NAME, warn);
    if (buffer == nullptr)
        return cli_post_error(&stmt->h, CLI_E_NULL_POINTER, warn);
    if (size < 1)
        return cli_post_error(&stmt->h, CLI_E_LENGTH, warn);
    return CLI_OK;
}

template <typename F> SQLRETURN in_frame(SQLHSTMT handle, F work)
{
    int32_t warn = 0;
    SQLRETURN rc = cli_handle_enter(handle, CLI_STMT, &warn);
    // A bad handle is passed on as null, because its memory cannot be taken for a statement. The
    // work runs only once the handle has been entered.
    if (rc != CLI_OK)
        return cli_api_exit(rc == CLI_BADHANDLE ? nullptr : static_cast<cli_handle *>(handle), rc, warn);
    auto *stmt = static_cast<cli_stmt *>(handle);
    cli_diag_clear(&stmt->h);
    rc = work(stmt, &warn);
    return cli_api_exit(&stmt->h, rc, warn);
}

#if defined(CLI_WIDE)

SQLRETURN set_wide(cli_stmt *stmt, const SQLWCHAR *name, SQLSMALLINT length, int32_t *warn)
{
    if (const SQLRETURN rc = set_checks(stmt, name, warn); rc != CLI_OK)
        return rc;
    const int32_t n = length == SQL_NTS ? cli_wlen(name) : length;
    if (n < 1)
        return cli_post_error(&stmt->h, CLI_E_LENGTH, warn);
    // The count is in UTF-16 units, so a character that needs a surrogate pair uses two of the 18
    // or 128.
    if (n > name_limit(stmt->dbc))
        return cli_post_error(&stmt->h, CLI_E_NAME_LENGTH, warn);
    std::string kept;
    // The conversion goes into a local string, so text that cannot be converted leaves the earlier
    // name in place.
    if (!cli_utf16_to_utf8(name, n, kept))
        return cli_post_error(&stmt->h, CLI_E_LENGTH, warn);
    return store_name(stmt, kept.data(), kept.size(), warn);
}

// The name widened into a buffer of `size` characters, cut with 11003; the length in characters.
SQLRETURN get_wide(cli_stmt *stmt, SQLWCHAR *buffer, SQLSMALLINT size, SQLSMALLINT *length, int32_t *warn)
{
    if (const SQLRETURN rc = get_checks(stmt, buffer, size, warn); rc != CLI_OK)
        return rc;
    // UTF-8 text never becomes more UTF-16 units than it has bytes, so this array holds the
    // longest name that can be stored, with its terminator.
    SQLWCHAR wide[sizeof stmt->cursor_name + 1];
    (void)cli_utf8_to_utf16(stmt->cursor_name, wide, sizeof wide / sizeof wide[0]);
    int32_t full = 0;
    const SQLRETURN rc = cli_copy_wstr_out(&stmt->h, wide, buffer, size, &full, warn);
    if (length != nullptr)
        *length = static_cast<SQLSMALLINT>(full);
    return rc;
}

#endif

} // namespace

#if defined(CLI_WIDE)

CLI_API SQLRETURN SQLSetCursorNameW(SQLHSTMT handle, SQLWCHAR *name, SQLSMALLINT length)
{
    return in_frame(handle, [&](cli_stmt *stmt, int32_t *warn) { return set_wide(stmt, name, length, warn); });
}

CLI_API SQLRETURN SQLGetCursorNameW(SQLHSTMT handle, SQLWCHAR *buffer, SQLSMALLINT size, SQLSMALLINT *length)
{
    return in_frame(handle,
                    [&](cli_stmt *stmt, int32_t *warn) { return get_wide(stmt, buffer, size, length, warn); });
}

// The narrow forms of the wide driver: the application's text is UTF-8.
CLI_API SQLRETURN SQLSetCursorName(SQLHSTMT handle, SQLCHAR *name, SQLSMALLINT length)
{
    return in_frame(handle, [&](cli_stmt *stmt, int32_t *warn) -> SQLRETURN {
        int32_t n = 0;
        if (const SQLRETURN rc = narrow_checks(stmt, name, length, &n, warn); rc != CLI_OK)
            return rc;
        const auto *text = reinterpret_cast<const char *>(name);
        // With an explicit length the application's text may have no terminator, so a terminated
        // copy is made for the conversion.
        const std::string bytes(text, static_cast<size_t>(n));
        std::basic_string<SQLWCHAR> wide(static_cast<size_t>(n) + 1, 0);
        int32_t units = 0;
        if (!cli_utf8_to_utf16(bytes.c_str(), wide.data(), wide.size(), &units))
            return cli_post_error(&stmt->h, CLI_E_LENGTH, warn);
        // The limit is applied to the converted text: ten characters of two bytes each are 20
        // bytes but 10 units, and pass a limit of 18.
        return set_wide(stmt, wide.data(), static_cast<SQLSMALLINT>(units), warn);
    });
}

CLI_API SQLRETURN SQLGetCursorName(SQLHSTMT handle, SQLCHAR *buffer, SQLSMALLINT size, SQLSMALLINT *length)
{
    return in_frame(handle, [&](cli_stmt *stmt, int32_t *warn) -> SQLRETURN {
        if (const SQLRETURN rc = get_checks(stmt, buffer, size, warn); rc != CLI_OK)
            return rc;
        std::basic_string<SQLWCHAR> wide(static_cast<size_t>(size) + 1, 0);
        SQLSMALLINT full = 0;
        const SQLRETURN rc = get_wide(stmt, wide.data(), static_cast<SQLSMALLINT>(size + 1), &full, warn);
        if (rc != CLI_OK)
            return rc;
        std::string text;
        (void)cli_utf16_to_utf8(wide.data(), SQL_NTS, text);
        // Cut at a whole character to fit the buffer with its terminator.
        size_t fit = text.size();
        bool cut = false;
        // text[fit] is the first byte left out. While it is a continuation byte the cut would
        // split a character, so it moves back. With size 4 and the bytes 61 62 C3 A9, fit starts
        // at 3 on A9, moves to 2 on C3 and stops, leaving two letters and the terminator.
        if (fit > static_cast<size_t>(size) - 1) {
            fit = static_cast<size_t>(size) - 1;
            while (fit > 0 && (static_cast<unsigned char>(text[fit]) & 0xC0) == 0x80)
                --fit;
            cut = true;
        }
        std::memcpy(buffer, text.data(), fit);
        buffer[fit] = 0;
        if (length != nullptr)
            *length = full;
        return cut ? cli_post_error(&stmt->h, CLI_E_TEXT_CUT, warn) : CLI_OK;
    });
}

#else

CLI_API SQLRETURN SQLSetCursorName(SQLHSTMT handle, SQLCHAR *name, SQLSMALLINT length)
{
    return in_frame(handle, [&](cli_stmt *stmt, int32_t *warn) -> SQLRETURN {
        int32_t n = 0;
        if (const SQLRETURN rc = narrow_checks(stmt, name, length, &n, warn); rc != CLI_OK)
            return rc;
        const auto *text = reinterpret_cast<const char *>(name);
        // No conversion takes place in this build, so the limit counts the client's bytes: at a
        // limit of 18, a name of 19 bytes is refused.
        if (n > name_limit(stmt->dbc))
            return cli_post_error(&stmt->h, CLI_E_NAME_LENGTH, warn);
        return store_name(stmt, text, static_cast<size_t>(n), warn);
    });
}

CLI_API SQLRETURN SQLGetCursorName(SQLHSTMT handle, SQLCHAR *buffer, SQLSMALLINT size, SQLSMALLINT *length)
{
    return in_frame(handle, [&](cli_stmt *stmt, int32_t *warn) -> SQLRETURN {
        if (const SQLRETURN rc = get_checks(stmt, buffer, size, warn); rc != CLI_OK)
            return rc;
        int32_t full = 0;
        const SQLRETURN rc =
            cli_copy_str_out(&stmt->h, stmt->cursor_name, reinterpret_cast<char *>(buffer), size, &full, warn);
        // The length is written whatever the copy returned, but not when get_checks has already
        // failed.
        if (length != nullptr)
            *length = static_cast<SQLSMALLINT>(full);
        return rc;
    });
}

#endif
