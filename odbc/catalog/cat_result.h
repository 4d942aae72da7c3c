// The set-up of a catalog function's result set: the statement readied for it, and its
// columns defined on the implementation row descriptor.
#pragma once

#include "stmt.h"

#include <cstdint>
#include <string>
#include <vector>

// Readies the statement for a new result set: a cursor of an executed statement closed, a
// prepared statement released and the statement back to allocated, end of data cleared.
// SQL_INVALID_HANDLE for a statement of state 0, 11031 while a cursor is open (states 5 to
// 7), 11067 while data at execution is awaited; *state receives the state it had.
SQLRETURN cli_catalog_begin(cli_stmt *stmt, int32_t *state, int32_t *warn);
// The statement readied (cli_catalog_begin), its catalog result kind set and its catalog
// qualifier taken from the catalog argument (cli_cat_qualifier, "%" not counting as absent):
// 0, or the posted error.
SQLRETURN cli_catalog_start(cli_stmt *stmt, int16_t kind, const char *catalog, int32_t length, int32_t *warn);

// Defines result column `column` (from 1; the IRD must hold it) as a catalog column: its
// name (at most 128 bytes kept, the rest of the 129 zeroed), server type, length,
// precision, scale, display size, nullability and column routine (none: the row value).
// The row's field keeps its described type and length words in row_type_word and
// row_length_word; a column with a routine is then read in its catalog shape (its reader
// is chosen by the catalog type), so that the routine's target has the shape's form.
void cli_catalog_column(cli_stmt *stmt, int16_t server_type, int32_t column, int16_t length, int16_t precision,
                        int16_t scale, int32_t display_size, const char *name, int16_t nullable,
                        cli_colfn routine = nullptr);

// An ordinary prepare on the statement: the catalog id back to 0 and every IRD record's
// catalog definition and routine gone, so that the new result's columns are the server's.
void cli_catalog_forget(cli_stmt *stmt);

// The shapes of catalog result columns (server type, octet length, size, scale, display).
enum cli_catcol_shape : int16_t {
    CLI_CATCOL_VARCHAR128,   // VARCHAR 128
    CLI_CATCOL_VARCHAR254,   // VARCHAR 254
    CLI_CATCOL_VARCHAR3,     // VARCHAR 3
    CLI_CATCOL_SMALLINT,     // SMALLINT: 2, 5, 0, 6
    CLI_CATCOL_INTEGER,      // INTEGER: 4, 10, 0, 11
    CLI_CATCOL_CHAR1         // CHAR 1
};

// One result column of a catalog function: its names under ODBC 3 and ODBC 2 behaviour,
// shape, nullability (1 nullable) and routine (none: the row value).
struct cli_catcol_def {
    const char *odbc3_name;
    const char *odbc2_name;
    cli_catcol_shape shape;
    int16_t nullable;
    cli_colfn routine;
};

// The last steps of a catalog function: the text prepared as the statement's own query (as
// a catalog call: not translated, not deferred), the IRD set to the columns and each
// defined, the cursor opened (the server row fetcher reads it).  The prepare's 1 is kept;
// any other failure is returned as posted.
SQLRETURN cli_catalog_run(cli_stmt *stmt, const std::string &text, const std::vector<cli_catcol_def> &columns,
                          int32_t *warn);
