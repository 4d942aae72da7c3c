// The statement record: so far the fields that the type table, the row layout and the
// conversion selection read.  Shared by the driver's files only.
#ifndef ODBC_STMT_H
#define ODBC_STMT_H

#include "cli.h"
#include "desc.h"
#include "sql/sqlxlat.h"

// A smart-large-object read: the target and its length output, the buffer length, NUL
// termination and a character target, and the bytes left and received so far.
struct cli_lo_transfer {
    char *target;
    SQLLEN *length_ptr;
    int32_t buffer_length;
    int16_t nul_terminate;
    int16_t char_target;
    int32_t remaining;
    int32_t total;
};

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

    // The protocol client's side of the statement (odbc/proto).
    int16_t wide_call;                  // the current call came through a wide entry point
    int16_t buffered_insert;            // an insert cursor buffers rows: writers store into insert_buf
    int16_t attr_2260;                  // statement attribute 2260 (deferral and one row per fetch)
    int16_t stmt_type;                  // the server's statement type of the last description
    int16_t stmt_id;
    int16_t col_count;
    int16_t result_described;
    int16_t single_column;
    int16_t extended_cols;              // a column of an extended (UDT or distinct) type
    int16_t closed_by_server;
    int16_t end_of_data;
    int16_t rows_returned;              // a row arrived for the last request
    int16_t row_received;
    int16_t rowcoll_column;             // a row or collection column is fetched as text
    int16_t blob_reply;                 // the answer to an SQ_FETCHBLOB batch is being consumed
    int16_t blob_into_work;             // SQ_BLOB pieces go into the growing work buffer
    int32_t row_size;
    int32_t fetch_buffer_size;          // FETCHBUFFERSIZE of the connection
    int32_t rows_per_fetch;
    int32_t err_pos;                    // error position of the last SQ_ERR
    int32_t serial;
    int32_t rowid;
    int32_t routine_id;
    SQLLEN total_rows;
    char *work_buf;                     // translation work buffer (1027 bytes on first need)
    int32_t work_size;
    int32_t work_used;                  // bytes of SQ_BLOB pieces received into the work buffer
    unsigned char *insert_buf;          // rows of a buffering insert cursor
    int32_t insert_pos;
    int32_t insert_cap;
    int32_t insert_rows;
    int16_t *col_types;                 // the described type word of each column
    int32_t col_types_cap;
    char *names;                        // the column-name block of the last description
    int32_t names_cap;
    unsigned char *rowbuf;              // the fetch buffer
    int32_t rowbuf_used;
    int32_t rowbuf_cap;
    int32_t *row_lens;
    int32_t row_lens_cap;
    int32_t rows_held;
    unsigned char *cur_row;
    struct cli_blobfetch *blobs;        // deferred TEXT and BYTE reads of a multi-row fetch
    int32_t blob_count;
    int32_t blob_cap;
    cli_descrec *cur_impl;              // the column whose SQ_BLOB pieces are being received
    cli_descrec *cur_app;
    char *blob_target;                  // where the pieces go, its room, and how many came
    int32_t blob_room;
    int32_t blob_received;
    int32_t blob_piece;                 // the length of the last piece
    int sqfile_fd;                      // a file the server asked to open, while sqfile_open
    int16_t sqfile_open;
    int32_t sqfile_offset;
    cli_lo_transfer lo;                 // a smart-large-object read in progress

    // The session's side of the statement (session.h).
    int16_t internal_call;              // a drop keeps the diagnostics and sends nothing
    int16_t closed_by_tx;               // the cursor was closed by the end of a transaction
    int16_t optimize_message;           // the statement's requests wait to go with its own
    int32_t kind;                       // the statement kind (CLI_KIND_BEGIN_WORK, ...)

    // The statement's SQL text and its translation (sql/sqlxlat.h).
    cli_sqltext sql;
    int32_t no_scan;                    // SQL_ATTR_NOSCAN: the text goes to the server as given
    int32_t cursor_type;                // SQL_ATTR_CURSOR_TYPE
};

// Statement kinds that the transaction code tells apart.
constexpr int32_t CLI_KIND_BEGIN_WORK = 34;

// Statement states the descriptors read: allocated, prepared without a result set.
constexpr int32_t CLI_STMT_PREPARED_NO_RESULT = 2;

#endif
