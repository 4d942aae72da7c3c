// SQLProcedureColumns' result: its row fetcher, which walks the procedures the query returns
// and, for each, the parameters the routine-text parser read from its text whose names
// match the column-name pattern; and the column routines that compute each parameter row.
#pragma once

#include "stmt.h"

#include <cstdint>

// The row fetcher installed for SQLProcedureColumns: 0 or 1 for a parameter row, SQL_NO_DATA
// after the last procedure, or an error.
SQLRETURN cli_proccol_fetch(cli_stmt *stmt, int32_t *warn);
// Reads the current procedure row's routine text and parses it into the parameter list:
// 0, -1 (the parser failed) or the code of a failed step.  The list stays cleared when the
// text cannot be read.
SQLRETURN cli_proccol_parse(cli_stmt *stmt, int32_t *warn);

// The column routines (cli_colfn) over the entry at the statement's current parameter.
SQLRETURN cli_proccol_name(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *ard,
                           int32_t *warn);
SQLRETURN cli_proccol_kind(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *ard,
                           int32_t *warn);
// The entry's ODBC type, after the LIKE lookup for an entry declared LIKE a column.
SQLRETURN cli_proccol_data_type(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *ard,
                                int32_t *warn);
SQLRETURN cli_proccol_type_name(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *ard,
                                int32_t *warn);
SQLRETURN cli_proccol_column_size(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *ard,
                                  int32_t *warn);
SQLRETURN cli_proccol_buffer_length(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird,
                                    cli_descrec *ard, int32_t *warn);
SQLRETURN cli_proccol_decimal_digits(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird,
                                     cli_descrec *ard, int32_t *warn);
SQLRETURN cli_proccol_radix(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *ard,
                            int32_t *warn);
SQLRETURN cli_proccol_datetime_sub(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird,
                                   cli_descrec *ard, int32_t *warn);
SQLRETURN cli_proccol_octet_length(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird,
                                   cli_descrec *ard, int32_t *warn);
SQLRETURN cli_proccol_ordinal(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *ard,
                              int32_t *warn);
SQLRETURN cli_proccol_is_nullable(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird,
                                  cli_descrec *ard, int32_t *warn);
