// The driver's table of SQL types: one constant entry per type that a column or parameter
// can have, the routines that compute a record's display size, octet length, scale,
// precision and radix, and the lookups that choose a record's entry from the server's
// description or from an ODBC SQL type.
#ifndef ODBC_TYPES_SQLTYPE_H
#define ODBC_TYPES_SQLTYPE_H

#include "cli.h"
#include "desc.h"
#include "stmt.h"

// An attribute routine: (statement or none, record, warning flag) -> the value.
using cli_sqltype_attr = int32_t (*)(cli_stmt *stmt, const cli_descrec *rec, int32_t *warn);

struct cli_sqltype {
    const char *type_name;              // interval names are formats: "%d" for the precisions
    int16_t odbc_type;                  // ODBC 3 code
    int16_t server_type;
    int16_t default_ctype;
    int32_t ext_id;                     // 1 LVARCHAR, 5 BOOLEAN, 10 BLOB, 11 CLOB; 0 built in
    int32_t display_size;
    int32_t column_size;                // 0: the display size stands for it
    int16_t iv_precision;               // -1: none (listed as NULL)
    int16_t scale;
    int32_t octet_length;               // -1: variable
    int16_t radix;
    int16_t unsigned_attr;
    int16_t nullable;
    int16_t searchable;
    int16_t case_sensitive;
    int16_t auto_unique;
    int16_t fixed_prec_scale;
    int16_t min_scale;
    int16_t max_scale;
    int16_t char_data;                  // translated between code sets, returned piece by piece
    int16_t long_data;                  // TEXT and BYTE: sent and fetched as blobs
    int16_t min_version;                // listed from this server version on (731 = 7.31)
    int16_t families;                   // bit 0 standard-engine servers, bit 1 the others
    char literal_prefix[6];
    char literal_suffix[6];
    char create_params[132];
    cli_sqltype_attr display;
    cli_sqltype_attr octets;
    cli_sqltype_attr scale_of;
    cli_sqltype_attr precision;
    cli_sqltype_attr radix_of;
};

constexpr int32_t CLI_SQLTYPE_COUNT = 50;
extern const cli_sqltype cli_sqltypes[CLI_SQLTYPE_COUNT];

// The field widths of DATE and DATETIME texts: (time unit, width) pairs, ended by unit -1.
struct cli_dt_width {
    int16_t unit;
    int16_t width;
};
extern const cli_dt_width cli_dt_widths[];

// Driver errors of the lookups.
constexpr int32_t CLI_E_RESTRICTED_TYPE = 11013;
constexpr int32_t CLI_E_TYPE = 11064;
constexpr int32_t CLI_E_HANDLE_KIND = 11120;

// The entry at the index (0 .. 49); the index is not checked.
const cli_sqltype *cli_sqltype_entry(int16_t index);

// The attribute routines, each over the record's entry and its length word (qualifier).
int32_t cli_sqltype_fixed_display(cli_stmt *stmt, const cli_descrec *rec, int32_t *warn);
int32_t cli_sqltype_fixed_octets(cli_stmt *stmt, const cli_descrec *rec, int32_t *warn);
int32_t cli_sqltype_fixed_scale(cli_stmt *stmt, const cli_descrec *rec, int32_t *warn);
int32_t cli_sqltype_fixed_size(cli_stmt *stmt, const cli_descrec *rec, int32_t *warn);
int32_t cli_sqltype_radix(cli_stmt *stmt, const cli_descrec *rec, int32_t *warn);
int32_t cli_sqltype_dec_display(cli_stmt *stmt, const cli_descrec *rec, int32_t *warn);
int32_t cli_sqltype_len_low(cli_stmt *stmt, const cli_descrec *rec, int32_t *warn);
int32_t cli_sqltype_dec_prec(cli_stmt *stmt, const cli_descrec *rec, int32_t *warn);
int32_t cli_sqltype_col_len(cli_stmt *stmt, const cli_descrec *rec, int32_t *warn);
int32_t cli_sqltype_frac_digits(cli_stmt *stmt, const cli_descrec *rec, int32_t *warn);
int32_t cli_sqltype_dt_display(cli_stmt *stmt, const cli_descrec *rec, int32_t *warn);
int32_t cli_sqltype_iv_display(cli_stmt *stmt, const cli_descrec *rec, int32_t *warn);
int32_t cli_sqltype_iv_frac(cli_stmt *stmt, const cli_descrec *rec, int32_t *warn);

// Sets the record's entry from an ODBC SQL type (or the C types that parameter binding
// passes for one).  The handle is a statement or a descriptor, whose connection's server
// version decides the types that came with 9.00.  0; 11064 for a type without an entry,
// 11120 for another kind of handle; on failure the record keeps its entry.
SQLRETURN cli_sqltype_by_odbc(cli_handle *handle, int16_t odbc_type, cli_descrec *rec, int32_t *warn);
// Sets the record's entry from the server's type word (its low byte), the record's
// extended type id and column flags for UDTs, and its length word (the qualifier) for
// DATETIME and INTERVAL.  0, or 11064 with the entry unchanged.
SQLRETURN cli_sqltype_by_server(cli_stmt *stmt, int32_t type_word, cli_descrec *rec, int32_t *warn);
// Resolves a parameter record's entry and gives the server type it is sent as.  0, or
// the lookup's error with the output unchanged.
SQLRETURN cli_param_server_type(cli_stmt *stmt, int16_t *server_type, cli_descrec *rec, int32_t *warn);

#endif
