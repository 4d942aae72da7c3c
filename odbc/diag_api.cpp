// SQLGetDiagRec and SQLGetDiagField.  The wide build answers in its W forms and has narrow
// forms over them; the narrow build's plain forms are the workers and write narrow text.
// Neither clears the records nor stores its own return code.
#include "cli.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

bool is_header_field(SQLSMALLINT field)
{
    switch (field) {
    case SQL_DIAG_RETURNCODE:
    case SQL_DIAG_NUMBER:
    case SQL_DIAG_ROW_COUNT:
    case SQL_DIAG_CURSOR_ROW_COUNT:
    case SQL_DIAG_DYNAMIC_FUNCTION:
    case SQL_DIAG_DYNAMIC_FUNCTION_CODE:
        return true;
    default:
        return false;
    }
}

bool is_odbc_subclass(const char *state)
{
    static const char *const odbc_states[] = {
        "01S00", "01S01", "01S02", "01S06", "01S07", "07S01", "08S01", "21S01", "21S02", "25S01",
        "25S02", "25S03", "42S01", "42S02", "42S11", "42S12", "42S21", "42S22", "HY095", "HY097",
        "HY098", "HY099", "HY100", "HY101", "HY105", "HY107", "HY109", "HY110", "HY111", "HYT00",
        "HYT01"};
    if (std::strncmp(state, "IM", 2) == 0)
        return true;
    for (const char *s : odbc_states)
        if (std::strcmp(state, s) == 0)
            return true;
    return false;
}

template <typename C> size_t text_len(const C *s)
{
    size_t n = 0;
    while (s[n] != 0)
        ++n;
    return n;
}

// A narrow text into the caller's buffer of `cap` characters: cut to cap - 1 and terminated
// when it does not fit.  True when it was cut.
template <typename C, typename S> bool copy_cut(C *to, size_t cap, const S *from, size_t n)
{
    if (to == nullptr)
        return false;
    if (cap == 0)
        return true;   // not even the terminator fits
    const bool cut = n >= cap;
    const size_t m = cut ? cap - 1 : n;
    for (size_t i = 0; i < m; ++i)
        to[i] = static_cast<C>(sizeof(S) == 1 ? static_cast<unsigned char>(from[i]) : from[i]);
    to[m] = 0;
    return cut;
}

// The record fields by their build's character: C is SQLWCHAR in the W forms of odbcdrvw
// and SQLCHAR in odbcdrv's workers.  Buffer lengths of SQLGetDiagRec count characters, those
// of SQLGetDiagField count bytes.
template <typename C>
SQLRETURN diag_rec(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT n, C *state, SQLINTEGER *native, C *text,
                   SQLSMALLINT size, SQLSMALLINT *length)
{
    if (n < 1 || size < 0)
        return CLI_ERROR;
    int32_t warn = 0;
    if (cli_handle_enter(handle, type, &warn) != CLI_OK)
        return CLI_BADHANDLE;
    auto *h = static_cast<cli_handle *>(handle);
    const cli_diagrec *rec = cli_diag_find(h, n);
    SQLRETURN rc = SQL_NO_DATA;
    if (rec != nullptr) {
        if (state != nullptr)
            copy_cut(state, 6, rec->sqlstate, 5);
        int32_t full = 0;
        rc = cli_diag_message(0, h, rec, text, size, &full);
        if (length != nullptr)
            *length = static_cast<SQLSMALLINT>(full > 32767 ? 32767 : full);
        if (native != nullptr)
            *native = rec->native;
    }
    cli_handle_unlock(h, rc);
    return rc;
}

