// Descriptors and their records: the four descriptors of a statement (IRD, IPD, ARD, APD)
// and the application descriptors allocated explicitly.  Shared by the driver's files only.
#ifndef ODBC_DESC_H
#define ODBC_DESC_H

#include "cli.h"

struct cli_stmt;
struct cli_descrec;
struct cli_sqltype;

// A conversion routine: (statement, implementation record, application record, warning
// flag) -> 0, -1 (error posted) or 100 (no data left of a value returned piece by piece).
using cli_convfn = SQLRETURN (*)(cli_stmt *stmt, cli_descrec *impl, cli_descrec *app, int32_t *warn);

// Kind bits of a descriptor's slot flags.
constexpr uint32_t CLI_DESC_APP = 0x8;
constexpr uint32_t CLI_DESC_IRD = 0x10;
constexpr uint32_t CLI_DESC_IPD = 0x20;

// Descriptor states: free, implicit (part of a statement), explicitly allocated.
constexpr int32_t CLI_DESC_FREE = 1;
constexpr int32_t CLI_DESC_IMPLICIT = 2;
constexpr int32_t CLI_DESC_EXPLICIT = 3;

// The result-column definition of the catalog functions, used instead of the type entry.
struct cli_catcol {
    int16_t precision;
    int16_t scale;
    int16_t present;
    int16_t server_type;
    int16_t length;
    int16_t nullable;
    int16_t words[2];
};

// Column flag bits (from the server's type word): nullable, distinct, distinct of LVARCHAR,
// distinct of BOOLEAN.
constexpr int16_t CLI_COL_NULLABLE = 0x1;
constexpr int16_t CLI_COL_DISTINCT = 0x2;
constexpr int16_t CLI_COL_DISTINCT_LVARCHAR = 0x4;
constexpr int16_t CLI_COL_DISTINCT_BOOLEAN = 0x8;

// One column or parameter.  Record 0 is the bookmark record.
struct cli_descrec {
    unsigned char work[64];             // work area of the conversion routines
    const cli_sqltype *type_entry;      // the resolved type, none until resolved
    SQLLEN *indicator_ptr;
    SQLLEN *octet_length_ptr;
    int32_t dt_precision;               // SQL_DESC_DATETIME_INTERVAL_PRECISION
    char *owned_text;
    int32_t dae_words[2];               // data-at-execution bookkeeping (-1, 0 when fresh)
    char *label;
    char *name;
    char *schema_name;
    char *table_name;
    intptr_t engine_word;
    SQLPOINTER param_app_data;          // IPD: the application's data pointer of the parameter
    char *spool_file;                   // pieces of a TEXT or BYTE parameter sent by SQLPutData
    char *ext_type_name;
    char *ext_type_owner;
    intptr_t engine_words_a[2];
    const char *column_name;            // into the statement's column names buffer
    char *base_table_name;
    char *catalog_name;
    intptr_t engine_words_b[2];
    cli_convfn conv;                    // the selected conversion routine
    int32_t conv_state;
    int32_t display_size;               // used when no type entry is resolved
    SQLPOINTER data_ptr;
    int32_t length;                     // SQL_DESC_LENGTH
    int32_t radix;                      // SQL_DESC_NUM_PREC_RADIX
    int32_t octet_length;               // SQL_DESC_OCTET_LENGTH: an application record's buffer length
    int32_t catalog_display_size;
    int32_t value_complete;
    int32_t nullability_known;
    // The server's length word: DECIMAL and MONEY precision (high byte) and scale (low
    // byte), VARCHAR reserved (high) and maximum (low) length, DATETIME and INTERVAL the
    // qualifier, other types the width.
    int32_t length_word;
    int32_t described_length_word;      // the length word as described, for a described float
    int32_t described_float;            // a floating DECIMAL described as FLOAT or SMALLFLOAT
    int32_t described;                  // the server described this record
    int32_t row_offset;                 // the column's offset in the current row
    int32_t return_type;                // the type the server is asked to return the column in
    int32_t returned;                   // bytes already returned by SQLGetData
    int32_t distinct_source;
    int32_t ext_type_id;
    int32_t offset_nesting;             // bind offset applied by cli_descrec_offset_on
    SQLLEN offset_applied;
    int16_t concise_type;
    int16_t dt_code;
    int16_t param_type;
    int16_t precision;
    int16_t engine_word16;
    int16_t scale;                      // also the decimal digits of a parameter
    int16_t type;
    int16_t unnamed;
    int16_t engine_words16[2];
    int16_t paired_type;                // SQL_C_DEFAULT (99) when none
    cli_catcol catcol;
    int16_t name_offset;
    int16_t server_type_word;           // the low byte is the server type code
    int16_t column_flags;               // CLI_COL_ bits
    int16_t ext_name_length;
    int16_t ext_owner_length;
    int16_t by_reference;
    int16_t alignment;
    int16_t conv_ready;                 // set once the conversion routine is selected
    char catalog_column_name[129];
};

struct cli_desc {
    cli_handle h;
    SQLUSMALLINT *array_status_ptr;
    SQLLEN *bind_offset_ptr;
    SQLULEN *rows_processed_ptr;
    cli_descrec *recs;                  // entry 0 is the bookmark record
    int32_t array_size;
    int32_t bind_type;
    int32_t capacity;
    int16_t count;
};

// The connection that owns a descriptor: the parent of an explicit one, the parent's parent
// (through the statement) of an implicit one.
inline cli_dbc *cli_desc_dbc(const cli_desc *desc)
{
    cli_handle *up = desc->h.parent;
    if (up != nullptr && up->type == CLI_STMT)
        up = up->parent;
    return up != nullptr && up->type == CLI_DBC ? reinterpret_cast<cli_dbc *>(up) : nullptr;
}

#endif
