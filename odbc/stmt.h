// The statement record: so far the fields that the type table, the row layout and the
// conversion selection read.  Shared by the driver's files only.
#ifndef ODBC_STMT_H
#define ODBC_STMT_H

#include "cli.h"
#include "desc.h"

struct cli_stmt {
    cli_handle h;                       // parent: the owning connection
    int16_t lo_automatic;               // attribute 2262: smart large objects read automatically
    int16_t udt_fetch_type;             // default fetch type of UDT, row and collection types: 1, -2 or 0
    cli_desc ird;
    cli_desc ipd;
    cli_desc ard;
    cli_desc apd;
    cli_desc *cur_ard;
    cli_desc *cur_apd;
    cli_dbc *dbc;
    int16_t params_described;           // the server described the statement's parameters
    int16_t insert_cursor_open;
    int16_t deferred_prepare;           // prepare deferred to the first execution
    int16_t odbc_types_only;            // report the driver's extended types as the fetch type
    int16_t cursor_open;                // the server cursor is open
    int16_t param_count;                // parameters of the statement's description
    int16_t outer_join;                 // the statement's text holds an outer join
    int16_t bindings_ready;             // the columns' conversion routines are selected
    int16_t own_locale;                 // copy of the connection's own-locale flag
    int32_t row_offset;                 // the applied row offset of row-wise binding
};

// Statement states the descriptors read: allocated, prepared without a result set.
constexpr int32_t CLI_STMT_PREPARED_NO_RESULT = 2;

#endif