template <typename C>
SQLRETURN diag_field(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT n, SQLSMALLINT field, SQLPOINTER value,
                     SQLSMALLINT size, SQLSMALLINT *length)
{
    int32_t warn = 0;
    if (cli_handle_enter(handle, type, &warn) != CLI_OK)
        return CLI_BADHANDLE;
    auto *h = static_cast<cli_handle *>(handle);
    auto done = [&](SQLRETURN code) {
        cli_handle_unlock(h, code);
        return code;
    };
    const bool header = is_header_field(field);
    if (n == 0 && !header)
        return done(CLI_ERROR);
    if ((field == SQL_DIAG_ROW_COUNT || field == SQL_DIAG_CURSOR_ROW_COUNT) && h->type != CLI_STMT)
        return done(CLI_ERROR);
    if ((field == SQL_DIAG_DYNAMIC_FUNCTION || field == SQL_DIAG_DYNAMIC_FUNCTION_CODE) &&
        (h->type == CLI_ENV || h->type == CLI_DBC))
        return done(CLI_ERROR);
    const cli_diagrec *rec = nullptr;
    if (!header) {
        if (n < 0 || n > h->diag_count)
            return done(SQL_NO_DATA);
        rec = cli_diag_find(h, n);
        if (rec == nullptr)
            return done(SQL_NO_DATA);
    }
    auto put_int = [&](SQLINTEGER v) {
        if (value != nullptr)
            *static_cast<SQLINTEGER *>(value) = v;
        return done(CLI_OK);
    };
    auto put_len = [&](SQLLEN v) {
        if (value != nullptr)
            *static_cast<SQLLEN *>(value) = v;
        return done(CLI_OK);
    };
    const size_t cap = size > 0 ? static_cast<size_t>(size) / sizeof(C) : 0;
    auto put_text = [&](const char *s) {
        const size_t len = std::strlen(s);
        const bool cut = copy_cut(static_cast<C *>(value), cap, s, len);
        if (length != nullptr)
            *length = static_cast<SQLSMALLINT>((cut ? cap : len) * sizeof(C));
        return done(cut ? CLI_INFO : CLI_OK);
    };
    switch (field) {
    case SQL_DIAG_RETURNCODE:
        if (value != nullptr)
            *static_cast<SQLRETURN *>(value) = h->last_rc;
        return done(CLI_OK);
    case SQL_DIAG_NUMBER:
        return put_int(h->diag_count);
    case SQL_DIAG_ROW_COUNT:
        return put_len(h->row_count);
    case SQL_DIAG_CURSOR_ROW_COUNT:
        return put_len(h->cursor_row_count);
    case SQL_DIAG_DYNAMIC_FUNCTION_CODE:
        return put_int(h->dynamic_function);
    case SQL_DIAG_DYNAMIC_FUNCTION:
        return put_text(cli_diag_function_text(h->dynamic_function));
    case SQL_DIAG_SQLSTATE:
        return put_text(rec->sqlstate);
    case SQL_DIAG_NATIVE:
        return put_int(rec->native);
    case SQL_DIAG_CLASS_ORIGIN:
        return put_text(std::strncmp(rec->sqlstate, "IM", 2) == 0 ? "ODBC 3.0" : "ISO 9075");
    case SQL_DIAG_SUBCLASS_ORIGIN:
        return put_text(is_odbc_subclass(rec->sqlstate) ? "ODBC 3.0" : "ISO 9075");
    case SQL_DIAG_CONNECTION_NAME:
        return put_text("Velmorta ODBC 3.0 Driver");
    case SQL_DIAG_SERVER_NAME: {
        const cli_char *name = cli_diag_server_name(h);
        const size_t len = text_len(name);
        const bool cut = copy_cut(static_cast<C *>(value), cap, name, len);
        if (length != nullptr)
            *length = static_cast<SQLSMALLINT>(len * sizeof(C));
        return done(cut ? CLI_INFO : CLI_OK);
    }
    case SQL_DIAG_MESSAGE_TEXT:
    case 15: {
        int32_t full = 0;
        SQLRETURN rc = cli_diag_message(field == SQL_DIAG_MESSAGE_TEXT ? 0 : 1, h, rec, static_cast<C *>(value),
                                        static_cast<int32_t>(cap), &full);
        if (length != nullptr) {
            size_t written = static_cast<size_t>(full);
            if (value != nullptr && cap > 0 && written > cap - 1)
                written = cap - 1;
            *length = static_cast<SQLSMALLINT>(written * sizeof(C));
        }
        return done(rc);
    }
    case 13:
        return put_int(rec->driver_value13);
    case 14:
        return put_int(rec->driver_value14);
    case SQL_DIAG_ROW_NUMBER:
        return put_len(rec->row);
    case SQL_DIAG_COLUMN_NUMBER:
        return put_int(rec->column);
    default:
        return done(CLI_ERROR);
    }
}

bool is_text_field(SQLSMALLINT field)
{
    switch (field) {
    case SQL_DIAG_SQLSTATE:
    case SQL_DIAG_MESSAGE_TEXT:
    case SQL_DIAG_DYNAMIC_FUNCTION:
    case SQL_DIAG_CLASS_ORIGIN:
    case SQL_DIAG_SUBCLASS_ORIGIN:
    case SQL_DIAG_CONNECTION_NAME:
    case SQL_DIAG_SERVER_NAME:
    case 15:
        return true;
    default:
        return false;
    }
}

#if defined(CLI_WIDE)
// Wide text into the caller's narrow buffer of `cap` characters; a character outside one
// byte becomes "?".  True when it was cut.
bool narrow_out(SQLCHAR *to, size_t cap, const SQLWCHAR *from)
{
    if (to == nullptr || cap == 0)
        return false;
    const size_t n = text_len(from);
    const bool cut = n >= cap;
    const size_t m = cut ? cap - 1 : n;
    for (size_t i = 0; i < m; ++i)
        to[i] = from[i] < 0x100 ? static_cast<SQLCHAR>(from[i]) : static_cast<SQLCHAR>('?');
    to[m] = 0;
    return cut;
}
#endif

} // namespace

