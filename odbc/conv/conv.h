// Choosing the conversion routine of a parameter or a column, once, when it is readied for
// sending or fetching; and the default C type of an SQL type and the SQL type of a C type.
#ifndef ODBC_CONV_CONV_H
#define ODBC_CONV_CONV_H

#include <cstddef>

#include "desc.h"
#include "stmt.h"

// Directions of a conversion.
constexpr int16_t CLI_CONV_PARAM = 0;
constexpr int16_t CLI_CONV_COLUMN = 1;

// The rows of the built-in matrix: groups of C types that share routines.
enum class cli_cgroup : int8_t {
    cg_none = -1,
    cg_char, cg_wchar, cg_numeric, cg_long, cg_short, cg_float, cg_double, cg_date, cg_time,
    cg_timestamp, cg_interval, cg_tinyint, cg_bigint, cg_bit, cg_binary
};

// The columns of the built-in matrix: families of server types that share routines.
enum class cli_sfamily : int8_t {
    sf_char, sf_smallint, sf_integer, sf_float, sf_smallfloat, sf_decimal, sf_date, sf_datetime,
    sf_byte, sf_text, sf_interval, sf_int8, sf_serial8, sf_rowcoll, sf_other
};

// One cell of the matrix in one direction and its routine, by name.  The routine is null
// until it is built: the cell then refuses the conversion.
struct cli_conv_cell {
    cli_cgroup group;
    cli_sfamily family;
    int16_t direction;
    cli_convfn routine;
    const char *name;
};
extern const cli_conv_cell cli_conv_cells[];
extern const size_t cli_conv_cell_count;

// The outcome of the matrix for a pair: a cell (its routine may be null), or the number
// of the refusal (11013 or 11064) and no cell.
struct cli_conv_choice {
    const cli_conv_cell *cell;
    int32_t refusal;
};

cli_cgroup cli_ctype_group(int16_t ctype);
// The family of a whole 16-bit server type word; a word with flag bits is of no family.
cli_sfamily cli_server_family(int32_t type_word);
cli_conv_choice cli_conv_matrix(cli_cgroup group, cli_sfamily family, int16_t direction);
// The routine of an extended type by name ("cli_pconv_udt" ...), or none.
const cli_conv_cell *cli_conv_extended(const char *name);

// Selects the routine that converts between the (resolved) C type and the server type word
// for the record in the direction, and stores it in the record with its conversion-ready
// flag set; for user-defined types without a built-in form also the return type (43 for
// character, 44 for binary targets).  0; or 11013 or 11064 posted on the statement, the
// record unchanged.
SQLRETURN cli_select_conv(cli_stmt *stmt, int16_t ctype, int32_t type_word, cli_descrec *rec, int16_t direction,
                          int32_t *warn);
// The default C type of an ODBC SQL type (the UDT, row and collection types take the
// statement's default fetch type).  0, or 11064 with the output unchanged.
SQLRETURN cli_default_ctype(cli_handle *handle, int16_t *ctype, int16_t sqltype, int32_t *warn);
// The SQL type of a C type.  0, or 11064 with the output unchanged.
SQLRETURN cli_ctype_to_sqltype(cli_handle *handle, int16_t ctype, int16_t *sqltype, int32_t *warn);
// The bytes of a value of a fixed-size C type; 0 for the variable ones (text, bytes) and
// unknown types.
int32_t cli_ctype_fixed_size(int16_t ctype);

#endif
