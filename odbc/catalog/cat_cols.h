// The catalog functions' column routines that every function shares, the delivery of a text
// the driver made as a character column's value, and the reading of the current row's
// other fields the routines compute from.
#pragma once

#include "stmt.h"

#include <cstdint>

// A text made by the driver as the value of a character column, the column readers' way:
// cut to SQL_ATTR_MAX_LENGTH, continued from the record's count of bytes returned (SQLGetData
// in pieces), converted from the data source's code set for a narrow call and copied as
// bytes for a wide one (the wide-call flag), warning 11003 when the rest does not fit (the
// length out is then the whole rest).  An empty text (none, length 0 or a first byte 0) is
// NULL.  The capacity is the application record's octet length.  0, 100 once the value is
// all returned, or the posted error.
SQLRETURN cli_catcol_put_text(cli_stmt *stmt, void *target, SQLLEN *length, int32_t text_len, const char *text,
                              cli_descrec *ird, cli_descrec *ard, int32_t *warn);
// The same untranslated; a text longer than the capacity minus 1 is cut (11003) even when
// it begins with a 0 byte, which otherwise makes it NULL.
SQLRETURN cli_catcol_put_bytes(cli_stmt *stmt, void *target, SQLLEN *length, int32_t text_len, const char *text,
                               cli_descrec *ird, cli_descrec *ard, int32_t *warn);

// The IRD record of result column `column` (from 1), none beyond the result's columns.
cli_descrec *cli_catcol_rec(cli_stmt *stmt, int32_t column);
// Fields of the current row at a record's offset, in the form the server wrote them: a
// SMALLINT's 2 and an INTEGER's 4 big-endian bytes (the server's NULL forms -32768 and
// -2147483648 come back as they are); a VARCHAR's length byte and text, a CHAR's text of
// the record's length (*null for the NULL forms).  0, or 11020 posted when the row does not
// hold the field.
SQLRETURN cli_catcol_row_short(cli_stmt *stmt, const cli_descrec *rec, int32_t *out, int32_t *warn);
SQLRETURN cli_catcol_row_long(cli_stmt *stmt, const cli_descrec *rec, int32_t *out, int32_t *warn);
// A SMALLINT or INTEGER field by its described type, as a 32-bit value (NULL forms as they are).
SQLRETURN cli_catcol_row_int(cli_stmt *stmt, const cli_descrec *rec, int32_t *out, int32_t *warn);
SQLRETURN cli_catcol_row_text(cli_stmt *stmt, const cli_descrec *rec, const char **text, int32_t *len, bool *null,
                              int32_t *warn);

// A NULL in the column's shape: for a character column once, then 100 (SQLGetData in pieces).
SQLRETURN cli_catcol_deliver_null(cli_descrec *ird, SQLLEN *length);

// ---- the common column routines (cli_colfn, desc.h) -------------------------------------

// The statement's catalog qualifier without its ":" (NULL when it is empty).
SQLRETURN cli_catcol_qualifier(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *ard,
                               int32_t *warn);
// The same with the foreign-key side's qualifier.
SQLRETURN cli_catcol_fk_qualifier(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird,
                                  cli_descrec *ard, int32_t *warn);
// NULL.
SQLRETURN cli_catcol_null(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *ard,
                          int32_t *warn);
// A zero written in the column's shape, and NULL.
SQLRETURN cli_catcol_null_zero(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *ard,
                               int32_t *warn);
// A SMALLINT result column whose query value is an INTEGER: the row's 4 bytes as a 16-bit
// value of length 2; NULL for the server's integer NULL.
SQLRETURN cli_catcol_long(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *ard,
                          int32_t *warn);
// The row's CHAR text as the value of a VARCHAR result column: without the CHAR's padding
// blanks (cli_catalog_column gives it to such columns that have no routine of their own).
SQLRETURN cli_catcol_row_varchar(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *ard,
                                 int32_t *warn);
// The row's text; NULL when it is NULL, one blank, or begins with three blanks.
SQLRETURN cli_catcol_text_blank_null(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird,
                                     cli_descrec *ard, int32_t *warn);
// As cli_catcol_text_blank_null, with the leading blanks skipped; an all-blank text is NULL.
SQLRETURN cli_catcol_text_trimmed(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird,
                                  cli_descrec *ard, int32_t *warn);
