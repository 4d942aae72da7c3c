// Where each column of a fetched row starts, and the bind offset of an application
// descriptor applied to one record's pointers for the length of a conversion.
#ifndef ODBC_TYPES_ROW_LAYOUT_H
#define ODBC_TYPES_ROW_LAYOUT_H

#include <cstddef>

#include "desc.h"
#include "stmt.h"

// A row that the layout cannot take: 11020 with secondary 11301, as for a reply that
// cannot be read.
constexpr int32_t CLI_E_REPLY = 11020;
constexpr int32_t CLI_E_REPLY_UNEXPECTED = 11301;

// Sets the row offset of the statement's result columns (IRD records 1 .. count) for the
// row of `size` bytes in hand.  0; or -1 with 11020 posted when a column starts or ends
// past the row, or its length field lies outside it (nothing is read beyond the row; the
// offsets of the columns before it are set).
SQLRETURN cli_row_layout(cli_stmt *stmt, const unsigned char *row, size_t size, int32_t *warn);

// Adds the descriptor's bind offset to the record's data, octet-length and indicator
// pointers (those that are not null) at the first level of nesting; deeper levels only
// count.  Nothing without a bind-offset pointer.
void cli_descrec_offset_on(const cli_desc *desc, cli_descrec *rec);
// Undoes one level; at the last the applied offset is taken off again.  The count never
// goes below 0.
void cli_descrec_offset_off(cli_descrec *rec);

#endif
