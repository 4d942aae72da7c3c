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

// A catalog column's routine: computes the value the application sees in place of the row
// value.  It takes a column reader's arguments (conv/values.h) and the column's reader hands
// over to it before reading anything: the target in the column's catalog shape (a 16-bit
// integer for SMALLINT, a 32-bit one for INTEGER, the application's bytes for character
// columns, the application record's octet length of them), the length out (-1 NULL), the
// implementation and application records, the warning flag.  0, 100 (a character value read
// in pieces has nothing left) or the posted error.
using cli_colfn = SQLRETURN (*)(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *impl, cli_descrec *app,
                                int32_t *warn);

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
    unsigned char *lo_handle;           // IPD: the 72-byte handle of the large object made for a BLOB or CLOB value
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
    // An implementation record: the application record's pointers while an array is stepped.
    SQLPOINTER saved_data_ptr;
    SQLLEN *saved_octet_length_ptr;
    SQLLEN *saved_indicator_ptr;
    char catalog_column_name[129];
    // Data at execution on an APD record (param_data.cpp): the last piece's byte length and
    // StrLen_or_Ind argument, whether a short value is held in the work area, and the buffer
    // length and length value kept while a row of an array runs with the pieces' values.
    int32_t piece_length;
    SQLLEN piece_arg;
    int16_t value_in_rec;
    int32_t saved_buffer_length;
    SQLLEN saved_length_value;
    // A catalog result column (catalog/cat_result.cpp): its routine (none: the row value),
    // and the type and length words the server described the row's field with; a column
    // with a routine is read in its catalog shape.
    cli_colfn col_routine;
    int32_t row_type_word;
    int32_t row_length_word;
    // An implementation record: the routine SQLGetData chose last for the column, and the C
    // type, server type word and described type it was chosen for (fetch_api.cpp).
    cli_convfn gd_conv;
    int32_t gd_type_word;
    int16_t gd_ctype;
    int16_t gd_concise;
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

// The association of an explicit descriptor with a statement: the header's state word holds
// the attribute (10010 ARD, 10011 APD), its parent is the descriptor, and its sibling links
// chain it into the descriptor's association list (the descriptor's first child).
struct cli_descassoc {
    cli_handle h;
    cli_stmt *stmt;
};

// The statement attributes an explicit descriptor is associated through.
constexpr int32_t CLI_ATTR_ARD = SQL_ATTR_APP_ROW_DESC;
constexpr int32_t CLI_ATTR_APD = SQL_ATTR_APP_PARAM_DESC;

// Driver errors of the descriptors.
enum cli_desc_errno : int32_t {
    CLI_E_TEXT_CUT = 11003,
    CLI_E_NAME_SET = 11040,
    CLI_E_BUFFER_LENGTH = 11071,
    CLI_E_FIELD = 11072,
    CLI_E_VALUE = 11073,
    CLI_E_RECORD = 11103,
    CLI_E_STMT_TYPE = 11116,
    CLI_E_NOT_DESCRIBED = 11117,
    CLI_E_NULL_OUTPUT = 11118,
    CLI_E_ASSOC = 11120,
    CLI_E_IRD_CHANGE = 11122,
    CLI_E_IMPLICIT_FREE = 11123,
    CLI_E_DT_CODE = 11127
};

// Records a new statement's descriptors and a new explicit descriptor start with.
constexpr int32_t CLI_DESC_INITIAL_RECORDS = 5;

// ---- record arrays (desc/desc_records.cpp) ---------------------------------------------

