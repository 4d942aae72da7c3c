// SQLColumns' description routines: the ODBC description of a column computed from the
// current row's server type word (result column 5) and length word (result column 8)
// through the SQL type table; also used by the key columns of SQLSpecialColumns.
#pragma once

#include "stmt.h"

#include <cstdint>

// Fills the zeroed record work from the current row: the type and length words, on servers
// from 900 the extended type id (SQLColumns' column 19, or 13 under ODBC 2), the column
// flags and the type entry; for DATETIME and INTERVAL the leading precision (dt_precision),
// the display size and the fraction digits (scale).  0, or the posted error.
SQLRETURN cli_catcol_describe(cli_stmt *stmt, cli_descrec *work, int32_t *warn);

// The name of a DATETIME or INTERVAL unit (0 YEAR .. 15 FRACTION(5)); none for a code
// without a name.
const char *cli_qual_unit_name(int32_t unit);
// TYPE_NAME of a described record into out (size bytes): false for a unit without a name.
bool cli_catcol_type_text(const cli_descrec *work, char *out, size_t size);

// The routines (cli_colfn, desc.h).  Each describes the row first and returns its error.
SQLRETURN cli_catcol_data_type(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *ard,
                               int32_t *warn);
SQLRETURN cli_catcol_type_name(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *ard,
                               int32_t *warn);
SQLRETURN cli_catcol_column_size(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *ard,
                                 int32_t *warn);
SQLRETURN cli_catcol_buffer_length(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird,
                                   cli_descrec *ard, int32_t *warn);
SQLRETURN cli_catcol_decimal_digits(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird,
                                    cli_descrec *ard, int32_t *warn);
SQLRETURN cli_catcol_radix(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *ard,
                           int32_t *warn);
SQLRETURN cli_catcol_nullable(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *ard,
                              int32_t *warn);
SQLRETURN cli_catcol_sql_data_type(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird,
                                   cli_descrec *ard, int32_t *warn);
SQLRETURN cli_catcol_datetime_sub(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird,
                                  cli_descrec *ard, int32_t *warn);
SQLRETURN cli_catcol_octet_length(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird,
                                  cli_descrec *ard, int32_t *warn);
SQLRETURN cli_catcol_is_nullable(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird,
                                 cli_descrec *ard, int32_t *warn);
// COLUMN_DEF from result column 13: NULL for one blank or three blanks first (an empty
// string is written then too); else the text up to the first blank after a non-blank, in
// single quotes; "TRUNCATED" when that does not fit the buffer.
SQLRETURN cli_catcol_column_def(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *ard,
                                int32_t *warn);
