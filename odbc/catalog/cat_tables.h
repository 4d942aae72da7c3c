// SQLTables' query: which listing the arguments ask for, and its text over the system
// catalog.
#pragma once

#include "stmt.h"

#include <cstdint>
#include <string>

// The listings of SQLTables.
enum cli_tables_form : int32_t {
    CLI_TABLES_NONE = 0,     // metadata-ID on and the catalog "%": success without a result set
    CLI_TABLES_OWNERS = 1,   // one row per owner
    CLI_TABLES_TYPES = 2,    // one row per table type
    CLI_TABLES_OBJECTS = 3   // tables, views, synonyms and system tables
};

// The arguments as cli_cat_arg copied them (NULL for a NULL argument) with the lengths the
// application gave.
struct cli_tables_args {
    const char *catalog, *schema, *table, *types;
    int32_t catalog_len, schema_len, table_len, types_len;   // as given (SQL_NTS included)
    bool metadata_id;   // the metadata-ID attribute is on
    bool odbc3;         // ODBC 3 behaviour
};

// The listing and its text, with qualifier (the catalog qualifier, "" or "db:") before every
// catalog table.  0; 11040 (a list of catalogs) or the error of lower-casing a name, posted.
SQLRETURN cli_tables_text(cli_stmt *stmt, const cli_tables_args &a, const char *qualifier, int32_t *form,
                          std::string *text, int32_t *warn);
