// SQLProcedures' and SQLProcedureColumns' queries, and SQLProcedureColumns' own side: the
// parameter type table, the completion of a parsed entry and the column-name match.
#pragma once

#include "catalog/proc_text.h"
#include "stmt.h"

#include <cstdint>
#include <string>

// The arguments as cli_cat_arg copied them (NULL for a NULL argument).
struct cli_procs_args {
    const char *schema, *procedure;
    bool equal;   // names compared with "=" (metadata-ID on under ODBC 3), else LIKE
};

// The texts, with qualifier ("" or "db:") before every catalog table: 0, or the posted
// error of lower-casing the procedure name.
SQLRETURN cli_procedures_text(cli_stmt *stmt, const cli_procs_args &a, const char *qualifier, std::string *text,
                              int32_t *warn);
SQLRETURN cli_procedure_columns_text(cli_stmt *stmt, const cli_procs_args &a, const char *qualifier,
                                     std::string *text, int32_t *warn);

// A row of the parameter type table; -1 is reported as NULL.
struct cli_proc_param_type {
    const char *type_name;
    int16_t odbc_type;   // 9999 ends the table
    int32_t column_size;
    int32_t buffer_length;
    int16_t decimal_digits;
    int16_t radix;
};
extern const cli_proc_param_type cli_proc_param_types[];

// Completes entry e (its position in the list at index) from the parameter type table; the
// ordinal position follows the entry before it (prev, none for the first) under ODBC 3.
void cli_proccol_complete(cli_cat_param_entry *e, const cli_cat_param_entry *prev, int32_t index, bool odbc3);
// The same for the statement's current entry.
void cli_proccol_fill_type(cli_stmt *stmt);

// The ODBC type of a LIKE-declared parameter by the referenced column's server type code
// (low byte of its type word) and length word: the SQL type table's, -110 for a code it
// has no entry for.
int16_t cli_server_to_odbc_type(cli_stmt *stmt, int32_t code, int32_t length_word);

// Whether name is covered by pattern: "%" any run, "_" one character, "\" the next
// character itself, every other byte itself.
bool cli_cat_like_match(const char *name, const char *pattern);
