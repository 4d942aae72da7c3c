// The steps the parameter conversion routines share: failures posted with the statement's
// message discarded, the NULL and data-at-execution tests of an application record, and the
// byte count of its character or binary data.
#ifndef ODBC_CONV_PCONV_STEPS_H
#define ODBC_CONV_PCONV_STEPS_H

#include "desc.h"
#include "proto/proto.h"
#include "stmt.h"
#include "wide_text.h"

#include "sqltypes.h"

#include <cstdint>
#include <cstring>

// Error n posted, the message being built discarded.
inline SQLRETURN cli_pconv_fail(cli_stmt *stmt, int32_t n, int32_t *warn)
{
    cli_msg_discard(stmt, warn);
    return cli_post_error(&stmt->h, n, warn);
}

// n2 under ODBC 2 behaviour, n3 under ODBC 3; the message goes when it is an error.
inline SQLRETURN cli_pconv_fail_v(cli_stmt *stmt, int32_t n2, int32_t n3, int32_t *warn)
{
    const SQLRETURN rc = cli_post_error_v(&stmt->h, &stmt->h, n2, n3, warn);
    if (rc != CLI_OK && rc != CLI_INFO)
        cli_msg_discard(stmt, warn);
    return rc;
}

inline bool cli_pconv_good(SQLRETURN rc) { return rc == CLI_OK || rc == CLI_INFO; }

// Whether the value is NULL: the indicator says so, or the octet length of character or
// binary data is -1.
inline bool cli_pconv_null(const cli_descrec *app)
{
    if (app->indicator_ptr != nullptr && *app->indicator_ptr == SQL_NULL_DATA)
        return true;
    const int16_t c = app->concise_type;
    return (c == SQL_C_CHAR || c == SQL_C_WCHAR || c == SQL_C_BINARY) && app->octet_length_ptr != nullptr &&
           *app->octet_length_ptr == SQL_NULL_DATA;
}

// Whether the value comes at execution (SQL_DATA_AT_EXEC or SQL_LEN_DATA_AT_EXEC(n)).
inline bool cli_pconv_at_exec(const cli_descrec *app)
{
    return app->octet_length_ptr != nullptr &&
           (*app->octet_length_ptr == SQL_DATA_AT_EXEC || *app->octet_length_ptr <= SQL_LEN_DATA_AT_EXEC_OFFSET);
}

// Character or binary data's byte count: the octet length, else up to the terminator (16-bit
// units counted as bytes for wide text).
inline int32_t cli_pconv_bytes(const cli_descrec *app, const void *data)
{
    const SQLLEN *len = app->octet_length_ptr;
    if (len == nullptr || *len == SQL_NTS) {
        if (data == nullptr)
            return 0;
        if (app->concise_type == SQL_C_WCHAR)
            return cli_wlen(static_cast<const SQLWCHAR *>(data)) * static_cast<int32_t>(sizeof(SQLWCHAR));
        return static_cast<int32_t>(std::strlen(static_cast<const char *>(data)));
    }
    return *len < 0 ? 0 : static_cast<int32_t>(*len > INT32_MAX ? INT32_MAX : *len);
}

// An integer C value, read with or without sign by its C type (0 for any other type).
inline int64_t cli_pconv_integer(const void *p, int16_t ctype)
{
    switch (ctype) {
    case SQL_C_LONG: case SQL_C_SLONG: { int32_t v; std::memcpy(&v, p, 4); return v; }
    case SQL_C_ULONG: { uint32_t v; std::memcpy(&v, p, 4); return v; }
    case SQL_C_SHORT: case SQL_C_SSHORT: { int16_t v; std::memcpy(&v, p, 2); return v; }
    case SQL_C_USHORT: { uint16_t v; std::memcpy(&v, p, 2); return v; }
    case SQL_C_TINYINT: case SQL_C_STINYINT: { int8_t v; std::memcpy(&v, p, 1); return v; }
    case SQL_C_UTINYINT: case SQL_C_BIT: { uint8_t v; std::memcpy(&v, p, 1); return v; }
    default: return 0;
    }
}

#endif
