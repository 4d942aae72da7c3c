// The query texts of SQLStatistics, SQLSpecialColumns, SQLPrimaryKeys and SQLForeignKeys:
// one part per index key position over the key catalog (sysindexes, sysconstraints,
// sysreferences), with the statements they run first (the statistics update, the fragment
// count, the key-part probe).
#pragma once

#include "stmt.h"

#include <cstdint>
#include <string>

// A table as its function names it (the copies cli_cat_arg made; NULL for a NULL argument).
struct cli_keys_table {
    const char *schema, *table;
};

// SQLStatistics' query: statistics row and index parts for key positions 1 to 8 (standard
// engine) or 16, the owner and table conditions ("=" with metadata_id under ODBC 3, else
// "like"), only unique indexes with unique_only.  0, or the posted error (lower-casing,
// 11061).
SQLRETURN cli_statistics_text(cli_stmt *stmt, const cli_keys_table &a, bool metadata_id, bool odbc3,
                              bool standard_engine, bool unique_only, const char *qualifier, std::string *text,
                              int32_t *warn);

// "UPDATE STATISTICS FOR TABLE [qualifier owner.]table", the owner and table as given; both
// must stand as identifiers (11071 posted otherwise).
SQLRETURN cli_statistics_update_text(cli_stmt *stmt, const cli_keys_table &a, const char *qualifier,
                                     std::string *text, int32_t *warn);

// SQLSpecialColumns' condition text: " and 1 = 0 " for an identifier type other than
// SQL_BEST_ROWID and for a scope other than SQL_SCOPE_CURROW or SQL_SCOPE_TRANSACTION, then
// the owner and table conditions; *owner and *table (67 and 257 bytes) receive the names it
// compares (empty owner: none given).  0, or the posted error of lower-casing.
SQLRETURN cli_special_condition(cli_stmt *stmt, const cli_keys_table &a, int32_t identifier_type, int32_t scope,
                                bool metadata_id, bool odbc3, std::string *cond, char *owner, char *table,
                                int32_t *warn);
// The count of the table's fragments, on the qualifier's catalog; owner NULL or empty: any.
std::string cli_fragment_count_text(const char *qualifier, const char *owner, const char *table);
// The ROWID form (one row per table) or, fragmented, the primary-key columns' form.
std::string cli_special_text(const char *qualifier, bool fragmented, const std::string &cond);

// SQLPrimaryKeys' query: key positions 1 to 16, owner and table compared with "=".  0, or
// the posted error (lower-casing, 11061).
SQLRETURN cli_primary_keys_text(cli_stmt *stmt, const cli_keys_table &a, const char *qualifier, std::string *text,
                                int32_t *warn);

// SQLForeignKeys' conditions and the two table names (folded, unquoted; empty for a NULL
// table) its probe compares (each 257 bytes).  0, or the posted error of lower-casing.
SQLRETURN cli_foreign_keys_condition(cli_stmt *stmt, const cli_keys_table &pk, const cli_keys_table &fk,
                                     std::string *cond, char *pk_table, char *fk_table, int32_t *warn);
// The probe for key position k: an index with a part k, in the catalog of each side.
std::string cli_foreign_keys_probe(const char *pk_qualifier, const char *fk_qualifier, const char *pk_table,
                                   const char *fk_table, int32_t k);
// SQLForeignKeys' query over key positions 1 to positions, ordered by the side given.  0,
// or the posted 11061.
SQLRETURN cli_foreign_keys_text(cli_stmt *stmt, const cli_keys_table &pk, const cli_keys_table &fk,
                                const std::string &cond, int32_t positions, const char *pk_qualifier,
                                const char *fk_qualifier, std::string *text, int32_t *warn);
