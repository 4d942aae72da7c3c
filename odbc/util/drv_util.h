// Small routines of the driver that the statement, binding, fetching and catalog code share:
// stepping bound buffers through arrays, the type codes reported to the application, column
// flags, parameter counts, identifier limits and the float mode, application text lengths
// and their conversion, catalog-name lower-casing, and files the server asks to open.
#ifndef ODBC_UTIL_DRV_UTIL_H
#define ODBC_UTIL_DRV_UTIL_H

#include "cli.h"
#include "desc.h"
#include "stmt.h"

// Steps the pointers of A's records (0 to the records in use) for an array of rows: without
// the advance flag they are saved into I's records (and a row-wise bind type becomes the
// statement's applied row offset); with it they move on one row.  0, or 11071 posted on the
// statement for a CHAR or VARCHAR parameter whose buffer length is not positive.
SQLRETURN cli_array_step(cli_stmt *stmt, int32_t advance, cli_desc *app, cli_desc *impl, int32_t flag,
                         int32_t *warn);
void cli_bind_save(cli_desc *app, cli_desc *impl, int32_t n);
void cli_bind_restore(cli_desc *app, cli_desc *impl, int32_t n);

// The SQL type as the application sees it (ODBC 2 date and time codes, the extended types
// as the fetch type, smart large objects as long types).
int16_t cli_app_sqltype(cli_stmt *stmt, int16_t sqltype);
// The same for any handle: the statement of a statement or implicit descriptor, the
// environment's version of any other.
int16_t cli_app_sqltype_of(cli_handle *h, int16_t sqltype);
int16_t cli_odbc2_datetime_code(int16_t sqltype);
int16_t cli_coltype_flags(int32_t type_word);
int32_t cli_count_params(cli_stmt *stmt, int32_t output);

void cli_set_name_limits(cli_dbc *dbc);
int32_t cli_float_format(cli_dbc *dbc, cli_stmt *stmt);
void cli_set_float_format(cli_dbc *dbc);
void cli_use_conn_locale(cli_handle *h);

// Bytes of a wide text up to its terminator.
int32_t cli_wide_bytes(const SQLWCHAR *text);
// Bytes of an application text for the translation library (kind: the text-interface marker).
int32_t cli_text_bytes(int32_t length, const void *text, int32_t kind);
#if defined(CLI_WIDE)
// A new buffer of size bytes holding the application's text in the data source's code set,
// terminated; the conversion's code, or 11061 posted on the connection when the buffer
// cannot be had (*out then null).
int32_t cli_wide_to_dsn_alloc(char **out, int32_t size, int32_t length, const void *text, cli_dbc *dbc,
                              int32_t *warn);
#endif

// Lower-cases a catalog name argument in place by the current locale (at most 129 bytes
// with its terminator).  0, or 11071 posted on the connection.
SQLRETURN cli_fold_name(cli_dbc *dbc, char *name, int32_t flag, int32_t *warn);
int32_t cli_mbs_tolower(char *text);
void cli_strlwr(char **text);

int32_t cli_sqfile_oflags(int32_t request);
int64_t cli_file_size(int fd);

#endif
