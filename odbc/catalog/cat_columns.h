// SQLColumns' query: the main part over the system catalog, its conditions, and one part
// per synonym the table name finds (a local synonym's base table, or a target in another
// database).
#pragma once

#include "stmt.h"

#include <cstdint>
#include <string>
#include <vector>

// A synonym the lookup found: its base table's id (-1 for a target in another database or
// on another server) and the target's names.
struct cli_cat_synonym {
    int32_t base_id = -1;
    std::string owner, table, database, server;
};

// The arguments as cli_cat_arg copied them (NULL for a NULL argument).
struct cli_columns_args {
    const char *schema, *table, *column;
    bool metadata_id;   // the metadata-ID attribute is on: "=" in place of "like"
    bool odbc3;         // ODBC 3 behaviour
    bool v900;          // the server's version is 900 or more
};

// The result's column count: 19 (ODBC 3 from 900), 18, 13 (ODBC 2 from 900) or 12.
int32_t cli_columns_count(bool odbc3, bool v900);

// The text, with qualifier before every catalog table.  0, or the posted error of
// lower-casing a name.  Synonyms whose database or server cannot stand as a qualifier give
// no part.
SQLRETURN cli_columns_text(cli_stmt *stmt, const cli_columns_args &a, const char *qualifier,
                           const std::vector<cli_cat_synonym> &synonyms, std::string *text, int32_t *warn);