// The allocator of record-array growth (tests make it fail).
extern void *(*cli_desc_realloc)(void *, size_t);
// The capacity that growing for record index i gives: i + 1, plus half of it below 1000.
int32_t cli_desc_grown_capacity(int32_t index);
// Grows the array to hold record `index`; new entries initialised.  0, or 11061 posted on
// the descriptor with the array and count kept.
SQLRETURN cli_desc_grow(cli_desc *desc, int32_t index, int32_t *warn);
SQLRETURN cli_desc_set_count(cli_desc *desc, int32_t n, int32_t *warn);
void cli_descrec_init(cli_desc *desc, int32_t first, int32_t last);
void cli_descrec_release(cli_desc *desc, int32_t first, int32_t last);
void cli_desc_header_reset(cli_desc *desc);
void cli_desc_reset(cli_desc *desc);
SQLRETURN cli_desc_alloc_records(cli_desc *desc, int32_t n, int32_t *warn);
void cli_desc_free_records(cli_desc *desc);
void cli_desc_destroy(cli_desc *desc);
// After SQLBindCol unbound record `index`: the count drops to the highest record still bound.
void cli_desc_trim_count(cli_desc *desc, int32_t attribute, int32_t index);
void cli_desc_mark_rebind(cli_desc *desc, int32_t first, int32_t last);
// The consistency check of a record: accepts every record.
SQLRETURN cli_desc_check(cli_desc *desc, int32_t index, int32_t *warn);
// 1 for an application descriptor (implicit or explicit).
inline bool cli_desc_is_app(const cli_desc *desc) { return (desc->h.slot_flags & CLI_DESC_APP) != 0; }

// ---- allocation and association (desc/desc_alloc.cpp) ----------------------------------

SQLRETURN cli_desc_alloc(cli_dbc *dbc, SQLHANDLE *out, int32_t *warn);
SQLRETURN cli_desc_free(cli_desc *desc, int32_t *warn);
SQLRETURN cli_desc_attach(cli_stmt *stmt, cli_desc *desc, int32_t attribute, int32_t *warn);
SQLRETURN cli_desc_detach(cli_stmt *stmt, cli_desc *desc, int32_t attribute, int32_t *warn);
// Frees the explicit descriptors of a connection that is being freed.
void cli_dbc_descs_free(cli_dbc *dbc);

// ---- types (desc/desc_type.cpp) --------------------------------------------------------

// Sets a record's type fields by ODBC's rules; subcode -1 derives the code from the type.
// The handle (descriptor or statement) decides the error of a bad type (11073 or 11116).
SQLRETURN cli_descrec_set_type(cli_handle *handle, cli_desc *desc, int32_t index, int16_t type, int16_t subcode,
                               int32_t *warn);
// A record's types and name, from its catalog column definition when it has one.
void cli_descrec_types(cli_handle *handle, const cli_descrec *rec, uint32_t kind, int16_t *concise, int16_t *type,
                       int16_t *subcode, const char **name);
SQLRETURN cli_descrec_check_type(cli_desc *desc, const cli_descrec *rec, int32_t *warn);

// ---- text copies (desc/desc_text.cpp) --------------------------------------------------

// A text into an application buffer of n characters (bytes): 11071 for negative n; cut
// to n - 1 and terminated with warning 11003 when it does not fit; the full length is
// reported.  A NULL text counts as empty, a NULL buffer receives nothing.
SQLRETURN cli_copy_str_out(cli_handle *h, const char *text, char *buf, int32_t n, int32_t *length, int32_t *warn);
#if defined(CLI_WIDE)
SQLRETURN cli_copy_wstr_out(cli_handle *h, const SQLWCHAR *text, SQLWCHAR *buf, int32_t n, int32_t *length,
                            int32_t *warn);
// A stored (data-source) text widened for the application.
void cli_desc_widen(cli_dbc *dbc, const char *text, SQLWCHAR *out, size_t cap);
#endif

// The connection that owns a descriptor: the parent of an explicit one, the parent's parent
// (through the statement) of an implicit one.
inline cli_dbc *cli_desc_dbc(const cli_desc *desc)
{
    cli_handle *up = desc->h.parent;
    if (up != nullptr && up->type == CLI_STMT)
        up = up->parent;
    return up != nullptr && up->type == CLI_DBC ? reinterpret_cast<cli_dbc *>(up) : nullptr;
}

// The statement of an implicit descriptor; none for an explicit one.
inline cli_stmt *cli_desc_stmt(const cli_desc *desc)
{
    cli_handle *up = desc->h.parent;
    return desc->h.state == CLI_DESC_IMPLICIT && up != nullptr && up->type == CLI_STMT
               ? reinterpret_cast<cli_stmt *>(up)
               : nullptr;
}

#endif
