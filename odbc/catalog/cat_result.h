// The set-up of a catalog function's result set: the statement readied for it, and its
// columns defined on the implementation row descriptor.
#pragma once

#include "stmt.h"

#include <cstdint>

// Readies the statement for a new result set: a cursor of an executed statement closed, a
// prepared statement released and the statement back to allocated, end of data cleared.
// SQL_INVALID_HANDLE for a statement of state 0, 11031 while a cursor is open (states 5 to
// 7), 11067 while data at execution is awaited; *state receives the state it had.
SQLRETURN cli_catalog_begin(cli_stmt *stmt, int32_t *state, int32_t *warn);

// Defines result column `column` (from 1; the IRD must hold it) as a catalog column: its
// name (at most 128 bytes kept, the rest of the 129 zeroed), server type, length,
// precision, scale, display size and nullability.
void cli_catalog_column(cli_stmt *stmt, int16_t server_type, int32_t column, int16_t length, int16_t precision,
                        int16_t scale, int32_t display_size, const char *name, int16_t nullable);