#if defined(CLI_WIDE)

// The n-th record of the handle (from 1): SQLSTATE, native error and message, in wide
// characters; buffer length and text length count characters.  0, 1 when the message was
// cut, 100 without such a record, -1 for a record number below 1 or a negative length, -2
// for an invalid handle.
CLI_API SQLRETURN SQLGetDiagRecW(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT n, SQLWCHAR *state,
                                 SQLINTEGER *native, SQLWCHAR *text, SQLSMALLINT size, SQLSMALLINT *length)
{
    return diag_rec<SQLWCHAR>(type, handle, n, state, native, text, size, length);
}

// A header or record field of the handle's diagnostics; text fields in wide characters,
// buffer length and text length in bytes.
CLI_API SQLRETURN SQLGetDiagFieldW(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT n, SQLSMALLINT field,
                                   SQLPOINTER value, SQLSMALLINT size, SQLSMALLINT *length)
{
    return diag_field<SQLWCHAR>(type, handle, n, field, value, size, length);
}

// SQLGetDiagRecW in narrow characters: the message is cut to the caller's buffer, and the
// length reported is the full message's.
CLI_API SQLRETURN SQLGetDiagRec(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT n, SQLCHAR *state,
                                SQLINTEGER *native, SQLCHAR *text, SQLSMALLINT size, SQLSMALLINT *length)
{
    if (size < 0)
        return CLI_ERROR;
    std::vector<SQLWCHAR> work(static_cast<size_t>(size) + 1, 0);
    SQLWCHAR wstate[6] = {0};
    SQLSMALLINT full = 0;
    SQLRETURN rc = SQLGetDiagRecW(type, handle, n, state != nullptr ? wstate : nullptr, native,
                                  text != nullptr ? work.data() : nullptr, static_cast<SQLSMALLINT>(size + 1), &full);
    if (rc != CLI_OK && rc != CLI_INFO)
        return rc;
    if (state != nullptr)
        narrow_out(state, 6, wstate);
    // The work buffer holds one character more than the caller's: a text of exactly the
    // caller's length fits there but is cut here.
    if (text != nullptr && narrow_out(text, static_cast<size_t>(size), work.data()))
        rc = CLI_INFO;
    if (length != nullptr)
        *length = full;
    return rc;
}

// SQLGetDiagFieldW in narrow characters for the text fields; other fields pass through.
CLI_API SQLRETURN SQLGetDiagField(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT n, SQLSMALLINT field,
                                  SQLPOINTER value, SQLSMALLINT size, SQLSMALLINT *length)
{
    if (!is_text_field(field))
        return SQLGetDiagFieldW(type, handle, n, field, value, size, length);
    if (size == SQL_NTS)
        size = value != nullptr ? static_cast<SQLSMALLINT>(std::strlen(static_cast<const char *>(value))) : 0;
    const size_t chars = size > 0 ? static_cast<size_t>(size) : 0;
    std::vector<SQLWCHAR> work(chars + 1, 0);
    SQLSMALLINT bytes = 0;
    SQLRETURN rc = SQLGetDiagFieldW(type, handle, n, field, value != nullptr ? work.data() : nullptr,
                                    static_cast<SQLSMALLINT>((chars + 1) * sizeof(SQLWCHAR)), &bytes);
    if (rc != CLI_OK && rc != CLI_INFO)
        return rc;
    if (value != nullptr && narrow_out(static_cast<SQLCHAR *>(value), chars, work.data()))
        rc = CLI_INFO;
    if (length != nullptr)
        *length = static_cast<SQLSMALLINT>(bytes / 2);
    return rc;
}

#else

// The n-th record of the handle (from 1): SQLSTATE, native error and message in narrow
// characters; buffer length and text length count characters.  0, 1 when the message was
// cut, 100 without such a record, -1 for a record number below 1 or a negative length, -2
// for an invalid handle.
CLI_API SQLRETURN SQLGetDiagRec(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT n, SQLCHAR *state,
                                SQLINTEGER *native, SQLCHAR *text, SQLSMALLINT size, SQLSMALLINT *length)
{
    return diag_rec<SQLCHAR>(type, handle, n, state, native, text, size, length);
}

// A header or record field of the handle's diagnostics; text fields in narrow characters.
CLI_API SQLRETURN SQLGetDiagField(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT n, SQLSMALLINT field,
                                  SQLPOINTER value, SQLSMALLINT size, SQLSMALLINT *length)
{
    if (size == SQL_NTS && value != nullptr && is_text_field(field))
        size = static_cast<SQLSMALLINT>(std::strlen(static_cast<const char *>(value)));
    return diag_field<SQLCHAR>(type, handle, n, field, value, size, length);
}

#endif
