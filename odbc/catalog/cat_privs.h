// SQLTablePrivileges' and SQLColumnPrivileges' queries: one union part per privilege over
// the server's systabauth and syscolauth, and the column routine of IS_GRANTABLE.
#pragma once

#include "stmt.h"

#include <cstdint>
#include <string>

// The arguments as cli_cat_arg copied them (NULL for a NULL argument).
struct cli_privs_args {
    const char *schema, *table, *column;
    bool equal;   // names compared with "=" (metadata-ID on under ODBC 3), else LIKE
};

// The texts, with qualifier ("" or "db:") before every catalog table: 0, or the posted
// error of lower-casing a name.
SQLRETURN cli_table_privileges_text(cli_stmt *stmt, const cli_privs_args &a, const char *qualifier,
                                    std::string *text, int32_t *warn);
SQLRETURN cli_column_privileges_text(cli_stmt *stmt, const cli_privs_args &a, const char *qualifier,
                                     std::string *text, int32_t *warn);

// IS_GRANTABLE from the row's privilege letter: "NO" for a lower-case letter, else "YES".
SQLRETURN cli_catcol_grantable(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *ard,
                               int32_t *warn);
